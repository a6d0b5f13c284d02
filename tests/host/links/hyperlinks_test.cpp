// Hyperlinks on the hyperlinks document: what each interface reads, the text range of a
// source, the border-colour index, the facade in each layout (page destinations and
// cross-reference updates, undone; every other operation answers 1 and changes nothing),
// anchors that go with their U+FEFF, hyperlinks made and deleted as commands, save and open,
// damaged records refused on open, and the outline's lines.
#include "host/links/hyperlinks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/layout/document_dump.h"
#include "host/links/hyperlink_facade.h"
#include "host/resources/color_utils.h"
#include "host/testing/host_fixture.h"
#include "host/testing/hyperlink_builder.h"
#include "host/text/text_commands.h"
#include "host/text/text_utils.h"
#include "host/testing/document_file_bytes.h"
#include "host/testing/fuzz_seeds.h"

namespace {

namespace dfb = document_file_bytes;

// Gives each test a fresh document with the same hyperlinks. The tests reach objects through the
// UIDs in h_, which stay good across undo and across a save and open; db_ does not, so a test that
// closes the document has to assign it again.
class HyperlinksTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        db_ = NewDocument("Links");
        h_ = BuildHyperlinkDocument(db_);
    }

    template <class T>
    InterfacePtr<T> Get(UID uid) const {
        return InterfacePtr<T>(db_, uid);
    }
    static std::string Name(const PMString& s) { return s.GetUTF8String(); }
    // Reads the whole story including its final return and any U+FEFF. A story without a model or
    // text strand reads as empty, so a comparison fails instead of the test crashing.
    std::u16string Text(UID story) const {
        InterfacePtr<ITextModel> model(db_, story);
        InterfacePtr<ITextStrand> text(
            model ? static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)) : nullptr);
        return text ? text->ReadText(0, text->GetLength()) : std::u16string();
    }
    // Takes only the UID of a live hyperlink: the interface is used without a null check.
    UID SourceOf(UID hyperlink) const { return Get<IHyperlink>(hyperlink)->GetSourceUID(); }
    // The outline stands for the document's state in these tests: equal dumps before a change and
    // after its undo are the proof that the undo was complete.
    std::string Dump() const { return DumpDocument(db_); }
    std::string ReadFile(const std::filesystem::path& file) const {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    IDataBase* db_ = nullptr;
    HyperlinkDocument h_;
};

TEST_F(HyperlinksTest, TheListAndEachHyperlinkAnswerWhatTheyWereMadeWith) {
    // The list belongs to the document's root object and keeps the order in which the array below
    // names the hyperlinks. An index outside 0 to 4 answers the invalid UID rather than failing.
    InterfacePtr<IHyperlinkList> list = Get<IHyperlinkList>(db_->GetRootUID());
    ASSERT_EQ(list->GetHyperlinkCount(), 5);
    const UID made[] = {h_.urlLink, h_.pageLink, h_.anchorLink, h_.crossReference, h_.itemLink};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(list->GetNthHyperlinkUID(i), made[i]);
    EXPECT_EQ(list->GetNthHyperlinkUID(5), kInvalidUID);
    EXPECT_EQ(list->GetNthHyperlinkUID(-1), kInvalidUID);

    InterfacePtr<IHyperlink> url = Get<IHyperlink>(h_.urlLink);
    PMString name;
    url->GetName(&name);
    EXPECT_EQ(Name(name), "Site link");
    EXPECT_EQ(url->GetUID(), h_.urlLink);
    EXPECT_TRUE(url->IsVisible());
    InterfacePtr<IHyperlinkBorder> border = Get<IHyperlinkBorder>(h_.urlLink);
    EXPECT_TRUE(border->IsShown());
    EXPECT_EQ(border->GetWidth(), 2);
    EXPECT_EQ(border->GetHighlight(), 2);
    EXPECT_EQ(border->GetStyle(), 1);
    EXPECT_EQ(border->GetColorUID(), h_.black);
    EXPECT_FALSE(Get<IHyperlink>(h_.itemLink)->IsVisible());
    EXPECT_FALSE(Get<IHyperlinkBorder>(h_.itemLink)->IsShown());

    // Sources and destinations name their hyperlink; the anchor names the last one made to it.
    for (UID link : made) {
        // The link runs both ways: the hyperlink names its source and destination, and each of
        // them names one owner. The anchor is the exception to a strict pair, since two hyperlinks
        // lead to it and it has room for one owner; going through anchorLink therefore finds
        // crossReference.
        EXPECT_EQ(Get<IHyperlinkOwner>(SourceOf(link))->GetHyperlinkUID(), link);
        const UID destination = Get<IHyperlink>(link)->GetDestinationUID();
        EXPECT_EQ(Get<IHyperlinkOwner>(destination)->GetHyperlinkUID(),
                  destination == h_.anchor ? h_.crossReference : link);
    }

    InterfacePtr<IHyperlinkDestination> site = Get<IHyperlinkDestination>(url->GetDestinationUID());
    EXPECT_EQ(site->GetKind(), kURLDestination);
    EXPECT_FALSE(site->IsHidden());
    site->GetName(&name);
    EXPECT_EQ(Name(name), "Site");
    // The address is kept in the destination's string data, apart from the destination's own name,
    // which is "Site".
    EXPECT_EQ(Name(Get<IStringData>(url->GetDestinationUID())->GetString()), "https://example.com/");

    const UID third = Get<IHyperlink>(h_.pageLink)->GetDestinationUID();
    EXPECT_EQ(Get<IHyperlinkDestination>(third)->GetKind(), kPageDestination);
    InterfacePtr<IHyperlinkPageDestination> page = Get<IHyperlinkPageDestination>(third);
    // The page is named by its UID, and the view value is a real number kept beside a separate
    // integer setting.
    EXPECT_EQ(page->GetPageUID(), h_.page3);
    EXPECT_EQ(page->GetViewValue(), 1.5);
    EXPECT_EQ(page->GetViewSetting(), 2);

    EXPECT_EQ(Get<IHyperlinkDestination>(h_.anchor)->GetKind(), kTextAnchorDestination);
    EXPECT_FALSE(Get<IHyperlinkTextAnchor>(h_.anchor)->IsHidden());
    EXPECT_TRUE(Get<IHyperlinkTextAnchor>(h_.hiddenAnchor)->IsHidden());
    EXPECT_TRUE(Get<IHyperlinkDestination>(h_.hiddenAnchor)->IsHidden());

    InterfacePtr<IHyperlinkSource> xref = Get<IHyperlinkSource>(SourceOf(h_.crossReference));
    EXPECT_TRUE(xref->IsCrossReference());
    EXPECT_FALSE(xref->IsSuppressed());
    EXPECT_EQ(xref->GetFormatUID(), h_.format);
    // The format's name is also its pattern: an update of the cross-reference writes "see page "
    // and puts the page number's text in place of ^p.
    Get<ICrossReferenceFormat>(h_.format)->GetName(&name);
    EXPECT_EQ(Name(name), "see page ^p");
    EXPECT_TRUE(Get<ICrossReferenceFormat>(h_.format)->PointsAtTextAnchor());
    EXPECT_FALSE(Get<IHyperlinkSource>(SourceOf(h_.anchorLink))->IsCrossReference());
    EXPECT_EQ(Get<IHyperlinkTextSource>(SourceOf(h_.anchorLink))->GetStoryUID(), h_.story);
    EXPECT_EQ(Get<IHyperlinkPageItemSource>(SourceOf(h_.itemLink))->GetPageItemUID(), h_.frame);
}

TEST_F(HyperlinksTest, AnchorsSitOnTheirUFEFFAndMarkersNameThemBack) {
    // The first U+FEFF is at index 0 and "Target" fills 1 to 6, so the second is at 7. These are
    // the two indexes expected of the markers below.
    EXPECT_EQ(Text(h_.anchorStory), u"\uFEFFTarget\uFEFF text\r");
    const struct {
        UID anchor;
        TextIndex at;
    } cases[] = {{h_.anchor, 0}, {h_.hiddenAnchor, 7}};
    // Goes round the whole circle for each anchor: the anchor names its marker, the owned-item
    // strand has that marker at the character's index, and the marker names the anchor and finds
    // the index again.
    for (const auto& c : cases) {
        const UID marker = Get<IHyperlinkTextAnchor>(c.anchor)->GetMarkerUID();
        InterfacePtr<ITextModel> model(db_, h_.anchorStory);
        InterfacePtr<IOwnedItemStrand> owned(
            static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID)));
        EXPECT_EQ(owned->GetOwnedUID(c.at, kHyperlinkTextMarkerBoss), marker);
        EXPECT_EQ(Get<IHyperlinkMarker>(marker)->GetAnchorUID(), c.anchor);
        EXPECT_EQ(Get<IHyperlinkMarker>(marker)->GetTextIndex(), c.at);
    }
    EXPECT_EQ(TextStories::CheckStory(db_, h_.anchorStory), "");
    EXPECT_EQ(TextStories::CheckStory(db_, h_.story), "");
}

// The range object is not stored under a UID of its own. The source gives a reference and a class,
// and instantiating the two yields the range whose owner is the source.
TEST_F(HyperlinksTest, ATextSourcesRangeFollowsEditsAndKeepsItsStartAndLengthAsMade) {
    const UID source = SourceOf(h_.pageLink);
    UIDRef ref;
    ClassID cls;
    Get<IHyperlinkTextSource>(source)->GetTextRangeRef(&ref, &cls);
    InterfacePtr<IPMUnknown> made(SBOSRefInstantiate::Instantiate(ref, cls));
    InterfacePtr<IOwnedTextSpan> range(made, IOwnedTextSpan::kIID);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->GetOwnerRef(), UIDRef(db_, source));
    // "Visit us. " takes 10 characters and "Go to " takes 6, so "page three" starts at 16 and is
    // 10 long.
    EXPECT_EQ(range->GetStart(), 16);
    EXPECT_EQ(range->GetLength(), 10);
    // An edit before the range and one inside it.
    ASSERT_EQ(TextStories::Insert(db_, h_.story, 0, u">> "), kSuccess);
    // The first insertion moved the range to 19 up to 29, so index 22 lies inside it: the three
    // characters before it shift the start, and this one makes the length 11.
    ASSERT_EQ(TextStories::Insert(db_, h_.story, 22, u"-"), kSuccess);
    EXPECT_EQ(range->GetStart(), 19);
    EXPECT_EQ(range->GetLength(), 11);
    TextIndex start = 0;
    int32_t oldLength = 0;
    // The host range stays at the numbers the source was made with, 16 and 10, although the live
    // range is now 19 and 11. Code that needs the present position must ask GetStart and
    // GetLength.
    range->GetHostRange(&start, &oldLength);
    EXPECT_EQ(start, 16);
    EXPECT_EQ(oldLength, 10);

    // Both halves of the reference have to fit. The source with the general span class gives
    // nothing, and so does the right class on the hyperlink instead of its source.
    EXPECT_EQ(SBOSRefInstantiate::Instantiate(ref, kOwnedTextSpanBoss), nullptr);
    EXPECT_EQ(SBOSRefInstantiate::Instantiate(UIDRef(db_, h_.urlLink), cls), nullptr);
}

TEST_F(HyperlinksTest, TheBorderColourIndexIsKeptPerSwatchAndIs8Otherwise) {
    InterfacePtr<IColorUtils> utils(static_cast<IColorUtils*>(UtilsBoss::QueryUtils(IColorUtils::kIID)));
    InterfacePtr<IDocument> doc(db_, db_->GetRootUID());
    // Black is a swatch the builder gave an index of 3. The answer needs both a swatch and a
    // document; without either one it falls back to 8.
    EXPECT_EQ(utils->GetHyperlinkBorderColorIndex(h_.black, doc), 3);
    EXPECT_EQ(utils->GetHyperlinkBorderColorIndex(kInvalidUID, doc), 8);
    EXPECT_EQ(utils->GetHyperlinkBorderColorIndex(h_.black, nullptr), 8);
}

// The facade of each layout, as the utils boss hands it out for a minor version.
class HyperlinkFacadeTest : public HyperlinksTest, public ::testing::WithParamInterface<int32_t> {
protected:
    template <class Layout>
    InterfacePtr<Layout> Facade() {
        // The version has to be set before the facade is asked for, since the utils boss chooses
        // the layout by it. Setting it on each call keeps the helper independent of what ran
        // before.
        Host::Current()->SetApplicationMinorVersion(GetParam());
        InterfacePtr<IPMUnknown> f(static_cast<IPMUnknown*>(UtilsBoss::QueryUtils(kIID_IHYPERLINKFACADE)));
        // Giving up f's reference hands it to the returned pointer, so it is released once. The
        // caller has to ask for the layout that belongs to the parameter; another one casts to
        // null.
        return InterfacePtr<Layout>(f ? dynamic_cast<Layout*>(f.forget()) : nullptr);
    }
    // Operation 11 and operation 2 of the layout, and one that answers 1.
    int32_t SetPage(UID hyperlink, UID page) {
        // The two layouts are separate C++ types, so the same call is written once for each. Only
        // parameter 1 takes the 21_1 layout. The 0.5 and the 3 are the view value and view setting
        // that the test reads back from the destination.
        const UIDRef h(db_, hyperlink), p(db_, page);
        if (GetParam() == 1) return Facade<IHyperlinkFacade_21_1>()->SetPageDestination(h, 1, p, 0, 0.5, 0, 3, 0, PMRect());
        return Facade<IHyperlinkFacade_21_0>()->SetPageDestination(h, 1, p, 0, 0.5, 0, 3, 0, PMRect());
    }
    int32_t Update(UID source) {
        // The operation takes a list, here with a single source, and answers 0 when the update was
        // made and 1 when it was not.
        const UIDList sources(UIDRef(db_, source));
        if (GetParam() == 1) return Facade<IHyperlinkFacade_21_1>()->UpdateSources(sources);
        return Facade<IHyperlinkFacade_21_0>()->UpdateSources(sources);
    }
    int32_t Other() {
        if (GetParam() == 1) return Facade<IHyperlinkFacade_21_1>()->Op5(UIDList(UIDRef(db_, h_.urlLink)), 0);
        return Facade<IHyperlinkFacade_21_0>()->Op5(UIDList(UIDRef(db_, h_.urlLink)), 0);
    }
};

TEST_P(HyperlinkFacadeTest, TheMinorVersionSelectsTheLayout) {
    Host::Current()->SetApplicationMinorVersion(GetParam());
    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    EXPECT_EQ(app->GetMinorVersionNumber(), GetParam());
    InterfacePtr<IPMUnknown> f(static_cast<IPMUnknown*>(UtilsBoss::QueryUtils(kIID_IHYPERLINKFACADE)));
    ASSERT_TRUE(f);
    // The two checks exclude each other: for parameters 0 and 2 the object must be the 21_0 layout
    // and must not be the 21_1 one, and for 1 the reverse.
    EXPECT_EQ(dynamic_cast<IHyperlinkFacade_21_1*>(f.get()) != nullptr, GetParam() == 1);
    EXPECT_EQ(dynamic_cast<IHyperlinkFacade_21_0*>(f.get()) != nullptr, GetParam() != 1);
}

// The URL link is given a page destination, so the kind of destination changes and not just its
// page. The new destination must name the hyperlink as its owner, or the document would break the
// two-way rule checked on open.
TEST_P(HyperlinkFacadeTest, Operation11GivesAPageDestinationAndUndoTakesItBack) {
    const std::string before = Dump();
    EXPECT_EQ(SetPage(h_.urlLink, h_.page2), 0);
    const UID destination = Get<IHyperlink>(h_.urlLink)->GetDestinationUID();
    InterfacePtr<IHyperlinkPageDestination> page = Get<IHyperlinkPageDestination>(destination);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetPageUID(), h_.page2);
    EXPECT_EQ(page->GetViewValue(), 0.5);
    EXPECT_EQ(page->GetViewSetting(), 3);
    EXPECT_EQ(Get<IHyperlinkOwner>(destination)->GetHyperlinkUID(), h_.urlLink);
    // One undo has to take back everything the operation did, the change of destination and the
    // owner together, for the dumps to be equal.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
    // A missing hyperlink or page: 1, nothing changed, no error left.
    EXPECT_EQ(SetPage(h_.frame, h_.page2), 1);
    EXPECT_EQ(SetPage(h_.urlLink, h_.frame), 1);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    EXPECT_EQ(Dump(), before);
}

TEST_P(HyperlinkFacadeTest, Operation2RewritesACrossReferenceAndUndoTakesItBack) {
    const std::string before = Dump();
    const UID source = SourceOf(h_.crossReference);
    EXPECT_EQ(Update(source), 0);
    // No frames show the anchor yet, so its page-number text is empty.
    EXPECT_EQ(Text(h_.story), u"Visit us. Go to page three. Jump there. See see page .\r");
    InterfacePtr<IPMUnknown> made(SBOSRefInstantiate::Instantiate(UIDRef(db_, source), kHyperlinkTextRangeBoss));
    InterfacePtr<IOwnedTextSpan> range(made, IOwnedTextSpan::kIID);
    // The text before the range, up to and including "See ", is 44 characters long. The update
    // replaced a range of length 1 by "see page " with an empty page number, which is 9
    // characters, and the range grew with it.
    EXPECT_EQ(range->GetStart(), 44);
    EXPECT_EQ(range->GetLength(), 9);
    // The rewrite goes through the story's text, so its strands must still agree with each other
    // afterwards.
    EXPECT_EQ(TextStories::CheckStory(db_, h_.story), "");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
    // A source that is no cross-reference, and one whose anchor is gone: 1.
    EXPECT_EQ(Update(SourceOf(h_.anchorLink)), 1);
    EXPECT_EQ(Update(SourceOf(h_.itemLink)), 1);
    EXPECT_EQ(Dump(), before);
    // Removing the U+FEFF takes the anchor away with it, which leaves the cross-reference without
    // a destination. This comes last because the test does not undo it.
    ASSERT_EQ(TextStories::Delete(db_, h_.anchorStory, 0, 1), kSuccess);
    EXPECT_EQ(Update(source), 1);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_P(HyperlinkFacadeTest, EveryOtherOperationAnswers1AndChangesNothing) {
    const std::string before = Dump();
    // The facade is also called through one operation both layouts share, with a valid hyperlink,
    // so that the answer 1 cannot be blamed on a bad argument.
    EXPECT_EQ(Other(), 1);
    if (GetParam() == 1) {
        InterfacePtr<IHyperlinkFacade_21_1> f = Facade<IHyperlinkFacade_21_1>();
        EXPECT_EQ(f->Op14(1, 2, 3, 4, 5), 1);
        EXPECT_EQ(f->Position17(), 1);
    } else {
        InterfacePtr<IHyperlinkFacade_21_0> f = Facade<IHyperlinkFacade_21_0>();
        EXPECT_EQ(f->Op14(1, 2, 3, 4, 5), 1);
        EXPECT_EQ(f->Op3(UIDList(UIDRef(db_, h_.urlLink))), 1);
    }
    EXPECT_EQ(Dump(), before);
}

// The value 1 selects the 21_1 layout, while 0 and 2 stand on either side of it and both get the
// 21_0 one.
INSTANTIATE_TEST_SUITE_P(Layouts, HyperlinkFacadeTest, ::testing::Values(0, 1, 2));

TEST_F(HyperlinksTest, DeletingAMarkersUFEFFDeletesItsAnchorAndUndoBringsItBack) {
    const std::string before = Dump();
    const UID marker = Get<IHyperlinkTextAnchor>(h_.anchor)->GetMarkerUID();
    InterfacePtr<ITextModelCmds> cmds = Get<ITextModelCmds>(h_.anchorStory);
    // Deletes the single character at index 0 of the anchor story as a command, so that the loss
    // of the marker and the anchor belongs to the same undo step as the text.
    InterfacePtr<ICommand> cmd(cmds->DeleteCmd(0, 1, 0));
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(marker));
    EXPECT_FALSE(db_->IsValidUID(h_.anchor));
    // Both hyperlinks to the anchor stay in the document and lose only their destination. A
    // destination left pointing at the deleted UID would be a dangling reference.
    EXPECT_EQ(Get<IHyperlink>(h_.anchorLink)->GetDestinationUID(), kInvalidUID);
    EXPECT_EQ(Get<IHyperlink>(h_.crossReference)->GetDestinationUID(), kInvalidUID);
    // The other anchor has its own U+FEFF further on and must not go with the first.
    EXPECT_TRUE(db_->IsValidUID(h_.hiddenAnchor));
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
}

TEST_F(HyperlinksTest, HyperlinksMadeAndDeletedAsCommandsAreUndone) {
    const std::string before = Dump();
    UID made;
    // The anchor, the page item source and the hyperlink are made inside one command, so a single
    // undo removes all three. The function turns an invalid UID into kFailure, which is how the
    // creation functions report that they made nothing.
    ASSERT_EQ(RunHyperlinkCommand("New Hyperlink",
                                  [&] {
                                      PMString name("Later");
                                      const UID anchor = Hyperlinks::NewTextAnchor(db_, h_.story, 3, name, false);
                                      made = Hyperlinks::NewHyperlink(db_, name,
                                                                      Hyperlinks::NewPageItemSource(db_, h_.frame),
                                                                      anchor);
                                      return made != kInvalidUID ? kSuccess : kFailure;
                                  }),
              kSuccess);
    EXPECT_EQ(Get<IHyperlinkList>(db_->GetRootUID())->GetHyperlinkCount(), 6);
    EXPECT_EQ(UndoNames(db_).back(), "New Hyperlink");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);

    const UID source = SourceOf(h_.urlLink);
    const UID destination = Get<IHyperlink>(h_.urlLink)->GetDestinationUID();
    // Deleting the hyperlink also deletes its source and its URL destination, which belong to it
    // alone. The story check shows that the source's range left no trace in the text's strands.
    ASSERT_EQ(RunHyperlinkCommand("Delete Hyperlink", [&] { return Hyperlinks::DeleteHyperlink(db_, h_.urlLink); }),
              kSuccess);
    EXPECT_FALSE(db_->IsValidUID(h_.urlLink));
    EXPECT_FALSE(db_->IsValidUID(source));
    EXPECT_FALSE(db_->IsValidUID(destination));
    EXPECT_EQ(TextStories::CheckStory(db_, h_.story), "");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);

    // What does not fit makes nothing: a source that has a hyperlink, a second owner for a
    // URL destination, a negative border width.
    EXPECT_EQ(Hyperlinks::NewHyperlink(db_, PMString("x"), source, kInvalidUID), kInvalidUID);
    EXPECT_EQ(Hyperlinks::NewHyperlink(db_, PMString("x"), Hyperlinks::NewPageItemSource(db_, h_.frame), destination),
              kInvalidUID);
    Hyperlinks::HyperlinkSettings bad;
    bad.borderWidth = -1;
    EXPECT_EQ(Hyperlinks::NewHyperlink(db_, PMString("x"), Hyperlinks::NewPageItemSource(db_, h_.frame), kInvalidUID, bad),
              kInvalidUID);
    // Index 999 lies far beyond the end of the story, so there is no place for the anchor's
    // character.
    EXPECT_EQ(Hyperlinks::NewTextAnchor(db_, h_.story, 999, PMString("x"), false), kInvalidUID);
}

TEST_F(HyperlinksTest, TheOutlineShowsEveryHyperlinkObject) {
    const std::string dump = Dump();
    // The two leading spaces tie each word to the start of an indented entry, and the trailing one
    // keeps it from matching the beginning of a longer word.
    for (const char* line : {"hyperlink ", "anchor ", "pagedestination ", "urldestination ", "textsource ",
                             "itemsource ", "xrefformat ", "marker "}) {
        EXPECT_NE(dump.find(std::string("  ") + line), std::string::npos) << line;
    }
    EXPECT_NE(dump.find("name=\"Site link\""), std::string::npos);
    EXPECT_NE(dump.find("colourindex=3"), std::string::npos);
    EXPECT_NE(dump.find("url=\"https://example.com/\""), std::string::npos);
    EXPECT_NE(dump.find("name=\"Secret\" hidden=1"), std::string::npos);
    // This is the cross-reference's range as built, before any update: one character at index 44.
    EXPECT_NE(dump.find("start=44 length=1"), std::string::npos);
    EXPECT_NE(dump.find("view=1.500 setting=2"), std::string::npos);
    EXPECT_EQ(dump.find("bytes]"), std::string::npos) << "every record is shown by fields";
}

TEST_F(HyperlinksTest, HyperlinksSurviveSaveAndOpen) {
    const std::string before = Dump();
    const std::filesystem::path file = Sandbox() / "links.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    // The saved document seeds the document-file fuzz target.
    UpdateFuzzSeedIfAsked(file, "document_file/hyperlinks.vcd");
    // Closing ends the old database, so db_ must take the reopened one before Dump or Get is used
    // again. The UIDs in h_ still name the same objects.
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    ErrorCode error = kFailure;
    db_ = OpenDocument(file, &error);
    ASSERT_NE(db_, nullptr) << error.Get();
    EXPECT_EQ(Dump(), before);
    // The marker has to find its place in the reloaded text, and it answers the same index 7 as
    // before the save.
    EXPECT_EQ(Get<IHyperlinkMarker>(Get<IHyperlinkTextAnchor>(h_.hiddenAnchor)->GetMarkerUID())->GetTextIndex(), 7);
}

TEST_F(HyperlinksTest, DamagedHyperlinkRecordsAreRefusedOnOpen) {
    const std::filesystem::path file = Sandbox() / "links.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    // The file is parsed once into objects and their record images, and each case below spoils one
    // detail of it. The document stays open meanwhile, because the cases still read UIDs through
    // db_ when they run.
    const auto parsed = dfb::Parse(ReadFile(file));
    ASSERT_TRUE(parsed);
    const uint32_t data = kPersistHyperlinkDataImpl.Get(), list = kPersistHyperlinkListImpl.Get();
    // Returns a reference, which the explicit return type ensures: a copy would take the damage
    // and leave the file as it was.
    auto image = [&](dfb::File& f, UID uid, uint32_t impl) -> std::string& { return f.Find(uid.Get())->images.at(impl); };
    const UID marker = Get<IHyperlinkTextAnchor>(h_.anchor)->GetMarkerUID();
    const UID urlDestination = Get<IHyperlink>(h_.urlLink)->GetDestinationUID();
    const UID source = SourceOf(h_.urlLink);
    // Record offsets: owner 0, then the name (count and units) and the URL.
    const auto afterTexts = [](const std::string& r) {
        // The owner takes bytes 0 to 3, the name's count 4 to 7, and the name's units follow at
        // two bytes each, then the URL in the same way. A name of 9 units puts the URL's count at
        // 26; with an empty URL the fixed fields start at 30.
        const uint32_t name = dfb::GetU32(r, 4);
        const uint32_t url = dfb::GetU32(r, 8 + 2 * name);
        return 12 + 2 * name + 2 * url;  // source, destination, target, format, style, colour
    };
    // Each case has a name, a change and the finding it must lead to: the rule, the object and the
    // record. Where a change would break two rules, it also repairs the second, so that the
    // expected finding is the one reported.
    const std::vector<DamageCase> cases = {
        {"record cut short", [&](dfb::File& f) { image(f, h_.urlLink, data).pop_back(); }, {"record.unreadable", h_.urlLink, kPersistHyperlinkDataImpl}},
        {"record with a byte more", [&](dfb::File& f) { image(f, h_.urlLink, data) += 'x'; }, {"record.left-over", h_.urlLink, kPersistHyperlinkDataImpl}},
        {"name longer than the record", [&](dfb::File& f) { dfb::SetU32(image(f, h_.urlLink, data), 4, 0x7FFFFFF0); }, {"record.unreadable", h_.urlLink, kPersistHyperlinkDataImpl}},
        {"unknown flags", [&](dfb::File& f) {
             std::string& r = image(f, h_.urlLink, data);
             // The flags follow the six fields of four bytes each, so they are 24 bytes behind the
             // texts. The bit set here is not a known one.
             dfb::SetU32(r, afterTexts(r) + 24, 0x100);
         }, {"record.value", h_.urlLink, kPersistHyperlinkDataImpl}},
        // (The source and destination left behind name no hyperlink, so that the hyperlink's
        // own record is what is wrong.)
        {"source of another hyperlink", [&](dfb::File& f) {
             std::string& r = image(f, h_.urlLink, data);
             dfb::SetU32(r, afterTexts(r), SourceOf(h_.pageLink).Get());
             dfb::SetU32(image(f, source, data), 0, 0);
         }, {"hyperlink.source", h_.urlLink, kPersistHyperlinkDataImpl}},
        {"destination that is a page", [&](dfb::File& f) {
             std::string& r = image(f, h_.urlLink, data);
             // The page is a real object, so the finding comes from its class and not from a UID
             // that leads nowhere.
             dfb::SetU32(r, afterTexts(r) + 4, h_.page1.Get());
             dfb::SetU32(image(f, urlDestination, data), 0, 0);
         }, {"hyperlink.destination", h_.urlLink, kPersistHyperlinkDataImpl}},
        {"source naming another hyperlink", [&](dfb::File& f) { dfb::SetU32(image(f, source, data), 0, h_.pageLink.Get()); }, {"hyperlink.owner", source, kPersistHyperlinkDataImpl}},
        {"destination naming nothing", [&](dfb::File& f) { dfb::SetU32(image(f, urlDestination, data), 0, 9999); }, {"hyperlink.owner", urlDestination, kPersistHyperlinkDataImpl}},
        {"marker naming another anchor", [&](dfb::File& f) { dfb::SetU32(image(f, marker, data), 0, h_.hiddenAnchor.Get()); }, {"hyperlink.marker-owner", marker, kPersistHyperlinkDataImpl}},
        {"anchor naming no marker", [&](dfb::File& f) {
             std::string& r = image(f, h_.anchor, data);
             // For an anchor the third field, 8 bytes behind the texts, names its marker. The
             // frame put there exists but is no marker.
             dfb::SetU32(r, afterTexts(r) + 8, h_.frame.Get());
             dfb::SetU32(image(f, marker, data), 0, 0);  // the marker left behind names no anchor
         }, {"hyperlink.anchor-marker", h_.anchor, kPersistHyperlinkDataImpl}},
        {"marker off its U+FEFF", [&](dfb::File& f) {
             // The marker's U+FEFF made into a T in the anchor story's text block.
             for (auto& o : f.objects) {
                 if (o.cls != kTextBlockBoss.Get()) continue;
                 for (auto& [impl, bytes] : o.images) {
                     // U+FEFF is stored low byte first, as FF FE. The replacement is also two
                     // bytes long, so the block's counts stay right and only the character under
                     // the marker changes. Its length is given because the second byte of T is
                     // zero.
                     const std::string feff("\xFF\xFE", 2);
                     const auto at = bytes.find(feff);
                     if (at != std::string::npos) bytes.replace(at, 2, std::string("T\0", 2));
                 }
             }
         }, {"hyperlink.anchor-marker", h_.anchor, kPersistHyperlinkDataImpl}},
        {"list naming a source", [&](dfb::File& f) { dfb::SetU32(image(f, db_->GetRootUID(), list), 4, source.Get()); }, {"hyperlink.list-class", db_->GetRootUID(), kPersistHyperlinkListImpl}},
        {"list count past the end", [&](dfb::File& f) { dfb::SetU32(image(f, db_->GetRootUID(), list), 0, 0x7FFFFFFF); }, {"record.unreadable", db_->GetRootUID(), kPersistHyperlinkListImpl}},
        {"hyperlink missing from the list", [&](dfb::File& f) {
             std::string& l = image(f, db_->GetRootUID(), list);
             // The list is a count followed by the UIDs. The count drops from 5 to 4 and the fifth
             // UID, at 4 + 4 * 4 = 20, is cut out, so the list itself is well formed and just
             // leaves a hyperlink out.
             dfb::SetU32(l, 0, 4);
             l.erase(20, 4);
         }, {"hyperlink.unlisted", {}, kPersistHyperlinkDataImpl}},
    };
    ExpectEachDamageRefused(*parsed, cases);
    ErrorCode error = kFailure;
    // The open document is closed only after all cases have run. The undamaged file must then
    // open, which shows that the refusals came from the damage and not from the file.
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file, &error);
    EXPECT_NE(db_, nullptr) << error.Get();
}

}  // namespace
