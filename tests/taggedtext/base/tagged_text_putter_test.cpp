// The writers' base: the capacity clamp and chunks, the error that the agent latches and the
// next job clears, whole stories, the passes the flags choose, the style list with based-on
// styles first (a based-on cycle included), and page items dispatched by content kind.
#include "taggedtext/base/tagged_text_putter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/document/page_item_iterators.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/text_runs.h"
#include "framework/story/zu_story.h"
#include "host/testing/document_builder.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// A writer that writes the range's text as it is, collects the styles of its runs, writes
// each style definition as "<c:NAME>" or "<p:NAME>" and each item as "[KIND]".
class EchoPutter : public CTaggedTextPutter {
public:
    using CTaggedTextPutter::CTaggedTextPutter;

    // One override serves both passes. While IsCollecting() holds, it walks the runs of the range,
    // hands their styles to the base and puts no text; otherwise it puts the text. The flags
    // decide how many times the base calls it for a job, which is what the two counters record.
    int32_t PutStoryText(ZuStory& story, int32_t start, int32_t end) override {
        ++passes;
        if (IsCollecting()) {
            ++collectingPasses;
            ZuDocument& document = *story.GetDocument();
            // Paragraph styles are added before character styles here, yet the expected outputs
            // list character styles first, so the order between the two kinds comes from the base
            // and not from this walk.
            ZuPAttrRunIterator paragraphs(&story, start, end, 0);
            for (ZuPAttrRun* run = paragraphs.First(); run != nullptr; run = paragraphs.Next())
                AddParagraphStyle(run->GetStyle(), document);
            ZuCAttrRunIterator characters(&story, start, end);
            for (ZuCAttrRun* run = characters.First(); run != nullptr; run = characters.Next())
                AddCharacterStyle(run->GetStyle(), document);
            // Leaves before the text is read. Without this return, a job with both passes would
            // put the story's text twice.
            return error_;
        }
        // The buffer has one unit more than the range, and the loop below goes by the count
        // ReadText returns. Going by text.size() would put the spare zero unit as a character.
        std::u16string text(static_cast<std::size_t>(end - start) + 1, u'\0');
        const int32_t n = story.ReadText(start, end, text.data(), static_cast<int32_t>(text.size()));
        for (int32_t i = 0; i < n; ++i) {
            int32_t c = text[static_cast<std::size_t>(i)];
            // PutChar takes whole code points, so a surrogate pair is joined first. For D83D DE00:
            // 0x3D << 10 is 0xF400, DE00 - DC00 is 0x200, and 0x10000 + 0xF400 + 0x200 gives
            // 0x1F600. The ++i consumes the low half; a high surrogate in the last place goes out
            // as it is.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) c = 0x10000 + ((c - 0xD800) << 10) + (text[static_cast<std::size_t>(++i)] - 0xDC00);
            (void)PutChar(c);
        }
        return error_;
    }
    // Both kinds go through PutStyle, which takes the character class by reference. That works
    // because the paragraph style class derives from it; GetName() is all that is needed.
    int32_t PutCharacterStyleDefinition(ZuCharacterStyleInfo& style) override { return PutStyle("c", style); }
    int32_t PutParagraphStyleDefinition(ZuParagraphStyleInfo& style) override { return PutStyle("p", style); }
    // The name as its units (a group's path holds U+E00B).
    int32_t PutStyle(const std::string& kind, ZuCharacterStyleInfo& style) {
        (void)Put("<" + kind + ":");
        // The units go straight to PutChar because Put takes bytes: a name passed through it as
        // UTF-8 would come out as one character per byte.
        for (char16_t unit : style.GetName().Units()) (void)PutChar(unit);
        return Put(">");
    }
    // The base picks one of these five by the item's content kind, so the bracketed word in the
    // output shows which of them was reached.
    int32_t PutTextFrame(const ZuPageItem&) override { return PutItemKind("[text]"); }
    int32_t PutGraphicFrame(const ZuPageItem&) override { return PutItemKind("[graphic]"); }
    int32_t PutOtherItem(const ZuPageItem&) override { return PutItemKind("[other]"); }
    int32_t PutUnassignedFrame(const ZuPageItem&) override { return PutItemKind("[unassigned]"); }
    int32_t PutGroup(const ZuPageItem&) override { return PutItemKind("[group]"); }

    // Meant for ASCII, since each byte becomes one code point. The cast matters where char is
    // signed: a byte above 0x7F would otherwise arrive as a negative number.
    int32_t Put(const std::string& text) {
        for (char c : text) (void)PutChar(static_cast<unsigned char>(c));
        return error_;
    }
    // With the default flags an item is gone through twice, once to collect and once to write.
    // Staying silent while collecting keeps the mark from being put in both.
    int32_t PutItemKind(const std::string& text) { return IsCollecting() ? error_ : Put(text); }
    using CTaggedTextPutter::Flush;
    using CTaggedTextPutter::PutChar;

    // Counts the calls of PutStoryText in both passes, so the writing passes are passes -
    // collectingPasses, for example 2 - 1 = 1 for a job with default flags.
    int passes = 0;
    int collectingPasses = 0;
};

// Lets outputs be compared with narrow literals and be readable when a comparison fails.
std::string Utf8(const std::u16string& text) { return PMString(text).GetUTF8String(); }

class TaggedTextPutterTest : public StoryFixture {};

TEST_F(TaggedTextPutterTest, TheCapacityIsClampedAndOutputComesInChunksOfIt) {
    // Pairs of the capacity asked for and the one granted. Below 256, zero and -1 included, the
    // result is 256; above 1024 it is 1024; the two bounds and a value between them are kept.
    const std::pair<int32_t, int32_t> clamps[] = {{100, 256}, {5000, 1024}, {-1, 256}, {0, 256},
                                                  {256, 256}, {700, 700},   {1024, 1024}};
    TextBuilder b(db_);
    // 3,000 units are more than the largest capacity, so each row needs several chunks and shows
    // the clamped size at work, not just in GetCapacity().
    const ZuRefPtr<ZuStory> story = Story(b.Story(std::u16string(3000, u'x')));
    for (const auto& [asked, capacity] : clamps) {
        SCOPED_TRACE(asked);
        EchoPutter putter(asked);
        putter.SetFlags(CTaggedTextPutter::kFlagNoStylePass);
        EXPECT_EQ(putter.GetCapacity(), capacity);
        EXPECT_EQ(putter.GetFlags(), CTaggedTextPutter::kFlagNoStylePass);
        EXPECT_EQ(putter.GetEncoding(), kZuEncodingWindows1252);
        CollectingPutAgent agent;
        EXPECT_EQ(putter.PutStory(*story, 0, 0, &agent), 0);
        // Full chunks first, then the rest: 700 gives four of 700 and one of 200, 256 gives eleven
        // of 256 and one of 184, 1024 gives two of 1024 and one of 952.
        std::vector<int32_t> chunks(3000 / static_cast<std::size_t>(capacity), capacity);
        // A length that divides evenly must not expect an empty chunk at the end.
        if (3000 % capacity != 0) chunks.push_back(3000 % capacity);
        EXPECT_EQ(agent.ChunkSizes(), chunks);
        EXPECT_EQ(agent.Output(), std::u16string(3000, u'x'));
    }
}

TEST_F(TaggedTextPutterTest, ACodePointAboveTheBasicPlaneIsNeverSplitBetweenChunks) {
    TextBuilder b(db_);
    // After 255 units a buffer of 256 has room for one more, but U+1F600 needs two. The buffer is
    // therefore flushed one unit short, and the pair and the "b" make up the next chunk: 255, then
    // 3.
    const std::u16string text = std::u16string(255, u'a') + u"\U0001F600" + u"b";
    const ZuRefPtr<ZuStory> story = Story(b.Story(text));
    EchoPutter putter(256);
    putter.SetFlags(CTaggedTextPutter::kFlagNoStylePass);
    CollectingPutAgent agent;
    EXPECT_EQ(putter.PutStory(*story, 0, 0, &agent), 0);
    EXPECT_EQ(agent.ChunkSizes(), (std::vector<int32_t>{255, 3}));
    EXPECT_EQ(agent.Output(), text);
}

TEST_F(TaggedTextPutterTest, StartEqualToEndWritesTheWholeStoryWithoutItsFinalReturn) {
    TextBuilder b(db_);
    // The text is 11 units long, and the story's own final return follows it at index 11. That
    // return must not appear in the output.
    const ZuRefPtr<ZuStory> story = Story(b.Story(u"Hello\rWorld"));
    struct Case {
        int32_t start, end;
        std::u16string text;
    };
    // An equal start and end means the whole story wherever they lie, hence the case 4-4 beside
    // 0-0. Otherwise the end is exclusive: 0-5 stops before the return at index 5, and 6-11 stops
    // before the final return.
    for (const Case& c : {Case{0, 0, u"Hello\rWorld"}, Case{4, 4, u"Hello\rWorld"}, Case{0, 5, u"Hello"},
                          Case{6, 11, u"World"}}) {
        SCOPED_TRACE(::testing::Message() << c.start << "-" << c.end);
        EchoPutter putter(-1);
        putter.SetFlags(CTaggedTextPutter::kFlagNoStylePass);
        CollectingPutAgent agent;
        EXPECT_EQ(putter.PutStory(*story, c.start, c.end, &agent), 0);
        EXPECT_EQ(agent.Output(), c.text);
    }
    // Without an agent nothing is handed anywhere and nothing fails.
    EchoPutter putter(-1);
    EXPECT_EQ(putter.PutStory(*story, 0, 0, nullptr), 0);
}

TEST_F(TaggedTextPutterTest, TheFlagsChooseThePasses) {
    TextBuilder b(db_);
    const UID strong = b.CharacterStyle("Strong");
    const UID quote = b.ParagraphStyle("Quote");
    // No run uses this style, so it must be absent from every expected output below: without
    // kFlagAllDocumentStyles, definitions come from the styles collected in the runs.
    b.CharacterStyle("Unused");
    const UID story = b.Story(u"ab\rcd");
    // Start and count, not start and end: this run is the "b" at index 1, and the next one is the
    // "cd" at indexes 3 and 4. The first paragraph stays in the default style, which is why that
    // style is among the expected definitions.
    ASSERT_EQ(b.CharacterRun(story, 1, 1, strong), kSuccess);
    ASSERT_EQ(b.ParagraphRun(story, 3, 2, quote), kSuccess);
    const ZuRefPtr<ZuStory> s = Story(story);
    struct Case {
        const char* name;
        int32_t flags;
        int passes, collecting;
        std::string output;
    };
    // Character definitions come before paragraph definitions. The characters outside the Strong
    // run add no <c:...> of their own.
    const Case cases[] = {
        {"style pass, then text", 0, 2, 1, "<c:Strong><p:[Default Paragraph Style]><p:Quote>ab\rcd"},
        {"no style pass", CTaggedTextPutter::kFlagNoStylePass, 1, 0, "ab\rcd"},
        {"styles only", CTaggedTextPutter::kFlagStylesOnly, 1, 1, "<c:Strong><p:[Default Paragraph Style]><p:Quote>"},
        {"styles only wins over no style pass", CTaggedTextPutter::kFlagStylesOnly | CTaggedTextPutter::kFlagNoStylePass,
         1, 1, "<c:Strong><p:[Default Paragraph Style]><p:Quote>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EchoPutter putter(-1);
        putter.SetFlags(c.flags);
        CollectingPutAgent agent;
        EXPECT_EQ(putter.PutStory(*s, 0, 0, &agent), 0);
        // The counts tell apart jobs that the output alone cannot: they show that kFlagStylesOnly
        // leaves out the writing pass altogether, not that it writes and discards.
        EXPECT_EQ(putter.passes, c.passes);
        EXPECT_EQ(putter.collectingPasses, c.collecting);
        EXPECT_EQ(Utf8(agent.Output()), c.output);
    }
}

TEST_F(TaggedTextPutterTest, AllDocumentStylesComeWithTheirBasedOnStylesFirstEvenInACycle) {
    TextBuilder b(db_);
    // In document order: Derived's base comes first; Early is then made to rest on Late, which
    // comes after it; X and Y rest on each other.
    const UID base = b.CharacterStyle("Base");
    b.CharacterStyle("Derived", base);
    const UID early = b.CharacterStyle("Early");
    const UID late = b.CharacterStyle("Late");
    // In document order Early would be written before Late. The forced link must turn them round,
    // so that a definition does not name a base that has yet to be defined.
    ASSERT_TRUE(b.ForceBasedOn(early, late));
    const UID x = b.CharacterStyle("X");
    const UID y = b.CharacterStyle("Y", x);
    // Closes the loop X to Y to X. Writing X asks for Y first, and Y asks for X, which is already
    // under way, so Y is written and then X. A writer that did not remember the styles it had
    // begun would recurse without end.
    ASSERT_TRUE(b.ForceBasedOn(x, y));
    const UID group = b.StyleGroup(kParagraphStyleKind, "Heads");
    const UID title = b.ParagraphStyle("Title", b.DefaultParagraphStyle(), {}, group);
    b.ParagraphStyle("Sub", title, {}, group);
    const ZuRefPtr<ZuStory> s = Story(b.Story(u"plain"));

    EchoPutter putter(-1);
    // The story's plain text uses none of the styles made above, so their presence in the output
    // is due to kFlagAllDocumentStyles. kFlagStylesOnly keeps the story's text out of the
    // comparison.
    putter.SetFlags(CTaggedTextPutter::kFlagAllDocumentStyles | CTaggedTextPutter::kFlagStylesOnly);
    CollectingPutAgent agent;
    EXPECT_EQ(putter.PutStory(*s, 0, 0, &agent), 0);
    EXPECT_EQ(Utf8(agent.Output()),
              "<c:Base><c:Derived><c:Late><c:Early><c:Y><c:X>"
              "<p:[Default Paragraph Style]><p:Heads\uE00BTitle><p:Heads\uE00BSub>")
        << "styles of a group are named by their full paths";
}

TEST_F(TaggedTextPutterTest, AnAgentErrorIsLatchedForTheJobAndClearedByTheNext) {
    TextBuilder b(db_);
    const ZuRefPtr<ZuStory> story = Story(b.Story(std::u16string(600, u'q')));
    EchoPutter putter(256);
    putter.SetFlags(CTaggedTextPutter::kFlagNoStylePass);
    CollectingPutAgent failing;
    // The first PutText call answers 9. The number is the agent's own, and PutStory must return it
    // unchanged.
    failing.FailPutTextOnCall(1, 9);
    EXPECT_EQ(putter.PutStory(*story, 0, 0, &failing), 9);
    EXPECT_EQ(putter.GetError(), 9);
    // The agent records the size of the refused chunk but does not add its text to Output(), so
    // one chunk is seen here while the output below is empty.
    EXPECT_EQ(failing.ChunkSizes(), std::vector<int32_t>{256}) << "nothing reaches the agent after its error";
    EXPECT_EQ(failing.Output(), u"");
    // Writes after the error neither reach an agent nor change the error.
    EXPECT_EQ(putter.PutChar('z'), 9);
    EXPECT_EQ(putter.Flush(), 9);

    CollectingPutAgent next;
    EXPECT_EQ(putter.PutStory(*story, 0, 0, &next), 0) << "a new job starts without the old error";
    EXPECT_EQ(next.Output(), std::u16string(600, u'q'));
    EXPECT_EQ(next.ChunkSizes(), (std::vector<int32_t>{256, 256, 88}));

    // An error on a later call keeps what went before.
    CollectingPutAgent late;
    // Of the chunks 256, 256 and 88 the second is refused. The first stays with the agent and the
    // third is not offered, so there are two calls and 256 units of output.
    late.FailPutTextOnCall(2, 4);
    EXPECT_EQ(putter.PutStory(*story, 0, 0, &late), 4);
    EXPECT_EQ(late.Output(), std::u16string(256, u'q'));
    EXPECT_EQ(late.Calls(PutSlot::kPutText), 2);
}

class TaggedTextPutterItemsTest : public TaggedTextPutterTest {
protected:
    // The base fixture is set up first, because the builders below work on its db_. The items are
    // added in the order in which PutChildItems is later expected to write them.
    void SetUp() override {
        TaggedTextPutterTest::SetUp();
        DocumentBuilder d(db_);
        d.AddLayer("Layer 1");
        layer_ = d.SpreadLayer(d.AddSpread(1));
        unassigned_ = d.AddFrame(layer_, PMRect(0, 0, 100, 100));
        graphic_ = d.AddFrame(layer_, PMRect(0, 200, 100, 300), DocumentBuilder::FrameKind::kGraphic);
        // Made like unassigned_, without a kind; the graphics placed in it are what change its
        // dispatch. Although it also holds an image, it is expected to be written as "[other]" and
        // not as "[graphic]".
        other_ = d.AddFrame(layer_, PMRect(200, 0, 300, 100));
        d.AddOtherGraphic(other_, PMRect(0, 0, 10, 10));
        d.AddImage(other_, 10, 10);
        // These two go into the group and must not show up by themselves: a group is written as a
        // single "[group]", and its members are left to PutGroup.
        const UID first = d.AddFrame(layer_, PMRect(400, 0, 500, 100));
        const UID second = d.AddFrame(layer_, PMRect(400, 200, 500, 300), DocumentBuilder::FrameKind::kGraphic);
        group_ = d.AddGroup(layer_, {first, second});
        text_ = TextBuilder(db_).TextFrame(layer_, PMRect(600, 0, 700, 100));
    }
    // The UID is not checked here, so the tests can also make items that the putter has to refuse.
    ZuPageItem Item(UID uid) const { return ZuPageItem(document_, uid); }

    UID layer_, unassigned_, graphic_, other_, group_, text_;
};

TEST_F(TaggedTextPutterItemsTest, ItemsAreFramedByTheAgentAndDispatchedByContentKind) {
    // A UID that exists in the document but is not a page item. It gets past the first check, so
    // BeginItem is called, and is then refused during the first pass: one BeginItem line and no
    // EndItem.
    const UID documentLayer = document_->GetFirstLayer();
    struct Case {
        const char* name;
        ZuPageItem item;
        int32_t result;
        std::string output;
        std::vector<std::string> lines;
    };
    // PutText comes last because the short text waits in the buffer until the job ends, after both
    // passes. Its length differs between the rows, so "x" holds its place until the loop fills it
    // in.
    const auto framed = [](UID uid) {
        const std::string n = "#" + std::to_string(uid.Get());
        // The collection pass and the writing pass each frame the item.
        return std::vector<std::string>{"BeginItem " + n, "EndItem " + n, "BeginItem " + n, "EndItem " + n, "PutText " +
                                        std::string("x")};
    };
    const Case cases[] = {
        {"unassigned", Item(unassigned_), 0, "[unassigned]", framed(unassigned_)},
        {"graphic", Item(graphic_), 0, "[graphic]", framed(graphic_)},
        {"other", Item(other_), 0, "[other]", framed(other_)},
        {"group", Item(group_), 0, "[group]", framed(group_)},
        {"text", Item(text_), 0, "[text]", framed(text_)},
        {"UID 0", Item(kInvalidUID), CTaggedTextPutter::kResultInvalidItem, "", {}},
        {"no document", ZuPageItem(nullptr, unassigned_), CTaggedTextPutter::kResultInvalidItem, "", {}},
        {"neither of the kinds nor another item", Item(documentLayer), CTaggedTextPutter::kResultUnwritableItem, "",
         {"BeginItem #" + std::to_string(documentLayer.Get())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EchoPutter putter(-1);
        CollectingPutAgent agent;
        EXPECT_EQ(putter.PutItem(c.item, &agent), c.result);
        EXPECT_EQ(Utf8(agent.Output()), c.output);
        std::vector<std::string> lines = c.lines;
        // Puts the real length in place of the "x": "[unassigned]" has 12 units, so the line
        // becomes "PutText 12". The empty() test is needed because the rows refused at once expect
        // no lines, and back() on an empty vector is undefined.
        if (!lines.empty() && lines.back() == "PutText x") lines.back() = "PutText " + std::to_string(c.output.size());
        EXPECT_EQ(agent.Lines(), lines);
    }
}

TEST_F(TaggedTextPutterItemsTest, AnAgentThatRefusesAnItemGetsNoEndItem) {
    EchoPutter putter(-1);
    CollectingPutAgent refusing;
    refusing.SetResult(PutSlot::kBeginItem, 5);
    EXPECT_EQ(putter.PutItem(Item(graphic_), &refusing), 5);
    EXPECT_EQ(refusing.Lines(), std::vector<std::string>{"BeginItem #" + std::to_string(graphic_.Get())});
    EXPECT_EQ(refusing.Output(), u"");

    CollectingPutAgent ending;
    // Answers 6 on the second EndItem call, the one of the writing pass. By then "[graphic]" has
    // been put, but its 9 units are still in the buffer, so they do not reach the agent.
    ending.SetResult(PutSlot::kEndItem, 6, 2);
    EXPECT_EQ(putter.PutItem(Item(graphic_), &ending), 6);
    EXPECT_EQ(ending.Output(), u"") << "the text written before EndItem's error is dropped";

    CollectingPutAgent fine;
    EXPECT_EQ(putter.PutItem(Item(graphic_), &fine), 0) << "the next job starts clean";
    EXPECT_EQ(Utf8(fine.Output()), "[graphic]");
}

TEST_F(TaggedTextPutterItemsTest, ChildItemsAreWrittenInOrderUntilOneFails) {
    EchoPutter putter(-1);
    // With one pass an item gets one BeginItem call, so the number of a call is also the number of
    // the item. The refusal on call 3 below relies on this.
    putter.SetFlags(CTaggedTextPutter::kFlagNoStylePass);
    InterfacePtr<IHierarchy> layer(db_, layer_);
    K2ChildItemIterator items(document_, layer);
    CollectingPutAgent agent;
    EXPECT_EQ(putter.PutChildItems(items, &agent), 0);
    EXPECT_EQ(Utf8(agent.Output()), "[unassigned][graphic][other][group][text]");

    CollectingPutAgent refusing;
    // The third item is refused after two have been written. Their 21 units,
    // "[unassigned][graphic]", are still buffered, since all the children share one job, and are
    // dropped with the error.
    refusing.SetResult(PutSlot::kBeginItem, 8, 3);
    // The first iterator has been run to its end, so the second job needs a fresh one.
    K2ChildItemIterator again(document_, layer);
    EXPECT_EQ(putter.PutChildItems(again, &refusing), 8);
    EXPECT_EQ(refusing.Calls(PutSlot::kBeginItem), 3);
    EXPECT_EQ(refusing.Output(), u"");
}

}  // namespace
