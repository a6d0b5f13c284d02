// Full paths, shortcuts and relative path text over the Windows file API.
#include "framework/files/path_resolution.h"

#include "framework/files/mac_errors.h"
#include "framework/files/zu_file.h"
#include "host/win/win_errors.h"
#include "host/win/win_files.h"
#include "host/win/win_paths.h"
#include "host/win/win_shell.h"

namespace {

// Turns path text into full Windows paths and reports failures as MacStatus codes.
// NormalizeMacPath is the step the rest return to: it makes a path full and finds out why an item
// is missing. ResolveShortcut puts a shortcut's target in place of its path and normalises again,
// and ResolveRelativePathInPlace walks text component by component with both. ResolvePathTextInto
// picks the starting root or folder from the form of the text and hands the rest to that walk. The
// buffer is edited in place, so a failed walk leaves the part reached so far.
constexpr std::u16string_view kShortcutExtension = u".lnk";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The separator after X: at index 2 belongs to the root.
bool IsDriveRootSeparator(const char16_t* path, std::size_t index) {
    // The character at index itself is not checked; callers pass the place of a separator.
    return index == 2 && IsDriveLetter(path[0]) && path[1] == u':';
}

bool CopyPath(std::u16string_view path, char16_t* out, std::size_t capacity) {
    if (path.size() >= capacity) return false;
    path.copy(out, path.size());
    out[path.size()] = 0;
    return true;
}

// Cuts a full path before its leaf, leaving the folder it is in (X:\ for an item at a root).
void CutBeforeLeaf(char16_t* path, std::size_t leaf) {
    if (leaf == 0) return;
    // C:\a\b with leaf 5 is cut at 4 to C:\a; C:\a with leaf 3 is cut at 3, keeping the root's
    // separator, to C:\.
    path[IsDriveRootSeparator(path, leaf - 1) ? leaf : leaf - 1] = 0;
}

// The end of NormalizeMacPath for an item that exists.
MacStatus UseExisting(char16_t* work, std::size_t leaf, DWORD attributes, char16_t* path, std::size_t capacity,
                      int flags) {
    if ((flags & kNormalizeWantFolder) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) CutBeforeLeaf(work, leaf);
    return CopyPath(work, path, capacity) ? kMacNoError : kMacBadName;
}

// The path with ".lnk" added; false when that does not fit.
bool WithShortcutExtension(std::u16string_view path, char16_t (&out)[kMacPathCapacity]) {
    if (path.size() + kShortcutExtension.size() >= kMacPathCapacity) return false;
    path.copy(out, path.size());
    kShortcutExtension.copy(out + path.size(), kShortcutExtension.size());
    out[path.size() + kShortcutExtension.size()] = 0;
    return true;
}

// Releases a COM object when it goes out of scope.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (object_ != nullptr) object_->Release();
    }
    T* get() const { return object_; }
    // For an empty reference: a pointer already held would be overwritten without its Release.
    void** out() { return reinterpret_cast<void**>(&object_); }

private:
    T* object_ = nullptr;
};

// The target of the shortcut that the path (or the path with ".lnk" added) names; false when
// it names none or the target cannot be had.
bool ShortcutTarget(const char16_t* path, std::size_t length, char16_t (&target)[kMacPathCapacity]) {
    ComRef<IShellLinkW> link;
    // Needs COM initialised on the calling thread; without it the call fails and the path is
    // treated as no shortcut.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out())))
        return false;
    ComRef<IPersistFile> file;
    if (FAILED(link.get()->QueryInterface(IID_IPersistFile, file.out()))) return false;
    HRESULT loaded = file.get()->Load(path, STGM_READ);
    if (FAILED(loaded)) {
        char16_t withExtension[kMacPathCapacity];
        if (!WithShortcutExtension({path, length}, withExtension)) return false;
        loaded = file.get()->Load(withExtension, STGM_READ);
    }
    if (FAILED(loaded)) return false;
    // A target that is gone still replaces the path, so that opening it reports it missing.
    link.get()->Resolve(nullptr, SLR_NO_UI | SLR_ANY_MATCH);
    // Emptied so that a call that fills in nothing is noticed. GetPath answers S_FALSE, which
    // SUCCEEDED would accept, when the shortcut has no path, hence the comparison with S_OK.
    target[0] = 0;
    return link.get()->GetPath(target, kMacPathCapacity, nullptr, SLGP_UNCPRIORITY) == S_OK && target[0] != 0;
}

// A bare drive left by going up stands for its root.
void KeepDriveRoot(char16_t* path) {
    if (MacPathLength(path) == 2 && IsDriveLetter(path[0]) && path[1] == u':') {
        path[2] = u'\\';
        path[3] = 0;
    }
}

// After a root was put into the buffer: the root must exist, then the rest is walked.
MacStatus WalkFromRoot(char16_t* out, std::u16string_view rest) {
    // Asked here because the walk would report a missing root as kMacFolderNotFound, and with an
    // empty rest would return success without looking at it.
    if (GetFileAttributesW(out) == INVALID_FILE_ATTRIBUTES) return kMacNoSuchVolume;
    return ResolveRelativePathInPlace(out, rest);
}

}  // namespace

MacStatus NormalizeMacPath(char16_t* path, std::size_t capacity, int flags) {
    if (path == nullptr) return kMacBadParameter;
    std::size_t length = MacPathLength(path, capacity);
    if (length >= capacity) return kMacBadName;
    for (std::size_t i = 0; i < length; ++i)
        if (path[i] == u'/') path[i] = u'\\';
    while (length > 0) {
        char16_t last = path[length - 1];
        if (!(last == u'\\' || last == u'*' || last == u'?') || (last == u'\\' && IsDriveRootSeparator(path, length - 1)))
            break;
        path[--length] = 0;
    }
    if (length == 0) return kMacBadName;

    char16_t work[kMacPathCapacity];
    char16_t* leafStart = nullptr;
    DWORD fullLength = GetFullPathNameW(path, kMacPathCapacity, work, &leafStart);
    if (fullLength == 0) return MacErrorFromLastError();
    // GetFullPathNameW returns the length without the terminator on success, and the size needed
    // when the buffer is too small, so a value from the capacity up means that the path did not
    // fit.
    if (fullLength >= kMacPathCapacity) return kMacBadName;
    // Kept as an index because it applies to the shortcut name too, which differs from work just
    // after the leaf's end. 0 stands for no leaf, as for a root.
    std::size_t leaf = leafStart != nullptr ? static_cast<std::size_t>(leafStart - work) : 0;

    DWORD attributes = GetFileAttributesW(work);
    if (attributes != INVALID_FILE_ATTRIBUTES) return UseExisting(work, leaf, attributes, path, capacity, flags);

    if (leafStart == nullptr) return kMacBadName;
    if (!CopyPath(work, path, capacity)) return kMacBadName;
    char16_t shortcut[kMacPathCapacity];
    if ((flags & kNormalizeNoShortcutName) == 0 && WithShortcutExtension({work, fullLength}, shortcut)) {
        attributes = GetFileAttributesW(shortcut);
        if (attributes != INVALID_FILE_ATTRIBUTES) return UseExisting(shortcut, leaf, attributes, path, capacity, flags);
    }

    CutBeforeLeaf(work, leaf);
    if ((flags & kNormalizeWantFolder) != 0 && !CopyPath(work, path, capacity)) return kMacBadName;
    attributes = GetFileAttributesW(work);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // C:\a.txt\b ends here when a.txt is a file.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return kMacFolderNotFound;
        return (flags & kNormalizeWantFolder) != 0 ? kMacNoError : kMacFileNotFound;
    }
    // The last error must still be that of GetFileAttributesW, so no other system call may come
    // between.
    return GetLastError() == ERROR_ACCESS_DENIED ? kMacNoSuchVolume : MacErrorFromLastError();
}

MacStatus ResolveShortcut(char16_t* path, std::size_t capacity, bool* isFolder, bool* wasShortcut) {
    if (wasShortcut != nullptr) *wasShortcut = false;
    if (isFolder != nullptr) *isFolder = false;
    if (path == nullptr) return kMacBadParameter;
    std::size_t length = MacPathLength(path, capacity);
    if (length >= capacity) return kMacBadName;

    char16_t target[kMacPathCapacity];
    if (ShortcutTarget(path, length, target) && CopyPath(target, path, capacity)) {
        if (wasShortcut != nullptr) *wasShortcut = true;
    }
    DWORD attributes = GetFileAttributesW(path);
    if (isFolder != nullptr)
        *isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Without the flag a missing target x would turn into an existing x.lnk. ShortcutTarget runs
    // once, with no loop for a target that is itself a shortcut.
    return NormalizeMacPath(path, capacity, kNormalizeNoShortcutName);
}

MacStatus MacFileMakeRef(const char16_t* path, char16_t* out, bool* isFolder) {
    if (isFolder != nullptr) *isFolder = false;
    if (path == nullptr || out == nullptr) return kMacBadParameter;
    if (!CopyPath({path, MacPathLength(path)}, out, kMacPathCapacity)) return kMacBadName;
    // Normalising checks that the item (or its shortcut file) exists and makes the path full.
    if (MacStatus status = NormalizeMacPath(out, kMacPathCapacity, 0); status != kMacNoError) return status;
    if (isFolder != nullptr) {
        // Describes the item in out: when x.lnk stands in for x, that is the shortcut file, so the
        // answer is false even if its target is a folder.
        DWORD attributes = GetFileAttributesW(out);
        *isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    return kMacNoError;
}

MacStatus MacFileResolve(const char16_t* path, char16_t* out, bool* isFolder, bool* wasShortcut) {
    if (wasShortcut != nullptr) *wasShortcut = false;
    if (MacStatus status = MacFileMakeRef(path, out, isFolder); status != kMacNoError) return status;
    return ResolveShortcut(out, kMacPathCapacity, isFolder, wasShortcut);
}

MacStatus ResolveMacPath(char16_t* path, bool* isFolder, bool* wasShortcut) {
    char16_t resolved[kMacPathCapacity];
    MacStatus status = MacFileResolve(path, resolved, isFolder, wasShortcut);
    if (status == kMacNoError) CopyPath(resolved, path, kMacPathCapacity);
    return status;
}

MacStatus ResolveRelativePathInPlace(char16_t* folder, std::u16string_view relative) {
    // Comes before the checks, so empty text succeeds whatever the buffer holds.
    if (relative.empty()) return kMacNoError;
    if (folder == nullptr || folder[0] == 0) return kMacBadParameter;
    DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return kMacFolderNotFound;

    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end])) ++end;
        std::u16string_view component = relative.substr(start, end - start);
        // In a/b the last is b. In a/ nothing is last: a counts as a folder on the way, is
        // followed if it is a shortcut, and gives kMacFolderNotFound when missing.
        bool last = end == relative.size();
        start = end + 1;
        if (component.empty() || component == u".") continue;
        if (component == u"..") {
            // Works on the text of the resolved path, so after a followed shortcut it goes up from
            // the target, not from the shortcut's folder.
            RemoveLastPathComponent(folder);
            KeepDriveRoot(folder);
            continue;
        }
        if (MacStatus status = AppendPathComponent(folder, kMacPathCapacity, component); status != kMacNoError)
            return status;
        MacStatus status = NormalizeMacPath(folder, kMacPathCapacity, 0);
        // The last component is left as normalised, so a caller that wants its target must call
        // ResolveShortcut.
        if (status == kMacNoError && !last) status = ResolveShortcut(folder, kMacPathCapacity, nullptr, nullptr);
        if (status != kMacNoError) return status == kMacFileNotFound && !last ? kMacFolderNotFound : status;
        if (last) return kMacNoError;
    }
    return kMacNoError;
}

MacStatus ResolvePathText(char16_t* out, const char16_t* text, const ZuFile* base) {
    return ResolvePathTextInto(out, text != nullptr ? std::u16string_view(text) : std::u16string_view(), base);
}

MacStatus ResolvePathTextInto(char16_t* out, std::u16string_view text, const ZuFile* base) {
    if (out == nullptr) return kMacBadParameter;
    std::size_t size = text.size();

    // Tested before the rooted form, which also starts with a separator. Both must be the same
    // character, so \/ counts as rooted.
    if (size >= 4 && IsSeparator(text[0]) && text[1] == text[0]) {
        std::size_t serverEnd = 2;
        while (serverEnd < size && !IsSeparator(text[serverEnd])) ++serverEnd;
        if (serverEnd == size) return kMacNoSuchVolume;
        std::size_t shareEnd = serverEnd + 1;
        while (shareEnd < size && !IsSeparator(text[shareEnd])) ++shareEnd;
        // \\server\share\ : the two names and four separators.
        std::size_t rootLength = shareEnd - 2 + 3;
        if (rootLength >= kMacPathCapacity) return kMacBadName;
        out[0] = out[1] = u'\\';
        text.substr(2, shareEnd - 2).copy(out + 2, shareEnd - 2);
        out[serverEnd] = out[shareEnd] = u'\\';
        out[rootLength] = 0;
        return WalkFromRoot(out, text.substr(shareEnd));
    }

    if ((size >= 1 && IsSeparator(text[0])) || (size >= 2 && text[1] == u':')) {
        // X:\ or X: (the drive's current folder), or \ (the current drive's root).
        char16_t root[4] = {u'\\', 0, 0, 0};
        std::u16string_view rest = text.substr(1);
        if (size >= 2 && text[1] == u':') {
            bool separated = size > 2 && IsSeparator(text[2]);
            root[0] = text[0];
            root[1] = u':';
            root[2] = separated ? u'\\' : u'\0';
            rest = text.substr(separated ? 3 : 2);
        }
        DWORD length = GetFullPathNameW(root, kMacPathCapacity, out, nullptr);
        if (length == 0) return MacErrorFromLastError();
        if (length >= kMacPathCapacity) return kMacBadName;
        return WalkFromRoot(out, rest);
    }

    // A lone ~ or ~name does not match and is taken as relative text.
    if (size >= 2 && text[0] == u'~' && IsSeparator(text[1])) {
        HRESULT result = SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, out);
        if (FAILED(result)) return MacErrorFromHResult(result);
        return ResolveRelativePathInPlace(out, text.substr(2));
    }

    if (base == nullptr) return kMacNoSuchVolume;
    if (!CopyPath({base->Path(), MacPathLength(base->Path())}, out, kMacPathCapacity)) return kMacBadName;
    // A file becomes its folder. A missing base passes as well when its folder exists, and the
    // walk starts there.
    if (MacStatus status = NormalizeMacPath(out, kMacPathCapacity, kNormalizeWantFolder); status != kMacNoError)
        return status;
    return ResolveRelativePathInPlace(out, text);
}
