// Index keys of the snapshot source (private to its parts): making them from key text, their
// length in the tree, and what the source takes from its descriptor's key field. The public
// calls (MakeIndexKey and the two key orders) are declared in snapshot_source.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/sources/data_index/data_index_file.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "framework/text/ustring.h"

// Index keys fill kIndexKeyUnits units, a terminator included.
inline constexpr int32_t kIndexKeyBytes = 2 * static_cast<int32_t>(kIndexKeyUnits);
inline constexpr std::size_t kLongestIndexKey = kIndexKeyUnits - 1;

// MakeIndexKey; hashed (may be null) tells whether the key stands for a longer text.
[[nodiscard]] bool MakeKey(char16_t* key, const char16_t* text, std::size_t length, bool keepAsWritten, bool* hashed);

// The bytes of a key the tree is given: its units and the terminator.
int32_t KeyBytes(const char16_t* key);

// CompareKeysNoCase of keys that hold keyLength readable bytes each, as the tree hands its
// comparison (not of keys packed one after another): equal runs of four ASCII units, none of
// them NUL, are passed over a word at a time. Keys of one tree mostly share a long prefix.
int CompareKeysNoCaseWhole(const void* a, const void* b, int32_t keyLength);

// What a snapshot needs of its descriptor's key field.
struct KeyFieldUse {
    int16_t position = -1;
    bool keepAsWritten = false;
    bool reportEmpty = false;
    bool exact = false;
    DataIndexCompareFunction compare = CompareKeysNoCase;
    // The same order, for the tree's look-ups of whole keys.
    DataIndexCompareFunction find = CompareKeysNoCaseWhole;
};

// The descriptor names a key field among its fields.
bool HasKeyField(const DataDescriptor* dd);
// The use of the key field of a descriptor that has one (HasKeyField).
KeyFieldUse KeyFieldOf(const DataDescriptor& dd);

// Whether the record's key cell is the key asked for, as the index compares keys.
bool SameKey(const ustring& cell, std::u16string_view key, const KeyFieldUse& use);
