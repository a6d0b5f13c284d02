// Fuzz target: finding a snapshot's records by their bytes against the delimited reader. The
// first bytes of the input choose the settings (delimiters, quote, separator, doubled quotes,
// the character set) and the key's cell, the rest is the snapshot. Wherever the scanner gives a
// record, the reader must read the same one there (where it starts and ends, and its key cell
// when the scanner knows it); where it leaves the rest to the reader, the reader must read at
// most one record, to the end. Any disagreement aborts. Seeds: fuzz/corpus/snapshot_record_scan.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "datalink/engine/sources/snapshot/snapshot_record_scan.h"
#include "datalink/engine/sources/snapshot/snapshot_text_agent.h"
#include "framework/text/text_stream.h"
#include "host/win/win_sandbox.h"
#include "tests/support/reader_records.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static WinSandbox* sandbox = new WinSandbox();
    if (size < 4) return 0;
    static const int32_t kDelimiters[] = {',', '\t', ';', '|', '\r', '\n', 0x1D, '"', 0xA7};
    const auto pick = [](uint8_t byte) { return kDelimiters[byte % std::size(kDelimiters)]; };
    ZuDelimitedOptions options;
    InitDelimitedOptions(&options);
    options.fieldDelimiter = pick(data[0]);
    options.recordDelimiter = (data[0] & 0x80) != 0 ? '\n' : (data[1] & 0x80) != 0 ? ';' : '\r';
    options.quote = (data[1] & 0x40) != 0 ? -1 : '"';
    options.subValueSeparator = pick(data[1]);
    if ((data[2] & 1) != 0) options.flags = static_cast<int32_t>(kZuKeepDoubledQuotesMask);
    options.crReplacement = (data[2] & 2) != 0 ? -1 : '\r';
    options.lfReplacement = (data[2] & 4) != 0 ? ' ' : -1;
    static const ZuTextEncoding kEncodings[] = {kZuEncodingUtf8, kZuEncodingWindows1252, kZuEncodingMacRoman,
                                                kZuEncodingAscii};
    const ZuTextEncoding encoding = kEncodings[(data[2] >> 3) % std::size(kEncodings)];
    const auto keyPosition = static_cast<int32_t>(data[3] % 3);
    if (!SnapshotRecordScanner::Applies(options, encoding)) return 0;
    std::ofstream(sandbox->Posix("scan.txt"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 4), static_cast<std::streamsize>(size - 4));
    ZuFile file;
    if (file.SetPath(sandbox->Win(u"scan.txt")) != kMacNoError) return 0;

    // The reader's records up to its end or its first failure, where the scanner stops too.
    std::vector<ReaderRecord> expected;
    // A reader's failure only ends the records it gives, which the scanner must match.
    (void)ReadRecordsByReader(file, options, encoding, keyPosition, &expected);
    SnapshotTextAgent agent(encoding);
    if (agent.Open(file, kZuOpenRead, 0) != kMacNoError) return 0;
    SnapshotRecordScanner scanner(options, keyPosition, agent, 0);
    std::size_t i = 0;
    for (;; ++i) {
        const SnapshotRecordScanner::Step step = scanner.Next();
        Check(step != SnapshotRecordScanner::Step::kFailed);
        if (step == SnapshotRecordScanner::Step::kEnd) break;
        if (step == SnapshotRecordScanner::Step::kTail) {
            Check(expected.size() <= i + 1);
            if (i < expected.size()) {
                Check(expected[i].start == scanner.Start() && !expected[i].ended &&
                      expected[i].end == static_cast<int64_t>(size - 4));
                ++i;
            }
            break;
        }
        Check(i < expected.size());
        Check(scanner.Start() == expected[i].start && scanner.End() == expected[i].end && expected[i].ended);
        if (scanner.KeyKnown()) Check(scanner.Key() == expected[i].key);
    }
    Check(i == expected.size());
    return 0;
}
