// Feeds arbitrary bytes to the JSON reader, as UTF-8 and as UTF-16 units. Whatever it reads
// must write back as JSON that it reads again, and copy deeply; where it stops lies within the
// text.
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
    const ZuJsonParseResult narrow = value.ParseUtf8(reinterpret_cast<const char*>(data), size);
    if (narrow.offset > size) std::abort();
    if (narrow) RoundTrip(value);

    std::vector<char16_t> units(size / 2);
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    ZuJsonValue wide;
    const ZuJsonParseResult wideResult = wide.ParseUtf16(units.data(), units.size());
    if (wideResult.offset > units.size() * 2 || wideResult.offset % 2 != 0) std::abort();
    if (wideResult) RoundTrip(wide);
    return 0;
}
