// The transfer client over libcurl.
#include "framework/net/transfer_client.h"

#include <cstdio>

#include "host/core/pm_unknown.h"
#include "host/core/session.h"
#include "host/core/status_and_progress.h"
#include "host/win/win_shell.h"

namespace {

// The one copy of the settings, built with the struct's defaults on first use and shared by the
// getter, the setter and ApplyTransferSettings.
ZuTransferSettings& Settings() {
    static ZuTransferSettings settings;
    return settings;
}

constexpr const char* kWebSchemes = "http,https";

}  // namespace

ZuTransferGlobal::~ZuTransferGlobal() {
    if (initialised_ && initResult_ == CURLE_OK) cleanup_();
}

CURLcode ZuTransferGlobal::InitOnce() {
    // The lock is held during the set-up itself, so a second thread waits for the first one's
    // result instead of starting the library again.
    std::lock_guard lock(mutex_);
    if (!initialised_) {
        // Set whatever the outcome: a failed set-up is not retried, and the destructor needs both
        // this flag and CURLE_OK to call the release.
        initialised_ = true;
        initResult_ = init_(CURL_GLOBAL_ALL);
    }
    return initResult_;
}

const std::string& ZuTransferGlobal::UserAgentBase() {
    // The text is never empty once made, so emptiness means that it has yet to be built.
    if (!userAgent_.empty()) return userAgent_;
    std::string text = "InDesign";
    if (ISession* session = GetExecutionContextSession()) {
        InterfacePtr<IApplication> application(session->QueryApplication());
        if (application) text += "/" + application->GetApplicationVersion().GetUTF8String();
    }
    // Whatever was found on the first call stays: without a session or application at that moment,
    // later calls also get the name without a version.
    userAgent_ = std::move(text);
    return userAgent_;
}

ZuTransferGlobal& TransferGlobal() {
    static ZuTransferGlobal global;
    return global;
}

CURLcode CurlGlobalInitOnce() { return TransferGlobal().InitOnce(); }

const std::string& GetUserAgentBase() { return TransferGlobal().UserAgentBase(); }

void SetCurlUserAgent(CURL* handle, const char* product, const char* version) {
    std::string text = GetUserAgentBase();
    // A version counts only together with a product. Product `P` and version `1` add ` (P/1)`; a
    // null version adds ` (P)`.
    if (product != nullptr) {
        text += " (";
        text += product;
        if (version != nullptr) {
            text += "/";
            text += version;
        }
        text += ")";
    }
    // libcurl copies string options, so the local text may go when this returns.
    if (!text.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, text.c_str());
}

void FormatCurlError(std::string& text, CURLcode code, long proxyCode) {
    text.clear();
    if (code == CURLE_OK) return;
    text = curl_easy_strerror(code);
    if (code == CURLE_PROXY) {
        // The fixed text, a 64-bit number with its sign and the final null need at most 36 bytes.
        char proxy[64];
        std::snprintf(proxy, sizeof proxy, " [proxy error %ld]", proxyCode);
        text += proxy;
    }
}

void FormatHTTPStatus(std::string* text, long status, long httpVersion) {
    if (text == nullptr) return;
    const char* version = httpVersion == CURL_HTTP_VERSION_1_0   ? "1.0"
                          : httpVersion == CURL_HTTP_VERSION_1_1 ? "1.1"
                          : httpVersion == CURL_HTTP_VERSION_2_0 ? "2.0"
                          : httpVersion == CURL_HTTP_VERSION_3   ? "3.0"
                                                                 : "?.?";
    // Each phrase brings its own leading blank, so a status without one ends cleanly: 404 over 1.1
    // gives `HTTP/1.1 404 Not Found`, 302 gives `HTTP/1.1 302`.
    const char* phrase = "";
    switch (status) {
        case 200: phrase = " OK"; break;
        case 301: phrase = " Moved Permanently"; break;
        case 307: phrase = " Temporary Redirect"; break;
        case 308: phrase = " Permanent Redirect"; break;
        case 400: phrase = " Bad Request"; break;
        case 401: phrase = " Unauthorized"; break;
        case 403: phrase = " Forbidden"; break;
        case 404: phrase = " Not Found"; break;
        case 410: phrase = " Gone"; break;
        case 418: phrase = " I'm a teapot"; break;
        case 503: phrase = " Service Unavailable"; break;
        default: break;
    }
    *text = "HTTP/";
    *text += version;
    *text += " " + std::to_string(status) + phrase;
}

// Without a session or a status interface the answer is false, the same as for a host that shows
// no bars.
bool IsHostProgressActive() {
    ISession* session = GetExecutionContextSession();
    if (session == nullptr) return false;
    InterfacePtr<IApplication> application(session->QueryApplication());
    InterfacePtr<IStatusAndProgress> status(application.get(), IStatusAndProgress::kIID);
    return status && status->CountActiveProgressBars() > 0;
}

intptr_t OpenWithShell(const char* pathOrURL) {
    // The returned handle is really a number: ShellExecute reports success with a value above 32
    // and an error with a lower one.
    return reinterpret_cast<intptr_t>(ShellExecuteA(GetDesktopWindow(), "open", pathOrURL, nullptr, nullptr, SW_SHOWNORMAL));
}

const ZuTransferSettings& GetTransferSettings() { return Settings(); }

// Replaces the whole set. Handles already configured keep the options they were given, while
// DownloadURL reads maxBodyBytes afresh for each transfer it runs.
void SetTransferSettings(const ZuTransferSettings& settings) { Settings() = settings; }

// Each step runs only while the earlier ones succeeded, so a refusal can leave the handle partly
// configured. NewTransferHandle discards such a handle.
CURLcode ApplyTransferSettings(CURL* handle) {
    const ZuTransferSettings& s = Settings();
    CURLcode code = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kWebSchemes);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kWebSchemes);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, s.connectTimeoutMs);
    // This and the next option work as a pair: with the defaults, a transfer that stays under 1024
    // bytes per second for 30 seconds is ended.
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, s.lowSpeedBytes);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, s.lowSpeedSeconds);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, s.totalTimeoutMs);
    // This option takes a curl_off_t, which is the type of maxBodyBytes. DownloadWriteCallback
    // also counts the bytes received, for bodies that come without a length.
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, s.maxBodyBytes);
    if (code == CURLE_OK && !s.caFile.empty()) code = curl_easy_setopt(handle, CURLOPT_CAINFO, s.caFile.c_str());
    return code;
}

bool IsWebTransferURL(std::string_view url) {
    auto startsWithNoCase = [url](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            // Only the URL's letters are folded, so the prefixes below must be in lower case.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return startsWithNoCase("http://") || startsWithNoCase("https://");
}
