// The Windows shell over POSIX: known folders, shortcuts (shell link objects) and opening a
// file or URL with the desktop's program.
//
// Known folders come from HOME and the XDG variables (relative values are ignored):
//   Profile          $HOME
//   RoamingAppData   $XDG_CONFIG_HOME, else ~/.config
//   LocalAppData     $XDG_DATA_HOME, else ~/.local/share
//   Desktop, Documents, LocalDownloads      ~/Desktop, ~/Documents, ~/Downloads
//   ProgramData      the first folder of $XDG_CONFIG_DIRS, else /etc/xdg
//   PublicDesktop, PublicDocuments, PublicDownloads
//                    Public/Desktop, Public/Documents, Public/Downloads under the first folder
//                    of $XDG_DATA_DIRS, else /usr/local/share
// A shortcut is a symbolic link: a shell link object loads a link and gives its target.
// ShellExecuteA runs `xdg-open` with an argument vector, never through a shell; while
// recording (tests) it records the vector instead of running it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/win/win_types.h"

inline constexpr KNOWNFOLDERID FOLDERID_Profile{0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
inline constexpr KNOWNFOLDERID FOLDERID_RoamingAppData{0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppData{0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
inline constexpr KNOWNFOLDERID FOLDERID_Desktop{0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
inline constexpr KNOWNFOLDERID FOLDERID_Documents{0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
inline constexpr KNOWNFOLDERID FOLDERID_LocalDownloads{0x7D83EE9B, 0x2244, 0x4E70, {0xB1, 0xF5, 0x53, 0x93, 0x04, 0x2A, 0xF1, 0xE4}};
inline constexpr KNOWNFOLDERID FOLDERID_ProgramData{0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};
inline constexpr KNOWNFOLDERID FOLDERID_PublicDesktop{0xC4AA340D, 0xF20F, 0x4863, {0xAF, 0xEF, 0xF8, 0x7E, 0xF2, 0xE6, 0xBA, 0x25}};
inline constexpr KNOWNFOLDERID FOLDERID_PublicDocuments{0xED4824AF, 0xDCE4, 0x45A8, {0x81, 0xE2, 0xFC, 0x79, 0x65, 0x08, 0x36, 0x34}};
inline constexpr KNOWNFOLDERID FOLDERID_PublicDownloads{0x3D644C9B, 0x1FB8, 0x4F30, {0x9B, 0x45, 0xF6, 0x70, 0x23, 0x5F, 0x79, 0xC0}};

inline constexpr DWORD KF_FLAG_CREATE = 0x00008000;
inline constexpr int CSIDL_PROFILE = 0x0028;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;

// The folder in Windows form, without a final backslash, in memory that the caller frees with
// CoTaskMemFree. A missing folder gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) unless
// KF_FLAG_CREATE makes it; an unknown ID gives E_INVALIDARG.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path);
// Only CSIDL_PROFILE; the path goes into MAX_PATH units.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);
void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* block);

// Shell link objects, as CoCreateInstance(CLSID_ShellLink, ..., IID_IShellLinkW) makes them.
class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

class IPersistFile : public IUnknown {
public:
    // Loads a shortcut: fails unless the path names a symbolic link.
    virtual HRESULT Load(LPCOLESTR fileName, DWORD mode) = 0;

protected:
    ~IPersistFile() = default;
};

class IShellLinkW : public IUnknown {
public:
    // The target in Windows form; S_FALSE and an empty text when there is none or it lies
    // outside every mapped root; an empty text and HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)
    // when it does not fit. findData, when given, is cleared.
    virtual HRESULT GetPath(LPWSTR file, int capacity, WIN32_FIND_DATAW* findData, DWORD flags) = 0;
    // S_OK when the target exists, else HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
    virtual HRESULT Resolve(HWND window, DWORD flags) = 0;

protected:
    ~IShellLinkW() = default;
};

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersistFile{0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IShellLinkW{0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr CLSID CLSID_ShellLink{0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD SLR_NO_UI = 0x1;
inline constexpr DWORD SLR_ANY_MATCH = 0x2;
inline constexpr DWORD SLGP_UNCPRIORITY = 0x2;
inline constexpr DWORD STGM_READ = 0x0;

HRESULT CoCreateInstance(REFCLSID cls, IUnknown* outer, DWORD context, REFIID iid, void** object);

// The desktop's window, the owner that code without a window of its own gives the shell. The
// stand-in has no windows; this is a fixed value that is not null.
HWND GetDesktopWindow();

// Opening with the shell. Results above 32 are success.
inline constexpr INT SW_SHOWNORMAL = 1;
inline constexpr INT SE_ERR_FNF = 2;
inline constexpr INT SE_ERR_PNF = 3;
inline constexpr INT SE_ERR_NOASSOC = 31;

// Verb null or "open"; file is Windows-1252 text: a URL (a scheme of two or more units and
// ':') is passed on as it is, anything else is a Windows path that must exist and is passed on
// as its POSIX path. Parameters are not supported (SE_ERR_NOASSOC); the folder is ignored.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, INT show);

// While recording, ShellExecuteA records each argument vector instead of running it.
void SetShellOpenRecording(bool record);
std::vector<std::vector<std::string>> RecordedShellOpens();
// Recording off and the records dropped.
void ResetShellOpenRecording();
