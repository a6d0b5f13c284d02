// OtherProcessOpen: a file held open by another process (share_mode_holder) with an access and
// a share mode, for tests of share modes between processes. Header-only, without GoogleTest;
// a test that uses it gets the holder's path as SHARE_MODE_HOLDER (tests/support/CMakeLists.txt).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/win/win_types.h"

class OtherProcessOpen {
public:
    // Starts the holder on the file (a POSIX path) and waits for its answer.
    OtherProcessOpen(const std::string& posixPath, DWORD access, DWORD share) {
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args{SHARE_MODE_HOLDER, posixPath, Hex(access), Hex(share)};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        extern char** environ;
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        release_ = in[1];
        char c = 0;
        while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n') answer_ += c;
        close(out[0]);
    }
    ~OtherProcessOpen() { Release(); }
    OtherProcessOpen(const OtherProcessOpen&) = delete;
    OtherProcessOpen& operator=(const OtherProcessOpen&) = delete;

    // "open", or "refused" and the Win32 code; empty when the holder could not be started.
    const std::string& Answer() const { return answer_; }
    bool IsOpen() const { return answer_ == "open"; }

    // Lets the holder close the file and end; true when it ended normally.
    bool Release() {
        if (release_ >= 0) close(release_);
        release_ = -1;
        if (pid_ <= 0) return false;
        int status = 0;
        const bool ended = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
        return ended;
    }

private:
    static std::string Hex(DWORD value) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
        return text;
    }

    pid_t pid_ = -1;
    int release_ = -1;
    std::string answer_;
};
