// Index keys of plain ASCII text are the normalised text, as those of any other text; the
// case-blind order of index keys agrees with UStrCompareNoCase, in its sign, for keys of ASCII
// and of other characters, where they differ first in either part.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/key_text.h"
#include "datalink/engine/sources/snapshot/snapshot_index_keys.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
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

// The look-ups' form of the order, over keys as the tree hands them (128 bytes each, then
// zeros): the same sign as CompareKeysNoCase for keys sharing prefixes of every length, with
// units above ASCII, letters of both cases and NULs at every place, and keys filling all 63
// units.
TEST(SnapshotKeyOrderTest, WholeKeyOrderIsTheCaseBlindOrder) {
    // The last two are a capital and a small letter outside the first plane (a surrogate pair
    // each, with the same first unit), which fold to one another.
    const std::u16string alphabet[] = {u"a", u"A", u"k", u"K", u"0", u"9", u"-", u"[", u"_", u"\u00E9", u"\u00C9",
                                       u"\u212A", u"\u0130", u"\uFFFD", u"\u0080", u"\U00010400", u"\U00010428"};
    // Pairs that differ right after a word of four units: in the second unit of a surrogate
    // pair whose first unit ends the word, in case, and past a NUL.
    const std::pair<std::u16string, std::u16string> pairs[] = {
        {u"abc\U00010400", u"abc\U00010428"}, {u"abcdefg\U00010400x", u"abcdefg\U00010428y"},
        {u"SKU-1234", u"sku-1234"},           {u"SKU-0000A", u"SKU-0000a"},
        {u"abcd", u"abcde"},                  {std::u16string(63, u'z'), std::u16string(62, u'z').append(u"Z")},
    };
    std::vector<std::pair<std::u16string, std::u16string>> cases(std::begin(pairs), std::end(pairs));
    std::mt19937 random(26);
    auto randomKey = [&](std::u16string prefix) {
        const std::size_t length = std::min<std::size_t>(63, prefix.size() + random() % 12);
        while (prefix.size() < length) {
            const bool plain = random() % 8 != 0;
            if (plain) prefix.push_back(static_cast<char16_t>(u'a' + random() % 3));
            else prefix += alphabet[random() % std::size(alphabet)];
        }
        // A pair cut at the end leaves a lone first unit, as a key cut short may.
        prefix.resize(std::min<std::size_t>(prefix.size(), 63));
        return prefix;
    };
    for (int n = 0; n < 20000; ++n) {
        // A shared prefix of 0 to 63 units, then each key goes its own way.
        const std::u16string shared = randomKey(u"").substr(0, random() % 64);
        const std::u16string a = randomKey(shared);
        cases.emplace_back(a, random() % 4 == 0 ? a : randomKey(shared));
    }
    for (const auto& [a, b] : cases) {
        char16_t x[kIndexKeyUnits + 1] = {};
        char16_t y[kIndexKeyUnits + 1] = {};
        std::copy(a.begin(), a.end(), x);
        std::copy(b.begin(), b.end(), y);
        SCOPED_TRACE(testing::PrintToString(std::string(a.begin(), a.end())) + " / " +
                     testing::PrintToString(std::string(b.begin(), b.end())));
        ASSERT_EQ(Sign(CompareKeysNoCaseWhole(x, y, 128)), Sign(CompareKeysNoCase(x, y, 128)));
        ASSERT_EQ(Sign(CompareKeysNoCaseWhole(y, x, 128)), Sign(CompareKeysNoCase(y, x, 128)));
    }
}

}  // namespace
