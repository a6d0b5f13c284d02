// Strand functions: overrides and styles applied with the fewest commands (counted by the
// command log), failed commands that are reported and leave no error behind, one attribute
// applied or cleared, attribute runs found and widened, and the strand agents.
#include "framework/story/strands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/story/zu_story.h"
#include "host/core/error_utils.h"
#include "host/testing/command_recorder.h"
#include "tests/host/text/text_fixture.h"

namespace {

// The fixture wraps a story's model, the log of commands run and the attribute value at an index.
// A test builds runs with TextBuilder, starts a CommandRecorder, calls one strand function, then
// compares both the commands and the resulting runs, since the right runs can also be reached with
// too many commands.
class StrandsTest : public TextFixture {
protected:
    InterfacePtr<ITextModel> Model(UID story) const { return InterfacePtr<ITextModel>(db_, story); }
    // The classes of the commands run, as short names.
    static std::string Log(const CommandRecorder& log) {
        // Names are joined in the order the commands ran, with one space between them, so "clear
        // apply" also checks that the clear came first. An unlisted class becomes "other" and
        // fails the comparison instead of dropping out.
        std::string out;
        for (ClassID cls : log.Classes()) {
            if (!out.empty()) out += ' ';
            out += cls == kClearTextAttrCmdBoss   ? "clear"
                   : cls == kApplyTextAttrCmdBoss ? "apply"
                   : cls == kApplyTextStyleCmdBoss ? "style"
                                                   : "other";
        }
        return out;
    }
    double Size(UID story, int32_t at) const {
        InterfacePtr<IParagraphAccess> access(Model(story), IParagraphAccess::kIID);
        int32_t run = 0;
        // The cast is right only because the same call asks for the ITextAttrRealNumber interface.
        // A missing attribute gives -1, which none of the sizes set in these tests equals.
        InterfacePtr<ITextAttrRealNumber> value(static_cast<ITextAttrRealNumber*>(
            access->QueryAttributeRun(kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID, at, at, &run)));
        return value ? value->Get() : -1;
    }
};

// For each run, classes that the list lacks are cleared; then the list is applied once over the
// whole range if some part doesn't hold its values yet. With {12} over {12, tracking} and {10},
// tracking is cleared from [0, 3), and the size of 10 in [3, 6) calls for one apply to [0, 6).
TEST_F(StrandsTest, OverridesAreMadeEqualToTheListWithTheFewestCommands) {
    TextBuilder b(db_);
    const auto size = [](double v) { return RealAttr(kTextAttrPointSizeBoss, v); };
    const auto tracking = [](double v) { return RealAttr(kTextAttrTrackingBoss, v); };
    // A run reads start+length:[style]{attributes}. The six letters are followed by the story's
    // return at index 6, so a story without overrides is the single run 0+7, and otherwise the
    // return stays apart as 6+1.
    const struct {
        const char* name;
        AttributeBossList first, second;  // the overrides of [0, 3) and [3, 6)
        bool hasList;
        AttributeBossList list;
        const char* commands;
        const char* runs;
    } cases[] = {
        {"no list: one clear for the run with two overrides", Attrs({size(12), tracking(20)}), {}, false, {},
         "clear", "0+7:[Root Character Style]{}"},
        {"size 12 over {12, tracking} and {10}: tracking cleared, one apply over the range",
         Attrs({size(12), tracking(20)}), Attrs({size(10)}), true, Attrs({size(12)}), "clear apply",
         "0+6:[Root Character Style]{pointsize} 6+1:[Root Character Style]{}"},
        {"values already equal: nothing", Attrs({size(12)}), Attrs({size(12)}), true, Attrs({size(12)}), "",
         "0+6:[Root Character Style]{pointsize} 6+1:[Root Character Style]{}"},
        {"an empty list clears like none", Attrs({tracking(20)}), Attrs({size(9)}), true, {}, "clear clear",
         "0+7:[Root Character Style]{}"},
    };
    for (const auto& c : cases) {
        const UID story = b.Story(u"abcdef");
        ASSERT_EQ(b.CharacterRun(story, 0, 3, b.RootCharacterStyle(), c.first), kSuccess);
        ASSERT_EQ(b.CharacterRun(story, 3, 3, b.RootCharacterStyle(), c.second), kSuccess);
        // The recorder starts after the runs are built, so the log holds only what the tested call
        // ran.
        CommandRecorder log;
        // True is expected even when no command was needed; false is kept for a failure.
        EXPECT_TRUE(ApplyOverridesToText(0, 6, c.hasList ? &c.list : nullptr, Model(story).get(), kCharAttrStrandBoss))
            << c.name;
        EXPECT_EQ(Log(log), c.commands) << c.name;
        // The dump names the attributes but not their values.
        EXPECT_EQ(Runs(story, kCharAttrStrandBoss), c.runs) << c.name;
    }
}

// What counts is whether the run at the start reaches the end of the range. At 1 with length 2,
// the run [0, 3) ends exactly at 3 and nothing runs; at 0 with length 4 it stops one short, so the
// style is applied.
TEST_F(StrandsTest, AStyleIsAppliedUnlessItAlreadyCoversTheRange) {
    TextBuilder b(db_);
    const UID strong = b.CharacterStyle("Strong");
    const struct {
        int32_t at, length;
        const char* commands;
    } cases[] = {
        {0, 3, ""},         // the run [0, 3) has it
        {1, 2, ""},
        {0, 4, "style"},    // starts in the style, ends past it: applied again to the whole range
        {3, 2, "style"},
    };
    for (const auto& c : cases) {
        const UID story = b.Story(u"abcdef");
        ASSERT_EQ(b.CharacterRun(story, 0, 3, strong), kSuccess);
        CommandRecorder log;
        EXPECT_TRUE(ApplyStyleToText(c.at, c.length, strong, Model(story).get(), kCharAttrStrandBoss)) << c.at;
        EXPECT_EQ(Log(log), c.commands) << c.at << "+" << c.length;
        InterfacePtr<IAttributeStrand> strand = Strand<IAttributeStrand>(story, kCharAttrStrandBoss);
        int32_t run = 0;
        EXPECT_EQ(strand->GetStyleUID(c.at, &run), strong);
        // A shorter run would mean that part of the range still lacks the style, so the length is
        // checked from below.
        EXPECT_GE(run, c.length);
    }
}

// A failed command is reported, its error cleared, and the other steps still run.
TEST_F(StrandsTest, FailedCommandsAnswerFalseAndLeaveNoErrorBehind) {
    TextBuilder b(db_);
    const UID strong = b.CharacterStyle("Strong");
    const UID story = b.Story(u"abcdef");
    const AttributeBossList twelve = Attrs({RealAttr(kTextAttrPointSizeBoss, 12)});
    // Tracking on [0, 3) gives the clear step something to do when the list holds only a size.
    // Without it no clear would run and the failure armed below would never be met.
    ASSERT_EQ(b.CharacterRun(story, 0, 3, b.RootCharacterStyle(), Attrs({RealAttr(kTextAttrTrackingBoss, 20)})),
              kSuccess);
    InterfacePtr<ITextModel> model = Model(story);
    {
        CommandFaultInjector faults;
        faults.FailNext(kClearTextAttrCmdBoss, kFailure);
        CommandRecorder log;
        EXPECT_FALSE(ApplyOverridesToText(0, 6, &twelve, model.get(), kCharAttrStrandBoss));
        // The caller learns of the failure from the false result alone; the global error code must
        // be back to success, or it would be taken for an error of whatever runs next.
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
        // The log lists a failed command as well, so the failed clear appears beside the apply.
        EXPECT_EQ(Log(log), "clear apply") << "the apply still ran after the failed clear";
        // Index 5 lies outside the run that had tracking, so a size of 12 there shows that the
        // apply covered the whole range.
        EXPECT_EQ(Size(story, 5), 12);
    }
    {
        CommandFaultInjector faults;
        // One FailNext fails one command: the first style below is refused and the second, with
        // the same arguments, goes through.
        faults.FailNext(kApplyTextStyleCmdBoss, kFailure);
        EXPECT_FALSE(ApplyStyleToText(0, 6, strong, model.get(), kCharAttrStrandBoss));
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
        EXPECT_TRUE(ApplyStyleToText(0, 6, strong, model.get(), kCharAttrStrandBoss)) << "a later command runs";
    }
    // No command made: a range past the text is refused by the command, a style of no kind too.
    EXPECT_FALSE(ApplyStyleToText(0, 60, b.ParagraphStyle("Para"), model.get(), kCharAttrStrandBoss));
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    EXPECT_FALSE(ApplyStyleToText(0, 1, strong, nullptr, kCharAttrStrandBoss));
    // A null list normally means that overrides are cleared, but without a model the answer is
    // false all the same.
    EXPECT_FALSE(ApplyOverridesToText(0, 1, nullptr, nullptr, kCharAttrStrandBoss));

    // The agent runs both steps and answers false when either failed.
    const UID fresh = b.Story(u"abcdef");
    // The agent below gets the raw pointer of this model, so the variable has to hold the new
    // story's model for as long as the agent is used.
    model = Model(fresh);
    K2StrandAgent agent(model.get(), kCharAttrStrandBoss);
    // The agent is loaded from the text first and changed afterwards. The style and the size set
    // next are what ApplyToRange writes.
    agent.LoadAt(0);
    // SetStyle answers the style it was given.
    (void)agent.SetStyle(&strong);
    // Overrides are set by editing the agent's own attribute list; there is no separate call that
    // hands them over.
    agent.GetModifiableAttributes()->ApplyAttributes(&twelve);
    CommandFaultInjector faults;
    faults.FailNext(kApplyTextStyleCmdBoss, kFailure);
    EXPECT_FALSE(agent.ApplyToRange(0, 6));
    // The style command failed, yet the size was still applied: the range keeps its root style but
    // has the override.
    EXPECT_EQ(Runs(fresh, kCharAttrStrandBoss), "0+6:[Root Character Style]{pointsize} 6+1:[Root Character Style]{}");
    // The armed failure is used up, so the same agent can simply be run again. Its settings
    // survive the failed call, and the style now joins the size already there.
    EXPECT_TRUE(agent.ApplyToRange(0, 6));
    EXPECT_EQ(Runs(fresh, kCharAttrStrandBoss), "0+6:Strong{pointsize} 6+1:[Root Character Style]{}");
}

// Clearing one class out of the middle of a run splits it, while the other override stays
// throughout. Applying takes a ready attribute object instead of a class.
TEST_F(StrandsTest, OneAttributeIsAppliedOrItsClassCleared) {
    TextBuilder b(db_);
    const UID story = b.Story(u"abcdef");
    ASSERT_EQ(b.CharacterRun(story, 0, 6, b.RootCharacterStyle(),
                             Attrs({RealAttr(kTextAttrTrackingBoss, 20), RealAttr(kTextAttrPointSizeBoss, 9)})),
              kSuccess);
    InterfacePtr<ITextModel> model = Model(story);
    // Given only a class, the call removes that override. Start 2 and length 2 take tracking out
    // of [2, 4), which leaves pieces of 2, 2 and 2 characters before the return.
    EXPECT_TRUE(ApplyTextAttributeOfClass(model.get(), kCharAttrStrandBoss, 2, 2, kTextAttrTrackingBoss));
    EXPECT_EQ(Runs(story, kCharAttrStrandBoss),
              "0+2:[Root Character Style]{pointsize,tracking} 2+2:[Root Character Style]{pointsize} "
              "4+2:[Root Character Style]{pointsize,tracking} 6+1:[Root Character Style]{}");
    EXPECT_FALSE(ApplyTextAttributeOfClass(model.get(), kCharAttrStrandBoss, 2, 2, ClassID(0x7777))) << "no such class";
    InterfacePtr<IPMUnknown> size = RealAttr(kTextAttrPointSizeBoss, 30);
    // forget() gives up the reference held by size, so the variable is empty from here on and must
    // not be used again.
    EXPECT_TRUE(ApplyAttributeListToText(model.get(), kCharAttrStrandBoss, 0, 1, size.forget()));
    EXPECT_EQ(Size(story, 0), 30);
    EXPECT_FALSE(ApplyAttributeListToText(model.get(), kCharAttrStrandBoss, 0, 1, nullptr));
    CommandFaultInjector faults;
    faults.FailNext(kApplyTextAttrCmdBoss, kFailure);
    EXPECT_FALSE(ApplyAttributeListToText(model.get(), kCharAttrStrandBoss, 0, 1,
                                          RealAttr(kTextAttrPointSizeBoss, 31).forget()));
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    // The refused apply leaves the earlier 30 in place, not 31.
    EXPECT_EQ(Size(story, 0), 30);
}

// The answer is true when the first list has a class that the second lacks. An empty first list
// has nothing outside, and extra classes in the second don't matter. For {size, leading} against
// {tracking, leading}, leading matches at the end and size is then found missing, so stopping at
// the first match would be wrong.
TEST_F(StrandsTest, HasClassOutsideWalksBothListsFromTheEnd) {
    // The value is 1 throughout, because only the classes are compared.
    const auto a = [](ClassID cls) { return RealAttr(cls, 1); };
    const ClassID size = kTextAttrPointSizeBoss, tracking = kTextAttrTrackingBoss, leading = kTextAttrLeadingBoss;
    const struct {
        AttributeBossList a, b;
        bool outside;
    } cases[] = {
        {{}, {}, false},
        {{}, Attrs({a(size)}), false},
        {Attrs({a(size)}), {}, true},
        {Attrs({a(size), a(tracking)}), Attrs({a(size), a(tracking), a(leading)}), false},
        {Attrs({a(size), a(leading)}), Attrs({a(tracking), a(leading)}), true},   // smallest lacking
        {Attrs({a(tracking), a(leading)}), Attrs({a(size), a(tracking)}), true},  // largest lacking
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(HasClassOutside(cases[i].a, cases[i].b), cases[i].outside) << i;
}

TEST_F(StrandsTest, AttributeRunsAreFoundAndWidenedWithinTheirBounds) {
    TextBuilder b(db_);
    // "aaaa bbbb cccc" : tracking 20 over [0, 4) and [4, 9) (two runs, one value), 30 over
    // [11, 14); the second thread "zzz" after the first's return.
    const UID story = b.Story(u"aaaa bbbb cccc");
    // The fourteen characters of the first thread are followed by its return at 14, so the second
    // thread starts at 15: "zzz" fills [15, 18) and its return is at 18.
    ASSERT_EQ(b.AddThread(story, u"zzz"), kSuccess);
    const UID root = b.RootCharacterStyle();
    ASSERT_EQ(b.CharacterRun(story, 0, 4, root, Attrs({RealAttr(kTextAttrTrackingBoss, 20)})), kSuccess);
    // The size added here keeps [4, 9) a run of its own although its tracking equals that of [0,
    // 4). That is what the widening has to see past.
    ASSERT_EQ(b.CharacterRun(story, 4, 5, root,
                             Attrs({RealAttr(kTextAttrTrackingBoss, 20), RealAttr(kTextAttrPointSizeBoss, 9)})),
              kSuccess);
    ASSERT_EQ(b.CharacterRun(story, 11, 3, root, Attrs({RealAttr(kTextAttrTrackingBoss, 30)})), kSuccess);
    ASSERT_EQ(b.CharacterRun(story, 15, 3, root, Attrs({RealAttr(kTextAttrTrackingBoss, 30)})), kSuccess);
    InterfacePtr<ITextModel> model = Model(story);
    // The start and end bound the search, not the run that is reported. From 2 to 3 the hit lies
    // in [0, 4), and the equal run [4, 9) joins it, giving 0 with length 9. From 14 to 20 nothing
    // is found, though the range reaches the tracking at 15, because the search stays within the
    // thread of its start.
    const struct {
        int32_t start, end;
        bool found;
        int32_t runStart, runLength;
        double value;
    } cases[] = {
        {6, 14, true, 0, 9, 20},     // found at its start: widened back over the equal run
        {2, 3, true, 0, 9, 20},
        {9, 14, true, 11, 3, 30},    // found later: not widened before where it was found
        {9, 11, false, 0, 0, 0},     // nothing in [9, 11)
        {14, 20, false, 0, 0, 0},    // at the thread's final return
        {16, 18, true, 15, 3, 30},   // the second thread: never before its start, nor past its end
        {-1, 5, false, 0, 0, 0},
        {40, 50, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t s = -1, n = -1;
        InterfacePtr<ITextAttrRealNumber> value(static_cast<ITextAttrRealNumber*>(FindAttributeRun(
            model.get(), kTextAttrTrackingBoss, ITextAttrRealNumber::kIID, c.start, c.end, &s, &n)));
        ASSERT_EQ(value != nullptr, c.found) << c.start;
        // Without a hit the position and length are not checked, so the zeros in those rows
        // promise nothing.
        if (!c.found) continue;
        EXPECT_EQ(s, c.runStart) << c.start;
        EXPECT_EQ(n, c.runLength) << c.start;
        EXPECT_EQ(value->Get(), c.value) << c.start;
    }

    // A widened run that starts before the lower bound is reported from there.
    InterfacePtr<IAttributeStrand> strand = Strand<IAttributeStrand>(story, kCharAttrStrandBoss);
    // The tracking value at index 6, which is 20, is the one that neighbouring runs must equal to
    // be joined. The run's own position isn't needed here, hence the two nulls.
    InterfacePtr<IPMUnknown> found(
        QueryAttributeAtIndex(strand.get(), kTextAttrTrackingBoss, ITextAttrRealNumber::kIID, 6, nullptr, nullptr));
    ASSERT_TRUE(found);
    // Each row gives a known run as start and length, then the bounds lo and hi. For {4, 5, 2, 14}
    // the run [4, 9) could grow back to 0 but stops at 2, so the length is 9 - 2 = 7. For {4, 5,
    // 4, 6} the end is cut from 9 to 6, leaving 2.
    const struct {
        int32_t s, n, lo, hi, runStart, runLength;
    } widen[] = {
        {4, 5, 2, 14, 2, 7},   // backwards to lo
        {4, 5, 0, 14, 0, 9},
        {0, 9, 3, 14, 3, 6},   // a start below lo is cut to it
        {4, 5, 4, 6, 4, 2},    // cut at hi
    };
    for (const auto& w : widen) {
        // The call reads the run from these variables and writes the result back into them, so
        // each row is copied first.
        int32_t s = w.s, n = w.n;
        ExtendAttributeRun(strand.get(), kTextAttrTrackingBoss, ITextAttrRealNumber::kIID, found.get(), &s, &n, w.lo,
                           w.hi, db_);
        EXPECT_EQ(s, w.runStart) << w.s << " " << w.lo;
        EXPECT_EQ(n, w.runLength) << w.s << " " << w.lo;
    }
}

}  // namespace
