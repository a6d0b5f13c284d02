// ZuTextStream: Unicode code points read from and written to a stream agent in one of the
// eight text encodings.
//
// Reading recognises byte-order marks, guesses UTF-16 from a zero byte, takes well-formed
// UTF-8 found in 8-bit text, replaces what it cannot decode by U+FFFD and, in line-end mode 1,
// folds CR LF and a lone LF into CR. Writing encodes in the stream's encoding and, in line-end
// mode 1, writes CR as CR LF where the encoding calls for it. Encoding 5 is UTF-16 least
// significant byte first and 6 most significant byte first; 7 and 8 the same for UTF-32. Any
// other encoding value reads and writes as Windows-1252.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/text/stream_agent.h"
#include "framework/text/text_encoding.h"

// Status bits of a stream; once set they stay until the owner clears the status.
enum ZuStreamStatus : uint16_t {
    kZuStreamEnd = 1,   // end of input
    kZuStreamFail = 2,  // a read or seek failed
    kZuStreamBad = 4,   // no agent, or the agent refused to write
};

// Line-end mode that folds line ends into CR on reading and writes CR as CR LF.
inline constexpr int32_t kZuFoldLineEnds = 1;

class ZuStreamBase {
public:
    explicit ZuStreamBase(ZuStreamAgent* agent) : agent_(agent), status_(agent ? 0 : kZuStreamBad) {}
    virtual ~ZuStreamBase() = default;
    ZuStreamBase(const ZuStreamBase&) = delete;
    ZuStreamBase& operator=(const ZuStreamBase&) = delete;

    uint16_t GetStatus() const { return status_; }
    void SetStatus(uint16_t status) { status_ = status; }
    void ClearStatus() { status_ = agent_ ? 0 : kZuStreamBad; }
    ZuStreamAgent* GetAgent() const { return agent_; }

protected:
    ZuStreamAgent* agent_;
    uint16_t status_;
};

class ZuStream : public ZuStreamBase {
public:
    ZuStream(ZuStreamAgent* agent, int32_t lineEndMode) : ZuStreamBase(agent), lineEndMode_(lineEndMode) {}

    int32_t GetLineEndMode() const { return lineEndMode_; }
    // What the last read delivered: 1 after a character, the units stored (and the
    // terminator) after a line, 0 after a failed read or a step back.
    int64_t LastReadCount() const { return lastRead_; }

    // The agent's Sync.
    void Flush();
    // Each seek sets kZuStreamFail when the agent refuses; the tells give -1 then.
    void SeekRead(int64_t offset);
    void SeekReadFrom(int64_t offset, int whence);
    void SeekWrite(int64_t offset);
    int64_t TellRead();
    int64_t TellWrite();
    // The agent's read position whatever the stream's status, so that a reader can say where
    // the stream failed; -1 without an agent, or when the agent cannot tell.
    int64_t AgentReadPosition();

protected:
    bool Usable() const { return (status_ & (kZuStreamFail | kZuStreamBad)) == 0; }
    int64_t AgentSeek(int64_t offset, int whence, int side);

    int32_t lineEndMode_;
    int64_t lastRead_ = 0;
};

class ZuTextStream : public ZuStream {
public:
    ZuTextStream(ZuStreamAgent* agent, int32_t lineEndMode);

    // A code point, or -1 at the end of input (which sets kZuStreamEnd and kZuStreamFail) or
    // when the stream failed.
    int32_t GetChar();
    // Writes a code point; nothing when the status is not 0. A value that is no Unicode
    // scalar value is ignored.
    void PutChar(int32_t codePoint);
    // Reads up to the terminator (not stored) into a NUL-terminated buffer of capacity units.
    // The end of input sets kZuStreamEnd; a line that does not fit, or nothing read, sets
    // kZuStreamFail.
    void ReadLine(char16_t* buffer, std::size_t capacity, int32_t terminator);
    // Steps back over the last character read.
    void UngetChar();
    // Takes the characters at the read position while each is a byte marked in plain (ASCII
    // characters that read as themselves), appending them to the text: what GetChar would read
    // one by one, with far less work for each. Only in an 8-bit encoding or UTF-8 once the
    // encoding is known; otherwise, and when the stream failed, nothing is taken.
    void TakePlainRun(ustring& text, const bool (&plain)[128]);

    // Refused when the agent does not accept the encoding, or when the encoding is fixed and
    // either encoding is UTF-16 or UTF-32. Clears the replacement count.
    void SetEncoding(ZuTextEncoding encoding, bool detectBOM);
    void SetDetectBOM(bool detect);
    ZuTextEncoding GetEncoding() const { return encoding_; }
    bool IsEncodingFixed() const { return (flags_ & kFixed) != 0; }
    bool DetectsBOM() const { return (flags_ & kDetect) != 0; }
    // Undecodable codes replaced since the encoding was last set.
    int32_t ReplacementCount() const { return replacements_; }

protected:
    virtual int32_t OnInvalidCode(int32_t value);
    virtual int32_t OnTruncatedCode(int32_t value);

private:
    static constexpr uint32_t kDetect = 1;
    static constexpr uint32_t kFixed = 2;

    int TakeByte() { return agent_->ReadByte(); }
    void PutBack(int count);
    bool StepBack();
    int32_t DetectAndDecode(int first);
    int32_t Decode(int first);
    int32_t DecodeEightBit(int first);
    int32_t DecodeUtf8(int first);
    int32_t DecodeUtf16(int32_t unit);
    int32_t DecodeUtf32(int first);
    // The code point of a well-formed UTF-8 sequence that starts with first and continues
    // with the next bytes; -1 with the bytes after first put back when there is none.
    int32_t TakeUtf8Sequence(int first, int* length);
    // Reads the rest of a UTF-16 unit whose first byte is taken; -1 at the end of input.
    int32_t TakeUtf16Unit(int first);
    void TakeLineFeedAfterCR();
    std::size_t UnitSize() const;
    // The code unit at the read position, not taken; -1 when it is not all buffered.
    int32_t PeekUnit() const;
    void Skip(int count);
    bool PutBytes(const uint8_t* bytes, std::size_t count);
    bool PutUnit(uint32_t unit);

    ZuTextEncoding encoding_;
    uint32_t flags_ = kDetect;
    int32_t replacements_ = 0;
    // Bytes of the last character read from a UTF-8 sequence in an 8-bit encoding, so that a
    // step back goes over all of them; 0 otherwise.
    int lastUtf8Length_ = 0;
};

// A text stream that, on meeting a code it cannot decode, reads the rest of its text in an
// 8-bit fallback encoding: included files in an unknown encoding.
class XlationTextStream : public ZuTextStream {
public:
    XlationTextStream(ZuStreamAgent* agent, int32_t lineEndMode, ZuTextEncoding fallback)
        : ZuTextStream(agent, lineEndMode), fallback_(fallback) {}

    ZuTextEncoding GetFallbackEncoding() const { return fallback_; }
    void SetFallbackEncoding(ZuTextEncoding fallback) { fallback_ = fallback; }

protected:
    int32_t OnInvalidCode(int32_t value) override;

private:
    ZuTextEncoding fallback_;
};

// The text stream over which a value being injected into a story is read.
class InjectionTextStream : public ZuTextStream {
public:
    using ZuTextStream::ZuTextStream;
};
