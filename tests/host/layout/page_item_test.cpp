// Page items of the pages-and-masters document: the hierarchy, frame data, the page-item and
// path utilities, making items through the path utility, labels, names, locks, references,
// images and text columns.
#include "host/layout/page_item.h"

#include <gtest/gtest.h>

#include "host/core/error_utils.h"
#include "host/layout/layout_commands.h"
#include "host/testing/command_recorder.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

// Asks questions of the built document and adds to it with DocumentBuilder where a case is
// missing. Expected parents are often read from a sibling, because layer parts have no name in f_.
class PageItemTest : public LayoutFixture {
protected:
    // Copies the result into a vector so that it can be compared, order included, with a list
    // written in the test.
    std::vector<UID> Descendents(UID uid, PMIID iid) const {
        UIDList items(db_);
        Get<IHierarchy>(uid)->GetDescendents(&items, iid, 0);
        return std::vector<UID>(items.begin(), items.end());
    }
};

TEST_F(PageItemTest, HierarchyParentsChildrenLayersAndSpreads) {
    // The frame lies directly on layer 1's part of spread 1, so its parent gives that part's UID.
    const UID layer1Part = Get<IHierarchy>(f_.unassignedFrame)->GetParentUID();
    const struct {
        UID object;
        UID parent;
        std::vector<UID> children;
        UID spread;
        // The layer is compared only where this is true. False means the row does not check it,
        // not that the item has no layer.
        bool inLayer1Part;
    } cases[] = {
        {f_.groupOfThree, layer1Part, f_.groupFrames, f_.spread1, true},
        {f_.groupFrames[1], f_.groupOfThree, {}, f_.spread1, true},
        {f_.textHolder, Get<IHierarchy>(f_.imageFrame)->GetParentUID(), {f_.textGroup}, f_.spread2, false},
        {f_.textFrames[0], f_.textGroup, {f_.columnItems[0]}, f_.spread2, false},
        {f_.imageFrame, Get<IHierarchy>(f_.imageFrame)->GetParentUID(), {f_.image}, f_.spread2, false},
        {f_.masterAFrame1, Get<IHierarchy>(f_.masterAFrame1)->GetParentUID(), {}, f_.masterA, false},
        {f_.page3, Get<IHierarchy>(f_.page2)->GetParentUID(), {}, f_.spread2, false},
        {f_.spread1, kInvalidUID,
         {Get<IHierarchy>(f_.page1)->GetParentUID(), layer1Part, DocumentBuilder(db_).SpreadLayer(f_.spread1, f_.back)},
         f_.spread1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        // A spread has no parent and counts as its own spread. Its children run from the pages'
        // layer through layer 1's part to the back layer's part. A master's items name the master
        // spread in the same way.
        InterfacePtr<IHierarchy> h(db_, c.object);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->GetParentUID(), c.parent);
        ASSERT_EQ(h->GetChildCount(), static_cast<int32_t>(c.children.size()));
        for (std::size_t i = 0; i < c.children.size(); ++i) {
            EXPECT_EQ(h->GetChildUID(static_cast<int32_t>(i)), c.children[i]);
            // Index and UID must be inverses of each other. The loop checks both directions for
            // every child.
            EXPECT_EQ(h->GetChildIndex(c.children[i]), static_cast<int32_t>(i));
        }
        // The child count is one past the last index. Both ends of the range answer kInvalidUID,
        // so callers may ask without checking the index first.
        EXPECT_EQ(h->GetChildUID(h->GetChildCount()), kInvalidUID);
        EXPECT_EQ(h->GetChildUID(-1), kInvalidUID);
        EXPECT_EQ(h->GetSpreadUID(), c.spread);
        if (c.inLayer1Part) {
            EXPECT_EQ(h->GetLayerUID(), layer1Part);
        }
        EXPECT_EQ(h->GetAnchoredObjectUID(), kInvalidUID);
    }
    EXPECT_EQ(Get<IHierarchy>(f_.spread1)->GetLayerUID(), kInvalidUID);
    // A layer part is its own layer, whereas the spread above it has none.
    EXPECT_EQ(Get<IHierarchy>(layer1Part)->GetLayerUID(), layer1Part);
}

TEST_F(PageItemTest, DescendentsStopAtTheFirstObjectCarryingTheInterface) {
    // Frames carry the frame data: a frame holding a group comes once, a plain group's members
    // one by one, pages and layers are passed through.
    EXPECT_EQ(Descendents(f_.spread1, IFrameData::kIID),
              (std::vector<UID>{f_.groupFrames[0], f_.groupFrames[1], f_.groupFrames[2], f_.unassignedFrame,
                                f_.pasteboardFrame}));
    // The text holder carries frame data, so the search stops there and the text frames in the
    // group below it do not appear.
    EXPECT_EQ(Descendents(f_.spread2, IFrameData::kIID),
              (std::vector<UID>{f_.overrideFrame, f_.textHolder, f_.emptyGraphicFrame, f_.imageFrame, f_.backFrame}));
    EXPECT_EQ(Descendents(f_.textGroup, IFrameData::kIID), f_.textFrames);
    // The object the search starts from is looked at too, so a frame asked for frames yields
    // itself.
    EXPECT_EQ(Descendents(f_.imageFrame, IFrameData::kIID), std::vector<UID>{f_.imageFrame});
    // The same spread searched for text columns goes through the holder, its group and the text
    // frames, because none of them carries that interface. Where a search stops depends on the
    // interface asked for.
    EXPECT_EQ(Descendents(f_.spread2, ITextColumns::kIID), f_.columnItems);
    EXPECT_EQ(Descendents(f_.spread1, IAppliedMaster::kIID), std::vector<UID>{f_.page1});
    EXPECT_TRUE(Descendents(f_.groupFrames[0], ITextColumns::kIID).empty());
}

TEST_F(PageItemTest, AttachingRefusesToMakeACycle) {
    // The text frame lies in a group inside the holder, so putting the holder under it would close
    // a loop. The next line tries the shortest loop, an item under itself.
    EXPECT_FALSE(AttachChild(Ref(f_.textFrames[0]), f_.textHolder));
    EXPECT_FALSE(AttachChild(Ref(f_.textHolder), f_.textHolder));
    EXPECT_EQ(Get<IHierarchy>(f_.textHolder)->GetChildUID(0), f_.textGroup);
    // Moving an item takes it out of its former parent.
    ASSERT_TRUE(AttachChild(Ref(f_.groupOfThree), f_.unassignedFrame, 0));
    EXPECT_EQ(Get<IHierarchy>(f_.groupOfThree)->GetChildUID(0), f_.unassignedFrame);
    // The group still lies on the layer part the frame came from, so its parent is the frame's
    // former parent. An index of -1 means that the frame is no longer among the children there.
    EXPECT_EQ(Get<IHierarchy>(Get<IHierarchy>(f_.groupOfThree)->GetParentUID())->GetChildIndex(f_.unassignedFrame), -1);
    DetachChild(Ref(f_.unassignedFrame));
    // Detaching cuts the link from both ends but does not delete the frame, whose hierarchy still
    // answers.
    EXPECT_EQ(Get<IHierarchy>(f_.unassignedFrame)->GetParentUID(), kInvalidUID);
    EXPECT_EQ(Get<IHierarchy>(f_.groupOfThree)->GetChildIndex(f_.unassignedFrame), -1);
}

// What a frame answers follows from its content. An unassigned frame holding one graphic counts as
// a graphic frame, while one made as a graphic frame but holding two contents does not. An empty
// frame goes by the type it was made with.
TEST_F(PageItemTest, FrameDataOfEveryKindOfFrame) {
    DocumentBuilder b(db_);
    const UID layer = b.SpreadLayer(f_.spread2);
    const UID withOther = b.AddFrame(layer, PMRect(0, 1000, 50, 1050));
    b.AddOtherGraphic(withOther, PMRect(0, 0, 10, 10));
    const UID twoContents = b.AddFrame(layer, PMRect(0, 1100, 50, 1150), DocumentBuilder::FrameKind::kGraphic);
    b.AddOtherGraphic(twoContents, PMRect(0, 0, 10, 10));
    b.AddImage(twoContents, 5, 5);
    const struct {
        const char* what;
        UID frame;
        bool graphic, content;
        UID text;
    } cases[] = {
        {"unassigned", f_.unassignedFrame, false, false, kInvalidUID},
        {"empty graphic", f_.emptyGraphicFrame, true, false, kInvalidUID},
        {"graphic with an image", f_.imageFrame, true, true, kInvalidUID},
        {"text", f_.textFrames[1], false, true, f_.columnItems[1]},
        {"holding a group", f_.textHolder, false, true, kInvalidUID},
        {"unassigned holding an other graphic", withOther, true, true, kInvalidUID},
        {"graphic holding two contents", twoContents, false, true, kInvalidUID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InterfacePtr<IFrameData> frame(db_, c.frame);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->IsGraphicFrame(), c.graphic);
        EXPECT_EQ(frame->HasContent(), c.content);
        EXPECT_EQ(frame->GetTextContentUID(), c.text);
        InterfacePtr<ITextColumns> columns(frame->QueryTextFrame());
        // Only a frame with text gives a text frame to query. For the other kinds the pointer is
        // null, and the column checks are skipped.
        EXPECT_EQ(static_cast<bool>(columns), c.text != kInvalidUID);
        if (columns) {
            EXPECT_EQ(::GetUID(columns), c.text);
            EXPECT_EQ(columns->GetColumnCount(), 1);
            EXPECT_EQ(columns->GetGutter(), 12);
        }
    }
    // Frame data belongs to frames alone: neither a group nor the image inside a frame has it.
    EXPECT_FALSE(Get<IFrameData>(f_.groupOfThree));
    EXPECT_FALSE(Get<IFrameData>(f_.image));
}

TEST_F(PageItemTest, PageItemUtilities) {
    DocumentBuilder b(db_);
    const UID layer = b.SpreadLayer(f_.spread2);
    // A group without members has to be told apart from one that holds something, so it needs a
    // case of its own.
    const UID emptyGroup = b.AddGroup(layer, {});
    const UID withOther = b.AddFrame(layer, PMRect(0, 1000, 50, 1050));
    const UID other = b.AddOtherGraphic(withOther, PMRect(0, 0, 10, 10));
    b.SetFrameFlag(f_.textHolder, true);
    auto utils = Utils<IPageItemUtils>();
    ASSERT_TRUE(utils);
    // The questions are about the item itself, not what it holds. The frame around the other
    // graphic is no graphic content, but its first child is such a graphic, whereas the image
    // frame answers no to both.
    const struct {
        UID item;
        bool graphicContent, groupWithChild, firstChildOther, frameFlag;
    } cases[] = {
        {f_.image, true, false, false, false},          {other, true, false, false, false},
        {withOther, false, false, true, false},         {f_.imageFrame, false, false, false, false},
        {f_.groupOfThree, false, true, false, false},   {emptyGroup, false, false, false, false},
        {f_.textHolder, false, false, false, true},     {f_.textGroup, false, true, false, false},
        {f_.page1, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        InterfacePtr<IHierarchy> h(db_, c.item);
        EXPECT_EQ(utils->IsGraphicContent(h), c.graphicContent);
        EXPECT_EQ(utils->IsGroupWithChild(h), c.groupWithChild);
        EXPECT_EQ(utils->IsFirstChildOtherGraphic(h), c.firstChildOther);
        EXPECT_EQ(utils->GetFrameFlag(h), c.frameFlag);
        EXPECT_EQ(utils->IsInline(Ref(c.item)), 0);
    }
    // A null hierarchy is allowed and answers false.
    EXPECT_FALSE(utils->IsGroupWithChild(nullptr));
    EXPECT_FALSE(utils->GetFrameFlag(nullptr));
}

// The kind is worked out from the points and not from the call that made the path, so shapes drawn
// in different ways must come out alike when their geometry is the same.
TEST_F(PageItemTest, PathKindsAndClosedPaths) {
    DocumentBuilder b(db_);
    const UID layer = b.SpreadLayer(f_.spread1);
    const UID rectangle = b.AddRectangle(layer, PMRect(0, 0, 10, 20));
    const UID oval = b.AddOval(layer, PMRect(0, 0, 10, 20));
    const UID triangle = b.AddPolygon(layer, {PMPoint(0, 0), PMPoint(10, 0), PMPoint(5, 8)});
    const UID square = b.AddPolygon(layer, {PMPoint(0, 0), PMPoint(10, 0), PMPoint(10, 10), PMPoint(0, 10)});
    // The diamond has four equal sides and right angles but is turned by 45 degrees. It must stay
    // a polygon, as only sides parallel to the axes make a rectangle.
    const UID diamond = b.AddPolygon(layer, {PMPoint(5, 0), PMPoint(10, 5), PMPoint(5, 10), PMPoint(0, 5)});
    const UID line = b.AddLine(layer, PMPoint(0, 0), PMPoint(30, 40));
    const UID polyline = b.AddSpline(layer, LinePath({PMPoint(0, 0), PMPoint(1, 1), PMPoint(2, 0)}));
    const UID twoPaths = b.AddSpline(layer, [] {
        PMPathList paths = RectanglePath(PMRect(0, 0, 1, 1));
        // Adds the only path of a second rectangle to the first. Each is a rectangle alone, but
        // two together are of the other kind.
        paths.push_back(RectanglePath(PMRect(2, 2, 3, 3))[0]);
        return paths;
    }());
    const UID curved = b.AddSpline(layer, [] {
        PMPathList paths = PolygonPath({PMPoint(0, 0), PMPoint(10, 0), PMPoint(5, 8)});
        // The handle is moved from its anchor at 10, 0 to 12, 3, which bends one side of the
        // triangle. One curved side is enough to make it no polygon.
        paths[0].points[1].right = PMPoint(12, 3);
        return paths;
    }());
    const UID empty = b.AddSpline(layer, {});
    auto utils = Utils<IPathUtils>();
    ASSERT_TRUE(utils);
    const struct {
        const char* what;
        UID item;
        int32_t kind;
        int16_t closed;
    } cases[] = {
        {"rectangle", rectangle, kRectanglePathKind, 1}, {"oval", oval, kOvalPathKind, 1},
        {"triangle", triangle, kPolygonPathKind, 1},     {"square drawn as a polygon", square, kRectanglePathKind, 1},
        {"diamond", diamond, kPolygonPathKind, 1},       {"line", line, kLinePathKind, 0},
        {"open polyline", polyline, kOtherPathKind, 0},  {"two paths", twoPaths, kOtherPathKind, 1},
        {"a curve", curved, kOtherPathKind, 1},          {"no path", empty, kOtherPathKind, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InterfacePtr<IPathGeometry> path(db_, c.item);
        ASSERT_TRUE(path);
        EXPECT_EQ(utils->GetPathKind(path), c.kind);
        // Only the first path is asked about, so the two-path item counts as closed, and an item
        // without paths counts as open.
        EXPECT_EQ(utils->IsFirstPathClosed(path), c.closed);
    }
    EXPECT_EQ(utils->GetPathKind(nullptr), kOtherPathKind);
    // Path points by path and index; none out of range.
    InterfacePtr<IPathGeometry> path(db_, line);
    EXPECT_EQ(path->GetPathPoint(0, 1).anchor, PMPoint(30, 40));
    // The line has one path with the points 0 and 1. Point 2 and path 1 are both out of range and
    // give a default point instead of failing.
    EXPECT_EQ(path->GetPathPoint(0, 2), PMPathPoint());
    EXPECT_EQ(path->GetPathPoint(1, 0), PMPathPoint());
    EXPECT_EQ(Get<IGeometry>(oval)->GetInnerBounds(), PMRect(0, 0, 10, 20));
}

TEST_F(PageItemTest, ThePathUtilityMakesItemsThroughAnUndoableCommand) {
    auto utils = Utils<IPathUtils>();
    ASSERT_TRUE(utils);
    // The recorder has to exist before the first call, since it must hear the commands that the
    // utility runs.
    CommandRecorder recorder;
    // A parent of kInvalidUID lets the utility choose the layer. The database must still be given,
    // as it says which document is meant.
    const UIDRef firstLayer(db_, kInvalidUID);
    const UID rectangle = utils->CreateRectangleSpline(firstLayer, PMRect(10, 20, 110, 70), PMMatrix(),
                                                       kUnassignedFrameType, 1);
    const UID oval = utils->CreateOvalSpline(firstLayer, PMRect(0, 0, 40, 20), PMMatrix(), kGraphicFrameType, 1);
    const UID line = utils->CreateLineSpline(firstLayer, {PMPoint(0, 0), PMPoint(50, 50)}, PMMatrix(),
                                             kUnassignedFrameType, 1);
    ASSERT_NE(rectangle, kInvalidUID);
    ASSERT_NE(oval, kInvalidUID);
    ASSERT_NE(line, kInvalidUID);
    ASSERT_EQ(recorder.Commands().size(), 3u);
    EXPECT_EQ(recorder.Commands()[0].cls, kNewPageItemCmdBoss);
    // The item did not exist when the command was created. Once it has run, its item list names
    // the new item.
    EXPECT_EQ(recorder.Commands()[0].items, UIDList(Ref(rectangle)));
    EXPECT_EQ(recorder.Commands()[0].undoability, ICommand::kRegularUndo);

    // On the first document layer of the first spread, last; the path in its coordinates.
    const UID layer1Part = Get<IHierarchy>(f_.unassignedFrame)->GetParentUID();
    for (UID uid : {rectangle, oval, line}) EXPECT_EQ(Get<IHierarchy>(uid)->GetParentUID(), layer1Part);
    // New items go to the end of the layer's children, so the line, made last, is the last child.
    EXPECT_EQ(Get<IHierarchy>(layer1Part)->GetChildUID(Get<IHierarchy>(layer1Part)->GetChildCount() - 1), line);
    // The rectangle was given in the coordinates of its layer and has no matrix of its own, so its
    // numbers come back unchanged on the pasteboard.
    EXPECT_EQ(Bounds(rectangle, kPasteboardCoordinates), PMRect(10, 20, 110, 70));
    EXPECT_TRUE(Get<ITransform>(rectangle)->GetInnerToParentMatrix().IsIdentity());
    EXPECT_FALSE(Get<IFrameData>(rectangle)->IsGraphicFrame());
    EXPECT_TRUE(Get<IFrameData>(oval)->IsGraphicFrame());
    EXPECT_EQ(utils->GetPathKind(Get<IPathGeometry>(oval)), kOvalPathKind);
    EXPECT_EQ(utils->GetPathKind(Get<IPathGeometry>(line)), kLinePathKind);

    // Into a given parent, with a matrix.
    const UID inGroup = utils->CreateRectangleSpline(Ref(f_.groupOfThree), PMRect(0, 0, 10, 10),
                                                     PMMatrix::Translation(5, 5), kUnassignedFrameType, 1);
    EXPECT_EQ(Get<IHierarchy>(inGroup)->GetParentUID(), f_.groupOfThree);
    // The matrix moves the item within its parent: 0 to 10 shifted by 5 gives 5 to 15 both ways.
    EXPECT_EQ(Bounds(inGroup, kParentCoordinates), PMRect(5, 5, 15, 15));

    // Each of the four items made is one step, and building the document has left none of its own.
    // Undo then takes back only the last.
    EXPECT_EQ(UndoNames(db_).size(), 4u);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(inGroup));
    EXPECT_EQ(Get<IHierarchy>(f_.groupOfThree)->GetChildCount(), 3);
}

TEST_F(PageItemTest, ThePathUtilityRefusesWhatCannotBeMade) {
    auto utils = Utils<IPathUtils>();
    const std::string before = Dump();
    const struct {
        const char* what;
        UIDRef parent;
        int32_t type;
        PMMatrix matrix;
    } cases[] = {
        {"a locked layer", Ref(DocumentBuilder(db_).SpreadLayer(f_.spread2, f_.back)), kUnassignedFrameType, PMMatrix()},
        {"a page layer", Ref(Get<IHierarchy>(f_.page1)->GetParentUID()), kUnassignedFrameType, PMMatrix()},
        {"a page", Ref(f_.page1), kUnassignedFrameType, PMMatrix()},
        {"no such parent", Ref(UID(9999)), kUnassignedFrameType, PMMatrix()},
        {"an unknown frame type", UIDRef(db_, kInvalidUID), 7, PMMatrix()},
        {"a flat matrix", UIDRef(db_, kInvalidUID), kUnassignedFrameType, PMMatrix::Scaling(1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utils->CreateRectangleSpline(c.parent, PMRect(0, 0, 10, 10), c.matrix, c.type, 1), kInvalidUID);
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kFailure);
        // The error must be cleared in each round. Otherwise the next case would find the failure
        // left by this one and pass without having set any.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        EXPECT_EQ(Dump(), before);
    }
    // A document without spreads has no first layer.
    IDataBase* empty = NewDocument("empty");
    EXPECT_EQ(utils->CreateRectangleSpline(UIDRef(empty, kInvalidUID), PMRect(0, 0, 1, 1), PMMatrix(),
                                           kUnassignedFrameType, 1),
              kInvalidUID);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

TEST_F(PageItemTest, LabelsNamesLocksAndReferences) {
    InterfacePtr<ILabelData> labels(db_, f_.unassignedFrame);
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->GetLabel().GetUTF8String(), "unassigned");
    // Copied into a variable of its own, so the changes made to the labels further down do not
    // affect what is checked here.
    const KeyedLabelList keyed = labels->GetKeyedLabels();
    ASSERT_EQ(keyed.size(), 2u);
    EXPECT_EQ(keyed[0].first.GetUTF8String(), "sku");
    EXPECT_EQ(keyed[1].second.GetUTF8String(), "12.50");
    // Setting a key again keeps its place; an empty value removes it.
    labels->SetKeyedLabel(PMString("sku"), PMString("B-200"));
    labels->SetKeyedLabel(PMString("price"), PMString(""));
    // Starting from sku and price, the first call replaces a value, the second removes price, and
    // this one, for a key that was never there, must not add an empty entry. One pair is left.
    labels->SetKeyedLabel(PMString("absent"), PMString(""));
    ASSERT_EQ(labels->GetKeyedLabels().size(), 1u);
    EXPECT_EQ(labels->GetKeyedLabels()[0].second.GetUTF8String(), "B-200");

    // A column item shows its frame's labels.
    InterfacePtr<ILabelOwner> owner(db_, f_.columnItems[0]);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->GetLabelOwnerUID(), f_.textFrames[0]);
    // Only the column item points to a label owner. The frame holds its labels itself and lacks
    // the interface.
    EXPECT_FALSE(Get<ILabelOwner>(f_.textFrames[0]));

    EXPECT_EQ(Get<IPageItemName>(f_.groupOfThree)->GetName().GetUTF8String(), "Three");
    EXPECT_EQ(Get<IPageItemName>(f_.image)->GetName().GetUTF8String(), "");
    EXPECT_EQ(Get<IItemLockData>(f_.image)->IsLocked(), 0);

    InterfacePtr<IReferencedItem> ref(db_, f_.textHolder);
    EXPECT_EQ(ref->GetReferencedUID(), kInvalidUID);
    // Only page items can be referred to: a page exists but is refused, as is a UID with no
    // object. Neither attempt may count as a change, and the frame is accepted after them.
    EXPECT_FALSE(ref->SetReferencedUID(f_.page1));
    EXPECT_FALSE(ref->SetReferencedUID(UID(9999)));
    EXPECT_TRUE(ref->SetReferencedUID(f_.imageFrame));
    EXPECT_EQ(ref->GetReferencedUID(), f_.imageFrame);
}

TEST_F(PageItemTest, ImagesAndOtherGraphics) {
    InterfacePtr<IImageGeometry> image(db_, f_.image);
    InterfacePtr<IImageAttributes> attributes(db_, f_.image);
    ASSERT_TRUE(image && attributes);
    EXPECT_EQ(image->GetBounds(), PMRect(0, 0, 100, 50));
    EXPECT_EQ(Get<IGeometry>(f_.image)->GetInnerBounds(), PMRect(0, 0, 100, 50));
    EXPECT_EQ(attributes->GetFormat(), 2);
    EXPECT_EQ(attributes->GetColorCode(), 3);
    // At the frame's top-left corner.
    EXPECT_EQ(Bounds(f_.image, kPasteboardCoordinates).LeftTop(), Bounds(f_.imageFrame, kPasteboardCoordinates).LeftTop());
    image->SetPixelSize(0, 10);  // refused
    // A width of 0 is refused as a whole, so the height of 10 given with it is not taken over
    // either and the size stays 100 by 50.
    EXPECT_EQ(image->GetBounds(), PMRect(0, 0, 100, 50));

    const UID other = DocumentBuilder(db_).AddOtherGraphic(f_.emptyGraphicFrame, PMRect(1, 2, 30, 40));
    InterfacePtr<IGeometry> g(db_, other);
    EXPECT_EQ(g->GetInnerBounds(), PMRect(1, 2, 30, 40));
    // The right and bottom sides lie before the left and top ones, so these are no valid bounds.
    EXPECT_FALSE(g->SetStoredBounds(PMRect(5, 5, 0, 0)));
    // A frame takes no stored bounds at all, even well-formed ones. Only items such as the other
    // graphic above keep bounds of their own.
    EXPECT_FALSE(Get<IGeometry>(f_.imageFrame)->SetStoredBounds(PMRect(0, 0, 1, 1)));
    // Another graphic needs a frame to hold it, so a group as parent yields no item.
    EXPECT_EQ(DocumentBuilder(db_).AddOtherGraphic(f_.groupOfThree, PMRect(0, 0, 1, 1)), kInvalidUID);
}

TEST_F(PageItemTest, TheDeletionInterfaceMakesADeleteCommandForItsItem) {
    InterfacePtr<IPageItemDeletion> deletion(db_, f_.groupOfThree);
    ASSERT_TRUE(deletion);
    // The call only prepares the command, with the item list already filled in. Nothing is deleted
    // until ProcessCommand runs it.
    InterfacePtr<ICommand> cmd(deletion->CreateDeleteCmd(1));
    ASSERT_TRUE(cmd);
    EXPECT_EQ(::GetClass(cmd), kDeletePageItemCmdBoss);
    EXPECT_EQ(*cmd->GetItemList(), UIDList(Ref(f_.groupOfThree)));
    EXPECT_EQ(ProcessCommand(cmd), kSuccess);
    // Deleting a group deletes its members as well; they are not moved up to the layer.
    for (UID uid : f_.groupFrames) EXPECT_FALSE(db_->IsValidUID(uid));
}

// CreateSplineItem makes the object without attaching it anywhere, so questions that climb the
// hierarchy find nothing and must answer kInvalidUID instead of failing.
TEST_F(PageItemTest, AnItemMadeOutsideAnySpreadHasNoSpreadLayerOrPage) {
    const UIDRef loose = CreateSplineItem(db_);
    InterfacePtr<IHierarchy> h(loose);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->GetParentUID(), kInvalidUID);
    EXPECT_EQ(h->GetSpreadUID(), kInvalidUID);
    EXPECT_EQ(h->GetLayerUID(), kInvalidUID);
    // The item has no path yet, and its bounds are the empty default rectangle.
    EXPECT_EQ(InterfacePtr<IGeometry>(loose)->GetInnerBounds(), PMRect());
    // A null database is answered with an empty reference.
    EXPECT_EQ(CreateSplineItem(nullptr), UIDRef());
}

}  // namespace
