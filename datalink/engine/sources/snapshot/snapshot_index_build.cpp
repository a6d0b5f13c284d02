// The data/index file of a snapshot: reused while it still fits the snapshot and the settings,
// else built from the snapshot text.
//
// The snapshot's part of the data/index file's header (offsets 64 to 95; numbers
// little-endian). Offsets 64 to 79 are the four words the file leaves to its user besides the
// app area:
//
//   offset  width  field             meaning
//   64      8      snapshotSize      the snapshot's size in bytes when the index was built or
//                                    the snapshot last written back
//   72      8      snapshotModified  the snapshot's last-write time then (file-time ticks)
//   80      4      building          1 while the index is being built, 0 once it is complete
//   84      4      unsavedUpdates    1 once a record was updated; 0 after building and after a
//                                    write-back
//   88      4      recordsInFile     1 when the records live in the file
//   92      1      indexVersion      kIndexVersion (128)
//   93      1      (zero)            0
//   94      1      textEncoding      the ZuTextEncoding the snapshot text was read in; UTF-8
//                                    for 8-bit text whose bytes were all well-formed UTF-8 with
//                                    multi-byte sequences among them (it reads the same)
//   95      1      optionsChecksum   DelimitedOptionsChecksum of the delimited settings used
//
// The tree (one; capacity 12, 128-byte keys): each item's key is a record's index key
// (MakeIndexKey: UTF-16 units in the machine's order, zero-filled), and its 64-bit data value
// says where the record is:
//
//   data value   recordsInFile  meaning
//   0 or more    0              the byte offset of the record's start in the snapshot text
//   0 or more    1              the address of the record's run in this file (the record's
//                               bytes, with its "was set" bit: snapshot_records.cpp)
//   -2 - place   1              a record kept in the snapshot text, starting at byte offset
//                               place (TextPlaceData): one too large for any run, which can be
//                               read but not set
//
// No item holds -1, which stands for a record not stored yet (SnapshotSource::recordPlace).
//
// The index is reused only while the snapshot has the creation time of the data/index file
// (given to it when it was built) and exactly the size and last-write time recorded: a
// snapshot put back with older times is not the one indexed. A data/index file whose updates
// were never written back is never used with a snapshot that changed since: the open fails
// and both files stay as they are. A file at the index's name whose header is no data/index
// header is moved aside; only a data/index file the source recognised or made is deleted. A
// data/index file that cannot be written serves reading through a temporary index.
#include "datalink/engine/sources/snapshot/snapshot_index_build.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "datalink/engine/sources/snapshot/snapshot_index_keys.h"
#include "datalink/engine/sources/snapshot/snapshot_internal.h"
#include "datalink/engine/sources/snapshot/snapshot_records.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "datalink/engine/sources/snapshot/snapshot_text_agent.h"
#include "datalink/engine/sources/data_index/spill_sorter.h"
#include "framework/base/byte_order.h"
#include "framework/files/mac_files.h"
#include "framework/files/path_text.h"
#include "framework/text/buffer_strings.h"
#include "framework/text/text_stream.h"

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

SnapshotOrigin ReadOrigin(const DataIndexFile& index) {
    const uint32_t* words = index.Header().reserved;
    return SnapshotOrigin{static_cast<uint64_t>(words[0]) | (static_cast<uint64_t>(words[1]) << 32),
                          static_cast<uint64_t>(words[2]) | (static_cast<uint64_t>(words[3]) << 32)};
}

void WriteOrigin(DataIndexFile& index, const SnapshotOrigin& origin) {
    const uint32_t words[4] = {static_cast<uint32_t>(origin.size), static_cast<uint32_t>(origin.size >> 32),
                               static_cast<uint32_t>(origin.modified), static_cast<uint32_t>(origin.modified >> 32)};
    index.SetReservedWords(words);
}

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
constexpr uint16_t kIndexCapacity = 12;
// What kSnapshotMsgNameTooLong and kSnapshotMsgKeyTooLong name as the limits.
constexpr int32_t kSnapshotNameLimit = 253;
constexpr std::size_t kShownKeyUnits = 32;
constexpr int32_t kRecordFieldLimit = 32767;
// The snapshot text kept in memory while the index is built: reading goes through it once, in
// order, so more would only grow with the snapshot.
constexpr std::size_t kBuildTextCache = std::size_t{1} << 20;

std::size_t indexSortBudget = kIndexSortBudget;

// A record's key in the sort of a build (KeyEntry), its key units and then its key cell
// following the fixed part.
struct KeyEntry {
    int64_t data;
    int64_t runBytes;  // of a record stored in the file; 0 for none
    int32_t number;
    uint32_t keyUnits;  // with the terminator; the cell's units and terminator follow
};
static_assert(sizeof(KeyEntry) == 24);

KeyEntry EntryOf(const uint8_t* entry) {
    KeyEntry e;
    std::memcpy(&e, entry, sizeof e);
    return e;
}
const char16_t* EntryKey(const uint8_t* entry) { return reinterpret_cast<const char16_t*>(entry + sizeof(KeyEntry)); }
const char16_t* EntryCell(const uint8_t* entry) { return EntryKey(entry) + EntryOf(entry).keyUnits; }

// Units into an entry zero-filled before (the terminators).
void CopyUnits(uint8_t* to, const char16_t* from, std::size_t units) {
    if (units > 0) std::memcpy(to, from, units * 2);
}

int CompareEntryKeys(const void* context, const uint8_t* a, const uint8_t* b) {
    const auto compare = *static_cast<const DataIndexCompareFunction*>(context);
    return compare(EntryKey(a), EntryKey(b), kIndexKeyBytes);
}

// The first 16 units of an entry's key, folded as the key order folds them, one byte each while
// they are ASCII (SpillSorter::Prefix); keys of a catalogue mostly differ within them.
SpillSorter::Prefix EntryPrefix(const void* context, const uint8_t* entry, uint32_t) {
    const auto compare = *static_cast<const DataIndexCompareFunction*>(context);
    const bool fold = compare == CompareKeysNoCase;
    if (!fold && compare != CompareKeysExact) return {};
    const char16_t* key = EntryKey(entry);
    uint64_t words[2] = {0, 0};
    for (int i = 0; i < 16; ++i) {
        char16_t c = key[i];
        if (c == 0) return {words[0], words[1], SpillSorter::Prefix::kWhole};
        if (c >= 0x80) return {};
        if (fold && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        words[i / 8] |= uint64_t{c} << (56 - 8 * (i % 8));
    }
    return {words[0], words[1], key[16] == 0 ? SpillSorter::Prefix::kWhole : SpillSorter::Prefix::kPart};
}

// The sorted keys in order, each told as the first record of its key or a duplicate; as a
// source of the tree, the first records only.
class SortedKeys final : public DataIndexItemSource {
public:
    SortedKeys(SpillSorter& keys, DataIndexCompareFunction compare) : keys_(keys), compare_(compare) {}

    [[nodiscard]] MacStatus Start() {
        count_ = 0;
        return keys_.Rewind();
    }
    // The next entry (null after the last) and whether an earlier one has its key. An entry
    // that is not as it was added (the temporary file changed) is kMacIOError.
    [[nodiscard]] MacStatus NextEntry(const uint8_t** entry, bool* duplicate) {
        uint32_t size = 0;
        if (MacStatus status = keys_.Next(&entry_, &size); status != kMacNoError) return status;
        *entry = entry_;
        if (entry_ == nullptr) return kMacNoError;
        const KeyEntry e = EntryOf(entry_);
        if (e.keyUnits == 0 || e.keyUnits > kIndexKeyUnits || size < sizeof e + (e.keyUnits + 1) * 2 ||
            entry_[size - 1] != 0 || entry_[size - 2] != 0)
            return kMacIOError;
        *duplicate = count_ > 0 && compare_(EntryKey(entry_), previous_, kIndexKeyBytes) == 0;
        if (!*duplicate) {
            std::copy_n(EntryKey(entry_), e.keyUnits, previous_);
            ++count_;
        }
        return kMacNoError;
    }
    MacStatus Next(DataIndexBuildItem* item) override {
        for (;;) {
            const uint8_t* entry = nullptr;
            bool duplicate = false;
            if (MacStatus status = NextEntry(&entry, &duplicate); status != kMacNoError) return status;
            // Fewer keys than counted: the temporary file did not read back as written.
            if (entry == nullptr) return kMacIOError;
            if (duplicate) continue;
            const KeyEntry e = EntryOf(entry);
            *item = DataIndexBuildItem{EntryKey(entry), static_cast<int32_t>(e.keyUnits * 2), e.data};
            return kMacNoError;
        }
    }
    // The entry given last.
    const uint8_t* Entry() const { return entry_; }
    // The first records so far.
    int64_t Count() const { return count_; }

private:
    SpillSorter& keys_;
    DataIndexCompareFunction compare_;
    const uint8_t* entry_ = nullptr;
    int64_t count_ = 0;
    char16_t previous_[kIndexKeyUnits] = {};
};

// A message about one record, told once the duplicate keys are known, so that all come in
// record order: its number, its kind and a text (the key shown, or the key cell).
enum class RecordMessageKind : int32_t { kKeyTooLong, kKeyEmpty, kDuplicateKey };
struct MessageEntry {
    int32_t number;
    RecordMessageKind kind;
};
static_assert(sizeof(MessageEntry) == 8);

int CompareMessageNumbers(const void*, const uint8_t* a, const uint8_t* b) {
    int32_t x = 0, y = 0;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Record statuses of ZuDelimitedRecord that kSnapshotMsgReadIOError to kSnapshotMsgReadNoMemory
// name.
constexpr int32_t kRecordIOError = kZuRecordStreamBad;
constexpr int32_t kRecordTooManyFields = kZuRecordTooManyFields;
static_assert(kSnapshotMsgReadStatusBase + kZuRecordStreamBad == kSnapshotMsgReadIOError);
static_assert(kSnapshotMsgReadStatusBase + kZuRecordStreamFailed == kSnapshotMsgReadDecodingError);
static_assert(kSnapshotMsgReadStatusBase + kZuRecordTooManyFields == kSnapshotMsgTooManyFields);
static_assert(kSnapshotMsgReadStatusBase + kZuRecordOutOfMemory == kSnapshotMsgReadNoMemory);

// What the first bytes of a file say: a data/index header (kDataIndexFormatVersion,
// kDataIndexHeaderSize).
bool IsDataIndexHeader(const uint8_t* header, int32_t length) {
    return length == static_cast<int32_t>(kDataIndexHeaderSize) && ReadLe16(header) == kDataIndexFormatVersion &&
           ReadLe32(header + 4) == kDataIndexHeaderSize;
}

// A file that cannot be opened for writing.
bool CannotWrite(MacStatus status) {
    return status == kMacPermissionRefused || status == kMacFileOpenForWriting || status == kMacWriteProtected ||
           status == kMacWritePermissionRefused;
}

// Moves the file at the index's name to the first free name of NAME.x.damaged,
// NAME.x.damaged-2 ..., which it gives.
MacStatus MoveIndexAside(const ZuFile& indexFile, ZuFile& aside) {
    constexpr int kNames = 100;
    for (int n = 1;; ++n) {
        if (n > kNames) return kMacDuplicateName;
        aside.Assign(indexFile);
        std::string suffix = "damaged";
        if (n > 1) suffix += "-" + std::to_string(n);
        if (!AppendExtensionWindows1252(aside.PathBuffer(), suffix.c_str(), suffix.size()))
            return kMacBadName;
        if (!PathExists(aside.Path())) break;
    }
    return MacFileMove(indexFile.Path(), aside.Path());
}

// Builds the data/index file of a snapshot, or reuses the one there.
class IndexBuilder {
public:
    IndexBuilder(DataSource& source, const DataDescriptor& dd, ZuMessageLog* log)
        : s_(source),
          snapshot_(SnapshotOf(source)),
          log_(log, &dd),
          key_(KeyFieldOf(dd)),
          snapshotName_(LeafOf(source.file)) {}

    bool Run(bool mayReuse);

private:
    enum class Found { kReused, kRebuild, kFailed };

    bool InMemory() const { return (s_.flags & kSnapshotInMemory) != 0; }
    bool Temporary() const { return (s_.flags & kSnapshotTemporaryIndex) != 0; }
    bool ForUpdate() const { return (s_.flags & kSourceForUpdate) != 0; }
    ZuTextStream& Text() { return *s_.delimitedStream->GetTextStream(); }
    Found Reuse();
    // Clears the way for a new data/index file at the index's name, or turns to a temporary
    // one; false (logged) when neither may be.
    bool ClearTheWay();
    bool MoveAside();
    bool UseTemporaryIndex();
    bool Create();
    bool ReadRecords();
    bool IndexRecord(int32_t number, int64_t place);
    // Sorts the keys read so far and tells the messages of the records read, duplicate keys
    // among them, in record order; the runs of duplicate records stored in the file go. The
    // keys that remain, one for each, are counted in *unique (when given).
    MacStatus TellMessages(int64_t* unique);
    // Before a failure that stops the build: the messages of the records read so far are told
    // first. How telling them goes changes nothing; the failure is the one reported.
    void TellMessagesBeforeFailure() { (void)TellMessages(nullptr); }
    // Adds a message about a record to those told later.
    MacStatus AddMessage(int32_t number, RecordMessageKind kind, const char16_t* text, std::size_t units);
    // Builds the tree at once from the sorted keys.
    bool BuildTree();
    bool CreateFailed(MacStatus status);
    bool InUse(const ZuFile& file);
    // Closes an index that is not kept; a failure is logged.
    void CloseUnused(DataIndexFile* index);
    // The encoding of the first text read becomes the header's.
    MacStatus NoteEncoding();

    DataSource& s_;
    SnapshotSource& snapshot_;
    SnapshotLog log_;
    KeyFieldUse key_;
    ustring snapshotName_;
    uint64_t created_ = 0;
    SnapshotOrigin origin_;
    SnapshotAppArea area_;
    bool encodingNoted_ = false;
    int32_t indexed_ = 0;

    // The keys of the records read (KeyEntry), with where the tree is to find them and the key
    // cells for the messages, until the tree is built at once from them: sorted, the first
    // record of each key is the one indexed. The messages about records wait in the other
    // sorter, by record number. Both keep to a budget and spill beside the index.
    SpillSorter keys_{CompareEntryKeys, &key_.compare, indexSortBudget, EntryPrefix};
    SpillSorter messages_{CompareMessageNumbers, nullptr, indexSortBudget / 8};
    std::vector<uint8_t> entry_;
};

bool IndexBuilder::Run(bool mayReuse) {
    if (InMemory() || Temporary()) return UseTemporaryIndex() && Create();
    snapshot_.indexFile.Assign(s_.file);
    s_.flags &= static_cast<uint16_t>(~kSnapshotIndexOurs);
    if (!AppendExtensionWindows1252(snapshot_.indexFile.PathBuffer(), "x", 1)) {
        snapshot_.indexFile.Clear();
        log_.WithDD(kLogFatalError, kSnapshotMsgNameTooLong, "uud", snapshotName_.c_str(), kSnapshotNameLimit);
        return false;
    }
    MacStatus status = MacFileGetDates(s_.file.Path(), &created_, &origin_.modified);
    const int64_t size = status == kMacNoError ? s_.agent->GetSize() : 0;
    if (status == kMacNoError && size < 0) status = kMacIOError;
    if (status != kMacNoError) {
        log_.WithDD(kLogFatalError, kSnapshotMsgNoSnapshotInfo, "uuu", snapshotName_.c_str(),
            SnapshotStatusText(status).c_str());
        return false;
    }
    origin_.size = static_cast<uint64_t>(size);
    if (!PathExists(snapshot_.indexFile.Path())) return Create();
    if (IsFolder(snapshot_.indexFile.Path())) return CreateFailed(kMacDuplicateName);
    if (mayReuse) {
        const Found found = Reuse();
        if (found != Found::kRebuild) return found == Found::kReused;
    }
    return ClearTheWay() && Create();
}

bool IndexBuilder::InUse(const ZuFile& file) {
    log_.WithDD(kLogFatalError, kSnapshotMsgInUse, "uuu", LeafOf(file).c_str(), snapshotName_.c_str());
    return false;
}

void IndexBuilder::CloseUnused(DataIndexFile* index) {
    if (const MacStatus status = DataIndexClose(index); status != kMacNoError)
        log_.Plain(kLogError, kSnapshotMsgCantCloseIndex, "uu", LeafOf(snapshot_.indexFile).c_str(),
                   SnapshotStatusText(status).c_str());
}

IndexBuilder::Found IndexBuilder::Reuse() {
    const ustring indexName = LeafOf(snapshot_.indexFile);
    DataIndexFile* index = nullptr;
    DataIndexDamage damage;
    const MacStatus status =
        DataIndexOpen(snapshot_.indexFile.Path(), ForUpdate() ? kMacPermissionWrite : kMacPermissionRead, &index, &damage);
    if (status == kMacFileBusy) {
        InUse(snapshot_.indexFile);
        return Found::kFailed;
    }
    if (status != kMacNoError) {
        // A file that is no data/index file at all is moved aside before the build, with its
        // own message; one that cannot be written is seen to there.
        const bool notAnIndex = status == kDataIndexDamaged &&
                                (damage.check == DataIndexCheck::kHeaderLength ||
                                 damage.check == DataIndexCheck::kFormatVersion ||
                                 damage.check == DataIndexCheck::kHeaderSize);
        if (!notAnIndex && !CannotWrite(status))
            log_.Plain(kLogError, kSnapshotMsgCantOpenIndex, "uu", indexName.c_str(), SnapshotStatusText(status).c_str());
        return Found::kRebuild;
    }
    const SnapshotAppArea area = ReadAppArea(*index);
    const SnapshotOrigin origin = ReadOrigin(*index);
    uint64_t created = 0;
    const bool sameSnapshot = MacFileGetDates(snapshot_.indexFile.Path(), &created, nullptr) == kMacNoError &&
                              created == created_ && origin.size == origin_.size &&
                              origin.modified == origin_.modified;
    if (area.unsavedUpdates != 0 && !sameSnapshot) {
        // Applied to another snapshot, the updates would write old records over new ones;
        // dropped, they would be lost. The user decides.
        CloseUnused(index);
        log_.Plain(kLogFatalError, kSnapshotMsgUnsavedUpdatesKept, "uu", indexName.c_str(), snapshotName_.c_str());
        return Found::kFailed;
    }
    const DataIndexTreeDef* tree = index->Tree(0);
    const bool reusable =
        sameSnapshot && area.building == 0 && (area.recordsInFile != 0 || !ForUpdate()) &&
        area.indexVersion == kIndexVersion && area.zero == 0 &&
        area.optionsChecksum == DelimitedOptionsChecksum(snapshot_.openedOptions) && IsTextEncoding(area.textEncoding) &&
        (!IsEightBitEncoding(area.textEncoding) || area.textEncoding == Text().GetEncoding()) &&
        index->TreeCount() == 1 && tree->capacity == kIndexCapacity && tree->keyLength == kIndexKeyBytes;
    if (!reusable) {
        // Updates that never reached the snapshot go with the file (the settings changed); say so.
        if (area.unsavedUpdates != 0)
            log_.Plain(kLogError, kSnapshotMsgUnsavedDataLost, "uu", indexName.c_str(), snapshotName_.c_str());
        CloseUnused(index);
        return Found::kRebuild;
    }
    snapshot_.index = index;
    s_.flags |= kSnapshotIndexOpen | kSnapshotIndexOurs;
    if (area.recordsInFile != 0) s_.flags |= kSnapshotRecordsInIndex;
    Text().SetEncoding(static_cast<ZuTextEncoding>(area.textEncoding), false);
    // The header line was skipped when the index was built; reading a record must not skip one.
    int32_t& flags = s_.delimitedStream->Options().flags;
    flags = static_cast<int32_t>(static_cast<uint32_t>(flags) & ~kZuSkipHeaderMask);
    return Found::kReused;
}

bool IndexBuilder::ClearTheWay() {
    // Opened for writing first: a file another program uses, or one that cannot be written,
    // is left as it is.
    MacFileRefNum file = 0;
    MacStatus status = MacFileOpenSoleWriter(snapshot_.indexFile.Path(), kMacPermissionWrite, &file);
    if (status == kMacFileBusy) return InUse(snapshot_.indexFile);
    if (CannotWrite(status)) {
        if (ForUpdate()) {
            log_.WithDD(kLogFatalError, kSnapshotMsgIndexReadOnlyForUpdate, "uuu", LeafOf(snapshot_.indexFile).c_str(),
                        snapshotName_.c_str());
            return false;
        }
        log_.WithDD(kLogWarning, kSnapshotMsgIndexReadOnlyForReading, "uuu", LeafOf(snapshot_.indexFile).c_str(),
                    snapshotName_.c_str());
        return UseTemporaryIndex();
    }
    if (status != kMacNoError) return CreateFailed(status);
    uint8_t header[kDataIndexHeaderSize] = {};
    int32_t read = 0;
    status = MacFileRead(file, kMacFromStart, 0, kDataIndexHeaderSize, header, &read);
    const MacStatus closed = MacFileClose(file);
    if (status != kMacNoError && status != kMacEndOfFile) return CreateFailed(status);
    if (closed != kMacNoError) return CreateFailed(closed);
    if (!IsDataIndexHeader(header, read)) return MoveAside();
    status = MacFileDelete(snapshot_.indexFile.Path());
    if (status == kMacFileBusy) return InUse(snapshot_.indexFile);
    return status == kMacNoError || CreateFailed(status);
}

bool IndexBuilder::MoveAside() {
    ZuFile aside;
    const MacStatus status = MoveIndexAside(snapshot_.indexFile, aside);
    if (status != kMacNoError) return CreateFailed(status);
    log_.WithDD(kLogError, kSnapshotMsgIndexMovedAside, "uuuu", LeafOf(snapshot_.indexFile).c_str(), snapshotName_.c_str(),
                LeafOf(aside).c_str());
    return true;
}

bool IndexBuilder::UseTemporaryIndex() {
    // A temporary file made before (a rebuild) is the source's own and nobody else's; one that
    // cannot go only takes room in the temporary folder.
    if (Temporary() || InMemory()) (void)MacFileDelete(snapshot_.indexFile.Path());
    s_.flags |= kSnapshotTemporaryIndex;
    const MacStatus status = MacCreateTempFileName(snapshot_.indexFile.PathBuffer(), "snapshot.x");
    if (status != kMacNoError) {
        snapshot_.indexFile.Clear();
        log_.WithDD(kLogFatalError, kSnapshotMsgNoTemporaryIndex, "uu", SnapshotStatusText(status).c_str());
        return false;
    }
    return true;
}

bool IndexBuilder::CreateFailed(MacStatus status) {
    log_.WithDD(kLogFatalError, kSnapshotMsgCantCreateIndex, "uuu", snapshotName_.c_str(),
        SnapshotStatusText(status).c_str());
    return false;
}

MacStatus IndexBuilder::NoteEncoding() {
    if (encodingNoted_) return kMacNoError;
    encodingNoted_ = true;
    area_.textEncoding = static_cast<uint8_t>(Text().GetEncoding());
    WriteAppArea(*snapshot_.index, area_);
    return DataIndexFlushHeader(snapshot_.index);
}

bool IndexBuilder::Create() {
    // A temporary file was made empty; DataIndexCreate makes its own (and says so when this one
    // is still in its way).
    if (Temporary()) (void)MacFileDelete(snapshot_.indexFile.Path());
    DataIndexTreeDef tree;
    tree.capacity = kIndexCapacity;
    tree.keyLength = static_cast<uint16_t>(kIndexKeyBytes);
    DataIndexFile* index = nullptr;
    MacStatus status = DataIndexCreate(snapshot_.indexFile.Path(), kIndexCreator, kIndexFileType, &index, kIndexBlockSize,
                                       kIndexReserveBlocks, &tree, 1, false);
    // Another run made the file after this one looked: it is that run's.
    if (status == kMacFileBusy || (status == kMacDuplicateName && !Temporary())) return InUse(snapshot_.indexFile);
    // No index file can be made beside the snapshot (its folder cannot be written): a reading
    // run indexes it in a temporary file, as for an index file that cannot be written; an
    // update could not write the snapshot back there either.
    if (CannotWrite(status) && !Temporary() && !InMemory()) {
        if (ForUpdate()) {
            log_.WithDD(kLogFatalError, kSnapshotMsgFolderReadOnlyForUpdate, "uuu", snapshotName_.c_str(),
                        SnapshotStatusText(status).c_str());
            return false;
        }
        log_.WithDD(kLogWarning, kSnapshotMsgFolderReadOnlyForReading, "uuu", snapshotName_.c_str(),
                    SnapshotStatusText(status).c_str());
        return UseTemporaryIndex() && Create();
    }
    if (status != kMacNoError) return CreateFailed(status);
    snapshot_.index = index;
    s_.flags |= kSnapshotIndexOpen | kSnapshotIndexOurs;
    if (ForUpdate()) s_.flags |= kSnapshotRecordsInIndex;
    index->SetFlushOnAllocate(false);
    keys_.SpillBeside(snapshot_.indexFile);
    messages_.SpillBeside(snapshot_.indexFile);
    area_.building = 1;
    area_.recordsInFile = ForUpdate() ? 1 : 0;
    area_.textEncoding = static_cast<uint8_t>(Text().GetEncoding());
    area_.optionsChecksum = DelimitedOptionsChecksum(snapshot_.openedOptions);
    WriteAppArea(*index, area_);
    status = DataIndexFlushHeader(index);
    // A build that fails leaves a file that never got the snapshot's creation time, which no
    // later open reuses.
    if (status != kMacNoError) {
        // How its close goes changes nothing; the failure that stopped the build is the one told.
        (void)CloseIndex(s_);
        return CreateFailed(status);
    }
    if (!ReadRecords()) {
        // As above: the reading's failure is the one told.
        (void)CloseIndex(s_);
        return false;
    }

    area_.building = 0;
    WriteAppArea(*index, area_);
    if (!Temporary()) WriteOrigin(*index, origin_);
    const ustring indexName = LeafOf(snapshot_.indexFile);
    // The file takes the snapshot's times while it is still held: between the close and the
    // open below, another run may find it, and must find it whole and the snapshot's.
    if (!Temporary()) {
        status = MacFileSetDates(snapshot_.indexFile.Path(), &created_, &origin_.modified);
        if (status != kMacNoError) {
            // The file never got the snapshot's times either: its close changes nothing.
            (void)CloseIndex(s_);
            log_.WithDD(kLogFatalError, kSnapshotMsgCantSetIndexInfo, "uuu", indexName.c_str(),
                SnapshotStatusText(status).c_str());
            return false;
        }
    }
    status = DataIndexClose(index);
    snapshot_.index = nullptr;
    s_.flags &= static_cast<uint16_t>(~kSnapshotIndexOpen);
    if (status != kMacNoError) {
        // Pages that never reached the disk: the file must not be taken for an index. One that
        // cannot be deleted still says it is being built, unless its header, written after
        // every page, reached the disk.
        (void)MacFileDelete(snapshot_.indexFile.Path());
        return CreateFailed(status);
    }
    // The close wrote the header after the times were set: the last-write time is the
    // snapshot's again (only the creation time is compared, so a failure costs nothing).
    if (!Temporary()) (void)MacFileSetDates(snapshot_.indexFile.Path(), nullptr, &origin_.modified);
    status = DataIndexOpen(snapshot_.indexFile.Path(), ForUpdate() ? kMacPermissionWrite : kMacPermissionRead, &index);
    if (status == kMacFileBusy) return InUse(snapshot_.indexFile);
    if (status != kMacNoError) {
        log_.WithDD(kLogFatalError, kSnapshotMsgCantReopenIndex, "uuu", indexName.c_str(),
            SnapshotStatusText(status).c_str());
        return false;
    }
    snapshot_.index = index;
    s_.flags |= kSnapshotIndexOpen;
    return true;
}

bool IndexBuilder::ReadRecords() {
    // A fresh text stream from the start, reading as the settings say. A seek that fails leaves
    // the agent's error, which the first read reports (SnapshotReadError).
    (void)s_.agent->Seek(0, kZuSeekStart, kZuSeekRead);
    auto* fileAgent = dynamic_cast<SnapshotTextAgent*>(s_.agent.get());
    if (fileAgent != nullptr) fileAgent->Census().Start(snapshot_.openedOptions.characterSet == 0);
    // Read once in order: the text need not stay in memory (look-ups fill the cache later).
    struct TextCacheDuringBuild {
        SnapshotTextAgent* agent;
        std::size_t limit;
        ~TextCacheDuringBuild() {
            if (agent != nullptr) agent->SetCacheLimit(limit);
        }
    } textCache{fileAgent, fileAgent != nullptr ? fileAgent->CacheLimit() : 0};
    if (fileAgent != nullptr) fileAgent->SetCacheLimit(std::min(kBuildTextCache, textCache.limit));
    s_.delimitedStream->AttachStreamAgent(s_.agent.get(), kZuFoldLineEnds);
    s_.delimitedStream->Options().flags = snapshot_.openedOptions.flags;
    const int32_t byteOrderMark = ProbeByteOrderMark(*s_.agent);
    ZuDelimitedTextStream& stream = *s_.delimitedStream;
    ZuDelimitedRecord& record = snapshot_.record;
    int32_t number = 1;

    // The status of a record read; false (logged) for a failure.
    auto readFailed = [&]() {
        int32_t status = record.Status();
        if (status == kZuRecordOK || status == kZuRecordEndOfInput) {
            if (SnapshotReadError(s_) != kMacNoError) status = kRecordIOError;
            else if (record.Count() > static_cast<std::size_t>(kRecordFieldLimit)) status = kRecordTooManyFields;
        }
        if (status == kZuRecordOK || status == kZuRecordEndOfInput) return false;
        TellMessagesBeforeFailure();
        const auto message = static_cast<LogMessageID>(kSnapshotMsgReadStatusBase + status);
        if (status == kRecordTooManyFields)
            log_.WithDD(kLogFatalError, message, "uudd", snapshotName_.c_str(), number, kRecordFieldLimit);
        else
            log_.WithDD(kLogFatalError, message, "uud", snapshotName_.c_str(), number);
        return true;
    };

    if ((static_cast<uint32_t>(stream.Options().flags) & kZuSkipHeaderMask) != 0) {
        stream.Options().flags = static_cast<int32_t>(static_cast<uint32_t>(stream.Options().flags) & ~kZuSkipHeaderMask);
        record.Read(stream);
        if (readFailed()) return false;
        if (record.Status() == kZuRecordEndOfInput) return true;
        if (const MacStatus status = NoteEncoding(); status != kMacNoError) return CreateFailed(status);
    }
    for (;; ++number) {
        const int64_t place = std::max<int64_t>(Text().TellRead(), byteOrderMark);
        record.Read(stream);
        if (readFailed()) return false;
        if (record.Status() == kZuRecordEndOfInput) break;
        if (const MacStatus status = NoteEncoding(); status != kMacNoError) {
            TellMessagesBeforeFailure();
            return CreateFailed(status);
        }
        if (!IndexRecord(number, place)) return false;
    }
    if (!BuildTree()) return false;
    // 8-bit text that is all well-formed UTF-8 reads the same as UTF-8, and is written back so.
    if (fileAgent != nullptr && encodingNoted_ && IsEightBitEncoding(area_.textEncoding) &&
        fileAgent->Census().WholeUtf8(s_.agent->GetSize()))
        area_.textEncoding = static_cast<uint8_t>(kZuEncodingUtf8);
    if (indexed_ == 0) {
        // An empty tree all the same: the empty key goes in and out again.
        char16_t empty[kIndexKeyUnits] = {};
        void* key = empty;
        int64_t data = 0;
        int16_t code = kDataIndexInsertKey;
        MacStatus status = DataIndexAccess(&code, snapshot_.index, 0, &data, &key, 2, key_.compare);
        if (status == kMacNoError && code == kDataIndexInserted) {
            code = kDataIndexDeleteKey;
            status = DataIndexAccess(&code, snapshot_.index, 0, &data, &key, 2, key_.compare);
        }
        if (status != kMacNoError) return CreateFailed(status);
    }
    return true;
}

MacStatus IndexBuilder::AddMessage(int32_t number, RecordMessageKind kind, const char16_t* text, std::size_t units) {
    const MessageEntry head{number, kind};
    entry_.assign(sizeof head + (units + 1) * 2, 0);
    std::memcpy(entry_.data(), &head, sizeof head);
    CopyUnits(entry_.data() + sizeof head, text, units);
    return messages_.Add(entry_.data(), static_cast<uint32_t>(entry_.size()));
}

bool IndexBuilder::IndexRecord(int32_t number, int64_t place) {
    const ustring& cell = Cell(snapshot_.record, key_.position);
    char16_t key[kIndexKeyUnits];
    MacStatus status = kMacNoError;
    if (!MakeKey(key, cell.data(), cell.size(), key_.keepAsWritten, nullptr)) {
        char16_t shown[kShownKeyUnits + 1];
        ShortenMiddle(shown, kShownKeyUnits + 1, cell.data(), cell.size());
        status = AddMessage(number, RecordMessageKind::kKeyTooLong, shown, std::char_traits<char16_t>::length(shown));
    } else if (key[0] == 0) {
        if (key_.reportEmpty) status = AddMessage(number, RecordMessageKind::kKeyEmpty, nullptr, 0);
    } else {
        int64_t data = place;
        int64_t runBytes = 0;
        if ((s_.flags & kSnapshotRecordsInIndex) != 0) {
            snapshot_.recordPlace = -1;
            status = WriteIndexRecord(snapshot_, false);
            // A record no run holds stays in the snapshot text: it can be read, not set.
            if (status == kSnapshotRecordTooLarge) snapshot_.recordPlace = TextPlaceData(place);
            else if (status != kMacNoError) {
                TellMessagesBeforeFailure();
                log_.WithDD(kLogFatalError, kSnapshotMsgRecordWriteFailed, "uuudu", snapshotName_.c_str(), cell.c_str(),
                            number, SnapshotStatusText(status).c_str());
                return false;
            }
            status = kMacNoError;
            data = snapshot_.recordPlace;
            if (!IsTextPlaceData(data)) runBytes = CurrentIndexRun(snapshot_).bytes;
        }
        const auto keyUnits = static_cast<uint32_t>(KeyBytes(key) / 2);
        const KeyEntry head{data, runBytes, number, keyUnits};
        entry_.assign(sizeof head + (keyUnits + cell.size() + 1) * 2, 0);
        std::memcpy(entry_.data(), &head, sizeof head);
        CopyUnits(entry_.data() + sizeof head, key, keyUnits);
        CopyUnits(entry_.data() + sizeof head + keyUnits * 2, cell.data(), cell.size());
        status = keys_.Add(entry_.data(), static_cast<uint32_t>(entry_.size()));
    }
    if (status != kMacNoError) {
        TellMessagesBeforeFailure();
        return CreateFailed(status);
    }
    return true;
}

MacStatus IndexBuilder::TellMessages(int64_t* unique) {
    // Duplicates are the records after the first of their key, found in key order and told
    // in record order with the other messages.
    SortedKeys keys(keys_, key_.compare);
    MacStatus failed = keys.Start();
    MacStatus released = kMacNoError;
    while (failed == kMacNoError) {
        const uint8_t* entry = nullptr;
        bool duplicate = false;
        if ((failed = keys.NextEntry(&entry, &duplicate)) != kMacNoError || entry == nullptr) break;
        if (!duplicate) continue;
        const KeyEntry e = EntryOf(entry);
        const char16_t* cell = EntryCell(entry);
        failed = AddMessage(e.number, RecordMessageKind::kDuplicateKey, cell, std::char_traits<char16_t>::length(cell));
        if (e.runBytes > 0 && released == kMacNoError)
            released = ReleaseIndexRun(snapshot_, IndexRecordRun{e.data, e.runBytes});
    }
    const int64_t count = keys.Count();
    if (unique != nullptr) *unique = count;
    // What could be found is told, even when the sort failed.
    if (messages_.Rewind() == kMacNoError) {
        for (;;) {
            const uint8_t* entry = nullptr;
            uint32_t size = 0;
            if (messages_.Next(&entry, &size) != kMacNoError || entry == nullptr) break;
            // Only as it was added: the text ends within the entry.
            if (size < sizeof(MessageEntry) + 2 || entry[size - 1] != 0 || entry[size - 2] != 0) break;
            MessageEntry head;
            std::memcpy(&head, entry, sizeof head);
            const auto* text = reinterpret_cast<const char16_t*>(entry + sizeof head);
            switch (head.kind) {
                case RecordMessageKind::kKeyTooLong:
                    log_.WithDD(kLogError, kSnapshotMsgKeyTooLong, "uuudd", snapshotName_.c_str(), text, head.number,
                                static_cast<int32_t>(kLongestIndexKey));
                    break;
                case RecordMessageKind::kKeyEmpty:
                    log_.WithDD(kLogError, kSnapshotMsgKeyEmpty, "uud", snapshotName_.c_str(), head.number);
                    break;
                case RecordMessageKind::kDuplicateKey:
                    log_.WithDD(kLogError, kSnapshotMsgDuplicateKey, "uuud", snapshotName_.c_str(), text, head.number);
                    break;
            }
        }
    }
    return failed != kMacNoError ? failed : released;
}

bool IndexBuilder::BuildTree() {
    int64_t unique = 0;
    if (const MacStatus status = TellMessages(&unique); status != kMacNoError) return CreateFailed(status);
    SortedKeys items(keys_, key_.compare);
    int64_t failed = -1;
    MacStatus status = items.Start();
    if (status == kMacNoError) status = DataIndexBuildTreeFrom(snapshot_.index, 0, items, unique, key_.compare, &failed);
    if (status != kMacNoError && failed >= 0) {
        // The record whose key was to go into the node that could not be made. The blocks are
        // all claimed before the first item is taken, so the keys are read again from the start.
        DataIndexBuildItem item;
        bool found = items.Start() == kMacNoError;
        for (int64_t i = 0; found && i <= failed; ++i) found = items.Next(&item) == kMacNoError;
        if (found) {
            log_.WithDD(kLogFatalError, kSnapshotMsgInsertFailed, "uuudu", snapshotName_.c_str(),
                        EntryCell(items.Entry()), EntryOf(items.Entry()).number, SnapshotStatusText(status).c_str());
            return false;
        }
    }
    if (status != kMacNoError) return CreateFailed(status);
    indexed_ = static_cast<int32_t>(unique);
    return true;
}

}  // namespace

MacStatus CloseIndex(DataSource& source) {
    SnapshotSource& snapshot = SnapshotOf(source);
    const MacStatus status = snapshot.index != nullptr ? DataIndexClose(snapshot.index) : kMacNoError;
    snapshot.index = nullptr;
    // Another file may come to the same address: nothing of this one may be taken for it.
    if (snapshot.recordChunks != nullptr) snapshot.recordChunks->Clear();
    if (snapshot.setRecords != nullptr) snapshot.setRecords->Clear();
    source.flags &= static_cast<uint16_t>(~(kSnapshotIndexOpen | kSnapshotRecordsInIndex));
    snapshot.cachedKeyValid = 0;
    return status;
}

void SetIndexSortBudget(std::size_t bytes) { indexSortBudget = bytes; }

bool BuildIndex(DataSource& source, const DataDescriptor& dd, ZuMessageLog* log, bool mayReuse) {
    return IndexBuilder(source, dd, log).Run(mayReuse);
}

bool RebuildDamagedIndex(DataSource& source, const DataDescriptor& dd) {
    SnapshotSource& snapshot = SnapshotOf(source);
    // Updates that never reached the snapshot stay in the damaged file, moved aside, for
    // whoever can still use them; the close reports it.
    const bool unsaved = snapshot.index != nullptr && ReadAppArea(*snapshot.index).unsavedUpdates != 0;
    // The file is damaged: how its close went changes nothing.
    (void)CloseIndex(source);
    const bool temporary = (source.flags & (kSnapshotInMemory | kSnapshotTemporaryIndex)) != 0;
    if (unsaved && !temporary) {
        ZuFile aside;
        if (MoveIndexAside(snapshot.indexFile, aside) != kMacNoError) return false;
        snapshot.notes.movedAside = LeafOf(aside);
    }
    return BuildIndex(source, dd, nullptr, false);
}

bool BuildDataIndexFile(DataSource& source, const DataDescriptor* dd, ZuMessageLog* log) {
    if (!HasKeyField(dd) || source.delimitedStream == nullptr || source.agent == nullptr) return false;
    return BuildIndex(source, *dd, log, true);
}
