// The data/index file of a snapshot: reused while it still fits the snapshot and the settings,
// else built from the snapshot text.
//
// appArea of a snapshot's data/index file (header offsets 80 to 95; numbers little-endian):
//
//   offset  width  field            meaning
//   80      4      building         1 while the index is being built, 0 once it is complete
//   84      4      unsavedUpdates   1 once a record was updated; 0 after building and after a
//                                   write-back
//   88      4      recordsInFile    1 when the records live in the file
//   92      1      indexVersion     128
//   93      1      (zero)           0
//   94      1      textEncoding     the ZuTextEncoding the snapshot text was read in
//   95      1      optionsChecksum  DelimitedOptionsChecksum of the delimited settings used
#include "datalink/engine/sources/snapshot_index_build.h"

#include <algorithm>

#include "datalink/engine/sources/snapshot_index_keys.h"
#include "datalink/engine/sources/snapshot_internal.h"
#include "datalink/engine/sources/snapshot_records.h"
#include "datalink/engine/sources/snapshot_source.h"
#include "framework/base/byte_order.h"
#include "framework/files/mac_files.h"
#include "framework/files/path_text.h"
#include "framework/text/buffer_strings.h"
#include "framework/text/text_stream.h"

// Gives a snapshot an open data/index file whose tree maps record keys to places: offsets in the
// text, or runs in the file itself when it is built for update. BuildDataIndexFile checks that a
// key field and the streams exist and hands over to IndexBuilder, whose Run tries Reuse and falls
// back to Create. Create writes a header marked as building, lets ReadRecords pass the records to
// IndexRecord, then clears the mark, closes the file, copies the snapshot's dates onto it and
// reopens it. The result is left in the DataSource: its index, flags and text stream.
SnapshotAppArea ReadAppArea(const DataIndexFile& index) {
    const uint8_t* a = index.Header().appArea;
    SnapshotAppArea area;
    area.building = ReadLe32(a);
    area.unsavedUpdates = ReadLe32(a + 4);
    area.recordsInFile = ReadLe32(a + 8);
    area.indexVersion = a[12];
    area.zero = a[13];
    area.textEncoding = a[14];
    area.optionsChecksum = a[15];
    return area;
}

// All 16 bytes are replaced, so a field left at its default overwrites what the header held. The
// builder therefore keeps one area_ and changes single fields in it between writes.
void WriteAppArea(DataIndexFile& index, const SnapshotAppArea& area) {
    uint8_t a[16];
    WriteLe32(a, area.building);
    WriteLe32(a + 4, area.unsavedUpdates);
    WriteLe32(a + 8, area.recordsInFile);
    a[12] = area.indexVersion;
    a[13] = area.zero;
    a[14] = area.textEncoding;
    a[15] = area.optionsChecksum;
    index.SetAppArea(a);
}

namespace {

constexpr uint32_t kIndexCreator = MacFourCharCode("ZUPL");
constexpr uint32_t kIndexFileType = MacFourCharCode("ZuIX");
constexpr int32_t kIndexReserveBlocks = 32;
// Reuse compares this with the tree definition of an existing file, so changing the value makes
// older files be rebuilt.
constexpr uint16_t kIndexCapacity = 12;
// What messages 165 and 170 name as the limits.
constexpr int32_t kSnapshotNameLimit = 253;
constexpr std::size_t kShownKeyUnits = 32;
constexpr int32_t kRecordFieldLimit = 32767;

// Record statuses of ZuDelimitedRecord that messages 178 to 181 name.
constexpr int32_t kRecordIOError = kZuRecordStreamBad;
constexpr int32_t kRecordTooManyFields = kZuRecordTooManyFields;

// Deletes an existing data/index file; a file of that name that is not one (its header is not
// a data/index file's) is left alone: kMacDuplicateName, or the status of reading it.
MacStatus RemoveOldIndexFile(const ZuFile& indexFile) {
    // A missing file counts as success: there is nothing in the way of the new one.
    if (!PathExists(indexFile.Path())) return kMacNoError;
    if (IsFolder(indexFile.Path())) return kMacDuplicateName;
    MacFileRefNum file = 0;
    MacStatus status = MacFileOpen(indexFile.Path(), kMacPermissionRead, &file);
    if (status != kMacNoError) return status;
    uint8_t header[kDataIndexHeaderSize] = {};
    int32_t read = 0;
    status = MacFileRead(file, kMacFromStart, 0, kDataIndexHeaderSize, header, &read);
    (void)MacFileClose(file);
    if (status != kMacNoError && status != kMacEndOfFile) return status;
    // Three things must hold: a whole header was read, its first two bytes give the format
    // version, and the four bytes at offset 4 give the header size. A shorter file passes the
    // status test above as kMacEndOfFile and is refused here because read is too small.
    const bool ours = read == static_cast<int32_t>(kDataIndexHeaderSize) &&
                      ReadLe16(header) == kDataIndexFormatVersion && ReadLe32(header + 4) == kDataIndexHeaderSize;
    if (!ours) return kMacDuplicateName;
    (void)MacFileDelete(indexFile.Path());
    return kMacNoError;
}

// Builds the data/index file of a snapshot, or reuses the one there.
class IndexBuilder {
public:
    // KeyFieldOf takes the key field out of the descriptor without checking its number, so dd must
    // have passed HasKeyField. BuildDataIndexFile makes that test; other callers of BuildIndex
    // must see to it themselves.
    IndexBuilder(DataSource& source, const DataDescriptor& dd, ZuMessageLog* log)
        : s_(source), dd_(dd), log_(log, &dd), key_(KeyFieldOf(dd)), snapshotName_(LeafOf(source.file)) {}

    bool Run(bool mayReuse);

private:
    bool InMemory() const { return (s_.flags & kSnapshotInMemory) != 0; }
    bool ForUpdate() const { return (s_.flags & kSourceForUpdate) != 0; }
    ZuTextStream& Text() { return *s_.delimitedStream->GetTextStream(); }
    bool Reuse();
    bool Create();
    bool ReadRecords();
    bool IndexRecord(int32_t number, int64_t place);
    bool CreateFailed(MacStatus status);
    // The encoding of the first text read becomes the header's.
    MacStatus NoteEncoding();

    DataSource& s_;
    const DataDescriptor& dd_;
    SnapshotLog log_;
    KeyFieldUse key_;
    ustring snapshotName_;
    // The snapshot's dates, fetched by Run before Reuse compares them and Create copies them to
    // the index. They stay 0 for a snapshot in memory, which takes neither step.
    uint64_t created_ = 0;
    uint64_t modified_ = 0;
    SnapshotAppArea area_;
    bool encodingNoted_ = false;
    // Counts keys that went into the tree. Records passed over for an empty, overlong or duplicate
    // key are not counted, so a text full of such records still leaves 0 and takes the empty-tree
    // step in ReadRecords.
    int32_t indexed_ = 0;
};

// A snapshot in memory gets a temporary index name and is indexed anew each time; one in a file
// derives the name from its own and may reuse what is there. When the name cannot be made,
// indexFile is cleared, so that no half-made path is left for later code to act on.
bool IndexBuilder::Run(bool mayReuse) {
    if (InMemory()) {
        const MacStatus status = MacCreateTempFileName(s_.indexFile.PathBuffer(), "snapshot.x");
        if (status != kMacNoError) {
            s_.indexFile.Clear();
            log_.WithDD(kLogFatalError, kMsgNoTemporaryIndex, "ud", status);
            return false;
        }
    } else {
        s_.indexFile.Assign(s_.file);
        if (!AppendExtensionWindows1252(s_.indexFile.PathBuffer(), "x", 1)) {
            s_.indexFile.Clear();
            log_.WithDD(kLogFatalError, kMsgNameTooLong, "uud", snapshotName_.c_str(), kSnapshotNameLimit);
            return false;
        }
        const MacStatus status = MacFileGetDates(s_.file.Path(), &created_, &modified_);
        if (status != kMacNoError) {
            log_.WithDD(kLogFatalError, kMsgNoSnapshotInfo, "uud", snapshotName_.c_str(), status);
            return false;
        }
        if (mayReuse && Reuse()) return true;
    }
    return Create();
}

// False is no failure here: Run then builds the file anew. The source is changed only after the
// checks have passed, so a refused file leaves no trace in it.
bool IndexBuilder::Reuse() {
    uint64_t created = 0;
    uint64_t modified = 0;
    // Create gives the index the snapshot's creation date, so a differing date means that the
    // index was made for another file of the same name.
    if (MacFileGetDates(s_.indexFile.Path(), &created, &modified) != kMacNoError || created != created_) return false;
    const ustring indexName = LeafOf(s_.indexFile);
    DataIndexFile* index = nullptr;
    const MacStatus status =
        DataIndexOpen(s_.indexFile.Path(), ForUpdate() ? kMacPermissionWrite : kMacPermissionRead, &index);
    if (status != kMacNoError) {
        log_.Plain(kLogError, kMsgCantOpenIndex, "ud", indexName.c_str(), status);
        return false;
    }
    const SnapshotAppArea area = ReadAppArea(*index);
    const DataIndexTreeDef* tree = index->Tree(0);
    // The index must be at least as new as the snapshot: with both dated 500 it fits, after
    // updates dated 620 it still fits, but a snapshot changed at 700 forces a rebuild. For update
    // the records must live in the file. An 8-bit encoding must equal the one the stream is set
    // to, while any other valid encoding is taken over from the header below.
    const bool reusable =
        modified_ <= modified && area.building == 0 && (area.recordsInFile != 0 || !ForUpdate()) &&
        area.indexVersion == kIndexVersion && area.zero == 0 &&
        area.optionsChecksum == DelimitedOptionsChecksum(s_.openedOptions) && IsTextEncoding(area.textEncoding) &&
        (!IsEightBitEncoding(area.textEncoding) || area.textEncoding == Text().GetEncoding()) &&
        index->TreeCount() == 1 && tree->capacity == kIndexCapacity && tree->keyLength == kIndexKeyBytes;
    if (!reusable) {
        // Updates that never reached the snapshot go with the file; say so.
        if (area.unsavedUpdates != 0)
            log_.Plain(kLogError, kMsgUnsavedDataLost, "uu", indexName.c_str(), snapshotName_.c_str());
        (void)DataIndexClose(index);
        return false;
    }
    s_.index = index;
    s_.flags |= kSnapshotIndexOpen;
    if (area.recordsInFile != 0) s_.flags |= kSnapshotRecordsInIndex;
    Text().SetEncoding(static_cast<ZuTextEncoding>(area.textEncoding), false);
    // The header line was skipped when the index was built; reading a record must not skip one.
    int32_t& flags = s_.delimitedStream->Options().flags;
    flags = static_cast<int32_t>(static_cast<uint32_t>(flags) & ~kZuSkipHeaderMask);
    return true;
}

bool IndexBuilder::CreateFailed(MacStatus status) {
    log_.WithDD(kLogFatalError, kMsgCantCreateIndex, "uud", snapshotName_.c_str(), status);
    return false;
}

// Called after each successful read but effective once. Create wrote the encoding the stream had
// before reading; the stream may have settled on another by the time the first text is in.
MacStatus IndexBuilder::NoteEncoding() {
    if (encodingNoted_) return kMacNoError;
    encodingNoted_ = true;
    area_.textEncoding = static_cast<uint8_t>(Text().GetEncoding());
    WriteAppArea(*s_.index, area_);
    return DataIndexFlushHeader(s_.index);
}

// The header reaches the file with building at 1 before any record is read. If reading fails, the
// file stays behind with that mark, and Reuse turns it down next time.
bool IndexBuilder::Create() {
    if (InMemory()) {
        (void)MacFileDelete(s_.indexFile.Path());
    } else if (const MacStatus status = RemoveOldIndexFile(s_.indexFile); status != kMacNoError) {
        return CreateFailed(status);
    }
    DataIndexTreeDef tree;
    tree.capacity = kIndexCapacity;
    tree.keyLength = static_cast<uint16_t>(kIndexKeyBytes);
    DataIndexFile* index = nullptr;
    MacStatus status = DataIndexCreate(s_.indexFile.Path(), kIndexCreator, kIndexFileType, &index, kIndexBlockSize,
                                       kIndexReserveBlocks, &tree, 1, false);
    if (status != kMacNoError) return CreateFailed(status);
    s_.index = index;
    s_.flags |= kSnapshotIndexOpen;
    if (ForUpdate()) s_.flags |= kSnapshotRecordsInIndex;
    index->SetFlushOnAllocate(false);
    area_.building = 1;
    area_.recordsInFile = ForUpdate() ? 1 : 0;
    area_.textEncoding = static_cast<uint8_t>(Text().GetEncoding());
    area_.optionsChecksum = DelimitedOptionsChecksum(s_.openedOptions);
    WriteAppArea(*index, area_);
    status = DataIndexFlushHeader(index);
    if (status != kMacNoError) {
        CloseIndex(s_);
        return CreateFailed(status);
    }
    if (!ReadRecords()) {
        CloseIndex(s_);
        return false;
    }

    area_.building = 0;
    WriteAppArea(*index, area_);
    status = DataIndexClose(index);
    s_.index = nullptr;
    // kSnapshotRecordsInIndex is left set, because the same file is opened again below and still
    // holds the records.
    s_.flags &= static_cast<uint16_t>(~kSnapshotIndexOpen);
    if (status != kMacNoError) {
        // Pages that never reached the disk: the file must not be taken for an index.
        (void)MacFileDelete(s_.indexFile.Path());
        return CreateFailed(status);
    }
    const ustring indexName = LeafOf(s_.indexFile);
    if (!InMemory()) {
        // The dates are set after closing, since writing to the file would move its modification
        // date again. With equal dates the next Run finds modified_ <= modified and can reuse the
        // index.
        status = MacFileSetDates(s_.indexFile.Path(), &created_, &modified_);
        if (status != kMacNoError) {
            log_.WithDD(kLogFatalError, kMsgCantSetIndexInfo, "uud", indexName.c_str(), status);
            return false;
        }
    }
    status = DataIndexOpen(s_.indexFile.Path(), ForUpdate() ? kMacPermissionWrite : kMacPermissionRead, &index);
    if (status != kMacNoError) {
        log_.WithDD(kLogFatalError, kMsgCantReopenIndex, "uud", indexName.c_str(), status);
        return false;
    }
    s_.index = index;
    s_.flags |= kSnapshotIndexOpen;
    return true;
}

bool IndexBuilder::ReadRecords() {
    // A fresh text stream from the start, reading as the settings say.
    (void)s_.agent->Seek(0, kZuSeekStart, kZuSeekRead);
    s_.delimitedStream->AttachStreamAgent(s_.agent.get(), kZuFoldLineEnds);
    s_.delimitedStream->Options().flags = s_.openedOptions.flags;
    const int32_t byteOrderMark = ProbeByteOrderMark(*s_.agent);
    ZuDelimitedTextStream& stream = *s_.delimitedStream;
    ZuDelimitedRecord& record = s_.record;
    int32_t number = 1;

    // The status of a record read; false (logged) for a failure.
    auto readFailed = [&]() {
        // Returns true, after logging, when reading must stop. A read error can look like a normal
        // end of input, so the agent's last error is checked even then; otherwise a half-read
        // snapshot would pass as complete. Status 2 gives message 178 and status 5 gives 181.
        int32_t status = record.Status();
        if (status == kZuRecordOK || status == kZuRecordEndOfInput) {
            if (SnapshotReadError(s_) != kMacNoError) status = kRecordIOError;
            else if (record.Count() > static_cast<std::size_t>(kRecordFieldLimit)) status = kRecordTooManyFields;
        }
        if (status == kZuRecordOK || status == kZuRecordEndOfInput) return false;
        const auto message = static_cast<LogMessageID>(kMsgReadStatusBase + status);
        if (status == kRecordTooManyFields)
            log_.WithDD(kLogFatalError, message, "uudd", snapshotName_.c_str(), number, kRecordFieldLimit);
        else
            log_.WithDD(kLogFatalError, message, "uud", snapshotName_.c_str(), number);
        return true;
    };

    // The flag is cleared before the read, so that the header comes in as an ordinary record and
    // no later read skips one. It is not indexed and does not advance number: the record after it
    // is number 1.
    if ((static_cast<uint32_t>(stream.Options().flags) & kZuSkipHeaderMask) != 0) {
        stream.Options().flags = static_cast<int32_t>(static_cast<uint32_t>(stream.Options().flags) & ~kZuSkipHeaderMask);
        record.Read(stream);
        if (readFailed()) return false;
        if (record.Status() == kZuRecordEndOfInput) return true;
        if (const MacStatus status = NoteEncoding(); status != kMacNoError) return CreateFailed(status);
    }
    for (;; ++number) {
        // Before the first read the position can still lie in front of the byte-order mark. With a
        // three-byte mark the first record gets place 3 instead of 0; later positions are larger
        // and pass through unchanged.
        const int64_t place = std::max<int64_t>(Text().TellRead(), byteOrderMark);
        record.Read(stream);
        if (readFailed()) return false;
        if (record.Status() == kZuRecordEndOfInput) break;
        if (const MacStatus status = NoteEncoding(); status != kMacNoError) return CreateFailed(status);
        if (!IndexRecord(number, place)) return false;
    }
    if (indexed_ == 0) {
        // An empty tree all the same: the empty key goes in and out again.
        char16_t empty[kIndexKeyUnits] = {};
        void* key = empty;
        int64_t data = 0;
        // The key is a lone terminator, hence the length of 2 bytes. IndexRecord never inserts an
        // empty key, so this one cannot clash with a record's.
        int16_t code = kDataIndexInsertKey;
        MacStatus status = DataIndexAccess(&code, s_.index, 0, &data, &key, 2, key_.compare);
        if (status == kMacNoError && code == kDataIndexInserted) {
            code = kDataIndexDeleteKey;
            status = DataIndexAccess(&code, s_.index, 0, &data, &key, 2, key_.compare);
        }
        if (status != kMacNoError) return CreateFailed(status);
    }
    return true;
}

// Returns false only for failures that end the build. A record whose key is too long, empty or
// already present is left out of the tree, and true lets reading go on.
bool IndexBuilder::IndexRecord(int32_t number, int64_t place) {
    const ustring& cell = Cell(s_.record, key_.position);
    char16_t key[kIndexKeyUnits];
    if (!MakeKey(key, cell.data(), cell.size(), key_.keepAsWritten, nullptr)) {
        char16_t shown[kShownKeyUnits + 1];
        ShortenMiddle(shown, kShownKeyUnits + 1, cell.data(), cell.size());
        log_.WithDD(kLogError, kMsgKeyTooLong, "uuudd", snapshotName_.c_str(), shown, number,
                    static_cast<int32_t>(kLongestIndexKey));
        return true;
    }
    if (key[0] == 0) {
        if (key_.reportEmpty) log_.WithDD(kLogError, kMsgKeyEmpty, "uud", snapshotName_.c_str(), number);
        return true;
    }
    int64_t data = place;
    const bool inFile = (s_.flags & kSnapshotRecordsInIndex) != 0;
    if (inFile) {
        // No place means that WriteIndexRecord must take a new run; a place left from the previous
        // record would have that record overwritten.
        s_.recordPlace = -1;
        const MacStatus status = WriteIndexRecord(s_);
        if (status != kMacNoError) {
            log_.WithDD(kLogFatalError, kMsgRecordWriteFailed, "uuudd", snapshotName_.c_str(), cell.c_str(), number,
                        status);
            return false;
        }
        data = s_.recordPlace;
    }
    void* pointer = key;
    int16_t code = kDataIndexInsertKey;
    MacStatus status = DataIndexAccess(&code, s_.index, 0, &data, &pointer, KeyBytes(key), key_.compare);
    // The record was written before its key turned out to be taken, so its run is given back. The
    // tree keeps the first record with the key.
    if (status == kMacNoError && code == kDataIndexFound && inFile) status = ReleaseIndexRun(s_, CurrentIndexRun(s_));
    if (status != kMacNoError) {
        log_.WithDD(kLogFatalError, kMsgInsertFailed, "uuudd", snapshotName_.c_str(), cell.c_str(), number, status);
        return false;
    }
    if (code == kDataIndexFound) {
        log_.WithDD(kLogError, kMsgDuplicateKey, "uuud", snapshotName_.c_str(), cell.c_str(), number);
        return true;
    }
    if (code != kDataIndexInserted) {
        log_.WithDD(kLogFatalError, kMsgNotInserted, "uuud", snapshotName_.c_str(), cell.c_str(), number);
        return false;
    }
    ++indexed_;
    return true;
}

}  // namespace

// May be called again on a closed source. The cached key goes too, since it vouches for a record
// found through this index.
void CloseIndex(DataSource& source) {
    if (source.index != nullptr) (void)DataIndexClose(source.index);
    source.index = nullptr;
    source.flags &= static_cast<uint16_t>(~(kSnapshotIndexOpen | kSnapshotRecordsInIndex));
    source.cachedKeyValid = 0;
}

bool BuildIndex(DataSource& source, const DataDescriptor& dd, ZuMessageLog* log, bool mayReuse) {
    return IndexBuilder(source, dd, log).Run(mayReuse);
}

// Reuse is ruled out, as it would meet the damaged file again. A snapshot in memory is given a new
// temporary name by Run, so its old file must be deleted here, while the name is still known.
bool RebuildDamagedIndex(DataSource& source, const DataDescriptor& dd) {
    CloseIndex(source);
    if ((source.flags & kSnapshotInMemory) != 0) (void)MacFileDelete(source.indexFile.Path());
    return BuildIndex(source, dd, nullptr, false);
}

bool BuildDataIndexFile(DataSource& source, const DataDescriptor* dd, ZuMessageLog* log) {
    if (!HasKeyField(dd) || source.delimitedStream == nullptr || source.agent == nullptr) return false;
    return BuildIndex(source, *dd, log, true);
}
