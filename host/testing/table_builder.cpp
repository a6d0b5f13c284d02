// The table builder and the split-tables document.
#include "host/testing/table_builder.h"

#include <string>

#include "host/core/database.h"
#include "host/testing/document_builder.h"
#include "host/testing/text_builder.h"

// Makes tables in a story and changes their cells through the Tables functions; Table returns the
// model's UID, which the other methods take. The overload with texts first makes the table and
// then fills it through Text, which looks up a cell's range in the story and replaces it.
// BuildSplitTables combines this with the layout and text builders, and there the story has to
// exist before tables go in at fixed indices.
UID TableBuilder::Table(UID story, TextIndex at, int32_t rows, int32_t cols) {
    UID model;
    return Tables::CreateTable(db_, story, at, rows, cols, &model) == kSuccess ? model : kInvalidUID;
}

UID TableBuilder::Table(UID story, TextIndex at, const std::vector<std::vector<std::u16string>>& texts) {
    // The first row alone sets the number of columns, so it must exist and hold at least one cell.
    if (texts.empty() || texts.front().empty()) return kInvalidUID;
    const auto rows = static_cast<int32_t>(texts.size());
    const auto cols = static_cast<int32_t>(texts.front().size());
    const UID model = Table(story, at, rows, cols);
    for (int32_t y = 0; model != kInvalidUID && y < rows; ++y)
        for (int32_t x = 0; x < cols && static_cast<std::size_t>(x) < texts[static_cast<std::size_t>(y)].size(); ++x)
            if (Text(model, GridAddress{y, x}, texts[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) !=
                kSuccess)
                return kInvalidUID;
    return model;
}

ErrorCode TableBuilder::Text(UID model, GridAddress at, std::u16string_view text) {
    TextIndex start = 0;
    int32_t length = 0;
    InterfacePtr<ITableModel> table(db_, model);
    if (!table || !Tables::CellThread(db_, model, at, &start, &length)) return kFailure;
    // The last character of the cell's thread is kept: of a thread of 3 characters the first 2 are
    // replaced, and with a length of 1 the text is simply inserted.
    return TextStories::Replace(db_, table->GetStoryUID(), start, length - 1, text);
}

ErrorCode TableBuilder::Merge(UID model, GridArea area) { return Tables::MergeCells(db_, model, area); }

ErrorCode TableBuilder::StartsNextColumn(UID model, int32_t row, bool starts) {
    return Tables::SetRowStartsNextColumn(db_, model, row, starts);
}

ErrorCode TableBuilder::Graphic(UID model, GridAddress at) { return Tables::MakeGraphicCell(db_, model, at); }

ErrorCode TableBuilder::Attribute(UID model, GridArea area, const IPMUnknown* attribute) {
    return Tables::ApplyCellAttribute(db_, model, area, attribute);
}

GridID TableBuilder::Id(UID model, GridAddress at) const {
    InterfacePtr<ITableModel> table(db_, model);
    return table ? table->GetGridID(at) : kInvalidGridID;
}

UID TableBuilder::Frame(UID model, int32_t n) const {
    InterfacePtr<ITableModel> table(db_, model);
    const std::vector<UID> frames = table ? table->GetFrames() : std::vector<UID>();
    return n >= 0 && static_cast<std::size_t>(n) < frames.size() ? frames[static_cast<std::size_t>(n)] : kInvalidUID;
}

SplitTables BuildSplitTables(IDataBase* db) {
    SplitTables s;
    DocumentBuilder layout(db);
    layout.AddLayer("Layer 1");
    s.layer = layout.SpreadLayer(layout.AddSpread(1));
    TextBuilder text(db);
    s.story = text.Story(u"Tables\r\rNext\r");
    // Three columns of 200 and two gutters of 12 make the width of 624.
    s.frame = text.TextFrame(s.layer, PMRect(0, 0, 624, 400), s.story, 3, 12);
    TableBuilder tables(db);
    // Index 7 follows the six letters of "Tables" and their CR. The texts go in before the merge,
    // so the merged cell gets both "b1" and "b2".
    s.merged = tables.Table(s.story, 7, {{u"a1", u"a2", u"a3"}, {u"b1", u"b2", u"b3"}, {u"c1", u"c2", u"c3"}});
    // The fixture is fixed: its tests check the tables it makes.
    (void)tables.Merge(s.merged, GridArea{1, 0, 2, 2});
    (void)tables.Graphic(s.merged, GridAddress{2, 2});
    // The story's text has 13 characters and the first table takes one more index, so 14 lies
    // after the CR of "Next".
    s.split = tables.Table(s.story, 14, {{u"r0", u""}, {u"r1", u""}, {u"r2", u""}, {u"r3", u""}, {u"r4", u""}, {u"r5", u""}});
    (void)tables.StartsNextColumn(s.split, 2);
    (void)tables.StartsNextColumn(s.split, 4);
    return s;
}
