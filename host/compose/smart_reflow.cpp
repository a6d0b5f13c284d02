// Smart text reflow: removing the empty pages a story leaves after its text.
#include "host/compose/smart_reflow.h"

#include <algorithm>
#include <set>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/host.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_records.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_setup.h"

namespace {

// Works out, once a story is fully composed, which pages hold nothing but that story's empty
// frames, and schedules their deletion. AfterComposition finds the last parcel with text, collects
// the frames after it, turns them into pages through PageOf, and keeps the pages whose items are
// all such frames. ServicesAllowRemoval then lets plug-ins veto the result, and only after that is
// a delete command queued. The provider class is the piece plug-ins put on their own service
// bosses so that the registry lists them under kSmartReflowService.
class SmartReflowProvider final : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit SmartReflowProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    void GetName(PMString* name) override {
        // The class looked up is that of the boss this provider sits on, so each plug-in service
        // reports its own name; a class without a definition gives an empty string.
        const ClassDefinition* def = GetObjectModelInstance()->FindClass(::GetClass(this));
        if (name != nullptr) *name = PMString(def ? std::string_view(def->name) : std::string_view());
    }
    ServiceID GetServiceID() override { return kSmartReflowService; }
    bool HasMultipleIDs() const override { return false; }
    void GetServiceIDs(std::vector<ServiceID>& ids) override { ids.push_back(kSmartReflowService); }
};

// Every smart-reflow service lets the story's empty pages go.
bool ServicesAllowRemoval(IDataBase* db, UID story) {
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IK2ServiceRegistry> registry(session, IK2ServiceRegistry::kIID);
    // The first refusal decides. With no registry or no registered service the loop does not run
    // and removal is allowed, and a provider without ISmartReflowService has no vote.
    for (int32_t i = 0; registry && i < registry->GetServiceProviderCount(kSmartReflowService); ++i) {
        InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(kSmartReflowService, i));
        InterfacePtr<ISmartReflowService> service(provider, ISmartReflowService::kIID);
        if (service && !service->CanRemovePages(UIDRef(db, story))) return false;
    }
    return true;
}

// The document page a column item's frame lies on; kInvalidUID for none.
UID PageOf(IDataBase* db, UID columnItem) {
    InterfacePtr<IHierarchy> frame(db, layout_records::ParentFrameOf(db, columnItem));
    InterfacePtr<ILayoutUtils> layout(static_cast<ILayoutUtils*>(UtilsBoss::QueryUtils(ILayoutUtils::kIID)));
    InterfacePtr<IPageList> pages(db, db->GetRootUID());
    if (!frame || !layout || !pages) return kInvalidUID;
    const UID page = layout->GetOwnerPageUID(frame, 0);
    // A page the document's page list does not index counts as no page.
    return pages->GetPageIndex(page, 1) >= 0 ? page : kInvalidUID;
}

}  // namespace

REGISTER_HOST_IMPLEMENTATION(SmartReflowProvider, kSmartReflowProviderImpl)

namespace SmartReflow {

void AfterComposition(IDataBase* db, UID story, const std::vector<ComposedParcel>& parcels, int32_t composedEnd,
                      int32_t length) {
    // Text that did not fit anywhere stops the removal: with a length of 500 and composition
    // ending at 420, nothing is deleted.
    if (db == nullptr || !DeleteEmptyPagesOf(db) || composedEnd < length) return;
    // The last frame with text; the frames after it are empty.
    auto last = std::find_if(parcels.rbegin(), parcels.rend(), [](const ComposedParcel& p) { return p.span > 0; });
    if (last == parcels.rend()) return;
    const UID lastFrame = last->frame;
    std::set<UID> emptyFrames;
    // last.base() is the parcel just after the last one with text. Empty columns of the last text
    // frame itself are skipped: for frames A, A, B, C with spans 10, 0, 0, 0 the set becomes B and
    // C.
    for (auto it = last.base(); it != parcels.end(); ++it)
        if (it->frame != lastFrame) emptyFrames.insert(it->frame);
    if (emptyFrames.empty()) return;
    InterfacePtr<IPageList> pages(db, db->GetRootUID());
    const UID lastPage = PageOf(db, lastFrame);
    if (!pages || lastPage == kInvalidUID) return;
    const int32_t lastIndex = pages->GetPageIndex(lastPage, 1);
    // Pages after the last text holding nothing but the story's empty frames.
    std::set<UID> candidates;
    for (UID frame : emptyFrames) {
        const UID page = PageOf(db, frame);
        // Page order decides, not frame order: with the last text on page index 2 and empty frames
        // on 1, 2 and 4, only 4 qualifies. The set keeps a page once even when several empty
        // frames lie on it.
        if (page != kInvalidUID && pages->GetPageIndex(page, 1) > lastIndex) candidates.insert(page);
    }
    UIDList doomed(db);
    for (UID page : candidates) {
        InterfacePtr<IHierarchy> h(db, page);
        InterfacePtr<ISpreadPageList> spread(db, h ? h->GetSpreadUID() : kInvalidUID);
        if (!spread) continue;
        int32_t index = -1;
        for (int32_t i = 0; i < spread->GetNumPages(); ++i)
            if (spread->GetNthPageUID(i) == page) index = i;
        UIDList items(db);
        spread->GetItemsOnPage(index, &items, 0, 0, 0);
        // An item passes only if its single child is one of the empty column items, so a frame of
        // another story or any other object keeps the page.
        const bool onlyEmptyFrames = std::all_of(items.begin(), items.end(), [&](UID item) {
            InterfacePtr<IHierarchy> ih(db, item);
            return ih && ih->GetChildCount() == 1 && emptyFrames.contains(ih->GetChildUID(0));
        });
        if (onlyEmptyFrames) doomed.push_back(page);
    }
    // The services are asked last, when there is something to remove.
    if (doomed.empty() || static_cast<int32_t>(doomed.size()) >= pages->GetPageCount() ||
        !ServicesAllowRemoval(db, story))
        return;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeletePageCmdBoss));
    InterfacePtr<IBoolData> lenient(cmd, IBoolData::kIID);
    if (!cmd || !lenient) return;
    lenient->Set(true);
    cmd->SetItemList(doomed);
    cmd->SetUndoability(ICommand::kAutoUndo);
    // Scheduled, not run here: the callers of the composition still go on to read its parcels.
    CmdUtils::ScheduleCommand(cmd, ICommand::kMediumPriority);
}

}  // namespace SmartReflow
