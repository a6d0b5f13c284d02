// The model test plug-in: persistent data with PreDirty, commands with data on their bosses,
// an observer, a responder, a start-up service that installs an idle task, an error-string
// service, a string table and a string list. At load it schedules a log command.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host_ids.h"
#include "host/core/idle_task.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_stream.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/core/string_table.h"
#include "host/core/subject.h"
#include "tests/plugins/model_plugin/model_plugin_interfaces.h"

namespace {

// Supplies the host with one example of each kind of model extension and records what happens to
// them. Commands change or create ITestData objects and then notify subjects; observers note what
// they hear in their own control object, while the log command, responder, start-up service and
// idle task write to this shared log, which ITestLog exposes. Resources ties class, interface and
// implementation IDs together, and the registrations at the end supply the code for those IDs.
// Loading the plug-in schedules a first log command.
std::vector<std::string> gLog;
// Holds the reference CreateObject returned, from Startup until Shutdown releases it; null means
// that no task is installed.
IIdleTask* gIdleTask = nullptr;

// Eight digits and a terminator are the most a 32-bit value needs, so the buffer cannot cut one
// short. There is no prefix or padding: 0x7E400 becomes "7E400".
std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

class TestData : public CPMUnknown<ITestData> {
public:
    explicit TestData(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetValue() const override { return value_; }
    void SetValue(int32_t value) override { value_ = value; }
    PMString GetText() const override { return text_; }
    void SetText(const PMString& text) override { text_ = text; }
    UID GetLink() const override { return link_; }
    void SetLink(UID link) override { link_ = link; }
    std::vector<int32_t> GetList() const override { return list_; }
    void AppendToList(int32_t value) override { list_.push_back(value); }
    // Goes through the virtual setters and not the fields, so in PersistTestData the same code
    // also runs PreDirty. The link and the list are left as they are.
    void CopyFrom(const ITestData* other) override {
        SetValue(other->GetValue());
        SetText(other->GetText());
    }

protected:
    int32_t value_ = 0;
    PMString text_;
    UID link_;
    std::vector<int32_t> list_;
};

// Overrides the setters that change stored state so that PreDirty is called before the field
// changes, while the object still has its old contents. CopyFrom needs no override because it uses
// these setters. A new persistent field needs the same order in its setter and a place in
// ReadWrite.
class PersistTestData final : public TestData {
public:
    explicit PersistTestData(IPMUnknown* boss) : TestData(boss) {}
    void SetValue(int32_t value) override {
        PreDirty(kPersistTestDataImpl);
        value_ = value;
    }
    void SetText(const PMString& text) override {
        PreDirty(kPersistTestDataImpl);
        text_ = text;
    }
    void SetLink(UID link) override {
        PreDirty(kPersistTestDataImpl);
        link_ = link;
    }
    void AppendToList(int32_t value) override {
        PreDirty(kPersistTestDataImpl);
        list_.push_back(value);
    }

    // One sequence serves both directions: version, value, text, link, element count, elements. It
    // is the stored layout, so a change of order or type breaks data written earlier.
    void ReadWrite(IPMStream* stream, ImplementationID) {
        int32_t version = 1;
        stream->XferInt32(version);
        stream->XferInt32(value_);
        text_.ReadWrite(stream);
        stream->XferReference(link_);
        // When writing, this is the real size; when reading, the transfer below replaces it with
        // the stored count.
        auto count = static_cast<int32_t>(list_.size());
        stream->XferInt32(count);
        if (stream->IsReading()) {
            // The state is tested before each element, so a count larger than the data ends the
            // loop once the stream fails. A negative count reads nothing.
            for (int32_t i = 0; i < count && stream->GetStreamState() == kStreamStateGood; ++i) {
                int32_t v = 0;
                stream->XferInt32(v);
                list_.push_back(v);
            }
        } else {
            for (int32_t v : list_) stream->XferInt32(v);
        }
    }
};

// Sets value and text of each item (or appends the value to their lists when its IBoolData
// is true) through the interface its IIntData names (ITestData when 0). A negative value
// fails the command after the items were changed.
class SetTestDataCmd final : public Command {
public:
    explicit SetTestDataCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<ITestData> data(this, ITestData::kIID);
        InterfacePtr<IBoolData> append(this, IBoolData::kIID);
        InterfacePtr<IIntData> iid(this, IIntData::kIID);
        // The number is taken as an interface ID. This lets the command reach the same data where
        // it is added to a class under another ID, as the document workspace does with
        // kIID_IWORKSPACETESTDATA.
        const PMIID target = iid && iid->Get() != 0 ? PMIID(static_cast<uint32_t>(iid->Get())) : ITestData::kIID;
        const UIDList* items = GetItemList();
        for (std::size_t i = 0; i < items->size(); ++i) {
            InterfacePtr<ITestData> item(items->GetRef(i), target);
            // Stops at the first item lacking the wanted interface; items before it have been
            // changed by then, and the global error code marks the command as failed.
            if (!item || !data) {
                ErrorUtils::PMSetGlobalErrorCode(kFailure);
                return;
            }
            // Appending uses just the value; the command's text matters only when copying.
            if (append && append->GetBool()) item->AppendToList(data->GetValue());
            else item->CopyFrom(data);
        }
        if (data->GetValue() < 0) ErrorUtils::PMSetGlobalErrorCode(kModelFailedError);
    }
    // Tells the subject of each changed item, and passes over items that have none.
    void DoNotify() override {
        const UIDList* items = GetItemList();
        for (std::size_t i = 0; i < items->size(); ++i) {
            InterfacePtr<ISubject> subject(items->GetRef(i), ISubject::kIID);
            // The cause travels as an untyped pointer, so the type it is converted from matters:
            // it is handed over as ICommand, and TestObserver::Update treats it as an IPMUnknown.
            if (subject) subject->ModelChange(kSetTestDataCmdBoss, kIID_ITESTDATA, static_cast<ICommand*>(this), subject);
        }
    }
    // The name is a key and not display text: the string table in Resources maps "7E4cSetData" to
    // "Set Test Data".
    PMString* CreateName() override { return new PMString("7E4cSetData"); }
};

// Makes a test item, linked to the object of its first item (by its ITestData link and its
// IUIDData), in that object's database; afterwards the item list holds the new item.
class NewTestItemCmd final : public Command {
public:
    explicit NewTestItemCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // Reads the owner from the item list, creates the item in the owner's database and then
    // replaces the list with the new item. That replacement is how DoNotify, and whoever ran the
    // command, can find the result.
    void Do() override {
        const UIDList* items = GetItemList();
        if (items->empty()) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        // Kept as a copy, because SetItemList below replaces the list it came from.
        const UIDRef owner = items->GetRef(0);
        InterfacePtr<ITestData> item(static_cast<ITestData*>(CreateObject(owner.GetDataBase(), kTestItemBoss, ITestData::kIID)));
        if (!item) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        // The link stores a bare UID, which has meaning within one database only; it resolves
        // because the item was created in the owner's database. IUIDData receives the full
        // reference, database included.
        item->SetLink(owner.GetUID());
        InterfacePtr<IUIDData> ownerRef(item, IUIDData::kIID);
        if (ownerRef) ownerRef->Set(owner);
        SetItemList(UIDList(GetUIDRef(item)));
    }
    void DoNotify() override {
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        // The change is announced on the root object of the database and not on the new item. A
        // null database is paired with kInvalidUID, so GetRootUID is not called on it.
        InterfacePtr<ISubject> subject(db, db ? db->GetRootUID() : kInvalidUID, ISubject::kIID);
        if (subject) subject->Change(kNewTestItemCmdBoss, kTestItemProtocol, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("7E4cNewItem"); }
};

class LogCmd final : public Command {
public:
    explicit LogCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(kAutoUndo); }

protected:
    // Without string data the entry is just "log " with nothing after it. The command scheduled at
    // load gives "log scheduled at load".
    void Do() override {
        InterfacePtr<IStringData> text(this, IStringData::kIID);
        gLog.push_back("log " + (text ? text->GetString().GetUTF8String() : std::string()));
    }
};

class TestObserver final : public CObserver {
public:
    // The ID given to the base class must be the one TestObserverControl attaches with, since
    // Update detaches using GetAttachIID.
    explicit TestObserver(IPMUnknown* boss) : CObserver(boss, kIID_ITESTOBSERVER) {}

    // Writes one entry with the change, the protocol and the class of the cause, in hexadecimal
    // and in that order. Tests compare such text, so its format is part of the contract.
    void Update(ClassID theChange, ISubject* theSubject, PMIID protocol, void* changedBy) override {
        InterfacePtr<ITestObserverControl> control(this, ITestObserverControl::kIID);
        auto* cause = static_cast<IPMUnknown*>(changedBy);
        std::string entry = "update " + Hex(theChange.Get()) + " " + Hex(protocol.Get()) + " " +
                            Hex(::GetClass(cause).Get());
        // Causes that carry save-as data add the file name without its folder, which keeps the
        // entry independent of where the test runs.
        InterfacePtr<ISaveAsCmdData> saveAs(cause, ISaveAsCmdData::kIID);
        if (saveAs) entry += " file=" + saveAs->GetFile().filename().string();
        control->Record(entry);
        // Detaches while the subject is still delivering this very change. The entry was recorded
        // first, so the last notification is still heard.
        if (control->DetachWhenTold()) theSubject->DetachObserver(this, protocol, GetAttachIID());
    }
    void LazyUpdate(ISubject*, PMIID protocol, const LazyNotificationData* data) override {
        InterfacePtr<ITestObserverControl> control(this, ITestObserverControl::kIID);
        control->Record("lazy " + Hex(protocol.Get()) + " changes=" + std::to_string(data->Changes().size()) +
                        " objects=" + std::to_string(data->ChangedObjects().size()));
    }
};

class TestObserverControl final : public CPMUnknown<ITestObserverControl> {
public:
    explicit TestObserverControl(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Finds the observer on its own object and uses kIID_ITESTOBSERVER both to look it up and as
    // the attachment ID. Detach has to repeat the same protocol and ID to match this attachment.
    void Attach(ISubject* subject, PMIID protocol, ISubject::AttachmentType type) override {
        InterfacePtr<IObserver> observer(this, kIID_ITESTOBSERVER);
        subject->AttachObserver(type, observer, protocol, kIID_ITESTOBSERVER);
    }
    void Detach(ISubject* subject, PMIID protocol) override {
        InterfacePtr<IObserver> observer(this, kIID_ITESTOBSERVER);
        subject->DetachObserver(observer, protocol, kIID_ITESTOBSERVER);
    }
    void SetDetachWhenTold(bool detach) override { detach_ = detach; }
    bool DetachWhenTold() const override { return detach_; }
    void Record(const std::string& entry) override { heard_.push_back(entry); }
    std::vector<std::string> Heard() const override { return heard_; }

private:
    bool detach_ = false;
    std::vector<std::string> heard_;
};

class TestResponderProvider final : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit TestResponderProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    void GetName(PMString* name) override { *name = PMString("Test Doc Responder"); }
    ServiceID GetServiceID() override { return kDocSignalResponderService; }
    bool HasMultipleIDs() const override { return true; }
    // HasMultipleIDs returns true, so the services offered are these four signals. Respond names
    // the same four; one added here alone would be logged as "?".
    void GetServiceIDs(std::vector<ServiceID>& ids) override {
        ids.push_back(kAfterNewDocSignal);
        ids.push_back(kAfterOpenDocSignal);
        ids.push_back(kAfterSaveAsDocSignal);
        ids.push_back(kAfterCloseDocSignal);
    }
};

class TestResponder final : public CResponder {
public:
    explicit TestResponder(IPMUnknown* boss) : CResponder(boss) {}
    // Logs the signal, the document name and the file name. With neither data nor document, a
    // close signal reads "signal close - ", trailing space included.
    void Respond(ISignalMgr* signalMgr) override {
        InterfacePtr<IDocumentSignalData> data(signalMgr, IDocumentSignalData::kIID);
        const ServiceID signal = signalMgr->GetSignal();
        const char* name = signal == kAfterNewDocSignal      ? "new"
                           : signal == kAfterOpenDocSignal   ? "open"
                           : signal == kAfterSaveAsDocSignal ? "saveas"
                           : signal == kAfterCloseDocSignal  ? "close"
                                                             : "?";
        // Missing data gives an empty reference, so the document lookup below finds nothing and
        // "-" is logged.
        const UIDRef doc = data ? data->GetDocument() : UIDRef();
        InterfacePtr<IDocument> document(doc, IDocument::kIID);
        gLog.push_back(std::string("signal ") + name + " " + (document ? document->GetName().GetUTF8String() : "-") +
                       " " + (data ? data->GetFile().filename().string() : ""));
    }
};

class TestStartupService final : public CPMUnknown<IStartupShutdownService> {
public:
    explicit TestStartupService(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Each call is logged, but a task that is already installed is kept, so repeated start-ups do
    // not create a second one.
    void Startup() override {
        gLog.push_back("startup");
        if (gIdleTask != nullptr) return;
        gIdleTask = static_cast<IIdleTask*>(CreateObject(kTestIdleTaskBoss, IIdleTask::kIID));
        if (gIdleTask != nullptr) gIdleTask->InstallTask(1000);
    }
    void Shutdown() override {
        gLog.push_back("shutdown");
        if (gIdleTask == nullptr) return;
        gIdleTask->UninstallTask();
        // The global is cleared in the same step that gives up the reference, so a later Startup
        // can create a new task. Uninstalling comes first, while the object is certain to exist.
        std::exchange(gIdleTask, nullptr)->Release();
    }
};

class TestIdleTask final : public CIdleTask {
public:
    explicit TestIdleTask(IPMUnknown* boss) : CIdleTask(boss) {}
    // Logs the clock's ticks, so that a test can see when the task ran, and returns the same 1000
    // that InstallTask was given.
    uint32_t RunTask(uint32_t, IdleTimer*) override {
        gLog.push_back("idle " + std::to_string(CurrentClock().GetTicks()));
        return 1000;
    }
    const char* TaskName() override { return "Test Idle Task"; }
};

class TestErrorStringService final : public CErrorStringService {
public:
    // The number 300 must match the ErrorStringTable in Resources. There kModelFailedError leads
    // to the key "7E4eFailed", which the string table turns into "The test command failed."
    explicit TestErrorStringService(IPMUnknown* boss) : CErrorStringService(boss, kModelPluginID, 300) {}
};

class TestLog final : public CPMUnknown<ITestLog> {
public:
    explicit TestLog(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Returns a copy, so entries a test has fetched survive a later Clear. The log is shared by
    // the whole plug-in, not kept per object.
    std::vector<std::string> Entries() const override { return gLog; }
    void Clear() override { gLog.clear(); }
};

// String list 29600: "first", "café €" (Windows-1252), "", "last".
constexpr char kStringList[] = "first\0caf\xE9 \x80\0\0last\0";

// Built on the first call and kept, so the returned reference stays valid. The string list is
// stored with sizeof minus 1: the array has 20 bytes, and dropping the terminator added by the
// language leaves 19, ending with the zero that closes "last". The explicit length is needed
// because of the zeros inside.
const PluginResources& Resources() {
    static const PluginResources resources{
        kModelPluginID,
        "ModelTestPlugin",
        "1.0.0",
        {
            ClassDefinition{kTestItemBoss,
                            kInvalidClass,
                            {{ITestData::kIID, kPersistTestDataImpl},
                             {IUIDData::kIID, kPersistUIDDataImpl},
                             {ISubject::kIID, kSubjectImpl}},
                            "kTestItemBoss"},
            COMMAND_CLASS(kSetTestDataCmdBoss, ImplementationID(0x7E402), {ITestData::kIID, ImplementationID(0x7E401)},
                          {IBoolData::kIID, kBoolDataImpl}, {IIntData::kIID, kIntDataImpl}),
            COMMAND_CLASS(kNewTestItemCmdBoss, ImplementationID(0x7E403)),
            ClassDefinition{kTestObserverBoss,
                            kInvalidClass,
                            {{kIID_ITESTOBSERVER, ImplementationID(0x7E404)},
                             {ITestObserverControl::kIID, ImplementationID(0x7E405)}},
                            "kTestObserverBoss"},
            ClassDefinition{kTestResponderBoss,
                            kInvalidClass,
                            {{IK2ServiceProvider::kIID, ImplementationID(0x7E407)},
                             {IResponder::kIID, ImplementationID(0x7E406)}},
                            "kTestResponderBoss"},
            ClassDefinition{kTestStartupBoss,
                            kInvalidClass,
                            {{IK2ServiceProvider::kIID, kStartupShutdownProviderImpl},
                             {IStartupShutdownService::kIID, ImplementationID(0x7E408)}},
                            "kTestStartupBoss"},
            ClassDefinition{kTestIdleTaskBoss, kInvalidClass, {{IIdleTask::kIID, ImplementationID(0x7E409)}},
                            "kTestIdleTaskBoss"},
            ClassDefinition{kTestErrorStringBoss,
                            kInvalidClass,
                            {{IK2ServiceProvider::kIID, kErrorStringProviderImpl},
                             {IErrorStringService::kIID, ImplementationID(0x7E40A)}},
                            "kTestErrorStringBoss"},
            COMMAND_CLASS(kLogCmdBoss, ImplementationID(0x7E40C), {IStringData::kIID, kStringDataImpl}),
        },
        {
            AddInDefinition{kDocWorkspaceBoss, {{kIID_IWORKSPACETESTDATA, kPersistTestDataImpl}}},
            AddInDefinition{kUtilsBoss, {{ITestLog::kIID, ImplementationID(0x7E40B)}}},
        },
        {ModuleResource{kStringListResourceType, 29600, std::string(kStringList, sizeof kStringList - 1)}},
        {
            {"7E4cSetData", "Set Test Data"},
            {"7E4cNewItem", "New Test Item"},
            {"7E4eFailed", "The test command failed."},
            {"7E4sGreeting", "Hello ^1, this is ^2."},
        },
        {ErrorStringTable{300, {{kModelFailedError, "7E4eFailed"}}}},
        {},
        {},
    };
    return resources;
}

class ModelPlugIn final : public PlugIn {
public:
    ModelPlugIn() : PlugIn(&Resources) {}
    // Schedules the command instead of running it here, then lets the base class do the normal
    // loading. If the command or its string data is missing, nothing is scheduled and loading
    // still goes on.
    bool Load() override {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kLogCmdBoss));
        InterfacePtr<IStringData> text(cmd, IStringData::kIID);
        if (cmd && text) {
            text->Set(PMString("scheduled at load"));
            CmdUtils::ScheduleCommand(cmd, ICommand::kMediumPriority);
        }
        return PlugIn::Load();
    }
};

ModelPlugIn gPlugIn;

}  // namespace

// These numbers must agree with the implementation IDs listed in Resources, since the number alone
// joins a class definition to its code. PersistTestData uses the persist form because it has a
// ReadWrite method.
REGISTER_PERSIST_IMPLEMENTATION(PersistTestData, 0x7E400)
REGISTER_IMPLEMENTATION(TestData, 0x7E401)
REGISTER_IMPLEMENTATION(SetTestDataCmd, 0x7E402)
REGISTER_IMPLEMENTATION(NewTestItemCmd, 0x7E403)
REGISTER_IMPLEMENTATION(TestObserver, 0x7E404)
REGISTER_IMPLEMENTATION(TestObserverControl, 0x7E405)
REGISTER_IMPLEMENTATION(TestResponder, 0x7E406)
REGISTER_IMPLEMENTATION(TestResponderProvider, 0x7E407)
REGISTER_IMPLEMENTATION(TestStartupService, 0x7E408)
REGISTER_IMPLEMENTATION(TestIdleTask, 0x7E409)
REGISTER_IMPLEMENTATION(TestErrorStringService, 0x7E40A)
REGISTER_IMPLEMENTATION(TestLog, 0x7E40B)
REGISTER_IMPLEMENTATION(LogCmd, 0x7E40C)

PLUGIN_EXPORT IPlugIn* GetPlugIn() { return &gPlugIn; }
