// Story edits: text inserted in at most two pieces with the attributes in force, the range
// following inserts, deletions and replacements, failed commands reported with no error left
// behind, paragraph-wide leading and language, the item owned at an index, and the range
// followed by the text focus and the text selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/zu_story.h"
#include "host/core/error_utils.h"
#include "host/testing/command_recorder.h"
#include "host/testing/focus_builder.h"
#include "tests/framework/story/story_fixture.h"

namespace {

// Runs edits through ZuStory and checks them from outside: the raw story text, the attribute runs
// on the strands, the commands recorded, the text focuses and the global error code. Runs are
// written start+length:style{overrides}, so "6+10:Strong{tracking}" covers [6, 16). Ranges count
// from the start of the story's own thread.
class ZuStoryEditsTest : public StoryFixture {
protected:
    // Counts the recorded commands of one class, which shows into how many pieces an insert was
    // split.
    static int Count(const CommandRecorder& log, ClassID cls) {
        int n = 0;
        for (ClassID c : log.Classes()) n += c == cls ? 1 : 0;
        return n;
    }
    // Reads the value in force at one position, as a zero-length query at that index. It gives
    // -100 when there is no such attribute, which stays distinct from -1, the value of automatic
    // leading.
    double Real(UID story, ClassID cls, int32_t at) const {
        InterfacePtr<ITextModel> model(db_, story);
        InterfacePtr<IParagraphAccess> access(model, IParagraphAccess::kIID);
        int32_t run = 0;
        InterfacePtr<ITextAttrRealNumber> value(
            static_cast<ITextAttrRealNumber*>(access->QueryAttributeRun(cls, ITextAttrRealNumber::kIID, at, at, &run)));
        return value ? value->Get() : -100;
    }
};

TEST_F(ZuStoryEditsTest, TextGoesInInTwoPiecesWithTheAttributesAtTheRange) {
    TextBuilder b(db_);
    const UID strong = b.CharacterStyle("Strong");
    const UID quote = b.ParagraphStyle("Quote");
    const UID story = b.Story(u"Hello world");
    // Strong with tracking covers "world", so the range start at 6 lies inside it and these
    // attributes are the ones in force.
    ASSERT_EQ(b.CharacterRun(story, 6, 5, strong, Attrs({RealAttr(kTextAttrTrackingBoss, 20)})), kSuccess);
    ASSERT_EQ(b.ParagraphRun(story, 0, 1, quote), kSuccess);
    ZuRefPtr<ZuStory> s = Story(story, 6, 8);

    CommandRecorder log;
    const std::u16string text = u"A\rB\rC";
    EXPECT_TRUE(s->InsertTextAt(6, text.data(), static_cast<int32_t>(text.size())));
    // "A\rB\rC" is cut after its last return: "A\rB\r" goes in first, then "C".
    EXPECT_EQ(Count(log, kInsertTextCmdBoss), 2) << "through the last return, then the tail";
    EXPECT_EQ(Text(story), u"Hello A\rB\rCworld\r");
    // Five characters go in at 6, so 6 to 8 becomes 11 to 13.
    EXPECT_EQ(Range(*s), std::pair(11, 13)) << "an insert at the range start pushes the whole range";
    // The run of 10 is the five new characters plus "world"; the 1 at 16 is the closing return.
    EXPECT_EQ(Runs(story, kCharAttrStrandBoss), "0+6:[Root Character Style]{} 6+10:Strong{tracking} 16+1:[Root Character Style]{}")
        << "every piece gets the attributes in force, its return too";
    EXPECT_EQ(Runs(story, kParaAttrStrandBoss), "0+17:Quote{}");

    // Without a return: one piece, character attributes only.
    log.Clear();
    const std::u16string tail = u"xy";
    // The insert is at 0, where the text has the root style, yet it gets Strong: the attributes
    // come from the range, not from the place of insertion.
    EXPECT_TRUE(s->InsertTextAt(0, tail.data(), 2));
    EXPECT_EQ(Count(log, kInsertTextCmdBoss), 1);
    // The first 20 characters are exactly the first run's entry, so the later runs are left out of
    // the comparison.
    EXPECT_EQ(Runs(story, kCharAttrStrandBoss).substr(0, 20), "0+2:Strong{tracking}");
    EXPECT_EQ(Range(*s), std::pair(13, 15));
}

// Each case starts from "0123456789abc" and a range, makes one edit and compares the range. A
// deletion moves or clips the ends: [2, 5) takes 4 to 8 to 2 to 5, as the start falls back to the
// cut and the end loses 3. An insert at the start pushes the range, while one at its end leaves it
// alone.
TEST_F(ZuStoryEditsTest, TheRangeFollowsEveryEdit) {
    TextBuilder b(db_);
    const std::u16string three = u"xyz";
    const std::u16string one = u"#";
    const std::u16string four = u"wxyz";
    const struct {
        const char* name;
        std::pair<int32_t, int32_t> before;
        // The lambdas capture nothing, so they convert to this plain function pointer. The texts
        // come in as arguments: three, one and four, named by their lengths, with each lambda
        // naming just the one it uses.
        bool (*edit)(ZuStory&, const std::u16string&, const std::u16string&, const std::u16string&);
        std::pair<int32_t, int32_t> after;
    } cases[] = {
        {"delete [2, 5) over the start", {4, 8}, [](ZuStory& s, auto&, auto&, auto&) { return s.DeleteText(2, 5); }, {2, 5}},
        {"delete [2, 5) before it", {6, 8}, [](ZuStory& s, auto&, auto&, auto&) { return s.DeleteText(2, 5); }, {3, 5}},
        {"delete [5, 7) inside", {4, 8}, [](ZuStory& s, auto&, auto&, auto&) { return s.DeleteText(5, 7); }, {4, 6}},
        {"delete [6, 10) over the end", {4, 8}, [](ZuStory& s, auto&, auto&, auto&) { return s.DeleteText(6, 10); }, {4, 6}},
        {"delete [9, 10) after it", {4, 8}, [](ZuStory& s, auto&, auto&, auto&) { return s.DeleteText(9, 10); }, {4, 8}},
        {"insert 3 at the start", {4, 8},
         [](ZuStory& s, auto& t, auto&, auto&) { return s.InsertTextAt(4, t.data(), 3); }, {7, 11}},
        {"insert 3 at the end", {4, 8},
         [](ZuStory& s, auto& t, auto&, auto&) { return s.InsertTextAt(8, t.data(), 3); }, {4, 8}},
        {"insert 3 inside", {4, 8},
         [](ZuStory& s, auto& t, auto&, auto&) { return s.InsertTextAt(6, t.data(), 3); }, {4, 11}},
        {"replace overlapping: collapsed after the new text", {4, 8},
         [](ZuStory& s, auto&, auto& o, auto&) { return s.ReplaceText(3, 6, o.data(), 1); }, {4, 4}},
        {"replace before: moved", {4, 8},
         [](ZuStory& s, auto&, auto&, auto& f) { return s.ReplaceText(0, 2, f.data(), 4); }, {6, 10}},
        {"replace after: kept", {4, 8},
         [](ZuStory& s, auto&, auto& o, auto&) { return s.ReplaceText(9, 12, o.data(), 1); }, {4, 8}},
        {"replace the range's text", {4, 8},
         [](ZuStory& s, auto& t, auto&, auto&) { return s.ReplaceRangeText(t.data(), 3); }, {7, 7}},
    };
    // A new story for each case, as the edits change the text for good.
    for (const auto& c : cases) {
        const UID story = b.Story(u"0123456789abc");
        ZuRefPtr<ZuStory> s = Story(story, c.before.first, c.before.second);
        EXPECT_TRUE(c.edit(*s, three, one, four)) << c.name;
        // For replacements, overlap decides. [3, 6) replaced by one character collapses the range
        // at 3 + 1 = 4; [0, 2) replaced by four characters lies before the range and shifts it by
        // 4 - 2 = 2, to 6 to 10.
        EXPECT_EQ(Range(*s), c.after) << c.name;
    }

    // A deletion that moves the range start reloads the attributes there.
    const UID story = b.Story(u"0123456789");
    ASSERT_EQ(b.CharacterRun(story, 5, 1, b.RootCharacterStyle(), Attrs({StringAttr(kTextAttrFontStyleBoss, "Bold")})),
              kSuccess);
    ZuRefPtr<ZuStory> s = Story(story, 4, 8);
    ustring face;
    // Index 4 is just before the bold character, so no face is in force yet.
    EXPECT_FALSE(s->CharacterHalf().GetStringAttribute(kTextAttrFontStyleBoss, face));
    // The start falls from 4 to 2, and the bold character, once at 5, is now at 2 as well. A
    // manager that kept the attributes of the old start would still report no face.
    ASSERT_TRUE(s->DeleteText(2, 5));
    ASSERT_TRUE(s->CharacterHalf().GetStringAttribute(kTextAttrFontStyleBoss, face));
    EXPECT_EQ(face, u"Bold");
}

// What a caller that updates linked text does: replace the range's text, then go on inserting
// at the range, each piece with the attributes in force at the range.
TEST_F(ZuStoryEditsTest, TextEditedAtTheRangeFollowsTheEditsWithTheAttributesInForce) {
    TextBuilder b(db_);
    const UID strong = b.CharacterStyle("Strong");
    const UID story = b.Story(u"Name: X\rNext");
    ASSERT_EQ(b.CharacterRun(story, 6, 1, strong), kSuccess);
    ZuRefPtr<ZuStory> s = Story(story, 6, 7);
    const std::u16string alice = u"Alice", smith = u" Smith\r2nd";
    // The range covers "X" alone. After the replacement it is collapsed behind the five new
    // letters, at 6 + 5 = 11.
    ASSERT_TRUE(s->ReplaceRangeText(alice.data(), 5));
    EXPECT_EQ(Range(*s), std::pair(11, 11));
    // Inserting at the start of the range pushes it along, so a caller can go on appending at
    // GetRange()->first. The ten characters take it from 11 to 21.
    ASSERT_TRUE(s->InsertTextAt(s->GetRange()->first, smith.data(), static_cast<int32_t>(smith.size())));
    EXPECT_EQ(Range(*s), std::pair(21, 21));
    EXPECT_EQ(Text(story), u"Name: Alice Smith\r2nd\rNext\r");
    // The one Strong character was deleted, yet all 15 new characters are Strong: the attributes
    // held by the story outlive the text they were read from.
    EXPECT_EQ(Runs(story, kCharAttrStrandBoss), "0+6:[Root Character Style]{} 6+15:Strong{} 21+6:[Root Character Style]{}");
    // This code point lies above U+FFFF and takes two UTF-16 units, so the range goes from 21 to
    // 23; the '>' at 0 then makes it 24.
    ASSERT_TRUE(s->InsertCodePoint(0x1F600));
    ASSERT_TRUE(s->InsertCodePointAt(0, u'>'));
    EXPECT_EQ(Text(story), u">Name: Alice Smith\r2nd\U0001F600\rNext\r");
    EXPECT_EQ(Range(*s), std::pair(24, 24));
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(ZuStoryEditsTest, FailedCommandsAreReportedAndLeaveNoErrorBehind) {
    TextBuilder b(db_);
    const UID strong = b.CharacterStyle("Strong");
    const UID story = b.Story(u"Name: X");
    ASSERT_EQ(b.CharacterRun(story, 6, 1, strong), kSuccess);
    ZuRefPtr<ZuStory> s = Story(story, 6, 7);
    const std::u16string text = u"ab";
    {
        // The injector lives in its own block, so each failure is confined to the edits beside it.
        CommandFaultInjector faults;
        faults.FailNext(kInsertTextCmdBoss, kFailure);
        EXPECT_FALSE(s->InsertTextAt(6, text.data(), 2));
        // When the insert itself fails, the text, the range and the global error code are all as
        // they were before.
        EXPECT_EQ(Text(story), u"Name: X\r");
        EXPECT_EQ(Range(*s), std::pair(6, 7));
        // The global code is checked as well as the result, because an error left set would make
        // later commands refuse to run.
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    }
    {
        // The text is in but not styled: false, and the next edit is not refused.
        CommandFaultInjector faults;
        // Here the insert succeeds and the styling after it fails. The text is not taken out
        // again, so false does not mean that the story is unchanged.
        faults.FailNext(kApplyTextStyleCmdBoss, kFailure);
        EXPECT_FALSE(s->InsertTextAt(6, text.data(), 2));
        EXPECT_EQ(faults.Injected(), 1);
        EXPECT_EQ(Text(story), u"Name: abX\r");
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
        EXPECT_TRUE(s->InsertTextAt(6, text.data(), 2));
        // Read from 6: the second "ab" in Strong, the first "ab" still in the root style because
        // its styling failed, then "X" in Strong.
        EXPECT_EQ(Runs(story, kCharAttrStrandBoss), "0+6:[Root Character Style]{} 6+2:Strong{} 8+2:[Root Character Style]{} "
                                                    "10+1:Strong{} 11+1:[Root Character Style]{}");
    }
    {
        CommandFaultInjector faults;
        // ReplaceRangeText deletes before it inserts. If it went on after a failed deletion, the
        // new text would stand next to the old.
        faults.FailNext(kDeleteTextCmdBoss, kFailure);
        const auto before = Range(*s);
        EXPECT_FALSE(s->ReplaceRangeText(text.data(), 2)) << "nothing is inserted beside text that stayed";
        EXPECT_EQ(Range(*s), before);
        // ReplaceText goes through a single replace command instead, so its failure is injected on
        // another class.
        faults.FailNext(kReplaceTextCmdBoss, kFailure);
        EXPECT_FALSE(s->ReplaceText(0, 2, text.data(), 2));
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    }
    EXPECT_FALSE(s->DeleteText(0, 100)) << "past the text";
    EXPECT_FALSE(s->InsertTextAt(100, text.data(), 2));
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    // A story can be constructed over a UID that is no story; its edits then just return false.
    ZuRefPtr<ZuStory> none(new ZuStory(document_, UID(9999), nullptr));
    EXPECT_FALSE(none->InsertTextAt(0, text.data(), 2));
    EXPECT_FALSE(none->ApplyStrandAttributes(0, 1, true, true));
}

// The second of two pieces fails: the first stays in with its attributes and the range moved
// past it, the result is false and the next insert goes through.
TEST_F(ZuStoryEditsTest, AFailedSecondPieceLeavesTheFirstInPlace) {
    TextBuilder b(db_);
    const UID strong = b.CharacterStyle("Strong");
    const UID story = b.Story(u"Hello world");
    ASSERT_EQ(b.CharacterRun(story, 6, 5, strong, Attrs({RealAttr(kTextAttrTrackingBoss, 20)})), kSuccess);
    ZuRefPtr<ZuStory> s = Story(story, 6, 8);
    const std::u16string text = u"A\rB\rC";
    // Opened before the edit, so that the log sees both insert commands, the one that works and
    // the one that fails.
    CommandRecorder log;
    {
        CommandFaultInjector faults;
        // The count of 2 lets "A\rB\r" through and stops "C".
        ASSERT_TRUE(faults.FailNth(kInsertTextCmdBoss, 2, kFailure));
        EXPECT_FALSE(s->InsertTextAt(6, text.data(), static_cast<int32_t>(text.size())));
        EXPECT_TRUE(faults.Spent());
        EXPECT_EQ(faults.Injected(), 1);
    }
    std::vector<ErrorCode> inserts;
    for (const RecordedCommand& c : log.Commands())
        if (c.cls == kInsertTextCmdBoss) inserts.push_back(c.result);
    // Both pieces were tried in order, and it was the second that failed.
    EXPECT_EQ(inserts, (std::vector<ErrorCode>{kSuccess, kFailure}));
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    EXPECT_EQ(Text(story), u"Hello A\rB\rworld\r");
    // The range has moved by the four characters that went in, not by the five asked for: 6 to 8
    // becomes 10 to 12.
    EXPECT_EQ(Range(*s), std::pair(10, 12));
    // The run of 9 is the four characters that went in plus "world", so the first piece was styled
    // before the second was tried.
    EXPECT_EQ(Runs(story, kCharAttrStrandBoss), "0+6:[Root Character Style]{} 6+9:Strong{tracking} 15+1:[Root Character Style]{}");
    // The range start, 10, is also where the missing tail belongs, so a caller can finish the edit
    // from there.
    EXPECT_TRUE(s->InsertTextAt(10, u"C", 1));
    EXPECT_EQ(Text(story), u"Hello A\rB\rCworld\r");
}

TEST_F(ZuStoryEditsTest, LeadingAndLanguageCoverWholeParagraphs) {
    TextBuilder b(db_);
    const UID story = b.Story(u"ab\rcd\ref");
    // Two point sizes within the first paragraph, 10 at index 0 and 20 from index 1 on, show that
    // relative leading is worked out for each size and not once for the paragraph.
    ASSERT_EQ(b.CharacterRun(story, 0, 1, b.RootCharacterStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 10)})),
              kSuccess);
    ASSERT_EQ(b.CharacterRun(story, 1, 8, b.RootCharacterStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 20)})),
              kSuccess);
    ZuRefPtr<ZuStory> s = Story(story);
    // [1, 4) touches the first two paragraphs: [0, 6).
    ASSERT_TRUE(s->ApplyLeadingToParagraphs(1, 3, 2, true));
    const struct {
        int32_t at;
        double leading;
    } relative[] = {{0, 12}, {1, 22}, {5, 22}, {6, -1}};  // the third paragraph keeps its style's auto
    for (const auto& c : relative) EXPECT_EQ(Real(story, kTextAttrLeadingBoss, c.at), c.leading) << c.at;
    // A length of 0 still reaches the paragraph that holds index 7, which is [6, 9).
    ASSERT_TRUE(s->ApplyLeadingToParagraphs(7, 0, 0, false));
    EXPECT_EQ(Real(story, kTextAttrLeadingBoss, 6), -1) << "0 is automatic";
    EXPECT_EQ(Real(story, kTextAttrLeadingBoss, 5), 22);
    // An invalid language is refused before the valid one is set.
    EXPECT_FALSE(s->ApplyLanguageToParagraphs(0, 1, kInvalidUID));
    // Index 4 lies in "cd\r", so the language has to cover [3, 6).
    ASSERT_TRUE(s->ApplyLanguageToParagraphs(4, 1, UID(77)));
    InterfacePtr<ITextModel> model(db_, story);
    InterfacePtr<IParagraphAccess> access(model, IParagraphAccess::kIID);
    int32_t run = 0;
    // The query asks for [3, 9), but the run it reports is 3 long, so the language stops at the
    // paragraph's end at 6.
    InterfacePtr<ITextAttrUID> language(static_cast<ITextAttrUID*>(
        access->QueryAttributeRun(kTextAttrLanguageBoss, ITextAttrUID::kIID, 3, 9, &run)));
    ASSERT_TRUE(language);
    EXPECT_EQ(language->Get(), UID(77));
    EXPECT_EQ(run, 3);

    // Leading set on the paragraph manager goes to the whole paragraph of inserted text, and
    // stays the manager's.
    s->SetRange(7, 7, false);
    ASSERT_TRUE(s->ParagraphHalf().SetLeading(30, false));
    const std::u16string text = u"x\r";
    // The insert at 7 splits "ef\r" into "ex\r" at 6 and "f\r" at 9. Leading belongs to the
    // paragraph that ends with the new return, so it also reaches the "e" that was there before.
    ASSERT_TRUE(s->InsertTextAt(7, text.data(), 2));
    EXPECT_EQ(Text(story), u"ab\rcd\rex\rf\r");
    EXPECT_EQ(Real(story, kTextAttrLeadingBoss, 6), 30) << "the paragraph that took the new return";
    EXPECT_EQ(Real(story, kTextAttrLeadingBoss, 9), -1) << "the rest split off behind the new return keeps its own";
    EXPECT_EQ(Real(story, kTextAttrLeadingBoss, 5), 22);
    double leading = 0;
    bool rel = true;
    // Applying the leading to the paragraph must not use it up: the manager still holds 30 for the
    // next insert.
    ASSERT_TRUE(s->ParagraphHalf().GetLeading(leading, rel));
    EXPECT_EQ(leading, 30);
}

TEST_F(ZuStoryEditsTest, ASelectingSetRangeMakesATextSelectionElseItMovesTheFocus) {
    TextBuilder b(db_);
    const UID story = b.Story(u"Alpha\rBeta");
    // "Alpha\rBeta" with its closing return takes 11 positions, so the second thread starts at 11.
    ASSERT_EQ(b.AddThread(story, u"Cell"), kSuccess);
    ZuRefPtr<ZuStory> s = Story(story, 0, 0);
    InterfacePtr<ISelectionManager> manager = ActiveSelection();
    // An empty layout selection puts the manager in layout mode, so the switch to text below can
    // be seen.
    manager->SelectLayoutItems(UIDList(db_));

    s->SetRange(1, 3, true);
    EXPECT_EQ(manager->GetKind(), ISelectionManager::Kind::kText) << "switched to text";
    EXPECT_EQ(manager->GetTextStory(), UIDRef(db_, story));
    EXPECT_EQ(FocusList(db_, story), "1-3");
    InterfacePtr<ITextRangeView> view(manager->GetDocumentRoot(), ITextRangeView::kIID);
    ASSERT_EQ(view->GetShown().size(), 1u);
    EXPECT_EQ(view->GetShown()[0].second, (RangeData{1, 3, 0}));

    // The ends are given in reverse and come out in order, as 2 to 4. Without selecting, the
    // existing focus is moved and no new selection is shown.
    s->SetRange(4, 2, false);
    EXPECT_EQ(FocusList(db_, story), "2-4") << "the focus follows, checked";
    EXPECT_EQ(manager->GetTextRange(), (RangeData{2, 4, 0}));
    s->SetRange(4, 2, true);
    EXPECT_EQ(manager->GetTextRange(), (RangeData{2, 4, 0})) << "the same range selects it again";
    // One entry came from the first selecting call and one from this one; the call between them
    // that did not select added none.
    EXPECT_EQ(view->GetShown().size(), 2u);

    // A story over the second thread finds no focus of its own; a focus on its thread is moved.
    ZuRefPtr<ZuStory> cell = Story(story, 11, 11);
    EXPECT_EQ(cell->QueryTextFocus(), nullptr);
    // With no focus on the cell's thread this must leave the primary thread's focus alone, hence
    // 2-4 once more.
    cell->SetRange(1, 2, false);
    EXPECT_EQ(FocusList(db_, story), "2-4");
    ASSERT_TRUE(AddTextFocus(db_, story, 11, 11));
    cell->SetRange(2, 3, false);
    // The cell's 2 to 3 counts from its thread, so the focus lands at 11 + 2 = 13 and 11 + 3 = 14.
    // The "p" marks a passive focus.
    EXPECT_EQ(FocusList(db_, story), "2-4 13-14p");
    // Selecting switches only when allowed: SelectRange does not switch.
    manager->SelectLayoutItems(UIDList(db_));
    s->SelectRange();
    EXPECT_EQ(manager->GetKind(), ISelectionManager::Kind::kLayout);
}

// The results fit a walk from the newest focus to the oldest that skips other threads. A passive
// focus is remembered while the walk goes on, and one that is not passive ends it. For 1 passive,
// 2 not passive, 3 passive, it passes 3 and stops at 2; with 1 and 2 both passive it runs on to 1.
TEST_F(ZuStoryEditsTest, TheFocusWalkStopsAtTheFirstFocusThatIsNotPassive) {
    TextBuilder b(db_);
    const UID story = b.Story(u"Alpha\rBeta");
    ASSERT_EQ(b.AddThread(story, u"Cell"), kSuccess);
    ZuRefPtr<ZuStory> s = Story(story, 0, 0);
    const struct {
        const char* name;
        std::vector<std::tuple<int32_t, bool>> focuses;  // start (end = start), passive
        int32_t found;                                   // its start; -1 none
    } cases[] = {
        {"none", {}, -1},
        {"only another thread's", {{12, false}}, -1},
        {"the last on this thread", {{1, true}, {2, true}, {12, true}}, 1},
        {"a non-passive one stops the walk", {{1, true}, {2, false}, {3, true}}, 2},
        {"the last when it is not passive", {{1, false}, {2, false}}, 2},
    };
    for (const auto& c : cases) {
        // Focuses stay on the story they were added to, so each case needs a new one.
        const UID fresh = b.Story(u"Alpha\rBeta");
        ASSERT_EQ(b.AddThread(fresh, u"Cell"), kSuccess);
        // The order in the table is the order of adding, which the walk depends on. Index 12 lies
        // in the second thread, which starts at 11.
        for (const auto& [start, passive] : c.focuses) ASSERT_TRUE(AddTextFocus(db_, fresh, start, start, passive));
        ZuRefPtr<ZuStory> f = Story(fresh, 0, 0);
        InterfacePtr<ITextFocus> focus(static_cast<ITextFocus*>(f->QueryTextFocus()));
        EXPECT_EQ(focus ? focus->GetIndex(0) : -1, c.found) << c.name;
    }
}

TEST_F(ZuStoryEditsTest, TheItemOwnedAtAnIndexGoesWithItsCharacter) {
    TextBuilder b(db_);
    // Indexes 1, 3 and 4 hold the characters that own items, and 5 is the closing return, so the
    // second thread's single character is at 6.
    const UID story = b.Story(u"a\uFFFCb\u0016\uFEFF");
    ASSERT_EQ(b.AddThread(story, u"\uFFFC"), kSuccess);
    const UID inlineItem = b.Own(story, 1, kInlineBoss);
    const UID table = b.Own(story, 3, kTableFrameBoss);
    // Owned as well, but a hyperlink marker is not reported as an inline item, which is why index
    // 4 expects none.
    ASSERT_NE(b.Own(story, 4, kHyperlinkTextMarkerBoss), kInvalidUID);
    const UID cellInline = b.Own(story, 6, kInlineBoss);
    ZuRefPtr<ZuStory> s = Story(story, 0, 0);
    const struct {
        int32_t index;
        UID item;
    } cases[] = {{0, kInvalidUID}, {1, inlineItem}, {3, table}, {4, kInvalidUID}, {6, cellInline}, {-1, kInvalidUID},
                 {100, kInvalidUID}};
    for (const auto& c : cases) {
        // A story over the primary thread also reaches index 6 in the next thread. Indexes outside
        // the text, such as -1 and 100, give an item with an invalid UID that still carries the
        // document.
        const ZuInlineItem item = s->GetInlineItemAt(c.index);
        EXPECT_EQ(item.GetUID(), c.item) << c.index;
        EXPECT_EQ(item.GetDocument(), document_);
    }
    const std::u16string x = u"x";
    ASSERT_TRUE(s->InsertTextAt(0, x.data(), 1));
    EXPECT_EQ(s->GetInlineItemAt(2).GetUID(), inlineItem) << "the item moved with its character";
    // The character inserted above has pushed the second thread from 6 to 7.
    ZuRefPtr<ZuStory> cell = Story(story, 7, 7);
    EXPECT_EQ(cell->GetInlineItemAt(0).GetUID(), cellInline) << "indexes count from the thread";
}

TEST_F(ZuStoryEditsTest, AStoryMadeWithoutARangeTakesTheFocussedOne) {
    TextBuilder b(db_);
    const UID story = b.Story(u"Alpha\rBeta");
    // The null third argument means that no range is given. With no focus on the story either, it
    // starts at 0 to 0.
    ZuRefPtr<ZuStory> unfocused(new ZuStory(document_, story, nullptr));
    EXPECT_EQ(Range(*unfocused), std::pair(0, 0));
    ASSERT_TRUE(SelectText(db_, story, 2, 4));
    // Added after the selection's focus, so the walk meets this passive one first.
    ASSERT_TRUE(AddTextFocus(db_, story, 7, 8));
    ZuRefPtr<ZuStory> focussed(new ZuStory(document_, story, nullptr));
    EXPECT_EQ(Range(*focussed), std::pair(2, 4)) << "the passive focus lets the walk go on to the selection's";
    ASSERT_TRUE(SelectText(db_, story, 3, 5));
    // The range is looked up when a story is made, so a new one is needed to see the new
    // selection.
    ZuRefPtr<ZuStory> selected(new ZuStory(document_, story, nullptr));
    EXPECT_EQ(Range(*selected), std::pair(3, 5));
    ASSERT_TRUE(ActiveSelection());
    // Deselecting takes away the selection's own focus and leaves the passive one at 7 to 8.
    ActiveSelection()->Deselect();
    ZuRefPtr<ZuStory> passive(new ZuStory(document_, story, nullptr));
    EXPECT_EQ(Range(*passive), std::pair(7, 8)) << "the passive focus when it is the only one";
}

}  // namespace
