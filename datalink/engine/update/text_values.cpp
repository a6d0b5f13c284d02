// UpdateTextFromData: plain values, prices and styled values written into a link's range.
#include "datalink/engine/update/text_values.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/descriptor/price_styles.h"
#include "datalink/engine/descriptor/tags_init.h"
#include "datalink/engine/links/key_resolution.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/update/engine_agents.h"
#include "datalink/engine/update/link_context.h"
#include "datalink/engine/update/update_messages.h"
#include "framework/document/tagged_text_import.h"
#include "framework/story/text_runs.h"
#include "framework/text/stream_agent.h"
#include "framework/text/text_stream.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "taggedtext/base/reader_errors.h"

namespace {

// Writes one data value over a link's range of story text by one of four routes.
// UpdateTextFromData picks the route: cleaned plain text, a price whose digits are rewritten in
// place, a price built from a style as tagged text, or styled tagged text, which also takes the
// substitutes. The two tagged routes delete the old text and read the new inside an abortable
// sequence, so a reading error restores the link; the other two edit the story directly. Those two
// also use the context's runText as working storage, so its earlier content is lost.
constexpr int32_t kPriceFractionDigits = 2;
constexpr std::size_t kShortValueUnits = 33;  // 32 units and the terminator

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

ustring Shortened(std::u16string_view text) {
    char16_t buffer[kShortValueUnits] = {};
    const std::size_t n = ShortenMiddle(buffer, kShortValueUnits, text.data(), text.size());
    return ustring(buffer, n);
}

// Where the writers log: the item with the link's range.
struct LinkPlace {
    const XPageItem& item;
    int32_t start;
    int32_t end;
};

// The insertion override that must not reach the new text.
void RemoveInsertionOverride(XStory* story) { story->CharacterHalf().RemoveAttribute(kTextAttrKerningBoss); }

void LogOutOfMemory(ZuMessageLog* log, const LinkPlace& at) {
    LogMessage(log, kLogFatalError, &at.item, at.start, at.end, kMsgUpdateOutOfMemory, "");
}

// Runs the tagged text through the context's scanner into the agent inside an abortable
// sequence that holds the deletion already done by the caller; on an error of the reset or the
// scan the sequence is aborted, so the link is as it was, and the error is returned.
int32_t ScanValue(CTaggedTextScanner* scanner, const ustring& text, int32_t options, ITagScannerAgent* agent) {
    // The scanner is shared by the whole walk, so it is reset before each value, and the flags are
    // set anew after that reset.
    int32_t error = scanner->Reset();
    if (error != 0) return error;
    scanner->SetFlags(options);
    ustring source(text);
    ZuStringStreamAgent stream(&source);
    InjectionTextStream input(&stream, 0);
    // The value is already decoded text, so a leading U+FEFF must not be taken as an encoding
    // mark.
    input.SetDetectBOM(false);
    const int32_t result = scanner->Scan(input, agent);
    // A cancel is returned before GetError is asked, so callers can tell it from a reading error.
    // Otherwise the scanner's own error wins over a positive result.
    if (result == kAgentDownloadCancelled) return result;
    error = scanner->GetError();
    return error != 0 ? error : (result > 0 ? result : 0);
}

// The first number of the text: from a digit, U+FEFF or the decimal separator, over digits,
// U+FEFF and the thousands separator; then a second number (digits and U+FEFF) after it.
struct NumbersFound {
    std::size_t firstStart = std::u16string::npos, firstEnd = 0;
    std::size_t secondStart = std::u16string::npos, secondEnd = 0;
    bool firstHasThousands = false;
    bool firstOnlyAnchors = false;
};

// For "$1,299.99" with '.' and ',' as separators, the first number is [1, 6) with
// firstHasThousands set, and the second is [7, 9). Ends are exclusive, and an absent number keeps
// npos as its start. U+FEFF counts like a digit, since it can stand where a number is still to be
// written.
NumbersFound FindNumbers(std::u16string_view text, char16_t decimal, char16_t thousands) {
    NumbersFound found;
    std::size_t i = 0;
    while (i < text.size() && !IsDigit(text[i]) && text[i] != 0xFEFF && text[i] != decimal) ++i;
    if (i == text.size()) return found;
    found.firstStart = i;
    bool anchorsOnly = text[i] == 0xFEFF;
    ++i;
    while (i < text.size() && (IsDigit(text[i]) || text[i] == 0xFEFF || text[i] == thousands)) {
        if (text[i] == thousands) found.firstHasThousands = true;
        if (text[i] != 0xFEFF) anchorsOnly = false;
        ++i;
    }
    found.firstEnd = i;
    found.firstOnlyAnchors = anchorsOnly;
    while (i < text.size() && !IsDigit(text[i]) && text[i] != 0xFEFF) ++i;
    if (i == text.size()) return found;
    found.secondStart = i;
    while (i < text.size() && (IsDigit(text[i]) || text[i] == 0xFEFF)) ++i;
    found.secondEnd = i;
    return found;
}

// The value is split with the separators of the data and written with those of the context, so
// "1.299,50" from a descriptor that groups with '.' can appear as "1,299.50". When the link
// already holds a number, only the number is replaced, so text around it, such as a currency sign,
// stays.
int16_t UpdatePrice(const LinkPlace& at, XStory* story, const ustring& value, const plom_multitag& tag,
                    const DataDescriptor* dd, LinkContext* context, ZuMessageLog* log) {
    const PriceParts parts = SplitPrice(value, dd != nullptr ? dd->thousandsSeparator : ',',
                                        dd != nullptr ? dd->decimalSeparator : '.', kPriceFractionDigits, false, true);
    const auto decimal = static_cast<char16_t>(context->decimalSeparator);
    const auto thousands = static_cast<char16_t>(context->thousandsSeparator);
    ustring& text = context->runText;
    {
        // The iterator lives only in this block, so it is gone before the story's text is changed.
        // An invalid iterator counts as a failure only when the range is not empty.
        ZuTextRunIterator runs(story, at.start, at.end);
        if (at.end > at.start && !runs.IsValid()) {
            LogOutOfMemory(log, at);
            return 0;
        }
        text.clear();
        for (ZuTextRun* run = runs.First(); run != nullptr && run->GetStart() < at.end; run = runs.Next()) {
            ustring piece;
            if (!run->GetText(piece)) {
                LogOutOfMemory(log, at);
                return 0;
            }
            // Kinds other than text stand for one unit each, so positions stay the story's.
            if (run->GetKind() != kZuRunText) piece.assign(static_cast<std::size_t>(run->GetEnd() - run->GetStart()), u'\x1A');
            text.append(piece.substr(0, static_cast<std::size_t>(std::min(run->GetEnd(), at.end) - run->GetStart())));
        }
    }
    const NumbersFound numbers = FindNumbers(text, decimal, thousands);
    ustring whole = parts.whole;
    // Grouping follows the data, the tag or the text being replaced: a thousands separator in the
    // old or new price, or the tag's option, is enough.
    if (parts.thousandsSeen || (tag.flags & kTagFlagPriceOption) != 0 || numbers.firstHasThousands)
        GroupDigits(whole, thousands);
    // With no number to rewrite, the price goes after the existing text: "Price " and 12.50 give
    // "Price 12.50". The insertion point is set to the end first, so the override is removed at
    // the place the new text will use.
    if (numbers.firstStart == std::u16string::npos) {
        ustring appended = whole;
        appended.push_back(decimal);
        appended.append(parts.fraction);
        story->SetRange(at.end, at.end, false);
        RemoveInsertionOverride(story);
        (void)story->InsertTextAt(at.end, appended.data(), static_cast<int32_t>(appended.size()));
        LogMessage(log, kLogWarning, &at.item, at.start, at.end, kMsgNoExistingPrice, "uud", tag.key, tag.fieldName,
                   tag.subfield);
        return 1;
    }
    const bool second = numbers.secondStart != std::u16string::npos;
    std::size_t firstEnd = numbers.firstEnd;
    // U+FEFF alone marks an empty number, so the decimal separator has to be written too. With a
    // second number, firstEnd moves on one unit to take in the old separator, so it is not
    // doubled; without one, the fraction follows at once. For 12.50, a lone U+FEFF becomes
    // "12.50", while U+FEFF '.' U+FEFF gets "12." here and "50" below.
    if (numbers.firstOnlyAnchors) {
        whole.push_back(decimal);
        if (second) ++firstEnd;
        else whole.append(parts.fraction);
    }
    const int32_t firstFrom = at.start + static_cast<int32_t>(numbers.firstStart);
    const int32_t firstTo = at.start + static_cast<int32_t>(firstEnd);
    // A refused replacement ends here, because the second number's shifted position holds only
    // after the first has been rewritten.
    if (!story->ReplaceText(firstFrom, firstTo, whole.data(), static_cast<int32_t>(whole.size()))) return 1;
    if (second && !(numbers.firstOnlyAnchors && numbers.secondStart < firstEnd)) {
        // Rewriting the first number moves the second. In "$9.99" going to 12.50, "9" at [1, 2)
        // becomes "12", shift is 1, and the old fraction at [3, 5) is found at [4, 6).
        const int32_t shift = static_cast<int32_t>(whole.size()) - (firstTo - firstFrom);
        const int32_t from = at.start + static_cast<int32_t>(numbers.secondStart) + shift;
        const int32_t to = at.start + static_cast<int32_t>(numbers.secondEnd) + shift;
        (void)story->ReplaceText(from, to, parts.fraction.data(), static_cast<int32_t>(parts.fraction.size()));
    }
    return 1;
}

// The character attributes a styled price takes: those of the first run holding a digit, else
// of the first text run; the story's own without text runs.
void TakePriceAttributes(XStory* story, int32_t start, int32_t end) {
    ZuTextRunIterator runs(story, start, end);
    ZuTextRun* chosen = nullptr;
    UID style;
    AttributeBossList overrides;
    for (ZuTextRun* run = runs.First(); run != nullptr && run->GetStart() < end; run = runs.Next()) {
        if (run->GetKind() != kZuRunText) continue;
        ustring text;
        const bool digit = run->GetText(text) && std::any_of(text.begin(), text.end(), IsDigit);
        // The first text run is a provisional choice; the first one with a digit replaces it and
        // ends the search. If "USD " is a plain run and "9.99" a bold one, the new price takes the
        // bold.
        if (chosen == nullptr || digit) {
            chosen = run;
            style = run->CharacterHalf().GetStyle();
            const AttributeBossList* own = run->CharacterHalf().GetOverrides();
            overrides = own != nullptr ? *own : AttributeBossList();
            if (digit) break;
        }
    }
    if (chosen != nullptr) story->CharacterHalf().Assign(style, &overrides);
}

// The tagged text is built in full before the story is touched, so an unknown style or a failed
// formatting leaves the link as it was and the walk goes on.
int16_t UpdateStyledPrice(const LinkPlace& at, XStory* story, const ustring& value, const plom_multitag& tag,
                          const DataDescriptor* dd, LinkContext* context, ZuMessageLog* log) {
    const ustring styleName(TagText(tag.priceStyle));
    ustring tagged;
    const PriceFormatResult formatted =
        FormatPrice(tagged, dd, styleName.c_str(), context->thousandsSeparator, context->decimalSeparator, value,
                    dd != nullptr ? dd->thousandsSeparator : ',', dd != nullptr ? dd->decimalSeparator : '.');
    if (formatted == kPriceNoSuchStyle) {
        LogMessage(log, kLogError, &at.item, at.start, at.end, kMsgNoSuchPriceStyle, "uudu", tag.key, tag.fieldName,
                   tag.subfield, tag.priceStyle);
        return 1;
    }
    if (formatted != kPriceFormatted) {
        const ustring shortValue = Shortened(value);
        LogMessage(log, kLogError, &at.item, at.start, at.end, kMsgStyledPriceTooLong, "uuduu", tag.key, tag.fieldName,
                   tag.subfield, tag.priceStyle, shortValue.c_str());
        return 1;
    }
    if (context->scanner == nullptr) {
        LogOutOfMemory(log, at);
        return 0;
    }
    IAbortableCmdSeq* sequence = CmdUtils::BeginAbortableCmdSeq();
    // Must come before the deletion: afterwards the range has no run left to read the attributes
    // from.
    TakePriceAttributes(story, at.start, at.end);
    int32_t error = 0;
    if (!story->DeleteText(at.start, at.end)) {
        error = kTagErrInternal;
    } else {
        // The deletion leaves the range empty at the link's start with the insertion
        // attributes taken above.
        RemoveInsertionOverride(story);
        XStoryTSAgent agent(story);
        error = ScanValue(context->scanner.get(), tagged, CTaggedTextScanner::kFlagTags, &agent);
    }
    if (error != 0) {
        CmdUtils::AbortCommandSequence(sequence);
        // The error code is cleared because a pending one would get in the way of the host
        // commands for the links that follow. The abort has brought the old text back, so the
        // story is then pointed at its first character again, or at the start for an empty range.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        story->SetRange(at.start, at.end > at.start ? at.start + 1 : at.start, false);
        const ustring shortTags = Shortened(tagged);
        const ustring errorText = GetTagReaderErrorText(error);
        const ustring translator(TagFormatName(dd != nullptr ? dd->tagFormat : kDDHostTags));
        LogMessage(log, kLogError, &at.item, at.start, at.end, kMsgMalformedPriceStyle, "uuduuuu", tag.key,
                   tag.fieldName, tag.subfield, tag.priceStyle, shortTags.c_str(), errorText.c_str(),
                   translator.c_str());
        return 1;
    }
    (void)CmdUtils::EndCommandSequence(sequence);
    return 1;
}

int16_t UpdateStyledValue(const LinkPlace& at, XStory* story, const ustring& value, bool substitute, bool singleLine,
                          const plom_multitag& tag, const DataDescriptor* dd, LinkContext* context,
                          ZuMessageLog* log) {
    const bool plainOptions = (tag.flags & kTagFlagTagOption) != 0 || substitute;
    const int32_t options = plainOptions ? CTaggedTextScanner::kFlagTags
                                         : CTaggedTextScanner::kFlagTags | CTaggedTextScanner::kFlagTypographic;
    // The host's own importer is used only for a non-empty value in the host's tag format whose
    // header is recognised, that is, when SkipTaggedTextHeader moves past something. Other values
    // go through the scanner, which is therefore required only for them.
    const bool hostImport = dd != nullptr && dd->tagFormat == kDDHostTags && !value.empty() &&
                            SkipTaggedTextHeader(value.data(), static_cast<int32_t>(value.size())) != value.data();
    if (!hostImport && context->scanner == nullptr) {
        LogOutOfMemory(log, at);
        return 0;
    }
    IAbortableCmdSeq* sequence = CmdUtils::BeginAbortableCmdSeq();
    story->CharacterHalf().ResetFaceToStyle();
    RemoveInsertionOverride(story);
    int32_t error = 0;
    if (!story->DeleteText(at.start, at.end)) {
        error = kTagErrInternal;
    } else if (hostImport) {
        if (story->InsertText(value.data(), static_cast<int32_t>(value.size()), 0) != kSuccess) error = kTagErrInternal;
    } else {
        const ustring shortValue = Shortened(value);
        InjectionTSAgent agent(at.item, story, singleLine && !substitute, tag, dd, context, log, shortValue);
        error = ScanValue(context->scanner.get(), value, options, &agent);
    }
    if (error == kAgentDownloadCancelled) {
        // The user stopped the update: the link stays as it was and the walk ends, as it does
        // for a cancelled picture of a frame.
        CmdUtils::AbortCommandSequence(sequence);
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        story->SetRange(at.start, at.end > at.start ? at.start + 1 : at.start, false);
        return 0;
    }
    if (error != 0) {
        CmdUtils::AbortCommandSequence(sequence);
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        story->SetRange(at.start, at.end > at.start ? at.start + 1 : at.start, false);
        const ustring shortValue = Shortened(value);
        const ustring errorText = GetTagReaderErrorText(error);
        const ustring translator(TagFormatName(dd != nullptr ? dd->tagFormat : kDDHostTags));
        const ustring ddName(dd != nullptr ? TagText(dd->ddName) : std::u16string_view());
        LogMessage(log, kLogError, &at.item, at.start, at.end, kMsgMalformedStyledData, "uuuduuu", ddName.c_str(),
                   tag.key, tag.fieldName, tag.subfield, shortValue.c_str(), errorText.c_str(), translator.c_str());
        return 1;
    }
    (void)CmdUtils::EndCommandSequence(sequence);
    return 1;
}

}  // namespace

ustring CleanPlainValue(std::u16string_view value, int32_t lineBreakChar, bool singleLine) {
    ustring text;
    text.reserve(value.size());
    for (char16_t c : value) {
        char16_t out = c;
        // The field's line-break character is tested first, so it may itself be a control
        // character that is otherwise dropped. LF is kept only when it is that character: "a", CR,
        // LF, "b" with no line-break character set gives "a", CR, "b", or "a b" for a single-line
        // field.
        if (lineBreakChar != 0 && c == lineBreakChar) out = u'\n';
        else if (c == u'\t' || c == u'\r' || c == 0x07) out = c;
        else if (c < 0x20 || c == 0x7F || c == 0xFEFF) continue;
        if (singleLine && (out == u'\r' || out == u'\n')) out = u' ';
        text.push_back(out);
    }
    // The caller deletes the old text after inserting this, so an empty result would leave the
    // link without a character.
    if (text.empty()) text.push_back(0xFEFF);
    return text;
}

int16_t UpdateTextFromData(const XPageItem& item, XStory* story, int32_t start, int32_t end, const ustring& value,
                           int16_t substitute, const plom_multitag& tag, const DataDescriptor* dd,
                           LinkContext* context, ZuMessageLog* log) {
    const LinkPlace at{item, start, end};
    if (story == nullptr || context == nullptr) {
        LogOutOfMemory(log, at);
        return 0;
    }
    const int16_t field = FindDDField(dd, tag.fieldName);
    // For a field that is not found, spec stays null and the value is treated as multi-line text
    // with no line-break character.
    const DDFieldSpec* spec = field >= 0 ? &dd->fields[static_cast<std::size_t>(field)] : nullptr;
    const bool singleLine = spec != nullptr && (spec->linkFlags & kDDLinkSingleLine) != 0;
    const int32_t lineBreak = spec != nullptr ? spec->lineBreakChar : 0;
    story->SetRange(start, start == end ? start : start + 1, false);

    const bool price = (tag.flags & kTagFlagPrice) != 0;
    const bool tagged = (tag.flags & kTagFlagTagged) != 0;
    try {
        // A substitute skips this route and both price routes, whatever the tag's flags, and is
        // read as tagged text below.
        if (!price && !tagged && substitute == 0) {
            context->runText = CleanPlainValue(value, lineBreak, singleLine);
            const ustring& text = context->runText;
            RemoveInsertionOverride(story);
            // The old text goes only when the new is in, so a refused insertion keeps the link.
            if (story->InsertTextAt(end, text.data(), static_cast<int32_t>(text.size())))
                (void)story->DeleteText(start, end);
            return 1;
        }
        // A tag flagged both as price and as tagged is handled as a price, because price is tested
        // first.
        if (price && substitute == 0 && TagText(tag.priceStyle).empty())
            return UpdatePrice(at, story, value, tag, dd, context, log);
        if (price && substitute == 0) return UpdateStyledPrice(at, story, value, tag, dd, context, log);
        return UpdateStyledValue(at, story, value, substitute != 0, singleLine, tag, dd, context, log);
    } catch (const std::bad_alloc&) {
        // The run text cannot hold the value: the walk stops, and says why.
        LogOutOfMemory(log, at);
        return 0;
    } catch (const std::length_error&) {
        LogOutOfMemory(log, at);
        return 0;
    }
}
