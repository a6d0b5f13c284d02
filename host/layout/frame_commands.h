// Commands that make a text frame and change a frame's shape, with their data.
//
// - kNewFrameCmdBoss (INewPageItemData, INewFrameDocumentData, INewTextFrameData; undoable):
//   makes a text frame: a spline item of the rectangle between the two points (in the
//   parent's coordinates, identity matrix) holding a column item with the data's columns and
//   gutter, which the new-text-frame hook (below) makes the only frame of a new story. The
//   class must be kTextFrameClass (the stand-in's text frames are spline items
//   with a column item). The parent is a page item or a spread layer that is not a page layer,
//   not on a locked layer; UID 0 means the first document layer's part of the first spread.
//   Refused (kFailure, nothing made) for another class, points that are not finite, a
//   rectangle without width or height, or columns that do not fit (at least 1, a finite gutter
//   from 0). Its item list is then the new frame.
// - kConvertShapeCmdBoss (IPathGeometry, IConvertShapeData; not undoable): gives each item of
//   its list (spline items) the path of the shape in the box of the command's own path (which
//   IPathUtils op 11 copies from the item): 2 a rectangle, 4 an oval. Refused for any other
//   shape, a command path without width or height, items that are no spline items, locked
//   or on a locked layer.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2); members without a number are the stand-in's own and come after them.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"

class IDataBase;
class IDocument;

// What makes a new text frame's column item part of a story: host/compose sets it while it
// loads (a new story that has the column item as its only frame); without it a new text
// frame belongs to no story. false fails the command.
using NewTextFrameHook = bool (*)(IDataBase* db, UID columnItem);
void SetNewTextFrameHook(NewTextFrameHook hook);
NewTextFrameHook GetNewTextFrameHook();

class INewPageItemData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_INEWPAGEITEMDATA;
    // op 3: the database, the class to make, a value the stand-in keeps but does not use (the
    // framework passes 3), the parent and two opposite corners.
    virtual void Set(IDataBase* db, ClassID cls, int32_t value, UID parent, const PMPoint& first,
                     const PMPoint& second) = 0;

    virtual IDataBase* GetDataBase() const = 0;
    virtual ClassID GetClass() const = 0;
    virtual int32_t GetValue() const = 0;
    virtual UID GetParent() const = 0;
    virtual PMPoint GetFirstPoint() const = 0;
    virtual PMPoint GetSecondPoint() const = 0;
};

class INewFrameDocumentData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_INEWFRAMEDOCUMENTDATA;
    // op 6: the document the frame is made in; kept, not used (the database of
    // INewPageItemData decides).
    virtual void SetDocument(IDocument* document) = 0;

    virtual IDocument* GetDocument() const = 0;
};

class INewTextFrameData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_INEWTEXTFRAMEDATA;
    // op 5: settings of the document's text frames; the stand-in has none to take (null is
    // fine), so the columns stay as set (1 column, gutter 12 until set).
    virtual void SetFromPreferences(const IPMUnknown* preferences) = 0;

    virtual void SetColumns(int32_t count, double gutter) = 0;
    virtual int32_t GetColumnCount() const = 0;
    virtual double GetGutter() const = 0;
};

class IConvertShapeData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICONVERTSHAPEDATA;
    // op 3, op 4 and op 5: a first option (kept; the framework passes 0), the shape (a path
    // kind: 2 rectangle, 4 oval) and a second option (kept; 0).
    virtual void SetFirstOption(int32_t value) = 0;
    virtual void SetShape(int32_t shape) = 0;
    virtual void SetSecondOption(int32_t value) = 0;

    virtual int32_t GetShape() const = 0;
};
