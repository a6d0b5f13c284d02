// The core plug-in's string lists (resource type 102), compiled from the text files beside
// this header: names and titles, the messages of the session log, and the log's own texts.
// The reader errors of the Tivra tagged-text reader (29610) join them with that reader.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/plugin.h"

inline constexpr int32_t kNamesStringList = 29560;
inline constexpr int32_t kMessagesStringList = 29590;
inline constexpr int32_t kLogTextsStringList = 29600;

std::vector<ModuleResource> CoreStringListResources();
