// Whole-document updates of text and frame links from a snapshot: mode 0 (document from data)
// and mode 2 (data from document) over 1,000 and 10,000 links on 100 pages, half of them runs
// of a story on each page and half text frames carrying a tag, the snapshot indexed before any
// timing. Each row is set against its floor measured in the same run: for mode 0 the same
// GetFieldWithKey calls plus the same text edits made directly through ZuStory::ReplaceText;
// for mode 2 the same extractions plus SetFieldWithKey. A further row sets a walk with the
// counting pass against the same walk without it. The URL rows update 100 graphic frames (on
// one spread, or one on each of 100) linked to pictures of the loopback server: a first
// update into a fresh downloads folder
// against the same 100 downloads through DownloadURL, and a second over a new copy of the
// document with the folder kept, answered by 304s, against the same 100 conditional
// DownloadURL requests alone. Ends with the ratio of each row to its base.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/field_access.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "datalink/engine/update/data_from_document.h"
#include "datalink/engine/update/item_walker_progress_monitor.h"
#include "datalink/engine/update/link_context.h"
#include "datalink/engine/update/update_walker.h"
#include "host/core/host.h"
#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/testing/document_builder.h"
#include "framework/net/url_downloads.h"
#include "host/testing/text_builder.h"
#include "tests/support/descriptor_set.h"
#include "tests/support/loopback_server.h"
#include "tests/support/plain_download_owner.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

constexpr int kPages = 100;
constexpr int kRecords = 10000;
constexpr int kUrlPictures = 100;
constexpr int64_t kLastModified = 1704164645;

std::string Big32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG picture's header (all the host reads of it), padded to 32 KiB as the download rows are.
std::string Picture() {
    std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + Big32(13) + "IHDR" + Big32(40) + Big32(20) +
                      std::string("\x08\x02\x00\x00\x00", 5) + Big32(0) + Big32(0) + "IEND" + Big32(0);
    png.resize(32 * 1024, '\0');
    return png;
}

std::u16string Key(int i) {
    const std::string text = "K" + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

plom_multitag Tag(int i, std::u16string_view field = u"Name") {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
    field.copy(tag.fieldName, kTagFieldUnits - 1);
    Key(i).copy(tag.key, kTagNameUnits - 1);
    return tag;
}

// A link of a document: a run of a page's story, or a text frame's whole story.
struct Link {
    UID frame;
    UID story;
    int32_t start, end;  // the run, as it stands after an update from data
    int key;
};

// One document of n links over 100 pages, updated from data once so that its runs hold their
// values.
struct LinkedDocument {
    IDataBase* db = nullptr;
    XDocument* document = nullptr;
    std::vector<Link> links;
};

class Monitor : public ZuItemWalkerProgressMonitor {
public:
    explicit Monitor(bool counting) : counting_(counting) {}
    bool WantsCountingPass() override { return counting_; }

private:
    bool counting_;
};

struct World {
    World() {
        host->Plugins().LoadLinked(GetPlugIn());
        server = std::make_unique<LoopbackServer>(set->Sandbox().Posix(""));
        for (int i = 0; i < kUrlPictures; ++i) {
            urls.push_back(server->Url("/pictures/p" + std::to_string(i) + ".png"));
            // The server is ours; one that failed fails the URL rows.
            if (server->Ok())
                (void)server->Script("/pictures/p" + std::to_string(i) + ".png",
                                     LoopbackAnswer{.body = Picture(), .lastModified = kLastModified});
        }
        set->WriteDD("cat.txt", u"\tSKU[*]\tName\tPrice\tPhoto\n");
        set->Read(dd, u"cat.txt");
        std::string snapshot;
        for (int i = 0; i < kRecords; ++i) {
            snapshot += "K" + std::to_string(i) + ",Name " + std::to_string(i) + "," + std::to_string(i) + ".00," +
                        (i < kUrlPictures ? urls[static_cast<std::size_t>(i)] : std::string()) + "\r\n";
        }
        set->Write("cat.csv", snapshot);
        ZuFile file;
        file.Assign(set->Folder());
        (void)file.ResolveRelativeName(u"cat.csv");
        ZuDelimitedOptions options{};
        InitDelimitedOptions(&options);
        log = set->StartLog(nullptr);
        (void)OpenSnapshotSource(0, file, nullptr, true, false, false, options, dd, log);
        // URL pictures are downloaded into the set folder's "Downloads" (the documents have no
        // file of their own).
        CatalogPrefsRecord& prefs = SessionPrefs();
        prefs.downloadURLs = 1;
        prefs.relinkPictures = 0;
        std::u16string_view(u"Downloads").copy(prefs.downloadsFolderName, kDownloadsFolderNameUnits - 1);
        (void)downloads.SetPath(set->Sandbox().Win(u"set\\Downloads"));
    }

    // A new document of 100 graphic frames over as many one-page spreads, linked to the URL
    // pictures; its frames.
    XDocument* PictureDocument(int spreads, std::vector<UID>* frames = nullptr) const {
        IDataBase* db = host->GetSession().NewDocument(PMString("pictures"));
        XDocument* document = new XDocument(db);
        DocumentBuilder layout(db);
        layout.AddLayer("Layer 1");
        std::vector<UID> layers;
        for (int i = 0; i < spreads; ++i) layers.push_back(layout.SpreadLayer(layout.AddSpread(1)));
        for (int i = 0; i < kUrlPictures; ++i) {
            const UID layer = layers[static_cast<std::size_t>(i * spreads / kUrlPictures)];
            const UID frame = layout.AddFrame(layer, PMRect(0, 0, 100, 100), DocumentBuilder::FrameKind::kGraphic);
            (void)XPageItem(ZuPageItem(document, frame)).WriteTag(Tag(i, u"Photo"));
            if (frames != nullptr) frames->push_back(frame);
        }
        return document;
    }
    // Whether every frame holds a picture.
    static bool AllPlaced(XDocument* document, const std::vector<UID>& frames) {
        for (const UID frame : frames)
            if (ZuPageItem(document, frame).GetContentRef().GetUID() == kInvalidUID) return false;
        return true;
    }
    void CloseDocument(XDocument* document) const {
        IDataBase* db = document->GetDataBase();
        document->Release();
        (void)host->GetSession().CloseDocument(db);
    }
    void FreshDownloads() const {
        const std::string folder = set->Sandbox().Posix("set/Downloads");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }

    LinkedDocument& Document(int n) {
        std::unique_ptr<LinkedDocument>& slot = documents[n];
        if (slot) return *slot;
        slot = std::make_unique<LinkedDocument>();
        LinkedDocument& d = *slot;
        d.db = host->GetSession().NewDocument(PMString("bench"));
        d.document = new XDocument(d.db);
        DocumentBuilder layout(d.db);
        layout.AddLayer("Layer 1");
        TextBuilder text(d.db);
        const int perPage = n / kPages / 2;
        int key = 0;
        for (int page = 0; page < kPages; ++page) {
            const UID layer = layout.SpreadLayer(layout.AddSpread(1));
            std::u16string runs;
            for (int r = 0; r < perPage; ++r) runs += Key(key + r) + u" ";
            const UID story = text.Story(runs);
            const UID frame = text.TextFrame(layer, PMRect(0, 0, 500, 700), story);
            ZuRefPtr<XStory> s(new XStory(d.document, story, nullptr));
            int32_t at = 0;
            for (int r = 0; r < perPage; ++r, ++key) {
                int32_t start = at, end = at + static_cast<int32_t>(Key(key).size());
                const plom_multitag tag = Tag(key);
                (void)s->SetRangeTag(start, end, &tag);
                d.links.push_back({frame, story, start, end, key});
                at = end + 1;
            }
            for (int f = 0; f < perPage; ++f, ++key) {
                const UID own = text.Story(Key(key));
                const UID linked = text.TextFrame(layer, PMRect(0, 0, 50, 20), own);
                (void)XPageItem(ZuPageItem(d.document, linked)).WriteTag(Tag(key));
                d.links.push_back({linked, own, -1, -1, key});
            }
        }
        UpdateTargets targets = Targets(nullptr);
        (void)UpdateDocumentLinks(d.document, true, -1, -1, nullptr, kUpdateDocumentFromData, 0, targets);
        // The runs as the update left them: each holds its value. A story's runs are in order.
        std::map<UID, int32_t> searchFrom;
        for (Link& link : d.links) {
            if (link.start < 0) continue;
            ZuRefPtr<XStory> s(new XStory(d.document, link.story, nullptr));
            plom_multitag tag;
            int32_t from = 0, to = 0;
            if (s->FindTaggedRun(&tag, searchFrom[link.story], s->GetTextLength(), &from, &to)) {
                link.start = from;
                link.end = to;
                searchFrom[link.story] = to;
            }
        }
        return d;
    }

    UpdateTargets Targets(ZuItemWalkerProgressMonitor* monitor) const {
        UpdateTargets targets;
        targets.dd = dd;
        targets.source = GetOpenDataSource(0);
        targets.destination = GetOpenDataSource(0);
        targets.log = log;
        targets.monitor = monitor;
        return targets;
    }

    Host* host = new Host();
    DescriptorSet* set = new DescriptorSet();
    DataDescriptor* dd = nullptr;
    ZuMessageLog* log = nullptr;
    std::map<int, std::unique_ptr<LinkedDocument>> documents;
    std::unique_ptr<LoopbackServer> server;
    std::vector<std::string> urls;
    ZuFile downloads;
};

World& TheWorld() {
    static World* world = new World();
    return *world;
}

void Walk(benchmark::State& state, int n, UpdateMode mode, bool counting) {
    World& w = TheWorld();
    LinkedDocument& d = w.Document(n);
    Monitor monitor(counting);
    for (auto _ : state) {
        if (UpdateDocumentLinks(d.document, true, -1, -1, nullptr, mode, 0, w.Targets(&monitor)) != 1) {
            state.SkipWithError("the walk stopped");
            break;
        }
    }
}

void Mode0Ours(benchmark::State& state, int n) { Walk(state, n, kUpdateDocumentFromData, false); }
void Mode2Ours(benchmark::State& state, int n) { Walk(state, n, kUpdateDataFromDocument, false); }
void CountingOurs(benchmark::State& state, int n) { Walk(state, n, kUpdateDocumentFromData, true); }
void CountingBase(benchmark::State& state, int n) { Walk(state, n, kUpdateDocumentFromData, false); }

// The same reads, and the same values written over the same ranges straight into the stories.
void Mode0Base(benchmark::State& state, int n) {
    World& w = TheWorld();
    LinkedDocument& d = w.Document(n);
    std::map<UID, ZuRefPtr<XStory>> stories;
    for (const Link& link : d.links) stories[link.story] = ZuRefPtr<XStory>(new XStory(d.document, link.story, nullptr));
    for (auto _ : state) {
        for (const Link& link : d.links) {
            ustring value;
            MacStatus status = 0;
            char16_t error[kDataSourceErrorTextUnits];
            if (GetFieldWithKey(value, status, error, Key(link.key), u"Name", 0, false, GetOpenDataSource(0), w.dd) !=
                GFWK_OK) {
                state.SkipWithError("a read failed");
                return;
            }
            XStory& story = *stories[link.story];
            const int32_t start = link.start < 0 ? 0 : link.start;
            const int32_t end = link.start < 0 ? story.GetTextLength() : link.end;
            (void)story.ReplaceText(start, end, value.data(), static_cast<int32_t>(value.size()));
        }
    }
}

// The same extractions and writes by key.
void Mode2Base(benchmark::State& state, int n) {
    World& w = TheWorld();
    LinkedDocument& d = w.Document(n);
    std::unique_ptr<LinkContext> context;
    (void)CreateLinkContext(context, w.dd, d.document, GetOpenDataSource(0), w.log);
    std::map<UID, ZuRefPtr<XStory>> stories;
    for (const Link& link : d.links) stories[link.story] = ZuRefPtr<XStory>(new XStory(d.document, link.story, nullptr));
    for (auto _ : state) {
        for (const Link& link : d.links) {
            XStory& story = *stories[link.story];
            const int32_t start = link.start < 0 ? 0 : link.start;
            const int32_t end = link.start < 0 ? story.GetTextLength() : link.end;
            const XPageItem item(ZuPageItem(d.document, link.frame));
            if (ExtractLinkedText(item, &story, start, end, Tag(link.key), w.dd, context.get(), w.log) == 0) {
                state.SkipWithError("an extraction failed");
                return;
            }
            MacStatus status = 0;
            char16_t error[kDataSourceErrorTextUnits];
            if (SetFieldWithKey(status, error, context->currentText, Key(link.key), u"Name", 0, false,
                                GetOpenDataSource(0), GetOpenDataSource(0), w.dd, false) != SFWK_OK) {
                state.SkipWithError("a write failed");
                return;
            }
        }
    }
    FreeLinkContext(context);
}

// The URL rows: a whole-document update of the picture document; with a fresh downloads
// folder for each run (first) or the folder the first update filled (second). The documents
// are made and closed outside the timing.
void UrlUpdate(benchmark::State& state, int spreads, bool first) {
    World& w = TheWorld();
    if (!w.server->Ok()) return state.SkipWithError(w.server->Error().c_str());
    w.FreshDownloads();
    if (!first) {
        XDocument* warm = w.PictureDocument(spreads);
        (void)UpdateDocumentLinks(warm, true, -1, -1, nullptr, kUpdateDocumentFromData, 0, w.Targets(nullptr));
        w.CloseDocument(warm);
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (first) w.FreshDownloads();
        w.host->Progress().Clear();
        std::vector<UID> frames;
        XDocument* document = w.PictureDocument(spreads, &frames);
        state.ResumeTiming();
        const int16_t result =
            UpdateDocumentLinks(document, true, -1, -1, nullptr, kUpdateDocumentFromData, 0, w.Targets(nullptr));
        state.PauseTiming();
        const bool placed = World::AllPlaced(document, frames);
        w.CloseDocument(document);
        state.ResumeTiming();
        if (result != 1) return state.SkipWithError("the walk stopped");
        if (!placed) return state.SkipWithError("a picture was not placed");
    }
    const std::vector<LoggedRequest> asked = w.server->RequestsFor("/pictures/p0.png");
    if (!first && (asked.empty() || !asked.back().Header("If-Modified-Since")))
        state.SkipWithError("the second update's requests were not conditional");
}

// The same 100 pictures through DownloadURL for one new document, at the depth the update uses.
bool DownloadAll(benchmark::State& state) {
    World& w = TheWorld();
    PlainDownloadOwner owner;
    for (const std::string& url : w.urls) {
        URI uri;
        uri.SetURI(url);
        DownloadRecord* record = nullptr;
        if (DownloadURL(owner, &record, uri, nullptr, &w.downloads, static_cast<uint32_t>(SessionPrefs().downloadOption)) !=
            kDownloadOK) {
            state.SkipWithError("a download failed");
            return false;
        }
    }
    return true;
}

void UrlDownloads(benchmark::State& state, bool first) {
    World& w = TheWorld();
    if (!w.server->Ok()) return state.SkipWithError(w.server->Error().c_str());
    w.FreshDownloads();
    if (!first && !DownloadAll(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        if (first) w.FreshDownloads();
        w.host->Progress().Clear();
        state.ResumeTiming();
        if (!DownloadAll(state)) return;
    }
}

void UrlFirstOurs(benchmark::State& state, int spreads) { UrlUpdate(state, spreads, true); }
void UrlFirstBase(benchmark::State& state, int) { UrlDownloads(state, true); }
void UrlSecondOurs(benchmark::State& state, int spreads) { UrlUpdate(state, spreads, false); }
void UrlSecondBase(benchmark::State& state, int) { UrlDownloads(state, false); }

}  // namespace

int main(int argc, char** argv) {
    for (const int n : {1000, 10000}) {
        RegisterRatioRow("Mode0", "ours", Mode0Ours, n);
        RegisterRatioRow("Mode0", "base", Mode0Base, n);
        RegisterRatioRow("Mode2", "ours", Mode2Ours, n);
        RegisterRatioRow("Mode2", "base", Mode2Base, n);
        RegisterRatioRow("CountingPass", "ours", CountingOurs, n);
        RegisterRatioRow("CountingPass", "base", CountingBase, n);
    }
    // N is the number of spreads the 100 frames are on: each spread's items are walked over a
    // document wrapper of their own, with its own downloads and transfer handle.
    for (const int spreads : {1, 100}) {
        RegisterRatioRow("UrlFirst", "ours", UrlFirstOurs, spreads);
        RegisterRatioRow("UrlFirst", "base", UrlFirstBase, spreads);
        RegisterRatioRow("UrlSecond", "ours", UrlSecondOurs, spreads);
        RegisterRatioRow("UrlSecond", "base", UrlSecondBase, spreads);
    }
    return RunWithRatioTable(&argc, argv, "base") ? 0 : 1;
}
