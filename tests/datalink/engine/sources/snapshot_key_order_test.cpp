// Index keys of plain ASCII text are the normalised text, as those of any other text; the
// case-blind order of index keys agrees with UStrCompareNoCase, in its sign, for keys of ASCII
// and of other characters, where they differ first in either part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datalink/engine/descriptor/key_text.h"
#include "datalink/engine/sources/snapshot_source.h"
#include "framework/text/buffer_strings.h"

namespace {

TEST(SnapshotKeyOrderTest, IndexKeysAreTheNormalisedText) {
    const std::u16string all = [] {
        std::u16string text;
        for (char16_t c = 0x21; c < 0x7F; ++c) text.push_back(c);
        return text;
    }();
    const std::vector<std::u16string> texts = {all.substr(0, 40), all.substr(40), u"SKU-00001234", u" SKU  12 ",
                                               u"SKU\u2013\u00AD12", u"A\tB", u"\uFEFFkey", u"x\u007F"};
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        ustring normalised(text);
        NormalizeKeyText(normalised, true);
        char16_t key[kIndexKeyUnits];
        ASSERT_TRUE(MakeIndexKey(key, text.data(), text.size(), false));
        EXPECT_EQ(std::u16string(key), std::u16string(normalised.begin(), normalised.end()));
    }
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(SnapshotKeyOrderTest, CaseBlindOrderIsThatOfUStrCompareNoCase) {
    // The Kelvin sign and the dotted capital I fold to ASCII letters; the last two are a
    // surrogate pair and a unit above every ASCII one.
    const std::vector<std::u16string> keys = {
        u"",        u"a",         u"A",         u"sku-1",     u"SKU-1",   u"SKU-10",    u"SKU-2",  u"sku-",
        u"\u212A",  u"k",         u"K",         u"ka",        u"\u0130",  u"i",         u"Z",      u"[",
        u"_",       u"sku-\u00C9", u"SKU-\u00E9", u"sku-\u00E9x", u"\U0001F600", u"\uFFFD", u"\u00E9", u"@"};
    for (const std::u16string& a : keys) {
        for (const std::u16string& b : keys) {
            SCOPED_TRACE(std::string(a.begin(), a.end()) + " / " + std::string(b.begin(), b.end()));
            EXPECT_EQ(Sign(CompareKeysNoCase(a.c_str(), b.c_str(), 128)), Sign(UStrCompareNoCase(a.c_str(), b.c_str())));
        }
    }
}

}  // namespace
