// InDesignTagScanner: the reader of the host's tagged text. It reports the text, with the
// paragraph and character styles and text attributes its tags set, to a scan agent.
//
// It recognizes the encoding header, style tags (with style groups), table, row and cell tags,
// characters given by code ("<0x00E9>"), definitions in the header (style, colour and stroke
// tables, which it skips: the styles the text names must already be in the document), and
// every text attribute that the host's attribute registry names, whose values the attribute
// objects parse themselves. What it meets that it does not know it reports through the agent's
// ReportError and skips (warnings 2 and 46); everything else that goes wrong ends the scan with
// a reader error (reader_errors.h), which Scan returns; a font, colour or language that an
// attribute names and the document lacks ends it with "No such font", "No such color" or "No
// such language".
//
// Style names: a "\:" separates style groups, "\\\:" is a colon inside a name, and a plain ":"
// separates groups only after at least two units of the group's name ("Heads:Title"); a name
// of more than 255 units is not applied, the rest of its tag is skipped and warning 46 is
// reported. Cells are read inside their CellStart and CellEnd tags, at most 32 deep (deeper
// ends the scan with error 1). A coded character is taken when it is a Unicode scalar value
// and either at least U+0020, a control character that plain text keeps (3, 7, 8, 9, 10, 13,
// 24; any with flag 4) or one of the host's own specials.
//
// The encoding header is accepted only at the start of the first text after a Reset; the
// attributes carry over from one scan to the next. Host main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/pm_string.h"
#include "taggedtext/base/tagged_text_scanner.h"

class TagKeywordMap;

class InDesignTagScanner : public CTaggedTextScanner {
public:
    static constexpr int32_t kMaxTagNameUnits = 56;
    static constexpr int32_t kMaxStyleNameUnits = 255;
    static constexpr int32_t kMaxCellDepth = 32;

    // The base over the document, then the process's keyword map (built on first use).
    explicit InDesignTagScanner(ZuDocument& document);
    ~InDesignTagScanner() override;

    // BeginText, the input read to its end (or until an error or a stopping agent answer),
    // then EndText in every case; the reader error or the agent's stopping answer, 0 when the
    // whole input was read.
    [[nodiscard]] int32_t Scan(ZuTextStream& input, ITagScannerAgent* agent) override;
    // The header state back to nothing read, then the base's reset.
    int32_t Reset() override;

private:
    struct TagRecord {
        uint32_t kind = 0;
        int32_t length = 0;
        char16_t name[kMaxTagNameUnits];
    };
    // A unit of a style name as read: escaped ("\x") or not.
    struct StyleUnit {
        int32_t codePoint;
        bool escaped;
    };

    // Reads until the end of input, an error, or a tag of the stop kind (whose rest stays in
    // the input); true when the stop tag was met.
    bool ParseUntil(uint32_t stopKind);
    // After "<": the tag's name and kind; false with the error set, or with only a warning
    // (the name read so far, offending character included, is in the record).
    bool ReadTagName(TagRecord& tag);
    void HandleTag(const TagRecord& tag);
    void HandleEncodingHeader(const TagRecord& tag, bool hasValue);
    void HandleStyle(bool paragraph, bool hasValue);
    void HandleCell();
    void HandleCharacterCode(const TagRecord& tag);
    void HandleAttribute(uint32_t kind, bool hasValue);
    // The code point a name "0x..." gives; false with a warning (not a code) or an error.
    bool ParseCharacterCode(const TagRecord& tag, int32_t& codePoint);
    // The style name of a tag's value into styleName_ (groups separated by U+E00B); false
    // when it is not to be applied (an error set, or a warning for a name too long).
    bool ReadStyleName();
    // The rest of a value up to its ">" into valueText_; false with error 12 at the end.
    bool ReadAttributeValue();
    // Skips to the ">" that closes the tag, counting nested tags; error 12 at the end.
    void SkipTagRest();
    void SkipLineEnds();
    // Appends text, flushing after a paragraph return or when the buffer is full.
    void PutTextChar(int32_t codePoint);
    int32_t ReadChar();

    std::shared_ptr<const TagKeywordMap> keywords_;
    PMString valueText_;
    ZuTextStream* input_ = nullptr;
    int32_t warning_ = 0;
    int32_t headerState_ = 0;
    int32_t cellDepth_ = 0;
    // The last character put in this step was a paragraph return.
    bool putReturn_ = false;
    std::u16string value_;
    std::vector<StyleUnit> styleUnits_;
    std::u16string styleName_;
};
