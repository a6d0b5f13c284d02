// DrawPage: one draw pass over a document page, into a graphics port.
//
// The pass draws, in this order:
// 1. each page item on the page (ISpreadPageList op 5, the items whose centre lies on it) and
//    every item below it in the hierarchy, depth first: the adornment classes of its
//    IPageItemAdornmentList (those drawn before the shape, then the others, each in list
//    order), each through IAdornmentShape op 4 with the item's inner-to-page matrix;
// 2. per parcel of text the page shows (each column of each text frame met in 1, then the
//    cells of tables placed in that column): every global text adornment (one object per
//    class that serves kGlobalTextAdornmentService, made once per pass) that answers op 5 for
//    the flags: op 11 with the parcel, op 10 with each composed line, then op 12; and for each
//    line, every ITextAdornment of the attribute classes of the character runs on it.
// The stand-in draws no shapes or glyphs of its own; the list holds what adornments draw.
//
// Coordinates: the page's inner coordinates times the scale. A line's glyph positions are the
// composer's (each unit 0.5 x its point size, CR and zero-width units 0, an inline its width).
#pragma once

#include <cstdint>

#include "host/core/uid.h"
#include "host/draw/graphics_port.h"

class IDataBase;

namespace DrawPasses {

// Draws the document page at an index (IPageList order); false, drawing nothing, for an index
// that names no page, a scale that is not positive and finite, or no port.
bool DrawPage(IDataBase* document, int32_t pageIndex, int32_t flags, double scale, IGraphicsPort* port);

// For tests: lines carry per-glyph transforms in place of positions only.
void SetGlyphTransforms(bool on);

}  // namespace DrawPasses
