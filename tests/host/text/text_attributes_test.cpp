// Attribute objects, the registry of attribute classes, AttributeBossList and tab stops.
#include "host/text/text_attributes.h"

#include <gtest/gtest.h>

#include <thread>

#include "host/core/pm_stream.h"
#include "host/text/attribute_registry.h"
#include "host/text/tab_stop.h"
#include "tests/host/text/text_fixture.h"

namespace {

// These tests pin down how attribute values behave as objects, as byte images and as entries of a
// list. Objects are made by class ID, turned into an image, made again from it and compared by
// their bytes. Lists are edited by class, written to a memory stream and read back, and hand-built
// byte strings check what reading accepts and refuses. The helpers Write, Read and Le32 carry the
// stream tests. Tab stop tables go through the same round trip, and the last test changes a
// thread-local setting that it must put back.
class TextAttributesTest : public TextFixture {};

// Takes the list by non-const reference because ReadWrite serves both directions: the stream it is
// given decides whether the list is written or filled.
std::string Write(AttributeBossList& list) {
    InterfacePtr<IPMStream> out(StreamUtil::CreateMemoryStreamWrite());
    list.ReadWrite(out);
    return StreamUtil::GetMemoryStreamBytes(out);
}

// Reads a list; false when the stream failed.
bool Read(const std::string& bytes, AttributeBossList* list) {
    InterfacePtr<IPMStream> in(StreamUtil::CreateMemoryStreamRead(bytes));
    list->ReadWrite(in);
    // ReadWrite hands back no result here, so the stream's state is what tells a refused list from
    // a good one.
    return in->GetStreamState() == kStreamStateGood;
}

// Puts the lowest byte first, as the list format has it: 0x1B03 becomes 03 1B 00 00. The cast to
// char keeps the low eight bits of each shifted value, and the largest shift is 24, within the
// width of v.
std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

TEST_F(TextAttributesTest, TheRegistryGivesEveryClassItsKindValueRangeAndDefault) {
    // One expected registry entry, written out by hand so that the registry is not checked against
    // itself. The bounds count only for real number classes; the other rows hold 0, 0 there and
    // the loop does not look at them.
    struct Row {
        ClassID cls;
        bool paragraph;
        PMIID iid;
        bool hasRange;
        double minimum, maximum;
    };
    // Leading has -1 as its lower bound because -1 is its value for auto leading, so the range
    // must admit it.
    const Row rows[] = {
        {kTextAttrPointSizeBoss, false, kIID_ITEXTATTRREALNUMBER, true, 0.1, 1296},
        {kTextAttrLeadingBoss, false, kIID_ITEXTATTRREALNUMBER, true, -1, 5000},
        {kTextAttrKerningBoss, false, kIID_ITEXTATTRREALNUMBER, true, -5, 50},
        {kTextAttrTrackingBoss, false, kIID_ITEXTATTRREALNUMBER, true, -5, 50},
        {kTextAttrHorizontalScaleBoss, false, kIID_ITEXTATTRREALNUMBER, true, 0.01, 10},
        {kTextAttrVerticalScaleBoss, false, kIID_ITEXTATTRREALNUMBER, true, 0.01, 10},
        {kTextAttrLanguageBoss, false, kIID_ITEXTATTRUID, false, 0, 0},
        {kTextAttrFontFamilyBoss, false, kIID_ITEXTATTRUID, false, 0, 0},
        {kTextAttrFontStyleBoss, false, kIID_ITEXTATTRSTRING, false, 0, 0},
        {kTextAttrKerningMethodBoss, false, kIID_ITEXTATTRCLASSID, false, 0, 0},
        {kTextAttrUnderlineBoss, false, kIID_ITEXTATTRTOGGLE, false, 0, 0},
        {kTextAttrStrikethroughBoss, false, kIID_ITEXTATTRBOOLEAN, false, 0, 0},
        {kTextAttrPositionBoss, false, kIID_ITEXTATTRPOSITION, false, 0, 0},
        {kTextAttrCapitalizationBoss, false, kIID_ITEXTATTRENUM, false, 0, 0},
        {kTextAttrFigureStyleBoss, false, kIID_ITEXTATTRFIGURESTYLE, false, 0, 0},
        {kTextAttrPositionalFormBoss, false, kIID_ITEXTATTRPOSITIONALFORM, false, 0, 0},
        {kTextAttrStylisticAlternateBoss, false, kIID_ITEXTATTRINT16, false, 0, 0},
        {kTextAttrStylisticSetsBoss, false, kIID_ITEXTATTRINT32, false, 0, 0},
        {kTextAttrFractionBoss, false, kIID_ITEXTATTRBOOLEAN, false, 0, 0},
        {kTextAttrItalicFormsBoss, false, kIID_ITEXTATTRBOOLEAN, false, 0, 0},
        {kTextAttrTabStopsBoss, true, kIID_ITEXTATTRTABSTOPS, false, 0, 0},
        {kTextAttrAlignmentBoss, true, kIID_ITEXTATTRENUM, false, 0, 0},
    };
    for (const Row& row : rows) {
        // Adds the class ID to the message of a failure further down, since the rows share the
        // same checks.
        SCOPED_TRACE(row.cls.Get());
        const TextAttributeRow* r = FindTextAttributeRow(row.cls);
        // An ASSERT leaves the whole test, not just this row. It is needed here because the next
        // line reads through r.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->valueIID, row.iid);
        InterfacePtr<IPMUnknown> attr(CreateObject(row.cls, row.iid));
        ASSERT_TRUE(attr) << "the object answers its value interface";
        InterfacePtr<ITextAttrKind> kind(attr, ITextAttrKind::kIID);
        ASSERT_TRUE(kind);
        EXPECT_EQ(kind->IsParagraphAttribute(), row.paragraph);
        EXPECT_TRUE(InterfacePtr<IPMPersist>(attr, IPMPersist::kIID)) << "the framework makes attributes through it";
        if (row.iid == kIID_ITEXTATTRREALNUMBER) {
            InterfacePtr<ITextAttrRealNumber> real(attr, row.iid);
            // GetRange answers twice: its result says whether the class has a range, and the
            // bounds come back through the two pointers.
            double lo = 0, hi = 0;
            EXPECT_EQ(real->GetRange(&lo, &hi), row.hasRange);
            EXPECT_DOUBLE_EQ(lo, row.minimum);
            EXPECT_DOUBLE_EQ(hi, row.maximum);
        }
    }
}

TEST_F(TextAttributesTest, NewAttributesStartWithTheirClassesDefaults) {
    // The cast holds because the IID asked for belongs to the very type cast to. Change one and
    // the other has to change with it.
    InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(CreateObject(kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID)));
    EXPECT_DOUBLE_EQ(size->Get(), 12);
    InterfacePtr<ITextAttrRealNumber> leading(static_cast<ITextAttrRealNumber*>(CreateObject(kTextAttrLeadingBoss, ITextAttrRealNumber::kIID)));
    EXPECT_DOUBLE_EQ(leading->Get(), -1) << "auto leading";
    InterfacePtr<ITextAttrString> face(static_cast<ITextAttrString*>(CreateObject(kTextAttrFontStyleBoss, ITextAttrString::kIID)));
    EXPECT_EQ(face->Get(), PMString("Regular"));
    InterfacePtr<ITextAttrTabStops> tabs(static_cast<ITextAttrTabStops*>(CreateObject(kTextAttrTabStopsBoss, ITextAttrTabStops::kIID)));
    EXPECT_TRUE(tabs->Get().empty());
    InterfacePtr<ITextAttrInt16> salt(static_cast<ITextAttrInt16*>(CreateObject(kTextAttrStylisticAlternateBoss, ITextAttrInt16::kIID)));
    int16_t lo = 1, hi = 1;
    EXPECT_FALSE(salt->GetRange(&lo, &hi)) << "classes without a range say so";
    // Asking a class for another kind of value gives null instead of an object, so callers can use
    // the interface as a test of the kind.
    EXPECT_FALSE(CreateObject(kTextAttrPointSizeBoss, ITextAttrUID::kIID)) << "a class carries only its own value interface";
}

TEST_F(TextAttributesTest, AttributeImagesMakeEqualAttributesAgain) {
    // A table with one stop whose position, alignment and leader are all set, so that its image
    // differs from that of the empty table a new tab stops attribute starts with.
    TabStopTable table;
    TabStop stop;
    stop.SetPosition(20);
    stop.SetAlignment(TabStop::kTabAlignChar);
    const WideString leader(u". ");
    stop.SetLeader(&leader);
    table.Insert(stop);
    // Every value here must differ from its class's default, or the comparison with a fresh
    // attribute below fails: 9.5 stands against 12 for the point size and "Bold" against "Regular"
    // for the font style.
    const InterfacePtr<IPMUnknown> attrs[] = {
        RealAttr(kTextAttrPointSizeBoss, 9.5),       UIDAttr(kTextAttrLanguageBoss, UID(42)),
        StringAttr(kTextAttrFontStyleBoss, "Bold"),  BoolAttr(kTextAttrStrikethroughBoss, true),
        ToggleAttr(kTextAttrUnderlineBoss, true),    EnumAttr(kTextAttrCapitalizationBoss, 2),
        Int32Attr(kTextAttrStylisticSetsBoss, 1 << 3), TabStopsAttr(table),
    };
    for (const InterfacePtr<IPMUnknown>& attr : attrs) {
        ASSERT_TRUE(attr);
        const std::string image = AttributeImageOf(attr);
        // The class is passed beside the image, and the result is compared by its own image. That
        // works for any kind of value without knowing its interface.
        InterfacePtr<IPMUnknown> again(MakeAttributeFromImage(GetClass(attr), image, kIID_IUNKNOWN));
        ASSERT_TRUE(again) << GetClass(attr).Get();
        EXPECT_EQ(AttributeImageOf(again), image);
        InterfacePtr<IPMUnknown> fresh(NewTextAttribute(GetClass(attr)));
        EXPECT_NE(AttributeImageOf(fresh), image) << "the value is part of the image";
    }
    EXPECT_FALSE(MakeAttributeFromImage(kTextAttrPointSizeBoss, "\x01\x00", kIID_IUNKNOWN)) << "cut short";
    // The image is a good one taken from the first attribute, so only the unknown class can be the
    // reason for the null result.
    EXPECT_FALSE(MakeAttributeFromImage(ClassID(0x7E4F0), AttributeImageOf(attrs[0]), kIID_IUNKNOWN))
        << "no such class";
}

TEST_F(TextAttributesTest, ListsHoldOneEntryAClassSortedByClass) {
    AttributeBossList list;
    // Applied in the order 0x1B03, 0x1B2A, 0x1B02 and then 0x1B03 again. The list must end up as
    // 0x1B02, 0x1B03, 0x1B2A: sorted by ID, with the second point size taking the place of the
    // first.
    list.ApplyAttribute(RealAttr(kTextAttrPointSizeBoss, 10));    // 0x1B03
    list.ApplyAttribute(ToggleAttr(kTextAttrUnderlineBoss, true)); // 0x1B2A
    list.ApplyAttribute(StringAttr(kTextAttrFontStyleBoss, "Bold"));  // 0x1B02
    list.ApplyAttribute(RealAttr(kTextAttrPointSizeBoss, 11));    // replaces 10
    ASSERT_EQ(list.CountBosses(), 3);
    EXPECT_EQ(list.GetClassN(0), kTextAttrFontStyleBoss);
    EXPECT_EQ(list.GetClassN(1), kTextAttrPointSizeBoss);
    EXPECT_EQ(list.GetClassN(2), kTextAttrUnderlineBoss);
    // An index outside the list, on either side, gives kInvalidClass, so a walk may run one past
    // an end without checking first.
    EXPECT_EQ(list.GetClassN(3), kInvalidClass);
    EXPECT_EQ(list.GetClassN(-1), kInvalidClass);
    // From the end, as the framework walks two lists together.
    std::vector<ClassID> backwards;
    // The test compares n before lowering it, so the body sees 2, 1, 0, and an empty list gives no
    // pass at all.
    for (int32_t n = list.CountBosses(); n-- > 0;) backwards.push_back(list.GetClassN(n));
    EXPECT_EQ(backwards, (std::vector<ClassID>{kTextAttrUnderlineBoss, kTextAttrPointSizeBoss, kTextAttrFontStyleBoss}));
    InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(list.QueryByClassID(kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID)));
    ASSERT_TRUE(size);
    EXPECT_DOUBLE_EQ(size->Get(), 11);
    // Null has two causes that look alike to the caller: the class is not in the list, or, as on
    // the next line, it is there but does not carry the interface asked for.
    EXPECT_FALSE(list.QueryByClassID(kTextAttrLeadingBoss, ITextAttrRealNumber::kIID));
    EXPECT_FALSE(list.QueryByClassID(kTextAttrPointSizeBoss, ITextAttrUID::kIID));
    // A null attribute is passed over and leaves the three entries as they are.
    list.ApplyAttribute(nullptr);
    EXPECT_EQ(list.CountBosses(), 3);
}

TEST_F(TextAttributesTest, ListOperationsTakeAndDropWholeClasses) {
    // The two lists share the point size only, with different values, and each also has a class
    // the other lacks. Every operation below therefore meets a shared class and an unshared one.
    const AttributeBossList base =
        Attrs({RealAttr(kTextAttrPointSizeBoss, 10), ToggleAttr(kTextAttrUnderlineBoss, true), RealAttr(kTextAttrTrackingBoss, 0.2)});
    const AttributeBossList other = Attrs({RealAttr(kTextAttrPointSizeBoss, 12), RealAttr(kTextAttrLeadingBoss, 14)});

    AttributeBossList merged = base;
    // On a shared class the applied list wins, so 10 becomes 12; leading is added, and underline
    // and tracking stay.
    merged.ApplyAttributes(&other);
    EXPECT_EQ(merged, Attrs({RealAttr(kTextAttrPointSizeBoss, 12), ToggleAttr(kTextAttrUnderlineBoss, true),
                             RealAttr(kTextAttrTrackingBoss, 0.2), RealAttr(kTextAttrLeadingBoss, 14)}));

    AttributeBossList cleared = base;
    // Clearing goes by class and ignores the value: the 12 in the other list still removes our 10.
    // Leading is not in this list, so nothing happens for it.
    cleared.ClearOverrides(&other);
    EXPECT_EQ(cleared, Attrs({ToggleAttr(kTextAttrUnderlineBoss, true), RealAttr(kTextAttrTrackingBoss, 0.2)}));
    cleared.ClearOverride(kTextAttrUnderlineBoss);
    cleared.ClearOverride(kTextAttrLeadingBoss);
    EXPECT_EQ(cleared, Attrs({RealAttr(kTextAttrTrackingBoss, 0.2)}));

    // The other list picks the classes and this one supplies the values. Leading is left out of
    // the result because base has no value for it.
    const std::unique_ptr<AttributeBossList> these = base.CopyTheseAttributes(&other);
    ASSERT_TRUE(these);
    EXPECT_EQ(*these, Attrs({RealAttr(kTextAttrPointSizeBoss, 10)})) << "our values of the other's classes";

    EXPECT_TRUE(base.ContainsAttribute(kTextAttrUnderlineBoss));
    EXPECT_FALSE(base.ContainsAttribute(kTextAttrLeadingBoss));
    // An exact match needs both class and value: 10.5 fails on the value, and leading fails
    // because base has no such class.
    EXPECT_TRUE(base.ContainsExact(RealAttr(kTextAttrPointSizeBoss, 10)));
    EXPECT_FALSE(base.ContainsExact(RealAttr(kTextAttrPointSizeBoss, 10.5)));
    EXPECT_FALSE(base.ContainsExact(RealAttr(kTextAttrLeadingBoss, 10)));

    AttributeBossList copy = base;
    EXPECT_TRUE(copy.IsEqual(&base, db_));
    copy.ClearAllOverrides();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_TRUE(copy.IsEqual(nullptr, db_)) << "an empty list equals none";
    EXPECT_FALSE(base.IsEqual(nullptr, db_));
    EXPECT_FALSE(base.IsEqual(&other, db_));
}

TEST_F(TextAttributesTest, EqualityIsClassAndBytes) {
    // Two objects made apart, with one value, are equal; another class with the same bytes is not.
    EXPECT_EQ(Attrs({RealAttr(kTextAttrTrackingBoss, 1)}), Attrs({RealAttr(kTextAttrTrackingBoss, 1)}));
    // Both classes hold a real number and both hold 1 here. The images agree from the fifth byte
    // on, as the next check shows, so equality cannot rest on those bytes alone and the class has
    // to count.
    EXPECT_FALSE(Attrs({RealAttr(kTextAttrTrackingBoss, 1)}) == Attrs({RealAttr(kTextAttrKerningBoss, 1)}));
    EXPECT_EQ(AttributeImageOf(RealAttr(kTextAttrTrackingBoss, 1)).substr(4),
              AttributeImageOf(RealAttr(kTextAttrKerningBoss, 1)).substr(4));
}

TEST_F(TextAttributesTest, ListsReadBackWhatTheyWrite) {
    AttributeBossList list = Attrs({RealAttr(kTextAttrPointSizeBoss, 10), StringAttr(kTextAttrFontStyleBoss, "Bold Italic")});
    const std::string bytes = Write(list);
    AttributeBossList again;
    ASSERT_TRUE(Read(bytes, &again));
    EXPECT_EQ(again, list);
    InterfacePtr<ITextAttrString> face(static_cast<ITextAttrString*>(again.QueryByClassID(kTextAttrFontStyleBoss, ITextAttrString::kIID)));
    ASSERT_TRUE(face) << "objects are made from their images when asked for";
    EXPECT_EQ(face->Get(), PMString("Bold Italic"));
}

TEST_F(TextAttributesTest, AnEntryOfAClassNobodyRegisteredIsKeptAndWrittenBackUnchanged) {
    const std::string foreign = "\x01\x00\x00\x00\x02\x05\x07\x00\x03\x00\x00\x00xyz";
    // Builds the list format by hand: the count, then for each entry its class ID, the length of
    // its image and the image. The entries must stand in rising class order, 0x1B03 before
    // 0x7E4F0, or the read is refused.
    const std::string bytes = Le32(2) + Le32(kTextAttrPointSizeBoss.Get()) + Le32(static_cast<uint32_t>(AttributeImageOf(RealAttr(kTextAttrPointSizeBoss, 8)).size())) +
                              AttributeImageOf(RealAttr(kTextAttrPointSizeBoss, 8)) + Le32(0x7E4F0) +
                              Le32(static_cast<uint32_t>(foreign.size())) + foreign;
    AttributeBossList list;
    ASSERT_TRUE(Read(bytes, &list));
    ASSERT_EQ(list.CountBosses(), 2);
    EXPECT_EQ(list.GetClassN(1), ClassID(0x7E4F0));
    EXPECT_EQ(list.GetImageN(1), foreign);
    EXPECT_FALSE(list.QueryBossN(1, kIID_IUNKNOWN)) << "no object of a class nobody registered";
    // The unknown entry is carried as raw bytes, so writing needs no object of its class and the
    // output matches the input byte for byte.
    EXPECT_EQ(Write(list), bytes);
    AttributeBossList copy = list;
    copy.ApplyAttribute(RealAttr(kTextAttrLeadingBoss, 3));
    copy.ClearOverride(kTextAttrLeadingBoss);
    EXPECT_EQ(Write(copy), bytes) << "edits beside it keep it as it was";
}

TEST_F(TextAttributesTest, DamagedListsReadAsNothing) {
    AttributeBossList good = Attrs({RealAttr(kTextAttrPointSizeBoss, 10), RealAttr(kTextAttrLeadingBoss, 3)});
    const std::string bytes = Write(good);
    const std::string image = AttributeImageOf(RealAttr(kTextAttrPointSizeBoss, 10));
    // Each case breaks one rule of the format: 0xFFFFFFFF is -1 when taken as signed, and the
    // second case swaps the true count of 2 for 3, so a third entry is looked for after the end.
    // Classes must rise strictly, which rules out both a wrong order and a repeat, and class 0 is
    // not allowed.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a negative count", Le32(0xFFFFFFFF)},
        {"a count past the data", Le32(3) + bytes.substr(4)},
        {"cut inside an image", bytes.substr(0, bytes.size() - 3)},
        {"an image length past the data", Le32(1) + Le32(kTextAttrPointSizeBoss.Get()) + Le32(0x7FFFFFFF) + image},
        {"classes out of order", Le32(2) + Le32(kTextAttrLeadingBoss.Get()) + Le32(0) + Le32(kTextAttrPointSizeBoss.Get()) + Le32(0)},
        {"a class twice", Le32(2) + Le32(kTextAttrLeadingBoss.Get()) + Le32(0) + Le32(kTextAttrLeadingBoss.Get()) + Le32(0)},
        {"class 0", Le32(1) + Le32(0) + Le32(0)},
    };
    for (const auto& c : cases) {
        // The list starts out filled, so finding it empty afterwards proves that a failed read
        // also drops what was there before, not only the entries it had read.
        AttributeBossList list = good;
        EXPECT_FALSE(Read(c.bytes, &list)) << c.what;
        EXPECT_TRUE(list.IsEmpty()) << c.what;
    }
}

TEST_F(TextAttributesTest, TabStopsKeepTheirOrderAndReadBack) {
    TabStopTable table;
    // Inserted as 72, 18, 36 and expected back as 18, 36, 72: the table sorts on insertion,
    // whatever order the caller uses.
    for (double position : {72.0, 18.0, 36.0}) {
        TabStop stop;
        stop.SetPosition(position);
        table.Insert(stop);
    }
    ASSERT_EQ(table.size(), 3);
    EXPECT_DOUBLE_EQ(table[0].GetPosition(), 18);
    EXPECT_DOUBLE_EQ(table[2].GetPosition(), 72);
    // Sets the interval too, so that the table written holds more than its list of stops.
    table.SetDefaultTabInterval(24);
    InterfacePtr<IPMStream> out(StreamUtil::CreateMemoryStreamWrite());
    table.ReadWrite(out);
    const std::string bytes = StreamUtil::GetMemoryStreamBytes(out);
    TabStopTable again;
    InterfacePtr<IPMStream> in(StreamUtil::CreateMemoryStreamRead(bytes));
    again.ReadWrite(in);
    EXPECT_EQ(again, table);
    TabStopTable cut;
    // One missing byte is enough to turn the stream bad, and the table must then be empty instead
    // of keeping the stops read before the end. The stream has a name because its state is asked
    // for afterwards.
    InterfacePtr<IPMStream> shortIn(StreamUtil::CreateMemoryStreamRead(bytes.substr(0, bytes.size() - 1)));
    cut.ReadWrite(shortIn);
    EXPECT_NE(shortIn->GetStreamState(), kStreamStateGood);
    EXPECT_TRUE(cut.empty());
}

TEST_F(TextAttributesTest, TheDefaultAlignCharacterIsTheThreadsOwn) {
    EXPECT_EQ(TabStop().GetAlignToChar(), U'.');
    // The slot is pointer-sized and holds the character itself, not an address; going through
    // uintptr_t widens the code point to fit.
    ASSERT_TRUE(IDThreading::PublicThreadLocalStorageSet(TabStop::tl_DefaultAlignChar,
                                                          reinterpret_cast<void*>(static_cast<uintptr_t>(U','))));
    EXPECT_EQ(TabStop().GetAlignToChar(), U',') << "later stops of this thread";
    char32_t other = 0;
    // The join comes before other is read, so the two threads never touch it at once and the
    // captured reference stays valid while the thread runs.
    std::thread([&other] { other = TabStop().GetAlignToChar(); }).join();
    EXPECT_EQ(other, U'.') << "another thread keeps the default";
    // The slot belongs to the thread running the tests and outlasts this one, so the full stop is
    // put back for tests that run later on the same thread.
    ASSERT_TRUE(IDThreading::PublicThreadLocalStorageSet(TabStop::tl_DefaultAlignChar,
                                                          reinterpret_cast<void*>(static_cast<uintptr_t>(U'.'))));
}

}  // namespace
