// The byte form of page-item snapshots that snapshot_apply_fuzz reads: a class selector, a
// frame selector, then every field in declaration order (little-endian integers and doubles,
// names as a unit count and UTF-16 units, colours and stroke types as a kind and its data).
// Reading past the end gives zeros. The writer makes the seeds from gathered snapshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/document/page_item_info.h"

namespace snapshot_bytes {

// Shares Raw and kReading with Writer, so one set of field templates below serves both directions
// and the order cannot drift between them. It keeps only a pointer to the input, which must
// outlive it.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    static constexpr bool kReading = true;
    template <class T>
    void Raw(T& value) {
        uint8_t bytes[sizeof(T)] = {};
        // The position stops at the end, so a value cut short keeps the bytes that were left: with
        // two remaining, an int32_t gets those as its low half and zeros above.
        for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = at_ < size_ ? data_[at_++] : 0;
        // The bytes are copied unchecked, so a double may arrive as NaN or infinity; T must be
        // trivially copyable.
        std::memcpy(&value, bytes, sizeof(T));
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Raw takes a non-const reference only to match Reader; here the value is left as it was.
class Writer {
public:
    static constexpr bool kReading = false;
    template <class T>
    void Raw(T& value) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        out.append(bytes, sizeof(T));
    }
    // Holds the fields alone: Fields does not put the two selector bytes in front.
    std::string out;
};

template <class X>
void Name(X& x, ZuSpecName& name) {
    // When reading, this value is replaced by the count from the input.
    uint8_t count = static_cast<uint8_t>(name.View().size());
    x.Raw(count);
    char16_t units[ZuSpecName::kCapacity] = {};
    // Units beyond the capacity are not consumed, so after an oversized count the next field
    // starts right behind the last unit that fits.
    for (std::size_t i = 0; i < count && i < ZuSpecName::kCapacity; ++i) {
        units[i] = name.units[i];
        x.Raw(units[i]);
    }
    if constexpr (X::kReading) name.Set(units, count < ZuSpecName::kCapacity ? count : ZuSpecName::kCapacity);
}

// Reading folds the kind byte by its remainder, so 7 selects the same kind as 2, and each kind
// takes only its own data. The offsets of later fields therefore depend on the colours before
// them.
template <class X>
void Color(X& x, ZuColorSpec& spec, int depth = 0) {
    uint8_t kind = static_cast<uint8_t>(spec.kind);
    x.Raw(kind);
    if constexpr (X::kReading) {
        // A kind without data, or a tint nested too deep, leaves the colour in this cleared state.
        spec.Clear();
        switch (kind % 5) {
            case ZuColorSpec::kIndex: {
                int32_t index = 0;
                x.Raw(index);
                spec.SetIndex(index);
                break;
            }
            case ZuColorSpec::kName: {
                ZuSpecName name;
                Name(x, name);
                spec.SetName(name.units, name.View().size());
                break;
            }
            case ZuColorSpec::kProcess: {
                ZuColorSpec made;
                made.kind = ZuColorSpec::kProcess;
                x.Raw(made.process.model);
                x.Raw(made.process.space);
                for (double& c : made.process.components) x.Raw(c);
                spec.Assign(made);
                break;
            }
            case ZuColorSpec::kTint: {
                // Bounds the recursion that input bytes could otherwise drive: tints at depths 0,
                // 1 and 2 are read, while one at depth 3 stays cleared.
                if (depth >= 3) break;
                ZuColorSpec made;
                made.kind = ZuColorSpec::kTint;
                made.tint.tint = 0;
                // The base must exist before the recursive call below dereferences it.
                made.tint.base = new ZuColorSpec();
                x.Raw(made.tint.tint);
                Color(x, *made.tint.base, depth + 1);
                spec.Assign(made);
                break;
            }
            default: break;
        }
    } else {
        switch (spec.kind) {
            case ZuColorSpec::kIndex: x.Raw(spec.index); break;
            case ZuColorSpec::kName: Name(x, spec.name); break;
            case ZuColorSpec::kProcess:
                x.Raw(spec.process.model);
                x.Raw(spec.process.space);
                for (double& c : spec.process.components) x.Raw(c);
                break;
            case ZuColorSpec::kTint:
                x.Raw(spec.tint.tint);
                if (depth < 3) Color(x, *spec.tint.base, depth + 1);
                break;
            default: break;
        }
    }
}

template <class X>
void Stroke(X& x, ZuStrokeSpec& spec) {
    uint8_t kind = static_cast<uint8_t>(spec.kind);
    x.Raw(kind);
    // Drops the index or name of an earlier value, so a kind that matches neither branch yields a
    // default stroke type.
    if constexpr (X::kReading) spec = ZuStrokeSpec{};
    if (kind % 3 == ZuStrokeSpec::kIndex) {
        // Works on a copy, so that reading changes the stroke type through its setter and writing
        // leaves it alone.
        int32_t index = spec.index;
        x.Raw(index);
        if constexpr (X::kReading) spec.SetIndex(index);
    } else if (kind % 3 == ZuStrokeSpec::kName) {
        ZuSpecName name = spec.name;
        Name(x, name);
        if constexpr (X::kReading) spec.SetName(name.units, name.View().size());
    }
}

// The order of these calls is the format. Adding, removing or moving one shifts every later field,
// and existing seeds then decode to different snapshots.
template <class X>
void Frame(X& x, ZuPageItemInfo& i) {
    x.Raw(i.frameKind);
    x.Raw(i.shape);
    x.Raw(i.bounds.left);
    x.Raw(i.bounds.top);
    x.Raw(i.bounds.right);
    x.Raw(i.bounds.bottom);
    x.Raw(i.rotation);
    x.Raw(i.skew);
    x.Raw(i.flippedHorizontally);
    x.Raw(i.flippedVertically);
    x.Raw(i.locked);
    x.Raw(i.wrapFromStyle);
    // The length must fit one byte, so a longer style name is written as its first 255 units.
    uint8_t count = static_cast<uint8_t>(i.objectStyleName.size() < 255 ? i.objectStyleName.size() : 255);
    x.Raw(count);
    // The string needs its full length before the loop below indexes into it. Unlike in Name,
    // every counted unit is consumed.
    if constexpr (X::kReading) i.objectStyleName.assign(count, u'\0');
    for (std::size_t n = 0; n < count; ++n) x.Raw(i.objectStyleName[n]);
    x.Raw(i.cornerSize);
    x.Raw(i.strokeWeight);
    Color(x, i.strokeColor);
    x.Raw(i.strokeTint);
    Color(x, i.gapColor);
    x.Raw(i.gapTint);
    Stroke(x, i.strokeType);
    x.Raw(i.strokeAlignment);
    // The flag does not decide whether the name follows; both are always present.
    x.Raw(i.lineStartSet);
    Name(x, i.lineStart);
    x.Raw(i.lineEndSet);
    Name(x, i.lineEnd);
    x.Raw(i.endCap);
    ZuTextWrapSettings& w = i.textWrap;
    x.Raw(w.wrapKind);
    x.Raw(w.wrapSide);
    x.Raw(w.offsets.left);
    x.Raw(w.offsets.top);
    x.Raw(w.offsets.right);
    x.Raw(w.offsets.bottom);
    for (double& v : w.contourValues) x.Raw(v);
    x.Raw(w.contourPathIndex);
    for (uint8_t& v : w.contourOptions) x.Raw(v);
    Color(x, i.fillColor);
    x.Raw(i.fillTint);
    x.Raw(i.flag28280);
    x.Raw(i.flag28280Set);
}

template <class X>
void Text(X& x, ZuTextItemInfo& i) {
    Frame(x, i);
    // Pointers are listed because a list of doubles would hold copies, and values read into those
    // would be lost.
    for (double* v : {&i.columnGutter, &i.leftInset, &i.topInset, &i.rightInset, &i.bottomInset}) x.Raw(*v);
    x.Raw(i.columnCount);
    x.Raw(i.verticalJustificationLimit);
    x.Raw(i.firstBaselineMinimum);
    x.Raw(i.firstBaselineKind);
    x.Raw(i.verticalJustification);
    x.Raw(i.frameSetting24);
}

template <class X>
void Image(X& x, ZuImageItemInfo& i) {
    Frame(x, i);
    for (double* v : {&i.pictureXScale, &i.pictureYScale, &i.pictureXOffset, &i.pictureYOffset, &i.pictureRotation,
                      &i.pictureSkew})
        x.Raw(*v);
    x.Raw(i.pictureOption);
    x.Raw(i.fitting);
    x.Raw(i.referencePoint);
    for (double* v : {&i.cropLeft, &i.cropTop, &i.cropRight, &i.cropBottom}) x.Raw(*v);
    x.Raw(i.autoFit);
}

// The fields of a snapshot by its class.
template <class X>
void Fields(X& x, ZuPageItemInfo& i) { Frame(x, i); }
// Overload resolution prefers this exact match to the base-class version; without it a text
// snapshot would still compile but only its frame fields would be handled.
template <class X>
void Fields(X& x, ZuTextItemInfo& i) { Text(x, i); }
template <class X>
void Fields(X& x, ZuImageItemInfo& i) { Image(x, i); }

}  // namespace snapshot_bytes
