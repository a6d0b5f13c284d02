// Stories and text runs: range set-up and reading, the strand agents, runs cut by attributes,
// special characters, owned spans and split classes, forward and backward, on threads after
// the first (base not 0), and a fixed-seed comparison with a per-unit model.
#include "framework/story/zu_story.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/story/text_runs.h"
#include "host/core/plugin_manager.h"
#include "host/resources/fonts.h"
#include "host/resources/resource_workspace.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/plugins/link_tag_plugin/link_tag_plugin_interfaces.h"

namespace {

// The two string literals are joined before the path is built, so "-text" becomes part of the
// directory's name and not a directory below it.
const std::filesystem::path kLinkTagPlugin = std::filesystem::path(VC_TEST_PLUGIN_DIR "-text") / "LinkTagTestPlugin.so";

class ZuStoryTest : public StoryFixture {
protected:
    // Runs as "start+length:kind" joined by blanks; "..." after a walk that goes on past the
    // limit.
    template <class Iterator>
    static std::string Runs(Iterator& it, int limit = 1000) {
        // Walks from First to the end and writes the runs down as one string, so that a failing
        // comparison shows the whole sequence. Runs of length 0, such as "5+0:6" at the edge of a
        // span, are listed too.
        std::string out;
        for (auto* run = it.First(); run != nullptr; run = it.Next()) {
            // Tested before the run is written: with a limit of 20 the 21st run ends the walk. An
            // iterator that never finishes thus fails a comparison and does not hang the test.
            if (limit-- == 0) return out + " ...";
            if (!out.empty()) out += ' ';
            out += std::to_string(run->GetStart()) + "+" + std::to_string(run->GetEnd() - run->GetStart()) + ":" +
                   std::to_string(run->GetKind());
        }
        return out;
    }
    static std::u16string Read(ZuStory& story, int32_t start, int32_t end, int32_t capacity) {
        // At least one unit is allocated even for a capacity of 0. The result is cut to the
        // returned count, so the "#" filling shows up in it if ReadText reports more units than it
        // wrote.
        std::u16string buffer(static_cast<std::size_t>(std::max(capacity, 1)), u'#');
        const int32_t n = story.ReadText(start, end, buffer.data(), capacity);
        return buffer.substr(0, static_cast<std::size_t>(n));
    }
};

// The text is 10 units and its closing return is unit 10, so the thread added for the cell begins
// at 11. A ZuStory is set up with positions in the whole story, but reports ranges counted from
// the base of its thread.
TEST_F(ZuStoryTest, AStoryReadsItsThreadRelativeToItsBase) {
    TextBuilder b(db_);
    const UID story = b.Story(u"Alpha\rBeta");
    ASSERT_EQ(b.AddThread(story, u"Cell text"), kSuccess);
    ZuRefPtr<ZuStory> whole = Story(story, 2, 2);
    EXPECT_EQ(whole->GetBase(), 0);
    EXPECT_EQ(whole->GetTextLength(), 10);
    ZuRefPtr<ZuStory> cell = Story(story, 11, 100);
    EXPECT_EQ(cell->GetBase(), 11);
    EXPECT_EQ(cell->GetTextLength(), 9) << "the cell's closing return is not counted";
    int32_t start = -1, end = -1, length = -1;
    cell->GetRangeAndLength(start, end, length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 9) << "the end is cut to the thread";
    EXPECT_EQ(Read(*cell, 0, 4, 10), u"Cell");
    // The paragraph range includes the closing return, so it ends at 10 although the text length
    // is 9.
    EXPECT_EQ(cell->GetParagraphRange(3), std::pair(0, 10));

    // Effective starts.
    const struct {
        int32_t start, end, effective;
    } cases[] = {{0, 0, 0}, {6, 6, 6}, {8, 8, 7}, {2, 5, 2}};
    // A caret takes the unit before it, as 8 gives 7. At the start of a paragraph it stays: 0 has
    // nothing before it, and 6 follows the return at unit 5. A range with text takes its own
    // start.
    for (const auto& c : cases) {
        whole->SetRange(c.start, c.end, false);
        EXPECT_EQ(whole->GetEffectiveStart(), c.effective) << c.start;
    }
    // No story lies behind this UID. The object can still be asked, and gives a null model, length
    // 0 and an empty range.
    ZuRefPtr<ZuStory> none(new ZuStory(document_, UID(9999), nullptr));
    EXPECT_EQ(none->GetTextModel(), nullptr);
    EXPECT_EQ(none->GetTextLength(), 0);
    EXPECT_EQ(*none->GetRange(), std::pair(0, 0));
    EXPECT_EQ(none->ParagraphHalf().GetAttributeSet(), nullptr);
}

TEST_F(ZuStoryTest, ReadTextCutsAHalfPairAndCodesSpecialCharacters) {
    TextBuilder b(db_);
    // The emoji is a surrogate pair and takes units 2 and 3, which puts U+E000 at unit 6 and the
    // "e" at unit 7.
    const UID story = b.Story(u"ab\U0001F600cd\uE000e");
    ZuRefPtr<ZuStory> s = Story(story);
    // Three units would hold "ab" and half of the pair. The result is shorter than the capacity
    // because half a pair is not valid text.
    EXPECT_EQ(Read(*s, 0, 4, 3), u"ab") << "the high surrogate at the end is dropped";
    EXPECT_EQ(Read(*s, 0, 4, 4), u"ab\U0001F600");
    // A null buffer is allowed with a capacity of 0, since nothing is written.
    EXPECT_EQ(s->ReadText(0, 4, nullptr, 0), 0);
    std::u16string one(1, u'#');
    EXPECT_EQ(s->ReadText(0, 4, one.data(), 0), 0) << "capacity 0";
    EXPECT_EQ(Read(*s, 6, 7, 5), u"\uE000") << "Serif Pro lists no special character";
    // Old Roman draws U+E000 as U+2766.
    InterfacePtr<IDocFontList> fonts(HostResources::WorkspaceOf(db_));
    UID oldRoman = kInvalidUID;
    ASSERT_TRUE(fonts->FindFamily(&oldRoman, PMString("Old Roman"), PMString(), 1));
    // Just unit 6 changes its font. The translation of a special character depends on the font at
    // that unit, so the same stored text now reads differently.
    ASSERT_EQ(b.CharacterRun(story, 6, 1, b.RootCharacterStyle(),
                             Attrs({UIDAttr(kTextAttrFontFamilyBoss, oldRoman), StringAttr(kTextAttrFontStyleBoss, "Roman")})),
              kSuccess);
    EXPECT_EQ(Read(*s, 0, 8, 20), u"ab\U0001F600cd\u2766e");
}

TEST_F(ZuStoryTest, StrandAgentsLoadTheAttributesAtTheEffectiveStart) {
    TextBuilder b(db_);
    const UID story = b.Story(u"abc");
    // The override covers unit 1 alone. The range 1 to 2 starts on it and the range 0 to 1, set
    // below, starts in front of it.
    ASSERT_EQ(b.CharacterRun(story, 1, 1, b.RootCharacterStyle(), Attrs({StringAttr(kTextAttrFontStyleBoss, "Bold")})),
              kSuccess);
    ZuRefPtr<ZuStory> s = Story(story, 1, 2);
    ustring face;
    ASSERT_TRUE(s->CharacterHalf().GetStringAttribute(kTextAttrFontStyleBoss, face));
    EXPECT_EQ(face, u"Bold");
    // Moving the range has to reload both halves; otherwise the character half would still answer
    // with "Bold".
    s->SetRange(0, 1, false);
    // The character half does not fall back on the paragraph style. A caller that wants the
    // effective value has to ask the paragraph half next.
    EXPECT_FALSE(s->CharacterHalf().GetStringAttribute(kTextAttrFontStyleBoss, face)) << "the character half alone";
    ASSERT_TRUE(s->ParagraphHalf().GetStringAttribute(kTextAttrFontStyleBoss, face));
    EXPECT_EQ(face, u"Regular") << "from the paragraph style";
    EXPECT_EQ(s->ParagraphHalf().GetStyle(), b.DefaultParagraphStyle());
    // The same agent used without a story around it: it is given a model and a strand, and holds
    // the attributes of the unit it was last loaded at.
    K2StrandAgent agent(s->GetTextModel(), kCharAttrStrandBoss);
    agent.LoadAt(1);
    EXPECT_EQ(*agent.GetStyle(), b.RootCharacterStyle());
    EXPECT_TRUE(agent.GetAttributes()->ContainsAttribute(kTextAttrFontStyleBoss));
}

TEST_F(ZuStoryTest, TextRunsCutAtAttributesSpecialCharactersAndSpans) {
    TextBuilder b(db_);
    const UID abc = b.Story(u"abc");
    ASSERT_EQ(b.CharacterRun(abc, 1, 1, b.RootCharacterStyle(), Attrs({StringAttr(kTextAttrFontStyleBoss, "Bold")})),
              kSuccess);
    ZuRefPtr<ZuStory> s = Story(abc);
    // The end of 100 is cut to the three letters, and the closing return does not appear as a run.
    ZuTextRunIterator runs(s.get(), 0, 100);
    ASSERT_TRUE(runs.IsValid());
    EXPECT_EQ(Runs(runs), "0+1:0 1+1:0 2+1:0");
    // With a split class given, the walk is cut where that class changes. The font style override
    // at unit 1 is of another class, so the text stays in one piece.
    ZuTextRunIterator split(s.get(), 0, true, kTextAttrPointSizeBoss);
    EXPECT_EQ(Runs(split), "0+3:0") << "another class splits nothing";

    // Units 6 to 8 are table characters. The first table owns unit 6 and covers two units, the
    // second owns unit 8 and covers one.
    const UID objects = b.Story(u"a\uFFFCb\uFFFC\uFFFCc\x16\x17\x17");
    b.Own(objects, 6, kTableFrameBoss);
    b.Own(objects, 8, kTableFrameBoss);
    ZuRefPtr<ZuStory> o = Story(objects);
    ZuTextRunIterator special(o.get(), 0, 100);
    // Kind 0 is text, 1 an anchor character and 4 a table. Neighbouring anchors at 3 and 4 stay
    // separate runs, as each stands for its own object.
    EXPECT_EQ(Runs(special), "0+1:0 1+1:1 2+1:0 3+1:1 4+1:1 5+1:0 6+2:4 8+1:4");

    const UID spanned = b.Story(u"0123456789abcdefghij");
    const UID owner = b.Own(spanned, 0, kHyperlinkTextMarkerBoss);
    ASSERT_EQ(b.Span(spanned, 5, 5, true, owner), kSuccess);
    ZuRefPtr<ZuStory> sp = Story(spanned);
    ZuTextRunIterator spans(sp.get(), 3, 100);
    // The edges of a span are runs of length 0, kind 6 at its start and 7 at its end, with the
    // covered text as an ordinary run between them.
    EXPECT_EQ(Runs(spans), "3+2:0 5+0:6 5+5:0 10+0:7 10+10:0") << "the final return is left out";
    // This range lies wholly inside the span from 5 to 10. Both edges are still reported, moved to
    // the ends of the range, so the starts and ends stay paired.
    ZuTextRunIterator inside(sp.get(), 6, 8);
    EXPECT_EQ(Runs(inside), "6+0:6 6+2:0 8+0:7") << "the span's end is cut to the range";
    // The first run is the text before the span. It is stepped over to reach the start edge, which
    // carries the owner and the flag.
    ZuTextRun* first = spans.First();
    first = spans.Next();
    EXPECT_EQ(first->GetKind(), kZuRunSpanStart);
    EXPECT_EQ(first->GetOwnedItemFlag(), 3) << "flag set: 1 * 2 + 1";
    EXPECT_EQ(first->GetAnchoredItemUID(), owner);
    ustring text;
    ZuTextRun* body = spans.Next();
    ASSERT_TRUE(body->GetText(text));
    EXPECT_EQ(text, u"56789");
}

// A span whose units were all deleted is passed over: the walk goes on and ends.
TEST_F(ZuStoryTest, AnEmptiedSpanIsPassedOver) {
    TextBuilder b(db_);
    const UID story = b.Story(u"0123456789");
    const UID owner = b.Own(story, 0, kHyperlinkTextMarkerBoss);
    ASSERT_EQ(b.Span(story, 5, 3, false, owner), kSuccess);
    ZuRefPtr<ZuStory> s = Story(story);
    ZuTextRunIterator before(s.get(), 0, 100);
    // Shows the span's edges while it still has text, so that their absence below is the effect of
    // the deletion.
    EXPECT_EQ(Runs(before), "0+5:0 5+0:6 5+3:0 8+0:7 8+2:0");
    ASSERT_TRUE(s->DeleteText(5, 8));
    ZuTextRunIterator runs(s.get(), 0, 100);
    EXPECT_EQ(Runs(runs, 20), "0+7:0");
    // Starts right at the place where the emptied span lies, the position where a walk could keep
    // meeting the same span without moving on.
    ZuTextRunIterator from(s.get(), 5, 100);
    EXPECT_EQ(Runs(from, 20), "5+2:0");
}

TEST_F(ZuStoryTest, BackwardRunsAndParagraphRuns) {
    TextBuilder b(db_);
    const UID story = b.Story(u"one\rtwo\rthree");
    ASSERT_EQ(b.CharacterRun(story, 5, 1, b.RootCharacterStyle(), Attrs({StringAttr(kTextAttrFontStyleBoss, "Bold")})),
              kSuccess);
    ZuRefPtr<ZuStory> s = Story(story);
    // The backward walk covers the units before 7. It hands out the nearest run first, but each
    // run still gives its start as the lower position. The bold unit 5 cuts the text into three.
    ZuTextRunIterator back(s.get(), 7, false, kInvalidClass);
    EXPECT_EQ(Runs(back), "6+1:0 5+1:0 0+5:0");
    ZuTextRunIterator fromZero(s.get(), 0, false, kInvalidClass);
    // Nothing lies before position 0, so a backward walk from there has no first run.
    EXPECT_EQ(fromZero.First(), nullptr);
    // With 1 as the last argument each paragraph is a run of its own; with 0, as below, paragraphs
    // with the same attributes are joined, and all 13 units make one run.
    ZuPAttrRunIterator paragraphs(s.get(), 0, 100, 1);
    EXPECT_EQ(Runs(paragraphs), "0+4:0 4+4:0 8+5:0");
    ZuPAttrRunIterator changes(s.get(), 0, 100, 0);
    EXPECT_EQ(Runs(changes), "0+13:0");
    // Applied to a single unit of "two", but a paragraph attribute holds for the whole paragraph:
    // the runs below are cut at 4 and at 8.
    ASSERT_EQ(b.ParagraphRun(story, 4, 1, b.DefaultParagraphStyle(), Attrs({EnumAttr(kTextAttrAlignmentBoss, 2)})), kSuccess);
    ZuPAttrRunIterator changed(s.get(), 0, 100, 0);
    EXPECT_EQ(Runs(changed), "0+4:0 4+4:0 8+5:0");
    ZuCAttrRunIterator characters(s.get(), 0, 100);
    EXPECT_EQ(Runs(characters), "0+5:0 5+1:0 6+7:0") << "paragraph changes do not cut character runs";
}

TEST_F(ZuStoryTest, ALinkTagIsFoundByTheSplitClassOverItsRange) {
    // The plugin is loaded before anything asks for its attribute, as CreateObject further down
    // needs the class to be known.
    ASSERT_EQ(LoadPlugin(kLinkTagPlugin).state, PluginState::kLoaded);
    TextBuilder b(db_);
    const UID story = b.Story(u"price: 12.50 each");
    ASSERT_EQ(b.AddThread(story, u"cell"), kSuccess);
    InterfacePtr<ILinkTagData> tag(static_cast<ILinkTagData*>(CreateObject(kLinkTagAttrBoss, ILinkTagData::kIID)));
    ASSERT_TRUE(tag);
    tag->Set(4711, PMString("price"));
    InterfacePtr<ITextAttributeUtils> utils = Utils<ITextAttributeUtils>();
    InterfacePtr<ITextModel> model(db_, story);
    // Covers the five units "12.50" from 7 up to 12.
    InterfacePtr<ICommand> apply(utils->BuildApplyTextAttrCmd(model, 7, 5, tag, kCharAttrStrandBoss));
    ASSERT_EQ(ProcessCommand(apply), kSuccess);
    // The bold unit's list carries the tag as well, so the tag still covers 7 to 12 without a gap
    // while the attributes change inside it.
    ASSERT_EQ(b.CharacterRun(story, 8, 1, b.RootCharacterStyle(), [&] {
                  AttributeBossList list = Attrs({StringAttr(kTextAttrFontStyleBoss, "Bold")});
                  list.ApplyAttribute(tag);
                  return list;
              }()),
              kSuccess);
    ZuRefPtr<ZuStory> s = Story(story);
    ZuTextRunIterator split(s.get(), 0, true, kLinkTagAttrBoss);
    EXPECT_EQ(Runs(split), "0+7:0 7+5:0 12+5:0") << "the bold unit inside the tag does not split it";
    ZuTextRun* run = split.First();
    run = split.Next();
    InterfacePtr<ILinkTagData> found(static_cast<ILinkTagData*>(run->CharacterHalf().QueryAttribute(kLinkTagAttrBoss, ILinkTagData::kIID)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetTag(), 4711);
    ZuTextRunIterator plain(s.get(), 0, 100);
    // Without a split class the bold unit counts, and the tagged range falls into three runs: 7+1,
    // 8+1 and 9+3.
    EXPECT_EQ(Runs(plain), "0+7:0 7+1:0 8+1:0 9+3:0 12+5:0");
    // 17 is the length of the text. Going backward must give the same pieces as the forward walk,
    // in reverse order.
    ZuTextRunIterator back(s.get(), 17, false, kLinkTagAttrBoss);
    EXPECT_EQ(Runs(back), "12+5:0 7+5:0 0+7:0");
}

// Runs against a per-unit model of the character overrides, on random stories.
TEST_F(ZuStoryTest, RunsMatchAPerUnitModel) {
    // The seed is fixed, so a failure can be repeated. The numbers are cut with a remainder and
    // not with a standard distribution, whose results may differ between libraries.
    std::mt19937 random(1717);
    TextBuilder b(db_);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const int32_t length = 1 + static_cast<int32_t>(random() % 60);
        std::u16string text;
        for (int32_t i = 0; i < length; ++i) {
            const uint32_t r = random() % 20;
            // One value in twenty gives a return and one an anchor character; the other values
            // give the letters "c" to "t".
            text += r == 0 ? u'\r' : (r == 1 ? u'\uFFFC' : char16_t(u'a' + r));
        }
        const UID story = b.Story(text);
        std::vector<int32_t> size(static_cast<std::size_t>(length), 0);  // 0: no override
        for (int edits = 0; edits < 6; ++edits) {
            const int32_t at = static_cast<int32_t>(random() % static_cast<uint32_t>(length));
            // At least one unit and never past the end of the text: with length 10 and a start of
            // 7 the count is 1 to 3. The closing return stays untouched.
            const int32_t n = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(length - at));
            // Just three sizes, 8 to 10, so that edits often meet with equal values and the
            // joining of runs is tested too.
            const int32_t value = 8 + static_cast<int32_t>(random() % 3);
            ASSERT_EQ(b.CharacterRun(story, at, n, b.RootCharacterStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, value)})),
                      kSuccess);
            // A later edit overwrites an earlier one in the model, as it must in the story.
            for (int32_t i = at; i < at + n; ++i) size[static_cast<std::size_t>(i)] = value;
        }
        // The expected cuts: where the value changes, around each U+FFFC, and at each
        // paragraph boundary (paragraph runs differ only by the stand-in's joins, so none).
        std::string expected;
        for (int32_t i = 0; i < length;) {
            int32_t end = i + 1;
            // An anchor character keeps its length of 1 even between units of the same size. Other
            // runs grow until the size changes or an anchor character comes.
            if (text[static_cast<std::size_t>(i)] != u'\uFFFC')
                while (end < length && size[static_cast<std::size_t>(end)] == size[static_cast<std::size_t>(i)] &&
                       text[static_cast<std::size_t>(end)] != u'\uFFFC')
                    ++end;
            if (!expected.empty()) expected += ' ';
            expected += std::to_string(i) + "+" + std::to_string(end - i) + ":" +
                        (text[static_cast<std::size_t>(i)] == u'\uFFFC' ? "1" : "0");
            i = end;
        }
        ZuRefPtr<ZuStory> s = Story(story);
        ZuTextRunIterator forward(s.get(), 0, 1000);
        EXPECT_EQ(Runs(forward), expected) << std::string(text.begin(), text.end());
        ZuTextRunIterator split(s.get(), 0, true, kTextAttrPointSizeBoss);
        // Size is the only attribute overridden in these stories, so splitting by its class must
        // cut at the same places as the full walk.
        EXPECT_EQ(Runs(split), expected);
        for (ZuTextRun* run = forward.First(); run != nullptr; run = forward.Next()) {
            double value = 0;
            // The overrides are asked first because 0 in the model means that there is no
            // override, which is not the same as a size of 0.
            const bool has = run->CharacterHalf().GetOverrides()->ContainsAttribute(kTextAttrPointSizeBoss) &&
                             run->CharacterHalf().GetRealAttribute(kTextAttrPointSizeBoss, value);
            // One look per run is enough: the comparison above has shown that the cuts fall where
            // the model's value changes.
            EXPECT_EQ(has ? static_cast<int32_t>(value) : 0, size[static_cast<std::size_t>(run->GetStart())]);
        }
    }
}

}  // namespace
