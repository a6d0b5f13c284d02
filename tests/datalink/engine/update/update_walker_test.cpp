// The update walk over documents made by the builders: links updated from a snapshot in every
// scope, the skip rules, the counting pass and the monitor's calls, the results of field
// reads with their messages, tags written back after an update, damaged tags, and the
// global-field pass with its table.
#include "datalink/engine/update/update_walker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/key_resolution.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/field_access.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "datalink/engine/update/item_walker_progress_monitor.h"
#include "datalink/engine/update/link_context.h"
#include "datalink/engine/update/update_sequence.h"
#include "framework/base/mac_memory.h"
#include "host/layout/item_geometry.h"
#include "host/testing/document_builder.h"
#include "host/testing/focus_builder.h"
#include "host/testing/table_builder.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"
#include "tests/host/text/text_fixture.h"
#include "tests/support/descriptor_set.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

std::string Utf8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

plom_multitag Tag(std::u16string_view key, std::u16string_view field = u"Name", int16_t keySource = kKeySourceTag,
                  uint8_t flags = 0) {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
    field.copy(tag.fieldName, kTagFieldUnits - 1);
    key.copy(tag.key, kTagNameUnits - 1);
    tag.keySource = keySource;
    tag.flags = flags;
    return tag;
}

// Records what a walk tells its monitor.
class RecordingMonitor : public ZuItemWalkerProgressMonitor {
public:
    void CountItem() override {
        ZuItemWalkerProgressMonitor::CountItem();
        ++calls;
    }
    bool IsCancelled() override { return cancelAt > 0 && count_ >= cancelAt; }
    void ReportPage(int32_t page, ZuDocument*) override { pages.push_back(page); }
    bool WantsCountingPass() override { return counting; }
    void BeginWork() override {
        counted.push_back(count_);
        ZuItemWalkerProgressMonitor::BeginWork();
    }

    bool counting = false;
    int32_t cancelAt = 0;
    int32_t calls = 0;
    std::vector<int32_t> pages;
    std::vector<int32_t> counted;  // the count at each BeginWork
};

class UpdateWalkerTest : public LinkedVellacordFixture<TextFixture> {
protected:
    void SetUp() override {
        LinkedVellacordFixture<TextFixture>::SetUp();
        if (HasFatalFailure()) return;
        db_ = NewDocument("Walk");
        doc_ = new XDocument(db_);
        DocumentBuilder layout(db_);
        const UID layer1 = layout.AddLayer("Layer 1");
        const UID hidden = layout.AddLayer("Hidden", false, false);
        const UID locked = layout.AddLayer("Locked", true, true);
        for (int32_t i = 0; i < 3; ++i) {
            const UID spread = layout.AddSpread(1);
            layers_.push_back(layout.SpreadLayer(spread, layer1));
            hiddenLayers_.push_back(layout.SpreadLayer(spread, hidden));
            lockedLayers_.push_back(layout.SpreadLayer(spread, locked));
        }
        const UID master = layout.AddMasterSpread("A", "Master", 1);
        masterLayer_ = layout.SpreadLayer(master, layer1);
        for (int32_t i = 0; i < 3; ++i) pages_.push_back(layout.DocumentPage(i));
        pages_.push_back(layout.Pages(master)[0]);
        ASSERT_NE(masterLayer_, kInvalidUID);
        set_ = std::make_unique<DescriptorSet>();
        LoggedEntries().clear();
        log_ = set_->StartLog(&KeepEntry);
        UseDD(u"\tSKU[*]\tName[_\"(empty)\" ?\"(unknown)\"]\tPrice\n");
        InitDelimitedOptions(&options_);
        OpenSnapshot(u"K1,Anchor,12.50\nK2,,7\nK3,Cable,1\n5,Five,5\n");
    }
    void TearDown() override {
        CloseDataSource(0, dd_, log_);
        if (text_ != nullptr) {
            EXPECT_EQ(DisposeMacHandle(text_), kMacNoError);
        }
        FreeDataDescriptor(dd_);
        InvalidateSessionPrefs();
        if (set_) set_->DisposeLog();
        set_.reset();
        ReleaseDocumentRef(doc_);
        LinkedVellacordFixture<TextFixture>::TearDown();
    }

    void UseDD(std::u16string_view text) {
        FreeDataDescriptor(dd_);
        set_->WriteDD("cat.txt", text);
        ASSERT_TRUE(set_->Read(dd_, u"cat.txt")) << Messages();
    }
    void OpenSnapshot(std::u16string_view text) {
        CloseDataSource(0, dd_, log_);
        if (text_ == nullptr) text_ = NewMacHandle(0);
        ASSERT_EQ(SetMacHandleSize(text_, 0), kMacNoError);
        ASSERT_EQ(AppendBytesToMacHandle(text_, text.data(), static_cast<int64_t>(2 * text.size())), kMacNoError);
        ASSERT_TRUE(OpenSnapshotSource(0, ZuFile(), text_, false, false, true, options_, dd_, log_)) << Messages();
    }

    // The snapshot file of the set folder, written with the text and opened for update.
    void OpenSnapshotFile(const std::string& name, std::string_view text) {
        CloseDataSource(0, dd_, log_);
        set_->Write(name, text);
        ZuFile file;
        file.Assign(set_->Folder());
        ASSERT_EQ(file.ResolveRelativeName(std::u16string(name.begin(), name.end())), kMacNoError);
        ASSERT_TRUE(OpenSnapshotSource(0, file, nullptr, true, true, false, options_, dd_, log_)) << Messages();
    }
    // The value of a field in the open source; "#" and the code when the read fails.
    std::string Field(std::u16string_view key, const char16_t* field) {
        ustring value;
        MacStatus status = 0;
        char16_t error[kDataSourceErrorTextUnits];
        const GFWKResult result = GetFieldWithKey(value, status, error, key, field, 0, false, GetOpenDataSource(0), dd_);
        return result == GFWK_OK ? Utf8(value) : "#" + std::to_string(result);
    }

    UpdateTargets Targets(ZuItemWalkerProgressMonitor* monitor = nullptr) {
        UpdateTargets targets;
        targets.dd = dd_;
        targets.source = GetOpenDataSource(0);
        targets.destination = GetOpenDataSource(0);
        targets.log = log_;
        targets.monitor = monitor;
        return targets;
    }
    // Bounds on the page (0-2 the document pages, 3 the master page), from its top-left corner.
    PMRect OnPage(int32_t page, const PMRect& bounds = PMRect(0, 0, 400, 400)) const {
        InterfacePtr<ITransform> m(db_, pages_[static_cast<std::size_t>(page)]);
        const PMPoint o = m ? m->GetInnerToParentMatrix().Transform(PMPoint(0, 0)) : PMPoint();
        return PMRect(o.x + bounds.Left(), o.y + bounds.Top(), o.x + bounds.Right(), o.y + bounds.Bottom());
    }
    XPageItem Item(UID uid) const { return XPageItem(ZuPageItem(doc_, uid)); }
    ZuRefPtr<XStory> Story(UID story) const { return ZuRefPtr<XStory>(new XStory(doc_, story, nullptr)); }

    // A text frame on the layer showing a new story of the text, [start, end) linked with the
    // tag; the story.
    UID TextLink(UID layer, std::u16string_view text, int32_t start, int32_t end, const plom_multitag& tag,
                 const PMRect& bounds = PMRect(0, 0, 400, 400)) {
        const UID story = TextBuilder(db_).Story(text);
        frame_ = TextBuilder(db_).TextFrame(layer, OnPage(PageOf(layer), bounds), story);
        EXPECT_TRUE(Story(story)->SetRangeTag(start, end, &tag));
        return story;
    }
    // A graphic frame on the layer carrying the tag.
    UID GraphicLink(UID layer, const plom_multitag& tag, const PMRect& bounds = PMRect(0, 0, 100, 100)) {
        const UID frame =
            DocumentBuilder(db_).AddFrame(layer, OnPage(PageOf(layer), bounds), DocumentBuilder::FrameKind::kGraphic);
        EXPECT_EQ(Item(frame).WriteTag(tag), 1);
        return frame;
    }
    // A text frame of the text carrying the tag as a frame link; the frame.
    UID TextFrameLink(UID layer, std::u16string_view text, const plom_multitag& tag) {
        const UID story = TextBuilder(db_).Story(text);
        const UID frame = TextBuilder(db_).TextFrame(layer, OnPage(PageOf(layer)), story);
        EXPECT_EQ(Item(frame).WriteTag(tag), 1);
        return frame;
    }
    // The story's text without its final return.
    std::string TextOf(UID story) const {
        std::string text = Utf8(Text(story));
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return text;
    }

    int16_t WalkDocument(UpdateMode mode, ZuItemWalkerProgressMonitor* monitor = nullptr, UpdateFlags flags = 0,
                         const char16_t* filter = nullptr) {
        return UpdateDocumentLinks(doc_, true, -1, -1, filter, mode, flags, Targets(monitor));
    }

    static std::string Messages() {
        std::string text;
        for (const LoggedEntry& entry : LoggedEntries()) text += Utf8(entry.text) + "\n";
        return text;
    }
    // The messages logged (by wording) with their levels, as "number@level".
    static std::vector<std::string> Logged(int32_t first, int32_t last) {
        std::vector<std::string> out;
        for (const LoggedEntry& entry : LoggedEntries()) {
            out.push_back(std::to_string(MessageOfIn(entry, first, last)) + "@" + std::to_string(entry.level));
        }
        return out;
    }

    XDocument* doc_ = nullptr;
    // The page of a spread layer of the fixture's.
    int32_t PageOf(UID layer) const {
        for (int32_t i = 0; i < 3; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            if (layer == layers_[k] || layer == hiddenLayers_[k] || layer == lockedLayers_[k]) return i;
        }
        return 3;
    }

    std::vector<UID> layers_, hiddenLayers_, lockedLayers_, pages_;
    UID masterLayer_;
    UID frame_;
    std::unique_ptr<DescriptorSet> set_;
    ZuMessageLog* log_ = nullptr;
    DataDescriptor* dd_ = nullptr;
    ZuDelimitedOptions options_{};
    MacHandle text_ = nullptr;
};

TEST_F(UpdateWalkerTest, DocumentWalkUpdatesTextAndFrameLinksWithCountingPass) {
    SessionPrefs().ignoreMasterPages = 0;
    const UID first = TextLink(layers_[0], u"Item: x, price", 6, 7, Tag(u"K1"));
    const UID thread = frame_;
    const UID frameLink = TextFrameLink(layers_[1], u"old", Tag(u"K3"));
    const UID onMaster = TextLink(masterLayer_, u"m", 0, 1, Tag(u"K3"));
    RecordingMonitor monitor;
    monitor.counting = true;
    ASSERT_EQ(WalkDocument(kUpdateDocumentFromData, &monitor), 1) << Messages();
    EXPECT_EQ(TextOf(first), "Item: Anchor, price");
    EXPECT_EQ(TextOf(TextBuilder(db_).StoryOf(frameLink)), "Cable");
    EXPECT_EQ(TextOf(onMaster), "Cable") << "a whole-document walk includes the master spreads";
    EXPECT_EQ(monitor.counted, std::vector<int32_t>{3});
    EXPECT_EQ(monitor.GetCount(), 3) << "the work pass counts what the counting pass counted";
    EXPECT_EQ(monitor.pages, (std::vector<int32_t>{0, 1, 3})) << "pages reported as they rise";
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
    // The link still carries its tag over the new text.
    plom_multitag found;
    int32_t from = 0, to = 0;
    ASSERT_TRUE(Story(first)->FindTaggedRun(&found, 0, 100, &from, &to));
    EXPECT_EQ(from, 6);
    EXPECT_EQ(to, 12);
    (void)thread;

    // Without a counting pass the monitor gets no BeginWork; with the preference the masters
    // stay out of a whole-document walk.
    SessionPrefs().ignoreMasterPages = 1;
    RecordingMonitor plain;
    ASSERT_EQ(WalkDocument(kUpdateDocumentFromData, &plain), 1);
    EXPECT_TRUE(plain.counted.empty());
    EXPECT_EQ(plain.GetCount(), 2);
    // A null monitor gets nothing and the walk runs the same.
    EXPECT_EQ(WalkDocument(kUpdateDocumentFromData), 1);
}

// Which links a walk takes, told by the monitor's count: the scope, the skip rules and the
// kinds of link that are never updated from data.
TEST_F(UpdateWalkerTest, ScopesAndSkipRules) {
    (void)TextLink(layers_[0], u"a", 0, 1, Tag(u"K1"));
    const UID picture = GraphicLink(layers_[1], Tag(u"K1", u"Price"));
    (void)TextLink(hiddenLayers_[2], u"h", 0, 1, Tag(u"K1"));
    (void)TextLink(lockedLayers_[2], u"l", 0, 1, Tag(u"K1"));
    (void)TextLink(layers_[2], u"c", 0, 1, Tag(u"K1", u"Name", kKeySourceContent));
    (void)TextLink(layers_[2], u"o", 0, 1, Tag(u"K1", u"Other"));
    plom_multitag otherDD = Tag(u"K1");
    std::u16string_view(u"another.txt").copy(otherDD.ddName, kTagNameUnits - 1);
    (void)TextLink(layers_[2], u"d", 0, 1, otherDD);
    SessionPrefs().ignoreMasterPages = 1;

    struct Case {
        const char* name;
        bool spreadMode;
        int32_t first, last;
        int16_t skipPictures, skipHidden;
        UpdateMode mode;
        int32_t expected;
    };
    const Case cases[] = {
        // Kind 4 and another descriptor's link never count in mode 0; the locked layer stays
        // out of modes 0 and 1.
        {"whole document", true, -1, -1, 0, 0, kUpdateDocumentFromData, 4},
        {"pages 0 to last is whole: pictures skipped", false, 0, 2, 1, 0, kUpdateDocumentFromData, 3},
        {"pages 1 to last is partial: the picture counts", false, 1, 2, 1, 0, kUpdateDocumentFromData, 3},
        {"page 0 alone", false, 0, 0, 0, 0, kUpdateDocumentFromData, 1},
        {"spread 2 with hidden layers skipped", true, 2, 2, 0, 1, kUpdateDocumentFromData, 1},
        {"spread 2 with hidden layers walked", true, 2, 2, 0, 0, kUpdateDocumentFromData, 2},
        {"the locked layer and kind 4 in mode 2", true, 2, 2, 0, 0, kUpdateDataFromDocument, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionPrefs().ignorePictures = c.skipPictures;
        SessionPrefs().ignoreHiddenLayers = c.skipHidden;
        RecordingMonitor monitor;
        monitor.counting = true;
        EXPECT_EQ(UpdateDocumentLinks(doc_, c.spreadMode, c.first, c.last, nullptr, c.mode, kUpdateCountingPass,
                                      Targets(&monitor)),
                  1);
        EXPECT_EQ(monitor.counted.size(), 1u);
        EXPECT_EQ(monitor.GetCount(), c.expected);
    }
    // A single-item walk takes the picture whatever the preference.
    SessionPrefs().ignorePictures = 1;
    RecordingMonitor monitor;
    EXPECT_EQ(Item(picture).UpdateLinks(kUpdateDocumentFromData, kUpdateCountingPass, Targets(&monitor)), 1);
    EXPECT_EQ(monitor.GetCount(), 1);
}

// Every result of the field read: the value, a substitute, a message and whether the walk goes
// on.
TEST_F(UpdateWalkerTest, FieldReadResults) {
    struct Case {
        const char* name;
        plom_multitag tag;
        UpdateFlags flags;
        const char* text;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"a value", Tag(u"K1"), 0, "Anchor", {}},
        {"an empty value takes the '_' text", Tag(u"K2"), 0, "(empty)", {}},
        {"a key not found takes the '?' text", Tag(u"K9"), 0, "(unknown)", {"38@4"}},
        {"partial data leaves a key not found", Tag(u"K9"), kUpdatePartialData, "old", {}},
        {"a field the descriptor lacks is left", Tag(u"K1", u"Weight"), 0, "old", {"33@4"}},
        {"a key template of kind 0", Tag(u"{5}"), 0, "Five", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedEntries().clear();
        const UID story = TextLink(layers_[0], u"old", 0, 3, c.tag);
        EXPECT_EQ(Item(frame_).UpdateLinks(kUpdateDocumentFromData, c.flags, Targets()), 1);
        EXPECT_EQ(TextOf(story), c.text);
        EXPECT_EQ(Logged(30, 60), c.messages) << Messages();
    }
}

TEST_F(UpdateWalkerTest, CancelStopsTheWalkWithoutMessage) {
    const UID a = TextLink(layers_[0], u"a", 0, 1, Tag(u"K1"));
    const UID b = TextLink(layers_[1], u"b", 0, 1, Tag(u"K3"));
    RecordingMonitor monitor;
    monitor.cancelAt = 1;
    EXPECT_EQ(WalkDocument(kUpdateDocumentFromData, &monitor), 0);
    EXPECT_EQ(TextOf(a), "a") << "cancelled after counting, before the work";
    EXPECT_EQ(TextOf(b), "b");
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// The user's selection stays on the text it was on while a link before it changes length.
TEST_F(UpdateWalkerTest, SelectionKeptAroundEdits) {
    const UID story = TextLink(layers_[0], u"xx KEY yy", 3, 6, Tag(u"K1"));
    ASSERT_TRUE(AddTextFocus(db_, story, 7, 9, false));
    ASSERT_EQ(Item(frame_).UpdateLinks(kUpdateDocumentFromData, 0, Targets()), 1);
    EXPECT_EQ(TextOf(story), "xx Anchor yy");
    EXPECT_EQ(FocusList(db_, story), "10-12");
}

// An inactive link becomes active after its update; the tag keeps its key as stored (a key
// template stays a template, the descriptor's key prefix is not added to it).
TEST_F(UpdateWalkerTest, InactiveFrameLinkKeepsStoredKey) {
    std::u16string_view(u"K").copy(dd_->keyPrefix, kDDFieldUnits - 1);
    const plom_multitag stored = Tag(u"{1}", u"Name", kKeySourceTag, kTagFlagInactive);
    const UID frame = TextFrameLink(layers_[0], u"old", stored);
    ASSERT_EQ(Item(frame).UpdateLinks(kUpdateDocumentFromData, 0, Targets()), 1) << Messages();
    EXPECT_EQ(TextOf(TextBuilder(db_).StoryOf(frame)), "Anchor");
    plom_multitag now;
    ASSERT_TRUE(Item(frame).GetTag(&now));
    EXPECT_EQ(Utf8(TagText(now.key)), "{1}");
    EXPECT_EQ(now.flags, 0);
    plom_multitag expected = stored;
    expected.flags = 0;
    EXPECT_TRUE(SameTagBytes(now, expected));

    // A text link re-applies its tag as stored too.
    const UID story = TextLink(layers_[1], u"old", 0, 3, stored);
    ASSERT_EQ(Item(frame_).UpdateLinks(kUpdateDocumentFromData, 0, Targets()), 1);
    plom_multitag run;
    int32_t from = 0, to = 0;
    ASSERT_TRUE(Story(story)->FindTaggedRun(&run, 0, 100, &from, &to));
    EXPECT_TRUE(SameTagBytes(run, expected));
}

// Tags that no version writes (a string without its zero, unknown flag bits) are reported at
// the item and left; the walk goes on to the other links.
TEST_F(UpdateWalkerTest, DamagedTagsReportedAndLeft) {
    plom_multitag badFlags = Tag(u"K1");
    badFlags.flags = 0x40;
    plom_multitag unterminated = Tag(u"K1");
    for (char16_t& unit : unterminated.key) unit = u'K';
    plom_multitag longField = Tag(u"K1");
    for (char16_t& unit : longField.fieldName) unit = u'N';
    const UID frame = TextFrameLink(layers_[0], u"f", badFlags);
    const UID run = TextLink(layers_[1], u"r", 0, 1, unterminated);
    const UID field = TextLink(layers_[1], u"s", 0, 1, longField, PMRect(0, 500, 100, 600));
    const UID good = TextLink(layers_[2], u"g", 0, 1, Tag(u"K1"));
    ASSERT_EQ(WalkDocument(kUpdateDocumentFromData), 1);
    EXPECT_EQ(TextOf(TextBuilder(db_).StoryOf(frame)), "f");
    EXPECT_EQ(TextOf(run), "r");
    EXPECT_EQ(TextOf(field), "s");
    EXPECT_EQ(TextOf(good), "Anchor");
    EXPECT_EQ(Logged(227, 227), (std::vector<std::string>{"227@3", "227@3", "227@3"})) << Messages();
    plom_multitag kept;
    ASSERT_TRUE(Item(frame).GetTag(&kept));
    EXPECT_TRUE(SameTagBytes(kept, badFlags));
}

TEST_F(UpdateWalkerTest, TivraDescriptorHasNoContext) {
    dd_->tagFormat = kDDTivraTags;
    (void)TextLink(layers_[0], u"a", 0, 1, Tag(u"K1"));
    RecordingMonitor monitor;
    monitor.counting = true;
    EXPECT_EQ(WalkDocument(kUpdateDocumentFromData, &monitor), 0);
    EXPECT_EQ(monitor.calls, 0);
    EXPECT_EQ(Logged(29, 29), std::vector<std::string>{"29@5"});
}

// The cells of a table held in a story are walked after the story's own links, in the
// document walk and as a table of their own; a group's members are walked whatever the key
// filter says of the group.
TEST_F(UpdateWalkerTest, TableCellsAndGroupMembers) {
    const UID story = TextLink(layers_[0], u"T: k", 3, 4, Tag(u"K3"));
    TableBuilder tables(db_);
    const UID model = tables.Table(story, 0, 2, 2);
    ASSERT_NE(model, kInvalidUID);
    ASSERT_EQ(tables.Text(model, {0, 1}, u"x"), kSuccess);
    const XPageItem framed(ZuPageItem(doc_, model, tables.Id(model, {0, 0})));
    const XPageItem running(ZuPageItem(doc_, model, tables.Id(model, {0, 1})));
    ASSERT_EQ(framed.WriteTag(Tag(u"K1")), 1);
    {
        ZuRefPtr<XStory> cellText(running.CreateXStory());
        ASSERT_TRUE(cellText);
        const plom_multitag tag = Tag(u"5");
        int32_t from = 0, to = 1;
        ASSERT_TRUE(cellText->SetRangeTag(from, to, &tag));
    }
    const auto cellText = [&](const XPageItem& cell) {
        ZuRefPtr<XStory> text(cell.CreateXStory());
        std::u16string units(64, 0);
        units.resize(static_cast<std::size_t>(text->ReadText(0, text->GetTextLength(), units.data(), 64)));
        return Utf8(units);
    };
    RecordingMonitor monitor;
    ASSERT_EQ(WalkDocument(kUpdateDocumentFromData, &monitor), 1) << Messages();
    EXPECT_EQ(monitor.GetCount(), 3);
    EXPECT_EQ(cellText(framed), "Anchor");
    EXPECT_EQ(cellText(running), "Five");

    OpenSnapshot(u"K1,Again,1\n5,Fifth,5\n");
    RecordingMonitor tableMonitor;
    ASSERT_EQ(XTableItem(ZuTableModel(doc_, model)).UpdateLinks(nullptr, kUpdateDocumentFromData, 0,
                                                                 Targets(&tableMonitor)),
              1);
    EXPECT_EQ(tableMonitor.GetCount(), 2);
    EXPECT_EQ(cellText(framed), "Again");
    EXPECT_EQ(cellText(running), "Fifth");

    // A group whose members link K1 while the filter asks for K9: the members are updated, a
    // link outside the group is not.
    const UID outside = TextLink(layers_[1], u"o", 0, 1, Tag(u"K1"));
    const UID outsideFrame = frame_;
    const UID a = TextLink(layers_[2], u"a", 0, 1, Tag(u"K1"));
    const UID frameA = frame_;
    const UID b = TextLink(layers_[2], u"b", 0, 1, Tag(u"5"), PMRect(0, 420, 100, 500));
    const UID group = DocumentBuilder(db_).AddGroup(layers_[2], {frameA, frame_});
    ASSERT_NE(group, kInvalidUID);
    std::unique_ptr<LinkContext> context;
    ASSERT_EQ(CreateLinkContext(context, dd_, doc_, nullptr, log_), 1);
    for (const UID item : {outsideFrame, group}) {
        EXPECT_EQ(UpdateItemLinks(Item(item), -1, -1, u"{K9}", kUpdateDocumentFromData, 0, false, Targets(),
                                  context.get()),
                  1);
    }
    FreeLinkContext(context);
    EXPECT_EQ(TextOf(outside), "o");
    EXPECT_EQ(TextOf(a), "Again");
    EXPECT_EQ(TextOf(b), "Fifth");
}

// Data from the document: text and frame links written into the snapshot by their keys, a key
// template resolved first; the snapshot holds them after it closes.
TEST_F(UpdateWalkerTest, DataFromDocumentWritesLinksByKey) {
    OpenSnapshotFile("cat.csv", "K1,Anchor,12.50\r\nK3,Cable,1\r\n5,Five,5\r\n");
    (void)TextLink(layers_[0], u"Name: Edited.", 6, 12, Tag(u"K1"));
    (void)TextFrameLink(layers_[1], u"Framed", Tag(u"K3"));
    (void)TextLink(layers_[2], u"Fifth", 0, 5, Tag(u"{5}"));
    RecordingMonitor monitor;
    monitor.counting = true;
    ASSERT_EQ(WalkDocument(kUpdateDataFromDocument, &monitor), 1) << Messages();
    EXPECT_EQ(monitor.counted, std::vector<int32_t>{3});
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
    CloseDataSource(0, dd_, log_);
    ZuFile file;
    file.Assign(set_->Folder());
    ASSERT_EQ(file.ResolveRelativeName(u"cat.csv"), kMacNoError);
    ASSERT_TRUE(OpenSnapshotSource(0, file, nullptr, false, false, false, options_, dd_, log_)) << Messages();
    EXPECT_EQ(Field(u"K1", u"Name"), "Edited");
    EXPECT_EQ(Field(u"K3", u"Name"), "Framed");
    EXPECT_EQ(Field(u"5", u"Name"), "Fifth");
    EXPECT_EQ(Field(u"K1", u"Price"), "12.50") << "nothing else changed";
}

// The global-field pass of a walk of data from the document: one value per page and field, the
// first kept (127 for the second), none from the pasteboard (126); records linked on the page
// get it.
TEST_F(UpdateWalkerTest, GlobalFieldPassBeforeTheWrites) {
    UseDD(u"\tSKU[*]\tName\tPrice\tTitle[G]\n");
    OpenSnapshotFile("cat.csv", "K1,Anchor,12.50,\r\nK3,Cable,1,\r\n");
    (void)TextLink(layers_[0], u"First title", 0, 11, Tag(u"", u"Title"));
    (void)TextLink(layers_[0], u"Second title", 0, 12, Tag(u"", u"Title"), PMRect(0, 420, 200, 500));
    (void)TextLink(layers_[0], u"Off the page", 0, 12, Tag(u"", u"Title"), PMRect(-400, 0, -200, 100));
    (void)TextLink(layers_[0], u"Anchor", 0, 6, Tag(u"K1"), PMRect(0, 520, 200, 600));
    (void)TextLink(layers_[1], u"Cable", 0, 5, Tag(u"K3"));
    ASSERT_EQ(WalkDocument(kUpdateDataFromDocument), 1) << Messages();
    EXPECT_EQ(Logged(120, 130), (std::vector<std::string>{"127@3", "126@3"})) << Messages();
    CloseDataSource(0, dd_, log_);
    std::ifstream in(set_->Sandbox().Posix("set/cat.csv"), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // K3 (page 1) gets the value of page 0, the nearest page that has one.
    EXPECT_EQ(written,
              "\"K1\",\"Anchor\",\"12.50\",\"First title\"\r\n\"K3\",\"Cable\",\"1\",\"First title\"\r\n");
}

// Update keys: a link's key replaced from the key-update table, unless the check field names
// another descriptor; counted only when it changes.
TEST_F(UpdateWalkerTest, KeyUpdateReplacesKeys) {
    FreeDataDescriptor(dd_);
    set_->WriteDD("keys.txt", u"\tOld[*]\tNew\tCheck\n");
    ASSERT_TRUE(set_->Read(dd_, u"keys.txt", u"", true)) << Messages();
    OpenSnapshot(u"K1,K7,\nK3,K8,other.txt\n");
    plom_multitag tag = Tag(u"K1");
    std::u16string_view(u"keys.txt").copy(tag.ddName, kTagNameUnits - 1);
    const UID story = TextLink(layers_[0], u"a", 0, 1, tag);
    const UID frame = TextFrameLink(layers_[1], u"f", tag);
    std::u16string_view(u"K3").copy(tag.key, kTagNameUnits - 1);
    const UID kept = TextFrameLink(layers_[2], u"k", tag);
    RecordingMonitor monitor;
    ASSERT_EQ(WalkDocument(kUpdateKeys, &monitor), 1) << Messages();
    EXPECT_EQ(monitor.GetCount(), 2);
    plom_multitag found;
    int32_t from = 0, to = 0;
    ASSERT_TRUE(Story(story)->FindTaggedRun(&found, 0, 10, &from, &to));
    EXPECT_EQ(Utf8(TagText(found.key)), "K7");
    ASSERT_TRUE(Item(frame).GetTag(&found));
    EXPECT_EQ(Utf8(TagText(found.key)), "K7");
    ASSERT_TRUE(Item(kept).GetTag(&found));
    EXPECT_EQ(Utf8(TagText(found.key)), "K3");
    EXPECT_EQ(TextOf(story), "a") << "no text changes";
}

// A whole-document update inside its update sequence is one undo step, and undoing it gives
// back the text and the tags as they were.
TEST_F(UpdateWalkerTest, OneUndoStepGivesTheDocumentBack) {
    const plom_multitag inactive = Tag(u"K1", u"Name", kKeySourceTag, kTagFlagInactive);
    const UID first = TextLink(layers_[0], u"before: k", 8, 9, inactive);
    const UID frame = TextFrameLink(layers_[1], u"old", Tag(u"K3"));
    const std::vector<std::string> undoBefore = UndoNames(db_);
    InterfacePtr<IDocument> document(db_, db_->GetRootUID());
    UpdateSequence* sequence = nullptr;
    BeginUpdateSequence(sequence, document.get(), kUpdateDocumentSequenceKey);
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(WalkDocument(kUpdateDocumentFromData), 1) << Messages();
    ASSERT_EQ(EndUpdateSequence(sequence), kSuccess);
    EXPECT_EQ(TextOf(first), "before: Anchor");
    std::vector<std::string> undoAfter = undoBefore;
    undoAfter.push_back("Update Document");
    EXPECT_EQ(UndoNames(db_), undoAfter);

    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(TextOf(first), "before: k");
    EXPECT_EQ(TextOf(TextBuilder(db_).StoryOf(frame)), "old");
    plom_multitag run;
    int32_t from = 0, to = 0;
    ASSERT_TRUE(Story(first)->FindTaggedRun(&run, 0, 100, &from, &to));
    EXPECT_TRUE(SameTagBytes(run, inactive)) << "the link is inactive again";
}

// The global-field table: one value per field and page, the first kept, none from the
// pasteboard, and a capacity of 50 doubling.
TEST_F(UpdateWalkerTest, GlobalFieldTable) {
    UseDD(u"\tSKU[*]\tName\tTitle[G]\tLabel[#]\n");
    DocumentBuilder layout(db_);
    layout.SetPageNames(layout.DocumentPage(1), "ii", "2");
    std::unique_ptr<LinkContext> context;
    ASSERT_EQ(CreateLinkContext(context, dd_, doc_, nullptr, log_), 1);
    const int32_t title = FindDDField(dd_, u"Title");
    const auto add = [&](int32_t page, const char16_t* text) {
        context->currentText = ustring(text);
        return AddGlobalFieldValue(0, page, title, nullptr, dd_, context.get(), log_);
    };
    EXPECT_EQ(add(0, u"first"), 1);
    EXPECT_EQ(context->globalFields.capacity, 50);
    EXPECT_EQ(add(0, u"second"), 1);
    EXPECT_EQ(add(-1, u"pasteboard"), 1);
    EXPECT_EQ(Logged(120, 130), (std::vector<std::string>{"127@3", "126@3"}));
    ASSERT_EQ(context->globalFields.entries.size(), 1u);
    EXPECT_EQ(context->globalFields.entries[0].text, ustring(u"first"));
    for (int32_t page = 1; page < 50; ++page) ASSERT_EQ(add(page, u"v"), 1);
    EXPECT_EQ(context->globalFields.capacity, 50);
    EXPECT_EQ(add(50, u"51st"), 1);
    EXPECT_EQ(context->globalFields.capacity, 100);
    EXPECT_EQ(context->globalFields.entries.size(), 51u);

    // Page labels of a spread's pages for the '#' field; a spread past the masters has none.
    LoggedEntries().clear();
    EXPECT_EQ(doc_->RegisterPageLabelFields(1, dd_, context.get(), log_), 1);
    const GlobalFieldEntry& label = context->globalFields.entries.back();
    EXPECT_EQ(label.fieldIndex, FindDDField(dd_, u"Label"));
    EXPECT_EQ(label.pageIndex, 1);
    EXPECT_EQ(label.text, ustring(u"ii"));
    EXPECT_EQ(doc_->RegisterPageLabelFields(9, dd_, context.get(), log_), 1);
    EXPECT_EQ(Logged(120, 130), std::vector<std::string>{"125@4"});
    FreeLinkContext(context);
    EXPECT_EQ(context, nullptr);
}

}  // namespace
