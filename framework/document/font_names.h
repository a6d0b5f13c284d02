// The style words of font faces: the rules that turn a style name into bold and italic bits
// and comparable text, that compose a readable style name when a family has no real face for
// the bits asked, and that tell plain face names. None of them asks the host for anything.
//
// Bold and italic bits: bit 0 bold, bit 1 italic; only the two low bits count. Words are
// ASCII, matched unit for unit and case-sensitively against UTF-16 text; a blank is U+0020,
// a hyphen U+002D. Word tables, in the order they are tried:
//   plain style names (by bits): "Regular", "Bold", "Italic", "Bold Italic"
//   regular words: "Regular", "Roman", "Plain", "Normal", "Book", "Rmn", "Thin"
//   bold words: "Bold", "Bld", "Bol", "Bd", "Wide", "Heavy", "Black"
//   italic words: "Italic", "Oblique", "Ital", "Itl", "Obl", "Ita", "It", "Slanted",
//     "Inclined", "Cursive"
//   width words: "Condensed" -> "Cn", "Cond" -> "Cn"
//   weight and width words: "Semibold", "Heavy", "Black", "Narrow", "Condensed", "Light",
//     "Thin"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/text/ustring.h"

// Removes the words that make up bold and italic, shortens width words and drops hyphens
// (and blanks, when the name has one), so that names spelled differently compare equal;
// returns the bits of the words removed. The name is "spaced" when it has a blank, "bare"
// when it has neither blank nor hyphen; searches start after the first hyphen (E).
// 1. Regular words in order, each at its first occurrence from E, which counts when the name
//    is spaced or bare or the word starts at E. A counted word that ends the name is erased
//    and steps 2 and 3 are skipped; one followed by white space or an upper-case letter is
//    erased when the name is spaced or has a hyphen, and the search goes on with step 2.
// 2. Italic words in order: the first occurrence from E that ends the name, or (unless the
//    name is bare) is followed by white space or an upper-case letter, is erased; bit 1.
// 3. Bold words the same way; bit 0.
// 4. Width words: the first occurrence that counts as in step 2 takes its short form.
// 5. Every hyphen goes; when the name had a blank, every blank goes.
// 'Bold Italic' and 'BoldItalic' give "" and 3, 'Condensed Bold' "Cn" and 1, 'Semibold'
// itself and 0, 'Regular' "" and 0, 'Sans-BoldIt' "Sans" and 3.
int32_t NormalizeStyleName(ustring& name);

// Appends the plain style name of the bits ("Regular", "Bold", "Italic", "Bold Italic").
void AppendFontStyleWord(ustring& out, int32_t bits);

// Appends a style name composed for a face that lacks the bits (the composing branch of the
// document's styled font name), working on the appended text alone: the style name with at
// most one regular word removed (the words tried in order, each at its first occurrence
// only; one that ends the text is erased, one followed by white space is erased with it, any
// other does not count), then for bit 0 "Bold" where the word was (at the start when none
// was), with one blank between it and text before or after it that is not white space, then
// for bit 1 a blank (unless the text is empty) and "Italic". 'Regular' with bit 0 gives
// "Bold", 'Book Condensed' with bit 0 "Bold Condensed", 'Condensed' with bits 3 "Bold
// Condensed Italic", 'Light Regular' with bit 0 "Light Bold".
void ComposeStyledFontName(ustring& out, std::u16string_view styleName, int32_t bits);

// True when the text has no hyphen, or the part after its last hyphen is exactly a regular
// word.
bool IsPlainFaceName(const char16_t* text, std::size_t count);

// True when the text is not empty and holds a weight or width word anywhere.
bool HasWeightOrWidthWord(const ustring& text);
