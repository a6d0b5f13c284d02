// InDesignTagPutter: the writer of the host's tagged text. It writes a story range as paragraph
// and character style tags, a tag for each attribute override that differs from what is
// already in force, and the text with its escapes; TagXferAgent turns the bytes in which the
// host's attribute objects write their values back into characters.
//
// The output goes to the putter agent in chunks (CTaggedTextPutter). The writer writes no
// encoding header and no style definitions, and page items give no output. Attribute tag names
// and values are the host's: each attribute class that has the host's tagged-text interface
// names itself (long or short) and writes its own value, as UTF-8; an attribute without that
// interface is written neither as a change nor as a reset.
//
// A reader of the output sees a paragraph style tag reset the character attributes to those the
// paragraph implies, and a character style tag clear the character overrides; so after a style
// tag every override in force is written again. Text is escaped for the destination encoding;
// style names and attribute values cannot be (a tag's value has no character codes), so an
// 8-bit destination must hold their characters. Host main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/core/pm_stream.h"
#include "taggedtext/base/tagged_text_putter.h"

class IPMStream;
class K2AttributeSetMgr;
class ZuCAttrRun;
class ZuCharacterAttributeMgr;
class ZuParagraphAttributeMgr;
class ZuStory;
class InDesignTagPutter;

// The host's byte sink under the putter's value stream: the bytes of an attribute's value,
// UTF-8, decoded into characters for the putter. An ill-formed sequence gives one U+FFFD for
// each of its maximal parts; a sequence still open when the value ends gives one too.
class TagXferAgent final : public IXferBytes {
public:
    explicit TagXferAgent(InDesignTagPutter* putter) : putter_(putter) {}

    std::size_t Read(void*, std::size_t) override { return 0; }
    // Decodes the bytes and puts each character; the count (every byte is taken).
    std::size_t Write(const void* bytes, std::size_t count) override;
    uint64_t Seek(int64_t, SeekMode) override { return 0; }
    void Flush() override {}
    StreamState GetStreamState() override { return kStreamStateGood; }
    void SetEndOfStream() override {}

    // The value is complete: a sequence left open gives U+FFFD; the decoder starts afresh.
    void EndValue();

private:
    void PutByte(uint8_t byte);
    void Put(int32_t codePoint);

    InDesignTagPutter* putter_;  // not owned
    // The sequence being decoded: its code point so far, the continuation bytes it still
    // needs, and the range its next byte must lie in.
    int32_t codePoint_ = 0;
    int32_t needed_ = 0;
    uint8_t lower_ = 0x80;
    uint8_t upper_ = 0xBF;
};

class InDesignTagPutter : public CTaggedTextPutter {
public:
    // Flag bits of this writer (with the base's 0x8, 0x400 and 0x800):
    // every paragraph gets its style tag and all its overrides, and before each paragraph after
    // the first whose predecessor is not in the default paragraph style the character
    // overrides in force are reset;
    static constexpr int32_t kFlagEveryParagraph = 0x10;
    // the first paragraph's attributes count as already in force;
    static constexpr int32_t kFlagFirstParagraphInForce = 0x80;
    // the first character run's attributes count as already in force;
    static constexpr int32_t kFlagFirstRunInForce = 0x100;
    // short tag names ("pstyle", "cstyle", the attributes' short names);
    static constexpr int32_t kFlagShortNames = 0x10000;
    // only tags, no text.
    static constexpr int32_t kFlagNoText = 0x800000;

    // The putter agent's error when the runs of a range cannot be iterated.
    static constexpr int32_t kErrorNoRuns = 1;
    // Text is read from the story in pieces of this many units.
    static constexpr int32_t kTextChunkUnits = 128;

    // The base with the capacity (-1: 256 units), then the value stream over a TagXferAgent.
    explicit InDesignTagPutter(int32_t capacity);
    ~InDesignTagPutter() override;

    // Writes the paragraph and character runs of [start, end), once per pass of the base's
    // PutStory; the putter's error.
    int32_t PutStoryText(ZuStory& story, int32_t start, int32_t end) override;

protected:
    // "<name:>" for each override of the base that the current set lacks (all of them without a
    // current set), then "<name:value>" for each override of the current set that the base
    // does not hold with an equal value (every one without a base).
    void PutAttributes(const K2AttributeSetMgr* current, const K2AttributeSetMgr* base);
    // "<ParaStyle:NAME>" ("<pstyle:...>"), the name left out for the document's default
    // paragraph style; "<CharStyle:...>" ("<cstyle:...>") likewise.
    void PutParagraphStyleTag(const ZuParagraphAttributeMgr& attributes);
    void PutCharacterStyleTag(const ZuCharacterAttributeMgr& attributes);
    // The count units of the run from the offset, escaped for the destination encoding; runs
    // other than text, page numbers and section markers write nothing. Noncharacters, which a
    // reader drops when they come as they are, are written by code, and half a surrogate pair
    // as U+FFFD. In an 8-bit destination a character whose byte would complete a well-formed
    // UTF-8 sequence with the literal bytes before it (which readers of 8-bit text take as
    // UTF-8) is written by code too.
    void PutRunText(ZuStory& story, const ZuCAttrRun& run, int32_t offset, int32_t count);
    void PutTagStart(std::string_view name);
    void PutTagStart(std::u16string_view name);
    void PutTagEnd();
    // "<0x" and four to six upper-case hexadecimal digits, ">".
    void PutCharacterCode(int32_t codePoint);
    // ":" as "\\\:", the group separator U+E00B as "\:", "<", ">", "\" and "|" after a "\".
    void PutEscapedStyleName(std::u16string_view name);

private:
    friend class TagXferAgent;

    void PutAscii(std::string_view text);
    void PutStyleTag(std::string_view longName, std::string_view shortName, UID style, UID defaultStyle,
                     ZuDocument* document);

    IPMStream* valueStream_ = nullptr;    // owned
    TagXferAgent* xferAgent_ = nullptr;   // owned
    // Keeps literal 8-bit output from forming UTF-8 sequences.
    Utf8LookalikeGuard utf8Guard_;
};
