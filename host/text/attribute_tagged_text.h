// The text attributes in tagged text: the tagged-text interface of attribute classes (37633),
// which names an attribute's tags and reads and writes its value, and the host's registry of
// text attribute classes (539, on the utils boss), through which readers find them all.
//
// Every registered attribute class that the host's tagged-text guide names carries 37633 (the
// table in attribute_tagged_text.cpp). Values, as a tag holds them:
// - numbers in the attribute's own units ("9.5"), tracking and kerning in thousandths of an
//   em ("100"); a number outside the attribute's range is refused as below or above it;
// - on/off values as "1" and "0";
// - enumerations by name ("Small Caps", "Superscript", "Center", "Tabular Lining");
// - the face's style name as it is ("Bold Italic");
// - a font family, swatch or language by the name the document knows it by; a name the
//   document lacks is refused as no such font, language or colour;
// - tab stops as "position,alignment,character,leader;" per stop ("36,Left,.,;72,Char,\,,..;"),
//   alignment Left, Center, Right or Char, with "\" before a "\", "," or ";" of the
//   character or the leader.
// Written values are UTF-8; with the escape flag a "\" goes before each "\", "<" and ">" of
// the value, so that the value can stand in a tag ("<name:value>").
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three; the
// slots between them are the host's and are not declared.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/pm_string.h"
#include "host/core/pm_unknown.h"

class IDataBase;
class IPMStream;

class ITaggedTextAttribute : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITAGGEDTEXTATTRIBUTE;
    // A name the document lacks gives the number the framework's attribute managers give
    // for it (4 no such font, 6 no such language, 8 no such colour).
    enum ParseResult : int32_t {
        kParsed = 0,
        kMalformed = 1,
        kBelowRange = 2,
        kAboveRange = 3,
        kNoSuchFont = 4,
        kNoSuchLanguage = 6,
        kNoSuchColor = 8,
    };
    static constexpr bool IsNotInDocument(int32_t result) {
        return result == kNoSuchFont || result == kNoSuchLanguage || result == kNoSuchColor;
    }
    // op 3: the long tag name ("cSize").
    virtual PMString GetLongTagName() const = 0;
    // op 4: the short tag name ("cs"); empty when the attribute has none.
    virtual PMString GetShortTagName() const = 0;
    // op 6: sets this attribute object's value from a tag's value (without its escapes),
    // resolving names against the database; a ParseResult.
    virtual int32_t ParseValue(const PMString& value, IDataBase* db) = 0;
    // op 9: writes the value as UTF-8 bytes to the stream, escaped for a tag when asked, names
    // taken from the database; false (nothing written) when the value cannot be written.
    virtual bool WriteValue(IPMStream* stream, bool escaped, IDataBase* db) const = 0;
};

// On the utils boss.
class ITextAttributeRegistry : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRIBUTEREGISTRY;
    // op 3: the number of registered text attribute classes.
    virtual int32_t CountAttributes() const = 0;
    // op 4: the class at an index (from 0, in the order registered); kInvalidClass past the end.
    virtual ClassID GetNthAttributeClass(int32_t n) const = 0;
    // op 5: a new attribute object of the class at an index, queried for 37633, with a
    // reference; null past the end or for a class without it.
    virtual ITaggedTextAttribute* QueryNthTaggedTextAttribute(int32_t n) const = 0;
};
