// What the composer asks of each unit and of each paragraph: whether a unit takes room, hangs
// at a line's end or is one the column loop treats on its own; and where ICU's line break
// rules (root locale) allow a line to end.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

namespace text_composer {

enum class UnitKind : uint8_t {
    kPlain,      // 0.5 x the point size wide
    kZeroWidth,  // takes no room: default ignorable (U+00AD, U+200B-U+200F, U+2060, U+FEFF ...)
    kSpace,      // white space that hangs past the column's edge at a line's end
    kSpecial,    // CR, LF, U+FFFC (an inline's width, else none), the table anchor U+0016
    kHighSurrogate,
};

// The kind of a unit by itself; a high surrogate's pair decides with IsZeroWidthPair.
UnitKind KindOf(char16_t unit);
// The kinds of all 65,536 units, indexed by unit (what KindOf reads), for loops over many.
const UnitKind* UnitKinds();
// A surrogate pair whose character takes no room.
bool IsZeroWidthPair(char16_t high, char16_t low);

// The line break opportunities of one paragraph: Analyze it, then ask for offsets from its
// start. The paragraph's start is no opportunity; its end is one.
class LineBreaks {
public:
    void Analyze(const char16_t* units, int32_t length);
    // A line may end before the unit at offset (0 < offset <= length).
    bool Allows(int32_t offset) const {
        return offset > 0 && static_cast<std::size_t>(offset) < allowed_.size() && allowed_[static_cast<std::size_t>(offset)] != 0;
    }

private:
    std::vector<uint8_t> allowed_;
};

}  // namespace text_composer
