// Whole-document updates of text and frame links from a snapshot: mode 0 (document from data)
// and mode 2 (data from document) over 1,000 and 10,000 links on 100 pages, half of them runs
// of a story on each page and half text frames carrying a tag, the snapshot indexed before any
// timing. Each row is set against its floor measured in the same run: for mode 0 the same
// GetFieldWithKey calls plus the same text edits made directly through ZuStory::ReplaceText;
// for mode 2 the same extractions plus SetFieldWithKey. A further row sets a walk with the
// counting pass against the same walk without it. Ends with the ratio of each row to its base.
#include <benchmark/benchmark.h>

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
#include "host/testing/text_builder.h"
#include "tests/support/descriptor_set.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

constexpr int kPages = 100;
constexpr int kRecords = 10000;

std::u16string Key(int i) {
    const std::string text = "K" + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

plom_multitag Tag(int i) {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Name").copy(tag.fieldName, kTagFieldUnits - 1);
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
        set->WriteDD("cat.txt", u"\tSKU[*]\tName\tPrice\n");
        set->Read(dd, u"cat.txt");
        std::string snapshot;
        for (int i = 0; i < kRecords; ++i) {
            snapshot += "K" + std::to_string(i) + ",Name " + std::to_string(i) + "," + std::to_string(i) + ".00\r\n";
        }
        set->Write("cat.csv", snapshot);
        ZuFile file;
        file.Assign(set->Folder());
        (void)file.ResolveRelativeName(u"cat.csv");
        ZuDelimitedOptions options{};
        InitDelimitedOptions(&options);
        log = set->StartLog(nullptr);
        (void)OpenSnapshotSource(0, file, nullptr, true, false, false, options, dd, log);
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
    return RunWithRatioTable(&argc, argv, "base") ? 0 : 1;
}
