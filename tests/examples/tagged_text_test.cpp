// tagged_text run as a program: files of the kinds the host's published tagged-text guide
// describes read without a crash into the text a person sees in them; a saved document written
// in every encoding and read back; the reader's errors and warnings with their bytes; and the
// example of the README (examples/tagged_text), whose document is made here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/testing/fuzz_seeds.h"
#include "host/testing/resource_builder.h"
#include "host/testing/run_program.h"
#include "tests/host/text/text_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the tagged_text program and compares its exit status, output and error stream with expected
// values. Run starts the program; for a read, ThreadText takes the story's text out of the printed
// outline and Reports takes the warning and result lines, both by way of Lines, which splits at \n
// and keeps any \r. SavedCatalog builds a document with MakeCatalog, saves and closes it, and the
// tests then hand its path to the program. Status 0 stands for success with or without warnings, 1
// for a file that cannot be opened or read to its end, and 2 for wrong arguments.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The text of the first thread line of an outline, unquoted (control characters back from
// \xNN), or "(no thread)".
std::string ThreadText(const std::string& outline) {
    for (const std::string& line : Lines(outline)) {
        const std::size_t at = line.find("thread 0+");
        const std::size_t quote = line.find('"', at == std::string::npos ? 0 : at);
        // A line without the marker or without a quote after it is passed over, so the search goes
        // on to the next line.
        if (at == std::string::npos || quote == std::string::npos) continue;
        std::string text;
        // The bound leaves out the line's last character, which is taken to be the closing quote.
        // It also keeps the line[++i] below inside the line.
        for (std::size_t i = quote + 1; i + 1 < line.size(); ++i) {
            // For \x0D, substr(i + 2, 2) is "0D", stoi gives 13, and i += 3 plus the loop's own
            // step moves past all four characters. This case has to come before the plain escape,
            // which would turn \x into the letter x.
            if (line[i] == '\\' && line[i + 1] == 'x' && i + 3 < line.size()) {
                text += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else if (line[i] == '\\') {
                text += line[++i];
            } else {
                text += line[i];
            }
        }
        return text;
    }
    return "(no thread)";
}

// The lines of the output that report warnings or the result.
std::vector<std::string> Reports(const std::string& out) {
    std::vector<std::string> reports;
    // The order of the output is kept, so callers can compare warnings by index and take the
    // result as the last element.
    for (const std::string& line : Lines(out))
        if (line.starts_with("warning ") || line.starts_with("error ") || line.starts_with("no error")) reports.push_back(line);
    return reports;
}

// The catalogue document of examples/tagged_text: a paragraph style "Price" of 14 pt, the
// swatch "Red", and a story of a price line and a description.
void MakeCatalog(IDataBase* db) {
    TextBuilder b(db);
    // The style and the swatch come before the story's runs because the runs refer to them by UID.
    const UID price = b.ParagraphStyle("Price", b.DefaultParagraphStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 14)}));
    const UID red = ResourceBuilder(db).AddProcessSwatch("Red", kPMCsCalCMYK, {0, 1, 1, 0});
    const UID story = b.Story(u"Deluxe kettle 12.50 \u20AC\rStainless steel, 1.7 l (in stock)");
    // Runs take a start and a length in characters. The first line is 21 characters long, 0 to 20,
    // so its return at 21 lies outside this run.
    EXPECT_EQ(b.ParagraphRun(story, 0, 21, price), kSuccess);
    // "Deluxe kettle " fills 0 to 13, so the price with its euro sign is the 7 characters from 14.
    EXPECT_EQ(b.CharacterRun(story, 14, 7, b.RootCharacterStyle(), Attrs({UIDAttr(kTextAttrFillColorBoss, red)})),
              kSuccess);
    // The second paragraph starts at 22 and "Stainless steel, 1.7 l" is 22 characters long, so "
    // (in stock)" is the 11 characters from 44.
    EXPECT_EQ(b.CharacterRun(story, 44, 11, b.RootCharacterStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 9)})),
              kSuccess);
}

class TaggedTextToolTest : public TextFixture {
protected:
    // A program that does not start is recorded as a failure but does not end the test, so the
    // caller's own checks still run on the returned result.
    ProgramRun Run(const std::vector<std::string>& arguments) const {
        ProgramRun run = RunProgram(TAGGED_TEXT, arguments);
        if (!run.startError.empty()) ADD_FAILURE() << run.startError;
        return run;
    }
    static fs::path Guide(const std::string& name) {
        return fs::path(VC_SOURCE_DIR) / "tests" / "data" / "taggedtext" / "guide" / name;
    }
    static fs::path Example(const std::string& name) { return fs::path(VC_SOURCE_DIR) / "examples" / "tagged_text" / name; }
    // The catalogue saved in the sandbox.
    fs::path SavedCatalog() {
        IDataBase* db = NewDocument("catalog");
        MakeCatalog(db);
        const fs::path file = Sandbox() / "catalog.vcdoc";
        EXPECT_EQ(SaveDocumentAs(db, file), kSuccess);
        // The document is closed before its path is returned, so the program opens the saved file
        // while this process no longer has it open as a document.
        EXPECT_EQ(CloseDocument(db), kSuccess);
        return file;
    }
};

TEST_F(TaggedTextToolTest, FilesOfTheGuidesKindsReadIntoTheTextAPersonSees) {
    struct Case {
        const char* file;
        std::string text;  // the story's text, its final return included
        std::vector<std::string> reports;
    };
    const std::string ok = "no error: read ";
    // Expected texts are UTF-8 whatever the file's encoding. A file that ends in a line end gives
    // two returns, its own and the story's final one, while no_final_line_end.txt gives just one.
    const Case cases[] = {
        {"ascii_win_crlf.txt", "Plain text in ASCII.\rA second paragraph with a tab\tand an escaped <tag>.\r\r", {}},
        {"ansi_win_1252.txt", "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC 3,50 \xE2\x80\x93 gro\xC3\x9F \xC2\xA9 2026\r\r", {}},
        {"ansi_mac_roman.txt", "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\x93 na\xC3\xAFve \xC3\x85ngstr\xC3\xB6m\r\r", {}},
        {"unicode_win_bom.txt",
         "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC, \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E and "
         "\xF0\x9F\x98\x80 \xE2\x80\x94 black\r\r",
         {}},
        {"unicode_win_no_bom.txt",
         "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC, \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E and "
         "\xF0\x9F\x98\x80 \xE2\x80\x94 black\r\r",
         {}},
        {"unicode_mac_big_endian.txt",
         "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC, \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E and "
         "\xF0\x9F\x98\x80 \xE2\x80\x94 black\r\r",
         {}},
        {"style_definitions.txt", "A title\rBody text with strong words.\r\r", {}},
        {"short_names_lf.txt", "Short tag names with line feeds.\rSecond line.\r\r", {}},
        {"table_spanning_cells.txt", "Before the table\rSpanning both columnsLeftRight\rAfter the table\r\r", {}},
        {"hyperlinks.txt", "\rVisit example for more.\r\r",
         {"warning 2: No such tag at byte 175", "warning 2: No such tag at byte 412"}},
        {"no_final_line_end.txt", "No line end after this\r", {}},
        {"character_codes.txt",
         "Copyright \xC2\xA9, a dash \xE2\x80\x94, a line\nbreak, a smile \xF0\x9F\x98\x80 and a backslash \\.\r\r", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun r = Run({"read", Guide(c.file).string()});
        // Warnings do not change the status: hyperlinks.txt has two and still ends with 0.
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ThreadText(r.out), c.text) << r.out;
        const std::vector<std::string> reports = Reports(r.out);
        // The one extra report is the result line. This must be an ASSERT, since the loop below
        // indexes reports and back() needs an element.
        ASSERT_EQ(reports.size(), c.reports.size() + 1) << r.out;
        for (std::size_t i = 0; i < c.reports.size(); ++i) EXPECT_EQ(reports[i], c.reports[i]);
        // The byte count must equal the file's size, which shows that the reader went through to
        // the end instead of stopping early.
        EXPECT_EQ(reports.back(), ok + std::to_string(fs::file_size(Guide(c.file))) + " bytes");
    }
}

TEST_F(TaggedTextToolTest, TheReadersErrorEndsTheTextAndNamesTheByteItStoppedAt) {
    const fs::path file = Sandbox() / "cut.txt";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program reads it. Binary mode keeps \r\n as two bytes on every platform.
    std::ofstream(file, std::ios::binary) << "<ANSI-WIN>\r\nbefore <cSize:12";
    const ProgramRun r = Run({"read", file.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ThreadText(r.out), "before \r");
    // The header with its line end is 12 bytes, "before " 7 and the cut tag 9, which makes 28. The
    // text ahead of the cut is kept and still gets its final return.
    EXPECT_EQ(Reports(r.out), std::vector<std::string>{"error 12: Unexpected end of input at byte 28"})
        << "the end of the file, where the tag was cut";

    const ProgramRun missing = Run({"read", (Sandbox() / "missing.txt").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot be read"), std::string::npos);
}

TEST_F(TaggedTextToolTest, ASavedDocumentIsWrittenInEveryEncodingAndReadsBack) {
    const fs::path catalog = SavedCatalog();
    struct Case {
        std::vector<std::string> options;
        std::string bytes;
    };
    // The text around the euro sign is split off because that sign is the one character whose
    // bytes differ between the 8-bit encodings.
    const std::string tags = "<ParaStyle:Price>Deluxe kettle <cColor:Red>12.50 ";
    const std::string rest = "<cColor:>\r<ParaStyle:>Stainless steel, 1.7 l<cSize:9> (in stock)\r\n";
    // The expected UTF-16 is little-endian: FF FE first, then a zero byte after each ASCII
    // character. That widening works for ASCII alone, so the euro sign, U+20AC, is added by hand
    // as AC 20.
    std::string utf16 = "\xFF\xFE";
    for (const char c : "<UNICODE-WIN>\r\n" + tags) utf16 += std::string{c, '\0'};
    utf16 += std::string("\xAC\x20", 2);
    for (const char c : rest) utf16 += std::string{c, '\0'};
    // The euro sign is 80 in Windows-1252, DB in Mac Roman and E2 82 AC in UTF-8, while ASCII
    // lacks it and needs a numeric code. The UTF-8 output starts with a byte order mark in place
    // of a header tag. No options gives the same bytes as ansi.
    const Case cases[] = {
        {{}, "<ANSI-WIN>\r\n" + tags + "\x80" + rest},
        {{"--encoding", "ansi"}, "<ANSI-WIN>\r\n" + tags + "\x80" + rest},
        {{"--encoding", "ascii"}, "<ASCII-WIN>\r\n" + tags + "<0x20AC>" + rest},
        {{"--encoding", "mac"}, "<ANSI-MAC>\r\n" + tags + "\xDB" + rest},
        {{"--encoding", "utf8"}, "\xEF\xBB\xBF" + tags + "\xE2\x82\xAC" + rest},
        {{"--encoding", "utf16"}, utf16},
        {{"--short"},
         "<ANSI-WIN>\r\n<pstyle:Price>Deluxe kettle <ccolor:Red>12.50 \x80<ccolor:>\r<pstyle:>Stainless steel, 1.7 l"
         "<cs:9> (in stock)\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"write", catalog.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(arguments.size() > 2 ? arguments[2] + " " + arguments.back() : "default");
        const ProgramRun w = Run(arguments);
        // A failed write ends the test here, before its output could be stored and read back.
        ASSERT_EQ(w.status, 0) << w.err;
        EXPECT_EQ(w.out, c.bytes);
        // What it wrote reads back into the story's text, with the document's styles and swatch.
        const fs::path written = Sandbox() / "written.txt";
        std::ofstream(written, std::ios::binary) << w.out;
        // The written text names Price and Red without defining them, so the read is given the
        // document that holds both.
        const ProgramRun r = Run({"read", written.string(), "--document", catalog.string()});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(ThreadText(r.out), "Deluxe kettle 12.50 \xE2\x82\xAC\rStainless steel, 1.7 l (in stock)\r\r");
    }
}

TEST_F(TaggedTextToolTest, TheUsageIsCheckedAndWhatCannotBeOpenedIsReported) {
    // Each option belongs to one command: --short is refused for read and --document for write.
    // The path x is not created here, so status 2 instead of 1 shows that the arguments are
    // checked before the file is opened.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {},
             {"read"},
             {"convert", "x"},
             {"write", "x", "--encoding", "ebcdic"},
             {"read", "x", "--short"},
             {"write", "x", "--document", "y"},
         }) {
        const ProgramRun r = Run(arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: tagged_text"), std::string::npos);
    }
    // These arguments are well formed, so the failure is the missing file and the status is 1.
    const ProgramRun r = Run({"write", (Sandbox() / "none.vcdoc").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot be opened"), std::string::npos);
}

// The README's example: the catalogue document (made here; VC_UPDATE_GOLDEN=1 writes it into
// examples/tagged_text) writes as the README shows, and price.txt reads into it, while a new
// document lacks the swatch it names.
TEST_F(TaggedTextToolTest, TheReadmesExample) {
    const fs::path made = SavedCatalog();
    // The copy comes before the comparison, so an updating run compares against the document it
    // has just put in place.
    if (UpdatingGoldenFiles()) fs::copy_file(made, Example("catalog.vcdoc"), fs::copy_options::overwrite_existing);
    const ProgramRun fresh = Run({"write", made.string(), "--short"});
    const ProgramRun example = Run({"write", Example("catalog.vcdoc").string(), "--short"});
    EXPECT_EQ(example.status, 0) << example.err;
    // The two documents are compared by the tagged text they produce, not by their file bytes.
    EXPECT_EQ(example.out, fresh.out) << "the example document is the one made here";

    const ProgramRun alone = Run({"read", Example("price.txt").string()});
    EXPECT_EQ(alone.status, 1);
    // An unknown colour is an error, not a warning: reading stops at the tag, and the price and
    // everything after it are absent.
    EXPECT_EQ(ThreadText(alone.out), "Deluxe kettle \r");
    EXPECT_EQ(Reports(alone.out), std::vector<std::string>{"error 5: No such color at byte 241"})
        << "right after <cColor:Red>";

    const ProgramRun into = Run({"read", Example("price.txt").string(), "--document", Example("catalog.vcdoc").string()});
    EXPECT_EQ(into.status, 0) << into.out;
    EXPECT_EQ(ThreadText(into.out), "Deluxe kettle 12.50 \xE2\x82\xAC\rStainless steel, 1.7 l (in stock)\r\r");
    // With the swatch present the same file reads to its last byte, 332, and the unknown tag near
    // its end costs a warning but no text.
    EXPECT_EQ(Reports(into.out), (std::vector<std::string>{"warning 2: No such tag at byte 330", "no error: read 332 bytes"}));
}

}  // namespace
