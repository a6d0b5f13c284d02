// Records of a snapshot kept in its data/index file, as block runs read and written at their
// addresses (the byte layout: snapshot_records.cpp).
#pragma once

#include <cstdint>

#include "datalink/engine/sources/data_source.h"
#include "framework/base/mac_status.h"

// A record whose bytes fail their checks: a value of its own beside kDataIndexDamaged, apart
// from the statuses of the file layer.
inline constexpr MacStatus kSnapshotRecordDamaged = -1801;
// Records hold fewer fields than this.
inline constexpr std::size_t kSnapshotRecordFieldLimit = 32768;

// Reads the record at the source's recordPlace into its record and recordHeader: 0, a status
// of the file layer, kMacOutOfMemory, or kSnapshotRecordDamaged.
[[nodiscard]] MacStatus ReadIndexRecord(DataSource& source);

// A block run of a record.
struct IndexRecordRun {
    int64_t place = -1;
    int64_t bytes = 0;
};

// Writes the source's record at its recordPlace, in place when its run is large enough, else
// into a new run, which becomes the recordPlace. 0, a status of the file layer or the
// allocator, kMacOutOfMemory, or kMacBadParameter for a record the layout cannot hold. A
// record that moves is written before its old run is released, so a failure leaves it
// readable at its old place; with oldRun given, the old run is not released but handed back
// there, for the caller to release once nothing refers to it.
[[nodiscard]] MacStatus WriteIndexRecord(DataSource& source, IndexRecordRun* oldRun = nullptr);

// Releases a run; nothing for a run without place.
[[nodiscard]] MacStatus ReleaseIndexRun(DataSource& source, const IndexRecordRun& run);
// The run of the source's current record.
IndexRecordRun CurrentIndexRun(const DataSource& source);
