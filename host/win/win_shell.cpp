// Known folders, shell link objects and ShellExecuteA over POSIX.
#include "host/win/win_shell.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/core/pm_string.h"
#include "host/win/win_errors.h"
#include "host/win/win_paths.h"
#include "host/win/win_system.h"

// Answers Windows shell calls by POSIX means: known folders come from the environment, shell links
// are symbolic links, and files or URLs are opened with xdg-open. For folders, KnownFolder picks a
// POSIX path and KnownFolderPath checks or makes it and converts it to Windows form. A ShellLink
// gets its target from Load, and GetPath and Resolve then work on that stored target.
// ShellExecuteA starts a process or, while recording is on, only adds the command to a list
// guarded by a mutex.
extern char** environ;

namespace {

// A relative value counts as unset and gives an empty string, which makes callers use their
// fallback.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// The first absolute folder of a colon-separated list variable.
std::string FirstOfList(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    std::string list = value != nullptr ? value : "";
    std::size_t start = 0;
    // The list share:/opt/x:/usr gives /opt/x, as relative and empty entries are skipped. The last
    // entry sets start past the size, which ends the loop.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/') return folder;
        start = end + 1;
    }
    return fallback;
}

// Tries HOME, then the user database, then /, so the result is always an absolute path.
std::string Home() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return "/";
}

std::string OrHome(const char* variable, const char* belowHome) {
    std::string value = AbsoluteEnv(variable);
    return value.empty() ? Home() + belowHome : value;
}

// The POSIX folder of a known folder ID; empty for an unknown ID.
std::string KnownFolder(const KNOWNFOLDERID& id) {
    if (id == FOLDERID_Profile) return Home();
    if (id == FOLDERID_RoamingAppData) return OrHome("XDG_CONFIG_HOME", "/.config");
    if (id == FOLDERID_LocalAppData) return OrHome("XDG_DATA_HOME", "/.local/share");
    if (id == FOLDERID_Desktop) return Home() + "/Desktop";
    if (id == FOLDERID_Documents) return Home() + "/Documents";
    if (id == FOLDERID_LocalDownloads) return Home() + "/Downloads";
    if (id == FOLDERID_ProgramData) return FirstOfList("XDG_CONFIG_DIRS", "/etc/xdg");
    std::string shared = FirstOfList("XDG_DATA_DIRS", "/usr/local/share") + "/Public";
    if (id == FOLDERID_PublicDesktop) return shared + "/Desktop";
    if (id == FOLDERID_PublicDocuments) return shared + "/Documents";
    if (id == FOLDERID_PublicDownloads) return shared + "/Downloads";
    return {};
}

// Makes each parent in turn: for /a/b first /a, then /a/b. The search starts at 1 to step over the
// root slash, and the pass without a further slash takes the whole path. EEXIST is accepted even
// if a plain file is in the way; KnownFolderPath finds that out with its folder test.
DWORD MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return Win32ErrorFromErrno(errno);
        if (slash == std::string::npos) return ERROR_SUCCESS;
    }
}

// The Windows form of a known folder that exists (or was made); 0 or a Win32 error.
DWORD KnownFolderPath(const std::string& posix, bool create, std::u16string& path) {
    struct stat st {};
    if (stat(posix.c_str(), &st) != 0) {
        // Only a missing folder may be made; other failures, such as denied access, are reported
        // even with create set.
        if (errno != ENOENT || !create) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errno);
        if (DWORD error = MakeFolders(posix); error != ERROR_SUCCESS) return error;
        // Fills st again for the new folder, since the test below reads it.
        if (stat(posix.c_str(), &st) != 0) return Win32ErrorFromErrno(errno);
    }
    if (!S_ISDIR(st.st_mode)) return ERROR_DIRECTORY;
    // A folder outside the mapped roots fails here even though it exists.
    if (!PosixPathToWin(posix, path)) return ERROR_PATH_NOT_FOUND;
    if (path.size() > 3 && path.back() == u'\\') path.pop_back();
    return ERROR_SUCCESS;
}

// One object behind two COM interfaces, sharing a single reference count. The destructor is
// private, so outside code can end its life only through Release.
class ShellLink final : public IShellLinkW, public IPersistFile {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // IUnknown is answered with the IShellLinkW base whichever interface is asked, because COM
        // compares objects by that pointer. The casts matter, as the two bases lie at different
        // addresses.
        if (iid == IID_IUnknown || iid == IID_IShellLinkW) {
            *object = static_cast<IShellLinkW*>(this);
        } else if (iid == IID_IPersistFile) {
            *object = static_cast<IPersistFile*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        ++refs_;
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because refs_ is gone after the delete.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT Load(LPCOLESTR fileName, DWORD) override {
        // Cleared first, so a failed load leaves no target from an earlier one.
        target_.clear();
        if (fileName == nullptr) return E_POINTER;
        std::string posix;
        if (DWORD error = WinPathToPosix(fileName, posix); error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it to the target.
        if (lstat(posix.c_str(), &st) != 0) return HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno));
        if (!S_ISLNK(st.st_mode)) return E_FAIL;
        std::string target(4096, '\0');
        ssize_t n = readlink(posix.c_str(), target.data(), target.size());
        // A result that fills the buffer may have been cut short, so it is refused.
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return E_FAIL;
        target.resize(static_cast<std::size_t>(n));
        // A relative target counts from the link's folder: ../x in /tmp/box/a/link becomes
        // /tmp/box/a/../x, and PosixPathToWin resolves the dots later.
        if (target[0] != '/') target = posix.substr(0, posix.find_last_of('/') + 1) + target;
        target_ = target;
        return S_OK;
    }

    HRESULT GetPath(LPWSTR file, int capacity, WIN32_FIND_DATAW* findData, DWORD) override {
        if (findData != nullptr) *findData = WIN32_FIND_DATAW{};
        if (file == nullptr || capacity <= 0) return E_INVALIDARG;
        file[0] = 0;
        std::u16string path;
        // S_FALSE with an empty string covers both no loaded target and a target without a Windows
        // form.
        if (target_.empty() || !PosixPathToWin(target_, path)) return S_FALSE;
        // Equal sizes fail too, as the terminator needs one more unit.
        if (path.size() >= static_cast<std::size_t>(capacity)) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        CopyToWinBuffer(path, file, static_cast<DWORD>(capacity));
        return S_OK;
    }

    HRESULT Resolve(HWND, DWORD) override {
        struct stat st {};
        // stat follows links, so a target that no longer exists is reported as not found.
        if (target_.empty() || stat(target_.c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        return S_OK;
    }

private:
    ~ShellLink() = default;

    // Starts at 0; CoCreateInstance takes the first reference.
    std::atomic<ULONG> refs_{0};
    std::string target_;
};

struct ShellState {
    std::mutex mutex;
    bool recording = false;
    std::vector<std::vector<std::string>> records;
};

ShellState& Shell() {
    static ShellState state;
    return state;
}

// ShellExecute returns a number dressed as a handle, where values above 32 mean success.
HINSTANCE ShellResult(INT code) { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(code)); }

// The scheme needs at least two characters, so that `C:\a` stays a path while mailto:x is a URL.
// Digits and + - . are allowed after the first letter.
bool IsUrl(std::u16string_view text) {
    std::size_t i = 0;
    auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    while (i < text.size() && (letter(text[i]) || (i > 0 && ((text[i] >= u'0' && text[i] <= u'9') ||
                                                            text[i] == u'+' || text[i] == u'-' || text[i] == u'.'))))
        ++i;
    return i >= 2 && i < text.size() && text[i] == u':';
}

}  // namespace

// On success the caller owns the returned block and releases it with CoTaskMemFree; on failure
// *path is null.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE, PWSTR* path) {
    if (path == nullptr) return E_INVALIDARG;
    *path = nullptr;
    std::string posix = KnownFolder(id);
    if (posix.empty()) return E_INVALIDARG;
    std::u16string folder;
    if (DWORD error = KnownFolderPath(posix, (flags & KF_FLAG_CREATE) != 0, folder); error != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(error);
    auto* out = static_cast<PWSTR>(CoTaskMemAlloc((folder.size() + 1) * sizeof(char16_t)));
    if (out == nullptr) return E_OUTOFMEMORY;
    CopyToWinBuffer(folder, out, static_cast<DWORD>(folder.size() + 1));
    *path = out;
    return S_OK;
}

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
    // The create flag is masked out before the comparison, so the profile folder is accepted with
    // or without it.
    if (path == nullptr || (csidl & ~CSIDL_FLAG_CREATE) != CSIDL_PROFILE) return E_INVALIDARG;
    path[0] = 0;
    std::u16string folder;
    if (DWORD error = KnownFolderPath(Home(), (csidl & CSIDL_FLAG_CREATE) != 0, folder); error != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(error);
    // The caller's buffer is taken to hold MAX_PATH units, terminator included.
    if (folder.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    CopyToWinBuffer(folder, path, MAX_PATH);
    return S_OK;
}

void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size); }

void CoTaskMemFree(void* block) { std::free(block); }

HRESULT CoCreateInstance(REFCLSID cls, IUnknown* outer, DWORD, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(cls == CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* link = new ShellLink;
    // Holds the object during the query. On success the count goes 1, 2, 1 and the caller keeps
    // the last reference; if the interface is refused, Release brings it to 0 and deletes the
    // object.
    link->AddRef();
    HRESULT result = link->QueryInterface(iid, object);
    link->Release();
    return result;
}

HWND GetDesktopWindow() {
    // Only its address is used, as a handle that is not null and stays the same.
    static char desktop;
    return &desktop;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, INT) {
    if (verb != nullptr && std::strcmp(verb, "open") != 0) return ShellResult(SE_ERR_NOASSOC);
    if (parameters != nullptr && parameters[0] != 0) return ShellResult(SE_ERR_NOASSOC);
    if (file == nullptr || file[0] == 0) return ShellResult(SE_ERR_FNF);

    std::u16string text = Windows1252ToUtf16(file);
    std::string argument;
    if (IsUrl(text)) {
        argument = host_text::Utf16ToUtf8(text);
    } else {
        // A path becomes absolute, so the argument can never read as an option.
        if (WinPathToPosix(text, argument) != ERROR_SUCCESS) return ShellResult(SE_ERR_PNF);
        struct stat st {};
        if (stat(argument.c_str(), &st) != 0) return ShellResult(SE_ERR_FNF);
    }
    std::vector<std::string> arguments{"xdg-open", argument};
    {
        ShellState& s = Shell();
        std::lock_guard lock(s.mutex);
        // Tested after the checks above, so refused calls are not recorded, and a recorded call
        // returns the same value as a real start.
        if (s.recording) {
            s.records.push_back(arguments);
            return ShellResult(42);
        }
    }
    // The pointers reach into arguments, which must stay unchanged until the spawn call returns.
    char* argv[] = {arguments[0].data(), arguments[1].data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return ShellResult(SE_ERR_NOASSOC);
    // Waits for the child so that it does not stay behind as a zombie, without holding up the
    // caller. The pid is captured by value because this function returns first.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return ShellResult(42);
}

void SetShellOpenRecording(bool record) {
    ShellState& s = Shell();
    std::lock_guard lock(s.mutex);
    // Switching recording off keeps what was recorded; only ResetShellOpenRecording empties the
    // list.
    s.recording = record;
}

std::vector<std::vector<std::string>> RecordedShellOpens() {
    ShellState& s = Shell();
    std::lock_guard lock(s.mutex);
    // Returns a copy made under the lock, so later calls cannot change it.
    return s.records;
}

void ResetShellOpenRecording() {
    ShellState& s = Shell();
    std::lock_guard lock(s.mutex);
    s.recording = false;
    s.records.clear();
}
