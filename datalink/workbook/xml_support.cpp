// XML parts of a workbook: parsing, byte positions, edits, escapes and relationships.
#include "datalink/workbook/xml_support.h"

#include <algorithm>
#include <cstring>

#include "datalink/workbook/workbook_error.h"

namespace xlsx::detail {

namespace {

// Finds where elements and attribute values lie in the original bytes of an XML part, and splices
// changes into those bytes instead of writing a tree out. A part is parsed with pugixml either
// whole or split: the split reads everything around one large element as a small outline, and that
// element's children are then parsed in chunks. ElementBegin turns a node's offset into a position
// in the text, ScanElement and FindAttributeValue turn such a position into ranges, and ApplyEdits
// consumes the ranges. These positions hold only for the text they were taken from, so the edits
// of a part belong in one ApplyEdits call. The relationship functions at the end map between
// targets as written and part names.
bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return at <= text.size() && text.size() - at >= prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Refuses a document type declaration anywhere before the first element.
void CheckProlog(std::string_view xml, std::string_view partName) {
    // A UTF-8 byte order mark takes three bytes; unless it is stepped over, none of the tests
    // below would match at the start.
    std::size_t at = StartsWith(xml, 0, "\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        while (at < xml.size() && IsXmlSpace(xml[at])) ++at;
        if (StartsWith(xml, at, "<?")) {
            const std::size_t close = xml.find("?>", at + 2);
            if (close == std::string_view::npos) return;  // the parser reports it
            at = close + 2;
        } else if (StartsWith(xml, at, "<!--")) {
            const std::size_t close = xml.find("-->", at + 4);
            if (close == std::string_view::npos) return;
            at = close + 3;
        } else if (StartsWith(xml, at, "<!")) {
            // This branch has to follow the test for "<!--", which starts with the same two
            // characters. With its default flags pugixml drops a document type declaration without
            // an error, so the refusal must happen here.
            throw Error("The part " + std::string(partName) +
                        " has a document type declaration, which workbooks never have");
        } else {
            // Anything else, including an element's start tag or the end of the text, ends the
            // prolog; whether it is valid is left to the parser.
            return;
        }
    }
}

// The position after the '>' of the tag that starts at xml[at] ('<'), honouring quoted
// attribute values; npos when the text ends first.
std::size_t SkipTag(std::string_view xml, std::size_t at) {
    // The quote character that opened the current attribute value, or 0 outside a value. In <a
    // b=">"> the '>' at offset 6 lies inside quotes, so the tag ends at offset 8 and the result is
    // 9.
    char quote = 0;
    for (std::size_t i = at + 1; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// Searches from at, which callers place after the opening mark so that its own characters can't
// count as part of the terminator. A missing terminator gives npos, which callers must test before
// using the result as a position.
std::size_t SkipPast(std::string_view xml, std::size_t at, std::string_view terminator) {
    const std::size_t found = xml.find(terminator, at);
    return found == std::string_view::npos ? found : found + terminator.size();
}

[[noreturn]] void ThrowDamaged(std::string_view partName, std::size_t at) {
    throw Error("The part " + std::string(partName) + " is not well-formed XML (near byte " + std::to_string(at) + ")");
}

// Returns -1 for a character that is not a hexadecimal digit, so callers can test both digits of
// an escape before combining them.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// Runs the checks that need only the bytes before it builds a tree, then moves name and text into
// the part and parses from there. The caller's strings are used up; the part owns both the text
// and the tree.
std::unique_ptr<XmlPart> ParseXmlPart(std::string name, std::string xml) {
    // These are the UTF-16 byte order marks. The byte scans below compare single-byte characters
    // and would find nothing sensible in such text.
    if (StartsWith(xml, 0, "\xFF\xFE") || StartsWith(xml, 0, "\xFE\xFF")) {
        throw Error("The part " + name + " is not UTF-8 text");
    }
    CheckProlog(xml, name);
    // Counts every '<', so <a>1</a> counts twice, and comments and CDATA count too. That makes it
    // an upper bound on the elements, found before the parser allocates any node.
    if (static_cast<std::size_t>(std::count(xml.begin(), xml.end(), '<')) > kMaxTreeTags) {
        throw Error("The part " + name + " holds more than 2 million elements");
    }
    auto part = std::make_unique<XmlPart>();
    part->name = std::move(name);
    part->xml = std::move(xml);
    // load_buffer parses a copy of its own, so part->xml keeps the bytes as read. Fixing the
    // encoding to UTF-8 rules out a conversion, which would make node offsets disagree with
    // part->xml. The single whitespace flag keeps text that is only spaces when it is an element's
    // sole child, as in <t> </t>, yet drops indentation between elements.
    const pugi::xml_parse_result result = part->doc.load_buffer(
        part->xml.data(), part->xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!result) {
        throw Error("The part " + part->name + " is not well-formed XML (" + result.description() + " at byte " +
                    std::to_string(result.offset) + ")");
    }
    if (!part->doc.document_element()) throw Error("The part " + part->name + " has no root element");
    return part;
}

// The view points into the given string, so for a node's name it lives as long as the tree.
// "x:row" gives "row", and a name without a colon comes back whole.
std::string_view LocalName(const char* qualifiedName) {
    std::string_view name(qualifiedName);
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view PrefixOf(const char* qualifiedName) {
    std::string_view name(qualifiedName);
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1);
}

// Compares local names only, so a part may use any prefix for its elements. Text nodes are passed
// over, and a null parent simply yields a null node.
pugi::xml_node Child(pugi::xml_node parent, std::string_view localName) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && LocalName(child.name()) == localName) return child;
    }
    return {};
}

// Only the presence of a prefix is checked, not the namespace it is bound to. A plain id does not
// match, nor does a declaration such as xmlns:id, which merely looks like a prefixed attribute.
pugi::xml_attribute PrefixedAttribute(pugi::xml_node node, std::string_view localName) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const std::string_view name(attribute.name());
        const std::size_t colon = name.find(':');
        if (colon != std::string_view::npos && name.substr(colon + 1) == localName && name.substr(0, colon) != "xmlns") {
            return attribute;
        }
    }
    return {};
}

// Text inside nested elements is left out; a caller that needs it has to visit those elements
// itself.
std::string TextContent(pugi::xml_node node) {
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    }
    return text;
}

// An element named x:row looks for xmlns:x, an unprefixed one for xmlns; the nearest declaration
// wins, and an empty result means none was found. In a tree from ForEachChildChunk the ancestors
// are absent, so declarations made on them can't be found there.
std::string NamespaceOf(pugi::xml_node element) {
    const std::string_view prefix = PrefixOf(element.name());
    const std::string attributeName =
        prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix.substr(0, prefix.size() - 1));
    for (pugi::xml_node node = element; node && node.type() == pugi::node_element; node = node.parent()) {
        const pugi::xml_attribute declaration = node.attribute(attributeName.c_str());
        if (declaration) return declaration.value();
    }
    return {};
}

// Looks at this element alone, not at its ancestors, and ignores a default namespace because that
// has no prefix to return. When nothing matches, prefix keeps its old value.
bool PrefixFor(pugi::xml_node element, std::string_view uri, std::string& prefix) {
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const std::string_view name(attribute.name());
        if (name.substr(0, 6) == "xmlns:" && uri == attribute.value()) {
            prefix = std::string(name.substr(6)) + ":";
            return true;
        }
    }
    return false;
}

// pugixml reports the offset of the element's name within the buffer it parsed, so '<' is one byte
// earlier. With base 1000 and name offset 11 the result is 1010. The byte there is checked to be
// '<', so that an offset from a different text is likely to be caught before an edit lands in the
// wrong place.
std::size_t ElementBegin(std::string_view xml, std::size_t base, pugi::xml_node element, std::string_view partName) {
    const ptrdiff_t nameOffset = element.offset_debug();
    if (nameOffset <= 0 || base + static_cast<std::size_t>(nameOffset) > xml.size() ||
        xml[base + static_cast<std::size_t>(nameOffset) - 1] != '<') {
        throw Error("The part " + std::string(partName) + " can't be edited: an element's position is unknown");
    }
    return base + static_cast<std::size_t>(nameOffset) - 1;
}

std::size_t ElementBegin(const XmlPart& part, pugi::xml_node element) {
    return ElementBegin(part.xml, 0, element, part.name);
}

// Finds the matching end by counting depth rather than comparing tag names; mismatched names are
// left for the parser to report. In <a><b/>t</a> the start tag ends at 3, <b/> leaves the depth at
// 1, and the end tag gives contentEnd 8 and end 12.
ElementSpan ScanElement(std::string_view xml, std::size_t begin, std::string_view partName) {
    if (begin >= xml.size() || xml[begin] != '<') ThrowDamaged(partName, begin);
    ElementSpan span;
    span.begin = begin;
    span.startTagEnd = SkipTag(xml, begin);
    if (span.startTagEnd == std::string_view::npos) ThrowDamaged(partName, begin);
    // The character before the closing '>' tells whether the tag is empty. For <x/> at 0,
    // startTagEnd is 4 and contentEnd is 2, so contentEnd lies before startTagEnd; callers must
    // test selfClosing before treating the two as a content range.
    if (xml[span.startTagEnd - 2] == '/') {
        span.selfClosing = true;
        span.contentEnd = span.startTagEnd - 2;
        span.end = span.startTagEnd;
        return span;
    }
    std::size_t depth = 1;
    std::size_t at = span.startTagEnd;
    for (;;) {
        at = xml.find('<', at);
        if (at == std::string_view::npos) ThrowDamaged(partName, begin);
        std::size_t next;
        // Comments, CDATA sections and processing instructions are jumped over whole, since a '<'
        // inside them is not a tag and would upset the depth.
        if (StartsWith(xml, at, "<!--")) {
            next = SkipPast(xml, at + 4, "-->");
        } else if (StartsWith(xml, at, "<![CDATA[")) {
            next = SkipPast(xml, at + 9, "]]>");
        } else if (StartsWith(xml, at, "<?")) {
            next = SkipPast(xml, at + 2, "?>");
        } else if (StartsWith(xml, at, "</")) {
            next = SkipTag(xml, at);
            // The depth drops only when the end tag is complete; a truncated one falls through to
            // the error below.
            if (next != std::string_view::npos && --depth == 0) {
                span.contentEnd = at;
                span.end = next;
                return span;
            }
        } else {
            next = SkipTag(xml, at);
            if (next != std::string_view::npos && xml[next - 2] != '/') ++depth;
        }
        if (next == std::string_view::npos) ThrowDamaged(partName, at);
        at = next;
    }
}

// Works on the raw text, so the range excludes the quotes and its content is still escaped. In <c
// r="B3"/> at 0, the value of r is [6, 8). The name must match with its prefix, and on false
// neither output has been written.
bool FindAttributeValue(std::string_view xml, std::size_t tagBegin, std::string_view qualifiedName,
                        std::size_t& valueBegin, std::size_t& valueEnd) {
    std::size_t at = tagBegin + 1;
    const auto isNameEnd = [&](std::size_t i) {
        return i >= xml.size() || IsXmlSpace(xml[i]) || xml[i] == '/' || xml[i] == '>' || xml[i] == '=';
    };
    while (!isNameEnd(at)) ++at;
    for (;;) {
        while (at < xml.size() && IsXmlSpace(xml[at])) ++at;
        if (at >= xml.size() || xml[at] == '/' || xml[at] == '>') return false;
        const std::size_t nameBegin = at;
        while (!isNameEnd(at)) ++at;
        const std::string_view name = xml.substr(nameBegin, at - nameBegin);
        while (at < xml.size() && IsXmlSpace(xml[at])) ++at;
        if (at >= xml.size() || xml[at] != '=') return false;
        ++at;
        while (at < xml.size() && IsXmlSpace(xml[at])) ++at;
        if (at >= xml.size() || (xml[at] != '"' && xml[at] != '\'')) return false;
        const char quote = xml[at];
        // The value runs to the same kind of quote that opened it, so the other kind, a '>' or an
        // '=' inside it is skipped along with the value.
        const std::size_t close = xml.find(quote, at + 1);
        if (close == std::string_view::npos) return false;
        if (name == qualifiedName) {
            valueBegin = at + 1;
            valueEnd = close;
            return true;
        }
        at = close + 1;
    }
}

// Escaping '>' as well keeps the sequence "]]>", which XML forbids in character data, from
// appearing. Going byte by byte is fine for UTF-8, because the bytes of multibyte characters are
// never equal to these ASCII characters.
void AppendEscapedText(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
}

void AppendEscapedAttribute(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // A parser turns a literal tab or line break in an attribute value into a space; written
        // as character references they survive being read again.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c; break;
        }
    }
}

// Positions in the edits refer to the text before any change, so callers need not adjust for
// earlier edits. On "abcdef", replacing [1, 3) with X and inserting Y at 4 gives "aXdYef".
std::string ApplyEdits(std::string_view xml, std::vector<Edit> edits, std::string_view partName) {
    // The stable sort keeps edits with the same begin in the order given. An insertion at the
    // start of a replaced range must therefore be listed before the replacement; listed after it,
    // it begins before the end already reached and throws.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::size_t grow = 0;
    for (const Edit& edit : edits) grow += edit.text.size();
    std::string out;
    out.reserve(xml.size() + grow);
    std::size_t at = 0;
    for (const Edit& edit : edits) {
        if (edit.begin < at || edit.end < edit.begin || edit.end > xml.size()) {
            throw Error("The part " + std::string(partName) + " can't be written: overlapping changes");
        }
        out.append(xml.substr(at, edit.begin - at));
        out += edit.text;
        at = edit.end;
    }
    out.append(xml.substr(at));
    return out;
}

// ---- Parts with one large element ----

namespace {

// The position of the next element start at or after at, before end, skipping comments,
// processing instructions and CDATA; npos when there is none. Throws at an end tag.
std::size_t NextElement(std::string_view xml, std::size_t at, std::size_t end, std::string_view partName) {
    for (;;) {
        at = xml.find('<', at);
        // The end test comes before the tag tests, so the parent's own end tag, which sits exactly
        // at end, finishes the search instead of raising the error for a stray end tag.
        if (at == std::string_view::npos || at >= end) return std::string_view::npos;
        std::size_t next;
        if (StartsWith(xml, at, "<!--")) {
            next = SkipPast(xml, at + 4, "-->");
        } else if (StartsWith(xml, at, "<![CDATA[")) {
            next = SkipPast(xml, at + 9, "]]>");
        } else if (StartsWith(xml, at, "<?")) {
            next = SkipPast(xml, at + 2, "?>");
        } else if (StartsWith(xml, at, "</") || StartsWith(xml, at, "<!")) {
            ThrowDamaged(partName, at);
        } else {
            return at;
        }
        if (next == std::string_view::npos) ThrowDamaged(partName, at);
        at = next;
    }
}

// Reads the local name straight from the text, so that an element can be recognised before any
// tree exists.
std::string_view NameAt(std::string_view xml, std::size_t tagBegin) {
    std::size_t end = tagBegin + 1;
    while (end < xml.size() && !IsXmlSpace(xml[end]) && xml[end] != '/' && xml[end] != '>') ++end;
    const std::string_view name = xml.substr(tagBegin + 1, end - tagBegin - 1);
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

// Locates the large element by scanning the text, then parses only what is around it. The encoding
// and prolog checks are made here as well as in ParseXmlPart because the scan runs first.
SplitPart ParseSplitPart(std::string name, const std::string& xml, std::string_view localName) {
    if (StartsWith(xml, 0, "\xFF\xFE") || StartsWith(xml, 0, "\xFE\xFF")) {
        throw Error("The part " + name + " is not UTF-8 text");
    }
    CheckProlog(xml, name);
    SplitPart split;
    const std::size_t rootBegin = NextElement(xml, 0, xml.size(), name);
    if (rootBegin != std::string_view::npos) {
        const ElementSpan root = ScanElement(xml, rootBegin, name);
        if (NameAt(xml, rootBegin) == localName) {
            split.large = root;
            split.found = true;
        } else if (!root.selfClosing) {
            for (std::size_t at = NextElement(xml, root.startTagEnd, root.contentEnd, name); at != std::string_view::npos;) {
                const ElementSpan child = ScanElement(xml, at, name);
                if (NameAt(xml, at) == localName) {
                    split.large = child;
                    split.found = true;
                    break;
                }
                at = NextElement(xml, child.end, root.contentEnd, name);
            }
        }
    }
    // With nothing to cut out, the whole part becomes the outline. A part without any element also
    // comes this way, and ParseXmlPart then reports it.
    if (!split.found || split.large.selfClosing) {
        split.outline = ParseXmlPart(std::move(name), xml);
    } else {
        // Joining the start tag directly to the end tag keeps the outline well formed. Elements
        // after the cut sit earlier in the outline by contentEnd - startTagEnd: with 100 and 900,
        // one at 150 in the outline lies at 950 in the whole part, so that difference must be
        // added before its position is used on the full text.
        split.outline = ParseXmlPart(std::move(name), xml.substr(0, split.large.startTagEnd) + xml.substr(split.large.contentEnd));
    }
    return split;
}

// Finds child boundaries by scanning and parses a run of whole children each time enough bytes
// have gathered. The chunk's tree is destroyed once visit returns, so visit must copy what it
// wants to keep; base is what ElementBegin needs to place a node in xml.
void ForEachChildChunk(const std::string& xml, const ElementSpan& parent, std::string_view partName,
                       const std::function<void(const pugi::xml_document& chunk, std::size_t base)>& visit) {
    if (parent.selfClosing) return;
    constexpr std::size_t kChunkBytes = std::size_t{4} << 20;
    const auto parse = [&](std::size_t begin, std::size_t end) {
        pugi::xml_document chunk;
        // A chunk holds several top-level elements and no root, which pugixml accepts only with
        // parse_fragment.
        const pugi::xml_parse_result result =
            chunk.load_buffer(xml.data() + begin, end - begin,
                              pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_fragment, pugi::encoding_utf8);
        if (!result) {
            // The parser counts from the start of the chunk; adding begin names the byte in the
            // whole part.
            throw Error("The part " + std::string(partName) + " is not well-formed XML (" + result.description() +
                        " at byte " + std::to_string(begin + static_cast<std::size_t>(result.offset)) + ")");
        }
        visit(chunk, begin);
    };
    std::size_t chunkBegin = parent.startTagEnd;
    for (std::size_t at = NextElement(xml, chunkBegin, parent.contentEnd, partName); at != std::string_view::npos;) {
        const ElementSpan child = ScanElement(xml, at, partName);
        if (child.end > parent.contentEnd) ThrowDamaged(partName, at);
        // Checked before parsing because a child is never divided between chunks, so one huge
        // child would otherwise make one huge tree.
        if (child.end - child.begin > kMaxChildBytes) {
            throw Error("The part " + std::string(partName) + " has an element larger than 16 MiB (at byte " +
                        std::to_string(at) + ")");
        }
        // A chunk is closed only after a complete child, so it may exceed 4 MiB by part of the
        // last one. The next chunk starts right there, which leaves no bytes between chunks
        // unparsed.
        if (child.end - chunkBegin >= kChunkBytes) {
            parse(chunkBegin, child.end);
            chunkBegin = child.end;
        }
        at = NextElement(xml, child.end, parent.contentEnd, partName);
    }
    // Parses the remainder, including any text or comments after the last child, so malformed
    // content there is reported too. An element without content causes no visit.
    if (chunkBegin < parent.contentEnd) parse(chunkBegin, parent.contentEnd);
}

// ---- Relationships ----

const Relationship* Relationships::FindId(std::string_view id) const {
    // The first match wins when an id occurs twice. The pointer refers into list and is no longer
    // valid once list grows.
    for (const Relationship& relationship : list) {
        if (relationship.id == id) return &relationship;
    }
    return nullptr;
}

// External relationships are passed over because they name no part of the package. Types are
// compared whole, so the transitional and strict forms of a type need separate lookups.
const Relationship* Relationships::FindType(std::string_view type) const {
    for (const Relationship& relationship : list) {
        if (!relationship.external && relationship.type == type) return &relationship;
    }
    return nullptr;
}

std::string RelationshipsPartName(std::string_view sourcePart) {
    const std::size_t slash = sourcePart.rfind('/');
    if (slash == std::string_view::npos) return "_rels/" + std::string(sourcePart) + ".rels";
    return std::string(sourcePart.substr(0, slash)) + "/_rels/" + std::string(sourcePart.substr(slash + 1)) + ".rels";
}

// Decodes the target, puts it in the source part's folder unless it starts with '/', then resolves
// the dots. From "xl/workbook.xml", "../docProps/core.xml" becomes "xl/../docProps/core.xml" and
// then "docProps/core.xml".
std::string ResolveTarget(std::string_view sourcePart, std::string_view target) {
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        // An escape needs two hexadecimal digits: "%20" gives 2 * 16 + 0 = 32, a space. An
        // incomplete or malformed one is kept as written.
        if (target[i] == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 && HexValue(target[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2]));
            i += 2;
        } else {
            decoded += target[i] == '\\' ? '/' : target[i];
        }
    }
    const std::size_t fragment = decoded.find('#');
    if (fragment != std::string::npos) decoded.resize(fragment);

    std::string path;
    if (!decoded.empty() && decoded[0] == '/') {
        path = decoded.substr(1);
    } else {
        const std::size_t slash = sourcePart.rfind('/');
        if (slash != std::string_view::npos) path = std::string(sourcePart.substr(0, slash + 1));
        path += decoded;
    }
    std::vector<std::string> segments;
    std::size_t at = 0;
    // The bound includes path.size() so that the last segment is handled like the others; at then
    // becomes size + 1 and the loop ends. Empty segments from doubled or trailing slashes are
    // dropped.
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        const std::string segment = path.substr(at, slash - at);
        if (segment == "..") {
            // Going up is refused only when no folder is left, so ".." is fine as long as the path
            // stays within the package.
            if (segments.empty()) {
                throw Error("A relationship of " + std::string(sourcePart.empty() ? "the package" : sourcePart) +
                            " points outside the package (" + std::string(target) + ")");
            }
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        at = slash + 1;
    }
    std::string resolved;
    for (const std::string& segment : segments) {
        if (!resolved.empty()) resolved += '/';
        resolved += segment;
    }
    return resolved;
}

// Parts in the source's folder or below get a relative target, others an absolute one. From
// "xl/workbook.xml", "xl/worksheets/sheet2.xml" gives "worksheets/sheet2.xml", while
// "docProps/core.xml" gives "/docProps/core.xml".
std::string RelativeTarget(std::string_view sourcePart, std::string_view partName) {
    const std::size_t slash = sourcePart.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : sourcePart.substr(0, slash + 1);
    if (partName.substr(0, folder.size()) == folder) return std::string(partName.substr(folder.size()));
    return "/" + std::string(partName);
}

// Takes ownership of the parsed part, keeping it beside the list because each begin is an offset
// into that part's text. A null part gives an empty list, and attributes that are absent read as
// empty strings.
Relationships ReadRelationships(std::unique_ptr<XmlPart> part, std::string_view sourcePart) {
    Relationships relationships;
    relationships.part = std::move(part);
    if (relationships.part == nullptr) return relationships;
    const pugi::xml_node root = relationships.part->doc.document_element();
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || LocalName(node.name()) != "Relationship") continue;
        Relationship relationship;
        relationship.id = node.attribute("Id").value();
        relationship.type = node.attribute("Type").value();
        // Without a TargetMode the relationship counts as internal, and its target is resolved to
        // a part name below; an external target is kept as written.
        relationship.external = std::string_view(node.attribute("TargetMode").value()) == "External";
        relationship.begin = ElementBegin(*relationships.part, node);
        const std::string_view target = node.attribute("Target").value();
        relationship.rawTarget = std::string(target);
        if (relationship.external) {
            relationship.target = std::string(target);
        } else {
            // A target outside the package is left empty: it names no part, which matters only
            // when the layer needs the part.
            try {
                relationship.target = ResolveTarget(sourcePart, target);
            } catch (const Error&) {
                relationship.target.clear();
            }
        }
        relationships.list.push_back(std::move(relationship));
    }
    return relationships;
}

}  // namespace xlsx::detail
