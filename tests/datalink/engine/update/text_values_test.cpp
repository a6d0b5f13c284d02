// Values written into text links: plain values cleaned, prices rewritten in place or built from
// a price style, styled values scanned into the link with their styles, and the link kept as it
// was (text, styling and tag) when the tagged text cannot be read.
#include "datalink/engine/update/text_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/key_resolution.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/update/link_context.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/testing/document_builder.h"
#include "taggedtext/host/indesign_tag_scanner.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"
#include "tests/datalink/engine/update/linked_document_fixture.h"
#include "tests/host/text/text_fixture.h"
#include "tests/support/descriptor_set.h"
#include "tests/support/linked_vellacord_fixture.h"

// The program's allocation functions, so that a test can make one large allocation fail: while
// gFailFrom is set, the first request of at least that many bytes throws (once).
namespace {
// Zero means no failure is armed. Allocate puts it back to zero when it fires, so a test can read
// it afterwards to learn whether a request that large was made.
std::size_t gFailFrom = 0;

void* Allocate(std::size_t size) {
    if (gFailFrom != 0 && size >= gFailFrom) {
        // Disarmed before the throw, so that allocations made while the failure is handled, such
        // as those for a log message, can succeed.
        gFailFrom = 0;
        throw std::bad_alloc();
    }
    // malloc may return null for zero bytes, which would pass for a failure here, while operator
    // new has to return a usable pointer; hence the one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

// These replace the global operators of the whole test program, not just of this file. Memory
// comes from malloc, so every matching delete below must give it back with free; changing one side
// alone would mix two heaps.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The function is noexcept, so a bad_alloc that left it would end the program. An armed failure
// therefore reaches the caller as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

std::string Utf8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c == 0xFEFF) out += "<FEFF>";
        else out += '?';
    }
    return out;
}

// string_view::copy writes no terminating zero, so ClearTag has to run first, and each copy stops
// one unit short of its limit to leave the last unit as ClearTag set it.
plom_multitag Tag(uint8_t flags = 0, std::u16string_view style = u"") {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Price").copy(tag.fieldName, kTagFieldUnits - 1);
    std::u16string_view(u"K1").copy(tag.key, kTagNameUnits - 1);
    style.copy(tag.priceStyle, kTagFieldUnits - 1);
    tag.flags = flags;
    return tag;
}

// A test calls Linked first, which sets frame_ and story_; Write then runs the update on that pair
// and LinkText reads the result back from the story. A second Linked replaces both, so the helpers
// work on the latest link.
class TextValuesTest : public LinkedTextDocumentFixture {
protected:
    void SetUp() override {
        LinkedTextDocumentFixture::SetUp();
        // A fatal failure in a called function returns only from that function, so it is checked
        // here before doc_ is used.
        if (HasFatalFailure()) return;
        MakeLinkedDocument("Values", u"Price");
        if (HasFatalFailure()) return;
        // The scanner is built on the open document, so this must follow MakeLinkedDocument.
        context_.scanner = std::make_unique<InDesignTagScanner>(*doc_);
    }
    void TearDown() override {
        // The story and the scanner were both made from the document, so they go before the base
        // fixture's teardown.
        story_.reset();
        context_.scanner.reset();
        LinkedTextDocumentFixture::TearDown();
    }

    struct StyleRun {
        int32_t at, length;
        UID style;
    };
    // A text frame of the text, styled by the runs, whose [start, end) is then linked with the
    // tag; the story.
    UID Linked(std::u16string_view text, int32_t start, int32_t end, const plom_multitag& tag,
               const std::vector<StyleRun>& runs = {}) {
        const UID story = TextBuilder(db_).Story(text);
        for (const StyleRun& run : runs) EXPECT_EQ(TextBuilder(db_).CharacterRun(story, run.at, run.length, run.style), kSuccess);
        frame_ = TextBuilder(db_).TextFrame(layer_, PMRect(0, 0, 400, 400), story);
        story_ = ZuRefPtr<XStory>(new XStory(doc_, story, nullptr));
        EXPECT_TRUE(story_->SetRangeTag(start, end, &tag));
        return story;
    }
    // The range is the caller's to give and is not looked up, so after a write that changes the
    // length the next call needs the new end: "old" at [7, 10) replaced by "new value" makes it
    // [7, 16).
    int16_t Write(int32_t start, int32_t end, std::u16string_view value, const plom_multitag& tag,
                  int16_t substitute = 0) {
        return UpdateTextFromData(XPageItem(ZuPageItem(doc_, frame_)), story_.get(), start, end, ustring(value),
                                  substitute, tag, &dd_, &context_, log_);
    }
    // The text of the tagged run, and whether it carries the tag.
    std::string LinkText(const plom_multitag& tag) {
        int32_t from = 0, to = 0;
        plom_multitag found;
        if (!story_->FindTaggedRun(&found, 0, story_->GetTextLength(), &from, &to)) return "(no link)";
        // The whole tag is compared, so a link that kept its place but had a flag or its key
        // changed shows up as another tag.
        if (!SameTagBytes(found, tag)) return "(another tag)";
        std::u16string units(static_cast<std::size_t>(to - from), 0);
        // ReadText returns how many units it read, and the buffer is cut to that.
        units.resize(static_cast<std::size_t>(story_->ReadText(from, to, units.data(), to - from)));
        return Utf8(units);
    }
    // One number per logged entry, in log order, looked up among the wordings 100 to 125. An empty
    // result means that nothing was logged.
    std::vector<int32_t> Messages() const {
        std::vector<int32_t> out;
        for (const LoggedEntry& entry : LoggedEntries()) out.push_back(MessageOfIn(entry, 100, 125));
        return out;
    }
    // The name of the character style at a position. A run covers [start, start + length), so a
    // position on a boundary belongs to the run that begins there.
    std::string StyleAt(UID story, int32_t at) {
        InterfacePtr<IAttributeStrand> strand = Strand<IAttributeStrand>(story, kCharAttrStrandBoss);
        for (const TextRunData& run : strand->GetRuns())
            if (at >= run.start && at < run.start + run.length) return Name(run.style);
        return "?";
    }

    UID frame_;
    ZuRefPtr<XStory> story_;
    LinkContext context_;
};

// The cases fix which controls survive: tab, return and U+0007 stay, while U+0001, U+001F, U+007F
// and a line feed in the data go. Markers U+FEFF in the data are dropped too, and one is put in
// when nothing is left, so two of them come out as one.
TEST(CleanPlainValueTest, KeepsTextAndTheControlsALineNeeds) {
    const struct {
        std::u16string value;
        // The unit that stands for a line break in the data, turned into a line feed, or a space
        // for a single line. With 0 there is none: the embedded zero unit in the cases is dropped,
        // not made a break.
        int32_t lineBreak;
        bool singleLine;
        std::u16string expected;
    } cases[] = {
        {u"a\u0001b\nc", 0, false, u"abc"},
        {u"a~b", u'~', false, u"a\nb"},
        {u"a\rb", 0, true, u"a b"},
        {u"a~b", u'~', true, u"a b"},
        {u"", 0, false, u"\uFEFF"},
        {u"\uFEFF\uFEFF", 0, false, u"\uFEFF"},
        {u"\t\r\u0007\u007F\u001F", 0, false, u"\t\r\u0007"},
        {u"<b>\\", 0, false, u"<b>\\"},
        {std::u16string(u"a\0b", 3), 0, false, u"ab"},
        {u"\xD800x\xDC00", 0, false, u"\xD800x\xDC00"},  // lone surrogates pass as units
    };
    for (const auto& c : cases) EXPECT_EQ(CleanPlainValue(c.value, c.lineBreak, c.singleLine), c.expected) << Utf8(c.value);
}

TEST_F(TextValuesTest, APlainValueReplacesTheLinksTextAndKeepsTheLink) {
    const plom_multitag tag = Tag();
    const UID story = Linked(u"before old after", 7, 10, tag);
    ASSERT_EQ(Write(7, 10, u"new\u0001 value", tag), 1);
    EXPECT_EQ(Utf8(Text(story)), "before new value after\r");
    EXPECT_EQ(LinkText(tag), "new value");
    ASSERT_EQ(Write(7, 16, u"", tag), 1);
    EXPECT_EQ(LinkText(tag), "<FEFF>") << "an empty value leaves one character";
    // 1,048,576 units replace the single marker at [7, 8).
    ASSERT_EQ(Write(7, 8, std::u16string(1 << 20, u'x'), tag), 1);
    // 7 units of "before ", the value, and 6 of " after". The length leaves out the story's final
    // return, which Text does show.
    EXPECT_EQ(story_->GetTextLength(), 7 + (1 << 20) + 6);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Check(story), "");
}

TEST_F(TextValuesTest, PricesRewriteTheNumbersInTheLinkKeepingTheirStyling) {
    TextBuilder text(db_);
    const UID whole = text.CharacterStyle("Whole"), cents = text.CharacterStyle("Cents");
    const plom_multitag tag = Tag(kTagFlagPrice);
    // The runs style "12" at [1, 3) and "50" at [4, 6); the "$" and the point stay unstyled, so
    // the checks can tell which part of the new price took which style.
    const UID story = Linked(u"$12.50", 0, 6, tag, {{1, 2, whole}, {4, 2, cents}});
    // "3.4" is filled up to two decimals, as the old price had. "$3.40" is one unit shorter, so
    // the cents now start at 3 and the next write ends at 5.
    ASSERT_EQ(Write(0, 6, u"3.4", tag), 1);
    EXPECT_EQ(LinkText(tag), "$3.40");
    EXPECT_EQ(StyleAt(story, 1), "Whole");
    EXPECT_EQ(StyleAt(story, 3), "Cents");
    EXPECT_EQ(StyleAt(story, 4), "Cents");
    EXPECT_TRUE(Messages().empty());

    // Grouped like the data: 1,234.5 keeps its grouping.
    ASSERT_EQ(Write(0, 5, u"1,234.5", tag), 1);
    EXPECT_EQ(LinkText(tag), "$1,234.50");
}

TEST_F(TextValuesTest, APriceWithoutANumberIsAppendedAndReported) {
    const plom_multitag tag = Tag(kTagFlagPrice);
    Linked(u"n/a", 0, 3, tag);
    // There are no digits to rewrite, so the price goes behind the old text: "n/a" and "3.40" make
    // the 7 units the next write covers.
    ASSERT_EQ(Write(0, 3, u"3.4", tag), 1);
    EXPECT_EQ(LinkText(tag), "n/a3.40");
    EXPECT_EQ(Messages(), std::vector<int32_t>{105});
    LoggedEntries().clear();
    // For this value and the next only the result 1 is checked, that is, that odd input does not
    // stop the update; the text it leaves is not.
    ASSERT_EQ(Write(0, 7, std::u16string(400, u'9'), tag), 1) << "a price of 400 digits";
    ASSERT_EQ(Write(0, story_->GetTextLength(), u",,,..", tag), 1) << "only separators";
}

TEST_F(TextValuesTest, AMissingPriceStyleKeepsTheLinkAndSaysSo) {
    const plom_multitag tag = Tag(kTagFlagPrice, u"Nope");
    const UID story = Linked(u"$12.50", 0, 6, tag);
    ASSERT_EQ(Write(0, 6, u"3.4", tag), 1);
    EXPECT_EQ(LinkText(tag), "$12.50");
    EXPECT_EQ(Messages(), std::vector<int32_t>{107});
    EXPECT_EQ(Check(story), "");
}

TEST_F(TextValuesTest, StyledValuesStayInsideTheLink) {
    TextBuilder text(db_);
    text.CharacterStyle("Bold");
    const plom_multitag tag = Tag(kTagFlagTagged);
    const UID story = Linked(u"a old b", 2, 5, tag);
    // The value lands at 2 as "x", "yy" at [3, 5) and "z" at 5, so position 3 is the first bold
    // unit and the link now ends at 6.
    ASSERT_EQ(Write(2, 5, u"x<CharStyle:Bold>yy<CharStyle:>z", tag), 1);
    EXPECT_EQ(LinkText(tag), "xyyz") << "a character style does not take the text out of the link";
    EXPECT_EQ(StyleAt(story, 3), "Bold");
    EXPECT_EQ(Utf8(Text(story)), "a xyyz b\r");
    ASSERT_EQ(Write(2, 6, u"", tag), 1);
    EXPECT_EQ(LinkText(tag), "<FEFF>") << "an empty styled value leaves one character";
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Check(story), "");
}

TEST_F(TextValuesTest, ASingleLineFieldTakesTwoParagraphsAsOneLine) {
    dd_.fields[0].linkFlags = kDDLinkSingleLine;
    const plom_multitag tag = Tag(kTagFlagTagged);
    Linked(u"[old]", 1, 4, tag);
    ASSERT_EQ(Write(1, 4, u"one\rtwo", tag), 1);
    EXPECT_EQ(LinkText(tag), "one two");
}

// Mended: when the value could not be taken the update stopped with an empty log, so the
// stopped update looked successful; now message 104 says why, and the link is as it was.
TEST_F(TextValuesTest, AValueThatCannotBeTakenStopsTheUpdateWithAMessage) {
    const plom_multitag tag = Tag();
    const UID story = Linked(u"a old b", 2, 5, tag);
    // 4,194,304 units, or 8,388,608 bytes, far above what the rest of the update asks for at once.
    // It is built before the failure is armed, or its own allocation would be the one to fail.
    const ustring value(std::u16string(4 << 20, u'v'));
    gFailFrom = value.size() * sizeof(char16_t);
    // Called directly and not through Write, which makes its own ustring from the text and could
    // set off the failure before the update is entered.
    EXPECT_EQ(UpdateTextFromData(XPageItem(ZuPageItem(doc_, frame_)), story_.get(), 2, 5, value, 0, tag, &dd_,
                                 &context_, log_),
              0);
    EXPECT_EQ(gFailFrom, 0u) << "the allocation was made to fail";
    // Disarmed even when the check above fails, so that the failure cannot hit a later test.
    gFailFrom = 0;
    EXPECT_EQ(Messages(), std::vector<int32_t>{104});
    ASSERT_FALSE(LoggedEntries().empty());
    EXPECT_EQ(LoggedEntries()[0].level, kLogFatalError);
    EXPECT_EQ(LinkText(tag), "old");
    EXPECT_EQ(Check(story), "");
}

// Mended: a styled value or styled price that cannot be read used to leave the link deleted.
TEST_F(TextValuesTest, MalformedTaggedTextLeavesTheLinkAsItWas) {
    TextBuilder text(db_);
    const UID bold = text.CharacterStyle("Bold");
    const plom_multitag tag = Tag(kTagFlagTagged);
    // The old text is bold, so that the comparison of the runs would notice lost styling and not
    // only lost text.
    const UID story = Linked(u"a old b", 2, 5, tag, {{2, 3, bold}});
    const std::string before = Runs(story, kCharAttrStrandBoss);
    // The style tag has no closing bracket. The result is still 1: the link is left alone and
    // reported, and the update may go on to others.
    ASSERT_EQ(Write(2, 5, u"x<CharStyle:Bold", tag), 1);
    EXPECT_EQ(LinkText(tag), "old");
    EXPECT_EQ(Runs(story, kCharAttrStrandBoss), before);
    EXPECT_EQ(Messages(), std::vector<int32_t>{109});
    EXPECT_EQ(Check(story), "");
}

TEST_F(TextValuesTest, TaggedTextWithAHeaderGoesThroughTheHostImportForHostTags) {
    const plom_multitag tag = Tag(kTagFlagTagged);
    const UID story = Linked(u"a old b", 2, 5, tag);
    dd_.tagFormat = kDDHostTags;
    // The header and its line end are taken as format information, so only "new" reaches the link.
    ASSERT_EQ(Write(2, 5, u"<UNICODE-WIN>\r\nnew", tag), 1);
    EXPECT_EQ(LinkText(tag), "new");
    EXPECT_EQ(Utf8(Text(story)), "a new b\r");
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
