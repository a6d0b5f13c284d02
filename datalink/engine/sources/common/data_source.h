// DataSource and the table of open data sources: one slot for each kind of source 0 to 4, the
// result codes of field access by key, the operations every kind answers through, and the
// closing of sources.
//
// What every kind shares sits here, below the kinds: each kind's opener puts its source into a
// slot, and the table closes any source through its operations without knowing its kind.
//
// The table is process-wide state of the host's main thread. A slot holds its source from
// the opening of its kind until CloseDataSource; opening a kind first closes what its slot
// held. Closing a snapshot opened for update is the moment its changes reach the snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "framework/base/mac_status.h"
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
// A slot outside the table of open sources, for a run that opens and closes a source of its
// own (a scripted update): GetOpenDataSource answers it, but nothing that works through the
// table (the kinds' slots 0 to 4) ever sees or closes its source, except CloseAllDataSources.
inline constexpr int32_t kPrivateRunSlot = kDataSourceSlots;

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

// Units of the error-text buffers of field access, terminator included.
inline constexpr std::size_t kDataSourceErrorTextUnits = 256;

// The flag of a source opened for update; the other bits of DataSource::flags are its kind's
// (kSnapshot... in snapshot_source.h).
inline constexpr uint16_t kSourceForUpdate = 0x10;

struct DataSource;

// What field access hands to a source's read and write.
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

// The reads, writes and closing of a kind of source, set by its opener: the one way field
// access and the table reach a source of any kind.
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
    // Whether a field's indirect key field is followed to the key that is looked up; a source
    // that keeps it false looks every key up as it is given.
    bool followsIndirectKeys = true;
    // The separator of a field's repetitions when the field names none; 0 takes the sub-value
    // separator of the source's delimited stream (',' without one).
    int32_t repetitionSeparator = 0;
    // Writes what waits while the source stays open (null: the close writes it): false, logged,
    // when it could not, the source then open with its changes as before.
    bool (*save)(DataSource& source, const DataDescriptor* dd, ZuMessageLog* log) = nullptr;
};

// What one kind of source keeps beside the shared members (SnapshotSource, OdbcSource,
// WorkbookSource), made by the kind's opener and reached through the kind's own accessor.
class DataSourceState {
public:
    virtual ~DataSourceState() = default;
};

// One open source: its kind, the members every kind may use, and the state of its kind.
struct DataSource {
    DataSource() = default;
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    ZuDataKind kind = kSnapshotFileKind;
    int32_t charset = 0;
    // Before the agent and streams, which may work on its buffers, so that it outlives them.
    std::unique_ptr<DataSourceState> state;
    // The reader (and for ODBC the value codec) of the source's text.
    std::unique_ptr<ZuStreamAgent> agent;
    // Its sub-value separator is the kind's default repeat separator.
    std::unique_ptr<ZuDelimitedTextStream> delimitedStream;
    uint16_t flags = 0;
    // The file the source reads (a snapshot, a workbook).
    ZuFile file;

    const DataSourceOps* ops = nullptr;
};

// Puts a source back to its state when it was made: no state of its kind, no file, nothing open.
void InitDataSource(DataSource& source);

// The source in a slot of the table; null when the slot is empty or out of range.
DataSource* GetOpenDataSource(int32_t slot);
// Closes what the slot holds as CloseDataSource does (what it writes back logged in the log,
// with the held data descriptor) and puts a new source of the kind there; null (the slot
// empty) when the slot is out of range or memory runs out. Null too when the source the slot
// holds could not save its changes (logged): it then stays in the slot, open with its changes.
// The kind's opener gives the new source its state and operations; only the kinds that have a
// name and never a source (2 and 3) get theirs here: they read empty values and write nothing.
DataSource* CreateDataSource(int32_t slot, ZuDataKind kind, ZuMessageLog* log = nullptr);

// Closes the source in a slot, when there is one, through its kind's close (which writes back
// what waits: a snapshot's updates, a changed workbook); the slot becomes empty.
void CloseDataSource(int32_t slot, const DataDescriptor* dd, ZuMessageLog* log);
// Slot 0 or 1 with the held data descriptor.
void CloseSnapshotSource(ZuMessageLog* log);
void CloseOdbcSource(ZuMessageLog* log);
// Every slot in use, with the held data descriptor and no log (the plug-in's unload).
void CloseAllDataSources();

// How long an access waits for a lock another client holds before it fails, in seconds: each
// ODBC statement's query time-out, and SQLite's busy time-out. Never less than one second, so
// that no access waits without end.
inline constexpr int32_t kDefaultDataSourceWaitSeconds = 30;
struct DataSourceSettings {
    int32_t waitSeconds = kDefaultDataSourceWaitSeconds;
};
// The settings sources take when they open (and an ODBC source when it makes a statement).
const DataSourceSettings& GetDataSourceSettings();
// A waiting time below one second is taken as one second.
void SetDataSourceSettings(const DataSourceSettings& settings);

// The message that a file left by a save cut short was removed (informational; the
// descriptor's name, the file's, and that of the file it was beside).
inline constexpr LogMessageID kSourceMsgTemporaryFileRemoved = 226;

// Removes what saves cut short (a process killed while it wrote) left beside a source's file:
// the files there whose leaf names ours accepts (it gets the leaf and the full path) and that
// no live process holds, each logged with kSourceMsgTemporaryFileRemoved. A kind's opener calls
// it once the file is known.
void RemoveAbandonedSaves(const ZuFile& file, const DataDescriptor* dd, ZuMessageLog* log,
                          const std::function<bool(std::u16string_view leaf, const char16_t* path)>& ours);

// Kinds 1 to 3.
bool IsOnlineDataKind(int32_t kind);

// Tells every message log that string list kLogTextsStringList holds the log's texts and
// kMessagesStringList the messages; called when the plug-in loads.
bool RegisterLogStringLists();
