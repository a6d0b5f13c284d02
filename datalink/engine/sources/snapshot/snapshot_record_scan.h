// Finding the records of a snapshot by its bytes (private to the snapshot source): where each
// record starts and ends, and its key cell, without decoding the text.
//
// In ASCII, the 8-bit character sets and UTF-8 a byte below 0x80 is always the character of
// that value, and a byte from 0x80 up is never part of one: the delimited reader's decisions
// (quotes, delimiters, sub-value separators, line ends) can be made on the bytes when every
// character they look at is ASCII. The scanner makes the reader's decisions in the reader's
// order (ZuDelimitedTextStream::ReadField, ZuDelimitedRecord::ReadRecord, line ends folded), so
// that it finds exactly the records the reader reads; where the reader's result depends on how
// other bytes decode, it says so, and the caller asks the reader.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/base/mac_status.h"
#include "framework/files/file_stream_agent.h"
#include "framework/text/delimited_record.h"
#include "framework/text/text_encoding.h"
#include "framework/text/ustring.h"

class SnapshotRecordScanner {
public:
    // Whether the bytes tell the records apart: an ASCII-compatible encoding, and delimiters,
    // separator and quote (when there is one) that are ASCII characters.
    static bool Applies(const ZuDelimitedOptions& options, ZuTextEncoding encoding);

    // Reads the agent's bytes from start on. keyPosition is the cell whose text Key() gives.
    SnapshotRecordScanner(const ZuDelimitedOptions& options, int32_t keyPosition, ZuFileStreamAgent& agent,
                          int64_t start);

    enum class Step {
        kRecord,  // a record that ends with a record delimiter: Start(), End(), Key()
        kTail,    // bytes from Start() to the end that no record delimiter ends: the reader
                  // decides whether they are a record, and where it ends
        kEnd,     // nothing after the last record
        kFailed,  // the agent could not read: its status in Failure()
    };
    Step Next();

    int64_t Start() const { return start_; }
    int64_t End() const { return end_; }
    // The key cell as the reader gives it (empty for a record without that cell); valid only
    // when KeyKnown(): a cell with bytes from 0x80 up must be decoded by the reader.
    bool KeyKnown() const { return keyKnown_; }
    const ustring& Key() const { return key_; }
    MacStatus Failure() const { return failure_; }

private:
    static constexpr int32_t kOther = 0x100;  // a byte from 0x80 up: no ASCII character

    // The next character as the reader's line-end folding gives it: CR for CR, LF and CR LF;
    // kOther for a byte from 0x80 up; -1 at the end.
    int32_t Get();
    int Take();
    int Peek();
    bool Fill();
    bool EndsRecord(int32_t c) const;
    // A character of the key cell, as the reader's filter takes it.
    void Append(int32_t c);
    void AppendFiltered(int32_t c);
    // Past the bytes that cannot end a quoted part (to the next quote), or a plain one (to the
    // next separator, delimiter or line end).
    void SkipQuoted();
    void SkipPlain();
    // One field; false when the bytes ended in it.
    bool Field(bool key, bool& recordEnded);

    ZuDelimitedOptions options_;
    int32_t keyPosition_;
    ZuFileStreamAgent& agent_;
    std::unique_ptr<uint8_t[]> bytes_;
    std::size_t at_ = 0;
    std::size_t length_ = 0;
    int64_t offset_ = 0;  // of bytes_[0]
    bool atEnd_ = false;
    MacStatus failure_ = kMacNoError;
    int64_t start_ = 0;
    int64_t end_ = 0;
    bool keyKnown_ = true;
    bool inKey_ = false;
    ustring key_;
    bool plainStops_[256] = {};
};
