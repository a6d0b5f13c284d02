// The Tivra reader: one table of inputs, each checked against the golden event log of what it
// reports (tests/data/taggedtext/tivra_reader/NAME.log: the recording agent's lines and the
// scan's result; VC_UPDATE_GOLDEN=1 writes them anew), then what the logs cannot show: text
// chunks, stopping answers, scans after Reset, stories built from what it reads, hostile input
// and the name tables.
#include "taggedtext/tivra/tivra_scanner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/text/text_stream.h"
#include "host/testing/document_builder.h"
#include "host/testing/fuzz_seeds.h"
#include "host/testing/resource_builder.h"
#include "taggedtext/base/reader_errors.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/story_building_agent.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// Runs the Tivra scanner over short tagged texts and checks what it tells a scan agent. The
// fixture fills a document with the styles, stroke style and masters that the texts call by name.
// ReaderCases builds the table, SourceOf turns a row into a byte or unit stream, and the golden
// test scans it and compares the agent's log with the stored one. The Reset test runs the same
// table twice over, while the other tests use inputs of their own. A scanner and an agent are made
// afresh for nearly each input, but the document lives for a whole test, so what one step adds to
// it is there for the next.
class TivraScannerTest : public StoryFixture {
protected:
    // The names made here are part of the test data: rows call them by name, and other names such
    // as "Nope", "Nowhere" and "Red" or "Rot" are left out of the document on purpose or by need.
    // Adding, renaming or removing one can change golden logs that seem to have nothing to do with
    // it.
    void SetUp() override {
        StoryFixture::SetUp();
        TextBuilder b(db_);
        // Normal has to exist before Body, which is based on it and replaces its size of 10 with
        // 11.
        normal_ = b.ParagraphStyle("Normal", b.DefaultParagraphStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 10)}));
        body_ = b.ParagraphStyle("Body", normal_, Attrs({RealAttr(kTextAttrPointSizeBoss, 11)}));
        // The style sits in the group "Heads" so that a tag can reach it by the path
        // "Heads|Title", as the row style_sheet_applied does.
        b.ParagraphStyle("Title", b.DefaultParagraphStyle(), {}, b.StyleGroup(kParagraphStyleKind, "Heads"));
        emph_ = b.CharacterStyle("Emph", kInvalidUID, Attrs({RealAttr(kTextAttrTrackingBoss, 1)}));
        // The row box_frame_types asks for this stroke style by name, next to "Nope", which has no
        // match.
        ResourceBuilder(db_).AddStrokeStyle(kDashedStrokeStyleBoss, "Long Dash", {6, 2});
        DocumentBuilder(db_).AddMasterSpread("A", "Master", 1);
        // Prefix and name together make the "B-Body" that the row master_spreads asks for.
        DocumentBuilder(db_).AddMasterSpread("B", "Body", 2);
    }

    UID normal_, body_, emph_;
};

// How a row's input reaches the reader.
enum class Input { kUnits, kWindows1252Bytes, kUtf8Bytes, kUtf8Bom };

// One row of the table. Rows are filled in by position, so a row that sets flags has to give its
// input form first, and one that sets setUp has to give both.
struct ReaderCase {
    // The name becomes the file name of the golden log and of the fuzz seed, so it must be unique
    // in the table and fit for a file name. A second row of the same name would be held against
    // the first one's log.
    const char* name;
    std::u16string text;
    Input input = Input::kUnits;
    int32_t flags = CTaggedTextScanner::kFlagTags;
    // Runs on the agent before the scan begins, to prepare its answers. When it is empty the agent
    // answers as it does by default.
    std::function<void(RecordingScanAgent&)> setUp = nullptr;
};

// Makes a new source on each call, so a caller that scans a row twice asks for two and starts both
// at the beginning of the input.
TaggedTextSource SourceOf(const ReaderCase& c) {
    switch (c.input) {
        case Input::kUnits: return TaggedTextSource::FromUnits(c.text);
        case Input::kWindows1252Bytes: {
            std::string bytes;
            // Each unit becomes one byte and anything above 0xFF would lose its upper half, so
            // rows of this form must keep to units below 0x100. This is how
            // encoding_9_rereads_as_utf8 gets raw bytes: the units 00C3 00A9 turn into the bytes
            // C3 A9, which are one accented letter when read as UTF-8.
            for (char16_t u : c.text) bytes.push_back(static_cast<char>(u));
            return TaggedTextSource(bytes, kZuEncodingWindows1252);
        }
        case Input::kUtf8Bytes: return TaggedTextSource::FromText(c.text, TaggedTextForm::kUtf8);
        case Input::kUtf8Bom: return TaggedTextSource::FromText(c.text, TaggedTextForm::kUtf8Bom);
    }
    // The switch returns for each of the four forms, so control comes here only with a value that
    // is none of them.
    return TaggedTextSource::FromUnits(c.text);
}

// A box code with its list, elements by number ("<&nbu2(0,0,,3)>" from {0,"0"}, {1,"0"}, {3,"3"}).
std::u16string Box(std::u16string_view code, std::initializer_list<std::pair<int, std::u16string_view>> elements) {
    // Elements must come in rising order of their numbers. Skipped places are left empty, not
    // written as 0, so a row can tell an absent value from a zero.
    std::u16string out = u"<" + std::u16string(code) + u"(";
    int next = 0;
    for (const auto& [at, text] : elements) {
        // Writes the commas that lie between the last element and this one. For {2,"10"} and
        // {3,"10"} it writes two commas, then 10, one comma and 10, which gives "(,,10,10)". A
        // number lower than one before it would add no comma, and its text would run into the
        // previous element.
        for (; next < at; ++next) out += u",";
        out += text;
    }
    return out + u")>";
}

// Builds the table anew on each call. Backslashes and quotes are escaped for C++ first, so
// "<\\!s>" in a row reaches the reader as <\!s>. A new row needs its golden log too, and a change
// to a row's text means a change to that log and to its seed.
std::vector<ReaderCase> ReaderCases() {
    // Makes a setUp function that fixes what the agent answers in one slot. The inner function
    // copies slot, result and onCall, because it is called long after this one has returned.
    const auto answer = [](ScanSlot slot, int32_t result, int32_t onCall = 0) {
        return [=](RecordingScanAgent& agent) { agent.SetResult(slot, result, onCall); };
    };
    // Adds the typographic flag to the tag flag instead of replacing it, so tags are still read in
    // the row that uses it.
    const int32_t typographic = CTaggedTextScanner::kFlagTags | CTaggedTextScanner::kFlagTypographic;
    return {
        // Tags and text.
        {"double_less_than", u"a<<b"},
        {"size_then_p_and_t", u"<z12pt>x"},
        {"size_with_unit", u"<z(12pt)>x"},
        {"tag_reaching_return", u"a<z12\rb"},
        {"colon_continues_tag", u"<B:\r\nI>x<B:>y"},
        {"unknown_code", u"a<Q>b<\x01>c"},
        {"end_inside_tag", u"a<B"},
        {"control_characters", u"a\x01\x07\x09\x0F\x10\x1D\x1E\x1F\x02z\r"},
        {"control_characters_kept", u"a\x01\x1Bz", Input::kUnits,
         CTaggedTextScanner::kFlagTags | CTaggedTextScanner::kFlagControlCharacters},
        {"breaks", u"col\x0Bpage\x0C" u"end"},
        {"noncharacters_dropped", u"a\uFDD0b\uFDEFc\uFFFEd\U0001FFFEe"},
        {"tags_off", u"<B>x@Body:y", Input::kUnits, 0},
        {"typographic", u"a--b \"q\" 'r' x-y", Input::kUnits, typographic},
        {"paragraphs", u"one\rtwo\r\rthree"},
        // Style sheet tags.
        {"style_sheet_applied", u"@Body:text\r@Heads|Title:head\r@$:n\r@:flat"},
        {"style_sheet_inside_paragraph_v7", u"a@Body:b"},
        {"style_sheet_inside_paragraph_v6", u"<v6>\ra@Body:b"},
        {"style_sheet_name_ending_at_less_than_v6", u"<v6>\ra@Body<B>c"},
        {"at_name_return", u"@name\rx"},
        {"at_alone_at_end", u"@"},
        {"at_name_at_end", u"@home"},
        {"style_name_101_at_start", u"@" + std::u16string(101, u'n') + u":x"},
        {"style_name_101_inside_v6", u"<v6>\ra@" + std::u16string(101, u'n') + u":x"},
        {"unknown_paragraph_style", u"@Nowhere:x"},
        {"paragraph_style_definition", u"@Body=[S\"Normal\",\"Body\"]<z14>\rx"},
        {"character_style_definition_from_prefix", u"@Body=[S\"Normal\",\"Body\",\"\",\"Emph\"]<z14>\rx"},
        {"ignored_character_definition", u"@X=[C\"a\"]<B>\rx"},
        {"definition_prefix_errors",
         u"@A=[Q]\r@B=[S\"Nope\"]\r@C=[S\"Normal\",\"Nope\"]\r@D=[S\"Normal\",\"D\",\"Nope\"]\rx"},
        {"definition_without_prefix", u"@Plain=<B>\rx"},
        {"paragraph_code_in_character_definition", u"@Def=[S\"Normal\",\"Def\",\"\",\"Emph\"]<*C>\rx"},
        // Header.
        {"header_line", u"<v7.00><e1>\rtext"},
        {"encoding_9_rereads_as_utf8", u"<e9>\r\u00C3\u00A9t\u00C3\u00A9", Input::kWindows1252Bytes},
        {"encoding_0_reads_mac_roman", u"<e0>\r\u008E", Input::kWindows1252Bytes},
        {"encoding_after_bom", u"<e1>\r\u00E9", Input::kUtf8Bom},
        {"version_style_value", u"<v$>x"},
        // Character codes.
        {"bold_toggles", u"x<B>y<B>z"},
        {"bold_on_twice", u"x<~B>y<~B>z"},
        {"outline_and_shadow", u"<O><S><~O>x"},
        {"relative_size", u"<z10><z(.+2)>a<z1>b<z$>c"},
        {"colours", u"<cM>a<c\"Red\">b<c\"Rot\">c<cN>d<c\"Nope\">e"},
        {"scales", u"<h80><y120>x<h$>y"},
        {"language_codes", u"<n70>x<n99>y"},
        {"fonts_unknown", u"<f\"No Such Font With A Very Long Name\">x<ff\"Nope\">y"},
        {"character_styles", u"<@Emph>a<@$>b<@Nope>c<@>d"},
        {"character_style_of_paragraph", u"<z20><@$P>x"},
        {"apply_base", u"@Body:<z20>a<a$>b<a$$>c<aq>"},
        {"kerning_tracking_shade", u"<k10><t(.+5)><s50>x<k$><t$><s$>y"},
        {"booleans", u"<G1><N1>a<G$$><N0>b<G2>"},
        {"baseline_shift", u"<z10><b2>a<br50>b"},
        {"leading", u"<&L14>a<&LA>b"},
        {"open_type", u"<o(\"frac\",\"ordn\")>x<o(\"frac\")>y<o($,\"ordn\")>z<o>w"},
        // Paragraph codes.
        {"alignments", u"<*C>a\r<*R>b\r<*J>c"},
        {"spacing_relative_leading", u"<*p(,,,+2)>x"},
        {"spacing_all", u"<*p(10,-20,5,14,3,4,G,\"German\")>x"},
        {"spacing_unknown_language", u"<*p(,,,,,,,\"Klingon\")>x"},
        {"rule_off", u"<*ra0>x"},
        {"rule_list", u"<*ra(2)>x"},
        {"rule_full", u"<*rb(1,\"dotted\",\"Rot\",50,0,T3,4,25%)>x"},
        {"rule_bad_type", u"<*ra(1,\"nope\")>x<*ra(1,200)>y"},
        {"rule_style_value_without_rule", u"<*ra($)>x"},
        {"drop_caps", u"<*d3>a\r<*d0>b\r<*d(2,4)>c"},
        {"keep_options", u"<*kn2><*kt(3,4)>a\r<*ktA>b\r<*kt0>c"},
        {"tabs_v7", u"<*t(0.05,1,\"1..\",72,\"\\,\",\" \")>x"},
        {"tabs_v17", u"<v1.7>\r<*t(0.05,2,\".\")>x"},
        {"tabs_empty_table", u"<*t0>x"},
        {"tabs_bad_leader", u"<*t(10,0,\"3ab\")>x"},
        {"list_errors", u"<*p(1,2>x<*p(1\ry"},
        // Errors.
        {"number_of_400_digits", u"<z" + std::u16string(400, u'9') + u">x<z(1e999)>y"},
        {"begin_text_stops", u"text", Input::kUnits, CTaggedTextScanner::kFlagTags, answer(ScanSlot::kBeginText, 7)},
        {"report_error_stops", u"a<Q>b", Input::kUnits, CTaggedTextScanner::kFlagTags,
         answer(ScanSlot::kReportError, 5)},
        {"escapes_in_strings", u"<c\"R\\#101d\">x<c\"\\#U+0052\\e\\d\">y"},
        // Special characters.
        {"escape_no_break_forms", u"<\\!s>a<\\s>b<\\!p>c<\\p>d<\\!->e<\\-><N1><\\!_>f"},
        {"escape_e_version_6", u"<v6>\r<\\e><\\f><\\m>x"},
        {"escape_e_version_7", u"<\\e><\\f><\\m>x"},
        {"escape_table", u"<\\1\\5\\8\\<\\>\\@\\\\\\[\\^\\_\\a\\d\\z\\h\\i\\j\\k\\r\\n\\q\\$\\t\\{>x"},
        {"escape_character_codes", u"<\\#U2002><\\#U1F600><\\#300><\\!#U2002><\\#15><\\#1>x<\\#11>y<\\#12>z"},
        {"escape_breaks_and_page_numbers", u"a<\\c>b<\\0>c<\\b>d<\\7>e<\\6>f<\\2><\\3><\\4>g"},
        {"escape_errors", u"<\\y>a<\\\x01>b<\\\rc<\\"},
        // Hidden text and hyperlinks.
        {"hidden_text", u"<&Cs>x<&Ce(\"dd\",\"pt\",\"k1\",G,\"Field\",3,F,\"Euro\")>y<&Cb(7,\"dd\",\"\",\"k\",l,\"f\")>z"},
        {"hidden_text_mismatch", u"<&Ce>a<&Cs>b<&Cs>c<&Ce(\"d\",\"\",\"k\",L,\"f\")>d<&Ce>e"},
        {"hidden_text_empty_field_name", u"<&Cb(1,\"d\",\"\",\"k\",L,\"\")>a"},
        {"hidden_text_bad_letters", u"<&Cb(1,\"d\",\"\",\"k\",L,\"f\",5,Q)>a<&Cb(1,\"d\",\"\",\"k\",Q,\"f\")>b"},
        {"hidden_text_number_out_of_range", u"<&Cb(101,\"d\",\"\",\"k\",L,\"f\")>a"},
        {"hidden_text_field_too_long", u"<&Cb(1,\"d\",\"\",\"k\",L,\"" + std::u16string(64, u'f') + u"\")>a"},
        {"hidden_text_single_value", u"<&Cb1>a<&Ce>b"},
        {"hyperlinks", u"<&Ya\"dest\"><&Yp\"page\"><w\"anchor\"><&Ya$>a<&Ys>b<&Ye(\"n\",3,\"src\")>c"
                       u"<&Yb(5,\"n\",\"#mark\")>d<&Yb(2,\"n\",\"http://x\")>e<&Yx(\"n\",\"#xr\",\"four\")>f"},
        {"hyperlink_errors", u"<&Ye>a<&Ys><&Ys>b<&Yx(\"n\",\"xr\",\"\")>c<&Yb(1,n,2)>d<&Yb(1,\"n\",40000)>e"},
        // Other item codes.
        {"groups", u"<&g(1,20000,-5,,7)>a<&g5>b"},
        {"group_of_101", u"<&g(" + [] {
             // Called on the spot to build a list of 101 numbers: the digits 0 to 9 over and over,
             // with a comma before each but the first. The last one, at i = 100, is 0 again, and
             // the list is 201 units long.
             std::u16string list;
             for (int i = 0; i < 101; ++i) list += (i > 0 ? u"," : u"") + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
             return list;
         }() + u")>x"},
        {"master_spreads", u"<&mp\"2\"><&m\"0\"><&m\"1e300\"><&m\"" + std::u16string(400, u'9') +
                               u"\"><&mf\"B-Body\"><&mpf$><^m\"1\"><&m\"Nope\">x"},
        {"tag_mode_single_value", u"<&d0>a<B>b"},
        {"tag_mode_list", u"<&d(0)>a<B>b\r@Body:c"},
        {"tag_mode_bad_value", u"<&d(2)>a<B>b"},
        {"attribute_stack", u"<B><&+><I><z20>a<&->b<&->c"},
        {"box_end_without_box", u"<&te>x"},
        {"data_tags", u"<#ab\x01c>x<A(\"n\",\"WXYZ\",\"pay load\")[ignored]>y<A(n,XY,p)[z]>z<A(n,WXYZ,p)q>"},
        {"host_tagged_text", u"<&it\"\"\"<b>x\"\"\">y<&it\u201C\"\u201Dq\"\">\"\"\">z<&it\"\"x>w"},
        {"host_tagged_text_unended", u"<&it\"\"\"abc"},
        {"first_baseline_and_comment", u"<^f(a,12)>x<'com\\'ment'>y<^fq><^f(q,1)>z<'open\rw"},
        // Boxes and lines.
        {"box_text_placed", u"<&tbu2(36,72,144,100)>x<&te>"},
        {"box_corner_suffix", u"<&tbu2(36TL1,72,144,100)>x<&te><&nbu2(10bl7,20,30,40)><&nbu2(5B,6,10,10)>"},
        {"box_text_area_too_small", Box(u"&tbu2", {{0, u"0"}, {1, u"0"}, {2, u"10"}, {3, u"100"}, {8, u"5"}}) +
                                        u"x<&te>" +
                                        Box(u"&tbu2", {{0, u"0"}, {1, u"0"}, {2, u"(10,R)"}, {3, u"100"}, {8, u"5"}}) +
                                        u"y<&te>"},
        {"box_text_area_with_columns", Box(u"&tbu2", {{2, u"100"}, {3, u"100"}, {15, u"3"}, {16, u"48"}}) + u"x<&te>"},
        {"box_picture_anchored_old", u"a<&pb(100,50,B)>b"},
        {"box_line_by_angle", u"<&lbu(0,0,45,100,R)><&lbu(10,20,30,40)><&lb(50,60)>"},
        {"box_frame_types", Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {11, u"3"}}) +
                                Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {11, u"\"dotted\""}}) +
                                Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {11, u"\"Long Dash\""}}) +
                                Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {11, u"\"Nope\""}}) + u"x"},
        {"box_frame_type_0_version_1", u"<v1>\r" + Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {11, u"0"}}) + u"x" +
                                           Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {11, u"1"}})},
        {"box_object_style_keeps_unset", Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {17, u"\"Frames|Big\""}}) +
                                             Box(u"&tbu2", {{24, u"\"Text\""}}) + u"x<&te>"},
        {"box_unknown_colour", Box(u"&pbu2", {{2, u"10"}, {3, u"10"}, {9, u"Nope"}}) + u"a" +
                                   Box(u"&tbu2", {{2, u"100"}, {3, u"100"}, {9, u"Nope"}}) + u"b<&te>"},
        {"box_colours_and_tints", Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {9, u"(Rot,N)"}, {10, u"(50,25)"},
                                                 {12, u"\"Blau\""}, {13, u"40"}}) +
                                      Box(u"&nbu2", {{9, u"\"Cyan\""}, {10, u"70"}})},
        {"box_origin_offset", u"<&o(10,20)><&o(10,20)><&nbu2(0,0,10,10)><&o(5,5,s)><&nbu2(1,1,10,10)>"
                              u"<&nbu2(1TL1,1,10,10)><&nb(10,10)><&o0><&nbu2(1,1,10,10)>"},
        {"box_anchored_text_closes_hidden_text", u"<&Cs>a<&tb(100,100)>b<&te>c<&Cs>d<&tbu(0,0,100,100)>e<&te>f"},
        {"box_text_restores_attributes", u"<B>a<&tbu2(0,0,100,100)><I><z20>b<&tbu2(0,0,100,100)>c<&te>d<&te>e"},
        {"box_text_in_style_definition", u"@Def=[S\"Normal\"]<&tbu(0,0,100,100)><B>x<&te><I>\ry"},
        {"box_text_beyond_stack_bound", u"<" + [] {
             // Puts one push for each level the attribute stack may have into a single tag, so the
             // text box that follows opens with the stack already filled. Taking the count from
             // the scanner's own constant keeps the row at the bound when that constant changes.
             std::u16string pushes;
             for (int i = 0; i < TivraScanner::kMaxAttributeStackDepth; ++i) pushes += u"&+";
             return pushes;
         }() + u">" u"<&tbu2(0,0,100,100)>x<&te>"},
        {"box_anchoring_settings",
         u"<&nb2(10,10,,,,(C,PS,rt,lb,m,5,h,7))><&nb2(10,10,,,,(O,S,r,3,4))><&nb2(10,10,,,,(B,5))>"
         u"<&nb2(10,10,,,,(A,-3))><&nb2(10,10,,,,(C,,r,x,q,z,q,z))><&nb2(10,10,,,,(O,,rc))>"
         u"<&nb2(10,10,,,,(B,,r))><&nb2(10,10,,,,Q)><&nb2(10,10,,,,(C,,rx))>"},
        {"box_wrap", Box(u"&pbu2", {{2, u"10"}, {3, u"10"}, {7, u"(S,EIO,5,10,50,25%,L)"}}) +
                         Box(u"&pbu2", {{2, u"10"}, {3, u"10"}, {7, u"(x,SUB,-7,999,,,g)"}}) +
                         Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {7, u"S"}}) +
                         Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {7, u"(j,,,,,,q)"}}) +
                         Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {14, u"(1,2,3,4)"}}) +
                         Box(u"&nbu", {{0, u"1"}, {1, u"2"}, {2, u"10"}, {3, u"10"}, {4, u"I"}, {11, u"7"}})},
        {"box_frame_shapes", Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {8, u"(2,5,C,I)"}}) +
                                 Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {8, u"(2,O)"}}) +
                                 Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {8, u"(600,4,O)"}}) +
                                 Box(u"&nbu2", {{2, u"10"}, {3, u"10"}, {8, u"(1,0,T,I)"}}) +
                                 Box(u"&lbu", {{6, u"(2,S,O)"}}) + Box(u"&lbu", {{6, u"(2,Q)"}})},
        {"box_position_and_size_letters",
         Box(u"&nbu2", {{0, u"(36,BR,\"Page\",P)"}, {1, u"72"}, {2, u"(100,SFR,7,8)"}, {3, u"(50,BL,10,5,7)"}}) +
             Box(u"&nbu2", {{0, u"(,,42,D)"}, {2, u"(100,C)"}, {3, u"(50,FC)"}}) +
             Box(u"&nbu2", {{2, u"(20,C)"}, {3, u"(30,C)"}}) +
             Box(u"&tbu2", {{2, u"100?50"}, {3, u"80!1000000"}}) + u"x<&te>" +
             Box(u"&nbu2", {{0, u"(1,,101)"}}) + Box(u"&nbu2", {{0, u"(1,XY)"}}) +
             Box(u"&nbu2", {{3, u"(50,,,,9)"}}) + Box(u"&nbu2", {{2, u"(0.1,Q)"}})},
        {"box_rotation_skew_flags", Box(u"&pbu2", {{2, u"10"}, {3, u"10"}, {4, u"400"}, {5, u"-80"}, {6, u"bhvkloprtu"}}) +
                                        Box(u"&lbu", {{4, u"RL"}}) + Box(u"&nbu2", {{6, u"Q"}})},
        {"box_text_options",
         Box(u"&tbu2", {{2, u"300"}, {3, u"300"}, {15, u"3"}, {16, u"12"}, {17, u"(1,2,3,4)"}, {18, u"10"}, {19, u"a"},
                        {20, u"c"}, {21, u"20"}, {22, u"(\"k1\",\"v1\",,\"v2\")"}, {23, u"\"Layer 2\""},
                        {24, u"\"Styles|Box\""}}) +
             u"x<&te>" + Box(u"&tb2", {{0, u"100"}, {1, u"100"}, {13, u"31"}, {14, u"7"}, {21, u"label"}, {22, u"\"Box\""}}) +
             u"y<&te>" + Box(u"&tbu2", {{2, u"100"}, {3, u"100"}, {19, u"q"}}) + u"z<&te>"},
        {"box_first_baseline_for_next_text_box",
         u"<^f(a,12)><&nbu2(0,0,10,10)><&tbu2(0,0,100,100)>x<&te><&tbu2(0,0,100,100)>y<&te>"},
        {"box_picture_options",
         Box(u"&pbu2", {{2, u"100"}, {3, u"100"}, {15, u"(F,TC,A)"}, {16, u"50"}, {17, u"2000"}, {18, u"3"}, {19, u"4"},
                        {20, u"10"}, {21, u"5"}, {22, u"(\"pic.tif\",2,3)"}, {23, u"\"TIFF\""}, {24, u"note"},
                        {25, u"\"Layer\""}}) +
             Box(u"&pbu2", {{15, u"C"}, {22, u"(\"a.png\",$,$)"}}) +
             Box(u"&pbu2", {{15, u"(N,BR,M)"}, {22, u"(\"b.png\",0,9)"}, {23, u"\"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\""}}) +
             Box(u"&pbu2", {{22, u"b.png"}}) + Box(u"&pbu2", {{15, u"Q"}}) +
             Box(u"&pbu2", {{23, u"\"0123456789abcdef\""}}) + Box(u"&pb2", {{0, u"10"}, {1, u"10"}, {23, u"\"x\""}, {24, u"\"L\""}})},
        {"box_line_options",
         Box(u"&lbu", {{2, u"100"}, {3, u"0"}, {6, u"(2,S)"}, {11, u"double"}, {12, u"\"line\""}, {13, u"\"Lines\""},
                       {14, u"\"Rules\""}}) +
             Box(u"&lbu", {{11, u"(N,\"Barbed\")"}}) + Box(u"&lbu", {{11, u"RIGHT feathered"}}) +
             Box(u"&lbu", {{11, u"curly"}}) + Box(u"&lb", {{0, u"(30,r)"}, {1, u"(40,BCLR)"}, {10, u"Left"}, {11, u"x"}})},
        {"box_empty_labels_and_layer", Box(u"&nbu2", {{15, u"(k,v,,w)"}, {16, u"\"Back\""}}) +
                                           Box(u"&nb2", {{14, u"solo"}, {15, u"\"Style\""}})},
        {"box_code_errors", u"<&tb5>a<&te><&pb>b<&px>c<&lbz>d<&n\r<&nb(10,10,,,,,,,(1,2)>e<&pb(10"},
    };
}

// With VC_UPDATE_GOLDEN=1 the inputs become the fuzz target's seeds: the flag byte (encoding
// Windows-1252 or UTF-16), then the text's bytes.
void WriteSeed(const ReaderCase& c) {
    // Seeds are written only in a run that updates the golden files, so an ordinary test run
    // leaves the source tree alone. Texts of more than 4096 units get no seed, which keeps the
    // corpus small.
    if (!UpdatingGoldenFiles() || c.text.size() > 4096) return;
    const std::filesystem::path folder = std::filesystem::path(VC_SOURCE_DIR) / "fuzz/corpus/tivra_scanner";
    std::filesystem::create_directories(folder);
    bool fits = true;
    // One unit of 0x100 or above is enough to rule out one byte per unit. The choice rests on the
    // units alone and not on the row's input form.
    for (char16_t u : c.text) fits = fits && u < 0x100;
    // The low three bits carry the scan flags and 0x10 tells that the text did not fit in single
    // bytes. That bit lies outside the mask 7, so it cannot be mistaken for a flag, but a scan
    // flag above the third bit would be lost here.
    std::string bytes(1, static_cast<char>((c.flags & 7) | (fits ? 0 : 0x10)));
    if (fits) {
        for (char16_t u : c.text) bytes.push_back(static_cast<char>(u));
    } else {
        bytes += EncodeTaggedText(c.text, TaggedTextForm::kUtf8);
    }
    // Binary mode matters because rows hold bare returns and line feeds, which a text stream may
    // rewrite on some platforms. The stream is a temporary, so the file is closed at the end of
    // this statement.
    std::ofstream(folder / (std::string(c.name) + ".txt"), std::ios::binary) << bytes;
}

// Each row gets a new scanner and agent, so version, encoding and attributes do not leak from row
// to row. The document is shared by the whole loop.
TEST_F(TivraScannerTest, EveryCaseReportsWhatItsGoldenLogHolds) {
    for (const ReaderCase& c : ReaderCases()) {
        SCOPED_TRACE(c.name);
        TivraScanner scanner(*document_);
        scanner.SetFlags(c.flags);
        RecordingScanAgent agent;
        // Has to come before Scan, since the prepared answers are given while the scan runs.
        if (c.setUp) c.setUp(agent);
        TaggedTextSource source = SourceOf(c);
        const int32_t result = scanner.Scan(source.Stream(), &agent);
        // Joins the agent's lines and a closing line such as "result 0 error 0". The scan's return
        // value and the scanner's stored error are both kept, so a change in either one shows up
        // in the diff.
        const std::string log = agent.Log() + "result " + std::to_string(result) + " error " +
                                std::to_string(scanner.GetError()) + "\n";
        const std::string diff = CompareWithGolden(std::string("taggedtext/tivra_reader/") + c.name + ".log", log);
        // An empty diff means that the logs agree. An expectation, unlike an assertion, lets the
        // loop go on, so one run reports all the rows that differ.
        EXPECT_EQ(diff, "");
        WriteSeed(c);
    }
}

// Scans the same input twice against the same document, once before and once after a swatch named
// "Rot" is added, and compares the fill colour that is left on the scanner.
TEST_F(TivraScannerTest, ASwatchOfTheColourTableName) {
    // Without a swatch "Rot" the table gives built-in red; a swatch of that name wins.
    const auto fill = [&] {
        TivraScanner scanner(*document_);
        RecordingScanAgent agent;
        TaggedTextSource source = TaggedTextSource::FromUnits(u"<c\"Rot\">x");
        EXPECT_EQ(scanner.Scan(source.Stream(), &agent), 0);
        UID swatch = kInvalidUID;
        // Reads the colour from the scanner's own attributes, which are still in place after the
        // scan, and not from the agent's log.
        EXPECT_TRUE(scanner.GetAttributes().CharacterHalf().GetUIDAttribute(kTextAttrFillColorBoss, swatch));
        return swatch;
    };
    // This check has to run before the swatch is added, as the document keeps it from then on.
    EXPECT_EQ(fill(), document_->GetBuiltInSwatch(7));
    const UID rot = ResourceBuilder(db_).AddProcessSwatch("Rot", kPMCsCalCMYK, {0, 1, 1, 0});
    // fill() starts from kInvalidUID, so with an invalid swatch the last comparison could hold
    // without any colour having been found.
    ASSERT_NE(rot, kInvalidUID);
    EXPECT_EQ(fill(), rot);
}

// Uses one scanner for both scans of a row, to show that nothing else the first scan leaves behind
// reaches the second. The logs are compared with each other and not with the golden files.
TEST_F(TivraScannerTest, AScanResetAndTheSameScanGiveTheSameLog) {
    for (const ReaderCase& c : ReaderCases()) {
        // Both agents here answer by default, so rows that depend on a prepared answer are passed
        // over.
        if (c.setUp) continue;
        SCOPED_TRACE(c.name);
        TivraScanner scanner(*document_);
        scanner.SetFlags(c.flags);
        RecordingScanAgent first, second;
        TaggedTextSource a = SourceOf(c), b = SourceOf(c);
        // Taken before the first scan, because rows with style tags such as "@Body:" or "<@Emph>"
        // can change the current styles.
        const UID paragraph = scanner.GetAttributes().ParagraphHalf().GetStyle();
        const UID character = scanner.GetAttributes().CharacterHalf().GetStyle();
        const int32_t r1 = scanner.Scan(a.Stream(), &first);
        // Attributes carry over from scan to scan; the start state is made again by hand.
        scanner.GetAttributes().ParagraphHalf().Assign(paragraph, nullptr);
        scanner.GetAttributes().CharacterHalf().Assign(character, nullptr);
        // Puts version and encoding back to their starting values, which
        // ResetKeepsVersionAndEncodingOnlyWhenKept checks. It does not restore the attributes, so
        // the two Assign calls are needed as well as this one.
        EXPECT_EQ(scanner.Reset(), 0);
        const int32_t r2 = scanner.Scan(b.Stream(), &second);
        EXPECT_EQ(r1, r2);
        EXPECT_EQ(ReadableDiff(first.Log(), second.Log()), "");
    }
}

// The usual limit is 1023 units, but a chunk grows to 1024 when the cut would fall inside a
// surrogate pair. In the third case 1022 letters and the first half of the pair make 1023, the
// second half is taken along as number 1024, and "b" is left as a chunk of 1. An agent that copies
// chunks needs room for 1024 units.
TEST_F(TivraScannerTest, TextComesInChunksOfAtMost1023UnitsThatNeverSplitAPair) {
    const struct {
        std::u16string text;
        // Expected sizes in UTF-16 units, in order of delivery, and their sum is the length of the
        // text: 5000 is four times 1023 plus 908.
        std::vector<int32_t> chunks;
    } cases[] = {
        {std::u16string(1023, u'a'), {1023}},
        {std::u16string(1024, u'a'), {1023, 1}},
        {std::u16string(1022, u'a') + u"\U0001F600b", {1024, 1}},
        {std::u16string(5000, u'a'), {1023, 1023, 1023, 1023, 908}},
    };
    for (const auto& c : cases) {
        TivraScanner scanner(*document_);
        RecordingScanAgent agent;
        TaggedTextSource source = TaggedTextSource::FromUnits(c.text);
        EXPECT_EQ(scanner.Scan(source.Stream(), &agent), 0);
        EXPECT_EQ(agent.TextChunkSizes(), c.chunks);
        // Sizes alone would not notice lost, doubled or swapped units, so the chunks joined
        // together must give the input back.
        EXPECT_EQ(agent.DeliveredText(), c.text);
    }
}

// Checks that two codes in one tag have the same effect on a story as the same codes in two tags.
// A scan log could differ between the two forms although the stories agree, so the built runs are
// compared.
TEST_F(TivraScannerTest, BoldTogetherOrApartBuildsTheSameStory) {
    const auto build = [&](std::u16string_view text) {
        TivraScanner scanner(*document_);
        StoryBuildingAgent agent(db_);
        TaggedTextSource source = TaggedTextSource::FromUnits(text);
        EXPECT_EQ(scanner.Scan(source.Stream(), &agent), 0);
        // Describes the story by its runs of this one attribute, so differences in other
        // attributes would go unseen.
        return Runs(agent.Story(), kCharAttrStrandBoss);
    };
    const std::string together = build(u"<BI>x");
    EXPECT_EQ(together, build(u"<B><I>x"));
    // Guards against an empty success: if both forms were ignored, they would still equal each
    // other, but they would also equal plain text.
    EXPECT_NE(together, build(u"x"));
}

// The input holds 200,000 encoding tags in 800,000 bytes. No time is measured: a reader that went
// back to the start at each tag would show itself by a test that hardly ends.
TEST_F(TivraScannerTest, RepeatedEncodingTagsTakeLinearTime) {
    // Each "e" would otherwise read the input again from its start.
    TivraScanner scanner(*document_);
    // The test needs no more than a count of text units from the agent, so it does not ask for a
    // full log of so long an input.
    RecordingScanAgent agent(RecordingScanAgent::Mode::kCountOnly);
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += "<e0><e1>";
    // The return ends the header line, and the three letters after it are the only text.
    bytes += "\rend";
    TaggedTextSource source(bytes, kZuEncodingWindows1252);
    EXPECT_EQ(scanner.Scan(source.Stream(), &agent), 0);
    // Exactly the three units of "end": the return of the header is not delivered, and going back
    // in the input must not deliver text twice.
    EXPECT_EQ(agent.TextUnits(), 3);
    // The last tag of the header is "<e1>", so it has the final word over all the "<e0>" before
    // it.
    EXPECT_EQ(scanner.GetEncodingCode(), 1);
}

// Runs the same header twice. After the first scan Reset drops 6.5 and 0 and goes back to 7.0 and
// 1, and after the second one KeepInitialState makes 6.5 and 0 the values that Reset returns to.
TEST_F(TivraScannerTest, ResetKeepsVersionAndEncodingOnlyWhenKept) {
    TivraScanner scanner(*document_);
    RecordingScanAgent agent;
    TaggedTextSource source = TaggedTextSource::FromUnits(u"<v6.5><e0>\rx");
    EXPECT_EQ(scanner.Scan(source.Stream(), &agent), 0);
    EXPECT_EQ(scanner.Reset(), 0);
    EXPECT_EQ(scanner.GetVersion(), 7.0);
    EXPECT_EQ(scanner.GetEncodingCode(), 1);

    TaggedTextSource again = TaggedTextSource::FromUnits(u"<v6.5><e0>\rx");
    EXPECT_EQ(scanner.Scan(again.Stream(), &agent), 0);
    // Must stand between the scan and Reset: it keeps the values of the moment it is called, so
    // before the scan it would have kept 7.0 and 1.
    scanner.KeepInitialState();
    EXPECT_EQ(scanner.Reset(), 0);
    // An exact comparison is fine here, since 6.5 has an exact binary form.
    EXPECT_EQ(scanner.GetVersion(), 6.5);
    EXPECT_EQ(scanner.GetEncodingCode(), 0);
}

// Calls the mapping directly, without a scan. Its results must not be mapped a second time: 0x1E
// gives 0x07, and 0x07 in turn gives 0x0A, which as an input is dropped.
TEST_F(TivraScannerTest, ControlCharacterTable) {
    const struct {
        int32_t in, out;
    } rows[] = {{0x09, 0x09}, {0x0D, 0x0D}, {0x07, 0x0A}, {0x0B, kTivraControlColumnBreak},
                {0x0C, kTivraControlPageBreak}, {0x0F, 0x2008}, {0x10, 0x2005}, {0x1D, 0x200B},
                {0x1E, 0x07}, {0x1F, 0xAD}, {0x00, kTivraControlDropped}, {0x0A, kTivraControlDropped},
                {0x1C, kTivraControlDropped}};
    // The value printed on failure is the input code in decimal, so a wrong row for 0x1D is
    // reported as 29.
    for (const auto& r : rows) EXPECT_EQ(MapTivraControlCharacter(r.in), r.out) << r.in;
}

// Goes from a German name to a language, from there to the name in the table, and back to the same
// language. The table's name is the English one, so the text that comes out need not be the text
// that went in.
TEST_F(TivraScannerTest, LanguageNamesGoBothWays) {
    UID german = kInvalidUID;
    ASSERT_TRUE(ParseLanguageName(german, u"Deutsch (neue Rechtschreibung)", *document_));
    char16_t name[64];
    // The size is passed along with the buffer, and the string built from it on the next line
    // relies on a terminating zero within those 64 units.
    GetLanguageTableName(name, 64, german, *document_);
    EXPECT_EQ(std::u16string(name), u"German (Reformed)");
    UID same = kInvalidUID;
    // The table's name is given in lower case here, so this also checks that capitals do not
    // matter to the lookup.
    ASSERT_TRUE(ParseLanguageName(same, u"german (reformed)", *document_));
    EXPECT_EQ(same, german);
    UID none = kInvalidUID;
    // An unknown name is reported by the return value and no other language is put in its place.
    EXPECT_FALSE(ParseLanguageName(none, u"Klingon", *document_));
}

}  // namespace
