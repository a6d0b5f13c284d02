/*
 * Lays out a small document, links it up and hands back the UIDs of the objects in it. Pages,
 * frame and stories come first, because the link sources and destinations are placed on them.
 * Anchors and the cross-reference format must exist before the links that use them. Each link
 * joins a source to a destination, with settings where the defaults do not serve. Text offsets are
 * counted in the literal story text, so the two must change together.
 */
#include "host/testing/hyperlink_builder.h"

#include "host/core/session.h"
#include "host/links/hyperlinks.h"
#include "host/resources/swatch_list.h"
#include "host/testing/document_builder.h"
#include "host/testing/text_builder.h"

namespace {

// Marks the text as not translatable, so that names and URLs stay as written.
PMString Plain(const char* text) {
    PMString s(text);
    s.SetTranslatable(false);
    return s;
}

}  // namespace

HyperlinkDocument BuildHyperlinkDocument(IDataBase* db) {
    HyperlinkDocument h;
    DocumentBuilder b(db);
    b.AddLayer("Layer 1");
    const UID spread = b.AddSpread(3);
    h.page1 = b.DocumentPage(0);
    h.page2 = b.DocumentPage(1);
    h.page3 = b.DocumentPage(2);
    h.frame = b.AddFrame(b.SpreadLayer(spread), PMRect(36, 36, 136, 136));
    TextBuilder t(db);
    h.story = t.Story(u"Visit us. Go to page three. Jump there. See x.");
    h.anchorStory = t.Story(u"Target text");
    h.anchor = Hyperlinks::NewTextAnchor(db, h.anchorStory, 0, Plain("Target"), false);
    // Position 7 counts the U+FEFF that the anchor above put at 0: "Target" then fills 1 to 6, and
    // 7 falls before the blank. Swapping the two calls would move the anchors.
    h.hiddenAnchor = Hyperlinks::NewTextAnchor(db, h.anchorStory, 7, Plain("Secret"), true);
    h.format = Hyperlinks::NewCrossReferenceFormat(db, Plain("see page ^p"), true);

    InterfacePtr<IDocument> doc(db, db->GetRootUID());
    InterfacePtr<ISwatchList> swatches(doc ? doc->GetDocWorkSpace() : UIDRef(), ISwatchList::kIID);
    // The index relies on the order of the document's swatch list; without a list the colour stays
    // invalid.
    h.black = swatches ? swatches->GetNthSwatchUID(2) : kInvalidUID;
    InterfacePtr<IHyperlinkList> list(db, db->GetRootUID());
    if (list) list->SetBorderColorIndex(h.black, 3);

    Hyperlinks::HyperlinkSettings site;
    site.colour = h.black;
    site.borderWidth = 2;
    site.highlight = 2;
    site.borderStyle = 1;
    h.urlLink = Hyperlinks::NewHyperlink(
        db, Plain("Site link"), Hyperlinks::NewTextSource(db, h.story, 0, 8),
        Hyperlinks::NewURLDestination(db, Plain("https://example.com/"), Plain("Site")), site);
    // Text sources take a start and a length. "page three" starts at 16 and has 10 characters,
    // "Jump there" starts at 28 with 10, and the "x" is at 44 with 1.
    h.pageLink = Hyperlinks::NewHyperlink(db, Plain("Page link"), Hyperlinks::NewTextSource(db, h.story, 16, 10),
                                          Hyperlinks::NewPageDestination(db, h.page3, 1.5, 2, Plain("Third")));
    h.anchorLink =
        Hyperlinks::NewHyperlink(db, Plain("Anchor link"), Hyperlinks::NewTextSource(db, h.story, 28, 10), h.anchor);
    const UID xref = Hyperlinks::NewTextSource(db, h.story, 44, 1);
    // The source becomes a cross-reference before a link is made from it. If that fails, no link
    // is made and crossReference keeps its initial value.
    if (Hyperlinks::SetCrossReference(db, xref, h.format) == kSuccess)
        h.crossReference = Hyperlinks::NewHyperlink(db, Plain("Cross-reference"), xref, h.anchor);
    Hyperlinks::HyperlinkSettings quiet;
    quiet.visible = false;
    quiet.borderShown = false;
    h.itemLink = Hyperlinks::NewHyperlink(
        db, Plain("Mail link"), Hyperlinks::NewPageItemSource(db, h.frame),
        Hyperlinks::NewURLDestination(db, Plain("mailto:desk@example.com"), Plain("Desk")), quiet);
    return h;
}
