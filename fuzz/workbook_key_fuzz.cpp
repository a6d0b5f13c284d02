// Fuzz target: what the workbook source makes of keys and values it does not choose. The input
// is split at its first NUL byte into two texts. Each, as UTF-8, is a key normalised in both
// spacing modes: the result is valid UTF-8 and no longer than the input. The two normalised
// keys compared by the collator at primary and tertiary strength must be equal exactly when
// their sort keys are (what lets the key index answer as the scan does). The first text, as
// UTF-16 units, is a value read as a number with separators taken from the second: a number
// read is finite, and reads the same again when written back in C form. Seeds:
// fuzz/corpus/workbook_key.
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "datalink/engine/sources/workbook/workbook_source.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) return false;
    }
    return true;
}

icu::Collator& TheCollator() {
    static std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        Check(U_SUCCESS(status) && made != nullptr);
        return made;
    }();
    return *collator;
}

std::string SortKey(icu::Collator& collator, const std::string& text) {
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
    std::string key(static_cast<std::size_t>(collator.getSortKey(units, nullptr, 0)), '\0');
    collator.getSortKey(units, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    return key;
}

std::string Normalised(std::string_view text, bool keepSpacing) {
    std::string key(text);
    NormalizeWorkbookKey(key, keepSpacing);
    Check(key.size() <= text.size() && IsUtf8(key));
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view first = input.substr(0, split);
    const std::string_view second = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    icu::Collator& collator = TheCollator();
    for (const bool keepSpacing : {false, true}) {
        const std::string a = Normalised(first, keepSpacing), b = Normalised(second, keepSpacing);
        for (const UColAttributeValue strength : {UCOL_PRIMARY, UCOL_TERTIARY}) {
            UErrorCode status = U_ZERO_ERROR;
            collator.setAttribute(UCOL_STRENGTH, strength, status);
            const UCollationResult order = collator.compareUTF8(a, b, status);
            Check(U_SUCCESS(status));
            Check((order == UCOL_EQUAL) == (SortKey(collator, a) == SortKey(collator, b)));
        }
    }

    std::u16string units(first.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<uint8_t>(first[2 * i]) | static_cast<uint8_t>(first[2 * i + 1]) << 8);
    const int32_t thousands = second.size() > 0 ? static_cast<uint8_t>(second[0]) : ',';
    const int32_t decimal = second.size() > 1 ? static_cast<uint8_t>(second[1]) : '.';
    double value = 0;
    if (ParseWorkbookNumber(units, thousands, decimal, value)) {
        Check(std::isfinite(value));
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", value);
        std::u16string again;
        for (const char* c = text; *c != 0; ++c) again.push_back(static_cast<char16_t>(*c));
        double reread = 0;
        Check(ParseWorkbookNumber(again, -1, '.', reread) && reread == value);
    }
    return 0;
}
