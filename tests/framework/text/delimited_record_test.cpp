// Delimited records: fields, quotes, sub-values and the character filter; fixed and variable
// records; writing; the settings' checksum; agreement with Python's csv module both ways.
#include "framework/text/delimited_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/framework/text/stream_test_support.h"

namespace {

using Records = std::vector<std::vector<std::u16string>>;

// Returned by value, so a test can change its own copy of the settings without touching another's.
// OptionsChecksum below pins what the defaults are; the expected records of the other tests lean
// on those values.
ZuDelimitedOptions Defaults() {
    ZuDelimitedOptions options;
    InitDelimitedOptions(&options);
    return options;
}

// Copies the fields out, since the tests reuse one record for several reads and the next Read
// overwrites what it holds. The length is Count(), so a fixed record also yields its empty
// trailing fields.
std::vector<std::u16string> FieldsOf(const ZuDelimitedRecord& record) {
    std::vector<std::u16string> fields;
    for (std::size_t i = 0; i < record.Count(); ++i) fields.push_back(record.Field(i));
    return fields;
}

// Every record of the bytes, read as UTF-8 with a variable record, up to the end of input (any
// other status ends the list too and is returned).
Records ReadRecords(const std::string& bytes, const ZuDelimitedOptions& options, int32_t mode,
                    ZuTextEncoding encoding = kZuEncodingUtf8, int32_t* lastStatus = nullptr) {
    // Declared before the stream, which holds a bare pointer to it: locals are destroyed in
    // reverse order, so the agent outlives its user.
    OwnedMemoryAgent agent(bytes, encoding);
    ZuDelimitedTextStream stream(options, std::make_unique<ZuTextStream>(&agent, mode));
    // Default-constructed, hence variable: its count follows each line instead of cutting or
    // padding it.
    ZuDelimitedRecord record;
    Records records;
    // The bound keeps a reader that never reaches the end of input from hanging the test. If it is
    // hit, the last status is still kZuRecordOK, which callers that expect kZuRecordEndOfInput
    // notice.
    for (int guard = 0; guard < 1000; ++guard) {
        record.Read(stream);
        // Leaves before the push, so the read that meets the end adds no empty record to the list.
        if (record.Status() != kZuRecordOK) break;
        records.push_back(FieldsOf(record));
    }
    if (lastStatus) *lastStatus = record.Status();
    return records;
}

// Writes each row through a fixed record of exactly the row's size and returns the bytes the agent
// received. A bad status is reported but does not stop the loop, so the caller still gets bytes to
// compare.
std::string WriteRecords(const Records& records, const ZuDelimitedOptions& options, int32_t mode,
                         ZuTextEncoding encoding) {
    ByteSinkAgent sink(encoding);
    ZuDelimitedTextStream stream(options, std::make_unique<ZuTextStream>(&sink, mode));
    for (const auto& fields : records) {
        ZuDelimitedRecord record(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) record.Field(i) = fields[i];
        record.Write(stream);
        EXPECT_EQ(record.Status(), kZuRecordOK);
    }
    // The bytes are copied while the stream is still alive, so this also requires Write to have
    // handed everything to the agent, with no help from a destructor that flushes.
    return sink.bytes;
}

TEST(DelimitedRecordTest, ReadsFieldsQuotesAndSubValues) {
    struct Case {
        const char* name;
        std::string input;
        // A plain function pointer: a lambda without captures converts to it, one with captures
        // does not.
        void (*options)(ZuDelimitedOptions&);
        int32_t mode;
        Records expected;
    };
    auto none = [](ZuDelimitedOptions&) {};
    // With the defaults a 0x1D in the input is held as U+200B, CR is kept, LF is dropped and VT
    // becomes LF. So a CR b LF c VT d reads as a CR b c LF d; 0x01, 0x1F, 0x7F, U+FFFE, U+FDD0 and
    // U+10FFFF vanish, while BEL and tab stay. A quote counts as one at the start of a field or of
    // a sub-value, not in the middle of plain text. Literals such as "a\x1D" "b" are split because
    // a hex escape would otherwise swallow the b as another digit.
    const Case cases[] = {
        {"quoted commas and doubled quotes", "a,\"b,c\",\"d\"\"e\"\r", none, 0, {{u"a", u"b,c", u"d\"e"}}},
        {"doubled quotes kept", "a,\"b,c\",\"d\"\"e\"\r", [](ZuDelimitedOptions& o) { o.flags = 0x10000; }, 0,
         {{u"a", u"b,c", u"d\"\"e"}}},
        {"sub-values", "a\x1D" "b,c\r", none, 0, {{u"a\u200Bb", u"c"}}},
        {"quote then ordinary character", "\"x\"y,z", none, 0, {{u"x\"y,z"}}},
        {"separator opens a quoted part", "\"a\"\x1D\"b,c\",d", none, 0, {{u"a\u200Bb,c", u"d"}}},
        {"separator then the end", "a\x1D", none, 0, {{u"a\u200B"}}},
        {"filter inside quotes", "\"a\rb\nc\vd\ae\tf\xEF\xBF\xBE\xEF\xB7\x90g\x01\x7F\"", none, 0,
         {{u"a\rbc\nd\ae\tfg"}}},
        {"filter outside quotes", "a\vb\x1F\xF4\x8F\xBF\xBF\xF0\x9F\x98\x80", none, 0, {{u"a\nb\U0001F600"}}},
        {"replacements", "\"a\rb\nc\vd\"", [](ZuDelimitedOptions& o) { o.crReplacement = ' ', o.lfReplacement = '/', o.vtReplacement = 0; },
         0, {{u"a b/cd"}}},
        {"record delimiter LF ends at CR LF, LF and CR", "a\r\nb\nc\rd", [](ZuDelimitedOptions& o) { o.recordDelimiter = '\n'; },
         kZuFoldLineEnds, {{u"a"}, {u"b"}, {u"c"}, {u"d"}}},
        {"record delimiter LF unfolded", "a\rb\nc", [](ZuDelimitedOptions& o) { o.recordDelimiter = '\n'; }, 0,
         {{u"a"}, {u"b"}, {u"c"}}},
        {"no quotes read", "\"a,b\"\r", [](ZuDelimitedOptions& o) { o.quote = -1; }, 0, {{u"\"a", u"b\""}}},
        {"quotes inside a plain field", "a\"b,c\r", none, 0, {{u"a\"b", u"c"}}},
        {"empty fields", ",,\r\"\"\r", none, 0, {{u"", u"", u""}, {u""}}},
        {"an empty line", "a\r\rb\r", none, 0, {{u"a"}, {u""}, {u"b"}}},
        {"quoted record end", "\"a\"\rb", none, 0, {{u"a"}, {u"b"}}},
        {"unclosed quote", "\"a,b\rc", none, 0, {{u"a,b\rc"}}},
        {"tab-separated", "a\tb c\r", [](ZuDelimitedOptions& o) { o.fieldDelimiter = '\t'; }, 0, {{u"a", u"b c"}}},
        {"separator disabled", "a\x1D" "b", [](ZuDelimitedOptions& o) { o.subValueSeparator = -1; }, 0, {{u"ab"}}},
        {"last line without delimiter", "a,b\rc,d", none, 0, {{u"a", u"b"}, {u"c", u"d"}}},
        {"a trailing delimiter counts", "a,", none, 0, {{u"a", u""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuDelimitedOptions options = Defaults();
        // Each case changes a fresh set of defaults, so no case sees the settings of the one
        // before.
        c.options(options);
        int32_t status = -1;
        EXPECT_EQ(ReadRecords(c.input, options, c.mode, kZuEncodingUtf8, &status), c.expected);
        // ReadRecords stops at any status but OK, so a failure after the last expected record
        // would otherwise pass for a normal end.
        EXPECT_EQ(status, kZuRecordEndOfInput);
    }
}

// A record built with a count keeps that count whatever the line holds: surplus fields are dropped
// with a status, missing ones become empty. The input gives it five fields, then two, then
// nothing.
TEST(DelimitedRecordTest, FixedRecordsKeepTheirCount) {
    OwnedMemoryAgent agent("1,2,3,4,5\rx,y\r", kZuEncodingWindows1252);
    ZuDelimitedTextStream stream(Defaults(), std::make_unique<ZuTextStream>(&agent, 0));
    ZuDelimitedRecord record(3);
    EXPECT_FALSE(record.IsVariable());
    record.Read(stream);
    EXPECT_EQ(record.Status(), kZuRecordTooManyFields);
    // The fields that fit are kept although the status is an error, so a caller may still use
    // them.
    EXPECT_EQ(FieldsOf(record), (std::vector<std::u16string>{u"1", u"2", u"3"}));
    // Five digits, four commas and the CR make 10 bytes. Stopping at the third field instead would
    // make the next Read return "4" and "5" as a record of their own.
    EXPECT_EQ(record.Position(), 10) << "the rest of the line was skipped";
    record.Read(stream);
    EXPECT_EQ(record.Status(), kZuRecordOK);
    // The third field must be emptied, or the "3" of the record before would show through.
    EXPECT_EQ(FieldsOf(record), (std::vector<std::u16string>{u"x", u"y", u""}));
    // The second line adds four bytes, "x,y" and its CR, to the 10 before it.
    EXPECT_EQ(record.Position(), 14);
    record.Read(stream);
    EXPECT_EQ(record.Status(), kZuRecordEndOfInput);
    // A read that finds no record still clears the fields but keeps their count.
    EXPECT_EQ(FieldsOf(record), (std::vector<std::u16string>{u"", u"", u""}));
    EXPECT_EQ(record.Position(), -1) << "a stream at its end tells nothing";

    // Gives Clear something to erase; after the read at the end of input the fields are empty
    // already.
    record.Field(0) = u"q";
    record.Clear();
    EXPECT_EQ(record.Count(), 3u);
    EXPECT_EQ(record.Field(0), u"");
    // Growing from 3 to 5 puts the filler in the new fields 3 and 4 and leaves the old ones as
    // they are.
    ASSERT_TRUE(record.SetFieldCount(5, u"fill"));
    EXPECT_EQ(FieldsOf(record), (std::vector<std::u16string>{u"", u"", u"", u"fill", u"fill"}));
    // Shrinking needs no filler: field 0 survives, still empty, and "x" appears nowhere.
    ASSERT_TRUE(record.SetFieldCount(1, u"x"));
    EXPECT_EQ(FieldsOf(record), (std::vector<std::u16string>{u""}));
}

TEST(DelimitedRecordTest, VariableRecordsGrowInStepsOfSixteen) {
    std::string line;
    // Builds "0,1,...,16,": 17 fields, one more than a single step of 16 can hold.
    for (int i = 0; i < 17; ++i) line += std::to_string(i) + ",";
    // Replaces the last comma. Left in place before the CR, it would open an eighteenth, empty
    // field.
    line.back() = '\r';
    OwnedMemoryAgent agent(line + "a\r", kZuEncodingWindows1252);
    ZuDelimitedTextStream stream(Defaults(), std::make_unique<ZuTextStream>(&agent, 0));
    ZuDelimitedRecord record;
    EXPECT_TRUE(record.IsVariable());
    EXPECT_EQ(record.Capacity(), 0u);
    record.Read(stream);
    EXPECT_EQ(record.Count(), 17u);
    // Two steps: 16 is too small for 17 fields, so the capacity goes to 32.
    EXPECT_EQ(record.Capacity(), 32u);
    EXPECT_EQ(record.Field(16), u"16");
    record.Read(stream);
    EXPECT_EQ(record.Count(), 1u);
    // A shorter line lowers the count but not the capacity, so fields already allocated are reused
    // by later reads.
    EXPECT_EQ(record.Capacity(), 32u);
    record.Clear();
    EXPECT_EQ(record.Count(), 0u);
    ASSERT_TRUE(record.SetFieldCount(2, u"f"));
    // Setting a count by hand ends the variable behaviour: from here on the record is fixed at two
    // fields.
    EXPECT_FALSE(record.IsVariable());
    EXPECT_EQ(FieldsOf(record), (std::vector<std::u16string>{u"f", u"f"}));
}

TEST(DelimitedRecordTest, HeaderIsSkippedOnce) {
    ZuDelimitedOptions options = Defaults();
    // Two bits together: 1 says that the input starts with a header, 0x10000 keeps doubled quotes
    // as they stand in the input.
    options.flags = 0x10001;
    OwnedMemoryAgent agent("h1,h2,h3\r\"a\"\"\",b\r", kZuEncodingWindows1252);
    ZuDelimitedTextStream stream(options, std::make_unique<ZuTextStream>(&agent, 0));
    ZuDelimitedRecord record;
    record.Read(stream);
    EXPECT_EQ(record.Status(), kZuRecordOK);
    // The first record returned is the second line, and its doubled quotes are not reduced to one.
    EXPECT_EQ(FieldsOf(record), (std::vector<std::u16string>{u"a\"\"", u"b"}));
    // The stream clears the header bit in its own options once the header is skipped. That is how
    // it knows not to skip another line.
    EXPECT_EQ(stream.Options().flags, 0x10000);
    // Back to the first byte with the header bit now clear, so the header line is read as an
    // ordinary record.
    stream.GetTextStream()->SeekRead(0);
    record.Read(stream);
    EXPECT_EQ(FieldsOf(record), (std::vector<std::u16string>{u"h1", u"h2", u"h3"}));

    // A header that is the whole input leaves nothing to read.
    options.flags = 1;
    OwnedMemoryAgent headerOnly("h1,h2", kZuEncodingWindows1252);
    ZuDelimitedTextStream headerStream(options, std::make_unique<ZuTextStream>(&headerOnly, 0));
    record.Read(headerStream);
    EXPECT_EQ(record.Status(), kZuRecordEndOfInput);
    // The record held three fields from the read before; a variable record drops to none when
    // there is nothing to read.
    EXPECT_EQ(record.Count(), 0u);
}

TEST(DelimitedRecordTest, StreamFailuresBecomeStatuses) {
    // Shared by the blocks below, so each Read has to set the status anew instead of keeping an
    // earlier one.
    ZuDelimitedRecord record;
    {
        // Empty input is a plain end of input, not one record with one empty field.
        OwnedMemoryAgent agent("", kZuEncodingWindows1252);
        ZuDelimitedTextStream stream(Defaults(), std::make_unique<ZuTextStream>(&agent, 0));
        record.Read(stream);
        EXPECT_EQ(record.Status(), kZuRecordEndOfInput);
        EXPECT_EQ(record.Count(), 0u);
    }
    {
        // A text stream without an agent can deliver nothing, which is reported as a bad stream
        // and not as the end of input.
        ZuDelimitedTextStream stream(Defaults(), std::make_unique<ZuTextStream>(nullptr, 0));
        record.Read(stream);
        EXPECT_EQ(record.Status(), kZuRecordStreamBad);
    }
    {
        OwnedMemoryAgent agent("a,b\r", kZuEncodingWindows1252);
        ZuDelimitedTextStream stream(Defaults(), std::make_unique<ZuTextStream>(&agent, 0));
        stream.GetTextStream()->SeekRead(99);  // fails: the stream is failed, not at its end
        record.Read(stream);
        EXPECT_EQ(record.Status(), kZuRecordStreamFailed);
    }
    {
        // Default-constructed: it has no text stream, and its options are zero instead of the
        // defaults that InitDelimitedOptions sets.
        ZuDelimitedTextStream stream;
        EXPECT_EQ(stream.GetTextStream(), nullptr);
        EXPECT_EQ(stream.Options().quote, 0);
        record.Read(stream);
        EXPECT_EQ(record.Status(), kZuRecordStreamBad);
        record.Write(stream);
        EXPECT_EQ(record.Status(), kZuRecordStreamBad);
    }
}

// A failed read says where: the record's number in its stream (a skipped header counts) and the
// byte offset at which the failure was met.
TEST(DelimitedRecordTest, AFailureCarriesItsRecordNumberAndByteOffset) {
    ZuDelimitedOptions options = Defaults();
    options.flags = 1;  // a header
    // Byte offsets: "h" 0, CR 1, "a,b" 2 to 4, CR 5, "1,2,3,4" 6 to 12, CR 13, "x" 14. The offsets
    // expected below are read off this line.
    OwnedMemoryAgent agent("h\ra,b\r1,2,3,4\rx\r", kZuEncodingWindows1252);
    ZuDelimitedTextStream stream(options, std::make_unique<ZuTextStream>(&agent, 0));
    ZuDelimitedRecord record(2);
    // Checks one failure as a whole and that Status() agrees with it. An offset of -1 means that
    // there is none to tell.
    auto expect = [&](int32_t status, int64_t number, int64_t offset) {
        const ZuDelimitedFailure failure = record.Failure();
        EXPECT_EQ(failure.status, status);
        EXPECT_EQ(record.Status(), status);
        EXPECT_EQ(failure.record, number);
        EXPECT_EQ(failure.offset, offset);
    };
    record.Read(stream);
    // The skipped header was record 1, so the first record returned is number 2.
    expect(kZuRecordOK, 2, -1);
    record.Read(stream);
    expect(kZuRecordTooManyFields, 3, 10);  // at the start of "3"
    EXPECT_EQ(record.Position(), 14) << "the rest of the record was skipped";
    // The record with too many fields counts as read, since its line was consumed to the end.
    EXPECT_EQ(stream.RecordsRead(), 3);

    // A stream that has failed (here a seek past the end) fails the next record where it stands.
    stream.GetTextStream()->SeekRead(99);
    record.Read(stream);
    // The failed seek did not move the stream: the offset is still 14, where the third record
    // ended. The attempt takes the next number, 4.
    expect(kZuRecordStreamFailed, 4, 14);

    // A new text stream counts from 1 again; one without an agent cannot tell where it is.
    stream.SetTextStream(std::make_unique<ZuTextStream>(nullptr, 0));
    EXPECT_EQ(stream.RecordsRead(), 0);
    record.Read(stream);
    expect(kZuRecordStreamBad, 1, -1);

    // A write says nothing of where it failed.
    ZuDelimitedTextStream none;
    record.Write(none);
    // The write replaces the failure of the read before: the record number falls from 1 to 0
    // instead of lingering.
    expect(kZuRecordStreamBad, 0, -1);
}

TEST(DelimitedRecordTest, AttachingAgentsReplacesTheTextStream) {
    OwnedMemoryAgent first("a\r", kZuEncodingWindows1252);
    OwnedMemoryAgent second("b,c\r", kZuEncodingWindows1252);
    // Starts with settings but no text stream, so the first attach has nothing to hand back.
    ZuDelimitedTextStream stream(Defaults(), nullptr);
    EXPECT_EQ(stream.AttachStreamAgent(&first, 0), nullptr);
    ZuDelimitedRecord record;
    record.Read(stream);
    // True because the CR after "a" was consumed; a new text stream must not inherit this state.
    EXPECT_TRUE(stream.RecordEnded());
    // The old text stream comes back to the caller, who now owns it, with its agent still
    // attached. The agents themselves stay the test's own objects.
    const std::unique_ptr<ZuTextStream> previous = stream.AttachStreamAgent(&second, 0);
    EXPECT_EQ(previous->GetAgent(), &first);
    // Reset by the attach, since the record that ended belonged to the other input.
    EXPECT_FALSE(stream.RecordEnded());
    record.Read(stream);
    EXPECT_EQ(FieldsOf(record), (std::vector<std::u16string>{u"b", u"c"}));
}

TEST(DelimitedRecordTest, WritesQuotedFields) {
    struct Case {
        const char* name;
        Records records;
        void (*options)(ZuDelimitedOptions&);
        int32_t mode;
        ZuTextEncoding encoding;
        std::string bytes;
    };
    auto none = [](ZuDelimitedOptions&) {};
    // U+200B and 0x1D inside a field both go out as the separator, and the quotes close before it
    // and open again after it: a, U+200B, b becomes "a", 0x1D, "b". With the separator set to -1,
    // U+200B is an ordinary character, E2 80 8B in UTF-8. With quotes off, an inner quote is not
    // doubled. In Windows-1252 U+20AC is the byte 0x80, and U+4E00, which has none, becomes a
    // question mark.
    const Case cases[] = {
        {"quotes doubled", {{u"a\"b", u"c"}}, none, 0, kZuEncodingWindows1252, "\"a\"\"b\",\"c\"\r"},
        {"CR LF in line-end mode 1", {{u"a"}, {u"b"}}, none, kZuFoldLineEnds, kZuEncodingWindows1252,
         "\"a\"\r\n\"b\"\r\n"},
        {"an empty record", {{}}, none, 0, kZuEncodingWindows1252, "\r"},
        {"sub-values outside the quotes", {{u"a\u200Bb\x1D" u"c"}}, none, 0, kZuEncodingWindows1252,
         "\"a\"\x1D\"b\"\x1D\"c\"\r"},
        {"sub-values in UTF-8", {{u"\u00E9\u200B\U0001F600"}}, none, 0, kZuEncodingUtf8,
         "\"\xC3\xA9\"\x1D\"\xF0\x9F\x98\x80\"\r"},
        {"no quotes", {{u"a\u200Bb", u"c\"d"}}, [](ZuDelimitedOptions& o) { o.quote = 0; }, 0, kZuEncodingWindows1252,
         "a\x1D" "b,c\"d\r"},
        {"no separator", {{u"a\u200Bb"}}, [](ZuDelimitedOptions& o) { o.subValueSeparator = -1; }, 0,
         kZuEncodingUtf8, "\"a\xE2\x80\x8B" "b\"\r"},
        {"semicolons and LF", {{u"x", u"y"}}, [](ZuDelimitedOptions& o) { o.fieldDelimiter = ';', o.recordDelimiter = '\n'; },
         0, kZuEncodingWindows1252, "\"x\";\"y\"\n"},
        {"characters without a byte", {{u"\u4E00\u20AC"}}, none, 0, kZuEncodingWindows1252, "\"?\x80\"\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuDelimitedOptions options = Defaults();
        c.options(options);
        // Compares whole byte strings, so quotes, delimiters and line ends are pinned along with
        // the text.
        EXPECT_EQ(WriteRecords(c.records, options, c.mode, c.encoding), c.bytes);
    }
}

// A snapshot written back must keep its repeating fields: what the reader holds as U+200B
// goes out as the separator, also in an 8-bit character set, and reads back the same.
TEST(DelimitedRecordTest, SubValuesSurviveWritingBack) {
    // Mixes quoted and unquoted sub-values: the writer quotes both, so the bytes written differ
    // from these although the fields must not.
    const std::string input = "k1,\"red\"\x1D\"green\"\x1D\"blue\",x\x1Dy\r";
    for (ZuTextEncoding encoding : {kZuEncodingWindows1252, kZuEncodingMacRoman, kZuEncodingUtf8}) {
        SCOPED_TRACE(encoding);
        const Records read = ReadRecords(input, Defaults(), 0, encoding);
        ASSERT_EQ(read, (Records{{u"k1", u"red\u200Bgreen\u200Bblue", u"x\u200By"}}));
        const std::string written = WriteRecords(read, Defaults(), 0, encoding);
        // The writer puts a question mark for a character the encoding lacks. The input holds
        // none, so finding one means that a U+200B was encoded instead of becoming the separator.
        EXPECT_EQ(written.find('?'), std::string::npos) << written;
        EXPECT_EQ(ReadRecords(written, Defaults(), 0, encoding), read);
    }
}

TEST(DelimitedRecordTest, WriteReportsARefusedAgent) {
    // The agent accepts four bytes, just enough for "ab" with its two quotes; the comma that
    // follows is the fifth.
    ByteSinkAgent sink(kZuEncodingWindows1252, 4);
    ZuDelimitedTextStream stream(Defaults(), std::make_unique<ZuTextStream>(&sink, 0));
    ZuDelimitedRecord record(2);
    record.Field(0) = u"ab";
    record.Field(1) = u"cd";
    record.Write(stream);
    EXPECT_EQ(record.Status(), kZuRecordStreamBad);
    // What was accepted before the refusal stays written; a failed write is not taken back.
    EXPECT_EQ(sink.bytes, "\"ab\"");

    // The record delimiter is the byte refused.
    ByteSinkAgent shortSink(kZuEncodingWindows1252, 4);
    ZuDelimitedTextStream shortStream(Defaults(), std::make_unique<ZuTextStream>(&shortSink, 0));
    ZuDelimitedRecord one(1);
    one.Field(0) = u"ab";
    one.Write(shortStream);
    EXPECT_EQ(one.Status(), kZuRecordStreamBad);
}

TEST(DelimitedRecordTest, OptionsChecksum) {
    ZuDelimitedOptions options = Defaults();
    EXPECT_EQ(options.fieldDelimiter, ',');
    EXPECT_EQ(options.subValueSeparator, '\x1D');  // the group separator
    EXPECT_EQ(options.recordDelimiter, '\r');
    EXPECT_EQ(options.quote, '"');
    EXPECT_EQ(options.crReplacement, '\r');
    EXPECT_EQ(options.lfReplacement, -1);
    EXPECT_EQ(options.vtReplacement, '\n');
    EXPECT_EQ(options.characterSet, 1);
    EXPECT_EQ(options.flags, 0);
    EXPECT_EQ(DelimitedOptionsChecksum(options), 0x0A);

    // Each setting counts, VT before LF, and only the bits the sum reads.
    struct Case {
        void (*change)(ZuDelimitedOptions&);
        bool changes;
    };
    // A flag of 0x10 and a bit above the low 16 of the quote leave the sum alone. Swapping -1 and
    // LF between the two replacements keeps the same set of values yet changes it, so the sum
    // depends on their order.
    const Case cases[] = {
        {[](ZuDelimitedOptions& o) { o.fieldDelimiter = ';'; }, true},
        {[](ZuDelimitedOptions& o) { o.flags = 1; }, true},
        {[](ZuDelimitedOptions& o) { o.flags = 0x10000; }, true},
        {[](ZuDelimitedOptions& o) { o.flags = 0x10; }, false},
        {[](ZuDelimitedOptions& o) { o.characterSet = 2; }, true},
        {[](ZuDelimitedOptions& o) { o.quote = '"' + 0x10000; }, false},
        {[](ZuDelimitedOptions& o) { std::swap(o.lfReplacement, o.vtReplacement); }, true},
    };
    for (const Case& c : cases) {
        ZuDelimitedOptions changed = Defaults();
        c.change(changed);
        // Asks only whether the sum moved away from the default 0x0A, so the cases need no
        // expected sums of their own.
        EXPECT_EQ(DelimitedOptionsChecksum(changed) != 0x0A, c.changes);
    }
    EXPECT_EQ(DelimitedCharacterSetEncoding(0), kZuEncodingMacRoman);
    EXPECT_EQ(DelimitedCharacterSetEncoding(1), kZuEncodingWindows1252);
    EXPECT_EQ(DelimitedCharacterSetEncoding(2), kZuEncodingUtf8);
    // A number outside 0 to 2 falls back to Windows-1252, the same as 1.
    EXPECT_EQ(DelimitedCharacterSetEncoding(7), kZuEncodingWindows1252);
}

// ---- Agreement with Python's csv module ----

std::vector<std::u16string> UnhexFields(const std::string& line) {
    std::vector<std::u16string> fields;
    std::istringstream words(line);
    // Splitting at white space cannot yield an empty word, hence the "-" for an empty field: "61 -
    // C3A9" gives a, an empty field and U+00E9.
    for (std::string word; words >> word;) {
        std::string bytes;
        if (word != "-")
            for (std::size_t i = 0; i + 1 < word.size(); i += 2)
                bytes.push_back(static_cast<char>(std::stoi(word.substr(i, 2), nullptr, 16)));
        fields.push_back(FromUtf8(bytes));
    }
    return fields;
}

// The inverse of UnhexFields: one word of hex digits per field, with a space between words. Since
// an empty field still writes "-", a non-empty line reliably means that a field came before.
std::string HexFields(const std::vector<std::u16string>& fields) {
    std::string line;
    for (const std::u16string& field : fields) {
        if (!line.empty()) line += ' ';
        // The first call has no buffer and returns the length needed; the second, with the same
        // arguments, fills a string of that size.
        std::string utf8(ConvertFromUtf16(nullptr, 0, kZuEncodingUtf8, field.data(), field.size()), '\0');
        ConvertFromUtf16(utf8.data(), utf8.size(), kZuEncodingUtf8, field.data(), field.size());
        if (utf8.empty()) line += '-';
        // Unsigned, because a negative char would be widened to an int and print as FFFFFFC3
        // instead of C3.
        for (unsigned char b : utf8) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", b);
            line += hex;
        }
    }
    return line;
}

TEST(DelimitedRecordTest, ReadsFilesWrittenByPythonsCsvModule) {
    const std::string dir = VC_STREAM_CORPUS_DIR;
    std::ifstream manifest(dir + "/delimited.txt");
    ASSERT_TRUE(manifest.good()) << "missing generated corpus";
    int cases = 0;
    // One case per line: a name, the line-end mode, then the settings in the order they are
    // extracted below.
    for (std::string line; std::getline(manifest, line); ++cases) {
        std::istringstream words(line);
        std::string name;
        int32_t mode = 0;
        // Not taken from Defaults(): the line supplies each setting, so a corpus case does not
        // change if the defaults do.
        ZuDelimitedOptions o;
        words >> name >> mode >> o.flags >> o.fieldDelimiter >> o.subValueSeparator >> o.recordDelimiter >> o.quote >>
            o.crReplacement >> o.lfReplacement >> o.vtReplacement >> o.characterSet;
        SCOPED_TRACE(name);
        Records expected;
        std::ifstream expectedFile(dir + "/" + name + ".expected");
        for (std::string fields; std::getline(expectedFile, fields);) expected.push_back(UnhexFields(fields));
        int32_t status = -1;
        EXPECT_EQ(ReadRecords(FileBytes(dir + "/" + name + ".csv"), o, mode,
                              DelimitedCharacterSetEncoding(o.characterSet), &status),
                  expected);
        EXPECT_EQ(status, kZuRecordEndOfInput);
    }
    // A truncated or empty list would otherwise pass without testing anything.
    EXPECT_EQ(cases, 6);
}

TEST(DelimitedRecordTest, PythonsCsvModuleReadsWhatWriteProduces) {
    // Rows of differing length, with delimiters, quotes, edge spaces and empty fields. They are
    // written under each of the settings below, so their characters must exist in each of the
    // encodings used.
    const Records records = {
        {u"plain", u"with, comma", u"with \"quotes\"", u"", u"  spaced  "},
        {u"caf\u00E9", u"\u201Cq\u201D", u"tab\there", u"x"},
        {u"", u""},
        {u"\"", u"\"\"", u"end,", u"semi;colon"},
    };
    struct Case {
        const char* name;
        void (*options)(ZuDelimitedOptions&);
        int32_t mode;
        // Python's name for the encoding that options.characterSet selects: 1 is cp1252, 2 is
        // utf-8, 0 is mac_roman. The two must change together.
        const char* codec;
        // A row for this case alone: characters the other encodings may lack, or line breaks that
        // survive only under these settings.
        std::vector<std::u16string> extra;
    };
    auto none = [](ZuDelimitedOptions&) {};
    // "multi\nline" needs lfReplacement set to LF, as the default drops it on reading back.
    // "line\rbreak" is paired with mode 0, where a CR is not turned into CR LF on its way out.
    const Case cases[] = {
        {"defaults, CR LF", none, kZuFoldLineEnds, "cp1252", {u"\u20AC", u"\u00FF"}},
        {"defaults, CR", none, 0, "cp1252", {u"line\rbreak"}},
        {"semicolons and LF in UTF-8",
         [](ZuDelimitedOptions& o) { o.fieldDelimiter = ';', o.recordDelimiter = '\n', o.lfReplacement = '\n', o.characterSet = 2; },
         0, "utf-8", {u"\u4E2D\u6587", u"\U0001F600", u"multi\nline"}},
        {"tabs and apostrophes in Mac OS Roman", [](ZuDelimitedOptions& o) { o.fieldDelimiter = '\t', o.quote = '\'', o.characterSet = 0; },
         0, "mac_roman", {u"it's", u"\u2202\u03C0"}},
    };
    // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable
    // string; afterwards it is the directory's path.
    std::string pattern = testing::TempDir() + "delimited_python_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuDelimitedOptions options = Defaults();
        c.options(options);
        Records all = records;
        all.push_back(c.extra);
        const std::string bytes =
            WriteRecords(all, options, c.mode, DelimitedCharacterSetEncoding(options.characterSet));
        const auto data = dir / "data.csv";
        const auto expected = dir / "expected.txt";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before Python opens it.
        std::ofstream(data, std::ios::binary) << bytes;
        std::ofstream lines(expected);
        for (const auto& fields : all) lines << HexFields(fields) << "\n";
        // This stream would stay open to the end of the loop body; without the close, Python could
        // miss lines still in its buffer.
        lines.close();
        // The delimiter and the quote are passed as character codes, 44 and 34 for the defaults,
        // which spares the shell a bare quote, tab or semicolon.
        const std::string command = std::string("\"") + VC_PYTHON + "\" \"" + VC_STREAM_CORPUS_SCRIPT +
                                    "\" check-csv \"" + data.string() + "\" " + c.codec + " " +
                                    std::to_string(options.fieldDelimiter) + " " + std::to_string(options.quote) +
                                    " \"" + expected.string() + "\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // And this reader reads it back the same.
        EXPECT_EQ(ReadRecords(bytes, options, c.mode, DelimitedCharacterSetEncoding(options.characterSet)), all);
    }
    std::filesystem::remove_all(dir);
}

// A memory agent whose read area grows a few bytes at a time, so that runs of plain characters
// end where its read area ends (stepping back stays possible, as in a file's agent).
class ChunkedAgent : public ZuMemoryStreamAgent {
public:
    // The read area points into the member string, so the pointers are taken after the move, from
    // bytes_ and not from the parameter. For the same reason an agent must not be copied or moved
    // once built.
    ChunkedAgent(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {
        auto* start = reinterpret_cast<uint8_t*>(bytes_.data());
        SetReadArea(start, start, start + std::min(chunk_, bytes_.size()));
        encoding = kZuEncodingUtf8;
    }
    // Widens the area by up to one chunk and returns the next byte without consuming it, or -1
    // when the bytes are used up. With 10 bytes and chunks of 3 the area ends at 3, 6, 9 and then
    // 10. The bytes already read stay inside it.
    int Underflow() override {
        const uint8_t* end = reinterpret_cast<const uint8_t*>(bytes_.data()) + bytes_.size();
        if (readEnd_ >= end) return -1;
        // Cut to what is left, so the end of the area never passes the end of the string.
        readEnd_ += std::min<std::size_t>(chunk_, static_cast<std::size_t>(end - readEnd_));
        return *readPos_;
    }

private:
    std::string bytes_;
    std::size_t chunk_;
};

// Plain characters are taken in runs: the records read are the same whatever the size of the
// agent's read area, with printable delimiters and quotes of the settings and settings changed
// between records.
TEST(DelimitedRecordTest, ReadsTheSameThroughReadAreasOfAnySize) {
    // Contains what a boundary could split: a doubled quote, the two bytes of an accented letter,
    // a CR LF, and a control character that breaks a run of plain ones.
    const std::string bytes =
        "SKU-00000001,\"Blue \"\"pen\"\", 0.5 mm\",1.20,\"caf\xC3\xA9 a\rb\",x\x1Dy\r\n"
        "plain field,\"\",,q\"z,\x01tail\r\n"
        "a;b;'c;d''e';f g\r\n"
        "h;'i'\r\n";
    const Records expected = {
        {u"SKU-00000001", u"Blue \"pen\", 0.5 mm", u"1.20", u"caf\u00E9 a\rb", u"x\u200By"},
        {u"plain field", u"", u"", u"q\"z", u"tail"},
        {u"a", u"b", u"c;d'e", u"f g"},
        {u"h", u"i"},
    };
    // With areas of one byte each character is met at a boundary; with bytes.size() no boundary
    // falls inside the text. The sizes between them shift the boundaries across it.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{8},
                              std::size_t{64}, bytes.size()}) {
        SCOPED_TRACE(testing::Message() << "read areas of " << chunk << " bytes");
        ChunkedAgent agent(bytes, chunk);
        // Folding makes each CR LF one record end, as the default record delimiter is CR alone.
        ZuDelimitedTextStream stream(Defaults(), std::make_unique<ZuTextStream>(&agent, kZuFoldLineEnds));
        ZuDelimitedRecord record;
        Records records;
        for (int i = 0; i < 4; ++i) {
            // The last two records use a semicolon and a single quote.
            if (i == 2) stream.Options().fieldDelimiter = ';', stream.Options().quote = '\'';
            // New settings must hold from the first character of the next record, so no run may
            // have been taken in advance under the old ones: 'c;d''e' has to read as c;d'e.
            record.Read(stream);
            ASSERT_EQ(record.Status(), kZuRecordOK) << i;
            records.push_back(FieldsOf(record));
        }
        EXPECT_EQ(records, expected);
        record.Read(stream);
        EXPECT_EQ(record.Status(), kZuRecordEndOfInput);
    }
}

}  // namespace
