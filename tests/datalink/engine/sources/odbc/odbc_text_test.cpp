// The ODBC source's texts without a driver: diagnostics made into error texts, the growable SQL
// text, values encoded into and decoded from the value buffer in each descriptor encoding, and
// the texts of exceptions.
#include "datalink/engine/sources/odbc/odbc_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/datalink/engine/descriptor/descriptor_test_support.h"

namespace {

std::u16string Clean(std::u16string_view message) {
    char16_t text[kDataSourceErrorTextUnits];
    const std::size_t n = CleanSqlDiagnostic(text, message.data(), message.size());
    EXPECT_EQ(n, std::u16string_view(text).size());
    return text;
}

TEST(OdbcTextTest, DiagnosticsLoseNamesLinesAndTrailingStops) {
    struct Case {
        std::u16string message;
        std::u16string text;
    };
    const std::u16string long300(300, u'x');
    const Case cases[] = {
        {u"[unixODBC][Driver Manager]Syntax error.\nSELECT ...", u"Syntax error"},
        {u"[vendor][driver]Syntax error. \r\nmore", u"Syntax error"},
        {u"   leading blanks", u"leading blanks"},
        {u"[a[b]c]nested [x] names", u"nested  names"},
        {u"text] with a stray bracket", u"text] with a stray bracket"},
        {u"cut [at an open bracket", u"cut"},
        {u"ends in stops . . .", u"ends in stops"},
        {std::u16string(u"before\0after", 12), u"before"},
        {u"", u""},
        {u"[only names]", u""},
        {u"\u00e9t\u00e9 \U0001F600.", u"\u00e9t\u00e9 \U0001F600"},
        {long300, long300.substr(0, 255)},
        // A pair that the limit would part goes whole; a half of one alone is no character.
        {std::u16string(254, u'y') + u"\U0001F600z", std::u16string(254, u'y')},
        {std::u16string(253, u'y') + u"\U0001F600z", std::u16string(253, u'y') + u"\U0001F600"},
        {u"a\xD800" u"b\xDC00" u"c\xD800", u"a\uFFFDb\uFFFDc\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(Clean(c.message), c.text) << ToUtf8(c.message.substr(0, 40));
}

TEST(OdbcTextTest, ErrorTextsWithoutHandles) {
    OdbcSource odbc;
    char16_t text[kDataSourceErrorTextUnits];
    SqlErrorText(text, odbc);
    EXPECT_EQ(std::u16string(text), u"{SQLERROR() found invalid handle}");

    const std::runtime_error error("driver w\xC3\xA9nt away");
    OdbcExceptionText(text, &error);
    EXPECT_EQ(std::u16string(text), u"ODBC driver exception (driver w\u00e9nt away)");
    OdbcExceptionText(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"ODBC driver exception (unknown)");
    const std::runtime_error huge(std::string(1000, 'h'));
    OdbcExceptionText(text, &huge);
    EXPECT_EQ(std::u16string(text).size(), kDataSourceErrorTextUnits - 1);
}

// A source's buffers, as an open makes them, without a connection.
class OdbcValueTest : public ::testing::Test {
protected:
    // A new source with the buffers of an encoding.
    void Prepare(int32_t encoding) {
        source_ = std::make_unique<DataSource>();
        InitDataSource(*source_);
        source_->kind = kODBCKind;
        dd_.textEncoding = encoding;
        ASSERT_TRUE(PrepareOdbcBuffers(*source_, dd_));
    }
    std::string Bytes() const {
        const auto* block = static_cast<const char*>(OdbcOf(*source_)->valueBuffer->block);
        return std::string(block, static_cast<std::size_t>(OdbcOf(*source_)->valueLength));
    }
    void SetBytes(std::string_view bytes) {
        OdbcSource& odbc = *OdbcOf(*source_);
        ASSERT_EQ(SetMacHandleSize(odbc.valueBuffer, static_cast<int64_t>(bytes.size())), kMacNoError);
        if (!bytes.empty()) std::memcpy(odbc.valueBuffer->block, bytes.data(), bytes.size());
        odbc.valueLength = static_cast<int64_t>(bytes.size());
    }
    std::u16string Decoded() {
        ustring value(u"kept:");
        EXPECT_EQ(DecodeOdbcValue(*source_, value), kOdbcDecoded);
        return value.substr(5);
    }

    DataDescriptor dd_;
    std::unique_ptr<DataSource> source_;
};

// UTF-16 in the machine's order, as the driver manager's SQLWCHAR.
std::string Utf16Bytes(std::u16string_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

TEST_F(OdbcValueTest, ValuesInEachEncoding) {
    struct Case {
        int32_t encoding;
        bool wide;
        int32_t charset;
        std::u16string value;
        std::string bytes;
        std::u16string back;  // what the bytes decode to
    };
    const Case cases[] = {
        {kZuEncodingUtf8, false, 2, u"Caf\u00e9 \U0001F600", "Caf\xC3\xA9 \xF0\x9F\x98\x80", u"Caf\u00e9 \U0001F600"},
        {kZuEncodingWindows1252, false, 1, u"Caf\u00e9 \u20ac \u3042", "Caf\xE9 \x80 ?", u"Caf\u00e9 \u20ac ?"},
        {kZuEncodingMacRoman, false, 0, u"Caf\u00e9", "Caf\x8E", u"Caf\u00e9"},
        {kZuEncodingAscii, false, 1, u"Caf\u00e9", "Caf?", u"Caf?"},
        {kZuEncodingUtf16, true, 2, u"Caf\u00e9 \U0001F600", Utf16Bytes(u"Caf\u00e9 \U0001F600"),
         u"Caf\u00e9 \U0001F600"},
        // No encoding named: UTF-8.
        {0, false, 2, u"\u00e9", "\xC3\xA9", u"\u00e9"},
        // A CR goes out as CR LF (not in Mac OS Roman) and comes back as CR.
        {kZuEncodingUtf8, false, 2, u"a\rb", "a\r\nb", u"a\rb"},
        {kZuEncodingMacRoman, false, 0, u"a\rb", "a\rb", u"a\rb"},
        {kZuEncodingUtf16, true, 2, u"a\rb", Utf16Bytes(u"a\r\nb"), u"a\rb"},
        // CR LF and a lone LF are one line break each, in the same style.
        {kZuEncodingUtf8, false, 2, u"a\r\nb\nc\r\rd", "a\r\nb\r\nc\r\n\r\nd", u"a\rb\rc\r\rd"},
        {kZuEncodingMacRoman, false, 0, u"a\r\nb\nc", "a\rb\rc", u"a\rb\rc"},
        {kZuEncodingUtf16, true, 2, u"a\r\nb\nc", Utf16Bytes(u"a\r\nb\r\nc"), u"a\rb\rc"},
        // A lone surrogate is no character and is left out.
        {kZuEncodingUtf8, false, 2, u"a\xD800z", "az", u"az"},
        {kZuEncodingUtf8, false, 2, u"", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoding << " " << ToUtf8(c.value));
        Prepare(c.encoding);
        EXPECT_EQ(OdbcOf(*source_)->wide, c.wide);
        EXPECT_EQ(source_->charset, c.charset);
        ASSERT_TRUE(EncodeOdbcValue(*source_, c.value));
        EXPECT_EQ(Bytes(), c.bytes);
        EXPECT_EQ(Decoded(), c.back);
    }
}

TEST_F(OdbcValueTest, UndecodableBytesBecomeReplacementCharacters) {
    Prepare(kZuEncodingUtf8);
    SetBytes("A\xC3(\xFF\xF0\x9F");
    EXPECT_EQ(Decoded(), u"A\uFFFD(\uFFFD\uFFFD\uFFFD");
    Prepare(kZuEncodingUtf16);
    SetBytes(Utf16Bytes(u"x\xDC00y") + "z");  // a lone low surrogate and an odd byte at the end
    const std::u16string back = Decoded();
    EXPECT_EQ(back.substr(0, 3), u"x\uFFFDy");
}

// Long values and values after longer ones: the buffer holds exactly the last value's bytes.
TEST_F(OdbcValueTest, TheBufferGrowsAndShrinksWithTheValue) {
    Prepare(kZuEncodingUtf8);
    const std::u16string big(100000, u'\u00e9');
    ASSERT_TRUE(EncodeOdbcValue(*source_, big));
    EXPECT_EQ(OdbcOf(*source_)->valueLength, 200000);
    EXPECT_EQ(Decoded(), big);
    ASSERT_TRUE(EncodeOdbcValue(*source_, u"short"));
    EXPECT_EQ(Bytes(), "short");
    EXPECT_EQ(Decoded(), u"short");
}

TEST_F(OdbcValueTest, TheSqlTextGrowsFourTimesAtAStep) {
    Prepare(kZuEncodingUtf8);
    OdbcSource& odbc = *OdbcOf(*source_);
    EXPECT_EQ(odbc.sqlCapacity, 1024);
    ASSERT_TRUE(SqlAppendAscii(odbc, "SELECT "));
    ASSERT_TRUE(SqlAppendText(odbc, u"caf\u00e9"));
    EXPECT_EQ(SqlTextOf(odbc), u"SELECT caf\u00e9");
    const std::u16string column(600, u'c');
    ASSERT_TRUE(SqlAppendText(odbc, column));
    EXPECT_EQ(odbc.sqlCapacity, 4096);
    ASSERT_TRUE(SqlAppendAscii(odbc, std::string(2000, 'a')));
    EXPECT_EQ(odbc.sqlCapacity, 16384);
    EXPECT_EQ(SqlTextOf(odbc).size(), 11 + 600 + 2000u);
    EXPECT_EQ(static_cast<const char16_t*>(odbc.sqlText->block)[SqlTextOf(odbc).size()], u'\0');
    SqlClear(odbc);
    EXPECT_EQ(SqlTextOf(odbc), u"");
    ASSERT_TRUE(SqlAppendAscii(odbc, "x"));
    EXPECT_EQ(SqlTextOf(odbc), u"x");
}

}  // namespace
