// The records of a delimited text file as the delimited reader reads them, each from where the
// last one ended: the reference that finding records by their bytes is checked against (by the
// scanner's tests and its fuzz target).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "datalink/engine/sources/snapshot/snapshot_text_agent.h"
#include "framework/files/zu_file.h"
#include "framework/text/delimited_record.h"
#include "framework/text/text_encoding.h"
#include "framework/text/text_stream.h"
#include "framework/text/ustring.h"

struct ReaderRecord {
    int64_t start;
    int64_t end;
    bool ended;    // a record delimiter ended it
    ustring key;   // the cell at the key position; empty when the record has no such cell
};

// False when the file cannot be opened or a record reads with a status other than OK (the
// records before it are in *records).
inline bool ReadRecordsByReader(const ZuFile& file, const ZuDelimitedOptions& options, ZuTextEncoding encoding,
                                int32_t keyPosition, std::vector<ReaderRecord>* records) {
    SnapshotTextAgent agent(encoding);
    if (agent.Open(file, kZuOpenRead, 0) != kMacNoError) return false;
    ZuDelimitedTextStream stream(options, std::make_unique<ZuTextStream>(&agent, kZuFoldLineEnds));
    ZuTextStream& text = *stream.GetTextStream();
    text.SetEncoding(encoding, false);
    ZuDelimitedRecord record;
    for (;;) {
        const int64_t start = text.TellRead();
        record.Read(stream);
        if (record.Status() == kZuRecordEndOfInput) return true;
        if (record.Status() != kZuRecordOK) return false;
        int64_t end = record.Position();
        if (end < 0) {
            text.ClearStatus();
            end = text.TellRead();
        }
        const ustring key = keyPosition < static_cast<int32_t>(record.Count())
                                ? record.Field(static_cast<std::size_t>(keyPosition))
                                : ustring();
        records->push_back({start, end, stream.RecordEnded(), key});
    }
}
