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

std::string Utf8(std::u16string_view text) { return PMString(text).GetUTF8String(); }

constexpr int32_t kNoPass = CTaggedTextPutter::kFlagNoStylePass;

class TivraPutterTest : public StoryFixture {
protected:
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
        ZuParagraphAttributeMgr p(document_);
        ZuCharacterAttributeMgr c(document_);
        const UID pstyle = ps->GetStyleUID(at, &length);
        p.Assign(pstyle, ps->GetOverrides(at, &runStart, &length).get());
        const UID cstyle = cs->GetStyleUID(at, &length);
        c.Assign(cstyle, cs->GetOverrides(at, &runStart, &length).get());
        std::string out = "U+" + std::to_string(text->ReadText(at, 1)[0]) + " P=" + Name(pstyle) + " C=" + Name(cstyle);
        const auto real = [&](const char* name, ClassID cls, bool character) {
            double v = 0;
            if ((character && c.GetRealAttribute(cls, v)) || p.GetRealAttribute(cls, v))
                out += std::string(" ") + name + "=" + std::to_string(v);
        };
        const auto integer = [&](const char* name, bool found, int64_t v) {
            if (found) out += std::string(" ") + name + "=" + std::to_string(v);
        };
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
        const UID normal = b.ParagraphStyle("Normal", b.DefaultParagraphStyle());
        const UID body = b.ParagraphStyle("Body", normal, Attrs({RealAttr(kTextAttrPointSizeBoss, 10),
                                                                 RealAttr(kTextAttrLeftIndentBoss, 6)}));
        const UID heads = b.StyleGroup(kParagraphStyleKind, "Heads");
        paragraphStyles_ = {
            b.DefaultParagraphStyle(),
            normal,
            body,
            b.ParagraphStyle("Title", body, Attrs({EnumAttr(kTextAttrAlignmentBoss, 1)}), heads),
            b.ParagraphStyle("Quote <|> \\ \"q\" a:b=c", body, Attrs({RealAttr(kTextAttrSpaceBeforeBoss, 4)})),
        };
        const UID emphasis = b.StyleGroup(kCharacterStyleKind, "Emphasis");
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
        static const std::u16string kUnits[] = {
            u"a", u"b", u"Z", u"0", u" ", u"  ", u"\t", u"<", u">", u"@", u"\\", u":", u"|", u"\"", u"=", u"-",
            u"\u00E9", u"\u20AC", u"\u00DF", u"\u65E5", u"\u00A0", u"\u00AD", u"\U0001F600", u"\u2002", u"\u2003",
            u"\u2004", u"\u2005", u"\u2006", u"\u2007", u"\u2008", u"\u2009", u"\u200A", u"\u200B", u"\u2011",
            u"\u2014", u"\u2060", u"\x03", u"\x07", u"\x08", u"\n",
        };
        const auto pick = [&](int k) { return std::uniform_int_distribution<int>(0, k - 1)(random); };
        std::u16string text;
        std::vector<std::pair<int32_t, int32_t>> paragraphs;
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
                    const WideString text(leader != nullptr ? leader : u"");
                    stop.SetLeader(leader != nullptr ? &text : nullptr);
                    tabs.Insert(stop);
                }
                overrides.ApplyAttribute(TabStopsAttr(tabs));
            }
            const UID style = paragraphStyles_[static_cast<std::size_t>(pick(static_cast<int>(paragraphStyles_.size())))];
            EXPECT_EQ(b.ParagraphRun(story, start, std::max(length, 1), style, overrides), kSuccess);
        }
        const auto length = static_cast<int32_t>(text.size());
        for (int runs = pick(6); runs > 0 && length > 0; --runs) {
            int32_t start = pick(length);
            int32_t end = std::min(start + pick(8) + 1, length);
            if (IsLowSurrogate(text[static_cast<std::size_t>(start)])) --start;
            if (end < length && IsLowSurrogate(text[static_cast<std::size_t>(end)])) ++end;
            AttributeBossList overrides;
            if (pick(2) != 0) overrides.ApplyAttribute(RealAttr(kTextAttrPointSizeBoss, 6 + 0.5 * pick(40)));
            if (pick(3) == 0) overrides.ApplyAttribute(RealAttr(kTextAttrShadeBoss, 10.0 * pick(10)));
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
constexpr Destination kDestinations[] = {
    {"UTF-8 with header", kHeader, kZuEncodingUtf8},
    {"Windows-1252 without header", kNoPass, kZuEncodingWindows1252},
    {"Mac OS Roman with header", kHeader, kZuEncodingMacRoman},
    {"every code, UTF-8", kHeader | TivraPutter::kFlagEveryCode, kZuEncodingUtf8},
    {"compact, UTF-8", kHeader | TivraPutter::kFlagCompact, kZuEncodingUtf8},
};

TEST_F(TivraPutterTest, RandomStoriesComeBackWithTheSameTextAndAttributes) {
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
            const UID once = Read(Write(story, d.flags, d.encoding), &result, d.encoding);
            ASSERT_EQ(result, 0);
            const std::u16string written = Write(once, d.flags, d.encoding);
            const UID twice = Read(written, &result, d.encoding);
            ASSERT_EQ(result, 0);
            EXPECT_EQ(Difference(story, twice), "");
            EXPECT_EQ(Utf8(Write(twice, d.flags, d.encoding)), Utf8(written));
            ASSERT_EQ(TextStories::DeleteStory(db_, once), kSuccess);
            ASSERT_EQ(TextStories::DeleteStory(db_, twice), kSuccess);
        }
        ASSERT_EQ(TextStories::DeleteStory(db_, story), kSuccess);
    }
}

}  // namespace
