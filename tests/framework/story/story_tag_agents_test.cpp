// The story's tagged-text agents: what the scanner agent notices of a scan, in the order a
// reader calls it, and the putter agent's collected text.
#include "framework/story/story_tag_agents.h"

#include <gtest/gtest.h>

#include "framework/story/attribute_sets.h"
#include "host/files/uri.h"

#include <functional>
#include <vector>

namespace {

// Each case drives a fresh agent through BeginText, its steps and EndText, then reads the three
// flags. Whatever comes first outside a cell decides between plain text and paragraph attributes,
// so {para, text} reports only the attributes.
TEST(StoryTagAgentsTest, TheScannerAgentWatchesWhatTheTextHolds) {
    using Step = std::function<int32_t(IDTagScannerAgent&)>;
    const Step text = [](IDTagScannerAgent& a) { return a.Text(u"abc", 3); };
    ZuTextAttributeMgr attributes(nullptr);
    const Step para = [&](IDTagScannerAgent& a) { return a.ParagraphAttributesChanged(attributes); };
    const Step cellStart = [](IDTagScannerAgent& a) { return a.CellStart(); };
    const Step cellEnd = [](IDTagScannerAgent& a) { return a.CellEnd(); };
    const Step special = [](IDTagScannerAgent& a) {
        int32_t code = 7;
        return a.SpecialCharacter(code);
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool plain, paragraph, specialSeen;
    };
    // A cell hides text and paragraph attributes from the first two flags but not a special
    // character from the third: {cellStart, para, cellEnd, text} still counts as plain text.
    const Case cases[] = {
        {"plain text first", {text}, true, false, false},
        {"a cell holding text", {cellStart, text, cellEnd}, false, false, false},
        {"text after the cell", {cellStart, text, cellEnd, text}, true, false, false},
        {"paragraph attributes first", {para, text}, false, true, false},
        {"paragraph attributes in a cell", {cellStart, para, cellEnd, text}, true, false, false},
        {"a special character in a cell", {cellStart, special, cellEnd}, false, false, true},
        {"nothing", {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Flags seen in one case must not carry into the next, or the row without steps could not
        // show the starting state.
        IDTagScannerAgent agent;
        ITagScannerAgent& base = agent;
        EXPECT_EQ(base.BeginText(attributes), 0);
        for (const Step& step : c.steps) EXPECT_EQ(step(agent), 0);
        EXPECT_EQ(base.EndText(attributes), 0);
        EXPECT_EQ(agent.SawPlainText(), c.plain);
        EXPECT_EQ(agent.SawParagraphAttributes(), c.paragraph);
        EXPECT_EQ(agent.SawSpecialCharacter(), c.specialSeen);
    }
    // Neither call below needs a BeginText before it.
    IDTagScannerAgent agent;
    URI resolved;
    EXPECT_EQ(agent.ResolveFileReference(resolved, ustring()), -43);
    EXPECT_EQ(agent.TableStart(), 0);
}

TEST(StoryTagAgentsTest, ThePutterAgentCollectsTheTextInTheCallersString) {
    // The string starts with "<", so an agent that cleared or replaced the caller's text would
    // show in the final comparison.
    ustring out(u"<");
    IDTagPutterAgent agent(&out);
    ITagPutterAgent& base = agent;
    EXPECT_EQ(base.BeginStory(), 0);
    EXPECT_EQ(base.PutText(u"ab", 2), 0);
    // The count rules, not the terminator: 0 of "xyz" adds nothing, and 1 of "cde" further down
    // adds only the c.
    EXPECT_EQ(base.PutText(u"xyz", 0), 0);
    EXPECT_EQ(base.PutText(nullptr, 3), 0);
    EXPECT_EQ(base.PutText(u"cde", 1), 0);
    base.EndStory();
    EXPECT_EQ(out, u"<abc");
}

}  // namespace
