// Fuzz target: the font catalogue reader. Any bytes must give a catalogue or a bad line named
// within the text (from line 1 to one past the last), never a crash; a catalogue read has
// families with faces and every name filled in, and reads again the same from the text
// written back in the catalogue's own grammar. Seeds: fuzz/corpus/font_catalogue (the bundled
// catalogue and small catalogues of every line kind).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/resources/font_catalogue.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// The catalogue in full form: every key written, specials as hexadecimal units.
std::string Write(const FontCatalogue& catalogue) {
    auto hex = [](char16_t u) {
        static const char kDigits[] = "0123456789ABCDEF";
        std::string s;
        for (int shift = 12; shift >= 0; shift -= 4) s += kDigits[(u >> shift) & 0xF];
        return s;
    };
    std::string text;
    for (const FontFamilyRecord& family : catalogue.Families()) {
        text += "family\t" + family.name.GetUTF8String() + "\tnative=" + family.nativeName.GetUTF8String() + "\n";
        for (const FontFaceRecord& face : family.faces) {
            text += "face\t" + face.style.GetUTF8String() + "\tnative=" + face.nativeStyle.GetUTF8String() +
                    "\tfull=" + face.fullName.GetUTF8String() + "\tnativefull=" + face.nativeFullName.GetUTF8String() +
                    "\tother=" + face.otherName.GetUTF8String() + "\ttype=" + std::to_string(face.type) +
                    "\tclass=" + std::to_string(face.designClass) + "\n";
            for (const auto& [unit, standsFor] : face.specials)
                text += "special\t" + hex(unit) + "\t" + hex(standsFor) + "\n";
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FontCatalogue catalogue;
    const FontCatalogueResult result = FontCatalogue::Parse(text, &catalogue);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (!result.ok) {
        Check(result.line >= 1 && static_cast<std::size_t>(result.line) <= lines + 1 && !result.reason.empty());
        Check(catalogue.Families().empty());
        return 0;
    }
    Check(!catalogue.Families().empty());
    for (const FontFamilyRecord& family : catalogue.Families()) {
        Check(!family.faces.empty() && !family.name.empty() && !family.nativeName.empty());
        Check(catalogue.FindFamily(family.name) != nullptr);
        for (const FontFaceRecord& face : family.faces)
            Check(!face.style.empty() && !face.fullName.empty() && face.type >= 0 && face.designClass >= 0);
    }
    FontCatalogue again;
    Check(FontCatalogue::Parse(Write(catalogue), &again).ok);
    Check(again.Families() == catalogue.Families());
    return 0;
}
