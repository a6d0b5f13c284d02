// Linked content read back as data: prices read back into numbers, plain and styled text,
// picture paths; and the reader of prices and the path trimming on their own.
#include "datalink/engine/update/data_from_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/update/link_context.h"
#include "framework/text/char_classes.h"
#include "host/core/locale_separators.h"
#include "host/testing/document_builder.h"
#include "taggedtext/host/indesign_tag_putter.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"
#include "tests/datalink/engine/update/linked_document_fixture.h"
#include "tests/datalink/engine/sources/snapshot/snapshot_fixture.h"
#include "tests/host/text/text_fixture.h"
#include "tests/support/descriptor_set.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

// Code units from 0x80 up become '?', one character for each UTF-16 unit, so lengths survive but
// different non-ASCII characters can no longer be told apart in a comparison.
std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Units of a price link; '|' stands for a change of character attributes.
std::string ReadBack(std::u16string_view units, const LinkContext& context) {
    PriceReader reader;
    // The reader is a state machine driven through Step: a reset comes before the first unit, then
    // units and boundaries in text order, then the finish step. The digits are looked at after the
    // finish, when even empty input has come out as "0 00".
    PriceReader::Step(PriceReader::kReset, 0, reader, context);
    for (char16_t c : units) {
        if (c == u'|') PriceReader::Step(PriceReader::kBoundary, 0, reader, context);
        else PriceReader::Step(PriceReader::kUnit, c, reader, context);
    }
    PriceReader::Step(PriceReader::kFinish, 0, reader, context);
    // The digits are copied into the result here because the next call releases them.
    std::string out = Narrow(reader.wholeDigits) + " " + Narrow(reader.fractionDigits);
    FreePriceDigits(reader);
    return out;
}

TEST(PriceReaderTest, ReadsWholeAndFractionDigitsFromWhatALinkShows) {
    const struct {
        std::u16string units;
        std::string expected;
    } cases[] = {
        {u"12 50", "12 50"},
        {u"12|50", "12 50"},       // cents set in superscript right after the whole part
        {u"$12.50", "12 50"},
        {u"7", "7 00"},
        {u"5\u00A2", "0 05"},
        {u"25\u00A2", "0 25"},
        {u"\u00A2125", "0 125"},
        {u"", "0 00"},
        {u"n/a", "0 00"},
        {u"1,234.5", "1234 50"},
        {u"3.456", "3 456"},
        {u"1.2.3", "1 20"},
        {u"12.50 and 3", "12 50"},
        {u".5", "0 50"},
        {u"4.", "4 00"},
        {u"9 9 9", "9 90"},
        {u"1.2,34", "1 20"},       // a thousands separator ends the fraction
    };
    // A default context is enough here: the cases show that it reads '.' as the decimal separator,
    // ',' as the thousands separator and U+00A2 as the cents sign.
    const LinkContext context;
    for (const auto& c : cases) EXPECT_EQ(ReadBack(c.units, context), c.expected)
        << Narrow(c.units);

    // With the separators exchanged, the '.' in "1.234,5" is passed over and the ',' starts the
    // fraction, giving 1234 and 50.
    LinkContext comma;
    comma.decimalSeparator = ',';
    comma.thousandsSeparator = '.';
    EXPECT_EQ(ReadBack(u"1.234,5", comma), "1234 50");
    EXPECT_EQ(ReadBack(u"12,50", comma), "12 50");
}

// The cut falls just after the count-th backslash from the end. "C:\a\b\c.tif" has three
// backslashes, so 3 removes the drive, while 4 and 9 find no place to cut and leave the path
// whole, as 0 does. The two leading backslashes of a server path count one by one, so 4 leaves one
// of them standing. A path that ends in a backslash has an empty last component.
TEST(KeepLastPathComponentsTest, KeepsTheTrailingComponents) {
    const struct {
        std::u16string path;
        int32_t count;
        std::u16string expected;
    } cases[] = {
        {u"C:\\a\\b\\c.tif", 2, u"b\\c.tif"},
        {u"C:\\a\\b\\c.tif", 1, u"c.tif"},
        {u"C:\\a\\b\\c.tif", 3, u"a\\b\\c.tif"},
        {u"C:\\a\\b\\c.tif", 4, u"C:\\a\\b\\c.tif"},
        {u"C:\\a\\b\\c.tif", 9, u"C:\\a\\b\\c.tif"},
        {u"C:\\a\\b\\c.tif", 0, u"C:\\a\\b\\c.tif"},
        {u"\\\\server\\share\\x.png", 2, u"share\\x.png"},
        {u"\\\\server\\share\\x.png", 4, u"\\server\\share\\x.png"},
        {u"c.tif", 1, u"c.tif"},
        {u"a\\", 1, u""},
        {u"", 2, u""},
    };
    for (const auto& c : cases) {
        // The trimming works in place, so it gets a copy and the table's path stays available for
        // the failure message.
        ustring path(c.path);
        KeepLastPathComponents(path, c.count);
        EXPECT_EQ(path, c.expected) << Narrow(c.path) << " " << c.count;
    }
}

// Builds a tag for descriptor "Catalog" and key "K1". The copy calls write no terminator, so the
// strings end where ClearTag left zeros, and the limit of one unit less than the array keeps the
// last unit free.
plom_multitag Tag(uint8_t flags, std::u16string_view field = u"Name") {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, kTagNameUnits - 1);
    field.copy(tag.fieldName, kTagFieldUnits - 1);
    std::u16string_view(u"K1").copy(tag.key, kTagNameUnits - 1);
    tag.flags = flags;
    return tag;
}

// Reads stretches of freshly built stories back through ExtractLinkedText. The frame, story and
// context stay in members, so a test can change the context between two calls and the next call
// sees the change.
class ExtractLinkedTextTest : public LinkedTextDocumentFixture {
protected:
    void SetUp() override {
        LinkedTextDocumentFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be checked here before the next step builds on a document that may not exist.
        if (HasFatalFailure()) return;
        MakeLinkedDocument("Extract", u"Name");
        if (HasFatalFailure()) return;
        // Tagged links need the putter to turn styles into tags; without it their extraction
        // returns 0.
        context_.putter = std::make_unique<InDesignTagPutter>(-1);
    }
    void TearDown() override {
        // The story and the putter are let go before the base fixture tears down what they were
        // made on.
        story_.reset();
        context_.putter.reset();
        LinkedTextDocumentFixture::TearDown();
    }

    // Positions count from the start of the story, not from the start of the extracted range. In
    // "x 12 50 y" the run {5, 2} covers "50", although the range begins at 2.
    struct StyleRun {
        int32_t at, length;
        UID style;
    };
    // The text in a frame's story, styled by the runs; [start, end) read back with the tag.
    std::string Extract(std::u16string_view text, int32_t start, int32_t end, const plom_multitag& tag,
                        const std::vector<StyleRun>& runs = {}, int16_t expected = 1) {
        // A new story for each call keeps the styles of an earlier call out of the result.
        const UID story = TextBuilder(db_).Story(text);
        for (const StyleRun& run : runs)
            EXPECT_EQ(TextBuilder(db_).CharacterRun(story, run.at, run.length, run.style), kSuccess);
        frame_ = TextBuilder(db_).TextFrame(layer_, PMRect(0, 0, 400, 400), story);
        story_ = ZuRefPtr<XStory>(new XStory(doc_, story, nullptr));
        // The old text must be replaced even when the result is empty or the call fails, and this
        // value would show up if it were not.
        context_.currentText = u"stale";
        EXPECT_EQ(ExtractLinkedText(XPageItem(ZuPageItem(doc_, frame_)), story_.get(), start, end, tag, &dd_,
                                    &context_, log_),
                  expected);
        return Narrow(context_.currentText);
    }

    UID frame_;
    ZuRefPtr<XStory> story_;
    LinkContext context_;
};

TEST_F(ExtractLinkedTextTest, PricesReadBackAsNumbersWithTheDescriptorsSeparator) {
    // This separator is used for the number written out. The separators for reading the document
    // come from the context, which this test leaves at its defaults.
    dd_.decimalSeparator = ',';
    const UID super = TextBuilder(db_).CharacterStyle("Superscript");
    const plom_multitag price = Tag(kTagFlagPrice);
    EXPECT_EQ(Extract(u"x 12 50 y", 2, 7, price, {{5, 2, super}}), "12,50");
    // No space parts the digits here. The run starting at 2 is the boundary that splits 12 from
    // 50; the same text without a run, below, is read as 1250 whole.
    EXPECT_EQ(Extract(u"1250", 0, 4, price, {{2, 2, super}}), "12,50") << "the style change ends the whole part";
    EXPECT_EQ(Extract(u"1250", 0, 4, price), "1250,00");
    EXPECT_EQ(Extract(u"7", 0, 1, price), "7,00");
    EXPECT_EQ(Extract(u"5\u00A2", 0, 2, price), "0,05");
    EXPECT_EQ(Extract(u"call us", 0, 7, price), "0,00");
    EXPECT_TRUE(LoggedEntries().empty());
}

TEST_F(ExtractLinkedTextTest, PricesAreReadWithTheUserLocalesSeparators) {
    SetHostLocaleSeparators(u".", u",");
    GetLocaleNumberSeparators(&context_.thousandsSeparator, &context_.decimalSeparator, &context_.centsSign);
    // The host's separators change again before anything is read, so the results below depend on
    // the copies already taken into the context.
    SetHostLocaleSeparators(u",", u".");
    const plom_multitag price = Tag(kTagFlagPrice);
    EXPECT_EQ(Extract(u"1.234,5 EUR", 0, 11, price), "1234.50");
    // The comma begins the fraction 234 and the '.', now a thousands separator, ends it, so the
    // final 5 is dropped. The '.' in the result is the descriptor's decimal separator.
    EXPECT_EQ(Extract(u"1,234.5", 0, 7, price), "1.234") << "the comma now starts the fraction";
}

TEST_F(ExtractLinkedTextTest, PlainTextKeepsWhatAValueMayHold) {
    // Tab and U+0007 are kept, while U+0001 and the anchor U+FEFF are dropped, leaving seven of
    // the nine units.
    EXPECT_EQ(Extract(u"a\tb\u0007c\u0001d\uFEFFe", 0, 9, Tag(0)), "a\tb\acde");
    EXPECT_EQ(Extract(u"before middle after", 7, 13, Tag(0)), "middle");
    EXPECT_EQ(Extract(u"one\ntwo\rthree", 0, 13, Tag(0)), "onetwo\rthree") << "no line-break character";
    // Once the field names a line-break character, a "\n" is replaced by it. Without one, as
    // above, the "\n" vanishes and joins the two words, while "\r" stays.
    dd_.fields[0].lineBreakChar = u'~';
    EXPECT_EQ(Extract(u"one\ntwo", 0, 7, Tag(0)), "one~two");
    // Over a million units must come back uncut, so no fixed buffer may limit the length of a
    // plain value.
    const std::u16string large(1 << 20, u'v');
    EXPECT_EQ(Extract(large, 0, 1 << 20, Tag(0)).size(), std::size_t{1} << 20);
    EXPECT_EQ(Extract(u"<b>x</b>\\", 0, 10, Tag(0)), "<b>x</b>\\") << "tags in a plain link are text";
    EXPECT_TRUE(LoggedEntries().empty());
}

// The range [1, 2) holds nothing but the anchor. A price link then gives an empty text and not the
// zero price that other text without digits gives.
TEST_F(ExtractLinkedTextTest, ALoneAnchorIsEmptyWhateverTheLinkKind) {
    for (uint8_t flags : {uint8_t{0}, kTagFlagPrice}) {
        EXPECT_EQ(Extract(u"a\uFEFFb", 1, 2, Tag(flags)), "") << int(flags);
    }
    EXPECT_TRUE(LoggedEntries().empty());
}

TEST_F(ExtractLinkedTextTest, StyledLinksGiveTaggedText) {
    const UID bold = TextBuilder(db_).CharacterStyle("Bold");
    // The range starts at the first x, and the run at 4 covers "bold". The checks look for
    // fragments because the full tagged text carries more than these words.
    const std::string styled = Extract(u"a xxbold b", 2, 8, Tag(kTagFlagTagged), {{4, 4, bold}});
    EXPECT_NE(styled.find("xx"), std::string::npos) << styled;
    EXPECT_NE(styled.find("Bold>bold"), std::string::npos) << styled;
    // Without a putter a tagged link fails as a whole: the result is 0, the text ends up empty
    // instead of stale, and one fatal message is logged.
    context_.putter.reset();
    EXPECT_EQ(Extract(u"a bold b", 2, 6, Tag(kTagFlagTagged), {}, 0), "");
    EXPECT_EQ(MessageOfIn(LoggedEntries().at(0), 123, 123), 123);
    EXPECT_EQ(LoggedEntries().at(0).level, kLogFatalError);
}

TEST_F(ExtractLinkedTextTest, PicturePathsAreWindowsPathsOrTheURL) {
    DocumentBuilder layout(db_);
    // A file URI with a drive becomes a drive path and one with a host becomes a \\server path;
    // both are then trimmed to the number of components. The http address has its %20 decoded but
    // is not trimmed, even with a count of 1.
    const struct {
        const char* uri;
        int32_t components;
        std::string expected;
    } cases[] = {
        {"file:C:/a/b/c.tif", 2, "b\\c.tif"},
        {"file:C:/a/b/c.tif", 0, "C:\\a\\b\\c.tif"},
        {"file://server/share/d/x.png", 0, "\\\\server\\share\\d\\x.png"},
        {"file://server/share/d/x.png", 3, "share\\d\\x.png"},
        {"http://127.0.0.1/pics/a%20b.png", 1, "http://127.0.0.1/pics/a b.png"},
    };
    LoadSessionPrefs();
    // The preferences are shared by the whole session, so the old count is kept and put back at
    // the end to leave other tests unaffected.
    const int32_t kept = SessionPrefs().pathComponents;
    for (const auto& c : cases) {
        const UID frame = layout.AddFrame(layer_, PMRect(0, 0, 100, 100), DocumentBuilder::FrameKind::kGraphic);
        layout.AddPicture(frame, 10, 10, 0x54494646 /* TIFF */, layout.AddLinkResource(c.uri));
        SessionPrefs().pathComponents = c.components;
        context_.currentText = u"stale";
        EXPECT_EQ(GetPicturePathText(XPageItem(ZuPageItem(doc_, frame)), Tag(0), &dd_, &context_), 1);
        EXPECT_EQ(Narrow(context_.currentText), c.expected) << c.uri;
    }
    // A graphic frame without a picture is no error: the call returns 1 and clears the text, which
    // still holds the address from the last case.
    const UID empty = layout.AddFrame(layer_, PMRect(0, 0, 100, 100), DocumentBuilder::FrameKind::kGraphic);
    EXPECT_EQ(GetPicturePathText(XPageItem(ZuPageItem(doc_, empty)), Tag(0), &dd_, &context_), 1);
    EXPECT_EQ(Narrow(context_.currentText), "");
    SessionPrefs().pathComponents = kept;
}

// Writes into a snapshot opened for update, and keys replaced from a key-update snapshot.
class DataFromDocumentWritesTest : public SnapshotFixture {
protected:
    // Opens the lines as snapshot "data.txt" for update under the descriptor.
    void OpenData(std::u16string_view dd, const std::vector<std::u16string>& lines, bool keyUpdate = false) {
        WriteDD("dd.txt", std::u16string(dd) + u"\n");
        // A failed assertion here leaves this helper but not the calling test, which runs on and
        // may report further failures.
        ASSERT_TRUE(Read(u"dd.txt", u"", keyUpdate)) << Messages();
        WriteFile("data.txt", SnapshotBytes(lines));
        ASSERT_TRUE(Open("data.txt", true)) << Messages();
        // Messages from opening the files are dropped, so a test sees just those of the calls it
        // makes.
        ClearMessages();
    }
    void AddGlobal(const char16_t* field, int32_t page, std::u16string_view text) {
        context_.globalFields.entries.push_back(GlobalFieldEntry{FindDDField(dd_, field), page, ustring(text)});
    }
    int16_t Globals(int32_t spread, int32_t page, std::u16string_view key) {
        return WriteGlobalFields(spread, page, key, XPageItem(), -1, -1, Source(), Source(), dd_, &context_, log_);
    }
    std::string Value(std::u16string_view key, const char16_t* field) { return Narrow(Get(key, field, -1)); }
    // The message numbers logged so far, told by their wording among first to last (the
    // messages of a link's own field, of its other fields and of key updates word alike).
    static std::vector<int32_t> Logged(int32_t first, int32_t last) {
        std::vector<int32_t> out;
        for (const LoggedEntry& entry : LoggedEntries()) out.push_back(MessageOfIn(entry, first, last));
        return out;
    }
    // The snapshot's lines after the source is closed and has written it back.
    std::vector<std::string> Lines() {
        // Updates reach the file when the source closes, so it must be closed before reading.
        // Nothing can be written or looked up through it afterwards.
        Close();
        std::vector<std::string> out;
        std::string text = ReadFile("data.txt");
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            // A last line without a line end is still returned, and a line end at the close of the
            // file adds no empty line.
            at = end == std::string::npos ? text.size() : end + 2;
        }
        return out;
    }

    LinkContext context_;
};

TEST_F(DataFromDocumentWritesTest, AKeyUpdateTableGivesLinksTheirNewKeys) {
    const std::u16string tooLong(256, u'n');
    OpenData(u"\tK[*]\tNewKey\tCheck",
             {u"K1,N1,", u"K2,N2,CATALOG", u"K3,N3,Other", u"K4," + tooLong + u",", u"K5,,", u"K6,x{13}y\t,"}, true);
    const struct {
        std::u16string key;
        uint32_t flags;
        int16_t changed;
        std::string newKey;
        int32_t message;
    } cases[] = {
        {u"K1", 0, 1, "N1", 0},        // empty check field
        {u"K2", 0, 1, "N2", 0},        // the link's descriptor, in other letter case
        {u"K3", 0, 0, "K3", 0},        // another descriptor's record
        {u"K4", 0, 0, "K4", 89},       // 256 units do not fit
        {u"K5", 0, 1, "", 0},          // an empty new key is taken
        {u"K6", 0, 1, "x{13}y\t", 0},  // taken as it stands, braces and controls too
        {u"K9", 0, 0, "K9", 96},       // not in the table
        {u"K9", 4, 0, "K9", 0},        // partial data: not reported
    };
    for (const auto& c : cases) {
        ClearMessages();
        plom_multitag tag = Tag(0);
        // Tag has already put "K1" into the key, and copy writes no terminator, so the array is
        // zeroed before another key goes in.
        std::fill(std::begin(tag.key), std::end(tag.key), u'\0');
        c.key.copy(tag.key, kTagNameUnits - 1);
        // Starting from -1 shows that the call sets the result itself, also when it reports no
        // change.
        int16_t changed = -1;
        // The return value is 1 even for a missing or oversized key; whether the key was replaced
        // is told by the second argument alone.
        EXPECT_EQ(UpdateLinkKey(tag, changed, c.flags, XPageItem(), -1, -1, dd_, Source(), log_), 1) << Narrow(c.key);
        EXPECT_EQ(changed, c.changed) << Narrow(c.key);
        EXPECT_EQ(Narrow(tag.key), c.newKey) << Narrow(c.key);
        EXPECT_EQ(Logged(89, 100), c.message == 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.message})
            << Narrow(c.key) << Messages();
        if (c.message != 0) {
            EXPECT_EQ(LoggedEntries().front().level, kLogError) << Narrow(c.key);
        }
    }
    EXPECT_EQ(Value(u"K1", u"NewKey"), "N1") << "the table itself is not changed";
}

TEST_F(DataFromDocumentWritesTest, GlobalFieldsTakeTheValueOfTheNearestPage) {
    OpenData(u"\tK[*]\tName\tSection[G]", {u"A,a,", u"B,b,", u"C,c,", u"D,d,"});
    // From page 4 the distances are 1 and 2, which picks p3; from page 5 they are 2 and 1, which
    // picks p6.
    AddGlobal(u"Section", 3, u"p3");
    AddGlobal(u"Section", 6, u"p6");
    EXPECT_EQ(Globals(0, 4, u"A"), 1);
    EXPECT_EQ(Globals(0, 5, u"B"), 1);

    // A new context drops the values and also the list of what has been written.
    context_ = LinkContext();
    // The higher page is added first, so q3 can win the tie on page 4 by its number but not by its
    // place in the list.
    AddGlobal(u"Section", 5, u"q5");
    AddGlobal(u"Section", 3, u"q3");
    EXPECT_EQ(Globals(0, 4, u"C"), 1);  // a tie goes to the lower page
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
    // Changed records are written back with quotes around every value, while the untouched D line
    // keeps its form.
    EXPECT_EQ(Lines(), (std::vector<std::string>{R"("A","a","p3")", R"("B","b","p6")", R"("C","c","q3")", "D,d,"}));
}

TEST_F(DataFromDocumentWritesTest, GlobalFieldsAreWrittenOncePerPageAndKeyOfASpread) {
    OpenData(u"\tK[*]\tSection[G]", {u"A,", u"B,"});
    AddGlobal(u"Section", 2, u"first");
    EXPECT_EQ(Globals(0, 2, u"A"), 1);
    // Changing the text exposes a second write: record A must still hold "first" at the end, while
    // B, met on another spread, takes "second".
    context_.globalFields.entries[0].text = u"second";
    EXPECT_EQ(Globals(0, 2, u"A"), 1);  // the second link of the record on the page writes nothing
    EXPECT_EQ(Globals(1, 2, u"B"), 1);
    EXPECT_EQ(Globals(1, 2, u"B"), 1);

    // 150 keys on one page grow the list past its first capacity.
    for (int i = 0; i < 150; ++i) EXPECT_EQ(Globals(2, 0, u"key" + Decimal(i)), 1);
    // The list holds the current spread only: the entries for A and B are gone, or there would be
    // 152. Keys that are not in the data are remembered as well.
    EXPECT_EQ(context_.writtenGlobals.entries.size(), 150u);
    EXPECT_EQ(context_.writtenGlobals.capacity, 200);
    EXPECT_EQ(Logged(70, 88), std::vector<int32_t>(150, 79)) << "keys not in the data: 70 + 9";
    EXPECT_EQ(LoggedEntries().front().level, kLogError);
    EXPECT_EQ(Lines(), (std::vector<std::string>{R"("A","first")", R"("B","second")"}));
}

TEST_F(DataFromDocumentWritesTest, CountFieldsGetTheRunningNumber) {
    OpenData(u"\tK[*]\tName\tCount[N]\tAlso[N]", {u"A,a,,", u"B,b,,"});
    EXPECT_EQ(WriteCountFields(7, u"A", XPageItem(), 0, 1, Source(), Source(), dd_, &context_, log_), 1);
    EXPECT_EQ(WriteCountFields(8, u"Z", XPageItem(), 0, 1, Source(), Source(), dd_, &context_, log_), 1);
    // Key Z is missing, and each of the two count fields reports it once, yet the call still
    // returns 1.
    EXPECT_EQ(Logged(70, 88), (std::vector<int32_t>{79, 79})) << "no record is created";
    EXPECT_EQ(Lines(), (std::vector<std::string>{R"("A","a","7","7")", "B,b,,"}));
}

TEST_F(DataFromDocumentWritesTest, TheLinksOwnFieldComesFirstAndDecidesTheRest) {
    OpenData(u"\tK[*]\tName\tSection[G]\tCount[N]\tLocked[O]", {u"A,a,,,x"});
    AddGlobal(u"Section", 0, u"S");
    const auto write = [&](std::u16string_view key, const char16_t* field, std::u16string_view value, uint32_t flags,
                           DataSource* destination) {
        plom_multitag tag = Tag(0, field);
        std::fill(std::begin(tag.key), std::end(tag.key), u'\0');
        key.copy(tag.key, kTagNameUnits - 1);
        context_.currentText = ustring(value);
        // Emptying the list lets the global field be written again for the same page and key, so
        // one call cannot hide the effect of another.
        context_.writtenGlobals = WrittenGlobalsList();
        ClearMessages();
        return WriteLinkedData(XPageItem(), 0, 1, true, tag, flags, 0, 0, 3, Source(), destination, dd_, &context_,
                               log_);
    };
    EXPECT_EQ(write(u"A", u"Name", u"new", 0, Source()), 1);
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();

    EXPECT_EQ(write(u"B", u"Name", u"b", 0, Source()), 1) << "a missing key is reported and the walk goes on";
    // One message in total: after the link's own field has reported the missing key, the global
    // and count fields do not report it again.
    EXPECT_EQ(Logged(47, 69), std::vector<int32_t>{56});
    EXPECT_EQ(LoggedEntries().front().level, kLogError);

    EXPECT_EQ(write(u"C", u"Name", u"c", 8, Source()), 1) << "create records";
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();

    EXPECT_EQ(write(u"A", u"Nope", u"x", 0, Source()), 1);
    EXPECT_EQ(Logged(47, 69), std::vector<int32_t>{50});
    EXPECT_EQ(write(u"A", u"Locked", u"y", 0, Source()), 1) << "a read-only field is left quietly";
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
    EXPECT_EQ(write(u"A", u"Name", u"z", 0, nullptr), 0) << "no destination stops the walk";
    EXPECT_EQ(Logged(47, 69), std::vector<int32_t>{48});
    EXPECT_EQ(LoggedEntries().front().level, kLogFatalError);
    // Record A got its name, section and count, but its read-only field kept x. B was never
    // created, and C was created with the global and count fields filled in and the read-only
    // field left empty.
    EXPECT_EQ(Lines(), (std::vector<std::string>{R"("A","new","S","3","x")", R"("C","c","S","3","")"}));
}

}  // namespace
