// The paste fix-up of link attributes: text pasted into a story with link runs, with the host's
// paste setting off and on, takes the link around it or keeps its own, as one table of pastes;
// through the paste command the fix-up joins the paste's undo step.
#include "datalink/plugin/link_text_post_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/testing/text_builder.h"
#include "host/text/text_model.h"
#include "host/text/text_paste.h"
#include "tests/host/text/text_fixture.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

plom_multitag NamedTag(std::u16string_view key) {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Prices").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Price").copy(tag.fieldName, kTagFieldUnits - 1);
    key.copy(tag.key, kTagNameUnits - 1);
    return tag;
}

const plom_multitag kTagX = NamedTag(u"X");
const plom_multitag kTagY = NamedTag(u"Y");

class LinkTextPostProcessTest : public LinkedVellacordFixture<TextFixture> {
protected:
    void SetPasteSetting(bool on) {
        InterfacePtr<ISession> session(GetExecutionContextSession(), ISession::kIID);
        ASSERT_TRUE(session);
        InterfacePtr<IEditingPreferences> editing(session->QueryEditingPreferences());
        ASSERT_TRUE(editing);
        InterfacePtr<IPMUnknown> holder(editing->QueryPasteSetting());
        InterfacePtr<IBoolData> setting(holder, IBoolData::kIID);
        ASSERT_TRUE(setting);
        setting->Set(on);
        ASSERT_EQ(PasteSettingIsOn(), on);
    }

    // A link attribute list holding the tag (an unset tag for null).
    static AttributeBossList LinkList(const plom_multitag* tag) {
        InterfacePtr<IPMUnknown> attribute(static_cast<IPMUnknown*>(CreateObject(kLinkTagTextAttrBoss, kIID_IUNKNOWN)));
        InterfacePtr<ITagData> data(attribute, ITagData::kIID);
        data->Set(tag);
        AttributeBossList list;
        list.ApplyAttribute(attribute);
        return list;
    }

    // A story of the text whose units take the tags of a pattern ("-" none, "X", "Y").
    UID LinkedStory(std::u16string_view text, std::string_view pattern) {
        const UID story = TextBuilder(db_).Story(text);
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == '-') continue;
            const AttributeBossList list = LinkList(pattern[i] == 'X' ? &kTagX : &kTagY);
            EXPECT_EQ(TextStories::ApplyOverrides(db_, story, static_cast<TextIndex>(i), 1, list, kCharAttrStrandBoss),
                      kSuccess);
        }
        return story;
    }

    // The units' tags before the final return: "X", "Y", "-" for no link or an unset one.
    std::string Pattern(UID story) const {
        std::string out;
        InterfacePtr<IAttributeStrand> strand = Strand<IAttributeStrand>(story, kCharAttrStrandBoss);
        const auto length = static_cast<TextIndex>(Text(story).size());
        for (TextIndex at = 0; at + 1 < length; ++at) {
            TextIndex runStart = 0;
            int32_t runLength = 0;
            const AttributeBossListRef overrides = strand->GetOverrides(at, &runStart, &runLength);
            InterfacePtr<ITagData> data(
                overrides ? static_cast<ITagData*>(overrides->QueryByClassID(kLinkTagTextAttrBoss, ITagData::kIID))
                          : nullptr);
            plom_multitag tag;
            if (!data || !data->Get(&tag)) out += '-';
            else out += SameTagBytes(tag, kTagX) ? 'X' : SameTagBytes(tag, kTagY) ? 'Y' : '?';
        }
        return out;
    }

    // A scrap of the text, its units carrying one tag (or none).
    static std::shared_ptr<const TextScrap> Scrap(std::u16string_view text, const plom_multitag* tag) {
        std::vector<TextScrapRun> runs(1);
        runs[0].length = static_cast<int32_t>(text.size());
        if (tag != nullptr) runs[0].overrides = LinkList(tag);
        return std::make_shared<const TextScrap>(std::u16string(text), std::move(runs));
    }
};

struct PasteCase {
    const char* what;
    bool setting;
    const char16_t* text;
    const char* pattern;          // the story's links before
    TextIndex at;                 // where "xyz" goes
    const plom_multitag* pasted;  // the scrap's own link
    const char* expected;         // the story's links after
};

// "abcdef", "xyz" pasted.
const PasteCase kPastes[] = {
    {"inside a link joins it", false, u"abcdef", "-XX---", 2, nullptr, "-XXXXX---"},
    {"inside a link replaces the scrap's link", false, u"abcdef", "-XX---", 2, &kTagY, "-XXXXX---"},
    {"after a link, before plain text: unchanged", false, u"abcdef", "-XX---", 3, nullptr, "-XX------"},
    {"after a link, before plain text: the setting links it", true, u"abcdef", "-XX---", 3, nullptr, "-XXXXX---"},
    {"between two links: keeps its own", false, u"abcdef", "-XXYY-", 3, &kTagY, "-XXYYYYY-"},
    {"between two links: the setting takes the one before", true, u"abcdef", "-XXYY-", 3, &kTagY, "-XXXXXYY-"},
    {"after plain text: keeps its own", false, u"abcdef", "--XX--", 1, &kTagY, "-YYY-XX--"},
    {"after plain text: the setting unlinks it", true, u"abcdef", "--XX--", 1, &kTagY, "-----XX--"},
    {"at the thread's start: unchanged", false, u"abcdef", "XX----", 0, nullptr, "---XX----"},
    {"at the thread's start: the setting takes the unit after", true, u"abcdef", "XX----", 0, nullptr,
     "XXXXX----"},
    {"at the thread's start before plain text", true, u"abcdef", "--XX--", 0, &kTagY, "YYY--XX--"},
    {"at the end, after a link", false, u"abcdef", "-----X", 6, nullptr, "-----X---"},
    {"at the end, after a link, with the setting", true, u"abcdef", "-----X", 6, nullptr, "-----XXXX"},
};

// The fix-up as the paste calls it, on text put in place as the paste puts it (the scrap's
// own links over the units).
TEST_F(LinkTextPostProcessTest, PastedTextTakesTheLinkAroundIt) {
    for (const PasteCase& c : kPastes) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(SetPasteSetting(c.setting));
        const UID story = LinkedStory(c.text, c.pattern);
        ASSERT_EQ(Pattern(story), c.pattern);
        const auto scrap = Scrap(u"xyz", c.pasted);
        ASSERT_EQ(TextStories::Insert(db_, story, c.at, scrap->GetText()), kSuccess);
        ASSERT_EQ(TextStories::ClearOverrides(db_, story, c.at, 3, nullptr, kCharAttrStrandBoss), kSuccess);
        if (c.pasted != nullptr) {
            ASSERT_EQ(TextStories::ApplyOverrides(db_, story, c.at, 3, scrap->GetRuns()[0].overrides,
                                                  kCharAttrStrandBoss),
                      kSuccess);
        }

        InterfacePtr<ITextModel> model(db_, story);
        FixPastedLinkRuns(model, c.at, scrap.get(), 3);
        EXPECT_EQ(Pattern(story), c.expected);
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
        EXPECT_EQ(Check(story), "");
    }
}

// Through the paste command: the fix-up joins the paste's undo step, so one undo takes back the
// paste and the link it gave, and redo brings both.
TEST_F(LinkTextPostProcessTest, ThePasteCommandFixesUpAndUndoesAsOneStep) {
    for (const PasteCase& c : kPastes) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(SetPasteSetting(c.setting));
        const UID story = LinkedStory(c.text, c.pattern);
        const std::u16string before = Text(story);
        InterfacePtr<ICommand> paste(TextPaste::MakePasteCmd(UIDRef(db_, story), c.at, 0, Scrap(u"xyz", c.pasted)));
        ASSERT_TRUE(paste);
        ASSERT_EQ(CmdUtils::ProcessCommand(paste), kSuccess);
        EXPECT_EQ(Pattern(story), c.expected);
        EXPECT_EQ(Check(story), "");
        ASSERT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(Text(story), before);
        EXPECT_EQ(Pattern(story), c.pattern) << "undone with the paste";
        ASSERT_EQ(Redo(db_), kSuccess);
        EXPECT_EQ(Pattern(story), c.expected);
    }
}

TEST_F(LinkTextPostProcessTest, NoScrapOrNoThreadChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(SetPasteSetting(true));
    const UID story = LinkedStory(u"abcdef", "-XX---");
    InterfacePtr<ITextModel> model(db_, story);
    const auto scrap = Scrap(u"xyz", nullptr);
    FixPastedLinkRuns(model, 3, nullptr, 3);
    FixPastedLinkRuns(model, 99, scrap.get(), 3);
    EXPECT_EQ(Pattern(story), "-XX---");
}

// The post-process is a provider of the host's post-process service.
TEST_F(LinkTextPostProcessTest, TheHostFindsThePostProcess) {
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    ASSERT_TRUE(registry);
    bool found = false;
    for (int32_t n = 0;; ++n) {
        InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(kTextCommandPostProcessService, n));
        if (!provider) break;
        InterfacePtr<ITextCommandPostProcess> post(provider, ITextCommandPostProcess::kIID);
        found = found || (post && GetClass(post) == kLinkTextPostProcessBoss);
    }
    EXPECT_TRUE(found);
}

}  // namespace
