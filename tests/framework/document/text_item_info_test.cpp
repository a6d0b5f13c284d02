// Text-frame snapshots: gathering a text frame's columns, insets and stored options (against the
// applied object style), putting them on another frame through the host's commands, after
// save and open too, and what Apply reports for values the host refuses and frames without
// text.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "framework/document/page_item_info.h"
#include "host/compose/text_frame_options.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/layout/page_item_data.h"
#include "host/testing/document_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/object_styles.h"
#include "tests/framework/document/document_fixture.h"

namespace {

constexpr double kUnset = kZuUnset;

// The text fields of a snapshot, for comparing and printing.
std::string TextFields(const ZuTextItemInfo& i) {
    auto real = [](double v) { return v == kUnset ? std::string("-") : std::to_string(v); };
    return "columns " + (i.columnCount == INT32_MIN ? std::string("-") : std::to_string(i.columnCount)) + " gutter " +
           real(i.columnGutter) + " insets " + real(i.leftInset) + "," + real(i.topInset) + "," + real(i.rightInset) +
           "," + real(i.bottomInset) + " vj " + std::to_string(i.verticalJustification) + " limit " +
           real(i.verticalJustificationLimit) + " baseline " + std::to_string(i.firstBaselineKind) + " minimum " +
           real(i.firstBaselineMinimum) + " setting " + std::to_string(i.frameSetting24);
}

class TextItemInfoTest : public DocumentFixture {
protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        layer_ = DocumentBuilder(db_).SpreadLayer(f_.spread1);
    }
    UID TextFrame(const PMRect& r = PMRect(10, 20, 210, 120)) {
        return TextBuilder(db_).Thread(layer_, {r}, u"Some text in a frame").front();
    }
    UID ColumnItem(UID frame) const { return TextBuilder(db_).ColumnItem(frame); }
    ZuTextItemInfo Gathered(UID frame) const {
        ZuTextItemInfo info;
        info.Gather(Item(frame));
        return info;
    }
    // A frame with every text setting away from its default, set by the host's commands.
    UID SourceFrame() {
        const UID frame = TextFrame();
        ZuTextItemInfo info;
        info.columnCount = 3;
        info.columnGutter = 7;
        info.leftInset = 1;
        info.topInset = 2;
        info.rightInset = 3;
        info.bottomInset = 4;
        info.verticalJustification = 2;
        info.verticalJustificationLimit = 9;
        info.firstBaselineKind = 4;
        info.firstBaselineMinimum = 5.5;
        info.frameSetting24 = 3;
        EXPECT_EQ(info.ApplyText(Item(frame)), 0);
        return frame;
    }

    UID layer_;
};

TEST_F(TextItemInfoTest, ATextFramesSettingsGatherPutOnAnotherFrameAndSurviveSaveAndOpen) {
    const UID source = SourceFrame();
    const ZuTextItemInfo first = Gathered(source);
    EXPECT_EQ(first.frameKind, ZuBasePageItemInfo::kTextFrameInfo);
    const std::string want = "columns 3 gutter 7.000000 insets 1.000000,2.000000,3.000000,4.000000 vj 2 limit "
                             "9.000000 baseline 4 minimum 5.500000 setting 3";
    EXPECT_EQ(TextFields(first), want);

    const UID target = TextFrame(PMRect(300, 20, 500, 220));
    EXPECT_EQ(TextFields(Gathered(target)), "columns 1 gutter 12.000000 insets 0.000000,0.000000,0.000000,0.000000 vj 0 "
                                            "limit 0.000000 baseline 0 minimum 0.000000 setting 0");
    ASSERT_EQ(first.Apply(Item(target)), 0);
    EXPECT_EQ(TextFields(Gathered(target)), want);
    InterfacePtr<ITextFrameColumn> column(db_, ColumnItem(target));
    EXPECT_EQ(column->GetVerticalJustification(), 2);
    // The fixed column width (the column command's third setting) is 0.
    EXPECT_EQ(InterfacePtr<ITextColumnOptions>(db_, ColumnItem(target))->GetOptions().fixedColumnWidth, 0);

    const auto file = Sandbox() / "text-info.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    doc_.reset();
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    doc_.reset(CreateZuDocument(db_));
    EXPECT_EQ(TextFields(Gathered(source)), want);
    EXPECT_EQ(TextFields(Gathered(target)), want);
}

// A snapshot that sets only some text fields changes only those.
TEST_F(TextItemInfoTest, UnsetFieldsLeaveTheFrameAlone) {
    const UID source = SourceFrame();
    ZuTextItemInfo info;
    info.columnCount = 2;  // the gutter stays 7
    info.verticalJustification = 1;
    ASSERT_EQ(info.Apply(Item(source)), 0);
    EXPECT_EQ(TextFields(Gathered(source)), "columns 2 gutter 7.000000 insets 1.000000,2.000000,3.000000,4.000000 vj 1 "
                                            "limit 9.000000 baseline 4 minimum 5.500000 setting 3");
    // An empty snapshot changes nothing and reports nothing.
    const std::string before = Dump();
    ASSERT_EQ(ZuTextItemInfo().Apply(Item(source)), 0);
    EXPECT_EQ(Dump(), before);
}

// A field the applied style defines with the same value is left out; a style that defines it
// with another value, or does not control text frame options, leaves it in.
TEST_F(TextItemInfoTest, FieldsTheStyleDefinesAlikeAreNotGathered) {
    using F = TextFrameOptions;
    struct Case {
        const char* what;
        bool controls;
        int32_t defined;
        int32_t styleVJ;
        double styleLeft;
        const char* want;
    };
    const Case cases[] = {
        {"style not controlling the options", false, F::kAllFields, 2, 1,
         "columns 3 gutter 7.000000 insets 1.000000,2.000000,3.000000,4.000000 vj 2 limit 9.000000 baseline 4 "
         "minimum 5.500000 setting 3"},
        {"style defining the same vj and left inset", true, F::kVerticalJustification | F::kInsetLeft, 2, 1,
         "columns 3 gutter 7.000000 insets -,2.000000,3.000000,4.000000 vj 4 limit 9.000000 baseline 4 minimum "
         "5.500000 setting 3"},
        {"style defining other values", true, F::kVerticalJustification | F::kInsetLeft, 1, 5,
         "columns 3 gutter 7.000000 insets 1.000000,2.000000,3.000000,4.000000 vj 2 limit 9.000000 baseline 4 "
         "minimum 5.500000 setting 3"},
        {"style with the values but not defining them", true, 0, 2, 1,
         "columns 3 gutter 7.000000 insets 1.000000,2.000000,3.000000,4.000000 vj 2 limit 9.000000 baseline 4 "
         "minimum 5.500000 setting 3"},
        {"style defining every field alike", true, F::kAllFields, 2, 1,
         "columns - gutter - insets -,-,-,- vj 4 limit - baseline 6 minimum - setting 5"},
    };
    const UID frame = SourceFrame();
    TextBuilder b(db_);
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Style " + std::to_string(++n);
        const UID style = b.ObjectStyle(name.c_str(), kInvalidUID,
                                        c.controls ? std::initializer_list<ClassID>{kTextFrameOptionsCategory}
                                                   : std::initializer_list<ClassID>{kStrokeCategory});
        TextFrameOptions options;
        options.defined = c.defined;
        options.columnCount = 3;
        options.gutter = 7;
        options.verticalJustification = c.styleVJ;
        options.verticalJustificationLimit = 9;
        options.insets = PMRect(c.styleLeft, 2, 3, 4);
        options.firstBaselineKind = 4;
        options.firstBaselineMinimum = 5.5;
        options.frameSetting24 = 3;
        b.SetObjectStyleTextFrameOptions(style, options);
        b.SetAppliedObjectStyle(frame, style);
        EXPECT_EQ(TextFields(Gathered(frame)), c.want) << c.what;
    }
}

// Values the host refuses are reported (the first failure), the other settings still go on,
// and no host error is left behind; a frame without text refuses its text settings.
TEST_F(TextItemInfoTest, RefusedValuesAreReportedAndTheRestApplied) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::function<void(ZuTextItemInfo&)> fill;
    };
    const std::vector<Case> cases{
        {"no columns", [](ZuTextItemInfo& i) { i.columnCount = 0; }},
        {"41 columns", [](ZuTextItemInfo& i) { i.columnCount = 41; }},
        {"gutter NaN", [&](ZuTextItemInfo& i) { i.columnGutter = nan; }},
        {"vertical justification 7", [](ZuTextItemInfo& i) { i.verticalJustification = 7; }},
        {"limit infinite", [&](ZuTextItemInfo& i) { i.verticalJustificationLimit = inf; }},
        {"baseline kind 9", [](ZuTextItemInfo& i) { i.firstBaselineKind = 9; }},
        {"minimum below 0", [](ZuTextItemInfo& i) { i.firstBaselineMinimum = -2; }},
        {"setting 24 of 8", [](ZuTextItemInfo& i) { i.frameSetting24 = 8; }},
        {"inset below 0", [](ZuTextItemInfo& i) { i.topInset = -1; }},
    };
    for (const Case& c : cases) {
        const UID frame = TextFrame();
        ZuTextItemInfo info;
        c.fill(info);
        const std::string before = Dump();
        EXPECT_EQ(info.Apply(Item(frame)), static_cast<int32_t>(kFailure.Get())) << c.what;
        EXPECT_EQ(Dump(), before) << c.what;
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess) << c.what;
    }
    // A refused value among good ones: the good ones are applied.
    const UID frame = TextFrame();
    ZuTextItemInfo info;
    info.columnCount = 99;
    info.frameSetting24 = 2;
    info.leftInset = info.topInset = info.rightInset = info.bottomInset = 3;
    EXPECT_NE(info.Apply(Item(frame)), 0);
    EXPECT_EQ(TextFields(Gathered(frame)), "columns 1 gutter 12.000000 insets 3.000000,3.000000,3.000000,3.000000 vj 0 "
                                           "limit 0.000000 baseline 0 minimum 0.000000 setting 2");
    // A graphic frame gathers no text settings and refuses those it is given.
    const UID graphic = DocumentBuilder(db_).AddFrame(layer_, PMRect(0, 300, 100, 400), DocumentBuilder::FrameKind::kGraphic);
    EXPECT_EQ(TextFields(Gathered(graphic)), "columns - gutter - insets -,-,-,- vj 4 limit - baseline 6 minimum - setting 5");
    ZuTextItemInfo vj;
    vj.verticalJustification = 1;
    EXPECT_EQ(vj.Apply(Item(graphic)), static_cast<int32_t>(kFailure.Get()));
}

// Inside a sequence with an undoable step (the object style it makes), the text settings undo
// and redo with that step.
TEST_F(TextItemInfoTest, AnApplyInsideASequenceUndoesAndRedoesWithItsStep) {
    const ZuTextItemInfo settings = Gathered(SourceFrame());
    const UID frame = TextFrame(PMRect(300, 20, 500, 220));
    const std::string before = Dump();
    ZuTextItemInfo info = settings;
    info.objectStyleName = u"Boxes\uE00BText";
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(info.Apply(Item(frame)), 0);
    ASSERT_EQ(CmdUtils::EndCommandSequence(seq), kSuccess);
    const std::string after = Dump();
    EXPECT_EQ(TextFields(Gathered(frame)), TextFields(settings));
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Dump(), after);
}

}  // namespace
