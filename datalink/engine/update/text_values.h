// UpdateTextFromData: a link's range of text replaced by a value from data: a plain value, a
// price (the number already in the link rewritten, or a price built from a price style) or
// styled tagged text.
//
// The link keeps at least one character (U+FEFF when the value is empty). When the tagged
// text of a price style or a styled value cannot be read, the link is left exactly as it was
// (text, styling and tag) and message 106 or 109 is logged.
#pragma once

#include <cstdint>

#include "datalink/shared/link_tag.h"
#include "framework/text/ustring.h"

struct DataDescriptor;
struct LinkContext;
struct ZuMessageLog;
class XPageItem;
class XStory;

// 1: go on with the walk; 0: stop it (a message of severity 5 was logged).
int16_t UpdateTextFromData(const XPageItem& item, XStory* story, int32_t start, int32_t end, const ustring& value,
                           int16_t substitute, const plom_multitag& tag, const DataDescriptor* dd,
                           LinkContext* context, ZuMessageLog* log);

// The plain value as it is inserted: tab, CR and U+0007 kept, the field's line-break character
// as LF, other C0 controls, U+007F and U+FEFF dropped, CR and LF as blanks for a single-line
// field; one U+FEFF when nothing is left.
ustring CleanPlainValue(std::u16string_view value, int32_t lineBreakChar, bool singleLine);
