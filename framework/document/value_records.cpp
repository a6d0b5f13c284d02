// Copy, compare and set operations of the colour, stroke and wrap records.
#include "framework/document/value_records.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace {

// Keeps each record in a state that its kind or its unset values describe: a setter changes the
// kind together with the data it selects, and Equals reads just that part. The tint is the one
// colour kind that owns memory, so Assign, Clear, SetIndex and SetName release the base before
// they overwrite the union it lies in. The wrap settings have no kind; Reset writes the values
// below and IsUnset looks for them, so the two must change together.
constexpr int32_t kUnsetWrapKind = 11;
constexpr int32_t kUnsetWrapSide = 6;
constexpr int16_t kUnsetContourPathIndex = -1;
constexpr uint8_t kUnsetContourOption = 255;

}  // namespace

void ZuSpecName::Set(const char16_t* text, std::size_t count) {
    // A null text counts as length 0 whatever count says, and a count of 70 is cut to 64. The text
    // must not point into units, which are cleared before the copy.
    const std::size_t length = text == nullptr ? 0 : std::min(count, kCapacity);
    std::fill(std::begin(units), std::end(units), u'\0');
    std::copy(text, text + length, units);
    // A 5-unit name leaves 59 here, and View gets 64 - 59 = 5 units back.
    unused = static_cast<uint16_t>(kCapacity - length);
}

ZuColorSpec::ZuColorSpec(const ZuColorSpec& other) : process{} { CopyFrom(other); }

ZuColorSpec& ZuColorSpec::operator=(const ZuColorSpec& other) {
    Assign(other);
    return *this;
}

ZuColorSpec::~ZuColorSpec() { ReleaseBase(); }

// Deleting the base runs its own destructor, so a chain of tints goes link by link; the cleared
// pointer makes a second call harmless.
void ZuColorSpec::ReleaseBase() {
    if (kind == kTint) {
        delete tint.base;
        tint.base = nullptr;
    }
}

// Copies the shared area as it stands (the process form is the largest); expects no base of
// its own, and deep-copies the base of a tint.
void ZuColorSpec::CopyFrom(const ZuColorSpec& other) {
    static_assert(sizeof(ZuProcessColor) >= sizeof(ZuTintColor));
    kind = other.kind;
    name = other.name;
    // For a tint this brings over the other spec's base pointer as well; the next line replaces it
    // with a copy, or both destructors would delete the same record.
    std::memcpy(static_cast<void*>(&process), &other.process, sizeof process);
    if (other.kind == kTint && other.tint.base != nullptr) tint.base = new ZuColorSpec(*other.tint.base);
}

void ZuColorSpec::Assign(const ZuColorSpec& other) {
    if (this == &other) return;
    // Copied aside first: other may be this spec's own base.
    ZuColorSpec copy(other);
    // From here on other may be gone, since it can lie in the released base; the values come from
    // copy alone.
    ReleaseBase();
    kind = copy.kind;
    name = copy.name;
    std::memcpy(static_cast<void*>(&process), &copy.process, sizeof process);
    copy.kind = kNone;  // the base now belongs to this spec
}

void ZuColorSpec::Clear() {
    ReleaseBase();
    kind = kNone;
    name.Clear();
    process = ZuProcessColor{};
}

void ZuColorSpec::SetIndex(int32_t newIndex) {
    // A refused index leaves the spec as it was, its name and owned base included.
    if (newIndex < 0 || newIndex == 10 || newIndex > 11) return;
    ReleaseBase();
    kind = kIndex;
    process = ZuProcessColor{};
    index = newIndex;
    name.Clear();
}

void ZuColorSpec::SetName(const char16_t* text, std::size_t count) {
    ReleaseBase();
    kind = kName;
    process = ZuProcessColor{};
    name.Set(text, count);
}

bool ZuColorSpec::Equals(const ZuColorSpec& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case kIndex: return index == other.index;
        case kName: return name.View() == other.name.View();
        case kProcess:
            if (process.model != other.process.model || process.space != other.process.space) return false;
            // The fourth component counts for model 0 alone: two model 1 colours that differ just
            // there are equal.
            if (process.model == 0 && process.components[3] != other.process.components[3]) return false;
            return process.components[0] == other.process.components[0] &&
                   process.components[1] == other.process.components[1] &&
                   process.components[2] == other.process.components[2];
        case kTint:
            // A tint without a base equals nothing, not even itself.
            return tint.base != nullptr && other.tint.base != nullptr && tint.base->Equals(*other.tint.base) &&
                   tint.tint == other.tint.tint;
        default: return false;
    }
}

void ZuStrokeSpec::SetIndex(int32_t newIndex) {
    if (newIndex < 0 || newIndex > 10) return;
    kind = kIndex;
    index = newIndex;
    name.Clear();
}

void ZuStrokeSpec::SetName(const char16_t* text, std::size_t count) {
    kind = kName;
    name.Set(text, count);
}

bool ZuStrokeSpec::Equals(const ZuStrokeSpec& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case kIndex: return index == other.index;
        case kName: return name.View() == other.name.View();
        default: return true;
    }
}

bool ZuWrapOffsets::IsUnset() const {
    return left == -DBL_MAX && top == -DBL_MAX && right == -DBL_MAX && bottom == -DBL_MAX;
}

// Four unset offsets are equal to each other, so they answer false here.
bool ZuWrapOffsets::AreUneven() const { return !(left == top && top == right && right == bottom); }

void ZuTextWrapSettings::Reset() {
    wrapKind = kUnsetWrapKind;
    wrapSide = kUnsetWrapSide;
    offsets = {-DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
    std::fill(std::begin(contourValues), std::end(contourValues), -DBL_MAX);
    contourPathIndex = kUnsetContourPathIndex;
    std::fill(std::begin(contourOptions), std::end(contourOptions), kUnsetContourOption);
}

bool ZuTextWrapSettings::IsUnset() const {
    return wrapKind == kUnsetWrapKind && wrapSide == kUnsetWrapSide && offsets.IsUnset() &&
           std::all_of(std::begin(contourValues), std::end(contourValues), [](double v) { return v == -DBL_MAX; }) &&
           contourPathIndex < 0 &&
           std::all_of(std::begin(contourOptions), std::end(contourOptions), [](uint8_t v) { return v >= 128; });
}
