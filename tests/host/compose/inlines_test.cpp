// Inline objects: anchoring (and what it refuses), the place of an inline and its item as the
// text around it changes, its width in composition, the settings command, deletion with its
// character, undo and redo, save and open, and the check of damaged inlines.
#include "host/compose/inlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_commands.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/testing/command_recorder.h"
#include "host/testing/document_builder.h"
#include "host/text/text_commands.h"
#include "tests/host/text/text_fixture.h"
#include "host/testing/fuzz_seeds.h"

namespace {

// At 12 pt a unit is 6 pt wide and a line 14.4 pt high: a 100 x 100 frame holds 16 units a
// line and 6 lines.
class InlinesTest : public TextFixture {
protected:
    // The base class goes first, because the builder works on its db_. The tests put their frames
    // and rectangles on layer_, the new layer's UID within the spread.
    void SetUp() override {
        TextFixture::SetUp();
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        spread_ = layout.AddSpread(2);
        layer_ = layout.SpreadLayer(spread_);
    }
    TextBuilder B() { return TextBuilder(db_); }
    // A frame at x of the text, and its story.
    UID Story(std::u16string_view text, double x = 0, double w = 100, double h = 100) {
        // Each call overwrites frame_, so after a second story it names that story's frame; the
        // expected positions in the tests depend on this.
        frame_ = B().TextFrame(layer_, PMRect(x, 0, x + w, h));
        const UID story = B().StoryOf(frame_);
        EXPECT_EQ(TextStories::Insert(db_, story, 0, text), kSuccess);
        return story;
    }
    // Placed at (300, 300), apart from the text frames of these tests, so an item found at its
    // character must have been moved there. Only its size carries over.
    UID Rectangle(double w, double h) { return DocumentBuilder(db_).AddFrame(layer_, PMRect(300, 300, 300 + w, 300 + h)); }
    // Runs the insert command with the story as its item list and the item to anchor as separate
    // data. The mask says which fields of the settings count; without settings it stays 0.
    ErrorCode Anchor(UID story, TextIndex start, TextIndex end, UID item, const AnchoredObjectSettings* settings = nullptr,
                     int32_t mask = 0) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInsertInlineCmdBoss));
        InterfacePtr<ITextRangeData> range(cmd, ITextRangeData::kIID);
        InterfacePtr<IUIDData> target(cmd, IUIDData::kIID);
        InterfacePtr<IAnchoredObjectData> data(cmd, IAnchoredObjectData::kIID);
        InterfacePtr<IIntData> bits(cmd, IIntData::kIID);
        cmd->SetItemList(UIDList(UIDRef(db_, story)));
        range->Set(start, end, 0);
        target->Set(db_, item);
        if (settings != nullptr) data->SetSettings(*settings);
        bits->Set(mask);
        const ErrorCode result = ProcessCommand(cmd);
        // The result is already kept, so the global error code can be cleared; a refusal the test
        // expects must not linger into the next command.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return result;
    }
    // Here the item list holds the inlines themselves, not the story as in Anchor. One call can
    // carry several items, which lets a test mix good and bad ones.
    ErrorCode Change(const UIDList& items, const AnchoredObjectSettings& settings, int32_t mask) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kChangeAnchoredObjectDataCmdBoss));
        InterfacePtr<IAnchoredObjectData> data(cmd, IAnchoredObjectData::kIID);
        InterfacePtr<IIntData> bits(cmd, IIntData::kIID);
        cmd->SetItemList(items);
        data->SetSettings(settings);
        bits->Set(mask);
        const ErrorCode result = ProcessCommand(cmd);
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return result;
    }
    // For commands that come ready made, such as those of the text model; it clears the global
    // error code just as Anchor does.
    ErrorCode Edit(ICommand* cmd) {
        const ErrorCode result = ProcessCommand(cmd);
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return result;
    }
    ErrorCode Insert(UID story, TextIndex at, const std::u16string& text) {
        InterfacePtr<ICommand> cmd(Get<ITextModelCmds>(story)->InsertCmd(at, std::make_shared<WideString>(text), 0));
        return Edit(cmd);
    }
    ErrorCode Delete(UID story, TextIndex at, int32_t length) {
        InterfacePtr<ICommand> cmd(Get<ITextModelCmds>(story)->DeleteCmd(at, length, 0));
        return Edit(cmd);
    }
    // Expected places are reckoned from the frame's own corner, so they hold wherever the spread
    // lies on the pasteboard.
    PMPoint FrameOrigin(UID frame) { return Get<IGeometry>(frame)->GetPasteboardBounds().LeftTop(); }
    PMRect Bounds(UID inlineUID) { return Get<IInlineGeometry>(inlineUID)->GetPasteboardBounds(); }
    bool IsInline(UID uid) {
        InterfacePtr<IPageItemUtils> utils = Utils<IPageItemUtils>();
        return utils->IsInline(UIDRef(db_, uid)) != 0;
    }
    // A tolerance is needed because values such as 14.4 and 4.4 have no exact binary form.
    static void ExpectRect(const PMRect& r, double left, double top, double right, double bottom) {
        EXPECT_NEAR(r.left, left, 1e-9);
        EXPECT_NEAR(r.top, top, 1e-9);
        EXPECT_NEAR(r.right, right, 1e-9);
        EXPECT_NEAR(r.bottom, bottom, 1e-9);
    }

    UID spread_, layer_, frame_;
};

TEST_F(InlinesTest, AnchoringMovesTheItemUnderANewInlineAtItsCharacter) {
    const UID story = Story(u"ab\uFFFCcd");
    const UID item = Rectangle(20, 10);
    // Locked on purpose, to show further down that anchoring takes the lock away.
    DocumentBuilder(db_).SetLocked(item, true);
    ASSERT_EQ(Anchor(story, 2, 3, item), kSuccess);
    // The text is a, b, U+FFFC, c, d, so the character is at index 2.
    const UID inlineUID = TextInlines::InlineAt(db_, story, 2);
    ASSERT_NE(inlineUID, kInvalidUID);
    EXPECT_EQ(TextInlines::HeldItemOf(db_, inlineUID), item);
    EXPECT_EQ(TextInlines::InlineOf(db_, item), inlineUID);
    // The inline's hierarchy holds the item; the item's op 11 names the inline.
    InterfacePtr<IHierarchy> inlineH = Get<IHierarchy>(inlineUID), itemH = Get<IHierarchy>(item);
    EXPECT_EQ(inlineH->GetChildCount(), 1);
    EXPECT_EQ(itemH->GetParentUID(), inlineUID);
    EXPECT_EQ(itemH->GetAnchoredObjectUID(), inlineUID);
    // A frame that is not anchored names no inline; the answer must not be given for every item.
    EXPECT_EQ(Get<IHierarchy>(frame_)->GetAnchoredObjectUID(), kInvalidUID);
    // -1 is the answer for an item that is no child, so the item has left the layer's hierarchy
    // instead of being listed in two places.
    EXPECT_EQ(Get<IHierarchy>(layer_)->GetChildIndex(item), -1);
    EXPECT_TRUE(IsInline(inlineUID));
    EXPECT_TRUE(IsInline(item));
    EXPECT_FALSE(IsInline(frame_));
    // The lock goes; the anchor is the U+FFFC.
    EXPECT_EQ(Get<IItemLockData>(item)->IsLocked(), 0);
    InterfacePtr<IInlineAnchor> anchor = Get<IInlineAnchor>(inlineUID);
    EXPECT_EQ(anchor->GetAnchorIndex(), 2);
    EXPECT_EQ(anchor->GetAnchorLength(), 1);
    EXPECT_EQ(anchor->GetStoryRef().GetUID(), story);
    EXPECT_EQ(InterfacePtr<ITextModel>(anchor->QueryTextModel()).get(), Get<ITextModel>(story).get());
    // Nothing was passed and the mask was 0, so the settings are the default ones.
    EXPECT_EQ(Get<IAnchoredObjectData>(inlineUID)->GetSettings(), AnchoredObjectSettings{});
    // Left at the anchor's x (two units in), bottom on the baseline; spread and page of the
    // frame.
    const PMPoint o = FrameOrigin(frame_);
    // Two units of 6 pt put the left side at 12, and the width of 20 the right side at 32. The
    // baseline is 14.4 down, and the height of 10 puts the top at 4.4.
    ExpectRect(Bounds(inlineUID), o.x + 12, o.y + 4.4, o.x + 32, o.y + 14.4);
    ExpectRect(Get<IGeometry>(item)->GetPasteboardBounds(), o.x + 12, o.y + 4.4, o.x + 32, o.y + 14.4);
    // The inline's parent is the text frame that shows it; the item's spread, layer and page then
    // agree with that frame's.
    EXPECT_EQ(inlineH->GetParentUID(), frame_);
    EXPECT_EQ(itemH->GetSpreadUID(), spread_);
    EXPECT_EQ(itemH->GetLayerUID(), layer_);
    InterfacePtr<ILayoutUtils> layout = Utils<ILayoutUtils>();
    // The frame's page is the yardstick for the item and the inline. That it differs from the
    // spread rules out a spread being handed back in place of a page.
    const UID page = layout->GetOwnerPageUID(Get<IHierarchy>(frame_), 0);
    EXPECT_NE(page, spread_);
    EXPECT_EQ(layout->GetOwnerPageUID(itemH, 0), page);
    EXPECT_EQ(layout->GetOwnerPageUID(inlineH, 0), page);
}

TEST_F(InlinesTest, AnInlineAddsItsWidthToItsLineButNeverItsHeight) {
    const UID story = Story(u"ab\uFFFCcd\uFFFC");
    // A tall item: 20 wide, 50 high; the other U+FFFC holds nothing and stays 0 wide.
    ASSERT_EQ(Anchor(story, 2, 2, Rectangle(20, 50)), kSuccess);
    const std::vector<ComposedParcel> parcels = TextFrames::ComposedParcels(db_, story);
    ASSERT_FALSE(parcels.empty());
    ASSERT_FALSE(parcels[0].lines.empty());
    // a, b, c and d give 4 * 6 = 24, and the item adds 20, so 44. The line stays 14.4 high
    // although the item measures 50.
    EXPECT_DOUBLE_EQ(parcels[0].lines[0].width, 4 * 6 + 20);
    EXPECT_DOUBLE_EQ(parcels[0].lines[0].height, 14.4);
    // An item wider than what is left of the line moves to the next line.
    const UID second = Story(u"abcdefghijklm\uFFFC", 200);
    ASSERT_EQ(Anchor(second, 13, 14, Rectangle(30, 10)), kSuccess);
    const std::vector<ComposedParcel> wrapped = TextFrames::ComposedParcels(db_, second);
    ASSERT_GE(wrapped[0].lines.size(), 2u);
    // Thirteen letters take 78 pt; with the item's 30 that would be 108, more than the frame's
    // 100, so the line breaks before index 13.
    EXPECT_EQ(wrapped[0].lines[1].start, 13);
    // frame_ now names the second story's frame. The second baseline is 2 * 14.4 = 28.8 down, and
    // the item of height 10 stands on it.
    const PMPoint o = FrameOrigin(frame_);
    ExpectRect(Bounds(TextInlines::InlineAt(db_, second, 13)), o.x, o.y + 28.8 - 10, o.x + 30, o.y + 28.8);
}

TEST_F(InlinesTest, AnInlineRidesWithEditsAndFollowsItsCharacterIntoTheNextFrame) {
    // Two frames hold one story, six lines in each; the second lies 300 pt below the first, so a
    // change of frame is plain from the position.
    const std::vector<UID> frames = B().Thread(layer_, {PMRect(0, 0, 100, 100), PMRect(0, 400, 100, 500)}, u"ab\uFFFC");
    const UID story = B().StoryOf(frames[0]);
    const UID item = Rectangle(20, 10);
    ASSERT_EQ(Anchor(story, 2, 3, item), kSuccess);
    const UID inlineUID = TextInlines::InlineAt(db_, story, 2);
    const PMPoint first = FrameOrigin(frames[0]), second = FrameOrigin(frames[1]);
    // Three units before it: 18 pt to the right.
    ASSERT_EQ(Insert(story, 0, u"xyz"), kSuccess);
    EXPECT_EQ(Get<IInlineAnchor>(inlineUID)->GetAnchorIndex(), 5);
    // Index 5 means five units before the inline, 5 * 6 = 30, and its width brings the right side
    // to 50.
    ExpectRect(Bounds(inlineUID), first.x + 30, first.y + 4.4, first.x + 50, first.y + 14.4);
    // Six returns before it: the second frame's first line.
    ASSERT_EQ(Insert(story, 0, u"\r\r\r\r\r\r"), kSuccess);
    // Six returns fill the first frame, since a seventh line would need 7 * 14.4 = 100.8 pt. The
    // line xyzab with the inline opens the second frame, still 30 pt in.
    EXPECT_EQ(Get<IHierarchy>(inlineUID)->GetParentUID(), frames[1]);
    ExpectRect(Bounds(inlineUID), second.x + 30, second.y + 4.4, second.x + 50, second.y + 14.4);
    // Eight more: overset, so it shows nowhere.
    ASSERT_EQ(Insert(story, 0, u"\r\r\r\r\r\r\r\r"), kSuccess);
    // Fourteen returns now stand before the line, but both frames together hold only twelve lines.
    // The inline still exists; it merely has no parent, no spread and empty bounds.
    EXPECT_FALSE(Get<IInlineGeometry>(inlineUID)->IsPlaced());
    EXPECT_EQ(Get<IHierarchy>(inlineUID)->GetParentUID(), kInvalidUID);
    EXPECT_EQ(Get<IHierarchy>(item)->GetSpreadUID(), kInvalidUID);
    EXPECT_TRUE(Bounds(inlineUID).IsEmpty());
    // Undo brings it back where it was.
    ASSERT_EQ(Undo(db_), kSuccess);
    // The two undos take back the two insertions of returns but not xyz, so the inline is again 30
    // pt into the first frame.
    ASSERT_EQ(Undo(db_), kSuccess);
    ExpectRect(Bounds(inlineUID), first.x + 30, first.y + 4.4, first.x + 50, first.y + 14.4);
}

TEST_F(InlinesTest, DeletingTheCharacterDeletesTheInlineAndItsItemAndUndoBringsThemBack) {
    const UID story = Story(u"ab\uFFFCcd");
    const UID item = Rectangle(20, 10);
    ASSERT_EQ(Anchor(story, 2, 3, item), kSuccess);
    const UID inlineUID = TextInlines::InlineAt(db_, story, 2);
    // Taken after the anchoring, so that undoing the deletion can be compared with the document in
    // this very state.
    const std::string anchored = Dump();
    // Two units from index 1 are b and U+FFFC, so the inline's character goes as part of a longer
    // range.
    ASSERT_EQ(Delete(story, 1, 2), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(inlineUID));
    EXPECT_FALSE(db_->IsValidUID(item));
    EXPECT_EQ(Text(story), u"acd\r");
    EXPECT_EQ(Check(story), "");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), anchored);
    // The restored objects have their old UIDs, so the links between item and inline hold again.
    EXPECT_EQ(TextInlines::InlineOf(db_, item), inlineUID);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(item));
}

TEST_F(InlinesTest, DeletingTheHeldItemDeletesItsCharacterToo) {
    const UID story = Story(u"ab\uFFFCcd");
    const UID item = Rectangle(20, 10);
    ASSERT_EQ(Anchor(story, 2, 3, item), kSuccess);
    const UID inlineUID = TextInlines::InlineAt(db_, story, 2);
    const UID other = Rectangle(5, 5);
    const std::string anchored = Dump();
    // One command gets the held item together with a free one, so that both kinds of deletion
    // happen in a single step.
    UIDList both(UIDRef(db_, item));
    both.push_back(other);
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeletePageItemCmdBoss));
    cmd->SetItemList(both);
    ASSERT_EQ(Edit(cmd), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(item));
    EXPECT_FALSE(db_->IsValidUID(inlineUID));
    EXPECT_FALSE(db_->IsValidUID(other));
    // The character goes along with the item; left behind, it would be a U+FFFC that holds
    // nothing.
    EXPECT_EQ(Text(story), u"abcd\r");
    EXPECT_EQ(Check(story), "");
    ASSERT_EQ(Undo(db_), kSuccess);
    // A single undo has to bring back both items, the inline and the character.
    EXPECT_EQ(Dump(), anchored);
    // What is left saves and opens.
    ASSERT_EQ(Redo(db_), kSuccess);
    const auto file = Sandbox() / "deleted.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    // db_ is set again because the database it named has been closed.
    db_ = OpenDocument(file);
    EXPECT_NE(db_, nullptr);
}

TEST_F(InlinesTest, UndoingTheAnchoringReturnsTheItemWithItsLock) {
    const UID story = Story(u"ab\uFFFCcd");
    const UID item = Rectangle(20, 10);
    DocumentBuilder(db_).SetLocked(item, true);
    const std::string before = Dump();
    // An empty range at the character is accepted like the range 2 to 3 used in other tests.
    ASSERT_EQ(Anchor(story, 2, 2, item), kSuccess);
    EXPECT_EQ(UndoNames(db_).back(), "Insert Inline");
    const std::string anchored = Dump();
    ASSERT_EQ(Undo(db_), kSuccess);
    // The dump from before the command must come back whole; the lines below single out the
    // parent, the lock and the absence of an inline.
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Get<IHierarchy>(item)->GetParentUID(), layer_);
    EXPECT_EQ(Get<IItemLockData>(item)->IsLocked(), 1);
    EXPECT_EQ(TextInlines::InlineAt(db_, story, 2), kInvalidUID);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Dump(), anchored);
}

TEST_F(InlinesTest, FailedAnchoringChangesNothing) {
    const UID story = Story(u"ab\uFFFCcd\uFFFC");
    const UID taken = Rectangle(20, 10);
    // Index 5 is taken from here on, while the U+FFFC at index 2 stays free for the cases below.
    ASSERT_EQ(Anchor(story, 5, 6, taken), kSuccess);
    const UID other = B().Story(u"x");
    const UID otherFrame = B().TextFrame(layer_, PMRect(0, 200, 100, 300), other);
    // This puts the story's frame inside a group, so that anchoring the group would place the
    // frame within its own text.
    const UID group = DocumentBuilder(db_).AddGroup(layer_, {frame_});
    const UID item = Rectangle(20, 10);
    struct Case {
        const char* name;
        TextIndex start, end;
        UID target;
    };
    // Range 2 to 3 is the valid one, so the later rows fail because of their target, and the
    // earlier ones because of their range. The text has six units and a closing return, so 9 is
    // beyond it.
    const Case cases[] = {
        {"a unit that is no U+FFFC", 1, 2, item},
        {"a range of two units", 2, 4, item},
        {"a range ending before it", 2, 1, item},
        {"a U+FFFC that holds an inline", 5, 6, item},
        {"past the text", 9, 9, item},
        {"a negative index", -1, -1, item},
        {"an item held by an inline", 2, 3, taken},
        {"the story's own frame", 2, 3, frame_},
        {"a group holding the story's frame", 2, 3, group},
        {"the story itself", 2, 3, story},
        {"no item", 2, 3, kInvalidUID},
    };
    // Taken after all the preparation. Since a refused command has to leave this state untouched,
    // the cases can share one document.
    const std::string before = Dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Anchor(story, c.start, c.end, c.target), kFailure);
        EXPECT_EQ(Dump(), before);
    }
    // A frame of another story may be anchored.
    EXPECT_EQ(Anchor(story, 2, 3, otherFrame), kSuccess);
}

TEST_F(InlinesTest, TheSettingsCommandWritesTheMaskedFieldsAndTheOffsetRaisesTheItem) {
    const UID story = Story(u"ab\uFFFC");
    AnchoredObjectSettings given;
    given.offset2 = 3;
    // Set but left out of the mask, to show that the command does not take over fields it was not
    // asked for.
    given.code2 = 7;
    given.flag3 = true;
    ASSERT_EQ(Anchor(story, 2, 3, Rectangle(20, 10), &given, kAnchorOffset2Mask | kAnchorFlag3Mask), kSuccess);
    const UID inlineUID = TextInlines::InlineAt(db_, story, 2);
    InterfacePtr<IAnchoredObjectData> data = Get<IAnchoredObjectData>(inlineUID);
    EXPECT_EQ(data->GetCode2(), 0);  // not in the mask
    EXPECT_TRUE(data->GetFlag3());
    EXPECT_DOUBLE_EQ(data->GetOffsets().y, 3);
    const PMPoint o = FrameOrigin(frame_);
    // An offset of 3 raises the item: the top goes from 4.4 to 1.4 and the bottom from 14.4 to
    // 11.4.
    ExpectRect(Bounds(inlineUID), o.x + 12, o.y + 1.4, o.x + 32, o.y + 11.4);

    AnchoredObjectSettings next;
    next.offset2 = -2;
    // The position and the cleared flag are not covered by the mask used below, so both must keep
    // their earlier values.
    next.position = 1;
    next.flag3 = false;
    const std::size_t steps = UndoNames(db_).size();
    CommandRecorder recorder;
    ASSERT_EQ(Change(UIDList(UIDRef(db_, inlineUID)), next, kAnchorOffset2Mask), kSuccess);
    ASSERT_EQ(recorder.Commands().size(), 1u);
    EXPECT_EQ(recorder.Commands()[0].undoability, ICommand::kAutoUndo);
    // The change succeeds as a single command yet adds no named step to the undo list.
    EXPECT_EQ(UndoNames(db_).size(), steps);
    EXPECT_EQ(data->GetPosition(), 0);
    EXPECT_TRUE(data->GetFlag3());
    // The new offset replaces the old one, and a negative one lowers the item: 4.4 + 2 = 6.4 and
    // 14.4 + 2 = 16.4. Had -2 been added to 3, the top would be at 3.4.
    ExpectRect(Bounds(inlineUID), o.x + 12, o.y + 6.4, o.x + 32, o.y + 16.4);
    // Refused whole: an item that is no inline, an offset that is not finite.
    next.offset2 = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Change(UIDList(UIDRef(db_, inlineUID)), next, kAnchorOffset2Mask), kFailure);
    // The inline alone would be accepted; the text frame behind it makes the list invalid.
    UIDList both(UIDRef(db_, inlineUID));
    both.push_back(frame_);
    next.offset2 = 5;
    EXPECT_EQ(Change(both, next, kAnchorOffset2Mask), kFailure);
    // Still -2 and not 5, so the valid inline was not changed before the frame in the same list
    // was refused.
    EXPECT_DOUBLE_EQ(data->GetOffsets().y, -2);
}

TEST_F(InlinesTest, InlinesSurviveSaveAndOpen) {
    const UID story = Story(u"ab\uFFFCcd\uFFFC");
    AnchoredObjectSettings settings;
    settings.offset2 = 2.5;
    settings.code7 = 3;
    ASSERT_NE(B().InlineFrame(story, 2, PMRect(0, 0, 20, 10), settings), kInvalidUID);
    // One overset: a frame too small for the second line.
    const UID tight = Story(u"abcdefghijklmnopq\uFFFC", 200, 100, 20);
    // The frame is 20 pt high and holds one line of sixteen units. Index 17 falls on the second
    // line, so this inline is saved without a place.
    ASSERT_NE(B().InlineFrame(tight, 17, PMRect(0, 0, 5, 5)), kInvalidUID);
    const std::string outline = Dump();
    // These two searches make sure that the dump shows inlines and their offsets; otherwise equal
    // dumps after opening would prove nothing about them.
    EXPECT_NE(outline.find("inline "), std::string::npos) << outline;
    EXPECT_NE(outline.find("offsets=0.000,2.500,0.000"), std::string::npos) << outline;
    const auto file = Sandbox() / "inlines.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    UpdateFuzzSeedIfAsked(file, "document_file/text_inlines.vcd");
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Dump(), outline);
    // What was read edits and undoes like what was made.
    ASSERT_EQ(Delete(story, 2, 1), kSuccess);
    // Only the first inline was given the offset 2.5, so its disappearance from the dump shows
    // that this inline went with its character.
    EXPECT_EQ(Dump().find("offsets=0.000,2.500"), std::string::npos);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), outline);
}

TEST_F(InlinesTest, DamagedInlinesAreRefusedOnOpen) {
    enum class Damage { kNotOnItsCharacter, kOtherStory, kTwoItems, kNoItem, kItemNamesNoInline, kStrayChild, kBare, kOwnFrame };
    // Each with the check that refuses it.
    const std::pair<Damage, std::string_view> cases[] = {
        {Damage::kNotOnItsCharacter, "inline.anchor"}, {Damage::kOtherStory, "inline.anchor"},         {Damage::kTwoItems, "inline.held-count"},
        {Damage::kNoItem, "inline.held-count"},            {Damage::kItemNamesNoInline, "inline.held-item"}, {Damage::kStrayChild, "inline.stray-child"},
        {Damage::kBare, "inline.records"},              {Damage::kOwnFrame, "inline.own-frame"}};
    for (const auto& [damage, check] : cases) {
        SCOPED_TRACE(static_cast<int>(damage));
        // A new document for each kind of damage, so that one case cannot be refused for what an
        // earlier one left behind.
        IDataBase* db = NewDocument("Damaged");
        DocumentBuilder layout(db);
        layout.AddLayer("Layer 1");
        const UID layer = layout.SpreadLayer(layout.AddSpread(1));
        TextBuilder b(db);
        const UID frame = b.TextFrame(layer, PMRect(0, 0, 100, 100));
        const UID story = b.StoryOf(frame);
        ASSERT_EQ(TextStories::Insert(db, story, 0, u"ab\uFFFC"), kSuccess);
        // The inline is sound at first, and the switch then breaks one rule. That ties the refusal
        // to the check listed for the case.
        const UID inlineUID = b.InlineFrame(story, 2, PMRect(0, 0, 10, 10));
        ASSERT_NE(inlineUID, kInvalidUID);
        const UID held = TextInlines::HeldItemOf(db, inlineUID);
        InterfacePtr<IHierarchy> inlineH(db, inlineUID), heldH(db, held);
        // Most cases damage this inline; those that damage another object put its UID here
        // instead.
        UID named = inlineUID;  // the object the refusal names
        switch (damage) {
            case Damage::kNotOnItsCharacter: {
                // This inline has a story, settings and one item, so only its place is wrong:
                // index 0 is the letter a, not a U+FFFC.
                const UID stray = db->NewUID(kInlineBoss);
                InterfacePtr<IInlineAnchor>(db, stray)->SetStoryUID(story);
                InterfacePtr<IAnchoredObjectData>(db, stray)->SetSettings({});
                const UID item = layout.AddFrame(layer, PMRect(0, 0, 5, 5));
                ASSERT_TRUE(AttachChild(UIDRef(db, stray), item));
                ASSERT_EQ(TextStories::PlaceOwnedItem(db, story, 0, stray), kSuccess);
                named = stray;
                break;
            }
            // The inline stays at its character in the first story while its anchor names a second
            // one.
            case Damage::kOtherStory: InterfacePtr<IInlineAnchor>(db, inlineUID)->SetStoryUID(b.Story(u"\uFFFC")); break;
            case Damage::kTwoItems: ASSERT_TRUE(AttachChild(UIDRef(db, inlineUID), layout.AddFrame(layer, PMRect(0, 0, 5, 5)))); break;
            // Leaves the inline with no item, the counterpart of the case with two: exactly one is
            // required.
            case Damage::kNoItem: DetachChild(UIDRef(db, held)); break;
            // The link is broken on one side only: the inline still lists the item, but the item
            // no longer names it as its parent.
            case Damage::kItemNamesNoInline: heldH->SetParentUID(kInvalidUID); break;
            case Damage::kStrayChild: {
                const UID item = layout.AddFrame(layer, PMRect(0, 0, 5, 5));
                // Taken off the layer first, so that the only thing wrong is an item naming a
                // parent that does not list it.
                DetachChild(UIDRef(db, item));
                InterfacePtr<IHierarchy>(db, item)->SetParentUID(inlineUID);
                named = item;
                break;
            }
            // Unlike the stray inline above, this one is given neither a story nor settings here,
            // and the refusal must name it.
            case Damage::kBare: named = b.Own(b.Story(u"\uFFFC"), 0, kInlineBoss); break;
            case Damage::kOwnFrame: {
                // Written directly: the hierarchy's own calls refuse the cycle this makes.
                DetachChild(UIDRef(db, held));
                // The held item has made way for the frame, so the inline still has one child and
                // the count is not what gets refused. The frame would then lie inside an inline of
                // its own text.
                DetachChild(UIDRef(db, frame));
                InterfacePtr<IHierarchy>(db, frame)->SetParentUID(inlineUID);
                inlineH->InsertChild(frame, -1);
                break;
            }
        }
        // The refusal has to name both the check and the object, so damage found by a different
        // check counts as a failure.
        ExpectDamageRefused(db, {check, named});
    }
}

}  // namespace
