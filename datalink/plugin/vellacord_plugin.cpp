// The Vellacord plug-in: its one export, the plug-in object with load and unload, and the
// resources that combine its implementations into classes.
#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/plugin/link_tag_import_export.h"
#include "datalink/plugin/link_text_post_process.h"
#include "datalink/plugin/script_providers.h"
#include "datalink/resources/binary_resources.h"
#include "datalink/resources/string_lists.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/document/document_log_host.h"
#include "framework/document/missing_picture.h"
#include "framework/files/resource_strings.h"
#include "framework/log/alert_handler.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/idle_task.h"
#include "host/core/locale_setting.h"
#include "host/core/module_resources.h"
#include "host/core/plugin_base.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/core/string_table.h"
#include "host/core/subject.h"
#include "host/draw/adornments.h"
#include "host/script/script_provider.h"
#include "host/select/selection.h"
#include "host/text/attribute_reports.h"
#include "host/text/attribute_tagged_text.h"
#include "host/text/registered_attribute_classes.h"
#include "host/text/tagged_text.h"
#include "taggedtext/host/tag_keyword_map.h"

namespace {

// A locale whose feature set has this bit is one the plug-in does not run under.
constexpr uint16_t kRefusedFeatureSetBit = 0x400;

// Builds one class record for the table in MakeResources. The interface list comes in by value, so
// a call can pass a braced list of pairs, each an interface id and the implementation that answers
// it on that class. A parent of kInvalidClass stands for a class that inherits from no other; the
// two link attributes instead extend the host's base attribute bosses.
ClassDefinition Class(ClassID id, ClassID parent, std::vector<InterfaceEntry> interfaces, const char* name) {
    ClassDefinition def;
    def.id = id;
    def.parent = parent;
    // The parameter is this function's own copy, so moving it hands the pairs over without copying
    // them a second time.
    def.interfaces = std::move(interfaces);
    def.name = name;
    return def;
}

// Puts the whole resource table together by value: classes of the plug-in's own, interfaces added
// to host classes, module resources, strings, error texts and the script dictionary. Resources()
// keeps the one result. An implementation id has effect only through an entry here, so a new
// implementation needs a class or an add-in as well as its code.
PluginResources MakeResources() {
    PluginResources r;
    r.id = kVellacordPluginID;
    r.name = "Vellacord";
    r.version = "1.0.0";
    // One interface id may be answered by different implementations on different classes.
    // ITagData, for example, is kLinkTagDataImpl on the set-tag command but
    // kPersistLinkTagDataImpl on the link attributes and on page items; the preferences, the tuple
    // and the marker preferences are split between command and workspace in the same way. The
    // service classes pair IK2ServiceProvider with the interface of the service itself, and need
    // both entries.
    r.classes = {
        Class(kBatchControlTaskBoss, kInvalidClass, {{IIdleTask::kIID, kBatchControlTaskImpl}},
              "kBatchControlTaskBoss"),
        Class(kVellacordStartupServiceBoss, kInvalidClass,
              {{IK2ServiceProvider::kIID, kStartupShutdownProviderImpl},
               {IStartupShutdownService::kIID, kVellacordStartupServiceImpl}},
              "kVellacordStartupServiceBoss"),
        Class(kVellacordErrorStringBoss, kInvalidClass,
              {{IK2ServiceProvider::kIID, kErrorStringProviderImpl},
               {IErrorStringService::kIID, kErrorStringServiceImpl}},
              "kVellacordErrorStringBoss"),
        Class(kVellacordSaveAsResponderBoss, kInvalidClass,
              {{IK2ServiceProvider::kIID, kSaveAsDocResponderProviderImpl},
               {IResponder::kIID, kVellacordSaveAsDocSignalResponderImpl}},
              "kVellacordSaveAsResponderBoss"),
        COMMAND_CLASS(kVellacordStartupCmdBoss, kVellacordStartupCommandImpl),
        COMMAND_CLASS(kSetPrefsCmdBoss, kSetPrefsCmdImpl, {kCatalogUpdatePrefsIID, kPrefsDataImpl}),
        COMMAND_CLASS(kSetDDSetCmdBoss, kSetDDSetCmdImpl, {IStringData::kIID, kStringDataImpl}),
        COMMAND_CLASS(kSetItemTagCmdBoss, kSetItemTagCmdImpl, {ITagData::kIID, kLinkTagDataImpl}),
        COMMAND_CLASS(kSetDDTupleCmdBoss, kSetDDTupleCmdImpl, {kDDTupleDataIID, kDDTupleDataImpl}),
        COMMAND_CLASS(kSetLinkMarkerPrefsCmdBoss, kSetLinkMarkerPrefsCmdImpl,
                      {kLinkMarkerPrefsIID, kLinkMarkerPrefsImpl}),
        // The link attributes, with their markers, their tagged-text import and export and their reports.
        Class(kLinkTagTextAttrBoss, kTextAttrBaseBoss,
              {{ITagData::kIID, kPersistLinkTagDataImpl},
               {ITextAdornment::kIID, kTagTextAdornmentImpl},
               {ITaggedTextAttribute::kIID, kLinkTagImportExportImpl},
               {IAttrReport::kIID, kTextAttrTagReportImpl}},
              "kLinkTagTextAttrBoss"),
        Class(kLinkTagCellAttrBoss, kCellAttrBaseBoss,
              {{ITagData::kIID, kPersistLinkTagDataImpl},
               {ITaggedTextAttribute::kIID, kCellLinkTagImportExportImpl},
               {ITableAttrReport::kIID, kLinkTagTableAttrReportImpl}},
              "kLinkTagCellAttrBoss"),
        // Pasted text takes the link around it.
        Class(kLinkTextPostProcessBoss, kInvalidClass,
              {{IK2ServiceProvider::kIID, kLinkTextPostProcessProviderImpl},
               {ITextCommandPostProcess::kIID, kLinkTextPostProcessImpl}},
              "kLinkTextPostProcessBoss"),
        Class(kVellacordScriptProviderBoss, kInvalidClass, {{IScriptProvider::kIID, kVellacordScriptProviderImpl}},
              "kVellacordScriptProviderBoss"),
        Class(kVellacordPrefsScriptProviderBoss, kInvalidClass,
              {{IScriptProvider::kIID, kVellacordPrefsScriptProviderImpl}}, "kVellacordPrefsScriptProviderBoss"),
        Class(kDataLinkScriptProviderBoss, kInvalidClass, {{IScriptProvider::kIID, kDataLinkScriptProviderImpl}},
              "kDataLinkScriptProviderBoss"),
        Class(kLinkTAScriptProviderBoss, kInvalidClass, {{IScriptProvider::kIID, kLinkTAScriptProviderImpl}},
              "kLinkTAScriptProviderBoss"),
        // Link markers: the frame adornment and the global text adornment.
        Class(kTagFrameAdornmentBoss, kInvalidClass, {{IAdornmentShape::kIID, kTagFrameAdornmentImpl}},
              "kTagFrameAdornmentBoss"),
        Class(kDataLinkGlobalTextAdornmentBoss, kInvalidClass,
              {{IK2ServiceProvider::kIID, kGlobalTextAdornmentProviderImpl},
               {IGlobalTextAdornment::kIID, kDataLinkGlobalTextAdornmentImpl}},
              "kDataLinkGlobalTextAdornmentBoss"),
    };
    // Add-ins hang interfaces on classes that the host owns. The preferences and the descriptor
    // tuple go on the session workspace, while the set name goes on the document workspace, so
    // each document carries its own. The facade's id must stay on the utils boss, where its
    // callers query it, and the document-list observer on the application boss, where Load looks
    // for it. The suite's id appears on four selection bosses, each with a different
    // implementation.
    r.addIns = {
        AddInDefinition{kWorkspaceBoss,
                        {{kCatalogUpdatePrefsIID, kPersistPrefsDataImpl},
                         {kSessionPrefsObserverIID, kSessionPrefsObserverImpl},
                         {kDDTupleDataIID, kPersistDDTupleDataImpl},
                         {kLinkMarkerPrefsIID, kPersistLinkMarkerPrefsImpl}}},
        AddInDefinition{kDocWorkspaceBoss, {{kDDFileNameIID, kPersistStringDataImpl}}},
        AddInDefinition{kAppBoss, {{kDocListObserverIID, kVellacordDocListObserverImpl}}},
        AddInDefinition{kPageItemBoss, {{ITagData::kIID, kPersistLinkTagDataImpl}}},
        AddInDefinition{kUtilsBoss, {{kVellacordFacadeIID, kVellacordFacadeImpl}}},
        // The selection suites: the abstract one on the selection manager, the concrete ones on
        // the bosses of the layout and table selections.
        AddInDefinition{kSelectionManagerBoss, {{kVellacordSuiteIID, kVellacordSuiteASBImpl}}},
        AddInDefinition{kLayoutSelectionBoss,
                        {{kVellacordSuiteIID, kVellacordSuiteLayoutCSBImpl},
                         {ISelectionExtension::kIID, kVellacordLayoutSelectionExtImpl}}},
        AddInDefinition{kTableSelectionBoss,
                        {{kVellacordSuiteIID, kVellacordSuiteTableCSBImpl},
                         {ISelectionExtension::kIID, kVellacordTableSelectionExtImpl}}},
        // The text selection's suite and the extension that forwards the rounds to it.
        AddInDefinition{kTextSelectionBoss,
                        {{kVellacordSuiteIID, kVellacordSuiteTextCSBImpl},
                         {ISelectionExtension::kIID, kVellacordTextSelectionExtImpl}}},
    };
    // This assignment replaces whatever the vector held, so it has to come before the loop that
    // appends the binary resources.
    r.moduleResources = CoreStringListResources();
    for (ModuleResource& resource : CoreBinaryResources()) r.moduleResources.push_back(std::move(resource));
    // The texts with ^1 and ^2 are patterns, and the walk and source texts start in lower case
    // with an article so that they can stand inside a sentence. With "the document" for ^1 and
    // "the snapshot ‘Spring’" for ^2, the task name reads "Updating the document from the snapshot
    // ‘Spring’". Keys are looked up by their exact spelling, so a key changed here must change at
    // its users too.
    r.strings = {
        {"43A1cSetDDSet", "Set Data Descriptor Set"},
        {"43A1cSetDDTuple", "Set Data Descriptor"},
        {"43A1cSetTag", "Set Link Tag"},
        {"43A1cTagOn", "Link Text"},
        {"43A1cTagOff", "Unlink Text"},
        {"43A1cTagClr", "Clear Links"},
        {"43A1cSetLMPrefs", "Set Link Marker Preferences"},
        {"43A1cSetPrefs", "Set Data Link Preferences"},
        {"43A1batch", "Batch"},
        {"43A1cUpDoc", "Update Document"},
        {"43A1cUpOp", "Update Links"},
        {"43A1progTaskName", "Updating ^1 from ^2"},
        {"43A1walkdoc", "the document"},
        {"43A1walkSpread", "the spread"},
        {"43A1walkTable", "the table"},
        {"43A1walkFrame", "the frame"},
        {"43A1walkText", "the text"},
        {"43A1walkPgParm", "page ^1"},
        {"43A1dkSnapshot", "the snapshot \u2018^1\u2019"},
        {"43A1dkODBC", "the database \u2018^1\u2019"},
        {"43A1dkExcel", "the workbook \u2018^1\u2019"},
        {"43A1dkFMP", "the online database"},
        {"43A1conn", "a connection string"},
    };
    // Each entry ties an error code to its message. The item numbers count from 0, so the link
    // list runs from item 0, the descriptor, to item 10, the active flag. Items 0 and 1 have two
    // codes each, because they can fail in two ways: a value of the wrong kind, or one that cannot
    // be resolved or is empty. If the order of the link list changes, these numbers must follow.
    r.errorStringTables = {ErrorStringTable{
        kVellacordErrorStringTable,
        {
            // Script errors: each names the object or the item of the link list and what it must be.
            {kScriptNotLinkableError, "The object has no link that can take this value: it must be a linked frame or text, or a document."},
            {kScriptLinkKeySourceError, "Item 3 of the link (the key source) must be a key-source enumeration or an integer from 0 to 6."},
            {kScriptLinkPlacementTypeError, "Item 5 of the link (the picture placement) must be a placement enumeration or an integer from 0 to 7."},
            {kScriptLinkNameError, "Item 0 of the link (the data descriptor) must be a string or Dflt."},
            {kScriptLinkKeyMissingError, "Item 1 of the link (the key) must be a string that is not empty when the key is kept in the link."},
            {kScriptLinkKeyEmptyError, "Item 1 of the link (the key) must not be empty when the field has no default key source."},
            {kScriptLinkNoCurrentDDError, "Item 0 of the link is Dflt, but there is no current data descriptor."},
            {kScriptLinkFieldError, "Item 2 of the link (the field) must be a string that is not empty."},
            {kScriptLinkSubfieldError, "Item 4 of the link (the subfield) must be a 16-bit integer or Dflt."},
            {kScriptLinkPriceStyleError, "Item 6 of the link (the price style) must be a string or Dflt."},
            {kScriptLinkPriceFlagError, "Item 7 of the link (priced) must be a boolean or Dflt."},
            {kScriptLinkTaggedFlagError, "Item 8 of the link (tagged text) must be a boolean or Dflt."},
            {kScriptLinkTagOptionError, "Item 9 of the link (the tag option) must be a boolean or Dflt."},
            {kScriptLinkActiveError, "Item 10 of the link (active) must be a boolean or Dflt."},
        }}};
    r.scriptDictionary = VellacordScriptDictionary();
    return r;
}

// The local static is built at the first call and shared by later ones, so the table exists once
// and the reference stays good until the program's statics are destroyed.
const PluginResources& Resources() {
    static const PluginResources resources = MakeResources();
    return resources;
}

// The plug-in object holds no data of its own. What Load sets up lives in process-wide
// registrations, several of which point back into this module, so Unload has to take those back
// before the module goes.
class VellacordPlugIn final : public PlugIn {
public:
    // Hands over the function's address, not the table, so constructing the object does not itself
    // call for the table here.
    VellacordPlugIn() : PlugIn(&Resources) {}

    bool Load() override;
    bool Unload() override;
};

// Static storage matters: the address of this object is given out by GetPlugIn and by the
// placeholder callback, and is used to find the module, so it must stay the same for as long as
// the module is loaded.
VellacordPlugIn gPlugIn;
// Answers the session log with the front document and the pages of items.
ZuDocumentLogHost gLogHost;

bool VellacordPlugIn::Load() {
    // The test looks at one bit and ignores the others: an id of 0x401 gives 0x400 and is refused,
    // while 0x3FF gives 0 and goes on. It stands before every registration, so a refusal leaves
    // nothing to undo.
    if (WLocaleSetting::GetLocale().GetFeatureSetId() & kRefusedFeatureSetBit) return false;
    // The base class loads before the plug-in registers anything of its own; Unload mirrors this
    // by calling the base last.
    PlugIn::Load();
    // Every thread asks the plug-in's alert handler until it sets its own.
    AllocAlertHandlerKey();
    SetMacResourceSource(ModuleOf(&gPlugIn), kStringListResourceType);
    RegisterLogStringLists();
    // The log keeps a pointer, not a copy, which is why the host object is a static and why Unload
    // sets the pointer back to null.
    SetLogHost(&gLogHost);
    // The missing-picture proxy's placeholder is one of this plug-in's resources.
    SetPlaceholderPlugIn([]() -> IPlugIn* { return &gPlugIn; });

    // Without a session the application pointer is null, the observer comes out null as well, and
    // attaching is skipped; loading still goes on.
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> application(session ? session->QueryApplication() : nullptr);
    InterfacePtr<IObserver> docListObserver(application, kDocListObserverIID);
    if (docListObserver) docListObserver->AutoAttach();

    // Linked text travels through the host's tagged text: the registry lists the text link
    // attribute for the readers, the host's import finds it by its tag names.
    AddRegisteredTextAttributeClass(kLinkTagTextAttrBoss);
    AddTaggedTextAttributeClass(kLinkTagTextAttrBoss);
    // Drops any tag map built so far. A map made before the attribute was added would not know the
    // link's tag names; the next use builds one that does.
    TagKeywordMap::Release();

    // The command is scheduled, not processed on the spot, so its work runs from the host's
    // command queue after Load has returned, when the registrations above are in place.
    InterfacePtr<ICommand> startup(CmdUtils::CreateCommand(kVellacordStartupCmdBoss));
    if (startup) CmdUtils::ScheduleCommand(startup, ICommand::kMediumPriority);
    // Reached even when the observer or the startup command could not be had: only the locale test
    // makes Load fail.
    return true;
}

// Takes down what Load and the session built up, and the order counts. The sources close first,
// while the descriptor, the log host and the alert-handler key are all still there.
bool VellacordPlugIn::Unload() {
    // Closing writes updated snapshots back, with the descriptor still held.
    CloseAllDataSources();
    // The observer that keeps the cached preferences honest goes with the session.
    InvalidateSessionPrefs();
    ClearCurrentDD();
    SetLogHost(nullptr);
    // The callback's code lies in this module, so it must be withdrawn before the module is
    // unloaded.
    SetPlaceholderPlugIn(nullptr);
    // Pairs with AllocAlertHandlerKey in Load; code that asks for the thread's alert handler has
    // to run before this point.
    FreeAlertHandlerKey();
    // The tag names of the host's tagged text are built anew by the next load.
    RemoveRegisteredTextAttributeClass(kLinkTagTextAttrBoss);
    // Comes after the attribute has left the registry, so that a map built later cannot pick it up
    // from there.
    TagKeywordMap::Release();
    PlugIn::Unload();
    // No step above can stop the unload: the result is true whatever the closing of the sources
    // came to.
    return true;
}

}  // namespace

// Stands outside the unnamed namespace because the host must find it by name. Every call returns
// the same static object, so the caller must not delete it.
PLUGIN_EXPORT IPlugIn* GetPlugIn() { return &gPlugIn; }
