// The plan of injected file faults: counting by kind, the chosen calls, nesting, and calls of
// a layer above that are counted once.
#include "host/core/file_faults.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Each NextFileFault call both counts itself and returns the fault due at that count, so the order
// of the calls below decides what each one gets.
TEST(FileFaultPlanTest, CountsCallsByKindAndFailsTheChosenOnes) {
    EXPECT_FALSE(NextFileFault(FileFaultOperation::kOpen).Fails()) << "no plan, no fault";
    FileFaultPlan plan;
    plan.FailNth(FileFaultOperation::kOpen, 2, EACCES);
    plan.FailNth(FileFaultOperation::kRename, 1, EXDEV, -61);
    // Error 0 would read as no failure, so the plan puts EIO in its place, as checked below.
    plan.FailNth(FileFaultOperation::kFlush, 1, 0);
    plan.StopNthWriteShort(2, 7);
    // A negative length is raised to 0, so the third write is cut short before its first byte.
    plan.StopNthWriteShort(3, -5);

    // This is open number 1: the call made before the plan existed was not counted, which is why
    // the total below is 3 and not 4.
    EXPECT_FALSE(NextFileFault(FileFaultOperation::kOpen).Fails());
    const FileFault open = NextFileFault(FileFaultOperation::kOpen);
    EXPECT_TRUE(open.Fails());
    EXPECT_EQ(open.error, EACCES);
    EXPECT_FALSE(open.layerStatus.has_value());
    EXPECT_FALSE(NextFileFault(FileFaultOperation::kOpen).Fails());

    const FileFault rename = NextFileFault(FileFaultOperation::kRename);
    EXPECT_EQ(rename.error, EXDEV);
    EXPECT_EQ(rename.layerStatus, -61);
    EXPECT_EQ(NextFileFault(FileFaultOperation::kFlush).error, EIO) << "a failure always has an error";

    // A braced list is evaluated left to right, so writes[0] is write 1, writes[1] is write 2 and
    // writes[2] is write 3.
    const FileFault writes[] = {NextFileFault(FileFaultOperation::kWrite), NextFileFault(FileFaultOperation::kWrite),
                                NextFileFault(FileFaultOperation::kWrite)};
    EXPECT_FALSE(writes[0].Fails());
    EXPECT_FALSE(writes[0].CutShort());
    EXPECT_TRUE(writes[1].CutShort());
    EXPECT_FALSE(writes[1].Fails()) << "a write cut short hands its first bytes on";
    EXPECT_EQ(writes[1].shortBytes, 7);
    EXPECT_EQ(writes[1].error, ENOSPC);
    EXPECT_EQ(writes[2].shortBytes, 0);

    EXPECT_EQ(plan.Count(FileFaultOperation::kOpen), 3);
    EXPECT_EQ(plan.Count(FileFaultOperation::kRename), 1);
    EXPECT_EQ(plan.Count(FileFaultOperation::kFlush), 1);
    EXPECT_EQ(plan.Count(FileFaultOperation::kWrite), 3);
    EXPECT_EQ(plan.Count(FileFaultOperation::kRead), 0);
    EXPECT_EQ(plan.Count(FileFaultOperation::kClose), 0);
}

TEST(FileFaultPlanTest, ANewerPlanTakesOverUntilItGoes) {
    FileFaultPlan outer;
    outer.FailNth(FileFaultOperation::kDelete, 1, EBUSY);
    {
        FileFaultPlan inner;
        // The inner plan has no faults, and this call must not use up the outer plan's first
        // delete, which is still due after the block.
        EXPECT_FALSE(NextFileFault(FileFaultOperation::kDelete).Fails());
        EXPECT_EQ(inner.Count(FileFaultOperation::kDelete), 1);
    }
    EXPECT_EQ(outer.Count(FileFaultOperation::kDelete), 0);
    EXPECT_EQ(NextFileFault(FileFaultOperation::kDelete).error, EBUSY);
}

// A layer's call is counted where it starts, also inside another of its calls; what it asks of
// the layers below meanwhile is neither counted nor failed.
TEST(FileFaultPlanTest, ALayersCallIsCountedOnce) {
    FileFaultPlan plan;
    plan.FailNth(FileFaultOperation::kWrite, 2, EIO);
    {
        // Write 1, counted on construction; the plan fails only write 2.
        const FileFaultCall call(FileFaultOperation::kWrite);
        EXPECT_FALSE(call.Fault().Fails());
        // Made while call is alive, so it takes no number. Were it counted, it would be write 2
        // and fail here instead of nested.
        EXPECT_FALSE(NextFileFault(FileFaultOperation::kWrite).Fails());
        const FileFaultCall nested(FileFaultOperation::kWrite);
        EXPECT_TRUE(nested.Fault().Fails());
    }
    {
        // Without an operation the object counts nothing itself, yet still keeps the call below
        // out of the count.
        const FileFaultCall uncounted;
        EXPECT_FALSE(NextFileFault(FileFaultOperation::kWrite).Fails());
    }
    EXPECT_EQ(plan.Count(FileFaultOperation::kWrite), 2);
    // With both scopes ended, a plain call counts again, as write 3.
    EXPECT_FALSE(NextFileFault(FileFaultOperation::kWrite).Fails());
    EXPECT_EQ(plan.Count(FileFaultOperation::kWrite), 3);
}

}  // namespace
