// Fuzz seeds and golden files that tests write anew when asked.
#pragma once

#include <filesystem>
#include <string_view>

// Whether VC_UPDATE_GOLDEN=1 is in the environment: tests then write their golden files and
// fuzz seeds anew instead of comparing with them.
bool UpdatingGoldenFiles();

// When updating: copies file to the fuzz corpus of the source tree as name (a path below
// fuzz/corpus, such as "document_file/split_tables.vcd"), making its folder, and answers true.
// Otherwise it does nothing and answers false.
bool UpdateFuzzSeedIfAsked(const std::filesystem::path& file, std::string_view name);
