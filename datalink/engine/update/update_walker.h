// The update walk: the modes and flags of an update, its entry points over a document, a page
// or spread range, an iterator's items, one item, a table's cells or a text range, the
// per-item update (item_links.cpp) and the global-field pass with its table.
//
// Every entry point builds the walk's LinkContext (0 at once when it cannot), runs a counting
// pass first when the monitor asks for one (the whole walk with kUpdateCountingPass added, its
// results ignored, then BeginWork), then the walk, and frees the context. The result is 1 when
// the walk ran to its end, 0 when the context could not be built, a fatal message stopped the
// walk, or the monitor reported a cancel (which logs nothing: the caller asks IsCancelled).
// Items already updated stay updated; the caller's update sequence decides what is undone.
#pragma once

#include <cstdint>

#include "framework/document/zu_page_item.h"
#include "framework/document/zu_table_model.h"
#include "framework/log/message_log.h"

struct DataDescriptor;
struct DataSource;
struct LinkContext;
class IZuPageItemIterator;
class XDocument;
class ZuItemWalkerProgressMonitor;

// What a walk does to the links it meets; any other value walks and changes nothing.
using UpdateMode = int32_t;
inline constexpr UpdateMode kUpdateDocumentFromData = 0;
inline constexpr UpdateMode kUpdateKeys = 1;
inline constexpr UpdateMode kUpdateDataFromDocument = 2;
inline constexpr UpdateMode kUpdateGlobalFields = 4;  // run by UpdateDocumentLinks itself

using UpdateFlags = uint32_t;
// A key the source does not hold is neither reported nor given a substitute text.
inline constexpr UpdateFlags kUpdatePartialData = 0x04;
// In mode 2 a write whose key is not in the destination creates the record.
inline constexpr UpdateFlags kUpdateCreateRecords = 0x08;
// Every link that would be processed is counted; nothing is read, written or changed.
inline constexpr UpdateFlags kUpdateCountingPass = 0x10;

// Messages of the walk (entries of the core plug-in's messages list).
inline constexpr LogMessageID kMsgContextOutOfMemory = 29;        // severity 5, no parameters
inline constexpr LogMessageID kMsgItemOutOfMemory = 46;           // severity 5, no parameters
inline constexpr LogMessageID kMsgNoSpreadPages = 125;            // severity 4: spread index
inline constexpr LogMessageID kMsgGlobalOnPasteboard = 126;       // severity 3: spread index, field
inline constexpr LogMessageID kMsgConflictingGlobal = 127;        // severity 3: page index, field
inline constexpr LogMessageID kMsgGlobalOutOfMemory = 128;        // severity 4: page index, field
inline constexpr LogMessageID kMsgDamagedLinkTag = 227;           // severity 3, no parameters

// What every entry point passes on: the descriptor, the source read, the destination written
// (null: none), the caller's log and the monitor (null: none).
struct UpdateTargets {
    const DataDescriptor* dd = nullptr;
    DataSource* source = nullptr;
    DataSource* destination = nullptr;
    ZuMessageLog* log = nullptr;
    ZuItemWalkerProgressMonitor* monitor = nullptr;
};

// ---- Entry points ----
// Page mode (spreadMode false): first and last are page indexes; otherwise spread indexes. A
// first index below 0 walks the whole document (in spread mode with the master spreads, unless
// the exclude-master-pages preference is set). The key filter (null: none) restricts modes 0
// and 2 to links whose key equals it.
int16_t UpdateDocumentLinks(XDocument* document, bool spreadMode, int32_t first, int32_t last,
                            const char16_t* keyFilter, UpdateMode mode, UpdateFlags flags,
                            const UpdateTargets& targets);
// The items of the iterator, in its document.
int16_t UpdateItemListLinks(IZuPageItemIterator* items, UpdateMode mode, UpdateFlags flags,
                            const UpdateTargets& targets);

// A table's cells as a scope of the walk.
class XTableItem : public ZuTableModel {
public:
    XTableItem() = default;
    XTableItem(const ZuTableModel& table) : ZuTableModel(table) {}  // NOLINT(google-explicit-constructor)
    // The cells of the area (null: the whole table), walked forwards.
    int16_t UpdateLinks(const GridArea* area, UpdateMode mode, UpdateFlags flags, const UpdateTargets& targets) const;
};

// ---- Parts of the walk ----
// The per-item update: the item's own tag, the tagged runs of its story (within [start, end)
// of the story; start -1: the whole item), its anchored items and the item it refers to. The
// partial-walk flag says that the walk covers less than the whole document. 1: go on; 0: stop.
int16_t UpdateItemLinks(const ZuPageItem& item, int32_t start, int32_t end, const char16_t* keyFilter,
                        UpdateMode mode, UpdateFlags flags, bool partialWalk, const UpdateTargets& targets,
                        LinkContext* context);
// UpdateItemLinks on each item (whole, without a key filter), stopping at the first 0; 1 for a
// null iterator.
int16_t UpdateIteratorLinks(IZuPageItemIterator* items, UpdateMode mode, UpdateFlags flags, bool partialWalk,
                            const UpdateTargets& targets, LinkContext* context);
// Adds the context's current text as the value of a global field on a page (of the spread),
// found at the item (null: no item). 1 also when the value is dropped (message 126 for a page
// below 0, 127 when the page has a value of the field); 0 when the table cannot grow (128).
int16_t AddGlobalFieldValue(int32_t spreadIndex, int32_t pageIndex, int32_t fieldIndex, const ZuPageItem* item,
                            const DataDescriptor* dd, LinkContext* context, ZuMessageLog* log);
