// The text-flow selection suite: the abstract suite on the selection manager, the concrete
// suites of the layout and the text selection, and the helpers that resolve a selection to a
// story's frame list.
#include "textflow/plugin/ombrex_suite.h"

#include <functional>

#include "host/compose/text_frames.h"
#include "host/core/database.h"
#include "host/core/plugin_base.h"
#include "host/select/selection.h"
#include "host/text/text_model.h"
#include "textflow/plugin/text_thread_utils.h"
#include "textflow/plugin/text_threads.h"

namespace OmbrexSuiteHelpers {

UIDList SelectedLayoutItems(const IPMUnknown* suiteBoss) {
    InterfacePtr<ILayoutTarget> target(suiteBoss, ILayoutTarget::kIID);
    return target ? target->GetItemList(1, 0) : UIDList();
}

ITextFrameList* CommonFrameListOfItems(const UIDList& items) {
    if (items.empty()) return nullptr;
    IDataBase* db = items.GetDataBase();
    InterfacePtr<ITextThreadManager> manager(::QueryThreadManager(db));
    if (!manager) return nullptr;
    // Every item must show the last item's story; items without text all read 0 and agree,
    // and are then refused below for want of a text frame.
    const UID last = manager->GetFrameListOfItem(UIDRef(db, items[items.size() - 1]));
    for (std::size_t i = items.size() - 1; i-- > 0;)
        if (manager->GetFrameListOfItem(UIDRef(db, items[i])) != last) return nullptr;
    InterfacePtr<ITextFrameColumn> frame(db, TextFrameOfItem(db, items[0]));
    return frame ? frame->QueryFrameList() : nullptr;
}

}  // namespace OmbrexSuiteHelpers

namespace {

using OmbrexSuiteHelpers::CommonFrameListOfItems;
using OmbrexSuiteHelpers::SelectedLayoutItems;

// The host refuses the selection on the concrete suite's boss.
bool IsVetoed(const IPMUnknown* suiteBoss) {
    InterfacePtr<ISelectionVeto> veto(suiteBoss, ISelectionVeto::kIID);
    return veto && veto->IsVetoed();
}

InterfacePtr<ITextModel> StoryOf(const ITextFrameList* frameList) {
    return InterfacePtr<ITextModel>(frameList ? frameList->QueryTextModel(0, 0, 0) : nullptr);
}

// The answers every concrete suite shares once the selection is resolved to a frame list (or
// not): the story's thread, orphan flag, assignment and master-spread test.
class ConcreteOmbrexSuite : public CPMUnknown<IOmbrexSuite> {
public:
    explicit ConcreteOmbrexSuite(IPMUnknown* boss) : CPMUnknown(boss) {}

    void GetSelectionThread(UID* thread) const override {
        if (thread == nullptr) return;
        InterfacePtr<ITextFrameList> list(FrameList());
        InterfacePtr<ITextThreadManager> manager(list ? ::QueryThreadManager(::GetDataBase(list.get())) : nullptr);
        *thread = manager ? manager->GetThreadOfFrameList(list.get()) : kInvalidUID;
    }
    bool IsSelectionOrphan() const override {
        InterfacePtr<ITextFrameList> list(FrameList());
        return TextThreadUtils::IsOrphanObject(list.get());
    }
    bool CanAssignThread() const override {
        if (IsVetoed(this)) return false;
        InterfacePtr<ITextModel> story(StoryOf(InterfacePtr<ITextFrameList>(FrameList()).get()));
        return story && TextThreadUtils::CanAssignToThread(story.get());
    }
    ErrorCode AssignSelectionToThread(UID thread) override {
        InterfacePtr<ITextModel> story(StoryOf(InterfacePtr<ITextFrameList>(FrameList()).get()));
        if (!story) return kFailure;
        return TextThreadUtils::AssignFramesToThread(story.get(), thread, false);
    }
    bool IsSelectionOnMasterSpread() const override {
        InterfacePtr<ITextFrameList> list(FrameList());
        return TextThreadUtils::IsFrameListOnMasterSpread(list.get());
    }

protected:
    // The frame list of the selection's story, with a reference; null when it resolves to none.
    virtual ITextFrameList* FrameList() const = 0;
};

class OmbrexSuiteLayoutCSB final : public ConcreteOmbrexSuite {
public:
    explicit OmbrexSuiteLayoutCSB(IPMUnknown* boss) : ConcreteOmbrexSuite(boss) {}

    bool HasThreadableSelection() const override { return InterfacePtr<ITextFrameList>(FrameList()) != nullptr; }
    ITextThreadManager* QueryThreadManager() const override {
        return ::QueryThreadManager(SelectedLayoutItems(this).GetDataBase());
    }
    bool IsSelectionFrame(const UIDRef&) const override { return false; }

private:
    ITextFrameList* FrameList() const override { return CommonFrameListOfItems(SelectedLayoutItems(this)); }
};

class OmbrexSuiteTextCSB final : public ConcreteOmbrexSuite {
public:
    explicit OmbrexSuiteTextCSB(IPMUnknown* boss) : ConcreteOmbrexSuite(boss) {}

    // A text selection is threadable even when its story cannot be found.
    bool HasThreadableSelection() const override { return true; }
    ITextThreadManager* QueryThreadManager() const override {
        return ::QueryThreadManager(TargetRef().GetDataBase());
    }
    bool IsSelectionFrame(const UIDRef& frameList) const override {
        InterfacePtr<ITextFrameList> list(FrameList());
        return list && frameList == UIDRef(::GetDataBase(list.get()), ::GetUID(list.get()));
    }

private:
    // The text target's story reference, as it stands.
    UIDRef TargetRef() const {
        InterfacePtr<ITextTarget> target(this, ITextTarget::kIID);
        return target ? target->GetTextModelRef() : UIDRef();
    }
    // The story, when the target's reference names both a database and a UID.
    UIDRef StoryRef() const {
        const UIDRef story = TargetRef();
        return story.GetDataBase() != nullptr && story.GetUID() != kInvalidUID ? story : UIDRef();
    }
    ITextFrameList* FrameList() const override {
        const UIDRef ref = StoryRef();
        InterfacePtr<ITextModel> story(ref.GetDataBase() != nullptr ? InterfacePtr<ITextModel>(ref) : nullptr);
        return story ? story->QueryFrameList() : nullptr;
    }
};

// Forwards to the concrete suites of the current selection that offer IOmbrexSuite.
class OmbrexSuiteASB final : public CPMUnknown<IOmbrexSuite> {
public:
    explicit OmbrexSuiteASB(IPMUnknown* boss) : CPMUnknown(boss) {}

    bool HasThreadableSelection() const override {
        InterfacePtr<IOmbrexSuite> suite(SingleConcreteSuite());
        return suite && suite->HasThreadableSelection();
    }
    void GetSelectionThread(UID* thread) const override {
        if (thread == nullptr) return;
        *thread = kInvalidUID;
        if (InterfacePtr<IOmbrexSuite> suite = SingleConcreteSuite()) suite->GetSelectionThread(thread);
    }
    bool IsSelectionOrphan() const override {
        InterfacePtr<IOmbrexSuite> suite(SingleConcreteSuite());
        return suite && suite->IsSelectionOrphan();
    }
    bool CanAssignThread() const override {
        InterfacePtr<IOmbrexSuite> suite(SingleConcreteSuite());
        return suite && suite->CanAssignThread();
    }
    ErrorCode AssignSelectionToThread(UID thread) override {
        InterfacePtr<IOmbrexSuite> suite(SingleConcreteSuite());
        return suite ? suite->AssignSelectionToThread(thread) : kFailure;
    }
    bool IsSelectionOnMasterSpread() const override {
        return ForAllConcreteSuites([](const IOmbrexSuite& s) { return s.IsSelectionOnMasterSpread(); });
    }
    ITextThreadManager* QueryThreadManager() const override {
        InterfacePtr<IOmbrexSuite> suite(SingleConcreteSuite());
        return suite ? suite->QueryThreadManager() : nullptr;
    }
    bool IsSelectionFrame(const UIDRef& frameList) const override {
        return ForAnyConcreteSuite([&](const IOmbrexSuite& s) { return s.IsSelectionFrame(frameList); });
    }

private:
    ConcreteSuiteList Suites() const {
        InterfacePtr<IConcreteSuites> suites(this, IConcreteSuites::kIID);
        return suites ? suites->QueryConcreteSuites(IOmbrexSuite::kIID) : ConcreteSuiteList();
    }
    // The only concrete suite; null for none or several.
    InterfacePtr<IOmbrexSuite> SingleConcreteSuite() const {
        ConcreteSuiteList list = Suites();
        return list.size() == 1 ? InterfacePtr<IOmbrexSuite>(list.front(), IOmbrexSuite::kIID) : nullptr;
    }
    // Last to first, stopping at the first false; true for none.
    bool ForAllConcreteSuites(const std::function<bool(const IOmbrexSuite&)>& call) const {
        const ConcreteSuiteList list = Suites();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (!call(*static_cast<const IOmbrexSuite*>(it->get()))) return false;
        return true;
    }
    // Last to first, stopping at the first true; false for none.
    bool ForAnyConcreteSuite(const std::function<bool(const IOmbrexSuite&)>& call) const {
        const ConcreteSuiteList list = Suites();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (call(*static_cast<const IOmbrexSuite*>(it->get()))) return true;
        return false;
    }
};

}  // namespace

REGISTER_IMPLEMENTATION(OmbrexSuiteASB, kOmbrexSuiteASBImpl)
REGISTER_IMPLEMENTATION(OmbrexSuiteLayoutCSB, kOmbrexSuiteLayoutCSBImpl)
REGISTER_IMPLEMENTATION(OmbrexSuiteTextCSB, kOmbrexSuiteTextCSBImpl)
