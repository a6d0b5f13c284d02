// The concrete selection suites of the layout selection (page items) and of the table selection
// (cells). Both are stateless: each call reads the selection afresh.
#include <memory>
#include <vector>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/plugin/selection_ext.h"
#include "datalink/plugin/tag_selection_visitors.h"
#include "datalink/plugin/vellacord_facade.h"
#include "datalink/plugin/vellacord_suite.h"
#include "datalink/shared/tag_data.h"
#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/hyperlink_facade_adapter.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/strands.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/session.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/select/selection.h"
#include "host/tables/tables.h"
#include "host/text/text_model.h"

namespace {

// Carries out the suite's operations on selected page items and on selected table cells. A layout
// call first filters the selection down to items that can hold a tag, with or without groups,
// while a table call takes a snapshot of the model, its reference and the cell area. Reading,
// applying and clearing tags then goes to a selection visitor, and applying a set tag is followed
// by a stamp on the document. Updates go to the facade one item or one cell at a time and stop at
// the first failure, or in one call for a whole table or cell area. A small shared base class
// supplies the notification handling the two suites have in common.
const DataDescriptor* CurrentKeyContext() { return HaveCurrentDD() ? GetCurrentDD() : nullptr; }

InterfacePtr<IVellacordFacade> QueryFacade() {
    return InterfacePtr<IVellacordFacade>(UtilsBoss::QueryUtils<IVellacordFacade>());
}

// The document of a database (its root's IDocument), with a reference; null without one.
InterfacePtr<IDocument> DocumentOf(IDataBase* db) {
    // A null database gives a null document, so StampDocument and NotifyDocument can pass theirs
    // on untested and simply do nothing.
    if (db == nullptr) return nullptr;
    return InterfacePtr<IDocument>(db, db->GetRootUID(), IDocument::kIID);
}

// Records the current descriptor set on the document, unforced, after a tagging request set
// new tags. The stamp's own failure does not undo the tagging.
void StampDocument(IDataBase* db) {
    InterfacePtr<IDocument> document(DocumentOf(db));
    InterfacePtr<IVellacordFacade> facade(QueryFacade());
    if (document && facade) (void)facade->StampDocumentDDSet(document.get(), false);
}

// False when either interface is missing. A true answer therefore also promises that the item has
// an IHierarchy, and CollectStoriesOf relies on that when it walks the children.
bool IsGroupRef(const UIDRef& item) {
    InterfacePtr<IHierarchy> hierarchy(item, IHierarchy::kIID);
    InterfacePtr<IPageItemUtils> utils(UtilsBoss::QueryUtils<IPageItemUtils>());
    return hierarchy && utils && utils->IsGroupWithChild(hierarchy.get());
}

// The extension's operations the layout and table suites share.
class ConcreteVellacordSuite : public CPMUnknown<IVellacordSuite> {
public:
    explicit ConcreteVellacordSuite(IPMUnknown* boss) : CPMUnknown(boss) {}

    void ExtensionStartup() override {}
    void ExtensionShutdown() override {}
    // Reports on each selection change without comparing old and new tags, since the suite keeps
    // no earlier state to compare with.
    void SelectionChanged(SuiteChangeList* changes) override { ReportVellacordSuiteChanged(changes); }
    void HandleSuiteMessage(ClassID, const void*) override {}
    std::vector<PMIID> GetObserverProtocols() override { return {kTagDataProtocol}; }
};

// ---- Layout ----

class VellacordSuiteLayoutCSB final : public ConcreteVellacordSuite {
public:
    explicit VellacordSuiteLayoutCSB(IPMUnknown* boss) : ConcreteVellacordSuite(boss) {}

    // Leaves summary and flags untouched when the visitor finds no tag. Otherwise the findings are
    // merged in, so answers already gathered from another suite survive.
    bool GetSelectionTag(TagSummary& summary, SelectionTagFlags& flags) override {
        GatherTagsSelectionVisitor gather(CurrentKeyContext());
        if (!gather.VisitItems(TaggableItems(nullptr))) return false;
        summary.Merge(gather.Summary());
        flags.keyFound |= gather.KeyFound() != 0 ? 1 : 0;
        // A gathered count of 1 with two untagged places sets the flag; a count of 2, or no
        // untagged place, does not. The OR keeps a 1 that was set earlier.
        flags.partial |= gather.Summary().count == 1 && gather.Untagged() > 0 ? 1 : 0;
        return true;
    }
    bool CanApplyTag() override { return !TaggableItems(nullptr).empty(); }
    // Untagged items are tagged when the caller forces it or when none of the items has a tag yet.
    // With three untagged frames and force 0 the visitor gets true; if one of them is already
    // tagged it gets false, and the untagged ones are left to the visitor's unforced rule. For a
    // tag that is not set the check is skipped and the visitor gets true.
    ErrorCode ApplyTag(const TagSummary& tag, int16_t force) override {
        const UIDList items = TaggableItems(nullptr);
        if (items.empty()) return kFailure;
        const bool set = IsTagSet(tag.tag);
        bool alreadyTagged = false;
        if (set) {
            GatherTagsSelectionVisitor gather(nullptr);
            alreadyTagged = gather.VisitItems(items);
        }
        ApplyTagSelectionVisitor apply(tag, force != 0 || !alreadyTagged, false);
        const ErrorCode result = apply.VisitItems(items);
        // Goes by the number of changes and not by the result, so a run that fails partway is
        // still stamped for the tags it did set.
        if (set && apply.Changed() > 0) StampDocument(items.GetDataBase());
        return result;
    }
    // Groups count here, whereas CanApplyTag leaves them out. A selection of one plain group can
    // thus be cleared but not tagged.
    bool CanClearTags() override { return !ItemsWithGroups().empty(); }
    ErrorCode ClearTags() override {
        ClearTagsSelectionVisitor clear;
        return clear.VisitItems(ItemsWithGroups());
    }
    bool CanClearStoryTags() override { return !CollectStories(ItemsWithGroups()).empty(); }
    // Works story by story with a fresh visitor for each. The first failure ends the loop with the
    // earlier stories already cleared, and no stories at all is a success.
    ErrorCode ClearStoryTags() override {
        const UIDList stories = CollectStories(ItemsWithGroups());
        for (std::size_t i = 0; i < stories.size(); ++i) {
            InterfacePtr<ITextModel> model(stories.GetRef(i), ITextModel::kIID);
            ClearTagsSelectionVisitor clear;
            const ErrorCode result = clear.VisitStory(model.get());
            if (result != kSuccess) return result;
        }
        return kSuccess;
    }
    // Looks through each story from 0 to its text length and stops at the first tagged run. The
    // run's bounds are required by the call but not used here.
    bool HasTaggedText() override {
        const UIDList stories = CollectStories(TaggableItems(nullptr));
        if (stories.empty()) return false;
        XDocument* document = new XDocument(stories.GetDataBase());
        bool found = false;
        for (std::size_t i = 0; i < stories.size() && !found; ++i) {
            // Destroyed at the end of each pass, so no story object is left when the document
            // reference is released after the loop.
            ZuRefPtr<XStory> story(new XStory(document, stories[i], nullptr));
            plom_multitag tag;
            int32_t runStart = 0, runEnd = 0;
            found = story->FindTaggedRun(&tag, 0, story->GetTextLength(), &runStart, &runEnd);
        }
        ReleaseDocumentRef(document);
        return found;
    }
    // Starts at kContentNone and takes over the first item's kind. Text followed by a graphic
    // frame returns kContentMixed at the second item; an empty selection stays at kContentNone.
    int16_t GetContentKind() override {
        const UIDList items = TaggableItems(nullptr);
        int16_t answer = kContentNone;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const int16_t kind = ItemKind(items.GetRef(i));
            if (answer == kContentNone) answer = kind;
            else if (kind != answer) return kContentMixed;
        }
        return answer;
    }
    bool IsTableSelection() override { return false; }
    // Holds when each item is inline and is a text or graphic frame. The empty case needs its own
    // test, because the loop would otherwise run zero times and answer true.
    bool CanUseNeighbourKeys() override {
        const UIDList items = TaggableItems(nullptr);
        if (items.empty()) return false;
        InterfacePtr<IPageItemUtils> utils(UtilsBoss::QueryUtils<IPageItemUtils>());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const UIDRef item = items.GetRef(i);
            if (!utils || utils->IsInline(item) == 0 || ItemKind(item) == kContentNone) return false;
        }
        return true;
    }
    // A group counts as one item here, so a single selected group is answered as the group itself
    // and not as its children.
    bool GetSingleItem(ZuPageItem& item) override {
        const UIDList items = ItemsWithGroups();
        if (items.size() != 1) return false;
        XDocument* document = new XDocument(items.GetDataBase());
        // The page item has to be built while the local document reference is still held, hence
        // the release comes after it.
        item = ZuPageItem(document, items[0]);
        ReleaseDocumentRef(document);
        return true;
    }
    // Updating works on the same list as clearing, groups included, so the two share one test.
    bool CanUpdateSelection() override { return CanClearTags(); }
    ErrorCode UpdateSelectionFromData(ZuDataKind kind) override {
        return ForEachItem(false, [&](IVellacordFacade& f, const UIDRef& item) { return f.UpdateItemFromData(item, kind); });
    }
    ErrorCode UpdateDataFromSelection(ZuDataKind kind, int16_t option) override {
        return ForEachItem(false, [&](IVellacordFacade& f, const UIDRef& item) {
            return f.UpdateDataFromItem(item, kind, option != 0);
        });
    }
    // True for a selected group or for two or more items. A single item that is no group qualifies
    // only if it sits inside one, which is looked up last because it needs a document object.
    bool CanUpdateContainer() override {
        bool groups = false;
        const UIDList items = TaggableItems(&groups);
        if (groups || items.size() > 1) return true;
        if (items.empty()) return false;
        // Without an enclosing group the returned item is still default-made, so both its document
        // and its UID are tested.
        const ZuPageItem group = OutermostGroupOf(items.GetRef(0));
        return group.GetDocument() != nullptr && group.GetUID() != kInvalidUID;
    }
    // Passing true swaps each item for its outermost group. No record is kept of groups already
    // handled, so two selected items of one group lead to two calls for that group.
    ErrorCode UpdateContainerFromData(ZuDataKind kind) override {
        return ForEachItem(true, [&](IVellacordFacade& f, const UIDRef& item) { return f.UpdateItemFromData(item, kind); });
    }
    ErrorCode UpdateDataFromContainer(ZuDataKind kind, int16_t option) override {
        return ForEachItem(true, [&](IVellacordFacade& f, const UIDRef& item) {
            return f.UpdateDataFromItem(item, kind, option != 0);
        });
    }
    // A page item selection has no smaller part to update, so the parcel calls are the selection
    // calls. This answers true even with nothing selected; the update then has no items and
    // returns kSuccess.
    bool CanUpdateParcel() override { return true; }
    ErrorCode UpdateParcelFromData(ZuDataKind kind) override { return UpdateSelectionFromData(kind); }
    ErrorCode UpdateDataFromParcel(ZuDataKind kind, int16_t option) override {
        return UpdateDataFromSelection(kind, option);
    }

    // Link tags changed on the selected items: only those changes concern the palette.
    void SelectionAttributeChanged(SuiteChangeList* changes, PMIID protocol, PMIID changedData) override {
        // Both tests must hold: the same protocol can bring changes to other data of the items,
        // which leave the tags alone.
        if (protocol == kSelectionDataChangedProtocol && changedData == kTagDataIID) ReportVellacordSuiteChanged(changes);
    }

private:
    // The selected items that can carry a tag, in selection order. With groupsPresent given,
    // groups are kept and the flag tells whether there were any; without it they are dropped.
    UIDList TaggableItems(bool* groupsPresent) const {
        // Reset before the early returns, so the caller gets a defined answer even when there is
        // no target or no selection.
        if (groupsPresent != nullptr) *groupsPresent = false;
        InterfacePtr<ILayoutTarget> target(this, ILayoutTarget::kIID);
        if (!target || !target->HasSelection()) return UIDList();
        const UIDList selected = target->GetItemList(1, 0);
        std::vector<bool> keep(selected.size(), false);
        // Only marks the items to keep. The marking runs backwards, and the second loop below runs
        // forwards to restore selection order.
        for (std::size_t i = selected.size(); i-- > 0;) {
            const UIDRef item = selected.GetRef(i);
            InterfacePtr<ITagData> data(item, ITagData::kIID);
            const bool group = IsGroupRef(item);
            // An item with tag data stays if it is a graphic frame, a group the caller asked for,
            // or something that refers to another item. Without tag data only a requested group
            // stays. For example, a graphic frame and a group, both with tag data, give one item
            // when the pointer is null and two when it is not.
            if (data) {
                InterfacePtr<IFrameData> frame(item, IFrameData::kIID);
                if (frame && frame->IsGraphicFrame()) {
                    keep[i] = true;
                } else if (group) {
                    // Sets the caller's flag and the mark in one assignment. With a null pointer
                    // the group falls through unmarked.
                    if (groupsPresent != nullptr) *groupsPresent = keep[i] = true;
                } else {
                    // Neither a graphic frame nor a group: the item is kept only if it points at a
                    // valid UID.
                    InterfacePtr<IReferencedItem> referenced(item, IReferencedItem::kIID);
                    keep[i] = referenced && referenced->GetReferencedUID() != kInvalidUID;
                }
            } else if (groupsPresent != nullptr && group) {
                *groupsPresent = keep[i] = true;
            }
        }
        UIDList items(selected.GetDataBase());
        for (std::size_t i = 0; i < selected.size(); ++i)
            if (keep[i]) items.push_back(selected[i]);
        return items;
    }
    UIDList ItemsWithGroups() const {
        // The value is thrown away; passing a pointer that is not null is what makes TaggableItems
        // keep the groups.
        bool groups = false;
        return TaggableItems(&groups);
    }

    // The stories the items show, groups entered, in order of first discovery.
    static UIDList CollectStories(const UIDList& items) {
        UIDList stories(items.GetDataBase());
        for (std::size_t i = 0; i < items.size(); ++i) CollectStoriesOf(items.GetRef(i), stories);
        return stories;
    }
    // Calls itself for the children of a group, so nested groups are entered to their full depth.
    // The shared output list is what removes duplicates across levels.
    static void CollectStoriesOf(const UIDRef& item, UIDList& stories) {
        if (IsGroupRef(item)) {
            InterfacePtr<IHierarchy> hierarchy(item, IHierarchy::kIID);
            for (int32_t c = 0; c < hierarchy->GetChildCount(); ++c)
                CollectStoriesOf(UIDRef(item.GetDataBase(), hierarchy->GetChildUID(c)), stories);
            return;
        }
        // Resolved on a copy, which leaves the caller's reference as it was.
        UIDRef text = item;
        ResolveItemRef(text);
        // If two items resolve to the same UID, the second is dropped here, so a story is listed
        // once and later cleared or searched once.
        if (text.GetUID() == kInvalidUID || stories.Contains(text.GetUID())) return;
        // Queried just to prove that the UID is a text model, as ClearStoryTags opens it as one.
        if (InterfacePtr<ITextModel>(text, ITextModel::kIID)) stories.push_back(text.GetUID());
    }

    // 1 text, 2 graphic, 0 anything else.
    static int16_t ItemKind(const UIDRef& item) {
        InterfacePtr<IFrameData> frame(item, IFrameData::kIID);
        if (!frame) return kContentNone;
        // Text is tested first, so a frame with text content is text whatever IsGraphicFrame would
        // say.
        if (frame->GetTextContentUID() != kInvalidUID) return kContentText;
        return frame->IsGraphicFrame() ? kContentGraphic : kContentNone;
    }

    // Gives back a default item when no group encloses this one; callers must check the document
    // and the UID before using it.
    static ZuPageItem OutermostGroupOf(const UIDRef& item) {
        XDocument* document = new XDocument(item.GetDataBase());
        ZuPageItem group;
        XPageItem(ZuPageItem(document, item.GetUID())).GetOutermostGroup(group);
        ReleaseDocumentRef(document);
        return group;
    }

    // Each item of the list with groups (or its outermost group), stopping at the first failure.
    template <class Update>
    ErrorCode ForEachItem(bool outermostGroups, Update update) const {
        // The list is taken once, so an update that disturbs the selection does not change which
        // items are visited.
        const UIDList items = ItemsWithGroups();
        for (std::size_t i = 0; i < items.size(); ++i) {
            UIDRef item = items.GetRef(i);
            if (outermostGroups) {
                const ZuPageItem group = OutermostGroupOf(item);
                // An item with no enclosing group stands for itself.
                if (group.GetDocument() != nullptr && group.GetUID() != kInvalidUID) item = group.GetUIDRef();
            }
            InterfacePtr<IVellacordFacade> facade(QueryFacade());
            // Queried inside the loop, so a missing facade is an error only when there is an item
            // to work on; an empty selection returns kSuccess.
            if (!facade) return kCannotMakeObject;
            const ErrorCode result = update(*facade, item);
            if (result != kSuccess) return result;
        }
        return kSuccess;
    }
};


// ---- Table ----

class VellacordSuiteTableCSB final : public ConcreteVellacordSuite {
public:
    explicit VellacordSuiteTableCSB(IPMUnknown* boss) : ConcreteVellacordSuite(boss) {}

    bool GetSelectionTag(TagSummary& summary, SelectionTagFlags& flags) override {
        const Cells cells = Selected();
        // No table means no tag, and the caller's summary and flags stay as they were.
        if (!cells.table) return false;
        GatherTagsSelectionVisitor gather(CurrentKeyContext());
        if (!gather.VisitCellArea(cells.table.get(), cells.area)) return false;
        summary.Merge(gather.Summary());
        flags.keyFound |= gather.KeyFound() != 0 ? 1 : 0;
        flags.partial |= gather.Summary().count == 1 && gather.Untagged() > 0 ? 1 : 0;
        return true;
    }
    bool CanApplyTag() override { return Selected().table != nullptr; }
    ErrorCode ApplyTag(const TagSummary& tag, int16_t force) override {
        const Cells cells = Selected();
        if (!cells.table) return kFailure;
        // Unlike the layout suite, this passes force on as given, without first looking for
        // existing tags. The Shift key is read at the moment of the call, so the outcome depends
        // on the keyboard state then.
        ApplyTagSelectionVisitor apply(tag, force != 0, IsShiftKeyPressed());
        const ErrorCode result = apply.VisitCellArea(cells.table.get(), cells.area);
        // The stamp depends on changes having been made, the notification below on success. A run
        // that tags two cells and then fails is stamped but sends no notification.
        if (IsTagSet(tag.tag) && apply.Changed() > 0) StampDocument(cells.ref.GetDataBase());
        if (result == kSuccess) NotifyDocument(cells.ref.GetDataBase());
        return result;
    }
    bool CanClearTags() override { return HasArea(); }
    ErrorCode ClearTags() override {
        const Cells cells = Selected();
        // Nothing to clear counts as done, whereas ApplyTag answers kFailure without a table.
        if (!cells.table) return kSuccess;
        ClearTagsSelectionVisitor clear;
        const ErrorCode result = clear.VisitCellArea(cells.table.get(), cells.area);
        if (result == kSuccess) NotifyDocument(cells.ref.GetDataBase());
        return result;
    }
    bool CanClearStoryTags() override { return HasArea(); }
    ErrorCode ClearStoryTags() override {
        const Cells cells = Selected();
        if (!cells.table) return kSuccess;
        // Opens the story the table names as its own. The selected area plays no part here, so
        // tags outside the selected cells are cleared too.
        InterfacePtr<ITextModel> story(cells.ref.GetDataBase(), cells.table->GetStoryUID(), ITextModel::kIID);
        ClearTagsSelectionVisitor clear;
        return clear.VisitStory(story.get());
    }
    bool HasTaggedText() override {
        const Cells cells = Selected();
        if (!cells.table) return false;
        bool found = false;
        (void)TagSelectionHelpers::ForEachCell(cells.table.get(), cells.area, [&](const GridAddress& at) {
            const TagSelectionHelpers::CellTextRange text = TagSelectionHelpers::CellTextOf(cells.table.get(), at);
            // In these callbacks true means go on to the next cell and false ends the walk.
            if (text.length < 1) return true;
            plom_multitag tag;
            int32_t runStart = 0, runLength = 0;
            // The search stops short of the cell's last character, its closing return. A cell text
            // that starts at 100 with length 5 is searched up to 104.
            InterfacePtr<ITagData> data(static_cast<ITagData*>(FindAttributeRun(
                text.model.get(), kLinkTagTextAttrBoss, ITagData::kIID, text.start, text.start + text.length - 1,
                &runStart, &runLength)));
            // A run of an unset tag is no link; look on past it.
            for (int32_t at = text.start; data && !found;) {
                found = data->Get(&tag);
                // Moves to the end of the run just read. In the example above, an unset run of
                // length 2 at 100 puts the next search at 102; a run reaching 104 ends the loop.
                at = runStart + runLength;
                if (found || at >= text.start + text.length - 1) break;
                data.reset(static_cast<ITagData*>(FindAttributeRun(text.model.get(), kLinkTagTextAttrBoss,
                                                                   ITagData::kIID, at, text.start + text.length - 1,
                                                                   &runStart, &runLength)));
                // The new run must end beyond the current position. If it did not, the next pass
                // would start no further on and the loop might not finish.
                if (runStart + runLength <= at) break;
            }
            return !found;
        });
        return found;
    }
    int16_t GetContentKind() override {
        const Cells cells = Selected();
        if (!cells.table) return kContentNone;
        int16_t answer = kContentNone;
        (void)TagSelectionHelpers::ForEachCell(cells.table.get(), cells.area, [&](const GridAddress& at) {
            InterfacePtr<ICellContent> content(static_cast<ICellContent*>(cells.table->QueryCellContent(at)));
            // A cell is either text or nothing here, so this suite does not answer kContentGraphic
            // by itself.
            const int16_t kind = content && content->GetContentType() == kTextCellContentBoss ? kContentText
                                                                                                : kContentNone;
            if (answer == kContentNone) {
                answer = kind;
            } else if (kind != answer) {
                // A text cell followed by a cell with other content lands here. The answer cannot
                // change any more, so the walk is ended.
                answer = kContentMixed;
                return false;
            }
            return true;
        });
        return answer;
    }
    bool IsTableSelection() override { return true; }
    bool CanUseNeighbourKeys() override { return true; }
    bool GetSingleItem(ZuPageItem& item) override {
        const Cells cells = Selected();
        // The area's bottom and right are exclusive, so rows 2 to 3 and columns 0 to 1 mean the
        // one cell at row 2, column 0.
        if (!cells.table || cells.area.bottom - cells.area.top != 1 || cells.area.right - cells.area.left != 1)
            return false;
        const GridAddress at{cells.area.top, cells.area.left};
        InterfacePtr<ITableLayout> layout(cells.table, ITableLayout::kIID);
        // Stays at its default when there is no table layout or the row has no frame. The cell is
        // still returned, identified by its grid ID.
        UID frame;
        if (layout) {
            const TableRowFrames frames = layout->GetRowFrames(at.row, 1);
            if (!frames.AtEnd()) frame = frames.GetFrameUID();
        }
        XDocument* document = new XDocument(cells.ref.GetDataBase());
        item = ZuPageItem(document, frame, cells.table->GetGridID(at));
        ReleaseDocumentRef(document);
        return true;
    }
    // Does not look at the selection. With no table the update methods below return kSuccess
    // without calling the facade.
    bool CanUpdateSelection() override { return true; }
    ErrorCode UpdateSelectionFromData(ZuDataKind kind) override {
        return ForEachCellText([&](IVellacordFacade& f, const UIDRef& story, const RangeData& range) {
            return f.UpdateTextRangeFromData(story, range, kind);
        });
    }
    ErrorCode UpdateDataFromSelection(ZuDataKind kind, int16_t option) override {
        return ForEachCellText([&](IVellacordFacade& f, const UIDRef& story, const RangeData& range) {
            return f.UpdateDataFromTextRange(story, range, kind, option != 0);
        });
    }
    bool CanUpdateContainer() override { return true; }
    ErrorCode UpdateContainerFromData(ZuDataKind kind) override {
        // The container of the selected cells is the table itself, so its model reference goes to
        // the same facade call that the layout suite uses for page items.
        return WithTable([&](IVellacordFacade& f, const Cells& cells) { return f.UpdateItemFromData(cells.ref, kind); });
    }
    ErrorCode UpdateDataFromContainer(ZuDataKind kind, int16_t option) override {
        return WithTable(
            [&](IVellacordFacade& f, const Cells& cells) { return f.UpdateDataFromItem(cells.ref, kind, option != 0); });
    }
    bool CanUpdateParcel() override { return HasArea(); }
    ErrorCode UpdateParcelFromData(ZuDataKind kind) override {
        // The parcel is the selected cell area, handed over in one call, where
        // UpdateSelectionFromData goes through the text of the cells one at a time.
        return WithTable(
            [&](IVellacordFacade& f, const Cells& cells) { return f.UpdateCellsFromData(cells.ref, cells.area, kind); });
    }
    ErrorCode UpdateDataFromParcel(ZuDataKind kind, int16_t option) override {
        return WithTable([&](IVellacordFacade& f, const Cells& cells) {
            return f.UpdateDataFromCells(cells.ref, cells.area, kind, option != 0);
        });
    }

    // Any change of the selected cells' data may change their tags.
    void SelectionAttributeChanged(SuiteChangeList* changes, PMIID, PMIID) override {
        ReportVellacordSuiteChanged(changes);
    }

private:
    // The selected cells; no table when the target is missing or nothing is selected.
    struct Cells {
        // Holds a reference to the model for as long as the snapshot lives. The other two fields
        // are filled together with it, so they are to be read only after this has been tested.
        InterfacePtr<ITableModel> table;
        UIDRef ref;
        GridArea area;
    };
    // Takes model, reference and range from the same target in one go, so that the three belong
    // together.
    Cells Selected() const {
        Cells cells;
        InterfacePtr<ITableTarget> target(this, ITableTarget::kIID);
        if (!target || !target->HasSelection()) return cells;
        cells.table = InterfacePtr<ITableModel>(target->QueryModel());
        cells.ref = target->GetModelRef();
        cells.area = target->GetRange();
        return cells;
    }
    // Besides a table this asks for at least one row and one column; a range with left equal to
    // right is empty.
    bool HasArea() const {
        const Cells cells = Selected();
        return cells.table && cells.area.left < cells.area.right && cells.area.top < cells.area.bottom;
    }
    static void NotifyDocument(IDataBase* db) {
        InterfacePtr<ILayoutUtils> utils(UtilsBoss::QueryUtils<ILayoutUtils>());
        InterfacePtr<IDocument> document(DocumentOf(db));
        if (utils && document) utils->NotifyDocument(document.get());
    }
    template <class Update>
    ErrorCode WithTable(Update update) const {
        // No table is a success and is tested first, so a missing facade is reported only when
        // there was something to update.
        const Cells cells = Selected();
        if (!cells.table) return kSuccess;
        InterfacePtr<IVellacordFacade> facade(QueryFacade());
        return facade ? update(*facade, cells) : kCannotMakeObject;
    }
    // Each selected text cell's text (to the character before its closing return), stopping at
    // the first failure.
    template <class Update>
    ErrorCode ForEachCellText(Update update) const {
        const Cells cells = Selected();
        if (!cells.table) return kSuccess;
        // The cell walk's own result is ignored, so the callback leaves its error code here and
        // uses its return value just to stop.
        ErrorCode result = kSuccess;
        (void)TagSelectionHelpers::ForEachCell(cells.table.get(), cells.area, [&](const GridAddress& at) {
            const TagSelectionHelpers::CellTextRange text = TagSelectionHelpers::CellTextOf(cells.table.get(), at);
            if (text.length < 1) return true;
            InterfacePtr<IVellacordFacade> facade(QueryFacade());
            if (!facade) {
                result = kCannotMakeObject;
                return false;
            }
            // The end is exclusive and leaves out the closing return: a start of 40 and a length
            // of 6 give the range 40 to 45. A cell with nothing but its return gives an empty
            // range, which is still passed on.
            result = update(*facade, ::GetUIDRef(text.model.get()),
                            RangeData{text.start, text.start + text.length - 1, 0});
            return result == kSuccess;
        });
        return result;
    }
};

using LayoutSelectionExt = SelectionExt<VellacordSuiteLayoutCSB>;
using TableSelectionExt = SelectionExt<VellacordSuiteTableCSB>;

}  // namespace

// Each suite is registered along with its own extension type, because the extension template is
// instantiated separately for layout and table.
REGISTER_IMPLEMENTATION(VellacordSuiteLayoutCSB, kVellacordSuiteLayoutCSBImpl)
REGISTER_IMPLEMENTATION(VellacordSuiteTableCSB, kVellacordSuiteTableCSBImpl)
REGISTER_IMPLEMENTATION(LayoutSelectionExt, kVellacordLayoutSelectionExtImpl)
REGISTER_IMPLEMENTATION(TableSelectionExt, kVellacordTableSelectionExtImpl)
