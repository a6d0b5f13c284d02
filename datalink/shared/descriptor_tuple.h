// IDDTupleData: the data-descriptor selection in effect, in the session workspace: the
// data-descriptor set folder, the data descriptor's name and the name of its map.
#pragma once

#include <cstddef>

#include "datalink/shared/vellacord_ids.h"
#include "framework/files/zu_file.h"
#include "host/core/pm_unknown.h"

inline constexpr std::size_t kDDNameUnits = 256;
inline constexpr std::size_t kDDMapNameUnits = 64;

class IDDTupleData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kDDTupleDataIID;

    // Copies the folder and the names, cut to 255 and 63 units; null names are empty.
    virtual void Set(const ZuFile& folder, const char16_t* ddName, const char16_t* mapName) = 0;
    virtual const ZuFile& GetFolder() const = 0;
    // NUL-terminated, kDDNameUnits and kDDMapNameUnits units of buffer.
    virtual const char16_t* GetDDName() const = 0;
    virtual const char16_t* GetMapName() const = 0;
};
