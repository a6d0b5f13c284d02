// Records of plain ASCII text read straight from the snapshot's bytes: the common case of a
// look-up, without the text stream's decoding of every character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/text/delimited_record.h"
#include "framework/text/text_encoding.h"

// Reads the record that starts at bytes into record when the text stream would read the very
// same fields from them, and the record already holds as many fields (as the records of one
// snapshot mostly do, so that only the texts are copied). That is so when the encoding is one
// of the 8-bit encodings or UTF-8 (in all of them ASCII reads as itself), the record delimiter
// is CR or LF, and the record up to its CR lies inside the bytes and holds only visible ASCII
// characters: fields that are either wholly quoted, with no quote inside, or unquoted, with no
// quote and no sub-value separator, between field delimiters. Anything else (other bytes, a
// doubled quote, a line end inside a field, a record that goes on past the bytes) gives false
// with the record as it was (or partly overwritten when memory ran out), and the caller reads
// the record through the text stream.
[[nodiscard]] bool ReadPlainRecord(const uint8_t* bytes, std::size_t count, const ZuDelimitedOptions& options,
                                   ZuTextEncoding encoding, ZuDelimitedRecord& record);

// What ReadPlainRecordFrom made of the bytes: the record read; a record the text stream must
// read; or bytes that end before the record does, with nothing in them that is not plain so far
// (more bytes may make it plain).
enum class PlainRecordRead { kRead, kNotPlain, kCutShort };

// ReadPlainRecord, telling a record cut short by the end of the bytes from one that is not plain.
[[nodiscard]] PlainRecordRead ReadPlainRecordFrom(const uint8_t* bytes, std::size_t count, const ZuDelimitedOptions& options,
                                   ZuTextEncoding encoding, ZuDelimitedRecord& record);
