// The swatch utility: the built-in swatches both ways, swatches by name, process and spot
// colours made once (and undone), tints, values out of range and names from users' data.
#include "host/resources/swatch_utils.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/session.h"
#include "host/resources/swatch_list.h"
#include "host/testing/command_recorder.h"
#include "host/testing/host_fixture.h"

namespace {

// Drives ISwatchUtils against a new document and checks both the UID it returns and what ends up
// in the workspace's swatch list. SetUp makes the document and fetches the utility. The tests then
// ask for swatches through Cmyk or direct calls, and look at the result through NameOf, Nth, Count
// and the swatch's own ISwatchData and IColorData. The recurring claim is that a request first
// looks for a swatch by name, and makes one only when none is found. A refused request returns
// kInvalidUID and leaves the count as it was.
class SwatchUtilsTest : public HostFixture {
protected:
    // Every host object goes before the host quits.
    void TearDown() override {
        utils_ = nullptr;
        HostFixture::TearDown();
    }
    // The ASSERT at the end is fatal, and a fatal failure in SetUp keeps googletest from running
    // the test body, so no test has to check utils_ for null itself. TearDown still runs then.
    void SetUp() override {
        HostFixture::SetUp();
        doc_ = NewDocument();
        utils_ = InterfacePtr<ISwatchUtils>(static_cast<ISwatchUtils*>(UtilsBoss::QueryUtils(ISwatchUtils::kIID)));
        ASSERT_TRUE(utils_);
    }
    UIDRef Workspace() const {
        InterfacePtr<IDocument> doc(doc_, doc_->GetRootUID());
        return doc->GetDocWorkSpace();
    }
    // The process and spot calls take the workspace as an object, not a database, so this decides
    // whose swatch list a new swatch joins: here the document's, not the session's.
    InterfacePtr<IPMUnknown> WorkspaceObject() const { return InterfacePtr<IPMUnknown>(Workspace(), kIID_IUNKNOWN); }
    int32_t Count() const {
        InterfacePtr<ISwatchList> list(Workspace());
        return list->GetSwatchCount();
    }
    UID Nth(int32_t n) const {
        InterfacePtr<ISwatchList> list(Workspace());
        return list->GetNthSwatchUID(n);
    }
    std::string NameOf(UID swatch) { return utils_->GetSwatchName(doc_, swatch).GetUTF8String(); }
    // The components go in as addresses of this function's own parameters, which live just long
    // enough for the call. They run from 0 to 1, so 0.15 means 15 percent. An empty name lets the
    // utility name the swatch by its values.
    UID Cmyk(const char* name, double c, double m, double y, double k, bool spot = false) {
        return spot ? utils_->GetSpotCMYKSwatch(WorkspaceObject(), PMString(name), &c, &m, &y, &k, PMString())
                    : utils_->GetProcessCMYKSwatch(WorkspaceObject(), PMString(name), &c, &m, &y, &k, PMString());
    }

    IDataBase* doc_ = nullptr;
    InterfacePtr<ISwatchUtils> utils_;
};

TEST_F(SwatchUtilsTest, TheBuiltInSwatchesAndTheirNames) {
    // The document and the session workspace each have their own list, and both must start with
    // None, Paper, Black and Registration at indexes 0 to 3.
    for (IDataBase* db : {doc_, GetSessionDataBase()}) {
        InterfacePtr<ISwatchList> list(db == doc_ ? Workspace() : GetSessionWorkspaceRef());
        EXPECT_EQ(utils_->GetNoneSwatchUID(db), list->GetNthSwatchUID(0));
        EXPECT_EQ(utils_->GetPaperSwatchUID(db), list->GetNthSwatchUID(1));
        EXPECT_EQ(utils_->GetBlackSwatchUID(db), list->GetNthSwatchUID(2));
        EXPECT_EQ(utils_->GetRegistrationSwatchUID(db), list->GetNthSwatchUID(3));
        EXPECT_EQ(utils_->GetSwatchName(db, utils_->GetRegistrationSwatchUID(db)).GetUTF8String(), "Registration");
    }
    EXPECT_EQ(utils_->GetNoneSwatchUID(nullptr), kInvalidUID);
    // Every built-in name finds its swatch and gives it back.
    const char* const names[] = {"None", "Paper", "Black", "Registration", "C=100 M=0 Y=0 K=0", "C=0 M=100 Y=0 K=0",
                                 "C=0 M=0 Y=100 K=0", "C=15 M=100 Y=100 K=0", "C=75 M=5 Y=100 K=0",
                                 "C=100 M=90 Y=10 K=0"};
    // The index serves both arrays, so names must follow the order of the swatch list and have an
    // entry for every index below kBuiltInSwatchCount.
    for (int32_t i = 0; i < kBuiltInSwatchCount; ++i) {
        SCOPED_TRACE(names[i]);
        UID found;
        EXPECT_TRUE(utils_->FindSwatch(&found, PMString(names[i]), doc_));
        EXPECT_EQ(found, Nth(i));
        EXPECT_EQ(NameOf(found), names[i]);
        // A swatch name is data, so even a built-in one comes back marked as not translatable.
        EXPECT_FALSE(utils_->GetSwatchName(doc_, found).IsTranslatable());
    }
    EXPECT_EQ(NameOf(kInvalidUID), "");
    EXPECT_EQ(NameOf(doc_->GetRootUID()), "");  // no swatch
}

TEST_F(SwatchUtilsTest, NamesFromUsersDataFindNothing) {
    // The last two show that the match is exact: they differ from the built-in "C=15 M=100 Y=100
    // K=0" only by lower case and by one trailing space. The others are empty, blank, a lone
    // surrogate, a private use character and a very long text, none of which may upset the lookup.
    const std::u16string names[] = {u"", u"   ", u"-", u"\xD800", u"\uE00B", std::u16string(10000, u'C'),
                                    u"c=15 m=100 y=100 k=0", u"C=15 M=100 Y=100 K=0 "};
    for (const std::u16string& units : names) {
        // The braces matter: with round brackets this line would declare a function taking a
        // parameter called units.
        PMString name{std::u16string_view(units)};
        name.SetTranslatable(false);
        // Starts from a UID other than kInvalidUID, so the check below proves that a failed search
        // writes its output and does not just leave it alone.
        UID found(77);
        EXPECT_FALSE(utils_->FindSwatch(&found, name, doc_));
        EXPECT_EQ(found, kInvalidUID);
    }
    // The output pointer may be null when the caller only wants to know whether the name exists. A
    // null database finds nothing, even for a built-in name.
    EXPECT_FALSE(utils_->FindSwatch(nullptr, PMString("Black"), nullptr));
    EXPECT_TRUE(utils_->FindSwatch(nullptr, PMString("Black"), doc_));
}

TEST_F(SwatchUtilsTest, AProcessColourIsMadeOnceNamedByItsValuesAndUndoRemovesIt) {
    // Values of a built-in swatch find it.
    EXPECT_EQ(Cmyk("", 0.15, 1, 1, 0), Nth(7));
    EXPECT_EQ(Count(), kBuiltInSwatchCount);

    // Recording starts after the built-in lookup above, so the list holds just what the two calls
    // with new values cause.
    CommandRecorder commands;
    const UID made = Cmyk("", 0.1, 0.2, 0.3, 0.4);
    ASSERT_NE(made, kInvalidUID);
    EXPECT_EQ(NameOf(made), "C=10 M=20 Y=30 K=40");
    // The second call builds the same name, "C=10 M=20 Y=30 K=40", finds the swatch of the first
    // call and runs no command. That is why a single create command is expected below.
    EXPECT_EQ(Cmyk("", 0.1, 0.2, 0.3, 0.4), made);
    EXPECT_EQ(Count(), kBuiltInSwatchCount + 1);
    EXPECT_EQ(commands.Classes(), std::vector<ClassID>{kCreateColorSwatchCmdBoss});
    EXPECT_EQ(commands.Commands()[0].undoability, ICommand::kRegularUndo);
    InterfacePtr<ISwatchData> data(doc_, made);
    InterfacePtr<IColorData> color(doc_, made);
    EXPECT_EQ(data->GetKind(), kProcessSwatch);
    EXPECT_EQ(color->GetColorSpace(), kPMCsCalCMYK);
    // The extra brackets keep the commas of the braced list from being read as further macro
    // arguments.
    EXPECT_EQ(color->GetColorComponents(), (std::vector<double>{0.1, 0.2, 0.3, 0.4}));

    EXPECT_EQ(UndoNames(doc_).size(), 1u);
    // Undo must take back both the list entry and the object itself: the count drops, the UID is
    // no longer valid, and the name is not found any more.
    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_EQ(Count(), kBuiltInSwatchCount);
    EXPECT_FALSE(doc_->IsValidUID(made));
    UID found;
    EXPECT_FALSE(utils_->FindSwatch(&found, PMString("C=10 M=20 Y=30 K=40"), doc_));
}

TEST_F(SwatchUtilsTest, ANamedSwatchAnswersAsItIs) {
    const double r = 1, g = 0.5, b = 0;
    // Sets up the swatch that the later calls must run into: a spot colour in RGB, named by the
    // caller and not by its values.
    const UID brand = utils_->GetSpotRGBSwatch(WorkspaceObject(), PMString("Brand"), &r, &g, &b, PMString());
    ASSERT_NE(brand, kInvalidUID);
    InterfacePtr<ISwatchData> data(doc_, brand);
    EXPECT_EQ(data->GetKind(), kSpotSwatch);
    // The same name with other values, as process or spot, in any model, is that swatch.
    EXPECT_EQ(Cmyk("Brand", 0, 0, 0, 1), brand);
    const double l = 50, a = 0, bb = 0;
    EXPECT_EQ(utils_->GetProcessLabSwatch(WorkspaceObject(), PMString("Brand"), &l, &a, &bb, PMString()), brand);
    InterfacePtr<IColorData> color(doc_, brand);
    // Still RGB after the CMYK and Lab requests, so a hit by name leaves the swatch's colour
    // alone. A caller who passes a name already in use gets that swatch's values, not the ones
    // passed.
    EXPECT_EQ(color->GetColorSpace(), kPMCsCalRGB);
    EXPECT_EQ(Count(), kBuiltInSwatchCount + 1);
    // A built-in name too.
    EXPECT_EQ(Cmyk("Black", 1, 1, 1, 1), utils_->GetBlackSwatchUID(doc_));
}

TEST_F(SwatchUtilsTest, EveryModelAndKindWithItsValueName) {
    struct Case {
        int op;  // 18-20 process, 22-24 spot
        std::vector<double> values;
        const char* name;
        SwatchKind kind;
        int32_t space;
    };
    // The names show the scale of each model: CMYK components are multiplied by 100 (0.5 gives
    // "C=50"), RGB components by 255 (1 gives "R=255"), and Lab values are written as they are. No
    // case repeats a built-in swatch or another case, because the swatches pile up in one document
    // and a repeated name would find the earlier one.
    const Case cases[] = {
        {18, {0, 1, 1, 0}, "C=0 M=100 Y=100 K=0", kProcessSwatch, kPMCsCalCMYK},
        {19, {1, 0, 0}, "R=255 G=0 B=0", kProcessSwatch, kPMCsCalRGB},
        {20, {50, 0, 0}, "L=50 a=0 b=0", kProcessSwatch, kPMCsLab},
        {22, {0.5, 0.5, 0, 0}, "C=50 M=50 Y=0 K=0", kSpotSwatch, kPMCsCalCMYK},
        {23, {0, 0, 1}, "R=0 G=0 B=255", kSpotSwatch, kPMCsCalRGB},
        {24, {100, -128, 127}, "L=100 a=-128 b=127", kSpotSwatch, kPMCsLab},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // v[3] exists only for the CMYK cases, 18 and 22. The RGB and Lab cases hold three values,
        // so op and the length of values have to agree.
        const double* v = c.values.data();
        const InterfacePtr<IPMUnknown> ws = WorkspaceObject();
        UID made;
        switch (c.op) {
            case 18: made = utils_->GetProcessCMYKSwatch(ws, PMString(), &v[0], &v[1], &v[2], &v[3], PMString()); break;
            case 19: made = utils_->GetProcessRGBSwatch(ws, PMString(), &v[0], &v[1], &v[2], PMString()); break;
            case 20: made = utils_->GetProcessLabSwatch(ws, PMString(), &v[0], &v[1], &v[2], PMString()); break;
            case 22: made = utils_->GetSpotCMYKSwatch(ws, PMString(), &v[0], &v[1], &v[2], &v[3], PMString()); break;
            case 23: made = utils_->GetSpotRGBSwatch(ws, PMString(), &v[0], &v[1], &v[2], PMString()); break;
            default: made = utils_->GetSpotLabSwatch(ws, PMString(), &v[0], &v[1], &v[2], PMString()); break;
        }
        ASSERT_NE(made, kInvalidUID);
        EXPECT_EQ(NameOf(made), c.name);
        InterfacePtr<ISwatchData> data(doc_, made);
        InterfacePtr<IColorData> color(doc_, made);
        EXPECT_EQ(data->GetKind(), c.kind);
        EXPECT_EQ(color->GetColorSpace(), c.space);
        // The components are stored unrounded in the units they were given in; the scaling is for
        // the name only.
        EXPECT_EQ(color->GetColorComponents(), c.values);
    }
}

TEST_F(SwatchUtilsTest, ValuesOutOfRangeMakeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Cmyk("", 1.01, 0, 0, 0), kInvalidUID);
    EXPECT_EQ(Cmyk("", -0.01, 0, 0, 0), kInvalidUID);
    EXPECT_EQ(Cmyk("", 0, nan, 0, 0), kInvalidUID);
    // Giving a name does not spare the values from the check.
    EXPECT_EQ(Cmyk("Named", 0, 0, inf, 0), kInvalidUID);
    // One step outside each limit. 255 is refused because RGB components run from 0 to 1, like
    // CMYK. L ends at 100 and a starts at -128; the case with 100, -128 and 127 in the test above
    // shows that the ends themselves are accepted.
    const double ok = 0, big = 255, l = 101, a = -129;
    const InterfacePtr<IPMUnknown> ws = WorkspaceObject();
    EXPECT_EQ(utils_->GetProcessRGBSwatch(ws, PMString(), &big, &ok, &ok, PMString()), kInvalidUID);
    EXPECT_EQ(utils_->GetProcessLabSwatch(ws, PMString(), &l, &ok, &ok, PMString()), kInvalidUID);
    EXPECT_EQ(utils_->GetProcessLabSwatch(ws, PMString(), &ok, &a, &ok, PMString()), kInvalidUID);
    EXPECT_EQ(utils_->GetProcessRGBSwatch(ws, PMString(), nullptr, &ok, &ok, PMString()), kInvalidUID);
    EXPECT_EQ(utils_->GetProcessRGBSwatch(nullptr, PMString(), &ok, &ok, &ok, PMString()), kInvalidUID);
    EXPECT_EQ(Count(), kBuiltInSwatchCount);
    // A refusal shows only in the returned UID. The global error code stays clear, so a caller has
    // to compare the result with kInvalidUID.
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(SwatchUtilsTest, TintsAreNamedAfterTheirBaseAndMadeOnce) {
    // Index 7 is the built-in "C=15 M=100 Y=100 K=0", whose name the tints below extend.
    const UIDRef red(doc_, Nth(7));
    const UID half = utils_->GetTintSwatch(red, 50);
    ASSERT_NE(half, kInvalidUID);
    EXPECT_EQ(NameOf(half), "C=15 M=100 Y=100 K=0 50%");
    InterfacePtr<ISwatchData> data(doc_, half);
    EXPECT_EQ(data->GetKind(), kTintSwatch);
    EXPECT_EQ(data->GetTintBase(), red.GetUID());
    EXPECT_EQ(data->GetTint(), 50);
    InterfacePtr<IColorData> color(doc_, half);
    // The tint carries the full components of its base. The 50 percent is kept apart in GetTint
    // and is not multiplied in.
    EXPECT_EQ(color->GetColorComponents(), (std::vector<double>{0.15, 1, 1, 0}));
    EXPECT_EQ(utils_->GetTintSwatch(red, 50), half);
    EXPECT_EQ(utils_->GetTintSwatch(red, 49.6), half);  // a whole percent

    // Tints are rounded to a whole percent before the name is built: 33.4 becomes 33, just as 49.6
    // became 50 above and so found the existing swatch.
    const UID third = utils_->GetTintSwatch(red, 33.4);
    EXPECT_EQ(NameOf(third), "C=15 M=100 Y=100 K=0 33%");
    InterfacePtr<ISwatchData> thirdData(doc_, third);
    EXPECT_EQ(thirdData->GetTint(), 33);
    // A tint of a tint names its own base.
    const UID ofTint = utils_->GetTintSwatch(UIDRef(doc_, half), 10);
    EXPECT_EQ(NameOf(ofTint), "C=15 M=100 Y=100 K=0 50% 10%");
    EXPECT_NE(utils_->GetTintSwatch(UIDRef(doc_, Nth(1)), 0), kInvalidUID);  // paper, 0%
    // Taken after the tints that succeed, so the final comparison covers only the refused calls.
    const int32_t before = Count();

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(utils_->GetTintSwatch(UIDRef(doc_, Nth(0)), 50), kInvalidUID);  // None
    // 100.1 would round to 100, yet it is refused, so the range is checked on the value as given,
    // before rounding.
    EXPECT_EQ(utils_->GetTintSwatch(red, 100.1), kInvalidUID);
    EXPECT_EQ(utils_->GetTintSwatch(red, -1), kInvalidUID);
    EXPECT_EQ(utils_->GetTintSwatch(red, nan), kInvalidUID);
    EXPECT_EQ(utils_->GetTintSwatch(UIDRef(doc_, doc_->GetRootUID()), 50), kInvalidUID);
    EXPECT_EQ(utils_->GetTintSwatch(UIDRef(doc_, kInvalidUID), 50), kInvalidUID);
    EXPECT_EQ(utils_->GetTintSwatch(UIDRef(), 50), kInvalidUID);
    EXPECT_EQ(Count(), before);
}

TEST_F(SwatchUtilsTest, SwatchesMadeInASequenceJoinItsStep) {
    {
        // The inner block ends the sequence when this object is destroyed. The undo names are read
        // after that, once the step is complete.
        CmdUtils::SequenceContext sequence(PMString("Place Styled Text"));
        ASSERT_NE(Cmyk("", 0.2, 0.2, 0.2, 0.2), kInvalidUID);
        ASSERT_NE(utils_->GetTintSwatch(UIDRef(doc_, Nth(4)), 20), kInvalidUID);
    }
    EXPECT_EQ(UndoNames(doc_), std::vector<std::string>{"Place Styled Text"});
    EXPECT_EQ(Count(), kBuiltInSwatchCount + 2);
    // A single undo removes both the process colour and the tint, since neither made a step of its
    // own.
    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_EQ(Count(), kBuiltInSwatchCount);
}

}  // namespace
