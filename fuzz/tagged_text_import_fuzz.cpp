// Fuzz target: the host's tagged-text import. The first byte chooses lenient or strict mode and
// the import option; the rest goes through the import service as bytes (8-bit or UTF-16, as
// the importer sees them), then as UTF-16 units through the framework: SkipTaggedTextHeader
// (which must answer inside the text) and ZuDocument::ImportTaggedTextStory in the Unicode
// and the forced ASCII form. An import either makes a story that passes the stand-in's check
// and is undone, or fails (host error 1; 29442 or 29444 from the framework, the host's error
// left clear) and changes nothing; after each run the document's outline and the import
// option are the ones it started with. Any breach aborts. Seeds:
// fuzz/corpus/tagged_text_import.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/document/tagged_text_import.h"
#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/layout/document_dump.h"
#include "host/testing/text_builder.h"
#include "host/text/tagged_text.h"
#include "host/text/text_model.h"

namespace {

[[noreturn]] void Breach(const char* what, const std::string& detail) {
    std::fprintf(stderr, "tagged_text_import_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// A document with a paragraph style in a group and a character style, as the seeds name them.
struct Start {
    Start() {
        TextBuilder b(db);
        b.ParagraphStyle("Text", b.DefaultParagraphStyle(), {}, b.StyleGroup(kParagraphStyleKind, "Body"));
        b.CharacterStyle("Strong");
        outline = DumpDocument(db);
        InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
        InterfacePtr<IK2ServiceProvider> provider(
            registry->QueryServiceProviderByClassID(kTaggedTextImportService, kTaggedTextImportProviderBoss));
        service = InterfacePtr<ITaggedTextImport>(provider, ITaggedTextImport::kIID);
        InterfacePtr<IWorkspace> workspace(GetExecutionContextSession()->QueryWorkspace());
        prefs = InterfacePtr<ITaggedTextImportPrefs>(workspace, ITaggedTextImportPrefs::kIID);
    }
    Host* host = new Host();
    IDataBase* db = host->GetSession().NewDocument(PMString("fuzz"));
    std::string outline;
    InterfacePtr<ITaggedTextImport> service;
    InterfacePtr<ITaggedTextImportPrefs> prefs;
    ZuDocument* document = CreateZuDocument(db);
};

void ImportThroughTheFramework(Start& start, const std::u16string& text, bool forceAscii, int16_t option) {
    const int16_t before = TaggedTextImportOptionScope::CurrentOption();
    ErrorCode code = kSuccess;
    ZuStory* story = start.document->ImportTaggedTextStory(text.data(), static_cast<int32_t>(text.size()), forceAscii,
                                                           option, &code);
    if (TaggedTextImportOptionScope::CurrentOption() != before) Breach("the import option was not restored", "");
    if (ErrorUtils::PMGetGlobalErrorCode() != kSuccess) Breach("the framework left a host error", "");
    if (story != nullptr) {
        if (code != kSuccess) Breach("a story with a failure code", std::to_string(code.Get()));
        const std::string problem = TextStories::CheckStory(start.db, ::GetUID(story->GetTextModel()));
        if (!problem.empty()) Breach("the framework's story breaks the check", problem);
        story->Release();
        if (start.host->Commands().Undo(static_cast<DataBase*>(start.db)) != kSuccess) Breach("undo failed", "");
    } else if (code != kZuTaggedTextImportRefused && code != kZuTaggedTextImportUnavailable) {
        Breach("a framework failure with an unexpected code", std::to_string(code.Get()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Start* start = new Start();
    if (size == 0) return 0;
    TaggedText::SetStrict((data[0] & 1) != 0);
    start->prefs->SetImportOption(static_cast<int16_t>(data[0] >> 1));
    InterfacePtr<IPMStream> stream(StreamUtil::CreatePointerStreamRead(data + 1, size - 1));
    UIDRef story;
    const ErrorCode result = start->service->ImportStory(start->db, stream, 0, &story, 0, 0);
    if (result == kSuccess) {
        if (!story.IsValid()) Breach("success without a story", "");
        const std::string problem = TextStories::CheckStory(start->db, story.GetUID());
        if (!problem.empty()) Breach("the story breaks the check", problem);
        if (start->host->Commands().Undo(static_cast<DataBase*>(start->db)) != kSuccess) Breach("undo failed", "");
    } else {
        if (result != ErrorCode(1) || ErrorUtils::PMGetGlobalErrorCode() != ErrorCode(1) || story.IsValid())
            Breach("a failure that is not host error 1", std::to_string(result.Get()));
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    }
    if (DumpDocument(start->db) != start->outline) Breach("the document changed", "");

    // The same bytes as UTF-16 units, through the framework.
    std::u16string text((size - 1) / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    // An exact-size copy, so that a read past the end is seen.
    std::vector<char16_t> exact(text.begin(), text.end());
    const char16_t* base = exact.empty() ? nullptr : exact.data();
    const char16_t* after = SkipTaggedTextHeader(base, static_cast<int32_t>(exact.size()));
    if (after < base || after > base + exact.size()) Breach("the header skip left the text", "");
    const auto option = static_cast<int16_t>(data[0] >> 1);
    ImportThroughTheFramework(*start, text, false, option);
    ImportThroughTheFramework(*start, text, true, option);
    if (DumpDocument(start->db) != start->outline) Breach("the framework's import changed the document", "");
    return 0;
}
