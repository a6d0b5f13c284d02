// The readers' error texts come from the plug-in's list, entry n for error n.
#include "taggedtext/base/reader_errors.h"

#include <gtest/gtest.h>

#include "tests/support/descriptor_set.h"

namespace {

// The list object is not used by name again, but it has to live through the loop: without one, as
// the next test shows, even a listed error gives empty text.
TEST(ReaderErrorsTest, ErrorNShowsEntryN) {
    const CoreStringLists lists(PluginID(0x7E310), "reader errors test");
    // The last four rows, zero, 51, 52 and a negative number, expect empty text.
    const std::pair<int32_t, std::u16string> cases[] = {
        {kTagErrMalformedTag, u"Malformed tag"},
        {kTagErrNoSuchTag, u"No such tag"},
        {kTagErrNoSuchColor, u"No such color"},
        {kTagErrValueOutOfRange, u"Value out of range"},
        {kTagErrUnexpectedEndOfInput, u"Unexpected end of input"},
        {kTagErrInternal, u"<Internal error>"},
        {kTagErrCharacterValueOutOfRange, u"Character value out of range"},
        {kTagErrNoScannerMemory, u"Not enough memory to initialize scanner"},
        {0, u""},
        {51, u""},
        {52, u""},
        {-1, u""},
    };
    for (const auto& [error, text] : cases) {
        // Names the failing error number, since every row shares one expectation.
        SCOPED_TRACE(error);
        EXPECT_EQ(GetTagReaderErrorText(error), ustring(text));
    }
}

// Builds no list here, so the lookup must answer with an empty string.
TEST(ReaderErrorsTest, NoListNoText) { EXPECT_EQ(GetTagReaderErrorText(kTagErrMalformedTag), ustring()); }

}  // namespace
