// The style words of font faces.
#include "framework/document/font_names.h"

#include <algorithm>
#include <string>

#include "framework/text/char_classes.h"

namespace {

// Works on style names purely as text, driven by the word tables below. NormalizeStyleName erases
// and shortens words in place so that two spellings of a style compare equal, while
// ComposeStyledFontName goes the other way and writes a readable name with the wanted words in it.
// Two predicates sort names into plain ones and ones with a weight or width. Nothing is kept
// between calls; the order of a table decides which word wins when a name holds several.
constexpr std::size_t kNone = std::u16string::npos;

constexpr std::u16string_view kPlainNames[] = {u"Regular", u"Bold", u"Italic", u"Bold Italic"};
constexpr std::u16string_view kRegularWords[] = {u"Regular", u"Roman", u"Plain", u"Normal", u"Book", u"Rmn", u"Thin"};
constexpr std::u16string_view kBoldWords[] = {u"Bold", u"Bld", u"Bol", u"Bd", u"Wide", u"Heavy", u"Black"};
constexpr std::u16string_view kItalicWords[] = {u"Italic", u"Oblique", u"Ital",    u"Itl",      u"Obl",
                                                u"Ita",    u"It",      u"Slanted", u"Inclined", u"Cursive"};
struct WidthWord {
    std::u16string_view longForm, shortForm;
};
constexpr WidthWord kWidthWords[] = {{u"Condensed", u"Cn"}, {u"Cond", u"Cn"}};
constexpr std::u16string_view kWeightWidthWords[] = {u"Semibold", u"Heavy", u"Black", u"Narrow",
                                                     u"Condensed", u"Light", u"Thin"};

bool IsWhiteSpace(char16_t c) { return UCharIsWhiteSpace(c); }
// A unit whose lower-case form differs from it counts as upper case, so a digit or a hyphen does
// not close a word: the "Bold" of 'Bold2' is not counted.
bool IsSpaceOrUpper(char16_t c) { return UCharIsWhiteSpace(c) || UCharToLower(c) != static_cast<int32_t>(c); }

// The first occurrence of a word from start that ends the text or, unless the name is bare,
// is followed by white space or an upper-case letter.
std::size_t FindCounted(const ustring& text, std::u16string_view word, std::size_t start, bool bare) {
    // A rejected occurrence does not end the search: in 'Bolder Bold' the first is followed by
    // 'e', so the one at 7, which ends the text, is returned.
    for (std::size_t at = start <= text.size() ? text.find(word, start) : kNone; at != kNone;
         at = text.find(word, at + word.size())) {
        const std::size_t end = at + word.size();
        if (end == text.size() || (!bare && IsSpaceOrUpper(text[end]))) return at;
    }
    return kNone;
}

// Erases the first counted occurrence of the first word that has one; true when it did.
template <std::size_t N>
bool EraseFirstCounted(ustring& text, const std::u16string_view (&words)[N], std::size_t start, bool bare) {
    // At most one word goes per call: 'Bold Heavy' loses "Bold" and keeps "Heavy" in the text that
    // is compared.
    for (std::u16string_view word : words) {
        const std::size_t at = FindCounted(text, word, start, bare);
        if (at == kNone) continue;
        text.erase(at, word.size());
        return true;
    }
    return false;
}

}  // namespace

int32_t NormalizeStyleName(ustring& name) {
    // The separators are looked up once, before anything is erased. Erasures happen at or after
    // start, so start stays valid throughout.
    const std::size_t blank = name.find(u' ');
    const std::size_t hyphen = name.find(u'-');
    const bool spaced = blank != kNone;
    const bool hyphenated = hyphen != kNone;
    const bool bare = !spaced && !hyphenated;
    const std::size_t start = hyphenated ? hyphen + 1 : 0;

    bool stylesLeft = true;
    for (std::u16string_view word : kRegularWords) {
        const std::size_t at = start <= name.size() ? name.find(word, start) : kNone;
        // In a name with a hyphen and no blank, a regular word counts only right behind the
        // hyphen: 'Sans-LightRoman' keeps its "Roman".
        if (at == kNone || !(spaced || bare || at == start)) continue;
        const std::size_t end = at + word.size();
        if (end == name.size()) {
            // 'Bold Regular' therefore gives "Bold" with bits 0: the closing regular word wins and
            // "Bold" stays as text.
            name.erase(at, word.size());
            stylesLeft = false;
            break;
        }
        if (IsSpaceOrUpper(name[end])) {
            // A bare name keeps the word: 'RomanBold' ends as "Roman" with bit 0 set.
            if (spaced || hyphenated) name.erase(at, word.size());
            break;
        }
    }
    int32_t bits = 0;
    if (stylesLeft) {
        // Italic must go before bold: in the bare 'BoldItalic', "Bold" counts only once "Italic"
        // is gone and it ends the text.
        if (EraseFirstCounted(name, kItalicWords, start, bare)) bits |= 2;
        if (EraseFirstCounted(name, kBoldWords, start, bare)) bits |= 1;
    }
    for (const WidthWord& w : kWidthWords) {
        const std::size_t at = FindCounted(name, w.longForm, start, bare);
        if (at != kNone) name.replace(at, w.longForm.size(), w.shortForm);
    }
    // Separators go last, because the searches above measure start from the hyphen and use blanks
    // as word ends.
    std::erase(name, u'-');
    if (spaced) std::erase(name, u' ');
    return bits;
}

void AppendFontStyleWord(ustring& out, int32_t bits) { out.append(kPlainNames[bits & 3]); }

void ComposeStyledFontName(ustring& out, std::u16string_view styleName, int32_t bits) {
    ustring text(styleName);
    // Where the regular word stood, and so where "Bold" goes. 'Light Book Cond' with bit 0 set
    // loses "Book" and its blank, leaving at = 6 in 'Light Cond', and becomes 'Light Bold Cond'.
    std::size_t at = 0;
    for (std::u16string_view word : kRegularWords) {
        const std::size_t found = text.find(word);
        if (found == kNone) continue;
        const std::size_t end = found + word.size();
        if (end == text.size()) {
            text.erase(found, word.size());
        } else if (IsWhiteSpace(text[end])) {
            text.erase(found, word.size() + 1);
        } else {
            continue;
        }
        at = found;
        break;
    }
    if ((bits & 1) != 0) {
        std::u16string bold;
        if (at > 0 && !IsWhiteSpace(text[at - 1])) bold += u' ';
        bold += u"Bold";
        if (at < text.size() && !IsWhiteSpace(text[at])) bold += u' ';
        text.insert(at, bold);
    }
    if ((bits & 2) != 0) {
        if (!text.empty()) text += u' ';
        text += u"Italic";
    }
    out += text;
}

bool IsPlainFaceName(const char16_t* text, std::size_t count) {
    if (text == nullptr) return true;
    const std::u16string_view name(text, count);
    const std::size_t hyphen = name.rfind(u'-');
    if (hyphen == kNone) return true;
    // A name ending in a hyphen leaves an empty rest, which is no regular word, so it is not
    // plain. 'Light' is plain, having no hyphen at all.
    const std::u16string_view rest = name.substr(hyphen + 1);
    return std::find(std::begin(kRegularWords), std::end(kRegularWords), rest) != std::end(kRegularWords);
}

bool HasWeightOrWidthWord(const ustring& text) {
    if (text.empty()) return false;
    return std::any_of(std::begin(kWeightWidthWords), std::end(kWeightWidthWords),
                       [&text](std::u16string_view word) { return text.find(word) != kNone; });
}
