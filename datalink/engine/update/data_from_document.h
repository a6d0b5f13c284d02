// Data from the document: a link's content read back as data (plain text, a price read back
// into a number, styled tagged text or a picture's path), written into the destination by key
// together with the record's global and count fields, and a link's key replaced from a
// key-update table.
//
// Every function that answers 1 or 0 answers 0 only after logging a message of severity 5:
// the walk stops there, and what was written already stays written.
#pragma once

#include <cstdint>
#include <string_view>

#include "datalink/shared/link_tag.h"
#include "framework/text/ustring.h"

struct DataDescriptor;
struct DataSource;
struct LinkContext;
struct ZuMessageLog;
class XPageItem;
class XStory;

// Reads a price back from the units of a link: the digits before and after the decimal point
// and whether a cents sign was seen. One reader per extraction.
struct PriceReader {
    // Step kinds.
    static constexpr int32_t kReset = 0;
    static constexpr int32_t kBoundary = 1;  // the character attributes changed between runs
    static constexpr int32_t kUnit = 2;
    static constexpr int32_t kFinish = 3;
    // States.
    static constexpr int32_t kNoDigits = 0;
    static constexpr int32_t kWholeDigits = 1;
    static constexpr int32_t kAfterWhole = 2;
    static constexpr int32_t kFractionDigits = 3;
    static constexpr int32_t kDone = 4;

    int32_t state = kNoDigits;
    ustring wholeDigits;
    ustring fractionDigits;
    uint8_t centsFlag = 0;

    // The separators and the cents sign are the context's. kFinish leaves at least one whole
    // digit and at least two fraction digits.
    static void Step(int32_t kind, char16_t unit, PriceReader& reader, const LinkContext& context);
};

void FreePriceDigits(PriceReader& reader);

// The linked text of [start, end) of the story as the context's current text: a price read
// back (whole digits, the descriptor's decimal separator, fraction digits), styled tagged text
// for a tagged link, else the plain text with the field's line-break character for LF and
// other controls dropped. 0 after message 123.
[[nodiscard]] int16_t ExtractLinkedText(const XPageItem& item, XStory* story, int32_t start, int32_t end,
                                        const plom_multitag& tag, const DataDescriptor* dd, LinkContext* context,
                                        ZuMessageLog* log);

// The graphic's picture path (backslashes; an authority as a "\\server" prefix, the last
// path-components-preference components when that is above 0) or its URL as the current text.
// Always 1.
int16_t GetPicturePathText(const XPageItem& item, const plom_multitag& tag, const DataDescriptor* dd,
                           LinkContext* context);

// Keeps the last count components of a backslash path; a path with fewer separators stays whole.
void KeepLastPathComponents(ustring& path, int32_t count);

// Mode 1: the link's key replaced by the key-update table's new key for it, unless the check
// field names another descriptor. changed is set when the tag's key was replaced; the caller
// stores the tag. flags: the walk's UpdateFlags (bit 4 silences a missing key). [start, end)
// locates messages for text runs.
[[nodiscard]] int16_t UpdateLinkKey(plom_multitag& tag, int16_t& changed, uint32_t flags, const XPageItem& item,
                                    int32_t start, int32_t end, const DataDescriptor* dd, DataSource* source,
                                    ZuMessageLog* log);

// Writes the global fields of the record with the key once per page of a spread: for each
// global field the value collected on the page nearest to pageIndex (the lower page on a tie).
[[nodiscard]] int16_t WriteGlobalFields(int32_t spreadIndex, int32_t pageIndex, std::u16string_view key,
                                        const XPageItem& item, int32_t start, int32_t end, DataSource* source,
                                        DataSource* destination, const DataDescriptor* dd, LinkContext* context,
                                        ZuMessageLog* log);

// Writes count as decimal text into every 'N' field of the record with the key.
[[nodiscard]] int16_t WriteCountFields(int32_t count, std::u16string_view key, const XPageItem& item, int32_t start,
                                       int32_t end, DataSource* source, DataSource* destination,
                                       const DataDescriptor* dd, LinkContext* context, ZuMessageLog* log);

// Mode 2 after extraction: the context's current text written into the link's field of the
// record with the tag's key (create: UpdateFlags bit 8), then, on success, the global fields
// (page pageIndex of spread spreadIndex) and, for a text link, the count fields with count.
// [start, end) is the text run of a text link (ignored for a frame link).
[[nodiscard]] int16_t WriteLinkedData(const XPageItem& item, int32_t start, int32_t end, bool textLink,
                                      const plom_multitag& tag, uint32_t flags, int32_t spreadIndex,
                                      int32_t pageIndex, int32_t count, DataSource* source, DataSource* destination,
                                      const DataDescriptor* dd, LinkContext* context, ZuMessageLog* log);
