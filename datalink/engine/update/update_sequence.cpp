// The update sequence.
#include "datalink/engine/update/update_sequence.h"

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/host_ids.h"

// Holds one update of a document inside a single named host command sequence and keeps a document
// setting off for its duration. Begin and end form a pair sharing one holder: the setting's old
// value, remembered at the start, decides whether the end switches it on again. A missing
// document, setting or command reports 0, so nothing is restored later.
uint8_t SetDocumentBooleanSetting(IDocument* document, uint8_t value) {
    if (document == nullptr) return 0;
    const UIDRef workspace = document->GetDocWorkSpace();
    InterfacePtr<IBoolData> setting(workspace, kDocumentBooleanSettingIID);
    if (!setting) return 0;
    const uint8_t old = setting->GetBool() ? 1 : 0;
    if ((old != 0) == (value != 0)) return old;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDocumentBooleanSettingCmdBoss));
    InterfacePtr<IUIDData> target(cmd, IUIDData::kIID);
    InterfacePtr<IBoolData> newValue(cmd, IBoolData::kIID);
    if (!cmd || !target || !newValue) return 0;
    target->Set(workspace);
    newValue->Set(value != 0);
    // Noted before the command runs, so that an error already pending is not cleared when this
    // command fails.
    const bool errorPending = ErrorUtils::PMGetGlobalErrorCode() != kSuccess;
    if (CmdUtils::ProcessCommand(cmd) != kSuccess) {
        // Nothing was switched, so nothing is to be switched back; the update goes on.
        if (!errorPending) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return 0;
    }
    return old;
}

void BeginUpdateSequence(UpdateSequence*& holder, IDocument* document, const char* nameKey) {
    holder = new UpdateSequence;
    holder->sequence = CmdUtils::BeginCommandSequence();
    if (holder->sequence != nullptr) holder->sequence->SetName(PMString(nameKey));
    // The holder gives up a reference when it is reset, so one is added for it here.
    if (document != nullptr) document->AddRef();
    holder->document.reset(document);
    holder->settingWasOn = SetDocumentBooleanSetting(document, 0);
}

ErrorCode EndUpdateSequence(UpdateSequence*& holder) {
    if (holder == nullptr) return ErrorUtils::PMGetGlobalErrorCode();
    // Restored while the sequence is still open, so the switch belongs to the same undo step.
    if (holder->settingWasOn != 0) SetDocumentBooleanSetting(holder->document.get(), 1);
    holder->document.reset();
    const ErrorCode result = holder->sequence ? CmdUtils::EndCommandSequence(holder->sequence)
                                              : ErrorUtils::PMGetGlobalErrorCode();
    delete holder;
    holder = nullptr;
    return result;
}
