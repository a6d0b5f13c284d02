// Private to host/tables: the table model's implementation, which the edits, the check and the
// outline reach directly.
#pragma once

#include <cstdint>
#include <vector>

#include "host/compose/table_composition.h"
#include "host/tables/table_records.h"
#include "host/tables/tables.h"

namespace tables_internal {

class PersistTableModel final : public CPMUnknown<ITableModel> {
public:
    explicit PersistTableModel(IPMUnknown* boss) : CPMUnknown(boss) {}

    GridArea GetFrameArea(UID tableFrame) const override;
    GridArea GetTotalArea() const override { return GridArea{0, 0, record_.rows, record_.cols}; }
    GridArea GetCellArea(GridAddress at) const override;
    GridAddress GetCellAnchor(GridAddress at) const override;
    GridID GetGridID(GridAddress at) const override;
    GridAddress GetGridAddress(GridID id) const override;
    IPMUnknown* QueryCellContent(GridAddress at) const override;
    bool GetCell(GridAddress at, GridCell* cell) const override;
    UID GetStoryUID() const override { return record_.story; }
    std::vector<UID> GetFrames() const override { return record_.frames; }
    double GetRowHeight(int32_t row) const override;
    double GetColumnWidth(int32_t col) const override;
    bool RowStartsNextColumn(int32_t row) const override;
    std::vector<GridAddress> GetCellAnchors() const override;
    bool IsTextCell(GridAddress at) const override;

    const table_records::TableRecord& Record() const { return record_; }
    // Call before a change of the record.
    table_records::TableRecord& Change();
    // The cell holding an address; null outside the grid.
    const table_records::CellRecord* CellAt(GridAddress at) const;
    const table_records::CellRecord* CellOf(GridID id) const;
    // Which frame (its place in the frame list) shows a row; -1 outside the table.
    int32_t FrameOfRow(int32_t row) const;
    // The first row a frame shows and the row after its last.
    GridArea RowsOfFrame(std::size_t frame) const;
    // The place of a text cell's thread among the table's text cells (row-major); -1 for none.
    int32_t TextOrdinal(GridID id) const;
    int32_t TextCellCount() const;

    // The column item whose parcel holds a frame (its place in the frame list); kInvalidUID
    // when overset. Worked out again when the table or its story's composition changed.
    UID ParcelFrame(std::size_t frame) const;

    void ReadWrite(IPMStream* stream, ImplementationID);

private:
    // Lookups worked out again after a change: the cell of each position and its answers,
    // the cell of each GridID, the frame of each row, each text cell's ordinal.
    void Index() const;

    // What ops 14, 15 and 20 and GetCell answer, kept per position: one read, and a walk down
    // a column reads one entry a row, a fixed stride apart, instead of a cell record found
    // through cellAt_.
    struct PositionCell {
        GridArea area;
        GridID id;
    };
    // Null outside the grid.
    const PositionCell* PositionAt(GridAddress at) const;

    table_records::TableRecord record_;
    mutable bool indexed_ = false;
    mutable bool indexGood_ = false;
    mutable std::vector<int32_t> cellAt_;
    mutable std::vector<PositionCell> positions_;
    mutable std::vector<std::pair<uint32_t, int32_t>> byID_;  // sorted by GridID
    mutable std::vector<int32_t> frameOfRow_;
    mutable std::vector<int32_t> textOrdinal_;  // per cell
    mutable int32_t textCells_ = 0;
    mutable int64_t placedAt_ = -1;  // the story's count of composed parcels when placed
    mutable std::vector<UID> placed_;  // per frame
};

PersistTableModel* ModelOf(IDataBase* db, UID model);
// The thread number of a text cell of a table: 1, then the text cells of the story's tables by
// model UID; -1 for none.
int32_t ThreadOf(IDataBase* db, UID model, GridID id);
// The column item whose parcel holds a frame of the table (its place in the frame list);
// kInvalidUID when overset.
UID ParcelFrameOf(IDataBase* db, UID model, std::size_t frame);

// The frames of the table whose primary frame is owned at an index of a story, each with its
// rows' heights (what composition asks at a U+0016); false when none is owned there.
bool TableAt(IDataBase* db, UID story, TextIndex at, std::vector<TableComposition::FrameRows>* frames);

}  // namespace tables_internal
