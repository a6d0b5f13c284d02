// VellacordFacade (IVellacordFacade on the utils boss), its log sessions, and
// XLNTWorkbookOptions, the workbook as the user interface's worksheet chooser sees it.
#include "datalink/plugin/vellacord_facade.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/descriptor/key_text.h"
#include "datalink/engine/descriptor/price_styles.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/current_sources.h"
#include "datalink/engine/sources/workbook/workbook_source.h"
#include "datalink/engine/update/update_sequence.h"
#include "datalink/engine/update/update_walker.h"
#include "datalink/plugin/error_string_service.h"
#include "datalink/plugin/item_walker_progress_monitor.h"
#include "datalink/shared/link_tag.h"
#include "framework/document/zu_table_model.h"
#include "framework/files/path_text.h"
#include "framework/text/string_bridges.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/plugin_base.h"
#include "host/core/session.h"
#include "host/core/subject.h"

namespace {

// Session names of the facade's log sessions (entries of the messages list).
constexpr LogMessageID kSessionUpdateDocument = 2;
constexpr LogMessageID kSessionUpdateData = 3;
constexpr LogMessageID kSessionUseDD = 4;
constexpr LogMessageID kSessionInteractiveFromData = 9;
constexpr LogMessageID kSessionInteractiveToData = 10;
// The workbook open and close log under these two names as well, so a change to either shows for
// both kinds of source.
constexpr LogMessageID kSessionOpenSnapshot = 11;
constexpr LogMessageID kSessionCloseSnapshot = 12;
constexpr LogMessageID kSessionOpenOdbc = 199;
constexpr LogMessageID kSessionCloseOdbc = 200;
// A code with this bit creates the log without beginning a session on it.
constexpr int32_t kNoSessionBit = 0x8000;

// One unit short of the field buffers, which leaves room for the terminating zero.
constexpr std::size_t kNameUnits = kDDFieldUnits - 1;  // map and field names
constexpr std::size_t kKeyUnits = 255;

constexpr PMIID kSpreadIID{0x502};      // ISpreadPageList: the item is a spread
constexpr PMIID kTableModelIID{0xB606};  // ITableModel: the item is a table

const char16_t kPanicText[] = u"Panic: mismatched closeDataSession.";

// At most max units of the text, never half of a surrogate pair.
std::u16string_view CutUnits(std::u16string_view text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t n = max;
    // The text is longer than max here, so text[n] can be read. With max 4 and three letters
    // followed by a surrogate pair, text[3] is the high half and text[4] the low half, so n drops
    // to 3 and the whole pair is left out.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF && text[n] >= 0xDC00 && text[n] <= 0xDFFF) --n;
    return text.substr(0, n);
}

// For names, keys and other data that must be shown as they stand: without the mark a string that
// happens to equal a string table key could be replaced by its translation.
PMString NotTranslatable(std::u16string_view text) {
    PMString out(text);
    out.SetTranslatable(false);
    return out;
}

// The view ends at the first zero, so the buffer must hold one. It borrows the buffer and must not
// outlive it or a change to it.
std::u16string_view UnitsOf(const char16_t* buffer) {
    return std::u16string_view(buffer, std::char_traits<char16_t>::length(buffer));
}

// Null when no descriptor is in effect; the facade's methods test this one pointer instead of
// asking HaveCurrentDD first.
DataDescriptor* CurrentDD() { return HaveCurrentDD() ? GetCurrentDD() : nullptr; }

// The reference that QueryInterface adds passes to the caller, who must take it over in an
// InterfacePtr, as BroadcastLogChange does.
ISubject* QuerySessionSubject() {
    ISession* session = GetExecutionContextSession();
    if (session == nullptr) return nullptr;
    return static_cast<ISubject*>(session->QueryInterface(ISubject::kIID));
}

// Every entry of a facade log tells the session that the log changed.
void BroadcastLogChange(const char16_t*, int32_t, const K2ZuPageItemRef*, int32_t, int32_t) {
    InterfacePtr<ISubject> subject(QuerySessionSubject());
    if (subject) subject->Change(kFacadeLogChange, kTagDataProtocol, nullptr);
}

// After every open and close: the user interface enables its update buttons on it.
void BroadcastDataSourceChange() {
    InterfacePtr<ISubject> subject(GetSessionWorkspaceRef(), ISubject::kIID);
    if (subject) subject->Change(kDataSourceChange, kDataSourceProtocol, nullptr);
}

LogSeverity FacadeLogLevel() { return SessionPrefs().facadeLogLevel; }

// The process-wide partial flag of the snapshot and workbook opens.
bool gPartial = false;

// Update flags of a walk from data: missing keys allowed for a partial snapshot.
UpdateFlags FromDataFlags(int32_t kind) {
    // The flag is read when an update starts and is not kept with the source. Other kinds get 0,
    // whatever their open was told.
    return kind == kSnapshotFileKind && gPartial ? kUpdatePartialData : 0;
}

DataSource* OpenSource(int32_t kind) {
    // Kinds come straight from callers of the facade, so the range is checked before the slot is
    // read. An unknown kind, such as -1, then looks the same as a source that is not open.
    return kind >= 0 && kind < kDataSourceSlots ? GetOpenDataSource(kind) : nullptr;
}

// The file of a host file object; a path the file layer does not take as it stands (a file
// that is not there yet) is kept as given, so that the open names what it could not open.
void SetFileFrom(ZuFile& file, const AFile& from) {
    const std::u16string& path = from.GetIDFile().GetTString();
    if (file.SetPath(path) == kMacNoError) return;
    // The copy writes no terminator and stops one unit short of the capacity, so the zero on the
    // next line always has a place; a longer path is cut.
    const std::size_t n = path.copy(file.PathBuffer(), kMacPathCapacity - 1);
    file.PathBuffer()[n] = 0;
}

// Tells a full connection string from a plain data source name: "DSN=Shop;UID=ann" has an equals
// sign, "Shop" has none.
bool IsConnectionString(std::u16string_view text) { return text.find(u'=') != std::u16string_view::npos; }

// ---- XLNTWorkbookOptions ----

class XLNTWorkbookOptions final : public IVellacordWorkbookOptions {
public:
    // Only references are kept, so the object must not outlive the workbook, the file or the
    // index. WrapWorkbookChooser makes it on the stack for a single call of the chooser.
    XLNTWorkbookOptions(const xlsx::Workbook& workbook, const ZuFile& file, std::size_t& chosen)
        : workbook_(workbook), file_(file), chosen_(chosen) {}

    std::string GetTitle() const override {
        // A workbook without a title of its own is shown under its file name.
        const std::u16string title = workbook_.Title();
        if (!title.empty()) return ToUtf8(title);
        PMString leaf;
        file_.GetLeafPMString(leaf);
        return ToUtf8(leaf.View());
    }
    int32_t GetSheetCount() const override { return static_cast<int32_t>(workbook_.SheetCount()); }
    std::string GetSheetTitle(int32_t index) const override {
        if (!InRange(index)) return {};
        return workbook_.Sheet(static_cast<std::size_t>(index)).TitleUtf8();
    }
    void SetChosenSheet(int32_t index) override {
        // Writes through to the index the workbook source will use. An index outside the sheets is
        // ignored and the earlier choice stands.
        if (InRange(index)) chosen_ = static_cast<std::size_t>(index);
    }
    int32_t GetChosenSheet() const override { return static_cast<int32_t>(chosen_); }

private:
    bool InRange(int32_t index) const { return index >= 0 && static_cast<std::size_t>(index) < workbook_.SheetCount(); }

    const xlsx::Workbook& workbook_;
    const ZuFile& file_;
    std::size_t& chosen_;
};

// The workbook source's chooser over the user interface's: a chosen index outside the
// sheets becomes the first.
bool WrapWorkbookChooser(const ZuFile& file, const xlsx::Workbook& workbook, std::size_t& sheetIndex, void* data) {
    // The data pointer is the user interface's function, as OpenWorkbook handed it over. It is
    // never null here, because OpenWorkbook installs this wrapper only when it was given a
    // chooser.
    auto chooser = reinterpret_cast<VellacordWorksheetChooser>(data);
    XLNTWorkbookOptions options(workbook, file, sheetIndex);
    // A zero from the chooser means that no sheet was picked, and false passes this on to the
    // workbook source.
    if (chooser(&options, &workbook, &sheetIndex) == 0) return false;
    // The chooser also receives the bare address of the index and can write to it without the
    // range check in SetChosenSheet, so the value is checked again here. With three sheets, 3
    // becomes 0.
    if (sheetIndex >= workbook.SheetCount()) sheetIndex = 0;
    return true;
}

// ---- Log sessions ----

class LogSessionHolder {
public:
    LogSessionHolder() = default;
    // A copy would hold the same log pointer, and both destructors would dispose of it.
    LogSessionHolder(const LogSessionHolder&) = delete;
    LogSessionHolder& operator=(const LogSessionHolder&) = delete;
    // Whatever is left goes unreported.
    ~LogSessionHolder() { Free(); }

    // 1 when this made the log (and began a session unless the code has kNoSessionBit); 0
    // when there was one already.
    int32_t Begin(int32_t code) {
        // Logs do not nest. The caller that got 1 is the one that has to call End; whoever got 0
        // is a guest in a log that is already running.
        if (log_ != nullptr) return 0;
        log_ = NewMessageLog(&BroadcastLogChange);
        if (log_ == nullptr) return 0;
        owned_ = true;
        begun_ = false;
        BeginSession(code);
        return 1;
    }
    // Begins a session on a log that has none yet.
    void BeginSession(int32_t code) {
        // The first code wins. A data session starts with kNoSessionBit and so has no session yet;
        // the first operation inside it names the session, and the codes of later operations are
        // ignored until End.
        if (log_ == nullptr || begun_ || (code & kNoSessionBit) != 0) return;
        BeginLogSession(log_, static_cast<LogMessageID>(code), FacadeLogLevel());
        begun_ = true;
    }
    // Ends the session and frees the log; with the result asked, the text goes to the
    // calling thread: kSuccess for none, kLogTopMessageError otherwise.
    ErrorCode End(bool withResult) {
        if (log_ == nullptr || !owned_) return kSuccess;
        ustring text;
        // The text has to be fetched before Free disposes of the log. When no session was begun it
        // stays empty, which counts as success below.
        if (begun_) EndLogSession(log_, &text);
        Free();
        if (!withResult) return kSuccess;
        return SetLogErrorText(text.data(), text.size());
    }
    ZuMessageLog* Log() const { return log_; }

private:
    // All three members are reset, so the same holder can begin again. The facade relies on this,
    // since its one holder serves each data session and document update in turn.
    void Free() {
        if (log_ != nullptr && owned_) DisposeMessageLog(log_);
        log_ = nullptr;
        owned_ = false;
        begun_ = false;
    }

    ZuMessageLog* log_ = nullptr;
    bool owned_ = false;
    bool begun_ = false;
};

// The log of one operation: the data session's when one is open (the operation then
// returns kSuccess and the text waits for EndDataSession), else one of its own.
class ScopedLogSession {
public:
    // Whether the facade's log is used is settled here: own_ begins only when the facade has none,
    // so End knows whose result it has to report.
    ScopedLogSession(LogSessionHolder& facade, int32_t code) : facade_(facade) {
        if (facade_.Log() != nullptr) {
            facade_.BeginSession(code);
        } else {
            (void)own_.Begin(code);
        }
    }
    ZuMessageLog* Log() const { return facade_.Log() != nullptr ? facade_.Log() : own_.Log(); }
    // When the facade's log is in use, own_ is empty and its End gives kSuccess without touching
    // the shared log. A failed operation inside a data session therefore returns kSuccess too.
    [[nodiscard]] ErrorCode End() { return own_.End(true); }

private:
    LogSessionHolder& facade_;
    LogSessionHolder own_;
};

// ---- The facade ----

class VellacordFacade final : public CPMUnknown<IVellacordFacade> {
public:
    explicit VellacordFacade(IPMUnknown* boss) : CPMUnknown(boss) {}

    bool IsDDInEffect() override { return HaveCurrentDD(); }
    IDFile GetDDSetFolder() override;
    PMString GetDocumentDDSet(IDocument* document) override;
    PMString GetDDSetName() override;
    PMString GetDDName() override;
    ErrorCode OpenDD(const AFile& file) override;
    PMString GetMapName() override;
    int32_t SelectMap(const PMString& mapName) override;
    bool GetMapNameAt(PMString& name, int32_t index) override;
    bool GetPriceStyleNameAt(PMString& name, int32_t index) override;
    bool GetOdbcConnectionInfo(PMString& dataSource, PMString& user, PMString& password) override;
    bool IsOdbcLoginNeeded() override;
    bool UsesInDesignTags() override;
    bool GetKeyPrefix(PMString& prefix) override;
    bool TakeKeyPrefix(PMString& key) override;
    bool NormalizeKey(PMString& key) override;
    bool NormalizeFieldName(PMString& name) override;
    bool GetFieldInfoAt(DDFieldInfo* info, int32_t index) override;
    int32_t GetFieldInfo(DDFieldInfo* info, const PMString& name) override;

    bool IsSourceOpen(int32_t kind) override { return OpenSource(kind) != nullptr; }
    // Kinds above the workbook's are answered with false before IsOnlineDataKind is asked.
    bool IsOnlineKind(int32_t kind) override { return kind <= kExcelWorkbookKind && IsOnlineDataKind(kind); }
    bool GetSourceName(PMString& name, int32_t kind) override;
    ErrorCode OpenSnapshot(const AFile& file, bool partial, bool forUpdate, bool writeBack) override;
    ErrorCode CloseSnapshot() override;
    ErrorCode OpenWorkbook(const AFile& file, bool partial, int16_t forUpdate,
                           VellacordWorksheetChooser chooser) override;
    ErrorCode CloseWorkbook() override;
    ErrorCode OpenOdbc(const PMString& user, const PMString& password) override;
    ErrorCode OpenOdbcFromDD() override;
    ErrorCode CloseOdbc() override;

    ErrorCode UpdateTextRangeFromData(const UIDRef& story, const RangeData& range, int32_t kind) override {
        return TextRangeUpdate(story, range, kind, kUpdateDocumentFromData, FromDataFlags(kind));
    }
    ErrorCode UpdateCellsFromData(const UIDRef& table, const GridArea& area, int32_t kind) override {
        return CellsUpdate(table, area, kind, kUpdateDocumentFromData, FromDataFlags(kind));
    }
    ErrorCode UpdateItemFromData(const UIDRef& item, int32_t kind) override {
        return ItemUpdate(item, kind, kUpdateDocumentFromData, FromDataFlags(kind));
    }
    ErrorCode UpdateStoryFromData(IDocument* document, int32_t kind, const PMString& key) override {
        return KeyUpdate(document, kind, key, kUpdateDocumentFromData, FromDataFlags(kind));
    }
    ErrorCode UpdateDocumentFromData(IDocument* document, int32_t kind, IVellacordIOAgent* agent) override {
        // The purpose only reaches the agent, and only when the source is not open yet and has to
        // be opened for this update.
        return DocumentUpdate(document, kind, kUpdateDocumentFromData, FromDataFlags(kind), IVellacordIOAgent::kRead,
                              agent);
    }
    ErrorCode UpdateDataFromTextRange(const UIDRef& story, const RangeData& range, int32_t kind, bool create) override {
        return TextRangeUpdate(story, range, kind, kUpdateDataFromDocument, CreateFlags(create));
    }
    ErrorCode UpdateDataFromCells(const UIDRef& table, const GridArea& area, int32_t kind, bool create) override {
        return CellsUpdate(table, area, kind, kUpdateDataFromDocument, CreateFlags(create));
    }
    ErrorCode UpdateDataFromItem(const UIDRef& item, int32_t kind, bool create) override {
        return ItemUpdate(item, kind, kUpdateDataFromDocument, CreateFlags(create));
    }
    ErrorCode UpdateDataFromStory(IDocument* document, int32_t kind, bool create, const PMString& key) override {
        return KeyUpdate(document, kind, key, kUpdateDataFromDocument, CreateFlags(create));
    }
    ErrorCode UpdateDataFromDocument(IDocument* document, int32_t kind, bool createDestination, bool createRecords,
                                     IVellacordIOAgent* agent) override {
        // The two create arguments act at different levels: createRecords becomes a flag of the
        // walk, while createDestination only tells the agent whether to create the source or open
        // it for update. With a source already open, createDestination has no effect.
        return DocumentUpdate(document, kind, kUpdateDataFromDocument, CreateFlags(createRecords),
                              createDestination ? IVellacordIOAgent::kCreate : IVellacordIOAgent::kUpdate, agent);
    }

    // Gives 1 when the log was made and 0 when one was running already. A second begin adds no
    // level, so a single EndDataSession ends the session for everybody.
    int32_t BeginDataSession() override { return holder_.Begin(kNoSessionBit); }
    ErrorCode EndDataSession() override;
    ErrorCode StampDocumentDDSet(IDocument* document, bool force) override;
    int32_t IsCurrentDD(const PMString& name) override;

private:
    static UpdateFlags CreateFlags(bool create) { return create ? kUpdateCreateRecords : 0; }
    static LogMessageID ItemSession(UpdateMode mode) {
        return mode == kUpdateDataFromDocument ? kSessionInteractiveToData : kSessionInteractiveFromData;
    }

    // Runs one item-level walk in the sequence "43A1cUpOp" on the document with the
    // monitor of the walk key; nothing without an open source of the kind.
    template <class Walk>
    ErrorCode ItemLevelUpdate(int32_t kind, UpdateMode mode, const char* walkKey, Walk&& walk);
    ErrorCode TextRangeUpdate(const UIDRef& story, const RangeData& range, int32_t kind, UpdateMode mode,
                              UpdateFlags flags);
    ErrorCode CellsUpdate(const UIDRef& table, const GridArea& area, int32_t kind, UpdateMode mode, UpdateFlags flags);
    ErrorCode ItemUpdate(const UIDRef& item, int32_t kind, UpdateMode mode, UpdateFlags flags);
    ErrorCode KeyUpdate(IDocument* document, int32_t kind, const PMString& key, UpdateMode mode, UpdateFlags flags);
    ErrorCode DocumentUpdate(IDocument* document, int32_t kind, UpdateMode mode, UpdateFlags flags, int32_t purpose,
                             IVellacordIOAgent* agent);
    // Closes the kind's source through the close operation of its kind.
    void CloseByKind(int32_t kind);

    // The log shared by a data session or a document update. While it exists, each
    // ScopedLogSession writes into it instead of making its own.
    LogSessionHolder holder_;
};

IDFile VellacordFacade::GetDDSetFolder() {
    IDFile folder;
    if (DataDescriptor* dd = CurrentDD()) dd->ddSetFolder.GetIDFile(folder);
    return folder;
}

PMString VellacordFacade::GetDocumentDDSet(IDocument* document) {
    // Reads the name recorded in the document's workspace, which need not be the set now in
    // effect. A missing document or a missing record gives an empty string.
    InterfacePtr<IStringData> recorded(document != nullptr ? document->GetDocWorkSpace() : UIDRef(), kDDFileNameIID);
    return NotTranslatable(recorded ? recorded->GetString().View() : std::u16string_view());
}

PMString VellacordFacade::GetDDSetName() {
    DataDescriptor* dd = CurrentDD();
    if (dd == nullptr) return NotTranslatable({});
    // Zero-filled, so that it reads as an empty name if nothing is written. The call below needs
    // its leading colons, because the plain name would find this method instead of the free
    // function.
    char16_t name[kDDNameUnits] = {};
    ::GetDDSetName(name, dd);
    return NotTranslatable(UnitsOf(name));
}

PMString VellacordFacade::GetDDName() {
    DataDescriptor* dd = CurrentDD();
    if (dd == nullptr) return NotTranslatable({});
    char16_t name[kDDNameUnits] = {};
    ::GetDDName(name, dd);
    return NotTranslatable(UnitsOf(name));
}

ErrorCode VellacordFacade::OpenDD(const AFile& file) {
    // A log of its own even during a data session, unlike the source operations, so the caller
    // learns at once whether the descriptor could be read.
    LogSessionHolder own;
    (void)own.Begin(kSessionUseDD);
    ZuMessageLog* log = own.Log();
    // The snapshot is closed before the new descriptor is read, so it is gone even when the read
    // fails.
    CloseSnapshotSource(log);
    ZuFile folder;
    SetFileFrom(folder, file);
    ustring leaf;
    // The leaf has to be taken before the last component is removed from the same buffer. For a
    // file "main" in the folder "Shop", leaf becomes "main" and folder then ends at "Shop".
    PathLeafName(folder.Path(), leaf);
    RemoveLastPathComponent(folder.PathBuffer());
    DataDescriptor* dd = nullptr;
    // The current descriptor is replaced only after a successful read; otherwise the reason is in
    // the log and comes back through End.
    if (ReadDataDescriptor(dd, folder, leaf.c_str(), nullptr, nullptr, false, log)) SetCurrentDD(dd, log);
    return own.End(true);
}

PMString VellacordFacade::GetMapName() {
    DataDescriptor* dd = CurrentDD();
    return NotTranslatable(dd != nullptr ? UnitsOf(dd->mapName) : std::u16string_view());
}

// Gives 0 when the map was selected and 1 when it was not or when there is no descriptor. The
// descriptor tuple is stored in either case.
int32_t VellacordFacade::SelectMap(const PMString& mapName) {
    DataDescriptor* dd = CurrentDD();
    int32_t result = 1;
    if (dd != nullptr) {
        const std::u16string name(CutUnits(mapName.View(), kNameUnits));
        if (SelectDDMap(dd, name.c_str())) result = 0;
    }
    StoreCurrentDDTuple(nullptr);
    return result;
}

bool VellacordFacade::GetMapNameAt(PMString& name, int32_t index) {
    char16_t buffer[kDDFieldUnits] = {};
    if (!GetDDMapName(buffer, CurrentDD(), index)) return false;
    // Appends to the caller's string instead of replacing it, so the caller passes an empty one.
    // GetPriceStyleNameAt, GetKeyPrefix and GetSourceName do the same.
    name.Append(UnitsOf(buffer));
    name.SetTranslatable(false);
    return true;
}

bool VellacordFacade::GetPriceStyleNameAt(PMString& name, int32_t index) {
    DataDescriptor* dd = CurrentDD();
    // The style list may be absent altogether, so it is tested before its size is read. A false
    // also tells a caller that counts up from 0 where the list ends.
    if (dd == nullptr || !dd->priceStyles || index < 0 ||
        static_cast<std::size_t>(index) >= dd->priceStyles->styles.size())
        return false;
    name.Append(UnitsOf(dd->priceStyles->styles[static_cast<std::size_t>(index)].name));
    name.SetTranslatable(false);
    return true;
}

bool VellacordFacade::GetOdbcConnectionInfo(PMString& dataSource, PMString& user, PMString& password) {
    DataDescriptor* dd = CurrentDD();
    // An empty data source name means that the descriptor sets up no ODBC source.
    if (dd == nullptr || dd->odbcDsn[0] == 0) return false;
    const std::u16string_view dsn = UnitsOf(dd->odbcDsn);
    // A connection string may carry a password: the user sees only that there is one.
    dataSource = IsConnectionString(dsn) ? PMString("43A1conn") : NotTranslatable(dsn);
    // A lone question mark in the descriptor stands for a value to be asked for at login, so the
    // caller gets an empty string to fill in rather than the mark itself.
    auto asked = [](const char16_t* value) {
        const std::u16string_view text = UnitsOf(value);
        return NotTranslatable(text == u"?" ? std::u16string_view() : text);
    };
    user = asked(dd->odbcUser);
    password = asked(dd->odbcPassword);
    return true;
}

bool VellacordFacade::IsOdbcLoginNeeded() {
    DataDescriptor* dd = CurrentDD();
    if (dd == nullptr || dd->odbcDsn[0] == 0) return false;
    // Only a value that is exactly one question mark counts. OpenOdbcFromDD relies on this test to
    // avoid sending the mark as a real user name or password.
    return UnitsOf(dd->odbcUser) == u"?" || UnitsOf(dd->odbcPassword) == u"?";
}

bool VellacordFacade::UsesInDesignTags() {
    DataDescriptor* dd = CurrentDD();
    return dd != nullptr && dd->tagFormat == kDDHostTags;
}

bool VellacordFacade::GetKeyPrefix(PMString& prefix) {
    DataDescriptor* dd = CurrentDD();
    if (dd == nullptr) return false;
    prefix.Append(UnitsOf(dd->keyPrefix));
    prefix.SetTranslatable(false);
    return true;
}

// Splits the key at the first delimiter, keeps the front part with its delimiter in the descriptor
// and hands back the rest. With a hyphen as delimiter, "AB-123" gives at 2 and prefixUnits 3, so
// keyPrefix becomes "AB-" and key "123". Without a delimiter in the key, nothing changes and the
// answer is false.
bool VellacordFacade::TakeKeyPrefix(PMString& key) {
    DataDescriptor* dd = CurrentDD();
    if (dd == nullptr || dd->keyPrefixDelimiter == 0) return false;
    const std::u16string text(key.View());
    std::size_t at = std::u16string::npos;
    const auto separator = static_cast<char32_t>(dd->keyPrefixDelimiter);
    if (separator <= 0xFFFF) {
        at = text.find(static_cast<char16_t>(separator));
    } else {
        // A delimiter above 0xFFFF takes two UTF-16 units and is searched for as a pair. For
        // 0x1F600 the offset is 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits
        // 0x200 give 0xDE00.
        const char16_t pair[2] = {static_cast<char16_t>(0xD800 + ((separator - 0x10000) >> 10)),
                                  static_cast<char16_t>(0xDC00 + ((separator - 0x10000) & 0x3FF))};
        at = text.find(std::u16string_view(pair, 2));
    }
    if (at == std::u16string::npos) return false;
    const std::size_t separatorUnits = separator <= 0xFFFF ? 1 : 2;
    const std::size_t prefixUnits = at + separatorUnits;
    // A key that starts with the delimiter clears the stored prefix: "-123" leaves keyPrefix empty
    // and gives "123".
    if (at == 0) {
        std::fill(std::begin(dd->keyPrefix), std::end(dd->keyPrefix), u'\0');
    } else if (prefixUnits < kDDFieldUnits) {
        // The copy adds no terminator. The fill supplies it, together with the strict length test
        // above, which leaves at least one zero after the prefix, and it also removes the tail of
        // a longer earlier prefix.
        std::fill(std::begin(dd->keyPrefix), std::end(dd->keyPrefix), u'\0');
        text.copy(dd->keyPrefix, prefixUnits);
    }
    // The view points into text, the local copy, so assigning to key cannot pull the characters
    // away from under it.
    key = NotTranslatable(std::u16string_view(text).substr(prefixUnits));
    return true;
}

bool VellacordFacade::NormalizeKey(PMString& key) {
    DataDescriptor* dd = CurrentDD();
    if (dd == nullptr) return false;
    // The cut comes before the normalizing, in the same order as for the filter in KeyUpdate, so
    // that a key treated here and one given to a story update end up alike.
    ustring text(CutUnits(key.View(), kKeyUnits));
    NormalizeKeyForDD(text, dd);
    key = NotTranslatable(text);
    return true;
}

bool VellacordFacade::NormalizeFieldName(PMString& name) {
    // Needs no descriptor, unlike NormalizeKey, and therefore always succeeds.
    ustring text(CutUnits(name.View(), kNameUnits));
    NormalizeKeyText(text, true);
    name = NotTranslatable(text);
    return true;
}

// The index must be a valid field number; both callers make sure of it. The flags are independent
// bits: a linkFlags of 0x05 sets reported and tagged and leaves priced and plainTags clear.
void MakeDDFieldInfo(DDFieldInfo& info, const DataDescriptor& dd, int32_t index, int32_t subfield) {
    const DDFieldSpec& field = dd.fields[static_cast<std::size_t>(index)];
    info.isKey = index == dd.keyField ? 1 : 0;
    info.reported = (field.linkFlags & 0x01) != 0;
    info.priced = (field.linkFlags & 0x02) != 0;
    info.tagged = (field.linkFlags & 0x04) != 0;
    info.plainTags = (field.linkFlags & 0x08) != 0;
    info.repeating = (field.valueFlags & 0x02) != 0;
    info.global = (field.valueFlags & 0x04) != 0;
    info.addable = (field.valueFlags & 0x08) != 0;
    info.subfield = subfield;
    info.defaultKeySource = field.defaultKeySource;
    info.fieldName = NotTranslatable(UnitsOf(field.name));
    info.priceStyleName = NotTranslatable(UnitsOf(field.priceStyle));
}

bool VellacordFacade::GetFieldInfoAt(DDFieldInfo* info, int32_t index) {
    DataDescriptor* dd = CurrentDD();
    if (dd == nullptr || index < 0 || index >= dd->fieldCount) return false;
    // The info may be null, which makes the call a plain test whether the field exists. Here the
    // subfield is always 0, since an index names a whole field.
    if (info != nullptr) MakeDDFieldInfo(*info, *dd, index, 0);
    return true;
}

// Gives 0 when the field was found, 1 when there is no such field or no descriptor, and 2 when the
// split of the name into field and subfield reports its second outcome. The info is filled only
// for 0.
int32_t VellacordFacade::GetFieldInfo(DDFieldInfo* info, const PMString& name) {
    DataDescriptor* dd = CurrentDD();
    if (dd == nullptr) return 1;
    const std::u16string text(CutUnits(name.View(), kNameUnits));
    // The whole name is tried first, so a field whose own name looks like a field with a subfield
    // is found as it stands. Only after that is the name split and the field part looked up.
    int16_t index = FindDDField(dd, text.c_str());
    int32_t subfield = 0;
    if (index < 0) {
        char16_t field[kTagFieldUnits] = {};
        switch (SplitFieldSubfield(field, &subfield, text.c_str())) {
            case 1: index = FindDDField(dd, field); break;
            case 2: return 2;
            default: break;
        }
    }
    if (index < 0) return 1;
    if (info != nullptr) MakeDDFieldInfo(*info, *dd, index, subfield);
    return 0;
}

bool VellacordFacade::GetSourceName(PMString& name, int32_t kind) {
    // These two kinds have fixed names and are answered before the check for an open source, so
    // they succeed even with nothing open.
    if (kind == kFileMakerProKind || kind == kFileMakerProRuntimeKind) {
        name.Append(std::u16string_view(kind == kFileMakerProKind ? u"FileMaker Pro(r)" : u"FileMaker Pro(r) Runtime"));
        name.SetTranslatable(false);
        return true;
    }
    DataSource* source = OpenSource(kind);
    if (source == nullptr) return false;
    if (kind == kODBCKind) {
        name.Append(OdbcDisplayName(*source).View());
    } else {
        ustring path;
        PathOrFolderToWString(source->file.Path(), path, true);
        name.Append(path);
        // WorkbookOf is asked only for the workbook kind. With a sheet titled "Prices" the name
        // becomes the path followed by " (Prices)".
        const WorkbookSource* workbook = kind == kExcelWorkbookKind ? WorkbookOf(*source) : nullptr;
        if (workbook != nullptr && !workbook->sheetTitle.empty()) {
            name.Append(std::u16string_view(u" ("));
            name.Append(FromUtf8(workbook->sheetTitle));
            name.Append(std::u16string_view(u")"));
        }
    }
    name.SetTranslatable(false);
    return true;
}

ErrorCode VellacordFacade::OpenSnapshot(const AFile& file, bool partial, bool forUpdate, bool writeBack) {
    ScopedLogSession session(holder_, kSessionOpenSnapshot);
    gPartial = partial;
    ZuFile snapshot;
    SetFileFrom(snapshot, file);
    (void)OpenCurrentSnapshot(snapshot, forUpdate, writeBack, session.Log());
    // The result of the open itself is dropped, because its failures are in the log and End turns
    // them into the return value. End also comes before the broadcast, so a log made for this call
    // is already closed when the observers run.
    const ErrorCode result = session.End();
    BroadcastDataSourceChange();
    return result;
}

ErrorCode VellacordFacade::CloseSnapshot() {
    ScopedLogSession session(holder_, kSessionCloseSnapshot);
    CloseSnapshotSource(session.Log());
    const ErrorCode result = session.End();
    BroadcastDataSourceChange();
    return result;
}

ErrorCode VellacordFacade::OpenWorkbook(const AFile& file, bool partial, int16_t forUpdate,
                                        VellacordWorksheetChooser chooser) {
    ScopedLogSession session(holder_, kSessionOpenSnapshot);
    gPartial = partial;
    const DataDescriptor* dd = CurrentDD();
    // There is one slot for the workbook kind, so the old workbook is closed before the new one is
    // opened. It stays closed if the open fails.
    CloseDataSource(kExcelWorkbookKind, dd, session.Log());
    ZuFile workbook;
    SetFileFrom(workbook, file);
    (void)OpenWorkbookSource(kExcelWorkbookKind, workbook, chooser != nullptr ? &WrapWorkbookChooser : nullptr,
                             reinterpret_cast<void*>(chooser), forUpdate != 0, dd, session.Log());
    const ErrorCode result = session.End();
    BroadcastDataSourceChange();
    return result;
}

ErrorCode VellacordFacade::CloseWorkbook() {
    ScopedLogSession session(holder_, kSessionCloseSnapshot);
    CloseDataSource(kExcelWorkbookKind, CurrentDD(), session.Log());
    const ErrorCode result = session.End();
    BroadcastDataSourceChange();
    return result;
}

ErrorCode VellacordFacade::OpenOdbc(const PMString& user, const PMString& password) {
    ScopedLogSession session(holder_, kSessionOpenOdbc);
    (void)OpenCurrentOdbc(user.View(), password.View(), session.Log());
    const ErrorCode result = session.End();
    BroadcastDataSourceChange();
    return result;
}

ErrorCode VellacordFacade::OpenOdbcFromDD() {
    // Tested before the log session begins, so this code reaches the caller directly even inside a
    // data session, and no change is broadcast. The caller can then ask for the login and call
    // OpenOdbc.
    if (IsOdbcLoginNeeded()) return kOdbcLoginNeededError;
    ScopedLogSession session(holder_, kSessionOpenOdbc);
    DataDescriptor* dd = CurrentDD();
    const std::u16string user(dd != nullptr ? UnitsOf(dd->odbcUser) : std::u16string_view());
    const std::u16string password(dd != nullptr ? UnitsOf(dd->odbcPassword) : std::u16string_view());
    (void)OpenCurrentOdbc(user, password, session.Log());
    const ErrorCode result = session.End();
    BroadcastDataSourceChange();
    return result;
}

ErrorCode VellacordFacade::CloseOdbc() {
    ScopedLogSession session(holder_, kSessionCloseOdbc);
    CloseOdbcSource(session.Log());
    const ErrorCode result = session.End();
    BroadcastDataSourceChange();
    return result;
}

template <class Walk>
ErrorCode VellacordFacade::ItemLevelUpdate(int32_t kind, UpdateMode mode, const char* walkKey, Walk&& walk) {
    ScopedLogSession session(holder_, ItemSession(mode));
    DataSource* source = OpenSource(kind);
    // Without an open source there is no walk and no log entry from here, so the result is
    // success.
    if (source != nullptr) {
        // The monitor lives only for this block, and the targets hold its address, so a walk must
        // not keep them after it returns.
        XItemWalkerProgressMonitor monitor(walkKey, kind, mode);
        const UpdateTargets targets{CurrentDD(), source, source, session.Log(), &monitor};
        walk(targets);
    }
    return session.End();
}

// The walk over one XDocument in the sequence "43A1cUpOp".
template <class Walk>
void InUpdateLinksSequence(XDocument* document, Walk&& walk) {
    InterfacePtr<IDocument> host(document->QueryHostDocument());
    UpdateSequence* sequence = nullptr;
    BeginUpdateSequence(sequence, host.get(), kUpdateLinksSequenceKey);
    // An early return inside a walk leaves only its lambda, so the sequence begun above is still
    // ended.
    walk();
    (void)EndUpdateSequence(sequence);
}

ErrorCode VellacordFacade::TextRangeUpdate(const UIDRef& story, const RangeData& range, int32_t kind,
                                           UpdateMode mode, UpdateFlags flags) {
    return ItemLevelUpdate(kind, mode, kWalkText, [&](const UpdateTargets& targets) {
        ZuRefPtr<XStory> text(XStory::CreateStoryForRange(story, range));
        if (!text) return;
        // The document is borrowed from the story, which is why it is not released here, unlike in
        // the walks that create an XDocument themselves.
        XDocument* document = static_cast<XDocument*>(text->GetDocument());
        InUpdateLinksSequence(document, [&] {
            ZuPageItem frame;
            bool beyond = false;
            // The links are reached through the frame that shows the start of the range. If there
            // is no such frame, nothing is updated.
            if (!text->GetFrameAt(&frame, range.start, &beyond)) return;
            (void)XPageItem(frame).UpdateTextRangeLinks(range.start, range.end, mode, flags, targets);
        });
    });
}

ErrorCode VellacordFacade::CellsUpdate(const UIDRef& table, const GridArea& area, int32_t kind, UpdateMode mode,
                                       UpdateFlags flags) {
    return ItemLevelUpdate(kind, mode, kWalkTable, [&](const UpdateTargets& targets) {
        // The reference from new is held until the sequence has ended and is given up by
        // ReleaseDocumentRef below. The area limits the walk to these cells, whereas ItemUpdate
        // passes null for a whole table.
        XDocument* document = new XDocument(table.GetDataBase());
        InUpdateLinksSequence(document, [&] {
            (void)XTableItem(ZuTableModel(document, table.GetUID())).UpdateLinks(&area, mode, flags, targets);
        });
        ReleaseDocumentRef(document);
    });
}

ErrorCode VellacordFacade::ItemUpdate(const UIDRef& item, int32_t kind, UpdateMode mode, UpdateFlags flags) {
    InterfacePtr<IPMUnknown> spread(item, kSpreadIID);
    InterfacePtr<IPMUnknown> table(item, kTableModelIID);
    // A spread is tested first, then a table, and anything else is treated as a frame. The walk
    // below branches in the same order, so the monitor's key and the actual walk agree.
    const char* walkKey = spread ? kWalkSpread : table ? kWalkTable : kWalkFrame;
    return ItemLevelUpdate(kind, mode, walkKey, [&](const UpdateTargets& targets) {
        XDocument* document = new XDocument(item.GetDataBase());
        InUpdateLinksSequence(document, [&] {
            if (spread) {
                const int32_t index = document->GetSpreadIndex(item.GetUID());
                // A negative index means that the spread was not found in the document, and the
                // walk is skipped.
                if (index >= 0) (void)document->UpdateSpreadLinks(index, mode, flags, targets);
            } else if (table) {
                (void)XTableItem(ZuTableModel(document, item.GetUID())).UpdateLinks(nullptr, mode, flags, targets);
            } else {
                (void)XPageItem(ZuPageItem(document, item.GetUID())).UpdateLinks(mode, flags, targets);
            }
        });
        ReleaseDocumentRef(document);
    });
}

ErrorCode VellacordFacade::KeyUpdate(IDocument* document, int32_t kind, const PMString& key, UpdateMode mode,
                                     UpdateFlags flags) {
    return ItemLevelUpdate(kind, mode, kWalkDocument, [&](const UpdateTargets& targets) {
        if (document == nullptr) return;
        // Cut and normalized in the same way as in NormalizeKey, so the filter has the form of the
        // descriptor's keys. DocumentUpdate passes null at this place to walk without a filter.
        ustring filter(CutUnits(key.View(), kKeyUnits));
        NormalizeKeyForDD(filter, targets.dd);
        XDocument* walked = new XDocument(document);
        InUpdateLinksSequence(walked, [&] {
            (void)UpdateDocumentLinks(walked, true, -1, -1, filter.c_str(), mode, flags, targets);
        });
        ReleaseDocumentRef(walked);
    });
}

ErrorCode VellacordFacade::DocumentUpdate(IDocument* document, int32_t kind, UpdateMode mode, UpdateFlags flags,
                                          int32_t purpose, IVellacordIOAgent* agent) {
    // The facade's own holder, so that the agent's opens log into this update's log; inside
    // a data session the update logs into the session's and leaves the result to its end.
    const LogMessageID code = mode == kUpdateDataFromDocument ? kSessionUpdateData : kSessionUpdateDocument;
    // Only the call that made the log ends it. Inside a data session mine is false, and finish
    // leaves the log alone and gives kSuccess.
    const bool mine = holder_.Begin(code) == 1;
    if (!mine) holder_.BeginSession(code);
    auto finish = [&] { return mine ? holder_.End(true) : kSuccess; };

    bool opened = false;
    if (OpenSource(kind) == nullptr) {
        // Set before the agent is asked, so that the source is closed again after the walk. One
        // that was open beforehand stays open.
        opened = true;
        // The agent calls back into this facade to open the source. Those opens find the log in
        // holder_ and return kSuccess even when they fail, so only the second look at the slot
        // shows whether there is a source now.
        if (agent != nullptr) agent->OpenDataSource(kind, purpose, this);
        if (OpenSource(kind) == nullptr) return finish();
    }
    // The hooks run only for updates of the document from data, and only when the preference asks
    // for them.
    const bool announce = agent != nullptr && mode == kUpdateDocumentFromData && SessionPrefs().announceUpdate != 0;
    const UIDRef documentRef = document != nullptr ? GetUIDRef(document) : UIDRef();
    if (announce) agent->DocumentUpdateHook(documentRef, IVellacordIOAgent::kBeforeWalk);

    // Stays null without a document. The walk is then skipped, while the hooks and the closing of
    // the source still run.
    UpdateSequence* sequence = nullptr;
    if (document != nullptr) {
        XDocument* walked = new XDocument(document);
        BeginUpdateSequence(sequence, document, kUpdateDocumentSequenceKey);
        {
            XItemWalkerProgressMonitor monitor(kWalkDocument, kind, mode);
            // Looked up again after the agent's open and its first hook, so the walk uses the
            // source that is in the slot now.
            DataSource* source = OpenSource(kind);
            const UpdateTargets targets{CurrentDD(), source, source, holder_.Log(), &monitor};
            (void)UpdateDocumentLinks(walked, true, -1, -1, nullptr, mode, flags, targets);
        }
        ReleaseDocumentRef(walked);
    }
    if (announce) agent->DocumentUpdateHook(documentRef, IVellacordIOAgent::kAfterWalk);
    // The source is closed while the sequence is still open, and finish comes last, so that what
    // the close reports is still part of this update's result.
    if (opened) CloseByKind(kind);
    if (sequence != nullptr) (void)EndUpdateSequence(sequence);
    return finish();
}

void VellacordFacade::CloseByKind(int32_t kind) {
    // The close logs into the update's log, which holds the result.
    switch (kind) {
        case kSnapshotFileKind: (void)CloseSnapshot(); break;
        case kODBCKind: (void)CloseOdbc(); break;
        case kExcelWorkbookKind: (void)CloseWorkbook(); break;
        // Kinds without a close operation in this facade are left as they are.
        default: break;
    }
}

ErrorCode VellacordFacade::EndDataSession() {
    // An end without a begin is reported as an error of its own instead of passing as an empty,
    // successful session.
    if (holder_.Log() == nullptr) {
        return SetLogErrorText(kPanicText, std::char_traits<char16_t>::length(kPanicText));
    }
    return holder_.End(true);
}

ErrorCode VellacordFacade::StampDocumentDDSet(IDocument* document, bool force) {
    if (document == nullptr || CurrentDD() == nullptr) return kFailure;
    // A name already recorded is kept unless the caller forces a new one, so calling this
    // repeatedly does not change the document again.
    if (!force && !GetDocumentDDSet(document).empty()) return kSuccess;
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kSetDDSetCmdBoss));
    InterfacePtr<IStringData> name(command, IStringData::kIID);
    if (!command || !name) return kFailure;
    // The document is changed through a command, as the host requires for its model. The item list
    // names the document and the string data carries the set name, and both must be set before the
    // command is processed.
    command->SetItemList(UIDList(GetUIDRef(document)));
    name->Set(GetDDSetName());
    return CmdUtils::ProcessCommand(command);
}

// Without a current descriptor the answer is 1, the same as for a match, so 0 means that a
// descriptor is in effect and has another name.
int32_t VellacordFacade::IsCurrentDD(const PMString& name) {
    DataDescriptor* dd = CurrentDD();
    if (dd == nullptr) return 1;
    const std::u16string text(name.View());
    return MatchesDDName(text.c_str(), dd) ? 1 : 0;
}

}  // namespace

// Ties the class to its implementation ID, through which the host creates the facade on its boss.
REGISTER_IMPLEMENTATION(VellacordFacade, kVellacordFacadeImpl)
