// Delimited records: the nine settings of delimited text, a text stream that reads and writes
// one field at a time under them, and records of fields.
//
// A field ends at the field delimiter or the record delimiter (when that is LF, CR ends a
// record too); the quote encloses fields, inside which both delimiters are ordinary and a
// doubled quote stands for one. The sub-value separator splits a repeating field: it is held
// in the field as U+200B and written back as the separator. Characters are filtered on the
// way in: noncharacters and most controls are dropped, CR, LF and VT are replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/text/stream_agent.h"
#include "framework/text/text_stream.h"
#include "framework/text/ustring.h"

// How a sub-value separator is held inside a field.
inline constexpr char16_t kSubValueMark = 0x200B;

// Nine 32-bit values, in this order (stored so in preferences). A value that no character has
// (such as -1) disables a delimiter or separator.
struct ZuDelimitedOptions {
    // Low 16 bits not 0: skip the first record (the reader clears them once it has). High 16
    // bits not 0: a doubled quote inside a quoted field stays doubled.
    int32_t flags;
    int32_t fieldDelimiter;
    int32_t subValueSeparator;
    int32_t recordDelimiter;
    // 0 or less writes no quotes; -1 reads none.
    int32_t quote;
    // What CR, LF and VT inside a field become; 0 or less drops them.
    int32_t crReplacement;
    int32_t lfReplacement;
    int32_t vtReplacement;
    // Of a delimited data file: 0 Mac OS Roman, 1 Windows-1252, 2 UTF-8; others read as 1.
    int32_t characterSet;
};
static_assert(sizeof(ZuDelimitedOptions) == 36);

inline constexpr uint32_t kZuSkipHeaderMask = 0x0000FFFF;
inline constexpr uint32_t kZuKeepDoubledQuotesMask = 0xFFFF0000;

// Comma-separated fields in quotation marks, records ended by CR, sub-values by the group
// separator (0x1D), VT read as LF and LF dropped, Windows-1252.
void InitDelimitedOptions(ZuDelimitedOptions* options);

// An 8-bit check value of the settings (a Fletcher sum over 4-bit groups), stored by index
// files to tell whether they were built under the same settings.
uint8_t DelimitedOptionsChecksum(const ZuDelimitedOptions& options);

// The text encoding of a delimited data file's character set.
ZuTextEncoding DelimitedCharacterSetEncoding(int32_t characterSet);

class ZuDelimitedTextStream {
public:
    // No text stream and all nine values 0.
    ZuDelimitedTextStream();
    ZuDelimitedTextStream(const ZuDelimitedOptions& options, std::unique_ptr<ZuTextStream> stream);
    virtual ~ZuDelimitedTextStream();
    ZuDelimitedTextStream(const ZuDelimitedTextStream&) = delete;
    ZuDelimitedTextStream& operator=(const ZuDelimitedTextStream&) = delete;

    // Makes a text stream over the agent (which it does not own) the stream's own; returns the
    // previous one.
    std::unique_ptr<ZuTextStream> AttachStreamAgent(ZuStreamAgent* agent, int32_t lineEndMode);
    // Replaces the text stream and returns the previous one. The count of records read starts
    // again.
    std::unique_ptr<ZuTextStream> SetTextStream(std::unique_ptr<ZuTextStream> stream);
    ZuTextStream* GetTextStream() const { return stream_.get(); }
    // The records ZuDelimitedRecord::Read began on the text stream since it was set (a skipped
    // header too); a seek does not change the count.
    int64_t RecordsRead() const { return recordsRead_; }

    // Reads one field. Stops without a word at the end of input or when the text stream
    // fails, leaving in the field what was read; the text stream's status tells.
    void ReadField(ustring& field);
    // Writes one field, quoted when a quote is set.
    void WriteField(const ustring& field);

    ZuDelimitedOptions& Options() { return options_; }
    const ZuDelimitedOptions& Options() const { return options_; }
    // The last field read ended its record.
    bool RecordEnded() const { return recordEnded_; }
    void ClearRecordEnded() { recordEnded_ = false; }

private:
    bool EndsRecord(int32_t c) const;
    void AppendFiltered(ustring& field, int32_t c) const;
    // The bytes a field takes as they are (printable ASCII that is no delimiter, quote or
    // separator of the settings), made again when the settings change.
    const bool (&PlainBytes())[128];

    friend class ZuDelimitedRecord;

    std::unique_ptr<ZuTextStream> stream_;
    ZuDelimitedOptions options_{};
    bool recordEnded_ = false;
    int64_t recordsRead_ = 0;
    bool plain_[128] = {};
    int32_t plainFor_[4] = {-2, -2, -2, -2};
};

// Record status codes.
enum [[nodiscard]] ZuDelimitedStatus : int32_t {
    kZuRecordOK = 0,
    kZuRecordEndOfInput = 1,  // the end of input before any field
    kZuRecordStreamBad = 2,
    kZuRecordStreamFailed = 3,
    kZuRecordTooManyFields = 4,  // a fixed record kept its first fields and skipped the rest
    kZuRecordOutOfMemory = 5,
};

// Where a record read stopped short.
struct ZuDelimitedFailure {
    int32_t status;  // a ZuDelimitedStatus; kZuRecordOK (or kZuRecordEndOfInput) for no failure
    // The record's number in its stream (ZuDelimitedTextStream::RecordsRead after it began).
    int64_t record;
    // The byte offset in the input where the failure was met: where the text stream stood when
    // it failed or went bad, the start of the first field beyond a fixed record's count, or the
    // start of the field that found no memory. -1 when not known (no text stream, or an agent
    // that cannot tell), and for a record read whole.
    int64_t offset;
};

class ZuDelimitedRecord {
public:
    // 0: a variable record that takes as many fields as each record has; n: a fixed record
    // of n fields.
    explicit ZuDelimitedRecord(std::size_t fieldCount = 0);

    void Read(ZuDelimitedTextStream& stream);
    void Write(ZuDelimitedTextStream& stream);
    // A variable record loses its fields; a fixed one keeps its count with every field empty.
    void Clear();
    // Makes the record fixed with n fields, those beyond the old count set to fill; false
    // when memory runs out.
    [[nodiscard]] bool SetFieldCount(std::size_t n, const ustring& fill);

    ZuDelimitedStatus Status() const { return status_; }
    // The last read's status and where it stopped; after a Write its status alone (record 0,
    // offset -1).
    ZuDelimitedFailure Failure() const { return ZuDelimitedFailure{status_, number_, failureOffset_}; }
    std::size_t Count() const { return count_; }
    std::size_t Capacity() const { return fields_.size(); }
    bool IsVariable() const { return variable_; }
    // The text stream's read position after the last record read; -1 when it was unknown.
    int64_t Position() const { return position_; }
    ustring& Field(std::size_t i) { return fields_[i]; }
    const ustring& Field(std::size_t i) const { return fields_[i]; }

private:
    void ReadRecord(ZuDelimitedTextStream& stream);
    bool Grow(std::size_t n);
    // Sets a failing status and the offset where the text stream stands.
    void Fail(ZuDelimitedStatus status, ZuTextStream* text);

    std::size_t count_ = 0;
    std::vector<ustring> fields_;
    int64_t position_ = 0;
    ZuDelimitedStatus status_ = kZuRecordOK;
    int64_t number_ = 0;
    int64_t failureOffset_ = -1;
    bool variable_;
};
