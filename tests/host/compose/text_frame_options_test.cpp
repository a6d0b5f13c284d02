// Text frame options: what ITextFrameColumn ops 14 to 24 read, the commands that set them and
// the columns (values taken and refused, locked and wrong items, not undoable on their own),
// columns and gutter shaping composition while the other options do not, and the options
// through save, open, undo and redo of the surrounding step and the check on open.
#include "host/compose/text_frame_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/layout/page_item_data.h"
#include "host/testing/document_builder.h"
#include "host/text/object_styles.h"
#include "host/testing/document_file_bytes.h"
#include "tests/host/text/text_fixture.h"

namespace {

namespace dfb = document_file_bytes;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

class TextFrameOptionsTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
        frame_ = TextBuilder(db_).Thread(layer_, {PMRect(0, 0, 100, 100)}, std::u16string(40, u'a')).front();
        item_ = TextBuilder(db_).ColumnItem(frame_);
    }
    TextColumnOptions Options(UID item) { return Get<ITextColumnOptions>(item)->GetOptions(); }
    // Runs a command of the class on the items with its data set by `fill`.
    ErrorCode Run(ClassID cls, const std::vector<UID>& items, const std::function<void(ICommand*)>& fill) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
        if (!cmd) return kFailure;
        fill(cmd.get());
        UIDList list(db_);
        for (UID uid : items) list.push_back(uid);
        cmd->SetItemList(list);
        return ProcessCommand(cmd);
    }
    static std::function<void(ICommand*)> Int(int32_t v) {
        return [v](ICommand* cmd) { InterfacePtr<IIntData>(cmd, IIntData::kIID)->Set(v); };
    }
    static std::function<void(ICommand*)> Real(double v) {
        return [v](ICommand* cmd) { InterfacePtr<IRealNumberData>(cmd, IRealNumberData::kIID)->Set(v); };
    }
    static std::function<void(ICommand*)> Columns(int32_t count, double gutter, double width) {
        return [=](ICommand* cmd) { InterfacePtr<ITextColumnsData>(cmd, ITextColumnsData::kIID)->Set(count, gutter, width); };
    }

    UID layer_, frame_, item_;
};

// Each command with a value it takes (read back through ITextFrameColumn) and values it
// refuses; every refusal leaves the options as they were.
TEST_F(TextFrameOptionsTest, EachCommandTakesValuesInRangeAndRefusesTheRest) {
    using Fill = std::function<void(ICommand*)>;
    using Read = std::function<double(ITextFrameColumn*)>;
    struct Case {
        ClassID cls;
        Fill good;
        double expected;
        Read read;
        std::vector<Fill> bad;
    };
    const std::vector<Case> cases = {
        {kSetFirstBaselineKindCmdBoss, Int(5), 5, [](ITextFrameColumn* c) { return c->GetFirstBaselineKind(); },
         {Int(-1), Int(6), Int(std::numeric_limits<int32_t>::min())}},
        {kSetVerticalJustificationCmdBoss, Int(3), 3,
         [](ITextFrameColumn* c) { return c->GetVerticalJustification(); }, {Int(-1), Int(4)}},
        {kSetVerticalJustificationLimitCmdBoss, Real(15552), 15552,
         [](ITextFrameColumn* c) { return c->GetVerticalJustificationLimit(); },
         {Real(-0.5), Real(15552.5), Real(kInf), Real(kNaN), Real(std::numeric_limits<double>::lowest())}},
        {kSetFirstBaselineMinimumCmdBoss, Real(7.5), 7.5,
         [](ITextFrameColumn* c) { return c->GetFirstBaselineMinimum(); }, {Real(-1), Real(-kInf), Real(kNaN)}},
        {kSetFrameSetting24CmdBoss, Int(4), 4, [](ITextFrameColumn* c) { return c->GetFrameSetting24(); },
         {Int(-1), Int(5)}},
    };
    const UID rectangle = DocumentBuilder(db_).AddRectangle(layer_, PMRect(300, 0, 400, 100));
    const UID locked = TextBuilder(db_).TextFrame(layer_, PMRect(500, 0, 600, 100));
    DocumentBuilder(db_).SetLocked(locked, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls.Get());
        const TextColumnOptions before = Options(item_);
        for (std::size_t i = 0; i < c.bad.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Run(c.cls, {frame_}, c.bad[i]), kFailure);
            EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
        }
        // Good values on bad targets: nothing, a frame without text, a locked frame (the frame
        // before it in the list is left alone too), a page item that is no frame.
        EXPECT_EQ(Run(c.cls, {}, c.good), kFailure);
        EXPECT_EQ(Run(c.cls, {rectangle}, c.good), kFailure);
        EXPECT_EQ(Run(c.cls, {frame_, locked}, c.good), kFailure);
        EXPECT_EQ(Run(c.cls, {layer_}, c.good), kFailure);
        EXPECT_EQ(Options(item_), before);
        // The frame and its column item both name it.
        ASSERT_EQ(Run(c.cls, {frame_}, c.good), kSuccess);
        EXPECT_EQ(c.read(Get<ITextFrameColumn>(item_).get()), c.expected);
        ASSERT_EQ(Run(c.cls, {item_}, c.good), kSuccess);
    }
    // None of them is a step of its own.
    EXPECT_TRUE(UndoNames(db_).empty());
}

TEST_F(TextFrameOptionsTest, TheColumnCommandSetsWhatItIsGivenAndKeepsTheRest) {
    using Keep = ITextColumnsData;
    struct Case {
        int32_t count;
        double gutter, width;
        bool taken;
        int32_t countAfter;
        double gutterAfter, widthAfter;
    };
    // Starting from 1 column, gutter 12, no fixed width; each case applies to the state the
    // one before left.
    const Case cases[] = {
        {3, Keep::kKeep, Keep::kKeep, true, 3, 12, 0},
        {Keep::kKeepCount, 4, 0, true, 3, 4, 0},
        {Keep::kKeepCount, Keep::kKeep, 30, true, 3, 4, 30},
        {40, 0, 0, true, 40, 0, 0},
        {Keep::kKeepCount, Keep::kKeep, Keep::kKeep, true, 40, 0, 0},
        {0, 5, 0, false, 40, 0, 0},
        {41, 5, 0, false, 40, 0, 0},
        {2, -1, 0, false, 40, 0, 0},
        {2, kNaN, 0, false, 40, 0, 0},
        {2, 15553, 0, false, 40, 0, 0},
        {2, 5, -1, false, 40, 0, 0},
        {2, 5, kInf, false, 40, 0, 0},
        {2, 10, 0, true, 2, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.gutter) + " " + std::to_string(c.width));
        EXPECT_EQ(Run(kSetTextColumnsCmdBoss, {frame_}, Columns(c.count, c.gutter, c.width)) == kSuccess, c.taken);
        InterfacePtr<ITextColumns> columns = Get<ITextColumns>(item_);
        EXPECT_EQ(columns->GetColumnCount(), c.countAfter);
        EXPECT_EQ(columns->GetGutter(), c.gutterAfter);
        EXPECT_EQ(Options(item_).fixedColumnWidth, c.widthAfter);
    }
    DocumentBuilder(db_).SetLocked(frame_, true);
    EXPECT_EQ(Run(kSetTextColumnsCmdBoss, {frame_}, Columns(1, 12, 0)), kFailure);
    EXPECT_EQ(Get<ITextColumns>(item_)->GetColumnCount(), 2);
    EXPECT_TRUE(UndoNames(db_).empty());
}

// Columns and gutter move text; the stored options and the fixed width do not.
TEST_F(TextFrameOptionsTest, ColumnsShapeCompositionTheOtherOptionsAreStoredOnly) {
    const UID story = TextBuilder(db_).StoryOf(frame_);
    auto lines = [&] {
        std::string out;
        for (const ComposedParcel& p : TextFrames::ComposedParcels(db_, story))
            out += std::to_string(p.start) + "+" + std::to_string(p.span) + " ";
        return out;
    };
    EXPECT_EQ(lines(), "0+41 ");
    ASSERT_EQ(Run(kSetTextColumnsCmdBoss, {frame_}, Columns(2, 20, ITextColumnsData::kKeep)), kSuccess);
    // Two columns of 40 pt: 6 units a line, 6 lines: 36 in the first column.
    EXPECT_EQ(lines(), "0+36 36+5 ");
    const int64_t composed = TextFrames::ParcelsComposed(db_, story);
    ASSERT_EQ(Run(kSetVerticalJustificationCmdBoss, {frame_}, Int(2)), kSuccess);
    ASSERT_EQ(Run(kSetFirstBaselineKindCmdBoss, {frame_}, Int(3)), kSuccess);
    ASSERT_EQ(Run(kSetFirstBaselineMinimumCmdBoss, {frame_}, Real(30)), kSuccess);
    ASSERT_EQ(Run(kSetTextColumnsCmdBoss, {frame_}, Columns(ITextColumnsData::kKeepCount, ITextColumnsData::kKeep, 90)),
              kSuccess);
    EXPECT_EQ(lines(), "0+36 36+5 ");
    EXPECT_EQ(TextFrames::ParcelsComposed(db_, story), composed);
}

// The options join the step of the undoable command beside them: undo and redo of that step
// take them back and bring them again; save and open keep them, and the outline shows them.
TEST_F(TextFrameOptionsTest, OptionsSurviveUndoRedoSaveAndOpen) {
    {
        CmdUtils::SequenceContext step(PMString("Frame Options"));
        InterfacePtr<ITextModelCmds> cmds = Get<ITextModelCmds>(TextBuilder(db_).StoryOf(frame_));
        InterfacePtr<ICommand> insert(cmds->InsertCmd(0, std::make_shared<WideString>(u"b"), 0));
        ASSERT_EQ(ProcessCommand(insert), kSuccess);
        ASSERT_EQ(Run(kSetVerticalJustificationCmdBoss, {frame_}, Int(1)), kSuccess);
        ASSERT_EQ(Run(kSetVerticalJustificationLimitCmdBoss, {frame_}, Real(6)), kSuccess);
        ASSERT_EQ(Run(kSetFirstBaselineKindCmdBoss, {frame_}, Int(2)), kSuccess);
        ASSERT_EQ(Run(kSetFirstBaselineMinimumCmdBoss, {frame_}, Real(4.5)), kSuccess);
        ASSERT_EQ(Run(kSetFrameSetting24CmdBoss, {frame_}, Int(3)), kSuccess);
        ASSERT_EQ(Run(kSetTextColumnsCmdBoss, {frame_}, Columns(2, 6, 44)), kSuccess);
    }
    const TextColumnOptions set{2, 4.5, 1, 6, 3, 44};
    EXPECT_EQ(Options(item_), set);
    const std::string outline = Dump();
    EXPECT_NE(outline.find("textopts=(2,4.500,1,6.000,3,44.000)"), std::string::npos) << outline;
    EXPECT_EQ(UndoNames(db_), std::vector<std::string>{"Frame Options"});
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Options(item_), TextColumnOptions{});
    EXPECT_EQ(Get<ITextColumns>(item_)->GetColumnCount(), 1);
    EXPECT_EQ(Dump().find("textopts="), std::string::npos);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Options(item_), set);
    EXPECT_EQ(Dump(), outline);

    const auto file = Sandbox() / "options.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Dump(), outline);
    EXPECT_EQ(Options(item_), set);
    EXPECT_EQ(Get<ITextFrameColumn>(item_)->GetVerticalJustificationLimit(), 6);
}

// Applying an object style with the text frame options category gives the frame what the
// style defines (not what it leaves undefined, not a side below 0); the list without that
// category leaves the frame's options; undo takes them back.
TEST_F(TextFrameOptionsTest, AnAppliedObjectStyleGivesTheFrameTheOptionsItDefines) {
    using F = TextFrameOptions;
    TextBuilder b(db_);
    const UID style = b.ObjectStyle("Columns", kInvalidUID, {kTextFrameOptionsCategory});
    TextFrameOptions options;
    options.defined = F::kColumnCount | F::kVerticalJustification | F::kFirstBaselineMinimum | F::kInsetLeft |
                      F::kInsetTop | F::kFrameSetting24;
    options.columnCount = 3;
    options.gutter = 99;  // not defined
    options.verticalJustification = 2;
    options.firstBaselineMinimum = 8;
    options.frameSetting24 = 1;
    options.insets = PMRect(5, -2, 7, 7);  // top below 0; right and bottom not defined
    b.SetObjectStyleTextFrameOptions(style, options);
    InterfacePtr<IObjectStyleUtils> utils = Utils<IObjectStyleUtils>();
    InterfacePtr<IObjectStyleCategoryUtils> categories = Utils<IObjectStyleCategoryUtils>();
    const std::string before = Dump();

    ASSERT_EQ(utils->ApplyObjectStyle(UIDList(UIDRef(db_, frame_)), style, categories->GetGraphicCategories()), kSuccess);
    EXPECT_EQ(Options(item_), TextColumnOptions{});
    EXPECT_EQ(Get<ITextColumns>(item_)->GetColumnCount(), 1);
    ASSERT_EQ(Undo(db_), kSuccess);

    ASSERT_EQ(utils->ApplyObjectStyle(UIDList(UIDRef(db_, frame_)), style, categories->GetTextFrameCategories()), kSuccess);
    EXPECT_EQ(Options(item_), (TextColumnOptions{0, 8, 2, 0, 1, 0}));
    EXPECT_EQ(Get<ITextColumns>(item_)->GetColumnCount(), 3);
    EXPECT_EQ(Get<ITextColumns>(item_)->GetGutter(), 12);
    EXPECT_EQ(Get<ITextInset>(frame_)->GetInsets(), (TextInsets{5, 0, 0, 0}));
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
}

// Options out of range in a file, cut short, or on an object that is no column item, are
// damage.
TEST_F(TextFrameOptionsTest, DamagedOptionsAreRefusedOnOpen) {
    ASSERT_EQ(Run(kSetFirstBaselineKindCmdBoss, {frame_}, Int(1)), kSuccess);
    const auto file = Sandbox() / "options.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = nullptr;
    std::ifstream in(file, std::ios::binary);
    const std::optional<dfb::File> good = dfb::Parse(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(good);
    const uint32_t impl = kPersistTextColumnOptionsImpl.Get();
    // The record: baseline kind @0, minimum @4, justification @12, limit @16, setting @24, fixed
    // width @28 (reals little-endian, so their high words are at +4).
    ASSERT_NE(good->Find(item_.Get()), nullptr);
    ASSERT_EQ(good->Find(item_.Get())->images.count(impl), 1u);
    auto set = [&](std::size_t at, uint32_t value) {
        return [=, this](dfb::File& f) { dfb::SetU32(f.Find(item_.Get())->images[impl], at, value); };
    };
    const std::vector<DamageCase> cases{
        {"a baseline code of 6", set(0, 6), {"record.value", item_, kPersistTextColumnOptionsImpl}},
        {"a minimum of -1", set(8, 0xBFF00000), {"record.value", item_, kPersistTextColumnOptionsImpl}},
        {"a justification code of 4", set(12, 4), {"record.value", item_, kPersistTextColumnOptionsImpl}},
        {"a limit that is no number", set(20, 0x7FF80000), {"record.value", item_, kPersistTextColumnOptionsImpl}},
        {"a setting of 5", set(24, 5), {"record.value", item_, kPersistTextColumnOptionsImpl}},
        {"a fixed width of -1", set(32, 0xBFF00000), {"record.value", item_, kPersistTextColumnOptionsImpl}},
        {"a record cut short", [&](dfb::File& f) { f.Find(item_.Get())->images[impl].pop_back(); }, {"record.unreadable", item_, kPersistTextColumnOptionsImpl}},
        {"a record too long", [&](dfb::File& f) { f.Find(item_.Get())->images[impl].push_back('\0'); }, {"record.left-over", item_, kPersistTextColumnOptionsImpl}},
        {"options on the frame",
         [&](dfb::File& f) { f.Find(frame_.Get())->images[impl] = f.Find(item_.Get())->images[impl]; }, {"frame.options-class", frame_, kPersistTextColumnOptionsImpl}},
    };
    ExpectEachDamageRefused(*good, cases);
}

}  // namespace
