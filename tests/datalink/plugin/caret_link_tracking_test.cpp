// The caret rule on its own: one table of caret moves (previous index, index, caret tag,
// current tag) with the attribute each applies and the state it leaves.
#include "datalink/plugin/caret_link_tracking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

plom_multitag Tag(const char* name, int16_t keySource = kKeySourceTag) {
    plom_multitag tag{};
    for (int i = 0; name[i] != 0; ++i) tag.ddName[i] = static_cast<char16_t>(name[i]);
    tag.fieldName[0] = u'F';
    tag.keySource = keySource;
    return tag;
}

std::string Name(const plom_multitag* tag) {
    if (tag == nullptr || !IsTagSet(*tag)) return "none";
    std::string name;
    for (int i = 0; tag->ddName[i] != 0; ++i) name += static_cast<char>(tag->ddName[i]);
    return name;
}

// The text as the rule sees it: which indexes end a link run or hold a line break, and what
// the rule asked to apply.
class RecordedText : public CaretLinkText {
public:
    int32_t runEnd = -1;
    int32_t lineBreak = -1;
    std::vector<std::string> applied;

    bool IsLinkRunEnd(int32_t index) override { return index == runEnd; }
    bool IsLineBreakAt(int32_t index) override { return index == lineBreak; }
    void SetTypingLinkTag(const plom_multitag* tag) override { applied.push_back("typing " + Name(tag)); }
    void ApplyCaretLinkTag(int32_t index, const plom_multitag* tag) override {
        applied.push_back("caret " + std::to_string(index) + " " + Name(tag));
    }
};

struct Move {
    const char* what;
    int32_t previousIndex;
    int32_t previousInside;
    int32_t index;
    int32_t paragraphStart;
    const char* caretTag;    // B before the move ("" unset)
    const char* currentTag;  // X ("" unset; "C" a tag whose key is the item's content)
    int32_t runEnd;          // the index that ends a link run, -1 none
    int32_t lineBreak;       // the index of a return, -1 none
    const char* applied;     // "" nothing
    const char* newCaretTag;
    int32_t newInside;
    bool report;
};

// The thread is [0, 20): its last index is 19.
constexpr int32_t kSpan = 20;

const Move kMoves[] = {
    // Caret tag set, current tag unset: one step back out of a link's start carries the link.
    {"back out of a link's start", 6, 1, 5, 0, "A", "", -1, -1, "caret 5 A", "none", 0, false},
    {"back out, previous not inside", 6, 0, 5, 0, "A", "", -1, -1, "", "none", 1, false},
    {"forward out of a link", 6, 1, 7, 0, "A", "", -1, -1, "", "none", 1, false},
    // Caret tag unset, current tag set: one step back onto a link's end types plain text.
    {"back onto a link's end", 10, 1, 9, 0, "", "A", -1, -1, "caret 9 none", "A", 1, false},
    {"back onto a link's end from the last index", 19, 1, 18, 0, "", "A", -1, -1, "", "A", 1, false},
    {"back onto a link's end, previous not inside", 10, 0, 9, 0, "", "A", -1, -1, "", "A", 1, false},
    // Both set and different.
    {"back across a return between links", 10, 1, 9, 0, "A", "B", -1, 9, "", "B", 1, false},
    {"back across two links' border", 10, 1, 9, 0, "A", "B", -1, -1, "caret 9 A", "none", 0, false},
    {"back inside one link", 10, 1, 9, 0, "A", "A", -1, -1, "", "A", 1, false},
    {"forward between links", 9, 1, 10, 0, "A", "B", -1, -1, "", "B", 1, false},
    {"back inside a content-keyed link", 10, 1, 9, 0, "C", "C", -1, -1, "", "C", 1, true},
    // The caret stays.
    {"stays at a paragraph start", 8, 0, 8, 8, "", "A", -1, -1, "caret 8 none", "A", 0, false},
    {"stays at a link run's end", 12, 1, 12, 0, "A", "A", 12, -1, "caret 12 none", "A", 1, false},
    {"stays inside a link", 12, 1, 12, 0, "A", "A", -1, -1, "", "A", 1, false},
    {"stays inside a content-keyed link", 12, 1, 12, 0, "C", "C", -1, -1, "", "C", 1, true},
    {"stays at the last index", 19, 1, 19, 0, "", "", -1, -1, "typing none", "none", 1, false},
    {"stays in plain text", 12, 1, 12, 0, "", "", 12, -1, "", "none", 1, false},
    {"stays at the thread start, now outside", 0, 1, 0, 0, "A", "A", -1, -1, "caret 0 none", "A", 0, false},
    {"stays at the last index, now inside", 19, 0, 19, 0, "A", "A", -1, -1, "typing none", "A", 1, false},
    // No previous caret within reach.
    {"first caret after a range", -2, 1, 5, 0, "A", "", -1, -1, "", "none", 1, false},
    {"first caret after the container changed", -1, 1, 5, 0, "A", "", -1, -1, "", "none", 1, false},
    {"a jump of two", 10, 1, 8, 0, "A", "", -1, -1, "", "none", 1, false},
};

TEST(CaretLinkTrackingTest, MovesApplyTheLinkAttributeAndLeaveTheState) {
    for (const Move& move : kMoves) {
        SCOPED_TRACE(move.what);
        const auto tagOf = [](const char* name) {
            if (name[0] == 0) return plom_multitag{};
            return name[0] == 'C' ? Tag(name, kKeySourceContent) : Tag(name);
        };
        CaretTrackingState state;
        state.caretTag = tagOf(move.caretTag);
        state.previousIndex = move.previousIndex;
        state.previousInside = move.previousInside;
        RecordedText text;
        text.runEnd = move.runEnd;
        text.lineBreak = move.lineBreak;
        const CaretPlace place{move.index, 0, kSpan, move.index == move.paragraphStart};

        const bool report = TrackCaret(state, tagOf(move.currentTag), place, text);

        std::string applied;
        for (const std::string& a : text.applied) applied += (applied.empty() ? "" : "; ") + a;
        EXPECT_EQ(applied, move.applied);
        EXPECT_EQ(Name(&state.caretTag), move.newCaretTag);
        EXPECT_EQ(state.previousIndex, move.index);
        EXPECT_EQ(state.previousInside, move.newInside);
        EXPECT_EQ(state.insideNow, move.newInside);
        EXPECT_EQ(report, move.report);
    }
}

TEST(CaretLinkTrackingTest, RangeAndStartUpForgetThePreviousCaret) {
    CaretTrackingState state;
    state.previousIndex = 7;
    state.previousInside = 0;
    TrackRange(state, Tag("A"));
    EXPECT_EQ(state.previousIndex, -2);
    EXPECT_EQ(state.previousInside, 1);
    EXPECT_EQ(Name(&state.caretTag), "A");

    state.Reset();
    EXPECT_EQ(state.previousIndex, -1);
    EXPECT_EQ(state.previousInside, 1);
    EXPECT_FALSE(IsTagSet(state.caretTag));
}

}  // namespace
