// The autoflow preferences: the plain and persistent records and SetAutoFlowPrefsCmd.
#include "textflow/plugin/autoflow_prefs.h"

#include "host/core/command.h"
#include "host/core/error_utils.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_stream.h"
#include "host/core/subject.h"

// Holds the autoflow preferences as a plain record, a persistent one and a command that copies the
// first kind of data onto a workspace. Changes pass through Set or CopyFrom, which call WillChange
// before a field is touched; the plain record does nothing there, while the persistent one marks
// itself dirty. SetAutoFlowPrefsCmd takes the values from its own IAutoFlowPrefsData, copies them
// to the target with CopyFrom and then notifies the target's subject.
class AutoFlowPrefsData : public CPMUnknown<IAutoFlowPrefsData> {
public:
    explicit AutoFlowPrefsData(IPMUnknown* boss) : CPMUnknown(boss) {}

    // Announces the change once for the whole record. The flag copying_ then silences the setters,
    // which would otherwise each announce it again. A null source leaves the record untouched and
    // unannounced.
    void CopyFrom(const IAutoFlowPrefsData* other) override {
        if (other == nullptr) return;
        WillChange();
        copying_ = true;
        SetNewDocumentFrames(static_cast<int16_t>(other->GetNewDocumentFrames()));
        SetAutoFlowMode(other->GetAutoFlowMode());
        SetOption3(other->GetOption3());
        SetFollowChanges(static_cast<int16_t>(other->GetFollowChanges()));
        SetOption5(static_cast<int16_t>(other->GetOption5()));
        SetOption6(static_cast<int16_t>(other->GetOption6()));
        copying_ = false;
    }
    void SetNewDocumentFrames(int16_t value) override { Set(newDocumentFrames_, value != 0); }
    uint16_t GetNewDocumentFrames() const override { return newDocumentFrames_ ? 1 : 0; }
    // The mode is stored without a range check. The page-add loop treats 0 as off and values other
    // than 1 and 3 as the section's end.
    void SetAutoFlowMode(int16_t mode) override { Set(mode_, mode); }
    int16_t GetAutoFlowMode() const override { return mode_; }
    void SetOption3(int16_t value) override { Set(option3_, value); }
    int16_t GetOption3() const override { return option3_; }
    void SetFollowChanges(int16_t value) override { Set(followChanges_, value != 0); }
    uint16_t GetFollowChanges() const override { return 1; }
    void SetOption5(int16_t value) override { Set(option5_, value != 0); }
    uint16_t GetOption5() const override { return 1; }
    void SetOption6(int16_t value) override { Set(option6_, value != 0); }
    uint16_t GetOption6() const override { return option6_ ? 1 : 0; }

protected:
    virtual void WillChange() {}
    template <class T>
    void Set(T& field, T value) {
        // Must come before the assignment, so that the persistent record is marked while it still
        // holds the old value. Setting an equal value announces a change too.
        if (!copying_) WillChange();
        field = value;
    }

    bool newDocumentFrames_ = false;
    int16_t mode_ = kAutoFlowAfterPage;
    int16_t option3_ = 0;
    bool followChanges_ = false;
    bool option5_ = false;
    bool option6_ = false;
    // True only while CopyFrom runs; it is working state and is not streamed.
    bool copying_ = false;
};

class PersistAutoFlowPrefsData final : public AutoFlowPrefsData {
public:
    explicit PersistAutoFlowPrefsData(IPMUnknown* boss) : AutoFlowPrefsData(boss) {}

    // One routine serves both reading and writing, so the order and width of these transfers are
    // the stored format: changing them would misread saved documents. It works on the fields
    // directly, so reading does not mark the record dirty.
    void ReadWrite(IPMStream* stream, ImplementationID) {
        stream->XferBool(newDocumentFrames_);
        stream->XferInt16(mode_);
        stream->XferInt16(option3_);
        stream->XferBool(followChanges_);
        stream->XferBool(option5_);
        stream->XferBool(option6_);
    }

private:
    void WillChange() override { PreDirty(kPersistAutoFlowPrefsDataImpl); }
};

// Item list: the workspace (session or document) whose preferences take the command's.
class SetAutoFlowPrefsCmd final : public Command {
public:
    explicit SetAutoFlowPrefsCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        const UIDList* items = GetItemList();
        // An empty item list yields an empty reference instead of asking for item 0, and the test
        // below then reports the failure.
        InterfacePtr<IAutoFlowPrefsData> target(items->empty() ? UIDRef() : items->GetRef(0), IAutoFlowPrefsData::kIID);
        InterfacePtr<IAutoFlowPrefsData> data(this, IAutoFlowPrefsData::kIID);
        if (!target || !data) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        // CopyFrom makes a persistent target dirty once, however many fields differ.
        target->CopyFrom(data);
    }
    void DoNotify() override {
        InterfacePtr<ISubject> subject(GetItemList()->GetRef(0), ISubject::kIID);
        // The command itself is passed along, so observers can read the values that were set from
        // it.
        if (subject) subject->Change(kSetAutoFlowPrefsCmdBoss, kAutoFlowPrefsIID, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("A672a"); }
};

REGISTER_IMPLEMENTATION(AutoFlowPrefsData, kAutoFlowPrefsDataImpl)
REGISTER_PERSIST_IMPLEMENTATION(PersistAutoFlowPrefsData, kPersistAutoFlowPrefsDataImpl)
REGISTER_IMPLEMENTATION(SetAutoFlowPrefsCmd, kSetAutoFlowPrefsCmdImpl)
