// The host's tagged text written and read back: random stories of a builder document (styles in
// groups, paragraph and character overrides of the registry's attributes, tabs, specials and
// surrogate pairs) through InDesignTagPutter and InDesignTagScanner into an empty story give the
// same text, styles and overrides at every index, with long and short names, with every
// paragraph tagged, and in every destination encoding; and writing what was read gives the
// same tagged text again. A swatch with a name beyond ASCII goes there and back too.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "framework/text/text_encoding.h"
#include "host/testing/resource_builder.h"
#include "taggedtext/host/indesign_tag_putter.h"
#include "taggedtext/host/indesign_tag_scanner.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/story_building_agent.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// Takes a view, so that strings and literals can both be passed.
std::string Utf8(std::u16string_view text) { return PMString(text).GetUTF8String(); }

struct Destination {
    const char* name;
    ZuTextEncoding encoding;
};
// The encoding matters twice: it tells the putter which characters it may write directly, and it
// selects the byte form in which Read gives the text to the scanner.
constexpr Destination kDestinations[] = {
    {"ASCII", kZuEncodingAscii},         {"Windows-1252", kZuEncodingWindows1252}, {"Mac OS Roman", kZuEncodingMacRoman},
    {"UTF-8", kZuEncodingUtf8},          {"UTF-16", kZuEncodingUtf16},
};

// The text is read back into the document it came from, where the styles already exist, so no
// definitions are needed.
constexpr int32_t kNoPass = CTaggedTextPutter::kFlagNoStylePass;
// The four combinations of the two flags, each without a style pass. Reading has to give the same
// story whichever form was written.
constexpr int32_t kFlagSets[] = {
    kNoPass,
    kNoPass | InDesignTagPutter::kFlagShortNames,
    kNoPass | InDesignTagPutter::kFlagEveryParagraph,
    kNoPass | InDesignTagPutter::kFlagShortNames | InDesignTagPutter::kFlagEveryParagraph,
};

class HostTaggedTextRoundTripTest : public StoryFixture {
protected:
    void SetUp() override {
        StoryFixture::SetUp();
        TextBuilder b(db_);
        const UID text = b.ParagraphStyle("Text", b.DefaultParagraphStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 10)}));
        const UID heads = b.StyleGroup(kParagraphStyleKind, "Heads");
        const UID g = b.StyleGroup(kParagraphStyleKind, "G");
        // The names are awkward in markup: "A" lies in group G while "A:B" is a single name at the
        // top level, and another holds <, |, > and a backslash. If a path were confused with a
        // name, or a character left unescaped, a run would come back in another style.
        paragraphStyles_ = {
            b.DefaultParagraphStyle(),
            text,
            b.ParagraphStyle("Title", text, Attrs({EnumAttr(kTextAttrAlignmentBoss, 1)}), heads),
            b.ParagraphStyle("A", text, {}, g),
            b.ParagraphStyle("A:B", b.DefaultParagraphStyle()),
            b.ParagraphStyle("Quote <|> \\", text),
        };
        const UID emphasis = b.StyleGroup(kCharacterStyleKind, "Emphasis");
        const UID e = b.StyleGroup(kCharacterStyleKind, "E");
        // The root style is among the choices, so a run can have overrides without a character
        // style of its own.
        characterStyles_ = {
            b.RootCharacterStyle(),
            b.CharacterStyle("Strong", kInvalidUID, Attrs({StringAttr(kTextAttrFontStyleBoss, "Bold")}), emphasis),
            b.CharacterStyle("X", kInvalidUID, Attrs({ToggleAttr(kTextAttrUnderlineBoss, true)}), e),
            b.CharacterStyle("Plain"),
        };
        ResourceBuilder r(db_);
        swatches_ = {r.AddProcessSwatch("Red", kPMCsCalCMYK, {0, 1, 1, 0}),
                     r.AddProcessSwatch("Deep Blue", kPMCsCalCMYK, {1, 1, 0, 0})};
    }


    // Makes a new putter for each call, so no flags or errors carry over. Equal start and end ask
    // for the whole story. EXPECT is used because ASSERT can't be used in a function that returns
    // a value.
    std::u16string Write(UID story, int32_t flags, ZuTextEncoding encoding) {
        InDesignTagPutter putter(-1);
        putter.SetFlags(flags);
        putter.SetEncoding(encoding);
        CollectingPutAgent agent;
        const ZuRefPtr<ZuStory> s = Story(story);
        EXPECT_EQ(putter.PutStory(*s, 0, 0, &agent), 0);
        return agent.Output();
    }

    // The tagged text in the destination's bytes, read into a new story; the scan's result.
    UID Read(const std::u16string& text, ZuTextEncoding encoding, int32_t* result) {
        // The lambda lets a switch choose the value that initialises source, which is constructed
        // just once.
        TaggedTextSource source = [&] {
            switch (encoding) {
                case kZuEncodingAscii:
                // ASCII text has the same bytes in Windows-1252, so both share a form. Holds has
                // already checked, in the random test, that ASCII output has nothing above 0x7F.
                case kZuEncodingWindows1252: return TaggedTextSource::FromText(text, TaggedTextForm::kWindows1252);
                case kZuEncodingMacRoman: return TaggedTextSource::FromText(text, TaggedTextForm::kMacRoman);
                case kZuEncodingUtf8: return TaggedTextSource::FromText(text, TaggedTextForm::kUtf8Bom);
                default: return TaggedTextSource::FromUnits(text);
            }
        }();
        InDesignTagScanner scanner(*document_);
        // The agent gathers what the scan reports, and Build() then makes the story. The caller
        // gets its UID and has to delete the story if it is not wanted any longer.
        StoryBuildingAgent agent(db_);
        *result = scanner.Scan(source.Stream(), &agent);
        return agent.Build();
    }

    // The unit, the paragraph and the character style and overrides at an index.
    std::string At(UID story, TextIndex at) const {
        InterfacePtr<ITextStrand> text = Strand<ITextStrand>(story, kTextStrandBoss);
        std::string out = "U+" + std::to_string(text->ReadText(at, 1)[0]);
        // Looks at one index, not at run boundaries: the lengths and run starts are passed in
        // because the calls take them, and are then ignored. A run that comes back split into two
        // equal parts therefore counts as the same.
        for (const ClassID strand : {kParaAttrStrandBoss, kCharAttrStrandBoss}) {
            InterfacePtr<IAttributeStrand> s = Strand<IAttributeStrand>(story, strand);
            int32_t length = 0;
            TextIndex runStart = 0;
            // The pointer from get() stays valid because the temporary that GetOverrides returns
            // lives until the end of the whole statement.
            out += " " + Name(s->GetStyleUID(at, &length)) +
                   DescribeAttributes(db_, s->GetOverrides(at, &runStart, &length).get());
        }
        return out;
    }

    // Empty when the stories have the same text and attributes before their final returns;
    // else the first difference.
    std::string Difference(UID expected, UID actual) const {
        const std::u16string a = Text(expected), b = Text(actual);
        if (a != b) return "text " + Utf8(a) + " | " + Utf8(b);
        // Stops before the final return, whose attributes are not compared. Writing i + 1 < size,
        // not i < size - 1, keeps an empty text from needing a separate check.
        for (TextIndex i = 0; i + 1 < static_cast<TextIndex>(a.size()); ++i) {
            const std::string x = At(expected, i), y = At(actual, i);
            if (x != y) return "at " + std::to_string(i) + ": " + x + " | " + y;
        }
        return "";
    }

    // A story of paragraphs of random text, styles and overrides.
    UID RandomStory(std::mt19937& random) {
        // Strings rather than single units, because two entries are surrogate pairs. The space is
        // listed twice and so comes up twice as often. There is no return among them: returns are
        // added between paragraphs alone, so the recorded ranges match the text. U+65E5 and the
        // pairs are in no 8-bit code page and must be escaped there.
        static const std::u16string kUnits[] = {
            u"a", u"b", u"Z", u"0", u" ", u" ", u"\t", u"\n", u"<", u">", u"\\", u":", u"|", u"\"", u"'", u"-",
            u"\u00E9", u"\u20AC", u"\u00DF", u"\u03A9", u"\u65E5", u"\u00A0", u"\U0001F600", u"\U00010348",
            u"\x18", u"\x19", u"\x03", u"\x07", u"\x08", u"\u2014", u"\u00E6", u"\u007F",
        };
        const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        std::u16string text;
        std::vector<std::pair<int32_t, int32_t>> paragraphs;
        // One to six paragraphs. p counts down, so p == 1 is the last, which gets no return
        // because the story has its own final one.
        for (int p = pick(6) + 1; p > 0; --p) {
            const auto start = static_cast<int32_t>(text.size());
            // Between 0 and 23 picks, so a paragraph may be empty.
            for (int n = pick(24); n > 0; --n) text += kUnits[pick(static_cast<int>(std::size(kUnits)))];
            if (p > 1) text += u'\r';
            paragraphs.emplace_back(start, static_cast<int32_t>(text.size()) - start);
        }
        TextBuilder b(db_);
        const UID story = b.Story(text);
        for (const auto& [start, length] : paragraphs) {
            AttributeBossList overrides;
            if (pick(2) != 0) overrides.ApplyAttribute(EnumAttr(kTextAttrAlignmentBoss, pick(4)));
            if (pick(3) == 0) {
                TabStopTable tabs;
                for (int n = pick(3) + 1; n > 0; --n) {
                    TabStop stop;
                    // Multiples of 18.5, from 18.5 to 370.
                    stop.SetPosition(18.5 * (pick(20) + 1));
                    stop.SetAlignment(static_cast<TabStop::TabAlignment>(pick(4)));
                    stop.SetAlignToChar(pick(2) != 0 ? U'.' : U',');
                    // The first choice is a plain dot; the other holds a backslash, a comma and a
                    // semicolon, which must come back as leader text. A null pointer below gives a
                    // stop without a leader.
                    const WideString leader(pick(2) != 0 ? u"." : u"\\,;");
                    stop.SetLeader(pick(2) != 0 ? &leader : nullptr);
                    tabs.Insert(stop);
                }
                overrides.ApplyAttribute(TabStopsAttr(tabs));
            }
            const UID style = paragraphStyles_[static_cast<std::size_t>(pick(static_cast<int>(paragraphStyles_.size())))];
            // Just the last paragraph can have length 0, since the others hold at least their
            // return. For the text "ab\r" it starts at 3 with length 0, and the count of 1 then
            // covers the story's final return.
            EXPECT_EQ(b.ParagraphRun(story, start, std::max(length, 1), style, overrides), kSuccess);
        }
        const auto length = static_cast<int32_t>(text.size());
        // The test of length matters: for an empty text pick(0) would build a distribution from 0
        // to -1, which is undefined.
        for (int runs = pick(6); runs > 0 && length > 0; --runs) {
            // Runs begin and end between the characters, never inside a surrogate pair.
            int32_t start = pick(length);
            int32_t end = std::min(start + pick(8) + 1, length);
            // Widens the run to whole characters: a start on a low surrogate moves back one, an
            // end on one moves forward one. Neither leaves the text, as a low half here follows
            // its high half and the end moves just when it is below length.
            if (IsLowSurrogate(text[static_cast<std::size_t>(start)])) --start;
            if (end < length && IsLowSurrogate(text[static_cast<std::size_t>(end)])) ++end;
            const int32_t count = end - start;
            AttributeBossList overrides;
            // Steps of half a point, from 6 to 25.5.
            if (pick(2) != 0) overrides.ApplyAttribute(RealAttr(kTextAttrPointSizeBoss, 6 + 0.5 * pick(40)));
            // From -0.05 to 0.15, so negative and zero values are written as well.
            if (pick(3) == 0) overrides.ApplyAttribute(RealAttr(kTextAttrTrackingBoss, 0.025 * (pick(9) - 2)));
            // May also set the underline to off. That is an override in its own right, different
            // from having none, and it matters over style "X", which turns the underline on.
            if (pick(3) == 0) overrides.ApplyAttribute(ToggleAttr(kTextAttrUnderlineBoss, pick(2) != 0));
            if (pick(4) == 0) overrides.ApplyAttribute(BoolAttr(kTextAttrStrikethroughBoss, true));
            if (pick(3) == 0) overrides.ApplyAttribute(EnumAttr(kTextAttrCapitalizationBoss, pick(4)));
            if (pick(4) == 0) overrides.ApplyAttribute(RealAttr(kTextAttrHorizontalScaleBoss, 0.75 + 0.05 * pick(10)));
            if (pick(3) == 0)
                overrides.ApplyAttribute(UIDAttr(kTextAttrFillColorBoss, swatches_[static_cast<std::size_t>(pick(2))]));
            if (pick(4) == 0) overrides.ApplyAttribute(StringAttr(kTextAttrFontStyleBoss, pick(2) != 0 ? "Italic" : "Bold"));
            if (pick(5) == 0) overrides.ApplyAttribute(BoolAttr(kTextAttrOrdinalBoss, true));
            if (pick(5) == 0) overrides.ApplyAttribute(Int32Attr(kTextAttrStylisticSetsBoss, pick(1000)));
            const UID style = characterStyles_[static_cast<std::size_t>(pick(static_cast<int>(characterStyles_.size())))];
            EXPECT_EQ(b.CharacterRun(story, start, count, style, overrides), kSuccess);
        }
        return story;
    }

    std::vector<UID> paragraphStyles_, characterStyles_, swatches_;
};

// What the 8-bit destinations must hold of the output: no unit their code page lacks.
bool Holds(ZuTextEncoding encoding, const std::u16string& text) {
    // Looks at single units, so a half of a surrogate pair counts as absent from an 8-bit code
    // page; such characters have to be written as escapes. UTF-8 and UTF-16 meet none of the
    // conditions and hold everything.
    for (const char16_t unit : text) {
        if (unit < 0x80) continue;
        if (encoding == kZuEncodingAscii) return false;
        if (encoding == kZuEncodingWindows1252 && CodePointToWindows1252(unit, 0) == 0) return false;
        if (encoding == kZuEncodingMacRoman && CodePointToMacRoman(unit, 0) == 0) return false;
    }
    return true;
}

TEST_F(HostTaggedTextRoundTripTest, RandomStoriesComeBackTheSameInEveryFormAndEncoding) {
    // The fixed seed gives the same stories on each run with the same standard library. The
    // generator's sequence is standardised, but that of uniform_int_distribution is not, so
    // another library may produce other stories.
    std::mt19937 random(20261217);
    for (int n = 0; n < 40; ++n) {
        const UID story = RandomStory(random);
        // Forty stories, four flag sets and five destinations make 800 round trips.
        for (const int32_t flags : kFlagSets) {
            for (const Destination& d : kDestinations) {
                SCOPED_TRACE(::testing::Message() << "story " << n << " flags 0x" << std::hex << flags << std::dec << " "
                                                  << d.name);
                const std::u16string written = Write(story, flags, d.encoding);
                ASSERT_TRUE(Holds(d.encoding, written)) << Utf8(written);
                // Starts at a value that is not success, so the check below passes just when the
                // scan has answered 0.
                int32_t result = -1;
                const UID read = Read(written, d.encoding, &result);
                ASSERT_EQ(result, 0) << Utf8(written);
                ASSERT_EQ(Difference(story, read), "") << Utf8(written);
                // Goes beyond Difference: that compares the stories index by index, while this
                // also shows that the second writing places its tags exactly as the first did.
                EXPECT_EQ(Utf8(Write(read, flags, d.encoding)), Utf8(written)) << "write(read(write(S))) = write(S)";
                // Each round adds a story to the same document, so it is removed before the next.
                ASSERT_EQ(TextStories::DeleteStory(db_, read), kSuccess);
            }
        }
        ASSERT_EQ(TextStories::DeleteStory(db_, story), kSuccess);
    }
}

TEST_F(HostTaggedTextRoundTripTest, ASwatchWithANameBeyondAsciiIsWrittenAndReadBack) {
    // The bytes are the UTF-8 form of U+00E9, twice, and U+20AC. Both characters exist in
    // Windows-1252 and Mac OS Roman, so the name can stand unescaped in the four destinations
    // tried.
    const UID swatch = ResourceBuilder(db_).AddProcessSwatch("Rouge \xC3\xA9t\xC3\xA9 \xE2\x82\xAC", kPMCsCalCMYK,
                                                              {0, 0.9, 0.8, 0});
    TextBuilder b(db_);
    const UID story = b.Story(u"Prix 12,50");
    // Five units from index 5, the "12,50" after "Prix ".
    ASSERT_EQ(b.CharacterRun(story, 5, 5, b.RootCharacterStyle(), Attrs({UIDAttr(kTextAttrFillColorBoss, swatch)})),
              kSuccess);
    for (const Destination& d : kDestinations) {
        if (d.encoding == kZuEncodingAscii) continue;  // ASCII cannot hold the name
        SCOPED_TRACE(d.name);
        const std::u16string written = Write(story, kNoPass, d.encoding);
        // The same output is expected for the four encodings. The default paragraph style is
        // written with an empty name, and the color tag stands where its run begins; the run
        // reaches the end of the text, so no tag closes it.
        EXPECT_EQ(Utf8(written), "<ParaStyle:>Prix <cColor:Rouge \xC3\xA9t\xC3\xA9 \xE2\x82\xAC>12,50");
        int32_t result = -1;
        const UID read = Read(written, d.encoding, &result);
        EXPECT_EQ(result, 0);
        // The overrides are part of this comparison, so it also shows that the name led back to
        // the fill color the run had before.
        EXPECT_EQ(Difference(story, read), "");
    }
}

}  // namespace
