// The document wrapper's text styles: lookups by name and path, ambiguity, defaults, counts,
// the n-th style and names.
#include "framework/document/document_styles.h"

#include <gtest/gtest.h>

#include "framework/document/zu_document.h"
#include "tests/framework/document/text_document_fixture.h"

namespace {

// Builds paragraph and character styles in groups and at the root, and asks the document wrapper
// for them by name, path and index. A plain name prefers the style at the root and otherwise needs
// a single match among the groups, while a path with U+E00B between group and style names one
// directly. Paragraph and character styles are separate trees, each with its own lookups, default
// and count. Both helpers pass a name by pointer and length to the paragraph lookups.
class DocumentStylesTest : public TextDocumentFixture {
protected:
    UID Paragraph(std::u16string_view name) const { return document_->FindParagraphStyle(name.data(), name.size()); }
    bool Unambiguous(std::u16string_view name) const {
        return document_->IsParagraphStyleNameUnambiguous(name.data(), name.size());
    }
};

TEST_F(DocumentStylesTest, NamesFindStylesAtTheRootFirstThenTheOnlyOneInAGroup) {
    TextBuilder b(db_);
    const UID a = b.StyleGroup(kParagraphStyleKind, "A");
    const UID g = b.StyleGroup(kParagraphStyleKind, "G");
    // "Lone" is in one group only, "Twice" in both groups and not at the root, and "Both" at the
    // root and in a group: one name for each way a lookup can end.
    const UID inA = b.ParagraphStyle("Lone", kInvalidUID, {}, a);
    const UID twiceA = b.ParagraphStyle("Twice", kInvalidUID, {}, a);
    b.ParagraphStyle("Twice", kInvalidUID, {}, g);
    const UID rootAndGroup = b.ParagraphStyle("Both");
    b.ParagraphStyle("Both", kInvalidUID, {}, g);
    const struct {
        std::u16string name;
        UID found;
        // Tells a clash from a plain miss: "Twice" is not found and ambiguous, "Nothing" is not
        // found yet unambiguous. The empty name counts as ambiguous too.
        bool unambiguous;
    } cases[] = {
        {u"Lone", inA, true},
        {u"lone", inA, true},
        {u"Twice", kInvalidUID, false},
        {u"Both", rootAndGroup, true},
        {u"A\uE00BTwice", twiceA, true},
        {u"A\uE00BNothing", kInvalidUID, true},
        {u"A", kInvalidUID, true},
        {u"", kInvalidUID, false},
        {u"Nothing", kInvalidUID, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        // Case is ignored, so "lone" finds "Lone". "A" finds nothing because it names a group, not
        // a style.
        EXPECT_EQ(Paragraph(c.name), c.found);
        EXPECT_EQ(Unambiguous(c.name), c.unambiguous);
    }
    // With its last argument true the tree search accepts a name that occurs twice and takes the
    // style in group A, where the wrapper's lookup gives kInvalidUID.
    EXPECT_EQ(FindStyleInTree(PMString("Twice"), b.Database() != nullptr
                                                       ? InterfacePtr<IDocument>(db_, db_->GetRootUID())->GetDocWorkSpace()
                                                       : UIDRef(),
                              kIID_IPARASTYLETREE, true),
              twiceA)
        << "the first match";
    EXPECT_EQ(document_->FindCharacterStyle(u"Lone", 4), kInvalidUID) << "the other tree";
}

TEST_F(DocumentStylesTest, DefaultsCountsAndNames) {
    TextBuilder b(db_);
    EXPECT_EQ(document_->GetDefaultParagraphStyle(), b.DefaultParagraphStyle());
    EXPECT_EQ(document_->GetDefaultCharacterStyle(), b.RootCharacterStyle());
    // A new document already has two paragraph styles and one character style, so the indexes
    // below start after these.
    EXPECT_EQ(document_->CountParagraphStyles(), 2);
    EXPECT_EQ(document_->GetStyleCount(), 1);
    const UID group = b.StyleGroup(kCharacterStyleKind, "Emphasis");
    const UID strong = b.CharacterStyle("Strong", kInvalidUID, {}, group);
    const UID last = b.CharacterStyle("Last");
    // The group itself is not counted: the root style, "Strong" and "Last" make 3.
    EXPECT_EQ(document_->GetStyleCount(), 3);
    EXPECT_EQ(document_->GetCharacterStyleAt(0), b.RootCharacterStyle());
    EXPECT_EQ(document_->GetCharacterStyleAt(1), strong) << "a group's styles take its place";
    EXPECT_EQ(document_->GetCharacterStyleAt(2), last);
    // Valid indexes run from 0 to the count less one, so 3 is just past the end and, like -1,
    // gives kInvalidUID.
    EXPECT_EQ(document_->GetCharacterStyleAt(3), kInvalidUID);
    EXPECT_EQ(document_->GetCharacterStyleAt(-1), kInvalidUID);
    EXPECT_EQ(document_->GetParagraphStyleAt(1), b.DefaultParagraphStyle());
    // A style in a group is named by its whole path, in the form that the name lookups accept; one
    // at the root has no prefix.
    EXPECT_EQ(document_->GetStyleName(strong), u"Emphasis\uE00BStrong");
    EXPECT_EQ(document_->GetStyleName(last), u"Last");
    EXPECT_EQ(document_->GetStyleName(UID(9999)), u"");
}

}  // namespace
