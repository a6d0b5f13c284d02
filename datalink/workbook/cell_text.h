// CellToText and DecodeOoxmlEscapes: a workbook cell as the text the workbook shows, and the
// escapes with which workbooks store characters that XML cannot carry.
#pragma once

#include <string>
#include <string_view>

#include "datalink/workbook/workbook.h"

// The cell's text as the workbook shows it (UTF-8): empty for an empty cell; "TRUE" or
// "FALSE" for a boolean; a number or date formatted by the cell's number format (General
// without one) on the workbook's calendar; a string, a formula's text or an error through the
// format's text section. White space (space, tab, LF, VT, FF, CR) is removed from both ends.
// A date cell whose text is no ISO 8601 date shows that text. Escapes are left as stored.
std::string CellToText(const xlsx::Cell& cell);

// Replaces every escape _xHHHH_ (four hexadecimal digits) in the UTF-8 text with the
// character U+HHHH (U+0000 gives a NUL byte); an escape of a surrogate (U+D800 to U+DFFF) is
// removed. The search goes on after a replacement, so _x0041_x0042_ gives "Ax0042_".
// Returns a view of the whole changed text.
std::string_view DecodeOoxmlEscapes(std::string& text);
