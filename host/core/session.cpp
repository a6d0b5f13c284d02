// The session, the application with its document list, documents and the save-as command.
#include "host/core/session.h"

#include <algorithm>

#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/pm_stream.h"
#include "host/core/service.h"
#include "host/core/status_and_progress.h"
#include "host/core/subject.h"

namespace {

// Owns the session's objects and its open documents, and carries a document through creation,
// opening, saving and closing. The boss-side classes hold little themselves: they reach the
// current host's Session through this function and answer null, 0 or a default without one. A new
// or opened database is prepared first, then put in the document list, then announced to the
// application's subject, and last signalled to responders. Closing takes it off the list before
// telling anyone, but keeps the database alive until they have been told. Save-as goes through a
// command, the other steps are direct calls.
Session* TheSession() {
    Host* host = Host::Current();
    return host != nullptr ? &host->GetSession() : nullptr;
}

class Workspace final : public CPMUnknown<IWorkspace> {
public:
    explicit Workspace(IPMUnknown* boss) : CPMUnknown(boss) {}
};

class Document final : public CPMUnknown<IDocument> {
public:
    explicit Document(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Only the workspace's UID is stored; the database is the one this object lives in, so the
    // reference is right after the document is read back from a file.
    UIDRef GetDocWorkSpace() const override { return UIDRef(::GetDataBase(this), workspace_); }
    PMString GetName() const override { return name_; }
    void SetName(const PMString& name) override {
        // PreDirty has to come before the assignment, here and in SetDocWorkSpace, as it announces
        // a change to persistent data.
        PreDirty();
        name_ = name;
        // A document's name is literal text, so it must not be looked up as a translation key.
        name_.SetTranslatable(false);
    }
    void SetDocWorkSpace(UID workspace) override {
        PreDirty();
        workspace_ = workspace;
    }

    // Stream: version (32, 1), workspace UID, name.
    void ReadWrite(IPMStream* stream, ImplementationID) {
        // The same calls read and write, so their order is the file format. Writing puts out 1;
        // reading replaces it with the stored version.
        int32_t version = 1;
        stream->XferInt32(version);
        if (stream->IsReading() && version != 1) {
            // A version other than 1 fails the stream and leaves the workspace and name untouched,
            // since the layout of what follows is unknown.
            stream->SetStreamState(kStreamStateFailure);
            return;
        }
        stream->XferReference(workspace_);
        name_.ReadWrite(stream);
        if (stream->IsReading()) name_.SetTranslatable(false);
    }

private:
    UID workspace_;
    PMString name_;
};

class SessionImpl final : public CPMUnknown<ISession> {
public:
    explicit SessionImpl(IPMUnknown* boss) : CPMUnknown(boss) {}
    IApplication* QueryApplication() const override {
        Session* s = TheSession();
        return s && s->Application() ? static_cast<IApplication*>(s->Application()->QueryInterface(IApplication::kIID))
                                     : nullptr;
    }
    IWorkspace* QueryWorkspace() const override {
        Session* s = TheSession();
        DataBase* db = s ? s->SessionDataBase() : nullptr;
        // The root object of the session database is the workspace, as the Session constructor
        // sets it. After Session::Release there is no database and the answer is null.
        return db ? static_cast<IWorkspace*>(db->Instantiate(db->GetRootUID(), IWorkspace::kIID)) : nullptr;
    }
    IEditingPreferences* QueryEditingPreferences() const override {
        // Created on first use and then shared, so a setting changed through one caller is seen by
        // the next. If creation fails, the next call tries again.
        if (!editing_)
            editing_.reset(static_cast<IEditingPreferences*>(
                ::CreateObject(kEditingPreferencesBoss, IEditingPreferences::kIID)));
        if (!editing_) return nullptr;
        // One reference stays with editing_ and this one goes to the caller.
        editing_->AddRef();
        return editing_.get();
    }

private:
    mutable InterfacePtr<IEditingPreferences> editing_;  // the session's, kept while it lives
};

// The paste setting is the IBoolData on the same boss.
class EditingPreferences final : public CPMUnknown<IEditingPreferences> {
public:
    explicit EditingPreferences(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Hands out the boss itself; a caller queries it for kIID_IBOOLDATA to reach the value.
    IPMUnknown* QueryPasteSetting() const override { return QueryInterface(kIID_IUNKNOWN); }
};

class Application final : public CPMUnknown<IApplication> {
public:
    explicit Application(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetMinorVersionNumber() const override {
        Host* host = Host::Current();
        return host != nullptr ? host->ApplicationMinorVersion() : 2;
    }
    IDocumentList* QueryDocumentList() const override {
        return static_cast<IDocumentList*>(QueryInterface(IDocumentList::kIID));
    }
    PMString GetApplicationVersion() const override {
        Host* host = Host::Current();
        return host != nullptr ? host->ApplicationVersion() : PMString();
    }
};

class DocumentList final : public CPMUnknown<IDocumentList> {
public:
    explicit DocumentList(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetDocCount() const override {
        Session* s = TheSession();
        return s ? static_cast<int32_t>(s->Documents().size()) : 0;
    }
    // Unlike the Query... methods, this gives a borrowed pointer: the InterfacePtr drops its
    // reference on return, so the caller must not release the result. An index outside 0 to
    // GetDocCount() - 1 gives null.
    IDocument* GetNthDoc(int32_t n) const override {
        Session* s = TheSession();
        if (s == nullptr || n < 0 || static_cast<std::size_t>(n) >= s->Documents().size()) return nullptr;
        DataBase* db = s->Documents()[n].get();
        InterfacePtr<IDocument> doc(db, db->GetRootUID());
        return doc.get();  // the open document keeps it alive
    }
};

class SaveAsCmdData final : public CPMUnknown<ISaveAsCmdData> {
public:
    explicit SaveAsCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void SetFile(const std::filesystem::path& file) override { file_ = file; }
    const std::filesystem::path& GetFile() const override { return file_; }

private:
    std::filesystem::path file_;
};

// Saves the document of its first item to the file of its data; changes no persistent data.
class SaveAsCmd final : public Command {
public:
    explicit SaveAsCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(kAutoUndo); }

protected:
    void Do() override {
        Session* s = TheSession();
        InterfacePtr<ISaveAsCmdData> data(this, ISaveAsCmdData::kIID);
        const UIDList* items = GetItemList();
        DataBase* db = nullptr;
        // Comparing with the open documents both finds the owned DataBase and refuses any other
        // database, such as the session's.
        if (s != nullptr && !items->empty())
            for (const auto& doc : s->Documents())
                if (doc.get() == items->GetDataBase()) db = doc.get();
        // Do returns nothing, so failure is reported through the global error code. An empty path
        // is refused before anything is written.
        if (db == nullptr || !data || data->GetFile().empty()) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        const ErrorCode result = db->SaveToFile(data->GetFile());
        if (result != kSuccess) ErrorUtils::PMSetGlobalErrorCode(result);
    }
    void DoNotify() override {
        Session* s = TheSession();
        // Observers of the document list are told through the application's subject, the same one
        // that Session::Announce uses, with this command as the cause.
        InterfacePtr<ISubject> subject(s ? s->Application() : nullptr, ISubject::kIID);
        if (subject) subject->Change(kSaveAsCmdBoss, kDocListProtocol, static_cast<ICommand*>(this));
    }
};

// Static objects that describe the bosses: each pairs interface IDs with the implementation IDs
// registered below, and the two sets must agree for an interface to be found.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kAppBoss,
                                  kInvalidClass,
                                  {{IApplication::kIID, kApplicationImpl},
                                   {IDocumentList::kIID, kDocumentListImpl},
                                   {IStatusAndProgress::kIID, kStatusAndProgressImpl},
                                   {ISubject::kIID, kSubjectImpl}},
                                  "kAppBoss"}},
    HostClassLink{ClassDefinition{kSessionBoss,
                                  kInvalidClass,
                                  {{ISession::kIID, kSessionImpl},
                                   {IK2ServiceRegistry::kIID, kServiceRegistryImpl},
                                   {ISubject::kIID, kSubjectImpl}},
                                  "kSessionBoss"}},
    HostClassLink{ClassDefinition{kWorkspaceBoss,
                                  kInvalidClass,
                                  {{IWorkspace::kIID, kWorkspaceImpl}, {ISubject::kIID, kSubjectImpl}},
                                  "kWorkspaceBoss"}},
    HostClassLink{ClassDefinition{kDocBoss,
                                  kInvalidClass,
                                  {{IDocument::kIID, kDocumentImpl}, {ISubject::kIID, kSubjectImpl}},
                                  "kDocBoss"}},
    HostClassLink{ClassDefinition{kDocWorkspaceBoss,
                                  kInvalidClass,
                                  {{IWorkspace::kIID, kWorkspaceImpl}, {ISubject::kIID, kSubjectImpl}},
                                  "kDocWorkspaceBoss"}},
    HostClassLink{ClassDefinition{kEditingPreferencesBoss,
                                  kInvalidClass,
                                  {{IEditingPreferences::kIID, kEditingPreferencesImpl}, {kIID_IBOOLDATA, kBoolDataImpl}},
                                  "kEditingPreferencesBoss"}},
    HostClassLink{COMMAND_CLASS(kSaveAsCmdBoss, kSaveAsCmdImpl, {ISaveAsCmdData::kIID, kSaveAsCmdDataImpl})},
};

}  // namespace

// Document is registered as persistent because it has a ReadWrite; the other classes here keep
// nothing in a database.
REGISTER_HOST_IMPLEMENTATION(Workspace, kWorkspaceImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(Document, kDocumentImpl)
REGISTER_HOST_IMPLEMENTATION(SessionImpl, kSessionImpl)
REGISTER_HOST_IMPLEMENTATION(EditingPreferences, kEditingPreferencesImpl)
REGISTER_HOST_IMPLEMENTATION(Application, kApplicationImpl)
REGISTER_HOST_IMPLEMENTATION(DocumentList, kDocumentListImpl)
REGISTER_HOST_IMPLEMENTATION(SaveAsCmdData, kSaveAsCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(SaveAsCmd, kSaveAsCmdImpl)

ISession* GetExecutionContextSession() {
    Session* s = TheSession();
    return s ? s->GetISession() : nullptr;
}

UIDRef GetSessionWorkspaceRef() {
    Session* s = TheSession();
    DataBase* db = s ? s->SessionDataBase() : nullptr;
    return db ? UIDRef(db, db->GetRootUID()) : UIDRef();
}

IDataBase* GetSessionDataBase() {
    Session* s = TheSession();
    return s ? s->SessionDataBase() : nullptr;
}

namespace {

std::vector<NewDocumentStep>& NewDocumentSteps() {
    // A function-local static is built on first use, so steps can be added from static
    // initialisers in other source files, whatever order those run in.
    static std::vector<NewDocumentStep> steps;
    return steps;
}

}  // namespace

void AddNewDocumentStep(NewDocumentStep step) {
    if (step != nullptr) NewDocumentSteps().push_back(step);
}

Session::Session(ObjectModel& model, CommandProcessor& commands, ServiceRegistry& services)
    : model_(model), commands_(commands), services_(services) {
    application_ = model_.CreateObject(kAppBoss);
    session_ = static_cast<ISession*>(model_.CreateObject(kSessionBoss, ISession::kIID));
    sessionDB_ = std::make_unique<DataBase>(model_, DataBase::Kind::kSession, &commands_);
    sessionDB_->SetRootUID(sessionDB_->NewUID(kWorkspaceBoss));
    // Making the workspace is setup and not a user's change, so the database starts out
    // unmodified.
    sessionDB_->SetModified(false);
}

Session::~Session() { Release(); }

void Session::Release() {
    // Documents go first, because closing them still announces through application_ and sends
    // signals.
    CloseAllDocuments();
    if (sessionDB_) {
        // The command processor must drop what it holds about the database before the database is
        // destroyed.
        commands_.ForgetDataBase(sessionDB_.get());
        sessionDB_.reset();
    }
    // The member is null before Release runs, so a second call, such as the destructor's after an
    // explicit Release, does nothing.
    if (session_ != nullptr) std::exchange(session_, nullptr)->Release();
    if (application_ != nullptr) std::exchange(application_, nullptr)->Release();
}

void Session::Announce(ClassID change, void* changedBy) {
    InterfacePtr<ISubject> subject(application_, ISubject::kIID);
    if (subject) subject->Change(change, kDocListProtocol, changedBy);
}

void Session::SignalDocument(ServiceID signal, DataBase* db) {
    // Each signal gets its own boss, so a signal sent from inside a responder cannot overwrite the
    // data of the one being delivered.
    InterfacePtr<ISignalMgr> mgr(static_cast<ISignalMgr*>(model_.CreateObject(kDocumentSignalBoss, ISignalMgr::kIID)));
    InterfacePtr<IDocumentSignalData> data(mgr, IDocumentSignalData::kIID);
    if (!mgr || !data) return;
    mgr->SetSignal(signal);
    // File and root are read from the database now, so the caller must have finished its change
    // and the database must still exist.
    data->Set(UIDRef(db, db->GetRootUID()), db->GetFile());
    services_.Signal(signal, mgr);
}

DataBase* Session::Adopt(std::unique_ptr<DataBase> db) {
    DataBase* raw = db.get();
    documents_.push_back(std::move(db));
    return raw;
}

static NewDocumentLayout& LayoutOfNewDocuments() {
    static NewDocumentLayout layout;
    return layout;
}

void SetNewDocumentLayout(const NewDocumentLayout& layout) { LayoutOfNewDocuments() = layout; }

// A new document with its root and workspace, named, after every plug-in's new-document step;
// nothing is recorded meanwhile. None when the document's classes are missing.
static std::unique_ptr<DataBase> MakeDocument(ObjectModel& model, const PMString& name) {
    // The null recorder keeps the setup out of undo; NewDocument attaches the command processor
    // once the document is ready.
    auto db = std::make_unique<DataBase>(model, DataBase::Kind::kDocument, nullptr);
    db->SetRootUID(db->NewUID(kDocBoss));
    const UID workspace = db->NewUID(kDocWorkspaceBoss);
    {
        InterfacePtr<IDocument> doc(db.get(), db->GetRootUID());
        if (!doc) return nullptr;
        doc->SetDocWorkSpace(workspace);
        doc->SetName(name);
    }
    // Steps run in the order they were added and find the root, workspace and name in place, but
    // the document is not in the session's list yet.
    for (NewDocumentStep step : NewDocumentSteps()) step(db.get());
    return db;
}

DataBase* Session::NewDocument(const PMString& name, const NewDocumentSetup& setup) {
    // A copy, so the build and started calls below come from the same layout even if a step sets
    // another one meanwhile.
    const NewDocumentLayout layout = LayoutOfNewDocuments();
    if (layout.build == nullptr || layout.started == nullptr) return nullptr;
    std::unique_ptr<DataBase> db = MakeDocument(model_, name);
    if (!db) return nullptr;
    // Leaving here destroys the database before anyone has heard of it, so a failed build needs no
    // announcement or close.
    if (!layout.build(db.get(), setup)) return nullptr;
    db->SetModified(false);
    db->SetRecorder(&commands_);
    // Adopted before the announcement, so that observers and responders find the document in the
    // list.
    DataBase* raw = Adopt(std::move(db));
    Announce(kDocAddedMessage, nullptr);
    SignalDocument(kAfterNewDocSignal, raw);
    layout.started(raw);
    // Cleared a second time because responders and the layout's started call may have changed the
    // document after the first.
    raw->SetModified(false);
    return raw;
}

DataBase* Session::NewDocument(const PMString& name) {
    // Making a document is no change anyone can undo, so nothing is recorded meanwhile.
    std::unique_ptr<DataBase> db = MakeDocument(model_, name);
    if (!db) return nullptr;
    db->SetModified(false);
    db->SetRecorder(&commands_);
    DataBase* raw = Adopt(std::move(db));
    Announce(kDocAddedMessage, nullptr);
    SignalDocument(kAfterNewDocSignal, raw);
    return raw;
}

DataBase* Session::OpenDocument(const std::filesystem::path& file, ErrorCode* error) {
    std::unique_ptr<DataBase> db;
    // The command processor is passed in here, so no SetRecorder call follows as it does for a new
    // document.
    const ErrorCode result = DataBase::OpenFile(model_, &commands_, file, &db, &lastOpenDamage_);
    if (error != nullptr) *error = result;
    // The error code has already been handed out, and neither the list nor any observer is
    // touched.
    if (result != kSuccess) return nullptr;
    DataBase* raw = Adopt(std::move(db));
    Announce(kDocAddedMessage, nullptr);
    SignalDocument(kAfterOpenDocSignal, raw);
    return raw;
}

ErrorCode Session::SaveDocument(IDataBase* db) {
    for (const auto& doc : documents_) {
        if (doc.get() != db) continue;
        // A document that was never saved has no path to write to; the separate code tells the
        // caller to use SaveDocumentAs.
        if (doc->GetFile().empty()) return kNoFileError;
        return doc->SaveToFile(doc->GetFile());
    }
    return kFailure;
}

ErrorCode Session::SaveDocumentAs(IDataBase* db, const std::filesystem::path& file) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSaveAsCmdBoss));
    InterfacePtr<ISaveAsCmdData> data(cmd, ISaveAsCmdData::kIID);
    // The null test on db has to stand before its root UID is read for the item list.
    if (!cmd || !data || db == nullptr) return kFailure;
    data->SetFile(file);
    cmd->SetItemList(UIDList(UIDRef(db, db->GetRootUID())));
    const ErrorCode result = CmdUtils::ProcessCommand(cmd);
    // Sent after the command so that SignalDocument reads the new path from the database. A failed
    // save sends nothing.
    if (result == kSuccess) SignalDocument(kAfterSaveAsDocSignal, static_cast<DataBase*>(db));
    return result;
}

ErrorCode Session::CloseDocument(IDataBase* db) {
    auto it = std::find_if(documents_.begin(), documents_.end(), [db](const auto& d) { return d.get() == db; });
    if (it == documents_.end()) return kFailure;
    // Ownership moves to a local, which keeps the database valid for the signal and ForgetDataBase
    // after its entry is erased; it is destroyed on return.
    std::unique_ptr<DataBase> closing = std::move(*it);
    documents_.erase(it);
    // Observers asking for the document count now get it without the closing document: with three
    // open, they see two.
    Announce(kDocRemovedMessage, nullptr);
    SignalDocument(kAfterCloseDocSignal, closing.get());
    commands_.ForgetDataBase(closing.get());
    return kSuccess;
}

// Closes from the back, so A, B, C go as C, B, A. The list is looked at afresh each round, so a
// document opened by a responder is closed as well.
void Session::CloseAllDocuments() {
    // Each document is in the list, and CloseDocument fails only for one that is not.
    while (!documents_.empty()) (void)CloseDocument(documents_.back().get());
}
