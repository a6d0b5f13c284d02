// The data-descriptor tuple: setting with cut names, and the stream with and without its
// marker.
#include "datalink/shared/descriptor_tuple.h"

#include <gtest/gtest.h>

#include "tests/datalink/plugin/vellacord_fixture.h"

namespace {

// Exercises the data-descriptor tuple that the session workspace exposes, through its setter and
// through its persisted stream. Each test gets a freshly queried interface once the plugin is
// loaded, then fills the tuple with Set or by reading bytes, and checks the result through the
// getters. The tuple keeps its values between calls, so later steps in a test rely on, or first
// clear, what earlier ones left.
class DDTupleDataTest : public VellacordFixture {
protected:
    void SetUp() override {
        VellacordFixture::SetUp();
        LoadVellacord();
        tuple_ = InterfacePtr<IDDTupleData>(SessionWorkspace());
        // A fatal failure here makes the framework skip the test body, so the tests can use the
        // pointer unchecked.
        ASSERT_TRUE(tuple_);
    }
    void TearDown() override {
        // Drop the reference before the base fixture tears down, so that none is held into the
        // session's workspace by then.
        tuple_.reset();
        VellacordFixture::TearDown();
    }
    static ZuFile Folder(std::u16string_view path) {
        ZuFile f;
        f.SetFromAPath(APath(path));
        return f;
    }
    // The explicit length matters: the bytes contain zeros, and a string built from the pointer
    // alone would stop at the first.
    static std::string View(const uint8_t* bytes, std::size_t n) {
        return std::string(reinterpret_cast<const char*>(bytes), n);
    }

    InterfacePtr<IDDTupleData> tuple_;
};

TEST_F(DDTupleDataTest, SetCutsTheNamesAndDirtiesTheSession) {
    EXPECT_EQ(std::u16string(tuple_->GetFolder().Path()), u"");
    EXPECT_EQ(std::u16string(tuple_->GetDDName()), u"");
    // Cleared first, so that the flag seen below can only come from Set.
    SessionDB()->SetModified(false);
    const std::u16string longName(300, u'n');
    const std::u16string longMap(80, u'm');
    tuple_->Set(Folder(u"C:\\Sets\\Catalog"), longName.c_str(), longMap.c_str());
    EXPECT_TRUE(SessionDB()->IsModified());
    EXPECT_EQ(std::u16string(tuple_->GetFolder().Path()), u"C:\\Sets\\Catalog");
    EXPECT_EQ(std::u16string(tuple_->GetDDName()), longName.substr(0, 255));
    EXPECT_EQ(std::u16string(tuple_->GetMapName()), longMap.substr(0, 63));
    // Null names are accepted and leave an empty name, not the previous one.
    tuple_->Set(Folder(u""), nullptr, nullptr);
    EXPECT_EQ(std::u16string(tuple_->GetDDName()), u"");
}

TEST_F(DDTupleDataTest, TheMarkedStreamRoundTrips) {
    tuple_->Set(Folder(u"C:\\Sets\\Catalog"), u"Products.txt", u"Print");
    const std::string bytes = Write(tuple_, kPersistDDTupleDataImpl);
    EXPECT_EQ(bytes,
              StreamBytes().I32(0x02020202).Host(u"C:\\Sets\\Catalog").Host(u"Products.txt").Host(u"Print").str());

    // Emptied so the values checked next must come from the stream.
    tuple_->Set(Folder(u""), u"", u"");
    ASSERT_EQ(Read(tuple_, kPersistDDTupleDataImpl, bytes), kStreamStateGood);
    EXPECT_EQ(std::u16string(tuple_->GetFolder().Path()), u"C:\\Sets\\Catalog");
    EXPECT_EQ(std::u16string(tuple_->GetDDName()), u"Products.txt");
    EXPECT_EQ(std::u16string(tuple_->GetMapName()), u"Print");

    // The older marker reads the same way.
    const std::string older = StreamBytes().I32(0x01010101).Host(u"D:\\DD").Host(u"Old").Host(u"").str();
    ASSERT_EQ(Read(tuple_, kPersistDDTupleDataImpl, older), kStreamStateGood);
    EXPECT_EQ(std::u16string(tuple_->GetFolder().Path()), u"D:\\DD");
    EXPECT_EQ(std::u16string(tuple_->GetDDName()), u"Old");
    // The empty map replaces "Print" from the previous read.
    EXPECT_EQ(std::u16string(tuple_->GetMapName()), u"");
}

TEST_F(DDTupleDataTest, ANameThatDoesNotFitLeavesTheBufferAsItWas) {
    tuple_->Set(Folder(u"C:\\A"), u"Before", u"Map");
    const std::string stream =
        StreamBytes().I32(0x02020202).Host(u"C:\\B").Host(u"After").Host(std::u16string(64, u'm')).str();
    // A map of 64 characters is one over the 63 that Set keeps; the read still succeeds and takes
    // the name before it.
    ASSERT_EQ(Read(tuple_, kPersistDDTupleDataImpl, stream), kStreamStateGood);
    EXPECT_EQ(std::u16string(tuple_->GetDDName()), u"After");
    EXPECT_EQ(std::u16string(tuple_->GetMapName()), u"Map");
}

TEST_F(DDTupleDataTest, AStreamWithoutMarkerHasShortNames) {
    // With no marker, the first four bytes are the folder's length, low byte first. The names
    // follow with a one-byte length and one byte per character, so 0xE1 widens to U+00E1.
    const uint8_t kUnmarked[] = {
        0x06, 0x00, 0x00, 0x00,                                      // folder: 6 units
        'C', 0, ':', 0, '\\', 0, 'S', 0, 'e', 0, 't', 0,             // "C:\Set"
        0x08, 'C', 'a', 't', 0xE1, 'l', 'o', 'g', 'o',               // name "Catálogo"
        0x04, 'W', 'e', 'b', '2',                                    // map "Web2"
    };
    ASSERT_EQ(Read(tuple_, kPersistDDTupleDataImpl, View(kUnmarked, sizeof kUnmarked)), kStreamStateGood);
    EXPECT_EQ(std::u16string(tuple_->GetFolder().Path()), u"C:\\Set");
    EXPECT_EQ(std::u16string(tuple_->GetDDName()), u"Cat\u00E1logo");
    EXPECT_EQ(std::u16string(tuple_->GetMapName()), u"Web2");

    // A map name that does not fit its 64 units reads as empty.
    const std::string longMap = StreamBytes().Host(u"C:\\Set").Short("Name").Short(std::string(70, 'm')).str();
    ASSERT_EQ(Read(tuple_, kPersistDDTupleDataImpl, longMap), kStreamStateGood);
    EXPECT_EQ(std::u16string(tuple_->GetDDName()), u"Name");
    // Unlike the marked form, which keeps the old map, this one loses "Web2".
    EXPECT_EQ(std::u16string(tuple_->GetMapName()), u"");
}

}  // namespace
