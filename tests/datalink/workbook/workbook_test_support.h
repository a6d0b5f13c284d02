// What the workbook layer's tests share: the workbooks written by make_workbooks.py, a
// sandbox folder, and openpyxl and LibreOffice run as programs (inspect_workbook.py) to read
// what the layer wrote.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "datalink/workbook/cell_text.h"
#include "datalink/workbook/workbook.h"
#include "datalink/workbook/workbook_error.h"

extern char** environ;

namespace workbook_test {

inline std::filesystem::path Fixture(const std::string& name) { return std::filesystem::path(VC_WORKBOOK_FIXTURES) / name; }

inline bool HaveLibreOffice() { return std::string(VC_SOFFICE).size() > 0; }

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A workbook read from a file, and one written to a file (created or truncated): the tests'
// way to files, which the layer leaves to its callers (the engine reads and writes workbooks
// through its file layer). Both throw xlsx::Error, as the layer does, when the file cannot be
// read or written.
inline void LoadWorkbookFile(xlsx::Workbook& workbook, const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw xlsx::Error("Can’t read the workbook file: " + error.message());
    std::ifstream in(path, std::ios::binary);
    if (!in) throw xlsx::Error("Can’t open the workbook file");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) throw xlsx::Error("Can’t read the workbook file to its end");
    workbook.LoadFromMemory(bytes);
}

inline void SaveWorkbookFile(const xlsx::Workbook& workbook, const std::filesystem::path& path) {
    const std::string bytes = workbook.SaveToMemory();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw xlsx::Error("Can’t create the workbook file");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw xlsx::Error("Can’t write the workbook file");
}

inline std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// A folder of its own for a test, removed with the object.
class Sandbox {
public:
    Sandbox() {
        std::string pattern = testing::TempDir() + "workbook_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no sandbox");
        path_ = pattern;
    }
    ~Sandbox() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs a program (an argument vector, no shell) with its output in a file; its exit status.
inline int Run(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string errors = output.string() + ".err";
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::vector<std::string> Inspect(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
    std::vector<std::string> command = {VC_OPENPYXL_PYTHON, std::string(VC_WORKBOOK_SCRIPTS "/inspect_workbook.py")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const int status = Run(command, output);
    EXPECT_EQ(status, 0) << ReadFile(output.string() + ".err");
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(output));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> Split(const std::string& line, char separator = '\t') {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next = line.find(separator, at);
        fields.push_back(line.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return fields;
        at = next + 1;
    }
}

// What openpyxl reads from a workbook.
struct OpenpyxlView {
    std::size_t active = 0;
    std::vector<std::string> sheets;
    // "Title!A1" -> {openpyxl type, value as inspect_workbook.py shows it (texts decoded)}
    std::map<std::string, std::pair<std::string, std::string>> cells;
};

inline OpenpyxlView ReadWithOpenpyxl(const std::filesystem::path& workbook, const std::filesystem::path& scratch) {
    OpenpyxlView view;
    std::string sheet;
    for (const std::string& line : Inspect({"cells", workbook.string()}, scratch)) {
        const std::vector<std::string> fields = Split(line);
        if (fields[0] == "active") {
            view.active = std::stoul(fields[1]);
        } else if (fields[0] == "sheet") {
            sheet = FromHex(fields[1]);
            view.sheets.push_back(sheet);
        } else if (fields[0] == "cell" && fields.size() == 4) {
            std::string value = fields[3];
            if (fields[2] == "s" || fields[2] == "e" || fields[2] == "d" || fields[2] == "f") value = FromHex(value);
            view.cells[sheet + "!" + fields[1]] = {fields[2], value};
        }
    }
    return view;
}

// The parts of a package and the digests of their bytes, read with Python's zipfile.
inline std::map<std::string, std::string> PartDigests(const std::filesystem::path& workbook,
                                                      const std::filesystem::path& scratch) {
    std::map<std::string, std::string> parts;
    for (const std::string& line : Inspect({"parts", workbook.string()}, scratch)) {
        const std::vector<std::string> fields = Split(line);
        if (fields.size() == 3) parts[fields[1]] = fields[2];
    }
    return parts;
}

inline std::string PartBytes(const std::filesystem::path& workbook, const std::string& name,
                             const std::filesystem::path& scratch) {
    Inspect({"part", workbook.string(), name}, scratch);
    return ReadFile(scratch);
}

// A sheet part's XML without its dimension and the contents of its sheetData: what a write of
// cells leaves as it was.
inline std::string OutsideSheetData(const std::string& xml) {
    const std::size_t dimension = xml.find("<dimension");
    const std::size_t dimensionEnd = xml.find("/>", dimension) + 2;
    const std::size_t data = xml.find("<sheetData>");
    const std::size_t dataEnd = xml.find("</sheetData>");
    return xml.substr(0, dimension) + "|" + xml.substr(dimensionEnd, data - dimensionEnd) + "|" + xml.substr(dataEnd);
}

// Cell texts in the "ROW COLUMN HEX" lines that make_workbooks.py and inspect_workbook.py
// write: (row, column) -> text.
inline std::map<std::pair<uint32_t, uint32_t>, std::string> ReadShownTexts(const std::filesystem::path& path) {
    std::map<std::pair<uint32_t, uint32_t>, std::string> texts;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> fields = Split(line, ' ');
        if (fields.size() != 3) continue;
        texts[{static_cast<uint32_t>(std::stoul(fields[0])), static_cast<uint32_t>(std::stoul(fields[1]))}] =
            FromHex(fields[2]);
    }
    return texts;
}

// Converts workbooks to what LibreOffice shows; the texts of each sheet land in
// folder/NAME-SHEET.txt.
inline bool ConvertWithLibreOffice(const std::vector<std::filesystem::path>& workbooks, const std::filesystem::path& folder,
                                   const std::filesystem::path& scratch) {
    std::vector<std::string> arguments = {"libreoffice", VC_SOFFICE, folder.string()};
    for (const auto& workbook : workbooks) arguments.push_back(workbook.string());
    Inspect(arguments, scratch);
    return std::filesystem::exists(folder);
}

inline std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\n\v\f\r";
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

}  // namespace workbook_test
