// The host's tagged text, read and written, on inputs of 10 MB: reading against a loop that
// decodes the same bytes through ZuTextStream::GetChar, writing against copying the story's
// text out with ZuStory::ReadText, measured in the same run. Ends with the ratio of each row
// to its base.
//
// Inputs (Windows-1252 bytes, built once):
// - text-heavy: paragraphs of about 2,000 characters of words, each after a paragraph style
//   tag ("<ParaStyle:Body>");
// - tag-dense: an attribute tag every 8 characters, point size tags with a value and empty
//   ones in turn, a paragraph every 1,000 characters.
// Rows:
// - Read*/ours: InDesignTagScanner into the recording agent's counting form (nothing kept);
// - ReadIntoStory*/ours: into a story of the document (the story-building agent), which is
//   deleted after each iteration, untimed;
// - Write*/ours: the story read from the input written by InDesignTagPutter (flags 0x8,
//   Windows-1252) into an agent that copies each chunk into one buffer; base: the story's text
//   copied into a buffer by ZuStory::ReadText in pieces of 4,096 units.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "framework/text/stream_agent.h"
#include "framework/text/text_stream.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/testing/text_builder.h"
#include "host/text/text_model.h"
#include "taggedtext/host/indesign_tag_putter.h"
#include "taggedtext/host/indesign_tag_scanner.h"
#include "tests/support/story_building_agent.h"
#include "tests/support/tagged_text_kit.h"

namespace {

constexpr std::size_t kInputBytes = 10 * 1000 * 1000;

enum Input : int { kTextHeavy = 0, kTagDense = 1 };

struct Bench {
    Bench() {
        db = host->GetSession().NewDocument(PMString("bench"));
        TextBuilder b(db);
        b.ParagraphStyle("Body", b.DefaultParagraphStyle());
        document = CreateZuDocument(db);
    }
    Host* host = new Host();
    IDataBase* db = nullptr;
    ZuDocument* document = nullptr;
};

Bench& TheBench() {
    static Bench* bench = new Bench();
    return *bench;
}

const std::string& InputOf(int input) {
    static std::map<int, std::string> made;
    std::string& bytes = made[input];
    if (!bytes.empty()) return bytes;
    bytes.reserve(kInputBytes + 4096);
    static const char* const kWords[] = {"catalogue", "price", "of", "the", "linked", "value", "and", "a",
                                         "story", "with", "styled", "text", "r\xE9sum\xE9", "d\xE9j\xE0", "vu"};
    unsigned seed = 7;
    const auto word = [&] {
        seed = seed * 1103515245u + 12345u;
        return kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
    };
    if (input == kTextHeavy) {
        while (bytes.size() < kInputBytes) {
            bytes += "<ParaStyle:Body>";
            for (std::size_t start = bytes.size(); bytes.size() - start < 2000;) {
                bytes += word();
                bytes += ' ';
            }
            bytes += '\r';
        }
    } else {
        std::string text;
        while (bytes.size() < kInputBytes) {
            for (int tags = 0; tags < 125; ++tags) {
                bytes += tags % 2 == 0 ? "<cSize:11>" : "<cSize:>";
                while (text.size() < 8) {
                    text += word();
                    text += ' ';
                }
                bytes.append(text, 0, 8);
                text.erase(0, 8);
            }
            bytes += '\r';
        }
    }
    return bytes;
}

const char* NameOf(int input) { return input == kTextHeavy ? "TextHeavy" : "TagDense"; }

void ReadOurs(benchmark::State& state, int input) {
    Bench& bench = TheBench();
    const std::string& bytes = InputOf(input);
    InDesignTagScanner scanner(*bench.document);
    for (auto _ : state) {
        TaggedTextSource source(bytes, kZuEncodingWindows1252);
        RecordingScanAgent agent(RecordingScanAgent::Mode::kCountOnly);
        (void)scanner.Reset();
        if (scanner.Scan(source.Stream(), &agent) != 0) state.SkipWithError("scan");
        benchmark::DoNotOptimize(agent.TextUnits());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void ReadBase(benchmark::State& state, int input) {
    const std::string& bytes = InputOf(input);
    for (auto _ : state) {
        ZuMemoryStreamAgent agent(bytes.data(), bytes.data() + bytes.size());
        agent.encoding = kZuEncodingWindows1252;
        ZuTextStream stream(&agent, 0);
        int64_t sum = 0;
        for (int32_t c = stream.GetChar(); c >= 0; c = stream.GetChar()) sum += c;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// A story of the document made from the input; kInvalidUID when the scan failed.
UID ReadIntoStory(int input) {
    Bench& bench = TheBench();
    InDesignTagScanner scanner(*bench.document);
    TaggedTextSource source(InputOf(input), kZuEncodingWindows1252);
    StoryBuildingAgent agent(bench.db);
    if (scanner.Scan(source.Stream(), &agent) != 0) return kInvalidUID;
    return agent.Build();
}

void ReadIntoStoryOurs(benchmark::State& state, int input) {
    Bench& bench = TheBench();
    for (auto _ : state) {
        const UID story = ReadIntoStory(input);
        if (story == kInvalidUID) state.SkipWithError("scan");
        state.PauseTiming();
        if (story != kInvalidUID && TextStories::DeleteStory(bench.db, story) != kSuccess) state.SkipWithError("delete");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * InputOf(input).size()));
}

ZuStory& StoryOf(int input) {
    static std::map<int, ZuStory*> made;
    ZuStory*& story = made[input];
    if (story != nullptr) return *story;
    const UID uid = ReadIntoStory(input);
    if (uid == kInvalidUID) std::abort();
    const RangeData range{0, 0, 0};
    story = new ZuStory(TheBench().document, uid, &range);
    return *story;
}

// Copies what it is given into one buffer, as the base copies the story's text.
class CopyingAgent final : public CTagPutterAgent {
public:
    int32_t PutText(const char16_t* units, int32_t count) override {
        text.append(units, static_cast<std::size_t>(count));
        return 0;
    }
    std::u16string text;
};

void WriteOurs(benchmark::State& state, int input) {
    ZuStory& story = StoryOf(input);
    CopyingAgent agent;
    for (auto _ : state) {
        agent.text.clear();
        InDesignTagPutter putter(-1);
        putter.SetFlags(CTaggedTextPutter::kFlagNoStylePass);
        if (putter.PutStory(story, 0, 0, &agent) != 0) state.SkipWithError("put");
        benchmark::DoNotOptimize(agent.text.data());
    }
    state.counters["units"] = static_cast<double>(story.GetTextLength());
    state.counters["written"] = static_cast<double>(agent.text.size());
}

void WriteBase(benchmark::State& state, int input) {
    ZuStory& story = StoryOf(input);
    std::u16string text;
    for (auto _ : state) {
        text.clear();
        const int32_t length = story.GetTextLength();
        char16_t piece[4096];
        for (int32_t at = 0; at < length;) {
            const int32_t n = story.ReadText(at, length, piece, 4096);
            if (n <= 0) break;
            text.append(piece, static_cast<std::size_t>(n));
            at += n;
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["units"] = static_cast<double>(story.GetTextLength());
}

void Register(const std::string& row, const char* side, void (*fn)(benchmark::State&, int), int input) {
    benchmark::RegisterBenchmark((row + NameOf(input) + "/" + side + "/" + std::to_string(kInputBytes)).c_str(), fn,
                                 input)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    for (int input : {kTextHeavy, kTagDense}) {
        Register("Read", "ours", ReadOurs, input);
        Register("Read", "base", ReadBase, input);
        Register("ReadIntoStory", "ours", ReadIntoStoryOurs, input);
        Register("ReadIntoStory", "base", ReadBase, input);
        Register("Write", "ours", WriteOurs, input);
        Register("Write", "base", WriteBase, input);
    }
    return RunWithRatioTable(&argc, argv, "base") ? 0 : 1;
}
