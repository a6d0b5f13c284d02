// The record codec: how the host's persistent implementations write their records and how the
// checks on open read them back, one implementation for every host library.
//
// A record is one implementation's whole image. Its values are stored little-endian: integers
// 32-bit, reals the 8 bytes of an IEEE double, booleans one byte, UIDs 32-bit, strings a 32-bit
// UTF-16 unit count and the units; a list is a 32-bit count and its entries (pm_stream.h).
//
// A list is read one way everywhere (XferList): a negative count fails the read; entries are
// read until one does not read whole, so a damaged count meets the end of the record instead
// of claiming memory (no more than a few entries are reserved ahead); what was read of a list
// that failed is dropped. A record that fails anywhere does not read whole, and the checks on
// open refuse the document for it, naming the check (RecordRead::Check) and the record.
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/pm_stream.h"
#include "host/core/pm_string.h"
#include "host/core/pm_unknown.h"
#include "host/core/uid.h"

namespace stream_records {

// Little-endian packing of integers and reals.
template <std::integral T>
void PutLittle(T value, unsigned char* out) {
    using U = std::make_unsigned_t<T>;
    const auto u = static_cast<U>(value);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &u, sizeof u);
    } else {
        for (std::size_t i = 0; i < sizeof u; ++i) out[i] = static_cast<unsigned char>(u >> (8 * i));
    }
}

template <std::integral T>
T GetLittle(const unsigned char* in) {
    using U = std::make_unsigned_t<T>;
    U u = 0;
    // The stored order is the machine's on most machines: then the bytes are the value.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&u, in, sizeof u);
    } else {
        for (std::size_t i = 0; i < sizeof u; ++i) u = static_cast<U>(u | (static_cast<U>(in[i]) << (8 * i)));
    }
    return static_cast<T>(u);
}

inline void PutLittleReal(double value, unsigned char* out) { PutLittle(std::bit_cast<uint64_t>(value), out); }
inline double GetLittleReal(const unsigned char* in) { return std::bit_cast<double>(GetLittle<uint64_t>(in)); }

// Appends a 32-bit value to a byte string.
inline void AppendLittle32(std::string& out, uint32_t value) {
    unsigned char bytes[4];
    PutLittle(value, bytes);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

inline bool Good(IPMStream* s) { return s->GetStreamState() == kStreamStateGood; }
inline void Fail(IPMStream* s) { s->SetStreamState(kStreamStateFailure); }
// All of an image of size bytes was read, and well.
inline bool AtEnd(IPMStream* s, std::size_t size) { return Good(s) && s->Seek(0, kSeekFromCurrent) == size; }

// Transfers values through a host stream, in its direction: what record templates
// (`template <class X> void Xfer(X&)`) are written and read with.
class StreamXfer {
public:
    explicit StreamXfer(IPMStream* stream) : stream_(stream) {}
    bool Reading() const { return stream_->IsReading(); }
    bool Good() const { return stream_->GetStreamState() == kStreamStateGood; }
    void Fail() { stream_->SetStreamState(kStreamStateFailure); }
    void Int32(int32_t& v) { stream_->XferInt32(v); }
    void Real(double& v) { stream_->XferRealNumber(v); }
    void Bool(bool& v) { stream_->XferBool(v); }
    void Uid(UID& v) { stream_->XferReference(v); }
    void String(PMString& v) {
        v.ReadWrite(stream_);
        if (Reading()) v.SetTranslatable(false);
    }
    // Several reals in one transfer (the same bytes as one Real after another).
    template <std::size_t N>
    void Reals(double* (&v)[N]) {
        unsigned char buf[8 * N];
        if (!Reading())
            for (std::size_t i = 0; i < N; ++i) PutLittleReal(*v[i], buf + 8 * i);
        if (stream_->XferByte(buf, sizeof buf) != sizeof buf && Reading()) {
            for (double* d : v) *d = 0;
            return;
        }
        if (Reading())
            for (std::size_t i = 0; i < N; ++i) *v[i] = GetLittleReal(buf + 8 * i);
    }

private:
    IPMStream* stream_;
};

// Reads an image held in memory, never past its end; a read past it fails the reader and
// yields zeros.
class ImageReader {
public:
    explicit ImageReader(std::string_view bytes) : bytes_(bytes) {}
    bool Reading() const { return true; }
    bool Good() const { return good_; }
    void Fail() { good_ = false; }
    bool AtEnd() const { return pos_ == bytes_.size(); }
    std::size_t Remaining() const { return bytes_.size() - pos_; }
    void Int32(int32_t& v) { v = Take(4) ? GetLittle<int32_t>(At()) : 0; }
    void Real(double& v) { v = Take(8) ? GetLittleReal(At()) : 0; }
    void Bool(bool& v) { v = Take(1) && *At() != 0; }
    void Uid(UID& v) { v = UID(Take(4) ? GetLittle<uint32_t>(At()) : 0); }
    void String(PMString& v) {
        int32_t count = 0;
        Int32(count);
        std::u16string units;
        if (count < 0 || static_cast<std::size_t>(count) > Remaining() / 2) {
            if (count != 0) Fail();
        } else {
            units.resize(static_cast<std::size_t>(count));
            for (char16_t& c : units) c = Take(2) ? static_cast<char16_t>(GetLittle<uint16_t>(At())) : u'\0';
        }
        v = PMString(std::u16string_view(units));
        v.SetTranslatable(false);
    }
    template <std::size_t N>
    void Reals(double* (&v)[N]) {
        if (!Take(8 * N)) {
            for (double* d : v) *d = 0;
            return;
        }
        for (std::size_t i = 0; i < N; ++i) *v[i] = GetLittleReal(At() + 8 * i);
    }

private:
    bool Take(std::size_t n) {
        if (!good_ || Remaining() < n) {
            good_ = false;
            return false;
        }
        start_ = pos_;
        pos_ += n;
        return true;
    }
    // The bytes of the value just taken.
    const unsigned char* At() const { return reinterpret_cast<const unsigned char*>(bytes_.data() + start_); }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::size_t start_ = 0;
    bool good_ = true;
};

// A transfer of records: a host stream's (StreamXfer), an image reader, or one of their kind.
// One that declares `kKeeps = false` reads lists through without keeping their entries.
template <class X>
concept RecordXfer = requires(X& x, int32_t& n) {
    { x.Reading() } -> std::convertible_to<bool>;
    { x.Good() } -> std::convertible_to<bool>;
    x.Fail();
    x.Int32(n);
};

template <class X>
constexpr bool KeepsLists() {
    if constexpr (requires { X::kKeeps; }) return X::kKeeps;
    return true;
}

// A count and the entries, each transferred by each(entry).
template <RecordXfer X, class T, class Each>
void XferList(X& x, std::vector<T>& list, Each each) {
    auto count = static_cast<int32_t>(list.size());
    x.Int32(count);
    if (!x.Reading()) {
        for (T& t : list) each(t);
        return;
    }
    list.clear();
    if (count < 0) x.Fail();
    if constexpr (!KeepsLists<X>()) {
        T t{};
        for (int32_t i = 0; i < count && x.Good(); ++i) each(t);
        return;
    }
    // The count is not trusted until its entries are read: only a few are reserved ahead.
    if (x.Good() && count > 0) list.reserve(static_cast<std::size_t>(std::min<int32_t>(count, 64)));
    for (int32_t i = 0; i < count && x.Good(); ++i) {
        T t{};
        each(t);
        if (x.Good()) list.push_back(std::move(t));
    }
    if (!x.Good()) list.clear();
}

template <class T, class Each>
void XferList(IPMStream* s, std::vector<T>& list, Each each) {
    StreamXfer x(s);
    XferList(x, list, each);
}

// What reading one record came to: whole, or the record check it failed. Converts to true when
// whole; the checks on open refuse a document with Check() as the damage's check.
class [[nodiscard]] RecordRead {
public:
    enum class Fault : uint8_t {
        kWhole,
        kUnreadable,  // a value reaches past the end, or a count is negative or past it ("record.unreadable")
        kLeftOver,    // bytes are left after the record ("record.left-over")
        kValue,       // it reads whole but holds a value its kind does not allow ("record.value")
    };
    constexpr RecordRead(Fault fault = Fault::kWhole) : fault_(fault) {}  // NOLINT(google-explicit-constructor)
    explicit operator bool() const { return fault_ == Fault::kWhole; }
    Fault GetFault() const { return fault_; }
    // The check's name; "" when whole.
    const char* Check() const {
        switch (fault_) {
            case Fault::kWhole: return "";
            case Fault::kUnreadable: return "record.unreadable";
            case Fault::kLeftOver: return "record.left-over";
            case Fault::kValue: return "record.value";
        }
        return "";
    }

private:
    Fault fault_;
};

// Reads bytes through a host stream with read(IPMStream*): whole when the stream stays good and
// ends at the last byte.
template <class Read>
RecordRead ReadWhole(std::string_view bytes, Read read) {
    InterfacePtr<IPMStream> s(StreamUtil::CreateMemoryStreamRead(bytes));
    if (!s) return RecordRead::Fault::kUnreadable;
    read(s.get());
    if (!Good(s.get())) return RecordRead::Fault::kUnreadable;
    return s->Seek(0, kSeekFromCurrent) == bytes.size() ? RecordRead::Fault::kWhole : RecordRead::Fault::kLeftOver;
}

// Reads a record from a whole image, by whichever codec the record has: a record template
// through an ImageReader, else its Xfer(IPMStream*) or ReadWrite(IPMStream*); then its
// Valid(), when it has one.
template <class Record>
RecordRead DecodeImage(std::string_view image, Record* record) {
    RecordRead read;
    if constexpr (requires(ImageReader& reader) { record->Xfer(reader); }) {
        ImageReader reader(image);
        record->Xfer(reader);
        read = !reader.Good()   ? RecordRead::Fault::kUnreadable
               : !reader.AtEnd() ? RecordRead::Fault::kLeftOver
                                 : RecordRead::Fault::kWhole;
    } else if constexpr (requires(IPMStream* s) { record->Xfer(s); }) {
        read = ReadWhole(image, [record](IPMStream* s) { record->Xfer(s); });
    } else {
        read = ReadWhole(image, [record](IPMStream* s) { record->ReadWrite(s); });
    }
    if constexpr (requires { record->Valid(); })
        if (read && !record->Valid()) return RecordRead::Fault::kValue;
    return read;
}

}  // namespace stream_records
