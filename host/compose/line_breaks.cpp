// Unit kinds from ICU's character properties, read once into a table, and line break
// opportunities from ICU's line BreakIterator.
#include "host/compose/line_breaks.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <array>
#include <memory>

#include "host/core/unicode_class.h"

namespace text_composer {

namespace {

// The line-ending and special units first; then what takes no room (a default ignorable),
// then white space that may break (no-break spaces take room like any unit).
std::array<UnitKind, 0x10000> MakeKinds() {
    std::array<UnitKind, 0x10000> kinds{};
    for (char32_t c = 0; c < 0x10000; ++c) {
        UnitKind kind = UnitKind::kPlain;
        if (c == u'\r' || c == u'\n' || c == 0xFFFC || c == 0x16) kind = UnitKind::kSpecial;
        else if (c >= 0xD800 && c <= 0xDBFF) kind = UnitKind::kHighSurrogate;
        else if (c >= 0xDC00 && c <= 0xDFFF) kind = UnitKind::kPlain;
        else if (UnicodeClass::IsIgnoredCharacter(c, UnicodeClass::kIgnoreDefaultIgnorables)) kind = UnitKind::kZeroWidth;
        else if (u_isWhitespace(static_cast<UChar32>(c))) kind = UnitKind::kSpace;
        kinds[c] = kind;
    }
    return kinds;
}

const std::array<UnitKind, 0x10000>& Kinds() {
    static const std::array<UnitKind, 0x10000> kinds = MakeKinds();
    return kinds;
}

}  // namespace

UnitKind KindOf(char16_t unit) { return Kinds()[unit]; }

const UnitKind* UnitKinds() { return Kinds().data(); }

bool IsZeroWidthPair(char16_t high, char16_t low) {
    if (high < 0xD800 || high > 0xDBFF || low < 0xDC00 || low > 0xDFFF) return false;
    const char32_t c = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
    return UnicodeClass::IsIgnoredCharacter(c, UnicodeClass::kIgnoreDefaultIgnorables);
}

// One iterator for the thread: an analysis runs to its end before the next starts, and keeps
// nothing of it but the opportunities it noted.
icu::BreakIterator* LineIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> lines = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return lines.get();
}

void LineBreaks::Analyze(const char16_t* units, int32_t length) {
    allowed_.assign(static_cast<std::size_t>(length > 0 ? length + 1 : 1), 0);
    if (length <= 0) return;
    allowed_[static_cast<std::size_t>(length)] = 1;
    icu::BreakIterator* lines = LineIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUChars(&text, units, length, &status);
    if (lines == nullptr || U_FAILURE(status)) return;
    lines->setText(&text, status);
    if (U_SUCCESS(status)) {
        for (int32_t at = lines->next(); at != icu::BreakIterator::DONE && at <= length; at = lines->next())
            allowed_[static_cast<std::size_t>(at)] = 1;
    }
    utext_close(&text);
}

}  // namespace text_composer
