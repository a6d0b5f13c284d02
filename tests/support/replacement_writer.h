// ReplacementWriter: another process in the middle of replacing a file, as a run killed during
// a write-back or a save leaves it. Header-only, without GoogleTest.
//
// The writer is a forked copy of the test: it begins a ZuFileReplacement of the target (under
// the candidate's name when one is given), writes part of the new content, tells the test the
// candidate's leaf and waits until it is killed, holding the candidate open as a writing run
// does.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "framework/files/file_replacement.h"

class ReplacementWriter {
public:
    ReplacementWriter() = default;
    ~ReplacementWriter() { Kill(); }
    ReplacementWriter(const ReplacementWriter&) = delete;
    ReplacementWriter& operator=(const ReplacementWriter&) = delete;

    // Starts the writer; false when it could not begin or write.
    bool Start(const ZuFile& target, const ZuFile* candidate, std::string_view bytes) {
        int answer[2];
        if (pipe(answer) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(answer[0]);
            // Never destroyed: the process ends by SIGKILL with the candidate open.
            auto* replacement = new ZuFileReplacement;
            const MacStatus begun = candidate != nullptr ? replacement->BeginAt(target, *candidate)
                                                         : replacement->Begin(target);
            std::string leaf;
            if (begun == kMacNoError &&
                replacement->Write(bytes.data(), static_cast<int32_t>(bytes.size())) == kMacNoError) {
                const std::u16string_view path(replacement->Candidate().Path());
                // The tests' names are ASCII.
                for (char16_t c : path.substr(path.find_last_of(u'\\') + 1)) leaf += static_cast<char>(c);
            }
            leaf += '\n';
            if (write(answer[1], leaf.data(), leaf.size()) != static_cast<ssize_t>(leaf.size())) _exit(1);
            while (true) pause();
        }
        close(answer[1]);
        if (pid_ < 0) {
            close(answer[0]);
            return false;
        }
        char c = 0;
        while (read(answer[0], &c, 1) == 1 && c != '\n') leaf_ += c;
        close(answer[0]);
        return !leaf_.empty();
    }

    // The candidate's leaf name.
    const std::string& Leaf() const { return leaf_; }

    // Kills the writer (SIGKILL) and waits for it.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string leaf_;
};
