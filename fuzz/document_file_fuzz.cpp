// Fuzz target: the document-file reader. Any bytes must give a database or
// kDamagedFileError with the check that found the damage, never a crash; a database read must
// make its objects (which reads their images), write itself back, print its outline and stand
// a walk of every spread and master spread with the master items shown on its pages, by the
// host's interfaces and again through the framework's document wrapper and iterators. The target puts the end marker and
// a correct checksum on inputs long enough to hold them, so the fuzzer reaches the structure
// behind; its stories are read run by run and paragraph by paragraph. Seeds:
// fuzz/corpus/document_file (a document of two objects, the pages-and-masters test document as
// saved, see tests/host/layout/document_dump_test.cpp, the styled-stories document, see
// tests/host/text/text_file_test.cpp, and a document of swatches, tints, stroke styles, font
// families and languages, see tests/host/resources/resources_file_test.cpp; the split-tables
// document, see tests/host/tables/tables_test.cpp; a picture whose format is INT32_MAX, which
// the open refuses, see tests/host/layout/layout_file_test.cpp). Every table of a story is
// walked forwards, backwards and per table frame, and every walk must end. The text-flow
// plug-in is loaded, so its records are read and its document check runs; the threads of a
// document read are walked through its thread list and manager, page by page (seed: threads,
// a default thread, an orphan, preferences, new pages and an override, see
// tests/textflow/plugin/text_thread_file_test.cpp).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/page_item_iterators.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/document/zu_table_model.h"
#include "host/compose/inlines.h"
#include "host/compose/text_frames.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/plugin.h"
#include "host/core/stream_records.h"
#include "host/layout/document_dump.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/layout/transform_utils.h"
#include "host/tables/tables.h"
#include "host/text/text_model.h"
#include "textflow/plugin/text_threads.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

// Everything a walk asks of an item.
void Visit(IDataBase* db, UID uid) {
    InterfacePtr<IHierarchy> h(db, uid);
    InterfacePtr<IGeometry> g(db, uid);
    if (!h || !g) return;
    // Answers are only asked for, here and in the walks below: a damaged document must stand the
    // asking, and what fails the target is a crash, a leak or a read out of bounds.
    (void)g->GetPasteboardBounds();
    PMPoint p = g->GetInnerBounds().GetCenter();
    TransformInnerPointToSpread(h, &p);
    TransformPasteboardPointToInner(h, &p);
    InterfacePtr<ILayoutUtils> layout(static_cast<ILayoutUtils*>(UtilsBoss::QueryUtils(ILayoutUtils::kIID)));
    InterfacePtr<IPageItemUtils> items(static_cast<IPageItemUtils*>(UtilsBoss::QueryUtils(IPageItemUtils::kIID)));
    if (layout) (void)layout->GetOwnerPageUID(h, 0);
    if (items) (void)(items->IsGroupWithChild(h) || items->IsFirstChildOtherGraphic(h) || items->GetFrameFlag(h));
    InterfacePtr<IFrameData> frame(db, uid);
    if (frame) (void)(frame->IsGraphicFrame() || frame->HasContent() || frame->GetTextContentUID());
    (void)h->GetLayerUID();
}

// The items of a spread, then for each page the master items it shows, through the masters
// they are based on, each master spread once.
void WalkSpread(IDataBase* db, UID spread) {
    InterfacePtr<IHierarchy> h(db, spread);
    InterfacePtr<ISpreadPageList> pages(db, spread);
    if (!h || !pages) return;
    UIDList list(db);
    h->GetDescendents(&list, IFrameData::kIID, 0);
    for (int32_t i = 0; i < pages->GetNumPages(); ++i) {
        const UID page = pages->GetNthPageUID(i);
        InterfacePtr<IMasterOverrideList> overrides(db, page);
        InterfacePtr<IAppliedMaster> applied(db, page);
        std::set<UID> met;
        while (applied && applied->HasMaster() && met.insert(applied->GetMasterSpreadUID()).second) {
            InterfacePtr<ISpreadPageList> masterPages(db, applied->GetMasterSpreadUID());
            const int32_t index = applied->GetMasterPageIndex(0);
            if (!masterPages) break;
            UIDList shown(db);
            masterPages->GetItemsOnPage(index, &shown, 0, 0, 0);
            for (std::size_t j = shown.size(); j-- > 0;) {
                if (overrides && overrides->FindOverride(shown[j], 0) >= 0) continue;
                InterfacePtr<IHierarchy> item(db, shown[j]);
                if (item) item->GetDescendents(&list, IFrameData::kIID, 0);
            }
            applied = InterfacePtr<IAppliedMaster>(db, masterPages->GetNthPageUID(index));
        }
    }
    for (UID uid : list) Visit(db, uid);
}

// Everything the framework asks of an item, and of the items below it.
void AskFramework(const ZuPageItem& item) {
    ZuPageLocation location;
    item.GetPageLocation(location);
    // Only asked, as every walk here: the answers of a damaged document are not checked.
    (void)item.GetContentKind();
    (void)item.GetEnclosingGroup();
    (void)item.GetContainerFrame();
    (void)item.GetReferencedItem();
    (void)item.GetDocumentLayer();
    (void)(item.IsOnHiddenLayer() || item.IsOnLockedLayer() || item.IsLocked() || item.GetPathFlag());
    (void)item.GetLabel();
    (void)item.GetKeyedLabels();
    int32_t format = 0, colorKind = 0;
    (void)item.GetContentImageInfo(&format, &colorKind);
    (void)ZuImageItem(item).GetUID();
    std::unique_ptr<K2ChildItemIterator> children = item.CreateChildIterator();
    for (ZuPageItem* child = children ? children->First() : nullptr; child != nullptr; child = children->Next())
        (void)child->GetContentKind();
}

// Every spread and master spread through the framework's iterators, with the master items
// their pages show, and every page index through the wrapper's page arithmetic.
void WalkWithFramework(IDataBase* db) {
    ZuDocument* document = CreateZuDocument(db);
    const int32_t spreads = document->GetSpreadCount() + document->GetMasterSpreadCount();
    for (int32_t s = 0; s < spreads; ++s) {
        // Only asked: the answers of a damaged document are not checked.
        (void)document->GetSpreadPageIndexes(s);
        std::unique_ptr<K2PageItemListIterator> items = document->CreateSpreadItemIterator(s, true);
        for (ZuPageItem* item = items ? items->First() : nullptr; item != nullptr; item = items->Next())
            AskFramework(*item);
    }
    char16_t text[64];
    for (int32_t page = -1; page <= document->GetPageCount() + spreads; ++page) {
        ZuPageLocation location;
        document->GetPageLocation(page, location);
        document->GetPageLabel(page, text, 64);
        ZuBounds bounds;
        document->GetItemBoundsInParent(bounds, page);
    }
    ReleaseDocumentRef(document);
}

// Every run of both strands of a story asked for by index, and every paragraph.
void WalkStory(IDataBase* db, UID story) {
    InterfacePtr<ITextModel> model(db, story);
    InterfacePtr<IParagraphAccess> paragraphs(db, story);
    if (!model || !paragraphs) return;
    for (ClassID cls : {kParaAttrStrandBoss, kCharAttrStrandBoss}) {
        InterfacePtr<IAttributeStrand> strand(static_cast<IAttributeStrand*>(model->QueryStrand(cls, IAttributeStrand::kIID)));
        for (TextIndex at = 0; strand && at < model->TotalLength();) {
            TextIndex start = 0;
            int32_t length = 0;
            // Only asked for the run lengths: the styles of a damaged document are not checked.
            (void)strand->GetStyleUID(at, &length);
            (void)strand->GetOverrides(at, &start, &length);
            if (length < 1) break;
            at += length;
        }
    }
    for (TextIndex at = 0; at < model->TotalLength();) {
        int32_t length = 0;
        // Only asked for the paragraph length.
        (void)paragraphs->GetParagraphExtent(at, &length);
        InterfacePtr<IPMUnknown> size(paragraphs->QueryAttributeRun(kTextAttrPointSizeBoss, kIID_IUNKNOWN, at, 0, nullptr));
        if (length < 1) break;
        at += length;
    }
    // Its composition over its frames (only asked) and the parcels of its first and last index.
    (void)TextFrames::ComposedParcels(db, story);
    for (TextIndex at : {0, model->GetNthThreadLength(0) - 1, model->TotalLength()}) {
        InterfacePtr<ITextParcel> parcel(model->QueryParcel(at));
        double height = 0, baseline = 0;
        // Only asked: the metrics of a damaged document are not checked.
        (void)TextFrames::LineMetricsAt(db, story, at, &height, &baseline);
    }
    // Its inlines: where each shows, and its held item through the inline's worked-out place.
    InterfacePtr<IOwnedItemStrand> owned(static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID)));
    for (const auto& [at, item] : owned ? owned->GetOwnedItems() : std::vector<std::pair<TextIndex, UID>>{}) {
        InterfacePtr<IInlineGeometry> place(db, item);
        if (!place) continue;
        // Only asked: the places of a damaged document are not checked.
        (void)place->GetPasteboardBounds();
        InterfacePtr<IGeometry> held(db, TextInlines::HeldItemOf(db, item));
        if (held) (void)held->GetPasteboardBounds();
        InterfacePtr<IHierarchy> heldHierarchy(held, IHierarchy::kIID);
        if (heldHierarchy) (void)heldHierarchy->GetSpreadUID();
    }
}

// The thread list with every thread's name, each story's thread and orphan flag, and the
// thread manager's answers for every page of the spreads.
void WalkThreads(IDataBase* db) {
    InterfacePtr<ITextThreadList> list(QueryThreadList(db));
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        InterfacePtr<ITextThreadData> thread(list->QueryThreadDataAt(i));
        // Only asked: the names of a damaged document are not checked.
        if (thread) (void)thread->GetName().GetUTF8String();
    }
    InterfacePtr<IStoryList> stories(db, db->GetRootUID());
    for (int32_t i = 0; stories && i < stories->GetStoryCount(); ++i)
        (void)(ThreadOfFrameList(db, stories->GetNthStoryUID(i)) == kInvalidUID ||
               OrphanFlagOf(db, stories->GetNthStoryUID(i)));
    InterfacePtr<ITextThreadManager> manager(QueryThreadManager(db));
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
    for (int32_t s = 0; manager && spreads && s < spreads->GetSpreadCount(); ++s) {
        InterfacePtr<ISpreadPageList> pages(db, spreads->GetNthSpreadUID(s));
        for (int32_t p = 0; pages && p < pages->GetNumPages(); ++p) {
            const UID page = pages->GetNthPageUID(p);
            UIDList frames(db);
            manager->CollectThreadFramesOnPage(page, &frames, kInvalidUID);
            for (UID item : frames) (void)(manager->GetThreadOfItem(UIDRef(db, item)) == kInvalidUID);
            std::vector<UID> threads;
            manager->CollectThreadsOnPage(&threads, UIDRef(db, page));
            for (UID thread : threads) {
                UID first;
                manager->FirstNonOrphanFrameList(&first, page, thread);
                (void)manager->PageHasThreadFrame(page, thread);
            }
        }
    }
}

}  // namespace

// Every walk over a table's cells ends, and no cell comes twice in a walk of the whole table.
static void WalkTables(IDataBase* db, UID story) {
    ZuRefPtr<ZuDocument> doc(CreateZuDocument(db));
    for (UID model : Tables::TablesOf(db, story)) {
        InterfacePtr<ITableModel> table(db, model);
        ZuTableModel ref(doc.get(), model);
        const GridArea all = table->GetTotalArea();
        const int64_t positions = static_cast<int64_t>(all.bottom - all.top) * (all.right - all.left);
        for (bool forward : {true, false}) {
            auto it = ref.CreateCellIterator(nullptr, forward);
            std::set<uint32_t> seen;
            for (ZuPageItem* item = it ? it->First() : nullptr; item != nullptr; item = it->Next())
                if (!seen.insert(item->GetGridID().Get()).second || static_cast<int64_t>(seen.size()) > positions)
                    __builtin_trap();
        }
        for (UID frame : table->GetFrames()) {
            auto it = ZuInlineItem(doc.get(), frame).CreateTableFrameCellReverseIterator();
            int64_t n = 0;
            for (ZuPageItem* item = it ? it->First() : nullptr; item != nullptr; item = it->Next())
                if (++n > positions) __builtin_trap();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Host* host = [] {
        auto* made = new Host();
        // Loaded as vhost loads it; a refusal would leave the reader without its check.
        if (made->Plugins().LoadLinked(GetPlugIn()).state != PluginState::kLoaded) __builtin_trap();
        return made;
    }();
    std::unique_ptr<DataBase> db;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= 32) {
        const std::size_t body = bytes.size() - 4;
        bytes.replace(body - 4, 4, "VEND");
        const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), body));
        stream_records::PutLittle(crc, reinterpret_cast<unsigned char*>(bytes.data() + body));
    }
    DocumentDamage damage;
    const ErrorCode result = DataBase::Deserialize(host->Model(), nullptr, bytes, &db, &damage);
    // A refusal says which check found the damage; nothing else leaves a damage record.
    if ((result == kDamagedFileError) != damage.Found() || damage.check == "unnamed") __builtin_trap();
    if (result != kSuccess) return 0;
    for (UID uid : db->UIDs()) {
        IPMUnknown* object = db->Instantiate(uid, kIID_IUNKNOWN);
        if (object == nullptr) continue;
        for (const InterfaceEntry& e : host->Model().InterfacesOf(db->GetClass(uid))) {
            IPMUnknown* iface = object->QueryInterface(e.iid);
            if (iface != nullptr) iface->Release();
        }
        object->Release();
    }
    // Making every record is what is fuzzed; the outline itself is not checked.
    (void)DumpDocument(db.get());
    InterfacePtr<ISpreadList> spreads(db.get(), db->GetRootUID());
    InterfacePtr<IMasterSpreadList> masters(db.get(), db->GetRootUID());
    for (int32_t i = 0; spreads && i < spreads->GetSpreadCount(); ++i) WalkSpread(db.get(), spreads->GetNthSpreadUID(i));
    for (int32_t i = 0; masters && i < masters->GetMasterSpreadCount(); ++i)
        WalkSpread(db.get(), masters->GetNthMasterSpreadUID(i));
    WalkWithFramework(db.get());
    InterfacePtr<IStoryList> stories(db.get(), db->GetRootUID());
    for (int32_t i = 0; stories && i < stories->GetStoryCount(); ++i) {
        WalkStory(db.get(), stories->GetNthStoryUID(i));
        WalkTables(db.get(), stories->GetNthStoryUID(i));
    }
    WalkThreads(db.get());
    // Writing back is what is fuzzed; the bytes are not compared.
    (void)db->Serialize();
    return 0;
}
