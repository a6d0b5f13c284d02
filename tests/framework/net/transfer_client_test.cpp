// The transfer client: the library's one-time set-up and its release, the User-Agent as a
// server sees it, the texts of failures and statuses, the host's progress, and the shell.
#include "framework/net/transfer_client.h"

#include <gtest/gtest.h>

#include "host/testing/host_fixture.h"
#include "host/win/win_sandbox.h"
#include "host/win/win_shell.h"
#include "tests/support/loopback_server.h"

namespace {

// Stands in for libcurl's global set-up and release. The functions are static so that they can be
// passed as plain functions without an object, so their counts are static too and carry over from
// one test to the next until Reset clears them.
struct LibraryCalls {
    static inline int inits = 0;
    static inline int cleanups = 0;
    static inline CURLcode result = CURLE_OK;
    static CURLcode Init(long flags) {
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a CURLcode.
        EXPECT_EQ(flags, CURL_GLOBAL_ALL);
        ++inits;
        return result;
    }
    static void Cleanup() { ++cleanups; }
    static void Reset(CURLcode initResult) {
        inits = cleanups = 0;
        result = initResult;
    }
};

// The set-up runs once and its result answers every call; the release follows only a set-up
// that succeeded.
TEST(TransferGlobalTest, TheFirstResultAnswersEveryCallAndOnlySuccessIsReleased) {
    struct Case {
        CURLcode initResult;
        int calls;
        int cleanups;
    };
    // Three calls after CURLE_OUT_OF_MEMORY still mean one Init, so a failed set-up is not tried
    // again. The last row never asks for the set-up: although its result would be CURLE_OK, there
    // is nothing to release.
    const Case cases[] = {
        {CURLE_OK, 2, 1},
        {CURLE_FAILED_INIT, 2, 0},
        {CURLE_OUT_OF_MEMORY, 3, 0},
        {CURLE_OK, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.initResult) + " x" + std::to_string(c.calls));
        LibraryCalls::Reset(c.initResult);
        {
            // The inner block ends the object's life before the cleanups are compared, since the
            // release happens in its destructor.
            ZuTransferGlobal global(LibraryCalls::Init, LibraryCalls::Cleanup);
            for (int i = 0; i < c.calls; ++i) EXPECT_EQ(global.InitOnce(), c.initResult);
            EXPECT_EQ(LibraryCalls::inits, c.calls > 0 ? 1 : 0);
            EXPECT_EQ(LibraryCalls::cleanups, 0) << "nothing is released before the plug-in unloads";
        }
        EXPECT_EQ(LibraryCalls::cleanups, c.cleanups);
    }
}

// A plain TEST, without the host fixture, so no version can be asked for; the name then stands
// alone, without a slash.
TEST(TransferGlobalTest, WithoutAHostTheUserAgentHasNoVersion) {
    ZuTransferGlobal global(LibraryCalls::Init, LibraryCalls::Cleanup);
    EXPECT_EQ(global.UserAgentBase(), "InDesign");
}

TEST(TransferClientTest, FormatHTTPStatus) {
    struct Case {
        long status, version;
        const char* text;
    };
    // The version is libcurl's own number for the protocol, not the digits shown: 2 gives 1.1, 3
    // gives 2.0 and 30 gives 3.0, while 0 and 7 give "?.?". A status without a known phrase, such
    // as 302 or 500, ends at the number with no trailing space.
    const Case cases[] = {
        {404, 2, "HTTP/1.1 404 Not Found"},
        {302, 3, "HTTP/2.0 302"},
        {200, 7, "HTTP/?.? 200 OK"},
        {200, 0, "HTTP/?.? 200 OK"},
        {418, 30, "HTTP/3.0 418 I'm a teapot"},
        {204, 1, "HTTP/1.0 204"},
        {206, 2, "HTTP/1.1 206"},
        {301, 2, "HTTP/1.1 301 Moved Permanently"},
        {307, 2, "HTTP/1.1 307 Temporary Redirect"},
        {308, 2, "HTTP/1.1 308 Permanent Redirect"},
        {400, 2, "HTTP/1.1 400 Bad Request"},
        {401, 2, "HTTP/1.1 401 Unauthorized"},
        {403, 2, "HTTP/1.1 403 Forbidden"},
        {410, 2, "HTTP/1.1 410 Gone"},
        {503, 2, "HTTP/1.1 503 Service Unavailable"},
        {500, 2, "HTTP/1.1 500"},
        {999, 2, "HTTP/1.1 999"},
    };
    for (const Case& c : cases) {
        // Starting from other text shows that the result replaces the string and is not appended
        // to it.
        std::string text = "old content";
        FormatHTTPStatus(&text, c.status, c.version);
        EXPECT_EQ(text, c.text);
    }
    // A null target must be accepted; the check is that the call returns.
    FormatHTTPStatus(nullptr, 404, 2);
}

TEST(TransferClientTest, FormatCurlError) {
    std::string text = "old content";
    // The proxy code 5 is passed in all three calls but may show only with CURLE_PROXY. Success
    // empties the text, so an old message cannot outlive it.
    FormatCurlError(text, CURLE_OK, 5);
    EXPECT_EQ(text, "");
    FormatCurlError(text, CURLE_PROXY, 5);
    EXPECT_EQ(text, std::string(curl_easy_strerror(CURLE_PROXY)) + " [proxy error 5]");
    FormatCurlError(text, CURLE_COULDNT_RESOLVE_HOST, 5);
    EXPECT_EQ(text, curl_easy_strerror(CURLE_COULDNT_RESOLVE_HOST));
}

TEST(TransferClientTest, OnlyWebURLsAreTransferURLs) {
    struct Case {
        const char* url;
        bool web;
    };
    const Case cases[] = {
        {"http://h/a.png", true},   {"HTTPS://h/a.png", true}, {"HtTp://h", true},
        {"file:///etc/passwd", false}, {"ftp://h/a.png", false}, {"smb://h/s/a.png", false},
        {"httpx://h", false},       {"http:/h/a.png", false},  {"https:", false},
        {"", false},                {"//h/a.png", false},      {"gopher://h", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWebTransferURL(c.url), c.web) << c.url;
}

TEST(TransferClientTest, OpenWithShellOpensWithTheOpenVerb) {
    WinSandbox sandbox;
    // ShellExecute's convention: values up to 32 are errors.
    EXPECT_GT(OpenWithShell("https://example.com/a b.png"), 32);
    // The URL arrives as one argument with its space intact, neither split nor escaped.
    EXPECT_EQ(RecordedShellOpens(), (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.com/a b.png"}}));
}

class TransferClientHostTest : public HostFixture {};

TEST_F(TransferClientHostTest, TheUserAgentNamesTheApplicationVersion) {
    ZuTransferGlobal global(LibraryCalls::Init, LibraryCalls::Cleanup);
    // Set after the object is built and still seen in the result, so the text is made at the first
    // UserAgentBase call and not in the constructor.
    host().SetApplicationVersion("22.1");
    EXPECT_EQ(global.UserAgentBase(), "InDesign/22.1");
    host().SetApplicationVersion("23.0");
    EXPECT_EQ(global.UserAgentBase(), "InDesign/22.1") << "made once, then kept";
}

TEST_F(TransferClientHostTest, TheHostsProgressIsActiveWhileItCountsBars) {
    EXPECT_FALSE(IsHostProgressActive());
    StatusArea().SetActiveProgressBars(1);
    EXPECT_TRUE(IsHostProgressActive());
    StatusArea().SetActiveProgressBars(0);
    EXPECT_FALSE(IsHostProgressActive());
}

// What a server sees of SetCurlUserAgent.
TEST_F(TransferClientHostTest, TheServerSeesTheUserAgent) {
    LoopbackServer server(Sandbox().string());
    ASSERT_TRUE(server.Ok()) << server.Error();
    // libcurl's global set-up has to come before the first easy handle.
    ASSERT_EQ(CurlGlobalInitOnce(), CURLE_OK);
    struct Case {
        const char* product;
        const char* version;
        std::string seen;
    };
    // A version counts only beside a product, so the last row sends the same header as the one
    // before it.
    const Case cases[] = {
        {"Vellacord", "3.1", "InDesign/21.0 (Vellacord/3.1)"},
        {"Vellacord", nullptr, "InDesign/21.0 (Vellacord)"},
        {nullptr, nullptr, "InDesign/21.0"},
        {nullptr, "3.1", "InDesign/21.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        CURL* handle = curl_easy_init();
        ASSERT_NE(handle, nullptr);
        SetCurlUserAgent(handle, c.product, c.version);
        const std::string url = server.Url("/agent");
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        // The plus turns the lambda into a function pointer, which the variadic curl_easy_setopt
        // cannot do by itself. Returning the full size tells libcurl the body was consumed; a
        // smaller count would fail the transfer, and with no callback the body would go to
        // standard output.
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t s, std::size_t n, void*) { return s * n; });
        EXPECT_EQ(curl_easy_perform(handle), CURLE_OK);
        curl_easy_cleanup(handle);
        // The newest request belongs to this case, as each pass performs one transfer and waits
        // for its end.
        EXPECT_EQ(server.Requests().back().Header("User-Agent"), c.seen);
    }
}

}  // namespace
