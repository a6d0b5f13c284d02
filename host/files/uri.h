// URI: the host's URI value, read and written through its components.
//
// Components are numbered as the host numbers them: 0 scheme, 1 authority, 2 path, 3 query,
// and 4 fragment. The authority and the path are kept decoded (a %20 in the text is a blank
// in the component); the query and the fragment are kept as written, since decoding them
// would lose the difference between a separator and an escaped one. The whole text is made
// by encoding the authority and the path again: GetURI gives ASCII text with UTF-8 escapes,
// GetURIW gives UTF-16 text in which only ASCII characters are escaped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/pm_string.h"

// The host's plain UTF-16 string.
using AString = std::u16string;

enum URIComponent : int32_t { kURIScheme = 0, kURIAuthority = 1, kURIPath = 2, kURIQuery = 3, kURIFragment = 4 };

class URI {
public:
    URI() = default;

    void ClearURI() { components_ = {}; }
    // True when the component is not empty.
    bool HasComponent(URIComponent component) const;
    AString GetComponent(URIComponent component) const;
    void SetComponent(URIComponent component, std::u16string_view text);

    // Takes the text apart as RFC 3986 does: scheme ":" ["//" authority] path ["?" query]
    // ["#" fragment]. A scheme must start with a letter and hold only letters, digits, + - and
    // .; text without one is all path (and so on).
    void SetURI(std::string_view text);
    void SetURIW(std::u16string_view text);
    std::string GetURI() const;
    WideString GetURIW() const;

    friend bool operator==(const URI&, const URI&) = default;

private:
    std::array<std::u16string, 5> components_;
};

class URICommonUtils {
public:
    // URL text as a reader sees it: each %XX escape becomes its byte, the bytes are read as
    // UTF-8 (ill-formed sequences become U+FFFD), and a % without two hexadecimal digits stays.
    // Nothing else changes (a + stays a +).
    static WideString URIEncodingToWideString(std::string_view text);
};
