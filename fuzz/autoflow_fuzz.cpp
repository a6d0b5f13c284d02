// Fuzz target: autoflow over a document file. The bytes are opened as a document with the
// text-flow plug-in loaded (the end marker and checksum put right on inputs long enough, so the
// fuzzer reaches the records behind them); each thread story is extended by one insert
// command, the page-add loop runs over them with a run's pages bounded to 50, then the idle
// pump and the scheduled commands run. Whatever the document holds, no story loses text, a run
// adds at most 50 pages a story, and nothing crashes or leaks. Seeds: fuzz/corpus/autoflow (the
// thread fixtures as saved: single pages, facing pages, two sections, masters based on
// masters, grouped master frames).
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/core/stream_records.h"
#include "host/layout/document_layout.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"
#include "textflow/plugin/autoflow_page_add.h"
#include "textflow/plugin/text_threads.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

constexpr int32_t kPageBound = 50;

[[noreturn]] void Breach(const char* what) {
    std::fprintf(stderr, "autoflow_fuzz: %s\n", what);
    std::abort();
}

struct Start {
    Start() {
        if (host->Plugins().LoadLinked(GetPlugIn()).state != PluginState::kLoaded) Breach("the plug-in");
        Autoflow::SetPageLimitForTesting(kPageBound);
        file = std::filesystem::temp_directory_path() / ("autoflow_fuzz_" + std::to_string(::getpid()) + ".doc");
    }
    Host* host = new Host();
    std::filesystem::path file;
};

int32_t PageCount(IDataBase* db) {
    InterfacePtr<IPageList> pages(db, db->GetRootUID());
    return pages ? pages->GetPageCount() : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Start* start = new Start();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= 32) {
        const std::size_t body = bytes.size() - 4;
        bytes.replace(body - 4, 4, "VEND");
        const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), body));
        stream_records::PutLittle(crc, reinterpret_cast<unsigned char*>(bytes.data() + body));
    }
    {
        std::ofstream out(start->file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ErrorCode error = kSuccess;
    Session& session = start->host->GetSession();
    IDataBase* db = session.OpenDocument(start->file, &error);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    if (db == nullptr) return 0;

    // The thread stories, each extended by one insert command.
    std::vector<UID> stories;
    std::vector<int32_t> lengths;
    InterfacePtr<IStoryList> list(db, db->GetRootUID());
    for (int32_t i = 0; list && i < list->GetStoryCount(); ++i) {
        const UID story = list->GetNthStoryUID(i);
        if (ThreadOfFrameList(db, story) == kInvalidUID) continue;
        InterfacePtr<ITextModelCmds> cmds(db, story);
        if (!cmds) continue;
        InterfacePtr<ICommand> insert(cmds->InsertCmd(0, std::make_shared<WideString>(u"x"), 0));
        (void)CmdUtils::ProcessCommand(insert);
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        InterfacePtr<ITextModel> model(db, story);
        if (!model) continue;
        (void)TextFrames::ComposedEnd(db, story);
        stories.push_back(story);
        lengths.push_back(model->TotalLength());
    }
    const int32_t pagesBefore = PageCount(db);
    Autoflow::RunAutoflowOver(db, stories);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    start->host->RunIdle();
    CmdUtils::ProcessScheduledCmds();
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    if (PageCount(db) > pagesBefore + kPageBound * static_cast<int32_t>(stories.size())) Breach("the page bound");
    for (std::size_t i = 0; i < stories.size(); ++i) {
        InterfacePtr<ITextModel> model(db, stories[i]);
        // Pages may bring text with them (a master thread frame holding text is copied with
        // it); a story must never lose any.
        if (!model || model->TotalLength() < lengths[i]) Breach("a story's text");
    }
    (void)session.CloseDocument(db);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return 0;
}
