// The autoflow page-add loop over the host's page commands.
#include "textflow/plugin/autoflow_page_add.h"

#include <algorithm>
#include <string>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/core/string_table.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_setup.h"
#include "host/text/text_model.h"
#include "textflow/plugin/autoflow_prefs.h"
#include "textflow/plugin/autoflow_progress.h"
#include "textflow/plugin/text_thread_utils.h"
#include "textflow/plugin/text_threads.h"
#include "textflow/plugin/thread_master_utils.h"

namespace Autoflow {

namespace {

// Adds pages to a document until an overset story fits, measuring after each page how far the
// composed text now reaches. RunAutoflowOver hands each valid, composed frame list to
// AutoFlowOversetStory. That loop finds the page to insert after, derives the master index, makes
// a spread when one is needed, then the page, and links the thread's frames before it measures
// again. Its decisions rest on the composed text end, so a story still awaiting composition is
// skipped or ends its run. The page limit kept here is the one state that lasts between calls.
int32_t gPageLimit = kMaxAutoflowPages;

// Where the story's composed text ends: its last frame's start plus span.
int32_t TextEndOf(IDataBase* db, UID frameList) {
    InterfacePtr<ITextFrameList> list(db, frameList);
    // An empty frame list counts as text end 0, which also keeps the index below from becoming -1.
    if (!list || list->GetFrameCount() < 1) return 0;
    InterfacePtr<ITextFrameColumn> last(db, list->GetNthFrameUID(list->GetFrameCount() - 1));
    // A last frame that starts at 120 and spans 30 gives 150, the index of the first character
    // with no frame.
    return last ? last->TextStart() + last->TextSpan() : 0;
}

int32_t StoryLengthOf(IDataBase* db, UID story) {
    InterfacePtr<ITextModel> model(db, story);
    return model && model->GetThreadCount() > 0 ? model->GetNthThreadLength(0) : 0;
}

// The page a page item or column item lies on; kInvalidUID off pages.
UID PageOfColumn(IDataBase* db, UID column) {
    InterfacePtr<ITextFrameColumn> frame(db, column);
    InterfacePtr<ITextFrameUtils> textUtils(UtilsBoss::QueryUtils<ITextFrameUtils>());
    InterfacePtr<ILayoutUtils> layout(UtilsBoss::QueryUtils<ILayoutUtils>());
    if (!frame || !textUtils || !layout) return kInvalidUID;
    InterfacePtr<IHierarchy> holder(db, textUtils->GetOwningFrame(frame.get()), IHierarchy::kIID);
    if (!holder) return kInvalidUID;
    const UID page = layout->GetOwnerPageUID(holder.get(), 0);
    // The owner found above need not be a page, so it is accepted only if it carries
    // IAppliedMaster.
    InterfacePtr<IAppliedMaster> isPage(db, page);
    return isPage ? page : kInvalidUID;
}

bool AwaitsComposition(IDataBase* db, UID frameList) {
    InterfacePtr<ITextFrameList> list(db, frameList);
    // A damaged parcel index of 0 or more means composition is still due, and text ends read now
    // would be stale. A missing list gives false, so callers test the list or its UID themselves.
    return list && list->GetFirstDamagedParcel() >= 0;
}

// The master index a new page takes by its place (masterIndex of the loop).
int32_t MasterIndexFor(int32_t pagesPerSpread, int32_t number, int32_t pagesInSpread) {
    if (pagesPerSpread == 1) return 0;
    // The number is that of the page before the new one. After page 1 the new page 2 takes index
    // 0, and after page 2 the new page 3 takes index 1.
    if (pagesPerSpread == 2) return (number + 1) % 2;
    // With 3 pages per spread, a spread holding 2 gives index 2, the next free place, while a full
    // one gives 0, the start of another spread.
    return pagesInSpread + 1 <= pagesPerSpread ? pagesInSpread : 0;
}

}  // namespace

int32_t PageLimit() { return gPageLimit; }

void SetPageLimitForTesting(int32_t limit) {
    // The limit can only be lowered: 5 stays 5, while 20000 and 0 both end as kMaxAutoflowPages.
    gPageLimit = limit > 0 ? std::min(limit, kMaxAutoflowPages) : kMaxAutoflowPages;
}

// The break can be asked for from either side of the index: by the text at it, or by the text just
// before it. Index 0 has nothing before it, so only the first test applies there.
bool PageBreakAt(IDataBase* db, UID story, int32_t index) {
    InterfacePtr<IParagraphAccess> access(db, story);
    if (!access) return false;
    InterfacePtr<IPMUnknown> at(access->QueryTextAt(index, 0));
    InterfacePtr<ITextBreakQuery> breaks(at, ITextBreakQuery::kIID);
    if (breaks && breaks->FirstBreakQuery() != 0) return true;
    if (index < 1) return false;
    InterfacePtr<IPMUnknown> before(access->QueryTextAt(index - 1, 0));
    InterfacePtr<ITextBreakQuery> previous(before, ITextBreakQuery::kIID);
    return previous && previous->SecondBreakQuery() != 0;
}

int32_t TrailingEmptyPageChanges(IDataBase* db, UID frameList) {
    InterfacePtr<ITextFrameList> list(db, frameList);
    if (!list) return 0;
    int32_t changes = 0;
    UID lastCounted;
    // Walks back from the last frame and stops at the first one holding text. With text on page 1
    // and empty frames on pages 2 and 3, it counts 3 to 2 and 2 to 1, giving 2.
    for (int32_t i = list->GetFrameCount(); i-- > 0;) {
        const UID column = list->GetNthFrameUID(i);
        const UID page = PageOfColumn(db, column);
        // The page is counted before the span test below, so the move onto the page that holds
        // text is included. Frames off any page are passed over without resetting the last page
        // seen.
        if (page != kInvalidUID) {
            if (lastCounted != kInvalidUID && page != lastCounted) ++changes;
            lastCounted = page;
        }
        InterfacePtr<ITextFrameColumn> frame(db, column);
        if (frame && frame->TextSpan() >= 1) break;
    }
    return changes;
}

void RunAutoflowOver(IDataBase* db, const std::vector<UID>& frameLists) {
    if (db == nullptr) return;
    InterfacePtr<IDocument> document(db, db->GetRootUID());
    if (!document) return;
    InterfacePtr<IAutoFlowPrefsData> prefs(document->GetDocWorkSpace(), IAutoFlowPrefsData::kIID);
    const int32_t mode = prefs ? prefs->GetAutoFlowMode() : 0;
    if (mode == 0) return;
    InterfacePtr<ITextThreadManager> manager(QueryThreadManager(db));
    for (UID frameList : frameLists) {
        if (!db->IsValidUID(frameList)) continue;
        InterfacePtr<ITextFrameList> list(db, frameList);
        // Skipping here also skips the removal below, so a story still waiting for composition
        // keeps its thread pending for a later pass.
        if (!list || AwaitsComposition(db, frameList)) continue;
        // The thread is looked up before the flow changes the document, and leaves the pending
        // list afterwards even if the loop stopped with text still overset.
        const UID thread = ThreadOfFrameList(db, frameList);
        AutoFlowOversetStory(UIDRef(db, frameList), mode, nullptr);
        if (manager) manager->AddRemovePending(thread, false);
    }
}

// The frame list's UID also serves as the story's UID in the text model queries. The loop tests
// whether the story fits only after adding a page, so callers should pass a story that is overset.
void AutoFlowOversetStory(const UIDRef& frameListRef, int32_t mode, UIDRef* resultPage) {
    IDataBase* db = frameListRef.GetDataBase();
    const UID frameList = frameListRef.GetUID();
    if (resultPage != nullptr) *resultPage = UIDRef();
    if (db == nullptr || !db->IsValidUID(frameList)) return;
    InterfacePtr<ITextFrameList> list(db, frameList);
    InterfacePtr<IDocument> document(db, db->GetRootUID());
    InterfacePtr<IPageList> pageList(db, db->GetRootUID());
    InterfacePtr<ISpreadList> spreadList(db, db->GetRootUID());
    InterfacePtr<ISectionList> sectionList(db, db->GetRootUID());
    if (!list || !document || !pageList || !spreadList || !sectionList) return;

    // 1. The thread, the hint (the story itself when it flows the default thread; a document
    // without a default thread gets none made here) and the task text.
    const UID thread = ThreadOfFrameList(db, frameList);
    const UID defaultThread = TextThreadUtils::GetDefaultThread(db);
    const UID hint = thread != kInvalidUID && thread == defaultThread ? frameList : kInvalidUID;
    PMString taskText("A672sDM");
    taskText.Translate();
    InterfacePtr<ITextThreadData> threadData(db, thread);
    if (thread != defaultThread && threadData) {
        taskText = PMString("A672sAM");
        StringUtils::ReplaceStringParameters(&taskText, threadData->GetName());
    }
    // The text is final by now and may contain a thread's name, so it must not be looked up again
    // as a string key.
    taskText.SetTranslatable(false);
    InterfacePtr<IPagesPerSpread> perSpread(document->GetDocWorkSpace(), IPagesPerSpread::kIID);
    const int32_t pagesPerSpread = perSpread ? perSpread->GetPagesPerSpread() : 1;

    // 2. Where the text ends and how many additions without progress are allowed.
    int32_t textEnd = TextEndOf(db, frameList);
    const int32_t storyLength = StoryLengthOf(db, frameList);
    // A paragraph that must start on a later page can leave added pages empty, so a whole spread's
    // worth is tolerated: 2 with two-page spreads. Otherwise one page without progress ends the
    // run. The length test comes first, so PageBreakAt is asked only about an index inside the
    // story.
    const int32_t maxStalls = textEnd < storyLength && PageBreakAt(db, frameList, textEnd) ? pagesPerSpread : 1;
    const int32_t oversetAtStart = storyLength - textEnd;
    int32_t unitsPerPage = 0;  // P: what the first added page that took text took
    int32_t added = 0;

    // 3. and 4.
    ObRangeProgressBar bar(PMString("Ombrex(tm)"), textEnd, storyLength, false, false);
    // Empty pages already at the story's end count as stalls. With a maximum of 1, a story whose
    // last page took no text gets no further page.
    int32_t stalls = TrailingEmptyPageChanges(db, frameList);
    while (stalls < maxStalls) {
        // 5.
        bar.SetTaskText(taskText);
        const int32_t previousEnd = textEnd;
        // 6. The page of the last frame, which must show a master.
        const UID lastPage = TextThreadUtils::GetPageOfFrameList(list.get(), true);
        InterfacePtr<IAppliedMaster> lastApplied(db, lastPage);
        // The new page takes its master spread from this page, so without a master there are no
        // thread frames to copy.
        if (!lastApplied || !lastApplied->HasMaster()) break;
        // 7.
        if (!bar.WasCancelled()) bar.SetPosition(textEnd);
        // 8. The page the new one goes after.
        UID insertion;
        if (mode == 1) {
            insertion = lastPage;
        } else if (mode == 3) {
            insertion = pageList->GetNthPageUID(pageList->GetPageCount() - 1);
        } else {
            const int32_t section = pageList->GetSectionIndex(lastPage, 0);
            const int32_t first = pageList->GetPageIndex(sectionList->GetSectionFirstPage(section), 1);
            // Page indexes start at 0: a section whose first page has index 4 and which holds 3
            // pages ends at 4 + 3 - 1 = 6.
            insertion = pageList->GetNthPageUID(first + sectionList->GetSectionPageCount(section, 0) - 1);
        }
        if (insertion == kInvalidUID) break;
        // 9.
        const int32_t number = sectionList->GetPositionNumber(insertion, 1);
        PMString pageText("A672sP");
        StringUtils::ReplaceStringParameters(&pageText, PMString(std::to_string(number + 1).c_str()));
        // Starts from a copy, so that page numbers do not pile up in taskText from round to round.
        PMString progress = taskText;
        progress.Append(pageText);
        progress.SetTranslatable(false);
        bar.SetTaskText(progress);
        // 10.
        InterfacePtr<IHierarchy> insertionHierarchy(db, insertion, IHierarchy::kIID);
        UID targetSpread = insertionHierarchy ? insertionHierarchy->GetSpreadUID() : kInvalidUID;
        InterfacePtr<ISpreadPageList> targetPages(db, targetSpread);
        if (!targetPages) break;
        const int32_t pagesInSpread = targetPages->GetNumPages();
        const int32_t masterIndex = MasterIndexFor(pagesPerSpread, number, pagesInSpread);
        // 11. The master page by that index, which (or whose masters) must hold the thread.
        const UID masterSpread = lastApplied->GetMasterSpreadUID();
        InterfacePtr<ISpreadPageList> masterPages(db, masterSpread);
        if (!masterPages || masterPages->GetNumPages() < 1) break;
        // A master spread can have fewer pages than the index asks for: index 1 on a one-page
        // master falls back to its page 0.
        const UID masterPage = masterPages->GetNthPageUID(std::min(masterIndex, masterPages->GetNumPages() - 1));
        // Tested before any spread or page is made in this round, since a page without the
        // thread's frames could give the story no room.
        if (!ThreadMasterFrames::PageOrMastersHaveThreadFrame(UIDRef(db, masterPage), thread)) break;
        // 12. Where the page goes: a new spread at the end, or a place in the target spread.
        const bool isLastSpread = targetSpread == spreadList->GetNthSpreadUID(spreadList->GetSpreadCount() - 1);
        int32_t position = 0;
        bool newSpread = false, allowShift = false;
        // Index 0 means the new page opens a spread. After the last spread there is none to open,
        // so one is appended and the page goes in at position 0.
        if (masterIndex == 0 && isLastSpread) {
            InterfacePtr<ICommand> makeSpread(CmdUtils::CreateCommand(kNewSpreadCmdBoss));
            if (!makeSpread) break;
            makeSpread->SetUndoability(ICommand::kAutoUndo);
            InterfacePtr<INewSpreadCmdData> spreadData(makeSpread, INewSpreadCmdData::kIID);
            InterfacePtr<ISpreadBinding> binding(makeSpread, ISpreadBinding::kIID);
            if (!spreadData) break;
            spreadData->Set(UIDRef(db, db->GetRootUID()), 1, spreadList->GetSpreadCount(), 0, 0, 0, 0, 0,
                            PMPoint(0, 0));
            if (binding) binding->SetBinding(-1);
            if (TextThreadUtils::ProcessRefusable(makeSpread.get()) != kSuccess || makeSpread->GetItemList()->empty()) break;
            targetSpread = (*makeSpread->GetItemList())[0];
            newSpread = true;
        } else if (masterIndex == 0) {
            // With spreads still following, the page goes behind the last page of the target
            // spread, and shifting is allowed.
            position = pagesInSpread;
            allowShift = true;
        } else {
            position = masterIndex;
            // Shifting is off only when the page takes the next free place of the last spread,
            // such as position 1 in a final spread with one page. In an earlier spread, or in
            // front of an existing page, it stays on.
            allowShift = !(masterIndex == pagesInSpread && isLastSpread);
        }
        // 13. The page, with the master spread of the last page.
        InterfacePtr<ICommand> makePage(CmdUtils::CreateCommand(kNewPageCmdBoss));
        if (!makePage) break;
        makePage->SetUndoability(ICommand::kAutoUndo);
        InterfacePtr<INewPageCmdData> pageData(makePage, INewPageCmdData::kIID);
        InterfacePtr<IApplyMasterCmdData> masterData(makePage, IApplyMasterCmdData::kIID);
        InterfacePtr<IBoolData> shift(makePage, IBoolData::kIID);
        if (!pageData) break;
        pageData->Set(UIDRef(db, targetSpread), 1, position, 0, 0, PMPoint(0, 0));
        if (masterData) masterData->SetMaster(UIDRef(db, masterSpread), 0);
        if (shift) shift->Set(allowShift);
        // The item list is tested as well as the result, because the new page's UID is read from
        // it for linking and for resultPage.
        if (TextThreadUtils::ProcessRefusable(makePage.get()) != kSuccess || makePage->GetItemList()->empty()) break;
        const UIDList newPages = *makePage->GetItemList();
        ++added;
        // The result of this command is dropped, so a refused binding does not end the run as a
        // refused spread or page does.
        if (newSpread && pagesPerSpread > 1) {
            InterfacePtr<ICommand> setBinding(CmdUtils::CreateCommand(kSetSpreadBindingCmdBoss));
            if (setBinding) {
                setBinding->SetUndoability(ICommand::kAutoUndo);
                setBinding->SetItemList(UIDList(UIDRef(db, targetSpread)));
                InterfacePtr<IIntData> value(setBinding, IIntData::kIID);
                if (value) value->Set(-1);
                (void)TextThreadUtils::ProcessRefusable(setBinding.get());
            }
        }
        // 14. The thread's master frames on the new page, linked after the story.
        ThreadMasterFrames::ApplyThreadMasterFrames(newPages, false, hint, lastPage);
        if (resultPage != nullptr) *resultPage = newPages.GetRef(0);
        // 15. Progress, the bounds and the cancel.
        if (!db->IsValidUID(frameList) || AwaitsComposition(db, frameList)) break;
        // Reached only when the story is still valid and composed, so this end reflects the page
        // just added.
        textEnd = TextEndOf(db, frameList);
        if (textEnd >= storyLength) break;
        // Recomposition can move the text end back: anything not past the end before is a stall.
        if (textEnd <= previousEnd) {
            ++stalls;
        } else {
            stalls = 0;
            // Taken once, from the first page that gained text: an end moving from 500 to 800
            // gives 300 units per page.
            if (unitsPerPage == 0) unitsPerPage = textEnd - previousEnd;
        }
        if (added >= gPageLimit) break;
        // The division rounds up. With 1000 units overset and 300 per page it gives 4, so the run
        // ends at 8 pages. Until some page has taken text there is no estimate, and the stall
        // count and page limit alone bound the run.
        if (unitsPerPage > 0 && added >= 2 * ((oversetAtStart + unitsPerPage - 1) / unitsPerPage)) break;
        // Cancel is honoured only here, after a page is complete with its frames linked, so it
        // never leaves a half-made page.
        if (bar.WasCancelled()) break;
    }
    // 16.
    bar.SetTaskText(PMString(" "));
}

}  // namespace Autoflow
