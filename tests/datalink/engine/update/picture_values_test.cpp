// Picture values: references resolved against the descriptor set's folders (through linked
// subfolders, by part of a name), and pictures placed, removed or replaced by the
// missing-picture proxy.
#include "datalink/engine/update/picture_values.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/update/file_references.h"
#include "datalink/engine/update/link_context.h"
#include "framework/files/file_uris.h"
#include "host/testing/document_builder.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"
#include "tests/framework/document/picture_fixture.h"
#include "tests/support/descriptor_set.h"
#include "tests/support/linked_vellacord_fixture.h"
#include "tests/support/loopback_server.h"

namespace {

// Copies each UTF-16 unit into one char, which is enough for the ASCII paths and references used
// here; other characters would be mangled.
std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// Each test starts with an empty layer in a new document, a descriptor set on a sandbox drive and
// a log whose entries can be read back. Resolve exercises the reference lookup alone, while Update
// runs the whole picture update with the shared dd_, context_ and log_, after which Messages tells
// what was reported.
class PictureValuesTest : public LinkedVellacordFixture<HostFixture> {
protected:
    void SetUp() override {
        LinkedVellacordFixture<HostFixture>::SetUp();
        // A fatal assertion in the base only returns from the base's SetUp, so it has to be
        // checked here before a document is made.
        if (HasFatalFailure()) return;
        db_ = NewDocument("Pictures");
        doc_ = new XDocument(db_);
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
        ASSERT_NE(layer_, kInvalidUID);
        set_ = std::make_unique<DescriptorSet>();
        // The entries are kept outside the fixture, so those of an earlier test have to go before
        // Messages can be compared.
        LoggedEntries().clear();
        log_ = set_->StartLog(&KeepEntry);
        dd_.ddSetFolder.Assign(set_->Folder());
        // Posix gives the host path of a place on the sandbox drive: "store/abc.png" here is
        // S:\store\abc.png to the code under test.
        const WinSandbox& drive = set_->Sandbox();
        std::filesystem::create_directories(drive.Posix("store"));
        std::filesystem::create_directories(drive.Posix("set/plain"));
        std::ofstream(drive.Posix("store/abcd.png"), std::ios::binary) << picture_fixture::PNG(20, 10);
        std::ofstream(drive.Posix("store/abc.png"), std::ios::binary) << picture_fixture::PNG(10, 10);
        std::ofstream(drive.Posix("set/plain/p.png"), std::ios::binary) << picture_fixture::PNG(5, 5);
        // Directly in the set folder, unlike the other pictures, to show that this folder itself
        // is not searched.
        std::ofstream(drive.Posix("set/top.png"), std::ios::binary) << picture_fixture::PNG(5, 5);
        // The store folder lies beside the set, not in it; this link makes its files reachable as
        // a subfolder of the set.
        std::filesystem::create_directory_symlink(drive.Posix("store"), drive.Posix("set/linked"));
    }
    void TearDown() override {
        // set_ is still null if SetUp stopped early. The log is disposed of while the set that
        // started it still exists.
        if (set_) set_->DisposeLog();
        set_.reset();
        ReleaseDocumentRef(doc_);
        LinkedVellacordFixture<HostFixture>::TearDown();
    }
    // The leaf of the resolved file, "" when the reference named none.
    std::string Resolve(std::u16string_view reference, bool byName, const ZuFile* base = nullptr) {
        URI uri;
        if (!ResolveFileReference(uri, reference, base, dd_.ddSetFolder, byName)) return "";
        if (!IsFileURI(uri)) return "url";
        const std::string path = Narrow(FileURIToPath(uri));
        // For S:\store\abc.png the last backslash is at index 8, so the leaf starts at 9. Without
        // a backslash, npos + 1 wraps to 0 and the whole path is returned.
        return path.substr(path.find_last_of('\\') + 1);
    }
    // One number for each entry, in logging order, so an empty result means that nothing was
    // logged.
    std::vector<int32_t> Messages() const {
        std::vector<int32_t> out;
        for (const LoggedEntry& entry : LoggedEntries()) out.push_back(MessageOfIn(entry, 100, 125));
        return out;
    }
    // The result is 1 even when the picture is missing, so callers also have to look at Messages
    // and the frame's content.
    int16_t Update(UID frame, std::u16string_view value, int16_t substitute = 0) {
        plom_multitag tag;
        ClearTag(tag);
        std::u16string_view(u"Picture").copy(tag.fieldName, kTagFieldUnits - 1);
        return UpdatePictureFromData(XPageItem(ZuPageItem(doc_, frame)), ustring(value), substitute, tag, &dd_,
                                     &context_, log_);
    }

    IDataBase* db_ = nullptr;
    XDocument* doc_ = nullptr;
    UID layer_;
    std::unique_ptr<DescriptorSet> set_;
    ZuMessageLog* log_ = nullptr;
    DataDescriptor dd_;
    LinkContext context_;
};

TEST_F(PictureValuesTest, ReferencesResolveThroughTheSetsSubfolders) {
    ZuFile store;
    ASSERT_EQ(store.SetPath(u"S:\\store"), kMacNoError);
    // An empty leaf means the reference must be refused or not found. Both references with ".."
    // would lead to existing files, the second even inside the set, so it is the climbing itself
    // that is refused.
    const struct {
        std::u16string reference;
        bool byName;
        const ZuFile* base;
        std::string leaf;
    } cases[] = {
        {u"abc", true, nullptr, "abc.png"},            // by name, the shorter of abc.png and abcd.png
        {u"ABC", true, nullptr, "abc.png"},            // without regard to case
        {u"abc", false, nullptr, ""},
        {u"abc.png", false, nullptr, "abc.png"},       // in the linked subfolder
        {u"p.png", false, nullptr, "p.png"},
        {u"top.png", false, nullptr, ""},              // the set folder itself is no base
        {u"abcd.png", false, &store, "abcd.png"},      // the base folder first
        {u"", true, &store, ""},                       // an empty reference names nothing
        {u"..\\store\\abc.png", false, nullptr, ""},
        {u"plain/../plain/p.png", false, nullptr, ""},
        {u"S:\\store\\abcd.png", false, nullptr, "abcd.png"},
        {u"S:\\store", false, nullptr, ""},            // a folder
        {u"S:\\store\\none.png", false, nullptr, ""},
        {u"http://127.0.0.1/x.png", false, nullptr, "url"},
        {std::u16string(10000, u'a'), true, nullptr, ""},
    };
    // The label is cut to 40 units so that a failure of the 10000-unit reference stays readable.
    for (const auto& c : cases)
        EXPECT_EQ(Resolve(c.reference, c.byName, c.base), c.leaf) << Narrow(c.reference.substr(0, 40));

    URI uri;
    // "bc" occurs inside both abc.png and abcd.png, so the match need not be at the start of the
    // name, and the shorter name wins. Files lying directly in the given folder count here.
    EXPECT_TRUE(FindFileInSubfolders(uri, u"bc", u"S:\\store"));
    EXPECT_NE(Narrow(FileURIToPath(uri)).find("abc.png"), std::string::npos);
    // An empty part would occur in every name, so it has to find nothing.
    EXPECT_FALSE(FindFileInSubfolders(uri, u"", u"S:\\store"));
    EXPECT_FALSE(FindFileInSubfolders(uri, u"zz", u"S:\\store"));
}

// One frame goes through all the steps, so each update starts from the content the previous one
// left.
TEST_F(PictureValuesTest, PicturesArePlacedRemovedOrShownMissing) {
    const UID frame = DocumentBuilder(db_).AddFrame(layer_, PMRect(0, 0, 100, 100), DocumentBuilder::FrameKind::kGraphic);
    const ZuPageItem item(doc_, frame);
    {
        // Placing the picture without the update first separates a failure of the host's placement
        // from one in UpdatePictureFromData.
        URI direct;
        ASSERT_TRUE(ResolveFileReference(direct, u"S:\\store\\abc.png", nullptr, dd_.ddSetFolder, false));
        std::u16string error;
        const ErrorCode placed = item.PlacePicture(direct, &error, false, nullptr, 0);
        EXPECT_EQ(placed, kSuccess) << Narrow(error) << " " << Narrow(direct.GetComponent(kURIPath));
        EXPECT_TRUE(item.GetContentRef().GetUID() != kInvalidUID) << "direct";
    }
    ASSERT_EQ(Update(frame, u"S:\\store\\abc.png"), 1);
    EXPECT_TRUE(item.GetContentRef().GetUID() != kInvalidUID);
    URI linked;
    ASSERT_TRUE(item.GetLinkURI(linked));
    EXPECT_NE(Narrow(FileURIToPath(linked)).find("abc.png"), std::string::npos);
    EXPECT_TRUE(Messages().empty());

    ASSERT_EQ(Update(frame, u"-", 1), 1) << "\"-\" as a substitute: no picture";
    EXPECT_EQ(item.GetContentRef().GetUID(), kInvalidUID);

    // The proxy is content too, so a valid content UID does not prove that the picture was found;
    // message 120 tells the two apart.
    ASSERT_EQ(Update(frame, u"nothere.png"), 1);
    EXPECT_EQ(Messages(), std::vector<int32_t>{120});
    EXPECT_NE(item.GetContentRef().GetUID(), kInvalidUID) << "the missing-picture proxy";

    // Without this the next check would see 120 twice.
    LoggedEntries().clear();
    ASSERT_EQ(Update(frame, u"..\\store\\abc.png"), 1);
    EXPECT_EQ(Messages(), std::vector<int32_t>{120});
    // The frame holds the proxy at this point; an empty value clears it instead of counting as
    // another missing file.
    ASSERT_EQ(Update(frame, u""), 1);
    EXPECT_EQ(item.GetContentRef().GetUID(), kInvalidUID) << "an empty value removes the picture";
}

// URL pictures from the loopback server: placed from a download kept in the downloads folder
// and linked to their URL; a failed download or a scheme that is not downloaded logs 119 and
// leaves the missing-picture proxy.
TEST_F(PictureValuesTest, URLPicturesArePlacedFromTheirDownload) {
    clock().Advance(uint64_t{1'705'000'000'000});
    LoopbackServer server(set_->Sandbox().Posix(""));
    ASSERT_TRUE(server.Ok()) << server.Error();
    constexpr int64_t kLastModified = 1704164645;
    ASSERT_TRUE(server.Script("/pic.png", LoopbackAnswer{.body = picture_fixture::PNG(40, 20),
                                                         .lastModified = kLastModified}));
    ASSERT_TRUE(server.Script("/gone.png", LoopbackAnswer{.status = 404}));
    std::filesystem::create_directories(set_->Sandbox().Posix("dl"));
    // S:\dl is the directory just created, seen through the sandbox drive.
    ASSERT_EQ(context_.downloadsFolder.SetPath(u"S:\\dl"), kMacNoError);
    // The preferences belong to the session, not to the fixture, so downloading is switched off
    // again at the end of the test.
    SessionPrefs().downloadURLs = 1;
    SessionPrefs().relinkPictures = 0;
    // Widens each byte to one UTF-16 unit, which is right for these ASCII URLs.
    const auto narrow = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };

    const struct {
        std::string value;
        std::vector<int32_t> messages;
        bool placed;  // the picture, not the proxy
    } cases[] = {
        {server.Url("/pic.png"), {}, true},
        {server.Url("/gone.png"), {119}, false},
        // Mirrored to the path of the web picture's copy, yet not downloaded: only http(s) are.
        {"ftp://127.0.0.1/pic.png", {119}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        LoggedEntries().clear();
        // A new frame for each case, so that a picture placed earlier cannot satisfy the checks.
        const UID frame =
            DocumentBuilder(db_).AddFrame(layer_, PMRect(0, 0, 100, 100), DocumentBuilder::FrameKind::kGraphic);
        ASSERT_EQ(Update(frame, narrow(c.value)), 1);
        EXPECT_EQ(Messages(), c.messages);
        const ZuPageItem item(doc_, frame);
        ASSERT_NE(item.GetContentRef().GetUID(), kInvalidUID) << "a picture or the proxy";
        URI uri;
        EXPECT_TRUE(item.GetLinkURI(uri));
        // Both outcomes have content and a link; only a placed picture is linked to exactly the
        // URL given as the value.
        EXPECT_EQ(uri.GetURI() == c.value, c.placed) << uri.GetURI();
    }
    // A single request shows that the placement needed one download and that the ftp case, with
    // the same path, did not reach the server.
    EXPECT_EQ(server.RequestsFor("/pic.png").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(set_->Sandbox().Posix("dl/127.0.0.1/pic.png"))) << "kept for the next run";
    SessionPrefs().downloadURLs = 0;
}

}  // namespace
