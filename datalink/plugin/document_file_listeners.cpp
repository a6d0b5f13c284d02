// Two listeners that keep a document's file record (IDocFileRecord, from which the framework
// reads a document's file) current after a save under a new file: an observer of the host's
// document list and a responder to the saved-as signal.
#include "datalink/shared/vellacord_ids.h"
#include "host/core/command.h"
#include "host/core/doc_file_record.h"
#include "host/core/plugin_base.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/core/subject.h"

namespace {

// On the application's boss, under kDocListObserverIID.
class VellacordDocListObserver final : public CObserver {
public:
    explicit VellacordDocListObserver(IPMUnknown* boss) : CObserver(boss, kDocListObserverIID) {}

    void AutoAttach() override {
        InterfacePtr<ISubject> subject(this, ISubject::kIID);
        if (subject) subject->AttachObserver(this, kDocListProtocol, GetAttachIID());
    }
    void AutoDetach() override {
        InterfacePtr<ISubject> subject(this, ISubject::kIID);
        if (subject) subject->DetachObserver(this, kDocListProtocol, GetAttachIID());
    }
    void Update(ClassID theChange, ISubject*, PMIID, void* changedBy) override {
        if (theChange != kSaveAsCmdBoss || changedBy == nullptr) return;
        auto* command = static_cast<ICommand*>(changedBy);
        InterfacePtr<ISaveAsCmdData> saveAs(command, ISaveAsCmdData::kIID);
        if (!saveAs || saveAs->GetFile().empty()) return;
        const UIDList* items = command->GetItemList();
        if (items == nullptr || items->empty()) return;
        InterfacePtr<IDocument> document(items->GetRef(0));
        InterfacePtr<IDocFileRecord> record(document, IDocFileRecord::kIID);
        if (record) record->SetFile(saveAs->GetFile());
    }
};

class VellacordSaveAsDocSignalResponder final : public CResponder {
public:
    explicit VellacordSaveAsDocSignalResponder(IPMUnknown* boss) : CResponder(boss) {}

    void Respond(ISignalMgr* signalMgr) override {
        InterfacePtr<IDocumentSignalData> data(signalMgr, IDocumentSignalData::kIID);
        if (!data || data->GetFile().empty()) return;
        InterfacePtr<IDocFileRecord> record(data->GetDocument(), IDocFileRecord::kIID);
        if (record) record->SetFile(data->GetFile());
    }
};

}  // namespace

REGISTER_IMPLEMENTATION(VellacordDocListObserver, kVellacordDocListObserverImpl)
REGISTER_IMPLEMENTATION(VellacordSaveAsDocSignalResponder, kVellacordSaveAsDocSignalResponderImpl)
