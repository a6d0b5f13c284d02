// Records of a snapshot in its data/index file.
//
// A record is a block run of the data/index file whose size is the smallest power of two, 32
// or more, that holds it (numbers little-endian):
//
//   offset      width       field          meaning
//   0           4           allocatedSize  size of the run
//   4           4           textBytes      bytes of the field texts, 2 for each UTF-16 unit
//   8           2           magic          0xDEAD
//   10          2           fieldCount     bits 0-14: the fields, below 32768; trailing empty
//                                          fields are not stored. Bit 15: the record was set
//                                          since the snapshot was read (the write-back encodes
//                                          it; it copies any other record from the snapshot)
//   12          4           tableBytes     bytes of the length table, at most 0xFFFF
//   16          tableBytes  lengths        one number per field, its length in UTF-16 units:
//                                          the first byte holds bits 0-5 of the length (bit 6
//                                          is 0), each further byte the next 7 bits; 0x80 in
//                                          a byte means that another byte follows
//   16 + t      0 or 1      (padding)      a zero byte when tableBytes is odd
//   16 + t + p  textBytes   texts          the fields' units one after the other, without
//                                          terminators
//
// A record that no longer fits its run moves to a new run; the tree's item then gets the new
// address. A record whose run would be larger than the largest power of two that one group of
// blocks holds is not stored (kSnapshotRecordTooLarge): the build keeps it in the snapshot
// text (TextPlaceData), and only setting it fails.
#include "datalink/engine/sources/snapshot/snapshot_records.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "datalink/engine/sources/snapshot/snapshot_index_build.h"
#include "framework/base/byte_order.h"
#include "framework/base/out_of_memory.h"
#include "framework/files/mac_files.h"

namespace {

constexpr uint16_t kRecordMagic = 0xDEAD;
constexpr uint16_t kRecordSetBit = 0x8000;
constexpr uint32_t kRecordHeaderBytes = 16;
constexpr int64_t kFirstReadBytes = 512;
constexpr uint64_t kSmallestRun = 32;
constexpr uint64_t kTableLimit = 0xFFFF;
constexpr uint64_t kTextLimit = 0xFFFFFFFE;

uint64_t LengthBytes(uint64_t length) {
    uint64_t bytes = 1;
    for (length >>= 6; length != 0; length >>= 7) ++bytes;
    return bytes;
}

uint8_t* PutLength(uint8_t* p, uint64_t length) {
    uint64_t rest = length >> 6;
    *p++ = static_cast<uint8_t>((length & 0x3F) | (rest != 0 ? 0x80 : 0));
    while (rest != 0) {
        const uint64_t next = rest >> 7;
        *p++ = static_cast<uint8_t>((rest & 0x7F) | (next != 0 ? 0x80 : 0));
        rest = next;
    }
    return p;
}

// A length from the table; false when it runs past the table's end, sets bit 6 of its first
// byte or is longer than any record may be.
bool TakeLength(const uint8_t*& p, const uint8_t* end, uint64_t& length) {
    if (p == end || (*p & 0x40) != 0) return false;
    uint8_t byte = *p++;
    length = byte & 0x3F;
    for (int shift = 6; (byte & 0x80) != 0; shift += 7) {
        if (p == end || shift > 32) return false;
        byte = *p++;
        length |= static_cast<uint64_t>(byte & 0x7F) << shift;
    }
    return true;
}

uint64_t RunSize(uint64_t bytes) {
    uint64_t run = kSmallestRun;
    while (run < bytes) run <<= 1;
    return run;
}

}  // namespace

bool IndexRecordChunks::View(const DataIndexFile& index, int64_t place, const uint8_t** bytes, std::size_t* count,
                             MacStatus* status) {
    *status = kMacNoError;
    const int64_t endOfFile = index.Header().endOfFile;
    if (file_ != &index) {
        Clear();
        file_ = &index;
    }
    if (endOfFile > kLargestFile || place < 0 || place >= endOfFile) {
        Clear();
        file_ = &index;
        return false;
    }
    const int64_t start = place / kChunkBytes * kChunkBytes;
    std::vector<uint8_t>& chunk = chunks_[start];
    // A chunk read when the file ended inside it is read again once the file has grown.
    const int64_t length = std::min(kChunkBytes, endOfFile - start);
    if (static_cast<int64_t>(chunk.size()) < length) {
        chunk.resize(static_cast<std::size_t>(length));
        *status = MacFileReadAt(index.RefNum(), start, static_cast<int32_t>(length), chunk.data(), nullptr);
        if (*status != kMacNoError) {
            chunks_.erase(start);
            return false;
        }
    }
    *bytes = chunk.data() + (place - start);
    *count = static_cast<std::size_t>(static_cast<int64_t>(chunk.size()) - (place - start));
    return true;
}

void IndexRecordChunks::Wrote(const DataIndexFile& index, int64_t place, const uint8_t* bytes, std::size_t count,
                              bool written) {
    if (file_ != &index || chunks_.empty()) return;
    const int64_t end = place + static_cast<int64_t>(count);
    for (int64_t start = place / kChunkBytes * kChunkBytes; start < end; start += kChunkBytes) {
        const auto it = chunks_.find(start);
        if (it == chunks_.end()) continue;
        std::vector<uint8_t>& chunk = it->second;
        const int64_t from = std::max(place, start);
        const int64_t to = std::min(end, start + static_cast<int64_t>(chunk.size()));
        // A failed write may have left anything there: the chunk is read again.
        if (!written) {
            chunks_.erase(it);
            continue;
        }
        if (from < to)
            std::memcpy(chunk.data() + (from - start), bytes + (from - place), static_cast<std::size_t>(to - from));
    }
}

void IndexRecordChunks::Clear() {
    chunks_.clear();
    file_ = nullptr;
}

void SetRecordList::Follow(const DataIndexFile& index) {
    if (file_ == &index) return;
    Clear();
    file_ = &index;
}

void SetRecordList::NoteRead(const DataIndexFile& index) {
    Follow(index);
    if (all_ == All::kNotKnown) all_ = ReadAppArea(index).unsavedUpdates == 0 ? All::kYes : All::kNo;
}

void SetRecordList::NoteSet(const DataIndexFile& index, int64_t place) {
    Follow(index);
    // A set before any read of the session cannot tell what earlier sessions left.
    if (all_ == All::kNotKnown) all_ = All::kNo;
    if (all_ == All::kNo) return;
    if (!CatchOutOfMemory([&] {
            sorted_ = sorted_ && (places_.empty() || places_.back() < place);
            places_.push_back(place);
        }))
        all_ = All::kNo;
}

const std::vector<int64_t>& SetRecordList::Places() {
    if (!sorted_) {
        std::sort(places_.begin(), places_.end());
        places_.erase(std::unique(places_.begin(), places_.end()), places_.end());
        sorted_ = true;
    }
    return places_;
}

void SetRecordList::Clear() {
    file_ = nullptr;
    all_ = All::kNotKnown;
    places_.clear();
    sorted_ = true;
}

MacStatus ReadIndexRecord(SnapshotSource& source) {
    if (source.index == nullptr || source.recordPlace < 0) return kMacBadParameter;
    if (source.recordChunks == nullptr || source.setRecords == nullptr) {
        if (!CatchOutOfMemory([&] {
                if (source.recordChunks == nullptr) source.recordChunks = std::make_unique<IndexRecordChunks>();
                if (source.setRecords == nullptr) source.setRecords = std::make_unique<SetRecordList>();
            }))
            return kMacOutOfMemory;
    }
    source.setRecords->NoteRead(*source.index);
    const uint8_t* kept = nullptr;
    std::size_t count = 0;
    MacStatus status = kMacNoError;
    const bool viewed = CatchOutOfMemory(false, [&] {
        return source.recordChunks->View(*source.index, source.recordPlace, &kept, &count, &status);
    });
    if (status != kMacNoError) return status;
    // A header cut by the chunk's end (no record starts so) is read as the file has it.
    if (viewed && count >= kRecordHeaderBytes) return DecodeIndexRecord(source, kept, count);
    const MacFileRefNum file = source.index->RefNum();
    // One read takes the header and, for most records, the rest with it.
    uint8_t first[kFirstReadBytes];
    const int64_t endOfFile = source.index->Header().endOfFile;
    const auto wanted = static_cast<int32_t>(
        std::clamp<int64_t>(endOfFile - source.recordPlace, kRecordHeaderBytes, kFirstReadBytes));
    int32_t got = 0;
    status = MacFileReadAt(file, source.recordPlace, wanted, first, &got);
    if (status == kMacEndOfFile && got >= static_cast<int32_t>(kRecordHeaderBytes)) status = kMacNoError;
    if (status != kMacNoError) return status;
    return DecodeIndexRecord(source, first, static_cast<std::size_t>(got));
}

MacStatus DecodeIndexRecord(SnapshotSource& source, const uint8_t* bytes, std::size_t count) {
    if (source.index == nullptr || source.recordPlace < 0 || count < kRecordHeaderBytes) return kMacBadParameter;
    const uint8_t* header = bytes;
    const int64_t endOfFile = source.index->Header().endOfFile;
    const uint64_t run = ReadLe32(header);
    const uint64_t textBytes = ReadLe32(header + 4);
    const uint16_t fieldCount = ReadLe16(header + 10) & static_cast<uint16_t>(~kRecordSetBit);
    const uint64_t tableBytes = ReadLe32(header + 12);
    if (ReadLe16(header + 8) != kRecordMagic || fieldCount >= kSnapshotRecordFieldLimit || tableBytes > kTableLimit ||
        (textBytes & 1) != 0)
        return kSnapshotRecordDamaged;
    const uint64_t rest = tableBytes + (tableBytes & 1) + textBytes;
    if (run < kRecordHeaderBytes + rest || source.recordPlace > endOfFile ||
        static_cast<uint64_t>(endOfFile - source.recordPlace) < run)
        return kSnapshotRecordDamaged;
    if (!ResizeMemoryBlock(&source.recordBuffer, static_cast<uint32_t>(rest), 0)) return kMacOutOfMemory;
    uint8_t* body = source.recordBuffer->Bytes();
    if (rest <= count - kRecordHeaderBytes) {
        if (rest > 0) std::memcpy(body, bytes + kRecordHeaderBytes, static_cast<std::size_t>(rest));
    } else {
        const MacStatus status = MacFileReadAt(source.index->RefNum(), source.recordPlace + kRecordHeaderBytes,
                                               static_cast<int32_t>(rest), body, nullptr);
        if (status != kMacNoError) return status;
    }

    ZuDelimitedRecord& record = source.record;
    record.Clear();
    if (!record.SetFieldCount(fieldCount, ustring())) return kMacOutOfMemory;
    const uint8_t* table = body;
    const uint8_t* tableEnd = body + tableBytes;
    const uint8_t* text = tableEnd + (tableBytes & 1);
    const uint8_t* textEnd = text + textBytes;
    const MacStatus status = CatchOutOfMemory(kMacOutOfMemory, [&]() -> MacStatus {
        for (std::size_t i = 0; i < fieldCount; ++i) {
            uint64_t length = 0;
            if (!TakeLength(table, tableEnd, length)) return kSnapshotRecordDamaged;
            if (length > static_cast<uint64_t>(textEnd - text) / 2) return kSnapshotRecordDamaged;
            ustring& field = record.Field(i);
            field.resize(length);
            for (uint64_t u = 0; u < length; ++u, text += 2) field[u] = static_cast<char16_t>(ReadLe16(text));
        }
        return kMacNoError;
    });
    if (status != kMacNoError) return status;
    if (table != tableEnd || text != textEnd) return kSnapshotRecordDamaged;
    std::memcpy(source.recordHeader, header, kRecordHeaderBytes);
    return kMacNoError;
}

namespace {

// The stored fields (without trailing empty ones) and the sizes of their table and texts.
struct RecordLayout {
    std::size_t count = 0;
    uint64_t textBytes = 0;
    uint64_t tableBytes = 0;
    uint64_t Size() const { return kRecordHeaderBytes + tableBytes + (tableBytes & 1) + textBytes; }
};

RecordLayout LayoutOf(const ZuDelimitedRecord& record) {
    RecordLayout layout;
    layout.count = record.Count();
    while (layout.count > 0 && record.Field(layout.count - 1).empty()) --layout.count;
    for (std::size_t i = 0; i < layout.count; ++i) {
        layout.textBytes += 2 * static_cast<uint64_t>(record.Field(i).size());
        layout.tableBytes += LengthBytes(record.Field(i).size());
    }
    return layout;
}

}  // namespace

uint64_t StoredRecordBytes(const ZuDelimitedRecord& record) { return LayoutOf(record).Size(); }

int64_t LargestRecordRun(const DataIndexFile& index) {
    const uint64_t group = static_cast<uint64_t>(index.BlocksPerGroup()) * index.Header().blockSize;
    uint64_t run = kSmallestRun;
    while (run * 2 <= group) run <<= 1;
    return static_cast<int64_t>(run);
}

bool RecordTooLarge(const SnapshotSource& source) {
    if (source.index == nullptr) return false;
    const uint64_t size = LayoutOf(source.record).Size();
    const IndexRecordRun current = CurrentIndexRun(source);
    return (current.place == -1 || static_cast<uint64_t>(current.bytes) < size) &&
           RunSize(size) > static_cast<uint64_t>(LargestRecordRun(*source.index));
}

bool RecordWasSet(const uint8_t* header) { return (ReadLe16(header + 10) & kRecordSetBit) != 0; }

MacStatus ReadIndexRecordHeader(const SnapshotSource& source, int64_t place, uint8_t* header) {
    if (source.index == nullptr || place < 0) return kMacBadParameter;
    const MacStatus status =
        MacFileReadAt(source.index->RefNum(), place, kRecordHeaderBytes, header, nullptr);
    if (status != kMacNoError) return status;
    return ReadLe16(header + 8) == kRecordMagic ? kMacNoError : kSnapshotRecordDamaged;
}

MacStatus ReadIndexRecordHeaders(const SnapshotSource& source, const std::vector<int64_t>& places,
                                 const std::function<void(std::size_t, const uint8_t*, std::size_t)>& take,
                                 std::size_t* failedAt) {
    constexpr int64_t kSpanBytes = int64_t{1} << 20;
    if (source.index == nullptr) return kMacBadParameter;
    const int64_t endOfFile = source.index->Header().endOfFile;
    std::unique_ptr<uint8_t[]> span;
    std::size_t spanBytes = 0;
    for (std::size_t first = 0; first < places.size();) {
        auto fail = [&](std::size_t at, MacStatus status) {
            if (failedAt != nullptr) *failedAt = at;
            return status;
        };
        const int64_t start = places[first];
        if (start < 0 || (first > 0 && start < places[first - 1])) return fail(first, kMacBadParameter);
        // The records whose headers lie in the span; a place past the end of the file is read
        // alone, and fails as a read of it does.
        std::size_t last = first + 1;
        while (last < places.size() && places[last] >= start &&
               places[last] + kRecordHeaderBytes <= std::min(start + kSpanBytes, endOfFile))
            ++last;
        // The span takes the last record whole when the file holds it, so that every record
        // in it comes with as many of its bytes as follow it there.
        const int64_t lastPlace = places[last - 1];
        const int64_t end = std::min(lastPlace + kFirstReadBytes, endOfFile);
        const auto length = static_cast<std::size_t>(std::max(end, lastPlace + int64_t{kRecordHeaderBytes}) - start);
        if (length > spanBytes) {
            span = std::make_unique_for_overwrite<uint8_t[]>(length);
            spanBytes = length;
        }
        if (const MacStatus status =
                MacFileReadAt(source.index->RefNum(), start, static_cast<int32_t>(length), span.get(), nullptr);
            status != kMacNoError)
            return fail(first, status);
        for (std::size_t i = first; i < last; ++i) {
            const auto at = static_cast<std::size_t>(places[i] - start);
            const uint8_t* header = span.get() + at;
            if (ReadLe16(header + 8) != kRecordMagic) return fail(i, kSnapshotRecordDamaged);
            take(i, header, length - at);
        }
        first = last;
    }
    return kMacNoError;
}

MacStatus WriteIndexRecord(SnapshotSource& source, bool set, IndexRecordRun* oldRun) {
    if (source.index == nullptr) return kMacBadParameter;
    const ZuDelimitedRecord& record = source.record;
    const RecordLayout layout = LayoutOf(record);
    const std::size_t count = layout.count;
    if (count >= kSnapshotRecordFieldLimit) return kMacBadParameter;
    const uint64_t textBytes = layout.textBytes;
    const uint64_t tableBytes = layout.tableBytes;
    if (textBytes > kTextLimit || tableBytes > kTableLimit) return kMacBadParameter;
    const uint64_t size = layout.Size();
    if (RecordTooLarge(source)) return kSnapshotRecordTooLarge;
    if (size >= kZuMemoryBlockLengthLimit || size > static_cast<uint64_t>(INT32_MAX)) return kMacBadParameter;
    if (!ResizeMemoryBlock(&source.recordBuffer, static_cast<uint32_t>(size), 0)) return kMacOutOfMemory;

    uint8_t* bytes = source.recordBuffer->Bytes();
    uint8_t* p = bytes + kRecordHeaderBytes;
    for (std::size_t i = 0; i < count; ++i) p = PutLength(p, record.Field(i).size());
    if ((tableBytes & 1) != 0) *p++ = 0;
    for (std::size_t i = 0; i < count; ++i)
        for (char16_t unit : record.Field(i)) {
            WriteLe16(p, unit);
            p += 2;
        }

    const IndexRecordRun old = CurrentIndexRun(source);
    int64_t place = old.place;
    uint64_t run = static_cast<uint64_t>(old.bytes);
    const bool moves = old.place == -1 || run < size;
    if (moves) {
        run = RunSize(size);
        if (MacStatus status = DataIndexAllocBlocks(source.index, &place, static_cast<int64_t>(run));
            status != kMacNoError)
            return status;
    }
    WriteLe32(bytes, static_cast<uint32_t>(run));
    WriteLe32(bytes + 4, static_cast<uint32_t>(textBytes));
    WriteLe16(bytes + 8, kRecordMagic);
    WriteLe16(bytes + 10, static_cast<uint16_t>(count | (set ? kRecordSetBit : 0)));
    WriteLe32(bytes + 12, static_cast<uint32_t>(tableBytes));

    int32_t written = 0;
    MacStatus status =
        MacFileWrite(source.index->RefNum(), kMacFromStart, place, static_cast<int32_t>(size), bytes, &written);
    if (status == kMacNoError && written != static_cast<int32_t>(size)) status = kMacEndOfFile;
    if (source.recordChunks != nullptr)
        source.recordChunks->Wrote(*source.index, place, bytes, static_cast<std::size_t>(size), status == kMacNoError);
    if (status != kMacNoError) {
        // The write's failure is the one to report; a run that cannot be given back only
        // costs the file its room.
        if (moves) (void)DataIndexFreeBlocks(source.index, place, static_cast<int64_t>(run));
        return status;
    }
    source.recordPlace = place;
    std::memcpy(source.recordHeader, bytes, kRecordHeaderBytes);
    if (set) {
        // Without the list (no memory for it), the write-back reads every header.
        if (source.setRecords == nullptr) (void)CatchOutOfMemory([&] { source.setRecords = std::make_unique<SetRecordList>(); });
        if (source.setRecords != nullptr) source.setRecords->NoteSet(*source.index, place);
    }
    const IndexRecordRun released = moves ? old : IndexRecordRun{};
    if (oldRun != nullptr) {
        *oldRun = released;
        return kMacNoError;
    }
    return ReleaseIndexRun(source, released);
}

MacStatus ReleaseIndexRun(SnapshotSource& source, const IndexRecordRun& run) {
    if (run.place == -1) return kMacNoError;
    if (source.index == nullptr) return kMacBadParameter;
    return DataIndexFreeBlocks(source.index, run.place, run.bytes);
}

IndexRecordRun CurrentIndexRun(const SnapshotSource& source) {
    if (source.recordPlace < 0) return {};
    return IndexRecordRun{source.recordPlace, static_cast<int64_t>(ReadLe32(source.recordHeader))};
}
