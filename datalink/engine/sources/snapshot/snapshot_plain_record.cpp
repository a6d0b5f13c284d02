#include "datalink/engine/sources/snapshot/snapshot_plain_record.h"

#include <algorithm>
#include <cstring>

#include "framework/base/out_of_memory.h"

namespace {

constexpr uint8_t kCR = 13;
// A longer record is read through the text stream.
constexpr std::size_t kMostFields = 64;

bool IsVisibleAscii(uint8_t b) { return b >= 0x20 && b < 0x7F; }

// Every byte visible ASCII, eight at a time: with no high bit set, adding 1 or 0x60 to each
// byte carries into no other, and sets its high bit exactly for 0x7F, or for 0x20 and above.
bool AllVisibleAscii(const uint8_t* bytes, std::size_t count) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        if ((word & kHigh) != 0 || ((word + kOnes) & kHigh) != 0 || ((word + 0x60 * kOnes) & kHigh) != kHigh)
            return false;
    }
    for (; i < count; ++i)
        if (!IsVisibleAscii(bytes[i])) return false;
    return true;
}

}  // namespace

bool ReadPlainRecord(const uint8_t* bytes, std::size_t count, const ZuDelimitedOptions& options,
                     ZuTextEncoding encoding, ZuDelimitedRecord& record) {
    return ReadPlainRecordFrom(bytes, count, options, encoding, record) == PlainRecordRead::kRead;
}

PlainRecordRead ReadPlainRecordFrom(const uint8_t* bytes, std::size_t count, const ZuDelimitedOptions& options,
                                    ZuTextEncoding encoding, ZuDelimitedRecord& record) {
    constexpr PlainRecordRead kNotPlain = PlainRecordRead::kNotPlain;
    constexpr PlainRecordRead kCutShort = PlainRecordRead::kCutShort;
    if (encoding != kZuEncodingAscii && encoding != kZuEncodingWindows1252 && encoding != kZuEncodingMacRoman &&
        encoding != kZuEncodingUtf8)
        return kNotPlain;
    // A header still to be skipped, and delimiters that are no ASCII character of their own,
    // are the text stream's.
    if ((static_cast<uint32_t>(options.flags) & kZuSkipHeaderMask) != 0) return kNotPlain;
    if (options.recordDelimiter != '\r' && options.recordDelimiter != '\n') return kNotPlain;
    const int32_t delimiter = options.fieldDelimiter;
    const int32_t quote = options.quote;
    const int32_t separator = options.subValueSeparator;
    if (delimiter <= 0 || delimiter >= 0x7F || (delimiter < 0x20 && delimiter != '\t') || delimiter == quote ||
        delimiter == separator)
        return kNotPlain;
    if ((quote > 0 && (quote < 0x20 || quote >= 0x7F)) || separator == '\r' || separator == '\n') return kNotPlain;
    if (!record.IsVariable() || record.Status() != kZuRecordOK) return kNotPlain;

    // [start, end) of each field, up to the CR that ends the record (the text stream folds
    // CR LF and a lone LF into CR; a lone LF is left to it).
    std::size_t starts[kMostFields];
    std::size_t ends[kMostFields];
    std::size_t fields = 0;
    std::size_t i = 0;
    for (;;) {
        if (fields == kMostFields) return kNotPlain;
        if (i == count) return kCutShort;
        std::size_t start = i;
        std::size_t end = i;
        if (quote > 0 && bytes[i] == quote) {
            start = ++i;
            const void* closing = std::memchr(bytes + i, quote, count - i);
            if (closing == nullptr) return AllVisibleAscii(bytes + i, count - i) ? kCutShort : kNotPlain;
            i = static_cast<std::size_t>(static_cast<const uint8_t*>(closing) - bytes);
            if (!AllVisibleAscii(bytes + start, i - start)) return kNotPlain;
            end = i++;
            // The closing quote must end the field: anything else (a doubled quote, a
            // sub-value separator) is the text stream's.
            if (i == count) return kCutShort;
            if (bytes[i] != delimiter && bytes[i] != kCR) return kNotPlain;
        } else {
            while (i < count && bytes[i] != delimiter && bytes[i] != quote &&
                   bytes[i] != separator && IsVisibleAscii(bytes[i]))
                ++i;
            end = i;
            if (i == count) return kCutShort;
            if (bytes[i] != delimiter && bytes[i] != kCR) return kNotPlain;
        }
        starts[fields] = start;
        ends[fields] = end;
        ++fields;
        if (bytes[i++] == kCR) break;
    }
    if (record.Count() != fields) return kNotPlain;
    // Each field widened in place: the texts of the record read before leave room enough.
    const bool read = CatchOutOfMemory(false, [&] {
        for (std::size_t f = 0; f < fields; ++f) {
            ustring& field = record.Field(f);
            field.resize(ends[f] - starts[f]);
            std::copy(bytes + starts[f], bytes + ends[f], field.begin());
        }
        return true;
    });
    return read ? PlainRecordRead::kRead : kNotPlain;
}
