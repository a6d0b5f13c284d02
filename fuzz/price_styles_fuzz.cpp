// Fuzz target: arbitrary bytes as the price-styles file of a set, read with a descriptor whose
// field names a style; then every style formats prices, and the bytes themselves are split and
// formatted as a price. The table is in bounds, and split parts are digits of the right count.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/descriptor_fuzz_support.h"

namespace {

// Only ASCII digits count, and an empty text passes, so a fraction with no digits is accepted
// here.
bool AllDigits(const ustring& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit >= u'0' && unit <= u'9'; });
}

// Runs one value through all four keep-flag pairs, since the flags change which parts SplitPrice
// must fill.
void CheckSplit(std::u16string_view value, int32_t digits) {
    for (bool keepWhole : {false, true}) {
        for (bool keepFraction : {false, true}) {
            const PriceParts parts = SplitPrice(value, ',', '.', digits, keepWhole, keepFraction);
            Require(parts.result >= kPriceSplitWithFraction && parts.result <= kPriceSplitEmpty);
            // Without digits the input must come back whole and unchanged, so the digit and
            // grouping checks below don't apply.
            if (parts.result == kPriceSplitNoDigits) {
                Require(parts.whole == value && parts.fraction.empty());
                continue;
            }
            Require(!parts.whole.empty() && AllDigits(parts.whole) && AllDigits(parts.fraction));
            // The fraction's length goes unchecked in one case: a fraction-only price whose
            // fraction was not asked to be kept.
            if (parts.result != kPriceSplitFractionOnly || keepFraction)
                Require(parts.fraction.size() == static_cast<std::size_t>(digits));
            ustring grouped = parts.whole;
            GroupDigits(grouped, ',');
            // One separator per full three digits after the first: 7 digits give 7 + 6 / 3 = 9
            // units, 3 digits stay 3. The subtraction can't wrap because whole was required to be
            // non-empty.
            Require(grouped.size() == parts.whole.size() + (parts.whole.size() - 1) / 3);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    DDFuzzSetting& setting = DDFuzzSetting::Get();
    setting.Write("(Price Styles).txt", data, size);
    static const char16_t kDescriptor[] = u"\tK[*]\tPrice[P\"Retail\"]";
    // The 2 bytes taken off are the literal's closing zero unit, so the handle holds text only.
    MacHandle text = NewMacHandle(sizeof kDescriptor - 2);
    Require(text != nullptr);
    std::memcpy(text->block, kDescriptor, sizeof kDescriptor - 2);
    DataDescriptor* dd = nullptr;
    Require(ReadDataDescriptor(dd, setting.Folder(), u"fuzz", text, u"", false, setting.Log()));
    Require(DisposeMacHandle(text) == kMacNoError);
    CheckDescriptor(dd);

    // An odd last byte is dropped: 5 bytes give 2 units.
    std::u16string value(size / 2, u'\0');
    if (!value.empty()) std::memcpy(value.data(), data, value.size() * 2);
    const std::u16string values[] = {u"1234.5", u"0.05", u"", u"N/A", u"0007", value};
    // A descriptor may come without a style table; the count is then 0 and the loop is skipped.
    const std::size_t styleCount = dd->priceStyles ? dd->priceStyles->styles.size() : 0;
    for (std::size_t n = 0; n < styleCount; ++n) {
        char16_t name[256];
        Require(GetDDPriceStyleName(name, dd, static_cast<int32_t>(n)));
        for (const std::u16string& v : values) {
            ustring out;
            Require(FormatPrice(out, dd, name, ',', '.', v, ',', '.') == kPriceFormatted);
        }
    }
    for (int32_t digits = 0; digits <= 5; ++digits) CheckSplit(value, digits);
    FreeDataDescriptor(dd);
    return 0;
}
