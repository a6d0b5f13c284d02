// Attribute sets and managers: resolution through overrides and styles, moves, styles by name,
// typed values with their encodings and ranges, tab stops, quotes and style definitions.
#include "framework/story/attribute_sets.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/document/zu_document.h"
#include "framework/story/tab_stops.h"
#include "framework/story/text_runs.h"
#include "framework/story/zu_story.h"
#include "tests/framework/story/story_fixture.h"

namespace {

// The document and database every test works on come from StoryFixture. The two helpers look only
// at a manager's own overrides, so a test can check the stored encoding separately from what the
// getters decode.
class AttributeSetsTest : public StoryFixture {
protected:
    // The stored value of an own real override.
    static double StoredReal(const K2AttributeSetMgr& mgr, ClassID cls) {
        // The cast holds because the interface asked for by kIID is the very one cast to; change
        // both together.
        InterfacePtr<ITextAttrRealNumber> attr(
            static_cast<ITextAttrRealNumber*>(mgr.QueryOwnAttribute(cls, ITextAttrRealNumber::kIID)));
        // A missing override gives a value no test expects. Zero or -1 would not do, since -1 is
        // itself a stored leading.
        return attr ? attr->Get() : -12345;
    }
    // Counts what the set itself holds; attributes inherited from the applied style are not
    // included.
    static int32_t Own(const K2AttributeSetMgr& mgr) { return mgr.GetOverrides()->CountBosses(); }
};

TEST_F(AttributeSetsTest, AttributesResolveThroughOverridesThenTheStyle) {
    K2AttributeSetMgr mgr(document_);
    double size = 0;
    EXPECT_FALSE(mgr.GetRealAttribute(kTextAttrPointSizeBoss, size)) << "style 0 and no override";
    mgr.SetStyle(TextBuilder(db_).DefaultParagraphStyle());
    ASSERT_TRUE(mgr.GetRealAttribute(kTextAttrPointSizeBoss, size));
    EXPECT_DOUBLE_EQ(size, 12) << "from the based-on root style";
    // The override of 9 now hides the style's 12, so the lookup must try the set before the style.
    ASSERT_TRUE(mgr.SetRealAttribute(kTextAttrPointSizeBoss, 9));
    ASSERT_TRUE(mgr.GetRealAttribute(kTextAttrPointSizeBoss, size));
    EXPECT_DOUBLE_EQ(size, 9);
    // ApplyStyle refuses the invalid UID, while SetStyle below accepts it as the way to clear the
    // style.
    EXPECT_FALSE(mgr.ApplyStyle(kInvalidUID));
    EXPECT_EQ(mgr.GetStyle(), TextBuilder(db_).DefaultParagraphStyle()) << "a failed apply leaves the style";
    mgr.SetStyle(kInvalidUID);
    EXPECT_EQ(mgr.GetStyle(), kInvalidUID);
}

// The moved-from manager lets its set go entirely; destroying both deletes the set once.
TEST_F(AttributeSetsTest, AMovedFromManagerHoldsNoSetAndASelfMoveChangesNothing) {
    auto original = std::make_unique<K2AttributeSetMgr>(document_);
    ASSERT_TRUE(original->SetRealAttribute(kTextAttrPointSizeBoss, 20));
    // The raw address is kept to prove that the moves hand over the same set rather than a copy of
    // it.
    IK2AttributeAgent* set = original->GetAttributeSet();
    K2AttributeSetMgr moved(std::move(*original));
    EXPECT_EQ(moved.GetAttributeSet(), set);
    EXPECT_TRUE(moved.OwnsAttributeSet());
    EXPECT_EQ(original->GetAttributeSet(), nullptr);
    EXPECT_FALSE(original->OwnsAttributeSet());
    double size = 0;
    EXPECT_FALSE(original->GetRealAttribute(kTextAttrPointSizeBoss, size)) << "no set: nothing found";
    // The old manager is destroyed first, so the read that follows would touch freed memory if it
    // still owned the set.
    original.reset();
    ASSERT_TRUE(moved.GetRealAttribute(kTextAttrPointSizeBoss, size)) << "the set outlives the old manager";
    EXPECT_DOUBLE_EQ(size, 20);

    // A move that cleared its source after taking the set would lose it here, as source and target
    // are one object.
    moved.MoveFrom(moved);
    EXPECT_EQ(moved.GetAttributeSet(), set);
    ASSERT_TRUE(moved.GetRealAttribute(kTextAttrPointSizeBoss, size));
    EXPECT_DOUBLE_EQ(size, 20);

    K2AttributeSetMgr target(document_);
    // MoveFrom also works on a manager that already exists, and like the move constructor it
    // leaves the source without a set.
    target.MoveFrom(moved);
    EXPECT_EQ(target.GetAttributeSet(), set);
    EXPECT_EQ(moved.GetAttributeSet(), nullptr);
}

// Handing a manager the set it owns keeps it owned (and freed once); another set ends the
// ownership.
TEST_F(AttributeSetsTest, AManagerHandedItsOwnSetKeepsOwningIt) {
    // Declared before the manager so that it is destroyed after it; the manager still points at
    // this set when the test ends.
    K2AttributeSet borrowed;
    K2AttributeSetMgr mgr(document_);
    ASSERT_TRUE(mgr.SetRealAttribute(kTextAttrPointSizeBoss, 20));
    // Freeing the old set before storing the new one would leave a dangling pointer here, because
    // both are the same set.
    mgr.SetAttributeSet(mgr.GetAttributeSet());
    EXPECT_TRUE(mgr.OwnsAttributeSet());
    double size = 0;
    ASSERT_TRUE(mgr.GetRealAttribute(kTextAttrPointSizeBoss, size));
    EXPECT_DOUBLE_EQ(size, 20);
    mgr.SetAttributeSet(&borrowed);
    EXPECT_FALSE(mgr.OwnsAttributeSet());
    EXPECT_EQ(mgr.GetAttributeSet(), &borrowed);
}

// Relative leading is stored as 3920 plus the value, first clamped to -1080..1080, so 12 becomes
// 3932 and 2000 becomes 5000, read back as 1080. That fills the band 2840..5000. Absolute values
// are stored as they are, up to 2839 here, except 0, which is stored as -1.
TEST_F(AttributeSetsTest, LeadingEncodesRelativeValuesInTheSetsOwnOverride) {
    const struct {
        double value;
        bool relative;
        double stored;
        double readBack;
        bool readRelative;
    } cases[] = {
        {12, true, 3932, 12, true},     {2000, true, 5000, 1080, true}, {-2000, true, 2840, -1080, true},
        {0, false, -1, 0, false},       {14, false, 14, 14, false},     {2839, false, 2839, 2839, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.relative ? " relative" : " absolute"));
        K2AttributeSetMgr mgr(document_);
        ASSERT_TRUE(mgr.SetLeading(c.value, c.relative));
        EXPECT_DOUBLE_EQ(StoredReal(mgr, kTextAttrLeadingBoss), c.stored);
        double value = 0;
        // Starts as the opposite of the expected answer, so the check passes only if GetLeading
        // really writes the flag.
        bool relative = !c.readRelative;
        ASSERT_TRUE(mgr.GetLeading(value, relative));
        EXPECT_DOUBLE_EQ(value, c.readBack);
        EXPECT_EQ(relative, c.readRelative);
    }
}

// An absolute leading from 2840 on would read back as a relative one: refused, set unchanged.
TEST_F(AttributeSetsTest, AnAbsoluteLeadingThatWouldReadAsRelativeIsRefused) {
    K2AttributeSetMgr mgr(document_);
    ASSERT_TRUE(mgr.SetLeading(10, false));
    // The values cover the relative band from its lowest, 2840, to its highest, 5000. Stored as it
    // is, 2840 would read back as a relative -1080.
    for (const double value : {2840.0, 3000.0, 5000.0}) {
        EXPECT_FALSE(mgr.SetLeading(value, false)) << value;
        EXPECT_EQ(mgr.GetLastError(), kZuAttrOutOfRange);
        EXPECT_DOUBLE_EQ(StoredReal(mgr, kTextAttrLeadingBoss), 10);
    }
    // A style's value is always absolute, whatever its size.
    TextBuilder b(db_);
    // As an own override 3000 would decode to a relative -920. Coming from a style it must stay
    // 3000, so the getter has to know where the value was found before decoding it.
    const UID tall = b.ParagraphStyle("Tall", kInvalidUID, Attrs({RealAttr(kTextAttrLeadingBoss, 3000)}));
    K2AttributeSetMgr styled(document_);
    styled.SetStyle(tall);
    double value = 0;
    bool relative = true;
    ASSERT_TRUE(styled.GetLeading(value, relative));
    EXPECT_DOUBLE_EQ(value, 3000);
    EXPECT_FALSE(relative);
}

// Loading from a text run takes the paragraph's leading as stored: a relative leading (stored
// above the absolute range) reads back relative, automatic as automatic.
TEST_F(AttributeSetsTest, LoadFromTextRunKeepsTheParagraphsLeadingAsStored) {
    TextBuilder b(db_);
    // The carriage returns end paragraphs, which gives three: positions 0-2, 3-5 and 6-7. The
    // first two get a run with a leading of their own; the last gets none.
    const UID story = b.Story(u"ab\rcd\ref");
    ASSERT_EQ(b.ParagraphRun(story, 0, 3, b.DefaultParagraphStyle(), Attrs({RealAttr(kTextAttrLeadingBoss, 3932)})),
              kSuccess);
    ASSERT_EQ(b.ParagraphRun(story, 3, 3, b.DefaultParagraphStyle(), Attrs({RealAttr(kTextAttrLeadingBoss, 14)})),
              kSuccess);
    ZuRefPtr<ZuStory> s = Story(story);
    // One position inside each paragraph. The stored 3932 decodes to 12 relative, 14 stays
    // absolute, and the last paragraph, which has no leading override, reads as 0.
    const struct {
        int32_t at;
        double value;
        bool relative;
    } cases[] = {{1, 12, true}, {4, 14, false}, {7, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        K2TextRunAttrAgent agent(s->GetTextModel(), kCharAttrStrandBoss);
        // The agent takes a position in the whole text model, so the story's base is added, while
        // LoadFromTextRun below takes the position within the story.
        agent.MoveTo(s->GetBase() + c.at);
        K2AttributeSetMgr mgr(document_);
        EXPECT_TRUE(mgr.LoadFromTextRun(*s, c.at, agent));
        EXPECT_EQ(mgr.GetLastError(), 0);
        // The start value differs from every expected one, including the 0 of automatic leading,
        // so a getter that writes nothing is noticed.
        double value = -5;
        bool relative = !c.relative;
        ASSERT_TRUE(mgr.GetLeading(value, relative));
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(relative, c.relative);
    }
}

TEST_F(AttributeSetsTest, KerningTrackingAndScaleConvertTheirUnits) {
    K2AttributeSetMgr mgr(document_);
    ASSERT_TRUE(mgr.SetKerningMethodByName(kTextAttrKerningMethodBoss, u"optical", 7));
    // -10000 asks for automatic kerning and is stored as 1e8 rather than scaled. The kerning
    // method must survive, because it is what automatic kerning works by.
    ASSERT_TRUE(mgr.SetKerning(-10000));
    EXPECT_DOUBLE_EQ(StoredReal(mgr, kTextAttrKerningBoss), 1e8);
    EXPECT_TRUE(mgr.GetOverrides()->ContainsAttribute(kTextAttrKerningMethodBoss)) << "auto keeps the method";
    double kerning = 0;
    ASSERT_TRUE(mgr.GetKerning(kerning));
    EXPECT_DOUBLE_EQ(kerning, -10000);
    // An explicit amount replaces automatic kerning, so the method override is dropped. The value
    // is stored divided by 200: 50 becomes 0.25.
    ASSERT_TRUE(mgr.SetKerning(50));
    EXPECT_DOUBLE_EQ(StoredReal(mgr, kTextAttrKerningBoss), 0.25);
    EXPECT_FALSE(mgr.GetOverrides()->ContainsAttribute(kTextAttrKerningMethodBoss));
    ASSERT_TRUE(mgr.SetTracking(20));
    double tracking = 0;
    ASSERT_TRUE(mgr.GetTracking(tracking));
    EXPECT_DOUBLE_EQ(tracking, 20);
    EXPECT_FALSE(mgr.SetTracking(20000)) << "50 is the most tracking allows";
    EXPECT_EQ(mgr.GetLastError(), kZuAttrOutOfRange);
    // Sets both scales, horizontal first. GetScale reports a single one and says which, so the
    // vertical 0.5 has to be read from its stored override.
    ASSERT_TRUE(mgr.SetScale(1, 0.5));
    int32_t which = -1;
    double scale = 0;
    ASSERT_TRUE(mgr.GetScale(which, scale));
    EXPECT_EQ(which, 0) << "the horizontal scale is set to 1 and found first";
    EXPECT_DOUBLE_EQ(scale, 1);
    EXPECT_DOUBLE_EQ(StoredReal(mgr, kTextAttrVerticalScaleBoss), 0.5);
}

TEST_F(AttributeSetsTest, TypedSettersStoreTheirEncodingsAndRefuseWhatTheAttributeDoesNotAllow) {
    K2AttributeSetMgr mgr(document_);
    // 40000 is above the 16-bit maximum of 32767. It must be refused before the conversion, which
    // could otherwise wrap it to a negative number, and no override may be left behind.
    EXPECT_FALSE(mgr.SetInt16Attribute(kTextAttrStylisticAlternateBoss, 40000));
    EXPECT_EQ(mgr.GetLastError(), kZuAttrOutOfRange);
    EXPECT_EQ(Own(mgr), 0);
    // The largest point size is 1296. The limit has a small tolerance, so 1296 + 1e-9 below still
    // passes where 1297 fails.
    EXPECT_FALSE(mgr.SetRealAttribute(kTextAttrPointSizeBoss, 1297));
    EXPECT_EQ(Own(mgr), 0);
    EXPECT_TRUE(mgr.SetRealAttribute(kTextAttrPointSizeBoss, 1296 + 1e-9)) << "within the slack";

    // Code 0 is stored as 4 and translated back on reading, so callers must not mix the code with
    // the stored enum value.
    ASSERT_TRUE(mgr.SetFigureStyleAttribute(kTextAttrFigureStyleBoss, 0));
    InterfacePtr<ITextAttrFigureStyle> figure(
        static_cast<ITextAttrFigureStyle*>(mgr.QueryOwnAttribute(kTextAttrFigureStyleBoss, ITextAttrFigureStyle::kIID)));
    EXPECT_EQ(figure->Get(), 4);
    int32_t code = -1;
    ASSERT_TRUE(mgr.GetFigureStyleAttribute(kTextAttrFigureStyleBoss, code));
    EXPECT_EQ(code, 0);
    // An unknown code is not refused here: position 7 reads back as 1, and positional form 9
    // further down reads back as 0.
    ASSERT_TRUE(mgr.SetPositionAttribute(kTextAttrPositionBoss, 7));
    ASSERT_TRUE(mgr.GetPositionAttribute(kTextAttrPositionBoss, code));
    EXPECT_EQ(code, 1);
    ASSERT_TRUE(mgr.SetPositionalFormAttribute(kTextAttrPositionalFormBoss, 9));
    ASSERT_TRUE(mgr.GetPositionalFormAttribute(kTextAttrPositionalFormBoss, code));
    EXPECT_EQ(code, 0);

    EXPECT_FALSE(mgr.SetKerningMethodByName(kTextAttrKerningMethodBoss, u"Metric", 6)) << "a prefix is no name";
    EXPECT_EQ(mgr.GetLastError(), kZuAttrNoKerningMethod);
    EXPECT_FALSE(mgr.SetKerningMethodByName(kTextAttrKerningMethodBoss, u"", 0));
    EXPECT_EQ(mgr.GetLastError(), kZuAttrMissingArgument);
    // Provider lookup ignores case but needs the whole name, which is why "Metric" failed above.
    EXPECT_NE(FindServiceProviderByName(kKerningMethodService, u"METRICS", 7), kInvalidClass);
    ASSERT_TRUE(mgr.SetKerningMethodByName(kTextAttrKerningMethodBoss, u"metrics", 7));
    ustring name;
    // The name read back is the provider's own spelling, not the lower-case text that was passed
    // in.
    ASSERT_TRUE(mgr.GetServiceNameAttribute(kKerningMethodService, kTextAttrKerningMethodBoss, name));
    EXPECT_EQ(name, u"Metrics");

    EXPECT_FALSE(mgr.SetTabStopsAttribute(kTextAttrTabStopsBoss, nullptr));
    EXPECT_EQ(mgr.GetLastError(), kZuAttrMissingArgument);
    EXPECT_FALSE(mgr.SetLanguageUID(kInvalidUID));
}

TEST_F(AttributeSetsTest, TabStopHelpers) {
    TabStop stop;
    // The second character is 0, so the leader is the single dot.
    SetTabLeader(stop, U'.', 0);
    EXPECT_EQ(stop.GetLeader().View(), u".");
    // A leader of nothing but spaces is stored as no leader at all.
    SetTabLeader(stop, U' ', U' ');
    EXPECT_TRUE(stop.GetLeader().empty());
    // Code 5 aligns on a comma and has a side effect: it changes the thread's default align
    // character, which newly built tab stops pick up.
    SetTabAlignCode(stop, 5);
    EXPECT_EQ(stop.GetAlignment(), TabStop::kTabAlignChar);
    EXPECT_EQ(GetTabAlignCode(stop), 5);
    EXPECT_EQ(TabStop().GetAlignToChar(), U',') << "the thread's default follows";
    // Code 4 moves the thread's default to the full stop, which is also what later code on this
    // thread will find.
    SetTabAlignCode(stop, 4);
    EXPECT_EQ(TabStop().GetAlignToChar(), U'.');
    TabStopTable a, b;
    TabStop at36;
    at36.SetPosition(36);
    a.Insert(at36);
    // Positions are compared with a tolerance, so a difference of 1e-9 still counts as the same
    // stop.
    at36.SetPosition(36 + 1e-9);
    b.Insert(at36);
    EXPECT_TRUE(TabStopTablesEqual(a, b));
    at36.SetPosition(37);
    // The second table now holds stops at 36 and 37 against a single one at 36.
    b.Insert(at36);
    EXPECT_FALSE(TabStopTablesEqual(a, b));
}

TEST_F(AttributeSetsTest, QuotesComeFromTheLanguageOrTheTypographicDefaults) {
    ZuTextAttributeMgr bare(document_);
    // The first argument picks double over single quotes and the second closing over opening, so
    // true, false gives the opening double quote.
    EXPECT_EQ(bare.GetQuoteChar(true, false), U'\u201C');
    EXPECT_EQ(bare.GetQuoteChar(false, true), U'\u2019');
    ZuTextAttributeMgr english(document_);
    // The language is reached through the paragraph half's style; no language override is set on
    // the pair itself.
    english.ParagraphHalf().SetStyle(TextBuilder(db_).DefaultParagraphStyle());
    EXPECT_EQ(english.GetQuoteChar(true, true), U'\u201D') << "English: USA's own quotes";
}

TEST_F(AttributeSetsTest, StylesByNameAndTheNormalStyles) {
    TextBuilder b(db_);
    K2AttributeSetMgr mgr(document_);
    EXPECT_EQ(mgr.GetNormalParagraphStyle(), kInvalidUID);
    // This name serves only as the second choice: once a style called Normal exists, it wins,
    // although it was created later.
    const UID normalParagraphStyle = b.ParagraphStyle("NormalParagraphStyle");
    EXPECT_EQ(mgr.GetNormalParagraphStyle(), normalParagraphStyle);
    const UID normal = b.ParagraphStyle("Normal");
    EXPECT_EQ(mgr.GetNormalParagraphStyle(), normal);
    // Style names match without regard to case, so "normal" finds Normal.
    ASSERT_TRUE(mgr.SetParagraphStyleByName(u"normal", 6));
    EXPECT_EQ(mgr.GetStyle(), normal);
    EXPECT_EQ(mgr.GetCharacterStyleForParagraph(), b.RootCharacterStyle()) << "no character style Normal";
    // The manager's style is not set again, yet the next call finds the new character style, so
    // the match by name is made on each call and not remembered.
    const UID normalChar = b.CharacterStyle("Normal");
    EXPECT_EQ(mgr.GetCharacterStyleForParagraph(), normalChar);
    EXPECT_EQ(mgr.GetNormalCharacterStyle(), normalChar);
    EXPECT_FALSE(mgr.SetParagraphStyleByName(u"Nothing", 7));
    EXPECT_EQ(mgr.GetStyle(), normal);
    EXPECT_TRUE(mgr.IsRootStyleApplied()) << "Normal is based on nothing";
    // The default paragraph style is based on the root style, so it does not count as a root
    // itself; any style without a base does.
    mgr.SetStyle(b.DefaultParagraphStyle());
    EXPECT_FALSE(mgr.IsRootStyleApplied());
    mgr.SetStyle(b.RootParagraphStyle());
    EXPECT_TRUE(mgr.IsRootStyleApplied());
}

TEST_F(AttributeSetsTest, TheTextPairRoutesAttributesByKindAndFlattens) {
    TextBuilder b(db_);
    ZuTextAttributeMgr pair(document_);
    pair.ApplyAttribute(RealAttr(kTextAttrPointSizeBoss, 8).forget(), kTextAttrPointSizeBoss);
    EXPECT_EQ(pair.CharacterHalf().GetOverrides()->CountBosses(), 1);
    EXPECT_EQ(pair.ParagraphHalf().GetOverrides()->CountBosses(), 0) << "a character attribute touches one half";
    // Alignment belongs to the paragraph, so it lands in the other half than the point size did.
    pair.ApplyAttribute(EnumAttr(kTextAttrAlignmentBoss, 1).forget(), kTextAttrAlignmentBoss);
    EXPECT_EQ(pair.ParagraphHalf().GetOverrides()->CountBosses(), 1);
    pair.RemoveAttribute(kTextAttrPointSizeBoss);
    EXPECT_EQ(pair.CharacterHalf().GetOverrides()->CountBosses(), 0);

    // Flattening: the default style keeps its overrides; style 0 takes the default.
    ZuParagraphAttributeMgr& paragraph = pair.ParagraphHalf();
    paragraph.SetStyle(kInvalidUID);
    paragraph.FlattenStyle(nullptr);
    EXPECT_EQ(paragraph.GetStyle(), b.DefaultParagraphStyle());
    EXPECT_EQ(paragraph.GetOverrides()->CountBosses(), 1);
    paragraph.FlattenStyle(nullptr);
    EXPECT_EQ(paragraph.GetOverrides()->CountBosses(), 1) << "already the default: nothing";

    // A paragraph style's character attributes move to the character half.
    const UID big = b.ParagraphStyle("Big", b.DefaultParagraphStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 30)}));
    paragraph.SetStyle(big);
    // Big's size of 30 must not be lost when the paragraph falls back to the default style. It
    // becomes an own override of the character half, and the paragraph half keeps no copy.
    pair.FlattenStyles();
    EXPECT_EQ(paragraph.GetStyle(), b.DefaultParagraphStyle());
    EXPECT_FALSE(paragraph.GetOverrides()->ContainsAttribute(kTextAttrPointSizeBoss));
    double size = 0;
    ASSERT_TRUE(pair.CharacterHalf().GetRealAttribute(kTextAttrPointSizeBoss, size));
    EXPECT_DOUBLE_EQ(size, 30);
    EXPECT_TRUE(pair.CharacterHalf().GetOverrides()->ContainsAttribute(kTextAttrPointSizeBoss));
}

TEST_F(AttributeSetsTest, StyleDefinitionsLoadAndRefuseUnknownNames) {
    TextBuilder b(db_);
    const UID strong = b.CharacterStyle("Strong", kInvalidUID, Attrs({StringAttr(kTextAttrFontStyleBoss, "Bold")}));
    const UID stronger = b.CharacterStyle("Stronger", strong, Attrs({RealAttr(kTextAttrPointSizeBoss, 14)}));
    ZuCharacterStyleInfo info(document_);
    ASSERT_TRUE(info.Load(stronger));
    EXPECT_EQ(info.GetName(), PMString("Stronger"));
    EXPECT_EQ(info.GetBasedOn(), strong);
    EXPECT_EQ(info.GetStyle(), stronger);
    // Only the style's own point size is loaded; the font style inherited from Strong is not
    // copied in.
    EXPECT_EQ(info.GetOverrides()->CountBosses(), 1);
    EXPECT_FALSE(info.SetBasedOnByName(u"Nothing", 7));
    EXPECT_EQ(info.GetBasedOn(), strong);
    // A failed load also clears what the earlier load left, so the object never mixes two styles.
    EXPECT_FALSE(info.Load(kInvalidUID));
    EXPECT_TRUE(info.GetName().empty());
    EXPECT_EQ(info.GetBasedOn(), kInvalidUID);
    EXPECT_EQ(info.GetOverrides()->CountBosses(), 0);

    ZuParagraphStyleInfo paragraph(document_);
    ASSERT_TRUE(paragraph.Load(b.DefaultParagraphStyle()));
    EXPECT_FALSE(paragraph.SetCharacterStyle(kInvalidUID));
    // Besides recording the UID, this brings the character style's attributes into the paragraph
    // style's overrides, as the font style shows.
    ASSERT_TRUE(paragraph.SetCharacterStyleByName(u"strong", 6));
    EXPECT_EQ(paragraph.GetCharacterStyle(), strong);
    EXPECT_TRUE(paragraph.GetOverrides()->ContainsAttribute(kTextAttrFontStyleBoss));
    EXPECT_FALSE(paragraph.SetNextStyleByName(u"", 0));

    // A style in a group is named by its full path.
    const UID heads = b.StyleGroup(kCharacterStyleKind, "Heads");
    const UID inner = b.CharacterStyle("Inner", kInvalidUID, {}, heads);
    ASSERT_TRUE(info.Load(inner));
    // Group and style name are joined by the separator U+E00B, so a comparison with the bare name
    // "Inner" would fail.
    EXPECT_EQ(info.GetName(), PMString(u"Heads\uE00BInner"));
    // The same object is loaded again: a style outside any group has its plain name, with nothing
    // left of the previous path.
    ASSERT_TRUE(info.Load(strong));
    EXPECT_EQ(info.GetName(), PMString("Strong"));
}

}  // namespace
