// Replacing a user's file through a candidate beside it, in a sandbox drive: the candidate, the
// committed file, and what each failing step leaves behind.
#include "framework/files/file_replacement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <sys/stat.h>

#include "file_layer_fixture.h"
#include "host/core/pm_string.h"
#include "tests/support/other_process_open.h"
#include "tests/support/replacement_writer.h"

namespace {

// The tests name files to the layer in Windows form through Spec and look at the same files
// through the host's file system. Comparing the set of names before and after a replacement finds
// a stray candidate without knowing its name.
class FileReplacementTest : public FileLayerTest {
protected:
    ZuFile Spec(std::u16string_view relative) const {
        ZuFile spec;
        // A file still to be made normalises with kMacFileNotFound; its path is set all the same.
        (void)spec.SetPath(Win(relative));
        return spec;
    }
    // Lists one folder without descending, so a subfolder counts as a single name. The folder must
    // exist, as the iterator throws otherwise.
    std::set<std::string> Names(std::string_view folder = "") const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Posix(folder))) names.insert(e.path().filename());
        return names;
    }
    uint64_t CreationTime(std::u16string_view relative) const {
        uint64_t created = 0;
        EXPECT_EQ(MacFileGetDates(Win(relative).c_str(), &created, nullptr), kMacNoError);
        return created;
    }
    // The text after the last backslash. Without a backslash, npos + 1 wraps to 0 and the whole
    // path comes back.
    std::string LeafOfCandidate(const ZuFileReplacement& replacement) const {
        const std::u16string path = replacement.Candidate().Path();
        return host_text::Utf16ToUtf8(path.substr(path.find_last_of(u'\\') + 1));
    }
};

// The candidate lives in an inner scope, so the checks after it also cover what the destructor
// does once a commit has succeeded.
TEST_F(FileReplacementTest, ReplacesTheTargetWholeAndKeepsItsCreationTime) {
    WriteBytes("docs/target.txt", "the old content, longer than the new");
    // Taken once the target exists and before Begin, so that equality at the end means the
    // candidate is gone and the target still has its name.
    const std::set<std::string> names = Names("docs");
    const uint64_t created = CreationTime(u"docs\\target.txt");

    std::string leaf;
    {
        ZuFileReplacement replacement;
        ASSERT_EQ(replacement.Begin(Spec(u"docs\\target.txt")), 0);
        leaf = LeafOfCandidate(replacement);
        // ~vc, eight hexadecimal digits, .tmp.
        ASSERT_EQ(leaf.size(), 15u) << leaf;
        EXPECT_EQ(leaf.substr(0, 3), "~vc");
        // The search starts behind the three characters of the prefix and must stop at index 11,
        // the dot: indices 3 to 10 are then eight digits. A lower-case digit would stop it
        // earlier.
        EXPECT_EQ(leaf.find_first_not_of("0123456789ABCDEF", 3), 11u) << leaf;
        EXPECT_EQ(leaf.substr(11), ".tmp");
        EXPECT_TRUE(Exists("docs/" + leaf)) << "the candidate is in the target's folder";
        EXPECT_EQ(MacOpenFileCount(), 1u);
        ASSERT_EQ(replacement.Write("new ", 4), 0);
        // Writes through the file layer itself, to show that RefNum is an ordinary reference
        // sharing its position with Write: the 7 bytes land behind the 4 of "new ", which gives
        // "new content".
        ASSERT_EQ(MacFileWrite(replacement.RefNum(), kMacAtCurrent, 0, 7, "content", nullptr), kMacNoError);
        // Until Commit, the writes reach the candidate alone and a reader of the target still gets
        // the old content.
        EXPECT_EQ(ReadBytes("docs/target.txt"), "the old content, longer than the new");
        ASSERT_EQ(replacement.Commit(), 0);
        // Checked before the scope ends, so it is Commit that closes the candidate and not the
        // destructor.
        EXPECT_EQ(replacement.RefNum(), 0);
        EXPECT_EQ(MacOpenFileCount(), 0u);
    }
    EXPECT_EQ(ReadBytes("docs/target.txt"), "new content");
    EXPECT_EQ(Names("docs"), names);
    EXPECT_EQ(CreationTime(u"docs\\target.txt"), created);
}

// A user's private file stays private: the replacement takes the target's permission bits,
// whatever the process's umask gives a new file; a new target gets the umask's.
TEST_F(FileReplacementTest, KeepsTheTargetsPermissions) {
    // Fixes the mask, so that the mode expected of a new file at the end doesn't depend on the
    // environment. The call returns the previous mask, which the last line puts back.
    const mode_t umask = ::umask(022);
    // None of these equals 0644, the mode a new file gets under this mask, so a commit that
    // ignored the target's bits would fail in each pass. All leave the owner read and write, which
    // the next pass needs to rewrite the file.
    for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}, mode_t{0700}}) {
        SCOPED_TRACE(mode);
        WriteBytes("docs/private.txt", "old");
        ASSERT_EQ(::chmod(Posix("docs/private.txt").c_str(), mode), 0);
        ZuFileReplacement replacement;
        ASSERT_EQ(replacement.Begin(Spec(u"docs\\private.txt")), 0);
        ASSERT_EQ(replacement.Write("new", 3), 0);
        ASSERT_EQ(replacement.Commit(), 0);
        EXPECT_EQ(ReadBytes("docs/private.txt"), "new");
        struct stat st {};
        ASSERT_EQ(::stat(Posix("docs/private.txt").c_str(), &st), 0);
        // The mask drops the file type from st_mode and keeps the permission, set-id and sticky
        // bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    ZuFileReplacement replacement;
    ASSERT_EQ(replacement.Begin(Spec(u"docs\\fresh.txt")), 0);
    ASSERT_EQ(replacement.Commit(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(Posix("docs/fresh.txt").c_str(), &st), 0);
    // 0666 without the bits of 022 is 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::umask(umask);
}

// A target another process holds without sharing delete is not replaced: the commit says the
// file is busy and the target stays as it was.
TEST_F(FileReplacementTest, ATargetInUseElsewhereIsLeftAlone) {
    WriteBytes("docs/used.txt", "old");
    OtherProcessOpen reader(Posix("docs/used.txt"), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader.IsOpen()) << reader.Answer();
    const std::set<std::string> names = Names("docs");
    ZuFileReplacement replacement;
    ASSERT_EQ(replacement.Begin(Spec(u"docs\\used.txt")), 0);
    ASSERT_EQ(replacement.Write("new", 3), 0);
    // Begin and Write succeed although the target is held, since they touch only the candidate;
    // the refusal comes with the move.
    EXPECT_EQ(replacement.Commit(), kMacFileBusy);
    EXPECT_EQ(ReadBytes("docs/used.txt"), "old");
    // The replacement object is still alive here, so the failed Commit itself has removed the
    // candidate.
    EXPECT_EQ(Names("docs"), names);
    EXPECT_TRUE(reader.Release());
}

// The folder is made first because Begin doesn't create missing folders.
TEST_F(FileReplacementTest, MakesATargetThatDidNotExist) {
    MakeFolder("docs");
    ZuFileReplacement replacement;
    ASSERT_EQ(replacement.Begin(Spec(u"docs\\new.txt")), 0);
    ASSERT_EQ(replacement.Write("made", 4), 0);
    ASSERT_EQ(replacement.Commit(), 0);
    EXPECT_EQ(ReadBytes("docs/new.txt"), "made");
    EXPECT_EQ(Names("docs"), std::set<std::string>{"new.txt"});
}

// Each step failing in turn (the candidate's creation, a write, a write the disk takes in part,
// the flush, the move) leaves the target byte for byte and no candidate; the step's status is
// what the caller gets.
TEST_F(FileReplacementTest, AFailedStepLeavesTheTargetAndNoCandidate) {
    WriteBytes("target.txt", "old");
    const std::set<std::string> names = Names();
    // Operations are counted from 1: failing write 2 lets "new " through and stops "content", so
    // that case has a candidate with part of the content to clean up. The move's 28 must come out
    // of Commit unchanged.
    const struct {
        const char* what;
        std::function<void(ZuFileFaultInjector&)> plan;
        MacStatus expected;
    } cases[] = {
        {"creation", [](ZuFileFaultInjector& f) { f.FailNth(ZuFileOperation::kOpen, 1, kMacVolumeOffLine); },
         kMacVolumeOffLine},
        {"first write", [](ZuFileFaultInjector& f) { f.FailNth(ZuFileOperation::kWrite, 1, kMacDiskFull); },
         kMacDiskFull},
        {"second write", [](ZuFileFaultInjector& f) { f.FailNth(ZuFileOperation::kWrite, 2, kMacIOError); },
         kMacIOError},
        {"write cut short", [](ZuFileFaultInjector& f) { f.StopNthWriteShort(2, 1); }, kMacDiskFull},
        {"flush", [](ZuFileFaultInjector& f) { f.FailNth(ZuFileOperation::kFlush, 1, kMacIOError); }, kMacIOError},
        {"move", [](ZuFileFaultInjector& f) { f.FailNth(ZuFileOperation::kRename, 1, 28); }, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the replacement and so destroyed after it: the faults are in force from
        // Begin, which the first case needs, through the replacement's destructor.
        ZuFileFaultInjector faults;
        c.plan(faults);
        ZuFileReplacement replacement;
        MacStatus status = replacement.Begin(Spec(u"target.txt"));
        // The first status other than 0 skips the remaining steps and is the one compared. A
        // planned fault that never struck would end in 0 and fail the comparison.
        if (status == 0) status = replacement.Write("new ", 4);
        if (status == 0) status = replacement.Write("content", 7);
        if (status == 0) status = replacement.Commit();
        EXPECT_EQ(status, c.expected);
        // These checks run before the destructor, so the failing step must have closed and deleted
        // the candidate by itself.
        EXPECT_EQ(replacement.RefNum(), 0);
        EXPECT_EQ(MacOpenFileCount(), 0u);
        EXPECT_EQ(ReadBytes("target.txt"), "old");
        EXPECT_EQ(Names(), names);
    }
}

TEST_F(FileReplacementTest, ACandidateNotCommittedGoesUnlessKept) {
    WriteBytes("target.txt", "old");
    const std::set<std::string> names = Names();
    {
        ZuFileReplacement replacement;
        ASSERT_EQ(replacement.Begin(Spec(u"target.txt")), 0);
        ASSERT_EQ(replacement.Write("never", 5), 0);
    }
    EXPECT_EQ(Names(), names) << "the destructor abandons it";
    {
        ZuFileReplacement replacement;
        ASSERT_EQ(replacement.Begin(Spec(u"target.txt")), 0);
        replacement.Abandon();
        // After Abandon there is no candidate to move, and Commit reports that instead of touching
        // the target.
        EXPECT_EQ(replacement.Commit(), kMacBadReference);
    }
    EXPECT_EQ(Names(), names);

    // Kept: a failed move leaves the whole new content beside the target.
    ZuFileReplacement replacement;
    replacement.KeepCandidate(true);
    ASSERT_EQ(replacement.Begin(Spec(u"target.txt")), 0);
    ASSERT_EQ(replacement.Write("new", 3), 0);
    {
        // The scope limits the fault to this one Commit.
        ZuFileFaultInjector faults;
        faults.FailNth(ZuFileOperation::kRename, 1, kMacFileBusy);
        EXPECT_EQ(replacement.Commit(), kMacFileBusy);
    }
    // Candidate must still give the path after the failed commit, or a caller couldn't tell where
    // the kept content is.
    const std::string leaf = LeafOfCandidate(replacement);
    EXPECT_EQ(ReadBytes("target.txt"), "old");
    EXPECT_EQ(ReadBytes(leaf), "new");
    EXPECT_EQ(Names().size(), names.size() + 1);
}

// A candidate named by the caller: made only where no item has its name, and kept after a
// failed move alone when the caller asks so.
TEST_F(FileReplacementTest, ANamedCandidateIsMadeExclusivelyAndKeptOnlyAfterAFailedMove) {
    WriteBytes("book.xlsx", "old");
    WriteBytes("book.new.xlsx", "someone else's");
    const std::set<std::string> names = Names();
    {
        ZuFileReplacement replacement;
        EXPECT_EQ(replacement.BeginAt(Spec(u"book.xlsx"), Spec(u"book.new.xlsx")), kMacDuplicateName);
        // The check of the other file's content follows the closing brace, so it also covers the
        // destructor of a replacement whose BeginAt was refused.
        EXPECT_EQ(replacement.RefNum(), 0);
    }
    EXPECT_EQ(ReadBytes("book.new.xlsx"), "someone else's") << "an existing item is never opened or deleted";

    {
        ZuFileReplacement replacement;
        ASSERT_EQ(replacement.BeginAt(Spec(u"book.xlsx"), Spec(u"book.2.xlsx")), 0);
        EXPECT_EQ(LeafOfCandidate(replacement), "book.2.xlsx");
        ASSERT_EQ(replacement.Write("new", 3), 0);
        ASSERT_EQ(replacement.Commit(), 0);
    }
    EXPECT_EQ(ReadBytes("book.xlsx"), "new");
    // The move used up the name book.2.xlsx, so the folder holds the same two names as before.
    EXPECT_EQ(Names(), names);

    // Only a failed move leaves a candidate with the whole content written and flushed; after a
    // failed write or flush it may be incomplete, and it goes despite the request to keep it.
    const struct {
        const char* what;
        ZuFileOperation operation;
        bool kept;
    } cases[] = {
        {"write", ZuFileOperation::kWrite, false},
        {"flush", ZuFileOperation::kFlush, false},
        {"move", ZuFileOperation::kRename, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZuFileReplacement replacement;
        replacement.KeepCandidateIfMoveFails(true);
        ASSERT_EQ(replacement.BeginAt(Spec(u"book.xlsx"), Spec(u"book.3.xlsx")), 0);
        MacStatus status = 0;
        {
            ZuFileFaultInjector faults;
            faults.FailNth(c.operation, 1, kMacIOError);
            status = replacement.Write("newer", 5);
            if (status == 0) status = replacement.Commit();
        }
        EXPECT_EQ(status, kMacIOError);
        // The content is "new" from the commit above, no longer "old".
        EXPECT_EQ(ReadBytes("book.xlsx"), "new");
        EXPECT_EQ(Exists("book.3.xlsx"), c.kept);
        if (c.kept) {
            EXPECT_EQ(ReadBytes("book.3.xlsx"), "newer");
            // BeginAt refuses a name that is taken, so a kept candidate would block a further case
            // using the same name.
            std::filesystem::remove(Posix("book.3.xlsx"));
        }
    }
}

// One object serves both attempts: a failed Begin leaves it ready for another.
TEST_F(FileReplacementTest, BeginFailsWhereNoCandidateCanBeMade) {
    ZuFileReplacement replacement;
    EXPECT_NE(replacement.Begin(Spec(u"missing\\target.txt")), 0);
    EXPECT_EQ(replacement.RefNum(), 0);
    EXPECT_FALSE(Exists("missing"));

    // S:\ + a folder + \ + a short leaf fits 259 units; the candidate's name of 15 does not.
    const std::string folder(250, 'd');
    MakeFolder(folder);
    const std::u16string target = host_text::Utf8ToUtf16(folder) + u"\\t.txt";
    EXPECT_EQ(replacement.Begin(Spec(target)), kMacBadName);
    EXPECT_TRUE(Names(folder).empty());
}

}  // namespace

namespace {

TEST(ReplacementCandidateNameTest, OnlyTheNamesBeginGives) {
    // Each refused name breaks one rule: lower-case digits, seven digits, nine digits, a G, an
    // upper-case extension, no tilde, text behind the extension, and nothing at all.
    const struct {
        std::u16string_view leaf;
        bool ours;
    } cases[] = {
        {u"~vc0123ABCD.tmp", true},   {u"~vcFFFFFFFF.tmp", true},  {u"~vc0123abcd.tmp", false},
        {u"~vc0123ABC.tmp", false},   {u"~vc0123ABCDE.tmp", false}, {u"~vc0123ABCG.tmp", false},
        {u"~vc0123ABCD.TMP", false},  {u"vc0123ABCD.tmp", false},   {u"~vc0123ABCD.tmp.x", false},
        {u"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsReplacementCandidateName(c.leaf), c.ours) << host_text::Utf16ToUtf8(std::u16string(c.leaf));
}

}  // namespace

// A run killed while it wrote a candidate leaves it beside the target; a later run removes it
// once no live process holds it, and keeps the target, the candidate a live run is writing, and
// every name the predicate does not accept.
TEST_F(FileReplacementTest, CandidatesOfKilledRunsAreRemovedAndThoseOfLiveRunsKept) {
    WriteBytes("docs/target.txt", "the content");
    const ZuFile target = Spec(u"docs\\target.txt");
    // Judges by the leaf alone and ignores the second argument.
    const auto ours = [](std::u16string_view leaf, const char16_t*) { return IsReplacementCandidateName(leaf); };

    ReplacementWriter killed, live;
    ASSERT_TRUE(killed.Start(target, nullptr, std::string(100000, 'k')));
    ASSERT_TRUE(live.Start(target, nullptr, "part of the new content"));
    for (const char* other : {"~vc0123abcd.tmp", "~vc0123ABCD.tmp.kept", "other.txt"}) WriteBytes(std::string("docs/") + other, "x");
    const std::set<std::string> everything = Names("docs");
    // The target, two candidates and three other names. Six also shows that two writers on the
    // same target got different candidate names.
    ASSERT_EQ(everything.size(), 6u);

    EXPECT_TRUE(RemoveAbandonedCandidates(target, ours).empty()) << "both writers live";
    EXPECT_EQ(Names("docs"), everything);

    killed.Kill();
    const std::vector<std::u16string> removed = RemoveAbandonedCandidates(target, ours);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(host_text::Utf16ToUtf8(removed[0]), killed.Leaf());
    std::set<std::string> left = everything;
    left.erase(killed.Leaf());
    EXPECT_EQ(Names("docs"), left);
    EXPECT_EQ(ReadBytes("docs/target.txt"), "the content");

    // The same candidate that was kept a moment ago now goes, so it was its live writer that
    // protected it and not its name.
    live.Kill();
    EXPECT_EQ(RemoveAbandonedCandidates(target, ours).size(), 1u);
    left.erase(live.Leaf());
    EXPECT_EQ(Names("docs"), left);
}
