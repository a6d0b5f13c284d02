// FileTypeRegistry: the host's registry of file types, which names the type of a file by its
// name.
//
// The stand-in knows a fixed list of picture and text types, found by the file name's
// extension (case-insensitively); the file need not exist. Each type has an ID of the
// stand-in (from 0xF0000410 up) and a Mac OS type code.
#pragma once

#include <cstdint>

#include "host/core/ids.h"
#include "host/win/id_file.h"

struct FileTypeInfoIDTag {};
using FileTypeInfoID = TypedId<FileTypeInfoIDTag>;

inline constexpr FileTypeInfoID kInvalidFileTypeInfoID{0};
inline constexpr FileTypeInfoID kJPEGFileTypeInfoID{0xF0000410};
inline constexpr FileTypeInfoID kPNGFileTypeInfoID{0xF0000411};
inline constexpr FileTypeInfoID kTIFFFileTypeInfoID{0xF0000412};
inline constexpr FileTypeInfoID kGIFFileTypeInfoID{0xF0000413};
inline constexpr FileTypeInfoID kBMPFileTypeInfoID{0xF0000414};
inline constexpr FileTypeInfoID kPSDFileTypeInfoID{0xF0000415};
inline constexpr FileTypeInfoID kPDFFileTypeInfoID{0xF0000416};
inline constexpr FileTypeInfoID kEPSFileTypeInfoID{0xF0000417};
inline constexpr FileTypeInfoID kTextFileTypeInfoID{0xF0000418};

class FileTypeRegistry {
public:
    // The type of the file's name; kInvalidFileTypeInfoID for a name of no known type.
    static FileTypeInfoID GetFileTypeInfoIDForFile(const IDFile& file);
    // The type code of a type ('JPEG', 'PNGf', 'TIFF' ...); 0 for kInvalidFileTypeInfoID or an
    // unknown ID.
    static uint32_t GetCurrentFileType(FileTypeInfoID id);
    // The creator code the host gives files of a type: the host's own ('VHST') for every
    // known type, 0 for an unknown ID.
    static uint32_t GetCurrentFileCreator(FileTypeInfoID id);
};
