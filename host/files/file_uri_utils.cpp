// The file utility on the utils boss.
#include "host/files/file_uri_utils.h"

#include "host/core/host.h"
#include "host/win/win_paths.h"

namespace {

// Converts between the Windows path in an IDFile and a file URI, in both directions. Each
// direction completes the path through FullWinPath and swaps the slashes; escaping is left to URI,
// whose authority and path components hold decoded text. Static initialisers at the end register
// the implementation and add it to kUtilsBoss, so nothing here is called by name.
bool IsDriveStart(std::u16string_view text) {
    return text.size() >= 2 && text[1] == u':' &&
           ((text[0] >= u'a' && text[0] <= u'z') || (text[0] >= u'A' && text[0] <= u'Z'));
}

std::u16string Backslashed(std::u16string text) {
    for (char16_t& c : text)
        if (c == u'/') c = u'\\';
    return text;
}

// Setting bit 0x20 folds ASCII capitals, so `FILE` matches too.
bool IsFileScheme(const AString& scheme) {
    if (scheme.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if ((scheme[i] | 0x20) != u"file"[i]) return false;
    return true;
}

class FileURIUtils : public CPMUnknown<IFileURIUtils> {
public:
    explicit FileURIUtils(IPMUnknown* boss) : CPMUnknown(boss) {}

    bool IDFileToURI(const IDFile& file, URI& uri) const override {
        uri.ClearURI();
        if (file.IsEmpty()) return false;
        std::u16string path;
        if (FullWinPath(file.GetTString(), path) != ERROR_SUCCESS) return false;
        uri.SetComponent(kURIScheme, u"file");
        if (path.starts_with(u"\\\\")) {
            // For `\\srv\share\a` the search from index 2 stops at 5: the authority is `srv` and
            // the path `\share\a`. Without a further separator the count is clamped to the rest of
            // the text and the path becomes `/`.
            std::size_t serverEnd = path.find(u'\\', 2);
            uri.SetComponent(kURIAuthority, std::u16string_view(path).substr(2, serverEnd - 2));
            path = serverEnd == std::u16string::npos ? std::u16string(u"/") : path.substr(serverEnd);
        }
        for (char16_t& c : path)
            if (c == u'\\') c = u'/';
        uri.SetComponent(kURIPath, path);
        return true;
    }

    bool URIToIDFile(const URI& uri, IDFile& file) const override {
        if (!IsFileScheme(uri.GetComponent(kURIScheme))) return false;
        AString authority = uri.GetComponent(kURIAuthority);
        AString path = uri.GetComponent(kURIPath);
        if (authority == u"localhost") authority.clear();
        std::u16string text;
        if (!authority.empty()) {
            // A server alone, with no share after it, names no file.
            if (path.size() <= 1) return false;
            text = u"\\\\" + authority + Backslashed(path[0] == u'/' ? path : u"/" + path);
        } else if (path.size() >= 3 && path[0] == u'/' && IsDriveStart(std::u16string_view(path).substr(1))) {
            // Drops the slash before the drive: `/C:/a` becomes `C:\a`.
            text = Backslashed(path.substr(1));
        } else if (IsDriveStart(path) || path.starts_with(u"/")) {
            text = Backslashed(path);
        } else {
            return false;
        }
        std::u16string full;
        if (FullWinPath(text, full) != ERROR_SUCCESS) return false;
        file.SetTString(full);
        return true;
    }
};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(FileURIUtils, kFileURIUtilsImpl)

namespace {

// The constant exists for its initialiser, which adds the definition as the program loads.
const bool gFileURIUtilsAdded = [] {
    HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss, {{IFileURIUtils::kIID, kFileURIUtilsImpl}}});
    return true;
}();

}  // namespace
