// Helpers of the workbook source's tests: workbooks written by make_workbook_sources.py copied
// into the sandbox, a descriptor read from the set folder, the source in slot 4 opened over
// them, and openpyxl (inspect_workbook.py of the workbook layer's tests) reading what it saved.
// ICU's default locale is pinned to en_US, so that collation does not follow the machine.
#pragma once

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/field_access.h"
#include "datalink/engine/sources/workbook/workbook_source.h"
#include "framework/files/mac_files.h"
#include "framework/text/string_bridges.h"
#include "host/win/win_files.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"
#include "tests/datalink/workbook/workbook_test_support.h"

class WorkbookFixture : public DDFixture {
protected:
    void SetUp() override {
        DDFixture::SetUp();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        ASSERT_TRUE(U_SUCCESS(status));
    }
    void TearDown() override {
        Close();
        EXPECT_EQ(MacOpenFileCount(), 0u) << "a file of the file layer's table was left open";
        EXPECT_EQ(OpenWinHandleCount(), 0u) << "a handle of the Windows stand-in was left open";
        CloseAllMacFiles();
        DDFixture::TearDown();
    }

    // The descriptor of one line of field specifications, and map lines after it.
    void UseDD(std::u16string_view fields, std::u16string_view maps = u"", const char16_t* map = u"") {
        std::u16string text = std::u16string(fields) + u"\n";
        if (!maps.empty()) text += std::u16string(maps) + u"\n";
        ASSERT_TRUE(ReadText(text, map)) << Messages();
    }

    // A workbook of make_workbook_sources.py copied into the sandbox (under another name).
    void CopyFixture(const std::string& fixture, const std::string& name = {}) const {
        std::filesystem::copy_file(workbook_test::Fixture(fixture), sandbox_.Posix(name.empty() ? fixture : name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void WriteFile(const std::string& name, std::string_view bytes) const {
        std::ofstream(sandbox_.Posix(name), std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) const { return workbook_test::ReadFile(sandbox_.Posix(name)); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(sandbox_.Posix(name)); }
    std::filesystem::path PosixPath(const std::string& name) const { return sandbox_.Posix(name); }
    // The names of the files in the sandbox's root.
    std::vector<std::string> Files() const { return sandbox_.RootFiles(); }
    ZuFile FileOf(const std::string& name) const {
        ZuFile file;
        const std::u16string path = sandbox_.Win(FromUtf8(name));
        file.PathBuffer()[path.copy(file.PathBuffer(), kMacPathCapacity - 1)] = 0;
        return file;
    }

    WorkbookOpenResult Open(const std::string& name, bool forUpdate = false, WorkbookSheetChooser chooser = nullptr,
                            void* data = nullptr) {
        return OpenWorkbookSource(kExcelWorkbookKind, FileOf(name), chooser, data, forUpdate, dd_, log_);
    }
    DataSource* Source() const { return GetOpenDataSource(kExcelWorkbookKind); }
    WorkbookSource& Workbook() const { return *WorkbookOf(*Source()); }
    void Close() { CloseDataSource(kExcelWorkbookKind, dd_, log_); }

    // The value of a field, or "#" and the result code when the read failed (error_ says why).
    std::u16string Get(std::u16string_view key, const char16_t* field, int32_t subfield = 0) {
        ustring value;
        MacStatus status = 0;
        const GFWKResult result = GetFieldWithKey(value, status, error_, key, field, subfield, false, Source(), dd_);
        if (result != GFWK_OK) return u"#" + FromUtf8(std::to_string(result));
        return value;
    }
    SFWKResult Set(std::u16string_view key, const char16_t* field, std::u16string_view value, bool create = false) {
        MacStatus status = 0;
        return SetFieldWithKey(status, error_, ustring(value), key, field, 0, false, Source(), Source(), dd_, create);
    }
    std::string ErrorText() const { return ToUtf8(error_); }

    static std::string Messages() {
        std::string text;
        for (const LoggedEntry& entry : LoggedEntries()) text += ToUtf8(entry.text) + "\n";
        return text;
    }
    // The numbers of the messages logged so far (of 190 to 225, by their wording); 0 for others.
    static std::vector<int32_t> Logged() {
        std::vector<int32_t> numbers;
        for (const LoggedEntry& entry : LoggedEntries()) numbers.push_back(MessageOfIn(entry, 190, 225));
        return numbers;
    }
    static void ClearMessages() { LoggedEntries().clear(); }

    // What openpyxl reads from a workbook of the sandbox.
    workbook_test::OpenpyxlView Openpyxl(const std::string& name) const {
        return workbook_test::ReadWithOpenpyxl(PosixPath(name), PosixPath("openpyxl.out"));
    }
    // A cell as openpyxl reads it: its type and value ("" "" for none).
    static std::pair<std::string, std::string> CellOf(const workbook_test::OpenpyxlView& view, const std::string& at) {
        const auto found = view.cells.find(at);
        return found == view.cells.end() ? std::pair<std::string, std::string>{} : found->second;
    }

    char16_t error_[kDataSourceErrorTextUnits] = {};
};
