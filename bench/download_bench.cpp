// URL downloads against the curl tool: 100 pictures from the loopback server fetched through
// DownloadURL into a downloads folder, then fetched again for a second document, whose requests
// are conditional and answered "not modified"; in the same run the curl tool fetches the same
// URLs in one process, then again with -z against its copies. Ends with the ratio of each of
// our rows to curl's (figures: README.md).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "framework/files/zu_file.h"
#include "framework/net/url_downloads.h"
#include "host/core/host.h"
#include "host/win/win_sandbox.h"
#include "tests/support/loopback_server.h"
#include "tests/support/plain_download_owner.h"

extern char** environ;

namespace {

constexpr int kPictures = 100;
constexpr long kPictureBytes = 32 * 1024;
constexpr int64_t kLastModified = 1704164645;

struct Setting {
    WinSandbox sandbox;
    Host host;
    std::unique_ptr<LoopbackServer> server;
    std::vector<std::string> urls;

    Setting() {
        server = std::make_unique<LoopbackServer>(sandbox.Root());
        // The server is ours and takes any defaults; a server that failed fails every row below.
        if (server->Ok()) (void)server->SetDefaults(kPictureBytes, kLastModified);
        for (int i = 0; i < kPictures; ++i) urls.push_back(server->Url("/pictures/p" + std::to_string(i) + ".png"));
    }
};

Setting& TheSetting() {
    static Setting setting;
    return setting;
}

std::string Folder(const char* name) { return TheSetting().sandbox.Posix(name); }

void FreshFolder(const char* name) {
    std::filesystem::remove_all(Folder(name));
    std::filesystem::create_directories(Folder(name));
}

// Every picture fetched through DownloadURL for one document, into the folder at depth 1.
bool DownloadAll(const ZuFile& folder, benchmark::State& state) {
    PlainDownloadOwner document;
    for (const std::string& url : TheSetting().urls) {
        URI uri;
        uri.SetURI(url);
        DownloadRecord* record = nullptr;
        if (DownloadURL(document, &record, uri, nullptr, &folder, 1) != kDownloadOK) {
            state.SkipWithError("a download failed");
            return false;
        }
    }
    return true;
}

void OursFirst(benchmark::State& state) {
    if (!TheSetting().server->Ok()) return state.SkipWithError(TheSetting().server->Error().c_str());
    ZuFile folder;
    // Each row makes the folder afresh: a path set before it exists is set all the same.
    (void)folder.SetPath(TheSetting().sandbox.Win(u"ours"));
    for (auto _ : state) {
        state.PauseTiming();
        FreshFolder("ours");
        TheSetting().host.Progress().Clear();
        state.ResumeTiming();
        if (!DownloadAll(folder, state)) return;
    }
}

void OursConditional(benchmark::State& state) {
    if (!TheSetting().server->Ok()) return state.SkipWithError(TheSetting().server->Error().c_str());
    FreshFolder("ours");
    ZuFile folder;
    // As above, the path is set whether the folder exists yet or not.
    (void)folder.SetPath(TheSetting().sandbox.Win(u"ours"));
    if (!DownloadAll(folder, state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        TheSetting().host.Progress().Clear();
        state.ResumeTiming();
        if (!DownloadAll(folder, state)) return;
    }
}

// curl in one process: one -o per URL, each with -z against its copy when conditional.
bool RunCurl(bool conditional, benchmark::State& state) {
    std::vector<std::string> arguments = {"/usr/bin/curl", "--silent", "--show-error", "--fail"};
    for (int i = 0; i < kPictures; ++i) {
        const std::string file = Folder("curl") + "/p" + std::to_string(i) + ".png";
        if (i > 0) arguments.push_back("--next");
        if (conditional) {
            arguments.push_back("-z");
            arguments.push_back(file);
        }
        arguments.push_back("--remote-time");
        arguments.push_back("-o");
        arguments.push_back(file);
        arguments.push_back(TheSetting().urls[i]);
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError("curl failed");
        return false;
    }
    return true;
}

void CurlFirst(benchmark::State& state) {
    if (!TheSetting().server->Ok()) return state.SkipWithError(TheSetting().server->Error().c_str());
    for (auto _ : state) {
        state.PauseTiming();
        FreshFolder("curl");
        state.ResumeTiming();
        if (!RunCurl(false, state)) return;
    }
}

void CurlConditional(benchmark::State& state) {
    if (!TheSetting().server->Ok()) return state.SkipWithError(TheSetting().server->Error().c_str());
    FreshFolder("curl");
    if (!RunCurl(false, state)) return;
    for (auto _ : state)
        if (!RunCurl(true, state)) return;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Downloads/ours/First", OursFirst)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Downloads/curl/First", CurlFirst)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Downloads/ours/Conditional", OursConditional)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Downloads/curl/Conditional", CurlConditional)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return RunWithRatioTable(&argc, argv, "curl") ? 0 : 1;
}
