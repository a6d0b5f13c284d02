// The abstract selection suite: every call is dispatched to the concrete suites of the current
// selection by one of a few rules (all agree, any agrees, each until an error, each inside one
// data session, the single suite).
#include "datalink/plugin/vellacord_suite.h"
#include "datalink/plugin/vellacord_suite_dispatch.h"

#include <functional>

#include "datalink/plugin/vellacord_facade.h"
#include "framework/document/zu_page_item.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_string.h"
#include "host/select/selection.h"

// Turns one call on the abstract selection into calls on the concrete suites behind it. A method
// of the dispatching class fetches a fresh list of suites, which keeps references to them, and
// then either folds their answers together itself or hands borrowed pointers to one of two free
// functions. Those two functions own the sequence contexts and the data session around the calls,
// so the class methods just choose a rule and supply a lambda. Nothing is cached between calls.
// The reporting function stands apart from this path: suites use it to put an entry on a change
// list.
void ReportVellacordSuiteChanged(SuiteChangeList* changes) {
    if (changes != nullptr) changes->Add(kVellacordSuiteIID);
}

namespace VellacordSuiteDispatch {

// Walks from the last suite to the first and stops at the first failure. With suites 0, 1 and 2,
// where 1 fails, 2 and 1 are called, 0 is not, and the code from 1 is returned. An empty list
// returns before a sequence context is made, so no named step is opened for nothing.
ErrorCode ForEachSuiteUntilError(const std::vector<IVellacordSuite*>& suites, const char* stepName,
                                 const SuiteCall& call) {
    if (suites.empty()) return kSuccess;
    CmdUtils::SequenceContext step{PMString(stepName)};
    // Declared after the named context, so it is destroyed first and the two close in nested
    // order.
    CmdUtils::SequenceContext inner;
    ErrorCode result = kSuccess;
    for (std::size_t i = suites.size(); i-- > 0;) {
        result = call(*suites[i]);
        // Set after success as well as failure and before either context closes, so the global
        // code agrees with the result returned below.
        ErrorUtils::PMSetGlobalErrorCode(result);
        if (result != kSuccess) break;
    }
    return result;
}

// Runs front to back and, unlike the loop above, goes on after a failure. If three suites answer
// success, A and B, the result is A. A failure from EndDataSession replaces even that. An empty
// list still opens the step and the session.
ErrorCode ForEachSuiteInDataSession(const std::vector<IVellacordSuite*>& suites, const SuiteCall& call) {
    CmdUtils::SequenceContext step{PMString("43A1cUpOp")};
    bool opened = false;
    if (InterfacePtr<IVellacordFacade> facade{UtilsBoss::QueryUtils<IVellacordFacade>()}) {
        // Remembers whether a session was really begun, so that the end call below is paired with
        // it. The suites run even when there is no facade or the session did not open.
        opened = facade->BeginDataSession() != 0;
    }
    // Every suite runs; the first failure is kept, not the last suite's answer.
    ErrorCode result = kSuccess;
    for (IVellacordSuite* suite : suites) {
        const ErrorCode one = call(*suite);
        if (result == kSuccess) result = one;
    }
    if (opened) {
        // The first facade pointer went out of scope with its if statement, so the facade is
        // queried again. If it cannot be had now, the ending counts as a success and the suites'
        // own result stands.
        InterfacePtr<IVellacordFacade> facade{UtilsBoss::QueryUtils<IVellacordFacade>()};
        const ErrorCode ended = facade ? facade->EndDataSession() : kSuccess;
        if (ended != kSuccess) return ended;
    }
    return result;
}

}  // namespace VellacordSuiteDispatch

namespace {

class VellacordSuiteASB final : public CPMUnknown<IVellacordSuite> {
public:
    explicit VellacordSuiteASB(IPMUnknown* boss) : CPMUnknown(boss) {}

    bool GetSelectionTag(TagSummary& summary, SelectionTagFlags& flags) override {
        // The concrete suites merge into the summary and OR into the flags, so whatever the caller
        // left in them has to be cleared before the first suite is asked.
        ClearTag(summary.tag);
        summary.differs = 0;
        summary.count = 0;
        flags = SelectionTagFlags();
        bool found = false;
        // The call stands to the left of the || so that later suites still run and add their tags
        // once one has been found.
        for (IVellacordSuite* suite : Suites()) found = suite->GetSelectionTag(summary, flags) || found;
        return found;
    }
    bool CanApplyTag() override { return AnySuiteAgrees(&IVellacordSuite::CanApplyTag); }
    ErrorCode ApplyTag(const TagSummary& tag, int16_t force) override {
        return ForEachSuiteUntilError("43A1cTagOn", [&](IVellacordSuite& s) { return s.ApplyTag(tag, force); });
    }
    bool CanClearTags() override { return AnySuiteAgrees(&IVellacordSuite::CanClearTags); }
    ErrorCode ClearTags() override {
        return ForEachSuiteUntilError("43A1cTagClr", [](IVellacordSuite& s) { return s.ClearTags(); });
    }
    bool CanClearStoryTags() override { return AnySuiteAgrees(&IVellacordSuite::CanClearStoryTags); }
    ErrorCode ClearStoryTags() override {
        return ForEachSuiteUntilError("43A1cTagClr", [](IVellacordSuite& s) { return s.ClearStoryTags(); });
    }
    bool HasTaggedText() override { return AnySuiteAgrees(&IVellacordSuite::HasTaggedText); }
    // Two or more suites count as mixed without being asked, even if both would answer text. A
    // single suite gives its own answer.
    int16_t GetContentKind() override {
        const SuiteList suites = Suites();
        if (suites.empty()) return kContentNone;
        if (suites.size() > 1) return kContentMixed;
        return suites.front()->GetContentKind();
    }
    // Both of these are true when there are no concrete suites, whereas the predicates built on
    // AnySuiteAgrees are false then.
    bool IsTableSelection() override { return AllSuitesAgree(&IVellacordSuite::IsTableSelection); }
    bool CanUseNeighbourKeys() override { return AllSuitesAgree(&IVellacordSuite::CanUseNeighbourKeys); }
    // With no suite, or with more than one, the size test fails first and the item is left
    // untouched.
    bool GetSingleItem(ZuPageItem& item) override {
        const SuiteList suites = Suites();
        return suites.size() == 1 && suites.front()->GetSingleItem(item);
    }
    bool CanUpdateSelection() override { return AnySuiteAgrees(&IVellacordSuite::CanUpdateSelection); }
    ErrorCode UpdateSelectionFromData(ZuDataKind kind) override {
        return ForEachSuiteInDataSession([&](IVellacordSuite& s) { return s.UpdateSelectionFromData(kind); });
    }
    ErrorCode UpdateDataFromSelection(ZuDataKind kind, int16_t option) override {
        return ForEachSuiteInDataSession([&](IVellacordSuite& s) { return s.UpdateDataFromSelection(kind, option); });
    }
    bool CanUpdateContainer() override { return AnySuiteAgrees(&IVellacordSuite::CanUpdateContainer); }
    ErrorCode UpdateContainerFromData(ZuDataKind kind) override {
        return ForEachSuiteInDataSession([&](IVellacordSuite& s) { return s.UpdateContainerFromData(kind); });
    }
    ErrorCode UpdateDataFromContainer(ZuDataKind kind, int16_t option) override {
        return ForEachSuiteInDataSession([&](IVellacordSuite& s) { return s.UpdateDataFromContainer(kind, option); });
    }
    bool CanUpdateParcel() override { return AnySuiteAgrees(&IVellacordSuite::CanUpdateParcel); }
    ErrorCode UpdateParcelFromData(ZuDataKind kind) override {
        return ForEachSuiteInDataSession([&](IVellacordSuite& s) { return s.UpdateParcelFromData(kind); });
    }
    ErrorCode UpdateDataFromParcel(ZuDataKind kind, int16_t option) override {
        return ForEachSuiteInDataSession([&](IVellacordSuite& s) { return s.UpdateDataFromParcel(kind, option); });
    }

    // The abstract suite has no extension.
    void ExtensionStartup() override {}
    void ExtensionShutdown() override {}
    void SelectionChanged(SuiteChangeList*) override {}
    void SelectionAttributeChanged(SuiteChangeList*, PMIID, PMIID) override {}
    void HandleSuiteMessage(ClassID, const void*) override {}
    std::vector<PMIID> GetObserverProtocols() override { return {}; }

private:
    // The concrete suites of the current selection, each held for the call.
    class SuiteList {
    public:
        // Takes over the references. The raw pointers given out by At and the iterators are good
        // only while this object lives.
        explicit SuiteList(ConcreteSuiteList list) : list_(std::move(list)) {}
        bool empty() const { return list_.empty(); }
        std::size_t size() const { return list_.size(); }
        IVellacordSuite* front() const { return At(0); }
        // The cast relies on Suites having asked for the list under IVellacordSuite::kIID. The
        // index is not checked, so front needs a list that is not empty.
        IVellacordSuite* At(std::size_t i) const { return static_cast<IVellacordSuite*>(list_[i].get()); }
        struct Iterator {
            const SuiteList* list;
            std::size_t i;
            IVellacordSuite* operator*() const { return list->At(i); }
            Iterator& operator++() {
                ++i;
                return *this;
            }
            // Compares positions alone, so both iterators must come from the same list.
            bool operator!=(const Iterator& other) const { return i != other.i; }
        };
        Iterator begin() const { return {this, 0}; }
        Iterator end() const { return {this, list_.size()}; }

    private:
        ConcreteSuiteList list_;
    };

    // Whether the host lists concrete suites at all (IConcreteSuites on this boss).
    bool HasSuiteList() const { return InterfacePtr<IConcreteSuites>(this, IConcreteSuites::kIID) != nullptr; }
    // A boss without IConcreteSuites gives an empty list, which callers cannot tell from a
    // selection with no suites. HasSuiteList exists for the place where that matters.
    SuiteList Suites() const {
        InterfacePtr<IConcreteSuites> suites(this, IConcreteSuites::kIID);
        return SuiteList(suites ? suites->QueryConcreteSuites(IVellacordSuite::kIID) : ConcreteSuiteList());
    }

    // Last to first, false at the first false; true for none.
    bool AllSuitesAgree(bool (IVellacordSuite::*call)()) const {
        const SuiteList suites = Suites();
        for (std::size_t i = suites.size(); i-- > 0;)
            if (!(suites.At(i)->*call)()) return false;
        return true;
    }
    // Last to first, true at the first true; false for none.
    bool AnySuiteAgrees(bool (IVellacordSuite::*call)()) const {
        const SuiteList suites = Suites();
        for (std::size_t i = suites.size(); i-- > 0;)
            if ((suites.At(i)->*call)()) return true;
        return false;
    }
    // The result borrows its pointers, so the SuiteList passed in must outlive it.
    std::vector<IVellacordSuite*> Pointers(const SuiteList& suites) const {
        std::vector<IVellacordSuite*> out;
        for (IVellacordSuite* suite : suites) out.push_back(suite);
        return out;
    }
    ErrorCode ForEachSuiteUntilError(const char* stepName, const VellacordSuiteDispatch::SuiteCall& call) const {
        // Kept in a named local so that the references last until the dispatch has returned.
        const SuiteList suites = Suites();
        return VellacordSuiteDispatch::ForEachSuiteUntilError(Pointers(suites), stepName, call);
    }
    ErrorCode ForEachSuiteInDataSession(const VellacordSuiteDispatch::SuiteCall& call) const {
        // Without IConcreteSuites no step or session is opened at all. If the interface is there
        // but lists no suites, the session is still begun and ended.
        if (!HasSuiteList()) return kSuccess;
        const SuiteList suites = Suites();
        return VellacordSuiteDispatch::ForEachSuiteInDataSession(Pointers(suites), call);
    }
};

}  // namespace

// The class is in an unnamed namespace, so it is reached through this registration and the
// interface, not by its name.
REGISTER_IMPLEMENTATION(VellacordSuiteASB, kVellacordSuiteASBImpl)
