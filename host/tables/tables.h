// Tables in stories: the grid of a table model, its cells with their text or graphic, the table
// frames that show its rows, and cell attributes.
//
// A table is anchored at one U+0016 in its story's primary thread. The objects owned there are
// its table frames (kTableFrameBoss), the primary frame first: the owned-item strand's op 4
// gives the primary frame, op 5 lists every frame. Each frame names the table model
// (kTableModelBoss), which holds the grid:
// - rows x columns of positions; a cell covers an area of them (one position, or several when
//   merged) and is named by its top-left position, its anchor; every position lies in exactly
//   one cell. A cell's GridID is unique in its table and never used again there, also after
//   the cell was merged away.
// - a text cell owns a thread of the story's text model; the cells' threads follow the primary
//   thread, table by table in the order of their models' UIDs, each table's cells in row-major
//   order of their anchors, each thread ending in a return. A graphic cell owns a content object
//   (kGraphicCellContentBoss) whose hierarchy holds at most one child, the placed picture.
// - a row may carry the option "starts in the next column": such a row begins the next table
//   frame. The frames show the rows in order: the primary frame from row 0, each further frame
//   from its option row on. Rows are 20 pt high and columns 72 pt wide unless set.
// - each cell keeps a list of attributes of classes derived from kCellAttrBaseBoss (a plug-in's
//   class too; one of an unregistered class keeps its bytes).
// Composition places the frames (host/compose/table_composition.h): the U+0016 takes a line of its
// own holding the primary frame, whose rows stack below it; each further frame starts at the top
// of the next parcel, and the text after the table continues below the last. A frame whose first
// row does not fit the rest of its parcel moves to the next; a frame with no parcel left is
// overset and shows no rows. A cell's text composes in the cell's width from its top, lines past
// its height overset in the cell. Composition never makes or deletes frames: the commands do.
//
// Deleting the U+0016 deletes the table: its frames, model, cells' threads and graphic
// contents (undo brings them back).
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three;
// members without a number are the stand-in's own, after them.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/text/text_attributes.h"
#include "host/text/text_model.h"

class ITextModel;

// A row number that is no row.
inline constexpr int32_t kBadCoord = std::numeric_limits<int32_t>::min();

struct GridAddress {
    int32_t row = 0;
    int32_t col = 0;
    friend constexpr bool operator==(const GridAddress&, const GridAddress&) = default;
};
// An address that is no cell.
inline constexpr GridAddress kBadGridAddress{kBadCoord, kBadCoord};

// Rows top..bottom-1 and columns left..right-1.
struct GridArea {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    bool IsEmpty() const { return bottom <= top || right <= left; }
    bool Contains(GridAddress a) const { return a.row >= top && a.row < bottom && a.col >= left && a.col < right; }
    friend constexpr bool operator==(const GridArea&, const GridArea&) = default;
};
// The intersection; the empty area (0, 0, 0, 0) when the two do not overlap.
GridArea operator&(const GridArea& a, const GridArea& b);

// What the table model knows of the cell holding an address, asked at once (ITableModel
// GetCell): the answers of ops 15, 14 and 20 for that address.
struct GridCell {
    GridAddress anchor = kBadGridAddress;
    GridArea area;
    GridID id = kInvalidGridID;
};

// Content kinds of a cell (ICellContent op 17).
inline constexpr ClassID kTextCellContent = kTextCellContentBoss;
inline constexpr ClassID kGraphicCellContent = kGraphicCellContentBoss;

// A walk over the table frames of a row (ITableLayout op 6). Every row is shown by one frame
// in this stand-in, so the walk has one entry; an empty walk has none.
class TableRowFrames {
public:
    TableRowFrames() = default;
    TableRowFrames(UID frame, bool shown) : frame_(frame), shown_(shown), count_(1) {}
    bool AtEnd() const { return at_ >= count_; }
    void Advance() { ++at_; }
    // op 6: this entry is the last one.
    bool IsLast() const { return at_ + 1 >= count_; }
    // op 7: the frame, or kInvalidUID when it shows no rows (overset).
    UID GetFrameUID() const { return shown_ ? frame_ : kInvalidUID; }

private:
    UID frame_;
    bool shown_ = false;
    int32_t count_ = 0;
    int32_t at_ = 0;
};

// On a table model.
class ITableModel : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITABLEMODEL;
    // op 6: the rows a table frame of this table shows, all columns; the empty area for
    // anything else.
    virtual GridArea GetFrameArea(UID tableFrame) const = 0;
    // op 11: every row and column.
    virtual GridArea GetTotalArea() const = 0;
    // op 14: the full area of the cell holding an address; the empty area outside the table.
    virtual GridArea GetCellArea(GridAddress at) const = 0;
    // op 15: the anchor of the cell holding an address; kBadGridAddress outside the table.
    virtual GridAddress GetCellAnchor(GridAddress at) const = 0;
    // op 20: the GridID of the cell holding an address; kInvalidGridID outside the table.
    virtual GridID GetGridID(GridAddress at) const = 0;
    // op 21: the anchor of a GridID's cell; kBadGridAddress for a GridID that names no cell.
    virtual GridAddress GetGridAddress(GridID id) const = 0;
    // op 36: the content object of the cell holding an address (ICellContent), with a
    // reference; null outside the table.
    virtual IPMUnknown* QueryCellContent(GridAddress at) const = 0;

    // The anchor, full area and GridID of the cell holding an address in one call, for walks
    // that need all three per cell; false outside the table, with kBadGridAddress, the empty
    // area and kInvalidGridID in *cell. (Filled in place: a walk keeps the answer, and a
    // returned copy cost it more than the lookup.)
    virtual bool GetCell(GridAddress at, GridCell* cell) const = 0;
    virtual UID GetStoryUID() const = 0;
    // The table frames, the primary first.
    virtual std::vector<UID> GetFrames() const = 0;
    virtual double GetRowHeight(int32_t row) const = 0;
    virtual double GetColumnWidth(int32_t col) const = 0;
    virtual bool RowStartsNextColumn(int32_t row) const = 0;
    // The anchors of the cells, row-major.
    virtual std::vector<GridAddress> GetCellAnchors() const = 0;
    virtual bool IsTextCell(GridAddress at) const = 0;
};

// On a table frame. Stream: the table model's UID.
class ITableFrame : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITABLEFRAME;
    // op 3 and op 4: the table model; kInvalidUID for a frame of no table.
    virtual UID GetModelUID() const = 0;
    virtual UID GetTableModelUID() const = 0;
    // op 6: 1 for the table's primary frame.
    virtual int16_t IsPrimary() const = 0;
    // op 7: nonzero while the frame shows rows (it is not overset).
    virtual int32_t ShowsRows() const = 0;
    // op 12: the column item whose parcel holds the frame; kInvalidUID when overset.
    virtual UID GetParcelFrameUID() const = 0;

    virtual void SetModelUID(UID model) = 0;
};

// On a table model: the frames of a row.
class ITableLayout : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITABLELAYOUT;
    // op 6: the frames that show a row (mode 1); an empty walk outside the table.
    virtual TableRowFrames GetRowFrames(int32_t row, int32_t mode) const = 0;
    // op 14: answers 0 and changes nothing.
    virtual int32_t NoteRow(int32_t lastRow, GridAddress at) const = 0;
};

// On a table model: the text of its cells.
class ITableTextContainer : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITABLETEXTCONTAINER;
    // op 3: the text handle (ITextStoryThread) of the cell a GridID names, with a reference;
    // null for a GridID that names no cell. A graphic cell's handle has no thread.
    virtual IPMUnknown* QueryCellText(GridID id) const = 0;
};

// On a story: its threads by key, a thread's number in the story (0 its own text, then the
// threads behind it, such as table cells'; ITextTarget's thread key, host/select).
class IStoryThreadDict : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTORYTHREADDICT;
    // op 3: the handle (ITextStoryThread) of the thread of a key, with a reference; null for a
    // key that names no thread. The handle of a cell's thread is the cell's text handle
    // (GridID and table model answered); the story's own thread's has kInvalidGridID and
    // kInvalidUID for them. A handle follows its thread by number.
    virtual IPMUnknown* QueryThread(int32_t key) const = 0;
};

// On a cell's text handle, and on a story thread's handle (IStoryThreadDict).
class ITextStoryThread : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTSTORYTHREAD;
    // op 4: the story's text model, with a reference.
    virtual ITextModel* QueryTextModel() const = 0;
    // op 7: the index where the cell's thread starts; 0 for no thread (reserved is 0).
    virtual TextIndex GetTextStart(int32_t reserved) const = 0;
    // op 10: the units from an index of the thread to its final return (not counted).
    virtual int32_t GetTextSpan(TextIndex from) const = 0;

    // The thread's length with its final return; 0 for no thread.
    virtual int32_t GetThreadLength() const = 0;
    virtual GridID GetGridID() const = 0;
    virtual UID GetTableModelUID() const = 0;
};

// On the parcel handle of a cell's text (text model op 21 inside a cell's thread).
class ITableParcel : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITABLEPARCEL;
    // op 4: the table model.
    virtual UIDRef GetTableModel() const = 0;
    // op 5 and op 6: the cell's GridID (two names of one answer).
    virtual GridID GetGridID() const = 0;
    virtual GridID GetCellGridID() const = 0;
    // op 8: the row of the cell's anchor.
    virtual int32_t GetRow() const = 0;
};

// On a cell's content object.
class ICellContent : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICELLCONTENT;
    // op 17: kTextCellContent or kGraphicCellContent.
    virtual ClassID GetContentType() const = 0;
};

// On a table model: the attributes of its cells.
class ICellAttributes : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICELLATTRIBUTES;
    // op 15: the cell's attribute of a class (queried for iid), with a reference; null when the
    // cell has none or the address lies outside the table.
    virtual IPMUnknown* QueryCellAttribute(ClassID cls, GridAddress at, PMIID iid) const = 0;

    virtual AttributeBossList GetCellAttributes(GridAddress at) const = 0;
};

// On the utils boss.
class ITableUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITABLEUTILS;
    // op 31: the content object of a graphic cell; kInvalidUID for a text cell or no cell.
    virtual UID GetGraphicContentUID(const UIDRef& tableModel, GridID id) const = 0;
};

// The data of the table commands: what each one reads.
// - create (kCreateTableCmdBoss; items: the story): index, rows and columns (area bottom and
//   right);
// - merge (kMergeCellsCmdBoss; items: the table model): area;
// - row option (kSetRowOptionCmdBoss; items: the model): row (area top) and flag;
// - graphic cell (kMakeGraphicCellCmdBoss; items: the model): the cell (area top and left);
// - cell attribute (kApplyCellAttrCmdBoss; items: the model): area and the attribute, or the
//   class to clear when the attribute is null.
class ITableCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITABLECMDDATA;
    virtual void Set(TextIndex index, GridArea area, bool flag) = 0;
    virtual void SetAttribute(const IPMUnknown* attribute, ClassID clearClass) = 0;
    virtual TextIndex GetIndex() const = 0;
    virtual GridArea GetArea() const = 0;
    virtual bool GetFlag() const = 0;
    virtual const AttributeBossList& GetAttribute() const = 0;
    virtual ClassID GetClearClass() const = 0;
};

// The stand-in's access to tables outside the interfaces: the commands call the same
// functions, and the builder calls them directly. Each checks first and changes nothing when it
// fails (kFailure).
namespace Tables {

// A table of rows x columns at an index of the story's primary thread (a U+0016 is inserted
// there): its model, its primary frame and one empty text thread per cell. The new model in
// *model.
[[nodiscard]] ErrorCode CreateTable(IDataBase* db, UID story, TextIndex at, int32_t rows, int32_t cols, UID* model);
// Merges the cells of an area into its top-left cell, which keeps its GridID and text; each
// other cell's text that is not empty follows after a return. The area must hold whole cells,
// more than one, all of them text cells.
[[nodiscard]] ErrorCode MergeCells(IDataBase* db, UID model, GridArea area);
// Sets or clears "starts in the next column" on a row (not row 0), adding or removing its frame.
[[nodiscard]] ErrorCode SetRowStartsNextColumn(IDataBase* db, UID model, int32_t row, bool starts);
// A text cell becomes a graphic cell: its thread goes, a content object comes.
[[nodiscard]] ErrorCode MakeGraphicCell(IDataBase* db, UID model, GridAddress at);
// Applies an attribute (of a class derived from kCellAttrBaseBoss) to, or clears a class from,
// every cell that meets the area.
[[nodiscard]] ErrorCode ApplyCellAttribute(IDataBase* db, UID model, GridArea area, const IPMUnknown* attribute);
[[nodiscard]] ErrorCode ClearCellAttribute(IDataBase* db, UID model, GridArea area, ClassID cls);
[[nodiscard]] ErrorCode SetRowHeight(IDataBase* db, UID model, int32_t row, double height);
[[nodiscard]] ErrorCode SetColumnWidth(IDataBase* db, UID model, int32_t col, double width);

// The text of a cell (its thread without the final return); empty for a graphic cell.
std::u16string CellText(IDataBase* db, UID model, GridAddress at);
// Where a cell's thread starts and its length with the final return; false without one.
bool CellThread(IDataBase* db, UID model, GridAddress at, TextIndex* start, int32_t* length);
// The index of the table's U+0016; -1 when the primary frame is owned nowhere.
TextIndex AnchorIndex(IDataBase* db, UID model);
// The table models of a story, by UID.
std::vector<UID> TablesOf(IDataBase* db, UID story);

// A text cell's thread (its final return too) composed in the cell's width from its top (the
// widths of its columns and heights of its rows added); the lines that fit the cell's height in
// *lines, and whether lines past it are left (overset in the cell). false for no text cell.
bool CellLines(IDataBase* db, UID model, GridAddress at, std::vector<ComposedLine>* lines, bool* overset);

// What is wrong with a table's data, as a sentence; empty when nothing is.
std::string CheckTable(IDataBase* db, UID model);

}  // namespace Tables
