// URL downloads against a loopback HTTP and HTTPS server: one request per URL per document,
// conditional requests from the downloads folder, redirects, failures that leave no file, the
// user's cancel, the limits and schemes every transfer is held to, and hostile answers.
#include "framework/net/url_downloads.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "framework/files/file_uris.h"
#include "framework/files/zu_file.h"
#include "framework/net/download_paths.h"
#include "framework/net/transfer_client.h"
#include "framework/text/times.h"
#include "host/core/file_faults.h"
#include "host/testing/host_fixture.h"
#include "host/win/win_files.h"
#include "host/win/win_paths.h"
#include "host/win/win_sandbox.h"
#include "tests/support/loopback_server.h"
#include "tests/support/plain_download_owner.h"

namespace {

constexpr int64_t kLastModified = 1704164645;  // 2024-01-02 03:04:05 UTC, the server's default
constexpr long kDefaultSize = 4096;
constexpr int64_t kClockStart = 1705000000;  // 2024-01-11 19:06:40 UTC

uint64_t Ticks(int64_t unixSeconds) { return UnixSecondsToTicks(static_cast<uint64_t>(unixSeconds)); }

// What the server sends for a target it has no script for.
std::string DefaultBody(const std::string& target, long size = kDefaultSize) {
    const std::string seed = "picture " + target + "\n";
    std::string body;
    while (body.size() < static_cast<std::size_t>(size)) body += seed;
    return body.substr(0, static_cast<std::size_t>(size));
}

std::string ReadPosix(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int64_t ModificationSeconds(const std::string& posix) {
    struct stat st {};
    return stat(posix.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

class UrlDownloadsTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        server_ = std::make_unique<LoopbackServer>(Sandbox().string());
        ASSERT_TRUE(server_->Ok()) << server_->Error();
        ZuTransferSettings settings;
        settings.caFile = server_->CaFile();
        SetTransferSettings(settings);
        std::filesystem::create_directories(sandbox_.Posix("dl"));
        ASSERT_EQ(folder_.SetPath(sandbox_.Win(u"dl")), 0);
        // The servers' times lie before the host's clock, as they would: a time more than a
        // day ahead of the clock is not a copy's.
        ClockAt(kClockStart);
    }
    // Moves the host's clock on to the Unix time given.
    void ClockAt(int64_t unixSeconds) {
        clock().Advance(static_cast<uint64_t>(unixSeconds * 1000 - clock().GetWallTime()));
    }
    void TearDown() override {
        SetTransferSettings(ZuTransferSettings());
        server_.reset();
        HostFixture::TearDown();
    }

    LoopbackServer& Server() { return *server_; }
    std::string Url(const std::string& target) { return server_->Url(target); }

    struct Outcome {
        DownloadResult result;
        DownloadRecord* record;
        std::string error;
    };
    Outcome Download(PlainDownloadOwner& doc, const std::string& url, uint32_t flags = 1, bool withFolder = true) {
        URI uri;
        uri.SetURI(url);
        DownloadRecord* record = reinterpret_cast<DownloadRecord*>(1);
        std::u16string error = u"not set";
        const DownloadResult result = DownloadURL(doc, &record, uri, &error, withFolder ? &folder_ : nullptr, flags);
        return Outcome{result, record, host_text::Utf16ToUtf8(error)};
    }

    // The POSIX path of a record's local file.
    std::string LocalPath(const DownloadRecord& record) {
        IDFile file;
        std::string posix;
        if (!URIToIDFile(record.localFile, file) || WinPathToPosix(file.GetTString(), posix) != 0) return "";
        return posix;
    }
    // Files below the downloads folder, '/'-separated and sorted.
    std::vector<std::string> FolderFiles() {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox_.Posix("dl")))
            if (entry.is_regular_file())
                files.push_back(std::filesystem::relative(entry.path(), sandbox_.Posix("dl")).generic_string());
        std::sort(files.begin(), files.end());
        return files;
    }
    std::vector<std::string> TemporaryFiles() {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(Sandbox() / "tmp"))
            files.push_back(entry.path().filename().string());
        return files;
    }
    std::string FolderPath(const std::string& relative) { return sandbox_.Posix("dl/" + relative); }
    // The mirror of a loopback URL at depth 1: the host's folder, then the leaf.
    std::string Mirrored(const std::string& leaf) { return "127.0.0.1/" + leaf; }

    WinSandbox sandbox_;
    ZuFile folder_;
    std::unique_ptr<LoopbackServer> server_;
};

TEST_F(UrlDownloadsTest, AURLIsFetchedOncePerDocument) {
    ASSERT_TRUE(Server().Script("/missing.png", LoopbackAnswer{.status = 404}));
    PlainDownloadOwner doc;
    const Outcome first = Download(doc, Url("/a.png"), 0, false);
    ASSERT_EQ(first.result, kDownloadOK) << first.error;
    ASSERT_NE(first.record, nullptr);
    EXPECT_EQ(first.error, "");
    EXPECT_TRUE(first.record->inTemporaryFile);
    EXPECT_EQ(first.record->httpStatus, 200);
    EXPECT_EQ(first.record->requestedURL, Url("/a.png"));
    EXPECT_EQ(first.record->finalURL, Url("/a.png"));
    EXPECT_EQ(ReadPosix(LocalPath(*first.record)), DefaultBody("/a.png"));
    EXPECT_TRUE(LocalPath(*first.record).starts_with((Sandbox() / "tmp" / "zud").string()));

    const Outcome again = Download(doc, Url("/a.png"), 0, false);
    EXPECT_EQ(again.result, kDownloadOK);
    EXPECT_EQ(again.record, first.record);

    const Outcome failed = Download(doc, Url("/missing.png"), 0, false);
    EXPECT_EQ(failed.result, kDownloadHTTPError);
    EXPECT_EQ(failed.error, "HTTP/1.1 404 Not Found");
    const Outcome failedAgain = Download(doc, Url("/missing.png"), 0, false);
    EXPECT_EQ(failedAgain.result, kDownloadHTTPError);
    EXPECT_EQ(failedAgain.error, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(failedAgain.record, failed.record);
    EXPECT_EQ(Server().RequestsFor("/a.png").size(), 1u);
    EXPECT_EQ(Server().RequestsFor("/missing.png").size(), 1u);
    EXPECT_EQ(doc.GetDownloads().size(), 2u);

    // Another document asks again; each ends its own handle and deletes its own files.
    {
        PlainDownloadOwner other;
        EXPECT_EQ(Download(other, Url("/a.png"), 0, false).result, kDownloadOK);
        EXPECT_NE(other.GetTransferHandle(), doc.GetTransferHandle());
        EXPECT_EQ(TemporaryFiles().size(), 2u);
    }
    EXPECT_EQ(Server().RequestsFor("/a.png").size(), 2u);
    EXPECT_EQ(TemporaryFiles().size(), 1u);
    ReleaseDownloads(doc);
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_EQ(doc.GetTransferHandle(), nullptr);
    EXPECT_TRUE(doc.GetDownloads().empty());
}

TEST_F(UrlDownloadsTest, TheServerSeesTheUserAgentAndNoConditionAtFirst) {
    PlainDownloadOwner doc;
    ASSERT_EQ(Download(doc, Url("/ua.png")).result, kDownloadOK);
    const std::vector<LoggedRequest> requests = Server().RequestsFor("/ua.png");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("User-Agent"), "InDesign/21.0");
    EXPECT_EQ(requests[0].Header("If-Modified-Since"), std::nullopt);
}

// The server's Last-Modified becomes the record's file time and the copy's modification
// time; without one, the time of the download (the host's clock) does.
TEST_F(UrlDownloadsTest, LastModifiedBecomesTheFileTime) {
    ASSERT_TRUE(Server().Script("/dated.png", LoopbackAnswer{.lastModified = 1500000000}));
    ASSERT_TRUE(Server().Script("/undated.png", LoopbackAnswer{.body = "undated"}));
    ClockAt(1710000000);
    PlainDownloadOwner doc;
    const Outcome dated = Download(doc, Url("/dated.png"));
    ASSERT_EQ(dated.result, kDownloadOK) << dated.error;
    EXPECT_EQ(dated.record->fileTime, static_cast<int64_t>(Ticks(1500000000)));
    EXPECT_FALSE(dated.record->inTemporaryFile);
    EXPECT_EQ(LocalPath(*dated.record), FolderPath(Mirrored("dated.png")));
    EXPECT_EQ(ModificationSeconds(FolderPath(Mirrored("dated.png"))), 1500000000);
    EXPECT_EQ(ReadPosix(FolderPath(Mirrored("dated.png"))), DefaultBody("/dated.png"));

    const Outcome undated = Download(doc, Url("/undated.png"));
    ASSERT_EQ(undated.result, kDownloadOK) << undated.error;
    EXPECT_EQ(undated.record->fileTime, static_cast<int64_t>(Ticks(1710000000)));
    EXPECT_EQ(ModificationSeconds(FolderPath(Mirrored("undated.png"))), 1710000000);
    EXPECT_TRUE(TemporaryFiles().empty()) << "a copy in the folder takes the temporary file's place";
}

// A Last-Modified more than a day after the download (year 3000, 9999, or one past what the
// tick count holds) is not the copy's time: the copy gets the download's, and a later document
// asks "modified since" then, not since a time to come. Within a day the server's time stands.
TEST_F(UrlDownloadsTest, ALastModifiedFarAheadGivesTheCopyTheDownloadsTime) {
    constexpr int64_t kNow = 1710000000;  // Sat, 09 Mar 2024 16:00:00 GMT
    ClockAt(kNow);
    const struct {
        const char* leaf;
        LoopbackAnswer answer;
        int64_t copySeconds;
    } cases[] = {
        {"year3000.png", LoopbackAnswer{.lastModified = 32503680000}, kNow},
        {"year9999.png", LoopbackAnswer{.lastModified = 253402300799}, kNow},
        {"year40000.png", LoopbackAnswer{.headers = {{"Last-Modified", "Sat, 01 Jan 40000 00:00:00 GMT"}}}, kNow},
        {"twodays.png", LoopbackAnswer{.lastModified = kNow + 2 * 86400}, kNow},
        {"halfaday.png", LoopbackAnswer{.lastModified = kNow + 12 * 3600}, kNow + 12 * 3600},
        {"past.png", LoopbackAnswer{.lastModified = kNow - 3600}, kNow - 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        const std::string target = std::string("/") + c.leaf;
        ASSERT_TRUE(Server().Script(target, c.answer));
        PlainDownloadOwner doc;
        const Outcome outcome = Download(doc, Url(target));
        ASSERT_EQ(outcome.result, kDownloadOK) << outcome.error;
        EXPECT_EQ(outcome.record->fileTime, static_cast<int64_t>(Ticks(c.copySeconds)));
        EXPECT_EQ(ModificationSeconds(FolderPath(Mirrored(c.leaf))), c.copySeconds);

        PlainDownloadOwner later;
        ASSERT_EQ(Download(later, Url(target)).result, kDownloadOK);
        const std::vector<LoggedRequest> requests = Server().RequestsFor(target);
        ASSERT_EQ(requests.size(), 2u);
        char expected[64];
        const time_t since = static_cast<time_t>(c.copySeconds);
        tm parts{};
        gmtime_r(&since, &parts);
        strftime(expected, sizeof expected, "%a, %d %b %Y %H:%M:%S GMT", &parts);
        EXPECT_EQ(requests[1].Header("If-Modified-Since"), std::string(expected));
    }
}

// A later document finds the copy and asks whether it changed: If-Modified-Since the copy's
// time, and a "not modified" answer makes the copy the record's file, untouched.
TEST_F(UrlDownloadsTest, AFolderCopyIsCheckedWithAConditionalRequest) {
    {
        PlainDownloadOwner doc;
        ASSERT_EQ(Download(doc, Url("/c.png")).result, kDownloadOK);
    }
    const std::string copy = FolderPath(Mirrored("c.png"));
    ASSERT_EQ(ModificationSeconds(copy), kLastModified);
    std::ofstream(copy, std::ios::binary | std::ios::app) << " and a mark of ours";
    AFile copyFile;
    copyFile.SetIDFile(IDFile(sandbox_.Win(u"dl\\127.0.0.1\\c.png")));
    ASSERT_TRUE(copyFile.SetAttribute(AFile::kModificationTime, Ticks(kLastModified)));

    PlainDownloadOwner second;
    const Outcome checked = Download(second, Url("/c.png"));
    ASSERT_EQ(checked.result, kDownloadOK) << checked.error;
    const std::vector<LoggedRequest> requests = Server().RequestsFor("/c.png");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("If-Modified-Since"), "Tue, 02 Jan 2024 03:04:05 GMT");
    EXPECT_EQ(checked.record->httpStatus, 304);
    EXPECT_EQ(LocalPath(*checked.record), copy);
    EXPECT_FALSE(checked.record->inTemporaryFile);
    EXPECT_EQ(checked.record->fileTime, static_cast<int64_t>(Ticks(kLastModified)));
    EXPECT_EQ(ReadPosix(copy), DefaultBody("/c.png") + " and a mark of ours") << "nothing was written";
    EXPECT_TRUE(TemporaryFiles().empty());

    // A changed picture comes whole and replaces the copy, with its new time.
    ASSERT_TRUE(Server().Script("/c.png", LoopbackAnswer{.body = "new picture", .lastModified = kLastModified + 60}));
    PlainDownloadOwner third;
    const Outcome changed = Download(third, Url("/c.png"));
    ASSERT_EQ(changed.result, kDownloadOK) << changed.error;
    EXPECT_EQ(changed.record->httpStatus, 200);
    EXPECT_EQ(ReadPosix(copy), "new picture");
    EXPECT_EQ(ModificationSeconds(copy), kLastModified + 60);
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{Mirrored("c.png")}));
}

// A server that says "not modified" although it was not asked is answered as any other status.
TEST_F(UrlDownloadsTest, NotModifiedWithoutACopyIsAFailure) {
    ASSERT_TRUE(Server().Script("/304.png", LoopbackAnswer{.status = 304}));
    PlainDownloadOwner doc;
    const Outcome outcome = Download(doc, Url("/304.png"));
    EXPECT_EQ(outcome.result, kDownloadHTTPError);
    EXPECT_EQ(outcome.error, "HTTP/1.1 304");
    EXPECT_TRUE(FolderFiles().empty());
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(UrlDownloadsTest, FiveRedirectsPassAndASixthFails) {
    // /hop1 to /hop6 is the chain 301, 302, 307, 308, 301; /hop0 adds a sixth hop in front.
    const int codes[] = {301, 301, 302, 307, 308, 301};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(Server().Script("/hop" + std::to_string(i),
                                    LoopbackAnswer{.status = codes[i], .location = "/hop" + std::to_string(i + 1)}));
    ASSERT_TRUE(Server().Script("/hop6", LoopbackAnswer{.body = "at the end"}));

    PlainDownloadOwner doc;
    const Outcome five = Download(doc, Url("/hop1"));
    ASSERT_EQ(five.result, kDownloadOK) << five.error;
    EXPECT_EQ(five.record->requestedURL, Url("/hop1"));
    EXPECT_EQ(five.record->finalURL, Url("/hop6"));
    EXPECT_TRUE(five.record->temporaryRedirect);
    EXPECT_EQ(ReadPosix(LocalPath(*five.record)), "at the end");
    EXPECT_EQ(LocalPath(*five.record), FolderPath(Mirrored("hop6")));

    PlainDownloadOwner other;
    const Outcome six = Download(other, Url("/hop0"));
    EXPECT_EQ(six.result, kDownloadTransferFailed);
    EXPECT_EQ(six.error, curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS));
    ASSERT_NE(six.record, nullptr);
    EXPECT_EQ(six.record->result, kDownloadTransferFailed);
    EXPECT_TRUE(six.record->localFile.GetURI().empty());
    EXPECT_EQ(Server().RequestsFor("/hop6").size(), 1u) << "the sixth hop is not followed";
    EXPECT_TRUE(TemporaryFiles().empty());
}

// After a temporary redirect the URL asked for may answer otherwise next time, so the record
// is found only by where it ended.
TEST_F(UrlDownloadsTest, ARecordAfterATemporaryRedirectIsFoundByItsFinalURL) {
    ASSERT_TRUE(Server().Script("/moved.png", LoopbackAnswer{.status = 302, .location = "/there.png"}));
    ASSERT_TRUE(Server().Script("/gone.png", LoopbackAnswer{.status = 301, .location = "/here.png"}));
    PlainDownloadOwner doc;
    ASSERT_EQ(Download(doc, Url("/moved.png"), 0, false).result, kDownloadOK);
    ASSERT_EQ(Download(doc, Url("/gone.png"), 0, false).result, kDownloadOK);
    EXPECT_EQ(FindDownloadByURL(doc, Url("/moved.png")), nullptr);
    EXPECT_EQ(FindDownloadByURL(doc, Url("/there.png")), &doc.GetDownloads()[0]);
    EXPECT_EQ(FindDownloadByURL(doc, Url("/gone.png")), &doc.GetDownloads()[1]);
    EXPECT_EQ(FindDownloadByURL(doc, Url("/here.png")), &doc.GetDownloads()[1]);
    EXPECT_EQ(FindDownloadByFile(doc, doc.GetDownloads()[1].localFile), &doc.GetDownloads()[1]);
    EXPECT_EQ(FindDownloadByFile(doc, URI()), nullptr);
    // A failed download has no file, which an empty URI does not find.
    ASSERT_TRUE(Server().Script("/failed.png", LoopbackAnswer{.status = 404}));
    ASSERT_EQ(Download(doc, Url("/failed.png"), 0, false).result, kDownloadHTTPError);
    EXPECT_EQ(FindDownloadByFile(doc, URI()), nullptr);

    // Asked again, the temporary redirect is followed again; its target is not fetched again.
    ASSERT_EQ(Download(doc, Url("/moved.png"), 0, false).result, kDownloadOK);
    EXPECT_EQ(Server().RequestsFor("/moved.png").size(), 2u);
    EXPECT_EQ(Server().RequestsFor("/there.png").size(), 1u);
    EXPECT_EQ(doc.GetDownloads().size(), 3u);
}

TEST_F(UrlDownloadsTest, FailingStatusesLeaveNoFile) {
    struct Case {
        int status;
        std::optional<std::string> location;
        const char* error;
    };
    const Case cases[] = {
        {404, std::nullopt, "HTTP/1.1 404 Not Found"},
        {204, std::nullopt, "HTTP/1.1 204"},
        {206, std::nullopt, "HTTP/1.1 206"},
        {201, std::nullopt, "HTTP/1.1 201"},
        {500, std::nullopt, "HTTP/1.1 500"},
        {410, std::nullopt, "HTTP/1.1 410 Gone"},
        {302, std::nullopt, "HTTP/1.1 302"},  // a redirect without a target
        {301, std::nullopt, "HTTP/1.1 301 Moved Permanently"},
    };
    PlainDownloadOwner doc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string target = "/status" + std::to_string(c.status) + ".png";
        ASSERT_TRUE(Server().Script(target, LoopbackAnswer{.status = c.status, .location = c.location}));
        const Outcome outcome = Download(doc, Url(target));
        EXPECT_EQ(outcome.result, kDownloadHTTPError);
        EXPECT_EQ(outcome.error, c.error);
        ASSERT_NE(outcome.record, nullptr);
        EXPECT_EQ(outcome.record->httpStatus, c.status);
        EXPECT_EQ(outcome.record->errorText, c.error);
        EXPECT_FALSE(outcome.record->inTemporaryFile);
        EXPECT_TRUE(TemporaryFiles().empty());
        EXPECT_TRUE(FolderFiles().empty());
    }
}

// The user's cancel ends the transfer with result 2 and leaves no record, so the next call
// fetches the picture.
TEST_F(UrlDownloadsTest, ACancelLeavesNoRecordAndTheNextCallFetches) {
    ASSERT_TRUE(Server().Script("/slow.png", LoopbackAnswer{.size = 20000, .tricklePieces = 10, .trickleDelayMs = 150}));
    CancelProgressAtUpdate(2);
    PlainDownloadOwner doc;
    const Outcome cancelled = Download(doc, Url("/slow.png"));
    EXPECT_EQ(cancelled.result, kDownloadCancelled);
    EXPECT_EQ(cancelled.record, nullptr);
    EXPECT_EQ(cancelled.error, "");
    EXPECT_TRUE(doc.GetDownloads().empty());
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_TRUE(FolderFiles().empty());
    EXPECT_TRUE(ProgressBars().back().cancelled);
    EXPECT_EQ(ProgressBars().back().title, "Downloading");
    EXPECT_EQ(ProgressBars().back().taskTexts, (std::vector<std::string>{Url("/slow.png")}));

    host().Progress().CancelAtUpdate(std::nullopt);
    const Outcome fetched = Download(doc, Url("/slow.png"));
    ASSERT_EQ(fetched.result, kDownloadOK) << fetched.error;
    EXPECT_EQ(ReadPosix(LocalPath(*fetched.record)), DefaultBody("/slow.png", 20000));
    EXPECT_EQ(Server().RequestsFor("/slow.png").size(), 2u);
}

// While the host shows progress of its own, a download's texts go to its status area, which
// is empty again afterwards.
TEST_F(UrlDownloadsTest, WithTheHostsProgressTheStatusAreaShowsTheDownload) {
    StatusArea().SetActiveProgressBars(1);
    PlainDownloadOwner doc;
    ASSERT_EQ(Download(doc, Url("/status%20area.png")).result, kDownloadOK);
    EXPECT_EQ(StatusArea().TextsOf(8),
              (std::vector<std::string>{"Fetching " + Url("/status area.png") + "...", ""}));
    EXPECT_EQ(StatusArea().TextsOf(18), (std::vector<std::string>{""}));
    EXPECT_EQ(ProgressBars().back().title, "");
}

TEST_F(UrlDownloadsTest, HTTPSIsTrustedThroughTheTestAuthorityOnly) {
    PlainDownloadOwner doc;
    const Outcome trusted = Download(doc, Server().SecureUrl("/secure.png"));
    ASSERT_EQ(trusted.result, kDownloadOK) << trusted.error;
    EXPECT_EQ(ReadPosix(LocalPath(*trusted.record)), DefaultBody("/secure.png"));
    EXPECT_EQ(Server().Requests().back().scheme, "https");

    SetTransferSettings(ZuTransferSettings());
    PlainDownloadOwner untrusting;
    const Outcome refused = Download(untrusting, Server().SecureUrl("/other.png"));
    EXPECT_EQ(refused.result, kDownloadTransferFailed);
    EXPECT_EQ(refused.error, curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
    EXPECT_TRUE(Server().RequestsFor("/other.png").empty());
}

// Data and servers can name any scheme; only http and https are fetched, the first request
// and every redirect alike.
TEST_F(UrlDownloadsTest, OnlyTheWebSchemesAreFetched) {
    std::ofstream(sandbox_.Posix("secret.txt")) << "local secret";
    const std::string targets[] = {
        "file://" + sandbox_.Posix("secret.txt"),
        "FILE:///etc/passwd",
        "ftp://127.0.0.1:" + std::to_string(Server().HttpPort()) + "/x.png",
        "smb://127.0.0.1/share/x.png",
        "gopher://127.0.0.1/x",
        "dict://127.0.0.1/x",
    };
    int n = 0;
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        const std::string redirect = "/redirect" + std::to_string(n++) + ".png";
        ASSERT_TRUE(Server().Script(redirect, LoopbackAnswer{.status = 302, .location = target}));
        PlainDownloadOwner doc;
        const Outcome redirected = Download(doc, Url(redirect));
        EXPECT_EQ(redirected.result, kDownloadTransferFailed);
        EXPECT_EQ(redirected.error, curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
        ASSERT_NE(redirected.record, nullptr);
        EXPECT_FALSE(IsWebTransferURL(redirected.record->finalURL)) << redirected.record->finalURL;
        const Outcome direct = Download(doc, target);
        EXPECT_EQ(direct.result, kDownloadTransferFailed);
        EXPECT_EQ(direct.error, curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
        EXPECT_TRUE(TemporaryFiles().empty());
        EXPECT_TRUE(FolderFiles().empty());
    }
}

// A URL of another scheme whose mirror path is that of a web download's copy is not given the
// copy, nor the web download's record: it is refused like any other.
TEST_F(UrlDownloadsTest, AnotherSchemeNeverTakesAWebDownloadsCopy) {
    PlainDownloadOwner doc;
    const std::string web = Url("/same.png");
    ASSERT_EQ(Download(doc, web).result, kDownloadOK);
    const std::string ftp = "ftp://127.0.0.1:" + std::to_string(Server().HttpPort()) + "/same.png";
    for (PlainDownloadOwner* owner : {&doc, static_cast<PlainDownloadOwner*>(nullptr)}) {
        PlainDownloadOwner fresh;
        const Outcome other = Download(owner != nullptr ? *owner : fresh, ftp);
        EXPECT_EQ(other.result, kDownloadTransferFailed) << (owner != nullptr ? "same owner" : "new owner");
        EXPECT_EQ(other.error, curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
    }
    EXPECT_EQ(Server().RequestsFor("/same.png").size(), 1u);
}

// Every transfer is held to its limits: a connection that is never made, a server that
// stops sending, and a body over the size limit (with a length or without) end it.
TEST_F(UrlDownloadsTest, TransfersAreHeldToTheirLimits) {
    ZuTransferSettings settings;
    settings.caFile = Server().CaFile();
    settings.connectTimeoutMs = 300;
    settings.lowSpeedSeconds = 1;
    settings.maxBodyBytes = 1000;
    SetTransferSettings(settings);

    // A listener whose queue is full takes no more connections.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    usleep(100000);
    {
        PlainDownloadOwner doc;
        const Outcome unanswered =
            Download(doc, "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/never.png");
        EXPECT_EQ(unanswered.result, kDownloadTransferFailed);
        EXPECT_EQ(unanswered.error, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
    }
    for (int fd : fillers) close(fd);
    close(listener);

    struct Case {
        const char* name;
        LoopbackAnswer answer;
        DownloadResult result;
        const char* error;
    };
    const Case cases[] = {
        {"a server that stops", LoopbackAnswer{.size = 500, .stallMs = 4000}, kDownloadTransferFailed,
         curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)},
        {"a body over the limit", LoopbackAnswer{.size = 1001}, kDownloadTransferFailed,
         curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)},
        {"an unsized body over the limit", LoopbackAnswer{.size = 5000, .unsized = true}, kDownloadTransferFailed,
         curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)},
        {"a chunked body over the limit", LoopbackAnswer{.size = 5000, .chunked = true}, kDownloadTransferFailed,
         curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)},
        {"a body that claims less than it is", LoopbackAnswer{.size = 5000, .claimedLength = 900}, kDownloadOK, ""},
        {"a body at the limit", LoopbackAnswer{.size = 1000}, kDownloadOK, ""},
        {"an unsized body at the limit", LoopbackAnswer{.size = 1000, .unsized = true}, kDownloadOK, ""},
        {"a chunked body at the limit", LoopbackAnswer{.size = 1000, .chunked = true, .tricklePieces = 7}, kDownloadOK,
         ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = "/limit" + std::to_string(n++) + ".png";
        ASSERT_TRUE(Server().Script(target, c.answer));
        PlainDownloadOwner doc;
        const Outcome outcome = Download(doc, Url(target));
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.error, c.error);
        if (c.result == kDownloadOK) {
            EXPECT_LE(ReadPosix(LocalPath(*outcome.record)).size(), 1000u);
            std::filesystem::remove_all(sandbox_.Posix("dl/127.0.0.1"));
        }
        EXPECT_TRUE(TemporaryFiles().empty());
        EXPECT_TRUE(FolderFiles().empty());
    }
}

// A server that trickles its body keeps no download running for good: below the low-speed
// limit (1 KiB a second by default) for its time, or past the overall time-out however it
// sends, the download fails with the transfer's message and leaves no file.
TEST_F(UrlDownloadsTest, ATrickledDownloadEndsAtTheSpeedLimitOrTheOverallTimeOut) {
    const ZuTransferSettings defaults;
    EXPECT_EQ(defaults.totalTimeoutMs, 10 * 60 * 1000);
    const struct {
        const char* name;
        long lowSpeedBytes;  // 0: the default's
        long totalTimeoutMs;
        LoopbackAnswer answer;
        DownloadResult result;
    } cases[] = {
        // About 500 bytes a second for 4 seconds.
        {"slower than the default speed limit", 0, 60'000,
         LoopbackAnswer{.size = 2000, .tricklePieces = 10, .trickleDelayMs = 400}, kDownloadTransferFailed},
        // Above a speed limit of a byte a second, for 3 seconds.
        {"past the overall time-out", 1, 1'000, LoopbackAnswer{.size = 10, .tricklePieces = 10, .trickleDelayMs = 300},
         kDownloadTransferFailed},
        {"fast enough and in time", 0, 10'000, LoopbackAnswer{.size = 100'000}, kDownloadOK},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuTransferSettings settings;
        settings.caFile = Server().CaFile();
        settings.lowSpeedSeconds = 1;
        if (c.lowSpeedBytes != 0) settings.lowSpeedBytes = c.lowSpeedBytes;
        settings.totalTimeoutMs = c.totalTimeoutMs;
        SetTransferSettings(settings);
        const std::string target = "/trickle" + std::to_string(n++) + ".png";
        ASSERT_TRUE(Server().Script(target, c.answer));
        PlainDownloadOwner doc;
        const Outcome outcome = Download(doc, Url(target));
        EXPECT_EQ(outcome.result, c.result);
        if (c.result != kDownloadOK) {
            EXPECT_EQ(outcome.error, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
            EXPECT_TRUE(FolderFiles().empty());
        }
        EXPECT_TRUE(TemporaryFiles().empty());
    }
}

// Pictures that differ only in their query are different pictures: records, requests and
// files of their own, the query hash kept in the leaf also after a redirect.
TEST_F(UrlDownloadsTest, URLsThatDifferInTheQueryStayApart) {
    for (const char* target : {"/q.png?id=1", "/q.png?id=2"})
        ASSERT_TRUE(Server().Script(target, LoopbackAnswer{.body = std::string("body of ") + target}));
    ASSERT_TRUE(Server().Script("/r?to=1", LoopbackAnswer{.status = 301, .location = "/q.png?id=1"}));
    ASSERT_TRUE(Server().Script("/r?to=2", LoopbackAnswer{.status = 301, .location = "/q.png?id=2"}));
    PlainDownloadOwner doc;
    const Outcome one = Download(doc, Url("/q.png?id=1"));
    ASSERT_EQ(one.result, kDownloadOK) << one.error;
    // A redirect to the same picture with another query is fetched, not taken for the first.
    const Outcome two = Download(doc, Url("/r?to=2"));
    ASSERT_EQ(two.result, kDownloadOK) << two.error;
    EXPECT_NE(two.record, one.record);
    EXPECT_EQ(ReadPosix(LocalPath(*one.record)), "body of /q.png?id=1");
    EXPECT_EQ(ReadPosix(LocalPath(*two.record)), "body of /q.png?id=2");
    // A redirect to the first picture's own URL reuses its record.
    const Outcome again = Download(doc, Url("/r?to=1"));
    EXPECT_EQ(again.record, one.record);
    EXPECT_EQ(Server().RequestsFor("/q.png?id=1").size(), 1u);
    EXPECT_EQ(Server().RequestsFor("/q.png?id=2").size(), 1u);

    AString leafOne = u"q.png", leafTwo = u"q.png";
    AppendQueryHashToLeaf(leafOne, u"id=1");
    AppendQueryHashToLeaf(leafTwo, u"id=2");
    std::vector<std::string> expected = {Mirrored(host_text::Utf16ToUtf8(leafOne)),
                                         Mirrored(host_text::Utf16ToUtf8(leafTwo))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderFiles(), expected);
}

// A redirect's target is checked against the folder as a URL of its own: its copy, if any,
// gives the condition, and another URL's copy never does.
TEST_F(UrlDownloadsTest, RedirectTargetsAreMatchedAgainstTheirOwnCopies) {
    ASSERT_TRUE(Server().Script("/old.png", LoopbackAnswer{.status = 301, .location = "/new.png"}));
    ASSERT_TRUE(Server().Script("/new.png", LoopbackAnswer{.body = "new picture", .lastModified = 1600000000}));
    // A copy of the old URL, from when it was served directly.
    std::filesystem::create_directories(FolderPath("127.0.0.1"));
    std::ofstream(FolderPath(Mirrored("old.png"))) << "old picture";
    AFile oldCopy(IDFile(sandbox_.Win(u"dl\\127.0.0.1\\old.png")));
    ASSERT_TRUE(oldCopy.SetAttribute(AFile::kModificationTime, Ticks(1700000000)));

    {
        PlainDownloadOwner doc;
        const Outcome moved = Download(doc, Url("/old.png"));
        ASSERT_EQ(moved.result, kDownloadOK) << moved.error;
        EXPECT_EQ(Server().RequestsFor("/old.png")[0].Header("If-Modified-Since"), "Tue, 14 Nov 2023 22:13:20 GMT");
        EXPECT_EQ(Server().RequestsFor("/new.png")[0].Header("If-Modified-Since"), std::nullopt);
        EXPECT_EQ(ReadPosix(LocalPath(*moved.record)), "new picture");
        EXPECT_EQ(LocalPath(*moved.record), FolderPath(Mirrored("new.png")));
    }
    PlainDownloadOwner later;
    const Outcome checked = Download(later, Url("/old.png"));
    ASSERT_EQ(checked.result, kDownloadOK) << checked.error;
    EXPECT_EQ(Server().RequestsFor("/new.png")[1].Header("If-Modified-Since"), "Sun, 13 Sep 2020 12:26:40 GMT");
    EXPECT_EQ(checked.record->httpStatus, 304);
    EXPECT_EQ(LocalPath(*checked.record), FolderPath(Mirrored("new.png")));
    EXPECT_EQ(ReadPosix(FolderPath(Mirrored("old.png"))), "old picture");
}

// With depth 2 the copy mirrors the host and the first folder of the path.
TEST_F(UrlDownloadsTest, TheDepthChoosesTheMirror) {
    PlainDownloadOwner doc;
    const Outcome deep = Download(doc, Url("/a/b/c.png?q=1"), 2);
    ASSERT_EQ(deep.result, kDownloadOK) << deep.error;
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"127.0.0.1/a/c.1QCY171.png"}));
    const Outcome flat = Download(doc, Url("/a/b/d.png"), 0);
    ASSERT_EQ(flat.result, kDownloadOK) << flat.error;
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"127.0.0.1/a/c.1QCY171.png", "d.png"}));
}

// Bit 30 keeps the body in the temporary file; a later call without it copies it.
TEST_F(UrlDownloadsTest, KeptInTheTemporaryFileUntilAskedWithoutTheBit) {
    PlainDownloadOwner doc;
    const Outcome kept = Download(doc, Url("/kept.png"), kDownloadKeepTemporary | 1);
    ASSERT_EQ(kept.result, kDownloadOK) << kept.error;
    EXPECT_TRUE(kept.record->inTemporaryFile);
    EXPECT_TRUE(FolderFiles().empty());
    EXPECT_EQ(TemporaryFiles().size(), 1u);
    const Outcome copied = Download(doc, Url("/kept.png"), 1);
    ASSERT_EQ(copied.result, kDownloadOK) << copied.error;
    EXPECT_EQ(copied.record, kept.record);
    EXPECT_FALSE(copied.record->inTemporaryFile);
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{Mirrored("kept.png")}));
    EXPECT_EQ(ModificationSeconds(FolderPath(Mirrored("kept.png"))), kLastModified);
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_EQ(Server().RequestsFor("/kept.png").size(), 1u);
}

// When the copy into the folder fails, the call says why; a path that cannot be made leaves
// the record as it was (a later call tries again), a copy that fails sets the record's result,
// and nothing half made stays in the folder.
TEST_F(UrlDownloadsTest, CopyFailuresSayWhyAndLeaveNothingHalfMade) {
    PlainDownloadOwner doc;
    // A URL that names a folder has no file in the folder.
    const Outcome folderURL = Download(doc, Url("/pictures/"));
    EXPECT_EQ(folderURL.result, kDownloadFileError);
    EXPECT_EQ(folderURL.error, "Couldn't form valid download path");
    EXPECT_EQ(folderURL.record->result, kDownloadOK);
    EXPECT_TRUE(folderURL.record->inTemporaryFile);
    EXPECT_EQ(Download(doc, Url("/pictures/")).error, "Couldn't form valid download path");
    EXPECT_EQ(Server().RequestsFor("/pictures/").size(), 1u);

    // A folder whose paths are too long.
    const std::u16string longName(200, u'f');
    std::filesystem::create_directories(sandbox_.Posix("dl/" + host_text::Utf16ToUtf8(longName)));
    ZuFile longFolder;
    ASSERT_EQ(longFolder.SetPath(sandbox_.Win(u"dl\\" + longName)), 0);
    URI uri;
    uri.SetURI(Url("/a-picture-with-a-long-name-" + std::string(40, 'n') + ".png"));
    DownloadRecord* record = nullptr;
    std::u16string error;
    EXPECT_EQ(DownloadURL(doc, &record, uri, &error, &longFolder, 1), kDownloadFileError);
    EXPECT_EQ(error, u"Download path too long");
    EXPECT_TRUE(record->inTemporaryFile);

    // A file where the host's folder must go.
    std::ofstream(FolderPath("127.0.0.1")) << "in the way";
    const Outcome blocked = Download(doc, Url("/blocked.png"));
    EXPECT_EQ(blocked.result, kDownloadFileError);
    EXPECT_EQ(blocked.error, "Couldn't access the downloads folder");
    EXPECT_EQ(blocked.record->result, kDownloadFileError);
    EXPECT_EQ(blocked.record->errorText, "Couldn't access the downloads folder");
    EXPECT_TRUE(blocked.record->inTemporaryFile);
    std::filesystem::remove(FolderPath("127.0.0.1"));
    const Outcome unblocked = Download(doc, Url("/blocked.png"));
    EXPECT_EQ(unblocked.result, kDownloadOK) << "the copy is tried again";
    EXPECT_EQ(unblocked.record->result, kDownloadOK);
    EXPECT_EQ(unblocked.record->errorText, "");
    EXPECT_EQ(Server().RequestsFor("/blocked.png").size(), 1u);

    // The body gone from its temporary file.
    const Outcome kept = Download(doc, Url("/vanished.png"), kDownloadKeepTemporary | 1);
    ASSERT_EQ(kept.result, kDownloadOK);
    std::filesystem::remove(LocalPath(*kept.record));
    const Outcome vanished = Download(doc, Url("/vanished.png"));
    EXPECT_EQ(vanished.result, kDownloadFileError);
    EXPECT_EQ(vanished.error, "Downloaded item missing");
    EXPECT_FALSE(std::filesystem::exists(FolderPath(Mirrored("vanished.png"))));

    // A copy that fails: a read-only file of the user's in the way, and a copy that cannot open.
    const Outcome locked = Download(doc, Url("/locked.png"), kDownloadKeepTemporary | 1);
    ASSERT_EQ(locked.result, kDownloadOK);
    std::ofstream(FolderPath(Mirrored("locked.png"))) << "locked";
    ASSERT_TRUE(SetFileAttributesW(sandbox_.Win(u"dl\\127.0.0.1\\locked.png").c_str(), FILE_ATTRIBUTE_READONLY));
    const Outcome refused = Download(doc, Url("/locked.png"));
    EXPECT_EQ(refused.result, kDownloadFileError);
    EXPECT_EQ(refused.error, "Couldn't store downloaded item");
    EXPECT_EQ(ReadPosix(FolderPath(Mirrored("locked.png"))), "locked") << "a file of the user's stays";
    EXPECT_TRUE(refused.record->inTemporaryFile);

    const Outcome later = Download(doc, Url("/later.png"), kDownloadKeepTemporary | 1);
    ASSERT_EQ(later.result, kDownloadOK);
    {
        FileFaultPlan plan;
        plan.FailNth(FileFaultOperation::kOpen, 2, EIO);  // after the new empty file, the copy
        const Outcome failed = Download(doc, Url("/later.png"));
        EXPECT_EQ(failed.result, kDownloadFileError);
        EXPECT_EQ(failed.error, "Couldn't store downloaded item");
    }
    EXPECT_FALSE(std::filesystem::exists(FolderPath(Mirrored("later.png"))))
        << "an empty file would pass for a copy that need not be fetched again";
}

// A body that cannot be written to its temporary file fails the download, also when the
// failure shows only when the file is closed.
TEST_F(UrlDownloadsTest, ABodyThatCannotBeWrittenFails) {
    PlainDownloadOwner doc;
    {
        FileFaultPlan plan;
        plan.FailNth(FileFaultOperation::kWrite, 1, ENOSPC);
        const Outcome small = Download(doc, Url("/small.png"));
        EXPECT_EQ(small.result, kDownloadFileError);
        EXPECT_EQ(small.error, "Couldn't create download file");
        EXPECT_EQ(small.record, nullptr);
    }
    {
        FileFaultPlan plan;
        plan.FailNth(FileFaultOperation::kWrite, 2, ENOSPC);
        ASSERT_TRUE(Server().Script("/large.png", LoopbackAnswer{.size = 200000}));
        const Outcome large = Download(doc, Url("/large.png"));
        EXPECT_EQ(large.result, kDownloadFileError);
        EXPECT_EQ(large.error, "Couldn't create download file");
    }
    EXPECT_TRUE(doc.GetDownloads().empty());
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_TRUE(FolderFiles().empty());
    const Outcome fetched = Download(doc, Url("/small.png"));
    EXPECT_EQ(fetched.result, kDownloadOK) << "no record was left, so the next call fetches";
}

// Without a temporary folder there is no file to download into.
TEST_F(UrlDownloadsTest, NoTemporaryFileNoDownload) {
    std::filesystem::remove_all(Sandbox() / "tmp");
    PlainDownloadOwner doc;
    const Outcome outcome = Download(doc, Url("/a.png"));
    EXPECT_EQ(outcome.result, kDownloadFileError);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.record, nullptr);
    std::filesystem::create_directories(Sandbox() / "tmp");
}

// Header lines of any kind do no harm: the body and its time are kept as the status says, or
// libcurl refuses the answer and nothing of it stays.
TEST_F(UrlDownloadsTest, AnyHeaderLineIsHarmless) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::optional<int64_t> lastModified;
        int64_t fileTime;  // Unix seconds; 0 when libcurl refuses the answer
    };
    ClockAt(1720000000);
    const Case cases[] = {
        {"binary bytes", {std::string("X-Bytes: \x01\x02\xff\xfe\x7f", 14)}, kLastModified, kLastModified},
        {"a long line", {"X-Long: " + std::string(8000, 'l')}, kLastModified, kLastModified},
        {"no colon", {"no colon at all"}, kLastModified, 0},
        {"a damaged time", {"Last-Modified: yesterday, probably"}, std::nullopt, 1720000000},
        {"a time before 1970", {"Last-Modified: Mon, 01 Jan 1900 00:00:00 GMT"}, std::nullopt, 1720000000},
        {"a time a day and more ahead", {"Last-Modified: Fri, 01 Jan 2100 00:00:00 GMT"}, std::nullopt, 1720000000},
        {"a location without a redirect", {"Location: file:///etc/passwd"}, kLastModified, kLastModified},
        {"an empty name", {": empty"}, kLastModified, kLastModified},
        {"a second status line", {"HTTP/1.1 200 OK"}, kLastModified, 0},
        {"a header too long for libcurl", {"X-Huge: " + std::string(200000, 'h')}, kLastModified, 0},
    };
    PlainDownloadOwner doc;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = "/header" + std::to_string(n++) + ".png";
        ASSERT_TRUE(Server().Script(target, LoopbackAnswer{.rawHeaders = c.lines, .lastModified = c.lastModified}));
        const Outcome outcome = Download(doc, Url(target));
        if (c.fileTime == 0) {
            EXPECT_EQ(outcome.result, kDownloadTransferFailed);
            EXPECT_FALSE(outcome.error.empty());
            EXPECT_FALSE(std::filesystem::exists(FolderPath(Mirrored(target.substr(1)))));
            continue;
        }
        ASSERT_EQ(outcome.result, kDownloadOK) << outcome.error;
        EXPECT_EQ(ReadPosix(LocalPath(*outcome.record)), DefaultBody(target));
        EXPECT_EQ(outcome.record->fileTime, static_cast<int64_t>(Ticks(c.fileTime)));
    }
    // A status-like line inside a failing answer leaves nothing either.
    ASSERT_TRUE(Server().Script("/fake.png", LoopbackAnswer{.status = 404, .rawHeaders = {"HTTP/1.1 200 OK"}}));
    EXPECT_NE(Download(doc, Url("/fake.png")).result, kDownloadOK);
    EXPECT_TRUE(TemporaryFiles().empty());
}

// The callbacks alone, with lines and states that libcurl would not give.
TEST(DownloadCallbacksTest, TheHeaderCallbackLooksOnlyAtStatusLines) {
    WinSandbox sandbox;
    struct Case {
        std::string line;
        bool keeps;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n", true},
        {"HTTP/2 204 \r\n", true},
        {"HTTP/1.1 299", true},
        {"HTTP/1.1 2", false},  // 10 bytes: too short
        {"HTTP/1.1 404 Not Found\r\n", false},
        {"HTTP/1.1 302 Found\r\n", false},
        {"http/1.1 200 OK\r\n", false},
        {"HTTP/1.1200OKOKOK\r\n", false},
        {"HTTP/1.1 ", false},
        {"HTTP/1.1           ", false},
        {"X-Status: HTTP/1.1 200 OK", false},
        {"Content-Type: image/png\r\n", false},
        {"\r\n", false},
        {std::string("HTTP/1.1 2\0\0\0\0\0\0", 16), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DownloadState state;
        state.temporaryFile = IDFile(sandbox.Win(u"body.tmp"));
        std::string line = c.line;
        EXPECT_EQ(DownloadHeaderCallback(line.data(), 1, line.size(), &state), line.size());
        EXPECT_EQ(state.keepBody, c.keeps);
        EXPECT_EQ(state.file != nullptr, c.keeps);
        if (state.file != nullptr) {
            EXPECT_EQ(std::fclose(state.file), 0);
        }
    }
    char line[] = "HTTP/1.1 200 OK\r\n";
    EXPECT_EQ(DownloadHeaderCallback(line, 1, sizeof line - 1, nullptr), sizeof line - 1);
    EXPECT_EQ(DownloadHeaderCallback(nullptr, 1, 5, nullptr), 5u);
    EXPECT_EQ(OpenWinHandleCount(), 0u);
}

TEST(DownloadCallbacksTest, TheWriteCallbackKeepsOnlyWantedBodiesWithinTheLimit) {
    WinSandbox sandbox;
    char bytes[] = "0123456789";
    EXPECT_EQ(DownloadWriteCallback(bytes, 1, 10, nullptr), 0u);
    DownloadState state;
    EXPECT_EQ(DownloadWriteCallback(bytes, 2, 5, &state), 10u) << "a body not kept is passed over";
    state.keepBody = true;
    EXPECT_EQ(DownloadWriteCallback(bytes, 1, 10, &state), 0u) << "no file to keep it in";
    state.file = std::fopen(sandbox.Posix("body.bin").c_str(), "wb");
    ASSERT_NE(state.file, nullptr);
    state.bodyBytes = 0;
    state.maxBodyBytes = 25;
    EXPECT_EQ(DownloadWriteCallback(bytes, 1, 10, &state), 10u);
    EXPECT_EQ(DownloadWriteCallback(bytes, 1, 10, &state), 10u);
    EXPECT_EQ(DownloadWriteCallback(bytes, 1, 10, &state), 0u);
    EXPECT_TRUE(state.bodyTooLarge);
    std::fclose(state.file);
    EXPECT_EQ(ReadPosix(sandbox.Posix("body.bin")), "01234567890123456789");
    EXPECT_EQ(DownloadProgressCallback(nullptr, 100, 50, 0, 0), 0);
}

}  // namespace
