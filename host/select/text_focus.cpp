// Text focuses and the story's focus list.
#include "host/select/text_focus.h"

#include <algorithm>
#include <vector>

#include "host/core/database.h"
#include "host/core/host.h"

namespace {

// A focus is attached while db_ is set and detached once it is null. Its story's list holds a
// reference to it, but it holds none back, so a caller's reference can keep a focus alive after
// its story has gone.
class TextFocus final : public CPMUnknown<ITextFocus> {
public:
    explicit TextFocus(IPMUnknown* boss) : CPMUnknown(boss) {}

    ITextModel* QueryTextModel() const override {
        // forget() passes the temporary pointer's reference to the caller, who must release it.
        return db_ != nullptr ? InterfacePtr<ITextModel>(db_, story_).forget() : nullptr;
    }
    void SetRange(int32_t, const RangeData& range, int32_t) override {
        range_ = range;
        range_.Check();
    }
    RangeData GetRange() const override { return range_; }
    // Only 0 asks for the start; with a range of 3 to 8, which 0 gives 3 and any other value gives
    // 8.
    int32_t GetIndex(int32_t which) const override { return which == 0 ? range_.start : range_.end; }
    bool IsPassive() const override { return passive_; }
    // Detach leaves story_ as it was, so the UID is replaced here to make a detached focus answer
    // the null UIDRef.
    UIDRef GetStoryRef() const override { return UIDRef(db_, db_ != nullptr ? story_ : kInvalidUID); }
    bool IsDetached() const override { return db_ == nullptr; }

    void Attach(IDataBase* db, UID story, bool passive) {
        db_ = db;
        story_ = story;
        passive_ = passive;
    }
    void Detach() { db_ = nullptr; }

private:
    IDataBase* db_ = nullptr;  // no reference: the story's list detaches its focuses when it goes
    UID story_;
    RangeData range_;
    bool passive_ = false;
};

// On a story, not saved: it lives as long as the story's object.
class TextFocusList final : public CPMUnknown<ITextFocusList> {
public:
    explicit TextFocusList(IPMUnknown* boss) : CPMUnknown(boss) {}
    ~TextFocusList() override {
        // Callers may still hold these focuses, and without the detach they would go on using the
        // database pointer for a story object that is gone.
        for (const InterfacePtr<ITextFocus>& focus : focuses_)
            if (auto* impl = dynamic_cast<TextFocus*>(focus.get())) impl->Detach();
    }

    int32_t GetFocusCount() const override { return static_cast<int32_t>(focuses_.size()); }
    IPMUnknown* QueryNthFocus(int32_t n) const override {
        if (n < 0 || n >= GetFocusCount()) return nullptr;
        ITextFocus* focus = focuses_[static_cast<std::size_t>(n)].get();
        focus->AddRef();
        return focus;
    }

    void Add(ITextFocus* focus) {
        // The InterfacePtr built from a raw pointer takes over a reference, so the list needs one
        // of its own first.
        focus->AddRef();
        focuses_.emplace_back(focus);
    }
    bool Remove(const ITextFocus* focus) {
        auto it = std::find_if(focuses_.begin(), focuses_.end(),
                               [focus](const InterfacePtr<ITextFocus>& f) { return f.get() == focus; });
        if (it == focuses_.end()) return false;
        // Erasing releases the list's reference and moves later focuses down one index.
        focuses_.erase(it);
        return true;
    }

private:
    std::vector<InterfacePtr<ITextFocus>> focuses_;
};

const HostClassLink gFocusClass{
    ClassDefinition{kTextFocusBoss, kInvalidClass, {{ITextFocus::kIID, kTextFocusImpl}}, "kTextFocusBoss"}};

struct FocusListAddIn {
    FocusListAddIn() {
        HostAddInDefinitions().push_back(AddInDefinition{kTextStoryBoss, {{ITextFocusList::kIID, kTextFocusListImpl}}});
    }
};
// Exists for its constructor, which adds the focus list to the story boss during static
// initialization.
const FocusListAddIn gAddIn;

}  // namespace

REGISTER_HOST_IMPLEMENTATION(TextFocus, kTextFocusImpl)
REGISTER_HOST_IMPLEMENTATION(TextFocusList, kTextFocusListImpl)

namespace TextFocuses {

// The new focus ends up with two references, the list's and the one returned to the caller. Null
// when the story yields no such list.
ITextFocus* AddFocus(IDataBase* db, UID story, const RangeData& range, bool passive) {
    InterfacePtr<ITextFocusList> list(db, story);
    auto* listImpl = dynamic_cast<TextFocusList*>(list.get());
    if (listImpl == nullptr) return nullptr;
    InterfacePtr<ITextFocus> focus(static_cast<ITextFocus*>(CreateObject(kTextFocusBoss, ITextFocus::kIID)));
    auto* impl = dynamic_cast<TextFocus*>(focus.get());
    if (impl == nullptr) return nullptr;
    impl->Attach(db, story, passive);
    impl->SetRange(0, range, 1);
    listImpl->Add(focus.get());
    return focus.forget();
}

// The caller must hold its own reference, since Remove drops the list's and Detach still touches
// the object afterwards. A second call for the same focus finds it detached and returns false.
bool RemoveFocus(ITextFocus* focus) {
    auto* impl = dynamic_cast<TextFocus*>(focus);
    if (impl == nullptr || impl->IsDetached()) return false;
    const UIDRef story = impl->GetStoryRef();
    InterfacePtr<ITextFocusList> list(story.GetDataBase(), story.GetUID());
    auto* listImpl = dynamic_cast<TextFocusList*>(list.get());
    if (listImpl == nullptr || !listImpl->Remove(focus)) return false;
    impl->Detach();
    return true;
}

}  // namespace TextFocuses
