// The font catalogue's reader, the bundled catalogue and the catalogue of the running host.
#include "host/resources/font_catalogue.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "host/resources/resources_internal.h"

namespace {

// Turns the tab-separated catalogue text into family records and keeps the result for the running
// host. LoadHostFontCatalogue takes the text from the set file or the bundled copy, and
// FontCatalogue::Parse hands it to a Reader, which checks it line by line and stops at the first
// problem. The order of lines carries meaning: a face belongs to the last family read and a
// special to the last face. The file path and the host's catalogue are function-local statics, so
// they exist from their first use, whatever the order of static initialisation.
std::filesystem::path& CatalogueFile() {
    static std::filesystem::path file;
    return file;
}

FontCatalogue& TheHostCatalogue() {
    static FontCatalogue catalogue;
    return catalogue;
}

// Strict UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // The bounds for the next continuation byte. Some lead bytes narrow them for the second
        // byte: E0 80 80 is refused as overlong because E0 asks for at least A0, and ED A0 80
        // (U+D800) is refused because ED allows at most 9F.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b < 0x80) length = 1;
        else if (b >= 0xC2 && b <= 0xDF) length = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            // Continuation bytes without a lead end here, as do C0 and C1, which could encode
            // nothing but overlong forms, and F5 upwards, which lie past U+10FFFF.
            return false;
        }
        // A sequence cut off by the end of the text fails here, before the loop below could read
        // past it.
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < lo || c > hi) return false;
            // The narrowed range applies to the second byte alone; later bytes take the full
            // 80-BF.
            lo = 0x80;
            hi = 0xBF;
        }
        i += length;
    }
    return true;
}

// Catalogue names are data, so the string is marked as not to be translated.
PMString Text(std::string_view utf8) {
    PMString s(utf8);
    s.SetTranslatable(false);
    return s;
}

std::optional<int32_t> WholeNumber(std::string_view digits) {
    // Ten digits give at most 9999999999, which fits int64_t, so one comparison after the loop
    // catches whatever is too large for int32_t. Leading zeros count towards the ten.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<char16_t> Unit(std::string_view hex) {
    // Exactly four digits fill the 16 bits of a unit, so the shifts below lose nothing and the
    // cast is exact: "E001" gives 0xE001.
    if (hex.size() != 4) return std::nullopt;
    uint32_t value = 0;
    for (char c : hex) {
        value <<= 4;
        if (c >= '0' && c <= '9') value |= static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F') value |= static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') value |= static_cast<uint32_t>(c - 'a' + 10);
        else return std::nullopt;
    }
    return static_cast<char16_t>(value);
}

// A name may hold anything but control characters, and not only blanks.
const char* NameProblem(std::string_view name) {
    bool blank = true;
    for (char c : name) {
        // The cast matters where char is signed: the bytes of a non-ASCII name would be negative
        // there and be taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a name holds a control character";
        if (c != ' ') blank = false;
    }
    return blank ? "a name is empty or blank" : nullptr;
}

// Splits at each tab and keeps empty fields: "a", two tabs and "b" give three fields, and a tab at
// the end gives an empty last one. There is at least one field even for an empty line, so callers
// may read fields[0] unchecked. The views point into the line's text, which must outlive them.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// Collects the families in its own members and hands them over after the last check, so a failed
// run leaves the caller's vector as it was. One Reader serves one run, because the set of family
// names is not cleared between runs.
class Reader {
public:
    FontCatalogueResult Run(std::string_view text, std::vector<FontFamilyRecord>* families) {
        int32_t number = 0;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            // A last line without a newline is still read, while a newline at the very end starts
            // no further line, which keeps the line count right for messages about the whole text.
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            start = end + 1;
            ++number;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (const char* problem = ReadLine(line)) return Fail(number, problem);
        }
        // A family is checked for faces when the next one begins, so the last family needs this
        // check after the loop.
        if (const char* problem = EndFamily()) return Fail(number + 1, problem);
        if (families_.empty()) return Fail(number + 1, "the catalogue has no family");
        *families = std::move(families_);
        return FontCatalogueResult{};
    }

private:
    static FontCatalogueResult Fail(int32_t line, std::string reason) {
        return FontCatalogueResult{false, line, std::move(reason)};
    }

    // Returns null for a good or skipped line, otherwise the reason as a string literal. Comment
    // lines are skipped before the UTF-8 test, so their bytes are not checked. The '#' must be the
    // first character: a blank before it makes the line an unknown keyword.
    const char* ReadLine(std::string_view line) {
        if (line.empty() || line.front() == '#') return nullptr;
        if (!IsUtf8(line)) return "the line is not UTF-8";
        const std::vector<std::string_view> fields = Fields(line);
        if (fields[0] == "family") return ReadFamily(fields);
        if (fields[0] == "face") return ReadFace(fields);
        if (fields[0] == "special") return ReadSpecial(fields);
        return "unknown keyword (family, face or special)";
    }

    const char* EndFamily() {
        if (!families_.empty() && families_.back().faces.empty()) return "a family has no faces";
        return nullptr;
    }

    const char* ReadFamily(const std::vector<std::string_view>& fields) {
        // The family before this one is complete now, so one without faces is reported at the line
        // of its successor.
        if (const char* problem = EndFamily()) return problem;
        if (fields.size() < 2) return "a family line needs a name";
        if (const char* problem = NameProblem(fields[1])) return problem;
        FontFamilyRecord family;
        family.name = Text(fields[1]);
        family.nativeName = family.name;
        bool native = false;
        for (std::size_t i = 2; i < fields.size(); ++i) {
            // The prefix is seven characters long, and substr(7) below takes what follows it. A
            // shorter field gives a shorter piece here and so fails the comparison.
            if (fields[i].substr(0, 7) != "native=") return "unknown key of a family (native=)";
            if (native) return "a key is given twice";
            native = true;
            if (const char* problem = NameProblem(fields[i].substr(7))) return problem;
            family.nativeName = Text(fields[i].substr(7));
        }
        // Names are compared by their exact units, so names that differ in case are two families.
        // Native names are not part of the test.
        if (!names_.insert(family.name.Units()).second) return "the family is given twice";
        families_.push_back(std::move(family));
        // Styles need to be unique within one family, so the set starts afresh with each family.
        styles_.clear();
        return nullptr;
    }

    const char* ReadFace(const std::vector<std::string_view>& fields) {
        if (families_.empty()) return "a face before any family";
        if (fields.size() < 2) return "a face line needs a style name";
        if (const char* problem = NameProblem(fields[1])) return problem;
        // The reference stays valid through the method, as nothing here adds to families_.
        FontFamilyRecord& family = families_.back();
        FontFaceRecord face;
        face.style = Text(fields[1]);
        if (!styles_.insert(face.style.Units()).second) return "the style is given twice in its family";
        // The optional names are held back until the whole line is read, because the defaults
        // build on one another and the keys may come in any order.
        std::optional<PMString> native, full, nativeFull, other;
        std::set<std::string_view> keys;
        for (std::size_t i = 2; i < fields.size(); ++i) {
            const std::size_t eq = fields[i].find('=');
            const std::string_view key = fields[i].substr(0, eq);
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : fields[i].substr(eq + 1);
            if (eq == std::string_view::npos) return "a key needs '=' and a value";
            // The set holds views into the line, which lives longer than this call.
            if (!keys.insert(key).second) return "a key is given twice";
            if (key == "type" || key == "class") {
                const std::optional<int32_t> number = WholeNumber(value);
                if (!number) return "type and class are whole numbers from 0 to 2147483647";
                (key == "type" ? face.type : face.designClass) = *number;
                continue;
            }
            // Picks the variable for a name key, so that the four keys share the name check and
            // the assignment below.
            std::optional<PMString>* slot = key == "native" ? &native
                                            : key == "full" ? &full
                                            : key == "nativefull" ? &nativeFull
                                            : key == "other" ? &other
                                                             : nullptr;
            if (slot == nullptr) return "unknown key of a face (native, full, nativefull, other, type, class)";
            if (const char* problem = NameProblem(value)) return problem;
            *slot = Text(value);
        }
        // The order matters: the native full name needs the native style, and the other name needs
        // the full name. Family "Foo" (native "Fu") with style "Bold" and native=Fett gives "Foo
        // Bold", "Fu Fett" and "FooBold".
        face.nativeStyle = native.value_or(face.style);
        face.fullName = full.value_or(Joined(family.name, face.style));
        face.nativeFullName = nativeFull.value_or(Joined(family.nativeName, face.nativeStyle));
        if (other) {
            face.otherName = *other;
        } else {
            // Blanks are dropped from the final full name, so a name given with full= shapes this
            // default too.
            std::u16string units;
            for (char16_t c : face.fullName.Units())
                if (c != u' ') units.push_back(c);
            face.otherName = PMString(std::u16string_view(units));
            face.otherName.SetTranslatable(false);
        }
        family.faces.push_back(std::move(face));
        return nullptr;
    }

    const char* ReadSpecial(const std::vector<std::string_view>& fields) {
        // ReadFamily may just have begun a family without faces, so both levels are tested before
        // the two back() calls below.
        if (families_.empty() || families_.back().faces.empty()) return "a special before any face";
        if (fields.size() != 3) return "a special line needs two units";
        const std::optional<char16_t> unit = Unit(fields[1]), standsFor = Unit(fields[2]);
        if (!unit || !standsFor) return "a unit is four hexadecimal digits";
        if (*unit < 0xE000 || *unit > 0xF8FF) return "a special unit lies in U+E000-U+F8FF";
        // The replacement is a single UTF-16 unit, and half of a surrogate pair is no character by
        // itself.
        if (*standsFor >= 0xD800 && *standsFor <= 0xDFFF) return "a special cannot stand for a surrogate";
        std::vector<std::pair<char16_t, char16_t>>& specials = families_.back().faces.back().specials;
        for (const auto& [have, ignored] : specials)
            if (have == *unit) return "the special unit is given twice for its face";
        specials.emplace_back(*unit, *standsFor);
        return nullptr;
    }

    // Works on a copy of the first name, so the record it came from stays unchanged.
    static PMString Joined(const PMString& a, const PMString& b) {
        PMString s = a;
        s.Append(std::u16string_view(u" ")).Append(b);
        s.SetTranslatable(false);
        return s;
    }

    std::vector<FontFamilyRecord> families_;
    std::set<std::u16string> names_;
    std::set<std::u16string> styles_;  // of the family being read
};

}  // namespace

std::string FontCatalogueResult::Message() const {
    return ok ? std::string() : "line " + std::to_string(line) + ": " + reason;
}

// A null out serves to check a text without keeping it. After a bad line the local vector is still
// empty, and moving it into out removes what out held before.
FontCatalogueResult FontCatalogue::Parse(std::string_view text, FontCatalogue* out) {
    std::vector<FontFamilyRecord> families;
    FontCatalogueResult result = Reader().Run(text, &families);
    if (out != nullptr) out->families_ = std::move(families);
    return result;
}

const FontFamilyRecord* FontCatalogue::FindFamily(const PMString& name) const {
    // The first match in catalogue order wins, so the native name of an earlier family goes before
    // the plain name of a later one.
    for (const FontFamilyRecord& family : families_)
        if (family.name == name || family.nativeName == name) return &family;
    return nullptr;
}

void SetFontCatalogueFile(const std::filesystem::path& file) { CatalogueFile() = file; }

const std::filesystem::path& GetFontCatalogueFile() { return CatalogueFile(); }

const FontCatalogue& HostFontCatalogue() { return TheHostCatalogue(); }

namespace resources_internal {

bool LoadHostFontCatalogue(std::string* problem) {
    const std::filesystem::path& file = CatalogueFile();
    std::string text;
    if (file.empty()) {
        text = std::string(BundledFontCatalogueText());
    } else {
        // Binary mode leaves the bytes as they are; the Reader removes the CR of a CR LF itself.
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            *problem = "font catalogue " + file.string() + " cannot be read";
            return false;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            *problem = "font catalogue " + file.string() + " cannot be read";
            return false;
        }
    }
    FontCatalogue catalogue;
    const FontCatalogueResult result = FontCatalogue::Parse(text, &catalogue);
    // Assigned before the result is looked at, so a bad line leaves the host with an empty
    // catalogue instead of the former one.
    TheHostCatalogue() = std::move(catalogue);
    if (!result.ok) {
        *problem = "font catalogue " + (file.empty() ? std::string("(bundled)") : file.string()) + ", " +
                   result.Message();
        return false;
    }
    return true;
}

}  // namespace resources_internal
