// The face word of type-style flags and OpenType features as attribute classes: what the
// tagged-text formats speak of, translated to and from the host's attributes by the
// K2AttributeSetMgr operations of text_faces.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/ids.h"

// Face word bits.
enum ZuTextFace : uint32_t {
    kZuFaceBold = 0x1,
    kZuFaceItalic = 0x2,
    kZuFaceUnderline = 0x4,
    kZuFaceOutline = 0x8,
    kZuFaceShadow = 0x10,
    kZuFaceSuperscript = 0x20,
    kZuFaceSubscript = 0x40,
    kZuFaceSuperior = 0x80,
    kZuFaceStrikethrough = 0x100,
    kZuFaceAllCaps = 0x200,
    kZuFaceSmallCaps = 0x400,
    kZuFaceWordUnderline = 0x800,
    kZuFaceAllFlags = 0xFFF,
};

inline constexpr ClassID kZuUnderlineAttr{0x1B2A};
inline constexpr ClassID kZuStrikethroughAttr{0x1B3D};
inline constexpr ClassID kZuPositionAttr{0x1B3C};
inline constexpr ClassID kZuCapitalizationAttr{0x1B11};
inline constexpr ClassID kZuStylisticSetsAttr{0x1B89};
inline constexpr ClassID kZuFigureStyleAttr{0x1B2C};
inline constexpr ClassID kZuPositionalFormAttr{0x1B81};
inline constexpr ClassID kZuStylisticAlternateAttr{0x1B7A};

using FourCharCode = uint32_t;

// One OpenType feature as {attribute class, value}; class 0 is the null entry. Stylistic sets
// carry a mask (bit k for set k).
struct ZuOpenTypeFeature {
    ClassID cls;
    int32_t value = 0;

    bool IsNull() const { return cls == kInvalidClass; }
    // {class, value} when a row of the class has the value (or is on/off); else null.
    static ZuOpenTypeFeature FromAttribute(ClassID cls, int32_t value);
    // The first row of the tag: on gives its value (1 for on/off), off 0; a stylistic set
    // becomes its bit when on and null when off. Null for a tag without a row.
    static ZuOpenTypeFeature FromTag(FourCharCode tag, bool on);
    // The first four units as the bytes of a big-endian code.
    static ZuOpenTypeFeature FromTagText(const char16_t* text, std::size_t length, bool on);
    int32_t GetTagCount() const;
    // The n-th tag (stylistic sets: of the n-th set bit among 1 to 20); 0 when none.
    FourCharCode GetTag(int32_t n) const;
    // Stylistic sets OR their masks; other classes take the other's value.
    void MergeFrom(const ZuOpenTypeFeature& other);
    // Toggles with another entry of the class, or alone (null).
    void ToggleWith(const ZuOpenTypeFeature* other);

    friend bool operator==(const ZuOpenTypeFeature&, const ZuOpenTypeFeature&) = default;
};

// At most one entry per class, in insertion order.
class ZuOpenTypeFeatureList {
public:
    void Add(const ZuOpenTypeFeature& entry);
    // Null when the class is absent.
    const ZuOpenTypeFeature* Find(ClassID cls) const;
    void Clear() { entries_.clear(); }
    void ToggleFrom(const ZuOpenTypeFeatureList* other);
    void RestrictTo(const ZuOpenTypeFeatureList& other);
    void DiffAgainst(const ZuOpenTypeFeatureList& base);

    const std::vector<ZuOpenTypeFeature>& Entries() const { return entries_; }
    bool IsEmpty() const { return entries_.empty(); }

private:
    std::vector<ZuOpenTypeFeature> entries_;
};

// The four bytes big-endian and a NUL.
void FourCharCodeToCString(FourCharCode code, char (&buffer)[5]);
