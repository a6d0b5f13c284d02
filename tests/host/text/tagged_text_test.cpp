// The tagged-text importer: a table of inputs checked on the new story's text (headers,
// escapes, characters, paragraphs, tags skipped with their nesting, cut-off input), styles and
// attributes by long and short names, strict mode, typographic punctuation, the service with
// its preferences command, byte fixtures written by Python's codecs, and a failed import that
// leaves nothing behind.
#include "host/text/tagged_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/core/error_utils.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/text/story_parts.h"
#include "tests/host/text/text_fixture.h"

namespace {

// Feeds byte strings to the tagged-text importer and checks the text, runs and sizes of the story
// that results. Wide turns text into UTF-16 bytes, low byte first and without a mark; Import8 puts
// an 8-bit header before a body; both feed Import, which checks the new story and keeps it in
// story_. A failed import is shown as the text "error", so that one table can hold good and bad
// input. Further tests go through the import service, write attribute values back, and count run
// changes for a long input.
std::string Wide(std::u16string_view text) {
    std::string bytes;
    for (char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// The paragraph style sits in the group Body, so tags must name it by its path, while the
// character style is found by its name alone.
class TaggedTextTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        TextBuilder b(db_);
        const UID body = b.StyleGroup(kParagraphStyleKind, "Body");
        text_ = b.ParagraphStyle("Text", b.DefaultParagraphStyle(), {}, body);
        strong_ = b.CharacterStyle("Strong");
    }

    // Imports bytes; the story's text without its final return, or "error".
    std::u16string Import(const std::string& bytes, int16_t option = 0) {
        UID story;
        // On failure story_ keeps the story of the last import that worked, so runs and sizes are
        // worth checking only after the text has matched.
        if (TaggedText::Import(db_, bytes, option, &story) != kSuccess) return u"error";
        story_ = story;
        EXPECT_EQ(Check(story), "");
        const std::u16string text = Text(story);
        // Drops the return that ends each story, so expected texts can be written without it. Run
        // lengths read from story_ still include it.
        return text.substr(0, text.size() - 1);
    }
    // The importer skips the line end after the header, so positions in the story count from the
    // first character of body.
    std::u16string Import8(const std::string& body, int16_t option = 0) {
        return Import("<ASCII-WIN>\r\n" + body, option);
    }

    UID text_, strong_, story_;
};

// Limits are tested from both sides: a name of 56 units passes and one of 57 fails, a value of
// 32,767 units passes and one of 32,768 fails. Characters by number take at most six hex digits,
// so seven are refused even where the value would be a plain A. CR, LF and CR LF each become one
// return.
TEST_F(TaggedTextTest, TheTableOfInputs) {
    const struct {
        const char* name;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"8-bit header, CR and LF skipped", "<ASCII-WIN>\r\nHello", u"Hello"},
        {"header directly followed by text", "<ANSI-WIN>Hello", u"Hello"},
        {"UTF-16 with a byte-order mark", "\xFF\xFE" + Wide(u"<UNICODE-WIN>\r\nGr\u00FC\u00DFe"), u"Gr\u00FC\u00DFe"},
        {"UTF-16 without a mark", Wide(u"<UNICODE-MAC>Hi"), u"Hi"},
        {"paragraphs: CR, LF, CR LF", "<ASCII-WIN>a\rb\nc\r\nd", u"a\rb\rc\rd"},
        {"escapes", "<ASCII-WIN>\\<not a tag\\> and \\\\", u"<not a tag> and \\"},
        {"characters", "<ASCII-WIN>a<0x2014>b<0x1F600>c<0x41>", u"a\u2014b\U0001F600cA"},
        {"unknown tags skipped with their nesting", "<ASCII-WIN>x<ColorTable:=<Black:COLOR:CMYK:Process:0,0,0,1>>y", u"xy"},
        {"definitions and hyperlinks skipped", "<ASCII-WIN><DefineParaStyle:A=<cSize:9>>a<Hyperlink:=<HyperlinkName:h>>b",
         u"ab"},
        {"empty tag", "<ASCII-WIN>a<>b", u"ab"},
        {"Windows-1252 bytes", "<ANSI-WIN>\x80\x93q\x94", u"\u20AC\u201Cq\u201D"},
        {"Mac OS Roman bytes", "<ANSI-MAC>\x8E\xD2q\xD3", u"\u00E9\u201Cq\u201D"},
        {"no header", "Hello", u"error"},
        {"late header", "x<ASCII-WIN>", u"error"},
        {"UNICODE header in 8 bits", "<UNICODE-WIN>x", u"error"},
        {"8-bit header in UTF-16", Wide(u"<ASCII-WIN>x"), u"error"},
        {"BIG5", "<BIG5-WIN>x", u"error"},
        {"SJIS", "<SJIS-WIN>x", u"error"},
        {"odd UTF-16 length", Wide(u"<UNICODE-WIN>x") + "y", u"error"},
        {"tag open at the end", "<ASCII-WIN>a<cSize:12", u"error"},
        {"nested tag open at the end", "<ASCII-WIN>a<ColorTable:=<Black>", u"error"},
        {"escape at the end", "<ASCII-WIN>a\\", u"error"},
        {"name over 56 units", "<ASCII-WIN><" + std::string(57, 'n') + ":1>", u"error"},
        {"name of 56 units", "<ASCII-WIN>a<" + std::string(56, 'n') + ":1>", u"a"},
        {"value over 32,767 units", "<ASCII-WIN><Note:" + std::string(32768, 'v') + ">", u"error"},
        {"value of 32,767 units", "<ASCII-WIN>a<Note:" + std::string(32767, 'v') + ">", u"a"},
        {"character without digits", "<ASCII-WIN><0x>", u"error"},
        {"character of 7 digits", "<ASCII-WIN><0x0000041>", u"error"},
        {"character not hex", "<ASCII-WIN><0x4G>", u"error"},
        {"surrogate character", "<ASCII-WIN><0xD800>", u"error"},
        {"character past U+10FFFF", "<ASCII-WIN><0x110000>", u"error"},
        {"character cut off", "<ASCII-WIN><0x41", u"error"},
        {"value an attribute refuses", "<ASCII-WIN><cSize:big>x", u"error"},
        {"size out of range", "<ASCII-WIN><cSize:5000>x", u"error"},
        {"empty input", "", u"error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No input in the table yields the word "error" as its text, so that result can only mean
        // a refusal.
        EXPECT_EQ(Import(c.bytes), c.text);
    }
}

TEST_F(TaggedTextTest, StylesAndAttributesByLongAndShortNames) {
    // The backslash keeps the colon between group and style as part of the value. An empty style
    // tag goes back to the default style, for paragraphs and for characters.
    ASSERT_EQ(Import8("<ParaStyle:Body\\:Text>One\r<pstyle:>Two <CharStyle:Strong>bold<cstyle:> plain"),
              u"One\rTwo bold plain");
    // "One" and its return are 4 units. The 15 of the second run are the 14 of "Two bold plain"
    // and the final return.
    EXPECT_EQ(Runs(story_, kParaAttrStrandBoss), "0+4:Text{} 4+15:[Default Paragraph Style]{}");
    EXPECT_EQ(Runs(story_, kCharAttrStrandBoss),
              "0+8:[Root Character Style]{} 8+4:Strong{} 12+7:[Root Character Style]{}");

    // Long and short tag names are mixed on purpose. Each tag adds to the attributes already in
    // force, and one with an empty value takes its attribute away again.
    ASSERT_EQ(Import8("<cSize:9>a<cs:14>b<cSize:>c<ct:Bold><cTracking:100>d<cu:1><cStrikethru:1>e<cCase:All "
                      "Caps><cp:Superscript>f<cLanguage:English\\: USA>g"),
              u"abcdefg");
    EXPECT_EQ(PointSizeAt(story_, 0), 9);
    EXPECT_EQ(PointSizeAt(story_, 1), 14);
    // After the empty size tag the text is back at the style's 12 points, and the run at 2 lists
    // no size attribute.
    EXPECT_EQ(PointSizeAt(story_, 2), 12);
    // The attribute lists grow from d onwards, as nothing is switched off. The last run has length
    // 2 because the final return takes the attributes of g.
    EXPECT_EQ(Runs(story_, kCharAttrStrandBoss),
              "0+1:[Root Character Style]{pointsize} 1+1:[Root Character Style]{pointsize} "
              "2+1:[Root Character Style]{} 3+1:[Root Character Style]{fontstyle,tracking} "
              "4+1:[Root Character Style]{fontstyle,tracking,underline,strikethrough} "
              "5+1:[Root Character Style]{fontstyle,tracking,capitalization,underline,position,strikethrough} "
              "6+2:[Root Character Style]{fontstyle,tracking,capitalization,language,underline,position,strikethrough}");

    // The fill colour by swatch name, long and short; an empty value removes it.
    ASSERT_EQ(Import8("<cColor:Black>a<ccolor:Paper>b<cColor:>c"), u"abc");
    EXPECT_EQ(Runs(story_, kCharAttrStrandBoss),
              "0+1:[Root Character Style]{fillcolor} 1+1:[Root Character Style]{fillcolor} "
              "2+2:[Root Character Style]{}");
}

TEST_F(TaggedTextTest, WhatTheDocumentLacksIsSkippedUnlessStrict) {
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"unknown tag", "a<Whatever:1>b"},
        {"table", "a<TableStart:1,1>b"},
        {"paragraph style", "a<ParaStyle:Missing>b"},
        {"character style", "a<cstyle:Missing>b"},
        {"font", "a<cFont:No Such Family>b"},
        {"language", "a<cLanguage:Klingon>b"},
        {"swatch", "a<cColor:No Such Swatch>b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The switch belongs to TaggedText and not to one import, and the pass before leaves it
        // on, so each case sets it both ways.
        TaggedText::SetStrict(false);
        EXPECT_EQ(Import8(c.body), u"ab");
        TaggedText::SetStrict(true);
        // The body is the same as in the lenient import, so only the switch turns the skipped tag
        // into a failure.
        EXPECT_EQ(Import8(c.body), u"error");
    }
}

TEST_F(TaggedTextTest, TypographicPunctuationOutsideTagsOnlyWithOptionBit1) {
    // The quotes and dashes inside the Note tag are there to show that a skipped value does not
    // reach the text or disturb the quotes outside it.
    const std::string body = "He said \"it's\" -- twice<Note:\"x\"--'y'>";
    EXPECT_EQ(Import8(body, 0), u"He said \"it's\" -- twice");
    // Option 2 is bit 1. The quote before "it's" opens and the one after it closes, the apostrophe
    // becomes U+2019, and the two hyphens become one U+2014.
    EXPECT_EQ(Import8(body, 2), u"He said \u201Cit\u2019s\u201D \u2014 twice");
    EXPECT_EQ(Import8(body, 1), u"He said \"it's\" -- twice") << "other bits are kept only";
}

TEST_F(TaggedTextTest, FixturesWrittenByPythonsCodecsGiveOneStory) {
    std::u16string first;
    for (const char* name : {"utf16.txt", "cp1252.txt", "macroman.txt"}) {
        SCOPED_TRACE(name);
        // Read in binary mode, so that line ends and bytes above 0x7F reach the importer
        // unchanged.
        std::ifstream in(std::filesystem::path(VC_SOURCE_DIR) / "tests/data/host/text/tagged_text" / name,
                         std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::u16string text = Import(bytes);
        EXPECT_EQ(text, u"Caf\u00E9 na\u00EFve \u2013 \u201Cq\u201D \u2026 \u20AC\rBig small");
        // The first paragraph has 21 units with its return and "Big small" has 10 with the final
        // one, which makes 31 in a single run.
        EXPECT_EQ(Runs(story_, kParaAttrStrandBoss), "0+31:Text{}") << "a paragraph style holds until the next";
        // The second paragraph starts at 21, so 22 lies inside "Big".
        EXPECT_EQ(PointSizeAt(story_, 22), 14);
    }
}

TEST_F(TaggedTextTest, TheServiceImportsInACommandAndAFailureLeavesNothing) {
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    InterfacePtr<IK2ServiceProvider> provider(
        registry->QueryServiceProviderByClassID(kTaggedTextImportService, kTaggedTextImportProviderBoss));
    InterfacePtr<ITaggedTextImport> service(provider, ITaggedTextImport::kIID);
    ASSERT_TRUE(service);

    // The option comes from the session's preferences, set by their command.
    InterfacePtr<ICommand> set(CmdUtils::CreateCommand(kSetTaggedTextImportPrefsCmdBoss));
    InterfacePtr<ITaggedTextImportPrefs> data(set, ITaggedTextImportPrefs::kIID);
    // Set on the command's own data; the session's preferences change when the command is
    // processed.
    data->SetImportOption(kTaggedTextTypographicQuotes);
    ASSERT_EQ(ProcessCommand(set), kSuccess);
    EXPECT_TRUE(UndoNames(db_).empty()) << "the command changes the session only";

    const std::string good = "<ASCII-WIN>\"q\"";
    // The stream is given only a pointer and a length, so the string is a named variable that
    // lives until the import is over.
    InterfacePtr<IPMStream> stream(StreamUtil::CreatePointerStreamRead(good.data(), good.size()));
    UIDRef story;
    ASSERT_EQ(service->ImportStory(db_, stream, 0, &story, 0, 0), kSuccess);
    // The curly quotes show that the option set in the session's preferences reached the import.
    EXPECT_EQ(Text(story.GetUID()), u"\u201Cq\u201D\r");
    EXPECT_EQ(UndoNames(db_).back(), "Import Tagged Text");

    const std::string before = Dump();
    const std::string bad = "<ASCII-WIN>a<cSize:12";
    InterfacePtr<IPMStream> badStream(StreamUtil::CreatePointerStreamRead(bad.data(), bad.size()));
    // story still refers to the first import here, so the check below that it is no longer valid
    // proves that a failure resets it.
    EXPECT_EQ(service->ImportStory(db_, badStream, 0, &story, 0, 0), ErrorCode(1));
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), ErrorCode(1));
    EXPECT_FALSE(story.IsValid());
    // The failure also sets the global error code, so it is cleared once it has been checked.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    // The letter before the cut-off tag is valid text, so a story could have been begun; the equal
    // dump shows that none of it remains.
    EXPECT_EQ(Dump(), before);
}

// Each value is parsed and written back by the same attribute object and must come out letter for
// letter. The objects are created directly, without a story; db_ is passed because values such as
// a swatch name refer to the document.
TEST_F(TaggedTextTest, AttributesWriteTheirValuesAsTheyAreRead) {
    const struct {
        ClassID cls;
        const char* value;
    } cases[] = {
        {kTextAttrPointSizeBoss, "9.5"},  {kTextAttrTrackingBoss, "100"},   {kTextAttrFontStyleBoss, "Bold Italic"},
        {kTextAttrUnderlineBoss, "1"},    {kTextAttrStrikethroughBoss, "0"}, {kTextAttrCapitalizationBoss, "Small Caps"},
        {kTextAttrPositionBoss, "Subscript"}, {kTextAttrLanguageBoss, "English: USA"},
        {kTextAttrFillColorBoss, "C=100 M=0 Y=0 K=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        InterfacePtr<ITaggedTextAttribute> attr(
            static_cast<ITaggedTextAttribute*>(CreateObject(c.cls, ITaggedTextAttribute::kIID)));
        ASSERT_TRUE(attr);
        ASSERT_EQ(attr->ParseValue(PMString(c.value), db_), ITaggedTextAttribute::kParsed);
        InterfacePtr<IPMStream> written(StreamUtil::CreateMemoryStreamWrite());
        ASSERT_TRUE(attr->WriteValue(written, false, db_));
        EXPECT_EQ(StreamUtil::GetMemoryStreamBytes(written), c.value);
    }
}

// An import sets its runs in one pass over each strand, however many there are: applied one by
// one, each run rebuilt the strand's block table and the import cost the square of its runs.
TEST_F(TaggedTextTest, AnImportSetsItsRunsInOnePassOverEachStrand) {
    std::string body;
    constexpr int kRuns = 4000;
    // Sizes alternate between 9 and the style's 12 points every 8 letters, so neighbouring runs
    // differ and cannot merge. After every 100 runs comes a return and a change of paragraph
    // style, so neighbouring paragraphs differ as well.
    for (int i = 0; i < kRuns; ++i) {
        body += i % 2 == 0 ? "<cSize:9>" : "<cSize:>";
        body += "abcdefgh";
        if (i % 100 == 99) body += (i / 100) % 2 == 0 ? "\r<ParaStyle:Body\\:Text>" : "\r<pstyle:>";
    }
    // The counter keeps running across imports, so only the difference over this one is used.
    const uint64_t changesBefore = story_parts::RunChangeCount();
    const std::u16string text = Import8(body);
    const uint64_t changes = story_parts::RunChangeCount() - changesBefore;
    // 4000 runs of 8 letters and 40 returns make 32,040 units, without the final return.
    ASSERT_EQ(text.size(), std::size_t{kRuns} * 8 + kRuns / 100);
    // Changes for the story's making and for each block of runs stored, none for each run (one
    // by one, each run made three or more).
    EXPECT_LT(changes, uint64_t{kRuns} / 10);
    InterfacePtr<IAttributeStrand> chars = Strand<IAttributeStrand>(story_, kCharAttrStrandBoss);
    InterfacePtr<IAttributeStrand> paras = Strand<IAttributeStrand>(story_, kParaAttrStrandBoss);
    ASSERT_TRUE(chars && paras);
    // A run ends with each return, which joins the run before it.
    EXPECT_EQ(chars->GetRuns().size(), std::size_t{kRuns});
    // 40 returns from the input end 40 paragraphs. The 41st holds only the story's final return
    // and has the default style, unlike the one before it.
    EXPECT_EQ(paras->GetRuns().size(), std::size_t{kRuns / 100 + 1});
    // Paragraphs of 100 runs and a return, which takes the size of the run it ends.
    const std::pair<TextIndex, double> sizes[] = {{0, 9}, {8, 12}, {16, 9}, {799, 12}, {800, 12},
                                                  {808, 9}, {815, 12}, {32039, 12}, {32040, 12}};
    // A paragraph is 801 units long. The return at 800 keeps the 12 of the run before it, the next
    // 9-point run covers 801 to 808, and 815 lies in the 12-point run after that. 32039 is the
    // last return of the input and 32040 the final one.
    for (const auto& [at, size] : sizes) EXPECT_EQ(PointSizeAt(story_, at), size) << at;
    EXPECT_EQ(Name(paras->GetStyleUID(0, nullptr)), "[Default Paragraph Style]");
    // 801 and 1602 are the starts of the second and third paragraphs, where the style has just
    // changed to Text and back.
    EXPECT_EQ(Name(paras->GetStyleUID(801, nullptr)), "Text");
    EXPECT_EQ(Name(paras->GetStyleUID(1602, nullptr)), "[Default Paragraph Style]");
}

}  // namespace
