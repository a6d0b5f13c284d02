// Colour and stroke specs (copying tint chains, comparing, setting) and the unset state of the
// text-wrap settings.
#include "framework/document/value_records.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

namespace {

// Builds the leaf of the tint chains below. SetName gets a pointer and a length, so the length
// passed, not a terminator, says where the name ends.
ZuColorSpec Named(const std::u16string& name) {
    ZuColorSpec spec;
    spec.SetName(name.data(), name.size());
    return spec;
}

// A tint of base: the tint owns a copy of base.
ZuColorSpec TintOf(const ZuColorSpec& base, double tint) {
    ZuColorSpec spec;
    spec.kind = ZuColorSpec::kTint;
    // The copy lets callers pass temporaries: in TintOf(TintOf(Named(u"Ocean"), 50), 25) the inner
    // specs die at the end of the full expression, while the tint keeps its base for as long as it
    // lives.
    spec.tint.base = new ZuColorSpec(base);
    spec.tint.tint = tint;
    return spec;
}

// The second member is 1 in every spec made here, so two results can differ only in their model
// and components.
ZuColorSpec Process(int32_t model, double c0, double c1, double c2, double c3) {
    ZuColorSpec spec;
    spec.kind = ZuColorSpec::kProcess;
    spec.process = {model, 1, {c0, c1, c2, c3}};
    return spec;
}

TEST(ValueRecordsTest, TintChainsCopyDeeply) {
    const ZuColorSpec chain = TintOf(TintOf(Named(u"Ocean"), 50), 25);
    ZuColorSpec copy(chain);
    ASSERT_EQ(copy.kind, ZuColorSpec::kTint);
    // Two specs sharing one base would both release it when destroyed. These checks are ASSERTs
    // because the lines after them dereference the pointers.
    ASSERT_NE(copy.tint.base, chain.tint.base);  // new records all the way down
    ASSERT_EQ(copy.tint.base->kind, ZuColorSpec::kTint);
    ASSERT_NE(copy.tint.base->tint.base, chain.tint.base->tint.base);
    EXPECT_EQ(copy.tint.base->tint.base->name.View(), u"Ocean");
    EXPECT_TRUE(copy.Equals(chain));

    // Assign releases the old chain (ASan reports a leak otherwise) and copies the new one.
    copy.Assign(TintOf(Named(u"Sand"), 10));
    EXPECT_EQ(copy.tint.base->name.View(), u"Sand");
    EXPECT_FALSE(copy.Equals(chain));
    // Assigning a spec its own base.
    ZuColorSpec outer = TintOf(TintOf(Named(u"Inner"), 20), 30);
    // The source lies inside the chain that Assign releases, so it has to be copied before the
    // release. Here 30 over 20 over "Inner" becomes 20 over "Inner".
    outer.Assign(*outer.tint.base);
    EXPECT_EQ(outer.tint.tint, 20);
    EXPECT_EQ(outer.tint.base->name.View(), u"Inner");
    const ZuColorSpec& same = outer;
    // Self-assignment through a second name for the same object: releasing the base before copying
    // it would read freed memory.
    outer = same;
    EXPECT_EQ(outer.tint.base->name.View(), u"Inner");

    // Clearing and re-setting a tint release the base.
    ZuColorSpec cleared = chain;
    cleared.Clear();
    EXPECT_EQ(cleared.kind, ZuColorSpec::kNone);
    EXPECT_TRUE(cleared.name.View().empty());
    // The checks here see only the new kind; a base left behind would show up just as a leak
    // report. Each copy has its own base, so chain stays usable as the source of the next one.
    ZuColorSpec renamed = chain;
    renamed.SetName(u"Plain", 5);
    EXPECT_EQ(renamed.kind, ZuColorSpec::kName);
    ZuColorSpec indexed = chain;
    indexed.SetIndex(2);
    EXPECT_EQ(indexed.kind, ZuColorSpec::kIndex);
}

TEST(ValueRecordsTest, ColorEquality) {
    const std::u16string seventy(70, u'x');
    ZuColorSpec cut;
    cut.SetName(seventy.data(), seventy.size());
    // A name longer than 64 units is cut, not refused: of the 70 units given, the first 64 remain.
    EXPECT_EQ(cut.name.View(), seventy.substr(0, 64));
    EXPECT_EQ(cut.name.unused, 0);

    // Specs are held by value, so filling the table also copies each tint with its base.
    struct Case {
        const char* what;
        ZuColorSpec a, b;
        bool equal;
    };
    ZuColorSpec index3, index3b, index4;
    index3.SetIndex(3);
    index3b.SetIndex(3);
    index4.SetIndex(4);
    // Model 0 compares four components, so 4 against 5 in the last place makes two colours differ,
    // while model 1 ignores that place. The NaN row puts NaN in a compared place, where it is
    // unequal even to itself.
    const Case cases[] = {
        {"kind none is never equal", ZuColorSpec(), ZuColorSpec(), false},
        {"same index", index3, index3b, true},
        {"other index", index3, index4, false},
        {"same name", Named(u"Red"), Named(u"Red"), true},
        {"names compare by case", Named(u"Red"), Named(u"red"), false},
        {"names compare by length", Named(u"Red"), Named(u"Red "), false},
        {"70 units equal their first 64", cut, Named(seventy.substr(0, 64)), true},
        {"model 0: the fourth component counts", Process(0, 1, 2, 3, 4), Process(0, 1, 2, 3, 5), false},
        {"other models: only three", Process(1, 1, 2, 3, 4), Process(1, 1, 2, 3, 5), true},
        {"other models: the first three count", Process(1, 1, 2, 3, 4), Process(1, 1, 2.5, 3, 4), false},
        {"NaN equals nothing", Process(1, NAN, 2, 3, 4), Process(1, NAN, 2, 3, 4), false},
        {"other kinds", index3, Named(u"Red"), false},
        {"tints of equal bases", TintOf(Named(u"A"), 50), TintOf(Named(u"A"), 50), true},
        {"tints differ", TintOf(Named(u"A"), 50), TintOf(Named(u"A"), 40), false},
        {"tint bases differ", TintOf(Named(u"A"), 50), TintOf(Named(u"B"), 50), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a.Equals(c.b), c.equal);
        // Equality must not depend on which side is asked, so each pair is compared both ways.
        EXPECT_EQ(c.b.Equals(c.a), c.equal);
    }
    // A tint whose base is null can arise by setting the kind by hand. Equals and the copy
    // constructor must test the pointer before following it, and such a tint is not equal even to
    // itself.
    ZuColorSpec baseless;
    baseless.kind = ZuColorSpec::kTint;
    EXPECT_FALSE(baseless.Equals(baseless));
    const ZuColorSpec baselessCopy(baseless);
    EXPECT_EQ(baselessCopy.tint.base, nullptr);
}

// The accepted indexes have a gap: 11 is taken though 10 is refused, so a plain upper bound would
// not do. Starting from a named spec shows that success clears the name and refusal leaves the
// whole spec alone.
TEST(ValueRecordsTest, ColorSetIndex) {
    for (const int32_t index : {0, 9, 11}) {
        ZuColorSpec spec = Named(u"Old");
        spec.SetIndex(index);
        EXPECT_EQ(spec.kind, ZuColorSpec::kIndex);
        EXPECT_EQ(spec.index, index);
        EXPECT_TRUE(spec.name.View().empty());
    }
    for (const int32_t index : {10, 12, -1}) {
        ZuColorSpec spec = Named(u"Old");
        spec.SetIndex(index);
        EXPECT_EQ(spec.kind, ZuColorSpec::kName);  // unchanged
        EXPECT_EQ(spec.name.View(), u"Old");
    }
}

TEST(ValueRecordsTest, StrokeSpecs) {
    ZuStrokeSpec none, other, solid, dashed, named, named2;
    EXPECT_TRUE(none.Equals(other));  // unlike colours
    solid.SetIndex(0);
    // Strokes take 10 and refuse 11, the reverse of colours, so the two index checks cannot be
    // shared.
    dashed.SetIndex(10);
    EXPECT_EQ(dashed.kind, ZuStrokeSpec::kIndex);
    EXPECT_FALSE(solid.Equals(dashed));
    dashed.SetIndex(11);  // ignored
    EXPECT_EQ(dashed.index, 10);
    named.SetName(u"Rope", 4);
    named2.SetName(u"Rope", 4);
    EXPECT_TRUE(named.Equals(named2));
    named2.SetName(u"rope", 4);
    EXPECT_FALSE(named.Equals(named2));
    EXPECT_FALSE(named.Equals(none));
    named.SetIndex(3);
    EXPECT_TRUE(named.name.View().empty());
}

TEST(ValueRecordsTest, TextWrapUnset) {
    ZuTextWrapSettings settings;
    EXPECT_TRUE(settings.IsUnset());
    EXPECT_TRUE(settings.offsets.IsUnset());
    EXPECT_FALSE(settings.offsets.AreUneven());

    // Each change sets a single field, so a field that IsUnset or Reset forgets fails by its own
    // entry. Zero counts as a set value, and 127 is the highest option byte that does.
    const std::function<void(ZuTextWrapSettings&)> changes[] = {
        [](ZuTextWrapSettings& s) { s.wrapKind = 0; },
        [](ZuTextWrapSettings& s) { s.wrapSide = 0; },
        [](ZuTextWrapSettings& s) { s.offsets.left = 0; },
        [](ZuTextWrapSettings& s) { s.offsets.top = 0; },
        [](ZuTextWrapSettings& s) { s.offsets.right = 0; },
        [](ZuTextWrapSettings& s) { s.offsets.bottom = 0; },
        [](ZuTextWrapSettings& s) { s.contourValues[0] = 0; },
        [](ZuTextWrapSettings& s) { s.contourValues[1] = 0; },
        [](ZuTextWrapSettings& s) { s.contourValues[2] = 0; },
        [](ZuTextWrapSettings& s) { s.contourPathIndex = 0; },
        [](ZuTextWrapSettings& s) { s.contourOptions[0] = 0; },
        [](ZuTextWrapSettings& s) { s.contourOptions[1] = 1; },
        [](ZuTextWrapSettings& s) { s.contourOptions[2] = 127; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        // A fresh record each time keeps one change from hiding the next.
        ZuTextWrapSettings changed;
        changes[i](changed);
        EXPECT_FALSE(changed.IsUnset());
        changed.Reset();
        EXPECT_TRUE(changed.IsUnset());
    }
    // Any negative path index and any option byte from 128 on still count as unset.
    settings.contourPathIndex = -7;
    settings.contourOptions[1] = 128;
    EXPECT_TRUE(settings.IsUnset());
}

TEST(ValueRecordsTest, WrapOffsets) {
    struct Case {
        ZuWrapOffsets offsets;
        bool uneven, unset;
    };
    // Unset means all four offsets are -DBL_MAX; a single 0 among them makes the record both set
    // and uneven. Four NaNs count as uneven because NaN differs from itself, and they are not
    // unset.
    const Case cases[] = {
        {{1, 1, 1, 1}, false, false},
        {{1, 1, 1, 2}, true, false},
        {{2, 1, 1, 1}, true, false},
        {{NAN, NAN, NAN, NAN}, true, false},
        {{-DBL_MAX, -DBL_MAX, -DBL_MAX, 0}, true, false},
        {{-DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX}, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.offsets.AreUneven(), c.uneven);
        EXPECT_EQ(c.offsets.IsUnset(), c.unset);
    }
}

}  // namespace
