// Key resolution: templates, prefixes, filters, substitute texts, ranges around edits and the
// key sources of links.
#include "datalink/engine/links/key_resolution.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_page_item.h"
#include "framework/text/buffer_strings.h"

namespace {

// The last '{' and the last '}', when the '{' comes first.
bool FindBracePair(std::u16string_view text, std::size_t& open, std::size_t& close) {
    // Each brace is searched from the end on its own, so "a{b}c{d}" gives the pair at 5 and 7,
    // while "}a{" has both braces but no pair.
    open = text.rfind(u'{');
    close = text.rfind(u'}');
    return open != std::u16string_view::npos && close != std::u16string_view::npos && open < close;
}

// Unlike FindBracePair this needs no valid pair: "a{b" becomes "ab" and "}a{" becomes "a". A
// missing brace is npos, the largest index, so it lands in second and is skipped there while the
// brace that exists is erased through first.
void RemoveLastBraces(std::u16string& text) {
    const std::size_t open = text.rfind(u'{');
    const std::size_t close = text.rfind(u'}');
    // The later one first, so the earlier one's index stays.
    const std::size_t first = std::min(open, close), second = std::max(open, close);
    if (second != std::u16string::npos) text.erase(second, 1);
    if (first != std::u16string::npos) text.erase(first, 1);
}

// Clears the whole array before copying, so no units of a longer old key stay behind the new one.
// The text must not point into the key itself, since it would be wiped before the copy. A text of
// 256 units fills the array and leaves no terminating zero.
void StoreKey(char16_t (&key)[kTagNameUnits], std::u16string_view text) {
    std::memset(key, 0, sizeof key);
    text.copy(key, std::min(text.size(), kTagNameUnits));
}

}  // namespace

// With stored "SKU{old}-L" and found "{123}", open is 3 and close is 7, so the pieces are "SKU{",
// "123" and "}-L". The result is "SKU{123}-L", or "SKU123-L" without keepBraces.
std::u16string MergeKeyTemplateText(std::u16string_view stored, std::u16string_view found, bool keepBraces) {
    std::u16string result;
    std::size_t open = 0, close = 0;
    if (FindBracePair(stored, open, close)) {
        std::size_t foundOpen = 0, foundClose = 0;
        const std::u16string_view inner = FindBracePair(found, foundOpen, foundClose)
                                              ? found.substr(foundOpen + 1, foundClose - foundOpen - 1)
                                              : found;
        result.reserve(open + 1 + inner.size() + (stored.size() - close));
        result.append(stored.substr(0, open + 1)).append(inner).append(stored.substr(close));
    } else {
        result.assign(found);
    }
    // The limit is tested while the braces are still in: a merged text of 257 units falls back to
    // the stored key even if removing two braces would have brought it to 255.
    if (result.size() >= kTagNameUnits) result.assign(stored);
    if (!keepBraces) RemoveLastBraces(result);
    return result;
}

int32_t MergeKeyTemplate(char16_t (&key)[kTagNameUnits], std::u16string_view found, bool keepBraces) {
    // Copies first: the found key may be the key itself.
    const std::u16string stored(TagText(key));
    const std::u16string foundCopy(found);
    const std::u16string merged = MergeKeyTemplateText(stored, foundCopy, keepBraces);
    StoreKey(key, merged);
    return static_cast<int32_t>(std::min(merged.size(), kTagNameUnits));
}

int16_t AddKeyPrefix(plom_multitag& tag, const DataDescriptor* dd) {
    if (dd == nullptr) return 1;
    const std::u16string_view prefix = TagText(dd->keyPrefix);
    if (prefix.empty()) return 1;
    const std::u16string_view key = TagText(tag.key);
    // Leaves room for a terminating zero: a prefix of 100 units and a key of 155 are joined, a key
    // of 156 is refused.
    if (prefix.size() + key.size() >= kTagNameUnits) return 0;
    // The join is built in a string of its own because key is a view into tag.key, which StoreKey
    // clears before it copies.
    std::u16string joined(prefix);
    joined.append(key);
    StoreKey(tag.key, joined);
    return 1;
}

int16_t KeyMatchesFilter(std::u16string_view key, std::u16string_view filter) {
    // Merging the filter with itself puts its inner text back where it was, so the one effect is
    // the removal of the braces: "{abc}" compares as "abc". Braces in the key are not removed and
    // take part in the comparison.
    const std::u16string bare = MergeKeyTemplateText(filter, filter, false);
    const std::u16string keyText(key);
    return UStrCompareNoCase(keyText.c_str(), bare.c_str()) == 0 ? 1 : 0;
}

int16_t GetFieldSubstituteText(ustring& value, int32_t which, int32_t fieldIndex, const DataDescriptor* dd) {
    if (dd == nullptr || fieldIndex < 0 || static_cast<std::size_t>(fieldIndex) >= dd->fields.size()) return 0;
    const DDFieldSpec& field = dd->fields[static_cast<std::size_t>(fieldIndex)];
    const std::u16string_view text = GetDDText(dd, which == 0 ? field.missingValueText : field.missingKeyText);
    if (text.empty()) return 0;
    value.assign(text);
    return 1;
}

void AdjustRangeForEdit(int32_t& start, int32_t& end, int32_t editStart, int32_t oldEditEnd, int32_t newEditEnd,
                        int32_t textLength) {
    if (end < start) std::swap(start, end);
    // Computed in 64 bits, as is the moved position, so that neither can overflow before the clamp
    // brings the result back into range.
    const int64_t delta = static_cast<int64_t>(newEditEnd) - oldEditEnd;
    auto adjust = [&](int32_t& at) {
        int64_t moved = at;
        // When [10, 20) is replaced by [10, 15), delta is -5: position 10 or 12 stays, 18 moves to
        // 15 and 30 moves to 25. A position exactly at the edit start stays, so text inserted
        // there falls behind it.
        if (at > editStart) {
            if (at >= oldEditEnd) moved += delta;
            else if (at > newEditEnd) moved = newEditEnd;
        }
        at = static_cast<int32_t>(std::clamp<int64_t>(moved, 0, std::max(textLength, 0)));
    };
    adjust(start);
    adjust(end);
}

bool ResolveLinkKey(plom_multitag& tag, const XPageItem& item, bool useRange, bool keepBraces, int32_t rangeStart,
                    int32_t rangeEnd, const DataDescriptor* dd) {
    plom_multitag found;
    ClearTag(found);
    switch (tag.keySource) {
        case kKeySourceTag:
            // The key is merged with itself, which changes nothing but the braces, and those just
            // when keepBraces is false.
            MergeKeyTemplate(tag.key, TagText(tag.key), keepBraces);
            return false;
        case kKeySourceAround:
            if (item.FindLinkInContext(found, dd, useRange)) {
                MergeKeyTemplate(tag.key, TagText(found.key), keepBraces);
                return true;
            }
            // With no link around, the stored key still passes through the template rule, so its
            // braces go when they are not wanted. The directional kinds below return without this
            // step and leave the key with its braces.
            MergeKeyTemplate(tag.key, TagText(tag.key), keepBraces);
            return false;
        case kKeySourceBackward:
        case kKeySourceForward:
        case kKeySourceUp:
        case kKeySourceDown: {
            const bool backwards = tag.keySource == kKeySourceBackward || tag.keySource == kKeySourceUp;
            // A text run first looks in its own story, starting from the edge of the range that
            // faces the search direction. If that finds nothing, or there is no range, a cell or
            // an inline goes on through its table and the text around its anchor.
            if (useRange && item.FindLinkInStory(found, dd, backwards ? rangeStart : rangeEnd, !backwards)) {
                MergeKeyTemplate(tag.key, TagText(found.key), keepBraces);
                return true;
            }
            if ((item.IsTableCell() || item.IsInline()) && item.FindLinkAlongTable(found, dd, tag.keySource)) {
                MergeKeyTemplate(tag.key, TagText(found.key), keepBraces);
                return true;
            }
            return false;
        }
        // The getters clear the key and write the content's text over it, so a template stored in
        // the key is not merged here, and keepBraces has no effect. Their results are dropped:
        // when no key can be read the key stays empty. The answer is false because no other link
        // is involved.
        case kKeySourceContent: {
            const ZuContentKind kind = item.GetContentKind();
            if (kind == kZuTextContent) {
                if (useRange) (void)item.GetKeyFromTextRange(tag, dd, rangeStart, rangeEnd);
                else (void)item.GetKeyFromFrameText(tag, dd);
            } else if (kind == kZuGraphicContent) {
                (void)item.GetKeyFromPictureName(tag);
            }
            return false;
        }
        default:
            return false;
    }
}

bool ResolveTagKey(plom_multitag& tag, const XPageItem& item, bool useRange, int32_t rangeStart, int32_t rangeEnd,
                   const DataDescriptor* dd) {
    return ResolveLinkKey(tag, item, useRange, true, rangeStart, rangeEnd, dd);
}

int16_t ResolveItemTag(plom_multitag& tag, int16_t* fromOtherLink, bool keepBraces, const XPageItem& item,
                       bool skipResolution, const DataDescriptor* dd) {
    if (fromOtherLink != nullptr) *fromOtherLink = 0;
    if (!item.GetTag(&tag)) return 0;
    if (!skipResolution) {
        // Without useRange the two zeros are not looked at, and the search around the item leaves
        // out the item's own story.
        const bool fromOther = ResolveLinkKey(tag, item, false, keepBraces, 0, 0, dd);
        if (fromOtherLink != nullptr) *fromOtherLink = fromOther ? 1 : 0;
    }
    return 1;
}
