// TagKeywordMap: the names of the host's tagged text, each with its tag kind.
//
// One map per process, from a tag name (exact UTF-16 units, case-sensitive) to a 32-bit tag
// kind: first the reader's keywords (kinds 1 to 32, long and short names), then every text
// attribute of the host's attribute registry that has a tagged-text interface, from the last
// registered to the first, by its long and short tag names (names over 63 units are left
// out), with the attribute's class ID as kind. The first entry of a name wins. The map is
// built once, on first use, under std::call_once, and lives until Release (the core plug-in
// releases it when it unloads); a map taken before a release stays valid for its holder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

// Tag kinds besides the keywords' and the attributes' class IDs.
enum TagKind : uint32_t {
    kTagKindUnknown = 0,        // a name not in the map, followed by a value
    kTagKindEncodingFirst = 1,  // ASCII, ANSI, UNICODE, BIG5 and SJIS headers: kinds 1 to 5
    kTagKindAscii = 1,
    kTagKindAnsi = 2,
    kTagKindUnicode = 3,
    kTagKindBig5 = 4,
    kTagKindSjis = 5,
    kTagKindVersion = 6,
    kTagKindFeatureSet = 7,
    kTagKindColorTable = 8,
    kTagKindDefineParaStyle = 9,
    kTagKindDefineCharStyle = 10,
    kTagKindStrokeStyleTable = 11,
    kTagKindBasedOn = 12,
    kTagKindNextStyle = 13,
    kTagKindParaStyle = 14,
    kTagKindCharStyle = 15,
    kTagKindDefineTableStyle = 16,
    kTagKindTableStyle = 17,
    kTagKindDefineCellStyle = 18,
    kTagKindCellStyle = 19,
    kTagKindDefineListStyle = 20,
    kTagKindDefineTextVariable = 21,
    kTagKindTextVarName = 22,
    kTagKindDefineCondition = 23,
    kTagKindXRefFormatDefn = 24,
    kTagKindXRefFormat = 25,
    kTagKindTableStart = 26,
    kTagKindTableEnd = 27,
    kTagKindRowStart = 28,
    kTagKindRowEnd = 29,
    kTagKindCellStart = 30,
    kTagKindCellEnd = 31,
    kTagKindColStart = 32,
    kTagKindCharacterCode = 33,  // a name not in the map closed by ">" at once
    kTagKindNone = 34,           // no name has it: a scan's stop kind
};

class TagKeywordMap {
public:
    // The process's map, built on first use.
    static std::shared_ptr<const TagKeywordMap> Get();
    // Lets the process's map go; the next Get builds it anew.
    static void Release();

    // The kind of a name; kTagKindUnknown when the map lacks it.
    uint32_t Find(const char16_t* name, std::size_t length) const;
    std::size_t Size() const { return kinds_.size(); }

    // The longest attribute tag name entered.
    static constexpr std::size_t kMaxAttributeNameUnits = 63;

private:
    void Add(std::u16string_view name, uint32_t kind);
    static std::shared_ptr<const TagKeywordMap> Build();

    std::unordered_map<std::u16string, uint32_t> kinds_;
};
