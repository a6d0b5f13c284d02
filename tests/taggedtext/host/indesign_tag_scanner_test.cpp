// The host's tagged-text reader: one table of inputs, each checked against the golden event
// log of what it reports (tests/data/taggedtext/host_reader/NAME.log: the recording agent's
// lines and the scan's result; VC_UPDATE_GOLDEN=1 writes them anew), then what carries over
// from scan to scan, the keyword map, and readers without an agent.
#include "taggedtext/host/indesign_tag_scanner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/text/text_stream.h"
#include "host/testing/fuzz_seeds.h"
#include "host/testing/resource_builder.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/host/tag_keyword_map.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/story_building_agent.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// Gives the reader a document with the styles and the swatch that the rows name. A style's name,
// group or attributes can show in the golden logs, so a change here may call for new logs.
class InDesignTagScannerTest : public StoryFixture {
protected:
    void SetUp() override {
        StoryFixture::SetUp();
        TextBuilder b(db_);
        const UID heads = b.StyleGroup(kParagraphStyleKind, "Heads");
        title_ = b.ParagraphStyle("Title", b.DefaultParagraphStyle(), {}, heads);
        // "A:B" and the "A" inside group "G" look alike in a tag unless colons are escaped, which
        // the rows on groups and colons rely on.
        b.ParagraphStyle("A:B", b.DefaultParagraphStyle());
        b.ParagraphStyle("A", b.DefaultParagraphStyle(), {}, b.StyleGroup(kParagraphStyleKind, "G"));
        b.ParagraphStyle("Body", b.DefaultParagraphStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 10)}));
        // No base style is given, so the font style is the one attribute set here.
        strong_ = b.CharacterStyle("Strong", kInvalidUID, Attrs({StringAttr(kTextAttrFontStyleBoss, "Bold")}));
        b.CharacterStyle("Em", kInvalidUID, {}, b.StyleGroup(kCharacterStyleKind, "Inline"));
        ResourceBuilder(db_).AddProcessSwatch("Gr\xC3\xBCn", kPMCsCalCMYK, {0.5, 0, 1, 0});
    }

    // Kept because the carry-over test compares the scanner's current styles with them. The other
    // styles are reached by name alone.
    UID title_, strong_;
};

// How a row's input reaches the reader.
enum class Input { kUnits, kWindows1252Bytes, kUtf8Bom, kUtf16LeBom };

struct ReaderCase {
    // Also the name of the golden log and of the seed files, so it must be unique and fit for a
    // file name. A renamed row looks for a log under the new name.
    const char* name;
    std::u16string text;
    Input input = Input::kUnits;
    // A row that sets the flags replaces this default, so it has to name the tag flag again if its
    // tags are to be read.
    int32_t flags = CTaggedTextScanner::kFlagTags;
    // Set for rows in which the agent gives an answer of its own. The test without an agent leaves
    // those rows out.
    std::function<void(RecordingScanAgent&)> setUp = nullptr;
};

// The same text can reach the reader as ready units, as bare bytes or as bytes behind a byte order
// mark. The last two let a row check what an ANSI header does to an encoding that is already
// chosen.
TaggedTextSource SourceOf(const ReaderCase& c) {
    switch (c.input) {
        case Input::kUnits: return TaggedTextSource::FromUnits(c.text);
        case Input::kWindows1252Bytes: {
            // Units below 256 taken as the bytes themselves.
            std::string bytes;
            // The cast keeps the low 8 bits, so a unit of 256 or more would silently become
            // another byte. Rows with this input must stay below that.
            for (char16_t u : c.text) bytes.push_back(static_cast<char>(u));
            return TaggedTextSource(bytes, kZuEncodingWindows1252);
        }
        case Input::kUtf8Bom: return TaggedTextSource::FromText(c.text, TaggedTextForm::kUtf8Bom);
        case Input::kUtf16LeBom: return TaggedTextSource::FromText(c.text, TaggedTextForm::kUtf16LeBom);
    }
    // Each enumerator returns above. This line gives the function a result for any other value.
    return TaggedTextSource::FromUnits(c.text);
}

std::u16string Repeat(std::u16string_view text, int n) {
    // A count of 0 or less gives an empty string.
    std::u16string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

std::vector<ReaderCase> ReaderCases() {
    const auto answer = [](ScanSlot slot, int32_t result, int32_t onCall = 0) {
        // The values are captured by copy because the function is stored in a row and called long
        // after this lambda has returned. With onCall 2, as in "end_paragraph_stops", one
        // paragraph goes through before the answer.
        return [=](RecordingScanAgent& agent) { agent.SetResult(slot, result, onCall); };
    };
    // Includes the tag flag, since these rows replace the default flags.
    const int32_t typographic = CTaggedTextScanner::kFlagTags | CTaggedTextScanner::kFlagTypographic;
    // Some rows stand in pairs on the two sides of a size: style names of 255 and 300 units, tag
    // names of 56 and 57 letters, cells 32 and 33 deep. Keep both when changing one, as a single
    // row does not show where the behaviour turns. The row with 100,000 cells holds 1,200,001
    // units and checks that such nesting still comes to an end.
    return {
        // The header.
        {"unicode_header", u"<UNICODE-WIN>\r\nabc"},
        {"second_header", u"<UNICODE-WIN>\r\nabc<ASCII-WIN>def"},
        {"header_with_value", u"<ANSI-WIN:x>abc"},
        {"ansi_mac_switches_8_bit_input", u"<ANSI-MAC>\r\x8E\x8E", Input::kWindows1252Bytes},
        {"ansi_win_after_utf8_bom", u"<ANSI-WIN>\r\n\u00E9\u20AC", Input::kUtf8Bom},
        {"ansi_mac_after_utf16_bom", u"<ANSI-MAC>\u00E9", Input::kUtf16LeBom},
        {"definitions_skipped",
         u"<ASCII-WIN>\r\n<Version:5>\r\n<FeatureSet:InDesign-Roman>\r\n<ColorTable:=<Black:COLOR:CMYK:Process:0,0,0,1>>"
         u"\r\n<DefineParaStyle:Body=<Nextstyle:Body><cSize:10>>\r\n<DefineCharStyle:Strong=<cTypeface:Bold>>\r\nText"},
        {"color_table_skipped_whole", u"<ColorTable:=<Black:COLOR:CMYK:Process:0,0,0,1>>x"},
        // Styles.
        {"style_in_group", u"<ParaStyle:Heads:Title>x"},
        {"style_named_with_colon", u"<ParaStyle:A\\\\\\:B>x"},
        {"style_in_one_letter_group", u"<ParaStyle:G\\:A>x"},
        {"one_letter_raw_colon_is_no_separator", u"<ParaStyle:G:A>x"},
        {"paragraph_style_flattened", u"<ParaStyle:Heads:Title><cSize:20>a<ParaStyle:>b"},
        {"no_such_style", u"<ParaStyle:NoSuchStyle>x"},
        {"style_name_of_300_units", u"<pstyle:" + std::u16string(300, u'n') + u">tail"},
        {"style_name_of_255_units", u"<ParaStyle:" + std::u16string(255, u'n') + u">tail"},
        {"character_styles", u"<CharStyle:Strong>a<cSize:9>b<CharStyle:Inline:Em>c<CharStyle:>d"},
        {"style_name_cut_by_the_input", u"<ParaStyle:Heads"},
        // Characters given by code.
        {"character_code", u"<0x00E9><0x1F600>"},
        {"character_code_taken_by_the_agent", u"a<0x00E9>b", Input::kUnits, CTaggedTextScanner::kFlagTags,
         answer(ScanSlot::kSpecialCharacter, 1)},
        {"character_code_with_colon_is_unknown", u"<0x0041:>"},
        {"character_code_too_long", u"a<0x123456789>b"},
        {"character_code_not_hex", u"<0x12G4>"},
        {"coded_line_feed", u"a<0x000A>b"},
        {"coded_controls_and_specials", u"<0x0001><0x0009><0x000D><0x0018><0x0019><0x0016><0xD800><0x110000><0x>"},
        {"name_that_is_no_code", u"<foo>"},
        // Unknown and broken tags.
        {"unknown_tag_reported_and_dropped", u"a<Foo:bar>b"},
        {"unknown_tag_stops_when_the_agent_says", u"a<Foo:bar>b", Input::kUnits, CTaggedTextScanner::kFlagTags,
         answer(ScanSlot::kReportError, 5)},
        {"blank_in_a_tag_name", u"<a b>"},
        {"tag_name_of_57_letters", u"x<" + std::u16string(57, u'q') + u">"},
        {"tag_name_of_56_letters", u"x<" + std::u16string(56, u'q') + u":v>y"},
        {"end_inside_a_tag", u"abc<cSize:12"},
        {"end_inside_a_tag_name", u"abc<cSi"},
        // Text.
        {"typographic_dashes", u"a--b a-b a---b -", Input::kUnits, typographic},
        {"typographic_quotes", u"\"q\" 'r' (\"s\") x\"y' \u2018\"z\"", Input::kUnits, typographic},
        {"straight_without_the_flag", u"a--b \"q\""},
        {"escapes", u"\\<b\\>\\\\x\\"},
        {"control_characters_filtered", u"a\x01\x02\x03\x07\x08\tb\nc\x18\x1B"},
        {"control_characters_kept", u"a\x01\x1B\tb", Input::kUnits,
         CTaggedTextScanner::kFlagTags | CTaggedTextScanner::kFlagControlCharacters},
        {"noncharacters_dropped", u"a\uFDD0b\uFDEFc\uFFFEd\U0001FFFFe"},
        {"tags_off", u"<b>x</b>", Input::kUnits, 0},
        {"paragraphs", u"one\rtwo\r\rthree"},
        {"end_paragraph_stops", u"one\rtwo\rthree", Input::kUnits, CTaggedTextScanner::kFlagTags,
         answer(ScanSlot::kEndParagraph, 4, 2)},
        {"begin_text_stops", u"text", Input::kUnits, CTaggedTextScanner::kFlagTags, answer(ScanSlot::kBeginText, 7)},
        // Attributes.
        {"attributes", u"<cSize:14><cColor:Gr\u00FCn>x<cSize:>y<pTextAlignment:Center>z<pta:>w"},
        {"attribute_with_escaped_value", u"<ct:Bold \\<1\\>>x"},
        {"attribute_out_of_range", u"a<cSize:5000>b"},
        {"attribute_malformed", u"a<cSize:big>b"},
        {"attribute_names_missing_color", u"a<cColor:Nowhere>b"},
        {"attribute_value_cut_by_the_input", u"a<cSize:1"},
        // Tables.
        {"table", u"<TableStart:2,1><ColStart:><RowStart:><CellStart:1,1>a<CellEnd:><clStart:1,1>b<clEnd:><RowEnd:>"
                  u"<TableEnd:>c"},
        {"cell_read_to_its_end_tag", u"<CellStart:1,1>x<CellEnd:>"},
        {"cell_without_its_end_tag", u"<CellStart:1,1>x"},
        {"cell_end_tag_with_value", u"<CellStart:>x<CellEnd:1<2>>y"},
        {"cell_start_stops", u"<CellStart:>x<CellEnd:>y", Input::kUnits, CTaggedTextScanner::kFlagTags,
         answer(ScanSlot::kCellStart, 6)},
        {"cell_end_outside_a_cell", u"a<CellEnd:>b"},
        {"cells_32_deep", Repeat(u"<CellStart:>", 32) + u"x" + Repeat(u"<CellEnd:>", 32)},
        {"cells_33_deep", Repeat(u"<CellStart:>", 33) + u"x" + Repeat(u"<CellEnd:>", 33)},
        {"cells_100000_deep", Repeat(u"<CellStart:>", 100000) + u"x"},
    };
}

// With VC_UPDATE_GOLDEN=1 the inputs become the fuzz target's seeds: the flags byte, then the
// text as 8-bit bytes (when every unit fits a byte) and as UTF-16LE. Inputs past 4,096 units
// are left out (the deepest nesting is seeded by a smaller case of its own).
void WriteSeed(const ReaderCase& c) {
    // Does nothing in a normal run, so the tests write to the source tree only when the golden
    // files are being updated.
    if (!UpdatingGoldenFiles() || c.text.size() > 4096) return;
    const std::filesystem::path folder = std::filesystem::path(VC_SOURCE_DIR) / "fuzz/corpus/host_tagged_text";
    std::filesystem::create_directories(folder);
    // Both forms start with the flags byte. The cast keeps 8 bits, so a flag above 0x80 would be
    // lost from the seed. wide copies narrow, so their order in this declaration matters.
    std::string narrow(1, static_cast<char>(c.flags)), wide = narrow;
    bool fits = true;
    for (char16_t u : c.text) {
        // Once one unit is too large, fits stays false. narrow is still filled to the end but is
        // then not written.
        fits = fits && u < 0x100;
        narrow.push_back(static_cast<char>(u));
        wide.push_back(static_cast<char>(u & 0xFF));
        wide.push_back(static_cast<char>(u >> 8));
    }
    // Binary mode keeps the returns and line feeds of the inputs as they are on every platform.
    if (fits) std::ofstream(folder / (std::string(c.name) + ".8"), std::ios::binary) << narrow;
    std::ofstream(folder / (std::string(c.name) + ".16"), std::ios::binary) << wide;
}

TEST_F(InDesignTagScannerTest, EveryCaseReportsWhatItsGoldenLogHolds) {
    for (const ReaderCase& c : ReaderCases()) {
        SCOPED_TRACE(c.name);
        // A new scanner for each row, since the header state and the current styles carry over
        // from scan to scan.
        InDesignTagScanner scanner(*document_);
        scanner.SetFlags(c.flags);
        RecordingScanAgent agent;
        // Calling an empty std::function would throw, and most rows have none.
        if (c.setUp) c.setUp(agent);
        // Held in a variable so that it outlives the scan, which reads from its stream.
        TaggedTextSource source = SourceOf(c);
        const int32_t result = scanner.Scan(source.Stream(), &agent);
        EXPECT_EQ(scanner.GetError(), result);
        // The result goes into the log as well, so a scan that reports the same events but ends
        // with another code still differs from the golden file.
        const std::string log = agent.Log() + "result " + std::to_string(result) + "\n";
        const std::string diff = CompareWithGolden(std::string("taggedtext/host_reader/") + c.name + ".log", log);
        // An empty difference means a match. Otherwise the text itself appears in the failure.
        EXPECT_EQ(diff, "");
        WriteSeed(c);
    }
}

TEST_F(InDesignTagScannerTest, WithoutAnAgentTheSameInputsReadToTheSameEnd) {
    for (const ReaderCase& c : ReaderCases()) {
        if (c.setUp) continue;  // their ends are the agent's
        SCOPED_TRACE(c.name);
        // Two scanners, because a second scan on the same one would start with the header already
        // dealt with and with the styles of the first.
        InDesignTagScanner withAgent(*document_), without(*document_);
        withAgent.SetFlags(c.flags);
        without.SetFlags(c.flags);
        RecordingScanAgent agent;
        // A source for each scan, as reading uses up the stream.
        TaggedTextSource a = SourceOf(c), b = SourceOf(c);
        // Errors in the text must come out the same whether or not there is an agent to hear of
        // them.
        EXPECT_EQ(without.Scan(b.Stream(), nullptr), withAgent.Scan(a.Stream(), &agent));
    }
}

TEST_F(InDesignTagScannerTest, TheHeaderIsTakenOnlyAtTheStartOfTheFirstTextAfterAReset) {
    InDesignTagScanner scanner(*document_);
    // Each call makes a new source and a new agent, so the shared scanner is the one thing that
    // can carry state between the scans below.
    const auto scan = [&](std::u16string_view text) {
        TaggedTextSource source = TaggedTextSource::FromUnits(text);
        RecordingScanAgent agent;
        return scanner.Scan(source.Stream(), &agent);
    };
    EXPECT_EQ(scan(u"<UNICODE-WIN>a"), 0);
    // The first scan has already taken its header, so the same tag at the start of a later text
    // counts as malformed until Reset is called.
    EXPECT_EQ(scan(u"<UNICODE-WIN>b"), kTagErrMalformedTag) << "the header state carries over";
    EXPECT_EQ(scanner.Reset(), 0);
    EXPECT_EQ(scan(u"<UNICODE-WIN>c"), 0);
    EXPECT_EQ(scanner.Reset(), 0);
    // No header here, but a content tag is read first, and that too ends the time in which a
    // header is accepted.
    EXPECT_EQ(scan(u"<cSize:12>d"), 0);
    EXPECT_EQ(scan(u"<UNICODE-WIN>e"), kTagErrMalformedTag) << "a content tag came first";
}

TEST_F(InDesignTagScannerTest, AttributesCarryOverFromScanToScanAndTextStopsWithTheScan) {
    InDesignTagScanner scanner(*document_);
    {
        // Both styles come before the unknown tag, so they are already set when the agent's answer
        // ends the scan.
        TaggedTextSource source = TaggedTextSource::FromUnits(u"<ParaStyle:Heads:Title><CharStyle:Strong>a<Foo:x>b");
        RecordingScanAgent agent;
        // The answer to the report about Foo becomes the scan's result, and "b" after it is not
        // read.
        agent.SetResult(ScanSlot::kReportError, 3);
        EXPECT_EQ(scanner.Scan(source.Stream(), &agent), 3);
    }
    // A stopped scan does not undo its attributes: the styles read before the stop still hold.
    EXPECT_EQ(scanner.GetAttributes().ParagraphHalf().GetStyle(), title_);
    EXPECT_EQ(scanner.GetAttributes().CharacterHalf().GetStyle(), strong_);
    TaggedTextSource source = TaggedTextSource::FromUnits(u"c");
    RecordingScanAgent agent;
    // The result is 0 although the scan before ended with 3, so the earlier error does not stick.
    EXPECT_EQ(scanner.Scan(source.Stream(), &agent), 0);
    EXPECT_EQ(agent.DeliveredText(), u"c") << "nothing of the stopped scan comes with the next";
    // The text "c" carries no tag, so the paragraph style can only come from the first scan.
    EXPECT_EQ(scanner.GetAttributes().ParagraphHalf().GetStyle(), title_);
}

TEST_F(InDesignTagScannerTest, WhatItReadsBuildsAStory) {
    InDesignTagScanner scanner(*document_);
    StoryBuildingAgent agent(db_);
    TaggedTextSource source = TaggedTextSource::FromUnits(
        u"<ParaStyle:Heads:Title>Head<CharStyle:Strong>line\r<ParaStyle:Body>Body <cSize:14>big<cSize:> text");
    EXPECT_EQ(scanner.Scan(source.Stream(), &agent), 0);
    const UID story = agent.Story();
    // The checks below read this story, so the test stops here if none was made.
    ASSERT_NE(story, kInvalidUID);
    // The input ends without a return, yet the story has one at its end, which counts in the
    // lengths of the last runs below.
    EXPECT_EQ(Text(story), u"Headline\rBody big text\r");
    // Each entry is start+length:style{overrides}. "Headline" and its return make 9 units, "Body
    // big text" and its return 14.
    EXPECT_EQ(Runs(story, kParaAttrStrandBoss), "0+9:Title{} 9+14:Body{}");
    // "line" and the return are in Strong, 4+5. No tag ends that style: the new paragraph style
    // brings the text back to the root character style at 9. The size then holds for "big" alone,
    // 14+3, and the empty cSize tag clears it for the remaining 6 units.
    EXPECT_EQ(Runs(story, kCharAttrStrandBoss),
              "0+4:[Root Character Style]{} 4+5:Strong{} 9+5:[Root Character Style]{} "
              "14+3:[Root Character Style]{pointsize} 17+6:[Root Character Style]{}");
    EXPECT_EQ(Check(story), "");
}

TEST_F(InDesignTagScannerTest, TheKeywordMapHoldsTheKeywordsAndTheRegistrysNames) {
    // Drops any map made earlier in the same process, so the one checked here is newly made.
    TagKeywordMap::Release();
    const std::shared_ptr<const TagKeywordMap> map = TagKeywordMap::Get();
    struct Case {
        std::u16string name;
        // Keywords and attributes share one range of values: for an attribute the kind is the
        // number of its boss, for a keyword a constant of its own.
        uint32_t kind;
    };
    // The long and the short name of one thing must give the same kind, as with cSize and cs.
    // Upper and lower case count: ParaStyle is known and paraStyle is not. An empty name is looked
    // up like any other and is unknown.
    const Case cases[] = {
        {u"ASCII-WIN", kTagKindAscii}, {u"ASCII-MAC", kTagKindAscii},   {u"UNICODE-MAC", kTagKindUnicode},
        {u"Nextstyle", kTagKindNextStyle}, {u"ParaStyle", kTagKindParaStyle}, {u"pstyle", kTagKindParaStyle},
        {u"clEnd", kTagKindCellEnd},  {u"coStart", kTagKindColStart}, {u"cSize", kTextAttrPointSizeBoss.Get()},
        {u"cs", kTextAttrPointSizeBoss.Get()}, {u"ptr", kTextAttrTabStopsBoss.Get()},
        {u"cColor", kTextAttrFillColorBoss.Get()}, {u"paraStyle", kTagKindUnknown}, {u"", kTagKindUnknown},
        {u"DefineListStyle", kTagKindDefineListStyle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PMString(c.name).GetUTF8String());
        EXPECT_EQ(map->Find(c.name.data(), c.name.size()), c.kind);
    }
    // Comes to 58 + 62 = 120 names. Adding a keyword or a tagged attribute changes the sum, so
    // this line has to change with it.
    EXPECT_EQ(map->Size(), 32u * 2 - 6 + 31u * 2) << "each keyword's names and each tagged attribute's two";

    // Made once for every thread that asks at the same time; a release makes a new one, and a
    // map taken before it stays whole for its holder.
    TagKeywordMap::Release();
    // Sized before the threads start, so each one writes to an element of its own and the vector
    // never moves under them.
    std::vector<std::shared_ptr<const TagKeywordMap>> seen(8);
    std::vector<std::thread> threads;
    // The index is captured by copy, because the loop changes it while the threads are running.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = TagKeywordMap::Get(); });
    // All threads must have ended before their results are read.
    for (std::thread& t : threads) t.join();
    for (const auto& m : seen) EXPECT_EQ(m, seen[0]);
    // The old map is still held here, so the new one cannot have been given the same address, and
    // different pointers do mean different maps.
    EXPECT_NE(seen[0], map);
    EXPECT_EQ(map->Find(u"cSize", 5), kTextAttrPointSizeBoss.Get());
}

}  // namespace
