// Fuzz target: raw link-tag records from the bytes on the frames, cells and runs of a small
// document, walked in mode 0, 1 or 2 over a snapshot given as a string. The first byte picks
// the mode (0, 1, 2 by its value modulo 3) and the partial-data and create-records flags (bits
// 2 and 3); the rest is cut into 1,292-byte records (the last one zero-filled) for, in turn, a
// graphic frame, a text frame, a run of a story, a table cell and a run of another cell.
// Whatever the records say, the walk ends with 0 or 1, a frame without a link keeps its text,
// and a damaged tag (a string without its zero, flag bits 5-7) is still on its item as it was.
// Any breach aborts. Seeds: fuzz/corpus/link_walk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "datalink/engine/update/item_walker_progress_monitor.h"
#include "datalink/engine/update/update_walker.h"
#include "framework/base/mac_memory.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/testing/document_builder.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/text_model.h"
#include "tests/support/descriptor_set.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

constexpr char16_t kSnapshot[] = u"K1,Anchor,12.50,Title\nK2,,7,\n5,Five,5,\nK{1},Braces,1,\n";
constexpr int32_t kRecords = 5;

[[noreturn]] void Breach(const char* what) {
    std::fprintf(stderr, "link_walk_fuzz: %s\n", what);
    std::abort();
}

template <std::size_t N>
bool HasZero(const char16_t (&units)[N]) {
    return std::find(units, units + N, u'\0') != units + N;
}

bool IsDamaged(const plom_multitag& tag) {
    return (tag.flags & ~kTagFlagMask) != 0 || !HasZero(tag.ddName) || !HasZero(tag.key) ||
           !HasZero(tag.fieldName) || !HasZero(tag.priceStyle);
}

struct Start {
    Start() {
        if (host->Plugins().LoadLinked(GetPlugIn()).state != PluginState::kLoaded) Breach("the plug-in");
        set->WriteDD("cat.txt", u"\tSKU[*]\tName[_\"-\" ?\"?\"]\tPrice[P]\tTitle[G]\n");
        if (!set->Read(dd, u"cat.txt")) Breach("the descriptor");
        text = NewMacHandle(0);
        if (AppendBytesToMacHandle(text, kSnapshot, static_cast<int64_t>(sizeof(kSnapshot) - 2)) != kMacNoError)
            Breach("the snapshot text");
        log = set->StartLog(nullptr);
        Reopen();
    }
    // The snapshot anew, without what earlier runs wrote into it (nothing is written back).
    void Reopen() {
        CloseDataSource(0, dd, nullptr);
        ZuDelimitedOptions options{};
        InitDelimitedOptions(&options);
        if (!OpenSnapshotSource(0, ZuFile(), text, true, false, true, options, dd, nullptr)) Breach("the snapshot");
    }
    Host* host = new Host();
    DescriptorSet* set = new DescriptorSet();
    DataDescriptor* dd = nullptr;
    MacHandle text = nullptr;
    ZuMessageLog* log = nullptr;
    int32_t runs = 0;
};

struct Linked {
    XPageItem item;
    plom_multitag tag;
    int32_t runStart = -1;  // a run's range in the item's story; -1 for a frame or cell tag
    int32_t runEnd = -1;
};

// The tag now on the item or its run; false when it has none.
bool TagNow(const Linked& link, plom_multitag& tag) {
    if (link.runStart < 0) return link.item.GetTag(&tag);
    ZuRefPtr<XStory> story(link.item.CreateXStory());
    int32_t from = 0, to = 0;
    return story && story->FindTaggedRun(&tag, link.runStart, link.runEnd, &from, &to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Start* start = new Start();
    if (size == 0) return 0;
    if (++start->runs % 256 == 0) start->Reopen();
    const UpdateMode mode = data[0] % 3;
    const UpdateFlags flags = data[0] & (kUpdatePartialData | kUpdateCreateRecords);
    plom_multitag records[kRecords];
    for (int32_t i = 0; i < kRecords; ++i) {
        ClearTag(records[i]);
        const std::size_t at = 1 + static_cast<std::size_t>(i) * sizeof(plom_multitag);
        if (at < size) std::memcpy(&records[i], data + at, std::min(sizeof(plom_multitag), size - at));
    }

    IDataBase* db = start->host->GetSession().NewDocument(PMString("fuzz"));
    XDocument* document = new XDocument(db);
    DocumentBuilder layout(db);
    layout.AddLayer("Layer 1");
    const UID layer = layout.SpreadLayer(layout.AddSpread(1));
    TextBuilder text(db);
    TableBuilder tables(db);

    const UID graphic = layout.AddFrame(layer, PMRect(0, 0, 100, 100), DocumentBuilder::FrameKind::kGraphic);
    const UID framedStory = text.Story(u"frame text");
    const UID framed = text.TextFrame(layer, PMRect(0, 120, 300, 200), framedStory);
    const UID story = text.Story(u"run: KEY and a table ");
    const UID holder = text.TextFrame(layer, PMRect(0, 220, 400, 500), story);
    const UID model = tables.Table(story, 21, 1, 2);
    (void)tables.Text(model, {0, 1}, u"cell run");
    const UID plainStory = text.Story(u"no links here");
    (void)text.TextFrame(layer, PMRect(0, 520, 300, 600), plainStory);

    Linked links[kRecords] = {
        {XPageItem(ZuPageItem(document, graphic)), records[0]},
        {XPageItem(ZuPageItem(document, framed)), records[1]},
        {XPageItem(ZuPageItem(document, holder)), records[2], 5, 8},
        {XPageItem(ZuPageItem(document, model, tables.Id(model, {0, 0}))), records[3]},
        {XPageItem(ZuPageItem(document, model, tables.Id(model, {0, 1}))), records[4], 0, 4},
    };
    bool placed[kRecords] = {};
    for (int32_t i = 0; i < kRecords; ++i) {
        Linked& link = links[i];
        if (!IsTagSet(link.tag)) continue;
        if (link.runStart < 0) {
            placed[i] = link.item.WriteTag(link.tag) == 1;
        } else {
            ZuRefPtr<XStory> linked(link.item.CreateXStory());
            int32_t from = link.runStart, to = link.runEnd;
            placed[i] = linked && linked->SetRangeTag(from, to, &link.tag);
        }
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    }

    ZuItemWalkerProgressMonitor monitor;
    UpdateTargets targets;
    targets.dd = start->dd;
    targets.source = GetOpenDataSource(0);
    targets.destination = GetOpenDataSource(0);
    targets.log = start->log;
    targets.monitor = &monitor;
    const int16_t result = UpdateDocumentLinks(document, true, -1, -1, nullptr, mode, flags, targets);
    if (result != 0 && result != 1) Breach("the result");

    ZuRefPtr<XStory> plain(new XStory(document, plainStory, nullptr));
    std::u16string after(64, 0);
    after.resize(static_cast<std::size_t>(plain->ReadText(0, plain->GetTextLength(), after.data(), 64)));
    if (after != u"no links here") Breach("a frame without links changed");
    for (int32_t i = 0; i < kRecords; ++i) {
        if (!placed[i] || !IsDamaged(links[i].tag)) continue;
        plom_multitag now;
        if (!TagNow(links[i], now) || !SameTagBytes(now, links[i].tag)) Breach("a damaged tag changed");
    }

    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    ReleaseDocumentRef(document);
    if (start->host->GetSession().CloseDocument(db) != kSuccess) Breach("closing the document");
    return 0;
}
