// The tags-initialization file of a data-descriptor set: tagged text (in the descriptor's tag
// format) that the update scans before it puts data in, so that the styles and definitions it
// makes are in place.
//
// The file is the first of these in the set folder that is a file: "(Tags Initialization)",
// "(Tags Initialization).txt", "(" + TagFormatName + " Initialization)" and the same with
// ".txt". Its bytes, at most 32767, are kept unchanged.
#pragma once

#include <cstdint>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "framework/log/message_log.h"

inline constexpr int64_t kTagsInitMaxBytes = 32767;

// The message of a file that cannot be read (an entry of the core plug-in's messages list).
inline constexpr LogMessageID kTagsInitMsgCantRead = 198;

// Sets dd->tagsInitText from the file, or leaves none: no file is no message; a file that
// cannot be opened, is too long or cannot be read whole gives kTagsInitMsgCantRead.
void ReadTagsInitialization(DataDescriptor* dd, ZuMessageLog* log);
void FreeTagsInitText(DataDescriptor* dd);
// "InDesign Tags" for the host's tagged text (1), "Tivra" for any other format.
const char16_t* TagFormatName(int32_t tagFormat);
