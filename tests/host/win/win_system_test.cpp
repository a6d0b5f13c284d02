// Module file names, the tick count, locale separators, code page 1252 and module resources.
#include "host/core/plugin.h"
#include "host/core/locale_separators.h"
#include "host/win/win_system.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/pm_string.h"
#include "host/win/win_errors.h"
#include "host/win/win_sandbox.h"

namespace {

// Checks the system calls that answer from host settings: module file names, the tick count,
// locale separators, code page 1252 and module resources. The tests replace a setting, call the
// Windows function and compare both the returned count and the last error. Counts differ in
// meaning: GetModuleFileNameW leaves the terminator out, GetLocaleInfoW includes it. The address
// of this variable lets ModuleOf find the module the test was built into.
int gResourceAnchor = 0;

TEST(WinSystemTest, ModuleFileNames) {
    WinSandbox sandbox;
    char16_t name[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_TRUE(std::u16string(name, length).ends_with(u"\\host_win_test")) << host_text::Utf16ToUtf8(name);
    EXPECT_EQ(name[1], u':');

    // "S:\app\Host.exe" is 15 units long, which is the count expected next, without the
    // terminator.
    SetProcessModuleFileName(u"S:\\app\\Host.exe");
    EXPECT_EQ(GetModuleFileNameW(nullptr, name, MAX_PATH), 15u);
    EXPECT_EQ(std::u16string(name), u"S:\\app\\Host.exe");
    // Cut to the buffer, terminated, and reported.
    EXPECT_EQ(GetModuleFileNameW(nullptr, name, 5), 5u);
    // A capacity of 5 holds the four units "S:\a" and the terminator. The call returns the
    // capacity itself, which is how a caller can tell that the name was cut.
    EXPECT_EQ(std::u16string(name), u"S:\\a");
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // A shared object by its load address: the host library itself.
    HMODULE module = ModuleOf(reinterpret_cast<const void*>(&GetModuleFileNameW));
    length = GetModuleFileNameW(module, name, MAX_PATH);
    EXPECT_TRUE(std::u16string(name, length).ends_with(u"\\libhost_win.so")) << host_text::Utf16ToUtf8(name);
    // A variable on the stack belongs to no loaded module, so its address cannot be matched to a
    // file.
    int local = 0;
    EXPECT_EQ(GetModuleFileNameW(&local, name, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(WinSystemTest, TickCountReadsItsSource) {
    WinSandbox sandbox;
    ULONGLONG before = GetTickCount64();
    EXPECT_GE(GetTickCount64(), before);
    ULONGLONG fake = 1000;
    // The source adds before it returns, so from 1000 it gives 1010, then 1020. It refers to a
    // local variable and is therefore taken out before that variable goes away.
    SetTickCountSource([&] { return fake += 10; });
    EXPECT_EQ(GetTickCount64(), 1010u);
    EXPECT_EQ(GetTickCount64(), 1020u);
    SetTickCountSource(nullptr);
    EXPECT_GE(GetTickCount64(), before);
}

TEST(WinSystemTest, LocaleSeparators) {
    WinSandbox sandbox;
    char16_t text[4];
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, 4), 2);
    EXPECT_EQ(std::u16string(text), u",");
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 4), 2);
    EXPECT_EQ(std::u16string(text), u".");
    SetHostLocaleSeparators(u"\u202F", u",");
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, 4), 2);
    EXPECT_EQ(std::u16string(text), u"\u202F");
    SetHostLocaleSeparators(u"", u",");
    // An empty separator still counts its terminator, so 1 is a success and 0 is the failure
    // value.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, 4), 1);
    // A null buffer of size 0 asks for the size needed: the comma and the terminator. One unit of
    // room is then too little.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0), 2);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1004, text, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST(WinSystemTest, CodePage1252) {
    // 0x80, 0x9F and 0xE9 have characters in code page 1252; 0x81 has none and passes through as
    // U+0081. A length of -1 includes the terminator, so five bytes give six units.
    const char bytes[] = "A\x80\x81\x9F\xE9";
    char16_t units[8];
    EXPECT_EQ(MultiByteToWideChar(1252, 0, bytes, -1, nullptr, 0), 6);
    ASSERT_EQ(MultiByteToWideChar(1252, 0, bytes, -1, units, 8), 6);
    EXPECT_EQ(std::u16string(units, 6), std::u16string(u"A\u20AC\u0081\u0178\u00E9\0", 6));
    // With an explicit length no terminator is added, yet five units still do not fit into four.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, bytes, 5, units, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(65001, 0, bytes, 5, units, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(WinSystemTest, ResourcesOfAModule) {
    HMODULE module = ModuleOf(&gResourceAnchor);
    ASSERT_NE(module, nullptr);
    PluginResources resources;
    // The explicit length keeps the embedded and final zero bytes, which a plain C string would
    // lose.
    resources.moduleResources.push_back(ModuleResource{102, 29590, std::string("one\0two\0", 8)});
    RegisterModuleResources(module, &resources);

    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(29590),
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    ASSERT_NE(found, nullptr);
    // FindResourceW takes name before type, the reverse of FindResourceExW, so the swapped
    // arguments name the same resource.
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(29590), MAKEINTRESOURCEW(102)), found);
    HGLOBAL loaded = LoadResource(module, found);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    EXPECT_EQ(std::string(bytes, SizeofResource(module, found)), std::string("one\0two\0", 8));

    EXPECT_EQ(FindResourceExW(module, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(29591), 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceExW(module, u"STRINGS", MAKEINTRESOURCEW(29590), 0), nullptr);
    // The registration was given the address of a local object, so it is ended before that object
    // is destroyed.
    UnregisterModuleResources(module);
    EXPECT_EQ(FindResourceExW(module, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(29590), 0), nullptr);
}

}  // namespace
