// The host's file-type registry.
#include "host/core/file_type_registry.h"

uint32_t FileTypeRegistry::GetCurrentFileCreator(uint32_t) { return kHostFileCreator; }
