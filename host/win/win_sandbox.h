// WinSandbox: a temporary folder mapped to a drive letter for a test, with HOME, TMPDIR and the
// XDG variables pointed into it; and the reset of the Windows stand-in's state.
//
// Layout below the drive's root:
//   home/                HOME (XDG_CONFIG_HOME home/.config, XDG_DATA_HOME home/.local/share)
//   tmp/                 TMPDIR
//   etc/xdg/             XDG_CONFIG_DIRS (ProgramData)
//   share/               XDG_DATA_DIRS (share/Public/... are the public folders)
// Only home/ and tmp/ exist at first. The current folder is the drive's root and ShellExecuteA
// records instead of running. The destructor resets the stand-in, restores the variables and
// removes the folder.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Closes every handle the stand-in still has open and puts every setting back: the drive map
// (C: is /), the UNC root, the current folder, the module file name, the tick source, the
// locale separators, shell-open recording and the last error.
void ResetWindowsStandIn();

class WinSandbox {
public:
    explicit WinSandbox(char16_t drive = u'S');
    ~WinSandbox();
    WinSandbox(const WinSandbox&) = delete;
    WinSandbox& operator=(const WinSandbox&) = delete;

    // The POSIX folder behind the drive.
    const std::string& Root() const { return root_; }
    // The POSIX path of a relative path below the root ('/' separated).
    std::string Posix(std::string_view relative) const;
    // The Windows path of a relative path below the drive (either separator): S:\relative.
    std::u16string Win(std::u16string_view relative = u"") const;
    char16_t Drive() const { return drive_; }
    // The names of the plain files in the root, sorted.
    std::vector<std::string> RootFiles() const;

private:
    char16_t drive_;
    std::string root_;
    std::map<std::string, std::optional<std::string>> savedEnvironment_;
};
