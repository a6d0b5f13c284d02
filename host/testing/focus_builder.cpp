// Test builders of text focuses and the text selection.
#include "host/testing/focus_builder.h"

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/text/text_model.h"

InterfacePtr<ITextFocus> AddTextFocus(IDataBase* db, UID story, int32_t start, int32_t end, bool passive) {
    return InterfacePtr<ITextFocus>(TextFocuses::AddFocus(db, story, RangeData{start, end, 0}, passive));
}

InterfacePtr<ISelectionManager> ActiveSelection() {
    // An absent utils interface is turned into a null manager, so callers have one pointer to
    // test.
    InterfacePtr<IActiveSelectionUtils> utils(
        static_cast<IActiveSelectionUtils*>(UtilsBoss::QueryUtils(IActiveSelectionUtils::kIID)));
    return InterfacePtr<ISelectionManager>(utils ? utils->QueryActiveSelection() : nullptr);
}

bool SelectText(IDataBase* db, UID story, int32_t start, int32_t end) {
    InterfacePtr<IActiveSelectionUtils> utils(
        static_cast<IActiveSelectionUtils*>(UtilsBoss::QueryUtils(IActiveSelectionUtils::kIID)));
    InterfacePtr<ISelectionManager> manager = ActiveSelection();
    if (!utils || !manager) return false;
    // The manager is switched to text before its text selection is queried, because the range
    // below goes to that selection. A null text selection makes the function answer false.
    manager->SwitchToTextSelection(0);
    InterfacePtr<ITextSelection> text(utils->QueryTextSelection(manager.get()));
    return text && text->SelectText(UIDRef(db, story), RangeData{start, end, 0}, 0, 0);
}

int SetSelectionVeto(bool vetoed) {
    InterfacePtr<IConcreteSuites> suites(ActiveSelection(), IConcreteSuites::kIID);
    int switched = 0;
    // The conditional covers a null suites pointer, so with no active selection nothing is called
    // through it.
    for (const InterfacePtr<IPMUnknown>& entry : suites ? suites->QueryConcreteSuites(ISelectionVeto::kIID)
                                                        : ConcreteSuiteList()) {
        // The cast relies on the IID given to QueryConcreteSuites; change the two together.
        static_cast<ISelectionVeto*>(entry.get())->SetVetoed(vetoed);
        ++switched;
    }
    return switched;
}

std::string FocusList(IDataBase* db, UID story) {
    InterfacePtr<ITextFocusList> list(db, story);
    std::string out;
    // The list is tested in the loop condition, so a story without a focus list gives an empty
    // string.
    for (int32_t n = 0; list && n < list->GetFocusCount(); ++n) {
        InterfacePtr<IPMUnknown> item(list->QueryNthFocus(n));
        InterfacePtr<ITextFocus> focus(item, ITextFocus::kIID);
        if (!focus) continue;
        // The blank depends on what has been written, not on n, so a skipped first item leaves no
        // leading blank. A passive focus on 0 to 5 and an active one on 7 to 7 read "0-5p 7-7".
        if (!out.empty()) out += ' ';
        const RangeData r = focus->GetRange();
        out += std::to_string(r.start) + "-" + std::to_string(r.end) + (focus->IsPassive() ? "p" : "");
    }
    return out;
}
