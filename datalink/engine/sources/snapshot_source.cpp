// The snapshot data source: opening, reusing or building the data/index file, index keys,
// fields read and written by key, the write-back and closing.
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
//
// The write-back never touches the snapshot until the new text is complete: it writes into a
// new file in the snapshot's folder (the header line that the settings skip, unchanged; the
// indexed records in key order; then the records that were never indexed, unchanged), in the
// encoding the snapshot was read in and with its byte-order mark, flushes it to the disk and
// moves it over the snapshot, which keeps the snapshot's creation time. Only then is the
// data/index file told that nothing is left unsaved.
#include "datalink/engine/sources/snapshot_source.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "datalink/engine/descriptor/key_text.h"
#include "datalink/engine/sources/snapshot_records.h"
#include "datalink/engine/sources/snapshot_text_agent.h"
#include "framework/files/file_stream_agent.h"
#include "framework/files/mac_files.h"
#include "framework/files/path_resolution.h"
#include "framework/files/path_text.h"
#include "framework/text/buffer_strings.h"
#include "framework/text/text_stream.h"

namespace {

// ReadRecords adds the record status to kMsgReadStatusBase, so statuses 2 to 5 become messages 178
// to 181. The numbers are passed on as they stand, and each message expects the argument types
// that its calls spell out in the signature string.
enum : LogMessageID {
    kMsgCantOpenSnapshot = 162,
    kMsgNoMemory = 163,
    kMsgNoTemporaryIndex = 164,
    kMsgNameTooLong = 165,
    kMsgNoSnapshotInfo = 166,
    kMsgCantCreateIndex = 167,
    kMsgKeyTooLong = 170,
    kMsgKeyEmpty = 171,
    kMsgRecordWriteFailed = 172,
    kMsgInsertFailed = 173,
    kMsgDuplicateKey = 174,
    kMsgNotInserted = 175,
    kMsgReadStatusBase = 176,  // + the record status 2 to 5
    kMsgCantSetIndexInfo = 183,
    kMsgCantReopenIndex = 184,
    kMsgUnsavedDataLost = 186,
    kMsgCantOpenIndex = 187,
    kMsgCantWriteSnapshot = 188,
    kMsgCantGetKey = 189,
    kMsgCantGetRecord = 190,
    kMsgCantSetSnapshotInfo = 191,
    kMsgNoDDForWriteBack = 192,
};

constexpr uint32_t kIndexCreator = MacFourCharCode("ZUPL");
constexpr uint32_t kIndexFileType = MacFourCharCode("ZuIX");
// Also the divisor by which Scan turns a record's address into a block number, so it has to be the
// block size the file was created with.
constexpr int32_t kIndexBlockSize = 512;
constexpr int32_t kIndexReserveBlocks = 32;
constexpr uint16_t kIndexCapacity = 12;
// The full key length in bytes, terminator included. It is stored in the tree definition and
// compared by Reuse, so another kIndexKeyUnits makes existing files be rebuilt.
constexpr int32_t kIndexKeyBytes = 2 * static_cast<int32_t>(kIndexKeyUnits);
constexpr uint8_t kIndexVersion = 128;
constexpr std::size_t kLongestIndexKey = kIndexKeyUnits - 1;
// A long key keeps its first 55 units and gets 8 hexadecimal digits after them, units 0 to 62 in
// all. MakeKey puts the terminator at kLongestIndexKey, which must therefore not be below 63.
constexpr std::size_t kKeptKeyUnits = 55;
// Limits the text as it comes in, before normalising. Texts of key fields that keep their white
// space are not held to it.
constexpr std::size_t kLongestNormalisedKey = 255;
// What messages 165 and 170 name as the limits.
constexpr int32_t kSnapshotNameLimit = 253;
constexpr std::size_t kShownKeyUnits = 32;
constexpr int32_t kRecordFieldLimit = 32767;
constexpr const char16_t* kMemoryBasedName = u"(Memory-based)";

// Record statuses of ZuDelimitedRecord that messages 178 to 181 name.
constexpr int32_t kRecordIOError = kZuRecordStreamBad;
constexpr int32_t kRecordTooManyFields = kZuRecordTooManyFields;

// The defaults describe an index of the present version with nothing built or saved yet. Reuse
// demands that indexVersion and zero come back exactly as they are set here.
struct SnapshotAppArea {
    uint32_t building = 0;
    uint32_t unsavedUpdates = 0;
    uint32_t recordsInFile = 0;
    uint8_t indexVersion = kIndexVersion;
    uint8_t zero = 0;
    uint8_t textEncoding = 0;
    uint8_t optionsChecksum = 0;
};

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
// Lowest byte first: 0x00000102 is stored as 02 01 00 00, which Get32 puts together again whatever
// the byte order of the machine.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

SnapshotAppArea ReadAppArea(const DataIndexFile& index) {
    const uint8_t* a = index.Header().appArea;
    SnapshotAppArea area;
    area.building = Get32(a);
    area.unsavedUpdates = Get32(a + 4);
    area.recordsInFile = Get32(a + 8);
    area.indexVersion = a[12];
    area.zero = a[13];
    area.textEncoding = a[14];
    area.optionsChecksum = a[15];
    return area;
}

void WriteAppArea(DataIndexFile& index, const SnapshotAppArea& area) {
    uint8_t a[16];
    Put32(a, area.building);
    Put32(a + 4, area.unsavedUpdates);
    Put32(a + 8, area.recordsInFile);
    a[12] = area.indexVersion;
    a[13] = area.zero;
    a[14] = area.textEncoding;
    a[15] = area.optionsChecksum;
    index.SetAppArea(a);
}

// Text in these encodings carries no sign of which one it is, so Reuse insists that the stored
// encoding be the one the stream is set to now.
bool IsEightBitEncoding(int32_t encoding) {
    return encoding == kZuEncodingAscii || encoding == kZuEncodingWindows1252 || encoding == kZuEncodingMacRoman;
}
bool IsTextEncoding(int32_t encoding) { return encoding >= kZuEncodingAscii && encoding <= kZuEncodingUtf32Swapped; }

ustring LeafOf(const ZuFile& file) {
    ustring leaf;
    PathLeafName(file.Path(), leaf);
    return leaf;
}

// Messages about one snapshot: most name the descriptor first.
class SnapshotLog {
public:
    // A null descriptor gives an empty name, so messages can be logged before anyone has checked
    // dd.
    SnapshotLog(ZuMessageLog* log, const DataDescriptor* dd) : log_(log), ddName_(dd != nullptr ? dd->ddName : u"") {}

    template <class... Arguments>
    void WithDD(LogSeverity level, LogMessageID message, const char* signature, const Arguments&... arguments) {
        // The descriptor name goes in front of the caller's arguments, so a signature passed here
        // has one more leading \"u\" than the arguments listed at the call.
        LogMessage(log_, level, nullptr, -1, 0, message, signature, ddName_, arguments...);
    }
    template <class... Arguments>
    void Plain(LogSeverity level, LogMessageID message, const char* signature, const Arguments&... arguments) {
        LogMessage(log_, level, nullptr, -1, 0, message, signature, arguments...);
    }

private:
    ZuMessageLog* log_;
    const char16_t* ddName_;
};

// The key text as index keys are made of it, before any hashing; false for normalised text
// over 255 units.
bool NormaliseKey(ustring& out, const char16_t* text, std::size_t length, bool keepAsWritten) {
    try {
        // The length is tested before the copy, so an overlong text costs no allocation. Running
        // out of memory also gives false, which callers cannot tell from a text that is too long.
        if (!keepAsWritten && length > kLongestNormalisedKey) return false;
        out.assign(text, length);
        // Visible ASCII characters other than the space come out of NormalizeKeyText as they
        // went in; most keys are made of nothing else.
        const bool plain = std::all_of(out.begin(), out.end(), [](char16_t c) { return c > u' ' && c < 0x7F; });
        if (!keepAsWritten && !plain) NormalizeKeyText(out, true);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// MakeIndexKey; hashed tells whether the key stands for a longer text.
bool MakeKey(char16_t* key, const char16_t* text, std::size_t length, bool keepAsWritten, bool* hashed) {
    // key must have room for kIndexKeyUnits units. On false it is left untouched, and so is
    // hashed.
    ustring normalised;
    if (!NormaliseKey(normalised, text, length, keepAsWritten)) return false;
    if (hashed != nullptr) *hashed = normalised.size() > kLongestIndexKey;
    // A text that fits is stored as it is, and equal keys then mean equal normalised texts. Only
    // longer ones take the hashed form below.
    if (normalised.size() <= kLongestIndexKey) {
        std::copy(normalised.begin(), normalised.end(), key);
        key[normalised.size()] = 0;
        return true;
    }
    // A 32-bit FNV-1a hash over the units from 55 on, low byte before high byte. Keys in existing
    // files were made this way, so changing the constants, the start or the byte order would leave
    // long keys unfindable unless kIndexVersion changes as well.
    uint32_t hash = 0x811C9DC5;
    for (std::size_t i = kKeptKeyUnits; i < normalised.size(); ++i) {
        hash = (hash ^ (normalised[i] & 0xFF)) * 16777619u;
        hash = (hash ^ (normalised[i] >> 8)) * 16777619u;
    }
    std::copy_n(normalised.begin(), kKeptKeyUnits, key);
    // Writes the hash from its highest four bits down: 0x0012ABCD becomes 0012ABCD, with the
    // leading zeros kept, so the digits fill eight units whatever the value.
    for (int i = 0; i < 8; ++i) key[kKeptKeyUnits + i] = u"0123456789ABCDEF"[(hash >> (28 - 4 * i)) & 0xF];
    key[kLongestIndexKey] = 0;
    return true;
}

// Counts the terminator: ABC takes 8 bytes and the empty key 2, the length ReadRecords passes for
// its placeholder.
int32_t KeyBytes(const char16_t* key) { return static_cast<int32_t>(UStrLength(key) + 1) * 2; }

// What a snapshot needs of its descriptor's key field.
struct KeyFieldUse {
    int16_t position = -1;
    bool keepAsWritten = false;
    bool reportEmpty = false;
    // Must agree with compare: the tree is ordered by compare, and SameKey uses exact to pick the
    // matching comparison for the full texts.
    bool exact = false;
    DataIndexCompareFunction compare = CompareKeysNoCase;
};

// The gate in front of KeyFieldOf, which indexes fields without a check. Both limits are tested,
// since fieldCount and the size of fields are separate values.
bool HasKeyField(const DataDescriptor* dd) {
    return dd != nullptr && dd->keyField >= 0 && dd->keyField < dd->fieldCount &&
           static_cast<std::size_t>(dd->keyField) < dd->fields.size();
}

KeyFieldUse KeyFieldOf(const DataDescriptor& dd) {
    const DDFieldSpec& field = dd.fields[static_cast<std::size_t>(dd.keyField)];
    KeyFieldUse use;
    use.position = field.position;
    use.keepAsWritten = (field.sourceFlags & kDDSourceKeepWhiteSpace) != 0;
    use.reportEmpty = (field.valueFlags & kDDValueReportEmptyKeys) != 0;
    use.exact = (field.valueFlags & kDDValueCaseSensitiveKeys) != 0;
    use.compare = use.exact ? CompareKeysExact : CompareKeysNoCase;
    return use;
}

// A record may have fewer cells than the descriptor has fields, and position may be -1. Both give
// a shared empty string, so a missing cell reads like an empty one; the reference is valid until
// the record changes.
const ustring& Cell(const ZuDelimitedRecord& record, int32_t position) {
    static const ustring empty;
    return position >= 0 && static_cast<std::size_t>(position) < record.Count()
               ? record.Field(static_cast<std::size_t>(position))
               : empty;
}

// The last failure of reading the snapshot file that the text stream took for its end; 0 for
// none (and for text in memory).
MacStatus SnapshotReadError(const DataSource& source) {
    // The cast below relies on kSnapshotInMemory telling which kind of agent the source has.
    // OpenSnapshotSource sets the flag together with the agent, and the two must stay in step.
    if ((source.flags & kSnapshotInMemory) != 0 || source.agent == nullptr) return kMacNoError;
    const MacStatus error = static_cast<const ZuFileStreamAgent&>(*source.agent).LastError();
    return error == kMacEndOfFile ? kMacNoError : error;
}

// Bytes of a byte-order mark at the start of the agent's bytes, as the text stream recognises
// them; the read position is put back at the start.
int32_t ProbeByteOrderMark(ZuStreamAgent& agent) {
    if (agent.Seek(0, kZuSeekStart, kZuSeekRead) != 0) return 0;
    int b[4];
    for (int& byte : b) byte = agent.ReadByte();
    (void)agent.Seek(0, kZuSeekStart, kZuSeekRead);
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return 3;
    // The four-byte mark FF FE 00 00 begins with the two-byte mark FF FE, so the two bytes that
    // follow decide: FF FE 00 00 gives 4, FF FE 41 00 gives 2.
    if (b[0] == 0xFF && b[1] == 0xFE) return b[2] == 0 && b[3] == 0 ? 4 : 2;
    if (b[0] == 0xFE && b[1] == 0xFF) return 2;
    if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return 4;
    return 0;
}

// Deletes an existing data/index file; a file of that name that is not one (its header is not
// a data/index file's) is left alone: kMacDuplicateName, or the status of reading it.
MacStatus RemoveOldIndexFile(const ZuFile& indexFile) {
    if (!PathExists(indexFile.Path())) return kMacNoError;
    if (IsFolder(indexFile.Path())) return kMacDuplicateName;
    MacFileRefNum file = 0;
    MacStatus status = MacFileOpen(indexFile.Path(), kMacPermissionRead, &file);
    if (status != kMacNoError) return status;
    uint8_t header[kDataIndexHeaderSize] = {};
    int32_t read = 0;
    status = MacFileRead(file, kMacFromStart, 0, kDataIndexHeaderSize, header, &read);
    (void)MacFileClose(file);
    // A file shorter than a header ends in kMacEndOfFile. That is let through, so that the length
    // test below can answer kMacDuplicateName.
    if (status != kMacNoError && status != kMacEndOfFile) return status;
    const bool ours = read == static_cast<int32_t>(kDataIndexHeaderSize) &&
                      (header[0] | (header[1] << 8)) == kDataIndexFormatVersion && Get32(header + 4) == kDataIndexHeaderSize;
    if (!ours) return kMacDuplicateName;
    (void)MacFileDelete(indexFile.Path());
    return kMacNoError;
}

// Safe to repeat, because index is set to null: CloseSnapshot calls it even after a write-back has
// closed the index. Clearing cachedKeyValid keeps LoadRecord from answering out of a record that
// belonged to the closed file.
void CloseIndex(DataSource& source) {
    if (source.index != nullptr) (void)DataIndexClose(source.index);
    source.index = nullptr;
    source.flags &= static_cast<uint16_t>(~(kSnapshotIndexOpen | kSnapshotRecordsInIndex));
    source.cachedKeyValid = 0;
}

// Builds the data/index file of a snapshot, or reuses the one there.
class IndexBuilder {
public:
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
    uint64_t created_ = 0;
    uint64_t modified_ = 0;
    // Kept between writes, so that NoteEncoding can replace the encoding while building stays 1
    // and the checksum stays as Create set it.
    SnapshotAppArea area_;
    bool encodingNoted_ = false;
    int32_t indexed_ = 0;
};

// Dates are fetched before Reuse, which compares them, and before Create, which copies them to the
// finished index. RebuildDamagedIndex passes false for mayReuse to force a new file.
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

bool IndexBuilder::Reuse() {
    uint64_t created = 0;
    uint64_t modified = 0;
    // No index file and one with another creation date end the same way, silently: the index is
    // simply built.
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
    // Checks in one go that the file was finished, is no older than the snapshot, was built under
    // the same delimited settings and has the tree this code creates. A file without records in it
    // serves a read-only source, not one opened for update, since SnapshotSetField stores changed
    // records in the file.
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

// encodingNoted_ is set before the write, so a failed flush is not tried again; both callers end
// the build on that status.
MacStatus IndexBuilder::NoteEncoding() {
    if (encodingNoted_) return kMacNoError;
    encodingNoted_ = true;
    area_.textEncoding = static_cast<uint8_t>(Text().GetEncoding());
    WriteAppArea(*s_.index, area_);
    return DataIndexFlushHeader(s_.index);
}

// On success the index is open and registered in the source. On failure s_.index is null, so
// closing the source does not close the index twice.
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
    // Written and flushed before the first record, so that a build broken off at any later point
    // leaves a file that Reuse refuses.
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

    // Cleared only after ReadRecords has succeeded. The close that follows takes the new header
    // along, and its status decides whether the file may stay.
    area_.building = 0;
    WriteAppArea(*index, area_);
    status = DataIndexClose(index);
    s_.index = nullptr;
    s_.flags &= static_cast<uint16_t>(~kSnapshotIndexOpen);
    if (status != kMacNoError) {
        // Pages that never reached the disk: the file must not be taken for an index.
        (void)MacFileDelete(s_.indexFile.Path());
        return CreateFailed(status);
    }
    const ustring indexName = LeafOf(s_.indexFile);
    if (!InMemory()) {
        // Makes the index look as old as the snapshot. Reuse needs the same creation date and a
        // modification date not before the snapshot's, and equal dates meet both.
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
    // AttachStreamAgent hands back the text stream it replaces, and the caller owns that one. The
    // new stream starts without the position and status of earlier reads, which matters when an
    // index is rebuilt in mid-use.
    delete s_.delimitedStream->AttachStreamAgent(s_.agent.get(), kZuFoldLineEnds);
    s_.delimitedStream->Options().flags = s_.openedOptions.flags;
    // Has to come before the first record is read, because the probe moves the agent's read
    // position and puts it back at the start.
    const int32_t byteOrderMark = ProbeByteOrderMark(*s_.agent);
    ZuDelimitedTextStream& stream = *s_.delimitedStream;
    ZuDelimitedRecord& record = s_.record;
    int32_t number = 1;

    // The status of a record read; false (logged) for a failure.
    auto readFailed = [&]() {
        // The result is true for a failure, which is logged here, and false when reading may go
        // on. An apparently good status is overridden by a read error of the agent, then by a
        // record of more than 32767 fields: 32767 pass, 32768 do not.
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

    if ((static_cast<uint32_t>(stream.Options().flags) & kZuSkipHeaderMask) != 0) {
        // Taken out for good, since ReadSnapshotRecord later uses the same stream to read single
        // records from the middle of the text and would lose one to the skipping.
        stream.Options().flags = static_cast<int32_t>(static_cast<uint32_t>(stream.Options().flags) & ~kZuSkipHeaderMask);
        record.Read(stream);
        if (readFailed()) return false;
        if (record.Status() == kZuRecordEndOfInput) return true;
        if (const MacStatus status = NoteEncoding(); status != kMacNoError) return CreateFailed(status);
    }
    for (;; ++number) {
        // This is the offset stored in the tree when records stay in the text, and
        // ReadSnapshotRecord seeks to it. It must be taken before the read, and it must not point
        // at the byte-order mark.
        const int64_t place = std::max<int64_t>(Text().TellRead(), byteOrderMark);
        record.Read(stream);
        if (readFailed()) return false;
        // The end of input is tested before indexing, so the empty record that marks it never
        // reaches IndexRecord.
        if (record.Status() == kZuRecordEndOfInput) break;
        if (const MacStatus status = NoteEncoding(); status != kMacNoError) return CreateFailed(status);
        if (!IndexRecord(number, place)) return false;
    }
    if (indexed_ == 0) {
        // An empty tree all the same: the empty key goes in and out again.
        char16_t empty[kIndexKeyUnits] = {};
        void* key = empty;
        int64_t data = 0;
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

// The value stored with the key is place for a read-only source and the address of the written
// record for one opened for update. LoadRecord chooses by the same flag, kSnapshotRecordsInIndex,
// how to read it back.
bool IndexBuilder::IndexRecord(int32_t number, int64_t place) {
    const ustring& cell = Cell(s_.record, key_.position);
    char16_t key[kIndexKeyUnits];
    if (!MakeKey(key, cell.data(), cell.size(), key_.keepAsWritten, nullptr)) {
        char16_t shown[kShownKeyUnits + 1];
        // The buffer is one unit longer than the text shown, for the terminator. The message gets
        // the shortened cell because the cell itself may be very long.
        ShortenMiddle(shown, kShownKeyUnits + 1, cell.data(), cell.size());
        log_.WithDD(kLogError, kMsgKeyTooLong, "uuudd", snapshotName_.c_str(), shown, number,
                    static_cast<int32_t>(kLongestIndexKey));
        return true;
    }
    // Left out of the tree, yet not lost: Scan finds such a record again and the write-back copies
    // it unchanged.
    if (key[0] == 0) {
        if (key_.reportEmpty) log_.WithDD(kLogError, kMsgKeyEmpty, "uud", snapshotName_.c_str(), number);
        return true;
    }
    int64_t data = place;
    const bool inFile = (s_.flags & kSnapshotRecordsInIndex) != 0;
    if (inFile) {
        // With -1 the record goes into a new run; with the place of the record before it, that one
        // would be written over.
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
    if (status == kMacNoError && code == kDataIndexFound && inFile) status = ReleaseIndexRun(s_, CurrentIndexRun(s_));
    if (status != kMacNoError) {
        log_.WithDD(kLogFatalError, kMsgInsertFailed, "uuudd", snapshotName_.c_str(), cell.c_str(), number, status);
        return false;
    }
    // The earlier record keeps the key. Scan counts on this when it takes the first record of the
    // text that has a key for the indexed one.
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

// Whether the record's key cell is the key asked for, as the index compares keys.
bool SameKey(const ustring& cell, std::u16string_view key, const KeyFieldUse& use) {
    // Compares the whole normalised texts. Two long keys with the same first 55 units and the same
    // hash share an index key, and this is where they are told apart.
    ustring a;
    ustring b;
    if (!NormaliseKey(a, cell.data(), cell.size(), use.keepAsWritten) ||
        !NormaliseKey(b, key.data(), key.size(), use.keepAsWritten))
        return false;
    return (use.exact ? UStrCompare(a.c_str(), b.c_str()) : UStrCompareNoCase(a.c_str(), b.c_str())) == 0;
}

// Reads the record at a place of the snapshot text into the source's record; a record of the
// file is decoded once and then kept by the file's agent.
MacStatus ReadSnapshotRecord(DataSource& source, int64_t place) {
    // Text in memory has another kind of agent, so the cast gives null and its records are decoded
    // anew at each call.
    auto* agent = dynamic_cast<SnapshotTextAgent*>(source.agent.get());
    SnapshotRecordCache* kept = agent != nullptr ? &agent->Records() : nullptr;
    if (kept != nullptr && kept->Find(place, source.record)) return kMacNoError;
    ZuTextStream& text = *source.delimitedStream->GetTextStream();
    // An earlier read may have stopped at the end of the text, and that status would otherwise be
    // taken for a failure of this seek.
    text.ClearStatus();
    text.SeekRead(place);
    if (text.GetStatus() != 0) {
        const MacStatus error = SnapshotReadError(source);
        return error != kMacNoError ? error : kMacIOError;
    }
    source.record.Read(*source.delimitedStream);
    // Asked before the record's own status, since a failing file can look to the stream like the
    // end of input.
    const MacStatus error = SnapshotReadError(source);
    if (error != kMacNoError) return error;
    switch (source.record.Status()) {
        case kZuRecordOK:
            if (kept != nullptr) kept->Keep(place, source.record);
            return kMacNoError;
        case kZuRecordEndOfInput: return kMacEndOfFile;
        case kZuRecordOutOfMemory: return kMacOutOfMemory;
        default: return kMacIOError;
    }
}

// Makes the record of an index key the current one: 0, 6, 8 or 9.
GFWKResult LoadRecord(DataSource& source, const KeyFieldUse& use, const char16_t* key, MacStatus& status) {
    // A hit leaves the index alone. It relies on record and recordPlace belonging to cachedKey
    // whenever cachedKeyValid is set, so code that changes either must clear or renew the key.
    if (source.cachedKeyValid != 0 && use.compare(source.cachedKey, key, kIndexKeyBytes) == 0) return GFWK_OK;
    // Cleared before the search, because record and recordPlace are about to be overwritten and a
    // failure half-way must not leave the old key vouching for them.
    source.cachedKeyValid = 0;
    void* pointer = const_cast<char16_t*>(key);
    int64_t data = 0;
    int16_t code = kDataIndexFind;
    status = DataIndexAccess(&code, source.index, 0, &data, &pointer, KeyBytes(key), use.compare);
    if (status != kMacNoError) return GFWK_DIFAILURE;
    if (code != kDataIndexFound) return GFWK_KEYNOTFOUND;
    source.recordPlace = data;
    if ((source.flags & kSnapshotRecordsInIndex) != 0) {
        status = ReadIndexRecord(source);
        if (status != kMacNoError) return GFWK_DIFAILURE;
    } else {
        status = ReadSnapshotRecord(source, data);
        if (status != kMacNoError) return GFWK_DATAFILEFAILURE;
    }
    // Copies the full kIndexKeyUnits units, so key must point to a buffer of that size and not
    // just to a terminated text.
    std::copy_n(key, kIndexKeyUnits, source.cachedKey);
    source.cachedKeyValid = 1;
    return GFWK_OK;
}

// Rebuilds a data/index file found damaged, from the snapshot (with no log: nobody asked).
bool RebuildDamagedIndex(DataSource& source, const DataDescriptor& dd) {
    // Closing comes first, as Run replaces the file. For a snapshot in memory Run also picks a new
    // temporary name, so the old file is deleted while indexFile still names it.
    CloseIndex(source);
    if ((source.flags & kSnapshotInMemory) != 0) (void)MacFileDelete(source.indexFile.Path());
    return IndexBuilder(source, dd, nullptr).Run(false);
}

// Finds the record of a key: 0 with the index key in key, else 6, 8 or 9 (a damaged data/index
// file is rebuilt and asked again).
GFWKResult FindRecord(DataSource& source, const DataDescriptor& dd, std::u16string_view text, char16_t* key,
                      MacStatus& status) {
    status = kMacNoError;
    const KeyFieldUse use = KeyFieldOf(dd);
    bool hashed = false;
    // A text that makes no index key cannot have been indexed either, so the answer is simply that
    // the key is not there.
    if (!MakeKey(key, text.data(), text.size(), use.keepAsWritten, &hashed)) return GFWK_KEYNOTFOUND;
    GFWKResult result = LoadRecord(source, use, key, status);
    // Only damage leads to a rebuild; other failures go back to the caller. The second search is
    // the last, so damage that persists cannot cause a loop.
    if (result == GFWK_DIFAILURE && (status == kDataIndexDamaged || status == kSnapshotRecordDamaged)) {
        if (!RebuildDamagedIndex(source, dd)) return GFWK_DIFAILURE;
        result = LoadRecord(source, use, key, status);
    }
    if (result != GFWK_OK) return result;
    // A hashed index key stands for many texts: the record's own key must be the one asked for.
    if (hashed && !SameKey(Cell(source.record, use.position), text, use)) return GFWK_KEYNOTFOUND;
    return GFWK_OK;
}

// Writes the snapshot back (see the top of this file).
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
    bool MakeTemporaryFile();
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
    // The mark's length in bytes. Scan starts reading behind it, and WriteAll writes a mark of its
    // own when this is not 0.
    int32_t byteOrderMark_ = 0;
    bool hasHeader_ = false;
    Range header_{0, 0, true};
    // In the order of the snapshot text, which WriteAll keeps when it copies them behind the
    // indexed records.
    std::vector<Range> kept_;
    ZuFile temporary_;
    std::unique_ptr<ZuFileStreamAgent> output_;
    ZuTextStream* text_ = nullptr;
    // Set after copying a range that lacked its record delimiter. Whoever writes next puts the
    // delimiter in first; if nobody does, the text ends without one, as it did before.
    bool delimiterOwed_ = false;
};

bool SnapshotWriteBack::CantWrite(MacStatus status) {
    log_.Plain(kLogFatalError, kMsgCantWriteSnapshot, "ud", snapshotName_.c_str(), status);
    return false;
}

// Works in two passes: Scan notes what to copy from the old text, then WriteAll produces the new
// one. The source must still have its index and delimited stream; the index is closed here once
// the text is in place.
bool SnapshotWriteBack::Run() {
    const SnapshotAppArea area = ReadAppArea(*s_.index);
    encoding_ = IsTextEncoding(area.textEncoding) ? static_cast<ZuTextEncoding>(area.textEncoding)
                                                  : DelimitedCharacterSetEncoding(s_.charset);
    // Read in large chunks, one kept at a time: the write-back reads the snapshot once.
    original_ = std::make_unique<SnapshotTextAgent>(encoding_, static_cast<std::size_t>(SnapshotTextAgent::kChunkBytes));
    if (const MacStatus status = original_->Open(s_.file, kZuOpenRead, 0); status != kMacNoError) return CantWrite(status);
    // If either of these fails there is no temporary file to remove, so only a failure of WriteAll
    // goes through Discard.
    if (!Scan() || !MakeTemporaryFile()) return false;
    if (!WriteAll()) return Discard();
    // Closed before the move, which puts the new file where this agent still has the old one open.
    original_->Close();
    if (const MacStatus status = MacFileMove(temporary_.Path(), s_.file.Path()); status != kMacNoError) {
        (void)MacFileDelete(temporary_.Path());
        return CantWrite(status);
    }

    // Only after the move does unsavedUpdates become 0. Had the move failed, the header would
    // still say that the index holds changes the snapshot lacks.
    SnapshotAppArea saved = area;
    saved.unsavedUpdates = 0;
    WriteAppArea(*s_.index, saved);
    CloseIndex(s_);
    uint64_t created = 0;
    uint64_t modified = 0;
    // Closing the index comes first, because it may still write to the file. The snapshot then
    // takes over the dates of the index, so Reuse finds equal creation dates and a snapshot that
    // is no newer, and need not rebuild. A failure here is logged but does not undo the finished
    // write-back.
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
    ZuDelimitedTextStream stream(options, new ZuTextStream(original_.get(), kZuFoldLineEnds));
    ZuTextStream& text = *stream.GetTextStream();
    text.SetEncoding(encoding_, false);
    text.SeekRead(byteOrderMark_);
    ZuDelimitedRecord record;
    auto failed = [&]() {
        // A read error of the file takes precedence over the record status, and reaching the end
        // of the file is not counted as one. Any status other than good or end of input becomes a
        // file status for the message.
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
            // Starts behind the byte-order mark, which WriteAll writes separately; including it
            // would put two marks into the new text.
            header_ = Range{byteOrderMark_, recordEnd(), stream.RecordEnded()};
        }
    }
    // One flag for each block of the index file and one to spare: 10240 bytes at 512 give 21
    // flags. They record which stored records have already been matched with a record of the text.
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
        // A cell that makes no key, or an empty one, was never indexed and goes straight to kept_.
        if (MakeKey(key, cell.data(), cell.size(), key_.keepAsWritten, nullptr) && key[0] != 0) {
            void* pointer = key;
            int64_t data = 0;
            int16_t code = kDataIndexFind;
            const MacStatus status = DataIndexAccess(&code, s_.index, 0, &data, &pointer, KeyBytes(key), key_.compare);
            if (status != kMacNoError) {
                log_.Plain(kLogFatalError, kMsgCantGetKey, "udd", snapshotName_.c_str(), number, status);
                return false;
            }
            // A record is identified by the block its run starts in: address 5120 is block 10. The
            // first text record to reach a block is the indexed one, and its text is replaced by
            // the stored record. A second one reaching block 10 has a duplicate key and is kept as
            // written.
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

// Creating the file is itself the test for a free name, so nothing can take the name between a
// check and the creation. A name already in use leads to another try, up to 100; any other failure
// ends at once.
bool SnapshotWriteBack::MakeTemporaryFile() {
    std::random_device device;
    std::mt19937 random(device());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_.Assign(s_.file);
        char16_t leaf[16] = u"~vc";
        const uint32_t number = random();
        // The name fills the 16 units exactly: 3 for ~vc, 8 digits, and 5 for .tmp with its
        // terminator. The number 0x0012ABCD gives ~vc0012ABCD.tmp.
        for (int i = 0; i < 8; ++i) leaf[3 + i] = u"0123456789ABCDEF"[(number >> (28 - 4 * i)) & 0xF];
        std::copy_n(u".tmp", 5, leaf + 11);
        if (!ReplaceLeafName(temporary_.PathBuffer(), leaf)) return CantWrite(kMacBadName);
        const MacStatus status = MacFileCreate(temporary_.Path());
        if (status == kMacNoError) return true;
        if (status != kMacDuplicateName) return CantWrite(status);
    }
    return CantWrite(kMacDuplicateName);
}

// The order of the new text is mark, header, indexed records, kept records. A step that fails has
// logged its message, and the steps after it are passed over.
bool SnapshotWriteBack::WriteAll() {
    output_ = std::make_unique<ZuFileStreamAgent>(encoding_);
    if (const MacStatus status = output_->Open(temporary_, kZuOpenWrite, 0); status != kMacNoError)
        return CantWrite(status);
    ZuTextStream* stream = new ZuTextStream(output_.get(), kZuFoldLineEnds);
    stream->SetEncoding(encoding_, false);
    // Records are written through the source's delimited stream, so its text stream is swapped for
    // one on the new file. The old one, which may be null, is put back below.
    ZuTextStream* previous = s_.delimitedStream->SetTextStream(stream);
    text_ = stream;
    bool written = true;
    if (byteOrderMark_ != 0) text_->PutChar(0xFEFF);
    if (hasHeader_) written = CopyRange(header_);
    if (written) written = WriteRecords();
    for (std::size_t i = 0; written && i < kept_.size(); ++i) written = CopyRange(kept_[i]);
    // Runs after a failure too. It gives the source its own stream back and deletes the one made
    // here while output_, which that stream uses, still exists.
    delete s_.delimitedStream->SetTextStream(previous);
    text_ = nullptr;
    if (!written) return false;

    // The data must be on the disk before Run moves the file over the snapshot. The flush is tried
    // only after a good Sync, while Close happens in any case; the first failure is the one
    // reported.
    MacStatus status = output_->Sync() == 0 ? kMacNoError : output_->LastError();
    if (status == kMacNoError) status = MacFileFlush(output_->RefNum());
    const MacStatus closed = output_->Close();
    output_.reset();
    if (status == kMacNoError) status = closed;
    return status == kMacNoError || CantWrite(status);
}

// The indexed records in key order, each padded to the descriptor's fields.
bool SnapshotWriteBack::WriteRecords() {
    // The walk starts from the empty key, which sorts before the others and is not itself in the
    // tree.
    char16_t start[kIndexKeyUnits] = {};
    void* key = start;
    int64_t data = 0;
    bool written = true;
    for (int32_t number = 1;; ++number) {
        int16_t code = kDataIndexNextKey;
        // The old pointer is kept because the call may set key to a new block. The old block can
        // be released only after the call, which needs it as the starting point.
        void* previous = key;
        const MacStatus status = DataIndexAccess(&code, s_.index, 0, &data, &key, kIndexKeyBytes, key_.compare);
        // Each key found comes in a block of its own.
        if (key != previous && previous != start) DisposeMacPtr(previous);
        if (status != kMacNoError || code == kDataIndexFailed) {
            log_.Plain(kLogFatalError, kMsgCantGetKey, "udd", snapshotName_.c_str(), number, status);
            written = false;
            break;
        }
        // Anything but a found key means that the walk has passed the last one, which is the
        // normal end and leaves written true.
        if (code != kDataIndexFound) break;
        std::copy_n(static_cast<const char16_t*>(key), kIndexKeyUnits - 1, s_.cachedKey);
        s_.cachedKey[kIndexKeyUnits - 1] = 0;
        // The key is already in the cache, but the record still belongs to the one before. It
        // becomes valid again only when the read has succeeded.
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
        // A record with 3 cells under a descriptor of 5 fields gets two empty ones. A record with
        // more cells than the descriptor has fields keeps them all.
        if (record.Count() < static_cast<std::size_t>(std::max<int16_t>(dd_.fieldCount, 0)) &&
            !record.SetFieldCount(static_cast<std::size_t>(dd_.fieldCount), ustring())) {
            written = CantWrite(kMacOutOfMemory);
            break;
        }
        // Needed when the header was copied without a delimiter, as with a snapshot that held
        // nothing but an unfinished header line and then had records created.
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
    // The last block obtained is still held here, however the loop ended; the starting array is no
    // such block and must not be disposed of.
    if (key != start) DisposeMacPtr(key);
    return written;
}

// Copies bytes, not characters, so that quoting, spacing and line ends stay as they were. This
// works because the new file has the encoding of the old one.
bool SnapshotWriteBack::CopyRange(const Range& range) {
    if (delimiterOwed_) text_->PutChar(s_.delimitedStream->Options().recordDelimiter);
    if (text_->GetStatus() != 0) return CantWrite(output_->LastError());
    if (original_->Seek(range.start, kZuSeekStart, kZuSeekRead) != range.start) return CantWrite(original_->LastError());
    uint8_t buffer[4096];
    for (int64_t at = range.start; at < range.end;) {
        // A range of 10000 bytes goes in steps of 4096, 4096 and 1808. An empty range never enters
        // the loop.
        const auto count = static_cast<std::size_t>(std::min<int64_t>(sizeof buffer, range.end - at));
        if (original_->Read(buffer, count) != count) {
            const MacStatus error = original_->LastError();
            return CantWrite(error != kMacNoError ? error : kMacEndOfFile);
        }
        if (output_->Write(buffer, count) != count) return CantWrite(output_->LastError());
        at += static_cast<int64_t>(count);
    }
    // Also clears the debt paid at the top, provided that this range ends with its delimiter.
    delimiterOwed_ = !range.ended;
    return true;
}

// Both agents go first, so that the file is no longer in use when it is deleted. The snapshot has
// not been touched by then, and the index still says that it holds unsaved updates.
bool SnapshotWriteBack::Discard() {
    output_.reset();
    original_.reset();
    (void)MacFileDelete(temporary_.Path());
    return false;
}

}  // namespace

bool OpenSnapshotSource(int32_t slot, const ZuFile& snapshot, MacHandle text, bool forUpdate, bool writeBack,
                        bool keepIndex, const ZuDelimitedOptions& options, const DataDescriptor* dd,
                        ZuMessageLog* log) {
    SnapshotLog out(log, dd);
    DataSource* source = CreateDataSource(slot, kSnapshotFileKind);
    if (source == nullptr) {
        out.WithDD(kLogFatalError, kMsgNoMemory, "u");
        return false;
    }
    try {
        source->charset = options.characterSet;
        source->openedOptions = options;
        // The text stream is attached further down, once the agent has something to read.
        source->delimitedStream = std::make_unique<ZuDelimitedTextStream>(options, nullptr);
        if (text != nullptr) {
            // Flag and agent type are set together, because SnapshotReadError uses the flag to
            // decide whether it may treat the agent as a file agent.
            source->flags |= kSnapshotInMemory;
            source->agent = std::make_unique<ZuMacHandleStreamAgent>(text, kZuEncodingUtf16);
            std::u16string_view(kMemoryBasedName).copy(source->file.PathBuffer(), kMacPathCapacity - 1);
        } else {
            source->agent = std::make_unique<SnapshotTextAgent>(DelimitedCharacterSetEncoding(options.characterSet));
        }
    } catch (const std::bad_alloc&) {
        CloseDataSource(slot, dd, nullptr);
        out.WithDD(kLogFatalError, kMsgNoMemory, "u");
        return false;
    }
    if (text == nullptr) {
        source->file.Assign(snapshot);
        MacStatus status = ResolveMacPath(source->file.PathBuffer(), nullptr, nullptr);
        if (status == kMacNoError) status = static_cast<ZuFileStreamAgent&>(*source->agent).Open(source->file, 0, 0);
        if (status != kMacNoError) {
            out.WithDD(kLogFatalError, kMsgCantOpenSnapshot, "uud", LeafOf(snapshot).c_str(), status);
            // Each failure after CreateDataSource goes through CloseDataSource, so the slot does
            // not stay taken. It gets no log, as the reason is reported here.
            CloseDataSource(slot, dd, nullptr);
            return false;
        }
        source->flags |= kSnapshotFileOpen;
    }
    delete source->delimitedStream->AttachStreamAgent(source->agent.get(), kZuFoldLineEnds);
    // Has to be set before the index is built: it decides whether the records are stored in the
    // file and with which permission the file is opened.
    if (forUpdate) source->flags |= kSourceForUpdate;
    if (!keepIndex) source->flags |= kSnapshotDeleteIndex;
    if (!BuildDataIndexFile(*source, dd, log)) {
        CloseDataSource(slot, dd, nullptr);
        return false;
    }
    // Set last, so that closing the source after a failed build cannot start a write-back from an
    // unfinished index.
    if (writeBack) source->flags |= kSnapshotWriteBack;
    return true;
}

bool BuildDataIndexFile(DataSource& source, const DataDescriptor* dd, ZuMessageLog* log) {
    // Gives false without a message, so a caller that passes no usable key field learns the reason
    // from no log.
    if (!HasKeyField(dd) || source.delimitedStream == nullptr || source.agent == nullptr) return false;
    return IndexBuilder(source, *dd, log).Run(true);
}

bool MakeIndexKey(char16_t* key, const char16_t* text, std::size_t length, bool keepAsWritten) {
    // A null text is accepted with length 0 and gives the empty key, which the index never holds
    // for a record.
    if (key == nullptr || (text == nullptr && length > 0)) return false;
    return MakeKey(key, text, length, keepAsWritten, nullptr);
}

// The length argument is ignored, since the terminator ends the keys. They are compared unit by
// unit with case counting.
int CompareKeysExact(const void* a, const void* b, int32_t) {
    return UStrCompare(static_cast<const char16_t*>(a), static_cast<const char16_t*>(b));
}

int CompareKeysNoCase(const void* a, const void* b, int32_t) {
    // UStrCompareNoCase folds code point by code point, and among ASCII units only A-Z change:
    // the ASCII prefix is compared here and the rest, from the first other unit, by it.
    const auto* x = static_cast<const char16_t*>(a);
    const auto* y = static_cast<const char16_t*>(b);
    for (;; ++x, ++y) {
        // Keys of one tree mostly share a long prefix: equal ASCII units go by first.
        if (*x == *y && *x < 0x80) {
            if (*x == 0) return 0;
            continue;
        }
        // From the first unit outside ASCII in either key the rest is left to UStrCompareNoCase.
        // The units before it are already known to be equal apart from case, so the order comes
        // out the same as for the whole keys.
        if (*x >= 0x80 || *y >= 0x80) return UStrCompareNoCase(x, y);
        // Letters fold to lower case, which settles their place among other signs: A becomes 97
        // and so sorts after the underscore, 95. The tree is ordered this way, so folding to upper
        // case would make keys in existing files unfindable.
        const int p = *x >= u'A' && *x <= u'Z' ? *x + 32 : *x;
        const int q = *y >= u'A' && *y <= u'Z' ? *y + 32 : *y;
        if (p != q) return p < q ? -1 : 1;
        if (p == 0) return 0;
    }
}

GFWKResult SnapshotGetField(ustring& value, MacStatus& status, std::u16string_view key, int16_t fieldIndex,
                            DataSource& source, const DataDescriptor* dd) {
    value.clear();
    status = kMacNoError;
    // A field number out of range gives the same answer as a missing key, with status 0.
    if (!HasKeyField(dd) || fieldIndex < 0 || fieldIndex >= dd->fieldCount) return GFWK_KEYNOTFOUND;
    char16_t indexKey[kIndexKeyUnits];
    const GFWKResult result = FindRecord(source, *dd, key, indexKey, status);
    if (result != GFWK_OK) return result;
    // A record too short to have this cell gives an empty value and still GFWK_OK, so the caller
    // cannot tell a missing cell from an empty one.
    value = Cell(source.record, dd->fields[static_cast<std::size_t>(fieldIndex)].position);
    return GFWK_OK;
}

// Changes the record in memory, writes it to the index file, and then updates the tree if the
// record is new or has moved. The snapshot text is left as it is until the write-back. If an error
// occurs on the way, the cached key is dropped, so that the next access reads the stored record
// again.
SFWKResult SnapshotSetField(MacStatus& status, const ustring& value, std::u16string_view key, int16_t fieldIndex,
                            DataSource& source, const DataDescriptor* dd, bool create) {
    status = kMacNoError;
    if ((source.flags & kSourceForUpdate) == 0 || (source.flags & kSnapshotRecordsInIndex) == 0)
        return SFWK_NOTUPDATEABLE;
    if (!HasKeyField(dd) || fieldIndex < 0 || fieldIndex >= dd->fieldCount) {
        status = kMacBadParameter;
        return SFWK_DIFAILURE;
    }
    const KeyFieldUse use = KeyFieldOf(*dd);
    char16_t indexKey[kIndexKeyUnits];
    if (!MakeKey(indexKey, key.data(), key.size(), use.keepAsWritten, nullptr)) return SFWK_KEYNOTFOUND;
    ZuDelimitedRecord& record = source.record;
    const int16_t position = dd->fields[static_cast<std::size_t>(fieldIndex)].position;
    // Whatever fails below leaves the record in memory unlike the one stored.
    auto failed = [&](MacStatus why) {
        source.cachedKeyValid = 0;
        if (why != kMacNoError) status = why;
        return SFWK_DIFAILURE;
    };
    const GFWKResult found = FindRecord(source, *dd, key, indexKey, status);
    bool isNew = false;
    try {
        if (found == GFWK_KEYNOTFOUND) {
            if (!create) return SFWK_KEYNOTFOUND;
            if (use.position < 0) return failed(kMacBadParameter);
            // Clears out whatever record the search left in memory. The new one is just long
            // enough for its key cell: key position 2 gives 3 cells.
            record.Clear();
            if (!record.SetFieldCount(static_cast<std::size_t>(use.position) + 1, ustring()))
                return failed(kMacOutOfMemory);
            // The key goes in as the caller wrote it; only the tree uses the normalised form.
            record.Field(static_cast<std::size_t>(use.position)).assign(key.data(), key.size());
            std::copy_n(indexKey, kIndexKeyUnits, source.cachedKey);
            source.cachedKeyValid = 1;
            // No place yet, so WriteIndexRecord takes a new run instead of overwriting the record
            // loaded before.
            source.recordPlace = -1;
            isNew = true;
        } else if (found != GFWK_OK) {
            return failed(kMacNoError);
        }
        if (position < 0) return failed(kMacBadParameter);
        // Fills up with empty cells: setting position 6 in a record of 3 cells makes it 7 long.
        // Longer records are not cut.
        if (record.Count() < static_cast<std::size_t>(position) + 1 &&
            !record.SetFieldCount(static_cast<std::size_t>(position) + 1, ustring()))
            return failed(kMacOutOfMemory);
        record.Field(static_cast<std::size_t>(position)) = value;
    } catch (const std::bad_alloc&) {
        return failed(kMacOutOfMemory);
    }

    // The header says so before any record changes, so that a change never goes unsaved.
    SnapshotAppArea area = ReadAppArea(*source.index);
    // Only the first update after a build or a write-back pays for this flush; later ones find the
    // mark set.
    if (area.unsavedUpdates == 0) {
        area.unsavedUpdates = 1;
        WriteAppArea(*source.index, area);
        if (const MacStatus flushed = DataIndexFlushHeader(source.index); flushed != kMacNoError) return failed(flushed);
    }
    IndexRecordRun oldRun;
    if (const MacStatus written = WriteIndexRecord(source, &oldRun); written != kMacNoError) return failed(written);
    // An existing record that still fitted its run kept its address, so the item in the tree is
    // right as it stands.
    if (!isNew && oldRun.place == -1) return SFWK_OK;

    // The tree's item follows the record to its new run; until it does, the old run stays.
    const IndexRecordRun newRun = CurrentIndexRun(source);
    void* pointer = indexKey;
    const int32_t keyBytes = KeyBytes(indexKey);
    int64_t data = 0;
    int16_t code = kDataIndexDeleteKey;
    MacStatus result = kMacNoError;
    bool deleted = false;
    // Inserting a key that is present answers kDataIndexFound, as in IndexRecord, and does not
    // replace the address. A moved record therefore has its item deleted and inserted again with
    // the new place.
    if (!isNew) {
        result = DataIndexAccess(&code, source.index, 0, &data, &pointer, keyBytes, use.compare);
        deleted = result == kMacNoError && code == kDataIndexDeleted;
    }
    bool inserted = false;
    if (isNew || deleted) {
        data = newRun.place;
        code = kDataIndexInsertKey;
        result = DataIndexAccess(&code, source.index, 0, &data, &pointer, keyBytes, use.compare);
        inserted = result == kMacNoError && code == kDataIndexInserted;
    }
    // Puts back the state before the call: the item returns with the old address, whose run was
    // not released, and the new run is given up. For a new record recordPlace becomes -1 again.
    if (!inserted) {
        if (deleted) {
            data = oldRun.place;
            code = kDataIndexInsertKey;
            (void)DataIndexAccess(&code, source.index, 0, &data, &pointer, keyBytes, use.compare);
        }
        (void)ReleaseIndexRun(source, newRun);
        source.recordPlace = oldRun.place;
        return failed(result);
    }
    // Comes last, because up to the insertion above the old run was the only copy the tree could
    // fall back on.
    if (const MacStatus released = ReleaseIndexRun(source, oldRun); released != kMacNoError) return failed(released);
    return SFWK_OK;
}

// The records must live in the index file, since the write-back fetches them with ReadIndexRecord;
// CloseSnapshot tests that before calling. On success the index is closed, so the source cannot be
// read afterwards. Text in memory has no file to replace and is refused.
bool RewriteSnapshot(DataSource& source, const DataDescriptor* dd, ZuMessageLog* log) {
    SnapshotLog out(log, dd);
    if ((source.flags & kSnapshotInMemory) != 0 || source.index == nullptr || !HasKeyField(dd)) {
        out.Plain(kLogFatalError, kMsgCantWriteSnapshot, "ud", LeafOf(source.file).c_str(),
                  (source.flags & kSnapshotInMemory) != 0 ? kMacFileNotFound : kMacBadParameter);
        return false;
    }
    return SnapshotWriteBack(source, *dd, log).Run();
}

void CloseSnapshot(DataSource& source, const DataDescriptor* dd, ZuMessageLog* log) {
    // The text stream reads through the agent and so has to go before it. The delimited stream
    // itself is still needed, because the write-back writes its records through it.
    if (source.delimitedStream != nullptr) delete source.delimitedStream->SetTextStream(nullptr);
    source.agent.reset();
    source.flags &= static_cast<uint16_t>(~kSnapshotFileOpen);
    bool succeeded = true;
    if (source.index != nullptr) {
        const SnapshotAppArea area = ReadAppArea(*source.index);
        // succeeded turns false when updates remain that the snapshot did not receive, either
        // because no write-back was asked for or because it failed or lacked a descriptor.
        if ((source.flags & kSnapshotRecordsInIndex) != 0 && area.unsavedUpdates != 0) {
            if ((source.flags & kSnapshotWriteBack) == 0) {
                succeeded = false;
            } else if (dd != nullptr && dd->version != 0) {
                succeeded = RewriteSnapshot(source, dd, log);
            } else {
                SnapshotLog(log, dd).Plain(kLogFatalError, kMsgNoDDForWriteBack, "u", LeafOf(source.file).c_str());
                succeeded = false;
            }
        }
        CloseIndex(source);
    }
    FreeMemoryBlock(source.recordBuffer);
    source.recordBuffer = nullptr;
    source.delimitedStream.reset();
    const bool temporary = (source.flags & kSnapshotInMemory) != 0;
    // An index file that holds the only copy of unsaved updates is kept even when deletion was
    // asked for. The temporary index of a snapshot in memory goes in any case, as no later opening
    // could find it.
    if (IsPathSet(source.indexFile.Path()) &&
        (temporary || ((source.flags & kSnapshotDeleteIndex) != 0 && succeeded)))
        (void)MacFileDelete(source.indexFile.Path());
}
