// The registry of the host's text attribute classes: per class its kind (paragraph or
// character), the value interface its objects carry, the range it allows and its default.
//
// Every row becomes a host class derived from kTextAttrBaseBoss whose value interface is the
// host's implementation for that interface (there is one for each value interface of
// text_attributes.h, persistent); a plug-in's attribute class may name them too. A row is
// added where its class is defined: a TextAttributeClassLink at namespace scope of a host
// library's source registers it while the library loads, before any host starts.
//
// Classes the registry does not list, among them every plug-in class derived from
// kTextAttrBaseBoss, are character attributes without range or default.
#pragma once

#include <string>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/ids.h"
#include "host/core/pm_unknown.h"

enum class TextAttributeKind : uint8_t { kCharacter, kParagraph };

struct TextAttributeRow {
    ClassID cls;
    const char* name;         // the class's name, and its name in the document outline
    TextAttributeKind kind;
    PMIID valueIID;
    bool hasRange = false;
    double minimum = 0;       // the range in the value interface's own units
    double maximum = 0;
    double defaultNumber = 0; // numbers, booleans (0 or 1), enumerations, UIDs and ClassIDs
    const char16_t* defaultText = u"";  // strings
};

// The row of a class, or of the nearest class it derives from that has one; null when none.
const TextAttributeRow* FindTextAttributeRow(ClassID cls);
// Every row, in the order they were registered.
const std::vector<TextAttributeRow>& TextAttributeRows();

// The kind of an attribute class (character for classes without a row).
TextAttributeKind KindOfTextAttribute(ClassID cls);

struct TextAttributeClassLink {
    explicit TextAttributeClassLink(const TextAttributeRow& row);
};

// A new attribute object of a class with its default value, as IPMUnknown with one reference;
// null when the class is not registered.
IPMUnknown* NewTextAttribute(ClassID cls);
