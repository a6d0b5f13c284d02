/*
 * Serves reads of one file from 64 KiB chunks held in memory, with a separate cache of decoded
 * records by place. Sequential reads enter by Underflow and range reads by View; both go through
 * Take, which finds or loads the aligned chunk and drops the oldest ones over the limit. Taking a
 * chunk can free the one the read area points into, so both replace or clear that area. BytesAt
 * only borrows chunks already held, else reads into its own buffer. The UTF-8 census advances only
 * in Underflow, on chunks reached in file order.
 */
#include "datalink/engine/sources/snapshot/snapshot_text_agent.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "framework/base/out_of_memory.h"
#include "framework/files/mac_files.h"

int SnapshotTextAgent::Underflow() {
    if (!open_) return -1;
    // Reading goes on where the read area ends (right after a seek the area is empty).
    const int64_t at = bufferPosition_ + (readEnd_ - readStart_);
    // Rounds down to the chunk boundary: at 70000 gives start 65536, so reading begins 4464 bytes
    // into the second chunk.
    const int64_t start = at / kChunkBytes * kChunkBytes;
    Chunk* chunk = Take(start);
    if (chunk == nullptr || at - start >= chunk->length) {
        // The chunk of the old area may have left memory: nothing of it stays in use.
        bufferPosition_ = at;
        // The position was saved just above, so a later call tries the same place again.
        SetReadArea(nullptr, nullptr, nullptr);
        if (chunk != nullptr) lastError_ = kMacEndOfFile;
        return -1;
    }
    // Next() equals a chunk's start only when all before it was fed, so a chunk taken again is not
    // counted twice, and a seek past unread chunks stops the census for good unless reading
    // returns to the gap.
    if (census_.Active() && census_.Next() == start)
        census_.Feed(chunk->bytes.get(), static_cast<std::size_t>(chunk->length));
    bufferPosition_ = start;
    SetReadArea(chunk->bytes.get(), chunk->bytes.get() + (at - start), chunk->bytes.get() + chunk->length);
    return *readPos_;
}

int64_t SnapshotTextAgent::View(int64_t offset, const uint8_t** bytes) {
    if (!open_ || offset < 0) return 0;
    const int64_t start = offset / kChunkBytes * kChunkBytes;
    // The read area may stand on a chunk that Take lets go: it is dropped and taken again.
    if (readStart_ != nullptr) {
        // Folds the consumed bytes into the position before the area goes, so that the next
        // Underflow goes on at the same byte.
        bufferPosition_ += readPos_ - readStart_;
        SetReadArea(nullptr, nullptr, nullptr);
    }
    Chunk* chunk = Take(start);
    if (chunk == nullptr || offset - start >= chunk->length) {
        if (chunk != nullptr) lastError_ = kMacEndOfFile;
        return 0;
    }
    *bytes = chunk->bytes.get() + (offset - start);
    return chunk->length - (offset - start);
}

void Utf8Census::Start(bool macRoman) {
    *this = Utf8Census();
    active_ = true;
    macRoman_ = macRoman;
}

void Utf8Census::Feed(const uint8_t* bytes, std::size_t count) {
    // Counted even once the text is known to be invalid, so the order check of the feeding side
    // still holds.
    next_ += static_cast<int64_t>(count);
    // The same sequences as the text stream's 8-bit reader takes for UTF-8.
    for (std::size_t i = 0; i < count && !invalid_; ++i) {
        // Most text is ASCII: passed over eight bytes at a time while none has its high bit.
        if (pending_ == 0) {
            uint64_t word = 0;
            while (i + sizeof word <= count) {
                std::memcpy(&word, bytes + i, sizeof word);
                // The word with the high bit is then taken byte by byte from its first byte. A
                // sequence may also run over the end of a call: pending_, low_ and high_ carry it
                // into the next one.
                if ((word & 0x8080808080808080ULL) != 0) break;
                i += sizeof word;
            }
            if (i == count) break;
        }
        const uint8_t b = bytes[i];
        if (pending_ > 0) {
            // E2 82 AC passes: E2 leaves two pending, and 82 and AC both lie in 80..BF. Only the
            // first byte after a lead can have a narrower range, so the full one is restored after
            // each.
            if (b < low_ || b > high_) invalid_ = true;
            --pending_;
            low_ = 0x80;
            high_ = 0xBF;
            continue;
        }
        if (b < 0x80) continue;
        if (macRoman_ && (b == 0xC7 || b == 0xD2 || b == 0xD4 || b == 0xD5 || b == 0xDC)) {
            invalid_ = true;
        } else if (b >= 0xC2 && b <= 0xDF) {
            pending_ = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            pending_ = 2;
            // The narrowed ranges refuse what UTF-8 forbids: overlong forms after E0 and F0,
            // surrogates after ED, and code points above 10FFFF after F4.
            if (b == 0xE0) low_ = 0xA0;
            if (b == 0xED) high_ = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            pending_ = 3;
            if (b == 0xF0) low_ = 0x90;
            if (b == 0xF4) high_ = 0x8F;
        } else {
            invalid_ = true;
        }
        multiByte_ = true;
    }
}

int64_t SnapshotTextAgent::Seek(int64_t offset, int whence, int) {
    const int64_t here = bufferPosition_ + (readPos_ - readStart_);
    int64_t target = offset;
    if (whence == kZuSeekCurrent) target = here + offset;
    else if (whence == kZuSeekEnd) target = GetSize() + offset;
    // A closed agent can still tell its position, but not move.
    if (target < 0 || (!open_ && target != here)) return -1;
    // The end of the area counts as inside: the next read then finds it used up and Underflow
    // takes the following chunk.
    if (target >= bufferPosition_ && target <= bufferPosition_ + (readEnd_ - readStart_)) {
        readPos_ = readStart_ + (target - bufferPosition_);
        return target;
    }
    bufferPosition_ = target;
    SetReadArea(nullptr, nullptr, nullptr);
    return target;
}

void SnapshotTextAgent::SetView(int64_t start, const Chunk* chunk) {
    const auto number = static_cast<std::size_t>(start / kChunkBytes);
    if (chunk == nullptr) {
        if (number < views_.size()) views_[number] = ChunkView{};
        return;
    }
    // Start 196608 is chunk 3, so the table grows to four entries; chunks not in memory keep a
    // null view.
    if (number >= views_.size()) views_.resize(number + 1);
    views_[number] = ChunkView{chunk->bytes.get(), chunk->length};
}

const uint8_t* SnapshotTextAgent::BytesAt(int64_t place, std::size_t wanted, int64_t* count) {
    *count = 0;
    // The upper bound keeps the count within the 32-bit length of the file call.
    if (!open_ || place < 0 || wanted == 0 || wanted > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    const int64_t start = place / kChunkBytes * kChunkBytes;
    if (const auto number = static_cast<std::size_t>(start / kChunkBytes); number < views_.size()) {
        const ChunkView& view = views_[number];
        // A chunk shorter than kChunkBytes is the file's last: it holds all there is.
        const int64_t held = view.length - (place - start);
        // With a full chunk at 0, place 65000 and 1000 wanted, only 536 bytes are held, so the
        // buffer is used instead. In a short last chunk those 536 would be the answer.
        if (view.bytes != nullptr && held > 0 &&
            (held >= static_cast<int64_t>(wanted) || view.length < kChunkBytes)) {
            *count = held;
            return view.bytes + (place - start);
        }
    }
    // Bytes buffered for another place are worthless here, but the allocation is kept.
    if (aroundPlace_ != place) aroundCount_ = 0;
    aroundPlace_ = place;
    if (aroundCount_ >= wanted) {
        *count = static_cast<int64_t>(aroundCount_);
        return around_.get();
    }
    if (wanted > aroundSize_) {
        std::unique_ptr<uint8_t[]> grown;
        if (!CatchOutOfMemory([&] { grown = std::make_unique_for_overwrite<uint8_t[]>(wanted); })) return nullptr;
        // Only bytes already read for this place are carried over, so the read below asks just for
        // the rest.
        if (aroundCount_ > 0) std::memcpy(grown.get(), around_.get(), aroundCount_);
        around_ = std::move(grown);
        aroundSize_ = wanted;
    }
    int32_t read = 0;
    const MacStatus status = MacFileReadAt(refNum_, place + static_cast<int64_t>(aroundCount_),
                                           static_cast<int32_t>(wanted - aroundCount_), around_.get() + aroundCount_,
                                           &read);
    if (status != kMacNoError && status != kMacEndOfFile) {
        aroundCount_ = 0;
        return nullptr;
    }
    // At the end of the file this may add nothing; what an earlier call read is still returned,
    // with a count below wanted.
    aroundCount_ += static_cast<std::size_t>(std::max(read, 0));
    if (aroundCount_ == 0) return nullptr;
    *count = static_cast<int64_t>(aroundCount_);
    return around_.get();
}

// The returned pointer outlives rehashing of the map, but not the eviction done by a later call.
SnapshotTextAgent::Chunk* SnapshotTextAgent::Take(int64_t start) {
    if (auto it = chunks_.find(start); it != chunks_.end()) return &it->second;
    Chunk chunk;
    if (!CatchOutOfMemory([&] {
            chunk.bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(kChunkBytes));
        })) {
        lastError_ = kMacOutOfMemory;
        return nullptr;
    }
    int32_t count = 0;
    const MacStatus status =
        MacFileReadAt(refNum_, start, static_cast<int32_t>(kChunkBytes), chunk.bytes.get(), &count);
    // A short read that ends at the end of the file is a success; only an empty one counts as past
    // the end.
    if (count <= 0 || (status != kMacNoError && status != kMacEndOfFile)) {
        lastError_ = status != kMacNoError ? status : kMacEndOfFile;
        return nullptr;
    }
    chunk.length = count;
    // The chunk in use may go too: the caller moves on to the new one.
    while (!loaded_.empty() && cacheBytes_ + static_cast<std::size_t>(kChunkBytes) > cacheLimit_) {
        // The view points into the chunk's bytes, so it is cleared before they are freed. Eviction
        // follows a successful read, so a failed one costs no chunk, and a limit below one chunk
        // still leaves the newest in memory.
        SetView(loaded_.front(), nullptr);
        chunks_.erase(loaded_.front());
        loaded_.pop_front();
        cacheBytes_ -= static_cast<std::size_t>(kChunkBytes);
    }
    Chunk* kept = nullptr;
    if (!CatchOutOfMemory([&] {
            loaded_.push_back(start);
            kept = &chunks_[start];
        })) {
        // The queue may have grown before the map ran out of memory; both must list the same
        // chunks, or eviction would charge for one that is not there.
        if (!loaded_.empty() && loaded_.back() == start) loaded_.pop_back();
        lastError_ = kMacOutOfMemory;
        return nullptr;
    }
    *kept = std::move(chunk);
    // A short chunk is charged in full, since its whole buffer was allocated; eviction subtracts
    // the same amount.
    cacheBytes_ += static_cast<std::size_t>(kChunkBytes);
    // Without room for the view Peek finds the chunk by the map.
    (void)CatchOutOfMemory([&] { SetView(start, kept); });
    return kept;
}

bool SnapshotRecordCache::Find(int64_t place, ZuDelimitedRecord& record) const {
    const auto it = records_.find(place);
    if (it == records_.end()) return false;
    const Kept& kept = it->second;
    // The field count must match because the texts are assigned into existing fields.
    if (!record.IsVariable() || record.Status() != kZuRecordOK || record.Count() != kept.ends.size()) return false;
    return CatchOutOfMemory(false, [&] {
        std::size_t start = 0;
        for (std::size_t i = 0; i < kept.ends.size(); ++i) {
            // Each end is the next field's start: ends 3, 3, 7 give units 0 to 3, an empty field,
            // then 3 to 7.
            record.Field(i).assign(kept.units, start, kept.ends[i] - start);
            start = kept.ends[i];
        }
        return true;
    });
}

void SnapshotRecordCache::Keep(int64_t place, const ZuDelimitedRecord& record) {
    if (!record.IsVariable() || records_.count(place) != 0) return;
    std::size_t units = 0;
    for (std::size_t i = 0; i < record.Count(); ++i) units += record.Field(i).size();
    // The map's node and the two blocks of the heap, roughly.
    const std::size_t bytes = sizeof(Kept) + 96 + 2 * units + sizeof(std::size_t) * record.Count();
    // bytes_ never exceeds limit_, thanks to this test, so the unsigned subtraction cannot wrap.
    if (bytes > limit_ - bytes_) return;
    // A record that cannot be kept is read from the file again when it is asked for.
    (void)CatchOutOfMemory([&] {
        Kept kept;
        kept.units.reserve(units);
        kept.ends.reserve(record.Count());
        for (std::size_t i = 0; i < record.Count(); ++i) {
            kept.units += record.Field(i);
            kept.ends.push_back(kept.units.size());
        }
        records_.emplace(place, std::move(kept));
        // Charged only after the insertion, so running out of memory leaves the total unchanged.
        bytes_ += bytes;
    });
}
