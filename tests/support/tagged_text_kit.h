// The test kit of the tagged-text translators, for the tests, fuzz targets and benchmarks of
// every reader and writer (no GoogleTest): a recording scan agent, a collecting put agent,
// byte and UTF-16 streams of tagged text, and golden event logs with a readable diff.
//
// Canonical lines. The recording scan agent writes one line per call, the slot's name and its
// arguments: text in double quotes with '"' and '\' escaped and every character outside
// printable ASCII as \u{XXXX} (a surrogate pair as its code point); attribute sets as
// [style]{name=value,...} (style paths with their groups joined by "::", [] for no style,
// overrides in class order, each by its registry name and its value). Text lines end with the paragraph (P=) and
// character (C=) attributes in force when the text came. Example:
//
//     BeginText
//     Text "Price \u{20AC}" P=[[Basic Paragraph]]{} C=[[No character style]]{fillcolor=Red}
//     ReportError 2 "Foo" 0
//     EndText
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/tagged/tag_agents.h"
#include "framework/text/text_encoding.h"
#include "host/core/ids.h"

class AttributeBossList;
class IDataBase;
class IPMUnknown;
class K2AttributeSetMgr;
class ZuMemoryStreamAgent;
class ZuTextStream;

// ---- Canonical text -------------------------------------------------------------------------

// Text as a canonical line writes it, in double quotes.
std::string QuoteTaggedText(std::u16string_view text);
// An attribute's value as the canonical lines write it (by the value interface it carries;
// UIDs of swatches, fonts and languages by name, other UIDs as #n).
std::string DescribeAttributeValue(IDataBase* db, const IPMUnknown* attribute);
// A list of overrides as {name=value,...}.
std::string DescribeAttributes(IDataBase* db, const AttributeBossList* list);
// One half of an attribute manager as [style]{overrides}.
std::string DescribeAttributeSet(const K2AttributeSetMgr& attributes);
// A box as BeginItem receives it: the info's kind, shape and bounds, every other field of the
// info that is set (name=value, numbers with at most four decimals), then after "|" the fields
// of the item context that differ from a fresh record, the anchoring as the fields that differ
// from cleared settings.
std::string DescribeItem(const ZuPageItemInfo& item, const TivraItemContext& context);

// ---- Recording scan agent -------------------------------------------------------------------

enum class ScanSlot : int32_t {
    kBeginText = 1, kEndParagraph, kParagraphAttributesChanged, kCharacterAttributesChanged, kSpecialCharacter,
    kReportError, kEndText, kText, kHostTaggedText, kTaggedData, kBeginItem, kEndItem, kDefineCharacterStyle,
    kDefineParagraphStyle, kMasterSpread, kHiddenText, kItemGroup, kResolveFileReference, kHyperlinkDestination,
    kHyperlinkSource, kTableStart, kTableEnd, kRowStart, kRowEnd, kCellStart, kCellEnd,
};
inline constexpr int32_t kScanSlotCount = 27;  // slot 0, the destructor, answers nothing
const char* ScanSlotName(ScanSlot slot);

class RecordingScanAgent : public ITagScannerAgent {
public:
    enum class Mode {
        kLines,     // a canonical line per call
        kCountOnly, // the calls and text units counted, nothing kept (benchmarks)
    };
    explicit RecordingScanAgent(Mode mode = Mode::kLines) : mode_(mode) {}

    // What a slot answers: the value on every call (call 0), or on its k-th call (from 1)
    // only; later settings win. Every slot answers 0 unless told.
    void SetResult(ScanSlot slot, int32_t result, int32_t onCall = 0);
    // Forget the recorded calls and text (the results stay).
    void Clear();

    const std::vector<std::string>& Lines() const { return lines_; }
    // The lines, each ended by "\n".
    std::string Log() const;
    // Every unit delivered through Text, in order.
    const std::u16string& DeliveredText() const { return text_; }
    const std::vector<int32_t>& TextChunkSizes() const { return chunks_; }
    int32_t Calls(ScanSlot slot) const { return calls_[static_cast<std::size_t>(slot)]; }
    int64_t TextUnits() const { return units_; }

    int32_t BeginText(ZuTextAttributeMgr& attributes) override;
    int32_t EndParagraph(ZuTextAttributeMgr& attributes) override;
    int32_t ParagraphAttributesChanged(ZuTextAttributeMgr& attributes) override;
    int32_t CharacterAttributesChanged(ZuTextAttributeMgr& attributes) override;
    int32_t SpecialCharacter(int32_t& codePoint) override;
    int32_t ReportError(int32_t error, const char16_t* tagText, int32_t value) override;
    int32_t EndText(ZuTextAttributeMgr& attributes) override;
    int32_t Text(const char16_t* units, int32_t count) override;
    int32_t HostTaggedText(const char16_t* text, int32_t length, int32_t flag) override;
    int32_t TaggedData(uint32_t code, const char16_t* text, int32_t length) override;
    int32_t BeginItem(const ZuPageItemInfo& item, TivraItemContext& context) override;
    int32_t EndItem(TivraItemContext& context) override;
    int32_t DefineCharacterStyle(ZuCharacterStyleInfo& style, bool notInDocument) override;
    int32_t DefineParagraphStyle(ZuParagraphStyleInfo& style, bool notInDocument) override;
    int32_t MasterSpread(int32_t index, bool first, bool second) override;
    int32_t HiddenText(const plom_multitag* condition, int32_t value) override;
    int32_t ItemGroup(const int32_t* numbers, int32_t count) override;
    int16_t ResolveFileReference(URI& resolved, const ustring& fileName) override;
    int32_t HyperlinkDestination(const ustring& name) override;
    int32_t HyperlinkSource(const ZuHyperlinkInfo* hyperlink, int32_t number) override;
    int32_t TableStart() override;
    int32_t TableEnd() override;
    int32_t RowStart() override;
    int32_t RowEnd() override;
    int32_t CellStart() override;
    int32_t CellEnd() override;

private:
    struct Rule {
        ScanSlot slot;
        int32_t result;
        int32_t onCall;
    };
    // Counts the call, keeps the line (in kLines mode) and gives the slot's answer.
    int32_t Record(ScanSlot slot, const std::string& arguments);
    std::string Attributes(bool paragraph, bool character) const;

    Mode mode_;
    std::vector<Rule> rules_;
    std::vector<std::string> lines_;
    std::u16string text_;
    std::vector<int32_t> chunks_;
    int32_t calls_[kScanSlotCount] = {};
    int64_t units_ = 0;
    // The scanner's attributes, from BeginText on (they outlive the scan's calls).
    ZuTextAttributeMgr* attributes_ = nullptr;
};

// ---- Collecting put agent -------------------------------------------------------------------

enum class PutSlot : int32_t {
    kBeginStory = 1, kParagraphAttributes, kCharacterAttributes, kBeginItem, kEndItem, kEndStory, kSkipRun, kPutText,
};
inline constexpr int32_t kPutSlotCount = 9;
const char* PutSlotName(PutSlot slot);

class CollectingPutAgent : public ITagPutterAgent {
public:
    // What a slot answers, as RecordingScanAgent::SetResult (SkipRun: nonzero is true;
    // EndStory answers nothing). Every slot answers 0 (false) unless told.
    void SetResult(PutSlot slot, int32_t result, int32_t onCall = 0);
    // PutText fails with the error on its k-th call (from 1); that call's text is not kept.
    void FailPutTextOnCall(int32_t call, int32_t error) { SetResult(PutSlot::kPutText, error, call); }
    void Clear();

    // The text of every PutText call that answered 0, concatenated.
    const std::u16string& Output() const { return output_; }
    // The unit count of every PutText call, the failing ones included.
    const std::vector<int32_t>& ChunkSizes() const { return chunks_; }
    // A canonical line per call: slot name, then "P=" or "C=" attributes, the item's UID, the
    // run's range and kind, or the unit count.
    const std::vector<std::string>& Lines() const { return lines_; }
    int32_t Calls(PutSlot slot) const { return calls_[static_cast<std::size_t>(slot)]; }

    int32_t BeginStory() override;
    int32_t ParagraphAttributes(ZuParagraphAttributeMgr& attributes) override;
    int32_t CharacterAttributes(ZuCharacterAttributeMgr& attributes) override;
    int32_t BeginItem(const ZuPageItem& item) override;
    int32_t EndItem(const ZuPageItem& item) override;
    void EndStory() override;
    bool SkipRun(ZuCAttrRun& run) override;
    int32_t PutText(const char16_t* units, int32_t count) override;

private:
    struct Rule {
        PutSlot slot;
        int32_t result;
        int32_t onCall;
    };
    int32_t Record(PutSlot slot, const std::string& arguments);

    std::vector<Rule> rules_;
    std::vector<std::string> lines_;
    std::u16string output_;
    std::vector<int32_t> chunks_;
    int32_t calls_[kPutSlotCount] = {};
};

// ---- Streams --------------------------------------------------------------------------------

// Byte forms of tagged text. 8-bit forms give a code point the code page lacks as "?".
enum class TaggedTextForm {
    kWindows1252,
    kMacRoman,
    kUtf8,
    kUtf8Bom,
    kUtf16Le,
    kUtf16LeBom,
    kUtf16Be,
    kUtf16BeBom,
};
const char* TaggedTextFormName(TaggedTextForm form);
inline constexpr TaggedTextForm kTaggedTextForms[] = {
    TaggedTextForm::kWindows1252, TaggedTextForm::kMacRoman,   TaggedTextForm::kUtf8,    TaggedTextForm::kUtf8Bom,
    TaggedTextForm::kUtf16Le,     TaggedTextForm::kUtf16LeBom, TaggedTextForm::kUtf16Be, TaggedTextForm::kUtf16BeBom,
};
std::string EncodeTaggedText(std::u16string_view text, TaggedTextForm form);
// The encoding a stream over the form's bytes starts in (the stream then detects a
// byte-order mark by itself): Windows-1252 for the 8-bit forms and UTF-8 (which it finds in
// 8-bit text), Mac OS Roman for that form, UTF-16 of either order for the UTF-16 forms.
ZuTextEncoding StartEncodingOf(TaggedTextForm form);

// A ZuTextStream over bytes or UTF-16 units that it keeps; it may be moved, not copied.
class TaggedTextSource {
public:
    // Units in memory as UTF-16 of the machine's order (encoding 5), as a story's insertion
    // reads them.
    static TaggedTextSource FromUnits(std::u16string_view units, int32_t lineEndMode = 0);
    // The text in one of the byte forms, read from the form's start encoding.
    static TaggedTextSource FromText(std::u16string_view text, TaggedTextForm form, int32_t lineEndMode = 0);
    // Bytes read from an encoding.
    TaggedTextSource(std::string bytes, ZuTextEncoding encoding, int32_t lineEndMode = 0);
    TaggedTextSource(TaggedTextSource&&) noexcept;
    TaggedTextSource& operator=(TaggedTextSource&&) noexcept;
    ~TaggedTextSource();

    ZuTextStream& Stream() { return *stream_; }
    const std::string& Bytes() const { return *bytes_; }

private:
    std::unique_ptr<std::string> bytes_;
    std::unique_ptr<ZuMemoryStreamAgent> agent_;
    std::unique_ptr<ZuTextStream> stream_;
};

// ---- Golden files ---------------------------------------------------------------------------

// Compares the text with the golden file at a path below tests/data of the source tree: empty
// when they are equal, else a readable diff (the file's lines marked "-", the text's "+",
// with line numbers). With VC_UPDATE_GOLDEN=1 in the environment the text is written to the
// file instead (folders made as needed) and the answer is empty.
std::string CompareWithGolden(const std::string& path, const std::string& text);
// A line diff of two texts; empty when they are equal.
std::string ReadableDiff(const std::string& expected, const std::string& actual);
// The absolute path of a file below tests/data of the source tree.
std::string TestDataPath(const std::string& path);
