// xlsx::Workbook, Worksheet and Cell: the handles over a loaded workbook's state, new
// workbooks and sheets, and the changes a caller makes.
#include "datalink/workbook/workbook.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>

#include "datalink/workbook/text_codec.h"
#include "datalink/workbook/workbook_state.h"

namespace xlsx {

namespace detail {

// Column letters count in base 26 without a zero, hence the - 1 in each round. For 28, 27 % 26 is
// 1, giving "B", and 27 / 26 is 1, giving "A" in front: "AB". Column 0 gives an empty name.
std::string ColumnName(uint32_t column) {
    std::string name;
    while (column > 0) {
        const uint32_t digit = (column - 1) % 26;
        name.insert(name.begin(), static_cast<char>('A' + digit));
        column = (column - 1) / 26;
    }
    return name;
}

std::string CellReference(uint32_t column, uint32_t row) { return ColumnName(column) + std::to_string(row); }

// Grows the used range to take in a cell. Rows count from 1, so a lowRow of 0 marks a sheet
// without cells. Column 3, row 5 followed by column 2, row 9 gives columns 2 to 3 and rows 5 to 9.
void SheetState::Widen(uint32_t column, uint32_t row) {
    if (lowRow == 0) {
        lowRow = highRow = row;
        lowColumn = highColumn = column;
        return;
    }
    lowRow = std::min(lowRow, row);
    highRow = std::max(highRow, row);
    lowColumn = std::min(lowColumn, column);
    highColumn = std::max(highColumn, column);
}

// The binary search relies on rows being sorted by index, an order that MakeCell keeps. Inserting
// a row can invalidate the returned pointer.
RowRecord* SheetState::FindRow(uint32_t row) {
    const auto found =
        std::lower_bound(rows.begin(), rows.end(), row, [](const RowRecord& r, uint32_t index) { return r.index < index; });
    return found != rows.end() && found->index == row ? &*found : nullptr;
}

// Searches twice, for the row and then for the column within it; both lists must be sorted. Null
// means that the sheet has no record of the cell.
const CellRecord* SheetState::FindCell(uint32_t column, uint32_t row) const {
    const auto foundRow =
        std::lower_bound(rows.begin(), rows.end(), row, [](const RowRecord& r, uint32_t index) { return r.index < index; });
    if (foundRow == rows.end() || foundRow->index != row) return nullptr;
    const auto& cells = foundRow->cells;
    const auto found = std::lower_bound(cells.begin(), cells.end(), column,
                                        [](const CellRecord& c, uint32_t index) { return c.column < index; });
    return found != cells.end() && found->column == column ? &*found : nullptr;
}

// Finds or creates the cell. The reference it returns holds until a cell or row is next inserted,
// since either can move the records.
CellRecord& SheetState::MakeCell(uint32_t column, uint32_t row) {
    auto foundRow =
        std::lower_bound(rows.begin(), rows.end(), row, [](const RowRecord& r, uint32_t index) { return r.index < index; });
    if (foundRow == rows.end() || foundRow->index != row) {
        RowRecord made;
        made.index = row;
        // lower_bound points to the first row with a higher index, so inserting there keeps the
        // order. The old iterator is invalid after the insert, which is why its result is
        // assigned.
        foundRow = rows.insert(foundRow, std::move(made));
    }
    auto& cells = foundRow->cells;
    auto found = std::lower_bound(cells.begin(), cells.end(), column,
                                  [](const CellRecord& c, uint32_t index) { return c.column < index; });
    if (found == cells.end() || found->column != column) {
        CellRecord made;
        made.column = column;
        found = cells.insert(found, made);
    }
    // Set for a cell that was already there too, because callers ask for a cell in order to change
    // it.
    foundRow->changed = true;
    return *found;
}

// Goes from the style to its number format id and from there to the format, which is parsed on
// first use and then cached. Styles that share an id share the cached format.
const NumberFormat& WorkbookState::FormatOfStyle(uint32_t style) const {
    // A style number outside the table falls back to the general format and doesn't raise an
    // error.
    if (style >= styleFormats.size()) return general;
    const uint32_t id = styleFormats[style];
    // Creates an empty slot for an id not seen before. The format is held by pointer, so the
    // reference returned below doesn't depend on where the slot lies.
    std::unique_ptr<NumberFormat>& cached = formatCache[id];
    if (cached == nullptr) {
        const auto custom = customFormats.find(id);
        // A format that the workbook defines for an id goes before the built-in one of the same
        // id.
        cached = std::make_unique<NumberFormat>(custom != customFormats.end() ? NumberFormat(custom->second)
                                                                              : NumberFormat::BuiltIn(id));
    }
    return *cached;
}

// Returns the index of a text in the shared table and appends it when it is new, so equal texts
// written to many cells take one entry. Existing entries are never moved, so indexes already held
// by cells stay valid.
uint32_t WorkbookState::AddSharedString(const std::string& stored) {
    // The look-up table is built at the first write, which spares workbooks that are merely read.
    // Entries not marked plain are left out, so a written text isn't joined to one of them.
    if (stringIndex.empty()) {
        for (std::size_t i = 0; i < sharedStrings.size(); ++i) {
            if (plainStrings[i]) stringIndex.emplace(sharedStrings[i], static_cast<uint32_t>(i));
        }
    }
    const auto found = stringIndex.find(stored);
    if (found != stringIndex.end()) return found->second;
    // Indexes are 32 bits wide; the check keeps the cast below from cutting one off.
    if (sharedStrings.size() >= UINT32_MAX) throw Error("The workbook has too many texts");
    const auto index = static_cast<uint32_t>(sharedStrings.size());
    sharedStrings.push_back(stored);
    // plainStrings runs parallel to sharedStrings, so each append to one needs an append to the
    // other.
    plainStrings.push_back(true);
    stringIndex.emplace(stored, index);
    return index;
}

namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

}  // namespace

// Used for the first sheet of a new workbook and for the sheets that CreateSheet adds, so both
// start from the same XML.
std::string NewWorksheetXml() {
    return std::string(kXmlDeclaration) + "<worksheet xmlns=\"" + std::string(kSpreadsheetNamespace) + "\" xmlns:r=\"" +
           std::string(kRelationshipsNamespace) + "\"><dimension ref=\"A1\"/><sheetData/></worksheet>";
}

// The parts refer to one another by name and id: the sheet's r:id "rId1" in workbook.xml is
// resolved in workbook.xml.rels to worksheets/sheet1.xml, and [Content_Types].xml lists the same
// paths. A change to a path or id has to be made in each of these places.
Package NewWorkbookPackage() {
    const std::string main(kSpreadsheetNamespace);
    const std::string relationships(kRelationshipsNamespace);
    const std::string type(kRelationshipTypeBase);
    Package package;
    package.Add("[Content_Types].xml",
                std::string(kXmlDeclaration) +
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                    "<Override PartName=\"/xl/workbook.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" +
                    std::string(kWorksheetContentType) +
                    "\"/>"
                    "<Override PartName=\"/xl/styles.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                    "</Types>");
    package.Add("_rels/.rels", std::string(kXmlDeclaration) +
                                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                   "<Relationship Id=\"rId1\" Type=\"" +
                                   type + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    package.Add("xl/workbook.xml", std::string(kXmlDeclaration) + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" +
                                       relationships +
                                       "\"><bookViews><workbookView activeTab=\"0\"/></bookViews>"
                                       "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    package.Add("xl/_rels/workbook.xml.rels",
                std::string(kXmlDeclaration) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"" +
                    type + "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + type +
                    "styles\" Target=\"styles.xml\"/></Relationships>");
    package.Add("xl/worksheets/sheet1.xml", NewWorksheetXml());
    package.Add("xl/styles.xml",
                std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + main +
                    "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
                    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
                    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                    "</styleSheet>");
    return package;
}

namespace {

// Compares with full Unicode case folding, under which titles of different lengths can match:
// "Straße" equals "STRASSE". If ICU reports an error the titles count as different.
bool SameTitleIgnoringCase(std::u16string_view a, std::u16string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                           static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) && order == 0;
}

// Why a title cannot be a sheet's title, or nothing.
std::string TitleProblem(const WorkbookState& workbook, const SheetState* sheet, std::u16string_view title) {
    if (title.empty()) return "A sheet title can’t be empty";
    // Counts UTF-16 units, so a character outside the basic plane, such as an emoji, takes two of
    // the 31.
    if (title.size() > 31) return "A sheet title can’t be longer than 31 characters";
    if (title.find_first_of(u"[]:*?/\\") != std::u16string_view::npos) {
        return "A sheet title can’t contain any of the characters [ ] : * ? / \\";
    }
    // front and back need a title that isn't empty, which the first check has made sure of.
    if (title.front() == u'\'' || title.back() == u'\'') return "A sheet title can’t begin or end with an apostrophe";
    std::string utf8;
    // An unpaired surrogate makes the conversion fail; the converted text itself isn't used here.
    if (!Utf16ToUtf8(title, utf8)) return "A sheet title must be valid Unicode text";
    for (const auto& other : workbook.sheets) {
        // A sheet doesn't clash with itself, so "data" can be renamed to "Data". CreateSheet
        // passes null, and then the title is compared with those of all sheets.
        if (other.get() == sheet) continue;
        if (SameTitleIgnoringCase(Utf8ToUtf16(other->title), title)) {
            return "A sheet titled ‘" + other->title + "’ already exists";
        }
    }
    return {};
}

// Callers run this before anything else, so a refused write leaves the workbook as it was.
SheetState& WritableSheet(SheetState* sheet) {
    if (!sheet->isWorksheet) throw Error("The sheet ‘" + sheet->title + "’ is not a worksheet; its cells can’t be written");
    return *sheet;
}

// The cell made ready for a new value: it keeps its style and loses its formula; the cells
// that shared its formula keep their values without it.
CellRecord& PrepareWrite(WorkbookState& workbook, SheetState& sheet, uint32_t column, uint32_t row) {
    // The reference stays valid through the loops below because they change cells but insert none.
    CellRecord& cell = sheet.MakeCell(column, row);
    // The dependents of a shared formula rely on the definition in its master cell. Once the
    // master is overwritten they would refer to nothing, so each one in the group gives up its
    // formula.
    if (cell.formula == FormulaKind::kSharedMaster) {
        const uint32_t group = cell.sharedGroup;
        for (RowRecord& other : sheet.rows) {
            for (CellRecord& dependent : other.cells) {
                if (dependent.formula != FormulaKind::kSharedDependent || dependent.sharedGroup != group) continue;
                dependent.formula = FormulaKind::kNone;
                if (dependent.kind == ValueKind::kFormulaString) {
                    // A formula's text without the formula is a text of its own.
                    dependent.kind = ValueKind::kShared;
                    // Before this line the index points into the sheet's own texts, afterwards
                    // into the workbook's shared table. Kind and index have to change together, or
                    // Text would look in the wrong table.
                    dependent.index = workbook.AddSharedString(sheet.texts[dependent.index]);
                }
                dependent.changed = true;
                // Both the cell and its row are marked, since MakeCell marked only the row being
                // written.
                other.changed = true;
            }
        }
    }
    // Covers each kind of formula, the shared master included, so formulaDropped is also set when
    // dependents lost theirs above.
    if (cell.formula != FormulaKind::kNone) {
        cell.formula = FormulaKind::kNone;
        sheet.formulaDropped = true;
    }
    cell.changed = true;
    sheet.changed = true;
    // The cell still has its old kind and value here; the caller must set both.
    return cell;
}

// Counts the bytes that start a character, two for a four-byte form and one for the others: "a€😀"
// gives 1 + 1 + 2 = 4. The text must already be known to be valid UTF-8.
std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<uint8_t>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace

}  // namespace detail

using detail::CellRecord;
using detail::ValueKind;

// ---- Cell ----

std::string Cell::Reference() const { return detail::CellReference(column_, row_); }

// True for a cell with a record but no value, for instance one that has just a style; Type reports
// such a cell as empty.
bool Cell::Exists() const { return sheet_->FindCell(column_, row_) != nullptr; }

CellType Cell::Type() const {
    const CellRecord* cell = sheet_->FindCell(column_, row_);
    if (cell == nullptr) return CellType::kEmpty;
    switch (cell->kind) {
    case ValueKind::kNone: return CellType::kEmpty;
    case ValueKind::kNumber: return CellType::kNumber;
    case ValueKind::kBoolean: return CellType::kBoolean;
    case ValueKind::kDate: return CellType::kDate;
    case ValueKind::kShared: return CellType::kSharedString;
    case ValueKind::kInline: return CellType::kInlineString;
    case ValueKind::kFormulaString: return CellType::kFormulaString;
    case ValueKind::kError: return CellType::kError;
    }
    // Reached only if kind holds a value outside the enumeration.
    return CellType::kEmpty;
}

// Booleans and dates keep their value in the same field as numbers. A missing cell, a text and an
// error all give 0, so check Type to tell them from a real zero.
double Cell::Number() const {
    const CellRecord* cell = sheet_->FindCell(column_, row_);
    if (cell == nullptr) return 0;
    switch (cell->kind) {
    case ValueKind::kNumber:
    case ValueKind::kBoolean:
    case ValueKind::kDate:
        return cell->number;
    default:
        return 0;
    }
}

// The index has two meanings: for a shared string it points into the workbook's table, for the
// other kinds into the sheet's texts. The view borrows the stored string, so don't hold it across
// a change to the workbook.
std::string_view Cell::Text() const {
    const CellRecord* cell = sheet_->FindCell(column_, row_);
    if (cell == nullptr) return {};
    switch (cell->kind) {
    case ValueKind::kShared: return workbook_->sharedStrings[cell->index];
    case ValueKind::kInline:
    case ValueKind::kFormulaString:
    case ValueKind::kError:
    // A date has both forms, this text and the value that Number returns.
    case ValueKind::kDate:
        return sheet_->texts[cell->index];
    default:
        return {};
    }
}

bool Cell::HasFormula() const {
    const CellRecord* cell = sheet_->FindCell(column_, row_);
    return cell != nullptr && cell->formula != detail::FormulaKind::kNone;
}

bool Cell::HasFormat() const {
    const CellRecord* cell = sheet_->FindCell(column_, row_);
    return cell != nullptr && cell->hasStyle;
}

// Gives 0 both for a cell without a style and for one that uses style 0; HasFormat tells them
// apart.
uint32_t Cell::StyleIndex() const {
    const CellRecord* cell = sheet_->FindCell(column_, row_);
    return cell != nullptr && cell->hasStyle ? cell->style : 0;
}

const NumberFormat& Cell::Format() const {
    const CellRecord* cell = sheet_->FindCell(column_, row_);
    if (cell == nullptr || !cell->hasStyle) return workbook_->general;
    return workbook_->FormatOfStyle(cell->style);
}

BaseDate Cell::GetBaseDate() const { return workbook_->baseDate; }

// Checks everything before the first change, so a text that is refused leaves the cell and the
// shared strings untouched.
void Cell::SetText(std::string_view text) {
    detail::SheetState& sheet = detail::WritableSheet(sheet_);
    std::string stored;
    if (!detail::EncodeOoxmlEscapes(text, stored)) throw Error("The text for cell " + Reference() + " is not valid UTF-8");
    // The limit applies to the text as given, not to its escaped form, which can be longer. The
    // count needs valid UTF-8, which the encoding step above has established.
    if (detail::Utf16Length(text) > 32767) throw Error("A cell can’t hold more than 32,767 characters");
    // PrepareWrite may add further shared strings, but they go to the end of the table, so this
    // index stays right.
    const uint32_t index = workbook_->AddSharedString(stored);
    CellRecord& cell = detail::PrepareWrite(*workbook_, sheet, column_, row_);
    cell.kind = ValueKind::kShared;
    cell.index = index;
    sheet.Widen(column_, row_);
}

void Cell::SetNumber(double value) {
    detail::SheetState& sheet = detail::WritableSheet(sheet_);
    // NaN and the infinities have no form as a cell number, so they are refused before the cell is
    // created.
    if (!std::isfinite(value)) throw Error("Cell " + Reference() + " can’t hold a number that is not finite");
    CellRecord& cell = detail::PrepareWrite(*workbook_, sheet, column_, row_);
    cell.kind = ValueKind::kNumber;
    // -0.0 compares equal to 0, so it is stored as plain 0.0 and isn't written out with a minus
    // sign.
    cell.number = value == 0 ? 0.0 : value;
    sheet.Widen(column_, row_);
}

// ---- Worksheet ----

std::u16string Worksheet::Title() const { return detail::Utf8ToUtf16(sheet_->title); }

std::string Worksheet::TitleUtf8() const { return sheet_->title; }

void Worksheet::SetTitle(std::u16string_view title) {
    const std::string problem = detail::TitleProblem(*workbook_, sheet_, title);
    if (!problem.empty()) throw Error(problem);
    std::string utf8;
    // The result can be ignored because TitleProblem has already found the title to be valid
    // UTF-16.
    detail::Utf16ToUtf8(title, utf8);
    // Setting the same title again doesn't mark the sheet as changed.
    if (utf8 == sheet_->title) return;
    sheet_->title = std::move(utf8);
    sheet_->titleChanged = true;
}

bool Worksheet::IsWorksheet() const { return sheet_->isWorksheet; }

// The four bounds below are 0 for a sheet without cells, and NextRow is then 1, the first row.
bool Worksheet::HasCells() const { return sheet_->lowRow != 0; }
uint32_t Worksheet::LowestRow() const { return sheet_->lowRow; }
uint32_t Worksheet::HighestRow() const { return sheet_->highRow; }
uint32_t Worksheet::LowestColumn() const { return sheet_->lowColumn; }
uint32_t Worksheet::HighestColumn() const { return sheet_->highColumn; }
uint32_t Worksheet::NextRow() const { return sheet_->highRow + 1; }

bool Worksheet::HasCell(uint32_t column, uint32_t row) const { return sheet_->FindCell(column, row) != nullptr; }

// Replaces the position with the top left cell of the merged area that contains it: within B2:D4,
// column 3, row 3 becomes column 2, row 2. Outside all merged areas the arguments stay as they
// are.
void Worksheet::ShownCellOf(uint32_t& column, uint32_t& row) const {
    for (const detail::SheetState::MergedArea& area : sheet_->merged) {
        if (column >= area.column && column <= area.lastColumn && row >= area.row && row <= area.lastRow) {
            column = area.column;
            row = area.row;
            return;
        }
    }
}

// Makes a handle and no cell record, so asking for an empty cell doesn't change the sheet; the
// record is made by the first SetText or SetNumber.
Cell Worksheet::CellAt(uint32_t column, uint32_t row) const {
    if (column == 0 || column > kMaxColumns || row == 0 || row > kMaxRows) {
        throw Error("There is no cell at column " + std::to_string(column) + ", row " + std::to_string(row) +
                    " (a sheet ends at XFD1048576)");
    }
    return Cell(workbook_, sheet_, column, row);
}

// ---- Workbook ----

Workbook::Workbook() : state_(detail::LoadWorkbook(detail::NewWorkbookPackage())) {}
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

// The new state is complete before it is assigned, so a file that can't be loaded leaves the
// current workbook in place. After a successful load, Worksheet and Cell handles taken earlier
// point to the old state and must be fetched again.
void Workbook::LoadFromMemory(std::string_view bytes) {
    state_ = detail::LoadWorkbook(detail::Package::FromBytes(std::string(bytes)));
}

std::string Workbook::SaveToMemory() const { return state_->Serialize(); }

std::size_t Workbook::SheetCount() const { return state_->sheets.size(); }

Worksheet Workbook::Sheet(std::size_t index) const {
    if (index >= state_->sheets.size()) {
        throw Error("The workbook has no sheet " + std::to_string(index) + " (it has " +
                    std::to_string(state_->sheets.size()) + ")");
    }
    // Sheets are held by pointer, so this handle stays good when CreateSheet makes the list grow.
    return Worksheet(state_.get(), state_->sheets[index].get());
}

std::size_t Workbook::ActiveSheetIndex() const { return state_->activeSheet; }

// Goes through Sheet, so an active index outside the list raises an error.
Worksheet Workbook::ActiveSheet() const { return Sheet(state_->activeSheet); }

// Looks for the exact title, unlike the check for a new title, which ignores case: with a sheet
// "Data", "data" isn't found here but can't be given to another sheet either.
bool Workbook::HasSheet(std::u16string_view title) const {
    std::string utf8;
    if (!detail::Utf16ToUtf8(title, utf8)) return false;
    return std::any_of(state_->sheets.begin(), state_->sheets.end(), [&](const auto& sheet) { return sheet->title == utf8; });
}

Worksheet Workbook::SheetByTitle(std::u16string_view title) const {
    std::string utf8;
    if (detail::Utf16ToUtf8(title, utf8)) {
        for (const auto& sheet : state_->sheets) {
            if (sheet->title == utf8) return Worksheet(state_.get(), sheet.get());
        }
    }
    throw Error("The workbook has no sheet titled ‘" + utf8 + "’");
}

// Compares the sheet's address, not its title, so a sheet of the same name from another workbook
// isn't accepted.
std::size_t Workbook::IndexOf(const Worksheet& sheet) const {
    for (std::size_t i = 0; i < state_->sheets.size(); ++i) {
        if (state_->sheets[i].get() == sheet.sheet_) return i;
    }
    throw Error("The sheet is not part of this workbook");
}

// Chooses a free title, part name, relationship id and sheet id, each on its own, so their numbers
// can differ. Nothing is written to the package here; the sheet is marked as new in the state.
Worksheet Workbook::CreateSheet() {
    detail::WorkbookState& state = *state_;
    const auto titleTaken = [&](const std::u16string& title) { return !detail::TitleProblem(state, nullptr, title).empty(); };
    // Starts after the number of sheets and counts up: with two sheets titled "Sheet1" and
    // "sheet3" it tries "Sheet3", finds it taken regardless of case, and settles on "Sheet4".
    std::size_t number = state.sheets.size() + 1;
    while (titleTaken(u"Sheet" + detail::Utf8ToUtf16(std::to_string(number)))) ++number;

    const std::string& workbookName = state.workbookPart->name;
    const std::size_t slash = workbookName.rfind('/');
    // Keeps the slash, so "xl/workbook.xml" gives "xl/"; a workbook part at the root gives an
    // empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : workbookName.substr(0, slash + 1);
    const auto partTaken = [&](const std::string& name) {
        // Sheets created since loading aren't in the package yet, so their part names are looked
        // up in the sheet list as well. idTaken below makes the same double check for relationship
        // ids.
        if (state.package.Has(name)) return true;
        return std::any_of(state.sheets.begin(), state.sheets.end(),
                           [&](const auto& sheet) { return detail::FoldName(sheet->partName) == detail::FoldName(name); });
    };
    std::size_t part = 1;
    while (partTaken(folder + "worksheets/sheet" + std::to_string(part) + ".xml")) ++part;

    const auto idTaken = [&](const std::string& id) {
        if (state.workbookRelationships.FindId(id) != nullptr) return true;
        return std::any_of(state.sheets.begin(), state.sheets.end(),
                           [&](const auto& sheet) { return sheet->relationshipId == id; });
    };
    std::size_t id = 1;
    while (idTaken("rId" + std::to_string(id))) ++id;

    uint32_t sheetId = 0;
    // Takes the highest id in use, to which 1 is added below; gaps in the numbering are not
    // filled.
    for (const auto& sheet : state.sheets) sheetId = std::max(sheetId, sheet->sheetId);

    auto sheet = std::make_unique<detail::SheetState>();
    sheet->title = "Sheet" + std::to_string(number);
    sheet->partName = folder + "worksheets/sheet" + std::to_string(part) + ".xml";
    sheet->relationshipId = "rId" + std::to_string(id);
    sheet->sheetId = sheetId + 1;
    sheet->isNew = true;
    // Reads the empty sheet's XML the way a stored sheet is read, so the new state is set up by
    // the same code as a loaded one.
    detail::ReadWorksheet(state, *sheet, detail::NewWorksheetXml());
    // The sheet joins the list last, so an error in the steps before leaves the workbook without a
    // half-made sheet.
    state.sheets.push_back(std::move(sheet));
    return Worksheet(state_.get(), state.sheets.back().get());
}

BaseDate Workbook::GetBaseDate() const { return state_->baseDate; }

std::u16string Workbook::Title() const { return detail::Utf8ToUtf16(state_->title); }

}  // namespace xlsx
