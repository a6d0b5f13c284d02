// The session log: a whole session against a golden text, the rules of entries, summaries and
// top messages, parameter rendering and substitution, the dropped levels, and ShortenMiddle.
//
// The entries logged are taken from the core plug-in's lists by number, as the log knows them,
// for the shapes of their texts and parameters: the log knows nothing of the units that log
// them, and this test logs them itself.
#include "framework/log/message_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datalink/resources/string_lists.h"
#include "framework/base/mac_status.h"
#include "framework/files/resource_strings.h"
#include "framework/log/log_host.h"
#include "framework/text/string_bridges.h"
#include "host/core/string_table.h"

namespace {

// A page item as the test host sees it: the page of the item, and the page of the frame that
// shows its text from index 0 on (empty: on no page).
struct FakeItem {
    // GetPageName hands this out for a negative text index and also when textPage is empty. An
    // item {"2", "4"} is therefore on page 2 for index -1 and on page 4 for index 0 or above.
    std::u16string itemPage;
    std::u16string textPage;
};

// Only the address matters: the log passes it along as an opaque reference and TestLogHost casts
// it back to FakeItem. The item has to stay alive while messages about it are logged.
const K2ZuPageItemRef* Ref(const FakeItem& item) { return reinterpret_cast<const K2ZuPageItemRef*>(&item); }

class TestLogHost : public IZuLogHost {
public:
    std::u16string frontDocument;  // empty: no front document

    // The name is assigned even when the result is false, so a caller gets an empty text together
    // with the refusal.
    bool GetFrontDocumentName(ustring& name) override {
        name = frontDocument;
        return !frontDocument.empty();
    }
    // A false result means the item is on no page. The log then leaves the location out of the
    // entry, as the case "an item on no page" in the Entries test shows.
    bool GetPageName(const K2ZuPageItemRef& item, int32_t textIndex, ustring& name) override {
        const auto& fake = reinterpret_cast<const FakeItem&>(item);
        name = textIndex < 0 || fake.textPage.empty() ? fake.itemPage : fake.textPage;
        return !name.empty();
    }
    // A fixed time keeps the start and end lines of a session the same in each run, which the
    // golden text depends on. The clock's own format is checked in WithoutAHost.
    void GetDateTimeText(ustring& text) override { text = u"3/1/2024 12:30:00 PM"; }
};

// One call of the log's callback. The entry is copied into a string of its own, so it can be
// compared after the log has gone on to another message; the item is kept as an address only.
struct Call {
    std::u16string entry;
    int32_t level;
    const K2ZuPageItemRef* item;
    int32_t textIndex, value;
};
// Global because the callback is a plain function with no context argument through which a fixture
// could be reached. SetUp empties it so that the calls of one test do not leak into the next.
std::vector<Call> gCalls;

void Record(const char16_t* entry, int32_t level, const K2ZuPageItemRef* item, int32_t textIndex, int32_t value) {
    gCalls.push_back({entry, level, item, textIndex, value});
}

class MessageLogTest : public ::testing::Test {
protected:
    // The order matters: the module's resources are registered before it is named as the source of
    // string lists, and the lists are chosen after that. The host is set and gCalls emptied before
    // the log exists, so the first recorded call belongs to the test.
    void SetUp() override {
        module_ = ModuleOf(reinterpret_cast<const void*>(&CoreStringListResources));
        ASSERT_NE(module_, nullptr);
        resources_.id = PluginID(0x7E301);
        resources_.name = "message log test";
        resources_.moduleResources = CoreStringListResources();
        // The registration is given the address of resources_, which is why that is a member and
        // not a local of SetUp: it has to last until TearDown unregisters the module.
        RegisterModuleResources(module_, &resources_);
        SetMacResourceSource(module_, kStringListResourceType);
        EXPECT_EQ(SetLogStringLists(kLogTextsStringList, kMessagesStringList), 1);
        SetLogHost(&host_);
        gCalls.clear();
        log_ = NewMessageLog(&Record);
        ASSERT_NE(log_, nullptr);
    }
    // Undoes SetUp in reverse. The log goes while its host is still set, and the global pointers
    // to host_ and to the module's resources are dropped before the fixture that owns resources_
    // and host_ is destroyed.
    void TearDown() override {
        DisposeMessageLog(log_);
        SetLogHost(nullptr);
        SetMacResourceSource(nullptr, 0);
        UnregisterModuleResources(module_);
    }

    // The entry of one message logged alone in a session, and the session's text.
    std::u16string LogOne(LogSeverity level, const FakeItem* item, int32_t textIndex, LogMessageID message,
                          const char* signature, const std::vector<ZuLogArgument>& arguments) {
        // Minimum 0 lets the levels 0 to 5 through. Sessions pile up in the log text when a test
        // calls this repeatedly, so the result is read from the entry buffer, which still holds
        // the message after the session has ended.
        BeginLogSession(log_, 1, 0);
        LogMessageArguments(log_, level, item ? Ref(*item) : nullptr, textIndex, 0, message, signature,
                            arguments.data(), arguments.size());
        ustring out;
        EndLogSession(log_, &out);
        return log_->entry;
    }

    ModuleHandle module_ = nullptr;
    PluginResources resources_;
    TestLogHost host_;
    ZuMessageLog* log_ = nullptr;
};

std::u16string Repeat(char16_t unit, std::size_t count) { return std::u16string(count, unit); }

// Three sessions on one log, written out as the golden text: the log text's CRs are line
// breaks there, and each session's out text follows a line "=== name".
TEST_F(MessageLogTest, GoldenSession) {
    // The three items cover the answers of GetPageName: one page for any index, a page that
    // depends on the index, and no page at all.
    const FakeItem onPage3{u"3", u""};
    const FakeItem storyOnPage4{u"2", u"4"};
    const FakeItem onNoPage{u"", u""};
    // The lengths sit around the limit of 255 units for a parameter: 255 is the longest that is
    // kept whole, 256 is one too many, and 300 is well past it. The Parameters test shows what
    // each letter does with them.
    const std::u16string long300 = Repeat(u'L', 300), long256 = Repeat(u'M', 256), exactly255 = Repeat(u'N', 255);
    const ustring map(u"Spring"), tooLong(long256);
    std::string golden;
    // Works on a copy of the out text, since the caller's string is compared again in session 2
    // and must keep its CRs.
    const auto record = [&golden](const char* name, const ustring& out) {
        std::u16string text = out;
        std::replace(text.begin(), text.end(), u'\r', u'\n');
        golden += std::string("=== ") + name + "\n" + ToUtf8(text) + "\n";
    };

    // Session 1: every level, locations, long parameters under each letter.
    host_.frontDocument = u"Catalog Spring.indd";
    ustring out(u"untouched");
    BeginLogSession(log_, 2, 0);
    LogMessage(log_, kLogInformational, nullptr, -1, 0, 13, "");
    // Each letter of the signature takes the next argument. The view is given a length of 5, so
    // "K-100" is logged and " extra" is not.
    LogMessage(log_, kLogWarning, Ref(onPage3), -1, 0, 38, "stvud", u"Prices", map,
               ZuUnitsView{u"K-100 extra", 5}, u"Price", 2);
    LogMessage(log_, kLogError, Ref(storyOnPage4), 12, 0, 120, "STVU", u"K-200", ustring(u"Picture"),
               ZuUnitsView{u"0", 1}, long300.c_str());
    LogMessage(log_, kLogWarning, nullptr, -1, 0, 26, "st", long300.c_str(), tooLong);
    // The x takes the argument 1 and leaves its parameter empty, so the letters after it still
    // line up with their arguments. The view of 300 units becomes empty, while the one of 255 is
    // kept.
    LogMessage(log_, kLogWarning, nullptr, -1, 0, 33, "vxVsd", ZuUnitsView{long300.data(), 300}, 1,
               ZuUnitsView{exactly255.data(), 255}, u"K-300", -42);
    LogMessage(log_, kLogDetail, nullptr, -1, 0, 122, "dssu", 7, u"Name", u"Price", u"12.50");
    LogMessage(log_, 0, nullptr, -1, 0, 1, "");
    LogMessage(log_, kLogFatalError, Ref(onNoPage), 0, 0, 29, "");
    LogMessage(log_, kLogError, nullptr, -1, 0, 42, "sssssds", u"DD", u"Map", u"K-400", u"Stock", u"0", 17,
               u"timeout");
    // These three levels lie outside 0 to 5 and must leave no line in the golden text.
    LogMessage(log_, 6, nullptr, -1, 0, 13, "");
    LogMessage(log_, -1, nullptr, -1, 0, 13, "");
    LogMessage(log_, INT_MAX, nullptr, -1, 0, 13, "");
    // Three parameters of 255 units make a message of 511 units, too long to follow "Error: ".
    LogMessage(log_, kLogError, nullptr, -1, 0, 122, "dsss", 0, exactly255.c_str(), exactly255.c_str(),
               exactly255.c_str());
    EndLogSession(log_, &out);
    record("Update document from data", out);

    // Session 2: nothing of level 1 or more, so the out text is left alone.
    const ustring before = out;
    // The minimum of 3 also shuts out the levels 2, 1 and 0 logged here, so the session ends with
    // all its counters at zero.
    BeginLogSession(log_, 11, kLogWarning);
    LogMessage(log_, kLogInformational, nullptr, -1, 0, 13, "");
    LogMessage(log_, kLogDetail, nullptr, -1, 0, 13, "");
    LogMessage(log_, 0, nullptr, -1, 0, 13, "");
    EndLogSession(log_, &out);
    EXPECT_EQ(out, before);

    // Session 3: no front document; two errors and a warning.
    host_.frontDocument.clear();
    BeginLogSession(log_, 4, 0);
    LogMessage(log_, kLogError, nullptr, -1, 0, 131, "sd", u"Retail", kMacFileNotFound);
    LogMessage(log_, kLogWarning, nullptr, -1, 0, 141, "ss", u"Retail", u"SKU");
    LogMessage(log_, kLogError, nullptr, -1, 0, 132, "s", u"Retail");
    EndLogSession(log_, &out);
    record("Use data descriptor", out);

    const std::string path = VC_SOURCE_DIR "/tests/data/framework/log/session_golden.txt";
    // Read and written in binary, so that line breaks are compared byte for byte and not converted
    // on the way.
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    std::stringstream expected;
    expected << file.rdbuf();
    if (expected.str() != golden) {
        const std::string actual = VC_BINARY_DIR "/session_golden.actual.txt";
        // The whole text is written out before the test fails, so it can be compared with the
        // golden file by a diff tool. After an intended change of the texts it is also what the
        // golden file would have to contain.
        std::ofstream(actual, std::ios::binary) << golden;
        FAIL() << "the session text differs from " << path << "; this run's text is in " << actual;
    }
}

TEST_F(MessageLogTest, NewLogAndNullLog) {
    EXPECT_EQ(log_->magic, kMessageLogMagic);
    // The session name tells three states apart: -1 before the first session, the number given to
    // BeginLogSession while one runs, and 0 after it has ended.
    EXPECT_EQ(log_->sessionName, -1);
    EXPECT_EQ(log_->sessionCounter, 0);
    EXPECT_EQ(log_->minimumLevel, 0);
    EXPECT_EQ(log_->highestLevel, 0);
    EXPECT_TRUE(log_->logText.empty());
    BeginLogSession(log_, 3, 2);
    EXPECT_EQ(log_->sessionName, 3);
    EXPECT_EQ(log_->minimumLevel, 2);
    EXPECT_EQ(log_->sessionCounter, 1);
    EndLogSession(log_, nullptr);
    EXPECT_EQ(log_->sessionName, 0);

    ustring out(u"kept");
    // A null log is accepted by all four calls, and ending a session on it leaves the out text as
    // it was.
    BeginLogSession(nullptr, 2, 0);
    LogMessage(nullptr, kLogError, nullptr, -1, 0, 13, "");
    EndLogSession(nullptr, &out);
    DisposeMessageLog(nullptr);
    EXPECT_EQ(out, u"kept");
}

TEST_F(MessageLogTest, SummaryAndTopMessage) {
    struct Case {
        const char* what;
        // Logged in this order: 1 is detail, 2 informational, 3 warning, 4 error and 5 fatal
        // error. Level 0 is never counted in the summary.
        std::vector<LogSeverity> levels;
        // The top message has the highest level logged, and the summary counts the rest. For {4,
        // 3, 4} one error is on top, leaving "1 other error, 1 warning". The word "messages" is
        // plural when the rest is more than one in total, so {3, 3} ends in "message". Nothing
        // left gives an empty summary.
        std::u16string top, summary;
    };
    const std::u16string error = u"Error: There is no current document.";
    const std::u16string warning = u"Warning: There is no current document.";
    const Case cases[] = {
        {"one error and two warnings", {3, 4, 3}, error, u"...and 2 warning messages."},
        {"two errors and one warning", {4, 3, 4}, error, u"...and 1 other error, 1 warning messages."},
        {"a single warning", {3}, warning, u""},
        {"two warnings", {3, 3}, warning, u"...and 1 other warning message."},
        {"levels 0 and 2 below a warning", {0, 2, 0, 3}, warning, u"...and 1 informational message."},
        {"every level", {1, 2, 3, 4, 5, 5, 0},
         u"Fatal error: There is no current document.",
         u"...and 1 other fatal error, 1 error, 1 warning, 1 informational, 1 detail messages."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BeginLogSession(log_, 1, 0);
        // The same message is used at each level, so the level word is the one thing that can
        // differ in the top message.
        for (const LogSeverity level : c.levels) LogMessage(log_, level, nullptr, -1, 0, 13, "");
        ustring out;
        EndLogSession(log_, &out);
        EXPECT_EQ(std::u16string(log_->topMessage), c.top);
        EXPECT_EQ(std::u16string(log_->summary), c.summary);
        // The out text opens with the top message, then the summary if there is one, then the log.
        // An empty summary drops its whole section, brackets included.
        const std::u16string head = u"[TOPMSG[" + c.top + u"]]" +
                                    (c.summary.empty() ? u"" : u"[SUMMARY[" + c.summary + u"]]") + u"[LOG[";
        EXPECT_EQ(out.substr(0, head.size()), head);
        EXPECT_EQ(out.substr(out.size() - 3), u"\r]]");
    }
}

TEST_F(MessageLogTest, OutTextUntouchedWithoutMessages) {
    // Level 0 passes the minimum of 0 here, yet a session that holds nothing else counts as one
    // without messages.
    for (const std::vector<LogSeverity>& levels : {std::vector<LogSeverity>{}, std::vector<LogSeverity>{0, 0}}) {
        ustring out(u"kept");
        BeginLogSession(log_, 1, 0);
        for (const LogSeverity level : levels) LogMessage(log_, level, nullptr, -1, 0, 13, "");
        EndLogSession(log_, &out);
        EXPECT_EQ(out, u"kept");
        EXPECT_EQ(log_->summary[0], 0);
    }
}

TEST_F(MessageLogTest, Entries) {
    const FakeItem onPage3{u"3", u""};
    const FakeItem storyOnPage4{u"2", u"4"};
    const FakeItem nowhere{u"", u""};
    const std::u16string noDocument = u"There is no current document.";
    struct Case {
        const char* what;
        LogSeverity level;
        const FakeItem* item;
        int32_t textIndex;
        LogMessageID message;
        std::u16string entry;
    };
    // An entry is the level word, then the location, then ": " and the message. Detail and
    // informational have no word, so a location stands first, and without either the ": " goes
    // too. A message that yields no text still leaves the word and the ": " behind.
    const Case cases[] = {
        {"error on page 3", kLogError, &onPage3, -1, 13, u"Error, p. 3: " + noDocument},
        {"the item's page for a negative index", kLogWarning, &storyOnPage4, -1, 13, u"Warning, p. 2: " + noDocument},
        {"the text's page for an index", kLogFatalError, &storyOnPage4, 0, 13, u"Fatal error, p. 4: " + noDocument},
        {"a location without a word", kLogInformational, &onPage3, -1, 13, u"p. 3: " + noDocument},
        {"an item on no page", kLogError, &nowhere, 5, 13, u"Error: " + noDocument},
        {"no word, no location", kLogDetail, nullptr, -1, 13, noDocument},
        {"a message without '|'", kLogWarning, nullptr, -1, 1, u"Warning: "},
        {"a message without '|' and a location", kLogError, &onPage3, -1, 2, u"Error, p. 3: "},
        {"no such message", kLogError, nullptr, -1, 999, u"Error: "},
        {"message 0", kLogError, nullptr, -1, 0, u"Error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LogOne(c.level, c.item, c.textIndex, c.message, "", {}), c.entry);
    }
}

TEST_F(MessageLogTest, Parameters) {
    const std::u16string long256 = Repeat(u'x', 256), exactly255 = Repeat(u'y', 255);
    const ustring ulong(long256), u255(exactly255);
    // Message 213: "...the update of object '^2' failed (the system reports '^1')."
    const auto entry = [&](const char* signature, const std::vector<ZuLogArgument>& arguments) {
        return LogOne(kLogDetail, nullptr, -1, 213, signature, arguments);
    };
    // Takes the parameters in the order of the signature, although the message shows the second
    // one first.
    const auto expected = [](std::u16string_view p1, std::u16string_view p2) {
        return u"The update of object \u2018" + std::u16string(p2) + u"\u2019 failed (the system reports \u2018" +
               std::u16string(p1) + u"\u2019).";
    };
    struct Case {
        const char* what;
        const char* signature;
        std::vector<ZuLogArgument> arguments;
        std::u16string p1, p2;
    };
    // Capital letters work like small ones. At 256 units s, t and v give an empty parameter, while
    // u keeps the first 255. The smallest integer is written as a subtraction because 2147483648
    // does not fit an int. In "an argument of the wrong type" both letters mismatch, d meeting a
    // text and s a number, so both parameters are empty.
    const Case cases[] = {
        {"d", "dD", {-2147483647 - 1, 0}, u"-2147483648", u"0"},
        {"s fits, s too long", "sS", {exactly255.c_str(), long256.c_str()}, exactly255, u""},
        {"u is cut", "uU", {long256.c_str(), u"short"}, long256.substr(0, 255), u"short"},
        {"t fits, t too long", "tT", {u255, &ulong}, exactly255, u""},
        {"v fits, v too long", "vV",
         {ZuUnitsView{exactly255.data(), 255}, ZuUnitsView{long256.data(), 256}}, exactly255, u""},
        {"v with a negative length", "v", {ZuUnitsView{u"abc", -1}}, u"", u""},
        {"null strings", "su", {static_cast<const char16_t*>(nullptr), static_cast<const char16_t*>(nullptr)}, u"",
         u""},
        {"other letters take their argument", "xd", {u"skipped", 5}, u"", u"5"},
        {"an argument of the wrong type", "ds", {u"text", 5}, u"", u""},
        {"fewer arguments than letters", "dd", {9}, u"9", u""},
        {"no signature", nullptr, {1, 2}, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(entry(c.signature, c.arguments), expected(c.p1, c.p2));
    }
    // At most nine parameters: the tenth letter and argument are ignored.
    BeginLogSession(log_, 1, 0);
    // Parameters are numbered from 1 and stored from 0, so index 8 is the ninth and holds "9". The
    // 10 has no place to go.
    LogMessage(log_, kLogDetail, nullptr, -1, 0, 213, "dddddddddd", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    EXPECT_EQ(std::u16string(log_->parameters[8]), u"9");
    EndLogSession(log_, nullptr);
}

TEST_F(MessageLogTest, Substitution) {
    // Inserted text is not scanned again; a '^' before anything but 1-9 stays.
    EXPECT_EQ(LogOne(kLogDetail, nullptr, -1, 122, "ssss", {u"^1", u"^3^", u"^2", u"^0 ^x ^"}),
              u"^3^, ^2: ^0 ^x ^");
    // Message 122 is "^2, ^3: ^4": three parameters of 255 units are cut to keep 511 units.
    const std::u16string a = Repeat(u'a', 255), b = Repeat(u'b', 255), c = Repeat(u'c', 255);
    // 255 a's and ", " make 257 units. The b's stop at 250, which brings the text to 507 and
    // leaves room for the four units ": ^4" within 511. The c's then get the two units that "^4"
    // occupied: 255 + 2 + 250 + 2 + 2 = 511. The first argument, 0, is not used by this message.
    EXPECT_EQ(LogOne(kLogDetail, nullptr, -1, 122, "dsss", {0, a.c_str(), b.c_str(), c.c_str()}),
              a + u", " + Repeat(u'b', 250) + u": cc");
    // With a level word the message no longer fits the entry and is left out whole.
    EXPECT_EQ(LogOne(kLogError, nullptr, -1, 122, "dsss", {0, a.c_str(), b.c_str(), c.c_str()}), u"Error: ");
}

TEST_F(MessageLogTest, LevelsOutsideTheCountersAreDropped) {
    BeginLogSession(log_, 1, INT_MIN);  // a minimum that lets every level through
    // Taken after the session has begun, because its start line is already in the log text. The
    // recorded "[BEGIN]" is cleared for the same reason.
    const std::size_t before = log_->logText.size();
    gCalls.clear();
    // The minimum cannot be what stops these, so the range check on the level has to. Without it,
    // 6 or -1 would index outside the six counters.
    for (const LogSeverity level : {6, 7, 100, INT_MAX, -1, -6, INT_MIN})
        LogMessage(log_, level, nullptr, -1, 0, 13, "");
    EXPECT_EQ(log_->logText.size(), before);
    EXPECT_TRUE(gCalls.empty());
    for (const int32_t count : log_->counts) EXPECT_EQ(count, 0);
    ustring out(u"kept");
    EndLogSession(log_, &out);
    EXPECT_EQ(out, u"kept");
}

TEST_F(MessageLogTest, MinimumLevelAndCounts) {
    BeginLogSession(log_, 1, kLogWarning);
    for (const LogSeverity level : {0, 1, 2, 3, 4, 4, 5}) LogMessage(log_, level, nullptr, -1, 0, 13, "");
    // Indexed by level. Of the seven messages, 0, 1 and 2 fall below the minimum of 3, leaving one
    // warning, two errors and one fatal error.
    const int32_t counts[] = {0, 0, 0, 1, 2, 1};
    for (int level = 0; level <= 5; ++level) EXPECT_EQ(log_->counts[level], counts[level]) << level;
    EXPECT_EQ(log_->highestLevel, kLogFatalError);
    EndLogSession(log_, nullptr);
    // A new session clears the counts and keeps the log text growing, with one bullet more.
    const std::size_t before = log_->logText.size();
    BeginLogSession(log_, 1, 0);
    LogMessage(log_, kLogDetail, nullptr, -1, 0, 13, "");
    for (const int level : {0, 3, 4, 5}) EXPECT_EQ(log_->counts[level], 0) << level;
    EXPECT_EQ(log_->counts[1], 1);
    EXPECT_GT(log_->logText.size(), before);
    // The CR on either side pins the whole line: exactly two bullets and no level word. The first
    // session on a log has one bullet, as WithoutAHost shows.
    EXPECT_NE(log_->logText.find(u"\r\u2022\u2022There is no current document.\r"), std::u16string::npos);
    EndLogSession(log_, nullptr);
}

TEST_F(MessageLogTest, Callback) {
    const FakeItem item{u"7", u""};
    BeginLogSession(log_, 1, 0);
    // The index 33 and the value 44 differ so that a mix-up of the two would show. The item has no
    // text page, so its own page 7 is named in spite of the index.
    LogMessage(log_, kLogError, Ref(item), 33, 44, 13, "");
    EndLogSession(log_, nullptr);
    // A session reports its beginning and its end as well as the message between them. Those two
    // carry level 0, and -1 as their value.
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0].entry, u"[BEGIN]");
    EXPECT_EQ(gCalls[0].level, 0);
    EXPECT_EQ(gCalls[0].item, nullptr);
    EXPECT_EQ(gCalls[0].textIndex, -1);
    EXPECT_EQ(gCalls[0].value, -1);
    EXPECT_EQ(gCalls[1].entry, u"Error, p. 7: There is no current document.");
    EXPECT_EQ(gCalls[1].level, kLogError);
    EXPECT_EQ(gCalls[1].item, Ref(item));
    EXPECT_EQ(gCalls[1].textIndex, 33);
    EXPECT_EQ(gCalls[1].value, 44);
    EXPECT_EQ(gCalls[2].entry, u"[END]");
    EXPECT_EQ(gCalls[2].value, -1);

    ZuMessageLog* quiet = NewMessageLog(nullptr);
    BeginLogSession(quiet, 1, 0);
    LogMessage(quiet, kLogError, nullptr, -1, 0, 13, "");
    EndLogSession(quiet, nullptr);
    DisposeMessageLog(quiet);
    // A log made without a callback runs a full session, and the count stays at the three calls of
    // log_.
    EXPECT_EQ(gCalls.size(), 3u);
}

TEST_F(MessageLogTest, WithoutAHost) {
    SetLogHost(nullptr);
    const FakeItem item{u"3", u""};
    BeginLogSession(log_, 1, 0);
    // The item has a page, but with no host to ask, the entry carries no location. The session is
    // named "Log", with no document.
    LogMessage(log_, kLogError, Ref(item), -1, 0, 13, "");
    ustring out;
    EndLogSession(log_, &out);
    // The date and time of the host clock, with every digit masked.
    std::u16string masked = out;
    // Masking makes the comparison independent of the time of the run while still checking the
    // number of digits and the separators. The message itself contains no digits.
    std::replace_if(masked.begin(), masked.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }, u'#');
    EXPECT_EQ(masked,
              u"[TOPMSG[Error: There is no current document.]][LOG["
              u"Starting session \u2018Log\u2019 at ####-##-## ##:##:##\r"
              u"\u2022Error: There is no current document.\r"
              u"Ending session \u2018Log\u2019 at ####-##-## ##:##:##\r]]");
}

TEST(ShortenMiddleTest, Table) {
    const std::u16string thirty = u"abcdefghijklmnopqrstuvwxyz0123";
    struct Case {
        // Capacity includes the terminating zero and count does not, so 30 units need a capacity
        // of 31 to stay whole.
        std::size_t capacity, count;
        std::u16string text;
    };
    // The mark "[...]" takes five units and the rest is shared between head and tail. Capacity 20
    // holds 19 units: 19 - 5 = 14, so 7 on each side. An odd unit goes to the head: capacity 7
    // leaves 6 - 5 = 1, giving "a[...]" with no tail.
    const Case cases[] = {
        {20, 30, u"abcdefg[...]xyz0123"},
        {31, 30, thirty},
        {30, 30, u"abcdefghijkl[...]stuvwxyz0123"},
        {8, 30, u"a[...]3"},
        {7, 30, u"a[...]"},
        {6, 30, u"[...]"},
        // Below six units the mark does not fit: the text is cut instead.
        {5, 30, u"abcd"},
        {2, 30, u"a"},
        {1, 30, u""},
        {5, 4, u"abcd"},
        {5, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "capacity " << c.capacity << ", " << c.count << " units");
        // Four units beyond the stated capacity act as a guard: they start as '#' and must still
        // be '#' after the call.
        std::vector<char16_t> buffer(c.capacity + 4, u'#');
        const std::size_t length = ShortenMiddle(buffer.data(), c.capacity, thirty.data(), c.count);
        EXPECT_EQ(length, c.text.size());
        EXPECT_EQ(std::u16string(buffer.data()), c.text);
        for (std::size_t i = c.capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], u'#') << "written past " << i;
    }
    char16_t untouched = u'#';
    // With a capacity of 0 there is no room even for the terminating zero, so nothing may be
    // written.
    EXPECT_EQ(ShortenMiddle(&untouched, 0, thirty.data(), 30), 0u);
    EXPECT_EQ(untouched, u'#');
    char16_t buffer[8];
    // A null text is treated as empty whatever its count says, and the buffer still gets its
    // terminating zero.
    EXPECT_EQ(ShortenMiddle(buffer, 8, nullptr, 30), 0u);
    EXPECT_EQ(buffer[0], 0);
}

}  // namespace
