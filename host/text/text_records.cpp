// The codecs of the text model's and the styles' records (byte layout: text_records.h).
#include "host/text/text_records.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace text_records {

namespace {

// Reads and writes go a piece at a time: a damaged count meets the end of the data long
// before it claims its memory.
constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

bool XferBlob(IPMStream* s, std::string& bytes) {
    auto count = static_cast<int32_t>(bytes.size());
    s->XferInt32(count);
    if (s->IsWriting()) {
        if (!bytes.empty()) s->XferByte(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        return Good(s);
    }
    bytes.clear();
    if (count < 0) Fail(s);
    std::size_t left = count > 0 ? static_cast<std::size_t>(count) : 0;
    while (left > 0 && Good(s)) {
        const std::size_t n = std::min(left, kPiece);
        const std::size_t at = bytes.size();
        bytes.resize(at + n);
        s->XferByte(reinterpret_cast<uint8_t*>(bytes.data() + at), n);
        left -= n;
    }
    if (!Good(s)) bytes.clear();
    return Good(s);
}

bool XferInt32Groups(IPMStream* s, std::vector<int32_t>& values, std::size_t width) {
    auto count = static_cast<int32_t>(values.size() / width);
    s->XferInt32(count);
    std::string buf;
    if (s->IsWriting()) {
        buf.resize(values.size() * 4);
        if constexpr (std::endian::native == std::endian::little) {
            if (!values.empty()) std::memcpy(buf.data(), values.data(), buf.size());
        } else {
            for (std::size_t i = 0; i < values.size(); ++i)
                for (int b = 0; b < 4; ++b) buf[4 * i + b] = static_cast<char>(static_cast<uint32_t>(values[i]) >> (8 * b));
        }
        if (!buf.empty()) s->XferByte(reinterpret_cast<uint8_t*>(buf.data()), buf.size());
        return Good(s);
    }
    values.clear();
    if (count < 0) Fail(s);
    std::size_t left = count > 0 ? static_cast<std::size_t>(count) * width * 4 : 0;
    while (left > 0 && Good(s)) {
        const std::size_t n = std::min(left, kPiece - kPiece % (width * 4));
        buf.resize(n);
        s->XferByte(reinterpret_cast<uint8_t*>(buf.data()), n);
        if (!Good(s)) break;
        const std::size_t at = values.size();
        values.resize(at + n / 4);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(values.data() + at, buf.data(), n / 4 * 4);
        } else {
            for (std::size_t i = 0; i + 3 < n; i += 4) {
                uint32_t v = 0;
                for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(static_cast<unsigned char>(buf[i + b])) << (8 * b);
                values[at + i / 4] = static_cast<int32_t>(v);
            }
        }
        left -= n;
    }
    if (!Good(s)) values.clear();
    return Good(s);
}

bool XferUnits(IPMStream* s, std::u16string& units) {
    auto count = static_cast<int32_t>(units.size());
    s->XferInt32(count);
    std::string buf;
    if (s->IsWriting()) {
        buf.resize(units.size() * 2);
        if constexpr (std::endian::native == std::endian::little) {
            if (!units.empty()) std::memcpy(buf.data(), units.data(), buf.size());
        } else {
            for (std::size_t i = 0; i < units.size(); ++i) {
                buf[2 * i] = static_cast<char>(units[i] & 0xFF);
                buf[2 * i + 1] = static_cast<char>(units[i] >> 8);
            }
        }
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
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(units.data() + at, buf.data(), n / 2 * 2);
        } else {
            for (std::size_t i = 0; i + 1 < n; i += 2)
                units[at + i / 2] = static_cast<char16_t>(static_cast<unsigned char>(buf[i]) |
                                                          (static_cast<unsigned char>(buf[i + 1]) << 8));
        }
        left -= n;
    }
    if (!Good(s)) units.clear();
    return Good(s);
}

void StoryRecord::Xfer(IPMStream* s) {
    int32_t version = kVersion;
    s->XferInt32(version);
    if (s->IsReading() && version != kVersion) {
        Fail(s);
        return;
    }
    XferList(s, threads, [](IPMStream* ss, int32_t& length) { ss->XferInt32(length); });
    s->XferReference(textStrand);
    s->XferReference(paraStrand);
    s->XferReference(charStrand);
    s->XferReference(ownedStrand);
    XferList(s, spans, [](IPMStream* ss, OwnedTextSpanData& span) {
        ss->XferInt32(span.start);
        ss->XferInt32(span.length);
        int32_t flag = span.flag ? 1 : 0;
        ss->XferInt32(flag);
        if (ss->IsReading() && flag != 0 && flag != 1) Fail(ss);
        span.flag = flag != 0;
        ss->XferReference(span.owner);
    });
    s->XferInt32(changes);
}

namespace {

// A strand's list of blocks: {UID, and two counts} each, in one transfer, as a list of three
// 32-bit values an entry.
template <class Ref, class Second>
void XferBlockRefs(IPMStream* s, std::vector<Ref>& blocks, Second second) {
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

void OwnedItemsRecord::Xfer(IPMStream* s) {
    XferList(s, items, [](IPMStream* ss, std::pair<int32_t, UID>& item) {
        ss->XferInt32(item.first);
        ss->XferReference(item.second);
    });
}

void RunBlockRecord::Xfer(IPMStream* s) {
    XferList(s, runs, [](IPMStream* ss, Run& run) {
        ss->XferInt32(run.length);
        ss->XferReference(run.style);
        if (ss->IsWriting()) {
            // Shared lists are never changed; writing one leaves it as it is.
            const_cast<AttributeBossList&>(*run.overrides).ReadWrite(ss);
            return;
        }
        auto list = std::make_shared<AttributeBossList>();
        list->ReadWrite(ss);
        run.overrides = std::move(list);
    });
}

void StyleRecord::Xfer(IPMStream* s) {
    s->XferInt32(kind);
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
