// What scripts see of links, descriptor sets and link markers: the link list of frames and text
// read and written, the link-active flag, a document's descriptor set, the marker preferences,
// bad values refused with nothing changed, and every change undone as one step.
#include "datalink/plugin/script_providers.h"

#include <gtest/gtest.h>

#include "datalink/shared/link_marker_prefs.h"
#include "host/core/session.h"
#include "host/script/script_manager.h"
#include "host/testing/command_recorder.h"
#include "tests/datalink/plugin/script_test_fixture.h"

namespace {

// Drives the script properties through printed JSON requests and checks each outcome on several
// levels: the answer text, the stored tag or preference, and the list of undo names. The fixture
// supplies one linked frame, one unlinked frame and a story with one linked word, and the tests go
// back to that state with Undo where later checks depend on it. Refusals are judged by their error
// code and by the undo list staying the same. The last test needs no document and checks the text
// cutting functions directly.
class ScriptProvidersTest : public ScriptTestFixture {
protected:
    std::string Link(UID item) { return Run(Get(Item(item), "zvdl")); }
};

// The fixture's B2 link as a get prints it, and the state every undo in the frame test must bring
// back. Eleven entries: descriptor, key, field, an enum, the subfield number, the placement, the
// price style and four flags.
constexpr char kLinkedB2[] =
    "ok [\"cat.txt\",\"B2\",\"Name\",{\"enum\":\"kflk\"},{\"i16\":0},{\"enum\":\"ppis\"},\"\",false,false,true,true]";

TEST_F(ScriptProvidersTest, FrameLinksAreSetReadAndUndone) {
    struct Case {
        const char* what;
        std::string value;
        std::string after;  // the get of "zvdl" afterwards
    };
    // Omitted entries are filled from the fixture's descriptor: Price[P"Retail"] supplies the
    // style and sets the first flag, Desc[U] sets the second flag and clears the third. In the
    // Name#3 case the spaces around A1 are dropped, 4 reads back as kfct, 7 as ppfh, and the 3
    // from the name fills the subfield although Dflt was passed. For other.txt no split takes
    // place and the subfield stays 0.
    const Case cases[] = {
        {"nada clears", "{\"enum\": \"nada\"}", "ok null"},
        {"an empty first item clears", "[\"\", \"x\", \"y\"]", "ok null"},
        {"the empty value clears", "{\"empty\": true}", "ok null"},
        {"three items take the field's price style and flags", "[\"cat.txt\", \"A1\", \"Price\"]",
         "ok [\"cat.txt\",\"A1\",\"Price\",{\"enum\":\"kflk\"},{\"i16\":0},{\"enum\":\"ppis\"},\"Retail\",true,false,"
         "true,true]"},
        {"a tagged field gives its t and u bits", "[\"cat.txt\", \"A1\", \"Desc\"]",
         "ok [\"cat.txt\",\"A1\",\"Desc\",{\"enum\":\"kflk\"},{\"i16\":0},{\"enum\":\"ppis\"},\"\",false,true,false,"
         "true]"},
        {"Dflt placement is placement 1; Dflt name the current descriptor",
         "[{\"enum\": \"Dflt\"}, \"A1\", \"Name\", {\"enum\": \"kftb\"}, {\"i16\": 2}, {\"enum\": \"Dflt\"}]",
         "ok [\"cat.txt\",\"A1\",\"Name\",{\"enum\":\"kftb\"},{\"i16\":2},{\"enum\":\"Dflt\"},\"\",false,false,true,"
         "true]"},
        {"Name#n splits into field and subfield; flags given",
         "[\"cat.txt\", \" A1 \", \"Name#3\", 4, {\"enum\": \"Dflt\"}, 7, \"Own\", true, true, false, false]",
         "ok [\"cat.txt\",\"A1\",\"Name\",{\"enum\":\"kfct\"},{\"i16\":3},{\"enum\":\"ppfh\"},\"Own\",true,true,false,"
         "false]"},
        {"a field the descriptor lacks keeps its whole name", "[\"other.txt\", \"A1\", \"Name#3\"]",
         "ok [\"other.txt\",\"A1\",\"Name#3\",{\"enum\":\"kflk\"},{\"i16\":0},{\"enum\":\"ppis\"},\"\",false,false,"
         "true,true]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> before = UndoNames(db_);
        EXPECT_EQ(Run(Set(Item(linkedBox_), "zvdl", c.value)), "ok null");
        EXPECT_EQ(Link(linkedBox_), c.after);
        // Exactly one more name: a link set must be a single undo step, however many values it
        // writes.
        EXPECT_EQ(UndoNames(db_).size(), before.size() + 1);
        // Fatal on failure, because the next case relies on starting from the B2 link again.
        ASSERT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(Link(linkedBox_), kLinkedB2);
        EXPECT_EQ(UndoNames(db_), before);
    }
}

TEST_F(ScriptProvidersTest, LinkActiveFlagOfFramesAndText) {
    EXPECT_EQ(Run(Get(Item(linkedBox_), "zvcv")), "ok true");
    EXPECT_EQ(Run(Set(Item(linkedBox_), "zvcv", "false")), "ok null");
    EXPECT_EQ(Run(Get(Item(linkedBox_), "zvcv")), "ok false");
    // The script value is the inverse of the stored bit: active = false sets the inactive flag,
    // and the undo clears it.
    EXPECT_EQ(ItemTag(linkedBox_).flags & kTagFlagInactive, kTagFlagInactive);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(ItemTag(linkedBox_).flags & kTagFlagInactive, 0);

    // An unlinked frame has nothing to make active: the script is told, and nothing changes.
    const std::vector<std::string> before = UndoNames(db_);
    EXPECT_EQ(Run(Get(Item(plainBox_), "zvcv")), "ok null");
    EXPECT_EQ(CodeOf(Run(Set(Item(plainBox_), "zvcv", "true"))), "0x43A0B");
    // This frame does have a link, so the refusal is about the value: the number 1 is not taken as
    // true.
    EXPECT_EQ(CodeOf(Run(Set(Item(linkedBox_), "zvcv", "1"))), "0x770D");
    // One comparison covers both refusals above, since neither may leave an undo step.
    EXPECT_EQ(UndoNames(db_), before);
    EXPECT_FALSE(IsTagSet(ItemTag(plainBox_)));

    // Text: the linked word, and a range over linked and unlinked text.
    EXPECT_EQ(Run(Get(TextTarget(1, 4), "zvcv")), "ok true");
    EXPECT_EQ(Run(Set(TextTarget(1, 4), "zvcv", "false")), "ok null");
    EXPECT_EQ(Run(Get(TextTarget(1, 4), "zvcv")), "ok false");
    // In "[old] [kept]" offsets 1 to 4 are "old" and 7 to 11 are "kept", so 0 to 8 mixes the
    // linked word with unlinked brackets, a space and the "k".
    EXPECT_EQ(Run(Get(TextTarget(0, 8), "zvcv")), "ok null");
    // Mixed text refuses the flag with its own code, while wholly unlinked text answers the same
    // code as an unlinked frame.
    EXPECT_EQ(CodeOf(Run(Set(TextTarget(0, 8), "zvcv", "true"))), "0x201");
    EXPECT_EQ(CodeOf(Run(Set(TextTarget(7, 11), "zvcv", "true"))), "0x43A0B");
}

TEST_F(ScriptProvidersTest, TextLinksAreReadSetAndCleared) {
    EXPECT_EQ(Run(Get(TextTarget(1, 4), "zvdl")),
              "ok [\"cat.txt\",\"A1\",\"Name\",{\"enum\":\"kflk\"},{\"i16\":0},{\"enum\":\"ppis\"},\"\",false,false,"
              "true,true]");
    // A range over two different links (one of them none) has no single value.
    EXPECT_EQ(Run(Get(TextTarget(0, 8), "zvdl")), "ok null");
    // Wholly unlinked text answers null as well, so a script cannot tell it from mixed text by
    // this value.
    EXPECT_EQ(Run(Get(TextTarget(7, 11), "zvdl")), "ok null");

    // A set goes ahead over mixed text: the whole range takes the new link, in one step.
    const std::vector<std::string> before = UndoNames(db_);
    EXPECT_EQ(Run(Set(TextTarget(0, 8), "zvdl", "[\"cat.txt\", \"B2\", \"Price\"]")), "ok null");
    EXPECT_EQ(Run(Get(TextTarget(0, 8), "zvdl")),
              "ok [\"cat.txt\",\"B2\",\"Price\",{\"enum\":\"kflk\"},{\"i16\":0},{\"enum\":\"ppis\"},\"Retail\",true,"
              "false,true,true]");
    EXPECT_EQ(UndoNames(db_).size(), before.size() + 1);
    // Clearing also works on the whole range and makes a second undo step, which is why two undos
    // follow.
    EXPECT_EQ(Run(Set(TextTarget(0, 8), "zvdl", "{\"enum\": \"nada\"}")), "ok null");
    EXPECT_EQ(Run(Get(TextTarget(1, 4), "zvdl")), "ok null");
    ASSERT_EQ(Undo(db_), kSuccess);
    ASSERT_EQ(Undo(db_), kSuccess);
    // The original link is back on "old" with its own key A1, not the B2 that the first set spread
    // over the range.
    EXPECT_EQ(Run(Get(TextTarget(1, 4), "zvdl")),
              "ok [\"cat.txt\",\"A1\",\"Name\",{\"enum\":\"kflk\"},{\"i16\":0},{\"enum\":\"ppis\"},\"\",false,false,"
              "true,true]");
    EXPECT_EQ(UndoNames(db_), before);
}

TEST_F(ScriptProvidersTest, BadLinkValuesAreRefusedAndChangeNothing) {
    // 254 letters, a pair of two units and 44 letters make 300 units. A cut after 255 units would
    // fall between the two halves of the pair.
    const std::string key300 = std::string(254, 'k') + "\\ud83d\\ude00" + std::string(44, 'k');
    struct Case {
        std::string value;
        const char* code;
    };
    // The code depends on the position of the bad entry and on what is wrong with it. In the
    // fourth entry the string "kflk" has the wrong type and gives 0x43A0C, while the number 7 is
    // out of range and gives 0xF0000009. 40000 exceeds the int16 maximum of 32767 and shares the
    // code of a string there. A twelfth entry is accepted, and an overlong key is cut rather than
    // refused.
    const Case cases[] = {
        {"\"cat.txt\"", "0x770D"},
        {"5", "0x770D"},
        {"{\"enum\": \"zzzz\"}", "0x770D"},
        {"[]", "0x43A0E"},
        {"[7, \"A1\", \"Name\"]", "0x43A0E"},
        {"[\"cat.txt\"]", "0x43A0F"},
        {"[\"cat.txt\", \"\", \"Name\"]", "0x43A10"},
        {"[\"cat.txt\", \"\", \"Name\", {\"enum\": \"kflk\"}]", "0x43A0F"},
        {"[\"cat.txt\", \"A1\"]", "0x43A12"},
        {"[\"cat.txt\", \"A1\", \"\"]", "0x43A12"},
        {"[\"cat.txt\", \"A1\", 3]", "0x43A12"},
        {"[\"cat.txt\", \"A1\", \"Name\", 7]", "0xF0000009"},
        {"[\"cat.txt\", \"A1\", \"Name\", -1]", "0xF0000009"},
        {"[\"cat.txt\", \"A1\", \"Name\", {\"enum\": \"kfxx\"}]", "0xF0000009"},
        {"[\"cat.txt\", \"A1\", \"Name\", \"kflk\"]", "0x43A0C"},
        {"[\"cat.txt\", \"A1\", \"Name\", 0, \"3\"]", "0x43A13"},
        {"[\"cat.txt\", \"A1\", \"Name\", 0, 40000]", "0x43A13"},
        {"[\"cat.txt\", \"A1\", \"Name\", 0, 0, 8]", "0xF0000009"},
        {"[\"cat.txt\", \"A1\", \"Name\", 0, 0, {\"enum\": \"zzzz\"}]", "0xF0000009"},
        {"[\"cat.txt\", \"A1\", \"Name\", 0, 0, 1.5]", "0x43A0D"},
        {"[\"cat.txt\", \"A1\", \"Name\", 0, 0, 0, 5]", "0x43A14"},
        {"[\"cat.txt\", \"A1\", \"Name\", 0, 0, 0, \"\", \"true\"]", "0x43A15"},
        {"[\"cat.txt\", \"A1\", \"Name\", 0, 0, 0, \"\", true, 1]", "0x43A16"},
        {"[\"cat.txt\", \"A1\", \"Name\", 0, 0, 0, \"\", true, true, \"no\"]", "0x43A17"},
        {"[\"cat.txt\", \"A1\", \"Name\", 0, 0, 0, \"\", true, true, true, 0]", "0x43A18"},
        {"[\"cat.txt\", \"A1\", \"Name\", 0, 0, 0, \"\", true, true, true, true, 1]", "ok"},
        {"[\"cat.txt\", \"" + key300 + "\", \"Name\"]", "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::vector<std::string> before = UndoNames(db_);
        // The raw tag is kept so that a refusal can be checked byte by byte, beyond what a get
        // would print.
        const plom_multitag tag = ItemTag(linkedBox_);
        EXPECT_EQ(CodeOf(Run(Set(Item(linkedBox_), "zvdl", c.value))), c.code);
        if (std::string(c.code) != "ok") {
            EXPECT_TRUE(SameTagBytes(ItemTag(linkedBox_), tag));
            EXPECT_EQ(UndoNames(db_), before);
            continue;
        }
        // Accepted values did change the frame; undoing them gives the next case the same starting
        // link.
        ASSERT_EQ(Undo(db_), kSuccess);
    }
    // A key of 300 units with a surrogate pair across unit 255 keeps 254 units: the pair goes
    // whole, never half.
    ASSERT_EQ(CodeOf(Run(Set(Item(linkedBox_), "zvdl", "[\"cat.txt\", \"" + key300 + "\", \"Name\"]"))), "ok");
    const plom_multitag tag = ItemTag(linkedBox_);
    // The length runs up to the terminator, so 254 shows that no lone half of the pair was stored
    // at index 254.
    EXPECT_EQ(std::char_traits<char16_t>::length(tag.key), 254u);
    EXPECT_EQ(tag.key[253], u'k');
}

TEST_F(ScriptProvidersTest, DocumentDescriptorSetRoundTripsAndRefusesBadValues) {
    EXPECT_EQ(Run(Get("\"document\"", "zvds")), "ok null");
    EXPECT_EQ(Run(Set("\"document\"", "zvds", "\"Catalog Set\"")), "ok null");
    EXPECT_EQ(Run(Get("\"document\"", "zvds")), "ok \"Catalog Set\"");
    const std::vector<std::string> before = UndoNames(db_);
    EXPECT_EQ(CodeOf(Run(Set("\"document\"", "zvds", "5"))), "0x770D");
    // The Set helper always writes a value, so a request without one has to be built by hand and
    // run on the script manager directly.
    ScriptRequest missing(ScriptAccess::kSet, kDDSetProperty);
    EXPECT_EQ(GetScriptManager()->Run(&missing, {ScriptObject::Document(db_)}), kScriptMissingValueError);
    EXPECT_EQ(UndoNames(db_), before);
    // A single undo must reach the state without a set, which also shows that the two refusals
    // added no step of their own.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Run(Get("\"document\"", "zvds")), "ok null");
}

TEST_F(ScriptProvidersTest, MarkerPreferencesChangeOnlyWhenTheValueDiffers) {
    const std::string prefs = "{\"prefs\": \"Zvpf\"}";
    InterfacePtr<ILinkMarkerPrefs> session(GetSessionWorkspaceRef(), ILinkMarkerPrefs::kIID);
    ASSERT_TRUE(session);
    // The starting value is read rather than assumed, and the test then sets its opposite, so it
    // works from either state.
    const int16_t shown = session->GetShown();
    const std::string shownText = shown != 0 ? "true" : "false";
    EXPECT_EQ(Run(Get(prefs, "zvms")), "ok " + shownText);

    // The same value processes no command; another does, once.
    CommandRecorder commands;
    // Counts only the marker preference command, so other commands that get recorded do not
    // disturb the numbers. The count is cumulative over the whole test.
    const auto markerCommands = [&] {
        std::size_t n = 0;
        for (ClassID cls : commands.Classes()) n += cls == kSetLinkMarkerPrefsCmdBoss ? 1 : 0;
        return n;
    };
    EXPECT_EQ(Run(Set(prefs, "zvms", shownText)), "ok null");
    EXPECT_EQ(markerCommands(), 0u);
    EXPECT_EQ(Run(Set(prefs, "zvms", shown != 0 ? "false" : "true")), "ok null");
    EXPECT_EQ(session->GetShown() != 0, shown == 0);
    EXPECT_EQ(markerCommands(), 1u);

    EXPECT_EQ(Run(Set(prefs, "zvmc", "[10, 20, 30]")), "ok null");
    // The colour is packed with red in the high byte: 10, 20, 30 are 0x0A, 0x14, 0x1E and give
    // 0x0A141E.
    EXPECT_EQ(session->GetColor(), 0x0A141E);
    EXPECT_EQ(Run(Get(prefs, "zvmc")), "ok [10,20,30]");
    EXPECT_EQ(Run(Set(prefs, "zvmc", "[10, 20, 30]")), "ok null");
    // Two in total: one for the shown flag and one for the first colour. Setting the same colour
    // again added none.
    EXPECT_EQ(markerCommands(), 2u);
    // Out of range, or a colour no swatch gives: refused, the colour kept.
    EXPECT_EQ(CodeOf(Run(Set(prefs, "zvmc", "[300, 0, 0]"))), "0xF0000009");
    EXPECT_EQ(CodeOf(Run(Set(prefs, "zvmc", "[-1, 0, 0]"))), "0xF0000009");
    EXPECT_EQ(CodeOf(Run(Set(prefs, "zvmc", "\"No Such Swatch\""))), "0xF0000009");
    EXPECT_EQ(session->GetColor(), 0x0A141E);

    // A document's preferences object has no marker preferences.
    EXPECT_EQ(CodeOf(Run(Get("{\"prefs\": \"Zvpf\", \"of\": \"document\"}", "zvms"))), "0x1");
}

TEST(LinkListCutTest, CutsNeverSplitAPair) {
    const std::u16string pair = u"\U0001F600";
    struct Case {
        std::u16string text;
        std::size_t units;
        std::size_t kept;
    };
    // A limit that falls inside a pair drops the whole pair. "ab" plus the pair is 4 units: a
    // limit of 3 keeps 2, a limit of 4 keeps everything. The pair alone with a limit of 1 keeps
    // nothing.
    const Case cases[] = {
        {u"abc", 5, 3},
        {u"abc", 2, 2},
        {u"ab" + pair, 3, 2},
        {u"ab" + pair, 4, 4},
        {u"a" + pair + u"b", 2, 1},
        {pair, 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CutOnCodePoints(c.text, c.units).size(), c.kept);
    char16_t buffer[4];
    // The size of 4 includes the terminator, which leaves room for 3 units. The third would be
    // half of the pair, so 2 are copied and the zero lands at index 2.
    EXPECT_EQ(CopyOnCodePoints(buffer, 4, u"ab" + pair), 2u);
    EXPECT_EQ(buffer[2], 0);
}

}  // namespace
