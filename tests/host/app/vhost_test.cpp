// vhost's command line: the usage asked for goes to standard output with exit status 0; a
// command line without plug-ins is a usage error (standard error, exit status 2).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/run_program.h"

namespace {

TEST(VhostTest, HelpGoesToStandardOutputAndAMissingArgumentIsAUsageError) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool usageOnOutput;  // else on standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{VC_TEST_PLUGIN_DIR, "--help"}, 0, true},  // nothing is loaded
        {{}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ProgramRun run = RunProgram(VHOST, c.arguments);
        ASSERT_TRUE(run.startError.empty()) << run.startError;
        EXPECT_EQ(run.status, c.status);
        const std::string& usage = c.usageOnOutput ? run.out : run.err;
        const std::string& other = c.usageOnOutput ? run.err : run.out;
        EXPECT_EQ(usage.rfind("usage: vhost PLUGIN-FOLDER-OR-MODULE...\n", 0), 0u) << usage;
        EXPECT_NE(usage.find("Exit status: 0 when"), std::string::npos) << usage;
        EXPECT_EQ(other, "");
    }
}

}  // namespace
