// Page-item references on items of every kind: content kinds (every step of the
// classification, the frame flag both ways), content and pictures, children, enclosing
// groups, ancestors and container frames, pages, spreads and layers, labels, locks, path
// flags, picture facts, and how references count their document.
#include "framework/document/zu_page_item.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/core/error_utils.h"
#include "host/testing/command_recorder.h"
#include "tests/framework/document/document_fixture.h"

namespace {

// Checks references to page items, which consist of a document wrapper, a UID and a grid id,
// mostly through tables that pair an item with the expected answer. Items the fixture lacks are
// built through Builder on the same database. Many tables also hold a document layer, which has no
// hierarchy, and the invalid UID. Lookups miss in two ways, so GetDocument is compared as well as
// GetUID: some return the null item without a document, others keep the document and give an
// invalid UID.
class ZuPageItemTest : public DocumentFixture {
protected:
    DocumentBuilder Builder() const { return DocumentBuilder(db_); }
    // New items hang from a spread's own layer object, not from the document layer f_.layer1,
    // which has no hierarchy to hold children.
    UID Layer1OfSpread2() const { return DocumentBuilder(db_).SpreadLayer(f_.spread2); }
};

TEST_F(ZuPageItemTest, ContentKindsOfTheFixture) {
    // A frame is judged by what it holds: textHolder is itself a frame, but its group makes it
    // kZuGroupContent. Things that are content themselves, such as the image and the column item,
    // have no kind.
    const struct {
        const char* what;
        UID item;
        ZuContentKind kind;
    } cases[] = {
        {"text frame", f_.textFrames[0], kZuTextContent},
        {"graphic frame with an image", f_.imageFrame, kZuGraphicContent},
        {"empty graphic frame", f_.emptyGraphicFrame, kZuGraphicContent},
        {"unassigned frame", f_.unassignedFrame, kZuUnassignedContent},
        {"frame holding a group of two text frames", f_.textHolder, kZuGroupContent},
        {"group of three frames", f_.groupOfThree, kZuGroupContent},
        {"group of two text frames", f_.textGroup, kZuGroupContent},
        {"image", f_.image, kZuNoContent},
        {"column item", f_.columnItems[0], kZuNoContent},
        {"page", f_.page1, kZuNoContent},
        {"spread", f_.spread1, kZuNoContent},
        {"document layer (no hierarchy)", f_.layer1, kZuNoContent},
        {"no item", kInvalidUID, kZuNoContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Item(c.item).GetContentKind(), c.kind);
        // The static form needs only a database and a UID. It must agree with the method on each
        // row, the invalid UID included.
        EXPECT_EQ(ZuDocument::ClassifyItem(db_, c.item), c.kind);
    }
}

// Frames built for each step of the classification that the fixture does not reach.
TEST_F(ZuPageItemTest, ContentKindsOfFramesWithOtherContents) {
    DocumentBuilder b = Builder();
    const UID layer = Layer1OfSpread2();
    const PMRect box(0, 1000, 100, 1100);
    // Each call makes a new frame, so children added for one case cannot change the kind of
    // another.
    const auto frame = [&] { return b.AddFrame(layer, box); };

    const UID otherGraphic = frame();
    b.AddOtherGraphic(otherGraphic, PMRect(0, 0, 10, 10));
    // With an other graphic first and an image second the kind is kZuOtherContent, while the same
    // graphic alone gives kZuGraphicContent. A second child is thus enough to change the answer.
    const UID otherThenImage = frame();
    b.AddOtherGraphic(otherThenImage, PMRect(0, 0, 10, 10));
    b.AddImage(otherThenImage, 10, 10);
    const UID twoImages = frame();
    b.AddImage(twoImages, 10, 10);
    b.AddImage(twoImages, 20, 20);
    // Holds the same children as twoImages, so the flag alone turns kZuNoContent into
    // kZuGroupContent.
    const UID twoImagesFlagged = frame();
    b.AddImage(twoImagesFlagged, 10, 10);
    b.AddImage(twoImagesFlagged, 20, 20);
    b.SetFrameFlag(twoImagesFlagged, true);
    // The flag is not set on this frame; having a frame among its children makes it a group all
    // the same.
    const UID imageThenFrame = frame();
    b.AddImage(imageThenFrame, 10, 10);
    b.AddFrame(imageThenFrame, PMRect(0, 0, 5, 5));
    const UID emptyGroup = b.AddGroup(layer, {});
    const UID holdingEmptyGroup = frame();
    // The group is made on the layer and then attached to the frame. Being empty it has no kind,
    // and the frame that holds it as its one child has none either.
    AttachChild(Ref(holdingEmptyGroup), b.AddGroup(layer, {}));
    // The one child is itself unassigned, but the frame does not take over that kind: it counts as
    // a group.
    const UID holdingUnassigned = frame();
    b.AddFrame(holdingUnassigned, PMRect(0, 0, 5, 5));
    const UID holdingImageItemAlone = frame();
    b.AddImage(holdingImageItemAlone, 10, 10);
    b.SetFrameFlag(holdingImageItemAlone, true);  // one child: the flag is not asked
    const UID oval = b.AddOval(layer, box);
    const UID line = b.AddLine(layer, {0, 1000}, {100, 1100});
    const UID polygon = b.AddPolygon(layer, {{0, 1000}, {100, 1000}, {50, 1080}});
    // The frame serves only as a parent here, and the UID kept is the graphic's. The graphic has
    // no kind of its own, although a frame holding one alone has graphic content.
    const UID graphicItem = b.AddOtherGraphic(frame(), PMRect(0, 0, 5, 5));

    const struct {
        const char* what;
        UID item;
        ZuContentKind kind;
    } cases[] = {
        {"frame holding an other graphic alone", otherGraphic, kZuGraphicContent},
        {"frame holding an other graphic first, then an image", otherThenImage, kZuOtherContent},
        {"frame holding two images, flag clear", twoImages, kZuNoContent},
        {"frame holding two images, flag set", twoImagesFlagged, kZuGroupContent},
        {"frame holding an image and a frame", imageThenFrame, kZuGroupContent},
        {"empty group", emptyGroup, kZuNoContent},
        {"frame whose one child classifies as none", holdingEmptyGroup, kZuNoContent},
        {"frame whose one child is an unassigned frame", holdingUnassigned, kZuGroupContent},
        {"frame holding one image, flag set", holdingImageItemAlone, kZuGraphicContent},
        {"oval", oval, kZuUnassignedContent},
        {"line", line, kZuUnassignedContent},
        {"polygon", polygon, kZuUnassignedContent},
        {"other graphic itself", graphicItem, kZuNoContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An item that could not be built would classify as kZuNoContent and so pass the rows that
        // expect that kind; this check keeps such a row from passing for the wrong reason.
        ASSERT_NE(c.item, kInvalidUID);
        EXPECT_EQ(Item(c.item).GetContentKind(), c.kind);
    }
}

// A writer takes an item of no other kind as an "other" item when it has a closed path.
TEST_F(ZuPageItemTest, ItemsThatQualifyAsOtherItems) {
    DocumentBuilder b = Builder();
    const UID layer = Layer1OfSpread2();
    const PMRect box(0, 1000, 100, 1100);
    const UID otherThenImage = b.AddFrame(layer, box);
    b.AddOtherGraphic(otherThenImage, PMRect(0, 0, 10, 10));
    b.AddImage(otherThenImage, 10, 10);
    const UID twoImages = b.AddFrame(layer, box);
    b.AddImage(twoImages, 10, 10);
    b.AddImage(twoImages, 20, 20);
    // The method does not rule out items of another kind: the oval classifies as unassigned
    // content and still qualifies. A caller that wants only the remaining items has to look at the
    // content kind first.
    const struct {
        const char* what;
        UID item;
        bool qualifies;
    } cases[] = {
        {"frame of other content", otherThenImage, true},
        {"frame of no content kind", twoImages, true},
        {"oval", b.AddOval(layer, box), true},
        {"line (an open path)", b.AddLine(layer, {0, 1000}, {100, 1100}), false},
        {"document layer", f_.layer1, false},
        {"no item", kInvalidUID, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Item(c.item).QualifiesAsOtherItem(), c.qualifies);
    }
    // This reference has no document either, unlike the "no item" row, which carries the fixture's
    // document with an invalid UID.
    EXPECT_FALSE(ZuPageItem().QualifiesAsOtherItem());
}

TEST_F(ZuPageItemTest, ContentPicturesAndTextFrames) {
    const struct {
        const char* what;
        UID item;
        UID content;
        bool textFrame;
    } cases[] = {
        {"graphic frame with an image", f_.imageFrame, f_.image, false},
        {"empty graphic frame", f_.emptyGraphicFrame, kInvalidUID, false},
        {"text frame", f_.textFrames[0], kInvalidUID, true},
        {"frame holding a group", f_.textHolder, kInvalidUID, false},
        {"group", f_.groupOfThree, kInvalidUID, false},
        {"no item", kInvalidUID, kInvalidUID, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZuPageItem item = Item(c.item);
        // Without a picture the result is an empty UIDRef, not one that names the database with an
        // invalid UID.
        EXPECT_EQ(item.GetContentRef(), c.content == kInvalidUID ? UIDRef() : Ref(c.content));
        // Built from a frame, the image item steps down to the picture the frame holds. If there
        // is none, it keeps the document and has an invalid UID, so its UID and not its document
        // tells whether a picture was found.
        const ZuImageItem picture(item);
        EXPECT_EQ(picture.GetUID(), c.content);
        EXPECT_EQ(picture.GetDocument(), doc_.get());
        // Answers for the text frame itself only: textHolder has text frames further down, inside
        // its group, and still gives null.
        InterfacePtr<ITextColumns> columns(item.QueryTextFrame());
        EXPECT_EQ(static_cast<bool>(columns), c.textFrame);
        if (columns) {
            EXPECT_EQ(columns->GetColumnCount(), 1);
            EXPECT_EQ(columns->GetGutter(), 12);
        }
    }
}

TEST_F(ZuPageItemTest, ChildrenByIndex) {
    const ZuPageItem group = Item(f_.groupOfThree);
    EXPECT_EQ(group.GetChildCount(), 3);
    // Valid indexes for the three members are 0 to 2; -1 and 3 are the nearest outside.
    const struct {
        int32_t index;
        UID child;
    } cases[] = {{-1, kInvalidUID}, {0, f_.groupFrames[0]}, {2, f_.groupFrames[2]}, {3, kInvalidUID}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const ZuPageItem child = group.GetChild(c.index);
        EXPECT_EQ(child.GetUID(), c.child);
        // A miss gives the null item, so neither its document nor its UID may be used without a
        // check.
        EXPECT_EQ(child.GetDocument(), c.child == kInvalidUID ? nullptr : doc_.get()) << "the null item";
        EXPECT_EQ(child.GetGridID(), kInvalidGridID);
    }
    EXPECT_EQ(Item(f_.unassignedFrame).GetChildCount(), 0);
    EXPECT_EQ(Item(kInvalidUID).GetChildCount(), 0);
    // The document layer is a real object of the database, but with no hierarchy even index 0
    // finds nothing.
    EXPECT_EQ(Item(f_.layer1).GetChild(0).GetDocument(), nullptr) << "no hierarchy";
}

TEST_F(ZuPageItemTest, EnclosingGroups) {
    // The search starts at the parent and stops at the first item whose content kind is a group,
    // be it a group or a frame. A column item passes its text frame, which has text content, and
    // stops at textGroup; textGroup itself skips to textHolder.
    const struct {
        const char* what;
        UID item;
        bool hasDocument;
        UID group;
    } cases[] = {
        {"member of a group", f_.groupFrames[1], true, f_.groupOfThree},
        {"text frame in a group", f_.textFrames[0], true, f_.textGroup},
        {"column item: its frame is no group, the group above it is", f_.columnItems[1], true, f_.textGroup},
        {"group held by a frame: the frame classifies as a group", f_.textGroup, true, f_.textHolder},
        {"no group up to the top", f_.unassignedFrame, true, kInvalidUID},
        {"master item", f_.masterAFrame1, true, kInvalidUID},
        {"no hierarchy", f_.layer1, false, kInvalidUID},
        {"no item", kInvalidUID, false, kInvalidUID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZuPageItem group = Item(c.item).GetEnclosingGroup();
        // Two misses are told apart. A walk that reaches the top without a group keeps the
        // document and gives an invalid UID; an item with no hierarchy to walk gives the null
        // item.
        EXPECT_EQ(group.GetDocument() != nullptr, c.hasDocument);
        EXPECT_EQ(group.GetUID(), c.group);
    }
}

TEST_F(ZuPageItemTest, AncestorsCarryingAnInterface) {
    const UID spreadLayer = Builder().SpreadLayer(f_.spread1);
    const struct {
        const char* what;
        UID item;
        PMIID iid;
        UID proper;  // GetAncestorWithInterface: from the parent
        UID self;    // FindAncestorWithInterface: from the item itself
    } cases[] = {
        {"column item to its frame", f_.columnItems[0], IFrameData::kIID, f_.textFrames[0], f_.textFrames[0]},
        {"frame to itself or its group's holder", f_.textFrames[0], IFrameData::kIID, f_.textHolder,
         f_.textFrames[0]},
        {"group member to its spread layer", f_.groupFrames[0], ISpreadLayer::kIID, spreadLayer, spreadLayer},
        {"nothing carries it", f_.groupFrames[0], IMasterSpread::kIID, kInvalidUID, kInvalidUID},
        {"no hierarchy", f_.layer1, IFrameData::kIID, kInvalidUID, kInvalidUID},
        {"UID 0", kInvalidUID, IFrameData::kIID, kInvalidUID, kInvalidUID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row of the text frame separates the two functions. Starting at the parent, the
        // method passes textGroup, which does not carry IFrameData, and ends at textHolder; the
        // free function looks at the item first and stops there.
        EXPECT_EQ(Item(c.item).GetAncestorWithInterface(c.iid), c.proper);
        EXPECT_EQ(FindAncestorWithInterface(db_, c.item, c.iid), c.self);
    }
}

// An item held by a text frame's column item stands for one in the frame's text: its
// container is that frame. Nothing else has a container frame.
TEST_F(ZuPageItemTest, ContainerFramesAndInlines) {
    // Put straight under the column item, the place that makes an item count as held by the text.
    const UID held = Builder().AddFrame(f_.columnItems[0], PMRect(0, 0, 10, 10));
    ASSERT_NE(held, kInvalidUID);
    EXPECT_EQ(Item(held).GetContainerFrame().GetUID(), f_.textFrames[0]);
    // Being in a group or in another frame is not enough: textFrames[0] lies inside textHolder and
    // has no container. The column item has none either, although its parent is the text frame; an
    // item has to sit below a column item.
    for (UID uid : {f_.textFrames[0], f_.columnItems[0], f_.groupFrames[0], f_.image, kInvalidUID}) {
        SCOPED_TRACE(uid);
        const ZuPageItem container = Item(uid).GetContainerFrame();
        EXPECT_EQ(container.GetDocument(), nullptr);
        EXPECT_EQ(container.GetUID(), kInvalidUID);
        EXPECT_FALSE(Item(uid).IsInline());
    }
    // A grid id makes the reference a table cell, provided it also has a document and a valid UID,
    // as the last two checks show. The UID names a text frame, but the cell does not answer for
    // that frame: its hierarchy is null, and so its content kind is none.
    const ZuPageItem cell(doc_.get(), f_.textFrames[0], GridID(7));
    EXPECT_TRUE(cell.IsTableCell());
    EXPECT_TRUE(cell.IsInline());
    EXPECT_EQ(InterfacePtr<IHierarchy>(cell.QueryHierarchy()), nullptr) << "no host tables";
    EXPECT_EQ(cell.GetContentKind(), kZuNoContent);
    EXPECT_FALSE(ZuPageItem(nullptr, f_.textFrames[0], GridID(7)).IsTableCell());
    EXPECT_FALSE(ZuPageItem(doc_.get(), kInvalidUID, GridID(7)).IsTableCell());
}

TEST_F(ZuPageItemTest, ReferencedItems) {
    Builder().SetReferencedItem(f_.unassignedFrame, f_.imageFrame);
    const ZuPageItem referenced = Item(f_.unassignedFrame).GetReferencedItem();
    EXPECT_EQ(referenced.GetDocument(), doc_.get());
    EXPECT_EQ(referenced.GetUID(), f_.imageFrame);
    // An item without a reference keeps the document and gives an invalid UID. This holds for the
    // document layer too, where GetChild and GetEnclosingGroup return the null item.
    for (UID uid : {f_.imageFrame, f_.layer1}) {
        const ZuPageItem none = Item(uid).GetReferencedItem();
        EXPECT_EQ(none.GetDocument(), doc_.get()) << uid;
        EXPECT_EQ(none.GetUID(), kInvalidUID) << uid;
    }
}

TEST_F(ZuPageItemTest, PagesSpreadsAndLayers) {
    // Page and spread are found separately. The pasteboard item has spread 0 but page -1, so a
    // valid spread index does not promise a page. Nested items such as the image give the page
    // they lie on, and a page object has a page and a spread but no layer.
    const struct {
        const char* what;
        UID item;
        int32_t page, spread;
        ZuPageLocation location;
        UID layer;
        bool hidden, locked;
    } cases[] = {
        {"member of a group on page 1", f_.groupFrames[0], 0, 0, {0, 0, 0, 0, 0}, f_.layer1, false, false},
        {"pasteboard item", f_.pasteboardFrame, -1, 0, {0, -1, 0, -1, 0}, f_.layer1, false, false},
        {"override on page 2", f_.overrideFrame, 1, 1, {1, 0, 0, 1, 1}, f_.layer1, false, false},
        {"text frame in a frame on page 2", f_.textFrames[1], 1, 1, {1, 0, 0, 1, 1}, f_.layer1, false, false},
        {"image on page 3", f_.image, 2, 1, {1, 1, 1, 2, 2}, f_.layer1, false, false},
        {"frame on the hidden, locked layer", f_.backFrame, 2, 1, {1, 1, 1, 2, 2}, f_.back, true, true},
        {"master A's frame", f_.masterAFrame2, 3, 2, {2, 0, 0, 3, 0}, f_.layer1, false, false},
        {"master B's frame", f_.masterBFrame, 5, 3, {3, 0, 0, 5, 2}, f_.layer1, false, false},
        {"page", f_.page2, 1, 1, {1, 0, 0, 1, 1}, kInvalidUID, false, false},
        {"no hierarchy", f_.layer1, -1, -1, {-1, -1, 0, -1, 0}, kInvalidUID, false, false},
        {"no item", kInvalidUID, -1, -1, {-1, -1, 0, -1, 0}, kInvalidUID, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZuPageItem item = Item(c.item);
        EXPECT_EQ(item.GetPageIndex(), c.page);
        EXPECT_EQ(item.GetSpreadIndex(), c.spread);
        // Values that no row expects, so that a field left unwritten is noticed.
        ZuPageLocation location{9, 9, 9, 9, 9};
        item.GetPageLocation(location);
        EXPECT_EQ(location, c.location);
        // Gives the document layer, such as f_.layer1, and not the spread's layer object that is
        // the item's ancestor.
        EXPECT_EQ(item.GetDocumentLayer(), c.layer);
        EXPECT_EQ(item.IsOnHiddenLayer(), c.hidden);
        // Reports the layer's lock, not the item's own; IsLocked is the call for the latter.
        EXPECT_EQ(item.IsOnLockedLayer(), c.locked);
    }
}

TEST_F(ZuPageItemTest, LabelsAndKeyedLabels) {
    DocumentBuilder b = Builder();
    b.SetLabel(f_.textFrames[0], "story");
    b.SetKeyedLabel(f_.textFrames[0], "key", "K-1");
    using Pairs = std::vector<std::pair<ustring, ustring>>;
    // Keyed labels are compared as a vector, so their order counts: sku has to come before price.
    const struct {
        const char* what;
        UID item;
        const char16_t* label;
        Pairs keyed;
    } cases[] = {
        {"frame with both", f_.unassignedFrame, u"unassigned", Pairs{{u"sku", u"A-100"}, {u"price", u"12.50"}}},
        {"master frame", f_.masterAFrame2, u"footer", Pairs{}},
        {"column item shows its frame's", f_.columnItems[0], u"story", Pairs{{u"key", u"K-1"}}},
        {"frame without", f_.emptyGraphicFrame, u"", Pairs{}},
        {"no labels at all", f_.layer1, u"", Pairs{}},
        {"no item", kInvalidUID, u"", Pairs{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No label and no item both give an empty string, so the text cannot tell the two apart.
        EXPECT_EQ(Item(c.item).GetLabel(), c.label);
        EXPECT_EQ(Item(c.item).GetKeyedLabels(), c.keyed);
    }
}

TEST_F(ZuPageItemTest, LocksThroughTheNotUndoableLockCommand) {
    CommandRecorder recorder;
    // Locking what is already locked succeeds and leaves it locked, so the call sets a state and
    // does not toggle it. The lock of a layer does not stop an item on it from being locked.
    const struct {
        const char* what;
        UID item;
        bool lock, succeeds, lockedAfter;
    } cases[] = {
        {"lock a frame", f_.unassignedFrame, true, true, true},
        {"lock it again", f_.unassignedFrame, true, true, true},
        {"unlock it", f_.unassignedFrame, false, true, false},
        {"lock a frame on a locked layer", f_.backFrame, true, true, true},
        {"lock a group", f_.groupOfThree, true, true, true},
        {"lock no item", kInvalidUID, true, false, false},
        {"lock a document layer", f_.layer1, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row because one call must issue exactly one command. That holds for the
        // failing rows too: even for an invalid UID the command is sent, and its failure is what
        // SetLocked reports.
        recorder.Clear();
        const ZuPageItem item = Item(c.item);
        EXPECT_EQ(item.SetLocked(c.lock), c.succeeds);
        // A failed command can leave the global error code set. It is put back to success so that
        // one row's failure does not reach the commands of the next.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        EXPECT_EQ(item.IsLocked(), c.lockedAfter);
        ASSERT_EQ(recorder.Commands().size(), 1u);
        EXPECT_EQ(recorder.Commands()[0].cls, kSetLockCmdBoss);
        EXPECT_EQ(recorder.Commands()[0].undoability, ICommand::kAutoUndo);
    }
    // The table above left groupOfThree locked, so this asks a member of a group that is locked at
    // this moment.
    EXPECT_FALSE(Item(f_.groupFrames[0]).IsLocked()) << "a locked group does not lock its members";

    // A lock command that fails leaves the item as it was.
    CommandFaultInjector injector;
    injector.FailNext(kSetLockCmdBoss, kFailure);
    EXPECT_FALSE(Item(f_.emptyGraphicFrame).SetLocked(true));
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_FALSE(Item(f_.emptyGraphicFrame).IsLocked());
    // Shows that the false above came from the injected failure and not from some other refusal.
    EXPECT_EQ(injector.Injected(), 1);
}

TEST_F(ZuPageItemTest, PathFlags) {
    DocumentBuilder b = Builder();
    const UID layer = Layer1OfSpread2();
    // True means a closed path. False covers more than open paths: a spline with no path, a group
    // and an image give it as well, so it must not be read as "has an open path".
    const struct {
        const char* what;
        UID item;
        bool closed;
    } cases[] = {
        {"rectangle", f_.unassignedFrame, true},
        {"oval", b.AddOval(layer, PMRect(0, 0, 10, 10)), true},
        {"polygon", b.AddPolygon(layer, {{0, 0}, {10, 0}, {5, 8}}), true},
        {"line", b.AddLine(layer, {0, 0}, {10, 10}), false},
        {"open path", b.AddSpline(layer, LinePath({{0, 0}, {10, 0}, {10, 10}})), false},
        {"no path", b.AddSpline(layer, {}), false},
        {"group", f_.groupOfThree, false},
        {"image", f_.image, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Item(c.item).GetPathFlag(), c.closed);
    }
}

TEST_F(ZuPageItemTest, PictureFormatAndColourKind) {
    DocumentBuilder b = Builder();
    const UID layer = Layer1OfSpread2();
    // Codes 3, 4, 5 and 6 give kinds 4, 3, 2 and 0; the other codes tried, below, between and
    // above them, give 1. Kind 0 is thus a real answer for code 6 and not a sign of failure.
    const struct {
        int32_t colorCode;
        int32_t kind;
    } colours[] = {{3, 4}, {4, 3}, {5, 2}, {6, 0}, {0, 1}, {2, 1}, {7, 1}, {-1, 1}};
    for (const auto& c : colours) {
        SCOPED_TRACE(c.colorCode);
        const UID frame = b.AddFrame(layer, PMRect(0, 1000, 100, 1100), DocumentBuilder::FrameKind::kGraphic);
        b.AddImage(frame, 10, 10, 6, c.colorCode);
        // No row expects -9, so an output that the call leaves unwritten is noticed.
        int32_t format = -9, kind = -9;
        ASSERT_TRUE(Item(frame).GetContentImageInfo(&format, &kind));
        // The images differ in their colour code alone, so the format stays the same from row to
        // row.
        EXPECT_EQ(format, 7);
        EXPECT_EQ(kind, c.kind);
    }
    int32_t format = -9, kind = -9;
    // Either output may be null when the caller wants just the other; the call still returns true.
    ASSERT_TRUE(Item(f_.imageFrame).GetContentImageInfo(&format, nullptr));
    EXPECT_EQ(format, 3);
    ASSERT_TRUE(Item(f_.imageFrame).GetContentImageInfo(nullptr, &kind));
    EXPECT_EQ(kind, 4);
    // The image itself is refused as well: the facts are asked of the frame that holds the
    // picture.
    for (UID uid : {f_.emptyGraphicFrame, f_.textFrames[0], f_.image, kInvalidUID}) {
        EXPECT_FALSE(Item(uid).GetContentImageInfo(&format, &kind)) << uid;
    }
    // A frame holding an other graphic has graphic content, but no picture facts.
    const UID other = b.AddFrame(layer, PMRect(0, 1000, 100, 1100));
    b.AddOtherGraphic(other, PMRect(0, 0, 10, 10));
    EXPECT_FALSE(Item(other).GetContentImageInfo(&format, &kind));
    // A valid content reference therefore does not promise that GetContentImageInfo succeeds; its
    // result has to be checked.
    EXPECT_NE(Item(other).GetContentRef().GetUID(), kInvalidUID);
}

TEST_F(ZuPageItemTest, ReferencesCountTheirDocument) {
    EXPECT_EQ(doc_->GetRefCount(), 1);
    {
        // Each reference to the document adds one count to the fixture's own: 2 with this item, 3
        // with its copy.
        ZuPageItem a = Item(f_.unassignedFrame);
        EXPECT_EQ(doc_->GetRefCount(), 2);
        ZuPageItem b(a);
        EXPECT_EQ(doc_->GetRefCount(), 3);
        // A default reference has no document and adds no count; the count rises to 4 only with
        // the assignment that follows.
        ZuPageItem none;
        none = a;
        EXPECT_EQ(doc_->GetRefCount(), 4);
        // Assigning the null item gives back the count that none held, so 4 drops to 3.
        none = ZuPageItem();
        EXPECT_EQ(doc_->GetRefCount(), 3);
        EXPECT_EQ(none.GetDataBase(), nullptr);
    }
    // The references a and b gave up their counts at the end of the block, which leaves the
    // fixture's.
    EXPECT_EQ(doc_->GetRefCount(), 1);

    // A reference that holds the last count of its document keeps it through assigning itself.
    ZuPageItem only(CreateZuDocument(db_), f_.imageFrame);
    only.GetDocument()->Release();  // the creator's count: the item's is the last
    ASSERT_EQ(only.GetDocument()->GetRefCount(), 1);
    const ZuPageItem& same = only;
    // Old and new document are the same and this is its last count. Releasing the old one before
    // counting the new one would destroy the document in the middle of the call.
    only.Assign(same);
    ASSERT_EQ(only.GetDocument()->GetRefCount(), 1);
    EXPECT_EQ(only.GetDataBase(), db_);
    only = same;
    // Classifying the item reads through its document, so this also uses the document after both
    // self-assignments.
    EXPECT_EQ(only.GetContentKind(), kZuGraphicContent);

    // Assign takes document and UID, not the cell; a copy takes all three.
    ZuPageItem cell(doc_.get(), f_.textFrames[0], GridID(3));
    ZuPageItem target(doc_.get(), f_.image, GridID(9));
    // The target starts as the image with grid id 9. Assign changes its UID to the text frame's
    // and leaves the 9; the plain assignment after it brings the 3 along.
    target.Assign(cell);
    EXPECT_EQ(target.GetUID(), f_.textFrames[0]);
    EXPECT_EQ(target.GetGridID(), GridID(9));
    target = cell;
    EXPECT_EQ(target.GetGridID(), GridID(3));
    EXPECT_EQ(ZuPageItem(cell).GetGridID(), GridID(3));
    // A reference built from a document, a UID and a grid id has no hyperlink.
    EXPECT_EQ(cell.GetHyperlinkUID(), kInvalidUID);
}

}  // namespace
