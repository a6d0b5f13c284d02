// The Tivra format's name tables: built-in colours, stroke types and languages by their
// French, German and English names, matched without regard to case and searched from the
// last row to the first, so that an English name wins over a German one and a German one
// over a French one when the same text occurs twice.
#include <iterator>

#include "framework/document/zu_document.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {

struct NameRow {
    const char16_t* name;
    int32_t value;
};

// Row order: Bleu, Jaune, Repérage, Rouge, Vert, Noir, Blanc, then the German names, then
// Registration, Cyan, Magenta and the rest of the English ones.
constexpr NameRow kColorNames[] = {
    {u"Bleu", 9},          {u"Jaune", 6},    {u"Rep\u00E9rage", 3},   {u"Rouge", 7},  {u"Vert", 8},
    {u"Noir", 2},          {u"Blanc", 1},    {u"Blau", 9},            {u"Gelb", 6},   {u"Passkreuze", 3},
    {u"Rot", 7},           {u"Gr\u00FCn", 8}, {u"Wei\u00DF", 1},      {u"Schwarz", 2}, {u"Registration", 3},
    {u"Cyan", 4},          {u"Magenta", 5},  {u"Yellow", 6},          {u"Red", 7},    {u"Green", 8},
    {u"Blue", 9},          {u"White", 1},    {u"Black", 2},
};

// The French names (no 5 and 10), the German names, the English names.
constexpr NameRow kStrokeNames[] = {
    {u"continu", 0},          {u"en tirets", 1},        {u"en tirets 2", 2},       {u"tiret-point", 3},
    {u"tout pointill\u00E9", 4}, {u"fin-epais", 6},     {u"epais-fin", 7},         {u"fin-epais-fin", 8},
    {u"epais-fin-epais", 9},  {u"normal", 0},           {u"gepunktet", 1},         {u"gepunktet 2", 2},
    {u"strich-punkt", 3},     {u"alle punkte", 4},      {u"doppel", 5},            {u"d\u00FCnn-dick", 6},
    {u"dick-d\u00FCnn", 7},   {u"d\u00FCnn-dick-d\u00FCnn", 8}, {u"dick-d\u00FCnn-dick", 9}, {u"dreifach", 10},
    {u"solid", 0},            {u"dotted", 1},           {u"dotted 2", 2},          {u"dash dot", 3},
    {u"all dots", 4},         {u"double", 5},           {u"thin-thick", 6},        {u"thick-thin", 7},
    {u"thin-thick-thin", 8},  {u"thick-thin-thick", 9}, {u"triple", 10},
};

// Twelve French, twelve German, twelve English names, each group in the same order.
constexpr NameRow kLanguageNames[] = {
    {u"Danois", 9},
    {u"N\u00E9erlandais", 5},
    {u"Fran\u00E7ais", 1},
    {u"Allemand", 3},
    {u"Allemand (nouvelle orthographe)", 70},
    {u"Anglais international", 2},
    {u"Italien", 4},
    {u"Norv\u00E9gien", 12},
    {u"Espagnol", 8},
    {u"Su\u00E9dois", 7},
    {u"Suisse allemand", 19},
    {u"Anglais U.S.", 0},
    {u"D\u00E4nisch", 9},
    {u"Holl\u00E4ndisch", 5},
    {u"Franz\u00F6sisch", 1},
    {u"Deutsch", 3},
    {u"Deutsch (neue Rechtschreibung)", 70},
    {u"Internationales Englisch", 2},
    {u"Italienisch", 4},
    {u"Norwegisch", 12},
    {u"Spanisch", 8},
    {u"Schwedisch", 7},
    {u"Schweizerdeutsch", 19},
    {u"US-Englisch", 0},
    {u"Danish", 9},
    {u"Dutch", 5},
    {u"French", 1},
    {u"German", 3},
    {u"German (Reformed)", 70},
    {u"International English", 2},
    {u"Italian", 4},
    {u"Norwegian", 12},
    {u"Spanish", 8},
    {u"Swedish", 7},
    {u"Swiss German", 19},
    {u"U.S. English", 0},
};
constexpr std::size_t kEnglishLanguageRows = 24;

// Lower case for ASCII and the Latin-1 letters the tables use.
char16_t Fold(char16_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
    return c;
}

bool EqualsNoCase(std::u16string_view a, const char16_t* b) {
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
        if (b[i] == 0 || Fold(a[i]) != Fold(b[i])) return false;
    }
    return b[i] == 0;
}

template <std::size_t N>
int32_t FindLastRow(const NameRow (&rows)[N], std::u16string_view text) {
    for (std::size_t i = N; i-- > 0;) {
        if (EqualsNoCase(text, rows[i].name)) return rows[i].value;
    }
    return -1;
}

}  // namespace

bool TivraScanner::ParseColorName(std::u16string_view text, ZuColorSpec& color) const {
    color.Clear();
    if (text.size() == 1) {
        static constexpr struct {
            char16_t letter;
            int32_t index;
        } kLetters[] = {{'W', 1}, {'K', 2}, {'C', 4}, {'M', 5}, {'Y', 6}};
        for (const auto& l : kLetters) {
            if (Fold(text[0]) == Fold(l.letter)) {
                color.SetIndex(l.index);
                return true;
            }
        }
    }
    // A swatch of the document wins over the table.
    color.SetName(text.data(), text.size());
    if (document_.FindSwatch(text.data(), text.size()) != kInvalidUID) return true;
    const int32_t index = FindLastRow(kColorNames, text);
    if (index < 0) return false;
    color.SetIndex(index);
    return true;
}

bool TivraScanner::ParseStrokeName(std::u16string_view text, ZuStrokeSpec& stroke) const {
    const int32_t index = FindLastRow(kStrokeNames, text);
    if (index >= 0) {
        stroke = ZuStrokeSpec{};
        stroke.SetIndex(index);
        return true;
    }
    stroke = ZuStrokeSpec{};
    stroke.SetName(text.data(), text.size());
    return document_.FindStrokeStyle(text.data(), text.size()).style != kInvalidUID;
}

bool ParseLanguageName(UID& language, std::u16string_view text, const ZuDocument& document) {
    const int32_t code = FindLastRow(kLanguageNames, text);
    if (code >= 0) return document.FindLanguageByCode(code, language);
    return document.FindLanguage(PMString(text), true, language);
}

void GetLanguageTableName(char16_t* buffer, std::size_t capacity, UID language, const ZuDocument& document) {
    if (capacity == 0) return;
    buffer[0] = 0;
    int32_t code = 0;
    if (document.GetLanguageCode(language, code)) {
        for (std::size_t i = kEnglishLanguageRows; i < std::size(kLanguageNames); ++i) {
            if (kLanguageNames[i].value != code) continue;
            std::size_t n = 0;
            for (; kLanguageNames[i].name[n] != 0 && n + 1 < capacity; ++n) buffer[n] = kLanguageNames[i].name[n];
            buffer[n] = 0;
            return;
        }
    }
    document.GetLanguageName(language, buffer, capacity);
}
