// The table of the host's numbers (host_ids.def): one order, by kind and then by number; a
// number named twice in a kind only as a role of its first name; every number of the stand-in
// inside one of its blocks; each row's comment opening with the row's number in decimal.
#include "host/core/host_ids.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Gathers the faults of a table as lines of text instead of asserting on each, so one checker
// serves both the real table, where the list must be empty, and small made-up tables, where the
// exact lines are expected. The made-up tables show that the checker does find faults, without
// which an empty list would prove little. The last test reads the definition file as text, because
// the comments it compares are not in the compiled rows.
constexpr uint32_t kStandIn = 0xF0000000;

// What is wrong with a table, one line each; empty when nothing is.
std::vector<std::string> Problems(std::span<const HostIdRow> rows, std::span<const HostIdRange> ranges) {
    std::vector<std::string> problems;
    const auto at = [](const HostIdRow& r) { return std::string(r.name) + " (" + std::to_string(r.number) + ")"; };
    std::set<std::string_view> names;
    // The kind is part of the key, so an interface and a class may share a number, as 580 does in
    // the "sound" case.
    std::map<std::pair<HostIdKind, uint32_t>, std::string_view> first;  // the first name of each number
    const HostIdRow* previous = nullptr;
    for (const HostIdRow& r : rows) {
        if (!names.insert(r.name).second) problems.push_back(at(r) + ": a name given twice");
        // Compares kind first, then number. Equal neighbours pass here and are left to the name
        // checks below.
        if (previous != nullptr && std::pair(r.kind, r.number) < std::pair(previous->kind, previous->number))
            problems.push_back(at(r) + ": out of order after " + at(*previous));
        // emplace keeps an entry already present, so named is the first name of the number either
        // way. A third name must therefore also give the first one as its role, not the second.
        const auto [named, isFirst] = first.emplace(std::pair(r.kind, r.number), r.name);
        if (isFirst && !r.role.empty()) problems.push_back(at(r) + ": a role of " + std::string(r.role) + ", which has another number");
        // An empty role differs from the first name too, so a plain duplicate is caught here.
        if (!isFirst && r.role != named->second)
            problems.push_back(at(r) + ": a second name of the number of " + std::string(named->second) + " that is no role of it");
        if (r.number >= kStandIn) {
            // Counted rather than flagged, so a number in overlapping blocks is reported as well
            // as one in none. Both ends belong to a block: 0xF0000600 lies past 0xF00000FF and
            // before 0xF0000700, which gives 0.
            int blocks = 0;
            for (const HostIdRange& b : ranges) blocks += r.number >= b.first && r.number <= b.last;
            if (blocks != 1) problems.push_back(at(r) + ": a number of the stand-in in " + std::to_string(blocks) + " blocks");
        }
        previous = &r;
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const HostIdRange& b = ranges[i];
        // Blocks must ascend without sharing a number: 0xF00000F0 is not above the previous end
        // 0xF00000FF, so "layout" is reported.
        if (b.first < kStandIn || b.last < b.first || (i > 0 && b.first <= ranges[i - 1].last))
            problems.push_back("the block " + std::string(b.owner) + " is below 0xF0000000, empty or not after the one before");
    }
    return problems;
}

TEST(HostIdsTest, TheTableHasOneOrderOneNameANumberAndEveryStandInNumberInABlock) {
    EXPECT_EQ(Problems(HostIdTable(), HostIdRanges()), std::vector<std::string>{});
    // An empty table would have no problems either, so the size is checked as well.
    EXPECT_GT(HostIdTable().size(), 700u);
    // The constants are the rows.
    EXPECT_EQ(kIID_IPARAGRAPHACCESS.Get(), 563u);
    EXPECT_EQ(kDamagedFileError.Get(), 0xF0000003u);
}

TEST(HostIdsTest, ANumberNamedTwiceWithoutARoleFailsTheCheck) {
    const HostIdRange blocks[] = {{0xF0000000, 0xF00000FF, "core"}, {0xF0000700, 0xF00007FF, "text"}};
    struct Case {
        const char* what;
        std::vector<HostIdRow> rows;
        std::vector<std::string> problems;
    };
    using K = HostIdKind;
    const Case cases[] = {
        {"sound",
         {{K::kInterface, 580, "kA", {}}, {K::kInterface, 580, "kB", "kA"}, {K::kClass, 580, "kC", {}},
          {K::kClass, 0xF0000701, "kD", {}}},
         {}},
        {"two names without a role",
         {{K::kInterface, 630, "kA", {}}, {K::kInterface, 630, "kB", {}}},
         {"kB (630): a second name of the number of kA that is no role of it"}},
        {"a role of another number",
         {{K::kInterface, 630, "kA", {}}, {K::kInterface, 631, "kB", "kA"}},
         {"kB (631): a role of kA, which has another number"}},
        {"out of order",
         {{K::kClass, 2, "kA", {}}, {K::kInterface, 3, "kB", {}}},
         {"kB (3): out of order after kA (2)"}},
        {"a name twice", {{K::kClass, 2, "kA", {}}, {K::kService, 2, "kA", {}}}, {"kA (2): a name given twice"}},
        {"outside the blocks",
         {{K::kClass, 0xF0000600, "kA", {}}},
         {"kA (4026533376): a number of the stand-in in 0 blocks"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Problems(c.rows, blocks), c.problems);
    }
    const HostIdRange overlapping[] = {{0xF0000000, 0xF00000FF, "core"}, {0xF00000F0, 0xF00001FF, "layout"}};
    EXPECT_EQ(Problems({}, overlapping),
              std::vector<std::string>{"the block layout is below 0xF0000000, empty or not after the one before"});
}

// The rows as written: each number in hexadecimal, its decimal first in its comment.
TEST(HostIdsTest, EachRowsCommentOpensWithItsNumberInDecimal) {
    std::ifstream in(std::string(VC_SOURCE_DIR "/host/core/host_ids.def"));
    ASSERT_TRUE(in);
    // Group 3 is the hexadecimal number, in capitals only, and group 4 the decimal one. A row with
    // 0x2A must have a comment opening with 42, followed by a colon or the line's end.
    const std::regex row(R"(^VC_HOST_ID(?:_ROLE)?\((\w+), (\w+), 0x([0-9A-F]+)(?:, \w+)?\)\s+// (\d+)(:|$).*)");
    std::size_t rows = 0;
    for (std::string line; std::getline(in, line);) {
        // Rows are recognised only at the start of a line. An indented one is skipped here and
        // then missed by the count at the end.
        if (line.rfind("VC_HOST_ID(", 0) != 0 && line.rfind("VC_HOST_ID_ROLE(", 0) != 0) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, row)) << line;
        EXPECT_EQ(std::stoul(m[3].str(), nullptr, 16), std::stoul(m[4].str())) << line;
        ++rows;
    }
    EXPECT_EQ(rows, HostIdTable().size());
}

}  // namespace
