// The framework's file error texts, selected by the low byte of a host error code.
#include "framework/log/framework_errors.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameworkErrorsTest, Texts) {
    struct Case {
        uint32_t code;
        bool framework;
        const char* text;
    };
    const Case cases[] = {
        {0, false, ""},
        {0x43AF7, true, "File not found. [-43]"},  // low byte 247
        {0xF7, true, "File not found. [-43]"},
        {0xFF, true, "Unknown Error [0]"},
        {0x43AFF, true, "Unknown Error [0]"},
        {0xFE, true, "Directory is full. [-33]"},
        {0xF6, true, "Directory not found. [-120]"},
        {0xF4, true, "File is locked. [-45]"},
        {0xEF, true, "File is locked. [-54]"},
        {0xEE, true, "Can't write to disk. [-61]"},
        // Low bytes below 238 select no entry.
        {0xED, false, ""},
        {0x100, false, ""},
        {0x43A01, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(IsFrameworkErrorCode(ErrorCode(c.code)), c.framework);
        const PMString text = GetFrameworkErrorText(ErrorCode(c.code));
        EXPECT_EQ(text.GetUTF8String(), c.text);
        EXPECT_FALSE(text.IsTranslatable());
    }
}

// What a user reads for a status: the number, then the words of the table (or of the few
// statuses it lacks), without the full stop; a positive status is an errno value.
TEST(FrameworkErrorsTest, StatusTexts) {
    const struct {
        MacStatus status;
        const char16_t* text;
    } cases[] = {
        {kMacFileNotFound, u"-43 (File not found)"},
        {kMacDiskFull, u"-34 (Disk is full)"},
        {kMacFileOpenForWriting, u"-49 (File is already opened for writing)"},
        {kMacPermissionRefused, u"-54 (File is locked)"},
        {kMacFolderNotFound, u"-120 (Directory not found)"},
        {kMacOutOfMemory, u"-108 (Out of memory)"},
        {kMacBadParameter, u"-50 (Bad parameter)"},
        {kMacNoMoreItems, u"-1417"},
        {kMacNoError, u"0"},
        {13, u"13 (Permission denied)"},
    };
    for (const auto& c : cases) EXPECT_EQ(MacStatusText(c.status), c.text) << c.status;
}

}  // namespace
