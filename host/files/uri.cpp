// Parsing and writing URI text.
#include "host/files/uri.h"

namespace {

// Splits URI text into five components and joins them again. SetURI cuts the scheme, authority,
// fragment and query off in turn and leaves the path; Decode and Encode are applied to the
// authority and path alone. GetURI builds on GetURIW and then escapes what is not ASCII, so both
// forms share one set of rules.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (IsAsciiDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes become their bytes, read as UTF-8; a % without two digits stays.
std::u16string Decode(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound requires both digits to be present, so a `%4` at the end stays as written.
        // `%2F` gives 2 * 16 + 15 = 47, a slash.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    // Converted once at the end, since one character may be spread over several escapes, as in
    // `%C3%A9`.
    return host_text::Utf8ToUtf16(bytes);
}

// The test against 0x80 must come before the cast: narrowed to a char, U+0141 would become 0x41
// and pass as the letter A.
bool IsUnreservedOrSubDelim(char16_t c) {
    return (c < 0x80 && (IsAsciiLetter(static_cast<char>(c)) || IsAsciiDigit(static_cast<char>(c)))) ||
           std::u16string_view(u"-._~!$&'()*+,;=").find(c) != std::u16string_view::npos;
}

// `?`, `#` and `%` are not kept, so one that belongs to the path is escaped and does not read back
// as a separator or an escape.
bool KeptInPath(char16_t c) { return IsUnreservedOrSubDelim(c) || c == u':' || c == u'@' || c == u'/'; }
bool KeptInAuthority(char16_t c) { return IsUnreservedOrSubDelim(c) || c == u':' || c == u'@' || c == u'[' || c == u']'; }

// Escapes what the component may not hold; with wide, characters beyond ASCII stay as they are.
std::u16string Encode(std::u16string_view text, bool (*kept)(char16_t), bool wide) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (kept(c) || (wide && c >= 0x80)) {
            out += c;
            continue;
        }
        // A high surrogate is converted together with the unit after it, so the pair becomes one
        // UTF-8 sequence and not two broken halves.
        std::size_t length = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() ? 2 : 1;
        for (unsigned char byte : host_text::Utf16ToUtf8(text.substr(i, length))) {
            out += u'%';
            out += static_cast<char16_t>(kHex[byte >> 4]);
            out += static_cast<char16_t>(kHex[byte & 15]);
        }
        // The loop's own increment steps over the last unit.
        i += length - 1;
    }
    return out;
}

}  // namespace

bool URI::HasComponent(URIComponent component) const {
    return component >= kURIScheme && component <= kURIFragment && !components_[component].empty();
}

AString URI::GetComponent(URIComponent component) const {
    return component >= kURIScheme && component <= kURIFragment ? components_[component] : AString();
}

void URI::SetComponent(URIComponent component, std::u16string_view text) {
    if (component >= kURIScheme && component <= kURIFragment) components_[component] = text;
}

void URI::SetURI(std::string_view text) {
    ClearURI();
    std::size_t end = text.find_first_of(":/?#");
    // The first delimiter must be the colon, so `a/b:c` has no scheme. A bare `C:/a` does parse
    // with the scheme `C`; in `file:C:/a` the search stops at the first colon and the drive stays
    // in the path.
    if (end != std::string_view::npos && end > 0 && text[end] == ':' && IsAsciiLetter(text[0])) {
        std::string_view scheme = text.substr(0, end);
        bool valid = true;
        for (char c : scheme) valid = valid && (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.');
        if (valid) {
            components_[kURIScheme] = host_text::Utf8ToUtf16(scheme);
            text.remove_prefix(end + 1);
        }
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        std::size_t stop = text.find_first_of("/?#");
        components_[kURIAuthority] = Decode(text.substr(0, stop));
        text.remove_prefix(stop == std::string_view::npos ? text.size() : stop);
    }
    // The fragment is cut before the query is looked for, so a `?` after the `#` stays in the
    // fragment.
    std::size_t fragment = text.find('#');
    if (fragment != std::string_view::npos) {
        components_[kURIFragment] = host_text::Utf8ToUtf16(text.substr(fragment + 1));
        text = text.substr(0, fragment);
    }
    std::size_t query = text.find('?');
    if (query != std::string_view::npos) {
        components_[kURIQuery] = host_text::Utf8ToUtf16(text.substr(query + 1));
        text = text.substr(0, query);
    }
    components_[kURIPath] = Decode(text);
}

void URI::SetURIW(std::u16string_view text) { SetURI(host_text::Utf16ToUtf8(text)); }

WideString URI::GetURIW() const {
    const std::u16string& path = components_[kURIPath];
    std::u16string out;
    if (!components_[kURIScheme].empty()) out += components_[kURIScheme] + u":";
    bool withAuthority = !components_[kURIAuthority].empty() || path.starts_with(u"//");
    if (withAuthority) out += u"//" + Encode(components_[kURIAuthority], KeptInAuthority, true);
    // Without this slash a relative path would run into the authority.
    if (withAuthority && !path.empty() && path[0] != u'/') out += u'/';
    out += Encode(path, KeptInPath, true);
    if (!components_[kURIQuery].empty()) out += u"?" + components_[kURIQuery];
    if (!components_[kURIFragment].empty()) out += u"#" + components_[kURIFragment];
    return WideString(out);
}

std::string URI::GetURI() const {
    // Only ASCII is left unescaped by the wide form's rules once the rest is escaped here.
    std::u16string wide(GetURIW().View());
    // ASCII is passed through whole, including the `%` of escapes already made, so nothing is
    // escaped twice; U+00E9 becomes `%C3%A9`.
    return host_text::Utf16ToUtf8(Encode(wide, [](char16_t c) { return c < 0x80; }, false));
}

WideString URICommonUtils::URIEncodingToWideString(std::string_view text) { return WideString(Decode(text)); }
