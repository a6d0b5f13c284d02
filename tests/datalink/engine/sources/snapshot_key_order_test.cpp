// The case-blind order of index keys agrees with UStrCompareNoCase, in its sign, for keys of
// ASCII and of other characters, where they differ first in either part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datalink/engine/sources/snapshot_source.h"
#include "framework/text/buffer_strings.h"

namespace {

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
