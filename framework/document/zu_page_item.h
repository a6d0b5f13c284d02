// Page-item references: K2ZuPageItemRef (a document wrapper and an item's UID), ZuPageItem
// (adds the identity of a table cell), ZuImageItem (the picture inside a graphic frame) and
// ZuInlineItem (an anchored item), with the queries the framework asks about an item: what it
// holds, where it sits in the host's hierarchy, which page, spread and layer it is on, its
// labels and its lock.
//
// References are values: they are copied freely, each copy holding one reference to its
// document wrapper, and never own the host item. The null item has no document, UID 0 and
// no cell; operations that find nothing return it. No operation reports errors: a missing
// host interface gives the null item, UID 0, -1 for indexes, kZuNoContent, false or an empty
// text, as each says.
//
// A table cell (a table frame or table model UID with a GridID) answers the text, thread,
// inline and frame queries as its cell: its text, its row's table frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/zu_object.h"
#include "framework/document/zu_bounds.h"
#include "framework/document/zu_document.h"
#include "framework/text/ustring.h"
#include "host/core/ids.h"
#include "host/core/uid.h"
#include "host/tables/tables.h"

class IHierarchy;
class ITextFrameEntry;
class ITextModel;
class ITextParcel;
class ZuStory;
class ZuPageItemInfo;
class ITextColumns;
class K2ChildItemIterator;
class URI;
class ZuInlineItem;
class ZuPageItem;
struct ZuAnchoredObjectSettings;
class ZuFile;

// Fits a placeholder picture in place of the host's fitting (op 2, after the destructor's
// two slots).
class IZuFittingHook {
public:
    virtual ~IZuFittingHook() = default;
    virtual void FitPlaceholder(const ZuPageItem& frame) = 0;
};
class K2TableCellBaseIterator;
class ITableModel;
class ITextModel;
class ZuTableModel;

class K2ZuPageItemRef : public ZuObject {
public:
    K2ZuPageItemRef() = default;
    // Adds a reference to the wrapper when it is set.
    K2ZuPageItemRef(ZuDocument* document, UID uid);
    K2ZuPageItemRef(const K2ZuPageItemRef& other);
    K2ZuPageItemRef& operator=(const K2ZuPageItemRef& other);
    ~K2ZuPageItemRef() override;

    // Takes the other's document (adding a reference) and UID, then drops the former
    // document's reference, so assigning a reference to itself is harmless.
    void Assign(const K2ZuPageItemRef& other);

    ZuDocument* GetDocument() const { return document_; }
    UID GetUID() const { return uid_; }
    IDataBase* GetDataBase() const { return document_ != nullptr ? document_->GetDataBase() : nullptr; }
    UIDRef GetUIDRef() const { return UIDRef(GetDataBase(), uid_); }
    // Iterators walk by rewriting the UID of the one item they hand out.
    void SetUID(UID uid) { uid_ = uid; }

private:
    ZuDocument* document_ = nullptr;  // one reference held
    UID uid_;
};

class ZuPageItem : public K2ZuPageItemRef {
public:
    ZuPageItem() = default;
    explicit ZuPageItem(ZuDocument* document, UID uid = kInvalidUID, GridID gridID = kInvalidGridID);
    // Copies carry the cell too (Assign alone does not).
    ZuPageItem(const ZuPageItem& other) = default;
    ZuPageItem& operator=(const ZuPageItem& other);
    ~ZuPageItem() override = default;

    GridID GetGridID() const { return gridID_; }
    void SetGridID(GridID gridID) { gridID_ = gridID; }
    // A document, a UID and a cell.
    bool IsTableCell() const { return GetDocument() != nullptr && GetUID() != kInvalidUID && gridID_ != kInvalidGridID; }

    // ---- Host objects, each with one reference for the caller ----
    // The item's hierarchy (a table cell's: that of the frame carrying its table); null for no
    // document or UID 0.
    IHierarchy* QueryHierarchy() const;
    // The columns of a text frame's column item; null for other frames.
    ITextColumns* QueryTextFrame() const;
    // The picture of a graphic frame that holds one (its first child); the null UIDRef for
    // empty, text and other frames.
    UIDRef GetContentRef() const;

    // ---- Relations in the hierarchy ----
    int32_t GetChildCount() const;
    // The null item for an index out of range or an item without hierarchy.
    ZuPageItem GetChild(int32_t index) const;
    // Null when the item has no hierarchy.
    std::unique_ptr<K2ChildItemIterator> CreateChildIterator() const;
    // The nearest ancestor (not the item) that classifies as a group; an item with the
    // document and UID 0 when the top is reached; the null item when an object on the way has
    // no hierarchy.
    ZuPageItem GetEnclosingGroup() const;
    // The nearest proper ancestor that carries the interface; kInvalidUID when none.
    UID GetAncestorWithInterface(PMIID iid) const;
    // The frame whose column item holds the item; for an inline item the frame that shows its
    // anchor (ZuInlineItem::GetContainerFrame); the null item when there is none.
    ZuPageItem GetContainerFrame() const;
    // The item this one refers to; an item with the document and UID 0 when it names none.
    ZuPageItem GetReferencedItem() const;
    // True for a table cell, else the host's answer for the item.
    bool IsInline() const;
    // The inline that holds the item (for a table cell, the same document and UID); UID 0 when
    // none holds it.
    ZuInlineItem GetInlineItem() const;
    // The settings of the item's inline (GatherAnchoredObjectSettings); defined with stories.
    void GetAnchoredObjectSettings(ZuAnchoredObjectSettings& settings) const;

    // ---- Pages, spreads and layers ----
    // The page index of the page under the item; -1 on the pasteboard or without hierarchy.
    int32_t GetPageIndex() const;
    int32_t GetSpreadIndex() const;
    // On no page: the spread index, side -1, index in spread 0, page index -1, ordinal 0.
    void GetPageLocation(ZuPageLocation& location) const;
    // The document layer of the item's spread layer; kInvalidUID when none.
    UID GetDocumentLayer() const;
    bool IsOnHiddenLayer() const;
    bool IsOnLockedLayer() const;

    // ---- Other facts ----
    ZuContentKind GetContentKind() const;
    // The host accepts the item as a writable item of another kind: it has a path geometry
    // whose first path is closed (the path utilities' test).
    bool QualifiesAsOtherItem() const;
    // The hyperlink whose source is this item (a page-item source naming its UID); 0 when
    // none is, and for a table cell.
    UID GetHyperlinkUID() const;
    // The label, and the keyed labels in order, of the object whose labels show for the item
    // (a text frame's column item shows its frame's); empty without labels.
    ustring GetLabel() const;
    std::vector<std::pair<ustring, ustring>> GetKeyedLabels() const;
    bool IsLocked() const;
    // Locks or unlocks the item through the host's lock command (not undoable); true when
    // the command succeeded (a failed one leaves the host's error code set).
    [[nodiscard]] bool SetLocked(bool locked) const;
    // The host's answer whether the item's first path is closed; false without a path.
    bool GetPathFlag() const;
    // The picture's file format (the host's code + 1) and colour kind (4, 3, 2, 0 for the
    // host's codes 3, 4, 5, 6; 1 for any other); false without a picture. Either output may
    // be null.
    [[nodiscard]] bool GetContentImageInfo(int32_t* format, int32_t* colorKind) const;

    // ---- Text frames, text and threads (zu_page_item_text.cpp) ----
    // The text model of a text frame's story or of a text cell's text, with one reference for
    // the caller; null for other items, for a frame of no story and for a graphic cell.
    ITextModel* QueryTextModel() const;
    // The frame after (before) this one in its thread; the null item at the thread's ends, for
    // items that are no text frame and for a table cell (without asking the host).
    ZuPageItem GetNextThreadFrame() const;
    ZuPageItem GetPreviousThreadFrame() const;
    // {start, end} of the text the frame shows; a range that reaches the end of the story's
    // text stops before its final return. A text cell's is {0, its length without its closing
    // return}. {0, 0} for items that are no text frame or text cell.
    std::pair<int32_t, int32_t> GetTextRange() const;
    // Whether the text frame's setting 24 (its column item's op 24) is set; false for items
    // that are no text frame.
    bool GetTextFrameFlag() const;
    // A new story over the item's text, with one reference for the caller (its empty range at
    // the start unless a text focus gives one); a text cell's counts from the cell's text
    // start. Null when the item holds no text (a graphic cell neither). Defined with
    // the stories (framework/story/zu_page_item_story.cpp), which build into this library.
    ZuStory* CreateStory() const;

    // ---- Geometry and frames (frame_geometry.cpp) ----
    // Host commands run here join the caller's sequence; a host error a failed one leaves is
    // cleared and reported only through the result. Unset values (kZuUnset) keep what is.
    //
    // The item's bounds from its spread's origin: its inner box about its centre, scaled by
    // its transform's scales (rotation and skew do not enter). Zeros without geometry.
    ZuBounds GetSpreadBounds() const;
    // The first two path points of a line (mirroring removed) from its spread's origin, as
    // (x1, y1, x2, y2); zeros without a path.
    ZuBounds GetLineEndpoints() const;
    // Gives the item these bounds, measured from the origin of the spread at the index (-1:
    // the item's own spread). True when nothing needed to change or the change succeeded.
    [[nodiscard]] bool SetBounds(const ZuBounds& bounds, int32_t spreadIndex) const;
    // 0, -3 (the host command failed) or -5 (no geometry, or no command).
    [[nodiscard]] int32_t ResizeItem(double width, double height, bool shrinkOnly) const;
    [[nodiscard]] bool MoveBy(double dx, double dy) const;
    // The picture of a graphic frame; nothing happens without one. MoveContent puts the
    // picture's top-left corner at the frame's plus the offsets; kSuccess, or the host
    // command's error.
    [[nodiscard]] ErrorCode MoveContent(double dx, double dy) const;
    void ScaleContent(double xScale, double yScale) const;
    void CenterContent() const;
    void RemoveContent() const;
    // Scale the picture to the frame (each axis, or proportionally) or to fill it; a picture
    // without width or height (a damaged one) is left alone.
    void FitContentToFrame(bool proportional) const;
    void FillFrameWithContent() const;
    // 2 centre; 3 fit, 4 fit proportionally, 5 fill, each then centred; anything else nothing.
    void ApplyContentFitting(int32_t fitting) const;
    // 0 changed, 1 nothing to change (or no transform), else the host command's error; the
    // host's plain failure (1, which would read as nothing to change) answers
    // kZuTransformFailed.
    static constexpr int32_t kZuTransformFailed = -1;
    [[nodiscard]] int32_t SetTransform(double xScale, double yScale, double skew, double rotation) const;
    // A new frame over the document from the info's kind, shape and bounds, given the info's
    // settings (its Apply); UID 0 when nothing was made.
    static ZuPageItem CreateFrame(ZuDocument* document, const ZuPageItemInfo& info);

    // ---- Pictures (picture_placement.cpp, missing_picture.cpp) ----
    // Each runs in one host command sequence; a failure aborts it (the document is unchanged),
    // appends the host's text of the failure to the caller's error text when that text is
    // given and empty, clears the host's error code and returns the code.
    //
    // Imports a file or web URI and places it on the place target; a URI the import cannot
    // read that is no file URI is downloaded first (into the downloads folder only with
    // linkDownloads) and the picture named after the URL and the download's time.
    [[nodiscard]] ErrorCode PlacePicture(const URI& uri, std::u16string* error, bool linkDownloads,
                                         const ZuFile* downloadsFolder, uint32_t downloadFlags) const;
    // Points the link of the item's picture at the URI's resource (downloading a web URI into
    // the folder). kNoLinkError, 1 (no resource for a file URI), kNoDownloadsFolderError,
    // kFileNotFoundError, kCannotRelinkError, or a download's code.
    [[nodiscard]] ErrorCode RelinkPicture(const URI& uri, std::u16string* error, const ZuFile* downloadsFolder,
                                          uint32_t downloadFlags) const;
    bool CanRelinkTo(const URI& uri, bool allowDownload) const;
    // Sizes a text frame to its text or a graphic frame to its picture (optionally scaling the
    // picture first). 0 done or nothing to do; -1 no text or no content; -2 overset text or a
    // size over the limit; -3 a combination this frame cannot do; -5 no frame, or the bounds
    // could not be set. A negative result leaves the picture's scale and the frame's size.
    [[nodiscard]] int32_t FitFrameToContent(bool fitWidth, bool scaleToWidth, double horizontalPadding, double minWidth,
                                            bool fitHeight, bool scaleToHeight, double verticalPadding, double minHeight,
                                            bool keepWithinCurrentSize) const;
    // The object a picture is placed on: the item's first child when it has children, else
    // the item; for a table cell the same of its graphic content object. 0 for a text cell, a
    // GridID that names no cell, and without a document.
    UID GetPlaceTargetUID() const;
    // The URI the item's picture is named after (ReadPictureLabel), else its link resource's;
    // true when it has a scheme.
    bool GetLinkURI(URI& uri) const;
    // Replaces the frame's picture by the placeholder picture of the plug-in resource
    // ('PNGA' resourceID) linked to the missing file's name (relative names from the saved
    // document's folder), as one undo step. True when the placeholder was placed, linked or
    // not; false when the resource, the new object or its import failed.
    [[nodiscard]] static bool PlaceMissingPictureProxy(const ZuPageItem& frame, int32_t resourceID, const char16_t* name,
                                                       int32_t length, uint32_t typeCode, IZuFittingHook* hook);
    // ---- Tables (zu_page_item_tables.cpp) ----
    // The host table model of a table cell (its table frame's op 3, or the UID's own when the
    // UID is a table model), with a reference; null for other items.
    ITableModel* QueryHostTableModel() const;
    // The table model of a table frame; an empty model for any other item.
    ZuTableModel GetTableModel() const;
    // The cell's address; the default address (0, 0) for other items.
    GridAddress GetCellAddress() const;
    // The table-cell halves of the text, hierarchy and content queries: the text model of the
    // cell's text (null for a graphic cell), the hierarchy of the frame that carries the
    // table, the cell's content kind (text, graphic or none), its text range {0, length
    // without the closing return}, and the cell itself as an inline item.
    ITextModel* QueryCellTextModel() const;
    IHierarchy* QueryCellHierarchy() const;
    ZuContentKind GetCellContentKind() const;
    std::pair<int32_t, int32_t> GetCellTextRange() const;
    ZuInlineItem GetCellInlineItem() const;

private:
    GridID gridID_ = kInvalidGridID;
};

// The item of a table cell's parcel (a table parcel, ITableParcel): the first table frame the
// layout lists for the parcel's row, with the parcel's GridID; the null item for any other
// parcel.
ZuPageItem GetPageItemForTableParcel(ZuDocument* document, IPMUnknown* parcel);
// The frame of an anchor at a text index when the index lies in a table cell: the first table
// frame the layout lists for the cell's row, with the cell's GridID; the null item when the
// index lies in no cell.
ZuPageItem GetCellAnchorFrame(ZuDocument* document, ITextModel* model, TextIndex at);

// Starting at the UID itself, the first object that carries the interface, going up through
// the parents; kInvalidUID for UID 0, an object without hierarchy, or past the top.
UID FindAncestorWithInterface(IDataBase* db, UID uid, PMIID iid);

// The frame list entry (a text frame: its column item) that shows a text index of the model,
// with one reference for the caller, and whether the index lies beyond what that frame shows
// (overset text). Null, beyond true, for a null model, an index outside the text or outside
// the thread that has frames, an empty frame list, or a list whose frames show nothing.
// Entries are searched by halves; beyond may be null.
ITextFrameEntry* FindFrameForTextIndex(ITextModel* model, int32_t index, bool* beyond);
// The text frame (the frame item, not its column item) that shows a text index of the
// parcel's story, over the document wrapper, and the beyond flag of FindFrameForTextIndex; the
// null item (beyond true) when there is none. A table-cell parcel gives the table frame that
// shows the cell's row, with the cell's GridID (beyond false); the null item (beyond true) while
// that row shows nowhere.
ZuPageItem GetPageItemForParcel(ZuDocument* document, ITextParcel* parcel, int32_t index, bool* beyond);

// The picture of a graphic frame: the frame's first child when the frame is a graphic frame
// that holds something and no text; UID 0 otherwise.
class ZuImageItem : public K2ZuPageItemRef {
public:
    ZuImageItem() = default;
    explicit ZuImageItem(const K2ZuPageItemRef& frame);
};

// An inline of a story: the host object owned at a U+FFFC that holds an anchored page item.
// Without the host's anchor data (a UID that is no inline) the operations answer nothing,
// {0, 0}, zeros or the null item.
class ZuInlineItem : public K2ZuPageItemRef {
public:
    ZuInlineItem() = default;
    ZuInlineItem(ZuDocument* document, UID uid) : K2ZuPageItemRef(document, uid) {}
    // The held item's bounds from the inline's spread's origin; zeros while it shows nowhere.
    ZuBounds GetSpreadBounds() const;

    // ---- Content and anchor ----
    bool HasContentItem() const;
    // The held item (no cell); the null item without one.
    ZuPageItem GetContentItem() const;
    // The anchor's range, relative to the start of the text thread that holds it.
    std::pair<int32_t, int32_t> GetAnchorRange() const;
    // Damages the anchor's text first when asked, then recomposes its thread through it.
    void ComposeThroughAnchor(bool damage) const;
    // Damages the anchor's text (the first step of ComposeThroughAnchor alone).
    void RefreshAnchorText() const;
    // The frame that shows the anchor; for an anchor in a table cell the table frame of the
    // cell's row, with the cell's GridID. The null item while the anchor is overset.
    // GetContainerFrame answers a frame: for a table frame the frame that holds it, for an
    // anchor in a cell the frame that holds its table frame, else the anchor's frame.
    ZuPageItem GetAnchorFrame() const;
    ZuPageItem GetContainerFrame() const;
    // A new story over the anchor's text with the empty range at the anchor, which the caller
    // releases; null without anchor data. Defined with stories.
    ZuStory* CreateAnchorStory() const;

    // ---- Place in the line ----
    // The inline position with a vertical offset below 0 that puts the item's top at the top
    // of its line (within 1 pt), the line measured after the anchor and the anchor characters
    // that follow it; defined with stories.
    bool IsTopAlignedToLine() const;
    // Gives the vertical offset that puts the item's top at its line's top; nothing without a
    // measured line. Defined with stories.
    void AlignTopToLine() const;
    // The vertical offset of an item in the inline position (nothing for other positions),
    // through the host's settings command, not undoable; flag 3, which the change clears, is
    // set again when it was set.
    void SetVerticalOffset(double offset) const;
    // ---- Table frames met as inline items (zu_table_model.cpp) ----
    // The UID is a table frame.
    bool IsTableFrame() const;
    // The table frame is its table's primary frame; false for anything else.
    bool IsPrimaryTableFrame() const;
    // A walk over the cells of the rows the table frame shows (the whole table's area for the
    // primary frame, the frame's own rows otherwise), forwards or backwards; null for no table
    // frame or a frame that shows no rows.
    std::unique_ptr<K2TableCellBaseIterator> CreateTableFrameCellIterator() const;
    std::unique_ptr<K2TableCellBaseIterator> CreateTableFrameCellReverseIterator() const;
    // For a table frame whose op 12 names a column item: the frame that holds that column
    // item; the null item otherwise.
    ZuPageItem GetTableFrameContainer() const;
};

// The unset value of sizes, deltas, scales and snapshot fields: the lowest double.
inline constexpr double kZuUnset = -1.7976931348623157e308;

// The host's limits of the layout (its utility's answers as doubles).
double GetMaxLayoutWidth();
double GetMaxLayoutHeight();
