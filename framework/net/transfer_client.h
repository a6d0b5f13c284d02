// The transfer client: what every web transfer of the framework shares over libcurl. The
// one-time global set-up of the library and its release when the plug-in unloads, the
// User-Agent, the texts of a failed transfer and of an HTTP status, whether the host shows
// progress of its own, the limits every transfer handle gets, and opening a URL or file with
// the system shell.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// The library's global set-up, once per process. The first InitOnce calls the set-up and
// keeps its result, which every later call returns without calling it again (so a failed
// set-up is not taken for a success afterwards). The library is released when the object
// goes, only after a set-up that succeeded. The process's object lives in the plug-in's
// static storage, so it goes when the plug-in unloads.
class ZuTransferGlobal {
public:
    using InitFunction = CURLcode (*)(long flags);
    using CleanupFunction = void (*)();

    ZuTransferGlobal() : ZuTransferGlobal(curl_global_init, curl_global_cleanup) {}
    // With other set-up and release functions, for tests.
    ZuTransferGlobal(InitFunction init, CleanupFunction cleanup) : init_(init), cleanup_(cleanup) {}
    ~ZuTransferGlobal();
    ZuTransferGlobal(const ZuTransferGlobal&) = delete;
    ZuTransferGlobal& operator=(const ZuTransferGlobal&) = delete;

    [[nodiscard]] CURLcode InitOnce();
    // "InDesign", then "/" and the application's version text when the host application
    // exists; made on the first call and kept.
    const std::string& UserAgentBase();

private:
    InitFunction init_;
    CleanupFunction cleanup_;
    std::mutex mutex_;
    bool initialised_ = false;
    CURLcode initResult_ = CURLE_OK;
    std::string userAgent_;
};

// The process's transfer state.
ZuTransferGlobal& TransferGlobal();
[[nodiscard]] CURLcode CurlGlobalInitOnce();
const std::string& GetUserAgentBase();

// Sets CURLOPT_USERAGENT: the base, then " (" product ["/" version] ")" when a product is
// given. Nothing is set for an empty text.
void SetCurlUserAgent(CURL* handle, const char* product, const char* version);

// Empty for CURLE_OK; else libcurl's text of the code, and for CURLE_PROXY " [proxy error N]".
void FormatCurlError(std::string& text, CURLcode code, long proxyCode);
// "HTTP/" version " " status and the reason phrase, in place of what text held (nothing for a
// null text). Version values are CURLINFO_HTTP_VERSION's: 1 "1.0", 2 "1.1", 3 "2.0", 30 "3.0",
// any other "?.?". Phrases are known for 200, 301, 307, 308, 400, 401, 403, 404, 410, 418 and
// 503 only.
void FormatHTTPStatus(std::string* text, long status, long httpVersion);

// True when the host application reports progress bars of its own (operation 11 of its
// interface 381 above 0); then a transfer shows its progress in the host's status area.
bool IsHostProgressActive();

// Opens a file path or URL (Windows-1252 text) with the shell's "open" verb; the shell's
// result, unchecked.
intptr_t OpenWithShell(const char* pathOrURL);

// What every new transfer handle is given besides its callbacks. Only the web schemes are
// allowed, for the first request and for redirects; a connection that is not made within the
// connect time-out, a transfer slower than lowSpeedBytes per second for lowSpeedSeconds, one
// that takes longer than totalTimeoutMs in all (a server that sends a byte now and then stays
// above any speed limit), and a body larger than maxBodyBytes end the transfer. caFile, when not empty, is the file of
// certificate authorities that HTTPS servers are checked against instead of libcurl's own
// bundle (tests trust their own authority this way).
struct ZuTransferSettings {
    long connectTimeoutMs = 30'000;
    long lowSpeedBytes = 1024;
    long lowSpeedSeconds = 30;
    long totalTimeoutMs = 10 * 60'000;
    curl_off_t maxBodyBytes = curl_off_t{256} * 1024 * 1024;
    std::string caFile;
};

// The settings of handles made from now on; tests shrink the limits and give a CA file.
const ZuTransferSettings& GetTransferSettings();
void SetTransferSettings(const ZuTransferSettings& settings);
// The settings above applied to a handle; libcurl's first refusal, else CURLE_OK.
[[nodiscard]] CURLcode ApplyTransferSettings(CURL* handle);
// True for URL text whose scheme is http or https (in any case).
bool IsWebTransferURL(std::string_view url);
