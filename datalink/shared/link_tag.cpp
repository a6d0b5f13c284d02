// Link tags: set test, summaries and the field-reference split.
#include "datalink/shared/link_tag.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Stops at capacity, so a field without a terminator is never read past its end.
std::size_t BoundedLength(const char16_t* text, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && text[n] != 0) ++n;
    return n;
}

// Strings compare by their units up to the terminator; equal units are equal code points.
bool SameString(const char16_t* a, const char16_t* b, std::size_t capacity) {
    const std::size_t length = BoundedLength(a, capacity);
    // Only units before the terminator count; leftovers behind it do not make two strings differ.
    return length == BoundedLength(b, capacity) && std::memcmp(a, b, length * sizeof(char16_t)) == 0;
}

template <std::size_t N>
bool CopyStringIfDifferent(char16_t (&to)[N], const char16_t (&from)[N]) {
    if (SameString(to, from, N)) return false;
    // Records are compared over all their bytes, so the old text has to go completely: writing
    // "AB" over "ABCD" must not leave "CD" behind the terminator.
    std::memset(to, 0, sizeof to);
    std::memcpy(to, from, BoundedLength(from, N) * sizeof(char16_t));
    to[N - 1] = 0;
    return true;
}

bool CopyFlagIfDifferent(uint8_t& to, uint8_t from, uint8_t bit) {
    if ((to & bit) == (from & bit)) return false;
    // Replaces one bit and keeps the rest: to 0x03, from 0x04 and bit 0x01 give 0x02.
    to = static_cast<uint8_t>((to & ~bit) | (from & bit));
    return true;
}

template <class T>
bool CopyIfDifferent(T& to, T from) {
    if (to == from) return false;
    to = from;
    return true;
}

uint16_t AddCounts(uint16_t a, uint16_t b) {
    // Added in a wider type, so 65535 + 1 is seen as an overflow and stays 65535 instead of
    // wrapping to 0.
    const unsigned sum = unsigned{a} + b;
    return sum > 0xFFFF ? uint16_t{0xFFFF} : static_cast<uint16_t>(sum);
}

}  // namespace

bool IsTagSet(const plom_multitag& tag) { return tag.ddName[0] != 0 && tag.fieldName[0] != 0; }

void ClearTag(plom_multitag& tag) { std::memset(&tag, 0, sizeof tag); }

// Stricter than DiffMask: flag bits 3 and 4 and units behind a terminator count here too.
bool SameTagBytes(const plom_multitag& a, const plom_multitag& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

uint16_t TagSummary::DiffMask(const plom_multitag& a, const plom_multitag& b) {
    uint16_t mask = 0;
    if (!SameString(a.ddName, b.ddName, kTagNameUnits)) mask |= kDiffDDName;
    if ((a.flags ^ b.flags) & kTagFlagPrice) mask |= kDiffPriceFlag;
    if ((a.flags ^ b.flags) & kTagFlagTagged) mask |= kDiffTaggedFlag;
    if ((a.flags ^ b.flags) & kTagFlagTagOption) mask |= kDiffTagOptionFlag;
    if (!SameString(a.key, b.key, kTagNameUnits)) mask |= kDiffKey;
    if (!SameString(a.fieldName, b.fieldName, kTagFieldUnits)) mask |= kDiffFieldName;
    if (a.subfield != b.subfield) mask |= kDiffSubfield;
    if (a.keySource != b.keySource) mask |= kDiffKeySource;
    if (a.picturePlacement != b.picturePlacement) mask |= kDiffPicturePlacement;
    if (!SameString(a.priceStyle, b.priceStyle, kTagFieldUnits)) mask |= kDiffPriceStyle;
    // Looks at b alone; an empty key in the first tag was already recorded by Start.
    if (b.key[0] == 0) mask |= kDiffSomeKeyEmpty;
    return mask;
}

void TagSummary::Start(const plom_multitag& first) {
    tag = first;
    if (IsTagSet(first)) {
        count = 1;
        differs = first.key[0] == 0 ? kDiffSomeKeyEmpty : 0;
    } else {
        // A count of 0 goes with an unset tag, which makes the next Add or Merge start over.
        count = 0;
        differs = 0;
    }
}

void TagSummary::Add(const plom_multitag& other) {
    if (!IsTagSet(tag)) {
        Start(other);
        return;
    }
    if (!IsTagSet(other)) return;
    // Each tag is compared with the first one only, and bits are never taken back: keys "1", "2",
    // "1" leave kDiffKey set.
    differs |= DiffMask(tag, other);
    count = AddCounts(count, 1);
}

void TagSummary::Merge(const TagSummary& other) {
    if (!IsTagSet(tag)) {
        *this = other;
        return;
    }
    if (!IsTagSet(other.tag)) return;
    // The other summary's own mask is needed as well: if its first tag equals ours but its second
    // has another key, DiffMask alone would report no difference.
    differs |= DiffMask(tag, other.tag) | other.differs;
    count = AddCounts(count, other.count);
}

int32_t TagSummary::ApplyTo(plom_multitag& target) const {
    if (!IsTagSet(tag)) {
        // Read before the clear, so that clearing an already unset target reports 0.
        const bool wasSet = IsTagSet(target);
        ClearTag(target);
        return wasSet ? kTagReplacedWhole : 0;
    }
    if (!IsTagSet(target)) {
        // With no values of its own to keep, the target takes the first merged tag whole, even the
        // items whose mask bit is set.
        target = tag;
        return kTagReplacedWhole;
    }
    int32_t changed = 0;
    if (!(differs & kDiffDDName) && CopyStringIfDifferent(target.ddName, tag.ddName)) ++changed;
    if (!(differs & kDiffPriceFlag) && CopyFlagIfDifferent(target.flags, tag.flags, kTagFlagPrice)) ++changed;
    if (!(differs & kDiffTaggedFlag) && CopyFlagIfDifferent(target.flags, tag.flags, kTagFlagTagged)) ++changed;
    // Tests the target's tagged flag after the step above may have changed it, so the order of
    // these two steps matters.
    if (!(differs & kDiffTagOptionFlag) && (target.flags & kTagFlagTagged) &&
        CopyFlagIfDifferent(target.flags, tag.flags, kTagFlagTagOption))
        ++changed;
    if (!(differs & kDiffKey) && CopyStringIfDifferent(target.key, tag.key)) ++changed;
    if (!(differs & kDiffFieldName) && CopyStringIfDifferent(target.fieldName, tag.fieldName)) ++changed;
    if (!(differs & kDiffSubfield) && CopyIfDifferent(target.subfield, tag.subfield)) ++changed;
    if (!(differs & kDiffKeySource) && CopyIfDifferent(target.keySource, tag.keySource)) ++changed;
    if (!(differs & kDiffPicturePlacement) && CopyIfDifferent(target.picturePlacement, tag.picturePlacement))
        ++changed;
    // Likewise relies on the price flag already being updated: the style is written only where the
    // target ends up with that flag.
    if (!(differs & kDiffPriceStyle) && (target.flags & kTagFlagPrice) &&
        CopyStringIfDifferent(target.priceStyle, tag.priceStyle))
        ++changed;
    return changed;
}

int SplitFieldSubfield(char16_t* field, int32_t* subfield, const char16_t* text) {
    if (field == nullptr || subfield == nullptr || text == nullptr) return 0;
    const char16_t* hash = text;
    while (*hash != 0 && *hash != u'#') ++hash;
    // Leaves before anything is written, so both outputs keep their values.
    if (*hash == 0) return 0;

    const auto nameLength = static_cast<std::size_t>(hash - text);
    const std::size_t copied = nameLength < kTagFieldUnits ? nameLength : kTagFieldUnits - 1;
    // memmove, because text may be the field buffer itself. Names are cut to 63 units to leave
    // room for the terminator.
    std::memmove(field, text, copied * sizeof(char16_t));
    field[copied] = 0;

    const char16_t* p = hash + 1;
    bool negative = false;
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    // The name has been stored by now, but subfield keeps its old value.
    if (*p < u'0' || *p > u'9') return 2;
    // The number saturates at the 32-bit range rather than wrapping.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    // Capping after every digit keeps value * 10 far inside 64 bits however long the number is.
    // Reading stops at the first non-digit, so "Name#3x" gives 3.
    for (; *p >= u'0' && *p <= u'9'; ++p) value = std::min(value * 10 + (*p - u'0'), kLimit);
    if (negative) value = -value;
    // The cap is one above the 32-bit maximum so that -2147483648 can be reached; a positive
    // 2147483648 comes down to 2147483647 here.
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    *subfield = static_cast<int32_t>(value);
    // "Name#-2" stores -2 and still returns 2.
    return *subfield > 0 ? 1 : 2;
}
