// Character classes over the host's UnicodeClass, and the locale's number separators.
#include "framework/text/char_classes.h"

#include "host/core/locale_separators.h"
#include "host/core/unicode_class.h"

namespace {

// The host's details value for UCharIsIgnored: default-ignorable code points and noncharacters.
constexpr int32_t kIgnoredDetails = UnicodeClass::kIgnoreDefaultIgnorables | UnicodeClass::kIgnoreNoncharacters;

// Negative values are no characters; the host gets them as values no table holds.
UTF32TextChar ToHost(int32_t codePoint) { return static_cast<UTF32TextChar>(codePoint); }

}  // namespace

// ASCII letters are answered here without asking the host; every other value, negative ones
// included, goes to the host's table.
bool UCharIsLetter(int32_t codePoint) {
    if ((codePoint >= 'A' && codePoint <= 'Z') || (codePoint >= 'a' && codePoint <= 'z')) return true;
    return UnicodeClass::IsLetter(ToHost(codePoint));
}

bool UCharIsIgnored(int32_t codePoint) {
    // Tab, LF and CR fall in this range, so they count as ignored here although UCharIsWhiteSpace
    // takes them for white space. Controls from 0x80 on are left to the host.
    if ((codePoint >= 0 && codePoint < 32) || codePoint == 127) return true;
    return UnicodeClass::IsIgnoredCharacter(ToHost(codePoint), kIgnoredDetails);
}

bool UCharIsDash(int32_t codePoint) { return codePoint == '-' || (codePoint >= 0x2012 && codePoint <= 0x2015); }

bool UCharIsPunctuation(int32_t codePoint) { return UnicodeClass::IsPunctuation(ToHost(codePoint)); }

bool UCharIsWhiteSpace(int32_t codePoint) {
    // The whole range 0 to 126 is decided here, so form feed (12) is not white space whatever the
    // host says.
    if (codePoint >= 0 && codePoint < 127)
        return codePoint == '\t' || codePoint == '\n' || codePoint == '\v' || codePoint == '\r' || codePoint == ' ';
    return UnicodeClass::IsWhiteSpace(ToHost(codePoint));
}

int32_t UCharToLower(int32_t codePoint) {
    // A negative value such as the end mark -1 comes back unchanged, so it never turns into a
    // character; UCharToUpper keeps the same rule.
    return codePoint < 0 ? codePoint : static_cast<int32_t>(UnicodeClass::ToLower(ToHost(codePoint)));
}

int32_t UCharToUpper(int32_t codePoint) {
    return codePoint < 0 ? codePoint : static_cast<int32_t>(UnicodeClass::ToUpper(ToHost(codePoint)));
}

void GetLocaleNumberSeparators(int32_t* thousandsSeparator, int32_t* decimalSeparator, int32_t* centsSign) {
    const HostNumberSeparators separators = HostLocaleSeparators();
    // front() needs a non-empty string, hence the test. A separator of several elements is cut to
    // its first.
    if (thousandsSeparator)
        *thousandsSeparator = separators.thousands.empty() ? ',' : separators.thousands.front();
    if (decimalSeparator) *decimalSeparator = separators.decimal.empty() ? '.' : separators.decimal.front();
    if (centsSign) *centsSign = 0x00A2;
}
