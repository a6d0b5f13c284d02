// The agents of the tagged-text readers and writers: ITagScannerAgent receives what a reader
// reads, ITagPutterAgent what a writer writes, and CTagScannerAgent and CTagPutterAgent are
// their defaults. Declared once here, in slot order, for the framework's own small agents and
// for the translators (taggedtext/) that drive them.
//
// Scanner slots return a 32-bit code. For most slots a nonzero code ends the scan and becomes
// its result; ParagraphAttributesChanged, CharacterAttributesChanged, EndText and Text are not
// consulted, and a nonzero SpecialCharacter means the agent took the character. Calls arrive
// in text order; BeginText comes first and EndText last.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/document/anchored_object_settings.h"

class URI;
class ustring;
class ZuCAttrRun;
class ZuCharacterAttributeMgr;
class ZuCharacterStyleInfo;
class ZuPageItem;
class ZuPageItemInfo;
class ZuParagraphAttributeMgr;
class ZuParagraphStyleInfo;
class ZuTextAttributeMgr;
struct ZuHyperlinkInfo;
// The link-tag record, which the Tivra reader hands with hidden text (datalink/shared).
struct plom_multitag;

// The Tivra reader's settings of the box being read, beside its page item info: what BeginItem
// and EndItem carry and the engine's injection agent reads. The reader starts each box from a
// value-initialized record (reference number 1, position mode 0), then sets the anchored flag
// by the code and, for picture boxes, fitting 1, page 1 and crop option 1.
struct TivraItemContext {
    int16_t anchored = 0;          // 1 for boxes without "u"
    int16_t keep = 0;              // "K"
    int32_t positionMode = 0;      // 0 none, 1 absolute, 2 relative to a reference, 3 baseline
    std::u16string referenceName;
    int32_t referenceKind = 0;     // 0 "S", 1 "P", 2 "D"
    int16_t referenceNumber = 1;   // 0-100, or the digit of a corner suffix
    int32_t corner = 0;            // 0 "TL", 1 "BL", 2 "TR", 3 "BR"
    double relativeX = 0;
    double relativeY = 0;
    int16_t widthUnchecked = 0;    // "R" among the width letters
    int16_t heightUnchecked = 0;
    int16_t uFlag = 0;
    double widthLimit = 0;         // the number after "?" or "!"
    double heightLimit = 0;
    int16_t widthS = 0;
    int16_t widthF = 0;
    int16_t heightS = 0;
    int16_t heightF = 0;
    int16_t widthC = 0;
    int16_t heightC = 0;
    int16_t heightUpper = 0;       // "L" and its number
    double heightUpperNumber = 0;
    int16_t heightLower = 0;       // "B" and its number
    double heightLowerNumber = 0;
    double widthExtra = 0;
    double heightExtra = 0;
    int16_t lineAngleForm = 0;     // "R" in option 6 of a line
    int16_t lineL = 0;
    ZuAnchoredObjectSettings anchoring;
    int32_t pictureFitting = 0;
    std::u16string pictureFile;
    char pictureType[16] = {};     // NUL-terminated UTF-8
    int32_t picturePage = 0;
    int32_t pictureCrop = 0;
    std::u16string label;
    std::u16string layer;
    std::vector<std::pair<std::u16string, std::u16string>> labelPairs;
    int16_t tFlag = 0;
    // What the engine reads beside the fields above (the anchored flag, the anchoring, the
    // picture file as the picture reference and the fitting code). No code of the format sets
    // these: they stay unset (-1, no fit or scale asked for, the lowest double).
    int32_t placePreferencesNumber = -1;
    int32_t placePreferencesOption = -1;
    int16_t fitWidth = 0;
    int16_t scaleToWidth = 0;
    int16_t fitHeight = 0;
    int16_t scaleToHeight = 0;
    double horizontalPadding = kZuAnchorUnsetOffset;
    double verticalPadding = kZuAnchorUnsetOffset;
    double minimumWidth = kZuAnchorUnsetOffset;
    double minimumHeight = kZuAnchorUnsetOffset;
};

class ITagScannerAgent {
public:
    virtual ~ITagScannerAgent() = default;                                                       // slot 0
    // Nonzero: nothing is read and the value is the scan's result.
    virtual int32_t BeginText(ZuTextAttributeMgr& attributes) = 0;                               // 1
    // After a paragraph return has been delivered through Text.
    virtual int32_t EndParagraph(ZuTextAttributeMgr& attributes) = 0;                            // 2
    // A paragraph style or paragraph attributes were applied (not consulted).
    virtual int32_t ParagraphAttributesChanged(ZuTextAttributeMgr& attributes) = 0;              // 3
    virtual int32_t CharacterAttributesChanged(ZuTextAttributeMgr& attributes) = 0;              // 4
    // A character given by its code; nonzero: the agent has taken it and nothing is inserted.
    virtual int32_t SpecialCharacter(int32_t& codePoint) = 0;                                    // 5
    // A reader error (the 1-based entry of the reader-error list), the tag text it refers to
    // (null when none) and a second value (0 when none); 0 lets the reader go on after a
    // recoverable error.
    virtual int32_t ReportError(int32_t error, const char16_t* tagText, int32_t value) = 0;      // 6
    // Once at the end (not consulted).
    virtual int32_t EndText(ZuTextAttributeMgr& attributes) = 0;                                 // 7
    // Buffered plain text; never spans a paragraph end or an attribute change (not consulted).
    virtual int32_t Text(const char16_t* units, int32_t count) = 0;                              // 8
    // Host tagged text embedded in the input; the flag is bit 0 of the scanner's flags.
    virtual int32_t HostTaggedText(const char16_t* text, int32_t length, int32_t flag) = 0;      // 9
    // A data tag with its four-character code.
    virtual int32_t TaggedData(uint32_t code, const char16_t* text, int32_t length) = 0;         // 10
    // The start of a box: its description so far and the reader's box context.
    virtual int32_t BeginItem(const ZuPageItemInfo& item, TivraItemContext& context) = 0;        // 11
    virtual int32_t EndItem(TivraItemContext& context) = 0;                                      // 12
    // A style definition; the flag is set when the style was named but is not in the document.
    virtual int32_t DefineCharacterStyle(ZuCharacterStyleInfo& style, bool notInDocument) = 0;   // 13
    virtual int32_t DefineParagraphStyle(ZuParagraphStyleInfo& style, bool notInDocument) = 0;   // 14
    virtual int32_t MasterSpread(int32_t index, bool first, bool second) = 0;                    // 15
    // The condition record or null, and a number or -1.
    virtual int32_t HiddenText(const plom_multitag* condition, int32_t value) = 0;              // 16
    virtual int32_t ItemGroup(const int32_t* numbers, int32_t count) = 0;                       // 17
    // A file the input names: 0 when the URI was filled in; otherwise the reader looks the file
    // up itself (a Mac-style result code).
    virtual int16_t ResolveFileReference(URI& resolved, const ustring& fileName) = 0;           // 18
    virtual int32_t HyperlinkDestination(const ustring& name) = 0;                               // 19
    // The hyperlink or null, and a number or -1.
    virtual int32_t HyperlinkSource(const ZuHyperlinkInfo* hyperlink, int32_t number) = 0;      // 20
    virtual int32_t TableStart() = 0;                                                            // 21
    virtual int32_t TableEnd() = 0;                                                              // 22
    virtual int32_t RowStart() = 0;                                                              // 23
    virtual int32_t RowEnd() = 0;                                                                // 24
    // 0 makes the reader read the cell's content up to the cell's end tag.
    virtual int32_t CellStart() = 0;                                                             // 25
    virtual int32_t CellEnd() = 0;                                                               // 26
};

class CTagScannerAgent : public ITagScannerAgent {
public:
    int32_t BeginText(ZuTextAttributeMgr&) override { return 0; }
    int32_t EndParagraph(ZuTextAttributeMgr&) override { return 0; }
    int32_t ParagraphAttributesChanged(ZuTextAttributeMgr&) override { return 0; }
    int32_t CharacterAttributesChanged(ZuTextAttributeMgr&) override { return 0; }
    int32_t SpecialCharacter(int32_t&) override { return 0; }
    int32_t ReportError(int32_t, const char16_t*, int32_t) override { return 0; }
    int32_t EndText(ZuTextAttributeMgr&) override { return 0; }
    int32_t Text(const char16_t*, int32_t) override { return 0; }
    int32_t HostTaggedText(const char16_t*, int32_t, int32_t) override { return 0; }
    int32_t TaggedData(uint32_t, const char16_t*, int32_t) override { return 0; }
    int32_t BeginItem(const ZuPageItemInfo&, TivraItemContext&) override { return 0; }
    int32_t EndItem(TivraItemContext&) override { return 0; }
    int32_t DefineCharacterStyle(ZuCharacterStyleInfo&, bool) override { return 0; }
    int32_t DefineParagraphStyle(ZuParagraphStyleInfo&, bool) override { return 0; }
    int32_t MasterSpread(int32_t, bool, bool) override { return 0; }
    int32_t HiddenText(const plom_multitag*, int32_t) override { return 0; }
    int32_t ItemGroup(const int32_t*, int32_t) override { return 0; }
    int16_t ResolveFileReference(URI&, const ustring&) override { return 0; }
    int32_t HyperlinkDestination(const ustring&) override { return 0; }
    int32_t HyperlinkSource(const ZuHyperlinkInfo*, int32_t) override { return 0; }
    int32_t TableStart() override { return 0; }
    int32_t TableEnd() override { return 0; }
    int32_t RowStart() override { return 0; }
    int32_t RowEnd() override { return 0; }
    int32_t CellStart() override { return 0; }
    int32_t CellEnd() override { return 0; }
};

class ITagPutterAgent {
public:
    virtual ~ITagPutterAgent() = default;                                              // slot 0
    // At the start of each pass over a story range; nonzero becomes the putter's error.
    virtual int32_t BeginStory() = 0;                                                  // 1
    // The attributes of the run about to be written (the agent may change them); nonzero
    // becomes the putter's error and ends the pass.
    virtual int32_t ParagraphAttributes(ZuParagraphAttributeMgr& attributes) = 0;      // 2
    virtual int32_t CharacterAttributes(ZuCharacterAttributeMgr& attributes) = 0;      // 3
    // Nonzero: the item is not written and the value is returned.
    virtual int32_t BeginItem(const ZuPageItem& item) = 0;                             // 4
    // After the item was written; becomes the putter's error.
    virtual int32_t EndItem(const ZuPageItem& item) = 0;                               // 5
    virtual void EndStory() = 0;                                                       // 6
    // True: the run is not written.
    virtual bool SkipRun(ZuCAttrRun& run) = 0;                                         // 7
    // The output text, in order; nonzero becomes the putter's error and no further text is
    // handed over.
    virtual int32_t PutText(const char16_t* units, int32_t count) = 0;                 // 8
};

class CTagPutterAgent : public ITagPutterAgent {
public:
    int32_t BeginStory() override { return 0; }
    int32_t ParagraphAttributes(ZuParagraphAttributeMgr&) override { return 0; }
    int32_t CharacterAttributes(ZuCharacterAttributeMgr&) override { return 0; }
    int32_t BeginItem(const ZuPageItem&) override { return 0; }
    int32_t EndItem(const ZuPageItem&) override { return 0; }
    void EndStory() override {}
    bool SkipRun(ZuCAttrRun&) override { return false; }
    int32_t PutText(const char16_t*, int32_t) override { return 0; }
};
