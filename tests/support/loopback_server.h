// LoopbackServer: an HTTP and HTTPS server on 127.0.0.1 for the transfer tests and the
// download benchmark (tests/support/loopback_server.py, run by /usr/bin/python3), with a
// certificate made by openssl when it starts. Its answers are scripted per target; every
// request it gets is logged with its headers. No test framework: failures are reported by
// Error() and false results.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct LoopbackAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers = {};
    // Header lines of any bytes, sent as they are.
    std::vector<std::string> rawHeaders = {};
    // The body; without one, size bytes made from the target (the server's default size when
    // size is negative).
    std::optional<std::string> body = {};
    long size = -1;
    // Last-Modified in Unix seconds; 304 to a request whose If-Modified-Since is not older.
    std::optional<int64_t> lastModified = {};
    bool ignoreIfModifiedSince = false;
    std::optional<std::string> location = {};
    bool chunked = false;
    bool unsized = false;  // no length: the body ends with the connection
    int tricklePieces = 0;
    int trickleDelayMs = 0;
    int stallMs = 0;  // after the headers, before the body
    std::optional<long> claimedLength = {};  // a Content-Length other than the body's
};

struct LoggedRequest {
    std::string scheme;  // http or https
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of a header (name without case), or none.
    std::optional<std::string> Header(std::string_view name) const;
};

class LoopbackServer {
public:
    // Makes its certificate and log in folder (which must exist) and starts the server.
    explicit LoopbackServer(const std::string& folder);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // False, with the reason in Error(), when the server did not start.
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    int HttpPort() const { return httpPort_; }
    int HttpsPort() const { return httpsPort_; }
    // http://127.0.0.1:PORT followed by the target, which starts with /.
    std::string Url(std::string_view target) const;
    std::string SecureUrl(std::string_view target) const;
    // The server's certificate, which is its own certificate authority.
    const std::string& CaFile() const { return certFile_; }

    // The answers to requests for a target (a path, or a path with its query, which is
    // tried first); the last one repeats.
    bool Script(std::string_view target, const std::vector<LoopbackAnswer>& answers);
    bool Script(std::string_view target, const LoopbackAnswer& answer) { return Script(target, std::vector{answer}); }
    // What unscripted targets get: 200, size bytes, Last-Modified lastModified.
    bool SetDefaults(long size, int64_t lastModified);

    // Every request so far, in the order they came; those for one target.
    std::vector<LoggedRequest> Requests() const;
    std::vector<LoggedRequest> RequestsFor(std::string_view target) const;

private:
    bool Command(const std::string& json);

    std::string error_;
    std::string certFile_, keyFile_, logFile_;
    pid_t pid_ = -1;
    FILE* toServer_ = nullptr;
    FILE* fromServer_ = nullptr;
    int httpPort_ = 0;
    int httpsPort_ = 0;
};
