// The workbook data source (kind 4): the fields of a data descriptor read and written by key in
// an Excel workbook (.xlsx), one record per row, through the workbook layer (datalink/workbook).
//
// Opening reads the workbook, chooses a sheet and maps every field to a sheet and a column:
// by position (field position + 1) when the descriptor names no columns, key columns, indirect
// keys or other tables (UsesMapPositionsOnly), else by the header texts of each sheet's first
// used row. A record is the first row whose key cell shows the key: cell texts as the workbook
// shows them (CellToText), keys normalised (NormalizeWorkbookKey) and compared with an ICU
// collator for the default locale, at primary strength when the key field has 'A', tertiary
// otherwise; headers are compared at tertiary strength.
//
// Look-ups. Each sheet entry remembers the last key found and its row. It also keeps an index
// from the collation sort key of each normalised key cell to the first row that holds it,
// made by the first look-up that the last key does not answer; it answers what a scan of the
// rows would, because equal sort keys are exactly the texts that compare equal. A key cell
// written in a row the index covers drops it; one written below every row it covers (a new
// record) is added to it, as read back from the cell.
//
// Writing. A set changes the cell of the field's column in the key's row (a new row after the
// last used one for a missing key that may be created), keeping its style; numeric fields ('P'
// and ',') take numbers written with the descriptor's thousands and decimal separators
// (ParseWorkbookNumber) as numbers, anything else as text. The workbook is saved when the
// source closes (SaveWorkbook), only when it was opened for update and changed. While open for
// update the file is held open with writing by others denied.
#pragma once

#include <unicode/coll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/workbook/workbook.h"
#include "framework/files/mac_files.h"
#include "framework/files/zu_file.h"
#include "framework/log/message_log.h"
#include "framework/text/ustring.h"

// Units of SaveWorkbook's error text, terminator included.
inline constexpr std::size_t kWorkbookSaveErrorUnits = 255;
// The character set of a workbook source: Unicode.
inline constexpr int32_t kWorkbookCharset = 2;

// Chooses the sheet of a workbook of several sheets for a descriptor that maps by position:
// the index comes in as the active sheet's and goes out as the one to use (an index past the
// last sheet means the first). False cancels the open.
using WorkbookSheetChooser = bool (*)(const ZuFile& file, const xlsx::Workbook& workbook, std::size_t& sheetIndex,
                                      void* data);

// The sort keys of a sheet entry's key cells (one column, one strength and spacing rule) and
// the first row of each; built is false until the first look-up makes it.
struct WorkbookKeyIndex {
    bool built = false;
    uint32_t column = 0;
    int32_t strength = 0;  // UColAttributeValue
    bool keepSpacing = false;
    uint32_t lastRow = 0;  // rows up to this one are covered
    std::unordered_map<std::string, uint32_t> rows;
};

// One sheet entry of the field-to-column map: a worksheet and a key column (0: looked up by
// header text at each access), with the last key found (normalised, in lastColumn) and its row
// (0: none).
struct WorkbookSheetEntry {
    xlsx::Worksheet sheet;
    uint32_t keyColumn = 0;
    std::string lastKey;
    uint32_t lastRow = 0;
    uint32_t lastColumn = 0;
    WorkbookKeyIndex index;
    // The header row of a sheet mapped by headers (no record: never found, never written); 0
    // for one mapped by positions.
    uint32_t headerRow = 0;
};

// One entry per descriptor field, in field order: the 1-based column of its values (0 for a
// field without a position) and its sheet entry.
struct WorkbookFieldEntry {
    uint32_t column = 0;
    std::size_t sheetEntry = 0;
};

// The state of a workbook source. The DataSource's file (the workbook), flags
// (kSourceForUpdate), charset (kWorkbookCharset) and delimitedStream (no text stream; its
// sub-value separator, the session's, separates repetitions) serve it too.
struct WorkbookSource : DataSourceState {
    WorkbookSource();
    ~WorkbookSource() override;
    WorkbookSource(const WorkbookSource&) = delete;
    WorkbookSource& operator=(const WorkbookSource&) = delete;

    xlsx::Workbook workbook;
    std::unique_ptr<icu::Collator> collator;
    // The title (UTF-8) of the sheet chosen at opening, for the source's display name; empty
    // when the first sheet was taken without a choice.
    std::string sheetTitle;
    // A cell was written or a new workbook prepared: the workbook is saved at closing.
    bool modified = false;
    // The workbook file held open for update (other writers denied); -1 when none.
    int lockDescriptor = -1;
    // The file as the open for update found it: saved over only while it is unchanged.
    MacFileIdentity openedIdentity;
    std::vector<WorkbookFieldEntry> fields;
    std::vector<WorkbookSheetEntry> sheets;
    // Whether look-ups keep key indexes (the tests compare with scanning alone).
    bool useKeyIndex = true;
    // Key cells read by look-ups so far.
    uint64_t keyCellsRead = 0;
};

// The state of a workbook source; null before its opener made it.
inline WorkbookSource* WorkbookOf(DataSource& source) { return static_cast<WorkbookSource*>(source.state.get()); }

// What OpenWorkbookSource made of the open.
enum class [[nodiscard]] WorkbookOpenResult { kFailed, kOpened, kCancelled };

// Makes a workbook source in the slot (closing what it held), reads the workbook (a file that
// is empty or absent becomes a new workbook prepared from the descriptor) and maps the fields.
// With forUpdate the file is opened for reading and writing with other writers denied (made
// when absent) and kept so until the source closes. Problems are logged: 205 out of memory,
// 206 the file cannot be opened or read, 207 to 209 a sheet or column header not found (level
// 4), 210 a new workbook could not be prepared. kOpened with the source in the slot; kFailed
// and kCancelled (the chooser said no; nothing logged) with the slot empty. A failed open
// writes nothing and removes a file it made.
WorkbookOpenResult OpenWorkbookSource(int32_t slot, const ZuFile& file, WorkbookSheetChooser chooser,
                                      void* chooserData, bool forUpdate, const DataDescriptor* dd,
                                      ZuMessageLog* log);

// The shown text of the field's cell in the key's row, escapes decoded, appended to the value
// (nothing for a row without that cell): GFWK_OK, GFWK_KEYNOTFOUND, GFWK_SPREADSHEETERROR with
// the error text (kDataSourceErrorTextUnits units), GFWK_OUTOFMEMORY. keyColumn is the header
// text of the key column for a field whose sheet entry has none.
GFWKResult GetWorkbookField(ustring& value, char16_t* errorText, std::u16string_view keyColumn,
                            std::u16string_view key, int16_t fieldIndex, DataSource& source, const DataDescriptor& dd);

// Writes the field's cell in the key's row, with create adding a row for a missing key:
// SFWK_OK, SFWK_NOTUPDATEABLE, SFWK_KEYNOTFOUND, SFWK_SPREADSHEETFAILURE with the error text,
// SFWK_OUTOFMEMORY.
SFWKResult SetWorkbookField(char16_t* errorText, const ustring& value, std::u16string_view keyColumn,
                            std::u16string_view key, int16_t fieldIndex, DataSource& source, const DataDescriptor& dd,
                            bool create);

// Saves the workbook over its file: into a new file beside it whose name has ".vellacord"
// before the last '.' of the file name (".vellacord2", "3" ... when taken), created
// exclusively, written and flushed through the file layer, then moved over the file, which
// keeps its creation time. False with the error text (kWorkbookSaveErrorUnits units) when the
// file name has no '.', or a step failed: the file is then as it was, and the new file is gone,
// except after a failed move, when it holds the changes and stays (the text names it). With
// an expected identity, a file that is no longer that file unchanged (another program saved it)
// is not replaced: the new file stays beside it with the changes, and the text says so.
[[nodiscard]] bool SaveWorkbook(const xlsx::Workbook& workbook, const ZuFile& file, char16_t* errorText,
                                const MacFileIdentity* expected = nullptr);

// The 1-based column of the first cell of the sheet's header row (its lowest used row) whose
// shown text equals the text at tertiary strength; 0 when none, or the sheet has no cells.
[[nodiscard]] uint32_t FindColumnByHeader(const xlsx::Worksheet& sheet, std::u16string_view text,
                                          icu::Collator& collator);

// True when no field names a column (F) or a key column (Y) or has an indirect key field, and
// every field but the key field names the key field's table (D), letter case aside.
[[nodiscard]] bool UsesMapPositionsOnly(const DataDescriptor& dd);

// Normalises a key (UTF-8, in place): dashes ('-', U+2012 to U+2015) become '-'; white space
// becomes one blank each with keepSpacing, else a run of it one blank, except that white space
// that is the text's first code point or its last byte gives none (so of two leading blanks
// one stays); other control characters go. Stops at the first malformed sequence. Returns a
// view of the text.
std::string_view NormalizeWorkbookKey(std::string& text, bool keepSpacing);

// A number written with the thousands and decimal separators (code points; 0 or less: none):
// white space around it, an optional sign, digits whose groups of three may be parted by the
// thousands separator, an optional decimal separator and digits, an optional exponent (e or E,
// an optional sign, digits). False, with value untouched, for anything else, including a
// number too large for a double.
[[nodiscard]] bool ParseWorkbookNumber(std::u16string_view text, int32_t thousandsSeparator,
                                       int32_t decimalSeparator, double& value);
