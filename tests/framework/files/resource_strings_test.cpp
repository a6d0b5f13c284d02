// Indexed strings of string-list resources, registered for this test program's own module.
#include "framework/files/resource_strings.h"
#include "host/core/plugin.h"
#include "host/core/string_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Numbered strings are read from string-list resources, which hold zero-separated Windows-1252
// text, and come back as UTF-16. The resources are first registered for the module that contains
// GetIndexedResourceString, then SetMacResourceSource selects that module and a resource type. The
// look-ups take no module, so they depend on this shared selection, and every test clears it
// before it unregisters the resources. GetIndexedResourceString fills a buffer, while
// AppendResourceString adds to a string.
constexpr char kNames[] = "First\0\0Caf\xE9 \x80\0Last";
// The array has no closing zero, so "two" runs to the end of its 7 bytes.
constexpr char kUnterminated[] = {'o', 'n', 'e', '\0', 't', 'w', 'o'};

// Registration is given this object's address, and at namespace scope it outlives each test.
const PluginResources kResources = [] {
    PluginResources r;
    r.id = PluginID(0x7E200);
    r.name = "resource strings test";
    // The explicit sizes keep the zeros inside the data, where a string built from the pointer
    // alone would stop at the first. Type 103 reuses the id 29560, so only the type tells those
    // two apart.
    r.moduleResources = {{kStringListResourceType, 29560, std::string(kNames, sizeof kNames)},
                         {kStringListResourceType, 29570, std::string(kUnterminated, sizeof kUnterminated)},
                         {103, 29560, std::string("Other type\0", 11)}};
    return r;
}();

class ResourceStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The function's own address finds the module it was linked into, the same one the
        // resources are registered for.
        module_ = ModuleOf(reinterpret_cast<const void*>(&GetIndexedResourceString));
        ASSERT_NE(module_, nullptr);
        RegisterModuleResources(module_, &kResources);
        SetMacResourceSource(module_, kStringListResourceType);
    }
    void TearDown() override {
        // The selection goes first, so that it never points at a module whose resources are
        // already gone.
        SetMacResourceSource(nullptr, 0);
        UnregisterModuleResources(module_);
    }
    ModuleHandle module_ = nullptr;
};

TEST_F(ResourceStringsTest, Entries) {
    struct Case {
        int32_t id, index;
        std::size_t capacity;
        std::u16string expected;
    };
    const Case cases[] = {
        {29560, 1, 256, u"First"},
        {29560, 2, 256, u""},                 // an empty entry
        {29560, 3, 256, u"Caf\u00E9 \u20AC"},  // converted from Windows-1252
        {29560, 4, 256, u"Last"},
        {29560, 5, 256, u""},                 // past the last entry
        {29560, 0, 256, u""},
        {29560, -3, 256, u""},
        {29560, 1, 6, u"First"},              // text and terminator fill the buffer exactly
        {29560, 1, 5, u""},                   // does not fit
        {29570, 2, 256, u"two"},              // the last entry ends at the data's end
        {29570, 3, 256, u""},
        {29580, 1, 256, u""},                 // no such resource
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " entry " << c.index << " capacity " << c.capacity);
        // The buffer has one unit more than the largest capacity, so buffer[c.capacity] exists in
        // every case. It must still hold the fill character, which shows that nothing was written
        // past the capacity.
        char16_t buffer[257];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(GetIndexedResourceString(buffer, c.capacity, c.id, c.index), c.expected.size());
        EXPECT_EQ(std::u16string(buffer), c.expected);
        EXPECT_EQ(buffer[c.capacity], u'#');
    }
}

TEST_F(ResourceStringsTest, SourceSelectsModuleAndType) {
    char16_t buffer[32];
    SetMacResourceSource(module_, 103);
    EXPECT_EQ(GetIndexedResourceString(buffer, 32, 29560, 1), 10u);
    EXPECT_EQ(std::u16string(buffer), u"Other type");

    int local = 0;
    SetMacResourceSource(ModuleOf(&local), kStringListResourceType);  // the stack belongs to no module
    // The old unit must be overwritten by a terminator even though no module is selected.
    buffer[0] = u'x';
    EXPECT_EQ(GetIndexedResourceString(buffer, 32, 29560, 1), 0u);
    EXPECT_EQ(buffer[0], 0);

    // Without room for a terminator, or without a buffer, there is only the length 0 to return.
    EXPECT_EQ(GetIndexedResourceString(buffer, 0, 29560, 1), 0u);
    EXPECT_EQ(GetIndexedResourceString(nullptr, 32, 29560, 1), 0u);
}

// A string list of this test program's own module.
constexpr char kMessages[] = "Session\0Bad file|The file ^1 is damaged.\0\x80 5";
const PluginResources kMessageResources = [] {
    PluginResources r;
    r.id = PluginID(0x7E100);
    r.name = "append resource string test";
    r.moduleResources = {{kStringListResourceType, 29590, std::string(kMessages, sizeof kMessages)}};
    return r;
}();

TEST(AppendResourceStringTest, AppendsEntriesOfTheSourcesList) {
    const ModuleHandle module = ModuleOf(reinterpret_cast<const void*>(&GetIndexedResourceString));
    RegisterModuleResources(module, &kMessageResources);
    SetMacResourceSource(module, kStringListResourceType);
    ustring s(u"> ");
    // The text goes behind what the string already holds, and the mark ^1 is copied as it stands.
    AppendResourceString(s, 29590, 2);
    EXPECT_EQ(s, u"> Bad file|The file ^1 is damaged.");
    AppendResourceString(s, 29590, 3);
    EXPECT_EQ(s, u"> Bad file|The file ^1 is damaged.\u20AC 5");
    // An entry past the end, a list that does not exist and index 0 each leave the string as it
    // was.
    AppendResourceString(s, 29590, 4);
    AppendResourceString(s, 29591, 1);
    AppendResourceString(s, 29590, 0);
    EXPECT_EQ(s, u"> Bad file|The file ^1 is damaged.\u20AC 5");
    SetMacResourceSource(nullptr, 0);
    UnregisterModuleResources(module);
}

}  // namespace
