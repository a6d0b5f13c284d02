// Data from the document: linked content read back and written by key, and key updates.
#include "datalink/engine/update/data_from_document.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/field_access.h"
#include "datalink/engine/update/engine_agents.h"
#include "datalink/engine/update/link_context.h"
#include "datalink/engine/update/update_messages.h"
#include "framework/document/zu_document.h"
#include "framework/files/file_uris.h"
#include "framework/files/mac_services.h"
#include "framework/story/attribute_sets.h"
#include "framework/story/text_runs.h"
#include "host/core/host_ids.h"
#include "taggedtext/base/tagged_text_putter.h"

namespace {

// WriteGlobalFields reserves this many entries at first use and doubles from there: 100, 200, 400.
constexpr int32_t kWrittenGlobalsFirstCapacity = 100;
constexpr std::size_t kMultipleValueUnits = 65;  // 64 units and the terminator
constexpr std::size_t kNewKeyShownUnits = 33;    // 32 units and the terminator
// The longest key UpdateLinkKey puts into a tag, and the limit it names in the message for a
// longer one.
constexpr int32_t kMaxKeyUnits = 255;

// Putter option words of an extraction.
constexpr int32_t kPutWholeParagraphs = 0x188;
// This and kPutInsideParagraph replace kPutWholeParagraphs for fields with kDDLinkKeepParagraphs;
// kPutLoneAnchor is added to whichever of the three was chosen.
constexpr int32_t kPutParagraphStart = 0x8;
constexpr int32_t kPutInsideParagraph = 0x88;
constexpr int32_t kPutLoneAnchor = 0x800000;

// ASCII digits only. PriceReader takes digits of other scripts as ordinary text, so they end a
// number instead of extending it.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The capacity counts the terminator and is cut to the local buffer's size, so a larger one cannot
// make ShortenMiddle write past the buffer.
ustring Shortened(std::u16string_view text, std::size_t capacity) {
    char16_t buffer[kMultipleValueUnits] = {};
    const std::size_t n = ShortenMiddle(buffer, std::min(capacity, kMultipleValueUnits), text.data(), text.size());
    return ustring(std::u16string(buffer, n));
}

// Null for a name the descriptor does not have. The extraction goes on without a field then, with
// whole paragraphs for tagged text and line breaks dropped from plain text.
const DDFieldSpec* FieldOf(const DataDescriptor* dd, const char16_t* name) {
    const int16_t index = FindDDField(dd, name);
    return index < 0 ? nullptr : &dd->fields[static_cast<std::size_t>(index)];
}

// The parameters every write message carries: DD name, map name, key, field, subfield; and the
// error number and text of the failures that have them.
struct WriteMessage {
    // The item is held by reference, the descriptor by pointer and the key as a view, so a
    // WriteMessage must not outlive the call that built it or a change to the tag's key.
    const XPageItem& item;
    int32_t start;
    int32_t end;
    const DataDescriptor* dd;
    std::u16string_view key;
};

// withError picks the message form: with it the status and error text follow the five common
// parameters, without it both are ignored. The number of letters in the format has to match the
// arguments passed.
void LogWrite(ZuMessageLog* log, const WriteMessage& at, LogSeverity level, LogMessageID message, bool withError,
              const char16_t* field, int32_t subfield, MacStatus status, const char16_t* errorText) {
    // The view need not end in a terminator, which the 'u' parameters need, so the key is copied
    // into a string that has one.
    const ustring key{std::u16string(at.key)};
    if (withError)
        LogMessage(log, level, &at.item, at.start, at.end, message, "uuuudds", at.dd->ddName, at.dd->mapName,
                   key.c_str(), field, subfield, static_cast<int32_t>(status), errorText);
    else
        LogMessage(log, level, &at.item, at.start, at.end, message, "uuuud", at.dd->ddName, at.dd->mapName,
                   key.c_str(), field, subfield);
}

// The second table: results of writing a global or count field. False when the result ends the
// link's writing with 0 (the caller still goes on over the remaining fields).
bool HandleExtraFieldResult(ZuMessageLog* log, const WriteMessage& at, SFWKResult result, const char16_t* field,
                            MacStatus status, const char16_t* errorText) {
    // Global and count fields take their message numbers from SFWKMessage, while
    // HandleLinkFieldResult counts from kSFWKItemMessageBase, so the same result gives a different
    // message in the two tables.
    const LogMessageID message = SFWKMessage(result);
    switch (result) {
        // These three pass without a message. A global or count field that is not mapped is no
        // error, since the link's own field has already been written by then.
        case SFWK_OK:
        case SFWK_NOTMAPPED:
        case SFWK_SPREADSHEETERROR:
            return true;
        // The destination as a whole cannot be written, so the message carries no field or key.
        case SFWK_NOTUPDATEABLE:
        case SFWK_ODBCFAILURE:
            LogMessage(log, kLogFatalError, &at.item, at.start, at.end, message, "");
            return false;
        // The trouble is limited to this field or key: it is logged and the result stays 1. A
        // read-only field is logged here, whereas HandleLinkFieldResult passes over it in silence.
        case SFWK_MULTIPLEVALUES:
        case SFWK_NOSUCHFIELD:
        case SFWK_NOSUBFIELDS:
        case SFWK_NOTREPEATING:
        case SFWK_ISREPEATING:
        case SFWK_READONLY:
        case SFWK_KEYNOTFOUND:
        case SFWK_NOINDIRECTSOURCE:
        case SFWK_INDIRKEYTOOLONG:
            LogWrite(log, at, kLogError, message, false, field, 0, status, errorText);
            return true;
        case SFWK_ONLINEERROR:
        case SFWK_ODBCUPDATEERROR:
        case SFWK_SPREADSHEETFAILURE:
            LogWrite(log, at, kLogError, message, true, field, 0, status, errorText);
            return true;
        // Results not listed above, running out of memory among them, are fatal and turn the
        // caller's result to 0.
        default:
            LogWrite(log, at, kLogFatalError, message, true, field, 0, status, errorText);
            return false;
    }
}

// The first table: results of writing the link's own field. 1 on success (globals and counts
// follow), 0 when the walk stops, -1 when the link is done without them.
int16_t HandleLinkFieldResult(ZuMessageLog* log, const WriteMessage& at, SFWKResult result, const plom_multitag& tag,
                              const ustring& value, MacStatus status, const char16_t* errorText) {
    // A spreadsheet failure borrows the message number of SFWK_SPREADSHEETERROR. That number is
    // free for it because SFWK_SPREADSHEETERROR itself returns 1 below without logging.
    const LogMessageID message = static_cast<LogMessageID>(
        kSFWKItemMessageBase + (result == SFWK_SPREADSHEETFAILURE ? SFWK_SPREADSHEETERROR : result));
    switch (result) {
        case SFWK_OK:
        case SFWK_SPREADSHEETERROR:
            return 1;
        case SFWK_NOTUPDATEABLE:
        case SFWK_ODBCFAILURE:
            LogMessage(log, kLogFatalError, &at.item, at.start, at.end, message, "");
            return 0;
        // This message also shows the value that was to be written, its middle shortened to fit 64
        // units, so that a long story does not flood the log.
        case SFWK_MULTIPLEVALUES: {
            const ustring key{std::u16string(at.key)};
            const ustring shown = Shortened(value, kMultipleValueUnits);
            LogMessage(log, kLogError, &at.item, at.start, at.end, message, "uuuudu", at.dd->ddName, at.dd->mapName,
                       key.c_str(), tag.fieldName, tag.subfield, shown.c_str());
            return -1;
        }
        case SFWK_NOSUCHFIELD:
        case SFWK_NOSUBFIELDS:
        case SFWK_NOTREPEATING:
        case SFWK_ISREPEATING:
        case SFWK_KEYNOTFOUND:
        case SFWK_NOINDIRECTSOURCE:
        case SFWK_INDIRKEYTOOLONG:
            LogWrite(log, at, kLogError, message, false, tag.fieldName, tag.subfield, status, errorText);
            return -1;
        // Nothing is logged for a field that is unmapped or read-only, but global and count fields
        // are not written for this link either.
        case SFWK_NOTMAPPED:
        case SFWK_READONLY:
            return -1;
        case SFWK_ONLINEERROR:
        case SFWK_ODBCUPDATEERROR:
        case SFWK_SPREADSHEETFAILURE:
            LogWrite(log, at, kLogError, message, true, tag.fieldName, tag.subfield, status, errorText);
            return -1;
        default:
            LogWrite(log, at, kLogFatalError, message, true, tag.fieldName, tag.subfield, status, errorText);
            return 0;
    }
}

// The price of [start, end) read run by run; false when a run's text cannot be read.
bool ReadPrice(XStory* story, int32_t start, int32_t end, const DataDescriptor* dd, LinkContext& context) {
    // The reader is a small state machine fed one unit at a time: reset first, then units and
    // boundaries in text order, then finish. Its digits are complete only after finish, which
    // supplies the missing zeros.
    PriceReader reader;
    PriceReader::Step(PriceReader::kReset, 0, reader, context);
    ZuTextRunIterator runs(story, start, end);
    // An iterator that is not valid counts as a failure only when the story has text; an empty
    // story goes on.
    if (!runs.IsValid() && story->GetTextLength() > 0) return false;
    IDataBase* db = story->GetDocument() != nullptr ? story->GetDocument()->GetDataBase() : nullptr;
    // Two sets take turns as current and previous, so a run's attributes are compared with those
    // of the text run before it without copying a set twice.
    K2AttributeSet sets[2];
    bool havePrevious = false;
    int previous = 0;
    for (ZuTextRun* run = runs.First(); run != nullptr; run = runs.Next()) {
        // Runs come in text order, so the first one at or past the end finishes the walk.
        if (run->GetStart() >= end) break;
        // A run that is not text is skipped before the sets change places, so the text on its two
        // sides is still compared with each other.
        if (run->GetKind() != kZuRunText) continue;
        K2AttributeSet& current = sets[1 - previous];
        current.CopyFrom(run->CharacterHalf().GetAttributeSet());
        // Kerning and tracking are taken out before the comparison, because digits of one number
        // are often kerned apart. Without this, "12" split by kerning between its digits would
        // read as 1 and 2, giving 1.20.
        current.RemoveAttribute(kTextAttrKerningBoss);
        current.RemoveAttribute(kTextAttrTrackingBoss);
        // A change of formatting counts as a blank between the runs. With ',' and '.' as
        // separators, "12" followed by a raised "99" therefore reads as 12.99 although no decimal
        // separator is written.
        if (havePrevious && !current.Equals(sets[previous], db))
            PriceReader::Step(PriceReader::kBoundary, 0, reader, context);
        previous = 1 - previous;
        havePrevious = true;
        ustring text;
        if (!run->GetText(text)) return false;
        // The run may begin before the range or reach past it, so its text is cut to the part
        // inside. For a run over [10, 20) and a range [12, 15), units 2, 3 and 4 are read.
        const int32_t from = std::max(start, run->GetStart()) - run->GetStart();
        const int32_t to = std::min(end, run->GetEnd()) - run->GetStart();
        for (int32_t i = std::max(from, 0); i < to && i < static_cast<int32_t>(text.size()); ++i)
            PriceReader::Step(PriceReader::kUnit, text[static_cast<std::size_t>(i)], reader, context);
    }
    PriceReader::Step(PriceReader::kFinish, 0, reader, context);
    ustring& out = context.currentText;
    // The digits are joined with the descriptor's separator and without thousands separators, so
    // "$1,234.5" becomes "1234.50" when the decimal separator is '.'.
    out = reader.wholeDigits;
    out.InsertCodePoints(out.size(), 1, dd->decimalSeparator);
    out.append(reader.fractionDigits);
    // The length the joined text must have: 2 + 1 + 2 = 5 units for "12.99", one more when the
    // separator lies above U+FFFF and takes a surrogate pair. It has to be worked out before
    // FreePriceDigits empties the digits. Another length means the text was not put together in
    // full, and the price is refused.
    const std::size_t expected = reader.wholeDigits.size() + (dd->decimalSeparator > 0xFFFF ? 2 : 1) +
                                 reader.fractionDigits.size();
    FreePriceDigits(reader);
    return out.size() == expected;
}

// Writes the range as tagged text through the context's putter, whose output the agent collects in
// currentText. False without a putter or when PutStory returns anything but 0.
bool ExtractTagged(XStory* story, int32_t start, int32_t end, bool lone, const DDFieldSpec* field,
                   LinkContext& context) {
    if (!context.putter) return false;
    int32_t options = kPutWholeParagraphs;
    // For a field that keeps paragraphs, the options depend on where the link lies in its first
    // paragraph. A link over [10, 40) whose first paragraph is [10, 30) gets kPutParagraphStart;
    // one that starts at 15, or ends at 25 before the paragraph does, gets kPutInsideParagraph.
    if (field != nullptr && (field->linkFlags & kDDLinkKeepParagraphs) != 0) {
        const auto [paragraphStart, paragraphEnd] = story->GetParagraphRange(start);
        options = (paragraphStart == start && paragraphEnd <= end) ? kPutParagraphStart : kPutInsideParagraph;
    }
    if (lone) options |= kPutLoneAnchor;
    // The putter belongs to the context and serves one link after another, so its options are set
    // anew for each extraction.
    context.putter->SetFlags(options);
    ExtractionTPAgent agent(&context.currentText);
    return context.putter->PutStory(*story, start, end, &agent) == 0;
}

// Works in two passes: the runs' texts are gathered in the context's runText, then filtered unit
// by unit into currentText. The second pass appends, so currentText has to be empty beforehand;
// ExtractLinkedText clears it.
bool ExtractPlain(XStory* story, int32_t start, int32_t end, const DDFieldSpec* field, LinkContext& context) {
    ustring& runText = context.runText;
    runText.clear();
    ZuTextRunIterator runs(story, start, end);
    if (!runs.IsValid() && story->GetTextLength() > 0) return false;
    for (ZuTextRun* run = runs.First(); run != nullptr; run = runs.Next()) {
        if (run->GetStart() >= end) break;
        ustring text;
        if (!story->GetRunKeyText(text, *run)) return false;
        // Only text runs are cut to the range, because their text matches story positions unit for
        // unit. The key text of another kind of run is taken whole.
        if (run->GetKind() == kZuRunText) {
            const int32_t from = std::max(start, run->GetStart()) - run->GetStart();
            const int32_t to = std::min(end, run->GetEnd()) - run->GetStart();
            if (to <= from) continue;
            text = ustring(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        }
        runText.append(text);
    }
    // A line break becomes the field's own character. With 0, or without a field, it is dropped
    // and the words on its two sides join.
    const int32_t lineBreak = field != nullptr ? field->lineBreakChar : 0;
    ustring& out = context.currentText;
    for (std::size_t i = 0; i < runText.size(); ++i) {
        const char16_t c = runText[i];
        // These three control characters are kept and must be tested before the range below 0x20,
        // which would drop them.
        if (c == u'\r' || c == u'\t' || c == 0x0007) {
            out.push_back(c);
        } else if (c == u'\n') {
            if (lineBreak != 0) out.InsertCodePoints(out.size(), 1, lineBreak);
        } else if (c == 0xFEFF || c < 0x20 || c == 0x7F) {
            continue;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

}  // namespace

// The states run from kNoDigits through kWholeDigits, kAfterWhole and kFractionDigits to kDone. In
// kDone digits are ignored, so the first price of a text counts: "12.99 or 24.99" gives 12 and 99.
void PriceReader::Step(int32_t kind, char16_t unit, PriceReader& reader, const LinkContext& context) {
    switch (kind) {
        case kReset:
            reader.state = kNoDigits;
            reader.centsFlag = 0;
            reader.wholeDigits.clear();
            reader.fractionDigits.clear();
            return;
        case kBoundary:
            // The blank goes through the ordinary unit rules, so a boundary ends a number just as
            // a written blank does.
            Step(kUnit, u' ', reader, context);
            return;
        case kUnit:
            if (IsDigit(unit)) {
                // The state moves first and then decides which digits the unit joins, so the digit
                // that starts a part is itself kept.
                if (reader.state == kNoDigits) reader.state = kWholeDigits;
                else if (reader.state == kAfterWhole) reader.state = kFractionDigits;
                if (reader.state == kWholeDigits) reader.wholeDigits.push_back(unit);
                else if (reader.state == kFractionDigits) reader.fractionDigits.push_back(unit);
            } else if (unit == context.thousandsSeparator) {
                // Between whole digits a thousands separator changes nothing, so "1,234" reads as
                // 1234. After fraction digits it ends the price.
                if (reader.state == kFractionDigits) reader.state = kDone;
            } else if (unit == context.decimalSeparator) {
                // A decimal separator without digits before it also leads to the fraction, so
                // ".50" leaves the whole digits empty and finish makes them 0. A second one after
                // fraction digits ends the price.
                if (reader.state == kNoDigits || reader.state == kWholeDigits) reader.state = kAfterWhole;
                else if (reader.state == kFractionDigits) reader.state = kDone;
            } else {
                if (unit == context.centsSign) reader.centsFlag = 1;
                // Other text after the whole digits only parts them from what follows, so the next
                // digits are taken as the fraction: "12 99" gives 12 and 99. Text before the first
                // digit, such as a currency sign, leaves the state alone.
                if (reader.state == kWholeDigits) reader.state = kAfterWhole;
                else if (reader.state == kFractionDigits) reader.state = kDone;
            }
            return;
        case kFinish:
            // A text without digits or a decimal separator gives 0 and 00, not a failure.
            if (reader.state == kNoDigits) {
                reader.wholeDigits = u"0";
                reader.fractionDigits = u"00";
            } else if (reader.state == kWholeDigits || reader.state == kAfterWhole) {
                // Whole digits alone with a cents sign are an amount in cents and move to the
                // fraction: "50" gives 0 and 50, and "5" gets a zero in front, giving 0 and 05.
                // Without the sign "5" gives 5 and 00.
                if (reader.centsFlag != 0) {
                    reader.fractionDigits = reader.wholeDigits.size() == 1 ? u"0" + reader.wholeDigits
                                                                           : std::u16string(reader.wholeDigits);
                    reader.wholeDigits.clear();
                } else {
                    reader.fractionDigits = u"00";
                }
                if (reader.wholeDigits.empty()) reader.wholeDigits = u"0";
            } else {
                // Fraction digits were read, so a cents sign no longer matters. A single one is
                // filled up, "3.5" to 3 and 50; longer fractions stay as they are, neither rounded
                // nor cut.
                if (reader.wholeDigits.empty()) reader.wholeDigits = u"0";
                if (reader.fractionDigits.size() < 2) reader.fractionDigits.push_back(u'0');
            }
            return;
        default:
            return;
    }
}

void FreePriceDigits(PriceReader& reader) {
    // Swapping with an empty temporary gives the memory back at once, where clear() could keep it.
    ustring().swap(reader.wholeDigits);
    ustring().swap(reader.fractionDigits);
}

// Leaves the link's text in context->currentText, where WriteLinkedData takes it from, so it has
// to run before that for each text link. A return of 0 means the text must not be written: it may
// be partial.
int16_t ExtractLinkedText(const XPageItem& item, XStory* story, int32_t start, int32_t end, const plom_multitag& tag,
                          const DataDescriptor* dd, LinkContext* context, ZuMessageLog* log) {
    bool ok = false;
    try {
        const DDFieldSpec* field = FieldOf(dd, tag.fieldName);
        context->currentText.clear();
        if (story != nullptr) {
            const bool lone = story->IsLoneAnchor(start, end - start);
            // The price flag wins over the tagged one, except for a lone anchor, which has no
            // digits to read. A lone anchor on a plain link succeeds with empty text, since there
            // are no characters to extract.
            if ((tag.flags & kTagFlagPrice) != 0 && !lone)
                ok = ReadPrice(story, start, end, dd, *context);
            else if ((tag.flags & kTagFlagTagged) != 0)
                ok = ExtractTagged(story, start, end, lone, field, *context);
            else
                ok = lone || ExtractPlain(story, start, end, field, *context);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // A missing story, a failed reader and a failed allocation all end here with the same fatal
    // message.
    if (ok) return 1;
    LogMessage(log, kLogFatalError, &item, start, end, kMsgExtractOutOfMemory, "");
    return 0;
}

// The counterpart of ExtractLinkedText for pictures. An item without a link is no error: the text
// stays empty and the result is 1.
int16_t GetPicturePathText(const XPageItem& item, const plom_multitag&, const DataDescriptor*, LinkContext* context) {
    context->currentText.clear();
    URI uri;
    if (!item.GetLinkURI(uri)) return 1;
    if (URIToPathOrText(uri, context->currentText)) {
        const int32_t components = SessionPrefs().pathComponents;
        // A setting of 0 or less keeps the whole path.
        if (components > 0) KeepLastPathComponents(context->currentText, components);
    }
    return 1;
}

// Steps back over one backslash for each component wanted and cuts after the last one found. For
// "C:\a\b\c.tif" and 2 it finds the backslashes at 6 and 4 and leaves "b\c.tif".
void KeepLastPathComponents(ustring& path, int32_t count) {
    if (count <= 0 || path.empty()) return;
    std::size_t at = path.size();
    for (int32_t n = 0; n < count; ++n) {
        // A backslash at the very start leaves nothing before it to search, and at - 1 would wrap
        // around. As when no further backslash is found, the path has fewer components than asked
        // for and stays whole.
        if (at == 0) return;
        const std::size_t found = path.rfind(u'\\', at - 1);
        if (found == std::u16string::npos) return;
        at = found;
    }
    path.erase(0, at + 1);
}

// Makes two look-ups under the old key: the first checks that the record belongs to the tag's
// descriptor, the second fetches the new key. changed is 1 only when the tag's key was replaced;
// the return value says whether the caller may go on, so 1 with changed 0 is the usual result of a
// link left alone.
int16_t UpdateLinkKey(plom_multitag& tag, int16_t& changed, uint32_t flags, const XPageItem& item, int32_t start,
                      int32_t end, const DataDescriptor* dd, DataSource* source, ZuMessageLog* log) {
    changed = 0;
    const std::u16string_view key(tag.key);
    const auto fieldName = [&](int n) -> const char16_t* {
        const int16_t index = dd->keyUpdateFields[n];
        // The index is checked against both the count and the vector, so an update field that is
        // not set gives an empty name instead of a read outside the fields.
        if (index < 0 || index >= dd->fieldCount || static_cast<std::size_t>(index) >= dd->fields.size()) return u"";
        return dd->fields[static_cast<std::size_t>(index)].name;
    };
    // Failures of either look-up: 1 to go on, 0 to stop.
    const auto failed = [&](GFWKResult result, const char16_t* looked, MacStatus status,
                            const char16_t* errorText) -> int16_t {
        const LogMessageID message = static_cast<LogMessageID>(kUpdateKeyMessageBase + result);
        const ustring keyText{std::u16string(key)};
        switch (result) {
            case GFWK_NOSUCHFIELD:
            case GFWK_NOTREPEATING:
            case GFWK_ISREPEATING:
            case GFWK_NOTMAPPED:
            case GFWK_WRITEONLY:
            case GFWK_INDIRKEYTOOLONG:
                LogMessage(log, kLogError, &item, start, end, message, "uuu", keyText.c_str(), looked,
                           tag.fieldName);
                return 1;
            case GFWK_KEYNOTFOUND:
                // Bit 4 of the flags silences a missing key, for callers that expect links without
                // a record; the link is left alone either way.
                if ((flags & 4) == 0)
                    LogMessage(log, kLogError, &item, start, end, message, "uuu", keyText.c_str(), looked,
                           tag.fieldName);
                return 1;
            case GFWK_ONLINEERROR:
            case GFWK_ODBCQUERYERROR:
            case GFWK_SPREADSHEETERROR:
                LogMessage(log, kLogError, &item, start, end, message, "uuuds", keyText.c_str(), looked, tag.fieldName,
                           static_cast<int32_t>(status), errorText);
                return 1;
            default:
                LogMessage(log, kLogFatalError, &item, start, end, message, "uuuds", keyText.c_str(), looked, tag.fieldName,
                           static_cast<int32_t>(status), errorText);
                return 0;
        }
    };

    ustring value;
    MacStatus status = kMacNoError;
    char16_t errorText[kDataSourceErrorTextUnits] = {};
    const char16_t* checkField = fieldName(1);
    GFWKResult result = GetFieldWithKey(value, status, errorText, key, checkField, 0, false, source, dd);
    if (result != GFWK_OK) return failed(result, checkField, status, errorText);
    // A record that names another descriptor, letter case aside, is not for this tag, and its key
    // stays without a message. An empty value names none and lets the update go on.
    if (!value.empty() && value.CompareNoCase(0, value.size(), tag.ddName, std::u16string_view(tag.ddName).size()) != 0)
        return 1;

    // A workbook look-up appends to the value, so the first answer has to go before the second
    // look-up, or the descriptor name would become part of the new key.
    value.clear();
    errorText[0] = 0;
    const char16_t* newKeyField = fieldName(0);
    result = GetFieldWithKey(value, status, errorText, key, newKeyField, 0, false, source, dd);
    if (result != GFWK_OK) return failed(result, newKeyField, status, errorText);
    if (value.size() <= static_cast<std::size_t>(kMaxKeyUnits)) {
        // The whole array is zeroed first, so nothing of a longer old key remains behind a shorter
        // new one. The key view looks into this same array and no longer shows the old key from
        // here on.
        std::fill(std::begin(tag.key), std::end(tag.key), u'\0');
        std::copy(value.begin(), value.end(), tag.key);
        changed = 1;
        return 1;
    }
    // Reached only with the tag untouched, so the view still holds the old key. The new one is
    // over 255 units and is shown shortened to 32; the link keeps its key and the run goes on.
    const ustring oldKey{std::u16string(key)};
    char16_t shown[kNewKeyShownUnits] = {};
    ShortenMiddle(shown, kNewKeyShownUnits, value.data(), value.size());
    LogMessage(log, kLogError, &item, start, end, kMsgNewKeyTooLong, "uuud", oldKey.c_str(), newKeyField,
               static_cast<const char16_t*>(shown), kMaxKeyUnits);
    return 1;
}

// Writes the global fields into the record of the key, once for each page and key of a spread,
// however many links share the record. The texts come from context->globalFields, which must be
// filled before.
int16_t WriteGlobalFields(int32_t spreadIndex, int32_t pageIndex, std::u16string_view key, const XPageItem& item,
                          int32_t start, int32_t end, DataSource* source, DataSource* destination,
                          const DataDescriptor* dd, LinkContext* context, ZuMessageLog* log) {
    WrittenGlobalsList& written = context->writtenGlobals;
    if (written.capacity == 0) {
        written.capacity = kWrittenGlobalsFirstCapacity;
        written.entries.reserve(kWrittenGlobalsFirstCapacity);
    }
    // The list covers one spread at a time. Links are best walked spread by spread, because
    // returning to an earlier spread writes its global fields again.
    if (written.spreadIndex != spreadIndex) {
        written.entries.clear();
        written.spreadIndex = spreadIndex;
    }
    for (const WrittenGlobal& entry : written.entries)
        if (entry.pageIndex == pageIndex && entry.key == key) return 1;
    try {
        if (written.entries.size() >= static_cast<std::size_t>(written.capacity)) {
            // The capacity is doubled only after the reserve succeeded, so a failed allocation
            // leaves it matching the list.
            written.entries.reserve(static_cast<std::size_t>(written.capacity) * 2);
            written.capacity *= 2;
        }
        // The entry is added before the fields are written, so the next link with this page and
        // key returns 1 at once, whatever the writes below result in.
        written.entries.push_back(WrittenGlobal{pageIndex, std::u16string(key)});
    } catch (const std::bad_alloc&) {
        // Not remembered: the fields are written again for the next link of the record.
    }

    const WriteMessage at{item, start, end, dd, key};
    int16_t result = 1;
    const GlobalFieldTable& table = context->globalFields;
    for (std::size_t f = 0; f < dd->fields.size() && f < static_cast<std::size_t>(dd->fieldCount); ++f) {
        const DDFieldSpec& field = dd->fields[f];
        if ((field.valueFlags & kDDValueGlobal) == 0) continue;
        // Of the texts collected for this field, the one on the nearest page is taken.
        const GlobalFieldEntry* nearest = nullptr;
        for (const GlobalFieldEntry& entry : table.entries) {
            if (entry.fieldIndex != static_cast<int32_t>(f)) continue;
            // The difference is formed in 64 bits, where two 32-bit page numbers cannot overflow
            // it.
            const int64_t distance = std::llabs(static_cast<int64_t>(entry.pageIndex) - pageIndex);
            if (nearest == nullptr) {
                nearest = &entry;
                continue;
            }
            const int64_t best = std::llabs(static_cast<int64_t>(nearest->pageIndex) - pageIndex);
            // At equal distance the lower page wins, whatever the order of the table: for page 5
            // with texts on pages 3 and 7, the one on 3 is written.
            if (distance < best || (distance == best && entry.pageIndex < nearest->pageIndex)) nearest = &entry;
        }
        // A global field without a text in the table is left as it is in the destination, not
        // emptied.
        if (nearest == nullptr) continue;
        MacStatus status = kMacNoError;
        char16_t errorText[kDataSourceErrorTextUnits] = {};
        const SFWKResult written_ = SetFieldWithKey(status, errorText, nearest->text, key, field.name, 0, false,
                                                    source, destination, dd, false);
        // A fatal result is remembered, but the remaining global fields are still tried.
        if (!HandleExtraFieldResult(log, at, written_, field.name, status, errorText)) result = 0;
    }
    return result;
}

// Writes the same number into each count field of the record. Unlike WriteGlobalFields it
// remembers nothing, so each text link of a record writes the count again.
int16_t WriteCountFields(int32_t count, std::u16string_view key, const XPageItem& item, int32_t start, int32_t end,
                         DataSource* source, DataSource* destination, const DataDescriptor* dd, LinkContext*,
                         ZuMessageLog* log) {
    // Twelve units hold the longest value, "-2147483648", and its terminator.
    char16_t digits[12] = {};
    (void)NumToWideString(count, digits);
    const ustring text{std::u16string(digits)};
    const WriteMessage at{item, start, end, dd, key};
    int16_t result = 1;
    for (std::size_t f = 0; f < dd->fields.size() && f < static_cast<std::size_t>(dd->fieldCount); ++f) {
        const DDFieldSpec& field = dd->fields[f];
        if ((field.valueFlags & kDDValueCount) == 0) continue;
        MacStatus status = kMacNoError;
        char16_t errorText[kDataSourceErrorTextUnits] = {};
        const SFWKResult written = SetFieldWithKey(status, errorText, text, key, field.name, 0, false, source,
                                                   destination, dd, false);
        if (!HandleExtraFieldResult(log, at, written, field.name, status, errorText)) result = 0;
    }
    return result;
}

// The last step for a link: writes context->currentText, left there by ExtractLinkedText or
// GetPicturePathText, into the link's own field, then the global fields, then the counts. The
// order matters, since the extra fields are written only when the link's own field went through. A
// return of 0 stops the walk over the links; 1 goes on.
int16_t WriteLinkedData(const XPageItem& item, int32_t start, int32_t end, bool textLink, const plom_multitag& tag,
                        uint32_t flags, int32_t spreadIndex, int32_t pageIndex, int32_t count, DataSource* source,
                        DataSource* destination, const DataDescriptor* dd, LinkContext* context, ZuMessageLog* log) {
    const std::u16string_view key(tag.key);
    const WriteMessage at{item, start, end, dd, key};
    MacStatus status = kMacNoError;
    char16_t errorText[kDataSourceErrorTextUnits] = {};
    // Bit 8 of the flags is passed on here only; the global and count writes pass false in its
    // place.
    const SFWKResult written = SetFieldWithKey(status, errorText, context->currentText, key, tag.fieldName,
                                               tag.subfield, false, source, destination, dd, (flags & 8) != 0);
    const int16_t handled = HandleLinkFieldResult(log, at, written, tag, context->currentText, status, errorText);
    // A failure confined to this link, -1, becomes 1 so that the walk goes on to the next link,
    // while 0 is handed up.
    if (handled <= 0) return handled < 0 ? 1 : 0;
    if (dd->globalFieldCount > 0 &&
        WriteGlobalFields(spreadIndex, pageIndex, key, item, start, end, source, destination, dd, context, log) == 0)
        return 0;
    // Counts are for text links only, and are not reached when a global field failed fatally.
    if (textLink && dd->countFieldCount > 0)
        return WriteCountFields(count, key, item, start, end, source, destination, dd, context, log);
    return 1;
}
