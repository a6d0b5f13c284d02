// Path translation between Windows form and POSIX.
#include "host/win/win_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "host/core/pm_string.h"
#include "host/win/win_errors.h"

namespace {

// Translates Windows paths to POSIX paths and back through one shared set of mapped roots.
// ParseFull splits a Windows path into a root and names, completing it from the current folder
// where needed; Format writes the parts back with backslashes, and WinPathToPosix joins them to
// the mapped folder. The way back runs through PosixToWinLocked, which picks the deepest root
// holding the path. The mutex is not recursive: functions ending in Locked expect it to be held,
// while ParseFull takes it itself and so must be called without it.
struct PathState {
    std::mutex mutex;
    std::map<char16_t, std::string> drives{{u'C', "/"}};
    std::string uncRoot;
    std::optional<std::u16string> currentFolder;  // full Windows path; unset: the process's
};

PathState& State() {
    static PathState state;
    return state;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

char16_t UpperLetter(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// A full Windows path taken apart: a drive root ("X:") or a UNC root ("\\server\share", the
// share may be missing), then the names below it.
struct WinPathParts {
    // 0 marks a UNC path, which is how Format and WinPathToPosix choose the root form; otherwise
    // the letter in the case it was typed.
    char16_t drive = 0;
    std::u16string server;
    std::u16string share;
    std::vector<std::u16string> names;
    bool trailingSeparator = false;
};

// The loop runs one step past the end so that the last name is closed too. Runs of separators give
// no empty names: `a\\b/` yields a and b. The views point into text, which must outlive them.
std::vector<std::u16string_view> SplitNames(std::u16string_view text) {
    std::vector<std::u16string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i])) {
            if (i > start) out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

void AddNames(WinPathParts& parts, std::u16string_view text) {
    for (std::u16string_view name : SplitNames(text)) {
        if (name == u".") continue;
        if (name == u"..") {
            // At the root there is nothing to drop, so a surplus `..` is ignored: `a\..\..\b` ends
            // as b.
            if (!parts.names.empty()) parts.names.pop_back();
            continue;
        }
        parts.names.emplace_back(name);
    }
}

// Works on the text alone, without asking the file system, so a link before `..` is not followed.
// The result starts with a slash and ends with one only when it is the root: /a/./b/../c/ becomes
// /a/c.
std::string NormalizePosix(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string_view name = path.substr(start, i - start);
            start = i + 1;
            if (name.empty() || name == ".") continue;
            if (name == "..") {
                if (!names.empty()) names.pop_back();
                continue;
            }
            names.push_back(name);
        }
    }
    std::string out;
    for (std::string_view name : names) {
        out += '/';
        out += name;
    }
    return out.empty() ? "/" : out;
}

std::string AbsolutePosix(std::string_view path) {
    if (!path.empty() && path[0] == '/') return NormalizePosix(path);
    std::string cwd(4096, '\0');
    if (getcwd(cwd.data(), cwd.size()) == nullptr) cwd = "/";
    cwd.resize(cwd.find('\0'));
    return NormalizePosix(cwd + "/" + std::string(path));
}

std::u16string Format(const WinPathParts& parts) {
    std::u16string out;
    if (parts.drive != 0) {
        out += parts.drive;
        out += u':';
    } else {
        out += u"\\\\";
        out += parts.server;
        if (!parts.share.empty()) {
            out += u'\\';
            out += parts.share;
        }
    }
    for (const std::u16string& name : parts.names) {
        out += u'\\';
        out += name;
    }
    // A drive root needs its backslash, because a bare `C:` would be read as drive-relative. A UNC
    // root gets none, even when one was typed: `\\srv\share\` becomes `\\srv\share`.
    if (parts.drive != 0 && parts.names.empty()) {
        out += u'\\';
    } else if (parts.trailingSeparator && !parts.names.empty()) {
        out += u'\\';
    }
    return out;
}

// Reads a path that is already full (as the current folder is kept) into parts.
bool ParseRoot(std::u16string_view path, WinPathParts& parts, std::u16string_view& rest) {
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        std::u16string_view tail = path.substr(2);
        if (!tail.empty() && (tail[0] == u'?' || tail[0] == u'.') && (tail.size() == 1 || IsSeparator(tail[1])))
            return false;  // device and long-path forms are not supported
        std::size_t end = 0;
        while (end < tail.size() && !IsSeparator(tail[end])) ++end;
        // A third leading separator leaves no server name.
        if (end == 0) return false;
        parts.server.assign(tail.substr(0, end));
        tail.remove_prefix(end);
        while (!tail.empty() && IsSeparator(tail[0])) tail.remove_prefix(1);
        end = 0;
        while (end < tail.size() && !IsSeparator(tail[end])) ++end;
        parts.share.assign(tail.substr(0, end));
        // The rest keeps its leading separator or is empty: `\\srv\share\a\b` gives srv, share and
        // `\a\b`. A missing share is accepted here and left empty; WinPathToPosix refuses it
        // later.
        rest = tail.substr(end);
        return true;
    }
    if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == u':' && IsSeparator(path[2])) {
        parts.drive = path[0];
        rest = path.substr(2);
        return true;
    }
    return false;
}

// Declared ahead because ParseFull needs it, while its own body needs PosixToWinLocked further
// down.
std::u16string CurrentFolderLocked(PathState& s);

// Handles four forms: UNC, full drive path, drive-relative (`S:a`) and paths without a drive. It
// checks neither the characters of the names nor whether the drive is mapped; that is left to
// WinPathToPosix.
DWORD ParseFull(std::u16string_view path, WinPathParts& parts) {
    if (path.empty()) return ERROR_INVALID_NAME;
    // A view can carry a zero unit in its middle, where a later C string would end early and name
    // another file.
    for (char16_t c : path)
        if (c == 0) return ERROR_INVALID_NAME;
    parts = WinPathParts{};
    std::u16string_view rest;
    if (IsSeparator(path[0]) && path.size() >= 2 && IsSeparator(path[1])) {
        if (!ParseRoot(path, parts, rest)) return ERROR_INVALID_NAME;
    } else if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == u':') {
        if (path.size() >= 3 && IsSeparator(path[2])) {
            // The result can be ignored, since the conditions above are the same ones ParseRoot
            // tests for a drive.
            ParseRoot(path, parts, rest);
        } else {
            // Drive-relative: from the current folder when it is on that drive, else the root.
            PathState& s = State();
            std::u16string current;
            {
                std::lock_guard lock(s.mutex);
                current = CurrentFolderLocked(s);
            }
            WinPathParts base;
            std::u16string_view baseRest;
            // With `S:\work` as current folder, `s:a.txt` becomes `s:\work\a.txt`, while `D:a.txt`
            // starts at the root of D:.
            if (ParseRoot(current, base, baseRest) && base.drive != 0 &&
                UpperLetter(base.drive) == UpperLetter(path[0])) {
                parts = base;
                AddNames(parts, baseRest);
            }
            // Set after the copy from base, so the typed case of the letter wins; for another
            // drive this is the only root set.
            parts.drive = path[0];
            rest = path.substr(2);
        }
    } else {
        PathState& s = State();
        std::u16string current;
        {
            std::lock_guard lock(s.mutex);
            current = CurrentFolderLocked(s);
        }
        std::u16string_view baseRest;
        if (!ParseRoot(current, parts, baseRest)) return ERROR_INVALID_NAME;
        // One leading separator keeps just the root of the current folder: from `\\srv\share\x`,
        // `\a` becomes `\\srv\share\a`.
        if (!IsSeparator(path[0])) AddNames(parts, baseRest);
        rest = path;
    }
    // Names from the current folder are already in parts, so `..` can climb through them: from
    // `S:\work`, `..\a` becomes `S:\a`.
    AddNames(parts, rest);
    parts.trailingSeparator = !rest.empty() && IsSeparator(rest.back());
    return ERROR_SUCCESS;
}

// Text passes when it survives the trip to UTF-16 and back unchanged, so an accepted name can be
// turned back into the same bytes.
bool IsValidUtf8(std::string_view text) {
    return host_text::Utf16ToUtf8(host_text::Utf8ToUtf16(text)) == text;
}

// The Windows form of a normalised absolute POSIX path; the caller holds the state's lock.
bool PosixToWinLocked(const PathState& s, const std::string& posix, std::u16string& winPath) {
    // The added slash keeps the root /srv/a from claiming /srv/ab.
    auto holds = [&](const std::string& root) {
        return root == "/" || posix == root || posix.starts_with(root + "/");
    };
    // The root / counts as 0, so any other root beats it and the cut below leaves the path's
    // leading slash in place.
    auto depth = [](const std::string& root) { return root == "/" ? std::size_t{0} : root.size(); };

    char16_t drive = 0;
    std::size_t best = 0;
    // The first holder is taken even at depth 0; after that only a deeper root wins. The map is
    // ordered by letter, so of two drives on the same folder the lower letter is used.
    for (const auto& [letter, root] : s.drives) {
        if (holds(root) && (drive == 0 || depth(root) > best)) {
            drive = letter;
            best = depth(root);
        }
    }
    // With C: on / and the UNC root on /net, /net/srv/s/a becomes `\\srv\s\a`.
    bool unc = !s.uncRoot.empty() && holds(s.uncRoot) && (drive == 0 || depth(s.uncRoot) > best);
    if (unc) best = depth(s.uncRoot);
    if (drive == 0 && !unc) return false;

    std::vector<std::u16string> names;
    std::string_view below = std::string_view(posix).substr(best);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= below.size(); ++i) {
        if (i == below.size() || below[i] == '/') {
            std::string_view name = below.substr(start, i - start);
            start = i + 1;
            if (name.empty()) continue;
            if (!IsValidUtf8(name)) return false;
            std::u16string wide = host_text::Utf8ToUtf16(name);
            // POSIX allows names such as a:b that have no Windows form; one of them fails the
            // whole path and leaves winPath untouched.
            if (CheckWindowsName(wide) != ERROR_SUCCESS) return false;
            names.push_back(std::move(wide));
        }
    }
    WinPathParts parts;
    if (unc) {
        // A path at the UNC root or just one level below it lacks a server or share and is
        // refused, without falling back to a drive that also holds it.
        if (names.size() < 2) return false;
        parts.server = names[0];
        parts.share = names[1];
        parts.names.assign(names.begin() + 2, names.end());
    } else {
        parts.drive = drive;
        parts.names = std::move(names);
    }
    winPath = Format(parts);
    return true;
}

// The fallback is worked out on each call and not stored, so until SetCurrentDirectoryW succeeds,
// the answer follows changes of the process's working folder.
std::u16string CurrentFolderLocked(PathState& s) {
    if (s.currentFolder) return *s.currentFolder;
    std::string cwd(4096, '\0');
    std::u16string out;
    if (getcwd(cwd.data(), cwd.size()) != nullptr) {
        cwd.resize(cwd.find('\0'));
        if (PosixToWinLocked(s, NormalizePosix(cwd), out)) return out;
    }
    // Reached when the working folder has no Windows form. The lowest mapped letter is used; with
    // no drives at all the answer is `C:\`, which WinPathToPosix then reports as
    // ERROR_PATH_NOT_FOUND.
    char16_t first = s.drives.empty() ? u'C' : s.drives.begin()->first;
    return std::u16string{first, u':', u'\\'};
}

}  // namespace

// Looks at a single name, so separators are refused as well. The limit counts UTF-16 units, so a
// surrogate pair uses two. An empty name passes.
DWORD CheckWindowsName(std::u16string_view name) {
    if (name.size() > 255) return ERROR_FILENAME_EXCED_RANGE;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c < 0x20 || std::u16string_view(u"<>:\"|?*\\/").find(c) != std::u16string_view::npos)
            return ERROR_INVALID_NAME;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return ERROR_INVALID_NAME;
            // Skips the low half just checked, so a low surrogate met by the branch below has no
            // partner.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return ERROR_INVALID_NAME;
        }
    }
    return ERROR_SUCCESS;
}

// Anything but an ASCII letter is ignored silently. Letters are stored in upper case, and lookups
// must convert in the same way. The folder is stored normalised, without a trailing slash, as the
// prefix test in PosixToWinLocked requires; it is not checked for existence.
void MapDrive(char16_t letter, std::string_view posixRoot) {
    if (!IsAsciiLetter(letter)) return;
    PathState& s = State();
    std::lock_guard lock(s.mutex);
    s.drives[UpperLetter(letter)] = AbsolutePosix(posixRoot);
}

void UnmapDrive(char16_t letter) {
    PathState& s = State();
    std::lock_guard lock(s.mutex);
    s.drives.erase(UpperLetter(letter));
}

void SetUncRoot(std::string_view posixRoot) {
    PathState& s = State();
    std::lock_guard lock(s.mutex);
    // An empty root has to stay empty, because AbsolutePosix would turn it into the working folder
    // and switch UNC paths on.
    s.uncRoot = posixRoot.empty() ? std::string() : AbsolutePosix(posixRoot);
}

void ResetPathMapping() {
    PathState& s = State();
    std::lock_guard lock(s.mutex);
    // Must match the initial value in PathState.
    s.drives = {{u'C', "/"}};
    s.uncRoot.clear();
    s.currentFolder.reset();
}

// Writes full only on success. Unmapped drives and forbidden characters pass, since only the form
// is worked out: `Q:\a?b` is returned as it is.
DWORD FullWinPath(std::u16string_view path, std::u16string& full) {
    WinPathParts parts;
    DWORD error = ParseFull(path, parts);
    if (error != ERROR_SUCCESS) return error;
    full = Format(parts);
    return ERROR_SUCCESS;
}

// With S: on /tmp/box, `s:\a\..\b\` becomes /tmp/box/b/. Names are checked after `..` is resolved,
// so a bad name that was cancelled out does no harm. posixPath is written only on success.
DWORD WinPathToPosix(std::u16string_view path, std::string& posixPath) {
    WinPathParts parts;
    DWORD error = ParseFull(path, parts);
    if (error != ERROR_SUCCESS) return error;
    for (const std::u16string& name : parts.names)
        if (DWORD e = CheckWindowsName(name); e != ERROR_SUCCESS) return e;

    std::string root;
    {
        PathState& s = State();
        // Locked only now, because ParseFull above may take the same mutex.
        std::lock_guard lock(s.mutex);
        if (parts.drive != 0) {
            auto it = s.drives.find(UpperLetter(parts.drive));
            if (it == s.drives.end()) return ERROR_PATH_NOT_FOUND;
            root = it->second;
        } else {
            if (s.uncRoot.empty() || parts.share.empty()) return ERROR_BAD_NETPATH;
            if (CheckWindowsName(parts.server) != ERROR_SUCCESS || CheckWindowsName(parts.share) != ERROR_SUCCESS)
                return ERROR_BAD_NETPATH;
            root = s.uncRoot;
        }
    }
    // The root / is dropped here since each name brings its own slash; otherwise the path would
    // begin with two.
    std::string out = root == "/" ? std::string() : root;
    if (parts.drive == 0) {
        out += '/' + host_text::Utf16ToUtf8(parts.server);
        out += '/' + host_text::Utf16ToUtf8(parts.share);
    }
    for (const std::u16string& name : parts.names) out += '/' + host_text::Utf16ToUtf8(name);
    if (out.empty()) out = "/";
    // The trailing slash is carried over, so POSIX calls still treat the path as naming a folder.
    if (parts.trailingSeparator && !parts.names.empty()) out += '/';
    posixPath = std::move(out);
    return ERROR_SUCCESS;
}

bool PosixPathToWin(std::string_view posixPath, std::u16string& winPath) {
    if (posixPath.empty() || posixPath[0] != '/') return false;
    PathState& s = State();
    std::lock_guard lock(s.mutex);
    // Normalising drops a trailing slash, so the Windows form has none except at a drive's root.
    return PosixToWinLocked(s, NormalizePosix(posixPath), winPath);
}

// A caller tells success by a result below bufferLength: `C:\` has 3 units, so a length of 4
// returns 3, while a length of 3 copies nothing and returns 4. A null buffer asks for the size.
DWORD CopyToWinBuffer(std::u16string_view text, LPWSTR buffer, DWORD bufferLength) {
    if (buffer == nullptr || bufferLength <= text.size()) return static_cast<DWORD>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WinPathParts parts;
    if (DWORD error = ParseFull(fileName, parts); error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    std::u16string full = Format(parts);
    DWORD result = CopyToWinBuffer(full, buffer, bufferLength);
    if (filePart != nullptr && result < bufferLength) {
        // Format puts the last name at the very end, so its start is found by counting back: in
        // `S:\a\b.txt`, 10 units less 5 gives offset 5. A path ending in a separator names a
        // folder and has no file part.
        bool hasLeaf = !parts.names.empty() && !parts.trailingSeparator;
        *filePart = hasLeaf ? buffer + (full.size() - parts.names.back().size()) : nullptr;
    }
    return result;
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
    PathState& s = State();
    std::u16string current;
    {
        std::lock_guard lock(s.mutex);
        current = CurrentFolderLocked(s);
    }
    return CopyToWinBuffer(current, buffer, bufferLength);
}

// Each step runs only if the ones before succeeded, so the first error is the one reported and a
// failure leaves the current folder unchanged.
BOOL SetCurrentDirectoryW(LPCWSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string full;
    std::string posix;
    DWORD error = FullWinPath(path, full);
    // Translates the full form rather than the argument, so the folder tested is the one stored,
    // even if the current folder changes in between.
    if (error == ERROR_SUCCESS) error = WinPathToPosix(full, posix);
    struct stat st {};
    if (error == ERROR_SUCCESS && stat(posix.c_str(), &st) != 0) error = Win32ErrorFromErrno(errno);
    if (error == ERROR_SUCCESS && !S_ISDIR(st.st_mode)) error = ERROR_DIRECTORY;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    // `S:\work\` is kept as `S:\work`; the length test spares `S:\`, which ParseRoot could not
    // read without its backslash.
    if (full.size() > 3 && full.back() == u'\\') full.pop_back();
    PathState& s = State();
    std::lock_guard lock(s.mutex);
    s.currentFolder = full;
    return TRUE;
}
