// Running a program with posix_spawn, its output and errors into temporary files.
#include "host/testing/run_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Starts a child process with its standard output and error redirected into two temporary files,
// waits for it to end and then reads the files back. Because these are files and not pipes, the
// child cannot stall on a full pipe while the parent is still waiting. The files are closed and
// removed when RunProgram returns, on its early exits too.
extern char** environ;

namespace {

// An open temporary file that is removed when it goes.
class TemporaryFile {
public:
    TemporaryFile() {
        path_ = (std::filesystem::temp_directory_path() / "run_program_XXXXXX").string();
        // mkstemp writes the real name over the six X characters in place, so path_ is then the
        // name to unlink.
        fd_ = ::mkstemp(path_.data());
    }
    ~TemporaryFile() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }

    std::string Read() const {
        std::string bytes;
        char buffer[4096];
        ssize_t n;
        // The child's descriptors share their file offset with fd_, which its writes have moved
        // on; pread reads from its own offset, starting at 0.
        for (off_t at = 0; (n = ::pread(fd_, buffer, sizeof buffer, at)) > 0; at += n) bytes.append(buffer, n);
        return bytes;
    }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    ProgramRun run;
    TemporaryFile out, err;
    if (out.fd() < 0 || err.fd() < 0) {
        run.startError = std::string("cannot make a temporary file: ") + std::strerror(errno);
        return run;
    }
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of all, which must stay unchanged until posix_spawn has
    // returned.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.fd(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd(), 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.startError = "cannot start " + program + ": " + std::strerror(spawned);
        return run;
    }
    int wstatus = 0;
    if (::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    run.out = out.Read();
    run.err = err.Read();
    return run;
}
