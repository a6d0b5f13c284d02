// The loopback server's process, its certificate, its commands and its log.
#include "tests/support/loopback_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

// Runs a scripted HTTP and HTTPS server as a child process and talks to it over two pipes. The
// constructor makes the certificate, empties the log, spawns the server and waits for its ports; a
// failure on the way sets error_, after which Command refuses to send. Script and SetDefaults each
// build one line of JSON, which Command writes before waiting for the reply. Requests come back
// another way, through the log file, which is parsed afresh on each call.
extern char** environ;

namespace {

// Runs a program with arguments, its output and errors into a file; its exit status, or -1.
int RunQuietly(const std::vector<std::string>& arguments, const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Errors are duplicated from the output opened just before, so both share one file offset and
    // do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // A program ended by a signal has no exit status and counts as -1, like one that could not be
    // started.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Bodies and raw header lines may hold any bytes, so they travel as two digits a byte: 0x4F gives
// "4f".
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Status and the two header lists are written each time, the other members only when set. A
// default answer gives {"status": 200, "headers": [], "raw_headers_hex": []}.
std::string AnswerJson(const LoopbackAnswer& a) {
    std::string out = "{\"status\": " + std::to_string(a.status);
    out += ", \"headers\": [";
    for (std::size_t i = 0; i < a.headers.size(); ++i)
        out += (i ? ", [" : "[") + JsonString(a.headers[i].first) + ", " + JsonString(a.headers[i].second) + "]";
    out += "], \"raw_headers_hex\": [";
    for (std::size_t i = 0; i < a.rawHeaders.size(); ++i) out += (i ? ", " : "") + JsonString(Hex(a.rawHeaders[i]));
    out += "]";
    // The test is for presence, not content: an empty body is sent as "", which differs from
    // having no body.
    if (a.body) out += ", \"body_hex\": " + JsonString(Hex(*a.body));
    if (a.size >= 0) out += ", \"size\": " + std::to_string(a.size);
    if (a.lastModified) out += ", \"last_modified\": " + std::to_string(*a.lastModified);
    if (a.ignoreIfModifiedSince) out += ", \"ignore_ims\": true";
    if (a.location) out += ", \"location\": " + JsonString(*a.location);
    if (a.chunked) out += ", \"chunked\": true";
    if (a.unsized) out += ", \"unsized\": true";
    // The delay counts only together with a positive number of pieces.
    if (a.tricklePieces > 0)
        out += ", \"trickle\": [" + std::to_string(a.tricklePieces) + ", " + std::to_string(a.trickleDelayMs) + "]";
    if (a.stallMs > 0) out += ", \"stall_ms\": " + std::to_string(a.stallMs);
    if (a.claimedLength) out += ", \"length\": " + std::to_string(*a.claimedLength);
    return out + "}";
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter, since tolower is undefined for negative char values other than EOF.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::optional<std::string> LoggedRequest::Header(std::string_view name) const {
    // When a header is repeated, the first one logged wins.
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return value;
    return std::nullopt;
}

LoopbackServer::LoopbackServer(const std::string& folder)
    : certFile_(folder + "/loopback-cert.pem"), keyFile_(folder + "/loopback-key.pem"),
      logFile_(folder + "/loopback-requests.log") {
    const int made = RunQuietly({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                 "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", keyFile_, "-out", certFile_,
                                 "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                                folder + "/openssl.out");
    if (made != 0) {
        error_ = "openssl could not make the certificate (status " + std::to_string(made) + ", see " + folder +
                 "/openssl.out)";
        return;
    }
    // Creates the log, or empties one left in the folder, so that Requests starts from nothing.
    std::ofstream(logFile_).flush();

    int input[2], output[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; the copies made onto 0 and 1
    // lose the flag and stay open there.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        error_ = "no pipes for the server";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const std::string errors = folder + "/loopback-server.err";
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> arguments = {"/usr/bin/python3", VC_LOOPBACK_SERVER_SCRIPT, "--cert", certFile_,
                                          "--key", keyFile_, "--log", logFile_};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. If it kept output[1], the fgets below would never see end
    // of input from a server that died.
    close(input[0]);
    close(output[1]);
    toServer_ = fdopen(input[1], "w");
    fromServer_ = fdopen(output[0], "r");
    // Checked only after the streams exist, so that the destructor closes both pipes; a pid_ of -1
    // keeps it from signalling or waiting.
    if (spawned != 0) {
        pid_ = -1;
        error_ = std::string("python3 could not be started: ") + std::strerror(spawned);
        return;
    }
    char line[128] = {};
    // Blocks until the server prints a line such as "ports 40001 40002", so both ports are known
    // when construction succeeds.
    if (fromServer_ == nullptr || std::fgets(line, sizeof line, fromServer_) == nullptr ||
        std::sscanf(line, "ports %d %d", &httpPort_, &httpsPort_) != 2) {
        error_ = "the server did not start (see " + errors + ")";
    }
}

LoopbackServer::~LoopbackServer() {
    // Its input is closed first, then the server is told to end and waited for, which leaves no
    // zombie process.
    if (toServer_ != nullptr) std::fclose(toServer_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (fromServer_ != nullptr) std::fclose(fromServer_);
}

std::string LoopbackServer::Url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(httpPort_) + std::string(target);
}

std::string LoopbackServer::SecureUrl(std::string_view target) const {
    return "https://127.0.0.1:" + std::to_string(httpsPort_) + std::string(target);
}

bool LoopbackServer::Command(const std::string& json) {
    if (!Ok() || toServer_ == nullptr) return false;
    // The flush is needed because the stream is buffered: without it the server would not get the
    // line, and the read below would wait for a reply to it.
    if (std::fputs((json + "\n").c_str(), toServer_) < 0 || std::fflush(toServer_) != 0) return false;
    char line[16] = {};
    return std::fgets(line, sizeof line, fromServer_) != nullptr && std::strcmp(line, "ok\n") == 0;
}

bool LoopbackServer::Script(std::string_view target, const std::vector<LoopbackAnswer>& answers) {
    std::string json = "{\"op\": \"route\", \"target\": " + JsonString(target) + ", \"answers\": [";
    // Order is kept, as the last answer is the one that repeats.
    for (std::size_t i = 0; i < answers.size(); ++i) json += (i ? ", " : "") + AnswerJson(answers[i]);
    return Command(json + "]}");
}

bool LoopbackServer::SetDefaults(long size, int64_t lastModified) {
    return Command("{\"op\": \"defaults\", \"size\": " + std::to_string(size) +
                   ", \"last_modified\": " + std::to_string(lastModified) + "}");
}

// Reads blocks made of a line such as "REQUEST http GET /a", then "Name: value" lines, then an
// empty line. A missing log gives an empty result.
std::vector<LoggedRequest> LoopbackServer::Requests() const {
    std::ifstream in(logFile_, std::ios::binary);
    std::vector<LoggedRequest> requests;
    std::string line;
    LoggedRequest* current = nullptr;
    while (std::getline(in, line)) {
        if (line.starts_with("REQUEST ")) {
            std::istringstream words(line.substr(8));
            LoggedRequest& request = requests.emplace_back();
            words >> request.scheme >> request.method >> request.target;
            // Growing the vector may move its elements, so the pointer is set again after each
            // emplace_back.
            current = &request;
        } else if (line.empty()) {
            // Lines after the empty one belong to no request and are skipped until the next
            // REQUEST line.
            current = nullptr;
        } else if (current != nullptr) {
            // Splits at the first colon and space, so a value may itself contain them; a line
            // without them is dropped.
            const std::size_t colon = line.find(": ");
            if (colon != std::string::npos) current->headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
    }
    return requests;
}

std::vector<LoggedRequest> LoopbackServer::RequestsFor(std::string_view target) const {
    std::vector<LoggedRequest> out;
    for (LoggedRequest& request : Requests())
        if (request.target == target) out.push_back(std::move(request));
    return out;
}
