// Inline items through the framework: anchoring with InsertInlineItem and PlaceInlineItem (the
// settings written, the lock kept, the commands issued, and failures that leave the text and
// range as they were), the inline iterator, the inline item's content, anchor and frames, its
// bounds, resizing and vertical offset, and the anchored-object settings record.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/document/anchored_object_settings.h"
#include "framework/document/page_item_iterators.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/zu_story.h"
#include "host/compose/inlines.h"
#include "host/compose/text_frames.h"
#include "host/core/error_utils.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_item_data.h"
#include "host/testing/command_recorder.h"
#include "host/testing/document_builder.h"
#include "tests/framework/story/story_fixture.h"

namespace {

// At 12 pt a unit is 6 pt wide and a line 14.4 pt high.
class ZuStoryInlinesTest : public StoryFixture {
protected:
    // The base set-up runs before the layout is built in the inherited db_. layer_ is the spread's
    // own layer, not the document's "Layer 1" entry; new frames get it as their parent, and the
    // failure test checks that an item is still under it.
    void SetUp() override {
        StoryFixture::SetUp();
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        spread_ = layout.AddSpread(1);
        layer_ = layout.SpreadLayer(spread_);
    }
    // Makes a 100 by 100 text frame and fills the story that came with it. frame_ is overwritten
    // by each call, so it names the frame of the latest story. The story also holds a closing
    // return that the caller does not pass: "abcd" reads back as "abcd\r".
    UID NewStory(std::u16string_view text) {
        frame_ = TextBuilder(db_).TextFrame(layer_, PMRect(0, 0, 100, 100));
        const UID story = TextBuilder(db_).StoryOf(frame_);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
        // compile in a function that returns a UID.
        EXPECT_EQ(TextStories::Insert(db_, story, 0, text), kSuccess);
        return story;
    }
    // A new frame on each call, placed at 300, 300 and so well outside the text frame's 0 to 100.
    // An item that is later found inside the text frame can only have come there by its anchor.
    ZuPageItem Rectangle(double w = 20, double h = 10) {
        return ZuPageItem(document_, DocumentBuilder(db_).AddFrame(layer_, PMRect(300, 300, 300 + w, 300 + h)));
    }
    ZuInlineItem InlineOf(const ZuPageItem& item) { return item.GetInlineItem(); }

    UID spread_, layer_, frame_;
};

// The anchor character is typed text: it takes the attributes new text takes at the range (a
// story whose character size is 30 anchors in 30-point text), in place of the range's text.
TEST_F(ZuStoryInlinesTest, TheAnchorCharacterTakesTheAttributesOfNewText) {
    const UID story = NewStory(u"abcd");
    // Size of the attribute run that covers the unit. When no size attribute comes back the result
    // is -1.0, which can be mistaken neither for 30 nor for a real size.
    const auto pointSize = [&](int32_t at) {
        InterfacePtr<ITextModel> model(db_, story);
        InterfacePtr<IParagraphAccess> access(model, IParagraphAccess::kIID);
        int32_t run = 0;
        InterfacePtr<ITextAttrRealNumber> value(static_cast<ITextAttrRealNumber*>(
            access->QueryAttributeRun(kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID, at, at, &run)));
        return value ? value->Get() : -1.0;
    };
    // Read before anything is changed. If the story already had 30 point text the checks below
    // would prove nothing, so the test stops there.
    const double plain = pointSize(1);
    ASSERT_NE(plain, 30);
    // Both passes work on the same story. The first leaves "ab", an anchor, "cd", so the range 1
    // to 3 of the second pass replaces the "b" together with the first pass's anchor character.
    for (const std::pair<int32_t, int32_t>& range : {std::pair(2, 2), std::pair(1, 3)}) {
        SCOPED_TRACE(range.first == range.second ? "at a caret" : "in place of text");
        ZuRefPtr<ZuStory> s = Story(story, range.first, range.second);
        // At the caret 2, 2 there is no text to carry the size, so it can reach the anchor
        // character only as a setting for text still to be typed. Over 1 to 3 it lands on text
        // that is about to be replaced.
        s->ApplyAttribute(RealAttr(kTextAttrPointSizeBoss, 30).forget(), kTextAttrPointSizeBoss);
        const ZuPageItem item = Rectangle();
        ASSERT_EQ(s->InsertInlineItem(item, nullptr), item.GetUID());
        // The range becomes a caret just behind the anchor character, counted from the old start:
        // 1 to 3 gives 2, 2 and not 4, 4.
        EXPECT_EQ(Range(*s), std::make_pair(range.first + 1, range.first + 1));
        EXPECT_EQ(TextInlines::InlineAt(db_, story, range.first), InlineOf(item).GetUID());
        EXPECT_EQ(pointSize(range.first), 30);
        EXPECT_EQ(pointSize(0), plain) << "the text before keeps its size";
    }
}

// Both cases use one ZuStory, whose caret moves on with each insertion. The second item is
// therefore anchored right behind the first, and the list of placed items grows across the cases.
TEST_F(ZuStoryInlinesTest, InsertInlineItemAnchorsAtANewCharacterAndKeepsTheLock) {
    const UID story = NewStory(u"abcd");
    ZuRefPtr<ZuStory> s = Story(story, 2, 2);
    struct Case {
        const char* name;
        bool locked;
        std::vector<ClassID> commands;
    };
    // The command order is part of the expectation: the character must exist before an object can
    // be anchored at it. For a locked item one lock command follows the anchoring and none comes
    // before it.
    const Case cases[] = {
        {"unlocked", false, {kInsertTextCmdBoss, kInsertInlineCmdBoss}},
        {"locked", true, {kInsertTextCmdBoss, kInsertInlineCmdBoss, kSetLockCmdBoss}},
    };
    std::vector<UID> placed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZuPageItem item = Rectangle();
        // Locked before the recorder exists, so that whatever this set-up issues stays out of the
        // recorded commands.
        DocumentBuilder(db_).SetLocked(item.GetUID(), c.locked);
        // Read from the story because the caret moves: 2 in the first pass, 3 in the second.
        const int32_t at = Range(*s).first;
        CommandRecorder recorder;
        EXPECT_EQ(s->InsertInlineItem(item, nullptr), item.GetUID());
        EXPECT_EQ(recorder.Classes(), c.commands);
        EXPECT_EQ(Range(*s), std::make_pair(at + 1, at + 1));
        EXPECT_EQ(item.IsLocked(), c.locked);
        EXPECT_TRUE(item.IsInline());
        const ZuInlineItem anchored = InlineOf(item);
        EXPECT_EQ(TextInlines::InlineAt(db_, story, at), anchored.GetUID());
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
        placed.push_back(item.GetUID());
    }
    // The story reports the page items, not the inline objects that hold them, in the order in
    // which they were anchored.
    EXPECT_EQ(s->GetPlacedInlineItems(), placed);
    EXPECT_EQ(Text(story), u"ab\uFFFC\uFFFCcd\r");
}

// Follows the settings record into the record stored with the inline. The expected value starts
// from a default host record, so a field that was left unset must arrive as the host's default and
// not as the unset marker.
TEST_F(ZuStoryInlinesTest, TheSettingsThatAreSetGoIntoTheAnchoringCommand) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(ZuAnchoredObjectSettings&);
        AnchoredObjectSettings expected;
    };
    // Builds an expected record from the defaults plus the changes named in the case, which keeps
    // the untouched fields part of the comparison.
    const auto with = [](auto change) {
        AnchoredObjectSettings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"nothing set", [](ZuAnchoredObjectSettings&) {}, {}},
        {"option 1", [](ZuAnchoredObjectSettings& s) { s.option1 = 1; }, with([](auto& s) { s.position = 1; })},
        {"options 2 to 7",
         [](ZuAnchoredObjectSettings& s) {
             // Six different values, so that two options written into each other's place would
             // show.
             s.option2 = 5;
             s.option3 = 6;
             s.option4 = 7;
             s.option5 = 8;
             s.option6 = 9;
             s.option7 = 10;
         },
         with([](auto& s) {
             s.code2 = 5;
             s.code3 = 6;
             s.code4 = 7;
             s.code5 = 8;
             s.code6 = 9;
             s.code7 = 10;
         })},
        {"offsets",
         [](ZuAnchoredObjectSettings& s) {
             // Different values with one of them negative, so that exchanged offsets or a lost
             // sign would show.
             s.offset1 = 1.5;
             s.offset2 = -2.5;
             s.offset3 = 3.5;
         },
         with([](auto& s) {
             s.offset1 = 1.5;
             s.offset2 = -2.5;
             s.offset3 = 3.5;
         })},
        {"flags set", [](ZuAnchoredObjectSettings& s) { s.flag1 = s.flag2 = s.flag3 = 1; },
         with([](auto& s) { s.flag1 = s.flag2 = s.flag3 = true; })},
        {"flags 0", [](ZuAnchoredObjectSettings& s) { s.flag1 = s.flag2 = s.flag3 = 0; }, {}},
        {"a plain inline with an offset", [](ZuAnchoredObjectSettings& s) { s.SetInlineOffset(-4); },
         with([](auto& s) { s.offset2 = -4; })},
    };
    // One story serves all the cases. Each pass starts a fresh caret at 0, so its item goes in
    // front of those anchored earlier.
    const UID story = NewStory(u"");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuRefPtr<ZuStory> s = Story(story, 0, 0);
        ZuAnchoredObjectSettings settings;
        c.set(settings);
        const ZuPageItem item = Rectangle();
        ASSERT_EQ(s->InsertInlineItem(item, &settings), item.GetUID());
        // The settings belong to the inline object that holds the item, so they are queried there
        // and not on the page item.
        InterfacePtr<IAnchoredObjectData> data(db_, InlineOf(item).GetUID());
        EXPECT_EQ(data->GetSettings(), c.expected);
    }
}

// Anchoring that fails leaves the story's text and range as they were and no error behind:
// over an empty range the character is taken out again; over a range of text the whole
// sequence is aborted, so the replaced text comes back.
TEST_F(ZuStoryInlinesTest, FailedAnchoringLeavesTheTextAndTheRange) {
    const UID story = NewStory(u"abcdef");
    // Anchored first so that there is an item that a second anchoring must refuse. Its anchor
    // character takes unit 0 and shifts the letters by one: the range 2 to 5 used below is "bcd".
    const ZuPageItem held = Rectangle();
    ASSERT_EQ(Story(story, 0, 0)->InsertInlineItem(held, nullptr), held.GetUID());
    // Taken after held is anchored, since the failures must bring back this text, anchor character
    // included.
    const std::u16string text = Text(story);
    struct Case {
        const char* name;
        int32_t start, end;
        bool injected;  // the anchoring command fails by the injector, not by refusing
    };
    // Two ways to fail crossed with two kinds of range, because the clean-up differs by range and
    // must not depend on where the failure comes from.
    const Case cases[] = {
        {"empty range, refused", 3, 3, false},
        {"range of text, refused", 2, 5, false},
        {"empty range, command fails", 3, 3, true},
        {"range of text, command fails", 2, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuRefPtr<ZuStory> s = Story(story, c.start, c.end);
        // Counted before the attempt, so that the range cases can show that nothing was added to
        // the undo history.
        const std::size_t steps = UndoNames(db_).size();
        CommandFaultInjector faults;
        ZuPageItem item = Rectangle();
        if (c.injected) {
            // The fault is tied to the anchoring command and not to the text insertion before it.
            // The anchor character is thus already in the story when the failure comes, and has to
            // be taken back.
            faults.FailNext(kInsertInlineCmdBoss, kFailure);
        } else {
            item = held;  // already inline
        }
        EXPECT_EQ(s->InsertInlineItem(item, nullptr), kInvalidUID);
        EXPECT_EQ(Text(story), text);
        // A successful insertion would have left a caret behind the anchor; here the start and end
        // that were given must still stand.
        EXPECT_EQ(Range(*s), std::make_pair(c.start, c.end));
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
        EXPECT_TRUE(s->GetPlacedInlineItems().empty());
        EXPECT_EQ(TextStories::CheckStory(db_, story), "");
        // An aborted sequence leaves no step; the empty range's insert and delete leave theirs.
        if (c.start != c.end) {
            EXPECT_EQ(UndoNames(db_).size(), steps);
        }
        // The refused item is the one anchored at the top and it stays inline, so the checks below
        // apply just to the rectangle whose anchoring was made to fail.
        if (!c.injected) continue;
        EXPECT_FALSE(item.IsInline());
        // The item must still hang on the spread's layer, not be left without a parent halfway
        // into the text.
        EXPECT_EQ(InterfacePtr<IHierarchy>(db_, item.GetUID())->GetParentUID(), layer_);
    }
}

// PlaceInlineItem adds no text. It needs a U+FFFC at the given index, here unit 2, and returns a
// bool where InsertInlineItem returns a UID.
TEST_F(ZuStoryInlinesTest, PlaceInlineItemAnchorsAtACharacterThatIsThere) {
    const UID story = NewStory(u"ab\uFFFCcd");
    ZuRefPtr<ZuStory> s = Story(story, 0, 0);
    const ZuPageItem item = Rectangle();
    // Unit 1 is the "b", so the call is refused.
    EXPECT_FALSE(s->PlaceInlineItem(1, item, nullptr));
    // Unlike a failed InsertInlineItem, a refusal here leaves the global error code set for the
    // caller to deal with.
    EXPECT_NE(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    // Cleared by hand so that the error of the refused call does not stand while the next one
    // runs.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_TRUE(s->GetPlacedInlineItems().empty());
    EXPECT_TRUE(s->PlaceInlineItem(2, item, nullptr));
    EXPECT_EQ(s->GetPlacedInlineItems(), std::vector<UID>{item.GetUID()});
    // The length is unchanged: the item took the U+FFFC that was there and no second one was
    // added.
    EXPECT_EQ(Text(story), u"ab\uFFFCcd\r");
}

TEST_F(ZuStoryInlinesTest, TheInlineIteratorHandsOutTheAnchoredObjectsOfARange) {
    const UID story = NewStory(u"a\uFFFCb\uFFFCc");
    ZuRefPtr<ZuStory> s = Story(story, 0, 0);
    const ZuPageItem first = Rectangle(), second = Rectangle();
    ASSERT_TRUE(s->PlaceInlineItem(1, first, nullptr));
    ASSERT_TRUE(s->PlaceInlineItem(3, second, nullptr));
    // The iterator hands out inline objects, so the expected UIDs are those of the inlines and not
    // of the rectangles in them.
    const UID one = InlineOf(first).GetUID(), two = InlineOf(second).GetUID();
    // Takes ownership of the iterator and deletes it. The items it hands out are not deleted here,
    // and just their UIDs are kept, so nothing returned refers to the iterator.
    const auto walk = [](K2InlineItemIterator* it) {
        std::vector<UID> out;
        for (ZuInlineItem* item = it->First(); item != nullptr; item = it->Next()) out.push_back(item->GetUID());
        delete it;
        return out;
    };
    struct Case {
        int32_t start, end;
        bool forward;
        std::vector<UID> expected;
    };
    // The anchors are at units 1 and 3 of five. The end is exclusive: 2 to 3 misses the anchor at
    // 3. A start of -5 and an end of 99 are harmless because the range is cut to the text. At 5, 5
    // the one unit looked at is the closing return, which anchors nothing.
    const Case cases[] = {
        {0, 5, true, {one, two}}, {0, 5, false, {two, one}}, {1, 1, true, {one}},  // empty: one unit
        {2, 3, true, {}},         {-5, 2, true, {one}},      {3, 99, true, {two}}, {5, 5, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        EXPECT_EQ(walk(s->CreateInlineItemIterator(c.start, c.end, c.forward)), c.expected);
    }
    // Next after the last gives none; First starts again.
    std::unique_ptr<K2InlineItemIterator> it(s->CreateInlineItemIterator(0, 5, true));
    ASSERT_NE(it->First(), nullptr);
    ASSERT_NE(it->Next(), nullptr);
    // Asked twice, because a walk that has ended must stay ended and not wrap round to the first
    // item.
    EXPECT_EQ(it->Next(), nullptr);
    EXPECT_EQ(it->Next(), nullptr);
    ASSERT_NE(it->First(), nullptr);
    EXPECT_EQ(it->First()->GetUID(), one);
}

// Walks from the item to its inline, then to the anchor's text and frame, and compares the bounds
// with positions worked out by hand. The second half asks the same questions of an object that is
// no inline.
TEST_F(ZuStoryInlinesTest, AnInlineItemKnowsItsContentAnchorAndFrame) {
    const UID story = NewStory(u"ab\uFFFCcd");
    ZuRefPtr<ZuStory> s = Story(story, 0, 0);
    const ZuPageItem item = Rectangle(20, 10);
    ASSERT_TRUE(s->PlaceInlineItem(2, item, nullptr));
    const ZuInlineItem anchored = item.GetInlineItem();
    EXPECT_TRUE(anchored.HasContentItem());
    EXPECT_EQ(anchored.GetContentItem().GetUID(), item.GetUID());
    // A half-open range around the single anchor character at unit 2.
    EXPECT_EQ(anchored.GetAnchorRange(), std::make_pair(2, 3));
    EXPECT_EQ(anchored.GetAnchorFrame().GetUID(), frame_);
    EXPECT_EQ(anchored.GetContainerFrame().GetUID(), frame_);
    EXPECT_EQ(item.GetContainerFrame().GetUID(), frame_);
    // Bounds from the spread's origin: two units in, bottom on the baseline.
    const PMPoint origin = document_->GetSpreadOrigin(InterfacePtr<IPMUnknown>(db_, spread_, kIID_IUNKNOWN).get());
    const PMPoint frame = InterfacePtr<IGeometry>(db_, frame_)->GetPasteboardBounds().LeftTop();
    const ZuBounds b = anchored.GetSpreadBounds();
    // Two letters of 6 pt stand before the anchor, which gives 12. The baseline is 14.4 below the
    // top of the frame, as the item is 10 high and does not raise the line.
    EXPECT_NEAR(b.left, frame.x - origin.x + 12, 1e-9);
    EXPECT_NEAR(b.bottom, frame.y - origin.y + 14.4, 1e-9);
    EXPECT_NEAR(b.right - b.left, 20, 1e-9);
    EXPECT_NEAR(b.bottom - b.top, 10, 1e-9);
    // A story over the anchor's text at the anchor.
    ZuRefPtr<ZuStory> anchorStory(anchored.CreateAnchorStory());
    ASSERT_TRUE(anchorStory);
    // The story made for the anchor is a caret in front of the character, not the range 2 to 3
    // that GetAnchorRange reports.
    EXPECT_EQ(Range(*anchorStory), std::make_pair(2, 2));
    // Damage: the anchor's parcel is damaged, then composed again.
    InterfacePtr<ITextFrameList> list(db_, story);
    // Composed again: where composition stopped is not wanted.
    (void)TextFrames::ComposedEnd(db_, story);
    anchored.RefreshAnchorText();
    EXPECT_EQ(list->GetFirstDamagedParcel(), 0);
    anchored.ComposeThroughAnchor(true);
    // -1 means that no parcel is damaged, whereas 0 above is the index of the first parcel.
    EXPECT_EQ(list->GetFirstDamagedParcel(), -1);
    // Not an inline: nothing.
    const ZuInlineItem none(document_, frame_);
    EXPECT_FALSE(none.HasContentItem() && none.GetAnchorRange() != std::make_pair(0, 0));
    EXPECT_EQ(none.GetAnchorRange(), std::make_pair(0, 0));
    EXPECT_EQ(none.GetAnchorFrame().GetUID(), kInvalidUID);
    EXPECT_EQ(none.GetSpreadBounds(), ZuBounds{});
    EXPECT_EQ(none.CreateAnchorStory(), nullptr);
    // The opposite direction: asking a page item that is not anchored for its inline gives an item
    // with the invalid UID.
    EXPECT_EQ(ZuPageItem(document_, frame_).GetInlineItem().GetUID(), kInvalidUID);
}

TEST_F(ZuStoryInlinesTest, AnOversetAnchorShowsInNoFrame) {
    // Seven returns put the anchor in the eighth line. Eight lines of 14.4 need 115.2 pt and the
    // frame is 100 high, so the anchor does not fit.
    const UID story = NewStory(u"\r\r\r\r\r\r\r\uFFFC");
    ZuRefPtr<ZuStory> s = Story(story, 0, 0);
    const ZuPageItem item = Rectangle();
    ASSERT_TRUE(s->PlaceInlineItem(7, item, nullptr));
    const ZuInlineItem anchored = item.GetInlineItem();
    EXPECT_EQ(anchored.GetAnchorFrame().GetUID(), kInvalidUID);
    EXPECT_EQ(item.GetContainerFrame().GetUID(), kInvalidUID);
    EXPECT_EQ(anchored.GetSpreadBounds(), ZuBounds{});
    // Without a frame that shows the anchor there is no page to name, and the index is -1.
    EXPECT_EQ(item.GetPageIndex(), -1);
}

// An offset is taken for position 0 and ignored for the others, where no command may be issued at
// all. Where flag 3 is set the change takes two commands, and the flag must still be set
// afterwards.
TEST_F(ZuStoryInlinesTest, SetVerticalOffsetWorksOnInlinePositionsAndKeepsFlagThree) {
    struct Case {
        const char* name;
        int32_t position;
        bool flag3;
        int commands;
        double offset;  // afterwards
    };
    const Case cases[] = {
        {"inline", 0, false, 1, -6},
        {"inline with flag 3", 0, true, 2, -6},
        {"above the line", 1, false, 0, 0},
        {"custom", 2, true, 0, 0},
    };
    const UID story = NewStory(u"");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuRefPtr<ZuStory> s = Story(story, 0, 0);
        ZuAnchoredObjectSettings settings;
        // Written even when it is 0, since an untouched option 1 holds 3. In the same way flag 3
        // gets 0 and not its negative unset value.
        settings.option1 = c.position;
        settings.flag3 = c.flag3 ? 1 : 0;
        const ZuPageItem item = Rectangle();
        ASSERT_EQ(s->InsertInlineItem(item, &settings), item.GetUID());
        const ZuInlineItem anchored = item.GetInlineItem();
        // Created after the insertion, so that the count covers SetVerticalOffset alone.
        CommandRecorder recorder;
        anchored.SetVerticalOffset(-6);
        EXPECT_EQ(static_cast<int>(recorder.Commands().size()), c.commands);
        for (const RecordedCommand& cmd : recorder.Commands()) {
            EXPECT_EQ(cmd.cls, kChangeAnchoredObjectDataCmdBoss);
            EXPECT_EQ(cmd.undoability, ICommand::kAutoUndo);
        }
        InterfacePtr<IAnchoredObjectData> data(db_, anchored.GetUID());
        // The vertical offset is the y part of the stored offsets. In the two refused cases it
        // must still be the 0 from the anchoring.
        EXPECT_DOUBLE_EQ(data->GetOffsets().y, c.offset);
        EXPECT_EQ(data->GetFlag3(), c.flag3);
    }
}

TEST_F(ZuStoryInlinesTest, InlineItemsMoveWithTheirTextAndResizeAboutTheirBaseline) {
    const UID story = NewStory(u"ab\uFFFCcd");
    ZuRefPtr<ZuStory> s = Story(story, 0, 0);
    ZuAnchoredObjectSettings above;
    above.option1 = 1;
    const ZuPageItem fixed = Rectangle(), plain = Rectangle(20, 10);
    ASSERT_TRUE(s->PlaceInlineItem(2, plain, nullptr));
    // Unit 5 is the end of the five units, just before the closing return. Both items therefore
    // stand in the same line, which the width check below relies on.
    ASSERT_EQ(Story(story, 5, 5)->InsertInlineItem(fixed, &above), fixed.GetUID());
    // A fixed position is the anchor's to give: no command.
    CommandRecorder recorder;
    // The call reports success although nothing moves, so a caller cannot tell from the result
    // that the position was left to the anchor.
    EXPECT_TRUE(fixed.MoveBy(10, 10));
    EXPECT_TRUE(recorder.Commands().empty());
    // Resizing keeps the bottom on the baseline and the line takes the new width.
    const ZuBounds before = plain.GetInlineItem().GetSpreadBounds();
    // 0 is the success value of ResizeItem, unlike the bool results of MoveBy and SetBounds.
    EXPECT_EQ(plain.ResizeItem(30, 16, false), 0);
    const ZuBounds after = plain.GetInlineItem().GetSpreadBounds();
    EXPECT_NEAR(after.bottom, before.bottom, 1e-9);
    EXPECT_NEAR(after.left, before.left, 1e-9);
    EXPECT_NEAR(after.right - after.left, 30, 1e-9);
    EXPECT_NEAR(after.bottom - after.top, 16, 1e-9);
    const std::vector<ComposedParcel> parcels = TextFrames::ComposedParcels(db_, story);
    // Four letters of 6 pt, the resized item with 30 and the other one with its unchanged 20 make
    // 74.
    EXPECT_DOUBLE_EQ(parcels[0].lines[0].width, 4 * 6 + 30 + 20);
    // SetBounds on an inline only resizes it.
    EXPECT_TRUE(plain.SetBounds(ZuBounds{0, 0, 25, 16}, -1));
    EXPECT_NEAR(plain.GetInlineItem().GetSpreadBounds().right - plain.GetInlineItem().GetSpreadBounds().left, 25, 1e-9);
}

// An inline grows upwards from its baseline. The content of a graphic frame would lose its place
// at the top of the frame, so a change of height has to move the picture as well.
TEST_F(ZuStoryInlinesTest, AGraphicFrameResizedInlineKeepsItsPictureAtItsTop) {
    const UID story = NewStory(u"\uFFFC");
    DocumentBuilder layout(db_);
    const UID frame = layout.AddFrame(layer_, PMRect(0, 0, 40, 20), DocumentBuilder::FrameKind::kGraphic);
    const UID picture = layout.AddImage(frame, 40, 20);
    ASSERT_NE(picture, kInvalidUID);
    const ZuPageItem item(document_, frame);
    ASSERT_TRUE(Story(story, 0, 0)->PlaceInlineItem(0, item, nullptr));
    // Measured after the anchoring, because that already moves the frame and its picture to the
    // text.
    const PMRect pictureBefore = InterfacePtr<IGeometry>(db_, picture)->GetPasteboardBounds();
    CommandRecorder recorder;
    // kZuUnset leaves the width alone; the height goes from 20 to 30.
    ASSERT_EQ(item.ResizeItem(kZuUnset, 30, false), 0);
    std::vector<ClassID> classes = recorder.Classes();
    // The compound is recorded ahead of the two commands it holds: the resize of the frame and
    // then the move of the picture.
    EXPECT_EQ(classes, (std::vector<ClassID>{kCompoundCmdBoss, kResizeItemsCmdBoss, kTransformItemsCmdBoss}));
    // The frame grew upwards from the baseline; the picture stays at its top-left corner.
    const PMRect pictureAfter = InterfacePtr<IGeometry>(db_, picture)->GetPasteboardBounds();
    const PMRect frameAfter = InterfacePtr<IGeometry>(db_, frame)->GetPasteboardBounds();
    EXPECT_NEAR(frameAfter.Height(), 30, 1e-9);
    EXPECT_NEAR(pictureAfter.top, frameAfter.top, 1e-9);
    // y grows downwards, so rising by the 10 pt that were added to the height lowers the top
    // coordinate by 10.
    EXPECT_NEAR(pictureAfter.top, pictureBefore.top - 10, 1e-9);
    EXPECT_NEAR(pictureAfter.left, pictureBefore.left, 1e-9);
    // A width alone needs no compound.
    recorder.Clear();
    ASSERT_EQ(item.ResizeItem(50, kZuUnset, false), 0);
    EXPECT_EQ(recorder.Classes(), std::vector<ClassID>{kResizeItemsCmdBoss});
}

TEST(AnchoredObjectSettingsTest, TheRecordsSmallSetters) {
    ZuAnchoredObjectSettings s;
    EXPECT_FALSE(s.IsPlainInline());  // option 1 is 3
    // Setting an offset also turns the record into a plain inline, as the next check shows.
    s.SetInlineOffset(-3);
    EXPECT_TRUE(s.IsPlainInline());
    EXPECT_EQ(s.offset2, -3);
    // The unset marker is not stored as an offset: the -3 from before stays.
    s.SetInlineOffset(kZuAnchorUnsetOffset);
    EXPECT_EQ(s.offset2, -3);
    // Option 1 is 0 here and yet the record is not a plain inline, so IsPlainInline looks at more
    // than the position. Giving it an offset afterwards makes it plain again.
    s.SetTopAlignedInline();
    EXPECT_FALSE(s.IsPlainInline());
    EXPECT_EQ(s.option1, 0);
    s.SetInlineOffset(-5);
    EXPECT_TRUE(s.IsPlainInline());
    ClearAnchoredObjectSettings(s);
    EXPECT_EQ(s, ZuAnchoredObjectSettings{});
    EXPECT_EQ(s.option7, 12);
    // An unset flag is negative because 0 and 1 both are real settings. Unset offsets use the
    // lowest double for the same reason: 0 and negative offsets are valid.
    EXPECT_LT(s.flag1, 0);
    EXPECT_EQ(s.offset1, -std::numeric_limits<double>::max());
}

// Reading back is not the mirror of what was given: fields that were left unset on the way in come
// out as the host's values.
TEST_F(ZuStoryInlinesTest, GatheringReadsTheInlinesSettings) {
    const UID story = NewStory(u"");
    ZuAnchoredObjectSettings given;
    given.option2 = 5;
    given.offset2 = 3;
    given.flag1 = 1;
    const ZuPageItem item = Rectangle();
    ASSERT_EQ(Story(story, 0, 0)->InsertInlineItem(item, &given), item.GetUID());
    ZuAnchoredObjectSettings read;
    item.GetAnchoredObjectSettings(read);
    ZuAnchoredObjectSettings expected;
    // These were unset in the given record and read as 0, not as the unset defaults that the new
    // record starts with.
    expected.option1 = expected.option3 = expected.option4 = expected.option5 = expected.option6 = expected.option7 = 0;
    expected.option2 = 5;
    expected.offset1 = expected.offset3 = 0;
    expected.offset2 = 3;
    expected.flag1 = 1;
    expected.flag2 = expected.flag3 = 0;
    EXPECT_EQ(read, expected);
    // An item that no inline holds gives a cleared record.
    ZuAnchoredObjectSettings none;
    // Changed from its default first, so that the comparison shows that the call really clears the
    // record.
    none.option1 = 0;
    Rectangle().GetAnchoredObjectSettings(none);
    EXPECT_EQ(none, ZuAnchoredObjectSettings{});
}

// The line of 12 pt text is 14.4 high; the items are 10 wide.
TEST_F(ZuStoryInlinesTest, AnInlineIsTopAlignedWhenItsOffsetPutsItsTopAtTheLinesTop) {
    struct Case {
        const char* name;
        int32_t position;
        double height, offset;
        bool aligned;
    };
    // The first two cases lie on either side of a tolerance of 1: 14.4 - 26.8 + 12 = -0.4 and 14.4
    // - 26.8 + 13.5 = 1.1. An offset of 0 does not count as aligned even though 14.4 - 14.4 fits
    // exactly. The last case repeats the first one's numbers at a position that is not inline.
    const Case cases[] = {
        {"measure - height - offset = -0.4", 0, 26.8, -12, true},
        {"measure - height - offset = 1.1", 0, 26.8, -13.5, false},
        {"an offset of 0", 0, 14.4, 0, false},
        {"above the line", 1, 26.8, -12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new story for each case, so that no item from an earlier case stands in the measured
        // line.
        const UID story = NewStory(u"ab");
        ZuAnchoredObjectSettings settings;
        settings.option1 = c.position;
        settings.offset2 = c.offset;
        const ZuPageItem item = Rectangle(10, c.height);
        ASSERT_EQ(Story(story, 1, 1)->InsertInlineItem(item, &settings), item.GetUID());
        EXPECT_EQ(item.GetInlineItem().IsTopAlignedToLine(), c.aligned);
        ZuAnchoredObjectSettings read;
        item.GetAnchoredObjectSettings(read);
        // Gathering the settings runs the same test and reports it as 1 or 0, so both ways of
        // asking must agree.
        EXPECT_EQ(read.topAligned, c.aligned ? 1 : 0);
    }
}

// Anchor characters after the anchor are stepped over: the line measured is the one of the
// first other character, here a 24 pt "B" that went to the next line (28.8 high).
TEST_F(ZuStoryInlinesTest, TheLineIsMeasuredAfterTheAnchorCharactersThatFollow) {
    // Fifteen letters take 90 pt and the item at unit 15 another 6. The "B" at unit 18 is 12 wide
    // at 24 pt and no longer fits into 100. Units 16 and 17 are anchor characters with no object
    // placed at them.
    const UID story = NewStory(u"aaaaaaaaaaaaaaa\uFFFC\uFFFC\uFFFCB");
    ASSERT_EQ(TextBuilder(db_).CharacterRun(story, 18, 1, TextBuilder(db_).RootCharacterStyle(),
                                            Attrs({RealAttr(kTextAttrPointSizeBoss, 24)})),
              kSuccess);
    ZuAnchoredObjectSettings settings;
    settings.SetInlineOffset(-11);
    const ZuPageItem item = Rectangle(6, 40);
    ASSERT_TRUE(Story(story, 0, 0)->PlaceInlineItem(15, item, &settings));
    // Had the anchor's own line of 14.4 been measured, the result would be 14.4 - 40 + 11 = -14.6
    // and the item would not count as aligned.
    EXPECT_TRUE(item.GetInlineItem().IsTopAlignedToLine());  // |28.8 - 40 + 11| < 1
    // Aligning sets the offset from the measure: 28.8 - 40.
    item.GetInlineItem().AlignTopToLine();
    InterfacePtr<IAnchoredObjectData> data(db_, item.GetInlineItem().GetUID());
    EXPECT_NEAR(data->GetOffsets().y, 28.8 - 40, 1e-9);
}

}  // namespace
