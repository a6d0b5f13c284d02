// The text-attribute script utility: the report of one attribute class over ranges that hold
// it throughout, in part, with two values or not at all, and attributes gathered and applied
// over a range as one undoable step.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/core/host.h"
#include "host/core/host_ids.h"
#include "host/script/script_utils.h"
#include "host/testing/host_fixture.h"
#include "host/testing/text_builder.h"
#include "host/text/text_attributes.h"

namespace {

class TextAttrScriptUtilityTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        StartHost();
        db_ = NewDocument("Doc");
        TextBuilder b(db_);
        // "Hello, world": 9 pt on 0-4, 12 pt on 5-6, none from 7.
        story_ = b.Story(u"Hello, world");
        ASSERT_EQ(b.CharacterRun(story_, 0, 5, b.RootCharacterStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 9)})),
                  kSuccess);
        ASSERT_EQ(b.CharacterRun(story_, 5, 2, b.RootCharacterStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 12)})),
                  kSuccess);
        utility_ = InterfacePtr<ITextAttrScriptUtility>(UtilsBoss::QueryUtils<ITextAttrScriptUtility>());
        ASSERT_TRUE(utility_);
    }

    void TearDown() override {
        utility_ = nullptr;  // the utils boss goes with the host
        HostFixture::TearDown();
    }

    // The reported point size: a value, none (nullopt) or the report's error as a negative.
    std::optional<double> Report(int32_t start, int32_t end, ErrorCode* result) {
        IPMUnknown* found = nullptr;
        *result = utility_->GetAttributeReport(ScriptObject::Text(db_, story_, start, end), kTextAttrPointSizeBoss, &found);
        InterfacePtr<IPMUnknown> held(found);
        InterfacePtr<ITextAttrRealNumber> size(held, ITextAttrRealNumber::kIID);
        if (!size) return std::nullopt;
        return size->Get();
    }

    IDataBase* db_ = nullptr;
    UID story_;
    InterfacePtr<ITextAttrScriptUtility> utility_;
};

TEST_F(TextAttrScriptUtilityTest, TheReportGivesTheOneValueNoneOr513) {
    struct Case {
        int32_t start, end;
        ErrorCode result;
        std::optional<double> size;
    };
    const Case cases[] = {
        {0, 5, kSuccess, 9},                      // one run
        {1, 3, kSuccess, 9},                      // inside it
        {5, 7, kSuccess, 12},
        {7, 12, kSuccess, std::nullopt},          // no point size
        {3, 7, kScriptNoSingleValueError, std::nullopt},  // 9 and 12
        {6, 9, kScriptNoSingleValueError, std::nullopt},  // 12 and none
        {3, 3, kSuccess, 9},                      // a caret: the run before it
        {0, 0, kSuccess, 9},                      // at the start: the first run
        {12, 12, kSuccess, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
        ErrorCode result = kSuccess;
        EXPECT_EQ(Report(c.start, c.end, &result), c.size);
        EXPECT_EQ(result, c.result);
    }
    ErrorCode result = kSuccess;
    EXPECT_EQ(Report(0, 1000, &result), std::nullopt);
    EXPECT_EQ(result, kScriptObjectNotFoundError);
}

TEST_F(TextAttrScriptUtilityTest, GatheredAttributesApplyOverTheRangeAsOneUndoableStep) {
    const std::size_t steps = UndoNames(db_).size();
    utility_->AddAttribute(RealAttr(kTextAttrPointSizeBoss, 20).get());
    ASSERT_EQ(utility_->ApplyScriptCmd(ScriptObject::Text(db_, story_, 3, 9)), kSuccess);
    EXPECT_EQ(UndoNames(db_).size(), steps + 1);
    ErrorCode result = kSuccess;
    EXPECT_EQ(Report(3, 9, &result), 20);
    EXPECT_EQ(Report(0, 3, &result), 9);
    EXPECT_EQ(Report(9, 12, &result), std::nullopt);

    // Applied attributes are forgotten: the next apply has nothing to apply.
    ASSERT_EQ(utility_->ApplyScriptCmd(ScriptObject::Text(db_, story_, 0, 12)), kSuccess);
    EXPECT_EQ(UndoNames(db_).size(), steps + 1);
    // A caret changes nothing.
    utility_->AddAttribute(RealAttr(kTextAttrPointSizeBoss, 30).get());
    ASSERT_EQ(utility_->ApplyScriptCmd(ScriptObject::Text(db_, story_, 4, 4)), kSuccess);
    EXPECT_EQ(UndoNames(db_).size(), steps + 1);

    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Report(3, 5, &result), 9);
    EXPECT_EQ(Report(5, 7, &result), 12);
    EXPECT_EQ(Report(7, 9, &result), std::nullopt);
}

}  // namespace
