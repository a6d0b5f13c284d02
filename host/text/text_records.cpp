// The codecs of the text model's and the styles' records (byte layout: text_records.h).
#include "host/text/text_records.h"

#include <algorithm>
#include <cstring>

namespace text_records {

namespace {

// Reads and writes go a piece at a time: a damaged count meets the end of the data long
// before it claims its memory.
constexpr std::size_t kPiece = 64 * 1024;

// The cast works on the string's own storage, so the pointer holds only until the buffer is
// resized. The loops below take it afresh after each resize.
unsigned char* Bytes(std::string& buf) { return reinterpret_cast<unsigned char*>(buf.data()); }

using stream_records::GetLittle;
using stream_records::PutLittle;

}  // namespace

// The count moves first in both directions: when writing it is the blob's length, when reading it
// is replaced by the stored one. The bytes are then read in pieces, so a blob of 150000 bytes
// arrives as 65536, 65536 and 18928.
bool XferBlob(IPMStream* s, std::string& bytes) {
    auto count = static_cast<int32_t>(bytes.size());
    s->XferInt32(count);
    if (s->IsWriting()) {
        if (!bytes.empty()) s->XferByte(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        return Good(s);
    }
    bytes.clear();
    // A negative count fails the stream and leaves nothing to read, so the result is an empty blob
    // and false.
    if (count < 0) Fail(s);
    std::size_t left = count > 0 ? static_cast<std::size_t>(count) : 0;
    while (left > 0 && Good(s)) {
        const std::size_t n = std::min(left, kPiece);
        const std::size_t at = bytes.size();
        bytes.resize(at + n);
        s->XferByte(reinterpret_cast<uint8_t*>(bytes.data() + at), n);
        left -= n;
    }
    // A blob cut short is dropped whole, so a caller gets either all its bytes or none.
    if (!Good(s)) bytes.clear();
    return Good(s);
}

// The count is in groups, not values: six values of width 3 are stored as the count 2 and 24
// bytes. The width must not be zero, and the values must fill whole groups, because the division
// drops a remainder from the count while all the values are still written.
bool XferInt32Groups(IPMStream* s, std::vector<int32_t>& values, std::size_t width) {
    auto count = static_cast<int32_t>(values.size() / width);
    s->XferInt32(count);
    std::string buf;
    if (s->IsWriting()) {
        buf.resize(values.size() * 4);
        for (std::size_t i = 0; i < values.size(); ++i) PutLittle(values[i], Bytes(buf) + 4 * i);
        if (!buf.empty()) s->XferByte(reinterpret_cast<uint8_t*>(buf.data()), buf.size());
        return Good(s);
    }
    values.clear();
    if (count < 0) Fail(s);
    std::size_t left = count > 0 ? static_cast<std::size_t>(count) * width * 4 : 0;
    while (left > 0 && Good(s)) {
        // The piece is rounded down to whole groups: for width 3 a group takes 12 bytes and a full
        // piece 65532. Each piece therefore divides by 4, and no value is split between two reads.
        const std::size_t n = std::min(left, kPiece - kPiece % (width * 4));
        buf.resize(n);
        s->XferByte(reinterpret_cast<uint8_t*>(buf.data()), n);
        // Leaving here keeps the bytes of a failed read from being decoded as values.
        if (!Good(s)) break;
        const std::size_t at = values.size();
        values.resize(at + n / 4);
        for (std::size_t i = 0; i < n / 4; ++i) values[at + i] = GetLittle<int32_t>(Bytes(buf) + 4 * i);
        left -= n;
    }
    if (!Good(s)) values.clear();
    return Good(s);
}

// The count is in UTF-16 units, so five units are stored as the count 5 and 10 bytes. The piece
// size is even, so a unit never straddles two reads.
bool XferUnits(IPMStream* s, std::u16string& units) {
    auto count = static_cast<int32_t>(units.size());
    s->XferInt32(count);
    std::string buf;
    if (s->IsWriting()) {
        buf.resize(units.size() * 2);
        for (std::size_t i = 0; i < units.size(); ++i) PutLittle(static_cast<uint16_t>(units[i]), Bytes(buf) + 2 * i);
        if (!buf.empty()) s->XferByte(reinterpret_cast<uint8_t*>(buf.data()), buf.size());
        return Good(s);
    }
    units.clear();
    if (count < 0) Fail(s);
    std::size_t left = count > 0 ? static_cast<std::size_t>(count) * 2 : 0;
    while (left > 0 && Good(s)) {
        const std::size_t n = std::min(left, kPiece);
        buf.resize(n);
        s->XferByte(reinterpret_cast<uint8_t*>(buf.data()), n);
        if (!Good(s)) break;
        const std::size_t at = units.size();
        units.resize(at + n / 2);
        for (std::size_t i = 0; i < n / 2; ++i) units[at + i] = static_cast<char16_t>(GetLittle<uint16_t>(Bytes(buf) + 2 * i));
        left -= n;
    }
    if (!Good(s)) units.clear();
    return Good(s);
}

// The order of the transfers is the stored layout, for reading and writing alike. Moving, adding
// or dropping one changes the format and calls for a new version number.
void StoryRecord::Xfer(IPMStream* s) {
    int32_t version = kVersion;
    s->XferInt32(version);
    // The version is checked before the rest is read, since another layout would be misread from
    // here on. The fields after it keep the values they had.
    if (s->IsReading() && version != kVersion) {
        Fail(s);
        return;
    }
    XferList(s, threads, [s](int32_t& length) { s->XferInt32(length); });
    s->XferReference(textStrand);
    s->XferReference(paraStrand);
    s->XferReference(charStrand);
    s->XferReference(ownedStrand);
    XferList(s, spans, [s](OwnedTextSpanData& span) {
        s->XferInt32(span.start);
        s->XferInt32(span.length);
        int32_t flag = span.flag ? 1 : 0;
        s->XferInt32(flag);
        // Other values fail the stream, because the conversion to bool would quietly turn them
        // into true.
        if (s->IsReading() && flag != 0 && flag != 1) Fail(s);
        span.flag = flag != 0;
        s->XferReference(span.owner);
    });
    s->XferInt32(changes);
}

namespace {

// A strand's list of blocks: {UID, and two counts} each, in one transfer, as a list of three
// 32-bit values an entry.
template <class Ref, class Second>
void XferBlockRefs(IPMStream* s, std::vector<Ref>& blocks, Second second) {
    // The member pointer picks each entry's third value: returns for the text strand, runs for an
    // attribute strand. Two blocks thus become six values, stored with the count 2.
    std::vector<int32_t> values;
    if (s->IsWriting()) {
        values.reserve(blocks.size() * 3);
        for (const Ref& b : blocks) {
            values.push_back(static_cast<int32_t>(b.block.Get()));
            values.push_back(b.units);
            values.push_back(b.*second);
        }
        XferInt32Groups(s, values, 3);
        return;
    }
    blocks.clear();
    if (!XferInt32Groups(s, values, 3)) return;
    blocks.resize(values.size() / 3);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // The UID travels as a signed value and is cast back to unsigned here, which restores the
        // same 32 bits even when the top one is set.
        blocks[i].block = UID(static_cast<uint32_t>(values[3 * i]));
        blocks[i].units = values[3 * i + 1];
        blocks[i].*second = values[3 * i + 2];
    }
}

}  // namespace

void TextStrandRecord::Xfer(IPMStream* s) { XferBlockRefs(s, blocks, &TextBlockRef::returns); }

void AttributeStrandRecord::Xfer(IPMStream* s) {
    auto cls = static_cast<int32_t>(strandClass.Get());
    s->XferInt32(cls);
    strandClass = ClassID(static_cast<uint32_t>(cls));
    XferBlockRefs(s, blocks, &RunBlockRef::runs);
}

// The items keep the order they have in the list. Nothing here sorts them, so whoever fills the
// record must keep them by index.
void OwnedItemsRecord::Xfer(IPMStream* s) {
    XferList(s, items, [s](std::pair<int32_t, UID>& item) {
        s->XferInt32(item.first);
        s->XferReference(item.second);
    });
}

void RunBlockRecord::Xfer(IPMStream* s) {
    XferList(s, runs, [s](Run& run) {
        s->XferInt32(run.length);
        s->XferReference(run.style);
        if (s->IsWriting()) {
            // Shared lists are never changed; writing one leaves it as it is.
            const_cast<AttributeBossList&>(*run.overrides).ReadWrite(s);
            return;
        }
        // A run being read gets a new list of its own, so lists shared before writing are separate
        // afterwards. The list is assigned even when its read fails, which keeps the pointer from
        // being null.
        auto list = std::make_shared<AttributeBossList>();
        list->ReadWrite(s);
        run.overrides = std::move(list);
    });
}

void StyleRecord::Xfer(IPMStream* s) {
    s->XferInt32(kind);
    // Code that casts the stored number to TextStyleKind relies on this test, as the cast itself
    // checks nothing.
    if (s->IsReading() && kind != kParagraphStyleKind && kind != kCharacterStyleKind && kind != kObjectStyleKind) Fail(s);
    XferString(s, name);
    s->XferReference(parent);
    s->XferReference(basedOn);
    s->XferReference(next);
    attributes.ReadWrite(s);
}

void StyleGroupRecord::Xfer(IPMStream* s) {
    s->XferInt32(nodeKind);
    s->XferInt32(styleKind);
    if (s->IsReading() && ((nodeKind != 1 && nodeKind != 3) ||
                           (styleKind != kParagraphStyleKind && styleKind != kCharacterStyleKind && styleKind != kObjectStyleKind)))
        Fail(s);
    XferString(s, name);
    s->XferReference(parent);
    XferUIDs(s, entries);
}

}  // namespace text_records
