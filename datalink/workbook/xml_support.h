// XML parts of a workbook: parsing with pugixml, byte positions of elements and attributes in
// a part's original text, edits spliced into that text, escapes, and package relationships
// (private to the workbook layer).
//
// Parts are never written back from a tree: a changed part is its original bytes with a few
// ranges replaced, so everything the layer does not change keeps its bytes.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx::detail {

// A parsed part: its name, its bytes as read, and the tree over them.
struct XmlPart {
    std::string name;
    std::string xml;
    pugi::xml_document doc;
};

// A part read as one tree may hold at most this many tags, which bounds the tree's memory
// (the large parts are read in chunks, below).
inline constexpr std::size_t kMaxTreeTags = std::size_t{2} << 20;

// Parses the bytes of a part. Throws Error naming the part for text that is not UTF-8, for a
// document type declaration (no DTD or entity is ever read), for more than kMaxTreeTags tags
// and for malformed XML.
std::unique_ptr<XmlPart> ParseXmlPart(std::string name, std::string xml);

// The name without its namespace prefix, and the prefix with its colon ("x:" or "").
std::string_view LocalName(const char* qualifiedName);
std::string_view PrefixOf(const char* qualifiedName);

// The first child element with the local name, or a null node.
pugi::xml_node Child(pugi::xml_node parent, std::string_view localName);

// The first attribute with a namespace prefix and the local name (r:id), or a null attribute.
pugi::xml_attribute PrefixedAttribute(pugi::xml_node node, std::string_view localName);

// The text of an element's own character data and CDATA children, concatenated.
std::string TextContent(pugi::xml_node node);

// The namespace URI of an element's name, looked up on the element and its ancestors.
std::string NamespaceOf(pugi::xml_node element);

// The prefix (with its colon) bound to a namespace URI on the element, or nothing.
bool PrefixFor(pugi::xml_node element, std::string_view uri, std::string& prefix);

// Offset of the '<' that starts an element parsed from part.xml.
std::size_t ElementBegin(const XmlPart& part, pugi::xml_node element);
// The same for an element parsed from the bytes of xml that begin at base.
std::size_t ElementBegin(std::string_view xml, std::size_t base, pugi::xml_node element, std::string_view partName);

// Where an element lies in a part's text: its start tag [begin, startTagEnd), its content
// [startTagEnd, contentEnd) and its end tag [contentEnd, end). For an empty element written
// as <x/>, contentEnd is the position of "/>" and startTagEnd == end.
struct ElementSpan {
    std::size_t begin = 0;
    std::size_t startTagEnd = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
    bool selfClosing = false;
};

// Scans the element that starts at xml[begin] ('<'). Throws Error naming the part when the
// text does not hold a whole element there.
ElementSpan ScanElement(std::string_view xml, std::size_t begin, std::string_view partName);

// The value range of an attribute (by qualified name) in the start tag at xml[tagBegin].
bool FindAttributeValue(std::string_view xml, std::size_t tagBegin, std::string_view qualifiedName,
                        std::size_t& valueBegin, std::size_t& valueEnd);

// Appends text escaped for character data or for a double-quoted attribute value.
void AppendEscapedText(std::string& out, std::string_view text);
void AppendEscapedAttribute(std::string& out, std::string_view text);

// One change to a part's text: [begin, end) replaced by text (begin == end inserts).
struct Edit {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
};

// The text with the edits made. Edits at one position keep their order; overlapping edits
// throw Error (a fault of the layer, never of the input).
std::string ApplyEdits(std::string_view xml, std::vector<Edit> edits, std::string_view partName);

// ---- Parts with one large element ----
//
// A worksheet's sheetData and the shared strings' sst hold nearly all of a large part. They are
// read a chunk of children at a time, so that the tree in memory stays small whatever the
// size of the part; the rest of the part is read as one tree.

// A child element larger than this is refused (no row or string item comes near it).
inline constexpr std::size_t kMaxChildBytes = std::size_t{16} << 20;

struct SplitPart {
    // The part without the content of the large element: the same bytes, and so the same
    // offsets, up to the end of that element's start tag.
    std::unique_ptr<XmlPart> outline;
    // Where the large element lies in the whole part; found is false when the part lacks it.
    ElementSpan large;
    bool found = false;
};

// Splits a part at the element with the local name: the root itself or a child of the root.
// Throws Error naming the part, as ParseXmlPart does.
SplitPart ParseSplitPart(std::string name, const std::string& xml, std::string_view localName);

// Parses the children of an element of the part a chunk (about 4 MiB) at a time, and calls
// visit with each chunk's tree and the offset in xml where the chunk begins. Throws Error
// naming the part for malformed XML and for a child beyond kMaxChildBytes.
void ForEachChildChunk(const std::string& xml, const ElementSpan& parent, std::string_view partName,
                       const std::function<void(const pugi::xml_document& chunk, std::size_t base)>& visit);

// ---- Package relationships ----

struct Relationship {
    std::string id;
    std::string type;
    std::string target;  // the part name it resolves to; empty when it points outside the package
    std::string rawTarget;  // the Target as written
    bool external = false;
    std::size_t begin = 0;  // offset of the element in the relationships part
};

// A relationships part (_rels/NAME.rels) as read, or an empty one when the part is absent.
struct Relationships {
    std::unique_ptr<XmlPart> part;  // null when the package has no such part
    std::vector<Relationship> list;

    const Relationship* FindId(std::string_view id) const;
    const Relationship* FindType(std::string_view type) const;
};

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml"; "_rels/.rels" for the package ("").
std::string RelationshipsPartName(std::string_view sourcePart);

// The part that a relative or absolute target names, seen from the source part ("" for the
// package). Throws Error when it climbs out of the package.
std::string ResolveTarget(std::string_view sourcePart, std::string_view target);

// The target to write in sourcePart's relationships for the part.
std::string RelativeTarget(std::string_view sourcePart, std::string_view partName);

// Reads the relationships of a part from its parsed relationships part.
Relationships ReadRelationships(std::unique_ptr<XmlPart> part, std::string_view sourcePart);

}  // namespace xlsx::detail
