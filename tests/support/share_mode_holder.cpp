// share_mode_holder: opens a file through the Windows stand-in in a process of its own, as
// another program would, and holds it open, so that tests see share modes between processes.
//
// Usage: share_mode_holder POSIX-PATH ACCESS SHARE (ACCESS and SHARE in hexadecimal, as
// CreateFileW takes them). It prints "open" or "refused ERROR" (the Win32 code) on a line of
// its own, then holds the file until its standard input ends, closes it and exits 0; 2 for a
// usage error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/win/win_errors.h"
#include "host/win/win_files.h"
#include "host/win/win_paths.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: share_mode_holder POSIX-PATH ACCESS SHARE\n");
        return 2;
    }
    std::u16string path;
    if (!PosixPathToWin(argv[1], path)) {
        std::fprintf(stderr, "share_mode_holder: %s has no Windows path\n", argv[1]);
        return 2;
    }
    const auto access = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 16));
    const auto share = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 16));
    HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        std::printf("refused %u\n", static_cast<unsigned>(GetLastError()));
        std::fflush(stdout);
    } else {
        std::printf("open\n");
        std::fflush(stdout);
    }
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return 0;
}
