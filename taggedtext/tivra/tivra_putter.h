// TivraPutter: the writer of Tivra tagged text. It writes story ranges as the header, style
// definitions, paragraph style tags, tags of character and paragraph codes and the text with its
// escapes, in the form the Tivra reader (tivra_scanner.h) reads back to the same text, styles and
// attributes.
//
// Codes are grouped into tags: the attribute codes written between BeginCodeGroup and
// EndCodeGroup share one tag ("<BIz12c"Red">") unless flag 0x10 gives each its own; codes written
// outside a group (escapes, specials) each get their own. A code's arguments in parentheses keep
// their positions: a left-out element still gets its comma.
//
// What the reader cannot give back is left out, each case on purpose: numbers past three
// decimals are rounded, characters the host ignores and controls outside the escape table are
// dropped, half a surrogate pair is written as U+FFFD, a character whose byte would complete
// a UTF-8 sequence in an 8-bit destination is written by code, underline with word underline and all caps
// with small caps write neither letter of the pair. Page items are box codes (tivra_putter_items.cpp)
// in the reader's element order; a threaded story goes with the first of its frames put, and
// items nested deeper than 64 end the put with error 1. Host main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>

#include "framework/story/attribute_sets.h"
#include "taggedtext/base/tagged_text_putter.h"

class ZuCAttrRun;
class ZuPageItemInfo;
struct ZuBounds;
class ZuStory;
struct ZuColorSpec;
struct ZuStrokeSpec;

class TivraPutter : public CTaggedTextPutter {
public:
    // Flag bits of this writer (with the base's 0x8, 0x400 and 0x800):
    // the header even under flag 0x8;
    static constexpr int32_t kFlagHeader = 0x2;
    static constexpr int32_t kFlagHeaderToo = 0x4;
    // every code in its own tag, a paragraph style code at every paragraph, and resets of the
    // previous character attributes before a paragraph or character style change;
    static constexpr int32_t kFlagEveryCode = 0x10;
    // values equal to their defaults left out;
    static constexpr int32_t kFlagCompact = 0x20;
    // the first paragraph's, the first character run's attributes count as already in force;
    static constexpr int32_t kFlagFirstParagraphInForce = 0x80;
    static constexpr int32_t kFlagFirstRunInForce = 0x100;
    // attribute and item codes only, no text;
    static constexpr int32_t kFlagNoText = 0x800000;
    // item positions as they are, not relative to the item's parent;
    static constexpr int32_t kFlagAbsolutePositions = 0x10000000;
    // font names in the host's second (native) form.
    static constexpr int32_t kFlagNativeFontNames = 0x40000000;

    // The putter error when the runs of a range cannot be iterated, and when page items nest
    // deeper than kMaxItemDepth (an inline frame that shows its own story, for one).
    static constexpr int32_t kErrorNoRuns = 1;
    static constexpr int32_t kMaxItemDepth = 64;
    // Text is read from the story in pieces of this many units.
    static constexpr int32_t kTextChunkUnits = 128;

    // The base with the capacity (-1: 256 units); the encoding stays the base's Windows-1252
    // until the caller sets another.
    explicit TivraPutter(int32_t capacity);
    ~TivraPutter() override;

    // Each writes the header first (unless flag 0x8 without 0x2 or 0x4), then the base's job.
    int32_t PutStory(ZuStory& story, int32_t start, int32_t end, ITagPutterAgent* agent) override;
    int32_t PutItem(const ZuPageItem& item, ITagPutterAgent* agent) override;
    int32_t PutChildItems(IZuPageItemIterator& items, ITagPutterAgent* agent) override;
    // "@" name "=", the definition prefix, the style's codes and a return; nothing for the
    // document's default styles.
    int32_t PutCharacterStyleDefinition(ZuCharacterStyleInfo& style) override;
    int32_t PutParagraphStyleDefinition(ZuParagraphStyleInfo& style) override;
    // The pass over the paragraphs and character runs of [start, end).
    int32_t PutStoryText(ZuStory& story, int32_t start, int32_t end) override;
    // The base's dispatch, then the begin code of the hyperlink whose source is the item.
    int32_t PutPageItem(const ZuPageItem& item) override;
    // Collecting pass: the group origin and the text frame's story styles; writing pass: the
    // box code ("&tb" with the story and "&te", "&pb", "&lb", "&nb"), or for a group its
    // children and "&g" with each child's distance back from it.
    int32_t PutTextFrame(const ZuPageItem& item) override;
    int32_t PutGraphicFrame(const ZuPageItem& item) override;
    int32_t PutOtherItem(const ZuPageItem& item) override;
    int32_t PutUnassignedFrame(const ZuPageItem& item) override;
    int32_t PutGroup(const ZuPageItem& item) override;

    // The header's encoding digit: 0 Mac OS Roman, 1 Windows-1252, 2 ASCII, 9 UTF-8, 8 others.
    static int32_t EncodingDigit(ZuTextEncoding encoding);

protected:
    // ---- Output primitives ----
    void PutAscii(std::string_view text);
    void BeginCodeGroup();
    void EndCodeGroup();
    // "<" unless the group's tag is open, then the code text as it is.
    void BeginCode(std::string_view code);
    // ">" unless codes are being combined.
    void EndCode();
    void PutCode(std::string_view code);
    // The code, ":", a return, the tag end: a break the reader takes with the return.
    void PutBreakCode(std::string_view code);
    // A list: "(", elements each after a "," but the first, ")".
    void BeginList();
    void NextElement();
    void EndList();
    // Characters below U+0020 dropped; escaped: a backslash before '"' and '\', and unquoted
    // also before ':', '=' and '>'; quoted: between double quotes.
    void PutTagString(std::string_view text, bool quoted, bool escaped);
    void PutTagStringW(std::u16string_view text, bool quoted, bool escaped);
    // A style name: controls dropped, the group separator U+E00B as "|", a backslash before
    // '"', '\' and '|', and unquoted also before ':', '=' and '>'.
    void PutTivraStyleName(std::u16string_view name, bool quoted);
    void PutTagInteger(int64_t value);
    // At most three decimals, trailing zeros and point dropped, no unit.
    void PutTagNumber(double value);
    // With flag 0x20 nothing when the value equals the default.
    void PutCodeUnlessDefault(std::string_view code, double value, double defaultValue);
    void PutStringUnlessDefault(std::u16string_view text, std::u16string_view defaultText);
    // The language's English name from the reader's table, else its own name; quoted.
    void PutLanguageName(UID language, ZuDocument& document);
    // W, K, C, M, Y for the built-in colours 1, 2, 4, 5, 6 when letters are allowed, else the
    // quoted, escaped name. False, nothing written, for a colour with neither.
    bool PutColorName(const ZuColorSpec& color, bool letters);
    void PutStrokeTypeName(const ZuStrokeSpec& stroke);

    // ---- Attribute codes (tivra_putter_attributes.cpp) ----
    // The codes that take a reader from the previous character attributes (none: from nothing)
    // to the current ones; the paragraph base stands in for what the current set lacks.
    void PutCharacterAttributes(K2AttributeSetMgr& current, K2AttributeSetMgr* previous,
                                K2AttributeSetMgr* paragraphBase);
    void PutParagraphAttributes(K2AttributeSetMgr& current, K2AttributeSetMgr* previous);

    // ---- Text pass ----
    // "@", the style ("" default, "$" Normal, else its name), ":"; whether a style was named.
    bool PutParagraphStyleCode(const ZuParagraphAttributeMgr& paragraph);
    // "<@...>"; whether a style was named.
    bool PutCharacterStyleCode(const ZuCharacterAttributeMgr& character, const ZuParagraphAttributeMgr& paragraph);
    void PutRunText(ZuStory& story, const ZuCAttrRun& run, int32_t from, int32_t to);
    void PutTextCharacter(int32_t c, int32_t startPosition);
    void PutCharacterCode(int32_t codePoint);
    void PutPageNumberChars(const ZuCAttrRun& run, int32_t count);
    void PutSectionMarkers(int32_t count);
    void PutTextAnchors(ZuStory& story, int32_t from, int32_t to);
    void PutHyperlinkStart();
    // Begin (or end) code of the hyperlink; a begin code only for a hyperlink with a page or
    // a name.
    void PutHyperlinkSource(ZuDocument& document, UID hyperlink, bool begin, bool anchored);

    // ---- Item codes (tivra_putter_items.cpp) ----
    // The box code's name, position, size and the common elements up to the wrap offsets;
    // the labels, layer and object style, ")" and the tag end.
    void PutItemHeader(const ZuPageItem& item, const ZuPageItemInfo& info, bool anchored, std::string_view code,
                       bool pictureOption);
    void PutItemTail(const ZuPageItem& item, const ZuPageItemInfo& info, bool anchored);
    // Collecting pass: lowers the group origin to an unanchored item's left and top edges.
    void CollectItemBounds(const ZuPageItem& item, const ZuPageItemInfo& info, bool anchored);

private:
    // Element primitives of the box codes: a sub-list's own comma count keeps the list's.
    void BeginSubList();
    void NextSubElement();
    void EndSubList();
    // A sub-list of four side values (top, left, bottom, right), unset ones left empty.
    void PutSideList(double top, double left, double bottom, double right);
    // A number element (unset: 0 without a base and 0x20, else empty; 0 left out under 0x20
    // without a base); a percentage (0-1 written as 0-100).
    void PutNumberValue(double value);
    void PutPercentValue(double value);
    // "n" for the built-in colour 0 (none), a letter or the quoted name; nothing when unset.
    void PutBoxColor(const ZuColorSpec& color);
    // The item's position bounds: in its page's coordinates, or its own under 0x10000000.
    ZuBounds ItemPosition(const ZuPageItem& item, const ZuPageItemInfo& info) const;
    void PutAnchoring(const ZuPageItem& item);
    void PutWrap(const ZuPageItemInfo& info);
    void PutFrame(const ZuPageItemInfo& info);
    void PutBoxLineEnds(const ZuPageItemInfo& info);
    // The frame's story once per pass (a threaded story with its first frame put).
    void PutFrameStory(const ZuPageItem& item);
    int32_t PutLineOrEmptyBox(const ZuPageItem& item, bool line);

    // Header pending for this job: written by the first output of the job.
    void PutHeaderIfPending();
    void ResetJobState();

    bool itemHasBase_ = false;
    bool combining_ = false;
    bool tagOpen_ = false;
    int32_t listCount_ = 0;
    int32_t subListCount_ = 0;
    int32_t originState_ = 0;
    double originX_ = 0;
    double originY_ = 0;
    int32_t groupItemCount_ = 0;
    bool headerPending_ = false;
    int32_t itemDepth_ = 0;
    // The text models whose stories were written in the collecting and in the writing pass.
    std::set<const void*> storiesPut_[2];
    // Keeps literal 8-bit output from forming UTF-8 sequences.
    Utf8LookalikeGuard utf8Guard_;
    void EndLiteral() { utf8Guard_.Note('<', encoding_); }
};
