// The data/index file's bytes and blocks, below the nodes kept in memory: the header, the
// groups of blocks with their bitmaps, the tree-definition record, the block allocator, and
// the reads and writes of the file. Private to the data/index file; the byte tables are in
// data_index_format.cpp, beside the code that reads and writes them.
//
// Everything here works on a Store, the part of an open file that knows nothing of nodes.
// The allocator claims and releases runs, growing and cutting the file, but writes no page;
// the layer above (data_index_cache.h) writes the pages it keeps and the header after an
// allocation or a release while flushOnAllocate is set, and forgets the nodes whose blocks
// were released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "datalink/engine/sources/data_index/data_index_file.h"
#include "framework/base/byte_order.h"

namespace data_index {

inline constexpr int64_t kFirstBitmap = kDataIndexHeaderSize;
inline constexpr int64_t kNone = -1;
inline constexpr int kTreeDefBytes = 14;
// A node's size: its count and leftmost child, then per item a child, a data value and the key
// (the node's byte table: data_index_cache.cpp).
inline constexpr int kNodeHeaderBytes = 10;
inline constexpr int kItemFixedBytes = 16;

inline int64_t CeilDiv(int64_t a, int64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// memcpy, which must not be handed a null pointer even for no bytes.
inline void CopyBytes(void* to, const void* from, std::size_t count) {
    if (count > 0) std::memcpy(to, from, count);
}

// One tree's sizes: items per node and half of it, the key length, the bytes of a node and of
// the block run that holds one.
struct TreeGeometry {
    int32_t capacity;
    int32_t half;
    int32_t keyLength;
    int64_t nodeBytes;
    int64_t runBytes;
};

// A group's bitmap block as it is in the file (its byte table: data_index_format.cpp), with
// the operations of the allocator on its bits.
struct Bitmap {
    std::vector<uint8_t> block;
    bool dirty = false;

    uint8_t* Bits() { return block.data() + 8; }
    std::size_t BitBytes() const { return block.size() - 8; }
    uint32_t FreeCount() const { return ReadLe32(block.data()); }
    void SetFreeCount(uint32_t count) { WriteLe32(block.data(), count); }
    bool IsFree(int64_t i) const { return (block[8 + i / 8] >> (i % 8)) & 1; }
    void SetBit(int64_t i, bool free) {
        uint8_t& byte = block[8 + i / 8];
        const auto mask = static_cast<uint8_t>(1u << (i % 8));
        byte = free ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    }
    // Marks count blocks from first free or in use, and keeps the hints exact.
    void SetBits(int64_t first, int64_t count, bool free);
    // Sets the first-free and last-free byte hints from the bits.
    void FixHints();
    // The first run of count free blocks below present, from the first-free hint; -1 when none.
    int64_t FindRun(int64_t count, int64_t present) const;
};

// The part of an open data/index file below its nodes: the header and the geometry it gives,
// the trees' definitions, the bitmaps in memory, and the file with its read-ahead.
struct Store {
    DataIndexHeader header;
    MacFileRefNum refNum = 0;
    int64_t blockSize = 0;
    int64_t groupBlocks = 0;  // G
    int64_t groupSpan = 0;    // (G + 1) * blockSize
    std::vector<DataIndexTreeDef> trees;
    std::vector<TreeGeometry> geometry;
    int64_t largestRun = 0;
    bool treeDefsDirty = false;
    std::unordered_map<int64_t, Bitmap> bitmaps;
    // The file's length as set here, which runs ahead of endOfFile while pages are kept in
    // memory; zerosAhead: the bytes past endOfFile are zeros (false for a file found longer
    // than its header says).
    int64_t physicalEnd = 0;
    bool zerosAhead = true;
    std::vector<uint8_t> ioBuffer;
    // Chunks of the file read ahead for the nodes, by their address, oldest first in order.
    std::unordered_map<int64_t, std::vector<uint8_t>> chunks;
    std::deque<int64_t> chunkOrder;
    // Where the file was last found damaged.
    DataIndexDamage damage;
};

// Records where the file was found damaged: which check failed and at which address (a header
// field's offset, or the address of the page that failed the check). Gives kDataIndexDamaged.
[[nodiscard]] MacStatus Damaged(Store& s, DataIndexCheck check, int64_t address);

inline void MarkHeaderDirty(Store& s) { s.header.headerDirty = 1; }

// Geometry -------------------------------------------------------------------------------

// Sets G and the group span of a block size; false for a block size outside 9 to 16388.
[[nodiscard]] bool SetGeometry(Store& s, uint32_t blockSize);
// Rounds a tree's capacity and key length up to even and works out its node size; false for
// a definition outside the limits or whose node does not fit in one group.
[[nodiscard]] bool AddTree(Store& s, DataIndexTreeDef def);
int64_t TreeDefsBytes(const Store& s);

// The group holding an address past the first bitmap.
inline int64_t GroupOf(const Store& s, int64_t address) {
    return kFirstBitmap + (address - kFirstBitmap) / s.groupSpan * s.groupSpan;
}

// Data blocks that exist in a group: G, or fewer in the last group.
inline int64_t PresentBlocks(const Store& s, int64_t group) {
    if (group != s.header.lastBitmap) return s.groupBlocks;
    return (s.header.endOfFile - group) / s.blockSize - 1;
}

// True when [address, address + bytes) is a run of data blocks inside one group below the end
// of the file.
bool IsRunInFile(const Store& s, int64_t address, int64_t bytes);

// The header and the tree-definition record ------------------------------------------------

void EncodeHeader(const DataIndexHeader& h, uint8_t* p);
DataIndexHeader DecodeHeader(const uint8_t* p);
// The record of the trees in s, in a run of runBytes.
void EncodeTreeDefs(const Store& s, uint8_t* p, int64_t runBytes);
// kDataIndexDamaged unless the header in memory says it is 96 bytes long.
[[nodiscard]] MacStatus CheckHeaderSize(Store& s);
// Opens the file, reads and checks the header and loads the tree definitions.
[[nodiscard]] MacStatus OpenStore(Store& s, const char16_t* path, uint8_t permission);

// The file ---------------------------------------------------------------------------------

// The bytes of a node that is not in memory, valid until the next read or write.
[[nodiscard]] MacStatus ReadPage(Store& s, int64_t address, int64_t bytes, const uint8_t** out);
// Writes pages that follow one another, after dropping what was read ahead.
[[nodiscard]] MacStatus WritePages(Store& s, int64_t address, int32_t bytes, const uint8_t* pages);
// Writes the header when it is dirty.
[[nodiscard]] MacStatus WriteHeader(Store& s);
// Sets the end of the file.
[[nodiscard]] MacStatus CutFile(Store& s, int64_t end);

// The allocator ----------------------------------------------------------------------------

// A new group after the last one (at 96 for the first), with reserveBlocks free blocks.
[[nodiscard]] MacStatus AddGroup(Store& s);
// Claims a run of ceil(byteCount / blockSize) blocks inside one group, first fit from
// searchBitmap, growing the file when no group has room; its address in *address.
[[nodiscard]] MacStatus ClaimBlocks(Store& s, int64_t* address, int64_t byteCount);
// Marks a run given by ClaimBlocks free again. Nothing changes when it fails.
[[nodiscard]] MacStatus ReleaseBlocks(Store& s, int64_t address, int64_t byteCount);
// Gives free blocks at the end of the file back, keeping reserveBlocks free.
[[nodiscard]] MacStatus Shrink(Store& s);

}  // namespace data_index
