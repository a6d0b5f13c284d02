// Master pages: applying masters (overrides stay), overriding a frame and a group through the
// master-to-page transform, the master link and its list query, refused overrides, reverting;
// each change undone, redone, saved and reopened against the outline.
#include "host/layout/master_pages.h"

#include <gtest/gtest.h>

#include <limits>

#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/session.h"
#include "host/layout/layout_commands.h"
#include "host/testing/document_file_bytes.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

// Its tests save and reopen the document through ExpectUndoRedoSaveReopen, after which db_ is
// another database object. The UIDs in f_, and those a command hands back, still name the same
// objects then, so the tests keep UIDs and fetch interfaces anew through Get and Ref.
class MasterPagesTest : public LayoutFixture {
protected:
    InterfacePtr<IMasterPageUtils> MasterUtils() const { return Utils<IMasterPageUtils>(); }
    // Pasteboard coordinates are shared by master spreads and page spreads, so a master item and
    // its copy on a page can be compared in them.
    PMRect PasteboardBounds(UID uid) const { return Bounds(uid, kPasteboardCoordinates); }
};

TEST_F(MasterPagesTest, AppliedMastersChangeWhileOverridesStay) {
    const std::string before = Dump();
    // Both pages go into one command, so the single Undo in ExpectUndoRedoSaveReopen must give
    // both their former master back.
    ASSERT_EQ(MasterCmds::ApplyMaster(List({f_.page2, f_.page3}), f_.masterB), kSuccess);
    EXPECT_EQ(Get<IAppliedMaster>(f_.page2)->GetMasterSpreadUID(), f_.masterB);
    EXPECT_EQ(Get<IAppliedMaster>(f_.page3)->GetMasterSpreadUID(), f_.masterB);
    // Page 2 holds its override of master A's frame at index 0 from the start. Applying B must
    // neither drop nor move that entry.
    EXPECT_EQ(Get<IMasterOverrideList>(f_.page2)->FindOverride(f_.masterAFrame1, 0), 0);
    UIDList users(db_);
    MasterUtils()->GetPagesUsingMasters(List({f_.masterB}), &users);
    // Page 1 is not touched by this test but shows B as the fixture builds it, so three pages are
    // expected where two were changed.
    EXPECT_EQ(users, List({f_.page1, f_.page2, f_.page3}));
    ExpectUndoRedoSaveReopen(before, Dump(), "applied.vcd");

    // A master page may not show its own spread, nor a master based on it; nor is a frame a page.
    const std::string kept = Dump();
    // Each call here fails on purpose. Taken puts the global error back to success, so that one
    // refusal does not leave its error for the next call, and the outline taken before them must
    // still match after the last.
    EXPECT_EQ(Taken(MasterCmds::ApplyMaster(List({f_.masterAPage1}), f_.masterA)), kFailure);
    EXPECT_EQ(Taken(MasterCmds::ApplyMaster(List({f_.masterAPage1}), f_.masterB)), kFailure);
    EXPECT_EQ(Taken(MasterCmds::ApplyMaster(List({f_.unassignedFrame}), f_.masterA)), kFailure);
    EXPECT_EQ(Taken(MasterCmds::ApplyMaster(List({f_.page1}), f_.unassignedFrame)), kFailure);
    EXPECT_EQ(Dump(), kept);
    // No master at all is a master too.
    ASSERT_EQ(MasterCmds::ApplyMaster(List({f_.page1}), kInvalidUID), kSuccess);
    // With kInvalidUID applied the page still carries the interface, but HasMaster answers false.
    EXPECT_FALSE(Get<IAppliedMaster>(f_.page1)->HasMaster());
}

TEST_F(MasterPagesTest, AFrameIsOverriddenThroughTheTransformAndReverted) {
    const std::string before = Dump();
    // The transform is taken before the override is made and kept as a value, so the expected
    // bounds below do not depend on what the command did.
    const PMMatrix transform = MasterUtils()->GetMasterToPageTransform(Ref(f_.page3));
    // Page 3 is the second page of its spread, so it is matched with the second page of master A.
    EXPECT_EQ(MasterUtils()->GetMasterPage(Ref(f_.page3)), f_.masterAPage2);
    EXPECT_FALSE(MasterUtils()->IsOverridden(Ref(f_.masterAFrame2), Ref(f_.page3)));
    std::vector<UID> made;
    ASSERT_EQ(MasterCmds::Override(List({f_.masterAFrame2}), Ref(f_.page3), &made), kSuccess);
    ASSERT_EQ(made.size(), 1u);
    const UID copy = made[0];
    // The master item's bounds are carried from the master's place on the pasteboard to the
    // page's. The copy has to land exactly there, at the same spot relative to its page.
    const PMRect want = transform.TransformBounds(PasteboardBounds(f_.masterAFrame2));
    // The four sides are compared with GeometryEqual and not with ==, because bounds that went
    // through matrix arithmetic may differ in their last digits.
    EXPECT_TRUE(GeometryEqual(PasteboardBounds(copy).left, want.left) &&
                GeometryEqual(PasteboardBounds(copy).top, want.top) &&
                GeometryEqual(PasteboardBounds(copy).right, want.right) &&
                GeometryEqual(PasteboardBounds(copy).bottom, want.bottom))
        << PasteboardBounds(copy) << " " << want;
    // The copy keeps the master's label, lies in the master item's layer on the page's spread,
    // names its master item, and the master's list query names the copy.
    EXPECT_EQ(Get<ILabelData>(copy)->GetLabel().GetUTF8String(), "footer");
    InterfacePtr<IHierarchy> h(db_, copy);
    // Page 3 lies on spread 2, so the copy must be found there and no longer on the master spread
    // it was copied from.
    EXPECT_EQ(h->GetSpreadUID(), f_.spread2);
    EXPECT_EQ(Get<IMasterItemLink>(copy)->GetMasterItem().GetUID(), f_.masterAFrame2);
    UIDList overrides(db_);
    // The link can be read from both ends: the copy names its master item, and the master item
    // lists its copies.
    Get<IMasterItemLink>(f_.masterAFrame2)->GetOverrides(&overrides);
    EXPECT_EQ(overrides, List({copy}));
    EXPECT_TRUE(MasterUtils()->IsOverridden(Ref(f_.masterAFrame2), Ref(f_.page3)));
    const std::string overridden = Dump();
    ExpectUndoRedoSaveReopen(before, overridden, "override.vcd");

    // Overriding it there again, an item of no master, or a master the page does not show is
    // refused.
    EXPECT_EQ(Taken(MasterCmds::Override(List({f_.masterAFrame2}), Ref(f_.page3))), kFailure);
    // The three refusals differ in their cause: the first item is already overridden on page 3,
    // the second lies on an ordinary spread, and the third belongs to master B while page 3 shows
    // A.
    EXPECT_EQ(Taken(MasterCmds::Override(List({f_.unassignedFrame}), Ref(f_.page3))), kFailure);
    EXPECT_EQ(Taken(MasterCmds::Override(List({f_.masterBFrame}), Ref(f_.page3))), kFailure);
    EXPECT_EQ(Dump(), overridden);

    // Reverting skips null entries; an item that is no override of the spread is refused.
    EXPECT_EQ(Taken(MasterCmds::Revert(Ref(f_.spread2), List({f_.unassignedFrame}))), kFailure);
    // Revert is given a spread, not a page. The copy is a real override, but it lies on spread 2,
    // so asking for it on spread 1 fails.
    EXPECT_EQ(Taken(MasterCmds::Revert(Ref(f_.spread1), List({copy}))), kFailure);
    ASSERT_EQ(MasterCmds::Revert(Ref(f_.spread2), List({kInvalidUID, copy})), kSuccess);
    // Reverting deletes the copy itself and does not merely cut its link, so its UID is no longer
    // valid.
    EXPECT_FALSE(db_->IsValidUID(copy));
    EXPECT_FALSE(MasterUtils()->IsOverridden(Ref(f_.masterAFrame2), Ref(f_.page3)));
    // The outline with the override is the earlier state here, so Undo has to bring the deleted
    // copy back with its link and place.
    ExpectUndoRedoSaveReopen(overridden, Dump(), "reverted.vcd");
}

// An override works on whole top-level items. This test covers an item with children, a page
// reaching master A by way of B, and what is left of an override once its master item is gone.
TEST_F(MasterPagesTest, AGroupIsOverriddenWholeAndAMasterOfAMasterReachesThePage) {
    DocumentBuilder b(db_);
    const UID member1 = b.AddFrame(b.SpreadLayer(f_.masterA), PMRect(-500, 1000, -400, 1100));
    const UID member2 = b.AddFrame(b.SpreadLayer(f_.masterA), PMRect(-380, 1000, -300, 1100));
    const UID group = b.AddGroup(b.SpreadLayer(f_.masterA), {member1, member2});
    // The outline is taken after the builder has added the group, so that undoing the override
    // leads back to a document that already has it.
    const std::string before = Dump();
    // Page 1 shows B, which is based on A: A's items reach it too. A member alone is refused.
    EXPECT_EQ(Taken(MasterCmds::Override(List({member1}), Ref(f_.page1))), kFailure);
    std::vector<UID> made;
    // One command takes items of two masters, the group from A and the frame from B. The new UIDs
    // come in the order of the list, so made[0] is the copy of the group.
    ASSERT_EQ(MasterCmds::Override(List({group, f_.masterBFrame}), Ref(f_.page1), &made), kSuccess);
    ASSERT_EQ(made.size(), 2u);
    InterfacePtr<IHierarchy> copy(db_, made[0]);
    ASSERT_EQ(copy->GetChildCount(), 2);
    // The members must be new objects parented to the copied group. If the copy pointed at the
    // master's own frames, two groups would claim the same children.
    for (int32_t i = 0; i < 2; ++i) {
        const UID child = copy->GetChildUID(i);
        EXPECT_NE(child, member1);
        EXPECT_NE(child, member2);
        InterfacePtr<IHierarchy> ch(db_, child);
        EXPECT_EQ(ch->GetParentUID(), made[0]);
    }
    // Only the group and the frame are entered as overrides. The two copied members do not count,
    // or this would be 4.
    EXPECT_EQ(Get<IMasterOverrideList>(f_.page1)->GetOverrideCount(), 2);
    EXPECT_EQ(Get<IMasterItemLink>(made[0])->GetMasterItem().GetUID(), group);
    const std::string overridden = Dump();
    ExpectUndoRedoSaveReopen(before, overridden, "group.vcd");
    // Deleting the master item leaves the override without a master link, and the file opens.
    ASSERT_EQ(LayoutCmds::Delete(Ref(group)), kSuccess);
    // The copy on the page outlives its master item, and its link reads as kInvalidUID instead of
    // naming a deleted object.
    EXPECT_EQ(Get<IMasterItemLink>(made[0])->GetMasterItem().GetUID(), kInvalidUID);
    ExpectUndoRedoSaveReopen(overridden, Dump(), "orphan.vcd");
}

// Known values are saved, the file is parsed into memory, and each case changes one record and
// names the error code, object and implementation the refusal must report. The unchanged file is
// opened first, so that a refusal can be put down to the damage alone.
TEST_F(MasterPagesTest, DamagedPageSetupRecordsAreRefused) {
    namespace dfb = document_file_bytes;
    InterfacePtr<IDocument> doc(db_, Root());
    const UID workspace = doc->GetDocWorkSpace().GetUID();
    Get<IPagesPerSpread>(workspace)->SetPagesPerSpread(2);
    // The interface ID is given explicitly, because IBoolData is a general interface and its own
    // ID would not say which setting is meant.
    InterfacePtr<IBoolData>(db_, workspace, kIID_IDELETEEMPTYPAGESPREF)->Set(true);
    // A single section is set, so the byte offsets used below are those of the first entry: the
    // page's UID at byte 4 and the starting number, 5 here, at byte 8.
    Get<ISectionList>(Root())->SetSection(f_.page2, 5);
    Get<ISpreadBinding>(f_.spread2)->SetBinding(1);
    Get<IMargins>(f_.page1)->SetMargins(1, 2, 3, 4);
    Get<IColumns>(f_.page1)->SetColumns(2, 6);
    Get<IMasterItemLink>(f_.overrideFrame)->SetMasterItem(f_.masterAFrame1);
    const std::filesystem::path file = Sandbox() / "setup.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    std::optional<dfb::File> parsed = dfb::Parse(dfb::ReadFile(file));
    ASSERT_TRUE(parsed);
    // The records as saved open again.
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);

    // Returns the record's bytes by reference, so that the cases change the parsed file in place.
    auto image = [](dfb::File& f, UID uid, ImplementationID impl) -> std::string& {
        dfb::Object* o = f.Find(uid.Get());
        EXPECT_NE(o, nullptr) << uid.Get();
        return o->images[impl.Get()];
    };
    // Builds a change to be run later. The returned function captures by value, since uid, impl,
    // at and v are gone by the time a case is run.
    auto setU32 = [&](UID uid, ImplementationID impl, std::size_t at, uint32_t v) {
        return [=](dfb::File& f) { dfb::SetU32(image(f, uid, impl), at, v); };
    };
    // A real takes 8 bytes, so replacing 8 at offset 0 changes the first margin and at offset 8
    // the second, and the record keeps its length.
    auto setReal = [&](UID uid, ImplementationID impl, std::size_t at, double v) {
        return [=](dfb::File& f) { image(f, uid, impl).replace(at, 8, dfb::Real(v)); };
    };
    const UID root = Root();
    const std::vector<std::pair<UID, ImplementationID>> records = {
        {workspace, kPersistPagesPerSpreadImpl}, {workspace, kPersistDeleteEmptyPagesPrefImpl},
        {root, kPersistSectionListImpl},         {f_.spread2, kPersistSpreadBindingImpl},
        {f_.page1, kPersistMarginsImpl},         {f_.page1, kPersistColumnsImpl},
        {f_.overrideFrame, kPersistMasterItemLinkImpl},
    };
    std::vector<DamageCase> cases;
    // Every record gets two cases of wrong length. One byte too few must be reported as unreadable
    // and one too many as left over, so a reader that ignores trailing bytes would fail here.
    for (const auto& [uid, impl] : records) {
        const std::string name = "object " + std::to_string(uid.Get()) + ", record " + std::to_string(impl.Get());
        cases.push_back({name + " cut by a byte", [=](dfb::File& f) { image(f, uid, impl).pop_back(); },
                         {"record.unreadable", uid, impl}});
        cases.push_back({name + " with a byte left over", [=](dfb::File& f) { image(f, uid, impl) += 'x'; },
                         {"record.left-over", uid, impl}});
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    cases.push_back({"no pages per spread", setU32(workspace, kPersistPagesPerSpreadImpl, 0, 0),
                     {"record.value", workspace, kPersistPagesPerSpreadImpl}});
    // The value 0 above and 11 here are both out of range, while the 2 that was saved opens.
    cases.push_back({"eleven pages per spread", setU32(workspace, kPersistPagesPerSpreadImpl, 0, 11),
                     {"record.value", workspace, kPersistPagesPerSpreadImpl}});
    cases.push_back({"a section starting at 0", setU32(root, kPersistSectionListImpl, 8, 0),
                     {"record.value", root, kPersistSectionListImpl}});
    // The UID put in belongs to a live object, so the record itself reads well. What fails is the
    // check of what it refers to, which is why the code is layout.reference and not record.value.
    cases.push_back({"a section at a frame", setU32(root, kPersistSectionListImpl, 4, f_.unassignedFrame.Get()),
                     {"layout.reference", root, kPersistSectionListImpl}});
    cases.push_back({"a section at a master page", setU32(root, kPersistSectionListImpl, 4, f_.masterAPage1.Get()),
                     {"layout.reference", root, kPersistSectionListImpl}});
    // Read as a signed 32-bit number, 0xFFFFFFFE is -2.
    cases.push_back({"a binding below -1", setU32(f_.spread2, kPersistSpreadBindingImpl, 0, 0xFFFFFFFE),
                     {"record.value", f_.spread2, kPersistSpreadBindingImpl}});
    // NaN compares false with every number, so a test for negative margins alone would let it
    // pass. It needs a case of its own.
    cases.push_back({"a margin that is no number", setReal(f_.page1, kPersistMarginsImpl, 0, nan),
                     {"record.value", f_.page1, kPersistMarginsImpl}});
    cases.push_back({"a negative margin", setReal(f_.page1, kPersistMarginsImpl, 8, -1),
                     {"record.value", f_.page1, kPersistMarginsImpl}});
    cases.push_back({"no columns", setU32(f_.page1, kPersistColumnsImpl, 0, 0),
                     {"record.value", f_.page1, kPersistColumnsImpl}});
    // The link sits at the start of the record. Page 1 exists but is no master item, so this too
    // is a reference error.
    cases.push_back({"a master link to a page", setU32(f_.overrideFrame, kPersistMasterItemLinkImpl, 0, f_.page1.Get()),
                     {"layout.reference", f_.overrideFrame, kPersistMasterItemLinkImpl}});
    ExpectEachDamageRefused(*parsed, cases);
}

}  // namespace
