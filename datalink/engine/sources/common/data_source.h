// DataSource and the table of open data sources: one slot for each kind of source 0 to 4, the
// result codes of field access by key, and the opening and closing of sources.
//
// The table is process-wide state of the host's main thread. A slot holds its source from
// the opening of its kind until CloseDataSource; opening a kind first closes what its slot
// held. Closing a snapshot opened for update is the moment its changes reach the snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/sources/data_index/data_index_file.h"
#include "framework/base/mac_status.h"
#include "framework/base/memory_block.h"
#include "framework/files/zu_file.h"
#include "framework/log/message_log.h"
#include "framework/text/delimited_record.h"
#include "framework/text/stream_agent.h"
#include "framework/text/ustring.h"

// Kinds of data source; kinds 0 to 4 are also the slots of the table.
enum ZuDataKind : int32_t {
    kSnapshotFileKind = 0,
    kODBCKind = 1,
    kFileMakerProKind = 2,         // has a name, never a source
    kFileMakerProRuntimeKind = 3,  // has a name, never a source
    kExcelWorkbookKind = 4,
    kSnapshotStringKind = 5,  // snapshot text in memory, opened as kind 0; not a slot
};
inline constexpr int32_t kDataSourceSlots = 5;

// Results of GetFieldWithKey; the message of code c is entry kGFWKMessageBase + c of the
// messages list.
enum [[nodiscard]] GFWKResult : int32_t {
    GFWK_OK = 0,
    GFWK_NOSUCHFIELD = 1,
    GFWK_NOTREPEATING = 2,
    GFWK_ISREPEATING = 3,
    GFWK_NOTMAPPED = 4,
    GFWK_WRITEONLY = 5,
    GFWK_KEYNOTFOUND = 6,
    GFWK_INDIRKEYTOOLONG = 7,
    GFWK_DIFAILURE = 8,        // the data/index file failed; the status says how
    GFWK_DATAFILEFAILURE = 9,  // reading the snapshot text failed
    GFWK_ONLINEERROR = 10,
    GFWK_ODBCQUERYERROR = 11,
    GFWK_ODBCFAILURE = 12,
    GFWK_SPREADSHEETERROR = 13,
    GFWK_OUTOFMEMORY = 14,
};

// Results of SetFieldWithKey; the message of code c is entry kSFWKMessageBase + c of the
// messages list (kSFWKItemMessageBase + c in the per-item update's list), except
// SFWK_SPREADSHEETFAILURE, reported with the message of SFWK_SPREADSHEETERROR.
enum [[nodiscard]] SFWKResult : int32_t {
    SFWK_OK = 0,  // written, or nothing to change
    SFWK_NOTUPDATEABLE = 1,
    SFWK_MULTIPLEVALUES = 2,
    SFWK_NOSUCHFIELD = 3,
    SFWK_NOSUBFIELDS = 4,
    SFWK_NOTREPEATING = 5,
    SFWK_ISREPEATING = 6,
    SFWK_NOTMAPPED = 7,
    SFWK_READONLY = 8,
    SFWK_KEYNOTFOUND = 9,
    SFWK_NOINDIRECTSOURCE = 10,
    SFWK_INDIRKEYTOOLONG = 11,
    SFWK_DIFAILURE = 12,
    SFWK_DATAFILEFAILURE = 13,
    SFWK_ONLINEERROR = 14,
    SFWK_ODBCUPDATEERROR = 15,
    SFWK_ODBCFAILURE = 16,
    SFWK_SPREADSHEETERROR = 17,  // from SetFieldWithKey: nothing to write
    SFWK_OUTOFMEMORY = 18,
    SFWK_SPREADSHEETFAILURE = 19,  // a failed spreadsheet update, with its error text
};

// Where the messages of the field-access results start in the messages list: the entry of
// code 0 (GFWK_OK, SFWK_OK) is unused.
inline constexpr LogMessageID kGFWKMessageBase = 32;
inline constexpr LogMessageID kSFWKMessageBase = 70;
inline constexpr LogMessageID kSFWKItemMessageBase = 47;

inline LogMessageID GFWKMessage(GFWKResult result) { return static_cast<LogMessageID>(kGFWKMessageBase + result); }
inline LogMessageID SFWKMessage(SFWKResult result) {
    return static_cast<LogMessageID>(kSFWKMessageBase +
                                     (result == SFWK_SPREADSHEETFAILURE ? SFWK_SPREADSHEETERROR : result));
}

// The messages of OpenCurrentOdbc (entries of the core plug-in's messages list).
inline constexpr LogMessageID kDataSourceMsgNoDD = 211;
inline constexpr LogMessageID kDataSourceMsgNoDsn = 212;

// Units of the error-text buffers of field access, terminator included.
inline constexpr std::size_t kDataSourceErrorTextUnits = 256;
// Units of a snapshot's index key, terminator included.
inline constexpr std::size_t kIndexKeyUnits = 64;

// Flags of a snapshot source (and 0x10 of a workbook: opened for update).
inline constexpr uint16_t kSnapshotFileOpen = 0x01;
inline constexpr uint16_t kSnapshotIndexOpen = 0x02;
inline constexpr uint16_t kSnapshotDeleteIndex = 0x04;  // delete the data/index file on closing
inline constexpr uint16_t kSnapshotInMemory = 0x08;
inline constexpr uint16_t kSourceForUpdate = 0x10;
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

struct DataSource;
class IndexRecordChunks;
class SetRecordList;
struct OdbcSource;
struct WorkbookSource;

// What field access hands to a source of another kind than a snapshot.
struct DataSourceFieldRequest {
    std::u16string_view table;
    std::u16string_view keyColumn;
    std::u16string_view key;
    std::u16string_view column;
    int16_t fieldIndex;
    bool picture;
    // The read of the current value by a set: the transaction stays open for the write, which
    // ends it.
    bool keepTransaction;
};

// The reads, writes and closing of a source kind other than a snapshot, set by its opener.
struct DataSourceOps {
    // A GFWK result; the value is appended to the output.
    GFWKResult (*read)(DataSource& source, const DataDescriptor& dd, const DataSourceFieldRequest& request,
                       ustring& value, MacStatus& status, char16_t* errorText);
    // An SFWK result; insert is set when the record was not found.
    SFWKResult (*write)(DataSource& source, const DataDescriptor& dd, const DataSourceFieldRequest& request,
                        const ustring& value, bool create, bool insert, MacStatus& status, char16_t* errorText);
    // Abandons what a failed update left pending (null: nothing to do).
    void (*rollBack)(DataSource& source);
    // Writes back what must be written and frees the kind's members.
    void (*close)(DataSource& source, const DataDescriptor* dd, ZuMessageLog* log);
};

// One open source. The members of one kind mean nothing to the others; a snapshot's are
// described in snapshot_source.h.
struct DataSource {
    DataSource();
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    ZuDataKind kind = kSnapshotFileKind;
    int32_t charset = 0;
    // An ODBC source's connection and buffers (odbc_source.h); before the agent and streams,
    // which work on its buffer, so that it outlives them.
    std::unique_ptr<OdbcSource> odbc;
    // A workbook source's workbook, collator and field-to-column map (workbook_source.h).
    std::unique_ptr<WorkbookSource> workbook;
    std::unique_ptr<ZuStreamAgent> agent;
    // Its sub-value separator is the kind's default repeat separator.
    std::unique_ptr<ZuDelimitedTextStream> delimitedStream;
    ZuDelimitedRecord record;  // variable
    uint16_t flags = 0;
    ZuFile file;
    ZuFile indexFile;

    DataIndexFile* index = nullptr;
    ZuMemoryBlock* recordBuffer = nullptr;
    int16_t cachedKeyValid = 0;
    char16_t cachedKey[kIndexKeyUnits] = {};
    int64_t recordPlace = -1;
    uint8_t recordHeader[16] = {};
    // Chunks of a small data/index file read for its records (snapshot_records.h).
    std::unique_ptr<IndexRecordChunks> recordChunks;
    // The records set since the data/index file was opened (snapshot_records.h).
    std::unique_ptr<SetRecordList> setRecords;
    // The delimited settings the snapshot was opened with (the stream's own skip-header flag
    // is cleared once the header is read).
    ZuDelimitedOptions openedOptions{};
    SnapshotNotes notes;

    const DataSourceOps* ops = nullptr;
};

// Puts a source back to its state when it was made: a variable record, no file, nothing open.
void InitDataSource(DataSource& source);

// The source in a slot of the table; null when the slot is empty or out of range.
DataSource* GetOpenDataSource(int32_t slot);
// Closes what the slot holds and puts a new source of the kind there; null (the slot empty)
// when the slot is out of range or memory runs out.
DataSource* CreateDataSource(int32_t slot, ZuDataKind kind);

// Closes the source in a slot, when there is one: a snapshot writes itself back when it was
// updated and opened to be written back, closes its data/index file and deletes it when it is
// a temporary one, or when it is not to be kept and nothing remains to be written back; other
// kinds close through their operations (a workbook opened for update lets its file go and is
// saved when it was changed, logging 193 when that fails). The slot becomes empty.
void CloseDataSource(int32_t slot, const DataDescriptor* dd, ZuMessageLog* log);
// Slot 0 or 1 with the held data descriptor.
void CloseSnapshotSource(ZuMessageLog* log);
void CloseOdbcSource(ZuMessageLog* log);
// Every slot in use, with the held data descriptor and no log (the plug-in's unload).
void CloseAllDataSources();

// Closes slot 0, loads the session preferences when the cache is not valid, and opens the
// snapshot file into slot 0 with the held data descriptor, the session's delimited settings
// and its keep-data/index-file preference.
[[nodiscard]] bool OpenCurrentSnapshot(const ZuFile& file, bool forUpdate, bool writeBack, ZuMessageLog* log);

// Closes slot 1 and, with the current data descriptor and its data source name (or connection
// string), opens an ODBC source into slot 1 with the user and password (odbc_source.h). Without
// a current descriptor kDataSourceMsgNoDD, without a data source name kDataSourceMsgNoDsn; both
// fail.
[[nodiscard]] bool OpenCurrentOdbc(std::u16string_view user, std::u16string_view password, ZuMessageLog* log);

// Kinds 1 to 3.
bool IsOnlineDataKind(int32_t kind);

// Tells every message log that string list kLogTextsStringList holds the log's texts and
// kMessagesStringList the messages; called when the plug-in loads.
bool RegisterLogStringLists();
