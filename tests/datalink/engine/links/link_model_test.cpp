// The link model on documents: frame, cell and text tags set, found and kept through undo and
// saving; tagged runs applied and removed; keys read from content and resolved from the links
// around an item.
#include "datalink/engine/links/x_page_item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/key_resolution.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/story/strands.h"
#include "host/core/error_utils.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/tables/tables.h"
#include "host/testing/command_recorder.h"
#include "host/testing/document_builder.h"
#include "host/testing/table_builder.h"
#include "tests/host/text/text_fixture.h"
#include "tests/plugins/skip_frame_plugin/skip_frame_plugin_interfaces.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

// Each unit outside ASCII becomes one '?', so two different non-ASCII texts can compare equal
// here. Checks that depend on the anchor character U+FEFF therefore compare the UTF-16 text
// itself.
std::string Utf8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The copies write no terminator, so each text ends at a zero that ClearTag left behind. The two
// names are cut one unit short to keep such a zero, while the key may take kTagNameUnits units.
plom_multitag Tag(std::u16string_view key, int16_t keySource = kKeySourceTag) {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Price").copy(tag.fieldName, kTagFieldUnits - 1);
    key.copy(tag.key, std::min(key.size(), kTagNameUnits));
    tag.keySource = keySource;
    return tag;
}

// Gives each test a new document with one spread and one layer, and holds one counted reference to
// an engine wrapper over it. db_, doc_ and layer_ belong together: a test that reopens or replaces
// the document must renew the wrapper, and for a new document the layer as well.
class LinkModelTest : public LinkedVellacordFixture<TextFixture> {
protected:
    void SetUp() override {
        LinkedVellacordFixture<TextFixture>::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the lines below would run on a host that was not set up.
        if (HasFatalFailure()) return;
        db_ = NewDocument("Links");  // made with the plug-in's add-ins in place
        NewWrapper();
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
        ASSERT_NE(layer_, kInvalidUID);
        ASSERT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess) << "set-up left a host error";
    }
    void TearDown() override {
        // The wrapper refers to the document, so its reference is given back before the base class
        // takes down the host.
        ReleaseDocumentRef(doc_);
        LinkedVellacordFixture<TextFixture>::TearDown();
    }
    // Makes doc_ follow db_. The old reference is released first, and the new wrapper starts with
    // one reference, which the fixture owns until the next call, an explicit release or TearDown.
    // On the first call doc_ is still null.
    void NewWrapper() {
        ReleaseDocumentRef(doc_);
        doc_ = new XDocument(db_);
    }

    // The item is bound to the wrapper doc_ holds at the time of the call, so items are made again
    // after a document is reopened. With a cell ID the item stands for that table cell, without
    // one for the frame.
    XPageItem Item(UID uid, GridID cell = kInvalidGridID) const { return XPageItem(ZuPageItem(doc_, uid, cell)); }
    ZuRefPtr<XStory> Story(UID story) const { return ZuRefPtr<XStory>(new XStory(doc_, story, nullptr)); }
    // A text frame showing a new story of the text; the frame.
    UID TextFrame(std::u16string_view text, const PMRect& bounds = PMRect(0, 0, 400, 400)) {
        const UID story = TextBuilder(db_).Story(text);
        return TextBuilder(db_).TextFrame(layer_, bounds, story);
    }
    UID StoryOf(UID frame) const { return TextBuilder(db_).StoryOf(frame); }
    std::string KeyOf(const plom_multitag& tag) const { return Utf8(TagText(tag.key)); }
    // Tags [start, end) of a story; false when that failed.
    bool Link(UID story, int32_t start, int32_t end, const plom_multitag& tag) {
        // SetRangeTag can move the end it is given, as when it inserts an anchor for an empty
        // range. Here it changes only this function's copies, so callers that need the new end
        // call SetRangeTag themselves.
        return Story(story)->SetRangeTag(start, end, &tag);
    }
    // The count runs on for the whole life of the document, so tests compare it with a value taken
    // beforehand and not with a fixed number.
    int32_t Notifications() {
        InterfacePtr<ILayoutUtils> utils(Utils<ILayoutUtils>());
        InterfacePtr<IDocument> document(doc_->QueryHostDocument());
        return utils->NotificationCount(document.get());
    }

    XDocument* doc_ = nullptr;
    UID layer_;
};

// Covers both ways of writing: SetTag returns an error code and clears the tag when given null,
// while WriteTag returns 1 on success. GetTag with a null target only asks whether a tag is there.
TEST_F(LinkModelTest, FrameTagsSurviveUndoRedoSaveAndLoad) {
    const UID graphic = DocumentBuilder(db_).AddFrame(layer_, PMRect(0, 0, 50, 50), DocumentBuilder::FrameKind::kGraphic);
    const UID text = TextFrame(u"abc", PMRect(100, 0, 200, 100));
    plom_multitag out;
    EXPECT_FALSE(Item(graphic).GetTag(&out));
    EXPECT_FALSE(XPageItem().GetTag(&out)) << "the null item";
    ASSERT_EQ(Item(graphic).SetTag(nullptr), kSuccess) << "clearing an untagged frame";
    const plom_multitag g = Tag(u"G1"), t = Tag(u"T1");
    ASSERT_EQ(Item(graphic).SetTag(&g), kSuccess);
    ASSERT_EQ(Item(text).WriteTag(t), 1);
    ASSERT_TRUE(Item(graphic).GetTag(&out));
    EXPECT_TRUE(SameTagBytes(out, g));
    EXPECT_TRUE(Item(graphic).IsLinkable());

    // Undo takes back one step, the text frame's WriteTag. The graphic frame was tagged before it
    // and keeps its tag, which the check after reopening relies on.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_FALSE(Item(text).GetTag(nullptr));
    ASSERT_EQ(Redo(db_), kSuccess);
    ASSERT_TRUE(Item(text).GetTag(&out));
    EXPECT_EQ(KeyOf(out), "T1");

    const auto file = Sandbox() / "frames.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    // The wrapper has to go before its database is closed. The frames' UIDs are stored with the
    // document, so the same values find the same frames after OpenDocument, but only through a new
    // wrapper.
    ReleaseDocumentRef(doc_);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    NewWrapper();
    ASSERT_TRUE(Item(graphic).GetTag(&out));
    EXPECT_TRUE(SameTagBytes(out, g));
    ASSERT_TRUE(Item(text).GetTag(&out));
    EXPECT_TRUE(SameTagBytes(out, t));

    ASSERT_EQ(Item(text).SetTag(nullptr), kSuccess);
    EXPECT_FALSE(Item(text).GetTag(nullptr));
}

TEST_F(LinkModelTest, CellTagsAreCellAttributesAndNotifyTheDocument) {
    const UID frame = TextFrame(u"");
    TableBuilder tables(db_);
    const UID model = tables.Table(StoryOf(frame), 0, 2, 2);
    ASSERT_NE(model, kInvalidUID);
    // A cell is addressed by the table model's UID together with the cell's grid ID. The second
    // item, in the same column one row down, shows that the tag stays on a single cell.
    const XPageItem cell = Item(model, tables.Id(model, {0, 1}));
    const XPageItem other = Item(model, tables.Id(model, {1, 1}));
    const int32_t before = Notifications();
    const plom_multitag tag = Tag(u"C1");
    ASSERT_EQ(cell.SetTag(&tag), kSuccess);
    // One write gives exactly one notification. Frame tags give none, as the test of failing
    // commands shows.
    EXPECT_EQ(Notifications(), before + 1);
    plom_multitag out;
    ASSERT_TRUE(cell.GetTag(&out));
    EXPECT_TRUE(SameTagBytes(out, tag));
    EXPECT_FALSE(other.GetTag(nullptr));

    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_FALSE(cell.GetTag(nullptr));
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_TRUE(cell.GetTag(nullptr));

    const auto file = Sandbox() / "cells.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    ReleaseDocumentRef(doc_);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    NewWrapper();
    // The grid ID is looked up through a new TableBuilder, because the earlier one was made over
    // the database that has been closed. The model's UID is still good.
    const XPageItem reopened = Item(model, TableBuilder(db_).Id(model, {0, 1}));
    ASSERT_TRUE(reopened.GetTag(&out));
    EXPECT_TRUE(SameTagBytes(out, tag));
    ASSERT_EQ(reopened.SetTag(nullptr), kSuccess);
    EXPECT_FALSE(reopened.GetTag(nullptr));
}

TEST_F(LinkModelTest, AFailedSetTagReturnsTheHostErrorWithTheGlobalErrorCleared) {
    const UID graphic = DocumentBuilder(db_).AddFrame(layer_, PMRect(0, 0, 50, 50), DocumentBuilder::FrameKind::kGraphic);
    const UID frame = TextFrame(u"");
    TableBuilder tables(db_);
    const UID model = tables.Table(StoryOf(frame), 0, 1, 1);
    const XPageItem cell = Item(model, tables.Id(model, {0, 0}));
    constexpr ErrorCode kInjected{0x7E51};
    const plom_multitag tag = Tag(u"K");
    const int32_t before = Notifications();
    // Frames and cells are tagged through different commands, so each item is paired with the
    // command that has to fail for it.
    for (const auto& [item, command] : {std::pair{Item(graphic), kSetItemTagCmdBoss}, std::pair{cell, kApplyCellAttrCmdBoss}}) {
        CommandFaultInjector faults;
        faults.FailNext(command, kInjected);
        // The exact injected code must come back, which shows that the host's error is passed on
        // and not replaced by a general failure. The global error is cleared all the same, so it
        // can't disturb the commands that follow.
        EXPECT_EQ(item.SetTag(&tag), kInjected);
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
        EXPECT_FALSE(item.GetTag(nullptr));
        EXPECT_EQ(item.WriteTag(tag), 1) << "the next command passes";
    }
    // Of the four attempts, the two failures and the frame's successful write leave the count
    // alone, and the cell's successful write adds one.
    EXPECT_EQ(Notifications(), before + 1) << "only the cell's successful write notifies";
}

TEST_F(LinkModelTest, RangeTagsInsertAndRemoveALoneAnchorInNamedSteps) {
    const UID story = StoryOf(TextFrame(u"abc def"));
    ZuRefPtr<XStory> s = Story(story);
    const plom_multitag tag = Tag(u"K");
    int32_t start = 4, end = 4;
    // An empty range has no text to carry the tag, so an anchor character is inserted at 4 and the
    // end moves from 4 to 5. The tagged run is then [4, 5).
    ASSERT_TRUE(s->SetRangeTag(start, end, &tag));
    EXPECT_EQ(end, 5);
    EXPECT_EQ(Text(story), u"abc \uFEFFdef\r");
    int32_t runStart = 0, runEnd = 0;
    plom_multitag out;
    ASSERT_TRUE(s->FindTaggedRun(&out, 0, s->GetTextLength(), &runStart, &runEnd));
    EXPECT_EQ(runStart, 4);
    EXPECT_EQ(runEnd, 5);
    EXPECT_TRUE(SameTagBytes(out, tag));
    EXPECT_TRUE(s->IsLoneAnchor(4, 1));
    // Two units from 4 cover the anchor and the "d", so the range is more than an anchor. The unit
    // at 0 is ordinary text.
    EXPECT_FALSE(s->IsLoneAnchor(4, 2));
    EXPECT_FALSE(s->IsLoneAnchor(0, 1));

    // The range is still [4, 5) from the first call and holds nothing but the anchor, so unlinking
    // deletes the character too and brings the end back to 4.
    ASSERT_TRUE(s->SetRangeTag(start, end, nullptr));
    EXPECT_EQ(end, 4);
    EXPECT_EQ(Text(story), u"abc def\r");
    EXPECT_FALSE(s->FindTaggedRun(nullptr, 0, s->GetTextLength(), &runStart, &runEnd));

    // A range that is no lone anchor keeps its text.
    start = 0, end = 3;
    ASSERT_TRUE(s->SetRangeTag(start, end, &tag));
    ASSERT_TRUE(s->SetRangeTag(start, end, nullptr));
    EXPECT_EQ(end, 3);
    EXPECT_EQ(Text(story), u"abc def\r");
    start = 3, end = 2;
    EXPECT_FALSE(s->SetRangeTag(start, end, &tag)) << "inverted";

    // Four calls succeeded and gave one named step each. The inverted range was refused and left
    // no step behind.
    EXPECT_EQ(UndoNames(db_), (std::vector<std::string>{"Link Text", "Unlink Text", "Link Text", "Unlink Text"}));
    ASSERT_EQ(Undo(db_), kSuccess);
    ASSERT_EQ(Undo(db_), kSuccess);
    // The three undos take back the second unlink, the second link and the first unlink, in that
    // order. The anchor returns with its tag, and the text is 4 + 1 + 3 = 8 units long before the
    // closing paragraph end.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Text(story), u"abc \uFEFFdef\r");
    EXPECT_TRUE(s->FindTaggedRun(nullptr, 0, 8, &runStart, &runEnd));
    EXPECT_EQ(Check(story), "");
}

TEST_F(LinkModelTest, FindTaggedRunSkipsAttributeRunsWithoutATag) {
    const UID story = StoryOf(TextFrame(u"aa bb cc dd"));
    ZuRefPtr<XStory> s = Story(story);
    // The attribute without a tag over "aa", a tag over "cc".
    InterfacePtr<ITagData> empty(static_cast<ITagData*>(::CreateObject(kLinkTagTextAttrBoss, ITagData::kIID)));
    ASSERT_TRUE(empty);
    // The attribute is applied with no tag set in it, which gives "aa" an attribute run that the
    // search has to pass over instead of stopping there. forget() hands the reference over to the
    // call.
    ASSERT_TRUE(ApplyAttributeListToText(s->GetTextModel(), kCharAttrStrandBoss, 0, 2, empty.forget()));
    ASSERT_TRUE(Link(story, 6, 8, Tag(u"C")));
    int32_t from = 0, to = 0;
    plom_multitag out;
    // "cc" lies at [6, 8). A search from 7 begins inside the run and still reports all of it, from
    // 6 to 8. A search of [0, 5) meets only the untagged attribute, and the inverted range finds
    // nothing.
    const struct {
        int32_t start, end;
        bool found;
    } cases[] = {{0, 11, true}, {0, 5, false}, {7, 11, true}, {9, 11, false}, {5, 4, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(s->FindTaggedRun(&out, c.start, c.end, &from, &to), c.found) << c.start << "," << c.end;
        if (c.found) {
            EXPECT_EQ(from, 6);
            EXPECT_EQ(to, 8);
            EXPECT_EQ(KeyOf(out), "C");
        }
    }
}

TEST_F(LinkModelTest, KeysReadFromContent) {
    // Text: runs longer than 255 units are cut before normalisation.
    const UID story = StoryOf(TextFrame(std::u16string(300, u'x') + u" tail"));
    ZuRefPtr<XStory> s = Story(story);
    plom_multitag tag = Tag(u"old");
    // The range holds 300 + 5 = 305 units, but the key gets only the first 255, so " tail" is
    // lost. The range [298, 305) below has 7 units and is read whole.
    ASSERT_TRUE(s->GetKeyFromStoryRange(tag, nullptr, 0, 305));
    EXPECT_EQ(TagText(tag.key), std::u16string(255, u'x'));
    ASSERT_TRUE(s->GetKeyFromStoryRange(tag, nullptr, 298, 305));
    EXPECT_EQ(KeyOf(tag), "xx tail");

    // Pictures: the leaf name cut at its last '.'.
    DocumentBuilder layout(db_);
    // Only the last '.' counts, so "a.b.jpg" gives "a.b". In ".hidden" it is the first character
    // and nothing is left: the call still succeeds and the empty key replaces "old".
    const struct {
        const char* uri;
        const char* key;
    } pictures[] = {{"file:///pics/a.b.jpg", "a.b"}, {"file:///pics/noext", "noext"}, {"file:///pics/.hidden", ""}};
    for (const auto& p : pictures) {
        const UID graphic = layout.AddFrame(layer_, PMRect(0, 0, 50, 50), DocumentBuilder::FrameKind::kGraphic);
        layout.AddPicture(graphic, 10, 10, 0x4A504547 /* JPEG */, layout.AddLinkResource(p.uri));
        plom_multitag picture = Tag(u"old", kKeySourceContent);
        EXPECT_TRUE(Item(graphic).GetKeyFromPictureName(picture)) << p.uri;
        EXPECT_EQ(KeyOf(picture), p.key) << p.uri;
    }
}

TEST_F(LinkModelTest, TextLinksResolveFromTheirNeighboursInTheStory) {
    // "K1 a K2 b {x}": links on K1 and K2 (kind 0), the run "a" and "b" resolve around them.
    const UID frame = TextFrame(u"K1 a K2 b");
    const UID story = StoryOf(frame);
    ASSERT_TRUE(Link(story, 0, 2, Tag(u"K1")));
    ASSERT_TRUE(Link(story, 5, 7, Tag(u"x{12}y")));
    // The runs are K1 [0, 2), a [3, 4), K2 [5, 7) and b [8, 9), and the link on K2 has the key
    // "x{12}y". A stored key without braces takes the whole found key less its braces, "x12y",
    // while "A{}" takes only what is between them, "A12". Within a story, up looks backward and
    // finds K1.
    const struct {
        int32_t start, end;
        std::u16string stored;
        int16_t source;
        bool fromOther;
        const char* key;
    } cases[] = {
        {3, 4, u"", kKeySourceBackward, true, "K1"},
        {3, 4, u"", kKeySourceForward, true, "x12y"},
        {3, 4, u"A{}", kKeySourceForward, true, "A12"},
        {3, 4, u"A{}", kKeySourceUp, true, "AK1"},
        {8, 9, u"{k}", kKeySourceDown, false, "{k}"},  // nothing after: the stored key, braces kept
        {8, 9, u"", kKeySourceAround, true, "K1"},     // the story from its start
        {8, 9, u"{5}", kKeySourceTag, false, "5"},
        {8, 9, u"{5}", 9, false, "{5}"},                // no such kind
        {8, 9, u"", kKeySourceContent, false, "b"},
    };
    for (const auto& c : cases) {
        plom_multitag tag = Tag(c.stored, c.source);
        // The result tells whether the key came from another link. It is false both when the link
        // uses its own key or content and when no neighbour was found.
        EXPECT_EQ(ResolveLinkKey(tag, Item(frame), true, false, c.start, c.end, nullptr), c.fromOther)
            << c.start << " kind " << c.source;
        EXPECT_EQ(KeyOf(tag), c.key) << c.start << " kind " << c.source;
    }
    // A link of kind 4 is usable when its content gives a key.
    ASSERT_TRUE(Link(story, 0, 2, Tag(u"", kKeySourceContent)));
    plom_multitag tag = Tag(u"", kKeySourceBackward);
    // The link on K1 now has an empty stored key, so "K1" can only come from the text it covers. A
    // neighbour's key is thus worked out from its own source before it is used.
    EXPECT_TRUE(ResolveLinkKey(tag, Item(frame), true, false, 3, 4, nullptr));
    EXPECT_EQ(KeyOf(tag), "K1");
    // The selection suites keep the braces.
    tag = Tag(u"A{}", kKeySourceForward);
    // The same template and neighbour gave "A12" above. Here the pair stays in the key, so "12" is
    // put between the braces of "A{}".
    EXPECT_TRUE(ResolveTagKey(tag, Item(frame), true, 3, 4, nullptr));
    EXPECT_EQ(KeyOf(tag), "A{12}");
}

TEST_F(LinkModelTest, FrameLinksResolveFromGroupSiblingsAndTheirOwnContent) {
    DocumentBuilder layout(db_);
    const UID first = layout.AddFrame(layer_, PMRect(0, 0, 50, 50), DocumentBuilder::FrameKind::kGraphic);
    const UID second = layout.AddFrame(layer_, PMRect(60, 0, 110, 50), DocumentBuilder::FrameKind::kGraphic);
    const UID text = TextFrame(u"T  key  ", PMRect(200, 0, 300, 100));
    const UID group = layout.AddGroup(layer_, {first, second, text});
    // The empty pair is a template that the found key fills. "G7" has no braces of its own and
    // goes in whole, giving "G7", or "{G7}" when the braces are kept.
    const plom_multitag around = Tag(u"{}", kKeySourceAround);
    ASSERT_EQ(Item(first).WriteTag(around), 1);
    ASSERT_EQ(Item(second).WriteTag(Tag(u"G7")), 1);
    plom_multitag tag;
    int16_t fromOther = 0;
    EXPECT_EQ(ResolveItemTag(tag, &fromOther, false, Item(first), false, nullptr), 1);
    EXPECT_EQ(fromOther, 1);
    EXPECT_EQ(KeyOf(tag), "G7");
    EXPECT_EQ(ResolveItemTag(tag, &fromOther, true, Item(first), false, nullptr), 1);
    EXPECT_EQ(KeyOf(tag), "{G7}");
    // With resolution skipped the stored tag comes back as it is, braces included, and the call
    // still returns 1 because the frame has a tag.
    EXPECT_EQ(ResolveItemTag(tag, &fromOther, false, Item(first), true, nullptr), 1);
    EXPECT_EQ(KeyOf(tag), "{}") << "resolution skipped";
    EXPECT_EQ(ResolveItemTag(tag, &fromOther, false, Item(text), false, nullptr), 0) << "no tag";

    // A text frame of kind 4 reads its own text, normalised.
    ASSERT_EQ(Item(text).WriteTag(Tag(u"", kKeySourceContent)), 1);
    DataDescriptor* none = nullptr;
    EXPECT_EQ(ResolveItemTag(tag, &fromOther, false, Item(text), false, none), 1);
    // Both double spaces are kept, and the story's closing paragraph end is not part of the key.
    EXPECT_EQ(KeyOf(tag), "T  key  ") << "no descriptor: white space kept";

    ZuPageItem outermost;
    Item(first).GetOutermostGroup(outermost);
    EXPECT_EQ(outermost.GetUID(), group);
    EXPECT_FALSE(Item(text).IsSkippedFrame()) << "no provider: nothing is skipped";
}

TEST_F(LinkModelTest, TheFrameTheWorkspaceNamesIsSkipped) {
    ASSERT_EQ(LoadPlugin(std::filesystem::path(VC_TEST_PLUGIN_DIR "-skip") / "SkipFrameTestPlugin.so").state,
              PluginState::kLoaded);
    db_ = NewDocument("Skipping");  // its workspace carries the plug-in's add-in
    NewWrapper();
    // The fixture's layer belongs to the document made in SetUp, so the new document needs its own
    // layer before TextFrame can place anything.
    DocumentBuilder layout(db_);
    layout.AddLayer("Layer 1");
    layer_ = layout.SpreadLayer(layout.AddSpread(1));
    const UID skipped = TextFrame(u"a"), other = TextFrame(u"b", PMRect(0, 500, 100, 600));
    const UID graphic = layout.AddFrame(layer_, PMRect(0, 0, 50, 50), DocumentBuilder::FrameKind::kGraphic);
    EXPECT_FALSE(Item(skipped).IsSkippedFrame()) << "no frame named yet";
    InterfacePtr<IDocument> document(doc_->QueryHostDocument());
    // The interface is asked for under the ID of ISkippedFrameData but used as the test plug-in's
    // type, which has the setter.
    InterfacePtr<ISkippedFrameTestData> data(document->GetDocWorkSpace(), ISkippedFrameData::kIID);
    ASSERT_TRUE(data);
    InterfacePtr<ITextColumns> columns(Item(skipped).QueryTextFrame());
    ASSERT_TRUE(columns);
    // The workspace is given the UID of the text columns object, not that of the page item. A
    // graphic frame has no such object to match.
    data->SetSkippedFrame(::GetUID(columns.get()));
    EXPECT_TRUE(Item(skipped).IsSkippedFrame());
    EXPECT_FALSE(Item(other).IsSkippedFrame());
    EXPECT_FALSE(Item(graphic).IsSkippedFrame()) << "only text frames are skipped";
}

TEST_F(LinkModelTest, CellLinksResolveAlongTheirRowColumnAndPastTheTable) {
    const UID frame = TextFrame(u"ab");
    const UID story = StoryOf(frame);
    TableBuilder tables(db_);
    // The table is anchored at 1, between "a" and "b", so the story has text on both sides of it
    // for a search that leaves the table.
    const UID model = tables.Table(story, 1, {{u"h1", u"h2", u"h3"}, {u"a", u"b", u"c"}, {u"d", u"e", u"f"}});
    ASSERT_NE(model, kInvalidUID);
    // The story is composed before the table's frame is asked for. The cells below are addressed
    // through that frame, not through the model as in the cell tag test.
    Story(story)->Recompose();
    const UID tableFrame = tables.Frame(model);
    ASSERT_NE(tableFrame, kInvalidUID);
    auto cell = [&](int32_t row, int32_t col) { return Item(tableFrame, tables.Id(model, {row, col})); };
    ASSERT_EQ(cell(0, 1).WriteTag(Tag(u"H2")), 1);
    ASSERT_EQ(cell(1, 2).WriteTag(Tag(u"R2")), 1);
    ASSERT_EQ(cell(2, 0).WriteTag(Tag(u"L3")), 1);
    // H2 is at (0, 1), R2 at (1, 2) and L3 at (2, 0). Searches pass untagged cells: forward from
    // (1, 0) goes over (1, 1) to R2, and up from (2, 1) goes over it to H2. Around from (0, 1)
    // leaves out the cell's own link and takes R2, which comes before L3 row by row.
    const struct {
        int32_t row, col;
        int16_t source;
        const char* key;
    } cases[] = {
        {1, 0, kKeySourceForward, "R2"}, {1, 1, kKeySourceForward, "R2"}, {2, 2, kKeySourceBackward, "L3"},
        {2, 1, kKeySourceUp, "H2"},       {0, 1, kKeySourceAround, "R2"},
    };
    for (const auto& c : cases) {
        plom_multitag tag = Tag(u"", c.source);
        EXPECT_TRUE(ResolveLinkKey(tag, cell(c.row, c.col), false, false, 0, 0, nullptr)) << c.row << "," << c.col;
        EXPECT_EQ(KeyOf(tag), c.key) << c.row << "," << c.col;
    }
    // Nothing to the right of the last column: the link after the table's anchor.
    plom_multitag tag = Tag(u"", kKeySourceForward);
    // The cell's own link R2 does not count, and the story has no link after the table yet, so the
    // search fails. The key stays empty and the same tag can be used again below.
    EXPECT_FALSE(ResolveLinkKey(tag, cell(1, 2), false, false, 0, 0, nullptr));
    const int32_t after = Story(story)->GetTextLength() - 1;  // the "b" after the table
    ASSERT_TRUE(Link(story, after, after + 1, Tag(u"AFTER")));
    EXPECT_TRUE(ResolveLinkKey(tag, cell(1, 2), false, false, 0, 0, nullptr));
    EXPECT_EQ(KeyOf(tag), "AFTER");
    tag = Tag(u"", kKeySourceDown);
    // Column 0 has a link of its own two rows down, so the search ends at L3 inside the table and
    // never gets to the link after it.
    EXPECT_TRUE(ResolveLinkKey(tag, cell(0, 0), false, false, 0, 0, nullptr));
    EXPECT_EQ(KeyOf(tag), "L3");
}

}  // namespace
