// The translators' test kit itself: streams that read back every byte form, the agents' lines
// and answers, the story-building agent, and the diff of golden files.
#include "tests/support/tagged_text_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/story/attribute_sets.h"
#include "framework/text/text_stream.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/story_building_agent.h"

namespace {

// Drains a stream into UTF-16 units so that the result can be compared with the u16string it was
// made from. A negative value from GetChar ends the loop, while a zero character is kept as text.
std::u16string ReadAll(ZuTextStream& stream) {
    std::u16string out;
    for (int32_t c; (c = stream.GetChar()) >= 0;) {
        if (c > 0xFFFF) {
            // Splits a code point above the BMP into its surrogate pair: 0x1F600 less 0x10000 is
            // 0xF600, whose upper bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

TEST(TaggedTextKitTest, EveryByteFormReadsBackAsItsText) {
    // Both 8-bit code pages hold every character of this text. The two added to the wide text
    // would come back as "?" from them, so only the Unicode forms get it.
    const std::u16string text = u"<ANSI-WIN>caf\u00E9 \u20AC 5\r\u2014";
    const std::u16string wide = text + u" \U0001F600 \u4E2D";
    for (TaggedTextForm form : kTaggedTextForms) {
        SCOPED_TRACE(TaggedTextFormName(form));
        const bool eightBit = form == TaggedTextForm::kWindows1252 || form == TaggedTextForm::kMacRoman;
        const std::u16string& given = eightBit ? text : wide;
        TaggedTextSource source = TaggedTextSource::FromText(given, form);
        EXPECT_EQ(ReadAll(source.Stream()), given);
    }
    EXPECT_EQ(EncodeTaggedText(u"\u00E9\u4E2D", TaggedTextForm::kWindows1252), "\xE9?");
    EXPECT_EQ(EncodeTaggedText(u"\u00E9", TaggedTextForm::kMacRoman), "\x8E");
    // The literal is split because the "a" would otherwise be read as another digit of the hex
    // escape.
    EXPECT_EQ(EncodeTaggedText(u"a", TaggedTextForm::kUtf8Bom), "\xEF\xBB\xBF" "a");
    // The length is given because the bytes contain a zero, where a plain C string would end.
    EXPECT_EQ(EncodeTaggedText(u"a", TaggedTextForm::kUtf16BeBom), std::string("\xFE\xFF\0a", 4));
    EXPECT_EQ(EncodeTaggedText(u"a", TaggedTextForm::kUtf16Le), std::string("a\0", 2));
    TaggedTextSource units = TaggedTextSource::FromUnits(wide);
    EXPECT_EQ(ReadAll(units.Stream()), wide);
    TaggedTextSource moved = std::move(units);
    // Two bytes per UTF-16 unit, so the surrogate pair counts as four. The source moved from is
    // not used again.
    EXPECT_EQ(moved.Bytes().size(), wide.size() * 2);
}

TEST(TaggedTextKitTest, TheRecordingAgentWritesCanonicalLinesAndAnswersAsTold) {
    RecordingScanAgent agent;
    agent.SetResult(ScanSlot::kReportError, 2);
    agent.SetResult(ScanSlot::kCellStart, 9, 2);
    // Six units, as the last character is a surrogate pair, yet the log shows it as one code
    // point. No BeginText came before, so the line carries no P= or C= part.
    EXPECT_EQ(agent.Text(u"a\"\\\u00E9\U0001F600", 6), 0);
    EXPECT_EQ(agent.ReportError(46, u"a b", 0), 2);
    // A null tag text is logged as a bare "-", which sets it apart from quoted text.
    EXPECT_EQ(agent.ReportError(2, nullptr, 7), 2);
    int32_t code = 0xE9;
    EXPECT_EQ(agent.SpecialCharacter(code), 0);
    EXPECT_EQ(agent.CellStart(), 0);
    EXPECT_EQ(agent.CellStart(), 9);
    EXPECT_EQ(agent.CellStart(), 0);
    const int32_t numbers[] = {1, 2};
    EXPECT_EQ(agent.ItemGroup(numbers, 2), 0);
    EXPECT_EQ(agent.TaggedData(0x416D411A, u"x", 1), 0);
    EXPECT_EQ(agent.Log(),
              "Text \"a\\\"\\\\\\u{00E9}\\u{1F600}\"\n"
              "ReportError 46 \"a b\" 0\n"
              "ReportError 2 - 7\n"
              "SpecialCharacter U+00E9\n"
              "CellStart\nCellStart\nCellStart\n"
              "ItemGroup [1,2]\n"
              "TaggedData 0x416D411A \"x\"\n");
    EXPECT_EQ(agent.Calls(ScanSlot::kCellStart), 3);
    EXPECT_EQ(agent.TextChunkSizes(), std::vector<int32_t>{6});
    agent.Clear();
    EXPECT_EQ(agent.Log(), "");
    EXPECT_EQ(agent.CellStart(), 0) << "the calls are counted anew after Clear";
    // The rule for the second call outlives Clear, so it fires again once the count has restarted.
    EXPECT_EQ(agent.CellStart(), 9);

    RecordingScanAgent counting(RecordingScanAgent::Mode::kCountOnly);
    EXPECT_EQ(counting.Text(u"abc", 3), 0);
    EXPECT_EQ(counting.TextUnits(), 3);
    EXPECT_TRUE(counting.Lines().empty());
    EXPECT_EQ(counting.DeliveredText(), u"");
}

TEST(TaggedTextKitTest, TheCollectingAgentFailsOnTheCallItIsTold) {
    CollectingPutAgent agent;
    agent.FailPutTextOnCall(2, 28);
    EXPECT_EQ(agent.PutText(u"ab", 2), 0);
    // The failing call's text is missing from the output, but its size and line are still
    // recorded.
    EXPECT_EQ(agent.PutText(u"cd", 2), 28);
    EXPECT_EQ(agent.PutText(u"e", 1), 0);
    EXPECT_EQ(agent.Output(), u"abe");
    EXPECT_EQ(agent.ChunkSizes(), (std::vector<int32_t>{2, 2, 1}));
    EXPECT_EQ(agent.Lines(), (std::vector<std::string>{"PutText 2", "PutText 2", "PutText 1"}));
}

TEST(TaggedTextKitTest, TheDiffShowsWhatChanged) {
    EXPECT_EQ(ReadableDiff("a\nb\n", "a\nb\n"), "");
    // Unchanged lines stay as context, and the added line takes its number, 5, from the actual
    // text.
    EXPECT_EQ(ReadableDiff("a\nb\nc\nd\n", "a\nB\nc\nd\ne\n"),
              "--- expected\n+++ actual\n 1: a\n+2: B\n-2: b\n 3: c\n 4: d\n+5: e\n");
    EXPECT_EQ(ReadableDiff("a\n", "a"), "--- expected\n+++ actual\n+1: a  (no final line end)\n-1: a\n");
    // Holds only while VC_UPDATE_GOLDEN is not set to 1; with it the call would write the file and
    // answer empty.
    EXPECT_NE(CompareWithGolden("taggedtext/no-such-golden.log", "x").find("VC_UPDATE_GOLDEN=1"), std::string::npos);
}

class StoryBuildingAgentTest : public StoryFixture {};

// Text receives no attributes, so the agent has to read them from the manager given to BeginText.
// Changes made between calls must therefore affect only the text that follows.
TEST_F(StoryBuildingAgentTest, TheStoryTakesTheTextAndTheAttributesInForce) {
    TextBuilder b(db_);
    const UID quote = b.ParagraphStyle("Quote");
    const UID strong = b.CharacterStyle("Strong");
    ZuTextAttributeMgr attributes(document_);
    StoryBuildingAgent agent(db_);
    EXPECT_EQ(agent.BeginText(attributes), 0);
    EXPECT_EQ(agent.Text(u"ab", 2), 0);
    ASSERT_TRUE(attributes.CharacterHalf().ApplyStyle(strong));
    EXPECT_EQ(agent.Text(u"cd\r", 3), 0);
    // Comes before the Quote style is applied, so the first paragraph keeps the default style.
    EXPECT_EQ(agent.EndParagraph(attributes), 0);
    ASSERT_TRUE(attributes.ParagraphHalf().ApplyStyle(quote));
    attributes.CharacterHalf().SetStyle(kInvalidUID);
    attributes.ApplyAttribute(RealAttr(kTextAttrPointSizeBoss, 20).forget(), kTextAttrPointSizeBoss);
    EXPECT_EQ(agent.Text(u"ef", 2), 0);
    EXPECT_EQ(agent.EndText(attributes), 0);
    const UID story = agent.Story();
    ASSERT_NE(story, kInvalidUID);
    EXPECT_EQ(agent.Build(), story) << "built once";
    // Seven units were delivered; the eighth is the paragraph end that closes the story.
    EXPECT_EQ(Text(story), u"abcd\ref\r");
    // Runs read as start+length, so 5+3 covers "ef" and the closing paragraph end.
    EXPECT_EQ(Runs(story, kParaAttrStrandBoss), "0+5:[Default Paragraph Style]{} 5+3:Quote{}");
    // The delivered "\r" takes Strong with "cd", while the closing one at 7 has no point size
    // override.
    EXPECT_EQ(Runs(story, kCharAttrStrandBoss),
              "0+2:[Root Character Style]{} 2+3:Strong{} 5+2:[Root Character Style]{pointsize} 7+1:[Root Character Style]{}");
    EXPECT_EQ(Check(story), "");
}

}  // namespace
