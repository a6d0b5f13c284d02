// The commands that change document data: SetDDSetCmd (the data-descriptor set recorded on a
// document) and SetItemTagCmd (the link tags of page items, with their frame markers).
#include "datalink/shared/tag_data.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/selection_utils.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "host/layout/page_item_adornments.h"

namespace {

// Sets a document's data-descriptor set name. Target: the document; data: IStringData.
class SetDDSetCmd final : public Command {
public:
    explicit SetDDSetCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<IDocument> document(GetTargetRef());
        InterfacePtr<IStringData> name(this, IStringData::kIID);
        InterfacePtr<IStringData> recorded(document ? document->GetDocWorkSpace() : UIDRef(), kDDFileNameIID);
        if (!name || !recorded) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        recorded->Set(name->GetString());
    }
    void DoNotify() override {
        InterfacePtr<IDocument> document(GetTargetRef());
        InterfacePtr<ISubject> subject(document ? document->GetDocWorkSpace() : UIDRef(), ISubject::kIID);
        if (subject) subject->Change(kSetDDSetCmdBoss, kDDFileNameProtocol, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("43A1cSetDDSet"); }
};

// Sets (or, with an unset tag, clears) the link tags of the page items in the item list and
// adds or removes their frame marker adornments to match.
class SetItemTagCmd final : public Command {
public:
    explicit SetItemTagCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<ITagData> data(this, ITagData::kIID);
        if (!data) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        plom_multitag tag;
        const bool set = data->Get(&tag);
        const UIDList* items = GetItemList();
        for (std::size_t i = items->size(); i-- > 0;) {
            InterfacePtr<ITagData> itemTag(items->GetRef(i));
            if (itemTag) itemTag->Set(set ? &tag : nullptr);
        }

        UIDList changing(items->GetDataBase());
        for (std::size_t i = items->size(); i-- > 0;) {
            InterfacePtr<IPageItemAdornmentList> adornments(items->GetRef(i));
            if (adornments && adornments->HasAdornment(kTagFrameAdornmentBoss, kAdornmentAllOrders) != set)
                changing.push_back((*items)[i]);
        }
        if (changing.empty()) return;
        InterfacePtr<ICommand> adorn(
            CmdUtils::CreateCommand(set ? kAddPageItemAdornmentCmdBoss : kRemovePageItemAdornmentCmdBoss));
        InterfacePtr<IClassIDData> adornment(adorn, IClassIDData::kIID);
        if (!adorn || !adornment) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        adorn->SetItemList(changing);
        adornment->Set(kTagFrameAdornmentBoss);
        // A failure leaves the global error code set, which rolls this command back with it.
        (void)CmdUtils::ProcessCommand(adorn);
    }
    void DoNotify() override {
        const UIDList* items = GetItemList();
        InterfacePtr<ISelectionUtils> selection(UtilsBoss::QueryUtils<ISelectionUtils>());
        if (selection)
            selection->NotifySelectionChanged(kSetItemTagCmdBoss, kTagDataProtocol, items->GetDataBase(),
                                              static_cast<ICommand*>(this));
        for (std::size_t i = items->size(); i-- > 0;) {
            InterfacePtr<ISubject> subject(items->GetRef(i));
            if (subject)
                subject->Change(kSetItemTagCmdBoss, kIID_IPAGEITEMADORNMENTLIST, static_cast<ICommand*>(this));
        }
    }
    PMString* CreateName() override { return new PMString("43A1cSetTag"); }
};

}  // namespace

REGISTER_IMPLEMENTATION(SetDDSetCmd, kSetDDSetCmdImpl)
REGISTER_IMPLEMENTATION(SetItemTagCmd, kSetItemTagCmdImpl)
