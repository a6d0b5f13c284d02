// Loading a workbook: the package's relationships, the workbook part, styles, shared strings
// and every worksheet's cells, each checked before it is used.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "datalink/workbook/workbook.h"
#include "datalink/workbook/workbook_error.h"
#include "datalink/workbook/workbook_state.h"

namespace xlsx::detail {

namespace {

// Joins the common base and a short name into the full relationship type, so that TypeOf("styles")
// can be handed to FindType or compared with a relationship's type.
std::string TypeOf(std::string_view name) { return std::string(kRelationshipTypeBase) + std::string(name); }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Accepts digits only, with white space around them: a sign, an empty text, trailing characters or
// a number past 64 bits gives false. On false the value may still have changed ("12x" stores 12),
// while an empty text leaves it as it was, so callers set their default beforehand.
bool ParseUnsigned(std::string_view text, uint64_t& value) {
    text = Trimmed(text);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseDouble(std::string_view text, double& value) {
    text = Trimmed(text);
    // from_chars takes no leading plus sign, so "+1.5" has it removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan"; isfinite turns those away, so a true result means a
    // finite number and nothing left over after it.
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}

// A missing attribute arrives here as an empty text and so reads as false, as does any spelling
// other than "1" or "true".
bool IsTrue(std::string_view text) {
    text = Trimmed(text);
    return text == "1" || text == "true";
}

// The text of a string item or an inline string: its <t>, or its runs' <t> joined; phonetic
// runs (rPh) are left out.
std::string RichText(pugi::xml_node node, bool& plain) {
    std::string text;
    int parts = 0;
    plain = true;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // White space and comments between the elements are passed over before counting, so they
        // don't stop an item from being plain.
        if (child.type() != pugi::node_element) continue;
        ++parts;
        const std::string_view name = LocalName(child.name());
        if (name == "t") {
            text += TextContent(child);
        } else if (name == "r") {
            // A run may carry formatting that the joined text loses, so even a single run makes
            // the item not plain.
            plain = false;
            text += TextContent(Child(child, "t"));
        } else {
            // Phonetic runs and other elements add no text, but the item holds more than its text
            // and is therefore not plain.
            plain = false;
        }
    }
    // Plain means exactly one child element, a <t>. An empty item has no parts and two <t>
    // elements make two, so neither is plain.
    if (parts != 1) plain = false;
    return text;
}

// An ISO 8601 date, date and time, or time of day as a serial number; false when it is none.
bool ParseIsoDate(std::string_view text, BaseDate base, double& serial) {
    text = Trimmed(text);
    // Reads exactly the given count of digits at a position. The length is tested first, so a
    // short text gives false instead of a read past its end.
    const auto number = [&](std::size_t at, std::size_t digits, int& value) {
        if (text.size() < at + digits) return false;
        value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0;
    std::size_t at = 0;
    bool hasDate = false;
    // The two hyphens decide whether a date comes first. Without them the position stays 0 and the
    // whole text is taken as a time of day, as in "06:30".
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return false;
        static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // The month is tested before it indexes kDays. February is listed with 29 days and the
        // leap test takes the last one away in other years: 2000-02-29 passes, 1900-02-29 doesn't,
        // as 1900 divides by 100 but not by 400.
        if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
        // A year before the first one of the workbook's date system is refused.
        if (year < (base == BaseDate::k1904 ? 1904 : 1900)) return false;
        hasDate = true;
        at = 10;
        if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) ++at;
    }
    double seconds = 0;
    if (at < text.size()) {
        int hour = 0, minute = 0, second = 0;
        // The first number call only proves that two characters are there; the size test must come
        // before text[at + 2] is looked at. Hours and minutes are required, seconds are optional.
        if (!number(at, 2, hour) || text.size() < at + 5 || text[at + 2] != ':' || !number(at + 3, 2, minute)) return false;
        at += 5;
        double fraction = 0;
        if (at < text.size() && text[at] == ':') {
            if (!number(at + 1, 2, second)) return false;
            at += 3;
            if (at < text.size() && text[at] == '.') {
                std::size_t end = at + 1;
                // Each digit weighs a tenth of the one before: ".25" gives 2 * 0.1 + 5 * 0.01 =
                // 0.25 seconds.
                double scale = 0.1;
                while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
                    fraction += (text[end] - '0') * scale;
                    scale /= 10;
                    ++end;
                }
                at = end;
            }
        }
        // Hour 24 is let through so that "24:00" can stand for the end of the day: 86400 seconds,
        // a whole day.
        if (hour > 24 || minute > 59 || second > 59) return false;
        // A zone (Z, +hh:mm) is left as written: the serial is the wall-clock time.
        const std::string_view zone = text.substr(at);
        if (!zone.empty() && zone != "Z" && !(zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':')) {
            return false;
        }
        seconds = hour * 3600.0 + minute * 60.0 + second + fraction;
    }
    // Without a date the serial is the bare fraction of a day: "06:00" is 21600 / 86400 = 0.25.
    // The serial is written only here, so a refused text leaves the caller's value alone.
    serial = hasDate ? SerialFromDate(year, month, day, seconds, base) : seconds / 86400.0;
    return true;
}

// Shared by the two places in LoadWorkbook where a Strict workbook shows itself: the relationship
// type in _rels/.rels and the namespace of the workbook part's root.
[[noreturn]] void ThrowStrict() {
    throw Error(
        "The workbook is saved as Strict Open XML, which can't be read; save it as an Excel Workbook "
        "(.xlsx) instead");
}

// The returned part owns its document; nodes taken from it are usable only while it lives.
std::unique_ptr<XmlPart> ReadXml(const Package& package, const std::string& name) {
    return ParseXmlPart(name, package.Read(name));
}

// An empty source part stands for the package itself. When there is no relationships part the
// result is empty, with a null part member, and the caller decides whether that is an error:
// LoadWorkbook refuses it both for the package and for the workbook part.
Relationships ReadRelationshipsOf(const Package& package, std::string_view sourcePart) {
    const std::string name = package.Find(RelationshipsPartName(sourcePart));
    if (name.empty()) return Relationships{};
    return ReadRelationships(ReadXml(package, name), sourcePart);
}

// Fills two tables: customFormats maps a number format's id to its code, and styleFormats gives
// the format id for each style index. An id may be used in cellXfs without having a code in
// customFormats.
void ReadStyles(WorkbookState& state, const XmlPart& part) {
    const pugi::xml_node root = part.doc.document_element();
    for (pugi::xml_node node = Child(Child(root, "numFmts"), "numFmt"); node; node = node.next_sibling()) {
        // next_sibling steps to whatever comes next, so each node's type and name are tested
        // again.
        if (node.type() != pugi::node_element || LocalName(node.name()) != "numFmt") continue;
        uint64_t id = 0;
        if (!ParseUnsigned(node.attribute("numFmtId").value(), id) || id > UINT32_MAX) continue;
        // An entry without a usable id is skipped, as nothing could refer to it; when an id occurs
        // twice, the later code wins.
        state.customFormats[static_cast<uint32_t>(id)] = node.attribute("formatCode").value();
    }
    for (pugi::xml_node node = Child(Child(root, "cellXfs"), "xf"); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || LocalName(node.name()) != "xf") continue;
        uint64_t id = 0;
        // A bad id becomes 0 and the entry is still added. A cell's style is a position in this
        // list, so leaving one out would shift every style after it.
        if (!ParseUnsigned(node.attribute("numFmtId").value(), id) || id > UINT32_MAX) id = 0;
        state.styleFormats.push_back(static_cast<uint32_t>(id));
    }
}

// Reads the items chunk by chunk and then keeps the part's XML with them. It has to run before any
// worksheet is read, because ReadWorksheet checks string numbers against the size of this list.
void ReadSharedStrings(WorkbookState& state, std::string name, std::string xml) {
    const SplitPart split = ParseSplitPart(name, xml, "sst");
    const pugi::xml_node root = split.outline->doc.document_element();
    if (!split.found || LocalName(root.name()) != "sst") throw Error("The part " + name + " holds no shared strings");
    ForEachChildChunk(xml, split.large, name, [&](const pugi::xml_document& chunk, std::size_t) {
        for (pugi::xml_node node = chunk.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element || LocalName(node.name()) != "si") continue;
            bool plain = false;
            // Every <si> adds one entry, even an empty one, since cells refer to strings by
            // position. plainStrings grows in step, so one index serves both lists.
            state.sharedStrings.push_back(RichText(node, plain));
            state.plainStrings.push_back(plain);
        }
    });
    // Marks how many strings came from the part itself.
    state.sharedStringsRead = state.sharedStrings.size();
    state.sharedStringsBegin = split.large.begin;
    state.sharedStringsPrefix = std::string(PrefixOf(root.name()));
    state.sharedStringsName = std::move(name);
    // The moves come last: the chunks are read from this XML and the messages use the name.
    // sharedStringsBegin is a position in these bytes, so it holds only while they are unchanged.
    state.sharedStringsXml = std::move(xml);
}

std::string CoreTitle(const Package& package, const Relationships& packageRelationships) {
    // The title only names the workbook to the user: a damaged core part leaves it empty.
    try {
        const Relationship* core = packageRelationships.FindType(kCorePropertiesType);
        if (core == nullptr) return {};
        // An empty target is not looked up and ends like a part that isn't in the package: no
        // title.
        const std::string name = core->target.empty() ? std::string() : package.Find(core->target);
        if (name.empty()) return {};
        const std::unique_ptr<XmlPart> part = ReadXml(package, name);
        return TextContent(Child(part->doc.document_element(), "title"));
    } catch (const Error&) {
        return {};
    }
}

}  // namespace

// Column and row of a reference such as "AB12"; false when it is malformed or lies past
// XFD1048576.
bool ParseCellReference(std::string_view reference, uint32_t& column, uint32_t& row) {
    // Letters count in base 26 with A as 1: in "AB12", A gives 1 and B gives 1 * 26 + 2 = 28, so
    // column 28, row 12. "XFD" gives 24 * 676 + 6 * 26 + 4 = 16384, the last column. Small letters
    // are taken too. The outputs are written only on success.
    std::size_t at = 0;
    uint64_t col = 0;
    // Four letters are enough to go past the last column ("AAAA" is 18279), so stopping there
    // refuses longer names without letting the sum overflow.
    while (at < reference.size() && at < 4) {
        char c = reference[at];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        col = col * 26 + static_cast<uint64_t>(c - 'A' + 1);
        ++at;
    }
    uint64_t number = 0;
    // ParseUnsigned would trim white space, so the digits are also checked one by one; otherwise
    // "A 1" would pass as A1.
    if (at == 0 || col > kMaxColumns || !ParseUnsigned(reference.substr(at), number) || number == 0 || number > kMaxRows ||
        reference.substr(at).find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    column = static_cast<uint32_t>(col);
    row = static_cast<uint32_t>(number);
    return true;
}

// Turns the sheet's XML into rows and cells that remember where their elements begin, then keeps
// the XML itself. The workbook's shared strings and base date must already be set. It throws at
// the first damaged row or cell, leaving the sheet partly filled, so the caller must drop it.
void ReadWorksheet(WorkbookState& workbook, SheetState& sheet, std::string xml) {
    const std::string& name = sheet.partName;
    // The outline serves for everything around the cells, such as the dimension and merged areas;
    // the content of sheetData is left to the chunks below.
    const SplitPart split = ParseSplitPart(name, xml, "sheetData");
    const pugi::xml_node root = split.outline->doc.document_element();
    if (LocalName(root.name()) != "worksheet") throw Error("The part " + name + " is not a worksheet");
    const pugi::xml_node sheetData = Child(root, "sheetData");
    if (!sheetData || !split.found) throw Error("The worksheet " + name + " has no sheetData");
    sheet.prefix = std::string(PrefixOf(sheetData.name()));
    sheet.sheetDataBegin = static_cast<uint32_t>(split.large.begin);
    if (const pugi::xml_node dimension = Child(root, "dimension")) {
        const std::size_t begin = ElementBegin(*split.outline, dimension);
        // The position is noted only for a dimension that stands before sheetData.
        if (begin < split.large.begin) sheet.dimensionBegin = static_cast<uint32_t>(begin);
    }
    // Always throws, so code after a call to it can rely on the tested condition.
    const auto fail = [&](uint32_t column, uint32_t row, const std::string& what) -> void {
        throw Error("The worksheet " + name + " is damaged: cell " + CellReference(column, row) + " " + what);
    };
    // Merged areas with a malformed reference are passed over: they only say where a set lands.
    for (pugi::xml_node area = Child(Child(root, "mergeCells"), "mergeCell"); area; area = area.next_sibling()) {
        if (area.type() != pugi::node_element || LocalName(area.name()) != "mergeCell") continue;
        const std::string_view ref = area.attribute("ref").value();
        const std::size_t colon = ref.find(':');
        SheetState::MergedArea merged;
        // "B2:D4" gives column 2, row 2 to column 4, row 4. A reference without a colon or with
        // its corners reversed, such as "D4:B2", is skipped.
        if (colon == std::string_view::npos || !ParseCellReference(ref.substr(0, colon), merged.column, merged.row) ||
            !ParseCellReference(ref.substr(colon + 1), merged.lastColumn, merged.lastRow) ||
            merged.lastColumn < merged.column || merged.lastRow < merged.row)
            continue;
        sheet.merged.push_back(merged);
    }

    // Declared outside the chunk callback so that numbering and the order check carry on from one
    // chunk to the next.
    uint32_t previousRow = 0;
    ForEachChildChunk(xml, split.large, name, [&](const pugi::xml_document& chunk, std::size_t base) {
    for (pugi::xml_node rowNode = chunk.first_child(); rowNode; rowNode = rowNode.next_sibling()) {
        if (rowNode.type() != pugi::node_element || LocalName(rowNode.name()) != "row") continue;
        RowRecord row;
        // A row without a number follows the one before: 6 after row 5, and 1 at the start of the
        // sheet.
        uint64_t index = previousRow + 1ull;
        if (const pugi::xml_attribute r = rowNode.attribute("r")) {
            if (!ParseUnsigned(r.value(), index) || index == 0 || index > kMaxRows) {
                throw Error("The worksheet " + name + " has a row number past 1048576 or no number (" +
                            std::string(r.value()).substr(0, 20) + ")");
            }
        }
        // A written number has been checked already; this catches a row without one that follows
        // row 1048576.
        if (index > kMaxRows) throw Error("The worksheet " + name + " has more than 1048576 rows");
        // Row numbers must strictly rise, so a repeated row is refused too and sheet.rows is
        // sorted without duplicates.
        if (index <= previousRow) {
            throw Error("The worksheet " + name + " is damaged: row " + std::to_string(index) + " comes after row " +
                        std::to_string(previousRow));
        }
        row.index = static_cast<uint32_t>(index);
        // The position is one in the whole part rather than in the chunk, hence the base. Only
        // such positions are kept, not nodes of the chunk.
        row.begin = static_cast<uint32_t>(ElementBegin(xml, base, rowNode, name));
        previousRow = row.index;

        uint32_t previousColumn = 0;
        for (pugi::xml_node cellNode = rowNode.first_child(); cellNode; cellNode = cellNode.next_sibling()) {
            if (cellNode.type() != pugi::node_element || LocalName(cellNode.name()) != "c") continue;
            CellRecord cell;
            // A cell without a reference takes the column after the previous cell, or A at the
            // start of a row; a reference replaces this below.
            uint32_t column = previousColumn + 1;
            if (const pugi::xml_attribute r = cellNode.attribute("r")) {
                uint32_t cellRow = 0;
                if (!ParseCellReference(r.value(), column, cellRow)) {
                    throw Error("The worksheet " + name + " has a cell reference past XFD1048576 or malformed (" +
                                std::string(r.value()).substr(0, 20) + ")");
                }
                // A reference must agree with its row: B3 inside row 4 is damage, not a cell to be
                // moved.
                if (cellRow != row.index) fail(column, cellRow, "lies in row " + std::to_string(row.index));
            }
            // Reached only by a cell without a reference that follows one in XFD.
            if (column > kMaxColumns) throw Error("The worksheet " + name + " has a cell past column XFD");
            // Columns must strictly rise as well, so each row's cells are sorted and no column
            // occurs twice.
            if (column <= previousColumn) fail(column, row.index, "comes after column " + ColumnName(previousColumn));
            previousColumn = column;
            cell.column = column;
            cell.begin = static_cast<uint32_t>(ElementBegin(xml, base, cellNode, name));
            if (const pugi::xml_attribute s = cellNode.attribute("s")) {
                uint64_t style = 0;
                // A style that is no number reads as no style.
                if (ParseUnsigned(s.value(), style) && style <= UINT32_MAX) {
                    cell.style = static_cast<uint32_t>(style);
                    // Kept apart from the index because style 0 is a real style: s="0" differs
                    // from having no s. The index is not compared with the list of styles here.
                    cell.hasStyle = true;
                }
            }
            if (const pugi::xml_node f = Child(cellNode, "f")) {
                const std::string_view type = f.attribute("t").value();
                cell.formula = FormulaKind::kPlain;
                if (type == "shared") {
                    uint64_t group = 0;
                    // A missing si leaves the group at 0. Cells with the same number belong
                    // together; the one that carries a ref is taken as the master and the others
                    // as its dependents.
                    ParseUnsigned(f.attribute("si").value(), group);
                    cell.sharedGroup = static_cast<uint32_t>(std::min<uint64_t>(group, UINT32_MAX));
                    cell.formula = f.attribute("ref") ? FormulaKind::kSharedMaster : FormulaKind::kSharedDependent;
                } else if (!type.empty() && type != "normal") {
                    // Covers the remaining formula types, such as array formulas and data tables.
                    cell.formula = FormulaKind::kOther;
                }
            }
            const pugi::xml_node v = Child(cellNode, "v");
            // A cell without a type is a number, the format's default.
            const std::string_view type = cellNode.attribute("t") ? cellNode.attribute("t").value() : "n";
            // Moves the text into the sheet's own list and notes its position. What cell.index
            // means therefore depends on the kind: a place in sheet.texts for these kinds, a place
            // in workbook.sharedStrings for kShared.
            const auto keepText = [&](std::string text, ValueKind kind) {
                cell.kind = kind;
                cell.index = static_cast<uint32_t>(sheet.texts.size());
                sheet.texts.push_back(std::move(text));
            };
            if (type == "inlineStr") {
                // The text normally sits in <is>; a <v> is used only when that is absent. With
                // neither, the cell holds no value.
                if (const pugi::xml_node is = Child(cellNode, "is")) {
                    bool plain = false;
                    keepText(RichText(is, plain), ValueKind::kInline);
                } else if (v) {
                    keepText(TextContent(v), ValueKind::kInline);
                }
            } else if (!v) {
                // No value: a formula not calculated yet, or a cell with only a style.
                if (type != "n" && type != "s" && type != "str" && type != "b" && type != "e" && type != "d") {
                    fail(column, row.index, "has an unknown type");
                }
            } else if (type == "n") {
                const std::string text = TextContent(v);
                // A <v> with nothing but white space leaves the cell without a value rather than
                // making it 0 or an error.
                if (!Trimmed(text).empty()) {
                    if (!ParseDouble(text, cell.number)) fail(column, row.index, "holds no number");
                    cell.kind = ValueKind::kNumber;
                }
            } else if (type == "s") {
                uint64_t index = 0;
                if (!ParseUnsigned(TextContent(v), index)) fail(column, row.index, "has no shared-string number");
                // Checked once here so that a stored index always lies within the strings read. In
                // a workbook without shared strings the size is 0, and any such cell with a value
                // is refused.
                if (index >= workbook.sharedStrings.size()) {
                    fail(column, row.index, "refers to shared string " + std::to_string(index) + " of " +
                                                std::to_string(workbook.sharedStrings.size()));
                }
                cell.kind = ValueKind::kShared;
                cell.index = static_cast<uint32_t>(index);
                // Counts cells, not different strings: three cells showing the same string add
                // three.
                ++sheet.sharedReferencesRead;
            } else if (type == "str") {
                keepText(TextContent(v), ValueKind::kFormulaString);
            } else if (type == "b") {
                cell.kind = ValueKind::kBoolean;
                cell.number = IsTrue(TextContent(v)) ? 1 : 0;
            } else if (type == "e") {
                keepText(TextContent(v), ValueKind::kError);
            } else if (type == "d") {
                std::string text = TextContent(v);
                // A date that can't be read doesn't fail the load: the number becomes NaN and the
                // text is kept as written.
                if (!ParseIsoDate(text, workbook.baseDate, cell.number)) cell.number = std::nan("");
                keepText(std::move(text), ValueKind::kDate);
            } else {
                fail(column, row.index, "has an unknown type");
            }
            if (cell.kind != ValueKind::kNone || cell.formula != FormulaKind::kNone) sheet.Widen(column, row.index);
            row.cells.push_back(cell);
        }
        // A row is recorded even without cells, so its number and position are known.
        sheet.rows.push_back(std::move(row));
    }
    });
    // Moved only now, after the chunks have been read from it. The positions stored for rows and
    // cells refer to these exact bytes.
    sheet.xml = std::move(xml);
}

// Everything goes into a new state that is handed over only when complete; an error on the way
// destroys it and touches nothing else. The order matters: the base date, styles and shared
// strings come before the sheets, whose cells are read against them.
std::unique_ptr<WorkbookState> LoadWorkbook(Package package) {
    auto state = std::make_unique<WorkbookState>();
    state->package = std::move(package);
    // Taken after the move, so the reference is to the package the state now owns.
    const Package& pkg = state->package;

    const std::string contentTypes = pkg.Find("[Content_Types].xml");
    if (contentTypes.empty()) throw Error("The file is not an .xlsx workbook: it has no [Content_Types].xml part");
    state->contentTypes = ReadXml(pkg, contentTypes);

    const Relationships packageRelationships = ReadRelationshipsOf(pkg, "");
    if (packageRelationships.part == nullptr) throw Error("The file is not an .xlsx workbook: it has no _rels/.rels part");
    const Relationship* office = packageRelationships.FindType(TypeOf("officeDocument"));
    if (office == nullptr) {
        // Looked for before the general message, so that a Strict workbook is told apart from a
        // file that is no workbook at all.
        if (packageRelationships.FindType(std::string(kStrictRelationshipTypeBase) + "officeDocument") != nullptr) {
            ThrowStrict();
        }
        throw Error("The file is not an .xlsx workbook: _rels/.rels names no workbook part");
    }
    const std::string workbookName = office->target.empty() ? std::string() : pkg.Find(office->target);
    if (workbookName.empty()) throw Error("The workbook part " + office->rawTarget + " is missing");
    state->workbookPart = ReadXml(pkg, workbookName);
    const pugi::xml_node root = state->workbookPart->doc.document_element();
    const std::string space = NamespaceOf(root);
    if (space == kStrictSpreadsheetNamespace) ThrowStrict();
    if (LocalName(root.name()) != "workbook" || space != kSpreadsheetNamespace) {
        throw Error("The part " + workbookName + " is not an Excel workbook part");
    }
    state->hasRelationshipsPrefix = PrefixFor(root, kRelationshipsNamespace, state->relationshipsPrefix);
    // Must be set before the sheets are read: ParseIsoDate turns date cells into serial numbers
    // with this base.
    if (IsTrue(Child(root, "workbookPr").attribute("date1904").value())) state->baseDate = BaseDate::k1904;
    uint64_t activeTab = 0;
    // A missing or negative activeTab leaves the 0 in place; the upper limit can be tested only
    // once the sheets are known.
    ParseUnsigned(Child(Child(root, "bookViews"), "workbookView").attribute("activeTab").value(), activeTab);

    state->workbookRelationshipsName = RelationshipsPartName(workbookName);
    state->workbookRelationships = ReadRelationshipsOf(pkg, workbookName);
    if (state->workbookRelationships.part == nullptr) {
        throw Error("The workbook's relationships (" + state->workbookRelationshipsName + ") are missing");
    }
    // Until here the name was the expected one, needed for the message above; from now on it is
    // the name of the part that was actually read.
    state->workbookRelationshipsName = state->workbookRelationships.part->name;
    const Relationships& relationships = state->workbookRelationships;

    std::vector<std::string> usedParts = {FoldName(workbookName), FoldName(contentTypes)};
    // Gives each part a single role. Names are folded before they are compared, so two spellings
    // of one name count as the same part. Two sheets sharing a part are refused, as is a sheet
    // pointing back to the workbook part.
    const auto claim = [&](const std::string& part, const std::string& role) {
        const std::string folded = FoldName(part);
        if (std::find(usedParts.begin(), usedParts.end(), folded) != usedParts.end()) {
            throw Error("The workbook's relationships form a loop: " + role + " points to " + part +
                        ", which has another role");
        }
        usedParts.push_back(folded);
    };

    // A workbook may have no styles relationship at all, but one that leads to no part is an
    // error; shared strings are treated the same way.
    if (const Relationship* styles = relationships.FindType(TypeOf("styles"))) {
        const std::string name = styles->target.empty() ? std::string() : pkg.Find(styles->target);
        if (name.empty()) throw Error("The styles part " + styles->rawTarget + " is missing");
        claim(name, "the styles relationship");
        ReadStyles(*state, *ReadXml(pkg, name));
    }
    if (const Relationship* strings = relationships.FindType(TypeOf("sharedStrings"))) {
        const std::string name = strings->target.empty() ? std::string() : pkg.Find(strings->target);
        if (name.empty()) throw Error("The shared strings part " + strings->rawTarget + " is missing");
        claim(name, "the shared strings relationship");
        ReadSharedStrings(*state, name, pkg.Read(name));
    }
    if (const Relationship* chain = relationships.FindType(TypeOf("calcChain"))) {
        // Unlike the styles, a missing calculation chain part is no error: the name stays empty
        // and only the relationship's id is kept.
        state->calcChainPart = chain->target.empty() ? std::string() : pkg.Find(chain->target);
        state->calcChainRelationshipId = chain->id;
    }

    const pugi::xml_node sheets = Child(root, "sheets");
    if (sheets) state->sheetsBegin = static_cast<uint32_t>(ElementBegin(*state->workbookPart, sheets));
    for (pugi::xml_node node = sheets.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || LocalName(node.name()) != "sheet") continue;
        auto sheet = std::make_unique<SheetState>();
        sheet->title = node.attribute("name").value();
        uint64_t sheetId = 0;
        ParseUnsigned(node.attribute("sheetId").value(), sheetId);
        // A number too large for 32 bits is held at the maximum instead of wrapping round to a
        // small id that another sheet might have.
        sheet->sheetId = static_cast<uint32_t>(std::min<uint64_t>(sheetId, UINT32_MAX));
        sheet->relationshipId = PrefixedAttribute(node, "id").value();
        sheet->workbookElementBegin = static_cast<uint32_t>(ElementBegin(*state->workbookPart, node));
        const Relationship* relationship = relationships.FindId(sheet->relationshipId);
        // A sheet's content must lie inside the package, so an external target is refused like an
        // unknown id.
        if (relationship == nullptr || relationship->external) {
            throw Error("The sheet '" + sheet->title + "' refers to relationship '" + sheet->relationshipId + "', which " +
                        state->workbookRelationshipsName + " does not have");
        }
        sheet->partName = relationship->target.empty() ? std::string() : pkg.Find(relationship->target);
        if (sheet->partName.empty()) {
            throw Error("The part " + relationship->rawTarget + " of sheet '" + sheet->title + "' is missing");
        }
        claim(sheet->partName, "sheet '" + sheet->title + "'");
        if (relationship->type == TypeOf("worksheet")) {
            ReadWorksheet(*state, *sheet, pkg.Read(sheet->partName));
        } else {
            // Its part must exist and is claimed, but it isn't parsed. The sheet still takes its
            // place in the list, so sheet indexes and activeTab count it.
            sheet->isWorksheet = false;  // a chart sheet, dialog sheet or macro sheet: carried through
        }
        state->sheets.push_back(std::move(sheet));
    }
    if (state->sheets.empty()) throw Error("The workbook has no sheets");
    // With three sheets an activeTab of 2 is kept, while 5 falls back to the first sheet.
    state->activeSheet = activeTab < state->sheets.size() ? static_cast<std::size_t>(activeTab) : 0;
    state->title = CoreTitle(pkg, packageRelationships);
    return state;
}

}  // namespace xlsx::detail
