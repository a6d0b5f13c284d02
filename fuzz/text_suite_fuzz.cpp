// Fuzz target: the text selection suite driven by bytes over a story with link runs. Each pair of
// bytes is one step: the first picks the operation (its value modulo 7), the second its argument:
// a caret at an index, a caret step back or forward, a range selection, typing one character at
// the selection, pasting a copy of part of the story (with its link runs) over the selection, applying a link tag to the selection, or clearing
// the selection's tags. After every step the story passes the stand-in's checks; at the end,
// undoing every step (the link runs' set-up too) restores the story's text and runs as they
// were before. Any breach aborts.
// Seeds: fuzz/corpus/text_suite.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/plugin/vellacord_suite.h"
#include "datalink/shared/link_tag.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/plugin.h"
#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/select/selection.h"
#include "host/testing/document_builder.h"
#include "host/testing/focus_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"
#include "host/text/text_paste.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

[[noreturn]] void Breach(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "text_suite_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

plom_multitag Tag(char16_t key) {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Price").copy(tag.fieldName, kTagFieldUnits - 1);
    tag.key[0] = key;
    return tag;
}

// The story's text and its character runs (length and overrides), as undo must restore them.
std::string Snapshot(IDataBase* db, UID story) {
    InterfacePtr<ITextModel> model(db, story, ITextModel::kIID);
    InterfacePtr<ITextStrand> text(static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
    InterfacePtr<IAttributeStrand> runs(
        static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kIID)));
    std::string out;
    for (char16_t unit : text->ReadText(0, text->GetLength())) out += std::to_string(unit) + ",";
    for (const TextRunData& run : runs->GetRuns()) {
        out += "|" + std::to_string(run.length) + ":";
        const AttributeBossList* list = run.overrides.get();
        for (int32_t n = 0; list != nullptr && n < list->CountBosses(); ++n) out += list->GetImageN(n) + ";";
    }
    return out;
}

struct Start {
    Start() {
        if (host->Plugins().LoadLinked(GetPlugIn()).state != PluginState::kLoaded) Breach("the plug-in");
        host->Start();
    }
    Host* host = new Host();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Start start;
    IDataBase* db = start.host->GetSession().NewDocument(PMString("fuzz"));
    DocumentBuilder layout(db);
    layout.AddLayer("Layer 1");
    const UID layer = layout.SpreadLayer(layout.AddSpread(1));
    const UID story = TextBuilder(db).Story(u"plain LINKED text\rnext LINE end");
    (void)TextBuilder(db).TextFrame(layer, PMRect(0, 0, 400, 400), story);
    XDocument* document = new XDocument(db);
    const std::string before = Snapshot(db, story);
    {
        ZuRefPtr<XStory> s(new XStory(document, story, nullptr));
        int32_t a = 6, b = 12, c = 23, d = 27;
        const plom_multitag one = Tag(u'A'), two = Tag(u'B');
        if (!s->SetRangeTag(a, b, &one) || !s->SetRangeTag(c, d, &two)) Breach("the link runs");
    }
    InterfacePtr<ISelectionManager> manager(ActiveSelection());
    InterfacePtr<IVellacordSuite> suite(manager, IVellacordSuite::kIID);
    InterfacePtr<ITextModel> model(db, story, ITextModel::kIID);
    InterfacePtr<ITextModelCmds> cmds(db, story, ITextModelCmds::kIID);
    if (!manager || !suite || !model || !cmds) Breach("the selection");

    int32_t caret = 0;
    int steps = 0;
    for (std::size_t i = 0; i + 1 < size && steps < 64; i += 2, ++steps) {
        const int32_t length = model->TotalLength();
        const int32_t arg = data[i + 1];
        const RangeData range = manager->GetTextRange();
        switch (data[i] % 7) {
            case 0: caret = arg % length; (void)SelectText(db, story, caret, caret); break;
            case 1: caret = std::max(0, std::min(length - 1, caret + ((arg & 1) != 0 ? 1 : -1)));
                    (void)SelectText(db, story, caret, caret);
                    break;
            case 2: (void)SelectText(db, story, arg % length, std::min(length - 1, arg % length + arg % 7)); break;
            case 3: {
                InterfacePtr<ICommand> insert(
                    cmds->ReplaceCmd(range.start, range.end - range.start, std::make_shared<WideString>(std::u16string(1, u'a' + arg % 26)), 0, 1));
                if (insert) (void)CmdUtils::ProcessCommand(insert.get());
                break;
            }
            case 4: {
                // A paste over the selection of a copy of the story's text (link runs included)
                // from the argument on.
                const int32_t from = arg % (length - 1);
                auto scrap = std::make_shared<const TextScrap>(
                    TextScrap::Copy(db, story, from, std::min(1 + arg % 5, length - 1 - from)));
                InterfacePtr<ICommand> paste(TextPaste::MakePasteCmd(UIDRef(db, story), range.start,
                                                                     range.end - range.start, scrap));
                if (paste) (void)CmdUtils::ProcessCommand(paste.get());
                break;
            }
            case 5: {
                TagSummary summary{};
                summary.Start(Tag(static_cast<char16_t>(u'C' + arg % 3)));
                (void)suite->ApplyTag(summary, static_cast<int16_t>(arg & 1));
                break;
            }
            case 6: (void)suite->ClearTags(); break;
        }
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        const std::string problem = TextStories::CheckStory(db, story, false);
        if (!problem.empty()) Breach("the story's check after a step:", problem);
    }
    while (start.host->Commands().Undo(static_cast<DataBase*>(db)) == kSuccess) {
    }
    if (Snapshot(db, story) != before) Breach("undo did not restore the story");
    ReleaseDocumentRef(document);
    (void)start.host->GetSession().CloseDocument(db);
    return 0;
}
