// File URIs and path text: classifying text that names a file or a URL, turning it into a
// host URI, turning file URIs back into Windows paths, and taking URLs apart.
//
// The framework writes file URIs in one shape: scheme "file", the path with `/` separators,
// a drive path without a leading slash (file:C:/folder/name) and a UNC path with its server
// as authority (file://server/share/name). A file URI is one whose scheme is exactly "file".
// Classifiers and converters report nothing: they return false, an empty result or leave the
// URI unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/base/mac_status.h"
#include "framework/text/ustring.h"
#include "host/files/id_file.h"
#include "host/files/uri.h"

class ZuFile;

// The scheme at the start of the text, or an empty view. A scheme starts with an ASCII
// letter; its second unit may be anything but the third and later must be ASCII letters, `+`,
// `-` or `.` up to the `:` (so C:\x, C:/x and two-unit schemes are no schemes). After the `:`
// must come `//`, nothing, `?`, `#`, or text with a `/` before any further `:` (so a colon
// path such as Disk:Folder:File is no URI). The framework's own shape of a drive's file URI,
// file:C:/..., is a URI too.
std::u16string_view FindURIScheme(std::u16string_view text);
bool HasURIScheme(std::u16string_view text);
// The first `/` and the first `\` or drive colon (the second unit when it is `:` and the text
// has more than two units); npos when absent. Either out may be null; true when either exists.
bool FindPathSeparators(std::u16string_view text, std::size_t* firstSlash, std::size_t* firstWindowsSeparator);
// A slash path: text that starts with / or ~/, or whose first / comes before any \ or drive
// colon, and that is no URI text. hasWindowsSeparator (may be null) tells whether a \ or a
// drive colon exists.
bool IsSlashPathText(std::u16string_view text, bool* hasWindowsSeparator);
// True for empty text, relative slash paths (a/b, ~/a) and relative Windows paths; false for
// rooted paths (/a, \a, C:\a, C:/a) and URI text.
bool IsRelativePathText(std::u16string_view text);
bool IsFileURI(const URI& uri);

// The URI that text names, trailing white space dropped (none left: the URI is cleared): URI
// text as it is (file:///C: and file:/C: written file:C:); ~/... in the user's profile folder;
// a relative path after the base's folder (the base when it is a folder, else its parent);
// anything else as it is. With trailingSlash a built path gets a final `/`. Only whether the
// base is a folder is looked up on disk; `..` stays as written.
void MakeURIFromText(URI& uri, std::u16string_view text, bool trailingSlash, const ZuFile* base);
// The file URI of a Windows path: \\server\... gives the server as authority. Every `\`
// becomes `/`, also in the given string.
void SetURIFromPath(URI& uri, AString& path);
// The Windows path of a file URI: the authority in front as \\server when there is one.
AString FileURIToPath(const URI& uri);
// The spec cleared, then kMacPermissionRefused for a URI that is not a file URI, else
// ZuFile::SetPath of its path.
[[nodiscard]] MacStatus FileURIToZuFile(const URI& uri, ZuFile& file);
// A file URI's path and true; any other URI's decoded text and false.
bool URIToPathOrText(const URI& uri, ustring& text);
// The whole URI text with %XX escapes decoded (PercentDecodeUtf16); empty without a scheme.
void URIToDecodedText(const URI& uri, ustring& text);
// Each % and two hexadecimal digits becomes the one unit of that value (escapes are not read
// as UTF-8); a decoded unit that UCharIsIgnored calls ignorable is dropped; a % without two
// digits stays.
AString PercentDecodeUtf16(std::u16string_view text);
// A file URI resolved on disk (ResolvePathTextInto, then shortcuts followed); left unchanged
// when resolution fails and for other URIs.
void ResolveFileURI(URI& uri);
// True when the host file utility makes a file of the URI and it exists; then locked (may be
// null) gets its read-only attribute.
bool URIFileExists(const URI& uri, uint8_t* locked);
// The host file utility (interface 90628 on the utils boss): false without a running host or
// when it makes no file of the URI.
bool URIToIDFile(const URI& uri, IDFile& file);
bool IDFileToURI(const IDFile& file, URI& uri);
// A relative colon path (Disk:Folder::File) rewritten as a Windows path (\Disk\Folder\..\File;
// :Folder:File gives Folder\File); false, the text unchanged, for any other text (C:Folder
// has a drive letter).
bool ColonPathToWindowsPath(ustring& text);

// The URI's text with every %2B turned into +.
void GetTransferURL(const URI& uri, std::string& url);
// The authority without a user part (up to an at sign) and without a port; a dot met first
// ends either cut (user.name@host and host:80.x stay whole).
AString GetURIHostName(const URI& uri);
// A file URI is copied; any other gives file:/ + host name + path, one final / removed.
void MakeFileURIFromURL(const URI& uri, URI& fileURI);
// The path cut at each `/` after the first unit: /a//b/ gives a, "", b, "".
std::vector<AString> SplitURIPath(const URI& uri);
AString GetURILeafName(const URI& uri);
bool URIPathEndsWithSlash(const URI& uri);
AString GetURIQuery(const URI& uri);
