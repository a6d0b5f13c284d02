// LinkTagData and PersistLinkTagData: the two implementations of ITagData.
//
// Stream of PersistLinkTagData (integers are 32-bit, through IPMStream::XferInt32):
//
// | item          | content                                                            |
// |---------------|--------------------------------------------------------------------|
// | version       | 2, or 0x40000002 for an unset tag; bit 0x40000000 ends the record  |
// | subfield      | signed                                                             |
// | packed        | bits 0-7 picture placement, 8-15 key source, 16-20 flag bits 0-4   |
// | four strings  | name, key, field, price style: by the low 24 bits of the version   |
//
// Version 2 (the one written) stores each string as a PMString; version 1 (read only) as a
// length byte and that many Windows-1252 bytes, where a string that does not fit its buffer
// whole reads as empty; any other version has no strings. Reading zeroes the record first.
#pragma once

#include "datalink/shared/tag_data.h"
#include "host/core/object_model.h"

class IPMStream;

class LinkTagData : public CPMUnknown<ITagData> {
public:
    explicit LinkTagData(IPMUnknown* boss);

    bool IsSet() const override;
    void Set(const plom_multitag* tag) override;
    bool Get(plom_multitag* tag) const override;
    bool Equals(const ITagData* other) const override;
    bool IsInactive() const override;

protected:
    plom_multitag tag_;
};

class PersistLinkTagData final : public LinkTagData {
public:
    explicit PersistLinkTagData(IPMUnknown* boss) : LinkTagData(boss) {}

    void Set(const plom_multitag* tag) override;

    void ReadWrite(IPMStream* stream, ImplementationID impl);
    // Passes the record's 1,292 bytes as held in memory to the stream's byte transfer.
    void XferRawRecord(IPMStream* stream);
};
