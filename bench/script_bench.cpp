// Scripting links: getting and setting "zvdl" of each of 10,000 linked frames through the
// script manager (dictionary look-up, provider made per request, the link list built and
// parsed, one SetItemTagCmd per set), against the same work done directly: the frame's ITagData
// read with LinkTagToScriptList, and the list parsed with LinkTagFromScriptList into a
// SetItemTagCmd processed by hand. And "UofF" of a document of 1,000 linked text frames on 100
// pages, the snapshot named by the direct parameter (opened and closed by each call, its
// data/index file kept), against the facade's UpdateDocumentFromData with the same snapshot open.
// Ends with the ratio of each row to its base.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/plugin/vellacord_facade.h"
#include "datalink/shared/catalog_prefs.h"
#include "datalink/plugin/script_providers.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/cmd_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/script/script_manager.h"
#include "host/testing/document_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/text_model.h"
#include "tests/support/descriptor_set.h"

// The plug-in's entry point, linked into this program; World hands it to the host in place of a
// plug-in loaded from disk.
extern "C" IPlugIn* GetPlugIn();

namespace {

// Both the number of frames World makes and the N in the row names, so the two sides of a row
// cover the same work.
constexpr int kFrames = 10000;

// The host, the document and the tagged frames that the link rows share. The member initialisers
// below run before the constructor's body, so the host exists by the time its first line uses it.
struct World {
    World() {
        host->Plugins().LoadLinked(GetPlugIn());
        host->Start();
        db = host->GetSession().NewDocument(PMString("bench"));
        DocumentBuilder layout(db);
        layout.AddLayer("Layer 1");
        const UID layer = layout.SpreadLayer(layout.AddSpread(1));
        plom_multitag tag;
        ClearTag(tag);
        // copy writes no terminator and at most one unit less than the field holds, so the last
        // unit stays as ClearTag left it.
        std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
        std::u16string_view(u"Name").copy(tag.fieldName, kTagFieldUnits - 1);
        std::u16string_view(u"A1").copy(tag.key, kTagNameUnits - 1);
        for (int i = 0; i < kFrames; ++i) {
            // Unit squares in a grid 100 wide: frame 257 stands in column 57 of row 2.
            const UID frame = layout.AddRectangle(layer, PMRect(i % 100, i / 100, i % 100 + 1, i / 100 + 1));
            InterfacePtr<ITagData> data(UIDRef(db, frame), ITagData::kIID);
            // Written straight into the frame's own ITagData, without a command, so the get rows
            // have a link to read before anything is set.
            data->Set(&tag);
            frames.push_back(frame);
        }
        // The list form of a link has its own order, with the field name last, unlike the
        // assignments above. "B2" differs from the "A1" the frames start with, so the first pass
        // of a set row changes every frame; later passes set the same value again.
        ScriptList items(3);
        items[0].SetString(u"cat.txt");
        items[1].SetString(u"B2");
        items[2].SetString(u"Name");
        link.SetList(items);
    }
    Host* host = new Host();
    IDataBase* db = nullptr;
    std::vector<UID> frames;
    ScriptData link;
};

// Built by the first caller and never destroyed. The library may call a benchmark function several
// times while it settles the iteration count, and all these calls share one world. Callers fetch
// it before their timed loop, which keeps the building out of the measurement.
World& TheWorld() {
    static World* world = new World();
    return *world;
}

constexpr int kUpdatePages = 100;
// Must stay a multiple of kUpdatePages: the constructor puts 1000 / 100 = 10 frames on each page,
// and a remainder would leave the last key without a frame and lastStory unset.
constexpr int kUpdateLinks = 1000;

// The scripted update's document and snapshot, made on first use after the frames' world.
struct UpdateWorld {
    UpdateWorld() {
        // Comes first because the host and its plug-in are started there, and the facade and the
        // new document below depend on them.
        World& w = TheWorld();
        set.WriteDD("cat.txt", u"\tSKU[*]\tName\tPrice\n");
        std::string snapshot;
        // Row 7 reads "K7,Name 7,7.00", its values in the column order of the descriptor written
        // above.
        for (int i = 0; i < kUpdateLinks; ++i)
            snapshot += "K" + std::to_string(i) + ",Name " + std::to_string(i) + "," + std::to_string(i) + ".00\r\n";
        set.Write("data.txt", snapshot);
        facade = InterfacePtr<IVellacordFacade>(UtilsBoss::QueryUtils<IVellacordFacade>());
        if (InterfacePtr<ICatalogUpdatePreferences> prefs(GetSessionWorkspaceRef()); prefs)
            prefs->SetKeepDataIndexFile(1);
        const std::u16string folder(set.Folder().Path());
        (void)facade->OpenDD(AFile(IDFile(folder + u"\\cat.txt")));
        // Only the path is kept here. The scripted row passes it with each call, and UpdateBase
        // opens it itself.
        snapshotFile = IDFile(folder + u"\\data.txt");
        db = w.host->GetSession().NewDocument(PMString("update"));
        XDocument* document = new XDocument(db);
        DocumentBuilder layout(db);
        layout.AddLayer("Layer 1");
        TextBuilder text(db);
        // key runs on across the pages, so frame 4 of page 3 links to "K34", and each frame gets a
        // snapshot row of its own.
        for (int page = 0, key = 0; page < kUpdatePages; ++page) {
            const UID layer = layout.SpreadLayer(layout.AddSpread(1));
            for (int f = 0; f < kUpdateLinks / kUpdatePages; ++f, ++key) {
                const UID story = text.Story(u"old");
                if (key == kUpdateLinks - 1) lastStory = story;
                const UID frame = text.TextFrame(layer, PMRect(0, f * 30, 200, f * 30 + 20), story);
                plom_multitag tag;
                ClearTag(tag);
                std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
                std::u16string_view(u"Name").copy(tag.fieldName, kTagFieldUnits - 1);
                const std::string name = "K" + std::to_string(key);
                std::u16string(name.begin(), name.end()).copy(tag.key, kTagNameUnits - 1);
                (void)XPageItem(ZuPageItem(document, frame)).WriteTag(tag);
            }
        }
        // Each ZuPageItem above is made from this document, so the reference is given up only
        // after the last tag is written.
        ReleaseDocumentRef(document);
    }
    DescriptorSet set;
    InterfacePtr<IVellacordFacade> facade;
    IDFile snapshotFile;
    IDataBase* db = nullptr;
    UID lastStory;

    // Whether the last link shows its value and not what it was made with.
    bool Updated() const {
        InterfacePtr<ITextModel> model(db, lastStory);
        InterfacePtr<ITextStrand> strand(
            model ? static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)) : nullptr);
        if (!strand) return false;
        const std::u16string text = strand->ReadText(0, strand->GetLength());
        // The last key is K999, whose Name is "Name 999", while the story was made with "old". The
        // prefix test allows for text after the value. The number is written out, so it has to
        // change along with kUpdateLinks.
        return text.starts_with(u"Name 999");
    }
};

// Separate from TheWorld so that a run picking only the link rows does not build the second
// document.
UpdateWorld& TheUpdateWorld() {
    static UpdateWorld* world = new UpdateWorld();
    return *world;
}

void GetOurs(benchmark::State& state, int) {
    World& w = TheWorld();
    IScriptManager* manager = GetScriptManager();
    int64_t items = 0;
    for (auto _ : state) {
        for (UID frame : w.frames) {
            ScriptRequest request(ScriptAccess::kGet, kDataLinkProperty);
            (void)manager->Run(&request, {ScriptObject::PageItem(w.db, frame)});
            items += static_cast<int64_t>(request.GetReturnData().size());
        }
        // Keeps the sum, and with it the reads that feed it, from being optimised away.
        benchmark::DoNotOptimize(items);
    }
}

void GetBase(benchmark::State& state, int) {
    World& w = TheWorld();
    int64_t items = 0;
    for (auto _ : state) {
        for (UID frame : w.frames) {
            InterfacePtr<ITagData> data(UIDRef(w.db, frame), ITagData::kIID);
            plom_multitag tag;
            (void)data->Get(&tag);
            const ScriptData value = LinkTagToScriptList(tag);
            items += value.HasValue() ? 1 : 0;
        }
        benchmark::DoNotOptimize(items);
    }
}

void SetOurs(benchmark::State& state, int) {
    World& w = TheWorld();
    IScriptManager* manager = GetScriptManager();
    for (auto _ : state) {
        for (UID frame : w.frames) {
            ScriptRequest request(ScriptAccess::kSet, kDataLinkProperty);
            request.SetParameter(kDataLinkProperty, w.link);
            (void)manager->Run(&request, {ScriptObject::PageItem(w.db, frame)});
        }
    }
}

void SetBase(benchmark::State& state, int) {
    World& w = TheWorld();
    for (auto _ : state) {
        for (UID frame : w.frames) {
            // Needed only as an argument of the parser; nothing is sent through the script
            // manager, but the base does bear the cost of making a request.
            ScriptRequest request(ScriptAccess::kSet, kDataLinkProperty);
            plom_multitag tag;
            if (LinkTagFromScriptList(w.link, &request, kDataLinkProperty, &tag) != kSuccess) continue;
            InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
            // This ITagData belongs to the command and not to the frame: it carries the new link,
            // and the item list names the frame to receive it.
            InterfacePtr<ITagData> data(cmd, ITagData::kIID);
            data->Set(&tag);
            cmd->SetItemList(UIDList(UIDRef(w.db, frame)));
            (void)CmdUtils::ProcessCommand(cmd.get());
        }
    }
}

// The links show the snapshot's values after the first iteration, so later ones update text that
// is already current. The check of the result stands after the loop, where it is not timed.
void UpdateOurs(benchmark::State& state, int) {
    UpdateWorld& w = TheUpdateWorld();
    IScriptManager* manager = GetScriptManager();
    ScriptData file;
    file.SetFile(w.snapshotFile);
    for (auto _ : state) {
        ScriptRequest request(ScriptAccess::kCall, "UofF"_4cc);
        request.SetParameter("----"_4cc, file);
        if (manager->Run(&request, {ScriptObject::Document(w.db)}) != kSuccess) {
            state.SkipWithError("the scripted update failed");
            // SkipWithError does not leave the loop by itself. The failed run is then dropped by
            // ReportRuns, so no ratio is printed for it.
            break;
        }
    }
    // The row runs first: a call that did nothing would leave the text the frames were made with.
    if (!w.Updated()) state.SkipWithError("the scripted update left the links as they were");
}

void UpdateBase(benchmark::State& state, int) {
    UpdateWorld& w = TheUpdateWorld();
    // The snapshot is opened once, outside the timed loop, and stays open; when the library calls
    // this function again, the test finds source 0 open and goes straight to the updates.
    if (!w.facade->IsSourceOpen(0) &&
        w.facade->OpenSnapshot(AFile(w.snapshotFile), false, false, false) != kSuccess) {
        state.SkipWithError("the snapshot did not open");
        return;
    }
    InterfacePtr<IDocument> document(w.db, w.db->GetRootUID());
    for (auto _ : state) {
        if (w.facade->UpdateDocumentFromData(document.get(), 0, nullptr) != kSuccess) {
            state.SkipWithError("the update failed");
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The two sides of a row are paired by name alone, so they need the same row name and N, and
    // the base side must be spelled as in the call to RunWithRatioTable below.
    RegisterRatioRow("GetLink", "ours", GetOurs, kFrames);
    RegisterRatioRow("GetLink", "base", GetBase, kFrames);
    RegisterRatioRow("SetLink", "ours", SetOurs, kFrames);
    RegisterRatioRow("SetLink", "base", SetBase, kFrames);
    // Registered ahead of its base because benchmarks run in this order by default: UpdateBase
    // leaves the snapshot open and the links updated, which would make the check in UpdateOurs
    // pass whatever the script did.
    RegisterRatioRow("UofF", "ours", UpdateOurs, kUpdateLinks);
    RegisterRatioRow("UofF", "base", UpdateBase, kUpdateLinks);
    return RunWithRatioTable(&argc, argv, "base") ? 0 : 1;
}
