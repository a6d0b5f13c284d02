// The text commands: each editing rule done, undone and redone; failures that change nothing;
// the notifications; and a fixed-seed run of random commands against a model that keeps the
// attributes of every unit.
#include "host/text/text_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "host/core/error_utils.h"
#include "host/core/subject.h"
#include "host/layout/page_item_data.h"
#include "host/testing/document_builder.h"
#include "host/testing/notification_recorder.h"
#include "tests/host/text/text_fixture.h"

namespace {

// These tests run text commands against one small story and compare its text, runs, owned objects
// and spans with what each editing rule should give. SetUp builds the story and checks its runs,
// since the expected strings below count from that state. Run processes a command, and Undo and
// Redo then move the database between states that Dump turns into comparable strings. The random
// test decides each expected result with UnitModel, then rebuilds a model from the real story and
// compares the two. Further tests cover notifications and the deletion of whole stories.
class TextCommandsTest : public TextFixture {
protected:
    // "Alpha" CR "Beta" CR "Gamma" CR and a second thread "Cell" CR (17 to 21). Paragraphs:
    // "One", "Two" centred, "One", the default. Characters: "A" with 9 pt, "lp" "Strong",
    // "Gam" 9 pt, "C" underlined. An inline placeholder is owned at 8 ("t").
    void SetUp() override {
        // The base class goes first because the builder on the next line already works on db_.
        TextFixture::SetUp();
        TextBuilder b(db_);
        one_ = b.ParagraphStyle("One", b.DefaultParagraphStyle());
        two_ = b.ParagraphStyle("Two", b.DefaultParagraphStyle());
        strong_ = b.CharacterStyle("Strong");
        // The text is given without its last return, yet the first thread has 17 units, not 16:
        // the story supplies the final return itself, and the same goes for "Cell", which makes 5.
        story_ = b.Story(u"Alpha\rBeta\rGamma");
        ASSERT_EQ(b.AddThread(story_, u"Cell"), kSuccess);
        // The whole first thread gets "One" before the middle paragraph is set to "Two". The
        // second call cuts the long run into 0+6, 6+5 and 11+6; in the other order "One" would
        // cover everything.
        ASSERT_EQ(b.ParagraphRun(story_, 0, 17, one_), kSuccess);
        ASSERT_EQ(b.ParagraphRun(story_, 6, 5, two_, Attrs({EnumAttr(kTextAttrAlignmentBoss, 1)})), kSuccess);
        const UID root = b.RootCharacterStyle();
        ASSERT_EQ(b.CharacterRun(story_, 0, 1, root, Attrs({RealAttr(kTextAttrPointSizeBoss, 9)})), kSuccess);
        ASSERT_EQ(b.CharacterRun(story_, 1, 2, strong_), kSuccess);
        ASSERT_EQ(b.CharacterRun(story_, 11, 3, root, Attrs({RealAttr(kTextAttrPointSizeBoss, 9)})), kSuccess);
        ASSERT_EQ(b.CharacterRun(story_, 17, 1, root, Attrs({ToggleAttr(kTextAttrUnderlineBoss, true)})), kSuccess);
        inline_ = b.Own(story_, 8, kInlineBoss);
        cmds_ = Get<ITextModelCmds>(story_);
        // A run reads as start+length:style{overridden attributes}. Checking the runs here makes a
        // mistake in the setup stop the test at once, before it can look like a wrong command.
        ASSERT_EQ(Runs(story_, kParaAttrStrandBoss),
                  "0+6:One{} 6+5:Two{alignment} 11+6:One{} 17+5:[Default Paragraph Style]{}");
        ASSERT_EQ(Runs(story_, kCharAttrStrandBoss),
                  "0+1:[Root Character Style]{pointsize} 1+2:Strong{} 3+8:[Root Character Style]{} "
                  "11+3:[Root Character Style]{pointsize} 14+3:[Root Character Style]{} "
                  "17+1:[Root Character Style]{underline} 18+4:[Root Character Style]{}");
    }

    void TearDown() override {
        // The commands interface belongs to an object in the database, so it is let go before the
        // base class does its own teardown.
        cmds_.reset();
        TextFixture::TearDown();
    }

    static std::shared_ptr<WideString> Units(std::u16string_view text) { return std::make_shared<WideString>(text); }
    // Takes the list by value and moves it, so a caller that passes a named list keeps its own
    // copy unchanged.
    static std::shared_ptr<AttributeBossList> List(AttributeBossList list) {
        return std::make_shared<AttributeBossList>(std::move(list));
    }
    ErrorCode Run(ICommand* cmd) {
        // Holds the command until it has been processed; after that the test has no further use
        // for the pointer.
        InterfacePtr<ICommand> hold(cmd);
        return ProcessCommand(hold);
    }

    UID one_, two_, strong_, story_, inline_;
    InterfacePtr<ITextModelCmds> cmds_;
};

// Abbreviations of the runs' names in the expectations below.
std::string Short(std::string runs) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"[Root Character Style]", "R"},
                                   {"[Default Paragraph Style]", "D"}}) {
        // Searches from the beginning after each replacement. The loop ends because neither "R"
        // nor "D" contains the name being searched for.
        for (std::size_t at; (at = runs.find(from)) != std::string::npos;) runs.replace(at, from.size(), to);
    }
    return runs;
}

TEST_F(TextCommandsTest, EachEditingRuleIsDoneUndoneAndRedone) {
    // One rule with the complete state expected after it: the text and the runs of both strands.
    // Writing out both strands also catches a command that disturbs the one it should leave alone.
    struct Case {
        const char* rule;
        // A function and not a finished command, so that the command is made when its turn comes,
        // after the case before it has been undone.
        std::function<ICommand*()> make;
        std::u16string text;
        const char* paragraphs;
        const char* characters;
    };
    // Two cases traced: inserting two units at 3 lengthens the character run of unit 2, so
    // 1+2:Strong becomes 1+4, and the first paragraph grows from 6 to 8. Deleting 3 units at 9
    // takes "a", the return and "G"; "Bet" and "amma" with its return are left as one paragraph of
    // 5 + 6 - 3 = 8 units with the attributes of "Two".
    const Case cases[] = {
        {"inserted units take the character run of the unit before",
         [&] { return cmds_->InsertCmd(3, Units(u"XY"), 0); }, u"AlpXYha\rBeta\rGamma\rCell\r",
         "0+8:One{} 8+5:Two{alignment} 13+6:One{} 19+5:D{}",
         "0+1:R{pointsize} 1+4:Strong{} 5+8:R{} 13+3:R{pointsize} 16+3:R{} 19+1:R{underline} 20+4:R{}"},
        {"at a thread's start they take the run of the unit after",
         [&] { return cmds_->InsertCmd(0, Units(u"Z"), 0); }, u"ZAlpha\rBeta\rGamma\rCell\r",
         "0+7:One{} 7+5:Two{alignment} 12+6:One{} 18+5:D{}",
         "0+2:R{pointsize} 2+2:Strong{} 4+8:R{} 12+3:R{pointsize} 15+3:R{} 18+1:R{underline} 19+4:R{}"},
        {"also at the second thread's start", [&] { return cmds_->InsertCmd(17, Units(u"x"), 0); },
         u"Alpha\rBeta\rGamma\rxCell\r", "0+6:One{} 6+5:Two{alignment} 11+6:One{} 17+6:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+8:R{} 11+3:R{pointsize} 14+3:R{} 17+2:R{underline} 19+4:R{}"},
        {"an inserted return splits its paragraph and both halves keep its attributes",
         [&] { return cmds_->InsertCmd(8, Units(u"\r"), 0); }, u"Alpha\rBe\rta\rGamma\rCell\r",
         "0+6:One{} 6+6:Two{alignment} 12+6:One{} 18+5:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+9:R{} 12+3:R{pointsize} 15+3:R{} 18+1:R{underline} 19+4:R{}"},
        {"text of several paragraphs joins the paragraph of its index",
         [&] { return cmds_->InsertCmd(11, Units(u"N\rM\r"), 0); }, u"Alpha\rBeta\rN\rM\rGamma\rCell\r",
         "0+6:One{} 6+5:Two{alignment} 11+10:One{} 21+5:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+12:R{} 15+3:R{pointsize} 18+3:R{} 21+1:R{underline} 22+4:R{}"},
        {"a delete inside a paragraph", [&] { return cmds_->DeleteCmd(1, 3, 0); }, u"Aa\rBeta\rGamma\rCell\r",
         "0+3:One{} 3+5:Two{alignment} 8+6:One{} 14+5:D{}",
         "0+1:R{pointsize} 1+7:R{} 8+3:R{pointsize} 11+3:R{} 14+1:R{underline} 15+4:R{}"},
        {"a deleted return merges paragraphs and the first one's attributes win",
         [&] { return cmds_->DeleteCmd(9, 3, 0); }, u"Alpha\rBetamma\rCell\r",
         "0+6:One{} 6+8:Two{alignment} 14+5:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+6:R{} 9+2:R{pointsize} 11+3:R{} 14+1:R{underline} 15+4:R{}"},
        {"the same with the first paragraph's attributes", [&] { return cmds_->DeleteCmd(4, 3, 0); },
         u"Alpheta\rGamma\rCell\r", "0+14:One{} 14+5:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+5:R{} 8+3:R{pointsize} 11+3:R{} 14+1:R{underline} 15+4:R{}"},
        {"a delete over several returns", [&] { return cmds_->DeleteCmd(3, 10, 0); }, u"Alpmma\rCell\r",
         "0+7:One{} 7+5:D{}", "0+1:R{pointsize} 1+2:Strong{} 3+1:R{pointsize} 4+3:R{} 7+1:R{underline} 8+4:R{}"},
        {"replaced text takes the first replaced unit's character run",
         [&] { return cmds_->ReplaceCmd(2, 3, Units(u"QRST"), 0, 1); }, u"AlQRST\rBeta\rGamma\rCell\r",
         "0+7:One{} 7+5:Two{alignment} 12+6:One{} 18+5:D{}",
         "0+1:R{pointsize} 1+5:Strong{} 6+6:R{} 12+3:R{pointsize} 15+3:R{} 18+1:R{underline} 19+4:R{}"},
        {"a replaced return merges its paragraphs", [&] { return cmds_->ReplaceCmd(10, 3, Units(u"!"), 0, 1); },
         u"Alpha\rBeta!mma\rCell\r", "0+6:One{} 6+9:Two{alignment} 15+5:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+8:R{} 11+1:R{pointsize} 12+3:R{} 15+1:R{underline} 16+4:R{}"},
        {"attributes are merged into every run of the range",
         [&] { return cmds_->ApplyAttributesCmd(0, 5, List(Attrs({RealAttr(kTextAttrTrackingBoss, 1)})), kCharAttrStrandBoss); },
         u"Alpha\rBeta\rGamma\rCell\r", "0+6:One{} 6+5:Two{alignment} 11+6:One{} 17+5:D{}",
         "0+1:R{pointsize,tracking} 1+2:Strong{tracking} 3+2:R{tracking} 5+6:R{} 11+3:R{pointsize} 14+3:R{} "
         "17+1:R{underline} 18+4:R{}"},
        {"on the paragraph strand the range widens to whole paragraphs",
         [&] { return cmds_->ApplyAttributesCmd(7, 1, List(Attrs({TabStopsAttr(TabStopTable())})), kParaAttrStrandBoss); },
         u"Alpha\rBeta\rGamma\rCell\r", "0+6:One{} 6+5:Two{tabstops,alignment} 11+6:One{} 17+5:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+8:R{} 11+3:R{pointsize} 14+3:R{} 17+1:R{underline} 18+4:R{}"},
        {"an empty range widens to the paragraph of its index",
         [&] { return cmds_->ApplyStyleCmd(12, 0, two_, kParaAttrStrandBoss, false, false, false); },
         u"Alpha\rBeta\rGamma\rCell\r", "0+6:One{} 6+5:Two{alignment} 11+6:Two{} 17+5:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+8:R{} 11+3:R{pointsize} 14+3:R{} 17+1:R{underline} 18+4:R{}"},
        {"cleared classes leave the runs, which join their equal neighbours",
         [&] { return cmds_->ClearOverridesCmd(11, 3, List(Attrs({RealAttr(kTextAttrPointSizeBoss, 1)})), kCharAttrStrandBoss); },
         u"Alpha\rBeta\rGamma\rCell\r", "0+6:One{} 6+5:Two{alignment} 11+6:One{} 17+5:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+14:R{} 17+1:R{underline} 18+4:R{}"},
        {"no list clears every override", [&] { return cmds_->ClearOverridesCmd(8, 1, nullptr, kParaAttrStrandBoss); },
         u"Alpha\rBeta\rGamma\rCell\r", "0+6:One{} 6+5:Two{} 11+6:One{} 17+5:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+8:R{} 11+3:R{pointsize} 14+3:R{} 17+1:R{underline} 18+4:R{}"},
        {"a style applied keeps the overrides",
         [&] { return cmds_->ApplyStyleCmd(6, 1, one_, kParaAttrStrandBoss, false, false, false); },
         u"Alpha\rBeta\rGamma\rCell\r", "0+6:One{} 6+5:One{alignment} 11+6:One{} 17+5:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+8:R{} 11+3:R{pointsize} 14+3:R{} 17+1:R{underline} 18+4:R{}"},
        {"also on characters", [&] { return cmds_->ApplyStyleCmd(11, 2, strong_, kCharAttrStrandBoss, false, false, false); },
         u"Alpha\rBeta\rGamma\rCell\r", "0+6:One{} 6+5:Two{alignment} 11+6:One{} 17+5:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+8:R{} 11+2:Strong{pointsize} 13+1:R{pointsize} 14+3:R{} 17+1:R{underline} "
         "18+4:R{}"},
        {"one attribute through the attribute utility",
         [&] {
             InterfacePtr<ITextAttributeUtils> utils = Utils<ITextAttributeUtils>();
             InterfacePtr<ITextModel> model(db_, story_);
             // Units 18 to 21 include the thread's final return, which attributes may cover. The
             // new run equals the underlined one at 17, so both join into 17+5.
             return utils->BuildApplyTextAttrCmd(model, 18, 4, ToggleAttr(kTextAttrUnderlineBoss, true), kCharAttrStrandBoss);
         },
         u"Alpha\rBeta\rGamma\rCell\r", "0+6:One{} 6+5:Two{alignment} 11+6:One{} 17+5:D{}",
         "0+1:R{pointsize} 1+2:Strong{} 3+8:R{} 11+3:R{pointsize} 14+3:R{} 17+5:R{underline}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string before = Dump();
        ASSERT_EQ(Run(c.make()), kSuccess);
        EXPECT_EQ(Text(story_), c.text);
        EXPECT_EQ(Short(Runs(story_, kParaAttrStrandBoss)), c.paragraphs);
        EXPECT_EQ(Short(Runs(story_, kCharAttrStrandBoss)), c.characters);
        // An empty string from Check means it found nothing wrong in the story's structure. It is
        // asked again after the undo, as undoing could damage the strands too.
        EXPECT_EQ(Check(story_), "");
        const std::string after = Dump();
        ASSERT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(Dump(), before);
        EXPECT_EQ(Check(story_), "");
        ASSERT_EQ(Redo(db_), kSuccess);
        EXPECT_EQ(Dump(), after);
        // The second undo brings back the state from SetUp for the next case, whose indexes and
        // expected runs count from there. That is why a failing undo or redo ends the test.
        ASSERT_EQ(Undo(db_), kSuccess);
    }
}

TEST_F(TextCommandsTest, ADeleteTakesTheObjectsOwnedAtItsUnitsAndUndoBringsThemBack) {
    InterfacePtr<IOwnedItemStrand> owned = Strand<IOwnedItemStrand>(story_, kOwnedItemStrandBoss);
    // Two units in front move the object from index 8 to 10. This insert is never undone, so the
    // indexes below all count with it.
    ASSERT_EQ(Run(cmds_->InsertCmd(0, Units(u"ab"), 0)), kSuccess);
    EXPECT_EQ(owned->GetOwnedUID(10, kInlineBoss), inline_) << "moved with its unit";
    // Takes units 9 to 11 and with them the object at 10, whose UID stops being valid.
    ASSERT_EQ(Run(cmds_->DeleteCmd(9, 3, 0)), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(inline_));
    EXPECT_TRUE(owned->GetOwnedItems().empty());
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_TRUE(db_->IsValidUID(inline_));
    EXPECT_EQ(owned->GetOwnedUID(10, kInlineBoss), inline_);
    // One unit replaced by one unit still counts as a removal: the object does not pass to the new
    // unit at the same index.
    ASSERT_EQ(Run(cmds_->ReplaceCmd(10, 1, Units(u"T"), 0, 1)), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(inline_)) << "a replace takes them too";
}

TEST_F(TextCommandsTest, SpansMoveWithTheirText) {
    const UID owner = db_->NewUID(kHyperlinkTextMarkerBoss);
    ASSERT_EQ(TextBuilder(db_).Span(story_, 6, 4, true, owner), kSuccess);  // "Beta"
    InterfacePtr<ITextModel> model(db_, story_);
    // Asks the model anew on each call. The at(0) throws if there is no span, so the last step
    // also proves that a span whose text is all gone stays in the list with length 0.
    const auto span = [&model] {
        const OwnedTextSpanData s = model->GetOwnedSpans().at(0);
        return std::to_string(s.start) + "+" + std::to_string(s.length);
    };
    // The steps build on each other and nothing is undone between them. The fourth deletes units 7
    // to 9, one before the span 8+6 and two inside it, which leaves 7+4; the fifth deletes exactly
    // those four units.
    const struct {
        std::function<ICommand*()> make;
        const char* span;
    } steps[] = {
        {[&] { return cmds_->InsertCmd(6, Units(u"xx"), 0); }, "8+4"},   // at its start: before it
        {[&] { return cmds_->InsertCmd(9, Units(u"yy"), 0); }, "8+6"},   // inside: joins it
        {[&] { return cmds_->InsertCmd(14, Units(u"z"), 0); }, "8+6"},   // at its end: after it
        {[&] { return cmds_->DeleteCmd(7, 3, 0); }, "7+4"},              // across its start
        {[&] { return cmds_->DeleteCmd(7, 4, 0); }, "7+0"},              // all of it
    };
    for (const auto& step : steps) {
        ASSERT_EQ(Run(step.make()), kSuccess);
        EXPECT_EQ(span(), step.span);
        EXPECT_EQ(Check(story_), "");
    }
}

TEST_F(TextCommandsTest, CommandsThatFailChangeNothing) {
    const UID character = TextBuilder(db_).RootCharacterStyle();
    // The limits come from the threads 0 to 17 and 17 to 22, ends not included. A delete or
    // replace has to stop before the final return, while attributes may cover it; neither may
    // reach into the next thread.
    const struct {
        const char* what;
        std::function<ICommand*()> make;
    } cases[] = {
        {"an insert after the last return", [&] { return cmds_->InsertCmd(22, Units(u"x"), 0); }},
        {"an insert before the text", [&] { return cmds_->InsertCmd(-1, Units(u"x"), 0); }},
        {"a delete of a thread's final return", [&] { return cmds_->DeleteCmd(16, 1, 0); }},
        {"a delete of the last return", [&] { return cmds_->DeleteCmd(21, 1, 0); }},
        {"a delete across threads", [&] { return cmds_->DeleteCmd(14, 5, 0); }},
        {"a delete of a negative length", [&] { return cmds_->DeleteCmd(3, -1, 0); }},
        {"a replace of a final return", [&] { return cmds_->ReplaceCmd(20, 2, Units(u"x"), 0, 1); }},
        {"attributes across threads",
         [&] { return cmds_->ApplyAttributesCmd(15, 4, List(Attrs({RealAttr(kTextAttrTrackingBoss, 1)})), kCharAttrStrandBoss); }},
        {"attributes past the text",
         [&] { return cmds_->ApplyAttributesCmd(20, 3, List(Attrs({RealAttr(kTextAttrTrackingBoss, 1)})), kCharAttrStrandBoss); }},
        {"attributes of a strand that has none",
         [&] { return cmds_->ApplyAttributesCmd(0, 3, List(Attrs({RealAttr(kTextAttrTrackingBoss, 1)})), kTextStrandBoss); }},
        {"a character style on paragraphs",
         [&] { return cmds_->ApplyStyleCmd(0, 3, character, kParaAttrStrandBoss, false, false, false); }},
        {"no style", [&] { return cmds_->ApplyStyleCmd(0, 3, UID(9999), kCharAttrStrandBoss, false, false, false); }},
        {"clearing past a thread", [&] { return cmds_->ClearOverridesCmd(0, 23, nullptr, kCharAttrStrandBoss); }},
        {"a command on something that is no story",
         [&] {
             // Builds a proper delete command and then points it at a paragraph style, so that the
             // refusal can only come from the target.
             ICommand* cmd = cmds_->DeleteCmd(0, 1, 0);
             cmd->SetItemList(UIDList(UIDRef(db_, one_)));
             return cmd;
         }},
    };
    const std::string before = Dump();
    // The number of undo steps is kept as well as the dump: a refused command that left an empty
    // step behind would change no text, yet the user's next undo would seem to do nothing.
    const std::size_t steps = static_cast<DataBase*>(db_)->History().undo.size();
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.make()), kFailure) << c.what;
        EXPECT_EQ(Dump(), before) << c.what;
        EXPECT_EQ(static_cast<DataBase*>(db_)->History().undo.size(), steps) << c.what;
    }
    EXPECT_EQ(Check(story_), "");
    // Index 16 is the final return of the first thread, and text may go in front of it. The thread
    // then has 18 units, so the second one starts at 18 and the range 18+5 below covers it to its
    // last return.
    EXPECT_EQ(Run(cmds_->InsertCmd(16, Units(u"!"), 0)), kSuccess) << "before a final return is inside";
    EXPECT_EQ(Run(cmds_->ApplyAttributesCmd(18, 5, List(Attrs({RealAttr(kTextAttrTrackingBoss, 1)})), kCharAttrStrandBoss)),
              kSuccess)
        << "attributes may take a final return";
}

TEST_F(TextCommandsTest, CommandsTellTheStorysSubjectAndUndoTellsItAgain) {
    NotificationRecorder heard;
    ASSERT_TRUE(heard.Attach(UIDRef(db_, story_), kIID_ITEXTMODEL));
    // Held by name instead of going through Run, because the recorded changedBy is compared with
    // the address of this command after it has been processed.
    InterfacePtr<ICommand> cmd(cmds_->InsertCmd(0, Units(u"x"), 0));
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    ASSERT_EQ(heard.Heard().size(), 1u);
    EXPECT_EQ(heard.Heard()[0].change, kInsertTextCmdBoss);
    EXPECT_EQ(heard.Heard()[0].changedBy, static_cast<const void*>(cmd.get()));
    EXPECT_EQ(heard.Heard()[0].subject, UIDRef(db_, story_));
    heard.Clear();
    // Index 30 lies outside both threads. The refused delete leaves no undo step, so the undo that
    // follows takes back the insert.
    ASSERT_EQ(Run(cmds_->DeleteCmd(30, 1, 0)), kFailure);
    EXPECT_TRUE(heard.Heard().empty()) << "a failed command tells nothing";
    ASSERT_EQ(Undo(db_), kSuccess);
    ASSERT_FALSE(heard.Heard().empty());
    EXPECT_EQ(heard.Heard()[0].change, kUndoMessage);
    heard.Clear();
    ASSERT_EQ(Redo(db_), kSuccess);
    ASSERT_FALSE(heard.Heard().empty());
    EXPECT_EQ(heard.Heard()[0].change, kRedoMessage);
    EXPECT_EQ(UndoNames(db_).back(), "Insert Text");
}

// A story as one record per unit: the model the commands are checked against.
class UnitModel {
public:
    // Each unit carries its own copy of its styles and lists. The model thus has no runs to split
    // or join, which is the very work it is there to check in the commands.
    struct Unit {
        char16_t c;
        UID charStyle;
        AttributeBossList charList;
        UID paraStyle;
        AttributeBossList paraList;
        UID owned;
    };

    // Reads the real story through its strands. It serves twice: for the starting state and, after
    // each random command, for a fresh picture to compare with the predicted one.
    UnitModel(IDataBase* db, UID story) {
        InterfacePtr<ITextModel> model(db, story);
        for (int32_t i = 0; i < model->GetThreadCount(); ++i) threads_.push_back(model->GetNthThreadLength(i));
        InterfacePtr<ITextStrand> text(static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
        for (char16_t c : text->ReadText(0, text->GetLength())) units_.push_back(Unit{c, {}, {}, {}, {}, {}});
        // Spreads runs over single units: the run 6+5 sets units 6 to 10. The list is copied out
        // of the run, so later edits of the model do not reach the story.
        const auto fill = [&](ClassID cls, bool para) {
            InterfacePtr<IAttributeStrand> s(static_cast<IAttributeStrand*>(model->QueryStrand(cls, IAttributeStrand::kIID)));
            for (const TextRunData& run : s->GetRuns())
                for (int32_t i = 0; i < run.length; ++i) {
                    Unit& u = units_[static_cast<std::size_t>(run.start + i)];
                    (para ? u.paraStyle : u.charStyle) = run.style;
                    (para ? u.paraList : u.charList) = *run.overrides;
                }
        };
        fill(kParaAttrStrandBoss, true);
        fill(kCharAttrStrandBoss, false);
        InterfacePtr<IOwnedItemStrand> owned(static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID)));
        for (const auto& [at, uid] : owned->GetOwnedItems()) units_[static_cast<std::size_t>(at)].owned = uid;
    }

    // Leaves out the pending list and the deleted UIDs: a model just read from the story has
    // neither, so comparing them would fail although the stories agree.
    bool operator==(const UnitModel& o) const {
        if (threads_ != o.threads_ || units_.size() != o.units_.size()) return false;
        for (std::size_t i = 0; i < units_.size(); ++i) {
            const Unit& a = units_[i];
            const Unit& b = o.units_[i];
            if (a.c != b.c || a.charStyle != b.charStyle || a.paraStyle != b.paraStyle || a.owned != b.owned ||
                !(a.charList == b.charList) || !(a.paraList == b.paraList))
                return false;
        }
        return true;
    }
    int32_t Length() const { return static_cast<int32_t>(units_.size()); }
    const std::vector<UID>& Deleted() const { return deleted_; }

    // Returns whether the command should succeed, and so do the other operations; a refused one
    // changes nothing. An empty text succeeds inside a thread and leaves a pending list in place.
    bool Insert(TextIndex at, std::u16string_view text) {
        TextIndex start, end;
        if (!Thread(at, &start, &end)) return false;
        if (text.empty()) return true;
        // Attributes come from the unit before, except at a thread's start: at 17 they come from
        // unit 17 and not from the return at 16, which belongs to the other thread. It is a copy
        // because the next line may change its list.
        Unit chars = units_[static_cast<std::size_t>(at > start ? at - 1 : at)];
        if (pendingAt_ == at) chars.charList.ApplyAttributes(&pending_);
        DropPending();
        // Paragraph attributes come from the unit the text goes in front of. It is copied before
        // the insertion and always exists, since a valid index is below the thread's end.
        const Unit para = units_[static_cast<std::size_t>(at)];
        InsertUnits(at, text, chars, para);
        return true;
    }
    bool Delete(TextIndex at, int32_t length) {
        TextIndex start, end;
        // The order of the tests matters, as Thread fills end before it is read. The limit of end
        // - 1 protects the final return: in the thread 0 to 17, deleting unit 15 passes with 16 <=
        // 16 and deleting unit 16 fails with 17.
        if (length < 0 || !Thread(at, &start, &end) || at + length > end - 1) return false;
        DropPending();
        Remove(at, length);
        return true;
    }
    bool Replace(TextIndex at, int32_t length, std::u16string_view text) {
        TextIndex start, end;
        if (length < 0 || !Thread(at, &start, &end) || at + length > end - 1) return false;
        // Replacing nothing is an insert with all its rules: it uses the pending list and takes
        // the character run of the unit before. A real replace drops the pending list and copies
        // the first replaced unit.
        if (length == 0) return Insert(at, text);
        DropPending();
        // Copied now because Remove erases this unit.
        const Unit chars = units_[static_cast<std::size_t>(at)];
        Remove(at, length);
        // After the removal, index at holds the unit that followed the range; it exists because
        // the final return cannot be replaced. If a return was removed, that unit already has the
        // merged paragraph's attributes.
        if (!text.empty()) InsertUnits(at, text, chars, units_[static_cast<std::size_t>(at)]);
        return true;
    }
    // change is called with each unit's style and list of the strand.
    bool Attributes(TextIndex at, int32_t length, ClassID strand, const std::function<void(UID&, AttributeBossList&)>& change) {
        TextIndex start, end;
        // The limit is end and not end - 1, since attributes may cover the final return that a
        // delete has to leave.
        if (length < 0 || !Thread(at, &start, &end) || at + length > end) return false;
        if (strand != kParaAttrStrandBoss && strand != kCharAttrStrandBoss) return false;
        TextIndex from = at, to = at + length;
        // Widens to whole paragraphs: 7+1 becomes 6 to 11. The end is found from the last unit
        // inside the range, so 6+5, which ends right after a return, does not draw in the next
        // paragraph. An empty range uses the paragraph of at.
        if (strand == kParaAttrStrandBoss) {
            from = ParagraphStart(at);
            to = ParagraphEnd(length > 0 ? to - 1 : at);
        }
        // On the character strand an empty range makes no pass, yet the operation still succeeds
        // and drops the pending list.
        for (TextIndex i = from; i < to; ++i) {
            Unit& u = units_[static_cast<std::size_t>(i)];
            if (strand == kParaAttrStrandBoss) change(u.paraStyle, u.paraList);
            else change(u.charStyle, u.charList);
        }
        DropPending();
        return true;
    }
    // A character list applied with length 0: what the next insert at that index takes (one
    // at another index is replaced).
    bool Pending(TextIndex at, const AttributeBossList& list) {
        TextIndex start, end;
        if (!Thread(at, &start, &end)) return false;
        // Lists given at the same index add up, the later value winning for a class in both; a
        // list for another index starts from nothing.
        if (pendingAt_ != at) DropPending();
        pending_.ApplyAttributes(&list);
        pendingAt_ = at;
        return true;
    }

private:
    void DropPending() {
        pending_.ClearAllOverrides();
        // No thread contains -1, so this value can never match the index of an accepted insert.
        pendingAt_ = -1;
    }
    // Finds the thread that holds the index and gives its bounds, the end not included: 17 belongs
    // to the second thread, as 17 to 22. A negative index or one at the end of the text matches
    // none, and start and end are then left unset.
    bool Thread(TextIndex at, TextIndex* start, TextIndex* end) const {
        TextIndex from = 0;
        for (int32_t length : threads_) {
            if (at >= from && at < from + length) {
                *start = from;
                *end = from + length;
                return true;
            }
            from += length;
        }
        return false;
    }
    // Stops after the nearest return to the left. The thread before also ends in a return, so the
    // search never crosses into it.
    TextIndex ParagraphStart(TextIndex at) const {
        while (at > 0 && units_[static_cast<std::size_t>(at - 1)].c != u'\r') --at;
        return at;
    }
    // Has no check for the end of the text. It relies on every thread ending in a return, which
    // Delete and Replace preserve by refusing the last one.
    TextIndex ParagraphEnd(TextIndex at) const {
        while (units_[static_cast<std::size_t>(at)].c != u'\r') ++at;
        return at + 1;
    }
    // Changes the first thread that ends after the index, so an insert at 17 lengthens the second
    // thread and not the first, which ends there.
    void AddToThread(TextIndex at, int32_t delta) {
        TextIndex from = 0;
        for (int32_t& length : threads_) {
            if (at < from + length) {
                length += delta;
                return;
            }
            from += length;
        }
    }
    // The new units are complete before units_ grows. Replace passes a reference into units_ as
    // para, which the insertion could leave dangling. New units own no object.
    void InsertUnits(TextIndex at, std::u16string_view text, const Unit& chars, const Unit& para) {
        std::vector<Unit> made;
        for (char16_t c : text) made.push_back(Unit{c, chars.charStyle, chars.charList, para.paraStyle, para.paraList, {}});
        AddToThread(at, static_cast<int32_t>(text.size()));
        units_.insert(units_.begin() + at, made.begin(), made.end());
    }
    // If a return is among the removed units, the paragraphs merge and the first one's attributes
    // win. For 9+3, units 9 to 16 take those of "Two" and then 9 to 11 are erased. Without a
    // return the attributes need no change.
    void Remove(TextIndex at, int32_t length) {
        bool merges = false;
        for (TextIndex i = at; i < at + length; ++i) merges = merges || units_[static_cast<std::size_t>(i)].c == u'\r';
        if (merges) {
            const Unit first = units_[static_cast<std::size_t>(at)];
            // Runs before the erase, so at + length still names the first unit that survives.
            // ParagraphEnd is worked out again on each pass, which is harmless because the loop
            // changes attributes and not characters.
            for (TextIndex i = at; i < ParagraphEnd(at + length); ++i) {
                units_[static_cast<std::size_t>(i)].paraStyle = first.paraStyle;
                units_[static_cast<std::size_t>(i)].paraList = first.paraList;
            }
        }
        for (TextIndex i = at; i < at + length; ++i)
            if (units_[static_cast<std::size_t>(i)].owned) deleted_.push_back(units_[static_cast<std::size_t>(i)].owned);
        AddToThread(at, -length);
        units_.erase(units_.begin() + at, units_.begin() + at + length);
    }

    std::vector<Unit> units_;
    std::vector<int32_t> threads_;
    // Grows over the whole run and is never emptied, so each UID is checked again at every later
    // step.
    std::vector<UID> deleted_;
    AttributeBossList pending_;
    TextIndex pendingAt_ = -1;
};

// Ops 7 and 8 at every index, forward and then backward, against the strand's run list: the
// strand answers from the block it answered last, which no edit, undo or redo may leave stale.
std::string StrandAnswersDiffer(const IAttributeStrand* strand) {
    // Holds one pointer per unit to the run that covers it. The pointers lead into runs, which
    // must stay unchanged as long as they are used.
    std::vector<const TextRunData*> byUnit;
    const std::vector<TextRunData> runs = strand->GetRuns();
    for (const TextRunData& run : runs) byUnit.insert(byUnit.end(), static_cast<std::size_t>(run.length), &run);
    const auto differs = [&](TextIndex at) {
        const TextRunData& run = *byUnit[static_cast<std::size_t>(at)];
        int32_t styleLength = 0, length = 0;
        TextIndex start = 0;
        const UID style = strand->GetStyleUID(at, &styleLength);
        const AttributeBossListRef overrides = strand->GetOverrides(at, &start, &length);
        // The start given is that of the whole run, but the length counts from the index asked
        // about: in the run 11+3, index 12 gives start 11 and length 2. Both getters must report
        // the same length.
        return style != run.style || start != run.start || length != run.start + run.length - at || styleLength != length ||
               overrides != run.overrides;
    };
    const auto total = static_cast<TextIndex>(byUnit.size());
    for (TextIndex at = 0; at < total; ++at)
        if (differs(at)) return "at " + std::to_string(at);
    for (TextIndex at = total; at-- > 0;)
        if (differs(at)) return "backward at " + std::to_string(at);
    // Starts at 7 so that the 0 expected below can only come from the call, which has to set the
    // length even when there is no unit.
    int32_t length = 7;
    if (strand->GetStyleUID(total, &length) != kInvalidUID || length != 0) return "past the end";
    return "";
}

TEST_F(TextCommandsTest, RandomCommandsDoWhatAModelOfEveryUnitDoes) {
    TextBuilder b(db_);
    // Adds an owned object to each thread, so that random deletes can meet one on either side of
    // the border. This has to happen before the model and the first dump are taken.
    b.Own(story_, 2, kInlineBoss);
    b.Own(story_, 19, kTableFrameBoss);
    const std::vector<UID> styles = {one_, two_, strong_, b.RootCharacterStyle(), b.DefaultParagraphStyle()};
    const std::vector<InterfacePtr<IPMUnknown>> values = {
        RealAttr(kTextAttrPointSizeBoss, 8), RealAttr(kTextAttrPointSizeBoss, 14), ToggleAttr(kTextAttrUnderlineBoss, true),
        RealAttr(kTextAttrTrackingBoss, 2), EnumAttr(kTextAttrAlignmentBoss, 2)};
    const std::u16string alphabet = u"ab\r\uFFFC c";
    // The fixed seed makes a failing step repeatable with the same standard library. The engine's
    // numbers are set by the standard but the distribution's are not, so another library may run
    // other commands.
    std::mt19937 random(20240611);
    const auto pick = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    UnitModel model(db_, story_);
    const std::string first = Dump();
    // Held across every step, as a run walk would hold them.
    InterfacePtr<IAttributeStrand> paragraphs = Strand<IAttributeStrand>(story_, kParaAttrStrandBoss);
    InterfacePtr<IAttributeStrand> characters = Strand<IAttributeStrand>(story_, kCharAttrStrandBoss);
    // Asks the strand once before the first edit, so that it already has an answer that could go
    // stale.
    ASSERT_EQ(StrandAnswersDiffer(characters.get()), "");
    int32_t done = 0;
    for (int step = 0; step < 600; ++step) {
        const int32_t length = model.Length();
        // The range goes one beyond the valid indexes on both sides, and the count below can be
        // -1, so refused commands are part of the mix.
        const TextIndex at = pick(-1, length);
        const int32_t count = pick(-1, 6);
        std::u16string text;
        for (int32_t i = pick(0, 5); i > 0; --i) text += alphabet[static_cast<std::size_t>(pick(0, static_cast<int32_t>(alphabet.size()) - 1))];
        // One step in ten names the text strand, which holds no attributes and must be refused;
        // the rest divide evenly between the two attribute strands.
        const ClassID strand = pick(0, 9) == 0 ? kTextStrandBoss : pick(0, 1) ? kParaAttrStrandBoss : kCharAttrStrandBoss;
        const InterfacePtr<IPMUnknown>& value = values[static_cast<std::size_t>(pick(0, static_cast<int32_t>(values.size()) - 1))];
        const UID style = styles[static_cast<std::size_t>(pick(0, static_cast<int32_t>(styles.size()) - 1))];
        bool expect = false;
        ICommand* cmd = nullptr;
        switch (pick(0, 5)) {
            case 0:
                // The model decides first whether the command should succeed and changes itself
                // only then; the command is just built here and runs after the switch.
                expect = model.Insert(at, text);
                cmd = cmds_->InsertCmd(at, Units(text), 0);
                break;
            case 1:
                expect = model.Delete(at, count);
                cmd = cmds_->DeleteCmd(at, count, 0);
                break;
            case 2:
                expect = model.Replace(at, count, text);
                cmd = cmds_->ReplaceCmd(at, count, Units(text), 0, 1);
                break;
            case 3: {
                const AttributeBossList list = Attrs({value});
                // Applying to an empty range of the character strand changes no unit. The list
                // waits for the next insert at that index, which is why this case goes to Pending.
                expect = count == 0 && strand == kCharAttrStrandBoss
                             ? model.Pending(at, list)
                             : model.Attributes(at, count, strand,
                                                [&list](UID&, AttributeBossList& l) { l.ApplyAttributes(&list); });
                cmd = cmds_->ApplyAttributesCmd(at, count, List(list), strand);
                break;
            }
            case 4: {
                const bool all = pick(0, 2) == 0;
                const AttributeBossList list = Attrs({value});
                // With all set, a third of the time, every override goes, which the command is
                // told by a null list. Otherwise only the class in the list is cleared, whatever
                // its value.
                expect = model.Attributes(at, count, strand, [&list, all](UID&, AttributeBossList& l) {
                    if (all) l.ClearAllOverrides();
                    else l.ClearOverrides(&list);
                });
                cmd = cmds_->ClearOverridesCmd(at, count, all ? nullptr : List(list), strand);
                break;
            }
            default: {
                // The text strand is treated as a paragraph case here, which does no harm: the
                // model refuses that strand itself.
                const TextStyleKind kind = strand == kCharAttrStrandBoss ? kCharacterStyleKind : kParagraphStyleKind;
                const bool fits = TextStyles::IsStyle(db_, style, kind);
                // A style of the wrong kind ends the expression at fits, so the model stays
                // unchanged, as the refused command must leave the story.
                expect = fits && model.Attributes(at, count, strand, [style](UID& s, AttributeBossList&) { s = style; });
                cmd = cmds_->ApplyStyleCmd(at, count, style, strand, false, false, false);
                break;
            }
        }
        const ErrorCode result = Run(cmd);
        ASSERT_EQ(result == kSuccess, expect) << "step " << step;
        done += expect ? 1 : 0;
        // Compares the whole story after refused commands as well, so a failure that changed
        // something shows at the step where it happened.
        ASSERT_TRUE(UnitModel(db_, story_) == model) << "step " << step;
        ASSERT_EQ(Check(story_), "") << "step " << step;
        for (UID gone : model.Deleted()) ASSERT_FALSE(db_->IsValidUID(gone)) << "step " << step;
        ASSERT_EQ(StrandAnswersDiffer(paragraphs.get()), "") << "step " << step;
        ASSERT_EQ(StrandAnswersDiffer(characters.get()), "") << "step " << step;
    }
    // Guards the test itself: if nearly all the commands were refused, the comparisons would pass
    // without proving much.
    EXPECT_GT(done, 200) << "enough of them did something";
    const std::string last = Dump();
    // Undoes until no step is left. Only the character strand is asked on the way; the paragraph
    // strand is asked once at the end, so its remembered block dates from before the whole series
    // of undos.
    while (Undo(db_) == kSuccess) {
        ASSERT_EQ(StrandAnswersDiffer(characters.get()), "") << "undo";
    }
    EXPECT_EQ(Dump(), first) << "undone to the start";
    EXPECT_EQ(StrandAnswersDiffer(paragraphs.get()), "");
    while (Redo(db_) == kSuccess) {
        ASSERT_EQ(StrandAnswersDiffer(characters.get()), "") << "redo";
    }
    EXPECT_EQ(Dump(), last) << "and redone to the end";
    EXPECT_EQ(StrandAnswersDiffer(paragraphs.get()), "");
}

TEST_F(TextCommandsTest, DeleteStoryTakesTheStoryAndWhatItOwnsAndUndoBringsThemBack) {
    const std::string before = Dump();
    InterfacePtr<IStoryList> list(db_, db_->GetRootUID());
    const int32_t stories = list->GetStoryCount();
    InterfacePtr<IPageItemDeletion> deletion(db_, story_);
    ASSERT_TRUE(deletion);
    EXPECT_EQ(Run(deletion->CreateDeleteCmd(1)), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(story_));
    EXPECT_FALSE(db_->IsValidUID(inline_)) << "owned objects go with their story";
    // The list was fetched before the deletion and is asked again without being fetched anew, so
    // its count has to follow the command.
    EXPECT_EQ(list->GetStoryCount(), stories - 1);
    EXPECT_EQ(UndoNames(db_).back(), "Delete Story");
    ASSERT_EQ(Undo(db_), kSuccess);
    // The dump compares the whole state, so the undo has to restore the story's text, runs and
    // owned objects together, not just its entry in the list.
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Check(story_), "");
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(story_));
}

TEST_F(TextCommandsTest, DeleteStoryRefusesWhatIsNoStory) {
    const std::string before = Dump();
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteStoryCmdBoss));
    // A character style has a valid UID in the same database, so the command has to look at what
    // the object is and not only whether it exists.
    cmd->SetItemList(UIDList(UIDRef(db_, strong_)));
    EXPECT_EQ(ProcessCommand(cmd), kFailure);
    // The failed command's error is kept in a global code, so it is set back to success before the
    // test goes on.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_EQ(Dump(), before);
}

TEST_F(TextCommandsTest, DeleteStoryRefusesAStoryWithFrames) {
    DocumentBuilder b(db_);
    b.AddLayer("Layer 1");
    const UID spread = b.AddSpread(1);
    TextBuilder t(db_);
    // The frame brings its own story, which StoryOf then finds. The layer and the spread have to
    // exist first, since the frame is placed on the spread's layer.
    const UID frame = t.TextFrame(b.SpreadLayer(spread), PMRect(0, 0, 100, 100));
    const UID story = t.StoryOf(frame);
    const std::string before = Dump();
    InterfacePtr<IPageItemDeletion> deletion(db_, story);
    ASSERT_TRUE(deletion);
    // Making the command is allowed even for a story with frames; the refusal comes when it is
    // processed, and the dump must be the same afterwards.
    EXPECT_EQ(ProcessCommand(InterfacePtr<ICommand>(deletion->CreateDeleteCmd(1))), kFailure);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_EQ(Dump(), before);
}

}  // namespace
