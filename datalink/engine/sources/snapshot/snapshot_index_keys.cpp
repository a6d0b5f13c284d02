// Index keys of the snapshot source: key text normalised (or kept as written) and hashed when
// long, and the case-blind and exact orders of the keys in the tree.
#include "datalink/engine/sources/snapshot/snapshot_index_keys.h"

#include <algorithm>
#include <cstring>

#include "datalink/engine/descriptor/key_text.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "framework/base/out_of_memory.h"
#include "framework/text/buffer_strings.h"

namespace {

constexpr std::size_t kKeptKeyUnits = 55;
constexpr std::size_t kLongestNormalisedKey = 255;

// The key text as index keys are made of it, before any hashing; false for normalised text
// over 255 units.
bool NormaliseKey(ustring& out, const char16_t* text, std::size_t length, bool keepAsWritten) {
    if (!keepAsWritten && length > kLongestNormalisedKey) return false;
    return CatchOutOfMemory(false, [&] {
        out.assign(text, length);
        // Visible ASCII characters other than the space come out of NormalizeKeyText as they
        // went in; most keys are made of nothing else.
        const bool plain = std::all_of(out.begin(), out.end(), [](char16_t c) { return c > u' ' && c < 0x7F; });
        if (!keepAsWritten && !plain) NormalizeKeyText(out, true);
        return true;
    });
}

}  // namespace

bool MakeKey(char16_t* key, const char16_t* text, std::size_t length, bool keepAsWritten, bool* hashed) {
    // A short key of visible ASCII characters is its own index key, with nothing to allocate.
    if (length <= kLongestIndexKey &&
        std::all_of(text, text + length, [](char16_t c) { return c > u' ' && c < 0x7F; })) {
        if (hashed != nullptr) *hashed = false;
        std::copy_n(text, length, key);
        key[length] = 0;
        return true;
    }
    ustring normalised;
    if (!NormaliseKey(normalised, text, length, keepAsWritten)) return false;
    if (hashed != nullptr) *hashed = normalised.size() > kLongestIndexKey;
    if (normalised.size() <= kLongestIndexKey) {
        std::copy(normalised.begin(), normalised.end(), key);
        key[normalised.size()] = 0;
        return true;
    }
    uint32_t hash = 0x811C9DC5;
    for (std::size_t i = kKeptKeyUnits; i < normalised.size(); ++i) {
        hash = (hash ^ (normalised[i] & 0xFF)) * 16777619u;
        hash = (hash ^ (normalised[i] >> 8)) * 16777619u;
    }
    std::copy_n(normalised.begin(), kKeptKeyUnits, key);
    for (int i = 0; i < 8; ++i) key[kKeptKeyUnits + i] = u"0123456789ABCDEF"[(hash >> (28 - 4 * i)) & 0xF];
    key[kLongestIndexKey] = 0;
    return true;
}

int32_t KeyBytes(const char16_t* key) { return static_cast<int32_t>(UStrLength(key) + 1) * 2; }

bool HasKeyField(const DataDescriptor* dd) {
    return dd != nullptr && dd->keyField >= 0 && dd->keyField < dd->fieldCount &&
           static_cast<std::size_t>(dd->keyField) < dd->fields.size();
}

KeyFieldUse KeyFieldOf(const DataDescriptor& dd) {
    const DDFieldSpec& field = dd.fields[static_cast<std::size_t>(dd.keyField)];
    KeyFieldUse use;
    use.position = field.position;
    use.keepAsWritten = (field.sourceFlags & kDDSourceKeepWhiteSpace) != 0;
    use.reportEmpty = (field.valueFlags & kDDValueReportEmptyKeys) != 0;
    use.exact = (field.valueFlags & kDDValueCaseSensitiveKeys) != 0;
    use.compare = use.exact ? CompareKeysExact : CompareKeysNoCase;
    use.find = use.exact ? CompareKeysExact : CompareKeysNoCaseWhole;
    return use;
}

bool SameKey(const ustring& cell, std::u16string_view key, const KeyFieldUse& use) {
    ustring a;
    ustring b;
    if (!NormaliseKey(a, cell.data(), cell.size(), use.keepAsWritten) ||
        !NormaliseKey(b, key.data(), key.size(), use.keepAsWritten))
        return false;
    return (use.exact ? UStrCompare(a.c_str(), b.c_str()) : UStrCompareNoCase(a.c_str(), b.c_str())) == 0;
}

bool MakeIndexKey(char16_t* key, const char16_t* text, std::size_t length, bool keepAsWritten) {
    if (key == nullptr || (text == nullptr && length > 0)) return false;
    return MakeKey(key, text, length, keepAsWritten, nullptr);
}

int CompareKeysExact(const void* a, const void* b, int32_t) {
    return UStrCompare(static_cast<const char16_t*>(a), static_cast<const char16_t*>(b));
}

int CompareKeysNoCase(const void* a, const void* b, int32_t) {
    // UStrCompareNoCase folds code point by code point, and among ASCII units only A-Z change:
    // the ASCII prefix is compared here and the rest, from the first other unit, by it.
    const auto* x = static_cast<const char16_t*>(a);
    const auto* y = static_cast<const char16_t*>(b);
    for (;; ++x, ++y) {
        // Keys of one tree mostly share a long prefix: equal ASCII units go by first.
        if (*x == *y && *x < 0x80) {
            if (*x == 0) return 0;
            continue;
        }
        if (*x >= 0x80 || *y >= 0x80) return UStrCompareNoCase(x, y);
        const int p = *x >= u'A' && *x <= u'Z' ? *x + 32 : *x;
        const int q = *y >= u'A' && *y <= u'Z' ? *y + 32 : *y;
        if (p != q) return p < q ? -1 : 1;
        if (p == 0) return 0;
    }
}

int CompareKeysNoCaseWhole(const void* a, const void* b, int32_t keyLength) {
    constexpr uint64_t kUnitOnes = 0x0001000100010001ULL;
    constexpr uint64_t kUnitHighs = 0x8000800080008000ULL;
    constexpr uint64_t kAboveAscii = 0xFF80FF80FF80FF80ULL;
    const auto* x = static_cast<const char16_t*>(a);
    const auto* y = static_cast<const char16_t*>(b);
    const int32_t words = keyLength > 0 ? keyLength / 8 : 0;
    int32_t w = 0;
    for (; w < words; ++w) {
        uint64_t p = 0;
        uint64_t q = 0;
        std::memcpy(&p, x + 4 * w, 8);
        std::memcpy(&q, y + 4 * w, 8);
        // Units below 0x80 borrow from no other when one is taken from each: only a NUL one
        // sets its high bit.
        if (p != q || (p & kAboveAscii) != 0 || ((p - kUnitOnes) & ~p & kUnitHighs) != 0) break;
    }
    return CompareKeysNoCase(x + 4 * w, y + 4 * w, 0);
}
