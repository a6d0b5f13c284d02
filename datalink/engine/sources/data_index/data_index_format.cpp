// The data/index file's bytes and blocks: the header, groups of blocks with their bitmaps, the
// tree-definition record, the block allocator, and the file's reads and writes.
//
// Header, at offset 0 (96 bytes):
//
//   offset  width  field            meaning
//   0       2      formatVersion    3
//   2       1      headerDirty      1 in every written header
//   3       1      flushOnAllocate  1: the header is written after every allocation and release
//   4       4      headerSize       96
//   8       4      blockSize        bytes per block, 9 to 16388
//   12      4      freeBlocks       free blocks in all groups
//   16      4      reserveBlocks    blocks a new group starts with; free blocks kept at a shrink
//   20      8      endOfFile        logical end of the file
//   28      8      firstBitmap      the first group's bitmap block (96)
//   36      8      searchBitmap     the first group that may have free blocks (may be one past
//                                   the last group when all are full)
//   44      8      lastBitmap       the last group's bitmap block
//   52      4      treeCount        0 to 1000
//   56      8      treeDefsAddress  the tree-definition record
//   64      16     reserved         four words the file leaves to its user, like the app
//                                   area: 0 in a new file, kept as read (the snapshot source
//                                   keeps the snapshot's size and last-write time there)
//   80      16     appArea          the user's
//
// Groups: G = blockSize * 8 - 64 data blocks per group. A group is a bitmap block followed by
// up to G data blocks; block i (from 0) is at bitmap + (i + 1) * blockSize, and the next
// group's bitmap is at bitmap + (G + 1) * blockSize. The first bitmap is at 96, right after
// the header, so blocks are counted from there. Only the last group may be shorter than G
// blocks; endOfFile ends inside it. A block run (an allocation) is ceil(n / blockSize)
// consecutive blocks of one group; its address is that of its first block.
//
// Bitmap block:
//
//   offset  width          field      meaning
//   0       4              freeCount  free blocks of the group
//   4       2              firstByte  index (counted from byte 8) of the first byte that holds a
//                                     free bit; 0 when there is none
//   6       2              lastByte   index of the last byte that holds a free bit; 0 when none
//   8       blockSize - 8  bits       bit i, least significant first in each byte, is 1 when
//                                     block i is free; 0 for blocks past the end of the file
//
// Tree-definition record (a block run at treeDefsAddress; the rest of the run is zeros):
//
//   offset     width  field      meaning
//   0          4      count      trees
//   4 + 14 t   2      reserved   0
//   6 + 14 t   2      capacity   items per node, even
//   8 + 14 t   2      keyLength  bytes, even
//   10 + 14 t  8      root       node address; -1 while the tree is empty
#include "datalink/engine/sources/data_index/data_index_format.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "framework/base/platform.h"

namespace data_index {

namespace {

// Offsets of the header's fields.
constexpr int kFormatVersionAt = 0;
constexpr int kHeaderDirtyAt = 2;
constexpr int kFlushOnAllocateAt = 3;
constexpr int kHeaderSizeAt = 4;
constexpr int kBlockSizeAt = 8;
constexpr int kFreeBlocksAt = 12;
constexpr int kReserveBlocksAt = 16;
constexpr int kEndOfFileAt = 20;
constexpr int kFirstBitmapAt = 28;
constexpr int kSearchBitmapAt = 36;
constexpr int kLastBitmapAt = 44;
constexpr int kTreeCountAt = 52;
constexpr int kTreeDefsAddressAt = 56;
constexpr int kReservedAt = 64;
constexpr int kAppAreaAt = 80;

// Offsets in the bitmap block.
constexpr int kFirstByteAt = 4;
constexpr int kLastByteAt = 6;

// Offsets in one tree definition, from 4 + 14 t.
constexpr int kCapacityAt = 2;
constexpr int kKeyLengthAt = 4;
constexpr int kRootAt = 6;

// Nodes are read in chunks of this size, of which this many are kept.
constexpr int64_t kReadAhead = 64 << 10;
constexpr std::size_t kReadAheadChunks = 256;
// The most the file grows ahead of its end while pages are kept in memory.
constexpr int64_t kGrowthStep = int64_t{8} << 20;

int64_t ReadAddress(const uint8_t* p) { return static_cast<int64_t>(ReadLe64(p)); }
void WriteAddress(uint8_t* p, int64_t address) { WriteLe64(p, static_cast<uint64_t>(address)); }

}  // namespace

void EncodeHeader(const DataIndexHeader& h, uint8_t* p) {
    std::memset(p, 0, kDataIndexHeaderSize);
    WriteLe16(p + kFormatVersionAt, h.formatVersion);
    p[kHeaderDirtyAt] = 1;
    p[kFlushOnAllocateAt] = h.flushOnAllocate;
    WriteLe32(p + kHeaderSizeAt, h.headerSize);
    WriteLe32(p + kBlockSizeAt, h.blockSize);
    WriteLe32(p + kFreeBlocksAt, h.freeBlocks);
    WriteLe32(p + kReserveBlocksAt, h.reserveBlocks);
    WriteAddress(p + kEndOfFileAt, h.endOfFile);
    WriteAddress(p + kFirstBitmapAt, h.firstBitmap);
    WriteAddress(p + kSearchBitmapAt, h.searchBitmap);
    WriteAddress(p + kLastBitmapAt, h.lastBitmap);
    WriteLe32(p + kTreeCountAt, h.treeCount);
    WriteAddress(p + kTreeDefsAddressAt, h.treeDefsAddress);
    for (int i = 0; i < 4; ++i) WriteLe32(p + kReservedAt + 4 * i, h.reserved[i]);
    std::memcpy(p + kAppAreaAt, h.appArea, sizeof h.appArea);
}

DataIndexHeader DecodeHeader(const uint8_t* p) {
    DataIndexHeader h;
    h.formatVersion = ReadLe16(p + kFormatVersionAt);
    h.headerDirty = p[kHeaderDirtyAt];
    h.flushOnAllocate = p[kFlushOnAllocateAt];
    h.headerSize = ReadLe32(p + kHeaderSizeAt);
    h.blockSize = ReadLe32(p + kBlockSizeAt);
    h.freeBlocks = ReadLe32(p + kFreeBlocksAt);
    h.reserveBlocks = ReadLe32(p + kReserveBlocksAt);
    h.endOfFile = ReadAddress(p + kEndOfFileAt);
    h.firstBitmap = ReadAddress(p + kFirstBitmapAt);
    h.searchBitmap = ReadAddress(p + kSearchBitmapAt);
    h.lastBitmap = ReadAddress(p + kLastBitmapAt);
    h.treeCount = ReadLe32(p + kTreeCountAt);
    h.treeDefsAddress = ReadAddress(p + kTreeDefsAddressAt);
    for (int i = 0; i < 4; ++i) h.reserved[i] = ReadLe32(p + kReservedAt + 4 * i);
    std::memcpy(h.appArea, p + kAppAreaAt, sizeof h.appArea);
    return h;
}

void EncodeTreeDefs(const Store& s, uint8_t* p, int64_t runBytes) {
    std::memset(p, 0, runBytes);
    WriteLe32(p, static_cast<uint32_t>(s.trees.size()));
    for (std::size_t t = 0; t < s.trees.size(); ++t) {
        uint8_t* d = p + 4 + kTreeDefBytes * t;
        WriteLe16(d, 0);
        WriteLe16(d + kCapacityAt, s.trees[t].capacity);
        WriteLe16(d + kKeyLengthAt, s.trees[t].keyLength);
        WriteAddress(d + kRootAt, s.trees[t].root);
    }
}

// Bit by bit up to a byte boundary, then whole bytes, then the bits left.
void Bitmap::SetBits(int64_t first, int64_t count, bool free) {
    int64_t i = first;
    const int64_t end = first + count;
    for (; i < end && i % 8 != 0; ++i) SetBit(i, free);
    if (const int64_t bytes = (end - i) / 8; bytes > 0) {
        std::memset(block.data() + 8 + i / 8, free ? 0xFF : 0, static_cast<std::size_t>(bytes));
        i += bytes * 8;
    }
    for (; i < end; ++i) SetBit(i, free);
    FixHints();
}

// The first and the last byte that hold a free bit, found a word at a time.
void Bitmap::FixHints() {
    const uint8_t* bits = block.data() + 8;
    const std::size_t size = BitBytes();
    std::size_t first = 0, last = 0;
    uint64_t word = 0;
    while (first + 8 <= size && (std::memcpy(&word, bits + first, 8), word == 0)) first += 8;
    while (first < size && bits[first] == 0) ++first;
    if (first == size) {
        first = 0;
    } else {
        last = size;
        while (last >= first + 8 && (std::memcpy(&word, bits + last - 8, 8), word == 0)) last -= 8;
        --last;
        while (bits[last] == 0) --last;
    }
    WriteLe16(block.data() + kFirstByteAt, static_cast<uint16_t>(first));
    WriteLe16(block.data() + kLastByteAt, static_cast<uint16_t>(last));
}

int64_t Bitmap::FindRun(int64_t count, int64_t present) const {
    const int64_t start = int64_t{ReadLe16(block.data() + kFirstByteAt)} * 8;
    int64_t run = 0;
    for (int64_t i = start; i < present; ++i) {
        if (run == 0 && (i % 8) == 0 && block[8 + i / 8] == 0) {
            i += 7;
            continue;
        }
        run = IsFree(i) ? run + 1 : 0;
        if (run == count) return i - count + 1;
    }
    return -1;
}

MacStatus Damaged(Store& s, DataIndexCheck check, int64_t address) {
    s.damage = DataIndexDamage{check, address};
    return kDataIndexDamaged;
}

// Geometry -------------------------------------------------------------------------------

bool SetGeometry(Store& s, uint32_t blockSize) {
    if (blockSize < kDataIndexMinBlockSize || blockSize > kDataIndexMaxBlockSize) return false;
    s.blockSize = blockSize;
    s.groupBlocks = s.blockSize * 8 - 64;
    s.groupSpan = (s.groupBlocks + 1) * s.blockSize;
    return true;
}

bool AddTree(Store& s, DataIndexTreeDef def) {
    if (def.capacity < 1 || def.capacity > kDataIndexMaxTreeField || def.keyLength < 1 ||
        def.keyLength > kDataIndexMaxTreeField)
        return false;
    def.capacity = static_cast<uint16_t>((def.capacity + 1) & ~1);
    def.keyLength = static_cast<uint16_t>((def.keyLength + 1) & ~1);
    TreeGeometry g{};
    g.capacity = def.capacity;
    g.half = def.capacity / 2;
    g.keyLength = def.keyLength;
    g.nodeBytes = kNodeHeaderBytes + int64_t{def.capacity} * (def.keyLength + kItemFixedBytes);
    const int64_t blocks = CeilDiv(g.nodeBytes, s.blockSize);
    if (blocks > s.groupBlocks) return false;
    g.runBytes = blocks * s.blockSize;
    def.reserved = 0;
    s.trees.push_back(def);
    s.geometry.push_back(g);
    s.largestRun = std::max(s.largestRun, g.runBytes);
    return true;
}

int64_t TreeDefsBytes(const Store& s) { return 4 + kTreeDefBytes * static_cast<int64_t>(s.trees.size()); }

bool IsRunInFile(const Store& s, int64_t address, int64_t bytes) {
    if (bytes <= 0 || address < kFirstBitmap + s.blockSize || (address - kFirstBitmap) % s.blockSize != 0) return false;
    const int64_t group = GroupOf(s, address);
    const int64_t index = (address - group) / s.blockSize - 1;
    const int64_t blocks = CeilDiv(bytes, s.blockSize);
    if (index < 0 || blocks > s.groupBlocks - index) return false;
    return address <= s.header.endOfFile - blocks * s.blockSize;
}

// The file ---------------------------------------------------------------------------------

namespace {

void DropReadAhead(Store& s) {
    s.chunks.clear();
    s.chunkOrder.clear();
}

// Makes the file reach a grown end. While pages are kept in memory the file grows ahead of its
// end, by an eighth of its size and at most kGrowthStep, so that growing block by block does
// not cost a call each time; the bytes ahead are zeros, as growth leaves them, and the next
// flush cuts the file back to its end.
[[nodiscard]] MacStatus ExtendFile(Store& s, int64_t end) {
    if (s.header.flushOnAllocate != 0) return CutFile(s, end);
    if (!s.zerosAhead) {
        if (MacStatus status = CutFile(s, s.header.endOfFile); status != kMacNoError) return status;
    }
    if (end <= s.physicalEnd) return kMacNoError;
    const int64_t ahead = std::min(end / 8, kGrowthStep);
    const int64_t target = end > std::numeric_limits<int64_t>::max() - ahead ? end : end + ahead;
    if (MacStatus status = MacFileSetEOF(s.refNum, kMacFromStart, target); status != kMacNoError) return status;
    s.physicalEnd = target;
    return kMacNoError;
}

}  // namespace

// In a file small enough for the chunks kept to hold all of it, nodes are read through chunks
// of kReadAhead bytes, so that finding the nodes of a file just opened costs one read per chunk
// rather than one per node; in a larger file they would mostly be dropped unused. The chunks
// are dropped whenever anything is written.
MacStatus ReadPage(Store& s, int64_t address, int64_t bytes, const uint8_t** out) {
    const int64_t start = address / kReadAhead * kReadAhead;
    if (s.header.endOfFile > kReadAhead * static_cast<int64_t>(kReadAheadChunks) || address + bytes > start + kReadAhead) {
        s.ioBuffer.resize(static_cast<std::size_t>(bytes));
        *out = s.ioBuffer.data();
        return MacFileReadAt(s.refNum, address, static_cast<int32_t>(bytes), s.ioBuffer.data(), nullptr);
    }
    auto it = s.chunks.find(start);
    if (it == s.chunks.end()) {
        if (s.chunks.size() >= kReadAheadChunks) {
            s.chunks.erase(s.chunkOrder.front());
            s.chunkOrder.pop_front();
        }
        it = s.chunks.emplace(start, std::vector<uint8_t>()).first;
        s.chunkOrder.push_back(start);
    }
    // A chunk read when the file ended inside it is read again once the file has grown.
    std::vector<uint8_t>& chunk = it->second;
    if (address + bytes > start + static_cast<int64_t>(chunk.size())) {
        chunk.resize(static_cast<std::size_t>(std::min(kReadAhead, s.header.endOfFile - start)));
        if (MacStatus status = MacFileReadAt(s.refNum, start, static_cast<int32_t>(chunk.size()), chunk.data(), nullptr);
            status != kMacNoError) {
            chunk.clear();
            return status;
        }
    }
    *out = chunk.data() + (address - start);
    return kMacNoError;
}

MacStatus WritePages(Store& s, int64_t address, int32_t bytes, const uint8_t* pages) {
    DropReadAhead(s);
    return MacFileWrite(s.refNum, kMacFromStart, address, bytes, pages, nullptr);
}

MacStatus WriteHeader(Store& s) {
    if (s.header.headerDirty == 0) return kMacNoError;
    uint8_t bytes[kDataIndexHeaderSize];
    EncodeHeader(s.header, bytes);
    if (MacStatus status = MacFileWrite(s.refNum, kMacFromStart, 0, sizeof bytes, bytes, nullptr); status != kMacNoError)
        return status;
    s.header.headerDirty = 0;
    return kMacNoError;
}

MacStatus CutFile(Store& s, int64_t end) {
    DropReadAhead(s);
    if (MacStatus status = MacFileSetEOF(s.refNum, kMacFromStart, end); status != kMacNoError) return status;
    s.physicalEnd = end;
    s.zerosAhead = true;
    return kMacNoError;
}

// Groups, bitmaps and the allocator --------------------------------------------------------

namespace {

// The bitmap of a group, read and checked when it is not in memory yet: its free count must
// be the number of its free bits, and no block past the end of the file may be free.
[[nodiscard]] MacStatus LoadBitmap(Store& s, int64_t group, Bitmap** out) {
    if (auto it = s.bitmaps.find(group); it != s.bitmaps.end()) {
        *out = &it->second;
        return kMacNoError;
    }
    if (group < kFirstBitmap || group > s.header.lastBitmap || (group - kFirstBitmap) % s.groupSpan != 0)
        return Damaged(s, DataIndexCheck::kBitmapPlace, group);
    Bitmap bitmap;
    bitmap.block.resize(static_cast<std::size_t>(s.blockSize));
    if (MacStatus status = MacFileReadAt(s.refNum, group, static_cast<int32_t>(s.blockSize), bitmap.block.data(),
                                         nullptr);
        status != kMacNoError)
        return status == kMacEndOfFile ? Damaged(s, DataIndexCheck::kBitmapPlace, group) : status;
    const int64_t present = PresentBlocks(s, group);
    int64_t free = 0;
    const uint8_t* bits = bitmap.Bits();
    for (std::size_t i = 0; i < bitmap.BitBytes(); ++i) free += std::popcount(bits[i]);
    if (free != bitmap.FreeCount()) return Damaged(s, DataIndexCheck::kBitmapCount, group);
    for (int64_t i = present; i < s.groupBlocks; ++i)
        if (bitmap.IsFree(i)) return Damaged(s, DataIndexCheck::kBitmapPastEnd, group);
    // The hints only speed the search up; they are kept exact from here on.
    bitmap.FixHints();
    *out = &s.bitmaps.emplace(group, std::move(bitmap)).first->second;
    return kMacNoError;
}

// Adds blocks to the free count of the header; kMacDiskFull when it cannot count them.
[[nodiscard]] MacStatus AddFreeBlocks(Store& s, int64_t blocks) {
    if (blocks > int64_t{UINT32_MAX} - s.header.freeBlocks) return kMacDiskFull;
    s.header.freeBlocks += static_cast<uint32_t>(blocks);
    return kMacNoError;
}

// Grows the last group by up to count blocks, not past its last possible block.
[[nodiscard]] MacStatus GrowLastGroup(Store& s, int64_t count) {
    if (count <= 0) return kMacNoError;
    int64_t groupEnd = 0, growth = 0, newEnd = 0;
    if (!CheckedAdd(s.header.lastBitmap, s.groupSpan, &groupEnd) || !CheckedMultiply(count, s.blockSize, &growth) ||
        !CheckedAdd(s.header.endOfFile, growth, &newEnd))
        return kMacDiskFull;
    newEnd = std::min(newEnd, groupEnd);
    count = (newEnd - s.header.endOfFile) / s.blockSize;
    if (count <= 0) return kMacNoError;
    Bitmap* bitmap = nullptr;
    if (MacStatus status = LoadBitmap(s, s.header.lastBitmap, &bitmap); status != kMacNoError) return status;
    if (s.header.freeBlocks > UINT32_MAX - count) return kMacDiskFull;
    if (MacStatus status = ExtendFile(s, newEnd); status != kMacNoError) return status;
    const int64_t present = PresentBlocks(s, s.header.lastBitmap);
    bitmap->SetBits(present, count, true);
    bitmap->SetFreeCount(bitmap->FreeCount() + static_cast<uint32_t>(count));
    bitmap->dirty = true;
    s.header.endOfFile = newEnd;
    s.header.freeBlocks += static_cast<uint32_t>(count);
    MarkHeaderDirty(s);
    return kMacNoError;
}

// First fit of count blocks in one group: the block index, or -1.
[[nodiscard]] MacStatus FindInGroup(Store& s, int64_t group, int64_t count, int64_t* index, Bitmap** bitmap) {
    *index = -1;
    if (MacStatus status = LoadBitmap(s, group, bitmap); status != kMacNoError) return status;
    if ((*bitmap)->FreeCount() >= count) *index = (*bitmap)->FindRun(count, PresentBlocks(s, group));
    return kMacNoError;
}

}  // namespace

MacStatus AddGroup(Store& s) {
    int64_t bitmapAddress = kFirstBitmap;
    if (s.header.lastBitmap != kNone && !CheckedAdd(s.header.lastBitmap, s.groupSpan, &bitmapAddress))
        return kMacDiskFull;
    const int64_t reserve = s.header.reserveBlocks;
    int64_t newEnd = 0;
    if (!CheckedAdd(bitmapAddress, (reserve + 1) * s.blockSize, &newEnd)) return kMacDiskFull;
    if (s.header.freeBlocks > UINT32_MAX - reserve) return kMacDiskFull;
    if (MacStatus status = ExtendFile(s, newEnd); status != kMacNoError) return status;
    Bitmap bitmap;
    bitmap.block.assign(static_cast<std::size_t>(s.blockSize), 0);
    bitmap.SetBits(0, reserve, true);
    bitmap.SetFreeCount(static_cast<uint32_t>(reserve));
    bitmap.dirty = true;
    s.bitmaps[bitmapAddress] = std::move(bitmap);
    if (s.header.firstBitmap == kNone) s.header.firstBitmap = bitmapAddress;
    if (s.header.searchBitmap == kNone) s.header.searchBitmap = bitmapAddress;
    s.header.lastBitmap = bitmapAddress;
    s.header.endOfFile = newEnd;
    s.header.freeBlocks += static_cast<uint32_t>(reserve);
    MarkHeaderDirty(s);
    return kMacNoError;
}

MacStatus ClaimBlocks(Store& s, int64_t* address, int64_t byteCount) {
    if (byteCount <= 0) return kMacBadParameter;
    const int64_t count = CeilDiv(byteCount, s.blockSize);
    if (count > s.groupBlocks) return kMacBadParameter;

    int64_t group = kNone, index = -1;
    Bitmap* bitmap = nullptr;
    if (s.header.freeBlocks >= count) {
        for (int64_t g = s.header.searchBitmap; g != kNone && g <= s.header.lastBitmap; g += s.groupSpan) {
            if (MacStatus status = FindInGroup(s, g, count, &index, &bitmap); status != kMacNoError) return status;
            if (bitmap->FreeCount() == 0 && g == s.header.searchBitmap) {
                s.header.searchBitmap = g + s.groupSpan;
                MarkHeaderDirty(s);
            }
            if (index >= 0) {
                group = g;
                break;
            }
        }
    }
    if (group == kNone) {
        if (MacStatus status = GrowLastGroup(s, count); status != kMacNoError) return status;
        if (MacStatus status = FindInGroup(s, s.header.lastBitmap, count, &index, &bitmap); status != kMacNoError)
            return status;
        if (index < 0) {
            if (MacStatus status = AddGroup(s); status != kMacNoError) return status;
            if (MacStatus status = GrowLastGroup(s, count - s.header.reserveBlocks); status != kMacNoError) return status;
            if (MacStatus status = FindInGroup(s, s.header.lastBitmap, count, &index, &bitmap); status != kMacNoError)
                return status;
        }
        if (index < 0) return kDataIndexNoRoom;
        group = s.header.lastBitmap;
    }
    // The header counts fewer free blocks than the group's bitmap shows.
    if (s.header.freeBlocks < count) return Damaged(s, DataIndexCheck::kFreeBlocks, kFreeBlocksAt);

    bitmap->SetBits(index, count, false);
    bitmap->SetFreeCount(bitmap->FreeCount() - static_cast<uint32_t>(count));
    bitmap->dirty = true;
    s.header.freeBlocks -= static_cast<uint32_t>(count);
    MarkHeaderDirty(s);
    const uint32_t left = bitmap->FreeCount();
    if (left < s.header.reserveBlocks) {
        if (MacStatus status = GrowLastGroup(s, s.header.reserveBlocks - left); status != kMacNoError) {
            // Give the run back, so that a failed allocation leaves the counts as they were.
            Bitmap* again = nullptr;
            if (LoadBitmap(s, group, &again) == kMacNoError) {
                again->SetBits(index, count, true);
                again->SetFreeCount(again->FreeCount() + static_cast<uint32_t>(count));
                s.header.freeBlocks += static_cast<uint32_t>(count);
            }
            return status;
        }
    }
    *address = group + (index + 1) * s.blockSize;
    return kMacNoError;
}

MacStatus ReleaseBlocks(Store& s, int64_t address, int64_t byteCount) {
    if (byteCount <= 0 || !IsRunInFile(s, address, byteCount)) return kMacBadParameter;
    const int64_t count = CeilDiv(byteCount, s.blockSize);
    const int64_t group = GroupOf(s, address);
    const int64_t index = (address - group) / s.blockSize - 1;
    Bitmap* bitmap = nullptr;
    if (MacStatus status = LoadBitmap(s, group, &bitmap); status != kMacNoError) return status;
    // A block released twice would be counted free twice.
    for (int64_t i = index; i < index + count; ++i)
        if (bitmap->IsFree(i)) return kMacBadParameter;
    if (MacStatus status = AddFreeBlocks(s, count); status != kMacNoError) return status;
    bitmap->SetBits(index, count, true);
    bitmap->SetFreeCount(bitmap->FreeCount() + static_cast<uint32_t>(count));
    bitmap->dirty = true;
    MarkHeaderDirty(s);
    if (s.header.searchBitmap > group) s.header.searchBitmap = group;
    return kMacNoError;
}

// Wholly free last groups go first, then the free blocks at the end of the last group.
MacStatus Shrink(Store& s) {
    const int64_t reserve = s.header.reserveBlocks;
    if (s.header.freeBlocks <= reserve) return kMacNoError;
    bool changed = false;
    Bitmap* bitmap = nullptr;
    while (s.header.lastBitmap != s.header.firstBitmap) {
        const int64_t last = s.header.lastBitmap;
        if (MacStatus status = LoadBitmap(s, last, &bitmap); status != kMacNoError) return status;
        const int64_t present = PresentBlocks(s, last);
        if (bitmap->FreeCount() != present || int64_t{s.header.freeBlocks} - present <= reserve) break;
        s.bitmaps.erase(last);
        s.header.endOfFile = last;
        s.header.lastBitmap = last - s.groupSpan;
        s.header.freeBlocks -= static_cast<uint32_t>(present);
        if (s.header.searchBitmap > s.header.lastBitmap) s.header.searchBitmap = s.header.lastBitmap;
        changed = true;
    }
    if (MacStatus status = LoadBitmap(s, s.header.lastBitmap, &bitmap); status != kMacNoError) return status;
    const int64_t present = PresentBlocks(s, s.header.lastBitmap);
    int64_t trailing = 0;
    while (trailing < present && bitmap->IsFree(present - 1 - trailing)) ++trailing;
    const int64_t cut = std::min(trailing, int64_t{s.header.freeBlocks} - reserve);
    if (cut > 0) {
        bitmap->SetBits(present - cut, cut, false);
        bitmap->SetFreeCount(bitmap->FreeCount() - static_cast<uint32_t>(cut));
        bitmap->dirty = true;
        s.header.endOfFile -= cut * s.blockSize;
        s.header.freeBlocks -= static_cast<uint32_t>(cut);
        changed = true;
    }
    if (!changed) return kMacNoError;
    MarkHeaderDirty(s);
    return CutFile(s, s.header.endOfFile);
}

// Opening ---------------------------------------------------------------------------------

namespace {

// The header's fields must describe a file of groups that its end lies in.
[[nodiscard]] MacStatus CheckHeader(Store& s, int64_t fileSize) {
    const DataIndexHeader& h = s.header;
    if (!SetGeometry(s, h.blockSize)) return Damaged(s, DataIndexCheck::kBlockSize, kBlockSizeAt);
    if (h.reserveBlocks > s.groupBlocks) return Damaged(s, DataIndexCheck::kReserveBlocks, kReserveBlocksAt);
    if (h.firstBitmap != kFirstBitmap) return Damaged(s, DataIndexCheck::kFirstBitmap, kFirstBitmapAt);
    if (h.lastBitmap < kFirstBitmap || (h.lastBitmap - kFirstBitmap) % s.groupSpan != 0 ||
        h.lastBitmap > std::numeric_limits<int64_t>::max() - s.groupSpan)
        return Damaged(s, DataIndexCheck::kLastBitmap, kLastBitmapAt);
    if (h.searchBitmap < kFirstBitmap || h.searchBitmap > h.lastBitmap + s.groupSpan ||
        (h.searchBitmap - kFirstBitmap) % s.groupSpan != 0)
        return Damaged(s, DataIndexCheck::kSearchBitmap, kSearchBitmapAt);
    if (h.endOfFile < h.lastBitmap + s.blockSize || h.endOfFile > h.lastBitmap + s.groupSpan ||
        (h.endOfFile - h.lastBitmap) % s.blockSize != 0)
        return Damaged(s, DataIndexCheck::kEndOfFile, kEndOfFileAt);
    const int64_t groups = (h.lastBitmap - kFirstBitmap) / s.groupSpan;
    if (h.freeBlocks > groups * s.groupBlocks + PresentBlocks(s, h.lastBitmap))
        return Damaged(s, DataIndexCheck::kFreeBlocks, kFreeBlocksAt);
    if (fileSize < h.endOfFile) return Damaged(s, DataIndexCheck::kFileLength, fileSize);
    return kMacNoError;
}

[[nodiscard]] MacStatus LoadTreeDefs(Store& s) {
    const int64_t count = s.header.treeCount;
    if (count == 0) return kMacNoError;
    const int64_t bytes = 4 + kTreeDefBytes * count;
    const int64_t at = s.header.treeDefsAddress;
    if (!IsRunInFile(s, at, bytes)) return Damaged(s, DataIndexCheck::kTreeDefsPlace, at);
    std::vector<uint8_t> record(static_cast<std::size_t>(bytes));
    if (MacStatus status = MacFileReadAt(s.refNum, at, static_cast<int32_t>(bytes), record.data(), nullptr);
        status != kMacNoError)
        return status == kMacEndOfFile ? Damaged(s, DataIndexCheck::kTreeDefsPlace, at) : status;
    if (ReadLe32(record.data()) != count) return Damaged(s, DataIndexCheck::kTreeDefsCount, at);
    for (int64_t t = 0; t < count; ++t) {
        const int64_t offset = 4 + kTreeDefBytes * t;
        const uint8_t* d = record.data() + offset;
        DataIndexTreeDef def;
        def.capacity = ReadLe16(d + kCapacityAt);
        def.keyLength = ReadLe16(d + kKeyLengthAt);
        def.root = ReadAddress(d + kRootAt);
        if ((def.capacity & 1) != 0 || (def.keyLength & 1) != 0 || !AddTree(s, def))
            return Damaged(s, DataIndexCheck::kTreeDef, at + offset);
        if (def.root != kNone && !IsRunInFile(s, def.root, s.geometry.back().nodeBytes))
            return Damaged(s, DataIndexCheck::kRootPlace, def.root);
    }
    return kMacNoError;
}

}  // namespace

MacStatus CheckHeaderSize(Store& s) {
    if (s.header.headerSize != kDataIndexHeaderSize) return Damaged(s, DataIndexCheck::kHeaderSize, kHeaderSizeAt);
    return kMacNoError;
}

MacStatus OpenStore(Store& s, const char16_t* path, uint8_t permission) {
    // One writer at a time: a second one would write its pages over the first one's.
    if (MacStatus status = MacFileOpenSoleWriter(path, permission, &s.refNum); status != kMacNoError) return status;
    uint8_t bytes[kDataIndexHeaderSize];
    if (MacStatus status = MacFileReadAt(s.refNum, 0, sizeof bytes, bytes, nullptr); status != kMacNoError)
        return status == kMacEndOfFile ? Damaged(s, DataIndexCheck::kHeaderLength, 0) : status;
    s.header = DecodeHeader(bytes);
    if (s.header.formatVersion != kDataIndexFormatVersion)
        return Damaged(s, DataIndexCheck::kFormatVersion, kFormatVersionAt);
    if (MacStatus status = CheckHeaderSize(s); status != kMacNoError) return status;
    if (s.header.treeCount > kDataIndexMaxTrees) return Damaged(s, DataIndexCheck::kTreeCount, kTreeCountAt);
    int64_t fileSize = 0;
    if (MacStatus status = MacFileSetPos(s.refNum, kMacFromEnd, 0); status != kMacNoError) return status;
    if (MacStatus status = MacFileGetPos(s.refNum, &fileSize); status != kMacNoError) return status;
    if (MacStatus status = CheckHeader(s, fileSize); status != kMacNoError) return status;
    s.physicalEnd = fileSize;
    s.zerosAhead = fileSize == s.header.endOfFile;
    s.header.headerDirty = 0;
    s.header.flushOnAllocate = 1;
    return LoadTreeDefs(s);
}

}  // namespace data_index
