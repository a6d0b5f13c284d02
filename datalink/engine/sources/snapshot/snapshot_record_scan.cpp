// Finding the records of a snapshot by its bytes: the delimited reader's decisions, made on
// ASCII bytes.
#include "datalink/engine/sources/snapshot/snapshot_record_scan.h"

#include <cstring>

namespace {

constexpr int32_t kCR = 13;
constexpr int32_t kLF = 10;
constexpr int32_t kVT = 11;
// A record may be longer than the buffer, since only its start offset and key text outlive a
// refill.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

bool IsAscii(int32_t c) { return c >= 0 && c < 0x80; }

}  // namespace

// Must hold before a scanner is made: SkipQuoted hands the quote to memchr as a byte, and the stop
// table takes only ASCII characters.
bool SnapshotRecordScanner::Applies(const ZuDelimitedOptions& options, ZuTextEncoding encoding) {
    const bool asciiCompatible = encoding == kZuEncodingAscii || encoding == kZuEncodingWindows1252 ||
                                 encoding == kZuEncodingMacRoman || encoding == kZuEncodingUtf8;
    // -1 reads no quote: no character is -1. Line ends go by in runs of bytes that are passed
    // over, so none of these may be one.
    auto notLineEnd = [](int32_t c) { return c != kCR && c != kLF; };
    return asciiCompatible && IsAscii(options.fieldDelimiter) && IsAscii(options.subValueSeparator) &&
           IsAscii(options.recordDelimiter) && (IsAscii(options.quote) || options.quote == -1) &&
           notLineEnd(options.fieldDelimiter) && notLineEnd(options.subValueSeparator) && notLineEnd(options.quote);
}

// Nothing is read until the first Next. The agent is kept by reference and must outlive the
// scanner.
SnapshotRecordScanner::SnapshotRecordScanner(const ZuDelimitedOptions& options, int32_t keyPosition,
                                             ZuFileStreamAgent& agent, int64_t start)
    : options_(options), keyPosition_(keyPosition), agent_(agent), bytes_(new uint8_t[kBufferBytes]), offset_(start) {
    // The quote is left out because it opens a quoted part only as the first character of that
    // part: with comma as delimiter, a"b, is the plain text a"b.
    for (int32_t c : {options.subValueSeparator, options.fieldDelimiter, kCR, kLF, options.recordDelimiter})
        if (IsAscii(c)) plainStops_[static_cast<std::size_t>(c)] = true;
}

// Stops on the quote, not past it, so that the caller's Get takes it. At the end of the bytes that
// Get returns -1.
void SnapshotRecordScanner::SkipQuoted() {
    for (;;) {
        if (at_ == length_ && !Fill()) return;
        const void* quote = std::memchr(bytes_.get() + at_, options_.quote, length_ - at_);
        if (quote != nullptr) {
            at_ = static_cast<std::size_t>(static_cast<const uint8_t*>(quote) - bytes_.get());
            return;
        }
        at_ = length_;
    }
}

void SnapshotRecordScanner::SkipPlain() {
    for (;;) {
        if (at_ == length_ && !Fill()) return;
        const uint8_t* bytes = bytes_.get();
        while (at_ < length_ && !plainStops_[bytes[at_]]) ++at_;
        if (at_ < length_) return;
    }
}

bool SnapshotRecordScanner::Fill() {
    // An end or a failure is final: later calls return false without touching the agent again.
    if (atEnd_ || failure_ != kMacNoError) return false;
    // Keeps the byte not yet taken (a CR's look for its LF).
    const std::size_t kept = length_ - at_;
    std::memmove(bytes_.get(), bytes_.get() + at_, kept);
    // Keeps offset_ + at_ the file position of the next byte, on which Start() and End() rest:
    // offset 0 with 1048576 bytes taken becomes offset 1048576 with none taken.
    offset_ += static_cast<int64_t>(at_);
    at_ = 0;
    length_ = kept;
    // The reader may have moved the agent in between.
    const int64_t next = offset_ + static_cast<int64_t>(length_);
    if (agent_.Seek(next, kZuSeekStart, kZuSeekRead) != next) {
        // failure_ must not stay kMacNoError here, or Next would report a tail or an end instead
        // of a failure.
        failure_ = agent_.LastError() != kMacNoError ? agent_.LastError() : kMacIOError;
        return false;
    }
    const std::size_t got = agent_.Read(bytes_.get() + length_, kBufferBytes - length_);
    length_ += got;
    // A failure the agent keeps, of this read or one before, ends the scan: the bytes may not
    // be the file's.
    if (const MacStatus error = agent_.LastError(); error != kMacNoError && error != kMacEndOfFile) {
        failure_ = error;
        return false;
    }
    // Only a read that gives nothing is the end; a short read is scanned like a full one.
    if (got == 0) {
        atEnd_ = true;
        return false;
    }
    return true;
}

int SnapshotRecordScanner::Take() {
    if (at_ == length_ && !Fill()) return -1;
    return bytes_[at_++];
}

int SnapshotRecordScanner::Peek() {
    if (at_ == length_ && !Fill()) return -1;
    return bytes_[at_];
}

int32_t SnapshotRecordScanner::Get() {
    const int b = Take();
    if (b == -1) return -1;
    if (b == kCR) {
        // Peek may refill the buffer and reset at_, so a CR LF split between two reads is still
        // folded into one CR.
        if (Peek() == kLF) ++at_;
        return kCR;
    }
    if (b == kLF) return kCR;
    return b < 0x80 ? b : kOther;
}

// Get never returns LF, so a record delimiter of LF has to be matched by the folded CR.
bool SnapshotRecordScanner::EndsRecord(int32_t c) const {
    return c == options_.recordDelimiter || (c == kCR && options_.recordDelimiter == kLF);
}

void SnapshotRecordScanner::Append(int32_t c) {
    if (!inKey_) return;
    if (c == kOther) {
        keyKnown_ = false;
        return;
    }
    char16_t units[2];
    key_.append(units, Utf16EncodeCodePoint(units, 2, c));
}

// Replacements go straight to Append, so they are not filtered again. A line end or VT whose
// replacement is not positive is dropped.
void SnapshotRecordScanner::AppendFiltered(int32_t c) {
    if (!inKey_ || c == kOther) {
        Append(c);
        return;
    }
    if (c == kCR || c == kLF || c == kVT) {
        const int32_t replacement =
            c == kCR ? options_.crReplacement : c == kLF ? options_.lfReplacement : options_.vtReplacement;
        if (replacement > 0) Append(replacement);
        return;
    }
    if ((c < ' ' && c != '\a' && c != '\t') || c == 0x7F) return;
    Append(c);
}

// A field is a run of parts between sub-value separators, each quoted or plain by its first
// character. Cells other than the key take the same decisions but store nothing, which is why they
// may skip ahead.
bool SnapshotRecordScanner::Field(bool key, bool& recordEnded) {
    inKey_ = key;
    recordEnded = false;
    const int32_t quote = options_.quote;
    const int32_t separator = options_.subValueSeparator;
    const int32_t delimiter = options_.fieldDelimiter;
    const bool keepDoubled = (static_cast<uint32_t>(options_.flags) & kZuKeepDoubledQuotesMask) != 0;
    int32_t c = Get();
    if (c == -1) return false;
    for (;;) {
        if (c == quote) {
            for (;;) {
                // Outside the key cell only the quotes matter here.
                if (!key) SkipQuoted();
                c = Get();
                if (c == -1) return false;
                if (c != quote) {
                    AppendFiltered(c);
                    continue;
                }
                // The character after a quote decides whether the quote closed the part. With
                // comma as delimiter, "a""b", gives a"b.
                const int32_t next = Get();
                if (next == -1) return false;
                if (next == quote && !keepDoubled) {
                    Append(quote);
                    continue;
                }
                if (next == separator) break;
                if (next == delimiter) return true;
                if (EndsRecord(next)) {
                    recordEnded = true;
                    return true;
                }
                // A quote that closes nothing is text and the part stays quoted: "a"b", also gives
                // a"b. Doubled quotes that are to be kept come here too, and both are stored.
                Append(quote);
                AppendFiltered(next);
            }
        } else {
            while (c != separator) {
                if (c == delimiter) return true;
                if (EndsRecord(c)) {
                    recordEnded = true;
                    return true;
                }
                AppendFiltered(c);
                if (!key) SkipPlain();
                c = Get();
                if (c == -1) return false;
            }
        }
        // The next character starts a new part, so it may open a quoted one even after a plain
        // one.
        Append(kSubValueMark);
        c = Get();
        if (c == -1) return false;
    }
}

// With CR as record delimiter, the bytes a,b CR LF c give a record from 0 to 5, then a tail that
// starts at 5. After a tail, End() is still that of the record before.
SnapshotRecordScanner::Step SnapshotRecordScanner::Next() {
    start_ = offset_ + static_cast<int64_t>(at_);
    key_.clear();
    keyKnown_ = true;
    if (Peek() == -1) return failure_ != kMacNoError ? Step::kFailed : Step::kEnd;
    for (int32_t i = 0;; ++i) {
        bool recordEnded = false;
        if (!Field(i == keyPosition_, recordEnded)) return failure_ != kMacNoError ? Step::kFailed : Step::kTail;
        if (recordEnded) break;
    }
    // Get has already taken the LF of a CR LF, so the end lies past the whole line end and is
    // where the next record starts.
    end_ = offset_ + static_cast<int64_t>(at_);
    return Step::kRecord;
}
