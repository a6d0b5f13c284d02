// Open files, files and folders by path, temporary files, special folders and the fault
// injector, in a sandbox drive.
#include "framework/files/mac_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "file_layer_fixture.h"
#include "host/win/win_errors.h"
#include "host/win/win_paths.h"

namespace {

namespace fs = std::filesystem;

// These tests drive the file layer against real files in a sandbox drive and compare statuses,
// byte counts, positions and the bytes left on disk. Paths go in as Windows paths, while the
// fixture's helpers prepare and inspect the same files directly, so that a result does not rest on
// the layer's own word. Opening a file yields a reference into a small shared table of slots,
// which the caller must close to free its slot. Later tests place a ZuFileFaultInjector in a
// scope: while it lives it counts file operations and makes chosen ones fail. Moves report some
// failures as positive errno numbers, which is why bare values such as 13 and 38 appear among the
// statuses.
class MacFilesTest : public FileLayerTest {
protected:
    // Opens a file below the drive; fails the test when it cannot.
    MacFileRefNum Open(std::u16string_view relative, uint8_t permission) {
        // After a failed open the reference is still 0, which the layer refuses with
        // kMacBadReference. The test goes on, but its later calls cannot hit another file.
        MacFileRefNum reference = 0;
        EXPECT_EQ(MacFileOpen(Win(relative).c_str(), permission, &reference), kMacNoError);
        return reference;
    }
    // For opens that may be refused: the status goes back to the caller unchecked, unlike in Open.
    MacStatus TryOpen(std::u16string_view relative, uint8_t permission, MacFileRefNum& reference) {
        return MacFileOpen(Win(relative).c_str(), permission, &reference);
    }
    int64_t Position(MacFileRefNum reference) {
        int64_t position = -1;
        EXPECT_EQ(MacFileGetPos(reference, &position), kMacNoError);
        return position;
    }
    void MakeReadOnly(std::string_view relative) {
        // All three write bits are cleared, since a single one left would still let somebody
        // write.
        fs::permissions(Posix(relative), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
};

TEST_F(MacFilesTest, ReadAndWriteAtExplicitPositions) {
    WriteBytes("eight.bin", "01234567");
    MacFileRefNum file = Open(u"eight.bin", kMacPermissionReadWrite);
    char buffer[16] = {};
    int32_t count = -1;

    // Reading 10 bytes from offset 5 gets the last 3.
    EXPECT_EQ(MacFileRead(file, kMacFromStart, 5, 10, buffer, &count), kMacEndOfFile);
    // The file has 8 bytes, so 8 - 5 = 3 can be read. A short read reports kMacEndOfFile and still
    // delivers what there was.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::string(buffer, 3), "567");
    // From offset 12 nothing is read and the position is left at the end.
    EXPECT_EQ(MacFileSetPos(file, kMacFromStart, 2), kMacNoError);
    // The position was set to 2 just before, so finding it at 8 afterwards proves that the read
    // moved it there.
    EXPECT_EQ(MacFileRead(file, kMacFromStart, 12, 4, buffer, &count), kMacEndOfFile);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Position(file), 8);

    // A write may start at the end, not beyond it.
    EXPECT_EQ(MacFileWrite(file, kMacFromStart, 9, 2, "xx", &count), kMacEndOfFile);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ReadBytes("eight.bin"), "01234567");
    EXPECT_EQ(MacFileWrite(file, kMacFromStart, 8, 2, "89", &count), kMacNoError);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ReadBytes("eight.bin"), "0123456789");
    // The file now has 10 bytes, so -10 from the end is offset 0. The write leaves the position at
    // 1, where the next one puts its B.
    EXPECT_EQ(MacFileWrite(file, kMacFromEnd, -10, 1, "A", nullptr), kMacNoError);
    EXPECT_EQ(MacFileWrite(file, kMacAtCurrent, 1234, 1, "B", nullptr), kMacNoError);  // the offset is ignored
    EXPECT_EQ(ReadBytes("eight.bin"), "AB23456789");

    // Reads at the current position and relative to it.
    EXPECT_EQ(MacFileRead(file, kMacFromCurrent, 1, 2, buffer, &count), kMacNoError);
    EXPECT_EQ(std::string(buffer, 2), "34");
    EXPECT_EQ(MacFileRead(file, kMacAtCurrent, 0, 2, buffer, nullptr), kMacNoError);
    EXPECT_EQ(std::string(buffer, 2), "56");
    // A null buffer is accepted when nothing is to be read. With a count of 1 it is a bad
    // parameter, and so is a negative count with a good buffer.
    EXPECT_EQ(MacFileRead(file, kMacFromStart, 0, 0, nullptr, &count), kMacNoError);
    EXPECT_EQ(MacFileRead(file, kMacFromStart, 0, -1, buffer, &count), kMacBadParameter);
    EXPECT_EQ(MacFileRead(file, kMacFromStart, 0, 1, nullptr, &count), kMacBadParameter);
    EXPECT_EQ(MacFileWrite(file, kMacFromStart, 0, 1, nullptr, &count), kMacBadParameter);
    EXPECT_EQ(MacFileClose(file), kMacNoError);
}

// A positioned read: what it reads, and where it leaves the position, for each place.
TEST_F(MacFilesTest, PositionedReadsTakeTheirOffset) {
    WriteBytes("ten.bin", "0123456789");
    MacFileRefNum file = Open(u"ten.bin", kMacPermissionRead);
    struct Case {
        int64_t offset;
        int32_t count;
        MacStatus status;
        std::string read;
        int64_t positionAfter;
    };
    // Two rows differ from what one may expect. Offset 25 lies beyond the end and the position
    // stays at 25, where MacFileRead would leave it at the end, 10. A count of 0 succeeds without
    // going to its offset, so the position is still 0.
    const Case cases[] = {
        {0, 4, kMacNoError, "0123", 4},
        {6, 4, kMacNoError, "6789", 10},
        {7, 10, kMacEndOfFile, "789", 10},
        {10, 1, kMacEndOfFile, "", 10},
        {25, 1, kMacEndOfFile, "", 25},
        {3, 0, kMacNoError, "", 0},
        {-1, 1, kMacPositionBeforeStart, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.count);
        // Every row starts from 0, so that the position found afterwards is the work of this one
        // read and not left over from the row before.
        ASSERT_EQ(MacFileSetPos(file, kMacFromStart, 0), kMacNoError);
        char buffer[16] = {};
        int32_t count = -1;
        EXPECT_EQ(MacFileReadAt(file, c.offset, c.count, buffer, &count), c.status);
        // The count starts at -1. Were it left so, the cast would turn it into a huge length, so
        // it is held at 0 or more before the string is built.
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max(count, 0))), c.read);
        EXPECT_EQ(Position(file), c.positionAfter);
    }
    char byte = 0;
    EXPECT_EQ(MacFileReadAt(file, 0, -1, &byte, nullptr), kMacBadParameter);
    EXPECT_EQ(MacFileReadAt(file, 0, 1, nullptr, nullptr), kMacBadParameter);
    // 0 is not a reference to any file, and it is refused although the other arguments are good.
    EXPECT_EQ(MacFileReadAt(0, 0, 1, &byte, nullptr), kMacBadReference);
    {
        ZuFileFaultInjector injector;
        // A positioned read counts as a kRead operation for the injector, just like MacFileRead.
        injector.FailNth(ZuFileOperation::kRead, 1, kMacIOError);
        EXPECT_EQ(MacFileReadAt(file, 0, 1, &byte, nullptr), kMacIOError);
    }
    EXPECT_EQ(MacFileClose(file), kMacNoError);
}

TEST_F(MacFilesTest, PositionsAndEnds) {
    WriteBytes("ten.bin", "0123456789");
    MacFileRefNum file = Open(u"ten.bin", kMacPermissionReadWrite);
    EXPECT_EQ(MacFileSetPos(file, kMacFromStart, 4), kMacNoError);
    // A move to before the start is refused and the position stays where it was, at 4. From there
    // -5 would give -1, which is refused in the same way.
    EXPECT_EQ(MacFileSetPos(file, kMacFromStart, -1), kMacPositionBeforeStart);
    EXPECT_EQ(Position(file), 4);
    EXPECT_EQ(MacFileSetPos(file, kMacFromCurrent, -5), kMacPositionBeforeStart);
    // The most negative offset checks that the sum with the file's length is still seen as before
    // the start.
    EXPECT_EQ(MacFileSetPos(file, kMacFromEnd, INT64_MIN), kMacPositionBeforeStart);
    EXPECT_EQ(Position(file), 4);
    // Modes outside the known ones are bad parameters, on both sides of the range.
    EXPECT_EQ(MacFileSetPos(file, 9, 0), kMacBadParameter);
    EXPECT_EQ(MacFileSetPos(file, -1, 0), kMacBadParameter);
    EXPECT_EQ(MacFileSetPos(file, kMacFromCurrent, 3), kMacNoError);
    EXPECT_EQ(Position(file), 7);
    EXPECT_EQ(MacFileSetPos(file, kMacFromEnd, -2), kMacNoError);
    EXPECT_EQ(Position(file), 8);
    // Going past the end reports kMacEndOfFile yet does move the position, to the end. This
    // differs from going before the start, where nothing moves.
    EXPECT_EQ(MacFileSetPos(file, kMacFromEnd, 1), kMacEndOfFile);
    EXPECT_EQ(Position(file), 10);
    // From position 10 this offset cannot be added without overflowing 64 bits. The result must
    // still count as past the end and not wrap round to a negative position.
    EXPECT_EQ(MacFileSetPos(file, kMacFromCurrent, INT64_MAX), kMacEndOfFile);
    EXPECT_EQ(Position(file), 10);
    EXPECT_EQ(MacFileGetPos(file, nullptr), kMacBadParameter);

    // Ends: a bad mode leaves the file alone; every mode leaves the position at the new end.
    EXPECT_EQ(MacFileSetEOF(file, 7, 0), kMacBadParameter);
    EXPECT_EQ(ReadBytes("ten.bin"), "0123456789");
    EXPECT_EQ(MacFileSetPos(file, kMacFromStart, 6), kMacNoError);
    // The file is cut at the current position, 6, and the 99 is ignored, as offsets are with
    // kMacAtCurrent elsewhere.
    EXPECT_EQ(MacFileSetEOF(file, kMacAtCurrent, 99), kMacNoError);
    EXPECT_EQ(ReadBytes("ten.bin"), "012345");
    // The end was 6, so -2 from it gives 4, and the position follows to the new end.
    EXPECT_EQ(MacFileSetEOF(file, kMacFromEnd, -2), kMacNoError);
    EXPECT_EQ(ReadBytes("ten.bin"), "0123");
    EXPECT_EQ(Position(file), 4);
    // From position 4, 2 more gives an end of 6: the file grows and the new bytes are zeros.
    EXPECT_EQ(MacFileSetEOF(file, kMacFromCurrent, 2), kMacNoError);
    // The length is given because the string holds zero characters, at the first of which a plain
    // literal would stop.
    EXPECT_EQ(ReadBytes("ten.bin"), std::string("0123\0\0", 6));
    EXPECT_EQ(MacFileSetEOF(file, kMacFromStart, 0), kMacNoError);
    EXPECT_EQ(ReadBytes("ten.bin"), "");
    EXPECT_EQ(Position(file), 0);
    EXPECT_EQ(MacFileClose(file), kMacNoError);
}

TEST_F(MacFilesTest, FourSlotsAndBadReferences) {
    for (const char* name : {"1", "2", "3", "4", "5"}) WriteBytes(name, name);
    MacFileRefNum refs[4];
    const char16_t* names[] = {u"1", u"2", u"3", u"4"};
    for (int i = 0; i < 4; ++i) {
        refs[i] = Open(names[i], kMacPermissionRead);
        // References run from 259 down to 256, one for each slot, so four files fill the table.
        EXPECT_EQ(refs[i], 259 - i);  // the highest free slot first
    }
    EXPECT_EQ(MacOpenFileCount(), 4u);
    MacFileRefNum fifth = 0;
    EXPECT_EQ(TryOpen(u"5", kMacPermissionRead, fifth), kMacTooManyFilesOpen);
    EXPECT_EQ(MacFileClose(refs[1]), kMacNoError);
    EXPECT_EQ(TryOpen(u"5", kMacPermissionRead, fifth), kMacNoError);
    // The freed slot is given out again under the same number. An old copy of a closed reference
    // therefore names whichever file took the slot next, so callers must drop a reference once it
    // is closed.
    EXPECT_EQ(fifth, refs[1]);
    char byte = 0;
    EXPECT_EQ(MacFileRead(fifth, kMacFromStart, 0, 1, &byte, nullptr), kMacNoError);
    EXPECT_EQ(byte, '5');
    EXPECT_EQ(MacFileClose(fifth), kMacNoError);
    for (int i : {0, 2, 3}) EXPECT_EQ(MacFileClose(refs[i]), kMacNoError);

    // 255 and 260 lie just outside the range of slots, 0 is no reference at all, and refs[0] is
    // 259, in range but closed by now.
    for (MacFileRefNum bad : {MacFileRefNum{255}, MacFileRefNum{260}, MacFileRefNum{0}, refs[0]}) {
        SCOPED_TRACE(bad);
        int64_t position = 0;
        int32_t count = 0;
        EXPECT_EQ(MacFileClose(bad), kMacBadReference);
        EXPECT_EQ(MacFileRead(bad, kMacFromStart, 0, 1, &byte, &count), kMacBadReference);
        EXPECT_EQ(MacFileWrite(bad, kMacFromStart, 0, 1, &byte, &count), kMacBadReference);
        EXPECT_EQ(MacFileSetPos(bad, kMacFromStart, 0), kMacBadReference);
        EXPECT_EQ(MacFileGetPos(bad, &position), kMacBadReference);
        EXPECT_EQ(MacFileSetEOF(bad, kMacFromStart, 0), kMacBadReference);
    }
}

TEST_F(MacFilesTest, OpenRefusals) {
    MakeFolder("folder");
    WriteBytes("plain.txt", "plain");
    MacFileRefNum reference = 0;
    // A folder is refused by its kind, with a bad name, and not as missing.
    EXPECT_EQ(TryOpen(u"folder", kMacPermissionRead, reference), kMacBadName);
    EXPECT_EQ(TryOpen(u"missing.txt", kMacPermissionRead, reference), kMacFileNotFound);
    // Permission values the layer does not know are refused as permissions, not as bad parameters.
    // The second is the largest that the type can hold.
    EXPECT_EQ(TryOpen(u"plain.txt", 5, reference), kMacPermissionRefused);
    EXPECT_EQ(TryOpen(u"plain.txt", 255, reference), kMacPermissionRefused);
    EXPECT_EQ(MacFileOpen(nullptr, kMacPermissionRead, &reference), kMacBadParameter);
    EXPECT_EQ(MacFileOpen(Win(u"plain.txt").c_str(), kMacPermissionRead, nullptr), kMacBadParameter);

    // A file opened for reading refuses writes and new ends.
    MacFileRefNum reader = Open(u"plain.txt", kMacPermissionRead);
    int32_t count = -1;
    // The two refusals have different statuses: a write gives kMacWritePermissionRefused, a new
    // end kMacFileOpenForWriting. The count is set to 0 even though nothing was tried on disk.
    EXPECT_EQ(MacFileWrite(reader, kMacFromStart, 0, 1, "X", &count), kMacWritePermissionRefused);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(MacFileSetEOF(reader, kMacFromStart, 0), kMacFileOpenForWriting);
    EXPECT_EQ(MacFileClose(reader), kMacNoError);
    EXPECT_EQ(ReadBytes("plain.txt"), "plain");
}

// The read-only attribute holds even for root, who may write any file POSIX lets him.
TEST_F(MacFilesTest, ReadOnlyFilesRefuseWritingEvenToRoot) {
    WriteBytes("locked.txt", "keep me");
    MakeReadOnly("locked.txt");
    // Noted in the test report, because a run as root shows more: there the system itself would
    // not stop the writing.
    RecordProperty("runs_as_root", geteuid() == 0 ? "yes" : "no");

    MacFileRefNum reference = 0;
    // Each permission that asks for writing fails at the open, before any byte can be touched.
    for (uint8_t permission : {kMacPermissionWrite, kMacPermissionReadWrite, kMacPermissionSharedWrite}) {
        EXPECT_EQ(TryOpen(u"locked.txt", permission, reference), kMacPermissionRefused);
    }
    // Permission 0 opens it for reading only.
    MacFileRefNum file = Open(u"locked.txt", kMacPermissionDefault);
    int32_t count = -1;
    // The open succeeded, so here the refusal comes from the write itself.
    EXPECT_EQ(MacFileWrite(file, kMacFromStart, 0, 4, "gone", &count), kMacWritePermissionRefused);
    EXPECT_EQ(count, 0);
    char buffer[8] = {};
    EXPECT_EQ(MacFileRead(file, kMacFromStart, 0, 7, buffer, &count), kMacNoError);
    EXPECT_EQ(std::string(buffer, 7), "keep me");
    EXPECT_EQ(MacFileClose(file), kMacNoError);

    // A read-only file cannot be deleted and reports itself as busy, though nobody has it open.
    EXPECT_EQ(MacFileDelete(Win(u"locked.txt").c_str()), kMacFileBusy);
    WriteBytes("other.txt", "other");
    // Replacing a read-only file is refused too, with 13, the value of kMoveAccessDenied.
    EXPECT_EQ(MacFileMove(Win(u"other.txt").c_str(), Win(u"locked.txt").c_str()), 13);
    EXPECT_EQ(ReadBytes("locked.txt"), "keep me");
}

TEST_F(MacFilesTest, SharingViolations) {
    WriteBytes("shared.txt", "shared");
    MacFileRefNum writer = Open(u"shared.txt", kMacPermissionWrite);
    MacFileRefNum reference = 0;
    // A second writer is refused as busy; a reader is let in beside the writer.
    EXPECT_EQ(TryOpen(u"shared.txt", kMacPermissionReadWrite, reference), kMacFileBusy);
    // Offering to share is not enough: the first writer did not agree to share, and its terms hold
    // as well.
    EXPECT_EQ(TryOpen(u"shared.txt", kMacPermissionSharedWrite, reference), kMacFileBusy);
    MacFileRefNum reader = Open(u"shared.txt", kMacPermissionRead);
    // The open file cannot be deleted, replaced or opened for writing by the run-time.
    EXPECT_EQ(MacFileDelete(Win(u"shared.txt").c_str()), kMacFileBusy);
    WriteBytes("new.txt", "new");
    // 1 is kMoveNotPermitted, the value for files in use, as against 13 for read-only ones.
    EXPECT_EQ(MacFileMove(Win(u"new.txt").c_str(), Win(u"shared.txt").c_str()), 1);
    int descriptor = -1;
    // OpenFileDescriptor gives back an errno value and not a layer status, so EACCES is the answer
    // for the same conflict.
    EXPECT_EQ(OpenFileDescriptor(Win(u"shared.txt").c_str(), _O_RDWR, &descriptor), EACCES);
    EXPECT_EQ(MacFileClose(reader), kMacNoError);
    EXPECT_EQ(MacFileClose(writer), kMacNoError);
    EXPECT_EQ(ReadBytes("shared.txt"), "shared");

    // Writers that share writing may work side by side.
    MacFileRefNum first = Open(u"shared.txt", kMacPermissionSharedWrite);
    MacFileRefNum second = Open(u"shared.txt", kMacPermissionSharedWrite);
    EXPECT_EQ(MacFileWrite(first, kMacFromStart, 0, 1, "S", nullptr), kMacNoError);
    EXPECT_EQ(MacFileWrite(second, kMacFromStart, 1, 1, "H", nullptr), kMacNoError);
    EXPECT_EQ(MacFileClose(first), kMacNoError);
    EXPECT_EQ(MacFileClose(second), kMacNoError);
    EXPECT_EQ(ReadBytes("shared.txt"), "SHared");
}

TEST_F(MacFilesTest, RunTimeDescriptorsDenyOtherWriters) {
    int descriptor = -1;
    EXPECT_EQ(OpenFileDescriptor(Win(u"log.txt").c_str(), _O_CREAT | _O_RDWR, &descriptor), 0);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(_write(descriptor, "log", 3), 3);
    MacFileRefNum reference = 0;
    // The conflict works in this direction too: a descriptor from the run-time keeps the layer's
    // writers out, while a reader gets in.
    EXPECT_EQ(TryOpen(u"log.txt", kMacPermissionWrite, reference), kMacFileBusy);
    MacFileRefNum reader = Open(u"log.txt", kMacPermissionRead);
    EXPECT_EQ(MacFileClose(reader), kMacNoError);
    EXPECT_EQ(_close(descriptor), 0);
    EXPECT_EQ(ReadBytes("log.txt"), "log");
    // With _O_EXCL an existing file is an error; without it the earlier call would simply have
    // opened the file.
    EXPECT_EQ(OpenFileDescriptor(Win(u"log.txt").c_str(), _O_CREAT | _O_EXCL | _O_RDWR, &descriptor), EEXIST);
    EXPECT_EQ(OpenFileDescriptor(Win(u"none\\log.txt").c_str(), _O_RDONLY, &descriptor), ENOENT);
}

TEST_F(MacFilesTest, PathsUsersGiveAreOpenedThroughShortcuts) {
    WriteBytes("real/data.txt", "real");
    MakeShortcut(Posix("real/data.txt"), "link.txt");
    MakeShortcut(Posix("real/data.txt"), "x.lnk");
    // The second name is x, though only x.lnk exists: the layer adds the ending of a shortcut when
    // the plain name is missing. Both names lead to the same file, and each appends one mark.
    for (const char16_t* name : {u"link.txt", u"x"}) {
        MacFileRefNum file = Open(name, kMacPermissionReadWrite);
        EXPECT_EQ(MacFileWrite(file, kMacFromEnd, 0, 1, "!", nullptr), kMacNoError);
        EXPECT_EQ(MacFileClose(file), kMacNoError);
    }
    EXPECT_EQ(ReadBytes("real/data.txt"), "real!!");
}

// Deleting acts on exactly the item named: never on what a shortcut points to.
TEST_F(MacFilesTest, DeletingAShortcutLeavesItsTarget) {
    WriteBytes("real/data.txt", "precious");
    MakeShortcut(Posix("real/data.txt"), "link.txt");
    MakeShortcut(Posix("real/data.txt"), "x.lnk");

    // The shortcut itself goes and the target keeps its bytes, although opening the same name
    // would have led to the target.
    EXPECT_EQ(MacFileDelete(Win(u"link.txt").c_str()), kMacNoError);
    EXPECT_FALSE(Exists("link.txt"));
    EXPECT_EQ(ReadBytes("real/data.txt"), "precious");

    // A missing x beside its shortcut x.lnk: nothing to delete.
    EXPECT_EQ(MacFileDelete(Win(u"x").c_str()), kMacFileNotFound);
    EXPECT_TRUE(Exists("x.lnk"));
    EXPECT_EQ(ReadBytes("real/data.txt"), "precious");
    EXPECT_EQ(MacFileDelete(Win(u"x.lnk").c_str()), kMacNoError);
    EXPECT_FALSE(Exists("x.lnk"));
    EXPECT_EQ(ReadBytes("real/data.txt"), "precious");

    // A shortcut whose target is gone is deleted like any file.
    MakeShortcut(Posix("gone.txt"), "dangling");
    // The target does not exist, so this would report a missing file if the delete looked through
    // the shortcut.
    EXPECT_EQ(MacFileDelete(Win(u"dangling").c_str()), kMacNoError);
    EXPECT_FALSE(Exists("dangling"));
}

TEST_F(MacFilesTest, CreateDeleteAndMove) {
    EXPECT_EQ(MacFileCreate(Win(u"new.txt").c_str()), kMacNoError);
    EXPECT_TRUE(Exists("new.txt"));
    EXPECT_EQ(ReadBytes("new.txt"), "");
    // Creating does not empty or replace what is there; it refuses with a duplicate name.
    EXPECT_EQ(MacFileCreate(Win(u"new.txt").c_str()), kMacDuplicateName);
    // A missing parent folder gives the same status as a missing file, and the folder is not made
    // on the way.
    EXPECT_EQ(MacFileCreate(Win(u"none\\new.txt").c_str()), kMacFileNotFound);
    EXPECT_EQ(MacFileCreate(nullptr), kMacBadParameter);

    WriteBytes("old.txt", "old");
    EXPECT_EQ(MacFileMove(Win(u"old.txt").c_str(), Win(u"new.txt").c_str()), kMacNoError);  // replaces
    EXPECT_FALSE(Exists("old.txt"));
    EXPECT_EQ(ReadBytes("new.txt"), "old");
    MakeFolder("sub");
    EXPECT_EQ(MacFileMove(Win(u"new.txt").c_str(), Win(u"sub\\moved.txt").c_str()), kMacNoError);
    EXPECT_EQ(ReadBytes("sub/moved.txt"), "old");
    // A missing source is not among the errors that moves turn into errno values, so it keeps its
    // ordinary status.
    EXPECT_EQ(MacFileMove(Win(u"missing.txt").c_str(), Win(u"x.txt").c_str()), kMacFileNotFound);
    // Windows names may not contain a vertical bar. The bad name comes back as 38,
    // kMoveNameTooLong, because moves put invalid and overlong names in one group.
    EXPECT_EQ(MacFileMove(Win(u"sub\\moved.txt").c_str(), Win(u"a|b").c_str()), 38);
    EXPECT_EQ(MacFileMove(nullptr, Win(u"x").c_str()), kMacBadParameter);

    EXPECT_EQ(MacFileDelete(Win(u"sub\\moved.txt").c_str()), kMacNoError);
    EXPECT_FALSE(Exists("sub/moved.txt"));
    EXPECT_EQ(MacFileDelete(Win(u"sub\\moved.txt").c_str()), kMacFileNotFound);
    // MacFileDelete does not remove folders, not even this empty one, and reports them as busy.
    EXPECT_EQ(MacFileDelete(Win(u"sub").c_str()), kMacFileBusy);
    EXPECT_EQ(MacFileDelete(nullptr), kMacBadParameter);
}

TEST_F(MacFilesTest, CreationTimesSetAndReadBack) {
    EXPECT_EQ(MacFileCreate(Win(u"dated.txt").c_str()), kMacNoError);
    uint64_t creation = 0, modification = 0;
    EXPECT_EQ(MacFileGetDates(Win(u"dated.txt").c_str(), &creation, &modification), kMacNoError);
    // The clock is read after the file was made, so the creation time cannot lie after it.
    uint64_t now = CurrentFileTimeTicks();
    EXPECT_LE(creation, now);
    // Times count in ticks of 100 nanoseconds, 10,000,000 to a second, so this allows 600 seconds,
    // or ten minutes.
    EXPECT_GT(creation, now - 600 * 10000000ull);

    // 2001-02-03 04:05:06 UTC and 2010-01-01 00:00:00 UTC.
    const uint64_t kCreation = 126256467060000000ull;
    const uint64_t kModification = 129067776000000000ull;
    EXPECT_EQ(MacFileSetDates(Win(u"dated.txt").c_str(), &kCreation, &kModification), kMacNoError);
    EXPECT_EQ(MacFileGetDates(Win(u"dated.txt").c_str(), &creation, &modification), kMacNoError);
    EXPECT_EQ(creation, kCreation);
    EXPECT_EQ(modification, kModification);
    // The modification time is the file's own, as other programs see it.
    auto written = fs::last_write_time(Posix("dated.txt"));
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch());
    // Seconds since 1970 for the start of 2010. Ticks count from 1601, which is 11,644,473,600
    // seconds earlier: the two add up to 12,906,777,600, the value of kModification without its
    // last seven digits.
    EXPECT_EQ(seconds.count(), 1262304000);

    // One time alone, and a path through a shortcut.
    MakeShortcut(Posix("dated.txt"), "dated-link");
    // One second later than the first creation time, so that a call without effect would be
    // noticed.
    const uint64_t kLater = kCreation + 10000000;
    // A null pointer leaves that time alone: the modification time is still the old one further
    // down. The link's name is given, and the change shows on the file it points to.
    EXPECT_EQ(MacFileSetDates(Win(u"dated-link").c_str(), &kLater, nullptr), kMacNoError);
    EXPECT_EQ(MacFileGetDates(Win(u"dated.txt").c_str(), &creation, nullptr), kMacNoError);
    EXPECT_EQ(creation, kLater);
    EXPECT_EQ(MacFileGetDates(Win(u"dated.txt").c_str(), nullptr, &modification), kMacNoError);
    EXPECT_EQ(modification, kModification);

    // With nothing to set the call succeeds, but the file must still be there, as the next
    // expectation shows.
    EXPECT_EQ(MacFileSetDates(Win(u"dated.txt").c_str(), nullptr, nullptr), kMacNoError);
    EXPECT_EQ(MacFileSetDates(Win(u"missing.txt").c_str(), nullptr, nullptr), kMacFileNotFound);
    EXPECT_EQ(MacFileGetDates(Win(u"missing.txt").c_str(), &creation, &modification), kMacFileNotFound);

    // A folder has times too.
    MakeFolder("folder");
    EXPECT_EQ(MacFileSetDates(Win(u"folder").c_str(), &kCreation, nullptr), kMacNoError);
    EXPECT_EQ(MacFileGetDates(Win(u"folder").c_str(), &creation, nullptr), kMacNoError);
    EXPECT_EQ(creation, kCreation);
}

TEST_F(MacFilesTest, TemporaryFilesAreNewAndUnique) {
    MacPath first, second;
    // The same name is asked for twice, so that the paths can differ only by what the layer adds.
    EXPECT_EQ(MacCreateTempFileName(first.data(), "snapshot.x"), kMacNoError);
    EXPECT_EQ(MacCreateTempFileName(second.data(), "snapshot.x"), kMacNoError);
    EXPECT_NE(first.str(), second.str());
    std::u16string folder = Win(u"tmp\\");
    for (const MacPath& path : {first, second}) {
        std::u16string text = path.str();
        // Three characters of the given name are kept, sna from snapshot.x, and the ending becomes
        // .tmp.
        ASSERT_TRUE(text.starts_with(folder + u"sna"));
        EXPECT_TRUE(text.ends_with(u".tmp"));
        std::string posix;
        ASSERT_EQ(WinPathToPosix(text, posix), 0u);
        // The call makes an empty file and does not just think up a name. That holds the name, so
        // a second call cannot be given it as well.
        EXPECT_TRUE(fs::is_regular_file(posix));
        EXPECT_EQ(fs::file_size(posix), 0u);
    }
    EXPECT_EQ(MacCreateTempFileName(nullptr, "x"), kMacBadParameter);
    fs::remove_all(Posix("tmp"));
    // The temporary folder is not made again when it is gone; the call fails.
    EXPECT_EQ(MacCreateTempFileName(first.data(), "x"), kMacFileNotFound);
}

TEST_F(MacFilesTest, SpecialFolders) {
    struct Case {
        uint16_t domain;
        uint32_t type;
        bool create;
        MacStatus status;
        std::u16string expected;  // below the drive
    };
    // The order of the rows matters. Documents is first asked for without creating and must be
    // missing, and the next row creates it; the other way round the first would find it. The
    // current user's folder accepts the unknown domain 0x8000, whereas the preferences refuse it.
    // Some folders coincide: home\.config serves both the user's application support and the
    // network's preferences.
    const Case cases[] = {
        {kMacUserDomain, kMacCurrentUserFolder, false, 0, u"home"},
        {kMacNetworkDomain, kMacCurrentUserFolder, false, 0, u"home"},
        {0x8000, kMacCurrentUserFolder, false, 0, u"home"},
        {kMacUserDomain, kMacTemporaryFolder, false, 0, u"tmp"},
        {kMacLocalDomain, kMacTemporaryFolder, false, kMacNoSuchVolume, u""},
        {kMacUserDomain, kMacDocumentsFolder, false, kMacFileNotFound, u""},
        {kMacUserDomain, kMacDocumentsFolder, true, 0, u"home\\Documents"},
        {kMacLocalDomain, kMacDocumentsFolder, true, 0, u"share\\Public\\Documents"},
        {kMacNetworkDomain, kMacDocumentsFolder, true, kMacNoSuchVolume, u""},
        {kMacUserDomain, kMacApplicationSupportFolder, true, 0, u"home\\.config"},
        {kMacLocalDomain, kMacApplicationSupportFolder, true, 0, u"home\\.local\\share"},
        {kMacNetworkDomain, kMacApplicationSupportFolder, true, kMacNoSuchVolume, u""},
        {kMacUserDomain, kMacPreferencesFolder, true, 0, u"home\\.local\\share"},
        {kMacLocalDomain, kMacPreferencesFolder, true, 0, u"etc\\xdg"},
        {kMacNetworkDomain, kMacPreferencesFolder, true, 0, u"home\\.config"},
        {0x8000, kMacPreferencesFolder, true, kMacNoSuchVolume, u""},
        {kMacUserDomain, kMacDesktopFolder, true, 0, u"home\\Desktop"},
        {kMacLocalDomain, kMacDesktopFolder, true, 0, u"share\\Public\\Desktop"},
        {kMacUserDomain, kMacDownloadsFolder, true, 0, u"home\\Downloads"},
        {kMacLocalDomain, kMacDownloadsFolder, true, 0, u"share\\Public\\Downloads"},
        {kMacUserDomain, MacFourCharCode("xxxx"), true, kMacFolderNotFound, u""},
        {kMacLocalDomain, MacFourCharCode("xxxx"), true, kMacFolderNotFound, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.domain << " " << c.type << " " << c.create);
        MacPath path;
        EXPECT_EQ(FindSpecialFolder(c.domain, c.type, c.create, path.data()), c.status);
        // The path is looked at only on success. Checking that it is a folder shows that asking
        // for creation really made it.
        if (c.status == 0) {
            EXPECT_EQ(path.str(), Win(c.expected));
            EXPECT_TRUE(IsFolder(path.data()));
        }
    }
    EXPECT_EQ(FindSpecialFolder(kMacUserDomain, kMacCurrentUserFolder, false, nullptr), kMacBadParameter);
}

TEST_F(MacFilesTest, PathQuestionsAndFileTypes) {
    WriteBytes("pics/a.JPG", "");
    EXPECT_TRUE(PathExists(Win(u"pics\\a.JPG").c_str()));
    EXPECT_TRUE(PathExists(Win(u"pics").c_str()));
    EXPECT_FALSE(PathExists(Win(u"pics\\b.jpg").c_str()));
    EXPECT_FALSE(PathExists(nullptr));
    EXPECT_TRUE(IsFolder(Win(u"pics").c_str()));
    EXPECT_FALSE(IsFolder(Win(u"pics\\a.JPG").c_str()));
    EXPECT_FALSE(IsFolder(nullptr));
    EXPECT_TRUE(IsPathSet(u"x"));
    EXPECT_FALSE(IsPathSet(u""));
    EXPECT_FALSE(IsPathSet(nullptr));

    // The type comes from the ending, and the case of the letters does not matter.
    EXPECT_EQ(GetFileTypeOfPath(u"S:\\pics\\a.JPG"), MacFourCharCode("JPEG"));
    // Nothing is looked up on disk: this file does not exist, its path has a forward slash, and it
    // still gets a type.
    EXPECT_EQ(GetFileTypeOfPath(u"missing/b.tiff"), MacFourCharCode("TIFF"));
    EXPECT_EQ(GetFileTypeOfPath(u"logo.png"), MacFourCharCode("PNGf"));
    // 0 means no type, whether the name has no ending, an unknown one, or is empty.
    EXPECT_EQ(GetFileTypeOfPath(u"notes"), 0u);
    EXPECT_EQ(GetFileTypeOfPath(u"a.unknown"), 0u);
    EXPECT_EQ(GetFileTypeOfPath(u""), 0u);
}

TEST_F(MacFilesTest, FaultInjectorFailsChosenCalls) {
    WriteBytes("data.bin", "0123456789");
    WriteBytes("other.bin", "other");
    {
        ZuFileFaultInjector faults;
        // Calls are numbered from 1, separately for each operation, so the first open passes and
        // the second fails.
        faults.FailNth(ZuFileOperation::kOpen, 2, kMacVolumeOffLine);
        faults.FailNth(ZuFileOperation::kRead, 1, kMacIOError);
        faults.FailNth(ZuFileOperation::kWrite, 2, kMacDiskFull);
        faults.FailNth(ZuFileOperation::kSetEOF, 1, kMacWriteProtected);
        // A failed rename hands its value straight to the caller of MacFileMove, so the plan gives
        // an errno number here: 28 is kMoveNoSpace.
        faults.FailNth(ZuFileOperation::kRename, 1, 28);
        faults.FailNth(ZuFileOperation::kDelete, 1, kMacFileBusy);

        MacFileRefNum file = Open(u"data.bin", kMacPermissionReadWrite);
        MacFileRefNum second = 0;
        EXPECT_EQ(TryOpen(u"data.bin", kMacPermissionRead, second), kMacVolumeOffLine);
        // The failed open must give back its slot, or a few such failures would fill the table.
        EXPECT_EQ(MacOpenFileCount(), 1u);

        char buffer[4] = {};
        int32_t count = -1;
        EXPECT_EQ(MacFileRead(file, kMacFromStart, 0, 4, buffer, &count), kMacIOError);
        EXPECT_EQ(count, 0);
        // A planned failure strikes once. The same read works when it is tried again, and the
        // bytes are those from the start of the file.
        EXPECT_EQ(MacFileRead(file, kMacFromStart, 0, 4, buffer, &count), kMacNoError);
        EXPECT_EQ(std::string(buffer, 4), "0123");

        EXPECT_EQ(MacFileWrite(file, kMacFromStart, 0, 2, "ab", &count), kMacNoError);
        EXPECT_EQ(MacFileWrite(file, kMacFromStart, 2, 2, "cd", &count), kMacDiskFull);
        EXPECT_EQ(count, 0);
        // The first write went through and the failed one left bytes 2 and 3 as they were.
        EXPECT_EQ(ReadBytes("data.bin"), "ab23456789");
        EXPECT_EQ(MacFileWrite(file, kMacFromStart, 2, 2, "cd", &count), kMacNoError);

        EXPECT_EQ(MacFileSetEOF(file, kMacFromStart, 0), kMacWriteProtected);
        EXPECT_EQ(ReadBytes("data.bin"), "abcd456789");
        EXPECT_EQ(MacFileClose(file), kMacNoError);

        EXPECT_EQ(MacFileMove(Win(u"other.bin").c_str(), Win(u"data.bin").c_str()), 28);
        EXPECT_EQ(MacFileDelete(Win(u"other.bin").c_str()), kMacFileBusy);
        EXPECT_EQ(ReadBytes("data.bin"), "abcd456789");
        EXPECT_EQ(ReadBytes("other.bin"), "other");

        // Failed calls are counted along with those that worked, which gives three writes. Reading
        // the file through the fixture in between adds nothing to the opens and reads.
        EXPECT_EQ(faults.Count(ZuFileOperation::kOpen), 2);
        EXPECT_EQ(faults.Count(ZuFileOperation::kRead), 2);
        EXPECT_EQ(faults.Count(ZuFileOperation::kWrite), 3);
        EXPECT_EQ(faults.Count(ZuFileOperation::kSetEOF), 1);
        EXPECT_EQ(faults.Count(ZuFileOperation::kRename), 1);
        EXPECT_EQ(faults.Count(ZuFileOperation::kDelete), 1);
    }
    // Gone with its injector.
    EXPECT_EQ(MacFileDelete(Win(u"other.bin").c_str()), kMacNoError);
}

TEST_F(MacFilesTest, FaultInjectorsNest) {
    WriteBytes("a.txt", "a");
    ZuFileFaultInjector outer;
    outer.FailNth(ZuFileOperation::kDelete, 2, kMacFileLocked);
    {
        ZuFileFaultInjector inner;
        inner.FailNth(ZuFileOperation::kDelete, 1, kMacVolumeOffLine);
        // The innermost injector takes the call. The outer one does not even count it, so its own
        // numbering is not shifted by what happens inside the inner scope.
        EXPECT_EQ(MacFileDelete(Win(u"a.txt").c_str()), kMacVolumeOffLine);
        EXPECT_EQ(outer.Count(ZuFileOperation::kDelete), 0);
    }
    // Outside the inner scope the outer injector counts again. This delete fails by itself, for
    // lack of a file, but is still its first, which makes the next one the second and the one to
    // fail.
    EXPECT_EQ(MacFileDelete(Win(u"missing.txt").c_str()), kMacFileNotFound);
    EXPECT_EQ(MacFileDelete(Win(u"a.txt").c_str()), kMacFileLocked);
    EXPECT_EQ(outer.Count(ZuFileOperation::kDelete), 2);
    EXPECT_TRUE(Exists("a.txt"));
}

// A write that the system takes only in part is reported as a failure, with the count that
// was written.
TEST_F(MacFilesTest, ShortWritesAreFailures) {
    WriteBytes("out.bin", "");
    MacFileRefNum file = Open(u"out.bin", kMacPermissionWrite);
    ZuFileFaultInjector faults;
    // The first write stops after 3 bytes. The status says the disk is full, and the count tells
    // the caller where to go on.
    faults.StopNthWriteShort(1, 3);
    int32_t count = -1;
    EXPECT_EQ(MacFileWrite(file, kMacFromStart, 0, 10, "0123456789", &count), kMacDiskFull);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ReadBytes("out.bin"), "012");
    // The end now lies at 3, so the remaining 7 bytes complete the text without a gap or an
    // overlap.
    EXPECT_EQ(MacFileWrite(file, kMacFromEnd, 0, 7, "3456789", &count), kMacNoError);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(MacFileClose(file), kMacNoError);
    EXPECT_EQ(ReadBytes("out.bin"), "0123456789");
}

TEST_F(MacFilesTest, AFullDeviceIsADiskFull) {
    // Linux offers this device, which accepts being opened and refuses each write for lack of
    // space. Where it does not exist there is nothing to test with.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    MapDrive(u'D', "/dev");
    MacFileRefNum file = 0;
    ASSERT_EQ(MacFileOpen(u"D:\\full", kMacPermissionWrite, &file), kMacNoError);
    int32_t count = -1;
    EXPECT_EQ(MacFileWrite(file, kMacFromStart, 0, 4, "data", &count), kMacDiskFull);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(MacFileClose(file), kMacNoError);
}

// A file-size limit makes the kernel take part of a write and refuse the rest.
TEST_F(MacFilesTest, AWriteStoppedByTheFileSizeLimitReportsWhatItWrote) {
    WriteBytes("limited.bin", std::string(100, 'a'));
    MacFileRefNum file = Open(u"limited.bin", kMacPermissionWrite);
    // The block must be larger than the room under the limit, so that one write is split between
    // what fits and what does not.
    std::string block(8192, 'x');
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write return with an error instead.
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    int32_t count = -1;
    MacStatus status = MacFileWrite(file, kMacFromEnd, 0, static_cast<int32_t>(block.size()), block.data(), &count);
    // The limit and the handler are put back before anything is checked: they hold for the whole
    // process, and a test report written to a file would run into them as well.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    // The refusal is EFBIG, which has no status of its own and so arrives as an I/O error.
    EXPECT_EQ(status, kMacIOError);
    // The file held 100 bytes and could grow to 4096, so 3996 of the 8192 were written.
    EXPECT_EQ(count, 4096 - 100);
    EXPECT_EQ(MacFileClose(file), kMacNoError);
    EXPECT_EQ(fs::file_size(Posix("limited.bin")), 4096u);
}

// A new file made and opened in one step: never an item that is there already, not even a
// link whose target is missing, and nothing made through such a link.
TEST_F(MacFilesTest, CreateAndOpenMakesOnlyNewFiles) {
    MacFileRefNum file = 0;
    ASSERT_EQ(MacFileCreateAndOpen(Win(u"new.bin").c_str(), &file), kMacNoError);
    EXPECT_EQ(MacFileWrite(file, kMacAtCurrent, 0, 3, "new", nullptr), kMacNoError);
    char buffer[3] = {};
    // The reference allows reading as well as writing, so what was just written can be read back
    // before the file is closed.
    EXPECT_EQ(MacFileRead(file, kMacFromStart, 0, 3, buffer, nullptr), kMacNoError);
    EXPECT_EQ(std::string(buffer, 3), "new");
    MacFileRefNum second = 0;
    EXPECT_EQ(MacFileCreateAndOpen(Win(u"new.bin").c_str(), &second), kMacDuplicateName);
    EXPECT_EQ(MacFileClose(file), kMacNoError);
    EXPECT_EQ(ReadBytes("new.bin"), "new");

    MakeShortcut(Posix("gone.bin"), "dangling.bin");
    EXPECT_EQ(MacFileCreateAndOpen(Win(u"dangling.bin").c_str(), &file), kMacDuplicateName);
    // The refusal alone would not prove enough: the file must not have been made at the link's
    // target either.
    EXPECT_FALSE(Exists("gone.bin"));
    EXPECT_EQ(MacFileCreateAndOpen(Win(u"none\\new.bin").c_str(), &file), kMacFileNotFound);
    EXPECT_EQ(MacFileCreateAndOpen(nullptr, &file), kMacBadParameter);
    // None of the refused calls may keep a slot, and the one file that was opened has been closed.
    EXPECT_EQ(MacOpenFileCount(), 0u);
}

// Flushes and creations that open are calls the injector counts and fails; creating files
// without opening them and setting their dates are not.
TEST_F(MacFilesTest, FaultInjectorFailsFlushesAndCreations) {
    ZuFileFaultInjector faults;
    faults.FailNth(ZuFileOperation::kOpen, 1, kMacDiskFull);
    faults.FailNth(ZuFileOperation::kFlush, 1, kMacIOError);
    MacFileRefNum file = 0;
    EXPECT_EQ(MacFileCreateAndOpen(Win(u"a.bin").c_str(), &file), kMacDiskFull);
    // The planned failure comes before anything is made on disk, so the same name is still free
    // for the second try.
    EXPECT_FALSE(Exists("a.bin"));
    ASSERT_EQ(MacFileCreateAndOpen(Win(u"a.bin").c_str(), &file), kMacNoError);
    EXPECT_EQ(MacFileFlush(file), kMacIOError);
    // The first flush failed as planned, and the reference is still good: another flush and the
    // close both succeed.
    EXPECT_EQ(MacFileFlush(file), kMacNoError);
    EXPECT_EQ(MacFileClose(file), kMacNoError);
    EXPECT_EQ(MacFileCreate(Win(u"b.bin").c_str()), kMacNoError);
    const uint64_t time = 130000000000000000;
    EXPECT_EQ(MacFileSetDates(Win(u"b.bin").c_str(), &time, &time), kMacNoError);
    // Both openings are from MacFileCreateAndOpen, the failed one included. Making b.bin and
    // dating it in between has not raised the number.
    EXPECT_EQ(faults.Count(ZuFileOperation::kOpen), 2);
    EXPECT_EQ(faults.Count(ZuFileOperation::kFlush), 2);
}

// The injector's plan is the host's: calls of the Windows stand-in made outside the file layer
// count in it and fail with the errno value nearest the chosen status.
TEST_F(MacFilesTest, InjectedFaultsReachTheHostsOwnFileCalls) {
    WriteBytes("a.bin", "a");
    ZuFileFaultInjector faults;
    faults.FailNth(ZuFileOperation::kDelete, 1, kMacFileBusy);
    // The opening by MacFileOpen is the first and the direct CreateFileW the second, so both kinds
    // of call share one count.
    faults.FailNth(ZuFileOperation::kOpen, 2, kMacDiskFull);
    EXPECT_FALSE(DeleteFileW(Win(u"a.bin").c_str()));
    // Code that calls Windows directly sees no layer status. kMacFileBusy has become EACCES and
    // then the Win32 error that belongs to it.
    EXPECT_EQ(GetLastError(), Win32ErrorFromErrno(EACCES));
    MacFileRefNum file = 0;
    ASSERT_EQ(MacFileOpen(Win(u"a.bin").c_str(), kMacPermissionRead, &file), kMacNoError);
    EXPECT_EQ(CreateFileW(Win(u"b.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    // Here the planned status comes back as the matching Windows error, and as no file was made,
    // b.bin is absent at the end.
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(MacFileClose(file), kMacNoError);
    EXPECT_EQ(faults.Count(ZuFileOperation::kDelete), 1);
    EXPECT_EQ(faults.Count(ZuFileOperation::kOpen), 2);
    EXPECT_TRUE(Exists("a.bin"));
    EXPECT_FALSE(Exists("b.bin"));
}

}  // namespace
