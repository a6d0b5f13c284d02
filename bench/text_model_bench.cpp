// The host's text model: 10,000 replace commands in one command sequence on a story of 10,000
// and of 1,000,000 units with 10,000 character runs, against the same edits on a plain
// std::u16string and a vector of runs, measured in the same run. Ends with the ratio of each
// row to its base.
//
// The edits are the same on both sides: at a position drawn from a fixed seed, 0 to 4 units
// are replaced by 0 to 4 others, never the story's final return; replaced text takes the run
// of the first replaced unit, inserted text the run of the unit before it. After each
// iteration the story is put back (by undoing the sequence, not timed).
//
// RunWalk: the framework's text-run iterator over the whole story, split by the link-tag
// class (0x43A0F), against a loop over a copy of the character runs that looks at each run's
// overrides and each unit's kind, as the iterator must.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "framework/document/zu_document.h"
#include "framework/story/text_runs.h"
#include "framework/story/zu_story.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/testing/text_builder.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"

namespace {

constexpr int kSizes[] = {10000, 1000000};
constexpr int kRuns = 10000;
constexpr int kEdits = 10000;

Host& TheHost() {
    static Host* host = new Host();
    return *host;
}

struct Edit {
    TextIndex at;
    int32_t length;
    std::u16string text;
};

// The edits, drawn against the length the story has when each comes.
const std::vector<Edit>& Edits(int n) {
    static std::map<int, std::vector<Edit>> made;
    std::vector<Edit>& edits = made[n];
    if (!edits.empty()) return edits;
    std::mt19937 random(static_cast<unsigned>(n));
    int64_t length = n;  // with the final return
    for (int i = 0; i < kEdits; ++i) {
        Edit e;
        e.at = static_cast<TextIndex>(std::uniform_int_distribution<int64_t>(0, length - 2)(random));
        e.length = std::min<int32_t>(std::uniform_int_distribution<int32_t>(0, 4)(random), static_cast<int32_t>(length - 1 - e.at));
        for (int k = std::uniform_int_distribution<int>(0, 4)(random); k > 0; --k)
            e.text += static_cast<char16_t>(u'a' + std::uniform_int_distribution<int>(0, 25)(random));
        length += static_cast<int64_t>(e.text.size()) - e.length;
        edits.push_back(std::move(e));
    }
    return edits;
}

struct Story {
    DataBase* db = nullptr;
    UID story;
};

// A story of n units (the last a return, a paragraph every 80 units) with kRuns character
// runs of two styles and two overrides in turn; built once a size.
const Story& StoryOf(int n) {
    static std::map<int, Story> built;
    Story& s = built[n];
    if (s.db != nullptr) return s;
    s.db = TheHost().GetSession().NewDocument(PMString("bench"));
    TextBuilder b(s.db);
    std::u16string text(static_cast<std::size_t>(n - 1), u'x');
    for (std::size_t i = 79; i < text.size(); i += 80) text[i] = u'\r';
    s.story = b.Story(text);
    const UID strong = b.CharacterStyle("Strong");
    const int32_t each = n / kRuns;
    for (int i = 0; i < kRuns; ++i) {
        const AttributeBossList overrides = i % 4 < 2 ? AttributeBossList() : Attrs({RealAttr(kTextAttrPointSizeBoss, 9 + i % 3)});
        if (b.CharacterRun(s.story, i * each, i + 1 < kRuns ? each : n - i * each, i % 2 ? strong : b.RootCharacterStyle(),
                           overrides) != kSuccess)
            std::abort();
    }
    s.db->History().undo.clear();
    return s;
}

void ReplaceOurs(benchmark::State& state, int n) {
    const Story& s = StoryOf(n);
    const std::vector<Edit>& edits = Edits(n);
    InterfacePtr<ITextModelCmds> cmds(s.db, s.story);
    for (auto _ : state) {
        {
            CmdUtils::SequenceContext sequence;
            for (const Edit& e : edits) {
                InterfacePtr<ICommand> cmd(cmds->ReplaceCmd(e.at, e.length, std::make_shared<WideString>(e.text), 0, 1));
                if (CmdUtils::ProcessCommand(cmd) != kSuccess) {
                    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
                    state.SkipWithError("replace");
                    break;
                }
            }
        }
        state.PauseTiming();
        if (TheHost().Commands().Undo(s.db) != kSuccess) state.SkipWithError("undo");
        s.db->History().redo.clear();
        state.ResumeTiming();
    }
    state.counters["runs"] = static_cast<double>(kRuns);
}

// The plain base: the text and the runs' lengths with their styles and overrides.
struct PlainRun {
    int32_t length;
    UID style;
    std::shared_ptr<const AttributeBossList> overrides;
};

// The run holding unit u, and where it starts.
std::size_t RunOf(const std::vector<PlainRun>& runs, TextIndex u, TextIndex* start) {
    std::size_t r = 0;
    *start = 0;
    while (*start + runs[r].length <= u) *start += runs[r++].length;
    return r;
}

void ReplacePlain(std::u16string& text, std::vector<PlainRun>& runs, const Edit& e) {
    TextIndex start = 0;
    const auto added = static_cast<int32_t>(e.text.size());
    if (e.length > 0) {
        // The replaced units leave the runs they lie in; the new ones join the first's run.
        const std::size_t r = RunOf(runs, e.at, &start);
        int32_t left = e.length;
        TextIndex at = e.at;
        for (std::size_t k = r; left > 0; ++k) {
            const int32_t length = runs[k].length;
            const int32_t cut = std::min(left, start + length - at);
            runs[k].length -= cut;
            left -= cut;
            at += cut;
            start += length;
        }
        runs[r].length += added;
    } else {
        runs[RunOf(runs, e.at > 0 ? e.at - 1 : 0, &start)].length += added;
    }
    std::erase_if(runs, [](const PlainRun& run) { return run.length == 0; });
    text.replace(static_cast<std::size_t>(e.at), static_cast<std::size_t>(e.length), e.text);
}

void ReplaceBase(benchmark::State& state, int n) {
    const Story& s = StoryOf(n);
    const std::vector<Edit>& edits = Edits(n);
    InterfacePtr<ITextModel> model(s.db, s.story);
    InterfacePtr<ITextStrand> strand(static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
    InterfacePtr<IAttributeStrand> chars(static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kIID)));
    const std::u16string pristineText = strand->ReadText(0, strand->GetLength());
    std::vector<PlainRun> pristineRuns;
    for (const TextRunData& run : chars->GetRuns()) pristineRuns.push_back(PlainRun{run.length, run.style, run.overrides});
    for (auto _ : state) {
        state.PauseTiming();
        std::u16string text = pristineText;
        std::vector<PlainRun> runs = pristineRuns;
        state.ResumeTiming();
        for (const Edit& e : edits) ReplacePlain(text, runs, e);
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(runs.data());
    }
}

constexpr ClassID kLinkTagClass{0x43A0F};

void WalkOurs(benchmark::State& state, int n) {
    const Story& s = StoryOf(n);
    ZuRefPtr<ZuDocument> document(CreateZuDocument(s.db));
    RangeData range;
    ZuRefPtr<ZuStory> story(new ZuStory(document.get(), s.story, &range));
    int64_t runs = 0;
    for (auto _ : state) {
        ZuTextRunIterator it(story.get(), 0, true, kLinkTagClass);
        for (ZuTextRun* run = it.First(); run != nullptr; run = it.Next()) ++runs;
        benchmark::DoNotOptimize(runs);
    }
}

void WalkBase(benchmark::State& state, int n) {
    const Story& s = StoryOf(n);
    InterfacePtr<ITextModel> model(s.db, s.story);
    InterfacePtr<ITextStrand> strand(static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
    InterfacePtr<IAttributeStrand> chars(static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kIID)));
    const std::u16string text = strand->ReadText(0, strand->GetLength() - 1);
    std::vector<PlainRun> runs;
    for (const TextRunData& run : chars->GetRuns()) runs.push_back(PlainRun{run.length, run.style, run.overrides});
    int64_t cuts = 0;
    for (auto _ : state) {
        std::size_t at = 0;
        bool tagged = false;
        for (const PlainRun& run : runs) {
            const bool has = run.overrides && run.overrides->ContainsAttribute(kLinkTagClass);
            cuts += has != tagged;
            tagged = has;
            for (const std::size_t end = std::min(text.size(), at + static_cast<std::size_t>(run.length)); at < end; ++at)
                cuts += text[at] == u'\uFFFC' || text[at] == u'\x16' || text[at] == u'\x17' || text[at] == u'\uFEFF';
        }
        benchmark::DoNotOptimize(cuts);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int n : kSizes) {
        RegisterRatioRow("ReplaceText", "ours", ReplaceOurs, n);
        RegisterRatioRow("ReplaceText", "base", ReplaceBase, n);
    }
    for (int n : kSizes) {
        RegisterRatioRow("RunWalk", "ours", WalkOurs, n);
        RegisterRatioRow("RunWalk", "base", WalkBase, n);
    }
    if (!RunWithRatioTable(&argc, argv, "base")) return 1;
    delete &TheHost();
    return 0;
}
