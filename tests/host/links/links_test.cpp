// Placing pictures and links on a document of the host fixture: local PNG, JPEG, GIF and other
// files placed at their header's size, imports refused for web URIs, missing files and damaged
// headers, link states as files change or vanish, updating, relinking, embedding that survives
// the file's deletion and a save and load, web locations, the picture-object commands of the
// missing-picture path, undo of every command, damaged records refused on open, and the
// outline's lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/pm_stream.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/files/id_file.h"
#include "host/layout/document_dump.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_item_data.h"
#include "host/links/links.h"
#include "host/links/picture_header.h"
#include "host/links/place.h"
#include "host/testing/document_builder.h"
#include "host/testing/host_fixture.h"
#include "host/win/win_paths.h"
#include "host/testing/document_file_bytes.h"

namespace {

namespace dfb = document_file_bytes;

// Writes the most significant byte first, the order PNG uses for its numbers: 13 becomes 00 00 00
// 0D. Each cast keeps the lowest eight bits of the shifted value.
std::string Big32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Builds only what a header reader needs: the signature in bytes 0 to 7, the IHDR length at 8, its
// name at 12, the width at 16 and the height at 20. There is no image data and the checksums are
// zero, so these files pass only where neither is looked at. Strings with zero bytes are given
// their length, since they would otherwise end at the first zero.
std::string PNG(uint32_t width, uint32_t height) {
    return std::string("\x89PNG\r\n\x1A\n", 8) + Big32(13) + "IHDR" + Big32(width) + Big32(height) +
           std::string("\x08\x02\x00\x00\x00", 5) + Big32(0) + Big32(0) + "IEND" + Big32(0);
}

// SOI, fill bytes, an APP0 segment, a restart marker, a DHT segment, then SOF2.
std::string JPEG(uint16_t width, uint16_t height) {
    // Everything here stands in the way of the frame header, so a reader has to skip it correctly.
    // Segment lengths count their own two bytes: 6 covers "JFIF" and 3 covers a single byte. The
    // restart marker has no length at all. The frame header therefore starts at byte 18.
    std::string j("\xFF\xD8\xFF\xFF\xE0\x00\x06JFIF\xFF\xD0\xFF\xC4\x00\x03\x00", 18);
    // The height comes before the width, both with the high byte first: JPEG(33, 44) writes 00 2C
    // 00 21. The segment length of 11 is the two length bytes, one of precision, four of size, one
    // component count and three bytes for that component.
    j += std::string("\xFF\xC2\x00\x0B\x08", 5) + static_cast<char>(height >> 8) + static_cast<char>(height) +
         static_cast<char>(width >> 8) + static_cast<char>(width) + std::string("\x01\x01\x11\x00", 4);
    return j + "\xFF\xD9";
}

// GIF has the width first and stores the low byte first, the reverse of the other two: GIF(16, 8)
// writes 10 00 08 00 after the six signature characters.
std::string GIF(uint16_t width, uint16_t height) {
    return std::string("GIF89a") + static_cast<char>(width) + static_cast<char>(width >> 8) + static_cast<char>(height) +
           static_cast<char>(height >> 8) + std::string("\x00\x00\x00", 3);
}

// Gives each test an empty picture folder, seen by the host as drive P, and a document with two
// empty graphic frames on one spread. Tests write small files into the folder, place them through
// Place and then read the picture that PictureOf finds in the frame.
class LinksTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        pics_ = Sandbox() / "pics";
        std::filesystem::create_directories(pics_);
        // The tests write through the real folder while the host reads through the drive letter,
        // so both names must lead to the same place.
        MapDrive(u'P', pics_.string());
        db_ = NewDocument("Pictures");
        DocumentBuilder b(db_);
        b.AddLayer("Layer 1");
        const UID spread = b.AddSpread(1);
        // The frame's corner at (10, 20) is not the origin, so a picture placed at the wrong
        // corner, or at the page's origin, is noticed.
        frame_ = b.AddFrame(b.SpreadLayer(spread), PMRect(10, 20, 210, 120), DocumentBuilder::FrameKind::kGraphic);
        other_ = b.AddFrame(b.SpreadLayer(spread), PMRect(300, 20, 400, 120), DocumentBuilder::FrameKind::kGraphic);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the drive was mapped after the base fixture was ready and is
        // removed before the base fixture is taken down.
        UnmapDrive(u'P');
        HostFixture::TearDown();
    }

    void Write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the line-end bytes in the PNG signature as they are, and truncation
        // makes a second write replace the file. The temporary stream closes at the end of the
        // statement, so the file is complete before the host reads it.
        std::ofstream(pics_ / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    static URI Uri(const std::string& text) {
        URI uri;
        uri.SetURI(text);
        return uri;
    }
    // Names a file of the picture folder as a link's URI, while File below names the same file as
    // a path with a backslash.
    static URI Local(const std::string& name) { return Uri("file:P:/" + name); }
    static IDFile File(const std::string& name) { return IDFile(u"P:\\" + std::u16string(PMString(name.c_str()).View())); }
    // Sets a file's modification time to a moment of 2022 and the seconds given.
    static void Touch(const std::string& name, uint64_t seconds) {
        // The time counts in steps of 100 nanoseconds, so a second is 10000000 of them. Setting it
        // outright makes a later version of a file certain to have another time, which two quick
        // writes could not promise.
        ASSERT_TRUE(AFile(File(name)).SetAttribute(AFile::kModificationTime, kBaseTicks + seconds * 10000000));
    }
    static constexpr uint64_t kBaseTicks = 133000000000000000;

    template <class T>
    static InterfacePtr<T> Utils() {
        return InterfacePtr<T>(static_cast<T*>(UtilsBoss::QueryUtils(T::kIID)));
    }
    template <class T>
    InterfacePtr<T> Get(UID uid) const {
        return InterfacePtr<T>(db_, uid);
    }

    // Imports and places a URI into a target in one sequence (one undo step); the global error
    // code is left clear.
    ErrorCode Place(const URI& uri, UID target) {
        // The import and the placing are separate commands; the sequence around them makes them
        // one step, so a test needs a single undo for a placed picture.
        ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
        int16_t flag = -1;
        int32_t count = 0;
        // The import leaves its picture in the document's place buffer and sets the flag, which
        // PlaceItem needs in turn. When it fails, the buffer is not read.
        ErrorCode result = Utils<IImportUtils>()->ImportURI(db_, uri, 0, 0, 0, 0, &flag, &count);
        if (result == kSuccess) {
            InterfacePtr<IPlaceBuffer> buffer(db_, db_->GetRootUID());
            UIDList placed(db_);
            result = Utils<IImportUtils>()->PlaceItem(db_, target, buffer->GetItem(), flag, &placed);
            if (result == kSuccess) {
                EXPECT_EQ(placed.size(), 1u);
            }
        }
        // The sequence has to be ended on failure too, and there is no return before this line
        // that could leave it open. Its result must agree with that of the step that failed.
        const ErrorCode ended = CmdUtils::EndCommandSequence(sequence);
        EXPECT_EQ(ended, result);
        // The global error code outlives the failed command, so it is cleared here to keep it away
        // from the caller's next command. The caller learns of the failure from the result.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return result;
    }
    UID PictureOf(UID frame) const {
        InterfacePtr<IHierarchy> h(db_, frame);
        // Expects exactly one child. An empty frame, or one that kept an old picture beside the
        // new one, gives the invalid UID, so the tests that use it also check that a placement
        // replaces.
        return h && h->GetChildCount() == 1 ? h->GetChildUID(0) : kInvalidUID;
    }
    // Answers -1 for an object without a link interface, the invalid UID of an empty frame
    // included.
    int32_t State(UID picture) const { return Get<ILink>(picture) ? Get<ILink>(picture)->GetState() : -1; }
    InterfacePtr<ILinkResource> ResourceOf(UID picture) const {
        // Goes through the link utilities, so it takes the frame as well as the picture in it.
        return Get<ILinkResource>(Utils<ILinkUtils>()->GetLinkResource(db_, picture));
    }
    std::string Dump() const { return DumpDocument(db_); }

    std::filesystem::path pics_;
    IDataBase* db_ = nullptr;
    UID frame_, other_;
};

TEST_F(LinksTest, LocalPicturesPlaceAtTheirHeadersSizeAtTheFramesTopLeft) {
    struct Case {
        const char* name;
        std::string bytes;
        int32_t width, height;
        uint32_t type;
        const char* format;
    };
    // The first three sizes come from the headers. The TIFF file's content is not looked at, and
    // its picture gets 100 by 100. The capital letters in b.JPG check that the type does not
    // depend on the case of the extension.
    const Case cases[] = {
        {"a.png", PNG(120, 80), 120, 80, kPNGTypeCode, "PNG"},
        {"b.JPG", JPEG(33, 44), 33, 44, kJPEGTypeCode, "JPEG"},
        {"c.gif", GIF(7, 9), 7, 9, kGIFTypeCode, "GIF"},
        {"d.tif", "not read", 100, 100, 0x54494646, "TIFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.bytes);
        ASSERT_EQ(Place(Local(c.name), frame_), kSuccess);
        const UID picture = PictureOf(frame_);
        ASSERT_EQ(db_->GetClass(picture), kPictureItemBoss);
        // One pixel becomes one unit of the picture's own coordinates, starting at its origin.
        EXPECT_EQ(Get<IImageGeometry>(picture)->GetBounds(), PMRect(0, 0, c.width, c.height));
        EXPECT_EQ(static_cast<uint32_t>(Get<IImageAttributes>(picture)->GetFormat()), c.type);
        // The matrix neither scales nor turns. It only moves the picture's origin to (10, 20), the
        // frame's top left corner, even when the picture is much smaller or larger than the frame.
        EXPECT_EQ(Get<ITransform>(picture)->GetInnerToParentMatrix(), PMMatrix(1, 0, 0, 1, 10, 20));
        EXPECT_TRUE(Get<IFrameData>(frame_)->IsGraphicFrame());
        EXPECT_EQ(State(picture), kLinkNormal);
        InterfacePtr<ILinkResource> resource = ResourceOf(frame_);
        ASSERT_TRUE(resource);
        EXPECT_EQ(resource->GetURI(), Local(c.name));
        EXPECT_EQ(resource->GetId().GetUTF8String(), "file");
        EXPECT_EQ(resource->GetFormatName().GetUTF8String(), c.format);
        // Asking the frame for its link answers the picture inside it, since the link is part of
        // the picture.
        EXPECT_EQ(Utils<ILinkUtils>()->GetLink(db_, frame_), picture);
        // Placing takes the picture out of the place buffer. A UID left there would name an object
        // that already has a place in the document.
        EXPECT_EQ(InterfacePtr<IPlaceBuffer>(db_, db_->GetRootUID())->GetItem(), kInvalidUID);
    }
    // Each placement replaced the one before: one picture, four resources.
    UIDList links(db_), resources(db_);
    InterfacePtr<ILinkManager> manager(db_, db_->GetRootUID());
    // Replacing a picture removes its link but not the resource it used. The three older resources
    // stay in the document without users until something releases them.
    manager->GetLinks(&links);
    manager->GetResources(&resources);
    EXPECT_EQ(links.size(), 1u);
    EXPECT_EQ(resources.size(), 4u);
}

TEST_F(LinksTest, PlacingOnAPictureReplacesItInItsFrame) {
    Write("a.png", PNG(10, 10));
    Write("b.gif", GIF(20, 30));
    ASSERT_EQ(Place(Local("a.png"), frame_), kSuccess);
    const UID first = PictureOf(frame_);
    // The target is the picture this time and not its frame. The old picture is deleted, and the
    // new one becomes the only child of the same frame with its own size.
    ASSERT_EQ(Place(Local("b.gif"), first), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(first));
    EXPECT_EQ(Get<IImageGeometry>(PictureOf(frame_))->GetBounds(), PMRect(0, 0, 20, 30));
}

TEST_F(LinksTest, ImportsOfWebURIsMissingFilesAndDamagedHeadersFailAndChangeNothing) {
    std::string badIHDR = PNG(5, 5);
    // Byte 12 is the first letter of IHDR, behind the signature and the chunk's length, so the
    // chunk gets another name while its size stays right.
    badIHDR[12] = 'X';
    std::string scanFirst = JPEG(5, 5);
    // Puts a start-of-scan segment directly behind the first marker. The frame header still
    // follows, but a scan before it means that the size was not given in time.
    scanFirst.insert(2, std::string("\xFF\xDA\x00\x02", 4));
    // The frame header starts at 18, so 22 bytes keep its marker and length and lose the precision
    // and the sizes.
    std::string cutJPEG = JPEG(5, 5).substr(0, 22);
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file
        std::string uri;    // empty: the file's
        ErrorCode error;
    };
    // Web addresses and missing files count as not found, before any format is considered. The
    // short PNG ends after the width, at byte 20. A GIF named .png fails because that extension
    // decides the type, whereas a .tmp file is judged by its content and this one has no known
    // beginning.
    const Case cases[] = {
        {"web", "", "http://example.com/a.png", kFileNotFoundError},
        {"missing", "", "file:P:/none.png", kFileNotFoundError},
        {"unknown.xyz", PNG(5, 5), "", kPictureFormatError},
        {"ihdr.png", badIHDR, "", kPictureFormatError},
        {"zero.png", PNG(0, 5), "", kPictureFormatError},
        {"short.png", PNG(5, 5).substr(0, 20), "", kPictureFormatError},
        {"scan.jpg", scanFirst, "", kPictureFormatError},
        {"cut.jpg", cutJPEG, "", kPictureFormatError},
        {"zero.gif", GIF(0, 3), "", kPictureFormatError},
        {"gif-as.png", GIF(3, 3), "", kPictureFormatError},
        {"text.tmp", "not a picture", "", kPictureFormatError},
    };
    Write("a.png", PNG(4, 4));
    // A good picture is placed first, so that the dump has a picture, a link and a resource which
    // a failed import could disturb.
    ASSERT_EQ(Place(Local("a.png"), frame_), kSuccess);
    const std::string before = Dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) Write(c.name, c.bytes);
        const URI uri = c.uri.empty() ? Local(c.name) : Uri(c.uri);
        int16_t flag = 0;
        int32_t count = 0;
        // The import is called directly, outside the helper's sequence, because Place would clear
        // the global error code that is checked next.
        EXPECT_EQ(Utils<IImportUtils>()->ImportURI(db_, uri, 0, 0, 0, 0, &flag, &count), c.error);
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), c.error);
        // Cleared after each case, so that the next one's error is its own and not a leftover.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(Dump(), before);
    }
}

// A download kept in one of the host's temporary files (".tmp", no type of its own) is read as
// what its first bytes are.
TEST_F(LinksTest, TemporaryFilesAreTypedByTheirFirstBytes) {
    // The capital .TMP is here for the same reason as b.JPG above: the extension is recognised in
    // either case. The type then comes from the bytes, so the format name differs for each file.
    struct Case {
        const char* name;
        std::string bytes;
        int32_t w, h;
        const char* format;
    };
    const Case cases[] = {
        {"zud1.tmp", PNG(12, 7), 12, 7, "PNG"},
        {"zud2.TMP", GIF(3, 4), 3, 4, "GIF"},
        {"zud3.tmp", JPEG(5, 6), 5, 6, "JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.bytes);
        // Each case gets a new frame beside the fixture's first one, in the same parent, so the
        // pictures of earlier cases stay where they are.
        const UID frame = DocumentBuilder(db_).AddFrame(Get<IHierarchy>(frame_)->GetParentUID(), PMRect(0, 200, 100, 300),
                                                        DocumentBuilder::FrameKind::kGraphic);
        ASSERT_EQ(Place(Local(c.name), frame), kSuccess);
        const UID picture = PictureOf(frame);
        EXPECT_EQ(Get<IImageGeometry>(picture)->GetBounds(), PMRect(0, 0, c.w, c.h));
        EXPECT_EQ(ResourceOf(picture)->GetFormatName().GetUTF8String(), c.format);
        // An update reads it the same way.
        UID updated;
        // The second reading starts from the link's resource instead of an import, and must arrive
        // at the same type and size without help from the extension.
        ASSERT_EQ(Utils<ILinkFacade>()->UpdateLink(UIDRef(db_, picture), 0, 0, &updated), kSuccess);
        EXPECT_EQ(Get<IImageGeometry>(picture)->GetBounds(), PMRect(0, 0, c.w, c.h));
    }
}

TEST_F(LinksTest, LinkStatesFollowTheFileAndAnUpdateTakesItsNewSize) {
    Write("a.png", PNG(10, 10));
    // The time is set before the placement, because the link compares the file with what it
    // recorded when it was placed.
    Touch("a.png", 1000);
    ASSERT_EQ(Place(Local("a.png"), frame_), kSuccess);
    const UID picture = PictureOf(frame_);
    InterfacePtr<ILinkFacade> facade = Utils<ILinkFacade>();
    InterfacePtr<ILinkManager> manager(db_, db_->GetRootUID());
    EXPECT_EQ(State(picture), kLinkNormal);
    EXPECT_FALSE(facade->IsOutOfDate(UIDRef(db_, picture), 0));

    Write("a.png", PNG(40, 30));
    // The later time is what makes the link out of date. Without it the two writes could carry
    // nearly the same time, and the test would depend on the speed of the machine.
    Touch("a.png", 2000);
    EXPECT_EQ(State(picture), kLinkOutOfDate);
    EXPECT_TRUE(facade->IsOutOfDate(UIDRef(db_, picture), 0));
    UID updated;
    ASSERT_EQ(facade->UpdateLink(UIDRef(db_, picture), 0, 0, &updated), kSuccess);
    // The update works on the picture in place: the same UID comes back, so anything that refers
    // to the picture stays valid.
    EXPECT_EQ(updated, picture);
    EXPECT_EQ(State(picture), kLinkNormal);
    EXPECT_EQ(Get<IImageGeometry>(picture)->GetBounds(), PMRect(0, 0, 40, 30));

    // A damaged file fails the update and leaves the picture.
    Write("a.png", "damaged");
    Touch("a.png", 3000);
    // The failed update changes neither the size nor the recorded time. The picture keeps 40 by
    // 30, and its link stays out of date, so a later update can still be tried.
    EXPECT_EQ(facade->UpdateLink(UIDRef(db_, picture), 0, 0, &updated), kPictureFormatError);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_EQ(Get<IImageGeometry>(picture)->GetBounds(), PMRect(0, 0, 40, 30));
    EXPECT_EQ(State(picture), kLinkOutOfDate);

    std::filesystem::remove(pics_ / "a.png");
    EXPECT_EQ(State(picture), kLinkMissing);
    // A file that is gone gives the same error from a check of the resource and from an update,
    // while the state alone reports it without an error.
    EXPECT_EQ(manager->CheckResource(Get<ILink>(picture)->GetResource(), 1), kLinkedFileMissingError);
    EXPECT_EQ(facade->UpdateLink(UIDRef(db_, picture), 0, 0, &updated), kLinkedFileMissingError);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_NE(Dump().find("state=missing"), std::string::npos);
}

TEST_F(LinksTest, RelinkPointsTheLinkAtAnotherFileAndFailsForWhatHasNoResource) {
    Write("a.png", PNG(10, 10));
    Write("b.jpg", JPEG(50, 60));
    ASSERT_EQ(Place(Local("a.png"), frame_), kSuccess);
    const UID picture = PictureOf(frame_);
    InterfacePtr<ILinkFacade> facade = Utils<ILinkFacade>();
    EXPECT_TRUE(facade->CanRelink(UIDRef(db_, picture)));
    const std::string before = Dump();
    // A missing file and a web address are refused with the same error, and the dump shows that
    // neither left a new resource or a changed link behind.
    for (const char* uri : {"file:P:/none.png", "https://example.com/b.jpg"}) {
        SCOPED_TRACE(uri);
        UID out;
        EXPECT_EQ(facade->Relink(UIDRef(db_, picture), Uri(uri), 0, &out), kFileNotFoundError);
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        EXPECT_EQ(Dump(), before);
    }
    UID relinked;
    ASSERT_EQ(facade->Relink(UIDRef(db_, picture), Local("b.jpg"), 0, &relinked), kSuccess);
    // The picture keeps its UID and place in the frame but takes the new file's size, as it does
    // for an update.
    EXPECT_EQ(relinked, picture);
    EXPECT_EQ(ResourceOf(picture)->GetURI(), Local("b.jpg"));
    EXPECT_EQ(Get<IImageGeometry>(picture)->GetBounds(), PMRect(0, 0, 50, 60));
    EXPECT_EQ(State(picture), kLinkNormal);
    // The manager finds the same resource again rather than making another.
    InterfacePtr<ILinkManager> manager(db_, db_->GetRootUID());
    // Asking by URI finds the resource that the relink made, so two links to one file end up with
    // one resource. A web address has none.
    EXPECT_EQ(manager->GetResourceForURI(Local("b.jpg"), 257), Get<ILink>(picture)->GetResource());
    EXPECT_EQ(manager->GetResourceForURI(Uri("http://example.com/b.jpg"), 257), kInvalidUID);
    // One undo returns the link, the size and the new resource together.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
}

TEST_F(LinksTest, AnEmbeddedPictureSurvivesTheFilesDeletionAndASaveAndLoad) {
    const std::string bytes = PNG(24, 12);
    Write("a.png", bytes);
    ASSERT_EQ(Place(Local("a.png"), frame_), kSuccess);
    UID picture = PictureOf(frame_);
    InterfacePtr<ILinkFacade> facade = Utils<ILinkFacade>();
    UIDList links(db_);
    links.push_back(picture);
    // The second argument has to be 1; any refusal here must leave the link as it was for the call
    // that follows.
    EXPECT_EQ(facade->EmbedLinks(links, 0), kFailure);  // only 1 is taken
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    ASSERT_EQ(facade->EmbedLinks(links, 1), kSuccess);
    EXPECT_TRUE(ResourceOf(picture)->IsEmbedded());
    // The whole file is kept byte for byte, not just the size that was read from its header.
    EXPECT_EQ(ResourceOf(picture)->GetEmbeddedBytes(), bytes);
    // An embedded picture no longer depends on its file, and relinking is refused with an error of
    // its own, even though the file named here still exists at this point.
    EXPECT_FALSE(facade->CanRelink(UIDRef(db_, picture)));
    UID out;
    EXPECT_EQ(facade->Relink(UIDRef(db_, picture), Local("a.png"), 0, &out), kCannotRelinkError);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);

    std::filesystem::remove(pics_ / "a.png");
    // With the bytes in the document the missing file does not matter, so the state is normal and
    // not missing.
    EXPECT_EQ(State(picture), kLinkNormal);
    const std::filesystem::path saved = Sandbox() / "pictures.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, saved), kSuccess);
    const std::string dump = Dump();
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    // The dump was taken after the save and before the close, and db_ must be assigned before it
    // is compared. The picture's UID is the same in the reopened document.
    db_ = OpenDocument(saved);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Dump(), dump);
    EXPECT_EQ(State(picture), kLinkNormal);
    EXPECT_EQ(ResourceOf(picture)->GetEmbeddedBytes(), bytes);
    // An update reads the embedded bytes.
    EXPECT_EQ(facade->UpdateLink(UIDRef(db_, picture), 0, 0, &out), kSuccess);
    EXPECT_EQ(Get<IImageGeometry>(picture)->GetBounds(), PMRect(0, 0, 24, 12));
}

TEST_F(LinksTest, WebLocationsFollowTheSessionSettingAndStayNormalWithoutTheirFile) {
    Write("a.png", PNG(10, 10));
    {
    // The inner block makes the facade pointer and the link's reference end before the document is
    // closed and the host restarted.
    ASSERT_EQ(Place(Local("a.png"), frame_), kSuccess);
    const UIDRef link(db_, PictureOf(frame_));
    InterfacePtr<ILinkFacade> facade = Utils<ILinkFacade>();
    EXPECT_TRUE(facade->WebLocationsAllowed(link));
    SetWebLocationsAllowed(false);
    EXPECT_FALSE(facade->WebLocationsAllowed(link));
    // With the setting off the request fails outright. The error is cleared before the setting is
    // turned on again, so that the second attempt starts clean.
    EXPECT_EQ(facade->MakeWebLocation(link), kFailure);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    SetWebLocationsAllowed(true);
    ASSERT_EQ(facade->MakeWebLocation(link), kSuccess);
    std::filesystem::remove(pics_ / "a.png");
    // A web location is not expected to have its file at hand, so its state stays normal where an
    // ordinary link would be missing. Unlike an embedded picture, it can still be relinked.
    EXPECT_EQ(State(link.GetUID()), kLinkNormal);
    EXPECT_TRUE(facade->CanRelink(link));
    }

    // A restarted host allows web locations again.
    SetWebLocationsAllowed(false);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    RestartHost();
    EXPECT_TRUE(WebLocationsAllowedSetting());
    // The document was closed and the host that held it is gone, so the old pointer must not be
    // used again.
    db_ = nullptr;
}

TEST_F(LinksTest, FacadeResourcesAreForFileURIsOnlyAndLinksShareThem) {
    InterfacePtr<ILinkFacade> facade = Utils<ILinkFacade>();
    UID resource;
    // A refused resource leaves the UID invalid and the global error code set, so the caller can
    // tell from any of the three that nothing was made.
    EXPECT_EQ(facade->CreateResource(db_, Uri("http://example.com/a.png"), 257, PMString("PNG"), &resource),
              kFileNotFoundError);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kFileNotFoundError);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_EQ(resource, kInvalidUID);
    // This file does not exist, and the resource is made nevertheless: only the kind of URI counts
    // here. A link to it is then simply missing.
    ASSERT_EQ(facade->CreateResource(db_, Uri("file:/example.com/a.png"), 257, PMString("PNG"), &resource), kSuccess);
    UID again;
    // The same URI a second time answers the existing resource, which is what lets links share it.
    ASSERT_EQ(facade->CreateResource(db_, Uri("file:/example.com/a.png"), 257, PMString("PNG"), &again), kSuccess);
    EXPECT_EQ(again, resource);
    // Link utility op 23 finds it; a missing file without a resource is not made.
    UID found;
    EXPECT_EQ(Utils<ILinkUtils>()->FindResource(&found, db_, 257, Uri("file:/example.com/a.png"), 0), kSuccess);
    EXPECT_EQ(found, resource);
    // Looking up differs from creating: without a resource for the URI and without a file, the
    // search reports that nothing was found and adds nothing.
    EXPECT_EQ(Utils<ILinkUtils>()->FindResource(&found, db_, 257, Local("none.png"), 0), kFileNotFoundError);

    Write("b.png", PNG(3, 3));
    ASSERT_EQ(Place(Local("b.png"), frame_), kSuccess);
    ASSERT_EQ(Place(Local("b.png"), other_), kSuccess);
    const UID first = PictureOf(frame_), second = PictureOf(other_);
    // The two placements are separate, yet both pictures use one resource, because it is found by
    // its URI.
    EXPECT_EQ(Get<ILink>(first)->GetResource(), Get<ILink>(second)->GetResource());
    UID link;
    // Creating a link on a picture that already has one turns that link to the given resource. The
    // UID that comes back is the picture's own, as a link is not a separate object.
    ASSERT_EQ(facade->CreateLink(db_, 0, 257, second, resource, false, &link), kSuccess);
    EXPECT_EQ(link, second);
    EXPECT_EQ(State(second), kLinkMissing);
    // The second picture takes over the first one's resource. The resource made at the start is
    // left without users by this, which the release below depends on.
    ASSERT_EQ(Utils<ILinkUtils>()->ShareResource(db_, first, second), kSuccess);
    EXPECT_EQ(Get<ILink>(second)->GetResource(), Get<ILink>(first)->GetResource());
    EXPECT_EQ(State(second), kLinkNormal);
    UIDList users(db_);
    InterfacePtr<ILinkManager> manager(db_, db_->GetRootUID());
    manager->GetResourceLinks(Get<ILink>(first)->GetResource(), &users);
    EXPECT_EQ(users.size(), 2u);
    // An unused resource goes; a used one stays.
    manager->ReleaseResource(Get<ILink>(first)->GetResource());
    EXPECT_TRUE(db_->IsValidUID(Get<ILink>(first)->GetResource()));
    manager->ReleaseResource(resource);
    EXPECT_FALSE(db_->IsValidUID(resource));
    // The UID still has its old value but no longer names an object, so no link can be made to it.
    EXPECT_EQ(facade->CreateLink(db_, 0, 257, second, resource, false, &link), kFailure);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

// The path of a picture made from a stream: a picture object in the frame, a PNG imported into
// it, a resource for a missing file and the link to it.
TEST_F(LinksTest, APictureObjectTakesAStreamsPictureAndLinksToAMissingFile) {
    InterfacePtr<ICommand> make(CmdUtils::CreateCommand(kNewObjectCmdBoss));
    InterfacePtr<INewObjectCmdData> data(make, INewObjectCmdData::kIID);
    // The last argument is the parent, and the command puts the new picture into that frame. Its
    // item list names the new object once the command has run.
    data->Set(db_, kPictureItemBoss, 2, frame_);
    ASSERT_EQ(ProcessCommand(make), kSuccess);
    const UID picture = (*make->GetItemList())[0];
    EXPECT_EQ(PictureOf(frame_), picture);
    // The picture object exists but has no resource yet, and such a picture does not count as a
    // link.
    EXPECT_EQ(Utils<ILinkUtils>()->GetLink(db_, frame_), kInvalidUID);

    // The stream has no file name, so the type can only come from its first bytes.
    InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamRead(GIF(16, 8)));
    InterfacePtr<ICommand> import(CmdUtils::CreateCommand(kImportPictureCmdBoss));
    InterfacePtr<IImportPictureCmdData> importData(import, IImportPictureCmdData::kIID);
    // The -1 and the false option below are the defaults that the command accepts. The loop at the
    // end changes one of them at a time.
    importData->Set(UIDRef(db_, picture), stream, 0, 0, -1, 1, 0);
    InterfacePtr<IBoolData>(import, kIID_IIMPORTOPTIONDATA)->Set(false);
    ASSERT_EQ(ProcessCommand(import), kSuccess);
    EXPECT_EQ(Get<IImageGeometry>(picture)->GetBounds(), PMRect(0, 0, 16, 8));

    UID resource, link;
    InterfacePtr<ILinkFacade> facade = Utils<ILinkFacade>();
    // The resource says PNG while the stream was a GIF, and its file does not exist. Neither is
    // compared with the picture: the resource records what the link is meant to lead to.
    ASSERT_EQ(facade->CreateResource(db_, Local("gone.png"), 257, ImportFormatName(kPNGTypeCode), &resource), kSuccess);
    ASSERT_EQ(facade->CreateLink(db_, 0, 257, picture, resource, false, &link), kSuccess);
    EXPECT_EQ(Utils<ILinkUtils>()->GetLink(db_, frame_), picture);
    EXPECT_EQ(State(picture), kLinkMissing);
    EXPECT_NE(Dump().find("format=\"PNG\""), std::string::npos);

    // Damaged streams and options other than the defaults fail.
    struct Case {
        std::string bytes;
        int32_t third;
        bool option;
    };
    // The first case has default options and bad bytes. The other two have a good PNG and one
    // option each that differs, so every failure has a single cause.
    const Case bad[] = {{"not a picture", -1, false}, {PNG(2, 2), 0, false}, {PNG(2, 2), -1, true}};
    for (const Case& c : bad) {
        InterfacePtr<IPMStream> s(StreamUtil::CreateMemoryStreamRead(c.bytes));
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kImportPictureCmdBoss));
        InterfacePtr<IImportPictureCmdData>(cmd, IImportPictureCmdData::kIID)->Set(UIDRef(db_, picture), s, 0, 0, c.third, 1, 0);
        InterfacePtr<IBoolData>(cmd, kIID_IIMPORTOPTIONDATA)->Set(c.option);
        EXPECT_NE(ProcessCommand(cmd), kSuccess);
        // A failed import must leave the picture at 16 by 8, the size from the first stream; the
        // good PNGs here would have made it 2 by 2.
        EXPECT_EQ(Get<IImageGeometry>(picture)->GetBounds(), PMRect(0, 0, 16, 8));
    }
}

TEST_F(LinksTest, EveryCommandUndoesAndRedoes) {
    Write("a.png", PNG(10, 10));
    Write("b.gif", GIF(30, 20));
    DocumentBuilder b(db_);
    const UID text = b.AddTextFrame(b.SpreadLayer(b.AddSpread(1)), PMRect(0, 0, 100, 100));
    // The content name belongs to the text frame's content object, not to the frame, so its UID is
    // fetched here for the step that sets the name.
    const UID columns = InterfacePtr<IFrameData>(db_, text)->GetTextContentUID();
    InterfacePtr<ILinkFacade> facade = Utils<ILinkFacade>();
    // Asked again for each step, because a new placement deletes the old picture and a stored UID
    // would then be dead.
    auto picture = [this] { return UIDRef(db_, PictureOf(frame_)); };
    struct Step {
        const char* name;
        std::function<ErrorCode()> run;
    };
    // The steps build on each other, since each one ends redone. The update needs the file time
    // changed by the first step. The second placement brings in a picture that is not embedded,
    // which the relink needs, as an embedded one cannot be relinked.
    const Step steps[] = {
        {"Place", [&] {
             const ErrorCode placed = Place(Local("a.png"), frame_);
             // Changing the time here also puts the out-of-date state into the dump that the redo
             // is compared with.
             Touch("a.png", 5000);  // for the update
             return placed;
         }},
        {"Update", [&] {
             UID out;
             return facade->UpdateLink(picture(), 0, 0, &out);
         }},
        {"Embed", [&] { UIDList l(db_); l.push_back(picture().GetUID()); return facade->EmbedLinks(l, 1); }},
        {"Place again", [&] { return Place(Local("b.gif"), PictureOf(frame_)); }},
        {"Web location", [&] { return facade->MakeWebLocation(picture()); }},
        {"Relink", [&] { UID out; return facade->Relink(picture(), Local("a.png"), 0, &out); }},
        {"Resource", [&] { UID r; return facade->CreateResource(db_, Local("c.png"), 257, PMString("PNG"), &r); }},
        {"Content name", [&] {
             InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetContentNameCmdBoss));
             cmd->SetItemList(UIDList(UIDRef(db_, columns)));
             InterfacePtr<IStringData>(cmd, IStringData::kIID)->Set(PMString("http://example.com/a.png {2024}"));
             InterfacePtr<IBoolData>(cmd, IBoolData::kIID)->Set(false);
             return ProcessCommand(cmd);
         }},
        {"New object", [&] {
             // The second frame is still empty, so the new picture does not have to replace one.
             InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewObjectCmdBoss));
             InterfacePtr<INewObjectCmdData>(cmd, INewObjectCmdData::kIID)->Set(db_, kPictureItemBoss, 2, other_);
             return ProcessCommand(cmd);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string before = Dump();
        ASSERT_EQ(step.run(), kSuccess);
        const std::string after = Dump();
        // A step that changed nothing would pass the undo and redo checks without proving
        // anything, so the dumps must differ first.
        EXPECT_NE(after, before);
        ASSERT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(Dump(), before);
        ASSERT_EQ(Redo(db_), kSuccess);
        EXPECT_EQ(Dump(), after);
    }
    EXPECT_EQ(InterfacePtr<IContentName>(db_, columns)->GetName().GetUTF8String(), "http://example.com/a.png {2024}");
    EXPECT_EQ(InterfacePtr<ITextColumns>(db_, columns)->GetContentUID(), columns);
}

TEST_F(LinksTest, PlacePreferencesChangeInTheSessionOnly) {
    // The preferences live on the root of the session's own database, not in a document.
    IDataBase* session = host().GetSession().SessionDataBase();
    InterfacePtr<IPlacePrefs> prefs(session, session->GetRootUID());
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->GetNumber(), 0);
    EXPECT_EQ(prefs->GetCode(), 0);
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPlacePrefsCmdBoss));
    // The command is asked to take care of its own undo, and the document's undo list must stay
    // empty after it.
    cmd->SetUndoability(ICommand::kAutoUndo);
    InterfacePtr<IPlacePrefs> data(cmd, IPlacePrefs::kIID);
    // The command carries a preferences object of its own. Copying the current values first means
    // that only those set afterwards differ when the command writes them back.
    data->CopyFrom(*prefs);
    data->Set(3, 5);
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    EXPECT_EQ(prefs->GetNumber(), 3);
    EXPECT_EQ(prefs->GetCode(), 5);
    EXPECT_TRUE(UndoNames(db_).empty());
}

TEST_F(LinksTest, ProvidersAnswerTheTypesOfTheRegistryAndThePlaceOptions) {
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    ASSERT_TRUE(registry);
    std::vector<std::string> names;
    // The order of the providers counts, as the names are compared with a list. Each provider is
    // also asked about PNG, which only the one of that name may accept, and about type 0, which
    // none may.
    for (int32_t i = 0; i < registry->GetServiceProviderCount(kImportProviderService); ++i) {
        InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(kImportProviderService, i));
        InterfacePtr<IImportProvider> import(provider, IImportProvider::kIID);
        ASSERT_TRUE(import);
        names.push_back(import->GetFormatName().GetUTF8String());
        EXPECT_EQ(import->CanImportFileType(kPNGTypeCode), names.back() == "PNG");
        EXPECT_FALSE(import->CanImportFileType(0));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"JPEG", "PNG", "TIFF", "GIF", "BMP", "Photoshop", "PDF", "EPS", "Text"}));
    EXPECT_EQ(ImportFormatName(0x45505346).GetUTF8String(), "EPS");
    // A type code without a provider's format has an empty name.
    EXPECT_EQ(ImportFormatName(0x3F3F3F3F).GetUTF8String(), "");

    InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(kPlaceOptionsService, 0));
    InterfacePtr<IPlaceOptions> options(provider, IPlaceOptions::kIID);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->GetOption5() + options->GetOption6() + options->GetOption12(), 0);
    // The three values reach options 5, 6 and 12 in this order. The provider object was fetched
    // before the change, so it must read the current settings and not keep a copy of its own.
    SetPlaceOptions(1, -2, 3);
    EXPECT_EQ(options->GetOption5(), 1);
    EXPECT_EQ(options->GetOption6(), -2);
    EXPECT_EQ(options->GetOption12(), 3);
}

TEST_F(LinksTest, ErrorCodesHaveTexts) {
    for (ErrorCode code : {kFailure, kCancelError, kPictureFormatError, kNoLinkError, kLinkedFileMissingError,
                           kNoDownloadsFolderError, kCannotRelinkError, kFileNotFoundError, kTransferFailedError,
                           kHTTPStatusError}) {
        SCOPED_TRACE(code.Get());
        EXPECT_FALSE(ErrorUtils::PMGetErrorString(code).empty());
    }
    // A code that is not in the table gives an empty text instead of an error, which is why the
    // loop above checks that each known code has one.
    EXPECT_TRUE(ErrorUtils::PMGetErrorString(ErrorCode(35843)).empty());
    EXPECT_EQ(ErrorUtils::PMGetErrorString(kFileNotFoundError).GetUTF8String(), "The file cannot be found.");
}

TEST_F(LinksTest, TheOutlineShowsPicturesResourcesAndStates) {
    DocumentBuilder b(db_);
    // No file is written for either resource. The linked picture is therefore missing, while the
    // one with four embedded bytes is normal, so the two states come from the resource alone.
    const UID gone = b.AddLinkResource("file:P:/gone.png", "PNG");
    const UID kept = b.AddLinkResource("file:P:/kept.png", "PNG", kResourceEmbedded, "1234");
    const UID missing = b.AddPicture(frame_, 10, 20, kPNGTypeCode, gone, 7);
    const UID embedded = b.AddPicture(other_, 5, 5, kPNGTypeCode, kept, 0);
    const std::string dump = Dump();
    EXPECT_NE(dump.find("picture " + std::to_string(missing.Get()) + " pixels=10x20"), std::string::npos) << dump;
    EXPECT_NE(dump.find("resource=" + std::to_string(gone.Get()) + " linked=7 state=missing"), std::string::npos) << dump;
    EXPECT_NE(dump.find("resource=" + std::to_string(kept.Get()) + " linked=0 state=normal"), std::string::npos) << dump;
    EXPECT_NE(dump.find("resource " + std::to_string(kept.Get()) +
                        " uri=\"file:P:/kept.png\" id=\"file\" format=\"PNG\" embedded=1 web=0 bytes=4"),
              std::string::npos)
        << dump;
    EXPECT_EQ(dump.find("bytes]"), std::string::npos) << dump;  // every record is shown
    // The UID itself is not needed: the picture was added for its line in the outline. The cast
    // keeps the unused variable from causing a warning.
    static_cast<void>(embedded);
}

TEST_F(LinksTest, DamagedLinkRecordsAreRefusedOnOpen) {
    DocumentBuilder b(db_);
    // The short embedded content fixes the end of the record: three bytes for "xyz", their count
    // in the four bytes before, and the flags in the four before that. The cases can thus count
    // back from the end, whatever the length of the URI.
    const UID resource = b.AddLinkResource("file:P:/a.png", "PNG", kResourceEmbedded, "xyz");
    const UID picture = b.AddPicture(frame_, 10, 20, kPNGTypeCode, resource, 7);
    const std::filesystem::path file = Sandbox() / "links.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto parsed = dfb::Parse(saved);
    // The changes to the link write at offset 0, where its record has the resource's UID.
    ASSERT_TRUE(parsed);
    const uint32_t linkImpl = kPersistLinkImpl.Get(), resourceImpl = kPersistLinkResourceImpl.Get();
    auto image = [&](dfb::File& f, uint32_t uid, uint32_t impl) -> std::string& { return f.Find(uid)->images.at(impl); };
    const std::vector<DamageCase> cases = {
        {"link cut short", [&](dfb::File& f) { image(f, picture.Get(), linkImpl).pop_back(); }, {"record.unreadable", picture, kPersistLinkImpl}},
        {"link with a byte more", [&](dfb::File& f) { image(f, picture.Get(), linkImpl) += 'x'; }, {"record.left-over", picture, kPersistLinkImpl}},
        {"link to a picture", [&](dfb::File& f) { dfb::SetU32(image(f, picture.Get(), linkImpl), 0, picture.Get()); }, {"link.resource", picture, kPersistLinkImpl}},
        {"link to nothing", [&](dfb::File& f) { dfb::SetU32(image(f, picture.Get(), linkImpl), 0, 9999); }, {"link.resource", picture, kPersistLinkImpl}},
        {"resource cut short", [&](dfb::File& f) { image(f, resource.Get(), resourceImpl).pop_back(); }, {"record.unreadable", resource, kPersistLinkResourceImpl}},
        {"resource bytes past the end", [&](dfb::File& f) {
             std::string& r = image(f, resource.Get(), resourceImpl);
             // Four bytes of count and three of content make the last 7 bytes. The new count
             // claims far more than the record holds.
             dfb::SetU32(r, r.size() - 7, 0x7FFFFFFF);
         }, {"record.unreadable", resource, kPersistLinkResourceImpl}},
        {"resource count negative", [&](dfb::File& f) {
             std::string& r = image(f, resource.Get(), resourceImpl);
             // All bits set reads as -1, which must be refused as well and not be taken for a
             // small or an enormous length.
             dfb::SetU32(r, r.size() - 7, 0xFFFFFFFF);
         }, {"record.unreadable", resource, kPersistLinkResourceImpl}},
        {"resource with unknown flags", [&](dfb::File& f) {
             std::string& r = image(f, resource.Get(), resourceImpl);
             // The flags start 11 bytes before the end. The value 4 is outside the known ones, so
             // the record can be read but its value is refused.
             dfb::SetU32(r, r.size() - 11, 4);
         }, {"record.value", resource, kPersistLinkResourceImpl}},
        {"bytes without embedding", [&](dfb::File& f) {
             std::string& r = image(f, resource.Get(), resourceImpl);
             // Without any flag the resource is not embedded, yet its three bytes are still there.
             // The two contradict each other, although each is readable.
             dfb::SetU32(r, r.size() - 11, 0);
         }, {"record.value", resource, kPersistLinkResourceImpl}},
        {"uri length past the end", [&](dfb::File& f) { dfb::SetU32(image(f, resource.Get(), resourceImpl), 0, 0x40000000); }, {"record.unreadable", resource, kPersistLinkResourceImpl}},
    };
    ExpectEachDamageRefused(*parsed, cases);
    // The file as saved opens.
    ErrorCode error = kSuccess;
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    // The error starts as success here and the test relies on the returned database, which is null
    // when a document is refused.
    db_ = OpenDocument(file, &error);
    EXPECT_NE(db_, nullptr);
}

}  // namespace
