// Pasting text: scraps copied from stories, the paste command with the post-processes that hear
// it inside its undo step, the session's paste setting; and the pending insertion attributes
// and the attribute utility's removal of a class that typing and pasting meet.
#include "host/text/text_paste.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/plugin.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "tests/host/text/text_fixture.h"

namespace {

// A plug-in with one post-process: it writes each paste into a log and underlines what was
// pasted, through a command of its own.
constexpr PluginID kPostPlugin{0x7E101};
constexpr ClassID kPostBoss{0x7E102};
constexpr ImplementationID kPostImpl{0x7E103};
constexpr ImplementationID kPostProviderImpl{0x7E104};

// One entry of the log. The defaulted comparison takes all three members, so a whole log can be
// compared with a list written out in the test.
struct Pasted {
    UID story;
    TextIndex at;
    std::u16string text;  // the scrap's part
    friend bool operator==(const Pasted&, const Pasted&) = default;
};
// Global because the host makes the post-process from its class definition and the tests hold no
// pointer to it.
std::vector<Pasted> gPasted;

class UnderlinePaste final : public CTextCommandPostProcess {
public:
    explicit UnderlinePaste(IPMUnknown* boss) : CTextCommandPostProcess(boss) {}
    // start and length pick a part of the scrap, while at is an index of the story; one length
    // serves for both, as the pasted text is as long as that part. Pasting one unit from 1 of
    // "xyz" at 10 logs "y" at 10 and underlines one unit there.
    void TextPasted(ITextModel* model, TextIndex at, const TextScrap* scrap, int32_t start, int32_t length) override {
        gPasted.push_back(Pasted{::GetUID(model), at, scrap->GetText().substr(start, length)});
        InterfacePtr<ITextAttributeUtils> utils(UtilsBoss::QueryUtils<ITextAttributeUtils>());
        // Held in an InterfacePtr while the command is built and run, since the builder gets only
        // a raw pointer.
        const InterfacePtr<IPMUnknown> underline = ToggleAttr(kTextAttrUnderlineBoss, true);
        InterfacePtr<ICommand> cmd(utils->BuildApplyTextAttrCmd(model, at, length, underline.get(), kCharAttrStrandBoss));
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd.get()), kSuccess);
    }
};

// Announces the boss as a text command post-process. HasMultipleIDs is false, so both ways of
// asking for the id must name the same service.
class PostProvider final : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit PostProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    void GetName(PMString* name) override { *name = PMString("UnderlinePaste"); }
    ServiceID GetServiceID() override { return kTextCommandPostProcessService; }
    bool HasMultipleIDs() const override { return false; }
    void GetServiceIDs(std::vector<ServiceID>& ids) override { ids.push_back(kTextCommandPostProcessService); }
};

// Ties an implementation id to the create, destroy and size functions of C, so that the host can
// build objects of C knowing only the id.
template <class C>
ImplementationRecord RecordOf(ImplementationID id, const char* name) {
    return ImplementationRecord{id, &ImplementationFunctions<C>::Create, &ImplementationFunctions<C>::Destroy,
                                &ImplementationFunctions<C>::Size, nullptr, name};
}

// The class definition names its implementations by id, and the records supply the functions for
// those ids. An id has to appear in both, or the boss would name an interface with nothing behind
// it.
class PostProcessPlugIn final : public IPlugIn {
public:
    PostProcessPlugIn() {
        resources_.id = kPostPlugin;
        resources_.name = "PostProcessPlugIn";
        // One boss without a parent class carries two interfaces: the provider that says which
        // service it offers, and the post-process that does the work.
        resources_.classes.push_back(ClassDefinition{
            kPostBoss,
            kInvalidClass,
            {{IK2ServiceProvider::kIID, kPostProviderImpl}, {ITextCommandPostProcess::kIID, kPostImpl}},
            "kUnderlinePasteBoss"});
        records_[0] = RecordOf<UnderlinePaste>(kPostImpl, "UnderlinePaste");
        records_[1] = RecordOf<PostProvider>(kPostProviderImpl, "PostProvider");
    }
    bool Load() override { return true; }
    bool Unload() override { return true; }
    const PluginResources& GetResources() const override { return resources_; }
    bool RegisterImplementations(ObjectModel& model) override {
        // The second record is registered only if the first was taken, and a refusal of either is
        // returned to the caller.
        return model.RegisterImplementation(kPostPlugin, records_[0]) &&
               model.RegisterImplementation(kPostPlugin, records_[1]);
    }
    // Ignores the id it is given: GetPluginID answers with the fixed one that the records are
    // registered under.
    void SetPluginID(PluginID) override {}
    PluginID GetPluginID() const override { return resources_.id; }

private:
    PluginResources resources_;
    ImplementationRecord records_[2];
};

class TextPasteTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        // The log is global and may still hold the entries of an earlier test in the same process.
        gPasted.clear();
        // "Alpha" with "lp" 9 pt, a second thread "Cell".
        TextBuilder b(db_);
        story_ = b.Story(u"Alpha");
        ASSERT_EQ(b.AddThread(story_, u"Cell"), kSuccess);
        // Leaves the character runs 0+1, 1+2 with the point size, and 3+8 over the rest of both
        // threads. The run strings expected in the tests follow from these.
        ASSERT_EQ(TextStories::ApplyOverrides(db_, story_, 1, 2, Attrs({RealAttr(kTextAttrPointSizeBoss, 9)}),
                                              kCharAttrStrandBoss),
                  kSuccess);
    }
    // A length of -1 takes the scrap from start to its end. A command that could not be made
    // counts as kFailure, so a test sees one result whether the paste was refused on making or on
    // running.
    ErrorCode Paste(TextIndex at, int32_t replaced, const TextScrap& scrap, int32_t start = 0, int32_t length = -1) {
        InterfacePtr<ICommand> cmd(TextPaste::MakePasteCmd(UIDRef(db_, story_), at, replaced,
                                                           std::make_shared<const TextScrap>(scrap), start, length));
        return cmd ? ProcessCommand(cmd.get()) : kFailure;
    }
    std::string CharRuns() const { return Runs(story_, kCharAttrStrandBoss); }
    ErrorCode Type(TextIndex at, std::u16string_view text) {
        InterfacePtr<ITextModelCmds> cmds(db_, story_, ITextModelCmds::kIID);
        InterfacePtr<ICommand> cmd(cmds->InsertCmd(at, std::make_shared<WideString>(text), 0));
        return ProcessCommand(cmd.get());
    }
    // With length 0 no run changes: the attribute waits at that index for text to be inserted
    // there.
    ErrorCode ApplyAt(TextIndex at, int32_t length, const InterfacePtr<IPMUnknown>& attribute) {
        InterfacePtr<ITextAttributeUtils> utils = Utils<ITextAttributeUtils>();
        InterfacePtr<ITextModel> model(db_, story_);
        InterfacePtr<ICommand> cmd(utils->BuildApplyTextAttrCmd(model.get(), at, length, attribute.get(),
                                                                kCharAttrStrandBoss));
        return ProcessCommand(cmd.get());
    }

    UID story_;
    PostProcessPlugIn plugin_;  // outlives the host, which quits in TearDown
};

TEST_F(TextPasteTest, AScrapCopiesTheTextWithItsCharacterRuns) {
    // The last run of the story, 3+8, is cut to the one unit that lies in the copied range.
    const TextScrap scrap = TextScrap::Copy(db_, story_, 0, 4);
    EXPECT_EQ(scrap.GetText(), u"Alph");
    ASSERT_EQ(scrap.GetRuns().size(), 3u);
    const int32_t lengths[] = {1, 2, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(scrap.GetRuns()[i].length, lengths[i]);
        EXPECT_EQ(scrap.GetRuns()[i].overrides.ContainsAttribute(kTextAttrPointSizeBoss), i == 1);
    }
    // Whatever runs are passed in, they end up covering the text exactly. On "abc", runs of 2 and
    // 5 are cut to 2 and 1, and a single run of 1 leaves two units that join it as one run of 3.
    // Copying nothing, or from a UID that is no story, gives an empty scrap.
    const struct {
        const char* what;
        TextScrap scrap;
        std::vector<int32_t> lengths;
    } cases[] = {
        {"past the text", TextScrap::Copy(db_, story_, 3, 99), {8}},  // "ha" CR "Cell" CR
        {"no story", TextScrap::Copy(db_, db_->GetRootUID(), 0, 3), {}},
        {"nothing", TextScrap::Copy(db_, story_, 2, 0), {}},
        {"runs too long", TextScrap(u"abc", {{2, {}}, {5, {}}}), {2, 1}},
        {"runs too short", TextScrap(u"abc", {{1, {}}}), {3}},
        {"no runs", TextScrap(u"ab", {}), {2}},
        {"empty runs skipped", TextScrap(u"ab", {{0, {}}, {-1, {}}, {2, {}}}), {2}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> got;
        int32_t sum = 0;
        for (const TextScrapRun& run : c.scrap.GetRuns()) {
            got.push_back(run.length);
            sum += run.length;
        }
        EXPECT_EQ(sum, c.scrap.Length()) << c.what << ": the runs cover the text";
        EXPECT_EQ(got, c.lengths) << c.what;
    }
    EXPECT_EQ(cases[0].scrap.GetText(), u"ha\rCell\r");
    EXPECT_EQ(cases[1].scrap.Length(), 0);
    EXPECT_EQ(cases[2].scrap.Length(), 0);
}

TEST_F(TextPasteTest, APasteCarriesItsRunsAndItsPostProcessesJoinItsUndoStep) {
    // Loaded in this test alone, so in the others no post-process adds an underline to the
    // expected runs.
    ASSERT_EQ(LoadLinkedPlugin(&plugin_).state, PluginState::kLoaded);
    const std::string before = Dump();
    const TextScrap scrap(u"xyz", {{1, {}}, {2, Attrs({RealAttr(kTextAttrPointSizeBoss, 20)})}});
    // Index 1 is where the 9 pt run begins, so the pasted text meets existing formatting that it
    // must not take over.
    ASSERT_EQ(Paste(1, 0, scrap), kSuccess);
    EXPECT_EQ(Text(story_), u"Axyzlpha\rCell\r");
    EXPECT_NE(PointSizeAt(story_, 1), 9) << "x carries no point size of its own, not that of the run it joined";
    EXPECT_EQ(PointSizeAt(story_, 2), 20);
    EXPECT_EQ(PointSizeAt(story_, 4), 9);
    EXPECT_EQ(gPasted, (std::vector<Pasted>{{story_, 1, u"xyz"}}));
    // The three pasted units push "lp" from 1 to 4 and the rest from 3 to 6. The underline covers
    // 1 to 3 and joins the 20 pt of "yz" instead of replacing it.
    EXPECT_EQ(CharRuns(),
              "0+1:[Root Character Style]{} 1+1:[Root Character Style]{underline} "
              "2+2:[Root Character Style]{pointsize,underline} 4+2:[Root Character Style]{pointsize} "
              "6+8:[Root Character Style]{}");
    EXPECT_EQ(UndoNames(db_).back(), "Paste") << "one step";
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before) << "the post-process's underline went with the paste";
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Text(story_), u"Axyzlpha\rCell\r");
    EXPECT_EQ(Check(story_), "");

    // Part of a scrap, replacing text; and what is refused, changing nothing.
    gPasted.clear();
    // In the text as it now stands, 10 and 11 are the "el" of "Cell". They give way to the single
    // unit at 1 of the scrap, so "Cell" becomes "Cyl".
    ASSERT_EQ(Paste(10, 2, scrap, 1, 1), kSuccess);
    EXPECT_EQ(Text(story_), u"Axyzlpha\rCyl\r");
    EXPECT_EQ(gPasted, (std::vector<Pasted>{{story_, 10, u"y"}}));
    const std::string now = Dump();
    // The first thread now ends with its return at 8. Replacing 7 to 9 would join two threads, and
    // replacing 8 would take a final return away. Starting at 3 in a scrap of three units leaves
    // nothing to paste.
    const struct {
        const char* what;
        TextIndex at;
        int32_t replaced;
        TextScrap scrap;
        int32_t start, length;
    } refused[] = {
        {"an empty scrap", 1, 0, TextScrap(), 0, -1},
        {"an empty part", 1, 0, scrap, 3, -1},
        {"across threads", 7, 3, scrap, 0, -1},
        {"a final return", 8, 1, scrap, 0, -1},
        {"outside the text", 99, 0, scrap, 0, -1},
    };
    gPasted.clear();
    for (const auto& r : refused) {
        EXPECT_EQ(Paste(r.at, r.replaced, r.scrap, r.start, r.length), kFailure) << r.what;
        // Set back after each refusal, so that the failure of one case does not carry over into
        // the next.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        EXPECT_EQ(Dump(), now) << r.what;
    }
    EXPECT_TRUE(gPasted.empty()) << "a refused paste tells no post-process";
    EXPECT_EQ(TextPaste::MakePasteCmd(UIDRef(db_, db_->GetRootUID()), 0, 0, nullptr), nullptr) << "no story";
}

TEST_F(TextPasteTest, ThePasteSettingIsASessionBooleanOffByDefault) {
    // Asks the session anew at each call. A value seen later therefore comes from the session and
    // not from a pointer kept here, which would also belong to the old session after the restart.
    const auto setting = [] {
        InterfacePtr<IEditingPreferences> prefs(GetExecutionContextSession()->QueryEditingPreferences());
        InterfacePtr<IPMUnknown> holder(prefs ? prefs->QueryPasteSetting() : nullptr);
        return InterfacePtr<IBoolData>(holder, IBoolData::kIID);
    };
    ASSERT_TRUE(setting());
    EXPECT_FALSE(setting()->GetBool());
    setting()->Set(true);
    EXPECT_TRUE(setting()->GetBool()) << "one object for the session";
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    // The fixture's helpers and its later steps go through db_, so it must point to the new
    // document once the old one is closed.
    db_ = NewDocument("Another");
    EXPECT_TRUE(setting()->GetBool()) << "documents do not change it";
    RestartHost();
    db_ = NewDocument("After");
    EXPECT_FALSE(setting()->GetBool()) << "not saved: a new session starts off";
}

TEST_F(TextPasteTest, AListAppliedWithLengthZeroWaitsForTheNextInsertThere) {
    const InterfacePtr<IPMUnknown> big = RealAttr(kTextAttrPointSizeBoss, 30);
    const InterfacePtr<IPMUnknown> under = ToggleAttr(kTextAttrUnderlineBoss, true);
    const std::string plain = CharRuns();
    // Index 4 is the last "a" of "Alpha". The two attributes are applied one after the other, and
    // both must reach the typed text.
    ASSERT_EQ(ApplyAt(4, 0, big), kSuccess);
    ASSERT_EQ(ApplyAt(4, 0, under), kSuccess) << "merged into the waiting list";
    EXPECT_EQ(CharRuns(), plain) << "no run changed";
    ASSERT_EQ(Type(4, u"QR"), kSuccess);
    EXPECT_EQ(PointSizeAt(story_, 4), 30);
    EXPECT_EQ(PointSizeAt(story_, 5), 30);
    // The list goes to both typed units at once: they form the run 4+2 with both attributes, and
    // what followed moves from 4 to 6.
    EXPECT_EQ(CharRuns(),
              "0+1:[Root Character Style]{} 1+2:[Root Character Style]{pointsize} "
              "3+1:[Root Character Style]{} 4+2:[Root Character Style]{pointsize,underline} "
              "6+7:[Root Character Style]{}");
    // Index 7 is directly after the "a" that the first insert pushed to 6. Nothing waits there any
    // more, so the new unit does not get 30 pt.
    ASSERT_EQ(Type(7, u"S"), kSuccess);
    EXPECT_NE(PointSizeAt(story_, 7), 30) << "taken once";

    // Dropped by any other edit of the story, or waiting at another index.
    InterfacePtr<ITextModelCmds> cmds(db_, story_, ITextModelCmds::kIID);
    // Each row lets 30 pt wait at 3, makes its edit and then types at 3. The rows share one story
    // that grows as they run, so their indexes stay low enough to remain in the first thread.
    const struct {
        const char* what;
        std::function<ErrorCode()> edit;
    } drops[] = {
        {"typing elsewhere", [&] { return Type(1, u"e"); }},
        {"a delete there", [&] { return ProcessCommand(InterfacePtr<ICommand>(cmds->DeleteCmd(3, 1, 0)).get()); }},
        {"an attribute elsewhere", [&] { return ApplyAt(0, 1, under); }},
        {"waiting at another index", [&] { return ApplyAt(5, 0, under); }},
        {"a style",
         [&] {
             return ProcessCommand(InterfacePtr<ICommand>(cmds->ApplyStyleCmd(0, 1, TextBuilder(db_).RootCharacterStyle(),
                                                                               kCharAttrStrandBoss, false, false, false))
                                       .get());
         }},
    };
    for (const auto& d : drops) {
        ASSERT_EQ(ApplyAt(3, 0, big), kSuccess) << d.what;
        ASSERT_EQ(d.edit(), kSuccess) << d.what;
        ASSERT_EQ(Type(3, u"T"), kSuccess) << d.what;
        EXPECT_NE(PointSizeAt(story_, 3), 30) << d.what;
        EXPECT_EQ(Check(story_), "") << d.what;
    }

    // Not at a thread's final return nor outside the text; and never saved.
    EXPECT_EQ(ApplyAt(99, 0, big), kFailure);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    InterfacePtr<ITextModel> model(db_, story_);
    // Leaves a list waiting while the document is saved, so that the reopened document would show
    // it had it been written to the file.
    ASSERT_EQ(ApplyAt(2, 0, big), kSuccess);
    const std::filesystem::path file = Sandbox() / "pending.doc";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    model.reset();
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    // The story is found under the same UID in the reopened document.
    InterfacePtr<IPendingInsertAttributes> pending(db_, story_, IPendingInsertAttributes::kIID);
    ASSERT_TRUE(pending);
    // Starts at 0, a possible index, so that the -1 below must come from the call. With nothing
    // waiting it gives a null list and that -1.
    TextIndex at = 0;
    EXPECT_EQ(pending->GetPending(&at), nullptr);
    EXPECT_EQ(at, -1);
}

TEST_F(TextPasteTest, TheUtilityRemovesOneClassFromARange) {
    const InterfacePtr<IPMUnknown> under = ToggleAttr(kTextAttrUnderlineBoss, true);
    ASSERT_EQ(ApplyAt(0, 4, under), kSuccess);
    InterfacePtr<ITextAttributeUtils> utils = Utils<ITextAttributeUtils>();
    InterfacePtr<ITextModel> model(db_, story_);
    // Takes the underline from "lp" only, out of the middle of the underlined "Alph". The run
    // splits in three, and the 9 pt override on "lp" is left in place.
    InterfacePtr<ICommand> cmd(utils->BuildClearTextAttrCmd(model.get(), 1, 2, kTextAttrUnderlineBoss, kCharAttrStrandBoss));
    ASSERT_EQ(ProcessCommand(cmd.get()), kSuccess);
    EXPECT_EQ(CharRuns(),
              "0+1:[Root Character Style]{underline} 1+2:[Root Character Style]{pointsize} "
              "3+1:[Root Character Style]{underline} 4+7:[Root Character Style]{}")
        << "the point size stays";
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(PointSizeAt(story_, 1), 9);
    // Without a model no command is made at all, whereas the range below gives a command that
    // fails when it is run.
    EXPECT_EQ(utils->BuildClearTextAttrCmd(nullptr, 0, 1, kTextAttrUnderlineBoss, kCharAttrStrandBoss), nullptr);
    // Nine units from 3 would pass the first thread's final return at 5 and run beyond the 11
    // units of the story.
    InterfacePtr<ICommand> outside(utils->BuildClearTextAttrCmd(model.get(), 3, 9, kTextAttrUnderlineBoss, kCharAttrStrandBoss));
    EXPECT_EQ(ProcessCommand(outside.get()), kFailure) << "across threads";
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

}  // namespace
