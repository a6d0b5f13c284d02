// Stories and their strands: threads, chunks of text, runs by index, owned objects, paragraphs,
// values in effect, spans of owned text, special characters and the focus list.
#include "host/text/text_model.h"

#include <gtest/gtest.h>

#include "host/resources/fonts.h"
#include "host/resources/resource_workspace.h"
#include "host/text/text_utils.h"
#include "tests/host/text/text_fixture.h"

namespace {

class TextModelTest : public TextFixture {
protected:
    // "Alpha" CR "Beta" CR, and a second thread "Cell" CR (indexes 11 to 15).
    void SetUp() override {
        TextFixture::SetUp();
        TextBuilder b(db_);
        // The builder's text leaves out the last return, which the story adds: 5 + 1 + 4 units and
        // that return make 11, so the second thread starts at 11.
        story_ = b.Story(u"Alpha\rBeta");
        ASSERT_EQ(b.AddThread(story_, u"Cell"), kSuccess);
        model_ = Get<ITextModel>(story_);
    }

    // Members are destroyed only after TearDown has run, so model_ is released here by hand,
    // before the base fixture takes down what it points into.
    void TearDown() override {
        model_.reset();
        TextFixture::TearDown();
    }

    UID story_;
    InterfacePtr<ITextModel> model_;
};

TEST_F(TextModelTest, ANewStoryIsOneThreadHoldingAReturnWithTheDefaultStyles) {
    TextBuilder b(db_);
    const UID story = TextStories::NewStory(db_);
    InterfacePtr<ITextModel> model(db_, story);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetModelState(), 1);
    EXPECT_EQ(model->TotalLength(), 1);
    EXPECT_EQ(Text(story), u"\r");
    EXPECT_EQ(Runs(story, kParaAttrStrandBoss), "0+1:[Default Paragraph Style]{}");
    EXPECT_EQ(Runs(story, kCharAttrStrandBoss), "0+1:[Root Character Style]{}");
    // The fixture's own story was made first and stands at 0, so the new one is at 1. Index 2 is
    // one past the last and gives kInvalidUID.
    InterfacePtr<IStoryList> list(db_, db_->GetRootUID());
    ASSERT_EQ(list->GetStoryCount(), 2);
    EXPECT_EQ(list->GetNthStoryUID(0), story_);
    EXPECT_EQ(list->GetNthStoryUID(1), story);
    EXPECT_EQ(list->GetNthStoryUID(2), kInvalidUID);
    EXPECT_EQ(Check(story), "");
}

TEST_F(TextModelTest, ThreadsEndInAReturnAndAnswerTheirSpan) {
    EXPECT_EQ(Text(story_), u"Alpha\rBeta\rCell\r");
    EXPECT_EQ(model_->TotalLength(), 16) << "every thread with its final return";
    ASSERT_EQ(model_->GetThreadCount(), 2);
    // Each index of a thread, its final return included, answers with the span of the whole
    // thread: 5 and 10 both give 11 units from 0. The total length, 16, is already outside, as is
    // -1, and both give length 0 and start -1.
    const struct {
        TextIndex at;
        int32_t length;
        TextIndex start;
    } cases[] = {{0, 11, 0}, {5, 11, 0}, {10, 11, 0}, {11, 5, 11}, {15, 5, 11}, {16, 0, -1}, {-1, 0, -1}};
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so a call that left it unwritten would not pass,
        // even for an index outside the text.
        TextIndex start = 99;
        EXPECT_EQ(model_->GetThreadSpan(c.at, &start), c.length) << c.at;
        EXPECT_EQ(start, c.start) << c.at;
    }
    EXPECT_EQ(model_->GetNthThreadStart(1), 11);
    EXPECT_EQ(model_->GetNthThreadLength(1), 5);
    // With two threads, number 2 is one past the last and gives -1, the same start as an index
    // outside the text.
    EXPECT_EQ(model_->GetNthThreadStart(2), -1);
    EXPECT_FALSE(model_->QueryStrand(kTextStoryBoss, kIID_IUNKNOWN)) << "no strand of that class";
}

TEST_F(TextModelTest, ChunksHoldAtMost256UnitsAndReadTheWholeText) {
    TextBuilder b(db_);
    std::u16string text;
    // Returns stand at 12, 25, 38 and so on, with letters between them, so the text has many short
    // paragraphs and chunk ends can fall anywhere in them.
    for (int i = 0; i < 20000; ++i) text += static_cast<char16_t>(i % 13 == 12 ? u'\r' : u'a' + i % 26);
    const UID story = b.Story(text);
    InterfacePtr<ITextStrand> strand = Strand<ITextStrand>(story, kTextStrandBoss);
    ASSERT_TRUE(strand);
    std::u16string read;
    int32_t chunks = 0;
    // Walks the text by the lengths handed back, with no assumption about where a chunk ends. The
    // assertion that a chunk holds at least one unit also keeps this loop from standing still.
    for (TextIndex at = 0; at < strand->GetLength();) {
        int32_t length = 0;
        const char16_t* units = strand->GetChunk(at, &length);
        ASSERT_NE(units, nullptr);
        ASSERT_GE(length, 1);
        ASSERT_LE(length, 256);
        read.append(units, static_cast<std::size_t>(length));
        at += length;
        ++chunks;
    }
    EXPECT_EQ(read, text + u"\r");
    // The text and its return are 20,001 units, which at 256 a chunk need 79 chunks at the least;
    // the integer division gives 78.
    EXPECT_GT(chunks, 20000 / 256);
    // Index 20,001 equals the length and is the first one outside. The 7 must come back as 0, so a
    // caller who adds the length without looking at the pointer does not move.
    int32_t length = 7;
    EXPECT_EQ(strand->GetChunk(20001, &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(strand->GetChunk(-1, &length), nullptr);
    // Reading is cut at the end of the text: of the 100 units asked for from 19,990, ten and the
    // final return are left.
    EXPECT_EQ(strand->ReadText(19990, 100), text.substr(19990) + u"\r");
    EXPECT_EQ(Check(story), "");
}

TEST_F(TextModelTest, StrandsGiveTheRunAtAnIndexWithItsStartAndLength) {
    TextBuilder b(db_);
    const UID strong = b.CharacterStyle("Strong");
    // The run covers 2 to 6 and so crosses the return at 5: character runs do not stop at
    // paragraph ends. The run after it, 7+9, likewise goes on over the thread end at 10 into
    // "Cell".
    ASSERT_EQ(b.CharacterRun(story_, 2, 5, strong, Attrs({RealAttr(kTextAttrPointSizeBoss, 9)})), kSuccess);
    EXPECT_EQ(Runs(story_, kCharAttrStrandBoss), "0+2:[Root Character Style]{} 2+5:Strong{pointsize} 7+9:[Root Character Style]{}");
    InterfacePtr<IAttributeStrand> chars = Strand<IAttributeStrand>(story_, kCharAttrStrandBoss);
    // fromIndex counts from the index asked about to the end of its run, while runStart is where
    // the run begins. For 6 in the run 2+5 these are 1 and 2; for 15 in the run 7+9 they are 1 and
    // 7.
    const struct {
        TextIndex at;
        UID style;
        int32_t fromIndex;
        TextIndex runStart;
        bool overrides;
    } cases[] = {
        {0, b.RootCharacterStyle(), 2, 0, false}, {2, strong, 5, 2, true},   {6, strong, 1, 2, true},
        {7, b.RootCharacterStyle(), 9, 7, false}, {15, b.RootCharacterStyle(), 1, 7, false},
    };
    for (const auto& c : cases) {
        int32_t length = 0;
        EXPECT_EQ(chars->GetStyleUID(c.at, &length), c.style) << c.at;
        EXPECT_EQ(length, c.fromIndex) << c.at;
        TextIndex start = 0;
        // A run without overrides hands out an empty list, not a null one, so inside the text the
        // list can be used without a test.
        AttributeBossListRef list = chars->GetOverrides(c.at, &start, &length);
        ASSERT_TRUE(list) << c.at;
        EXPECT_EQ(start, c.runStart) << c.at;
        EXPECT_EQ(length, c.fromIndex) << c.at;
        EXPECT_EQ(list->ContainsAttribute(kTextAttrPointSizeBoss), c.overrides) << c.at;
    }
    // Both outputs start at 5 to show that a call outside the text overwrites them: the length
    // becomes 0 and the start -1.
    int32_t length = 5;
    TextIndex start = 5;
    EXPECT_EQ(chars->GetStyleUID(16, &length), kInvalidUID);
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(chars->GetOverrides(-1, &start, &length));
    EXPECT_EQ(start, -1);
    EXPECT_EQ(chars->GetStrandClass(), kCharAttrStrandBoss);
}

TEST_F(TextModelTest, RunsFindTheirIndexesAmongManyBlocks) {
    // 300 runs of alternating styles over 3,000 units: several run blocks.
    TextBuilder b(db_);
    const UID a = b.CharacterStyle("A");
    // The final return makes it 3,000 units, so the last run, 2990+10, takes in that return and
    // 300 runs of ten fill the story exactly.
    const UID story = b.Story(std::u16string(2999, u'x'));
    // Even runs keep the root style the text already has and odd ones take the other, so no two
    // neighbours are alike and the count stays at 300.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(b.CharacterRun(story, i * 10, 10, i % 2 ? a : b.RootCharacterStyle()), kSuccess);
    InterfacePtr<IAttributeStrand> chars = Strand<IAttributeStrand>(story, kCharAttrStrandBoss);
    ASSERT_EQ(chars->GetRuns().size(), 300u);
    // Steps of 7 over runs of 10 reach each offset within a run in turn. At 14, for example, 14 /
    // 10 is 1, an odd run, with 10 - 4 = 6 units left in it.
    for (TextIndex at = 0; at < 3000; at += 7) {
        int32_t length = 0;
        EXPECT_EQ(chars->GetStyleUID(at, &length), (at / 10) % 2 ? a : b.RootCharacterStyle());
        EXPECT_EQ(length, 10 - at % 10);
    }
    EXPECT_EQ(Check(story), "");
}

TEST_F(TextModelTest, OwnedObjectsAreFoundByIndexAndClass) {
    TextBuilder b(db_);
    // Seven units with the return. The three special characters stand at 1, 3 and 5, where the
    // objects below are set, and 7 is the first index outside.
    const UID story = b.Story(u"a\uFFFCb\u0016c\uFEFF");
    const UID inl = b.Own(story, 1, kInlineBoss);
    const UID table = b.Own(story, 3, kTableFrameBoss);
    const UID marker = b.Own(story, 5, kHyperlinkTextMarkerBoss);
    EXPECT_EQ(b.Own(story, 1, kInlineBoss), kInvalidUID) << "one object an index";
    EXPECT_EQ(b.Own(story, 7, kInlineBoss), kInvalidUID) << "past the end";
    InterfacePtr<IOwnedItemStrand> owned = Strand<IOwnedItemStrand>(story, kOwnedItemStrandBoss);
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->GetOwnedUID(1, kInlineBoss), inl);
    EXPECT_EQ(owned->GetOwnedUID(1, kTableFrameBoss), kInvalidUID) << "of another class";
    EXPECT_EQ(owned->GetOwnedUID(3, kTableFrameBoss), table);
    EXPECT_EQ(owned->GetOwnedUID(5, kHyperlinkTextMarkerBoss), marker);
    EXPECT_EQ(owned->GetOwnedUID(0, kInlineBoss), kInvalidUID);
    UIDList all(db_);
    owned->CollectOwnedUIDs(0, 7, &all, 0);
    EXPECT_EQ(all, [&] { UIDList l(db_); l.push_back(inl); l.push_back(table); l.push_back(marker); return l; }());
    // Three units from 2 are the indexes 2, 3 and 4: the table at 3 is found, while the marker at
    // 5 lies just outside.
    UIDList some(db_);
    owned->CollectOwnedUIDs(2, 3, &some, 0);
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0], table);
    // A length of 0 is an empty range and adds nothing to the list.
    UIDList none(db_);
    owned->CollectOwnedUIDs(2, 0, &none, 0);
    EXPECT_TRUE(none.empty());
}

TEST_F(TextModelTest, ParagraphsAreFoundInEveryThread) {
    InterfacePtr<IParagraphAccess> access(db_, story_);
    ASSERT_TRUE(access);
    // A paragraph's length counts its return, so "Alpha" is 6 units and asking at 5, the return
    // itself, still gives that paragraph. Indexes before or after the text give start -1 and
    // length 0.
    const struct {
        TextIndex at;
        TextIndex start;
        int32_t length;
    } cases[] = {{0, 0, 6}, {5, 0, 6}, {6, 6, 5}, {10, 6, 5}, {11, 11, 5}, {15, 11, 5}, {16, -1, 0}, {-3, -1, 0}};
    for (const auto& c : cases) {
        int32_t length = 99;
        EXPECT_EQ(access->GetParagraphExtent(c.at, &length), c.start) << c.at;
        EXPECT_EQ(length, c.length) << c.at;
    }
}

TEST_F(TextModelTest, TheValueInEffectComesFromOverridesStylesAndParagraphsInTurn) {
    // Paragraph style "Body" (12 from the root, 10 own), paragraph override 11 on "Beta",
    // character style "Big" 20 on "pha", character override 30 on "ph".
    TextBuilder b(db_);
    const UID body = b.ParagraphStyle("Body", b.DefaultParagraphStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 10)}));
    const UID big = b.CharacterStyle("Big", kInvalidUID, Attrs({RealAttr(kTextAttrPointSizeBoss, 20)}));
    ASSERT_EQ(b.ParagraphRun(story_, 0, 6, body), kSuccess);
    ASSERT_EQ(b.ParagraphRun(story_, 6, 5, body, Attrs({RealAttr(kTextAttrPointSizeBoss, 11)})), kSuccess);
    ASSERT_EQ(b.CharacterRun(story_, 2, 3, big), kSuccess);
    // Covers only 2 and 3, so index 4 keeps the style "Big" without an override and the order of
    // the two sources can be told apart.
    ASSERT_EQ(b.CharacterRun(story_, 2, 2, big, Attrs({RealAttr(kTextAttrPointSizeBoss, 30)})), kSuccess);
    InterfacePtr<IParagraphAccess> access(db_, story_);
    // The run goes from the index to the nearest point where a source may change: from 0 it stops
    // at 2, where "Big" begins, and from 5 at the paragraph end, 6. The limit is an index, not a
    // length, so 11 with limit 13 gives 2 units; 0 stands for no limit.
    const struct {
        TextIndex at;
        TextIndex limit;
        double size;
        int32_t run;
    } cases[] = {
        {0, 0, 10, 2},    // the paragraph style's own value, up to "ph"
        {2, 0, 30, 2},    // the character override
        {4, 0, 20, 1},    // the character style
        {5, 0, 10, 1},    // the paragraph style again, up to the paragraph's end
        {6, 0, 11, 5},    // the paragraph override
        {11, 0, 12, 5},   // the second thread: the root style's value, to the thread's end
        {11, 13, 12, 2},  // cut at the limit
        {0, 1, 10, 1},
    };
    for (const auto& c : cases) {
        int32_t run = 0;
        InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(
            access->QueryAttributeRun(kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID, c.at, c.limit, &run)));
        ASSERT_TRUE(size) << c.at;
        EXPECT_DOUBLE_EQ(size->Get(), c.size) << c.at;
        EXPECT_EQ(run, c.run) << c.at;
    }
    // With no value found, the run is not cut at the style changes at 2, 4 or 5 but goes to the
    // end of the first thread, which is 11. Outside the text there is no thread to measure, and
    // the 11 left from the first call must become 0.
    int32_t run = 9;
    const ClassID nowhere(0x7E4F1);
    EXPECT_FALSE(access->QueryAttributeRun(nowhere, kIID_IUNKNOWN, 0, 0, &run));
    EXPECT_EQ(run, 11) << "no value over the whole thread";
    EXPECT_FALSE(access->QueryAttributeRun(kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID, 16, 0, &run));
    EXPECT_EQ(run, 0);
}

TEST_F(TextModelTest, SpansOfOwnedTextAreHandedOutWithTheirOwners) {
    TextBuilder b(db_);
    const UID owner = db_->NewUID(kHyperlinkTextMarkerBoss);
    const UID other = db_->NewUID(kHyperlinkTextMarkerBoss);
    // This span covers 1 to 3 and the next one 12 and 13, "el" of "Cell". The refused span 8+3
    // would reach 10, the first thread's final return.
    ASSERT_EQ(b.Span(story_, 1, 3, true, owner), kSuccess);
    ASSERT_EQ(b.Span(story_, 12, 2, false, other), kSuccess);
    EXPECT_EQ(b.Span(story_, 8, 3, false, owner), kFailure) << "over a thread's final return";
    EXPECT_EQ(b.Span(story_, 1, 1, false, UID(9999)), kFailure) << "no such owner";
    InterfacePtr<IOwnedTextUtils> utils = Utils<IOwnedTextUtils>();
    ASSERT_TRUE(utils);
    InterfacePtr<IOwnedTextSpan> at(utils->QuerySpanAt(model_, 2));
    ASSERT_TRUE(at);
    EXPECT_EQ(at->GetOwnerRef(), UIDRef(db_, owner));
    EXPECT_EQ(at->GetStart(), 1);
    EXPECT_EQ(at->GetLength(), 3);
    // The flag is a second interface on the span object itself and carries the bool given to Span.
    InterfacePtr<IOwnedTextSpanFlag> flag(at, IOwnedTextSpanFlag::kIID);
    ASSERT_TRUE(flag);
    EXPECT_TRUE(flag->GetFlag());
    EXPECT_FALSE(utils->QuerySpanAt(model_, 4)) << "the span ends before 4";
    EXPECT_FALSE(utils->QuerySpanAt(model_, 0));
    std::vector<InterfacePtr<IOwnedTextSpan>> spans;
    // Here the third argument is an end index, not a length. A span that the range only overlaps
    // counts too: the first one is found by its last unit, 3.
    utils->CollectSpans(model_, 3, 16, &spans);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1]->GetStart(), 12);
    EXPECT_FALSE(InterfacePtr<IOwnedTextSpanFlag>(spans[1], IOwnedTextSpanFlag::kIID)->GetFlag());
    spans.clear();
    // Both spans merely touch this range: the first ends before 4, and the second starts at 12,
    // which the range leaves out. Were 12 a length, the second span would be found.
    utils->CollectSpans(model_, 4, 12, &spans);
    EXPECT_TRUE(spans.empty());
}

// A lookup that knows a single unit whatever the face. A result of 0 means that the face has no
// special character there.
char16_t SymbolFace(const IPMUnknown*, UTF32TextChar unit) { return unit == 0xE123 ? char16_t(0x2605) : char16_t(0); }

TEST_F(TextModelTest, SpecialCharactersOfAFontAreCodedAndGiveTheirUnits) {
    InterfacePtr<ITextUtils> utils = Utils<ITextUtils>();
    ASSERT_TRUE(utils);
    // Setting a lookup returns the one before it. Null takes the lookup away, which brings the
    // minimal table into use; the one saved here is put back below, as the next test relies on it.
    const SpecialCharacterLookup catalogue = SetSpecialCharacterLookup(nullptr);
    // Starts at 5 so that the refusals below are seen to write 0. A code of 0 stands for no
    // special character, which is why a successful call must give another value.
    int16_t code = 5;
    ASSERT_TRUE(utils->CodeSpecialCharacter(&code, 0xF0B7, nullptr, 0xFF)) << "the minimal table";
    EXPECT_NE(code, 0);
    EXPECT_EQ(utils->GetSpecialCharacterUnit(code, 0), 0x2022);
    EXPECT_FALSE(utils->CodeSpecialCharacter(&code, 0xE123, nullptr, 0xFF));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(utils->CodeSpecialCharacter(&code, u'A', nullptr, 0xFF)) << "no private-use unit";
    SetSpecialCharacterLookup(&SymbolFace);
    ASSERT_TRUE(utils->CodeSpecialCharacter(&code, 0xE123, nullptr, 0xFF));
    EXPECT_EQ(utils->GetSpecialCharacterUnit(code, 0), 0x2605);
    // A set lookup takes the table's place and is not merely asked first: this unit was coded
    // above and is refused now.
    EXPECT_FALSE(utils->CodeSpecialCharacter(&code, 0xF0B7, nullptr, 0xFF)) << "the catalogue's, not the table's";
    EXPECT_EQ(SetSpecialCharacterLookup(catalogue), &SymbolFace);
    // A code that stands for nothing gives unit 0, whether it is 0, negative or beyond those
    // handed out.
    EXPECT_EQ(utils->GetSpecialCharacterUnit(0, 0), 0);
    EXPECT_EQ(utils->GetSpecialCharacterUnit(-1, 0), 0);
    EXPECT_EQ(utils->GetSpecialCharacterUnit(32000, 0), 0);
}

// The lookup host/text sets: the `special` lines of the face asked about.
TEST_F(TextModelTest, SpecialCharactersComeFromTheFacesCatalogueLines) {
    InterfacePtr<ITextUtils> utils = Utils<ITextUtils>();
    // The fonts belong to the session's workspace, not to the document, so the families below are
    // opened from the session database too and not from db_.
    InterfacePtr<IDocFontList> list(HostResources::WorkspaceOf(GetSessionDataBase()));
    UID oldRoman = kInvalidUID;
    UID serif = kInvalidUID;
    ASSERT_TRUE(list->FindFamily(&oldRoman, PMString("Old Roman"), PMString(), 0));
    ASSERT_TRUE(list->FindFamily(&serif, PMString("Serif Pro"), PMString(), 0));
    InterfacePtr<IFontFamily> roman(GetSessionDataBase(), oldRoman);
    InterfacePtr<IFontFace> romanFace(roman->QueryFace(PMString("Roman"), 0, 12));
    InterfacePtr<IFontFamily> serifFamily(GetSessionDataBase(), serif);
    InterfacePtr<IFontFace> serifFace(serifFamily->QueryFace(PMString("Regular"), 0, 12));
    ASSERT_TRUE(romanFace);
    ASSERT_TRUE(serifFace);
    int16_t code = 0;
    // The same unit is coded for one face and refused for another, so the answer depends on the
    // face passed in and not on the unit alone.
    ASSERT_TRUE(utils->CodeSpecialCharacter(&code, 0xE000, romanFace, 0xFF));
    EXPECT_EQ(utils->GetSpecialCharacterUnit(code, 0), 0x2766);
    EXPECT_FALSE(utils->CodeSpecialCharacter(&code, 0xE000, serifFace, 0xFF)) << "a face without the line";
    EXPECT_FALSE(utils->CodeSpecialCharacter(&code, 0xF0B7, romanFace, 0xFF)) << "the minimal table is not asked";
    EXPECT_FALSE(utils->CodeSpecialCharacter(&code, 0xE000, nullptr, 0xFF)) << "no font";
}

TEST_F(TextModelTest, TheTextFocusListIsEmpty) {
    InterfacePtr<ITextFocusList> focuses(db_, story_);
    ASSERT_TRUE(focuses);
    EXPECT_EQ(focuses->GetFocusCount(), 0);
    EXPECT_FALSE(focuses->QueryNthFocus(0));
}

// Runs set many at once come out as the same runs set one at a time, on either strand and from
// inside a paragraph: paragraph runs widen to whole paragraphs and the later wins; a run of a
// style of the other kind refuses them all and changes nothing.
TEST_F(TextModelTest, ManyRunsSetAtOnceAreTheRunsSetOneAtATime) {
    TextBuilder b(db_);
    const UID heading = b.ParagraphStyle("Heading", b.DefaultParagraphStyle());
    const UID strong = b.CharacterStyle("Strong");
    // The paragraphs take 8, 16, 4, 1 and 21 units with their returns, so they start at 0, 8, 24,
    // 28 and 29, and the story is 50 units long. The fourth is a lone return.
    const std::u16string text = u"One two\rthree four five\rsix\r\rseven eight nine ten";
    const AttributeBossList sized = Attrs({RealAttr(kTextAttrPointSizeBoss, 9)});
    const AttributeBossList tracked = Attrs({RealAttr(kTextAttrTrackingBoss, 0.1)});
    // The runs of a case follow one another from its index. From 4, the paragraph runs are 4-5,
    // 6-7, 8-12, 13-26 and 27-29: the first two share a paragraph, and "six" is claimed by the
    // last two, so the later one must win. A case needs at least two runs, since the second is
    // altered at the end.
    const struct {
        const char* name;
        ClassID strand;
        TextIndex at;
        std::vector<int32_t> lengths;
    } cases[] = {
        {"characters from the start", kCharAttrStrandBoss, 0, {3, 1, 4, 9, 1, 6}},
        {"characters inside a word", kCharAttrStrandBoss, 5, {2, 2, 0, 7, 13}},
        {"paragraphs as they end", kParaAttrStrandBoss, 0, {8, 16, 4, 1, 20}},
        {"paragraphs from inside one", kParaAttrStrandBoss, 4, {2, 2, 5, 14, 3}},
        {"many in one paragraph", kParaAttrStrandBoss, 9, {1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UID once = b.Story(text);
        const UID each = b.Story(text);
        std::vector<TextRunData> runs;
        TextIndex at = c.at;
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            const bool paragraph = c.strand == kParaAttrStrandBoss;
            // Styles alternate while overrides go round in threes, so a pairing comes back only
            // after six runs and neighbours differ.
            const UID style = i % 2 == 0 ? (paragraph ? heading : strong)
                                         : (paragraph ? b.DefaultParagraphStyle() : b.RootCharacterStyle());
            const AttributeBossList& overrides = i % 3 == 0 ? sized : i % 3 == 1 ? tracked : AttributeBossList();
            runs.push_back(TextRunData{at, c.lengths[i], style, std::make_shared<const AttributeBossList>(overrides)});
            // The empty run is left out here but stays in the list set at once, which must still
            // give the same result.
            if (c.lengths[i] > 0) {
                ASSERT_EQ(TextStories::SetRunAttributes(db_, each, at, c.lengths[i], c.strand, style, overrides), kSuccess);
            }
            at += c.lengths[i];
        }
        ASSERT_EQ(b.Runs(once, c.at, c.strand, runs), kSuccess);
        EXPECT_EQ(Runs(once, c.strand), Runs(each, c.strand));
        // The strand that was not set is compared as well, so a change that spilled over to it
        // would show.
        const ClassID other = c.strand == kParaAttrStrandBoss ? kCharAttrStrandBoss : kParaAttrStrandBoss;
        EXPECT_EQ(Runs(once, other), Runs(each, other));
        EXPECT_EQ(Check(once), "");

        const std::string before = Runs(once, c.strand);
        // The bad run comes second, after a good one. Where two runs share a paragraph the later
        // one had won, so setting the first again before refusing would change the text that is
        // compared.
        runs[1].style = c.strand == kParaAttrStrandBoss ? strong : heading;
        EXPECT_EQ(b.Runs(once, c.at, c.strand, runs), kFailure);
        EXPECT_EQ(Runs(once, c.strand), before);
    }
}

}  // namespace
