/*
 * Serves reads of a snapshot from whole chunks held in memory, and keeps the texts of records
 * already split so that they need not be parsed again. Underflow finds the chunk holding the next
 * byte through Take and lays the read area straight over that chunk's bytes, without copying. Seek
 * only moves positions; the file is touched at the next Underflow. The record cache works apart
 * from the chunks: Keep packs a record under its place, and Find copies it back into a record of
 * the same shape.
 */
#include "datalink/engine/sources/snapshot_text_agent.h"

#include <new>

#include "framework/files/mac_files.h"

int SnapshotTextAgent::Underflow() {
    if (!open_) return -1;
    // Reading goes on where the read area ends (right after a seek the area is empty).
    const int64_t at = bufferPosition_ + (readEnd_ - readStart_);
    // Rounds down to a chunk boundary: were a chunk 1000 bytes, at = 2500 would give start 2000
    // and a read position 500 bytes into the chunk.
    const int64_t start = at / kChunkBytes * kChunkBytes;
    Chunk* chunk = Take(start);
    if (chunk == nullptr || at - start >= chunk->length) {
        // The chunk of the old area may have left memory: nothing of it stays in use.
        bufferPosition_ = at;
        SetReadArea(nullptr, nullptr, nullptr);
        if (chunk != nullptr) lastError_ = kMacEndOfFile;
        return -1;
    }
    bufferPosition_ = start;
    SetReadArea(chunk->bytes.get(), chunk->bytes.get() + (at - start), chunk->bytes.get() + chunk->length);
    // The byte is returned but not consumed; being unsigned, it can't be mistaken for the -1 of a
    // failure.
    return *readPos_;
}

int64_t SnapshotTextAgent::Seek(int64_t offset, int whence, int) {
    const int64_t here = bufferPosition_ + (readPos_ - readStart_);
    int64_t target = offset;
    if (whence == kZuSeekCurrent) target = here + offset;
    else if (whence == kZuSeekEnd) target = GetSize() + offset;
    // On a closed agent only a seek to the present position succeeds, so asking where it stands
    // still works.
    if (target < 0 || (!open_ && target != here)) return -1;
    // The end of the area counts as inside: the next read then goes through Underflow, which
    // continues from that same position.
    if (target >= bufferPosition_ && target <= bufferPosition_ + (readEnd_ - readStart_)) {
        readPos_ = readStart_ + (target - bufferPosition_);
        return target;
    }
    bufferPosition_ = target;
    SetReadArea(nullptr, nullptr, nullptr);
    return target;
}

SnapshotTextAgent::Chunk* SnapshotTextAgent::Take(int64_t start) {
    // A hit doesn't move the chunk in loaded_, so chunks leave in the order they were loaded, not
    // by last use.
    if (auto it = chunks_.find(start); it != chunks_.end()) return &it->second;
    Chunk chunk;
    try {
        chunk.bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(kChunkBytes));
    } catch (const std::bad_alloc&) {
        lastError_ = kMacOutOfMemory;
        return nullptr;
    }
    int32_t count = 0;
    const MacStatus status =
        MacFileRead(refNum_, kMacFromStart, start, static_cast<int32_t>(kChunkBytes), chunk.bytes.get(), &count);
    // End of file with some bytes read is the short last chunk and is kept; a read of no bytes is
    // reported as end of file.
    if (count <= 0 || (status != kMacNoError && status != kMacEndOfFile)) {
        lastError_ = status != kMacNoError ? status : kMacEndOfFile;
        return nullptr;
    }
    chunk.length = count;
    // The chunk in use may go too: the caller moves on to the new one.
    while (!loaded_.empty() && cacheBytes_ + static_cast<std::size_t>(kChunkBytes) > cacheLimit_) {
        chunks_.erase(loaded_.front());
        loaded_.pop_front();
        cacheBytes_ -= static_cast<std::size_t>(kChunkBytes);
    }
    try {
        loaded_.push_back(start);
        Chunk& kept = chunks_[start];
        kept = std::move(chunk);
        // A short chunk is charged at full size too, matching what eviction subtracts.
        cacheBytes_ += static_cast<std::size_t>(kChunkBytes);
        return &kept;
    } catch (const std::bad_alloc&) {
        if (!loaded_.empty() && loaded_.back() == start) loaded_.pop_back();
        lastError_ = kMacOutOfMemory;
        return nullptr;
    }
}

bool SnapshotRecordCache::Find(int64_t place, ZuDelimitedRecord& record) const {
    const auto it = records_.find(place);
    if (it == records_.end()) return false;
    const Kept& kept = it->second;
    // The record must already have as many fields as were kept; Find fills fields and never adds
    // or removes them.
    if (!record.IsVariable() || record.Status() != kZuRecordOK || record.Count() != kept.ends.size()) return false;
    try {
        std::size_t start = 0;
        for (std::size_t i = 0; i < kept.ends.size(); ++i) {
            // Each field runs from the previous end to its own: "ab", "" and "cde" are kept as
            // "abcde" with ends 2, 2, 5. If an assign runs out of memory, earlier fields are
            // already overwritten although Find returns false.
            record.Field(i).assign(kept.units, start, kept.ends[i] - start);
            start = kept.ends[i];
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void SnapshotRecordCache::Keep(int64_t place, const ZuDelimitedRecord& record) {
    if (!record.IsVariable() || records_.count(place) != 0) return;
    std::size_t units = 0;
    for (std::size_t i = 0; i < record.Count(); ++i) units += record.Field(i).size();
    // The map's node and the two blocks of the heap, roughly.
    const std::size_t bytes = sizeof(Kept) + 96 + 2 * units + sizeof(std::size_t) * record.Count();
    // Nothing is evicted here: a record too big for the room left is not kept, so bytes_ never
    // passes limit_.
    if (bytes > limit_ - bytes_) return;
    try {
        Kept kept;
        kept.units.reserve(units);
        kept.ends.reserve(record.Count());
        for (std::size_t i = 0; i < record.Count(); ++i) {
            kept.units += record.Field(i);
            kept.ends.push_back(kept.units.size());
        }
        records_.emplace(place, std::move(kept));
        // Counted only once the record is in the map; running out of memory before that just
        // leaves the record unkept, and a later Find misses.
        bytes_ += bytes;
    } catch (const std::bad_alloc&) {
    }
}
