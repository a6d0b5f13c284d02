// The text form of a link tag, and the tagged-text import and export of the text and cell link
// attributes (interface 37633 on kLinkTagTextAttrBoss and kLinkTagCellAttrBoss).
//
// Text form: seven fields separated by ",":
//
// | # | field           | written as                              | read as                              |
// |---|-----------------|-----------------------------------------|--------------------------------------|
// | 1 | descriptor name | escaped text                            | 1 to 255 units                       |
// | 2 | flags           | "p" for bit 0; "t" for bit 1, then "u"  | p, t, u in either case (u: bits 1-2) |
// |   |                 | when bit 2 is also set                  | or nothing                           |
// | 3 | key             | escaped text                            | 0 to 255 units                       |
// | 4 | key source      | g b f c u d; "l" for 0 and any other    | one letter in either case, l for 0;  |
// |   |                 |                                         | none means 0; 0 needs a key          |
// | 5 | field name      | escaped text                            | 1 to 63 units                        |
// | 6 | subfield        | decimal when above 0, else nothing      | nothing, or 1 to 32,767              |
// | 7 | price style     | escaped text                            | 0 to 63 units, to the end of the text |
//
// The picture placement and flag bits 3 and 4 are not carried. In a field "\" makes the next
// unit literal; "," and "\" are written after one. Units below U+0020 and unpaired surrogates
// are dropped when writing and refused when reading, so that every tag read writes back as
// the same text. Export mode (the value inside a tagged-text tag, whose reader takes one "\"
// away) also puts a "\" before punctuation other than "-" and ".", and before "<" and ">".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datalink/shared/link_tag.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/text/attribute_tagged_text.h"

class IPMStream;

// Implementations of link tags in tagged text, the attribute reports and the paste fix-up.

// Results of reading the text form.
enum LinkTagImportResult : int32_t {
    kLinkTagImported = 0,
    kLinkTagNoFlagsSeparator = 1,  // fewer than two separators, or no ITagData on the boss
    kLinkTagSubfieldRange = 2,     // a subfield outside 1 to 32,767
    kLinkTagMalformed = 3,         // anything else that is not the text form
};

// The encoding ExportLinkTagText writes as UTF-16 units; every other one is UTF-8 bytes.
inline constexpr int32_t kLinkTagExportUtf16 = 4;

// Escapes one field's text (up to its first NUL).
std::u16string EscapeLinkTagField(std::u16string_view text, bool exportMode);

// Reads one field from text at *at, up to the first unescaped "," or the end: 0 with *at on
// that "," (or the end), or kLinkTagMalformed when the field would reach capacity units, ends
// in "\", is empty where it may not be, or holds a unit below U+0020 or an unpaired surrogate.
[[nodiscard]] int32_t ParseLinkTagField(std::u16string_view text, std::size_t* at, std::size_t capacity,
                                        bool emptyAllowed, std::u16string* field);

// The text form of a tag; the string is marked not to be translated.
void FormatLinkTag(PMString* text, const plom_multitag& tag, bool exportMode);

// Reads the text form into *tag (zeroed first; left zeroed unless the result is 0).
[[nodiscard]] int32_t ParseLinkTag(std::u16string_view text, plom_multitag* tag);

// 37633 as the link attributes carry it: the host's operations 3, 4, 6 and 9, and the link
// attribute's own operations 5, 7 and 8 ("op N" is the host interface's Nth slot).
class IAttrImportExport : public ITaggedTextAttribute {
public:
    // op 5: the tag's text form (not export mode) when the boss's tag is set; else text is kept.
    virtual void GetLinkTagValueText(PMString* text) const = 0;
    // op 6: reads the text form and sets the boss's tag; a LinkTagImportResult, the tag kept
    // unless the result is 0.
    virtual int32_t ImportLinkTagText(const PMString& text) = 0;
    // op 7: the interface that holds the attribute's data (ITagData).
    virtual PMIID GetDataInterface() const = 0;
    // op 8: kLinkTagTextAttrBoss, for the cell attribute too.
    virtual ClassID GetAttributeClass() const = 0;
    // op 9: when the stream is writing and the boss's tag is set, the export-mode text form,
    // as UTF-16 units for kLinkTagExportUtf16, else as UTF-8 bytes; true when it wrote.
    virtual bool ExportLinkTagText(IPMStream* stream, int32_t encoding) const = 0;
};

class LinkTagImportExport : public CPMUnknown<IAttrImportExport> {
public:
    explicit LinkTagImportExport(IPMUnknown* boss) : CPMUnknown(boss) {}

    PMString GetLongTagName() const override;
    PMString GetShortTagName() const override;
    // The host's reader hands the value here; the database is not needed.
    int32_t ParseValue(const PMString& value, IDataBase* db) override;
    // The host's writer decodes values as UTF-8: the export-mode text form as UTF-8 bytes.
    bool WriteValue(IPMStream* stream, bool escaped, IDataBase* db) const override;

    void GetLinkTagValueText(PMString* text) const override;
    int32_t ImportLinkTagText(const PMString& text) override;
    PMIID GetDataInterface() const override;
    ClassID GetAttributeClass() const override;
    bool ExportLinkTagText(IPMStream* stream, int32_t encoding) const override;
};

class CellLinkTagImportExport final : public LinkTagImportExport {
public:
    explicit CellLinkTagImportExport(IPMUnknown* boss) : LinkTagImportExport(boss) {}

    PMString GetLongTagName() const override;
    PMString GetShortTagName() const override;
};
