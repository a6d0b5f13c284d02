// Fonts: the font managers of the session and of documents, families with their names,
// styles, faces and style toggles, faces, the workspaces' font lists with the add-family
// command (not undoable, joining the step around it), names from users' data, and the call
// recorder.
#include "host/resources/fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/session.h"
#include "host/resources/swatch_utils.h"
#include "host/testing/command_recorder.h"
#include "host/testing/host_fixture.h"
#include "host/testing/resource_builder.h"

namespace {

// A new document lists the family of its default paragraph style ("Serif Pro").
constexpr int32_t kNewDocumentFamilies = 1;

// Turns names into UTF-8, so they compare directly with the literals here, the Greek ones
// included, and can be read in failure output.
std::string U8(const PMString& s) { return s.GetUTF8String(); }

// Builds a name from raw UTF-16 units, which lets tests pass lone surrogates that a UTF-8 literal
// cannot carry. The name is marked as not translatable, as text from a user is data and not a
// string key.
PMString Name(std::u16string_view units) {
    PMString s(units);
    s.SetTranslatable(false);
    return s;
}

// Gives each test a fresh document next to the session. There are two kinds of font manager, the
// session's and the one on the document's root, and two kinds of family list, on the session
// workspace and on the document workspace; the helpers fetch the ones used most.
class FontsTest : public HostFixture {
protected:
    void SetUp() override {
        // The base comes first, as the document is made in the host it prepares.
        HostFixture::SetUp();
        doc_ = NewDocument();
    }
    static InterfacePtr<IFontMgr> SessionFonts() {
        return InterfacePtr<IFontMgr>(GetExecutionContextSession(), IFontMgr::kIID);
    }
    InterfacePtr<IFontMgr> DocumentFonts() const { return InterfacePtr<IFontMgr>(doc_, doc_->GetRootUID()); }
    // The list sits on the document's workspace, while the document's font manager sits on its
    // root, so the workspace has to be looked up through IDocument.
    InterfacePtr<IDocFontList> DocumentList() const {
        InterfacePtr<IDocument> doc(doc_, doc_->GetRootUID());
        return InterfacePtr<IDocFontList>(doc->GetDocWorkSpace());
    }
    // The catalogue family of the session, by name.
    static InterfacePtr<IFontFamily> Family(const char* name) {
        InterfacePtr<IFontMgr> fonts = SessionFonts();
        for (int32_t i = 0; i < fonts->GetNumFontFamilies(0); ++i) {
            InterfacePtr<IFontFamily> family(fonts->QueryFontFamily(i, 0));
            if (U8(family->GetFamilyName(0)) == name) return family;
        }
        // An unknown name gives an empty pointer, so calls chained directly onto the result need a
        // family the catalogue has.
        return InterfacePtr<IFontFamily>();
    }

    // Set again by SetUp for each test, so families added by one test are not seen by the next.
    IDataBase* doc_ = nullptr;
};

TEST_F(FontsTest, TheSessionManagerListsTheCatalogueFamilies) {
    InterfacePtr<IFontMgr> fonts = SessionFonts();
    ASSERT_TRUE(fonts);
    EXPECT_EQ(fonts->GetNumFontFamilies(0), 7);
    EXPECT_EQ(fonts->GetNumDocFontFamilies(0), 7);  // the session's list is the catalogue
    InterfacePtr<IFontFamily> first(fonts->QueryFontFamily(0, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(U8(first->GetFamilyName(0)), "Serif Pro");
    EXPECT_EQ(::GetDataBase(first), GetSessionDataBase());
    InterfacePtr<IFontFamily> last(fonts->QueryDocFontFamily(6, 0));
    ASSERT_TRUE(last);
    EXPECT_EQ(U8(last->GetFamilyName(0)), "Legacy Mono");
    // Seven families have the indexes 0 to 6; one step outside on either side gives null.
    EXPECT_EQ(fonts->QueryFontFamily(7, 0), nullptr);
    EXPECT_EQ(fonts->QueryFontFamily(-1, 0), nullptr);
    EXPECT_EQ(fonts->QueryDocFontFamily(7, 0), nullptr);
}

TEST_F(FontsTest, AFamilyGivesItsNamesStylesAndFaces) {
    InterfacePtr<IFontFamily> zeta = Family("Zeta");
    ASSERT_TRUE(zeta);
    EXPECT_EQ(U8(zeta->GetFamilyName(1)), "Zeta");
    EXPECT_EQ(U8(zeta->GetNativeFamilyName()), "Ζήτα");
    EXPECT_EQ(zeta->GetNumStyles(0), 2);
    PMString name("stale");
    EXPECT_TRUE(zeta->GetFullName(1, &name));
    EXPECT_EQ(U8(name), "Zeta Bold");
    EXPECT_FALSE(name.IsTranslatable());
    EXPECT_TRUE(zeta->GetNativeFullName(1, &name));
    EXPECT_EQ(U8(name), "Ζήτα Έντονα");
    EXPECT_TRUE(zeta->GetStyleName(0, &name));
    EXPECT_EQ(U8(name), "Regular");
    // Zeta has the styles 0 and 1, so -1 and 2 lie just outside.
    for (int32_t out : {-1, 2}) {
        EXPECT_FALSE(zeta->GetFullName(out, &name));
        // In the first round the string still holds "Regular" from the call before the loop, so
        // the empty value shows that a failed call clears its output.
        EXPECT_EQ(U8(name), "");
        EXPECT_FALSE(zeta->GetNativeFullName(out, &name));
        EXPECT_FALSE(zeta->GetStyleName(out, &name));
    }
    EXPECT_TRUE(zeta->GetStyleName(0, nullptr));  // a null out is allowed

    InterfacePtr<IFontFace> bold(zeta->QueryFace(PMString("Bold"), 0, 0.7));
    ASSERT_TRUE(bold);
    EXPECT_EQ(U8(bold->GetOtherName()), "ZetaBold");
    EXPECT_EQ(U8(bold->GetFamilyName()), "Zeta");
    EXPECT_EQ(U8(bold->GetStyleName()), "Bold");
    EXPECT_EQ(U8(bold->GetNativeStyleName()), "Έντονα");
    // The full name is the same for both values of the flag, even for a family with native names.
    for (int32_t flag : {0, 1}) {
        PMString full;
        bold->GetFullName(&full, flag);
        EXPECT_EQ(U8(full), "Zeta Bold");
    }
    EXPECT_EQ(bold->GetFaceType(), 1);
    EXPECT_EQ(bold->GetDesignClass(), 0);
    EXPECT_EQ(zeta->QueryFace(PMString("bold"), 0, 0.7), nullptr);
    // An empty style name finds no face, although ToggleStyle takes it for the regular style.
    EXPECT_EQ(zeta->QueryFace(PMString(""), 0, 0.7), nullptr);

    // The family pointer is a temporary that ends with this statement; the face stays usable
    // without it.
    InterfacePtr<IFontFace> italic(Family("Poster")->QueryFace(PMString("Italic"), 0, 0.7));
    EXPECT_EQ(italic->GetDesignClass(), 2);
    InterfacePtr<IFontFace> unusable(Family("Legacy Mono")->QueryFace(PMString("Regular"), 0, 0.7));
    // A face of type 0 is still handed out like the others, so a caller that cares has to look at
    // the type.
    EXPECT_EQ(unusable->GetFaceType(), 0);
}

TEST_F(FontsTest, StyleIndexesExactAndIgnoringBlanksAndCase) {
    InterfacePtr<IFontFamily> serif = Family("Serif Pro");
    struct Case {
        std::u16string name;
        // The index expected from GetStyleIndex and the one from FindStyleLoosely; -1 means no
        // such style.
        int32_t exact, loose;
    };
    // The loose search drops blanks wherever they stand and ignores case, so " Semi bold " is read
    // as semibold and gives 4. A hyphen is not a blank, so "Bold-Italic" finds nothing. A name
    // with nothing left after the blanks are dropped matches no style.
    const Case cases[] = {
        {u"Bold Italic", 3, 3},
        {u"bold italic", -1, 3},
        {u"BOLD  ITALIC", -1, 3},
        {u"BoldItalic", -1, 3},
        {u" Semi bold ", -1, 4},
        {u"Bold Italic ", -1, 3},
        {u"Bold-Italic", -1, -1},
        {u"Regular", 0, 0},
        {u"", -1, -1},
        {u"   ", -1, -1},
        {u"\xD800", -1, -1},
        {u"\uE00B", -1, -1},
        {std::u16string(10000, u'B'), -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(Name(c.name)));
        EXPECT_EQ(serif->GetStyleIndex(Name(c.name)), c.exact);
        EXPECT_EQ(serif->FindStyleLoosely(Name(c.name)), c.loose);
    }
}

TEST_F(FontsTest, TogglesMapTheFourPlainStylesAndAddOrRemoveWholeWords) {
    struct Case {
        const char* family;
        const char* style;
        // 1 switches the slant and 2 switches bold; other values such as 0 and 3 give "Invalid
        // String".
        int32_t which;
        const char* result;
    };
    // Regular, Bold, Italic and Bold Italic map onto each other. Other names gain or lose a word,
    // with Bold put in front and the slant word at the end: Condensed becomes Bold Condensed, Book
    // becomes Book Oblique. The outcome has to be a style of the family, so Book in Humanist
    // cannot turn bold, as there is no "Bold Book". The starting style need not exist: Sans has no
    // Regular, yet Regular still leads to its Bold.
    const Case cases[] = {
        {"Serif Pro", "Regular", 2, "Bold"},
        {"Serif Pro", "Bold", 2, "Regular"},
        {"Serif Pro", "Italic", 2, "Bold Italic"},
        {"Serif Pro", "Bold Italic", 2, "Italic"},
        {"Serif Pro", "Regular", 1, "Italic"},
        {"Serif Pro", "Bold", 1, "Bold Italic"},
        {"Serif Pro", "Italic", 1, "Regular"},  // the word removed, nothing left
        {"Serif Pro", "Bold Italic", 1, "Bold"},
        {"Serif Pro", "Semibold", 1, "Semibold Italic"},
        {"Serif Pro", "Semibold Italic", 1, "Semibold"},
        {"Serif Pro", "Semibold", 2, "Invalid String"},  // "Bold Semibold": no whole word inside
        {"Serif Pro", "Semibold Italic", 2, "Invalid String"},
        {"Serif Pro", "Medium", 2, "Invalid String"},
        {"Serif Pro", "Regular", 3, "Invalid String"},
        {"Serif Pro", "Regular", 0, "Invalid String"},
        {"Serif Pro", "", 2, "Bold"},
        {"Serif Pro", "", 1, "Italic"},
        {"Sans", "Book", 1, "Book Oblique"},  // the family's slant word
        {"Sans", "Book Oblique", 1, "Book"},
        {"Sans", "Condensed", 2, "Bold Condensed"},
        {"Sans", "Bold Condensed", 2, "Condensed"},
        {"Sans", "Regular", 2, "Bold"},
        {"Sans", "Regular", 1, "Invalid String"},
        {"Sans", "Bold", 1, "Invalid String"},
        {"Sans", "Light Regular", 2, "Invalid String"},
        {"Sans", "Book Condensed", 1, "Invalid String"},
        {"Old Roman", "Roman", 2, "Invalid String"},
        {"Humanist", "Book", 1, "Book Italic"},
        {"Humanist", "Book", 2, "Invalid String"},
        {"Humanist", "Bold Italic", 1, "Bold"},
        {"Humanist", "Bold  Italic", 2, "Invalid String"},  // " Italic" is no style
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " / " + c.style + " / " + std::to_string(c.which));
        InterfacePtr<IFontFamily> family = Family(c.family);
        ASSERT_TRUE(family);
        const PMString result = family->ToggleStyle(PMString(c.style), c.which);
        // A toggle that cannot be made is reported through this ordinary string, so callers have
        // to compare the result before using it as a style name.
        EXPECT_EQ(U8(result), c.result);
        EXPECT_FALSE(result.IsTranslatable());
    }
}

TEST_F(FontsTest, TheManagerFindsFacesByOtherNameAndByFullName) {
    // Both managers must give the same answers. The document lists just Serif Pro at this point,
    // yet its manager finds faces of Sans and Zeta, so these searches go through the catalogue and
    // not the document's own list.
    for (const InterfacePtr<IFontMgr>& fonts : {SessionFonts(), DocumentFonts()}) {
        ASSERT_TRUE(fonts);
        InterfacePtr<IFontFace> byOther(fonts->QueryFontByOtherName(PMString("SerifProBoldItalic"), 0, 0x40000000, 0.7));
        ASSERT_TRUE(byOther);
        EXPECT_EQ(U8(byOther->GetFamilyName()), "Serif Pro");
        EXPECT_EQ(U8(byOther->GetStyleName()), "Bold Italic");
        EXPECT_EQ(fonts->QueryFontByOtherName(PMString("serifprobolditalic"), 0, 0, 0.7), nullptr);
        // The full name is not accepted as the other name, even though the two differ just by
        // blanks.
        EXPECT_EQ(fonts->QueryFontByOtherName(PMString("Serif Pro Bold Italic"), 0, 0, 0.7), nullptr);

        InterfacePtr<IFontFace> byFull(fonts->QueryFontByFullName(PMString("Sans Book Oblique"), 0, 0x40000000, 2, 0));
        ASSERT_TRUE(byFull);
        EXPECT_EQ(U8(byFull->GetStyleName()), "Book Oblique");
        // The native full name works too, and leads to the same family as the plain one.
        InterfacePtr<IFontFace> byNative(fonts->QueryFontByFullName(PMString("Ζήτα Κανονικά"), 0, 0, 2, 0));
        ASSERT_TRUE(byNative);
        EXPECT_EQ(U8(byNative->GetFamilyName()), "Zeta");
        // Blanks count in a full name; there is no loose matching here.
        EXPECT_EQ(fonts->QueryFontByFullName(PMString("SansBookOblique"), 0, 0, 2, 0), nullptr);
    }
}

TEST_F(FontsTest, NamesFromUsersDataFindNothingAndReadNothingPastTheirEnd) {
    InterfacePtr<IFontMgr> fonts = DocumentFonts();
    InterfacePtr<IDocFontList> list = DocumentList();
    InterfacePtr<IFontFamily> sans = Family("Sans");
    // Blank, ill-formed and very long names. The last one begins with the real family name Sans,
    // so a search that stopped at the lone surrogate would wrongly find it.
    const std::u16string names[] = {u"", u"   ", u"---", u"\xD800", u"\xDC00Sans", u"\uE00B", std::u16string(10000, u'S'),
                                    u"Sans\xD800"};
    for (const std::u16string& units : names) {
        SCOPED_TRACE(units.size());
        const PMString name = Name(units);
        EXPECT_EQ(fonts->QueryFontByOtherName(name, 0, 0, 0.7), nullptr);
        EXPECT_EQ(fonts->QueryFontByFullName(name, 0, 0, 2, 0), nullptr);
        // Starts with a value that is not kInvalidUID, so the check below proves that a failed
        // search writes its output.
        UID family(99);
        // The last argument asks for the family to be added, yet a name missing from the catalogue
        // adds nothing.
        EXPECT_FALSE(list->FindFamily(&family, name, name, 1));
        EXPECT_EQ(family, kInvalidUID);
        EXPECT_EQ(sans->GetStyleIndex(name), -1);
        EXPECT_EQ(sans->QueryFace(name, 0, 0.7), nullptr);
        // An empty style counts as the regular one, so switching bold gives "Bold"; each of the
        // other names fails.
        EXPECT_EQ(U8(sans->ToggleStyle(name, 2)), units.empty() ? "Bold" : "Invalid String");
    }
    EXPECT_EQ(list->GetFamilyCount(), kNewDocumentFamilies);
    // A search that finds nothing is a normal answer and must not leave a global error behind for
    // later commands.
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(FontsTest, ADocumentListAddsACatalogueFamilyOnlyWhenAsked) {
    InterfacePtr<IDocFontList> list = DocumentList();
    ASSERT_TRUE(list);
    UID family;
    // With 0 as the last argument the list just looks. Sans is in the catalogue but not in the
    // document, so the answer is false.
    EXPECT_FALSE(list->FindFamily(&family, PMString("Sans"), PMString("Book"), 0));
    EXPECT_EQ(family, kInvalidUID);
    EXPECT_EQ(list->GetFamilyCount(), kNewDocumentFamilies);

    // Recording starts here, after the search that should change nothing.
    CommandRecorder commands;
    ASSERT_TRUE(list->FindFamily(&family, PMString("Sans"), PMString("Book"), 1));
    EXPECT_EQ(commands.Classes(), std::vector<ClassID>{kAddFontFamilyCmdBoss});
    EXPECT_EQ(commands.Commands()[0].undoability, ICommand::kAutoUndo);
    EXPECT_EQ(list->GetFamilyCount(), kNewDocumentFamilies + 1);
    // New families go to the end: the document began with one, so Sans gets index 1.
    EXPECT_EQ(list->GetNthFamilyUID(kNewDocumentFamilies), family);
    EXPECT_EQ(doc_->GetClass(family), kFontFamilyBoss);
    InterfacePtr<IFontFamily> copy(doc_, family);
    // The family in the document is an object of its own with its own UID, but carries the same
    // record as the session's.
    EXPECT_EQ(copy->GetRecord(), Family("Sans")->GetRecord());
    EXPECT_TRUE(UndoNames(doc_).empty());  // alone, a not-undoable change makes no step

    // Found again, by name or native name, without another command.
    commands.Clear();
    UID again;
    // The style may be left empty, as the family name is enough for the search.
    EXPECT_TRUE(list->FindFamily(&again, PMString("Sans"), PMString(), 1));
    EXPECT_EQ(again, family);
    // Zeta is not in the document yet, so its native name has to find it in the catalogue and add
    // it.
    EXPECT_TRUE(list->FindFamily(&again, PMString("Ζήτα"), PMString(), 1));
    EXPECT_EQ(list->GetFamilyCount(), kNewDocumentFamilies + 2);
    InterfacePtr<IFontFamily> zeta(doc_, again);
    EXPECT_EQ(U8(zeta->GetFamilyName(0)), "Zeta");
    EXPECT_FALSE(list->FindFamily(&again, PMString("sans"), PMString(), 1));
    EXPECT_FALSE(list->FindFamily(&again, PMString("No Such Family"), PMString(), 1));
    // One command for four searches: Sans was already listed, Zeta was added, and the two unknown
    // names ran none.
    EXPECT_EQ(commands.Classes(), std::vector<ClassID>{kAddFontFamilyCmdBoss});

    // By a face's family.
    InterfacePtr<IFontFace> face(Family("Poster")->QueryFace(PMString("Bold"), 0, 0.7));
    EXPECT_FALSE(list->FindFamilyOfFace(&again, face, 0));
    EXPECT_TRUE(list->FindFamilyOfFace(&again, face, 1));
    // The third family added, after Sans and Zeta, so it follows them in the list.
    EXPECT_EQ(list->GetNthFamilyUID(kNewDocumentFamilies + 2), again);
    EXPECT_FALSE(list->FindFamilyOfFace(&again, nullptr, 1));

    // The document's manager lists them.
    InterfacePtr<IFontMgr> fonts = DocumentFonts();
    EXPECT_EQ(fonts->GetNumDocFontFamilies(0), kNewDocumentFamilies + 3);
    // Adding to the document's list leaves the number of catalogue families alone.
    EXPECT_EQ(fonts->GetNumFontFamilies(0), 7);
    // With one family at the start, this index is 2, the place of Zeta.
    InterfacePtr<IFontFamily> listed(fonts->QueryDocFontFamily(kNewDocumentFamilies + 1, 0));
    EXPECT_EQ(::GetUID(listed), list->GetNthFamilyUID(kNewDocumentFamilies + 1));
    EXPECT_EQ(::GetDataBase(listed), doc_);
    InterfacePtr<IFontFace> face2(fonts->QueryFaceAt(listed, 1, 0, 0.7));
    ASSERT_TRUE(face2);
    EXPECT_EQ(U8(face2->GetStyleName()), "Bold");
    // Zeta has two styles, so 2 is the first index past its end.
    EXPECT_EQ(fonts->QueryFaceAt(listed, 2, 0, 0.7), nullptr);
    EXPECT_EQ(fonts->QueryFaceAt(nullptr, 0, 0, 0.7), nullptr);
}

TEST_F(FontsTest, AnAddedFamilyJoinsTheStepAroundItAndGoesWithItsUndo) {
    InterfacePtr<IDocFontList> list = DocumentList();
    InterfacePtr<ISwatchUtils> swatches(static_cast<ISwatchUtils*>(UtilsBoss::QueryUtils(ISwatchUtils::kIID)));
    InterfacePtr<IDocument> doc(doc_, doc_->GetRootUID());
    UID family;
    {
        // The step stays open until the sequence leaves this block, so the undo names are read
        // after the closing brace.
        CmdUtils::SequenceContext sequence(PMString("Apply Text"));
        const double c = 0.1, m = 0.2, y = 0.3, k = 0.4;
        InterfacePtr<IPMUnknown> workspace(doc->GetDocWorkSpace(), kIID_IUNKNOWN);
        // The swatch is an undoable change and makes the step exist. The family on its own would
        // leave no step, and there would be nothing to undo.
        ASSERT_NE(swatches->GetProcessCMYKSwatch(workspace, PMString(), &c, &m, &y, &k, PMString()), kInvalidUID);
        ASSERT_TRUE(list->FindFamily(&family, PMString("Humanist"), PMString(), 1));
    }
    EXPECT_EQ(UndoNames(doc_), std::vector<std::string>{"Apply Text"});
    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_EQ(list->GetFamilyCount(), kNewDocumentFamilies);
    // Undo removes the family object itself and not just its entry in the list.
    EXPECT_FALSE(doc_->IsValidUID(family));
    ASSERT_EQ(Redo(doc_), kSuccess);
    EXPECT_EQ(list->GetFamilyCount(), kNewDocumentFamilies + 1);
}

TEST_F(FontsTest, TheSessionListFindsCatalogueFamiliesAndAddsNone) {
    InterfacePtr<IDocFontList> list(GetSessionWorkspaceRef());
    ASSERT_TRUE(list);
    CommandRecorder commands;
    UID family;
    // The request to add makes no difference here, as the session's list already is the catalogue.
    EXPECT_TRUE(list->FindFamily(&family, PMString("Old Roman"), PMString(), 1));
    EXPECT_EQ(family, list->GetNthFamilyUID(2));
    EXPECT_FALSE(list->FindFamily(&family, PMString("Nothing"), PMString(), 1));
    EXPECT_EQ(list->GetFamilyCount(), 7);
    EXPECT_TRUE(commands.Commands().empty());
}

TEST_F(FontsTest, TheAddFamilyCommandFailsForAnUnknownFamilyOrTheSession) {
    // Two separate reasons to fail. The document gets a name the catalogue lacks; the session gets
    // Sans, which the catalogue has, so there the target and not the name is what gets refused.
    for (IDataBase* db : {doc_, GetSessionDataBase()}) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kAddFontFamilyCmdBoss));
        InterfacePtr<IStringData> data(cmd, IStringData::kIID);
        data->Set(PMString(db == doc_ ? "No Such Family" : "Sans"));
        cmd->SetItemList(UIDList(UIDRef(db, db->GetRootUID())));
        EXPECT_EQ(ProcessCommand(cmd), kFailure);
    }
    EXPECT_EQ(DocumentList()->GetFamilyCount(), kNewDocumentFamilies);
}

TEST_F(FontsTest, TheRecorderCountsManagerAndFamilyCalls) {
    InterfacePtr<IFontMgr> fonts = DocumentFonts();
    InterfacePtr<IFontFamily> serif = Family("Serif Pro");
    // Created after the two lookups above, so the calls they made are not counted.
    FontCallRecorder calls;
    EXPECT_EQ(calls.Calls(), 0u);
    // Only the calls are counted, not their answers.
    (void)serif->GetNumStyles(0);
    (void)serif->GetStyleIndex(PMString("Bold"));
    (void)serif->GetStyleIndex(PMString("Italic"));
    InterfacePtr<IFontFace> face(fonts->QueryFontByOtherName(PMString("SansBold"), 0, 0, 0.7));
    // The numbers pick one method of the interface: by the calls above, 8 is GetNumStyles and 14
    // is GetStyleIndex. In the same way 12 below is the manager's QueryFontByOtherName.
    EXPECT_EQ(calls.FamilyCalls(8), 1u);
    EXPECT_EQ(calls.FamilyCalls(14), 2u);
    // Without a number the sum is returned, here 1 + 2. The search made by the manager adds
    // nothing to the family count.
    EXPECT_EQ(calls.FamilyCalls(), 3u);
    EXPECT_EQ(calls.ManagerCalls(12), 1u);
    EXPECT_EQ(calls.ManagerCalls(), 1u);
    EXPECT_EQ(calls.Calls(), 4u);
    (void)face->GetStyleName();  // faces are not counted
    InterfacePtr<IFontFace> regular(fonts->QueryFaceAt(serif, 0, 0, 0.7));
    // QueryFaceAt does not count, so the total stays at 3 family calls and 1 manager call.
    EXPECT_EQ(calls.Calls(), 4u);
    calls.Clear();
    EXPECT_EQ(calls.Calls(), 0u);
    // A number that was not called, however large, gives 0.
    EXPECT_EQ(calls.FamilyCalls(99), 0u);
}

}  // namespace
