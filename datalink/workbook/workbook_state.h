// What a loaded workbook holds in memory (private to the workbook layer): the package, the
// parsed parts it may change, and a compact model of every worksheet's cells with the byte
// positions where they were read, so that a save can splice changes into the original bytes.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "datalink/workbook/number_format.h"
#include "datalink/workbook/package.h"
#include "datalink/workbook/xml_support.h"

namespace xlsx::detail {

inline constexpr uint32_t kNoOffset = std::numeric_limits<uint32_t>::max();

enum class ValueKind : uint8_t { kNone, kNumber, kBoolean, kDate, kShared, kInline, kFormulaString, kError };

enum class FormulaKind : uint8_t { kNone, kPlain, kSharedMaster, kSharedDependent, kOther };

struct CellRecord {
    uint32_t column = 0;
    uint32_t begin = kNoOffset;  // offset of the cell's '<' in the part; kNoOffset for a new cell
    uint32_t style = 0;
    uint32_t index = 0;  // kShared: the shared string; kInline, kFormulaString, kError, kDate: SheetState::texts
    double number = 0;   // kNumber, kBoolean, kDate
    uint32_t sharedGroup = 0;  // si of a shared formula
    ValueKind kind = ValueKind::kNone;
    FormulaKind formula = FormulaKind::kNone;
    bool hasStyle = false;
    bool changed = false;
};

struct RowRecord {
    uint32_t index = 0;
    uint32_t begin = kNoOffset;  // offset of the row's '<'; kNoOffset for a new row
    bool changed = false;
    std::vector<CellRecord> cells;  // by column
};

struct SheetState {
    std::string title;  // UTF-8
    bool titleChanged = false;
    std::string partName;
    std::string relationshipId;
    uint32_t sheetId = 0;
    uint32_t workbookElementBegin = kNoOffset;  // the <sheet> element in the workbook part
    bool isWorksheet = true;
    bool isNew = false;

    std::string xml;     // the part as read (a new sheet: its template)
    std::string prefix;  // namespace prefix of the sheet's elements, with its colon
    uint32_t sheetDataBegin = kNoOffset;
    uint32_t dimensionBegin = kNoOffset;
    std::vector<RowRecord> rows;  // by index
    std::vector<std::string> texts;
    std::size_t sharedReferencesRead = 0;  // cells of type s when loaded

    // The merged areas (mergeCell refs) as read: first column and row, last column and row.
    struct MergedArea {
        uint32_t column = 0, row = 0, lastColumn = 0, lastRow = 0;
    };
    std::vector<MergedArea> merged;

    bool changed = false;
    bool formulaDropped = false;
    uint32_t lowRow = 0, highRow = 0, lowColumn = 0, highColumn = 0;  // used range; 0 when empty

    void Widen(uint32_t column, uint32_t row);
    RowRecord* FindRow(uint32_t row);
    const CellRecord* FindCell(uint32_t column, uint32_t row) const;
    // The cell, made when it is missing.
    CellRecord& MakeCell(uint32_t column, uint32_t row);
};

struct WorkbookState {
    Package package;
    std::unique_ptr<XmlPart> contentTypes;
    std::unique_ptr<XmlPart> workbookPart;
    Relationships workbookRelationships;
    std::string workbookRelationshipsName;
    std::string sharedStringsName;  // empty when the workbook has no shared strings
    std::string sharedStringsXml;   // the part as read
    std::size_t sharedStringsBegin = 0;  // offset of its sst element
    std::string sharedStringsPrefix;
    std::string calcChainPart;                   // empty when there is none
    std::string calcChainRelationshipId;

    std::vector<std::string> sharedStrings;  // stored texts
    std::vector<bool> plainStrings;          // read from a single <t> (may be shared again)
    std::size_t sharedStringsRead = 0;
    std::unordered_map<std::string, uint32_t> stringIndex;  // plain texts, made on the first write

    std::vector<uint32_t> styleFormats;  // numFmtId by cellXfs index
    std::unordered_map<uint32_t, std::string> customFormats;
    mutable std::unordered_map<uint32_t, std::unique_ptr<NumberFormat>> formatCache;
    NumberFormat general;

    BaseDate baseDate = BaseDate::k1900;
    std::size_t activeSheet = 0;
    std::string title;  // UTF-8
    std::string relationshipsPrefix;  // prefix bound to the relationships namespace in the workbook part
    bool hasRelationshipsPrefix = false;
    uint32_t sheetsBegin = kNoOffset;  // the <sheets> element in the workbook part
    std::vector<std::unique_ptr<SheetState>> sheets;

    const NumberFormat& FormatOfStyle(uint32_t style) const;
    uint32_t AddSharedString(const std::string& stored);
    std::string Serialize() const;
};

// The namespaces and relationship types the layer reads and writes.
inline constexpr std::string_view kSpreadsheetNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kStrictSpreadsheetNamespace = "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kRelationshipTypeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr std::string_view kStrictRelationshipTypeBase = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
inline constexpr std::string_view kCorePropertiesType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view kWorksheetContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr std::string_view kSharedStringsContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

// "B3" for column 2, row 3.
std::string CellReference(uint32_t column, uint32_t row);
std::string ColumnName(uint32_t column);
// Column and row of a reference such as "AB12"; false when it is malformed or lies past
// XFD1048576.
bool ParseCellReference(std::string_view reference, uint32_t& column, uint32_t& row);

// Reads a whole workbook from a package.
std::unique_ptr<WorkbookState> LoadWorkbook(Package package);
// Reads the cells of a worksheet part (its bytes) into the sheet, whose partName is set.
void ReadWorksheet(WorkbookState& workbook, SheetState& sheet, std::string xml);
// The package of a new workbook with one empty sheet.
Package NewWorkbookPackage();
// The bytes of a new, empty worksheet part.
std::string NewWorksheetXml();

}  // namespace xlsx::detail
