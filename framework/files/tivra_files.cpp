// ZuFile's look-up of Tivra files: names a data value may give, the folders searched, and the
// check that what a name resolves to stays inside the "Tivra" subfolder.
//
// A Tivra file name comes from text that anyone may have written, so it is taken as plain
// components only and the file it names is checked on the disk, links followed: a name never
// reaches a file outside the subfolder, nor anything but a regular file.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "framework/files/mac_files.h"
#include "framework/files/zu_file.h"
#include "host/win/win_paths.h"

namespace {
constexpr std::u16string_view kTivraFolder = u"Tivra";

bool IsSeparator(char16_t c) { return c == '/' || c == '\\'; }

// The real path (links followed) of a POSIX path; empty when it does not exist.
std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr) return {};
    return buffer;
}
}  // namespace

bool ZuFile::IsPlainTivraName(std::u16string_view name) {
    if (name.empty() || name.size() > 255) return false;
    if (IsSeparator(name[0]) || name[0] == '~') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] < 0x20) return false;
        if (i < name.size() && !IsSeparator(name[i])) continue;
        const std::u16string_view component = name.substr(start, i - start);
        if (component.empty() || component == u"." || component == u"..") return false;
        start = i + 1;
    }
    return true;
}

std::vector<ZuFile> ZuFile::DefaultTivraFolders() {
    std::vector<ZuFile> folders;
    ZuFile application;
    if (application.SetToApplicationFolder() == kMacNoError) folders.push_back(application);
    for (const uint16_t domain : {kMacUserDomain, kMacLocalDomain, kMacNetworkDomain}) {
        ZuFile folder;
        if (FindSpecialFolder(domain, kMacPreferencesFolder, false, folder.PathBuffer()) == kMacNoError ||
            FindSpecialFolder(domain, kMacDocumentsFolder, false, folder.PathBuffer()) == kMacNoError) {
            folders.push_back(folder);
        }
    }
    return folders;
}

MacStatus ZuFile::ResolveTivraFile(std::u16string_view name) {
    if (!IsPlainTivraName(name)) return kMacBadName;
    std::u16string base(Path());
    if (!base.empty() && !IsSeparator(base.back())) base.push_back('\\');
    base.append(kTivraFolder);
    std::string basePosix;
    if (WinPathToPosix(base, basePosix) != 0) return kMacFileNotFound;
    const std::string realBase = RealPath(basePosix);
    if (realBase.empty()) return kMacFileNotFound;
    std::string relative;
    for (char16_t c : name) {
        if (IsSeparator(c)) {
            relative.push_back('/');
        } else if (c < 0x80) {
            relative.push_back(static_cast<char>(c));
        } else {
            // Other units go through the stand-in's own mapping, one component at a time.
            relative.clear();
            break;
        }
    }
    std::string candidate;
    if (relative.empty()) {
        std::u16string whole = base + u"\\" + std::u16string(name);
        if (WinPathToPosix(whole, candidate) != 0) return kMacFileNotFound;
    } else {
        candidate = realBase + "/" + relative;
    }
    const std::string real = RealPath(candidate);
    if (real.empty()) return kMacFileNotFound;
    if (real.size() <= realBase.size() + 1 || real.compare(0, realBase.size(), realBase) != 0 ||
        real[realBase.size()] != '/') {
        return kMacFileNotFound;
    }
    struct stat info {};
    if (stat(real.c_str(), &info) != 0) return kMacFileNotFound;
    if (!S_ISREG(info.st_mode)) return kMacNotAFile;
    // The path as named (it was checked through the links above).
    std::u16string windows = base + u"\\";
    for (char16_t c : name) windows.push_back(IsSeparator(c) ? u'\\' : c);
    if (windows.size() >= kMacPathCapacity) return kMacFileNotFound;
    windows.copy(path_, windows.size());
    path_[windows.size()] = 0;
    return kMacNoError;
}

MacStatus ZuFile::FindTivraFile(std::u16string_view name, ZuFile& found, const ZuTivraFolderProvider& folders) {
    if (!IsPlainTivraName(name)) return kMacBadName;
    const std::vector<ZuFile> list = folders ? folders() : DefaultTivraFolders();
    MacStatus last = kMacFileNotFound;
    for (const ZuFile& folder : list) {
        ZuFile candidate;
        candidate.Assign(folder);
        const MacStatus status = candidate.ResolveTivraFile(name);
        if (status == kMacNoError) {
            found.Assign(candidate);
            return kMacNoError;
        }
        last = status;
    }
    return last;
}
