// Records of bytes sorted within a fixed memory budget, spilling sorted runs to a temporary
// file and merging them.
//
// Records go in in any order. While those held take no more than the budget they stay in
// memory; past it they are sorted and written as one run to a temporary file beside a file the
// user names, and memory starts over. Reading merges the runs with the records still in memory.
// Records that compare equal come out in the order they went in: runs are cut in that order,
// each is sorted with ties kept in order, and the merge takes equal records from the earlier
// run first. The temporary file gets a name nobody holds (made and opened in one step) and is
// deleted when the sorter goes, whatever happened before.
//
// In a run written to the file, each record is its size (4 bytes, little-endian), four zero
// bytes, then its bytes, zero-filled to a multiple of 8; the records in memory are laid out
// the same, so that a record's bytes always start 8-byte aligned. The records in memory live in
// one region of whole pages (the budget's size while runs may spill, else grown by doubling):
// their bytes from its start up, and a slot for each, for sorting, from its end down; the
// region goes back to the system whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/base/mac_status.h"
#include "framework/files/file_replacement.h"
#include "framework/files/zu_file.h"

class SpillSorter {
public:
    // The order of two records' bytes (each 8-byte aligned): negative, 0 or positive.
    using Compare = int (*)(const void* context, const uint8_t* a, const uint8_t* b);

    // The start of a record as two numbers that order records as the comparison does, so that
    // sorting the records in memory mostly compares numbers side by side rather than records
    // all over memory. kPart: records whose numbers differ are in their order, and equal
    // numbers leave it to the comparison; kWhole: the numbers stand for the whole record, and
    // two records whose numbers are equal and whole are equal; kNone: nothing is known.
    struct Prefix {
        enum Kind : uint8_t { kNone, kPart, kWhole };
        uint64_t high = 0;
        uint64_t low = 0;
        Kind kind = kNone;
    };
    using MakePrefix = Prefix (*)(const void* context, const uint8_t* record, uint32_t size);

    static constexpr std::size_t kDefaultBudget = std::size_t{32} << 20;

    SpillSorter(Compare compare, const void* context, std::size_t budget = kDefaultBudget,
                MakePrefix prefix = nullptr);
    ~SpillSorter();
    SpillSorter(const SpillSorter&) = delete;
    SpillSorter& operator=(const SpillSorter&) = delete;

    // Runs spill beside this file (in its folder). Without one nothing spills, and the records
    // all stay in memory.
    void SpillBeside(const ZuFile& file);

    // Adds a record: 0, kMacBadParameter after reading began, or the failure of making or
    // writing the temporary file (the sorter is spent then).
    [[nodiscard]] MacStatus Add(const void* bytes, uint32_t size);
    // Ends adding (the first time) and starts reading from the smallest record again.
    [[nodiscard]] MacStatus Rewind();
    // The next record in order: its bytes in *bytes (valid until the next call of the sorter)
    // and their count in *size; *bytes null after the last. A failing read of the temporary
    // file is returned.
    [[nodiscard]] MacStatus Next(const uint8_t** bytes, uint32_t* size);

    int64_t Count() const { return count_; }
    // The runs written to the temporary file so far.
    std::size_t SpilledRuns() const { return runs_.size(); }
    // The temporary file's path while there is one, else null (for tests).
    const char16_t* SpillPath() const;

private:
    struct Run {
        int64_t start;
        int64_t bytes;
    };
    // Where reading stands in one run: a run of the file read through a buffer, or the run in
    // memory (run index runs_.size()).
    struct Cursor {
        std::size_t run;
        int64_t fileAt = 0;
        int64_t fileEnd = 0;
        std::vector<uint8_t> buffer;
        std::size_t at = 0;
        std::size_t end = 0;
        std::size_t memoryAt = 0;  // slot of the run in memory
        const uint8_t* record = nullptr;  // the current record's header, null at the end
    };

    // A record held in memory, with its prefix: the offset of its bytes in the region shifted
    // left by two, and the prefix's kind in the two bits below.
    struct Slot {
        uint64_t high;
        uint64_t low;
        uint64_t tagged;
        std::size_t Offset() const { return static_cast<std::size_t>(tagged >> 2); }
    };

    struct RegionDelete {
        void operator()(uint8_t* region) const;
    };

    Slot* Slots() const { return reinterpret_cast<Slot*>(region_.get() + regionBytes_) - slots_; }
    std::size_t Held() const { return used_ + slots_ * sizeof(Slot); }
    // A region of at least the bytes, holding what the old one held.
    [[nodiscard]] MacStatus Grow(std::size_t bytes);
    void SortMemory();
    [[nodiscard]] MacStatus Spill();
    [[nodiscard]] MacStatus Advance(Cursor& cursor);
    [[nodiscard]] MacStatus Fill(Cursor& cursor, std::size_t need);
    bool Before(std::size_t a, std::size_t b) const;

    Compare compare_;
    const void* context_;
    MakePrefix prefix_;
    std::size_t budget_;
    ZuFile beside_;
    bool maySpill_ = false;
    std::unique_ptr<ZuFileReplacement> file_;
    std::vector<Run> runs_;
    int64_t fileEnd_ = 0;
    std::unique_ptr<uint8_t, RegionDelete> region_;
    std::size_t regionBytes_ = 0;
    std::size_t used_ = 0;   // bytes of the records held
    std::size_t slots_ = 0;  // the records held, sorted once reading begins
    int64_t count_ = 0;
    bool reading_ = false;
    MacStatus failed_ = kMacNoError;
    std::vector<Cursor> cursors_;
    std::vector<std::size_t> heap_;  // cursors with a record, smallest first
    std::size_t current_ = SIZE_MAX;  // the cursor whose record was given last
};
