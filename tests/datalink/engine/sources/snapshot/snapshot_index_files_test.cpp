// The snapshot source and the files beside it: a snapshot or data/index file that another
// process holds, a snapshot put back with older times, a data/index file that is stale,
// damaged, not one at all or read-only, and failures of the closes and of the tree's updates.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "tests/datalink/engine/sources/snapshot/snapshot_fixture.h"
#include "tests/support/other_process_open.h"

namespace {

namespace fs = std::filesystem;

class SnapshotIndexFilesTest : public SnapshotFixture {
protected:
    // A copy of a file put back in place over the file as cp -p does it: the same file (its
    // creation time stays), the old bytes and the old last-write time.
    struct Saved {
        std::string bytes;
        fs::file_time_type modified;
    };
    Saved Save(const std::string& name) const {
        return Saved{ReadFile(name), fs::last_write_time(sandbox_.Posix(name))};
    }
    void PutBack(const std::string& name, const Saved& saved) const {
        WriteFile(name, saved.bytes);
        fs::last_write_time(sandbox_.Posix(name), saved.modified);
    }
};

// Another process that holds the snapshot or its data/index file as a writer would, or holds
// the data/index file as a reader while this one wants to write: the open says which file is in
// use and changes nothing; once the other process is done, the open goes ahead. (Reading beside
// a writer that shares reading is let in, as the host platform lets it in.)
TEST_F(SnapshotIndexFilesTest, FilesInUseByAnotherProcessAreLeftAlone) {
    UseDD(u"\tK[*]\tName");
    const std::string bytes = SnapshotBytes({u"a,Ay", u"b,Bee"});
    const DWORD kRW = GENERIC_READ | GENERIC_WRITE;
    const struct {
        const char* held;
        DWORD access;
        DWORD share;
        bool forUpdate;
        const char16_t* inUse;
    } cases[] = {
        // A snapshot written by a program that shares nothing.
        {"use.txt", kRW, 0, false, u"use.txt"},
        {"use.txt", kRW, 0, true, u"use.txt"},
        // The data/index file of another run that updates the snapshot, or reads it.
        {"use.txt.x", kRW, FILE_SHARE_READ, true, u"use.txt.x"},
        {"use.txt.x", GENERIC_READ, FILE_SHARE_READ, true, u"use.txt.x"},
    };
    for (bool keepIndex : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.held) + (c.forUpdate ? " for update" : "") + (keepIndex ? ", kept" : ""));
            WriteFile("use.txt", bytes);
            ASSERT_TRUE(Open("use.txt", c.forUpdate, true, true)) << Messages();
            Close();
            const std::string index = ReadFile("use.txt.x");
            ClearMessages();
            {
                OtherProcessOpen other(sandbox_.Posix(c.held), c.access, c.share);
                ASSERT_TRUE(other.IsOpen()) << other.Answer();
                EXPECT_FALSE(Open("use.txt", c.forUpdate, true, keepIndex));
                EXPECT_EQ(GetOpenDataSource(0), nullptr);
                ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
                EXPECT_EQ(ToUtf8(LoggedEntries()[0].text),
                          ToUtf8(ExpectedEntry(5, kSnapshotMsgInUse, {u"dd.txt", c.inUse, u"use.txt"})));
                EXPECT_TRUE(other.Release());
            }
            EXPECT_EQ(ReadFile("use.txt"), bytes);
            EXPECT_EQ(ReadFile("use.txt.x"), index);
            ClearMessages();
            ASSERT_TRUE(Open("use.txt", c.forUpdate, true, keepIndex)) << Messages();
            EXPECT_EQ(Get(u"b", u"Name"), u"Bee");
            Close();
            EXPECT_TRUE(LoggedEntries().empty()) << Messages();
        }
    }

    // A reader elsewhere keeps the snapshot from being replaced: the updates wait in the index.
    WriteFile("use.txt", bytes);
    ASSERT_TRUE(Open("use.txt", true)) << Messages();
    EXPECT_EQ(Set(u"a", u"Name", u"Aye"), SFWK_OK);
    ClearMessages();
    {
        OtherProcessOpen reader(sandbox_.Posix("use.txt"), GENERIC_READ, FILE_SHARE_READ);
        ASSERT_TRUE(reader.IsOpen()) << reader.Answer();
        Close();
        EXPECT_TRUE(reader.Release());
    }
    EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kSnapshotMsgInUse}) << Messages();
    EXPECT_EQ(ReadFile("use.txt"), bytes);
    ASSERT_TRUE(Open("use.txt", true)) << Messages();
    EXPECT_EQ(Get(u"a", u"Name"), u"Aye");
    Close();
    EXPECT_EQ(ReadFile("use.txt"), "\"a\",\"Aye\"\r\nb,Bee\r\n");
}

// A snapshot put back with its own older times (cp -p, tar, unzip, rsync -t), of the same size
// or another: the index of the newer snapshot is not used, nothing old is written over it, and
// an index whose updates never reached the snapshot leaves both files alone.
TEST_F(SnapshotIndexFilesTest, SnapshotPutBackWithOlderTimesIsIndexedAnew) {
    UseDD(u"\tK[*]\tName");
    const struct {
        const char* name;
        const char16_t* update;
    } cases[] = {{"same size", u"Az"}, {"other size", u"a longer name"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("old.txt", SnapshotBytes({u"a,Ay", u"b,Bee"}));
        fs::remove(sandbox_.Posix("old.txt.x"));
        fs::last_write_time(sandbox_.Posix("old.txt"), fs::last_write_time(sandbox_.Posix("old.txt")) -
                                                           std::chrono::hours(24));
        const Saved older = Save("old.txt");
        ASSERT_TRUE(Open("old.txt", true)) << Messages();
        EXPECT_EQ(Set(u"a", u"Name", c.update), SFWK_OK);
        Close();
        ASSERT_NE(ReadFile("old.txt"), older.bytes);

        PutBack("old.txt", older);
        ClearMessages();
        MarkIndex("old.txt");
        for (bool forUpdate : {false, true}) {
            ASSERT_TRUE(Open("old.txt", forUpdate)) << Messages();
            if (!forUpdate) {
                EXPECT_FALSE(IndexKept("old.txt"));
            }
            EXPECT_EQ(Get(u"a", u"Name"), u"Ay");
            EXPECT_EQ(Get(u"b", u"Name"), u"Bee");
            Close();
        }
        EXPECT_EQ(ReadFile("old.txt"), older.bytes);
        EXPECT_TRUE(LoggedEntries().empty()) << Messages();

        // Updates kept in the index, then an older copy put back: both stay as they are.
        ASSERT_TRUE(Open("old.txt", true, false)) << Messages();
        EXPECT_EQ(Set(u"b", u"Name", u"waits"), SFWK_OK);
        Close();
        const Saved current = Save("old.txt");
        PutBack("old.txt", Saved{c.update == std::u16string(u"Az") ? SnapshotBytes({u"a,Az", u"b,Bee"})
                                                                     : SnapshotBytes({u"a,Ay", u"b,Bee", u"c,Cee"}),
                                 current.modified - std::chrono::hours(1)});
        const std::string index = ReadFile("old.txt.x");
        const std::string putBack = ReadFile("old.txt");
        EXPECT_FALSE(Open("old.txt", true));
        EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kSnapshotMsgUnsavedUpdatesKept}) << Messages();
        EXPECT_EQ(ReadFile("old.txt"), putBack);
        EXPECT_EQ(ReadFile("old.txt.x"), index);
    }
}

// Every record read through the index carries the key asked for: a snapshot changed without a
// trace in its size and times makes the index stale, which is found at the look-up, built anew
// and told at the close; a literal 63-unit key that equals a long key's shortened form does not
// find the long key's record.
TEST_F(SnapshotIndexFilesTest, RecordsFoundCarryTheKeyAskedFor) {
    UseDD(u"\tK[*]\tName");
    WriteFile("swap.txt", "a,Ay\r\nb,Bo\r\n");
    ASSERT_TRUE(Open("swap.txt")) << Messages();
    Close();
    const Saved before = Save("swap.txt");
    PutBack("swap.txt", Saved{"b,Bo\r\na,Ay\r\n", before.modified});
    ClearMessages();
    ASSERT_TRUE(Open("swap.txt")) << Messages();
    EXPECT_EQ(Get(u"a", u"Name"), u"Ay");
    EXPECT_EQ(Get(u"b", u"Name"), u"Bo");
    Close();
    ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
    EXPECT_EQ(ToUtf8(LoggedEntries()[0].text),
              ToUtf8(ExpectedEntry(3, kSnapshotMsgIndexOutOfDate, {u"dd.txt", u"swap.txt.x", u"swap.txt", u"a", u"b"})));
    // Built anew, the index is sound again.
    MarkIndex("swap.txt");
    ClearMessages();
    ASSERT_TRUE(Open("swap.txt")) << Messages();
    EXPECT_TRUE(IndexKept("swap.txt"));
    EXPECT_EQ(Get(u"a", u"Name"), u"Ay");
    Close();
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();

    std::u16string longKey(70, u'L');
    char16_t shortened[kIndexKeyUnits];
    ASSERT_TRUE(MakeIndexKey(shortened, longKey.data(), longKey.size(), false));
    const std::u16string literal = shortened;
    ASSERT_EQ(literal.size(), 63u);
    WriteFile("lit.txt", SnapshotBytes({longKey + u",long", literal + u",literal"}));
    for (bool forUpdate : {false, true}) {
        ASSERT_TRUE(Open("lit.txt", forUpdate)) << Messages();
        EXPECT_EQ(Get(literal, u"Name"), u"#6");
        EXPECT_EQ(Get(longKey, u"Name"), u"long");
        EXPECT_EQ(Get(literal, u"Name"), u"#6");
        Close();
    }
}

// A data/index file that a crash or power loss left empty, zero-filled, random or with half a
// header is moved aside and built anew, for reading and for update, with and without the
// keep-index preference; the run answers and writes back as with no file there.
TEST_F(SnapshotIndexFilesTest, DamagedIndexFilesAreMovedAsideForGetAndSet) {
    UseDD(u"\tK[*]\tName");
    WriteFile("ref.txt", SnapshotBytes({u"a,Ay"}));
    ASSERT_TRUE(Open("ref.txt")) << Messages();
    Close();
    const std::string sound = ReadFile("ref.txt.x");
    std::string random(4096, '\0');
    std::mt19937 generator(25);
    for (char& c : random) c = static_cast<char>(generator());
    const struct {
        const char* name;
        std::string bytes;
    } forms[] = {
        {"empty", ""},
        {"zero-filled", std::string(17504, '\0')},
        {"random", random},
        {"short header", sound.substr(0, 50)},
    };
    int n = 0;
    for (const auto& form : forms) {
        for (bool forUpdate : {false, true}) {
            for (bool keepIndex : {true, false}) {
                SCOPED_TRACE(std::string(form.name) + (forUpdate ? ", set" : ", get") +
                             (keepIndex ? ", index kept" : ", index not kept"));
                const std::string name = "dmg" + std::to_string(n++) + ".txt";
                WriteFile(name, SnapshotBytes({u"a,Ay", u"b,Bee"}));
                WriteFile(name + ".x", form.bytes);
                ClearMessages();
                ASSERT_TRUE(Open(name, forUpdate, true, keepIndex)) << Messages();
                EXPECT_EQ(Get(u"b", u"Name"), u"Bee");
                if (forUpdate) {
                    EXPECT_EQ(Set(u"a", u"Name", u"Aye"), SFWK_OK);
                }
                Close();
                EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kSnapshotMsgIndexMovedAside}) << Messages();
                EXPECT_EQ(ReadFile(name + ".x.damaged"), form.bytes);
                EXPECT_EQ(Exists(name + ".x"), keepIndex);
                EXPECT_EQ(ReadFile(name), forUpdate ? "\"a\",\"Aye\"\r\nb,Bee\r\n" : SnapshotBytes({u"a,Ay", u"b,Bee"}));
            }
        }
    }
}

// A data/index file that cannot be written: reused for reading when it fits; otherwise the
// snapshot is read through a temporary index and the file left as it is; an update is refused.
TEST_F(SnapshotIndexFilesTest, ReadOnlyIndexServesReadingOnly) {
    UseDD(u"\tK[*]\tName");
    const std::string bytes = SnapshotBytes({u"a,Ay", u"b,Bee"});
    WriteFile("ro.txt", bytes);
    ASSERT_TRUE(Open("ro.txt")) << Messages();
    Close();
    ASSERT_EQ(::chmod(sandbox_.Posix("ro.txt.x").c_str(), 0444), 0);
    ClearMessages();
    ASSERT_TRUE(Open("ro.txt")) << Messages();
    EXPECT_EQ(Get(u"a", u"Name"), u"Ay");
    Close();
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();

    // Stale, or not an index at all: a temporary index this time.
    for (const std::string& content : {std::string(), std::string("not an index")}) {
        if (content.empty()) {
            Touch("ro.txt");
        } else {
            ASSERT_EQ(::chmod(sandbox_.Posix("ro.txt.x").c_str(), 0644), 0);
            WriteFile("ro.txt.x", content);
            ASSERT_EQ(::chmod(sandbox_.Posix("ro.txt.x").c_str(), 0444), 0);
        }
        const std::string before = ReadFile("ro.txt.x");
        const std::vector<std::string> files = Files();
        for (bool keepIndex : {true, false}) {
            ClearMessages();
            ASSERT_TRUE(Open("ro.txt", false, true, keepIndex)) << Messages();
            EXPECT_EQ(Get(u"b", u"Name"), u"Bee");
            Close();
            ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
            EXPECT_EQ(ToUtf8(LoggedEntries()[0].text),
                      ToUtf8(ExpectedEntry(3, kSnapshotMsgIndexReadOnlyForReading, {u"dd.txt", u"ro.txt.x", u"ro.txt"})));
            EXPECT_EQ(ReadFile("ro.txt.x"), before);
            EXPECT_EQ(Files(), files);
            EXPECT_TRUE(fs::is_empty(sandbox_.Posix("tmp"))) << "the temporary index is gone";

            ClearMessages();
            EXPECT_FALSE(Open("ro.txt", true, true, keepIndex));
            EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kSnapshotMsgIndexReadOnlyForUpdate}) << Messages();
            EXPECT_EQ(ReadFile("ro.txt.x"), before);
            EXPECT_EQ(ReadFile("ro.txt"), bytes);
        }
    }
}

// A folder where no data/index file can be made (access denied there, given here by the file
// layer's fault injector, as a folder that cannot be written does): the snapshot is read
// through a temporary index, with a warning that says why in words; an update is refused at
// the start and nothing is written.
TEST_F(SnapshotIndexFilesTest, AFolderThatCannotBeWrittenServesReadingOnly) {
    UseDD(u"\tK[*]\tName");
    const std::string bytes = SnapshotBytes({u"a,Ay", u"b,Bee"});
    const std::u16string words = u"-49 (File is already opened for writing)";
    bool reachedCreate = false;
    for (int n = 1; n < 20 && !reachedCreate; ++n) {
        SCOPED_TRACE("failing open " + std::to_string(n));
        WriteFile("rf.txt", bytes);
        fs::remove(sandbox_.Posix("rf.txt.x"));
        const std::vector<std::string> files = Files();
        ClearMessages();
        bool opened = false;
        {
            ZuFileFaultInjector injector;
            injector.FailNth(ZuFileOperation::kOpen, n, kMacFileOpenForWriting);
            opened = Open("rf.txt");
        }
        if (!Logged(kSnapshotMsgFolderReadOnlyForReading)) {
            if (opened) Close();
            continue;
        }
        reachedCreate = true;
        ASSERT_TRUE(opened) << Messages();
        EXPECT_EQ(Get(u"b", u"Name"), u"Bee");
        Close();
        ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
        EXPECT_EQ(ToUtf8(LoggedEntries()[0].text),
                  ToUtf8(ExpectedEntry(3, kSnapshotMsgFolderReadOnlyForReading, {u"dd.txt", u"rf.txt", words})));
        EXPECT_EQ(Files(), files) << "nothing is left beside the snapshot";
        EXPECT_TRUE(fs::is_empty(sandbox_.Posix("tmp"))) << "the temporary index is gone";

        ClearMessages();
        {
            ZuFileFaultInjector injector;
            injector.FailNth(ZuFileOperation::kOpen, n, kMacFileOpenForWriting);
            EXPECT_FALSE(Open("rf.txt", true));
        }
        ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
        EXPECT_EQ(ToUtf8(LoggedEntries()[0].text),
                  ToUtf8(ExpectedEntry(5, kSnapshotMsgFolderReadOnlyForUpdate, {u"dd.txt", u"rf.txt", words})));
        EXPECT_EQ(ReadFile("rf.txt"), bytes);
        EXPECT_EQ(Files(), files);
    }
    EXPECT_TRUE(reachedCreate) << "no open made the data/index file";
}

// Closes of the data/index file that fail are reported, and a file that may have lost pages
// is never deleted as if all were well.
TEST_F(SnapshotIndexFilesTest, FailedClosesOfTheIndexAreReported) {
    UseDD(u"\tK[*]\tName");
    const std::string bytes = SnapshotBytes({u"a,Ay", u"b,Bee"});
    // The close of a source: the snapshot's handle first, then the index.
    for (bool keepIndex : {true, false}) {
        SCOPED_TRACE(keepIndex ? "index kept" : "index not kept");
        WriteFile("close.txt", bytes);
        fs::remove(sandbox_.Posix("close.txt.x"));
        ASSERT_TRUE(Open("close.txt", false, true, keepIndex)) << Messages();
        ClearMessages();
        {
            ZuFileFaultInjector injector;
            injector.FailNth(ZuFileOperation::kClose, 2, kMacIOError);
            Close();
        }
        ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
        EXPECT_EQ(ToUtf8(LoggedEntries()[0].text),
                  ToUtf8(ExpectedEntry(5, kSnapshotMsgCantCloseIndex,
                                       {u"close.txt.x", u"-36 (I/O error trying to read or write to disk)"})));
        EXPECT_TRUE(Exists("close.txt.x"));
    }

    // An index that is not used any more (the settings changed), and a file found in the way
    // of a new index, each closed after their header was read.
    auto failingClose = [&](const std::function<void()>& prepare, int32_t message) {
        bool logged = false;
        for (int n = 1; n < 20 && !logged; ++n) {
            prepare();
            ClearMessages();
            bool opened = false;
            {
                ZuFileFaultInjector injector;
                injector.FailNth(ZuFileOperation::kClose, n, kMacIOError);
                opened = Open("close.txt");
            }
            logged = Logged(message);
            if (opened) Close();
        }
        EXPECT_TRUE(logged) << message;
    };
    failingClose(
        [&] {
            InitDelimitedOptions(&options_);
            WriteFile("close.txt", bytes);
            fs::remove(sandbox_.Posix("close.txt.x"));
            ASSERT_TRUE(Open("close.txt"));
            Close();
            options_.fieldDelimiter = ';';
        },
        kSnapshotMsgCantCloseIndex);
    failingClose(
        [&] {
            InitDelimitedOptions(&options_);
            WriteFile("close.txt", bytes);
            WriteFile("close.txt.x", std::string(96, '\0'));
        },
        kSnapshotMsgCantCreateIndex);
    EXPECT_EQ(ReadFile("close.txt.x"), std::string(96, '\0'));
}

// A set that moves its record to a new run meets write failures at each step of the tree's
// update; whatever happens, the set reports the failure, the key still finds a whole record or
// none, and the write-back keeps every other record and the snapshot's record of a key that
// dropped out.
TEST_F(SnapshotIndexFilesTest, FailedTreeUpdatesOfAMovedRecordAreReported) {
    UseDD(u"\tK[*]\tName");
    std::vector<std::u16string> records;
    for (int i = 0; i < 40; ++i) records.push_back(u"k" + ResultText(i) + u",v");
    const std::string bytes = SnapshotBytes(records);
    bool reached = true;
    for (int n = 1; reached; ++n) {
        SCOPED_TRACE("failing write " + std::to_string(n));
        WriteFile("move.txt", bytes);
        fs::remove(sandbox_.Posix("move.txt.x"));
        ASSERT_TRUE(Open("move.txt", true)) << Messages();
        SFWKResult result = SFWK_OK;
        {
            ZuFileFaultInjector injector;
            injector.FailNth(ZuFileOperation::kWrite, n, kMacIOError);
            result = Set(u"k#20", u"Name", u"a value that no longer fits the record's run");
            reached = injector.Count(ZuFileOperation::kWrite) >= n;
        }
        const std::u16string after = Get(u"k#20", u"Name");
        if (result == SFWK_OK) {
            EXPECT_EQ(after, u"a value that no longer fits the record's run");
        } else {
            EXPECT_EQ(result, SFWK_DIFAILURE);
            EXPECT_TRUE(after == u"v" || after == u"#6" || after == u"#8") << ToUtf8(after);
        }
        EXPECT_EQ(Get(u"k#21", u"Name"), u"v");
        Close();
        const std::string written = ReadFile("move.txt");
        for (int i = 0; i < 40; ++i) {
            if (i == 20) continue;
            EXPECT_NE(written.find("k#" + std::to_string(i) + ",v\r\n"), std::string::npos) << i;
        }
        EXPECT_NE(written.find("k#20"), std::string::npos);
    }
}

// A build that meets a failing write at any step (the records' runs, the tree's nodes, the
// header, the close) leaves nothing a later open trusts: that open builds the index again,
// telling the duplicate key once more, and every key finds its first record.
TEST_F(SnapshotIndexFilesTest, BuildsFailingAtAnyWriteLeaveNoIndexToTrust) {
    UseDD(u"\tK[*]\tName");
    std::vector<std::u16string> records;
    for (int i = 0; i < 120; ++i) records.push_back(u"k" + ResultText(i) + u",v" + ResultText(i));
    records.push_back(u"K#7,a duplicate");
    const std::string bytes = SnapshotBytes(records);
    for (bool forUpdate : {false, true}) {
        bool reached = true;
        for (int n = 1; reached; ++n) {
            SCOPED_TRACE(std::string(forUpdate ? "for update" : "for reading") + ", failing write " + std::to_string(n));
            WriteFile("fail.txt", bytes);
            fs::remove(sandbox_.Posix("fail.txt.x"));
            bool opened = false;
            {
                ZuFileFaultInjector injector;
                injector.FailNth(ZuFileOperation::kWrite, n, kMacDiskFull);
                opened = Open("fail.txt", forUpdate);
                reached = injector.Count(ZuFileOperation::kWrite) >= n;
            }
            if (opened) Close();
            ClearMessages();
            ASSERT_TRUE(Open("fail.txt", forUpdate)) << Messages();
            if (!opened) { EXPECT_TRUE(Logged(kSnapshotMsgDuplicateKey)) << Messages(); }
            for (int i : {0, 7, 64, 119}) EXPECT_EQ(Get(u"k" + ResultText(i), u"Name"), u"v" + ResultText(i)) << i;
            EXPECT_EQ(Get(u"k#120", u"Name"), ResultText(GFWK_KEYNOTFOUND));
            Close();
        }
    }
}

// Keys written several times over, in other case, out of order: the first record of each key is
// the one found and the later ones are told in record order, with the records kept in the
// snapshot or in the data/index file; a record made later goes into the tree built so.
TEST_F(SnapshotIndexFilesTest, FirstRecordOfAKeyIsIndexedAndLaterOnesTold) {
    UseDD(u"\tK[*]\tName");
    const std::string bytes = SnapshotBytes({u"b,1", u"a,2", u"B,3", u"c,4", u"A,5", u"b,6"});
    for (bool forUpdate : {false, true}) {
        SCOPED_TRACE(forUpdate ? "for update" : "for reading");
        WriteFile("dup.txt", bytes);
        fs::remove(sandbox_.Posix("dup.txt.x"));
        ClearMessages();
        ASSERT_TRUE(Open("dup.txt", forUpdate)) << Messages();
        EXPECT_EQ(Get(u"A", u"Name"), u"2");
        EXPECT_EQ(Get(u"b", u"Name"), u"1");
        EXPECT_EQ(Get(u"C", u"Name"), u"4");
        const std::vector<std::u16string> expected = {
            ExpectedEntry(4, kSnapshotMsgDuplicateKey, {u"dd.txt", u"dup.txt", u"B", u"3"}),
            ExpectedEntry(4, kSnapshotMsgDuplicateKey, {u"dd.txt", u"dup.txt", u"A", u"5"}),
            ExpectedEntry(4, kSnapshotMsgDuplicateKey, {u"dd.txt", u"dup.txt", u"b", u"6"}),
        };
        ASSERT_EQ(LoggedEntries().size(), expected.size()) << Messages();
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ToUtf8(LoggedEntries()[i].text), ToUtf8(expected[i]));
        if (forUpdate) {
            EXPECT_EQ(Set(u"d", u"Name", u"7", 0, true), SFWK_OK);
            EXPECT_EQ(Get(u"d", u"Name"), u"7");
        }
        Close();
    }
}

}  // namespace
