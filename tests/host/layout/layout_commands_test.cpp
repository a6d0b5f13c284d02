// The layout commands: each command on plain, rotated, skewed, mirrored and nested items
// against bounds in all four spaces (computed by an independent affine oracle), undo and redo
// against the document's outline, the failures that change nothing, the announcements, and
// the commands' own cases (delete, centre content, compound, lock, names).
#include "host/layout/layout_commands.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/testing/command_recorder.h"
#include "host/testing/notification_recorder.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

// Each side is compared on its own within 1e-6, which absorbs rounding from the matrix products. A
// mismatch names the space and prints the whole rectangle, so one bad side can be read in its
// context.
void ExpectRect(const PMRect& got, const PMRect& want, const char* space) {
    EXPECT_NEAR(got.left, want.left, 1e-6) << space << " " << got;
    EXPECT_NEAR(got.top, want.top, 1e-6) << space << " " << got;
    EXPECT_NEAR(got.right, want.right, 1e-6) << space << " " << got;
    EXPECT_NEAR(got.bottom, want.bottom, 1e-6) << space << " " << got;
}

// Five items with the inner rectangle (0, 0, 100, 50) on the first spread: plain, rotated by
// 90 degrees, skewed, mirrored, and one inside a group that doubles and moves its members.
class GeometryCommandsTest : public HostFixture {
protected:
    // The document is built straight through DocumentBuilder and not by commands, so the undo
    // history is still empty when a test body starts. BadDataFailsWithoutChange relies on that.
    void SetUp() override {
        HostFixture::SetUp();
        db_ = NewDocument("Shapes");
        DocumentBuilder b(db_);
        b.AddLayer("Layer 1");
        const UID spread = b.AddSpread(1);
        const UID layer = b.SpreadLayer(spread);
        const PMRect r(0, 0, 100, 50);
        items_["plain"] = b.AddRectangle(layer, r);
        b.SetMatrix(items_["plain"], PMMatrix::Translation(100, 100));
        items_["rotated"] = b.AddRectangle(layer, r);
        // The left factor applies first: the item turns about its own origin and is then moved. An
        // inner point (x, y) lands at (300 - y, 100 + x), so the bounds become (250, 100, 300,
        // 200) and inner (0, 0) ends at their top-right corner.
        b.SetMatrix(items_["rotated"], PMMatrix::Rotation(90) * PMMatrix::Translation(300, 100));
        items_["skewed"] = b.AddRectangle(layer, r);
        // The third entry adds half of y to x: (x, y) goes to (100 + x + 0.5y, 300 + y). The
        // bounds are therefore 125 wide, from 100 to 225, although the item itself is 100 wide.
        b.SetMatrix(items_["skewed"], PMMatrix(1, 0, 0.5, 1, 100, 300));
        items_["mirrored"] = b.AddRectangle(layer, r);
        // The negative first entry flips x, so inner (0, 0) lands at (300, 300), the top-right
        // corner of bounds that run from 200 to 300. This is where the top-left corner and the
        // image of the origin differ without any rotation.
        b.SetMatrix(items_["mirrored"], PMMatrix(-1, 0, 0, 1, 300, 300));
        items_["nested"] = b.AddRectangle(layer, r);
        b.SetMatrix(items_["nested"], PMMatrix::Translation(10, 10));
        // The nested item's own matrix and the group's combine to (20 + 2x, 520 + 2y). Its parent
        // bounds (10, 10, 110, 60) are thus (20, 520, 220, 620) on the pasteboard, which makes
        // parent and pasteboard results differ in the table.
        const UID group = b.AddGroup(layer, {items_["nested"]});
        b.SetMatrix(group, PMMatrix(2, 0, 0, 2, 0, 500));
    }

    // The lookup uses at(), so a misspelt item name throws instead of quietly adding an entry,
    // which operator[] would do.
    UIDList One(const std::string& item) const { return UIDList(UIDRef(db_, items_.at(item))); }
    // The bounds are worked out anew on each call from the item's geometry, so a call after a
    // command, an undo or a redo sees the state of that moment.
    PMRect Bounds(const std::string& item, PMCoordinateSpace space) const {
        InterfacePtr<IGeometry> g(db_, items_.at(item));
        return InnerBoundsIn(g, space);
    }

    IDataBase* db_ = nullptr;
    // The keys are the item names used in kCases and kReferences, so a new item needs the same
    // spelling in all three places.
    std::map<std::string, UID> items_;
};

// One row of the table: an item, a command name that RunCommand knows, and the bounds expected
// afterwards. For a row with succeeds false the four rectangles stay empty and are not read.
struct CommandCase {
    const char* item;
    const char* command;
    bool succeeds;
    // The same inner rectangle seen in four spaces. Parent differs from spread for the nested
    // item, whose group doubles and shifts it; spread and pasteboard agree in each row, as the
    // items lie on the first spread.
    PMRect inner, parent, spread, pasteboard;
};

// Reference points: the top-left corner of the item's pasteboard bounds (scaling) and the
// pasteboard image of its inner (0, 0) (resizing), as the oracle took them.
const std::map<std::string, std::pair<PMPoint, PMPoint>> kReferences = {
    {"plain", {{100, 100}, {100, 100}}},   {"rotated", {{250, 100}, {300, 100}}},
    {"skewed", {{100, 300}, {100, 300}}},  {"mirrored", {{200, 300}, {300, 300}}},
    {"nested", {{20, 520}, {20, 520}}},
};

// Turns a row's command name into one call with fixed arguments, so the expected numbers in kCases
// hold for just these arguments: a change here needs new rows there. A name that matches no branch
// gives kFailure.
ErrorCode RunCommand(const std::string& command, const UIDList& items, const std::string& item) {
    const auto& [topLeft, origin] = kReferences.at(item);
    // The offset is in pasteboard units. For the nested item, (10, 20) becomes (5, 10) in its
    // parent, because the group doubles: parent left goes from 10 to 15 and top from 10 to 20.
    if (command == "Move") return LayoutCmds::Transform(items, PMMatrix::Translation(10, 20));
    // The top-left corner of the pasteboard bounds stays fixed. The rotated item goes from (250,
    // 100, 300, 200) to (250, 100, 350, 300).
    if (command == "Scale") return LayoutCmds::Transform(items, PMMatrix::Scaling(2, 2), topLeft);
    // With both flags true the factors become the item's own scale, along its own axes and
    // relative to its parent. The rotated item ends 12.5 wide and 50 high, since its 100 side now
    // runs down the page; the nested one measures 50 by 12.5 in its group, and so 100 by 25 on the
    // pasteboard.
    if (command == "AbsoluteScale")
        return LayoutCmds::Transform(items, PMMatrix::Scaling(0.5, 0.25), topLeft, kPasteboardCoordinates, true, true);
    // A quarter turn about (200, 200) sends (x, y) to (400 - y, x). The nested item's (20, 520,
    // 220, 620) becomes (-220, 20, -120, 220), and undoing the group's matrix gives the parent
    // bounds (-110, -240, -60, -140).
    if (command == "Rotate") return LayoutCmds::Transform(items, PMMatrix::Rotation(90), PMPoint(200, 200));
    // The rectangle is in parent coordinates, and the inner bounds change while the matrix stays.
    // For the mirrored item x = 300 - inner x, so 20 to 220 needs inner 280 to 80. The rotated and
    // skewed items are refused, as their sides do not run along the parent's axes.
    if (command == "SetBounds") return LayoutCmds::SetBounds(items, {PMRect(20, 30, 220, 130)});
    // The size is the inner one: the nested item becomes 200 by 100 inside and 400 by 200 on the
    // pasteboard. Inner (0, 0) is the point held still, so the mirrored item grows leftwards from
    // x = 300.
    if (command == "Resize") return LayoutCmds::Resize(items, 200, 100, origin);
    // The point that arrives at (400, 400) is the image of inner (0, 0), not the corner of the
    // bounds. The rotated item therefore ends at (350, 400, 400, 500).
    if (command == "MoveTo") return LayoutCmds::MoveTo(items, {PMPoint(400, 400)});
    // The new matrix replaces the item's own one, rotation, skew and mirroring included, so each
    // item ends with parent bounds (5, 5, 105, 55). The group's matrix still applies on top for
    // the nested item.
    if (command == "SetMatrix") return LayoutCmds::SetMatrix(items, {PMMatrix::Translation(5, 5)});
    return kFailure;
}

// From tests/host/layout's affine oracle (plain Python over the same rules).
const CommandCase kCases[] = {
    {"plain", "Move", true, {0, 0, 100, 50}, {110, 120, 210, 170}, {110, 120, 210, 170}, {110, 120, 210, 170}},
    {"plain", "Scale", true, {0, 0, 100, 50}, {100, 100, 300, 200}, {100, 100, 300, 200}, {100, 100, 300, 200}},
    {"plain", "AbsoluteScale", true, {0, 0, 100, 50}, {100, 100, 150, 112.5}, {100, 100, 150, 112.5}, {100, 100, 150, 112.5}},
    {"plain", "Rotate", true, {0, 0, 100, 50}, {250, 100, 300, 200}, {250, 100, 300, 200}, {250, 100, 300, 200}},
    {"plain", "SetBounds", true, {-80, -70, 120, 30}, {20, 30, 220, 130}, {20, 30, 220, 130}, {20, 30, 220, 130}},
    {"plain", "Resize", true, {0, 0, 200, 100}, {100, 100, 300, 200}, {100, 100, 300, 200}, {100, 100, 300, 200}},
    {"plain", "MoveTo", true, {0, 0, 100, 50}, {400, 400, 500, 450}, {400, 400, 500, 450}, {400, 400, 500, 450}},
    {"plain", "SetMatrix", true, {0, 0, 100, 50}, {5, 5, 105, 55}, {5, 5, 105, 55}, {5, 5, 105, 55}},
    {"rotated", "Move", true, {0, 0, 100, 50}, {260, 120, 310, 220}, {260, 120, 310, 220}, {260, 120, 310, 220}},
    {"rotated", "Scale", true, {0, 0, 100, 50}, {250, 100, 350, 300}, {250, 100, 350, 300}, {250, 100, 350, 300}},
    {"rotated", "AbsoluteScale", true, {0, 0, 100, 50}, {250, 100, 262.5, 150}, {250, 100, 262.5, 150}, {250, 100, 262.5, 150}},
    {"rotated", "Rotate", true, {0, 0, 100, 50}, {200, 250, 300, 300}, {200, 250, 300, 300}, {200, 250, 300, 300}},
    {"rotated", "SetBounds", false, {}, {}, {}, {}},
    {"rotated", "Resize", true, {0, 0, 200, 100}, {200, 100, 300, 300}, {200, 100, 300, 300}, {200, 100, 300, 300}},
    {"rotated", "MoveTo", true, {0, 0, 100, 50}, {350, 400, 400, 500}, {350, 400, 400, 500}, {350, 400, 400, 500}},
    {"rotated", "SetMatrix", true, {0, 0, 100, 50}, {5, 5, 105, 55}, {5, 5, 105, 55}, {5, 5, 105, 55}},
    {"skewed", "Move", true, {0, 0, 100, 50}, {110, 320, 235, 370}, {110, 320, 235, 370}, {110, 320, 235, 370}},
    {"skewed", "Scale", true, {0, 0, 100, 50}, {100, 300, 350, 400}, {100, 300, 350, 400}, {100, 300, 350, 400}},
    {"skewed", "AbsoluteScale", true, {0, 0, 100, 50}, {100, 300, 156.25, 312.5}, {100, 300, 156.25, 312.5}, {100, 300, 156.25, 312.5}},
    {"skewed", "Rotate", true, {0, 0, 100, 50}, {50, 100, 100, 225}, {50, 100, 100, 225}, {50, 100, 100, 225}},
    {"skewed", "SetBounds", false, {}, {}, {}, {}},
    {"skewed", "Resize", true, {0, 0, 200, 100}, {100, 300, 350, 400}, {100, 300, 350, 400}, {100, 300, 350, 400}},
    {"skewed", "MoveTo", true, {0, 0, 100, 50}, {400, 400, 525, 450}, {400, 400, 525, 450}, {400, 400, 525, 450}},
    {"skewed", "SetMatrix", true, {0, 0, 100, 50}, {5, 5, 105, 55}, {5, 5, 105, 55}, {5, 5, 105, 55}},
    {"mirrored", "Move", true, {0, 0, 100, 50}, {210, 320, 310, 370}, {210, 320, 310, 370}, {210, 320, 310, 370}},
    {"mirrored", "Scale", true, {0, 0, 100, 50}, {200, 300, 400, 400}, {200, 300, 400, 400}, {200, 300, 400, 400}},
    {"mirrored", "AbsoluteScale", true, {0, 0, 100, 50}, {200, 287.5, 250, 300}, {200, 287.5, 250, 300}, {200, 287.5, 250, 300}},
    {"mirrored", "Rotate", true, {0, 0, 100, 50}, {50, 200, 100, 300}, {50, 200, 100, 300}, {50, 200, 100, 300}},
    {"mirrored", "SetBounds", true, {80, -270, 280, -170}, {20, 30, 220, 130}, {20, 30, 220, 130}, {20, 30, 220, 130}},
    {"mirrored", "Resize", true, {0, 0, 200, 100}, {100, 300, 300, 400}, {100, 300, 300, 400}, {100, 300, 300, 400}},
    {"mirrored", "MoveTo", true, {0, 0, 100, 50}, {300, 400, 400, 450}, {300, 400, 400, 450}, {300, 400, 400, 450}},
    {"mirrored", "SetMatrix", true, {0, 0, 100, 50}, {5, 5, 105, 55}, {5, 5, 105, 55}, {5, 5, 105, 55}},
    {"nested", "Move", true, {0, 0, 100, 50}, {15, 20, 115, 70}, {30, 540, 230, 640}, {30, 540, 230, 640}},
    {"nested", "Scale", true, {0, 0, 100, 50}, {10, 10, 210, 110}, {20, 520, 420, 720}, {20, 520, 420, 720}},
    {"nested", "AbsoluteScale", true, {0, 0, 100, 50}, {10, 10, 60, 22.5}, {20, 520, 120, 545}, {20, 520, 120, 545}},
    {"nested", "Rotate", true, {0, 0, 100, 50}, {-110, -240, -60, -140}, {-220, 20, -120, 220}, {-220, 20, -120, 220}},
    {"nested", "SetBounds", true, {10, 20, 210, 120}, {20, 30, 220, 130}, {40, 560, 440, 760}, {40, 560, 440, 760}},
    {"nested", "Resize", true, {0, 0, 200, 100}, {10, 10, 210, 110}, {20, 520, 420, 720}, {20, 520, 420, 720}},
    {"nested", "MoveTo", true, {0, 0, 100, 50}, {200, -50, 300, 0}, {400, 400, 600, 500}, {400, 400, 600, 500}},
    {"nested", "SetMatrix", true, {0, 0, 100, 50}, {5, 5, 105, 55}, {10, 510, 210, 610}, {10, 510, 210, 610}},
};

// All rows share one document. Each successful row ends undone and each failing row must leave no
// trace, so the next row starts from the same state; the table's numbers depend on that.
TEST_F(GeometryCommandsTest, EachCommandGivesTheTabledBoundsAndUndoAndRedoRestoreTheOutline) {
    for (const CommandCase& c : kCases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.command);
        const std::string before = DumpDocument(db_);
        // Counted before the command so that a failing row can show that it added no undo step,
        // besides leaving the outline as it was.
        const std::size_t steps = static_cast<DataBase*>(db_)->History().undo.size();
        const ErrorCode result = Taken(RunCommand(c.command, One(c.item), c.item));
        if (!c.succeeds) {
            EXPECT_EQ(result, kFailure);
            EXPECT_EQ(DumpDocument(db_), before);
            EXPECT_EQ(static_cast<DataBase*>(db_)->History().undo.size(), steps);
            continue;
        }
        ASSERT_EQ(result, kSuccess);
        ExpectRect(Bounds(c.item, kInnerCoordinates), c.inner, "inner");
        ExpectRect(Bounds(c.item, kParentCoordinates), c.parent, "parent");
        ExpectRect(Bounds(c.item, kSpreadCoordinates), c.spread, "spread");
        ExpectRect(Bounds(c.item, kPasteboardCoordinates), c.pasteboard, "pasteboard");
        const std::string after = DumpDocument(db_);
        // Without a visible change the undo and redo comparisons below would hold for a command
        // that did nothing.
        EXPECT_NE(after, before);
        ASSERT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(DumpDocument(db_), before);
        ASSERT_EQ(Redo(db_), kSuccess);
        EXPECT_EQ(DumpDocument(db_), after);
        // The redo check left the command applied; this last undo puts the item back for the next
        // row.
        ASSERT_EQ(Undo(db_), kSuccess);
    }
}

// Both items in the list are unlocked and take each of these commands with good data, as the table
// shows, so the failure comes from the data alone. One singular case hides in its numbers: the
// matrix (1, 2, 2, 4) has determinant 1 * 4 - 2 * 2 = 0.
TEST_F(GeometryCommandsTest, BadDataFailsWithoutChange) {
    const std::string before = DumpDocument(db_);
    UIDList two = One("plain");
    two.push_back(items_["mirrored"]);
    const std::vector<std::pair<const char*, std::function<ErrorCode()>>> cases = {
        {"a singular matrix", [&] { return LayoutCmds::Transform(two, PMMatrix::Scaling(0, 1)); }},
        {"absolute scale to zero", [&] {
             // A zero factor would flatten the item in x and leave a matrix that has no inverse.
             return LayoutCmds::Transform(two, PMMatrix(0, 0, 0, 1, 0, 0), PMPoint(), kPasteboardCoordinates, true, false);
         }},
        {"two points for three items", [&] {
             // One point may serve several items, as the announcement test does with two. Two
             // points for three items match neither the single value nor the item count.
             UIDList three = two;
             three.push_back(items_["skewed"]);
             return LayoutCmds::MoveTo(three, {PMPoint(1, 1), PMPoint(2, 2)});
         }},
        {"no matrix", [&] { return LayoutCmds::SetMatrix(two, {}); }},
        {"a matrix that cannot be inverted", [&] { return LayoutCmds::SetMatrix(two, {PMMatrix(1, 2, 2, 4, 0, 0)}); }},
        {"bounds with a negative width", [&] { return LayoutCmds::SetBounds(two, {PMRect(10, 0, 0, 10)}); }},
        {"a width of 0", [&] { return LayoutCmds::Resize(two, 0, 50, PMPoint()); }},
        {"a negative height", [&] { return LayoutCmds::Resize(two, 100, -5, PMPoint()); }},
        {"a factor other than 1", [&] {
             // Built by hand because the helper calls in these tests pass rectangles alone, while
             // this case has to set the factor, here 2.0, in the command's data.
             InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetBoundsCmdBoss));
             InterfacePtr<ISetBoundsCmdData> data(cmd, ISetBoundsCmdData::kIID);
             data->SetBoundsData({PMRect(0, 0, 10, 10)}, kParentCoordinates, 2.0, 1);
             cmd->SetItemList(two);
             return CmdUtils::ProcessCommand(cmd);
         }},
        {"a size measured in parent coordinates", [&] {
             InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kResizeItemsCmdBoss));
             InterfacePtr<IResizeCmdData> data(cmd, IResizeCmdData::kIID);
             // The compound test makes the same call with kInnerCoordinates and succeeds; here the
             // coordinate space is the reason for the refusal.
             data->SetResizeData(10, 10, kParentCoordinates, PMPoint());
             cmd->SetItemList(two);
             return CmdUtils::ProcessCommand(cmd);
         }},
    };
    for (const auto& [what, run] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(Taken(run()), kFailure);
        EXPECT_EQ(DumpDocument(db_), before);
    }
    // Checked once for all cases: none of the failures left a step behind, and neither did
    // building the document.
    EXPECT_TRUE(static_cast<DataBase*>(db_)->History().undo.empty());
}

// A zero height cannot be scaled to another height, so a line may change its length but not gain a
// height. This differs from the width of 0 refused above, where the items have a real width to
// lose.
TEST_F(GeometryCommandsTest, ResizingALineKeepsItsZeroHeightAndRefusesToGiveItOne) {
    DocumentBuilder b(db_);
    InterfacePtr<IHierarchy> plain(db_, items_["plain"]);
    // The line goes next to the plain rectangle and gets no matrix here, so its parent and inner
    // coordinates agree below and a rectangle given to SetBounds can be compared with the inner
    // bounds directly.
    const UID line = b.AddLine(plain->GetParentUID(), PMPoint(0, 10), PMPoint(100, 10));
    const UIDList items(UIDRef(db_, line));
    // The reference is the line's left end. Width 100 becomes 50 from there, which gives (0, 10,
    // 50, 10); the height of 0 is accepted because the line already has it.
    ASSERT_EQ(Taken(LayoutCmds::Resize(items, 50, 0, PMPoint(0, 10))), kSuccess);
    InterfacePtr<IGeometry> g(db_, line);
    ExpectRect(g->GetInnerBounds(), PMRect(0, 10, 50, 10), "inner");
    EXPECT_EQ(Taken(LayoutCmds::Resize(items, 50, 20, PMPoint(0, 10))), kFailure);
    ExpectRect(g->GetInnerBounds(), PMRect(0, 10, 50, 10), "inner");
    // Set bounds of a zero height stays possible; a height is refused.
    EXPECT_EQ(Taken(LayoutCmds::SetBounds(items, {PMRect(0, 40, 80, 40)})), kSuccess);
    ExpectRect(g->GetInnerBounds(), PMRect(0, 40, 80, 40), "inner");
    EXPECT_EQ(Taken(LayoutCmds::SetBounds(items, {PMRect(0, 40, 80, 60)})), kFailure);
}

class LayoutCommandsTest : public LayoutFixture {
protected:
    ErrorCode Run(ErrorCode result) { return Taken(result); }
};

// Runs each command against each kind of target that must be refused, sixteen and more pairs in a
// row on one document, with the outline compared after each pair so that a partial change is
// caught where it happens.
TEST_F(LayoutCommandsTest, AbsentLockedAndLockedLayerItemsFailEveryCommandWithoutChange) {
    DocumentBuilder(db_).SetLocked(f_.unassignedFrame, true);
    // The locked item comes second, after a frame that is free to change. A command that worked
    // item by item without checking the whole list first, or taking its changes back, would show
    // up as a changed first frame.
    const std::vector<std::pair<const char*, UIDList>> targets = {
        {"an absent item", List({UID(9999)})},
        {"a page", List({f_.page1})},
        {"a locked item", List({f_.groupFrames[0], f_.unassignedFrame})},
        {"an item on a locked layer", List({f_.backFrame})},
    };
    const std::vector<std::pair<const char*, std::function<ErrorCode(const UIDList&)>>> commands = {
        {"transform", [](const UIDList& l) { return LayoutCmds::Transform(l, PMMatrix::Translation(1, 1)); }},
        {"set bounds", [](const UIDList& l) { return LayoutCmds::SetBounds(l, {PMRect(0, 0, 10, 10)}); }},
        {"resize", [](const UIDList& l) { return LayoutCmds::Resize(l, 10, 10, PMPoint()); }},
        {"move to", [](const UIDList& l) { return LayoutCmds::MoveTo(l, {PMPoint()}); }},
        {"set matrix", [](const UIDList& l) { return LayoutCmds::SetMatrix(l, {PMMatrix()}); }},
        {"centre content", [](const UIDList& l) { return LayoutCmds::CenterContent(l); }},
        {"delete", [](const UIDList& l) {
             // The command is built directly so that it takes a whole list like the others; the
             // other tests call LayoutCmds::Delete with a single reference.
             InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeletePageItemCmdBoss));
             cmd->SetItemList(l);
             return CmdUtils::ProcessCommand(cmd);
         }},
    };
    // Taken after the frame was locked, so the lock belongs to the state that must survive.
    const std::string before = Dump();
    for (const auto& [target, items] : targets) {
        for (const auto& [name, run] : commands) {
            SCOPED_TRACE(std::string(name) + " on " + target);
            EXPECT_EQ(Run(run(items)), kFailure);
            EXPECT_EQ(Dump(), before);
        }
    }
    // Lock and name work on locked items and on locked layers; an absent item fails them.
    EXPECT_EQ(Run(LayoutCmds::SetName(List({f_.unassignedFrame, f_.backFrame}), "kept")), kSuccess);
    EXPECT_EQ(Get<IPageItemName>(f_.backFrame)->GetName().GetUTF8String(), "kept");
    EXPECT_EQ(Run(LayoutCmds::SetLock(List({f_.backFrame}), true)), kSuccess);
    EXPECT_EQ(Get<IItemLockData>(f_.backFrame)->IsLocked(), 1);
    EXPECT_EQ(Run(LayoutCmds::SetName(List({UID(9999)}), "x")), kFailure);
    // A page is a valid object but not a page item, so it is refused here just as it is by the
    // geometry commands above.
    EXPECT_EQ(Run(LayoutCmds::SetLock(List({f_.page1}), true)), kFailure);
}

// The name is set first because the lock makes no undo step of its own: it needs an earlier step
// to join. Two commands therefore leave one entry in the undo list, and a single undo takes back
// both.
TEST_F(LayoutCommandsTest, LockIsNotUndoableAndNameIs) {
    ASSERT_EQ(Run(LayoutCmds::SetName(List({f_.imageFrame}), "Picture")), kSuccess);
    ASSERT_EQ(Run(LayoutCmds::SetLock(List({f_.imageFrame}), true)), kSuccess);
    EXPECT_EQ(UndoNames(db_).size(), 1u);
    ASSERT_EQ(Undo(db_), kSuccess);
    // The lock joined the name's step: both go together.
    EXPECT_EQ(Get<IPageItemName>(f_.imageFrame)->GetName().GetUTF8String(), "");
    EXPECT_EQ(Get<IItemLockData>(f_.imageFrame)->IsLocked(), 0);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Get<IItemLockData>(f_.imageFrame)->IsLocked(), 1);
    // Locked, it can be unlocked, but not moved.
    EXPECT_EQ(Run(LayoutCmds::Transform(List({f_.imageFrame}), PMMatrix::Translation(1, 0))), kFailure);
    // Unlocking has to work on a locked item, or a lock could not be lifted by this command. The
    // same move that failed just before then succeeds.
    ASSERT_EQ(Run(LayoutCmds::SetLock(List({f_.imageFrame}), false)), kSuccess);
    EXPECT_EQ(Run(LayoutCmds::Transform(List({f_.imageFrame}), PMMatrix::Translation(1, 0))), kSuccess);
}

// Each command is heard in two places: once on each item it changed, in the order of its list, and
// once on the document however many items there were. The change and the changer's class are both
// the command's class.
TEST_F(LayoutCommandsTest, EachCommandAnnouncesItsClassOnItsItemsAndTheDocument) {
    NotificationRecorder items;
    NotificationRecorder document;
    ASSERT_TRUE(items.Attach(Ref(f_.imageFrame), kIID_IPAGEITEMADORNMENTLIST));
    ASSERT_TRUE(items.Attach(Ref(f_.emptyGraphicFrame), kIID_IPAGEITEMADORNMENTLIST));
    ASSERT_TRUE(document.Attach(Ref(Root()), kDocPageItemProtocol));
    const UIDList both = List({f_.imageFrame, f_.emptyGraphicFrame});
    // The cases run one after another on the same two frames and their changes add up; what
    // matters is the announcement, not the geometry. The lock case sets false on frames that are
    // already unlocked and is still expected to announce, while true would make later commands
    // fail.
    const std::vector<std::pair<ClassID, std::function<ErrorCode()>>> cases = {
        {kTransformItemsCmdBoss, [&] { return LayoutCmds::Transform(both, PMMatrix::Translation(1, 1)); }},
        {kSetBoundsCmdBoss, [&] { return LayoutCmds::SetBounds(both, {PMRect(0, 0, 50, 50)}); }},
        {kResizeItemsCmdBoss, [&] { return LayoutCmds::Resize(both, 60, 60, PMPoint()); }},
        {kMoveToCmdBoss, [&] { return LayoutCmds::MoveTo(both, {PMPoint(1, 2)}); }},
        {kSetMatrixCmdBoss, [&] { return LayoutCmds::SetMatrix(both, {PMMatrix()}); }},
        {kSetLockCmdBoss, [&] { return LayoutCmds::SetLock(both, false); }},
        {kSetPageItemNameCmdBoss, [&] { return LayoutCmds::SetName(both, "n"); }},
    };
    for (const auto& [cls, run] : cases) {
        SCOPED_TRACE(cls.Get());
        // Both recorders are emptied before each command, so the counts below belong to that
        // command alone.
        items.Clear();
        document.Clear();
        ASSERT_EQ(Run(run()), kSuccess);
        ASSERT_EQ(items.Heard().size(), 2u);
        EXPECT_EQ(items.Heard()[0].subject, Ref(f_.imageFrame));
        EXPECT_EQ(items.Heard()[1].subject, Ref(f_.emptyGraphicFrame));
        for (const HeardChange& h : items.Heard()) {
            EXPECT_EQ(h.change, cls);
            EXPECT_EQ(h.protocol, kIID_IPAGEITEMADORNMENTLIST);
            EXPECT_EQ(h.changerClass, cls);
        }
        // One message for the command, not one for each of the two items.
        ASSERT_EQ(document.Heard().size(), 1u);
        EXPECT_EQ(document.Heard()[0].change, cls);
        EXPECT_EQ(document.Heard()[0].protocol, kDocPageItemProtocol);
        EXPECT_EQ(document.Heard()[0].changerClass, cls);
    }
    // A failed command announces nothing.
    items.Clear();
    document.Clear();
    // A matrix of zero factors has no inverse, so the command is refused and neither recorder may
    // hear anything.
    EXPECT_EQ(Run(LayoutCmds::SetMatrix(both, {PMMatrix::Scaling(0, 0)})), kFailure);
    EXPECT_TRUE(items.Heard().empty());
    EXPECT_TRUE(document.Heard().empty());
}

TEST_F(LayoutCommandsTest, DeleteTakesEverythingBelowAndUndoBringsItBack) {
    const std::string before = Dump();
    // The parent is asked for while the holder still exists; after the deletion there is no item
    // left to ask.
    InterfacePtr<IHierarchy> layer(db_, Get<IHierarchy>(f_.textHolder)->GetParentUID());
    const int32_t children = layer->GetChildCount();
    ASSERT_EQ(Run(LayoutCmds::Delete(Ref(f_.textHolder))), kSuccess);
    for (UID gone : {f_.textHolder, f_.textGroup, f_.textFrames[0], f_.textFrames[1], f_.columnItems[0],
                     f_.columnItems[1]})
        EXPECT_FALSE(db_->IsValidUID(gone)) << gone;
    // Six objects vanish, but the layer loses one child: the group, the frames and the column
    // items sit below the holder and not directly in the layer.
    EXPECT_EQ(layer->GetChildCount(), children - 1);
    EXPECT_EQ(layer->GetChildIndex(f_.textHolder), -1);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(f_.textHolder));
}

// An override is an entry on the page that ties a master item to the page's own item. Deleting
// either end removes the entry, but deleting the master item leaves the page's item in place.
TEST_F(LayoutCommandsTest, DeletingAnOverriddenMasterItemOrItsOverrideDropsTheOverride) {
    InterfacePtr<IMasterOverrideList> overrides(db_, f_.page2);
    ASSERT_EQ(overrides->FindOverride(f_.masterAFrame1, 0), 0);
    ASSERT_EQ(Run(LayoutCmds::Delete(Ref(f_.masterAFrame1))), kSuccess);
    EXPECT_EQ(overrides->FindOverride(f_.masterAFrame1, 0), -1);
    EXPECT_TRUE(db_->IsValidUID(f_.overrideFrame));  // the page keeps its own item
    // The undo brings the entry back at index 0, so the second half can delete the other end from
    // the same starting point.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(overrides->FindOverride(f_.masterAFrame1, 0), 0);
    ASSERT_EQ(Run(LayoutCmds::Delete(Ref(f_.overrideFrame))), kSuccess);
    EXPECT_EQ(overrides->GetOverrideCount(), 0);
}

// The reference is held by a frame that is not deleted itself, so the deletion has to change that
// frame too, and its undo has to restore the old value along with the deleted item.
TEST_F(LayoutCommandsTest, DeletingAReferencedItemClearsTheReference) {
    DocumentBuilder(db_).SetReferencedItem(f_.unassignedFrame, f_.imageFrame);
    ASSERT_EQ(Get<IReferencedItem>(f_.unassignedFrame)->GetReferencedUID(), f_.imageFrame);
    ASSERT_EQ(Run(LayoutCmds::Delete(Ref(f_.imageFrame))), kSuccess);
    // The image is the content of the deleted frame and goes with it.
    EXPECT_FALSE(db_->IsValidUID(f_.image));
    EXPECT_EQ(Get<IReferencedItem>(f_.unassignedFrame)->GetReferencedUID(), kInvalidUID);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Get<IReferencedItem>(f_.unassignedFrame)->GetReferencedUID(), f_.imageFrame);
}

TEST_F(LayoutCommandsTest, CentreContentPutsTheContentInTheMiddleOfItsFrame) {
    // The frame is 200 x 150, the image 100 x 50 at its top-left corner.
    ASSERT_EQ(Run(LayoutCmds::CenterContent(List({f_.image}))), kSuccess);
    // Read once and used again after the second centring, since centring moves the content and
    // leaves the frame where it is.
    const PMRect frame = Bounds(f_.imageFrame, kPasteboardCoordinates);
    const PMRect image = Bounds(f_.image, kPasteboardCoordinates);
    EXPECT_NEAR(image.GetCenter().x, frame.GetCenter().x, 1e-9);
    EXPECT_NEAR(image.GetCenter().y, frame.GetCenter().y, 1e-9);
    // The width must still be 100: the content is moved, here by (50, 50) from the corner, and not
    // fitted to the frame.
    EXPECT_NEAR(image.Width(), 100, 1e-9);
    // A content scaled and rotated is centred by its bounds in the frame.
    ASSERT_EQ(Run(LayoutCmds::Transform(List({f_.image}), PMMatrix::Rotation(30) * PMMatrix::Scaling(0.5, 2))),
              kSuccess);
    // The transform has changed the content's bounds, so it is centred again. Turned by 30 degrees
    // and then scaled by 0.5 and 2, the 100 x 50 image measures about 55.8 by 186.6, taller than
    // the frame's 150, and its centre must match all the same.
    ASSERT_EQ(Run(LayoutCmds::CenterContent(List({f_.image}))), kSuccess);
    const PMRect turned = Bounds(f_.image, kPasteboardCoordinates);
    EXPECT_NEAR(turned.GetCenter().x, frame.GetCenter().x, 1e-9);
    EXPECT_NEAR(turned.GetCenter().y, frame.GetCenter().y, 1e-9);
    // Only the content of a frame can be centred.
    EXPECT_EQ(Run(LayoutCmds::CenterContent(List({f_.imageFrame}))), kFailure);
    // This frame sits in a group, and having a parent is not enough: the parent has to be a frame
    // that holds it as content.
    EXPECT_EQ(Run(LayoutCmds::CenterContent(List({f_.groupFrames[0]}))), kFailure);
}

// Wraps a move and a resize of the same frame in one command. With secondFails the resize gets a
// width of -1, so the move has already been asked for when the failure comes.
TEST_F(LayoutCommandsTest, ACompoundCommandIsOneStepAndFailsWhole) {
    auto compound = [&](ErrorCode* result, bool secondFails) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kCompoundCmdBoss));
        InterfacePtr<ICompoundCmdData> data(cmd, ICompoundCmdData::kIID);
        InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kTransformItemsCmdBoss));
        InterfacePtr<ITransformCmdData> moveData(move, ITransformCmdData::kIID);
        moveData->SetTransformData(kPasteboardCoordinates, PMPoint(), PMMatrix::Translation(5, 0), false, false);
        move->SetItemList(List({f_.unassignedFrame}));
        InterfacePtr<ICommand> resize(CmdUtils::CreateCommand(kResizeItemsCmdBoss));
        InterfacePtr<IResizeCmdData> resizeData(resize, IResizeCmdData::kIID);
        resizeData->SetResizeData(secondFails ? -1 : 100, 10, kInnerCoordinates, PMPoint());
        resize->SetItemList(List({f_.unassignedFrame}));
        // The move goes in before the resize. In the other order the failing command would come
        // first and there would be no earlier change to take back.
        data->AppendCommand(move);
        data->AppendCommand(resize);
        *result = Run(CmdUtils::ProcessCommand(cmd));
    };
    const std::string before = Dump();
    ErrorCode result = kSuccess;
    compound(&result, true);
    EXPECT_EQ(result, kFailure);
    EXPECT_EQ(Dump(), before);
    compound(&result, false);
    EXPECT_EQ(result, kSuccess);
    // One step for two nested commands, and none from the failed attempt before it.
    EXPECT_EQ(UndoNames(db_).size(), 1u);
    const PMRect moved = Bounds(f_.unassignedFrame, kPasteboardCoordinates);
    EXPECT_NEAR(moved.Width(), 100, 1e-9);
    EXPECT_NEAR(moved.Height(), 10, 1e-9);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
}

// A not-undoable command makes no undo step, nor do the undoable commands nested in it: all
// their changes join the step around it, or the document's last step.
TEST_F(LayoutCommandsTest, CommandsNestedInANotUndoableCommandJoinTheStepAroundIt) {
    // Each case passes a different x, so the move changes the document every time and the
    // comparison with the state before it means something.
    const auto moveCmd = [&](double x) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kMoveToCmdBoss));
        InterfacePtr<IPointListData>(cmd, IPointListData::kIID)->SetPoints({PMPoint(x, 3)});
        cmd->SetItemList(List({f_.unassignedFrame}));
        return cmd;
    };
    const auto nameCmd = [&](const char* name) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPageItemNameCmdBoss));
        InterfacePtr<IStringData>(cmd, IStringData::kIID)->Set(name);
        cmd->SetItemList(List({f_.unassignedFrame}));
        return cmd;
    };
    // Builds a compound from ready-made commands, which may be compounds themselves. With undoable
    // false, kAutoUndo makes it one that adds no step of its own.
    const auto compound = [&](bool undoable, std::vector<InterfacePtr<ICommand>> nested) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kCompoundCmdBoss));
        InterfacePtr<ICompoundCmdData> data(cmd, ICompoundCmdData::kIID);
        for (const InterfacePtr<ICommand>& n : nested) data->AppendCommand(n);
        if (!undoable) cmd->SetUndoability(ICommand::kAutoUndo);
        return cmd;
    };
    struct Case {
        const char* what;
        std::function<ErrorCode()> run;
        int newSteps;  // steps the case adds after the step made before it
    };
    // The first three cases have a not-undoable command outermost, or alone in a sequence, and add
    // no step. In the last two an undoable command stands around or beside it and makes one step,
    // which the nested changes join.
    const Case cases[] = {
        {"a not-undoable command with undoable ones in it",
         [&] { return ProcessCommand(compound(false, {moveCmd(10), nameCmd("moved")})); }, 0},
        {"nested twice",
         [&] { return ProcessCommand(compound(false, {compound(true, {moveCmd(20)}), nameCmd("twice")})); }, 0},
        {"in a sequence of nothing else",
         [&] {
             // The sequence closes when the lambda returns, after the result has been worked out,
             // so the steps are counted once it has ended.
             CmdUtils::SequenceContext seq;
             return CmdUtils::ProcessCommand(compound(false, {moveCmd(30)}));
         },
         0},
        {"an undoable command around it makes the one step",
         [&] { return ProcessCommand(compound(true, {compound(false, {moveCmd(40)}), nameCmd("outer")})); }, 1},
        {"an undoable command beside it in a sequence",
         [&] {
             // The not-undoable compound runs first, when the sequence has nothing undoable in it
             // yet; the name command after it brings the one step that covers both.
             CmdUtils::SequenceContext seq;
             if (CmdUtils::ProcessCommand(compound(false, {moveCmd(50)})) != kSuccess) return kFailure;
             return CmdUtils::ProcessCommand(nameCmd("beside"));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the "before" step and not after it, because changes that join that step are
        // undone together with it.
        const std::string start = Dump();
        // Makes sure there is a last step for the case's changes to join.
        ASSERT_EQ(ProcessCommand(nameCmd("before")), kSuccess);
        const std::size_t steps = UndoNames(db_).size();
        ASSERT_EQ(c.run(), kSuccess);
        ASSERT_EQ(UndoNames(db_).size(), steps + static_cast<std::size_t>(c.newSteps));
        const std::string after = Dump();
        EXPECT_NE(after, start);
        // Undoing the steps back to the one before the case takes everything back.
        for (int i = 0; i <= c.newSteps; ++i) ASSERT_EQ(Undo(db_), kSuccess);
        // The loop runs newSteps + 1 times, the extra one for the "before" step: one undo when the
        // case added nothing, two when it added a step.
        EXPECT_EQ(Dump(), start);
        // The redo goes through the same number of steps and leaves the case applied, so the next
        // case starts from there with its own start outline.
        for (int i = 0; i <= c.newSteps; ++i) ASSERT_EQ(Redo(db_), kSuccess);
        EXPECT_EQ(Dump(), after);
    }
}

}  // namespace
