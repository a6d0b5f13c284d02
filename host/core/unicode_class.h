// UnicodeClass: the host's Unicode character classes and simple case mapping.
#pragma once

#include <cstdint>

// A Unicode code point as the host's text calls take it.
using UTF32TextChar = char32_t;

namespace UnicodeClass {

// Kinds of characters that IsIgnoredCharacter treats as ignorable; details is a mask of them.
enum IgnoredCharacterKind : int32_t {
    kIgnoreControls = 1,            // general category Cc
    kIgnoreFormatCharacters = 2,    // general category Cf
    kIgnoreDefaultIgnorables = 4,   // the Default_Ignorable_Code_Point property
    kIgnoreNoncharacters = 8,       // the Noncharacter_Code_Point property
};

// General category L (letters of every case and script).
bool IsLetter(UTF32TextChar c);
// General category P.
bool IsPunctuation(UTF32TextChar c);
// The White_Space property.
bool IsWhiteSpace(UTF32TextChar c);
// True when c belongs to a kind that details selects.
bool IsIgnoredCharacter(UTF32TextChar c, int32_t details);
// Simple (one to one) case mappings; a character without one maps to itself.
UTF32TextChar ToLower(UTF32TextChar c);
UTF32TextChar ToUpper(UTF32TextChar c);

}  // namespace UnicodeClass
