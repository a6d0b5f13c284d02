// Reading and writing delimited fields and records, and the settings' checksum.
#include "framework/text/delimited_record.h"

#include <algorithm>

#include "framework/base/out_of_memory.h"

namespace {

constexpr int32_t kCR = 13;
constexpr int32_t kLF = 10;
constexpr int32_t kVT = 11;
constexpr std::size_t kFieldGrowth = 16;

bool IsScalar(int32_t c) { return c >= 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

void AppendCodePoint(ustring& field, int32_t c) {
    // Values of one unit skip the encoder. For the rest, the encoder's count decides how many
    // units are appended.
    if ((c >= 0 && c < 0xD800) || (c >= 0xE000 && c <= 0xFFFF)) {
        field.push_back(static_cast<char16_t>(c));
        return;
    }
    char16_t units[2];
    field.append(units, Utf16EncodeCodePoint(units, 2, c));
}

}  // namespace

void InitDelimitedOptions(ZuDelimitedOptions* options) {
    if (options == nullptr) return;
    options->flags = 0;
    options->fieldDelimiter = ',';
    options->subValueSeparator = 0x1D;  // the group separator
    options->recordDelimiter = kCR;
    options->quote = '"';
    // Under these defaults an unquoted CR ends the record, so this replacement only concerns a CR
    // inside quotes.
    options->crReplacement = kCR;
    options->lfReplacement = -1;
    options->vtReplacement = kLF;
    options->characterSet = 1;
}

uint8_t DelimitedOptionsChecksum(const ZuDelimitedOptions& options) {
    // Both sums start at 15 and are kept modulo 16. Flags 0x00010001 add 1 twice: s1 goes 15, 0, 1
    // and s2 goes 15, 15, 0. The order of the groups matters, so changing it changes the result
    // for stored values.
    uint32_t s1 = 15;
    uint32_t s2 = 15;
    auto add = [&](uint32_t v) {
        s1 = (s1 + v) & 15;
        s2 = (s2 + s1) & 15;
    };
    const auto flags = static_cast<uint32_t>(options.flags);
    // Only the lowest four bits of each half of the flags count. Read clears the low half when it
    // skips a header, so the sum can differ before and after it.
    add(flags & 15);
    add((flags >> 16) & 15);
    // VT comes before LF here, unlike the order of the values.
    const int32_t values[] = {options.fieldDelimiter, options.subValueSeparator, options.recordDelimiter,
                              options.quote,          options.crReplacement,     options.vtReplacement,
                              options.lfReplacement,  options.characterSet};
    // Takes the low 16 bits of each value, lowest group first: ',' (0x2C) adds 12, 2, 0, 0 and -1
    // adds 15 four times.
    for (int32_t value : values)
        for (int shift = 0; shift < 16; shift += 4) add((static_cast<uint32_t>(value) >> shift) & 15);
    return static_cast<uint8_t>(s1 * 16 + s2);
}

ZuTextEncoding DelimitedCharacterSetEncoding(int32_t characterSet) {
    switch (characterSet) {
        case 0: return kZuEncodingMacRoman;
        case 2: return kZuEncodingUtf8;
        default: return kZuEncodingWindows1252;
    }
}

ZuDelimitedTextStream::ZuDelimitedTextStream() = default;

ZuDelimitedTextStream::ZuDelimitedTextStream(const ZuDelimitedOptions& options, std::unique_ptr<ZuTextStream> stream)
    : stream_(std::move(stream)), options_(options) {}

ZuDelimitedTextStream::~ZuDelimitedTextStream() = default;

std::unique_ptr<ZuTextStream> ZuDelimitedTextStream::AttachStreamAgent(ZuStreamAgent* agent, int32_t lineEndMode) {
    return SetTextStream(std::make_unique<ZuTextStream>(agent, lineEndMode));
}

std::unique_ptr<ZuTextStream> ZuDelimitedTextStream::SetTextStream(std::unique_ptr<ZuTextStream> stream) {
    std::unique_ptr<ZuTextStream> previous = std::move(stream_);
    // The caller receives the old stream and its ownership. The options stay as they are, so a
    // header flag already cleared by Read must be set again if the new input has a header.
    stream_ = std::move(stream);
    recordEnded_ = false;
    recordsRead_ = 0;
    return previous;
}

bool ZuDelimitedTextStream::EndsRecord(int32_t c) const {
    return c == options_.recordDelimiter || (c == kCR && options_.recordDelimiter == kLF);
}

void ZuDelimitedTextStream::AppendFiltered(ustring& field, int32_t c) const {
    // The mask finds the last two code points of every plane, such as U+FFFE and U+1FFFF.
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFF) >= 0xFFFE) return;
    if (c == kCR || c == kLF || c == kVT) {
        const int32_t replacement =
            c == kCR ? options_.crReplacement : c == kLF ? options_.lfReplacement : options_.vtReplacement;
        // The replacement is appended unfiltered, so CR may be replaced by CR or VT by LF without
        // being dropped or replaced again.
        if (replacement > 0) AppendCodePoint(field, replacement);
        return;
    }
    if ((c < ' ' && c != '\a' && c != '\t') || c == 0x7F) return;
    AppendCodePoint(field, c);
}

const bool (&ZuDelimitedTextStream::PlainBytes())[128] {
    const int32_t settings[4] = {options_.fieldDelimiter, options_.quote, options_.subValueSeparator,
                                 options_.recordDelimiter};
    // Options() hands out a changeable reference, so the settings are compared on each call, and
    // the 128 flags are rebuilt only when one of these four differs.
    if (!std::equal(settings, settings + 4, plainFor_)) {
        std::copy(settings, settings + 4, plainFor_);
        for (int c = 0; c < 128; ++c) plain_[c] = c >= ' ' && c < 0x7F;
        for (int32_t c : settings)
            if (c >= 0 && c < 128) plain_[c] = false;
    }
    return plain_;
}

void ZuDelimitedTextStream::ReadField(ustring& field) {
    field.clear();
    // This return leaves recordEnded_ at its old value, so a caller must look at the stream's
    // status before trusting it; ReadRecord also clears it beforehand.
    if (stream_ == nullptr || stream_->GetStatus() != 0) return;
    recordEnded_ = false;
    const int32_t quote = options_.quote;
    const int32_t separator = options_.subValueSeparator;
    const int32_t delimiter = options_.fieldDelimiter;
    const bool (&plain)[128] = PlainBytes();
    int32_t c = stream_->GetChar();
    if (c == -1) return;
    // Each pass reads a quoted or a plain part; a sub-value separator starts the next part.
    // Runs of characters that go into the field as they are, the most of most fields, are
    // taken at once.
    for (;;) {
        // A quote opens a quoted part only as its first character; later in a plain part it is
        // ordinary text.
        if (c == quote) {
            for (;;) {
                stream_->TakePlainRun(field, plain);
                c = stream_->GetChar();
                if (c == -1) return;
                if (c != quote) {
                    AppendFiltered(field, c);
                    continue;
                }
                // The character after a quote tells what the quote meant. With the doubled-quote
                // flag off, "a""b" gives a"b. With it on, the second quote falls through to the
                // last two appends, so both are kept.
                const int32_t next = stream_->GetChar();
                if (next == -1) return;
                if (next == quote && (static_cast<uint32_t>(options_.flags) & kZuKeepDoubledQuotesMask) == 0) {
                    AppendCodePoint(field, quote);
                    continue;
                }
                // Leaves only the inner loop, so the sub-value mark is added below and the next
                // part may be quoted or plain.
                if (next == separator) break;
                if (next == delimiter) return;
                if (EndsRecord(next)) {
                    recordEnded_ = true;
                    return;
                }
                // A quote followed by an ordinary character: the quoted part goes on.
                AppendCodePoint(field, quote);
                AppendFiltered(field, next);
            }
        } else {
            while (c != separator) {
                if (c == delimiter) return;
                if (EndsRecord(c)) {
                    recordEnded_ = true;
                    return;
                }
                AppendFiltered(field, c);
                // The plain table excludes the delimiters, the separator and the quote, so each of
                // them comes back through GetChar and is tested singly.
                stream_->TakePlainRun(field, plain);
                c = stream_->GetChar();
                if (c == -1) return;
            }
        }
        // Input a, separator, b is held as a, U+200B, b. The mark is added before the next read,
        // so a separator at the end of input still leaves an empty last sub-value.
        field.push_back(kSubValueMark);
        c = stream_->GetChar();
        if (c == -1) return;
    }
}

void ZuDelimitedTextStream::WriteField(const ustring& field) {
    if (stream_ == nullptr) return;
    const int32_t quote = options_.quote;
    const int32_t separator = options_.subValueSeparator;
    const bool quoting = quote > 0;
    // With the separator disabled, for example by -1, a U+200B in the field is written as an
    // ordinary character.
    const bool separates = IsScalar(separator);
    if (quoting) stream_->PutChar(quote);
    for (std::size_t i = 0; i < field.size();) {
        int32_t c = field[i++];
        // Joins a complete pair so that PutChar gets one code point; a lone surrogate is passed on
        // as it is.
        if (IsHighSurrogate(static_cast<char32_t>(c)) && i < field.size() && IsLowSurrogate(field[i]))
            c = CombineSurrogates(static_cast<char16_t>(c), field[i++]);
        if (quoting && c == quote) {
            stream_->PutChar(quote);
            stream_->PutChar(quote);
        } else if (separates && (c == separator || c == kSubValueMark)) {
            // Outside the quotes, where the reader takes it for a separator.
            if (quoting) stream_->PutChar(quote);
            // Two sub-values a and b go out as "a", separator, "b": the quotes close before the
            // separator and open again after it.
            stream_->PutChar(separator);
            if (quoting) stream_->PutChar(quote);
        } else {
            stream_->PutChar(c);
        }
    }
    if (quoting) stream_->PutChar(quote);
}

ZuDelimitedRecord::ZuDelimitedRecord(std::size_t fieldCount) : variable_(fieldCount == 0) {
    if (!variable_) {
        fields_.resize(fieldCount);
        count_ = fieldCount;
    }
}

bool ZuDelimitedRecord::Grow(std::size_t n) {
    if (n <= fields_.size()) return true;
    // Rounds up to a multiple of 16, so asking for 17 fields makes (17 + 15) / 16 * 16 = 32. The
    // vector's size is therefore the capacity, and count_ alone tells how many fields are in use.
    return CatchOutOfMemory([&] { fields_.resize((n + kFieldGrowth - 1) / kFieldGrowth * kFieldGrowth); });
}

void ZuDelimitedRecord::Clear() {
    // The strings stay in fields_ with their old text; ReadField clears each one before it is
    // filled again.
    if (variable_) {
        count_ = 0;
        return;
    }
    for (std::size_t i = 0; i < count_; ++i) fields_[i].clear();
}

bool ZuDelimitedRecord::SetFieldCount(std::size_t n, const ustring& fill) {
    const bool filled = CatchOutOfMemory([&] {
        if (fields_.size() < n) fields_.resize(n);
        // Starts at count_ rather than at the old vector size, because slots beyond the count may
        // hold text of an earlier record.
        for (std::size_t i = count_; i < n; ++i) fields_[i] = fill;
    });
    // The kind and the count change only after all the memory was obtained, so a failure leaves
    // both as they were.
    if (!filled) return false;
    variable_ = false;
    count_ = n;
    return true;
}

void ZuDelimitedRecord::Read(ZuDelimitedTextStream& stream) {
    int32_t& flags = stream.Options().flags;
    if ((static_cast<uint32_t>(flags) & kZuSkipHeaderMask) != 0) {
        // Cleared before the header is read, so it is skipped once even if that read fails.
        flags = static_cast<int32_t>(static_cast<uint32_t>(flags) & ~kZuSkipHeaderMask);
        ReadRecord(stream);
        // A header with more fields than a fixed record holds has still been read to its end, so
        // reading goes on. With any other status the header's result stands.
        if (status_ != kZuRecordOK && status_ != kZuRecordTooManyFields) return;
    }
    ReadRecord(stream);
}

void ZuDelimitedRecord::Fail(ZuDelimitedStatus status, ZuTextStream* text) {
    status_ = status;
    failureOffset_ = text != nullptr ? text->AgentReadPosition() : -1;
}

void ZuDelimitedRecord::ReadRecord(ZuDelimitedTextStream& stream) {
    ZuTextStream* text = stream.GetTextStream();
    if (variable_) count_ = 0;
    status_ = kZuRecordOK;
    failureOffset_ = -1;
    // Counted before anything is read, so a failed record has a number too. After a skipped header
    // (1) the first data record is 2.
    number_ = ++stream.recordsRead_;
    std::size_t i = 0;
    if (text == nullptr) {
        Fail(kZuRecordStreamBad, nullptr);
    } else {
        ustring skipped;
        stream.ClearRecordEnded();
        do {
            // Once the record has failed, its other fields are read into a scratch string up to
            // the record's end, so the next read starts at a new record. The first failure's
            // status is kept.
            if (status_ != kZuRecordOK) {
                stream.ReadField(skipped);
                if (text->GetStatus() != 0) break;
                continue;
            }
            // Reached only when a further field follows: with three fields, the check fails at i =
            // 3 before the fourth is read, so the offset is that field's start. The continue tests
            // RecordEnded, still false here.
            if (!variable_ && i == count_) {
                Fail(kZuRecordTooManyFields, text);
                continue;
            }
            if (variable_ && !Grow(i + 1)) {
                Fail(kZuRecordOutOfMemory, text);
                continue;
            }
            stream.ReadField(fields_[i]);
            const uint16_t textStatus = text->GetStatus();
            if (textStatus != 0) {
                if ((textStatus & kZuStreamEnd) != 0) {
                    // End of input with nothing read is no record. Otherwise the last field counts
                    // without a record delimiter: "a,b" at the end gives two fields.
                    if (i == 0 && fields_[0].empty()) status_ = kZuRecordEndOfInput;
                    else ++i;
                } else {
                    // i does not move on, so a partly read field is left out of a variable
                    // record's count and emptied in a fixed one.
                    Fail((textStatus & kZuStreamBad) != 0 ? kZuRecordStreamBad : kZuRecordStreamFailed, text);
                }
                break;
            }
            ++i;
        } while (!stream.RecordEnded());
    }
    if (variable_) {
        count_ = i;
    } else {
        // A short record leaves no text of the previous one in a fixed record's remaining fields.
        for (std::size_t j = i; j < count_; ++j) fields_[j].clear();
    }
    position_ = text ? text->TellRead() : -1;
}

void ZuDelimitedRecord::Write(ZuDelimitedTextStream& stream) {
    status_ = kZuRecordOK;
    number_ = 0;
    failureOffset_ = -1;
    ZuTextStream* text = stream.GetTextStream();
    if (text == nullptr) {
        status_ = kZuRecordStreamBad;
        return;
    }
    for (std::size_t i = 0; i < count_; ++i) {
        // Goes straight to the text stream, outside any quotes, and only between fields, so none
        // follows the last.
        if (i > 0) text->PutChar(stream.Options().fieldDelimiter);
        stream.WriteField(fields_[i]);
        if (text->GetStatus() != 0) {
            status_ = kZuRecordStreamBad;
            break;
        }
    }
    text->PutChar(stream.Options().recordDelimiter);
    // A delimiter the agent refused leaves the record unfinished, too.
    if (text->GetStatus() != 0) status_ = kZuRecordStreamBad;
}
