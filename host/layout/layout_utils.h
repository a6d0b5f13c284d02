// The layout utilities on the utils boss: ILayoutUtils (pages of items, layout limits),
// IPageItemUtils (tests on page items), IPathUtils (making frames, shapes and lines; path
// kinds) and IFrontDocumentUtils (the front document).
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2); members without a number are the stand-in's own and come after them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"

class IDocument;
class IHierarchy;
class IPathGeometry;

// The largest width and height of the layout, in points.
inline constexpr int32_t kMaxLayoutSize = 15552;

class ILayoutUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILAYOUTUTILS;
    // op 4: the page under the item's centre (the centre of its inner bounds, in pasteboard
    // coordinates; the first page in the spread's order on a shared edge), else the item's
    // spread; kInvalidUID for null or an item outside any spread. options is reserved (0).
    virtual UID GetOwnerPageUID(const IHierarchy* item, int32_t options) const = 0;
    // op 18 and op 20: kMaxLayoutSize.
    virtual int32_t GetMaxLayoutWidth() const = 0;
    virtual int32_t GetMaxLayoutHeight() const = 0;
    // The document's layout is told that a plug-in changed its items outside the layout's own
    // commands (the stand-in counts the notifications; NotificationCount reads the count).
    virtual void NotifyDocument(IDocument* document) = 0;
    virtual int32_t NotificationCount(const IDocument* document) const = 0;
};

class IPageItemUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPAGEITEMUTILS;
    // op 12: the item is graphic content: an image or an other graphic.
    virtual bool IsGraphicContent(const IHierarchy* item) const = 0;
    // op 24: the item is an inline (anchored) item; 0 always, as there are none yet.
    virtual int16_t IsInline(const UIDRef& item) const = 0;
    // op 29: the item is a group with at least one child.
    virtual bool IsGroupWithChild(const IHierarchy* item) const = 0;
    // op 46: the item's first child is an other graphic.
    virtual bool IsFirstChildOtherGraphic(const IHierarchy* item) const = 0;
    // op 74: the frame flag stored with a frame (IFrameData); false for anything else.
    virtual bool GetFrameFlag(const IHierarchy* item) const = 0;
};

// Frame kinds that the making operations take.
enum PMGraphicFrameType : int32_t {
    kUnassignedFrameType = 1,
    kGraphicFrameType = 2,
};

// Path kinds (op 24).
enum PMPathKind : int32_t {
    kOtherPathKind = 0,     // none of these (several paths, an open polyline, no path ...)
    kLinePathKind = 1,      // one open path of two corner points
    kRectanglePathKind = 2, // one closed path of four corner points on an upright rectangle
    kOvalPathKind = 4,      // one closed path as OvalPath makes it
    kPolygonPathKind = 5,   // one closed path of three or more corner points, no rectangle
};

class IPathUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPATHUTILS;
    // op 3, op 5 and op 6 make a spline item through a command (undoable, so it joins the
    // caller's sequence) and return its UID, kInvalidUID when that fails (the command's error
    // stays set, as after any failed command). The item's path is the rectangle, the oval in
    // the bounds, or the open path through the points, in the coordinates of the parent; its
    // matrix the transform given (the framework gives the identity). A parent UID 0 means the
    // first document layer of the first spread. The frame type is kUnassignedFrameType or
    // kGraphicFrameType; options is reserved (the framework passes 1).
    virtual UID CreateRectangleSpline(const UIDRef& parent, const PMRect& bounds, const PMMatrix& transform,
                                      int32_t frameType, int32_t options) = 0;
    virtual UID CreateOvalSpline(const UIDRef& parent, const PMRect& bounds, const PMMatrix& transform,
                                 int32_t frameType, int32_t options) = 0;
    virtual UID CreateLineSpline(const UIDRef& parent, const std::vector<PMPoint>& points,
                                 const PMMatrix& transform, int32_t frameType, int32_t options) = 0;
    // op 11: gives target the paths of source; false when either is null.
    virtual bool CopyPaths(const IPathGeometry* source, IPathGeometry* target) const = 0;
    // op 19: 1 when the first path is closed; 0 without paths.
    virtual int16_t IsFirstPathClosed(const IPathGeometry* path) const = 0;
    // op 24: the kind of the paths (PMPathKind).
    virtual int32_t GetPathKind(const IPathGeometry* path) const = 0;
};

class IFrontDocumentUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IFRONTDOCUMENTUTILS;
    // op 4: the front document, with a reference: the one set, while it is open, else the
    // newest open document; null when none is open.
    virtual IDocument* QueryFrontDocument() const = 0;

    // Makes a document the front one (null: back to the newest).
    virtual void SetFrontDocument(IDocument* document) = 0;
};
