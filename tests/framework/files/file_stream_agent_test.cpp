// File and handle stream agents against real files and handles: block sizes and refill points,
// writing out, seeking, open modes and retries, and text read across block ends.
#include "framework/files/file_stream_agent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/text/delimited_record.h"
#include "framework/text/text_stream.h"
#include "host/win/win_system.h"
#include "tests/framework/files/file_layer_fixture.h"
#include "tests/framework/text/stream_test_support.h"

namespace {

// Puts the stream agents through real files and handles, and checks the bytes, the reported
// positions and when the device is touched. A test writes a file with WriteBytes, opens an agent
// on a Spec, works through it directly or under a text or delimited stream, and compares with what
// ReadBytes finds on disk. ZuFileFaultInjector objects count the file calls and can make chosen
// ones fail. Inner blocks matter: leaving one destroys the agent, which writes out what is
// pending, so checks after the block see the final contents.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + i % 26);
    return bytes;
}

class FileStreamAgentTest : public FileLayerTest {
protected:
    ZuFile Spec(std::u16string_view relative) const {
        ZuFile spec;
        // A file still to be made normalises with kMacFileNotFound; its path is set all the same.
        (void)spec.SetPath(Win(relative));
        return spec;
    }
    int64_t ReadArea(const ZuStreamAgent& agent) const { return agent.ReadEnd() - agent.ReadStart(); }
};

TEST_F(FileStreamAgentTest, ReadsInBlocksOf512) {
    // The letters repeat every 26 bytes and 512 is no multiple of 26, so byte 512 is 'S' and not
    // 'A'; a block delivered twice or skipped changes the text.
    const std::string bytes = Pattern(1000);
    WriteBytes("thousand.bin", bytes);
    ZuFileFaultInjector counter;
    {
        ZuFileStreamAgent agent;
        ASSERT_EQ(agent.Open(Spec(u"thousand.bin"), kZuOpenRead, 0), kMacNoError);
        EXPECT_EQ(agent.GetSize(), 1000);
        EXPECT_EQ(counter.Count(ZuFileOperation::kRead), 0);
        std::string read;
        std::vector<std::pair<std::size_t, int64_t>> refills;  // (bytes read before, block size)
        for (;;) {
            // A refill shows as a change of the read count across one ReadByte. The pair is stored
            // before the test for -1, so the attempt at 1000 that yields no byte is recorded as
            // well.
            const int before = counter.Count(ZuFileOperation::kRead);
            const int byte = agent.ReadByte();
            if (counter.Count(ZuFileOperation::kRead) != before) refills.emplace_back(read.size(), ReadArea(agent));
            if (byte == -1) break;
            read.push_back(static_cast<char>(byte));
        }
        EXPECT_EQ(read, bytes);
        // The last refill reads nothing: the area it found stays as it was.
        EXPECT_EQ(refills, (std::vector<std::pair<std::size_t, int64_t>>{{0, 512}, {512, 488}, {1000, 488}}));
        EXPECT_EQ(agent.LastError(), kMacEndOfFile);
        EXPECT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekRead), 1000);
    }
    EXPECT_EQ(MacOpenFileCount(), 0u) << "the destructor closes the file";
}

// Neither a Sync nor a size asked in the middle of reading loses the reader's place.
TEST_F(FileStreamAgentTest, SyncAndGetSizeKeepAReadersPlace) {
    const std::string bytes = Pattern(1000);
    WriteBytes("middle.bin", bytes);
    ZuFileStreamAgent agent;
    ASSERT_EQ(agent.Open(Spec(u"middle.bin"), kZuOpenRead, 0), kMacNoError);
    // 600 bytes are one block of 512 and 88 of the second, so the file itself has been read to
    // 1000 while the reader stands at 600. Confusing the two would lose 400 bytes.
    for (int i = 0; i < 600; ++i) agent.ReadByte();
    EXPECT_EQ(agent.Sync(), 0);
    EXPECT_EQ(agent.GetSize(), 1000);
    EXPECT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekRead), 600);
    std::string rest;
    for (int byte; (byte = agent.ReadByte()) != -1;) rest.push_back(static_cast<char>(byte));
    EXPECT_EQ(rest, bytes.substr(600));
}

TEST_F(FileStreamAgentTest, AnEmptyFileGivesNothing) {
    WriteBytes("empty.bin", "");
    ZuFileStreamAgent agent;
    ASSERT_EQ(agent.Open(Spec(u"empty.bin"), kZuOpenRead, 0), kMacNoError);
    EXPECT_EQ(agent.GetByte(), -1);
    EXPECT_EQ(agent.GetSize(), 0);
    ZuFileStreamAgent closed;
    EXPECT_EQ(closed.GetByte(), -1);
    EXPECT_EQ(closed.Overflow('x'), -1);
    EXPECT_EQ(closed.GetSize(), 0);
    EXPECT_EQ(closed.Seek(5, kZuSeekStart, kZuSeekRead), -1);
    EXPECT_EQ(closed.encoding, kZuEncodingUtf8);
    EXPECT_EQ(ZuFileStreamAgent(kZuEncodingMacRoman).encoding, kZuEncodingMacRoman);
}

TEST_F(FileStreamAgentTest, WritesBlocksOf512AndTheRestOnSync) {
    const std::string bytes = Pattern(600);
    ZuFileFaultInjector counter;
    ZuFileStreamAgent agent(kZuEncodingWindows1252);
    ASSERT_EQ(agent.Open(Spec(u"out.bin"), kZuOpenWrite, 0), kMacFileNotFound) << "writing opens existing files";
    WriteBytes("out.bin", "old contents that plain writing empties");
    ASSERT_EQ(agent.Open(Spec(u"out.bin"), kZuOpenWrite, 0), kMacNoError);
    EXPECT_EQ(ReadBytes("out.bin"), "");
    // The area is one short of the block: the 512th byte arrives as the overflow and goes out
    // together with the 511 before it, which gives one write of 512 instead of two.
    EXPECT_EQ(agent.WriteEnd() - agent.WriteStart(), 511);
    EXPECT_EQ(agent.Write(bytes.data(), 511), 511u);
    EXPECT_EQ(counter.Count(ZuFileOperation::kWrite), 0);
    EXPECT_EQ(agent.PutByte(static_cast<uint8_t>(bytes[511])), static_cast<uint8_t>(bytes[511]));
    EXPECT_EQ(counter.Count(ZuFileOperation::kWrite), 1);
    EXPECT_EQ(ReadBytes("out.bin"), bytes.substr(0, 512));
    EXPECT_EQ(agent.Write(bytes.data() + 512, 88), 88u);
    EXPECT_EQ(ReadBytes("out.bin").size(), 512u);
    EXPECT_EQ(agent.Sync(), 0);
    EXPECT_EQ(ReadBytes("out.bin"), bytes);
    EXPECT_EQ(counter.Count(ZuFileOperation::kWrite), 2);
    EXPECT_EQ(agent.Sync(), 0);
    EXPECT_EQ(counter.Count(ZuFileOperation::kWrite), 2) << "nothing pending, nothing written";
    EXPECT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekWrite), 600);
}

// A seek used to drop what was not yet written; it writes it out first.
TEST_F(FileStreamAgentTest, SeekWritesPendingOutputFirst) {
    WriteBytes("seek.txt", "");
    {
        ZuFileStreamAgent agent;
        ASSERT_EQ(agent.Open(Spec(u"seek.txt"), kZuOpenWrite, 0), kMacNoError);
        ASSERT_EQ(agent.Write("hello", 5), 5u);
        EXPECT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekWrite), 5);
        EXPECT_EQ(ReadBytes("seek.txt"), "hello");
        EXPECT_EQ(agent.Seek(0, kZuSeekStart, kZuSeekWrite), 0);
        // This byte waits in the buffer at offset 0 until the next seek. The end is then 5 and not
        // 1, because overwriting does not shorten the file.
        ASSERT_EQ(agent.PutByte('J'), 'J');
        EXPECT_EQ(agent.Seek(0, kZuSeekEnd, kZuSeekWrite), 5);
        EXPECT_EQ(ReadBytes("seek.txt"), "Jello");
        ASSERT_EQ(agent.Write("!", 1), 1u);
    }
    EXPECT_EQ(ReadBytes("seek.txt"), "Jello!") << "the destructor writes out what is pending";
}

TEST_F(FileStreamAgentTest, SeeksWithinTheBlockWithoutTouchingTheFile) {
    const std::string bytes = Pattern(1500);
    WriteBytes("seek.bin", bytes);
    ZuFileStreamAgent agent;
    ASSERT_EQ(agent.Open(Spec(u"seek.bin"), kZuOpenRead, 0), kMacNoError);
    ZuFileFaultInjector counter;
    for (int i = 0; i < 10; ++i) agent.ReadByte();
    ASSERT_EQ(counter.Count(ZuFileOperation::kRead), 1);

    // The steps share one agent and run in order, so each starts from the place the one before
    // left; inserting or reordering rows changes later results.
    struct Step {
        int64_t offset;
        int whence;
        int64_t result;
        int64_t next;  // where the next byte comes from
        bool refills;  // the next byte needs a read of the file
    };
    // A refilled block starts at the place sought, not at a multiple of 512. After the seek to
    // 1499 it holds that one byte, so 1024 needs a new read; the block then starts at 1024, so
    // 1023 needs another. The failed seek to 2000 keeps both position and block, so 1023 comes
    // without a read.
    const Step steps[] = {
        {100, kZuSeekStart, 100, 100, false},      {512, kZuSeekStart, 512, 512, true},
        {-12, kZuSeekCurrent, 500, 500, true},     {11, kZuSeekCurrent, 511, 511, false},
        {500, kZuSeekStart, 500, 500, false},      {-1, kZuSeekEnd, 1499, 1499, true},
        {1024, kZuSeekStart, 1024, 1024, true},    {-1, kZuSeekCurrent, 1023, 1023, true},
        {2000, kZuSeekStart, -1, 1023, false},     {0, kZuSeekEnd, 1500, 1500, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.offset << " whence " << s.whence);
        const int reads = counter.Count(ZuFileOperation::kRead);
        EXPECT_EQ(agent.Seek(s.offset, s.whence, kZuSeekRead), s.result);
        if (s.result == -1) {
            EXPECT_EQ(agent.LastError(), kMacEndOfFile);
        }
        EXPECT_EQ(agent.ReadByte(), s.next < 1500 ? static_cast<uint8_t>(bytes[s.next]) : -1);
        EXPECT_EQ(counter.Count(ZuFileOperation::kRead) != reads, s.refills);
        // Puts the byte back so that the next step starts at next and not one beyond it. At 1500
        // no byte was taken, so there is nothing to put back.
        if (s.next < 1500) agent.Unget(-1);
    }
}

TEST_F(FileStreamAgentTest, OpenModes) {
    WriteBytes("modes.txt", "abc");
    {
        ZuFileStreamAgent agent;
        ASSERT_EQ(agent.Open(Spec(u"modes.txt"), kZuOpenAppendWrite, 0), kMacNoError);
        EXPECT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekWrite), 3);
        agent.Write("de", 2);
    }
    EXPECT_EQ(ReadBytes("modes.txt"), "abcde");
    {
        ZuFileStreamAgent agent;
        ASSERT_EQ(agent.Open(Spec(u"modes.txt"), kZuOpenRead | kZuOpenWrite, 0), kMacNoError);
        EXPECT_EQ(agent.ReadByte(), 'a') << "reading and writing keeps the contents";
        EXPECT_EQ(agent.GetName(), Win(u"modes.txt"));
        EXPECT_EQ(std::u16string(agent.GetFileSpec().Path()), Win(u"modes.txt"));
        EXPECT_TRUE(agent.IsOpen());
        EXPECT_EQ(agent.Close(), kMacNoError);
        EXPECT_FALSE(agent.IsOpen());
        EXPECT_EQ(agent.RefNum(), 0);
    }
    // A read-only file refuses writing; reading opens it.
    std::filesystem::permissions(Posix("modes.txt"), std::filesystem::perms::owner_write |
                                                          std::filesystem::perms::group_write |
                                                          std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    ZuFileStreamAgent writer;
    EXPECT_EQ(writer.Open(Spec(u"modes.txt"), kZuOpenWrite, 0), kMacPermissionRefused);
    EXPECT_EQ(writer.LastError(), kMacPermissionRefused);
    EXPECT_FALSE(writer.IsOpen());
    ZuFileStreamAgent reader;
    EXPECT_EQ(reader.Open(Spec(u"modes.txt"), kZuOpenRead, 0), kMacNoError);
    ZuFileStreamAgent missing;
    // Three retries are allowed, but a missing file is not among the failures tried again; the
    // busy test below counts a single open for it.
    EXPECT_EQ(missing.Open(Spec(u"missing.txt"), kZuOpenRead, 3), kMacFileNotFound);

    // A file that cannot be emptied is not taken as opened for writing.
    WriteBytes("keep.txt", "keep");
    ZuFileFaultInjector faults;
    // Fails the first kSetEOF call, which Open makes to empty a file for plain writing. Its status
    // becomes that of Open, and the old contents stay.
    faults.FailNth(ZuFileOperation::kSetEOF, 1, kMacWriteProtected);
    ZuFileStreamAgent unemptied;
    EXPECT_EQ(unemptied.Open(Spec(u"keep.txt"), kZuOpenWrite, 0), kMacWriteProtected);
    EXPECT_EQ(unemptied.LastError(), kMacWriteProtected);
    EXPECT_EQ(ReadBytes("keep.txt"), "keep");
}

TEST_F(FileStreamAgentTest, BusyOrLockedFilesAreTriedAgainEachSecond) {
    WriteBytes("busy.txt", "x");
    uint64_t now = 0;
    // The clock is simulated: each query moves it on by 250, so a wait of 1000 passes after a few
    // queries and without real time. The lambda holds a reference to the local above.
    SetTickCountSource([&now] { return now += 250; });
    // An open is tried at most retries + 1 times. With 3 failures and 2 retries the third attempt
    // is the last and its error is returned; with 2 failures and 3 retries the third attempt
    // succeeds. kMacFileNotFound ends after one attempt even with 5 retries.
    struct Case {
        MacStatus failure;
        int failures, retries;
        MacStatus result;
        int opens;
    };
    const Case cases[] = {
        {kMacFileOpenForWriting, 1, 1, 0, 2},
        {kMacPermissionRefused, 2, 3, 0, 3},
        {kMacFileBusy, 1, 1, 0, 2},
        {kMacFileOpenForWriting, 3, 2, kMacFileOpenForWriting, 3},
        {kMacFileNotFound, 1, 5, kMacFileNotFound, 1},
        {kMacFileOpenForWriting, 1, 0, kMacFileOpenForWriting, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failure << " x" << c.failures << " retries " << c.retries);
        ZuFileFaultInjector faults;
        for (int n = 1; n <= c.failures; ++n) faults.FailNth(ZuFileOperation::kOpen, n, c.failure);
        const uint64_t start = now;
        ZuFileStreamAgent agent;
        EXPECT_EQ(agent.Open(Spec(u"busy.txt"), kZuOpenRead, c.retries), c.result);
        EXPECT_EQ(faults.Count(ZuFileOperation::kOpen), c.opens);
        // One wait lies between two attempts, so 3 opens mean at least 2000 on the simulated
        // clock. It is a lower bound because the clock moves in steps of 250 and may pass the
        // second.
        EXPECT_GE(now - start, static_cast<uint64_t>(c.opens - 1) * 1000);
    }
    // The source refers to now, which ends with this test, so it must be taken out before
    // returning. The checks in the loop are EXPECTs, which do not leave the test early.
    SetTickCountSource(nullptr);
}

TEST_F(FileStreamAgentTest, WriteFailuresAreReported) {
    WriteBytes("full.txt", "");
    ZuFileStreamAgent agent;
    ASSERT_EQ(agent.Open(Spec(u"full.txt"), kZuOpenWrite, 0), kMacNoError);
    ZuTextStream stream(&agent, 0);
    {
        ZuFileFaultInjector faults;
        faults.FailNth(ZuFileOperation::kWrite, 1, kMacDiskFull);
        // The first 511 characters fill the buffer and the 512th triggers the write that fails.
        // That character and the 88 after it are lost, while the 511 stay pending, as the last
        // comparison with Pattern(511) shows.
        for (char c : Pattern(600)) stream.PutChar(c);
        EXPECT_EQ(stream.GetStatus(), kZuStreamBad);
        EXPECT_EQ(agent.LastError(), kMacDiskFull);
    }
    // A write the device took in part: what it took is not written twice.
    {
        ZuFileFaultInjector faults;
        // The device takes 3 of the 511 bytes and Sync reports the disk as full. The next Sync has
        // to go on with the remaining 508; starting over would put "ABC" into the file twice.
        faults.StopNthWriteShort(1, 3);
        EXPECT_EQ(agent.Sync(), -1);
        EXPECT_EQ(agent.LastError(), kMacDiskFull);
    }
    EXPECT_EQ(agent.Sync(), 0);
    EXPECT_EQ(ReadBytes("full.txt"), Pattern(511));
}

// An agent that borrows a file another owner keeps open writes into it from its position and
// lets it go without closing it.
TEST_F(FileStreamAgentTest, ABorrowedFileIsWrittenAndLeftOpen) {
    MacFileRefNum file = 0;
    ASSERT_EQ(MacFileCreateAndOpen(Win(u"borrowed.txt").c_str(), &file), kMacNoError);
    // Leaves the file's position at 4, which is where the borrowing agent has to start; starting
    // at 0 would overwrite "head".
    ASSERT_EQ(MacFileWrite(file, kMacAtCurrent, 0, 4, "head", nullptr), kMacNoError);
    {
        ZuFileStreamAgent agent;
        ASSERT_EQ(agent.Borrow(file, Spec(u"borrowed.txt")), kMacNoError);
        EXPECT_EQ(agent.RefNum(), file);
        EXPECT_EQ(agent.GetName(), Win(u"borrowed.txt"));
        ZuTextStream stream(&agent, 0);
        for (char c : Pattern(600)) stream.PutChar(c);
    }
    EXPECT_EQ(MacOpenFileCount(), 1u);
    ASSERT_EQ(MacFileWrite(file, kMacAtCurrent, 0, 4, "tail", nullptr), kMacNoError);
    EXPECT_EQ(MacFileClose(file), kMacNoError);
    EXPECT_EQ(ReadBytes("borrowed.txt"), "head" + Pattern(600) + "tail");

    // Borrowing nothing open fails and holds nothing.
    ZuFileStreamAgent agent;
    EXPECT_EQ(agent.Borrow(file, Spec(u"borrowed.txt")), kMacBadReference);
    EXPECT_FALSE(agent.IsOpen());
}

// Text read from files crosses block ends inside characters, inside a UTF-8 look-ahead and
// while stepping back.
TEST_F(FileStreamAgentTest, TextAcrossBlockEnds) {
    {
        // 0xC3 is byte 511, the last of the first block, and 0xA9 is the first of the next. The
        // literal is split before b because a hex escape takes all the hex digits that follow, and
        // b is one.
        WriteBytes("u8.txt", std::string(511, 'a').append("\xC3\xA9" "b"));
        ZuFileStreamAgent agent(kZuEncodingUtf8);
        ASSERT_EQ(agent.Open(Spec(u"u8.txt"), kZuOpenRead, 0), kMacNoError);
        ZuTextStream stream(&agent, 0);
        for (int i = 0; i < 511; ++i) ASSERT_EQ(stream.GetChar(), 'a');
        EXPECT_EQ(stream.GetChar(), 0xE9);
        stream.UngetChar();
        // Positions count bytes, not characters: stepping back over the two-byte character leads
        // from 513 to 511, across the start of the block.
        EXPECT_EQ(stream.TellRead(), 511);
        EXPECT_EQ(stream.GetChar(), 0xE9);
        EXPECT_EQ(stream.GetChar(), 'b');
    }
    {
        // 0xE4 0xB8 could begin a three-byte UTF-8 character, but x cannot continue it. The bytes
        // the look-ahead took must then still come out as two single Windows-1252 characters.
        WriteBytes("cp.txt", std::string(510, 'a') + "\xE4\xB8x");
        ZuFileStreamAgent agent(kZuEncodingWindows1252);
        ASSERT_EQ(agent.Open(Spec(u"cp.txt"), kZuOpenRead, 0), kMacNoError);
        ZuTextStream stream(&agent, 0);
        for (int i = 0; i < 510; ++i) ASSERT_EQ(stream.GetChar(), 'a');
        EXPECT_EQ(stream.GetChar(), 0xE4);  // the look-ahead took two bytes, one of the next block
        EXPECT_EQ(stream.GetChar(), 0xB8);
        EXPECT_EQ(stream.GetChar(), 'x');
        EXPECT_EQ(stream.TellRead(), 513);
    }
    {
        // The mark FF FE and 255 two-byte letters fill exactly 512 bytes, so the surrogate pair
        // for U+1F600 starts the second block. The agent is opened as Windows-1252, so it is the
        // mark that makes the text UTF-16.
        std::string bytes(1, '\xFF');
        bytes += '\xFE';
        for (int i = 0; i < 255; ++i) bytes += std::string("a\0", 2);
        bytes += std::string("\x3D\xD8\x00\xDE\r\0\n\0", 8);
        WriteBytes("u16.txt", bytes);
        ZuFileStreamAgent agent(kZuEncodingWindows1252);
        ASSERT_EQ(agent.Open(Spec(u"u16.txt"), kZuOpenRead, 0), kMacNoError);
        ZuTextStream stream(&agent, kZuFoldLineEnds);
        for (int i = 0; i < 255; ++i) ASSERT_EQ(stream.GetChar(), 'a');
        EXPECT_EQ(stream.GetChar(), 0x1F600);
        stream.UngetChar();
        EXPECT_EQ(stream.TellRead(), 512);
        EXPECT_EQ(stream.GetChar(), 0x1F600);
        EXPECT_EQ(stream.GetChar(), '\r');
        stream.UngetChar();
        // Folding turns CR LF into one '\r', and stepping back undoes both units, from 520 to 516.
        // Going back over the LF alone would stop at 518.
        EXPECT_EQ(stream.TellRead(), 516);
        EXPECT_EQ(stream.GetChar(), '\r');
        EXPECT_EQ(stream.GetChar(), -1);
    }
}

// The Python corpus once more, read from files: every refill lands somewhere else in the text.
TEST_F(FileStreamAgentTest, ReadsPythonsEncodingCorpusFromFiles) {
    const std::string dir = VC_STREAM_CORPUS_DIR;
    std::ifstream manifest(dir + "/encodings.txt");
    ASSERT_TRUE(manifest.good());
    int files = 0;
    for (std::string line; std::getline(manifest, line); ++files) {
        std::istringstream words(line);
        std::string file, ending, source;
        int encoding = 0, bom = 0;
        words >> file >> encoding >> bom >> ending >> source;
        SCOPED_TRACE(file);
        const std::string bytes = FileBytes(dir + "/" + file);
        WriteBytes(file, bytes);
        std::u16string expected;
        for (char16_t unit : FromUtf8(FileBytes(dir + "/" + source))) expected += unit == u'\n' ? u'\r' : unit;
        // A file with a mark is opened under Windows-1252, so its text comes out right only if the
        // stream follows the mark. Without a mark, the manifest's number is used as the
        // ZuTextEncoding value.
        ZuFileStreamAgent agent(bom ? kZuEncodingWindows1252 : static_cast<ZuTextEncoding>(encoding));
        ZuFile spec = Spec(std::u16string(file.begin(), file.end()));
        ASSERT_EQ(agent.Open(spec, kZuOpenRead, 0), kMacNoError);
        // Above 1024 bytes a file needs at least three blocks, so two or more block ends fall
        // inside the text.
        ASSERT_GT(bytes.size(), 1024u);
        ZuTextStream stream(&agent, kZuFoldLineEnds);
        EXPECT_EQ(ReadAll(stream), CodePoints(expected));
        EXPECT_EQ(stream.ReplacementCount(), 0);
    }
    EXPECT_EQ(files, 39);
}

ustring Key(int i) {
    const std::string digits = std::to_string(i);
    return u"key" + ustring(digits.begin(), digits.end());
}

// Delimited records written to a file and read back from it.
TEST_F(FileStreamAgentTest, DelimitedRecordsThroughFiles) {
    WriteBytes("records.csv", "");
    ZuDelimitedOptions options;
    InitDelimitedOptions(&options);
    {
        ZuFileStreamAgent agent(kZuEncodingWindows1252);
        ASSERT_EQ(agent.Open(Spec(u"records.csv"), kZuOpenWrite, 0), kMacNoError);
        // The delimited stream owns the text stream, which in turn points to the agent; declared
        // after the agent, both are destroyed before it.
        ZuDelimitedTextStream stream(options, std::make_unique<ZuTextStream>(&agent, kZuFoldLineEnds));
        ZuDelimitedRecord record(3);
        for (int i = 0; i < 200; ++i) {
            record.Field(0) = Key(i);
            // The comma belongs to the field and must not split it. Windows-1252 has codes for the
            // accented letter and the curly quotes but none for U+200B in the next field, which
            // still has to come back unchanged.
            record.Field(1) = u"caf\u00E9, \u201Cquoted\u201D";
            record.Field(2) = u"a\u200Bb";
            record.Write(stream);
            ASSERT_EQ(record.Status(), kZuRecordOK);
        }
        stream.GetTextStream()->Flush();
    }
    ZuFileStreamAgent agent(kZuEncodingWindows1252);
    ASSERT_EQ(agent.Open(Spec(u"records.csv"), kZuOpenRead, 0), kMacNoError);
    ZuDelimitedTextStream stream(options, std::make_unique<ZuTextStream>(&agent, kZuFoldLineEnds));
    ZuDelimitedRecord record;
    int64_t end = 0;
    for (int i = 0; i < 200; ++i) {
        record.Read(stream);
        ASSERT_EQ(record.Status(), kZuRecordOK);
        ASSERT_EQ(record.Count(), 3u);
        EXPECT_EQ(record.Field(0), Key(i));
        EXPECT_EQ(record.Field(1), u"caf\u00E9, \u201Cquoted\u201D");
        EXPECT_EQ(record.Field(2), u"a\u200Bb");
        // Position grows with each record and is measured in bytes of the file, so after the last
        // of the 200 it equals the file size and one more read reports the end of input.
        EXPECT_GT(record.Position(), end);
        end = record.Position();
    }
    EXPECT_EQ(end, agent.GetSize());
    record.Read(stream);
    EXPECT_EQ(record.Status(), kZuRecordEndOfInput);
}

// ---- Handle agents ----

struct HandleOwner {
    explicit HandleOwner(const std::string& bytes) : handle(NewMacHandle(static_cast<int64_t>(bytes.size()))) {
        std::copy(bytes.begin(), bytes.end(), static_cast<char*>(handle->block));
    }
    // A destructor has no one to report to; the handle was made by this owner.
    ~HandleOwner() { (void)DisposeMacHandle(handle); }
    // Looks at the handle's present block and size, not at the agent's data size, so bytes behind
    // the end of the data show as well.
    std::string Bytes() const { return std::string(static_cast<const char*>(handle->block), handle->size); }
    MacHandle handle;
};

TEST(MacHandleStreamAgentTest, ReadsInCopiesOf256) {
    const std::string bytes = Pattern(300);
    HandleOwner owner(bytes);
    ZuMacHandleStreamAgent agent(owner.handle, kZuEncodingWindows1252);
    EXPECT_EQ(agent.GetSize(), 300);
    EXPECT_EQ(agent.encoding, kZuEncodingWindows1252);
    std::string read;
    std::vector<int64_t> areas;
    for (int byte; (byte = agent.ReadByte()) != -1;) {
        // A new copy is recognised by the position being one past the start right after a byte was
        // read; 300 bytes give copies of 256 and 44.
        if (agent.ReadPosition() == agent.ReadStart() + 1) areas.push_back(agent.ReadEnd() - agent.ReadStart());
        read.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(areas, (std::vector<int64_t>{256, 44}));
    EXPECT_EQ(agent.GetByte(), -1);
    EXPECT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekRead), 300) << "repeated ends do not move the position";
    EXPECT_EQ(agent.Unget(-1), bytes[299]);
    EXPECT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekRead), 299);
    // Writing out with nothing pending neither cuts the data nor moves the reader.
    EXPECT_EQ(agent.Overflow(-1), 0);
    EXPECT_EQ(agent.GetSize(), 300);
    EXPECT_EQ(agent.ReadByte(), bytes[299]);
}

TEST(MacHandleStreamAgentTest, WritingEndsTheDataWhereItStops) {
    HandleOwner owner("0123456789");
    ZuMacHandleStreamAgent agent(owner.handle, kZuEncodingUtf8);
    EXPECT_EQ(agent.Seek(0, kZuSeekStart, kZuSeekWrite), 0);
    EXPECT_EQ(agent.Write("ab", 2), 2u);
    // Sync ends the data after "ab", but the handle keeps its 10 bytes. Seeks then go by the data
    // size of 2, so position 3 is refused though the handle has a byte there.
    EXPECT_EQ(agent.Sync(), 0);
    EXPECT_EQ(agent.GetSize(), 2);
    EXPECT_EQ(owner.handle->size, 10) << "the handle keeps its size";
    EXPECT_EQ(owner.Bytes(), "ab23456789");
    EXPECT_EQ(agent.Seek(3, kZuSeekStart, kZuSeekRead), -1) << "beyond the data";
    EXPECT_EQ(agent.Seek(1, 9, kZuSeekRead), -1);

    const std::string more = Pattern(700);
    // Writing goes on at 2, which the two failed seeks left alone, so the data ends at 2 + 700 =
    // 702 and the handle has to grow.
    EXPECT_EQ(agent.Write(more.data(), more.size()), more.size());
    EXPECT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekWrite), 702);
    EXPECT_EQ(owner.handle->size, 702) << "grown to what was written";
    EXPECT_EQ(owner.Bytes(), "ab" + more);
    EXPECT_EQ(agent.Seek(-700, kZuSeekEnd, kZuSeekRead), 2);
    EXPECT_EQ(agent.ReadByte(), 'A');
}

TEST(MacHandleStreamAgentTest, SetSizeStaysWithinTheHandle) {
    HandleOwner owner("0123456789");
    ZuMacHandleStreamAgent agent(owner.handle, kZuEncodingUtf8);
    // The size asked for is held between 0 and the 10 bytes of the handle, and the return value is
    // what was set.
    EXPECT_EQ(agent.SetSize(1000), 10);
    EXPECT_EQ(agent.SetSize(-5), 0);
    EXPECT_EQ(agent.SetSize(6), 6);
    EXPECT_EQ(agent.Seek(0, kZuSeekEnd, kZuSeekRead), 6);
    EXPECT_EQ(agent.SetSize(4), 4);
    EXPECT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekRead), 4) << "a position beyond the end is cut";
    // Output not yet written goes out first.
    EXPECT_EQ(agent.Write("xy", 2), 2u);
    // "xy" was written at 4 and is still pending, so it must reach the handle before the size
    // changes. The old "6789" shows again because shrinking to 4 did not clear those bytes.
    EXPECT_EQ(agent.SetSize(10), 10);
    EXPECT_EQ(owner.Bytes(), "0123xy6789");

    ZuMacHandleStreamAgent none(nullptr, kZuEncodingUtf8);
    EXPECT_EQ(none.GetByte(), -1);
    EXPECT_EQ(none.Overflow('x'), -1);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(none.SetSize(5), 0);
}

TEST(MacHandleStreamAgentTest, TextStreamsWriteAndReadHandles) {
    HandleOwner owner("");
    ZuMacHandleStreamAgent agent(owner.handle, kZuEncodingUtf16Swapped);
    ZuTextStream stream(&agent, kZuFoldLineEnds);
    std::u16string text;
    for (int i = 0; i < 100; ++i) text += u"line \U0001F600 \u00E9\r";
    // PutChar takes whole code points, so U+1F600 is one call though it is two units in text and
    // four bytes in the handle.
    for (int32_t c : CodePoints(text)) stream.PutChar(c);
    stream.Flush();
    EXPECT_EQ(stream.TellWrite(), static_cast<int64_t>(owner.handle->size));
    stream.SeekRead(0);
    stream.SetDetectBOM(false);
    EXPECT_EQ(ReadAll(stream), CodePoints(text));
}

}  // namespace
