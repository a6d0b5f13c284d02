// Link-tag data on page items, attributes and commands: set, get, equality, the inactive
// mark, dirtying, and the link-tag stream in both versions.
#include "datalink/shared/tag_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "datalink/shared/tag_data.h"
#include "host/core/cmd_utils.h"
#include "host/layout/page_item.h"
#include "tests/datalink/plugin/vellacord_fixture.h"

namespace {

// The buffer is zeroed before the copy because the tests compare whole records byte by byte, so
// stale units after the text would count as a difference. At most N - 1 units are copied, which
// leaves the last one as the terminator.
template <std::size_t N>
void Put(char16_t (&buffer)[N], std::u16string_view text) {
    std::memset(buffer, 0, sizeof buffer);
    text.copy(buffer, N - 1);
}

// Every field but the name and field name gets a fixed non-zero value, so a field lost on the way
// shows up in a byte comparison. An empty field makes a record that the data treats as unset.
plom_multitag Tag(std::u16string_view dd, std::u16string_view field) {
    plom_multitag tag;
    ClearTag(tag);
    Put(tag.ddName, dd);
    Put(tag.fieldName, field);
    Put(tag.key, u"A-100");
    Put(tag.priceStyle, u"Euro");
    tag.subfield = 2;
    tag.keySource = kKeySourceDown;
    tag.picturePlacement = kPlacementFitWidth;
    tag.flags = kTagFlagMask;
    return tag;
}

class LinkTagDataTest : public VellacordFixture {
protected:
    void SetUp() override {
        VellacordFixture::SetUp();
        LoadVellacord();
        doc_ = NewDocument();
        item_ = CreateSplineItem(doc_);
        data_ = InterfacePtr<ITagData>(item_);
        ASSERT_TRUE(data_);
    }
    // The interface is released before the base class takes its fixture down, as it belongs to an
    // item in the fixture's document.
    void TearDown() override {
        data_.reset();
        VellacordFixture::TearDown();
    }

    IDataBase* doc_ = nullptr;
    UIDRef item_;
    InterfacePtr<ITagData> data_;
};

TEST_F(LinkTagDataTest, SetGetAndClear) {
    EXPECT_FALSE(data_->IsSet());
    // The output starts filled, so the zero check below proves that a failed Get overwrites it.
    plom_multitag out = Tag(u"x", u"y");
    EXPECT_FALSE(data_->Get(&out));
    EXPECT_TRUE(SameTagBytes(out, plom_multitag{}));

    const plom_multitag tag = Tag(u"Catalog", u"Price");
    data_->Set(&tag);
    EXPECT_TRUE(data_->IsSet());
    EXPECT_TRUE(data_->Get(&out));
    EXPECT_TRUE(SameTagBytes(out, tag));
    // With a null output Get just answers whether a tag is set.
    EXPECT_TRUE(data_->Get(nullptr));

    // An unset record clears, whatever it holds.
    const plom_multitag half = Tag(u"Catalog", u"");
    // This record has a name, key, flags and subfield, but no field name. Set drops all of it, so
    // the following Get gives zeros and not the half-filled record.
    data_->Set(&half);
    EXPECT_FALSE(data_->Get(&out));
    EXPECT_TRUE(SameTagBytes(out, plom_multitag{}));
    data_->Set(&tag);
    data_->Set(nullptr);
    EXPECT_FALSE(data_->IsSet());
}

TEST_F(LinkTagDataTest, EqualityComparesAllBytesOfSetTags) {
    // The command's class carries the same data interface, which gives a second holder that is
    // independent of the page item.
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
    InterfacePtr<ITagData> other(cmd, ITagData::kIID);
    ASSERT_TRUE(other);
    // An unset tag equals both a null pointer and another unset tag; once one side is set, both
    // comparisons turn false.
    EXPECT_TRUE(data_->Equals(nullptr));
    EXPECT_TRUE(data_->Equals(other));

    plom_multitag tag = Tag(u"Catalog", u"Price");
    data_->Set(&tag);
    EXPECT_FALSE(data_->Equals(nullptr));
    EXPECT_FALSE(data_->Equals(other));
    other->Set(&tag);
    EXPECT_TRUE(data_->Equals(other));
    // "Price" ends at index 5, so index 40 changes no visible text. The tags differ all the same,
    // because equality looks at the raw bytes.
    tag.fieldName[40] = u'z';  // after the terminator
    other->Set(&tag);
    EXPECT_FALSE(data_->Equals(other));
}

TEST_F(LinkTagDataTest, InactiveNeedsASetTag) {
    plom_multitag tag = Tag(u"Catalog", u"Price");
    tag.flags = kTagFlagInactive;
    data_->Set(&tag);
    EXPECT_TRUE(data_->IsInactive());
    // The name and field stay as they were, so the answer can change through the flags alone.
    tag.flags = kTagFlagPrice;
    data_->Set(&tag);
    EXPECT_FALSE(data_->IsInactive());
}

TEST_F(LinkTagDataTest, EveryChangeDirtiesTheDocument) {
    // The mark is taken off first, since creating the document and its item may have set it and
    // the check would then prove nothing.
    static_cast<DataBase*>(doc_)->SetModified(false);
    data_->Set(nullptr);  // also a clear of an unset tag
    EXPECT_TRUE(doc_->IsModified());
}

TEST_F(LinkTagDataTest, ASetTagStreamsInVersionTwoAndReadsBack) {
    plom_multitag tag = Tag(u"Catalog", u"Price");
    data_->Set(&tag);
    const std::string bytes = Write(data_, kPersistLinkTagDataImpl);
    // The third word packs three fields: flags 0x1F shifted by 16, key source 6 shifted by 8, and
    // placement 7 in the low byte. The strings follow in the order name, key, field, price style.
    const std::string expected = StreamBytes()
                                     .I32(2)
                                     .I32(2)              // subfield
                                     .I32(0x1F0607)       // flags, key source 6, placement 7
                                     .Host(u"Catalog")
                                     .Host(u"A-100")
                                     .Host(u"Price")
                                     .Host(u"Euro")
                                     .str();
    EXPECT_EQ(bytes, expected);

    // Clearing first makes sure that the tag found afterwards came out of the stream.
    data_->Set(nullptr);
    EXPECT_EQ(Read(data_, kPersistLinkTagDataImpl, bytes), kStreamStateGood);
    plom_multitag back;
    ASSERT_TRUE(data_->Get(&back));
    EXPECT_TRUE(SameTagBytes(back, tag));
}

TEST_F(LinkTagDataTest, AnUnsetTagIsOneWordAndReadsAsZeros) {
    const plom_multitag half = Tag(u"Catalog", u"");
    data_->Set(&half);
    const std::string bytes = Write(data_, kPersistLinkTagDataImpl);
    // The word is version 2 with bit 30 set as the mark of an unset tag; no subfield, packed word
    // or strings follow it.
    EXPECT_EQ(bytes, StreamBytes().I32(0x40000002).str());

    plom_multitag tag = Tag(u"Catalog", u"Price");
    // A full tag is in place before the read, so the zeros below show that reading the one word
    // clears what was there.
    data_->Set(&tag);
    EXPECT_EQ(Read(data_, kPersistLinkTagDataImpl, bytes), kStreamStateGood);
    plom_multitag back = tag;
    EXPECT_FALSE(data_->Get(&back));
    EXPECT_TRUE(SameTagBytes(back, plom_multitag{}));
}

TEST_F(LinkTagDataTest, ReadingPacksUnsignedEnumsAndCutsLongStrings) {
    plom_multitag tag = Tag(u"Catalog", u"Price");
    // Each of the two values keeps just its low byte in the packed word and is read back unsigned:
    // -1 goes out as 0xFF and returns as 255, and 0x123 returns as 0x23.
    tag.keySource = -1;
    tag.picturePlacement = 0x123;
    data_->Set(&tag);
    const std::string bytes = Write(data_, kPersistLinkTagDataImpl);
    ASSERT_EQ(Read(data_, kPersistLinkTagDataImpl, bytes), kStreamStateGood);
    plom_multitag back;
    ASSERT_TRUE(data_->Get(&back));
    EXPECT_EQ(back.keySource, 255);
    EXPECT_EQ(back.picturePlacement, 0x23);

    // The field holds 64 units with its terminator, so a version 2 string of 100 units is cut to
    // 63 and the tag still counts as set.
    const std::u16string longField(100, u'f');
    const std::string stream =
        StreamBytes().I32(2).I32(0).I32(0).Host(u"Catalog").Host(u"").Host(longField).Host(u"").str();
    ASSERT_EQ(Read(data_, kPersistLinkTagDataImpl, stream), kStreamStateGood);
    ASSERT_TRUE(data_->Get(&back));
    EXPECT_EQ(std::u16string(back.fieldName), longField.substr(0, 63));
}

TEST_F(LinkTagDataTest, VersionOneStringsAreShortWindows1252Strings) {
    // Version 1: subfield 4, flags 0x03 with key source 1 and placement 2, then four short
    // strings: "Katalog", "\xE9t\xE9 1" (été 1), "Preis", "".
    const uint8_t kVersion1[] = {
        0x01, 0x00, 0x00, 0x00,                          // version 1
        0x04, 0x00, 0x00, 0x00,                          // subfield
        0x02, 0x01, 0x03, 0x00,                          // packed
        0x07, 'K', 'a', 't', 'a', 'l', 'o', 'g',         // name
        0x05, 0xE9, 't', 0xE9, ' ', '1',                 // key
        0x05, 'P', 'r', 'e', 'i', 's',                   // field
        0x00,                                            // price style
    };
    // The size is passed explicitly because the data holds zero bytes; a view built from the
    // pointer alone would end after the first byte.
    const std::string_view bytes(reinterpret_cast<const char*>(kVersion1), sizeof kVersion1);
    ASSERT_EQ(Read(data_, kPersistLinkTagDataImpl, bytes), kStreamStateGood);
    plom_multitag back;
    ASSERT_TRUE(data_->Get(&back));
    EXPECT_EQ(std::u16string(back.ddName), u"Katalog");
    EXPECT_EQ(std::u16string(back.key), u"\u00E9t\u00E9 1");
    EXPECT_EQ(std::u16string(back.fieldName), u"Preis");
    EXPECT_EQ(back.subfield, 4);
    // The packed bytes 02 01 03 00 are the little-endian word 0x00030102, which splits into flags
    // 3, key source 1 and placement 2.
    EXPECT_EQ(back.flags, 0x03);
    EXPECT_EQ(back.keySource, 1);
    EXPECT_EQ(back.picturePlacement, 2);
}

TEST_F(LinkTagDataTest, AVersionOneFieldThatDoesNotFitLeavesTheTagUnset) {
    // Unlike version 2, version 1 does not shorten: 70 characters exceed the 63 that fit, and the
    // field stays empty.
    const std::string field(70, 'F');
    const std::string stream =
        StreamBytes().I32(1).I32(0).I32(0).Short("Catalog").Short("K").Short(field).Short("").str();
    ASSERT_EQ(Read(data_, kPersistLinkTagDataImpl, stream), kStreamStateGood);
    plom_multitag back;
    // Without a field name the tag is unset, yet Get still hands over the record as read, so the
    // name can be checked after a false answer.
    EXPECT_FALSE(data_->Get(&back));
    EXPECT_EQ(back.fieldName[0], 0);
    EXPECT_EQ(std::u16string(back.ddName), u"Catalog");
}

TEST_F(LinkTagDataTest, OtherVersionsReadNoStrings) {
    // For version 3 the subfield and the packed word are still read, giving subfield 9 and key
    // source 2 from 0x010203. The name that follows is left alone, so the tag is unset.
    const std::string stream = StreamBytes().I32(3).I32(9).I32(0x010203).Host(u"Catalog").str();
    ASSERT_EQ(Read(data_, kPersistLinkTagDataImpl, stream), kStreamStateGood);
    plom_multitag back;
    EXPECT_FALSE(data_->Get(&back));
    EXPECT_EQ(back.subfield, 9);
    EXPECT_EQ(back.keySource, 2);
    EXPECT_EQ(back.ddName[0], 0);
}

TEST_F(LinkTagDataTest, TagsAreSavedWithTheDocumentAndOnAttributeClasses) {
    const plom_multitag tag = Tag(u"Catalog", u"Price");
    data_->Set(&tag);
    const std::filesystem::path file = Sandbox() / "tagged.vcd";
    ASSERT_EQ(SaveDocumentAs(doc_, file), kSuccess);
    // The pointer into the document is dropped before the document closes. The item's UID is a
    // plain value and finds the same item after reopening.
    data_.reset();
    ASSERT_EQ(CloseDocument(doc_), kSuccess);
    IDataBase* reopened = OpenDocument(file);
    ASSERT_NE(reopened, nullptr);
    InterfacePtr<ITagData> again(reopened, item_.GetUID());
    plom_multitag back;
    ASSERT_TRUE(again && again->Get(&back));
    EXPECT_TRUE(SameTagBytes(back, tag));

    // Both attribute classes must offer the tag interface; the loop names the class by its ID if
    // one does not.
    for (ClassID attribute : {kLinkTagTextAttrBoss, kLinkTagCellAttrBoss}) {
        InterfacePtr<ITagData> onAttribute(static_cast<ITagData*>(CreateObject(reopened, attribute, ITagData::kIID)));
        EXPECT_TRUE(onAttribute) << attribute.Get();
    }
    EXPECT_TRUE(host().Model().IsDerivedFrom(kLinkTagTextAttrBoss, kTextAttrBaseBoss));
    EXPECT_TRUE(host().Model().IsDerivedFrom(kLinkTagCellAttrBoss, kCellAttrBaseBoss));
}

}  // namespace
