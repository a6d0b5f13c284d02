// The host's tagged-text writer: its cases as one table of stories and expected text, the
// UTF-8 of the values through TagXferAgent, and the agent's errors.
#include "taggedtext/host/indesign_tag_putter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "host/testing/resource_builder.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// Both sides of a comparison go through this conversion, so a failed expectation prints characters
// a person can read, not lists of 16-bit units.
std::string Utf8(const std::u16string& text) { return PMString(text).GetUTF8String(); }

// A writer whose value decoding a test can drive without a story.
class OpenPutter : public InDesignTagPutter {
public:
    // The size of -1 picks the default buffer, which ItsUsersBufferSizeGivesTheDefaultBuffer pins
    // at 256 units.
    OpenPutter() : InDesignTagPutter(-1) {}
    // Sets the agent without a PutStory call. It has to come before the first value is written,
    // and the agent must outlive the putter's use of it, since only the pointer is kept.
    void Begin(ITagPutterAgent* agent) { agent_ = agent; }
    // Flush hands the buffered units to the agent. Without this call a short value would stay in
    // the buffer and the agent's output would be empty.
    int32_t End() { return Flush(); }
};

class InDesignTagPutterTest : public StoryFixture {
protected:
    void SetUp() override {
        // The base set-up comes first because everything below is added to the fixture's db_.
        StoryFixture::SetUp();
        TextBuilder b(db_);
        // The 10 pt here is what makes a 14 pt character run an override: the size differs from
        // what the paragraph style implies, so the writer has to give it a tag.
        text_ = b.ParagraphStyle("Text", b.DefaultParagraphStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 10)}));
        // The style sets the underline and no size. A run in "Emphasis" at 14 pt therefore needs
        // both the style's tag and a size tag.
        emphasis_ = b.CharacterStyle("Emphasis", kInvalidUID, Attrs({ToggleAttr(kTextAttrUnderlineBoss, true)}));
        const UID group = b.StyleGroup(kParagraphStyleKind, "G");
        // Gives a style path with two kinds of colon, the one between group and name and the one
        // inside the name. The writer has to keep them apart.
        colon_ = b.ParagraphStyle("A:B", kInvalidUID, {}, group);
        red_ = ResourceBuilder(db_).AddProcessSwatch("Red", kPMCsCalCMYK, {0, 1, 1, 0});
    }
    // The output of a putter with the flags and encoding over a range.
    std::u16string Write(UID story, int32_t start, int32_t end, int32_t flags,
                         ZuTextEncoding encoding = kZuEncodingWindows1252, int32_t* result = nullptr) {
        // A new putter for each call, so no error, flag or buffered text passes from one case to
        // the next.
        InDesignTagPutter putter(-1);
        putter.SetFlags(flags);
        putter.SetEncoding(encoding);
        CollectingPutAgent agent;
        const ZuRefPtr<ZuStory> s = Story(story);
        const int32_t r = putter.PutStory(*s, start, end, &agent);
        // A caller that asks for the result judges it itself; for the others a nonzero answer
        // fails here.
        if (result != nullptr) *result = r;
        else EXPECT_EQ(r, 0);
        return agent.Output();
    }

    UID text_, emphasis_, colon_, red_;
};

// Leaves out the style pass, which would ask the agent for the paragraph attributes once more
// before the text is written.
constexpr int32_t kNoPass = CTaggedTextPutter::kFlagNoStylePass;
// Tells the writer that the attributes of the first paragraph and of the first run already hold
// where the text will go, so uniform text comes out with no tag in front.
constexpr int32_t kInForce = kNoPass | InDesignTagPutter::kFlagFirstParagraphInForce | InDesignTagPutter::kFlagFirstRunInForce;
constexpr int32_t kShort = InDesignTagPutter::kFlagShortNames;
constexpr int32_t kNoText = InDesignTagPutter::kFlagNoText;
constexpr int32_t kEvery = InDesignTagPutter::kFlagEveryParagraph;

TEST_F(InDesignTagPutterTest, TheWritersCases) {
    TextBuilder b(db_);
    // The encoding and the range stand last with defaults, so most rows leave them out. A start
    // and end of 0 mean the whole story, not an empty range.
    struct Case {
        const char* name;
        // The story is built when its row runs, not when the table is made, so a failure while
        // building it is reported under that row's name.
        std::function<UID()> story;
        int32_t flags;
        std::u16string expected;
        ZuTextEncoding encoding = kZuEncodingWindows1252;
        int32_t start = 0, end = 0;
    };
    // "Hello" in "Text", centred, underlined by "Emphasis" and 14 pt.
    const auto styled = [&] {
        const UID s = b.Story(u"Hello");
        // Alignment 1 is written as Center; the rows further down that use 2 expect Right.
        EXPECT_EQ(b.ParagraphRun(s, 0, 5, text_, Attrs({EnumAttr(kTextAttrAlignmentBoss, 1)})), kSuccess);
        EXPECT_EQ(b.CharacterRun(s, 0, 5, emphasis_, Attrs({RealAttr(kTextAttrPointSizeBoss, 14)})), kSuccess);
        return s;
    };
    // The view is copied into the function but not its characters, so the text passed in must live
    // as long as the table. String literals do. The builder is held by reference and must outlive
    // the table too.
    const auto plain = [&](std::u16string_view text) { return [&b, text] { return b.Story(text); }; };
    // "abc" whose "ab" is 14 pt.
    const auto sizeEndsInside = [&] {
        const UID s = b.Story(u"abc");
        // The run covers units 0 and 1 and uses the root character style, so "c" differs from "ab"
        // in its size alone. That is why the expected text has an empty cSize tag before "c" and
        // no style tag.
        EXPECT_EQ(b.CharacterRun(s, 0, 2, b.RootCharacterStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 14)})), kSuccess);
        return s;
    };
    const Case cases[] = {
        {"uniform text with its attributes in force gives no tag", styled, kInForce, u"Hello"},
        {"the paragraph's style and overrides, then the run's that differ from what the paragraph implies", styled,
         kNoPass, u"<ParaStyle:Text><pTextAlignment:Center><CharStyle:Emphasis><cSize:14>Hello"},
        {"short names", styled, kNoPass | kShort, u"<pstyle:Text><pta:Center><cstyle:Emphasis><cs:14>Hello"},
        {"the first paragraph in force still writes the run", styled,
         kNoPass | InDesignTagPutter::kFlagFirstParagraphInForce, u"<CharStyle:Emphasis><cSize:14>Hello"},
        {"the default character style after another",
         [&] {
             // Only "a" gets the style. "b" falls back to the default, which is written as a tag
             // with an empty name.
             const UID s = b.Story(u"ab");
             EXPECT_EQ(b.CharacterRun(s, 0, 1, emphasis_), kSuccess);
             return s;
         },
         kNoPass, u"<ParaStyle:><CharStyle:Emphasis>a<CharStyle:>b"},
        {"an override that ends inside a paragraph is reset", sizeEndsInside, kNoPass,
         u"<ParaStyle:><cSize:14>ab<cSize:>c"},
        {"a style change writes the overrides again, as the reader clears them",
         [&] {
             const UID s = b.Story(u"ab");
             // Both runs are 14 pt, yet the size is expected twice. Comparing the sizes of the two
             // runs alone would leave it out for "b", and a reader would then lose it at the style
             // tag.
             const AttributeBossList big = Attrs({RealAttr(kTextAttrPointSizeBoss, 14)});
             EXPECT_EQ(b.CharacterRun(s, 0, 1, emphasis_, big), kSuccess);
             EXPECT_EQ(b.CharacterRun(s, 1, 1, b.RootCharacterStyle(), big), kSuccess);
             return s;
         },
         kNoPass, u"<ParaStyle:><CharStyle:Emphasis><cSize:14>a<CharStyle:><cSize:14>b"},
        {"a style of a group with a colon in its name",
         [&] {
             // The path is escaped in two steps. The colon inside the name gets a backslash,
             // giving G:A\:B, and then the whole value is escaped for the tag, giving G\:A\\\:B.
             const UID s = b.Story(u"x");
             EXPECT_EQ(b.ParagraphRun(s, 0, 1, colon_), kSuccess);
             return s;
         },
         kNoPass, u"<ParaStyle:G\\:A\\\\\\:B>x"},
        {"only tags", sizeEndsInside, kNoPass | kNoText, u"<ParaStyle:><cSize:14><cSize:>"},
        {"a swatch by its name",
         [&] {
             const UID s = b.Story(u"r");
             // The attribute holds the swatch's UID, while the tag must carry its name, since a
             // UID means nothing in another document.
             EXPECT_EQ(b.CharacterRun(s, 0, 1, b.RootCharacterStyle(), Attrs({UIDAttr(kTextAttrFillColorBoss, red_)})),
                       kSuccess);
             return s;
         },
         kNoPass | kShort, u"<pstyle:><ccolor:Red>r"},
        {"every paragraph run gets all its tags, the character overrides reset after a styled one",
         [&] {
             // The return belongs to the first paragraph, so the paragraph runs are 0+2 and 2+1.
             // The underline is one run across both, but the writer closes it before the second
             // paragraph's tags and opens it again after them.
             const UID s = b.Story(u"a\rb");
             EXPECT_EQ(b.ParagraphRun(s, 0, 2, text_), kSuccess);
             EXPECT_EQ(b.ParagraphRun(s, 2, 1, text_, Attrs({EnumAttr(kTextAttrAlignmentBoss, 2)})), kSuccess);
             EXPECT_EQ(b.CharacterRun(s, 0, 3, b.RootCharacterStyle(), Attrs({ToggleAttr(kTextAttrUnderlineBoss, true)})),
                       kSuccess);
             return s;
         },
         kNoPass | kEvery,
         u"<ParaStyle:Text><cUnderline:1>a\r<cUnderline:><ParaStyle:Text><pTextAlignment:Right><cUnderline:1>b"},
        {"paragraphs of one look are one paragraph run, even with every paragraph run tagged",
         [&] {
             // The two paragraphs have the same style and no overrides, so they form one run. The
             // flag works on paragraph runs and not on returns, so no second tag appears.
             const UID s = b.Story(u"a\rb");
             EXPECT_EQ(b.ParagraphRun(s, 0, 3, text_), kSuccess);
             return s;
         },
         kNoPass | kEvery, u"<ParaStyle:Text>a\rb"},
        {"paragraphs of one style share their tags",
         [&] {
             // The same two paragraph runs as in the row for kEvery, here without that flag: the
             // style already holds, so only the alignment that differs is written.
             const UID s = b.Story(u"a\rb");
             EXPECT_EQ(b.ParagraphRun(s, 0, 2, text_), kSuccess);
             EXPECT_EQ(b.ParagraphRun(s, 2, 1, text_, Attrs({EnumAttr(kTextAttrAlignmentBoss, 2)})), kSuccess);
             return s;
         },
         kNoPass, u"<ParaStyle:Text>a\r<pTextAlignment:Right>b"},
        {"escapes", plain(u"a<b>c\\d"), kNoPass, u"<ParaStyle:>a\\<b\\>c\\\\d"},
        {"tab and return as they are, a line feed and other controls by code", plain(u"a\tb\rc\nd\x01"), kNoPass,
         u"<ParaStyle:>a\tb\rc<0x000A>d<0x0001>"},
        {"page number and section marker by code", plain(u"\x18\x19"), kNoPass, u"<ParaStyle:><0x0018><0x0019>"},
        {"an anchored object writes nothing", plain(u"a\uFFFCb"), kNoPass, u"<ParaStyle:>ab"},
        {"ASCII codes all above U+007E", plain(u"\u00E9\u007F"), kNoPass, u"<ParaStyle:><0x00E9><0x007F>",
         kZuEncodingAscii},
        {"Windows-1252 holds \u00E9 and \u20AC", plain(u"\u00E9\u20AC"), kNoPass, u"<ParaStyle:>\u00E9\u20AC"},
        {"Windows-1252 codes the byte that would end a UTF-8 sequence, which readers of 8-bit text take as one",
         plain(u"\u00DF\u2014\u00E9\u20AC\u201A\u00E9\u20ACx"), kNoPass,
         u"<ParaStyle:>\u00DF<0x2014>\u00E9\u20AC<0x201A>\u00E9\u20ACx"},
        {"Windows-1252 codes what it lacks", plain(u"\U0001F600\u0141"), kNoPass, u"<ParaStyle:><0x1F600><0x0141>"},
        {"Mac OS Roman", plain(u"\u00E9\u0141\u03A9"), kNoPass, u"<ParaStyle:>\u00E9<0x0141>\u03A9", kZuEncodingMacRoman},
        {"UTF-8 writes everything as it is", plain(u"\u0141\U0001F600"), kNoPass, u"<ParaStyle:>\u0141\U0001F600",
         kZuEncodingUtf8},
        {"noncharacters by code, as a reader drops them otherwise", plain(u"\uFFFE\uFDD0\U0010FFFF"), kNoPass,
         u"<ParaStyle:><0xFFFE><0xFDD0><0x10FFFF>", kZuEncodingUtf16},
        {"half a surrogate pair as U+FFFD", plain(u"a\xD800" u"b"), kNoPass, u"<ParaStyle:>a\uFFFDb", kZuEncodingUtf8},
        {"six digits above U+FFFFF", plain(u"\U0010FFFD"), kNoPass, u"<ParaStyle:><0x10FFFD>", kZuEncodingAscii},
        {"a range inside the story", plain(u"abcdef"), kNoPass, u"<ParaStyle:>cde", kZuEncodingWindows1252, 2, 5},
    };
    // The trace names the row in any failure, including one inside the function that builds the
    // story.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UID story = c.story();
        EXPECT_EQ(Utf8(Write(story, c.start, c.end, c.flags, c.encoding)), Utf8(c.expected));
    }
}

TEST_F(InDesignTagPutterTest, LongTextComesInFullChunksWithItsEscapesInPlace) {
    // Stretches of plain text between escaped and coded characters, across many chunks.
    std::u16string text, written;
    // Each round adds 22 units to the story and 32 to the expected text. 300 rounds make 9,600
    // written units: 37 chunks of 256 and a last one of 128.
    for (int i = 0; i < 300; ++i) {
        text += u"plain text <b>\\ caf\u00E9\u2028\t";
        written += u"plain text \\<b\\>\\\\ caf\u00E9<0x2028>\t";
    }
    TextBuilder b(db_);
    const UID story = b.Story(text);
    InDesignTagPutter putter(-1);
    // With the attributes in force no tag comes first, so the output can be compared with the
    // expected text unit for unit.
    putter.SetFlags(kInForce);
    CollectingPutAgent agent;
    const ZuRefPtr<ZuStory> s = Story(story);
    ASSERT_EQ(putter.PutStory(*s, 0, 0, &agent), 0);
    EXPECT_EQ(Utf8(agent.Output()), Utf8(written));
    const std::vector<int32_t> chunks = agent.ChunkSizes();
    // An assertion, since the checks below read the last chunk and would be undefined on an empty
    // list.
    ASSERT_FALSE(chunks.empty());
    // Written as i + 1 < size so that the last chunk, which may be short, is left out without
    // subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], 256) << i;
    // Holds only while the written length is no multiple of 256. With other text or another number
    // of rounds a full last chunk would make the expected value 0.
    EXPECT_EQ(chunks.back(), static_cast<int32_t>(written.size() % 256));
}

TEST(InDesignTagPutter, ItsUsersBufferSizeGivesTheDefaultBuffer) {
    InDesignTagPutter putter(-1);
    EXPECT_EQ(putter.GetCapacity(), 256);
    EXPECT_EQ(putter.GetFlags(), 0);
    EXPECT_EQ(putter.GetEncoding(), kZuEncodingWindows1252);
    EXPECT_EQ(putter.GetError(), 0);
}

TEST_F(InDesignTagPutterTest, TheStylePassCallsTheAgentButWritesNoDefinitions) {
    TextBuilder b(db_);
    const UID story = b.Story(u"one");
    ASSERT_EQ(b.ParagraphRun(story, 0, 3, text_), kSuccess);
    // No flags are set, unlike in the other story tests, so the style pass does run.
    InDesignTagPutter putter(-1);
    CollectingPutAgent agent;
    const ZuRefPtr<ZuStory> s = Story(story);
    EXPECT_EQ(putter.PutStory(*s, 0, 0, &agent), 0);
    EXPECT_EQ(Utf8(agent.Output()), "<ParaStyle:Text>one");
    // The story has one paragraph run, so one call comes from the style pass and one from the text
    // pass, while the output above holds its tag once.
    EXPECT_EQ(agent.Calls(PutSlot::kParagraphAttributes), 2) << "once in each pass";
}

TEST_F(InDesignTagPutterTest, AnAgentsAnswerEndsThePassAndTheNextJobStartsAfresh) {
    TextBuilder b(db_);
    const UID story = b.Story(u"ab\rcd");
    // The runs are "a", "b" and the rest of the first paragraph, then a second paragraph in
    // another style. Both kinds of attributes are thus asked for more than once, and a second call
    // can fail after text has been buffered.
    ASSERT_EQ(b.CharacterRun(story, 1, 1, emphasis_), kSuccess);
    ASSERT_EQ(b.ParagraphRun(story, 3, 2, text_), kSuccess);
    const ZuRefPtr<ZuStory> s = Story(story);
    struct Case {
        const char* name;
        PutSlot slot;
        // The number of the call, counted from 1, that gives the failing answer.
        int32_t onCall;
    };
    for (const Case& c : {Case{"paragraph attributes", PutSlot::kParagraphAttributes, 2},
                          Case{"character attributes", PutSlot::kCharacterAttributes, 2},
                          Case{"put text", PutSlot::kPutText, 1}}) {
        SCOPED_TRACE(c.name);
        // The same putter serves the failing job and the next one. A new putter for the second job
        // would prove nothing about what the first leaves behind.
        InDesignTagPutter putter(-1);
        putter.SetFlags(kNoPass);
        CollectingPutAgent failing;
        failing.SetResult(c.slot, 7, c.onCall);
        // The agent's 7 comes back unchanged as the result of PutStory.
        EXPECT_EQ(putter.PutStory(*s, 0, 0, &failing), 7);
        // The whole output is far shorter than the buffer of 256 units, so when an attribute call
        // fails, the text before it has not yet been handed over.
        EXPECT_EQ(failing.Output(), u"") << "what was written before the answer is dropped";
        EXPECT_EQ(failing.Calls(c.slot), c.onCall) << "nothing is asked after the answer";
        CollectingPutAgent next;
        // Neither the error nor the units still buffered at the failure may reach this job, so the
        // full text is expected from its first tag on.
        EXPECT_EQ(putter.PutStory(*s, 0, 0, &next), 0);
        EXPECT_EQ(Utf8(next.Output()), "<ParaStyle:>a<CharStyle:Emphasis>b<CharStyle:>\r<ParaStyle:Text>cd");
    }
}

TEST_F(InDesignTagPutterTest, AStoryWithoutTextGivesError1) {
    const RangeData range{0, 0, 0};
    // The story object is made by hand over a range of zeros, where the other tests build theirs
    // with a TextBuilder. The range is declared first so that it outlives the story that was given
    // its address.
    const ZuRefPtr<ZuStory> none(new ZuStory(document_, UID(999999), &range));
    InDesignTagPutter putter(-1);
    putter.SetFlags(kNoPass);
    CollectingPutAgent agent;
    EXPECT_EQ(putter.PutStory(*none, 0, 0, &agent), InDesignTagPutter::kErrorNoRuns);
    EXPECT_EQ(agent.Output(), u"");
}

TEST(TagXferAgent, DecodesUtf8WithOneReplacementForEachMaximalIllFormedPart) {
    struct Case {
        const char* name;
        // A value split over several calls checks that an unfinished sequence is kept from one
        // Write to the next.
        std::vector<std::string> writes;  // the bytes of each Write call
        std::u16string expected;
    };
    // A part is well formed only as far as a valid sequence could still follow. F0 9F 98 is such a
    // beginning and gives one replacement. E0 allows A0 to BF as its second byte, so E0 80 80
    // gives three, and with C0 and AF before it the overlong row expects five. ED A0 and F4 90
    // fail at the second byte in the same way.
    const Case cases[] = {
        {"ASCII", {"Red"}, u"Red"},
        {"two, three and four bytes", {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}, u"\u00E9\u20AC\U0001F600"},
        {"a sequence over two writes", {"\xE2", "\x82\xAC", "!"}, u"\u20AC!"},
        {"a lone continuation byte", {"a\x80z"}, u"a\uFFFDz"},
        {"a sequence cut by another start", {"\xE2\x82\xC3\xA9"}, u"\uFFFD\u00E9"},
        {"a sequence open at the end of the value", {"ok\xF0\x9F\x98"}, u"ok\uFFFD"},
        {"overlong forms", {"\xC0\xAF\xE0\x80\x80"}, u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a surrogate", {"\xED\xA0\x80"}, u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", {"\xF4\x90\x80\x80"}, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"bytes that start nothing", {"\xF5\xFF\xFE"}, u"\uFFFD\uFFFD\uFFFD"},
        {"the highest code point", {"\xF4\x8F\xBF\xBF"}, u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPutter putter;
        CollectingPutAgent agent;
        putter.Begin(&agent);
        TagXferAgent xfer(&putter);
        // Write reports all bytes as taken, even ill-formed ones and those kept back for the next
        // call.
        for (const std::string& bytes : c.writes) EXPECT_EQ(xfer.Write(bytes.data(), bytes.size()), bytes.size());
        // Closes a sequence left open by the last Write: for "ok" and F0 9F 98 the replacement can
        // come only now. It must run before End, or that unit would miss the flush.
        xfer.EndValue();
        EXPECT_EQ(putter.End(), 0);
        EXPECT_EQ(agent.Output(), c.expected);
    }
}

}  // namespace
