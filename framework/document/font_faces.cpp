// Font faces of a document: styled faces with their cache, style names, matching faces and
// families; host fonts by name.
#include "framework/document/font_faces.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "framework/document/font_names.h"
#include "framework/document/zu_document.h"
#include "host/core/session.h"
#include "host/resources/fonts.h"

namespace {

constexpr std::u16string_view kRegular = u"Regular";
constexpr std::u16string_view kInvalidString = u"Invalid String";
// What the host's face lookups are asked with: any kind of face, at a nominal size.
constexpr int32_t kAnyFace = 0x40000000;
constexpr double kNominalSize = 0.7;
constexpr int32_t kUsableFace = 1;

PMString Plain(std::u16string_view text) {
    PMString s(text);
    s.SetTranslatable(false);
    return s;
}

PMString PlainStyleName(int32_t bits) {
    ustring name;
    AppendFontStyleWord(name, bits);
    return Plain(name);
}

PMString StyleNameAt(const IFontFamily& family, int32_t index) {
    PMString name;
    // An index out of range leaves the name empty.
    (void)family.GetStyleName(index, &name);
    name.SetTranslatable(false);
    return name;
}

// The normalised full name of a family's style at an index, and its bits.
int32_t NormalizedFullName(const IFontFamily& family, int32_t index, ustring& text) {
    PMString name;
    // An index out of range leaves the name empty.
    (void)family.GetFullName(index, &name);
    text.assign(name.View());
    return NormalizeStyleName(text);
}

// The length of "Book" or "MS" when its first occurrence ends the text; 0 otherwise.
std::size_t RegularSuffixLength(const ustring& text) {
    for (std::u16string_view suffix : {std::u16string_view(u"Book"), std::u16string_view(u"MS")}) {
        const std::size_t at = text.find(suffix);
        if (at != std::u16string::npos && at + suffix.size() == text.size()) return suffix.size();
    }
    return 0;
}

// The text equals the wanted one, or does once a regular suffix of that length is cut.
bool SameBesideSuffix(const ustring& text, const ustring& wanted, std::size_t suffix) {
    if (text == wanted) return true;
    return suffix > 0 && text.size() >= suffix &&
           std::u16string_view(text).substr(0, text.size() - suffix) == std::u16string_view(wanted);
}

// Toggles bold (bit 0), then italic (bit 1), by the family's own rule; a toggle counts only
// when it changes the name into a real one and toggles back to it. The loose index of the
// final name, or -1 when a toggle asked for does not count.
int32_t ToggleStyleBits(const IFontFamily& family, PMString& name, int32_t bits) {
    for (const auto& [bit, which] : {std::pair{1, 2}, std::pair{2, 1}}) {
        if ((bits & bit) == 0) continue;
        PMString toggled = family.ToggleStyle(name, which);
        toggled.SetTranslatable(false);
        if (toggled.View() == name.View() || toggled.View() == kInvalidString) return -1;
        if (family.ToggleStyle(toggled, which).View() != name.View()) return -1;
        name = toggled;
    }
    return family.FindStyleLoosely(name);
}

// A face of a design class keeps to styles of no class or of the same class; nothing matches
// without a face.
bool FaceDesignMatches(const IFontFamily& family, const PMString& style, const IFontFace* font) {
    if (font == nullptr) return false;
    const int32_t designClass = font->GetDesignClass();
    if (designClass == 0) return true;
    InterfacePtr<IFontFace> other(family.QueryFace(style, 0, kNominalSize));
    return other && (other->GetDesignClass() == 0 || other->GetDesignClass() == designClass);
}

struct StyledFace {
    PMString style;
    int32_t index = -1;
};

// ResolveStyledFace past the cache: the face's style when its full name (normalised into
// fullName) already carries the bits, the style toggled, the plain style for the family's
// regular face, then a scan of the family's styles.
StyledFace FindStyledFace(const IFontFamily& family, const PMString& style, const IFontFace* font, ustring& fullName,
                          int32_t wanted) {
    const int32_t found = NormalizeStyleName(fullName);
    if (found == wanted) return {style, family.FindStyleLoosely(style)};

    PMString toggled = style;
    const int32_t toggledIndex = ToggleStyleBits(family, toggled, wanted ^ found);
    if (toggledIndex >= 0 && FaceDesignMatches(family, toggled, font)) {
        PMString own;
        if (font != nullptr) font->GetFullName(&own, 0);
        ustring ownText(own.View());
        // Only the normalised text is wanted here, not its bits.
        (void)NormalizeStyleName(ownText);
        ustring candidate;
        if (NormalizedFullName(family, toggledIndex, candidate) == wanted && candidate == ownText)
            return {toggled, toggledIndex};
    }

    std::size_t suffix = 0;
    const int32_t regular = family.GetStyleIndex(Plain(kRegular));
    if (regular >= 0) {
        ustring regularName;
        // Only the normalised name is wanted here, not its bits.
        (void)NormalizedFullName(family, regular, regularName);
        suffix = RegularSuffixLength(regularName);
        if (SameBesideSuffix(regularName, fullName, suffix)) {
            // The face asked for is the family's regular one.
            StyledFace candidate;
            if (wanted == 0) {
                candidate = {StyleNameAt(family, regular), regular};
            } else if (const int32_t plain = family.GetStyleIndex(PlainStyleName(wanted)); plain >= 0) {
                candidate = {StyleNameAt(family, plain), plain};
            } else {
                candidate.style = Plain(kRegular);
                candidate.index = ToggleStyleBits(family, candidate.style, wanted);
            }
            if (candidate.index >= 0 && FaceDesignMatches(family, candidate.style, font)) return candidate;
        }
    }

    for (int32_t i = family.GetNumStyles(0) - 1; i >= 0; --i) {
        ustring text;
        if (NormalizedFullName(family, i, text) != wanted || !SameBesideSuffix(text, fullName, suffix)) continue;
        PMString name = StyleNameAt(family, i);
        if (FaceDesignMatches(family, name, font)) return {name, i};
    }
    return {Plain(u""), -1};
}

// The cache key: the bits, the family's style count and UID, then the full name of the face
// asked for, or its style name when it has no face (marked apart so the two never meet).
std::u16string FaceCacheKey(int32_t bits, int32_t styleCount, UID family, const ustring& fullName,
                            const PMString& style) {
    std::u16string key;
    key += static_cast<char16_t>(u'0' + bits);
    for (char c : std::to_string(styleCount)) key += static_cast<char16_t>(c);
    key += u'/';
    for (char c : std::to_string(family.Get())) key += static_cast<char16_t>(c);
    if (fullName.empty()) {
        key += u'|';
        key += style.View();
    } else {
        key += u':';
        key += fullName;
    }
    return key;
}

bool HasBlank(std::u16string_view name) { return name.find(u' ') != std::u16string_view::npos; }

// The bits and normalised text of both names are the same.
bool FontNameMatches(const ustring& a, std::u16string_view b) {
    ustring left = a;
    ustring right(b);
    const int32_t leftBits = NormalizeStyleName(left);
    return leftBits == NormalizeStyleName(right) && left == right;
}

// The length of a family name the name starts with, or -1.
std::ptrdiff_t FamilyPrefix(const PMString& family, const PMString& name) {
    if (name.size() < family.size() || !family.IsEqual(name, true, true)) return -1;
    return static_cast<std::ptrdiff_t>(family.size());
}

}  // namespace

// ---- Names of host fonts ----

ustring GetFontFamilyName(const IFontFace* font) {
    return font != nullptr ? ustring(font->GetFamilyName().View()) : ustring();
}

ustring GetFontStyleName(const IFontFace* font) {
    return font != nullptr ? ustring(font->GetStyleName().View()) : ustring();
}

ustring GetFontName(const IFontFace* font, bool flag) {
    if (font == nullptr) return ustring();
    if (!flag) return ustring(font->GetOtherName().View());
    PMString name;
    font->GetFullName(&name, 1);
    return ustring(name.View());
}

// ---- Faces of the document ----

ZuFontFace ZuDocument::GetFontFaceRef(const IFontFace* font, uint8_t flag) const {
    if (font == nullptr) return ZuFontFace{};
    ZuFontFace face;
    InterfacePtr<IWorkspace> workspace(QueryWorkspace());
    InterfacePtr<IDocFontList> fonts(workspace.get(), IDocFontList::kIID);
    UID family;
    if (fonts && fonts->FindFamilyOfFace(&family, font, flag)) face.family = family;
    face.style = Plain(font->GetStyleName().View());
    return face;
}

bool ZuDocument::GetFaceStyleName(ustring& out, const ZuFontFace& face) const {
    if (face.family == kInvalidUID || face.style.empty()) return false;
    out += face.style.View();
    return true;
}

bool ZuDocument::GetFontFaceName(ustring& out, const ZuFontFace& face, bool flag) const {
    InterfacePtr<IFontFamily> family(database_, face.family);
    if (!family) return false;
    const int32_t index = family->FindStyleLoosely(face.style);
    if (index < 0) return false;
    PMString name;
    if (!(flag ? family->GetFullName(index, &name) : family->GetNativeFullName(index, &name))) return false;
    out += name.View();
    return true;
}

bool ZuDocument::GetRegularFaceName(ustring& out, const ZuFontFace& face) const {
    InterfacePtr<IFontFamily> family(database_, face.family);
    if (!family) return false;
    const int32_t index = family->GetStyleIndex(Plain(kRegular));
    if (index < 0) return false;
    out += StyleNameAt(*family, index).View();
    return true;
}

PMString ZuDocument::GetCanonicalStyleName(UID familyUID, const PMString& style) const {
    InterfacePtr<IFontFamily> family(database_, familyUID);
    if (family) {
        const int32_t index = family->FindStyleLoosely(style.empty() ? Plain(kRegular) : style);
        if (index >= 0) return StyleNameAt(*family, index);
    }
    return style;
}

ZuFontFace ZuDocument::ResolveStyledFace(const ZuFontFace& face, int32_t bits) {
    const int32_t wanted = bits & 3;
    ZuFontFace result{face.family, Plain(u"")};
    InterfacePtr<IFontFamily> family(database_, face.family);
    if (!family) return result;

    InterfacePtr<IFontFace> font(family->QueryFace(face.style, 0, kNominalSize));
    ustring fullName = GetFontName(font.get(), true);
    const std::u16string key = FaceCacheKey(wanted, family->GetNumStyles(0), face.family, fullName, face.style);
    if (const auto hit = faceCache_.find(key); hit != faceCache_.end()) {
        if (hit->second >= 0) result.style = StyleNameAt(*family, hit->second);
        return result;
    }
    StyledFace found = FindStyledFace(*family, face.style, font.get(), fullName, wanted);
    faceCache_.emplace(key, found.index);
    result.style = std::move(found.style);
    return result;
}

bool ZuDocument::GetStyledFontName(ustring& out, const ZuFontFace& face, int32_t bits) {
    const int32_t wanted = bits & 3;
    if (face.family == kInvalidUID || face.style.empty()) {
        AppendFontStyleWord(out, wanted);
        return true;
    }
    if (wanted == 0) {
        out += face.style.View();
        return true;
    }
    const ZuFontFace styled = ResolveStyledFace(face, wanted);
    if (!styled.style.empty()) {
        out += styled.style.View();
        return true;
    }
    ComposeStyledFontName(out, face.style.View(), wanted);
    return false;
}

bool ZuDocument::FontFacesMatch(const ZuFontFace& a, const ZuFontFace& b) const {
    if (a.family == kInvalidUID || a.family != b.family || a.style.empty() || b.style.empty()) return false;
    if (a.style.View() == b.style.View()) return true;
    ustring left(a.style.View());
    ustring right(b.style.View());
    // The normalised texts are compared, not their bits.
    (void)NormalizeStyleName(left);
    (void)NormalizeStyleName(right);
    return left == right;
}

UID ZuDocument::FindFontFamily(const PMString& familyName, const PMString& styleName, uint8_t flag) const {
    InterfacePtr<IWorkspace> workspace(QueryWorkspace());
    InterfacePtr<IDocFontList> fonts(workspace.get(), IDocFontList::kIID);
    UID family;
    if (!fonts || !fonts->FindFamily(&family, familyName, PMString(styleName), flag)) return kInvalidUID;
    return family;
}

// ---- Fonts by name ----

IFontFace* QueryFontByName(const char16_t* name, std::size_t length, const ZuDocument* document) {
    if (name == nullptr || length == 0) return nullptr;
    InterfacePtr<IDocument> hostDocument(document != nullptr ? document->QueryHostDocument() : nullptr);
    InterfacePtr<IFontMgr> manager = hostDocument ? InterfacePtr<IFontMgr>(hostDocument.get())
                                                  : InterfacePtr<IFontMgr>(GetExecutionContextSession());
    if (!manager) return nullptr;
    const PMString text = Plain(std::u16string_view(name, length));
    if (!HasBlank(text.View())) {
        InterfacePtr<IFontFace> face(manager->QueryFontByOtherName(text, 0, kAnyFace, kNominalSize));
        if (face && face->GetFaceType() == kUsableFace) return face.forget();
    }
    return QueryFontByFamilyAndStyle(text, manager.get(), hostDocument.get());
}

IFontFace* QueryFontByFamilyAndStyle(const PMString& name, const IFontMgr* manager, const IDocument* document) {
    if (manager == nullptr) return nullptr;
    InterfacePtr<IFontFace> face(manager->QueryFontByFullName(name, 0, kAnyFace, 2, 0));
    if (face && face->GetFaceType() == kUsableFace) {
        ustring composed = GetFontFamilyName(face.get());
        composed += u' ';
        composed += GetFontStyleName(face.get());
        if (FontNameMatches(composed, name.View())) return face.forget();
    }
    const std::u16string_view units = name.View();
    const bool nativeNames = std::any_of(units.begin(), units.end(), [](char16_t c) { return c > 0x7F; });
    if (document != nullptr) {
        for (int32_t i = 0, n = manager->GetNumDocFontFamilies(0); i < n; ++i) {
            InterfacePtr<IFontFamily> family(manager->QueryDocFontFamily(i, 0));
            if (IFontFace* found = QueryFamilyFaceByName(name, nativeNames, family.get(), manager)) return found;
        }
    }
    for (int32_t i = 0, n = manager->GetNumFontFamilies(0); i < n; ++i) {
        InterfacePtr<IFontFamily> family(manager->QueryFontFamily(i, 0));
        if (IFontFace* found = QueryFamilyFaceByName(name, nativeNames, family.get(), manager)) return found;
    }
    return nullptr;
}

IFontFace* QueryFamilyFaceByName(const PMString& name, bool nativeNames, const IFontFamily* family,
                                 const IFontMgr* manager) {
    if (family == nullptr || manager == nullptr) return nullptr;
    std::ptrdiff_t prefix = FamilyPrefix(family->GetFamilyName(nativeNames ? 1 : 0), name);
    if (prefix < 0 && nativeNames) prefix = FamilyPrefix(family->GetNativeFamilyName(), name);
    if (prefix < 0) return nullptr;
    std::u16string_view wanted = name.View().substr(static_cast<std::size_t>(prefix));
    while (!wanted.empty() && (wanted.front() == u' ' || wanted.front() == u'-')) wanted.remove_prefix(1);

    const int32_t count = family->GetNumStyles(0);
    if (wanted.empty()) {
        // In order of preference, each the first met from the last style: a "Regular" style,
        // a face with a plain full name; else the lowest face neither bold, italic, nor of a
        // weight or width.
        InterfacePtr<IFontFace> regular, plainName, plainWords;
        for (int32_t i = count - 1; i >= 0 && !regular; --i) {
            InterfacePtr<IFontFace> face(manager->QueryFaceAt(family, i, 0, kNominalSize));
            if (!face) continue;
            if (face->GetStyleName().View() == kRegular) {
                regular = face;
                continue;
            }
            if (plainName) continue;
            ustring fullName = GetFontName(face.get(), true);
            if (IsPlainFaceName(fullName.data(), fullName.size())) plainName = face;
            else if (NormalizeStyleName(fullName) == 0 && !HasWeightOrWidthWord(fullName)) plainWords = face;
        }
        if (regular) return regular.forget();
        return plainName ? plainName.forget() : plainWords.forget();
    }
    const PMString style = Plain(wanted);
    for (int32_t i = count - 1; i >= 0; --i) {
        InterfacePtr<IFontFace> face(manager->QueryFaceAt(family, i, 0, kNominalSize));
        if (!face) continue;
        if (face->GetStyleName().Compare(true, style) == 0 ||
            (nativeNames && face->GetNativeStyleName().Compare(true, style) == 0))
            return face.forget();
    }
    return nullptr;
}
