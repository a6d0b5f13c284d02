// Link-marker preferences: defaults, the stream with and without the marker swatch, and the
// default swatch made once when the colour is unset.
#include "datalink/shared/link_marker_prefs.h"

#include <gtest/gtest.h>

#include "host/core/cmd_utils.h"
#include "host/resources/swatch_list.h"
#include "tests/datalink/plugin/vellacord_fixture.h"

namespace {

// Tests the link-marker preferences in two places: the lasting ones on the session workspace, held
// in prefs_, and the plain ones that a command carries. CopyFrom takes values from the second to
// the first and is where the default swatch may be made, which SessionSwatches detects. Write and
// Read pass the lasting ones through their stream, whose exact bytes are compared.
class LinkMarkerPrefsTest : public VellacordFixture {
protected:
    void SetUp() override {
        VellacordFixture::SetUp();
        LoadVellacord();
        prefs_ = InterfacePtr<ILinkMarkerPrefs>(SessionWorkspace());
        ASSERT_TRUE(prefs_);
    }
    void TearDown() override {
        // Let go while the session that owns the preferences is still there.
        prefs_.reset();
        VellacordFixture::TearDown();
    }
    static int32_t SessionSwatches() {
        InterfacePtr<ISwatchList> list(SessionWorkspace());
        // Without a swatch list the result is -1, so a missing list cannot pass for "no swatches
        // added".
        return list ? list->GetSwatchCount() - kBuiltInSwatchCount : -1;  // beyond the built-in ones
    }
    // A plain copy of the preferences, as a command carries them.
    static InterfacePtr<ILinkMarkerPrefs> PlainCopy() {
        // The command is never processed; it serves only to hold the data.
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetLinkMarkerPrefsCmdBoss));
        return InterfacePtr<ILinkMarkerPrefs>(cmd, ILinkMarkerPrefs::kIID);
    }

    InterfacePtr<ILinkMarkerPrefs> prefs_;
};

TEST_F(LinkMarkerPrefsTest, DefaultsOfBothKinds) {
    EXPECT_EQ(prefs_->GetShown(), 1);
    EXPECT_EQ(prefs_->GetColor(), kNoMarkerColor);
    EXPECT_EQ(prefs_->GetStrokeWeight(), 1.5);
    EXPECT_EQ(prefs_->GetHeightRatio(), 1.0);
    EXPECT_EQ(prefs_->GetWidthRatio(), 0.25);
    EXPECT_EQ(prefs_->GetInactiveColor(), 1);

    InterfacePtr<ILinkMarkerPrefs> plain(
        static_cast<ILinkMarkerPrefs*>(CreateObject(kSetLinkMarkerPrefsCmdBoss, kLinkMarkerPrefsIID)));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetShown(), 1);
    EXPECT_EQ(plain->GetColor(), kNoMarkerColor);
    // The plain kind shares the shown and colour defaults but starts its sizes at zero.
    EXPECT_EQ(plain->GetStrokeWeight(), 0.0);
    EXPECT_EQ(plain->GetWidthRatio(), 0.0);
}

TEST_F(LinkMarkerPrefsTest, CopyingAnUnsetColourMakesTheRedSwatchOnce) {
    InterfacePtr<ILinkMarkerPrefs> copy = PlainCopy();
    ASSERT_EQ(SessionSwatches(), 0);
    prefs_->CopyFrom(copy);
    EXPECT_EQ(SessionSwatches(), 1);
    // The copy had no colour to give, so this one came with the new swatch.
    EXPECT_EQ(prefs_->GetColor(), 0xDA422B);

    // Again with colour -1: a swatch is held, so none is made and the colour stays unset.
    prefs_->CopyFrom(copy);
    EXPECT_EQ(SessionSwatches(), 1);
    EXPECT_EQ(prefs_->GetColor(), kNoMarkerColor);

    // A set colour never makes a swatch.
    copy.reset();
    prefs_.reset();
    // A held swatch would stop another from being made whatever the colour, so this case proves
    // something only in a new session. The pointers into the old one are dropped first.
    RestartHost();
    LoadVellacord();
    prefs_ = InterfacePtr<ILinkMarkerPrefs>(SessionWorkspace());
    copy = PlainCopy();
    copy->SetColor(0x00FF00);
    prefs_->CopyFrom(copy);
    EXPECT_EQ(SessionSwatches(), 0);
    EXPECT_EQ(prefs_->GetColor(), 0x00FF00);
}

TEST_F(LinkMarkerPrefsTest, TheStreamCarriesTheSwatchAfterAFlaggedColourWord) {
    prefs_->SetShown(2);
    prefs_->SetColor(0x123456);
    prefs_->SetStrokeWeight(2.0);
    const std::string bytes = Write(prefs_, kPersistLinkMarkerPrefsImpl);
    // The top byte of the colour word is 1 to say that a swatch word follows the sizes: 0x123456
    // is written as 0x01123456. The final 0 means that no swatch is held.
    EXPECT_EQ(bytes, StreamBytes().I16(2).I32(0x01123456).Real(2.0).Real(1.0).Real(0.25).I32(0).str());
    EXPECT_EQ(prefs_->GetColor(), 0x123456) << "writing leaves the colour as it was";

    prefs_->SetColor(kNoMarkerColor);
    // Skips the two bytes of the shown value. An unset colour is written as plain -1, whose top
    // byte is not zero either.
    EXPECT_EQ(Write(prefs_, kPersistLinkMarkerPrefsImpl).substr(2, 4), StreamBytes().I32(-1).str());

    // The colour is unset by now, so 0x123456 can come only from the stream, with the flag byte
    // taken off.
    ASSERT_EQ(Read(prefs_, kPersistLinkMarkerPrefsImpl, bytes), kStreamStateGood);
    EXPECT_EQ(prefs_->GetShown(), 2);
    EXPECT_EQ(prefs_->GetColor(), 0x123456);
    EXPECT_EQ(prefs_->GetStrokeWeight(), 2.0);
}

TEST_F(LinkMarkerPrefsTest, DataFromBeforeTheSwatchEndsAfterTheSizes) {
    const uint8_t kNoSwatch[] = {
        0x00, 0x00,                                      // shown 0
        0x00, 0x80, 0xFF, 0x00,                          // colour 0xFF8000, top byte 0
        0, 0, 0, 0, 0, 0, 0x08, 0x40,                    // stroke weight 3.0
        0, 0, 0, 0, 0, 0, 0xE0, 0x3F,                    // height ratio 0.5
        0, 0, 0, 0, 0, 0, 0xD0, 0x3F,                    // width ratio 0.25
    };
    // The data is 2 + 4 + 3 * 8 = 30 bytes long. The good state shows that a top byte of 0 keeps
    // the reader from asking for a swatch word beyond the end.
    ASSERT_EQ(Read(prefs_, kPersistLinkMarkerPrefsImpl,
                   std::string_view(reinterpret_cast<const char*>(kNoSwatch), sizeof kNoSwatch)),
              kStreamStateGood);
    EXPECT_EQ(prefs_->GetShown(), 0);
    EXPECT_EQ(prefs_->GetColor(), 0xFF8000);
    EXPECT_EQ(prefs_->GetStrokeWeight(), 3.0);
    EXPECT_EQ(prefs_->GetHeightRatio(), 0.5);
    EXPECT_EQ(prefs_->GetWidthRatio(), 0.25);
}

TEST_F(LinkMarkerPrefsTest, AReadSwatchCountsAsHeld) {
    const std::string held = StreamBytes().I16(1).I32(-1).Real(1.5).Real(1.0).Real(0.25).I32(7).str();
    ASSERT_EQ(Read(prefs_, kPersistLinkMarkerPrefsImpl, held), kStreamStateGood);
    // The colour is unset on both sides, which would make a swatch if 7 had not been read as one
    // already held.
    prefs_->CopyFrom(PlainCopy());
    EXPECT_EQ(SessionSwatches(), 0);
    // Offset 30 is past the shown value, the colour and the three sizes, which leaves just the
    // swatch word.
    EXPECT_EQ(Write(prefs_, kPersistLinkMarkerPrefsImpl).substr(30), StreamBytes().I32(7).str());
}

}  // namespace
