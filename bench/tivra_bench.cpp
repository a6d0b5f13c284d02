// The Tivra reader on 4 MB of input, in UTF-8 and in Windows-1252, against two peers over the
// same bytes in the same run: a byte scan (memchr for "<" and the return) and a loop that
// decodes the bytes through ZuTextStream::GetChar. Ends with the ratio of each row to its base.
//
// Inputs (built once, ASCII with a few accented letters, so both encodings hold them):
// - Plain: words with a return every 80 bytes;
// - Styled: a character-code tag every 40 bytes (bold, size and tracking in turn) and a
//   paragraph-code tag ("<*C>", "<*p(,,,+2)>") at the start of each paragraph of 400 bytes;
// - Values: 20,000 values of 200 bytes of styled text, each scanned after Reset;
// - Boxes: a box at the start of each paragraph of 400 bytes (10,000 boxes), a placed picture
//   box with frame, colours, fitting, file, label and layer and a placed text box of two
//   columns whose words end at "&te", in turn.
// Rows (ROW/ours against ROW/base, the decode loop; ROW/bytes against ROW/base, the byte scan):
// - Scan<Input><Encoding>: TivraScanner into the recording agent's counting form.
// Rows of translations and macros (ours with the feature, base the same input without it,
// Windows-1252):
// - Translations1000: the plain input under 1,000 translations loaded from a file (<&tt>),
//   none of which matches; within 2 times.
// - EveryFifth: "abcdx" repeated, "x" translated to "y"; within 3 times.
// - Macros: calls that each expand to 100 code points of text against the same text written
//   out, per byte delivered; within 3 times.
// - Hostile<Family>: 4 MB of a hostile input against 1 MB of it (within 4.5 times): attribute
//   stack pushes and pops, near misses of a long translation source, "@" lines that never name
//   a style, box ends without a box, macro bodies full of references.
// Rows of the writer (TivraPutter, flags 0x188, UTF-8) over one story of 10,000 paragraphs
// (about 2 MB written, a character run every 8 words, 5 paragraph styles, 50 inline frames):
// - WriteStory: the whole story put against a loop reading the same story through ReadText
//   and the run iterators; within 4 times.
// - WriteHost: the same put against the host's tagged-text writer on the story; at most 1.5
//   times.
// - WriteRanges: 10,000 one-paragraph ranges put one by one, as the engine extracts, against
//   the whole story put once (the same text, so per byte); within 2 times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "framework/document/zu_document.h"
#include "framework/text/stream_agent.h"
#include "framework/text/text_stream.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/testing/text_builder.h"
#include "host/win/win_paths.h"
#include "framework/story/text_runs.h"
#include "framework/story/zu_story.h"
#include "taggedtext/host/indesign_tag_putter.h"
#include "taggedtext/tivra/tivra_putter.h"
#include "taggedtext/tivra/tivra_scanner.h"
#include "tests/support/tagged_text_kit.h"

namespace {

constexpr std::size_t kInputBytes = 4 * 1000 * 1000;
constexpr int kValues = 20000;
constexpr std::size_t kValueBytes = 200;

enum Input : int { kPlain = 0, kStyled = 1, kValuesInput = 2, kBoxes = 3 };

struct Bench {
    Bench() {
        db = host->GetSession().NewDocument(PMString("bench"));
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

// The text as Latin-1 units (the accents are the only units above 127).
std::string LatinText(int input) {
    static const char* const kWords[] = {"catalogue", "price", "of", "the", "linked", "value", "and", "a",
                                         "story", "with", "styled", "text", "r\xE9sum\xE9", "d\xE9j\xE0", "vu"};
    unsigned seed = 7;
    const auto word = [&] {
        seed = seed * 1103515245u + 12345u;
        return kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
    };
    static const char* const kCharacterTags[] = {"<B>", "<z11>", "<t5>", "<B>", "<z$>", "<t$>"};
    static const char* const kParagraphTags[] = {"<*C>", "<*p(,,,+2)>"};
    std::string text;
    const std::size_t total = input == kValuesInput ? kValues * kValueBytes : kInputBytes;
    std::size_t line = 0, tag = 0, paragraph = 0, value = 0, box = 0;
    while (text.size() < total) {
        const std::size_t start = text.size();
        if (input == kBoxes) {
            static const char* const kPictureBox =
                "<&pbu2(36,72,144,100,0,0,B,(I,,,,,,G),(1,,T),(Black,Yellow),(100,20),\"solid\",N,100,4,(F,C,A),"
                "80,80,2,3,0,0,(\"pic.tif\",1,1),\"TIFF\",\"label\",\"Layer 1\")>";
            static const char* const kTextBox = "<&tbu2(36,72,300,200,,,,,(0.5),(Black,White),(100,0),,,,,2,12,(4))>";
            const bool picture = box++ % 2 == 0;
            text += picture ? kPictureBox : kTextBox;
            const std::size_t end = picture ? 399 : 394;
            while (text.size() - start < end) {
                text += word();
                text += ' ';
            }
            text.resize(start + end);
            if (!picture) text += "<&te>";
            text += '\r';
            continue;
        }
        if (input == kPlain) {
            while (text.size() - start < 79) {
                text += word();
                text += ' ';
            }
            text.resize(start + 79);
            text += '\r';
            ++line;
            continue;
        }
        text += kParagraphTags[paragraph++ % 2];
        const std::size_t length = input == kValuesInput ? kValueBytes : 400;
        while (text.size() - start < length - 1) {
            text += kCharacterTags[tag++ % 6];
            for (std::size_t piece = text.size(); text.size() - piece < 36;) {
                text += word();
                text += ' ';
            }
        }
        text.resize(start + length - 1);
        // A cut may leave a tag open; close it so every value is well formed.
        if (text.rfind('<') != std::string::npos && text.rfind('<') > text.rfind('>')) text.back() = '>';
        text += '\r';
        ++value;
    }
    (void)line;
    (void)value;
    return text;
}

const std::string& BytesOf(int input, bool utf8) {
    static std::map<std::pair<int, bool>, std::string> made;
    std::string& bytes = made[{input, utf8}];
    if (!bytes.empty()) return bytes;
    const std::string latin = LatinText(input);
    if (!utf8) return bytes = latin;
    for (char c : latin) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            bytes += c;
        } else {
            bytes += static_cast<char>(0xC0 | (u >> 6));
            bytes += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return bytes;
}

ZuTextEncoding EncodingOf(bool utf8) { return utf8 ? kZuEncodingUtf8 : kZuEncodingWindows1252; }

void ScanOurs(benchmark::State& state, int input, bool utf8) {
    Bench& bench = TheBench();
    const std::string& bytes = BytesOf(input, utf8);
    TivraScanner scanner(*bench.document);
    for (auto _ : state) {
        RecordingScanAgent agent(RecordingScanAgent::Mode::kCountOnly);
        if (input == kValuesInput) {
            // Each value on its own, as the engine pours them.
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t end = std::min(bytes.size(), bytes.find('\r', at) + 1);
                (void)scanner.Reset();
                TaggedTextSource source(bytes.substr(at, end - at), EncodingOf(utf8));
                if (scanner.Scan(source.Stream(), &agent) != 0) state.SkipWithError("scan");
                at = end;
            }
        } else {
            (void)scanner.Reset();
            TaggedTextSource source(bytes, EncodingOf(utf8));
            if (scanner.Scan(source.Stream(), &agent) != 0) state.SkipWithError("scan");
        }
        // Every paragraph of the box input starts a box that is read without an error.
        if (input == kBoxes && (agent.Calls(ScanSlot::kReportError) != 0 ||
                                agent.Calls(ScanSlot::kBeginItem) != agent.Calls(ScanSlot::kEndParagraph) ||
                                2 * agent.Calls(ScanSlot::kEndItem) != agent.Calls(ScanSlot::kBeginItem)))
            state.SkipWithError("the boxes were not read as written");
        benchmark::DoNotOptimize(agent.TextUnits());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void DecodeBase(benchmark::State& state, int input, bool utf8) {
    const std::string& bytes = BytesOf(input, utf8);
    for (auto _ : state) {
        ZuMemoryStreamAgent agent(bytes.data(), bytes.data() + bytes.size());
        agent.encoding = EncodingOf(utf8);
        ZuTextStream stream(&agent, 0);
        int64_t sum = 0;
        for (int32_t c = stream.GetChar(); c >= 0; c = stream.GetChar()) sum += c;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void ByteScanBase(benchmark::State& state, int input, bool utf8) {
    const std::string& bytes = BytesOf(input, utf8);
    for (auto _ : state) {
        int64_t found = 0;
        for (const char c : {'<', '\r'}) {
            const char* at = bytes.data();
            const char* end = bytes.data() + bytes.size();
            while ((at = static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(end - at)))) != nullptr) {
                ++found;
                ++at;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

const char* NameOf(int input) {
    return input == kPlain ? "Plain" : input == kStyled ? "Styled" : input == kBoxes ? "Boxes" : "Values";
}

void Register(const std::string& row, const char* side, void (*fn)(benchmark::State&, int, bool), int input,
              bool utf8) {
    benchmark::RegisterBenchmark(
        (row + NameOf(input) + (utf8 ? "Utf8" : "Windows1252") + "/" + side + "/" + std::to_string(BytesOf(input, utf8).size()))
            .c_str(),
        fn, input, utf8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// ---- Translations, macros and hostile inputs ----

// A folder holding Tivra/t.txt with 1,000 translations that the plain input never matches.
const ZuFile& TranslationFolder() {
    static ZuFile* folder = [] {
        char pattern[] = "/tmp/tivra_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        std::filesystem::create_directories(std::filesystem::path(pattern) / "Tivra");
        std::ofstream out(std::filesystem::path(pattern) / "Tivra" / "t.txt", std::ios::binary);
        out << "#\n";
        for (int i = 0; i < 1000; ++i) out << "q" << i << "z\tQ" << i << "\n";
        std::u16string windows;
        auto* made = new ZuFile();
        if (!PosixPathToWin(pattern, windows) || made->SetPath(windows) != kMacNoError) std::abort();
        return made;
    }();
    return *folder;
}

enum Feature : int { kTranslations = 0, kEveryFifth = 1, kMacros = 2 };

// The input of a row side: with the feature (ours) or without it (base).
std::string FeatureInput(int feature, bool with) {
    std::string text;
    switch (feature) {
        case kTranslations:
            text = with ? "<&tt\"t.txt\">" : "";
            text += LatinText(kPlain);
            return text;
        case kEveryFifth:
            text = with ? "<&tte(x,y)>" : "";
            while (text.size() < kInputBytes) text += "abcdx";
            return text;
        default: {
            if (with) text = "<&!(m,\">" + std::string(98, 'm') + "<\")>";
            while (text.size() < kInputBytes) text += with ? "<!m()>" : std::string(98, 'm');
            return text;
        }
    }
}

void FeatureRow(benchmark::State& state, int feature, bool with) {
    static std::map<std::pair<int, bool>, std::string> made;
    std::string& bytes = made[{feature, with}];
    if (bytes.empty()) bytes = FeatureInput(feature, with);
    TivraScanner scanner(*TheBench().document);
    const ZuFile folder = TranslationFolder();
    scanner.SetFolderProvider([folder] { return std::vector<ZuFile>{folder}; });
    int64_t units = 0;
    for (auto _ : state) {
        RecordingScanAgent agent(RecordingScanAgent::Mode::kCountOnly);
        agent.SetResult(ScanSlot::kResolveFileReference, kMacNotAFile);
        (void)scanner.Reset();
        TaggedTextSource source(bytes, kZuEncodingWindows1252);
        if (scanner.Scan(source.Stream(), &agent) != 0) state.SkipWithError("scan");
        units = agent.TextUnits();
    }
    // Macro rows count the text delivered, the others the input read.
    const int64_t counted = feature == kMacros ? units : static_cast<int64_t>(bytes.size());
    state.SetBytesProcessed(state.iterations() * counted);
}

void RegisterFeature(const char* row, int feature) {
    for (const bool with : {true, false}) {
        benchmark::RegisterBenchmark((std::string(row) + (with ? "/ours" : "/base")).c_str(), FeatureRow, feature, with)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

enum Hostile : int { kStackFlood, kNearMiss, kAtLines, kBoxEnds, kReferences };

std::string HostileInput(int family, std::size_t bytes) {
    std::string text;
    switch (family) {
        case kNearMiss: text = "<&tte(" + std::string(200, 'a') + "b,X)>\r"; break;
        case kReferences: {
            std::string body = "\">";
            for (int i = 0; i < 400; ++i) body += "!1";
            text = "<&!(m," + body + "<\")>\r";
            break;
        }
        default: break;
    }
    while (text.size() < bytes) {
        switch (family) {
            case kStackFlood: text += "<&+&-&+&+&-&-&+&->x\r"; break;
            case kNearMiss: text += std::string(199, 'a') + "c\r"; break;
            case kAtLines: text += "@" + std::string(100, 'n') + "\r"; break;
            case kBoxEnds: text += "<&te&te&te&te&te>x\r"; break;
            default: text += "<!m(ab)>\r"; break;
        }
    }
    return text;
}

void HostileRow(benchmark::State& state, int family, bool large) {
    static std::map<std::pair<int, bool>, std::string> made;
    std::string& bytes = made[{family, large}];
    if (bytes.empty()) bytes = HostileInput(family, large ? kInputBytes : kInputBytes / 4);
    TivraScanner scanner(*TheBench().document);
    for (auto _ : state) {
        RecordingScanAgent agent(RecordingScanAgent::Mode::kCountOnly);
        (void)scanner.Reset();
        TaggedTextSource source(bytes, kZuEncodingWindows1252);
        if (scanner.Scan(source.Stream(), &agent) != 0) state.SkipWithError("scan");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void RegisterHostile(const char* row, int family) {
    for (const bool large : {true, false}) {
        benchmark::RegisterBenchmark((std::string("Hostile") + row + (large ? "/ours" : "/base")).c_str(), HostileRow,
                                     family, large)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}


// ---- The writer ----

constexpr int kParagraphs = 10000;

// Counts what the putter hands over; keeps nothing.
class CountingPutAgent : public CTagPutterAgent {
public:
    int32_t PutText(const char16_t*, int32_t count) override {
        units += count;
        return 0;
    }
    int64_t units = 0;
};

struct WriterStory {
    UID story;
    std::vector<std::pair<int32_t, int32_t>> paragraphs;  // [start, end) with the return
};

const WriterStory& TheWriterStory() {
    static WriterStory* built = [] {
        Bench& bench = TheBench();
        TextBuilder b(bench.db);
        std::vector<UID> styles;
        for (int i = 0; i < 5; ++i) {
            AttributeBossList attributes;
            attributes.ApplyAttribute(RealAttr(kTextAttrPointSizeBoss, 9 + i));
            attributes.ApplyAttribute(EnumAttr(kTextAttrAlignmentBoss, i % 4));
            styles.push_back(b.ParagraphStyle(("Style " + std::to_string(i)).c_str(), b.DefaultParagraphStyle(), attributes));
        }
        static const char16_t* const kWords[] = {u"catalogue", u"price", u"of", u"the", u"linked", u"value", u"and",
                                                 u"a", u"story", u"with", u"styled", u"text", u"r\u00E9sum\u00E9",
                                                 u"<tag>", u"caf\u00E9"};
        auto* w = new WriterStory();
        std::u16string text;
        std::vector<std::pair<int32_t, int32_t>> runs;
        int word = 0;
        for (int p = 0; p < kParagraphs; ++p) {
            const auto start = static_cast<int32_t>(text.size());
            for (int n = 0; n < 28; ++n, ++word) {
                if (n % 8 == 4) runs.emplace_back(static_cast<int32_t>(text.size()), 0);
                text += kWords[word % std::size(kWords)];
                if (n % 8 == 4) runs.back().second = static_cast<int32_t>(text.size()) - runs.back().first;
                text += u' ';
            }
            if (p % (kParagraphs / 50) == 7) text += u'\uFFFC';
            text += u'\r';
            w->paragraphs.emplace_back(start, static_cast<int32_t>(text.size()));
        }
        text.pop_back();  // the story's own final return ends the last paragraph
        w->paragraphs.back().second -= 1;
        w->story = b.Story(text);
        for (int p = 0; p < kParagraphs; ++p) {
            const auto& [start, end] = w->paragraphs[static_cast<std::size_t>(p)];
            (void)b.ParagraphRun(w->story, start, std::max(end - start, 1), styles[static_cast<std::size_t>(p % 5)]);
        }
        const UID emphasis = b.CharacterStyle("Emphasis", kInvalidUID, Attrs({ToggleAttr(kTextAttrUnderlineBoss, true)}));
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const auto& [start, length] = runs[i];
            AttributeBossList overrides;
            overrides.ApplyAttribute(RealAttr(kTextAttrTrackingBoss, 0.01 * static_cast<double>(i % 5)));
            (void)b.CharacterRun(w->story, start, length, i % 3 == 0 ? emphasis : b.RootCharacterStyle(), overrides);
        }
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] == u'\uFFFC') (void)b.InlineFrame(w->story, static_cast<TextIndex>(at), PMRect(0, 0, 20, 10));
        }
        return w;
    }();
    return *built;
}

constexpr int32_t kWriterFlags = 0x188;

int64_t PutTivra(ZuStory& story, int32_t start, int32_t end) {
    TivraPutter putter(-1);
    putter.SetFlags(kWriterFlags);
    putter.SetEncoding(kZuEncodingUtf8);
    CountingPutAgent agent;
    if (putter.PutStory(story, start, end, &agent) != 0) return -1;
    return agent.units;
}

ZuStory* NewStory(UID story) {
    RangeData range{0, 0, 0};
    return new ZuStory(TheBench().document, story, &range);
}

void WriteOurs(benchmark::State& state) {
    ZuStory* story = NewStory(TheWriterStory().story);
    int64_t units = 0;
    for (auto _ : state) {
        units = PutTivra(*story, 0, 0);
        if (units < 0) state.SkipWithError("put");
    }
    story->Release();
    state.SetBytesProcessed(state.iterations() * units);
    state.counters["units"] = static_cast<double>(units);
}

// What any writer must do at least: read the text in chunks and walk both kinds of runs.
void WriteReadBase(benchmark::State& state) {
    ZuStory* story = NewStory(TheWriterStory().story);
    for (auto _ : state) {
        const int32_t length = story->GetTextLength();
        ZuPAttrRunIterator paragraphs(story, 0, length, 1);
        ZuCAttrRunIterator characters(story, 0, length);
        int64_t seen = 0;
        for (ZuPAttrRun* p = paragraphs.First(); p != nullptr; p = paragraphs.Next()) seen += p->GetEnd() - p->GetStart();
        char16_t chunk[TivraPutter::kTextChunkUnits];
        for (ZuCAttrRun* c = characters.First(); c != nullptr; c = characters.Next()) {
            for (int32_t at = c->GetStart(); at < c->GetEnd();) {
                const int32_t n = story->ReadText(at, std::min(c->GetEnd(), at + TivraPutter::kTextChunkUnits), chunk,
                                                  TivraPutter::kTextChunkUnits);
                if (n <= 0) break;
                seen += chunk[0];
                at += n;
            }
        }
        benchmark::DoNotOptimize(seen);
    }
    story->Release();
}

void WriteHostBase(benchmark::State& state) {
    ZuStory* story = NewStory(TheWriterStory().story);
    for (auto _ : state) {
        InDesignTagPutter putter(-1);
        putter.SetFlags(kWriterFlags);
        putter.SetEncoding(kZuEncodingUtf8);
        CountingPutAgent agent;
        if (putter.PutStory(*story, 0, 0, &agent) != 0) state.SkipWithError("host put");
        benchmark::DoNotOptimize(agent.units);
    }
    story->Release();
}

void WriteRangesOurs(benchmark::State& state) {
    const WriterStory& w = TheWriterStory();
    ZuStory* story = NewStory(w.story);
    for (auto _ : state) {
        int64_t units = 0;
        for (const auto& [start, end] : w.paragraphs) {
            const int64_t n = PutTivra(*story, start, end);
            if (n < 0) state.SkipWithError("put");
            units += n;
        }
        benchmark::DoNotOptimize(units);
    }
    story->Release();
}

void RegisterWriter(const char* row, const char* side, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark((std::string(row) + "/" + side + "/" + std::to_string(kParagraphs)).c_str(), fn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterWriter("WriteStory", "ours", WriteOurs);
    RegisterWriter("WriteStory", "base", WriteReadBase);
    RegisterWriter("WriteHost", "ours", WriteOurs);
    RegisterWriter("WriteHost", "base", WriteHostBase);
    RegisterWriter("WriteRanges", "ours", WriteRangesOurs);
    RegisterWriter("WriteRanges", "base", WriteOurs);
    RegisterFeature("Translations1000", kTranslations);
    RegisterFeature("EveryFifth", kEveryFifth);
    RegisterFeature("Macros", kMacros);
    RegisterHostile("StackFlood", kStackFlood);
    RegisterHostile("NearMiss", kNearMiss);
    RegisterHostile("AtLines", kAtLines);
    RegisterHostile("BoxEnds", kBoxEnds);
    RegisterHostile("References", kReferences);
    for (bool utf8 : {true, false}) {
        for (int input : {kPlain, kStyled, kValuesInput, kBoxes}) {
            Register("Scan", "ours", ScanOurs, input, utf8);
            Register("Scan", "base", DecodeBase, input, utf8);
            Register("ByteScan", "ours", ScanOurs, input, utf8);
            Register("ByteScan", "base", ByteScanBase, input, utf8);
        }
    }
    return RunWithRatioTable(&argc, argv, "base") ? 0 : 1;
}
