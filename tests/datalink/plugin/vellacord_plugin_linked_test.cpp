// The plug-in's load and unload seen from inside, with its code linked into the test: the
// framework's per-thread alert handler has its key while the plug-in is loaded, and only then;
// the session log asks the documents about the front document and the pages of items while
// the plug-in is loaded, and nothing after; the tag names of the host's tagged text go with
// the unload.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "framework/document/missing_picture.h"
#include "framework/document/zu_page_item.h"
#include "framework/files/mac_files.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/testing/document_builder.h"
#include "framework/log/alert_handler.h"
#include "framework/log/log_host.h"
#include "framework/log/message_log.h"
#include "taggedtext/host/tag_keyword_map.h"
#include "tests/host/layout/layout_fixture.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

class VellacordPluginLinkedTest : public LinkedVellacordFixture<> {};

TEST_F(VellacordPluginLinkedTest, LoadAllocatesTheAlertHandlerKeyAndUnloadFreesIt) {
    CZuAlertHandler* pluginHandler = GetAlertHandler();
    CZuAlertHandler own;
    ASSERT_TRUE(SetAlertHandler(&own)) << "the load allocated the key";
    EXPECT_EQ(GetAlertHandler(), &own);
    // Another thread starts out with the plug-in's handler, the key's default.
    CZuAlertHandler* seen = nullptr;
    std::thread([&] { seen = GetAlertHandler(); }).join();
    EXPECT_EQ(seen, pluginHandler);

    RestartHost();  // unloads the plug-in
    EXPECT_FALSE(SetAlertHandler(&own)) << "the unload freed the key";
    EXPECT_EQ(GetAlertHandler(), pluginHandler);
}

TEST_F(VellacordPluginLinkedTest, UnloadLetsTheTagNamesOfTheHostsTaggedTextGo) {
    const std::shared_ptr<const TagKeywordMap> loaded = TagKeywordMap::Get();
    EXPECT_EQ(TagKeywordMap::Get(), loaded) << "built once while the plug-in is loaded";
    RestartHost();  // unloads the plug-in
    const std::shared_ptr<const TagKeywordMap> after = TagKeywordMap::Get();
    EXPECT_NE(after, loaded) << "the unload released the map; it is built anew";
    EXPECT_EQ(after->Find(u"ParaStyle", 9), loaded->Find(u"ParaStyle", 9));
}

class VellacordLogHostTest : public LinkedVellacordFixture<LayoutFixture> {};

// Messages of the core plug-in's lists: a session name and an error without parameters.
constexpr LogMessageID kUpdateDocumentSession = 2;
constexpr LogMessageID kBadSnapshotString = 14;

TEST_F(VellacordLogHostTest, LogEntriesNameTheFrontDocumentAndThePageOfTheirItem) {
    ASSERT_NE(GetLogHost(), nullptr);
    ZuDocument* doc = CreateZuDocument(db_);
    const ZuPageItem onPage2(doc, f_.textFrames[0]);
    const ZuPageItem onPasteboard(doc, f_.pasteboardFrame);
    ReleaseDocumentRef(doc);

    ZuMessageLog* log = NewMessageLog(nullptr);
    ASSERT_NE(log, nullptr);
    BeginLogSession(log, kUpdateDocumentSession, 0);
    LogMessage(log, kLogError, &onPage2, -1, 0, kBadSnapshotString, "");
    const std::u16string entry = log->entry;
    LogMessage(log, kLogWarning, &onPasteboard, -1, 0, kBadSnapshotString, "");
    const std::u16string pasteboardEntry = log->entry;
    EndLogSession(log, nullptr);
    const std::u16string text = log->logText;
    DisposeMessageLog(log);

    EXPECT_EQ(entry, u"Error, p. 2: The snapshot data string parameter is missing or invalid.");
    EXPECT_EQ(pasteboardEntry, u"Warning: The snapshot data string parameter is missing or invalid.");
    EXPECT_EQ(text.substr(0, text.find(u'\r')),
              u"Starting session \u2018Update document from data\u2019 with document \u2018Pages and masters\u2019 "
              u"at 1970-01-01 00:00:00");

    RestartHost();  // unloads the plug-in
    EXPECT_EQ(GetLogHost(), nullptr);
}

}  // namespace

namespace {

class VellacordPlaceholderTest : public LinkedVellacordFixture<LayoutFixture> {};

// The missing-picture proxy finds its placeholder among the loaded core plug-in's resources.
TEST_F(VellacordPlaceholderTest, TheProxyPlacesTheCorePlugInsPlaceholder) {
    ZuDocument* doc = CreateZuDocument(db_);
    DocumentBuilder b(db_);
    const UID frame = b.AddFrame(b.SpreadLayer(f_.spread1), PMRect(0, 0, 100, 100), DocumentBuilder::FrameKind::kGraphic);
    const std::u16string name = u"gone.png";
    EXPECT_TRUE(ZuPageItem::PlaceMissingPictureProxy(ZuPageItem(doc, frame), kMissingPictureResourceID, name.data(),
                                                     static_cast<int32_t>(name.size()), GetFileTypeOfPath(name), nullptr));
    InterfacePtr<IHierarchy> hierarchy(db_, frame);
    ASSERT_EQ(hierarchy->GetChildCount(), 1);
    InterfacePtr<IImageGeometry> picture(db_, hierarchy->GetChildUID(0));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetBounds(), PMRect(0, 0, 32, 32));
    ReleaseDocumentRef(doc);
}

}  // namespace
