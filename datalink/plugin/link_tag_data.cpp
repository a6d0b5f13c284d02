// Link-tag data: the plain and persistent ITagData and the link-tag stream.
#include "datalink/plugin/link_tag_data.h"

#include <cstring>
#include <iterator>

#include "datalink/plugin/short_strings.h"
#include "host/core/pm_stream.h"
#include "host/core/pm_string.h"
#include "host/core/plugin_base.h"

namespace {

// Keeps one link tag on a boss and carries it through the host's stream. LinkTagData holds the
// record in memory and judges set or unset through IsTagSet. PersistLinkTagData adds the dirty
// mark before a change and ReadWrite, one routine for both directions: each transfer call writes
// its argument or fills it, so the order of the calls is the stream's layout.
constexpr int32_t kTagStreamVersion = 2;
constexpr int32_t kEmptyTagMarker = 0x40000000;

// A buffer filled to its last unit without a NUL gives N, so the scan stays inside the array.
template <std::size_t N>
std::size_t BoundedLength(const char16_t (&buffer)[N]) {
    std::size_t n = 0;
    while (n < N && buffer[n] != 0) ++n;
    return n;
}

// Reads or writes one string of a version-2 record; reading takes at most N - 1 units.
template <std::size_t N>
void XferHostString(IPMStream* stream, char16_t (&buffer)[N]) {
    PMString text;
    if (stream->IsWriting()) text.SetString(std::u16string_view(buffer, BoundedLength(buffer)));
    text.ReadWrite(stream);
    if (stream->IsReading()) {
        // Leaves room for the NUL: 300 units read into a 256-unit buffer are cut to 255.
        const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
        std::memcpy(buffer, text.GrabUTF16Buffer(), n * sizeof(char16_t));
        buffer[n] = 0;
    }
}

}  // namespace

LinkTagData::LinkTagData(IPMUnknown* boss) : CPMUnknown(boss) { ClearTag(tag_); }

bool LinkTagData::IsSet() const { return IsTagSet(tag_); }

// A null or unset tag is stored as the cleared record, so nothing of the old tag stays behind.
void LinkTagData::Set(const plom_multitag* tag) {
    if (tag != nullptr && IsTagSet(*tag)) tag_ = *tag;
    else ClearTag(tag_);
}

bool LinkTagData::Get(plom_multitag* tag) const {
    if (tag != nullptr) *tag = tag_;
    return IsSet();
}

bool LinkTagData::Equals(const ITagData* other) const {
    // A null pointer counts as an unset tag, so it equals this one only while this one is unset.
    if (other == nullptr) return !IsSet();
    plom_multitag theirs;
    const bool theirsSet = other->Get(&theirs);
    if (theirsSet != IsSet()) return false;
    return !theirsSet || SameTagBytes(tag_, theirs);
}

bool LinkTagData::IsInactive() const { return IsSet() && (tag_.flags & kTagFlagInactive) != 0; }

void PersistLinkTagData::Set(const plom_multitag* tag) {
    PreDirty(kPersistLinkTagDataImpl);
    LinkTagData::Set(tag);
}

void PersistLinkTagData::ReadWrite(IPMStream* stream, ImplementationID) {
    int32_t version = IsSet() ? kTagStreamVersion : (kEmptyTagMarker | kTagStreamVersion);
    stream->XferInt32(version);
    // Cleared before the marker test, so a record that ends at the version word leaves the tag
    // unset.
    if (stream->IsReading()) ClearTag(tag_);
    if (version & kEmptyTagMarker) return;

    stream->XferInt32(tag_.subfield);
    // Placement and key source keep their low 8 bits, so only 0 to 255 comes back unchanged.
    // Placement 3, key source 2 and flags 5 pack to 0x00050203.
    uint32_t packed = (static_cast<uint32_t>(tag_.picturePlacement) & 0xFF) |
                      ((static_cast<uint32_t>(tag_.keySource) & 0xFF) << 8) |
                      (static_cast<uint32_t>(tag_.flags & kTagFlagMask) << 16);
    stream->XferInt32(packed);
    if (stream->IsReading()) {
        tag_.picturePlacement = static_cast<int16_t>(packed & 0xFF);
        tag_.keySource = static_cast<int16_t>((packed >> 8) & 0xFF);
        tag_.flags = static_cast<uint8_t>((packed >> 16) & kTagFlagMask);
    }

    // The low 24 bits of the version word, as a signed number.
    const int32_t stringsVersion = static_cast<int32_t>(static_cast<uint32_t>(version) << 8) >> 8;
    // The shifts drop the marker's byte and extend bit 23: 0x00FFFFFF gives -1, which matches
    // neither branch. Writing takes the first branch, since version is then 2.
    if (stringsVersion == 2) {
        XferHostString(stream, tag_.ddName);
        XferHostString(stream, tag_.key);
        XferHostString(stream, tag_.fieldName);
        XferHostString(stream, tag_.priceStyle);
    } else if (stringsVersion == 1 && stream->IsReading()) {
        ReadShortString(stream, tag_.ddName, std::size(tag_.ddName));
        ReadShortString(stream, tag_.key, std::size(tag_.key));
        ReadShortString(stream, tag_.fieldName, std::size(tag_.fieldName));
        ReadShortString(stream, tag_.priceStyle, std::size(tag_.priceStyle));
    }
}

void PersistLinkTagData::XferRawRecord(IPMStream* stream) {
    stream->XferByte(reinterpret_cast<uint8_t*>(&tag_), sizeof tag_);
}

REGISTER_IMPLEMENTATION(LinkTagData, kLinkTagDataImpl)
REGISTER_PERSIST_IMPLEMENTATION(PersistLinkTagData, kPersistLinkTagDataImpl)
