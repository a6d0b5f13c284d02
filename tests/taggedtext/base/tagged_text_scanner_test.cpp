// The readers' base: text reaching the agent in chunks that never split a surrogate pair or
// span a paragraph end, the quote rules, the attribute-error and control-character tables, and
// Reset.
#include "taggedtext/base/tagged_text_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/text/text_stream.h"
#include "taggedtext/base/reader_errors.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// A reader of plain text: every code point is text, a paragraph return flushes.
class PlainScanner : public CTaggedTextScanner {
public:
    using CTaggedTextScanner::CTaggedTextScanner;

    // The smallest complete reader: BeginText, characters through AppendChar, FlushText whenever a
    // chunk is due, then EndText. The base holds the buffer and the error; the subclass decides
    // when to flush.
    int32_t Scan(ZuTextStream& input, ITagScannerAgent* agent) override {
        agent_ = agent;
        if (agent_ != nullptr) error_ = agent_->BeginText(attributes_);
        // error_ is tested before GetChar(), so nothing more is taken from the input once an error
        // is set. A negative value from GetChar() ends the input.
        for (int32_t c; error_ == 0 && (c = input.GetChar()) >= 0;) {
            AppendChar(c);
            // The return is appended before the flush, so it closes the chunk of its own
            // paragraph: "ab\r" goes out as 3 units.
            if (c == '\r' || IsTextBufferFull()) FlushText();
        }
        // Hands on what follows the last return. With an empty buffer no text call is made, which
        // is why empty input expects no chunks.
        FlushText();
        // The answer is dropped, so an error found earlier remains the result of the scan.
        if (agent_ != nullptr) (void)agent_->EndText(attributes_);
        agent_ = nullptr;
        return error_;
    }

    // These members open up protected state and steps of the base, so that the tests can check the
    // buffer without running a scan.
    void SetError(int32_t error) { error_ = error; }
    int32_t LastChar() const { return lastChar_; }
    int32_t Buffered() const { return textCount_; }
    void Append(int32_t c) { AppendChar(c); }
};

class TaggedTextScannerTest : public StoryFixture {};

TEST_F(TaggedTextScannerTest, TextReachesTheAgentInChunksThatKeepSurrogatePairsWhole) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<int32_t> chunks;
    };
    const std::u16string pair = u"\U0001F600";
    const std::u16string a1022(1022, u'a');
    // A chunk ends once it has 1,023 units, because one more place could not take a pair: 2,500 is
    // 1,023 + 1,023 + 454. After 1,022 units a pair still fits and fills 1,024; after 1,023 the
    // flush comes first and the pair opens the next chunk.
    const Case cases[] = {
        {"2,500 units without a return", std::u16string(2500, u'x'), {1023, 1023, 454}},
        {"a pair at the boundary goes whole", std::u16string(a1022).append(pair).append(10, u'b'), {1024, 10}},
        {"a pair after the boundary", std::u16string(1023, u'a').append(pair), {1023, 2}},
        {"returns end chunks", u"ab\rcd\r\r", {3, 3, 1}},
        {"nothing", u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainScanner scanner(*document_);
        RecordingScanAgent agent;
        TaggedTextSource source = TaggedTextSource::FromUnits(c.text);
        EXPECT_EQ(scanner.Scan(source.Stream(), &agent), 0);
        EXPECT_EQ(agent.TextChunkSizes(), c.chunks);
        EXPECT_EQ(agent.DeliveredText(), c.text);
        // No chunk ends on a high surrogate.
        std::size_t at = 0;
        // Adding up the sizes gives the end of each chunk in the source text, so at - 1 is its
        // last unit.
        for (int32_t size : agent.TextChunkSizes()) {
            at += static_cast<std::size_t>(size);
            EXPECT_FALSE(c.text[at - 1] >= 0xD800 && c.text[at - 1] <= 0xDBFF) << "a chunk ends at " << at;
        }
    }
}

TEST_F(TaggedTextScannerTest, AppendKeepsTheLastCharacterAndNeverOverrunsTheBuffer) {
    PlainScanner scanner(*document_);
    EXPECT_EQ(scanner.GetFlags(), CTaggedTextScanner::kFlagTags);
    EXPECT_EQ(scanner.GetError(), 0);
    EXPECT_EQ(scanner.LastChar(), 0);
    scanner.Append(0x1F600);
    // The last character is kept as a whole code point, while the buffer counts UTF-16 units, so
    // this one character counts as two.
    EXPECT_EQ(scanner.LastChar(), 0x1F600);
    EXPECT_EQ(scanner.Buffered(), 2);
    // A careless reader that never flushes: the buffer is handed on (to no agent) before it
    // would overflow.
    for (int i = 0; i < 5000; ++i) scanner.Append(i % 2 == 0 ? 'a' : 0x10400);
    EXPECT_LE(scanner.Buffered(), CTaggedTextScanner::kTextBufferUnits);
}

TEST_F(TaggedTextScannerTest, ResetEmptiesTheBufferAndClearsTheError) {
    PlainScanner scanner(*document_);
    scanner.Append('a');
    scanner.SetError(kTagErrMalformedTag);
    EXPECT_EQ(scanner.Reset(), 0);
    EXPECT_EQ(scanner.GetError(), 0);
    EXPECT_EQ(scanner.Buffered(), 0);
    // What was buffered before the reset never reaches an agent.
    RecordingScanAgent agent;
    TaggedTextSource source = TaggedTextSource::FromUnits(u"b");
    // Had the "a" survived the reset, it would be delivered ahead of the "b".
    EXPECT_EQ(scanner.Scan(source.Stream(), &agent), 0);
    EXPECT_EQ(agent.DeliveredText(), u"b");
    // A stopping BeginText answer is the scan's result.
    RecordingScanAgent stopping;
    // The 7 stops the loop before a character is read, so nothing is delivered.
    stopping.SetResult(ScanSlot::kBeginText, 7);
    TaggedTextSource again = TaggedTextSource::FromUnits(u"c");
    EXPECT_EQ(scanner.Scan(again.Stream(), &stopping), 7);
    EXPECT_EQ(stopping.DeliveredText(), u"");
}

TEST(TaggedTextScannerHelpersTest, QuoteContext) {
    // The previous character is the one just before the quote, with 0 for the start of the text.
    struct Case {
        int32_t previous, quote;
        bool opening;
    };
    // A quote opens at the start, after white space, after an opening bracket and after an opening
    // quote. The exception is a single quote after U+2018, which closes; a double quote in the
    // same place opens.
    const Case cases[] = {
        {0, '"', true},       {0, '\'', true},      {' ', '"', true},     {'\t', '\'', true},   {'\r', '"', true},
        {'\n', '"', true},    {'(', '"', true},     {'[', '\'', true},    {'{', '"', true},     {0x201C, '"', true},
        {0x201C, '\'', true}, {0x2018, '"', true},  {0x2018, '\'', false}, {'a', '"', false},   {'a', '\'', false},
        {')', '"', false},    {'.', '"', false},    {0x201D, '"', false}, {0x2019, '\'', false}, {'1', '"', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "previous " << c.previous << " quote " << c.quote);
        EXPECT_EQ(IsOpeningQuoteContext(c.previous, c.quote), c.opening);
    }
}

TEST(TaggedTextScannerHelpersTest, AttributeErrorsBecomeReaderErrors) {
    // Pairs of attribute error and reader error. 0 stays 0, and 28 is the answer for codes without
    // an entry of their own: the gaps 1 and 3, values past 10, and negative ones.
    const std::pair<int32_t, int32_t> table[] = {
        {0, 0},   {2, 10},  {4, 3},   {5, 4},   {6, 47},  {7, 48},  {8, 5},
        {9, 49},  {10, 6},  {1, 28},  {3, 28},  {11, 28}, {12, 28}, {-1, 28},
    };
    for (const auto& [attributeError, readerError] : table) {
        SCOPED_TRACE(attributeError);
        EXPECT_EQ(MapAttributeError(attributeError), readerError);
    }
}

TEST(TaggedTextScannerHelpersTest, OnlySomeControlCharactersAreKept) {
    for (int32_t c = 0; c < 0x20; ++c) {
        SCOPED_TRACE(c);
        // The characters kept map to themselves, and the others, 0 included, give -1. The loop
        // covers the whole range below 0x20.
        const bool kept = c == 3 || c == 7 || c == 8 || c == 9 || c == 10 || c == 13 || c == 24;
        EXPECT_EQ(MapControlCharacter(c), kept ? c : -1);
    }
}

}  // namespace
