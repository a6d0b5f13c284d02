// Fuzz target: the host's tagged-text reader. The first byte gives the reader's flags (its
// low three bits); the rest is read twice, as 8-bit text (a Windows-1252 stream, which finds
// byte-order marks and UTF-8 itself) and as UTF-16 units (little-endian byte pairs, an odd
// last byte left out), each time by a fresh InDesignTagScanner with no agent and with the
// recording agent of the test kit. A scan must give the same result with and without the
// agent and must equal the reader's error; the agent sees BeginText first and EndText last,
// once each, text in chunks of at most 1,024 units that never split a surrogate pair, never
// more units than the input holds, and at most 32 nested cells. Any breach aborts. Seeds:
// fuzz/corpus/host_tagged_text (the reader test's inputs, deep cell nesting among them).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/document/zu_document.h"
#include "framework/text/text_stream.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/testing/text_builder.h"
#include "taggedtext/host/indesign_tag_scanner.h"
#include "tests/support/tagged_text_kit.h"

namespace {

[[noreturn]] void Breach(const char* what, const std::string& detail) {
    std::fprintf(stderr, "host_tagged_text_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// A document with the styles the seeds name.
struct Start {
    Start() {
        TextBuilder b(db);
        b.ParagraphStyle("Title", b.DefaultParagraphStyle(), {}, b.StyleGroup(kParagraphStyleKind, "Heads"));
        b.ParagraphStyle("A:B", b.DefaultParagraphStyle());
        b.ParagraphStyle("A", b.DefaultParagraphStyle(), {}, b.StyleGroup(kParagraphStyleKind, "G"));
        b.ParagraphStyle("Body", b.DefaultParagraphStyle());
        b.CharacterStyle("Strong");
    }
    Host* host = new Host();
    IDataBase* db = host->GetSession().NewDocument(PMString("fuzz"));
    ZuDocument* document = CreateZuDocument(db);
};

void Check(const RecordingScanAgent& agent, std::size_t inputUnits) {
    const std::vector<std::string>& lines = agent.Lines();
    if (lines.empty() || lines.front() != "BeginText" || lines.back() != "EndText")
        Breach("the calls do not start with BeginText and end with EndText", std::to_string(lines.size()));
    if (agent.Calls(ScanSlot::kBeginText) != 1 || agent.Calls(ScanSlot::kEndText) != 1)
        Breach("BeginText or EndText came more than once", "");
    if (agent.DeliveredText().size() > inputUnits) Breach("more text than the input holds", "");
    std::size_t at = 0;
    const std::u16string& text = agent.DeliveredText();
    for (int32_t size : agent.TextChunkSizes()) {
        if (size <= 0 || size > CTaggedTextScanner::kTextBufferUnits) Breach("a chunk of a bad size", std::to_string(size));
        at += static_cast<std::size_t>(size);
        if (text[at - 1] >= 0xD800 && text[at - 1] <= 0xDBFF) Breach("a chunk ends inside a surrogate pair", "");
    }
    int32_t depth = 0;
    for (const std::string& line : lines) {
        if (line == "CellStart" && ++depth > InDesignTagScanner::kMaxCellDepth) Breach("cells nested too deep", "");
        if (line == "CellEnd") --depth;
    }
}

void Read(Start& start, int32_t flags, const std::string& bytes, ZuTextEncoding encoding, std::size_t inputUnits) {
    int32_t results[2];
    for (int withAgent = 0; withAgent < 2; ++withAgent) {
        InDesignTagScanner scanner(*start.document);
        scanner.SetFlags(flags);
        TaggedTextSource source(bytes, encoding);
        RecordingScanAgent agent;
        results[withAgent] = scanner.Scan(source.Stream(), withAgent != 0 ? &agent : nullptr);
        if (results[withAgent] != scanner.GetError()) Breach("the result is not the reader's error", "");
        if (withAgent != 0) Check(agent, inputUnits);
    }
    if (results[0] != results[1])
        Breach("the agent changed the result", std::to_string(results[0]) + " " + std::to_string(results[1]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Start* start = new Start();
    if (size == 0) return 0;
    const int32_t flags = data[0] & 7;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // As 8-bit text: at most one unit a byte.
    Read(*start, flags, bytes, kZuEncodingWindows1252, bytes.size());
    // As UTF-16: the byte pairs.
    const std::string pairs = bytes.substr(0, bytes.size() & ~std::size_t{1});
    Read(*start, flags, pairs, kZuEncodingUtf16, pairs.size() / 2);
    return 0;
}
