// Fuzz target: the host's tagged-text reader, and its writer on what the reader made. The first
// byte gives the reader's flags (its low three bits); the rest is read twice, as 8-bit text (a
// Windows-1252 stream, which finds byte-order marks and UTF-8 itself) and as UTF-16 units
// (little-endian byte pairs, an odd last byte left out), each time by a fresh
// InDesignTagScanner with no agent and with the recording agent of the test kit. A scan must
// give the same result with and without the agent and must equal the reader's error; the agent
// sees BeginText first and EndText last, once each, text in chunks of at most 1,024 units that
// never split a surrogate pair, never more units than the input holds, and at most 32 nested
// cells. With bit 3 of the first byte each input is also read into a story, which
// InDesignTagPutter writes (as UTF-16; bit 4 short names, bit 5 every paragraph tagged) and the
// reader reads into a second story: that read must succeed and give the text of the first as
// the writer sees it (anchored objects and table anchors, which it leaves out, left out, and
// the control characters that the reader drops when they come by code). Any breach aborts.
// Seeds: fuzz/corpus/host_tagged_text (the reader test's inputs, deep cell nesting among them).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "framework/text/text_stream.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/testing/text_builder.h"
#include "host/text/text_chars.h"
#include "host/text/text_model.h"
#include "taggedtext/host/indesign_tag_putter.h"
#include "taggedtext/host/indesign_tag_scanner.h"
#include "tests/support/story_building_agent.h"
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

// The story's text as the writer sees it: what ZuStory::ReadText gives, without the units of
// anchored objects and table anchors, half a surrogate pair as U+FFFD. The writer gives control
// characters by code, which a reader without kept control characters takes only when it would
// keep them raw or they are host specials; with dropControls the others are left out.
std::u16string WrittenText(ZuStory& story, bool dropControls) {
    const int32_t length = story.GetTextLength();
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    units.resize(static_cast<std::size_t>(story.ReadText(0, length, units.data(), length)));
    std::u16string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u == 0xFFFC || u == 0x16 || u == 0x17) continue;
        if (dropControls && u < 0x20 && MapControlCharacter(u) < 0 && !TextChar::IsK2SpecificChar(u)) continue;
        const bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            text += u;
            text += units[++i];
        } else {
            text += high || low ? char16_t(0xFFFD) : u;
        }
    }
    return text;
}

UID ReadIntoStory(Start& start, int32_t flags, TaggedTextSource& source, int32_t* result) {
    InDesignTagScanner scanner(*start.document);
    scanner.SetFlags(flags);
    StoryBuildingAgent agent(start.db);
    *result = scanner.Scan(source.Stream(), &agent);
    return agent.Build();
}

void WriteAndReadAgain(Start& start, int32_t flags, int32_t putterFlags, const std::string& bytes,
                       ZuTextEncoding encoding) {
    int32_t result = 0;
    TaggedTextSource input(bytes, encoding);
    const UID first = ReadIntoStory(start, flags, input, &result);
    if (first == kInvalidUID) Breach("no story was made of what was read", "");
    const RangeData range{0, 0, 0};
    ZuRefPtr<ZuStory> story(new ZuStory(start.document, first, &range));
    InDesignTagPutter putter(-1);
    putter.SetFlags(putterFlags);
    putter.SetEncoding(kZuEncodingUtf16);
    CollectingPutAgent written;
    if (putter.PutStory(*story, 0, 0, &written) != 0) Breach("the writer failed", "");
    // Tags always; control characters as the first read took them. Typographic punctuation
    // was done by the first read and must not be done again.
    TaggedTextSource output = TaggedTextSource::FromUnits(written.Output());
    const int32_t controls = flags & InDesignTagScanner::kFlagControlCharacters;
    const UID second = ReadIntoStory(start, InDesignTagScanner::kFlagTags | controls, output, &result);
    if (result != 0) Breach("the writer's output does not read", std::to_string(result));
    ZuRefPtr<ZuStory> again(new ZuStory(start.document, second, &range));
    if (WrittenText(*story, controls == 0) != WrittenText(*again, controls == 0))
        Breach("the text read back differs", "");
    story.reset();
    again.reset();
    if (TextStories::DeleteStory(start.db, first) != kSuccess || TextStories::DeleteStory(start.db, second) != kSuccess)
        Breach("a story could not be deleted", "");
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
    if ((data[0] & 8) != 0) {
        const int32_t putterFlags = CTaggedTextPutter::kFlagNoStylePass |
                                    ((data[0] & 0x10) != 0 ? InDesignTagPutter::kFlagShortNames : 0) |
                                    ((data[0] & 0x20) != 0 ? InDesignTagPutter::kFlagEveryParagraph : 0);
        WriteAndReadAgain(*start, flags, putterFlags, bytes, kZuEncodingWindows1252);
        WriteAndReadAgain(*start, flags, putterFlags, pairs, kZuEncodingUtf16);
    }
    return 0;
}
