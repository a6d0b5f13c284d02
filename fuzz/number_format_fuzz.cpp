// Feeds arbitrary bytes to number formats and to DecodeOoxmlEscapes: the first eight bytes
// are a number, the rest a format code that formats it on both calendars and formats a text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datalink/workbook/cell_text.h"
#include "datalink/workbook/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    double value = 0;
    if (size >= sizeof value) std::memcpy(&value, data, sizeof value);
    const std::size_t skip = size >= sizeof value ? sizeof value : 0;
    const std::string code(reinterpret_cast<const char*>(data) + skip, size - skip);

    const xlsx::NumberFormat format(code);
    const std::string shown1900 = format.Format(value, xlsx::BaseDate::k1900);
    const std::string shown1904 = format.Format(value, xlsx::BaseDate::k1904);
    const std::string text = format.FormatText(code);
    // Any code may be a date or not; only the asking is fuzzed.
    (void)format.IsDate();
    if (format.Code() != code) std::abort();
    if (!format.IsValid() && shown1900 != xlsx::NumberFormat::FormatGeneral(value)) std::abort();
    // A number shows in a bounded text: literals and digits of the code, and a number's digits.
    if (shown1900.size() > 4 * code.size() + 400 || shown1904.size() > 4 * code.size() + 400) std::abort();

    std::string escaped(reinterpret_cast<const char*>(data), size);
    const std::size_t before = escaped.size();
    const std::string_view decoded = DecodeOoxmlEscapes(escaped);
    if (decoded.size() != escaped.size() || decoded.size() > before) std::abort();
    return 0;
}
