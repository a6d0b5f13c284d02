// The Ombrex plug-in: its one export, the plug-in object (which does nothing at load), and
// the resources that combine its implementations into classes.
#include "host/core/command.h"
#include "host/compose/smart_reflow.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/plugin_base.h"
#include "host/core/service.h"
#include "host/core/subject.h"
#include "host/layout/master_pages.h"
#include "host/script/script_provider.h"
#include "textflow/plugin/autoflow_prefs.h"
#include "textflow/plugin/doc_watch.h"
#include "textflow/plugin/ombrex_ids.h"
#include "textflow/plugin/text_thread_check.h"
#include "textflow/plugin/text_thread_script.h"
#include "textflow/plugin/text_threads.h"

namespace {

// Builds the whole description by value. Its parts refer to one another by ID, so a new command
// needs an implementation ID registered beside its code, a class entry here that names it, and a
// string for the key its CreateName returns.
PluginResources MakeResources() {
    PluginResources r;
    r.id = kOmbrexPluginID;
    r.name = "Ombrex";
    r.version = "1.0.0";
    // Each entry pairs interface IDs with the implementations that serve them. A command finds its
    // data by asking itself for these interfaces, so a pair dropped here turns into a null pointer
    // in its Do. One implementation may serve twice on a class: the override command carries
    // kUIDDataImpl under IUIDData::kIID for the hint and under kOverridePageUIDIID for the page,
    // and the two IDs keep the values apart.
    r.classes = {
        ClassDefinition{kTextThreadBoss,
                        kInvalidClass,
                        {{ITextThreadData::kIID, kPersistTextThreadDataImpl}, {ISubject::kIID, kSubjectImpl}},
                        "kTextThreadBoss"},
        COMMAND_CLASS(kNewTextThreadCmdBoss, kNewTextThreadCmdImpl, {ITextThreadData::kIID, kTextThreadDataImpl},
                      {IBoolData::kIID, kBoolDataImpl}),
        COMMAND_CLASS(kSetTextThreadCmdBoss, kSetTextThreadCmdImpl, {ITextThreadData::kIID, kTextThreadDataImpl}),
        COMMAND_CLASS(kDeleteTextThreadCmdBoss, kDeleteTextThreadCmdImpl),
        COMMAND_CLASS(kSetTextThreadUIDCmdBoss, kSetTextThreadUIDCmdImpl, {IUIDData::kIID, kUIDDataImpl},
                      {IBoolData::kIID, kBoolDataImpl}),
        COMMAND_CLASS(kSetThreadOrphanCmdBoss, kSetThreadOrphanCmdImpl, {IBoolData::kIID, kBoolDataImpl}),
        COMMAND_CLASS(kSetAutoFlowPrefsCmdBoss, kSetAutoFlowPrefsCmdImpl,
                      {IAutoFlowPrefsData::kIID, kAutoFlowPrefsDataImpl}),
        COMMAND_CLASS(kNullCmdBoss, kNullCmdImpl),
        ClassDefinition{kOmbrexDocWatchBoss,
                        kInvalidClass,
                        {{IK2ServiceProvider::kIID, kOmbrexDocWatchServiceProviderImpl},
                         {IResponder::kIID, kOmbrexDocWatchResponderImpl}},
                        "kOmbrexDocWatchBoss"},
        ClassDefinition{kSmartReflowServiceBoss,
                        kInvalidClass,
                        {{IK2ServiceProvider::kIID, kSmartReflowProviderImpl},
                         {ISmartReflowService::kIID, kSmartReflowServiceImpl}},
                        "kSmartReflowServiceBoss"},
        ClassDefinition{kOmbrexErrorStringBoss,
                        kInvalidClass,
                        {{IK2ServiceProvider::kIID, kErrorStringProviderImpl},
                         {IErrorStringService::kIID, kOmbrexErrorStringServiceImpl}},
                        "kOmbrexErrorStringBoss"},
        COMMAND_CLASS(kOverrideMasterFrameCmdBoss, kOverrideMasterFrameCmdImpl,
                      {IOverrideMasterPageItemData::kIID, kOverrideMasterPageItemDataImpl},
                      {IUIDData::kIID, kUIDDataImpl}, {kOverridePageUIDIID, kUIDDataImpl}),
        COMMAND_CLASS(kSendBehindCmdBoss, kSendBehindCmdImpl, {IUIDData::kIID, kUIDDataImpl}),
        ClassDefinition{kOmbrexScriptProviderBoss,
                        kInvalidClass,
                        {{IScriptProvider::kIID, kOmbrexScriptProviderImpl}},
                        "kOmbrexScriptProviderBoss"},
        ClassDefinition{kOmbrexPrefsScriptProviderBoss,
                        kInvalidClass,
                        {{IScriptProvider::kIID, kOmbrexPrefsScriptProviderImpl}},
                        "kOmbrexPrefsScriptProviderBoss"},
    };
    // These entries put the plug-in's interfaces on classes of the host. Session and document
    // workspaces get the same preferences implementation, which is what lets the document watch
    // copy from one to the other through a command. The document class carries the autoflow
    // observer under its own ID, the one AttachDocThreadObserver asks for.
    r.addIns = {
        AddInDefinition{kWorkspaceBoss, {{IAutoFlowPrefsData::kIID, kPersistAutoFlowPrefsDataImpl}}},
        AddInDefinition{kDocWorkspaceBoss,
                        {{IAutoFlowPrefsData::kIID, kPersistAutoFlowPrefsDataImpl},
                         {ITextThreadList::kIID, kPersistTextThreadListImpl}}},
        AddInDefinition{kDocBoss,
                        {{ITextThreadManager::kIID, kTextThreadManagerImpl},
                         {kDocThreadObserverIID, kDocThreadObserverImpl}}},
        AddInDefinition{kTextStoryBoss,
                        {{kThreadUIDIID, kPersistUIDRefDataImpl}, {kThreadOrphanIID, kPersistBoolDataImpl}}},
        // The selection suite on the abstract selection boss and the concrete ones.
        AddInDefinition{kSelectionManagerBoss, {{kOmbrexSuiteIID, kOmbrexSuiteASBImpl}}},
        AddInDefinition{kLayoutSelectionBoss, {{kOmbrexSuiteIID, kOmbrexSuiteLayoutCSBImpl}}},
        AddInDefinition{kTextSelectionBoss, {{kOmbrexSuiteIID, kOmbrexSuiteTextCSBImpl}}},
    };
    // The code passes the keys on the left as plain text, so a key changed here has to change
    // where it is used as well. A672sO, A672sL and A672sR are the task texts of the three phases
    // of OverrideMasterFrameCmd, in that order. Keep the ^1 markers when rewording a text.
    r.strings = {
        {"A672a", "Set Autoflow Preferences"},
        {"A672b", "New Text Thread"},
        {"A672c", "Rename Text Thread"},
        {"A672d", "Delete Text Thread"},
        {"A672e", "Set Story Thread"},
        {"A672i", "Assign Story to Thread"},
        {"A672j", "Set Story Orphan"},
        {"A672sDT", "Default Thread"},
        {"A672sNm", "Thread"},
        {"A672f", "Override Thread Master Frames"},
        {"A672SendBehind", "Send Behind"},
        {"A672sO", "Overriding master frames"},
        {"A672sL", "Linking frames"},
        {"A672sR", "Recomposing stories"},
        {"A672sDM", "Autoflowing the default thread"},
        {"A672sAM", "Autoflowing thread ^1"},
        {"A672sP", ", adding page ^1"},
    };
    // The table number has to be the one that OmbrexErrorStringService hands to its base class.
    // The script error codes of ombrex_ids.h each have a line here, and a new code needs one too.
    r.errorStringTables = {ErrorStringTable{
        kOmbrexErrorStringTable,
        {
            {kThreadScriptObjectError, "The text thread has no script object."},
            {kThreadNotDeletableError, "Text threads cannot be deleted by a script."},
            {kNotAThreadError, "The object is not a text thread."},
            {kThreadStoryError, "The object has no story that can belong to a text thread."},
            {kAutoFlowPrefsError, "The autoflow preferences cannot be reached."},
            {kAutoFlowModeError, "The autoflow mode is not one of off, after the page, end of section or end of document."},
        }}};
    // Stores the address of the function; no document is checked while the resources are built.
    r.documentChecks = {&CheckTextThreads};
    // This has to be a reference: filling a copy would leave the dictionary in r empty.
    ScriptDictionary& d = r.scriptDictionary;
    d.objectClasses = {{kAutoFlowPrefsObject, "autoflow preferences", kScriptPreferencesClass},
                       {kTextThreadObject, "text thread", ScriptID()}};
    // The last value of each property and method row names the class that provides it. The
    // preferences provider serves the two ways to reach the preferences object and that object's
    // two properties; all other rows go to the thread provider.
    const ClassID prefs = kOmbrexPrefsScriptProviderBoss, threads = kOmbrexScriptProviderBoss;
    // A property is listed once for each object class that offers it. The thread and the orphan
    // flag of a story appear under both page items and text, so a change to one of these rows
    // usually belongs in its twin as well.
    d.properties = {
        {kScriptApplicationClass, kAutoFlowPrefsProperty, "autoflow preferences", ScriptDataType::kObject, true, prefs},
        {kScriptDocumentClass, kAutoFlowPrefsProperty, "autoflow preferences", ScriptDataType::kObject, true, prefs},
        {kAutoFlowPrefsObject, kNewDocumentFramesProperty, "new document frames", ScriptDataType::kBoolean, false,
         prefs},
        {kAutoFlowPrefsObject, kAutoFlowModeProperty, "autoflow mode", ScriptDataType::kEnumeration, false, prefs},
        {kTextThreadObject, kThreadNameProperty, "name", ScriptDataType::kString, false, threads},
        {kScriptPageItemClass, kStoryThreadProperty, "text thread", ScriptDataType::kObject, false, threads},
        {kScriptPageItemClass, kStoryOrphanProperty, "thread orphan", ScriptDataType::kBoolean, false, threads},
        {kScriptTextClass, kStoryThreadProperty, "text thread", ScriptDataType::kObject, false, threads},
        {kScriptTextClass, kStoryOrphanProperty, "thread orphan", ScriptDataType::kBoolean, false, threads},
        {kScriptDocumentClass, kDefaultThreadProperty, "default thread", ScriptDataType::kObject, true, threads},
    };
    // Delete is declared for a thread even though the error table has a text saying that a script
    // cannot delete one; the call goes to the thread provider like any other.
    d.methods = {
        {kScriptDocumentClass,
         kCreateMethod,
         "make text thread",
         {{kThreadNameProperty, "name", ScriptDataType::kString, true}},
         threads},
        {kTextThreadObject, kDeleteMethod, "delete", {}, threads},
    };
    // The names are tied to the codes by position in kAutoFlowModeCodes. Reordering that array
    // without this list would give scripts the wrong mode under a familiar name: index 1 has to
    // stay the code for "after page".
    d.enumerations = {{"zoam"_4cc,
                       "autoflow mode",
                       {{kAutoFlowModeCodes[0], "off"},
                        {kAutoFlowModeCodes[1], "after page"},
                        {kAutoFlowModeCodes[2], "end of section"},
                        {kAutoFlowModeCodes[3], "end of document"}}}};
    return r;
}

// Built on the first call and kept until the program ends, so the reference stays valid and later
// calls return the same object without building it again.
const PluginResources& Resources() {
    static const PluginResources resources = MakeResources();
    return resources;
}

class OmbrexPlugIn final : public PlugIn {
public:
    // Passes the address of the function, not its result, so constructing the plug-in object does
    // not need a finished table at hand.
    OmbrexPlugIn() : PlugIn(&Resources) {}
};

// The one plug-in object has static storage: it is constructed when the module is loaded and lives
// until the module goes away.
OmbrexPlugIn gPlugIn;

}  // namespace

// Stands outside the unnamed namespace, since a function inside it would have internal linkage and
// could not be exported. Repeated calls return the same object, which was not allocated with new
// and must not be deleted by the caller.
PLUGIN_EXPORT IPlugIn* GetPlugIn() { return &gPlugIn; }
