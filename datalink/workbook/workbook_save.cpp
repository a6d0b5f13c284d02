// Saving a workbook: the changed parts are their original bytes with the changes spliced in;
// every other part is copied as it was.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <set>

#include "datalink/workbook/workbook_error.h"
#include "datalink/workbook/workbook_state.h"

namespace xlsx::detail {

namespace {

// Shortest text that reads back as the same double, so 0.1 is written as 0.1 and not with trailing
// noise digits. std::to_chars ignores the locale, so the decimal separator is a point on every
// machine, as XML numbers need.
std::string NumberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// Only the two ends matter: " a" and "a\n" need the attribute, "a b" does not. The empty check
// comes first because front() and back() are undefined on an empty view.
bool NeedsPreservedSpace(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return !text.empty() && (isSpace(text.front()) || isSpace(text.back()));
}

// The prefix carries its own colon, so "x:" gives <x:t> and an empty prefix gives <t>. This holds
// for every prefix passed around in these helpers.
void AppendTextElement(std::string& out, const std::string& prefix, std::string_view text) {
    out += '<' + prefix + 't';
    if (NeedsPreservedSpace(text)) out += " xml:space=\"preserve\"";
    out += '>';
    AppendEscapedText(out, text);
    out += "</" + prefix + "t>";
}

// Builds the whole cell element from its record. Only the reference, style, type and value are
// emitted, so a formula survives a save only in cells whose original bytes are left alone. The
// start tag stays open at first so that each kind can add its own t attribute.
void AppendCell(std::string& out, const SheetState& sheet, const CellRecord& cell, uint32_t row) {
    const std::string& p = sheet.prefix;
    out += '<' + p + "c r=\"" + CellReference(cell.column, row) + '"';
    if (cell.hasStyle) out += " s=\"" + std::to_string(cell.style) + '"';
    // Begins with the '>' that ends the start tag, so any t attribute must be appended before this
    // is called.
    const auto value = [&](std::string_view text) {
        out += "><" + p + "v>";
        AppendEscapedText(out, text);
        out += "</" + p + "v></" + p + "c>";
    };
    switch (cell.kind) {
    // A cell with no value is still written, because it may carry a style.
    case ValueKind::kNone:
        out += "/>";
        break;
    // No t attribute here: a cell without one is read as a number.
    case ValueKind::kNumber:
        value(NumberText(cell.number));
        break;
    case ValueKind::kBoolean:
        out += " t=\"b\"";
        value(cell.number != 0 ? "1" : "0");
        break;
    // The index counts into the workbook's shared strings, while for the error, date and inline
    // kinds it counts into the sheet's own texts.
    case ValueKind::kShared:
        out += " t=\"s\"";
        value(std::to_string(cell.index));
        break;
    case ValueKind::kError:
        out += " t=\"e\"";
        value(sheet.texts[cell.index]);
        break;
    case ValueKind::kDate:
        out += " t=\"d\"";
        value(sheet.texts[cell.index]);
        break;
    case ValueKind::kInline:
    case ValueKind::kFormulaString:
        // A text without its formula (never left so by a write; kept as an inline string).
        out += " t=\"inlineStr\"><" + p + "is>";
        AppendTextElement(out, p, sheet.texts[cell.index]);
        out += "</" + p + "is></" + p + "c>";
        break;
    }
}

// Used for rows that have no original bytes. Cells are written in the order they are stored, so
// row.cells must already be sorted by column.
void AppendRow(std::string& out, const SheetState& sheet, const RowRecord& row) {
    const std::string& p = sheet.prefix;
    out += '<' + p + "row r=\"" + std::to_string(row.index) + "\">";
    for (const CellRecord& cell : row.cells) AppendCell(out, sheet, cell, row.index);
    out += "</" + p + "row>";
}

// Inserts children at the end of an element: before its end tag, or by opening one written <x/>.
void AppendChildren(std::vector<Edit>& edits, std::string_view xml, const ElementSpan& span, std::string children) {
    // No children means no edit at all. Callers rely on this: they pass possibly empty text
    // without checking, and an edit list that stays empty leaves its part untouched.
    if (children.empty()) return;
    if (!span.selfClosing) {
        // Equal begin and end make a pure insertion; no original byte is replaced.
        edits.push_back({span.contentEnd, span.contentEnd, std::move(children)});
        return;
    }
    // A self-closed element has no end tag to copy, so the qualified name is read from the start
    // tag, prefix included. For <x:sheetData/> the name is x:sheetData, and the closing "/>" is
    // replaced by ">", the children and </x:sheetData>. Attributes before the slash stay as they
    // were.
    std::size_t nameEnd = span.begin + 1;
    while (nameEnd < xml.size() && xml[nameEnd] != ' ' && xml[nameEnd] != '\t' && xml[nameEnd] != '\n' &&
           xml[nameEnd] != '\r' && xml[nameEnd] != '/' && xml[nameEnd] != '>') {
        ++nameEnd;
    }
    const std::string name(xml.substr(span.begin + 1, nameEnd - span.begin - 1));
    edits.push_back({span.contentEnd, span.end, ">" + children + "</" + name + ">"});
}

// Replaces just the bytes of an existing value. A missing attribute is not added, and a value that
// already matches produces no edit. The comparison is with the raw bytes, before unescaping.
void ReplaceAttribute(std::vector<Edit>& edits, std::string_view xml, std::size_t tagBegin, std::string_view name,
                      std::string_view value) {
    std::size_t valueBegin = 0, valueEnd = 0;
    if (!FindAttributeValue(xml, tagBegin, name, valueBegin, valueEnd)) return;
    if (xml.substr(valueBegin, valueEnd - valueBegin) == value) return;
    std::string text;
    AppendEscapedAttribute(text, value);
    edits.push_back({valueBegin, valueEnd, std::move(text)});
}

// Walks the rows and cells in order and collects edits whose offsets all refer to the original
// sheet.xml; they are applied together at the end, so no edit has to allow for the shift caused by
// another. Rows must be sorted by index and cells by column, since new ones are placed relative to
// the next one that was read.
std::string WriteWorksheet(const SheetState& sheet) {
    const std::string_view xml = sheet.xml;
    std::vector<Edit> edits;
    const ElementSpan sheetData = ScanElement(xml, sheet.sheetDataBegin, sheet.partName);

    std::string pendingRows;  // new rows waiting for the next row that was read
    for (const RowRecord& row : sheet.rows) {
        // kNoOffset marks a row that has no place in the original bytes. With rows 1 and 3 read
        // and row 2 new, row 2 waits here and is then inserted at the start of row 3.
        if (row.begin == kNoOffset) {
            AppendRow(pendingRows, sheet, row);
            continue;
        }
        // Comes before the check for changes, because new rows must be placed even when the row
        // after them is unchanged.
        if (!pendingRows.empty()) {
            edits.push_back({row.begin, row.begin, std::move(pendingRows)});
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // again.
            pendingRows.clear();
        }
        if (!row.changed) continue;
        const ElementSpan span = ScanElement(xml, row.begin, sheet.partName);
        std::string pendingCells;
        // Columns count from 1, so 0 can stand for "no cell seen yet".
        uint32_t lowest = 0, highest = 0;
        for (const CellRecord& cell : row.cells) {
            lowest = lowest == 0 ? cell.column : std::min(lowest, cell.column);
            highest = std::max(highest, cell.column);
            // Same scheme as for rows: new cells wait until the next cell that was read and go in
            // just before it.
            if (cell.begin == kNoOffset) {
                AppendCell(pendingCells, sheet, cell, row.index);
                continue;
            }
            if (!pendingCells.empty()) {
                edits.push_back({cell.begin, cell.begin, std::move(pendingCells)});
                pendingCells.clear();
            }
            // Checked only after the column range was updated, so unchanged cells count towards
            // the spans as well.
            if (!cell.changed) continue;
            const ElementSpan cellSpan = ScanElement(xml, cell.begin, sheet.partName);
            std::string text;
            AppendCell(text, sheet, cell, row.index);
            edits.push_back({cellSpan.begin, cellSpan.end, std::move(text)});
        }
        // A row's spans hint must cover its cells.
        std::size_t valueBegin = 0, valueEnd = 0;
        // A row left without cells keeps the hint it had.
        if (lowest != 0 && FindAttributeValue(xml, row.begin, "spans", valueBegin, valueEnd)) {
            const std::string_view spans = xml.substr(valueBegin, valueEnd - valueBegin);
            uint32_t from = 0, to = 0;
            const std::size_t colon = spans.find(':');
            // Only a single range such as "2:5" is handled; a list such as "1:3 5:7" contains a
            // space and is left as it is. The colon test must come first, as the pointers after it
            // are computed from its position.
            const bool read = colon != std::string_view::npos && spans.find(' ') == std::string_view::npos &&
                              std::from_chars(spans.data(), spans.data() + colon, from).ec == std::errc() &&
                              std::from_chars(spans.data() + colon + 1, spans.data() + spans.size(), to).ec == std::errc();
            // The hint is only ever widened: "2:5" with a new cell in column 7 becomes "2:7",
            // while "1:9" over the same cells stays.
            if (read && (lowest < from || highest > to)) {
                ReplaceAttribute(edits, xml, row.begin, "spans",
                                 std::to_string(std::min(lowest, from)) + ":" + std::to_string(std::max(highest, to)));
            }
        }
        // Cells still waiting lie beyond the last cell that was read, so they go at the end of the
        // row. This also opens a row that was written self-closed.
        AppendChildren(edits, xml, span, std::move(pendingCells));
    }
    // Rows still waiting come after the last row that was read, or the sheet had none.
    AppendChildren(edits, xml, sheetData, std::move(pendingRows));

    if (sheet.dimensionBegin != kNoOffset) {
        // The range read (which may count cells with only a style) widened to the used range.
        uint32_t lowColumn = sheet.lowColumn, lowRow = sheet.lowRow, highColumn = sheet.highColumn, highRow = sheet.highRow;
        std::size_t valueBegin = 0, valueEnd = 0;
        if (FindAttributeValue(xml, sheet.dimensionBegin, "ref", valueBegin, valueEnd)) {
            const std::string_view ref = xml.substr(valueBegin, valueEnd - valueBegin);
            const std::size_t colon = ref.find(':');
            uint32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            // A reference without a colon is one cell, so it is parsed twice to serve as both
            // corners.
            const bool read = colon == std::string_view::npos
                                  ? ParseCellReference(ref, c1, r1) && ParseCellReference(ref, c2, r2)
                                  : ParseCellReference(ref.substr(0, colon), c1, r1) &&
                                        ParseCellReference(ref.substr(colon + 1), c2, r2);
            // A lone "A1" is also what is written for an empty sheet, so it is not merged;
            // otherwise cells in C3:D4 would be given the range A1:D4. A used row of 0 means no
            // used cells, and then the old range is not kept either. Otherwise "B2:C3" with used
            // cells C3:D5 becomes "B2:D5".
            if (read && lowRow != 0 && !(colon == std::string_view::npos && c1 == 1 && r1 == 1)) {
                lowColumn = std::min(lowColumn, c1), lowRow = std::min(lowRow, r1);
                highColumn = std::max(highColumn, c2), highRow = std::max(highRow, r2);
            }
        }
        const std::string range = lowRow == 0 ? "A1"
                                  : lowRow == highRow && lowColumn == highColumn
                                      ? CellReference(lowColumn, lowRow)
                                      : CellReference(lowColumn, lowRow) + ":" + CellReference(highColumn, highRow);
        ReplaceAttribute(edits, xml, sheet.dimensionBegin, "ref", range);
    }
    return ApplyEdits(xml, std::move(edits), sheet.partName);
}

// Counts cells, not distinct strings: two cells showing the same shared string count as two. The
// table's count attribute follows this number.
std::size_t SharedReferences(const SheetState& sheet) {
    std::size_t count = 0;
    for (const RowRecord& row : sheet.rows) {
        for (const CellRecord& cell : row.cells) count += cell.kind == ValueKind::kShared;
    }
    return count;
}

// Items are appended in vector order after those that were read, so existing items keep their
// positions. Indexes in untouched cells stay valid, and a new string's vector index is the one its
// cells are written with.
std::string NewStringItems(const WorkbookState& workbook, const std::string& prefix) {
    std::string items;
    for (std::size_t i = workbook.sharedStringsRead; i < workbook.sharedStrings.size(); ++i) {
        items += '<' + prefix + "si>";
        AppendTextElement(items, prefix, workbook.sharedStrings[i]);
        items += "</" + prefix + "si>";
    }
    return items;
}

// A name for a new part: the first of base1.xml, base2.xml ... that the package does not have.
std::string FreePartName(const Package& package, const std::string& base) {
    // The plain name is tried before the numbered ones.
    if (!package.Has(base + ".xml")) return base + ".xml";
    for (std::size_t n = 1;; ++n) {
        const std::string name = base + std::to_string(n) + ".xml";
        if (!package.Has(name)) return name;
    }
}

// Sheet ids are checked besides the relationships that were read, because a new sheet holds an id
// whose relationship element is only being written during this save. With rId1 and rId2 in the
// file and rId3 on a new sheet, the result is rId4.
std::string FreeRelationshipId(const WorkbookState& workbook) {
    for (std::size_t n = 1;; ++n) {
        const std::string id = "rId" + std::to_string(n);
        if (workbook.workbookRelationships.FindId(id) != nullptr) continue;
        if (std::any_of(workbook.sheets.begin(), workbook.sheets.end(),
                        [&](const auto& sheet) { return sheet->relationshipId == id; })) {
            continue;
        }
        return id;
    }
}

// The type is only the last segment, such as "worksheet"; the common base is put in front of it.
std::string RelationshipElement(const std::string& prefix, const std::string& id, std::string_view type,
                                const std::string& target) {
    std::string out = '<' + prefix + "Relationship Id=\"";
    AppendEscapedAttribute(out, id);
    out += "\" Type=\"" + std::string(kRelationshipTypeBase) + std::string(type) + "\" Target=\"";
    AppendEscapedAttribute(out, target);
    return out + "\"/>";
}

// Part names are held without a leading slash, but content types list them with one, so it is
// added here.
std::string OverrideElement(const std::string& prefix, const std::string& partName, std::string_view contentType) {
    std::string out = '<' + prefix + "Override PartName=\"/";
    AppendEscapedAttribute(out, partName);
    return out + "\" ContentType=\"" + std::string(contentType) + "\"/>";
}

// The workbook's calcPr with fullCalcOnLoad="1": the attribute set or added, or a new element
// where the schema orders it (after sheets, functionGroups, externalReferences, definedNames).
void AskFullCalculationOnLoad(std::vector<Edit>& edits, const XmlPart& part, const std::string& prefix) {
    const pugi::xml_node root = part.doc.document_element();
    if (const pugi::xml_node calc = Child(root, "calcPr")) {
        const std::size_t begin = ElementBegin(part, calc);
        std::size_t valueBegin = 0, valueEnd = 0;
        if (FindAttributeValue(part.xml, begin, "fullCalcOnLoad", valueBegin, valueEnd)) {
            ReplaceAttribute(edits, part.xml, begin, "fullCalcOnLoad", "1");
        } else {
            // The insertion point is right after the element's name: one byte for '<' plus the
            // length of the qualified name. The text starts with a space, so it is valid whether
            // attributes, "/" or ">" follow.
            const std::size_t nameEnd = begin + 1 + std::strlen(calc.name());
            edits.push_back({nameEnd, nameEnd, " fullCalcOnLoad=\"1\""});
        }
        return;
    }
    // Ends up as the last of the listed elements in document order, since each match overwrites
    // the one before. Without any of them there is no known position, and nothing is added.
    pugi::xml_node before;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = LocalName(child.name());
        if (name == "sheets" || name == "functionGroups" || name == "externalReferences" || name == "definedNames")
            before = child;
    }
    if (!before) return;
    const std::size_t end = ScanElement(part.xml, ElementBegin(part, before), part.name).end;
    edits.push_back({end, end, "<" + prefix + "calcPr fullCalcOnLoad=\"1\"/>"});
}

}  // namespace

// Collects new contents by part name in puts and parts to remove in deletes, then hands both to
// the package in one call. The sheets, the shared strings and the calculation chain all contribute
// to the relationships and content types, so the edits of those two parts are applied only after
// all three steps.
std::string WorkbookState::Serialize() const {
    std::map<std::string, std::string> puts;
    std::set<std::string> deletes;
    const XmlPart& workbookXml = *workbookPart;
    const XmlPart& relationshipsXml = *workbookRelationships.part;
    const XmlPart& typesXml = *contentTypes;
    const pugi::xml_node relationshipsRoot = relationshipsXml.doc.document_element();
    const pugi::xml_node typesRoot = typesXml.doc.document_element();
    const std::string relationshipElementPrefix(PrefixOf(relationshipsRoot.name()));
    const std::string typesPrefix(PrefixOf(typesRoot.name()));

    std::vector<Edit> workbookEdits, relationshipEdits, typeEdits;
    std::string newSheets, newRelationships, newOverrides;
    // Signed, because a save can remove more references to shared strings than it adds.
    long sharedDelta = 0;
    bool dropCalcChain = false;

    std::string sheetPrefix;
    if (sheetsBegin != kNoOffset) {
        const pugi::xml_node sheetsNode = Child(workbookXml.doc.document_element(), "sheets");
        sheetPrefix = std::string(PrefixOf(sheetsNode.name()));
    }
    for (const auto& sheet : sheets) {
        if (sheet->isNew || sheet->changed) {
            puts[sheet->partName] = WriteWorksheet(*sheet);
            // References now minus references when read: 12 now against 10 read adds 2. Unchanged
            // sheets contribute nothing and need no count.
            sharedDelta += static_cast<long>(SharedReferences(*sheet)) - static_cast<long>(sheet->sharedReferencesRead);
        }
        // One dropped formula in any sheet is enough, as the chain covers the whole workbook.
        dropCalcChain = dropCalcChain || sheet->formulaDropped;
        if (sheet->isNew) {
            newSheets += '<' + sheetPrefix + "sheet name=\"";
            AppendEscapedAttribute(newSheets, sheet->title);
            newSheets += "\" sheetId=\"" + std::to_string(sheet->sheetId) + "\" ";
            // The prefix the workbook already binds to the relationships namespace is reused. If
            // there is none, the new element declares r for itself, so the root tag needs no edit.
            if (hasRelationshipsPrefix) {
                newSheets += relationshipsPrefix + "id=\"";
            } else {
                newSheets += "xmlns:r=\"" + std::string(kRelationshipsNamespace) + "\" r:id=\"";
            }
            AppendEscapedAttribute(newSheets, sheet->relationshipId);
            newSheets += "\"/>";
            newRelationships += RelationshipElement(relationshipElementPrefix, sheet->relationshipId, "worksheet",
                                                    RelativeTarget(workbookXml.name, sheet->partName));
            // A new sheet already has its title in the element just built, so only sheets that
            // were read can need a rename edit.
            newOverrides += OverrideElement(typesPrefix, sheet->partName, kWorksheetContentType);
        } else if (sheet->titleChanged) {
            ReplaceAttribute(workbookEdits, workbookXml.xml, sheet->workbookElementBegin, "name", sheet->title);
        }
    }
    if (!newSheets.empty()) {
        // Thrown before package.Write is reached, so a failed save hands nothing to the package.
        if (sheetsBegin == kNoOffset) throw Error("The workbook part " + workbookXml.name + " has no list of sheets");
        AppendChildren(workbookEdits, workbookXml.xml, ScanElement(workbookXml.xml, sheetsBegin, workbookXml.name),
                       std::move(newSheets));
    }
    // Formulas that depend on a changed cell keep the results cached with them until something
    // calculates the workbook again: asked to on load, Excel and LibreOffice do.
    if (std::any_of(sheets.begin(), sheets.end(), [](const auto& sheet) { return sheet->changed; }))
        AskFullCalculationOnLoad(workbookEdits, workbookXml, sheetPrefix);

    const bool newStrings = sharedStrings.size() > sharedStringsRead;
    if (!sharedStringsName.empty()) {
        // The table also changes without new strings, for example when a cell that used a shared
        // string is overwritten with a number.
        if (newStrings || sharedDelta != 0) {
            const std::string& xml = sharedStringsXml;
            std::vector<Edit> edits;
            AppendChildren(edits, xml, ScanElement(xml, sharedStringsBegin, sharedStringsName),
                           NewStringItems(*this, sharedStringsPrefix));
            std::size_t valueBegin = 0, valueEnd = 0;
            uint64_t count = 0;
            if (FindAttributeValue(xml, sharedStringsBegin, "count", valueBegin, valueEnd) &&
                std::from_chars(xml.data() + valueBegin, xml.data() + valueEnd, count).ec == std::errc()) {
                // Adjusts the count that was read rather than recounting: 10 with a delta of -2
                // becomes 8. The floor of 0 covers a file whose own count was too low. A missing
                // or unreadable count is left alone.
                const long updated = std::max(0L, static_cast<long>(count) + sharedDelta);
                ReplaceAttribute(edits, xml, sharedStringsBegin, "count", std::to_string(updated));
            }
            // The number of items grows only when strings are added; items no cell uses any more
            // stay in the table, since removing one would shift the indexes after it.
            if (newStrings) {
                ReplaceAttribute(edits, xml, sharedStringsBegin, "uniqueCount", std::to_string(sharedStrings.size()));
            }
            puts[sharedStringsName] = ApplyEdits(xml, std::move(edits), sharedStringsName);
        }
    } else if (newStrings) {
        // The new table goes into the workbook's folder: for "xl/workbook.xml" the folder is "xl/"
        // and the first name tried is "xl/sharedStrings.xml".
        const std::size_t slash = workbookXml.name.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : workbookXml.name.substr(0, slash + 1);
        const std::string name = FreePartName(package, folder + "sharedStrings");
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"" +
                          std::string(kSpreadsheetNamespace) + "\" count=\"" + std::to_string(std::max(0L, sharedDelta)) +
                          "\" uniqueCount=\"" + std::to_string(sharedStrings.size()) + "\">";
        // The empty prefix fits because the sst element above declares the spreadsheet namespace
        // as the default.
        xml += NewStringItems(*this, "");
        xml += "</sst>";
        puts[name] = std::move(xml);
        // A new part is found only through a relationship and typed through its content type, so
        // both entries are added along with it.
        newRelationships += RelationshipElement(relationshipElementPrefix, FreeRelationshipId(*this), "sharedStrings",
                                                RelativeTarget(workbookXml.name, name));
        newOverrides += OverrideElement(typesPrefix, name, kSharedStringsContentType);
    }

    // The calculation chain lists the cells that hold formulas, so it no longer matches once one
    // is dropped. It is optional, and is removed as a whole: the part, its relationship and its
    // content type entry. Leaving either of the last two would point at a part that is gone.
    if (dropCalcChain && !calcChainRelationshipId.empty()) {
        if (!calcChainPart.empty()) deletes.insert(calcChainPart);
        if (const Relationship* chain = workbookRelationships.FindId(calcChainRelationshipId)) {
            const ElementSpan span = ScanElement(relationshipsXml.xml, chain->begin, relationshipsXml.name);
            relationshipEdits.push_back({span.begin, span.end, {}});
        }
        // The slash matches the way PartName is written. Both sides are folded before they are
        // compared.
        const std::string folded = "/" + FoldName(calcChainPart);
        for (pugi::xml_node node = typesRoot.first_child(); node && !calcChainPart.empty(); node = node.next_sibling()) {
            if (node.type() != pugi::node_element || LocalName(node.name()) != "Override") continue;
            if (FoldName(node.attribute("PartName").value()) != folded) continue;
            const ElementSpan span = ScanElement(typesXml.xml, ElementBegin(typesXml, node), typesXml.name);
            typeEdits.push_back({span.begin, span.end, {}});
        }
    }

    // These calls run even with nothing new, which adds no edit. They stand after every step that
    // can append to newRelationships or newOverrides.
    AppendChildren(relationshipEdits, relationshipsXml.xml,
                   ScanElement(relationshipsXml.xml, ElementBegin(relationshipsXml, relationshipsRoot), relationshipsXml.name),
                   std::move(newRelationships));
    AppendChildren(typeEdits, typesXml.xml, ScanElement(typesXml.xml, ElementBegin(typesXml, typesRoot), typesXml.name),
                   std::move(newOverrides));
    if (!workbookEdits.empty()) puts[workbookXml.name] = ApplyEdits(workbookXml.xml, std::move(workbookEdits), workbookXml.name);
    // A part without edits is kept out of puts, so it is not rewritten.
    if (!relationshipEdits.empty()) {
        puts[relationshipsXml.name] = ApplyEdits(relationshipsXml.xml, std::move(relationshipEdits), relationshipsXml.name);
    }
    if (!typeEdits.empty()) puts[typesXml.name] = ApplyEdits(typesXml.xml, std::move(typeEdits), typesXml.name);
    return package.Write(puts, deletes);
}

}  // namespace xlsx::detail
