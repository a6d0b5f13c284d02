// The core plug-in's string lists: entry counts, entries checked against the message table,
// Windows-1252 bytes, and reading them back with GetIndexedResourceString.
#include "datalink/resources/string_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/files/resource_strings.h"
#include "framework/text/text_encoding.h"
#include "host/core/string_table.h"

namespace {

// Checks the string tables in two ways: by splitting the raw NUL-terminated bytes, and by
// registering them with a module and asking for one entry at a time. The fixture must register the
// resources and then name the module as the source before a read can find them, and TearDown
// undoes both in reverse order. FindList and Entries work on the raw lists, Read goes through the
// lookup, and the last test compares the two paths entry by entry. Indexes given to Read start at
// 1, while those into the split vectors start at 0.
const ModuleResource* FindList(const std::vector<ModuleResource>& lists, int32_t id) {
    for (const ModuleResource& list : lists)
        if (list.type == 102 && list.id == id) return &list;
    return nullptr;
}

// Splits at each NUL, so empty entries in the middle or at the end are kept: the bytes "a", NUL,
// NUL, "b", NUL give "a", "" and "b". Keeping them matters because an entry's position is its
// index.
std::vector<std::string> Entries(const ModuleResource& list) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t end; (end = list.bytes.find('\0', start)) != std::string::npos; start = end + 1)
        entries.push_back(list.bytes.substr(start, end - start));
    // After the last NUL, start equals the size of the list. Bytes with no NUL after them would
    // not become an entry, and start would stay short of the size.
    EXPECT_EQ(start, list.bytes.size()) << "every entry ends with NUL";
    return entries;
}

class StringListsTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests may take module_ as
    // found. TearDown still runs in that case.
    void SetUp() override {
        // The address of a function from the code under test picks the module, so the resources
        // are registered under the module that holds that function.
        module_ = ModuleOf(reinterpret_cast<const void*>(&CoreStringListResources));
        ASSERT_NE(module_, nullptr);
        resources_.id = PluginID(0x7E300);
        resources_.name = "string lists test";
        resources_.moduleResources = CoreStringListResources();
        // The resources are passed by address. As a fixture member, resources_ stays alive until
        // TearDown has unregistered the module.
        RegisterModuleResources(module_, &resources_);
        SetMacResourceSource(module_, kStringListResourceType);
    }
    void TearDown() override {
        // The source is reset before the module is unregistered, so it never names a module whose
        // resources are already gone.
        SetMacResourceSource(nullptr, 0);
        UnregisterModuleResources(module_);
    }

    // Returns the text up to the first NUL, because the buffer becomes a string by way of its
    // pointer. The buffer isn't initialized, so the tests count on the call writing a terminator
    // even when the index names no entry. An entry has to fit in 511 units plus that terminator to
    // compare equal.
    static std::u16string Read(int32_t list, int32_t index) {
        char16_t buffer[512];
        GetIndexedResourceString(buffer, 512, list, index);
        return buffer;
    }

    ModuleHandle module_ = nullptr;
    PluginResources resources_;
};

// Pins the number of entries per list. Read gives an empty text both for a stored empty entry and
// for an index past the end, so only this count tells the two apart.
TEST_F(StringListsTest, EntryCounts) {
    const auto& lists = resources_.moduleResources;
    ASSERT_EQ(lists.size(), 4u);
    struct Case {
        int32_t id;
        std::size_t entries;
    };
    for (const Case c : {Case{kNamesStringList, 10}, Case{kMessagesStringList, 227}, Case{kLogTextsStringList, 27},
                        Case{kReaderErrorsStringList, 50}}) {
        SCOPED_TRACE(c.id);
        const ModuleResource* list = FindList(lists, c.id);
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Entries(*list).size(), c.entries);
    }
}

// Reads single entries through the lookup, with 1 as the first index. The empty texts come from
// two causes: entry 30 of the messages is stored empty, while 228 lies one past the 227 entries.
// An entry added or removed in the middle of a list would shift the ones after it and show up
// here.
TEST_F(StringListsTest, SelectedEntries) {
    struct Case {
        int32_t list, index;
        std::u16string text;
    };
    const Case cases[] = {
        {kNamesStringList, 1, u""},
        {kNamesStringList, 2, u"{none}"},
        {kNamesStringList, 5, u"Choose link marker color:"},
        {kNamesStringList, 8, u"Vellacord"},
        {kNamesStringList, 9, u""},
        {kMessagesStringList, 1, u"Log"},
        {kMessagesStringList, 12, u"Close snapshot"},
        {kMessagesStringList, 13, u"No current document|There is no current document."},
        {kMessagesStringList, 17,
         u"Bad data descriptor set|The data descriptor set folder specification is not valid (the system reports "
         u"error ^1)."},
        {kMessagesStringList, 21,
         u"Can\u2019t mix page and spread limits|Both page and spread limit parameters were given, and the two "
         u"can\u2019t be mixed."},
        {kMessagesStringList, 30, u""},
        {kMessagesStringList, 32, u"(unused--GFWK_OK)"},
        {kMessagesStringList, 34,
         u"Field not repeating|The field \u2018^4\u2019 is not a repeating field but is used as one (subfield "
         u"\u2018^5\u2019, data descriptor \u2018^1\u2019, map \u2018^2\u2019, key \u2018^3\u2019,)."},
        {kMessagesStringList, 117,
         u"Can\u2019t import picture|Can\u2019t import picture \u2018^7\u2019 named by picture frame tag #^6 in "
         u"tagged data \u2018^5\u2019 (data descriptor \u2018^1\u2019, key \u2018^2\u2019, field \u2018^3\u2019, "
         u"subfield \u2018^4\u2019): error \u2018^8\u201C."},
        {kMessagesStringList, 122, u"Update data (debugging)|^2, ^3: ^4"},
        {kMessagesStringList, 146,
         u"Out-of-range field position|The mapped field position \u2018^3\u2019 (#^4) in data descriptor map "
         u"\u2018^2\u2019 is out of range (\u00B2 0 or > ^5; data descriptor \u2018^1\u2019)."},
        {kMessagesStringList, 168, u""},
        {kMessagesStringList, 175,
         u"Data/index creation failed|Inserting key \u2018^3\u2019 (from data snapshot \u2018^2\u2019, record #^4) "
         u"into our data/index file failed (\u201Cop != inserted\u201D; data descriptor \u2018^1\u2019)."},
        {kMessagesStringList, 199, u"Open ODBC connection"},
        {kMessagesStringList, 200, u"Close ODBC connection"},
        {kMessagesStringList, 213,
         u"Can\u2019t update object|The update of object \u2018^2\u2019 failed (the system reports \u2018^1\u2019)."},
        {kMessagesStringList, 214,
         u"Data snapshot in use|The file \u2018^2\u2019 is in use by another program, so the data snapshot "
         u"\u2018^3\u2019 was left as it is; try again once that program is done with it (data descriptor "
         u"\u2018^1\u2019)."},
        {kMessagesStringList, 222,
         u"Record too large for an update|the record takes ^1 bytes in the data/index file, which stores records of "
         u"up to ^2 bytes for an update; the record can only be read"},
        {kMessagesStringList, 225,
         u"Workbook in use|The Excel Workbook \u2018^2\u2019 is open in another program (or another run), so it was "
         u"left as it is; try again once that program is done with it (data descriptor \u2018^1\u2019)."},
        {kMessagesStringList, 226,
         u"Temporary file removed|The file \u2018^2\u2019 beside \u2018^3\u2019 was left behind by a save that was cut "
         u"short, and was removed (data descriptor \u2018^1\u2019)."},
        {kMessagesStringList, 227,
         u"Damaged link tag|A link tag here is damaged (a text in it has no end, or it has flags no version of "
         u"Vellacord sets), so the link was left as it is."},
        {kMessagesStringList, 228, u""},
        {kLogTextsStringList, 1, u"Logging module total failure--no log produced."},
        {kLogTextsStringList, 2, u"Starting session \u2018^1\u2019 with document \u2018^2\u2019 at ^3"},
        {kLogTextsStringList, 5, u"Ending session \u2018^1\u2019 at ^3"},
        {kLogTextsStringList, 6, u"Can't make temporary log file \u201C^2\u201D (system error ^1)."},
        {kLogTextsStringList, 8, u""},
        {kLogTextsStringList, 13, u"Fatal error"},
        {kLogTextsStringList, 14, u"...and "},
        {kLogTextsStringList, 15, u""},
        {kLogTextsStringList, 20, u"^1^2 fatal error"},
        {kLogTextsStringList, 21, u" message."},
        {kLogTextsStringList, 25, u" other"},
        {kLogTextsStringList, 26, u"p. ^1"},
        {kLogTextsStringList, 27, u" (Press 'View Log...' to see them.)"},
        {kReaderErrorsStringList, 1, u"Malformed tag"},
        {kReaderErrorsStringList, 7, u"No such h&j"},
        {kReaderErrorsStringList, 17, u"Translation source string(s) too long"},
        {kReaderErrorsStringList, 28, u"<Internal error>"},
        {kReaderErrorsStringList, 30, u"No default value available (for $)"},
        {kReaderErrorsStringList, 43, u"Hidden text open/close mismatch"},
        {kReaderErrorsStringList, 46, u"Character value out of range"},
        {kReaderErrorsStringList, 50, u"Not enough memory to initialize scanner"},
        {kReaderErrorsStringList, 51, u""},
        {kReaderErrorsStringList, 52, u""},
    };
    // The trace names list and index, since a failed comparison alone would not tell which of the
    // cases it came from.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.list << " entry " << c.index);
        EXPECT_EQ(Read(c.list, c.index), c.text);
    }
}

// A message holds a title and a text with one bar between them, except for the 25 numbers listed
// here, which have no bar. With 227 messages, that leaves 202 that need exactly one. A new message
// without a bar has to be added to the list, and inserting one in the middle moves the numbers
// after it.
TEST_F(StringListsTest, MessageForms) {
    const std::vector<std::string> messages = Entries(*FindList(resources_.moduleResources, kMessagesStringList));
    const std::vector<int> withoutBar = {1,  2,  3,  4,  5,   6,   7,   8,   9,   10,  11,  12, 30,
                                         31, 32, 47, 70, 90,  97,  168, 169, 176, 177, 199, 200};
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // Numbers count from 1 like the indexes of Read, so messages[0] is number 1.
        const int number = static_cast<int>(i) + 1;
        SCOPED_TRACE(number);
        const auto bars = std::count(messages[i].begin(), messages[i].end(), '|');
        // True when the number is missing from withoutBar: 13 isn't listed, so one bar is expected
        // there, while 30 is listed and must have none.
        const bool expectBar = std::find(withoutBar.begin(), withoutBar.end(), number) == withoutBar.end();
        EXPECT_EQ(bars, expectBar ? 1 : 0);
    }
}

// Looks at the stored bytes rather than the text read back, so that a list saved in another
// encoding fails here. The right single quote must be the one byte 92 hex, where UTF-8 would take
// three.
TEST_F(StringListsTest, WindowsBytes) {
    const auto& lists = resources_.moduleResources;
    const std::vector<std::string> messages = Entries(*FindList(lists, kMessagesStringList));
    // Index 14 in the vector is entry 15 for Read. The hex escape ends at the "t" because that is
    // no hex digit; a letter from a to f there would be taken into the escape.
    EXPECT_EQ(messages[14], "Missing or bad data snapshot file|The data snapshot parameter is missing or specifies a "
                            "file that doesn\x92t exist.");
    // This is entry 146, whose sign SelectedEntries reads back as U+00B2; here it is the single
    // byte B2 hex.
    EXPECT_NE(messages[145].find("(\xB2 0 or > ^5"), std::string::npos);
    const std::vector<std::string> logTexts = Entries(*FindList(lists, kLogTextsStringList));
    EXPECT_EQ(logTexts[6], "Can't open temporary log file \x93^2\x94 (system error ^1).");

    // Every entry reads back as its bytes in Windows-1252, and nothing lies past the last.
    for (const ModuleResource& list : lists) {
        const std::vector<std::string> entries = Entries(list);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << list.id << " entry " << i + 1);
            // Windows-1252 has one byte per character and each maps to one UTF-16 unit, so the
            // byte count is also the right length. Filling with NUL leaves a mark wherever the
            // conversion writes nothing.
            std::u16string expected(entries[i].size(), u'\0');
            // An empty entry has nothing to convert, and expected is already the empty text that
            // Read should give.
            if (!entries[i].empty())
                ConvertToUtf16(expected.data(), expected.size(), entries[i].data(), entries[i].size(),
                               kZuEncodingWindows1252);
            EXPECT_EQ(Read(list.id, static_cast<int32_t>(i + 1)), expected);
            EXPECT_EQ(expected.find(u'\0'), std::u16string::npos);  // no undefined byte
        }
        // One past the last index must read as empty; for the log texts that is index 28 after 27
        // entries.
        EXPECT_EQ(Read(list.id, static_cast<int32_t>(entries.size() + 1)), u"");
    }
}

}  // namespace
