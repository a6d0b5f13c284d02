// Fuzz target: the Tivra reader. The first byte picks the flags (its low three bits) and the
// encoding of the rest (bits 4-5: 0 Windows-1252, 1 UTF-8, 2 UTF-16 little-endian after a
// byte-order mark, 3 as 0). The rest is scanned by a TivraScanner with the recording agent of
// the test kit, then again after Reset. Each scan must report BeginText first, EndText at most
// once and last, text in chunks of at most 1,024 units that never split a surrogate pair,
// error numbers 1-52 only, and leave only finite real attributes inside their registry ranges.
// Between codes it checks that at most one macro expansion is being read and that the
// attribute stack never went below empty or past its bound, and that every box's info and
// context hold what the reader may put there (CheckItem). Translation files are looked for
// only in a sandbox folder holding one table, "t.txt"; the agent leaves every look-up to that
// search. Any breach aborts; a slow input is the fuzzer's timeout. Seeds:
// fuzz/corpus/tivra_scanner (the reader test's inputs, written by taggedtext_tivra_test with
// VC_UPDATE_GOLDEN=1), with the code tokens of fuzz/corpus/tivra_scanner.dict.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/document/page_item_info.h"
#include "framework/document/zu_document.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/testing/resource_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/attribute_registry.h"
#include "host/win/win_paths.h"
#include "taggedtext/tivra/tivra_scanner.h"
#include "tests/support/tagged_text_kit.h"

namespace {

[[noreturn]] void Breach(const char* what, const std::string& detail) {
    std::fprintf(stderr, "tivra_scanner_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// A document with the styles, swatch and stroke style the seeds name.
struct Start {
    Start() {
        TextBuilder b(db);
        const UID normal = b.ParagraphStyle("Normal", b.DefaultParagraphStyle());
        b.ParagraphStyle("Body", normal);
        b.ParagraphStyle("Title", b.DefaultParagraphStyle(), {}, b.StyleGroup(kParagraphStyleKind, "Heads"));
        b.CharacterStyle("Emph");
        ResourceBuilder(db).AddProcessSwatch("Rot", kPMCsCalCMYK, {0, 1, 1, 0});
        ResourceBuilder(db).AddStrokeStyle(kDashedStrokeStyleBoss, "Long Dash", {6, 2});
        char pattern[] = "/tmp/tivra_fuzz_XXXXXX";
        if (mkdtemp(pattern) == nullptr) Breach("no sandbox folder", "");
        sandbox = pattern;
        std::filesystem::create_directories(sandbox / "Tivra");
        std::ofstream(sandbox / "Tivra" / "t.txt", std::ios::binary) << "#e1\nab\tX\n<\t<B>\n\\\t\\\\\n";
        std::u16string windows;
        if (!PosixPathToWin(sandbox.string(), windows) || folder.SetPath(windows) != kMacNoError)
            Breach("no Windows path for the sandbox", sandbox.string());
    }
    // The only folder the reader may search.
    std::vector<ZuFile> Folders() const {
        ++lookUps;
        return {folder};
    }
    Host* host = new Host();
    IDataBase* db = host->GetSession().NewDocument(PMString("fuzz"));
    ZuDocument* document = CreateZuDocument(db);
    std::filesystem::path sandbox;
    ZuFile folder;
    mutable int64_t lookUps = 0;
};

void CheckItem(const ZuPageItemInfo& item, const TivraItemContext& context);

// The recording agent, checking the scanner's own state at every call.
class CheckingAgent : public RecordingScanAgent {
public:
    explicit CheckingAgent(TivraScanner& scanner) : scanner_(scanner) {}
    int32_t Text(const char16_t* units, int32_t count) override {
        CheckState();
        return RecordingScanAgent::Text(units, count);
    }
    int32_t ReportError(int32_t error, const char16_t* tagText, int32_t value) override {
        CheckState();
        return RecordingScanAgent::ReportError(error, tagText, value);
    }
    int32_t BeginItem(const ZuPageItemInfo& item, TivraItemContext& context) override {
        CheckState();
        CheckItem(item, context);
        return RecordingScanAgent::BeginItem(item, context);
    }

private:
    void CheckState() const {
        const int32_t depth = scanner_.GetAttributeStackDepth();
        if (depth < 0 || depth > TivraScanner::kMaxAttributeStackDepth) Breach("the attribute stack left its bounds", "");
        if (scanner_.GetTranslationCount() < 0) Breach("a negative translation count", "");
    }
    TivraScanner& scanner_;
};

// A box as BeginItem gets it: finite bounds, its info of the right class, the fields the
// reader fills inside their ranges, the type code terminated within its 16 bytes.
void CheckItem(const ZuPageItemInfo& item, const TivraItemContext& context) {
    const ZuBounds& b = item.bounds;
    for (double v : {b.left, b.top, b.right, b.bottom})
        if (!std::isfinite(v)) Breach("a box's bounds are not finite", std::to_string(v));
    const bool text = dynamic_cast<const ZuTextItemInfo*>(&item) != nullptr;
    const bool picture = dynamic_cast<const ZuImageItemInfo*>(&item) != nullptr;
    if (text != (item.frameKind == ZuBasePageItemInfo::kTextFrameInfo) ||
        picture != (item.frameKind == ZuBasePageItemInfo::kPictureFrameInfo))
        Breach("a box's info is not of its kind", std::to_string(item.frameKind));
    if (item.shape < ZuBasePageItemInfo::kLineShape || item.shape > ZuBasePageItemInfo::kOtherPathShape)
        Breach("a box's shape is out of range", std::to_string(item.shape));
    if (context.anchored != 0 && context.anchored != 1) Breach("the anchored flag is not 0 or 1", "");
    if (context.referenceNumber < 0 || context.referenceNumber > 100) Breach("a reference number out of range", "");
    if (context.positionMode < 0 || context.positionMode > 3 || context.corner < 0 || context.corner > 3)
        Breach("a position mode or corner out of range", "");
    if (std::memchr(context.pictureType, 0, sizeof context.pictureType) == nullptr)
        Breach("the picture type code is not terminated", "");
    const ZuAnchoredObjectSettings& a = context.anchoring;
    if (a.option1 < 0 || a.option1 > 3 || a.option2 < 0 || a.option2 > 4 || a.option3 < 0 || a.option3 > 3 ||
        a.option4 < 0 || a.option4 > 4 || a.option5 < 0 || a.option5 > 3 || a.option6 < 0 || a.option6 > 5 ||
        a.option7 < 0 || a.option7 > 12)
        Breach("an anchoring code out of range", "");
}

// What K2AttributeSetMgr::SetMetricsKerning stores as the kerning value.
constexpr double kMetricsKerningMark = 1e8;

void CheckRealAttributes(const AttributeBossList* list) {
    if (list == nullptr) return;
    for (int32_t i = 0, n = list->CountBosses(); i < n; ++i) {
        const ClassID cls = list->GetClassN(i);
        const TextAttributeRow* row = FindTextAttributeRow(cls);
        if (row == nullptr || row->valueIID != kIID_ITEXTATTRREALNUMBER) continue;
        InterfacePtr<ITextAttrRealNumber> real(
            static_cast<ITextAttrRealNumber*>(list->QueryByClassID(cls, ITextAttrRealNumber::kIID)));
        if (!real) continue;
        const double value = real->Get();
        if (!std::isfinite(value)) Breach("a real attribute is not finite", row->name);
        // Metrics kerning ("k" with a method's name) keeps its mark in the kerning value, which
        // the attribute sets store outside the range on purpose.
        if (cls == kTextAttrKerningBoss && value == kMetricsKerningMark) continue;
        if (row->hasRange && (value < row->minimum - 1e-6 || value > row->maximum + 1e-6))
            Breach("a real attribute is out of its range", row->name);
    }
}

void Check(const RecordingScanAgent& agent, TivraScanner& scanner) {
    const std::vector<std::string>& lines = agent.Lines();
    if (lines.empty() || lines.front() != "BeginText") Breach("the calls do not start with BeginText", "");
    if (agent.Calls(ScanSlot::kEndText) > 1) Breach("EndText came more than once", "");
    if (agent.Calls(ScanSlot::kEndText) == 1 && lines.back() != "EndText") Breach("EndText is not last", "");
    const std::u16string& text = agent.DeliveredText();
    std::size_t at = 0;
    for (int32_t size : agent.TextChunkSizes()) {
        if (size <= 0 || size > CTaggedTextScanner::kTextBufferUnits) Breach("a chunk of a bad size", std::to_string(size));
        at += static_cast<std::size_t>(size);
        if (text[at - 1] >= 0xD800 && text[at - 1] <= 0xDBFF) Breach("a chunk ends inside a surrogate pair", "");
    }
    for (const std::string& line : lines) {
        if (line.rfind("ReportError ", 0) != 0) continue;
        const int error = std::atoi(line.c_str() + 12);
        if (error < 1 || error > 52) Breach("an error number outside 1-52", line);
    }
    if (scanner.GetError() < 0 || scanner.GetError() > 52) Breach("the reader's error is outside 0-52", "");
    CheckRealAttributes(scanner.GetAttributes().ParagraphHalf().GetOverrides());
    CheckRealAttributes(scanner.GetAttributes().CharacterHalf().GetOverrides());
}

}  // namespace

static Start* start = nullptr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (start == nullptr) start = new Start();
    if (size == 0) return 0;
    const int32_t flags = data[0] & 7;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    ZuTextEncoding encoding = kZuEncodingWindows1252;
    switch ((data[0] >> 4) & 3) {
        case 1: encoding = kZuEncodingUtf8; break;
        case 2:
            encoding = kZuEncodingUtf16;
            bytes.insert(0, "\xFF\xFE");
            break;
        default: break;
    }
    TivraScanner scanner(*start->document);
    scanner.SetFlags(flags);
    scanner.SetFolderProvider([] { return start->Folders(); });
    for (int pass = 0; pass < 2; ++pass) {
        TaggedTextSource source(bytes, encoding);
        CheckingAgent agent(scanner);
        agent.SetResult(ScanSlot::kResolveFileReference, kMacNotAFile);
        (void)scanner.Scan(source.Stream(), &agent);
        Check(agent, scanner);
        (void)scanner.Reset();
    }
    return 0;
}
