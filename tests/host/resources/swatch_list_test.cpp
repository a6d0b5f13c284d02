// Swatches: the built-in swatches of new workspaces, the create-swatch command in the session
// and in documents with names, kinds and tints, names from values, the colour utility's value
// of a swatch, undo, failures and persistence.
#include "host/resources/swatch_list.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/session.h"
#include "host/resources/color_utils.h"
#include "host/testing/host_fixture.h"

namespace {

// The helpers run the create-swatch command and read its effects back: the length of a workspace's
// list and the colour as one number. They work on the session and on documents alike, since a
// UIDRef carries its database.
class SwatchListTest : public HostFixture {
protected:
    // Processes a create-swatch command for the database of target; the new swatch, or the
    // null ref.
    UIDRef CreateSwatch(const UIDRef& target, std::vector<double> rgb) {
        // The input goes in through interfaces on the command itself, and the new swatch comes
        // back in its item list. Name and kind are not set here, so the command's defaults apply:
        // a process swatch named by its values.
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kCreateColorSwatchCmdBoss));
        InterfacePtr<IColorData> color(cmd, IColorData::kIID);
        InterfacePtr<IUIDData> where(cmd, IUIDData::kIID);
        color->SetColorData(kPMCsCalRGB, rgb);
        where->Set(target);
        if (ProcessCommand(cmd) != kSuccess || cmd->GetItemList()->empty()) return UIDRef();
        return cmd->GetItemList()->GetRef(0);
    }
    static int32_t SwatchCount(const UIDRef& workspace) {
        InterfacePtr<ISwatchList> list(workspace);
        // Without a swatch list the count is -1, which cannot be mistaken for an empty list.
        return list ? list->GetSwatchCount() : -1;
    }
    static int32_t ColorValue(const UIDRef& swatch) {
        InterfacePtr<IColorUtils> utils(static_cast<IColorUtils*>(UtilsBoss::QueryUtils(IColorUtils::kIID)));
        // The utility answers -1 for something without a colour value, so -2 marks a missing
        // utility.
        return utils ? utils->GetUIColorValue(swatch, 0) : -2;
    }
};

TEST_F(SwatchListTest, ASwatchMadeForTheSessionJoinsTheSessionWorkspace) {
    const UIDRef session = GetSessionWorkspaceRef();
    EXPECT_EQ(SwatchCount(session), kBuiltInSwatchCount);
    const UIDRef swatch = CreateSwatch(session, {218 / 255.0, 66 / 255.0, 43 / 255.0});
    ASSERT_TRUE(swatch.IsValid());
    EXPECT_EQ(swatch.GetDataBase(), GetSessionDataBase());
    EXPECT_EQ(SwatchCount(session), kBuiltInSwatchCount + 1);
    InterfacePtr<ISwatchList> list(session);
    // A new swatch goes to the end. Counting from 0, its index equals the number of built-ins, and
    // the next index is past the end.
    EXPECT_EQ(list->GetNthSwatchUID(kBuiltInSwatchCount), swatch.GetUID());
    EXPECT_EQ(list->GetNthSwatchUID(kBuiltInSwatchCount + 1), kInvalidUID);
    // The components are 218, 66 and 43 of 255, in hexadecimal DA, 42 and 2B, with red in the
    // highest byte.
    EXPECT_EQ(ColorValue(swatch), 0xDA422B);
}

TEST_F(SwatchListTest, ColorValuesAreRoundedAndClamped) {
    const UIDRef session = GetSessionWorkspaceRef();
    EXPECT_EQ(ColorValue(CreateSwatch(session, {1.0, 0.5, 0.0})), 0xFF8000);
    EXPECT_EQ(ColorValue(CreateSwatch(session, {2.0, -1.0, 1 / 255.0})), 0xFF0001);
    EXPECT_EQ(ColorValue(CreateSwatch(session, {0.5, 0.5})), -1);  // not an RGB colour
    EXPECT_EQ(ColorValue(UIDRef()), -1);
    EXPECT_EQ(ColorValue(session), -1);  // no swatch
}

TEST_F(SwatchListTest, ADocumentSwatchJoinsTheDocumentWorkspaceAndIsUndone) {
    IDataBase* doc = NewDocument();
    InterfacePtr<IDocument> document(doc, doc->GetRootUID());
    const UIDRef workspace = document->GetDocWorkSpace();
    // The target is the root of the document, not its workspace: the command takes the database
    // from it and finds the workspace there.
    const UIDRef swatch = CreateSwatch(UIDRef(doc, doc->GetRootUID()), {0, 0, 1});
    ASSERT_TRUE(swatch.IsValid());
    EXPECT_EQ(SwatchCount(workspace), kBuiltInSwatchCount + 1);
    EXPECT_EQ(SwatchCount(GetSessionWorkspaceRef()), kBuiltInSwatchCount);

    ASSERT_EQ(Undo(doc), kSuccess);
    EXPECT_EQ(SwatchCount(workspace), kBuiltInSwatchCount);
    // Undo takes back the object as well as the entry in the list. Redo must restore it under the
    // same UID, since the old reference is used again below.
    EXPECT_FALSE(doc->IsValidUID(swatch.GetUID()));
    ASSERT_EQ(Redo(doc), kSuccess);
    EXPECT_EQ(SwatchCount(workspace), kBuiltInSwatchCount + 1);
    EXPECT_EQ(ColorValue(swatch), 0x0000FF);

    const std::filesystem::path file = Sandbox() / "swatch.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(CloseDocument(doc), kSuccess);
    IDataBase* reopened = OpenDocument(file);
    ASSERT_NE(reopened, nullptr);
    InterfacePtr<IDocument> again(reopened, reopened->GetRootUID());
    EXPECT_EQ(SwatchCount(again->GetDocWorkSpace()), kBuiltInSwatchCount + 1);
    // The UID also survives saving and reopening, so the swatch is looked up by its old number in
    // the new database.
    EXPECT_EQ(ColorValue(UIDRef(reopened, swatch.GetUID())), 0x0000FF);
}

TEST_F(SwatchListTest, ACommandWithoutTargetFails) {
    EXPECT_FALSE(CreateSwatch(UIDRef(), {1, 0, 0}).IsValid());
    EXPECT_EQ(SwatchCount(GetSessionWorkspaceRef()), kBuiltInSwatchCount);
}

// One swatch as plain values, detached from the host objects, so that a whole workspace can be
// compared with a table.
struct SwatchLine {
    std::string name;
    SwatchKind kind;
    int32_t space;
    std::vector<double> components;
};

std::vector<SwatchLine> Swatches(const UIDRef& workspace) {
    InterfacePtr<ISwatchList> list(workspace);
    std::vector<SwatchLine> lines;
    // A workspace without a list ends the loop at once and gives no lines.
    for (int32_t i = 0; list && i < list->GetSwatchCount(); ++i) {
        InterfacePtr<ISwatchData> data(workspace.GetDataBase(), list->GetNthSwatchUID(i));
        // Asked from the swatch data: name, kind and colour are interfaces of the same object.
        InterfacePtr<IColorData> color(data, IColorData::kIID);
        lines.push_back({data->GetName().GetUTF8String(), data->GetKind(), color->GetColorSpace(),
                         color->GetColorComponents()});
    }
    return lines;
}

TEST_F(SwatchListTest, NewWorkspacesBeginWithTheBuiltInSwatches) {
    // In list order, as the comparison goes by index. None has a colour space but no components,
    // which sets it apart from Paper with its four zeros.
    const std::vector<SwatchLine> expected = {
        {"None", kNoneSwatch, kPMCsCalCMYK, {}},
        {"Paper", kPaperSwatch, kPMCsCalCMYK, {0, 0, 0, 0}},
        {"Black", kBlackSwatch, kPMCsCalCMYK, {0, 0, 0, 1}},
        {"Registration", kRegistrationSwatch, kPMCsCalCMYK, {1, 1, 1, 1}},
        {"C=100 M=0 Y=0 K=0", kProcessSwatch, kPMCsCalCMYK, {1, 0, 0, 0}},
        {"C=0 M=100 Y=0 K=0", kProcessSwatch, kPMCsCalCMYK, {0, 1, 0, 0}},
        {"C=0 M=0 Y=100 K=0", kProcessSwatch, kPMCsCalCMYK, {0, 0, 1, 0}},
        {"C=15 M=100 Y=100 K=0", kProcessSwatch, kPMCsCalCMYK, {0.15, 1, 1, 0}},
        {"C=75 M=5 Y=100 K=0", kProcessSwatch, kPMCsCalCMYK, {0.75, 0.05, 1, 0}},
        {"C=100 M=90 Y=10 K=0", kProcessSwatch, kPMCsCalCMYK, {1, 0.9, 0.1, 0}},
    };
    IDataBase* doc = NewDocument();
    InterfacePtr<IDocument> document(doc, doc->GetRootUID());
    for (const UIDRef& workspace : {GetSessionWorkspaceRef(), document->GetDocWorkSpace()}) {
        const std::vector<SwatchLine> lines = Swatches(workspace);
        ASSERT_EQ(lines.size(), expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(lines[i].name, expected[i].name);
            EXPECT_EQ(lines[i].kind, expected[i].kind);
            EXPECT_EQ(lines[i].space, expected[i].space);
            // Compared exactly, without a tolerance, so values such as 0.15 must be stored just as
            // they were given.
            EXPECT_EQ(lines[i].components, expected[i].components);
        }
    }
    // A new document is not modified, and its built-ins are no undo step.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(UndoNames(doc).empty());
}

TEST_F(SwatchListTest, SwatchesWithoutANameAreNamedByTheirValues) {
    struct Case {
        int32_t space;
        std::vector<double> components;
        const char* name;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // CMYK values count in hundredths: 0.004 gives 0, 0.006 gives 1, 0.996 gives 100, and 1.5 is
    // held at 100. RGB counts to 255. Lab values are rounded as they stand, so -127.6 becomes
    // -128. Components that do not suit the space give an empty name.
    const Case cases[] = {
        {kPMCsCalCMYK, {0.15, 1, 1, 0}, "C=15 M=100 Y=100 K=0"},
        {kPMCsCalCMYK, {0.004, 0.006, 0.996, 1.5}, "C=0 M=1 Y=100 K=100"},  // rounded, clamped
        {kPMCsCalRGB, {1, 0, 0}, "R=255 G=0 B=0"},
        {kPMCsCalRGB, {218 / 255.0, 66 / 255.0, 43 / 255.0}, "R=218 G=66 B=43"},
        {kPMCsCalRGB, {2.0, -1.0, 1 / 255.0}, "R=255 G=0 B=1"},
        {kPMCsLab, {50, 0, 0}, "L=50 a=0 b=0"},
        {kPMCsLab, {49.5, -127.6, 126.4}, "L=50 a=-128 b=126"},
        {kPMCsCalRGB, {0.5, 0.5}, ""},          // too few
        {kPMCsCalCMYK, {0, 0, 0}, ""},          // too few
        {kPMCsLab, {50, 0, nan}, ""},           // not finite
        {99, {0, 0, 0}, ""},                    // no such space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SwatchValueName(c.space, c.components).GetUTF8String(), c.name);
        EXPECT_FALSE(SwatchValueName(c.space, c.components).IsTranslatable());
    }
    // The same naming seen through the command: a swatch made without a name gets it from its
    // values, along with the defaults of no base and a tint of 100.
    const UIDRef swatch = CreateSwatch(GetSessionWorkspaceRef(), {1, 0, 0});
    InterfacePtr<ISwatchData> data(swatch);
    EXPECT_EQ(data->GetName().GetUTF8String(), "R=255 G=0 B=0");
    EXPECT_EQ(data->GetKind(), kProcessSwatch);
    EXPECT_EQ(data->GetTintBase(), kInvalidUID);
    EXPECT_EQ(data->GetTint(), 100);
}

TEST_F(SwatchListTest, TheCommandTakesNameKindAndTintAndRefusesABadTint) {
    const UIDRef session = GetSessionWorkspaceRef();
    IDataBase* db = session.GetDataBase();
    // Runs the command with a fixed magenta and the given swatch data. The result is the new UID,
    // or the invalid one if the command fails, so one comparison tells whether a case was refused.
    auto run = [&](const char* name, SwatchKind kind, UID base, double tint) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kCreateColorSwatchCmdBoss));
        InterfacePtr<IColorData> color(cmd, IColorData::kIID);
        InterfacePtr<ISwatchData> data(cmd, ISwatchData::kIID);
        InterfacePtr<IUIDData> where(cmd, IUIDData::kIID);
        color->SetColorData(kPMCsCalCMYK, {0, 1, 0, 0});
        data->Set(PMString(name), kind, base, tint);
        where->Set(session);
        return ProcessCommand(cmd) == kSuccess ? (*cmd->GetItemList())[0] : kInvalidUID;
    };
    // The base 12345 and the tint 40 mean nothing for a spot colour. They are dropped, not
    // refused, and the swatch reads back with no base and a tint of 100.
    const UID spot = run("Brand Red", kSpotSwatch, UID(12345), 40);
    ASSERT_NE(spot, kInvalidUID);
    InterfacePtr<ISwatchData> spotData(db, spot);
    EXPECT_EQ(spotData->GetName().GetUTF8String(), "Brand Red");
    EXPECT_FALSE(spotData->GetName().IsTranslatable());
    EXPECT_EQ(spotData->GetKind(), kSpotSwatch);
    EXPECT_EQ(spotData->GetTintBase(), kInvalidUID);  // only tints keep a base and a tint
    EXPECT_EQ(spotData->GetTint(), 100);
    EXPECT_EQ(FindSwatchByName(session, PMString("Brand Red")), spot);
    EXPECT_EQ(FindSwatchByName(session, PMString("brand red")), kInvalidUID);

    const UID tint = run("Brand Red 40%", kTintSwatch, spot, 40);
    ASSERT_NE(tint, kInvalidUID);
    InterfacePtr<ISwatchData> tintData(db, tint);
    EXPECT_EQ(tintData->GetTintBase(), spot);
    EXPECT_EQ(tintData->GetTint(), 40);

    // Taken before the refused cases and compared at the end, so that a failing command cannot
    // leave an entry behind in the list.
    const int32_t before = SwatchCount(session);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(run("x", kTintSwatch, kInvalidUID, 40), kInvalidUID);  // no base
    // The root is a real object, so it is not enough for a base to exist; it must be a swatch.
    EXPECT_EQ(run("x", kTintSwatch, db->GetRootUID(), 40), kInvalidUID);  // a base that is no swatch
    EXPECT_EQ(run("x", kTintSwatch, spot, 100.5), kInvalidUID);
    EXPECT_EQ(run("x", kTintSwatch, spot, -1), kInvalidUID);
    EXPECT_EQ(run("x", kTintSwatch, spot, nan), kInvalidUID);
    // The value 7 lies outside the known kinds. The other arguments would suit a plain swatch, so
    // the kind alone causes the refusal.
    EXPECT_EQ(run("x", static_cast<SwatchKind>(7), kInvalidUID, 100), kInvalidUID);
    EXPECT_EQ(SwatchCount(session), before);
}

}  // namespace
