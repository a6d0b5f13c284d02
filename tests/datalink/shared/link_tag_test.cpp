// The link-tag record: set test, summaries of several tags, applying a summary, and the split
// of field references.
#include "datalink/shared/link_tag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds tag records with known fields and checks how they are judged set, compared, gathered into
// a TagSummary and written back through ApplyTo. A summary holds a tag, a count of the set tags
// seen and a mask of the items in which they differ, and that mask then decides which items
// ApplyTo leaves alone. Put and Tag zero everything they don't fill, so whole records can be
// compared byte by byte. The last tests split references such as "Price#3" into a name and a
// number.
template <std::size_t N>
void Put(char16_t (&buffer)[N], std::u16string_view text) {
    // The whole buffer is cleared, not just one unit after the text, so leftovers of a longer text
    // can't upset a byte comparison.
    std::memset(buffer, 0, sizeof buffer);
    // At most N - 1 units are copied, so the last unit stays zero and the text is terminated even
    // when it is cut.
    text.copy(buffer, N - 1);
}

// The key defaults to "K1" because an empty key sets kDiffSomeKeyEmpty, which would get into the
// masks of tests that aren't about keys.
plom_multitag Tag(std::u16string_view dd, std::u16string_view field, std::u16string_view key = u"K1") {
    plom_multitag tag;
    // Clears the items that aren't parameters, such as flags and subfield; they would otherwise
    // hold indeterminate values.
    ClearTag(tag);
    Put(tag.ddName, dd);
    Put(tag.fieldName, field);
    Put(tag.key, key);
    return tag;
}

TEST(LinkTagTest, ATagIsSetByItsNameAndFieldOnly) {
    EXPECT_TRUE(IsTagSet(Tag(u"Catalog", u"Price")));
    EXPECT_FALSE(IsTagSet(Tag(u"Catalog", u"")));
    EXPECT_FALSE(IsTagSet(Tag(u"", u"Price")));
    plom_multitag empty;
    ClearTag(empty);
    // Walks all bytes of the record, any padding included, because SameTagBytes is expected to
    // find it equal to a value-initialized one.
    for (std::size_t i = 0; i < sizeof empty; ++i) ASSERT_EQ(reinterpret_cast<const uint8_t*>(&empty)[i], 0);
    EXPECT_TRUE(SameTagBytes(empty, plom_multitag{}));
}

// Shows that the mask only grows while tags are added. The first tag alone sets kDiffSomeKeyEmpty;
// the second differs in field and key and adds those two bits, and the earlier bit stays although
// its own key is "K1". An empty key doesn't make a tag unset, so the first one still counts.
TEST(LinkTagTest, StartAndAddCountSetTagsAndMarkDifferences) {
    TagSummary s;
    s.Start(Tag(u"Catalog", u"Price", u""));
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.differs, kDiffSomeKeyEmpty);

    s.Add(Tag(u"Catalog", u"Name", u"K1"));
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.differs, kDiffSomeKeyEmpty | kDiffFieldName | kDiffKey);

    s.Add(Tag(u"", u""));  // unset: nothing
    EXPECT_EQ(s.count, 2);

    // Starting with an unset tag drops the earlier count of 2 and its mask.
    s.Start(Tag(u"", u"Price"));
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.differs, 0);
    s.Add(Tag(u"Catalog", u"Price"));  // an unset summary starts over
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.differs, 0);
    EXPECT_TRUE(IsTagSet(s.tag));
}

// Changes one item per case and expects just that item's bit. Emptying the key gives two bits,
// since the keys differ and one of them is empty. A unit changed behind the terminator gives none,
// so names are compared as strings and not as whole buffers.
TEST(LinkTagTest, DiffMaskNamesEachItemAndIgnoresFlagBitsThreeAndFour) {
    const plom_multitag base = Tag(u"Catalog", u"Price");
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(plom_multitag&);
        uint16_t mask;
    };
    const Case cases[] = {
        {"name", [](plom_multitag& t) { Put(t.ddName, u"Other"); }, kDiffDDName},
        {"p", [](plom_multitag& t) { t.flags |= kTagFlagPrice; }, kDiffPriceFlag},
        {"t", [](plom_multitag& t) { t.flags |= kTagFlagTagged; }, kDiffTaggedFlag},
        {"u", [](plom_multitag& t) { t.flags |= kTagFlagTagOption; }, kDiffTagOptionFlag},
        {"bits 3 and 4", [](plom_multitag& t) { t.flags |= kTagFlagPriceOption | kTagFlagInactive; }, 0},
        {"key", [](plom_multitag& t) { Put(t.key, u"K2"); }, kDiffKey},
        {"empty key", [](plom_multitag& t) { Put(t.key, u""); }, kDiffKey | kDiffSomeKeyEmpty},
        {"field", [](plom_multitag& t) { Put(t.fieldName, u"Prices"); }, kDiffFieldName},
        {"subfield", [](plom_multitag& t) { t.subfield = 2; }, kDiffSubfield},
        {"key source", [](plom_multitag& t) { t.keySource = kKeySourceContent; }, kDiffKeySource},
        {"placement", [](plom_multitag& t) { t.picturePlacement = kPlacementCentered; }, kDiffPicturePlacement},
        {"price style", [](plom_multitag& t) { Put(t.priceStyle, u"Euro"); }, kDiffPriceStyle},
        {"after terminator", [](plom_multitag& t) { t.ddName[100] = u'x'; }, 0},
        {"surrogates", [](plom_multitag& t) { Put(t.fieldName, u"Pri\U0001F600"); }, kDiffFieldName},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from carrying over into the next mask.
        plom_multitag other = base;
        c.change(other);
        EXPECT_EQ(TagSummary::DiffMask(base, other), c.mask) << c.what;
    }
}

// Merging joins counts and masks and also compares the two tags. Here a counts 1 and b counts 2,
// giving 3. The key bits are already in b, while kDiffFieldName arises only from the merge,
// because a has "Price" and b has "Name". An unset summary changes nothing when it is merged in.
TEST(LinkTagTest, MergeTakesAnUnsetSummaryWholeAndAddsCountsAndMasks) {
    TagSummary a, b, unset;
    a.Start(Tag(u"Catalog", u"Price"));
    b.Start(Tag(u"Catalog", u"Name", u""));
    b.Add(Tag(u"Catalog", u"Name", u"K9"));
    unset.Start(Tag(u"", u""));

    TagSummary merged = unset;
    merged.Merge(a);
    EXPECT_EQ(merged.count, 1);
    EXPECT_TRUE(SameTagBytes(merged.tag, a.tag));

    merged.Merge(b);
    EXPECT_EQ(merged.count, 3);
    EXPECT_EQ(merged.differs, kDiffFieldName | kDiffKey | kDiffSomeKeyEmpty);

    merged.Merge(unset);
    EXPECT_EQ(merged.count, 3);

    // Counts stop at the largest value instead of starting over.
    TagSummary many = a;
    // Adding b's 2 gives 10000 hex, which would wrap to 0 in 16 bits, and a count of 0 is that of
    // an unset summary.
    many.count = 0xFFFE;
    many.Merge(b);
    EXPECT_EQ(many.count, 0xFFFF);
}

// The result is the number of items changed. Of the ten items only the field name is masked, and
// the other nine differ from the target, which gives 9. Applying the same summary again finds
// nothing to change and gives 0.
TEST(LinkTagTest, ApplyToCopiesTheItemsTheMaskLeavesOpen) {
    plom_multitag summaryTag = Tag(u"Catalog", u"Price", u"K1");
    summaryTag.flags = kTagFlagPrice | kTagFlagTagged | kTagFlagTagOption;
    summaryTag.subfield = 3;
    summaryTag.keySource = kKeySourceDown;
    summaryTag.picturePlacement = kPlacementFitWidth;
    Put(summaryTag.priceStyle, u"Euro");
    TagSummary s;
    s.Start(summaryTag);
    s.differs = kDiffFieldName;

    plom_multitag target = Tag(u"Other", u"Name", u"Long key that is replaced");
    target.flags = kTagFlagPriceOption | kTagFlagInactive;
    EXPECT_EQ(s.ApplyTo(target), 9);
    EXPECT_EQ(std::u16string(target.fieldName), u"Name");
    EXPECT_EQ(std::u16string(target.ddName), u"Catalog");
    EXPECT_EQ(std::u16string(target.key), u"K1");
    // Position 5 held the "k" of "Long key", behind the new text "K1" and its terminator.
    EXPECT_EQ(target.key[5], 0) << "a replaced string is zero-filled first";
    EXPECT_EQ(target.flags, kTagFlagMask) << "flag bits 3 and 4 are kept";
    EXPECT_EQ(target.subfield, 3);
    EXPECT_EQ(target.keySource, kKeySourceDown);
    EXPECT_EQ(target.picturePlacement, kPlacementFitWidth);
    EXPECT_EQ(std::u16string(target.priceStyle), u"Euro");
    EXPECT_EQ(s.ApplyTo(target), 0);

    // The option of tagged values and the price style follow only while their flag is set.
    plom_multitag plain = Tag(u"Catalog", u"Name");
    s.differs = kDiffTaggedFlag | kDiffPriceFlag;
    // The names and keys are already equal, so they don't count. Both flags are masked and stay
    // clear in the target, which also holds back the tag option and the price style.
    EXPECT_EQ(s.ApplyTo(plain), 4);  // field, subfield, key source, placement
    EXPECT_EQ(plain.flags, 0);
    EXPECT_EQ(plain.priceStyle[0], 0);
}

// When either side is unset there is no item-by-item copy. An unset summary clears the target, and
// a set one overwrites a target that lacks a name or field, such as half. Clearing a target that
// is already clear reports 0.
TEST(LinkTagTest, ApplyToReplacesOrClearsWholeTags) {
    TagSummary set, unset;
    set.Start(Tag(u"Catalog", u"Price"));
    unset.Start(Tag(u"", u""));

    plom_multitag target = Tag(u"Other", u"Name");
    EXPECT_EQ(unset.ApplyTo(target), kTagReplacedWhole);
    EXPECT_TRUE(SameTagBytes(target, plom_multitag{}));
    EXPECT_EQ(unset.ApplyTo(target), 0);

    plom_multitag half = Tag(u"Half", u"");
    EXPECT_EQ(set.ApplyTo(half), kTagReplacedWhole);
    EXPECT_TRUE(SameTagBytes(half, set.tag));
}

// The result is 0 without a "#", 1 for a number above zero, and 2 for a number of zero or less or
// none at all. The starting values "(untouched)" and -99 show what the call leaves alone:
// "Price#x" sets the field but not the subfield, and "Price" sets neither. Characters after the
// digits are ignored, and numbers too large for 32 bits stop at the limits.
TEST(LinkTagTest, SplitFieldSubfieldReadsNameAndNumber) {
    struct Case {
        std::u16string_view text;
        int result;
        std::u16string_view field;
        int32_t subfield;
    };
    const Case cases[] = {
        {u"Price#3", 1, u"Price", 3},
        {u"Price#+7x", 1, u"Price", 7},
        {u"Price#0", 2, u"Price", 0},
        {u"Price#-2", 2, u"Price", -2},
        {u"Price#x", 2, u"Price", -99},
        {u"Price#", 2, u"Price", -99},
        {u"Price", 0, u"(untouched)", -99},
        {u"#4", 1, u"", 4},
        {u"Price#99999999999", 1, u"Price", 2147483647},
        {u"Price#-99999999999", 2, u"Price", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        char16_t field[kTagFieldUnits];
        Put(field, u"(untouched)");
        int32_t subfield = -99;
        // The call takes a pointer and no length, so the view is first copied into a string that
        // is sure to be terminated.
        const std::u16string text(c.text);
        EXPECT_EQ(SplitFieldSubfield(field, &subfield, text.c_str()), c.result)
            << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(std::u16string(field), c.field);
        EXPECT_EQ(subfield, c.subfield);
    }
}

// Source and destination are the same buffer here, so the split must not overwrite text it still
// has to read. "Size#2" is cut to "Size" in place.
TEST(LinkTagTest, SplitFieldSubfieldWorksInPlaceOnAFieldBuffer) {
    plom_multitag tag = Tag(u"Catalog", u"Size#2");
    EXPECT_EQ(SplitFieldSubfield(tag.fieldName, &tag.subfield, tag.fieldName), 1);
    EXPECT_EQ(std::u16string(tag.fieldName), u"Size");
    EXPECT_EQ(tag.subfield, 2);
}

}  // namespace
