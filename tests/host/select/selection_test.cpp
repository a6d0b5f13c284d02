// The selection and text focuses: the manager's kinds and what each offers, the concrete
// suites' bosses with their targets and veto, selecting text and the focus it puts on the
// story, focuses that outlive their story, the front document, and the ranges brought into
// view.
#include "host/select/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/object_model.h"

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/select/text_focus.h"
#include "host/testing/focus_builder.h"
#include "tests/host/text/text_fixture.h"

namespace {

class SelectionTest : public TextFixture {
protected:
    static InterfacePtr<IActiveSelectionUtils> SelectionUtils() { return Utils<IActiveSelectionUtils>(); }
    static InterfacePtr<ITextSelection> TextSuite(const InterfacePtr<ISelectionManager>& manager) {
        return InterfacePtr<ITextSelection>(SelectionUtils()->QueryTextSelection(manager.get()));
    }
};

TEST_F(SelectionTest, EachKindOffersWhatItShould) {
    InterfacePtr<ISelectionManager> manager = ActiveSelection();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->GetDocumentRoot(), UIDRef(db_, db_->GetRootUID()));
    const UID story = TextBuilder(db_).Story(u"abc");
    UIDList items(db_);
    items.push_back(story);

    using Kind = ISelectionManager::Kind;
    const struct {
        const char* name;
        void (*to)(ISelectionManager*, const UIDList&);
        Kind kind;
        bool textKind;  // op 9 with the text kind
        bool suite;     // op 3 with the text suite
    } cases[] = {
        {"none", [](ISelectionManager* m, const UIDList&) { m->Deselect(); }, Kind::kNone, false, false},
        {"layout", [](ISelectionManager* m, const UIDList& i) { m->SelectLayoutItems(i); }, Kind::kLayout, false, false},
        {"text", [](ISelectionManager* m, const UIDList&) { m->SwitchToTextSelection(0); }, Kind::kText, true, true},
    };
    for (const auto& c : cases) {
        c.to(manager.get(), items);
        EXPECT_EQ(manager->GetKind(), c.kind) << c.name;
        EXPECT_EQ(manager->IsSelectionKind(kTextSelectionKind, 0), c.textKind) << c.name;
        EXPECT_FALSE(manager->IsSelectionKind(PMIID(0x1D306), 0)) << c.name;
        EXPECT_EQ(manager->IsSuiteSupported(ITextSelection::kIID), c.suite) << c.name;
        EXPECT_FALSE(manager->IsSuiteSupported(PMIID(0x27F))) << c.name;
        EXPECT_EQ(TextSuite(manager) != nullptr, c.suite) << c.name;
    }
}

// The classes of the concrete suite bosses that answer iid, in list order: "layout", "text".
std::string SuiteBosses(const InterfacePtr<ISelectionManager>& manager, PMIID iid) {
    InterfacePtr<IConcreteSuites> suites(manager, IConcreteSuites::kIID);
    std::string out;
    for (const InterfacePtr<IPMUnknown>& entry : suites->QueryConcreteSuites(iid)) {
        if (!out.empty()) out += ' ';
        const ClassID cls = GetClass(entry.get());
        out += cls == kLayoutSelectionBoss ? "layout" : cls == kTextSelectionBoss ? "text" : "other";
    }
    return out;
}

TEST_F(SelectionTest, ConcreteSuitesAndTargetsFollowTheKind) {
    TextBuilder b(db_);
    const UID story = b.Story(u"some text");
    const UID other = b.Story(u"other");
    UIDList items(db_);
    items.push_back(other);
    InterfacePtr<ISelectionManager> manager = ActiveSelection();
    using Kind = ISelectionManager::Kind;
    const struct {
        const char* name;
        bool (*to)(ISelectionManager*, IDataBase*, UID, const UIDList&);
        Kind kind;
        const char* vetoBosses;  // the bosses answering the veto
        bool items;              // the layout target lists the items
        bool text;               // the text target names the story
    } cases[] = {
        {"none", [](ISelectionManager* m, IDataBase*, UID, const UIDList&) { m->Deselect(); return true; }, Kind::kNone,
         "", false, false},
        {"layout",
         [](ISelectionManager* m, IDataBase*, UID, const UIDList& i) {
             m->SelectLayoutItems(i);
             return true;
         },
         Kind::kLayout, "layout", true, false},
        {"text kind, nothing selected yet",
         [](ISelectionManager* m, IDataBase*, UID, const UIDList&) {
             m->SwitchToTextSelection(0);
             return true;
         },
         Kind::kText, "text", false, false},
        {"text", [](ISelectionManager*, IDataBase* db, UID s, const UIDList&) { return SelectText(db, s, 2, 4); },
         Kind::kText, "text", false, true},
        {"items beside text",
         [](ISelectionManager* m, IDataBase* db, UID s, const UIDList& i) {
             return SelectText(db, s, 2, 4) && m->SelectLayoutItemsBesideText(i);
         },
         Kind::kLayoutAndText, "layout text", true, true},
    };
    for (const auto& c : cases) {
        manager->Deselect();
        ASSERT_TRUE(c.to(manager.get(), db_, story, items)) << c.name;
        EXPECT_EQ(manager->GetKind(), c.kind) << c.name;
        EXPECT_EQ(SuiteBosses(manager, ISelectionVeto::kIID), c.vetoBosses) << c.name;
        EXPECT_EQ(SuiteBosses(manager, ILayoutTarget::kIID), c.items ? "layout" : "") << c.name;
        const bool textKind = c.kind == Kind::kText || c.kind == Kind::kLayoutAndText;
        EXPECT_EQ(SuiteBosses(manager, ITextTarget::kIID), textKind ? "text" : "") << c.name;
        EXPECT_EQ(SuiteBosses(manager, PMIID(0xA6715)), "") << c.name << ": no plug-in suite is loaded";
        EXPECT_EQ(manager->IsSuiteSupported(ITextSelection::kIID), textKind) << c.name;

        // The targets read the manager at every call, from whichever boss asks.
        InterfacePtr<IConcreteSuites> suites(manager, IConcreteSuites::kIID);
        manager->SelectLayoutItems(items);
        InterfacePtr<ILayoutTarget> layout(suites->QueryConcreteSuites(ILayoutTarget::kIID).front(),
                                           ILayoutTarget::kIID);
        manager->Deselect();
        ASSERT_TRUE(c.to(manager.get(), db_, story, items)) << c.name;
        EXPECT_EQ(layout->HasSelection(), c.items) << c.name;
        EXPECT_EQ(layout->GetItemList(1, 0), c.items ? items : UIDList()) << c.name;
        SelectText(db_, story, 0, 0);
        InterfacePtr<ITextTarget> text(suites->QueryConcreteSuites(ITextTarget::kIID).front(), ITextTarget::kIID);
        manager->Deselect();
        ASSERT_TRUE(c.to(manager.get(), db_, story, items)) << c.name;
        EXPECT_EQ(text->IsValid(), c.text) << c.name;
        EXPECT_EQ(text->GetTextModelRef(), c.text ? UIDRef(db_, story) : UIDRef()) << c.name;
        EXPECT_EQ(InterfacePtr<ITextModel>(text->QueryTextModel()).get() != nullptr, c.text) << c.name;
        EXPECT_EQ(text->GetRange(), c.text ? (RangeData{2, 4, 0}) : RangeData{}) << c.name;
    }
}

TEST_F(SelectionTest, ItemsJoinOnlyATextSelectionAndTheVetoStaysWithItsBoss) {
    const UID story = TextBuilder(db_).Story(u"text");
    UIDList items(db_);
    items.push_back(story);
    InterfacePtr<ISelectionManager> manager = ActiveSelection();
    EXPECT_FALSE(manager->SelectLayoutItemsBesideText(items)) << "kind none";
    manager->SelectLayoutItems(items);
    EXPECT_FALSE(manager->SelectLayoutItemsBesideText(items)) << "kind layout";
    EXPECT_EQ(manager->GetKind(), ISelectionManager::Kind::kLayout);

    EXPECT_EQ(SetSelectionVeto(true), 1) << "the layout boss";
    ASSERT_TRUE(SelectText(db_, story, 0, 1));
    ASSERT_TRUE(manager->SelectLayoutItemsBesideText(items));
    EXPECT_EQ(manager->GetTextStory(), UIDRef(db_, story)) << "the text stays selected";
    InterfacePtr<IConcreteSuites> suites(manager, IConcreteSuites::kIID);
    const ConcreteSuiteList vetoes = suites->QueryConcreteSuites(ISelectionVeto::kIID);
    ASSERT_EQ(vetoes.size(), 2u);
    EXPECT_TRUE(static_cast<ISelectionVeto*>(vetoes[0].get())->IsVetoed()) << "the layout boss kept its veto";
    EXPECT_FALSE(static_cast<ISelectionVeto*>(vetoes[1].get())->IsVetoed()) << "a new boss is not vetoed";
    EXPECT_EQ(SetSelectionVeto(false), 2);
    EXPECT_FALSE(static_cast<ISelectionVeto*>(vetoes[0].get())->IsVetoed());
    ASSERT_TRUE(SelectText(db_, story, 1, 2)) << "selecting text beside items";
    EXPECT_EQ(manager->GetKind(), ISelectionManager::Kind::kLayoutAndText);
}

TEST_F(SelectionTest, SelectingTextPutsOneFocusOnTheStoryAndMovesIt) {
    TextBuilder b(db_);
    const UID first = b.Story(u"first story");
    const UID second = b.Story(u"second");
    InterfacePtr<ISelectionManager> manager = ActiveSelection();
    manager->SwitchToTextSelection(0);
    InterfacePtr<ITextSelection> text = TextSuite(manager);
    ASSERT_TRUE(text);
    ASSERT_TRUE(AddTextFocus(db_, first, 1, 2));

    ASSERT_TRUE(text->SelectText(UIDRef(db_, first), RangeData{9, 3, 0}, 0, 0));
    EXPECT_EQ(FocusList(db_, first), "1-2p 3-9") << "the range is checked; the selection's focus is not passive";
    EXPECT_EQ(manager->GetTextStory(), UIDRef(db_, first));
    ASSERT_TRUE(text->SelectText(UIDRef(db_, first), RangeData{4, 100, 0}, 0, 0));
    EXPECT_EQ(FocusList(db_, first), "1-2p 4-11") << "moved, and cut to the text";
    ASSERT_TRUE(text->SelectText(UIDRef(db_, second), RangeData{0, 0, 0}, 0, 0));
    EXPECT_EQ(FocusList(db_, first), "1-2p") << "the focus went with the selection";
    EXPECT_EQ(FocusList(db_, second), "0-0");

    // Refused: no story, another kind.
    EXPECT_FALSE(text->SelectText(UIDRef(db_, db_->GetRootUID()), RangeData{}, 0, 0));
    manager->SelectLayoutItems(UIDList(db_));
    EXPECT_EQ(FocusList(db_, second), "") << "leaving the text kind takes the focus away";
    EXPECT_FALSE(text->SelectText(UIDRef(db_, second), RangeData{}, 0, 0));
    EXPECT_EQ(manager->GetTextStory(), UIDRef());
}

TEST_F(SelectionTest, TheSelectedStoryGoingOrTheFrontDocumentChangingResetsTheSelection) {
    const UID story = TextBuilder(db_).Story(u"text");
    ASSERT_TRUE(SelectText(db_, story, 1, 2));
    InterfacePtr<ITextFocus> focus = [&] {
        InterfacePtr<ITextFocusList> list(db_, story);
        InterfacePtr<IPMUnknown> item(list->QueryNthFocus(0));
        return InterfacePtr<ITextFocus>(item, ITextFocus::kIID);
    }();
    ASSERT_TRUE(focus);
    InterfacePtr<ITextModel> model(focus->QueryTextModel());
    EXPECT_EQ(::GetUID(model.get()), story);
    model.reset();
    ASSERT_EQ(TextStories::DeleteStory(db_, story), kSuccess);
    EXPECT_TRUE(focus->IsDetached());
    EXPECT_EQ(focus->QueryTextModel(), nullptr);
    EXPECT_FALSE(TextFocuses::RemoveFocus(focus.get()));
    InterfacePtr<ISelectionManager> manager = ActiveSelection();
    EXPECT_EQ(manager->GetKind(), ISelectionManager::Kind::kNone);

    // A newer document becomes the front one; closing it makes the first the front again.
    const UID kept = TextBuilder(db_).Story(u"kept");
    ASSERT_TRUE(SelectText(db_, kept, 0, 1));
    IDataBase* other = NewDocument("Other");
    EXPECT_EQ(manager->GetDocumentRoot().GetDataBase(), other);
    EXPECT_EQ(manager->GetKind(), ISelectionManager::Kind::kNone);
    const UID there = TextBuilder(other).Story(u"there");
    ASSERT_TRUE(SelectText(other, there, 0, 1));
    ASSERT_EQ(CloseDocument(other), kSuccess);
    EXPECT_EQ(manager->GetDocumentRoot().GetDataBase(), db_);
    EXPECT_EQ(manager->GetKind(), ISelectionManager::Kind::kNone);
    EXPECT_EQ(manager->GetTextStory(), UIDRef());
    EXPECT_EQ(FocusList(db_, kept), "0-1") << "a focus of a document that is no longer in front stays on its story";
}

TEST_F(SelectionTest, TheTextSuiteRecordsRangesBroughtIntoView) {
    const UID story = TextBuilder(db_).Story(u"text");
    InterfacePtr<ISelectionManager> manager = ActiveSelection();
    manager->SwitchToTextSelection(0);
    InterfacePtr<ITextSelection> text = TextSuite(manager);
    InterfacePtr<ITextRangeView> view(manager->GetDocumentRoot(), ITextRangeView::kIID);
    ASSERT_TRUE(view);
    text->ShowRange(view.get(), RangeData{1, 2, 0});
    EXPECT_TRUE(view->GetShown().empty()) << "nothing is selected yet";
    ASSERT_TRUE(text->SelectText(UIDRef(db_, story), RangeData{1, 3, 0}, 0, 0));
    text->ShowRange(view.get(), RangeData{1, 3, 0});
    ASSERT_EQ(view->GetShown().size(), 1u);
    EXPECT_EQ(view->GetShown()[0].first, story);
    EXPECT_EQ(view->GetShown()[0].second, (RangeData{1, 3, 0}));
}

TEST_F(SelectionTest, NoDocumentNoManager) {
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = nullptr;
    EXPECT_FALSE(ActiveSelection());
    EXPECT_EQ(SelectionUtils()->QueryTextSelection(nullptr), nullptr);
    EXPECT_EQ(TextFocuses::AddFocus(nullptr, UID(1), RangeData{}, true), nullptr);
}

}  // namespace
