// The snapshot data source: delimited text (a file, or the same text in memory) with one record
// per line, looked up by key through a data/index file beside it, its fields read and written
// by key, and an updated snapshot written back.
//
// The data/index file is the snapshot's path with ".x" added (a temporary file for text in
// memory): one tree of capacity 12 whose 128-byte keys are index keys (MakeIndexKey) and whose
// data values are the places of the records, either their read positions in the snapshot text
// or, when the snapshot is opened for update, the addresses of the records moved into the
// data/index file (snapshot_records.h). The file is reused while the snapshot keeps its
// creation time and exactly the size and last-write time the file recorded, and while it was
// built under the same settings; anything else, including a file found damaged or a record
// whose key is not the one the tree gave it, is rebuilt from the snapshot.
//
// A snapshot source is a DataSource of kind 0 whose state is a SnapshotSource. Members of
// DataSource that a snapshot uses: charset (the settings' character set), agent and
// delimitedStream (over the file or the memory handle), flags (kSnapshot... below, and
// kSourceForUpdate), file (the snapshot).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/data_index/data_index_file.h"
#include "framework/base/mac_memory.h"
#include "framework/base/memory_block.h"
#include "framework/files/mac_files.h"
#include "framework/files/zu_file.h"
#include "framework/log/message_log.h"
#include "framework/text/delimited_record.h"
#include "framework/text/ustring.h"

// Units of a snapshot's index key, terminator included.
inline constexpr std::size_t kIndexKeyUnits = 64;

// Flags of a snapshot source, beside kSourceForUpdate.
inline constexpr uint16_t kSnapshotFileOpen = 0x01;
inline constexpr uint16_t kSnapshotIndexOpen = 0x02;
inline constexpr uint16_t kSnapshotDeleteIndex = 0x04;  // delete the data/index file on closing
inline constexpr uint16_t kSnapshotInMemory = 0x08;
inline constexpr uint16_t kSnapshotRecordsInIndex = 0x20;
inline constexpr uint16_t kSnapshotWriteBack = 0x40;
// The data/index file is a temporary one (text in memory, or a data/index file that cannot be
// written), deleted when the source closes.
inline constexpr uint16_t kSnapshotTemporaryIndex = 0x80;
// The file at indexFile is one the source made or recognised as a data/index file: the only
// kind it ever deletes.
inline constexpr uint16_t kSnapshotIndexOurs = 0x100;

// What a snapshot source found while it answered look-ups, logged when it closes (look-ups
// have no log).
struct SnapshotNotes {
    // The data/index file did not match the snapshot and was built anew: the key asked for and
    // the key of the record the stale file gave.
    bool indexOutOfDate = false;
    ustring askedKey;
    ustring foundKey;
    // A damaged data/index file that held unsaved updates, moved aside under this name.
    ustring movedAside;
};

class IndexRecordChunks;
class SetRecordList;

// The state of a snapshot source: its data/index file and the current record.
struct SnapshotSource : DataSourceState {
    SnapshotSource();
    ~SnapshotSource() override;
    SnapshotSource(const SnapshotSource&) = delete;
    SnapshotSource& operator=(const SnapshotSource&) = delete;

    ZuFile indexFile;
    DataIndexFile* index = nullptr;
    // The current record, its index key (while cachedKeyValid), its place (-1 for a record not
    // yet stored) and its 16 header bytes in the data/index file.
    ZuDelimitedRecord record;  // variable
    int16_t cachedKeyValid = 0;
    char16_t cachedKey[kIndexKeyUnits] = {};
    int64_t recordPlace = -1;
    uint8_t recordHeader[16] = {};
    // The bytes of a record read from or written to the data/index file.
    ZuMemoryBlock* recordBuffer = nullptr;
    // Chunks of a small data/index file read for its records (snapshot_records.h).
    std::unique_ptr<IndexRecordChunks> recordChunks;
    // The records set since the data/index file was opened (snapshot_records.h).
    std::unique_ptr<SetRecordList> setRecords;
    // The delimited settings the snapshot was opened with (the stream's own skip-header flag
    // is cleared once the header is read).
    ZuDelimitedOptions openedOptions{};
    // The snapshot file as the open found it: the write-back replaces only that file, unchanged.
    MacFileIdentity openedIdentity;
    SnapshotNotes notes;
};

// The state of a snapshot source (a source its opener made).
inline SnapshotSource& SnapshotOf(DataSource& source) { return static_cast<SnapshotSource&>(*source.state); }
inline const SnapshotSource& SnapshotOf(const DataSource& source) {
    return static_cast<const SnapshotSource&>(*source.state);
}

// What the snapshot source logs (entries of the messages list).
inline constexpr LogMessageID kSnapshotMsgCantOpenSnapshot = 162;
inline constexpr LogMessageID kSnapshotMsgNoMemory = 163;
inline constexpr LogMessageID kSnapshotMsgNoTemporaryIndex = 164;
inline constexpr LogMessageID kSnapshotMsgNameTooLong = 165;
inline constexpr LogMessageID kSnapshotMsgNoSnapshotInfo = 166;
inline constexpr LogMessageID kSnapshotMsgCantCreateIndex = 167;
inline constexpr LogMessageID kSnapshotMsgKeyTooLong = 170;
inline constexpr LogMessageID kSnapshotMsgKeyEmpty = 171;
inline constexpr LogMessageID kSnapshotMsgRecordWriteFailed = 172;
inline constexpr LogMessageID kSnapshotMsgInsertFailed = 173;
inline constexpr LogMessageID kSnapshotMsgDuplicateKey = 174;
inline constexpr LogMessageID kSnapshotMsgNotInserted = 175;
// A read of the snapshot text that stopped: this plus the record's status (2 to 5), one of
// the four below.
inline constexpr LogMessageID kSnapshotMsgReadStatusBase = 176;
inline constexpr LogMessageID kSnapshotMsgReadIOError = 178;
inline constexpr LogMessageID kSnapshotMsgReadDecodingError = 179;
inline constexpr LogMessageID kSnapshotMsgTooManyFields = 180;
inline constexpr LogMessageID kSnapshotMsgReadNoMemory = 181;
inline constexpr LogMessageID kSnapshotMsgCantSetIndexInfo = 183;
inline constexpr LogMessageID kSnapshotMsgCantReopenIndex = 184;
inline constexpr LogMessageID kSnapshotMsgUnsavedDataLost = 186;
inline constexpr LogMessageID kSnapshotMsgCantOpenIndex = 187;
inline constexpr LogMessageID kSnapshotMsgCantWriteSnapshot = 188;
inline constexpr LogMessageID kSnapshotMsgCantGetKey = 189;
inline constexpr LogMessageID kSnapshotMsgCantGetRecord = 190;
inline constexpr LogMessageID kSnapshotMsgCantSetSnapshotInfo = 191;
inline constexpr LogMessageID kSnapshotMsgNoDDForWriteBack = 192;
inline constexpr LogMessageID kSnapshotMsgInUse = 214;
inline constexpr LogMessageID kSnapshotMsgUnsavedUpdatesKept = 215;
inline constexpr LogMessageID kSnapshotMsgIndexMovedAside = 216;
inline constexpr LogMessageID kSnapshotMsgIndexReadOnlyForReading = 217;
inline constexpr LogMessageID kSnapshotMsgIndexReadOnlyForUpdate = 218;
inline constexpr LogMessageID kSnapshotMsgIndexOutOfDate = 219;
inline constexpr LogMessageID kSnapshotMsgCantCloseIndex = 220;
inline constexpr LogMessageID kSnapshotMsgFolderReadOnlyForReading = 223;
inline constexpr LogMessageID kSnapshotMsgFolderReadOnlyForUpdate = 224;
// Entries whose long text makes the error text of a set that fails.
inline constexpr LogMessageID kSnapshotTextNotEncodable = 221;
inline constexpr LogMessageID kSnapshotTextRecordTooLarge = 222;

// A status of the snapshot source's files as a user reads it: the number and what happened in
// words (the framework's texts, and the source's own for a damaged data/index file or record).
std::u16string SnapshotStatusText(MacStatus status);

// Makes a snapshot source in the slot and builds or reuses its data/index file. The snapshot
// is the file, or the UTF-16 text of the handle when one is given (the handle must outlive
// the source). Problems are logged (kSnapshotMsg...); on failure the slot is empty.
[[nodiscard]] bool OpenSnapshotSource(int32_t slot, const ZuFile& snapshot, MacHandle text, bool forUpdate,
                                      bool writeBack, bool keepIndex, const ZuDelimitedOptions& options,
                                      const DataDescriptor* dd, ZuMessageLog* log);

// Reuses the source's data/index file when it may be, else builds it from the snapshot text.
// False (logged) when the index cannot be had; the caller then closes the source.
[[nodiscard]] bool BuildDataIndexFile(DataSource& source, const DataDescriptor* dd, ZuMessageLog* log);

// The index key of key text into kIndexKeyUnits units: the text normalised (unless kept as
// written: NormalizeKeyText with collapsing), and when longer than 63 units its first 55
// units followed by the FNV-1a hash of the rest in eight upper-case hexadecimal digits. False
// for text over 255 units that is not kept as written.
[[nodiscard]] bool MakeIndexKey(char16_t* key, const char16_t* text, std::size_t length, bool keepAsWritten);

// The orders of index keys: UStrCompare and UStrCompareNoCase of the NUL-terminated keys.
int CompareKeysExact(const void* a, const void* b, int32_t length);
int CompareKeysNoCase(const void* a, const void* b, int32_t length);

// The value of a field (by its index in the descriptor) of the record with the key: GFWK_OK,
// GFWK_KEYNOTFOUND (also when the record's key differs from the one asked), GFWK_DIFAILURE (the
// data/index file failed: its status) or GFWK_DATAFILEFAILURE (the snapshot text could not be
// read). The read of the snapshot's operations.
GFWKResult SnapshotGetField(ustring& value, MacStatus& status, std::u16string_view key, int16_t fieldIndex,
                            DataSource& source, const DataDescriptor* dd);
// Sets a field of the record with the key, creating the record when it is missing and create
// is set: SFWK_OK, SFWK_NOTUPDATEABLE (not opened for update), SFWK_KEYNOTFOUND or
// SFWK_DIFAILURE (the data/index file failed; also a record the snapshot's encoding cannot
// hold, or one too large for an update, which the error text (kDataSourceErrorTextUnits units,
// may be null) then explains). Nothing is stored when it fails. The write of the snapshot's
// operations.
SFWKResult SnapshotSetField(MacStatus& status, char16_t* errorText, const ustring& value, std::u16string_view key,
                            int16_t fieldIndex, DataSource& source, const DataDescriptor* dd, bool create);

// Writes the snapshot back from the records in its data/index file: into a new file in the
// snapshot's folder that replaces the snapshot only when everything was written (see
// snapshot_write_back.cpp). On success the data/index file is closed with no unsaved updates and
// the snapshot takes its times; on failure (logged) the snapshot and the data/index file are
// as they were.
[[nodiscard]] bool RewriteSnapshot(DataSource& source, const DataDescriptor* dd, ZuMessageLog* log);

// The close of a snapshot source (its operations' close): writes the snapshot back when it was
// updated and opened to be written back, closes its data/index file and deletes it when it is a
// temporary one, or when it is not to be kept and nothing remains to be written back.
void CloseSnapshot(DataSource& source, const DataDescriptor* dd, ZuMessageLog* log);
