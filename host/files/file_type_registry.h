// FileTypeRegistry: the host's registry of file types, which names the type of a file by its
// name.
//
// The stand-in knows a fixed list of picture and text types, found by the file name's
// extension (case-insensitively); the file need not exist. Each type has an ID of the
// stand-in (host_ids.h, from 0xF0000410 up) and a Mac OS type code.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/files/id_file.h"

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
