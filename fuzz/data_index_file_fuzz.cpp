// Fuzz target: opening and using a damaged data/index file. Any bytes must give a status
// (kDataIndexDamaged for a damaged file, with the check that found the damage), never a crash
// or a read out of bounds. An opened file is walked both ways (item by item, and node by node
// with DataIndexWalk), searched, changed and closed, with pages written as they change or kept
// until the close as the input's last byte chooses.
// Seeds: fuzz/corpus/data_index_file (small files of one tree, and the forms a crash leaves:
// empty, zero-filled, random bytes, half a header).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "datalink/engine/sources/data_index/data_index_file.h"
#include "framework/base/mac_memory.h"
#include "framework/files/mac_files.h"
#include "host/win/win_sandbox.h"

namespace {

// Damage is never reported without saying which check found it.
MacStatus Checked(MacStatus status, const DataIndexDamage& damage) {
    if (status == kDataIndexDamaged && damage.check == DataIndexCheck::kNone) std::abort();
    return status;
}

// One call; its outcome, kDataIndexFailed when it failed. The key the call found replaces the
// given one.
int16_t Access(DataIndexFile* file, int16_t code, std::u16string& key, int64_t data = 0) {
    void* pointer = key.data();
    // The outcome is the code; the status only has to say where damage was found.
    (void)Checked(DataIndexAccess(&code, file, 0, &data, &pointer, static_cast<int32_t>((key.size() + 1) * 2),
                                  DataIndexCompareUtf16),
                  file->Damage());
    if (pointer != key.data()) {
        key = static_cast<const char16_t*>(pointer);
        DisposeMacPtr(pointer);
    }
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static WinSandbox* sandbox = new WinSandbox();
    std::ofstream(sandbox->Posix("fuzz.x"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    DataIndexFile* file = nullptr;
    DataIndexDamage damage;
    if (Checked(DataIndexOpen(sandbox->Win(u"fuzz.x").c_str(), kMacPermissionWrite, &file, &damage), damage) != 0)
        return 0;
    if (size > 0) file->SetFlushOnAllocate((data[size - 1] & 1) != 0);

    std::u16string key;
    for (int i = 0; i < 200 && Access(file, kDataIndexNextKey, key) == kDataIndexFound; ++i) {
    }
    key = u"\xFFFF";
    for (int i = 0; i < 200 && Access(file, kDataIndexPreviousKey, key) == kDataIndexFound; ++i) {
    }
    // The whole walk, as far as 200 items, before and after the changes below.
    int walked = 0;
    // Damage may stop the walk; it only has to say where it was found.
    (void)Checked(DataIndexWalk(file, 0, [&](const void*, int64_t) { return ++walked < 200; }), file->Damage());
    // Changing a tree of huge nodes only makes the target slow.
    const DataIndexTreeDef* tree = file->Tree(0);
    if (tree != nullptr && int64_t{tree->capacity} * tree->keyLength <= (1 << 16)) {
        for (char16_t c = u'a'; c <= u'z'; ++c) {
            key = std::u16string(1, c);
            if (Access(file, c % 3 == 0 ? kDataIndexDeleteKey : kDataIndexInsertKey, key, c) == kDataIndexFailed) break;
        }
        key = u"m";
        // Found or not, on a damaged file either is right.
        (void)Access(file, kDataIndexFind, key);
    }
    walked = 0;
    // As above, after the changes.
    (void)Checked(DataIndexWalk(file, 0, [&](const void*, int64_t) { return ++walked < 200; }), file->Damage());
    int64_t address = 0;
    // Damage may refuse the blocks; it only has to say where it was found. A close that fails on a
    // damaged file is no finding.
    if (file->Header().blockSize <= 4096 &&
        Checked(DataIndexAllocBlocks(file, &address, 100), file->Damage()) == kMacNoError)
        (void)Checked(DataIndexFreeBlocks(file, address, 100), file->Damage());
    (void)DataIndexClose(file);
    return 0;
}
