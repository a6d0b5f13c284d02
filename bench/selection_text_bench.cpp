// Caret moves in a text selection: 10,000 moves of one character back and forth over a
// 100,000-unit story with 1,000 runs, with the core plug-in loaded (its text suite tracks every
// move and sets the link attribute of the insertion point) against the stand-in alone (the same
// story, whose runs are of a host attribute, and no plug-in). The stand-in side runs first, before
// the plug-in is loaded into the same host. Reports the time per move and the ratio (target:
// within 2x).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/shared/link_tag.h"
#include "host/core/host.h"
#include "host/core/plugin.h"
#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/select/selection.h"
#include "host/testing/document_builder.h"
#include "host/testing/focus_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/text_attributes.h"
#include "host/text/text_model.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

constexpr int kStoryUnits = 100000;
constexpr int kRuns = 1000;
constexpr int kMoves = 10000;

Host& TheHost() {
    static Host* host = new Host();
    return *host;
}

plom_multitag Tag(std::u16string_view key) {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Field").copy(tag.fieldName, kTagFieldUnits - 1);
    key.copy(tag.key, kTagNameUnits - 1);
    return tag;
}

struct StoryDocument {
    IDataBase* db = nullptr;
    UID story;
};

// A document whose one frame shows a story of 100,000 units with a run of 5 every 100 units:
// link runs with the plug-in, runs of a host attribute without.
StoryDocument MakeDocument(bool linked) {
    StoryDocument d;
    d.db = TheHost().GetSession().NewDocument(PMString(linked ? "linked" : "plain"));
    DocumentBuilder layout(d.db);
    layout.AddLayer("Layer 1");
    const UID layer = layout.SpreadLayer(layout.AddSpread(1));
    d.story = TextBuilder(d.db).Story(std::u16string(kStoryUnits - 1, u'x'));
    (void)TextBuilder(d.db).TextFrame(layer, PMRect(0, 0, 400, 400), d.story);
    XDocument* document = new XDocument(d.db);
    ZuRefPtr<XStory> s(new XStory(document, d.story, nullptr));
    for (int i = 0; i < kRuns; ++i) {
        int32_t start = i * (kStoryUnits / kRuns), end = start + 5;
        if (linked) {
            const plom_multitag tag = Tag(i % 2 == 0 ? u"A" : u"B");
            if (!s->SetRangeTag(start, end, &tag)) std::abort();
        } else if (TextBuilder(d.db).CharacterRun(d.story, start, 5, TextBuilder(d.db).RootCharacterStyle(),
                                                   Attrs({RealAttr(kTextAttrPointSizeBoss, 14)})) != kSuccess) {
            std::abort();
        }
    }
    ReleaseDocumentRef(document);
    return d;
}

// Moves the caret one character at a time across a run boundary and back, kMoves times.
void CaretMoves(benchmark::State& state, const StoryDocument& d) {
    int32_t at = 101;
    for (auto _ : state) {
        for (int i = 0; i < kMoves; ++i) {
            // Around the run [100, 105): 101 102 ... 106 105 ... 100 101 ...
            const int step = (i / 6) % 2 == 0 ? 1 : -1;
            at += step;
            if (!SelectText(d.db, d.story, at, at)) std::abort();
        }
    }
}

void MovesBase(benchmark::State& state, int) {
    static const StoryDocument d = MakeDocument(false);
    CaretMoves(state, d);
}

void MovesOurs(benchmark::State& state, int) {
    static const StoryDocument d = [] {
        if (TheHost().Plugins().LoadLinked(GetPlugIn()).state != PluginState::kLoaded) std::abort();
        return MakeDocument(true);
    }();
    CaretMoves(state, d);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterRatioRow("CaretMoves", "base", MovesBase, kMoves);
    RegisterRatioRow("CaretMoves", "ours", MovesOurs, kMoves);
    return RunWithRatioTable(&argc, argv, "base") ? 0 : 1;
}
