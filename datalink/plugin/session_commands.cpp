// The commands that change session data: SetDDTupleCmd, SetLinkMarkerPrefsCmd and
// SetPrefsCmd. Their target is the session workspace; the two preference commands start out
// with a copy of the session's values, so callers change only what they mean to.
#include "datalink/shared/catalog_prefs.h"
#include "datalink/shared/descriptor_tuple.h"
#include "datalink/shared/link_marker_prefs.h"
#include "framework/document/zu_document.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/plugin_base.h"
#include "host/core/session.h"
#include "host/core/subject.h"

namespace {

// Each command carries its new values in a data interface on its own boss, and Do copies them onto
// the same interface of the target. A caller therefore fills the command's interface after
// creating it and before running it. DoNotify then announces the change through NotifySession,
// with the command's boss class as the change and a protocol that tells observers which data it
// concerns. If either interface is missing, Do sets the global error code and leaves the target as
// it was. A target without a subject is passed over silently.
void NotifySession(const UIDRef& target, ClassID theChange, PMIID protocol, ICommand* changedBy) {
    InterfacePtr<ISubject> subject(target, ISubject::kIID);
    if (subject) subject->Change(theChange, protocol, changedBy);
}

// Records the data-descriptor selection in effect. It records session state only, so it is
// not undoable.
class SetDDTupleCmd final : public Command {
public:
    explicit SetDDTupleCmd(IPMUnknown* boss) : Command(boss) {
        SetTarget(kSessionWorkspaceTarget);
        SetUndoability(kAutoUndo);
    }

protected:
    void Do() override {
        InterfacePtr<IDDTupleData> target(GetTargetRef());
        InterfacePtr<IDDTupleData> data(this, IDDTupleData::kIID);
        if (!target || !data) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        // Folder, descriptor name and map name go over in one call, so a caller must fill in all
        // three, even when only one differs.
        target->Set(data->GetFolder(), data->GetDDName(), data->GetMapName());
    }
    void DoNotify() override {
        NotifySession(GetTargetRef(), kSetDDTupleCmdBoss, kDDTupleProtocol, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("43A1cSetDDTuple"); }
};

class SetLinkMarkerPrefsCmd final : public Command {
public:
    explicit SetLinkMarkerPrefsCmd(IPMUnknown* boss) : Command(boss) {
        SetTarget(kSessionWorkspaceTarget);
        SetUndoability(kAutoUndo);
        InterfacePtr<ILinkMarkerPrefs> mine(boss, ILinkMarkerPrefs::kIID);
        InterfacePtr<ILinkMarkerPrefs> session(GetTargetRef());
        // The copy is taken at construction, after SetTarget, because GetTargetRef supplies the
        // session side. Values a caller leaves alone are those of that moment: if the session
        // changes before Do runs, Do puts the older values back.
        if (mine && session) mine->CopyFrom(session);
    }

protected:
    void Do() override {
        InterfacePtr<ILinkMarkerPrefs> target(GetTargetRef());
        InterfacePtr<ILinkMarkerPrefs> data(this, ILinkMarkerPrefs::kIID);
        if (!target || !data) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        target->CopyFrom(data);
    }
    void DoNotify() override {
        auto* self = static_cast<ICommand*>(this);
        NotifySession(GetTargetRef(), kSetLinkMarkerPrefsCmdBoss, kLinkMarkerPrefsProtocol, self);
        // Documents are told as well, under the drawing protocol, since observers there would not
        // hear of a change announced on the session workspace alone.
        NotifyAllDocuments(kSetLinkMarkerPrefsCmdBoss, kDocDrawingProtocol, self);
    }
    PMString* CreateName() override { return new PMString("43A1cSetLMPrefs"); }
};

class SetPrefsCmd final : public Command {
public:
    explicit SetPrefsCmd(IPMUnknown* boss) : Command(boss) {
        SetTarget(kSessionWorkspaceTarget);
        InterfacePtr<ICatalogUpdatePreferences> mine(boss, ICatalogUpdatePreferences::kIID);
        InterfacePtr<ICatalogUpdatePreferences> session(GetTargetRef());
        // When either interface is missing the copy is skipped without an error; the check in Do
        // is what reports it.
        if (mine && session) mine->CopyFrom(session);
    }

protected:
    void Do() override {
        InterfacePtr<ICatalogUpdatePreferences> target(GetTargetRef());
        InterfacePtr<ICatalogUpdatePreferences> data(this, ICatalogUpdatePreferences::kIID);
        if (!target || !data) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        // This replaces the whole set of preferences, not just the ones the caller changed.
        target->CopyFrom(data);
    }
    void DoNotify() override {
        NotifySession(GetTargetRef(), kSetPrefsCmdBoss, kCatalogPrefsProtocol, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("43A1cSetPrefs"); }
};

}  // namespace

REGISTER_IMPLEMENTATION(SetDDTupleCmd, kSetDDTupleCmdImpl)
REGISTER_IMPLEMENTATION(SetLinkMarkerPrefsCmd, kSetLinkMarkerPrefsCmdImpl)
REGISTER_IMPLEMENTATION(SetPrefsCmd, kSetPrefsCmdImpl)
