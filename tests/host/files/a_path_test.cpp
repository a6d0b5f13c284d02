// The host path object.
#include "host/files/a_path.h"

#include <gtest/gtest.h>

namespace {

// An APath made from an IDFile returns its Windows form, and an empty string for style 1.
TEST(APathTest, WritesTheWindowsForm) {
    APath path(IDFile(u"C:\\a\\b.txt"));
    EXPECT_FALSE(path.IsEmpty());
    EXPECT_EQ(path.GetPath(APath::kWindowsPath), u"C:\\a\\b.txt");
    EXPECT_EQ(path.GetPath(1), u"");
    EXPECT_TRUE(APath().IsEmpty());
}

}  // namespace
