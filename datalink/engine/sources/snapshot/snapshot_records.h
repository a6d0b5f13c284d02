// Records of a snapshot kept in its data/index file, as block runs read and written at their
// addresses (the byte layout: snapshot_records.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "datalink/engine/sources/data_index/data_index_file.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "framework/base/mac_status.h"

// A record whose bytes fail their checks: a value of its own beside kDataIndexDamaged, apart
// from the statuses of the file layer.
inline constexpr MacStatus kSnapshotRecordDamaged = -1801;
// A value the snapshot's encoding cannot hold (the record is not stored).
inline constexpr MacStatus kSnapshotValueNotEncodable = -1802;
// A record larger than the largest run of the data/index file (the record is not stored).
inline constexpr MacStatus kSnapshotRecordTooLarge = -1803;
// Records hold fewer fields than this.
inline constexpr std::size_t kSnapshotRecordFieldLimit = 32768;

// The tree's data value of a record kept in the snapshot text although the records live in
// the data/index file (a record too large for any run): -2 - its place in the text. Values of
// records stored in the file are their addresses, 0 or more.
inline constexpr int64_t TextPlaceData(int64_t place) { return -2 - place; }
inline constexpr bool IsTextPlaceData(int64_t data) { return data <= -2; }
inline constexpr int64_t TextPlaceOf(int64_t data) { return -2 - data; }

// The bytes of a small data/index file, kept in chunks for reading its records: a look-up or
// a set reads the chunk of a record once, and the records near it with it. Files larger than
// kLargestFile are read record by record (a chunk of a large file seldom serves a second
// look-up). Every write of a record goes through Wrote, so that the chunks stay the file's.
class IndexRecordChunks {
public:
    static constexpr int64_t kChunkBytes = int64_t{64} << 10;
    static constexpr int64_t kLargestFile = int64_t{16} << 20;

    // The bytes from a place to the end of their chunk: true with *bytes and *count (0 when
    // the file ends there), or false with nothing when the file is not kept or the chunk cannot
    // be read (*status says why, or 0: read the record from the file).
    bool View(const DataIndexFile& index, int64_t place, const uint8_t** bytes, std::size_t* count,
              MacStatus* status);
    // What a write of count bytes at a place did to the file (written: whether it succeeded).
    void Wrote(const DataIndexFile& index, int64_t place, const uint8_t* bytes, std::size_t count, bool written);
    void Clear();

private:
    const DataIndexFile* file_ = nullptr;
    std::unordered_map<int64_t, std::vector<uint8_t>> chunks_;
};

// The places of the records set since the data/index file was opened, and whether they are
// all the set records of the file: they are when the first record read since the open found
// no unsaved updates (records set in an earlier session and written back are in the snapshot
// as their encoding gives them). Then the write-back need not read every record's header.
class SetRecordList {
public:
    // A record is read (before any set of a session, SnapshotSetField reads the record it sets).
    void NoteRead(const DataIndexFile& index);
    // A record was written, set, at a place.
    void NoteSet(const DataIndexFile& index, int64_t place);
    // Whether the places are every set record of the file.
    bool Complete(const DataIndexFile& index) const { return file_ == &index && all_ == All::kYes; }
    // The places, ascending.
    const std::vector<int64_t>& Places();
    void Clear();

private:
    enum class All { kNotKnown, kYes, kNo };
    void Follow(const DataIndexFile& index);

    const DataIndexFile* file_ = nullptr;
    All all_ = All::kNotKnown;
    std::vector<int64_t> places_;
    bool sorted_ = true;
};

// Reads the record at the source's recordPlace into its record and recordHeader: 0, a status
// of the file layer, kMacOutOfMemory, or kSnapshotRecordDamaged.
[[nodiscard]] MacStatus ReadIndexRecord(SnapshotSource& source);

// ReadIndexRecord from bytes read already at the source's recordPlace (count of them, the
// header at least): the rest of the record is read only when they end before it.
[[nodiscard]] MacStatus DecodeIndexRecord(SnapshotSource& source, const uint8_t* bytes, std::size_t count);

// A block run of a record.
struct IndexRecordRun {
    int64_t place = -1;
    int64_t bytes = 0;
};

// Writes the source's record at its recordPlace, in place when its run is large enough, else
// into a new run, which becomes the recordPlace. 0, a status of the file layer or the
// allocator, kMacOutOfMemory, or kMacBadParameter for a record the layout cannot hold. A
// record that moves is written before its old run is released, so a failure leaves it
// readable at its old place; with oldRun given, the old run is not released but handed back
// there, for the caller to release once nothing refers to it.
// A record that was set (a change of a field, or a new record) is marked so; the write-back
// encodes those and copies every other record from the snapshot as it stands.
// kSnapshotRecordTooLarge for a record no run can hold (nothing is written).
[[nodiscard]] MacStatus WriteIndexRecord(SnapshotSource& source, bool set, IndexRecordRun* oldRun = nullptr);

// Whether the record whose 16 header bytes are given was set since the snapshot was read.
bool RecordWasSet(const uint8_t* header);
// Reads the 16 header bytes of the record at a place: 0, a status of the file layer, or
// kSnapshotRecordDamaged for bytes that are no record's header.
[[nodiscard]] MacStatus ReadIndexRecordHeader(const SnapshotSource& source, int64_t place, uint8_t* header);
// Reads the 16 header bytes of the records at places given in ascending order, many records a
// read (one positioned read for the records of each span of about a mebibyte), and hands each
// header over with the position of its place and the count of the bytes read from there (the
// header and, mostly, the rest of the record), valid during the call. 0, or the status of the
// first place that failed (as ReadIndexRecordHeader gives it), whose position goes to
// *failedAt; nothing after it is handed over.
[[nodiscard]] MacStatus ReadIndexRecordHeaders(
    const SnapshotSource& source, const std::vector<int64_t>& places,
    const std::function<void(std::size_t, const uint8_t*, std::size_t)>& take, std::size_t* failedAt);
// Whether WriteIndexRecord would refuse the source's record as too large (it needs a new run,
// and no run is that large).
bool RecordTooLarge(const SnapshotSource& source);
// The bytes the record takes in the data/index file, and the most that one run holds.
uint64_t StoredRecordBytes(const ZuDelimitedRecord& record);
int64_t LargestRecordRun(const DataIndexFile& index);

// Releases a run; nothing for a run without place.
[[nodiscard]] MacStatus ReleaseIndexRun(SnapshotSource& source, const IndexRecordRun& run);
// The run of the source's current record.
IndexRecordRun CurrentIndexRun(const SnapshotSource& source);
