// Numbers of the host's own interfaces, classes, protocols, services, implementations, error
// codes and file types: a constant for each row of host_ids.def, and the table of the rows.
//
// The rows, their order and the blocks of the stand-in's own numbers are in host_ids.def.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "host/core/ids.h"

#define VC_HOST_ID(Kind, name, number) inline constexpr Kind name{number};
#define VC_HOST_ID_ROLE(Kind, name, number, first) inline constexpr Kind name{number};
#define VC_HOST_ID_RANGE(first, last, owner)
#include "host/core/host_ids.def"
#undef VC_HOST_ID
#undef VC_HOST_ID_ROLE
#undef VC_HOST_ID_RANGE

// The name spaces of the rows, in the table's order.
enum class HostIdKind : uint8_t { kPlugin, kInterface, kClass, kImplementation, kService, kError, kFileType };

// "plug-in", "interface", "class", "implementation", "service", "error code", "file type".
std::string_view HostIdKindName(HostIdKind kind);

// One row: a name of a number; role names the row whose number it shares in another role.
struct HostIdRow {
    HostIdKind kind;
    uint32_t number;
    std::string_view name;
    std::string_view role;  // empty unless a role
};

// A block of the stand-in's own numbers and what allocates from it.
struct HostIdRange {
    uint32_t first;
    uint32_t last;
    std::string_view owner;
};

// The rows and blocks of host_ids.def, in its order.
std::span<const HostIdRow> HostIdTable();
std::span<const HostIdRange> HostIdRanges();
