// Character classes and case of code points, deferring to the host's Unicode tables, and the
// user locale's number separators.
#pragma once

#include <cstdint>

bool UCharIsLetter(int32_t codePoint);
// Control characters and characters that the host calls ignorable (default-ignorable code
// points such as zero-width spaces and soft hyphens, and noncharacters).
bool UCharIsIgnored(int32_t codePoint);
// '-' and the dashes U+2012 to U+2015.
bool UCharIsDash(int32_t codePoint);
bool UCharIsPunctuation(int32_t codePoint);
// Below 127 only tab, LF, VT, CR and space; beyond, the host's white space.
bool UCharIsWhiteSpace(int32_t codePoint);
int32_t UCharToLower(int32_t codePoint);
int32_t UCharToUpper(int32_t codePoint);

// The user locale's thousands and decimal separators (',' and '.' when the locale names
// none) and the cents sign U+00A2; each out may be null.
void GetLocaleNumberSeparators(int32_t* thousandsSeparator, int32_t* decimalSeparator, int32_t* centsSign);
