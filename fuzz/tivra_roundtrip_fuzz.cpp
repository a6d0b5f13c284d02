// Fuzz target: stories written by the Tivra writer and read back by the Tivra reader. The bytes
// drive a text builder. Byte 0 picks the flags (bit 0 every code in its own tag, bit 1 compact,
// bit 2 the style pass) and bits 4-5 the destination encoding (UTF-8, Windows-1252, Mac OS
// Roman, UTF-16). Then each byte is one step:
//   0x00-0x7F  a character of the alphabet below (escaped characters, U+0018, U+0019, tab,
//              return, supplementary characters, controls, noncharacters, a lone surrogate)
//   0x80-0xBF  a character run over the last (byte & 7) + 1 characters, the next byte picking a
//              character style and one of the codes' families with a value in the reader's range
//   0xC0-0xFF  the paragraph written so far gets a paragraph style (byte & 7) and an alignment
// The story is written into the encoding's bytes and read back through the story-building
// agent. The reader must report no error and the story read must hold the same text (a lone
// surrogate as U+FFFD, controls outside the escape table dropped) and, at every index, the same
// paragraph style, character style, size, scales, shade, fill colour and alignment. Any breach
// aborts. Seeds: fuzz/corpus/tivra_roundtrip.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/story/attribute_sets.h"
#include "framework/story/zu_story.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/testing/resource_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/text_model.h"
#include "taggedtext/tivra/tivra_putter.h"
#include "taggedtext/tivra/tivra_scanner.h"
#include "tests/support/story_building_agent.h"
#include "tests/support/tagged_text_kit.h"

namespace {

[[noreturn]] void Breach(const char* what, const std::string& detail) {
    std::fprintf(stderr, "tivra_roundtrip_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::string Utf8(std::u16string_view text) { return PMString(text).GetUTF8String(); }

const std::u16string kAlphabet[] = {
    u"a", u"Z", u"0", u" ", u"\t", u"\r", u"<", u">", u"@", u"\\", u":", u"=", u"|", u"\"", u"\u00A0", u"\u00AD",
    u"\u2002", u"\u2003", u"\u2004", u"\u2005", u"\u2006", u"\u2007", u"\u2008", u"\u2009", u"\u200A", u"\u200B",
    u"\u2011", u"\u2014", u"\u2060", u"\x03", u"\x07", u"\x08", u"\n", u"\x18", u"\x19", u"\u00E9", u"\u20AC",
    u"\u00DF", u"\U0001F600", u"\U00010348", u"\uFFFE", u"\uFEFF", u"\x01", u"\x1F", u"\xD800", u"\u65E5",
};

struct Start {
    Start() {
        TextBuilder b(db);
        const UID normal = b.ParagraphStyle("Normal", b.DefaultParagraphStyle());
        const UID body = b.ParagraphStyle("Body", normal, Attrs({RealAttr(kTextAttrPointSizeBoss, 10)}));
        paragraphStyles = {b.DefaultParagraphStyle(),
                           normal,
                           body,
                           b.ParagraphStyle("Title", body, {}, b.StyleGroup(kParagraphStyleKind, "Heads")),
                           b.ParagraphStyle("Odd: \"<|>\" =\\", body)};
        characterStyles = {b.RootCharacterStyle(),
                           b.CharacterStyle("Strong", kInvalidUID, Attrs({ToggleAttr(kTextAttrUnderlineBoss, true)}),
                                            b.StyleGroup(kCharacterStyleKind, "Emphasis")),
                           b.CharacterStyle("a:b=c>d|e\"f\\g", kInvalidUID, Attrs({RealAttr(kTextAttrPointSizeBoss, 8)}))};
        swatches = {ResourceBuilder(db).AddProcessSwatch("Red", kPMCsCalCMYK, {0, 1, 1, 0}),
                    ResourceBuilder(db).AddProcessSwatch("Deep \"Blue\"", kPMCsCalCMYK, {1, 1, 0, 0})};
    }
    Host* host = new Host();
    IDataBase* db = host->GetSession().NewDocument(PMString("fuzz"));
    ZuDocument* document = CreateZuDocument(db);
    std::vector<UID> paragraphStyles, characterStyles, swatches;
};
Start* start = nullptr;

// The values compared at an index.
std::string InForce(UID story, int32_t at) {
    InterfacePtr<ITextModel> model(start->db, story);
    InterfacePtr<IAttributeStrand> ps(static_cast<IAttributeStrand*>(model->QueryStrand(kParaAttrStrandBoss, IAttributeStrand::kIID)));
    InterfacePtr<IAttributeStrand> cs(static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kIID)));
    int32_t length = 0;
    TextIndex runStart = 0;
    ZuParagraphAttributeMgr p(start->document);
    ZuCharacterAttributeMgr c(start->document);
    p.Assign(ps->GetStyleUID(at, &length), ps->GetOverrides(at, &runStart, &length).get());
    c.Assign(cs->GetStyleUID(at, &length), cs->GetOverrides(at, &runStart, &length).get());
    std::string out = std::to_string(p.GetStyle().Get()) + "/" + std::to_string(c.GetStyle().Get());
    for (const ClassID cls : {kTextAttrPointSizeBoss, kTextAttrHorizontalScaleBoss, kTextAttrVerticalScaleBoss,
                              kTextAttrShadeBoss}) {
        double v = 0;
        if (c.GetRealAttribute(cls, v) || p.GetRealAttribute(cls, v)) out += " " + std::to_string(v);
        else out += " -";
    }
    UID fill;
    if (c.GetUIDAttribute(kTextAttrFillColorBoss, fill) || p.GetUIDAttribute(kTextAttrFillColorBoss, fill))
        out += " fill" + std::to_string(fill.Get());
    int32_t align = -1;
    (void)p.GetEnumAttribute(kTextAttrAlignmentBoss, align);
    return out + " align" + std::to_string(align);
}

// What the reader gives back of the text the writer was given.
std::u16string Expected(const std::u16string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out.append(text, i, 2);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            out.push_back(0xFFFD);
        } else if (c >= 0x20 || c == 0x03 || c == 0x07 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D ||
                   c == 0x18 || c == 0x19) {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (start == nullptr) start = new Start();
    if (size == 0 || size > 4096) return 0;
    int32_t flags = CTaggedTextPutter::kFlagNoStylePass | TivraPutter::kFlagHeader;
    if ((data[0] & 1) != 0) flags |= TivraPutter::kFlagEveryCode;
    if ((data[0] & 2) != 0) flags |= TivraPutter::kFlagCompact;
    if ((data[0] & 4) != 0) flags &= ~CTaggedTextPutter::kFlagNoStylePass;
    static constexpr ZuTextEncoding kEncodings[] = {kZuEncodingUtf8, kZuEncodingWindows1252, kZuEncodingMacRoman,
                                                    kZuEncodingUtf16};
    static constexpr TaggedTextForm kForms[] = {TaggedTextForm::kUtf8, TaggedTextForm::kWindows1252,
                                                TaggedTextForm::kMacRoman, TaggedTextForm::kUtf16LeBom};
    const int encodingIndex = (data[0] >> 4) & 3;

    // The text first, then the runs and paragraphs over it.
    std::u16string text;
    struct Step {
        uint8_t op, value;
        std::size_t at;
    };
    std::vector<Step> steps;
    for (std::size_t i = 1; i < size; ++i) {
        const uint8_t b = data[i];
        if (b < 0x80) {
            const std::u16string& unit = kAlphabet[b % std::size(kAlphabet)];
            // A run never ends inside a pair: the pair's halves always come together here.
            text += unit;
        } else {
            const uint8_t value = i + 1 < size ? data[++i] : 0;
            steps.push_back({b, value, text.size()});
        }
    }
    TextBuilder builder(start->db);
    const UID story = builder.Story(text);
    if (story == kInvalidUID) return 0;
    std::size_t paragraphStart = 0;
    for (const Step& s : steps) {
        if (s.op < 0xC0) {
            std::size_t count = std::min<std::size_t>((s.op & 7) + 1, s.at);
            std::size_t from = s.at - count;
            if (count == 0) continue;
            if (from > 0 && IsLowSurrogate(text[from]) && IsHighSurrogate(text[from - 1])) --from;
            AttributeBossList overrides;
            switch (s.value & 7) {
                case 0: overrides.ApplyAttribute(RealAttr(kTextAttrPointSizeBoss, 4 + (s.value >> 3))); break;
                case 1:
                    overrides.ApplyAttribute(RealAttr(kTextAttrHorizontalScaleBoss, 0.5 + 0.05 * (s.value >> 3)));
                    overrides.ApplyAttribute(RealAttr(kTextAttrVerticalScaleBoss, 1.5 - 0.05 * (s.value >> 3)));
                    break;
                case 2: overrides.ApplyAttribute(RealAttr(kTextAttrShadeBoss, 3.0 * (s.value >> 3))); break;
                case 3:
                    overrides.ApplyAttribute(
                        UIDAttr(kTextAttrFillColorBoss, start->swatches[static_cast<std::size_t>(s.value >> 7)]));
                    break;
                case 4: overrides.ApplyAttribute(ToggleAttr(kTextAttrUnderlineBoss, (s.value & 8) != 0)); break;
                default: break;
            }
            const UID style = start->characterStyles[static_cast<std::size_t>((s.value >> 3) % 3)];
            (void)builder.CharacterRun(story, static_cast<TextIndex>(from), static_cast<int32_t>(s.at - from), style,
                                       overrides);
        } else if (s.at > paragraphStart) {
            AttributeBossList overrides;
            overrides.ApplyAttribute(EnumAttr(kTextAttrAlignmentBoss, s.value % 10));
            const UID style = start->paragraphStyles[static_cast<std::size_t>(s.op & 7) % start->paragraphStyles.size()];
            (void)builder.ParagraphRun(story, static_cast<TextIndex>(paragraphStart),
                                       static_cast<int32_t>(s.at - paragraphStart), style, overrides);
            paragraphStart = s.at;
        }
    }

    TivraPutter putter(-1);
    putter.SetFlags(flags);
    putter.SetEncoding(kEncodings[encodingIndex]);
    CollectingPutAgent collector;
    {
        RangeData range{0, 0, 0};
        ZuStory* s = new ZuStory(start->document, story, &range);
        const int32_t result = putter.PutStory(*s, 0, 0, &collector);
        s->Release();
        if (result != 0) Breach("the put failed", std::to_string(result));
    }
    const std::u16string written = collector.Output();
    TaggedTextSource source = TaggedTextSource::FromText(written, kForms[encodingIndex]);
    TivraScanner scanner(*start->document);
    struct Agent : StoryBuildingAgent {
        using StoryBuildingAgent::StoryBuildingAgent;
        int32_t ReportError(int32_t error, const char16_t*, int32_t) override {
            errors.push_back(error);
            return 0;
        }
        std::vector<int32_t> errors;
    } agent(start->db);
    if (scanner.Scan(source.Stream(), &agent) != 0) Breach("the scan stopped", Utf8(written));
    if (!agent.errors.empty()) Breach("the reader reported an error", std::to_string(agent.errors[0]) + ": " + Utf8(written));
    const UID read = agent.Build();
    InterfacePtr<ITextModel> original(start->db, story), back(start->db, read);
    InterfacePtr<ITextStrand> a(static_cast<ITextStrand*>(original->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
    InterfacePtr<ITextStrand> b(static_cast<ITextStrand*>(back->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
    const std::u16string before = a->ReadText(0, a->GetLength()), after = b->ReadText(0, b->GetLength());
    if (Expected(before) != after) Breach("the text changed", Utf8(before) + " | " + Utf8(after) + " | " + Utf8(written));
    if (Expected(before) == before) {
        for (int32_t i = 0; i + 1 < static_cast<int32_t>(before.size()); ++i) {
            if (IsLowSurrogate(before[static_cast<std::size_t>(i)])) continue;
            const std::string x = InForce(story, i), y = InForce(read, i);
            if (x != y) Breach("the attributes changed", "at " + std::to_string(i) + ": " + x + " | " + y + " | " + Utf8(written));
        }
    }
    (void)TextStories::DeleteStory(start->db, read);
    (void)TextStories::DeleteStory(start->db, story);
    return 0;
}
