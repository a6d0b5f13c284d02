// The host's out-of-memory boundary: a call that runs to its end, one that cannot get memory,
// one whose container cannot grow so far, and any other exception, which goes on.
#include "host/core/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <stdexcept>
#include <string>

namespace {

TEST(HostOutOfMemoryTest, SaysWhetherTheCallRanToItsEnd) {
    std::set<int> handles;
    EXPECT_TRUE(HostCatchOutOfMemory([&] { handles.insert(1); }));
    EXPECT_EQ(handles.size(), 1u);
    EXPECT_FALSE(HostCatchOutOfMemory([] { throw std::bad_alloc(); }));
    std::string text = "kept";
    // Read at run time: folded into the call, the size makes g++ 12 warn -Warray-bounds inside
    // its own string code.
    volatile std::size_t beyond = 1;
    EXPECT_FALSE(HostCatchOutOfMemory([&] { text.resize(text.max_size() + beyond); }));
    EXPECT_EQ(text, "kept");
    // The call throws: there is no result to look at.
    EXPECT_THROW((void)HostCatchOutOfMemory([] { throw std::runtime_error("other"); }), std::runtime_error);
}

}  // namespace
