// The Tivra reader's special characters and item codes, where the golden logs cannot show
// enough: the link record byte for byte, the destination record's page flag, the origin offset,
// the attribute stack's bound and the box end without a box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/text/text_stream.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// Keeps what the item slots receive and counts the errors by number.
class CapturingAgent : public CTagScannerAgent {
public:
    // Numbers outside 0 to 63 are dropped, since errors has 64 slots and the number is used as an
    // index.
    int32_t ReportError(int32_t error, const char16_t*, int32_t) override {
        if (error >= 0 && error < 64) ++errors[static_cast<std::size_t>(error)];
        return 0;
    }
    // An event without a record still adds its number, so numbers counts every call and records
    // only the calls that brought a record. The whole object is copied as bytes, because the link
    // test compares it with memcmp.
    int32_t HiddenText(const plom_multitag* condition, int32_t value) override {
        if (condition != nullptr) {
            records.emplace_back();
            std::memcpy(&records.back(), condition, sizeof(plom_multitag));
        }
        numbers.push_back(value);
        return 0;
    }
    // The downcast holds only while the scanner passes a TivraDestinationRecord through the
    // ustring parameter. Name and flag are joined into one string, so name one with flag 1 becomes
    // "one/1"; the flag must be a single digit for that to stay readable.
    int32_t HyperlinkDestination(const ustring& name) override {
        const auto& record = static_cast<const TivraDestinationRecord&>(name);
        destinations.push_back(std::u16string(record) + u"/" + static_cast<char16_t>(u'0' + record.pageFlag));
        return 0;
    }
    int32_t EndItem(TivraItemContext&) override {
        ++endItems;
        return 0;
    }

    // Sized through an expression, because braces around 64 would make one element of value 64.
    // The size has to match the bound in ReportError.
    std::vector<int32_t> errors = std::vector<int32_t>(64);
    std::vector<plom_multitag> records;
    std::vector<int32_t> numbers;
    std::vector<std::u16string> destinations;
    int32_t endItems = 0;
};

class TivraSpecialsTest : public StoryFixture {
protected:
    // The source lives only for this call, while the scanner belongs to the caller and keeps its
    // state, so a test can ask it for stack depth or offsets afterwards, or scan again with it.
    int32_t Scan(TivraScanner& scanner, const std::u16string& text, CapturingAgent& agent) {
        TaggedTextSource source = TaggedTextSource::FromUnits(text);
        return scanner.Scan(source.Stream(), &agent);
    }
};

// Copies two bytes per unit and writes no terminator, so the field must be zeroed beforehand.
// Nothing checks the length: the text has to fit the field.
void Put(char16_t* field, std::u16string_view text) { std::memcpy(field, text.data(), text.size() * 2); }

TEST_F(TivraSpecialsTest, TheLinkRecordOfHiddenTextIsFilledByteForByte) {
    TivraScanner scanner(*document_);
    CapturingAgent agent;
    // The longest key accepted: 255 units pass here, and the 256 of the second scan below are
    // refused.
    const std::u16string longKey(255, u'k');
    ASSERT_EQ(Scan(scanner,
                   u"<&Cs>x<&Ce(\"Products\",\"pU\",\"" + longKey + u"\",d,\"Price#2\",32767,w,\"Euro\")>", agent),
              0);
    ASSERT_EQ(agent.records.size(), 1u);
    plom_multitag expected;
    // Clears the unused tails of the text fields and any padding too, since memcmp looks at every
    // byte.
    std::memset(&expected, 0, sizeof expected);
    Put(expected.ddName, u"Products");
    expected.flags = 0x07;
    Put(expected.key, longKey);
    expected.keySource = 6;
    Put(expected.fieldName, u"Price#2");
    expected.subfield = 32767;
    expected.picturePlacement = 7;
    Put(expected.priceStyle, u"Euro");
    EXPECT_EQ(std::memcmp(&agent.records[0], &expected, sizeof expected), 0);
    // Both tags make an event with number -1, but only the second brings a record, which is why
    // records holds one entry and numbers two.
    EXPECT_EQ(agent.numbers, (std::vector<int32_t>{-1, -1}));

    // One unit more than the key holds is error 38 and makes no event.
    CapturingAgent tooLong;
    ASSERT_EQ(Scan(scanner, u"<&Cb(3,\"d\",\"\",\"" + longKey + u"k\",L,\"f\")>", tooLong), 0);
    EXPECT_EQ(tooLong.errors[kTagErrStringTooLong], 1);
    EXPECT_TRUE(tooLong.records.empty());
}

TEST_F(TivraSpecialsTest, TheDestinationRecordCarriesThePageFlag) {
    TivraScanner scanner(*document_);
    CapturingAgent agent;
    // Of the three spellings only &Yp sets the flag; &Ya and the plain w leave it at 0.
    ASSERT_EQ(Scan(scanner, u"<&Yp\"one\"><&Ya\"two\"><w\"three\">", agent), 0);
    EXPECT_EQ(agent.destinations, (std::vector<std::u16string>{u"one/1", u"two/0", u"three/0"}));
}

TEST_F(TivraSpecialsTest, OriginOffsetAddsKeepsAndSwitchesOff) {
    // Each row gives the text, then the state expected after it. Two offsets of (10,20) add up to
    // (20,40). A tag with s or S adds nothing itself, and the (1,1) after S is not added either.
    // &o0 switches the offset off but the pair stays readable, and the unknown letter q leaves
    // everything as it was.
    const struct {
        const char16_t* text;
        bool active;
        double x, y;
    } rows[] = {
        {u"<&o(10,20)>", true, 10, 20},
        {u"<&o(10,20)><&o(10,20)>", true, 20, 40},
        {u"<&o(10,20)><&o(10,20)><&o(5,5,s)>", true, 20, 40},
        {u"<&o(10,20)><&o(5,5,S)><&o(1,1)>", true, 10, 20},
        {u"<&o(10,20)><&o0>", false, 10, 20},
        {u"<&o(1.5,-2)>", true, 1.5, -2},
        {u"<&o(10,20)><&o(1,2,q)>", true, 10, 20},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(r.text)));
        // Offsets add up inside the scanner, so each row needs a new one.
        TivraScanner scanner(*document_);
        CapturingAgent agent;
        ASSERT_EQ(Scan(scanner, r.text, agent), 0);
        double x = 0, y = 0;
        EXPECT_EQ(scanner.GetOriginOffset(x, y), r.active);
        EXPECT_DOUBLE_EQ(x, r.x);
        EXPECT_DOUBLE_EQ(y, r.y);
    }
}

TEST_F(TivraSpecialsTest, TheAttributeStackStopsAt256AndNeverPopsBelowEmpty) {
    TivraScanner scanner(*document_);
    CapturingAgent agent;
    std::u16string text = u"<";
    // All pushes sit in one tag. Those beyond the limit are refused one at a time, each with its
    // own error, and the scan still ends with 0.
    for (int i = 0; i < 1000000; ++i) text += u"&+";
    text += u">";
    ASSERT_EQ(Scan(scanner, text, agent), 0);
    EXPECT_EQ(scanner.GetAttributeStackDepth(), TivraScanner::kMaxAttributeStackDepth);
    EXPECT_EQ(agent.errors[kTagErrAttributeStackMemory], 1000000 - TivraScanner::kMaxAttributeStackDepth);

    CapturingAgent pops;
    std::u16string popText = u"<";
    // The stack is still full from the first scan. The loop runs once more than the limit, so the
    // last pop meets an empty stack and makes the single error.
    for (int i = 0; i <= TivraScanner::kMaxAttributeStackDepth; ++i) popText += u"&-";
    popText += u">";
    ASSERT_EQ(Scan(scanner, popText, pops), 0);
    EXPECT_EQ(scanner.GetAttributeStackDepth(), 0);
    EXPECT_EQ(pops.errors[kTagErrTooManyAttributePops], 1);
}

TEST_F(TivraSpecialsTest, ABoxEndWithoutABoxCallsNoEndItem) {
    TivraScanner scanner(*document_);
    CapturingAgent agent;
    // Three box ends, one alone and two sharing a tag, give three nesting errors; none reaches
    // EndItem or changes the stack depth.
    ASSERT_EQ(Scan(scanner, u"<&te>a<&te&te>b", agent), 0);
    EXPECT_EQ(agent.endItems, 0);
    EXPECT_EQ(agent.errors[kTagErrFrameNesting], 3);
    EXPECT_EQ(scanner.GetAttributeStackDepth(), 0);
}

TEST_F(TivraSpecialsTest, FirstBaselineSettingsWaitForTheNextTextBox) {
    // The empty first row shows the start state, kind 1 with offset 0. An offset of 1000 is cut to
    // 648, and a missing one counts as 0. The unknown letter q and the form without brackets both
    // leave the earlier kind 3 and offset 12 in place.
    const struct {
        const char16_t* text;
        int32_t kind;
        double offset;
    } rows[] = {
        {u"", 1, 0},
        {u"<^f(c,12)>", 2, 12},
        {u"<^f(X,1000)>", 4, 648},
        {u"<^f(F)>", 5, 0},
        {u"<^f(a,12)><^f(q,3)>", 3, 12},
        {u"<^f(a,12)><^f1>", 3, 12},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(r.text)));
        TivraScanner scanner(*document_);
        CapturingAgent agent;
        ASSERT_EQ(Scan(scanner, r.text, agent), 0);
        EXPECT_EQ(scanner.GetFirstBaselineKind(), r.kind);
        EXPECT_DOUBLE_EQ(scanner.GetFirstBaselineOffset(), r.offset);
    }
}

}  // namespace
