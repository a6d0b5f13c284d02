// The data/index file: one file that holds a block allocator and any number of B-trees of
// fixed-length keys, each key carrying one 64-bit data value.
//
// The snapshot source keeps one beside each snapshot: a tree maps record keys to the places of
// their records, and the records themselves may live in the same file as block runs, read and
// written with MacFileRead and MacFileWrite at their addresses through RefNum(). The byte
// layout of the header, the groups and their bitmaps and the tree definitions is documented in
// data_index_format.cpp, that of the nodes in data_index_cache.cpp, where they are read and
// written. All numbers in the file are little-endian; addresses are byte offsets from the
// start of the file, -1 meaning none.
//
// Every operation returns a MacStatus: 0, a status of the file layer, or kDataIndexDamaged
// for a file that is not a data/index file or whose content fails its checks. Everything read
// from the file is checked before it is used (header fields, tree definitions, bitmap counts,
// node item counts and child addresses against the end of the file), so a damaged file
// answers kDataIndexDamaged and never makes an operation read or write out of bounds. Each
// such answer records where the damage was found, as the check that failed and the address it
// failed at (DataIndexDamage): an open file keeps it in Damage(), and a failed open hands it
// to the caller of DataIndexOpen.
//
// Pages (nodes, bitmap blocks, the tree-definition record) are cached in memory. While the
// header's flushOnAllocate is 1 (after create and open) every changed page reaches the disk
// before the operation that changed it returns, and the header after every allocation and
// release. A user who clears it (the snapshot source does while building an index) lets
// changed pages and the header stay in memory until DataIndexFlushHeader or DataIndexClose,
// or until the cache outgrows its limit; a failed write is then reported by the call that
// made it.
//
// One thread at a time: calls are not re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/base/mac_status.h"
#include "framework/files/mac_files.h"

// A file that is not a data/index file, or whose content is damaged. A value of its own, apart
// from the statuses of the file layer.
inline constexpr MacStatus kDataIndexDamaged = -1800;
// An allocation that found no room and met no other failure.
inline constexpr MacStatus kDataIndexNoRoom = -1;

inline constexpr int16_t kDataIndexFormatVersion = 3;
inline constexpr uint32_t kDataIndexHeaderSize = 96;
inline constexpr int32_t kDataIndexMinBlockSize = 9;
inline constexpr int32_t kDataIndexMaxBlockSize = 16388;
inline constexpr int32_t kDataIndexMaxTrees = 1000;
// Largest capacity and key length of a tree (both are rounded up to even).
inline constexpr int32_t kDataIndexMaxTreeField = 16388;

// Operation codes of DataIndexAccess, and the outcomes written back into the code.
inline constexpr int16_t kDataIndexInsertKey = 0;       // keys unique
inline constexpr int16_t kDataIndexInsertPair = 1;      // (key, data) pairs unique
inline constexpr int16_t kDataIndexFind = 2;
inline constexpr int16_t kDataIndexNextKey = 3;         // first item whose key is greater
inline constexpr int16_t kDataIndexPreviousKey = 4;     // last item whose key is smaller
inline constexpr int16_t kDataIndexNextItem = 5;        // after (key, data)
inline constexpr int16_t kDataIndexPreviousItem = 6;    // before (key, data)
inline constexpr int16_t kDataIndexDeleteKey = 7;
inline constexpr int16_t kDataIndexDeletePair = 8;
inline constexpr int16_t kDataIndexInserted = 9;
inline constexpr int16_t kDataIndexDeleted = 10;
inline constexpr int16_t kDataIndexFound = 11;
inline constexpr int16_t kDataIndexNotFound = 12;
inline constexpr int16_t kDataIndexFailed = 13;  // the status says why

// The caller's order of keys: negative, 0 or positive as the search key sorts before, with or
// after the item key. Both keys are keyLength bytes, each followed by two zero bytes, so a
// comparison of NUL-terminated UTF-16 keys stops inside them even when a key fills its length.
using DataIndexCompareFunction = int (*)(const void* searchKey, const void* itemKey, int32_t keyLength);

// The exact order of NUL-terminated UTF-16 keys: unit by unit, as unsigned 16-bit numbers, up
// to the first NUL or keyLength / 2 units.
int DataIndexCompareUtf16(const void* searchKey, const void* itemKey, int32_t keyLength);

// The checks that find a file damaged. The address of a damage report (DataIndexDamage) is the
// offset of the header field that failed, or the address of the page that failed (a bitmap
// block, the tree-definition record or one of its definitions, a node), or for a page that
// cannot be where it is looked for, the address it was looked for at.
enum class DataIndexCheck : uint8_t {
    kNone,
    kHeaderLength,     // the file ends inside the header (0)
    kFormatVersion,    // formatVersion is not 3 (0)
    kHeaderSize,       // headerSize is not 96 (4)
    kBlockSize,        // blockSize is outside 9 to 16388 (8)
    kFreeBlocks,       // freeBlocks is more than the groups hold, or less than a bitmap shows (12)
    kReserveBlocks,    // reserveBlocks is above G (16)
    kEndOfFile,        // endOfFile does not end a block of the last group (20)
    kFirstBitmap,      // firstBitmap is not 96 (28)
    kSearchBitmap,     // searchBitmap is not a group's bitmap or the one after the last (36)
    kLastBitmap,       // lastBitmap is not a group's bitmap (44)
    kTreeCount,        // treeCount is above 1000 (52)
    kFileLength,       // the file ends before endOfFile (the file's length)
    kTreeDefsPlace,    // the tree-definition record is not a block run inside the file
    kTreeDefsCount,    // the record counts other trees than the header
    kTreeDef,          // a tree's capacity or key length is odd or out of range, or its node
                       // does not fit in a group (the definition)
    kRootPlace,        // a root is not a block run inside the file
    kBitmapPlace,      // a bitmap block is not where a group's bitmap is, or the file ends in it
    kBitmapCount,      // a bitmap's free count is not the number of its free bits
    kBitmapPastEnd,    // a bitmap marks a block past the end of the file free
    kBitmapFreesNode,  // a bitmap gave out blocks that a node holds
    kNodePlace,        // a node is not a block run inside the file
    kNodeCount,        // a node's item count is outside its bounds
    kNodeChildren,     // a node's items have children and no children both
    kNodeTree,         // a node is reached from two trees
    kTreeDepth,        // a walk down a tree goes deeper than a sound tree can (a cycle); the
                       // node it would have read next
};

// The check's name for tests and the log ("none" for kNone).
const char* DataIndexCheckName(DataIndexCheck check);

// Where a file was found damaged: the check that failed and its address (-1 with kNone).
struct DataIndexDamage {
    DataIndexCheck check = DataIndexCheck::kNone;
    int64_t address = -1;
};

// One tree: items per node (even) and key length in bytes (even); root -1 while it is empty.
struct DataIndexTreeDef {
    uint16_t reserved = 0;
    uint16_t capacity = 0;
    uint16_t keyLength = 0;
    int64_t root = -1;
};

// The 96-byte header as it is held in memory (its byte layout: data_index_format.cpp).
struct DataIndexHeader {
    uint16_t formatVersion = 0;
    uint8_t headerDirty = 0;
    uint8_t flushOnAllocate = 0;
    uint32_t headerSize = 0;
    uint32_t blockSize = 0;
    uint32_t freeBlocks = 0;
    uint32_t reserveBlocks = 0;
    int64_t endOfFile = 0;
    int64_t firstBitmap = -1;
    int64_t searchBitmap = -1;
    int64_t lastBitmap = -1;
    uint32_t treeCount = 0;
    int64_t treeDefsAddress = -1;
    uint32_t reserved[4] = {};
    uint8_t appArea[16] = {};
};

// An open data/index file, made by DataIndexCreate or DataIndexOpen and freed by
// DataIndexClose.
class DataIndexFile {
public:
    struct State;

    explicit DataIndexFile(std::unique_ptr<State> state);
    ~DataIndexFile();
    DataIndexFile(const DataIndexFile&) = delete;
    DataIndexFile& operator=(const DataIndexFile&) = delete;

    const DataIndexHeader& Header() const;
    // The file's reference number, for records kept in the file as block runs.
    MacFileRefNum RefNum() const;
    // G: the data blocks of one group.
    int32_t BlocksPerGroup() const;
    int32_t TreeCount() const;
    // The definition of a tree (capacity, key length, root); null outside 0 to TreeCount() - 1.
    const DataIndexTreeDef* Tree(int32_t index) const;

    // The 16 bytes at header offset 80 that belong to the file's user; setting them marks the
    // header dirty.
    void SetAppArea(const uint8_t (&area)[16]);
    // The four words at header offset 64, which the file leaves to its user as well: kept as
    // they were read (0 in a new file); setting them marks the header dirty.
    void SetReservedWords(const uint32_t (&words)[4]);
    // Clearing it keeps changed pages and the header in memory until a flush (see above).
    void SetFlushOnAllocate(bool flush);
    // Marks the header dirty, so that the next flush writes it.
    void MarkHeaderDirty();
    // The memory that nodes kept in memory may take (128 MiB unless set). Past it, at the end
    // of an operation, changed nodes are written and the least used ones dropped.
    void SetCacheLimit(std::size_t bytes);
    // Where the file was found damaged by the last call that answered kDataIndexDamaged; check
    // kNone while none has.
    const DataIndexDamage& Damage() const;

private:
    // The calls on an open file below reach its state through this, and nothing else does.
    friend class DataIndexFileAccess;
    State& Internal() { return *state_; }

    std::unique_ptr<State> state_;
};

// Creates the file (deleting an existing one first when deleteFirst is set; a failing delete
// is returned) and initialises it: the header, the first group and the tree-definition record.
// kMacBadParameter for a block size outside 9 to 16388, reserveBlocks above G, trees null or
// more than 1000 of them, or a tree whose capacity or key length is outside 1 to 16388 or
// whose node does not fit in one group. When initialisation fails the file is deleted again.
// The creator and type codes have no effect on this platform.
[[nodiscard]] MacStatus DataIndexCreate(const char16_t* path, uint32_t creator, uint32_t fileType,
                                        DataIndexFile** file, int32_t blockSize, int32_t reserveBlocks,
                                        const DataIndexTreeDef* trees, int32_t treeCount, bool deleteFirst);

// The bytes of the file that opening reads ahead unless told otherwise: the upper levels of the
// trees of a file of a million keys.
inline constexpr int64_t kDataIndexReadAheadBytes = int64_t{2} << 20;

// Opens with a permission of the file layer (1 read, 2 read and write), reads and checks the
// header and loads the tree definitions. kDataIndexDamaged for a header that is not a
// data/index header, a damaged header or tree-definition record, or a file shorter than its
// header says; then *damage (when given) says where, else it is set to no damage.
// Then the upper levels of the trees are read into memory, from each root down, while the
// next level's nodes fit in what is left of readAheadBytes, with few reads: the first
// look-ups read only the levels below. Reading ahead never makes the open fail: a node that
// cannot be read or is damaged is read and reported by the operation that reaches it.
[[nodiscard]] MacStatus DataIndexOpen(const char16_t* path, uint8_t permission, DataIndexFile** file,
                                      DataIndexDamage* damage = nullptr,
                                      int64_t readAheadBytes = kDataIndexReadAheadBytes);

// Writes what is pending (DataIndexFlushHeader), closes and frees the file, also when
// something failed: the close status when the close failed, else the flush status (a damage
// report of the flush goes with the file).
[[nodiscard]] MacStatus DataIndexClose(DataIndexFile* file);

// Writes the changed pages, then the header when it is dirty. kMacBadParameter without a
// file; kDataIndexDamaged when headerSize is not 96.
[[nodiscard]] MacStatus DataIndexFlushHeader(DataIndexFile* file);

// A run of ceil(byteCount / blockSize) consecutive blocks inside one group; its address.
// kMacBadParameter for 0 bytes or more than one group; kMacDiskFull when the file would grow
// past the largest 64-bit offset; kDataIndexNoRoom when no room was found for another reason.
[[nodiscard]] MacStatus DataIndexAllocBlocks(DataIndexFile* file, int64_t* address, int64_t byteCount);

// Releases a run given by DataIndexAllocBlocks, then gives free blocks at the end of the file
// back. kMacBadParameter for a run that is not inside one group below the end of the file,
// not on block boundaries, or holds a block that is already free.
[[nodiscard]] MacStatus DataIndexFreeBlocks(DataIndexFile* file, int64_t address, int64_t byteCount);

// One operation on a tree. The code goes in and the outcome comes back in it; the key is the
// caller's keyLength bytes, zero-filled (or cut) to the tree's key length. Codes 3 to 6 put
// the found key in a new block of the tree's key length (plus two zero bytes) in *key, which
// the caller frees with DisposeMacPtr; the block the caller passed stays the caller's. A
// failure gives the outcome kDataIndexFailed with its status; kMacBadParameter for a code
// outside 0 to 8, a null key, data or compare function, no file, or a tree index out of range.
[[nodiscard]] MacStatus DataIndexAccess(int16_t* code, DataIndexFile* file, int32_t tree, int64_t* data, void** key,
                                        int32_t keyLength, DataIndexCompareFunction compare);

// What DataIndexWalk hands over for each item: its key (the tree's key length, zero-filled,
// valid during the call) and its data value; false stops the walk.
using DataIndexVisit = std::function<bool(const void* key, int64_t data)>;

// Hands over every item of a tree in ascending order, reading each node once: the walk of
// code 3 from the empty key without its search from the root for every item. The items come
// as the nodes hold them; a caller that relies on their order checks it. A node that fails its
// checks gives kDataIndexDamaged; kMacBadParameter for no file or a tree index out of range.
[[nodiscard]] MacStatus DataIndexWalk(DataIndexFile* file, int32_t tree, const DataIndexVisit& visit);

// One item of DataIndexBuildTree: the caller's key of keyLength bytes (zero-filled or cut to
// the tree's key length, as with DataIndexAccess) and its data value.
struct DataIndexBuildItem {
    const void* key = nullptr;
    int32_t keyLength = 0;
    int64_t data = 0;
};

// Fills an empty tree with count items at once, bottom-up: the leaves first, then each level
// above them, every level's nodes in ascending addresses as far as the allocator gives them so,
// each node as full as the level allows while every node but the root holds at least half the
// capacity. The items must be in ascending order of the compare function, and for equal keys
// in ascending order of their data; no two may be the same pair. The tree that results is
// found, walked and changed by DataIndexAccess as one built by insertion. kMacBadParameter for
// no file or compare function, a tree index out of range, a tree that is not empty, null items
// with a count above 0, or items out of order (nothing changes then). The blocks of all nodes
// are claimed before the first is written, and each node is written as soon as it is complete,
// none kept in memory: a build's memory does not grow with its items. A failure while the
// nodes are claimed or written leaves the tree empty and gives their blocks back; a failing
// flush after them (while flushOnAllocate is set) is reported as that of any other change is,
// the tree staying. When a node's blocks could not be had, *failedItem (when given) is the
// position among the items of the first item it was to hold; else -1.
[[nodiscard]] MacStatus DataIndexBuildTree(DataIndexFile* file, int32_t tree, const DataIndexBuildItem* items,
                                           int64_t count, DataIndexCompareFunction compare,
                                           int64_t* failedItem = nullptr);

// The items of DataIndexBuildTreeFrom, handed over one at a time in order.
class DataIndexItemSource {
public:
    virtual ~DataIndexItemSource() = default;
    // The next item in *item, its key valid until the next call: kMacNoError, or the source's
    // failure, which ends the build with it.
    [[nodiscard]] virtual MacStatus Next(DataIndexBuildItem* item) = 0;
};

// DataIndexBuildTree with the items pulled from a source, exactly count of them, so that they
// need not all be in memory at once. Items found out of order (kMacBadParameter) or a failing
// source end the build as any failure does: the tree empty, the blocks given back.
[[nodiscard]] MacStatus DataIndexBuildTreeFrom(DataIndexFile* file, int32_t tree, DataIndexItemSource& items,
                                               int64_t count, DataIndexCompareFunction compare,
                                               int64_t* failedItem = nullptr);
