// Scripting links: getting and setting "zvdl" of each of 10,000 linked frames through the
// script manager (dictionary look-up, provider made per request, the link list built and
// parsed, one SetItemTagCmd per set), against the same work done directly: the frame's ITagData
// read with LinkTagToScriptList, and the list parsed with LinkTagFromScriptList into a
// SetItemTagCmd processed by hand. Ends with the ratio of each row to its base.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ratio_reporter.h"
#include "datalink/plugin/script_providers.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/cmd_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/script/script_manager.h"
#include "host/testing/document_builder.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

constexpr int kFrames = 10000;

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
        std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
        std::u16string_view(u"Name").copy(tag.fieldName, kTagFieldUnits - 1);
        std::u16string_view(u"A1").copy(tag.key, kTagNameUnits - 1);
        for (int i = 0; i < kFrames; ++i) {
            const UID frame = layout.AddRectangle(layer, PMRect(i % 100, i / 100, i % 100 + 1, i / 100 + 1));
            InterfacePtr<ITagData> data(UIDRef(db, frame), ITagData::kIID);
            data->Set(&tag);
            frames.push_back(frame);
        }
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

World& TheWorld() {
    static World* world = new World();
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
            ScriptRequest request(ScriptAccess::kSet, kDataLinkProperty);
            plom_multitag tag;
            if (LinkTagFromScriptList(w.link, &request, kDataLinkProperty, &tag) != kSuccess) continue;
            InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
            InterfacePtr<ITagData> data(cmd, ITagData::kIID);
            data->Set(&tag);
            cmd->SetItemList(UIDList(UIDRef(w.db, frame)));
            (void)CmdUtils::ProcessCommand(cmd.get());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterRatioRow("GetLink", "ours", GetOurs, kFrames);
    RegisterRatioRow("GetLink", "base", GetBase, kFrames);
    RegisterRatioRow("SetLink", "ours", SetOurs, kFrames);
    RegisterRatioRow("SetLink", "base", SetBase, kFrames);
    return RunWithRatioTable(&argc, argv, "base") ? 0 : 1;
}
