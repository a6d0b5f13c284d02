// The scripted update: the run of one update method from its parameters, with its own data
// descriptor, source, log session and undo step.
#include "datalink/plugin/scripted_update.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/odbc/odbc_source.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "datalink/engine/sources/workbook/workbook_source.h"
#include "datalink/engine/update/item_walker_progress_monitor.h"
#include "datalink/engine/update/update_sequence.h"
#include "datalink/engine/update/update_walker.h"
#include "datalink/plugin/error_string_service.h"
#include "datalink/plugin/script_providers.h"
#include "datalink/plugin/vellacord_suite.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/base/mac_memory.h"
#include "framework/document/page_item_iterators.h"
#include "framework/files/mac_files.h"
#include "host/compose/text_frames.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/script/script_utils.h"
#include "host/select/selection.h"
#include "host/text/text_model.h"

namespace {

// Parameters.
constexpr ScriptID kParamDirect = kScriptDirectParameter;
constexpr ScriptID kParamUpdateKeys = "PLku"_4cc;
constexpr ScriptID kParamCreateRecords = "PLrc"_4cc;
constexpr ScriptID kParamDDSet = "PLds"_4cc;
constexpr ScriptID kParamDDName = "PLdd"_4cc;
constexpr ScriptID kParamDDContents = "PLdc"_4cc;
constexpr ScriptID kParamMapName = "PLdm"_4cc;
constexpr ScriptID kParamIgnoreMasters = "PLim"_4cc;
constexpr ScriptID kParamCurrentGroup = "PLsg"_4cc;
constexpr ScriptID kParamCurrentFrame = "PLsf"_4cc;
constexpr ScriptID kParamFirstPage = "PLfp"_4cc;
constexpr ScriptID kParamLastPage = "PLlp"_4cc;
constexpr ScriptID kParamFirstSpread = "PLfs"_4cc;
constexpr ScriptID kParamLastSpread = "PLls"_4cc;
constexpr ScriptID kParamIgnorePictures = "PLip"_4cc;
constexpr ScriptID kParamIgnoreHidden = "PLih"_4cc;
constexpr ScriptID kParamUnused = "PLdu"_4cc;
constexpr ScriptID kParamTransient = "PLfr"_4cc;
constexpr ScriptID kParamPartialNames = "PLfz"_4cc;
constexpr ScriptID kParamPathComponents = "PLpp"_4cc;
constexpr ScriptID kParamWorksheet = "PLwn"_4cc;
constexpr ScriptID kParamDsn = "PLdn"_4cc;
constexpr ScriptID kParamUser = "PLus"_4cc;
constexpr ScriptID kParamPassword = "PLpw"_4cc;
constexpr ScriptID kParamPartialData = "PLpd"_4cc;
constexpr ScriptID kParamWriteBack = "PLsc"_4cc;
constexpr ScriptID kParamDelimiter = "PLdf"_4cc;
constexpr ScriptID kParamNoQuote = "PLud"_4cc;

// Both tab IDs set a tab as field delimiter. They differ in the delimiter flags, where only the
// variant sets bit 0x10000 (see ReadParameters).
constexpr ScriptID kDelimiterTab = "dmTd"_4cc;
constexpr ScriptID kDelimiterTabVariant = "ftab"_4cc;
constexpr ScriptID kDelimiterComma = "comd"_4cc;

// The log session of a scripted run ("Batch update document from data", either way).
constexpr LogMessageID kScriptSessionName = 7;
// Messages of the run (entries of the messages list), all fatal.
constexpr LogMessageID kMsgNoDocument = 13;
// Fatal() logs the messages that take no arguments. kMsgBadDDSet takes a status number, the two
// worksheet messages take the descriptor, the workbook and the sheet, and kMsgCantUpdateObject
// takes an error text and an object name, so these call LogMessage with a matching format string.
constexpr LogMessageID kMsgBadSnapshotString = 14;
constexpr LogMessageID kMsgBadSnapshotFile = 15;
constexpr LogMessageID kMsgNoDDSet = 16;
constexpr LogMessageID kMsgBadDDSet = 17;
constexpr LogMessageID kMsgNoDDName = 18;
constexpr LogMessageID kMsgDDSetNotFolder = 19;
constexpr LogMessageID kMsgContentsWithoutName = 20;
constexpr LogMessageID kMsgMixedLimits = 21;
constexpr LogMessageID kMsgBadLimits = 22;
constexpr LogMessageID kMsgNoGroup = 23;
constexpr LogMessageID kMsgNoContentBox = 24;
constexpr LogMessageID kMsgMixedScopes = 25;
constexpr LogMessageID kMsgMissingWorksheet = 27;
constexpr LogMessageID kMsgBadWorksheetIndex = 28;
constexpr LogMessageID kMsgCantUpdateObject = 213;

constexpr std::size_t kNameUnits = 256;  // 255 units and the terminator

// For messages without arguments only: the empty format string leaves nothing to fill in.
void Fatal(ZuMessageLog* log, LogMessageID message) { LogMessage(log, kLogFatalError, nullptr, -1, 0, message, ""); }

// The request's parameters as the run reads them.
class Parameters {
public:
    explicit Parameters(const ScriptRequest* request) : request_(request) {}

    // Asks the request itself instead of the parameter map, and does not care about the type.
    // ReadParameters uses it to notice a limit that is present but cannot be read as an integer.
    bool Has(ScriptID id) const {
        ScriptData value;
        return request_->ExtractRequestData(id, &value) == kSuccess && value.HasValue();
    }
    // Null stands both for a missing parameter and for one without a value, so the typed readers
    // below need a single test.
    const ScriptData* Get(ScriptID id) const {
        const auto& all = request_->Parameters();
        const auto it = all.find(id);
        return it != all.end() && it->second.HasValue() ? &it->second : nullptr;
    }
    // A boolean parameter; false when absent or of another type.
    bool Bool(ScriptID id, bool* value) const {
        // An absent parameter leaves value as it was. Callers rely on this by putting the default
        // in first, as ReadParameters does with the create-records preference.
        const ScriptData* data = Get(id);
        return data != nullptr && data->GetBoolean(value) == kSuccess;
    }
    bool Int16(ScriptID id, int16_t* value) const {
        const ScriptData* data = Get(id);
        return data != nullptr && data->GetInt16(value) == kSuccess;
    }
    bool String(ScriptID id, std::u16string* value) const {
        const ScriptData* data = Get(id);
        // The type is tested before the read, so a number or a file given where a string is
        // expected counts as not given.
        return data != nullptr && data->GetType() == ScriptDataType::kString && data->GetString(value) == kSuccess;
    }

private:
    const ScriptRequest* request_;
};

// An override of a 16-bit session preference: written into the cached copy; changed tells
// whether anything differs from what was there.
void Override16(const Parameters& params, ScriptID id, int16_t& field, bool& changed) {
    // An absent parameter leaves both field and changed alone. changed is only set here and not
    // cleared, so one flag can gather several overrides: with field 0 and a true parameter, field
    // becomes 1 and changed true; a second call that finds its value already in place keeps
    // changed true.
    bool value = false;
    if (!params.Bool(id, &value)) return;
    const int16_t wanted = value ? 1 : 0;
    if (field != wanted) changed = true;
    field = wanted;
}

// A string parameter that fits units (else none); cut on code points all the same, so that a
// caller that takes a longer one never splits a pair.
bool FittingString(const Parameters& params, ScriptID id, std::size_t units, std::u16string* value) {
    std::u16string text;
    // A text that is too long is refused, not shortened: with units at 255, a text of 256 units
    // returns false and leaves value as it was.
    if (!params.String(id, &text) || text.size() > units) return false;
    *value = std::u16string(CutOnCodePoints(text, units));
    return true;
}

// The document of the run and whether it is a document-target run.
IDocument* FindDocument(const std::vector<ScriptObject>& targets, bool* documentTarget) {
    *documentTarget = false;
    // Needs at least one target, which ScriptedUpdate checks before it calls. Only the first
    // target decides the document; WalkTargets later compares the others with its database.
    const ScriptObject& first = targets.front();
    if (first.kind == ScriptObjectKind::kDocument && first.db != nullptr) {
        InterfacePtr<IDocument> document(first.db, first.db->GetRootUID(), IDocument::kIID);
        if (document) {
            *documentTarget = true;
            // The reference goes to the caller; ScriptedUpdate releases it at the end of the run.
            return document.forget();
        }
    }
    InterfacePtr<IScriptUtils> utils(UtilsBoss::QueryUtils<IScriptUtils>());
    if (utils) {
        // The target is an object inside a document. documentTarget stays false, so the run walks
        // the target objects and ReadParameters skips the page, spread, group and frame
        // parameters.
        if (IDocument* document = utils->QueryDocument(first)) return document;
    }
    InterfacePtr<IFrontDocumentUtils> front(UtilsBoss::QueryUtils<IFrontDocumentUtils>());
    InterfacePtr<IDocument> document(front ? front->QueryFrontDocument() : nullptr);
    // With no document to be had from the target, the front document is used and treated as if it
    // had been the target, so the scope parameters apply to it.
    if (document) *documentTarget = true;
    return document.forget();
}

IDataBase* DataBaseOf(IDocument* document) {
    // Accepts null because ScriptedUpdate calls it before it tests whether a document was found.
    return document != nullptr ? ::GetDataBase(document) : nullptr;
}

// The current selection's data-linking suite; null while no suite answers for it.
IVellacordSuite* GetSelectionSuite() {
    // The suite comes back with a reference that the caller must release; GetSelectedItem does so
    // by holding it in an InterfacePtr.
    InterfacePtr<IActiveSelectionUtils> utils(UtilsBoss::QueryUtils<IActiveSelectionUtils>());
    InterfacePtr<ISelectionManager> manager(utils ? utils->QueryActiveSelection() : nullptr);
    return manager ? static_cast<IVellacordSuite*>(manager->QueryInterface(kVellacordSuiteIID)) : nullptr;
}

// The one item the selection suite names (a frame, a group, or a table cell's row frame with the
// cell); false when the selection names none.
bool GetSelectedItem(ZuPageItem* item) {
    InterfacePtr<IVellacordSuite> suite(GetSelectionSuite());
    // An item without a document or with an invalid UID counts as no selection, even if the suite
    // reported success.
    return suite && suite->GetSingleItem(*item) && item->GetDocument() != nullptr && item->GetUID() != kInvalidUID;
}

// What the run walks.
enum class Scope { kTargets, kDocument, kGroup, kFrame };

// The state of one run, handed from step to step: ScriptedUpdate fills in the request, targets and
// document, ReadParameters the source, descriptor and scope, and OpenSource and Walk then work
// from it. The log, document reference and text handle are released by ScriptedUpdate, not by a
// destructor, so an early return there would have to release them too.
struct Run {
    ScriptRequest* request = nullptr;
    const std::vector<ScriptObject>* targets = nullptr;
    // Starts as the method's mode; ReadParameters turns an update of the document into kUpdateKeys
    // when the script asks for keys.
    int32_t mode = 0;
    // Starts as the method's data kind. ReadParameters rewrites kSnapshotStringKind to
    // kSnapshotFileKind, after which a non-null text is what tells the two apart.
    int32_t kind = 0;
    ZuMessageLog* log = nullptr;
    IDocument* document = nullptr;  // one reference held
    IDataBase* db = nullptr;
    bool documentTarget = false;
    UpdateFlags flags = 0;
    // The source: a file (kinds 0 and 4) or the snapshot text in memory (kind 5).
    ZuFile file;
    // Null for a snapshot read from a file. It must outlive the open source, so ScriptedUpdate
    // disposes of it only after the walk has closed that source.
    MacHandle text = nullptr;
    // The descriptor.
    ZuFile ddFolder;
    std::u16string ddName;
    std::u16string ddContents;
    // Kept apart from ddContents because an empty string is also accepted as given contents.
    bool hasContents = false;
    std::u16string mapName;
    // The scope.
    Scope scope = Scope::kTargets;
    UID scopeItem;  // the current group or frame
    GridID scopeCell = kInvalidGridID;
    // Tells whether first and last count spreads or pages.
    bool spreadMode = true;
    // Zero-based and inclusive, while the script counts from 1. The pair -1 and -1 sets no limits
    // and is also what WalkTargets passes for a document.
    int32_t first = -1;
    int32_t last = -1;
    // Source parameters.
    ScriptWorksheetChoice sheet;
    std::u16string sheetName;
    std::u16string dsn, user, password;
    // Matters only when data is updated from the document; the parameter is not read in the other
    // modes, and OpenSource combines this with the mode.
    bool writeBack = true;
    ZuDelimitedOptions delimiters{};
    // Set when an override altered the cached preferences, so that ScriptedUpdate drops the cached
    // copy afterwards.
    bool prefsChanged = false;
    // Set once Walk has finished. It decides which part of the log the script gets and whether
    // that text is a result or an error.
    bool walkRan = false;
    ZuItemWalkerProgressMonitor* monitor = nullptr;
};

// Steps 6 to 11: false when a message ended the run.
bool ReadParameters(Run& run) {
    const Parameters params(run.request);
    ZuMessageLog* log = run.log;
    // A reference to the cached preferences, not a copy: overrides written here are seen by later
    // code that reads SessionPrefs() during the run, and ScriptedUpdate undoes them by
    // invalidating the cache.
    CatalogPrefsRecord& prefs = SessionPrefs();

    // The direct parameter.
    if (run.kind == kSnapshotFileKind || run.kind == kExcelWorkbookKind) {
        // Database runs read no direct parameter; their source comes from the DSN, user and
        // password further down.
        const ScriptData* direct = params.Get(kParamDirect);
        IDFile file;
        // A file still to be made (data from the document) is a path all the same.
        const MacStatus path = direct != nullptr && direct->GetFile(&file) == kSuccess && !file.IsEmpty()
                                   ? run.file.SetPath(file.GetTString())
                                   : kMacBadName;
        // A missing direct parameter ends up here too, as kMacBadName. A file that is not found
        // passes, since CreateWhenMissing may make it later; a folder does not.
        if ((path != kMacNoError && path != kMacFileNotFound) || IsFolder(run.file.Path())) {
            Fatal(log, kMsgBadSnapshotFile);
            return false;
        }
    } else if (run.kind == kSnapshotStringKind) {
        std::u16string data;
        if (!params.String(kParamDirect, &data) || data.empty()) {
            Fatal(log, kMsgBadSnapshotString);
            return false;
        }
        // The handle is sized in bytes and gets no terminator: a string of 10 units takes 20
        // bytes.
        const auto bytes = static_cast<int64_t>(data.size() * sizeof(char16_t));
        run.text = NewMacHandle(bytes);
        if (run.text == nullptr) {
            Fatal(log, kMsgBadSnapshotString);
            return false;
        }
        std::memcpy(run.text->block, data.data(), static_cast<std::size_t>(bytes));
        // From here on the string is handled as a snapshot file, so the delimiter and partial-data
        // parameters below apply to it as well.
        run.kind = kSnapshotFileKind;
    }

    // Update flags.
    if (run.mode == kUpdateDataFromDocument) {
        // The preference is the default and the parameter overrides it in both directions: with
        // the preference on, a false parameter leaves the create flag off.
        bool create = prefs.createRecords != 0;
        (void)params.Bool(kParamCreateRecords, &create);
        if (create) run.flags |= kUpdateCreateRecords;
    } else {
        bool keys = false;
        // Only a true value changes the mode. A false one leaves the method's own mode in place.
        if (params.Bool(kParamUpdateKeys, &keys) && keys) run.mode = kUpdateKeys;
    }

    // The descriptor.
    const DataDescriptor* current = HaveCurrentDD() ? GetCurrentDD() : nullptr;
    // Records that the script named a folder of its own, because the current descriptor's name may
    // then no longer stand in for a missing name.
    bool setGiven = false;
    if (const ScriptData* set = params.Get(kParamDDSet)) {
        IDFile folder;
        const ErrorCode taken = set->GetFile(&folder);
        if (taken == kFailure && set->GetType() == ScriptDataType::kEmpty) {
            // The empty value stands for "not given".
        } else if (taken != kSuccess) {
            LogMessage(log, kLogFatalError, nullptr, -1, 0, kMsgBadDDSet, "d", static_cast<int32_t>(taken.Get()));
            return false;
        } else {
            setGiven = true;
            // Unlike the direct parameter, a folder that is not found is an error here: nothing
            // creates a descriptor set.
            const MacStatus status = run.ddFolder.SetPath(folder.GetTString());
            if (status != kMacNoError) {
                LogMessage(log, kLogFatalError, nullptr, -1, 0, kMsgBadDDSet, "d", static_cast<int32_t>(status));
                return false;
            }
            if (!IsFolder(run.ddFolder.Path())) {
                Fatal(log, kMsgDDSetNotFolder);
                return false;
            }
        }
    }
    // Without a folder from the script the run uses the current descriptor's, so it can only go on
    // when there is a current descriptor.
    if (!setGiven) {
        if (current == nullptr) {
            Fatal(log, kMsgNoDDSet);
            return false;
        }
        run.ddFolder.Assign(current->ddSetFolder);
    }
    // A name that is absent, empty, not a string or longer than 255 units counts as not given.
    const bool nameGiven = FittingString(params, kParamDDName, kNameUnits - 1, &run.ddName) && !run.ddName.empty();
    if (!nameGiven) {
        // The current name belongs with the current folder. Once the script gives another folder,
        // it has to name the descriptor in it as well.
        if (setGiven || current == nullptr) {
            Fatal(log, kMsgNoDDName);
            return false;
        }
        run.ddName = std::u16string(current->ddName, std::char_traits<char16_t>::length(current->ddName));
    }
    // An empty string is accepted as contents, which is why hasContents is set instead of testing
    // the text later.
    if (params.String(kParamDDContents, &run.ddContents)) {
        if (!nameGiven) {
            Fatal(log, kMsgContentsWithoutName);
            return false;
        }
        run.hasContents = true;
    }
    (void)FittingString(params, kParamMapName, kNameUnits - 1, &run.mapName);

    // The scope of a document-target run.
    if (run.documentTarget) {
        // Must come before the spread count below, which includes the master spreads or not
        // depending on this preference.
        Override16(params, kParamIgnoreMasters, prefs.ignoreMasterPages, run.prefsChanged);
        // Opened only to count spreads and pages, and released straight after; Walk makes its own
        // XDocument.
        XDocument* counts = new XDocument(run.db);
        const int32_t spreads =
            counts->GetSpreadCount() + (prefs.ignoreMasterPages != 0 ? 0 : counts->GetMasterSpreadCount());
        const int32_t pages = counts->GetPageCount();
        ReleaseDocumentRef(counts);
        int16_t value = 0;
        // The flags note which unit each limit was given in. A page parameter wins over the spread
        // parameter for the same end, as the spread one is read only if the page one gave no
        // integer.
        bool firstIsPage = false, lastIsPage = false, limitGiven = false;
        int32_t first = 1, last = 0;
        if (params.Int16(kParamFirstPage, &value)) {
            firstIsPage = true, limitGiven = true, first = value;
        } else if (params.Int16(kParamFirstSpread, &value)) {
            limitGiven = true, first = value;
        }
        if (params.Int16(kParamLastPage, &value)) {
            lastIsPage = true, limitGiven = true, last = value;
        } else if (params.Int16(kParamLastSpread, &value)) {
            limitGiven = true, last = value;
        } else {
            // With no last limit, the range takes the unit of the first and runs to the end: first
            // page 3 in a document of 10 pages gives pages 3 to 10. With no limits at all, the
            // values set here go unused.
            lastIsPage = firstIsPage;
            last = firstIsPage ? pages : spreads;
        }
        bool group = false, frame = false;
        (void)params.Bool(kParamCurrentGroup, &group);
        (void)params.Bool(kParamCurrentFrame, &frame);
        // A limit of a type the host cannot read as an integer still counts as given.
        limitGiven = limitGiven || params.Has(kParamFirstPage) || params.Has(kParamFirstSpread) ||
                     params.Has(kParamLastPage) || params.Has(kParamLastSpread);
        // Limits, current group and current frame exclude one another, since the run has a single
        // scope.
        if ((limitGiven && (group || frame)) || (group && frame)) {
            Fatal(log, kMsgMixedScopes);
            return false;
        }
        if (limitGiven) {
            // A range cannot start on a page and end on a spread, as run.spreadMode holds one unit
            // for both ends.
            if (firstIsPage != lastIsPage) {
                Fatal(log, kMsgMixedLimits);
                return false;
            }
            const auto isInt = [&](ScriptID a, ScriptID b) {
                return !params.Has(a) || params.Int16(a, &value) || params.Has(b);
            };
            // Limits count from 1, and the last may not pass the count for its unit. With 8
            // spreads and 2 master spreads that are not ignored, last spread 10 is accepted and 11
            // is refused; so is a range that ends before it starts.
            if (!isInt(kParamFirstPage, kParamFirstSpread) || !isInt(kParamLastPage, kParamLastSpread) || first < 1 ||
                last > (firstIsPage ? pages : spreads) || last < first) {
                Fatal(log, kMsgBadLimits);
                return false;
            }
            run.scope = Scope::kDocument;
            run.spreadMode = !firstIsPage;
            // Turns the checked limits into zero-based indexes: pages 3 to 10 become 2 to 9.
            run.first = first - 1;
            run.last = last - 1;
        } else if (group || frame) {
            ZuPageItem item;
            const bool selected = GetSelectedItem(&item);
            // For the group scope, a selected item that is not itself a group is replaced by the
            // group around it. found is worked out after this step, so an item without such a
            // group ends in kMsgNoGroup.
            if (group && selected && item.GetContentKind() != kZuGroupContent) item = item.GetEnclosingGroup();
            const bool found = selected && item.GetUID() != kInvalidUID;
            if (group && !found) {
                Fatal(log, kMsgNoGroup);
                return false;
            }
            // The linkable test applies only when the document is updated from data. A run that
            // updates keys or the data source accepts any selected item.
            if (frame && (!found || (run.mode == kUpdateDocumentFromData && !XPageItem(item).IsLinkable()))) {
                Fatal(log, kMsgNoContentBox);
                return false;
            }
            run.scope = group ? Scope::kGroup : Scope::kFrame;
            run.scopeItem = item.GetUID();
            // The cell is used only by the frame scope; Walk opens a group by its UID alone.
            run.scopeCell = item.GetGridID();
        } else {
            // Leaves first and last at -1 and spreadMode true, so the walk has no limits.
            run.scope = Scope::kDocument;
        }
        // These two overrides, like the master-page one, are read for document-target runs only.
        // For other targets the stored preferences stand.
        Override16(params, kParamIgnorePictures, prefs.ignorePictures, run.prefsChanged);
        Override16(params, kParamIgnoreHidden, prefs.ignoreHiddenLayers, run.prefsChanged);
    }

    if (run.mode != kUpdateDataFromDocument) {
        bool unused = false;
        (void)params.Bool(kParamUnused, &unused);
        Override16(params, kParamTransient, prefs.scriptTransientSwitch, run.prefsChanged);
        Override16(params, kParamPartialNames, prefs.matchPartialNames, run.prefsChanged);
    } else {
        int32_t components = 0;
        if (const ScriptData* data = params.Get(kParamPathComponents); data != nullptr && data->GetInt32(&components) == kSuccess) {
            // Compared and written by hand because the value is a full number; Override16 handles
            // only on and off.
            if (prefs.pathComponents != components) run.prefsChanged = true;
            prefs.pathComponents = components;
        }
    }

    // Source parameters.
    if (run.kind == kExcelWorkbookKind) {
        if (const ScriptData* data = params.Get(kParamWorksheet)) {
            int32_t index = 0;
            // The type is tested first so that a string is taken as a sheet name even when it
            // looks like a number: the string "2" means the sheet titled 2, the integer 2 the
            // second sheet.
            if (data->GetType() != ScriptDataType::kString && data->GetInt32(&index) == kSuccess) {
                run.sheet.given = true;
                run.sheet.index = index;
            } else if (data->GetType() == ScriptDataType::kString && data->GetString(&run.sheetName) == kSuccess) {
                run.sheet.given = true;
                run.sheet.byName = true;
                run.sheet.name = run.sheetName;
            } else {
                // Neither an index nor a name names no sheet.
                run.sheet.given = true;
                // Sheet indexes count from 1, so 0 matches no sheet. The chooser or CheckWorksheet
                // then refuses it, and the run ends with kMsgBadWorksheetIndex.
                run.sheet.index = 0;
            }
        }
    } else if (run.kind == kODBCKind) {
        (void)FittingString(params, kParamDsn, kNameUnits - 1, &run.dsn);
        (void)FittingString(params, kParamUser, kNameUnits - 1, &run.user);
        (void)FittingString(params, kParamPassword, kNameUnits - 1, &run.password);
    } else if (run.kind == kSnapshotFileKind) {
        // Partial data concerns runs that read the snapshot into the document, write-back those
        // that update the snapshot, so each is read in its own modes only.
        bool partial = false;
        if (run.mode != kUpdateDataFromDocument && params.Bool(kParamPartialData, &partial) && partial)
            run.flags |= kUpdatePartialData;
        if (run.mode == kUpdateDataFromDocument) (void)params.Bool(kParamWriteBack, &run.writeBack);
        // Works on a copy of the preferred options, so the delimiter and quote parameters below do
        // not touch the cached preferences.
        run.delimiters = prefs.delimitedOptions;
        if (const ScriptData* data = params.Get(kParamDelimiter)) {
            ScriptID id;
            if (data->GetEnumeration(&id) == kSuccess) {
                if (id == kDelimiterTab || id == kDelimiterTabVariant) {
                    // Either tab ID reduces the flags to the bits of kZuSkipHeaderMask and then
                    // sets or leaves out 0x10000. The comma below changes the delimiter and keeps
                    // the preferred flags.
                    run.delimiters.fieldDelimiter = '\t';
                    run.delimiters.flags = static_cast<int32_t>(
                        (static_cast<uint32_t>(run.delimiters.flags) & kZuSkipHeaderMask) |
                        (id == kDelimiterTabVariant ? 0x10000u : 0u));
                } else if (id == kDelimiterComma) {
                    run.delimiters.fieldDelimiter = ',';
                }
            }
        }
        bool noQuote = false;
        // Three outcomes: absent keeps the preferred quote, true sets -1, and false sets the
        // double quote even if the preference says otherwise.
        if (params.Bool(kParamNoQuote, &noQuote)) run.delimiters.quote = noQuote ? -1 : '"';
    } else {
        // Not reached by the methods of ScriptedUpdateMethods: their kinds are handled above, the
        // snapshot string having become a snapshot file.
        return false;
    }
    return true;
}

// The path of the descriptor file the run reads, for comparison with the source's file.
bool SameFile(const ZuFile& a, const ZuFile& b) {
    return std::u16string_view(a.Path()) == std::u16string_view(b.Path());
}

// A file the run's update may create: an empty one, with the create flag added.
void CreateWhenMissing(Run& run) {
    // Applies only when data is updated from the document, and not to a snapshot held in memory,
    // which has no file to create.
    if (run.mode != kUpdateDataFromDocument || run.text != nullptr) return;
    if (PathExists(run.file.Path())) return;
    // A file made here has no records to match, so the run needs the create flag whatever the
    // parameter or preference said. A file that already exists keeps the flags as they are.
    if (MacFileCreate(run.file.Path()) == kMacNoError) run.flags |= kUpdateCreateRecords;
}

// The sheet the workbook source took is the one "PLwn" names; false (logged) when not.
bool CheckWorksheet(Run& run, DataSource& source, const DataDescriptor& dd) {
    // Once ScriptWorksheetChooser has been asked, it has already taken or refused the sheet. This
    // check covers an open that settled on a sheet without calling it.
    if (!run.sheet.given || run.sheet.asked) return true;
    WorkbookSource* wb = WorkbookOf(source);
    if (wb == nullptr) return true;
    const xlsx::Workbook& workbook = wb->workbook;
    std::string used = wb->sheetTitle;
    // An empty title is read as the first sheet, so that sheet's title is what the requested one
    // is compared with.
    if (used.empty() && workbook.SheetCount() > 0) used = workbook.Sheet(0).TitleUtf8();
    PMString workbookName;
    run.file.GetLeafPMString(workbookName);
    if (run.sheet.byName) {
        const PMString name{std::u16string_view(run.sheet.name)};
        // It is not enough that the named sheet exists; it must also be the one the source opened.
        if (workbook.HasSheet(run.sheet.name) && name.GetUTF8String() == used) return true;
        LogMessage(run.log, kLogFatalError, nullptr, -1, 0, kMsgMissingWorksheet, "uuu", dd.ddName,
                   workbookName.GrabUTF16Buffer(), std::u16string(run.sheet.name).c_str());
        return false;
    }
    const int32_t index = run.sheet.index;
    // The lower bound is tested first so that the cast to an unsigned type cannot turn a negative
    // index into a huge one. Index 2 compares the title of Sheet(1).
    if (index >= 1 && static_cast<std::size_t>(index) <= workbook.SheetCount() &&
        workbook.Sheet(static_cast<std::size_t>(index - 1)).TitleUtf8() == used)
        return true;
    LogMessage(run.log, kLogFatalError, nullptr, -1, 0, kMsgBadWorksheetIndex, "uud", dd.ddName,
               workbookName.GrabUTF16Buffer(), index);
    return false;
}

// Step 13: opens the run's source into the private slot; false (logged) when it could not.
bool OpenSource(Run& run, const DataDescriptor& dd) {
    if (run.kind == kSnapshotFileKind) {
        if (run.text == nullptr) {
            // A snapshot that is the descriptor's own file would be read as data, and in mode 2
            // written over.
            ZuFile ddFile;
            ddFile.Assign(run.ddFolder);
            // With contents given by the script, the descriptor is not read from its file, so the
            // two paths may match without a clash.
            if (!run.hasContents && ddFile.ResolveRelativeName(run.ddName) == kMacNoError && SameFile(ddFile, run.file)) {
                Fatal(run.log, kMsgBadSnapshotFile);
                return false;
            }
        }
        // Must follow the comparison above and come before the open, which needs the file to be
        // there.
        CreateWhenMissing(run);
        const CatalogPrefsRecord& prefs = SessionPrefs();
        const bool update = run.mode == kUpdateDataFromDocument;
        return OpenSnapshotSource(kPrivateRunSlot, run.file, run.text, update, update && run.writeBack,
                                  prefs.keepDataIndexFile != 0, run.delimiters, &dd, run.log);
    }
    if (run.kind == kExcelWorkbookKind) {
        // As with a snapshot, a missing workbook is made first when data is updated from the
        // document.
        CreateWhenMissing(run);
        const WorkbookOpenResult result = OpenWorkbookSource(kPrivateRunSlot, run.file, &ScriptWorksheetChooser,
                                                             &run.sheet, run.mode == kUpdateDataFromDocument, &dd,
                                                             run.log);
        // The chooser refuses a sheet without logging, so the message is written here, with the
        // name or the index depending on how the script gave the sheet.
        if (result == WorkbookOpenResult::kCancelled) {
            PMString workbookName;
            run.file.GetLeafPMString(workbookName);
            if (run.sheet.byName)
                LogMessage(run.log, kLogFatalError, nullptr, -1, 0, kMsgMissingWorksheet, "uuu", dd.ddName,
                           workbookName.GrabUTF16Buffer(), std::u16string(run.sheet.name).c_str());
            else
                LogMessage(run.log, kLogFatalError, nullptr, -1, 0, kMsgBadWorksheetIndex, "uud", dd.ddName,
                           workbookName.GrabUTF16Buffer(), run.sheet.index);
            return false;
        }
        // For the remaining failures this function adds no message of its own.
        if (result != WorkbookOpenResult::kOpened) return false;
        DataSource* source = GetOpenDataSource(kPrivateRunSlot);
        if (source != nullptr && !CheckWorksheet(run, *source, dd)) {
            // The source did open, on another sheet. Walk will not run, so its closing call has to
            // be made here.
            CloseDataSource(kPrivateRunSlot, &dd, nullptr);
            return false;
        }
        return true;
    }
    // An empty value falls back to the descriptor's, each of the three separately. A script can
    // therefore replace only the password and keep the descriptor's DSN and user, but it cannot
    // blank one of them by passing an empty string.
    const std::u16string dsn = run.dsn.empty() ? std::u16string(dd.odbcDsn) : run.dsn;
    const std::u16string user = run.user.empty() ? std::u16string(dd.odbcUser) : run.user;
    std::u16string password = run.password.empty() ? std::u16string(dd.odbcPassword) : run.password;
    const bool opened = OpenOdbcSource(kPrivateRunSlot, &dd, run.log, dsn, user, password);
    std::fill(password.begin(), password.end(), u'\0');
    return opened;
}

// The walk over every target object in turn.
void WalkTargets(Run& run, XDocument* document, UpdateFlags flags, const UpdateTargets& targets) {
    const std::vector<ScriptObject>& objects = *run.targets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const ScriptObject& object = objects[i];
        // The first target is exempt because the run's document was found from it. Later targets
        // must be in the same database, as the walk, the undo step and the XDocument belong to
        // that one document.
        if (i > 0 && (object.kind == ScriptObjectKind::kNone || object.db != run.db)) {
            const PMString error = ErrorUtils::PMGetErrorString(kScriptObjectNotFoundError);
            // An object that does not exist is shown as "?", one from another document by its UID:
            // UID 532 gives "#532".
            const std::u16string name = object.kind == ScriptObjectKind::kNone
                                            ? std::u16string(u"?")
                                            : std::u16string(u"#") + std::u16string(PMString(std::string_view(
                                                                                        std::to_string(object.uid.Get())))
                                                                                        .View());
            LogMessage(run.log, kLogFatalError, nullptr, -1, 0, kMsgCantUpdateObject, "uu", error.GrabUTF16Buffer(),
                       name.c_str());
            // Ends only this loop: Walk still ends the undo step and closes the source, and
            // objects updated before this one keep their changes.
            if (run.request->StopAtFirstError()) return;
            continue;
        }
        switch (object.kind) {
            case ScriptObjectKind::kText: {
                // A text range is updated through a frame: the one that holds the start of the
                // range is looked up, and its column's parent in the hierarchy is the page item to
                // open.
                InterfacePtr<ITextModel> model(object.db, object.uid, ITextModel::kIID);
                bool beyond = true;
                InterfacePtr<ITextFrameEntry> entry(model ? FindFrameForTextIndex(model.get(), object.start, &beyond)
                                                          : nullptr);
                InterfacePtr<ITextFrameColumn> column(entry ? entry->QueryFrame() : nullptr);
                InterfacePtr<IHierarchy> hierarchy(column, IHierarchy::kIID);
                // A range without such a frame, or a column without a parent, is passed over
                // without a message, and the loop goes on with the next target.
                if (!hierarchy || hierarchy->GetParentUID() == kInvalidUID) break;
                const XPageItem frame(ZuPageItem(document, hierarchy->GetParentUID()));
                (void)frame.UpdateTextRangeLinks(object.start, object.end, run.mode, flags, targets);
                break;
            }
            case ScriptObjectKind::kCells: {
                // Here uid names the table model, and area limits the update to the given cells.
                const XTableItem table(ZuTableModel(document, object.uid));
                (void)table.UpdateLinks(&object.area, run.mode, flags, targets);
                break;
            }
            case ScriptObjectKind::kPageItem: {
                InterfacePtr<IPageItemScriptUtils> utils(UtilsBoss::QueryUtils<IPageItemScriptUtils>());
                // An item with frame data is updated directly as a single item. Other page items
                // are first expanded into a list, so that the items they stand for are walked.
                if (InterfacePtr<IFrameData>(object.db, object.uid, IFrameData::kIID)) {
                    const XPageItem item(ZuPageItem(document, object.uid));
                    (void)item.UpdateLinks(run.mode, flags, targets);
                    break;
                }
                UIDList items(object.db);
                // If the items cannot be collected, this target is skipped and nothing is logged.
                if (utils && utils->CollectPageItems(object, &items) == kSuccess) {
                    K2PageItemListIterator iterator(items);
                    (void)UpdateItemListLinks(&iterator, run.mode, flags, targets);
                }
                break;
            }
            case ScriptObjectKind::kDocument:
                (void)UpdateDocumentLinks(document, true, -1, -1, nullptr, run.mode, flags, targets);
                break;
            // Kinds without a case above are passed over without a message.
            default: break;
        }
    }
}

// Step 13's walk with the source open, in one undo step.
void Walk(Run& run, const DataDescriptor& dd) {
    // Runs only after OpenSource returned true, since it takes the source from the private slot.
    // Changes to the document must fall between the begin and end calls to be undone together.
    DataSource* source = GetOpenDataSource(kPrivateRunSlot);
    UpdateSequence* sequence = nullptr;
    BeginUpdateSequence(sequence, run.document, kUpdateLinksSequenceKey);
    XDocument* document = new XDocument(run.db);
    // The one source is passed in both source positions.
    const UpdateTargets targets{&dd, source, source, run.log, run.monitor};
    switch (run.scope) {
        case Scope::kDocument:
            (void)UpdateDocumentLinks(document, run.spreadMode, run.first, run.last, nullptr, run.mode, run.flags,
                                      targets);
            break;
        case Scope::kTargets: WalkTargets(run, document, run.flags, targets); break;
        case Scope::kFrame:
            (void)XPageItem(ZuPageItem(document, run.scopeItem, run.scopeCell)).UpdateLinks(run.mode, run.flags, targets);
            break;
        case Scope::kGroup: {
            const XPageItem group(ZuPageItem(document, run.scopeItem));
            ZuPageItem outermost;
            // ReadParameters found the selected group or the nearest one around the item; here the
            // scope is widened to the outermost. With group A inside group B, selecting an item of
            // A updates all of B. A group that is not nested is walked itself.
            group.GetOutermostGroup(outermost);
            const XPageItem walked = outermost.GetUID() != kInvalidUID ? XPageItem(outermost) : group;
            (void)walked.UpdateLinks(run.mode, run.flags, targets);
            break;
        }
    }
    // The XDocument is released before the undo step ends, and the source closes last, with the
    // log, so that messages from closing still belong to this session.
    ReleaseDocumentRef(document);
    (void)EndUpdateSequence(sequence);
    CloseDataSource(kPrivateRunSlot, &dd, run.log);
    // Set even if the walk logged errors: a run that got this far returns its log as a result and
    // not as a script error.
    run.walkRan = true;
}

}  // namespace

// The one table of update methods, each with its mode and data kind. It is built on the first call
// and lasts for the rest of the program, so the reference may be kept.
const std::vector<ScriptedUpdateMethod>& ScriptedUpdateMethods() {
    static const std::vector<ScriptedUpdateMethod> methods{
        {"UofF"_4cc, "update from snapshot", {kUpdateDocumentFromData, kSnapshotFileKind}},
        {"UoXL"_4cc, "update from workbook", {kUpdateDocumentFromData, kExcelWorkbookKind}},
        {"Uood"_4cc, "update from database", {kUpdateDocumentFromData, kODBCKind}},
        {"Uost"_4cc, "update from snapshot string", {kUpdateDocumentFromData, kSnapshotStringKind}},
        {"UFfo"_4cc, "update snapshot", {kUpdateDataFromDocument, kSnapshotFileKind}},
        {"UdXL"_4cc, "update workbook", {kUpdateDataFromDocument, kExcelWorkbookKind}},
        {"Udod"_4cc, "update database", {kUpdateDataFromDocument, kODBCKind}},
    };
    return methods;
}

// Leaves kind untouched when the method is not in the table, so the caller must test the result
// first.
bool FindScriptedUpdateMethod(ScriptID method, ScriptedUpdateKind* kind) {
    for (const ScriptedUpdateMethod& m : ScriptedUpdateMethods())
        if (m.id == method) {
            *kind = m.kind;
            return true;
        }
    return false;
}

// The listed types do not tell the whole story. The direct parameter is listed as a file, but
// ReadParameters reads it as a string for a snapshot string, and the worksheet is listed as an
// integer but is also taken as a sheet name. A new parameter needs an entry here and a read in
// ReadParameters.
std::vector<ScriptParameterEntry> ScriptedUpdateParameters() {
    using T = ScriptDataType;
    return {
        {kParamDirect, "data", T::kFile, true},
        {kParamUpdateKeys, "update keys", T::kBoolean, true},
        {kParamCreateRecords, "create records", T::kBoolean, true},
        {kParamDDSet, "data descriptor set", T::kFile, true},
        {kParamDDName, "data descriptor", T::kString, true},
        {kParamDDContents, "data descriptor contents", T::kString, true},
        {kParamMapName, "map", T::kString, true},
        {kParamIgnoreMasters, "ignore master pages", T::kBoolean, true},
        {kParamCurrentGroup, "current group", T::kBoolean, true},
        {kParamCurrentFrame, "current frame", T::kBoolean, true},
        {kParamFirstPage, "first page", T::kInt16, true},
        {kParamLastPage, "last page", T::kInt16, true},
        {kParamFirstSpread, "first spread", T::kInt16, true},
        {kParamLastSpread, "last spread", T::kInt16, true},
        {kParamIgnorePictures, "ignore pictures", T::kBoolean, true},
        {kParamIgnoreHidden, "ignore hidden layers", T::kBoolean, true},
        {kParamUnused, "unused", T::kBoolean, true},
        {kParamTransient, "transient", T::kBoolean, true},
        {kParamPartialNames, "match partial names", T::kBoolean, true},
        {kParamPathComponents, "path components", T::kInt32, true},
        {kParamWorksheet, "worksheet", T::kInt32, true},
        {kParamDsn, "data source name", T::kString, true},
        {kParamUser, "user", T::kString, true},
        {kParamPassword, "password", T::kString, true},
        {kParamPartialData, "partial data", T::kBoolean, true},
        {kParamWriteBack, "write back", T::kBoolean, true},
        {kParamDelimiter, "delimiter", T::kEnumeration, true},
        {kParamNoQuote, "no quote", T::kBoolean, true},
    };
}

// The IDs here must match those ReadParameters compares with; another value leaves the preferred
// delimiter in force.
ScriptEnumerationEntry ScriptedUpdateDelimiterEnumeration() {
    return {"zvdf"_4cc,
            "field delimiter",
            {{kDelimiterTab, "tab"}, {kDelimiterTabVariant, "tab variant"}, {kDelimiterComma, "comma"}}};
}

// Cuts one section out of the session's text: the log if the run walked or has a summary, else the
// top message. The result is a view into text, so the caller must keep text alive while it uses
// it.
std::u16string_view ScriptedUpdateResultText(std::u16string_view text, bool walkRan) {
    constexpr std::u16string_view kTop = u"[TOPMSG[", kSummary = u"[SUMMARY[", kLog = u"[LOG[";
    const std::size_t log = text.find(kLog);
    if ((text.find(kSummary) != std::u16string_view::npos || walkRan) && log != std::u16string_view::npos) {
        // Searches for the closing brackets from the end, as a log line may contain "]]" itself:
        // "[LOG[a]]b]]" gives "a]]b". This relies on the log being the last section.
        std::u16string_view section = text.substr(log + kLog.size());
        const std::size_t end = section.rfind(u"]]");
        return end == std::u16string_view::npos ? section : section.substr(0, end);
    }
    const std::size_t top = text.find(kTop);
    // Without a top-message marker the whole text is searched, so a plain message comes back
    // unchanged.
    std::u16string_view section = top == std::u16string_view::npos ? text : text.substr(top + kTop.size());
    std::size_t end = std::u16string_view::npos;
    // The top message ends where the nearest next section starts, not at its first "]]". For
    // "[TOPMSG[No set]][LOG[x]]" the match on "]][LOG[" gives "No set".
    for (std::u16string_view next : {kSummary, kLog}) {
        const std::size_t at = section.find(std::u16string(u"]]") + std::u16string(next));
        if (at != std::u16string_view::npos) end = std::min(end, at);
    }
    // No section follows, so the last "]]" closes the message; if there is none, the rest of the
    // text is returned.
    if (end == std::u16string_view::npos) end = section.rfind(u"]]");
    return end == std::u16string_view::npos ? section : section.substr(0, end);
}

bool ScriptWorksheetChooser(const ZuFile&, const xlsx::Workbook& workbook, std::size_t& sheetIndex, void* data) {
    auto* choice = static_cast<ScriptWorksheetChoice*>(data);
    // With no sheet asked for, it accepts without changing sheetIndex, which leaves the choice the
    // caller came with.
    if (choice == nullptr || !choice->given) return true;
    // Tells CheckWorksheet that the choice was made here, so it need not compare the sheets again.
    choice->asked = true;
    if (choice->byName) {
        try {
            // Titles are compared in UTF-8 and must match exactly; the first match wins.
            for (std::size_t i = 0; i < workbook.SheetCount(); ++i)
                if (workbook.Sheet(i).TitleUtf8() == PMString(choice->name).GetUTF8String()) {
                    sheetIndex = i;
                    return true;
                }
        } catch (...) {
            // A workbook that cannot list its sheets has none of that name.
        }
        // Refusing the sheet is what OpenSource sees as kCancelled and reports.
        return false;
    }
    // Turns the script's index, which starts at 1, into a position from 0: 3 becomes 2, which
    // needs at least three sheets. The test for values below 1 comes first so that the unsigned
    // cast gets no negative number.
    if (choice->index < 1 || static_cast<std::size_t>(choice->index - 1) >= workbook.SheetCount()) return false;
    sheetIndex = static_cast<std::size_t>(choice->index - 1);
    return true;
}

// Runs one method from start to end: find the document, read the parameters, read the descriptor,
// open the source, walk, then clean up and report. A failed step skips the later ones but not the
// clean-up, which is why the steps are nested and do not return early. The script gets the item
// count if nothing was logged, the log text if the walk ran, and an error otherwise.
ErrorCode ScriptedUpdate(ScriptRequest* request, const std::vector<ScriptObject>& targets, int32_t mode,
                         int32_t dataKind) {
    // The rest uses targets.front(), for the document and for the returned data, so an empty list
    // must stop here. No return data is added.
    if (request == nullptr || targets.empty()) return kSuccess;
    ZuItemWalkerProgressMonitor monitor;
    Run run;
    run.request = request;
    run.targets = &targets;
    run.mode = mode;
    run.kind = dataKind;
    run.monitor = &monitor;
    // Holds a reference from here to the Release near the end.
    run.document = FindDocument(targets, &run.documentTarget);
    run.db = DataBaseOf(run.document);

    LoadSessionPrefs();
    // The overrides go into the cached copy; what it held before is what the next reader must
    // see again.
    const CatalogPrefsRecord before = SessionPrefs();
    run.log = NewMessageLog(nullptr);
    // The session starts before the first check so that even a missing document is reported
    // through it.
    BeginLogSession(run.log, kScriptSessionName, SessionPrefs().scriptLogLevel);
    if (run.document == nullptr) {
        Fatal(run.log, kMsgNoDocument);
    } else if (ReadParameters(run)) {
        DataDescriptor* dd = nullptr;
        MacHandle contents = nullptr;
        // A null handle has the descriptor read from its folder; a handle holds the text the
        // script supplied in its place.
        if (run.hasContents) {
            const auto bytes = static_cast<int64_t>(run.ddContents.size() * sizeof(char16_t));
            contents = NewMacHandle(bytes);
            if (contents != nullptr && bytes > 0) std::memcpy(contents->block, run.ddContents.data(), static_cast<std::size_t>(bytes));
        }
        const bool read = ReadDataDescriptor(dd, run.ddFolder, run.ddName.c_str(), contents, run.mapName.c_str(),
                                             run.mode == kUpdateKeys, run.log);
        // A descriptor that could not be read opens nothing and walks nothing.
        if (read && dd != nullptr) {
            if (OpenSource(run, *dd)) Walk(run, *dd);
        }
        // Tested apart from the read result, as a failed read may still leave a descriptor to
        // free. It is freed only now because closing the source in Walk still uses it.
        if (dd != nullptr) FreeDataDescriptor(dd);
        if (contents != nullptr) (void)DisposeMacHandle(contents);
    }
    ustring text;
    // Ending the session is what yields the text, so it comes after the source has been closed and
    // before the log is disposed of.
    EndLogSession(run.log, &text);
    DisposeMessageLog(run.log);
    if (run.text != nullptr) (void)DisposeMacHandle(run.text);
    // The comparison catches changes to the cached preferences that did not go through the
    // overrides. Without the invalidation, later readers would see this run's settings as the
    // user's own.
    if (run.prefsChanged || std::memcmp(&before, &SessionPrefs(), sizeof before) != 0) InvalidateSessionPrefs();
    if (run.document != nullptr) run.document->Release();

    ScriptData result;
    // Nothing was logged, so the script gets the monitor's count as an integer.
    if (text.empty()) {
        result.SetInt32(monitor.GetCount());
        request->AppendReturnData(targets.front(), request->GetID(), result);
        return kSuccess;
    }
    const std::u16string_view section = ScriptedUpdateResultText(text, run.walkRan);
    // Messages from a run that walked are returned as a string with success, so a script must look
    // at the type of the result to tell a count from a log.
    if (run.walkRan) {
        result.SetString(section);
        request->AppendReturnData(targets.front(), request->GetID(), result);
        return kSuccess;
    }
    // No walk took place, so the top message becomes the text of the script error and no return
    // data is added.
    const ErrorCode error = SetLogErrorText(section.data(), section.size());
    request->SetError(error, ErrorUtils::PMGetErrorString(kLogTopMessageError));
    return error;
}
