// Languages: the session's and a new document's lists with their quote characters, names as
// string keys, and the add-language command with undo.
#include "host/resources/languages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/session.h"
#include "host/testing/command_recorder.h"
#include "host/testing/host_fixture.h"
#include "host/testing/resource_builder.h"

namespace {

// Checks the language lists of the session and of a new document, and the command that copies a
// language from one to the other. The helpers read a list back as names, find a session language
// by its name, and run the command on the document's workspace. A source language always comes
// from the session, and the copy becomes an object of the document with its own UID. Names are
// compared as the stored string keys, not as translated text.
class LanguagesTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        doc_ = NewDocument();
    }
    UIDRef Workspace() const {
        InterfacePtr<IDocument> doc(doc_, doc_->GetRootUID());
        return doc->GetDocWorkSpace();
    }
    static std::vector<std::string> Names(const UIDRef& workspace) {
        InterfacePtr<ILanguageList> list(workspace);
        std::vector<std::string> names;
        // A workspace without a language list gives no names instead of a crash.
        for (int32_t i = 0; list && i < list->GetLanguageCount(); ++i) {
            InterfacePtr<ILanguage> language(workspace.GetDataBase(), list->GetNthLanguageUID(i));
            names.push_back(language->GetLanguageName().GetUTF8String());
        }
        return names;
    }
    static UID SessionLanguage(const char* name) {
        const UIDRef session = GetSessionWorkspaceRef();
        InterfacePtr<ILanguageList> list(session);
        for (int32_t i = 0; i < list->GetLanguageCount(); ++i) {
            InterfacePtr<ILanguage> language(session.GetDataBase(), list->GetNthLanguageUID(i));
            if (language->GetLanguageName().GetUTF8String() == name) return list->GetNthLanguageUID(i);
        }
        // Reached when no session language has exactly this key.
        return kInvalidUID;
    }
    // Copies a session language into the document by the add-language command.
    ErrorCode CopyIn(const char* name, UID* made = nullptr) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kAddLanguageCmdBoss));
        InterfacePtr<ILanguage> data(cmd, ILanguage::kIID);
        InterfacePtr<ILanguage> source(GetSessionDataBase(), SessionLanguage(name));
        // The command carries its own ILanguage as data. It is filled from the session's language,
        // so the command needs no link to the source.
        data->CopyFrom(source);
        // The item going in is the workspace to add to; after success the first item is the
        // language, which is why the list is read again below.
        cmd->SetItemList(UIDList(Workspace()));
        const ErrorCode result = ProcessCommand(cmd);
        if (made != nullptr) *made = result == kSuccess ? (*cmd->GetItemList())[0] : kInvalidUID;
        return result;
    }

    IDataBase* doc_ = nullptr;
    // Holds the translation of one key. It stays unloaded until a test loads it, so the other
    // tests see names without a translation.
    TranslationPlugIn translations_{PluginID(0x7E901), {{"German: Swiss", "Deutsch (Schweiz)"}}};
};

TEST_F(LanguagesTest, TheSessionHoldsFourteenLanguagesAndANewDocumentEnglishUSA) {
    EXPECT_EQ(Names(GetSessionWorkspaceRef()),
              (std::vector<std::string>{"Danish", "Dutch", "French", "German: Old Rules", "German: 1996 Reform",
                                        "English: UK", "Italian", "Norwegian: Bokmal", "Spanish", "Swedish",
                                        "German: Swiss", "English: USA", "Finnish", "Greek"}));
    EXPECT_EQ(Names(Workspace()), std::vector<std::string>{"English: USA"});
}

TEST_F(LanguagesTest, QuoteCharactersByLanguage) {
    struct Case {
        const char* name;
        // In the order of GetQuoteCharacters: opening and closing single quote, then opening and
        // closing double quote.
        std::u16string quotes;
    };
    const Case cases[] = {
        {"German: Old Rules", u"\u201A\u2018\u201E\u201C"}, {"German: 1996 Reform", u"\u201A\u2018\u201E\u201C"},
        {"German: Swiss", u"\u201A\u2018\u201E\u201C"},     {"French", u"\u2039\u203A\u00AB\u00BB"},
        {"English: USA", u"\u2018\u2019\u201C\u201D"},      {"Greek", u"\u2018\u2019\u201C\u201D"},
        {"Finnish", u"\u2018\u2019\u201C\u201D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterfacePtr<ILanguage> language(GetSessionDataBase(), SessionLanguage(c.name));
        ASSERT_TRUE(language);
        char16_t q[4] = {};
        language->GetQuoteCharacters(&q[0], &q[1], &q[2], &q[3]);
        // The length is given because the four units have no terminating zero.
        EXPECT_EQ(std::u16string(q, 4), c.quotes);
        // Each output may be null when the caller does not want it.
        language->GetQuoteCharacters(nullptr, nullptr, nullptr, nullptr);
    }
}

TEST_F(LanguagesTest, NamesAreStringKeysThatTranslate) {
    InterfacePtr<ILanguage> swiss(GetSessionDataBase(), SessionLanguage("German: Swiss"));
    PMString name = swiss->GetLanguageName();
    EXPECT_TRUE(name.IsTranslatable());
    EXPECT_FALSE(name.Translate());  // no table has it yet
    ASSERT_EQ(LoadLinkedPlugin(&translations_).state, PluginState::kLoaded);
    // Fetched again after the plug-in is loaded. Translate changes the string it is called on, so
    // this has to be a copy and the language itself keeps its key.
    name = swiss->GetLanguageName();
    EXPECT_TRUE(name.Translate());
    EXPECT_EQ(name.GetUTF8String(), "Deutsch (Schweiz)");
    EXPECT_EQ(swiss->GetLanguageName().GetUTF8String(), "German: Swiss");  // stored as the key
}

TEST_F(LanguagesTest, TheCommandCopiesASessionLanguageInOnceAndUndoRemovesIt) {
    CommandRecorder commands;
    UID finnish;
    ASSERT_EQ(CopyIn("Finnish", &finnish), kSuccess);
    // Unlike adding a font family, this change makes an undo step of its own.
    EXPECT_EQ(commands.Commands().at(0).undoability, ICommand::kRegularUndo);
    EXPECT_EQ(Names(Workspace()), (std::vector<std::string>{"English: USA", "Finnish"}));
    EXPECT_EQ(::GetDataBase(InterfacePtr<ILanguage>(doc_, finnish)), doc_);
    InterfacePtr<ILanguage> copy(doc_, finnish);
    char16_t q[4] = {};
    copy->GetQuoteCharacters(&q[0], &q[1], &q[2], &q[3]);
    EXPECT_EQ(std::u16string(q, 4), u"\u2018\u2019\u201C\u201D");
    EXPECT_EQ(UndoNames(doc_), std::vector<std::string>{"Add Language"});

    // Once: a listed name is the item, and nothing is added.
    UID again;
    // The second run still succeeds and returns the language that is already there, so callers
    // need not look first.
    ASSERT_EQ(CopyIn("Finnish", &again), kSuccess);
    EXPECT_EQ(again, finnish);
    EXPECT_EQ(Names(Workspace()).size(), 2u);

    // One undo is enough to remove Finnish. Had the second run left a step, this undo would have
    // taken back that one and kept the language.
    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_EQ(Names(Workspace()), std::vector<std::string>{"English: USA"});
    EXPECT_FALSE(doc_->IsValidUID(finnish));
    ASSERT_EQ(Redo(doc_), kSuccess);
    // Redo puts the language back in its old place at the end.
    EXPECT_EQ(Names(Workspace()), (std::vector<std::string>{"English: USA", "Finnish"}));
}

TEST_F(LanguagesTest, TheCommandFailsWithoutItems) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kAddLanguageCmdBoss));
    // No item list is set, so the command has no workspace to add to and fails without touching
    // the document.
    EXPECT_EQ(ProcessCommand(cmd), kFailure);
    EXPECT_EQ(Names(Workspace()).size(), 1u);
}

TEST_F(LanguagesTest, TheBuilderAddsALanguage) {
    const char16_t quotes[4] = {u'\u00BB', u'\u00AB', u'\u203A', u'\u2039'};
    const UID danish = ResourceBuilder(doc_).AddLanguage("Danish", quotes);
    ASSERT_NE(danish, kInvalidUID);
    EXPECT_EQ(Names(Workspace()), (std::vector<std::string>{"English: USA", "Danish"}));
}

}  // namespace
