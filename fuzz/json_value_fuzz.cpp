// Feeds arbitrary bytes to the JSON reader, as UTF-8 and as UTF-16 units. Whatever it reads
// must write back as JSON that it reads again, and copy deeply.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/text/json_value.h"

namespace {

void RoundTrip(const ZuJsonValue& value) {
    std::string text;
    value.Serialize(text);
    ZuJsonValue again;
    if (!again.ParseUtf8(text.data(), text.size())) std::abort();
    // Parsing over a value that holds something replaces it.
    ZuJsonValue copy(value);
    if (!copy.ParseUtf8(text.data(), text.size())) std::abort();
    std::string first, second;
    again.Serialize(first);
    copy.Serialize(second);
    if (first != second) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ZuJsonValue value;
    if (value.ParseUtf8(reinterpret_cast<const char*>(data), size)) RoundTrip(value);

    std::vector<char16_t> units(size / 2);
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    ZuJsonValue wide;
    if (wide.ParseUtf16(units.data(), units.size())) RoundTrip(wide);
    return 0;
}
