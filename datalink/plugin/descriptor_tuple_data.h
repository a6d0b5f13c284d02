// DDTupleData and PersistDDTupleData: the two implementations of IDDTupleData.
//
// Stream of PersistDDTupleData:
//
// | item        | content                                                                   |
// |-------------|---------------------------------------------------------------------------|
// | marker      | 32-bit 0x02020202 (written), or 0x01010101                                 |
// | folder      | PMString: the folder's full Windows path                                   |
// | ddName, map | each a WideString; a name that does not fit its buffer (with terminator)   |
// |             | leaves the buffer as it was                                               |
//
// Data written before the marker existed starts with the folder: the reader steps back over
// the word it took for a marker, reads the folder, then each name as a length byte and that
// many Windows-1252 bytes, where a name that does not fit its buffer whole reads as empty.
#pragma once

#include "datalink/shared/descriptor_tuple.h"
#include "host/core/object_model.h"

class IPMStream;

class DDTupleData : public CPMUnknown<IDDTupleData> {
public:
    explicit DDTupleData(IPMUnknown* boss) : CPMUnknown(boss) {}

    void Set(const ZuFile& folder, const char16_t* ddName, const char16_t* mapName) override;
    const ZuFile& GetFolder() const override { return folder_; }
    const char16_t* GetDDName() const override { return ddName_; }
    const char16_t* GetMapName() const override { return mapName_; }

protected:
    ZuFile folder_;
    char16_t ddName_[kDDNameUnits] = {};
    char16_t mapName_[kDDMapNameUnits] = {};
};

class PersistDDTupleData final : public DDTupleData {
public:
    explicit PersistDDTupleData(IPMUnknown* boss) : DDTupleData(boss) {}

    void Set(const ZuFile& folder, const char16_t* ddName, const char16_t* mapName) override;

    void ReadWrite(IPMStream* stream, ImplementationID impl);
};
