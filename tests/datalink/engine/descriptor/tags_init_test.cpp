// The tags-initialization file: the order in which its names are tried, its bytes kept as they
// are, the size limit and the message of a file that cannot be read.
#include "datalink/engine/descriptor/tags_init.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/files/mac_files.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"

namespace {

class TagsInitTest : public DDFixture {
protected:
    // The text read with a descriptor of the given tag format (1: host tags, 0: Tivra).
    std::string ReadTags(int32_t tagFormat) {
        // The tag format comes from the descriptor: the < modifier with Q selects Tivra, while T
        // marks the field as tagged and leaves the host format in force.
        EXPECT_TRUE(ReadText(tagFormat == kDDTivraTags ? u"\tK[*]\tBody[<\"Q\"]" : u"\tK[*]\tBody[T]"));
        // A marker text keeps a missing tags text apart from an empty one, which a later test
        // needs.
        return dd_ && dd_->tagsInitText ? *dd_->tagsInitText : std::string("(none)");
    }
};

// Files are added from the lowest rank to the highest and none is removed, so each new expectation
// shows that the latest file wins over those already there.
TEST_F(TagsInitTest, NamesAreTriedInOrder) {
    EXPECT_EQ(ReadTags(kDDHostTags), "(none)");
    EXPECT_TRUE(LoggedEntries().empty()) << "no file is no message";

    Write("(Tivra Initialization).txt", "tivra.txt");
    EXPECT_EQ(ReadTags(kDDHostTags), "(none)") << "another format's file is not read";
    EXPECT_EQ(ReadTags(kDDTivraTags), "tivra.txt");
    Write("(Tivra Initialization)", "tivra");
    EXPECT_EQ(ReadTags(kDDTivraTags), "tivra");

    Write("(InDesign Tags Initialization).txt", "host.txt");
    EXPECT_EQ(ReadTags(kDDHostTags), "host.txt");
    Write("(InDesign Tags Initialization)", "host");
    EXPECT_EQ(ReadTags(kDDHostTags), "host");

    // The generic file comes before the format's own.
    Write("(Tags Initialization).txt", "generic.txt");
    // Even with its .txt ending, the generic file wins over a format's own file without one, and
    // it serves both formats.
    EXPECT_EQ(ReadTags(kDDHostTags), "generic.txt");
    EXPECT_EQ(ReadTags(kDDTivraTags), "generic.txt");
    Write("(Tags Initialization)", "generic");
    EXPECT_EQ(ReadTags(kDDHostTags), "generic");
    EXPECT_TRUE(LoggedEntries().empty());
}

TEST_F(TagsInitTest, BytesAreKeptAsTheyAreWithAZeroAfterThem) {
    // The length is given because the text contains a zero byte, at which a string made from the
    // pointer alone would end. The line end and the high bytes must come back unconverted.
    const std::string bytes("<ANSI-WIN>\r\n\xFF\xFE<\0style>\n", 22);
    Write("(Tags Initialization)", bytes);
    EXPECT_EQ(ReadTags(kDDHostTags), bytes);
    EXPECT_EQ(dd_->tagsInitText->c_str()[bytes.size()], '\0');

    Write("(Tags Initialization)", "");
    EXPECT_EQ(ReadTags(kDDHostTags), "") << "an empty file is an empty text, not none";
}

TEST_F(TagsInitTest, TheSizeLimitIs32767Bytes) {
    // The limit itself is still accepted; one byte more and the file is refused as a whole, not
    // cut, and reported as a memory error.
    Write("(Tags Initialization)", std::string(32767, 'x'));
    EXPECT_EQ(ReadTags(kDDHostTags).size(), 32767u);
    EXPECT_TRUE(LoggedEntries().empty());

    Write("(Tags Initialization)", std::string(32768, 'x'));
    EXPECT_EQ(ReadTags(kDDHostTags), "(none)");
    ASSERT_EQ(LoggedEntries().size(), 1u);
    EXPECT_EQ(LoggedEntries()[0].text, ExpectedEntry(kLogError, kTagsInitMsgCantRead, {u"-108 (Out of memory)"}));
    EXPECT_NE(dd_, nullptr) << "the descriptor is read all the same";
}

TEST_F(TagsInitTest, AFileThatCannotBeOpenedOrReadIsReportedWithItsError) {
    Write("(Tags Initialization)", "tags");
    // Written before an injector exists, so that the counts below start with the reading of the
    // descriptor.
    WriteDD("dd.txt", u"\tK[*]");
    {
        ZuFileFaultInjector faults;
        // The first open is the descriptor's, so the second is that of the tags file.
        faults.FailNth(ZuFileOperation::kOpen, 2, kMacIOError);
        ASSERT_TRUE(Read(u"dd.txt"));
    }
    EXPECT_EQ(dd_->tagsInitText, nullptr);
    {
        ZuFileFaultInjector faults;
        faults.FailNth(ZuFileOperation::kRead, 3, kMacIOError);  // the descriptor takes two
        ASSERT_TRUE(Read(u"dd.txt"));
        // Exactly three reads: the failing one was reached and was not tried again.
        EXPECT_EQ(faults.Count(ZuFileOperation::kRead), 3);
    }
    EXPECT_EQ(dd_->tagsInitText, nullptr);
    ASSERT_EQ(LoggedEntries().size(), 2u);
    EXPECT_EQ(LoggedEntries()[0].text, ExpectedEntry(kLogError, kTagsInitMsgCantRead, {u"-36 (I/O error trying to read or write to disk)"}));
    EXPECT_EQ(LoggedEntries()[1].text, ExpectedEntry(kLogError, kTagsInitMsgCantRead, {u"0"}));
    // Neither failure may leave a file open.
    EXPECT_EQ(MacOpenFileCount(), 0u);
}

TEST(TagFormatNameTest, Names) {
    EXPECT_EQ(std::u16string(TagFormatName(kDDHostTags)), u"InDesign Tags");
    EXPECT_EQ(std::u16string(TagFormatName(kDDTivraTags)), u"Tivra");
}

}  // namespace
