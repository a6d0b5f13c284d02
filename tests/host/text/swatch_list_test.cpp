// Swatches: the create-swatch command in the session and in documents, the colour utility's
// value of a swatch, undo, failures and persistence.
#include "host/text/swatch_list.h"

#include <gtest/gtest.h>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/session.h"
#include "host/testing/host_fixture.h"
#include "host/text/color_utils.h"

namespace {

// Creates colour swatches by command, then checks the workspace that lists them and the packed RGB
// value the colour utility gives for them. The target passed to the command decides where a swatch
// goes: to the session's workspace or to that of a document. The document test also follows one
// swatch through undo, redo, save and reopen, while the session tests cover rounding, clamping and
// failures.
class SwatchListTest : public HostFixture {
protected:
    // Processes a create-swatch command for the database of target; the new swatch, or the
    // null ref.
    UIDRef CreateSwatch(const UIDRef& target, std::vector<double> rgb) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kCreateColorSwatchCmdBoss));
        InterfacePtr<IColorData> color(cmd, IColorData::kIID);
        InterfacePtr<IUIDData> where(cmd, IUIDData::kIID);
        // The components are fractions from 0 to 1, and the vector is passed on as it is, so a
        // test can send values out of range or too few of them.
        color->SetColorData(kPMCsCalRGB, rgb);
        where->Set(target);
        // A command that succeeds but lists no swatch also ends in the null ref, which keeps the
        // first item from being read out of an empty list.
        if (ProcessCommand(cmd) != kSuccess || cmd->GetItemList()->empty()) return UIDRef();
        return cmd->GetItemList()->GetRef(0);
    }
    // -1 means there is no swatch list at all, which keeps a wrong ref apart from an empty list
    // with its 0.
    static int32_t SwatchCount(const UIDRef& workspace) {
        InterfacePtr<ISwatchList> list(workspace);
        return list ? list->GetSwatchCount() : -1;
    }
    // -2 is used when the utility itself is absent, because the utility answers -1 for what has no
    // RGB value.
    static int32_t ColorValue(const UIDRef& swatch) {
        InterfacePtr<IColorUtils> utils(static_cast<IColorUtils*>(UtilsBoss::QueryUtils(IColorUtils::kIID)));
        return utils ? utils->GetUIColorValue(swatch, 0) : -2;
    }
};

TEST_F(SwatchListTest, ASwatchMadeForTheSessionJoinsTheSessionWorkspace) {
    const UIDRef session = GetSessionWorkspaceRef();
    EXPECT_EQ(SwatchCount(session), 0);
    const UIDRef swatch = CreateSwatch(session, {218 / 255.0, 66 / 255.0, 43 / 255.0});
    ASSERT_TRUE(swatch.IsValid());
    EXPECT_EQ(swatch.GetDataBase(), GetSessionDataBase());
    EXPECT_EQ(SwatchCount(session), 1);
    InterfacePtr<ISwatchList> list(session);
    EXPECT_EQ(list->GetNthSwatchUID(0), swatch.GetUID());
    // An index past the end gives kInvalidUID.
    EXPECT_EQ(list->GetNthSwatchUID(1), kInvalidUID);
    // 218, 66 and 43 are 0xDA, 0x42 and 0x2B, with red in the highest byte.
    EXPECT_EQ(ColorValue(swatch), 0xDA422B);
}

TEST_F(SwatchListTest, ColorValuesAreRoundedAndClamped) {
    const UIDRef session = GetSessionWorkspaceRef();
    // 0.5 times 255 is 127.5, which rounds up to 128, or 0x80; cutting it off would give 0x7F.
    EXPECT_EQ(ColorValue(CreateSwatch(session, {1.0, 0.5, 0.0})), 0xFF8000);
    // 2.0 is held at 0xFF and -1.0 at 0, so neither spills into the byte beside it.
    EXPECT_EQ(ColorValue(CreateSwatch(session, {2.0, -1.0, 1 / 255.0})), 0xFF0001);
    EXPECT_EQ(ColorValue(CreateSwatch(session, {0.5, 0.5})), -1);  // not an RGB colour
    EXPECT_EQ(ColorValue(UIDRef()), -1);
    EXPECT_EQ(ColorValue(session), -1);  // no swatch
}

TEST_F(SwatchListTest, ADocumentSwatchJoinsTheDocumentWorkspaceAndIsUndone) {
    IDataBase* doc = NewDocument();
    InterfacePtr<IDocument> document(doc, doc->GetRootUID());
    const UIDRef workspace = document->GetDocWorkSpace();
    // The target is the document's root object, not its workspace; the command finds the workspace
    // from it.
    const UIDRef swatch = CreateSwatch(UIDRef(doc, doc->GetRootUID()), {0, 0, 1});
    ASSERT_TRUE(swatch.IsValid());
    EXPECT_EQ(SwatchCount(workspace), 1);
    EXPECT_EQ(SwatchCount(GetSessionWorkspaceRef()), 0);

    ASSERT_EQ(Undo(doc), kSuccess);
    EXPECT_EQ(SwatchCount(workspace), 0);
    // Undo removes the swatch object as well as its entry in the list.
    EXPECT_FALSE(doc->IsValidUID(swatch.GetUID()));
    ASSERT_EQ(Redo(doc), kSuccess);
    EXPECT_EQ(SwatchCount(workspace), 1);
    // The old ref works again, so redo brings the swatch back under the same UID.
    EXPECT_EQ(ColorValue(swatch), 0x0000FF);

    const std::filesystem::path file = Sandbox() / "swatch.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(CloseDocument(doc), kSuccess);
    IDataBase* reopened = OpenDocument(file);
    ASSERT_NE(reopened, nullptr);
    InterfacePtr<IDocument> again(reopened, reopened->GetRootUID());
    EXPECT_EQ(SwatchCount(again->GetDocWorkSpace()), 1);
    // Only the UID is taken from the old ref, because its database was closed; paired with the
    // reopened one it finds the saved swatch.
    EXPECT_EQ(ColorValue(UIDRef(reopened, swatch.GetUID())), 0x0000FF);
}

TEST_F(SwatchListTest, ACommandWithoutTargetFails) {
    EXPECT_FALSE(CreateSwatch(UIDRef(), {1, 0, 0}).IsValid());
    // Without a target the command does not fall back to the session.
    EXPECT_EQ(SwatchCount(GetSessionWorkspaceRef()), 0);
}

}  // namespace
