// Feeds arbitrary bytes to the text decoders: every encoding into UTF-16 and back, the strict
// UTF-8 decoder and the lenient one of ustring and the host string bridges.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/text/string_bridges.h"
#include "framework/text/text_encoding.h"
#include "framework/text/ustring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    for (int code = 0; code <= 9; ++code) {
        const auto encoding = static_cast<ZuTextEncoding>(code);
        const std::size_t needed = ConvertToUtf16(nullptr, 0, data, size, encoding);
        std::vector<char16_t> units(needed + 1);
        const std::size_t written = ConvertToUtf16(units.data(), units.size(), data, size, encoding);
        if (written != needed) std::abort();
        const std::size_t back = ConvertFromUtf16(nullptr, 0, encoding, units.data(), written);
        std::vector<uint8_t> encoded(back + 1);
        if (ConvertFromUtf16(encoded.data(), encoded.size(), encoding, units.data(), written) != back) std::abort();
        // Valid UTF-8 comes back byte for byte.
        if (encoding == kZuEncodingUtf8 && written > 0 &&
            (back != size || !std::equal(data, data + size, encoded.begin())))
            std::abort();
    }
    for (std::size_t i = 0; i < size;) {
        std::size_t used = 0;
        const int32_t codePoint = Utf8DecodeCodePoint(bytes + i, size - i, &used);
        if ((codePoint < 0) != (used == 0) || used > 4) std::abort();
        i += used ? used : 1;
    }
    ustring text;
    text.ReplaceWithUtf8(0, 0, bytes, size);
    PMString host = MakePMStringFromUtf8(bytes, size);
    if (host.View() != std::u16string_view(text)) std::abort();
    std::string utf8;
    if (AppendUtf16AsUtf8(utf8, text.data(), text.size()) != 0) std::abort();
    return 0;
}
