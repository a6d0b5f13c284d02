// TivraPutter: what it writes for builder stories, and stories written and read back by the
// Tivra reader through the story-building agent with the same text and attributes in force.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/story/attribute_sets.h"
#include "framework/story/text_faces.h"
#include "framework/story/zu_story.h"
#include "framework/text/text_encoding.h"
#include "host/testing/resource_builder.h"
#include "taggedtext/tivra/tivra_putter.h"
#include "taggedtext/tivra/tivra_scanner.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/story_building_agent.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// Lets UTF-16 output stand in failure messages and be compared with narrow literals, since gtest
// prints narrow strings readably.
std::string Utf8(std::u16string_view text) { return PMString(text).GetUTF8String(); }

// Used wherever a test is about the story's own text and codes: without this flag the style pass
// puts definitions ahead of the text, and a check on how the output starts would meet those
// instead.
constexpr int32_t kNoPass = CTaggedTextPutter::kFlagNoStylePass;

// The putter with its attribute writers and style definitions open to the tests.
class OpenPutter : public TivraPutter {
public:
    OpenPutter() : TivraPutter(-1) {}
    // A null previous set means there is nothing to compare with, so the writer can't leave a
    // value out as unchanged. With a previous set the result is just the codes that lead from it
    // to the current one.
    std::u16string Characters(K2AttributeSetMgr& current, K2AttributeSetMgr* previous) {
        return Collect([&] { PutCharacterAttributes(current, previous, nullptr); });
    }
    std::u16string Paragraphs(K2AttributeSetMgr& current, K2AttributeSetMgr* previous) {
        return Collect([&] { PutParagraphAttributes(current, previous); });
    }
    std::u16string Definition(ZuParagraphStyleInfo& style) {
        return Collect([&] { (void)PutParagraphStyleDefinition(style); });
    }

private:
    // Runs one protected writer outside PutStory, so it has to do by hand what a put needs: an
    // agent to receive text, an open code group around the writer so its codes share a tag, and a
    // flush to push buffered text out before Output() is read. The agent is a local, so agent_ is
    // set back to null before it goes out of scope; otherwise the putter would keep a dangling
    // pointer between calls.
    template <class F>
    std::u16string Collect(F write) {
        CollectingPutAgent agent;
        agent_ = &agent;
        BeginCodeGroup();
        write();
        EndCodeGroup();
        (void)Flush();
        agent_ = nullptr;
        return agent.Output();
    }
};

class TivraPutterTest : public StoryFixture {
protected:
    // Writes the story with a fresh putter, so no flags, encoding or attribute state carry over
    // between calls. The start and length of 0, 0 give the whole story, which the round-trip tests
    // rely on. A non-zero result fails the test here, unless the caller passes a result pointer
    // and so takes over the check.
    std::u16string Write(UID story, int32_t flags, ZuTextEncoding encoding = kZuEncodingUtf8, int32_t* result = nullptr) {
        TivraPutter putter(-1);
        putter.SetFlags(flags);
        putter.SetEncoding(encoding);
        CollectingPutAgent agent;
        const ZuRefPtr<ZuStory> s = Story(story);
        const int32_t r = putter.PutStory(*s, 0, 0, &agent);
        if (result != nullptr) *result = r;
        else EXPECT_EQ(r, 0);
        return agent.Output();
    }

    // Tivra text read into a new story; the scan's result.
    UID Read(const std::u16string& text, int32_t* result, ZuTextEncoding encoding = kZuEncodingUtf16) {
        // The form has to match the encoding the text was written for, because output without a
        // header doesn't name it. ASCII shares the Windows-1252 form, being a subset of it.
        // UTF-16, the default, hands the units over as they are, which suits Tivra text typed as
        // literals in the tests.
        TaggedTextSource source = [&] {
            switch (encoding) {
                case kZuEncodingAscii:
                case kZuEncodingWindows1252: return TaggedTextSource::FromText(text, TaggedTextForm::kWindows1252);
                case kZuEncodingMacRoman: return TaggedTextSource::FromText(text, TaggedTextForm::kMacRoman);
                case kZuEncodingUtf8: return TaggedTextSource::FromText(text, TaggedTextForm::kUtf8);
                default: return TaggedTextSource::FromUnits(text);
            }
        }();
        TivraScanner scanner(*document_);
        // The agent gathers what the scanner delivers and makes the story in Build(), so the scan
        // has to finish first. Build() runs whatever the scan returned; callers check the result
        // before they trust the story.
        StoryBuildingAgent agent(db_);
        *result = scanner.Scan(source.Stream(), &agent);
        return agent.Build();
    }

    // The unit at an index and the paragraph and character attributes in force there: the
    // styles by name and the values the Tivra codes carry (a character value the run lacks is
    // the paragraph's).
    std::string InForce(UID story, TextIndex at) const {
        InterfacePtr<ITextStrand> text = Strand<ITextStrand>(story, kTextStrandBoss);
        InterfacePtr<IAttributeStrand> ps = Strand<IAttributeStrand>(story, kParaAttrStrandBoss);
        InterfacePtr<IAttributeStrand> cs = Strand<IAttributeStrand>(story, kCharAttrStrandBoss);
        int32_t length = 0;
        TextIndex runStart = 0;
        // Each manager is loaded with a style and the overrides on top of it, so a later Get call
        // answers with the value in force, wherever it came from. Two stories can thus compare
        // equal although one has in an override what the other has in its style. The run starts
        // and lengths are required out parameters and are not used.
        ZuParagraphAttributeMgr p(document_);
        ZuCharacterAttributeMgr c(document_);
        const UID pstyle = ps->GetStyleUID(at, &length);
        p.Assign(pstyle, ps->GetOverrides(at, &runStart, &length).get());
        const UID cstyle = cs->GetStyleUID(at, &length);
        c.Assign(cstyle, cs->GetOverrides(at, &runStart, &length).get());
        // The unit is printed in decimal, so "a" shows as U+97. It is a UTF-16 unit, not a whole
        // character: the two halves of a surrogate pair are described at their own indexes.
        std::string out = "U+" + std::to_string(text->ReadText(at, 1)[0]) + " P=" + Name(pstyle) + " C=" + Name(cstyle);
        // Looks at the character set first and falls back to the paragraph set; paragraph-only
        // attributes pass false and skip the first step. A value that neither set has adds
        // nothing, so "absent" and "present with 0" count as different. std::to_string gives six
        // decimals, finer than the three the putter writes, so a value that loses digits on the
        // way shows up as a difference.
        const auto real = [&](const char* name, ClassID cls, bool character) {
            double v = 0;
            if ((character && c.GetRealAttribute(cls, v)) || p.GetRealAttribute(cls, v))
                out += std::string(" ") + name + "=" + std::to_string(v);
        };
        const auto integer = [&](const char* name, bool found, int64_t v) {
            if (found) out += std::string(" ") + name + "=" + std::to_string(v);
        };
        // The paragraph set is passed as the base, so faces that come from the paragraph style are
        // counted along with those of the character run.
        out += " face=" + std::to_string(c.GetFaceFlags(&p));
        for (const auto& [name, cls] : {std::pair{"size", kTextAttrPointSizeBoss}, {"shade", kTextAttrShadeBoss},
                                        {"h", kTextAttrHorizontalScaleBoss}, {"v", kTextAttrVerticalScaleBoss},
                                        {"leading", kTextAttrLeadingBoss}, {"shift", kTextAttrBaselineShiftBoss}})
            real(name, cls, true);
        double d = 0;
        if (c.GetTracking(d) || p.GetTracking(d)) out += " tracking=" + std::to_string(d);
        if (c.GetKerning(d) || p.GetKerning(d)) out += " kerning=" + std::to_string(d);
        UID uid;
        integer("fill", c.GetUIDAttribute(kTextAttrFillColorBoss, uid) || p.GetUIDAttribute(kTextAttrFillColorBoss, uid),
                uid.Get());
        bool b = false;
        integer("nobreak", c.GetBoolAttribute(kTextAttrNoBreakBoss, b) || p.GetBoolAttribute(kTextAttrNoBreakBoss, b), b);
        b = false;
        integer("g", c.GetBoolAttribute(kTextAttrFlagGBoss, b) || p.GetBoolAttribute(kTextAttrFlagGBoss, b), b);
        int32_t n = 0;
        integer("language", c.GetLanguageCode(n) || p.GetLanguageCode(n), n);
        n = 0;
        integer("align", p.GetEnumAttribute(kTextAttrAlignmentBoss, n), n);
        for (const auto& [name, cls] : {std::pair{"left", kTextAttrLeftIndentBoss}, {"first", kTextAttrFirstLineIndentBoss},
                                        {"right", kTextAttrRightIndentBoss}, {"before", kTextAttrSpaceBeforeBoss},
                                        {"after", kTextAttrSpaceAfterBoss}})
            real(name, cls, false);
        // The table is compared as a whole: position, alignment, align-to character and leader of
        // each stop in table order. An empty table still adds " tabs=", which keeps it apart from
        // a paragraph with no tab attribute.
        TabStopTable tabs;
        if (p.GetTabStopsAttribute(kTextAttrTabStopsBoss, tabs)) {
            out += " tabs=";
            for (const TabStop& t : tabs)
                out += std::to_string(t.GetPosition()) + "/" + std::to_string(t.GetAlignment()) + "/" +
                       std::to_string(t.GetAlignToChar()) + "/" + t.GetLeader().GetUTF8String() + ";";
        }
        return out;
    }

    // Empty when the stories have the same text and attributes in force before their final
    // returns; else the first difference.
    std::string Difference(UID expected, UID actual) const {
        // The text is compared first, so past this point both stories have the same length and one
        // index is valid in both. The loop stops one short of the end: for "ab" and its final
        // return, 3 units, it checks 0 and 1. The text is returned as a string rather than
        // asserted, so callers can add the written Tivra text to the message.
        const std::u16string a = Text(expected), b = Text(actual);
        if (a != b) return "text " + Utf8(a) + " | " + Utf8(b);
        for (TextIndex i = 0; i + 1 < static_cast<TextIndex>(a.size()); ++i) {
            const std::string x = InForce(expected, i), y = InForce(actual, i);
            if (x != y) return "at " + std::to_string(i) + ": " + x + " | " + y;
        }
        return "";
    }

    void SetUp() override {
        StoryFixture::SetUp();
        TextBuilder b(db_);
        // The styles form a chain, Normal to Body to Title and Quote, so a based-on style has to
        // exist before the style built on it. Title holds just its alignment and takes size 10 and
        // left indent 6 from Body, which shows whether inherited values survive.
        const UID normal = b.ParagraphStyle("Normal", b.DefaultParagraphStyle());
        const UID body = b.ParagraphStyle("Body", normal, Attrs({RealAttr(kTextAttrPointSizeBoss, 10),
                                                                 RealAttr(kTextAttrLeftIndentBoss, 6)}));
        const UID heads = b.StyleGroup(kParagraphStyleKind, "Heads");
        // The tests pick styles by position: 1 is Normal, 2 Body, 3 Title and 4 the quoted name.
        // New styles belong at the end, and even there they change what RandomStory draws from a
        // seed and the number of definitions one test expects. The last name is made of characters
        // with a meaning in Tivra codes, to exercise escaping in names.
        paragraphStyles_ = {
            b.DefaultParagraphStyle(),
            normal,
            body,
            b.ParagraphStyle("Title", body, Attrs({EnumAttr(kTextAttrAlignmentBoss, 1)}), heads),
            b.ParagraphStyle("Quote <|> \\ \"q\" a:b=c", body, Attrs({RealAttr(kTextAttrSpaceBeforeBoss, 4)})),
        };
        const UID emphasis = b.StyleGroup(kCharacterStyleKind, "Emphasis");
        // Position 2, Small, is used by name in the style code test. The fourth name mixes quotes,
        // angle brackets, an equals sign and a backslash, as the odd paragraph style does.
        characterStyles_ = {
            b.RootCharacterStyle(),
            b.CharacterStyle("Strong", kInvalidUID, Attrs({ToggleAttr(kTextAttrUnderlineBoss, true)}), emphasis),
            b.CharacterStyle("Small", kInvalidUID, Attrs({RealAttr(kTextAttrPointSizeBoss, 8)})),
            b.CharacterStyle("Odd: \"<|>\" =\\", kInvalidUID, Attrs({BoolAttr(kTextAttrStrikethroughBoss, true)})),
        };
        ResourceBuilder r(db_);
        swatches_ = {r.AddProcessSwatch("Red", kPMCsCalCMYK, {0, 1, 1, 0}),
                     r.AddProcessSwatch("Deep \"Blue\"", kPMCsCalCMYK, {1, 1, 0, 0})};
    }

    // A story of paragraphs of random text, styles and overrides of the codes' attributes.
    UID RandomStory(std::mt19937& random) {
        // The list mixes the characters of the code syntax, letters that some of the destination
        // encodings lack, a surrogate pair, spaces of many widths and a few controls. It has no
        // return: returns are added by the paragraph loop alone, since one drawn here would split
        // a paragraph and make the recorded ranges wrong.
        static const std::u16string kUnits[] = {
            u"a", u"b", u"Z", u"0", u" ", u"  ", u"\t", u"<", u">", u"@", u"\\", u":", u"|", u"\"", u"=", u"-",
            u"\u00E9", u"\u20AC", u"\u00DF", u"\u65E5", u"\u00A0", u"\u00AD", u"\U0001F600", u"\u2002", u"\u2003",
            u"\u2004", u"\u2005", u"\u2006", u"\u2007", u"\u2008", u"\u2009", u"\u200A", u"\u200B", u"\u2011",
            u"\u2014", u"\u2060", u"\x03", u"\x07", u"\x08", u"\n",
        };
        // Gives 0 to k - 1, so pick(3) == 0 holds about one time in three; k must be at least 1.
        // The standard fixes the output of mt19937 but not of the distribution, so one seed can
        // give different stories with different standard libraries.
        const auto pick = [&](int k) { return std::uniform_int_distribution<int>(0, k - 1)(random); };
        std::u16string text;
        std::vector<std::pair<int32_t, int32_t>> paragraphs;
        // Makes one to five paragraphs of 0 to 19 entries. p counts down, so the last paragraph is
        // the one with p at 1 and gets no return: the story's own final return ends it. The
        // recorded length of the others includes their return, so it is at least 1.
        for (int p = pick(5) + 1; p > 0; --p) {
            const auto start = static_cast<int32_t>(text.size());
            for (int k = pick(20); k > 0; --k) text += kUnits[pick(static_cast<int>(std::size(kUnits)))];
            if (p > 1) text += u'\r';
            paragraphs.emplace_back(start, static_cast<int32_t>(text.size()) - start);
        }
        TextBuilder b(db_);
        const UID story = b.Story(text);
        for (const auto& [start, length] : paragraphs) {
            AttributeBossList overrides;
            // The values are multiples of steps such as 1.5 and 0.25, which three decimals hold
            // exactly, so a difference after reading back can't be blamed on rounding. Zero can be
            // drawn too, which makes explicit overrides with a value of nothing.
            if (pick(2) != 0) overrides.ApplyAttribute(EnumAttr(kTextAttrAlignmentBoss, pick(10)));
            if (pick(3) == 0) overrides.ApplyAttribute(RealAttr(kTextAttrFirstLineIndentBoss, 1.5 * pick(8)));
            if (pick(3) == 0) overrides.ApplyAttribute(RealAttr(kTextAttrSpaceAfterBoss, 0.25 * pick(8)));
            if (pick(3) == 0) {
                TabStopTable tabs;
                for (int k = pick(3) + 1; k > 0; --k) {
                    TabStop stop;
                    stop.SetPosition(18.5 * (pick(20) + 1));
                    stop.SetAlignment(static_cast<TabStop::TabAlignment>(pick(3)));
                    static const char16_t* kLeaders[] = {u".", u"-.", nullptr};
                    const char16_t* leader = kLeaders[pick(3)];
                    // This text hides the story text of the same name inside the loop. No leader
                    // is passed as a null pointer and not as an empty string. The string has to
                    // live until SetLeader is called, hence the named local.
                    const WideString text(leader != nullptr ? leader : u"");
                    stop.SetLeader(leader != nullptr ? &text : nullptr);
                    tabs.Insert(stop);
                }
                overrides.ApplyAttribute(TabStopsAttr(tabs));
            }
            const UID style = paragraphStyles_[static_cast<std::size_t>(pick(static_cast<int>(paragraphStyles_.size())))];
            // The last paragraph can be empty, and a run of length 0 would cover nothing. For "a"
            // and a return followed by an empty paragraph, start is 2 and length 0; the run
            // becomes 1 long and covers the final return at index 2. EXPECT is used because
            // gtest's ASSERT macros can't return from a function that has a result.
            EXPECT_EQ(b.ParagraphRun(story, start, std::max(length, 1), style, overrides), kSuccess);
        }
        const auto length = static_cast<int32_t>(text.size());
        // Adds up to five character runs, which may overlap. The length check is needed because a
        // story of one empty paragraph has no text, and pick(0) would ask for an invalid range.
        for (int runs = pick(6); runs > 0 && length > 0; --runs) {
            int32_t start = pick(length);
            int32_t end = std::min(start + pick(8) + 1, length);
            // Widens the run so it never splits a surrogate pair. With "a" and an emoji, 3 units,
            // a start of 2 is the low half and moves back to 1; an end of 2 would cut between the
            // halves and moves on to 3. Splitting would give one character two sets of attributes,
            // while the written text has a single place for codes before it.
            if (IsLowSurrogate(text[static_cast<std::size_t>(start)])) --start;
            if (end < length && IsLowSurrogate(text[static_cast<std::size_t>(end)])) ++end;
            AttributeBossList overrides;
            if (pick(2) != 0) overrides.ApplyAttribute(RealAttr(kTextAttrPointSizeBoss, 6 + 0.5 * pick(40)));
            if (pick(3) == 0) overrides.ApplyAttribute(RealAttr(kTextAttrShadeBoss, 10.0 * pick(10)));
            // Both scales are set together and differ as a rule, from 0.75 to 1.2 across and 0.8
            // to 1.2 down. The attributes are fractions while the codes are percentages: 0.8 by
            // 1.2 is written as h80y120.
            if (pick(3) == 0) {
                overrides.ApplyAttribute(RealAttr(kTextAttrHorizontalScaleBoss, 0.75 + 0.05 * pick(10)));
                overrides.ApplyAttribute(RealAttr(kTextAttrVerticalScaleBoss, 0.8 + 0.1 * pick(5)));
            }
            if (pick(3) == 0) overrides.ApplyAttribute(ToggleAttr(kTextAttrUnderlineBoss, pick(2) != 0));
            if (pick(4) == 0) overrides.ApplyAttribute(BoolAttr(kTextAttrStrikethroughBoss, pick(2) != 0));
            if (pick(4) == 0) overrides.ApplyAttribute(RealAttr(kTextAttrBaselineShiftBoss, pick(6) - 2));
            if (pick(4) == 0) overrides.ApplyAttribute(BoolAttr(kTextAttrNoBreakBoss, pick(2) != 0));
            if (pick(3) == 0)
                overrides.ApplyAttribute(UIDAttr(kTextAttrFillColorBoss, swatches_[static_cast<std::size_t>(pick(2))]));
            const UID style = characterStyles_[static_cast<std::size_t>(pick(static_cast<int>(characterStyles_.size())))];
            EXPECT_EQ(b.CharacterRun(story, start, end - start, style, overrides), kSuccess);
        }
        return story;
    }

    std::vector<UID> paragraphStyles_, characterStyles_, swatches_;
};

struct Destination {
    const char* name;
    int32_t flags;
    ZuTextEncoding encoding;
};
constexpr int32_t kHeader = kNoPass | TivraPutter::kFlagHeader;
// The rows vary the header, the encoding and the two layout flags. The row without a header
// depends on Read being told the same encoding, as the text itself doesn't say.
constexpr Destination kDestinations[] = {
    {"UTF-8 with header", kHeader, kZuEncodingUtf8},
    {"Windows-1252 without header", kNoPass, kZuEncodingWindows1252},
    {"Mac OS Roman with header", kHeader, kZuEncodingMacRoman},
    {"every code, UTF-8", kHeader | TivraPutter::kFlagEveryCode, kZuEncodingUtf8},
    {"compact, UTF-8", kHeader | TivraPutter::kFlagCompact, kZuEncodingUtf8},
};

// Each story is made once and written to every destination, so a failure in one row points at its
// flags or encoding and not at the story. The first failure stops the test, with the written text
// in the message.
TEST_F(TivraPutterTest, RandomStoriesComeBackWithTheSameTextAndAttributes) {
    // A fixed seed makes a failing story come back on the next run. Adding or reordering draws in
    // RandomStory changes all stories that follow.
    std::mt19937 random(20261218);
    for (int n = 0; n < 12; ++n) {
        const UID story = RandomStory(random);
        for (const Destination& d : kDestinations) {
            SCOPED_TRACE(::testing::Message() << "story " << n << " " << d.name);
            const std::u16string written = Write(story, d.flags, d.encoding);
            int32_t result = -1;
            const UID read = Read(written, &result, d.encoding);
            ASSERT_EQ(result, 0) << Utf8(written);
            ASSERT_EQ(Difference(story, read), "") << Utf8(written);
            ASSERT_EQ(TextStories::DeleteStory(db_, read), kSuccess);
        }
        ASSERT_EQ(TextStories::DeleteStory(db_, story), kSuccess);
    }
}

// Reading keeps what is in force, but not always as the story had it: an override equal to the
// style's value, a default style's attributes flattened into overrides. From the first text read
// on, writing and reading reach a fixed point: the text written from what was read is written
// again from what that gives.
TEST_F(TivraPutterTest, WritingWhatWasReadReachesAFixedPoint) {
    std::mt19937 random(20261219);
    for (int n = 0; n < 6; ++n) {
        const UID story = RandomStory(random);
        for (const Destination& d : kDestinations) {
            SCOPED_TRACE(::testing::Message() << "story " << n << " " << d.name);
            int32_t result = -1;
            // The first written text is deliberately not compared with later ones, since the
            // original story may hold redundant overrides that reading doesn't keep.
            const UID once = Read(Write(story, d.flags, d.encoding), &result, d.encoding);
            ASSERT_EQ(result, 0);
            const std::u16string written = Write(once, d.flags, d.encoding);
            const UID twice = Read(written, &result, d.encoding);
            ASSERT_EQ(result, 0);
            // Compares with the original story, not with the first copy, so loss in either of the
            // two passes shows.
            EXPECT_EQ(Difference(story, twice), "");
            EXPECT_EQ(Utf8(Write(twice, d.flags, d.encoding)), Utf8(written));
            ASSERT_EQ(TextStories::DeleteStory(db_, once), kSuccess);
            ASSERT_EQ(TextStories::DeleteStory(db_, twice), kSuccess);
        }
        ASSERT_EQ(TextStories::DeleteStory(db_, story), kSuccess);
    }
}


// The written text of a story made by reading Tivra text, with the flags.
struct OutputCase {
    const char* name;
    std::u16string input;
    int32_t flags;
    ZuTextEncoding encoding;
    std::u16string expected;  // found in the output
    std::u16string absent;    // not found in it (empty: no check)
};

TEST_F(TivraPutterTest, WritesTheExpectedCodesForBuilderStories) {
    const OutputCase kCases[] = {
        {"bold and italic in one tag", u"a<BI>b", kNoPass, kZuEncodingUtf8, u"a<BI", u""},
        {"each code its own tag", u"a<BI>b", kNoPass | TivraPutter::kFlagEveryCode, kZuEncodingUtf8, u"a<B><I><", u""},
        {"escaped characters", u"a<\\<>b<\\@>c", kNoPass, kZuEncodingUtf8, u"a<\\<>b<\\@>c", u""},
        {"no-break space", u"a<\\!s>b", kNoPass, kZuEncodingUtf8, u"a<\\!s>b", u""},
        {"beyond Windows-1252", u"<\\#U1F600>\u00E9", kNoPass, kZuEncodingWindows1252, u"<\\#U1F600>\u00E9", u""},
        {"beyond ASCII", u"\u00E9", kNoPass, kZuEncodingAscii, u"<\\#U00E9>", u""},
        {"a break before the next page", u"a<\\b:\r>b", kNoPass, kZuEncodingUtf8, u"a<\\b:\r>b", u""},
        {"toggle off italic only", u"<BI>a<I>b", kNoPass, kZuEncodingUtf8, u"a<I", u"a<IB"},
        {"plain without a previous set", u"a", kNoPass, kZuEncodingUtf8, u"<Ps100p100", u""},
        {"size back to the style", u"a<z14>b<z$>c", kNoPass, kZuEncodingUtf8, u"b<z$>c", u""},
        {"automatic kerning by method", u"a<k\"Metrics\">b", kNoPass, kZuEncodingUtf8, u"a<k\"Metrics\">b", u""},
        {"automatic leading", u"a<&L14>b<&La>c", kNoPass, kZuEncodingUtf8, u"b<&La>c", u""},
        {"justified after left", u"a\r<*J>b", kNoPass, kZuEncodingUtf8, u"a\r<*J>b", u""},
        {"horizontal and vertical scale", u"a<h80y120>b", kNoPass, kZuEncodingUtf8, u"a<h80y120>b", u""},
        {"fill none", u"a<cN>b", kNoPass, kZuEncodingUtf8, u"a<cN>b", u""},
        {"fill by letter", u"a<cC>b", kNoPass, kZuEncodingUtf8, u"a<cC>b", u""},
        {"language 70", u"a<n70>b", kNoPass, kZuEncodingUtf8, u"a<n70>b", u""},
        {"numbers keep three decimals", u"a<z12.3456>b", kNoPass, kZuEncodingUtf8, u"a<z12.346>b", u""},
        {"page numbers and a section marker", u"a<\\3>b<\\2>c<\\4>d<\\1>e", kNoPass, kZuEncodingUtf8,
         u"a<\\3>b<\\2>c<\\4>d<\\1>e", u""},
    };
    for (const OutputCase& c : kCases) {
        SCOPED_TRACE(c.name);
        int32_t result = -1;
        const UID story = Read(c.input, &result);
        ASSERT_EQ(result, 0);
        const std::u16string written = Write(story, c.flags, c.encoding);
        EXPECT_NE(written.find(c.expected), std::u16string::npos) << Utf8(written);
        if (!c.absent.empty()) {
            EXPECT_EQ(written.find(c.absent), std::u16string::npos) << Utf8(written);
        }
        ASSERT_EQ(TextStories::DeleteStory(db_, story), kSuccess);
    }
}

TEST_F(TivraPutterTest, TheHeaderNamesTheDestinationEncoding) {
    const UID story = TextBuilder(db_).Story(u"x");
    // rfind with position 0 can match at the start alone, so it serves as a prefix check: 0 means
    // the output starts with the text and npos that it doesn't. Other tests here use it the same
    // way.
    EXPECT_EQ(Write(story, kNoPass, kZuEncodingWindows1252).rfind(u"<v", 0), std::u16string::npos);
    const struct {
        ZuTextEncoding encoding;
        const char16_t* header;
    } kHeaders[] = {{kZuEncodingWindows1252, u"<v7.00><e1>\r"},
                    {kZuEncodingUtf8, u"<v7.00><e9>\r"},
                    {kZuEncodingMacRoman, u"<v7.00><e0>\r"},
                    {kZuEncodingUtf16, u"<v7.00><e8>\r"}};
    for (const auto& h : kHeaders) {
        // Both flags have to give the same header when the style pass is off.
        for (const int32_t flag : {TivraPutter::kFlagHeader, TivraPutter::kFlagHeaderToo}) {
            EXPECT_EQ(Write(story, kNoPass | flag, h.encoding).rfind(h.header, 0), 0u) << Utf8(h.header);
        }
        // With the style pass the header comes first, before any definition.
        EXPECT_EQ(Write(story, 0, h.encoding).rfind(h.header, 0), 0u) << Utf8(h.header);
    }
}

// The units are a, return, b, c, d, return, e at 0 to 6. The first paragraph keeps the default
// style and opens with "@:", the second is Normal and gets "@$:", and the third names its style
// with its group, "@Heads|Title:".
TEST_F(TivraPutterTest, ParagraphAndCharacterStyleCodesNameTheStyles) {
    TextBuilder b(db_);
    const UID normal = paragraphStyles_[1];
    const UID title = paragraphStyles_[3];
    const UID normalCharacter = b.CharacterStyle("Normal");
    const UID story = b.Story(u"a\rbcd\re");
    ASSERT_EQ(b.ParagraphRun(story, 2, 4, normal), kSuccess);
    ASSERT_EQ(b.ParagraphRun(story, 6, 1, title), kSuccess);
    // The order of the two runs matters: Small at index 3 is laid over the Normal run that covers
    // 2 to 5. The reverse order would leave c in Normal. As it stands, b and d are Normal with c
    // between them, so the return to Normal has to be written, as "<@$p>" and not by name.
    ASSERT_EQ(b.CharacterRun(story, 2, 4, normalCharacter), kSuccess);
    ASSERT_EQ(b.CharacterRun(story, 3, 1, characterStyles_[2]), kSuccess);
    const std::u16string written = Write(story, kNoPass);
    EXPECT_EQ(written.rfind(u"@:", 0), 0u) << Utf8(written);
    EXPECT_NE(written.find(u"\r@$:"), std::u16string::npos) << Utf8(written);
    EXPECT_NE(written.find(u"b<@Small>c<@$p>d"), std::u16string::npos) << Utf8(written);
    EXPECT_NE(written.find(u"\r@Heads|Title:"), std::u16string::npos) << Utf8(written);
}

TEST_F(TivraPutterTest, ParagraphStyleDefinitionsListBasedOnNextAndCharacterStyle) {
    TextBuilder b(db_);
    const UID body = paragraphStyles_[2];
    // Body is made its own next style so that the second name in the definition's list is filled
    // in. The list gives the based-on style, the next style and then the character style.
    ASSERT_TRUE(InterfacePtr<ITextStyle>(db_, body)->SetNextStyle(body));
    b.CharacterStyle("Emph");
    OpenPutter putter;
    ZuParagraphStyleInfo info(document_);
    ASSERT_TRUE(info.Load(body));
    EXPECT_EQ(Utf8(putter.Definition(info)).rfind("@Body=[S\"Normal\",\"Body\"]", 0), 0u) << Utf8(putter.Definition(info));
    // This style has no next style but does have a character style. The empty second name must
    // still be written to keep "Emph" in third place. The 4 is the length of that name.
    ZuParagraphStyleInfo emph(document_);
    ASSERT_TRUE(emph.Load(paragraphStyles_[4]));
    ASSERT_TRUE(emph.SetCharacterStyleByName(u"Emph", 4));
    const std::string written = Utf8(putter.Definition(emph));
    EXPECT_NE(written.find("=[S\"Body\",\"\",\"Emph\"]"), std::string::npos) << written;
    EXPECT_EQ(written.back(), '\r');
}

TEST_F(TivraPutterTest, StyleDefinitionsReadBackAsTheDocumentsStyles) {
    TextBuilder b(db_);
    const UID body = paragraphStyles_[2];
    ASSERT_TRUE(InterfacePtr<ITextStyle>(db_, body)->SetNextStyle(body));
    const UID story = b.Story(u"x");
    ASSERT_EQ(b.ParagraphRun(story, 0, 1, body), kSuccess);
    // The flags leave the style pass on, unlike in most tests here, so definitions are written for
    // the document's styles and not just for Body, which the story uses.
    const std::u16string written = Write(story, CTaggedTextPutter::kFlagAllDocumentStyles);
    TaggedTextSource source = TaggedTextSource::FromText(written, TaggedTextForm::kUtf8);
    TivraScanner scanner(*document_);
    RecordingScanAgent agent;
    ASSERT_EQ(scanner.Scan(source.Stream(), &agent), 0);
    std::vector<std::string> definitions;
    for (const std::string& line : agent.Lines()) {
        // Cuts the line at its second space, which keeps the call and the style's name:
        // "DefineParagraphStyle" and "Normal" remain of the longer line. The rest holds the
        // based-on style and attributes, where a search for one style could hit another's name. A
        // style name with a space in it is cut at that space, which does no harm to the names
        // looked up below.
        if (line.rfind("Define", 0) == 0) definitions.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
        EXPECT_EQ(line.rfind("ReportError", 0), std::string::npos) << line << "\n" << Utf8(written);
    }
    // Character styles first, then the paragraph styles each after its based-on style.
    const auto at = [&](const char* name) {
        for (std::size_t i = 0; i < definitions.size(); ++i) {
            if (definitions[i].find(name) != std::string::npos) return static_cast<int>(i);
        }
        return -1;
    };
    // SetUp makes three character styles and four paragraph styles, 7 in all; the root character
    // style and the default paragraph style get no definition. The checks by index rest on this
    // count, so it stops the test. Indexes 0 to 2 are the character styles and 3 is the first
    // paragraph style.
    ASSERT_EQ(definitions.size(), 7u) << agent.Log();
    EXPECT_EQ(definitions[0].rfind("DefineCharacterStyle", 0), 0u) << agent.Log();
    EXPECT_EQ(definitions[3].rfind("DefineParagraphStyle \"Normal\"", 0), 0u) << agent.Log();
    EXPECT_LT(at("\"Normal\""), at("\"Body\""));
    EXPECT_LT(at("\"Body\""), at("Title"));
    // Title's definition carries the values in force and not just its own: size 10 and left indent
    // 6 come from Body, alignment 1 is Title's.
    EXPECT_NE(agent.Log().find("DefineParagraphStyle \"Heads::Title\" known [Body]{pointsize=10,leftindent=6,alignment=1}"),
              std::string::npos)
        << agent.Log();
}

// Each decision on the forms the reader takes has its row: written, read back, compared.
TEST_F(TivraPutterTest, DecidedFormsReadBackTheSame) {
    TextBuilder b(db_);
    // Places one stop per leader, 30 apart from 50 on, so three leaders give stops at 50, 80 and
    // 110, which the expected form of the leaders row repeats. A null entry is a stop without a
    // leader, and an empty list gives a table without stops.
    const auto tabs = [](std::initializer_list<const char16_t*> leaders) {
        TabStopTable table;
        double at = 20;
        for (const char16_t* leader : leaders) {
            TabStop stop;
            stop.SetPosition(at += 30);
            const WideString text(leader != nullptr ? leader : u"");
            stop.SetLeader(leader != nullptr ? &text : nullptr);
            table.Insert(stop);
        }
        return table;
    };
    const UID languageStory = [&] {
        int32_t result = -1;
        const UID s = Read(u"a<n70>b", &result);
        EXPECT_EQ(result, 0);
        return s;
    }();
    struct Row {
        const char* name;
        UID story;
        const char16_t* utf8Form;  // found in the UTF-8 output, null for no check
    };
    const UID spaces = b.Story(u"a\u2002b\u2005c\u2008d");
    const UID leaders = b.Story(u"a\tb");
    // The three stops cover the forms of a leader in the code: a digit for its length and then its
    // characters, as in "1." and "2-.", with "1 " standing for no leader.
    EXPECT_EQ(b.ParagraphRun(leaders, 0, 3, b.DefaultParagraphStyle(),
                             Attrs({TabStopsAttr(tabs({u".", u"-.", nullptr}))})), kSuccess);
    const UID emptyTabs = b.Story(u"a\rb");
    EXPECT_EQ(b.ParagraphRun(emptyTabs, 0, 2, b.DefaultParagraphStyle(), Attrs({TabStopsAttr(tabs({u"."}))})), kSuccess);
    // The second paragraph has an explicit empty table after one with a stop. Codes follow the
    // previous paragraph, so the change to no tabs has to be written, as "<*t0>"; leaving it out
    // would let b take over the stop of a.
    EXPECT_EQ(b.ParagraphRun(emptyTabs, 2, 1, b.DefaultParagraphStyle(), Attrs({TabStopsAttr(tabs({}))})), kSuccess);
    const UID scaled = b.Story(u"ab");
    EXPECT_EQ(b.CharacterRun(scaled, 1, 1, b.RootCharacterStyle(),
                             Attrs({RealAttr(kTextAttrHorizontalScaleBoss, 0.8), RealAttr(kTextAttrVerticalScaleBoss, 1.2)})),
              kSuccess);
    // The paragraphs start at 0, 2 and 4 and get automatic leading, 2 less than automatic and 2
    // more. The row below looks for the "$" of the automatic one; the checks after the loop look
    // for -2 and +2, where the sign is what marks the value as relative.
    const UID leading = b.Story(u"a\rb\rc");
    {
        ZuRefPtr<ZuStory> s = Story(leading);
        ZuParagraphAttributeMgr m(document_);
        EXPECT_TRUE(m.SetLeading(0, false));
        EXPECT_EQ(b.ParagraphRun(leading, 0, 2, b.DefaultParagraphStyle(), *m.GetOverrides()), kSuccess);
        ZuParagraphAttributeMgr r(document_);
        EXPECT_TRUE(r.SetLeading(-2, true));
        EXPECT_EQ(b.ParagraphRun(leading, 2, 2, b.DefaultParagraphStyle(), *r.GetOverrides()), kSuccess);
        ZuParagraphAttributeMgr p(document_);
        EXPECT_TRUE(p.SetLeading(2, true));
        EXPECT_EQ(b.ParagraphRun(leading, 4, 1, b.DefaultParagraphStyle(), *p.GetOverrides()), kSuccess);
    }
    const UID none = b.Story(u"ab");
    EXPECT_EQ(b.CharacterRun(none, 1, 1, b.RootCharacterStyle(),
                             Attrs({UIDAttr(kTextAttrFillColorBoss, document_->GetBuiltInSwatch(0))})), kSuccess);
    const Row kRows[] = {
        {"en, four-per-em and punctuation spaces", spaces, u"a\u2002b\u2005c\u2008d"},
        {"tab leaders: one character, two, none", leaders, u"\"1.\",80,0,\"2-.\",110,0,\"1 \")"},
        {"an empty tab list", emptyTabs, u"<*t0>"},
        {"80% by 120%", scaled, u"<h80y120>b"},
        {"automatic and relative leading", leading, u",$,"},
        {"language 70", languageStory, u"<n70>"},
        {"fill none", none, u"<cN>b"},
    };
    for (const Row& row : kRows) {
        // The expected form is checked in UTF-8 alone because Windows-1252 may write the same
        // content differently; what is read back must match in both. The copies are deleted but
        // the row's story is kept, as two of the stories are written again after the loop.
        for (const ZuTextEncoding encoding : {kZuEncodingUtf8, kZuEncodingWindows1252}) {
            SCOPED_TRACE(::testing::Message() << row.name << (encoding == kZuEncodingUtf8 ? " UTF-8" : " Windows-1252"));
            const std::u16string written = Write(row.story, kHeader, encoding);
            if (encoding == kZuEncodingUtf8 && row.utf8Form != nullptr) {
                EXPECT_NE(written.find(row.utf8Form), std::u16string::npos) << Utf8(written);
            }
            int32_t result = -1;
            const UID read = Read(written, &result, encoding);
            EXPECT_EQ(result, 0) << Utf8(written);
            EXPECT_EQ(Difference(row.story, read), "") << Utf8(written);
            ASSERT_EQ(TextStories::DeleteStory(db_, read), kSuccess);
        }
    }
    // Windows-1252 has none of these three spaces, so they go out as code points in escapes
    // instead of as themselves.
    EXPECT_NE(Write(spaces, kHeader, kZuEncodingWindows1252).find(u"a<\\#U2002>b<\\#U2005>c<\\#U2008>d"),
              std::u16string::npos);
    const std::u16string relative = Write(leading, kHeader);
    EXPECT_NE(relative.find(u",-2,"), std::u16string::npos) << Utf8(relative);
    EXPECT_NE(relative.find(u",+2,"), std::u16string::npos) << Utf8(relative);
}

TEST_F(TivraPutterTest, OddContentIsWrittenSoTheReaderReadsItWithoutError) {
    TextBuilder b(db_);
    const UID odd = b.ParagraphStyle("a:b=c>d|e\"f\\g", b.DefaultParagraphStyle());
    const UID story = b.Story(u"x\x01y\uFFFEz\uFDD0\U0010FFFF\xD800w\xDC00v\uFEFFu");
    ASSERT_EQ(b.ParagraphRun(story, 0, 15, odd), kSuccess);
    for (const ZuTextEncoding encoding : {kZuEncodingUtf8, kZuEncodingWindows1252, kZuEncodingMacRoman}) {
        const std::u16string written = Write(story, kHeader, encoding);
        TaggedTextSource source = TaggedTextSource::FromText(written, encoding == kZuEncodingUtf8 ? TaggedTextForm::kUtf8
                                                             : encoding == kZuEncodingMacRoman ? TaggedTextForm::kMacRoman
                                                                                               : TaggedTextForm::kWindows1252);
        TivraScanner scanner(*document_);
        RecordingScanAgent agent;
        ASSERT_EQ(scanner.Scan(source.Stream(), &agent), 0);
        // The scan's result alone wouldn't show a complaint, because the reader reports errors
        // through the agent and can still return 0.
        EXPECT_EQ(agent.Calls(ScanSlot::kReportError), 0) << agent.Log() << Utf8(written);
        // The control goes (as the reader would drop it), half a pair becomes U+FFFD.
        EXPECT_EQ(agent.DeliveredText(), u"xy\uFFFEz\uFDD0\U0010FFFF\uFFFDw\uFFFDv\uFEFFu") << Utf8(written);
    }
}

TEST_F(TivraPutterTest, AFailingAgentEndsThePutAndTheNextPutWorks) {
    TextBuilder b(db_);
    std::u16string text;
    // Makes 2800 units, long enough that the put calls the agent at least five times, which the
    // failing calls below need. The angle brackets have to be escaped, so breaks in the output can
    // fall near codes as well as near plain text.
    for (int i = 0; i < 400; ++i) text += u"word<> ";
    const UID story = b.Story(text);
    const ZuRefPtr<ZuStory> s = Story(story);
    TivraPutter putter(-1);
    putter.SetFlags(kNoPass);
    CollectingPutAgent whole;
    ASSERT_EQ(putter.PutStory(*s, 0, 0, &whole), 0);
    // The agent fails on its first, second or fifth call. The put has to return the agent's own
    // code, 77, make no further PutText call, and leave behind a prefix of the full output.
    for (const int32_t call : {1, 2, 5}) {
        CollectingPutAgent failing;
        failing.FailPutTextOnCall(call, 77);
        EXPECT_EQ(putter.PutStory(*s, 0, 0, &failing), 77);
        EXPECT_EQ(failing.Calls(PutSlot::kPutText), call);
        EXPECT_EQ(whole.Output().rfind(failing.Output(), 0), 0u);
        // The same putter is used again on purpose: text still buffered or attributes remembered
        // from the failed put would change this output.
        CollectingPutAgent again;
        EXPECT_EQ(putter.PutStory(*s, 0, 0, &again), 0);
        EXPECT_EQ(again.Output(), whole.Output());
    }
    // Here the agent refuses earlier, at the paragraph attributes, so the put ends before text is
    // delivered.
    CollectingPutAgent refusing;
    refusing.SetResult(PutSlot::kParagraphAttributes, 5);
    EXPECT_EQ(putter.PutStory(*s, 0, 0, &refusing), 5);
    EXPECT_EQ(refusing.Output(), u"");
}

TEST_F(TivraPutterTest, PairsTheHostCannotHoldTogetherAreKeptOut) {
    // Underline and word underline share one attribute, as do all caps and small caps: a set
    // never has both of a pair, and neither letter of a pair is written for it.
    OpenPutter putter;
    // The plain set is both the base for the faces and the previous set when writing, so the
    // output holds just what differs from plain and the search for W and H isn't misled by other
    // values.
    ZuCharacterAttributeMgr plain(document_), both(document_);
    ASSERT_TRUE(both.SetFaceFlags(kZuFaceUnderline | kZuFaceWordUnderline | kZuFaceAllCaps | kZuFaceSmallCaps, &plain));
    const std::string written = Utf8(putter.Characters(both, &plain));
    EXPECT_EQ(written.find('W'), std::string::npos) << written;
    EXPECT_EQ(written.find('H'), std::string::npos) << written;
    // Superior is stored as superscript: the reader's "V" comes back as "+".
    int32_t result = -1;
    const UID story = Read(u"a<V>b", &result);
    ASSERT_EQ(result, 0);
    EXPECT_NE(Write(story, kNoPass).find(u"a<+>b"), std::u16string::npos) << Utf8(Write(story, kNoPass));
}

TEST_F(TivraPutterTest, StyleNamesOverAHundredUnitsAreWrittenAndRefusedByTheReader) {
    TextBuilder b(db_);
    // One unit over the limit of a hundred. The putter writes the name in full and leaves the
    // refusal to the reader, which reports one error and still finishes with 0.
    const std::string name(101, 'n');
    const UID style = b.ParagraphStyle(name.c_str(), b.DefaultParagraphStyle());
    const UID story = b.Story(u"x");
    ASSERT_EQ(b.ParagraphRun(story, 0, 1, style), kSuccess);
    const std::u16string written = Write(story, kNoPass);
    EXPECT_EQ(written.rfind(u"@" + std::u16string(101, u'n') + u":", 0), 0u);
    TaggedTextSource source = TaggedTextSource::FromText(written, TaggedTextForm::kUtf8);
    TivraScanner scanner(*document_);
    RecordingScanAgent agent;
    ASSERT_EQ(scanner.Scan(source.Stream(), &agent), 0);
    EXPECT_EQ(agent.Calls(ScanSlot::kReportError), 1) << agent.Log();
}

TEST_F(TivraPutterTest, ParagraphCodesFollowThePreviousParagraph) {
    OpenPutter putter;
    ZuParagraphAttributeMgr left(document_), justified(document_), ten(document_);
    // All three sets share the default paragraph style, so the alignment is the one thing that can
    // differ and an empty result means that no code at all was written.
    left.SetStyle(document_->GetDefaultParagraphStyle());
    justified.SetStyle(document_->GetDefaultParagraphStyle());
    ten.SetStyle(document_->GetDefaultParagraphStyle());
    ASSERT_TRUE(left.SetEnumAttribute(kTextAttrAlignmentBoss, 0));
    ASSERT_TRUE(justified.SetEnumAttribute(kTextAttrAlignmentBoss, 4));
    EXPECT_EQ(putter.Paragraphs(justified, &left), u"<*J>");
    EXPECT_EQ(putter.Paragraphs(left, &left), u"");
    // The set may refuse the value 10, which lies past the 0 to 9 that RandomStory draws, and then
    // there is nothing to check. If it takes it, the putter must write no code rather than an
    // invalid one.
    if (ten.SetEnumAttribute(kTextAttrAlignmentBoss, 10)) {
        EXPECT_EQ(putter.Paragraphs(ten, &left), u"");
    }
}


// A span owned by an object opens a hyperlink source ("&Ys") and closes it with the end code;
// an inline's frame writes nothing of its own yet.
TEST_F(TivraPutterTest, SpansOpenAndCloseHyperlinkSources) {
    const StyledStories styled = BuildStyledStories(db_);
    const std::u16string written = Write(styled.story, kNoPass);
    // The end code is searched from this position, so it has to come after the opening one; the
    // position must therefore be valid before it is used. The end code is matched up to its
    // opening bracket, leaving what follows unchecked.
    const std::size_t start = written.find(u"<&Ys>");
    ASSERT_NE(start, std::u16string::npos) << Utf8(written);
    EXPECT_NE(written.find(u"<&Ye(", start), std::u16string::npos) << Utf8(written);
}

}  // namespace
