// Value records that name a colour or a stroke type without holding a host object, and the
// text-wrap settings whose fields start unset. The document wrapper resolves colours and
// stroke types to host swatches and stroke styles; these records only hold, copy and compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A name of at most 64 UTF-16 units: the units, then the count of unused units (64 - length),
// which terminates a name of exactly 64 units; a shorter name is NUL-terminated.
struct ZuSpecName {
    static constexpr std::size_t kCapacity = 64;

    char16_t units[kCapacity] = {};
    uint16_t unused = kCapacity;

    std::u16string_view View() const { return std::u16string_view(units, kCapacity - unused); }
    // Keeps the first 64 units.
    void Set(const char16_t* text, std::size_t count);
    void Clear() { Set(nullptr, 0); }
};

struct ZuColorSpec;

// A colour of the process kind: four components for model 0, the first three for the others.
struct ZuProcessColor {
    int32_t model;
    int32_t space;
    double components[4];
};

struct ZuTintColor {
    ZuColorSpec* base;  // owned
    double tint;
};

// A colour: none, a built-in colour by index, a swatch by name, a process colour, or a tint of
// another colour, whose record the tint owns (copies copy the whole chain).
struct ZuColorSpec {
    enum Kind : int32_t { kNone = 0, kIndex = 1, kName = 2, kProcess = 3, kTint = 4 };

    Kind kind = kNone;
    // kName: the name; kIndex: the swatch's name when the document filled the record; else
    // empty.
    ZuSpecName name;
    union {
        int32_t index;  // kIndex: 0-9 or 11
        ZuProcessColor process;
        ZuTintColor tint;
    };

    ZuColorSpec() : process{} {}
    ZuColorSpec(const ZuColorSpec& other);
    ZuColorSpec& operator=(const ZuColorSpec& other);
    ~ZuColorSpec();

    // Releases this spec's own base first (a tint), then copies other as the copy constructor.
    void Assign(const ZuColorSpec& other);
    // Kind none, empty name.
    void Clear();
    // Ignored for 10 and for indexes above 11 (and below 0).
    void SetIndex(int32_t index);
    void SetName(const char16_t* text, std::size_t count);
    // Different kinds, and two specs of kind none, are never equal; doubles are compared
    // exactly.
    bool Equals(const ZuColorSpec& other) const;

private:
    void ReleaseBase();
    void CopyFrom(const ZuColorSpec& other);
};

// A stroke type: none, a built-in stroke type by index 0-10, or a stroke style by name.
struct ZuStrokeSpec {
    enum Kind : int32_t { kNone = 0, kIndex = 1, kName = 2 };

    Kind kind = kNone;
    ZuSpecName name;
    int32_t index = 0;

    // Ignored above 10 (and below 0).
    void SetIndex(int32_t index);
    void SetName(const char16_t* text, std::size_t count);
    // Same kind, and the same index or name; two specs of kind none are equal.
    bool Equals(const ZuStrokeSpec& other) const;
};

// Left, top, right and bottom offsets; -DBL_MAX is unset.
struct ZuWrapOffsets {
    double left;
    double top;
    double right;
    double bottom;

    bool IsUnset() const;
    // Not all four equal (a NaN counts as different).
    bool AreUneven() const;
};

// The text wrap of a page item; each field has its own unset value, which Reset sets.
struct ZuTextWrapSettings {
    int32_t wrapKind;            // unset 11
    int32_t wrapSide;            // unset 6
    ZuWrapOffsets offsets;       // unset -DBL_MAX each
    double contourValues[3];     // unset -DBL_MAX each
    int16_t contourPathIndex;    // unset -1 (any negative value)
    uint8_t contourOptions[3];   // unset 255 (any value of 128 or more)

    ZuTextWrapSettings() { Reset(); }
    void Reset();
    bool IsUnset() const;
};
