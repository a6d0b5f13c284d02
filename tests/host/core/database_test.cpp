// Databases and document files: UIDs and the dirty flag, save and reopen, images of
// implementations that are not registered, damaged files, undo and redo over objects still
// stored as the file gave them, UIDs far apart, what is not a document's file, and the new
// files of saves killed midway.
#include "host/core/database.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/file_faults.h"
#include "host/testing/document_file_bytes.h"
#include "tests/host/core/model_fixture.h"

namespace {

// The names in a folder.
std::set<std::string> Names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

namespace dfb = document_file_bytes;
using dfb::ReadFile;
using dfb::WriteFile;

// Puts a correct checksum on a file, so the reader's other checks are what refuse it.
std::string WithChecksum(std::string bytes) {
    const std::size_t body = bytes.size() - 4;
    dfb::SetU32(bytes, body, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), body)));
    return bytes;
}

class DataBaseTest : public ModelFixture {
protected:
    // A document with a test item (value 42, text, a list) linked to the document, and data
    // on the workspace through the plug-in's add-in; saved to doc.vcd.
    std::filesystem::path SaveSampleDocument() {
        IDataBase* doc = NewDocument("Sample");
        item_ = NewItem(doc);
        EXPECT_TRUE(item_.IsValid());
        EXPECT_EQ(ProcessCommand(SetDataCmd(item_, 42, "forty-two")), kSuccess);
        EXPECT_EQ(ProcessCommand(AppendCmd(item_, 7)), kSuccess);
        InterfacePtr<IDocument> document(doc, doc->GetRootUID());
        const UIDRef workspace = document->GetDocWorkSpace();
        InterfacePtr<ICommand> cmd = SetDataCmd(workspace, 5, "on the workspace");
        InterfacePtr<IIntData> iid(cmd, IIntData::kIID);
        iid->Set(static_cast<int32_t>(kIID_IWORKSPACETESTDATA.Get()));
        EXPECT_EQ(ProcessCommand(cmd), kSuccess);
        const std::filesystem::path file = Sandbox() / "doc.vcd";
        EXPECT_EQ(SaveDocumentAs(doc, file), kSuccess);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(CloseDocument(doc), kSuccess);
        return file;
    }

    void ExpectSampleData(IDataBase* doc) {
        const UIDRef item(doc, item_.GetUID());
        EXPECT_EQ(ValueOf(item), 42);
        EXPECT_EQ(TextOf(item), "forty-two");
        EXPECT_EQ(ListOf(item), std::vector<int32_t>{7});
        InterfacePtr<ITestData> data(item, ITestData::kIID);
        EXPECT_EQ(data->GetLink(), doc->GetRootUID());
        InterfacePtr<IUIDData> owner(item, IUIDData::kIID);
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->GetRef(), UIDRef(doc, doc->GetRootUID()));
        InterfacePtr<IDocument> document(doc, doc->GetRootUID());
        ASSERT_TRUE(document);
        EXPECT_EQ(document->GetName().GetUTF8String(), "Sample");
        InterfacePtr<ITestData> onWorkspace(document->GetDocWorkSpace(), kIID_IWORKSPACETESTDATA);
        ASSERT_TRUE(onWorkspace);
        EXPECT_EQ(onWorkspace->GetValue(), 5);
        EXPECT_EQ(onWorkspace->GetText().GetUTF8String(), "on the workspace");
    }

    UIDRef item_;
};

TEST_F(DataBaseTest, UIDsRootAndDirtyFlag) {
    LoadModel();
    IDataBase* doc = NewDocument();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetClass(doc->GetRootUID()), kDocBoss);
    EXPECT_EQ(doc->NewUID(ClassID(0x7E9FF)), kInvalidUID);  // no such class
    EXPECT_FALSE(doc->DeleteUID(doc->GetRootUID()));
    EXPECT_FALSE(doc->DeleteUID(UID(999)));

    const UIDRef item = NewItem(doc);
    ASSERT_TRUE(item.IsValid());
    EXPECT_TRUE(doc->IsModified());
    InterfacePtr<ITestData> data(item, ITestData::kIID);
    EXPECT_EQ(GetUIDRef(data), item);
    EXPECT_EQ(::GetDataBase(data), doc);
    EXPECT_EQ(::GetClass(data), kTestItemBoss);
    // An object outside any database has neither.
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewTestItemCmdBoss));
    EXPECT_EQ(::GetDataBase(cmd), nullptr);
    EXPECT_EQ(GetUID(cmd), kInvalidUID);
}

TEST_F(DataBaseTest, PersistentDataSurvivesSaveAndReopen) {
    LoadModel();
    const std::filesystem::path file = SaveSampleDocument();
    // In a new host the plug-in loads afresh, so nothing survives in memory.
    RestartHost();
    LoadModel();
    ErrorCode error = kFailure;
    IDataBase* doc = OpenDocument(file, &error);
    ASSERT_EQ(error, kSuccess);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetFile(), file);
    ExpectSampleData(doc);
    // A new object gets a UID the file never used.
    const UIDRef another = NewItem(doc);
    EXPECT_GT(another.GetUID().Get(), item_.GetUID().Get());
}

TEST_F(DataBaseTest, ImagesOfImplementationsNotRegisteredSurviveByteForByte) {
    LoadModel();
    const std::filesystem::path file = SaveSampleDocument();
    const std::string original = ReadFile(file);

    // Without the plug-in its item class and its add-in to the workspace are unknown.
    RestartHost();
    IDataBase* doc = OpenDocument(file);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetClass(item_.GetUID()), kTestItemBoss);
    EXPECT_EQ(doc->Instantiate(item_.GetUID(), ITestData::kIID), nullptr);
    {
        InterfacePtr<IDocument> document(doc, doc->GetRootUID());
        ASSERT_TRUE(document);
        InterfacePtr<IWorkspace> workspace(document->GetDocWorkSpace(), IWorkspace::kIID);
        EXPECT_TRUE(workspace);
    }
    const std::filesystem::path copy = Sandbox() / "copy.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, copy), kSuccess);
    EXPECT_EQ(ReadFile(copy), original);

    RestartHost();
    LoadModel();
    doc = OpenDocument(copy);
    ASSERT_NE(doc, nullptr);
    ExpectSampleData(doc);
}

TEST_F(DataBaseTest, DamagedFilesAreRefusedWithAnError) {
    LoadModel();
    const std::filesystem::path file = SaveSampleDocument();
    const std::string good = ReadFile(file);
    ASSERT_GT(good.size(), 60u);
    const std::optional<dfb::File> parsed = dfb::Parse(good);
    ASSERT_TRUE(parsed);
    ASSERT_GE(parsed->objects.size(), 2u);
    // Where each object record starts.
    std::vector<std::size_t> objectAt;
    for (std::size_t at = 24; const dfb::Object& o : parsed->objects) {
        objectAt.push_back(at);
        at += 12;
        for (const auto& [impl, bytes] : o.images) at += 8 + bytes.size();
    }
    const auto changed = [&](std::size_t at, uint32_t v) {
        std::string bytes = good;
        dfb::SetU32(bytes, at, v);
        return WithChecksum(bytes);
    };
    const UID first(parsed->objects[0].uid);
    const auto twoImages = std::find_if(parsed->objects.begin(), parsed->objects.end(),
                                        [](const dfb::Object& o) { return o.images.size() >= 2; });
    ASSERT_NE(twoImages, parsed->objects.end());
    const std::size_t twoImagesAt = objectAt[static_cast<std::size_t>(twoImages - parsed->objects.begin())];
    const std::size_t secondImageAt = twoImagesAt + 12 + 8 + twoImages->images.begin()->second.size();

    struct Case {
        std::string what;
        std::string bytes;
        DamageAt at;
    };
    std::vector<Case> cases;
    for (std::size_t n = 0; n < good.size(); ++n) {
        // Cut short, the file has no end marker where one should be.
        const DamageAt at = n < 32 ? DamageAt{"file.length", {}, {}, 0} : DamageAt{"file.end-marker", {}, {}, static_cast<int64_t>(n - 8)};
        cases.push_back({"cut at " + std::to_string(n), good.substr(0, n), at});
    }
    std::string flipped = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x10);
    const auto end = static_cast<int64_t>(good.size());
    cases.push_back({"a flipped bit", flipped, {"file.checksum", {}, {}, end - 4}});
    cases.push_back({"extra bytes", good + "x", {"file.end-marker", {}, {}, end + 1 - 8}});
    std::string magic = good;
    magic[1] = 'X';
    cases.push_back({"wrong magic", WithChecksum(magic), {"file.magic", {}, {}, 0}});
    cases.push_back({"unknown version", changed(8, 2), {"file.version", {}, {}, 8}});
    cases.push_back({"object count beyond the file", changed(20, 0x7FFFFFFF), {"file.object-count", {}, {}, 20}});
    cases.push_back({"an object too few", changed(20, static_cast<uint32_t>(parsed->objects.size() - 1)),
                     {"file.left-over", {}, {}, static_cast<int64_t>(objectAt.back())}});
    cases.push_back({"image length beyond the file", changed(24 + 12 + 4, 0xFFFFFFF0), {"file.image-length", first, {}, 24 + 12 + 4}});
    cases.push_back({"image count beyond the file", changed(24 + 8, 0x7FFFFFFF), {"file.image-count", first, {}, 24 + 8}});
    cases.push_back({"images not ascending", changed(secondImageAt, twoImages->images.begin()->first),
                     {"file.image-order", UID(twoImages->uid), {}, static_cast<int64_t>(secondImageAt)}});
    cases.push_back({"root UID not below the next UID", changed(12, 0x7000), {"file.root", {}, {}, 12}});
    std::string rootMissing = changed(16, parsed->nextUID + 10);
    dfb::SetU32(rootMissing, 12, parsed->nextUID + 5);
    cases.push_back({"root among no objects", WithChecksum(rootMissing), {"file.root", {}, {}, 12}});
    cases.push_back({"UID 0", changed(24, 0), {"file.uid", {}, {}, 24}});
    cases.push_back({"UIDs not ascending", changed(objectAt[1], first.Get()),
                     {"file.uid", first, {}, static_cast<int64_t>(objectAt[1])}});

    const std::filesystem::path damaged = Sandbox() / "damaged.vcd";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(damaged, c.bytes);
        ExpectDamageRefused(damaged, c.at);
    }
    EXPECT_EQ(host().GetSession().Documents().size(), 0u);

    ErrorCode error = kSuccess;
    EXPECT_EQ(OpenDocument(Sandbox() / "missing.vcd", &error), nullptr);
    EXPECT_EQ(error, kCannotOpenFileError);
    EXPECT_FALSE(LastOpenDamage().Found()) << "a file that cannot be read is no damage";
    EXPECT_EQ(ErrorUtils::PMGetErrorString(kDamagedFileError).GetUTF8String(),
              "The file is damaged or is not a document.");
}

TEST_F(DataBaseTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    LoadModel();
    const std::filesystem::path file = SaveSampleDocument();
    const std::string before = ReadFile(file);
    IDataBase* doc = OpenDocument(file);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(ProcessCommand(SetDataCmd(UIDRef(doc, item_.GetUID()), 1)), kSuccess);
    EXPECT_TRUE(doc->IsModified());

    EXPECT_EQ(SaveDocumentAs(doc, Sandbox() / "no-such-folder" / "doc.vcd"), kCannotWriteFileError);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetFile(), file);
    // Saving in place replaces the file whole.
    EXPECT_EQ(host().GetSession().SaveDocument(doc), kSuccess);
    EXPECT_NE(ReadFile(file), before);
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(Sandbox())) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1u);
}

// A save in place that fails at any step (the new file not made, a write the disk takes only
// in part, the flush, the close, the rename, each write in turn) leaves the old document byte for byte
// and nothing else beside it; the document stays modified, and once no step fails the save
// replaces the file whole.
TEST_F(DataBaseTest, AFailedSaveInPlaceLeavesTheOldDocumentByteIdentical) {
    LoadModel();
    const std::filesystem::path file = SaveSampleDocument();
    const std::string before = ReadFile(file);
    const std::set<std::string> names = Names(Sandbox());
    IDataBase* doc = OpenDocument(file);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(ProcessCommand(SetDataCmd(UIDRef(doc, item_.GetUID()), 1)), kSuccess);

    auto saveFails = [&](const std::string& what, const std::function<void(FileFaultPlan&)>& faults) {
        SCOPED_TRACE(what);
        FileFaultPlan plan;
        faults(plan);
        EXPECT_EQ(host().GetSession().SaveDocument(doc), kCannotWriteFileError);
        EXPECT_EQ(ReadFile(file), before);
        EXPECT_EQ(Names(Sandbox()), names);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->GetFile(), file);
    };
    const struct {
        const char* what;
        FileFaultOperation operation;
        int error;
    } failures[] = {
        {"the new file not made", FileFaultOperation::kOpen, EACCES},
        {"the flush failing", FileFaultOperation::kFlush, EIO},
        {"the close failing", FileFaultOperation::kClose, EIO},
        {"the rename failing", FileFaultOperation::kRename, EXDEV},
    };
    for (const auto& f : failures)
        saveFails(f.what, [&](FileFaultPlan& plan) { plan.FailNth(f.operation, 1, f.error); });
    for (int32_t bytes : {0, 10}) {
        saveFails("the first write cut short after " + std::to_string(bytes) + " bytes",
                  [&](FileFaultPlan& plan) { plan.StopNthWriteShort(1, bytes); });
    }

    int failedWrites = 0;
    for (int n = 1;; ++n) {
        FileFaultPlan plan;
        plan.FailNth(FileFaultOperation::kWrite, n, ENOSPC);
        const ErrorCode result = host().GetSession().SaveDocument(doc);
        if (plan.Count(FileFaultOperation::kWrite) < n) {
            EXPECT_EQ(result, kSuccess);
            break;
        }
        SCOPED_TRACE("write " + std::to_string(n) + " failing");
        ++failedWrites;
        EXPECT_EQ(result, kCannotWriteFileError);
        EXPECT_EQ(ReadFile(file), before);
        EXPECT_EQ(Names(Sandbox()), names);
    }
    EXPECT_GE(failedWrites, 1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_NE(ReadFile(file), before);
    EXPECT_EQ(Names(Sandbox()), names);
    RestartHost();
    LoadModel();
    doc = OpenDocument(file);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(ValueOf(UIDRef(doc, item_.GetUID())), 1);
}

// A saved document has the permissions of any new file: 0666 less the process's umask.
TEST_F(DataBaseTest, ASavedDocumentHasThePermissionsOfANewFile) {
    LoadModel();
    const mode_t previous = umask(027);
    const std::filesystem::path file = SaveSampleDocument();
    umask(previous);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// An opened document keeps its objects' images as the file gave them until they are made.
// Changes that reach such objects (one made and changed, one deleted without ever being made)
// undo and redo exactly: each state saves to the same bytes whenever it comes back.
TEST_F(DataBaseTest, UndoAndRedoInAnOpenedDocumentComeBackToTheSameBytes) {
    LoadModel();
    IDataBase* doc = NewDocument("Two items");
    const UIDRef first = NewItem(doc), second = NewItem(doc);
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    ASSERT_EQ(ProcessCommand(SetDataCmd(first, 1, "one")), kSuccess);
    ASSERT_EQ(ProcessCommand(SetDataCmd(second, 2, "two")), kSuccess);
    ASSERT_EQ(ProcessCommand(AppendCmd(second, 22)), kSuccess);
    const std::filesystem::path file = Sandbox() / "two.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(CloseDocument(doc), kSuccess);
    const std::string original = ReadFile(file);

    RestartHost();
    LoadModel();
    doc = OpenDocument(file);
    ASSERT_NE(doc, nullptr);
    const UIDRef a(doc, first.GetUID()), b(doc, second.GetUID());
    {
        CmdUtils::SequenceContext sequence;
        ASSERT_EQ(ProcessCommand(SetDataCmd(a, 3, "three")), kSuccess);
        ASSERT_TRUE(doc->DeleteUID(b.GetUID()));
    }
    EXPECT_FALSE(doc->IsValidUID(b.GetUID()));
    const std::filesystem::path copy = Sandbox() / "copy.vcd";
    auto saved = [&] {
        EXPECT_EQ(SaveDocumentAs(doc, copy), kSuccess);
        return ReadFile(copy);
    };
    const std::string changed = saved();
    EXPECT_NE(changed, original);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(Undo(doc), kSuccess);
        EXPECT_TRUE(doc->IsValidUID(b.GetUID()));
        EXPECT_EQ(doc->GetClass(b.GetUID()), kTestItemBoss);
        EXPECT_EQ(saved(), original);
        ASSERT_EQ(Redo(doc), kSuccess);
        EXPECT_FALSE(doc->IsValidUID(b.GetUID()));
        EXPECT_EQ(saved(), changed);
    }
    ASSERT_EQ(Undo(doc), kSuccess);
    // The object brought back reads what the file held, and so writes it again.
    EXPECT_EQ(ValueOf(b), 2);
    EXPECT_EQ(TextOf(b), "two");
    EXPECT_EQ(ListOf(b), std::vector<int32_t>{22});
    EXPECT_EQ(ValueOf(a), 1);
    EXPECT_EQ(saved(), original);
}

// A file may say that its next UID lies far beyond its objects (UIDs are never reused, and a
// UID is 32 bits). Such a file opens, gives new objects UIDs from there, and saves them in
// UID order, so that it opens again the same.
TEST_F(DataBaseTest, AFileWhoseNextUIDIsFarAheadOpensAndSavesInOrder) {
    LoadModel();
    const std::filesystem::path file = SaveSampleDocument();
    std::string far = ReadFile(file);
    constexpr uint32_t kFarUID = 0xFFFFFF00;
    dfb::SetU32(far, 16, kFarUID);
    WriteFile(file, WithChecksum(far));

    RestartHost();
    LoadModel();
    IDataBase* doc = OpenDocument(file);
    ASSERT_NE(doc, nullptr);
    ExpectSampleData(doc);
    const UIDRef added = NewItem(doc);
    ASSERT_EQ(added.GetUID(), UID(kFarUID));
    ASSERT_EQ(ProcessCommand(SetDataCmd(added, 8, "eight")), kSuccess);
    const std::filesystem::path copy = Sandbox() / "copy.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, copy), kSuccess);
    const std::string saved = ReadFile(copy);

    RestartHost();
    LoadModel();
    doc = OpenDocument(copy);
    ASSERT_NE(doc, nullptr);
    ExpectSampleData(doc);
    EXPECT_EQ(ValueOf(UIDRef(doc, UID(kFarUID))), 8);
    EXPECT_EQ(TextOf(UIDRef(doc, UID(kFarUID))), "eight");
    const UIDRef next = NewItem(doc);
    EXPECT_EQ(next.GetUID(), UID(kFarUID + 1));
    ASSERT_EQ(Undo(doc), kSuccess);
    EXPECT_FALSE(doc->IsValidUID(next.GetUID()));
    EXPECT_TRUE(doc->IsValidUID(UID(kFarUID)));
    // The same objects; the next UID stays past the one handed out, which is never reused.
    std::string expected = saved;
    dfb::SetU32(expected, 16, kFarUID + 2);
    ASSERT_EQ(SaveDocumentAs(doc, copy), kSuccess);
    EXPECT_EQ(ReadFile(copy), WithChecksum(expected));
}

// The stored images of an opened document, visited as slices and as maps: the same images
// in UID order, and an implementation once made no longer among them.
TEST_F(DataBaseTest, StoredImagesVisitedAsSlicesAndAsMapsAgree) {
    LoadModel();
    const std::filesystem::path file = SaveSampleDocument();
    RestartHost();
    LoadModel();
    auto* db = dynamic_cast<DataBase*>(OpenDocument(file));
    ASSERT_NE(db, nullptr);

    using Visited = std::vector<std::pair<UID, ImageMap>>;
    auto visit = [db](Visited* maps, Visited* slices) {
        db->VisitStoredImages([maps](UID uid, ClassID, const ImageMap& images) { maps->emplace_back(uid, images); });
        db->VisitStoredImageSlices([slices](UID uid, ClassID, std::span<const StoredImage> images) {
            ImageMap copy;
            for (const StoredImage& image : images) EXPECT_TRUE(copy.emplace(image.impl, std::string(image.bytes)).second);
            slices->emplace_back(uid, std::move(copy));
        });
    };
    Visited maps, slices;
    visit(&maps, &slices);
    EXPECT_EQ(maps, slices);
    ASSERT_EQ(maps.size(), db->UIDs().size());
    for (std::size_t i = 0; i < maps.size(); ++i) EXPECT_EQ(maps[i].first, db->UIDs()[i]);
    auto imagesOf = [&](UID uid) {
        for (const auto& [at, images] : slices)
            if (at == uid) return images;
        return ImageMap();
    };
    ASSERT_EQ(imagesOf(item_.GetUID()).count(kPersistTestDataImpl), 1u);

    EXPECT_EQ(ValueOf(UIDRef(db, item_.GetUID())), 42);
    maps.clear();
    slices.clear();
    visit(&maps, &slices);
    EXPECT_EQ(imagesOf(item_.GetUID()).count(kPersistTestDataImpl), 0u);
    EXPECT_EQ(maps, slices);
}

// Once every object of an opened document is made, every image of its file has been read
// and the file's bytes are let go: the document still saves the same bytes and reads the
// same, and its objects still answer.
TEST_F(DataBaseTest, ADocumentWhoseEveryObjectIsMadeSavesTheSameBytes) {
    LoadModel();
    const std::filesystem::path file = SaveSampleDocument();
    const std::string original = ReadFile(file);
    RestartHost();
    LoadModel();
    auto* db = dynamic_cast<DataBase*>(OpenDocument(file));
    ASSERT_NE(db, nullptr);
    // Only the implementations the file holds images of, so nothing new is saved.
    std::set<std::pair<UID, ImplementationID>> stored;
    db->VisitStoredImageSlices([&stored](UID uid, ClassID, std::span<const StoredImage> images) {
        for (const StoredImage& image : images) stored.emplace(uid, image.impl);
    });
    ASSERT_FALSE(stored.empty());
    for (UID uid : db->UIDs()) {
        InterfacePtr<IPMUnknown> object(db->Instantiate(uid, kIID_IUNKNOWN));
        ASSERT_TRUE(object);
        for (const InterfaceEntry& e : host().Model().InterfacesOf(db->GetClass(uid)))
            if (stored.count({uid, e.impl}) != 0) InterfacePtr<IPMUnknown>(object->QueryInterface(e.iid));
    }
    db->VisitStoredImageSlices([](UID, ClassID, std::span<const StoredImage> images) { EXPECT_TRUE(images.empty()); });
    for (UID uid : db->UIDs()) EXPECT_FALSE(db->CaptureAllImages(uid).empty());
    ExpectSampleData(db);
    const std::filesystem::path copy = Sandbox() / "copy.vcd";
    ASSERT_EQ(SaveDocumentAs(db, copy), kSuccess);
    EXPECT_EQ(ReadFile(copy), original);
}

// Only a file is read as a document: a pipe is refused at once (no writer is waited for), and so
// are a folder and a device that gives bytes without end; a file longer than a document may be
// is refused by its size before a byte is read (a sparse one of 8 GiB here), and the path stays
// as it was. A document whose image is larger than a first read still opens whole.
TEST_F(DataBaseTest, OnlyAFileOfADocumentsSizeIsRead) {
    LoadModel();
    IDataBase* doc = NewDocument("Large");
    const UIDRef item = NewItem(doc);
    const std::string text(100000, 'p');
    ASSERT_EQ(ProcessCommand(SetDataCmd(item, 9, text.c_str())), kSuccess);
    const std::filesystem::path file = Sandbox() / "large.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(CloseDocument(doc), kSuccess);
    ErrorCode error = kFailure;
    doc = OpenDocument(file, &error);
    ASSERT_EQ(error, kSuccess);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(TextOf(UIDRef(doc, item.GetUID())), text);

    const std::filesystem::path pipe = Sandbox() / "pipe.vcd";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Were the open to wait for a writer, this one comes after a while and ends the wait with
    // an empty pipe, so that the test fails instead of hanging.
    std::atomic<bool> answered = false;
    std::thread unblock([&] {
        for (int i = 0; i < 100 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (answered) return;
        const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    });
    error = kSuccess;
    EXPECT_EQ(OpenDocument(pipe, &error), nullptr);
    answered = true;
    unblock.join();
    EXPECT_EQ(error, kNotAFileError);

    const std::filesystem::path sparse = Sandbox() / "sparse.vcd";
    {
        std::ofstream(sparse, std::ios::binary) << "x";
    }
    std::filesystem::resize_file(sparse, std::uintmax_t{8} << 30);
    const struct {
        const char* what;
        std::filesystem::path path;
        ErrorCode error;
    } refused[] = {
        {"a folder", Sandbox(), kNotAFileError},
        {"a device without end", "/dev/zero", kNotAFileError},
        {"a file of 8 GiB", sparse, kFileTooLargeError},
        {"no file", Sandbox() / "missing.vcd", kCannotOpenFileError},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        error = kSuccess;
        EXPECT_EQ(OpenDocument(r.path, &error), nullptr);
        EXPECT_EQ(error, r.error);
        EXPECT_FALSE(LastOpenDamage().Found());
    }
    EXPECT_EQ(std::filesystem::file_size(sparse), std::uintmax_t{8} << 30);
}

}  // namespace

namespace {

// Whether a name is one a save gives its new file beside doc.vcd.
bool IsSaveTemporary(const std::string& name) {
    return name.starts_with("doc.vcd.") && name.ends_with(".tmp") && name.size() == std::string("doc.vcd.").size() + 16 + 4;
}

std::vector<std::string> SaveTemporaries(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : Names(folder))
        if (IsSaveTemporary(name)) found.push_back(name);
    return found;
}

// A process that holds a file locked until it is killed.
pid_t HoldLocked(const std::filesystem::path& file) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(file.c_str(), O_RDWR | O_CREAT, 0600);
        const char done = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
        [[maybe_unused]] const ssize_t n = write(ready[1], &done, 1);
        while (true) pause();
    }
    close(ready[1]);
    char done = 'n';
    if (child < 0 || read(ready[0], &done, 1) != 1 || done != 'y') {
        if (child > 0) kill(child, SIGKILL), waitpid(child, nullptr, 0);
        close(ready[0]);
        return -1;
    }
    close(ready[0]);
    return child;
}

}  // namespace

// A process killed (SIGKILL) while it saves leaves its new file beside the document; the next
// open or save removes it, and keeps what is not ours to remove: a new file a live process still
// holds, other documents' new files, other names.
TEST_F(DataBaseTest, ANewFileLeftByASaveKilledMidwayGoesAtTheNextOpenOrSave) {
    LoadModel();
    IDataBase* doc = NewDocument("Killed");
    const UIDRef item = NewItem(doc);
    // Large enough that a save spends its time writing.
    const std::string text(8 << 20, 'k');
    ASSERT_EQ(ProcessCommand(SetDataCmd(item, 3, text.c_str())), kSuccess);
    const std::filesystem::path file = Sandbox() / "doc.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, file), kSuccess);
    const std::string saved = ReadFile(file);

    // Saves again and again until killed; a kill that came between two saves leaves nothing,
    // so it is tried until one leaves a new file.
    bool leftOne = false;
    for (int attempt = 0; attempt < 50 && !leftOne; ++attempt) {
        const pid_t saver = fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            while (true) {
                if (host().GetSession().SaveDocument(doc) != kSuccess) _exit(1);
            }
        }
        int status = 0;
        bool ended = false;
        while (SaveTemporaries(Sandbox()).empty() && !ended) {
            ended = waitpid(saver, &status, WNOHANG) == saver;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_FALSE(ended) << "the saving process ended by itself";
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt % 5));
        kill(saver, SIGKILL);
        ASSERT_EQ(waitpid(saver, &status, 0), saver);
        ASSERT_TRUE(WIFSIGNALED(status));
        leftOne = !SaveTemporaries(Sandbox()).empty();
    }
    ASSERT_TRUE(leftOne);
    ASSERT_EQ(ReadFile(file), saved);
    const std::vector<std::string> stale = SaveTemporaries(Sandbox());
    ASSERT_EQ(CloseDocument(doc), kSuccess);

    const std::filesystem::path held = Sandbox() / "doc.vcd.00112233445566aa.tmp";
    const pid_t holder = HoldLocked(held);
    ASSERT_GT(holder, 0);
    const std::vector<std::string> others = {"other.vcd.0123456789abcdef.tmp", "doc.vcd.0123456789ABCDEF.tmp",
                                             "doc.vcd.not-ours.tmp", "doc.vcd.0123456789abcdef.tmp.kept"};
    for (const std::string& name : others) WriteFile(Sandbox() / name, "x");

    doc = OpenDocument(file);
    ASSERT_NE(doc, nullptr);
    std::set<std::string> expected = {"doc.vcd", held.filename().string()};
    expected.insert(others.begin(), others.end());
    for (const auto& e : std::filesystem::directory_iterator(Sandbox()))
        if (e.is_directory()) expected.insert(e.path().filename().string());
    EXPECT_EQ(Names(Sandbox()), expected);

    // Once its holder is gone the held one goes at the next save too.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(host().GetSession().SaveDocument(doc), kSuccess);
    expected.erase(held.filename().string());
    EXPECT_EQ(Names(Sandbox()), expected);
    for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(Sandbox() / name)) << name;
}
