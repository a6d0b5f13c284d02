// The data/index file's entry points: creating and opening a file, and the calls on an open
// one, each turning a failure to get memory into kMacOutOfMemory.
//
// The file is built in three layers, each in a private header and source of its own:
// data_index_format (the header, the groups and their bitmaps, the tree-definition record,
// the block allocator and the file's reads and writes), data_index_cache (the nodes kept in
// memory, and the writing of changed pages) and data_index_tree (the B-tree operations).
#include "datalink/engine/sources/data_index/data_index_file.h"

#include <cstring>
#include <memory>
#include <utility>

#include "datalink/engine/sources/data_index/data_index_cache.h"
#include "datalink/engine/sources/data_index/data_index_format.h"
#include "datalink/engine/sources/data_index/data_index_tree.h"
#include "datalink/engine/sources/data_index/data_index_walk.h"
#include "framework/base/mac_memory.h"
#include "framework/base/out_of_memory.h"

using namespace data_index;

struct DataIndexFile::State : Cache {
    TreeBuffers buffers;
};

// The state of an open file, for the calls on it below (the file keeps it to itself).
class DataIndexFileAccess {
public:
    static DataIndexFile::State& Of(DataIndexFile* file) { return file->Internal(); }
};

namespace {

using State = DataIndexFile::State;

State& StateOf(DataIndexFile* file) { return DataIndexFileAccess::Of(file); }

// The trees are in s already, and the new file is open.
[[nodiscard]] MacStatus InitialiseState(State& s) {
    if (MacStatus status = CutFile(s, 0); status != kMacNoError) return status;
    DataIndexHeader& h = s.header;
    h.formatVersion = kDataIndexFormatVersion;
    h.headerSize = kDataIndexHeaderSize;
    h.endOfFile = CeilDiv(kFirstBitmap, s.blockSize) * s.blockSize;
    h.flushOnAllocate = 1;
    if (MacStatus status = AddGroup(s); status != kMacNoError) return status;
    h.treeCount = static_cast<uint32_t>(s.trees.size());
    int64_t address = kNone;
    if (MacStatus status = AllocBlocks(s, &address, TreeDefsBytes(s)); status != kMacNoError) return status;
    h.treeDefsAddress = address;
    s.treeDefsDirty = true;
    MarkHeaderDirty(s);
    return FlushHeader(s);
}

// Runs a call on an open file; the nodes the call took out of memory are freed at its end.
template <typename Function>
[[nodiscard]] MacStatus Guarded(State& s, Function&& function) {
    const MacStatus status = CatchOutOfMemory(kMacOutOfMemory, function);
    s.released.clear();
    return status;
}

}  // namespace

int DataIndexCompareUtf16(const void* searchKey, const void* itemKey, int32_t keyLength) {
    const auto* a = static_cast<const char16_t*>(searchKey);
    const auto* b = static_cast<const char16_t*>(itemKey);
    for (int32_t i = 0; i < keyLength / 2; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0) return 0;
    }
    return 0;
}

const char* DataIndexCheckName(DataIndexCheck check) {
    switch (check) {
        case DataIndexCheck::kNone: return "none";
        case DataIndexCheck::kHeaderLength: return "header length";
        case DataIndexCheck::kFormatVersion: return "format version";
        case DataIndexCheck::kHeaderSize: return "header size";
        case DataIndexCheck::kBlockSize: return "block size";
        case DataIndexCheck::kFreeBlocks: return "free blocks";
        case DataIndexCheck::kReserveBlocks: return "reserve blocks";
        case DataIndexCheck::kEndOfFile: return "end of file";
        case DataIndexCheck::kFirstBitmap: return "first bitmap";
        case DataIndexCheck::kSearchBitmap: return "search bitmap";
        case DataIndexCheck::kLastBitmap: return "last bitmap";
        case DataIndexCheck::kTreeCount: return "tree count";
        case DataIndexCheck::kFileLength: return "file length";
        case DataIndexCheck::kTreeDefsPlace: return "tree definitions place";
        case DataIndexCheck::kTreeDefsCount: return "tree definitions count";
        case DataIndexCheck::kTreeDef: return "tree definition";
        case DataIndexCheck::kRootPlace: return "root place";
        case DataIndexCheck::kBitmapPlace: return "bitmap place";
        case DataIndexCheck::kBitmapCount: return "bitmap count";
        case DataIndexCheck::kBitmapPastEnd: return "bitmap past the end";
        case DataIndexCheck::kBitmapFreesNode: return "bitmap frees a node";
        case DataIndexCheck::kNodePlace: return "node place";
        case DataIndexCheck::kNodeCount: return "node count";
        case DataIndexCheck::kNodeChildren: return "node children";
        case DataIndexCheck::kNodeTree: return "node tree";
        case DataIndexCheck::kTreeDepth: return "tree depth";
    }
    return "unknown";
}

DataIndexFile::DataIndexFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
DataIndexFile::~DataIndexFile() = default;

const DataIndexHeader& DataIndexFile::Header() const { return state_->header; }
MacFileRefNum DataIndexFile::RefNum() const { return state_->refNum; }
int32_t DataIndexFile::BlocksPerGroup() const { return static_cast<int32_t>(state_->groupBlocks); }
int32_t DataIndexFile::TreeCount() const { return static_cast<int32_t>(state_->trees.size()); }
const DataIndexTreeDef* DataIndexFile::Tree(int32_t index) const {
    if (index < 0 || index >= TreeCount()) return nullptr;
    return &state_->trees[index];
}
void DataIndexFile::SetAppArea(const uint8_t (&area)[16]) {
    std::memcpy(state_->header.appArea, area, sizeof area);
    data_index::MarkHeaderDirty(*state_);
}
void DataIndexFile::SetReservedWords(const uint32_t (&words)[4]) {
    std::memcpy(state_->header.reserved, words, sizeof words);
    data_index::MarkHeaderDirty(*state_);
}
void DataIndexFile::SetFlushOnAllocate(bool flush) { state_->header.flushOnAllocate = flush ? 1 : 0; }
void DataIndexFile::MarkHeaderDirty() { data_index::MarkHeaderDirty(*state_); }
void DataIndexFile::SetCacheLimit(std::size_t bytes) { state_->cacheLimit = bytes; }
const DataIndexDamage& DataIndexFile::Damage() const { return state_->damage; }

MacStatus DataIndexCreate(const char16_t* path, uint32_t, uint32_t, DataIndexFile** file, int32_t blockSize,
                          int32_t reserveBlocks, const DataIndexTreeDef* trees, int32_t treeCount, bool deleteFirst) {
    if (file == nullptr || path == nullptr) return kMacBadParameter;
    *file = nullptr;
    return CatchOutOfMemory(kMacOutOfMemory, [&]() -> MacStatus {
        auto state = std::make_unique<State>();
        if (blockSize < 0 || !SetGeometry(*state, static_cast<uint32_t>(blockSize)) || reserveBlocks < 0 ||
            reserveBlocks > state->groupBlocks || trees == nullptr || treeCount < 0 || treeCount > kDataIndexMaxTrees)
            return kMacBadParameter;
        for (int32_t t = 0; t < treeCount; ++t) {
            DataIndexTreeDef def = trees[t];
            def.root = -1;
            if (!AddTree(*state, def)) return kMacBadParameter;
        }
        state->header.blockSize = static_cast<uint32_t>(blockSize);
        state->header.reserveBlocks = static_cast<uint32_t>(reserveBlocks);
        if (deleteFirst) {
            const MacStatus status = MacFileDelete(path);
            if (status != kMacNoError && status != kMacFileNotFound) return status;
        }
        // Made and opened in one step: no other run can take the file for its own meanwhile.
        if (MacStatus status = MacFileCreateAndOpen(path, &state->refNum); status != kMacNoError) {
            state->refNum = 0;
            return status;
        }
        const MacStatus status = InitialiseState(*state);
        if (status != kMacNoError) {
            // The failure of the initialisation is the one reported; the half-made file goes
            // as far as it can.
            if (state->refNum != 0) (void)MacFileClose(state->refNum);
            (void)MacFileDelete(path);
            return status;
        }
        *file = new DataIndexFile(std::move(state));
        return kMacNoError;
    });
}

MacStatus DataIndexOpen(const char16_t* path, uint8_t permission, DataIndexFile** file, DataIndexDamage* damage,
                        int64_t readAheadBytes) {
    if (damage != nullptr) *damage = DataIndexDamage{};
    if (file == nullptr || path == nullptr) return kMacBadParameter;
    *file = nullptr;
    return CatchOutOfMemory(kMacOutOfMemory, [&]() -> MacStatus {
        auto state = std::make_unique<State>();
        const MacStatus status = OpenStore(*state, path, permission);
        if (status != kMacNoError) {
            if (damage != nullptr) *damage = state->damage;
            // The file was only read; the failure of the open is the one reported.
            if (state->refNum != 0) (void)MacFileClose(state->refNum);
            return status;
        }
        if (readAheadBytes > 0) {
            const DataIndexDamage damageBefore = state->damage;
            // Without memory for them the nodes are read when they are reached; what the reading
            // ahead finds damaged is found again by the operation that reaches it.
            (void)CatchOutOfMemory([&] { ReadUpperLevels(*state, readAheadBytes); });
            state->damage = damageBefore;
        }
        *file = new DataIndexFile(std::move(state));
        return kMacNoError;
    });
}

MacStatus DataIndexClose(DataIndexFile* file) {
    if (file == nullptr) return kMacBadParameter;
    const MacStatus flushed = Guarded(StateOf(file), [&] { return FlushHeader(StateOf(file)); });
    const MacStatus closed = MacFileClose(file->RefNum());
    delete file;
    return closed != kMacNoError ? closed : flushed;
}

MacStatus DataIndexFlushHeader(DataIndexFile* file) {
    if (file == nullptr) return kMacBadParameter;
    return Guarded(StateOf(file), [&] { return FlushHeader(StateOf(file)); });
}

MacStatus DataIndexAllocBlocks(DataIndexFile* file, int64_t* address, int64_t byteCount) {
    if (file == nullptr || address == nullptr) return kMacBadParameter;
    return Guarded(StateOf(file), [&] {
        int64_t found = kNone;
        const MacStatus status = AllocBlocks(StateOf(file), &found, byteCount);
        if (status == kMacNoError) *address = found;
        return status;
    });
}

MacStatus DataIndexFreeBlocks(DataIndexFile* file, int64_t address, int64_t byteCount) {
    if (file == nullptr) return kMacBadParameter;
    return Guarded(StateOf(file), [&] { return FreeBlocks(StateOf(file), address, byteCount); });
}

MacStatus DataIndexAccess(int16_t* code, DataIndexFile* file, int32_t tree, int64_t* data, void** key,
                          int32_t keyLength, DataIndexCompareFunction compare) {
    if (code == nullptr) return kMacBadParameter;
    const int16_t operation = *code;
    *code = kDataIndexFailed;
    if (operation < kDataIndexInsertKey || operation > kDataIndexDeletePair || file == nullptr || data == nullptr ||
        key == nullptr || *key == nullptr || keyLength < 0 || compare == nullptr || tree < 0 ||
        tree >= file->TreeCount())
        return kMacBadParameter;
    State& s = StateOf(file);
    return Guarded(s, [&]() -> MacStatus {
        // The caller's data and key change only when the whole call succeeds.
        int16_t outcome = kDataIndexFailed;
        int64_t found = *data;
        void* foundKey = nullptr;
        MacStatus result = AccessTree(s, s.buffers, operation, tree, *key, keyLength, compare, &found, &foundKey, &outcome);
        if (result == kMacNoError && s.header.flushOnAllocate != 0) result = WriteChangedPages(s);
        if (result == kMacNoError) result = TrimCache(s);
        if (result != kMacNoError) {
            DisposeMacPtr(foundKey);
            return result;
        }
        *code = outcome;
        *data = found;
        if (foundKey != nullptr) *key = foundKey;
        return kMacNoError;
    });
}

namespace {

// The caller's array as a source.
class ArraySource final : public DataIndexItemSource {
public:
    explicit ArraySource(const DataIndexBuildItem* items) : next_(items) {}
    MacStatus Next(DataIndexBuildItem* item) override {
        *item = *next_++;
        return kMacNoError;
    }

private:
    const DataIndexBuildItem* next_;
};

MacStatus BuildFrom(DataIndexFile* file, int32_t tree, const DataIndexBuildItem* array, DataIndexItemSource* items,
                    int64_t count, DataIndexCompareFunction compare, int64_t* failedItem) {
    int64_t failed = -1;
    if (failedItem != nullptr) *failedItem = -1;
    if (file == nullptr || compare == nullptr || tree < 0 || tree >= file->TreeCount() || count < 0 ||
        (items == nullptr && array == nullptr && count > 0))
        return kMacBadParameter;
    State& s = StateOf(file);
    return Guarded(s, [&]() -> MacStatus {
        // The nodes' blocks are claimed one after another; the bitmaps and the header are
        // written once, at the end.
        if (s.trees[static_cast<std::size_t>(tree)].root != kNone) return kMacBadParameter;
        // An array is checked whole first, so that items out of order change nothing.
        if (array != nullptr && !ItemsInOrder(s, s.buffers, tree, array, count, compare)) return kMacBadParameter;
        ArraySource arraySource(array);
        DataIndexItemSource& source = items != nullptr ? *items : arraySource;
        const uint8_t flush = s.header.flushOnAllocate;
        s.header.flushOnAllocate = 0;
        MacStatus status = BuildTree(s, s.buffers, tree, source, count, compare, array == nullptr, &failed);
        s.header.flushOnAllocate = flush;
        if (failedItem != nullptr) *failedItem = failed;
        if (status != kMacNoError) return status;
        return flush != 0 ? FlushHeader(s) : TrimCache(s);
    });
}

}  // namespace

MacStatus DataIndexBuildTree(DataIndexFile* file, int32_t tree, const DataIndexBuildItem* items, int64_t count,
                             DataIndexCompareFunction compare, int64_t* failedItem) {
    if (items == nullptr && count > 0) return kMacBadParameter;
    static const DataIndexBuildItem kNoItems{};
    return BuildFrom(file, tree, items != nullptr ? items : &kNoItems, nullptr, count, compare, failedItem);
}

MacStatus DataIndexBuildTreeFrom(DataIndexFile* file, int32_t tree, DataIndexItemSource& items, int64_t count,
                                 DataIndexCompareFunction compare, int64_t* failedItem) {
    return BuildFrom(file, tree, nullptr, &items, count, compare, failedItem);
}

MacStatus DataIndexWalk(DataIndexFile* file, int32_t tree, const DataIndexVisit& visit) {
    if (file == nullptr || !visit || tree < 0 || tree >= file->TreeCount()) return kMacBadParameter;
    State& s = StateOf(file);
    return Guarded(s, [&] { return WalkTree(s, tree, visit); });
}
