// The agents of the tagged-text readers and writers: ITagScannerAgent receives what a reader
// reads, ITagPutterAgent what a writer writes, and CTagScannerAgent and CTagPutterAgent are
// their defaults (every answering slot 0). Declared once here, in slot order, for the
// framework's own small agents and for the translators that drive them.
//
// Scanner slots return a 32-bit code; a nonzero code ends the scan at once and the reader
// returns it. Calls arrive in text order; BeginText comes first and EndText last.
#pragma once

#include <cstdint>

class URI;
class ustring;
class ZuTextAttributeMgr;
class K2AttributeSetMgr;
class ZuTextRun;
// What a reader knows of a box it starts (its kind, frame and picture settings) and how it
// is to be placed (anchored or not, anchoring settings, picture and fitting); the translators
// define both.
struct ZuTagItemInfo;
struct ZuTagBoxSettings;

class ITagScannerAgent {
public:
    virtual ~ITagScannerAgent() = default;                                                   // slot 0
    virtual int32_t BeginText(ZuTextAttributeMgr* attributes) = 0;                          // 1
    // After a paragraph return has been delivered.
    virtual int32_t EndParagraph(ZuTextAttributeMgr* attributes) = 0;                       // 2
    // Paragraph attributes or a paragraph style were applied.
    virtual int32_t ParagraphAttributesChanged(ZuTextAttributeMgr* attributes) = 0;         // 3
    virtual int32_t CharacterAttributesChanged(ZuTextAttributeMgr* attributes) = 0;         // 4
    virtual int32_t SpecialCharacter(int32_t code) = 0;                                     // 5
    virtual int32_t ReportError(int32_t error) = 0;                                         // 6
    virtual int32_t EndText(ZuTextAttributeMgr* attributes) = 0;                            // 7
    // Buffered plain text.
    virtual int32_t Text(const char16_t* units, int32_t count) = 0;                         // 8
    // Host tagged text embedded in the input.
    virtual int32_t HostTaggedText(const char16_t* text, int32_t length, int32_t flag) = 0;  // 9
    virtual int32_t TaggedData(const char16_t* data, int32_t length) = 0;                   // 10
    // The start of a box.
    virtual int32_t BeginItem(const ZuTagItemInfo* item, const ZuTagBoxSettings* settings) = 0;  // 11
    virtual int32_t EndItem() = 0;                                                           // 12
    virtual int32_t DefineCharacterStyle(const ustring& name, ZuTextAttributeMgr* attributes) = 0;  // 13
    virtual int32_t DefineParagraphStyle(const ustring& name, ZuTextAttributeMgr* attributes) = 0;  // 14
    virtual int32_t MasterSpread(const ustring& name) = 0;                                   // 15
    virtual int32_t HiddenText(const char16_t* units, int32_t count) = 0;                   // 16
    virtual int32_t ItemGroup(int32_t starting) = 0;                                        // 17
    // A file the input names; a nonzero answer is reported as the reader's own error.
    virtual int32_t ResolveFileReference(URI* resolved, const ustring& reference) = 0;      // 18
    virtual int32_t HyperlinkDestination(const ustring& name) = 0;                          // 19
    virtual int32_t HyperlinkSource(const ustring& name, const ustring& destination) = 0;   // 20
    virtual int32_t TableStart(int32_t rows, int32_t columns) = 0;                          // 21
    virtual int32_t TableEnd() = 0;                                                          // 22
    virtual int32_t RowStart() = 0;                                                          // 23
    virtual int32_t RowEnd() = 0;                                                            // 24
    virtual int32_t CellStart() = 0;                                                         // 25
    virtual int32_t CellEnd() = 0;                                                           // 26
};

class CTagScannerAgent : public ITagScannerAgent {
public:
    int32_t BeginText(ZuTextAttributeMgr*) override { return 0; }
    int32_t EndParagraph(ZuTextAttributeMgr*) override { return 0; }
    int32_t ParagraphAttributesChanged(ZuTextAttributeMgr*) override { return 0; }
    int32_t CharacterAttributesChanged(ZuTextAttributeMgr*) override { return 0; }
    int32_t SpecialCharacter(int32_t) override { return 0; }
    int32_t ReportError(int32_t) override { return 0; }
    int32_t EndText(ZuTextAttributeMgr*) override { return 0; }
    int32_t Text(const char16_t*, int32_t) override { return 0; }
    int32_t HostTaggedText(const char16_t*, int32_t, int32_t) override { return 0; }
    int32_t TaggedData(const char16_t*, int32_t) override { return 0; }
    int32_t BeginItem(const ZuTagItemInfo*, const ZuTagBoxSettings*) override { return 0; }
    int32_t EndItem() override { return 0; }
    int32_t DefineCharacterStyle(const ustring&, ZuTextAttributeMgr*) override { return 0; }
    int32_t DefineParagraphStyle(const ustring&, ZuTextAttributeMgr*) override { return 0; }
    int32_t MasterSpread(const ustring&) override { return 0; }
    int32_t HiddenText(const char16_t*, int32_t) override { return 0; }
    int32_t ItemGroup(int32_t) override { return 0; }
    int32_t ResolveFileReference(URI*, const ustring&) override { return 0; }
    int32_t HyperlinkDestination(const ustring&) override { return 0; }
    int32_t HyperlinkSource(const ustring&, const ustring&) override { return 0; }
    int32_t TableStart(int32_t, int32_t) override { return 0; }
    int32_t TableEnd() override { return 0; }
    int32_t RowStart() override { return 0; }
    int32_t RowEnd() override { return 0; }
    int32_t CellStart() override { return 0; }
    int32_t CellEnd() override { return 0; }
};

class ITagPutterAgent {
public:
    virtual ~ITagPutterAgent() = default;                                 // slot 0
    virtual int32_t BeginStory() = 0;                                     // 1
    virtual int32_t ParagraphAttributes(K2AttributeSetMgr* attributes) = 0;  // 2
    // The character attributes about to be written; the agent may change them.
    virtual int32_t CharacterAttributes(K2AttributeSetMgr* attributes) = 0;  // 3
    virtual int32_t BeginItem() = 0;                                      // 4
    virtual int32_t EndItem() = 0;                                        // 5
    virtual void EndStory() = 0;                                          // 6
    // false: the run is written.
    virtual bool SkipRun(const ZuTextRun* run) = 0;                       // 7
    // The output text, in order; an error code.
    virtual int32_t PutText(const char16_t* units, int32_t count) = 0;    // 8
};

class CTagPutterAgent : public ITagPutterAgent {
public:
    int32_t BeginStory() override { return 0; }
    int32_t ParagraphAttributes(K2AttributeSetMgr*) override { return 0; }
    int32_t CharacterAttributes(K2AttributeSetMgr*) override { return 0; }
    int32_t BeginItem() override { return 0; }
    int32_t EndItem() override { return 0; }
    void EndStory() override {}
    bool SkipRun(const ZuTextRun*) override { return false; }
    int32_t PutText(const char16_t*, int32_t) override { return 0; }
};
