// Fuzz target: what the ODBC source makes of bytes it does not choose. The input, as UTF-16
// units, is a driver's diagnostic for the error-text clean-up, whose result must keep its rules
// (at most 255 units, terminated, no line break, no leading blank, no trailing blank or full
// stop, no surrogate without its other half). The same bytes are a fetched value decoded in each descriptor
// encoding: never a failure, never a lone surrogate, and for UTF-8 and UTF-16 the value must
// come back unchanged when encoded and decoded again. Seeds: fuzz/corpus/sql_error_text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "datalink/engine/sources/odbc/odbc_source.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckErrorText(const char16_t* message, std::size_t length) {
    char16_t text[kDataSourceErrorTextUnits + 1];
    text[kDataSourceErrorTextUnits] = 0x5A5A;
    const std::size_t n = CleanSqlDiagnostic(text, message, length);
    Check(n < kDataSourceErrorTextUnits && text[n] == 0 && text[kDataSourceErrorTextUnits] == 0x5A5A);
    for (std::size_t i = 0; i < n; ++i) {
        Check(text[i] != 0 && text[i] != u'\r' && text[i] != u'\n');
        if (IsHighSurrogate(text[i])) Check(i + 1 < n && IsLowSurrogate(text[++i]));
        else Check(!IsLowSurrogate(text[i]));
    }
    if (n > 0) {
        Check(text[0] != u' ' && text[0] != u'\t');
        Check(text[n - 1] != u' ' && text[n - 1] != u'\t' && text[n - 1] != u'.');
    }
}

// A source with the value buffers of one encoding, made once.
struct Codec {
    explicit Codec(int32_t encoding) {
        dd.textEncoding = encoding;
        InitDataSource(source);
        source.kind = kODBCKind;
        Check(PrepareOdbcBuffers(source, dd));
    }
    ustring Decode(const uint8_t* bytes, std::size_t size) {
        OdbcSource& odbc = *OdbcOf(source);
        Check(SetMacHandleSize(odbc.valueBuffer, static_cast<int64_t>(size)) == kMacNoError);
        if (size > 0) std::memcpy(odbc.valueBuffer->block, bytes, size);
        odbc.valueLength = static_cast<int64_t>(size);
        ustring value;
        Check(DecodeOdbcValue(source, value) == kOdbcDecoded);
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (IsHighSurrogate(value[i])) Check(i + 1 < value.size() && IsLowSurrogate(value[++i]));
            else Check(!IsLowSurrogate(value[i]));
        }
        return value;
    }

    DataDescriptor dd;
    DataSource source;
};

constexpr int32_t kEncodings[] = {kZuEncodingAscii, kZuEncodingWindows1252, kZuEncodingMacRoman, kZuEncodingUtf8,
                                  kZuEncodingUtf16};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::u16string units(size / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    CheckErrorText(units.data(), units.size());

    static Codec* codecs[std::size(kEncodings)] = {};
    for (std::size_t i = 0; i < std::size(kEncodings); ++i) {
        if (codecs[i] == nullptr) codecs[i] = new Codec(kEncodings[i]);
        Codec& codec = *codecs[i];
        const ustring value = codec.Decode(data, size);
        if (kEncodings[i] != kZuEncodingUtf8 && kEncodings[i] != kZuEncodingUtf16) continue;
        Check(EncodeOdbcValue(codec.source, value));
        const OdbcSource& odbc = *OdbcOf(codec.source);
        const std::string encoded(static_cast<const char*>(odbc.valueBuffer->block),
                                  static_cast<std::size_t>(odbc.valueLength));
        Check(codec.Decode(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size()) == value);
    }
    return 0;
}
