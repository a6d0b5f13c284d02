// The table of open data sources, and opening and closing them.
#include "datalink/engine/sources/common/data_source.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <new>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/odbc/odbc_source.h"
#include "datalink/engine/sources/snapshot/snapshot_records.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "datalink/engine/sources/workbook/workbook_source.h"
#include "datalink/resources/string_lists.h"

namespace {

std::array<DataSource*, kDataSourceSlots>& OpenDataSources() {
    static std::array<DataSource*, kDataSourceSlots> slots{};
    return slots;
}

bool IsSlot(int32_t slot) { return slot >= 0 && slot < kDataSourceSlots; }

}  // namespace

DataSource::DataSource() = default;

DataSource::~DataSource() { FreeMemoryBlock(recordBuffer); }

void InitDataSource(DataSource& source) {
    source.kind = kSnapshotFileKind;
    source.charset = 0;
    source.delimitedStream.reset();
    source.agent.reset();
    source.odbc.reset();
    source.workbook.reset();
    source.record = ZuDelimitedRecord();
    source.flags = 0;
    source.file.Clear();
    source.indexFile.Clear();
    source.index = nullptr;
    source.recordChunks.reset();
    source.setRecords.reset();
    FreeMemoryBlock(source.recordBuffer);
    source.recordBuffer = nullptr;
    source.cachedKeyValid = 0;
    source.cachedKey[0] = 0;
    source.recordPlace = -1;
    std::fill(std::begin(source.recordHeader), std::end(source.recordHeader), uint8_t{0});
    source.openedOptions = ZuDelimitedOptions{};
    source.notes = SnapshotNotes{};
    source.ops = nullptr;
}

DataSource* GetOpenDataSource(int32_t slot) { return IsSlot(slot) ? OpenDataSources()[slot] : nullptr; }

DataSource* CreateDataSource(int32_t slot, ZuDataKind kind) {
    if (!IsSlot(slot)) return nullptr;
    CloseDataSource(slot, GetCurrentDD(), nullptr);
    auto* source = new (std::nothrow) DataSource;
    if (source == nullptr) return nullptr;
    InitDataSource(*source);
    source->kind = kind;
    OpenDataSources()[slot] = source;
    return source;
}

void CloseDataSource(int32_t slot, const DataDescriptor* dd, ZuMessageLog* log) {
    DataSource* source = GetOpenDataSource(slot);
    if (source == nullptr) return;
    if (source->kind == kSnapshotFileKind) {
        CloseSnapshot(*source, dd, log);
    } else if (source->ops != nullptr && source->ops->close != nullptr) {
        source->ops->close(*source, dd, log);
    }
    delete source;
    OpenDataSources()[slot] = nullptr;
}

void CloseSnapshotSource(ZuMessageLog* log) { CloseDataSource(kSnapshotFileKind, GetCurrentDD(), log); }

void CloseOdbcSource(ZuMessageLog* log) { CloseDataSource(kODBCKind, GetCurrentDD(), log); }

void CloseAllDataSources() {
    for (int32_t slot = 0; slot < kDataSourceSlots; ++slot) CloseDataSource(slot, GetCurrentDD(), nullptr);
}

bool OpenCurrentSnapshot(const ZuFile& file, bool forUpdate, bool writeBack, ZuMessageLog* log) {
    CloseSnapshotSource(log);
    if (!SessionPrefsValid()) LoadSessionPrefs();
    const CatalogPrefsRecord& prefs = SessionPrefs();
    return OpenSnapshotSource(kSnapshotFileKind, file, nullptr, forUpdate, writeBack, prefs.keepDataIndexFile != 0,
                              prefs.delimitedOptions, GetCurrentDD(), log);
}

bool OpenCurrentOdbc(std::u16string_view user, std::u16string_view password, ZuMessageLog* log) {
    CloseOdbcSource(log);
    if (!HaveCurrentDD()) {
        LogMessage(log, kLogFatalError, nullptr, -1, 0, kDataSourceMsgNoDD, "");
        return false;
    }
    const DataDescriptor* dd = GetCurrentDD();
    if (dd->odbcDsn[0] == 0) {
        LogMessage(log, kLogFatalError, nullptr, -1, 0, kDataSourceMsgNoDsn, "");
        return false;
    }
    return OpenOdbcSource(kODBCKind, dd, log, dd->odbcDsn, user, password);
}

bool IsOnlineDataKind(int32_t kind) { return kind >= kODBCKind && kind <= kFileMakerProRuntimeKind; }

bool RegisterLogStringLists() {
    return SetLogStringLists(static_cast<int16_t>(kLogTextsStringList), static_cast<int16_t>(kMessagesStringList)) != 0;
}
