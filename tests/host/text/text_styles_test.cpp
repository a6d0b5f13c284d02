// Style trees, groups and styles: a new document's styles, names and full paths, lookups
// without regard to case, based-on chains and their resolution.
#include "host/text/text_styles.h"

#include <gtest/gtest.h>

#include "host/resources/fonts.h"
#include "host/resources/languages.h"
#include "host/resources/resource_workspace.h"
#include "tests/host/text/text_fixture.h"

namespace {

// Checks the paragraph and character style trees of a document that the fixture puts in db_. The
// tests make groups and styles through TextBuilder, then read them back through interfaces queried
// by UID from the same database. Tree and Find lead from a kind and a path to a node. Own gives
// the list a style itself carries, and Resolved gives a new list gathered along its based-on
// chain. Refused calls are checked twice, by their result and by what they left unchanged.
class TextStylesTest : public TextFixture {
protected:
    InterfacePtr<IStyleTree> Tree(TextStyleKind kind) const { return InterfacePtr<IStyleTree>(TextStyles::QueryTree(db_, kind)); }
    // The tree is used without a test for null, so the kind must have a tree in db_. A path that
    // leads nowhere gives kInvalidUID.
    UID Find(TextStyleKind kind, std::u16string_view path) const { return Tree(kind)->FindByFullPath(PMString(path)); }
    // Comparing this count before and after a refused call shows that the call left no half-made
    // object in the database.
    std::size_t Objects() const { return static_cast<DataBase*>(db_)->UIDs().size(); }
    // Gives null when the object has no IStyleAttributes. The list is used after the local
    // interface pointer is gone, so it belongs to the style and callers must not delete it.
    const AttributeBossList* Own(UID style) const {
        InterfacePtr<IStyleAttributes> a(db_, style);
        return a ? a->GetAttributeList() : nullptr;
    }
    // The resolver sits on the database's root object, not on the style, so a UID that names no
    // style can be passed too and gives an empty list. The caller owns the result.
    std::unique_ptr<AttributeBossList> Resolved(UID style) const {
        InterfacePtr<IStyleResolver> r(db_, db_->GetRootUID());
        return r->CreateResolvedList(style);
    }
};

// Answers to one name only, so getting UID 77 back also proves which family name a new document
// asks for. No object needs to stand behind the number, as the test just compares it.
UID FakeFamily(IDataBase*, const PMString& name) { return name == PMString("Serif Pro") ? UID(77) : kInvalidUID; }
UID FakeLanguage(IDataBase*, const PMString& name) { return name == PMString("English: USA") ? UID(78) : kInvalidUID; }

TEST_F(TextStylesTest, ANewDocumentHoldsTheRootAndDefaultStyles) {
    InterfacePtr<IStyleTree> para = Tree(kParagraphStyleKind);
    InterfacePtr<IStyleTree> chars = Tree(kCharacterStyleKind);
    ASSERT_TRUE(para);
    ASSERT_TRUE(chars);
    InterfacePtr<IStyleGroup> paraRoot(para->QueryRootGroup());
    ASSERT_TRUE(paraRoot);
    // The order counts: the root style is node 0 and the default style, which is based on it, is
    // node 1.
    ASSERT_EQ(paraRoot->GetNodeCount(), 2);
    const UID root = paraRoot->GetNodeUID(0);
    const UID normal = paraRoot->GetNodeUID(1);
    EXPECT_EQ(Name(root), "[Root Paragraph Style]");
    EXPECT_EQ(Name(normal), "[Default Paragraph Style]");
    EXPECT_EQ(para->GetDefaultStyleUID(), normal);
    EXPECT_EQ(Get<ITextStyle>(normal)->GetBasedOn(), root);
    // An invalid based-on UID marks the end of a chain, which is where resolution stops.
    EXPECT_EQ(Get<ITextStyle>(root)->GetBasedOn(), kInvalidUID);
    InterfacePtr<IStyleGroup> charRoot(chars->QueryRootGroup());
    ASSERT_EQ(charRoot->GetNodeCount(), 1);
    EXPECT_EQ(Name(charRoot->GetNodeUID(0)), "[Root Character Style]");
    EXPECT_EQ(chars->GetDefaultStyleUID(), charRoot->GetNodeUID(0));
    // The character root sets nothing, unlike the paragraph root below, which carries a value for
    // each registered attribute class.
    EXPECT_TRUE(Own(charRoot->GetNodeUID(0))->IsEmpty());
    // Complete defaults: every registered class, with the document's font, size, leading.
    const AttributeBossList* defaults = Own(root);
    // Resolution relies on this: a paragraph style whose chain ends at this root finds a value for
    // each registered class.
    for (const TextAttributeRow& row : TextAttributeRows()) EXPECT_TRUE(defaults->ContainsAttribute(row.cls)) << row.name;
    // The query result is cast by hand, so the interface ID asked for must be the one of the type
    // in the cast.
    InterfacePtr<ITextAttrString> face(static_cast<ITextAttrString*>(defaults->QueryByClassID(kTextAttrFontStyleBoss, ITextAttrString::kIID)));
    EXPECT_EQ(face->Get(), PMString("Regular"));
    InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(defaults->QueryByClassID(kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID)));
    EXPECT_DOUBLE_EQ(size->Get(), 12);
    InterfacePtr<ITextAttrRealNumber> leading(static_cast<ITextAttrRealNumber*>(defaults->QueryByClassID(kTextAttrLeadingBoss, ITextAttrRealNumber::kIID)));
    EXPECT_DOUBLE_EQ(leading->Get(), -1) << "auto leading";
    EXPECT_FALSE(static_cast<DataBase*>(db_)->IsModified()) << "a new document starts unmodified";
    // The default styles are made without an undo step, so a user cannot undo them away.
    EXPECT_TRUE(static_cast<DataBase*>(db_)->History().undo.empty());
}

TEST_F(TextStylesTest, TheDefaultFontAndLanguageComeFromTheirFinders) {
    // Setting a finder returns the one it displaces. The finders are not tied to a document, so
    // they must be put back or later tests would get the fake ones.
    const TextStyles::DefaultObjectFinder familyFinder = TextStyles::SetDefaultFontFamilyFinder(&FakeFamily);
    const TextStyles::DefaultObjectFinder languageFinder = TextStyles::SetDefaultLanguageFinder(&FakeLanguage);
    // The finders are asked while the document is made, which is why they can be put back straight
    // after this call and still show in its root style.
    IDataBase* doc = NewDocument("With finders");
    // The finders put back are the ones taken out above.
    (void)TextStyles::SetDefaultFontFamilyFinder(familyFinder);
    (void)TextStyles::SetDefaultLanguageFinder(languageFinder);
    InterfacePtr<IStyleTree> tree(TextStyles::QueryTree(doc, kParagraphStyleKind));
    // The lower-case path finds the same style, as lookups disregard case.
    InterfacePtr<IStyleAttributes> root(doc, tree->FindByFullPath(PMString("[root paragraph style]")));
    ASSERT_TRUE(root);
    InterfacePtr<ITextAttrUID> family(static_cast<ITextAttrUID*>(root->GetAttributeList()->QueryByClassID(kTextAttrFontFamilyBoss, ITextAttrUID::kIID)));
    InterfacePtr<ITextAttrUID> language(static_cast<ITextAttrUID*>(root->GetAttributeList()->QueryByClassID(kTextAttrLanguageBoss, ITextAttrUID::kIID)));
    EXPECT_EQ(family->Get(), UID(77));
    EXPECT_EQ(language->Get(), UID(78));
    // Only the family finder is taken away here; the language finder was already put back above.
    const TextStyles::DefaultObjectFinder noFamily = TextStyles::SetDefaultFontFamilyFinder(nullptr);
    IDataBase* without = NewDocument("Without finders");
    // The finder put back is the one taken out above.
    (void)TextStyles::SetDefaultFontFamilyFinder(noFamily);
    InterfacePtr<IStyleTree> bare(TextStyles::QueryTree(without, kParagraphStyleKind));
    InterfacePtr<IStyleAttributes> bareRoot(without, bare->FindByFullPath(PMString("[Root Paragraph Style]")));
    InterfacePtr<ITextAttrUID> unset(static_cast<ITextAttrUID*>(bareRoot->GetAttributeList()->QueryByClassID(kTextAttrFontFamilyBoss, ITextAttrUID::kIID)));
    // Without a finder the attribute is still there but holds no family, so code reading it must
    // be ready for an invalid UID.
    EXPECT_EQ(unset->Get(), kInvalidUID) << "without a finder";
}

// The finders host/text sets: the family is copied into the document's font list (nothing
// recorded), the language is the document's own.
TEST_F(TextStylesTest, TheDefaultFontAndLanguageAreTheDocumentsOwn) {
    const AttributeBossList* defaults = Own(TextBuilder(db_).RootParagraphStyle());
    InterfacePtr<ITextAttrUID> family(static_cast<ITextAttrUID*>(defaults->QueryByClassID(kTextAttrFontFamilyBoss, ITextAttrUID::kIID)));
    InterfacePtr<ITextAttrUID> language(static_cast<ITextAttrUID*>(defaults->QueryByClassID(kTextAttrLanguageBoss, ITextAttrUID::kIID)));
    InterfacePtr<IDocFontList> fonts(HostResources::WorkspaceOf(db_));
    ASSERT_TRUE(fonts);
    // Exactly one family shows that making the document added the default font once and no other.
    ASSERT_EQ(fonts->GetFamilyCount(), 1);
    // The root style refers to the document's own copy of the family, by its UID in this database.
    EXPECT_EQ(family->Get(), fonts->GetNthFamilyUID(0));
    InterfacePtr<IFontFamily> serif(db_, family->Get());
    ASSERT_TRUE(serif);
    EXPECT_EQ(serif->GetFamilyName(0), PMString("Serif Pro"));
    InterfacePtr<ILanguage> english(db_, language->Get());
    ASSERT_TRUE(english);
    EXPECT_EQ(english->GetLanguageName(), PMString("English: USA"));
    // Adding the font to the list must not count as a change, or a document nobody touched would
    // ask to be saved.
    EXPECT_FALSE(static_cast<DataBase*>(db_)->IsModified());
    EXPECT_TRUE(static_cast<DataBase*>(db_)->History().undo.empty());
}

TEST_F(TextStylesTest, NodesTellTheirNamesPathsAndKinds) {
    TextBuilder b(db_);
    const UID outer = b.StyleGroup(kParagraphStyleKind, "Outer");
    const UID inner = b.StyleGroup(kParagraphStyleKind, "Inner", outer);
    const UID deep = b.ParagraphStyle("Deep", kInvalidUID, {}, inner);
    // U+E00B separates the names in a full path, so Deep in Inner in Outer is three names with two
    // separators.
    const std::u16string path = u"Outer\uE00BInner\uE00BDeep";
    const struct {
        UID node;
        const char* name;
        std::u16string path;
        int32_t kind;
    } cases[] = {
        {b.RootGroup(kParagraphStyleKind), "", u"", kStyleRootGroupNode},
        {outer, "Outer", u"Outer", kStyleGroupNode},
        {inner, "Inner", u"Outer\uE00BInner", kStyleGroupNode},
        {deep, "Deep", path, kStyleNode},
        {b.DefaultParagraphStyle(), "[Default Paragraph Style]", u"[Default Paragraph Style]", kStyleNode},
    };
    // The root group has an empty name and adds nothing to the paths below it: Outer's path is
    // just its name, without a leading separator.
    for (const auto& c : cases) {
        InterfacePtr<IStyleInfo> info(db_, c.node);
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->GetName(0), PMString(c.name));
        EXPECT_EQ(info->GetFullPath(0), PMString(std::u16string_view(c.path))) << c.name;
        EXPECT_EQ(info->GetNodeKind(), c.kind) << c.name;
        EXPECT_EQ(info->GetStyleKind(), kParagraphStyleKind);
    }
    InterfacePtr<IStyleGroup> group(db_, outer);
    // Only direct children count: Deep lies in Inner, so Outer has one node and not two.
    ASSERT_EQ(group->GetNodeCount(), 1);
    EXPECT_EQ(group->GetNodeUID(0), inner);
    InterfacePtr<IPMUnknown> node(group->QueryNode(0));
    EXPECT_EQ(GetUID(node), inner);
    // An index outside the group is answered with null or kInvalidUID, on either side of the
    // range, and is no error.
    EXPECT_FALSE(group->QueryNode(1));
    EXPECT_EQ(group->GetNodeUID(-1), kInvalidUID);
}

TEST_F(TextStylesTest, FullPathsAreLookedUpWithoutRegardToCase) {
    TextBuilder b(db_);
    const UID group = b.StyleGroup(kCharacterStyleKind, "Emphasis");
    const UID strong = b.CharacterStyle("Strong", kInvalidUID, {}, group);
    const UID plain = b.CharacterStyle("Plain");
    const struct {
        std::u16string path;
        UID found;
    } cases[] = {
        {u"Emphasis\uE00BStrong", strong},
        {u"EMPHASIS\uE00Bstrong", strong},
        {u"emphasis", group},
        {u"Plain", plain},
        {u"pLAIN", plain},
        {u"Strong", kInvalidUID},  // not in the root group
        {u"Emphasis\uE00BWeak", kInvalidUID},
        {u"Plain\uE00BStrong", kInvalidUID},  // a style is no group
        {u"", kInvalidUID},
        {u"\uE00BPlain", kInvalidUID},
        {u"Emphasis\uE00B", kInvalidUID},
        {u"Emphasis\uE00B\uE00BStrong", kInvalidUID},
    };
    // A path is followed name by name from the root group, and each name before the last must be a
    // group. Empty names match nothing, so leading, trailing and doubled separators all fail.
    for (const auto& c : cases)
        EXPECT_EQ(Find(kCharacterStyleKind, c.path), c.found) << PMString(std::u16string_view(c.path)).GetUTF8String();
    EXPECT_EQ(Find(kParagraphStyleKind, u"Plain"), kInvalidUID) << "trees are apart";
}

TEST_F(TextStylesTest, BadNamesMakeNothing) {
    TextBuilder b(db_);
    const UID group = b.StyleGroup(kParagraphStyleKind, "Body");
    ASSERT_NE(b.ParagraphStyle("Text", kInvalidUID, {}, group), kInvalidUID);
    // Taken after the group and its style exist, so that from here on only refused calls could
    // change the count.
    const std::size_t before = Objects();
    EXPECT_EQ(b.ParagraphStyle(""), kInvalidUID);
    // The literal is split because B is a hexadecimal digit and would otherwise be read as part of
    // the escape. The three bytes are U+E00B in UTF-8, which in a name would break full paths.
    EXPECT_EQ(b.ParagraphStyle("A\xEE\x80\x8B" "B"), kInvalidUID) << "U+E00B in a name";
    // Sibling names are compared without regard to case, since a path lookup could not tell Text
    // from TEXT.
    EXPECT_EQ(b.ParagraphStyle("TEXT", kInvalidUID, {}, group), kInvalidUID) << "a sibling has the name";
    EXPECT_EQ(b.StyleGroup(kParagraphStyleKind, "body"), kInvalidUID);
    EXPECT_EQ(b.ParagraphStyle("Text", kInvalidUID, {}, UID(9999)), kInvalidUID) << "no such group";
    EXPECT_EQ(b.ParagraphStyle("Other", b.RootCharacterStyle()), kInvalidUID) << "based on a style of the other kind";
    EXPECT_EQ(Objects(), before);
    EXPECT_NE(b.ParagraphStyle("Text"), kInvalidUID) << "another group may have the name";
    InterfacePtr<ITextStyle> text(db_, Find(kParagraphStyleKind, u"Text"));
    EXPECT_FALSE(text->SetName(PMString("")));
    // Groups and styles share one set of names within their parent, because a path does not say
    // which of the two it means.
    EXPECT_FALSE(text->SetName(PMString("Body"))) << "the group is its sibling";
    EXPECT_TRUE(text->SetName(PMString("Texts")));
    // The lookup finds the style under its new name at once, again without regard to case.
    EXPECT_EQ(Find(kParagraphStyleKind, u"texts"), GetUID(text));
}

TEST_F(TextStylesTest, ABasedOnCycleIsRefused) {
    TextBuilder b(db_);
    const UID a = b.ParagraphStyle("A", b.DefaultParagraphStyle());
    const UID c = b.ParagraphStyle("B", a);
    // The chain is now C on B, B on A, and A on the default style.
    const UID d = b.ParagraphStyle("C", c);
    InterfacePtr<ITextStyle> styleA(db_, a);
    // A based on C would close the loop A, C, B, A, and a walk along the chain would have no end.
    EXPECT_FALSE(styleA->SetBasedOn(d)) << "A <- B <- C <- A";
    EXPECT_FALSE(styleA->SetBasedOn(a)) << "itself";
    EXPECT_FALSE(styleA->SetBasedOn(b.RootCharacterStyle()));
    EXPECT_FALSE(styleA->SetBasedOn(UID(9999)));
    // Four refused calls came before this, and none of them may have touched the old value.
    EXPECT_EQ(styleA->GetBasedOn(), b.DefaultParagraphStyle()) << "unchanged";
    EXPECT_TRUE(styleA->SetBasedOn(kInvalidUID)) << "a root style";
    // C moves from B to A. Both lie below it in its old chain, so no loop comes of it.
    EXPECT_TRUE(InterfacePtr<ITextStyle>(db_, d)->SetBasedOn(a));
    EXPECT_FALSE(styleA->SetNextStyle(b.RootCharacterStyle()));
    EXPECT_TRUE(styleA->SetNextStyle(d));
    EXPECT_EQ(styleA->GetNextStyle(), d);
    InterfacePtr<IStyleTree> tree = Tree(kParagraphStyleKind);
    // The default of a tree must be a style of the tree's own kind, as with based-on and next
    // styles.
    EXPECT_FALSE(tree->SetDefaultStyleUID(b.RootCharacterStyle()));
    EXPECT_TRUE(tree->SetDefaultStyleUID(a));
}

TEST_F(TextStylesTest, ResolutionFollowsTheBasedOnChainNearestFirst) {
    TextBuilder b(db_);
    const UID text = b.ParagraphStyle("Text", b.DefaultParagraphStyle(),
                                      Attrs({RealAttr(kTextAttrPointSizeBoss, 10), RealAttr(kTextAttrTrackingBoss, 1)}));
    const UID quote = b.ParagraphStyle("Quote", text, Attrs({RealAttr(kTextAttrPointSizeBoss, 9), StringAttr(kTextAttrFontStyleBoss, "Italic")}));
    const std::unique_ptr<AttributeBossList> resolved = Resolved(quote);
    // A missing attribute gives -999, which none of the expected values equals, so it fails the
    // comparison and does not crash the test.
    const auto real = [&resolved](ClassID cls) {
        InterfacePtr<ITextAttrRealNumber> v(static_cast<ITextAttrRealNumber*>(resolved->QueryByClassID(cls, ITextAttrRealNumber::kIID)));
        return v ? v->Get() : -999;
    };
    // Three styles set the size: Quote 9, Text 10 and the root 12. The one nearest to Quote
    // counts.
    EXPECT_DOUBLE_EQ(real(kTextAttrPointSizeBoss), 9) << "the nearest wins";
    EXPECT_DOUBLE_EQ(real(kTextAttrTrackingBoss), 1) << "from Text";
    EXPECT_DOUBLE_EQ(real(kTextAttrLeadingBoss), -1) << "from the root";
    // One entry per registered class: a nearer value takes the place of a farther one and is not
    // added beside it.
    EXPECT_EQ(resolved->CountBosses(), static_cast<int32_t>(TextAttributeRows().size()));
    EXPECT_TRUE(Resolved(b.RootCharacterStyle())->IsEmpty());
    EXPECT_TRUE(Resolved(UID(9999))->IsEmpty()) << "no style";
    EXPECT_TRUE(Own(quote)->ContainsAttribute(kTextAttrFontStyleBoss));
    EXPECT_FALSE(Own(quote)->ContainsAttribute(kTextAttrTrackingBoss)) << "its own list is not resolved";

    const UID strong = b.CharacterStyle("Strong", kInvalidUID, Attrs({StringAttr(kTextAttrFontStyleBoss, "Bold")}));
    AttributeBossList into = Attrs({StringAttr(kTextAttrFontStyleBoss, "Light"), RealAttr(kTextAttrLeadingBoss, 20)});
    InterfacePtr<IStyleResolver> resolver(db_, db_->GetRootUID());
    // Merging lays the style over the list given: Bold replaces Light, while the leading of 20
    // stays because Strong says nothing about it.
    resolver->MergeStyleAttributes(strong, &into);
    EXPECT_EQ(into, Attrs({StringAttr(kTextAttrFontStyleBoss, "Bold"), RealAttr(kTextAttrLeadingBoss, 20)}));
    // A null list must be accepted; the test passes if the call simply returns.
    resolver->MergeStyleAttributes(strong, nullptr);
}

}  // namespace
