// The messages of the descriptor reader: one malformed descriptor per message, written in every
// encoding and line-end form, each compared with the entry the message table gives for it.
// The two messages of memory running out come from data_descriptor_memory_test.cpp, which
// makes allocations fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "framework/files/mac_files.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"

namespace {

// ShortenMiddle fills the buffer and returns the length used here, so no terminator is relied on.
// The expected parameters for over-long cells come from this same function, which means these
// tests check that the reader shortens, not how.
std::u16string Shortened(const std::u16string& text) {
    char16_t buffer[256];
    return std::u16string(buffer, ShortenMiddle(buffer, 256, text.data(), text.size()));
}

// One row of the table below. Level and reads are independent: a field name that is too long is
// logged at kLogError yet fails the read, while a price style name that is too long has the same
// level and the read succeeds.
struct MessageCase {
    int32_t message;
    LogSeverity level;
    std::u16string text;      // the descriptor dd.txt
    const char16_t* map;      // the map asked for
    bool reads;               // the read succeeds
    std::vector<std::u16string> parameters;  // ^2 onwards (^1 is dd.txt)
};

class DDMessagesTest : public DDFixture {
protected:
    // Checks the same entry twice: its exact text against the table's wording with the parameters
    // filled in, then its number as MessageOf finds it from the wording alone. Entries are cleared
    // first because they outlive each case and the count must be exactly one.
    void ExpectMessage(const MessageCase& c) {
        LoggedEntries().clear();
        EXPECT_EQ(ReadText(c.text, c.map), c.reads);
        EXPECT_EQ(dd_ != nullptr, c.reads);
        // Guards the [0] accesses below. A failed ASSERT leaves only this helper, so the caller's
        // loop goes on to the next case.
        ASSERT_EQ(LoggedMessages().size(), 1u) << ::testing::PrintToString(LoggedMessages());
        std::vector<std::u16string> parameters{u"dd.txt"};
        parameters.insert(parameters.end(), c.parameters.begin(), c.parameters.end());
        EXPECT_EQ(LoggedEntries()[0].level, c.level);
        EXPECT_EQ(ToUtf8(LoggedEntries()[0].text), ToUtf8(ExpectedEntry(c.level, c.message, parameters)));
        EXPECT_EQ(MessageOf(LoggedEntries()[0]), c.message);
    }
};

TEST_F(DDMessagesTest, EachMalformedDescriptorGivesItsMessage) {
    // Each text is one unit over its limit: 64 against 63 for names, and 1 + 255 = 256 against 255
    // for a cell.
    const std::u16string name64(64, u'n'), spec256 = u"V" + std::u16string(255, u's');
    // The cell is a valid position 2 padded with spaces, so its length is the one thing wrong with
    // it.
    const std::u16string mapSpec256 = u"2" + std::u16string(255, u' ');
    // N tabs split a line into N + 1 cells, so this line has one cell more than kDDMaxCells.
    const std::u16string tooManyCells(kDDMaxCells, u'\t');
    const MessageCase cases[] = {
        {kDDMsgNoFields, kLogFatalError, u"", u"", false, {}},
        {kDDMsgNoFields, kLogFatalError, u"Items\n\tK", u"", false, {}},
        {kDDMsgMapNameTooLong, kLogFatalError, name64 + u"\tK[*]", u"", false, {name64, u"1", u"63"}},
        {kDDMsgSpecTooLong, kLogFatalError, u"\tK[*]\t" + spec256, u"", false, {Shortened(spec256), u"2", u"255"}},
        {kDDMsgUnknownModifier, kLogError, u"\tK[*]\tV[J]", u"", true, {u"V[J]", u"2"}},
        {kDDMsgPriceStyleNameTooLong, kLogError, u"\tK[*]\tV[P\"" + name64 + u"\"]", u"", true,
         {u"V[P\"" + name64 + u"\"]", u"2", u"63"}},
        {kDDMsgDuplicateKey, kLogError, u"\tK[*]\tV[*]", u"", true, {u"V[*]", u"2"}},
        {kDDMsgFieldNameTooLong, kLogError, u"\tK[*]\t" + name64, u"", false, {name64, u"2", u"63"}},
        {kDDMsgBadRepeatSeparator, kLogError, u"\tK[*]\tV[R\"ab\"]", u"", true, {u"V[R\"ab\"]", u"2"}},
        {kDDMsgBadKeySource, kLogError, u"\tK[*]\tV[L\"x\"]", u"", true, {u"V[L\"x\"]", u"2"}},
        {kDDMsgNoKeyField, kLogWarning, u"\tK\tV", u"", true, {u"K"}},
        {kDDMsgDuplicateMap, kLogError, u"\tK[*]\tV\nA\t1\t2\na\t1\t2", u"", true, {u"a", u"3"}},
        {kDDMsgPositionTooLong, kLogError, u"\tK[*]\tV\nA\t1\t" + mapSpec256, u"", true,
         {u"A", Shortened(mapSpec256), u"2", u"255"}},
        {kDDMsgPositionNameTooLong, kLogError, u"\tK[*]\tV\nA\t1\t2[F\"" + name64 + u"\"]", u"", true,
         {u"A", u"2[F\"" + name64 + u"\"]", u"2", u"63"}},
        {kDDMsgBadPosition, kLogError, u"\tK[*]\tV\nA\t1\ttwo", u"", true, {u"A", u"two", u"2"}},
        {kDDMsgPositionOutOfRange, kLogError, u"\tK[*]\tV\nA\t1\t3", u"", true, {u"A", u"3", u"2", u"2"}},
        {kDDMsgKeyRemapped, kLogError, u"\tK[*]\tV\nA\t2\t1", u"", true, {u"A", u"K", u"1"}},
        {kDDMsgTooManyFields, kLogFatalError, tooManyCells, u"", false, {u"1", u"32767"}},
        {kDDMsgNoSuchMap, kLogFatalError, u"\tK[*]\tV", u"Print", false, {u"Print"}},
        {kDDMsgNoSuchPriceStyle, kLogError, u"\tK[*]\tV[P\"Retail\"]", u"", true, {u"V", u"Retail"}},
        {kDDMsgUnknownEncoding, kLogError, u"\tK[*]\tV[%\"q\"]", u"", true, {u"V[%\"q\"]", u"2"}},
    };
    for (DDFileEncoding encoding : kDDFileEncodings) {
        for (DDLineEnd lineEnd : kDDLineEnds) {
            // These must be set before ExpectMessage, whose ReadText writes dd.txt anew in the
            // fixture's current encoding and line-end form.
            encoding_ = encoding;
            lineEnd_ = lineEnd;
            for (const MessageCase& c : cases) {
                SCOPED_TRACE(std::to_string(c.message) + " " + Name(encoding) + " " + Name(lineEnd));
                ExpectMessage(c);
            }
        }
    }
}

TEST_F(DDMessagesTest, AMissingDescriptorCannotBeOpened) {
    EXPECT_FALSE(Read(u"missing.txt"));
    ASSERT_EQ(LoggedEntries().size(), 1u);
    EXPECT_EQ(LoggedEntries()[0].text,
              ExpectedEntry(kLogFatalError, kDDMsgCantOpen, {u"missing.txt", u"-43 (File not found)"}));
    // A folder is no descriptor either.
    std::filesystem::create_directories(sandbox_.Posix("set/folder"));
    EXPECT_FALSE(Read(u"folder"));
    // Read does not clear the entries, so the list holds the message of the missing file and that
    // of the folder.
    EXPECT_EQ(LoggedMessages(), (std::vector<int32_t>{kDDMsgCantOpen, kDDMsgCantOpen}));
}

TEST_F(DDMessagesTest, AReadErrorNamesItsLine) {
    WriteDD("dd.txt", u"\tK[*]\tV\n" + std::u16string(600, u'\t'));
    ZuFileFaultInjector faults;
    faults.FailNth(ZuFileOperation::kRead, 2, kMacIOError);
    EXPECT_FALSE(Read(u"dd.txt"));
    ASSERT_EQ(LoggedEntries().size(), 1u);
    EXPECT_EQ(LoggedEntries()[0].text, ExpectedEntry(kLogFatalError, kDDMsgReadError, {u"dd.txt", u"2"}));
}

TEST_F(DDMessagesTest, WithoutALogNothingIsReportedAndTheResultTells) {
    WriteDD("dd.txt", u"\tK[*]\tV[J]\nA\t1\tx");
    // The unknown modifier and the bad position are both errors a read survives, so the result is
    // true even with nowhere to report them.
    EXPECT_TRUE(ReadDataDescriptor(dd_, folder_, u"dd.txt", nullptr, u"", false, nullptr));
    // The reader is called directly here, without the fixture's Read that frees the earlier
    // descriptor, so the test frees it itself.
    FreeDataDescriptor(dd_);
    EXPECT_FALSE(ReadDataDescriptor(dd_, folder_, u"dd.txt", nullptr, u"Print", false, nullptr));
    EXPECT_EQ(dd_, nullptr);
    EXPECT_TRUE(LoggedEntries().empty());
}

TEST_F(DDMessagesTest, AFailingDescriptorStillReportsEveryLine) {
    const std::u16string name64(64, u'n');
    EXPECT_FALSE(ReadText(name64 + u"\tK[*]\tV[J]\nA\t1\tx\nB\t1\t9"));
    EXPECT_EQ(LoggedMessages(), (std::vector<int32_t>{kDDMsgMapNameTooLong, kDDMsgUnknownModifier, kDDMsgBadPosition,
                                                    kDDMsgPositionOutOfRange}));
}

}  // namespace
