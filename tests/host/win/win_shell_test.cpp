// Known folders, shortcuts made with `ln -s`, and opening with the shell.
#include "host/win/win_shell.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "host/win/win_files.h"
#include "host/win/win_paths.h"
#include "host/win/win_sandbox.h"

// Tests the shell calls against real files in a sandbox. Shortcuts are symbolic links made by
// running the ln program with this process's environment, then read back through the COM shell
// link object. Known folders are looked up before and after creation and compared with sandbox
// paths. Opening a document is checked through the list of recorded xdg-open command lines, so the
// order of the accepted calls matters there.
extern char** environ;

namespace {

// Runs `ln -s target link` as the test's real counterpart of making a shortcut.
void MakeShortcut(const std::string& target, const std::string& link) {
    // posix_spawnp takes an array of non-const char pointers, so the arguments are copied into
    // local strings that own writable, terminated buffers and outlive the call.
    std::string ln = "ln", s = "-s", t = target, l = link;
    char* argv[] = {ln.data(), s.data(), t.data(), l.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself. A failed ASSERT leaves just this helper, so
    // the calling test carries on and fails again at its own checks.
    ASSERT_EQ(posix_spawnp(&pid, "ln", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A program that could not be started may show up only here, as exit status 127, so the exit
    // status is checked as well as the spawn result.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What a shell link object makes of a path: the load result and the target.
struct Resolved {
    // Both results start as failures, so a path that was not asked for, because Load failed,
    // cannot pass for a success.
    HRESULT load = E_FAIL;
    HRESULT path = E_FAIL;
    std::u16string target;
};

// Takes the route a COM client takes: create the link object, ask it for IPersistFile, load the
// file, then resolve and read the target. The capacity goes to GetPath unchanged, so a caller can
// force the target not to fit.
Resolved ResolveShortcut(const std::u16string& path, int capacity = MAX_PATH) {
    Resolved r;
    IShellLinkW* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    IPersistFile* file = nullptr;
    EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    r.load = file->Load(path.c_str(), STGM_READ);
    if (SUCCEEDED(r.load)) {
        link->Resolve(nullptr, SLR_NO_UI | SLR_ANY_MATCH);
        // The filler makes an untouched buffer visible: an empty target then proves that GetPath
        // wrote a terminator at the start.
        std::u16string buffer(static_cast<std::size_t>(capacity), u'#');
        r.path = link->GetPath(buffer.data(), capacity, nullptr, SLGP_UNCPRIORITY);
        r.target = buffer.c_str();
    }
    // CoCreateInstance and QueryInterface each handed out a reference, so both are released.
    file->Release();
    link->Release();
    return r;
}

TEST(WinShellTest, ShortcutsMadeWithLnResolve) {
    WinSandbox sandbox;
    std::filesystem::create_directories(sandbox.Posix("pics"));
    std::ofstream(sandbox.Posix("pics/a.jpg")) << "jpeg";
    MakeShortcut(sandbox.Posix("pics/a.jpg"), sandbox.Posix("a.jpg.lnk"));
    MakeShortcut("pics", sandbox.Posix("folder.lnk"));
    // /dev/null is a device and not a folder, so nothing can exist below it and this link stays
    // broken.
    MakeShortcut("/dev/null/nowhere", sandbox.Posix("broken.lnk"));

    Resolved r = ResolveShortcut(sandbox.Win(u"a.jpg.lnk"));
    EXPECT_EQ(r.load, S_OK);
    EXPECT_EQ(r.path, S_OK);
    EXPECT_EQ(r.target, sandbox.Win(u"pics\\a.jpg"));
    // A relative target is taken from the link's folder.
    EXPECT_EQ(ResolveShortcut(sandbox.Win(u"folder.lnk")).target, sandbox.Win(u"pics"));
    // A link through the file API reaches its target.
    EXPECT_EQ(GetFileAttributesW(sandbox.Win(u"folder.lnk").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A target that does not fit gives nothing rather than a cut path.
    r = ResolveShortcut(sandbox.Win(u"a.jpg.lnk"), 8);
    // The target S:\pics\a.jpg needs 13 units and a terminator, 14 in all, against a capacity of
    // 8.
    EXPECT_EQ(r.path, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(r.target, u"");

    // Plain files and missing items are no shortcuts.
    EXPECT_EQ(ResolveShortcut(sandbox.Win(u"pics\\a.jpg")).load, E_FAIL);
    EXPECT_EQ(ResolveShortcut(sandbox.Win(u"none.lnk")).load, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // A target outside every mapped root has no Windows path.
    UnmapDrive(u'C');
    // The link itself is still found through S:, but its target lay under C:. S_FALSE counts as
    // success for SUCCEEDED, so the exact code is compared.
    EXPECT_EQ(ResolveShortcut(sandbox.Win(u"broken.lnk")).path, S_FALSE);

    void* object = nullptr;
    // IID_IUnknown names an interface and not a class, so there is nothing to create and no object
    // to release.
    EXPECT_EQ(CoCreateInstance(IID_IUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST(WinShellTest, KnownFoldersComeFromHomeAndXdg) {
    WinSandbox sandbox;
    struct Case {
        KNOWNFOLDERID id;
        std::u16string path;
    };
    // The order of rows matters: creating a folder creates its parents too, so a row naming a
    // parent of an earlier row would no longer be missing when its turn came.
    const Case cases[] = {
        {FOLDERID_Profile, u"home"},
        {FOLDERID_RoamingAppData, u"home\\.config"},
        {FOLDERID_LocalAppData, u"home\\.local\\share"},
        {FOLDERID_Desktop, u"home\\Desktop"},
        {FOLDERID_Documents, u"home\\Documents"},
        {FOLDERID_LocalDownloads, u"home\\Downloads"},
        {FOLDERID_ProgramData, u"etc\\xdg"},
        {FOLDERID_PublicDesktop, u"share\\Public\\Desktop"},
        {FOLDERID_PublicDocuments, u"share\\Public\\Documents"},
        {FOLDERID_PublicDownloads, u"share\\Public\\Downloads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id.Data1);
        PWSTR path = nullptr;
        // Without KF_FLAG_CREATE the folder has to exist already. At this point that holds for the
        // profile, while the other rows must fail and leave the pointer null.
        HRESULT missing = SHGetKnownFolderPath(c.id, 0, nullptr, &path);
        if (c.id == FOLDERID_Profile) {
            EXPECT_EQ(missing, S_OK);
        } else {
            EXPECT_EQ(missing, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
            EXPECT_EQ(path, nullptr);
        }
        // CoTaskMemFree accepts null, so one call serves both outcomes; it must come before the
        // pointer is overwritten below.
        CoTaskMemFree(path);
        ASSERT_EQ(SHGetKnownFolderPath(c.id, KF_FLAG_CREATE, nullptr, &path), S_OK);
        EXPECT_EQ(std::u16string(path), sandbox.Win(c.path));
        CoTaskMemFree(path);
        std::string posix;
        // Goes round the Windows calls to see that the folder is really on disk.
        ASSERT_EQ(WinPathToPosix(sandbox.Win(c.path), posix), ERROR_SUCCESS);
        EXPECT_TRUE(std::filesystem::is_directory(posix));
    }
    PWSTR path = nullptr;
    EXPECT_EQ(SHGetKnownFolderPath(IID_IShellLinkW, KF_FLAG_CREATE, nullptr, &path), E_INVALIDARG);

    char16_t profile[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, profile), S_OK);
    EXPECT_EQ(std::u16string(profile), sandbox.Win(u"home"));

    // Relative values are ignored; XDG_CONFIG_HOME falls back to ~/.config.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    // Passing no flag works here because the loop above has already created home\.config.
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path), S_OK);
    EXPECT_EQ(std::u16string(path), sandbox.Win(u"home\\.config"));
    CoTaskMemFree(path);
}

TEST(WinShellTest, OpeningWithTheShellIsRecordedInTests) {
    WinSandbox sandbox;
    std::ofstream(sandbox.Posix("report.pdf")) << "%PDF";
    // ShellExecuteA returns a number in the guise of a handle: above 32 means success, anything
    // lower is an error code.
    EXPECT_GT(reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", "https://example.com/a b?q=1", nullptr,
                                                        nullptr, SW_SHOWNORMAL)),
              32u);
    // A null verb asks for the default action, which is recorded here just like "open".
    EXPECT_GT(reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, nullptr, "S:\\report.pdf", nullptr, nullptr,
                                                        SW_SHOWNORMAL)),
              32u);
    // A relative name is made a full path, so it never reaches xdg-open as an option.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", "--help", nullptr, nullptr, SW_SHOWNORMAL)),
              static_cast<uintptr_t>(SE_ERR_FNF));
    // The "print" verb and a call with parameters are both refused, although the file exists.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "print", "S:\\report.pdf", nullptr, nullptr, 1)),
              static_cast<uintptr_t>(SE_ERR_NOASSOC));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", "S:\\report.pdf", "-x", nullptr, 1)),
              static_cast<uintptr_t>(SE_ERR_NOASSOC));
    // Refused calls leave no entry. The file arrives as a POSIX path, and the web address stays a
    // single argument despite its space.
    const std::vector<std::vector<std::string>> expected = {
        {"xdg-open", "https://example.com/a b?q=1"},
        {"xdg-open", sandbox.Posix("report.pdf")},
    };
    EXPECT_EQ(RecordedShellOpens(), expected);
}

}  // namespace
