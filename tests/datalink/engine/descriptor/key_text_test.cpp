// Key text normalisation, with and without collapsing.
#include "datalink/engine/descriptor/key_text.h"

#include <gtest/gtest.h>

#include "tests/datalink/engine/descriptor/descriptor_test_support.h"

namespace {

TEST(KeyTextTest, Normalisation) {
    struct Case {
        const char16_t* text;
        const char16_t* collapsed;
        const char16_t* kept;
    };
    // Both modes turn white space into plain spaces, dashes into hyphens, and drop ignorable
    // characters. Collapsing also merges runs and trims the ends: in the second row, tab, no-break
    // space, em space, CR and LF each leave one space when kept.
    const Case cases[] = {
        {u"  A  B  ", u"A B", u"  A  B  "},
        {u"\tA\u00A0\u2003B\r\n", u"A B", u" A  B  "},
        {u"\uFEFFA\u200BB\u00AD", u"AB", u"AB"},
        {u"A \u2013 B\u2012C\u2015", u"A - B-C-", u"A - B-C-"},
        {u"\U0001F600 x", u"\U0001F600 x", u"\U0001F600 x"},
        {u"", u"", u""},
        {u"   ", u"", u"   "},
    };
    for (const Case& c : cases) {
        // NormalizeKeyText changes its argument in place, so each mode needs its own copy.
        ustring collapsed(c.text), kept(c.text);
        NormalizeKeyText(collapsed, true);
        NormalizeKeyText(kept, false);
        EXPECT_EQ(std::u16string(collapsed), c.collapsed) << ToUtf8(c.text);
        EXPECT_EQ(std::u16string(kept), c.kept) << ToUtf8(c.text);
    }
}

}  // namespace
