// Fuzz seeds and golden files that tests write anew when asked.
#include "host/testing/fuzz_seeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

bool UpdatingGoldenFiles() {
    const char* update = std::getenv("VC_UPDATE_GOLDEN");
    // The null test comes first because a string_view cannot be made from a null pointer. Other
    // values, such as "true" or "01", do not count as asking.
    return update != nullptr && std::string_view(update) == "1";
}

bool UpdateFuzzSeedIfAsked(const std::filesystem::path& file, std::string_view name) {
    if (!UpdatingGoldenFiles()) return false;
    const std::filesystem::path seed = std::filesystem::path(VC_SOURCE_DIR) / "fuzz/corpus" / name;
    std::error_code error;
    std::filesystem::create_directories(seed.parent_path(), error);
    // Reuses the error code, so a folder that could not be made shows up as a failed copy.
    std::filesystem::copy_file(file, seed, std::filesystem::copy_options::overwrite_existing, error);
    EXPECT_FALSE(error) << "the seed " << seed << " was not written: " << error.message();
    return true;
}
