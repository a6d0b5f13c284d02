// Fuzz target: style and font names of any UTF-16 through the style-word rules and the font
// lookups of a running host with the bundled catalogue. The first byte picks a family of the
// document and the bits; the rest, two bytes a unit (little-endian), is the name, kept in a
// buffer of exactly its length so that a read past it is caught. Any name must give the
// rules' answers without a crash: normalised names keep no hyphen (nor blank, when the name
// had one) and at most the two bits; a styled name for bits 0 is the style itself; a font
// found for a name has a family and a style. Seeds: fuzz/corpus/style_name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/document/font_faces.h"
#include "framework/document/font_names.h"
#include "framework/document/zu_document.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/resources/fonts.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A document that lists every catalogue family, made once.
struct FontDocument {
    IDataBase* db = nullptr;
    std::vector<UID> families;
};

const FontDocument& Document() {
    static const FontDocument document = [] {
        static Host* host = new Host();
        FontDocument made;
        made.db = host->GetSession().NewDocument(PMString("Fonts"));
        ZuDocument* wrapper = CreateZuDocument(made.db);
        InterfacePtr<IFontMgr> manager(GetExecutionContextSession(), IFontMgr::kIID);
        for (int32_t i = 0; manager && i < manager->GetNumFontFamilies(0); ++i) {
            InterfacePtr<IFontFamily> family(manager->QueryFontFamily(i, 0));
            made.families.push_back(wrapper->FindFontFamily(family->GetFamilyName(0), PMString(""), 1));
        }
        ReleaseDocumentRef(wrapper);
        Check(!made.families.empty());
        return made;
    }();
    return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const FontDocument& document = Document();
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    std::vector<char16_t> units((size - 1) / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    const std::u16string_view name(units.data(), units.size());
    const int32_t bits = selector & 3;

    ustring normalised(name);
    const int32_t found = NormalizeStyleName(normalised);
    Check(found >= 0 && found <= 3);
    Check(normalised.size() <= name.size() && normalised.find(u'-') == ustring::npos);
    if (name.find(u' ') != std::u16string_view::npos) Check(normalised.find(u' ') == ustring::npos);
    // Any name may be plain or not; only the asking is fuzzed.
    (void)IsPlainFaceName(units.data(), units.size());
    (void)HasWeightOrWidthWord(normalised);

    ZuDocument* wrapper = CreateZuDocument(document.db);
    const UID family = document.families[(selector >> 2) % document.families.size()];
    PMString style(name);
    style.SetTranslatable(false);
    ustring styled;
    const bool real = wrapper->GetStyledFontName(styled, ZuFontFace{family, style}, bits);
    if (bits == 0 && !name.empty()) Check(real && styled == name);
    // A face that does not resolve is a right answer for a fuzzed name.
    (void)wrapper->ResolveStyledFace(ZuFontFace{family, style}, bits);

    for (const ZuDocument* through : {static_cast<const ZuDocument*>(wrapper), static_cast<const ZuDocument*>(nullptr)}) {
        InterfacePtr<IFontFace> font(QueryFontByName(units.data(), units.size(), through));
        if (!font) continue;
        Check(!font->GetFamilyName().empty() && !font->GetStyleName().empty());
    }
    ReleaseDocumentRef(wrapper);
    return 0;
}
