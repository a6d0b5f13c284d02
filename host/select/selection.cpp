// The active selection manager, its text suite, the selection utility and the document's
// record of ranges brought into view.
#include "host/select/selection.h"

#include <algorithm>
#include <vector>

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/select/text_focus.h"
#include "host/text/text_model.h"

namespace {

// The database of the document opened last; null when none is open.
IDataBase* FrontDataBase() {
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> app(session != nullptr ? session->QueryApplication() : nullptr);
    InterfacePtr<IDocumentList> docs(app ? app->QueryDocumentList() : nullptr);
    const int32_t count = docs ? docs->GetDocCount() : 0;
    return count > 0 ? ::GetDataBase(docs->GetNthDoc(count - 1)) : nullptr;
}

// The manager's state, shared by its two interfaces through the boss.
struct SelectionState {
    IDataBase* db = nullptr;  // compared only: the document it was made for
    ISelectionManager::Kind kind = ISelectionManager::Kind::kNone;
    UIDList items;
    InterfacePtr<ITextFocus> focus;  // the selected text's focus; null when no text is selected

    void DropFocus() {
        // A focus whose story went is detached already; it is let go either way.
        if (focus) (void)TextFocuses::RemoveFocus(focus.get());
        focus.reset();
    }
    // Kind none when the front document changed or the selected story went.
    void Follow() {
        IDataBase* front = FrontDataBase();
        if (front == db && !(focus && focus->IsDetached())) return;
        // The old document may be closed: its focus is let go without touching it.
        if (front != db) focus.reset();
        DropFocus();
        db = front;
        kind = ISelectionManager::Kind::kNone;
        items = UIDList(db);
    }
};

class SelectionManager final : public CPMUnknown<ISelectionManager> {
public:
    explicit SelectionManager(IPMUnknown* boss) : CPMUnknown(boss) {}
    ~SelectionManager() override { state_.focus.reset(); }

    bool IsSuiteSupported(PMIID suite) const override {
        Sync();
        return suite == ITextSelection::kIID && state_.kind == Kind::kText;
    }
    UIDRef GetDocumentRoot() const override {
        Sync();
        return state_.db != nullptr ? UIDRef(state_.db, state_.db->GetRootUID()) : UIDRef();
    }
    bool IsSelectionKind(PMIID kind, int32_t) const override {
        Sync();
        return kind == kTextSelectionKind && state_.kind == Kind::kText;
    }
    void SwitchToTextSelection(int32_t) override {
        Sync();
        if (state_.db == nullptr || state_.kind == Kind::kText) return;
        state_.items.clear();
        state_.kind = Kind::kText;
    }
    Kind GetKind() const override {
        Sync();
        return state_.kind;
    }
    void SelectLayoutItems(const UIDList& items) override {
        Sync();
        if (state_.db == nullptr) return;
        state_.DropFocus();
        state_.items = items;
        state_.kind = Kind::kLayout;
    }
    const UIDList& GetLayoutItems() const override {
        Sync();
        return state_.items;
    }
    void Deselect() override {
        Sync();
        state_.DropFocus();
        state_.items.clear();
        state_.kind = Kind::kNone;
    }
    UIDRef GetTextStory() const override {
        Sync();
        return state_.focus ? state_.focus->GetStoryRef() : UIDRef();
    }
    RangeData GetTextRange() const override {
        Sync();
        return state_.focus ? state_.focus->GetRange() : RangeData{};
    }

    SelectionState& State() const {
        Sync();
        return state_;
    }

private:
    void Sync() const { state_.Follow(); }
    mutable SelectionState state_;
};

class TextSelection final : public CPMUnknown<ITextSelection> {
public:
    explicit TextSelection(IPMUnknown* boss) : CPMUnknown(boss) {}

    bool SelectText(const UIDRef& story, const RangeData& range, int32_t, int32_t) override {
        InterfacePtr<ISelectionManager> manager(this, ISelectionManager::kIID);
        auto* impl = dynamic_cast<SelectionManager*>(manager.get());
        if (impl == nullptr) return false;
        SelectionState& state = impl->State();
        InterfacePtr<ITextModel> model(story, ITextModel::kIID);
        if (state.kind != ISelectionManager::Kind::kText || story.GetDataBase() != state.db || !model) return false;
        RangeData r = range;
        r.Check();
        const int32_t last = model->TotalLength() - 1;
        r.start = std::min(r.start, last);
        r.end = std::min(r.end, last);
        if (state.focus && state.focus->GetStoryRef() == story) {
            state.focus->SetRange(0, r, 1);
            return true;
        }
        state.DropFocus();
        state.focus.reset(TextFocuses::AddFocus(story.GetDataBase(), story.GetUID(), r, false));
        return state.focus != nullptr;
    }
    void ShowRange(IPMUnknown* view, const RangeData& range) override {
        InterfacePtr<ISelectionManager> manager(this, ISelectionManager::kIID);
        InterfacePtr<ITextRangeView> shown(view, ITextRangeView::kIID);
        if (!manager || !shown) return;
        const UIDRef story = manager->GetTextStory();
        if (story.GetDataBase() != nullptr) shown->RecordShown(story.GetUID(), range);
    }
};

class TextRangeView final : public CPMUnknown<ITextRangeView> {
public:
    explicit TextRangeView(IPMUnknown* boss) : CPMUnknown(boss) {}
    void RecordShown(UID story, const RangeData& range) override { shown_.emplace_back(story, range); }
    const std::vector<std::pair<UID, RangeData>>& GetShown() const override { return shown_; }

private:
    std::vector<std::pair<UID, RangeData>> shown_;
};

// On the utils boss, which lives as long as the host: it keeps the one manager.
class ActiveSelectionUtils final : public CPMUnknown<IActiveSelectionUtils> {
public:
    explicit ActiveSelectionUtils(IPMUnknown* boss) : CPMUnknown(boss) {}

    ISelectionManager* QueryActiveSelection() const override {
        if (FrontDataBase() == nullptr) return nullptr;
        if (!manager_)
            manager_.reset(static_cast<ISelectionManager*>(CreateObject(kSelectionManagerBoss, ISelectionManager::kIID)));
        if (!manager_) return nullptr;
        manager_->AddRef();
        return manager_.get();
    }
    ITextSelection* QueryTextSelection(const ISelectionManager* manager) const override {
        if (manager == nullptr || !manager->IsSuiteSupported(ITextSelection::kIID)) return nullptr;
        return InterfacePtr<ITextSelection>(manager, ITextSelection::kIID).forget();
    }

private:
    mutable InterfacePtr<ISelectionManager> manager_;
};

const HostClassLink gManagerClass{ClassDefinition{
    kSelectionManagerBoss,
    kInvalidClass,
    {{ISelectionManager::kIID, kSelectionManagerImpl}, {ITextSelection::kIID, kTextSelectionImpl}},
    "kSelectionManagerBoss"}};

struct SelectionAddIns {
    SelectionAddIns() {
        HostAddInDefinitions().push_back(
            AddInDefinition{kUtilsBoss, {{IActiveSelectionUtils::kIID, kActiveSelectionUtilsImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kDocBoss, {{ITextRangeView::kIID, kTextRangeViewImpl}}});
    }
};
const SelectionAddIns gAddIns;

}  // namespace

REGISTER_HOST_IMPLEMENTATION(SelectionManager, kSelectionManagerImpl)
REGISTER_HOST_IMPLEMENTATION(TextSelection, kTextSelectionImpl)
REGISTER_HOST_IMPLEMENTATION(TextRangeView, kTextRangeViewImpl)
REGISTER_HOST_IMPLEMENTATION(ActiveSelectionUtils, kActiveSelectionUtilsImpl)
