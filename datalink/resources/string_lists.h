// The core plug-in's string lists (resource type 102), compiled from the text files beside
// this header: names and titles, the messages of the session log, the log's own texts, and the
// tagged-text readers' error texts.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/plugin.h"

inline constexpr int32_t kNamesStringList = 29560;
inline constexpr int32_t kMessagesStringList = 29590;
inline constexpr int32_t kLogTextsStringList = 29600;
// Entry n is the text of reader error n (taggedtext/base/reader_errors.h reads it by number).
inline constexpr int32_t kReaderErrorsStringList = 29610;

std::vector<ModuleResource> CoreStringListResources();
