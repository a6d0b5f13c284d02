// Composition of a story of 1,000,000 units (a paragraph every 80) over 500 linked frames of
// two columns, against a plain loop over the same units applying the same width and line
// rules (ICU's break opportunities too) without frames, parcels or attributes, measured in the
// same run; then 1,000 inserts of one unit in the last tenth of the story, each followed by the
// query of the frame of its last unit, against a full composition. Ends with the ratio of each row to its base and the share
// of a full composition that an insert recomposed.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/testing/document_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/text_commands.h"

namespace {

constexpr int kUnits = 1000000;
constexpr int kFrames = 500;
constexpr int kInserts = 1000;
// Two columns of 100 x 1000 pt: 16 units a line at 12 pt, 69 lines of 14.4 pt.
constexpr double kColumnWidth = 100, kGutter = 10, kHeight = 1000;

Host& TheHost() {
    static Host* host = new Host();
    return *host;
}

std::u16string Text() {
    std::u16string text(static_cast<std::size_t>(kUnits - 1), u'x');
    for (std::size_t i = 79; i < text.size(); i += 80) text[i] = u'\r';
    return text;
}

struct Thread {
    DataBase* db = nullptr;
    UID story;
};

const Thread& TheThread() {
    static Thread t;
    if (t.db != nullptr) return t;
    t.db = TheHost().GetSession().NewDocument(PMString("bench"));
    DocumentBuilder layout(t.db);
    layout.AddLayer("Layer 1");
    const UID layer = layout.SpreadLayer(layout.AddSpread(1));
    std::vector<PMRect> boxes;
    for (int i = 0; i < kFrames; ++i) {
        const double x = i * (2 * kColumnWidth + kGutter + 10);
        boxes.emplace_back(x, 0, x + 2 * kColumnWidth + kGutter, kHeight);
    }
    TextBuilder b(t.db);
    const std::vector<UID> frames = b.Thread(layer, boxes, Text(), 2, kGutter);
    t.story = b.StoryOf(frames.front());
    if (t.story == kInvalidUID || TextFrames::ComposedEnd(t.db, t.story) != kUnits) std::abort();
    return t;
}

void ComposeOurs(benchmark::State& state, int) {
    const Thread& t = TheThread();
    InterfacePtr<ITextModel> model(t.db, t.story);
    InterfacePtr<ITextComposer> composer(t.db, t.story);
    for (auto _ : state) {
        model->DamageRange(0, kUnits);
        composer->RecomposeThread();
    }
    if (TextFrames::ComposedEnd(t.db, t.story) != kUnits) state.SkipWithError("overset");
}

// The same rules over a plain string: a unit is 6 pt wide (default ignorables none), a line
// 14.4 pt high; a return ends its line; otherwise a line ends at the last of ICU's line break
// opportunities (root locale, each paragraph analysed once) before a unit that does not fit,
// or before that unit when there is none, white space hanging past the edge; a line that does
// not fit goes to the next column; each line is kept.
void ComposeBase(benchmark::State& state, int) {
    const std::u16string text = Text() + u"\r";
    struct Line {
        int start, length;
        double top, height, width;
    };
    std::vector<Line> lines;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaker(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        state.SkipWithError("icu");
        return;
    }
    std::vector<uint8_t> allowed;
    for (auto _ : state) {
        lines.clear();
        std::size_t pos = 0, paraStart = 0, paraEnd = 0;
        for (int column = 0; column < 2 * kFrames && pos < text.size(); ++column) {
            double y = 0;
            while (pos < text.size()) {
                const std::size_t start = pos;
                if (start >= paraEnd) {
                    paraStart = start;
                    paraEnd = text.find(u'\r', start);
                    paraEnd = paraEnd == std::u16string::npos ? text.size() : paraEnd + 1;
                    allowed.assign(paraEnd - paraStart + 1, 0);
                    UText ut = UTEXT_INITIALIZER;
                    utext_openUChars(&ut, text.data() + paraStart, static_cast<int64_t>(paraEnd - paraStart), &status);
                    breaker->setText(&ut, status);
                    for (int32_t at = breaker->next(); at != icu::BreakIterator::DONE; at = breaker->next())
                        allowed[static_cast<std::size_t>(at)] = 1;
                    utext_close(&ut);
                }
                double width = 0, hanging = 0, breakWidth = 0;
                std::size_t breakAt = 0;
                while (pos < text.size()) {
                    const char16_t c = text[pos];
                    if (c == u'\r' || c == u'\n') {
                        ++pos;
                        break;
                    }
                    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
                        ++pos;
                        continue;
                    }
                    if (u_isWhitespace(c)) {
                        hanging += 6;
                        ++pos;
                        continue;
                    }
                    if (pos > start && allowed[pos - paraStart] != 0) {
                        breakAt = pos;
                        breakWidth = width;
                    }
                    if (width + hanging + 6 > kColumnWidth + 1e-9) {
                        if (breakAt > start) {
                            pos = breakAt;
                            width = breakWidth;
                        }
                        break;
                    }
                    width += hanging + 6;
                    hanging = 0;
                    ++pos;
                }
                if (y + 14.4 > kHeight + 1e-9) {
                    pos = start;
                    break;
                }
                lines.push_back(Line{static_cast<int>(start), static_cast<int>(pos - start), y, 14.4, width});
                y += 14.4;
            }
        }
        benchmark::DoNotOptimize(lines.data());
    }
}

// The parcels an insert recomposed, as a share of a full composition's (the target: at most a
// fifth); below 0 until the inserts ran.
double& InsertShare() {
    static double share = -1;
    return share;
}

// Each insert is one undoable command; the parcels composed per insert are counted.
void InsertOurs(benchmark::State& state, int) {
    const Thread& t = TheThread();
    InterfacePtr<ITextModelCmds> cmds(t.db, t.story);
    InterfacePtr<ITextModel> model(t.db, t.story);
    int64_t parcels = 0, inserts = 0;
    for (auto _ : state) {
        for (int i = 0; i < kInserts; ++i) {
            const TextIndex at = kUnits - kUnits / 10 + (i * 97) % (kUnits / 10 - 1);
            InterfacePtr<ICommand> cmd(cmds->InsertCmd(at, std::make_shared<WideString>(u"y"), 0));
            const int64_t before = TextFrames::ParcelsComposed(t.db, t.story);
            if (CmdUtils::ProcessCommand(cmd) != kSuccess) {
                ErrorUtils::PMSetGlobalErrorCode(kSuccess);
                state.SkipWithError("insert");
                return;
            }
            ComposedParcel parcel;
            if (!TextFrames::FindParcel(t.db, t.story, model->GetNthThreadLength(0) - 1, &parcel))
                state.SkipWithError("query");
            parcels += TextFrames::ParcelsComposed(t.db, t.story) - before;
            ++inserts;
        }
        state.PauseTiming();
        // Each insert above made one step, so each undo has one to take back.
        for (int i = 0; i < kInserts; ++i) (void)TheHost().Commands().Undo(t.db);
        t.db->History().redo.clear();
        TextFrames::ComposedEnd(t.db, t.story);
        state.ResumeTiming();
    }
    const double perInsert = inserts > 0 ? static_cast<double>(parcels) / static_cast<double>(inserts) : 0;
    state.counters["parcels/insert"] = perInsert;
    state.counters["parcels/full"] = 2.0 * kFrames;
    InsertShare() = perInsert / (2.0 * kFrames);
}

// The base of the inserts: one full composition per insert.
void InsertBase(benchmark::State& state, int) {
    const Thread& t = TheThread();
    InterfacePtr<ITextModel> model(t.db, t.story);
    InterfacePtr<ITextComposer> composer(t.db, t.story);
    for (auto _ : state) {
        for (int i = 0; i < kInserts; ++i) {
            model->DamageRange(0, kUnits);
            composer->RecomposeThread();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterRatioRow("Compose", "ours", ComposeOurs, kUnits);
    RegisterRatioRow("Compose", "base", ComposeBase, kUnits);
    RegisterRatioRow("InsertAndQuery", "ours", InsertOurs, kInserts);
    RegisterRatioRow("InsertAndQuery", "base", InsertBase, kInserts);
    if (!RunWithRatioTable(&argc, argv, "base")) return 1;
    if (InsertShare() >= 0)
        std::printf("InsertAndQuery: each insert recomposed %.3f of a full composition (at most 0.2 wanted)\n",
                    InsertShare());
    delete &TheHost();
    return 0;
}
