#!/usr/bin/env python3
"""Writes the workbooks that the workbook layer's tests read, with openpyxl, and what
LibreOffice shows for them.

Usage: make_workbooks.py OUTPUT_FOLDER [SOFFICE]

Workbooks (written by openpyxl; parts that openpyxl cannot write, such as rich text, phonetic
runs, shared formulas and a calculation chain, are put into its packages with zipfile):
  types.xlsx        numbers, booleans, texts, ISO 8601 dates (t="d"), serial dates and times
                    with formats, a formula without a cached value, cells with only a style;
                    column C holds what Python's datetime shows for the dates of column A
  strings.xlsx      shared strings (plain, rich, phonetic, padded, escaped, CDATA, empty),
                    inline strings, a formula's text, an error, cells and rows without r
  sheets.xlsx       worksheets First, Second, a chart sheet Chart and Third; Third active; the
                    document title "Catalogue workbook"
  dates1904.xlsx    the 1904 calendar: column A dates, column B what datetime shows
  extras.xlsx       a chart, an image, comments, data validation, conditional formatting,
                    merged cells, a hyperlink, defined names, a shared formula C1:C3 with
                    cached values, a plain formula D1 and a calculation chain
  formats.xlsx      the table of number formats: column A the code, B onwards values in it;
                    the last column a text in it
  formats1904.xlsx  date formats on the 1904 calendar, laid out the same way
  formulas.xlsx     formulas without cached values (number, text, error, boolean results)
  streamed.xlsx     types.xlsx as a streaming zip writer stores it (sizes and checksums in
                    data descriptors after each part)
  edits.xlsx        a worksheet written by hand as other producers write them: an x: prefix,
                    a byte-order mark, CRLF line ends and indentation, a comment, rows with
                    spans, a row written <row/>, cells without r, a shared string
  damaged/          damaged and hostile packages, and cases.txt: one line per package,
                    NAME<TAB>error<TAB>TEXT (loading throws, the message holding TEXT) or
                    NAME<TAB>loads<TAB>TEXT (it loads, and cell A1 of its first sheet shows TEXT)
With SOFFICE (LibreOffice, run once with a private profile):
  libreoffice/formulas.xlsx  formulas.xlsx saved by LibreOffice, with cached results
  formats_expected.txt, formats1904_expected.txt
                    what LibreOffice shows for each cell ("save cell contents as shown"),
                    one line per cell: ROW COLUMN HEX, the text's UTF-8 bytes in hex
"""
import csv
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import PatternFill
from openpyxl.utils.datetime import CALENDAR_MAC_1904
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

# Number formats and values whose shown text LibreOffice is asked for. Left out on purpose,
# where the layer follows Excel instead (see number_format.h): serial dates before 1900-03-01,
# negative serials in date formats, A/P, y and yyy, more than one percent sign.
STANDARD = [0, 1, -1, 3.5, -3.5, 0.5, 0.125, 2.675, 1234.5678, -1234.5678, 1234567.891, 0.001234, 1e-7, 1e20,
            0.1 + 0.2, 1 / 3, -0.4, 45000.75]
# LibreOffice shows 1E+20 differently where General is a section among others or a text
# format shows a number, and not at all in a fraction or elapsed time: left out there.
MODERATE = [value for value in STANDARD if abs(value) < 1e15]
DATES = [61, 366.5, 45000, 45000.75, 45000.999988, 45000.000011574, 45366.25, 2958465.5, 12345.6789]
FORMATS = [
    ("General", STANDARD + [1e-20, -1e20, 123456789012, 1234567890123456, 2 ** 53, 1e15, 1e16, 1.5e-5, 1.23456789e-9,
                            1e-10, 0.0001234567890123456, 12345678901234.567, 100000, -0.0001]),
    ("0", STANDARD + [1234567890123456, 123456789012345678]),
    ("0.00", STANDARD + [1.005, 0.045, -0.001, 1e-10]),
    ("#,##0", STANDARD + [1e9, -999999.5]),
    ("#,##0.00", STANDARD),
    ("0%", STANDARD),
    ("0.00%", STANDARD),
    ("0.00E+00", STANDARD + [1.23456789e-5, 9.999e99]),
    ("##0.0E+0", STANDARD),
    ("0.0E-0", STANDARD),
    ("00.00E+00", [12345, 0.5, 1]),
    ("# ?/?", [0.5, 3.14159, 45000.75, -1234.5678, 1.75, 2]),
    ("# ??/??", [0.5, 3.14159, 45000.75, -1234.5678, 0.3333333]),
    ("?/8", [0.5, 45000.75, -1234.5678, 0.125]),
    ("0 ?/4", [45000.75, 0.5, 1.25]),
    ("0;(0);\"zero\"", STANDARD),
    ("0.00_);[Red](0.00)", STANDARD),
    ("#,##0.00;-#,##0.00", STANDARD),
    ("[Red]0.0;[Blue]-0.0", STANDARD),
    ("[>=100]\"big \"0;[<0]\"neg \"0;\"small \"0", STANDARD),
    ("[<0]\"neg\"0;\"pos\"0", STANDARD),
    ("[<-1]\"a\"0;[>1]\"b\"0;\"c\"0", STANDARD),
    ("[<=-1]0;0", [-5, 5, 0]),
    ("0 \"items\"", STANDARD),
    ("\\$0.00", STANDARD),
    ("0.00*x", STANDARD),
    ("_(0_)", STANDARD),
    ("#,##0,", STANDARD),
    ("#,##0.00,,\"M\"", STANDARD + [12345678]),
    ("#,##0,0", [1234567, 12]),
    ("000000", STANDARD),
    ("#.##", STANDARD + [5, 0]),
    ("0.###", STANDARD),
    ("#", STANDARD),
    (".00", STANDARD),
    ("?.??", STANDARD),
    ("#0.##", [5, 0, 12.345]),
    ("00.00.00", STANDARD),
    ("(000) 000-0000", [5551234567, 1234, 0]),
    ("0-00", [12345, 5]),
    ("\"x\"0", STANDARD),
    ("\"x\"", STANDARD),
    ("[$€-407]#,##0.00", STANDARD),
    ("[$USD] 0.00", STANDARD),
    ("[$$-409]#,##0", STANDARD),
    ("General;-General;\"z\"", MODERATE),
    ("0;-0;;@", STANDARD),
    (";;;", STANDARD),
    ("\"A\"@\"B\"", MODERATE),
    ("@", MODERATE),
    ("0.0;", STANDARD),
    (";0.0", STANDARD),
    ("0;@", STANDARD),
    ("0.0##;;;", STANDARD),
    ("[Color10]0.0", STANDARD),
    ("[DBNum1]0", [5, 12]),
    ("m/d/yyyy", DATES),
    ("mm-dd-yy", DATES),
    ("d-mmm-yy", DATES),
    ("d-mmm", DATES),
    ("mmm-yy", DATES),
    ("h:mm AM/PM", DATES + [0.25, 0.75]),
    ("h:mm:ss AM/PM", DATES),
    ("h:mm", DATES + [0.999999, 0.0000115]),
    ("h:mm:ss", DATES + [0.999999, 0.0000115]),
    ("m/d/yy h:mm", DATES),
    ("yyyy-mm-dd hh:mm:ss", DATES),
    ("yyyy-mm-dd h:mm", DATES),
    ("dddd, mmmm d, yyyy", DATES),
    ("ddd d mmm yyyy", DATES),
    ("mmmmm", DATES),
    ("yy", DATES),
    ("dd.mm.yyyy", DATES),
    ("yyyy\\-mm\\-dd", DATES),
    ("mm:ss", DATES),
    ("mm:ss.0", DATES),
    ("[h]:mm:ss", DATES[:4] + [0.5, 1.5, 100.25, -0.4, -1.5]),
    ("[mm]:ss", [0.5, 1.5, 0.0104166]),
    ("[ss]", [0.5, 0.01, 0.0000116]),
    ("[h]:mm", [0.5, 1.5, 2.999]),
    ("hh:mm:ss.000", DATES + [0.12345678]),
    ("h:mm:ss.00", DATES),
    ("hh \"h\" mm \"min\"", DATES),
    ("h m", DATES),
    ("m s", DATES),
    ("d h", DATES),
    ("[$-409]dddd", DATES),
    ("[$-F800]dddd, mmmm dd, yyyy", DATES),
    ("[$-F400]h:mm:ss AM/PM", DATES),
]
# Built-in formats by id, given as their codes: openpyxl writes the id for a built-in code.
BUILT_IN = ["0", "0.00", "#,##0", "#,##0.00", "0%", "0.00%", "0.00E+00", "# ?/?", "# ??/??", "mm-dd-yy",
            "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm", "h:mm:ss", "m/d/yy h:mm",
            "#,##0_);(#,##0)", "#,##0_);[Red](#,##0)", "#,##0.00_);(#,##0.00)", "#,##0.00_);[Red](#,##0.00)",
            "mm:ss", "[h]:mm:ss", "mmss.0", "##0.0E+0", "@",
            '"$"#,##0_);("$"#,##0)', '"$"#,##0_);[Red]("$"#,##0)', '"$"#,##0.00_);("$"#,##0.00)',
            '"$"#,##0.00_);[Red]("$"#,##0.00)',
            '_(* #,##0_);_(* \\(#,##0\\);_(* "-"_);_(@_)', '_("$"* #,##0_);_("$"* \\(#,##0\\);_("$"* "-"_);_(@_)',
            '_(* #,##0.00_);_(* \\(#,##0.00\\);_(* "-"??_);_(@_)']
DATE_CODES = ("mm-dd-yy", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm", "h:mm:ss",
              "m/d/yy h:mm", "mm:ss", "mmss.0")
FORMATS += [(code, DATES if code in DATE_CODES else DATES[:4] if code == "[h]:mm:ss" else
             MODERATE if code in ("# ?/?", "# ??/??", "@") else STANDARD) for code in BUILT_IN]
FORMATS_1904 = [(code, [0, 1, 59, 60, 61, 366.5, 43538.75, 45000.999988]) for code in
                ("yyyy-mm-dd", "m/d/yyyy h:mm:ss", "dddd, mmmm d, yyyy", "d-mmm-yy", "h:mm AM/PM", "[h]:mm")]


def rewrite_zip(path, changes, additions=()):
    """Rewrites a zip: changes maps a part name to a function of its bytes; additions are
    (name, bytes) appended."""
    with zipfile.ZipFile(path) as source:
        items = [(info, source.read(info.filename)) for info in source.infolist()]
    with zipfile.ZipFile(path + ".tmp", "w", zipfile.ZIP_DEFLATED) as target:
        for info, data in items:
            change = changes.get(info.filename)
            target.writestr(info, change(data) if change else data)
        for name, data in additions:
            target.writestr(name, data)
    os.replace(path + ".tmp", path)


def replace_once(old, new):
    def change(data):
        text = data.decode("utf-8")
        assert old in text, old
        return text.replace(old, new, 1).encode("utf-8")
    return change


def write_table(path, table, epoch=None):
    workbook = openpyxl.Workbook()
    if epoch is not None:
        workbook.epoch = epoch
    sheet = workbook.active
    sheet.title = "Formats"
    for row, (code, values) in enumerate(table, start=1):
        sheet.cell(row=row, column=1, value=code)
        column = 2
        for value in values:
            cell = sheet.cell(row=row, column=column, value=value)
            cell.number_format = code
            column += 1
        cell = sheet.cell(row=row, column=column, value="text")
        cell.number_format = code
    workbook.save(path)


def write_types(path):
    workbook = openpyxl.Workbook()
    workbook.iso_dates = True
    sheet = workbook.active
    sheet.title = "Types"
    rows = [
        (42, None), (-7.25, None), (1e-20, None), (True, None), (False, None), ("text", None),
        (datetime.datetime(2023, 3, 15, 18, 30, 5), "%Y-%m-%d %H:%M:%S"),
        (datetime.date(1999, 12, 31), "%Y-%m-%d"),
        (datetime.time(12, 30), "%H:%M:%S"),
    ]
    for row, (value, shown) in enumerate(rows, start=1):
        sheet.cell(row=row, column=1, value=value)
        if shown:
            sheet.cell(row=row, column=3, value=value.strftime(shown))
    # Serial dates and times as numbers in date formats.
    sheet["A10"] = 45000.75
    sheet["A10"].number_format = "yyyy-mm-dd hh:mm"
    sheet["C10"] = "2023-03-15 18:00"
    sheet["A11"] = 0.5
    sheet["A11"].number_format = "h:mm AM/PM"
    sheet["C11"] = "12:00 PM"
    sheet["A12"] = "=1+1"
    sheet["B13"].number_format = "0.00"  # a cell with only a style
    workbook.save(path)


def write_strings(path):
    workbook = openpyxl.Workbook()
    sheet = workbook.active
    sheet.title = "Strings"
    sheet["A1"] = "placeholder"
    workbook.save(path)
    items = [
        "<si><t>plain</t></si>",
        "<si><r><rPr><b/></rPr><t>Bold</t></r><r><t xml:space=\"preserve\"> and plain</t></r></si>",
        "<si><t>\u6771\u4eac</t><rPh sb=\"0\" eb=\"2\"><t>\u30c8\u30a6\u30ad\u30e7\u30a6</t></rPh>"
        "<phoneticPr fontId=\"1\"/></si>",
        "<si><t xml:space=\"preserve\">  padded  </t></si>",
        "<si><t>line_x000D_break</t></si>",
        "<si><t>a &amp; b &lt;c&gt; &#x263A;</t></si>",
        "<si><t><![CDATA[cdata <text>]]></t></si>",
        "<si><t/></si>",
        "<si><t xml:space=\"preserve\"> </t></si>",
    ]
    shared = ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"%s\" count=\"10\" "
              "uniqueCount=\"%d\">%s</sst>" % (MAIN, len(items), "".join(items)))
    rows = "".join("<row r=\"%d\"><c r=\"A%d\" t=\"s\"><v>%d</v></c></row>" % (i + 1, i + 1, i) for i in range(len(items)))
    rows = rows.replace("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>",
                        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                        "<c r=\"B1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
                        "<c r=\"C1\" t=\"str\"><f>\"formula \"&amp;\"text\"</f><v>formula text</v></c>"
                        "<c r=\"D1\" t=\"e\"><f>NA()</f><v>#N/A</v></c></row>")
    rows += ("<row r=\"10\"><c t=\"s\"><v>0</v></c><c><v>5</v></c><c r=\"E10\" t=\"s\"><v>1</v></c></row>"
             "<row><c r=\"A11\"><v>11</v></c></row>")

    def sheet_xml(data):
        text = data.decode("utf-8")
        start = text.index("<sheetData>")
        end = text.index("</sheetData>") + len("</sheetData>")
        text = text[:start] + "<sheetData>" + rows + "</sheetData>" + text[end:]
        return text.replace("<dimension ref=\"A1\"/>", "<dimension ref=\"A1:E11\"/>").encode("utf-8")

    rewrite_zip(path, {
        "xl/worksheets/sheet1.xml": sheet_xml,
        "xl/_rels/workbook.xml.rels": replace_once(
            "</Relationships>",
            "<Relationship Id=\"rIdStrings\" Type=\"%s/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>"
            "</Relationships>" % REL),
        "[Content_Types].xml": replace_once(
            "</Types>",
            "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>"),
    }, [("xl/sharedStrings.xml", shared.encode("utf-8"))])


def write_sheets(path):
    workbook = openpyxl.Workbook()
    first = workbook.active
    first.title = "First"
    first["A1"] = "one"
    second = workbook.create_sheet("Second")
    second["A1"] = "two"
    second["B3"] = 2
    chart_sheet = workbook.create_chartsheet("Chart")
    chart = BarChart()
    chart.add_data(Reference(second, min_col=2, min_row=1, max_row=3))
    chart_sheet.add_chart(chart)
    third = workbook.create_sheet("Third")
    third["C2"] = "three"
    workbook.active = 3
    workbook.properties.title = "Catalogue workbook"
    workbook.save(path)


def write_dates1904(path):
    workbook = openpyxl.Workbook()
    workbook.epoch = CALENDAR_MAC_1904
    sheet = workbook.active
    sheet.title = "Dates"
    values = [datetime.datetime(1904, 1, 1), datetime.datetime(1904, 1, 2, 6, 0), datetime.datetime(2023, 3, 15, 18, 0),
              datetime.datetime(2027, 3, 16), datetime.datetime(1999, 12, 31, 23, 59, 59)]
    for row, value in enumerate(values, start=1):
        cell = sheet.cell(row=row, column=1, value=value)
        cell.number_format = "yyyy-mm-dd hh:mm:ss"
        sheet.cell(row=row, column=2, value=value.strftime("%Y-%m-%d %H:%M:%S"))
    # A raw serial on the 1904 calendar: 45000 is 2027-03-16 (45000 + 1462 on the 1900 one).
    cell = sheet.cell(row=6, column=1, value=45000)
    cell.number_format = "yyyy-mm-dd"
    sheet.cell(row=6, column=2, value=(datetime.date(1904, 1, 1) + datetime.timedelta(days=45000)).isoformat())
    workbook.save(path)


# A 1x1 transparent PNG.
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")


def write_extras(path):
    workbook = openpyxl.Workbook()
    sheet = workbook.active
    sheet.title = "Data"
    for row in range(1, 5):
        sheet.cell(row=row, column=1, value=row)
        sheet.cell(row=row, column=2, value="item %d" % row)
    sheet["D1"] = "=SUM(A1:A4)"
    chart = BarChart()
    chart.add_data(Reference(sheet, min_col=1, min_row=1, max_row=4))
    sheet.add_chart(chart, "H2")
    sheet["B2"].comment = Comment("a comment", "tester")
    validation = DataValidation(type="list", formula1='"a,b,c"')
    sheet.add_data_validation(validation)
    validation.add("F1:F4")
    sheet.conditional_formatting.add("A1:A4", CellIsRule(operator="greaterThan", formula=["2"],
                                                         fill=PatternFill(bgColor="FFC7CE")))
    sheet.merge_cells("F6:G7")
    sheet["B4"].hyperlink = "https://example.com/"
    workbook.defined_names.append(DefinedName("Numbers", attr_text="Data!$A$1:$A$4"))
    other = workbook.create_sheet("Other")
    other["A1"] = "untouched"
    workbook.save(path)

    shared = ("<c r=\"C1\"><f t=\"shared\" ref=\"C1:C3\" si=\"0\">A1*2</f><v>2</v></c>",
              "<c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>4</v></c>",
              "<c r=\"C3\"><f t=\"shared\" si=\"0\"/><v>6</v></c>")

    def sheet_xml(data):
        text = data.decode("utf-8")
        for row, cell in enumerate(shared, start=1):
            marker = "<c r=\"B%d\"" % row
            at = text.index(marker)
            end = text.index("</c>", at) + 4
            text = text[:end] + cell + text[end:]
        text = text.replace("<c r=\"D1\"><f>SUM(A1:A4)</f><v></v></c>", "<c r=\"D1\"><f>SUM(A1:A4)</f><v>10</v></c>")
        return text.encode("utf-8")

    chain = ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<calcChain xmlns=\"%s\">"
             "<c r=\"C1\" i=\"1\"/><c r=\"C2\"/><c r=\"C3\"/><c r=\"D1\"/></calcChain>" % MAIN)
    rewrite_zip(path, {
        "xl/worksheets/sheet1.xml": sheet_xml,
        "xl/_rels/workbook.xml.rels": replace_once(
            "</Relationships>",
            "<Relationship Id=\"rIdChain\" Type=\"%s/calcChain\" Target=\"calcChain.xml\"/></Relationships>" % REL),
        "[Content_Types].xml": replace_once(
            "</Types>",
            "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
            "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>"),
        "xl/drawings/_rels/drawing1.xml.rels": replace_once(
            "</Relationships>",
            "<Relationship Id=\"rIdImage\" Type=\"%s/image\" Target=\"../media/image1.png\"/></Relationships>" % REL),
    }, [("xl/calcChain.xml", chain.encode("utf-8")), ("xl/media/image1.png", PNG)])


def write_formulas(path):
    workbook = openpyxl.Workbook()
    sheet = workbook.active
    sheet.title = "Formulas"
    sheet["A1"] = 2
    sheet["A2"] = 3
    sheet["B1"] = "=A1*A2"
    sheet["B2"] = "=1/3"
    sheet["B2"].number_format = "0.00"
    sheet["B3"] = '="ab"&"cd"'
    sheet["B4"] = "=1/0"
    sheet["B5"] = "=A1>1"
    sheet["B6"] = "=NA()"
    sheet["B7"] = "=DATE(2023,3,15)"
    sheet["B7"].number_format = "yyyy-mm-dd"
    workbook.create_sheet("Second")["A1"] = "second"
    workbook.active = 1
    workbook.save(path)


def write_streamed(source, path):
    import io

    class Unseekable(io.RawIOBase):
        def __init__(self):
            self.data = bytearray()

        def writable(self):
            return True

        def write(self, data):
            self.data += data
            return len(data)

        def seekable(self):
            return False

    target = Unseekable()
    with zipfile.ZipFile(source) as original, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as streamed:
        for info in original.infolist():
            with streamed.open(info.filename, "w") as part:
                part.write(original.read(info.filename))
    with open(path, "wb") as out:
        out.write(bytes(target.data))


def write_edits(path):
    workbook = openpyxl.Workbook()
    workbook.active.title = "Edits"
    workbook.active["A1"] = "placeholder"
    workbook.save(path)
    sheet = ("\ufeff<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
             "<x:worksheet xmlns:x=\"%s\" xmlns:r=\"%s\">\r\n"
             "  <x:dimension ref=\"A1:B5\"/>\r\n"
             "  <x:sheetData>\r\n"
             "    <x:row r=\"1\" spans=\"1:2\">\r\n"
             "      <x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>\r\n"
             "      <x:c r=\"B1\" s=\"0\"><x:v>1.5</x:v></x:c>\r\n"
             "    </x:row>\r\n"
             "    <x:row r=\"2\" spans=\"1:1\"><x:c><x:v>2</x:v></x:c></x:row>\r\n"
             "    <x:row r=\"3\" spans=\"2:2\"/>\r\n"
             "    <!-- a comment <x:row r=\"4\"/> -->\r\n"
             "    <x:row r=\"5\"><x:c r=\"B5\" t=\"inlineStr\"><x:is><x:t>five</x:t></x:is></x:c></x:row>\r\n"
             "  </x:sheetData>\r\n"
             "  <x:pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>\r\n"
             "</x:worksheet>\r\n") % (MAIN, REL)
    shared = ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"%s\" count=\"1\" "
              "uniqueCount=\"1\"><si><t>zero</t></si></sst>" % MAIN)
    rewrite_zip(path, {
        "xl/worksheets/sheet1.xml": lambda data: sheet.encode("utf-8"),
        "xl/_rels/workbook.xml.rels": replace_once(
            "</Relationships>",
            "<Relationship Id=\"rIdStrings\" Type=\"%s/sharedStrings\" Target=\"sharedStrings.xml\"/>"
            "</Relationships>" % REL),
        "[Content_Types].xml": replace_once(
            "</Types>",
            "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>"),
    }, [("xl/sharedStrings.xml", shared.encode("utf-8"))])


# ---- Damaged and hostile packages ----

CONTENT_TYPES = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>")
PACKAGE_RELS = ("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"%s/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>" % REL)
WORKBOOK = ("<workbook xmlns=\"%s\" xmlns:r=\"%s\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
            "</sheets></workbook>" % (MAIN, REL))
WORKBOOK_RELS = ("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" Type=\"%s/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                 "<Relationship Id=\"rId2\" Type=\"%s/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                 "<Relationship Id=\"rId3\" Type=\"%s/styles\" Target=\"styles.xml\"/>"
                 "</Relationships>" % (REL, REL, REL))
SHARED = "<sst xmlns=\"%s\" count=\"1\" uniqueCount=\"1\"><si><t>text</t></si></sst>" % MAIN
STYLES = ("<styleSheet xmlns=\"%s\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"&quot;open\"/>"
          "</numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>" % MAIN)


def sheet_of(data):
    return "<worksheet xmlns=\"%s\"><sheetData>%s</sheetData></worksheet>" % (MAIN, data)


def base_parts(cells="<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"):
    return {
        "[Content_Types].xml": CONTENT_TYPES,
        "_rels/.rels": PACKAGE_RELS,
        "xl/workbook.xml": WORKBOOK,
        "xl/_rels/workbook.xml.rels": WORKBOOK_RELS,
        "xl/worksheets/sheet1.xml": sheet_of(cells),
        "xl/sharedStrings.xml": SHARED,
        "xl/styles.xml": STYLES,
        "docProps/app.xml": "<Properties/>",
        "docProps/custom.xml": "<Properties/>",
        "xl/theme/theme1.xml": "<theme/>",
        "xl/media/a.bin": "a",
        "xl/media/b.bin": "b",
    }


def zip_bytes(parts):
    import io
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as package:
        for name, data in parts.items():
            package.writestr(name, data.encode("utf-8") if isinstance(data, str) else data)
    return buffer.getvalue()


def declare_size(package, name, size):
    """Patches the uncompressed size of a part in its local header and the central directory."""
    import struct
    data = bytearray(package)
    encoded = name.encode("utf-8")
    at = 0
    while True:
        at = data.find(encoded, at)
        if at < 0:
            break
        if data[at - 30:at - 26] == b"PK\x03\x04":
            struct.pack_into("<I", data, at - 30 + 22, size)
        elif data[at - 46:at - 42] == b"PK\x01\x02":
            struct.pack_into("<I", data, at - 46 + 24, size)
        at += len(encoded)
    return bytes(data)


def write_damaged(folder):
    os.makedirs(folder, exist_ok=True)
    cases = []

    def case(name, data, kind, text):
        with open(os.path.join(folder, name + ".xlsx"), "wb") as out:
            out.write(data)
        cases.append("%s\t%s\t%s" % (name, kind, text))

    def named(changes):
        result = base_parts()
        for name, value in changes.items():
            if value is None:
                result.pop(name, None)
            else:
                result[name] = value
        return zip_bytes(result)

    sheet = "xl/worksheets/sheet1.xml"
    valid = named({})
    case("valid", valid, "loads", "text")
    case("not_zip", b"This is not a workbook\n", "error", "not an .xlsx workbook")
    case("empty", b"", "error", "empty")
    case("compound_document", bytes.fromhex("d0cf11e0a1b11ae1") + bytes(504), "error", "compound document")
    case("truncated", valid[:len(valid) // 2], "error", "not an .xlsx workbook")
    case("no_content_types", named({"[Content_Types].xml": None}), "error", "[Content_Types].xml")
    case("no_package_relationships", named({"_rels/.rels": None}), "error", "_rels/.rels")
    case("no_office_document", named({"_rels/.rels": PACKAGE_RELS.replace("officeDocument", "other")}), "error",
         "_rels/.rels")
    case("missing_workbook_part", named({"_rels/.rels": PACKAGE_RELS.replace("xl/workbook.xml", "xl/missing.xml")}),
         "error", "xl/missing.xml")
    case("no_workbook_relationships", named({"xl/_rels/workbook.xml.rels": None}), "error",
         "xl/_rels/workbook.xml.rels")
    case("missing_sheet_relationship", named({"xl/workbook.xml": WORKBOOK.replace("rId1", "rId9")}), "error", "rId9")
    case("missing_sheet_part",
         named({"xl/_rels/workbook.xml.rels": WORKBOOK_RELS.replace("worksheets/sheet1.xml", "worksheets/sheet9.xml")}),
         "error", "worksheets/sheet9.xml")
    case("relationship_outside_package",
         named({"xl/_rels/workbook.xml.rels": WORKBOOK_RELS.replace("worksheets/sheet1.xml", "../../../etc/passwd")}),
         "error", "../../../etc/passwd")
    case("sheet_is_the_workbook",
         named({"xl/_rels/workbook.xml.rels": WORKBOOK_RELS.replace("worksheets/sheet1.xml", "/xl/workbook.xml")}),
         "error", "loop")
    case("two_sheets_one_part",
         named({"xl/workbook.xml": WORKBOOK.replace("</sheets>", "<sheet name=\"Again\" sheetId=\"2\" r:id=\"rId1\"/></sheets>")}),
         "error", "loop")
    case("shared_strings_are_the_sheet",
         named({"xl/_rels/workbook.xml.rels": WORKBOOK_RELS.replace("sharedStrings.xml", "worksheets/sheet1.xml")}),
         "error", "xl/worksheets/sheet1.xml holds no shared strings")
    case("styles_are_the_shared_strings",
         named({"xl/_rels/workbook.xml.rels": WORKBOOK_RELS.replace("styles.xml", "sharedStrings.xml")}),
         "error", "loop")
    case("no_sheets", named({"xl/workbook.xml": WORKBOOK.replace(
        "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>", "")}), "error", "no sheets")
    case("shared_string_out_of_range",
         named({sheet: sheet_of("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>")}), "error",
         "xl/worksheets/sheet1.xml is damaged: cell A1 refers to shared string 5")
    case("reference_past_columns", named({sheet: sheet_of("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")}), "error",
         "xl/worksheets/sheet1.xml has a cell reference past XFD1048576")
    case("reference_past_rows",
         named({sheet: sheet_of("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>")}), "error",
         "xl/worksheets/sheet1.xml has a row number past 1048576")
    case("cell_reference_past_rows", named({sheet: sheet_of("<row><c r=\"A1048577\"><v>1</v></c></row>")}), "error",
         "xl/worksheets/sheet1.xml has a cell reference past XFD1048576")
    case("rows_out_of_order",
         named({sheet: sheet_of("<row r=\"5\"><c><v>1</v></c></row><row r=\"3\"><c><v>1</v></c></row>")}), "error",
         "xl/worksheets/sheet1.xml is damaged: row 3 comes after row 5")
    case("cells_out_of_order",
         named({sheet: sheet_of("<row r=\"1\"><c r=\"C1\"><v>1</v></c><c r=\"B1\"><v>1</v></c></row>")}), "error",
         "cell B1 comes after column C")
    case("cell_in_another_row", named({sheet: sheet_of("<row r=\"1\"><c r=\"A2\"><v>1</v></c></row>")}), "error",
         "cell A2 lies in row 1")
    case("number_that_is_none", named({sheet: sheet_of("<row r=\"1\"><c r=\"A1\"><v>abc</v></c></row>")}), "error",
         "cell A1 holds no number")
    case("unknown_cell_type", named({sheet: sheet_of("<row r=\"1\"><c r=\"A1\" t=\"q\"><v>1</v></c></row>")}), "error",
         "cell A1 has an unknown type")
    strict_main = "http://purl.oclc.org/ooxml/spreadsheetml/main"
    strict_rel = "http://purl.oclc.org/ooxml/officeDocument/relationships"
    case("strict", named({
        "_rels/.rels": PACKAGE_RELS.replace(REL, strict_rel),
        "xl/workbook.xml": WORKBOOK.replace(MAIN, strict_main)}), "error", "Strict Open XML")
    case("strict_namespace", named({"xl/workbook.xml": WORKBOOK.replace(MAIN, strict_main)}), "error", "Strict Open XML")
    case("not_spreadsheet", named({"xl/workbook.xml": WORKBOOK.replace(MAIN, "urn:other")}), "error",
         "xl/workbook.xml is not an Excel workbook part")
    case("doctype_in_sheet", named({sheet: "<!DOCTYPE worksheet [<!ENTITY e \"boom\">]>" + sheet_of(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&e;</t></is></c></row>")}), "error",
         "xl/worksheets/sheet1.xml has a document type declaration")
    laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\">" + "".join(
        "<!ENTITY %s \"%s\">" % (chr(ord("b") + i), ("&%s;" % chr(ord("a") + i)) * 10) for i in range(8)) + "]>" + \
        SHARED.replace("<t>text</t>", "<t>&i;</t>")
    case("entity_expansion", named({"xl/sharedStrings.xml": laughs}), "error",
         "xl/sharedStrings.xml has a document type declaration")
    case("external_entity", named({"xl/workbook.xml": "<!DOCTYPE workbook SYSTEM \"file:///etc/passwd\">" + WORKBOOK}),
         "error", "xl/workbook.xml has a document type declaration")
    case("utf16_sheet", named({sheet: sheet_of("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>").encode("utf-16")}),
         "error", "xl/worksheets/sheet1.xml is not UTF-8")
    case("malformed_sheet", named({sheet: "<worksheet><sheetData><row>"}), "error",
         "xl/worksheets/sheet1.xml is not well-formed XML")
    case("no_sheet_data", named({sheet: "<worksheet xmlns=\"%s\"/>" % MAIN}), "error",
         "xl/worksheets/sheet1.xml has no sheetData")
    case("sheet_not_a_worksheet", named({sheet: "<chartsheet xmlns=\"%s\"/>" % MAIN}), "error",
         "xl/worksheets/sheet1.xml is not a worksheet")
    depth = 200000
    case("deep_xml_in_cell", named({sheet: sheet_of(
        "<row r=\"1\"><c r=\"A1\"><v>7</v>" + "<x>" * depth + "</x>" * depth + "</c></row>")}), "loads", "7")
    case("deep_xml_in_string", named({"xl/sharedStrings.xml": SHARED.replace(
        "<t>text</t>", "<t>text</t>" + "<r>" * depth + "</r>" * depth)}), "loads", "text")
    case("deep_xml_unclosed", named({sheet: sheet_of("<row r=\"1\">" + "<x>" * depth)}), "error",
         "xl/worksheets/sheet1.xml is not well-formed XML")
    case("row_too_large", named({sheet: sheet_of("<row r=\"1\"><c r=\"A1\"><v>1</v></c>" + "<x/>" * (5 << 20) +
                                                  "</row>")}), "error",
         "xl/worksheets/sheet1.xml has an element larger than 16 MiB")
    case("too_many_elements", named({"xl/styles.xml": STYLES.replace("</styleSheet>", "<x/>" * (2100 << 10) +
                                                                     "</styleSheet>")}), "error",
         "xl/styles.xml holds more than 2 million elements")
    case("style_out_of_range",
         named({sheet: sheet_of("<row r=\"1\"><c r=\"A1\" s=\"99\"><v>1234.5</v></c></row>")}), "loads", "1234.5")
    case("malformed_number_format",
         named({sheet: sheet_of("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1234.5</v></c></row>")}), "loads", "1234.5")
    case("part_declared_too_large", declare_size(valid, sheet, 300 << 20), "error",
         "xl/worksheets/sheet1.xml is larger than 256 MiB")
    too_much = valid
    for name in ("docProps/app.xml", "docProps/custom.xml", "xl/theme/theme1.xml", "xl/media/a.bin", "xl/media/b.bin"):
        too_much = declare_size(too_much, name, 250 << 20)
    case("package_declared_too_large", too_much, "error", "larger than 1 GiB")
    # A sheet that inflates to 257 MiB while its headers declare a few bytes.
    import zlib
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = compressor.compress(sheet_of("").encode("utf-8")[:-len("</sheetData></worksheet>")])
    chunk = b" " * (1 << 20)
    for _ in range(257):
        body += compressor.compress(chunk)
    body += compressor.compress(b"</sheetData></worksheet>") + compressor.flush()
    case("part_inflates_too_far", bomb_package(valid, sheet, body), "error", "xl/worksheets/sheet1.xml")
    with open(os.path.join(folder, "cases.txt"), "w") as out:
        out.write("\n".join(cases) + "\n")


def bomb_package(valid, name, deflated):
    """The valid package with the part's data replaced by raw deflate data, its declared sizes
    and CRC left as they were."""
    import struct
    data = bytearray(valid)
    encoded = name.encode("utf-8")
    at = 0
    while True:
        at = data.find(encoded, at)
        if at < 0:
            raise AssertionError(name)
        if data[at - 30:at - 26] == b"PK\x03\x04":
            local = at - 30
            break
        at += 1
    compressed, = struct.unpack_from("<I", data, local + 18)
    name_length, extra_length = struct.unpack_from("<HH", data, local + 26)
    start = local + 30 + name_length + extra_length
    struct.pack_into("<I", data, local + 18, len(deflated))
    data[start:start + compressed] = deflated
    # The central directory moved: its offset, and the entries after this one.
    shift = len(deflated) - compressed
    end = data.rfind(b"PK\x05\x06")
    directory, = struct.unpack_from("<I", data, end + 16)
    struct.pack_into("<I", data, end + 16, directory + shift)
    at = directory + shift
    while data[at:at + 4] == b"PK\x01\x02":
        entry_name_length, entry_extra, entry_comment = struct.unpack_from("<HHH", data, at + 28)
        offset, = struct.unpack_from("<I", data, at + 42)
        entry_name = bytes(data[at + 46:at + 46 + entry_name_length])
        if entry_name == encoded:
            struct.pack_into("<I", data, at + 20, len(deflated))
        elif offset > local:
            struct.pack_into("<I", data, at + 42, offset + shift)
        at += 46 + entry_name_length + entry_extra + entry_comment
    return bytes(data)


def run_libreoffice(soffice, arguments):
    """Runs LibreOffice headless with a private profile; en-US shows numbers and dates."""
    profile = tempfile.mkdtemp(prefix="vc-lo-profile-")
    try:
        environment = dict(os.environ, LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
        subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore"] + arguments,
                       check=True, env=environment, timeout=600, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1"


def write_expected(csv_path, output):
    with open(csv_path, encoding="utf-8", newline="") as source, open(output, "w") as target:
        for row, fields in enumerate(csv.reader(source), start=1):
            for column, text in enumerate(fields, start=1):
                target.write("%d %d %s\n" % (row, column, text.encode("utf-8").hex()))


def main():
    folder = sys.argv[1]
    soffice = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
    os.makedirs(folder, exist_ok=True)
    write_types(os.path.join(folder, "types.xlsx"))
    write_strings(os.path.join(folder, "strings.xlsx"))
    write_sheets(os.path.join(folder, "sheets.xlsx"))
    write_dates1904(os.path.join(folder, "dates1904.xlsx"))
    write_extras(os.path.join(folder, "extras.xlsx"))
    write_formulas(os.path.join(folder, "formulas.xlsx"))
    write_edits(os.path.join(folder, "edits.xlsx"))
    write_streamed(os.path.join(folder, "types.xlsx"), os.path.join(folder, "streamed.xlsx"))
    write_damaged(os.path.join(folder, "damaged"))
    write_table(os.path.join(folder, "formats.xlsx"), FORMATS)
    write_table(os.path.join(folder, "formats1904.xlsx"), FORMATS_1904, CALENDAR_MAC_1904)
    if soffice:
        converted = os.path.join(folder, "libreoffice")
        os.makedirs(converted, exist_ok=True)
        run_libreoffice(soffice, ["--convert-to", "xlsx", "--outdir", converted, os.path.join(folder, "formulas.xlsx")])
        run_libreoffice(soffice, ["--convert-to", CSV_FILTER, "--outdir", converted,
                                  os.path.join(folder, "formats.xlsx"), os.path.join(folder, "formats1904.xlsx")])
        write_expected(os.path.join(converted, "formats-Formats.csv"), os.path.join(folder, "formats_expected.txt"))
        write_expected(os.path.join(converted, "formats1904-Formats.csv"),
                       os.path.join(folder, "formats1904_expected.txt"))
    with open(os.path.join(folder, "stamp"), "w") as stamp:
        stamp.write("done\n")


if __name__ == "__main__":
    main()
