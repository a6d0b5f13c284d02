// The engine's agents on their own: the tags-initialization agent resolving file references
// beside the document or in the descriptor set's folder, and the extraction agent keeping the
// link attribute out of extracted tagged text.
#include "datalink/engine/update/engine_agents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/update/link_context.h"
#include "datalink/engine/update/text_values.h"
#include "framework/document/page_item_iterators.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/files/file_uris.h"
#include "framework/story/attribute_sets.h"
#include "host/testing/document_builder.h"
#include "host/testing/table_builder.h"
#include "taggedtext/host/indesign_tag_putter.h"
#include "taggedtext/tivra/tivra_scanner.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"
#include "tests/datalink/engine/update/linked_document_fixture.h"
#include "tests/framework/document/picture_fixture.h"
#include "tests/host/text/text_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/descriptor_set.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

plom_multitag Tag() {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Name").copy(tag.fieldName, kTagFieldUnits - 1);
    return tag;
}

class EngineAgentsTest : public LinkedVellacordFixture<TextFixture> {
protected:
    void SetUp() override {
        LinkedVellacordFixture<TextFixture>::SetUp();
        if (HasFatalFailure()) return;
        db_ = NewDocument("Agents");
        doc_ = new XDocument(db_);
        set_ = std::make_unique<DescriptorSet>();
        dd_.ddSetFolder.Assign(set_->Folder());
    }
    void TearDown() override {
        set_.reset();
        ReleaseDocumentRef(doc_);
        LinkedVellacordFixture<TextFixture>::TearDown();
    }
    int16_t Resolve(const char16_t* reference, std::string* path = nullptr) {
        TagsInitScannerAgent agent(doc_, &dd_);
        URI uri;
        const int16_t result = agent.ResolveFileReference(uri, ustring(reference));
        if (path != nullptr) {
            const AString text = FileURIToPath(uri);
            *path = std::string(text.begin(), text.end());
        }
        return result;
    }

    XDocument* doc_ = nullptr;
    std::unique_ptr<DescriptorSet> set_;
    DataDescriptor dd_;
};

TEST_F(EngineAgentsTest, TagsInitializationReferencesResolveBesideTheDocumentOrInTheSet) {
    set_->Write("inset.png", "x");
    set_->Write("both.png", "set");
    std::filesystem::create_directories(Sandbox() / "folder");
    std::ofstream(Sandbox() / "both.png") << "doc";
    std::string path;
    // A document never saved: the set's folder.
    EXPECT_EQ(Resolve(u"inset.png", &path), 0);
    EXPECT_EQ(path, "S:\\set\\inset.png");
    EXPECT_EQ(Resolve(u"missing.png"), kAgentNoSuchFile);
    EXPECT_EQ(Resolve(u"http://127.0.0.1/x.png"), 0) << "no file URI";

    ASSERT_EQ(SaveDocumentAs(db_, Sandbox() / "doc.vcd"), kSuccess);
    EXPECT_EQ(Resolve(u"both.png", &path), 0);
    EXPECT_NE(path.find("both.png"), std::string::npos);
    EXPECT_EQ(path.find("S:\\set"), std::string::npos) << "beside the document first: " << path;
    EXPECT_EQ(Resolve(u"folder"), kAgentNotAFile);
    EXPECT_EQ(Resolve(u"inset.png"), 0) << "not beside the document: the set's folder";
}

TEST_F(EngineAgentsTest, ExtractionNeverCarriesTheLinkAttribute) {
    const UID bold = TextBuilder(db_).CharacterStyle("Bold");
    const UID story = TextBuilder(db_).Story(u"plain linked plain");
    ASSERT_EQ(TextBuilder(db_).CharacterRun(story, 6, 6, bold), kSuccess);
    ZuRefPtr<XStory> s(new XStory(doc_, story, nullptr));
    const plom_multitag tag = Tag();
    int32_t start = 6, end = 12;
    ASSERT_TRUE(s->SetRangeTag(start, end, &tag));

    // The attributes handed to the agent lose the link, whatever else they hold.
    ZuCharacterAttributeMgr attributes(doc_);
    ASSERT_TRUE(XStory::AddLinkTagAttribute(attributes, tag));
    ustring output;
    ExtractionTPAgent agent(&output);
    EXPECT_EQ(agent.CharacterAttributes(attributes), 0);
    EXPECT_FALSE(XStory::GetLinkTagAttribute(attributes, nullptr));

    // Through the host's writer: the text of the linked range, in its style, without the link.
    InDesignTagPutter putter(-1);
    EXPECT_EQ(putter.PutStory(*s, 6, 12, &agent), 0);
    EXPECT_NE(output.find(u"linked"), std::u16string::npos);
    EXPECT_NE(output.find(u"Bold"), std::u16string::npos);
    EXPECT_TRUE(s->FindTaggedRun(nullptr, 0, 18, &start, &end)) << "the story keeps its link";
}

}  // namespace

// Picture boxes in styled values, read by the Tivra reader and written through the text-value
// update: anchored frames made at the link's place with their picture, the missing-picture
// proxy or a message, numbered in the order they come.
class PictureBoxesTest : public LinkedTextDocumentFixture {
protected:
    void SetUp() override {
        LinkedTextDocumentFixture::SetUp();
        if (HasFatalFailure()) return;
        MakeLinkedDocument("Boxes", u"Picture");
        if (HasFatalFailure()) return;
        dd_.tagFormat = kDDTivraTags;
        dd_.ddSetFolder.Assign(set_->Folder());
        context_.scanner = std::make_unique<TivraScanner>(*doc_);
        set_->Write("beside.png", picture_fixture::PNG(30, 20));
        std::filesystem::create_directories(set_->Sandbox().Posix("set/pics"));
        std::ofstream(set_->Sandbox().Posix("set/pics/deep.png"), std::ios::binary) << picture_fixture::PNG(8, 8);
        ASSERT_EQ(context_.baseFolder.SetPath(u"S:\\set"), kMacNoError);
        tag_ = Tag();
        tag_.flags = kTagFlagTagged;
    }
    void TearDown() override {
        story_.reset();
        context_.scanner.reset();
        LinkedTextDocumentFixture::TearDown();
    }
    // A text frame holding "[old]" with "old" linked.
    void LinkFrame() {
        storyUID_ = TextBuilder(db_).Story(u"[old]");
        item_ = XPageItem(ZuPageItem(doc_, TextBuilder(db_).TextFrame(layer_, PMRect(0, 0, 400, 400), storyUID_)));
        story_ = ZuRefPtr<XStory>(new XStory(doc_, storyUID_, nullptr));
        int32_t start = 1, end = 4;
        ASSERT_TRUE(story_->SetRangeTag(start, end, &tag_));
    }
    int16_t Write(std::u16string_view value) {
        int32_t from = 0, to = 0;
        EXPECT_TRUE(story_->FindTaggedRun(nullptr, 0, story_->GetTextLength(), &from, &to));
        return UpdateTextFromData(item_, story_.get(), from, to, ustring(value), 0, tag_, &dd_, &context_, log_);
    }
    // The frames anchored in the story, in text order.
    std::vector<ZuPageItem> Anchored() {
        std::vector<ZuPageItem> frames;
        std::unique_ptr<K2InlineItemIterator> it(story_->CreateInlineItemIterator(0, story_->GetTextLength(), true));
        for (ZuInlineItem* inlineItem = it->First(); inlineItem != nullptr; inlineItem = it->Next())
            frames.push_back(inlineItem->GetContentItem());
        return frames;
    }
    // "-" for an empty frame, else the URI its picture is named after.
    static std::string PictureOf(const ZuPageItem& frame) {
        if (frame.GetContentRef().GetUID() == kInvalidUID) return "-";
        URI uri;
        return frame.GetLinkURI(uri) ? uri.GetURI() : "?";
    }
    // Each picture's URI ends with the name expected of it ("-": no picture).
    static bool PicturesEndWith(const std::vector<std::string>& pictures, const std::vector<std::string>& names) {
        if (pictures.size() != names.size()) return false;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == "-" ? pictures[i] != "-" : !pictures[i].ends_with(names[i])) return false;
        return true;
    }
    std::vector<int32_t> Messages() const {
        std::vector<int32_t> out;
        for (const LoggedEntry& entry : LoggedEntries()) out.push_back(MessageOfIn(entry, 100, 125));
        return out;
    }
    // An anchored picture box of the old list form naming the file (quoted), or none.
    static std::u16string Box(std::u16string_view file) {
        std::u16string box = u"<&pb(40,30,,,,,,,,,,,,,,,,";
        if (!file.empty()) box += u"(\"" + std::u16string(file) + u"\")";
        return box + u")>";
    }

    plom_multitag tag_;
    UID storyUID_;
    XPageItem item_;
    ZuRefPtr<XStory> story_;
    LinkContext context_;
};

TEST_F(PictureBoxesTest, BoxesBecomeAnchoredFramesWithTheirPictureOrAMessage) {
    const struct {
        const char* what;
        std::u16string value;
        std::vector<int32_t> messages;
        std::vector<std::string> pictures;  // of the anchored frames, in text order
    } cases[] = {
        {"beside the base folder", u"a" + Box(u"beside.png") + u"b", {}, {"beside.png"}},
        {"in a subfolder of the set", Box(u"deep.png"), {}, {"deep.png"}},
        {"no picture named", Box(u""), {}, {"-"}},
        {"placed on the page", u"a<&pbu(0,0,40,30)>b", {110}, {}},
        {"missing", Box(u"none.png"), {114}, {"none.png"}},
        {"climbing out", Box(u"..\\set\\beside.png"), {114}, {"beside.png"}},  // the proxy's name
        {"a scheme that is not downloaded", Box(u"ftp://127.0.0.1/p.png"), {117}, {"-"}},
        {"a text box is passed over", u"<&tb(40,30)>t<&te>" + Box(u"beside.png"), {}, {"beside.png"}},
        {"numbered in order", Box(u"none.png") + Box(u"beside.png") + Box(u"gone.png"), {114, 114},
         {"none.png", "beside.png", "gone.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoggedEntries().clear();
        LinkFrame();
        ASSERT_EQ(Write(c.value), 1);
        EXPECT_EQ(Messages(), c.messages);
        std::vector<std::string> pictures;
        for (const ZuPageItem& frame : Anchored()) pictures.push_back(PictureOf(frame));
        EXPECT_TRUE(PicturesEndWith(pictures, c.pictures)) << testing::PrintToString(pictures);
        int32_t from = 0, to = 0;
        EXPECT_TRUE(story_->FindTaggedRun(nullptr, 0, story_->GetTextLength(), &from, &to)) << "the link stays";
        EXPECT_EQ(Check(storyUID_), "");
    }
    // The box number and the reference in the messages of the last case.
    ASSERT_EQ(LoggedEntries().size(), 2u);
    EXPECT_NE(LoggedEntries()[0].text.find(u"#1"), std::u16string::npos);
    EXPECT_NE(LoggedEntries()[0].text.find(u"none.png"), std::u16string::npos);
    EXPECT_NE(LoggedEntries()[1].text.find(u"#3"), std::u16string::npos);
    EXPECT_NE(LoggedEntries()[1].text.find(u"gone.png"), std::u16string::npos);
}

// A URL picture comes from the loopback server; a cancelled download ends the update with the
// link as it was.
TEST_F(PictureBoxesTest, URLPicturesAreDownloadedAndACancelStopsTheUpdate) {
    LoopbackServer server(set_->Sandbox().Posix(""));
    ASSERT_TRUE(server.Ok()) << server.Error();
    ASSERT_TRUE(server.Script("/pic.png", LoopbackAnswer{.body = picture_fixture::PNG(40, 20)}));
    ASSERT_TRUE(server.Script("/slow.png", LoopbackAnswer{.size = 20000, .tricklePieces = 10, .trickleDelayMs = 150}));
    std::filesystem::create_directories(set_->Sandbox().Posix("dl"));
    ASSERT_EQ(context_.downloadsFolder.SetPath(u"S:\\dl"), kMacNoError);
    SessionPrefs().downloadURLs = 1;
    const std::string url = server.Url("/pic.png");
    LinkFrame();
    ASSERT_EQ(Write(u"x" + Box(std::u16string(url.begin(), url.end()))), 1);
    EXPECT_EQ(Messages(), std::vector<int32_t>{});
    ASSERT_EQ(Anchored().size(), 1u);
    EXPECT_EQ(PictureOf(Anchored()[0]), url);
    EXPECT_EQ(server.RequestsFor("/pic.png").size(), 1u);

    const std::string slow = server.Url("/slow.png");
    LinkFrame();
    CancelProgressAtUpdate(2);
    EXPECT_EQ(Write(u"y" + Box(std::u16string(slow.begin(), slow.end()))), 0) << "the walk stops";
    EXPECT_EQ(Messages(), std::vector<int32_t>{});
    EXPECT_TRUE(Anchored().empty());
    EXPECT_EQ(Text(storyUID_), u"[old]\r") << "the link as it was";
    SessionPrefs().downloadURLs = 0;
}

TEST_F(PictureBoxesTest, AValueInACellAnchorsNoFrame) {
    const UID story = TextBuilder(db_).Story(u"T");
    (void)TextBuilder(db_).TextFrame(layer_, PMRect(0, 0, 400, 400), story);
    TableBuilder tables(db_);
    const UID model = tables.Table(story, 0, 1, 1);
    ASSERT_NE(model, kInvalidUID);
    ASSERT_EQ(tables.Text(model, {0, 0}, u"old"), kSuccess);
    const XPageItem cell(ZuPageItem(doc_, model, tables.Id(model, {0, 0})));
    ZuRefPtr<XStory> text(cell.CreateXStory());
    ASSERT_TRUE(text);
    int32_t start = 0, end = 3;
    ASSERT_TRUE(text->SetRangeTag(start, end, &tag_));
    ASSERT_EQ(UpdateTextFromData(cell, text.get(), start, end, ustring(Box(u"beside.png")), 0, tag_, &dd_, &context_, log_),
              1);
    EXPECT_EQ(Messages(), std::vector<int32_t>{111});
    std::unique_ptr<K2InlineItemIterator> it(text->CreateInlineItemIterator(0, text->GetTextLength(), true));
    EXPECT_EQ(it->First(), nullptr);
}

// Hostile data: ten thousand boxes in one value, each one either anchored with its picture or
// the proxy, or reported; nothing else happens to the story.
TEST_F(PictureBoxesTest, TenThousandBoxesAreEachPlacedOrReported) {
    constexpr int32_t kBoxes = 10000;
    std::u16string value;
    // One in ten anchored with its picture (the stand-in's placement is what takes the time),
    // the others placed on the page, which is reported.
    constexpr int32_t kAnchored = kBoxes / 10;
    for (int32_t i = 0; i < kBoxes; ++i) value += i % 10 == 0 ? Box(u"beside.png") : u"<&pbu(0,0,40,30)>";
    LinkFrame();
    ASSERT_EQ(Write(value), 1);
    const std::vector<ZuPageItem> frames = Anchored();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kAnchored));
    for (const ZuPageItem& frame : frames) EXPECT_TRUE(PictureOf(frame).ends_with("beside.png"));
    EXPECT_EQ(Messages(), std::vector<int32_t>(kBoxes - kAnchored, 110));
    EXPECT_NE(LoggedEntries().back().text.find(u"#10000"), std::u16string::npos);
    EXPECT_EQ(Check(storyUID_), "");
}
