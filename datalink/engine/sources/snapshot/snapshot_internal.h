// What the parts of the snapshot source share (private to them): the log of one snapshot, and
// reading the snapshot text. Its messages are named in snapshot_source.h.
//
// The parts: snapshot_source.cpp opens and closes a source, snapshot_index_keys.cpp makes and
// orders index keys, snapshot_index_build.cpp builds or reuses the data/index file,
// snapshot_fields.cpp reads and writes fields by key, snapshot_write_back.cpp writes the
// snapshot back.
#pragma once

#include <cstdint>
#include <string_view>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/sources/common/data_source.h"
#include "framework/base/mac_status.h"
#include "framework/files/zu_file.h"
#include "framework/log/message_log.h"
#include "framework/text/delimited_record.h"
#include "framework/text/stream_agent.h"
#include "framework/text/text_encoding.h"
#include "framework/text/ustring.h"

// Messages about one snapshot: most name the descriptor first.
class SnapshotLog {
public:
    SnapshotLog(ZuMessageLog* log, const DataDescriptor* dd) : log_(log), ddName_(dd != nullptr ? dd->ddName : u"") {}

    template <class... Arguments>
    void WithDD(LogSeverity level, LogMessageID message, const char* signature, const Arguments&... arguments) {
        LogMessage(log_, level, nullptr, -1, 0, message, signature, ddName_, arguments...);
    }
    template <class... Arguments>
    void Plain(LogSeverity level, LogMessageID message, const char* signature, const Arguments&... arguments) {
        LogMessage(log_, level, nullptr, -1, 0, message, signature, arguments...);
    }

private:
    ZuMessageLog* log_;
    const char16_t* ddName_;
};

// The leaf of a file's path, as messages name the file.
ustring LeafOf(const ZuFile& file);

// Fills an error text of field access (kDataSourceErrorTextUnits units; nothing when null)
// with " (", the long text of an entry of the messages list with ^1 to ^3 replaced, and ")".
void SnapshotErrorText(char16_t* errorText, LogMessageID entry, std::u16string_view p1, std::u16string_view p2 = {},
                       std::u16string_view p3 = {});

inline bool IsEightBitEncoding(int32_t encoding) {
    return encoding == kZuEncodingAscii || encoding == kZuEncodingWindows1252 || encoding == kZuEncodingMacRoman;
}
inline bool IsTextEncoding(int32_t encoding) {
    return encoding >= kZuEncodingAscii && encoding <= kZuEncodingUtf32Swapped;
}

// The field at a position of a record; empty text for a position the record does not have.
const ustring& Cell(const ZuDelimitedRecord& record, int32_t position);

// The last failure of reading the snapshot file that the text stream took for its end; 0 for
// none (and for text in memory).
MacStatus SnapshotReadError(const DataSource& source);

// Bytes of a byte-order mark at the start of the agent's bytes, as the text stream recognises
// them; the read position is put back at the start.
int32_t ProbeByteOrderMark(ZuStreamAgent& agent);
