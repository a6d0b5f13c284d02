// Key resolution without a document: the key template rule, the key prefix, key filters, the
// descriptor's key normalisation, substitute texts and ranges kept around edits.
#include "datalink/engine/links/key_resolution.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/descriptor/key_text.h"

namespace {

std::string Utf8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

template <std::size_t N>
void SetKey(char16_t (&key)[N], std::u16string_view text) {
    std::memset(key, 0, sizeof key);
    text.copy(key, std::min(text.size(), N));
}

struct MergeCase {
    std::u16string stored;
    std::u16string found;  // "=" stands for the key itself
    bool keepBraces;
    std::u16string expected;
};

TEST(KeyResolutionTest, MergeKeyTemplateFollowsTheBracePairOfBothKeys) {
    const std::u16string longKey(300, u'x');
    const MergeCase cases[] = {
        {u"A{}", u"x{12}y", false, u"A12"},
        {u"A{}", u"77", false, u"A77"},
        {u"{5}", u"=", false, u"5"},
        {u"{5}", u"=", true, u"{5}"},
        {u"A{}", u"x{12}y", true, u"A{12}"},
        {u"plain", u"found", false, u"found"},              // no pair: the whole found key
        {u"a}b{c", u"k{7}", false, u"k7"},                  // '}' before '{': no valid pair
        {u"a}b{c", u"=", false, u"abc"},                    // brace removal only, whichever exist
        {u"A{{x}}", u"7", false, u"A{7"},                   // nested: the last of each
        {u"A{{x}}", u"7", true, u"A{{7}"},
        {u"K{}", longKey, false, u"K"},                     // too long: the stored key stays
        {u"K{", u"v}w{", false, u"vw"},
        {u"", u"", false, u""},
    };
    for (const MergeCase& c : cases) {
        plom_multitag tag;
        ClearTag(tag);
        SetKey(tag.key, c.stored);
        const std::u16string found = c.found == u"=" ? c.stored : c.found;
        const int32_t length = MergeKeyTemplate(tag.key, c.found == u"=" ? TagText(tag.key) : std::u16string_view(found),
                                                c.keepBraces);
        EXPECT_EQ(Utf8(TagText(tag.key)), Utf8(c.expected)) << Utf8(c.stored) << " + " << Utf8(c.found);
        EXPECT_EQ(length, static_cast<int32_t>(c.expected.size()));
    }
}

TEST(KeyResolutionTest, MergeKeyTemplateReadsKeysOnlyWithinTheirArrays) {
    plom_multitag tag;
    ClearTag(tag);
    // 256 units without a terminator, the pair at the start.
    for (char16_t& unit : tag.key) unit = u'k';
    tag.key[0] = u'{';
    tag.key[1] = u'}';
    tag.fieldName[0] = u'F';  // the units after the array are never read as key
    EXPECT_EQ(MergeKeyTemplate(tag.key, u"12", true), 256) << "258 units would not fit: the key stays";
    EXPECT_EQ(tag.key[0], u'{');
    EXPECT_EQ(tag.key[255], u'k');
    EXPECT_EQ(MergeKeyTemplate(tag.key, TagText(tag.key), false), 254);
    EXPECT_EQ(TagText(tag.key), std::u16string(254, u'k'));

    for (char16_t& unit : tag.key) unit = u'k';
    EXPECT_EQ(MergeKeyTemplate(tag.key, u"ab", false), 2) << "no pair: the found key";
    EXPECT_EQ(Utf8(TagText(tag.key)), "ab");
    EXPECT_EQ(tag.key[255], 0);
}

TEST(KeyResolutionTest, AddKeyPrefixLeavesAKeyThatWouldReach256Units) {
    DataDescriptor dd;
    plom_multitag tag;
    ClearTag(tag);
    SetKey(tag.key, u"K1");
    EXPECT_EQ(AddKeyPrefix(tag, nullptr), 1);
    EXPECT_EQ(AddKeyPrefix(tag, &dd), 1) << "no prefix";
    EXPECT_EQ(Utf8(TagText(tag.key)), "K1");
    SetKey(dd.keyPrefix, u"P-");
    EXPECT_EQ(AddKeyPrefix(tag, &dd), 1);
    EXPECT_EQ(Utf8(TagText(tag.key)), "P-K1");

    const std::u16string fits(253, u'k');  // 2 + 253 = 255
    SetKey(tag.key, fits);
    EXPECT_EQ(AddKeyPrefix(tag, &dd), 1);
    EXPECT_EQ(TagText(tag.key).size(), 255u);
    const std::u16string reaches(254, u'k');  // 2 + 254 = 256
    SetKey(tag.key, reaches);
    EXPECT_EQ(AddKeyPrefix(tag, &dd), 0);
    EXPECT_EQ(TagText(tag.key), reaches);
}

TEST(KeyResolutionTest, KeyMatchesFilterIgnoresCaseAndTheFiltersBraces) {
    const struct {
        std::u16string key, filter;
        int16_t expected;
    } cases[] = {
        {u"abc", u"ABC", 1}, {u"abc", u"{ABC}", 1}, {u"xabc", u"x{abc}", 1}, {u"abc", u"x{abc}", 0},
        {u"abc", u"abd", 0}, {u"", u"{}", 1},       {u"a}b", u"a}b", 0},     {u"ab", u"a}b", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyMatchesFilter(c.key, c.filter), c.expected) << Utf8(c.key) << " ~ " << Utf8(c.filter);
}

TEST(KeyResolutionTest, NormalizeKeyForDDCollapsesUnlessTheKeyFieldKeepsWhiteSpace) {
    DataDescriptor dd;
    dd.fields.resize(2);
    dd.keyField = 1;
    ustring text(u" a \t b ");
    NormalizeKeyForDD(text, nullptr);
    EXPECT_EQ(Utf8(text), " a   b ") << "no descriptor: white space kept one for one";
    text = u" a \t b ";
    NormalizeKeyForDD(text, &dd);
    EXPECT_EQ(Utf8(text), "a b");
    dd.fields[1].sourceFlags = kDDSourceKeepWhiteSpace;
    text = u" a \t b ";
    NormalizeKeyForDD(text, &dd);
    EXPECT_EQ(Utf8(text), " a   b ");
    dd.keyField = 7;  // no such field: collapsed
    text = u" a \t b ";
    NormalizeKeyForDD(text, &dd);
    EXPECT_EQ(Utf8(text), "a b");
}

TEST(KeyResolutionTest, GetFieldSubstituteTextGivesOnlyTextsTheFieldHas) {
    DataDescriptor dd;
    dd.fields.resize(1);
    dd.textPool = u"emptymissing";
    dd.fields[0].missingValueText = DDTextRef{0, 5};
    dd.fields[0].missingKeyText = DDTextRef{0, 0};
    ustring value(u"old");
    EXPECT_EQ(GetFieldSubstituteText(value, 0, 0, &dd), 1);
    EXPECT_EQ(Utf8(value), "empty");
    value = u"old";
    EXPECT_EQ(GetFieldSubstituteText(value, 1, 0, &dd), 0);
    EXPECT_EQ(GetFieldSubstituteText(value, 0, -1, &dd), 0);
    EXPECT_EQ(GetFieldSubstituteText(value, 0, 1, &dd), 0);
    EXPECT_EQ(GetFieldSubstituteText(value, 0, 0, nullptr), 0);
    dd.fields[0].missingKeyText = DDTextRef{5, 7};
    EXPECT_EQ(GetFieldSubstituteText(value, 1, 0, &dd), 1);
    EXPECT_EQ(Utf8(value), "missing");
    dd.fields[0].missingKeyText = DDTextRef{10, 70};  // outside the pool: none
    EXPECT_EQ(GetFieldSubstituteText(value, 1, 0, &dd), 0);
}

TEST(KeyResolutionTest, AdjustRangeForEditKeepsARangeAroundAnEdit) {
    // Edit [10, 20) replaced by [10, 14) (delta -6) or [10, 30) (delta +10), text length after.
    const struct {
        int32_t start, end, oldEnd, newEnd, length;
        int32_t wantStart, wantEnd;
    } cases[] = {
        {2, 5, 20, 14, 96, 2, 5},      // before the edit
        {25, 30, 20, 14, 96, 19, 24},  // after: moved by the change
        {20, 22, 20, 14, 96, 14, 16},  // at the old end
        {12, 18, 20, 14, 96, 12, 14},  // inside, beyond the new end: to the new end
        {10, 18, 20, 30, 110, 10, 18}, // inside a grown edit: stays
        {18, 5, 20, 14, 96, 5, 14},    // inverted: ordered first
        {10, 10, 20, 14, 96, 10, 10},  // at the edit start: stays
        {90, 100, 20, 14, 60, 60, 60}, // clamped to the text
    };
    for (const auto& c : cases) {
        int32_t start = c.start, end = c.end;
        AdjustRangeForEdit(start, end, 10, c.oldEnd, c.newEnd, c.length);
        EXPECT_EQ(start, c.wantStart) << c.start << "," << c.end;
        EXPECT_EQ(end, c.wantEnd) << c.start << "," << c.end;
    }
}

}  // namespace
