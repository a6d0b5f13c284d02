// OverrideMasterPageItem over the host's override command.
#include "textflow/shared/override_master_page_item.h"

#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/layout/master_pages.h"

// Builds the host's override command for one item and one page, processes it at once, then reads
// the new item back from the command's own data interface.
bool OverrideMasterPageItem(const UIDRef& masterItem, const UIDRef& page, UIDRef* result,
                            ICommand::Undoability undoability) {
    if (masterItem.GetDataBase() == nullptr || page.GetDataBase() == nullptr) return false;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kOverrideMasterPageItemCmdBoss));
    if (!cmd) return false;
    cmd->SetUndoability(undoability);
    InterfacePtr<IMasterPageUtils> utils(UtilsBoss::QueryUtils<IMasterPageUtils>());
    // Without the utilities interface the override still goes ahead, using a default-constructed
    // matrix.
    const PMMatrix transform = utils ? utils->GetMasterToPageTransform(page) : PMMatrix();
    InterfacePtr<IOverrideMasterPageItemData> data(cmd, IOverrideMasterPageItemData::kIID);
    if (!data) return false;
    data->Set(UIDList(masterItem), UIDList(page), std::vector<PMMatrix>{transform});
    // The command's item list names only the root of the page's database; the master item and the
    // page travel in the data interface.
    cmd->SetItemList(UIDList(UIDRef(page.GetDataBase(), page.GetDataBase()->GetRootUID())));
    // A refusal is answered by false; the error it leaves is not the caller's to see (one set
    // before the call stays).
    const ErrorCode before = ErrorUtils::PMGetGlobalErrorCode();
    if (CmdUtils::ProcessCommand(cmd.get()) != kSuccess) {
        if (before == kSuccess) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return false;
    }
    // Both lists must have an entry before index 0 is read from them below.
    if (data->GetMasterItems().empty() || data->GetNewItems().empty()) return false;
    if (data->GetMasterItems().GetRef(0) != masterItem) return false;
    const UID made = data->GetNewItems()[0];
    if (made == kInvalidUID) return false;
    // Written only on success, so each false return leaves the caller's result untouched.
    if (result != nullptr) *result = UIDRef(page.GetDataBase(), made);
    return true;
}
