// Sorting within a memory budget: runs in memory, spilled to a temporary file, merged.
#include "datalink/engine/sources/data_index/spill_sorter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/base/byte_order.h"
#include "framework/base/platform.h"
#include "framework/files/mac_files.h"

namespace {

// A record is a 4-byte little-endian length, 4 zero bytes, then the payload, zero-padded to a
// multiple of 8. The same bytes serve in memory and in the spill file, so a run can be written and
// read back without conversion.
constexpr std::size_t kHeaderBytes = 8;
// A run is written in pieces of this size.
constexpr std::size_t kWriteBytes = std::size_t{256} << 10;
// Each run read back gets a buffer of its share of a quarter of the budget, within these.
constexpr std::size_t kSmallestReadBytes = std::size_t{4} << 10;
constexpr std::size_t kLargestReadBytes = std::size_t{256} << 10;

// Rounds up to a multiple of 8: a payload of 13 bytes takes 16, and its whole record 24.
std::size_t Padded(std::size_t size) { return (size + 7) & ~std::size_t{7}; }
std::size_t RecordBytes(const uint8_t* header) { return kHeaderBytes + Padded(ReadLe32(header)); }

}  // namespace

SpillSorter::SpillSorter(Compare compare, const void* context, std::size_t budget, MakePrefix prefix)
    : compare_(compare), context_(context), prefix_(prefix), budget_(std::max<std::size_t>(budget, 1024)) {}

// The temporary file goes with the replacement that made it: it is never committed.
SpillSorter::~SpillSorter() = default;

void SpillSorter::RegionDelete::operator()(uint8_t* region) const { FreeLargePages(region); }

// Records fill the region from the front and slots from the back, so the two ends are copied
// separately and the free gap between them widens. Slots hold offsets rather than pointers, which
// is why they survive the move. When spilling is possible the whole budget is taken at once;
// otherwise the size at least doubles, which keeps repeated copying rare. If the allocation fails,
// the old region is untouched.
MacStatus SpillSorter::Grow(std::size_t bytes) {
    std::size_t size = std::max({bytes, 2 * regionBytes_, maySpill_ ? budget_ : std::size_t{0}});
    size = (size + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
    std::unique_ptr<uint8_t, RegionDelete> region(static_cast<uint8_t*>(AllocateLargePages(size)));
    if (region == nullptr) return kMacOutOfMemory;
    if (used_ > 0) std::memcpy(region.get(), region_.get(), used_);
    if (slots_ > 0)
        std::memcpy(region.get() + size - slots_ * sizeof(Slot), region_.get() + regionBytes_ - slots_ * sizeof(Slot),
                    slots_ * sizeof(Slot));
    region_ = std::move(region);
    regionBytes_ = size;
    return kMacNoError;
}

void SpillSorter::SpillBeside(const ZuFile& file) {
    beside_.Assign(file);
    // Without a path there is nowhere to put the temporary file, so the budget is not enforced and
    // the region simply keeps growing.
    maySpill_ = IsPathSet(file.Path());
}

// Null until the first spill has created the file.
const char16_t* SpillSorter::SpillPath() const { return file_ != nullptr ? file_->Candidate().Path() : nullptr; }

MacStatus SpillSorter::Add(const void* bytes, uint32_t size) {
    if (reading_) return kMacBadParameter;
    // The first failure sticks: later calls of Add, and Rewind too, return it again.
    if (failed_ != kMacNoError) return failed_;
    const std::size_t need = kHeaderBytes + Padded(size) + sizeof(Slot);
    // The records and their slots stay within the budget.
    if (maySpill_ && slots_ > 0 && Held() + need > budget_) {
        if (MacStatus status = Spill(); status != kMacNoError) return failed_ = status;
    }
    if (Held() + need > regionBytes_) {
        if (MacStatus status = Grow(Held() + need); status != kMacNoError) return failed_ = status;
    }
    const std::size_t at = used_;
    uint8_t* record = region_.get() + at;
    WriteLe32(record, size);
    // After a spill the region is reused and still holds old bytes, so the spare header bytes and
    // the padding are cleared explicitly.
    std::memset(record + 4, 0, kHeaderBytes - 4 + Padded(size));
    if (size > 0) std::memcpy(record + kHeaderBytes, bytes, size);
    used_ += kHeaderBytes + Padded(size);
    const Prefix prefix = prefix_ != nullptr ? prefix_(context_, record + kHeaderBytes, size) : Prefix();
    ++slots_;
    // The new slot goes in front of the earlier ones, because the slots grow downwards. The offset
    // sits above the two bits of the prefix kind: offset 24 with kind 2 is stored as 98.
    Slots()[0] = {prefix.high, prefix.low, (static_cast<uint64_t>(at) << 2) | prefix.kind};
    ++count_;
    return kMacNoError;
}

// Runs are numbered in the order they were spilled, and the records still in memory, the newest,
// have the highest number. Breaking ties by run therefore hands equal records back in the order
// they were added.
bool SpillSorter::Before(std::size_t a, std::size_t b) const {
    const int c = compare_(context_, cursors_[a].record + kHeaderBytes, cursors_[b].record + kHeaderBytes);
    return c < 0 || (c == 0 && cursors_[a].run < cursors_[b].run);
}

// Offsets rise in the order the records came, so ties broken by offset keep that order.
void SpillSorter::SortMemory() {
    const uint8_t* memory = region_.get();
    std::sort(Slots(), Slots() + slots_, [&](const Slot& a, const Slot& b) {
        const uint64_t x = a.tagged & 3, y = b.tagged & 3;
        int c = 0;
        // Differing prefixes settle the order without touching the records, so they must agree
        // with the compare function. Equal prefixes settle it only when both are kWhole; in every
        // other case the full records are compared.
        if (x != Prefix::kNone && y != Prefix::kNone && (a.high != b.high || a.low != b.low))
            c = a.high != b.high ? (a.high < b.high ? -1 : 1) : (a.low < b.low ? -1 : 1);
        else if (x != Prefix::kWhole || y != Prefix::kWhole)
            c = compare_(context_, memory + a.Offset() + kHeaderBytes, memory + b.Offset() + kHeaderBytes);
        return c < 0 || (c == 0 && a.tagged < b.tagged);
    });
}

// Writes the records in memory to the end of the file as one sorted run, then empties the region
// but keeps its allocation for the next records.
MacStatus SpillSorter::Spill() {
    if (file_ == nullptr) {
        auto file = std::make_unique<ZuFileReplacement>();
        if (MacStatus status = file->Begin(beside_); status != kMacNoError) return status;
        file_ = std::move(file);
    }
    SortMemory();
    const int64_t start = fileEnd_;
    std::vector<uint8_t> piece;
    piece.reserve(kWriteBytes);
    auto write = [&]() -> MacStatus {
        if (piece.empty()) return kMacNoError;
        const MacStatus status = MacFileWrite(file_->RefNum(), kMacFromStart, fileEnd_,
                                              static_cast<int32_t>(piece.size()), piece.data(), nullptr);
        fileEnd_ += static_cast<int64_t>(piece.size());
        piece.clear();
        return status;
    };
    for (const Slot* slot = Slots(); slot < Slots() + slots_; ++slot) {
        const uint8_t* record = region_.get() + slot->Offset();
        const std::size_t bytes = RecordBytes(record);
        if (piece.size() + bytes > kWriteBytes) {
            if (MacStatus status = write(); status != kMacNoError) return status;
        }
        // The check above has already flushed the earlier records, so an oversized record can go
        // out alone without breaking the order.
        if (bytes > kWriteBytes) {
            piece.assign(record, record + bytes);
            if (MacStatus status = write(); status != kMacNoError) return status;
            continue;
        }
        piece.insert(piece.end(), record, record + bytes);
    }
    if (MacStatus status = write(); status != kMacNoError) return status;
    runs_.push_back({start, fileEnd_ - start});
    used_ = 0;
    slots_ = 0;
    return kMacNoError;
}

// Makes at least need bytes available in one stretch from cursor.at. With a 4096-byte buffer, at
// 4000 and end 4096, a need of 200 moves the last 96 bytes to the front and reads up to 4000 more.
// Moving or resizing invalidates earlier pointers into the buffer.
MacStatus SpillSorter::Fill(Cursor& cursor, std::size_t need) {
    if (cursor.end - cursor.at >= need) return kMacNoError;
    std::memmove(cursor.buffer.data(), cursor.buffer.data() + cursor.at, cursor.end - cursor.at);
    cursor.end -= cursor.at;
    cursor.at = 0;
    if (cursor.buffer.size() < need) cursor.buffer.resize(Padded(need));
    // Stops at the end of the run, since the next run follows directly in the file.
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(cursor.buffer.size() - cursor.end),
                                           cursor.fileEnd - cursor.fileAt);
    if (want > 0) {
        if (MacStatus status = MacFileReadAt(file_->RefNum(), cursor.fileAt, static_cast<int32_t>(want),
                                             cursor.buffer.data() + cursor.end, nullptr);
            status != kMacNoError)
            return status;
        cursor.fileAt += want;
        cursor.end += static_cast<std::size_t>(want);
    }
    // A run that ends inside a record: the file is not as it was written.
    return cursor.end - cursor.at >= need ? kMacNoError : kMacIOError;
}

// Moves a cursor to its next record (its first, when it has none yet).
MacStatus SpillSorter::Advance(Cursor& cursor) {
    // The cursor numbered after the last run walks the sorted slots in memory instead of the file.
    if (cursor.run == runs_.size()) {
        if (cursor.record != nullptr) ++cursor.memoryAt;
        cursor.record = cursor.memoryAt < slots_ ? region_.get() + Slots()[cursor.memoryAt].Offset() : nullptr;
        return kMacNoError;
    }
    if (cursor.record != nullptr) cursor.at += RecordBytes(cursor.record);
    cursor.record = nullptr;
    // The run is used up; the null record tells the callers to leave this cursor out of the heap.
    if (cursor.at == cursor.end && cursor.fileAt == cursor.fileEnd) return kMacNoError;
    if (MacStatus status = Fill(cursor, kHeaderBytes); status != kMacNoError) return status;
    // A record that would run past its run: the file is not as it was written.
    const std::size_t bytes = RecordBytes(cursor.buffer.data() + cursor.at);
    // Checked before the second Fill, so that a damaged length cannot make the buffer grow to an
    // absurd size.
    if (static_cast<int64_t>(bytes) > static_cast<int64_t>(cursor.end - cursor.at) + (cursor.fileEnd - cursor.fileAt))
        return kMacIOError;
    if (MacStatus status = Fill(cursor, bytes); status != kMacNoError) return status;
    cursor.record = cursor.buffer.data() + cursor.at;
    return kMacNoError;
}

// The first call ends the adding and sorts what is left in memory; that part is merged from there,
// not spilled. Later calls only reset the cursors, so the records can be read again from the
// start.
MacStatus SpillSorter::Rewind() {
    if (failed_ != kMacNoError) return failed_;
    if (!reading_) {
        reading_ = true;
        SortMemory();
        cursors_.resize(runs_.size() + 1);
        // With a budget of 1 MiB and 100 runs, a quarter shared out is 2621 bytes each, which is
        // raised to 4096.
        const std::size_t share =
            std::clamp(budget_ / 4 / std::max<std::size_t>(runs_.size(), 1), kSmallestReadBytes, kLargestReadBytes);
        for (std::size_t r = 0; r < cursors_.size(); ++r) {
            cursors_[r].run = r;
            if (r < runs_.size()) cursors_[r].buffer.resize(Padded(share));
        }
    }
    heap_.clear();
    current_ = SIZE_MAX;
    // The standard heap keeps its greatest element on top, so the arguments are swapped to bring
    // up the record that comes first.
    auto after = [&](std::size_t a, std::size_t b) { return Before(b, a); };
    for (Cursor& cursor : cursors_) {
        if (cursor.run < runs_.size()) {
            cursor.fileAt = runs_[cursor.run].start;
            cursor.fileEnd = runs_[cursor.run].start + runs_[cursor.run].bytes;
            cursor.at = cursor.end = 0;
        }
        cursor.memoryAt = 0;
        cursor.record = nullptr;
        if (MacStatus status = Advance(cursor); status != kMacNoError) return status;
        if (cursor.record != nullptr) {
            heap_.push_back(cursor.run);
            std::push_heap(heap_.begin(), heap_.end(), after);
        }
    }
    return kMacNoError;
}

// Merges by taking the smallest record among the cursors. The end is reported as kMacNoError with
// *bytes null. The bytes handed out point into the region or a cursor's buffer and hold only until
// the next call of Next or Rewind.
MacStatus SpillSorter::Next(const uint8_t** bytes, uint32_t* size) {
    *bytes = nullptr;
    *size = 0;
    if (!reading_) return kMacBadParameter;
    auto after = [&](std::size_t a, std::size_t b) { return Before(b, a); };
    // The cursor of the previous record moves on only now, because advancing it earlier could
    // overwrite the bytes the caller was still using.
    if (current_ != SIZE_MAX) {
        Cursor& cursor = cursors_[current_];
        current_ = SIZE_MAX;
        if (MacStatus status = Advance(cursor); status != kMacNoError) return status;
        if (cursor.record != nullptr) {
            heap_.push_back(cursor.run);
            std::push_heap(heap_.begin(), heap_.end(), after);
        }
    }
    if (heap_.empty()) return kMacNoError;
    std::pop_heap(heap_.begin(), heap_.end(), after);
    current_ = heap_.back();
    heap_.pop_back();
    const uint8_t* record = cursors_[current_].record;
    *bytes = record + kHeaderBytes;
    *size = ReadLe32(record);
    return kMacNoError;
}
