// Fuzz target: arbitrary bytes read as delimited records under several option sets, in every
// encoding and both line-end modes, with variable and fixed records; and as text, stepping
// back after characters. Checks what must hold whatever the bytes:
// - reading ends (every record consumes input) with kZuRecordEndOfInput at the end;
// - a record's failure names its record and a place within the input;
// - records read with the round-trip options, written to a UTF-16 string and read back, are
//   the same records;
// - after a decoded character (not a replacement), UngetChar and GetChar give it again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/text/delimited_record.h"
#include "framework/text/stream_agent.h"
#include "framework/text/text_stream.h"

namespace {

using Records = std::vector<std::vector<ustring>>;

ZuDelimitedOptions RoundTripOptions() {
    ZuDelimitedOptions o;
    InitDelimitedOptions(&o);
    o.lfReplacement = '\n';  // so that an LF read stays an LF when read again
    return o;
}

std::vector<ZuDelimitedOptions> OptionSets() {
    std::vector<ZuDelimitedOptions> sets{RoundTripOptions()};
    ZuDelimitedOptions o;
    InitDelimitedOptions(&o);
    sets.push_back(o);
    o.flags = 0x10001;  // a header, doubled quotes kept
    o.recordDelimiter = '\n';
    sets.push_back(o);
    InitDelimitedOptions(&o);
    o.fieldDelimiter = '\t';
    o.quote = '\'';
    o.subValueSeparator = -1;
    o.crReplacement = -1;
    o.vtReplacement = 0;
    sets.push_back(o);
    InitDelimitedOptions(&o);
    o.fieldDelimiter = ';';
    o.quote = -1;
    o.subValueSeparator = '|';
    sets.push_back(o);
    return sets;
}

// Every record up to the end; aborts when reading does not end.
Records ReadRecords(ZuStreamAgent& agent, const ZuDelimitedOptions& options, int32_t mode, std::size_t fixedCount,
                    std::size_t limit) {
    ZuDelimitedTextStream stream(options, std::make_unique<ZuTextStream>(&agent, mode));
    ZuDelimitedRecord record(fixedCount);
    Records records;
    for (std::size_t n = 0;; ++n) {
        if (n > limit) std::abort();
        record.Read(stream);
        const int32_t status = record.Status();
        // The failure's place: this record's number, and a byte of the input (or its end).
        const ZuDelimitedFailure failure = record.Failure();
        if (failure.record != stream.RecordsRead() || failure.offset > agent.GetSize()) std::abort();
        if (status == kZuRecordTooManyFields && failure.offset < 0) std::abort();
        if (status == kZuRecordEndOfInput) break;
        if (status != kZuRecordOK && status != kZuRecordTooManyFields) std::abort();
        std::vector<ustring> fields;
        for (std::size_t i = 0; i < record.Count(); ++i) fields.push_back(record.Field(i));
        records.push_back(std::move(fields));
    }
    return records;
}

void CheckRoundTrip(const Records& records) {
    const ZuDelimitedOptions options = RoundTripOptions();
    ustring text;
    {
        ZuStringStreamAgent agent(&text);
        ZuDelimitedTextStream stream(options, std::make_unique<ZuTextStream>(&agent, 0));
        for (const auto& fields : records) {
            ZuDelimitedRecord record(fields.size());
            for (std::size_t i = 0; i < fields.size(); ++i) record.Field(i) = fields[i];
            record.Write(stream);
            if (record.Status() != kZuRecordOK) std::abort();
        }
    }
    ZuStringStreamAgent agent(&text);
    if (ReadRecords(agent, options, 0, 0, text.size() + 2) != records) std::abort();
}

void CheckStepsBack(const uint8_t* data, std::size_t size, ZuTextEncoding encoding, int32_t mode) {
    ZuMemoryStreamAgent agent(data, data + size);
    agent.encoding = encoding;
    ZuTextStream stream(&agent, mode);
    for (std::size_t n = 0;; ++n) {
        if (n > size) std::abort();
        const int32_t c = stream.GetChar();
        if (c == -1) break;
        if (c == 0xFFFD) continue;
        const int64_t after = stream.TellRead();
        stream.UngetChar();
        if (stream.GetChar() != c || stream.TellRead() != after) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::vector<ZuDelimitedOptions> sets = OptionSets();
    const ZuTextEncoding encodings[] = {kZuEncodingWindows1252, kZuEncodingMacRoman, kZuEncodingAscii,
                                        kZuEncodingUtf8,        kZuEncodingUtf16,    kZuEncodingUtf16Swapped,
                                        kZuEncodingUtf32,       kZuEncodingUtf32Swapped};
    for (ZuTextEncoding encoding : encodings) {
        for (int32_t mode : {0, kZuFoldLineEnds}) {
            for (std::size_t set = 0; set < sets.size(); ++set) {
                for (std::size_t fixedCount : {0, 3}) {
                    ZuMemoryStreamAgent agent(data, data + size);
                    agent.encoding = encoding;
                    const Records records = ReadRecords(agent, sets[set], mode, fixedCount, size + 2);
                    if (set == 0 && fixedCount == 0) CheckRoundTrip(records);
                }
            }
            CheckStepsBack(data, size, encoding, mode);
        }
    }
    return 0;
}
