// The script providers of the text-flow plug-in: OmbrexPrefsScriptProvider (the autoflow
// preferences object) and OmbrexScriptProvider (threads, a story's thread and orphan flag, the
// default thread).
#include "textflow/plugin/text_thread_script.h"

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/session.h"
#include "host/script/script_provider.h"
#include "host/script/script_utils.h"
#include "textflow/plugin/autoflow_prefs.h"
#include "textflow/plugin/text_thread_utils.h"
#include "textflow/plugin/text_threads.h"

namespace {

InterfacePtr<IScriptErrorUtils> ErrorUtilities() {
    return InterfacePtr<IScriptErrorUtils>(UtilsBoss::QueryUtils<IScriptErrorUtils>());
}
// Records the bad value on the request under the property's ID and hands back the code the error
// utilities give, so a caller can return this result directly. Without the utilities the answer is
// plain kFailure.
ErrorCode ValueError(ScriptRequest* request, ScriptID property) {
    InterfacePtr<IScriptErrorUtils> errors(ErrorUtilities());
    return errors ? errors->SetValueError(request, property) : kFailure;
}
// Missing script utilities count as false, so StoryThread then clears or replaces an existing
// thread as for an ordinary request.
bool KeepsWhatExists(const ScriptRequest* request) {
    InterfacePtr<IScriptUtils> utils(UtilsBoss::QueryUtils<IScriptUtils>());
    return utils && utils->KeepsWhatExists(request);
}
// When this is true, the story getters append a ScriptData they have not set, instead of an
// explicit empty or false value. Missing utilities count as false, which gives the explicit value.
bool LeavesEmptyValues(const ScriptRequest* request) {
    InterfacePtr<IScriptUtils> utils(UtilsBoss::QueryUtils<IScriptUtils>());
    return utils && utils->LeavesEmptyValues(request);
}

// A mode's code; a stored mode outside the four (only damage holds one) reads as the end of
// the section, the mode autoflow then acts on.
ScriptID ModeCode(int16_t mode) { return kAutoFlowModeCodes[mode >= 0 && mode <= 3 ? mode : int16_t{kAutoFlowEndOfSection}]; }

// Reads and writes the two autoflow preferences. A read comes straight from the preferences
// object; a write is checked, compared with the stored value and then made through a command, so
// the object itself is not changed here.
class OmbrexPrefsScriptProvider final : public PrefsScriptProvider {
public:
    explicit OmbrexPrefsScriptProvider(IPMUnknown* boss) : PrefsScriptProvider(boss) {
        DefinePreference(kAutoFlowPrefsObject, kAutoFlowPrefsProperty, kScriptPreferencesElement);
    }

    ErrorCode AccessProperty(ScriptID property, ScriptRequest* request, const ScriptObject& target) override {
        if (property != kAutoFlowModeProperty && property != kNewDocumentFramesProperty)
            return PrefsScriptProvider::AccessProperty(property, request, target);
        InterfacePtr<IAutoFlowPrefsData> prefs(
            static_cast<IAutoFlowPrefsData*>(QueryPreferences(request, target, IAutoFlowPrefsData::kIID)));
        if (!prefs) return kAutoFlowPrefsError;
        const bool isMode = property == kAutoFlowModeProperty;
        if (request->IsPropertyGet()) {
            ScriptData value;
            // A stored mode of 3 goes out as 'zodo'; a stored 7 lies outside the table, so
            // ModeCode sends the code of kAutoFlowEndOfSection instead.
            if (isMode) value.SetEnumeration(ModeCode(prefs->GetAutoFlowMode()));
            else value.SetBoolean(prefs->GetNewDocumentFrames() != 0);
            request->AppendReturnData(target, property, value);
            return kSuccess;
        }
        if (!request->IsPropertyPut()) return kAutoFlowPrefsError;

        ScriptData value;
        if (request->ExtractRequestData(property, &value) != kSuccess) return ValueError(request, property);
        int16_t mode = prefs->GetAutoFlowMode();
        bool frames = prefs->GetNewDocumentFrames() != 0;
        if (isMode) {
            ScriptID code;
            if (value.GetEnumeration(&code) != kSuccess) return ValueError(request, property);
            int16_t found = -1;
            // The index of the matching code is the mode: 'zose' sits at index 2, so it gives mode
            // 2. A code not in the table leaves found at -1 and is refused with
            // kAutoFlowModeError, not as a value error.
            for (int16_t m = 0; m < 4; ++m)
                if (kAutoFlowModeCodes[m] == code) found = m;
            if (found < 0) return kAutoFlowModeError;
            // An unchanged value ends here without a command. The comparison uses the raw stored
            // mode, not the code a script reads: with a damaged 7 stored, writing back the code
            // just read still differs from 7 and goes on to the command.
            if (found == mode) return kSuccess;
            mode = found;
        } else {
            bool flag = false;
            if (value.GetBoolean(&flag) != kSuccess) return ValueError(request, property);
            if (flag == frames) return kSuccess;
            frames = flag;
        }
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetAutoFlowPrefsCmdBoss));
        InterfacePtr<IAutoFlowPrefsData> data(cmd, IAutoFlowPrefsData::kIID);
        if (!cmd || !data) return kFailure;
        cmd->SetItemList(UIDList(GetUIDRef(prefs.get())));
        // The copy must come before the setter below. It fills the command with both current
        // preferences so that the one not addressed keeps its value; copied afterwards, it would
        // overwrite the new value.
        data->CopyFrom(prefs.get());
        if (isMode) data->SetAutoFlowMode(mode);
        else data->SetNewDocumentFrames(frames ? 1 : 0);
        return CmdUtils::ProcessCommand(cmd.get());
    }
};

// Routes thread properties and methods to the static handlers below, which keep no state in the
// provider; whatever is not listed goes to the base class. Story changes run through
// TextThreadUtils, and a rename builds its own command.
class OmbrexScriptProvider final : public CScriptProvider {
public:
    explicit OmbrexScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}

    ErrorCode AccessProperty(ScriptID property, ScriptRequest* request, const ScriptObject& target) override {
        if (property == kDefaultThreadProperty) return DefaultThread(request, target);
        if (property == kStoryThreadProperty) return StoryThread(request, target);
        if (property == kStoryOrphanProperty) return StoryOrphan(request, target);
        if (property == kThreadNameProperty) return ThreadName(request, target);
        return CScriptProvider::AccessProperty(property, request, target);
    }
    ErrorCode HandleMethodOnObjects(ScriptID method, ScriptRequest* request,
                                    const std::vector<ScriptObject>& targets) override {
        // Deletion is refused before the base class sees it, whatever the targets are.
        if (method == kDeleteMethod) return kThreadNotDeletableError;
        if (method == kCreateMethod) return Create(request, targets);
        return CScriptProvider::HandleMethodOnObjects(method, request, targets);
    }

private:
    // Read-only for scripts: a put fails with kFailure, as does an object whose document has no
    // thread list.
    static ErrorCode DefaultThread(ScriptRequest* request, const ScriptObject& target) {
        InterfacePtr<ITextThreadList> threads(ThreadListOfScriptObject(target));
        if (!threads || !request->IsPropertyGet()) return kFailure;
        ScriptData value;
        const UID thread = threads->GetDefault();
        // The stored default may name something that is no longer a thread, so its class is
        // checked first. Such a UID reads as empty, the same as having no default.
        if (thread != kInvalidUID && ThreadOfUID(target.db, thread)) value.SetObject(TextThreadScript::Of(target.db, thread));
        else value.SetEmpty();
        request->AppendReturnData(target, kDefaultThreadProperty, value);
        return kSuccess;
    }

    // Compares the class exactly, and tests the database and the UID before asking for it. Callers
    // use this before giving a UID to a script as a thread or taking one from a script.
    static bool ThreadOfUID(IDataBase* db, UID uid) {
        return db != nullptr && uid != kInvalidUID && db->GetClass(uid) == kTextThreadBoss;
    }

    // Gets or sets the thread of the story behind the target. The story's UID also serves as the
    // UID of its frame list, which is why it is passed where a frame list is expected.
    static ErrorCode StoryThread(ScriptRequest* request, const ScriptObject& target) {
        const UID story = StoryOfScriptObject(target);
        IDataBase* db = target.db;
        if (story == kInvalidUID) return kThreadStoryError;
        if (request->IsPropertyGet()) {
            const UID thread = ThreadOfFrameList(db, story);
            ScriptData value;
            if (thread != kInvalidUID) value.SetObject(TextThreadScript::Of(db, thread));
            else if (!LeavesEmptyValues(request)) value.SetEmpty();
            request->AppendReturnData(target, kStoryThreadProperty, value);
            return kSuccess;
        }
        if (!request->IsPropertyPut()) return kThreadStoryError;
        ScriptData value;
        if (request->ExtractRequestData(kStoryThreadProperty, &value) != kSuccess) return ValueError(request, kStoryThreadProperty);
        const UIDRef frameList(db, story);
        // An empty value takes the story out of its thread, unless the request keeps what exists;
        // then the put succeeds and changes nothing.
        if (value.GetType() == ScriptDataType::kEmpty) {
            if (KeepsWhatExists(request)) return kSuccess;
            return TextThreadUtils::SetFrameListThreadAndFlag(frameList, kInvalidUID);
        }
        ScriptObject object;
        if (value.GetObject(&object) != kSuccess) return ValueError(request, kStoryThreadProperty);
        // UIDs have meaning within one database, so a thread of another document is refused even
        // if its number happens to match a thread here.
        if (object.db != db || !ThreadOfUID(db, object.uid)) return kNotAThreadError;
        // The story's own thread again changes nothing (the assignment below would take the
        // story out of it).
        if (ThreadOfFrameList(db, story) == object.uid) return kSuccess;
        InterfacePtr<ITextFrameList> list(db, story);
        // On a master spread a page holds one story per thread, so joining may push another story
        // out and needs AssignFramesToThread. Other stories just have their thread set. A story
        // without frames counts as not being on a master spread.
        if (TextThreadUtils::IsFrameListOnMasterSpread(list.get())) {
            InterfacePtr<ITextModel> model(db, story);
            if (!TextThreadUtils::CanAssignToThread(model.get())) return kThreadStoryError;
            // With KeepsWhatExists true, a page that already has a story in this thread makes the
            // assignment fail instead of replacing that story.
            return TextThreadUtils::AssignFramesToThread(model.get(), object.uid, KeepsWhatExists(request));
        }
        return TextThreadUtils::SetFrameListThreadAndFlag(frameList, object.uid);
    }

    // Gets or sets the orphan flag of the story behind the target. What a put stores depends on
    // where the story's frames are, so the value given is not necessarily the value set.
    static ErrorCode StoryOrphan(ScriptRequest* request, const ScriptObject& target) {
        const UID story = StoryOfScriptObject(target);
        IDataBase* db = target.db;
        if (story == kInvalidUID) return kThreadStoryError;
        const bool current = OrphanFlagOf(db, story);
        if (request->IsPropertyGet()) {
            ScriptData value;
            // A true flag is reported in either case; a false one is left unset when the request
            // leaves empty values.
            if (current || !LeavesEmptyValues(request)) value.SetBoolean(current);
            request->AppendReturnData(target, kStoryOrphanProperty, value);
            return kSuccess;
        }
        if (!request->IsPropertyPut()) return kThreadStoryError;
        ScriptData value;
        bool wanted = false;
        if (request->ExtractRequestData(kStoryOrphanProperty, &value) != kSuccess || value.GetBoolean(&wanted) != kSuccess)
            return ValueError(request, kStoryOrphanProperty);
        InterfacePtr<ITextFrameList> list(db, story);
        if (list && list->GetFrameCount() > 0) {
            // A put on a master spread story is accepted without effect. Returning an error here
            // would make the put fail for the script.
            if (TextThreadUtils::IsFrameListOnMasterSpread(list.get())) return kSuccess;
            // Only a story whose item came from a master item takes the value given; the host
            // keeps no master links yet, so every other story is an orphan.
            wanted = true;
        }
        // The comparison comes after the override above. For a placed story that is already an
        // orphan, a put of false becomes true, equals the current flag and runs no command.
        if (wanted == current) return kSuccess;
        InterfacePtr<ITextModel> model(db, story);
        return TextThreadUtils::SetFrameListOrphan(model.get(), wanted);
    }

    static ErrorCode ThreadName(ScriptRequest* request, const ScriptObject& target) {
        // A null database is paired with kInvalidUID, so a target without a document yields no
        // data and ends in kNotAThreadError.
        InterfacePtr<ITextThreadData> data(target.db, target.db ? target.uid : kInvalidUID, ITextThreadData::kIID);
        if (request->IsPropertyGet()) {
            if (!data) return kNotAThreadError;
            PMString name = data->GetName();
            // Translates the local copy, so the name stored in the thread stays as it is.
            name.Translate();
            ScriptData value;
            value.SetPMString(name);
            request->AppendReturnData(target, kThreadNameProperty, value);
            return kSuccess;
        }
        if (!request->IsPropertyPut()) return kFailure;
        ScriptData value;
        PMString name;
        // The value is checked before the thread, so a bad value on a target that is not a thread
        // reports the value error.
        if (request->ExtractRequestData(kThreadNameProperty, &value) != kSuccess || value.GetPMString(&name) != kSuccess)
            return ValueError(request, kThreadNameProperty);
        if (!data) return kNotAThreadError;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTextThreadCmdBoss));
        // The command carries the new name in its own ITextThreadData, while its item list says
        // which thread to rename.
        InterfacePtr<ITextThreadData> newName(cmd, ITextThreadData::kIID);
        if (!cmd || !newName) return kFailure;
        newName->SetName(name);
        cmd->SetItemList(UIDList(UIDRef(target.db, target.uid)));
        return CmdUtils::ProcessCommand(cmd.get());
    }

    // Finds or makes: a thread that already has the name is returned, and a new one is made when
    // neither the default nor the list has it. The first target is the parent, and the result is
    // appended to it under the method's ID.
    static ErrorCode Create(ScriptRequest* request, const std::vector<ScriptObject>& targets) {
        if (request == nullptr || targets.empty()) return kFailure;
        const ScriptObject& parent = targets[0];
        InterfacePtr<ITextThreadList> threads(ThreadListOfScriptObject(parent));
        if (!threads) return kFailure;
        PMString name("A672sNm");
        ScriptData given;
        // The preset name stays in use when the script gives none or gives something other than a
        // string; neither case is an error.
        if (request->ExtractRequestData(kThreadNameProperty, &given) == kSuccess &&
            given.GetType() == ScriptDataType::kString)
            (void)given.GetPMString(&name);
        // Translation comes before the searches, so the comparisons and a new thread use the same
        // final text.
        name.Translate();

        IDataBase* db = parent.db;
        const UID def = threads->GetDefault();
        const bool hasDefault = ThreadOfUID(db, def);
        UID found;
        InterfacePtr<ITextThreadData> defaultData(db, hasDefault ? def : kInvalidUID, ITextThreadData::kIID);
        // The default thread is compared separately, and first, because it is kept apart from the
        // list's entries. If both hold the name, the default wins.
        if (defaultData && defaultData->GetName().Compare(false, name) == 0) found = def;
        else if (const int32_t at = threads->IndexOfName(name); at >= 0) found = threads->UIDAt(at);
        if (found == kInvalidUID) {
            InterfacePtr<IDocument> document(db, db->GetRootUID());
            if (!document) return kFailure;
            UIDRef made;
            // The new thread becomes the default when the document has no usable one, which
            // includes a stored default that is no longer a thread.
            const ErrorCode error = TextThreadUtils::NewTextThread(&made, name, document->GetDocWorkSpace(), !hasDefault);
            if (error != kSuccess) return error;
            found = made.GetUID();
        }
        if (!ThreadOfUID(db, found)) return kThreadScriptObjectError;
        ScriptData value;
        value.SetObject(TextThreadScript::Of(db, found));
        request->AppendReturnData(parent, kCreateMethod, value);
        return kSuccess;
    }
};

}  // namespace

ITextThreadList* ThreadListOfScriptObject(const ScriptObject& object) {
    InterfacePtr<IScriptUtils> utils(UtilsBoss::QueryUtils<IScriptUtils>());
    InterfacePtr<IDocument> document(utils ? utils->QueryDocument(object) : nullptr);
    if (!document) return nullptr;
    // forget() passes the reference on to the caller, who must hold it in an InterfacePtr or
    // release it.
    return InterfacePtr<ITextThreadList>(document->GetDocWorkSpace(), ITextThreadList::kIID).forget();
}

UID StoryOfScriptObject(const ScriptObject& object) {
    IDataBase* db = object.db;
    // The UID is checked against the database before any interface is asked for, so an object
    // whose item is gone gives kInvalidUID.
    if (db == nullptr || object.uid == kInvalidUID || !db->IsValidUID(object.uid)) return kInvalidUID;
    // A text object is itself the story. Anything else is treated as a page item, and its text
    // frame leads to the story.
    InterfacePtr<ITextModel> own(db, object.uid);
    if (own) return object.uid;
    InterfacePtr<ITextFrameColumn> frame(db, TextFrameOfItem(db, object.uid));
    return frame ? frame->GetStoryUID() : kInvalidUID;
}

int32_t ThreadCollectionCount(const ScriptObject& document) {
    InterfacePtr<ITextThreadList> threads(ThreadListOfScriptObject(document));
    if (!threads) return 0;
    // The list's own count leaves out the default thread: a default and three listed threads give
    // 4. The test for a default must match the one in ThreadCollectionNth, or count and indexes
    // would disagree.
    return threads->Count() + (threads->GetDefault() != kInvalidUID ? 1 : 0);
}

ErrorCode ThreadCollectionNth(const ScriptObject& document, int32_t index, ScriptObject* thread) {
    InterfacePtr<ITextThreadList> threads(ThreadListOfScriptObject(document));
    if (!threads || thread == nullptr || index < 0) return kFailure;
    const bool hasDefault = threads->GetDefault() != kInvalidUID;
    UID found;
    if (hasDefault && index == 0) found = threads->GetDefault();
    else found = threads->UIDAt(hasDefault ? index - 1 : index);
    if (found == kInvalidUID) return kFailure;
    *thread = TextThreadScript::Of(document.db, found);
    return kSuccess;
}

REGISTER_IMPLEMENTATION(OmbrexPrefsScriptProvider, kOmbrexPrefsScriptProviderImpl)
REGISTER_IMPLEMENTATION(OmbrexScriptProvider, kOmbrexScriptProviderImpl)
