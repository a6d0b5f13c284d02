// Languages of a document: names and codes by the built-in table, languages found by code
// and name, copied in from the session once (and undone), under a translation, and names of
// any UTF-16.
#include "framework/document/document_languages.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "host/core/database.h"
#include "host/core/session.h"
#include "host/resources/languages.h"
#include "host/testing/host_fixture.h"
#include "host/testing/resource_builder.h"

namespace {

// Looks up languages of a document by code, by table name and by free name, and reads names and
// codes back. A code leads through the built-in table to a name, the name is sought in the
// document's list, and a language found only in the session is copied into that list as an
// undoable step. The language count before and after shows whether a lookup copied anything. One
// test loads a translation, after which names are shown and matched in translated form.
constexpr char16_t kPlainQuotes[4] = {u'\x2018', u'\x2019', u'\x201C', u'\x201D'};

class DocumentLanguagesTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        db_ = NewDocument();
        doc_.reset(CreateZuDocument(db_));
    }
    void TearDown() override {
        doc_.reset();
        HostFixture::TearDown();
    }

    // Goes through the wrapper's own host document to its workspace, so the tests count in the
    // list that the lookups change.
    InterfacePtr<ILanguageList> List() const {
        InterfacePtr<IDocument> document(doc_->QueryHostDocument());
        return InterfacePtr<ILanguageList>(document->GetDocWorkSpace());
    }
    int32_t LanguageCount() const { return List()->GetLanguageCount(); }
    std::string Name(UID language) const {
        char16_t buffer[64];
        // A mark that shows through as "?" if the call leaves the buffer untouched, which differs
        // from a name that was written as empty.
        buffer[0] = u'?';
        doc_->GetLanguageName(language, buffer, 64);
        return PMString(buffer).GetUTF8String();
    }

    IDataBase* db_ = nullptr;
    ZuRefPtr<ZuDocument> doc_;
    // Has no effect until a test loads it, so the other tests see the key itself as the name. As a
    // member it lives until after TearDown.
    TranslationPlugIn translations_{PluginID(0x7E911), {{"German: Swiss", "Deutsch (Schweiz)"}}};
};

TEST_F(DocumentLanguagesTest, NamesAndCodes) {
    ResourceBuilder builder(db_);
    const UID usa = List()->GetNthLanguageUID(0);
    // Codes are found without regard to case: this name gets 0 like "English: USA", and the
    // upper-case one below gets 19. FindLanguage, in contrast, compares case.
    const UID lower = builder.AddLanguage("english: usa", kPlainQuotes);
    const UID swiss = builder.AddLanguage("GERMAN: SWISS", kPlainQuotes);
    const UID finnish = builder.AddLanguage("Finnish", kPlainQuotes);
    const UID empty = builder.AddLanguage("", kPlainQuotes);
    EXPECT_EQ(Name(usa), "English: USA");
    EXPECT_EQ(Name(finnish), "Finnish");
    EXPECT_EQ(Name(UID(99999)), "");

    struct Case {
        UID language;
        bool found;
        int32_t code;
    };
    const Case cases[] = {
        {usa, true, 0}, {lower, true, 0}, {swiss, true, 19}, {finnish, false, -7}, {empty, false, -7},
        {UID(99999), false, -7},
    };
    for (const Case& c : cases) {
        // On failure the code must keep the caller's value, so it starts at -7, which the failing
        // rows expect back.
        int32_t code = -7;
        EXPECT_EQ(doc_->GetLanguageCode(c.language, code), c.found) << Name(c.language);
        EXPECT_EQ(code, c.code) << Name(c.language);
    }
    // A buffer too small for the name stays empty.
    char16_t small[4] = {u'?'};
    // "English: USA" needs 12 units and a terminator. With room for 4 the name is dropped whole,
    // not cut to "Eng".
    doc_->GetLanguageName(usa, small, 4);
    EXPECT_EQ(small[0], u'\0');
}

TEST_F(DocumentLanguagesTest, TheTableIsSearchedFromItsLastEntry) {
    EXPECT_EQ(std::size(ZuDocument::kLanguageTable), 12u);
    // Code 0 sits in the last entry, the first one that a search from the end meets.
    EXPECT_EQ(ZuDocument::kLanguageTable[11].code, 0);
    UID language;
    for (int32_t code : {6, -1, 10, 71}) {
        // Starts as some other UID, to show that a failed lookup resets it to kInvalidUID and does
        // not leave it alone as GetLanguageCode does with its code.
        language = UID(5);
        EXPECT_FALSE(doc_->FindLanguageByCode(code, language)) << code;
        EXPECT_EQ(language, kInvalidUID);
    }
    const int32_t before = LanguageCount();
    ASSERT_TRUE(doc_->FindLanguageByCode(0, language));
    EXPECT_EQ(language, List()->GetNthLanguageUID(0));
    EXPECT_EQ(LanguageCount(), before) << "the document has it already";
}

TEST_F(DocumentLanguagesTest, ASessionLanguageIsCopiedInOnceAndUndone) {
    const int32_t before = LanguageCount();
    UID swiss;
    // Code 19 stands for "German: Swiss" in the table. The document lacks it, so it comes from the
    // session and the count goes up by one.
    ASSERT_TRUE(doc_->FindLanguageByCode(19, swiss));
    EXPECT_EQ(Name(swiss), "German: Swiss");
    EXPECT_EQ(LanguageCount(), before + 1);
    char16_t quotes[4] = {};
    InterfacePtr<ILanguage> copied(db_, swiss);
    // The copy brings the language's settings with it, not just the name: these quotes open low,
    // unlike kPlainQuotes.
    copied->GetQuoteCharacters(&quotes[0], &quotes[1], &quotes[2], &quotes[3]);
    EXPECT_EQ(std::u16string(quotes, 4), u"\x201A\x2018\x201E\x201C");

    UID again;
    // Both lookups by name must find the copy just made; a second copy would show as another UID
    // and a higher count.
    ASSERT_TRUE(doc_->FindLanguageByTableName("German: Swiss", again));
    EXPECT_EQ(again, swiss);
    ASSERT_TRUE(doc_->FindLanguage(PMString("German: Swiss"), false, again));
    EXPECT_EQ(again, swiss);
    EXPECT_EQ(LanguageCount(), before + 1);

    // The copy is a single step: one undo takes the language out again, and a lookup confined to
    // the document then fails.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(LanguageCount(), before);
    EXPECT_FALSE(doc_->FindLanguage(PMString("German: Swiss"), false, again));
    EXPECT_EQ(again, kInvalidUID);

    // A language of the session but not of the table has no code.
    UID finnish;
    // The flag says whether the session may supply the language. With false the document's list
    // alone counts; with true Finnish is copied in, although the table has no entry for it.
    EXPECT_FALSE(doc_->FindLanguage(PMString("Finnish"), false, finnish));
    EXPECT_EQ(LanguageCount(), before);
    ASSERT_TRUE(doc_->FindLanguage(PMString("Finnish"), true, finnish));
    int32_t code = -7;
    EXPECT_FALSE(doc_->GetLanguageCode(finnish, code));
    // Names compare case-sensitively, and the session must have the language.
    for (const char* name : {"finnish", "Klingon"}) {
        UID none = UID(5);
        EXPECT_FALSE(doc_->FindLanguage(PMString(name), true, none)) << name;
        EXPECT_EQ(none, kInvalidUID);
    }
    // The undo brought the count back to its start, so the one extra language is Finnish and the
    // two failed names added nothing.
    EXPECT_EQ(LanguageCount(), before + 1);
}

TEST_F(DocumentLanguagesTest, NamesResolveUnderATranslation) {
    // Loaded before the first lookup, because the rest of the test depends on the translated name.
    ASSERT_EQ(LoadLinkedPlugin(&translations_).state, PluginState::kLoaded);
    UID swiss;
    ASSERT_TRUE(doc_->FindLanguageByCode(19, swiss));
    // The code still finds the language by its key in the table, while the name read back is the
    // translated one.
    EXPECT_EQ(Name(swiss), "Deutsch (Schweiz)");
    UID again;
    ASSERT_TRUE(doc_->FindLanguage(PMString("Deutsch (Schweiz)"), false, again));
    EXPECT_EQ(again, swiss);
    // The key itself is a translatable name too.
    ASSERT_TRUE(doc_->FindLanguage(PMString("German: Swiss"), false, again));
    EXPECT_EQ(again, swiss);
    // A name given as plain text is not translated.
    PMString plain("German: Swiss");
    // Marked as not translatable, the text is compared as it stands with "Deutsch (Schweiz)" and
    // does not match, although the same letters as a key did.
    plain.SetTranslatable(false);
    EXPECT_FALSE(doc_->FindLanguage(plain, false, again));

    InterfacePtr<IDocument> document(doc_->QueryHostDocument());
    InterfacePtr<ILanguageList> list(document->GetDocWorkSpace());
    InterfacePtr<ILanguage> found(FindLanguageInList(list.get(), PMString("Deutsch (Schweiz)")));
    ASSERT_TRUE(found);
    EXPECT_EQ(::GetUID(found.get()), swiss);
    // A missing list gives no language and a missing document gives false, so neither has to be
    // ruled out before the call.
    EXPECT_EQ(FindLanguageInList(nullptr, PMString("English: USA")), nullptr);
    EXPECT_FALSE(FindLanguageInDocument(nullptr, PMString("English: USA"), true, again));
}

TEST_F(DocumentLanguagesTest, NamesOfAnyUTF16) {
    const int32_t before = LanguageCount();
    // Empty and blank names, surrogates without their partner, a private-use character and very
    // long texts. The fourth is a real name plus one stray unit, which must not pass for "English:
    // USA".
    const std::u16string cases[] = {u"", u"   ", u"\xD800", u"English: USA\xDC00", u"\xE00B",
                                    std::u16string(10000, u'a'), std::u16string(10000, u'\xD800')};
    for (const std::u16string& name : cases) {
        UID language = UID(5);
        // The session is allowed here, so the unchanged count below shows that no such name makes
        // a language.
        EXPECT_FALSE(doc_->FindLanguage(PMString(std::u16string_view(name)), true, language)) << name.size();
        EXPECT_EQ(language, kInvalidUID);
    }
    EXPECT_EQ(LanguageCount(), before);
}

}  // namespace
