// Fonts, swatches, stroke styles and languages in the document file: a document with custom
// ones dumps and saves the same after a reopen; damaged records (counts and lengths past
// their bytes, values out of range, lists naming the wrong objects, tint cycles) are refused
// with kDamagedFileError; a document without these records opens with empty lists.
//
// With VC_UPDATE_GOLDEN=1 in the environment the saved document is written anew as the fuzz
// seed fuzz/corpus/document_file/text_resources.vcd.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/session.h"
#include "host/layout/document_dump.h"
#include "host/resources/fonts.h"
#include "host/resources/languages.h"
#include "host/resources/stroke_styles.h"
#include "host/resources/swatch_utils.h"
#include "host/testing/host_fixture.h"
#include "host/testing/resource_builder.h"
#include "host/testing/document_file_bytes.h"
#include "host/testing/fuzz_seeds.h"

namespace {

namespace dfb = document_file_bytes;
using dfb::ReadFile;
using dfb::WriteFile;

// A family with names of one unit each, so its record's fields lie at known places: name (0),
// native name (6), face count (12), style (16), native style (22), full name (28), native full
// name (38), other name (48), type (56), design class (60), special count (64), the special
// (68).
FontFamilyRecord SmallFamily() {
    // Each name takes a four-byte length and two bytes for each unit. One unit makes 6 bytes, so
    // the native name starts at 6; "F S" makes 10, from 28 to 38. The damage test writes at these
    // offsets, so a longer name here would shift its targets.
    FontFaceRecord face;
    face.style = PMString("S");
    face.nativeStyle = PMString("S");
    face.fullName = PMString("F S");
    face.nativeFullName = PMString("F S");
    face.otherName = PMString("FS");
    face.specials = {{u'\uE001', u'*'}};
    FontFamilyRecord family;
    family.name = PMString("F");
    family.nativeName = PMString("F");
    family.faces = {face};
    // The names become plain text, not translation keys, both in the family given to the document
    // and in the one later compared with the record read back.
    for (PMString* s : {&family.name, &family.nativeName, &family.faces[0].style, &family.faces[0].nativeStyle,
                        &family.faces[0].fullName, &family.faces[0].nativeFullName, &family.faces[0].otherName})
        s->SetTranslatable(false);
    return family;
}

// SetUp gives each test a new document filled by BuildResources, whose UIDs stay in the members so
// that a test can reach a record directly. Save turns that document into a file; the tests then
// reopen it, damage its parsed form or strip it down.
class TextResourceFileTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        db_ = NewDocument("Text resources");
        BuildResources();
    }

    UIDRef Workspace() const {
        InterfacePtr<IDocument> doc(db_, db_->GetRootUID());
        return doc->GetDocWorkSpace();
    }

    // Custom swatches of each kind and model, tints (of a tint too), stroke styles, families
    // (copied through the font list and given whole) and languages (copied by the command and
    // built).
    void BuildResources() {
        // The order of these steps matters. A tint needs its base to exist already, and the order
        // of adding fixes the places in the lists that the damage test asks for.
        ResourceBuilder b(db_);
        spot_ = b.AddSpotSwatch("Brand Blue", kPMCsCalRGB, {0.1, 0.2, 0.9});
        // The empty name is filled in from the values, with -10.5 rounded away from zero: "L=62
        // a=-11 b=40".
        lab_ = b.AddProcessSwatch("", kPMCsLab, {62, -10.5, 40});
        tint_ = b.AddTint(spot_, 40);
        // The second tint has the first as its base, giving a chain of two. Pointing the first
        // back at it later closes a ring.
        tintOfTint_ = b.AddTint(tint_, 50);
        dashes_ = b.AddStrokeStyle(kDashedStrokeStyleBoss, "Dash 2-1", {2, 1});
        b.AddStrokeStyle(kStripedStrokeStyleBoss, "Three Lines", {0, 0.2, 0.4, 0.6, 0.8, 1});
        // This family goes in before the two that FindFamily copies, so it is family 0 of the
        // document and Zeta is family 1.
        small_ = b.AddFontFamily(SmallFamily());
        const char16_t quotes[4] = {u'\u00BB', u'\u00AB', u'\u203A', u'\u2039'};
        custom_ = b.AddLanguage("Danish", quotes);
        // Through the host's own commands, as plug-ins make them.
        InterfacePtr<ISwatchUtils> utils(static_cast<ISwatchUtils*>(UtilsBoss::QueryUtils(ISwatchUtils::kIID)));
        InterfacePtr<IPMUnknown> workspace(Workspace(), kIID_IUNKNOWN);
        const double c = 0.05, m = 0.5, y = 0.95, k = 0.1;
        // Also without a name, so the values give one: 0.05, 0.5, 0.95 and 0.1 become "C=5 M=50
        // Y=95 K=10".
        made_ = utils->GetProcessCMYKSwatch(workspace, PMString(), &c, &m, &y, &k, PMString());
        InterfacePtr<IDocFontList> fonts(Workspace());
        UID family;
        EXPECT_TRUE(fonts->FindFamily(&family, PMString("Zeta"), PMString(), 1));
        EXPECT_TRUE(fonts->FindFamily(&family, PMString("Sans"), PMString(), 1));
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kAddLanguageCmdBoss));
        InterfacePtr<ILanguage> data(cmd, ILanguage::kIID);
        const char16_t finnish[4] = {u'\u201D', u'\u201D', u'\u201D', u'\u201D'};
        data->Set(PMString("Finnish"), finnish);
        // The command learns from its item list which workspace gets the language; the name and
        // quotes travel in its own ILanguage data.
        cmd->SetItemList(UIDList(Workspace()));
        EXPECT_EQ(ProcessCommand(cmd), kSuccess);
    }

    // Writes the document under a name in the sandbox. A fatal gtest assertion cannot stand in a
    // function that returns a value, so a failed save is reported and the path is returned all the
    // same.
    std::filesystem::path Save(const char* name) {
        (void)DumpDocument(db_);  // every record is made and so written
        const std::filesystem::path file = Sandbox() / name;
        EXPECT_EQ(SaveDocumentAs(db_, file), kSuccess);
        return file;
    }

    IDataBase* db_ = nullptr;
    // UIDs are kept in the file, so these also find the objects in a reopened database, as the
    // first test does with small_ and tintOfTint_.
    UID spot_, lab_, tint_, tintOfTint_, dashes_, small_, custom_, made_;
};

TEST_F(TextResourceFileTest, ADocumentWithCustomResourcesDumpsAndSavesTheSameAfterReopening) {
    const std::filesystem::path first = Save("text.vcd");
    // Taken while the document is still open, as the measure for the reopened one. Save has
    // already dumped once, so both dumps see the same set of records.
    const std::string outline = DumpDocument(db_);
    const std::string bytes = ReadFile(first);
    UpdateFuzzSeedIfAsked(first, "document_file/text_resources.vcd");
    // What the outline shows of them.
    for (const char* line :
         {"name=\"Brand Blue\" kind=spot colour=rgb(0.100,0.200,0.900) base=0 tint=100.000",
          "name=\"L=62 a=-11 b=40\" kind=process colour=lab(62.000,-10.500,40.000)",
          "name=\"Brand Blue 40% 50%\" kind=tint colour=rgb(0.100,0.200,0.900) base=",
          "name=\"C=5 M=50 Y=95 K=10\" kind=process colour=cmyk(0.050,0.500,0.950,0.100)",
          "name=\"Dash 2-1\" key=0 type=dashed pattern=[2.000,1.000]",
          "name=\"ThinThick\" key=1 type=striped", "name=\"Zeta\" native=\"Ζήτα\" styles={\"Regular\",\"Bold\"}",
          "name=\"Finnish\" quotes=\"””””\"", "name=\"English: USA\" quotes=\"‘’“”\"",
          "name=\"Danish\" quotes=\"»«›‹\""})
        EXPECT_NE(outline.find(line), std::string::npos) << line << "\n" << outline;
    // The workspace is object 2 and the ten built-in swatches follow it as 3 to 12. The closing
    // comma in the searched text shows that the list goes on with the custom ones.
    EXPECT_NE(outline.find("  workspace 2 swatches={3,4,5,6,7,8,9,10,11,12,"), std::string::npos) << outline;
    ASSERT_EQ(CloseDocument(db_), kSuccess);

    // Starts as a failure, so that kSuccess below can only come from OpenDocument.
    ErrorCode error = kFailure;
    IDataBase* reopened = OpenDocument(first, &error);
    ASSERT_EQ(error, kSuccess);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(DumpDocument(reopened), outline);
    const std::filesystem::path second = Sandbox() / "second.vcd";
    ASSERT_EQ(SaveDocumentAs(reopened, second), kSuccess);
    // The two files must agree byte for byte although their names differ. Nothing that depends on
    // the path, the time or the order of loading may therefore enter the saved bytes.
    EXPECT_EQ(ReadFile(second), bytes);
    // And the records answer as before.
    InterfacePtr<IFontFamily> small(reopened, small_);
    EXPECT_EQ(small->GetRecord(), SmallFamily());
    InterfacePtr<ISwatchData> tint(reopened, tintOfTint_);
    // The base is the tint directly below, not the spot colour at the end of the chain.
    EXPECT_EQ(tint->GetTintBase(), tint_);
    EXPECT_EQ(tint->GetTint(), 50);
}

TEST_F(TextResourceFileTest, DamagedTextRecordsAreRefused) {
    const std::string good = ReadFile(Save("full.vcd"));
    std::optional<dfb::File> parsed = dfb::Parse(good);
    ASSERT_TRUE(parsed);
    // Parsing and writing back must lose nothing. Otherwise a damaged file could differ from the
    // good one by more than the damage, and be refused for the wrong reason.
    ASSERT_EQ(dfb::Write(*parsed), good);

    // Gives the bytes of one record for editing in place. The count is checked first because
    // operator[] would quietly add an empty image for a missing one, and the case would then
    // damage nothing real.
    auto image = [](dfb::File& f, UID uid, ImplementationID impl) -> std::string& {
        dfb::Object* o = f.Find(uid.Get());
        EXPECT_NE(o, nullptr) << uid.Get();
        EXPECT_EQ(o->images.count(impl.Get()), 1u) << uid.Get() << " " << std::hex << impl.Get();
        return o->images[impl.Get()];
    };
    // Builds an edit that is run later, after this call has returned, so the inner lambda holds
    // its arguments by copy. Four bytes are overwritten and the record keeps its length.
    auto setU32 = [&](UID uid, ImplementationID impl, std::size_t at, uint32_t v) {
        return [=](dfb::File& f) { dfb::SetU32(image(f, uid, impl), at, v); };
    };
    // Replaces eight bytes by the eight of a real. As the length stays the same, the reader gets
    // through the record and has to object to the value itself.
    auto setReal = [&](UID uid, ImplementationID impl, std::size_t at, double v) {
        return [=](dfb::File& f) { image(f, uid, impl).replace(at, 8, dfb::Real(v)); };
    };
    // A swatch record's fields after its name: kind, tint base, tint.
    auto swatchField = [&](UID uid, std::size_t field, uint32_t v) {
        // The fields move with the name, so its length is read from the record. "Brand Blue" has
        // 10 units: kind at 4 + 20 = 24, base at 28, tint at 32.
        return [=](dfb::File& f) {
            std::string& bytes = image(f, uid, kPersistSwatchDataImpl);
            dfb::SetU32(bytes, 4 + 2 * dfb::GetU32(bytes, 0) + 4 * field, v);
        };
    };
    // The tint is a real behind the kind and the base, hence 12 plus the bytes of the name: 32 for
    // "Brand Blue", the same place swatchField gives for field 2.
    auto swatchTint = [&](UID uid, double v) {
        return [=](dfb::File& f) {
            std::string& bytes = image(f, uid, kPersistSwatchDataImpl);
            bytes.replace(12 + 2 * dfb::GetU32(bytes, 0), 8, dfb::Real(v));
        };
    };
    // The largest positive 32-bit integer. A check for negative counts lets it through, so it must
    // be held against the bytes that are left.
    const uint32_t huge = 0x7FFFFFFF;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const UID ws = Workspace().GetUID();
    InterfacePtr<IDocFontList> fonts(Workspace());
    const UID zeta = fonts->GetNthFamilyUID(1);
    InterfacePtr<ILanguageList> languages(Workspace());
    const UID english = languages->GetNthLanguageUID(0);

    std::vector<DamageCase> cases;
    // One record of each kind, with two font families: one copied by the font list and one built
    // by hand. Each of the ten goes through the three general damages below, which makes 30 cases.
    const std::vector<std::pair<UID, ImplementationID>> records = {
        {spot_, kPersistColorDataImpl},   {spot_, kPersistSwatchDataImpl},      {ws, kPersistSwatchListImpl},
        {zeta, kPersistFontFamilyImpl},   {small_, kPersistFontFamilyImpl},     {ws, kPersistDocFontListImpl},
        {english, kPersistLanguageImpl},  {ws, kPersistLanguageListImpl},       {dashes_, kPersistStrokeStyleInfoImpl},
        {ws, kPersistStrokeStyleTableImpl},
    };
    for (const auto& [uid, impl] : records) {
        const std::string name = std::to_string(uid.Get()) + "/" + std::to_string(impl.Get());
        // Each case pairs an edit with the reason code, object and implementation that the refusal
        // has to name. A missing last byte leaves a field that cannot be read whole, while a
        // surplus byte is found only once the fields have been read.
        cases.push_back({"cut by a byte: " + name, [=, &image](dfb::File& f) { image(f, uid, impl).pop_back(); },
                         {"record.unreadable", uid, impl}});
        cases.push_back({"a byte more: " + name, [=, &image](dfb::File& f) { image(f, uid, impl).push_back('\0'); },
                         {"record.left-over", uid, impl}});
        // (Colour data begin with their space; their count follows.)
        cases.push_back({"a count past the bytes: " + name, setU32(uid, impl, impl == kPersistColorDataImpl ? 4 : 0, huge),
                         {"record.unreadable", uid, impl}});
    }
    cases.push_back({"a negative count", setU32(ws, kPersistSwatchListImpl, 0, 0xFFFFFFFF), {"record.unreadable", ws, kPersistSwatchListImpl}});
    // Seventeen reals would need 136 bytes, but the three components of the spot colour take 24.
    cases.push_back({"17 components", setU32(spot_, kPersistColorDataImpl, 4, 17), {"record.unreadable", spot_, kPersistColorDataImpl}});
    cases.push_back({"a component that is not finite", setReal(spot_, kPersistColorDataImpl, 8, nan), {"record.value", spot_, kPersistColorDataImpl}});
    cases.push_back({"an unknown swatch kind", swatchField(spot_, 0, 7), {"record.value", spot_, kPersistSwatchDataImpl}});
    cases.push_back({"a negative swatch kind", swatchField(spot_, 0, 0xFFFFFFFF), {"record.value", spot_, kPersistSwatchDataImpl}});
    // The base named here is a real swatch, so only the kind makes it wrong: a base belongs to
    // tints alone.
    cases.push_back({"a base on a spot colour", swatchField(spot_, 1, lab_.Get()), {"record.value", spot_, kPersistSwatchDataImpl}});
    // A missing base shows within the record and is a bad value. A base that names the wrong
    // object, or none, as in the cases further down, shows only against the other objects and has
    // its own code.
    cases.push_back({"a tint without base", swatchField(tint_, 1, 0), {"record.value", tint_, kPersistSwatchDataImpl}});
    cases.push_back({"a tint over 100", swatchTint(tint_, 100.5), {"record.value", tint_, kPersistSwatchDataImpl}});
    cases.push_back({"a negative tint", swatchTint(tint_, -1), {"record.value", tint_, kPersistSwatchDataImpl}});
    cases.push_back({"a tint that is not finite", swatchTint(tint_, nan), {"record.value", tint_, kPersistSwatchDataImpl}});
    cases.push_back({"a tint of a language", swatchField(tint_, 1, english.Get()), {"resource.tint-base", tint_, kPersistSwatchDataImpl}});
    cases.push_back({"a tint of nothing there", swatchField(tint_, 1, 9999), {"resource.tint-base", tint_, kPersistSwatchDataImpl}});
    // The first tint now rests on the second, which rests on the first. Each link is a proper
    // swatch, so the fault shows only by following the chain.
    cases.push_back({"tints in a ring", swatchField(tint_, 1, tintOfTint_.Get()), {"resource.tint-cycle", tint_, kPersistSwatchDataImpl}});
    cases.push_back({"a tint of itself", swatchField(tint_, 1, tint_.Get()), {"resource.tint-cycle", tint_, kPersistSwatchDataImpl}});
    // The first entry of a list stands at 4, after the count, and the second at 8. The root
    // exists, so the refusal rests on its class.
    cases.push_back({"a swatch list naming the root", setU32(ws, kPersistSwatchListImpl, 4, db_->GetRootUID().Get()), {"resource.list-class", ws, kPersistSwatchListImpl}});
    // Copies the first entry over the second, read from the undamaged file, so both name a valid
    // swatch and only the repetition is wrong.
    cases.push_back({"a swatch listed twice", setU32(ws, kPersistSwatchListImpl, 8, dfb::GetU32(parsed->Find(ws.Get())->images[kPersistSwatchListImpl.Get()], 4)), {"resource.list-twice", ws, kPersistSwatchListImpl}});
    cases.push_back({"a face count past the bytes", setU32(small_, kPersistFontFamilyImpl, 12, huge), {"record.unreadable", small_, kPersistFontFamilyImpl}});
    cases.push_back({"a negative face type", setU32(small_, kPersistFontFamilyImpl, 56, 0xFFFFFFFF), {"record.value", small_, kPersistFontFamilyImpl}});
    cases.push_back({"a negative design class", setU32(small_, kPersistFontFamilyImpl, 60, 0x80000000), {"record.value", small_, kPersistFontFamilyImpl}});
    // One special follows at 68 and ends the record, so a count of 2 asks for one more than there
    // is.
    cases.push_back({"a special count past the bytes", setU32(small_, kPersistFontFamilyImpl, 64, 2), {"record.unreadable", small_, kPersistFontFamilyImpl}});
    cases.push_back({"a style name past the bytes", setU32(small_, kPersistFontFamilyImpl, 16, 1000), {"record.unreadable", small_, kPersistFontFamilyImpl}});
    cases.push_back({"a font list naming a swatch", setU32(ws, kPersistDocFontListImpl, 4, spot_.Get()), {"resource.list-class", ws, kPersistDocFontListImpl}});
    cases.push_back({"a language list naming a family", setU32(ws, kPersistLanguageListImpl, 4, zeta.Get()), {"resource.list-class", ws, kPersistLanguageListImpl}});
    cases.push_back({"a stroke table naming a swatch", setU32(ws, kPersistStrokeStyleTableImpl, 4, spot_.Get()), {"resource.list-class", ws, kPersistStrokeStyleTableImpl}});
    cases.push_back({"a stroke style listed twice", setU32(ws, kPersistStrokeStyleTableImpl, 8, dfb::GetU32(parsed->Find(ws.Get())->images[kPersistStrokeStyleTableImpl.Get()], 4)), {"resource.list-twice", ws, kPersistStrokeStyleTableImpl}});
    // "Dash 2-1" has 8 units and ends at 4 + 16 = 20; one byte follows, then the count at 21 and
    // the two lengths at 25 and 33.
    cases.push_back({"a pattern that is not finite", setReal(dashes_, kPersistStrokeStyleInfoImpl, 25, nan), {"record.value", dashes_, kPersistStrokeStyleInfoImpl}});
    cases.push_back({"a negative pattern length", setReal(dashes_, kPersistStrokeStyleInfoImpl, 33, -1), {"record.value", dashes_, kPersistStrokeStyleInfoImpl}});
    // Three lengths would take 24 bytes where 16 are left.
    cases.push_back({"a pattern count past the bytes", setU32(dashes_, kPersistStrokeStyleInfoImpl, 21, 3), {"record.unreadable", dashes_, kPersistStrokeStyleInfoImpl}});

    ExpectEachDamageRefused(*parsed, cases);
    // Only the document of the fixture is still open, so a refused file leaves no half-opened
    // document in the session.
    EXPECT_EQ(host().GetSession().Documents().size(), 1u);
}

TEST_F(TextResourceFileTest, ADocumentWithoutTheseRecordsOpensWithEmptyLists) {
    // As a host without fonts, swatches, strokes or languages would have saved it.
    std::optional<dfb::File> parsed = dfb::Parse(ReadFile(Save("plain.vcd")));
    ASSERT_TRUE(parsed);
    dfb::File bare;
    bare.version = parsed->version;
    bare.root = parsed->root;
    bare.nextUID = parsed->nextUID;
    for (const dfb::Object& o : parsed->objects) {
        // Keeps the objects up to the workspace and drops the swatches, styles, families and
        // languages made after it. Stopping at the first higher UID relies on the objects standing
        // in rising order.
        if (o.uid > Workspace().GetUID().Get()) break;
        dfb::Object kept = o;
        // The four lists must go together with the objects they name; left in place, they would
        // point at objects that are no longer in the file.
        for (ImplementationID impl : {kPersistSwatchListImpl, kPersistDocFontListImpl, kPersistLanguageListImpl,
                                      kPersistStrokeStyleTableImpl})
            kept.images.erase(impl.Get());
        bare.objects.push_back(kept);
    }
    const std::filesystem::path file = Sandbox() / "bare.vcd";
    WriteFile(file, dfb::Write(bare));
    ErrorCode error = kFailure;
    IDataBase* opened = OpenDocument(file, &error);
    ASSERT_EQ(error, kSuccess);
    ASSERT_NE(opened, nullptr);
    InterfacePtr<IDocument> doc(opened, opened->GetRootUID());
    // Opening does not add the built-in resources that a new document starts with; a missing
    // record simply reads as an empty list.
    EXPECT_NE(DumpDocument(opened).find("workspace 2 swatches={} strokes={} languages={} fonts={}"), std::string::npos)
        << DumpDocument(opened);
    InterfacePtr<ISwatchUtils> utils(static_cast<ISwatchUtils*>(UtilsBoss::QueryUtils(ISwatchUtils::kIID)));
    // With no swatches there is no black to find, and the lookup answers with the invalid UID.
    EXPECT_EQ(utils->GetBlackSwatchUID(opened), kInvalidUID);
}

}  // namespace
