// The text form of a link tag and the tagged-text import and export of the link attributes.
#include "datalink/plugin/link_tag_import_export.h"

#include <cstring>

#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_stream.h"
#include "host/core/unicode_class.h"

namespace {

// Turns a link tag into one line of comma-separated text and back, and offers that form to the
// host's tagged-text import and export. FormatLinkTag and ParseLinkTag go through the fields in
// the same order, with EscapeLinkTagField and ParseLinkTagField as each other's counterpart for
// free text. In LinkTagImportExport the host's ParseValue and WriteValue pass on to
// ImportLinkTagText and ExportLinkTagText, which find the tag through ITagData on their own boss.
// The cell variant changes only the tag names.
PMString Plain(std::u16string_view text) {
    PMString s(text);
    s.SetTranslatable(false);
    return s;
}

constexpr char16_t kSeparator = u',';
constexpr char16_t kEscape = u'\\';
constexpr int32_t kMaxSubfield = 32767;

// Key sources by their letters; index = KeySourceKind.
constexpr char16_t kKeySourceLetters[] = u"lgbfcud";
// Counts the letters without the array's closing NUL, so a search cannot match that NUL. A new
// letter needs this raised too.
constexpr int kKeySourceCount = 7;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The view points into the caller's buffer and is good only as long as that buffer; without a NUL
// it covers all N units.
template <std::size_t N>
std::u16string_view Bounded(const char16_t (&buffer)[N]) {
    std::size_t n = 0;
    while (n < N && buffer[n] != 0) ++n;
    return {buffer, n};
}

// Writes no NUL itself: the buffer must have been cleared before, as ParseLinkTag does with its
// local record.
template <std::size_t N>
void CopyField(char16_t (&buffer)[N], const std::u16string& text) {
    // The parser refuses a field of N units or more, so the NUL always fits.
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
}

// Whether a unit in export mode gets a "\" for the tagged-text reader.
bool NeedsTagEscape(char32_t c) {
    if (c == u'-' || c == u'.') return false;
    // Unicode classes "<" and ">" as math symbols, not punctuation, so they are named here.
    return c == u'<' || c == u'>' || UnicodeClass::IsPunctuation(c);
}

// A number as a whole: an optional sign and digits; saturates far outside int32.
bool ParseWholeNumber(std::u16string_view text, int64_t* value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // Refuses an empty text and a lone sign.
    if (i == text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        // Once the value reaches 2^40 further digits are checked but no longer added, so int64
        // cannot overflow. Twenty nines still come out far above 32,767 and are reported as a
        // range error, not as malformed text.
        if (v < (int64_t{1} << 40)) v = v * 10 + (text[i] - u'0');
    }
    *value = negative ? -v : v;
    return true;
}

// Returns the letter's index, which is the stored key source: "G" is lowered to "g" and gives 1.
// An unknown letter gives -1.
int KeySourceOfLetter(char16_t letter) {
    const char32_t lower = UnicodeClass::ToLower(letter);
    for (int k = 0; k < kKeySourceCount; ++k)
        if (kKeySourceLetters[k] == lower) return k;
    return -1;
}

}  // namespace

std::u16string EscapeLinkTagField(std::u16string_view text, bool exportMode) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size() && text[i] != 0; ++i) {
        const char16_t u = text[i];
        char32_t c = u;
        std::size_t units = 1;
        if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Joins the pair so that the punctuation test sees the whole character: D83D DE00
            // becomes U+1F600.
            c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
            continue;  // an unpaired surrogate has no text form
        }
        if (c < 0x20) continue;
        if (c == kEscape) {
            // The field's own escape, and in export mode the reader's escape of each of the two.
            out.append(exportMode ? u"\\\\\\\\" : u"\\\\");
            continue;
        }
        // In export mode a comma gets two escapes, this one and the field's own below. It is
        // written as "\\,", the tagged-text reader leaves "\,", and ParseLinkTagField then takes a
        // literal comma.
        if (exportMode && NeedsTagEscape(c)) out.push_back(kEscape);
        if (c == kSeparator) out.push_back(kEscape);
        out.append(text.substr(i, units));
        // Steps over the second half of a pair; the loop itself adds the other unit.
        i += units - 1;
    }
    return out;
}

int32_t ParseLinkTagField(std::u16string_view text, std::size_t* at, std::size_t capacity, bool emptyAllowed,
                          std::u16string* field) {
    field->clear();
    std::size_t i = *at;
    for (; i < text.size() && text[i] != kSeparator; ++i) {
        // Moves on to the escaped unit, which is then stored even if it is a comma, because the
        // loop's separator test has already passed. A "\" with nothing after it is refused.
        if (text[i] == kEscape && ++i == text.size()) return kLinkTagMalformed;
        // Holds the field to capacity - 1 units, counted after unescaping, so a 256-unit buffer
        // takes 255 and its NUL.
        if (field->size() + 1 >= capacity) return kLinkTagMalformed;
        field->push_back(text[i]);
    }
    if (field->empty() && !emptyAllowed) return kLinkTagMalformed;
    // Checks the unescaped units, so a "\" in front of a control character or half a surrogate
    // pair does not let it through.
    for (std::size_t k = 0; k < field->size(); ++k) {
        const char16_t u = (*field)[k];
        if (u < 0x20) return kLinkTagMalformed;
        if (IsHighSurrogate(u)) {
            if (k + 1 == field->size() || !IsLowSurrogate((*field)[k + 1])) return kLinkTagMalformed;
            ++k;
        } else if (IsLowSurrogate(u)) {
            return kLinkTagMalformed;
        }
    }
    *at = i;
    return kLinkTagImported;
}

// Six separators are written even when fields are empty, since the parser tells fields by
// position. Name "Shop", the price flag, key "A,1", key source 1, field "Price", subfield 2 and no
// price style give "Shop,p,A\,1,g,Price,2," outside export mode.
void FormatLinkTag(PMString* text, const plom_multitag& tag, bool exportMode) {
    std::u16string out = EscapeLinkTagField(Bounded(tag.ddName), exportMode);
    out += kSeparator;
    if (tag.flags & kTagFlagPrice) out += u'p';
    if (tag.flags & kTagFlagTagged) {
        out += u't';
        // Written only behind "t": a tag option without the tagged flag leaves no letter.
        if (tag.flags & kTagFlagTagOption) out += u'u';
    }
    out += kSeparator;
    out += EscapeLinkTagField(Bounded(tag.key), exportMode);
    out += kSeparator;
    // The range test guards the array index; 0 and values outside the table are written as "l".
    out += tag.keySource > 0 && tag.keySource < kKeySourceCount ? kKeySourceLetters[tag.keySource] : u'l';
    out += kSeparator;
    out += EscapeLinkTagField(Bounded(tag.fieldName), exportMode);
    out += kSeparator;
    // Zero and negative subfields leave the field empty, which ParseLinkTag reads back as 0.
    if (tag.subfield > 0) {
        const std::string digits = std::to_string(tag.subfield);
        out.append(digits.begin(), digits.end());
    }
    out += kSeparator;
    out += EscapeLinkTagField(Bounded(tag.priceStyle), exportMode);
    text->SetString(out);
    text->SetTranslatable(false);
}

int32_t ParseLinkTag(std::u16string_view text, plom_multitag* tag) {
    ClearTag(*tag);
    // Fields are gathered in a local record and copied out at the end, so a failure halfway leaves
    // the caller's tag cleared. Clearing this one supplies the NULs after the copied fields and
    // the zeros for fields left empty.
    plom_multitag read;
    ClearTag(read);
    std::u16string field;

    std::size_t at = 0;
    if (ParseLinkTagField(text, &at, kTagNameUnits, false, &field) != 0) return kLinkTagMalformed;
    CopyField(read.ddName, field);

    // The flags: the units up to the next separator, without escapes.
    if (at == text.size()) return kLinkTagNoFlagsSeparator;
    // Here at stands on the separator that ended the name, so the search starts one unit further
    // on.
    std::size_t next = text.find(kSeparator, at + 1);
    if (next == std::u16string_view::npos) return kLinkTagNoFlagsSeparator;
    for (std::size_t i = at + 1; i < next; ++i) {
        switch (text[i]) {
            case u'p': case u'P': read.flags |= kTagFlagPrice; break;
            case u't': case u'T': read.flags |= kTagFlagTagged; break;
            // Sets the tagged flag as well, so "u" alone is written back as "tu".
            case u'u': case u'U': read.flags |= kTagFlagTagged | kTagFlagTagOption; break;
            default: return kLinkTagMalformed;
        }
    }

    at = next + 1;
    if (ParseLinkTagField(text, &at, kTagNameUnits, true, &field) != 0) return kLinkTagMalformed;
    CopyField(read.key, field);
    const bool keyEmpty = field.empty();

    if (at == text.size()) return kLinkTagMalformed;
    next = text.find(kSeparator, at + 1);
    // The distance between the two separators is 1 for an empty field and 2 for a single letter;
    // more is refused.
    if (next == std::u16string_view::npos || next - at > 2) return kLinkTagMalformed;
    if (next - at == 2) {
        const int source = KeySourceOfLetter(text[at + 1]);
        if (source < 0) return kLinkTagMalformed;
        read.keySource = static_cast<int16_t>(source);
    }
    // Has to wait until the letter is known, because an empty key is allowed with the other key
    // sources. A missing letter leaves the source at 0 and is held to the same rule.
    if (read.keySource == kKeySourceTag && keyEmpty) return kLinkTagMalformed;

    at = next + 1;
    if (ParseLinkTagField(text, &at, kTagFieldUnits, false, &field) != 0) return kLinkTagMalformed;
    CopyField(read.fieldName, field);

    if (at == text.size()) return kLinkTagMalformed;
    next = text.find(kSeparator, at + 1);
    if (next == std::u16string_view::npos) return kLinkTagMalformed;
    if (next - at > 1) {
        int64_t subfield = 0;
        if (!ParseWholeNumber(text.substr(at + 1, next - at - 1), &subfield)) return kLinkTagMalformed;
        // A number that parses but lies outside the range has its own result: "0" and "-5" end
        // here, while "2x" is malformed.
        if (subfield < 1 || subfield > kMaxSubfield) return kLinkTagSubfieldRange;
        read.subfield = static_cast<int32_t>(subfield);
    }

    // The price style runs to the end of the text: a separator after it is not the text form.
    at = next + 1;
    // An escaped comma stays inside the style; an unescaped one stops the field early, and at then
    // falls short of the end.
    if (ParseLinkTagField(text, &at, kTagFieldUnits, true, &field) != 0 || at != text.size())
        return kLinkTagMalformed;
    CopyField(read.priceStyle, field);

    *tag = read;
    return kLinkTagImported;
}

// LinkTagImportExport

PMString LinkTagImportExport::GetLongTagName() const { return Plain(u"cZuDataLink"); }
PMString LinkTagImportExport::GetShortTagName() const { return Plain(u"czudl"); }

int32_t LinkTagImportExport::ParseValue(const PMString& value, IDataBase*) { return ImportLinkTagText(value); }

bool LinkTagImportExport::WriteValue(IPMStream* stream, bool, IDataBase*) const {
    // Encoding 0 is not kLinkTagExportUtf16, so the value goes out as UTF-8. The host's escape
    // argument has no effect, as the export form always carries its escapes.
    return ExportLinkTagText(stream, 0);
}

void LinkTagImportExport::GetLinkTagValueText(PMString* text) const {
    InterfacePtr<ITagData> data(const_cast<LinkTagImportExport*>(this), ITagData::kIID);
    plom_multitag tag;
    // Get comes last because it both fills the local tag and tells whether it is set.
    if (text == nullptr || !data || !data->Get(&tag)) return;
    FormatLinkTag(text, tag, false);
}

int32_t LinkTagImportExport::ImportLinkTagText(const PMString& text) {
    InterfacePtr<ITagData> data(this, ITagData::kIID);
    if (!data) return kLinkTagNoFlagsSeparator;
    plom_multitag tag;
    const int32_t result = ParseLinkTag(text.View(), &tag);
    if (result == kLinkTagImported) data->Set(&tag);
    return result;
}

PMIID LinkTagImportExport::GetDataInterface() const { return ITagData::kIID; }

ClassID LinkTagImportExport::GetAttributeClass() const { return kLinkTagTextAttrBoss; }

bool LinkTagImportExport::ExportLinkTagText(IPMStream* stream, int32_t encoding) const {
    InterfacePtr<ITagData> data(const_cast<LinkTagImportExport*>(this), ITagData::kIID);
    plom_multitag tag;
    if (stream == nullptr || !stream->IsWriting() || !data || !data->Get(&tag)) return false;
    PMString text;
    FormatLinkTag(&text, tag, true);
    if (encoding == kLinkTagExportUtf16) {
        for (char16_t unit : text.View()) {
            // The cast keeps the unit's 16 bits; neither a length nor a byte-order mark is written
            // around the text.
            auto value = static_cast<int16_t>(unit);
            stream->XferInt16(value);
        }
        return true;
    }
    // UTF-8, as the writer decodes values: a platform 8-bit set would turn every unit outside
    // it into another name, key or field.
    std::string bytes = text.GetUTF8String();
    // Succeeds only when the stream took every byte. The byte transfer serves reading too and
    // wants a writable pointer, hence the local copy.
    return stream->XferByte(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()) == bytes.size();
}

// CellLinkTagImportExport

PMString CellLinkTagImportExport::GetLongTagName() const {
    return Plain(u"tZuCellDataLink");
}
PMString CellLinkTagImportExport::GetShortTagName() const { return Plain(u"tzucdl"); }

REGISTER_IMPLEMENTATION(LinkTagImportExport, kLinkTagImportExportImpl)
REGISTER_IMPLEMENTATION(CellLinkTagImportExport, kCellLinkTagImportExportImpl)
