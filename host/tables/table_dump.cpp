// The outline of tables: a `table` line (story, anchor index, size, frames) with a `row` line
// for each row that has a height of its own or starts a frame, a `col` line for each column of
// a width of its own, and a `cell` line for each cell as a grid: anchor, area (top, left,
// bottom, right), GridID, kind, and its text or its content object; its attributes by class
// and bytes. A table frame's line shows its table, whether it is the primary one and the
// column item whose parcel holds it (0 when overset).
#include <cstdio>

#include "host/core/database.h"
#include "host/layout/document_dump.h"
#include "host/tables/tables_internal.h"

using namespace table_records;
using namespace tables_internal;

namespace {

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

std::string Attributes(const AttributeBossList& list) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "{";
    for (int32_t n = 0; n < list.CountBosses(); ++n) {
        if (n > 0) text += ",";
        text += Hex(list.GetClassN(n).Get()) + "=";
        for (char c : list.GetImageN(n)) {
            const auto u = static_cast<unsigned char>(c);
            text += kDigits[u >> 4];
            text += kDigits[u & 15];
        }
    }
    return text + "}";
}

std::string Frames(const std::vector<UID>& frames) {
    std::string text;
    for (UID f : frames) text += (text.empty() ? "" : ",") + std::to_string(f.Get());
    return "[" + text + "]";
}

void WriteTable(IDataBase* db, UID uid, DumpLine& line) {
    const PersistTableModel* table = ModelOf(db, uid);
    if (table == nullptr) return;
    const TableRecord& r = table->Record();
    line.Uid("story", r.story);
    line.Integer("anchor", Tables::AnchorIndex(db, uid));
    line.Integer("rows", r.rows);
    line.Integer("cols", r.cols);
    line.Raw("frames", Frames(r.frames));
}

void TableDetail(IDataBase* db, UID uid, std::vector<std::string>& lines) {
    const PersistTableModel* table = ModelOf(db, uid);
    if (table == nullptr) return;
    const TableRecord& r = table->Record();
    for (int32_t row = 0; row < r.rows && static_cast<std::size_t>(row) < r.rowHeights.size(); ++row) {
        const double height = r.rowHeights[static_cast<std::size_t>(row)];
        const bool starts = table->RowStartsNextColumn(row);
        if (height == kDefaultRowHeight && !starts) continue;
        lines.push_back("row " + std::to_string(row) + " height=" + FormatDumpNumber(height) +
                        (starts ? " starts=next-column" : ""));
    }
    for (int32_t col = 0; col < r.cols && static_cast<std::size_t>(col) < r.colWidths.size(); ++col)
        if (r.colWidths[static_cast<std::size_t>(col)] != kDefaultColumnWidth)
            lines.push_back("col " + std::to_string(col) + " width=" +
                            FormatDumpNumber(r.colWidths[static_cast<std::size_t>(col)]));
    for (const CellRecord& c : r.cells) {
        const GridArea a = c.Area();
        std::string text = "cell (" + std::to_string(c.row) + "," + std::to_string(c.col) + ") area=(" +
                           std::to_string(a.top) + "," + std::to_string(a.left) + "," + std::to_string(a.bottom) +
                           "," + std::to_string(a.right) + ") id=" + std::to_string(c.id.Get());
        if (c.kind == kTextCellKind)
            text += " text=" + QuoteDumpText(PMString(std::u16string_view(
                                   Tables::CellText(db, uid, GridAddress{c.row, c.col}))));
        else text += " graphic=" + std::to_string(c.content.Get());
        if (!c.attributes.IsEmpty()) text += " attrs=" + Attributes(c.attributes);
        lines.push_back(text);
    }
}

void WriteTableFrame(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<ITableFrame> frame(db, uid);
    if (!frame || frame->GetModelUID() == kInvalidUID) return;
    line.Uid("table", frame->GetModelUID());
    if (frame->IsPrimary() != 0) line.Raw("primary", "yes");
    line.Uid("parcel", frame->GetParcelFrameUID());
}

void WriteGraphicContent(IDataBase*, UID, DumpLine&) {}

struct TableWriters {
    TableWriters() {
        RegisterDumpWriter(kTableModelBoss, DumpWriter{"table", &WriteTable, {kPersistTableModelImpl}, &TableDetail, nullptr});
        RegisterDumpWriter(kTableFrameBoss, DumpWriter{"tableframe", &WriteTableFrame, {kPersistTableFrameImpl}, nullptr, nullptr});
        RegisterDumpWriter(kGraphicCellContentBoss, DumpWriter{"cellcontent", &WriteGraphicContent, {}, nullptr, nullptr});
    }
};
const TableWriters gWriters;

}  // namespace
