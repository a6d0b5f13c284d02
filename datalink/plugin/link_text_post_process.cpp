// The paste fix-up of link attributes.
#include "datalink/plugin/link_text_post_process.h"

#include "datalink/plugin/link_tag_import_export.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/session.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"

namespace {

// The link attribute in effect over [at, at + 1), with a reference; null when none is.
IPMUnknown* QueryLinkAttributeAt(const IParagraphAccess* access, TextIndex at) {
    // The run length is required by the call but not used: one character is enough to find the
    // attribute.
    int32_t runLength = 0;
    return access->QueryAttributeRun(kLinkTagTextAttrBoss, kIID_IUNKNOWN, at, at + 1, &runLength);
}

// Gives [at, at + length) the attribute object, joining the paste's undo step. A failure is
// swallowed: the paste stands without the fix-up.
void GiveRange(ITextModel* model, TextIndex at, int32_t length, const IPMUnknown* attribute) {
    InterfacePtr<ITextAttributeUtils> utils(UtilsBoss::QueryUtils<ITextAttributeUtils>());
    InterfacePtr<ICommand> command(
        utils ? utils->BuildApplyTextAttrCmd(model, at, length, attribute, kCharAttrStrandBoss) : nullptr);
    // Also covers missing utilities, for which command was left null above.
    if (!command) return;
    command->SetUndoability(ICommand::kAutoUndo);
    if (CmdUtils::ProcessCommand(command) != kSuccess) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

}  // namespace

// Follows the chain from session to preferences to setting; a missing link anywhere in it reads as
// off.
bool PasteSettingIsOn() {
    InterfacePtr<ISession> session(GetExecutionContextSession(), ISession::kIID);
    InterfacePtr<IEditingPreferences> editing(session ? session->QueryEditingPreferences() : nullptr);
    InterfacePtr<IPMUnknown> holder(editing ? editing->QueryPasteSetting() : nullptr);
    InterfacePtr<IBoolData> setting(holder, IBoolData::kIID);
    return setting && setting->GetBool();
}

// Decides which link attribute the pasted range [a, a + d) takes, from its neighbours in the
// thread [e, e + n). Text before the paste is asked first; text after it decides only at the
// thread's start. With the setting off, the paste is changed only when it lands between two runs
// with equal tags.
void FixPastedLinkRuns(ITextModel* model, TextIndex a, const TextScrap* scrap, int32_t d) {
    const bool on = PasteSettingIsOn();
    InterfacePtr<IParagraphAccess> access(model, IParagraphAccess::kIID);
    if (!access || scrap == nullptr) return;
    TextIndex e = -1;
    const int32_t n = model->GetThreadSpan(a, &e);
    if (n <= 0 || e < 0) return;

    // Past the thread's start, so a - 1 still belongs to the same thread.
    if (a > e) {
        InterfacePtr<IPMUnknown> before(QueryLinkAttributeAt(access, a - 1));
        InterfacePtr<ITagData> b(before, ITagData::kIID);
        if (b && b->IsSet()) {
            bool joins = false;
            // Looks behind the paste only if that position is not the thread's last. With e = 100,
            // n = 20 and d = 5, a paste at 110 checks 115 (116 < 120), but one at 114 does not
            // check 119 (120 < 120 fails).
            if (a + d + 1 < e + n) {
                InterfacePtr<IPMUnknown> after(QueryLinkAttributeAt(access, a + d));
                InterfacePtr<ITagData> tagAfter(after, ITagData::kIID);
                joins = tagAfter && tagAfter->Equals(b);
            }
            // Equal tags on both sides mean the paste split one link, so it is closed again
            // whatever the setting. With the setting on, the link before the paste is carried on
            // even if the text after it differs.
            if (joins || on) GiveRange(model, a, d, before);
        } else if (on) {
            // The attribute before is there but its tag is not set; the pasted text takes that
            // same attribute object.
            if (before) {
                GiveRange(model, a, d, before);
            } else {
                // A link attribute without a tag: the pasted text loses its links.
                InterfacePtr<IPMUnknown> empty(static_cast<IPMUnknown*>(CreateObject(kLinkTagTextAttrBoss, kIID_IUNKNOWN)));
                if (empty) GiveRange(model, a, d, empty);
            }
        }
        return;
    }
    // At the thread's start only the following text can give an attribute, under the same end test
    // as above.
    if (!on || a + d + 1 >= e + n) return;
    InterfacePtr<IPMUnknown> after(QueryLinkAttributeAt(access, a + d));
    // Without an attribute behind the paste, the pasted text keeps what it brought along.
    if (after) GiveRange(model, a, d, after);
}

void LinkTextPostProcess::TextPasted(ITextModel* model, TextIndex at, const TextScrap* scrap, int32_t,
                                     int32_t scrapLength) {
    // The scrap is only tested for null further on; the range comes from the position and the
    // scrap length.
    FixPastedLinkRuns(model, at, scrap, scrapLength);
}

void LinkTextPostProcessProvider::GetName(PMString* name) {
    if (name != nullptr) *name = PMString("Link text paste fix-up");
}
ServiceID LinkTextPostProcessProvider::GetServiceID() { return kTextCommandPostProcessService; }
// Gives the same service as GetServiceID and appends it, so entries already in the list stay.
void LinkTextPostProcessProvider::GetServiceIDs(std::vector<ServiceID>& serviceIDs) {
    serviceIDs.push_back(kTextCommandPostProcessService);
}

REGISTER_IMPLEMENTATION(LinkTextPostProcess, kLinkTextPostProcessImpl)
REGISTER_IMPLEMENTATION(LinkTextPostProcessProvider, kLinkTextPostProcessProviderImpl)
