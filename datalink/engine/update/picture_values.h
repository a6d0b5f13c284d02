// UpdatePictureFromData: a graphic frame's picture placed, relinked or removed from a value.
#pragma once

#include <cstdint>

#include "datalink/shared/link_tag.h"
#include "framework/text/ustring.h"

struct DataDescriptor;
struct LinkContext;
struct ZuMessageLog;
class XPageItem;

// The value names the picture ("-" given as a substitute text: none). A reference that names
// no file, and a picture that cannot be imported, leave the missing-picture proxy in the frame
// with message 120 or 119. 1: go on with the walk; 0: a download was cancelled.
int16_t UpdatePictureFromData(const XPageItem& item, const ustring& value, int16_t substitute,
                              const plom_multitag& tag, const DataDescriptor* dd, LinkContext* context,
                              ZuMessageLog* log);
