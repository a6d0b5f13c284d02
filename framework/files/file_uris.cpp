// File URIs, path text kinds and URL parts.
#include "framework/files/file_uris.h"

#include "framework/files/mac_files.h"
#include "framework/files/path_resolution.h"
#include "framework/files/zu_file.h"
#include "framework/text/char_classes.h"
#include "host/core/host.h"
#include "host/files/file_uri_utils.h"
#include "host/core/unicode_class.h"
#include "host/win/win_shell.h"

namespace {

// Decides what kind of name a text is and converts between text, host URIs and Windows paths.
// MakeURIFromText sorts its input with HasURIScheme, then IsSlashPathText, then IsWindowsRelative,
// builds one path and hands it to SetURIFromPath; FileURIToPath goes the other way. The
// classifiers rest on FindURIScheme and FindPathSeparators, so a change to either shifts which
// branch a text takes. Further functions take URLs apart or ask the host about the file behind a
// URI.
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsSchemeUnit(char16_t c) { return IsAsciiLetter(c) || c == u'+' || c == u'-' || c == u'.'; }

// Gives 0 to 15, or -1 for a unit that is no hexadecimal digit; PercentDecodeUtf16 tests the sign
// before it computes with the value.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool HasDriveColon(std::u16string_view text) { return text.size() > 2 && text[1] == u':'; }

// More than three units, `:` second and a separator third: C:\... or C:/...
bool IsDriveRooted(std::u16string_view text) { return text.size() > 3 && text[1] == u':' && IsSeparator(text[2]); }

// Relative in Windows terms: no \ and no drive colon, or neither rooted by a separator nor
// by a drive.
bool IsWindowsRelative(std::u16string_view text) {
    bool windowsSeparator = text.find(u'\\') != std::u16string_view::npos || HasDriveColon(text);
    return !windowsSeparator || (!IsSeparator(text[0]) && !IsDriveRooted(text));
}

// The base's folder (the base when it is a folder, else its parent) with a `/` after it
// unless it is empty or already ends in a separator.
AString BaseFolderPrefix(const ZuFile* base) {
    if (base == nullptr) return {};
    ZuFile folder;
    if (IsFolder(base->Path())) {
        folder.Assign(*base);
    } else {
        // A parent that cannot be normalised keeps the full path it was given.
        (void)folder.SetToParentOf(*base);
    }
    AString prefix(folder.Path());
    if (!prefix.empty() && !IsSeparator(prefix.back())) prefix += u'/';
    return prefix;
}

AString ProfileFolder() {
    char16_t profile[kMacPathCapacity] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, profile))) return {};
    return AString(profile);
}

}  // namespace

std::u16string_view FindURIScheme(std::u16string_view text) {
    if (text.size() < 3 || !IsAsciiLetter(text[0])) return {};
    // Starting at the third unit keeps drive letters out: in C:/x the unit at index 2 is /, which
    // is no scheme unit, so the loop returns at once.
    std::size_t colon = 2;
    while (colon < text.size() && text[colon] != u':') {
        if (!IsSchemeUnit(text[colon])) return {};
        ++colon;
    }
    // The third unit must belong to the scheme: a1: and ab: are too short.
    if (colon == text.size() || colon == 2) return {};
    std::u16string_view rest = text.substr(colon + 1);
    if (rest.empty() || rest.starts_with(u"//") || rest[0] == u'?' || rest[0] == u'#') return text.substr(0, colon);
    // The shape the framework writes for a drive path, file:C:/..., is a URI, not a colon path.
    if (text.substr(0, colon) == u"file" && rest.size() >= 2 && IsAsciiLetter(rest[0]) && rest[1] == u':')
        return text.substr(0, colon);
    // The first / or : after the scheme decides. abc:d/e stops at the / and is a URI;
    // Disk:Folder:File stops at a colon and Disk:File finds neither, so both stay colon paths.
    std::size_t stop = rest.find_first_of(u"/:");
    if (stop == std::u16string_view::npos || rest[stop] == u':') return {};
    return text.substr(0, colon);
}

bool HasURIScheme(std::u16string_view text) { return !FindURIScheme(text).empty(); }

bool FindPathSeparators(std::u16string_view text, std::size_t* firstSlash, std::size_t* firstWindowsSeparator) {
    std::size_t slash = text.find(u'/');
    std::size_t windows = text.find(u'\\');
    if (HasDriveColon(text) && (windows == std::u16string_view::npos || windows > 1)) windows = 1;
    if (firstSlash != nullptr) *firstSlash = slash;
    if (firstWindowsSeparator != nullptr) *firstWindowsSeparator = windows;
    return slash != std::u16string_view::npos || windows != std::u16string_view::npos;
}

bool IsSlashPathText(std::u16string_view text, bool* hasWindowsSeparator) {
    // Set ahead of the early return, so the caller's flag has a value for empty text too.
    if (hasWindowsSeparator != nullptr) *hasWindowsSeparator = false;
    std::size_t slash = 0, windows = 0;
    if (text.empty() || !FindPathSeparators(text, &slash, &windows)) return false;
    if (hasWindowsSeparator != nullptr) *hasWindowsSeparator = windows != std::u16string_view::npos;
    // A leading / or ~/ settles the matter whatever follows: /a\b is a slash path although it
    // holds a \.
    if (text[0] == u'/' || (text.size() >= 2 && text[0] == u'~' && text[1] == u'/')) return true;
    return slash != std::u16string_view::npos && (windows == std::u16string_view::npos || slash < windows) &&
           !HasURIScheme(text);
}

bool IsRelativePathText(std::u16string_view text) {
    if (text.empty()) return true;
    if (IsSlashPathText(text, nullptr)) return text[0] != u'/';
    if (IsSeparator(text[0]) || IsDriveRooted(text)) return false;
    return !HasURIScheme(text);
}

bool IsFileURI(const URI& uri) { return uri.GetComponent(kURIScheme) == u"file"; }

void MakeURIFromText(URI& uri, std::u16string_view text, bool trailingSlash, const ZuFile* base) {
    while (!text.empty() && UnicodeClass::IsWhiteSpace(text.back())) text.remove_suffix(1);
    if (text.empty()) {
        uri.ClearURI();
        return;
    }
    // URI text must leave here. Further down IsSlashPathText refuses it, and it would be appended
    // to the base's folder like a plain name.
    if (HasURIScheme(text)) {
        AString repaired(text);
        if (repaired.size() > 7 && repaired.starts_with(u"file:/")) {
            if (repaired.size() > 9 && repaired.starts_with(u"file:///") && IsAsciiLetter(repaired[8]) &&
                repaired[9] == u':') {
                repaired.erase(5, 3);
            } else if (IsAsciiLetter(repaired[6]) && repaired[7] == u':') {
                repaired.erase(5, 1);
            }
        }
        uri.SetURIW(repaired);
        return;
    }
    AString path;
    if (IsSlashPathText(text, nullptr)) {
        if (text.starts_with(u"~/")) {
            path = ProfileFolder();
            // Cutting only the ~ keeps the / behind it as the separator after the profile folder.
            path.append(text.substr(1));
        } else if (text[0] == u'/') {
            path.assign(text);
        } else {
            path = BaseFolderPrefix(base);
            path.append(text);
        }
    } else {
        // C:\a and \a are rooted and skip the base; a\b and a plain name get the base's folder in
        // front.
        if (base != nullptr && IsWindowsRelative(text)) path = BaseFolderPrefix(base);
        path.append(text);
    }
    if (trailingSlash && !path.empty() && !IsSeparator(path.back())) path += u'/';
    SetURIFromPath(uri, path);
}

void SetURIFromPath(URI& uri, AString& path) {
    uri.ClearURI();
    uri.SetComponent(kURIScheme, u"file");
    std::size_t pathStart = 0;
    if (path.starts_with(u"\\\\")) {
        std::size_t serverEnd = path.find(u'\\', 2);
        if (serverEnd == AString::npos) serverEnd = path.size();
        uri.SetComponent(kURIAuthority, std::u16string_view(path).substr(2, serverEnd - 2));
        pathStart = serverEnd;
    }
    // The swap works in place and leaves the length alone, so pathStart still holds afterwards.
    for (char16_t& c : path)
        if (c == u'\\') c = u'/';
    uri.SetComponent(kURIPath, std::u16string_view(path).substr(pathStart));
}

AString FileURIToPath(const URI& uri) {
    AString path = uri.GetComponent(kURIPath);
    // The authority server and the path /share/a join to \\server/share/a; the loop below turns
    // the remaining / units.
    if (uri.HasComponent(kURIAuthority) && path.starts_with(u"/")) path = u"\\\\" + uri.GetComponent(kURIAuthority) + path;
    for (char16_t& c : path)
        if (c == u'/') c = u'\\';
    return path;
}

MacStatus FileURIToZuFile(const URI& uri, ZuFile& file) {
    // Cleared before the scheme check, so a refused URI cannot leave an earlier file in the spec.
    file.Clear();
    if (!IsFileURI(uri)) return kMacPermissionRefused;
    return file.SetPath(FileURIToPath(uri));
}

bool URIToPathOrText(const URI& uri, ustring& text) {
    if (IsFileURI(uri)) {
        text = FileURIToPath(uri);
        return true;
    }
    URIToDecodedText(uri, text);
    return false;
}

void URIToDecodedText(const URI& uri, ustring& text) {
    text.clear();
    if (!uri.HasComponent(kURIScheme)) return;
    text = PercentDecodeUtf16(uri.GetURIW().View());
}

AString PercentDecodeUtf16(std::u16string_view text) {
    AString out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so the % of 100% is copied as it is. %41 gives 4 *
        // 16 + 1 = 65, the letter A.
        if (text[i] == u'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            auto unit = static_cast<char16_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            if (!UCharIsIgnored(unit)) out += unit;
            // Skips the two digits even when the decoded unit was dropped.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void ResolveFileURI(URI& uri) {
    if (!IsFileURI(uri)) return;
    char16_t path[kMacPathCapacity];
    // Both steps work on the local buffer, and the URI is written only after the second has
    // succeeded.
    if (ResolvePathTextInto(path, FileURIToPath(uri), nullptr) != kMacNoError) return;
    if (ResolveMacPath(path, nullptr, nullptr) != kMacNoError) return;
    AString resolved(path);
    SetURIFromPath(uri, resolved);
}

bool URIFileExists(const URI& uri, uint8_t* locked) {
    IDFile file;
    if (!URIToIDFile(uri, file)) return false;
    AFile item(file);
    if (!item.Exists()) return false;
    if (locked != nullptr) {
        uint8_t value = 0;
        item.GetAttribute(AFile::kLocked, value);
        *locked = value;
    }
    return true;
}

bool URIToIDFile(const URI& uri, IDFile& file) {
    InterfacePtr<IFileURIUtils> utils(UtilsBoss::QueryUtils<IFileURIUtils>());
    return utils && utils->URIToIDFile(uri, file);
}

bool IDFileToURI(const IDFile& file, URI& uri) {
    InterfacePtr<IFileURIUtils> utils(UtilsBoss::QueryUtils<IFileURIUtils>());
    return utils && utils->IDFileToURI(file, uri);
}

bool ColonPathToWindowsPath(ustring& text) {
    if (text.empty() || !IsRelativePathText(text)) return false;
    std::size_t colon = text.find(u':');
    // A colon at index 1 marks a drive letter, and text without a colon has nothing to rewrite.
    if (colon == ustring::npos || colon == 1) return false;
    AString out;
    // A name before the first colon becomes a rooted first folder; a leading colon leaves the
    // result relative.
    if (colon >= 2) out = u"\\" + text.substr(0, colon) + u"\\";
    bool componentStart = true;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] != u':') {
            out += text[i];
            componentStart = false;
        } else if (componentStart) {
            // A colon with no name in front of it climbs one folder: ::a:b gives ..\a\b.
            out += u"..\\";
        } else {
            out += u'\\';
            componentStart = true;
        }
    }
    text = out;
    return true;
}

void GetTransferURL(const URI& uri, std::string& url) {
    std::string text = uri.GetURI();
    url.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the upper-case spelling matches: a%2Bb gives a+b, while %2b is copied. Near the end
        // compare sees fewer than three units and reports a difference.
        if (text.compare(i, 3, "%2B") == 0) {
            url += '+';
            i += 2;
        } else {
            url += text[i];
        }
    }
}

AString GetURIHostName(const URI& uri) {
    AString host = uri.GetComponent(kURIAuthority);
    // Searching backwards, a colon met before any dot starts the port, so host:80 gives host.
    for (std::size_t i = host.size(); i > 0; --i) {
        if (host[i - 1] == u'.') break;
        if (host[i - 1] == u':') {
            host.erase(i - 1);
            break;
        }
    }
    for (std::size_t i = 0; i < host.size(); ++i) {
        if (host[i] == u'.') break;
        if (host[i] == u'@') {
            host.erase(0, i + 1);
            break;
        }
    }
    return host;
}

void MakeFileURIFromURL(const URI& uri, URI& fileURI) {
    if (IsFileURI(uri)) {
        fileURI = uri;
        return;
    }
    AString path = u"/" + GetURIHostName(uri) + uri.GetComponent(kURIPath);
    if (path.ends_with(u'/')) path.pop_back();
    fileURI.ClearURI();
    fileURI.SetComponent(kURIScheme, u"file");
    fileURI.SetComponent(kURIPath, path);
}

std::vector<AString> SplitURIPath(const URI& uri) {
    AString path = uri.GetComponent(kURIPath);
    std::vector<AString> components;
    if (path.empty()) return components;
    // A leading / opens the first component instead of closing an empty one, so the path / alone
    // gives a single empty component.
    std::size_t start = path[0] == u'/' ? 1 : 0;
    for (;;) {
        std::size_t slash = path.find(u'/', start);
        components.push_back(path.substr(start, slash == AString::npos ? AString::npos : slash - start));
        if (slash == AString::npos) return components;
        start = slash + 1;
    }
}

AString GetURILeafName(const URI& uri) {
    AString path = uri.GetComponent(kURIPath);
    // A path that ends in / gives an empty name, and a path without any / is its own leaf.
    std::size_t slash = path.rfind(u'/');
    return slash == AString::npos ? path : path.substr(slash + 1);
}

bool URIPathEndsWithSlash(const URI& uri) {
    AString path = uri.GetComponent(kURIPath);
    return !path.empty() && path.back() == u'/';
}

AString GetURIQuery(const URI& uri) { return uri.GetComponent(kURIQuery); }
