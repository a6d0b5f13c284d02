// Helpers of the snapshot source's tests: a descriptor read from a file of the sandbox's set
// folder, snapshot files written in the sandbox, the source in slot 0 opened over them, and
// reads of what the files hold afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/field_access.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "framework/base/mac_memory.h"
#include "framework/files/mac_files.h"
#include "host/win/win_files.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"

// ASCII text as UTF-16.
inline std::u16string ToU16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// "#" and a result code, which no value of the tests' snapshots is.
inline std::u16string ResultText(int32_t result) {
    const std::string digits = std::to_string(result);
    return u"#" + std::u16string(digits.begin(), digits.end());
}

// The bytes of a snapshot whose records are given as lines of UTF-16 text, each ended by CR LF,
// in the encoding (with its byte-order mark, if it has one).
inline std::string SnapshotBytes(const std::vector<std::u16string>& lines,
                                 DDFileEncoding encoding = DDFileEncoding::kWindows1252) {
    std::u16string text;
    for (const std::u16string& line : lines) text += line + u"\n";
    return EncodeDDText(text, encoding, DDLineEnd::kCRLF);
}

class SnapshotFixture : public DDFixture {
protected:
    void SetUp() override {
        DDFixture::SetUp();
        InitDelimitedOptions(&options_);
    }
    void TearDown() override {
        for (int32_t slot = 0; slot < kDataSourceSlots; ++slot) CloseDataSource(slot, dd_, log_);
        if (text_ != nullptr) {
            EXPECT_EQ(DisposeMacHandle(text_), kMacNoError);
        }
        EXPECT_EQ(MacOpenFileCount(), 0u) << "a file of the file layer's table was left open";
        EXPECT_EQ(OpenWinHandleCount(), 0u) << "a handle of the Windows stand-in was left open";
        CloseAllMacFiles();
        DDFixture::TearDown();
    }

    // The descriptor of one line of field specifications (the default map).
    void UseDD(std::u16string_view fields) { ASSERT_TRUE(ReadText(std::u16string(fields) + u"\n")) << Messages(); }

    void WriteFile(const std::string& name, std::string_view bytes) const {
        std::ofstream(sandbox_.Posix(name), std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(sandbox_.Posix(name), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(sandbox_.Posix(name)); }
    ino_t Inode(const std::string& name) const {
        struct stat st {};
        return ::stat(sandbox_.Posix(name).c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // The names of the files in the sandbox's root.
    std::vector<std::string> Files() const { return sandbox_.RootFiles(); }
    void Truncate(const std::string& name, std::uintmax_t size) const {
        std::filesystem::resize_file(sandbox_.Posix(name), size);
    }
    // Overwrites bytes of a file in place.
    void Patch(const std::string& name, std::streamoff offset, std::string_view bytes) const {
        std::fstream file(sandbox_.Posix(name), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(offset);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A later write time, as an editor saving the file leaves.
    void Touch(const std::string& name) const {
        const auto path = sandbox_.Posix(name);
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
    }
    uint64_t Created(const std::string& name) const {
        uint64_t created = 0;
        EXPECT_EQ(MacFileGetDates(FileOf(name).Path(), &created, nullptr), kMacNoError) << name;
        return created;
    }
    // A second link to the data/index file of a snapshot: while it is there, IndexKept tells
    // whether the next open kept the file (reused it) rather than deleting and building anew.
    void MarkIndex(const std::string& snapshot) const {
        std::filesystem::remove(sandbox_.Posix(snapshot + ".mark"));
        std::filesystem::create_hard_link(sandbox_.Posix(snapshot + ".x"), sandbox_.Posix(snapshot + ".mark"));
    }
    bool IndexKept(const std::string& snapshot) const {
        const std::string index = snapshot + ".x";
        const bool kept = Exists(index) && std::filesystem::hard_link_count(sandbox_.Posix(index)) == 2;
        std::filesystem::remove(sandbox_.Posix(snapshot + ".mark"));
        return kept;
    }
    // The file of a name in the sandbox, which need not exist.
    ZuFile FileOf(const std::string& name) const {
        ZuFile file;
        const std::u16string path = sandbox_.Win(std::u16string(name.begin(), name.end()));
        file.PathBuffer()[path.copy(file.PathBuffer(), kMacPathCapacity - 1)] = 0;
        return file;
    }

    // Opens the snapshot into slot 0 with the fixture's settings.
    bool Open(const std::string& name, bool forUpdate = false, bool writeBack = true, bool keepIndex = true) {
        return OpenSnapshotSource(0, FileOf(name), nullptr, forUpdate, writeBack, keepIndex, options_, dd_, log_);
    }
    // Opens the text (UTF-16 in the machine's order) as a snapshot in memory; the handle lives
    // until the fixture ends.
    bool OpenText(std::u16string_view text) {
        if (text_ == nullptr) text_ = NewMacHandle(0);
        EXPECT_EQ(SetMacHandleSize(text_, 0), kMacNoError);
        EXPECT_EQ(AppendBytesToMacHandle(text_, text.data(), static_cast<int64_t>(2 * text.size())), kMacNoError);
        return OpenSnapshotSource(0, ZuFile(), text_, false, false, true, options_, dd_, log_);
    }
    DataSource* Source() const { return GetOpenDataSource(0); }
    SnapshotSource& Snapshot() const { return SnapshotOf(*Source()); }
    void Close() { CloseDataSource(0, dd_, log_); }

    // The value of a field, or "#" and the result code when the read failed.
    std::u16string Get(std::u16string_view key, const char16_t* field, int32_t subfield = 0) {
        ustring value;
        MacStatus status = 0;
        char16_t error[kDataSourceErrorTextUnits];
        const GFWKResult result = GetFieldWithKey(value, status, error, key, field, subfield, false, Source(), dd_);
        if (result != GFWK_OK) return ResultText(result);
        return value;
    }
    SFWKResult Set(std::u16string_view key, const char16_t* field, std::u16string_view value, int32_t subfield = 0,
                   bool create = false) {
        MacStatus status = 0;
        char16_t error[kDataSourceErrorTextUnits];
        return SetFieldWithKey(status, error, ustring(value), key, field, subfield, false, nullptr, Source(), dd_,
                               create);
    }

    // Every log entry so far, one a line.
    static std::string Messages() {
        std::string text;
        for (const LoggedEntry& entry : LoggedEntries()) text += ToUtf8(entry.text) + "\n";
        return text;
    }
    static void ClearMessages() { LoggedEntries().clear(); }

    // Whether a message of the number was logged.
    static bool Logged(int32_t message) {
        const std::vector<int32_t> messages = LoggedMessages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    ZuDelimitedOptions options_{};
    MacHandle text_ = nullptr;
};
