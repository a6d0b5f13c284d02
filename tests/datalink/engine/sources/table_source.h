// A stand-in for the source kinds whose sources come later (ODBC, workbook), put into the real
// table of open sources with operations of its own: rows of named cells, each row in a table,
// found by the text of the key column. A scripted read or write result replaces the answer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "datalink/engine/sources/common/data_source.h"

struct TableRows {
    TableRows() = default;
    TableRows(const TableRows&) = delete;
    TableRows& operator=(const TableRows&) = delete;
    // Closes the sources over these rows.
    ~TableRows();

    struct Row {
        std::u16string table;
        std::map<std::u16string, std::u16string> cells;
    };
    std::vector<Row> rows;
    std::optional<GFWKResult> readResult;
    std::optional<SFWKResult> writeResult;
    int writes = 0;
    int rollBacks = 0;
    int closes = 0;
    // The name of the descriptor the source was closed with; "(none)" without one.
    std::u16string closedWith;
    // Each read and write as "table|key column|key|column".
    std::vector<std::u16string> requests;

    Row* Find(const DataSourceFieldRequest& r) {
        for (Row& row : rows)
            if (row.table == r.table && row.cells[std::u16string(r.keyColumn)] == r.key) return &row;
        return nullptr;
    }
    void Note(const DataSourceFieldRequest& r) {
        requests.push_back(std::u16string(r.table) + u"|" + std::u16string(r.keyColumn) + u"|" + std::u16string(r.key) +
                           u"|" + std::u16string(r.column));
    }
};

// The rows of each slot's stand-in.
inline TableRows*& RowsOf(const DataSource& source) {
    static TableRows* rows[kDataSourceSlots] = {};
    return rows[source.kind];
}

inline void CopyErrorText(char16_t* errorText, std::u16string_view text) {
    if (errorText == nullptr) return;
    text = text.substr(0, kDataSourceErrorTextUnits - 1);
    text.copy(errorText, text.size());
    errorText[text.size()] = 0;
}

inline const DataSourceOps kTableOps = {
    [](DataSource& source, const DataDescriptor&, const DataSourceFieldRequest& r, ustring& value, MacStatus& status,
       char16_t* errorText) {
        TableRows& t = *RowsOf(source);
        t.Note(r);
        if (t.readResult) {
            status = kMacIOError;
            CopyErrorText(errorText, u"scripted read");
            return *t.readResult;
        }
        TableRows::Row* row = t.Find(r);
        if (row == nullptr) return GFWK_KEYNOTFOUND;
        value += row->cells[std::u16string(r.column)];
        return GFWK_OK;
    },
    [](DataSource& source, const DataDescriptor&, const DataSourceFieldRequest& r, const ustring& value, bool create,
       bool, MacStatus& status, char16_t* errorText) {
        TableRows& t = *RowsOf(source);
        t.Note(r);
        ++t.writes;
        if (t.writeResult) {
            status = kMacDiskFull;
            CopyErrorText(errorText, u"disk full");
            return *t.writeResult;
        }
        TableRows::Row* row = t.Find(r);
        if (row == nullptr) {
            if (!create) return SFWK_KEYNOTFOUND;
            row = &t.rows.emplace_back(TableRows::Row{std::u16string(r.table), {{std::u16string(r.keyColumn),
                                                                                  std::u16string(r.key)}}});
        }
        row->cells[std::u16string(r.column)] = value;
        return SFWK_OK;
    },
    [](DataSource& source) { ++RowsOf(source)->rollBacks; },
    [](DataSource& source, const DataDescriptor* dd, ZuMessageLog*) {
        TableRows& t = *RowsOf(source);
        ++t.closes;
        t.closedWith = dd != nullptr ? std::u16string(dd->ddName) : u"(none)";
    },
};

inline TableRows::~TableRows() {
    for (int32_t slot = 0; slot < kDataSourceSlots; ++slot) {
        const DataSource* source = GetOpenDataSource(slot);
        if (source != nullptr && source->ops == &kTableOps && RowsOf(*source) == this)
            CloseDataSource(slot, nullptr, nullptr);
    }
}

// Puts a stand-in of the kind into its slot, over the rows.
inline DataSource* OpenTableSource(ZuDataKind kind, TableRows& rows) {
    DataSource* source = CreateDataSource(kind, kind);
    if (source == nullptr) return nullptr;
    source->ops = &kTableOps;
    RowsOf(*source) = &rows;
    return source;
}
