// The concrete selection suites of the layout selection (page items) and of the table selection
// (cells). Both are stateless: each call reads the selection afresh.
#include <memory>
#include <vector>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/plugin/tag_selection_visitors.h"
#include "datalink/plugin/vellacord_facade.h"
#include "datalink/plugin/vellacord_suite.h"
#include "datalink/shared/tag_data.h"
#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/hyperlink_facade_adapter.h"
#include "framework/document/zu_page_item.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/session.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/select/selection.h"
#include "host/text/text_model.h"

namespace {

// The selection's attribute-changed protocol that carries the changed data's interface.
constexpr PMIID kSelectionDataChangedProtocol{11362};

const DataDescriptor* CurrentKeyContext() { return HaveCurrentDD() ? GetCurrentDD() : nullptr; }

InterfacePtr<IVellacordFacade> QueryFacade() {
    return InterfacePtr<IVellacordFacade>(UtilsBoss::QueryUtils<IVellacordFacade>());
}

// The document of a database (its root's IDocument), with a reference; null without one.
InterfacePtr<IDocument> DocumentOf(IDataBase* db) {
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
    void SelectionChanged(SuiteChangeList* changes) override { ReportVellacordSuiteChanged(changes); }
    void HandleSuiteMessage(ClassID, const void*) override {}
    std::vector<PMIID> GetObserverProtocols() override { return {kTagDataProtocol}; }
};

// ---- Layout ----

class VellacordSuiteLayoutCSB final : public ConcreteVellacordSuite {
public:
    explicit VellacordSuiteLayoutCSB(IPMUnknown* boss) : ConcreteVellacordSuite(boss) {}

    bool GetSelectionTag(TagSummary& summary, SelectionTagFlags& flags) override {
        GatherTagsSelectionVisitor gather(CurrentKeyContext());
        if (!gather.VisitItems(TaggableItems(nullptr))) return false;
        summary.Merge(gather.Summary());
        flags.keyFound |= gather.KeyFound() != 0 ? 1 : 0;
        flags.partial |= gather.Summary().count == 1 && gather.Untagged() > 0 ? 1 : 0;
        return true;
    }
    bool CanApplyTag() override { return !TaggableItems(nullptr).empty(); }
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
        if (set && apply.Changed() > 0) StampDocument(items.GetDataBase());
        return result;
    }
    bool CanClearTags() override { return !ItemsWithGroups().empty(); }
    ErrorCode ClearTags() override {
        ClearTagsSelectionVisitor clear;
        return clear.VisitItems(ItemsWithGroups());
    }
    bool CanClearStoryTags() override { return !CollectStories(ItemsWithGroups()).empty(); }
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
    bool HasTaggedText() override {
        const UIDList stories = CollectStories(TaggableItems(nullptr));
        if (stories.empty()) return false;
        XDocument* document = new XDocument(stories.GetDataBase());
        bool found = false;
        for (std::size_t i = 0; i < stories.size() && !found; ++i) {
            ZuRefPtr<XStory> story(new XStory(document, stories[i], nullptr));
            plom_multitag tag;
            int32_t runStart = 0, runEnd = 0;
            found = story->FindTaggedRun(&tag, 0, story->GetTextLength(), &runStart, &runEnd);
        }
        ReleaseDocumentRef(document);
        return found;
    }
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
    bool GetSingleItem(ZuPageItem& item) override {
        const UIDList items = ItemsWithGroups();
        if (items.size() != 1) return false;
        XDocument* document = new XDocument(items.GetDataBase());
        item = ZuPageItem(document, items[0]);
        ReleaseDocumentRef(document);
        return true;
    }
    bool CanUpdateSelection() override { return CanClearTags(); }
    ErrorCode UpdateSelectionFromData(ZuDataKind kind) override {
        return ForEachItem(false, [&](IVellacordFacade& f, const UIDRef& item) { return f.UpdateItemFromData(item, kind); });
    }
    ErrorCode UpdateDataFromSelection(ZuDataKind kind, int16_t option) override {
        return ForEachItem(false, [&](IVellacordFacade& f, const UIDRef& item) {
            return f.UpdateDataFromItem(item, kind, option != 0);
        });
    }
    bool CanUpdateContainer() override {
        bool groups = false;
        const UIDList items = TaggableItems(&groups);
        if (groups || items.size() > 1) return true;
        if (items.empty()) return false;
        const ZuPageItem group = OutermostGroupOf(items.GetRef(0));
        return group.GetDocument() != nullptr && group.GetUID() != kInvalidUID;
    }
    ErrorCode UpdateContainerFromData(ZuDataKind kind) override {
        return ForEachItem(true, [&](IVellacordFacade& f, const UIDRef& item) { return f.UpdateItemFromData(item, kind); });
    }
    ErrorCode UpdateDataFromContainer(ZuDataKind kind, int16_t option) override {
        return ForEachItem(true, [&](IVellacordFacade& f, const UIDRef& item) {
            return f.UpdateDataFromItem(item, kind, option != 0);
        });
    }
    bool CanUpdateParcel() override { return true; }
    ErrorCode UpdateParcelFromData(ZuDataKind kind) override { return UpdateSelectionFromData(kind); }
    ErrorCode UpdateDataFromParcel(ZuDataKind kind, int16_t option) override {
        return UpdateDataFromSelection(kind, option);
    }

    // Link tags changed on the selected items: only those changes concern the palette.
    void SelectionAttributeChanged(SuiteChangeList* changes, PMIID protocol, PMIID changedData) override {
        if (protocol == kSelectionDataChangedProtocol && changedData == kTagDataIID) ReportVellacordSuiteChanged(changes);
    }

private:
    // The selected items that can carry a tag, in selection order. With groupsPresent given,
    // groups are kept and the flag tells whether there were any; without it they are dropped.
    UIDList TaggableItems(bool* groupsPresent) const {
        if (groupsPresent != nullptr) *groupsPresent = false;
        InterfacePtr<ILayoutTarget> target(this, ILayoutTarget::kIID);
        if (!target || !target->HasSelection()) return UIDList();
        const UIDList selected = target->GetItemList(1, 0);
        std::vector<bool> keep(selected.size(), false);
        for (std::size_t i = selected.size(); i-- > 0;) {
            const UIDRef item = selected.GetRef(i);
            InterfacePtr<ITagData> data(item, ITagData::kIID);
            const bool group = IsGroupRef(item);
            if (data) {
                InterfacePtr<IFrameData> frame(item, IFrameData::kIID);
                if (frame && frame->IsGraphicFrame()) {
                    keep[i] = true;
                } else if (group) {
                    if (groupsPresent != nullptr) *groupsPresent = keep[i] = true;
                } else {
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
        bool groups = false;
        return TaggableItems(&groups);
    }

    // The stories the items show, groups entered, in order of first discovery.
    static UIDList CollectStories(const UIDList& items) {
        UIDList stories(items.GetDataBase());
        for (std::size_t i = 0; i < items.size(); ++i) CollectStoriesOf(items.GetRef(i), stories);
        return stories;
    }
    static void CollectStoriesOf(const UIDRef& item, UIDList& stories) {
        if (IsGroupRef(item)) {
            InterfacePtr<IHierarchy> hierarchy(item, IHierarchy::kIID);
            for (int32_t c = 0; c < hierarchy->GetChildCount(); ++c)
                CollectStoriesOf(UIDRef(item.GetDataBase(), hierarchy->GetChildUID(c)), stories);
            return;
        }
        UIDRef text = item;
        ResolveItemRef(text);
        if (text.GetUID() == kInvalidUID || stories.Contains(text.GetUID())) return;
        if (InterfacePtr<ITextModel>(text, ITextModel::kIID)) stories.push_back(text.GetUID());
    }

    // 1 text, 2 graphic, 0 anything else.
    static int16_t ItemKind(const UIDRef& item) {
        InterfacePtr<IFrameData> frame(item, IFrameData::kIID);
        if (!frame) return kContentNone;
        if (frame->GetTextContentUID() != kInvalidUID) return kContentText;
        return frame->IsGraphicFrame() ? kContentGraphic : kContentNone;
    }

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
        const UIDList items = ItemsWithGroups();
        for (std::size_t i = 0; i < items.size(); ++i) {
            UIDRef item = items.GetRef(i);
            if (outermostGroups) {
                const ZuPageItem group = OutermostGroupOf(item);
                if (group.GetDocument() != nullptr && group.GetUID() != kInvalidUID) item = group.GetUIDRef();
            }
            InterfacePtr<IVellacordFacade> facade(QueryFacade());
            if (!facade) return kCannotMakeObject;
            const ErrorCode result = update(*facade, item);
            if (result != kSuccess) return result;
        }
        return kSuccess;
    }
};

}  // namespace

REGISTER_IMPLEMENTATION(VellacordSuiteLayoutCSB, kVellacordSuiteLayoutCSBImpl)
