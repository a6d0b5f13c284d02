// TivraScanner: the reader of Tivra tagged text, the system's own styled-text format. It
// reports the text, paragraph ends, style sheet tags, style definitions, the attribute
// changes of character and paragraph codes, and boxes and lines (BeginItem with a page item
// info and the item context, EndItem at a text box's "&te") to a scan agent.
//
// The format: text is a sequence of code points, a carriage return ends a paragraph. A tag is
// "<", codes, ">"; blanks, tabs and "x" between codes are ignored and a tag never spans a line.
// A style sheet tag is "@" name ":" (apply a paragraph style) or "@" name "=" (a style
// definition, whose codes follow up to the end of its line). The header codes "v" (version)
// and "e" (encoding) sit on the first line. Inside tags "\" escapes a character and "\#" gives
// one by its code.
//
// The scan is a pump: the lexer (NextEvent) makes one event ready, Scan hands it to the agent
// (after the error of that lexer call, if any, through ReportError). Errors are the reader
// errors of reader_errors.h; only the last lexer call's error survives in GetError after a
// scan. Attribute changes of codes are not announced: the agent reads the attributes it got
// in BeginText whenever text arrives, and text is always flushed before a tag is parsed.
//
// Input is read in runs of up to 4,096 code points; text reaches the agent in chunks of at
// most 1,023 units (two more for a final pair). Nothing of damaged input reads past a buffer:
// it ends as a normal scan with its errors reported. Host main thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "datalink/shared/link_tag.h"
#include "framework/document/hyperlink_info.h"
#include "framework/document/page_item_info.h"
#include "framework/files/zu_file.h"
#include "framework/story/attribute_sets.h"
#include "framework/text/text_encoding.h"
#include "framework/text/ustring.h"
#include "framework/story/text_faces.h"
#include "taggedtext/base/tagged_text_scanner.h"

class ZuTextStream;

// Style infos that a definition read from text names directly: itself, its based-on style
// (also the set's style, as SetBasedOnByName makes it) and its next style.
template <typename Info>
class TivraStyleInfo : public Info {
public:
    using Info::Info;
    void SetName(std::u16string_view name) {
        this->name_.SetString(name);
        this->name_.SetTranslatable(false);
    }
    void SetBasedOn(UID style) {
        this->basedOn_ = style;
        this->SetStyle(style);
    }
    void SetNextStyle(UID style) { this->next_ = style; }
};

// The reader error without a text in the list for a style that a style sheet tag or a "@"
// character style code names and the document lacks.
inline constexpr int32_t kTagErrStyleNotInDocument = 51;

// The reader error without a text in the list for a hyperlink source opened twice or closed
// while none is open.
inline constexpr int32_t kTagErrHyperlinkSourceMismatch = 52;

// The data tag code of "#": 'AmA' and 0x1A.
inline constexpr uint32_t kTivraDataTagCode = 0x416D411A;

// The name record of a hyperlink destination ("&Ya", "&Yp", "w"): the destination name, not
// translatable, and the page flag (1 for "&Yp"). HyperlinkDestination receives it as its
// ustring.
struct TivraDestinationRecord : ustring {
    uint8_t pageFlag = 0;
};

// What MapTivraControlCharacter makes of a control character below U+0020.
inline constexpr int32_t kTivraControlDropped = -1;
inline constexpr int32_t kTivraControlColumnBreak = -2;  // U+000B: break kind 1
inline constexpr int32_t kTivraControlPageBreak = -3;    // U+000C: break kind 3
// U+0009 and U+000D stay; U+0007 U+000A; U+000F U+2008; U+0010 U+2005; U+001D U+200B;
// U+001E U+0007; U+001F U+00AD; U+000B and U+000C are breaks; every other one is dropped.
int32_t MapTivraControlCharacter(int32_t codePoint);

// Box lists: the option an element of the list gives. Boxes by variant ("u" placed, "2" the
// full layout); an anchored box then skips its kind's layer option. Lines by variant; -1 past
// the last option of a line.
int32_t MapBoxOptionIndex(int32_t element, bool placed, bool full);
int32_t MapLineOptionIndex(int32_t element, bool placed);

// The letter codes of anchoring settings: the letter's place in its code string ("rcle",
// "tvb", "cfmpa", "cfmpbxhaltio"), either case; -1 for a letter not in it.
int32_t ParseLetterCodeRcle(char16_t letter);
int32_t ParseLetterCodeTvb(char16_t letter);
int32_t ParseLetterCodeCfmpa(char16_t letter);
int32_t ParseLetterCodeCfmpbxhaltio(char16_t letter);

// The text encoding of the digit of an "e" code: 0 Mac OS Roman, 1 Windows-1252, 8 UTF-16, 9
// UTF-8; any other digit keeps the current one.
ZuTextEncoding MapTivraEncodingCode(int32_t digit, ZuTextEncoding current);

class TivraScanner : public CTaggedTextScanner {
public:
    static constexpr int32_t kInputBufferSize = 4096;
    static constexpr int32_t kTagTextUnits = 32;
    static constexpr int32_t kMaxStyleNameUnits = 100;
    // Snapshots "&+" may hold at once; a push beyond is error 26 and pushes nothing.
    static constexpr int32_t kMaxAttributeStackDepth = 256;
    static constexpr int32_t kMaxGroupNumbers = 100;

    // The base, the style infos and the attribute base over the document; version 7, encoding
    // code 1.
    explicit TivraScanner(ZuDocument& document);
    ~TivraScanner() override;

    static constexpr int32_t kMaxTranslationSource = 4096;
    static constexpr int32_t kMaxTranslationTarget = 16384;
    // What one translation file may bring: beyond either, error 15 and the lines read stay.
    static constexpr int64_t kMaxTranslationFileBytes = 1 << 20;
    static constexpr int32_t kMaxFileTranslations = 100000;
    static constexpr int32_t kMaxMacroName = 256;
    static constexpr int32_t kMaxMacroBody = 4096;
    static constexpr int32_t kMaxMacroExpansion = 8192;
    // Macro slice numbers saturate here, so that no position overflows.
    static constexpr int32_t kMacroNumberLimit = 1000000;

    // Reads the stream to its end or to an agent's stopping answer; 0, or the nonzero answer
    // of the agent slot that stopped it (EndText is then not called).
    [[nodiscard]] int32_t Scan(ZuTextStream& input, ITagScannerAgent* agent) override;
    // Back to the start state: version, encoding code, translations, macros and the tag
    // switch as KeepInitialState recorded them, or as construction made them when nothing was
    // kept; then the base's.
    int32_t Reset() override;
    // Records the version, the encoding code, the translations, the macros and the tag switch
    // as they are now (after the tags-initialization scan), for every later Reset.
    void KeepInitialState();
    // Where "&tt" looks for translation files when the agent leaves the search to the reader
    // (empty: ZuFile::DefaultTivraFolders).
    void SetFolderProvider(ZuTivraFolderProvider provider) { folders_ = std::move(provider); }
    // Replaces the translation table by the lines of a translation file read from the stream
    // (a stream with line-end mode 1); the reader error, 0 when none.
    [[nodiscard]] int32_t LoadTranslations(ZuTextStream& stream, bool escapes);
    int32_t GetTranslationCount() const { return static_cast<int32_t>(translations_.entries.size()); }
    int32_t GetLongestTranslationSource() const { return translations_.longestSource; }
    // The longest target of the table (for checks against the limits).
    int32_t GetLongestTranslationTarget() const {
        uint32_t longest = 0;
        for (const TranslationTable::Entry& e : translations_.entries) longest = std::max(longest, e.targetLength);
        return static_cast<int32_t>(longest);
    }
    int32_t GetMacroCount() const { return static_cast<int32_t>(macros_.size()); }
    // Whether a macro expansion is being read (at most one ever is).
    bool IsExpanding() const { return expansionActive_; }
    // The translation whose source is longest among those that match the code points; false
    // when none does. For checks against the table.
    bool FindTranslation(const int32_t* codePoints, std::size_t count, std::u32string& source,
                         std::u32string& target) const;

    double GetVersion() const { return version_; }
    int32_t GetEncodingCode() const { return encodingCode_; }
    int32_t GetAttributeStackDepth() const { return static_cast<int32_t>(attributeStack_.size()); }
    // The origin offset that "&o" gives placed boxes; false when it is off.
    bool GetOriginOffset(double& x, double& y) const {
        x = origin_.activeX;
        y = origin_.activeY;
        return origin_.active;
    }
    // The first-baseline settings of "^f" for the next text box: kind and offset (points). The
    // next text box takes them as its first-baseline kind and offset, which its own options
    // may change.
    int32_t GetFirstBaselineKind() const { return firstBaselineKind_; }
    double GetFirstBaselineOffset() const { return firstBaselineOffset_; }

private:
    enum class Event : int32_t {
        kNone,
        kBegin,
        kText,
        kParagraphStyleDefined,
        kUnknownParagraphStyle,
        kCharacterStyleDefined,
        kUnknownCharacterStyle,
        kIgnoredDefinition,
        kBreak,
        kPageNumber,
        kItemBegin,
        kItemEnd,
        kGroup,
        kMasterSpread,
        kDataTag,
        kHiddenText,
        kHyperlinkDestination,
        kHyperlinkSource,
        kHostTaggedText,
        kEnd,
    };
    enum LexerState : int32_t { kInTag = 0, kStyleSheetPending = 1, kInText = 2 };
    enum DefinitionMode : int32_t {
        kModeText = 0,
        kModeParagraphStyle = 1,
        kModeCharacterStyle = 2,
        kModeIgnoredCharacterStyle = 3,
        kModeIgnoredHJ = 4,
        kModeHeaderLine = 5,
    };
    // ParseRealArgument flags.
    enum ArgumentFlags : int32_t {
        kArgPercent = 1,
        kArgRelative = 2,
        kArgUnitless = 4,
        kArgRangeError = 8,
        kArgStyleValue = 16,
    };
    // ParseRealArgument's answer.
    enum class Value : int32_t { kError, kSet, kKeep, kStyle };
    // ReadNumberArgument's and ReadStringArgument's answer.
    enum class Arg : int32_t { kError, kText, kStyle, kEndOfTag };
    using ListHandler = void (TivraScanner::*)(int32_t element, int32_t subElement);

    // ---- State (tivra_lexer.cpp) ----
    // full: construction, which also sets version, encoding code and the tables.
    void ResetState(bool full);
    void NextEvent();
    // Makes the text event ready, or ends a definition line; see tivra_lexer.cpp.
    void FlushPending();
    // The agent's calls for the ready event; nonzero stops the scan.
    int32_t DispatchEvent();
    void TakeAttributeBase();
    void UpdateCharacterBase();
    void SetTagText(std::u16string_view text);
    void AppendTagText(int32_t codePoint);
    void SetError(int32_t error) { error_ = error; }
    // Appends a text character, flushing when the buffer is full or at a return; true when a
    // text event became ready.
    bool PutTextChar(int32_t codePoint);

    // ---- Input (tivra_input.cpp) ----
    int32_t GetCode();
    void UngetCode();
    void EndInputRun();
    bool Refill();
    void ReDecodeInput();
    int64_t InputPosition() const { return consumedBefore_ + readPos_; }
    void SaveInputState();
    void RestoreInputState();
    void DropSavedInputState() { markActive_ = false; }

    // ---- Arguments (tivra_arguments.cpp) ----
    Arg ReadNumberArgument();
    Arg ReadStringArgument();
    // Up to a terminator (returned) or the end of input (-1).
    int32_t ReadTextUntil(std::u16string_view terminators);
    bool ParseArgumentList(ListHandler handler, char16_t open, char16_t close, char16_t separator, bool raw);
    Value ParseRealArgument(double& value, int32_t flags, double minimum, double maximum);
    Value ParseIntegerArgument(int32_t& value, int32_t flags, int32_t minimum, int32_t maximum);
    Value ReadIntegerArgument(int32_t& value, int32_t flags, int32_t minimum, int32_t maximum);
    // The character after "\" (already read); -1 when it gives nothing.
    int32_t ReadEscapedCharacter();
    int32_t ReadCharacterCode();
    bool ArgumentEquals(std::u16string_view text) const;
    bool ArgumentIsLetter(char16_t letter) const;
    void AppendArgument(int32_t codePoint, bool marked);
    void ClearArgument();
    // A code met a return or the end of input: errors 13 (return put back, tag ended) or 12.
    void LineOrInputEnd(int32_t c);
    // A code no table knows: its character joins the tag text, a ">" ends the tag, error 2.
    void UnknownCode(int32_t c);
    // The code after a prefix ("&", "*k", "*r") is none of its own: the tag text is the prefix
    // and "...", then as LineOrInputEnd or UnknownCode.
    void UnknownCodeAfter(const char16_t* prefix, int32_t c);

    // ---- Style sheet tags (tivra_style_sheets.cpp) ----
    // True when a style sheet tag was handled; false when the "@" is text.
    bool ParseStyleSheetTag();
    void ParseDefinitionPrefix(const std::u16string& name);
    // A quoted string of a definition prefix at a position (the extra); false, error 20, when
    // it is malformed or "$".
    bool ReadPrefixString(int32_t position);

    // ---- Codes (tivra_codes.cpp) ----
    void ParseTag();
    K2AttributeSetMgr& CharacterTarget();
    K2AttributeSetMgr& ParagraphTarget();
    K2AttributeSetMgr& CharacterBase() { return base_.CharacterHalf(); }
    K2AttributeSetMgr& ParagraphBase() { return base_.ParagraphHalf(); }
    void ParseFaceCode(int32_t c);
    void ParseTildeCode();
    void ParseSizeCode(int32_t c);
    void ParseScaleCode(int32_t which, double minimum);
    void ParseRealCode(ClassID cls, int32_t flags, double minimum, double maximum, double neutral);
    void ParseColorCode();
    void ParseFontCode(int32_t second);
    void ParseBooleanCode(ClassID cls);
    void ParseLanguageCode();
    void ParseCharacterStyleCode();
    void ParseApplyBaseCode();
    void ParseOpenTypeCode();
    void ParseHeaderCode(int32_t c);
    void ParseParagraphCode();
    void CutTagTextName(std::u16string_view code);
    // A setter's refusal is error 28.
    void CheckSet(bool ok);
    void HandleSpacing(int32_t element, int32_t subElement);
    void HandleTabStops(int32_t element, int32_t subElement);
    void HandleDropCap(int32_t element, int32_t subElement);
    void HandleKeepTogether(int32_t element, int32_t subElement);
    void HandleRule(int32_t element, int32_t subElement);
    void HandleOpenType(int32_t element, int32_t subElement);
    // "$" of a paragraph code: the base's real value, or the override removed.
    void SetRealFromBase(K2AttributeSetMgr& target, K2AttributeSetMgr& base, ClassID cls);

    // ---- Special characters and item codes (tivra_specials.cpp) ----
    void ParseEscape();
    // A character of an escape: with the no-break form it gets attribute 6948 for itself.
    void PutEscapedChar(int32_t codePoint, bool noBreak);
    void SetEscapeNoBreak();
    void ClearEscapeNoBreak();
    void ParseHiddenTextCode();
    void ParseHyperlinkCode();
    void ParseDestinationName(bool page);
    void ParseGroupCode();
    void ParseMasterSpreadCode(std::u16string_view code, bool page, bool first);
    void ParseOriginOffsetCode();
    void ParseTagModeCode();
    void PushAttributes();
    void PopAttributes();
    void ParseBoxEndCode();
    void ParseDataTag();
    void ParseRawDataTag();
    void ParseHostTaggedText();
    void ParseCaretCode();
    void ParseComment();
    void HandleHiddenText(int32_t element, int32_t subElement);
    void HandleHyperlinkSource(int32_t element, int32_t subElement);
    void HandleGroup(int32_t element, int32_t subElement);
    void HandleOriginOffset(int32_t element, int32_t subElement);
    void HandleTagMode(int32_t element, int32_t subElement);
    void HandleFirstBaseline(int32_t element, int32_t subElement);
    // Copies the argument into a fixed field of the link record: error 1 when it is empty and
    // required, 38 when it does not fit (at most capacity - 1 units).
    bool CopyRecordString(char16_t* field, std::size_t capacity, bool required);

    // ---- Boxes and lines (tivra_boxes.cpp) ----
    enum class BoxKind : int32_t { kText, kPicture, kEmpty, kLine };
    // "&tb", "&pb", "&nb", "&lb" and their variants, after the kind's two letters.
    void ParseBoxCode(BoxKind kind);
    void HandleBox(int32_t element, int32_t subElement);
    // Options 0-15, common to every kind.
    void ParseBoxOption(int32_t option, int32_t subElement);
    void ParseBoxPosition(int32_t subElement);
    void ParseBoxSize(bool height, int32_t subElement);
    void ParseAnchoringOption(int32_t subElement);
    void ParseWrapOption(int32_t subElement);
    void ParseFrameOption(int32_t subElement);
    void ParseTextBoxOption(int32_t option, int32_t subElement);
    void ParsePictureBoxOption(int32_t option, int32_t subElement);
    void ParseLineOption(int32_t option, int32_t subElement);
    // Label, label pairs, layer and object style name: the last options of every kind.
    void ParseBoxNames(int32_t which, int32_t subElement);
    // A colour element: "N" none, else a colour name (error 5).
    void ParseBoxColor(ZuColorSpec& color);
    // The box's start values (list start) and its finish (list end: defaults, origin offset,
    // size checks).
    void StartBox();
    void FinishBox();
    // The box's left becomes its relative x, the box moves to 0 and the mode becomes 2.
    void MakePositionRelative();
    // A trailing corner and reference digit ("TL1") taken from the text; false when none.
    bool TakeCornerSuffix(std::u16string& text);
    ZuPageItemInfo& BoxInfo();
    // Pushes the attributes and the definition mode; false (nothing pushed) at the bound.
    bool PushAttributeSnapshot();

    // ---- Translations (tivra_translations.cpp) ----
    struct TranslationTable {
        struct Entry {
            uint32_t source;  // offsets into codePoints
            uint32_t sourceLength;
            uint32_t target;
            uint32_t targetLength;
        };
        std::vector<int32_t> codePoints;
        std::vector<Entry> entries;
        // Entry indexes by the first code point of their source, longest source first and
        // equal lengths in the order added.
        std::unordered_map<int32_t, std::vector<uint32_t>> byFirst;
        std::array<bool, 256> startFlags{};
        int32_t longestSource = 0;
        std::size_t bytes = 0;
    };
    void ParseTranslationCode();
    void HandleTranslationEntry(int32_t element, int32_t subElement);
    // False when the table would pass its byte limit.
    bool AddTranslation(const std::vector<int32_t>& source, const std::vector<int32_t>& target);
    bool HasTranslationStart(int32_t codePoint) const;
    // At the start of a main input run: a matching source is skipped and its target becomes
    // the input (true); otherwise the run is cut before the next possible start.
    bool CheckTranslation();
    void LoadTranslationFile(std::u16string_view name, bool escapes, bool quiet);

    // ---- Macros (tivra_macros.cpp) ----
    struct Macro {
        std::vector<int32_t> name;
        std::vector<int32_t> body;
        int32_t separator = ',';
    };
    void ParseMacroDefinition();
    void ParseMacroCall(bool fromExpansion);
    void HandleMacroDefinition(int32_t element, int32_t subElement);
    void HandleMacroCall(int32_t element, int32_t subElement);
    // The newest macro of that name; null when none.
    const Macro* FindMacro(const std::vector<int32_t>& name) const;
    // Replaces every live reference to the argument in the expansion under construction, in one
    // pass; a result above 8,192 code points is error 36 and leaves the expansion unchanged.
    void SubstituteMacroArguments(int32_t number, const std::vector<int32_t>& argument);
    // A live reference at position i: its length and argument number (0 for an escape "!x"),
    // and the slice [first, last] it takes (1-based, 0 for the end); false after error 35.
    bool FindMacroReference(std::size_t i, std::size_t& length, int32_t& number, int32_t& first, int32_t& last,
                            bool& whole);
    // The argument text as code points.
    std::vector<int32_t> ArgumentCodePoints() const;

    // ---- Name tables (tivra_name_tables.cpp) ----
    bool ParseColorName(std::u16string_view text, ZuColorSpec& color) const;
    bool ParseStrokeName(std::u16string_view text, ZuStrokeSpec& stroke) const;

    ZuDocument& document_;
    ZuTextStream* input_ = nullptr;
    double version_ = 7.0;
    Event event_ = Event::kBegin;
    int32_t encodingCode_ = 1;

    // Main input: code points [0, count_); the run ends at runEnd_. consumedBefore_ counts the
    // code points consumed before the buffer start. While a mark is set, refills keep
    // everything from the mark on, so a rewind never leaves the buffer.
    std::vector<int32_t> input32_;
    int32_t readPos_ = 0;
    int32_t runEnd_ = 0;
    int32_t count_ = 0;
    int64_t consumedBefore_ = 0;
    bool atEnd_ = false;
    bool lastWasEnd_ = false;
    bool markActive_ = false;
    int64_t mark_ = 0;
    int32_t markLastChar_ = 0;
    // "e" re-decodes once per scan, before the first text event.
    bool reDecoded_ = false;
    bool textDelivered_ = false;

    LexerState lexerState_ = kInText;
    DefinitionMode definitionMode_ = kModeText;
    std::u16string tagText_;
    int32_t extra_ = 0;
    std::u16string plain_;
    std::u16string marked_;
    bool quoted_ = false;
    int32_t breakKind_ = 0;
    int32_t pageNumberKind_ = 0;
    bool escapeNoBreak_ = false;

    struct StackEntry {
        std::unique_ptr<ZuTextAttributeSnapshot> snapshot;
        DefinitionMode mode;
    };
    std::deque<StackEntry> attributeStack_;
    // Text boxes begun and not yet ended; "&te" without one is error 14.
    int32_t openTextBoxes_ = 0;
    TivraItemContext itemContext_;
    // The box being read: its kind and variant, and a line's options 2 and 3 as read (end
    // point, or angle and length when option 6 has "R").
    struct BoxState {
        BoxKind kind = BoxKind::kText;
        bool placed = false;
        bool full = false;
        double lineX = 0;
        double lineY = 0;
        bool lineXGiven = false;
        bool lineYGiven = false;
        // The sub-element of the last label pair's key.
        int32_t pairKey = -1;
    } box_;
    ZuPageItemInfo frameInfo_;
    ZuTextItemInfo textInfo_;
    ZuImageItemInfo imageInfo_;

    // Hidden text and hyperlinks: the code of the list being read ('b', 'e', 'x'), the item
    // number of "&Cb" and "&Yb", and whether the event carries its record.
    int32_t listCode_ = 0;
    int32_t itemNumber_ = 1;
    bool eventHasRecord_ = false;
    bool hiddenTextOpen_ = false;
    bool hyperlinkSourceOpen_ = false;
    plom_multitag hiddenRecord_{};
    ZuHyperlinkInfo hyperlink_;
    TivraDestinationRecord destination_;

    std::array<int32_t, kMaxGroupNumbers> groupNumbers_{};
    int32_t groupCount_ = 0;

    int32_t masterIndex_ = 0;
    bool masterPage_ = false;
    bool masterFirst_ = false;

    struct OriginState {
        double x = 0;
        double y = 0;
        double activeX = 0;
        double activeY = 0;
        bool active = false;
        bool stay = false;
        bool single = false;
    } origin_;

    uint32_t dataTagCode_ = 0;
    std::u16string dataText_;
    std::u16string hostTaggedText_;
    // Translations: the table, the target being read, and the entry under construction.
    TranslationTable translations_;
    std::vector<int32_t> target_;
    std::size_t targetPos_ = 0;
    bool targetActive_ = false;
    // Which source the last GetCode read: 0 main input, 1 translation target, 2 expansion.
    int32_t lastSource_ = 0;
    bool translationEscapes_ = false;
    std::vector<int32_t> entrySource_;
    std::vector<int32_t> entryTarget_;
    ZuTivraFolderProvider folders_;
    // The target state at a style sheet tag's mark.
    std::vector<int32_t> markTarget_;
    std::size_t markTargetPos_ = 0;
    bool markTargetActive_ = false;

    // Macros, newest last; the definition and the call under construction; the expansion
    // being read (at most one at a time).
    std::vector<Macro> macros_;
    Macro definition_;
    bool definitionTwo_ = false;
    std::vector<int32_t> work_;
    std::vector<uint8_t> workLive_;
    std::vector<bool> argumentGiven_;
    std::vector<int32_t> expansion_;
    std::size_t expansionPos_ = 0;
    bool expansionActive_ = false;
    bool markExpansionActive_ = false;
    std::size_t markExpansionPos_ = 0;

    // The state Reset returns to (KeepInitialState).
    struct KeptState {
        double version = 7.0;
        int32_t encodingCode = 1;
        bool tags = true;
        TranslationTable translations;
        std::vector<Macro> macros;
    };
    std::unique_ptr<KeptState> kept_;
    // The tag switch before the first "&d" since the kept state; -1 when "&d" has not changed it.
    int32_t tagsBeforeSwitch_ = -1;

    int32_t firstBaselineKind_ = 1;
    double firstBaselineOffset_ = 0;
    int32_t newBaselineKind_ = 1;
    double newBaselineOffset_ = 0;
    // A "^f" was read since the last text box, which takes its settings.
    bool firstBaselinePending_ = false;

    TivraStyleInfo<ZuParagraphStyleInfo> paragraphStyle_;
    TivraStyleInfo<ZuCharacterStyleInfo> characterStyle_;
    ZuTextAttributeMgr base_;

    // List handler state.
    struct SpacingState {
        double leftIndent = 0;
        bool leftGiven = false;
        double firstIndent = 0;
        bool firstGiven = false;
    } spacing_;
    struct TabState {
        TabStopTable table;
        TabStop stop;
        bool hasStop = false;
        bool single = false;
        bool remove = false;
        int32_t triple = 0;
    } tabs_;
    struct DropCapState {
        int32_t characters = 1;
        int32_t lines = 1;
        bool charactersSet = true;
        bool linesSet = true;
        bool charactersBase = false;
        bool linesBase = false;
        bool single = false;
    } dropCap_;
    struct KeepState {
        bool keep = true;
        bool all = false;
        int32_t start = 2;
        int32_t end = 2;
        bool startGiven = true;
        bool endGiven = true;
        bool removeAll = false;
        bool startBase = false;
        bool endBase = false;
    } keep_;
    struct RuleState {
        bool below = false;
        bool off = false;
        bool removeAll = false;
        double width = 1;
        int32_t type = 0;
        ZuStrokeSpec stroke;
        ZuColorSpec color;
        double tint = 1;
        double left = 0;
        double right = 0;
        double offset = 0;
        bool widthMode = false;
        // Elements removed by "$" (bit per element 0-7).
        uint32_t removed = 0;
    } rule_;
    struct OpenTypeState {
        ZuOpenTypeFeatureList given;
        ZuOpenTypeFeatureList base;
        bool fromBase = false;
    } openType_;
};

// The English name of a language of the table, else the language's own name (for the writer).
void GetLanguageTableName(char16_t* buffer, std::size_t capacity, UID language, const ZuDocument& document);
// A language by its name in the table (French, German or English), else by its name in the
// document (copied from the application when missing); false when neither knows it.
bool ParseLanguageName(UID& language, std::u16string_view text, const ZuDocument& document);
