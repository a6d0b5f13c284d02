// UnicodeClass over ICU's character properties.
#include "host/core/unicode_class.h"

#include <unicode/uchar.h>

namespace {

// Values beyond U+10FFFF are no characters; ICU would answer for them as unassigned.
bool InRange(UTF32TextChar c) { return c <= 0x10FFFF; }

}  // namespace

namespace UnicodeClass {

// The range test comes before the cast because UChar32 is signed: a value from 0x80000000 up would
// turn negative.
bool IsLetter(UTF32TextChar c) { return InRange(c) && u_isalpha(static_cast<UChar32>(c)); }

bool IsPunctuation(UTF32TextChar c) { return InRange(c) && u_ispunct(static_cast<UChar32>(c)); }

bool IsWhiteSpace(UTF32TextChar c) { return InRange(c) && u_isUWhiteSpace(static_cast<UChar32>(c)); }

// The kinds selected are joined by "or": U+200D, a format character, is ignored with details 3
// (controls and format characters) but not with 1. A mask of 0 ignores nothing.
bool IsIgnoredCharacter(UTF32TextChar c, int32_t details) {
    if (!InRange(c)) return false;
    const auto u = static_cast<UChar32>(c);
    const int8_t category = u_charType(u);
    return ((details & kIgnoreControls) && category == U_CONTROL_CHAR) ||
           ((details & kIgnoreFormatCharacters) && category == U_FORMAT_CHAR) ||
           ((details & kIgnoreDefaultIgnorables) && u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) ||
           ((details & kIgnoreNoncharacters) && u_hasBinaryProperty(u, UCHAR_NONCHARACTER_CODE_POINT));
}

UTF32TextChar ToLower(UTF32TextChar c) {
    return InRange(c) ? static_cast<UTF32TextChar>(u_tolower(static_cast<UChar32>(c))) : c;
}

// One character in, one out: U+00DF stays itself, since its full uppercase is two letters. Values
// out of range come back unchanged.
UTF32TextChar ToUpper(UTF32TextChar c) {
    return InRange(c) ? static_cast<UTF32TextChar>(u_toupper(static_cast<UChar32>(c))) : c;
}

}  // namespace UnicodeClass
