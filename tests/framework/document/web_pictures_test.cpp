// Placing pictures from web URLs against a loopback server: the link kept on the download in
// the downloads folder and the picture named "URL {time}", one request per URL per document,
// downloads made independent of their file (embedded) or pointed at their web location, a
// cancelled or failed download leaving the document as it was, and relinking to a URL.
#include <gtest/gtest.h>

#include <memory>

#include "framework/document/picture_placement.h"
#include "framework/files/zu_file.h"
#include "framework/net/transfer_client.h"
#include "framework/text/times.h"
#include "host/core/error_utils.h"
#include "host/layout/page_item_data.h"
#include "host/tables/tables.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"
#include "tests/framework/document/picture_fixture.h"
#include "tests/support/loopback_server.h"

namespace {

using picture_fixture::PNG;

constexpr int64_t kLastModified = 1704164645;  // 2024-01-02 03:04:05 UTC

class WebPicturesTest : public PictureFixture {
protected:
    void SetUp() override {
        PictureFixture::SetUp();
        if (HasFatalFailure()) return;
        // The host's clock after the server's time, as it would be: a time more than a day
        // ahead of the clock is not a downloaded copy's.
        clock().Advance(uint64_t{1'705'000'000'000});
        server_ = std::make_unique<LoopbackServer>(Sandbox().string());
        ASSERT_TRUE(server_->Ok()) << server_->Error();
        ZuTransferSettings settings;
        settings.caFile = server_->CaFile();
        SetTransferSettings(settings);
        std::filesystem::create_directories(sandbox_.Posix("dl"));
        ASSERT_EQ(folder_.SetPath(sandbox_.Win(u"dl")), 0);
        ASSERT_TRUE(server_->Script("/pic.png", LoopbackAnswer{.body = PNG(40, 20), .lastModified = kLastModified}));
    }
    void TearDown() override {
        SetWebLocationsAllowed(true);
        SetTransferSettings(ZuTransferSettings());
        doc_.reset();
        server_.reset();
        PictureFixture::TearDown();
    }
    URI Web(const std::string& target) const { return Uri(server_->Url(target)); }

    std::unique_ptr<LoopbackServer> server_;
    ZuFile folder_;
};

TEST_F(WebPicturesTest, AWebPictureKeepsItsLinkOnTheDownloadAndIsNamedAfterTheURLAndItsTime) {
    std::u16string error;
    ASSERT_EQ(Item(frame_).PlacePicture(Web("/pic.png"), &error, true, &folder_, 0), kSuccess) << PMString(std::u16string_view(error)).GetUTF8String();
    const UID picture = PictureOf(frame_);
    ASSERT_NE(picture, kInvalidUID);
    EXPECT_EQ(PixelBounds(picture), PMRect(0, 0, 40, 20));
    ASSERT_EQ(doc_->GetDownloads().size(), 1u);
    EXPECT_EQ(ResourceOf(picture)->GetURI(), doc_->GetDownloads().front().localFile);
    EXPECT_FALSE(doc_->GetDownloads().front().inTemporaryFile);
    EXPECT_FALSE(ResourceOf(picture)->IsEmbedded());
    EXPECT_EQ(State(picture), kLinkNormal);

    URI uri;
    int64_t time = -1;
    ASSERT_TRUE(ReadPictureLabel(db_, frame_, uri, &time));
    EXPECT_EQ(uri, Web("/pic.png"));
    EXPECT_EQ(time, static_cast<int64_t>(UnixSecondsToTicks(kLastModified)));
    char iso[40];
    EXPECT_EQ(Get<IPageItemName>(picture)->GetName().GetUTF8String(),
              server_->Url("/pic.png") + " {" + FormatIsoTime(iso, sizeof iso, UnixSecondsToTicks(kLastModified)) + "}");
    URI linked;
    EXPECT_TRUE(Item(frame_).GetLinkURI(linked));
    EXPECT_EQ(linked, Web("/pic.png"));

    // Once per document: a second frame takes the same download.
    const UID other = AddFrame(PMRect(300, 20, 400, 120));
    ASSERT_EQ(Item(other).PlacePicture(Web("/pic.png"), nullptr, true, &folder_, 0), kSuccess);
    EXPECT_EQ(server_->RequestsFor("/pic.png").size(), 1u);
    // One undo step takes the picture and its name away.
    ASSERT_EQ(Undo(db_), kSuccess);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(PictureOf(frame_), kInvalidUID);
}

// The place target is the picture the frame held, which is gone once the new one is placed: the
// name goes to the frame's new picture all the same.
TEST_F(WebPicturesTest, AWebPictureReplacingAnotherIsNamedToo) {
    Write("a.png", PNG(100, 50));
    ASSERT_EQ(Item(frame_).PlacePicture(Local("a.png"), nullptr, false, nullptr, 0), kSuccess);
    const UID old = PictureOf(frame_);
    ASSERT_EQ(Item(frame_).PlacePicture(Web("/pic.png"), nullptr, true, &folder_, 0), kSuccess);
    EXPECT_NE(PictureOf(frame_), old);
    URI uri;
    int64_t time = -1;
    ASSERT_TRUE(ReadPictureLabel(db_, frame_, uri, &time));
    EXPECT_EQ(uri, Web("/pic.png"));
    EXPECT_EQ(time, static_cast<int64_t>(UnixSecondsToTicks(kLastModified)));
}

TEST_F(WebPicturesTest, AWebPictureNotKeptInTheFolderIsEmbeddedAndOutlivesItsDownload) {
    for (const bool linkDownloads : {false, true}) {
        // Without link downloads, a folder given is not used; with them, web locations refused.
        SetWebLocationsAllowed(linkDownloads ? false : true);
        const UID f = AddFrame(PMRect(0, 200, 100, 300));
        ASSERT_EQ(Item(f).PlacePicture(Web("/pic.png"), nullptr, linkDownloads, linkDownloads ? nullptr : &folder_, 0),
                  kSuccess)
            << linkDownloads;
        const UID picture = PictureOf(f);
        ASSERT_TRUE(ResourceOf(picture)) << linkDownloads;
        EXPECT_TRUE(ResourceOf(picture)->IsEmbedded()) << linkDownloads;
        EXPECT_EQ(ResourceOf(picture)->GetEmbeddedBytes(), PNG(40, 20));
        EXPECT_TRUE(std::filesystem::is_empty(sandbox_.Posix("dl")));
        URI uri;
        EXPECT_TRUE(ReadPictureLabel(db_, f, uri, nullptr));
        EXPECT_EQ(uri, Web("/pic.png"));
    }
    // The wrapper deletes its temporary downloads when it goes; the pictures stay whole.
    Wrap();
    UIDList links(db_);
    InterfacePtr<ILinkManager>(db_, db_->GetRootUID())->GetLinks(&links);
    ASSERT_EQ(links.size(), 2u);
    for (UID link : links) EXPECT_EQ(State(link), kLinkNormal);
}

TEST_F(WebPicturesTest, WithoutAFolderTheLinkPointsAtTheWebLocationWhichLaterPicturesShare) {
    ASSERT_EQ(Item(frame_).PlacePicture(Web("/pic.png"), nullptr, true, nullptr, 0), kSuccess);
    const UID first = PictureOf(frame_);
    InterfacePtr<ILinkResource> resource = ResourceOf(first);
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->GetURI().GetURI(), "file:/127.0.0.1/pic.png");
    EXPECT_TRUE(resource->IsWebLocation());
    EXPECT_FALSE(resource->IsEmbedded());
    EXPECT_EQ(State(first), kLinkNormal);
    // The document's picture of that location is found, and its resource shared.
    const UID other = AddFrame(PMRect(300, 20, 400, 120));
    ASSERT_EQ(Item(other).PlacePicture(Web("/pic.png"), nullptr, true, nullptr, 0), kSuccess);
    EXPECT_EQ(Utils<ILinkUtils>()->GetLinkResource(db_, PictureOf(other)),
              Utils<ILinkUtils>()->GetLinkResource(db_, first));
    EXPECT_EQ(server_->RequestsFor("/pic.png").size(), 1u);
}

// A graphic table cell answers its picture's link URI as a frame does: a web picture labelled
// with its URL and time, a picture from a file by its link resource.
TEST_F(WebPicturesTest, APictureInAGraphicCellAnswersItsLinkURI) {
    Write("local.png", PNG(10, 10));
    const UID story = TextBuilder(db_).Story(u"t");
    TableBuilder tables(db_);
    const UID model = tables.Table(story, 0, {{u"", u""}});
    ASSERT_NE(model, kInvalidUID);
    ASSERT_EQ(tables.Graphic(model, {0, 0}), kSuccess);
    ASSERT_EQ(tables.Graphic(model, {0, 1}), kSuccess);
    const ZuPageItem web(doc_.get(), tables.Frame(model), tables.Id(model, {0, 0}));
    const ZuPageItem local(doc_.get(), tables.Frame(model), tables.Id(model, {0, 1}));
    URI uri;
    EXPECT_FALSE(web.GetLinkURI(uri)) << "an empty cell has none";

    std::u16string error;
    ASSERT_EQ(web.PlacePicture(Web("/pic.png"), &error, true, &folder_, 0), kSuccess)
        << PMString(std::u16string_view(error)).GetUTF8String();
    EXPECT_TRUE(web.GetLinkURI(uri));
    EXPECT_EQ(uri, Web("/pic.png"));
    int64_t time = -1;
    ASSERT_TRUE(ReadPictureLabel(db_, web.GetPlaceTargetUID(), uri, &time));
    EXPECT_EQ(time, static_cast<int64_t>(UnixSecondsToTicks(kLastModified)));

    ASSERT_EQ(local.PlacePicture(Local("local.png"), &error, true, &folder_, 0), kSuccess);
    EXPECT_TRUE(local.GetLinkURI(uri));
    EXPECT_EQ(uri, Local("local.png"));
    EXPECT_TRUE(Tables::CheckTable(db_, model).empty()) << Tables::CheckTable(db_, model);
}

TEST_F(WebPicturesTest, ACancelledOrFailedDownloadLeavesTheDocumentAsItWas) {
    ASSERT_TRUE(server_->Script("/slow.png", LoopbackAnswer{.size = 20000, .tricklePieces = 10, .trickleDelayMs = 150}));
    ASSERT_TRUE(server_->Script("/missing.png", LoopbackAnswer{.status = 404}));
    ASSERT_TRUE(server_->Script("/text.png", LoopbackAnswer{.body = std::string("not a picture")}));
    struct Case {
        const char* target;
        ErrorCode code;
        const char* text;  // in the error text
    };
    const Case cases[] = {
        {"/slow.png", kCancelError, ""},
        {"/missing.png", kHTTPStatusError, "404"},
        {"/text.png", kPictureFormatError, ""},
    };
    for (const Case& c : cases) {
        if (c.code == kCancelError) CancelProgressAtUpdate(2);
        const std::size_t steps = UndoNames(db_).size();
        std::u16string error;
        EXPECT_EQ(Item(frame_).PlacePicture(Web(c.target), &error, true, &folder_, 0), c.code) << c.target;
        host().Progress().CancelAtUpdate(std::nullopt);
        EXPECT_NE(PMString(std::u16string_view(error)).GetUTF8String().find(c.text), std::string::npos) << PMString(std::u16string_view(error)).GetUTF8String();
        EXPECT_EQ(PictureOf(frame_), kInvalidUID) << c.target;
        EXPECT_EQ(UndoNames(db_).size(), steps) << c.target;
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess) << c.target;
    }
    // The cancelled one is fetched at the next call.
    EXPECT_EQ(Item(frame_).PlacePicture(Web("/slow.png"), nullptr, true, &folder_, 0), kPictureFormatError);
    EXPECT_EQ(server_->RequestsFor("/slow.png").size(), 2u);
}

TEST_F(WebPicturesTest, RelinkingToAURLDownloadsItIntoTheFolder) {
    Write("a.png", PNG(100, 50));
    ASSERT_EQ(Item(frame_).PlacePicture(Local("a.png"), nullptr, false, nullptr, 0), kSuccess);
    EXPECT_TRUE(Item(frame_).CanRelinkTo(Web("/pic.png"), true));
    EXPECT_EQ(Item(frame_).RelinkPicture(Web("/pic.png"), nullptr, nullptr, 0), kNoDownloadsFolderError);
    ASSERT_EQ(Item(frame_).RelinkPicture(Web("/pic.png"), nullptr, &folder_, 0), kSuccess);
    const UID picture = PictureOf(frame_);
    EXPECT_EQ(ResourceOf(picture)->GetURI(), doc_->GetDownloads().front().localFile);
    EXPECT_EQ(PixelBounds(picture), PMRect(0, 0, 40, 20));
    ASSERT_TRUE(server_->Script("/gone.png", LoopbackAnswer{.status = 404}));
    std::u16string error;
    EXPECT_EQ(Item(frame_).RelinkPicture(Web("/gone.png"), &error, &folder_, 0), kHTTPStatusError);
    EXPECT_NE(PMString(std::u16string_view(error)).GetUTF8String().find("404"), std::string::npos);
    EXPECT_EQ(ResourceOf(picture)->GetURI(), doc_->GetDownloads().front().localFile);
}

}  // namespace
