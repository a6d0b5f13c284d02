// xlsx::Workbook, Worksheet and Cell: Excel workbooks (.xlsx, Transitional Office Open XML)
// read, changed and saved, as bytes: files are the caller's.
//
// Reading. A workbook is a zip package: _rels/.rels leads to the workbook part, whose
// relationships lead to its sheets, shared strings and styles (relative and absolute
// targets; external ones are ignored); docProps/core.xml gives the title. Every worksheet is
// read when the workbook is loaded: cells with or without a reference, of the types n
// (number), s (shared string), str (a formula's text), inlineStr, b, e (error) and d (ISO 8601
// date); formulas keep their cached values (nothing is calculated); rich text reads as its
// runs joined, phonetic runs left out. A Strict Open XML workbook, an encrypted one and
// anything that is not a zip package are refused, as are damaged ones: a missing part or
// relationship, a shared-string index out of range, a cell past XFD1048576, rows or cells
// out of order, malformed XML (the message names the part, and the cell where it helps). A
// style index out of range, or a number format that cannot be read, reads as General. Parts
// are read as UTF-8 and never with a document type declaration; no part may inflate beyond
// 256 MiB, nor the package beyond 1 GiB. Rows and string items are read a few MiB at a time
// (one may not exceed 16 MiB), and every other part as one tree of at most 2 million elements,
// so memory stays a small multiple of the largest part.
//
// Cell text. Texts are UTF-8 as stored: an escape _xHHHH_ is not decoded (DecodeOoxmlEscapes
// in cell_text.h does that), and SetText stores control characters as such escapes (and a
// literal "_xHHHH_" with its underscore escaped as _x005F_), so Text() gives back the stored
// form. Sheet titles and the workbook's title are UTF-16.
//
// Used range. Cells that hold a value or a formula count; a cell with only a style exists
// (HasCell) but does not widen the range, so a pre-formatted row is the next free one.
//
// Saving writes a package in which only what changed differs: values change only inside the
// sheetData of the sheets written to; a written cell keeps its style and loses its formula
// (the calculation chain is then dropped: part, relationship and content type); new texts
// become shared strings (counts updated); a sheet's <dimension> (where it has one) and a row's
// spans grow to cover the cells; renamed and new sheets change the workbook part, its
// relationships and the content types. A cell that shared a formula it no longer gives keeps
// its cached value without the formula.
// Every other part, and every byte of a changed part outside what changed in meaning, is
// carried through as it was (charts, images, comments, defined names, validation, styles).
// Renaming a sheet does not rewrite formulas or defined names that refer to it.
//
// Errors are thrown as xlsx::Error with a message. Handles (Worksheet, Cell) are small values
// that stay valid as long as their workbook (a load makes them invalid); one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "datalink/workbook/number_format.h"
#include "datalink/workbook/workbook_error.h"

namespace xlsx {

inline constexpr uint32_t kMaxRows = 1048576;
inline constexpr uint32_t kMaxColumns = 16384;

// What a cell holds, by the type it is stored with.
enum class CellType : uint8_t {
    kEmpty,          // no value (a cell with only a style, or none at all)
    kNumber,         // n, also a formula's numeric result
    kBoolean,        // b
    kDate,           // d: an ISO 8601 date, read as a serial number
    kSharedString,   // s
    kInlineString,   // inlineStr
    kFormulaString,  // str: a formula's text result
    kError,          // e: #DIV/0!, #N/A ...
};

namespace detail {
struct WorkbookState;
struct SheetState;
}  // namespace detail

class Worksheet;

// A cell of a worksheet, whether or not the sheet has it yet.
class Cell {
public:
    uint32_t Column() const { return column_; }
    uint32_t Row() const { return row_; }
    // "B3".
    std::string Reference() const;

    bool Exists() const;
    CellType Type() const;
    // The number of a number, boolean (0 or 1) or date cell; 0 otherwise. A date cell whose
    // text is no ISO 8601 date gives NaN.
    double Number() const;
    // The text of a string, formula-string, error or date cell (UTF-8, as stored); empty
    // otherwise. Valid until the workbook changes.
    std::string_view Text() const;
    bool HasFormula() const;

    // Whether the cell has a style, its index, and the number format it gives (General
    // without a style or for an index out of range). The format lives as long as the workbook.
    bool HasFormat() const;
    uint32_t StyleIndex() const;
    const NumberFormat& Format() const;
    BaseDate GetBaseDate() const;

    // Stores a text (UTF-8; at most 32,767 UTF-16 units) as a shared string, or a finite
    // number. The cell keeps its style and loses its formula. Throws Error for text that is
    // not UTF-8, too long, or a number that is not finite, and for a sheet that is no
    // worksheet.
    void SetText(std::string_view text);
    void SetNumber(double value);

private:
    friend class Worksheet;
    Cell(detail::WorkbookState* workbook, detail::SheetState* sheet, uint32_t column, uint32_t row)
        : workbook_(workbook), sheet_(sheet), column_(column), row_(row) {}

    detail::WorkbookState* workbook_;
    detail::SheetState* sheet_;
    uint32_t column_;
    uint32_t row_;
};

class Worksheet {
public:
    // The sheet's title, in UTF-16 and in UTF-8.
    std::u16string Title() const;
    std::string TitleUtf8() const;
    // Gives the sheet a new title. Throws Error, with a message for the user, for an empty
    // title, one longer than 31 units, one holding any of [ ] : * ? / \, one that begins or
    // ends with an apostrophe, or one that another sheet has (letter case aside).
    void SetTitle(std::u16string_view title);

    // False for chart sheets and other sheets without cells of their own.
    bool IsWorksheet() const;

    // The used range (1-based; all 0 while the sheet has no cells with values).
    bool HasCells() const;
    uint32_t LowestRow() const;
    uint32_t HighestRow() const;
    uint32_t LowestColumn() const;
    uint32_t HighestColumn() const;
    // The row after the used range (1 for a sheet without cells).
    uint32_t NextRow() const;

    bool HasCell(uint32_t column, uint32_t row) const;
    // The cell that shows a merged area's content: the top-left cell of the merged area that
    // holds the column and row (as the sheet was read), else the column and row themselves.
    void ShownCellOf(uint32_t& column, uint32_t& row) const;
    // The cell at a 1-based column and row. Throws Error outside XFD1048576.
    Cell CellAt(uint32_t column, uint32_t row) const;

    bool operator==(const Worksheet& other) const { return sheet_ == other.sheet_; }
    bool operator!=(const Worksheet& other) const { return sheet_ != other.sheet_; }

private:
    friend class Workbook;
    Worksheet(detail::WorkbookState* workbook, detail::SheetState* sheet) : workbook_(workbook), sheet_(sheet) {}

    detail::WorkbookState* workbook_;
    detail::SheetState* sheet_;
};

class Workbook {
public:
    // A new workbook with one empty sheet, "Sheet1".
    Workbook();
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    // Replaces the workbook with one read from bytes. Throws Error (the workbook is then
    // unchanged). Files are the caller's: the engine reads and writes them through its file
    // layer, into a new file that replaces the workbook only when complete.
    void LoadFromMemory(std::string_view bytes);

    // The workbook's bytes, as a save writes them. Throws Error.
    std::string SaveToMemory() const;

    std::size_t SheetCount() const;
    Worksheet Sheet(std::size_t index) const;  // throws Error for an index out of range
    // The sheet shown when the workbook opens (bookViews' activeTab; 0 when out of range).
    std::size_t ActiveSheetIndex() const;
    Worksheet ActiveSheet() const;
    // The sheet of exactly that title; HasSheet tells whether there is one, SheetByTitle
    // throws Error when there is none.
    bool HasSheet(std::u16string_view title) const;
    Worksheet SheetByTitle(std::u16string_view title) const;
    std::size_t IndexOf(const Worksheet& sheet) const;
    // Appends an empty worksheet titled "SheetN" (the first N free).
    Worksheet CreateSheet();

    BaseDate GetBaseDate() const;
    // The title of the document properties (docProps/core.xml); empty without one.
    std::u16string Title() const;

private:
    std::unique_ptr<detail::WorkbookState> state_;
};

}  // namespace xlsx
