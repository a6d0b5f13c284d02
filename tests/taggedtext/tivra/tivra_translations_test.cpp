// The Tivra reader's translations: entries from "&tte", translation files found below the
// "Tivra" subfolder of a sandbox folder (and nowhere else), the file format and its limits, a
// model of longest-first matching, and the state that Reset brings back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/files/file_uris.h"
#include "framework/text/text_stream.h"
#include "host/files/uri.h"
#include "host/win/win_paths.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// Answers ResolveFileReference as told: a status, or 0 with a file URI of a POSIX path.
class FileAgent : public RecordingScanAgent {
public:
    int16_t ResolveFileReference(URI& resolved, const ustring& fileName) override {
        names.push_back(fileName);
        if (answer == 0) resolved.SetURI("file://" + path);
        return answer;
    }
    // This default leaves the search to the reader, so tests that set no answer get their files
    // from the sandbox folder.
    int16_t answer = kMacNotAFile;
    std::string path;
    std::vector<std::u16string> names;
};

class TivraTranslationsTest : public StoryFixture {
protected:
    void SetUp() override {
        StoryFixture::SetUp();
        app_ = Sandbox() / "app";
        std::filesystem::create_directories(app_ / "Tivra");
    }

    void Write(const std::filesystem::path& path, const std::string& bytes) const {
        // Creates missing parents first, since opening a stream does not. Binary mode keeps line
        // ends and bytes such as 0xE9 as given, and the temporary stream is closed at the end of
        // its statement, before any scan reads the file.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void WriteTable(const std::string& name, const std::string& bytes) const { Write(app_ / "Tivra" / name, bytes); }

    // A scanner whose look-ups stay in the sandbox's folder; every folder asked for is noted.
    std::unique_ptr<TivraScanner> Scanner() {
        auto scanner = std::make_unique<TivraScanner>(*document_);
        const std::string app = app_.string();
        // The path is captured by value because the function's local is gone when the scanner
        // calls this. The captured this means that the scanner must not outlive the fixture.
        scanner->SetFolderProvider([app, this] {
            ++lookUps_;
            std::u16string windows;
            // The folder is handed over as a Windows path, so the sandbox's POSIX path is
            // converted first.
            EXPECT_TRUE(PosixPathToWin(app, windows));
            ZuFile folder;
            EXPECT_EQ(folder.SetPath(windows), kMacNoError);
            return std::vector<ZuFile>{folder};
        });
        return scanner;
    }

    struct Result {
        std::u16string text;
        std::string log;
        int32_t translations;
    };
    // Works on the caller's scanner, so translations, macros and settings carry over to the next
    // call. EXPECT is used because ASSERT cannot return from a function that has a result.
    Result Read(TivraScanner& scanner, const std::u16string& input, RecordingScanAgent& agent) {
        TaggedTextSource source = TaggedTextSource::FromUnits(input);
        EXPECT_EQ(scanner.Scan(source.Stream(), &agent), 0);
        return {agent.DeliveredText(), agent.Log(), scanner.GetTranslationCount()};
    }
    // A new scanner for each call keeps one input's translations out of the next.
    Result Read(const std::u16string& input) {
        auto scanner = Scanner();
        FileAgent agent;
        return Read(*scanner, input, agent);
    }
    static int32_t Errors(const std::string& log, int32_t error) {
        // The space at the end stops a number from matching a longer one that begins with the same
        // digits, such as 3 in 38.
        const std::string wanted = "ReportError " + std::to_string(error) + " ";
        int32_t count = 0;
        for (std::size_t at = log.find(wanted); at != std::string::npos; at = log.find(wanted, at + 1)) ++count;
        return count;
    }

    std::filesystem::path app_;
    int32_t lookUps_ = 0;
};

TEST_F(TivraTranslationsTest, EntriesMatchLongestFirstAndTheFirstOfEqualSourcesWins) {
    // With ab and abc both known, abcd takes the longer source and gives Yd. In aab the first a
    // matches nothing and passes through. The r made from q is not translated on to s, while the r
    // of the input is. The two emoji share their first UTF-16 unit, so a match on half a pair
    // would show. An entry with an empty source has no effect.
    const struct {
        const char16_t* input;
        const char16_t* text;
    } rows[] = {
        // Translations apply to the tags after them too: later sources are written with escapes.
        {u"<&tte(ab,X)><&tte(\\#97bc,Y)>abcd", u"Yd"},
        {u"<&tte(ab,X)>aab", u"aX"},
        {u"<&tte(ab,X)><&tte(\\#97b,Z)>ab", u"X"},
        {u"<&tte(q,r)><&tte(r,s)>qr", u"rs"},
        {u"<&tte(\U0001F600,s)>x\U0001F600y\U0001F601", u"xsy\U0001F601"},
        {u"<&tt2e(\"a\\\\tb\",T)>a\tb", u"T"},
        {u"<&tte(,X)>x", u"x"},
        // A style sheet tag that turns out to be text is read again, translations and all.
        {u"<&tte(xy,Q)>\r@abxy\rz", u"\r@abQ\rz"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(r.input)));
        EXPECT_EQ(Read(r.input).text, r.text);
    }
}

TEST_F(TivraTranslationsTest, ATargetIsReadAsInputButNotTranslatedAgain) {
    auto scanner = Scanner();
    FileAgent agent;
    // The target holds its own source: translating its q again would never end. The tag <B> in it
    // does take effect, which the face flag shows.
    const Result r = Read(*scanner, u"<&tte(q,\"<B>q\")>q", agent);
    EXPECT_EQ(r.text, u"q");
    EXPECT_EQ(scanner->GetAttributes().CharacterHalf().GetFaceFlags() & 1, 1);
}

TEST_F(TivraTranslationsTest, EntryLimits) {
    // An entry with 4097 units of source or 16385 of target is dropped with one error, and the a
    // after it stays untranslated.
    const Result source = Read(u"<&tte(" + std::u16string(4097, u'a') + u",X)>a");
    EXPECT_EQ(Errors(source.log, kTagErrTranslationSourceTooLong), 1);
    EXPECT_EQ(source.translations, 0);
    const Result target = Read(u"<&tte(a," + std::u16string(16385, u'X') + u")>a");
    EXPECT_EQ(Errors(target.log, kTagErrTranslationTargetTooLong), 1);
    EXPECT_EQ(target.text, u"a");
    EXPECT_EQ(Errors(Read(u"<&tte5>a").log, kTagErrMalformedTag), 1);
}

TEST_F(TivraTranslationsTest, AFileReplacesEveryTranslation) {
    // The table mixes line ends and has a last line without one. Two tabs separate like one, a
    // third field is ignored, a line starting with # makes no entry, and a # inside a target cuts
    // it, so R#r becomes R. That leaves four entries: ab, abc, q and last.
    WriteTable("t.txt", "#\r\nab\tX\r\nabc\t\tY\tignored\n# comment\tZ\nq\tR#r\nlast\tL");
    const Result r = Read(u"<&tte(d,D)><&tt\"t.txt\">abcd ab q last");
    // The d after Y stays as it is because the file has displaced the earlier entry for d.
    EXPECT_EQ(r.text, u"Yd X R L");
    EXPECT_EQ(r.translations, 4);
    EXPECT_EQ(lookUps_, 1);

    // With w a file that is not found makes no error, yet the earlier translations are gone all
    // the same.
    const Result quiet = Read(u"<&tte(d,D)><&ttw\"missing.txt\">d");
    EXPECT_EQ(quiet.text, u"d");
    EXPECT_EQ(quiet.translations, 0);
    EXPECT_EQ(Errors(quiet.log, kTagErrTranslationFileNotFound), 0);
    EXPECT_EQ(Errors(Read(u"<&tt\"missing.txt\">d").log, kTagErrTranslationFileNotFound), 1);
}

TEST_F(TivraTranslationsTest, FileEncodingsAndLimits) {
    WriteTable("utf8.txt", "#e9\n\xC3\xA9\tE\n");
    EXPECT_EQ(Read(u"<&tt\"utf8.txt\">\u00E9").text, u"E");
    // Not UTF-8 after all: from the bad byte on the file reads as 8-bit text.
    WriteTable("bad.txt", "#e9\n\xC3\xA9\tE\n\xE9x\tF\n");
    // C3 A9 is read as UTF-8 for é. E9 followed by x is not valid UTF-8, so that E9 counts as é by
    // itself and both entries match.
    EXPECT_EQ(Read(u"<&tt\"bad.txt\">\u00E9 \u00E9x").text, u"E F");
    WriteTable("escapes.txt", "#\na\\tb\tT\n");
    // The 2 in the tag makes the backslash and t in the file stand for a tab.
    EXPECT_EQ(Read(u"<&tt2\"escapes.txt\">a\tb").text, u"T");

    WriteTable("long_source.txt", "#\nab\tX\n" + std::string(4097, 'c') + "\tY\ncd\tZ\n");
    // Reading stops at the overlong source: ab, which came before it, works, and cd after it is
    // never added.
    const Result source = Read(u"<&tt\"long_source.txt\">ab cd");
    EXPECT_EQ(Errors(source.log, kTagErrTranslationSourceTooLong), 1);
    EXPECT_EQ(source.text, u"X cd");
    WriteTable("long_target.txt", "#\nab\tX\ncd\t" + std::string(16385, 'Y') + "\n");
    const Result target = Read(u"<&tt\"long_target.txt\">ab cd");
    EXPECT_EQ(Errors(target.log, kTagErrTranslationTargetTooLong), 1);
    EXPECT_EQ(target.translations, 1);

    std::string many = "#\n";
    // Every line has the same source, so this also shows that repeated entries count towards the
    // limit. The loop writes one line more than is allowed, hence one error.
    for (int i = 0; i <= TivraScanner::kMaxFileTranslations; ++i) many += "s\tt\n";
    WriteTable("many.txt", many);
    const Result count = Read(u"<&tt\"many.txt\">x");
    EXPECT_EQ(Errors(count.log, kTagErrTranslationMemory), 1);
    EXPECT_EQ(count.translations, TivraScanner::kMaxFileTranslations);
    // The run of # signs pushes cd beyond the byte limit. What came before the limit is kept, so
    // ab still works.
    WriteTable("big.txt", "#\nab\tX\n" + std::string(TivraScanner::kMaxTranslationFileBytes, '#') + "\ncd\tZ\n");
    const Result big = Read(u"<&tt\"big.txt\">ab cd");
    EXPECT_EQ(Errors(big.log, kTagErrTranslationMemory), 1);
    EXPECT_EQ(big.text, u"X cd");
}

TEST_F(TivraTranslationsTest, ANameNeverReachesAFileOutsideTheSubfolder) {
    // The two files outside the subfolder hold OPENED, so a name that got through would show in
    // the text. The links inside the subfolder lead out of it, one straight to a file and one by
    // way of a folder.
    Write(app_ / "x", "#\nx\tOPENED\n");
    Write(Sandbox() / "outside.txt", "#\nx\tOPENED\n");
    WriteTable("inside.txt", "#\nx\tinside\n");
    std::filesystem::create_directories(app_ / "Tivra" / "folder");
    std::filesystem::create_symlink(Sandbox() / "outside.txt", app_ / "Tivra" / "link");
    std::filesystem::create_directory_symlink(Sandbox(), app_ / "Tivra" / "up");
    // Not all of these point outside: "folder" is a directory, and "./inside.txt" would lead to a
    // file that exists in the subfolder, yet it is refused as well.
    const char16_t* names[] = {u"../x",   u"/etc/passwd", u"C:\\x",    u"folder", u"link",
                               u"up/outside.txt", u"~/x",  u"sub//x",   u"./inside.txt", u"\\\\srv\\share\\x",
                               u"$"};
    for (const char16_t* name : names) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(name)));
        // The $ goes into the tag without quotes; the other names are quoted.
        const std::u16string quoted = std::u16string(name) == u"$" ? u"$" : u"\"" + std::u16string(name) + u"\"";
        const Result r = Read(u"<&tt" + quoted + u">x");
        EXPECT_EQ(Errors(r.log, kTagErrTranslationFileNotFound), 1);
        EXPECT_EQ(r.text, u"x");
        EXPECT_EQ(r.translations, 0);
    }
    // The plain name works, which shows that the refusals above come from the names and not from
    // the setup.
    EXPECT_EQ(Read(u"<&tt\"inside.txt\">x").text, u"inside");
}

TEST_F(TivraTranslationsTest, TheAgentNamesTheFileOrRefusesOrLeavesTheSearchToTheReader) {
    WriteTable("t.txt", "#\nx\tsandbox\n");
    Write(Sandbox() / "own.txt", "#\nx\town\n");
    // Either refusal ends the matter without asking for a folder. kMacNotAFile passes the search
    // to the reader, which asks once, and 0 uses the agent's own file and asks for none.
    const struct {
        int16_t answer;
        const char16_t* text;
        int32_t lookUps;
    } rows[] = {
        {kMacFileNotFound, u"x", 0},
        {kMacBadName, u"x", 0},
        {kMacNotAFile, u"sandbox", 1},
        {0, u"own", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.answer);
        // The counter belongs to the fixture and would otherwise add up over the rows.
        lookUps_ = 0;
        auto scanner = Scanner();
        FileAgent agent;
        agent.answer = r.answer;
        agent.path = (Sandbox() / "own.txt").string();
        const Result result = Read(*scanner, u"<&ttw\"t.txt\">x", agent);
        EXPECT_EQ(result.text, r.text);
        EXPECT_EQ(lookUps_, r.lookUps);
        // A refusal by the agent is reported even though the tag has the w, which silences only a
        // search by the reader that finds nothing.
        EXPECT_EQ(Errors(result.log, kTagErrTranslationFileNotFound), r.text == std::u16string(u"x") ? 1 : 0);
        EXPECT_EQ(agent.names, std::vector<std::u16string>{u"t.txt"});
    }
}

// Random tables against a naive longest match over the same input.
TEST_F(TivraTranslationsTest, RandomTablesMatchANaiveLongestMatch) {
    // The fixed seed gives the same tables on every run, so a failing round can be repeated.
    std::mt19937 random(36);
    for (int round = 0; round < 60; ++round) {
        std::vector<std::pair<std::u16string, std::u16string>> table;
        std::u16string tags;
        const int entries = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < entries; ++i) {
            std::u16string source, target;
            // Sources have one to four letters out of a, b and c, so overlaps and repeated sources
            // come up often. Targets have none to three letters from X to Z, which no source
            // contains; an empty one deletes its match.
            for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k) source += static_cast<char16_t>(u'a' + random() % 3);
            for (int k = static_cast<int>(random() % 4); k > 0; --k) target += static_cast<char16_t>(u'X' + random() % 3);
            table.emplace_back(source, target);
            std::u16string escaped;
            // Writes a, b and c as \#97, \#98 and \#99. Plain letters would be translated by the
            // entries already read, and the table would differ from the model's.
            for (char16_t c : source) escaped += u"\\#" + std::u16string(1, u'9') + static_cast<char16_t>(u'7' + (c - u'a'));
            tags += u"<&tte(" + escaped + u"," + (target.empty() ? u"\"\"" : target) + u")>";
        }
        std::u16string input;
        for (int k = 0; k < 300; ++k) input += static_cast<char16_t>(u'a' + random() % 3);
        std::u16string expected;
        for (std::size_t at = 0; at < input.size();) {
            const std::pair<std::u16string, std::u16string>* best = nullptr;
            for (const auto& entry : table) {
                // The strict comparison keeps the first of two equal sources, as the reader does.
                // Near the end of the input compare sees fewer units, so a source that runs past
                // it cannot match.
                if (input.compare(at, entry.first.size(), entry.first) == 0 &&
                    (best == nullptr || entry.first.size() > best->first.size()))
                    best = &entry;
            }
            if (best == nullptr) {
                expected += input[at++];
            } else {
                expected += best->second;
                // Sources are never empty, so both branches move forward and the loop ends.
                at += best->first.size();
            }
        }
        SCOPED_TRACE(testing::PrintToString(tags + input));
        ASSERT_EQ(Read(tags + input).text, expected);
    }
}

TEST_F(TivraTranslationsTest, ResetBringsBackTheKeptStateOrTheStartState) {
    auto scanner = Scanner();
    FileAgent init;
    (void)Read(*scanner, u"<&tte(a,A)><&!(m,\">M<\")>", init);
    // From here on Reset returns to this state, with the translation of a and the macro m in
    // place.
    scanner->KeepInitialState();
    const std::u16string next = u"ab<!m()>c";
    // Each text disturbs the kept state in another way: new entries and a redefined m, a missing
    // file that drops the table, or a changed version or encoding.
    const std::u16string values[] = {
        u"<v1><&tte(b,B)><&!(m,\">N<\")>\rab<!m()>",
        u"<&tt\"missing.txt\">ab",
        u"<&d(0)>ab<B>",
        u"<e0><&ttw\"missing.txt\"><&!(n,x)>",
    };
    for (const std::u16string& value : values) {
        SCOPED_TRACE(testing::PrintToString(value));
        FileAgent first, second;
        (void)Read(*scanner, value, first);
        EXPECT_EQ(scanner->Reset(), 0);
        // A shows the kept translation, the plain b that no later entry survived, and M the first
        // body of the macro.
        EXPECT_EQ(Read(*scanner, next, second).text, u"AbMc");
        EXPECT_EQ(scanner->GetVersion(), 7.0);
        EXPECT_EQ(scanner->GetEncodingCode(), 1);
        EXPECT_EQ(scanner->GetMacroCount(), 1);
        // Clears what reading next has left behind, so the following row starts from the kept
        // state again.
        EXPECT_EQ(scanner->Reset(), 0);
    }

    // Nothing kept: Reset brings back what construction made.
    auto fresh = Scanner();
    FileAgent a, b;
    (void)Read(*fresh, u"<v6.5><e0><&tte(a,A)><&!(m,x)><&d(0)>", a);
    // The input above set another version and encoding, an entry and a macro. After Reset the a is
    // no longer translated, no macro is left, and <B> is taken as a tag rather than as text.
    EXPECT_EQ(fresh->Reset(), 0);
    EXPECT_EQ(fresh->GetVersion(), 7.0);
    EXPECT_EQ(fresh->GetEncodingCode(), 1);
    EXPECT_EQ(fresh->GetMacroCount(), 0);
    EXPECT_EQ(Read(*fresh, u"a<B>", b).text, u"a");
}

}  // namespace
