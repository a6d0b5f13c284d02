// The update walk's entry points and the global-field pass with its table.
#include "datalink/engine/update/update_walker.h"

#include <memory>
#include <new>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/update/item_walker_progress_monitor.h"
#include "datalink/engine/update/link_context.h"
#include "framework/document/page_item_iterators.h"

namespace {

// Drives an update over a document, a page or spread range, or a smaller scope by handing page
// items one at a time to UpdateItemLinks. A walk shares one LinkContext, made at its start and
// freed at its end, and an item that returns 0 ends the main walk. UpdateDocumentLinks picks the
// spreads and, when data goes from the document to a destination, first fills the context's
// global-field table. The smaller scopes go through WalkPartialScope, which runs no such pass of
// its own. Text reaches the table through the context's currentText, so that must be set before
// AddGlobalFieldValue is called.
constexpr int32_t kFirstGlobalCapacity = 50;
// Counted in char16_t units, not bytes, as GetPageLabel receives it together with the buffer.
constexpr std::size_t kPageLabelUnits = 64;

// A document wrapper of the engine over the same database, for the walks that start from a
// wrapper of the framework; released when it goes.
class EngineDocument {
public:
    // Without a document or its database there is nothing to wrap, and get() then returns null.
    explicit EngineDocument(ZuDocument* document)
        : document_(document != nullptr && document->GetDataBase() != nullptr ? new XDocument(document->GetDataBase())
                                                                              : nullptr) {}
    ~EngineDocument() { ReleaseDocumentRef(document_); }
    // A copy would release the same wrapper a second time, so copying is ruled out.
    EngineDocument(const EngineDocument&) = delete;
    EngineDocument& operator=(const EngineDocument&) = delete;
    XDocument* get() const { return document_; }

private:
    XDocument* document_;
};

// A partial scope: the context, the counting pass when the monitor wants one, the walk, and
// the context freed. walk(flags, context) walks the scope once.
template <class Walk>
int16_t WalkPartialScope(XDocument* document, UpdateFlags flags, const UpdateTargets& targets, Walk walk) {
    std::unique_ptr<LinkContext> context;
    if (CreateLinkContext(context, targets.dd, document, targets.destination, targets.log) == 0) return 0;
    // The walk may run twice on one context, so the callable must start its scope afresh on each
    // call. The result of the counting run is dropped, and only the second run decides what is
    // returned.
    if (targets.monitor != nullptr && targets.monitor->WantsCountingPass()) {
        (void)walk(flags | kUpdateCountingPass, context.get());
        targets.monitor->BeginWork();
    }
    const int16_t result = walk(flags, context.get());
    FreeLinkContext(context);
    return result;
}

// There is no range check: dd must not be null and fieldIndex must lie within its fields.
const char16_t* FieldName(const DataDescriptor* dd, int32_t fieldIndex) {
    return dd->fields[static_cast<std::size_t>(fieldIndex)].name;
}

}  // namespace

int16_t UpdateIteratorLinks(IZuPageItemIterator* items, UpdateMode mode, UpdateFlags flags, bool partialWalk,
                            const UpdateTargets& targets, LinkContext* context) {
    if (items == nullptr) return 1;
    // First() restarts the iterator, which lets WalkPartialScope pass the same one for the
    // counting run and the real run.
    for (ZuPageItem* item = items->First(); item != nullptr; item = items->Next()) {
        // The iterator rewrites its element; the update may walk further iterators meanwhile.
        const ZuPageItem held = *item;
        if (UpdateItemLinks(held, -1, -1, nullptr, mode, flags, partialWalk, targets, context) == 0) return 0;
    }
    return 1;
}

int16_t UpdateDocumentLinks(XDocument* document, bool spreadMode, int32_t first, int32_t last,
                            const char16_t* keyFilter, UpdateMode mode, UpdateFlags flags,
                            const UpdateTargets& targets) {
    std::unique_ptr<LinkContext> context;
    if (CreateLinkContext(context, targets.dd, document, targets.destination, targets.log) == 0) return 0;

    int32_t firstSpread = 0, lastSpread = -1;
    int32_t firstPage = 0, lastPage = -1;
    bool partial = false;
    const int32_t spreadCount = document->GetSpreadCount();
    if (!spreadMode) {
        const int32_t pageCount = document->GetPageCount();
        // A negative first index replaces both ends, so the caller's last is ignored. With 10
        // pages the range becomes 0 to 9 and partial stays false.
        if (first < 0) {
            first = 0;
            last = pageCount - 1;
        }
        firstPage = first;
        lastPage = last;
        partial = first > 0 || last < pageCount - 1;
        // Pages are walked by way of their spreads, so the first and last spread may also hold
        // pages outside the range; inPageRange drops those items later. For pages 2 to 4 of 10,
        // partial is true and an item on page 5 is skipped even if it shares a spread with page 4.
        firstSpread = document->GetSpreadIndexOfPage(first);
        lastSpread = document->GetSpreadIndexOfPage(last);
    } else if (first < 0) {
        firstSpread = 0;
        lastSpread = spreadCount - 1;
        // Master spreads take the indexes after the ordinary ones. With 3 spreads and 2 master
        // spreads, lastSpread goes from 2 to 4.
        if (SessionPrefs().ignoreMasterPages == 0) lastSpread += document->GetMasterSpreadCount();
    } else {
        firstSpread = first;
        lastSpread = last;
        partial = first > 0 || last < spreadCount - 1;
    }
    // In page mode firstPage is never below 0 here, so an item whose page index is negative is
    // left out, even when the whole document is walked. Spread mode lets such items through.
    const auto inPageRange = [&](int32_t page) { return spreadMode || (page >= firstPage && page <= lastPage); };
    // A negative index on either side means there is no usable range, for instance a
    // whole-document walk in spread mode with no spreads at all. The loops are then skipped, but
    // the context is still freed and the monitor still gets its BeginWork.
    const bool noSpreads = firstSpread < 0 || lastSpread < 0;

    int16_t result = 1;
    // The global-field pass collects one value per page of each global field before any record
    // is written.
    if (mode == kUpdateDataFromDocument && targets.dd != nullptr && targets.dd->globalFieldCount > 0 && !noSpreads) {
        // The copy has no monitor, so this extra pass does not show up as progress; the counting
        // pass below does not include it either.
        UpdateTargets quiet = targets;
        quiet.monitor = nullptr;
        for (int32_t spread = firstSpread; spread <= lastSpread; ++spread) {
            // Page labels go in before the spread's items are visited. AddGlobalFieldValue keeps
            // the first value for a field and page, so a label wins over a later value for the
            // same pair.
            result = document->RegisterPageLabelFields(spread, targets.dd, context.get(), targets.log);
            std::unique_ptr<K2PageItemListIterator> items = document->CreateSpreadItemIterator(spread, false);
            if (!items) continue;
            for (ZuPageItem* item = items->First(); item != nullptr && result != 0; item = items->Next()) {
                const ZuPageItem held = *item;
                // The caller's flags and key filter are left out on purpose of this call: global
                // values are gathered from items whatever their keys.
                result = UpdateItemLinks(held, -1, -1, nullptr, kUpdateGlobalFields, 0, partial, quiet,
                                         context.get());
            }
        }
    }

    if (targets.monitor != nullptr && targets.monitor->WantsCountingPass()) {
        for (int32_t spread = firstSpread; spread <= lastSpread && !noSpreads; ++spread) {
            std::unique_ptr<K2PageItemListIterator> items = document->CreateSpreadItemIterator(spread, false);
            if (!items) continue;
            for (ZuPageItem* item = items->First(); item != nullptr; item = items->Next()) {
                const ZuPageItem held = *item;
                // The same page test as in the real walk keeps the counted items in step with the
                // processed ones.
                if (!inPageRange(held.GetPageIndex())) continue;
                (void)UpdateItemLinks(held, -1, -1, keyFilter, mode, flags | kUpdateCountingPass, partial, targets,
                                      context.get());
            }
        }
        targets.monitor->BeginWork();
    }

    int32_t highestPage = -1;
    for (int32_t spread = firstSpread; spread <= lastSpread && !noSpreads && result != 0; ++spread) {
        std::unique_ptr<K2PageItemListIterator> items = document->CreateSpreadItemIterator(spread, false);
        if (!items) continue;
        for (ZuPageItem* item = items->First(); item != nullptr; item = items->Next()) {
            const ZuPageItem held = *item;
            const int32_t page = held.GetPageIndex();
            // A page is reported when its index exceeds every index seen so far. Items on pages 2,
            // 3, 2, 4 give reports for 2, 3 and 4, and the return to 2 is silent.
            if (page > highestPage) {
                highestPage = page;
                if (targets.monitor != nullptr && inPageRange(page)) targets.monitor->ReportPage(page, document);
            }
            if (!inPageRange(page)) continue;
            result = UpdateItemLinks(held, -1, -1, keyFilter, mode, flags, partial, targets, context.get());
            // This leaves only the inner loop; the result test in the outer loop's condition then
            // stops the remaining spreads.
            if (result == 0) break;
        }
    }
    FreeLinkContext(context);
    return result;
}

int16_t XDocument::UpdateSpreadLinks(int32_t spreadIndex, int32_t mode, uint32_t flags, const UpdateTargets& targets) {
    // The index serves as both ends of the range, so a negative one walks the whole document
    // instead of a single spread.
    return UpdateDocumentLinks(this, true, spreadIndex, spreadIndex, nullptr, mode, flags, targets);
}

int16_t UpdateItemListLinks(IZuPageItemIterator* items, UpdateMode mode, UpdateFlags flags,
                            const UpdateTargets& targets) {
    if (items == nullptr) return 1;
    const EngineDocument document(items->GetDocument());
    return WalkPartialScope(document.get(), flags, targets, [&](UpdateFlags walkFlags, LinkContext* context) {
        return UpdateIteratorLinks(items, mode, walkFlags, true, targets, context);
    });
}

int16_t XPageItem::UpdateLinks(int32_t mode, uint32_t flags, const UpdateTargets& targets) const {
    const EngineDocument document(GetDocument());
    return WalkPartialScope(document.get(), flags, targets, [&](UpdateFlags walkFlags, LinkContext* context) {
        return UpdateItemLinks(*this, -1, -1, nullptr, mode, walkFlags, true, targets, context);
    });
}

int16_t XPageItem::UpdateTextRangeLinks(int32_t start, int32_t end, int32_t mode, uint32_t flags,
                                        const UpdateTargets& targets) const {
    const EngineDocument document(GetDocument());
    return WalkPartialScope(document.get(), flags, targets, [&](UpdateFlags walkFlags, LinkContext* context) {
        return UpdateItemLinks(*this, start, end, nullptr, mode, walkFlags, true, targets, context);
    });
}

int16_t XTableItem::UpdateLinks(const GridArea* area, UpdateMode mode, UpdateFlags flags,
                                const UpdateTargets& targets) const {
    const EngineDocument document(GetDocument());
    return WalkPartialScope(document.get(), flags, targets, [&](UpdateFlags walkFlags, LinkContext* context) {
        // A new cell iterator is made on each call, so the counting run and the real run both
        // cover the area from its start.
        std::unique_ptr<K2TableCellBaseIterator> cells = CreateCellIterator(area, true);
        return UpdateIteratorLinks(cells.get(), mode, walkFlags, true, targets, context);
    });
}

// ---- The global-field pass ----

int16_t XDocument::RegisterPageLabelFields(int32_t spreadIndex, const DataDescriptor* dd, LinkContext* context,
                                           ZuMessageLog* log) {
    const std::vector<int32_t> pages = GetSpreadPageIndexes(spreadIndex);
    // An empty spread is logged as an error but returns 1, so it does not stop the update.
    if (pages.empty()) {
        LogMessage(log, kLogError, nullptr, -1, -1, kMsgNoSpreadPages, "d", spreadIndex);
        return 1;
    }
    for (int32_t field = 0; dd != nullptr && field < dd->fieldCount; ++field) {
        if ((dd->fields[static_cast<std::size_t>(field)].valueFlags & kDDValuePageLabel) == 0) continue;
        for (const int32_t page : pages) {
            // Declared inside the loop, the buffer is zeroed for each page and no text is carried
            // over from the page before.
            char16_t label[kPageLabelUnits] = {};
            GetPageLabel(page, label, kPageLabelUnits);
            context->currentText = ustring(label);
            if (AddGlobalFieldValue(spreadIndex, page, field, nullptr, dd, context, log) == 0) return 0;
        }
    }
    return 1;
}

int16_t AddGlobalFieldValue(int32_t spreadIndex, int32_t pageIndex, int32_t fieldIndex, const ZuPageItem* item,
                            const DataDescriptor* dd, LinkContext* context, ZuMessageLog* log) {
    GlobalFieldTable& table = context->globalFields;
    const char16_t* name = FieldName(dd, fieldIndex);
    try {
        // The capacity is set only after the reserve succeeds. If that throws, it stays 0 and a
        // later call tries again.
        if (table.capacity == 0) {
            table.entries.reserve(kFirstGlobalCapacity);
            table.capacity = kFirstGlobalCapacity;
        }
    } catch (const std::bad_alloc&) {
        LogMessage(log, kLogError, item, -1, -1, kMsgGlobalOutOfMemory, "du", pageIndex, name);
        return 0;
    }
    if (pageIndex < 0) {
        LogMessage(log, kLogWarning, item, -1, -1, kMsgGlobalOnPasteboard, "du", spreadIndex, name);
        return 1;
    }
    // The first value stays. If field 3 already has a value for page 7, a second one is logged and
    // dropped, even when its text is the same, and 1 lets the walk go on.
    for (const GlobalFieldEntry& entry : table.entries) {
        if (entry.fieldIndex == fieldIndex && entry.pageIndex == pageIndex) {
            LogMessage(log, kLogWarning, item, -1, -1, kMsgConflictingGlobal, "du", pageIndex, name);
            return 1;
        }
    }
    try {
        if (static_cast<int32_t>(table.entries.size()) >= table.capacity) {
            // Doubling keeps regrowth rare: with 50 entries and a capacity of 50, the next value
            // raises it to 100.
            int32_t capacity = table.capacity;
            while (capacity <= static_cast<int32_t>(table.entries.size())) capacity *= 2;
            table.entries.reserve(static_cast<std::size_t>(capacity));
            table.capacity = capacity;
        }
        table.entries.push_back(GlobalFieldEntry{fieldIndex, pageIndex, context->currentText});
    } catch (const std::bad_alloc&) {
        LogMessage(log, kLogError, item, -1, -1, kMsgGlobalOutOfMemory, "du", pageIndex, name);
        return 0;
    }
    return 1;
}
