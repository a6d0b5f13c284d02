// The script manager with the script test plug-in loaded as a module: gets, sets and calls
// routed through its dictionary to its providers, the script objects and the host's checks of
// them, the script utilities, and the same requests as JSON through HostFixture::Script, with
// the runner's input errors and its stop at the first failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/host_ids.h"
#include "host/core/session.h"
#include "host/layout/hierarchy.h"
#include "host/layout/page_item_data.h"
#include "host/script/script_manager.h"
#include "host/script/script_utils.h"
#include "host/testing/document_builder.h"
#include "host/testing/host_fixture.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"
#include "tests/plugins/script_plugin/script_plugin_ids.h"

namespace {

// Runs script requests through the script manager with a test plug-in supplying the properties and
// the method. The fixture loads the plug-in, starts the host and builds one document with frames,
// a group, a story and a table, which the tests address as script objects. The first tests call
// Run directly, mostly through Get and Set, and then read the stored state back. The later ones
// send JSON through Script and compare the printed lines and the exit status: 1 when a request
// failed, 2 when the input was refused before anything ran.
const std::filesystem::path kScriptPlugin =
    std::filesystem::path(VC_TEST_PLUGIN_DIR "-script") / "ScriptTestPlugin.so";

class ScriptManagerTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // The plug-in is loaded first and the host started after it, so the running host's
        // dictionary contains the plug-in's entries.
        ASSERT_EQ(LoadPlugin(kScriptPlugin).state, PluginState::kLoaded);
        StartHost();
        db_ = NewDocument("Doc");
        DocumentBuilder b(db_);
        b.AddLayer("Layer 1");
        spread_ = b.AddSpread(2);
        const UID layer = b.SpreadLayer(spread_);
        frame_ = b.AddFrame(layer, PMRect(10, 10, 110, 110));
        b.SetName(frame_, "Alpha");
        b.SetLabel(frame_, "first");
        // This frame gets a label but no name, so a test can name it and see undo bring back the
        // empty name. Its position beside the pages matters to the test that collects items by
        // page.
        second_ = b.AddFrame(layer, PMRect(700, 10, 800, 110));
        b.SetLabel(second_, "second");
        const UID m1 = b.AddFrame(layer, PMRect(10, 200, 50, 240));
        const UID m2 = b.AddFrame(layer, PMRect(60, 200, 100, 240));
        // The two small frames become members of the group. With the group itself and the two
        // frames above, the spread has five items.
        group_ = b.AddGroup(layer, {m1, m2});
        members_ = {m1, m2};
        story_ = TextBuilder(db_).Story(u"Hello, world");
        // Two rows of three columns, which is the grid that the cell ranges in the tests are
        // measured against.
        table_ = TableBuilder(db_).Table(story_, 0, 2, 3);
    }

    // Sends one get request to a single target. The returned data is searched for the entry with
    // the property's own ID, the last one winning if there are several. The whole request is
    // copied to out when the caller wants more than the value.
    ErrorCode Get(const ScriptObject& target, ScriptID property, ScriptData* value, ScriptRequest* out = nullptr) {
        ScriptRequest request(ScriptAccess::kGet, property);
        const ErrorCode result = GetScriptManager()->Run(&request, {target});
        // Cleared before the result is read, so a failed get leaves no value in the variable.
        // Several tests reuse one variable and would otherwise compare the answer of an earlier
        // call.
        value->Clear();
        for (const ScriptReturnData& r : request.GetReturnData())
            if (r.id == property) *value = r.value;
        if (out != nullptr) *out = request;
        return result;
    }
    ErrorCode Set(const ScriptObject& target, ScriptID property, const ScriptData& value, PMString* text = nullptr) {
        ScriptRequest request(ScriptAccess::kSet, property);
        // The new value travels as a parameter whose ID is that of the property itself.
        request.SetParameter(property, value);
        const ErrorCode result = GetScriptManager()->Run(&request, {target});
        if (text != nullptr) *text = request.GetErrorText();
        return result;
    }
    // Reads the name from the item's interface and not through a script request, so a check does
    // not depend on the code under test.
    PMString NameOf(UID item) {
        InterfacePtr<IPageItemName> name(db_, item, IPageItemName::kIID);
        return name->GetName();
    }
    static ScriptData Int16(int16_t n) {
        ScriptData v;
        v.SetInt16(n);
        return v;
    }
    static ScriptData Int32(int32_t n) {
        ScriptData v;
        v.SetInt32(n);
        return v;
    }
    static ScriptData Enum(ScriptID id) {
        ScriptData v;
        v.SetEnumeration(id);
        return v;
    }
    static ScriptData Text(const char16_t* s) {
        ScriptData v;
        v.SetString(s);
        return v;
    }

    IDataBase* db_ = nullptr;
    UID spread_, frame_, second_, group_, story_, table_;
    std::vector<UID> members_;
    // The null database makes these the application's preferences. The same class with db_ is a
    // different object, one whose workspace does not have them.
    const ScriptObject prefs_ = ScriptObject::Preferences(kTestPrefsObject, nullptr);
};

TEST_F(ScriptManagerTest, TheDictionaryIsTheLoadedPluginsAndGoesWithThem) {
    const ScriptDictionary& d = GetScriptManager()->GetDictionary();
    EXPECT_EQ(d.objectClasses.size(), 1u);
    EXPECT_EQ(d.properties.size(), 8u);  // the host's "contents" of text, then the plug-in's seven
    ASSERT_EQ(d.methods.size(), 1u);
    EXPECT_EQ(d.methods[0].parameters.size(), 2u);
    EXPECT_EQ(GetScriptManager()->GetParents(kTestPrefsObject), std::vector<ScriptID>{kScriptPreferencesClass});

    ScriptData value;
    // Shows that prefs_ works while the plug-in is loaded, so the refusal after the restart can
    // only come from the plug-in being gone.
    EXPECT_EQ(Get(prefs_, kTestValueProperty, &value), kSuccess);
    RestartHost();  // a host without the plug-in
    ASSERT_EQ(GetScriptManager()->GetDictionary().properties.size(), 1u);
    EXPECT_EQ(GetScriptManager()->GetDictionary().properties[0].id, kScriptContentsProperty);
    ScriptRequest request(ScriptAccess::kGet, kTestPrefsProperty);
    EXPECT_EQ(GetScriptManager()->Run(&request, {ScriptObject::Application()}), kScriptPropertyNotFoundError);
    EXPECT_EQ(request.GetErrorText().GetUTF8String(), "The object has no property \"tspf\".");
    // The preferences class is unknown now, so its object is none.
    EXPECT_EQ(CheckScriptObject(prefs_), kScriptObjectNotFoundError);
}

TEST_F(ScriptManagerTest, PreferencesObjectsComeFromTheirPropertyAndReachTheSessionsPreferences) {
    ScriptData value;
    // The same property is asked of two targets. The object it yields remembers which one: a null
    // database for the application, db_ for the document.
    ASSERT_EQ(Get(ScriptObject::Application(), kTestPrefsProperty, &value), kSuccess);
    ScriptObject object;
    ASSERT_EQ(value.GetObject(&object), kSuccess);
    EXPECT_EQ(object, prefs_);
    ASSERT_EQ(Get(ScriptObject::Document(db_), kTestPrefsProperty, &value), kSuccess);
    ASSERT_EQ(value.GetObject(&object), kSuccess);
    EXPECT_EQ(object, ScriptObject::Preferences(kTestPrefsObject, db_));
    // The property yields its object; it is not set.
    EXPECT_EQ(Set(ScriptObject::Application(), kTestPrefsProperty, Int32(1)), kScriptReadOnlyError);

    ASSERT_EQ(Set(prefs_, kTestValueProperty, Int16(12)), kSuccess);
    ASSERT_EQ(Set(prefs_, kTestValueProperty, Int32(-40)), kSuccess);  // an int32 in range
    ASSERT_EQ(Set(prefs_, kTestModeProperty, Enum(kTestModeSecond)), kSuccess);
    ASSERT_EQ(Get(prefs_, kTestValueProperty, &value), kSuccess);
    // The last set passed an int32, but the value comes back as an int16. The type of an answer is
    // the provider's choice, not that of the value that was set.
    EXPECT_EQ(value, Int16(-40));
    ASSERT_EQ(Get(prefs_, kTestModeProperty, &value), kSuccess);
    EXPECT_EQ(value, Enum(kTestModeSecond));
    // Looks past the script layer at the stored preferences, to prove that the set reached the
    // session's object and is not merely echoed by the get.
    InterfacePtr<IScriptUtils> utils(UtilsBoss::QueryUtils<IScriptUtils>());
    InterfacePtr<ITestScriptPrefs> stored(
        static_cast<ITestScriptPrefs*>(utils->QueryPreferences(prefs_, nullptr, ITestScriptPrefs::kIID)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetValue(), -40);

    // A document's workspace lacks the preferences: result 1, from the provider.
    const ScriptObject docPrefs = ScriptObject::Preferences(kTestPrefsObject, db_);
    // The object itself is valid, so the request gets as far as the provider and fails there.
    // Compare the objects refused with kScriptObjectNotFoundError, which never reach one.
    EXPECT_EQ(Get(docPrefs, kTestValueProperty, &value), kFailure);
    EXPECT_EQ(Set(docPrefs, kTestValueProperty, Int16(1)), kFailure);
    // A failed request reports through its result alone; the global error code stays clear, so it
    // cannot spoil a later command.
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(ScriptManagerTest, PluginsAreAskedToLeaveNewDocumentsAloneOnlyWhileTheHostSaysSo) {
    InterfacePtr<IScriptUtils> utils(UtilsBoss::QueryUtils<IScriptUtils>());
    ASSERT_TRUE(utils);
    // The setting is asked for afresh at each call: the same utils pointer sees it switched on and
    // off again.
    EXPECT_FALSE(utils->LeavesNewDocumentAlone());
    SetLeaveNewDocumentsAlone(true);
    EXPECT_TRUE(utils->LeavesNewDocumentAlone());
    SetLeaveNewDocumentsAlone(false);
    EXPECT_FALSE(utils->LeavesNewDocumentAlone());
}

TEST_F(ScriptManagerTest, BadValuesGetTheHostsErrorsAndChangeNothing) {
    // A known value other than 0, so that a bad set which wrote anything, even a zero, would show
    // up in the loop.
    ASSERT_EQ(Set(prefs_, kTestValueProperty, Int16(5)), kSuccess);
    // A value that was never set and one set to empty are different things: the first stands for
    // no parameter at all, the second is a parameter of the wrong type.
    ScriptData none;
    ScriptData empty;
    empty.SetEmpty();
    ScriptData real;
    real.SetDouble(5.0);
    struct Case {
        ScriptID property;
        ScriptData value;
        // When false, the parameter is left out of the request altogether, which is why the loop
        // calls Run itself and does not go through Set.
        bool given;
        ErrorCode result;
        const char* text;
    };
    // The wrong type and the bad value are kept apart. 40000 is an acceptable int32 but does not
    // fit the 16-bit property, and "tscc" is an enumeration but not one of the modes. The double
    // 5.0 is refused although it is whole.
    const Case cases[] = {
        {kTestValueProperty, none, false, kScriptMissingValueError, "No value was given for \"tsvl\"."},
        {kTestValueProperty, Text(u"5"), true, kScriptWrongTypeError, "The value of \"tsvl\" is of the wrong type."},
        {kTestValueProperty, real, true, kScriptWrongTypeError, "The value of \"tsvl\" is of the wrong type."},
        {kTestValueProperty, empty, true, kScriptWrongTypeError, "The value of \"tsvl\" is of the wrong type."},
        {kTestValueProperty, Int32(40000), true, kScriptInvalidValueError, "The value of \"tsvl\" is not valid."},
        {kTestModeProperty, Enum("tscc"_4cc), true, kScriptInvalidValueError, "The value of \"tsmd\" is not valid."},
        {kTestModeProperty, Int32(1), true, kScriptWrongTypeError, "The value of \"tsmd\" is of the wrong type."},
        {"tsxx"_4cc, Int32(1), true, kScriptPropertyNotFoundError, "The object has no property \"tsxx\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptRequest request(ScriptAccess::kSet, c.property);
        if (c.given) request.SetParameter(c.property, c.value);
        EXPECT_EQ(GetScriptManager()->Run(&request, {prefs_}), c.result);
        EXPECT_EQ(request.GetErrorCode(), c.result);
        EXPECT_EQ(request.GetErrorText().GetUTF8String(), c.text);
        ScriptData value;
        // Read after every case, including those aimed at the mode property, so the stored 5 has
        // to survive all of them.
        ASSERT_EQ(Get(prefs_, kTestValueProperty, &value), kSuccess);
        EXPECT_EQ(value, Int16(5));
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    }
}

TEST_F(ScriptManagerTest, ObjectsThatNameNothingAreRefusedBeforeAnyProvider) {
    struct Case {
        const char* what;
        ScriptObject object;
        ErrorCode result;
    };
    // Ranges exclude their end. The area 1, 2, 2, 3 is the single cell in row 1, column 2, while
    // 1, 1, 1, 2 covers no row and is refused. Text is treated differently: the empty range 3 to 3
    // is accepted, as an insertion point would be. A UID must also be of the right kind, so a
    // story is no page item and a frame is no story.
    const Case cases[] = {
        {"a frame", ScriptObject::PageItem(db_, frame_), kSuccess},
        {"a group", ScriptObject::PageItem(db_, group_), kSuccess},
        {"a spread", ScriptObject::PageItem(db_, spread_), kSuccess},
        {"a story as an item", ScriptObject::PageItem(db_, story_), kScriptObjectNotFoundError},
        {"UID 0", ScriptObject::PageItem(db_, kInvalidUID), kScriptObjectNotFoundError},
        {"a UID past the database", ScriptObject::PageItem(db_, UID(999999)), kScriptObjectNotFoundError},
        {"an item of no document", ScriptObject::PageItem(nullptr, frame_), kScriptObjectNotFoundError},
        {"the whole text", ScriptObject::Text(db_, story_, 0, 12), kSuccess},
        {"an empty range", ScriptObject::Text(db_, story_, 3, 3), kSuccess},
        {"a range past the end", ScriptObject::Text(db_, story_, 0, 100), kScriptObjectNotFoundError},
        {"a reversed range", ScriptObject::Text(db_, story_, 5, 2), kScriptObjectNotFoundError},
        {"a negative start", ScriptObject::Text(db_, story_, -1, 2), kScriptObjectNotFoundError},
        {"a frame as a story", ScriptObject::Text(db_, frame_, 0, 0), kScriptObjectNotFoundError},
        {"all cells", ScriptObject::Cells(db_, table_, GridArea{0, 0, 2, 3}), kSuccess},
        {"one cell", ScriptObject::Cells(db_, table_, GridArea{1, 2, 2, 3}), kSuccess},
        {"cells past the grid", ScriptObject::Cells(db_, table_, GridArea{0, 0, 3, 3}), kScriptObjectNotFoundError},
        {"no cells", ScriptObject::Cells(db_, table_, GridArea{1, 1, 1, 2}), kScriptObjectNotFoundError},
        {"a story as a table", ScriptObject::Cells(db_, story_, GridArea{0, 0, 1, 1}), kScriptObjectNotFoundError},
        {"unknown preferences", ScriptObject::Preferences("Zzzz"_4cc, nullptr), kScriptObjectNotFoundError},
        {"nothing", ScriptObject(), kScriptObjectNotFoundError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckScriptObject(c.object), c.result);
        // The valid objects are skipped because not all of them have the name property, so a get
        // would fail for reasons of its own.
        if (c.result == kSuccess) continue;
        ScriptData value;
        // The error names the object and not the property, even for text, which has no such
        // property. The object is therefore checked first.
        EXPECT_EQ(Get(c.object, kTestNameProperty, &value), kScriptObjectNotFoundError);
    }
    ScriptData value;
    // The length is the end less the start: 9 - 2 = 7.
    ASSERT_EQ(Get(ScriptObject::Text(db_, story_, 2, 9), kTestLengthProperty, &value), kSuccess);
    EXPECT_EQ(value, Int32(7));
    // Rows 0 to 2 and columns 1 to 3, ends excluded, make 2 times 2 cells.
    ASSERT_EQ(Get(ScriptObject::Cells(db_, table_, GridArea{0, 1, 2, 3}), kTestCellsProperty, &value), kSuccess);
    EXPECT_EQ(value, Int32(4));
    // Text has no name; read-only properties are not set.
    EXPECT_EQ(Get(ScriptObject::Text(db_, story_, 0, 1), kTestNameProperty, &value), kScriptPropertyNotFoundError);
    EXPECT_EQ(Set(ScriptObject::Text(db_, story_, 0, 1), kTestLengthProperty, Int32(1)), kScriptReadOnlyError);
}

TEST_F(ScriptManagerTest, ItemsAreFoundByNameOrLabelAndTheirPropertiesSetUndoably) {
    ScriptObject found;
    // Names and labels are separate keys. The first frame has the name "Alpha" and the label
    // "first", so looking for a name "first" fails below.
    ASSERT_EQ(FindPageItemByName(db_, PMString("Alpha"), &found), kSuccess);
    EXPECT_EQ(found, ScriptObject::PageItem(db_, frame_));
    ASSERT_EQ(FindPageItemByLabel(db_, PMString("second"), &found), kSuccess);
    EXPECT_EQ(found, ScriptObject::PageItem(db_, second_));
    EXPECT_EQ(FindPageItemByName(db_, PMString("first"), &found), kScriptObjectNotFoundError);  // a label
    EXPECT_EQ(FindPageItemByLabel(db_, PMString(""), &found), kSuccess);  // the first unlabelled item
    EXPECT_EQ(FindPageItemByName(nullptr, PMString("Alpha"), &found), kScriptObjectNotFoundError);

    // Building the document may already have left undo steps, so the test counts from here and not
    // from zero.
    const std::size_t steps = UndoNames(db_).size();
    ASSERT_EQ(Set(ScriptObject::PageItem(db_, second_), kTestNameProperty, Text(u"Beta")), kSuccess);
    EXPECT_EQ(NameOf(second_).GetUTF8String(), "Beta");
    EXPECT_EQ(UndoNames(db_).size(), steps + 1);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(NameOf(second_).GetUTF8String(), "");
    // A value of the wrong type is refused without leaving an undo step, which the unchanged count
    // below confirms.
    EXPECT_EQ(Set(ScriptObject::PageItem(db_, second_), kTestNameProperty, Int32(3)), kScriptWrongTypeError);
    EXPECT_EQ(UndoNames(db_).size(), steps);
}

TEST_F(ScriptManagerTest, MethodsTakeSeveralTargetsCheckRequiredParametersAndStopWhenAsked) {
    const ScriptObject frame = ScriptObject::PageItem(db_, frame_);
    const ScriptObject group = ScriptObject::PageItem(db_, group_);
    const ScriptObject spread = ScriptObject::PageItem(db_, spread_);

    // The required parameter is checked before the method runs. Its ID, "tspx", is the one named
    // in the error.
    ScriptRequest missing(ScriptAccess::kCall, kTestRenameMethod);
    EXPECT_EQ(GetScriptManager()->Run(&missing, {frame}), kScriptMissingValueError);
    EXPECT_EQ(missing.GetErrorText().GetUTF8String(), "No value was given for \"tspx\".");
    ScriptRequest unknown(ScriptAccess::kCall, "tsxx"_4cc);
    EXPECT_EQ(GetScriptManager()->Run(&unknown, {frame}), kScriptMethodNotFoundError);
    ScriptRequest onText(ScriptAccess::kCall, kTestRenameMethod);
    onText.SetParameter(kTestPrefixParameter, Text(u"x"));
    // The frame has this method but the text does not. One unsuitable target refuses the whole
    // call before any target is handled, so the frame keeps the name "Alpha".
    EXPECT_EQ(GetScriptManager()->Run(&onText, {frame, ScriptObject::Text(db_, story_, 0, 1)}),
              kScriptMethodNotFoundError);
    EXPECT_EQ(NameOf(frame_).GetUTF8String(), "Alpha");

    // A group stands for itself and its members (utils 11319).
    ScriptRequest rename(ScriptAccess::kCall, kTestRenameMethod);
    rename.SetParameter(kTestPrefixParameter, Text(u"g"));
    ASSERT_EQ(GetScriptManager()->Run(&rename, {frame, group}), kSuccess);
    // The call gives one answer for all its targets together. It is 4: one for the frame, and
    // three for the group with its two members.
    ASSERT_EQ(rename.GetReturnData().size(), 1u);
    EXPECT_EQ(rename.GetReturnData()[0].value, Int32(4));
    // The numbering starts again at 1 for each target. That is why the frame and the group are
    // both "g1", while the group's second member is "g3".
    EXPECT_EQ(NameOf(frame_).GetUTF8String(), "g1");
    EXPECT_EQ(NameOf(group_).GetUTF8String(), "g1");
    EXPECT_EQ(NameOf(members_[1]).GetUTF8String(), "g3");

    // Target 0 fails: without stop the second is still named, with it nothing is.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        ScriptRequest request(ScriptAccess::kCall, kTestRenameMethod);
        // Each pass has its own prefix, so a name shows which pass wrote it.
        request.SetParameter(kTestPrefixParameter, Text(stop ? u"s" : u"n"));
        // The parameter is the index, counted from 0, of the target that is to fail: the group,
        // which stands first in the list below.
        request.SetParameter(kTestFailParameter, Int32(0));
        request.SetStopAtFirstError(stop);
        // The error comes back in both passes. Going on to the next target does not turn a partly
        // failed call into a success.
        EXPECT_EQ(GetScriptManager()->Run(&request, {group, frame}), kScriptInvalidValueError);
        // The first pass names the frame "n1". The second stops at the group and never reaches the
        // frame, so "n1" must still stand; "s1" would mean that it had carried on.
        EXPECT_EQ(NameOf(frame_).GetUTF8String(), stop ? "n1" : "n1");
        EXPECT_EQ(NameOf(group_).GetUTF8String(), "g1");
    }

    // A spread's items are all of its items; a page's those that lie on it.
    UIDList onSpread(db_);
    InterfacePtr<IPageItemScriptUtils> collect(UtilsBoss::QueryUtils<IPageItemScriptUtils>());
    ASSERT_EQ(collect->CollectPageItems(spread, &onSpread), kSuccess);
    // The two frames, the group, and the group's two members, which are counted on their own as
    // well.
    EXPECT_EQ(onSpread.size(), 5u);
    std::size_t onPages = 0;
    for (UID page : DocumentBuilder(db_).Pages(spread_)) {
        UIDList items(db_);
        ASSERT_EQ(collect->CollectPageItems(ScriptObject::PageItem(db_, page), &items), kSuccess);
        onPages += items.size();
    }
    EXPECT_EQ(onPages, 4u);  // the second frame lies on the pasteboard, beside the pages
    UIDList none(db_);
    // Text is a valid target for other requests, but it has no page items to collect.
    EXPECT_EQ(collect->CollectPageItems(ScriptObject::Text(db_, story_, 0, 0), &none), kScriptObjectNotFoundError);
}

// The runner through HostFixture::Script: the same requests as JSON.
TEST_F(ScriptManagerTest, TheRunnerPrintsEachRequestAndStopsAtTheFirstFailure) {
    // The UIDs of the group, the story and the table are known only at run time, so the raw string
    // is broken up to splice them in. The requests build on each other: number 6 finds the frame
    // by the name that number 5 gave it, and number 2 reads what number 1 set.
    const ScriptRunOutcome run = Script(db_, R"([
        {"target": "application", "get": "tspf"},
        {"target": {"prefs": "Tspf"}, "set": "tsvl", "value": {"i16": 7}},
        {"target": {"prefs": "Tspf"}, "get": "tsvl"},
        {"target": {"prefs": "Tspf"}, "set": "tsmd", "value": {"enum": "tsbb"}},
        {"target": {"prefs": "Tspf"}, "get": "tsmd"},
        {"target": {"item": {"label": "second"}}, "set": "tsnm", "value": "Zweite"},
        {"target": {"item": {"name": "Zweite"}}, "get": "tsnm"},
        {"target": [{"item": {"name": "Alpha"}}, {"item": )" + std::to_string(group_.Get()) + R"(}],
         "call": "tsrn", "params": {"tspx": "p"}},
        {"target": {"text": {"story": )" + std::to_string(story_.Get()) + R"(, "start": 1, "end": 4}}, "get": "tsln"},
        {"target": {"cells": {"table": )" + std::to_string(table_.Get()) + R"(, "area": [0, 0, 2, 2]}}, "get": "tscl"},
        {"target": "document", "get": "tspf"},
        {"target": {"prefs": "Tspf", "of": "document"}, "get": "tsvl"},
        {"target": {"prefs": "Tspf"}, "set": "tsvl", "value": {"i16": 99}}
    ])");
    EXPECT_EQ(run.status, 1);
    // Thirteen requests go in but twelve lines come out. Number 11 asks for preferences that the
    // document does not have, which ends the run before number 12 could set 99.
    const std::vector<std::string> expected{
        R"([0] ok {"prefs":"Tspf"})",
        "[1] ok null",
        R"([2] ok {"i16":7})",
        "[3] ok null",
        R"([4] ok {"enum":"tsbb"})",
        "[5] ok null",
        R"([6] ok "Zweite")",
        "[7] ok 4",
        "[8] ok 3",
        "[9] ok 4",
        R"([10] ok {"of":"document","prefs":"Tspf"})",
        "[11] error 0x1 The operation failed.",
    };
    EXPECT_EQ(run.lines, expected);
    ScriptData value;
    ASSERT_EQ(Get(prefs_, kTestValueProperty, &value), kSuccess);
    EXPECT_EQ(value, Int16(7));  // the request after the failure did not run
    EXPECT_EQ(NameOf(second_).GetUTF8String(), "Zweite");
}

TEST_F(ScriptManagerTest, TheRunnerReportsObjectsThatNameNothingAndTheHostsErrors) {
    struct Case {
        std::string json;
        std::string line;
    };
    // These inputs are well formed, so they run and fail as request 0. The UID 4000000000 is
    // within the 32-bit range and merely names nothing. A plain 40000 is read as an int32 and
    // refused by the property, whereas an i16 that is too large is refused while the input is
    // read, as the next test shows.
    const Case cases[] = {
        {R"([{"target": {"item": {"name": "Nobody"}}, "get": "tsnm"}])",
         "[0] error 0xF000000C The object does not exist."},
        {R"([{"target": {"item": 4000000000}, "get": "tsnm"}])", "[0] error 0xF000000C The object does not exist."},
        {R"([{"target": {"prefs": "Tspf"}, "set": "tsvl", "value": "x"}])",
         "[0] error 0x770D The value of \"tsvl\" is of the wrong type."},
        {R"([{"target": {"prefs": "Tspf"}, "set": "tsvl", "value": 40000}])",
         "[0] error 0xF0000009 The value of \"tsvl\" is not valid."},
        {R"([{"target": {"prefs": "Tspf"}, "set": "tsmd", "value": {"enum": "nada"}}])",
         "[0] error 0xF0000009 The value of \"tsmd\" is not valid."},
        {R"([{"target": "application", "call": "tsrn"}])", "[0] error 0xF000000B The object has no method \"tsrn\"."},
        {R"([{"target": {"item": {"name": "Alpha"}}, "call": "tsrn"}])",
         "[0] error 0xF0000008 No value was given for \"tspx\"."},
        {R"([{"target": "application", "get": "tsnm"}])", "[0] error 0xF000000A The object has no property \"tsnm\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const ScriptRunOutcome run = Script(db_, c.json);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.lines, std::vector<std::string>{c.line});
    }
    // Without a document only the application's objects exist.
    const ScriptRunOutcome run = Script(nullptr, R"([{"target": {"prefs": "Tspf"}, "get": "tsvl"},
                                                    {"target": "document", "get": "tspf"}])");
    // The 0 also shows that none of the failed sets above changed the preferences. The run
    // continues to the second request because the first one succeeded, and stops there.
    EXPECT_EQ(run.lines, (std::vector<std::string>{R"([0] ok {"i16":0})", "[1] error 0xF000000C The object does not exist."}));
}

TEST_F(ScriptManagerTest, InputThatIsNoRequestFileIsRefusedWithItsOffsetAndNothingRuns) {
    struct Case {
        std::string json;
        std::string line;
    };
    // A good request to put in front of a faulty one. It would set the value to 3, so if requests
    // ran while the input was still being read, the check at the end of the loop would find 3 and
    // not 0. It is 65 bytes long: after the opening bracket, the comma and a space, the next
    // request starts at byte 68.
    const std::string set = R"({"target": {"prefs": "Tspf"}, "set": "tsvl", "value": {"i16": 3}})";
    // Each offset is where the faulty value starts, or where more input was expected.
    const Case cases[] = {
        {"", "input error at byte 0: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"{}", "input error at byte 0: the requests must be a JSON array"},
        {"[" + set + ", 7]", "input error at byte 68: a request must be a JSON object"},
        {"[" + set + ",", "input error at byte 67: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"[" + set + ", {\"get\": \"tsvl\"}]", "input error at byte 68: the request has no \"target\""},
        {"[" + set + ", {\"target\": \"application\", \"get\": \"tsv\"}]",
         "input error at byte 101: a script ID must be a string of four printable ASCII characters"},
        {"[" + set + ", {\"target\": \"app\", \"get\": \"tsvl\"}]",
         "input error at byte 79: a target string must be \"application\" or \"document\""},
        {R"([{"target": "application", "get": "tspf", "get": "tspf"}])",
         "input error at byte 42: the key \"get\" appears twice"},
        {R"([{"target": "application", "get": "tspf", "extra": 1}])", "input error at byte 51: unknown key \"extra\""},
        {R"([{"target": {"prefs": "Tspf"}, "set": "tsvl", "value": 2147483648}])",
         "input error at byte 55: a 32-bit integer is expected"},
        {R"([{"target": {"prefs": "Tspf"}, "set": "tsvl", "value": {"i16": 32768}}])",
         "input error at byte 63: a 16-bit integer is from -32768 to 32767"},
        {R"([{"target": {"prefs": "Tspf"}, "set": "tsvl", "value": null}])",
         "input error at byte 55: null is no script value (use {\"empty\": true})"},
        {R"([{"target": {"prefs": "Tspf"}, "set": "tsvl", "value": {"empty": false}}])",
         "input error at byte 65: \"empty\" must be true"},
        {R"([{"target": [], "call": "tsrn"}])", "input error at byte 12: the list of targets is empty"},
        {R"([{"target": {"cells": {"table": 1, "area": [0, 0, 1]}}, "get": "tscl"}])",
         "input error at byte 43: an area is [top, left, bottom, right]"},
        {R"([{"target": {"item": -1}, "get": "tsnm"}])",
         "input error at byte 21: a UID must be a whole number from 0 to 4294967295"},
        {R"([{"save": false}])", "input error at byte 10: \"save\" must be true"},
        {"[\"\xC3\x28\"]", "input error at byte 3: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"\xC3('"},
        {std::string(100, '[') + std::string(100, ']'), "input error at byte 64: nested deeper than 64 levels"},
    };
    // The offsets count bytes from 0. In the nesting case the first 64 brackets, at bytes 0 to 63,
    // are allowed and the one at byte 64 is too deep. In the ill-formed UTF-8 case the position is
    // that of the byte that fails to continue the sequence, not of the one that began it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const ScriptRunOutcome run = Script(db_, c.json);
        // Status 2 keeps refused input apart from a request that ran and failed, which gives 1.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.lines, std::vector<std::string>{c.line});
        ScriptData value;
        ASSERT_EQ(Get(prefs_, kTestValueProperty, &value), kSuccess);
        // The value is still the initial 0, so the whole input is read and checked before the
        // first request runs.
        EXPECT_EQ(value, Int16(0));
    }
}

TEST_F(ScriptManagerTest, ASaveRequestSavesAndNothingAfterAFailureIsSaved) {
    const std::filesystem::path file = Sandbox() / "doc.vcd";
    // Gives the document a file first, because a save request writes to the file the document
    // already has.
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    // The first save writes the name "Saved". The frame is then renamed "Lost" in memory only, the
    // request for "Nobody" fails, and the second save is not reached.
    const ScriptRunOutcome run = Script(db_, R"([
        {"target": {"item": {"name": "Alpha"}}, "set": "tsnm", "value": "Saved"},
        {"save": true},
        {"target": {"item": {"name": "Saved"}}, "set": "tsnm", "value": "Lost"},
        {"target": {"item": {"name": "Nobody"}}, "set": "tsnm", "value": "x"},
        {"save": true}
    ])");
    EXPECT_EQ(run.status, 1);
    // Four lines for five requests: the failing one is still reported, the save after it is not.
    EXPECT_EQ(run.lines.size(), 4u);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    // The document is read again from its file, so what follows tests the saved state and not the
    // one in memory. db_ must point to the new database because NameOf reads through it; the frame
    // is found there under its old UID.
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(NameOf(frame_).GetUTF8String(), "Saved");
    // A document without a file cannot be saved.
    IDataBase* fresh = NewDocument("Fresh");
    const ScriptRunOutcome unsaved = Script(fresh, R"([{"save": true}])");
    EXPECT_EQ(unsaved.status, 1);
    ASSERT_EQ(unsaved.lines.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the line. The rest is left open, and is printed if the check fails.
    EXPECT_EQ(unsaved.lines[0].rfind("[0] error 0xF0000004", 0), 0u) << unsaved.lines[0];
}

}  // namespace
