// The write-back of a snapshot from the records in its data/index file.
//
// The write-back never touches the snapshot until the new text is complete: it writes into a
// replacement (framework/files/file_replacement.h) beside the snapshot, which takes the
// snapshot's place, creation time and permissions only when everything was written. The new
// text is the header line that the settings skip, unchanged; the indexed records in key
// order; then the records that were never indexed, unchanged. Of the indexed records only
// those that were set are encoded, in the encoding the index recorded (with the snapshot's
// byte-order mark, if it has one); every other record is copied from the snapshot byte for
// byte, so text nobody changed never changes. An encoded record ends, and a line break in a
// value is written, with the snapshot's own line end (CR LF, CR or LF, as its first record
// ends); a lone LF in a value is written as the character the settings read back as LF (VT,
// when VT reads as LF), else as a line end. Only when the snapshot is replaced is the
// data/index file told that nothing is left unsaved, together with the new snapshot's size and
// last-write time.
//
// The work is three passes, none of which asks the file layer for little pieces: the snapshot
// is read once in file order for the ranges and index keys of its records; the tree is walked
// once in key order (DataIndexWalk) beside those records sorted by key, which pairs each item
// with its record; the headers of the stored records, whose bit says whether a record was set,
// are read in ascending places, many records a read. Then the new text is written in pieces of
// a mebibyte.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datalink/engine/sources/snapshot/snapshot_index_build.h"
#include "datalink/engine/sources/snapshot/snapshot_index_keys.h"
#include "datalink/engine/sources/snapshot/snapshot_internal.h"
#include "datalink/engine/sources/snapshot/snapshot_record_scan.h"
#include "datalink/engine/sources/snapshot/snapshot_records.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "datalink/engine/sources/snapshot/snapshot_text_agent.h"
#include "framework/base/byte_order.h"
#include "framework/base/mac_memory.h"
#include "framework/files/file_replacement.h"
#include "framework/files/file_stream_agent.h"
#include "framework/files/mac_files.h"
#include "framework/text/text_stream.h"

namespace {

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;
constexpr char16_t kVT = 11;

// Writes the new snapshot into the replacement's candidate, at its current position, in pieces
// of kBytes: the file layer is asked once a mebibyte, not once every 511 bytes.
class CandidateWriter final : public ZuStreamAgent {
public:
    static constexpr std::size_t kBytes = std::size_t{1} << 20;

    CandidateWriter(ZuTextEncoding e, MacFileRefNum file) : file_(file), buffer_(new uint8_t[kBytes]) {
        encoding = e;
        SetWriteArea(buffer_.get(), buffer_.get(), buffer_.get() + kBytes);
    }

    int Overflow(int byte) override {
        if (Flush() != kMacNoError) return -1;
        if (byte == -1) return 0;
        *writePos_++ = static_cast<uint8_t>(byte);
        return byte;
    }
    int Sync() override { return Flush() == kMacNoError ? 0 : -1; }
    // What is pending goes to the file: 0, or the file layer's status (kept as the last error).
    MacStatus Flush() {
        if (lastError_ != kMacNoError) return lastError_;
        const auto count = static_cast<int32_t>(writePos_ - writeStart_);
        if (count == 0) return kMacNoError;
        int32_t written = 0;
        MacStatus status = MacFileWrite(file_, kMacAtCurrent, 0, count, writeStart_, &written);
        if (status == kMacNoError && written != count) status = kMacIOError;
        if (status != kMacNoError) {
            lastError_ = status;
            return status;
        }
        writePos_ = writeStart_;
        return kMacNoError;
    }
    MacStatus LastError() const { return lastError_; }
    // Where bytes copied in go, and taking count of them (at most the room left).
    uint8_t* Cursor() { return writePos_; }
    void Advance(std::size_t count) { writePos_ += count; }

private:
    MacFileRefNum file_;
    std::unique_ptr<uint8_t[]> buffer_;
    MacStatus lastError_ = kMacNoError;
};

class SnapshotWriteBack {
public:
    SnapshotWriteBack(DataSource& source, const DataDescriptor& dd, ZuMessageLog* log)
        : s_(source),
          snapshot_(SnapshotOf(source)),
          dd_(dd),
          log_(log, &dd),
          key_(KeyFieldOf(dd)),
          snapshotName_(LeafOf(source.file)) {}

    bool Run();

private:
    // A byte range of the snapshot copied as it stands; ended tells whether it ends with the
    // record delimiter.
    struct Range {
        int64_t start = -1;
        int64_t end = -1;
        bool ended = true;
    };

    // A record of the snapshot with an index key: the key's place among keys_, its number and
    // its range.
    struct Keyed {
        std::size_t key;
        int32_t number;
        Range range;
        // The same index key as the record before it in key order: a duplicate.
        bool repeat = false;
    };
    // An item of the tree, in key order: its data value, its key's place among keys_, and the
    // record of the snapshot it indexes (-1 none); copy when that record is written as it
    // stands.
    struct Entry {
        int64_t data;
        std::size_t key;
        int64_t keyed;
        bool copy;
    };

    bool Scan();
    // Puts the records with an index key in the tree's order, and marks the duplicates.
    void SortKeyed();
    void MarkRepeats();
    // Pairs the tree's items with the records of the snapshot.
    bool Pair();
    // Which of the stored records were set, from their headers.
    bool ReadSetBits();
    // The snapshot's line end, read from the end of a record that has one.
    void NoteLineEnd(const Range& range);
    bool WriteAll();
    bool WriteRecords();
    bool WriteRecord(const ZuDelimitedRecord& record);
    void PutLineEnd();
    bool CopyRange(const Range& range);
    const char16_t* KeyOf(const Entry& entry) const { return keys_.data() + entry.key; }
    bool CantGetRecord(const Entry& entry, std::size_t number, MacStatus status);
    bool CantWrite(MacStatus status);
    bool Discard();

    DataSource& s_;
    SnapshotSource& snapshot_;
    const DataDescriptor& dd_;
    SnapshotLog log_;
    KeyFieldUse key_;
    ustring snapshotName_;
    ZuTextEncoding encoding_ = kZuEncodingWindows1252;
    std::unique_ptr<SnapshotTextAgent> original_;
    int32_t byteOrderMark_ = 0;
    bool hasHeader_ = false;
    Range header_;
    std::vector<Range> kept_;
    // The index keys, one after the other, each with its terminator.
    std::vector<char16_t> keys_;
    // The records with an index key, in key order (of one key in the snapshot's order).
    std::vector<Keyed> keyed_;
    std::vector<Entry> entries_;
    // The bytes of the set records as the headers' reads found them, by entry: where among
    // setBytes_, and how many.
    std::vector<uint8_t> setBytes_;
    std::unordered_map<std::size_t, std::pair<std::size_t, std::size_t>> setRecords_;
    std::u16string lineEnd_;
    ZuFileReplacement replacement_;
    // Writes into the replacement's candidate, which it borrows; it goes before the candidate.
    std::unique_ptr<CandidateWriter> output_;
    ZuTextStream* text_ = nullptr;
    bool delimiterOwed_ = false;
    int64_t written_ = 0;
};

bool SnapshotWriteBack::CantWrite(MacStatus status) {
    if (status == kMacFileBusy)
        log_.WithDD(kLogFatalError, kSnapshotMsgInUse, "uuu", snapshotName_.c_str(), snapshotName_.c_str());
    else
        log_.Plain(kLogFatalError, kSnapshotMsgCantWriteSnapshot, "uu", snapshotName_.c_str(),
            SnapshotStatusText(status).c_str());
    return false;
}

bool SnapshotWriteBack::Run() {
    const SnapshotAppArea area = ReadAppArea(*snapshot_.index);
    encoding_ = IsTextEncoding(area.textEncoding) ? static_cast<ZuTextEncoding>(area.textEncoding)
                                                  : DelimitedCharacterSetEncoding(s_.charset);
    // Read in large chunks, kept as the source's own reading keeps them: the records copied
    // come in key order, from all over the snapshot.
    original_ = std::make_unique<SnapshotTextAgent>(encoding_);
    if (const MacStatus status = original_->Open(s_.file, kZuOpenRead, 0); status != kMacNoError) return CantWrite(status);
    // Another program may have written the snapshot since the open (in place, or a new file
    // moved over it, as editors save): the records kept in its text would then be copied
    // from text they no longer stand in, and the edit lost. The updates stay in the data/index
    // file, which the next open refuses to apply to the changed snapshot, as it would have.
    MacFileIdentity now;
    if (const MacStatus status = MacFileGetIdentity(s_.file.Path(), &now); status != kMacNoError) return CantWrite(status);
    if (now != snapshot_.openedIdentity) {
        log_.Plain(kLogFatalError, kSnapshotMsgUnsavedUpdatesKept, "uu", LeafOf(snapshot_.indexFile).c_str(),
                   snapshotName_.c_str());
        return false;
    }
    if (!Scan() || !Pair() || !ReadSetBits()) return false;
    if (const MacStatus status = replacement_.Begin(s_.file); status != kMacNoError) return CantWrite(status);
    if (!WriteAll()) return Discard();
    // The snapshot is read to its end; a close that fails says its device is in trouble, and
    // then it is not replaced.
    if (const MacStatus closed = original_->Close(); closed != kMacNoError) {
        Discard();
        return CantWrite(closed);
    }
    if (const MacStatus status = replacement_.Commit(); status != kMacNoError) return CantWrite(status);

    // The snapshot takes the data/index file's times, and the index the snapshot's size and
    // last-write time as they now are, so that the next open knows the snapshot it indexes.
    uint64_t created = 0;
    uint64_t modified = 0;
    MacStatus status = MacFileGetDates(snapshot_.indexFile.Path(), &created, &modified);
    if (status == kMacNoError) status = MacFileSetDates(s_.file.Path(), &created, &modified);
    if (status != kMacNoError) log_.Plain(kLogError, kSnapshotMsgCantSetSnapshotInfo, "uu", snapshotName_.c_str(),
                   SnapshotStatusText(status).c_str());
    uint64_t snapshotCreated = 0;
    SnapshotOrigin origin{static_cast<uint64_t>(written_), 0};
    const bool known = MacFileGetDates(s_.file.Path(), &snapshotCreated, &origin.modified) == kMacNoError;
    SnapshotAppArea saved = area;
    saved.unsavedUpdates = 0;
    WriteAppArea(*snapshot_.index, saved);
    if (known) WriteOrigin(*snapshot_.index, origin);
    if (const MacStatus closed = CloseIndex(s_); closed != kMacNoError) {
        // The snapshot is whole, but the data/index file may still say that updates wait, for
        // another snapshot: it goes, and the next open builds it anew. One that cannot go makes
        // the next open leave both files alone until the user moves it away.
        if (MacFileDelete(snapshot_.indexFile.Path()) != kMacNoError)
            log_.Plain(kLogFatalError, kSnapshotMsgCantCloseIndex, "uu", LeafOf(snapshot_.indexFile).c_str(),
                       SnapshotStatusText(closed).c_str());
        return true;
    }
    // The data/index file keeps the snapshot's times (its close wrote the header). Nothing
    // waits in it any more, so a failure here costs the next open a rebuild at most.
    if (known) (void)MacFileSetDates(snapshot_.indexFile.Path(), &snapshotCreated, &origin.modified);
    return true;
}

void SnapshotWriteBack::NoteLineEnd(const Range& range) {
    if (!lineEnd_.empty() || !range.ended) return;
    const int64_t unit = encoding_ == kZuEncodingUtf16 || encoding_ == kZuEncodingUtf16Swapped   ? 2
                         : encoding_ == kZuEncodingUtf32 || encoding_ == kZuEncodingUtf32Swapped ? 4
                                                                                                 : 1;
    const bool little = encoding_ == kZuEncodingUtf16 || encoding_ == kZuEncodingUtf32;
    if (range.end - range.start < unit) return;
    const int64_t count = std::min<int64_t>(2, (range.end - range.start) / unit);
    uint8_t bytes[8] = {};
    if (original_->Seek(range.end - count * unit, kZuSeekStart, kZuSeekRead) < 0 ||
        original_->Read(bytes, static_cast<std::size_t>(count * unit)) != static_cast<std::size_t>(count * unit))
        return;
    uint32_t units[2] = {};
    for (int64_t u = 0; u < count; ++u)
        for (int64_t b = 0; b < unit; ++b)
            units[u] |= static_cast<uint32_t>(bytes[u * unit + (little ? b : unit - 1 - b)]) << (8 * b);
    const uint32_t last = units[count - 1];
    if (last == kLF) lineEnd_ = count == 2 && units[0] == kCR ? u"\r\n" : u"\n";
    else if (last == kCR) lineEnd_ = u"\r";
}

// Finds the header line, the ranges of the indexed records and the records that were never
// indexed: those whose key makes no index key, and those whose index key an earlier record
// holds.
bool SnapshotWriteBack::Scan() {
    byteOrderMark_ = ProbeByteOrderMark(*original_);
    // A mark the probe could not read would be copied as text.
    if (const MacStatus error = original_->LastError(); error != kMacNoError && error != kMacEndOfFile)
        return CantWrite(error);
    ZuDelimitedOptions options = snapshot_.openedOptions;
    ZuDelimitedTextStream stream(options, std::make_unique<ZuTextStream>(original_.get(), kZuFoldLineEnds));
    ZuTextStream& text = *stream.GetTextStream();
    text.SetEncoding(encoding_, false);
    text.SeekRead(byteOrderMark_);
    ZuDelimitedRecord record;
    auto failed = [&]() {
        MacStatus error = original_->LastError();
        if (error == kMacEndOfFile) error = kMacNoError;
        if (error == kMacNoError && record.Status() != kZuRecordOK && record.Status() != kZuRecordEndOfInput)
            error = record.Status() == kZuRecordOutOfMemory ? kMacOutOfMemory : kMacIOError;
        return error;
    };
    // Where the record just read ends: a last record without its delimiter leaves the stream
    // at the end of the input, which it tells only once its status is cleared.
    auto recordEnd = [&]() {
        if (record.Position() >= 0) return record.Position();
        text.ClearStatus();
        return text.TellRead();
    };
    std::vector<Range> ended;
    if ((static_cast<uint32_t>(options.flags) & kZuSkipHeaderMask) != 0) {
        stream.Options().flags = static_cast<int32_t>(static_cast<uint32_t>(options.flags) & ~kZuSkipHeaderMask);
        record.Read(stream);
        if (const MacStatus error = failed(); error != kMacNoError) return CantWrite(error);
        if (record.Status() == kZuRecordOK) {
            hasHeader_ = true;
            header_ = Range{byteOrderMark_, recordEnd(), stream.RecordEnded()};
            if (header_.ended) ended.push_back(header_);
        }
    }
    auto take = [&](int32_t number, const Range& range, const ustring& cell) {
        if (range.ended && ended.empty()) ended.push_back(range);
        char16_t key[kIndexKeyUnits];
        if (MakeKey(key, cell.data(), cell.size(), key_.keepAsWritten, nullptr) && key[0] != 0) {
            keyed_.push_back(Keyed{keys_.size(), number, range});
            keys_.insert(keys_.end(), key, key + KeyBytes(key) / 2);
        } else {
            kept_.push_back(range);
        }
    };
    // The reader's record at a place: false at the end of the input or on failure (then
    // *error says which).
    auto readAt = [&](int64_t start, Range& range, MacStatus& error) {
        text.ClearStatus();
        text.SeekRead(start);
        record.Read(stream);
        error = failed();
        if (error != kMacNoError || record.Status() == kZuRecordEndOfInput) return false;
        range = Range{start, recordEnd(), stream.RecordEnded()};
        return true;
    };
    if (SnapshotRecordScanner::Applies(stream.Options(), encoding_)) {
        // By the bytes; the reader reads only a record whose key cell holds other than ASCII,
        // and the bytes after the last record delimiter.
        SnapshotRecordScanner scanner(stream.Options(), key_.position, *original_, text.TellRead());
        for (int32_t number = 1;; ++number) {
            const SnapshotRecordScanner::Step step = scanner.Next();
            if (step == SnapshotRecordScanner::Step::kFailed) return CantWrite(scanner.Failure());
            if (step == SnapshotRecordScanner::Step::kEnd) break;
            if (step == SnapshotRecordScanner::Step::kRecord && scanner.KeyKnown()) {
                take(number, Range{scanner.Start(), scanner.End(), true}, scanner.Key());
                continue;
            }
            Range range;
            MacStatus error = kMacNoError;
            if (!readAt(scanner.Start(), range, error)) {
                if (error != kMacNoError) return CantWrite(error);
                break;
            }
            // The reader and the bytes never disagree on where a record ends; if they did,
            // nothing would be written.
            if (step == SnapshotRecordScanner::Step::kRecord && (range.end != scanner.End() || !range.ended))
                return CantWrite(kMacIOError);
            take(number, range, Cell(record, key_.position));
            if (step == SnapshotRecordScanner::Step::kTail) break;
        }
    } else {
        for (int32_t number = 1;; ++number) {
            const int64_t start = text.TellRead();
            record.Read(stream);
            if (const MacStatus error = failed(); error != kMacNoError) return CantWrite(error);
            if (record.Status() == kZuRecordEndOfInput) break;
            take(number, Range{start, recordEnd(), stream.RecordEnded()}, Cell(record, key_.position));
        }
    }
    SortKeyed();
    if (!ended.empty()) NoteLineEnd(ended.front());
    if (lineEnd_.empty())
        lineEnd_ = encoding_ == kZuEncodingAscii || encoding_ == kZuEncodingMacRoman ? u"\r" : u"\r\n";
    return true;
}

namespace {

// The first 16 bytes of an ASCII key as the tree's comparison orders them, big-endian in two
// words, so that comparing the words compares the keys' starts: a shorter key's zeros come
// before any unit.
struct KeyStart {
    uint64_t high = 0;
    uint64_t low = 0;
};

// False for a key with a unit from 0x80 up, which only the comparison itself may order.
bool StartOfAsciiKey(const char16_t* key, bool foldCase, KeyStart& start) {
    start = KeyStart{};
    for (std::size_t i = 0; key[i] != 0; ++i) {
        char16_t unit = key[i];
        if (unit >= 0x80) return false;
        if (foldCase && unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
        if (i < 8) start.high |= static_cast<uint64_t>(unit) << (8 * (7 - i));
        else if (i < 16) start.low |= static_cast<uint64_t>(unit) << (8 * (15 - i));
    }
    return true;
}

}  // namespace

void SnapshotWriteBack::SortKeyed() {
    const DataIndexCompareFunction compare = key_.compare;
    auto keyAt = [&](const Keyed& k) { return keys_.data() + k.key; };
    // Of records with one index key, the first in the snapshot is the indexed one: equal keys
    // keep the snapshot's order.
    auto before = [&](const Keyed& a, const Keyed& b) { return compare(keyAt(a), keyAt(b), kIndexKeyBytes) < 0; };
    // A snapshot written back before is in that order already.
    if (std::is_sorted(keyed_.begin(), keyed_.end(), before)) {
        MarkRepeats();
        return;
    }
    // Keys of ASCII units, as most are, sort by their first 16 bytes (folded as the case-blind
    // comparison folds them, A-Z as a-z) and, where those are equal, by the comparison; the
    // record's place among the records breaks ties.
    const bool foldCase = compare == CompareKeysNoCase;
    if (foldCase || compare == CompareKeysExact) {
        struct Sortable {
            KeyStart start;
            uint32_t at;
        };
        std::vector<Sortable> order(keyed_.size());
        bool ascii = true;
        for (std::size_t i = 0; ascii && i < keyed_.size(); ++i) {
            ascii = StartOfAsciiKey(keyAt(keyed_[i]), foldCase, order[i].start);
            order[i].at = static_cast<uint32_t>(i);
        }
        if (ascii && keyed_.size() < UINT32_MAX) {
            std::sort(order.begin(), order.end(), [&](const Sortable& a, const Sortable& b) {
                if (a.start.high != b.start.high) return a.start.high < b.start.high;
                if (a.start.low != b.start.low) return a.start.low < b.start.low;
                // Equal starts: the rest decides when either goes on past 16 units.
                if ((a.start.low & 0xFF) != 0 || (b.start.low & 0xFF) != 0) {
                    if (const int c = compare(keyAt(keyed_[a.at]), keyAt(keyed_[b.at]), kIndexKeyBytes); c != 0)
                        return c < 0;
                }
                return a.at < b.at;
            });
            std::vector<Keyed> sorted;
            sorted.reserve(keyed_.size());
            for (const Sortable& s : order) sorted.push_back(keyed_[s.at]);
            keyed_.swap(sorted);
        } else {
            std::stable_sort(keyed_.begin(), keyed_.end(), before);
        }
    } else {
        std::stable_sort(keyed_.begin(), keyed_.end(), before);
    }
    // The keys laid out again in their new order, so that the walk beside them reads them in
    // turn rather than from all over.
    std::vector<char16_t> keys;
    keys.reserve(keys_.size());
    for (Keyed& k : keyed_) {
        const char16_t* key = keys_.data() + k.key;
        k.key = keys.size();
        keys.insert(keys.end(), key, key + KeyBytes(key) / 2);
    }
    keys_.swap(keys);
    MarkRepeats();
}

void SnapshotWriteBack::MarkRepeats() {
    for (std::size_t k = 1; k < keyed_.size(); ++k)
        keyed_[k].repeat = key_.compare(keys_.data() + keyed_[k - 1].key, keys_.data() + keyed_[k].key, kIndexKeyBytes) == 0;
}

bool SnapshotWriteBack::Pair() {
    const DataIndexCompareFunction compare = key_.compare;
    auto keyAt = [&](std::size_t k) { return keys_.data() + keyed_[k].key; };
    std::size_t next = 0;
    std::size_t number = 0;
    bool disordered = false;
    const MacStatus status = DataIndexWalk(snapshot_.index, 0, [&](const void* found, int64_t data) {
        const auto* key = static_cast<const char16_t*>(found);
        ++number;
        // Records whose key the tree lacks were never indexed.
        int c = next < keyed_.size() ? compare(keyAt(next), key, kIndexKeyBytes) : 1;
        while (c < 0) {
            kept_.push_back(keyed_[next++].range);
            c = next < keyed_.size() ? compare(keyAt(next), key, kIndexKeyBytes) : 1;
        }
        Entry entry{data, 0, -1, false};
        if (c == 0) {
            // Paired: its key follows the previous item's, whose record came before.
            entry.key = keyed_[next].key;
            entry.keyed = static_cast<int64_t>(next++);
            // Later records of the key are duplicates, never indexed.
            while (next < keyed_.size() && keyed_[next].repeat) kept_.push_back(keyed_[next++].range);
        } else {
            // A record that a set created. Items out of order would pair wrongly: the tree is
            // damaged.
            if (!entries_.empty() && compare(keys_.data() + entries_.back().key, key, kIndexKeyBytes) >= 0) {
                disordered = true;
                return false;
            }
            entry.key = keys_.size();
            keys_.insert(keys_.end(), key, key + KeyBytes(key) / 2);
        }
        entries_.push_back(entry);
        return true;
    });
    if (status != kMacNoError || disordered) {
        log_.Plain(kLogFatalError, kSnapshotMsgCantGetKey, "udu", snapshotName_.c_str(), static_cast<int32_t>(number),
                   SnapshotStatusText(status != kMacNoError ? status : kDataIndexDamaged).c_str());
        return false;
    }
    for (; next < keyed_.size(); ++next) kept_.push_back(keyed_[next].range);
    // The records never indexed follow in the snapshot's order.
    std::sort(kept_.begin(), kept_.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    return true;
}

bool SnapshotWriteBack::CantGetRecord(const Entry& entry, std::size_t number, MacStatus status) {
    log_.Plain(kLogFatalError, kSnapshotMsgCantGetRecord, "uudu", LeafOf(snapshot_.indexFile).c_str(), KeyOf(entry),
               static_cast<int32_t>(number), SnapshotStatusText(status).c_str());
    return false;
}

bool SnapshotWriteBack::ReadSetBits() {
    // Records kept in the snapshot text were never set; a stored record with a range of the
    // snapshot is copied unless its header says it was set.
    std::vector<std::size_t> stored;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        if (IsTextPlaceData(entry.data)) {
            if (entry.keyed < 0) return CantGetRecord(entry, i + 1, kSnapshotRecordDamaged);
            entry.copy = true;
        } else if (entry.keyed >= 0 && entry.data >= 0) {
            stored.push_back(i);
        }
    }
    // Every record set since the file was opened is known, and no earlier one was left unsaved:
    // no header need be read.
    if (snapshot_.setRecords != nullptr && snapshot_.setRecords->Complete(*snapshot_.index)) {
        const std::vector<int64_t>& set = snapshot_.setRecords->Places();
        for (std::size_t i : stored) entries_[i].copy = !std::binary_search(set.begin(), set.end(), entries_[i].data);
        return true;
    }
    std::vector<std::pair<int64_t, std::size_t>> byPlace(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) byPlace[i] = {entries_[stored[i]].data, stored[i]};
    std::sort(byPlace.begin(), byPlace.end());
    std::vector<int64_t> places(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        places[i] = byPlace[i].first;
        stored[i] = byPlace[i].second;
    }
    std::size_t failedAt = 0;
    const MacStatus status = ReadIndexRecordHeaders(
        snapshot_, places,
        [&](std::size_t i, const uint8_t* header, std::size_t count) {
            entries_[stored[i]].copy = !RecordWasSet(header);
            // A set record is encoded from the bytes read here, not read again.
            if (!entries_[stored[i]].copy) {
                const std::size_t kept = std::min<std::size_t>(count, std::max<std::size_t>(ReadLe32(header), 16));
                setRecords_.emplace(stored[i], std::make_pair(setBytes_.size(), kept));
                setBytes_.insert(setBytes_.end(), header, header + kept);
            }
        },
        &failedAt);
    if (status != kMacNoError) return CantGetRecord(entries_[stored[failedAt]], stored[failedAt] + 1, status);
    return true;
}

bool SnapshotWriteBack::WriteAll() {
    output_ = std::make_unique<CandidateWriter>(encoding_, replacement_.RefNum());
    // Line ends are written as the snapshot has them, not folded.
    auto stream = std::make_unique<ZuTextStream>(output_.get(), 0);
    stream->SetEncoding(encoding_, false);
    text_ = stream.get();
    std::unique_ptr<ZuTextStream> previous = s_.delimitedStream->SetTextStream(std::move(stream));
    bool written = true;
    if (byteOrderMark_ != 0) text_->PutChar(0xFEFF);
    if (hasHeader_) written = CopyRange(header_);
    if (written) written = WriteRecords();
    for (std::size_t i = 0; written && i < kept_.size(); ++i) written = CopyRange(kept_[i]);
    s_.delimitedStream->SetTextStream(std::move(previous));
    text_ = nullptr;
    if (!written) return false;

    MacStatus status = output_->Flush();
    if (status == kMacNoError) status = MacFileSetPos(replacement_.RefNum(), kMacFromEnd, 0);
    if (status == kMacNoError) status = MacFileGetPos(replacement_.RefNum(), &written_);
    output_.reset();
    return status == kMacNoError || CantWrite(status);
}

// The indexed records in key order: those that were set encoded, each padded to the
// descriptor's fields; the others copied from the snapshot.
bool SnapshotWriteBack::WriteRecords() {
    snapshot_.cachedKeyValid = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.copy) {
            if (!CopyRange(keyed_[static_cast<std::size_t>(entry.keyed)].range)) return false;
            continue;
        }
        snapshot_.recordPlace = entry.data;
        const auto saved = setRecords_.find(i);
        const MacStatus read = saved != setRecords_.end()
                                   ? DecodeIndexRecord(snapshot_, setBytes_.data() + saved->second.first, saved->second.second)
                                   : ReadIndexRecord(snapshot_);
        if (read != kMacNoError) return CantGetRecord(entry, i + 1, read);
        ZuDelimitedRecord& record = snapshot_.record;
        if (record.Count() < static_cast<std::size_t>(std::max<int16_t>(dd_.fieldCount, 0)) &&
            !record.SetFieldCount(static_cast<std::size_t>(dd_.fieldCount), ustring()))
            return CantWrite(kMacOutOfMemory);
        if (!WriteRecord(record)) return false;
    }
    return true;
}

void SnapshotWriteBack::PutLineEnd() {
    for (char16_t unit : lineEnd_) text_->PutChar(unit);
}

bool SnapshotWriteBack::WriteRecord(const ZuDelimitedRecord& record) {
    ZuDelimitedTextStream& stream = *s_.delimitedStream;
    const ZuDelimitedOptions& options = stream.Options();
    if (delimiterOwed_) {
        if (options.recordDelimiter == kCR || options.recordDelimiter == kLF) PutLineEnd();
        else text_->PutChar(options.recordDelimiter);
        delimiterOwed_ = false;
    }
    // What a line feed in a value is written as: a character read back as LF, else a line end.
    const bool lineFeedStandIn = options.vtReplacement == kLF;
    ustring value;
    for (std::size_t i = 0; i < record.Count(); ++i) {
        if (i > 0) text_->PutChar(options.fieldDelimiter);
        const ustring& field = record.Field(i);
        const bool breaks = options.quote > 0 && field.find_first_of(u"\r\n") != ustring::npos;
        if (!breaks) {
            stream.WriteField(field);
        } else {
            value.clear();
            for (std::size_t u = 0; u < field.size(); ++u) {
                const char16_t c = field[u];
                if (c == kCR) {
                    if (u + 1 < field.size() && field[u + 1] == kLF) ++u;
                    value += lineEnd_;
                } else if (c == kLF) {
                    if (lineFeedStandIn) value += kVT;
                    else value += lineEnd_;
                } else {
                    value += c;
                }
            }
            stream.WriteField(value);
        }
        if (text_->GetStatus() != 0) break;
    }
    if (options.recordDelimiter == kCR || options.recordDelimiter == kLF) PutLineEnd();
    else text_->PutChar(options.recordDelimiter);
    if (text_->GetStatus() == 0) return true;
    return CantWrite(output_->LastError() != kMacNoError ? output_->LastError() : kMacIOError);
}

bool SnapshotWriteBack::CopyRange(const Range& range) {
    if (delimiterOwed_) {
        const int32_t delimiter = s_.delimitedStream->Options().recordDelimiter;
        if (delimiter == kCR || delimiter == kLF) PutLineEnd();
        else text_->PutChar(delimiter);
    }
    if (text_->GetStatus() != 0) return CantWrite(output_->LastError());
    // Straight from the snapshot's chunks into the writer's buffer.
    for (int64_t at = range.start; at < range.end;) {
        if (output_->WritePosition() == output_->WriteEnd() && output_->Flush() != kMacNoError)
            return CantWrite(output_->LastError());
        const uint8_t* bytes = nullptr;
        const int64_t available = original_->View(at, &bytes);
        if (available <= 0) {
            const MacStatus error = original_->LastError();
            return CantWrite(error != kMacNoError ? error : kMacEndOfFile);
        }
        const auto room = static_cast<int64_t>(output_->WriteEnd() - output_->WritePosition());
        const auto count = static_cast<std::size_t>(std::min({room, available, range.end - at}));
        std::memcpy(output_->Cursor(), bytes, count);
        output_->Advance(count);
        at += static_cast<int64_t>(count);
    }
    delimiterOwed_ = !range.ended;
    return true;
}

bool SnapshotWriteBack::Discard() {
    output_.reset();
    original_.reset();
    replacement_.Abandon();
    return false;
}

}  // namespace

bool RewriteSnapshot(DataSource& source, const DataDescriptor* dd, ZuMessageLog* log) {
    SnapshotLog out(log, dd);
    if ((source.flags & kSnapshotInMemory) != 0 || SnapshotOf(source).index == nullptr || !HasKeyField(dd)) {
        out.Plain(kLogFatalError, kSnapshotMsgCantWriteSnapshot, "uu", LeafOf(source.file).c_str(),
                  SnapshotStatusText((source.flags & kSnapshotInMemory) != 0 ? kMacFileNotFound : kMacBadParameter).c_str());
        return false;
    }
    return SnapshotWriteBack(source, *dd, log).Run();
}
