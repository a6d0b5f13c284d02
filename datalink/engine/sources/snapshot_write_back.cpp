// The write-back of a snapshot from the records in its data/index file.
//
// The write-back never touches the snapshot until the new text is complete: it writes into a
// replacement (framework/files/file_replacement.h) beside the snapshot (the header line that
// the settings skip, unchanged; the indexed records in key order; then the records that were
// never indexed, unchanged), in the encoding the snapshot was read in and with its byte-order
// mark, and commits it over the snapshot, which keeps the snapshot's creation time. Only then
// is the data/index file told that nothing is left unsaved.
#include <algorithm>
#include <memory>
#include <vector>

#include "datalink/engine/sources/snapshot_index_build.h"
#include "datalink/engine/sources/snapshot_index_keys.h"
#include "datalink/engine/sources/snapshot_internal.h"
#include "datalink/engine/sources/snapshot_records.h"
#include "datalink/engine/sources/snapshot_source.h"
#include "datalink/engine/sources/snapshot_text_agent.h"
#include "framework/files/file_replacement.h"
#include "framework/files/mac_files.h"
#include "framework/base/mac_memory.h"
#include "framework/files/file_stream_agent.h"
#include "framework/text/text_stream.h"

namespace {

class SnapshotWriteBack {
public:
    SnapshotWriteBack(DataSource& source, const DataDescriptor& dd, ZuMessageLog* log)
        : s_(source), dd_(dd), log_(log, &dd), key_(KeyFieldOf(dd)), snapshotName_(LeafOf(source.file)) {}

    bool Run();

private:
    // A byte range of the snapshot copied as it stands; ended tells whether it ends with the
    // record delimiter.
    struct Range {
        int64_t start;
        int64_t end;
        bool ended;
    };

    bool Scan();
    bool WriteAll();
    bool WriteRecords();
    bool CopyRange(const Range& range);
    bool CantWrite(MacStatus status);
    bool Discard();

    DataSource& s_;
    const DataDescriptor& dd_;
    SnapshotLog log_;
    KeyFieldUse key_;
    ustring snapshotName_;
    ZuTextEncoding encoding_ = kZuEncodingWindows1252;
    std::unique_ptr<ZuFileStreamAgent> original_;
    int32_t byteOrderMark_ = 0;
    bool hasHeader_ = false;
    Range header_{0, 0, true};
    std::vector<Range> kept_;
    ZuFileReplacement replacement_;
    // Writes into the replacement's candidate, which it borrows; it goes before the candidate.
    std::unique_ptr<ZuFileStreamAgent> output_;
    ZuTextStream* text_ = nullptr;
    bool delimiterOwed_ = false;
};

bool SnapshotWriteBack::CantWrite(MacStatus status) {
    log_.Plain(kLogFatalError, kMsgCantWriteSnapshot, "ud", snapshotName_.c_str(), status);
    return false;
}

bool SnapshotWriteBack::Run() {
    const SnapshotAppArea area = ReadAppArea(*s_.index);
    encoding_ = IsTextEncoding(area.textEncoding) ? static_cast<ZuTextEncoding>(area.textEncoding)
                                                  : DelimitedCharacterSetEncoding(s_.charset);
    // Read in large chunks, one kept at a time: the write-back reads the snapshot once.
    original_ = std::make_unique<SnapshotTextAgent>(encoding_, static_cast<std::size_t>(SnapshotTextAgent::kChunkBytes));
    if (const MacStatus status = original_->Open(s_.file, kZuOpenRead, 0); status != kMacNoError) return CantWrite(status);
    if (!Scan()) return false;
    if (const MacStatus status = replacement_.Begin(s_.file); status != kMacNoError) return CantWrite(status);
    if (!WriteAll()) return Discard();
    // The snapshot is read to its end; a close that fails says its device is in trouble, and
    // then it is not replaced.
    if (const MacStatus closed = original_->Close(); closed != kMacNoError) {
        Discard();
        return CantWrite(closed);
    }
    if (const MacStatus status = replacement_.Commit(); status != kMacNoError) return CantWrite(status);

    SnapshotAppArea saved = area;
    saved.unsavedUpdates = 0;
    WriteAppArea(*s_.index, saved);
    CloseIndex(s_);
    uint64_t created = 0;
    uint64_t modified = 0;
    MacStatus status = MacFileGetDates(s_.indexFile.Path(), &created, &modified);
    if (status == kMacNoError) status = MacFileSetDates(s_.file.Path(), &created, &modified);
    if (status != kMacNoError) log_.Plain(kLogError, kMsgCantSetSnapshotInfo, "ud", snapshotName_.c_str(), status);
    return true;
}

// Finds the header line and the records that were never indexed: those whose key makes no
// index key, and those whose index key an earlier record holds.
bool SnapshotWriteBack::Scan() {
    byteOrderMark_ = ProbeByteOrderMark(*original_);
    ZuDelimitedOptions options = s_.openedOptions;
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
    if ((static_cast<uint32_t>(options.flags) & kZuSkipHeaderMask) != 0) {
        stream.Options().flags = static_cast<int32_t>(static_cast<uint32_t>(options.flags) & ~kZuSkipHeaderMask);
        record.Read(stream);
        if (const MacStatus error = failed(); error != kMacNoError) return CantWrite(error);
        if (record.Status() == kZuRecordOK) {
            hasHeader_ = true;
            header_ = Range{byteOrderMark_, recordEnd(), stream.RecordEnded()};
        }
    }
    std::vector<bool> seen(static_cast<std::size_t>(s_.index->Header().endOfFile / kIndexBlockSize) + 1);
    for (int32_t number = 1;; ++number) {
        const int64_t start = text.TellRead();
        record.Read(stream);
        if (const MacStatus error = failed(); error != kMacNoError) return CantWrite(error);
        if (record.Status() == kZuRecordEndOfInput) break;
        const Range range{start, recordEnd(), stream.RecordEnded()};
        const ustring& cell = Cell(record, key_.position);
        char16_t key[kIndexKeyUnits];
        bool indexed = false;
        if (MakeKey(key, cell.data(), cell.size(), key_.keepAsWritten, nullptr) && key[0] != 0) {
            void* pointer = key;
            int64_t data = 0;
            int16_t code = kDataIndexFind;
            const MacStatus status = DataIndexAccess(&code, s_.index, 0, &data, &pointer, KeyBytes(key), key_.compare);
            if (status != kMacNoError) {
                log_.Plain(kLogFatalError, kMsgCantGetKey, "udd", snapshotName_.c_str(), number, status);
                return false;
            }
            const auto block = static_cast<std::size_t>(data / kIndexBlockSize);
            if (code == kDataIndexFound && data >= 0 && block < seen.size() && !seen[block]) {
                seen[block] = true;
                indexed = true;
            }
        }
        if (!indexed) kept_.push_back(range);
    }
    return true;
}

bool SnapshotWriteBack::WriteAll() {
    output_ = std::make_unique<ZuFileStreamAgent>(encoding_);
    if (const MacStatus status = output_->Borrow(replacement_.RefNum(), replacement_.Candidate());
        status != kMacNoError)
        return CantWrite(status);
    auto stream = std::make_unique<ZuTextStream>(output_.get(), kZuFoldLineEnds);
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

    const MacStatus status = output_->Sync() == 0 ? kMacNoError : output_->LastError();
    // Lets the candidate go; the replacement flushes and closes it.
    (void)output_->Close();
    output_.reset();
    return status == kMacNoError || CantWrite(status);
}

// The indexed records in key order, each padded to the descriptor's fields.
bool SnapshotWriteBack::WriteRecords() {
    char16_t start[kIndexKeyUnits] = {};
    void* key = start;
    int64_t data = 0;
    bool written = true;
    for (int32_t number = 1;; ++number) {
        int16_t code = kDataIndexNextKey;
        void* previous = key;
        const MacStatus status = DataIndexAccess(&code, s_.index, 0, &data, &key, kIndexKeyBytes, key_.compare);
        // Each key found comes in a block of its own.
        if (key != previous && previous != start) DisposeMacPtr(previous);
        if (status != kMacNoError || code == kDataIndexFailed) {
            log_.Plain(kLogFatalError, kMsgCantGetKey, "udd", snapshotName_.c_str(), number, status);
            written = false;
            break;
        }
        if (code != kDataIndexFound) break;
        std::copy_n(static_cast<const char16_t*>(key), kIndexKeyUnits - 1, s_.cachedKey);
        s_.cachedKey[kIndexKeyUnits - 1] = 0;
        s_.cachedKeyValid = 0;
        s_.recordPlace = data;
        if (const MacStatus read = ReadIndexRecord(s_); read != kMacNoError) {
            log_.Plain(kLogFatalError, kMsgCantGetRecord, "uudd", LeafOf(s_.indexFile).c_str(), s_.cachedKey, number,
                       read);
            written = false;
            break;
        }
        s_.cachedKeyValid = 1;
        ZuDelimitedRecord& record = s_.record;
        if (record.Count() < static_cast<std::size_t>(std::max<int16_t>(dd_.fieldCount, 0)) &&
            !record.SetFieldCount(static_cast<std::size_t>(dd_.fieldCount), ustring())) {
            written = CantWrite(kMacOutOfMemory);
            break;
        }
        if (delimiterOwed_) {
            text_->PutChar(s_.delimitedStream->Options().recordDelimiter);
            delimiterOwed_ = false;
        }
        record.Write(*s_.delimitedStream);
        if (record.Status() != kZuRecordOK) {
            written = CantWrite(output_->LastError() != kMacNoError ? output_->LastError() : kMacIOError);
            break;
        }
    }
    if (key != start) DisposeMacPtr(key);
    return written;
}

bool SnapshotWriteBack::CopyRange(const Range& range) {
    if (delimiterOwed_) text_->PutChar(s_.delimitedStream->Options().recordDelimiter);
    if (text_->GetStatus() != 0) return CantWrite(output_->LastError());
    if (original_->Seek(range.start, kZuSeekStart, kZuSeekRead) != range.start) return CantWrite(original_->LastError());
    uint8_t buffer[4096];
    for (int64_t at = range.start; at < range.end;) {
        const auto count = static_cast<std::size_t>(std::min<int64_t>(sizeof buffer, range.end - at));
        if (original_->Read(buffer, count) != count) {
            const MacStatus error = original_->LastError();
            return CantWrite(error != kMacNoError ? error : kMacEndOfFile);
        }
        if (output_->Write(buffer, count) != count) return CantWrite(output_->LastError());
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
    if ((source.flags & kSnapshotInMemory) != 0 || source.index == nullptr || !HasKeyField(dd)) {
        out.Plain(kLogFatalError, kMsgCantWriteSnapshot, "ud", LeafOf(source.file).c_str(),
                  (source.flags & kSnapshotInMemory) != 0 ? kMacFileNotFound : kMacBadParameter);
        return false;
    }
    return SnapshotWriteBack(source, *dd, log).Run();
}
