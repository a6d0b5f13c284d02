// Hyperlink information on the hyperlinks document (page, URL, text-anchor and cross-reference
// destinations, also from a source or destination), and page destinations that wait for
// their page: settled once the page exists, through the host's facade or a recording one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/document/hyperlink_facade_adapter.h"
#include "framework/document/hyperlink_info.h"
#include "framework/document/zu_document.h"
#include "host/core/database.h"
#include "host/links/hyperlinks.h"
#include "host/testing/document_builder.h"
#include "host/testing/host_fixture.h"
#include "host/testing/hyperlink_builder.h"
#include "host/testing/hyperlink_facade_recorder.h"
#include "host/testing/text_builder.h"

namespace {

// Reads hyperlinks of a built document through ZuDocument into a ZuHyperlinkInfo, and moves
// hyperlinks to pages by way of a waiting list. AddPendingPageDestination only queues a hyperlink
// with a page index; ResolvePendingPageDestinations asks the hyperlink facade for entries whose
// page exists and drops those it accepts. Releasing the last reference to the wrapper also settles
// what waits. The facade adapter is state outside the fixture, so it is reset around each test,
// after the wrapper is gone.
PMString Plain(const char* text) {
    PMString s(text);
    s.SetTranslatable(false);
    return s;
}

class DocumentHyperlinksTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Starts from a fresh adapter, so that a facade used by an earlier test cannot answer for
        // this one.
        ASSERT_TRUE(ResetHyperlinkFacadeAdapter());
        db_ = NewDocument("Links");
        h_ = BuildHyperlinkDocument(db_);
        doc_.reset(CreateZuDocument(db_));
    }
    void TearDown() override {
        // The wrapper goes before the adapter and the database, because its release may still
        // settle waiting destinations and needs both.
        doc_.reset();
        EXPECT_TRUE(ResetHyperlinkFacadeAdapter());
        HostFixture::TearDown();
    }
    // This and DestinationOf give the UIDs at either end of a hyperlink, for asking about the link
    // from its source or its destination.
    UID SourceOf(UID hyperlink) const { return InterfacePtr<IHyperlink>(db_, hyperlink)->GetSourceUID(); }
    UID DestinationOf(UID hyperlink) const {
        return InterfacePtr<IHyperlink>(db_, hyperlink)->GetDestinationUID();
    }
    static std::string Text(const PMString& s) { return s.GetUTF8String(); }

    IDataBase* db_ = nullptr;
    HyperlinkDocument h_;
    ZuRefPtr<ZuDocument> doc_;
};

TEST_F(DocumentHyperlinksTest, TheInfoOfEachKindOfDestination) {
    // A hyperlink to the hidden anchor from text shown in a character style.
    TextBuilder t(db_);
    const UID style = t.CharacterStyle("Link text");
    // The source carries the style made above, and that style's name is what the record must
    // report as source text.
    const UID hiddenLink = Hyperlinks::NewHyperlink(
        db_, Plain("Hidden link"), Hyperlinks::NewTextSource(db_, h_.story, 10, 2, style), h_.hiddenAnchor);
    ASSERT_NE(hiddenLink, kInvalidUID);

    const struct {
        const char* what;
        UID uid;
        const char *name, *destinationName, *url, *sourceText;
        // A page index counted from 0, so 2 is the third page, or a negative kind: -1 for a URL,
        // -2 for a text anchor, -3 for a cross-reference.
        int32_t destination;
        // The page link alone has its own view, 1.5 with setting 2; the other kinds report 1.0
        // with setting 0.
        double viewValue;
        int32_t viewSetting;
        int visible, withheld, borderShown, borderWidth, highlight, colourIndex, borderStyle;
    } cases[] = {
        {"URL", h_.urlLink, "Site link", "Site", "https://example.com/", "", -1, 1.0, 0, 1, 0, 1, 2, 2, 3, 1},
        {"page", h_.pageLink, "Page link", "Third", "", "", 2, 1.5, 2, 1, 0, 1, 1, 1, 8, 0},
        {"text anchor", h_.anchorLink, "Anchor link", "Target", "", "", -2, 1.0, 0, 1, 0, 1, 1, 1, 8, 0},
        {"cross-reference", h_.crossReference, "Cross-reference", "Target", "", "see page ^p", -3, 1.0, 0, 1, 0, 1, 1,
         1, 8, 0},
        {"page item, no border", h_.itemLink, "Mail link", "Desk", "mailto:desk@example.com", "", -1, 1.0, 0, 0, 0, 0,
         1, 1, 8, 0},
        // A hidden anchor's name is not the destination name, yet the text-anchor
        // destination names it; the source text is the character style's name.
        {"hidden anchor", hiddenLink, "Hidden link", "Secret", "", "Link text", -2, 1.0, 0, 1, 0, 1, 1, 1, 8, 0},
        {"from a source", SourceOf(h_.pageLink), "Page link", "Third", "", "", 2, 1.5, 2, 1, 0, 1, 1, 1, 8, 0},
        {"from a destination", DestinationOf(h_.urlLink), "Site link", "Site", "https://example.com/", "", -1, 1.0, 0,
         1, 0, 1, 2, 2, 3, 1},
        {"from a text anchor (its last hyperlink)", h_.hiddenAnchor, "Hidden link", "Secret", "", "Link text", -2, 1.0,
         0, 1, 0, 1, 1, 1, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZuHyperlinkInfo info;
        // A stale text in the record must be overwritten even where the hyperlink has no source
        // text, otherwise a reused record would show the text of the link before.
        info.sourceText = Plain("left over");
        ASSERT_TRUE(doc_->GetHyperlinkInfo(c.uid, &info));
        // Without a record the call still answers whether the UID leads to a hyperlink.
        EXPECT_TRUE(doc_->GetHyperlinkInfo(c.uid, nullptr));
        EXPECT_EQ(Text(info.name), c.name);
        EXPECT_EQ(Text(info.destinationName), c.destinationName);
        EXPECT_EQ(Text(info.url), c.url);
        EXPECT_EQ(Text(info.sourceText), c.sourceText);
        EXPECT_EQ(info.destination, c.destination);
        EXPECT_EQ(info.pageViewValue, c.viewValue);
        EXPECT_EQ(info.pageViewSetting, c.viewSetting);
        EXPECT_EQ(info.visible, c.visible);
        EXPECT_EQ(info.destinationNameWithheld, c.withheld);
        EXPECT_EQ(info.borderShown, c.borderShown);
        EXPECT_EQ(info.borderWidth, c.borderWidth);
        EXPECT_EQ(info.highlight, c.highlight);
        EXPECT_EQ(info.borderColorIndex, c.colourIndex);
        EXPECT_EQ(info.borderStyle, c.borderStyle);
        // A cross-reference is a text-anchor destination as well: -3 satisfies both questions, -2
        // only the first.
        EXPECT_EQ(info.IsTextAnchorDestination(), c.destination == -2 || c.destination == -3);
        EXPECT_EQ(info.IsCrossReference(), c.destination == -3);
    }

    // No hyperlink: a page item, a page, a format, nothing.
    for (UID uid : {h_.frame, h_.page1, h_.format, kInvalidUID, UID(0xFFFFF)}) {
        // A UID that exists but is of another kind gets the same refusal as one that does not
        // exist.
        ZuHyperlinkInfo info;
        EXPECT_FALSE(doc_->GetHyperlinkInfo(uid, &info)) << uid.Get();
    }
}

TEST_F(DocumentHyperlinksTest, AHyperlinkWhoseAnchorWentHasNoDestination) {
    // Deleting the first character of the anchor's story takes the anchor with it, while the
    // hyperlink itself stays and can still be asked about.
    ASSERT_EQ(TextStories::Delete(db_, h_.anchorStory, 0, 1), kSuccess);
    ZuHyperlinkInfo info;
    ASSERT_TRUE(doc_->GetHyperlinkInfo(h_.anchorLink, &info));
    EXPECT_EQ(info.destination, -1);
    // A destination of -1 also stands for a URL, so the withheld name is what tells a lost anchor
    // from the URL link in the table above, which has 0 here.
    EXPECT_EQ(info.destinationNameWithheld, 1);
    EXPECT_EQ(Text(info.name), "Anchor link");
}

TEST_F(DocumentHyperlinksTest, TheRecordsSetters) {
    ZuHyperlinkInfo info;
    // The length is given in UTF-16 units, 10 for this address, and the stored URL is marked as
    // not translatable so that it is never looked up as a key.
    info.SetURLDestination(u"https://a/", 10);
    EXPECT_EQ(Text(info.url), "https://a/");
    EXPECT_FALSE(info.url.IsTranslatable());
    // A negative page index is stored as -1, whatever its value, so -7 cannot be mistaken for one
    // of the kinds -2 and -3. Setting a page also empties the URL set before.
    info.SetPageDestination(-7);
    EXPECT_EQ(info.destination, -1);
    EXPECT_TRUE(info.url.empty());
    info.SetCrossReferenceDestination(Plain("A"));
    EXPECT_EQ(info.destination, -3);
    EXPECT_EQ(info.destinationNameWithheld, 0);
    // Clear goes back to no destination, with the name withheld again, which the cross-reference
    // had switched off.
    info.Clear();
    EXPECT_EQ(info.destination, -1);
    EXPECT_EQ(info.destinationNameWithheld, 1);
    EXPECT_EQ(info.borderColorIndex, 8);
    EXPECT_TRUE(info.destinationName.empty());
}

TEST_F(DocumentHyperlinksTest, APageDestinationWaitsForItsPage) {
    doc_->AddPendingPageDestination(h_.urlLink, 3);  // the fourth page of three
    doc_->AddPendingPageDestination(h_.frame, 0);   // no hyperlink: the facade refuses it
    EXPECT_FALSE(doc_->ResolvePendingPageDestinations());
    // Both entries stay, for different reasons: the first has no page yet, the second has a page
    // but is refused.
    EXPECT_EQ(doc_->GetPendingPageDestinations().size(), 2u);
    ZuHyperlinkInfo info;
    ASSERT_TRUE(doc_->GetHyperlinkInfo(h_.urlLink, &info));
    EXPECT_EQ(info.destination, -1) << "still the URL";

    // One more page makes index 3 valid.
    DocumentBuilder(db_).AddSpread(1);
    // True means that at least one entry was settled, not that the list is empty: the refused one
    // is still there.
    EXPECT_TRUE(doc_->ResolvePendingPageDestinations());
    ASSERT_EQ(doc_->GetPendingPageDestinations().size(), 1u);
    // An entry is a pair of the hyperlink's UID as a number and the page index.
    EXPECT_EQ(doc_->GetPendingPageDestinations()[0].first, static_cast<int32_t>(h_.frame.Get()));
    ASSERT_TRUE(doc_->GetHyperlinkInfo(h_.urlLink, &info));
    EXPECT_EQ(info.destination, 3);
    // Settling replaces the whole destination: the URL goes, and the view becomes -1.0 with
    // setting -1, not the 1.0 and 0 that the URL link had.
    EXPECT_EQ(info.pageViewValue, -1.0);
    EXPECT_EQ(info.pageViewSetting, -1);
    EXPECT_TRUE(info.url.empty());
    // No use of the facade may outlast the call that needed it.
    EXPECT_EQ(HyperlinkFacadeUserCount(), 0);
    EXPECT_FALSE(doc_->ResolvePendingPageDestinations()) << "the refused entry stays and settles nothing";
}

TEST_F(DocumentHyperlinksTest, TheWrapperSettlesWhatWaitsWhenItGoes) {
    // A second wrapper over the same database, held by a plain pointer, so its reference has to be
    // given back by hand. That release settles the entry, and doc_ then reads the change from the
    // database.
    ZuDocument* other = CreateZuDocument(db_);
    other->AddPendingPageDestination(h_.urlLink, 0);
    ReleaseDocumentRef(other);
    ZuHyperlinkInfo info;
    ASSERT_TRUE(doc_->GetHyperlinkInfo(h_.urlLink, &info));
    EXPECT_EQ(info.destination, 0);
}

TEST_F(DocumentHyperlinksTest, TheFacadeIsAskedForEachPageThatExistsAndItsAnswerDecides) {
    host().SetApplicationMinorVersion(1);
    std::unique_ptr<HyperlinkFacadeRecorder> recorder = HyperlinkFacadeRecorder::Make(1);
    // Installed before the first resolve, so that the requests reach the recorder and the
    // hyperlinks themselves stay as they are.
    recorder->Install();
    doc_->AddPendingPageDestination(h_.urlLink, 1);
    doc_->AddPendingPageDestination(h_.pageLink, 5);
    doc_->AddPendingPageDestination(h_.anchorLink, 2);
    // A result other than 0 is a refusal: the two entries with existing pages are asked for and
    // all three remain.
    recorder->SetResult(1);
    EXPECT_FALSE(doc_->ResolvePendingPageDestinations());
    ASSERT_EQ(recorder->Calls().size(), 2u) << "page 5 does not exist: not asked";
    EXPECT_EQ(recorder->Calls()[0].position, 44);
    // The page index 1 has been turned into the UID of the second page by the time the facade is
    // called.
    EXPECT_EQ(recorder->Calls()[0].arguments, "uid " + std::to_string(h_.urlLink.Get()) + " 1 uid " +
                                                  std::to_string(h_.page2.Get()) + " 0 -1 0 -1 0 (0,0,0,0)");
    EXPECT_EQ(doc_->GetPendingPageDestinations().size(), 3u);
    // With 0 the facade accepts, so the entries for pages 1 and 2 leave the list, and the one for
    // page 5 waits on.
    recorder->SetResult(0);
    EXPECT_TRUE(doc_->ResolvePendingPageDestinations());
    ASSERT_EQ(doc_->GetPendingPageDestinations().size(), 1u);
    EXPECT_EQ(doc_->GetPendingPageDestinations()[0], std::pair(static_cast<int32_t>(h_.pageLink.Get()), 5));
    EXPECT_EQ(recorder->Held(), 0);
    // The wrapper still has an entry waiting and may turn to the facade as it goes, so the
    // recorder must outlive it.
    doc_.reset();
    recorder.reset();
}

}  // namespace
