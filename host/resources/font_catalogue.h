// The font catalogue: the font families the host knows, read from a UTF-8 text file at host
// start (the bundled font_catalogue.txt unless another file is set).
//
// One entry a line; fields are separated by tabs; empty lines and lines starting with '#'
// are skipped; a line may end in CR LF.
//
//   family<TAB>NAME[<TAB>native=NATIVE]
//   face<TAB>STYLE[<TAB>KEY=VALUE]...
//   special<TAB>XXXX<TAB>YYYY
//
// A family line starts a family (native name: NAME unless given). Its face lines follow in
// style-index order, each with its style name and optional keys: native= (the native style
// name; the style), full= (the full name; the family name, a blank and the style),
// nativefull= (the native family name, a blank and the native style), other= (another name;
// the full name without blanks), type= (the face type; 1, usable), class= (the design class;
// 0, none). A special line gives the last face a private-use unit XXXX (U+E000-U+F8FF) and
// the unit YYYY it stands for, both four hexadecimal digits.
//
// Anything else is a bad line, which stops the reading and names the line and the reason: an
// unknown keyword or key, a key given twice, a face or special before any family, an empty or
// blank name, a family name or a style of one family given twice, a family without faces, a
// type or class that is no whole number from 0 to 2^31 - 1, a bad special unit, text that is
// not UTF-8, and a catalogue without families.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/pm_string.h"

struct FontFaceRecord {
    PMString style;
    PMString nativeStyle;
    PMString fullName;
    PMString nativeFullName;
    PMString otherName;
    int32_t type = 1;
    int32_t designClass = 0;
    // Private-use units of the face and the units they stand for, in catalogue order.
    std::vector<std::pair<char16_t, char16_t>> specials;

    friend bool operator==(const FontFaceRecord&, const FontFaceRecord&) = default;
};

struct FontFamilyRecord {
    PMString name;
    PMString nativeName;
    std::vector<FontFaceRecord> faces;

    friend bool operator==(const FontFamilyRecord&, const FontFamilyRecord&) = default;
};

// The outcome of reading a catalogue: line is the 1-based line of the problem (the last line
// plus one for a problem of the whole text), 0 when there is none.
struct [[nodiscard]] FontCatalogueResult {
    bool ok = true;
    int32_t line = 0;
    std::string reason;
    // "line N: reason"; empty when ok.
    std::string Message() const;
};

class FontCatalogue {
public:
    // Reads the text of a catalogue; on a bad line out is left empty.
    static FontCatalogueResult Parse(std::string_view text, FontCatalogue* out);

    const std::vector<FontFamilyRecord>& Families() const { return families_; }
    // A family by its name or native name (exact units); null when none.
    const FontFamilyRecord* FindFamily(const PMString& name) const;

private:
    std::vector<FontFamilyRecord> families_;
};

// The text of the bundled catalogue (host/resources/font_catalogue.txt, compiled in).
std::string_view BundledFontCatalogueText();

// The catalogue file that hosts read at start from now on; empty for the bundled catalogue.
void SetFontCatalogueFile(const std::filesystem::path& file);
const std::filesystem::path& GetFontCatalogueFile();

// The catalogue the last host read at its start (empty when that start failed, and before
// any host started).
const FontCatalogue& HostFontCatalogue();
