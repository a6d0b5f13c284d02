// Fuzz target: the text commands. The bytes are a program of commands on the styled-stories
// document (host/testing/text_builder.h): inserts, deletes and replaces of text made of a
// few units (returns, surrogate halves, U+FFFC among them), attributes merged and cleared,
// styles applied, on either strand or none, at any index, with undo and redo between them.
// After every step the stories it may have changed must pass the stand-in's check of their
// invariants, and both with the styles at the end; then undoing every step must give the
// outline the document had at the start. Any breach aborts. Seeds: fuzz/corpus/text_model.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/layout/document_dump.h"
#include "host/testing/text_builder.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"

namespace {

// Reads the program a byte at a time; zeros past the end.
class Program {
public:
    Program(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t Index(int32_t length) { return static_cast<int32_t>((Byte() << 8 | Byte()) % (length + 3)) - 1; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

[[noreturn]] void Breach(const char* what, const std::string& detail) {
    std::fprintf(stderr, "text_model_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

InterfacePtr<IPMUnknown> AttributeFor(uint8_t choice) {
    switch (choice % 5) {
        case 0: return RealAttr(kTextAttrPointSizeBoss, 6 + choice % 7);
        case 1: return ToggleAttr(kTextAttrUnderlineBoss, choice % 2 == 0);
        case 2: return RealAttr(kTextAttrTrackingBoss, choice % 3);
        case 3: return EnumAttr(kTextAttrAlignmentBoss, choice % 4);
        default: return StringAttr(kTextAttrFontStyleBoss, choice % 2 ? "Bold" : "Italic");
    }
}

}  // namespace

// The document every run starts from, and ends at after undoing everything.
struct Start {
    Host* host = new Host();
    IDataBase* db = host->GetSession().NewDocument(PMString("fuzz"));
    StyledStories s = BuildStyledStories(db);
    std::string outline = DumpDocument(db);
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Start* start = new Start();
    static const char16_t kUnits[] = {u'a', u'b', u' ', u'\r', 0xFFFC, 0xD83D, 0xDE00, 0x0016, 0xFEFF};
    Host* host = start->host;
    IDataBase* db = start->db;
    const StyledStories& s = start->s;
    const UID stories[] = {s.story, s.second};
    const UID styles[] = {s.text, s.quote, s.strong, s.stronger, s.body, UID(9999)};
    Program program(data, size);
    for (int step = 0; step < 64 && !program.Done(); ++step) {
        const uint8_t op = program.Byte();
        const UID story = stories[op >> 7];
        InterfacePtr<ITextModel> model(db, story);
        InterfacePtr<ITextModelCmds> cmds(db, story);
        const int32_t total = model->TotalLength();
        const TextIndex at = program.Index(total);
        const int32_t length = static_cast<int32_t>(program.Byte() % 9) - 1;
        std::u16string text;
        for (int32_t i = 0; i < length; ++i) text += kUnits[program.Byte() % (sizeof kUnits / sizeof kUnits[0])];
        const uint8_t choice = program.Byte();
        const ClassID strand = choice % 7 == 0 ? kTextStrandBoss : choice % 2 ? kParaAttrStrandBoss : kCharAttrStrandBoss;
        auto list = std::make_shared<AttributeBossList>(Attrs({AttributeFor(choice)}));
        InterfacePtr<ICommand> cmd;
        switch (op % 8) {
            case 0: cmd.reset(cmds->InsertCmd(at, std::make_shared<WideString>(text), 0)); break;
            case 1: cmd.reset(cmds->DeleteCmd(at, length, 0)); break;
            case 2: cmd.reset(cmds->ReplaceCmd(at, length, std::make_shared<WideString>(text), 0, 1)); break;
            case 3: cmd.reset(cmds->ApplyAttributesCmd(at, length, list, strand)); break;
            case 4: cmd.reset(cmds->ClearOverridesCmd(at, length, choice % 3 ? list : nullptr, strand)); break;
            case 5: cmd.reset(cmds->ApplyStyleCmd(at, length, styles[choice % 6], strand, false, false, false)); break;
            // Nothing to undo or redo is a right answer.
            case 6: (void)host->Commands().Undo(static_cast<DataBase*>(db)); break;
            default: (void)host->Commands().Redo(static_cast<DataBase*>(db)); break;
        }
        if (cmd && CmdUtils::ProcessCommand(cmd) != kSuccess) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        // An undo or redo may change either story; a command only its own. No step changes a
        // style, so the styles are checked once, at the end.
        for (UID each : stories) {
            if (cmd && each != story) continue;
            const std::string problem = TextStories::CheckStory(db, each, false);
            if (!problem.empty()) Breach("a story broke", problem);
        }
    }
    for (UID each : stories) {
        const std::string problem = TextStories::CheckStory(db, each);
        if (!problem.empty()) Breach("a story broke", problem);
    }
    while (host->Commands().Undo(static_cast<DataBase*>(db)) == kSuccess) {
    }
    static_cast<DataBase*>(db)->History().redo.clear();
    if (DumpDocument(db) != start->outline) Breach("undo to the start", DumpDocument(db));
    return 0;
}
