// DocumentBuilder: builds the layout of a test document directly, outside any command
// (nothing it does can be undone, and it sends no notifications).
//
// Layers, spreads and master spreads come first; a spread gets a spread layer for every
// document layer there is and every later one, and spreads are placed as document_layout.h
// says whenever one is added (the items of a spread go with it). Items are placed by their
// bounds in their parent's coordinates: a spread layer's are the spread's (which are the
// pasteboard's), so an item whose bounds lie off every page is a pasteboard item. Every item
// starts with the identity matrix. A method that is given something that does not fit
// (an unknown parent, a UID of the wrong class) makes nothing and returns kInvalidUID.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/ids.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"
#include "host/layout/item_geometry.h"

class IDataBase;

class DocumentBuilder {
public:
    explicit DocumentBuilder(IDataBase* db) : db_(db) {}

    IDataBase* Database() const { return db_; }
    UIDRef Ref(UID uid) const { return UIDRef(db_, uid); }

    // A document layer at the end of the layer list.
    UID AddLayer(const char* name, bool visible = true, bool locked = false);
    void SetLayerState(UID layer, bool visible, bool locked);

    // A spread (at the end of the spread list) or master spread with its pages, each
    // width x height points.
    UID AddSpread(int32_t pageCount, double width = 612, double height = 792);
    UID AddMasterSpread(const char* prefix, const char* baseName, int32_t pageCount, double width = 612,
                        double height = 792);
    // The pages of a spread, in order; a document page by its index.
    std::vector<UID> Pages(UID spread) const;
    UID DocumentPage(int32_t index) const;

    void ApplyMaster(UID page, UID masterSpread);
    // Every page of a master spread applies another master spread.
    void BaseMasterOn(UID masterSpread, UID basedOn);
    void SetPageNames(UID page, const char* name, const char* numberText);
    // A copy of a master item (its kind, path and matrix) on the page's spread, in the spread
    // layer of the master item's document layer, recorded as its override on the page.
    UID OverrideMasterItem(UID page, UID masterItem);

    // A spread's part of a document layer (the first document layer when none is given);
    // kInvalidUID when there is none.
    UID SpreadLayer(UID spread, UID documentLayer = kInvalidUID) const;

    // Items. parent is a spread layer or a page item.
    enum class FrameKind { kUnassigned, kGraphic };
    UID AddFrame(UID parent, const PMRect& bounds, FrameKind kind = FrameKind::kUnassigned);
    // A frame holding a column item: the skeleton of a text frame.
    UID AddTextFrame(UID parent, const PMRect& bounds);
    UID AddRectangle(UID parent, const PMRect& bounds) { return AddFrame(parent, bounds); }
    UID AddOval(UID parent, const PMRect& bounds);
    UID AddPolygon(UID parent, const std::vector<PMPoint>& points);
    UID AddLine(UID parent, const PMPoint& from, const PMPoint& to);
    // Any paths (in the parent's coordinates); graphic marks a graphic frame.
    UID AddSpline(UID parent, const PMPathList& paths, bool graphic = false);
    // A group in parent holding the items given (each leaves its former parent and keeps its
    // matrix, so it keeps its place when the group's parent has the same coordinates).
    UID AddGroup(UID parent, const std::vector<UID>& members);
    // An image of width x height pixels in a frame, its top-left corner on the frame's.
    UID AddImage(UID frame, int32_t width, int32_t height, int32_t format = 0, int32_t colorCode = 0);
    // An other graphic in a frame with the bounds given (in the frame's coordinates).
    UID AddOtherGraphic(UID frame, const PMRect& bounds);

    void SetName(UID item, const char* name);
    void SetLabel(UID item, const char* label);
    void SetKeyedLabel(UID item, const char* key, const char* value);
    void SetLocked(UID item, bool locked);
    void SetMatrix(UID item, const PMMatrix& matrix);
    void SetFrameFlag(UID frame, bool flag);
    void SetReferencedItem(UID item, UID referenced);

private:
    UID NewItem(ClassID cls, UID parent);
    UID MakeSpread(ClassID cls, int32_t pageCount, double width, double height);

    IDataBase* db_;
};

// The pages-and-masters document: two spreads (page 1; pages 2 and 3), master spreads A
// (two pages, two frames on its left page, the first overridden on page 2) and B (one page,
// one frame, based on A); page 1 applies B, pages 2 and 3 apply A. Layers "Layer 1" and
// "Back" (hidden, locked). On page 1: a group of three frames and an unassigned frame; on the
// pasteboard beside it, a frame. On page 2: the override, and a frame holding a group of two
// text frames. On page 3: an empty graphic frame, a graphic frame with a 100 x 50 image, and
// on "Back" a frame.
struct PagesAndMasters {
    UID layer1, back;
    UID spread1, spread2;
    UID page1, page2, page3;
    UID masterA, masterB;
    UID masterAPage1, masterAPage2, masterBPage;
    UID masterAFrame1, masterAFrame2, masterBFrame;
    UID overrideFrame;
    UID groupOfThree;
    std::vector<UID> groupFrames;
    UID unassignedFrame;
    UID pasteboardFrame;
    UID textHolder, textGroup;
    std::vector<UID> textFrames, columnItems;
    UID emptyGraphicFrame, imageFrame, image;
    UID backFrame;
};

PagesAndMasters BuildPagesAndMasters(IDataBase* db);
