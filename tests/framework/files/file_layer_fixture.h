// The sandbox of the file layer's tests: drive S: mapped to a temporary folder (with HOME and
// TMPDIR inside it), helpers to make and read files there, and the check that a test leaves
// no file of the layer's table and no handle of the Windows stand-in open.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "framework/files/mac_files.h"
#include "framework/files/path_text.h"
#include "host/win/win_files.h"
#include "host/win/win_sandbox.h"

// A path buffer of the file layer.
struct MacPath {
    MacPath() { units.fill(0); }
    explicit MacPath(std::u16string_view text) : MacPath() { text.substr(0, kMacPathCapacity - 1).copy(units.data(), kMacPathCapacity - 1); }
    char16_t* data() { return units.data(); }
    std::u16string str() const { return std::u16string(units.data()); }
    std::array<char16_t, kMacPathCapacity> units;
};

class FileLayerTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(MacOpenFileCount(), 0u) << "the test left a file of the open-file table open";
        EXPECT_EQ(OpenWinHandleCount(), 0u) << "the test left a handle of the Windows stand-in open";
        CloseAllMacFiles();
    }

    // S:\relative with either separator.
    std::u16string Win(std::u16string_view relative = u"") const { return sandbox_.Win(relative); }
    std::string Posix(std::string_view relative) const { return sandbox_.Posix(relative); }

    void WriteBytes(std::string_view relative, std::string_view bytes) const {
        std::filesystem::path path(Posix(relative));
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string ReadBytes(std::string_view relative) const {
        std::ifstream in(Posix(relative), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void MakeFolder(std::string_view relative) const { std::filesystem::create_directories(Posix(relative)); }
    // A shortcut, made the way a user makes one: `ln -s target link` (target as given, so a
    // relative target is taken from the link's folder).
    void MakeShortcut(std::string_view target, std::string_view linkRelative) const {
        std::string command = "ln -s '" + std::string(target) + "' '" + Posix(linkRelative) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    bool Exists(std::string_view relative) const {
        return std::filesystem::exists(std::filesystem::symlink_status(Posix(relative)));
    }

    WinSandbox sandbox_;
};
