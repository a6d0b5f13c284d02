// Page-item references to text frames: the text model, thread neighbours and text ranges of
// linked frames as composition changes (a frame that shrinks, a column too short for a line,
// linking with undo and redo), the frame that shows an index (FindFrameForTextIndex,
// GetPageItemForParcel) with its page, the frame's flag (setting 24), and what items that are no text frame, indexes out of
// range and empty frame lists answer.
#include "framework/document/zu_page_item.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/compose/text_frame_options.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/testing/text_builder.h"
#include "host/text/text_model.h"
#include "tests/framework/document/document_fixture.h"

namespace {

// At 12 pt a unit is 6 pt wide and a line 14.4 pt high: a 100 x 100 column holds 16 units a
// line and 6 lines, 96 units.
class ZuPageItemTextTest : public DocumentFixture {
protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        layer_ = DocumentBuilder(db_).SpreadLayer(f_.spread2);
    }
    TextBuilder T() const { return TextBuilder(db_); }
    // A 100 x 100 box at (x, y) from a page's top-left corner.
    PMRect OnPage(UID page, double x, double y, double h = 100) const {
        InterfacePtr<ITransform> m(db_, page);
        const PMPoint o = m->GetInnerToParentMatrix().Transform(PMPoint(0, 0));
        return PMRect(o.x + x, o.y + y, o.x + x + 100, o.y + y + h);
    }
    // Three linked frames: on page 2 (index 1), on page 3 (index 2) and on the pasteboard left
    // of page 2.
    std::vector<UID> ThreeFrames(int units) {
        return T().Thread(layer_, {OnPage(f_.page2, 72, 72), OnPage(f_.page3, 72, 72), OnPage(f_.page2, -200, 72)},
                          std::u16string(static_cast<std::size_t>(units), u'a'));
    }
    InterfacePtr<ITextModel> Model(UID frame) const { return Get<ITextModel>(T().StoryOf(frame)); }
    // The host's command for the frame's setting 24 (ITextFrameColumn op 24).
    ErrorCode SetFrameSetting24(UID frame, int32_t setting) {
        InterfacePtr<ICommand> set(CmdUtils::CreateCommand(kSetFrameSetting24CmdBoss));
        if (!set) return kFailure;
        InterfacePtr<IIntData>(set, IIntData::kIID)->Set(setting);
        set->SetItemList(UIDList(UIDRef(db_, frame)));
        return ProcessCommand(set);
    }
    // Squeezes a frame's text area to a height by its bottom inset.
    void TextHeight(UID frame, double height) { ASSERT_EQ(T().Insets(frame, {0, 0, 0, 100 - height}), kSuccess); }

    // "prev<next [start,end)" of each frame by ordinal in the frames given ("-" for none).
    std::string Threads(const std::vector<UID>& frames) const {
        const auto ordinal = [&](const ZuPageItem& item) {
            for (std::size_t i = 0; i < frames.size(); ++i)
                if (item.GetUID() == frames[i]) return std::to_string(i);
            return std::string(item.GetUID() == kInvalidUID && item.GetDocument() == nullptr ? "-" : "?");
        };
        std::string out;
        for (UID frame : frames) {
            const ZuPageItem item = Item(frame);
            const auto [start, end] = item.GetTextRange();
            if (!out.empty()) out += ' ';
            out += ordinal(item.GetPreviousThreadFrame()) + "<" + ordinal(item.GetNextThreadFrame()) + " [" +
                   std::to_string(start) + "," + std::to_string(end) + ")";
        }
        return out;
    }

    UID layer_;
};

TEST_F(ZuPageItemTextTest, LinkedFramesGiveStableRangesAndNeighboursAsCompositionChanges) {
    const std::vector<UID> frames = ThreeFrames(250);
    // The last frame shows 192..250 and the final return, which its range leaves out.
    const std::string composed = "-<1 [0,96) 0<2 [96,192) 1<- [192,250)";
    EXPECT_EQ(Threads(frames), composed);
    EXPECT_EQ(Threads(frames), composed);
    // The last one shrinks to 2 lines: its range stops where it does, the rest is overset.
    TextHeight(frames[2], 30);
    EXPECT_EQ(Threads(frames), "-<1 [0,96) 0<2 [96,192) 1<- [192,224)");
    // The middle one is too short for a line: it stays empty, the last takes on from 96.
    TextHeight(frames[1], 10);
    EXPECT_EQ(Threads(frames), "-<1 [0,96) 0<2 [96,96) 1<- [96,128)");
    // Grown back, all of the text is shown again.
    TextHeight(frames[1], 100);
    TextHeight(frames[2], 100);
    EXPECT_EQ(Threads(frames), composed);
}

TEST_F(ZuPageItemTextTest, LinkingIntoAThreadMovesNeighboursAndRangesAndUndoRestoresThem) {
    const std::vector<UID> a = T().Thread(layer_, {OnPage(f_.page2, 72, 72), OnPage(f_.page2, 300, 72)},
                                          std::u16string(150, u'a'));
    const std::vector<UID> b = T().Thread(layer_, {OnPage(f_.page3, 72, 72)}, std::u16string(20, u'b'));
    const std::vector<UID> all = {a[0], a[1], b[0]};
    const std::string before = "-<1 [0,96) 0<- [96,150) -<- [0,20)";
    EXPECT_EQ(Threads(all), before);
    InterfacePtr<ICommand> link(CmdUtils::CreateCommand(kLinkTextFramesCmdBoss));
    UIDList items(db_);
    items.push_back(a[0]);
    items.push_back(b[0]);
    link->SetItemList(items);
    ASSERT_EQ(ProcessCommand(link), kSuccess);
    // b's frame joins right after a's first; its text follows a's, and a's second frame, last
    // now, shows nothing: its empty range lies at the end, past the final return.
    const std::string linked = "-<2 [0,96) 2<- [171,171) 0<1 [96,170)";
    EXPECT_EQ(Threads(all), linked);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Threads(all), before);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Threads(all), linked);
}

TEST_F(ZuPageItemTextTest, RangesNeverHoldTheFinalReturnNorGoNegative) {
    const struct {
        const char* what;
        int units;
        std::pair<int32_t, int32_t> range;
    } cases[] = {
        {"empty story: only the final return", 0, {0, 0}},
        {"one unit", 1, {0, 1}},
        {"fills the frame but for the return", 95, {0, 95}},
        {"fills the frame with the return", 96, {0, 96}},
        {"overset", 200, {0, 96}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UID frame =
            T().TextFrame(layer_, OnPage(f_.page2, 72, 72), T().Story(std::u16string(static_cast<std::size_t>(c.units), u'x')));
        EXPECT_EQ(Item(frame).GetTextRange(), c.range);
    }
}

TEST_F(ZuPageItemTextTest, ItemsThatAreNoTextFrameHaveNoTextNorThread) {
    const std::vector<UID> frames = ThreeFrames(250);
    const struct {
        const char* what;
        ZuPageItem item;
    } cases[] = {
        {"graphic frame", Item(f_.imageFrame)},
        {"group", Item(f_.groupOfThree)},
        {"column item of a linked frame", Item(T().ColumnItem(frames[1]))},
        {"the story", Item(T().StoryOf(frames[1]))},
        {"no UID", Item(kInvalidUID)},
        {"no document", ZuPageItem(nullptr, frames[1])},
        {"the null item", ZuPageItem()},
        // A cell is answered without asking the host for its thread, though its UID has one.
        {"table cell on a linked frame", ZuPageItem(doc_.get(), frames[1], GridID(7))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZuPageItem next = c.item.GetNextThreadFrame();
        const ZuPageItem previous = c.item.GetPreviousThreadFrame();
        EXPECT_EQ(next.GetDocument(), nullptr);
        EXPECT_EQ(next.GetUID(), kInvalidUID);
        EXPECT_EQ(previous.GetDocument(), nullptr);
        EXPECT_EQ(previous.GetUID(), kInvalidUID);
        if (c.item.IsTableCell()) continue;  // its text is the table's to give
        EXPECT_FALSE(InterfacePtr<ITextModel>(c.item.QueryTextModel()));
        EXPECT_EQ(c.item.GetTextRange(), (std::pair<int32_t, int32_t>(0, 0)));
    }
    for (UID frame : frames) {
        InterfacePtr<ITextModel> model(Item(frame).QueryTextModel());
        ASSERT_TRUE(model);
        EXPECT_EQ(::GetUID(model), T().StoryOf(frames[0]));
    }
}

TEST_F(ZuPageItemTextTest, TheTextFrameFlagIsSetForEveryNonzeroSetting24) {
    const UID frame = T().TextFrame(layer_, OnPage(f_.page2, 72, 72), T().Story(u"flag"));
    EXPECT_FALSE(Item(frame).GetTextFrameFlag());
    const struct {
        int32_t setting;
        bool flag;
    } cases[] = {{1, true}, {0, false}, {4, true}, {2, true}, {3, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_EQ(SetFrameSetting24(frame, c.setting), kSuccess);
        EXPECT_EQ(Item(frame).GetTextFrameFlag(), c.flag);
    }
}

TEST_F(ZuPageItemTextTest, ItemsThatAreNoTextFrameHaveNoTextFrameFlag) {
    const UID frame = T().TextFrame(layer_, OnPage(f_.page2, 72, 72), T().Story(u"flag"));
    ASSERT_EQ(SetFrameSetting24(frame, 4), kSuccess);
    ASSERT_TRUE(Item(frame).GetTextFrameFlag());
    const struct {
        const char* what;
        ZuPageItem item;
    } cases[] = {
        {"graphic frame", Item(f_.imageFrame)},
        {"group", Item(f_.groupOfThree)},
        // The flag is the frame's to answer, not its column item's nor its story's.
        {"column item of the frame", Item(T().ColumnItem(frame))},
        {"the story", Item(T().StoryOf(frame))},
        {"no UID", Item(kInvalidUID)},
        {"no document", ZuPageItem(nullptr, frame)},
        {"the null item", ZuPageItem()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.item.GetTextFrameFlag());
    }
}

// Each case: an index, then the ordinal of the frame that shows it (-1 none) and the beyond
// flag.
struct FrameCase {
    int32_t index;
    int frame;
    bool beyond;
};

class FindFrameTest : public ZuPageItemTextTest {
protected:
    void Check(ITextModel* model, const std::vector<UID>& frames, const std::vector<FrameCase>& cases) {
        for (const FrameCase& c : cases) {
            SCOPED_TRACE(c.index);
            bool beyond = !c.beyond;
            InterfacePtr<ITextFrameEntry> entry(FindFrameForTextIndex(model, c.index, &beyond));
            EXPECT_EQ(beyond, c.beyond);
            ASSERT_EQ(static_cast<bool>(entry), c.frame >= 0);
            if (entry) {
                EXPECT_EQ(::GetUID(entry), T().ColumnItem(frames[static_cast<std::size_t>(c.frame)]));
            }
        }
    }
};

TEST_F(FindFrameTest, LinkedFramesShowEachIndexOnceAndOversetLiesBeyondTheLast) {
    const std::vector<UID> frames = ThreeFrames(250);
    InterfacePtr<ITextModel> model = Model(frames[0]);
    // 0..95, 96..191, 192..250 (the final return).
    Check(model, frames,
          {{0, 0, false},
           {95, 0, false},
           {96, 1, false},
           {191, 1, false},
           {192, 2, false},
           {250, 2, false},
           {251, -1, true},
           {-1, -1, true},
           {0x7FFFFFFF, -1, true}});
    // The last frame shrinks: 192..223, and the rest beyond it.
    TextHeight(frames[2], 30);
    Check(model, frames, {{223, 2, false}, {224, 2, true}, {250, 2, true}, {251, -1, true}});
    // The middle frame shows nothing: the search skips it.
    TextHeight(frames[1], 10);
    Check(model, frames, {{0, 0, false}, {95, 0, false}, {96, 2, false}, {127, 2, false}, {128, 2, true}});
}

TEST_F(FindFrameTest, TextPastAnEmptyLastFrameLiesBeyondTheFrameBeforeIt) {
    const std::vector<UID> frames = ThreeFrames(250);
    InterfacePtr<ITextModel> model = Model(frames[0]);
    TextHeight(frames[2], 10);
    // 0..95, 96..191, then nothing: the last frame starts at 192 and shows no text.
    Check(model, frames, {{150, 1, false}, {191, 1, false}, {192, 1, true}, {250, 1, true}});
    // Every frame empty: nothing shows any index.
    TextHeight(frames[0], 10);
    TextHeight(frames[1], 10);
    Check(model, frames, {{0, -1, true}, {100, -1, true}});
}

// Every index of a long thread with empty frames among its frames, against a walk over the
// frames in order.
TEST_F(FindFrameTest, TheSearchByHalvesAgreesWithAWalkOverEveryFrame) {
    std::vector<PMRect> boxes;
    for (int i = 0; i < 12; ++i) boxes.push_back(OnPage(f_.page3, 20 + (i % 4) * 120, 20 + (i / 4) * 120));
    const std::vector<UID> frames =
        T().Thread(layer_, boxes, std::u16string(700, u'a'));
    for (int empty : {0, 3, 4, 8}) TextHeight(frames[static_cast<std::size_t>(empty)], 10);
    InterfacePtr<ITextModel> model = Model(frames[0]);
    InterfacePtr<ITextFrameList> list(model->QueryFrameList(0));
    ASSERT_EQ(list->GetFrameCount(), 12);
    std::vector<std::pair<int32_t, int32_t>> shown;  // start and span by frame
    for (int32_t n = 0; n < 12; ++n) {
        InterfacePtr<ITextFrameEntry> entry(list->QueryNthFrame(n));
        shown.emplace_back(entry->GetStart(), entry->GetSpan());
    }
    ASSERT_EQ(shown[11].first + shown[11].second, 701);  // all of it shown, the return too
    std::vector<FrameCase> cases;
    for (int32_t index = -2; index <= 703; ++index) {
        FrameCase c{index, -1, true};
        for (std::size_t n = 0; n < shown.size() && index <= 700; ++n)
            if (index >= shown[n].first && index < shown[n].first + shown[n].second) c = {index, static_cast<int>(n), false};
        cases.push_back(c);
    }
    Check(model, frames, cases);
}

TEST_F(FindFrameTest, OneFrameEmptyListsOtherThreadsAndNoModel) {
    const UID single = T().TextFrame(layer_, OnPage(f_.page2, 72, 72), T().Story(std::u16string(200, u'x')));
    Check(Model(single), {single}, {{0, 0, false}, {95, 0, false}, {96, 0, true}, {200, 0, true}, {201, -1, true}});

    // A story without frames, and its second thread, which no frame list serves.
    const UID bare = T().Story(u"abc");
    ASSERT_EQ(T().AddThread(bare, u"def"), kSuccess);
    Check(Get<ITextModel>(bare), {}, {{0, -1, true}, {5, -1, true}});
    const UID threaded = T().TextFrame(layer_, OnPage(f_.page2, 300, 72), bare);
    Check(Get<ITextModel>(bare), {threaded}, {{0, 0, false}, {3, 0, false}, {4, -1, true}, {7, -1, true}});

    bool beyond = false;
    EXPECT_FALSE(InterfacePtr<ITextFrameEntry>(FindFrameForTextIndex(nullptr, 0, &beyond)));
    EXPECT_TRUE(beyond);
    // The flag may be left out.
    EXPECT_TRUE(InterfacePtr<ITextFrameEntry>(FindFrameForTextIndex(Model(single), 0, nullptr)));
}

TEST_F(ZuPageItemTextTest, TheFrameAndPageOfAnIndexThroughItsParcel) {
    // Two columns a frame: 7 units a line, 42 a column, 84 a frame.
    const std::vector<UID> frames = T().Thread(
        layer_, {OnPage(f_.page2, 72, 72), OnPage(f_.page3, 72, 72), OnPage(f_.page2, -200, 72)},
        std::u16string(300, u'a'), 2, 10);
    InterfacePtr<ITextModel> model = Model(frames[0]);
    const struct {
        int32_t index;
        int frame;
        bool beyond;
        int32_t page;
    } cases[] = {
        {0, 0, false, 1},   {41, 0, false, 1},  {42, 0, false, 1},  {84, 1, false, 2},
        {167, 1, false, 2}, {168, 2, false, -1}, {251, 2, false, -1}, {252, 2, true, -1},
        {300, 2, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        InterfacePtr<ITextParcel> parcel(model->QueryParcel(c.index));
        ASSERT_TRUE(parcel);
        bool beyond = !c.beyond;
        const ZuPageItem item = GetPageItemForParcel(doc_.get(), parcel, c.index, &beyond);
        EXPECT_EQ(item.GetUID(), frames[static_cast<std::size_t>(c.frame)]);
        EXPECT_EQ(item.GetDocument(), doc_.get());
        EXPECT_EQ(item.GetGridID(), kInvalidGridID);
        EXPECT_EQ(beyond, c.beyond);
        EXPECT_EQ(item.GetPageIndex(), c.page);
    }
}

TEST_F(ZuPageItemTextTest, AParcelAskedOutsideItsTextOrWithoutDocumentGivesTheNullItem) {
    const std::vector<UID> frames = ThreeFrames(100);
    InterfacePtr<ITextModel> model = Model(frames[0]);
    InterfacePtr<ITextParcel> parcel(model->QueryParcel(0));
    ASSERT_TRUE(parcel);
    const struct {
        const char* what;
        ZuDocument* document;
        ITextParcel* parcel;
        int32_t index;
    } cases[] = {
        {"index past the text", doc_.get(), parcel.get(), 101},
        {"negative index", doc_.get(), parcel.get(), -1},
        {"no parcel", doc_.get(), nullptr, 0},
        {"no document", nullptr, parcel.get(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool beyond = false;
        const ZuPageItem item = GetPageItemForParcel(c.document, c.parcel, c.index, &beyond);
        EXPECT_EQ(item.GetDocument(), nullptr);
        EXPECT_EQ(item.GetUID(), kInvalidUID);
        EXPECT_TRUE(beyond);
    }
    // Another index of the same story than the parcel's own is found all the same.
    EXPECT_EQ(GetPageItemForParcel(doc_.get(), parcel, 99, nullptr).GetUID(), frames[1]);
}

}  // namespace
