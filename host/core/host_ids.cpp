// The table of the host's numbers, made from the rows of host_ids.def.
#include "host/core/host_ids.h"

#include <type_traits>

namespace {

// Turns the rows of host_ids.def into two constant arrays, which HostIdTable and HostIdRanges hand
// out as spans. The .def file is included once for each array with its three row macros defined
// differently, so one pass keeps the ID rows and the other the ranges. KindOf chooses a row's
// HostIdKind from its C++ type at compile time, and a type it does not list stops the build.
template <class Kind>
constexpr HostIdKind KindOf() {
    if constexpr (std::is_same_v<Kind, PluginID>) return HostIdKind::kPlugin;
    else if constexpr (std::is_same_v<Kind, PMIID>) return HostIdKind::kInterface;
    else if constexpr (std::is_same_v<Kind, ClassID>) return HostIdKind::kClass;
    else if constexpr (std::is_same_v<Kind, ImplementationID>) return HostIdKind::kImplementation;
    else if constexpr (std::is_same_v<Kind, ServiceID>) return HostIdKind::kService;
    else if constexpr (std::is_same_v<Kind, ErrorCode>) return HostIdKind::kError;
    else {
        static_assert(std::is_same_v<Kind, FileTypeInfoID>, "a kind of number the table does not know");
        return HostIdKind::kFileType;
    }
}

constexpr HostIdRow kRows[] = {
#define VC_HOST_ID(Kind, name, number) {KindOf<Kind>(), number, #name, {}},
#define VC_HOST_ID_ROLE(Kind, name, number, first) {KindOf<Kind>(), number, #name, #first},
#define VC_HOST_ID_RANGE(first, last, owner)
#include "host/core/host_ids.def"
#undef VC_HOST_ID
#undef VC_HOST_ID_ROLE
#undef VC_HOST_ID_RANGE
};

// The two ID macros expand to nothing here, which leaves just the range rows; the #undefs let the
// next inclusion define the names afresh.
constexpr HostIdRange kRanges[] = {
#define VC_HOST_ID(Kind, name, number)
#define VC_HOST_ID_ROLE(Kind, name, number, first)
#define VC_HOST_ID_RANGE(first, last, owner) {first, last, owner},
#include "host/core/host_ids.def"
#undef VC_HOST_ID
#undef VC_HOST_ID_ROLE
#undef VC_HOST_ID_RANGE
};

}  // namespace

std::string_view HostIdKindName(HostIdKind kind) {
    switch (kind) {
        case HostIdKind::kPlugin: return "plug-in";
        case HostIdKind::kInterface: return "interface";
        case HostIdKind::kClass: return "class";
        case HostIdKind::kImplementation: return "implementation";
        case HostIdKind::kService: return "service";
        case HostIdKind::kError: return "error code";
        case HostIdKind::kFileType: return "file type";
    }
    // Reached only by a value that is no enumerator, such as a cast integer.
    return "?";
}

std::span<const HostIdRow> HostIdTable() { return kRows; }
std::span<const HostIdRange> HostIdRanges() { return kRanges; }
