// Stories and hyperlinks: text anchors read at an index; pending cross-references rewritten
// through the host's facade with the range and the paragraph bounds moved by each change; the
// finishing pass's two hyperlink steps (a waiting page destination made once a scheduled
// new-page command has run); hyperlinks through save, open and undo; a scratch story deleted
// and brought back by undo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/document/hyperlink_facade_adapter.h"
#include "framework/document/hyperlink_info.h"
#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/links/hyperlinks.h"
#include "host/links/links_internal.h"
#include "host/testing/document_builder.h"
#include "host/testing/hyperlink_builder.h"
#include "tests/framework/story/story_fixture.h"

namespace {

// Marks the text as not translatable, so the host takes it literally and the tests can compare
// names such as "End" or "Target" unit for unit.
PMString Plain(const char* text) {
    PMString s(text);
    s.SetTranslatable(false);
    return s;
}

// Each test starts and ends with the hyperlink facade adapter reset, so a test may rely on the
// facade not having been taken yet. The document and database come from the base fixture.
class ZuStoryHyperlinksTest : public StoryFixture {
protected:
    void SetUp() override {
        StoryFixture::SetUp();
        ASSERT_TRUE(ResetHyperlinkFacadeAdapter());
    }
    // The document is let go first, then the facade's user count must be back to 0: a user left
    // behind by a test shows up here. The reset follows that check, and the base fixture is torn
    // down last.
    void TearDown() override {
        ReleaseDocumentRef(document_);
        EXPECT_EQ(HyperlinkFacadeUserCount(), 0);
        EXPECT_TRUE(ResetHyperlinkFacadeAdapter());
        StoryFixture::TearDown();
    }
    // Gives the first match only, which is why the callers search for "x." , "x," and "y " with
    // the unit that follows. Text that is absent gives -1, because npos is narrowed to int32_t.
    static int32_t Find(const std::u16string& text, std::u16string_view what) {
        return static_cast<int32_t>(text.find(what));
    }
    // Counts the stories in the list on the database's root, or gives 0 when the root carries no
    // such list. Tests compare counts before and after rather than expect a fixed number.
    int32_t StoryCount() const {
        InterfacePtr<IStoryList> stories(db_, db_->GetRootUID());
        return stories ? stories->GetStoryCount() : 0;
    }

    // Three paragraphs: an "x" in the first cross-refers to the anchor "End" in the third, an
    // "x" in the second to the anchor "Mid" in the second, a "y" in the second is an ordinary
    // hyperlink. Each cross-reference becomes "see it" (5 units more) when updated.
    struct Paragraphs {
        UID story, format, farLink, nearLink, urlLink;
    };
    // Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
    // returns a value. A failed step is therefore reported and building goes on.
    Paragraphs BuildParagraphs() {
        Paragraphs p;
        TextBuilder t(db_);
        p.story = t.Story(u"Go x.\rSee x, then y and the anchor.\rThe End.");
        std::u16string text = Text(p.story);
        const UID mid = Hyperlinks::NewTextAnchor(db_, p.story, Find(text, u"anchor"), Plain("Mid"), false);
        // Making an anchor inserts a U+FEFF marker, so the text has to be read again before the
        // next search: "End" moves from 40 to 41 once "Mid" is in. A search in the old text would
        // put the second anchor one unit early.
        text = Text(p.story);
        const UID end = Hyperlinks::NewTextAnchor(db_, p.story, Find(text, u"End"), Plain("End"), false);
        text = Text(p.story);
        p.format = Hyperlinks::NewCrossReferenceFormat(db_, Plain("see it"), true);
        // The sources lie before both markers, at 3, 10 and 18, and cover one unit each. Unlike
        // the anchors, they add nothing to the text.
        const UID farSource = Hyperlinks::NewTextSource(db_, p.story, Find(text, u"x."), 1);
        const UID nearSource = Hyperlinks::NewTextSource(db_, p.story, Find(text, u"x,"), 1);
        // The format is what turns a source into a cross-reference. The source over "y" gets none,
        // so its hyperlink has no text to rewrite.
        EXPECT_EQ(Hyperlinks::SetCrossReference(db_, farSource, p.format), kSuccess);
        EXPECT_EQ(Hyperlinks::SetCrossReference(db_, nearSource, p.format), kSuccess);
        p.farLink = Hyperlinks::NewHyperlink(db_, Plain("Far"), farSource, end);
        p.nearLink = Hyperlinks::NewHyperlink(db_, Plain("Near"), nearSource, mid);
        p.urlLink = Hyperlinks::NewHyperlink(db_, Plain("Web"), Hyperlinks::NewTextSource(db_, p.story, Find(text, u"y "), 1),
                                             Hyperlinks::NewURLDestination(db_, Plain("https://y/"), Plain("Y")));
        return p;
    }
};

TEST_F(ZuStoryHyperlinksTest, TextAnchorsAreReadWithTheirNameAndHiddenFlag) {
    const HyperlinkDocument h = BuildHyperlinkDocument(db_);
    ZuRefPtr<ZuStory> story = Story(h.anchorStory);
    const std::u16string text = Text(h.anchorStory);
    // Markers are found at both ends of the range of cases: index 0 and the last U+FEFF. The
    // misses are the unit right after a marker, the final return and an index past the text.
    const struct {
        int32_t at;
        bool found;
        const char* name;
        bool hidden;
    } cases[] = {
        {0, true, "Target", false},
        {static_cast<int32_t>(text.rfind(u'\uFEFF')), true, "Secret", true},
        {1, false, "", false},
        {static_cast<int32_t>(text.size()) - 1, false, "", false},
        {static_cast<int32_t>(text.size()) + 5, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // A fresh anchor for each case: a miss must leave the name empty and the flag false, which
        // a value kept from an earlier hit would hide.
        ZuTextAnchor anchor;
        EXPECT_EQ(story->GetTextAnchorAt(c.at, &anchor), c.found);
        EXPECT_EQ(anchor.name.GetUTF8String(), c.name);
        EXPECT_EQ(anchor.hidden, c.hidden);
        // The anchor argument is optional. With null the call only answers whether an anchor is
        // there.
        EXPECT_EQ(story->GetTextAnchorAt(c.at, nullptr), c.found);
    }
    // A U+FEFF whose anchor went (its marker too) is no anchor.
    ASSERT_EQ(TextStories::Delete(db_, h.anchorStory, 0, 1), kSuccess);
    // Index 0 now holds the unit that was at 1, which the loop above found to be no anchor.
    EXPECT_FALSE(story->GetTextAnchorAt(0, nullptr));
}

TEST_F(ZuStoryHyperlinksTest, PendingCrossReferencesAreRewrittenAndOnlyThoseAnchoredInTheParagraphStay) {
    const Paragraphs p = BuildParagraphs();
    const std::u16string before = Text(p.story);
    const int32_t y = Find(before, u"y ");
    // The range is 18 to 19, in the second paragraph, which runs from 6 up to 37 before the
    // rewrites.
    ZuRefPtr<ZuStory> story = Story(p.story, y, y + 1);
    // The web link and a UID that stands for none of the built links are queued too. Neither may
    // change the text or stay pending.
    for (UID uid : {p.farLink, p.nearLink, p.urlLink, UID(0xFFFF0)}) story->AddPendingHyperlink(uid);

    story->UpdatePendingHyperlinks();
    const std::u16string after = Text(p.story);
    EXPECT_EQ(after, u"Go see it.\rSee see it, then y and the \uFEFFanchor.\rThe \uFEFFEnd.\r");
    // Each rewrite puts six units in place of one, so both together move the range by 10: 18 to 19
    // becomes 28 to 29.
    EXPECT_EQ(*story->GetRange(), std::pair(y + 10, y + 11)) << "both rewrites lie before the range";
    // The marker of "Mid" moves from 28 to 38. The paragraph's old bounds, 6 to 37, would miss it.
    // Moved with the text they are 11 to 47 and hold it, while the marker of "End" lies beyond at
    // 51.
    EXPECT_EQ(story->GetPendingHyperlinks(), std::vector<UID>{p.nearLink})
        << "the anchor \"Mid\" lies in the range's paragraph once its bounds moved with the rewrites";
    EXPECT_EQ(Check(p.story), "");
    EXPECT_EQ(HyperlinkFacadeUserCount(), 0);

    // Undo takes each rewrite back.
    ASSERT_EQ(Undo(db_), kSuccess);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Text(p.story), before);
}

TEST_F(ZuStoryHyperlinksTest, ARangeInAnotherParagraphLetsEveryCrossReferenceGo) {
    const Paragraphs p = BuildParagraphs();
    const int32_t end = Find(Text(p.story), u"End");
    // An empty range at 42, in the third paragraph. Here the near link is queued first, the
    // reverse of its place in the text.
    ZuRefPtr<ZuStory> story = Story(p.story, end, end);
    story->AddPendingHyperlink(p.nearLink);
    story->AddPendingHyperlink(p.farLink);
    story->UpdatePendingHyperlinks();
    EXPECT_EQ(*story->GetRange(), std::pair(end + 10, end + 10));
    // The marker of "End" goes from 41 to 51, past the paragraph's old end at 47. Only bounds
    // moved to 47 and 57 still hold it.
    EXPECT_EQ(story->GetPendingHyperlinks(), std::vector<UID>{p.farLink}) << "\"End\" is anchored in the range's paragraph";

    // A story without pending hyperlinks: the first step of the finishing pass does nothing,
    // not even take the facade.
    ASSERT_TRUE(ResetHyperlinkFacadeAdapter());
    // A layout of -1 means the facade has not been taken since the reset. The quiet story must
    // leave it so, and the story that still has the far link pending must change it.
    ZuRefPtr<ZuStory> quiet = Story(p.story);
    quiet->FinishPendingHyperlinks();
    EXPECT_EQ(HyperlinkFacadeLayout(), -1);
    story->FinishPendingHyperlinks();
    EXPECT_NE(HyperlinkFacadeLayout(), -1);
}

TEST_F(ZuStoryHyperlinksTest, AWaitingPageDestinationIsMadeOnceANewPageCommandHasRun) {
    const HyperlinkDocument h = BuildHyperlinkDocument(db_);
    ZuRefPtr<ZuStory> story = Story(h.story, 44, 44);
    story->AddPendingHyperlink(h.crossReference);
    document_->AddPendingPageDestination(h.urlLink, 3);  // the fourth of 3 pages
    // Pages count from 0, so destination 3 needs a fourth page. Until there is one the call
    // returns false and the entry stays queued.
    EXPECT_FALSE(document_->ResolvePendingPageDestinations());

    // No page added: nothing settles, nothing is updated.
    EXPECT_FALSE(story->SettleHyperlinksAfterRecompose(document_->GetPageCount()));
    EXPECT_EQ(document_->GetPendingPageDestinations().size(), 1u);

    // The full finish, around its recomposition (which runs the scheduled commands).
    StartHost();
    InterfacePtr<ICommand> newPage(CmdUtils::CreateCommand(kLinksCmdBoss));
    InterfacePtr<links_internal::ILinksCmdData> data(newPage, links_internal::ILinksCmdData::kIID);
    // The command's work is a callback that adds a one-page spread, so the page appears when the
    // scheduled commands run and not when the command is scheduled.
    data->Set("New Page", [this] { return DocumentBuilder(db_).AddSpread(1) != kInvalidUID ? kSuccess : kFailure; });
    ASSERT_TRUE(CmdUtils::ScheduleCommand(newPage));
    // Must be read before the scheduled commands run: the step below sees growth by comparing this
    // 3 with the 4 pages there are afterwards.
    const int32_t pages = document_->GetPageCount();
    CmdUtils::ProcessScheduledCmds();
    ASSERT_EQ(document_->GetPageCount(), 4);
    EXPECT_TRUE(story->SettleHyperlinksAfterRecompose(pages)) << "a second pass is wanted";
    EXPECT_TRUE(document_->GetPendingPageDestinations().empty());
    ZuHyperlinkInfo info;
    ASSERT_TRUE(document_->GetHyperlinkInfo(h.urlLink, &info));
    EXPECT_EQ(info.destination, 3);
    EXPECT_EQ(Text(h.story), u"Visit us. Go to page three. Jump there. See see page .\r") << "the pending update ran";
    EXPECT_TRUE(story->GetPendingHyperlinks().empty())
        << "its anchor lies at index 0 of another story: inside the paragraph's bounds, but not in it";

    // Pages grew, but nothing waited: no second pass.
    DocumentBuilder(db_).AddSpread(1);
    story->AddPendingHyperlink(h.crossReference);
    // The old count of 3 is passed again although there are now 5 pages, so growth alone is not
    // enough. The cross-reference stays pending because the update is skipped as well.
    EXPECT_FALSE(story->SettleHyperlinksAfterRecompose(pages));
    EXPECT_EQ(story->GetPendingHyperlinks().size(), 1u);
}

TEST_F(ZuStoryHyperlinksTest, HyperlinksSurviveSaveOpenAndUndo) {
    const HyperlinkDocument h = BuildHyperlinkDocument(db_);
    const std::vector<UID> links{h.urlLink, h.pageLink, h.anchorLink, h.crossReference, h.itemLink};
    // Flattens the links into strings that can be compared as a whole. The document is a parameter
    // because the same UIDs are read again from the reopened one.
    auto infos = [&](ZuDocument& document) {
        std::vector<std::string> out;
        for (UID uid : links) {
            ZuHyperlinkInfo info;
            EXPECT_TRUE(document.GetHyperlinkInfo(uid, &info));
            out.push_back(info.name.GetUTF8String() + "|" + info.destinationName.GetUTF8String() + "|" +
                          info.url.GetUTF8String() + "|" + info.sourceText.GetUTF8String() + "|" +
                          std::to_string(info.destination) + "|" + std::to_string(info.borderColorIndex));
        }
        return out;
    };
    const std::vector<std::string> made = infos(*document_);
    {
        // The inner scope releases the story wrapper before the document is closed further down.
        ZuRefPtr<ZuStory> story = Story(h.story, 0, 0);
        story->AddPendingHyperlink(h.crossReference);
        story->UpdatePendingHyperlinks();
    }
    document_->AddPendingPageDestination(h.anchorLink, 0);
    // Page 0 exists, so this destination is made at once, as a second undoable change after the
    // rewrite.
    EXPECT_TRUE(document_->ResolvePendingPageDestinations());
    // The undos run backwards: the first takes back the page destination, the second the rewritten
    // cross-reference.
    ASSERT_EQ(Undo(db_), kSuccess);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(infos(*document_), made);
    EXPECT_EQ(Text(h.story), u"Visit us. Go to page three. Jump there. See x.\r");

    const std::filesystem::path file = Sandbox() / "links.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    // The wrapper goes before its database is closed. Both members are then set to the reopened
    // document, so that tear-down works on live objects.
    ReleaseDocumentRef(document_);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    document_ = CreateZuDocument(db_);
    EXPECT_EQ(infos(*document_), made);
    ZuRefPtr<ZuStory> anchors = Story(h.anchorStory);
    ZuTextAnchor anchor;
    EXPECT_TRUE(anchors->GetTextAnchorAt(0, &anchor));
    EXPECT_EQ(anchor.name.GetUTF8String(), "Target");
}

TEST_F(ZuStoryHyperlinksTest, AScratchStoryIsDeletedAndUndoBringsItBack) {
    const int32_t stories = StoryCount();
    const std::u16string tagged = u"<UNICODE-WIN>\r\nScratch";
    ErrorCode code = kFailure;
    ZuStory* scratch = document_->ImportTaggedTextStory(tagged.data(), static_cast<int32_t>(tagged.size()), false, 0, &code);
    ASSERT_NE(scratch, nullptr);
    ASSERT_EQ(code, kSuccess);
    // The UID is kept now because the checks after the deletion can no longer go through the
    // wrapper.
    const UID uid = ::GetUID(scratch->GetTextModel());
    EXPECT_EQ(StoryCount(), stories + 1);
    scratch->AddRef();  // a second holder sees the count drop
    ZuStory::DeleteAndRelease(scratch);
    EXPECT_EQ(scratch->GetRefCount(), 1);
    scratch->Release();
    EXPECT_EQ(StoryCount(), stories);
    EXPECT_FALSE(db_->IsValidUID(uid));
    EXPECT_EQ(UndoNames(db_).back(), "Delete Story");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(StoryCount(), stories + 1);
    // The story comes back under its old UID, and its text is the import without the tag line.
    EXPECT_EQ(Text(uid), u"Scratch\r");
    // Null is accepted and does nothing that the test has to undo.
    ZuStory::DeleteAndRelease(nullptr);
}

TEST_F(ZuStoryHyperlinksTest, AStoryWithFramesIsNotDeletedButStillReleased) {
    DocumentBuilder b(db_);
    b.AddLayer("Layer 1");
    const UID spread = b.AddSpread(1);
    TextBuilder t(db_);
    const UID frame = t.TextFrame(b.SpreadLayer(spread), PMRect(0, 0, 100, 100));
    const UID story = t.StoryOf(frame);
    ASSERT_NE(story, kInvalidUID);
    const int32_t stories = StoryCount();
    // The new wrapper's reference is handed over to the call. The story's frame keeps the story in
    // the document, and the refusal leaves no global error set.
    ZuStory::DeleteAndRelease(new ZuStory(document_, story, nullptr));
    EXPECT_EQ(StoryCount(), stories);
    EXPECT_TRUE(db_->IsValidUID(story));
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

}  // namespace
