// Paths in the downloads folder.
#include "framework/net/download_paths.h"

#include <algorithm>

#include "framework/files/file_uris.h"
#include "framework/files/zu_file.h"
#include "host/core/unicode_class.h"

namespace {

// Both limits count UTF-16 units. SanitizeFileName applies the lower one once a name has changed:
// 252 clean units stay as they are, but the same name with one `:` in it is cut to 249.
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kLongestChangedName = 249;

bool IsWhiteSpaceUnit(char16_t unit) { return UnicodeClass::IsWhiteSpace(unit); }

// Only ASCII a-z is folded; other units pass through. StartsWithNoCase folds the name but not the
// prefix, so a prefix must be given in capitals.
char16_t Upper(char16_t unit) { return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit; }

bool StartsWithNoCase(const AString& name, std::u16string_view prefix) {
    if (name.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Upper(name[i]) != prefix[i]) return false;
    return true;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, alone or before a `.`, name devices on Windows.
bool IsDeviceName(const AString& name) {
    // A match means at least three units, so name[3] is read only when a fourth exists. `nul.txt`
    // matches here, `null` does not.
    for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL"})
        if (StartsWithNoCase(name, device) && (name.size() == 3 || name[3] == u'.')) return true;
    // The port digit must end the name or stand before a `.`: `com1.txt` is a device name, `COM10`
    // is not, as its fifth unit is `0`.
    for (std::u16string_view port : {u"COM", u"LPT"})
        if (StartsWithNoCase(name, port) && name.size() >= 4 && name[3] >= u'1' && name[3] <= u'9' &&
            (name.size() == 4 || name[4] == u'.'))
            return true;
    return false;
}

// True when it changed the name.
bool GuardDeviceName(AString& name) {
    if (!IsDeviceName(name)) return false;
    // Index 2 exists because every device name has at least three units. `con.txt` becomes
    // `co#.txt`, which no longer matches.
    name[2] = u'#';
    return true;
}

// Returns true when it cut something. A name made only of dots and blanks ends up empty.
bool TrimTrailingDotsAndWhiteSpace(AString& name) {
    std::size_t end = name.size();
    while (end > 0 && (name[end - 1] == u'.' || IsWhiteSpaceUnit(name[end - 1]))) --end;
    if (end == name.size()) return false;
    name.erase(end);
    return true;
}

AString Base36(uint32_t value) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    AString digits;
    // The lowest digit comes out first, so each is put in front: 36 gives `0`, then `10`. The test
    // at the end makes 0 yield `0` rather than an empty text.
    do {
        digits.insert(digits.begin(), kDigits[value % 36]);
        value /= 36;
    } while (value != 0);
    return digits;
}

}  // namespace

void HashAStringFNV(uint32_t& state, const AString& text) {
    // The state carries over between calls, so hashing two texts in turn equals hashing them
    // joined.
    for (char16_t unit : text) state = (state ^ unit) * 16777619u;
}

void SanitizeFileName(AString& name, bool* changed) {
    bool was = false;
    // Leading blanks go first, as they would hide a device name such as ` CON` from the check
    // below.
    std::size_t start = 0;
    while (start < name.size() && IsWhiteSpaceUnit(name[start])) ++start;
    if (start > 0) {
        name.erase(0, start);
        was = true;
    }
    for (char16_t& unit : name) {
        if (unit < 32 || std::u16string_view(u"\"*/:<>?\\|").find(unit) != std::u16string_view::npos) {
            unit = u'#';
            was = true;
        }
    }
    // The call stands left of `||` so that it runs even when the name has already changed.
    was = GuardDeviceName(name) || was;
    was = TrimTrailingDotsAndWhiteSpace(name) || was;
    if (name.size() > kLongestName || (was && name.size() > kLongestChangedName)) {
        name.erase(kLongestChangedName);
        was = true;
    }
    // Trimming and cutting can leave a trailing dot or blank, or bare a device name ("CON "),
    // which Windows would read as another name.
    was = TrimTrailingDotsAndWhiteSpace(name) || was;
    was = GuardDeviceName(name) || was;
    if (changed != nullptr) *changed = was;
}

void AppendQueryHashToLeaf(AString& leaf, const AString& query) {
    uint32_t hash = 0;
    // The hash is taken before the leaf is sanitised: `a:b` and `a*b` both become `a#b`, and their
    // hashes keep them apart.
    HashAStringFNV(hash, leaf);
    if (!query.empty()) HashAStringFNV(hash, query);
    bool changed = false;
    SanitizeFileName(leaf, &changed);
    // A leaf that was already acceptable and has no query keeps its plain name.
    if (query.empty() && !changed) return;
    const AString digits = Base36(hash);
    const std::size_t lastDot = leaf.rfind(u'.');
    if (lastDot == AString::npos) {
        leaf += u'.' + digits;
    } else if (lastDot == 0) {
        leaf.insert(0, digits);
    } else {
        leaf.insert(lastDot, u'.' + digits);
    }
    // Digits in front of an extension can spell a device name (CON.png).
    GuardDeviceName(leaf);
}

// The file is built up step by step, so after a result other than 0 it may hold only the folder or
// part of the path.
int16_t DownloadPathForURL(AFile& file, const URI& uri, bool ignoreQuery, const ZuFile* folder, int32_t depth) {
    if (folder == nullptr) return kDownloadPathNoFolder;
    if (URIPathEndsWithSlash(uri)) return kDownloadPathIsFolder;
    IDFile folderFile;
    folder->GetIDFile(folderFile);
    file.SetIDFile(folderFile);
    if (!file.HasValidPath()) return kDownloadPathInvalid;
    const std::vector<AString> components = SplitURIPath(uri);
    if (components.empty()) return kDownloadPathInvalid;
    if (depth > 0) {
        AString host = GetURIHostName(uri);
        SanitizeFileName(host, nullptr);
        if (!file.AppendName(host)) return kDownloadPathInvalid;
        // The second bound keeps the leaf out of the folders. With depth 3, `/a/b/c/d.jpg` goes to
        // host, `a`, `b`, `d.jpg`; with depth 5, `/d.jpg` gets only the host folder.
        for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(depth) && i + 1 < components.size(); ++i) {
            AString name = components[i];
            SanitizeFileName(name, nullptr);
            if (!file.AppendName(name)) return kDownloadPathInvalid;
        }
    }
    AString leaf = components.back();
    AppendQueryHashToLeaf(leaf, ignoreQuery ? AString() : GetURIQuery(uri));
    if (!file.AppendName(leaf)) return kDownloadPathInvalid;
    return 0;
}
