// The record codec: little-endian packing, lists read one way through a host stream and
// through an image reader (a damaged count stops at the end of the record, a list that failed
// is dropped), and what reading a whole record comes to.
#include "host/core/stream_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace stream_records;

// Builds records byte by byte and checks that the codec reads and writes exactly those bytes. List
// tests send the same bytes through a host stream and through an ImageReader, and both must agree
// on the entries and on success. Whole records go through DecodeImage, which reports the kind of
// fault it met. The byte helpers here supply input and expected output alike, so the packing test
// comes first and pins them to literal bytes.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

std::string Le32(uint32_t v) {
    std::string out;
    AppendLittle32(out, v);
    return out;
}

TEST(StreamRecordsTest, PacksLittleEndian) {
    unsigned char buf[8];
    PutLittle(uint32_t{0x01020304}, buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), Bytes({4, 3, 2, 1}));
    EXPECT_EQ(GetLittle<uint32_t>(buf), 0x01020304u);
    PutLittle(int16_t{-2}, buf);
    EXPECT_EQ(GetLittle<int16_t>(buf), -2);
    // The bytes FE FF are read back with another type: as a signed value they are -2, as an
    // unsigned one 0xFFFE.
    EXPECT_EQ(GetLittle<uint16_t>(buf), 0xFFFEu);
    PutLittleReal(1.5, buf);
    // As a double, 1.5 has the bits 0x3FF8000000000000, so the two bytes that are not zero come
    // last.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
    EXPECT_EQ(GetLittleReal(buf), 1.5);
    EXPECT_EQ(Le32(0xF0000003), Bytes({3, 0, 0, 0xF0}));
}

// A list of 32-bit values read through a stream and through an image reader: both give the
// same entries and the same verdict.
struct ListRead {
    std::vector<int32_t> values;
    bool good = false;
    // Compares the entries and the verdict together, so one EXPECT_EQ covers both.
    bool operator==(const ListRead&) const = default;
};

ListRead ThroughStream(const std::string& bytes) {
    ListRead r;
    r.values = {99};  // a list read replaces what was there
    InterfacePtr<IPMStream> s(StreamUtil::CreateMemoryStreamRead(bytes));
    // XferList handles the count itself and calls the lambda for each entry. The lambda captures
    // the stream because it is given only the value.
    XferList(s.get(), r.values, [&s](int32_t& v) { s->XferInt32(v); });
    r.good = Good(s.get());
    return r;
}

ListRead ThroughReader(const std::string& bytes) {
    ListRead r;
    r.values = {99};
    ImageReader reader(bytes);
    // Same steps as in ThroughStream. Only the way an entry is read differs, so a difference in
    // results points at the reader or the stream.
    XferList(reader, r.values, [&reader](int32_t& v) { reader.Int32(v); });
    r.good = reader.Good();
    return r;
}

TEST(StreamRecordsTest, ADamagedListFailsAndIsDropped) {
    struct Case {
        const char* what;
        std::string bytes;
        ListRead expected;
    };
    // A count is signed, so 0xFFFFFFFF is -1 and is refused. With 0x7FFFFFFF the two entries
    // present do not save the list. In the entry cut short, 7 was there in full, yet the result is
    // empty and not {7}: a caller never sees half a list.
    const Case cases[] = {
        {"empty", Le32(0), {{}, true}},
        {"two", Le32(2) + Le32(7) + Le32(8), {{7, 8}, true}},
        {"a negative count", Le32(0xFFFFFFFF) + Le32(7), {{}, false}},
        {"a count past the record", Le32(0x7FFFFFFF) + Le32(7) + Le32(8), {{}, false}},
        {"an entry cut short", Le32(2) + Le32(7) + Bytes({8, 0}), {{}, false}},
        {"no count", Bytes({1, 0}), {{}, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ThroughStream(c.bytes), c.expected);
        EXPECT_EQ(ThroughReader(c.bytes), c.expected);
    }
}

TEST(StreamRecordsTest, AListWrittenReadsBack) {
    std::vector<int32_t> values{1, -2, 3};
    InterfacePtr<IPMStream> out(StreamUtil::CreateMemoryStreamWrite());
    // The same XferList call writes when the stream is a writing one. The count goes first, so
    // three entries make 4 + 3 * 4 = 16 bytes.
    XferList(out.get(), values, [&out](int32_t& v) { out->XferInt32(v); });
    const std::string bytes = StreamUtil::GetMemoryStreamBytes(out);
    EXPECT_EQ(bytes, Le32(3) + Le32(1) + Le32(0xFFFFFFFE) + Le32(3));
    EXPECT_EQ(ThroughReader(bytes), (ListRead{values, true}));
}

// A record template and a record over the host stream, each with a value check.
struct Pair {
    int32_t first = 0;
    std::vector<UID> uids;
    // A template, so that the same description of the record can run over different readers. The
    // order of the calls is the order of the bytes in the record.
    template <class X>
    void Xfer(X& x) {
        x.Int32(first);
        XferList(x, uids, [&x](UID& u) { x.Uid(u); });
    }
    bool Valid() const { return first >= 0; }
};

// This record has a ReadWrite over IPMStream in place of a template Xfer. DecodeImage accepts both
// forms, and Valid() supplies the value check for either.
struct Named {
    PMString name;
    void ReadWrite(IPMStream* s) { name.ReadWrite(s); }
    bool Valid() const { return !name.empty(); }
};

TEST(StreamRecordsTest, DecodingAWholeRecordNamesTheCheckItFails) {
    using F = RecordRead::Fault;
    struct Case {
        const char* what;
        std::string bytes;
        F fault;
    };
    // Read through an image reader.
    const Case pairs[] = {
        {"whole", Le32(5) + Le32(1) + Le32(9), F::kWhole},
        {"cut", Le32(5) + Le32(1) + Bytes({9}), F::kUnreadable},
        {"a count past the end", Le32(5) + Le32(2) + Le32(9), F::kUnreadable},
        {"left over", Le32(5) + Le32(0) + Bytes({0}), F::kLeftOver},
        {"a value out of range", Le32(0xFFFFFFFF) + Le32(0), F::kValue},
    };
    for (const Case& c : pairs) {
        SCOPED_TRACE(c.what);
        Pair pair;
        EXPECT_EQ(DecodeImage(c.bytes, &pair).GetFault(), c.fault);
    }
    // Read through a host stream.
    const std::string name = Le32(2) + Bytes({'a', 0, 'b', 0});
    const Case names[] = {
        {"whole", name, F::kWhole},
        {"cut", name.substr(0, 7), F::kUnreadable},
        {"a negative count", Le32(0xFFFFFFFF), F::kUnreadable},
        {"left over", name + "x", F::kLeftOver},
        {"a value out of range", Le32(0), F::kValue},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(c.what);
        Named named;
        EXPECT_EQ(DecodeImage(c.bytes, &named).GetFault(), c.fault);
    }
    // A default RecordRead stands for a whole record. It names no check and converts to true,
    // while a fault converts to false.
    EXPECT_STREQ(RecordRead().Check(), "");
    EXPECT_STREQ(RecordRead(F::kUnreadable).Check(), "record.unreadable");
    EXPECT_STREQ(RecordRead(F::kLeftOver).Check(), "record.left-over");
    EXPECT_STREQ(RecordRead(F::kValue).Check(), "record.value");
    EXPECT_TRUE(static_cast<bool>(RecordRead()));
    EXPECT_FALSE(static_cast<bool>(RecordRead(F::kValue)));
}

TEST(StreamRecordsTest, AnImageReaderNeverReadsPastItsEnd) {
    const std::string bytes = Bytes({1, 0, 0, 0, 0, 0});
    ImageReader reader(bytes);
    int32_t v = 0;
    reader.Int32(v);
    EXPECT_EQ(v, 1);
    double d = 7;
    reader.Real(d);  // 2 bytes left: a read past the end
    // The variable held 7 before, so a failed read overwrites its target with zero and does not
    // leave the old value.
    EXPECT_EQ(d, 0);
    EXPECT_FALSE(reader.Good());
    // The failure stays: later reads give zero as well, and callers can check Good() once after a
    // series of reads.
    reader.Int32(v);
    EXPECT_EQ(v, 0) << "a failed reader yields zeros";
    double a = 1, b = 2;
    double* both[2] = {&a, &b};
    // Four bytes are too few for even the first of the two reals, and both targets must still be
    // set to zero.
    ImageReader(Bytes({0, 0, 0, 0})).Reals(both);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    unsigned char raw[8];
    PutLittleReal(nan, raw);
    const std::string nanBytes(reinterpret_cast<char*>(raw), 8);
    ImageReader real(nanBytes);
    real.Real(d);
    EXPECT_TRUE(std::isnan(d)) << "values are read as they are; records check them";
    // All eight bytes were used, so the NaN was read in full and not given up halfway.
    EXPECT_TRUE(real.AtEnd());
}

}  // namespace
