// The data-descriptor tuple: values and stream.
#include "datalink/plugin/descriptor_tuple_data.h"

#include <cstring>

#include "datalink/plugin/short_strings.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_stream.h"
#include "host/core/pm_string.h"

namespace {

// Keeps a descriptor tuple of folder, descriptor name and map name in fixed buffers and moves it
// to and from a stream. The same transfer code serves both directions, and a leading marker tells
// the reader which layout follows.
constexpr int32_t kTupleMarker = 0x02020202;
// Accepted when reading, never written.
constexpr int32_t kOlderTupleMarker = 0x01010101;

template <std::size_t N>
void CopyCut(char16_t (&to)[N], const char16_t* from) {
    // At most N - 1 units are copied, so a terminator always fits: "abcdef" in a buffer of 4
    // becomes "abc". A null source clears the buffer.
    std::size_t n = 0;
    if (from != nullptr)
        for (; n < N - 1 && from[n] != 0; ++n) to[n] = from[n];
    std::memset(to + n, 0, (N - n) * sizeof(char16_t));
}

void XferFolder(IPMStream* stream, ZuFile& folder) {
    PMString path;
    if (stream->IsWriting()) path.SetString(folder.Path());
    path.ReadWrite(stream);
    if (stream->IsReading()) folder.SetFromAPath(APath(path.View()));
}

template <std::size_t N>
void XferWideName(IPMStream* stream, char16_t (&name)[N]) {
    WideString text;
    if (stream->IsWriting()) text = WideString(name);
    text.ReadWrite(stream);
    // A failed read also leaves the old name in place.
    if (stream->IsReading() && stream->GetStreamState() == kStreamStateGood && text.size() < N)
        CopyCut(name, text.GrabUTF16Buffer());
}

}  // namespace

void DDTupleData::Set(const ZuFile& folder, const char16_t* ddName, const char16_t* mapName) {
    folder_.Assign(folder);
    CopyCut(ddName_, ddName);
    CopyCut(mapName_, mapName);
}

void PersistDDTupleData::Set(const ZuFile& folder, const char16_t* ddName, const char16_t* mapName) {
    // Must come before the fields change.
    PreDirty(kPersistDDTupleDataImpl);
    DDTupleData::Set(folder, ddName, mapName);
}

void PersistDDTupleData::ReadWrite(IPMStream* stream, ImplementationID) {
    // Writing sends this value, while reading replaces it, so the unmarked branch below is reached
    // only when reading.
    int32_t marker = kTupleMarker;
    stream->XferInt32(marker);
    if (marker == kTupleMarker || marker == kOlderTupleMarker) {
        XferFolder(stream, folder_);
        XferWideName(stream, ddName_);
        XferWideName(stream, mapName_);
        return;
    }
    stream->Seek(-4, kSeekFromCurrent);
    XferFolder(stream, folder_);
    ReadShortString(stream, ddName_, kDDNameUnits);
    ReadShortString(stream, mapName_, kDDMapNameUnits);
}

REGISTER_IMPLEMENTATION(DDTupleData, kDDTupleDataImpl)
REGISTER_PERSIST_IMPLEMENTATION(PersistDDTupleData, kPersistDDTupleDataImpl)
