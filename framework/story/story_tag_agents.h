// The two small agents a story hands to the host tagged-text reader and writer when it inserts
// tagged text: IDTagScannerAgent only watches what the scanned text holds, IDTagPutterAgent
// collects the written text in the caller's string. Both live on the stack of one insertion.
#pragma once

#include <cstdint>

#include "framework/tagged/tag_agents.h"
#include "framework/text/ustring.h"

class IDTagScannerAgent : public CTagScannerAgent {
public:
    int32_t ParagraphAttributesChanged(ZuTextAttributeMgr& attributes) override;
    int32_t SpecialCharacter(int32_t& codePoint) override;
    int32_t Text(const char16_t* units, int32_t count) override;
    int32_t CellStart() override;
    int32_t CellEnd() override;
    // No file is ever found, as for text-only scans.
    int16_t ResolveFileReference(URI& resolved, const ustring& fileName) override;

    // Text came outside any table cell before any paragraph attributes.
    bool SawPlainText() const { return plainText_ != 0; }
    // Paragraph attributes were applied outside any table cell.
    bool SawParagraphAttributes() const { return paragraphAttributes_ != 0; }
    // A special character came (inside a cell or not).
    bool SawSpecialCharacter() const { return specialCharacter_ != 0; }

private:
    uint8_t plainText_ = 0;
    uint8_t paragraphAttributes_ = 0;
    uint8_t specialCharacter_ = 0;
    int32_t cellDepth_ = 0;
};

class IDTagPutterAgent : public CTagPutterAgent {
public:
    // The string is the caller's and outlives the agent.
    explicit IDTagPutterAgent(ustring* output) : output_(output) {}
    int32_t PutText(const char16_t* units, int32_t count) override;

private:
    ustring* output_;
};
