// Text's "contents" through the script runner, with no plug-in loaded: read, replaced as one
// undo step (styles of the text around kept), and refused for values that are no text.
#include <gtest/gtest.h>

#include <string>

#include "host/testing/host_fixture.h"
#include "host/testing/text_builder.h"
#include "host/text/text_model.h"

namespace {

// Drives text contents through JSON script requests: a range is read, replaced, and offered values
// and positions that must be turned away. SetUp gives each test a new document with one story,
// "Price: $12.50 each". Text builds the target part of a request, Run sends it as a script of one
// request and returns the first result line, and StoryText reads the model directly, so a reported
// success is checked against the text itself.
class TextContentsScriptTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        StartHost();
        db_ = NewDocument("Doc");
        story_ = TextBuilder(db_).Story(u"Price: $12.50 each");
    }

    std::string Text(int32_t start, int32_t end) const {
        return "{\"text\": {\"story\": " + std::to_string(story_.Get()) + ", \"start\": " + std::to_string(start) +
               ", \"end\": " + std::to_string(end) + "}}";
    }
    // The runner takes a list, hence the brackets; a run that gives no line returns an empty
    // string, which no expectation here accepts.
    std::string Run(const std::string& request) {
        const ScriptRunOutcome outcome = Script(db_, "[" + request + "]");
        return outcome.lines.empty() ? std::string() : outcome.lines[0];
    }
    std::u16string StoryText() const {
        InterfacePtr<ITextModel> model(db_, story_, ITextModel::kIID);
        InterfacePtr<ITextStrand> strand(static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
        // TotalLength takes in the closing carriage return, hence the \r in the expected texts.
        return strand->ReadText(0, model->TotalLength());
    }

    IDataBase* db_ = nullptr;
    UID story_;
};

TEST_F(TextContentsScriptTest, ContentsAreReadAndReplacedAsOneStep) {
    EXPECT_EQ(Run("{\"target\": " + Text(7, 13) + ", \"get\": \"pcnt\"}"), "[0] ok \"$12.50\"");
    const std::size_t steps = UndoNames(db_).size();
    EXPECT_EQ(Run("{\"target\": " + Text(7, 13) + ", \"set\": \"pcnt\", \"value\": \"$9.95\"}"), "[0] ok null");
    EXPECT_EQ(StoryText(), u"Price: $9.95 each\r");
    EXPECT_EQ(UndoNames(db_).size(), steps + 1);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(StoryText(), u"Price: $12.50 each\r");
    // An empty range inserts; an empty value deletes.
    EXPECT_EQ(Run("{\"target\": " + Text(0, 0) + ", \"set\": \"pcnt\", \"value\": \"New \"}"), "[0] ok null");
    // The insert moved the text on by four, so 17-22 is now " each".
    EXPECT_EQ(Run("{\"target\": " + Text(17, 22) + ", \"set\": \"pcnt\", \"value\": \"\"}"), "[0] ok null");
    EXPECT_EQ(StoryText(), u"New Price: $12.50\r");
}

TEST_F(TextContentsScriptTest, ValuesThatAreNoTextAndRangesOutsideTheStoryChangeNothing) {
    const std::size_t steps = UndoNames(db_).size();
    for (const char* value : {"12", "[\"a\"]", "true"}) {
        SCOPED_TRACE(value);
        const std::string line = Run("{\"target\": " + Text(0, 5) + ", \"set\": \"pcnt\", \"value\": " + value + "}");
        // Just the start of the line is compared, leaving the error's number and wording open.
        EXPECT_EQ(line.rfind("[0] error ", 0), 0u) << line;
    }
    const std::string outside = Run("{\"target\": " + Text(5, 500) + ", \"set\": \"pcnt\", \"value\": \"x\"}");
    EXPECT_EQ(outside.rfind("[0] error ", 0), 0u) << outside;
    EXPECT_EQ(StoryText(), u"Price: $12.50 each\r");
    EXPECT_EQ(UndoNames(db_).size(), steps);
}

}  // namespace
