// Master pages: applying masters (overrides stay), overriding a frame and a group through the
// master-to-page transform, the master link and its list query, refused overrides, reverting;
// each change undone, redone, saved and reopened against the outline.
#include "host/layout/master_pages.h"

#include <gtest/gtest.h>

#include "host/core/error_utils.h"
#include "host/layout/layout_commands.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

ErrorCode Taken(ErrorCode result) {
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return result;
}

class MasterPagesTest : public LayoutFixture {
protected:
    void ExpectUndoRedoSaveReopen(const std::string& before, const std::string& after, const char* file) {
        ASSERT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(Dump(), before);
        ASSERT_EQ(Redo(db_), kSuccess);
        EXPECT_EQ(Dump(), after);
        const std::filesystem::path path = Sandbox() / file;
        ASSERT_EQ(SaveDocumentAs(db_, path), kSuccess);
        ASSERT_EQ(CloseDocument(db_), kSuccess);
        ErrorCode error = kFailure;
        db_ = OpenDocument(path, &error);
        ASSERT_EQ(error, kSuccess);
        ASSERT_NE(db_, nullptr);
        EXPECT_EQ(Dump(), after);
    }
    InterfacePtr<IMasterPageUtils> MasterUtils() const { return Utils<IMasterPageUtils>(); }
    PMRect PasteboardBounds(UID uid) const { return Bounds(uid, kPasteboardCoordinates); }
};

TEST_F(MasterPagesTest, AppliedMastersChangeWhileOverridesStay) {
    const std::string before = Dump();
    ASSERT_EQ(MasterCmds::ApplyMaster(List({f_.page2, f_.page3}), f_.masterB), kSuccess);
    EXPECT_EQ(Get<IAppliedMaster>(f_.page2)->GetMasterSpreadUID(), f_.masterB);
    EXPECT_EQ(Get<IAppliedMaster>(f_.page3)->GetMasterSpreadUID(), f_.masterB);
    EXPECT_EQ(Get<IMasterOverrideList>(f_.page2)->FindOverride(f_.masterAFrame1, 0), 0);
    UIDList users(db_);
    MasterUtils()->GetPagesUsingMasters(List({f_.masterB}), &users);
    EXPECT_EQ(users, List({f_.page1, f_.page2, f_.page3}));
    ExpectUndoRedoSaveReopen(before, Dump(), "applied.vcd");

    // A master page may not show its own spread, nor a master based on it; nor is a frame a page.
    const std::string kept = Dump();
    EXPECT_EQ(Taken(MasterCmds::ApplyMaster(List({f_.masterAPage1}), f_.masterA)), kFailure);
    EXPECT_EQ(Taken(MasterCmds::ApplyMaster(List({f_.masterAPage1}), f_.masterB)), kFailure);
    EXPECT_EQ(Taken(MasterCmds::ApplyMaster(List({f_.unassignedFrame}), f_.masterA)), kFailure);
    EXPECT_EQ(Taken(MasterCmds::ApplyMaster(List({f_.page1}), f_.unassignedFrame)), kFailure);
    EXPECT_EQ(Dump(), kept);
    // No master at all is a master too.
    ASSERT_EQ(MasterCmds::ApplyMaster(List({f_.page1}), kInvalidUID), kSuccess);
    EXPECT_FALSE(Get<IAppliedMaster>(f_.page1)->HasMaster());
}

TEST_F(MasterPagesTest, AFrameIsOverriddenThroughTheTransformAndReverted) {
    const std::string before = Dump();
    const PMMatrix transform = MasterUtils()->GetMasterToPageTransform(Ref(f_.page3));
    EXPECT_EQ(MasterUtils()->GetMasterPage(Ref(f_.page3)), f_.masterAPage2);
    EXPECT_FALSE(MasterUtils()->IsOverridden(Ref(f_.masterAFrame2), Ref(f_.page3)));
    std::vector<UID> made;
    ASSERT_EQ(MasterCmds::Override(List({f_.masterAFrame2}), Ref(f_.page3), &made), kSuccess);
    ASSERT_EQ(made.size(), 1u);
    const UID copy = made[0];
    const PMRect want = transform.TransformBounds(PasteboardBounds(f_.masterAFrame2));
    EXPECT_TRUE(GeometryEqual(PasteboardBounds(copy).left, want.left) &&
                GeometryEqual(PasteboardBounds(copy).top, want.top) &&
                GeometryEqual(PasteboardBounds(copy).right, want.right) &&
                GeometryEqual(PasteboardBounds(copy).bottom, want.bottom))
        << PasteboardBounds(copy) << " " << want;
    // The copy keeps the master's label, lies in the master item's layer on the page's spread,
    // names its master item, and the master's list query names the copy.
    EXPECT_EQ(Get<ILabelData>(copy)->GetLabel().GetUTF8String(), "footer");
    InterfacePtr<IHierarchy> h(db_, copy);
    EXPECT_EQ(h->GetSpreadUID(), f_.spread2);
    EXPECT_EQ(Get<IMasterItemLink>(copy)->GetMasterItem().GetUID(), f_.masterAFrame2);
    UIDList overrides(db_);
    Get<IMasterItemLink>(f_.masterAFrame2)->GetOverrides(&overrides);
    EXPECT_EQ(overrides, List({copy}));
    EXPECT_TRUE(MasterUtils()->IsOverridden(Ref(f_.masterAFrame2), Ref(f_.page3)));
    const std::string overridden = Dump();
    ExpectUndoRedoSaveReopen(before, overridden, "override.vcd");

    // Overriding it there again, an item of no master, or a master the page does not show is
    // refused.
    EXPECT_EQ(Taken(MasterCmds::Override(List({f_.masterAFrame2}), Ref(f_.page3))), kFailure);
    EXPECT_EQ(Taken(MasterCmds::Override(List({f_.unassignedFrame}), Ref(f_.page3))), kFailure);
    EXPECT_EQ(Taken(MasterCmds::Override(List({f_.masterBFrame}), Ref(f_.page3))), kFailure);
    EXPECT_EQ(Dump(), overridden);

    // Reverting skips null entries; an item that is no override of the spread is refused.
    EXPECT_EQ(Taken(MasterCmds::Revert(Ref(f_.spread2), List({f_.unassignedFrame}))), kFailure);
    EXPECT_EQ(Taken(MasterCmds::Revert(Ref(f_.spread1), List({copy}))), kFailure);
    ASSERT_EQ(MasterCmds::Revert(Ref(f_.spread2), List({kInvalidUID, copy})), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(copy));
    EXPECT_FALSE(MasterUtils()->IsOverridden(Ref(f_.masterAFrame2), Ref(f_.page3)));
    ExpectUndoRedoSaveReopen(overridden, Dump(), "reverted.vcd");
}

TEST_F(MasterPagesTest, AGroupIsOverriddenWholeAndAMasterOfAMasterReachesThePage) {
    DocumentBuilder b(db_);
    const UID member1 = b.AddFrame(b.SpreadLayer(f_.masterA), PMRect(-500, 1000, -400, 1100));
    const UID member2 = b.AddFrame(b.SpreadLayer(f_.masterA), PMRect(-380, 1000, -300, 1100));
    const UID group = b.AddGroup(b.SpreadLayer(f_.masterA), {member1, member2});
    const std::string before = Dump();
    // Page 1 shows B, which is based on A: A's items reach it too. A member alone is refused.
    EXPECT_EQ(Taken(MasterCmds::Override(List({member1}), Ref(f_.page1))), kFailure);
    std::vector<UID> made;
    ASSERT_EQ(MasterCmds::Override(List({group, f_.masterBFrame}), Ref(f_.page1), &made), kSuccess);
    ASSERT_EQ(made.size(), 2u);
    InterfacePtr<IHierarchy> copy(db_, made[0]);
    ASSERT_EQ(copy->GetChildCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const UID child = copy->GetChildUID(i);
        EXPECT_NE(child, member1);
        EXPECT_NE(child, member2);
        InterfacePtr<IHierarchy> ch(db_, child);
        EXPECT_EQ(ch->GetParentUID(), made[0]);
    }
    EXPECT_EQ(Get<IMasterOverrideList>(f_.page1)->GetOverrideCount(), 2);
    EXPECT_EQ(Get<IMasterItemLink>(made[0])->GetMasterItem().GetUID(), group);
    const std::string overridden = Dump();
    ExpectUndoRedoSaveReopen(before, overridden, "group.vcd");
    // Deleting the master item leaves the override without a master link, and the file opens.
    ASSERT_EQ(LayoutCmds::Delete(Ref(group)), kSuccess);
    EXPECT_EQ(Get<IMasterItemLink>(made[0])->GetMasterItem().GetUID(), kInvalidUID);
    ExpectUndoRedoSaveReopen(overridden, Dump(), "orphan.vcd");
}

}  // namespace
