// The reading agent of a snapshot file: the file agent with what it read kept in memory, so
// that looking records up by their places reads and decodes each record once.
//
// Reading in order (the index build, the write-back) goes by chunks of kChunkBytes, kept up to
// a limit (the oldest dropped first), so that a look-up in a chunk read before costs no call of
// the file layer. A look-up elsewhere reads only the bytes around its record (BytesAt): a
// chunk for each of many random records would copy 64 KiB to take a hundred bytes. Beside the bytes it keeps the records that the
// snapshot source decoded from them, by their places (Records()). Reading only: the snapshot
// file does not change while its source is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/files/file_stream_agent.h"
#include "framework/text/delimited_record.h"

// Records by their places, kept while they take no more memory than the limit. Look-ups by
// key come in no order that would tell which records to drop for others, so none are dropped.
// A record is kept as its field texts one after the other, and given back into a variable
// record that holds as many fields (as the records of one snapshot mostly do), so that only
// the texts are copied. Records of plain text are read from the chunks instead
// (ReadPlainRecord), so only the others are kept here.
class SnapshotRecordCache {
public:
    static constexpr std::size_t kDefaultLimit = std::size_t{64} << 20;

    explicit SnapshotRecordCache(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    // Puts the fields kept for the place into the record; false (the record as it was, or
    // with some fields set when memory ran out) when none are kept, or the record is fixed,
    // failed, or holds another number of fields.
    bool Find(int64_t place, ZuDelimitedRecord& record) const;
    // Keeps the fields of a variable record while there is room; nothing when memory runs out.
    void Keep(int64_t place, const ZuDelimitedRecord& record);

private:
    struct Kept {
        ustring units;
        std::vector<std::size_t> ends;
    };

    std::size_t limit_;
    std::size_t bytes_ = 0;
    std::unordered_map<int64_t, Kept> records_;
};

// What the bytes of an 8-bit snapshot read from its start say about UTF-8: whether they hold
// well-formed multi-byte sequences, and whether any byte is not part of well-formed UTF-8 (as
// the 8-bit reader takes such bytes: by its table). Fed with the bytes in order.
class Utf8Census {
public:
    // Starts over at offset 0; Mac OS Roman never takes five of its letters for UTF-8 lead bytes.
    void Start(bool macRoman);
    bool Active() const { return active_; }
    // The offset the next bytes must start at.
    int64_t Next() const { return next_; }
    void Feed(const uint8_t* bytes, std::size_t count);
    // The bytes up to the end (size) were all seen: all well-formed UTF-8 with at least one
    // multi-byte sequence.
    bool WholeUtf8(int64_t size) const { return active_ && next_ == size && multiByte_ && !invalid_ && pending_ == 0; }

private:
    bool active_ = false;
    bool macRoman_ = false;
    int64_t next_ = 0;
    int pending_ = 0;
    uint8_t low_ = 0x80;
    uint8_t high_ = 0xBF;
    bool multiByte_ = false;
    bool invalid_ = false;
};

class SnapshotTextAgent : public ZuFileStreamAgent {
public:
    static constexpr int64_t kChunkBytes = 64 << 10;
    // Look-ups read plain records from the chunks: a chunk dropped for another costs a read
    // of all of it to find one record again, so the chunks of a large snapshot stay whole
    // (a million catalogue records are 130 MiB).
    static constexpr std::size_t kDefaultCacheLimit = std::size_t{192} << 20;

    explicit SnapshotTextAgent(ZuTextEncoding e, std::size_t cacheLimit = kDefaultCacheLimit)
        : ZuFileStreamAgent(e), cacheLimit_(cacheLimit) {}

    // Nothing is written: -1, or 0 for a flush.
    int Overflow(int byte) override { return byte == -1 ? 0 : -1; }
    int Underflow() override;
    // Within the chunk in use only the read position moves; elsewhere the chunk of the target
    // is taken when reading goes on.
    int64_t Seek(int64_t offset, int whence, int side) override;

    // The memory the chunks may take from now on (the oldest go as new ones come in).
    void SetCacheLimit(std::size_t bytes) { cacheLimit_ = bytes; }
    std::size_t CacheLimit() const { return cacheLimit_; }
    // The bytes of the file from an offset to the end of their chunk, without moving the read
    // position: their count (0 at or past the end of the file, or when the chunk cannot be
    // read: then the last error says why), and *bytes pointing at them until the next read.
    int64_t View(int64_t offset, const uint8_t** bytes);

    SnapshotRecordCache& Records() { return records_; }

    // The bytes of the file from a place, at least wanted of them unless the file ends first: a
    // chunk's when one in memory holds them, else wanted bytes read into the agent's own
    // buffer with one positioned read (no chunk is taken, so a look-up reads only around its
    // record). Asked again at the same place for more, only the bytes not yet read are read.
    // Null (count 0) when nothing can be read there or the place lies past the end; neither the
    // read position nor the last error changes. The bytes stay until the next call.
    const uint8_t* BytesAt(int64_t place, std::size_t wanted, int64_t* count);
    // The census of the bytes read in order from the start (each chunk when it is first taken).
    Utf8Census& Census() { return census_; }

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> bytes;
        int64_t length = 0;
    };

    // The chunk that starts there, from memory or read; null (the failure as the last error)
    // when it cannot be read or starts at or past the end of the file.
    Chunk* Take(int64_t start);

    // The bytes of the chunks in memory by their number, so that Peek finds them in one step.
    struct ChunkView {
        const uint8_t* bytes = nullptr;
        int64_t length = 0;
    };
    void SetView(int64_t start, const Chunk* chunk);

    std::size_t cacheLimit_;
    std::size_t cacheBytes_ = 0;
    std::unordered_map<int64_t, Chunk> chunks_;
    std::vector<ChunkView> views_;
    std::deque<int64_t> loaded_;
    // The buffer of BytesAt, not cleared when it grows: count bytes of the file from place.
    std::unique_ptr<uint8_t[]> around_;
    std::size_t aroundSize_ = 0;
    int64_t aroundPlace_ = -1;
    std::size_t aroundCount_ = 0;
    SnapshotRecordCache records_;
    Utf8Census census_;
};
