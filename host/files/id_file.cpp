// AFile over the Windows stand-in's file API.
#include "host/files/id_file.h"

#include "host/win/win_files.h"

bool AFile::Exists() const {
    return !file_.IsEmpty() && GetFileAttributesW(file_.GetTString().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool AFile::GetAttribute(Attribute attribute, uint8_t& value) const {
    if (attribute != kLocked || file_.IsEmpty()) return false;
    DWORD attributes = GetFileAttributesW(file_.GetTString().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    value = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 1 : 0;
    return true;
}
