// Host fonts by name: the names a host font gives, and the font that a name such as
// "Serif Pro Bold Italic" or a face name without blanks stands for. The document's face
// operations (ZuDocument::ResolveStyledFace and its kin) are declared with the wrapper.
//
// Fonts are returned with one reference for the caller; null when none. Names are the
// host's, compared unit for unit; any UTF-16 is taken, lone surrogates included.
#pragma once

#include <cstddef>

#include "framework/text/ustring.h"

class IDocument;
class IFontFace;
class IFontFamily;
class IFontMgr;
class PMString;
class ZuDocument;

// The family name, style name and full name (flag set) or other name (flag clear) of a
// host font; empty for a null font.
ustring GetFontFamilyName(const IFontFace* font);
ustring GetFontStyleName(const IFontFace* font);
ustring GetFontName(const IFontFace* font, bool flag);

// The usable font a name stands for, through the document's font manager (the session's
// without a document): a name without blanks is first tried as a face's other name; then
// QueryFontByFamilyAndStyle. Null for an empty name.
IFontFace* QueryFontByName(const char16_t* name, std::size_t length, const ZuDocument* document);

// A usable face whose full name is the name and whose family and style names normalise to
// the same bits and text; else, with a document, the first face found by
// QueryFamilyFaceByName in the document's families, then in every catalogue family.
// Native names are looked at when the name has a unit above U+007F.
IFontFace* QueryFontByFamilyAndStyle(const PMString& name, const IFontMgr* manager, const IDocument* document);

// The family's face that a name starting with the family's name (or, with the flag, its
// native name) stands for. The rest, without leading blanks and hyphens, is a style name
// matched exactly (or, with the flag, also by native style name), the family's styles tried
// from the last; an empty rest picks the family's plain face: a "Regular" style, else the
// last face whose full name IsPlainFaceName, else the lowest face whose normalised full name
// is neither bold nor italic and has no weight or width word. Null when the name is not the
// family's or no face fits.
IFontFace* QueryFamilyFaceByName(const PMString& name, bool nativeNames, const IFontFamily* family,
                                 const IFontMgr* manager);
