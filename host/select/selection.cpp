// The active selection manager, its text suite, its list of concrete suites and their bosses'
// targets and veto, the selection utility and the document's record of ranges brought into
// view.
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
    // The concrete suites' bosses, made when first asked for; they outlive kind changes.
    InterfacePtr<IPMUnknown> layoutBoss, textBoss;

    bool HasLayout() const {
        return kind == ISelectionManager::Kind::kLayout || kind == ISelectionManager::Kind::kLayoutAndText;
    }
    bool HasText() const {
        return kind == ISelectionManager::Kind::kText || kind == ISelectionManager::Kind::kLayoutAndText;
    }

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
        return suite == ITextSelection::kIID && state_.HasText();
    }
    UIDRef GetDocumentRoot() const override {
        Sync();
        return state_.db != nullptr ? UIDRef(state_.db, state_.db->GetRootUID()) : UIDRef();
    }
    bool IsSelectionKind(PMIID kind, int32_t) const override {
        Sync();
        return kind == kTextSelectionKind && state_.HasText();
    }
    void SwitchToTextSelection(int32_t) override {
        Sync();
        if (state_.db == nullptr || state_.HasText()) return;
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
    bool SelectLayoutItemsBesideText(const UIDList& items) override {
        Sync();
        if (!state_.HasText()) return false;
        state_.items = items;
        state_.kind = Kind::kLayoutAndText;
        return true;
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
        if (!state.HasText() || story.GetDataBase() != state.db || !model) return false;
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

// The active manager's state, for the concrete bosses' targets; null without a document.
SelectionState* ActiveState(InterfacePtr<ISelectionManager>* keep) {
    InterfacePtr<IActiveSelectionUtils> utils(UtilsBoss::QueryUtils<IActiveSelectionUtils>());
    keep->reset(utils ? utils->QueryActiveSelection() : nullptr);
    auto* impl = dynamic_cast<SelectionManager*>(keep->get());
    return impl != nullptr ? &impl->State() : nullptr;
}

class ConcreteSuites final : public CPMUnknown<IConcreteSuites> {
public:
    explicit ConcreteSuites(IPMUnknown* boss) : CPMUnknown(boss) {}

    ConcreteSuiteList QueryConcreteSuites(PMIID iid) const override {
        ConcreteSuiteList list;
        InterfacePtr<ISelectionManager> manager(this, ISelectionManager::kIID);
        auto* impl = dynamic_cast<SelectionManager*>(manager.get());
        if (impl == nullptr) return list;
        SelectionState& state = impl->State();
        if (state.db == nullptr) return list;
        const auto add = [&](InterfacePtr<IPMUnknown>& boss, ClassID cls) {
            if (!boss) boss.reset(CreateObject(cls, kIID_IUNKNOWN));
            if (IPMUnknown* suite = boss ? boss->QueryInterface(iid) : nullptr) list.emplace_back(suite);
        };
        if (state.HasLayout()) add(state.layoutBoss, kLayoutSelectionBoss);
        if (state.HasText()) add(state.textBoss, kTextSelectionBoss);
        return list;
    }
};

class LayoutTarget final : public CPMUnknown<ILayoutTarget> {
public:
    explicit LayoutTarget(IPMUnknown* boss) : CPMUnknown(boss) {}

    bool HasSelection() const override { return !GetItemList(1, 0).empty(); }
    UIDList GetItemList(int32_t, int32_t) const override {
        InterfacePtr<ISelectionManager> keep;
        const SelectionState* state = ActiveState(&keep);
        return state != nullptr && state->HasLayout() ? state->items : UIDList();
    }
};

class TextTarget final : public CPMUnknown<ITextTarget> {
public:
    explicit TextTarget(IPMUnknown* boss) : CPMUnknown(boss) {}

    bool IsValid() const override { return GetTextModelRef().GetDataBase() != nullptr; }
    RangeData GetRange() const override {
        InterfacePtr<ISelectionManager> keep;
        const SelectionState* state = ActiveState(&keep);
        return state != nullptr && state->HasText() && state->focus ? state->focus->GetRange() : RangeData{};
    }
    ITextModel* QueryTextModel() const override {
        const UIDRef story = GetTextModelRef();
        return story.GetDataBase() != nullptr ? InterfacePtr<ITextModel>(story).forget() : nullptr;
    }
    UIDRef GetTextModelRef() const override {
        InterfacePtr<ISelectionManager> keep;
        const SelectionState* state = ActiveState(&keep);
        return state != nullptr && state->HasText() && state->focus ? state->focus->GetStoryRef() : UIDRef();
    }
};

class SelectionVeto final : public CPMUnknown<ISelectionVeto> {
public:
    explicit SelectionVeto(IPMUnknown* boss) : CPMUnknown(boss) {}
    bool IsVetoed() const override { return vetoed_; }
    void SetVetoed(bool vetoed) override { vetoed_ = vetoed; }

private:
    bool vetoed_ = false;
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
    {{ISelectionManager::kIID, kSelectionManagerImpl},
     {ITextSelection::kIID, kTextSelectionImpl},
     {IConcreteSuites::kIID, kConcreteSuitesImpl}},
    "kSelectionManagerBoss"}};
const HostClassLink gLayoutSelectionClass{ClassDefinition{
    kLayoutSelectionBoss,
    kInvalidClass,
    {{ILayoutTarget::kIID, kLayoutTargetImpl}, {ISelectionVeto::kIID, kSelectionVetoImpl}},
    "kLayoutSelectionBoss"}};
const HostClassLink gTextSelectionClass{ClassDefinition{
    kTextSelectionBoss,
    kInvalidClass,
    {{ITextTarget::kIID, kTextTargetImpl}, {ISelectionVeto::kIID, kSelectionVetoImpl}},
    "kTextSelectionBoss"}};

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
REGISTER_HOST_IMPLEMENTATION(ConcreteSuites, kConcreteSuitesImpl)
REGISTER_HOST_IMPLEMENTATION(LayoutTarget, kLayoutTargetImpl)
REGISTER_HOST_IMPLEMENTATION(TextTarget, kTextTargetImpl)
REGISTER_HOST_IMPLEMENTATION(SelectionVeto, kSelectionVetoImpl)
REGISTER_HOST_IMPLEMENTATION(ActiveSelectionUtils, kActiveSelectionUtilsImpl)
