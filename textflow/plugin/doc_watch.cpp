// The document watch, the smart-reflow service and the error-string service of the plug-in.
//
// The watch answers the host's new- and opened-document signals: a new document gets the
// session's autoflow preferences, and every new or opened document gets its autoflow observer
// attached. It is the only way autoflow comes to life; the plug-in does nothing at load.
#include "textflow/plugin/doc_watch.h"

#include "host/compose/smart_reflow.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/script/script_utils.h"
#include "textflow/plugin/autoflow_prefs.h"
#include "textflow/plugin/doc_thread_observer.h"
#include "textflow/plugin/text_threads.h"

namespace {

class OmbrexDocWatchServiceProvider final : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit OmbrexDocWatchServiceProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    void GetName(PMString* name) override {
        if (name != nullptr) *name = PMString("Ombrex Doc Responder");
    }
    ServiceID GetServiceID() override { return kDocSignalResponderService; }
    bool HasMultipleIDs() const override { return true; }
    void GetServiceIDs(std::vector<ServiceID>& ids) override {
        ids.push_back(kAfterOpenDocSignal);
        ids.push_back(kAfterNewDocSignal);
    }
};

// The host utility that asks plug-ins to leave a new document as it was made.
bool NewDocumentLeftAlone() {
    InterfacePtr<IScriptUtils> utils(UtilsBoss::QueryUtils<IScriptUtils>());
    return utils && utils->LeavesNewDocumentAlone();
}

// Copies the session's autoflow preferences into the document's; a failure is not reported.
void CopySessionPrefs(IDataBase* db) {
    InterfacePtr<IDocument> document(db, db->GetRootUID());
    InterfacePtr<IAutoFlowPrefsData> session(GetSessionWorkspaceRef(), IAutoFlowPrefsData::kIID);
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetAutoFlowPrefsCmdBoss));
    InterfacePtr<IAutoFlowPrefsData> data(cmd, IAutoFlowPrefsData::kIID);
    if (!document || !session || !data) return;
    data->CopyFrom(session.get());
    // Making a document is no step anyone can undo.
    cmd->SetUndoability(ICommand::kAutoUndo);
    cmd->SetItemList(UIDList(document->GetDocWorkSpace()));
    if (CmdUtils::ProcessCommand(cmd.get()) != kSuccess) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

class OmbrexDocWatchResponder final : public CResponder {
public:
    explicit OmbrexDocWatchResponder(IPMUnknown* boss) : CResponder(boss) {}
    void Respond(ISignalMgr* signalMgr) override {
        InterfacePtr<IDocumentSignalData> data(signalMgr, IDocumentSignalData::kIID);
        if (!signalMgr || !data) return;
        const ServiceID signal = signalMgr->GetSignal();
        const UIDRef document = data->GetDocument();
        if (document.GetDataBase() == nullptr) return;
        if (signal == kAfterNewDocSignal) {
            if (NewDocumentLeftAlone()) return;
            CopySessionPrefs(document.GetDataBase());
            AttachDocThreadObserver(document);
            // Only this document's next new-layout broadcast starts its frame pass.
            InterfacePtr<IObserver> observer(document, kDocThreadObserverIID);
            if (observer) static_cast<DocThreadObserver*>(observer.get())->newDocumentPending = true;
        } else if (signal == kAfterOpenDocSignal) {
            AttachDocThreadObserver(document);
        }
    }
};

// The host's smart reflow leaves thread stories alone: autoflow adds their pages.
class SmartReflowService final : public CPMUnknown<ISmartReflowService> {
public:
    explicit SmartReflowService(IPMUnknown* boss) : CPMUnknown(boss) {}
    bool IsSmartReflowAllowed() const override { return true; }
    bool CanAddPages(const UIDRef& frameList) const override { return InNoThread(frameList); }
    bool CanAddPagesAtEnd(const UIDRef& frameList) const override { return InNoThread(frameList); }
    bool CanRemovePages(const UIDRef&) const override { return true; }
    bool CanReflowMasterStories() const override { return true; }

private:
    static bool InNoThread(const UIDRef& frameList) {
        InterfacePtr<ITextFrameList> list(frameList, ITextFrameList::kIID);
        InterfacePtr<ITextThreadManager> manager(QueryThreadManager(frameList.GetDataBase()));
        return !list || !manager || manager->GetThreadOfFrameList(list.get()) == kInvalidUID;
    }
};

class OmbrexErrorStringService final : public CErrorStringService {
public:
    explicit OmbrexErrorStringService(IPMUnknown* boss)
        : CErrorStringService(boss, kOmbrexPluginID, kOmbrexErrorStringTable) {}
};

}  // namespace

void AttachDocThreadObserver(const UIDRef& document) {
    InterfacePtr<IObserver> observer(document, kDocThreadObserverIID);
    if (observer) observer->AutoAttach();
}

REGISTER_IMPLEMENTATION(OmbrexDocWatchServiceProvider, kOmbrexDocWatchServiceProviderImpl)
REGISTER_IMPLEMENTATION(OmbrexDocWatchResponder, kOmbrexDocWatchResponderImpl)
REGISTER_IMPLEMENTATION(SmartReflowService, kSmartReflowServiceImpl)
REGISTER_IMPLEMENTATION(OmbrexErrorStringService, kOmbrexErrorStringServiceImpl)
