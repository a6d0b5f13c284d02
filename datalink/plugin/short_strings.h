// Short strings of older stream versions: a length byte and that many Windows-1252 bytes.
#pragma once

#include <cstddef>

class IPMStream;

// Reads one short string into a buffer of capacity units; a string that does not fit whole,
// with its terminator, leaves the buffer empty.
void ReadShortString(IPMStream* stream, char16_t* buffer, std::size_t capacity);

// Reads one short string and drops it.
void SkipShortString(IPMStream* stream);
