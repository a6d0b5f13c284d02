// The session preferences: defaults, setters and dirtying, the stream in every version, and
// the values that are never stored.
#include "datalink/shared/catalog_prefs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "datalink/shared/catalog_prefs.h"
#include "host/files/file_type_registry.h"
#include "tests/datalink/plugin/vellacord_fixture.h"

namespace {

// Drives one session's catalog update preferences through their interface and compares the
// resulting record field by field, or byte by byte with memcmp. The setter tests watch the session
// database's modified flag, which they clear first, so a later true can only come from the call
// being tested. The stream tests hand-build the bytes of older layouts, read them into the live
// preferences and look at the outcome through All(). Several of them first set fields to values
// other than the ones they expect, so that a field the reader left alone would show up.
class PrefsDataTest : public VellacordFixture {
protected:
    // The preferences are fetched from the session workspace after the plug-in is loaded. A failed
    // assertion here stops the test body from running, so the tests use prefs_ without checking it
    // again.
    void SetUp() override {
        VellacordFixture::SetUp();
        LoadVellacord();
        prefs_ = InterfacePtr<ICatalogUpdatePreferences>(SessionWorkspace());
        ASSERT_TRUE(prefs_);
    }
    // The held interface is let go while the session it came from still exists, before the base
    // fixture tears down.
    void TearDown() override {
        prefs_.reset();
        VellacordFixture::TearDown();
    }
    // Returns a snapshot: changing the returned record does nothing until it goes back through
    // SetAll.
    CatalogPrefsRecord All() const {
        CatalogPrefsRecord r;
        prefs_->GetAll(&r);
        return r;
    }
    // The length is passed explicitly because stream bytes contain zeros, at which a plain
    // C-string conversion would stop.
    static std::string View(const uint8_t* bytes, std::size_t n) {
        return std::string(reinterpret_cast<const char*>(bytes), n);
    }

    InterfacePtr<ICatalogUpdatePreferences> prefs_;
};

TEST_F(PrefsDataTest, TheSessionStartsWithTheDefaults) {
    const CatalogPrefsRecord r = All();
    const ZuDelimitedOptions& o = r.delimitedOptions;
    EXPECT_EQ(o.flags, 0);
    EXPECT_EQ(o.fieldDelimiter, u',');
    EXPECT_EQ(o.subValueSeparator, u'\x1D');  // the group separator
    EXPECT_EQ(o.recordDelimiter, u'\r');
    EXPECT_EQ(o.quote, u'"');
    EXPECT_EQ(o.crReplacement, u'\r');
    EXPECT_EQ(o.lfReplacement, -1);
    EXPECT_EQ(o.vtReplacement, u'\n');
    EXPECT_EQ(o.characterSet, 1);
    EXPECT_EQ(r.announceUpdate, 1);
    EXPECT_EQ(r.keepDataIndexFile, 0);
    EXPECT_EQ(r.scriptLogLevel, 3);
    EXPECT_EQ(r.facadeLogLevel, 3);
    EXPECT_EQ(static_cast<uint32_t>(r.fileCreator), FileTypeRegistry::GetCurrentFileCreator(kTextFileTypeInfoID));
    // The comparison above would also hold if both sides were 0, so a nonzero creator is required
    // separately.
    EXPECT_NE(r.fileCreator, 0);
    EXPECT_EQ(r.ignorePictures, 0);
    EXPECT_EQ(r.ignoreHiddenLayers, 1);
    EXPECT_EQ(r.ignoreMasterPages, 1);
    EXPECT_EQ(r.downloadURLs, 1);
    EXPECT_EQ(r.downloadOption, 32767);
    EXPECT_EQ(prefs_->GetDownloadsFolderName(), u"Downloads");

    // Filling the record with 0xAB first makes any byte the initializer skips differ from the
    // session's record, padding between fields included. Code that compares or copies whole
    // records relies on this.
    CatalogPrefsRecord fresh;
    std::memset(&fresh, 0xAB, sizeof fresh);
    InitCatalogPrefsRecord(&fresh);
    EXPECT_EQ(std::memcmp(&fresh, &r, sizeof r), 0) << "every byte, fills included, is set";
}

TEST_F(PrefsDataTest, SettingTheCurrentValueDoesNotDirtyTheSession) {
    DataBase* session = SessionDB();
    session->SetModified(false);
    prefs_->SetIgnoreHiddenLayers(1);
    // 0x10001 cut to 16 bits is 1, the value already held, so the comparison has to be made after
    // narrowing, not on the raw argument.
    prefs_->SetIgnoreMasterPages(0x10001);  // low 16 bits: 1
    prefs_->SetPathComponents(0);
    prefs_->SetDownloadsFolderName(u"Downloads");
    EXPECT_FALSE(session->IsModified());

    // If this setter narrowed to 16 bits, 0x10000 would become 0, equal to the current value, and
    // nothing would be marked as modified.
    prefs_->SetPathComponents(0x10000);  // all 32 bits count
    EXPECT_TRUE(session->IsModified());
    EXPECT_EQ(prefs_->GetPathComponents(), 0x10000);

    session->SetModified(false);
    // The counterpart of the 0x10001 case: 0x20000 narrows to 0, which differs from the default
    // 32767, so the session is dirtied and 0 is what gets stored.
    prefs_->SetDownloadOption(0x20000);  // low half 0: a change
    EXPECT_TRUE(session->IsModified());
    EXPECT_EQ(prefs_->GetDownloadOption(), 0);

    // Whole-record setters always dirty.
    session->SetModified(false);
    // The record written back is identical to the current one, which shows that SetAll makes no
    // comparison, unlike the single-value setters.
    prefs_->SetAll(All());
    EXPECT_TRUE(session->IsModified());
}

TEST_F(PrefsDataTest, ALongDownloadsFolderNameKeepsItsFirst63Units) {
    const std::u16string name(70, u'd');
    prefs_->SetDownloadsFolderName(name);
    EXPECT_EQ(prefs_->GetDownloadsFolderName(), name.substr(0, 63));
    // The same 70-unit name is set again. It must be compared in its shortened form of 63 units;
    // comparing all 70 with the stored 63 would report a change every time.
    SessionDB()->SetModified(false);
    prefs_->SetDownloadsFolderName(name);
    EXPECT_FALSE(SessionDB()->IsModified());
    prefs_->SetDownloadsFolderName(u"Pics");
    EXPECT_EQ(prefs_->GetDownloadsFolderName(), u"Pics");
    // Index 10 held a 'd' from the long name. Leftover units past the terminator would be
    // invisible to the name getter but would break bytewise comparison of records.
    EXPECT_EQ(All().downloadsFolderName[10], 0) << "the rest of the buffer is zero";
}

// Writes a record of mostly non-default values, reads it into a fresh session and compares whole
// records. The two log levels and the transient switch are not in the stream, so they come back as
// the defaults 3, 3 and 0.
TEST_F(PrefsDataTest, VersionNineRoundTripsAndLeavesTheSessionOnlyValuesAlone) {
    CatalogPrefsRecord r = All();
    r.delimitedOptions.flags = 0x00010002;
    r.delimitedOptions.fieldDelimiter = u'\t';
    r.delimitedOptions.quote = -1;
    r.delimitedOptions.characterSet = 2;
    r.keepDataIndexFile = 1;
    r.relinkPictures = 1;
    r.picturePathOption = 1;
    // 70000 does not fit in 16 bits and would return as 4464 if the stream narrowed it.
    r.pathComponents = 70000;
    r.scriptLogLevel = 1;
    r.facadeLogLevel = 5;
    r.scriptTransientSwitch = 1;
    prefs_->SetAll(r);
    prefs_->SetDownloadsFolderName(u"Bilder");

    const std::string bytes = Write(prefs_, kPersistPrefsDataImpl);
    // The terms follow the stream order: version, announceUpdate, flags, seven delimiters, file
    // creator, three ignore switches, two matching switches, path components, character set, three
    // download settings, name length, the six units of "Bilder", and the last three switches. They
    // add up to 84 bytes.
    EXPECT_EQ(bytes.size(), 4u + 2 + 4 + 7 * 4 + 4 + 3 * 2 + 2 * 2 + 4 + 2 + 3 * 2 + 2 + 6 * 2 + 3 * 2);
    EXPECT_EQ(bytes.substr(0, 6), StreamBytes().I32(9).I16(1).str());
    // Offset 6 is past the 4-byte version and the 2-byte announceUpdate. Flags 0x00010002 are
    // written as two halves, 2 and then 1.
    EXPECT_EQ(bytes.substr(6, 8), StreamBytes().I16(2).I16(1).I32(u'\t').str()) << "flags low half first";

    // Read into the preferences of a new session, as a reopened session would.
    prefs_.reset();
    // The new session starts from defaults, so any non-default value found after the read must
    // have come from the bytes.
    RestartHost();
    LoadVellacord();
    InterfacePtr<ICatalogUpdatePreferences> reread(SessionWorkspace());
    ASSERT_EQ(Read(reread, kPersistPrefsDataImpl, bytes), kStreamStateGood);
    CatalogPrefsRecord back;
    reread->GetAll(&back);
    EXPECT_EQ(back.scriptLogLevel, 3);
    EXPECT_EQ(back.facadeLogLevel, 3);
    EXPECT_EQ(back.scriptTransientSwitch, 0);
    // The three unstored values are checked above, then patched to match so that the memcmp can
    // cover everything else.
    back.scriptLogLevel = 1;
    back.facadeLogLevel = 5;
    back.scriptTransientSwitch = 1;
    CatalogPrefsRecord expected = r;
    // r was taken before the name was changed and still holds "Downloads". Copying six units over
    // it without clearing would leave "Bilderads".
    std::memset(expected.downloadsFolderName, 0, sizeof expected.downloadsFolderName);
    std::u16string_view(u"Bilder").copy(expected.downloadsFolderName, 6);
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
}

TEST_F(PrefsDataTest, VersionTwoReadsSixteenBitDelimitersAndDefaultsTheRest) {
    const uint8_t kVersion2[] = {
        0x02, 0x00, 0x00, 0x00,              // version 2
        0x00, 0x00,                          // announceUpdate 0
        0x01, 0x00, 0x02, 0x00, 0x03, 0x00,  // six obsolete values
        0x04, 0x00, 0x05, 0x00, 0x06, 0x00,
        0x01, 0x00, 0x01, 0x00,              // flags: low 1, high 1
        0x09, 0x00,                          // field delimiter 9
        0x1E, 0x00,                          // sub-value separator 30
        0x0A, 0x00,                          // record delimiter 10
        0xFF, 0xFF,                          // quote -1
        0x20, 0x00,                          // CR replacement 32
        0x0B, 0x00,                          // VT replacement 11
        'Z', 'U', 'P', 'L',                  // file creator
        0x01, 0x00, 0x00, 0x00,              // ignorePictures 1, ignoreHiddenLayers 0
        0x01, 0x00, 0x01, 0x00,              // matchPartialNames 1, createRecords 1
        0x07, 0x00, 0x08, 0x00,              // two obsolete values
        0x02, 0x00, 0x00, 0x00,              // pathComponents 2
        0x00, 0x03, 'a', 'b', 'c', 0x01, 'x',  // three obsolete short strings
        0x02, 0x00,                          // line-end mode 2
    };
    // These three are moved off their defaults because version 2 has no place for them; the read
    // must reset them rather than keep what the session had.
    prefs_->SetRelinkPictures(1);
    prefs_->SetKeepDataIndexFile(1);
    prefs_->SetDownloadURLs(0);
    ASSERT_EQ(Read(prefs_, kPersistPrefsDataImpl, View(kVersion2, sizeof kVersion2)), kStreamStateGood);
    const CatalogPrefsRecord r = All();
    const ZuDelimitedOptions& o = r.delimitedOptions;
    EXPECT_EQ(r.announceUpdate, 0);
    EXPECT_EQ(static_cast<uint32_t>(o.flags), 0x00010001u);
    EXPECT_EQ(o.fieldDelimiter, u'\t');
    EXPECT_EQ(o.subValueSeparator, u'\x1E');
    EXPECT_EQ(o.recordDelimiter, u'\n');
    // The 16-bit 0xFFFF has to be sign-extended when widened; zero extension would give 65535
    // instead of -1.
    EXPECT_EQ(o.quote, -1);
    EXPECT_EQ(o.crReplacement, u' ');
    // Version 2 stores six delimiters and none for LF, so this one comes from the default.
    EXPECT_EQ(o.lfReplacement, -1);
    EXPECT_EQ(o.vtReplacement, u'\v');
    EXPECT_EQ(o.characterSet, 2);
    // The four characters are read as a little-endian 32-bit number, which puts 'Z' (0x5A) in the
    // lowest byte.
    EXPECT_EQ(r.fileCreator, 0x4C50555A);
    EXPECT_EQ(r.ignorePictures, 1);
    EXPECT_EQ(r.ignoreHiddenLayers, 0);
    EXPECT_EQ(r.matchPartialNames, 1);
    EXPECT_EQ(r.createRecords, 1);
    EXPECT_EQ(r.pathComponents, 2);
    EXPECT_EQ(r.downloadURLs, 1);
    EXPECT_EQ(r.downloadOption, 32767);
    EXPECT_EQ(r.downloadsFolderPlace, 0);
    EXPECT_EQ(prefs_->GetDownloadsFolderName(), u"Downloads");
    EXPECT_EQ(r.relinkPictures, 0);
    EXPECT_EQ(r.keepDataIndexFile, 0);
    EXPECT_EQ(r.picturePathOption, 0);
}

TEST_F(PrefsDataTest, VersionOneSetsTheLineEndModeAndVersionsAddTheirItems) {
    // Version 1 is version 2 without the line-end mode.
    const std::string v1 = StreamBytes()
                               .I32(1).I16(1).I16(0).I16(0).I16(0).I16(0).I16(0).I16(0)
                               .I16(0).I16(0)
                               .I16(u',').I16(u'\x1D').I16(u'\r').I16(u'"').I16(u'\r').I16(u'\n')
                               .I32(0).I16(0).I16(1).I16(0).I16(0).I16(0).I16(0).I32(0)
                               .Short("").Short("").Short("")
                               .str();
    CatalogPrefsRecord r = All();
    // Set to 0 so that the 1 expected after the read cannot be a leftover; version 1 has no such
    // item in its stream.
    r.delimitedOptions.characterSet = 0;
    prefs_->SetAll(r);
    ASSERT_EQ(Read(prefs_, kPersistPrefsDataImpl, v1), kStreamStateGood);
    EXPECT_EQ(All().delimitedOptions.characterSet, 1);

    // Version 5 adds ignoreMasterPages, 32-bit delimiters (from 3) and no obsolete items (from 4).
    const std::string v5 = StreamBytes()
                               .I32(5).I16(1).I16(0).I16(0)
                               .I32(u';').I32(u'\x1D').I32(u'\r').I32(u'"').I32(u'\r').I32(-1).I32(u'\n')
                               .I32(0).I16(0).I16(1).I16(0).I16(0).I16(0).I32(-3).I16(1)
                               .str();
    // The version 5 bytes hold 0 for this switch, so starting from 1 proves that it is read.
    prefs_->SetIgnoreMasterPages(1);
    ASSERT_EQ(Read(prefs_, kPersistPrefsDataImpl, v5), kStreamStateGood);
    EXPECT_EQ(All().delimitedOptions.fieldDelimiter, u';');
    EXPECT_EQ(All().ignoreMasterPages, 0);
    EXPECT_EQ(All().pathComponents, -3);

    // Version 6 carries the download settings, the name's length and its units.
    const std::string v6 = StreamBytes()
                               .I32(6).I16(1).I16(0).I16(0)
                               .I32(u',').I32(u'\x1D').I32(u'\r').I32(u'"').I32(u'\r').I32(-1).I32(u'\n')
                               .I32(0).I16(0).I16(1).I16(1).I16(0).I16(0).I32(0).I16(1)
                               .I16(0).I16(2).I16(1).I16(3).I16('P').I16('i').I16('x')
                               .str();
    ASSERT_EQ(Read(prefs_, kPersistPrefsDataImpl, v6), kStreamStateGood);
    EXPECT_EQ(All().downloadURLs, 0);
    EXPECT_EQ(All().downloadOption, 2);
    EXPECT_EQ(All().downloadsFolderPlace, 1);
    EXPECT_EQ(prefs_->GetDownloadsFolderName(), u"Pix");

    // Version 8 adds relinkPictures (7) and keepDataIndexFile (8).
    const std::string v8 = StreamBytes().I32(8).str() + v6.substr(4) + StreamBytes().I16(1).I16(1).str();
    // The version 8 stream is the version 6 one with its 4-byte version number replaced and two
    // switches appended, so the new items follow the name's units directly.
    ASSERT_EQ(Read(prefs_, kPersistPrefsDataImpl, v8), kStreamStateGood);
    EXPECT_EQ(All().relinkPictures, 1);
    EXPECT_EQ(All().keepDataIndexFile, 1);
    // This switch is the last item of version 9 and is absent here.
    EXPECT_EQ(All().picturePathOption, 0);
}

// A stored length of 70 exceeds the 63 units that are kept, yet all 70 must be consumed. If the
// reader stopped after 63, the next item would be read from a leftover 'n' and relinkPictures
// would become 110.
TEST_F(PrefsDataTest, AStoredNameLongerThanTheBufferKeepsTheStreamInStep) {
    StreamBytes b;
    b.I32(9).I16(1).I16(0).I16(0);
    b.I32(u',').I32(u'\x1D').I32(u'\r').I32(u'"').I32(u'\r').I32(-1).I32(u'\n');
    b.I32(0).I16(0).I16(1).I16(1).I16(0).I16(0).I32(0).I16(1);
    b.I16(1).I16(0).I16(0).I16(70);
    for (int i = 0; i < 70; ++i) b.I16('n');
    // The three switches after the name are all 1, so a reader that is out of step shows up in the
    // checks below.
    b.I16(1).I16(1).I16(1);
    ASSERT_EQ(Read(prefs_, kPersistPrefsDataImpl, b.str()), kStreamStateGood);
    EXPECT_EQ(prefs_->GetDownloadsFolderName(), std::u16string(63, u'n'));
    EXPECT_EQ(All().relinkPictures, 1);
    EXPECT_EQ(All().keepDataIndexFile, 1);
    EXPECT_EQ(All().picturePathOption, 1);
}

}  // namespace
