// The selection suite through the active selection: no concrete suite, tagging and clearing
// page items as one undo step each, the data-descriptor stamp, content kinds, single items, and
// updates in one data session (with a recording stand-in of the facade).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datalink/engine/sources/common/data_source.h"
#include "datalink/plugin/vellacord_suite_dispatch.h"
#include "framework/document/zu_page_item.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/files/id_file.h"
#include "host/layout/layout_utils.h"
#include "host/testing/command_recorder.h"
#include "host/testing/selection_observer_recorder.h"
#include "tests/datalink/plugin/recording_facade.h"
#include "tests/datalink/plugin/selection_suite_fixture.h"

namespace {

// Builds page items, table cells or linked stories, selects them, calls the suite that Suite()
// returns, and reads the effects back from the document, the undo list and the recorders. A
// CommandRecorder shows which commands a call issued. A RecordingFacade takes the real facade's
// place and lists the data calls in order, so both have to exist before the suite call they watch.
// Two tests leave the selection out and hand CountingSuite objects straight to
// VellacordSuiteDispatch, to check its order and its choice of error code. The last fixture uses
// the real facade with a snapshot on disk.
class VellacordSuiteTest : public SelectionSuiteFixture {
protected:
    int Count(const CommandRecorder& recorder, ClassID cls) const {
        int n = 0;
        for (const RecordedCommand& cmd : recorder.Commands()) n += cmd.cls == cls ? 1 : 0;
        return n;
    }
    std::string Items(const std::vector<UID>& uids) const {
        std::string out;
        for (UID uid : uids) out += (out.empty() ? "" : " ") + std::string("item ") + std::to_string(uid.Get());
        return out;
    }
};

TEST_F(VellacordSuiteTest, WithoutAConcreteSuiteTheAbstractSuiteAnswersTheNeutralValues) {
    ActiveSelection()->Deselect();
    InterfacePtr<IVellacordSuite> suite = Suite();
    ASSERT_TRUE(suite);
    // The summary and the flags start with stale values, so the zeros checked below show that the
    // call clears its outputs even when it answers false.
    TagSummary summary = NewTag(Tag(u"stale"));
    summary.differs = 0xFFFF;
    summary.count = 9;
    SelectionTagFlags flags{1, 1, 1, 1};
    EXPECT_FALSE(suite->GetSelectionTag(summary, flags));
    EXPECT_FALSE(IsTagSet(summary.tag));
    EXPECT_EQ(summary.differs, 0);
    EXPECT_EQ(summary.count, 0);
    EXPECT_EQ(flags.keyFound + flags.textSelection + flags.emptyRun + flags.partial, 0);
    // The two questions that all suites must agree on come out true when there is nobody to
    // disagree, while the questions that need one willing suite come out false.
    EXPECT_TRUE(suite->IsTableSelection()) << "no suite disagrees";
    EXPECT_TRUE(suite->CanUseNeighbourKeys()) << "no suite disagrees";
    EXPECT_EQ(suite->GetContentKind(), kContentNone);
    EXPECT_FALSE(suite->CanApplyTag());
    EXPECT_FALSE(suite->CanClearTags());
    // With no suite to run, tagging is a success and not an error, and it leaves no undo step.
    EXPECT_EQ(suite->ApplyTag(NewTag(Tag(u"K")), 1), kSuccess);
    ZuPageItem item;
    EXPECT_FALSE(suite->GetSingleItem(item));
    EXPECT_EQ(UndoNames(db_), std::vector<std::string>{}) << "nothing to undo";
}

TEST_F(VellacordSuiteTest, ForceDecidesWhetherUntaggedFramesAreTaggedAndTheDocumentIsStampedOnce) {
    struct Case {
        int16_t force;
        std::u16string a, b, c;  // keys after
    };
    // Only b carries a tag beforehand. With force 0 the new key replaces b's alone and a and c
    // stay untagged; with force 1 all three get K.
    const Case cases[] = {{0, u"", u"K", u""}, {1, u"K", u"K", u"K"}};
    for (const Case& c : cases) {
        // The undo list is compared as a whole, so each case needs a fresh document; otherwise the
        // step of the case before would still be in it.
        NewDoc();
        const UID a = GraphicFrame(0), b = GraphicFrame(100), cc = GraphicFrame(200);
        SetItemTag(b, Tag(u"old"));
        SelectItems({a, b, cc});
        // Made after the frames are set up, so that the counts below cover the ApplyTag call
        // alone.
        CommandRecorder recorder;
        EXPECT_EQ(Suite()->ApplyTag(NewTag(Tag(u"K")), c.force), kSuccess) << c.force;
        EXPECT_EQ(ItemKey(a), c.a) << c.force;
        EXPECT_EQ(ItemKey(b), c.b) << c.force;
        EXPECT_EQ(ItemKey(cc), c.c) << c.force;
        EXPECT_EQ(Count(recorder, kSetDDSetCmdBoss), 1) << c.force << ": one stamp";
        EXPECT_EQ(UndoNames(db_), std::vector<std::string>{"Link Text"}) << c.force << ": one step";
    }

    // Nothing tagged yet: a complete tag tags them all without force.
    NewDoc();
    const UID a = GraphicFrame(0), b = GraphicFrame(100);
    SelectItems({a, b});
    // The same force 0 that skipped the untagged frames above tags both here, because no frame of
    // this selection has a tag yet.
    EXPECT_EQ(Suite()->ApplyTag(NewTag(Tag(u"K")), 0), kSuccess);
    EXPECT_EQ(ItemKey(a), u"K");
    EXPECT_EQ(ItemKey(b), u"K");
}

TEST_F(VellacordSuiteTest, ATagWithAnEmptyFieldClearsTheTaggedItemsWithoutAStamp) {
    const UID a = GraphicFrame(0), b = GraphicFrame(100);
    SetItemTag(a, Tag(u"old"));
    SelectItems({a, b});
    CommandRecorder recorder;
    TagSummary empty;
    // The key is filled but the second field is empty, which makes the tag incomplete. ApplyTag
    // then works as a clear: a loses its old key, b stays without one, and the document is not
    // stamped.
    empty.Start(Tag(u"K", u""));
    EXPECT_EQ(Suite()->ApplyTag(empty, 0), kSuccess);
    EXPECT_EQ(ItemKey(a), u"");
    EXPECT_EQ(ItemKey(b), u"");
    EXPECT_EQ(Count(recorder, kSetDDSetCmdBoss), 0);
    EXPECT_EQ(Count(recorder, kSetItemTagCmdBoss), 1);
}

TEST_F(VellacordSuiteTest, AGroupBesideAGraphicFrameIsClearedThroughAndIsNoSingleItem) {
    const UID a = TextFrame(u"alpha\r", 0);
    const UID b = TextFrame(u"beta\r", 320);
    // Three places carry tags: the text of both stories, the frame a inside the group, and the
    // graphic frame beside the group. ClearTags has to reach all of them from a selection that
    // names only the group and the graphic frame.
    LinkText(StoryOf(a), 0, 5, Tag(u"A1"));
    LinkText(StoryOf(b), 0, 4, Tag(u"B2"));
    SetItemTag(a, Tag(u"F1"));
    const UID group = DocumentBuilder(db_).AddGroup(layer_, {a, b});
    const UID graphic = GraphicFrame(700);
    SetItemTag(graphic, Tag(u"G"));
    SelectItems({group, graphic});
    InterfacePtr<IVellacordSuite> suite = Suite();
    EXPECT_TRUE(suite->CanApplyTag()) << "the frame";
    EXPECT_TRUE(suite->CanClearTags());
    EXPECT_TRUE(suite->CanClearStoryTags());
    EXPECT_TRUE(suite->CanUpdateContainer()) << "groups are selected";
    ZuPageItem item;
    EXPECT_FALSE(suite->GetSingleItem(item)) << "two items";
    EXPECT_TRUE(suite->HasTaggedText() == false) << "the group's stories are not the frames' own";

    // The setup may have left steps of its own, so the expected list is the present one with a
    // single "Clear Links" added.
    std::vector<std::string> steps = UndoNames(db_);
    steps.push_back("Clear Links");
    CommandRecorder recorder;
    EXPECT_EQ(suite->ClearTags(), kSuccess);
    // One command covers both the frame inside the group and the graphic frame.
    EXPECT_EQ(Count(recorder, kSetItemTagCmdBoss), 1);
    EXPECT_EQ(ItemKey(a), u"");
    EXPECT_EQ(ItemKey(graphic), u"");
    EXPECT_EQ(StoryRuns(StoryOf(a)), "");
    EXPECT_EQ(StoryRuns(StoryOf(b)), "");
    EXPECT_EQ(UndoNames(db_), steps) << "one step";

    // A single item.
    SelectItems({graphic});
    ZuPageItem single;
    EXPECT_TRUE(Suite()->GetSingleItem(single));
    EXPECT_EQ(single.GetUID(), graphic);
    // The grid ID is set only when the item is a table cell; a page item leaves it invalid.
    EXPECT_EQ(single.GetGridID(), kInvalidGridID);
}

TEST_F(VellacordSuiteTest, ContentKindsFoldInSelectionOrder) {
    const UID text1 = TextFrame(u"one\r", 0), text2 = TextFrame(u"two\r", 320);
    const UID graphic1 = GraphicFrame(700), graphic2 = GraphicFrame(800);
    // A plain rectangle that refers to another item: taggable, of no content kind.
    const UID plain = DocumentBuilder(db_).AddRectangle(layer_, PMRect(900, 0, 950, 50));
    // The reference to graphic1 is what makes the rectangle taggable. The rectangle in the last
    // case has none and counts for nothing.
    DocumentBuilder(db_).SetReferencedItem(plain, graphic1);
    // The order matters for an item of no kind. Coming first, it gives way to the next item's
    // kind, so plain then text1 is text; coming after text1 it counts as a different kind, and the
    // same two items are mixed.
    const struct {
        const char* name;
        std::vector<UID> items;
        int16_t kind;
    } cases[] = {
        {"text and graphic", {text1, graphic1}, kContentMixed},
        {"two graphics", {graphic1, graphic2}, kContentGraphic},
        {"two texts", {text1, text2}, kContentText},
        {"none, then text", {plain, text1}, kContentText},
        {"text, then none", {text1, plain}, kContentMixed},
        {"nothing taggable", {DocumentBuilder(db_).AddRectangle(layer_, PMRect(0, 600, 10, 610))}, kContentNone},
    };
    for (const auto& c : cases) {
        SelectItems(c.items);
        EXPECT_EQ(Suite()->GetContentKind(), c.kind) << c.name;
    }
}

TEST_F(VellacordSuiteTest, GatheringMergesTheSelectionsTagsAndTellsAPartialSelection) {
    const UID a = GraphicFrame(0), b = GraphicFrame(100), c = GraphicFrame(200);
    SetItemTag(a, Tag(u"A1"));
    // partial needs both a tagged and an untagged item. Frames that are all untagged give found
    // false, count 0 and partial 0, not a partial selection.
    const struct {
        const char* name;
        std::vector<UID> items;
        bool found;
        uint16_t count;
        int16_t partial;
    } cases[] = {
        {"one tagged frame", {a}, true, 1, 0},
        {"one tag and an untagged frame", {a, b}, true, 1, 1},
        {"untagged frames only", {b, c}, false, 0, 0},
    };
    for (const auto& k : cases) {
        SelectItems(k.items);
        // Fresh objects for each case, so that no count or flag is carried over from the selection
        // before.
        TagSummary summary;
        SelectionTagFlags flags;
        EXPECT_EQ(Suite()->GetSelectionTag(summary, flags), k.found) << k.name;
        EXPECT_EQ(summary.count, k.count) << k.name;
        EXPECT_EQ(flags.partial, k.partial) << k.name;
        EXPECT_EQ(flags.textSelection, 0) << k.name;
    }
    SetItemTag(b, Tag(u"B2"));
    SelectItems({a, b});
    TagSummary summary;
    SelectionTagFlags flags;
    EXPECT_TRUE(Suite()->GetSelectionTag(summary, flags));
    EXPECT_EQ(summary.count, 2);
    // Masked, because only the key's bit is of interest here: A1 and B2 are different keys.
    EXPECT_EQ(summary.differs & kDiffKey, kDiffKey);
}

TEST_F(VellacordSuiteTest, AnUpdateOfFiveFramesStopsAtTheFailingThirdInsideOneEndedSession) {
    std::vector<UID> frames;
    for (int i = 0; i < 5; ++i) frames.push_back(GraphicFrame(100.0 * i));
    SelectItems(frames);
    RecordingFacade facade(host());
    // Updates are counted from one, so 3 is frames[2]. The fourth and fifth frames must not appear
    // in the calls, but "end" must, since a session that was begun has to be closed on failure
    // too.
    facade.FailUpdate(3, ErrorCode{77});
    EXPECT_EQ(Suite()->UpdateSelectionFromData(kSnapshotFileKind), ErrorCode{77});
    EXPECT_EQ(facade.calls, (std::vector<std::string>{"begin", "item " + std::to_string(frames[0].Get()),
                                                      "item " + std::to_string(frames[1].Get()),
                                                      "item " + std::to_string(frames[2].Get()), "end"}));

    // The data the other way, with the option to create records.
    facade.calls.clear();
    // Takes back the planned failure; no update has the number 0.
    facade.FailUpdate(0, kSuccess);
    SelectItems({frames[0]});
    // The second argument, 1, asks for missing records to be created, and the recorder shows it as
    // the suffix " create".
    EXPECT_EQ(Suite()->UpdateDataFromSelection(kSnapshotFileKind, 1), kSuccess);
    EXPECT_EQ(facade.calls, (std::vector<std::string>{"begin", "dataItem " + std::to_string(frames[0].Get()) + " create",
                                                      "end"}));

    // A session already open is left open.
    facade.calls.clear();
    // An answer of 0 from the begin call means that this caller did not open the session, so it
    // must not end it either: the list stops after the item, without "end".
    facade.beginAnswer = 0;
    EXPECT_EQ(Suite()->UpdateParcelFromData(kSnapshotFileKind), kSuccess);
    EXPECT_EQ(facade.calls, (std::vector<std::string>{"begin", "item " + std::to_string(frames[0].Get())}));
}

TEST_F(VellacordSuiteTest, ContainerUpdatesGoToEachItemsOutermostGroup) {
    const UID a = GraphicFrame(0), b = GraphicFrame(100), loose = GraphicFrame(300);
    // Two levels of grouping, so that reaching the inner group can be told from reaching the
    // outermost one.
    const UID inner = DocumentBuilder(db_).AddGroup(layer_, {a, b});
    const UID outer = DocumentBuilder(db_).AddGroup(layer_, {inner});
    (void)outer;
    RecordingFacade facade(host());
    SelectItems({loose});
    EXPECT_FALSE(Suite()->CanUpdateContainer()) << "one item in no group";
    SelectItems({outer, loose});
    EXPECT_TRUE(Suite()->CanUpdateContainer());
    // The grouped frames are updated through outer in a single call. The loose frame has no group
    // and stands for itself, although on its own it did not allow a container update.
    EXPECT_EQ(Suite()->UpdateContainerFromData(kSnapshotFileKind), kSuccess);
    EXPECT_EQ(facade.calls, (std::vector<std::string>{"begin", "item " + std::to_string(outer.Get()),
                                                      "item " + std::to_string(loose.Get()), "end"}));
}

// Concrete suites of the test: each update answers a set code and is counted.
class CountingSuite final : public CPMUnknown<IVellacordSuite> {
public:
    // The counter belongs to the test and must outlive the suite. Several suites can share one, so
    // it gives the total of calls over all of them.
    CountingSuite(ErrorCode answer, int& calls) : CPMUnknown(nullptr), answer_(answer), calls_(calls) {}
    // The queries give fixed answers and are not counted; only the methods that return an
    // ErrorCode go through Call().
    bool GetSelectionTag(TagSummary&, SelectionTagFlags&) override { return false; }
    bool CanApplyTag() override { return false; }
    ErrorCode ApplyTag(const TagSummary&, int16_t) override { return Call(); }
    bool CanClearTags() override { return false; }
    ErrorCode ClearTags() override { return Call(); }
    bool CanClearStoryTags() override { return false; }
    ErrorCode ClearStoryTags() override { return Call(); }
    bool HasTaggedText() override { return false; }
    int16_t GetContentKind() override { return 0; }
    bool IsTableSelection() override { return false; }
    bool CanUseNeighbourKeys() override { return false; }
    bool GetSingleItem(ZuPageItem&) override { return false; }
    bool CanUpdateSelection() override { return false; }
    ErrorCode UpdateSelectionFromData(ZuDataKind) override { return Call(); }
    ErrorCode UpdateDataFromSelection(ZuDataKind, int16_t) override { return Call(); }
    bool CanUpdateContainer() override { return false; }
    ErrorCode UpdateContainerFromData(ZuDataKind) override { return Call(); }
    ErrorCode UpdateDataFromContainer(ZuDataKind, int16_t) override { return Call(); }
    bool CanUpdateParcel() override { return false; }
    ErrorCode UpdateParcelFromData(ZuDataKind) override { return Call(); }
    ErrorCode UpdateDataFromParcel(ZuDataKind, int16_t) override { return Call(); }
    void ExtensionStartup() override {}
    void ExtensionShutdown() override {}
    void SelectionChanged(SuiteChangeList*) override {}
    void SelectionAttributeChanged(SuiteChangeList*, PMIID, PMIID) override {}
    void HandleSuiteMessage(ClassID, const void*) override {}
    std::vector<PMIID> GetObserverProtocols() override { return {}; }

private:
    // Counts before it answers, so a failing call is counted as well.
    ErrorCode Call() {
        ++calls_;
        return answer_;
    }
    ErrorCode answer_;
    int& calls_;
};

TEST_F(VellacordSuiteTest, ADataSessionRunsEverySuiteAndKeepsTheFirstFailureUnlessTheSessionReportsALog) {
    // Each row gives the code of the first suite, of the second, of the session's end, and the
    // result. The first failure is kept even if a later suite succeeds: 5 then success gives 5,
    // and 5 then 6 gives 5. Only a log reported by the session's end replaces it.
    const struct {
        const char* name;
        ErrorCode first, second, ended;
        ErrorCode expected;
    } cases[] = {
        {"all succeed", kSuccess, kSuccess, kSuccess, kSuccess},
        {"the first fails, the last succeeds", ErrorCode{5}, kSuccess, kSuccess, ErrorCode{5}},
        {"both fail: the first", ErrorCode{5}, ErrorCode{6}, kSuccess, ErrorCode{5}},
        {"only the last fails", kSuccess, ErrorCode{6}, kSuccess, ErrorCode{6}},
        {"the session's log wins", ErrorCode{5}, kSuccess, kLogTopMessageError, kLogTopMessageError},
    };
    for (const auto& c : cases) {
        RecordingFacade facade(host());
        // This is what the facade answers when the dispatcher ends the session.
        facade.endAnswer = c.ended;
        int calls = 0;
        CountingSuite first(c.first, calls), second(c.second, calls);
        const ErrorCode result = VellacordSuiteDispatch::ForEachSuiteInDataSession(
            {&first, &second}, [](IVellacordSuite& s) { return s.UpdateSelectionFromData(kSnapshotFileKind); });
        EXPECT_EQ(result, c.expected) << c.name;
        // Unlike the page items inside one suite, where a failure stops the walk, a failing suite
        // does not keep the next one from running.
        EXPECT_EQ(calls, 2) << c.name << ": every suite runs";
        EXPECT_EQ(facade.calls, (std::vector<std::string>{"begin", "end"})) << c.name;
        // The global error code outlives the case, so it is reset before the next one.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    }
}

TEST_F(VellacordSuiteTest, TaggingStopsAtTheFirstFailingSuiteFromTheLastAndLeavesItsCodeSet) {
    int calls = 0;
    // The failing suite is last in the list and therefore runs first; the suite that would succeed
    // is never called, which leaves the counter at 1.
    CountingSuite first(kSuccess, calls), failing(ErrorCode{9}, calls);
    const ErrorCode result = VellacordSuiteDispatch::ForEachSuiteUntilError(
        {&first, &failing}, "43A1cTagOn", [](IVellacordSuite& s) { return s.ClearTags(); });
    EXPECT_EQ(result, ErrorCode{9});
    EXPECT_EQ(calls, 1) << "the last suite runs first and stops the walk";
    // The code is both returned and left in the global error state, so the test has to reset it
    // afterwards.
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), ErrorCode{9});
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

}  // namespace

namespace {

class VellacordTableSuiteTest : public SelectionSuiteFixture {
protected:
    void SetUp() override {
        SelectionSuiteFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the table would be built on a fixture that is not ready.
        if (HasFatalFailure()) return;
        model_ = MakeTable({{u"one", u"two", u"three"}, {u"four", u"five", u"six"}});
    }
    void TearDown() override {
        // Done here and not at the end of the test, so that the key is released even when an
        // ASSERT leaves the test early.
        SetShiftKeyPressed(false);
        SelectionSuiteFixture::TearDown();
    }
    // The area is top, left, bottom, right, with the last two exclusive: {1, 2, 2, 3} is the
    // single cell in row 1, column 2, and {0, 0, 2, 1} is the two cells of the first column.
    bool Select(GridArea area) const { return ActiveSelection()->SelectTableCells(UIDRef(db_, model_), area); }
    // A running total kept for the document; callers take it before and after a call and compare
    // the two.
    int32_t Notifications() const {
        InterfacePtr<ILayoutUtils> utils(UtilsBoss::QueryUtils<ILayoutUtils>());
        InterfacePtr<IDocument> document(db_, db_->GetRootUID(), IDocument::kIID);
        return utils->NotificationCount(document.get());
    }
    UID model_;
};

TEST_F(VellacordTableSuiteTest, OneCellIsASingleItemShownByItsRowsFrameAndTwoAreNot) {
    ASSERT_TRUE(Select(GridArea{1, 2, 2, 3}));
    InterfacePtr<IVellacordSuite> suite = Suite();
    EXPECT_TRUE(suite->IsTableSelection());
    EXPECT_TRUE(suite->CanUseNeighbourKeys());
    ZuPageItem item;
    ASSERT_TRUE(suite->GetSingleItem(item));
    // A cell is named by two values: the UID of the frame that shows it and the cell's own grid
    // ID.
    EXPECT_EQ(item.GetUID(), TableBuilder(db_).Frame(model_));
    EXPECT_EQ(item.GetGridID(), TableBuilder(db_).Id(model_, {1, 2}));

    ASSERT_TRUE(Select(GridArea{0, 0, 2, 1}));
    // When there is no single item the output is not written, so the fresh item keeps its invalid
    // UID.
    ZuPageItem untouched;
    EXPECT_FALSE(Suite()->GetSingleItem(untouched));
    EXPECT_EQ(untouched.GetUID(), kInvalidUID);
}

TEST_F(VellacordTableSuiteTest, ShiftTagsTheCellsTextInsteadOfTheCells) {
    for (bool shift : {false, true}) {
        // A new document and table for each pass, so that the cell tags set without Shift cannot
        // show up in the pass with it.
        NewDoc();
        model_ = MakeTable({{u"one", u"two"}});
        ASSERT_TRUE(Select(GridArea{0, 0, 1, 2}));
        SetShiftKeyPressed(shift);
        // Read after the selection is made, so that only the tagging counts.
        const int32_t before = Notifications();
        CommandRecorder recorder;
        EXPECT_EQ(Suite()->ApplyTag(NewTag(Tag(u"K")), 0), kSuccess) << shift;
        EXPECT_EQ(CellKey(model_, {0, 0}), shift ? u"" : u"K") << shift;
        EXPECT_EQ(CellKey(model_, {0, 1}), shift ? u"" : u"K") << shift;
        // With Shift the key goes into the text of the cell, whose run description then begins
        // with "K@", and the cell itself stays untagged.
        EXPECT_EQ(CellRuns(model_, {0, 0}).substr(0, shift ? 2 : 0), shift ? "K@" : "") << shift;
        EXPECT_EQ(CellRuns(model_, {0, 1}).empty(), !shift) << shift;
        // One notification for the two cells together, whichever way they were tagged.
        EXPECT_EQ(Notifications(), before + 1) << shift << ": the document hears of the cells";
        EXPECT_EQ(UndoNames(db_).back(), "Link Text") << shift;
        int stamps = 0;
        for (const RecordedCommand& cmd : recorder.Commands()) stamps += cmd.cls == kSetDDSetCmdBoss ? 1 : 0;
        EXPECT_EQ(stamps, 1) << shift;
    }
}

TEST_F(VellacordTableSuiteTest, GatheringClearingAndTheKindsOfCells) {
    SetCellTag(model_, GridArea{0, 0, 1, 1}, Tag(u"C"));
    LinkCellText(model_, {1, 1}, Tag(u"R"));
    // Only the first row: cell (0,0) has a tag and (0,1) has none, which makes it partial. The
    // linked text in (1,1) lies outside, so HasTaggedText is false until the whole table is
    // selected below.
    ASSERT_TRUE(Select(GridArea{0, 0, 1, 2}));
    InterfacePtr<IVellacordSuite> suite = Suite();
    TagSummary summary;
    SelectionTagFlags flags;
    EXPECT_TRUE(suite->GetSelectionTag(summary, flags));
    EXPECT_EQ(summary.count, 1);
    EXPECT_EQ(flags.partial, 1) << "one tag and an untagged cell";
    EXPECT_FALSE(suite->HasTaggedText());
    EXPECT_EQ(suite->GetContentKind(), kContentText);

    ASSERT_TRUE(Select(GridArea{0, 0, 2, 3}));
    EXPECT_TRUE(Suite()->HasTaggedText());
    // One graphic cell among text cells is enough to turn the kind from text to mixed.
    ASSERT_EQ(TableBuilder(db_).Graphic(model_, {1, 0}), kSuccess);
    EXPECT_EQ(Suite()->GetContentKind(), kContentMixed);
    EXPECT_TRUE(Suite()->CanClearTags());
    // A single clear removes both the tag of cell (0,0) and the run inside the text of cell (1,1).
    EXPECT_EQ(Suite()->ClearTags(), kSuccess);
    EXPECT_EQ(CellKey(model_, {0, 0}), u"");
    EXPECT_EQ(CellRuns(model_, {1, 1}), "");
    EXPECT_EQ(UndoNames(db_).back(), "Clear Links");
}

TEST_F(VellacordTableSuiteTest, UpdatesGoToEachCellsTextTheTableOrTheArea) {
    // Row 0, columns 1 and 2: two cells, so calls made once per cell can be told from calls made
    // once for the selection.
    ASSERT_TRUE(Select(GridArea{0, 1, 1, 3}));
    RecordingFacade facade(host());
    const std::string story = std::to_string(tableStory_.Get());
    const std::string table = std::to_string(model_.Get());
    // The range a cell's text takes up in the table's story, with the last position included: a
    // start of 4 and a length of 4 give "4-7".
    auto cellRange = [&](GridAddress at) {
        const auto [start, length] = CellThread(model_, at);
        return std::to_string(start) + "-" + std::to_string(start + length - 1);
    };
    // Selection updates make one text call per cell, a container update names the table as one
    // item, and a parcel update passes the whole area in one call, written with the same exclusive
    // bounds as the selection: 0,1-1,3.
    const struct {
        const char* name;
        std::function<ErrorCode(IVellacordSuite&)> call;
        std::vector<std::string> calls;
    } cases[] = {
        {"selection from data", [](IVellacordSuite& s) { return s.UpdateSelectionFromData(kSnapshotFileKind); },
         {"begin", "text " + story + " " + cellRange({0, 1}), "text " + story + " " + cellRange({0, 2}), "end"}},
        {"data from selection", [](IVellacordSuite& s) { return s.UpdateDataFromSelection(kSnapshotFileKind, 0); },
         {"begin", "dataText " + story + " " + cellRange({0, 1}), "dataText " + story + " " + cellRange({0, 2}), "end"}},
        {"container", [](IVellacordSuite& s) { return s.UpdateContainerFromData(kSnapshotFileKind); },
         {"begin", "item " + table, "end"}},
        {"parcel", [](IVellacordSuite& s) { return s.UpdateDataFromParcel(kSnapshotFileKind, 1); },
         {"begin", "dataCells " + table + " 0,1-1,3 create", "end"}},
    };
    for (const auto& c : cases) {
        // One facade serves all the cases, so the calls of the case before have to go first.
        facade.calls.clear();
        InterfacePtr<IVellacordSuite> suite = Suite();
        EXPECT_EQ(c.call(*suite), kSuccess) << c.name;
        EXPECT_EQ(facade.calls, c.calls) << c.name;
    }
}

}  // namespace

namespace {

class VellacordSuiteExtensionTest : public SelectionSuiteFixture {};

TEST_F(VellacordSuiteExtensionTest, TheSuiteIsReportedChangedWhenTheSelectionOrItsLinkTagsChange) {
    const UID a = GraphicFrame(0), b = GraphicFrame(100);
    SelectionObserverRecorder recorder;
    SelectItems({a});
    ASSERT_FALSE(recorder.Rounds().empty());
    EXPECT_TRUE(recorder.Rounds().back().Has(kVellacordSuiteIID)) << "a selection round";

    // A tag set on a selected item: the round of the host's data-changed protocol names the
    // link-tag data, and the suite reports itself.
    recorder.Clear();
    SelectItems({a, b});
    // Selecting both frames causes rounds of its own; they are dropped so that the loop below sees
    // only those of the tagging.
    recorder.Clear();
    EXPECT_EQ(Suite()->ApplyTag(NewTag(Tag(u"K")), 1), kSuccess);
    // Without this flag the loop would also pass if no matching round had come at all.
    bool heard = false;
    for (const HeardSelectionRound& round : recorder.Rounds()) {
        if (round.protocol == kSelectionDataChangedProtocol && round.changedData == kTagDataIID) {
            EXPECT_TRUE(round.Has(kVellacordSuiteIID));
            heard = true;
        }
    }
    EXPECT_TRUE(heard) << "the SetItemTagCmd's round";

    // Other data of the selection changes nothing the palette shows.
    SuiteChangeList changes;
    // The change hooks are called directly on the concrete suite, so that it can be told which
    // data changed without a real edit.
    InterfacePtr<IConcreteSuites> concrete(ActiveSelection(), IConcreteSuites::kIID);
    ConcreteSuiteList list = concrete->QueryConcreteSuites(IVellacordSuite::kIID);
    ASSERT_EQ(list.size(), 1u);
    // The pointer is borrowed from the list, which has to stay in scope while the suite is used.
    auto* suite = static_cast<IVellacordSuite*>(list.front().get());
    // The same protocol with another data ID adds nothing to the list; the next call differs only
    // in naming the link-tag data, and then the suite adds its own ID.
    suite->SelectionAttributeChanged(&changes, kSelectionDataChangedProtocol, kIID_ITEXTMODEL);
    EXPECT_TRUE(changes.IsEmpty());
    suite->SelectionAttributeChanged(&changes, kSelectionDataChangedProtocol, kTagDataIID);
    EXPECT_TRUE(changes.Contains(kVellacordSuiteIID));
    EXPECT_EQ(suite->GetObserverProtocols(), std::vector<PMIID>{kTagDataProtocol});
}

}  // namespace

namespace {

// Updates through the real facade from a snapshot: one undo step and one log session for the
// whole selection.
class VellacordSuiteUpdateTest : public SelectionSuiteFixture {
protected:
    void TearDown() override {
        // Closes every slot, so the teardown need not know which one the snapshot was opened in,
        // and does so before the base fixture goes.
        for (int32_t slot = 0; slot < kDataSourceSlots; ++slot) CloseDataSource(slot, GetCurrentDD(), nullptr);
        SelectionSuiteFixture::TearDown();
    }
    // The tag is on the frame, not on its text, and the text starts as "old" so that an update is
    // visible.
    UID LinkedFrame(const char16_t* key, double x) {
        const UID frame = TextFrame(u"old", x);
        SetItemTag(frame, Tag(key));
        return frame;
    }
};

TEST_F(VellacordSuiteUpdateTest, OneUpdateRequestIsOneUndoStepAndOneLogSession) {
    // Two records, each ended by a carriage return, with the key before the comma and the new text
    // after it: K1 gives "Anchor" and K2 gives "Bolt".
    set_->Write("data.txt", "K1,Anchor\rK2,Bolt\r");
    InterfacePtr<IVellacordFacade> facade(UtilsBoss::QueryUtils<IVellacordFacade>());
    const AFile data(IDFile(std::u16string(set_->Folder().Path()) + u"\\data.txt"));
    ASSERT_EQ(facade->OpenSnapshot(data, false, false, false), kSuccess);

    const UID a = LinkedFrame(u"K1", 0), b = LinkedFrame(u"K2", 320), missing = LinkedFrame(u"K9", 640);
    SelectItems({a, b});
    // Counted after the frames are built and tagged, so the difference is the update's alone: two
    // frames, one more step.
    const std::size_t steps = UndoNames(db_).size();
    EXPECT_EQ(Suite()->UpdateSelectionFromData(kSnapshotFileKind), kSuccess);
    EXPECT_EQ(Text(StoryOf(a)), u"Anchor");
    EXPECT_EQ(Text(StoryOf(b)), u"Bolt");
    ASSERT_EQ(UndoNames(db_).size(), steps + 1);
    EXPECT_EQ(UndoNames(db_).back(), "Update Links");

    // A key the snapshot lacks: the one session's log is the answer, after every item ran.
    SelectItems({missing, a});
    EXPECT_EQ(Suite()->UpdateSelectionFromData(kSnapshotFileKind), kLogTopMessageError);
    const PMString log = ErrorUtils::PMGetErrorString(kLogTopMessageError);
    // The log is fetched as the message of the error code, and it has to name the key that was not
    // found.
    EXPECT_NE(std::u16string(log.View()).find(u"K9"), std::u16string::npos);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

}  // namespace
