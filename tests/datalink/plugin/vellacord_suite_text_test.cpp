// The text selection suite through the host's selection: caret moves over stories with link
// runs set the link attribute of the insertion point, and a character typed there lands inside
// or outside the link as it should; tagging, clearing and updates of text in tagged and untagged
// frames, in groups and in table cells.
#include "datalink/plugin/vellacord_suite_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/select/selection.h"
#include "host/testing/document_builder.h"
#include "host/testing/focus_builder.h"
#include "host/testing/selection_observer_recorder.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"
#include "tests/datalink/plugin/recording_facade.h"
#include "tests/host/text/text_fixture.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

plom_multitag Tag(std::u16string_view key, int16_t keySource = kKeySourceTag) {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Price").copy(tag.fieldName, kTagFieldUnits - 1);
    key.copy(tag.key, kTagNameUnits - 1);
    tag.keySource = keySource;
    return tag;
}

std::string KeyOf(const plom_multitag& tag) {
    if (!IsTagSet(tag)) return "";
    std::string key;
    for (int i = 0; tag.key[i] != 0; ++i) key += static_cast<char>(tag.key[i]);
    return key;
}

// The updates the suite asked of the facade, without the data sessions the abstract suite opens.
std::vector<std::string> Updates(const RecordingFacade& facade) {
    std::vector<std::string> updates;
    for (const std::string& call : facade.calls) {
        if (call != "begin" && call != "end") updates.push_back(call);
    }
    return updates;
}

class VellacordSuiteTextTest : public LinkedVellacordFixture<TextFixture> {
protected:
    void SetUp() override {
        LinkedVellacordFixture<TextFixture>::SetUp();
        if (HasFatalFailure()) return;
        db_ = NewDocument("Text suite");
        doc_ = new XDocument(db_);
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
        ASSERT_NE(layer_, kInvalidUID);
    }
    void TearDown() override {
        ReleaseDocumentRef(doc_);
        LinkedVellacordFixture<TextFixture>::TearDown();
    }

    // A text frame showing a new story of the text; its story.
    UID NewStory(std::u16string_view text, UID* frame = nullptr) {
        const UID story = TextBuilder(db_).Story(text);
        const UID f = TextBuilder(db_).TextFrame(layer_, PMRect(0, 0, 400, 400), story);
        if (frame != nullptr) *frame = f;
        return story;
    }
    // Links [start, end) of a story with the tag's key.
    void Link(UID story, int32_t start, int32_t end, std::u16string_view key) {
        ZuRefPtr<XStory> s(new XStory(doc_, story, nullptr));
        const plom_multitag tag = Tag(key);
        ASSERT_TRUE(s->SetRangeTag(start, end, &tag));
    }
    bool Select(UID story, int32_t start, int32_t end) { return SelectText(db_, story, start, end); }

    // The concrete text suite of the current selection.
    static VellacordSuiteTextCSB* TextSuite() {
        InterfacePtr<IConcreteSuites> suites(ActiveSelection(), IConcreteSuites::kIID);
        if (!suites) return nullptr;
        for (const InterfacePtr<IPMUnknown>& suite : suites->QueryConcreteSuites(kVellacordSuiteIID)) {
            if (auto* text = dynamic_cast<VellacordSuiteTextCSB*>(static_cast<IVellacordSuite*>(suite.get()))) return text;
        }
        return nullptr;
    }
    static InterfacePtr<IVellacordSuite> Suite() {
        return InterfacePtr<IVellacordSuite>(ActiveSelection(), IVellacordSuite::kIID);
    }

    // Types one character at the caret through the story's text commands; its index.
    void Type(UID story, int32_t at) {
        InterfacePtr<ITextModelCmds> cmds(db_, story, ITextModelCmds::kIID);
        ASSERT_TRUE(cmds);
        InterfacePtr<ICommand> insert(cmds->InsertCmd(at, std::make_shared<WideString>(std::u16string(u"x")), 0));
        ASSERT_TRUE(insert);
        ASSERT_EQ(CmdUtils::ProcessCommand(insert.get()), kSuccess);
    }
    // The link waiting at an index for the next insert: its key, "none" for an empty link
    // attribute, "-" when no link attribute waits there.
    std::string Pending(UID story, int32_t at) const {
        InterfacePtr<IPendingInsertAttributes> pending(db_, story, IPendingInsertAttributes::kIID);
        TextIndex index = -1;
        const AttributeBossList* list = pending ? pending->GetPending(&index) : nullptr;
        if (list == nullptr || index != at) return "-";
        InterfacePtr<ITagData> data(static_cast<ITagData*>(list->QueryByClassID(kLinkTagTextAttrBoss, ITagData::kIID)));
        if (!data) return "-";
        plom_multitag tag{};
        return data->Get(&tag) ? KeyOf(tag) : "none";
    }
    // The story's primary text without its final return.
    std::u16string StoryText(UID story) const {
        InterfacePtr<ITextModel> model(db_, story, ITextModel::kIID);
        InterfacePtr<ITextStrand> text(static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
        TextIndex start = 0;
        const int32_t span = model->GetThreadSpan(0, &start);
        return text->ReadText(0, span - 1);
    }
    // The key of the link at an index of the story ("" for none).
    std::string LinkAt(UID story, int32_t at) {
        ZuRefPtr<XStory> s(new XStory(doc_, story, nullptr));
        plom_multitag tag;
        int32_t runStart = 0, runEnd = 0;
        if (!s->FindTaggedRun(&tag, at, at + 1, &runStart, &runEnd)) return "";
        return KeyOf(tag);
    }

    XDocument* doc_ = nullptr;
    UID layer_;
};

// Caret moves: the caret stands at the previous index, then at the index; the caret tag and the
// current tag are what the two carets see; the row names the attribute the move sets at the
// insertion point, the state left, and where a character typed there lands.
TEST_F(VellacordSuiteTextTest, CaretMovesSetTheInsertionPointsLinkAndTypingFollowsIt) {
    struct Run {
        int32_t start, end;
        const char16_t* key;
    };
    const struct {
        const char* what;
        const char16_t* text;
        std::vector<Run> runs;
        int32_t previousStart, previousEnd;  // a range or a caret
        int32_t index;
        const char* caretTag;    // the link seen at the previous caret
        const char* currentTag;  // the link of the typing attributes at the index
        const char* applied;     // the link the move puts at the insertion point ("none" empty, "-" nothing)
        int32_t newInside;
        const char* typed;       // the link of a character typed at the index
    } rows[] = {
        {"stepping back out of a link's start continues the link", u"plain LINKED plain",
         {{6, 12, u"A"}}, 7, 7, 6, "A", "", "A", 0, "A"},
        {"stepping back onto a link's end types plain text", u"plain LINKED plain",
         {{6, 12, u"A"}}, 13, 13, 12, "", "A", "none", 1, ""},
        {"stepping back across a return between two links applies nothing", u"aaaa\rbbbb",
         {{0, 4, u"A"}, {4, 9, u"B"}}, 5, 5, 4, "B", "A", "-", 1, "A"},
        {"staying at a paragraph start types plain text", u"aaaa\rbbbb",
         {{0, 5, u"A"}}, 5, 5, 5, "A", "A", "none", 0, ""},
        {"the first caret after a range applies nothing", u"plain LINKED plain",
         {{6, 12, u"A"}}, 6, 9, 8, "A", "A", "-", 1, "A"},
        {"stepping back inside one link applies nothing", u"plain LINKED plain",
         {{6, 12, u"A"}}, 10, 10, 9, "A", "A", "-", 1, "A"},
        {"stepping back onto two links' border continues the link the caret left", u"aaaabbbb end",
         {{0, 4, u"A"}, {4, 8, u"B"}}, 5, 5, 4, "B", "A", "B", 0, "B"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const UID story = NewStory(row.text);
        for (const Run& run : row.runs) Link(story, run.start, run.end, run.key);
        ASSERT_TRUE(Select(story, row.previousStart, row.previousEnd));
        VellacordSuiteTextCSB* suite = TextSuite();
        ASSERT_NE(suite, nullptr);
        if (row.previousStart == row.previousEnd) {
            EXPECT_EQ(KeyOf(suite->Tracking().caretTag), row.caretTag);
        }
        ASSERT_TRUE(Select(story, row.index, row.index));
        EXPECT_EQ(KeyOf(suite->CurrentTag()), row.currentTag);
        EXPECT_EQ(Pending(story, row.index), row.applied);
        EXPECT_EQ(suite->Tracking().previousIndex, row.index);
        EXPECT_EQ(suite->Tracking().previousInside, row.newInside);
        Type(story, row.index);
        EXPECT_EQ(LinkAt(story, row.index), row.typed);
    }
}

// Text in a tagged frame works on the frame's tag; text never linked works on the typing
// attributes, so a caret types linked text after a tag is applied.
TEST_F(VellacordSuiteTextTest, ATaggedFrameKeepsItsTagWhilePlainTextTakesTheTypingAttributes) {
    UID frame;
    const UID story = NewStory(u"plain text", &frame);
    const plom_multitag frameTag = Tag(u"F");
    ASSERT_EQ(XPageItem(ZuPageItem(doc_, frame)).SetTag(&frameTag), kSuccess);
    ASSERT_TRUE(Select(story, 2, 4));
    InterfacePtr<IVellacordSuite> suite = Suite();
    TagSummary summary{};
    SelectionTagFlags flags;
    ASSERT_TRUE(suite->GetSelectionTag(summary, flags));
    EXPECT_EQ(KeyOf(summary.tag), "F");
    EXPECT_EQ(flags.textSelection + flags.emptyRun + flags.partial, 0);
    TagSummary other{};
    other.Start(Tag(u"G"));
    ASSERT_EQ(suite->ApplyTag(other, 0), kSuccess);
    plom_multitag read{};
    ASSERT_TRUE(XPageItem(ZuPageItem(doc_, frame)).GetTag(&read));
    EXPECT_EQ(KeyOf(read), "G");
    EXPECT_EQ(LinkAt(story, 2), "") << "the text stays unlinked";
    EXPECT_TRUE(suite->CanClearTags());
    ASSERT_EQ(suite->ClearTags(), kSuccess);
    EXPECT_FALSE(XPageItem(ZuPageItem(doc_, frame)).GetTag(&read));

    // Text that was never linked, in an untagged frame.
    const UID plain = NewStory(u"never linked");
    ASSERT_TRUE(Select(plain, 5, 5));
    EXPECT_FALSE(suite->CanClearTags());
    EXPECT_TRUE(suite->CanApplyTag());
    ASSERT_EQ(suite->ApplyTag(other, 0), kSuccess);
    Type(plain, 5);
    EXPECT_EQ(LinkAt(plain, 5), "G") << "the caret typed linked text";
    EXPECT_EQ(LinkAt(plain, 4), "");
}

// Which rounds name the suite as changed: the first selection of a story (the container
// changed), and a caret that stays or steps by one inside a link whose key is the item's
// content; a caret elsewhere, or jumping into such a link, records its range only.
TEST_F(VellacordSuiteTextTest, RoundsNameTheSuiteWhenTheContainerOrAContentKeyedLinkIsAtTheCaret) {
    const UID story = NewStory(u"plain LINKED plain");
    ZuRefPtr<XStory> s(new XStory(doc_, story, nullptr));
    int32_t start = 6, end = 12;
    const plom_multitag content = Tag(u"", kKeySourceContent);
    ASSERT_TRUE(s->SetRangeTag(start, end, &content));
    SelectionObserverRecorder recorder;
    const struct {
        int32_t at;
        bool named;
    } carets[] = {{2, true}, {3, false}, {8, false}, {8, true}, {9, true}, {14, false}};
    for (const auto& caret : carets) {
        SCOPED_TRACE(caret.at);
        recorder.Clear();
        ASSERT_TRUE(Select(story, caret.at, caret.at));
        ASSERT_FALSE(recorder.Rounds().empty());
        const HeardSelectionRound& round = recorder.Rounds().back();
        EXPECT_EQ(round.Has(kVellacordSuiteIID), caret.named);
        EXPECT_TRUE(round.Has(kVellacordSuiteDataIID)) << "the range is recorded";
    }
}

// Attribute rounds refresh the suite: a tag given to the frame while its text is selected is
// read again (11362 with link-tag data), and link runs made by a text command are seen (697).
TEST_F(VellacordSuiteTextTest, AttributeRoundsReadTheContainerAndTheRunsAgain) {
    UID frame;
    const UID story = NewStory(u"plain LINKED plain", &frame);
    ASSERT_TRUE(Select(story, 8, 8));
    InterfacePtr<IVellacordSuite> suite = Suite();
    TagSummary summary{};
    SelectionTagFlags flags;
    EXPECT_FALSE(suite->GetSelectionTag(summary, flags));

    Link(story, 6, 12, u"A");
    EXPECT_TRUE(suite->GetSelectionTag(summary, flags)) << "the text command's round read the runs";
    EXPECT_EQ(KeyOf(summary.tag), "A");

    const plom_multitag frameTag = Tag(u"F");
    ASSERT_EQ(XPageItem(ZuPageItem(doc_, frame)).SetTag(&frameTag), kSuccess);
    summary = TagSummary{};
    flags = SelectionTagFlags{};
    EXPECT_TRUE(suite->GetSelectionTag(summary, flags));
    EXPECT_EQ(KeyOf(summary.tag), "F") << "the frame's new tag wins";
    EXPECT_EQ(flags.textSelection, 0);
}

// The tag of a text selection comes from the link runs it touches; a caret reads the run it
// stands in (the unit before it); plain text has none.
TEST_F(VellacordSuiteTextTest, SelectionTagsComeFromTheRunsTheSelectionTouches) {
    const UID story = NewStory(u"plain LINKED plain");
    Link(story, 6, 12, u"A");
    const struct {
        int32_t start, end;
        bool found;
        const char* key;
        int16_t emptyRun, partial;
    } cases[] = {
        {7, 10, true, "A", 0, 0},   // inside the run
        {3, 10, true, "A", 0, 1},   // reaching into plain text
        {9, 9, true, "A", 0, 0},    // a caret inside
        {12, 12, true, "A", 0, 0},  // a caret right after the run
        {3, 3, false, "", 0, 0},    // a caret in plain text
        {13, 16, false, "", 0, 0},  // plain text
    };
    InterfacePtr<IVellacordSuite> suite;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
        ASSERT_TRUE(Select(story, c.start, c.end));
        suite = Suite();
        TagSummary summary{};
        SelectionTagFlags flags;
        EXPECT_EQ(suite->GetSelectionTag(summary, flags), c.found);
        EXPECT_EQ(KeyOf(summary.tag), c.key);
        EXPECT_EQ(flags.textSelection, c.found ? 1 : 0);
        EXPECT_EQ(flags.emptyRun, c.emptyRun);
        EXPECT_EQ(flags.partial, c.partial);
        EXPECT_EQ(suite->CanClearTags(), c.found);
    }
}

// Tagging and clearing link runs through the selection: each request one undo step; a clear of
// part of a run clears the whole run.
TEST_F(VellacordSuiteTextTest, TaggingAndClearingTheSelectionsRunsAreOneUndoStepEach) {
    const UID story = NewStory(u"plain LINKED plain");
    Link(story, 6, 12, u"A");
    ASSERT_TRUE(Select(story, 7, 9));
    InterfacePtr<IVellacordSuite> suite = Suite();
    const std::size_t steps = UndoNames(db_).size();
    TagSummary tag{};
    tag.Start(Tag(u"B"));
    ASSERT_EQ(suite->ApplyTag(tag, 0), kSuccess);
    EXPECT_EQ(LinkAt(story, 6), "B") << "the whole run takes the tag";
    EXPECT_EQ(LinkAt(story, 11), "B");
    EXPECT_EQ(LinkAt(story, 12), "");
    ASSERT_TRUE(Select(story, 7, 9));
    EXPECT_TRUE(suite->CanClearTags());
    ASSERT_EQ(suite->ClearTags(), kSuccess);
    for (int32_t at : {6, 8, 11}) EXPECT_EQ(LinkAt(story, at), "") << at;
    std::vector<std::string> names = UndoNames(db_);
    ASSERT_EQ(names.size(), steps + 2);
    EXPECT_EQ(names[steps], "Link Text");
    EXPECT_EQ(names[steps + 1], "Clear Links");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(LinkAt(story, 8), "B");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(LinkAt(story, 8), "A");
}

// The update of a caret whose typing attributes carry a link: no anchor at the end of a run of
// that link; a U+FEFF anchor in plain text, which the update is handed.
TEST_F(VellacordSuiteTextTest, UpdatingACaretThatCarriesALinkAnchorsItOnlyOutsideTheRun) {
    RecordingFacade facade(host());
    const UID story = NewStory(u"plain LINKED plain");
    Link(story, 6, 12, u"A");
    ASSERT_TRUE(Select(story, 12, 12));
    InterfacePtr<IVellacordSuite> suite = Suite();
    ASSERT_EQ(suite->UpdateSelectionFromData(kSnapshotFileKind), kSuccess);
    EXPECT_EQ(StoryText(story), u"plain LINKED plain") << "no anchor at the run's end";

    ASSERT_TRUE(Select(story, 15, 15));
    TagSummary tag{};
    tag.Start(Tag(u"B"));
    ASSERT_EQ(suite->ApplyTag(tag, 0), kSuccess);
    ASSERT_EQ(suite->UpdateSelectionFromData(kSnapshotFileKind), kSuccess);
    EXPECT_EQ(StoryText(story), u"plain LINKED pl\uFEFFain");
    const std::vector<std::string> expected{"text " + std::to_string(story.Get()) + " 12-12", "stamp",
                                            "text " + std::to_string(story.Get()) + " 15-16"};
    EXPECT_EQ(Updates(facade), expected);
}

// Slots 19 and 20 update the container's outermost group, or a cell's table; a frame in no
// group has nothing to update, and the facade is not called with an empty reference.
TEST_F(VellacordSuiteTextTest, ContainerUpdatesReachTheGroupOrTableAndNothingElse) {
    RecordingFacade facade(host());
    UID frame;
    const UID story = NewStory(u"alone", &frame);
    ASSERT_TRUE(Select(story, 1, 1));
    InterfacePtr<IVellacordSuite> suite = Suite();
    EXPECT_FALSE(suite->CanUpdateContainer());
    EXPECT_EQ(suite->UpdateContainerFromData(kSnapshotFileKind), kSuccess);
    EXPECT_EQ(suite->UpdateDataFromContainer(kSnapshotFileKind, 1), kSuccess);
    EXPECT_TRUE(Updates(facade).empty()) << Updates(facade).front();

    UID grouped;
    const UID inGroup = NewStory(u"grouped", &grouped);
    const UID box = DocumentBuilder(db_).AddRectangle(layer_, PMRect(0, 500, 50, 550));
    const UID group = DocumentBuilder(db_).AddGroup(layer_, {grouped, box});
    ASSERT_TRUE(Select(inGroup, 1, 1));
    EXPECT_TRUE(suite->CanUpdateContainer());
    EXPECT_FALSE(suite->IsTableSelection());
    EXPECT_EQ(suite->UpdateContainerFromData(kSnapshotFileKind), kSuccess);
    EXPECT_EQ(suite->UpdateDataFromContainer(kSnapshotFileKind, 1), kSuccess);
    const std::vector<std::string> expected{"item " + std::to_string(group.Get()),
                                            "dataItem " + std::to_string(group.Get()) + " create"};
    EXPECT_EQ(Updates(facade), expected);

    // Text in a table cell: the whole table.
    facade.calls.clear();
    const UID tableStory = NewStory(u"");
    const UID table = TableBuilder(db_).Table(tableStory, 0, {{u"a1", u"a2"}, {u"b1", u"b2"}});
    ASSERT_NE(table, kInvalidUID);
    InterfacePtr<ITextModel> model(db_, tableStory, ITextModel::kIID);
    const TextIndex cell = model->GetNthThreadStart(1);
    ASSERT_TRUE(Select(tableStory, cell + 1, cell + 1));
    EXPECT_TRUE(suite->IsTableSelection());
    EXPECT_TRUE(suite->CanUpdateContainer());
    EXPECT_EQ(suite->UpdateContainerFromData(kSnapshotFileKind), kSuccess);
    EXPECT_EQ(Updates(facade), std::vector<std::string>{"item " + std::to_string(table.Get())});
}

}  // namespace
