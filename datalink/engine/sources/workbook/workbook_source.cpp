// The workbook data source: opening and mapping, look-ups by key, reads and writes of cells,
// and the save through a new file beside the workbook.
#include "datalink/engine/sources/workbook/workbook_source.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/workbook/cell_text.h"
#include "framework/base/out_of_memory.h"
#include "framework/files/file_replacement.h"
#include "framework/files/mac_files.h"
#include "framework/log/framework_errors.h"
#include "framework/text/string_bridges.h"
#include "host/win/win_files.h"

namespace {

enum : LogMessageID {
    kMsgCantSaveWorkbook = 193,
    kMsgNoMemory = 205,
    kMsgCantOpenWorkbook = 206,
    kMsgSheetNotFound = 207,
    kMsgNoFieldColumn = 208,
    kMsgNoKeyColumn = 209,
    kMsgCantCreateWorkbook = 210,
    kMsgWorkbookInUse = 225,
};

// The workbook is read and written through the file layer in pieces of this size, so that the
// file layer (and its fault injector) sees every step.
constexpr int32_t kFileChunkBytes = 64 * 1024;
// A workbook file beyond this is refused before it is read (the layer's own limit).
constexpr uint64_t kMaxWorkbookBytes = uint64_t{1} << 30;
// Names tried for the new file of a save before giving up.
constexpr int kCandidateNames = 1000;

constexpr char16_t kNoKeyColumnText[] = u"Column header not found for key field name";

// ---- Texts

// Copies text into an error-text buffer of units units, cut to fit without parting a pair.
void CopyErrorText(char16_t* errorText, std::size_t units, std::u16string_view text) {
    if (errorText == nullptr || units == 0) return;
    std::size_t n = std::min(text.size(), units - 1);
    if (n < text.size() && n > 0 && U16_IS_LEAD(text[n - 1])) --n;
    text.copy(errorText, n);
    errorText[n] = 0;
}

void ClearErrorText(char16_t* errorText) {
    if (errorText != nullptr) errorText[0] = 0;
}

std::u16string_view LeafOf(const char16_t* path) {
    const std::u16string_view whole(path);
    const std::size_t slash = whole.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? whole : whole.substr(slash + 1);
}

std::u16string_view FirstSet(std::u16string_view a, std::u16string_view b) { return !a.empty() ? a : b; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    return u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                            U_FOLD_CASE_DEFAULT, &status) == 0 &&
           U_SUCCESS(status);
}

int16_t KeyFieldIndex(const DataDescriptor& dd) { return dd.keyField < 0 ? 0 : dd.keyField; }

const DDFieldSpec& KeyFieldOf(const DataDescriptor& dd) {
    return dd.fields[static_cast<std::size_t>(KeyFieldIndex(dd))];
}

// ---- Collation

bool CompareEqual(icu::Collator& collator, std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator.compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                         icu::StringPiece(b.data(), static_cast<int32_t>(b.size())),
                                                         status);
    return U_SUCCESS(status) && result == UCOL_EQUAL;
}

void SetStrength(icu::Collator& collator, UColAttributeValue strength) {
    UErrorCode status = U_ZERO_ERROR;
    collator.setAttribute(UCOL_STRENGTH, strength, status);
}

// The collation sort key of UTF-8 text into key (its bytes, the final 0 included).
void SortKeyOf(icu::Collator& collator, std::string_view text, std::string& key) {
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(),
                                                                                    static_cast<int32_t>(text.size())));
    if (key.size() < 64) key.resize(64);
    for (;;) {
        const int32_t length = collator.getSortKey(units, reinterpret_cast<uint8_t*>(key.data()),
                                                   static_cast<int32_t>(key.size()));
        if (length <= 0) throw std::bad_alloc();
        if (static_cast<std::size_t>(length) <= key.size()) {
            key.resize(static_cast<std::size_t>(length));
            return;
        }
        key.resize(static_cast<std::size_t>(length));
    }
}

// ---- Map helpers

// byHeaders: the columns were found by the header texts of the sheet's first used row, which
// is then no record.
std::size_t MapFieldColumn(WorkbookSource& wb, const xlsx::Worksheet& sheet, uint32_t column, uint32_t keyColumn,
                           bool byHeaders) {
    std::size_t entry = 0;
    while (entry < wb.sheets.size() && !(wb.sheets[entry].sheet == sheet && wb.sheets[entry].keyColumn == keyColumn))
        ++entry;
    if (entry == wb.sheets.size()) {
        const uint32_t headerRow = byHeaders && sheet.HasCells() ? sheet.LowestRow() : 0;
        wb.sheets.push_back(WorkbookSheetEntry{sheet, keyColumn, {}, 0, 0, {}, headerRow});
    }
    wb.fields.push_back(WorkbookFieldEntry{column, entry});
    return entry;
}

// The sheet of exactly that title; false when the title is empty or no sheet has it.
bool FindSheetByTitle(const xlsx::Workbook& workbook, std::u16string_view title, std::size_t& index) {
    if (title.empty() || !workbook.HasSheet(title)) return false;
    index = workbook.IndexOf(workbook.SheetByTitle(title));
    return true;
}

void SetWorkbookSheetTitle(const xlsx::Worksheet& sheet, std::u16string_view title) {
    xlsx::Worksheet(sheet).SetTitle(title);
}

void AppendHeaderColumn(const xlsx::Worksheet& sheet, std::u16string_view text) {
    const std::string utf8 = ToUtf8(text);
    const uint32_t column = sheet.HasCells() ? sheet.HighestColumn() + 1 : 1;
    sheet.CellAt(column, 1).SetText(utf8);
}

// Builds the headers of a new workbook (of one sheet) from the descriptor: the key field's table
// titles sheet 0; fields of other tables go to sheets of those titles; each sheet gets the
// header of every column and key column its fields need that it lacks. Throws as the workbook
// layer does.
void PrepareNewWorkbook(xlsx::Workbook& workbook, const DataDescriptor& dd, icu::Collator& collator) {
    const int16_t keyIndex = KeyFieldIndex(dd);
    const DDFieldSpec& key = KeyFieldOf(dd);
    const xlsx::Worksheet first = workbook.Sheet(0);
    if (key.table[0] != 0) SetWorkbookSheetTitle(first, key.table);
    if (UsesMapPositionsOnly(dd)) return;
    for (int16_t i = 0; i < dd.fieldCount; ++i) {
        const DDFieldSpec& field = dd.fields[static_cast<std::size_t>(i)];
        xlsx::Worksheet sheet = first;
        if (field.table[0] != 0) {
            if (i == keyIndex) {
                SetWorkbookSheetTitle(first, field.table);
            } else if (!EqualNoCase(field.table, key.table)) {
                std::size_t index = 0;
                if (FindSheetByTitle(workbook, field.table, index)) {
                    sheet = workbook.Sheet(index);
                } else {
                    sheet = workbook.CreateSheet();
                    SetWorkbookSheetTitle(sheet, field.table);
                }
            }
        }
        const std::u16string_view keyColumn =
            sheet != first ? FirstSet(field.keyColumn, FirstSet(key.column, key.name)) : std::u16string_view(field.keyColumn);
        if (!keyColumn.empty() && FindColumnByHeader(sheet, keyColumn, collator) == 0)
            AppendHeaderColumn(sheet, keyColumn);
        const std::u16string_view column = FirstSet(field.column, field.name);
        if (FindColumnByHeader(sheet, column, collator) == 0) AppendHeaderColumn(sheet, column);
    }
}

// ---- Reading the file

// The whole file through the file layer; an empty string for an empty file.
MacStatus ReadWorkbookFile(const ZuFile& file, std::string& bytes, std::u16string& error) {
    MacFileRefNum ref = 0;
    MacStatus status = MacFileOpen(file.Path(), kMacPermissionRead, &ref);
    if (status != kMacNoError) {
        error = MacStatusText(status);
        return status;
    }
    bytes.clear();
    for (;;) {
        const std::size_t at = bytes.size();
        if (at > kMaxWorkbookBytes) {
            error = u"The workbook is larger than 1 GiB";
            status = kMacBadParameter;
            break;
        }
        bytes.resize(at + kFileChunkBytes);
        int32_t read = 0;
        status = MacFileRead(ref, kMacAtCurrent, 0, kFileChunkBytes, bytes.data() + at, &read);
        bytes.resize(at + static_cast<std::size_t>(std::max(read, 0)));
        if (status == kMacEndOfFile) {
            status = kMacNoError;
            break;
        }
        if (status != kMacNoError) {
            error = MacStatusText(status);
            break;
        }
    }
    // Only read: its close loses nothing, and the read's status is the one that counts.
    (void)MacFileClose(ref);
    return status;
}

// ---- Opening

// The open's messages, with the descriptor's and the workbook's names.
class OpenLog {
public:
    OpenLog(ZuMessageLog* log, const DataDescriptor* dd, const ZuFile& file)
        : log_(log), ddName_(dd != nullptr ? dd->ddName : u""), fileName_(LeafOf(file.Path())) {}

    void NoMemory() const { LogMessage(log_, kLogFatalError, nullptr, -1, 0, kMsgNoMemory, "u", ddName_); }
    // Runs one step of the open through the workbook layer: true when it ran to its end; else
    // false, logged as running out of memory, or as the message with the layer's text.
    template <typename Step>
    bool Run(LogMessageID message, Step&& step) const {
        enum class Outcome { kDone, kNoMemory, kFailed };
        std::u16string error;
        const Outcome outcome = CatchLibraryFailure(
            Outcome::kNoMemory,
            [&](std::string_view what) {
                error = FromUtf8(what);
                return Outcome::kFailed;
            },
            [&] {
                step();
                return Outcome::kDone;
            });
        if (outcome == Outcome::kNoMemory) NoMemory();
        if (outcome == Outcome::kFailed) WithText(kLogFatalError, message, error);
        return outcome == Outcome::kDone;
    }
    void WithText(LogSeverity level, LogMessageID message, std::u16string_view text) const {
        const ustring argument{std::u16string(text)};
        LogMessage(log_, level, nullptr, -1, 0, message, "uuu", ddName_, fileName_.c_str(), argument.c_str());
    }
    // The workbook is open in another program (or another run) that does not share it.
    void InUse() const {
        LogMessage(log_, kLogFatalError, nullptr, -1, 0, kMsgWorkbookInUse, "uu", ddName_, fileName_.c_str());
    }
    void NoHeader(LogMessageID message, std::u16string_view sheet, std::u16string_view header) const {
        const ustring sheetText{std::u16string(sheet)}, headerText{std::u16string(header)};
        LogMessage(log_, kLogError, nullptr, -1, 0, message, "uuuu", ddName_, fileName_.c_str(), sheetText.c_str(),
                   headerText.c_str());
    }

private:
    ZuMessageLog* log_;
    const char16_t* ddName_;
    ustring fileName_;
};

// What becomes of the file when an open fails after making it.
struct OpenedFile {
    ZuFile file;
    bool made = false;
};

// Builds the map over the chosen sheet; false (logged) when it stays incomplete.
bool MapFields(WorkbookSource& wb, std::size_t chosen, const DataDescriptor& dd, const OpenLog& log) {
    const xlsx::Worksheet sheet = wb.workbook.Sheet(chosen);
    const DDFieldSpec& key = KeyFieldOf(dd);
    const int16_t keyIndex = KeyFieldIndex(dd);
    if (UsesMapPositionsOnly(dd)) {
        const uint32_t keyColumn = key.position >= 0 ? static_cast<uint32_t>(key.position) + 1 : 0;
        for (int16_t i = 0; i < dd.fieldCount; ++i) {
            const int16_t position = dd.fields[static_cast<std::size_t>(i)].position;
            MapFieldColumn(wb, sheet, position >= 0 ? static_cast<uint32_t>(position) + 1 : 0, keyColumn, false);
        }
        return true;
    }
    bool complete = true;
    for (int16_t i = 0; i < dd.fieldCount; ++i) {
        const DDFieldSpec& field = dd.fields[static_cast<std::size_t>(i)];
        xlsx::Worksheet fieldSheet = sheet;
        if (field.table[0] != 0) {
            std::size_t index = 0;
            if (!FindSheetByTitle(wb.workbook, field.table, index)) {
                log.WithText(kLogError, kMsgSheetNotFound, field.table);
                complete = false;
                continue;
            }
            fieldSheet = wb.workbook.Sheet(index);
        }
        const std::u16string_view columnText = FirstSet(field.column, field.name);
        const uint32_t column = FindColumnByHeader(fieldSheet, columnText, *wb.collator);
        if (column == 0) {
            log.NoHeader(kMsgNoFieldColumn, fieldSheet.Title(), columnText);
            complete = false;
            continue;
        }
        uint32_t keyColumn = 0;
        if (i == keyIndex) {
            keyColumn = column;
        } else if (field.indirectKeyField[0] == 0) {
            const std::u16string_view keyText = FirstSet(field.keyColumn, FirstSet(key.column, key.name));
            keyColumn = FindColumnByHeader(fieldSheet, keyText, *wb.collator);
            if (keyColumn == 0) {
                log.NoHeader(kMsgNoKeyColumn, fieldSheet.Title(), keyText);
                complete = false;
                continue;
            }
        }
        MapFieldColumn(wb, fieldSheet, column, keyColumn, true);
    }
    return complete;
}

// The sheet the source uses, and the title it keeps; false when the chooser cancelled.
bool ChooseSheet(WorkbookSource& wb, const ZuFile& file, WorkbookSheetChooser chooser, void* chooserData,
                 const DataDescriptor& dd, std::size_t& chosen) {
    const xlsx::Workbook& workbook = wb.workbook;
    chosen = 0;
    if (workbook.SheetCount() == 1) {
        wb.sheetTitle = workbook.Sheet(0).TitleUtf8();
        return true;
    }
    const DDFieldSpec& key = KeyFieldOf(dd);
    if (key.table[0] != 0 && FindSheetByTitle(workbook, key.table, chosen)) {
        wb.sheetTitle = workbook.Sheet(chosen).TitleUtf8();
        return true;
    }
    chosen = 0;
    if (!UsesMapPositionsOnly(dd)) return true;
    if (chooser != nullptr) {
        std::size_t index = workbook.ActiveSheetIndex();
        if (!chooser(file, workbook, index, chooserData)) return false;
        chosen = index < workbook.SheetCount() ? index : 0;
    }
    wb.sheetTitle = workbook.Sheet(chosen).TitleUtf8();
    return true;
}

// Whether an existing file is held by an open (of this or another process) that does not share it.
bool HeldElsewhere(const char16_t* path) {
    MacFileRefNum ref = 0;
    const MacStatus status = MacFileOpen(path, kMacPermissionReadWrite, &ref);
    // Only a probe: what its close says changes nothing.
    if (status == kMacNoError) (void)MacFileClose(ref);
    return status == kMacFileBusy;
}

// Whether a leaf is a name SaveWorkbook gives the new file of a save of the workbook: its name
// with ".vellacord" and perhaps a number (2, 3 ...) before the last '.'.
bool IsSaveCandidateOf(const char16_t* workbook, std::u16string_view leaf) {
    const std::u16string_view name = LeafOf(workbook);
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos || dot == 0) return false;
    const std::u16string_view stem = name.substr(0, dot), extension = name.substr(dot);
    constexpr std::u16string_view kMark = u".vellacord";
    if (leaf.size() < stem.size() + kMark.size() + extension.size() || !leaf.starts_with(stem) ||
        !leaf.ends_with(extension) || leaf.substr(stem.size(), kMark.size()) != kMark)
        return false;
    const std::u16string_view number =
        leaf.substr(stem.size() + kMark.size(), leaf.size() - stem.size() - kMark.size() - extension.size());
    if (number.empty()) return true;
    return number.front() != u'0' &&
           std::all_of(number.begin(), number.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Whether a file ends with a package's end record (its signature, then a comment that runs to
// the end of the file). A save writes it last, so the new file of a save cut short has none;
// one that has it is the whole package, which may hold changes the workbook does not (a save
// whose move failed, or that found the workbook saved by another program, keeps it and names
// it to the user), and is kept. A file that cannot be read is kept too.
bool EndsWithPackageEnd(const char16_t* path) {
    constexpr int64_t kEndRecordBytes = 22;
    constexpr int64_t kLongestComment = 0xFFFF;
    MacFileRefNum file = 0;
    if (MacFileOpen(path, kMacPermissionRead, &file) != kMacNoError) return true;
    int64_t size = 0;
    bool complete = true;
    if (MacFileSetPos(file, kMacFromEnd, 0) == kMacNoError && MacFileGetPos(file, &size) == kMacNoError) {
        const int64_t tail = std::min(size, kEndRecordBytes + kLongestComment);
        std::string bytes(static_cast<std::size_t>(tail), '\0');
        int32_t read = 0;
        complete = false;
        if (tail >= kEndRecordBytes &&
            MacFileReadAt(file, size - tail, static_cast<int32_t>(tail), bytes.data(), &read) == kMacNoError &&
            read == tail) {
            for (int64_t at = tail - kEndRecordBytes; at >= 0 && !complete; --at) {
                const auto byte = [&](int64_t i) { return static_cast<uint8_t>(bytes[static_cast<std::size_t>(at + i)]); };
                const int64_t comment = byte(20) | (byte(21) << 8);
                complete = byte(0) == 'P' && byte(1) == 'K' && byte(2) == 5 && byte(3) == 6 &&
                           at + kEndRecordBytes + comment == tail;
            }
        }
    }
    (void)MacFileClose(file);
    return complete;
}

// Reads (or prepares) the workbook and maps it: kOpened, kCancelled, or kFailed when logged.
WorkbookOpenResult LoadAndMap(DataSource& source, WorkbookSheetChooser chooser, void* chooserData, bool forUpdate,
                              const DataDescriptor& dd, const OpenLog& log, OpenedFile& opened) {
    WorkbookSource& wb = *WorkbookOf(source);
    const char16_t* path = source.file.Path();
    if (forUpdate) {
        const bool existed = PathExists(path);
        int descriptor = -1;
        if (const errno_t error = _wsopen_s(&descriptor, path, _O_RDWR | _O_CREAT | _O_BINARY, _SH_DENYWR,
                                            _S_IREAD | _S_IWRITE);
            error != 0) {
            // The run-time says "permission denied" for a file another program holds as for
            // one that cannot be written; the file layer tells the two apart.
            if (error == EACCES && HeldElsewhere(path)) {
                log.InUse();
            } else {
                log.WithText(kLogFatalError, kMsgCantOpenWorkbook, MacStatusText(static_cast<int16_t>(error)));
            }
            return WorkbookOpenResult::kFailed;
        }
        wb.lockDescriptor = descriptor;
        opened.made = !existed;
        source.flags |= kSourceForUpdate;
        if (const MacStatus status = MacFileGetIdentity(path, &wb.openedIdentity); status != kMacNoError) {
            log.WithText(kLogFatalError, kMsgCantOpenWorkbook, MacStatusText(status));
            return WorkbookOpenResult::kFailed;
        }
    }

    std::size_t chosen = 0;
    if (source.file.GetSize() != 0) {
        std::string bytes;
        std::u16string error;
        if (const MacStatus status = ReadWorkbookFile(source.file, bytes, error); status != kMacNoError) {
            if (status == kMacFileBusy) {
                log.InUse();
                return WorkbookOpenResult::kFailed;
            }
            log.WithText(kLogFatalError, kMsgCantOpenWorkbook, error);
            return WorkbookOpenResult::kFailed;
        }
        if (!log.Run(kMsgCantOpenWorkbook, [&] { wb.workbook.LoadFromMemory(bytes); }))
            return WorkbookOpenResult::kFailed;
        if (!ChooseSheet(wb, source.file, chooser, chooserData, dd, chosen)) return WorkbookOpenResult::kCancelled;
    } else {
        if (!log.Run(kMsgCantCreateWorkbook, [&] { PrepareNewWorkbook(wb.workbook, dd, *wb.collator); }))
            return WorkbookOpenResult::kFailed;
        wb.modified = true;
    }
    return MapFields(wb, chosen, dd, log) ? WorkbookOpenResult::kOpened : WorkbookOpenResult::kFailed;
}

// ---- Key look-up

enum class KeyRow { kFound, kNotFound, kNoKeyColumn };

// Where a look-up stands: the key column, the key normalised, the strength of the comparison.
struct KeySearch {
    uint32_t column = 0;
    std::string key;
    UColAttributeValue strength = UCOL_TERTIARY;
    bool keepSpacing = false;
};

// The normalised shown text of a key cell.
std::string KeyCellText(WorkbookSource& wb, const xlsx::Worksheet& sheet, uint32_t column, uint32_t row,
                        bool keepSpacing) {
    ++wb.keyCellsRead;
    std::string text = CellToText(sheet.CellAt(column, row));
    NormalizeWorkbookKey(text, keepSpacing);
    return text;
}

void BuildKeyIndex(WorkbookSource& wb, WorkbookSheetEntry& entry, const KeySearch& search) {
    WorkbookKeyIndex& index = entry.index;
    index = WorkbookKeyIndex{};
    index.column = search.column;
    index.strength = search.strength;
    index.keepSpacing = search.keepSpacing;
    const xlsx::Worksheet& sheet = entry.sheet;
    std::string sortKey;
    if (sheet.HasCells()) {
        index.rows.reserve(sheet.HighestRow() - sheet.LowestRow() + 1);
        for (uint32_t row = std::max(sheet.LowestRow(), entry.headerRow + 1); row <= sheet.HighestRow(); ++row) {
            if (!sheet.HasCell(search.column, row)) continue;
            SortKeyOf(*wb.collator, KeyCellText(wb, sheet, search.column, row, search.keepSpacing), sortKey);
            index.rows.emplace(sortKey, row);
        }
        index.lastRow = sheet.HighestRow();
    }
    index.built = true;
}

bool IndexServes(const WorkbookKeyIndex& index, const KeySearch& search) {
    return index.built && index.column == search.column && index.strength == search.strength &&
           index.keepSpacing == search.keepSpacing;
}

KeyRow FindKeyRow(WorkbookSource& wb, WorkbookSheetEntry& entry, std::u16string_view keyColumnText,
                  std::u16string_view key, const DataDescriptor& dd, KeySearch& search, uint32_t& row) {
    search.column = entry.keyColumn;
    if (search.column == 0) {
        search.column = FindColumnByHeader(entry.sheet, keyColumnText, *wb.collator);
        if (search.column == 0) return KeyRow::kNoKeyColumn;
    }
    const DDFieldSpec& keyField = KeyFieldOf(dd);
    search.strength = (keyField.valueFlags & kDDValueCaseSensitiveKeys) != 0 ? UCOL_PRIMARY : UCOL_TERTIARY;
    search.keepSpacing = (keyField.sourceFlags & kDDSourceKeepWhiteSpace) != 0;
    icu::Collator& collator = *wb.collator;
    SetStrength(collator, search.strength);
    search.key = ToUtf8(key);
    NormalizeWorkbookKey(search.key, search.keepSpacing);

    if (entry.lastRow != 0 && entry.lastColumn == search.column && CompareEqual(collator, entry.lastKey, search.key)) {
        row = entry.lastRow;
        return KeyRow::kFound;
    }
    row = 0;
    const xlsx::Worksheet& sheet = entry.sheet;
    if (wb.useKeyIndex) {
        if (!IndexServes(entry.index, search)) BuildKeyIndex(wb, entry, search);
        std::string sortKey;
        SortKeyOf(collator, search.key, sortKey);
        const auto found = entry.index.rows.find(sortKey);
        if (found != entry.index.rows.end()) row = found->second;
    } else if (sheet.HasCells()) {
        for (uint32_t r = std::max(sheet.LowestRow(), entry.headerRow + 1); r <= sheet.HighestRow() && row == 0; ++r) {
            if (sheet.HasCell(search.column, r) &&
                CompareEqual(collator, KeyCellText(wb, sheet, search.column, r, search.keepSpacing), search.key))
                row = r;
        }
    }
    if (row == 0) return KeyRow::kNotFound;
    entry.lastKey = search.key;
    entry.lastRow = row;
    entry.lastColumn = search.column;
    return KeyRow::kFound;
}

// Keeps the look-ups of every sheet entry true to the cells after one was written: a key index
// of that column takes a cell below every row it covers and is dropped for one among them; a
// last key found in that cell is forgotten.
void NoteCellWritten(WorkbookSource& wb, const xlsx::Worksheet& sheet, uint32_t column, uint32_t row) {
    std::string sortKey;
    for (WorkbookSheetEntry& entry : wb.sheets) {
        if (entry.sheet != sheet) continue;
        if (entry.lastRow == row && entry.lastColumn == column) entry.lastRow = 0;
        WorkbookKeyIndex& index = entry.index;
        if (!index.built || index.column != column) continue;
        if (row <= index.lastRow) {
            index = WorkbookKeyIndex{};
            continue;
        }
        SetStrength(*wb.collator, static_cast<UColAttributeValue>(index.strength));
        SortKeyOf(*wb.collator, KeyCellText(wb, sheet, column, row, index.keepSpacing), sortKey);
        index.rows.emplace(sortKey, row);
        index.lastRow = row;
    }
}

bool IsNumericField(const DDFieldSpec& field) { return (field.linkFlags & kDDLinkPrice) != 0; }

// ---- The source's operations

GFWKResult ReadOp(DataSource& source, const DataDescriptor& dd, const DataSourceFieldRequest& request, ustring& value,
                  MacStatus& status, char16_t* errorText) {
    status = kMacNoError;
    return GetWorkbookField(value, errorText, request.keyColumn, request.key, request.fieldIndex, source, dd);
}

SFWKResult WriteOp(DataSource& source, const DataDescriptor& dd, const DataSourceFieldRequest& request,
                   const ustring& value, bool create, bool, MacStatus& status, char16_t* errorText) {
    status = kMacNoError;
    return SetWorkbookField(errorText, value, request.keyColumn, request.key, request.fieldIndex, source, dd, create);
}

// Saves a changed workbook opened for update (193 when it cannot), and lets the file go.
bool SaveAndRelease(DataSource& source, WorkbookSource& wb, ZuMessageLog* log) {
    // The file is let go first: the save moves a new file over it. The descriptor only held the
    // file: its close loses nothing.
    if (wb.lockDescriptor >= 0) (void)_close(wb.lockDescriptor);
    wb.lockDescriptor = -1;
    if ((source.flags & kSourceForUpdate) == 0 || !wb.modified) return true;
    char16_t error[kWorkbookSaveErrorUnits];
    if (SaveWorkbook(wb.workbook, source.file, error, &wb.openedIdentity)) {
        wb.modified = false;
        return true;
    }
    const ustring name{std::u16string(LeafOf(source.file.Path()))};
    LogMessage(log, kLogFatalError, nullptr, -1, 0, kMsgCantSaveWorkbook, "uu", name.c_str(), error);
    return false;
}

bool SaveOp(DataSource& source, const DataDescriptor*, ZuMessageLog* log) {
    WorkbookSource* wb = WorkbookOf(source);
    if (wb == nullptr || SaveAndRelease(source, *wb, log)) return true;
    // Still open with its changes: the file is held again as the open held it, when it can be.
    int descriptor = -1;
    if (_wsopen_s(&descriptor, source.file.Path(), _O_RDWR | _O_BINARY, _SH_DENYWR, 0) == 0)
        wb->lockDescriptor = descriptor;
    return false;
}

void CloseOp(DataSource& source, const DataDescriptor*, ZuMessageLog* log) {
    if (WorkbookSource* wb = WorkbookOf(source); wb != nullptr) (void)SaveAndRelease(source, *wb, log);
    source.state.reset();
    source.delimitedStream.reset();
}

const DataSourceOps kWorkbookOps = {ReadOp, WriteOp, nullptr, CloseOp, true, 0, SaveOp};

// The field and sheet entries of a request; false when the source has no map for the field.
bool EntriesOf(DataSource& source, int16_t fieldIndex, WorkbookSource*& wb, const WorkbookFieldEntry*& field) {
    wb = WorkbookOf(source);
    if (wb == nullptr || fieldIndex < 0 || static_cast<std::size_t>(fieldIndex) >= wb->fields.size()) return false;
    field = &wb->fields[static_cast<std::size_t>(fieldIndex)];
    return field->sheetEntry < wb->sheets.size();
}

}  // namespace

WorkbookSource::WorkbookSource() = default;
WorkbookSource::~WorkbookSource() {
    // The descriptor only held the file: its close loses nothing.
    if (lockDescriptor >= 0) (void)_close(lockDescriptor);
}

WorkbookOpenResult OpenWorkbookSource(int32_t slot, const ZuFile& file, WorkbookSheetChooser chooser,
                                      void* chooserData, bool forUpdate, const DataDescriptor* dd,
                                      ZuMessageLog* log) {
    const OpenLog openLog(log, dd, file);
    DataSource* source = CreateDataSource(slot, kExcelWorkbookKind, log);
    if (source == nullptr) {
        // The workbook held there kept changes it could not save, and said so.
        if (GetOpenDataSource(slot) != nullptr) return WorkbookOpenResult::kFailed;
        openLog.NoMemory();
        return WorkbookOpenResult::kFailed;
    }
    source->file.Assign(file);
    source->ops = &kWorkbookOps;
    source->charset = kWorkbookCharset;
    OpenedFile opened;
    opened.file.Assign(file);
    WorkbookOpenResult result = WorkbookOpenResult::kFailed;
    const bool ran = openLog.Run(kMsgCantOpenWorkbook, [&] {
        source->state = std::make_unique<WorkbookSource>();
        WorkbookSource& wb = *WorkbookOf(*source);
        UErrorCode status = U_ZERO_ERROR;
        wb.collator.reset(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status) || wb.collator == nullptr) {
            openLog.NoMemory();
            return;
        }
        source->delimitedStream = std::make_unique<ZuDelimitedTextStream>();
        source->delimitedStream->Options().subValueSeparator = SessionPrefs().delimitedOptions.subValueSeparator;
        if (dd == nullptr) {
            openLog.WithText(kLogFatalError, kMsgCantOpenWorkbook, u"No data descriptor is in effect");
            return;
        }
        RemoveAbandonedSaves(source->file, dd, log, [&](std::u16string_view leaf, const char16_t* path) {
            return IsSaveCandidateOf(source->file.Path(), leaf) && !EndsWithPackageEnd(path);
        });
        result = LoadAndMap(*source, chooser, chooserData, forUpdate, *dd, openLog, opened);
    });
    if (!ran) result = WorkbookOpenResult::kFailed;
    if (result == WorkbookOpenResult::kOpened) return result;
    // A failed or cancelled open writes nothing, and takes away a file it made.
    if (WorkbookSource* wb = WorkbookOf(*source); wb != nullptr) wb->modified = false;
    CloseDataSource(slot, dd, nullptr);
    // The open's failure is the one reported; a made file that cannot go stays empty.
    if (opened.made) (void)MacFileDelete(opened.file.Path());
    return result;
}

GFWKResult GetWorkbookField(ustring& value, char16_t* errorText, std::u16string_view keyColumn,
                            std::u16string_view key, int16_t fieldIndex, DataSource& source, const DataDescriptor& dd) {
    ClearErrorText(errorText);
    WorkbookSource* wb = nullptr;
    const WorkbookFieldEntry* field = nullptr;
    if (!EntriesOf(source, fieldIndex, wb, field)) {
        CopyErrorText(errorText, kDataSourceErrorTextUnits, u"The field has no column in the workbook");
        return GFWK_SPREADSHEETERROR;
    }
    auto failed = [&](std::string_view what) {
        CopyErrorText(errorText, kDataSourceErrorTextUnits, FromUtf8(what));
        return GFWK_SPREADSHEETERROR;
    };
    return CatchLibraryFailure(GFWK_OUTOFMEMORY, failed, [&] {
        WorkbookSheetEntry& entry = wb->sheets[field->sheetEntry];
        if (!entry.sheet.HasCells()) return GFWK_KEYNOTFOUND;
        KeySearch search;
        uint32_t row = 0;
        switch (FindKeyRow(*wb, entry, keyColumn, key, dd, search, row)) {
            case KeyRow::kNoKeyColumn:
                CopyErrorText(errorText, kDataSourceErrorTextUnits, kNoKeyColumnText);
                return GFWK_SPREADSHEETERROR;
            case KeyRow::kNotFound:
                return GFWK_KEYNOTFOUND;
            case KeyRow::kFound:
                break;
        }
        // A cell of a merged area shows what its top-left cell holds.
        uint32_t column = field->column;
        entry.sheet.ShownCellOf(column, row);
        if (column != 0 && entry.sheet.HasCell(column, row)) {
            std::string text = CellToText(entry.sheet.CellAt(column, row));
            const std::string_view decoded = DecodeOoxmlEscapes(text);
            value.ReplaceWithUtf8(value.size(), 0, decoded.data(), decoded.size());
        }
        return GFWK_OK;
    });
}

SFWKResult SetWorkbookField(char16_t* errorText, const ustring& value, std::u16string_view keyColumn,
                            std::u16string_view key, int16_t fieldIndex, DataSource& source, const DataDescriptor& dd,
                            bool create) {
    ClearErrorText(errorText);
    if ((source.flags & kSourceForUpdate) == 0) return SFWK_NOTUPDATEABLE;
    WorkbookSource* wb = nullptr;
    const WorkbookFieldEntry* field = nullptr;
    if (!EntriesOf(source, fieldIndex, wb, field)) {
        CopyErrorText(errorText, kDataSourceErrorTextUnits, u"The field has no column in the workbook");
        return SFWK_SPREADSHEETFAILURE;
    }
    auto failed = [&](std::string_view what) {
        CopyErrorText(errorText, kDataSourceErrorTextUnits, FromUtf8(what));
        return SFWK_SPREADSHEETFAILURE;
    };
    return CatchLibraryFailure(SFWK_OUTOFMEMORY, failed, [&] {
        WorkbookSheetEntry& entry = wb->sheets[field->sheetEntry];
        KeySearch search;
        uint32_t row = 0;
        switch (FindKeyRow(*wb, entry, keyColumn, key, dd, search, row)) {
            case KeyRow::kNoKeyColumn:
                CopyErrorText(errorText, kDataSourceErrorTextUnits, kNoKeyColumnText);
                return SFWK_SPREADSHEETFAILURE;
            case KeyRow::kNotFound: {
                if (!create) return SFWK_KEYNOTFOUND;
                row = entry.sheet.HasCells() ? entry.sheet.NextRow() : 1;
                entry.sheet.CellAt(search.column, row).SetText(ToUtf8(key));
                wb->modified = true;
                NoteCellWritten(*wb, entry.sheet, search.column, row);
                entry.lastKey = search.key;
                entry.lastRow = row;
                entry.lastColumn = search.column;
                break;
            }
            case KeyRow::kFound:
                break;
        }
        // Into a merged area, the value goes where it shows: its top-left cell.
        uint32_t column = field->column;
        entry.sheet.ShownCellOf(column, row);
        xlsx::Cell cell = entry.sheet.CellAt(column, row);
        double number = 0;
        if (IsNumericField(dd.fields[static_cast<std::size_t>(fieldIndex)]) &&
            ParseWorkbookNumber(value, dd.thousandsSeparator, dd.decimalSeparator, number)) {
            cell.SetNumber(number);
        } else {
            cell.SetText(ToUtf8(value));
        }
        wb->modified = true;
        NoteCellWritten(*wb, entry.sheet, column, row);
        return SFWK_OK;
    });
}

bool SaveWorkbook(const xlsx::Workbook& workbook, const ZuFile& file, char16_t* errorText,
                  const MacFileIdentity* expected) {
    ClearErrorText(errorText);
    auto fail = [&](std::u16string_view text) {
        CopyErrorText(errorText, kWorkbookSaveErrorUnits, text);
        return false;
    };
    const std::u16string_view path(file.Path());
    const std::size_t leaf = path.size() - LeafOf(file.Path()).size();
    const std::size_t dot = path.find_last_of(u'.');
    if (dot == std::u16string_view::npos || dot < leaf) return fail(u"Workbook file name has no extension");

    std::string bytes;
    std::u16string failure = u"out of memory";
    const bool serialized = CatchLibraryFailure(
        false,
        [&](std::string_view what) {
            failure = FromUtf8(what);
            return false;
        },
        [&] {
            bytes = workbook.SaveToMemory();
            return true;
        });
    if (!serialized) return fail(failure);

    ZuFileReplacement replacement;
    replacement.KeepCandidateIfMoveFails(true);
    MacStatus status = kMacDuplicateName;
    for (int n = 1; n <= kCandidateNames && status == kMacDuplicateName; ++n) {
        std::u16string name(path.substr(0, dot));
        name += u".vellacord";
        if (n > 1) name += FromUtf8(std::to_string(n));
        name += path.substr(dot);
        if (name.size() >= kMacPathCapacity) return fail(u"Workbook file name is too long for its temporary copy");
        ZuFile candidate;
        name.copy(candidate.PathBuffer(), name.size());
        candidate.PathBuffer()[name.size()] = 0;
        status = replacement.BeginAt(file, candidate);
    }
    // The new file goes beside the workbook: access denied there is the folder's.
    if (status == kMacFileOpenForWriting || status == kMacWritePermissionRefused)
        return fail(u"the workbook’s folder can’t be written: " + MacStatusText(status));
    if (status != kMacNoError) return fail(MacStatusText(status));
    for (std::size_t at = 0; at < bytes.size() && status == kMacNoError; at += kFileChunkBytes) {
        const std::size_t count = std::min<std::size_t>(kFileChunkBytes, bytes.size() - at);
        status = replacement.Write(bytes.data() + at, static_cast<int32_t>(count));
    }
    if (status != kMacNoError) return fail(MacStatusText(status));
    // Saved by another program since the open: its save is not undone, and the changes of this
    // run stay in the new file for the user to bring together.
    MacFileIdentity now;
    if (expected != nullptr &&
        (MacFileGetIdentity(file.Path(), &now) != kMacNoError || now != *expected)) {
        replacement.KeepCandidate(true);
        if (const MacStatus flushed = MacFileFlush(replacement.RefNum()); flushed != kMacNoError) {
            replacement.KeepCandidate(false);
            return fail(u"the workbook was changed by another program since it was opened; " + MacStatusText(flushed));
        }
        return fail(u"the workbook was changed by another program since it was opened; the changes are in " +
                    std::u16string(LeafOf(replacement.Candidate().Path())));
    }
    if (const MacStatus committed = replacement.Commit(); committed != kMacNoError) {
        std::u16string text = MacStatusText(committed);
        if (replacement.Candidate().Path()[0] != 0)
            text += u"; the changes are in " + std::u16string(LeafOf(replacement.Candidate().Path()));
        return fail(text);
    }
    return true;
}

uint32_t FindColumnByHeader(const xlsx::Worksheet& sheet, std::u16string_view text, icu::Collator& collator) {
    SetStrength(collator, UCOL_TERTIARY);
    const std::string wanted = ToUtf8(text);
    if (!sheet.HasCells()) return 0;
    const uint32_t row = sheet.LowestRow();
    for (uint32_t column = sheet.LowestColumn(); column <= sheet.HighestColumn(); ++column) {
        if (sheet.HasCell(column, row) && CompareEqual(collator, CellToText(sheet.CellAt(column, row)), wanted))
            return column;
    }
    return 0;
}

bool UsesMapPositionsOnly(const DataDescriptor& dd) {
    if (dd.fieldCount <= 0) return true;
    const int16_t keyIndex = KeyFieldIndex(dd);
    const DDFieldSpec& key = KeyFieldOf(dd);
    for (int16_t i = 0; i < dd.fieldCount; ++i) {
        const DDFieldSpec& field = dd.fields[static_cast<std::size_t>(i)];
        if (field.column[0] != 0 || field.keyColumn[0] != 0 || field.indirectKeyField[0] != 0) return false;
        if (i != keyIndex && !EqualNoCase(field.table, key.table)) return false;
    }
    return true;
}

std::string_view NormalizeWorkbookKey(std::string& text, bool keepSpacing) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    bool blankMade = false;
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) break;
        if (c == u'-' || (c >= 0x2012 && c <= 0x2015)) {
            out.push_back('-');
            blankMade = false;
        } else if (u_isUWhiteSpace(c)) {
            if (keepSpacing) {
                out.push_back(' ');
            } else if (!blankMade && start != 0 && start != length - 1) {
                out.push_back(' ');
                blankMade = true;
            }
        } else if (u_iscntrl(c)) {
            // Dropped; the output so far stays as it was.
        } else {
            out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
            blankMade = false;
        }
    }
    text.swap(out);
    return text;
}

bool ParseWorkbookNumber(std::u16string_view text, int32_t thousandsSeparator, int32_t decimalSeparator,
                         double& value) {
    std::vector<UChar32> points;
    points.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        UChar32 c = 0;
        U16_NEXT(text.data(), at, text.size(), c);
        points.push_back(c);
    }
    std::size_t begin = 0, end = points.size();
    while (begin < end && u_isUWhiteSpace(points[begin])) ++begin;
    while (end > begin && u_isUWhiteSpace(points[end - 1])) --end;
    if (thousandsSeparator <= 0 || thousandsSeparator == decimalSeparator) thousandsSeparator = -1;

    auto isDigit = [](UChar32 c) { return c >= '0' && c <= '9'; };
    std::string ascii;
    std::size_t at = begin;
    if (at < end && (points[at] == '+' || points[at] == '-')) {
        if (points[at] == '-') ascii.push_back('-');
        ++at;
    }
    // The integer part: a first group, and groups of three after each thousands separator.
    std::size_t digits = 0, group = 0;
    bool grouped = false;
    for (; at < end; ++at) {
        if (isDigit(points[at])) {
            ascii.push_back(static_cast<char>(points[at]));
            ++digits;
            ++group;
        } else if (points[at] == thousandsSeparator) {
            if (group == 0 || (grouped && group != 3) || (!grouped && group > 3)) return false;
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    if (grouped && group != 3) return false;
    if (at < end && decimalSeparator > 0 && points[at] == decimalSeparator) {
        ascii.push_back('.');
        for (++at; at < end && isDigit(points[at]); ++at) {
            ascii.push_back(static_cast<char>(points[at]));
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (at < end && (points[at] == 'e' || points[at] == 'E')) {
        ascii.push_back('e');
        ++at;
        if (at < end && (points[at] == '+' || points[at] == '-')) ascii.push_back(static_cast<char>(points[at++]));
        std::size_t exponentDigits = 0;
        for (; at < end && isDigit(points[at]); ++at, ++exponentDigits) ascii.push_back(static_cast<char>(points[at]));
        if (exponentDigits == 0) return false;
    }
    if (at != end) return false;
    double parsed = 0;
    const auto [stop, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
    if (error != std::errc() || stop != ascii.data() + ascii.size() || !std::isfinite(parsed)) return false;
    value = parsed == 0 ? 0.0 : parsed;
    return true;
}
