// The data/index file of a snapshot (private to the snapshot source's parts): its settings,
// the snapshot's bytes in its header (the app area, laid out in snapshot_index_build.cpp),
// building or reusing it, and closing it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/sources/data_index/data_index_file.h"
#include "datalink/engine/sources/common/data_source.h"
#include "framework/log/message_log.h"

// Blocks of the data/index file; a record found through the tree starts in a block of its own.
inline constexpr int32_t kIndexBlockSize = 512;

inline constexpr uint8_t kIndexVersion = 128;

// The memory the sort of a build's keys may hold; past it sorted runs spill to a temporary file
// beside the index.
inline constexpr std::size_t kIndexSortBudget = std::size_t{32} << 20;
// For tests: the budget of the builds that follow (kIndexSortBudget to go back).
void SetIndexSortBudget(std::size_t bytes);

// The snapshot's bytes of the data/index file's header.
struct SnapshotAppArea {
    uint32_t building = 0;
    uint32_t unsavedUpdates = 0;
    uint32_t recordsInFile = 0;
    uint8_t indexVersion = kIndexVersion;
    uint8_t zero = 0;
    uint8_t textEncoding = 0;
    uint8_t optionsChecksum = 0;
};

// The snapshot as the index knows it: its size and last-write time when the index was built
// or the snapshot last written back (the header's reserved words).
struct SnapshotOrigin {
    uint64_t size = 0;
    uint64_t modified = 0;
};

SnapshotAppArea ReadAppArea(const DataIndexFile& index);
SnapshotOrigin ReadOrigin(const DataIndexFile& index);
// Sets the header's reserved words (marking the header dirty).
void WriteOrigin(DataIndexFile& index, const SnapshotOrigin& origin);
// Sets the header's app area (marking the header dirty; the next flush writes it).
void WriteAppArea(DataIndexFile& index, const SnapshotAppArea& area);

// Closes the source's data/index file when it is open: the status of DataIndexClose (pages
// kept in memory may not have reached the disk when it failed).
[[nodiscard]] MacStatus CloseIndex(DataSource& source);

// Builds the data/index file from the snapshot, or reuses the one there when mayReuse; false
// (logged) when the index cannot be had.
[[nodiscard]] bool BuildIndex(DataSource& source, const DataDescriptor& dd, ZuMessageLog* log, bool mayReuse);

// Rebuilds a data/index file found damaged or out of date, from the snapshot (with no log:
// nobody asked). A damaged file that holds unsaved updates is moved aside first (notes).
[[nodiscard]] bool RebuildDamagedIndex(DataSource& source, const DataDescriptor& dd);
