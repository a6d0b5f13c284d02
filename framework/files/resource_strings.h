// Indexed strings of the plug-in's own string-list resources.
//
// A string list is a raw resource: a run of NUL-terminated Windows-1252 strings, entry n
// (from 1) being the n-th.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/text/ustring.h"
#include "host/core/module_resources.h"

// Sets the module and resource type that GetIndexedResourceString reads; the plug-in sets its
// own module and kStringListResourceType when it loads.
void SetMacResourceSource(ModuleHandle module, uint32_t resourceType);

// Copies entry index of string list resourceID, converted to UTF-16, with a terminator into
// the buffer and returns its length in units. 0 and an empty buffer for an index below 1 or
// past the last entry, a missing resource, or an entry that does not fit.
std::size_t GetIndexedResourceString(char16_t* buffer, std::size_t capacity, int32_t resourceID, int32_t index);

// Appends entry index of string list listID to the text (the entry read into 256 units);
// nothing when GetIndexedResourceString finds none.
void AppendResourceString(ustring& text, int32_t listID, int32_t index);
