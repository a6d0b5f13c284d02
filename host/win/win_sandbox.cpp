// The test sandbox and the reset of the stand-in.
#include "host/win/win_sandbox.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/win/win_errors.h"
#include "host/win/win_files.h"
#include "host/win/win_paths.h"
#include "host/win/win_shell.h"
#include "host/win/win_system.h"

// Gives a test its own folder behind a drive letter and undoes everything afterwards. The
// constructor makes the folder, saves and redirects the environment variables, then resets the
// shared state before mapping the drive, since a reset would drop the mapping. The destructor
// resets first, then restores the variables and deletes the folder. State and environment belong
// to the whole process, so sandboxes that overlap in time disturb each other.
void ResetWindowsStandIn() {
    CloseAllWinHandles();
    ResetPathMapping();
    ResetSystemSettings();
    ResetShellOpenRecording();
    SetLastError(ERROR_SUCCESS);
}

WinSandbox::WinSandbox(char16_t drive) : drive_(drive) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = std::string(tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp") + "/vc-win-XXXXXX";
    // Replaces the X's in pattern with the name of the folder it made.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // Links are resolved because mapped roots are matched as plain text.
    root_ = std::filesystem::canonical(pattern).string();
    std::filesystem::create_directories(root_ + "/home");
    std::filesystem::create_directories(root_ + "/tmp");

    const std::pair<const char*, std::string> variables[] = {
        {"HOME", root_ + "/home"},
        {"TMPDIR", root_ + "/tmp"},
        {"XDG_CONFIG_HOME", root_ + "/home/.config"},
        {"XDG_DATA_HOME", root_ + "/home/.local/share"},
        {"XDG_CONFIG_DIRS", root_ + "/etc/xdg"},
        {"XDG_DATA_DIRS", root_ + "/share"},
    };
    for (const auto& [name, value] : variables) {
        const char* old = std::getenv(name);
        // An empty optional records that the variable was unset, so the destructor removes it
        // instead of leaving it empty.
        savedEnvironment_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        setenv(name, value.c_str(), 1);
    }
    ResetWindowsStandIn();
    MapDrive(drive_, root_);
    std::u16string rootPath = Win();
    SetCurrentDirectoryW(rootPath.c_str());
    SetShellOpenRecording(true);
}

WinSandbox::~WinSandbox() {
    ResetWindowsStandIn();
    for (const auto& [name, value] : savedEnvironment_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::error_code ignored;
    // This overload reports failure through the error code instead of throwing from a destructor.
    std::filesystem::remove_all(root_, ignored);
}

std::string WinSandbox::Posix(std::string_view relative) const {
    return relative.empty() ? root_ : root_ + "/" + std::string(relative);
}

std::vector<std::string> WinSandbox::RootFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::u16string WinSandbox::Win(std::u16string_view relative) const {
    std::u16string path{drive_, u':', u'\\'};
    for (char16_t c : relative) path += c == u'/' ? u'\\' : c;
    return path;
}
