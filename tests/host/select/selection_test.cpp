// The selection and text focuses: the manager's kinds and what each offers, the concrete
// suites' bosses with their targets, text suites and veto, selecting text and the focus it puts
// on the story, focuses that outlive their story, the front document, the ranges brought into
// view; the table kind; the rounds that extensions and selection observers hear, the selection
// utility's routing and the rounds of commands on the selected story or table.
#include "host/select/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/object_model.h"

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/plugin.h"
#include "host/core/selection_utils.h"
#include "host/select/text_focus.h"
#include "host/testing/focus_builder.h"
#include "host/testing/selection_observer_recorder.h"
#include "host/testing/table_builder.h"
#include "tests/host/text/text_fixture.h"

namespace {

// Checks the selection manager and what hangs on it: the suites and targets that each kind offers,
// the focus a text selection puts on a story, and the rounds that follow a change. A test selects
// through the manager or SelectText, then asks the concrete suite bosses, the focus list or a log
// what came of it. The round tests also load a plug-in whose extensions write into the shared log
// gHeard, while a recorder collects what observers hear. Both logs are emptied between steps,
// because a selection made as preparation leaves rounds of its own.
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
    // The manager is not reset between rows, so their order counts: layout is entered from no
    // selection and text from layout, and a suite left over from the row before would show.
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
    // The iid picks the bosses and their class gives the word. When no boss answers, the loop does
    // not run and the result is "", which the tests expect for kinds that offer nothing.
    InterfacePtr<IConcreteSuites> suites(manager, IConcreteSuites::kIID);
    std::string out;
    for (const InterfacePtr<IPMUnknown>& entry : suites->QueryConcreteSuites(iid)) {
        if (!out.empty()) out += ' ';
        const ClassID cls = GetClass(entry.get());
        out += cls == kLayoutSelectionBoss ? "layout"
               : cls == kTextSelectionBoss ? "text"
               : cls == kTableSelectionBoss ? "table"
                                             : "other";
    }
    return out;
}

TEST_F(SelectionTest, ConcreteSuitesAndTargetsFollowTheKind) {
    TextBuilder b(db_);
    const UID story = b.Story(u"some text");
    // A second story serves as the layout item, so that the UID in the layout target's list cannot
    // be mistaken for the story that the text target names.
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
             // Text goes first: items join a text selection, and from the emptied manager the
             // second call would return false.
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
        // Some rows offer no layout target, so one is fetched under a layout selection, where
        // front() has an entry to return. The pointer is kept while the manager is emptied and the
        // row's own selection is made again, and it must then tell the new state: in the text row,
        // no selection and an empty list.
        manager->SelectLayoutItems(items);
        InterfacePtr<ILayoutTarget> layout(suites->QueryConcreteSuites(ILayoutTarget::kIID).front(),
                                           ILayoutTarget::kIID);
        manager->Deselect();
        ASSERT_TRUE(c.to(manager.get(), db_, story, items)) << c.name;
        EXPECT_EQ(layout->HasSelection(), c.items) << c.name;
        EXPECT_EQ(layout->GetItemList(1, 0), c.items ? items : UIDList()) << c.name;
        // The same for the text target: a caret at 0 brings the text boss in, whatever the row's
        // kind. The range 0-0 also differs from the row's 2-4, so a target that kept the values
        // from the time it was fetched would fail the checks.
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

    // SetSelectionVeto returns the number of bosses it reached: 1 here with the layout boss alone,
    // and 2 further down, when layout and text are selected together.
    EXPECT_EQ(SetSelectionVeto(true), 1) << "the layout boss";
    ASSERT_TRUE(SelectText(db_, story, 0, 1));
    ASSERT_TRUE(manager->SelectLayoutItemsBesideText(items));
    EXPECT_EQ(manager->GetTextStory(), UIDRef(db_, story)) << "the text stays selected";
    InterfacePtr<IConcreteSuites> suites(manager, IConcreteSuites::kIID);
    // The list comes in the order layout, text. It was asked for with the veto's IID, so its
    // entries may be cast to that interface, and holding it lets the same two bosses be asked
    // again after the veto is lifted.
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
    // A passive focus of the test's own, listed as 1-2p. It has to stay in the list through all
    // moves of the selection, which may take away just the focus it added.
    ASSERT_TRUE(AddTextFocus(db_, first, 1, 2));

    ASSERT_TRUE(text->SelectText(UIDRef(db_, first), RangeData{9, 3, 0}, 0, 0));
    EXPECT_EQ(FocusList(db_, first), "1-2p 3-9") << "the range is checked; the selection's focus is not passive";
    EXPECT_EQ(manager->GetTextStory(), UIDRef(db_, first));
    // The story has eleven characters, so the end 100 becomes 11. The selection's focus is moved
    // and not joined by another, which would show as a third entry in the list.
    ASSERT_TRUE(text->SelectText(UIDRef(db_, first), RangeData{4, 100, 0}, 0, 0));
    EXPECT_EQ(FocusList(db_, first), "1-2p 4-11") << "moved, and cut to the text";
    ASSERT_TRUE(text->SelectText(UIDRef(db_, second), RangeData{0, 0, 0}, 0, 0));
    EXPECT_EQ(FocusList(db_, first), "1-2p") << "the focus went with the selection";
    EXPECT_EQ(FocusList(db_, second), "0-0");

    // Refused: no story, another kind.
    EXPECT_FALSE(text->SelectText(UIDRef(db_, db_->GetRootUID()), RangeData{}, 0, 0));
    // An empty list is enough to leave the text kind. The text suite obtained earlier can still be
    // called, but its SelectText returns false from here on and no story is selected.
    manager->SelectLayoutItems(UIDList(db_));
    EXPECT_EQ(FocusList(db_, second), "") << "leaving the text kind takes the focus away";
    EXPECT_FALSE(text->SelectText(UIDRef(db_, second), RangeData{}, 0, 0));
    EXPECT_EQ(manager->GetTextStory(), UIDRef());
}

TEST_F(SelectionTest, TheSelectedStoryGoingOrTheFrontDocumentChangingResetsTheSelection) {
    const UID story = TextBuilder(db_).Story(u"text");
    ASSERT_TRUE(SelectText(db_, story, 1, 2));
    // The list and the item are held inside the lambda and released when it returns, so that
    // neither is carried past the deletion of the story along with the focus.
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
    // The manager is the same object throughout and follows the front document: with the new one
    // in front its kind is none, although text was selected in the first.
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

// A plug-in whose extensions on the three concrete bosses write what they hear into a log,
// "layout start", "text changed", "table attr 11362/0x7e0a1" ..., and add an entry of their own
// (0x7E0B0 + the kind's number) to every list they see.
constexpr PluginID kExtPlugin{0x7E001};
constexpr ImplementationID kExtImpl{0x7E002};
// The extension names the first of these in GetProtocols and not the second, which gives the
// notification test one protocol that was asked for and one that was not.
constexpr PMIID kWantedProtocol{0x7E0A1};
constexpr PMIID kOtherProtocol{0x7E0A2};
// Global because the object model makes the extensions through their factory function, so a test
// has no pointer to them to read a log from. It lives on from test to test; SetUp clears it and
// Heard empties it at each reading.
std::vector<std::string> gHeard;

class LoggingExtension final : public CPMUnknown<ISelectionExtension> {
public:
    explicit LoggingExtension(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Startup() override { Log("start"); }
    void Shutdown() override { Log("stop"); }
    // The entry added here is what the observers find in the round, so "7e0b1" in the recorder
    // shows that the text extension was called before they were.
    void SelectionChanged(SuiteChangeList* changes) override {
        Log("changed");
        changes->Add(Entry());
    }
    void SelectionAttributeChanged(SuiteChangeList* changes, PMIID protocol, PMIID data) override {
        char text[64];
        // The protocol is written in decimal and the data in hex, so one ID can appear both ways:
        // kWantedProtocol is 0x7e0a1 as data and 516257 as protocol. The longest text, 5 + 10 + 3
        // + 8 characters and the end mark, takes 27 of the 64.
        std::snprintf(text, sizeof text, "attr %u/0x%x", static_cast<unsigned>(protocol.Get()),
                      static_cast<unsigned>(data.Get()));
        Log(text);
        changes->Add(Entry());
    }
    void HandleSuiteMessage(PMIID, SelectionSuiteData*) override { Log("message"); }
    std::vector<PMIID> GetProtocols() override {
        Log("protocols");
        return {kWantedProtocol};
    }

private:
    std::string Kind() const {
        const ClassID cls = ::GetClass(this);
        return cls == kLayoutSelectionBoss ? "layout" : cls == kTextSelectionBoss ? "text" : "table";
    }
    PMIID Entry() const {
        const ClassID cls = ::GetClass(this);
        return PMIID(0x7E0B0 + (cls == kLayoutSelectionBoss ? 0 : cls == kTextSelectionBoss ? 1 : 2));
    }
    void Log(const std::string& what) const { gHeard.push_back(Kind() + " " + what); }
};

// Part of the test program, not loaded from a file: LoadLinkedPlugin gets the object itself, and
// Load and Unload have nothing to do. The constructor fills in the resources, which add the
// extension to the three bosses, and the record with the functions that create and destroy it.
// kExtImpl ties the two together and must be the same in both.
class ExtensionPlugIn final : public IPlugIn {
public:
    ExtensionPlugIn() {
        resources_.id = kExtPlugin;
        resources_.name = "ExtensionPlugIn";
        for (ClassID boss : {kLayoutSelectionBoss, kTextSelectionBoss, kTableSelectionBoss})
            resources_.addIns.push_back(AddInDefinition{boss, {{ISelectionExtension::kIID, kExtImpl}}});
        record_ = ImplementationRecord{kExtImpl, &ImplementationFunctions<LoggingExtension>::Create,
                                       &ImplementationFunctions<LoggingExtension>::Destroy,
                                       &ImplementationFunctions<LoggingExtension>::Size, nullptr, "LoggingExtension"};
    }
    bool Load() override { return true; }
    bool Unload() override { return true; }
    const PluginResources& GetResources() const override { return resources_; }
    bool RegisterImplementations(ObjectModel& model) override { return model.RegisterImplementation(kExtPlugin, record_); }
    void SetPluginID(PluginID) override {}
    PluginID GetPluginID() const override { return resources_.id; }

private:
    PluginResources resources_;
    ImplementationRecord record_;
};

class SelectionRoundTest : public SelectionTest {
protected:
    void SetUp() override {
        SelectionTest::SetUp();
        // The plug-in is loaded after the host is up but before anything is selected, so the
        // extensions are there for the first round. The log is cleared first, as it may hold lines
        // from an earlier test.
        gHeard.clear();
        const PluginRecord& rec = LoadLinkedPlugin(&plugin_);
        ASSERT_EQ(rec.state, PluginState::kLoaded) << rec.error;
        story_ = TextBuilder(db_).Story(u"some text");
        TableBuilder tables(db_);
        table_ = tables.Table(story_, 4, {{u"a1", u"a2"}, {u"b1", u"b2"}});
        ASSERT_NE(table_, kInvalidUID);
        items_ = UIDList(db_);
        items_.push_back(story_);
        manager_ = ActiveSelection();
        ASSERT_TRUE(manager_);
    }
    void TearDown() override {
        manager_.reset();
        SelectionTest::TearDown();
    }
    // What the extensions heard since the last call, joined by "; ".
    static std::string Heard() {
        std::string out;
        for (const std::string& h : gHeard) out += (out.empty() ? "" : "; ") + h;
        gHeard.clear();
        return out;
    }
    // The rounds the observer heard since the last call: per round "S" or "A", with the
    // protocol of an attribute round, then its entries' IIDs in hex.
    static std::string Rounds(SelectionObserverRecorder& recorder) {
        std::string out;
        for (const HeardSelectionRound& r : recorder.Rounds()) {
            out += out.empty() ? "" : "; ";
            // The + binds tighter than ?:, so the number belongs to the "A" branch: a selection
            // round gives "S", and an attribute round for protocol 11362 gives "A 11362".
            out += r.change == kSelectionChangedMessage ? "S" : "A " + std::to_string(r.protocol.Get());
            // Entries come sorted by IID, so layout, text and table appear in that order, as in "S
            // 7e0b0 7e0b1", whichever extension was called first. A round without entries leaves
            // the bare "S" or "A" part.
            for (const SuiteChangeList::Entry& e : r.entries) {
                char text[16];
                std::snprintf(text, sizeof text, " %x", static_cast<unsigned>(e.iid.Get()));
                out += text;
            }
        }
        recorder.Clear();
        return out;
    }

    ExtensionPlugIn plugin_;
    UID story_, table_;
    UIDList items_;
    InterfacePtr<ISelectionManager> manager_;
};

TEST(SuiteChangeListTest, KeepsOneEntryPerIIDSortedAndTheLastDataWins) {
    struct Data : SelectionSuiteData {
        explicit Data(int v) : value(v) {}
        int value;
    };
    SuiteChangeList list;
    // Six adds with four different IIDs: 0x43A0B comes with 1 and then 5 and keeps 5, while 0x19E
    // comes first without data and then with 6, so data is filled in later as well as replaced.
    const struct {
        uint32_t iid;
        int data;  // 0: none
    } adds[] = {{0x43A0B, 1}, {0x19E, 0}, {0x7FFFFFFF, 3}, {0x43A09, 4}, {0x43A0B, 5}, {0x19E, 6}};
    for (const auto& a : adds) list.Add(PMIID(a.iid), a.data != 0 ? std::make_shared<Data>(a.data) : nullptr);
    std::vector<uint32_t> iids;
    for (const SuiteChangeList::Entry& e : list.Entries()) iids.push_back(e.iid.Get());
    EXPECT_EQ(iids, (std::vector<uint32_t>{0x19E, 0x43A09, 0x43A0B, 0x7FFFFFFF}));
    // Besides the four entries the table probes a gap between neighbours, 0x43A0A, and both ends,
    // 0 below the smallest and 0xFFFFFFFF above the largest, where a search in sorted entries
    // could run off or return a neighbour.
    const struct {
        uint32_t iid;
        int data;  // -1: no entry; 0: an entry without data
    } finds[] = {{0x19E, 6}, {0x43A09, 4}, {0x43A0B, 5}, {0x7FFFFFFF, 3}, {0x43A0A, -1}, {0, -1}, {0xFFFFFFFF, -1}};
    for (const auto& f : finds) {
        const SuiteChangeList::Entry* e = list.Find(PMIID(f.iid));
        ASSERT_EQ(e != nullptr, f.data >= 0) << std::hex << f.iid;
        if (e == nullptr) continue;
        EXPECT_EQ(e->data ? static_cast<const Data*>(e->data.get())->value : 0, f.data) << std::hex << f.iid;
    }
    list.Add(PMIID(0x19E));
    EXPECT_EQ(list.Find(PMIID(0x19E))->data, nullptr) << "an entry without data replaces one with";
    EXPECT_EQ(list.Count(), 4);
}

TEST_F(SelectionRoundTest, EachChangeIsARoundForTheKindsBeforeAndAfterAndStartsAKindOnce) {
    auto recorder = std::make_unique<SelectionObserverRecorder>();
    InterfacePtr<ITextSelection> text(manager_, ITextSelection::kIID);
    const UIDRef story(db_, story_), table(db_, table_);
    // The steps form one chain on one manager and cannot be reordered: what is heard depends on
    // the kind before and on which extensions have already started. Leaving a kind counts as a
    // change for it, so going from layout to text gives "layout changed" as well as the text
    // lines, and both entries land in one round. Going from no kind to no kind reaches no
    // extension, yet the observers still hear a round, without entries.
    const struct {
        const char* what;
        std::function<bool()> change;
        const char* heard;
        const char* rounds;
    } steps[] = {
        {"layout items", [&] { manager_->SelectLayoutItems(items_); return true; },
         "layout start; layout protocols; layout changed", "S 7e0b0"},
        {"the same again", [&] { manager_->SelectLayoutItems(items_); return true; }, "layout changed", "S 7e0b0"},
        {"to text", [&] { manager_->SwitchToTextSelection(0); return true; },
         "layout changed; text start; text protocols; text changed", "S 7e0b0 7e0b1"},
        {"text already", [&] { manager_->SwitchToTextSelection(0); return true; }, "", ""},
        {"a caret", [&] { return text->SelectText(story, RangeData{2, 2, 0}, 0, 0); }, "text changed", "S 7e0b1"},
        {"the caret moves", [&] { return text->SelectText(story, RangeData{3, 3, 0}, 0, 0); }, "text changed",
         "S 7e0b1"},
        {"items beside", [&] { return manager_->SelectLayoutItemsBesideText(items_); },
         "layout changed; text changed", "S 7e0b0 7e0b1"},
        {"cells", [&] { return manager_->SelectTableCells(table, GridArea{0, 0, 1, 2}); },
         "layout changed; text changed; table start; table protocols; table changed", "S 7e0b0 7e0b1 7e0b2"},
        {"other cells", [&] { return manager_->SelectTableCells(table, GridArea{1, 1, 2, 2}); }, "table changed",
         "S 7e0b2"},
        {"nothing", [&] { manager_->Deselect(); return true; }, "table changed", "S 7e0b2"},
        {"nothing again", [&] { manager_->Deselect(); return true; }, "", "S"},
        {"text again", [&] { return SelectText(db_, story_, 1, 4); }, "text changed; text changed", "S 7e0b1; S 7e0b1"},
    };
    // The last step gives two rounds where the earlier caret gave one: SelectText starts from no
    // kind, so the switch to text is one round and the range another. No start is logged, as the
    // text extension has been running since the third step.
    for (const auto& step : steps) {
        ASSERT_TRUE(step.change()) << step.what;
        EXPECT_EQ(Heard(), step.heard) << step.what;
        EXPECT_EQ(Rounds(*recorder), step.rounds) << step.what;
    }
    // The extensions stop when the host quits, those started only.
    recorder.reset();
    text.reset();
    manager_.reset();
    RestartHost();
    EXPECT_EQ(Heard(), "layout stop; text stop; table stop");
}

TEST_F(SelectionRoundTest, TheTableKindSelectsCellsOfOneTableAndItsTargetTellsThem) {
    const UID otherStory = TextBuilder(db_).Story(u"x");
    const UID other = TableBuilder(db_).Table(otherStory, 0, 3, 3);
    IDataBase* second = NewDocument("Second");
    const UID there = TableBuilder(second).Table(TextBuilder(second).Story(u"y"), 0, 1, 1);
    ASSERT_EQ(CloseDocument(second), kSuccess) << "the first document is in front again";
    (void)there;
    // The table is two by two. In the second row -3 to 9 is cut to 0 to 2, and 1 to 9 is cut to 1
    // to 2, giving {0, 1, 2, 2}. In the empty area the first and third numbers are both 1, and {5,
    // 5, 6, 6} has nothing left after a cut; both are refused and not turned into an empty
    // selection.
    const struct {
        const char* what;
        UIDRef model;
        GridArea area;
        bool taken;
        GridArea selected;
    } cases[] = {
        {"one cell", UIDRef(db_, table_), {1, 0, 2, 1}, true, {1, 0, 2, 1}},
        {"cut to the table", UIDRef(db_, table_), {-3, 1, 9, 9}, true, {0, 1, 2, 2}},
        {"another table", UIDRef(db_, other), {0, 0, 3, 3}, true, {0, 0, 3, 3}},
        {"an empty area", UIDRef(db_, table_), {1, 1, 1, 2}, false, {}},
        {"outside the table", UIDRef(db_, table_), {5, 5, 6, 6}, false, {}},
        {"no table model", UIDRef(db_, story_), {0, 0, 1, 1}, false, {}},
        {"no database", UIDRef(nullptr, table_), {0, 0, 1, 1}, false, {}},
    };
    for (const auto& c : cases) {
        manager_->Deselect();
        EXPECT_EQ(manager_->SelectTableCells(c.model, c.area), c.taken) << c.what;
        EXPECT_EQ(manager_->GetKind(), c.taken ? ISelectionManager::Kind::kTable : ISelectionManager::Kind::kNone)
            << c.what;
        EXPECT_EQ(manager_->GetTableModelRef(), c.taken ? c.model : UIDRef()) << c.what;
        EXPECT_EQ(manager_->GetTableArea(), c.selected) << c.what;
        EXPECT_EQ(SuiteBosses(manager_, ISelectionVeto::kIID), c.taken ? "table" : "") << c.what;
        InterfacePtr<IConcreteSuites> suites(manager_, IConcreteSuites::kIID);
        const ConcreteSuiteList targets = suites->QueryConcreteSuites(ITableTarget::kIID);
        ASSERT_EQ(targets.size(), c.taken ? 1u : 0u) << c.what;
        if (!c.taken) continue;
        auto* target = static_cast<ITableTarget*>(targets[0].get());
        EXPECT_TRUE(target->HasSelection()) << c.what;
        EXPECT_EQ(target->GetModelRef(), c.model) << c.what;
        EXPECT_EQ(target->GetRange(), c.selected) << c.what;
        InterfacePtr<ITableModel> model(target->QueryModel());
        EXPECT_EQ(::GetUID(model.get()), c.model.GetUID()) << c.what;
        // Another kind empties the target it gave.
        ASSERT_TRUE(SelectText(db_, story_, 0, 1));
        // The target keeps no copy of its cells: with text selected it reports no selection, a
        // default reference, an empty area and no model, through the same pointer as before.
        EXPECT_FALSE(target->HasSelection()) << c.what;
        EXPECT_EQ(target->GetModelRef(), UIDRef()) << c.what;
        EXPECT_EQ(target->GetRange(), GridArea{}) << c.what;
        EXPECT_EQ(InterfacePtr<ITableModel>(target->QueryModel()), nullptr) << c.what;
    }
}

TEST_F(SelectionRoundTest, TheSelectionUtilityReachesSelectionsOverItsDatabaseAndTheProtocolsAsked) {
    SelectionObserverRecorder recorder;
    InterfacePtr<ISelectionUtils> utils(UtilsBoss::QueryUtils<ISelectionUtils>());
    ASSERT_TRUE(utils);
    // The notification first reaches the selected kinds as protocol 11362 with the given protocol
    // as data. An extension that listed the given protocol is then called again with it as the
    // protocol itself, so 0x7e0a1 comes up a second time as 516257. The observers hear one round
    // either way, under 11362. Without a database nobody is told; with nothing selected the
    // observers are, and find no entries.
    const struct {
        const char* what;
        std::function<void()> select;
        PMIID protocol;
        IDataBase* db;
        const char* heard;
        const char* rounds;
    } cases[] = {
        {"layout, asked", [&] { manager_->SelectLayoutItems(items_); }, kWantedProtocol, db_,
         "layout attr 11362/0x7e0a1; layout attr 516257/0x7e0a1", "A 11362 7e0b0"},
        {"layout, not asked", [&] { manager_->SelectLayoutItems(items_); }, kOtherProtocol, db_,
         "layout attr 11362/0x7e0a2", "A 11362 7e0b0"},
        {"items beside text, asked",
         [&] {
             (void)SelectText(db_, story_, 0, 2);
             (void)manager_->SelectLayoutItemsBesideText(items_);
         },
         kWantedProtocol, db_,
         "layout attr 11362/0x7e0a1; text attr 11362/0x7e0a1; layout attr 516257/0x7e0a1; text attr 516257/0x7e0a1",
         "A 11362 7e0b0 7e0b1"},
        {"cells, not asked", [&] { (void)manager_->SelectTableCells(UIDRef(db_, table_), GridArea{0, 0, 1, 1}); },
         kOtherProtocol, db_, "table attr 11362/0x7e0a2", "A 11362 7e0b2"},
        {"no database", [&] { manager_->SelectLayoutItems(items_); }, kWantedProtocol, nullptr, "", ""},
        {"nothing selected", [&] { manager_->Deselect(); }, kWantedProtocol, db_, "", "A 11362"},
    };
    for (const auto& c : cases) {
        c.select();
        (void)Heard();
        (void)Rounds(recorder);
        utils->NotifySelectionChanged(kInvalidClass, c.protocol, c.db, nullptr);
        EXPECT_EQ(Heard(), c.heard) << c.what;
        EXPECT_EQ(Rounds(recorder), c.rounds) << c.what;
    }

    // A document behind the front one.
    IDataBase* front = NewDocument("Front");
    const UID there = TextBuilder(front).Story(u"there");
    UIDList thereItems(front);
    thereItems.push_back(there);
    manager_->SelectLayoutItems(thereItems);
    (void)Heard();
    utils->NotifySelectionChanged(kInvalidClass, kWantedProtocol, db_, nullptr);
    EXPECT_EQ(Heard(), "") << "the selection is over the front document only";
    utils->NotifySelectionChanged(kInvalidClass, kWantedProtocol, front, nullptr);
    EXPECT_EQ(Heard(), "layout attr 11362/0x7e0a1; layout attr 516257/0x7e0a1");
    ASSERT_EQ(CloseDocument(front), kSuccess);
}

TEST_F(SelectionRoundTest, CommandsOnTheSelectedStoryOrTableGiveOneRoundAtTheEndOfTheOutermostSequence) {
    SelectionObserverRecorder recorder;
    const UID otherStory = TextBuilder(db_).Story(u"other");
    InterfacePtr<ITextModelCmds> cmds(db_, story_, ITextModelCmds::kIID);
    InterfacePtr<ITextModelCmds> otherCmds(db_, otherStory, ITextModelCmds::kIID);
    const auto insert = [](const InterfacePtr<ITextModelCmds>& on) {
        InterfacePtr<ICommand> cmd(on->InsertCmd(0, std::make_shared<WideString>(u"ab"), 0));
        return CmdUtils::ProcessCommand(cmd.get());
    };
    // The table goes in as the command's item, the area and the flag through its data interface.
    // The first and third numbers of {1, 0, 2, 0} run from 1 up to 2, that is one row.
    const auto rowOption = [this](bool flag) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetRowOptionCmdBoss));
        InterfacePtr<ITableCmdData> data(cmd, ITableCmdData::kIID);
        cmd->SetItemList(UIDList(UIDRef(db_, table_)));
        data->Set(0, GridArea{1, 0, 2, 0}, flag);
        return CmdUtils::ProcessCommand(cmd.get());
    };
    // A round comes when the command works on what is selected: the story under the text kind, the
    // table under the table kind. The rows that expect nothing break this link in different ways:
    // another story, the story selected as a layout item, the story whose table is selected, and
    // the table while text is selected.
    const struct {
        const char* what;
        std::function<void()> select;
        std::function<void()> commands;
        const char* heard;
    } cases[] = {
        {"two inserts in a sequence", [&] { SelectText(db_, story_, 1, 1); },
         [&] {
             // The sequence ends when seq goes out of scope at the end of the lambda, after the
             // Heard check inside it; the two inserts then give one line in the log, not two.
             CmdUtils::SequenceContext seq;
             ASSERT_EQ(insert(cmds), kSuccess);
             ASSERT_EQ(insert(cmds), kSuccess);
             EXPECT_EQ(Heard(), "") << "nothing before the sequence ends";
         },
         "text attr 697/0x202"},
        {"one insert alone", [&] { SelectText(db_, story_, 1, 1); }, [&] { ASSERT_EQ(insert(cmds), kSuccess); },
         "text attr 697/0x202"},
        {"nested sequences", [&] { SelectText(db_, story_, 1, 1); },
         [&] {
             CmdUtils::SequenceContext outer;
             {
                 CmdUtils::SequenceContext inner;
                 ASSERT_EQ(insert(cmds), kSuccess);
             }
             EXPECT_EQ(Heard(), "") << "the inner sequence ended";
             ASSERT_EQ(insert(cmds), kSuccess);
         },
         "text attr 697/0x202"},
        {"another story", [&] { SelectText(db_, story_, 1, 1); }, [&] { ASSERT_EQ(insert(otherCmds), kSuccess); }, ""},
        {"the story, layout selected", [&] { manager_->SelectLayoutItems(items_); },
         [&] { ASSERT_EQ(insert(cmds), kSuccess); }, ""},
        {"two row options", [&] { manager_->SelectTableCells(UIDRef(db_, table_), GridArea{0, 0, 1, 1}); },
         [&] {
             CmdUtils::SequenceContext seq;
             ASSERT_EQ(rowOption(true), kSuccess);
             ASSERT_EQ(rowOption(false), kSuccess);
         },
         "table attr 46680/0xb606"},
        {"the table's text", [&] { manager_->SelectTableCells(UIDRef(db_, table_), GridArea{0, 0, 1, 1}); },
         [&] { ASSERT_EQ(insert(cmds), kSuccess); }, ""},
        {"the table, text selected", [&] { SelectText(db_, story_, 1, 1); }, [&] { ASSERT_EQ(rowOption(true), kSuccess); },
         ""},
    };
    for (const auto& c : cases) {
        c.select();
        (void)Heard();
        (void)Rounds(recorder);
        c.commands();
        EXPECT_EQ(Heard(), c.heard) << c.what;
        EXPECT_EQ(Rounds(recorder).empty(), std::string(c.heard).empty()) << c.what;
    }
}

TEST_F(SelectionRoundTest, TheThreadKeyNamesTheThreadOfTheSelectionStart) {
    InterfacePtr<ITableModel> model(db_, table_, ITableModel::kIID);
    InterfacePtr<ITableTextContainer> cells(db_, table_, ITableTextContainer::kIID);
    InterfacePtr<ITextStoryThread> cellB2(
        static_cast<ITextStoryThread*>(cells->QueryCellText(model->GetGridID(GridAddress{1, 1}))));
    ASSERT_TRUE(cellB2);
    // The rows count from the start of b2 as its thread reports it. A cell holds two characters
    // and a closing carriage return, so the three cells before b2 take 9 units and b2 - 9 is the
    // start of a1.
    const TextIndex b2 = cellB2->GetTextStart(0);
    InterfacePtr<IConcreteSuites> suites(manager_, IConcreteSuites::kIID);
    InterfacePtr<IStoryThreadDict> threads(db_, story_, IStoryThreadDict::kIID);
    ASSERT_TRUE(threads);
    // Key 0 is the story's own thread and the cells follow from 1: a1 is 1 and b2, the last of
    // four, is 4. For a selection from a1 to b2 the start decides, so the key is 1.
    const struct {
        const char* what;
        TextIndex start, end;
        int32_t key;
        GridAddress cell;  // kBadGridAddress: the story's own thread
    } cases[] = {
        {"the story's text", 0, 3, 0, kBadGridAddress},
        {"cell b2, a caret", b2 + 1, b2 + 1, 4, GridAddress{1, 1}},
        {"cell a1 to b2", b2 - 9, b2 + 1, 1, GridAddress{0, 0}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SelectText(db_, story_, c.start, c.end)) << c.what;
        InterfacePtr<ITextTarget> target(suites->QueryConcreteSuites(ITextTarget::kIID).front(), ITextTarget::kIID);
        EXPECT_EQ(target->GetStoryUID(), story_) << c.what;
        ASSERT_EQ(target->GetThreadKey(), c.key) << c.what;
        InterfacePtr<ITextStoryThread> thread(static_cast<ITextStoryThread*>(threads->QueryThread(c.key)));
        ASSERT_TRUE(thread) << c.what;
        const TextIndex first = thread->GetTextStart(0);
        // The thread found by the key must hold the start, at or after its first position and
        // before its end. For b2 + 1 that is one unit into a thread of three.
        EXPECT_LE(first, c.start) << c.what;
        EXPECT_LT(c.start, first + thread->GetThreadLength()) << c.what;
        EXPECT_EQ(::GetUID(InterfacePtr<ITextModel>(thread->QueryTextModel()).get()), story_) << c.what;
        const bool cell = c.cell != kBadGridAddress;
        EXPECT_EQ(thread->GetGridID(), cell ? model->GetGridID(c.cell) : kInvalidGridID) << c.what;
        EXPECT_EQ(thread->GetTableModelUID(), cell ? table_ : kInvalidUID) << c.what;
    }
    EXPECT_EQ(threads->QueryThread(5), nullptr) << "four cells and the story's text";
    EXPECT_EQ(threads->QueryThread(-1), nullptr);
}

TEST_F(SelectionRoundTest, TheTextSuitesReadAndApplyTheSelectionsAttributes) {
    // "some" 9 pt, " t" plain, "ext" 12 pt.
    story_ = TextBuilder(db_).Story(u"some text");
    ASSERT_EQ(TextStories::ApplyOverrides(db_, story_, 0, 4, Attrs({RealAttr(kTextAttrPointSizeBoss, 9)}),
                                          kCharAttrStrandBoss),
              kSuccess);
    ASSERT_EQ(TextStories::ApplyOverrides(db_, story_, 6, 3, Attrs({RealAttr(kTextAttrPointSizeBoss, 12)}),
                                          kCharAttrStrandBoss),
              kSuccess);
    // A caret is enough to bring in the text boss, without which front() would be called on an
    // empty list. Both suites come from that one boss and are kept through the later selections,
    // since they answer for whatever is selected at the time of the call.
    ASSERT_TRUE(SelectText(db_, story_, 0, 0));
    InterfacePtr<IConcreteSuites> suites(manager_, IConcreteSuites::kIID);
    InterfacePtr<ITextAttributeSuite> attrs(suites->QueryConcreteSuites(ITextAttributeSuite::kIID).front(),
                                            ITextAttributeSuite::kIID);
    InterfacePtr<ITextEditSuite> edit(attrs, ITextEditSuite::kIID);
    ASSERT_TRUE(attrs && edit);
    // The values of a range and at a caret (the run a typed unit would join).
    const struct {
        TextIndex start, end;
        std::vector<double> sizes;
    } reads[] = {
        {0, 9, {9, 12}}, {4, 6, {}}, {2, 3, {9}}, {0, 0, {9}}, {4, 4, {9}}, {5, 5, {}}, {7, 7, {12}}, {3, 7, {9, 12}},
    };
    // Text without the attribute adds no value, so 0-9 gives two values and 4-6 none. At a caret
    // the unit before it counts: at 4 that is the "e" of 9 pt, at 5 the plain space. At 0 nothing
    // stands before it and the first run is taken.
    for (const auto& r : reads) {
        ASSERT_TRUE(SelectText(db_, story_, r.start, r.end));
        ASSERT_EQ(attrs->CountAttributeValues(kTextAttrPointSizeBoss), static_cast<int32_t>(r.sizes.size()))
            << r.start << "-" << r.end;
        for (std::size_t n = 0; n < r.sizes.size(); ++n) {
            InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(attrs->QueryAttributeValue(
                kTextAttrPointSizeBoss, static_cast<int32_t>(n), ITextAttrRealNumber::kIID)));
            ASSERT_TRUE(size) << r.start << "-" << r.end;
            EXPECT_EQ(size->Get(), r.sizes[n]) << r.start << "-" << r.end;
        }
        EXPECT_EQ(attrs->QueryAttributeValue(kTextAttrPointSizeBoss, static_cast<int32_t>(r.sizes.size()),
                                             ITextAttrRealNumber::kIID),
                  nullptr);
        EXPECT_EQ(attrs->CountAttributeValues(kTextAttrUnderlineBoss), 0);
    }

    // Over a range: one undoable step.
    ASSERT_TRUE(SelectText(db_, story_, 4, 6));
    EXPECT_TRUE(attrs->CanApplyAttributes());
    const InterfacePtr<IPMUnknown> seven = RealAttr(kTextAttrPointSizeBoss, 7);
    // 4-6 has no point size of its own, so a 7 there can come from this call alone, and one undo
    // must take it away again.
    ASSERT_EQ(attrs->ApplyAttribute(seven.get()), kSuccess);
    EXPECT_EQ(PointSizeAt(story_, 5), 7);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_NE(PointSizeAt(story_, 5), 7);

    // At a caret: the typing attributes, which the next typed text takes.
    ASSERT_TRUE(SelectText(db_, story_, 5, 5));
    // A caret has no text to change, so success here means that the size is kept for typing. The
    // count of 1 below comes from it, as the same caret at 5 gave no value in the rows above.
    ASSERT_EQ(attrs->ApplyAttribute(seven.get()), kSuccess);
    EXPECT_NE(PointSizeAt(story_, 5), 7) << "no text changed";
    ASSERT_EQ(attrs->CountAttributeValues(kTextAttrPointSizeBoss), 1);
    // The "Z" goes in at 5 and takes the 7; the "t" that stood there moves to 6 and must not have
    // it.
    InterfacePtr<ICommand> type(
        InterfacePtr<ITextModelCmds>(db_, story_, ITextModelCmds::kIID)->InsertCmd(5, std::make_shared<WideString>(u"Z"), 0));
    ASSERT_EQ(CmdUtils::ProcessCommand(type.get()), kSuccess);
    EXPECT_EQ(PointSizeAt(story_, 5), 7) << "typed at the caret";
    EXPECT_NE(PointSizeAt(story_, 6), 7);

    // Vetoed: neither editable nor applicable.
    EXPECT_TRUE(edit->CanEditText());
    EXPECT_EQ(SetSelectionVeto(true), 1);
    EXPECT_FALSE(edit->CanEditText());
    EXPECT_FALSE(attrs->CanApplyAttributes());
    EXPECT_EQ(attrs->ApplyAttribute(seven.get()), kFailure);
    EXPECT_EQ(SetSelectionVeto(false), 1);
    EXPECT_EQ(attrs->ApplyAttribute(nullptr), kFailure);
    // The suites were obtained under the text kind and are asked again under layout: they find no
    // text selected, and so report that nothing can be edited, no values, and failure.
    manager_->SelectLayoutItems(items_);
    EXPECT_FALSE(edit->CanEditText()) << "no text selected";
    EXPECT_EQ(attrs->CountAttributeValues(kTextAttrPointSizeBoss), 0);
    EXPECT_EQ(attrs->ApplyAttribute(seven.get()), kFailure);
}


}  // namespace
