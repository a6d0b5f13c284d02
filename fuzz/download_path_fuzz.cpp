// URL text of any bytes through DownloadPathForURL, at every kind of depth, with and without
// the query: a path that comes out lies inside the downloads folder, as a full path that
// nothing resolves further, made of names Windows takes that are neither `.`, `..` nor a
// device name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/files/zu_file.h"
#include "framework/net/download_paths.h"
#include "host/files/id_file.h"
#include "host/files/uri.h"
#include "host/win/win_paths.h"

namespace {

const ZuFile& Folder() {
    static const ZuFile folder = [] {
        ZuFile file;
        // The folder need not exist: only its path is used.
        (void)file.SetPath(u"C:\\vc-downloads-fuzz");
        return file;
    }();
    return folder;
}

bool IsDeviceName(std::u16string_view name) {
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    std::u16string base;
    for (char16_t c : name.substr(0, name.find(u'.'))) base += upper(c);
    if (base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL") return true;
    return base.size() == 4 && (base.starts_with(u"COM") || base.starts_with(u"LPT")) && base[3] >= u'1' &&
           base[3] <= u'9';
}

void Check(const URI& uri, bool ignoreQuery, int32_t depth) {
    AFile file;
    if (DownloadPathForURL(file, uri, ignoreQuery, &Folder(), depth) != 0) return;
    const std::u16string path = file.GetIDFile().GetTString();
    const std::u16string folder = std::u16string(Folder().Path()) + u"\\";
    if (!path.starts_with(folder) || path.size() == folder.size()) std::abort();
    std::u16string full;
    if (FullWinPath(path, full) != 0 || full != path) std::abort();
    std::u16string_view rest = std::u16string_view(path).substr(folder.size());
    for (;;) {
        const std::size_t separator = rest.find(u'\\');
        const std::u16string_view name = rest.substr(0, separator);
        if (name.empty() || name == u"." || name == u".." || CheckWindowsName(name) != 0 || IsDeviceName(name) ||
            name.back() == u'.' || name.back() == u' ')
            std::abort();
        if (separator == std::u16string_view::npos) break;
        rest.remove_prefix(separator + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int32_t depth = static_cast<int8_t>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    URI uri;
    uri.SetURI(text);
    for (bool ignoreQuery : {false, true}) {
        Check(uri, ignoreQuery, depth);
        Check(uri, ignoreQuery, 3);
    }
    return 0;
}
