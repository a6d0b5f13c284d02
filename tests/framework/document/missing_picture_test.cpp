// The missing-picture proxy: the placeholder of a plug-in's resources replaces a frame's
// picture as one undo step, linked to the missing name (relative names from the saved
// document's folder) and shown missing; names no provider claims, URLs retried in their file
// form, a missing placeholder, a placeholder that is no picture, and the fitting hook.
#include "framework/document/missing_picture.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/document/picture_placement.h"
#include "framework/files/file_uris.h"
#include "framework/files/mac_files.h"
#include "host/core/error_utils.h"
#include "host/links/picture_header.h"
#include "host/links/place.h"
#include "tests/framework/document/picture_fixture.h"

namespace {

using picture_fixture::PNG;

constexpr int32_t kPlaceholder = 29570;
constexpr int32_t kNotAPicture = 29571;

// A plug-in whose resources hold a placeholder of 16 x 8 and a resource that is no picture.
class PlaceholderPlugIn final : public IPlugIn {
public:
    PlaceholderPlugIn() {
        resources_.id = PluginID(0x7EC01);
        resources_.name = "PlaceholderPlugIn";
        resources_.moduleResources = {{kPlaceholderResourceType, kPlaceholder, PNG(16, 8)},
                                      {kPlaceholderResourceType, kNotAPicture, "not a picture"}};
    }
    bool Load() override { return true; }
    bool Unload() override { return true; }
    const PluginResources& GetResources() const override { return resources_; }
    bool RegisterImplementations(ObjectModel&) override { return true; }
    void SetPluginID(PluginID) override {}
    PluginID GetPluginID() const override { return resources_.id; }

private:
    PluginResources resources_;
};

PlaceholderPlugIn gPlaceholderPlugIn;

class FitRecorder final : public IZuFittingHook {
public:
    void FitPlaceholder(const ZuPageItem& frame) override { fitted.push_back(frame.GetUID()); }
    std::vector<UID> fitted;
};

class MissingPictureTest : public PictureFixture {
protected:
    void SetUp() override {
        PictureFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(LoadLinkedPlugin(&gPlaceholderPlugIn).state, PluginState::kLoaded);
        SetPlaceholderPlugIn([]() -> IPlugIn* { return &gPlaceholderPlugIn; });
        Write("a.png", PNG(100, 50));
        ASSERT_EQ(Item(frame_).PlacePicture(Local("a.png"), nullptr, false, nullptr, 0), kSuccess);
        old_ = PictureOf(frame_);
    }
    void TearDown() override {
        SetPlaceholderPlugIn(nullptr);
        PictureFixture::TearDown();
    }
    bool Proxy(const std::u16string& name, int32_t id = kPlaceholder, IZuFittingHook* hook = nullptr, UID frame = {}) {
        return ZuPageItem::PlaceMissingPictureProxy(Item(frame != kInvalidUID ? frame : frame_), id, name.data(),
                                                    static_cast<int32_t>(name.size()), GetFileTypeOfPath(name), hook);
    }
    // Saves the document into docs and opens it again, with a new wrapper.
    void SaveAndReopen() {
        const std::filesystem::path saved = sandbox_.Posix("docs/Saved.vcd");
        ASSERT_EQ(SaveDocumentAs(db_, saved), kSuccess);
        doc_.reset();
        ASSERT_EQ(CloseDocument(db_), kSuccess);
        db_ = OpenDocument(saved);
        ASSERT_NE(db_, nullptr);
        Wrap();
    }

    UID old_;
};

TEST_F(MissingPictureTest, TheProxyReplacesThePictureAndOneUndoBringsItBack) {
    SaveAndReopen();
    const std::size_t steps = UndoNames(db_).size();
    ASSERT_TRUE(Proxy(u"gone.png"));
    const UID proxy = PictureOf(frame_);
    ASSERT_NE(proxy, kInvalidUID);
    EXPECT_NE(proxy, old_);
    EXPECT_EQ(PixelBounds(proxy), PMRect(0, 0, 16, 8));
    // Linked to the name in the saved document's folder, which has no such file.
    ASSERT_TRUE(ResourceOf(proxy));
    EXPECT_EQ(ResourceOf(proxy)->GetURI().GetURI(), "file:S:/docs/gone.png");
    EXPECT_EQ(ResourceOf(proxy)->GetFormatName().GetUTF8String(), "PNG");
    EXPECT_EQ(State(proxy), kLinkMissing);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);

    ASSERT_EQ(UndoNames(db_).size(), steps + 1);
    EXPECT_EQ(UndoNames(db_).back(), "Place Missing Picture Proxy");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(PictureOf(frame_), old_);
    EXPECT_EQ(ResourceOf(old_)->GetURI(), Local("a.png"));
    EXPECT_EQ(State(old_), kLinkNormal);
}

TEST_F(MissingPictureTest, NamesResolveAgainstTheDocumentsFolderOrAsTheyAre) {
    struct Case {
        const char* what;
        std::u16string name;
        bool saved;
        const char* uri;
        const char* format;
    };
    const Case cases[] = {
        {"a relative name, saved", u"sub/gone.png", true, "file:S:/docs/sub/gone.png", "PNG"},
        {"a name no provider claims", u"gone.xyz", true, "file:S:/docs/gone.xyz", ""},
        {"a full path", u"S:\\pics\\gone.jpg", true, "file:S:/pics/gone.jpg", "JPEG"},
        // A URL is no file, so its resource is made in its file form.
        {"a URL", u"http://example.com:8080/x/gone.png", true, "file:/example.com/x/gone.png", "PNG"},
    };
    SaveAndReopen();
    for (const Case& c : cases) {
        ASSERT_TRUE(Proxy(c.name)) << c.what;
        const UID proxy = PictureOf(frame_);
        ASSERT_TRUE(ResourceOf(proxy)) << c.what;
        EXPECT_EQ(ResourceOf(proxy)->GetURI().GetURI(), c.uri) << c.what;
        EXPECT_EQ(ResourceOf(proxy)->GetFormatName().GetUTF8String(), c.format) << c.what;
        EXPECT_EQ(State(proxy), kLinkMissing) << c.what;
    }
}

TEST_F(MissingPictureTest, InAnUnsavedDocumentANameResolvesWithoutABase) {
    ASSERT_TRUE(Proxy(u"gone.png"));
    const UID proxy = PictureOf(frame_);
    ASSERT_TRUE(ResourceOf(proxy));
    URI expected;
    MakeURIFromText(expected, u"gone.png", false, nullptr);
    // No file URI as it stands, so in its file form.
    EXPECT_EQ(ResourceOf(proxy)->GetURI(), FileFormOfURL(expected));
    EXPECT_EQ(State(proxy), kLinkMissing);
}

TEST_F(MissingPictureTest, AMissingPlaceholderChangesNothingAndAFailedImportLeavesTheFrameEmpty) {
    const std::size_t steps = UndoNames(db_).size();
    EXPECT_FALSE(Proxy(u"gone.png", 12345));
    EXPECT_EQ(PictureOf(frame_), old_);
    EXPECT_EQ(UndoNames(db_).size(), steps);
    SetPlaceholderPlugIn(nullptr);
    EXPECT_FALSE(Proxy(u"gone.png"));
    EXPECT_EQ(PictureOf(frame_), old_);
    SetPlaceholderPlugIn([]() -> IPlugIn* { return &gPlaceholderPlugIn; });

    // The old picture is removed inside the step before the import fails; the caller then
    // removes what is left, and an empty frame remains.
    EXPECT_FALSE(Proxy(u"gone.png", kNotAPicture));
    EXPECT_NE(PictureOf(frame_), old_);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    Item(frame_).RemoveContent();
    EXPECT_EQ(Get<IHierarchy>(frame_)->GetChildCount(), 0);
}

TEST_F(MissingPictureTest, AFittingHookFitsInPlaceOfTheHost) {
    FitRecorder hook;
    ASSERT_TRUE(Proxy(u"gone.png", kPlaceholder, &hook));
    EXPECT_EQ(hook.fitted, std::vector<UID>{frame_});
    // An empty frame takes the proxy too.
    const UID empty = AddFrame(PMRect(300, 20, 400, 120));
    ASSERT_TRUE(Proxy(u"gone.png", kPlaceholder, nullptr, empty));
    EXPECT_EQ(PixelBounds(PictureOf(empty)), PMRect(0, 0, 16, 8));
}

TEST_F(MissingPictureTest, TheImportFormatNameOfAFileType) {
    EXPECT_EQ(ImportFormatNameOf(kPNGTypeCode).GetUTF8String(), "PNG");
    EXPECT_EQ(ImportFormatNameOf(kGIFTypeCode).GetUTF8String(), "GIF");
    EXPECT_EQ(ImportFormatNameOf(0).GetUTF8String(), "");
    EXPECT_EQ(ImportFormatNameOf(0x3F3F3F3F).GetUTF8String(), "");
}

}  // namespace
