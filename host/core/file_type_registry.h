// FileTypeRegistry: the creator codes the host gives the files of its file types.
#pragma once

#include <cstdint>

// The stand-in writes every file type with one creator code, the host's own.
inline constexpr uint32_t kHostFileCreator = 0x56485354;  // 'VHST'

class FileTypeRegistry {
public:
    // The creator code of files of a file type (host_ids.h lists the types plug-ins name).
    static uint32_t GetCurrentFileCreator(uint32_t fileTypeID);
};
