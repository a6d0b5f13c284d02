// The tag selection visitors on real documents: clearing text ranges, groups and anchors;
// applying into runs, empty ranges and cells (with and without Shift); gathering and its
// counts; and damaged link tags read from raw records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datalink/plugin/link_tag_data.h"
#include "host/core/pm_stream.h"
#include "host/testing/command_recorder.h"
#include "tests/datalink/plugin/selection_suite_fixture.h"

namespace {

// Runs the clearing, applying and gathering visitors on documents built for each case and reads
// the result back from the model. Link runs are compared as strings such as "A1@6+5", meaning key,
// start and length, and the story text is compared next to them because anchors may be inserted or
// deleted. Tables of cases share one body that makes a fresh document per case, so no link or
// offset carries over. Cells and items are checked by the key of their tag, with "" for none.
class TagSelectionVisitorsTest : public SelectionSuiteFixture {
protected:
    // The field name of the link run at an index ("" for none).
    std::u16string RunField(UID story, int32_t at) const {
        InterfacePtr<ITextModel> model = Model(story);
        int32_t s = 0, n = 0;
        // The search covers the single unit at the index. Where no run is found the pointer is
        // null, and the function returns "".
        InterfacePtr<ITagData> data(static_cast<ITagData*>(
            FindAttributeRun(model.get(), kLinkTagTextAttrBoss, ITagData::kIID, at, at + 1, &s, &n)));
        plom_multitag tag;
        return data && data->Get(&tag) ? Field(tag) : u"";
    }
};

TEST_F(TagSelectionVisitorsTest, ClearingTextWidensToWholeRunsAndDeletesOnlyTheAnchorItInserted) {
    struct Case {
        const char* name;
        std::u16string text;
        int32_t linkStart, linkLength;  // one link run
        int32_t start, end;             // the range cleared
        std::u16string textAfter;
    };
    // The run in "Hello world" covers 6 to 11. Clearing 8 to 9, 2 to 7 or just the caret at 8
    // removes it whole and leaves the text alone. A U+FEFF is deleted only if it is the entire
    // run. In a run of three units it stays, and so does a U+200B, which counts as the user's
    // text.
    const Case cases[] = {
        {"part of a run clears the whole run", u"Hello world\r", 6, 5, 8, 9, u"Hello world\r"},
        {"a range reaching into a run from before", u"Hello world\r", 6, 5, 2, 7, u"Hello world\r"},
        {"a caret inside a run", u"Hello world\r", 6, 5, 8, 8, u"Hello world\r"},
        {"a lone U+FEFF anchor goes", u"x\uFEFFy\r", 1, 1, 1, 2, u"xy\r"},
        {"a caret at a lone anchor", u"x\uFEFFy\r", 1, 1, 1, 1, u"xy\r"},
        {"a user's zero width space stays", u"x\u200By\r", 1, 1, 1, 2, u"x\u200By\r"},
        {"an anchor inside a longer run stays", u"x\uFEFFyz\r", 1, 3, 1, 2, u"x\uFEFFyz\r"},
    };
    for (const Case& c : cases) {
        NewDoc();
        const UID story = StoryOf(TextFrame(c.text));
        LinkText(story, c.linkStart, c.linkLength, Tag(u"A1"));
        // Checks the starting point. Without it, a link that was never made would pass as one that
        // was cleared.
        ASSERT_EQ(StoryRuns(story), "A1@" + std::to_string(c.linkStart) + "+" + std::to_string(c.linkLength)) << c.name;
        InterfacePtr<ITextModel> model = Model(story);
        ClearTagsSelectionVisitor clear;
        EXPECT_EQ(clear.VisitText(model.get(), RangeData{c.start, c.end, 0}), kSuccess) << c.name;
        EXPECT_EQ(StoryRuns(story), "") << c.name;
        EXPECT_EQ(Text(story), c.textAfter) << c.name;
    }
}

TEST_F(TagSelectionVisitorsTest, ClearingAGroupClearsItsMembersTagsInOneCommandAndTheirLinkedText) {
    const UID a = TextFrame(u"alpha beta\r", 0);
    const UID b = TextFrame(u"gamma\r", 320);
    // The untagged frame goes into the group to show that the clearing command lists only the
    // members that have a tag.
    const UID plain = GraphicFrame(700);
    LinkText(StoryOf(a), 0, 5, Tag(u"A1"));
    LinkText(StoryOf(b), 1, 3, Tag(u"B2"));
    SetItemTag(a, Tag(u"F1"));
    SetItemTag(b, Tag(u"F2"));
    const UID group = DocumentBuilder(db_).AddGroup(layer_, {a, b, plain});

    // The recorder is created after the tags and the group are made, so it sees only the commands
    // that clearing issues.
    CommandRecorder recorder;
    ClearTagsSelectionVisitor clear;
    EXPECT_EQ(clear.VisitItems(List({group})), kSuccess);
    std::vector<UIDList> tagCommands;
    for (const RecordedCommand& cmd : recorder.Commands())
        if (cmd.cls == kSetItemTagCmdBoss) tagCommands.push_back(cmd.items);
    ASSERT_EQ(tagCommands.size(), 1u) << "one command clears every item";
    // The list holds the two tagged members, but neither the group itself nor the plain frame.
    EXPECT_EQ(tagCommands[0], List({a, b}));
    EXPECT_EQ(ItemKey(a), u"");
    EXPECT_EQ(ItemKey(b), u"");
    EXPECT_EQ(StoryRuns(StoryOf(a)), "");
    EXPECT_EQ(StoryRuns(StoryOf(b)), "");
}

TEST_F(TagSelectionVisitorsTest, ApplyingWritesIntoRunsAndForcesOnlyWhereNothingIsLinked) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::pair<int32_t, int32_t>> links;  // runs linked first, keys R0, R1, ...
        int32_t start, end;
        bool force;
        uint16_t differs;  // of the applied summary
        std::string runsAfter;
        std::u16string textAfter;
    };
    // Force matters only where the range holds no link. With an empty range at 1, "ab" gets a
    // U+FEFF there and the run is K@1+1. Where runs exist they alone change, each over its full
    // length: selecting 3 to 4 in a run of 1 to 5 gives K@1+4. A summary with differing keys
    // writes nothing into plain text, even when forced.
    const Case cases[] = {
        {"forced into an empty range: an anchor holds the link", u"ab\r", {}, 1, 1, true, 0, "K@1+1", u"a\uFEFFb\r"},
        {"not forced into an empty range: nothing", u"ab\r", {}, 1, 1, false, 0, "", u"ab\r"},
        {"forced into a plain range", u"abcd\r", {}, 1, 3, true, 0, "K@1+2", u"abcd\r"},
        {"not forced: only runs change", u"ab cd ef\r", {{0, 2}, {6, 2}}, 0, 8, false, 0, "K@0+2 K@6+2", u"ab cd ef\r"},
        {"forced over runs: the plain text between stays plain", u"ab cd ef\r", {{0, 2}, {6, 2}}, 0, 8, true, 0,
         "K@0+2 K@6+2", u"ab cd ef\r"},
        {"a partly selected run changes whole", u"abcdef\r", {{1, 4}}, 3, 4, false, 0, "K@1+4", u"abcdef\r"},
        {"differing summaries never force", u"ab\r", {}, 0, 2, true, kDiffKey, "", u"ab\r"},
    };
    for (const Case& c : cases) {
        NewDoc();
        const UID story = StoryOf(TextFrame(c.text));
        // Keys are numbered from R0, so a run that was not rewritten would show its old key in the
        // result.
        for (std::size_t i = 0; i < c.links.size(); ++i)
            LinkText(story, c.links[i].first, c.links[i].second, Tag(u"R" + std::u16string(1, u'0' + i)));
        TagSummary tag = NewTag(Tag(u"K"));
        tag.differs = c.differs;
        InterfacePtr<ITextModel> model = Model(story);
        ApplyTagSelectionVisitor apply(tag, c.force, false);
        // This VisitText takes a start and a length, while the case holds a start and an end.
        EXPECT_EQ(apply.VisitText(model.get(), c.start, c.end - c.start), kSuccess) << c.name;
        std::string expected = c.runsAfter;
        if (c.differs == kDiffKey && !c.links.empty()) expected.clear();
        EXPECT_EQ(StoryRuns(story), expected) << c.name;
        EXPECT_EQ(Text(story), c.textAfter) << c.name;
    }
}

TEST_F(TagSelectionVisitorsTest, ASummaryWhoseFieldNamesDifferKeepsEachRunsFieldName) {
    const UID story = StoryOf(TextFrame(u"one two six\r"));
    LinkText(story, 0, 3, Tag(u"A", u"Name"));
    LinkText(story, 4, 3, Tag(u"B", u"Price"));
    LinkText(story, 8, 3, Tag(u"C", u"SKU"));
    TagSummary tag = NewTag(Tag(u"Z", u"Other"));
    // The flag says that the summary stands for several field names. Its own "Other" must
    // therefore never be written, while the key Z replaces A, B and C in all three runs.
    tag.differs = kDiffFieldName;
    InterfacePtr<ITextModel> model = Model(story);
    ApplyTagSelectionVisitor apply(tag, false, false);
    EXPECT_EQ(apply.VisitText(model.get(), 0, 11), kSuccess);
    EXPECT_EQ(apply.Changed(), 3);
    EXPECT_EQ(StoryRuns(story), "Z@0+3 Z@4+3 Z@8+3");
    EXPECT_EQ(RunField(story, 0), u"Name");
    EXPECT_EQ(RunField(story, 4), u"Price");
    EXPECT_EQ(RunField(story, 8), u"SKU");
}

TEST_F(TagSelectionVisitorsTest, ApplyingAnUnsetTagRemovesRunsAndTheirAnchors) {
    const UID story = StoryOf(TextFrame(u"a\uFEFFb cd\r"));
    LinkText(story, 1, 1, Tag(u"A"));
    LinkText(story, 4, 2, Tag(u"B"));
    TagSummary unset;
    // A tag with an empty field name counts as unset even though it has a key. Applying it removes
    // links instead of writing them.
    unset.Start(Tag(u"A", u""));
    InterfacePtr<ITextModel> model = Model(story);
    ApplyTagSelectionVisitor apply(unset, true, false);
    EXPECT_FALSE(apply.IsForced()) << "an unset tag is never forced";
    EXPECT_EQ(apply.VisitText(model.get(), 0, 6), kSuccess);
    EXPECT_EQ(StoryRuns(story), "");
    // Deleting the anchor at 1 moves the second run from 4 to 3 while the visitor is at work. Both
    // runs are gone all the same, and the letters "cd" stay because they are real text.
    EXPECT_EQ(Text(story), u"ab cd\r");
}

TEST_F(TagSelectionVisitorsTest, ANewTagGoesIntoACellsLinkOrItsTextOrTheCellAsShiftSays) {
    struct Case {
        bool shift;
        // per cell (linked whole, plain text, empty): cell key, text runs, text
        std::u16string linkedCell, plainCell, emptyCell;
        std::string linkedRuns, plainRuns, emptyRuns;
        std::u16string emptyText;
    };
    // Without Shift the tag goes into the link of the linked cell, but onto the cell itself where
    // the text has no link. With Shift it goes into the text in all three cells, and the empty one
    // gets a U+FEFF to hold it.
    const Case cases[] = {
        {false, u"", u"K", u"K", "K@", "", "", u""},
        {true, u"", u"", u"", "K@", "K@", "K@", u"\uFEFF"},
    };
    for (const Case& c : cases) {
        NewDoc();
        const UID model = MakeTable({{u"linked", u"plain", u""}});
        LinkCellText(model, {0, 0}, Tag(u"R"));
        InterfacePtr<ITableModel> table = Table(model);
        // Force is false here, and the cells without a link still take the tag. For cells it is
        // the Shift argument that chooses between text and cell.
        ApplyTagSelectionVisitor apply(NewTag(Tag(u"K")), false, c.shift);
        EXPECT_EQ(apply.VisitCellArea(table.get(), GridArea{0, 0, 1, 3}), kSuccess);
        const std::string name = c.shift ? "with Shift" : "without Shift";
        EXPECT_EQ(CellKey(model, {0, 0}), c.linkedCell) << name;
        EXPECT_EQ(CellKey(model, {0, 1}), c.plainCell) << name;
        EXPECT_EQ(CellKey(model, {0, 2}), c.emptyCell) << name;
        // Only "K@" is compared, since the offsets behind it depend on where the cell's thread
        // starts in the story.
        EXPECT_EQ(CellRuns(model, {0, 0}).substr(0, 2), c.linkedRuns) << name << ": the cell's run changed";
        EXPECT_EQ(CellRuns(model, {0, 1}).substr(0, c.plainRuns.size()), c.plainRuns) << name;
        EXPECT_EQ(CellRuns(model, {0, 2}).substr(0, c.emptyRuns.size()), c.emptyRuns) << name;
        // With an empty expectation the prefix check above compares nothing and always passes, so
        // the absence of runs needs a check of its own.
        if (c.plainRuns.empty()) {
            EXPECT_EQ(CellRuns(model, {0, 1}), "") << name;
        }
        EXPECT_EQ(Tables::CellText(db_, model, {0, 2}), c.emptyText) << name;
    }
}

TEST_F(TagSelectionVisitorsTest, GatheringCountsWhatItMeets) {
    struct Counts {
        uint16_t count, items, runs, cells, untagged, notCovered;
    };
    auto counts = [](const GatherTagsSelectionVisitor& g) {
        return Counts{g.Summary().count, g.ItemsTagged(), g.RunsTagged(), g.CellsTagged(), g.Untagged(),
                      g.RangeNotCovered()};
    };
    auto same = [](const Counts& a, const Counts& b) {
        // Comparing bytes works because the struct consists of six uint16_t members with no
        // padding between them.
        return std::memcmp(&a, &b, sizeof a) == 0;
    };

    // Cells: one tagged, one whose text is one run, one partly linked, two plain.
    const UID model = MakeTable({{u"tagged", u"run", u"partly", u"plain", u""}});
    SetCellTag(model, GridArea{0, 0, 1, 1}, Tag(u"C"));
    LinkCellText(model, {0, 1}, Tag(u"R"));
    {
        const auto [start, length] = CellThread(model, {0, 2});
        // Links two units of "partly" only, so the cell has a run that does not cover its whole
        // text.
        LinkText(tableStory_, start, 2, Tag(u"P"));
        (void)length;
    }
    InterfacePtr<ITableModel> table = Table(model);
    {
        GatherTagsSelectionVisitor gather(nullptr);
        EXPECT_TRUE(gather.VisitCellArea(table.get(), GridArea{0, 0, 1, 5}));
        // The count of 2 is the tagged cell plus the fully linked one. The other three cells are
        // untagged, and 2 + 3 accounts for all five.
        EXPECT_TRUE(same(counts(gather), Counts{2, 0, 1, 1, 3, 0}))
            << "the partly linked cell counts as untagged, as the plain and empty ones";
    }
    {
        GatherTagsSelectionVisitor gather(nullptr);
        EXPECT_TRUE(gather.VisitCellArea(table.get(), GridArea{0, 0, 1, 1}));
        EXPECT_TRUE(same(counts(gather), Counts{1, 0, 0, 1, 0, 0}));
        GatherTagsSelectionVisitor plain(nullptr);
        // The area covers columns 3 and 4, both plain. The visitor returns false when it found no
        // tag, yet still counts the two cells as untagged.
        EXPECT_FALSE(plain.VisitCellArea(table.get(), GridArea{0, 3, 1, 5}));
        EXPECT_TRUE(same(counts(plain), Counts{0, 0, 0, 0, 2, 0}));
    }
    // Items: a tagged and an untagged frame.
    const UID tagged = GraphicFrame(0), untagged = GraphicFrame(100);
    SetItemTag(tagged, Tag(u"I"));
    {
        GatherTagsSelectionVisitor gather(nullptr);
        EXPECT_TRUE(gather.VisitItems(List({tagged, untagged})));
        EXPECT_TRUE(same(counts(gather), Counts{1, 1, 0, 0, 1, 0}));
    }

    // Text: ranges inside, around and beside a run.
    const UID story = StoryOf(TextFrame(u"plain linked plain\r"));
    LinkText(story, 6, 6, Tag(u"T"));
    InterfacePtr<ITextModel> text = Model(story);
    // The run covers 6 to 12. Starting at 2 with length 14 reaches beyond it on both sides, which
    // sets the last counter to 1, while a caret at 8 counts as inside. Plain text adds nothing to
    // the untagged count, unlike plain cells and items.
    const struct {
        const char* name;
        int32_t start, length;
        Counts expected;
    } ranges[] = {
        {"inside the run", 7, 3, {1, 0, 1, 0, 0, 0}},
        {"the run exactly", 6, 6, {1, 0, 1, 0, 0, 0}},
        {"around the run", 2, 14, {1, 0, 1, 0, 0, 1}},
        {"a caret in the run", 8, 0, {1, 0, 1, 0, 0, 0}},
        {"plain text only", 0, 5, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& r : ranges) {
        GatherTagsSelectionVisitor gather(nullptr);
        EXPECT_EQ(gather.VisitText(text.get(), r.start, r.length), r.expected.count > 0) << r.name;
        EXPECT_TRUE(same(counts(gather), r.expected)) << r.name;
    }
}

TEST_F(TagSelectionVisitorsTest, OneTaggedCellAndTwoPlainCellsGatherToCountOneAndUntaggedTwo) {
    const UID model = MakeTable({{u"a", u"b", u"c"}});
    // The tagged cell is the middle one, so there is an untagged cell on either side and the
    // summary cannot simply take its tag from the first cell visited.
    SetCellTag(model, GridArea{0, 1, 1, 2}, Tag(u"C"));
    InterfacePtr<ITableModel> table = Table(model);
    GatherTagsSelectionVisitor gather(nullptr);
    EXPECT_TRUE(gather.VisitCellArea(table.get(), GridArea{0, 0, 1, 3}));
    EXPECT_EQ(gather.Summary().count, 1);
    EXPECT_EQ(gather.Untagged(), 2);
    EXPECT_EQ(Key(gather.Summary().tag), u"C");
}

TEST_F(TagSelectionVisitorsTest, ClearingCellsRemovesCellTagsAndTheirTextsLinks) {
    const UID model = MakeTable({{u"one", u"two"}, {u"three", u"four"}});
    // The area is top, left, bottom, right with the last two exclusive, so this tags both cells of
    // column 0. The clearing below covers row 0 only, and row 1 serves as the control.
    SetCellTag(model, GridArea{0, 0, 2, 1}, Tag(u"C"));
    LinkCellText(model, {0, 1}, Tag(u"R"));
    LinkCellText(model, {1, 1}, Tag(u"S"));
    InterfacePtr<ITableModel> table = Table(model);
    ClearTagsSelectionVisitor clear;
    EXPECT_EQ(clear.VisitCellArea(table.get(), GridArea{0, 0, 1, 2}), kSuccess);
    EXPECT_EQ(CellKey(model, {0, 0}), u"");
    EXPECT_EQ(CellRuns(model, {0, 1}), "");
    EXPECT_EQ(CellKey(model, {1, 0}), u"C") << "outside the area";
    EXPECT_EQ(CellRuns(model, {1, 1}).substr(0, 2), "S@") << "outside the area";

    // The whole story: every cell.
    ClearTagsSelectionVisitor story;
    InterfacePtr<ITextModel> text = Model(tableStory_);
    // Visiting the story that holds the table reaches its cells too: both the cell tag and the
    // linked text left in row 1 are gone.
    EXPECT_EQ(story.VisitStory(text.get()), kSuccess);
    EXPECT_EQ(CellKey(model, {1, 0}), u"");
    EXPECT_EQ(CellRuns(model, {1, 1}), "");
}

// Raw records as damage leaves them: strings without terminators, stray flag bits, a key
// source and a subfield out of range.
TEST_F(TagSelectionVisitorsTest, DamagedItemTagsAreGatheredAppliedAndClearedWithinTheirArrays) {
    plom_multitag damaged;
    std::memset(&damaged, 0, sizeof damaged);
    // Each string array is filled to its last unit, so there is no terminator and a reader that
    // looks for one would run on into the next member.
    for (char16_t& u : damaged.ddName) u = u'D';
    for (char16_t& u : damaged.key) u = u'K';
    for (char16_t& u : damaged.fieldName) u = u'F';
    for (char16_t& u : damaged.priceStyle) u = u'P';
    damaged.flags = 0xE3;
    damaged.keySource = 200;
    damaged.subfield = -5;
    damaged.picturePlacement = -9;
    const std::string bytes(reinterpret_cast<const char*>(&damaged), sizeof damaged);

    std::vector<UID> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(GraphicFrame(100.0 * i));
        InterfacePtr<ITagData> data(UIDRef(db_, items.back()), ITagData::kIID);
        // A stream is used up by reading, so each item gets a new one over the same bytes.
        InterfacePtr<IPMStream> in(StreamUtil::CreateMemoryStreamRead(bytes));
        static_cast<PersistLinkTagData*>(data.get())->XferRawRecord(in);
        // The damaged record still counts as set; otherwise the visitors would pass over it and
        // the test would prove nothing.
        ASSERT_TRUE(data->IsSet());
    }

    // The descriptor is passed in here, unlike in the tests above, so the damaged names are also
    // gathered with a real descriptor at hand.
    GatherTagsSelectionVisitor gather(GetCurrentDD());
    EXPECT_TRUE(gather.VisitItems(List(items)));
    EXPECT_EQ(gather.ItemsTagged(), 3);
    EXPECT_EQ(gather.Summary().count, 3);

    ApplyTagSelectionVisitor apply(NewTag(Tag(u"N")), false, false);
    EXPECT_EQ(apply.VisitItems(List(items)), kSuccess);
    EXPECT_EQ(apply.Changed(), 3);
    EXPECT_EQ(ItemKey(items[0]), u"N");

    InterfacePtr<ITagData> again(UIDRef(db_, items[1]), ITagData::kIID);
    InterfacePtr<IPMStream> in(StreamUtil::CreateMemoryStreamRead(bytes));
    // Applying has replaced the damage in all three items. One is damaged again so that clearing
    // meets a damaged tag between two sound ones.
    static_cast<PersistLinkTagData*>(again.get())->XferRawRecord(in);
    ClearTagsSelectionVisitor clear;
    EXPECT_EQ(clear.VisitItems(List(items)), kSuccess);
    for (UID item : items) {
        InterfacePtr<ITagData> data(UIDRef(db_, item), ITagData::kIID);
        EXPECT_FALSE(data->IsSet());
    }
}

}  // namespace
