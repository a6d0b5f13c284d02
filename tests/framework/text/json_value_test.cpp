// ZuJsonValue: storage forms, conversions, building and iteration, the reader's edge cases in
// UTF-8 and UTF-16, the writer, and agreement with Python's json module both ways.
#include "framework/text/json_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Kind = ZuJsonValue::Kind;
using namespace std::string_literals;

// Tells whether a string's bytes lie within the value object itself or in a block elsewhere, by
// comparing addresses with the object's own extent. This is how the tests see which storage form
// was chosen.
bool IsInside(const ZuJsonValue& value, const char* bytes) {
    const auto* start = reinterpret_cast<const char*>(&value);
    return bytes >= start && bytes < start + sizeof value;
}

std::string Written(const ZuJsonValue& value) {
    // Not empty at first, so a Serialize that appended instead of replacing would fail each test
    // that uses this.
    std::string out = "leftover";
    value.Serialize(out);
    return out;
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed;
        // 0xC3 gives c and then 3.
        out.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(kDigits[static_cast<unsigned char>(c) & 15]);
    }
    return out;
}

// Exact equality of kind and content; doubles within a relative 1e-14 (the reader is not
// correctly rounded).
bool Same(const ZuJsonValue& a, const ZuJsonValue& b, std::string& where) {
    // Must come first: the getters convert between number kinds, so the integer 2 and the double
    // 2.0 would otherwise look the same.
    if (a.GetKind() != b.GetKind()) {
        where += " kinds " + std::to_string(a.GetKind()) + "/" + std::to_string(b.GetKind());
        return false;
    }
    switch (a.GetKind()) {
        // The comma expression notes the reason and yields false, so a mismatch is recorded and
        // returned in one step.
        case ZuJsonValue::kInt64: return a.GetInt64() == b.GetInt64() || (where += " int", false);
        case ZuJsonValue::kUInt64: return a.GetUInt64() == b.GetUInt64() || (where += " uint", false);
        case ZuJsonValue::kDouble: {
            const double x = a.GetDouble(), y = b.GetDouble();
            // The plain comparison settles equal infinities, whose difference is NaN, and two
            // zeros. Otherwise the tolerance scales with the larger magnitude: for values near
            // 1000 it is about 1e-11.
            if (x == y || std::fabs(x - y) <= 1e-14 * std::max(std::fabs(x), std::fabs(y))) return true;
            where += " doubles " + std::to_string(x) + "/" + std::to_string(y);
            return false;
        }
        case ZuJsonValue::kString:
            return a.GetString() == b.GetString() ||
                   (where += " strings " + Hex(a.GetString()) + "/" + Hex(b.GetString()), false);
        case ZuJsonValue::kArray:
        case ZuJsonValue::kObject: {
            if (a.Size() != b.Size()) return (where += " sizes", false);
            // Both sides advance together and only one end is tested, which the size check above
            // makes sufficient. Members are compared by position, so their order matters too.
            for (ZuJsonIterator i = a.Begin(), j = b.Begin(); !i.Equals(a.End()); i.Next(), j.Next()) {
                if (a.GetKind() == ZuJsonValue::kObject && i.Key().GetString() != j.Key().GetString())
                    return (where += " names " + std::string(i.Key().GetString()), false);
                // The path is put in front while the recursion unwinds, so it reads from the
                // outside in: a wrong integer at index 0 of "list" gives " at list at 0 int".
                if (!Same(i.Value(), j.Value(), where)) {
                    where = " at " + std::string(i.Key().GetKind() == ZuJsonValue::kString ? i.Key().GetString()
                                                                                      : Written(i.Key())) + where;
                    return false;
                }
            }
            return true;
        }
        // Null, true and false hold nothing beyond their kind, which has been compared already.
        default: return true;
    }
}

TEST(JsonValueTest, ConstructionAndKinds) {
    EXPECT_EQ(ZuJsonValue().GetKind(), ZuJsonValue::kNull);
    EXPECT_TRUE(ZuJsonValue().IsEmpty());
    const ZuJsonValue text(ZuJsonValue::kString);
    EXPECT_EQ(text.GetString(), "");
    // An empty string does not count as empty here, unlike null and an array without elements.
    EXPECT_FALSE(text.IsEmpty());
    ZuJsonValue array(ZuJsonValue::kArray);
    EXPECT_TRUE(array.IsEmpty());
    EXPECT_EQ(Written(array), "[]");
    EXPECT_EQ(Written(ZuJsonValue(ZuJsonValue::kObject)), "{}");
    EXPECT_EQ(Written(ZuJsonValue(ZuJsonValue::kDouble)), "0");
    EXPECT_EQ(Written(ZuJsonValue(ZuJsonValue::kTrue)), "true");

    // Gives the array an element, so that the two SetType calls below show the difference between
    // keeping and dropping content.
    array.GetOrAddElement(0).SetInt64(7);
    array.SetType(ZuJsonValue::kArray);  // the same kind: nothing changes
    EXPECT_EQ(Written(array), "[7]");
    // A different kind discards the content: the 7 is gone and the object starts without members.
    array.SetType(ZuJsonValue::kObject);
    EXPECT_EQ(Written(array), "{}");
    array.SetBool(false);
    EXPECT_EQ(array.GetKind(), ZuJsonValue::kFalse);
}

TEST(JsonValueTest, StringForms) {
    // 29 bytes is the longest text held inside the value; one more moves it to a block.
    const std::string inlineText(29, 'i'), blockText(30, 'b');
    ZuJsonValue value;
    ASSERT_TRUE(value.SetString(inlineText.c_str()));
    EXPECT_EQ(value.GetString(), inlineText);
    EXPECT_TRUE(IsInside(value, value.GetString().data()));
    ASSERT_TRUE(value.SetString(blockText.data(), static_cast<int64_t>(blockText.size())));
    EXPECT_EQ(value.GetString(), blockText);
    EXPECT_FALSE(IsInside(value, value.GetString().data()));
    ASSERT_TRUE(value.SetString("a\0b", 3));  // counted text may hold NULs
    // The s suffix builds the expected string with its full length; from a plain literal it would
    // end at the NUL.
    EXPECT_EQ(value.GetString(), "a\0b"s);

    ASSERT_TRUE(value.SetStringUtf16(u"caf\u00E9 \U0001F600"));
    EXPECT_EQ(value.GetString(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    // The limit applies to the UTF-8 length and not to the units: 15 units become 30 bytes, one
    // too many for the inline form.
    const std::u16string fifteen(15, u'\u00E9');  // 30 bytes of UTF-8
    ASSERT_TRUE(value.SetStringUtf16(fifteen.data(), static_cast<int64_t>(fifteen.size())));
    EXPECT_EQ(value.GetString().size(), 30u);
    EXPECT_FALSE(IsInside(value, value.GetString().data()));
    // A high surrogate without its partner. The call fails and leaves an empty string, neither the
    // old text nor the "a" before the fault.
    EXPECT_FALSE(value.SetStringUtf16(u"a\xD800", 2));  // no UTF-8 form
    EXPECT_EQ(value.GetKind(), ZuJsonValue::kString);
    EXPECT_EQ(value.GetString(), "");

    static const char kKept[] = "kept elsewhere";
    // Stores the pointer without copying, so the bytes must outlive the value; the array is static
    // for that reason. The count ends the text at "kept" although the array goes on.
    value.SetStringView(kKept, 4);
    EXPECT_EQ(value.GetString().data(), kKept);
    EXPECT_EQ(value.GetString(), "kept");

    // A string made from the value's own bytes.
    ASSERT_TRUE(value.SetString(blockText.c_str()));
    // The source lies in the block that this call replaces, and the result is short enough to go
    // inline. The bytes therefore have to be copied before the block is released.
    ASSERT_TRUE(value.SetString(value.GetString().data() + 1, 29));
    EXPECT_EQ(value.GetString(), std::string(29, 'b'));

    // A block of 4 GiB cannot be had: an empty string and false.
    EXPECT_FALSE(value.SetString(blockText.c_str(), 0xFFFFFFFFLL));
    EXPECT_EQ(value.GetString(), "");
    EXPECT_EQ(value.GetKind(), ZuJsonValue::kString);
}

TEST(JsonValueTest, CopiesAndMoves) {
    static const char kView[] = "a view";
    ZuJsonValue original;
    // The members cover a block string, an inline string, a view and a nested container, since
    // copying treats them differently.
    original.GetOrAddMember("long").SetString(std::string(40, 'x').c_str());
    original.GetOrAddMember("short").SetString("s");
    original.GetOrAddMember("view").SetStringView(kView, 6);
    // The chain builds as it goes: the new member is null, and asking it for an element makes it
    // an array.
    original.GetOrAddMember("list").GetOrAddElement(0).SetDouble(1.5);

    ZuJsonValue copy(original);
    EXPECT_EQ(Written(copy), Written(original));
    // A block is duplicated, or both values would own the same memory.
    EXPECT_NE(copy.FindMember("long").GetString().data(), original.FindMember("long").GetString().data());
    // A view is copied as a view: both point to the same outside bytes.
    EXPECT_EQ(copy.FindMember("view").GetString().data(), kView);
    copy.GetOrAddMember("list").GetOrAddElement(1).SetInt64(2);
    // The element added to the copy's list must not appear in the original's, so containers are
    // copied in depth.
    EXPECT_EQ(original.FindMember("list").Size(), 1u);

    // Assigning a part of the value to the value itself.
    ASSERT_TRUE(copy.Assign(copy.FindMember("list")));
    EXPECT_EQ(Written(copy), "[1.5,2]");
    // The same hazard through operator=, this time with an array element as the source.
    copy = copy.GetElement(1);
    EXPECT_EQ(Written(copy), "2");

    // Vectors move their elements as they grow; block strings must survive that.
    ZuJsonValue array;
    for (std::size_t i = 0; i < 100; ++i)
        array.GetOrAddElement(i).SetString(std::string(35, static_cast<char>('a' + i % 26)).c_str());
    // 99 % 26 is 21, so the last string is 35 times "v". It is long enough to live in a block.
    EXPECT_EQ(array.GetElement(99).GetString(), std::string(35, 'a' + 99 % 26));

    ZuJsonValue moved(std::move(original));
    // A moved-from value is null, so it no longer refers to the content now held by the other.
    EXPECT_EQ(original.GetKind(), ZuJsonValue::kNull);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.FindMember("long").GetString(), std::string(40, 'x'));
}

TEST(JsonValueTest, NumberConversions) {
    struct Case {
        const char* text;
        int64_t asInt64;
        uint64_t asUInt64;
    };
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr uint64_t kUMax = std::numeric_limits<uint64_t>::max();
    // Results out of range are clamped: 1e20 gives the maximum of either type, and a negative
    // number gives 0 as unsigned. The two conversions treat fractions differently: 2.5 is 3 as
    // signed and 2 as unsigned, and -2.5 is -3 as signed. 9223372036854775808.0 is one more than
    // the signed maximum, so it is clamped there but exact as unsigned. Strings, true and null
    // give 0 without any attempt to read the text "12" as a number.
    const Case cases[] = {
        {"-5", -5, 0},
        {"18446744073709551615", kMax, kUMax},
        {"2.5", 3, 2},
        {"-2.5", -3, 0},
        {"2.4999", 2, 2},
        {"7.0", 7, 7},
        {"1e19", kMax, 10000000000000000000u},
        {"9223372036854775808.0", kMax, 9223372036854775808u},
        {"1e20", kMax, kUMax},
        {"-1e19", kMin, 0},
        {"\"12\"", 0, 0},
        {"true", 0, 0},
        {"null", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZuJsonValue value;
        ASSERT_TRUE(value.ParseUtf8(c.text, std::strlen(c.text)));
        EXPECT_EQ(value.GetInt64(), c.asInt64);
        EXPECT_EQ(value.GetUInt64(), c.asUInt64);
    }
    ZuJsonValue value;
    // NaN is neither above nor below the limits, so it needs a result of its own: 0 for both
    // types.
    value.SetDouble(std::nan(""));
    EXPECT_EQ(value.GetInt64(), 0);
    EXPECT_EQ(value.GetUInt64(), 0u);
    value.SetInt64(-3);
    EXPECT_EQ(value.GetDouble(), -3.0);
}

TEST(JsonValueTest, BuildingAndLookups) {
    ZuJsonValue value;
    ZuJsonValue& first = value.GetOrAddElement(5);  // appends at index 0, whatever the index
    EXPECT_EQ(value.Size(), 1u);
    // Compares addresses: an index that exists returns the element itself and appends nothing. No
    // element is added in between, as growth could move the first one.
    EXPECT_EQ(&value.GetOrAddElement(0), &first);
    // A missing index gives the one shared null and not a new element, so a read-only lookup
    // cannot change the array.
    EXPECT_EQ(&value.GetElement(1), &ZuJsonValue::SharedNull());
    // The same answer for a kind without elements, so a caller need not check the kind first.
    EXPECT_EQ(&ZuJsonValue(ZuJsonValue::kString).GetElement(0), &ZuJsonValue::SharedNull());

    ZuJsonValue object;
    object.GetOrAddMember("a").SetInt64(1);
    // The second request finds the member made by the first instead of adding another with the
    // same name.
    EXPECT_EQ(&object.GetOrAddMember("a"), &object.FindMember("a"));
    const std::string longName(40, 'n');
    object.GetOrAddMember(longName).SetInt64(2);
    object.GetOrAddMember(longName).SetInt64(3);  // a long name never matches: another member
    EXPECT_EQ(object.Size(), 3u);
    EXPECT_FALSE(object.HasMember(longName));
    EXPECT_EQ(&object.FindMember(longName), &ZuJsonValue::SharedNull());
    // The stored names are the first 31 bytes. Both long members carry that name, and the lookup
    // returns the earlier one, which holds 2.
    EXPECT_EQ(object.FindMember(longName.substr(0, 31)).GetInt64(), 2);
    EXPECT_TRUE(object.HasMember("a"));
    EXPECT_FALSE(object.HasMember("A"));
    // An array has no members, so the question is answered with false and leaves its kind alone.
    EXPECT_FALSE(value.HasMember("a"));
    EXPECT_EQ(Written(object), "{\"a\":1,\"" + longName.substr(0, 31) + "\":2,\"" + longName.substr(0, 31) + "\":3}");

    // Clear removes the members but keeps the kind, whereas SetType with another kind would change
    // it.
    object.Clear();
    EXPECT_EQ(object.GetKind(), ZuJsonValue::kObject);
    EXPECT_TRUE(object.IsEmpty());
    value.GetOrAddMember("x");  // an array becomes an object
    EXPECT_EQ(Written(value), "{\"x\":null}");
}

TEST(JsonValueTest, Iteration) {
    ZuJsonValue value;
    ASSERT_TRUE(value.ParseUtf8("[10,20,30]", 10));
    int64_t index = 0;
    for (ZuJsonIterator i = value.Begin(); !i.Equals(value.End()); i.Next(), ++index) {
        // Array elements have no names; the iterator makes the position its key, as an integer
        // value.
        EXPECT_EQ(i.Key().GetKind(), ZuJsonValue::kInt64);
        EXPECT_EQ(i.Key().GetInt64(), index);
        EXPECT_EQ(i.Value().GetInt64(), (index + 1) * 10);
    }
    EXPECT_EQ(index, 3);
    ZuJsonIterator end = value.End();
    // The end position may be dereferenced: it gives the shared null as the value and a null key.
    EXPECT_EQ(&end.Value(), &ZuJsonValue::SharedNull());
    EXPECT_EQ(end.Key().GetKind(), ZuJsonValue::kNull);

    ZuJsonValue object;
    ASSERT_TRUE(object.ParseUtf8("{\"b\":1,\"a\":2}", 13));
    std::string names;
    for (ZuJsonIterator i = object.Begin(); !i.Equals(object.End()); i.Next()) {
        EXPECT_EQ(i.Key().GetKind(), ZuJsonValue::kString);
        names += i.Key().GetString();
        names += std::to_string(i.Value().GetInt64());
    }
    // Members come in the order they were read, not sorted by name.
    EXPECT_EQ(names, "b1a2");

    const ZuJsonValue scalar(ZuJsonValue::kInt64);
    // A scalar has an empty range, so a loop over any of these kinds needs no special case.
    EXPECT_TRUE(scalar.Begin().Equals(scalar.End()));
    EXPECT_EQ(&scalar.Begin().Value(), &ZuJsonValue::SharedNull());
    // Iterators compare by container kind and position only.
    ZuJsonValue other;
    ASSERT_TRUE(other.ParseUtf8("[1]", 3));
    // Both stand at position 0 of an array, so they are equal although the arrays differ. A loop
    // must therefore test against the end of its own container.
    EXPECT_TRUE(value.Begin().Equals(other.Begin()));
    // Position 0 in both, but an array against an object: the kind alone makes them differ.
    EXPECT_FALSE(value.Begin().Equals(object.Begin()));
}

// A stop of a case that reads to the end of its text.
constexpr std::size_t kWhole = std::string::npos;

// One text with its expected outcome, for CheckParse. Kind and written text matter only if the
// parse should succeed; the stop is checked in both cases and counts units, not bytes.
struct ParseCase {
    std::string text;
    bool ok;
    Kind kind;
    std::string written;  // the value written back; for failures unused
    std::size_t stop = kWhole;  // the unit where reading stopped: after the value, or at the fault
};

// Runs one case through either reader. The UTF-16 form is made by widening each byte to a unit, so
// one table serves both as long as its text is ASCII.
void CheckParse(const ParseCase& c, bool utf16) {
    ZuJsonValue value;
    ZuJsonParseResult result;
    if (utf16) {
        // Bytes above 0x7F stand for the code points of their value.
        std::u16string units;
        // Through unsigned char first, so that 0xE9 becomes U+00E9 and is not sign-extended to
        // 0xFFE9.
        for (const char ch : c.text) units.push_back(static_cast<unsigned char>(ch));
        result = value.ParseUtf16(units.data(), units.size());
    } else {
        result = value.ParseUtf8(c.text.data(), c.text.size());
    }
    const bool ok = static_cast<bool>(result);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(result.status, c.ok ? ZuJsonStatus::kOK : ZuJsonStatus::kMalformed);
    const std::size_t stop = c.stop == kWhole ? c.text.size() : c.stop;
    // Offsets are reported in bytes for both encodings, so a stop at unit 3 is 3 in UTF-8 and 6 in
    // UTF-16.
    EXPECT_EQ(result.offset, stop * (utf16 ? 2 : 1)) << "the byte offset where reading stopped";
    // If the outcome is already wrong, the value may be half built, and comparing it would only
    // add noise.
    if (ok && c.ok) {
        EXPECT_EQ(value.GetKind(), c.kind);
        EXPECT_EQ(Written(value), c.written);
    }
}

// Cases that read the same from UTF-8 bytes and from UTF-16 units.
TEST(JsonValueTest, ParseEdgeCases) {
    // A stop after a good value includes the white space behind it: in the case with trailing text
    // the bracket ends at 11 and the stop is 12. "01" succeeds at top level because the value "0"
    // ends at 1 and the rest is left alone; within "[01]" the same "1" stands where a comma or
    // bracket must be, a fault at 2. Integers are signed up to 9223372036854775807, unsigned above
    // that, and clamped beyond either end. Exponents are clamped as well, so 1e400 reads as 1e308,
    // but 9e308 still overflows to infinity.
    const ParseCase cases[] = {
        {"18446744073709551615", true, ZuJsonValue::kUInt64, "18446744073709551615"},
        {"9223372036854775807", true, ZuJsonValue::kInt64, "9223372036854775807"},
        {"9223372036854775808", true, ZuJsonValue::kUInt64, "9223372036854775808"},
        {"-9223372036854775808", true, ZuJsonValue::kInt64, "-9223372036854775808"},
        {"-9223372036854775809", true, ZuJsonValue::kInt64, "-9223372036854775808"},
        {"123456789012345678901234", true, ZuJsonValue::kUInt64, "18446744073709551615"},
        {"1.0", true, ZuJsonValue::kDouble, "1"},
        {"-0.0", true, ZuJsonValue::kDouble, "-0"},
        {"0.1", true, ZuJsonValue::kDouble, "0.1"},
        {"1.5e3", true, ZuJsonValue::kDouble, "1500"},
        {"25E-1", true, ZuJsonValue::kDouble, "2.5"},
        {"1e+2", true, ZuJsonValue::kDouble, "100"},
        {"1e400", true, ZuJsonValue::kDouble, "1e+308"},
        {"1e-400", true, ZuJsonValue::kDouble, "9.999999999999999e-308"},  // the double nearest 1e-307
        {"1e99999999999", true, ZuJsonValue::kDouble, "1e+308"},
        {"9e308", true, ZuJsonValue::kDouble, "null"},  // infinite: written as null
        // Long digit runs are read, not garbled.
        {"0.1234567890123456789012345", true, ZuJsonValue::kDouble, "0.1234567890123457"},
        {"12345678901234567890123.5", true, ZuJsonValue::kDouble, "1.234567890123457e+22"},
        {"01", true, ZuJsonValue::kInt64, "0", 1},
        {"-01", true, ZuJsonValue::kInt64, "0", 2},
        {"[01]", false, {}, "", 2},
        {"-", false, {}, "", 1},
        {"+1", false, {}, "", 0},
        {"1.", false, {}, "", 2},
        {".5", false, {}, "", 0},
        {"1e", false, {}, "", 2},
        {"1e+", false, {}, "", 3},
        {"true", true, ZuJsonValue::kTrue, "true"},
        {"false", true, ZuJsonValue::kFalse, "false"},
        {"null", true, ZuJsonValue::kNull, "null"},
        {"tru", false, {}, "", 3},
        {"nul", false, {}, "", 3},
        {"True", false, {}, "", 0},
        {"", false, {}, "", 0},
        {" \t\r\n", false, {}, "", 4},
        {"\x01\x02[ 1 ,\x1F" "2 ] trailing text", true, ZuJsonValue::kArray, "[1,2]", 12},  // controls are white space
        {"[1,2,]", false, {}, "", 5},
        {"[1 2]", false, {}, "", 3},
        {"[", false, {}, "", 1},
        {"[1", false, {}, "", 2},
        {"]", false, {}, "", 0},
        {"[[],{},[[]]]", true, ZuJsonValue::kArray, "[[],{},[[]]]"},
        {"{\"a\":1,}", false, {}, "", 7},
        {"{\"a\" 1}", false, {}, "", 5},
        {"{a:1}", false, {}, "", 1},
        {"{\"a\":1", false, {}, "", 6},
        {"{\"a\\nb\":1}", false, {}, "", 3},  // a name with an escape
        {" { \"a\" : [ 1 , { } ] , \"b\" : \"c\" } ", true, ZuJsonValue::kObject, "{\"a\":[1,{}],\"b\":\"c\"}"},
        // A later duplicate replaces the earlier value, containers included.
        {"{\"a\":[1,2,3],\"a\":[4]}", true, ZuJsonValue::kObject, "{\"a\":[4]}"},
        {"{\"a\":{\"x\":1,\"y\":2},\"b\":0,\"a\":{\"y\":3}}", true, ZuJsonValue::kObject, "{\"a\":{\"y\":3},\"b\":0}"},
        {"{\"a\":1,\"a\":\"x\"}", true, ZuJsonValue::kObject, "{\"a\":\"x\"}"},
        // Strings.
        {"\"a\x1F" "b\"", false, {}, "", 2},
        {"\"abc", false, {}, "", 4},
        {"\"\\", false, {}, "", 2},
        {"\"\\x\"", false, {}, "", 1},
        {"\"\\u12\"", false, {}, "", 6},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", true, ZuJsonValue::kString, "\"\\\"\\\\/\\b\\f\\n\\r\\t\""},
        {"\"\\u0041\\u00e9\\u00C9\"", true, ZuJsonValue::kString, "\"A\xC3\xA9\xC3\x89\""},
        {"\"\\u0000\"", true, ZuJsonValue::kString, "\"\\u0000\""},
        {"\"\\uD83D\\uDE00\"", true, ZuJsonValue::kString, "\"\xF0\x9F\x98\x80\""},
        {"\"\\uD83D\"", true, ZuJsonValue::kString, "\"?\""},
        {"\"\\uDE00x\"", true, ZuJsonValue::kString, "\"?x\""},
        // A lone high surrogate before another escape: the escape is decoded on its own.
        {"\"\\uD83D\\u0041\"", true, ZuJsonValue::kString, "\"?A\""},
        {"\"\\uD83D\\n\"", true, ZuJsonValue::kString, "\"?\\n\""},
        {"\"\\uD83D\\uD83D\\uDE00\"", true, ZuJsonValue::kString, "\"?\xF0\x9F\x98\x80\""},
        {"\"\\uZZZZ\"", true, ZuJsonValue::kString, "\"\xEF\xBF\xBF\""},  // not hex: U+FFFF
    };
    for (const ParseCase& c : cases) {
        // Two nested traces name the text and the encoding, since the same case runs twice.
        SCOPED_TRACE(c.text);
        {
            SCOPED_TRACE("UTF-8");
            CheckParse(c, false);
        }
        {
            SCOPED_TRACE("UTF-16");
            CheckParse(c, true);
        }
    }
}

TEST(JsonValueTest, ParseUtf8Bytes) {
    // 0xC0, 0xC1 and bytes from 0xF5 up cannot occur in UTF-8, and each is refused at its own
    // offset, 1, just behind the quote. A stray continuation byte such as 0x80 passes through
    // unchanged, so a successful parse does not prove that a string is valid UTF-8.
    const ParseCase cases[] = {
        {"\"\xC0\"", false, {}, "", 1},
        {"\"\xC1\"", false, {}, "", 1},
        {"\"\xF5\"", false, {}, "", 1},
        {"\"\xFF\"", false, {}, "", 1},
        {"\"\x80\"", true, ZuJsonValue::kString, "\"\x80\""},  // kept as it stands
        {"\"\xC3\xA9\\n\"", true, ZuJsonValue::kString, "\"\xC3\xA9\\n\""},
        {"{\"caf\xC3\xA9\":1}", true, ZuJsonValue::kObject, "{\"caf\xC3\xA9\":1}"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // UTF-8 only: widened to units, these bytes would be ordinary characters such as U+00C0
        // and the faults would disappear.
        CheckParse(c, false);
    }
    ZuJsonValue value;
    // Six bytes: two quotes around one four-byte character, which must arrive whole.
    ASSERT_TRUE(value.ParseUtf8("\"\xF0\x9F\x98\x80\"", 6));
    EXPECT_EQ(value.GetString(), "\xF0\x9F\x98\x80");
}

TEST(JsonValueTest, ParseUtf16Units) {
    struct Case {
        std::u16string text;
        bool ok;
        std::string written;
        std::size_t stop = kWhole;  // the unit where reading stopped
    };
    // The UTF-16 reader has to convert, so it refuses unpaired surrogates and stops at the first
    // one: in D83D D83D DE00 that is unit 1, although a valid pair follows. This differs from
    // escapes, where a lone surrogate becomes a question mark.
    const Case cases[] = {
        {u"\"a\u001Fb\"", false, "", 2},
        {u"\"\xD83D\"", false, "", 1},          // a lone high surrogate
        {u"\"\xDE00\"", false, "", 1},          // a lone low surrogate
        {u"\"\xD83D\xD83D\xDE00\"", false, "", 1},
        {u"\"\xD83D\xDE00\"", true, "\"\xF0\x9F\x98\x80\""},
        {u"\"caf\u00E9\"", true, "\"caf\xC3\xA9\""},
        // With an escape in the string, noncharacters become U+FFFD; without, they stay.
        {u"\"\uFDD0\\n\uFFFE\U0001FFFF\u00E9\"", true, "\"\xEF\xBF\xBD\\n\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9\""},
        {u"\"\uFDD0\"", true, "\"\xEF\xB7\x90\""},
        {u"{\"\u00E9\":\"\U0001F600\"}", true, "{\"\xC3\xA9\":\"\xF0\x9F\x98\x80\"}"},
        {u"{\"\xD83D\":1}", false, "", 2},
    };
    for (const Case& c : cases) {
        // The text may not be valid UTF-16, so the trace shows its raw bytes in hex, in the
        // machine's byte order.
        SCOPED_TRACE(Hex(std::string_view(reinterpret_cast<const char*>(c.text.data()), c.text.size() * 2)));
        ZuJsonValue value;
        const ZuJsonParseResult result = value.ParseUtf16(c.text.data(), c.text.size());
        EXPECT_EQ(static_cast<bool>(result), c.ok);
        EXPECT_EQ(result.offset, (c.stop == kWhole ? c.text.size() : c.stop) * 2);
        if (c.ok) {
            EXPECT_EQ(Written(value), c.written);
        }
    }

    // A UTF-16 name is cut to 31 bytes before it is looked up, so two long names that share
    // their first 31 bytes are one member.
    const std::u16string text = u"{\"" + std::u16string(20, u'\u00E9') + u"x\":1,\"" + std::u16string(20, u'\u00E9') +
                                u"y\":2}";
    ZuJsonValue value;
    ASSERT_TRUE(value.ParseUtf16(text.data(), text.size()));
    ASSERT_EQ(value.Size(), 1u);
    // Twenty accented letters are 40 bytes, so the cut at 31 keeps fifteen of them and the first
    // byte of the sixteenth. The cut counts bytes and may split a character.
    EXPECT_EQ(value.Begin().Key().GetString().size(), 31u);
    // The second name was found as the first, so its value replaced the 1.
    EXPECT_EQ(value.Begin().Value().GetInt64(), 2);
}

TEST(JsonValueTest, LongNames) {
    const std::string name(40, 'q');
    // The same name twice, 9 bytes over the limit. In the UTF-8 reader this gives two members,
    // where the UTF-16 reader would merge them.
    const std::string text = "{\"" + name + "\":1,\"" + name + "\":2}";
    ZuJsonValue value;
    ASSERT_TRUE(value.ParseUtf8(text.data(), text.size()));
    // The name is stored cut; looked up whole it never matches, so each occurrence appends.
    EXPECT_EQ(value.Size(), 2u);
    EXPECT_EQ(value.Begin().Key().GetString(), name.substr(0, 31));
    EXPECT_FALSE(value.HasMember(name));
    // Both members are stored under the cut name; the lookup stops at the first, which holds 1.
    EXPECT_EQ(value.FindMember(name.substr(0, 31)).GetInt64(), 1);
}

TEST(JsonValueTest, ParsingReplacesWhatTheValueHeld) {
    ZuJsonValue value;
    ASSERT_TRUE(value.ParseUtf8("[1,2,3]", 7));
    // The value is reused on purpose: the three elements of the first parse must not remain behind
    // the single new one.
    ASSERT_TRUE(value.ParseUtf8("[9]", 3));
    EXPECT_EQ(Written(value), "[9]");
    ASSERT_TRUE(value.ParseUtf8("{\"x\":1,\"y\":[1,2]}", 17));
    ASSERT_TRUE(value.ParseUtf8("{\"y\":[3]}", 9));
    // The old "x" is gone and "y" has one element: the new object replaces the old one and is not
    // merged into it.
    EXPECT_EQ(Written(value), "{\"y\":[3]}");
    ASSERT_TRUE(value.ParseUtf8("\"text\"", 6));
    EXPECT_EQ(Written(value), "\"text\"");
    // A failed parse leaves what was built so far.
    const ZuJsonParseResult failed = value.ParseUtf8("[1,2,x]", 7);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.status, ZuJsonStatus::kMalformed);
    // The x in "[1,2,x]" is at index 5, the place where a value had to start.
    EXPECT_EQ(failed.offset, 5u);
    // The third element is appended before its value is read, so the failure leaves it as null.
    // Callers must check the result and not rely on the value being untouched.
    EXPECT_EQ(Written(value), "[1,2,null]");
    // A null pointer with a length of 3 must be refused before it is read, hence the offset of 0.
    for (const ZuJsonParseResult none : {value.ParseUtf8(nullptr, 3), value.ParseUtf16(nullptr, 3)}) {
        EXPECT_FALSE(none);
        EXPECT_EQ(none.status, ZuJsonStatus::kMalformed);
        EXPECT_EQ(none.offset, 0u);
    }
}

TEST(JsonValueTest, NestingDepth) {
    // As many opening as closing brackets, so the text is well formed and depth is the only thing
    // that can fail.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    ZuJsonValue value;
    const std::string deepest = nested(ZuJsonValue::kMaxDepth);
    // The limit itself is still allowed; the first failure comes one level deeper.
    EXPECT_TRUE(value.ParseUtf8(deepest.data(), deepest.size()));
    // Both stop at the first bracket past the limit.
    const std::string tooDeep = nested(ZuJsonValue::kMaxDepth + 1);
    const ZuJsonParseResult deep = value.ParseUtf8(tooDeep.data(), tooDeep.size());
    EXPECT_FALSE(deep);
    EXPECT_EQ(deep.status, ZuJsonStatus::kTooDeep);
    // Offsets start at 0, so the bracket numbered kMaxDepth + 1 stands at offset kMaxDepth. The
    // status sets this apart from malformed text.
    EXPECT_EQ(deep.offset, static_cast<std::size_t>(ZuJsonValue::kMaxDepth));
    // A million brackets that are never closed: the reader has to give up at the limit, well
    // before nesting could exhaust the stack.
    const std::string hostile(1'000'000, '[');
    const ZuJsonParseResult hostileResult = value.ParseUtf8(hostile.data(), hostile.size());
    EXPECT_FALSE(hostileResult);
    EXPECT_EQ(hostileResult.status, ZuJsonStatus::kTooDeep);
    EXPECT_EQ(hostileResult.offset, static_cast<std::size_t>(ZuJsonValue::kMaxDepth));
    // An object needs a member name before it can nest: the second brace is no name.
    const std::u16string hostile16(1'000'000, u'{');
    const ZuJsonParseResult hostile16Result = value.ParseUtf16(hostile16.data(), hostile16.size());
    EXPECT_FALSE(hostile16Result);
    EXPECT_EQ(hostile16Result.status, ZuJsonStatus::kMalformed);
    EXPECT_EQ(hostile16Result.offset, 2u) << "the second unit, in bytes";
}

TEST(JsonValueTest, Writer) {
    ZuJsonValue value;
    // The length is given because the literal's last bytes are control characters. 0x01 is
    // escaped, while 0x7F, which JSON allows in strings, goes out as it is.
    value.SetString("a\"\\\x01\x7F", 5);
    EXPECT_EQ(Written(value), "\"a\\\"\\\\\\u0001\x7F\"");
    value.SetString("\x08\x09\x0A\x0C\x0D\x1F\xC3\xA9", 8);
    EXPECT_EQ(Written(value), "\"\\b\\t\\n\\f\\r\\u001F\xC3\xA9\"");

    struct Case {
        double number;
        const char* text;
    };
    // JSON has no form for NaN or the infinities, so they are written as null and do not come back
    // as doubles. A whole number such as 1.0 loses its fraction and reads back as an integer.
    const Case doubles[] = {
        {1.0, "1"}, {-2.5, "-2.5"}, {1e16, "1e+16"}, {0.1, "0.1"}, {1.0 / 3, "0.3333333333333333"},
        {std::numeric_limits<double>::quiet_NaN(), "null"}, {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : doubles) {
        value.SetDouble(c.number);
        EXPECT_EQ(Written(value), c.text);
    }
    // The extremes of both integer types must keep all their digits, which a detour through double
    // would lose.
    value.SetInt64(std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Written(value), "-9223372036854775808");
    value.SetUInt64(std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(Written(value), "18446744073709551615");

    ZuJsonValue object;
    object.GetOrAddMember("a\"b").GetOrAddElement(0).SetBool(true);
    // Asking for a member is enough to create it, as null.
    object.GetOrAddMember("n");
    EXPECT_EQ(Written(object), "{\"a\\\"b\":[true],\"n\":null}");
}

// Two digits make one byte; a single digit left over at the end is ignored. An empty text gives an
// empty string, which is how empty strings and names arrive.
std::string FromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// Reads one expected value, depth first, from the lines of a case.
bool ReadExpected(std::istream& in, ZuJsonValue& value) {
    std::string line;
    // An empty line counts as a failure, so a cut-off case is noticed instead of being read as a
    // value.
    if (!std::getline(in, line) || line.empty()) return false;
    // Drops the letter and the space after it: "i 42" leaves "42". Lines without content, such as
    // "n", leave nothing.
    const std::string rest = line.size() > 2 ? line.substr(2) : "";
    switch (line[0]) {
        case 'n': value.SetType(ZuJsonValue::kNull); return true;
        case 't': value.SetBool(true); return true;
        case 'f': value.SetBool(false); return true;
        case 'i': value.SetInt64(std::stoll(rest)); return true;
        case 'u': value.SetUInt64(std::stoull(rest)); return true;
        case 'd': value.SetDouble(std::strtod(rest.c_str(), nullptr)); return true;
        case 's': {
            // Strings travel as hex, so line breaks and NULs in them cannot disturb the line
            // format.
            const std::string bytes = FromHex(rest);
            return value.SetString(bytes.data(), static_cast<int64_t>(bytes.size()));
        }
        case 'a': {
            // The kind is set before the loop, because a count of 0 must still give an empty array
            // and not null.
            value.SetType(ZuJsonValue::kArray);
            // "a 2" is followed by two values, each of which may span many lines. The recursion
            // consumes exactly the lines of each one, so the count is all that marks the end.
            const int count = std::stoi(rest);
            for (int i = 0; i < count; ++i)
                if (!ReadExpected(in, value.GetOrAddElement(static_cast<std::size_t>(i)))) return false;
            return true;
        }
        case 'o': {
            value.SetType(ZuJsonValue::kObject);
            const int count = std::stoi(rest);
            for (int i = 0; i < count; ++i) {
                // Each member is a line "k " with the name in hex, followed by the lines of its
                // value. An empty name leaves just "k ".
                if (!std::getline(in, line) || line.rfind("k ", 0) != 0) return false;
                if (!ReadExpected(in, value.GetOrAddMember(FromHex(std::string_view(line).substr(2))))) return false;
            }
            return true;
        }
        default: return false;
    }
}

// Texts written by gen_json_cases.py with Python's json module read as Python reads them.
TEST(JsonValueTest, ReadsWhatPythonWrites) {
    std::ifstream file(VC_JSON_CASES_FILE);
    ASSERT_TRUE(file) << VC_JSON_CASES_FILE;
    std::string line;
    int cases = 0;
    while (std::getline(file, line)) {
        // Each case is a "case" line, the text in UTF-8, the same text in UTF-16, the expected
        // value and a closing "end". An ASSERT ends the test at the first line out of step, since
        // nothing after it could be matched up.
        ASSERT_EQ(line.rfind("case ", 0), 0u) << line;
        SCOPED_TRACE(line);
        std::string utf8Line, utf16Line;
        // Both lines must be there before they are cut: substr throws if the start lies beyond the
        // end of the string.
        ASSERT_TRUE(std::getline(file, utf8Line) && std::getline(file, utf16Line));
        const std::string text = FromHex(std::string_view(utf8Line).substr(5));
        std::u16string units;
        // Skips a six-character label, then takes four hex digits for each unit, so surrogate
        // pairs arrive as two units.
        for (std::size_t i = 6; i + 4 <= utf16Line.size(); i += 4)
            units.push_back(static_cast<char16_t>(std::stoi(utf16Line.substr(i, 4), nullptr, 16)));
        ZuJsonValue expected;
        ASSERT_TRUE(ReadExpected(file, expected));
        // Confirms that ReadExpected consumed the whole value; leftover lines would otherwise be
        // taken for the next case.
        ASSERT_TRUE(std::getline(file, line) && line == "end");

        ZuJsonValue fromUtf8, fromUtf16;
        ASSERT_TRUE(fromUtf8.ParseUtf8(text.data(), text.size()));
        ASSERT_TRUE(fromUtf16.ParseUtf16(units.data(), units.size()));
        std::string where;
        EXPECT_TRUE(Same(fromUtf8, expected, where)) << "UTF-8:" << where;
        where.clear();
        EXPECT_TRUE(Same(fromUtf16, expected, where)) << "UTF-16:" << where;
        ++cases;
    }
    // A lower bound, so the generator may add cases, but an empty or shortened file does not pass.
    EXPECT_GT(cases, 300);
}

// Equality for values that went through another writer: numbers compare by value whatever
// their kind (1.0 comes back as the integer 1).
bool Equivalent(const ZuJsonValue& a, const ZuJsonValue& b) {
    const auto isNumber = [](Kind kind) {
        return kind == ZuJsonValue::kInt64 || kind == ZuJsonValue::kUInt64 || kind == ZuJsonValue::kDouble;
    };
    if (isNumber(a.GetKind()) && isNumber(b.GetKind())) {
        // Two integers must agree in kind, and their written digits are compared, which covers the
        // signed and the unsigned range without a conversion.
        if (a.GetKind() != ZuJsonValue::kDouble && b.GetKind() != ZuJsonValue::kDouble)
            return a.GetKind() == b.GetKind() ? Written(a) == Written(b) : false;
        // At least one side is a double here. 1.0 is written as "1" and returns as an integer, and
        // the conversion to double makes the two equal again.
        const double x = a.GetDouble(), y = b.GetDouble();
        return x == y || std::fabs(x - y) <= 1e-14 * std::max(std::fabs(x), std::fabs(y));
    }
    if (a.GetKind() != b.GetKind() || a.Size() != b.Size()) return false;
    if (a.GetKind() == ZuJsonValue::kString) return a.GetString() == b.GetString();
    // Null, true and false have an empty range, so the loop does not run and the kind compared
    // above decides.
    for (ZuJsonIterator i = a.Begin(), j = b.Begin(); !i.Equals(a.End()); i.Next(), j.Next()) {
        if (a.GetKind() == ZuJsonValue::kObject && i.Key().GetString() != j.Key().GetString()) return false;
        if (!Equivalent(i.Value(), j.Value())) return false;
    }
    return true;
}

// Makes pseudo-random values from a seed: Fill chooses a kind and recurses into containers, while
// Name and Text supply strings. Each choice draws from the same generator, so adding or reordering
// a draw changes the values that come after it.
class RandomValues {
public:
    explicit RandomValues(uint32_t seed) : rng_(seed) {}

    void Fill(ZuJsonValue& value, int depth) {
        // Choices 7 to 9 are the containers. From depth 4 on the pick stays below 7, so only
        // scalars are made and the recursion ends.
        switch (Pick(depth < 4 ? 10 : 7)) {
            // Takes the first three kinds by number, so it depends on the order in which Kind
            // declares them.
            case 0: value.SetType(static_cast<Kind>(Pick(3))); break;
            // The random shift spreads the magnitudes: without it nearly all numbers would be
            // around 19 digits long. A shift of 63 leaves 0 or -1.
            case 1: value.SetInt64(static_cast<int64_t>(rng_()) >> Pick(64)); break;
            // With the top bit set the number is at least 2^63, too large for a signed integer. It
            // therefore reads back as kUInt64, as Equivalent requires of two integers.
            case 2: value.SetUInt64(rng_() | (uint64_t{1} << 63)); break;
            case 3: {
                // Kept inside the reader's exponent range, which stops at 1e-307.
                const double mantissa = (Pick(2) ? 1 : -1) * std::uniform_real_distribution<double>(1, 10)(rng_);
                // One in four is rounded to a whole number, which comes back as an integer.
                // Otherwise the exponent runs from -300 to 299; subtracting 300.0 as a double
                // keeps the unsigned pick from wrapping around below zero.
                value.SetDouble(Pick(4) == 0 ? std::round(mantissa) : mantissa * std::pow(10.0, Pick(600) - 300.0));
                break;
            }
            case 4:
            case 5:
            case 6: {
                // Lengths up to 39 or up to 299 fall on both sides of the 29-byte limit for inline
                // strings.
                const std::string text = Text(Pick(3) == 0 ? 300 : 40);
                ASSERT_TRUE(value.SetString(text.data(), static_cast<int64_t>(text.size())));
                break;
            }
            case 7:
            case 8:
                value.SetType(ZuJsonValue::kArray);
                // The count is drawn once, in the loop's first clause; drawn in the condition, it
                // would change on each pass.
                for (std::size_t i = 0, n = Pick(6); i < n; ++i) Fill(value.GetOrAddElement(i), depth + 1);
                break;
            default:
                value.SetType(ZuJsonValue::kObject);
                // A name drawn twice returns the existing member, which is then filled again, so
                // the object may end up with fewer than n members but has no duplicates.
                for (std::size_t i = 0, n = Pick(6); i < n; ++i) Fill(value.GetOrAddMember(Name()), depth + 1);
                break;
        }
    }

private:
    // n must not be 0, as it is the divisor. The result lies between 0 and n - 1.
    std::size_t Pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

    // Names that are written without escapes (the reader refuses escapes in names), cut to
    // whole characters within 31 bytes.
    std::string Name() {
        // No quote, backslash or control character below 0x20, which the writer would escape; 0x7F
        // is written as it stands.
        static const char* const kPieces[] = {"a", "Z", "0", " ", "_", "/", "\x7F", "\xC3\xA9", "\xE4\xB8\xAD",
                                              "\xF0\x9F\x98\x80"};
        std::string name;
        // The target is at most 11 bytes and the longest piece has four, so a name has at most 14
        // bytes, under the limit at which names are cut. A target of 0 gives the empty name.
        for (std::size_t length = Pick(12); name.size() < length;) {
            const char* piece = kPieces[Pick(std::size(kPieces))];
            if (name.size() + std::strlen(piece) > ZuJsonValue::kMemberNameLimit) break;
            name += piece;
        }
        return name;
    }

    // Valid UTF-8 of every kind of character, control characters included.
    std::string Text(std::size_t maxLength) {
        // Each piece is a whole character, so the text is valid UTF-8 wherever it stops. Among
        // them are U+2028, U+FFFF and U+10FFFD, which JSON does not require to be escaped.
        static const char* const kPieces[] = {"a", "Z", " ", "\"", "\\", "/", "\x01", "\x1F", "\n", "\t", "\x7F",
                                              "\xC3\xA9", "\xE2\x82\xAC", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                              "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBD", "\xE2\x80\xA8"};
        std::string text;
        // The last piece may carry the text up to three bytes past this length.
        const std::size_t length = Pick(maxLength);
        while (text.size() < length) text += kPieces[Pick(std::size(kPieces))];
        return text;
    }

    std::mt19937_64 rng_;
};

// Everything the writer produces is JSON to Python, and what Python reads from it and writes
// back reads as the value that was written.
TEST(JsonValueTest, PythonReadsWhatTheWriterWrites) {
    // A random number in the name keeps test runs at the same time from writing into each other's
    // files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("json_value_test_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path input = folder / "written.txt", output = folder / "python.txt";

    std::vector<ZuJsonValue> values(500);
    // A fixed seed, so a failure can be repeated with the same standard library.
    RandomValues random(1601);
    for (ZuJsonValue& value : values) random.Fill(value, 0);
    // The first four values are replaced by chosen ones, so these cases are present whatever the
    // seed produces.
    values[0].SetString("a\"\\\x01\x7F", 5);
    // Written as "-0", which Python reads as the integer 0. The comparison still holds, because 0
    // equals -0.0 as a double.
    values[1].SetDouble(-0.0);
    // A name that needs escapes: Python reads it, the reader would not read it back.
    values[2].SetType(ZuJsonValue::kObject);
    values[2].GetOrAddMember("q\"\\\x01");
    values[3].SetType(ZuJsonValue::kObject);
    values[3].GetOrAddMember("");
    {
        // The inner scope closes the file, so its buffer is written out before Python is started.
        std::ofstream out(input, std::ios::binary);
        std::string text;
        for (const ZuJsonValue& value : values) {
            value.Serialize(text);
            // One value per line works because the writer escapes line breaks inside strings and
            // adds none between elements.
            out << text << '\n';
        }
    }
    const std::string command = std::string("\"") + VC_PYTHON + "\" \"" + VC_SOURCE_DIR +
                                "/tests/framework/text/check_json_output.py\" \"" + input.string() + "\" \"" +
                                output.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream back(output, std::ios::binary);
    std::string line;
    std::size_t index = 0;
    // Line i of the output belongs to value i, so a missing line would shift the rest. The count
    // is checked after the loop to catch output that ends early.
    for (; std::getline(back, line) && index < values.size(); ++index) {
        std::string written;
        values[index].Serialize(written);
        if (index == 2) {
            // Compared as text, since the reader refuses a name with escapes; Python's output has
            // to match the writer's byte for byte here.
            EXPECT_EQ(line, written);
            continue;
        }
        ZuJsonValue reread;
        ASSERT_TRUE(reread.ParseUtf8(line.data(), line.size())) << line;
        // Not an exact comparison of kinds: Equivalent lets a double return as an integer, which
        // is expected after a trip through the text.
        EXPECT_TRUE(Equivalent(reread, values[index])) << written << "\n" << line;
    }
    EXPECT_EQ(index, values.size());
    std::filesystem::remove_all(folder);
}

}  // namespace
