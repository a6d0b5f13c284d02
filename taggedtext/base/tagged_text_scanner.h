// CTaggedTextScanner: what every tagged-text reader shares: the attributes in force at the
// input position, text buffered towards the agent, the reader error, and helpers for quotes and
// control characters.
//
// Text reaches the agent in chunks of up to 1,024 UTF-16 units: a reader appends a character,
// then asks IsTextBufferFull (1,023 units or more) and flushes, so a chunk never splits a
// surrogate pair. Readers flush before every tag and after every paragraph return, so a Text
// call never spans an attribute change or a paragraph end. A scanner serves many scans, one at
// a time; its attributes carry over from one scan to the next. Host main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/story/attribute_sets.h"
#include "framework/tagged/tag_agents.h"

class ZuDocument;
class ZuTextStream;

class CTaggedTextScanner {
public:
    static constexpr int32_t kTextBufferUnits = 1024;

    // Flag bits: tags are recognized (without it "<" is text); typographic punctuation ("--"
    // an em dash, straight quotes the language's curly ones); control characters below U+0020
    // delivered unchanged instead of being filtered.
    static constexpr int32_t kFlagTags = 0x1;
    static constexpr int32_t kFlagTypographic = 0x2;
    static constexpr int32_t kFlagControlCharacters = 0x4;

    // The attributes over the document, flags 1, no error; when the text buffer cannot be had
    // the error is 50 and stays so (every scan answers it).
    explicit CTaggedTextScanner(ZuDocument& document);
    virtual ~CTaggedTextScanner();
    CTaggedTextScanner(const CTaggedTextScanner&) = delete;
    CTaggedTextScanner& operator=(const CTaggedTextScanner&) = delete;

    // Reads the input to its end, or until an error or an agent's stopping answer, reporting
    // to the agent (none: nothing is reported); 0 on success. What the result means beyond
    // that is the reader's.
    [[nodiscard]] virtual int32_t Scan(ZuTextStream& input, ITagScannerAgent* agent) = 0;
    // Empties the text buffer and clears the error (kept at 50 without a buffer); the error.
    virtual int32_t Reset();

    int32_t GetFlags() const { return flags_; }
    void SetFlags(int32_t flags) { flags_ = flags; }
    // The reader error after a scan (0 none): entry n of the reader-error list.
    int32_t GetError() const { return error_; }
    ZuTextAttributeMgr& GetAttributes() { return attributes_; }

protected:
    // Stores the code point (two units above U+FFFF) and makes it the last character; the
    // caller tests IsTextBufferFull after each character. Nothing without a buffer.
    void AppendChar(int32_t codePoint);
    bool IsTextBufferFull() const { return textCount_ + 1 >= kTextBufferUnits; }
    // Hands the buffered text to the agent (its answer is not looked at) and empties it.
    void FlushText();
    // Flushes, so that text before a tag reaches the agent under the attributes before it.
    void BeginTag() { FlushText(); }
    bool HasTextBuffer() const { return textBuffer_ != nullptr; }

    ITagScannerAgent* agent_ = nullptr;  // not owned; set for the duration of a scan
    ZuTextAttributeMgr attributes_;
    int32_t flags_ = kFlagTags;
    int32_t error_ = 0;
    std::unique_ptr<char16_t[]> textBuffer_;
    int32_t textCount_ = 0;
    // The last code point appended; 0 at the start and after each paragraph end.
    int32_t lastChar_ = 0;
};

// Whether a straight quote after the previous character opens: after nothing (0), white space,
// "(", "[", "{", U+201C, and U+2018 for a double quote; otherwise it closes.
bool IsOpeningQuoteContext(int32_t previous, int32_t quote);

// The reader error for an attribute manager's last error: 0 -> 0, 2 -> 10, 4 -> 3, 5 -> 4,
// 6 -> 47, 7 -> 48, 8 -> 5, 9 -> 49, 10 -> 6, any other -> 28.
int32_t MapAttributeError(int32_t attributeError);

// A control character below U+0020 when control characters are filtered: 3, 7, 8, 9, 10, 13
// and 24 are kept (the character itself); every other one is dropped (-1).
int32_t MapControlCharacter(int32_t codePoint);
