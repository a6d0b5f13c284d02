// IVellacordFacade: the one entry through which the user interface and the selection suite
// reach the data-linking engine; with the two plain interfaces that cross to the user
// interface as call arguments (IVellacordIOAgent, IVellacordWorkbookOptions) and DDFieldInfo.
//
// The facade lives on the utils boss (kVellacordFacadeIID); callers get it with
// UtilsBoss::QueryUtils. It keeps no data but one log-session holder: the current data
// descriptor, the cached session preferences and the table of open sources are the engine's.
// Everything runs on the host's main thread.
//
// Results of the operations that run a log session: kSuccess when nothing needs reporting;
// kLogTopMessageError when a log text waits for the calling thread (the error-string service
// hands it out for that code); kOdbcLoginNeededError only from OpenOdbcFromDD. Inside a data
// session (BeginDataSession to EndDataSession) the operations log into the session's log and
// return kSuccess; EndDataSession gives the result.
//
// Every open and close of a source, successful or not, is followed by change
// kDataSourceChange (protocol kDataSourceProtocol) on the session workspace's subject.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "datalink/engine/sources/common/data_source.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/ids.h"
#include "host/core/pm_string.h"
#include "host/core/pm_unknown.h"
#include "host/core/uid.h"
#include "host/files/id_file.h"
#include "host/tables/tables.h"
#include "host/text/range_data.h"

class IDocument;
class IVellacordFacade;

// A field of the current data descriptor as the field queries describe it.
struct DDFieldInfo {
    uint8_t isKey = 0;  // the descriptor's key field
    // The field's modifier bits: reported, priced, tagged text, plain tags (its link flags),
    // then repeating, global, addable (its value flags).
    uint8_t reported = 0;
    uint8_t priced = 0;
    uint8_t tagged = 0;
    uint8_t plainTags = 0;
    uint8_t repeating = 0;
    uint8_t global = 0;
    uint8_t addable = 0;
    int32_t subfield = 0;  // 0 unless the query named one ("Price#2")
    int32_t defaultKeySource = 0;
    PMString fieldName;       // not translatable
    PMString priceStyleName;  // not translatable
};

// What an open asks of the user interface. Implemented by the user interface and passed to
// the two whole-document updates; it lives only during the call.
class IVellacordIOAgent {
public:
    enum Purpose : int32_t { kRead = 0, kUpdate = 1, kCreate = 2 };
    enum Phase : int32_t { kBeforeWalk = 0, kAfterWalk = 1 };

    virtual ~IVellacordIOAgent() = default;
    // Opens a source of the kind through the facade's open operations; its result is not used:
    // the facade looks at the table of open sources afterwards.
    virtual void OpenDataSource(int32_t kind, int32_t purpose, IVellacordFacade* facade) = 0;
    // Called around the walk of a whole-document update from data when the session
    // preferences announce updates.
    virtual void DocumentUpdateHook(const UIDRef& document, int32_t phase) = 0;
};

// The workbook being opened, for the user interface's worksheet chooser; lives only during
// the chooser's call. Titles are UTF-8.
class IVellacordWorkbookOptions {
public:
    virtual ~IVellacordWorkbookOptions() = default;
    // The workbook's title property, or the workbook file's name when it has none.
    virtual std::string GetTitle() const = 0;
    virtual int32_t GetSheetCount() const = 0;
    // Empty when the index is not below the count.
    virtual std::string GetSheetTitle(int32_t index) const = 0;
    // Ignored when the index is not below the count.
    virtual void SetChosenSheet(int32_t index) = 0;
    virtual int32_t GetChosenSheet() const = 0;
};

// The user interface's worksheet chooser: non-zero goes on with the options' chosen sheet,
// zero cancels the open. The workbook and the index are the opener's (xlsx::Workbook and
// std::size_t); a chooser need not touch them.
using VellacordWorksheetChooser = int16_t (*)(IVellacordWorkbookOptions* options, const void* workbook,
                                              std::size_t* chosenIndex);

class IVellacordFacade : public IPMUnknown {
public:
    static constexpr PMIID kIID = kVellacordFacadeIID;

    // ---- The current data descriptor ----
    // A current descriptor is loaded (from the session's tuple on first use).
    virtual bool IsDDInEffect() = 0;
    virtual IDFile GetDDSetFolder() = 0;
    // The set name recorded on the document; empty when none.
    virtual PMString GetDocumentDDSet(IDocument* document) = 0;
    virtual PMString GetDDSetName() = 0;
    virtual PMString GetDDName() = 0;
    // Reads the file as the current descriptor (its folder the set folder), after closing the
    // open snapshot; stores the session's tuple.
    [[nodiscard]] virtual ErrorCode OpenDD(const AFile& file) = 0;
    virtual PMString GetMapName() = 0;
    // 0 when the descriptor has the map (at most 63 units of the name), which becomes current;
    // 1 otherwise. The tuple is stored either way.
    virtual int32_t SelectMap(const PMString& mapName) = 0;
    virtual bool GetMapNameAt(PMString& name, int32_t index) = 0;
    virtual bool GetPriceStyleNameAt(PMString& name, int32_t index) = 0;
    // The descriptor's data source ("43A1conn" for a connection string), user and password
    // ("?" given as empty); false without a descriptor or data source.
    virtual bool GetOdbcConnectionInfo(PMString& dataSource, PMString& user, PMString& password) = 0;
    virtual bool IsOdbcLoginNeeded() = 0;
    virtual bool UsesInDesignTags() = 0;
    virtual bool GetKeyPrefix(PMString& prefix) = 0;
    // Takes a key prefix ending at the descriptor's separator off the key and makes it the
    // descriptor's prefix; false without a separator (in the descriptor or in the key).
    virtual bool TakeKeyPrefix(PMString& key) = 0;
    virtual bool NormalizeKey(PMString& key) = 0;
    virtual bool NormalizeFieldName(PMString& name) = 0;
    virtual bool GetFieldInfoAt(DDFieldInfo* info, int32_t index) = 0;
    // 0 and the record for a field name or "Name#n"; 1 for no such field; 2 for a "#" not
    // followed by a positive number.
    virtual int32_t GetFieldInfo(DDFieldInfo* info, const PMString& name) = 0;

    // ---- Data sources ----
    virtual bool IsSourceOpen(int32_t kind) = 0;
    virtual bool IsOnlineKind(int32_t kind) = 0;
    // Appends the open source's display name: the file's path (and " (sheet)"), the ODBC data
    // source's name (never its user or password; "43A1conn" for a connection string), the
    // fixed names of the online kinds. False, nothing appended, without an open source.
    virtual bool GetSourceName(PMString& name, int32_t kind) = 0;
    [[nodiscard]] virtual ErrorCode OpenSnapshot(const AFile& file, bool partial, bool forUpdate,
                                                 bool writeBack) = 0;
    [[nodiscard]] virtual ErrorCode CloseSnapshot() = 0;
    [[nodiscard]] virtual ErrorCode OpenWorkbook(const AFile& file, bool partial, int16_t forUpdate,
                                                 VellacordWorksheetChooser chooser) = 0;
    [[nodiscard]] virtual ErrorCode CloseWorkbook() = 0;
    [[nodiscard]] virtual ErrorCode OpenOdbc(const PMString& user, const PMString& password) = 0;
    [[nodiscard]] virtual ErrorCode OpenOdbcFromDD() = 0;
    [[nodiscard]] virtual ErrorCode CloseOdbc() = 0;

    // ---- Updates ----
    // Item-level updates never open a source: without one of the kind they do nothing.
    [[nodiscard]] virtual ErrorCode UpdateTextRangeFromData(const UIDRef& story, const RangeData& range,
                                                            int32_t kind) = 0;
    [[nodiscard]] virtual ErrorCode UpdateCellsFromData(const UIDRef& table, const GridArea& area, int32_t kind) = 0;
    [[nodiscard]] virtual ErrorCode UpdateItemFromData(const UIDRef& item, int32_t kind) = 0;
    // The links whose key equals the key (at most 255 units, normalised).
    [[nodiscard]] virtual ErrorCode UpdateStoryFromData(IDocument* document, int32_t kind, const PMString& key) = 0;
    // The whole document; an agent (may be null) opens a closed source, which is closed again.
    [[nodiscard]] virtual ErrorCode UpdateDocumentFromData(IDocument* document, int32_t kind,
                                                           IVellacordIOAgent* agent) = 0;
    [[nodiscard]] virtual ErrorCode UpdateDataFromTextRange(const UIDRef& story, const RangeData& range, int32_t kind,
                                                            bool create) = 0;
    [[nodiscard]] virtual ErrorCode UpdateDataFromCells(const UIDRef& table, const GridArea& area, int32_t kind,
                                                        bool create) = 0;
    [[nodiscard]] virtual ErrorCode UpdateDataFromItem(const UIDRef& item, int32_t kind, bool create) = 0;
    [[nodiscard]] virtual ErrorCode UpdateDataFromStory(IDocument* document, int32_t kind, bool create,
                                                        const PMString& key) = 0;
    [[nodiscard]] virtual ErrorCode UpdateDataFromDocument(IDocument* document, int32_t kind,
                                                           bool createDestination, bool createRecords,
                                                           IVellacordIOAgent* agent) = 0;

    // ---- Data sessions and the document's set ----
    // 1 when a data session began; 0 when one was open already.
    virtual int32_t BeginDataSession() = 0;
    [[nodiscard]] virtual ErrorCode EndDataSession() = 0;
    // Records the current set name on the document (SetDDSetCmd): 1 without a document or
    // descriptor, 0 when not forced and a name is there, else the command's result.
    [[nodiscard]] virtual ErrorCode StampDocumentDDSet(IDocument* document, bool force) = 0;
    // 1 without a descriptor or when the name is the descriptor's; else 0.
    virtual int32_t IsCurrentDD(const PMString& name) = 0;
};
