// The table of open data sources, and closing them.
#include "datalink/engine/sources/common/data_source.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/resources/string_lists.h"
#include "framework/files/file_replacement.h"

namespace {

// The kinds' slots, then the private run slot.
std::array<DataSource*, kDataSourceSlots + 1>& OpenDataSources() {
    static std::array<DataSource*, kDataSourceSlots + 1> slots{};
    return slots;
}

// The upper bound is inclusive because the private run slot is the last element of the table.
bool IsSlot(int32_t slot) { return slot >= 0 && slot <= kPrivateRunSlot; }

// The kinds that have a name and never a source: an empty value for every key, and a write
// that changes nothing.
const DataSourceOps kNameOnlyOps = {
    [](DataSource&, const DataDescriptor&, const DataSourceFieldRequest&, ustring&, MacStatus&, char16_t*) {
        return GFWK_OK;
    },
    [](DataSource&, const DataDescriptor&, const DataSourceFieldRequest&, const ustring&, bool, bool, MacStatus&,
       char16_t*) { return SFWK_OK; },
    nullptr,
    nullptr,
};

}  // namespace

// This resets the fields only and does not run the close operation, which CloseDataSource calls.
void InitDataSource(DataSource& source) {
    source.kind = kSnapshotFileKind;
    source.charset = 0;
    source.delimitedStream.reset();
    source.agent.reset();
    source.state.reset();
    source.flags = 0;
    source.file.Clear();
    source.ops = nullptr;
}

DataSource* GetOpenDataSource(int32_t slot) { return IsSlot(slot) ? OpenDataSources()[slot] : nullptr; }

// Replaces whatever the slot holds. A failed save returns null and leaves the held source open in
// its slot. After a successful one the old source is closed before the new one is allocated, so a
// failed allocation also returns null but leaves the slot empty.
DataSource* CreateDataSource(int32_t slot, ZuDataKind kind, ZuMessageLog* log) {
    if (!IsSlot(slot)) return nullptr;
    // Changes that cannot be saved are not dropped for the new source.
    if (DataSource* held = GetOpenDataSource(slot);
        held != nullptr && held->ops != nullptr && held->ops->save != nullptr && !held->ops->save(*held, GetCurrentDD(), log))
        return nullptr;
    CloseDataSource(slot, GetCurrentDD(), log);
    auto* source = new (std::nothrow) DataSource;
    if (source == nullptr) return nullptr;
    source->kind = kind;
    // Only these two kinds get their operations here; for others the caller has to set ops if the
    // source needs them.
    if (kind == kFileMakerProKind || kind == kFileMakerProRuntimeKind) source->ops = &kNameOnlyOps;
    OpenDataSources()[slot] = source;
    return source;
}

// Nothing is saved on this path, so a caller that must keep changes has to save first, as
// CreateDataSource does. An empty or out-of-range slot is ignored.
void CloseDataSource(int32_t slot, const DataDescriptor* dd, ZuMessageLog* log) {
    DataSource* source = GetOpenDataSource(slot);
    if (source == nullptr) return;
    // The close operation runs while the source is still in the table, so it must not close the
    // same slot itself. The slot is cleared after the delete, which makes a second close harmless.
    if (source->ops != nullptr && source->ops->close != nullptr) source->ops->close(*source, dd, log);
    delete source;
    OpenDataSources()[slot] = nullptr;
}

void CloseSnapshotSource(ZuMessageLog* log) { CloseDataSource(kSnapshotFileKind, GetCurrentDD(), log); }

void CloseOdbcSource(ZuMessageLog* log) { CloseDataSource(kODBCKind, GetCurrentDD(), log); }

void CloseAllDataSources() {
    for (int32_t slot = 0; slot <= kPrivateRunSlot; ++slot) CloseDataSource(slot, GetCurrentDD(), nullptr);
}

namespace {

DataSourceSettings& Settings() {
    static DataSourceSettings settings;
    return settings;
}

}  // namespace

const DataSourceSettings& GetDataSourceSettings() { return Settings(); }

void SetDataSourceSettings(const DataSourceSettings& settings) {
    Settings() = settings;
    // Waits below one second are raised to 1: both 0 and -5 are stored as 1, while 30 stays 30.
    Settings().waitSeconds = std::max<int32_t>(settings.waitSeconds, 1);
}

void RemoveAbandonedSaves(const ZuFile& file, const DataDescriptor* dd, ZuMessageLog* log,
                          const std::function<bool(std::u16string_view leaf, const char16_t* path)>& ours) {
    const std::vector<std::u16string> removed = RemoveAbandonedCandidates(file, ours);
    if (removed.empty()) return;
    std::u16string_view name(file.Path());
    // For a path without a backslash, find_last_of gives npos, and adding 1 wraps to 0, so the
    // whole path is kept as the name.
    name.remove_prefix(name.find_last_of(u'\\') + 1);
    const ustring fileName{std::u16string(name)};
    // A null descriptor is logged with an empty name.
    const char16_t* ddName = dd != nullptr ? dd->ddName : u"";
    for (const std::u16string& leaf : removed) {
        const ustring leafName{leaf};
        LogMessage(log, kLogInformational, nullptr, -1, 0, kSourceMsgTemporaryFileRemoved, "uuu", ddName,
                   leafName.c_str(), fileName.c_str());
    }
}

// The range test relies on the order of the kind values: a kind placed between these two counts as
// online.
bool IsOnlineDataKind(int32_t kind) { return kind >= kODBCKind && kind <= kFileMakerProRuntimeKind; }

bool RegisterLogStringLists() {
    return SetLogStringLists(static_cast<int16_t>(kLogTextsStringList), static_cast<int16_t>(kMessagesStringList)) != 0;
}
