// Graphic attributes on page items: the utility's reads and creations for every attribute,
// the apply command (not undoable, refusals that change nothing), attribute objects, the
// arrowheads, and the outline, file and check on open. With VC_UPDATE_GOLDEN=1 in the
// environment the saved document of the save-and-reopen test is written anew as the fuzz seed
// fuzz/corpus/document_file/graphics.vcd.
#include "host/layout/graphic_attributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/service.h"
#include "host/layout/layout_commands.h"
#include "host/layout/text_wrap.h"
#include "host/testing/document_file_bytes.h"
#include "host/testing/fuzz_seeds.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

namespace dfb = document_file_bytes;
using dfb::ReadFile;


// Finds real swatches and a real stroke style in the fixture's document, because attributes that
// refer to objects are refused unless the object exists and has a fitting class.
class GraphicAttributesTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        // The full database class is needed to list all UIDs and ask for their classes.
        auto* full = dynamic_cast<DataBase*>(db_);
        ObjectModel* model = GetObjectModelInstance();
        for (UID uid : full->UIDs()) {
            const ClassID cls = full->GetClass(uid);
            if (cls == kSwatchBoss && swatches_.size() < 3) swatches_.push_back(uid);
            // Any class derived from the stroke style boss will do. Its exact class is kept beside
            // the UID, because a stroke type attribute names both and is refused when they
            // disagree.
            if (model->IsDerivedFrom(cls, kStrokeStyleBoss) && !strokeStyle_) {
                strokeStyle_ = uid;
                strokeClass_ = cls;
            }
        }
        // The tests index the first three swatches directly, so setup stops here if the document
        // has fewer.
        ASSERT_EQ(swatches_.size(), 3u);
        ASSERT_TRUE(strokeStyle_);
        utils_ = Utils<IGraphicAttributeUtils>();
        ASSERT_TRUE(utils_);
    }
    // Host objects go before the host does.
    void TearDown() override {
        utils_.reset();
        LayoutFixture::TearDown();
    }

    InterfacePtr<IGraphicAttributes> Attrs(UID uid) const { return Get<IGraphicAttributes>(uid); }

    // Runs the command with attribute objects; clears the error it leaves.
    ErrorCode ApplyObjects(const UIDList& items, const std::vector<IPMUnknown*>& attrs) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kApplyGraphicAttrCmdBoss));
        InterfacePtr<IGraphicAttrList> list(cmd, IGraphicAttrList::kIID);
        cmd->SetItemList(items);
        for (IPMUnknown* a : attrs) {
            list->AddAttribute(a);
            // Gives up the reference that came with the pointer, once the list has been handed the
            // attribute. Callers must not use these pointers after the call unless they hold
            // another reference.
            if (a != nullptr) a->Release();
        }
        return ProcessCommand(cmd);
    }

    // Three different swatches let the stroke, fill and gap colours be told apart when they are
    // read back.
    std::vector<UID> swatches_;
    UID strokeStyle_;
    // The exact class of strokeStyle_, not the base class it was found by.
    ClassID strokeClass_;
    InterfacePtr<IGraphicAttributeUtils> utils_;
};

TEST_F(GraphicAttributesTest, ANewItemHasNoAttributesAndEveryReadFails) {
    InterfacePtr<IGraphicAttributes> attrs = Attrs(f_.unassignedFrame);
    ASSERT_TRUE(attrs);
    EXPECT_TRUE(attrs->GetAttributeIDs().empty());
    // Each output starts at 7 or true, so a getter that writes before it fails is caught further
    // down.
    double real = 7;
    int32_t integer = 7;
    UID uid(7);
    ClassID cls(7);
    bool flag = true;
    GraphicStrokeType type{ClassID(7), UID(7)};
    // An attribute that was never set is a failure and not a default value, so callers have to
    // supply their own defaults.
    EXPECT_EQ(utils_->GetStrokeWeight(attrs, &real), kFailure);
    EXPECT_EQ(utils_->GetStrokeWeightValue(attrs, &real), kFailure);
    EXPECT_EQ(utils_->GetCornerRadius(attrs, &real), kFailure);
    EXPECT_EQ(utils_->GetEndCap(attrs, &integer), kFailure);
    EXPECT_EQ(utils_->GetStrokeType(attrs, &type), kFailure);
    EXPECT_EQ(utils_->GetLineStart(attrs, &cls), kFailure);
    EXPECT_EQ(utils_->GetLineEnd(attrs, &cls), kFailure);
    EXPECT_EQ(utils_->GetCornerEffect(attrs, &cls), kFailure);
    EXPECT_EQ(utils_->GetStrokeColor(attrs, &uid), kFailure);
    EXPECT_EQ(utils_->GetFillColor(attrs, &uid), kFailure);
    EXPECT_EQ(utils_->GetFillTint(attrs, &real), kFailure);
    EXPECT_EQ(utils_->GetStrokeTint(attrs, &real), kFailure);
    EXPECT_EQ(utils_->GetGraphicFlag(attrs, &flag), kFailure);
    EXPECT_EQ(utils_->GetGapColor(attrs, &uid), kFailure);
    EXPECT_EQ(utils_->GetGapTint(attrs, &real), kFailure);
    EXPECT_EQ(utils_->GetStrokeAlignment(attrs, &integer), kFailure);
    // A null interface fails in the same way as a missing attribute.
    EXPECT_EQ(utils_->GetStrokeWeight(nullptr, &real), kFailure);
    // The out values are left alone.
    EXPECT_EQ(real, 7);
    EXPECT_EQ(integer, 7);
    EXPECT_EQ(uid, UID(7));
    EXPECT_TRUE(flag);
    // There is no attribute object for an absent entry, so code that queries one has to check for
    // null.
    EXPECT_EQ(attrs->QueryAttribute(kStrokeWeightAttr, IGraphicAttrValue::kIID), nullptr);
}

TEST_F(GraphicAttributesTest, EveryAttributeMadeByTheUtilityReadsBackAfterTheCommand) {
    // Two items show that one command writes the same attributes to each item in its list.
    const UIDList items = List({f_.unassignedFrame, f_.imageFrame});
    // Every entry holds a reference of its own, which ApplyObjects releases. The values include
    // accepted edges: a tint of -1, a tint of 100, and class 0 for a line end.
    std::vector<IPMUnknown*> attrs = {
        utils_->CreateStrokeWeightAttr(2.5),
        utils_->CreateCornerRadiusAttr(6),
        utils_->CreateEndCapAttr(2),
        utils_->CreateStrokeTypeAttr({strokeClass_, strokeStyle_}),
        utils_->CreateLineStartAttr(kTriangleArrowHeadBoss),
        utils_->CreateLineEndAttr(ClassID(0)),
        utils_->CreateCornerEffectAttr(1, kCornerEffectBBoss),
        utils_->CreateCornerEffectAttr(4, kCornerEffectCBoss),
        utils_->CreateStrokeColorAttr(swatches_[0]),
        utils_->CreateFillColorAttr(swatches_[1]),
        utils_->CreateFillTintAttr(40),
        utils_->CreateStrokeTintAttr(-1),
        utils_->CreateGraphicFlagAttr(true),
        utils_->CreateGapColorAttr(swatches_[2]),
        utils_->CreateGapTintAttr(100),
        utils_->CreateStrokeAlignmentAttr(1),
    };
    // Corners are numbered from 1 to 4, so 0 and 5 produce no object at all.
    EXPECT_EQ(utils_->CreateCornerEffectAttr(0, kCornerEffectABoss), nullptr);
    EXPECT_EQ(utils_->CreateCornerEffectAttr(5, kCornerEffectABoss), nullptr);
    // Checked before use, since ApplyObjects passes a null on to the list and the cause would then
    // be harder to find.
    for (IPMUnknown* a : attrs) ASSERT_NE(a, nullptr);
    ASSERT_EQ(ApplyObjects(items, attrs), kSuccess);

    for (UID item : {f_.unassignedFrame, f_.imageFrame}) {
        SCOPED_TRACE(item.Get());
        InterfacePtr<IGraphicAttributes> a = Attrs(item);
        double real = 0;
        int32_t integer = 0;
        UID uid;
        ClassID cls;
        bool flag = false;
        GraphicStrokeType type;
        ASSERT_EQ(utils_->GetStrokeWeight(a, &real), kSuccess);
        EXPECT_EQ(real, 2.5);
        // Both weight getters must agree when the weight is set on the item.
        ASSERT_EQ(utils_->GetStrokeWeightValue(a, &real), kSuccess);
        EXPECT_EQ(real, 2.5);
        ASSERT_EQ(utils_->GetCornerRadius(a, &real), kSuccess);
        EXPECT_EQ(real, 6);
        ASSERT_EQ(utils_->GetEndCap(a, &integer), kSuccess);
        EXPECT_EQ(integer, 2);
        ASSERT_EQ(utils_->GetStrokeType(a, &type), kSuccess);
        EXPECT_EQ(type.styleClass, strokeClass_);
        EXPECT_EQ(type.style, strokeStyle_);
        ASSERT_EQ(utils_->GetLineStart(a, &cls), kSuccess);
        EXPECT_EQ(cls, kTriangleArrowHeadBoss);
        ASSERT_EQ(utils_->GetLineEnd(a, &cls), kSuccess);
        EXPECT_EQ(cls, ClassID(0));
        // This getter reads corner 1, which is why it gives the B effect and not the C effect that
        // was set on corner 4.
        ASSERT_EQ(utils_->GetCornerEffect(a, &cls), kSuccess);
        EXPECT_EQ(cls, kCornerEffectBBoss);
        ASSERT_EQ(utils_->GetStrokeColor(a, &uid), kSuccess);
        EXPECT_EQ(uid, swatches_[0]);
        ASSERT_EQ(utils_->GetFillColor(a, &uid), kSuccess);
        EXPECT_EQ(uid, swatches_[1]);
        ASSERT_EQ(utils_->GetFillTint(a, &real), kSuccess);
        EXPECT_EQ(real, 40);
        ASSERT_EQ(utils_->GetStrokeTint(a, &real), kSuccess);
        EXPECT_EQ(real, -1);
        ASSERT_EQ(utils_->GetGraphicFlag(a, &flag), kSuccess);
        EXPECT_TRUE(flag);
        ASSERT_EQ(utils_->GetGapColor(a, &uid), kSuccess);
        EXPECT_EQ(uid, swatches_[2]);
        ASSERT_EQ(utils_->GetGapTint(a, &real), kSuccess);
        EXPECT_EQ(real, 100);
        ASSERT_EQ(utils_->GetStrokeAlignment(a, &integer), kSuccess);
        EXPECT_EQ(integer, 1);
        GraphicAttrValue corner4;
        // The other corners are read through the general getter by attribute ID. A class travels
        // as a plain integer in the value's first field.
        ASSERT_EQ(utils_->GetAttribute(a, kCornerEffect4Attr, &corner4), kSuccess);
        EXPECT_EQ(corner4.first, static_cast<int32_t>(kCornerEffectCBoss.Get()));
        // Setting corners 1 and 4 must not fill in the ones between them.
        EXPECT_FALSE(a->HasAttribute(kCornerEffect2Attr));
        // Interface 28177 op 3 of the stroke alignment's attribute object.
        InterfacePtr<IGraphicAttrValue> align(
            static_cast<IGraphicAttrValue*>(a->QueryAttribute(kStrokeAlignmentAttr, IGraphicAttrValue::kIID)));
        ASSERT_TRUE(align);
        EXPECT_EQ(align->GetInt32Value(), 1);
        EXPECT_EQ(align->GetAttributeID(), kStrokeAlignmentAttr);
    }
    const std::string dump = Dump();
    // The dump does not follow the order of creation: the stroke colour is printed ahead of the
    // weight, although the weight was created first.
    EXPECT_NE(dump.find("attrs={strokecolour=" + std::to_string(swatches_[0].Get()) + ",strokeweight=2.500,"),
              std::string::npos)
        << dump;
    // A line end of class 0 is printed as an entry, because an attribute set to nothing differs
    // from one that was never set.
    EXPECT_NE(dump.find("linestart=0xF0000905,lineend=0,flag=1,"), std::string::npos) << dump;
}

TEST_F(GraphicAttributesTest, ALaterAttributeOfOneIDWinsAndEqualValuesCompareEqual) {
    // Both weights travel in one command. The list is applied in order, so the 3 replaces the 1
    // and the item keeps a single weight.
    ASSERT_EQ(ApplyObjects(List({f_.unassignedFrame}),
                           {utils_->CreateStrokeWeightAttr(1), utils_->CreateStrokeWeightAttr(3)}),
              kSuccess);
    double weight = 0;
    ASSERT_EQ(utils_->GetStrokeWeight(Attrs(f_.unassignedFrame), &weight), kSuccess);
    EXPECT_EQ(weight, 3);

    InterfacePtr<IGraphicAttrComparison> a(
        static_cast<IGraphicAttrComparison*>(Attrs(f_.unassignedFrame)->QueryAttribute(kStrokeWeightAttr,
                                                                                        IGraphicAttrComparison::kIID)));
    ASSERT_TRUE(a);
    // Differs from 3 by 1e-10, which is close enough to count as equal. A difference of 0.5 is
    // not.
    InterfacePtr<IPMUnknown> near(utils_->CreateStrokeWeightAttr(3 + 1e-10));
    InterfacePtr<IPMUnknown> other(utils_->CreateStrokeWeightAttr(3.5));
    InterfacePtr<IPMUnknown> tint(utils_->CreateStrokeTintAttr(3));
    EXPECT_TRUE(a->IsEqual(near));
    EXPECT_FALSE(a->IsEqual(other));
    EXPECT_FALSE(a->IsEqual(tint));  // another attribute of the same value
    EXPECT_FALSE(a->IsEqual(nullptr));
}

TEST_F(GraphicAttributesTest, TheCommandIsNotUndoableAndJoinsTheStepAroundIt) {
    const std::string before = Dump();
    // The rename inside the sequence supplies an undoable command, so the attribute change has a
    // step to belong to.
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(LayoutCmds::SetName(List({f_.unassignedFrame}), PMString("named")), kSuccess);
    ASSERT_EQ(GraphicAttrCmds::Apply(List({f_.unassignedFrame}), {{kFillTintAttr, GraphicAttrValue::Real(20)}}),
              kSuccess);
    ASSERT_EQ(CmdUtils::EndCommandSequence(seq), kSuccess);
    // Two commands ran but only one step may appear, since the attribute command adds none of its
    // own.
    ASSERT_EQ(UndoNames(db_).size(), 1u);
    const std::string after = Dump();
    EXPECT_NE(after.find("attrs={filltint=20.000}"), std::string::npos);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
    // Redo has to bring back the tint as well as the name, or joining the step would lose the
    // change for good.
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Dump(), after);

    // Alone, it joins the document's last step; made undoable (as fitting options are), it is
    // a step of its own.
    ASSERT_EQ(GraphicAttrCmds::Apply(List({f_.unassignedFrame}), {{kFillTintAttr, GraphicAttrValue::Real(30)}}),
              kSuccess);
    // The count stays at 1 because the new tint of 30 was absorbed into the existing step.
    EXPECT_EQ(UndoNames(db_).size(), 1u);
    ASSERT_EQ(GraphicAttrCmds::Apply(List({f_.unassignedFrame}), {{kFillTintAttr, GraphicAttrValue::Real(35)}}, true),
              kSuccess);
    EXPECT_EQ(UndoNames(db_).size(), 2u);
    ASSERT_EQ(Undo(db_), kSuccess);
    double tint = 0;
    ASSERT_EQ(utils_->GetFillTint(Attrs(f_.unassignedFrame), &tint), kSuccess);
    // Only the undoable change to 35 is taken back. The 30 stays, since it belongs to the step
    // before.
    EXPECT_EQ(tint, 30);
}

TEST_F(GraphicAttributesTest, ValuesThatDoNotFitAreRefusedWithNothingChanged) {
    DocumentBuilder b(db_);
    // The lock is part of the state that the refusals are compared with, so it is set before the
    // dump.
    b.SetLocked(f_.pasteboardFrame, true);
    // Gives the item an attribute beforehand, so a refused command that drops or replaces existing
    // values would show in the dump.
    ASSERT_EQ(GraphicAttrCmds::Apply(List({f_.unassignedFrame}), {{kFillTintAttr, GraphicAttrValue::Real(20)}}),
              kSuccess);
    const std::string before = Dump();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // References to objects are stored as integers in the attribute value, so a UID has to be
    // narrowed first.
    const auto swatch = [&](UID u) { return GraphicAttrValue::Int(static_cast<int32_t>(u.Get())); };
    struct Case {
        const char* what;
        ClassID id;
        GraphicAttrValue value;
    };
    // Each row has one value the attribute cannot take. The stroke style row picks whichever of
    // two classes is not the style's own, so the mismatch holds for any style found in setup. In
    // the last row the integer 1 would be a valid end cap, and the stray real part of 0.5 is what
    // gets it refused.
    const Case cases[] = {
        {"an infinite weight", kStrokeWeightAttr, GraphicAttrValue::Real(inf)},
        {"a NaN weight", kStrokeWeightAttr, GraphicAttrValue::Real(nan)},
        {"a negative weight", kStrokeWeightAttr, GraphicAttrValue::Real(-1)},
        {"a tint of 150", kFillTintAttr, GraphicAttrValue::Real(150)},
        {"a tint of -2", kStrokeTintAttr, GraphicAttrValue::Real(-2)},
        {"a NaN tint", kGapTintAttr, GraphicAttrValue::Real(nan)},
        {"end cap 3", kEndCapAttr, GraphicAttrValue::Int(3)},
        {"alignment -1", kStrokeAlignmentAttr, GraphicAttrValue::Int(-1)},
        {"fitting 4", kFittingAttr, GraphicAttrValue::Int(4)},
        {"reference point 9", kFittingReferencePointAttr, GraphicAttrValue::Int(9)},
        {"a flag of 2", kGraphicFlagAttr, GraphicAttrValue::Int(2)},
        {"an infinite crop", kCropLeftAttr, GraphicAttrValue::Real(-inf)},
        {"a page as colour", kFillColorAttr, swatch(f_.page1)},
        {"no colour", kStrokeColorAttr, GraphicAttrValue::Int(0)},
        {"a missing colour", kGapColorAttr, GraphicAttrValue::Int(99999)},
        {"a stroke style of another class", kStrokeTypeAttr,
         GraphicAttrValue::Pair(kStripedStrokeStyleBoss.Get() == strokeClass_.Get() ? kSolidStrokeStyleBoss.Get()
                                                                                      : kStripedStrokeStyleBoss.Get(),
                                strokeStyle_.Get())},
        {"a swatch as stroke style", kStrokeTypeAttr, GraphicAttrValue::Pair(strokeClass_.Get(), swatches_[0].Get())},
        {"a class that is no arrowhead", kLineStartAttr, GraphicAttrValue::Int(static_cast<int32_t>(kSwatchBoss.Get()))},
        {"an unknown corner effect", kCornerEffect2Attr, GraphicAttrValue::Int(23063)},
        {"a real in an integer attribute", kEndCapAttr, GraphicAttrValue{0.5, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good weight goes ahead of the bad value. It must not stick, so a refusal covers the
        // whole list and not only the entry at fault.
        EXPECT_EQ(Taken(GraphicAttrCmds::Apply(List({f_.unassignedFrame}),
                                               {{kStrokeWeightAttr, GraphicAttrValue::Real(1)}, {c.id, c.value}})),
                  kFailure);
        EXPECT_EQ(Dump(), before);
    }
    // Unknown IDs, bad items and empty lists.
    EXPECT_EQ(utils_->CreateAttribute(ClassID(28290), GraphicAttrValue::Int(0)), nullptr);
    // A command without attributes fails instead of succeeding with nothing done.
    EXPECT_EQ(ApplyObjects(List({f_.unassignedFrame}), {}), kFailure);
    EXPECT_EQ(ApplyObjects(List({f_.pasteboardFrame}), {utils_->CreateStrokeWeightAttr(1)}), kFailure);
    EXPECT_EQ(ApplyObjects(List({f_.backFrame}), {utils_->CreateStrokeWeightAttr(1)}), kFailure);
    // One missing item refuses the command for the good item too, so a selection is never changed
    // in part.
    EXPECT_EQ(ApplyObjects(List({f_.unassignedFrame, UID(99999)}), {utils_->CreateStrokeWeightAttr(1)}), kFailure);
    EXPECT_EQ(ApplyObjects(List({f_.page1}), {utils_->CreateStrokeWeightAttr(1)}), kFailure);
    InterfacePtr<IPMUnknown> notAnAttribute(CmdUtils::CreateCommand(kSetLockCmdBoss));
    // ApplyObjects releases one reference and the smart pointer releases another at the end of the
    // scope, so a second one is needed here.
    notAnAttribute->AddRef();
    EXPECT_EQ(ApplyObjects(List({f_.unassignedFrame}), {notAnAttribute.get()}), kFailure);
    EXPECT_EQ(Dump(), before);
}

TEST_F(GraphicAttributesTest, ArrowHeadsAreServiceProvidersNamedByTheirData) {
    // The registry is reached through the session, the same way other code would look up services.
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    ASSERT_TRUE(registry);
    // The count is exact because the loop below also fixes the order in which the providers are
    // listed.
    ASSERT_EQ(registry->GetServiceProviderCount(kArrowHeadService), 4);
    // Runs parallel to the classes below: the entry at an index in one belongs to the same index
    // in the other.
    const char* names[] = {"Simple", "Triangle", "Circle", "Bar"};
    const ClassID classes[] = {kSimpleArrowHeadBoss, kTriangleArrowHeadBoss, kCircleArrowHeadBoss, kBarArrowHeadBoss};
    for (int32_t i = 0; i < 4; ++i) {
        InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(kArrowHeadService, i));
        // The name lives on the same object as the provider, so it is reached by asking the
        // provider for another interface.
        InterfacePtr<IArrowHeadData> data(provider, IArrowHeadData::kIID);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetName().GetUTF8String(), names[i]);
        // The names are fixed text, which user interface code must not send through translation.
        EXPECT_FALSE(data->GetName().IsTranslatable());
        EXPECT_EQ(::GetClass(provider), classes[i]);
    }
}

TEST_F(GraphicAttributesTest, AttributesWrapAndContourSurviveSaveAndReopen) {
    // Covers the different kinds of stored value: a real, a reference to an object, a class paired
    // with an object, and a class alone.
    ASSERT_EQ(GraphicAttrCmds::Apply(List({f_.imageFrame}),
                                     {{kStrokeWeightAttr, GraphicAttrValue::Real(0.25)},
                                      {kFillColorAttr, GraphicAttrValue::Int(static_cast<int32_t>(swatches_[1].Get()))},
                                      {kStrokeTypeAttr, GraphicAttrValue::Pair(strokeClass_.Get(), strokeStyle_.Get())},
                                      {kLineEndAttr, GraphicAttrValue::Int(static_cast<int32_t>(kBarArrowHeadBoss.Get()))}}),
              kSuccess);
    InterfacePtr<ITextWrapUtils> wrap = Utils<ITextWrapUtils>();
    ASSERT_EQ(wrap->SetMode(Ref(f_.imageFrame), 6), kSuccess);
    ASSERT_EQ(wrap->SetOffsets(Ref(f_.imageFrame), {1, 2, 3, 4}), kSuccess);
    // The contour goes on the picture while the wrap is set on its frame, so records on two
    // different objects have to survive.
    ASSERT_EQ(wrap->SetContour(Ref(f_.image), 2, 0, 3, 1.5, 128, true), kSuccess);
    const std::string before = Dump();
    EXPECT_NE(before.find("wrap=(6,0,0,1.000,2.000,3.000,4.000,0)"), std::string::npos) << before;
    // The dump orders the values differently from the call: the type 2 is followed by 1.5, 128 and
    // the flag, and the path index 3 comes last.
    EXPECT_NE(before.find("contour=(2,1.500,128,1,3)"), std::string::npos) << before;
    const std::filesystem::path file = Sandbox() / "graphics.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    // Kept before the file is opened again, to be compared with the second save.
    const std::string bytes = ReadFile(file);
    UpdateFuzzSeedIfAsked(file, "document_file/graphics.vcd");
    ErrorCode error = kSuccess;
    IDataBase* reopened = OpenDocument(file, &error);
    ASSERT_NE(reopened, nullptr) << error.Get();
    // The dump covers the whole document, so a value lost anywhere on the way through the file
    // shows here.
    EXPECT_EQ(DumpDocument(reopened), before);
    const std::filesystem::path again = Sandbox() / "again.vcd";
    ASSERT_EQ(SaveDocumentAs(reopened, again), kSuccess);
    // Saving the reopened document must give the same bytes. This also covers stored data that the
    // dump does not print, and it needs the writer to use a fixed order.
    EXPECT_EQ(ReadFile(again), bytes);
}

TEST_F(GraphicAttributesTest, DamagedRecordsAreRefused) {
    // Four attributes of different kinds fill entries 0 to 3 of the record, and the damage table
    // below addresses them by that position.
    ASSERT_EQ(GraphicAttrCmds::Apply(List({f_.imageFrame}),
                                     {{kStrokeWeightAttr, GraphicAttrValue::Real(1)},
                                      {kFillColorAttr, GraphicAttrValue::Int(static_cast<int32_t>(swatches_[1].Get()))},
                                      {kStrokeTypeAttr, GraphicAttrValue::Pair(strokeClass_.Get(), strokeStyle_.Get())},
                                      {kLineStartAttr, GraphicAttrValue::Int(static_cast<int32_t>(kBarArrowHeadBoss.Get()))}}),
              kSuccess);
    InterfacePtr<ITextWrapUtils> wrap = Utils<ITextWrapUtils>();
    ASSERT_EQ(wrap->SetMode(Ref(f_.imageFrame), 1), kSuccess);
    // Wrap and contour both go on the frame here, so all three records to be damaged belong to one
    // object.
    ASSERT_EQ(wrap->SetContour(Ref(f_.imageFrame), 1, 0, 0, 2, 10, false), kSuccess);
    const std::filesystem::path file = Sandbox() / "graphics.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    // Parsing gives access to the single records, so that one can be altered while the rest of the
    // file stays well formed.
    const std::optional<dfb::File> parsed = dfb::Parse(ReadFile(file));
    ASSERT_TRUE(parsed);

    // Attribute entries are 20 bytes after the count: ID, real, first, second; in ID order
    // stroke weight (entry 0), fill colour (1), stroke type (2), line start (3).
    const uint32_t attrs = kPersistGraphicAttributesImpl.Get();
    const uint32_t wrapImpl = kPersistTextWrapImpl.Get();
    const uint32_t contour = kPersistContourWrapImpl.Get();
    // Skips the 4-byte count and i whole entries. Within an entry the ID is at 0, the real at 4,
    // the first integer at 12 and the second at 16, so entry(1, 12) is 4 + 20 + 12 = 36, the
    // swatch of the fill colour.
    const auto entry = [](int i, int field) { return static_cast<std::size_t>(4 + 20 * i + field); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Damage {
        const char* what;
        uint32_t impl;
        std::function<void(std::string&)> change;
        // Naming the expected check matters, because a file that is refused for some other reason
        // would hide a check that no longer works.
        std::string_view check;  // the check that refuses it, on the frame's record
    };
    // The expected checks fall into layers. A record that is too short or too long fails while it
    // is read, a value outside its range fails on the record alone, and a well-formed reference
    // fails only when it is compared with the other objects or known classes. The wrap offsets
    // start at byte 9 and the contour's path index at byte 17, where 0xFFFFFFFE reads as -2.
    const std::vector<Damage> cases = {
        {"attributes cut short", attrs, [](std::string& s) { s.pop_back(); }, "record.unreadable"},
        {"attributes grown", attrs, [](std::string& s) { s.push_back('\0'); }, "record.left-over"},
        {"a count past the end", attrs, [](std::string& s) { dfb::SetU32(s, 0, 1000); }, "record.unreadable"},
        {"an unknown ID", attrs, [&](std::string& s) { dfb::SetU32(s, entry(0, 0), 28263); }, "record.value"},
        {"IDs out of order", attrs, [&](std::string& s) { dfb::SetU32(s, entry(1, 0), 28299); }, "record.value"},
        {"a NaN weight", attrs, [&](std::string& s) { s.replace(entry(0, 4), 8, dfb::Real(nan)); }, "record.value"},
        {"a colour naming a page", attrs, [&](std::string& s) { dfb::SetU32(s, entry(1, 12), f_.page1.Get()); }, "graphic.reference"},
        {"a colour naming nothing", attrs, [&](std::string& s) { dfb::SetU32(s, entry(1, 12), 99999); }, "graphic.reference"},
        {"a stroke style of the wrong class", attrs,
         [&](std::string& s) { dfb::SetU32(s, entry(2, 12), kStrokeStyleBoss.Get()); }, "graphic.reference"},
        {"an arrowhead that is none", attrs, [&](std::string& s) { dfb::SetU32(s, entry(3, 12), kSwatchBoss.Get()); }, "graphic.reference"},
        {"wrap mode 4", wrapImpl, [](std::string& s) { dfb::SetU32(s, 0, 4); }, "record.value"},
        {"wrap side 6", wrapImpl, [](std::string& s) { dfb::SetU32(s, 4, 6); }, "record.value"},
        {"an infinite wrap offset", wrapImpl,
         [](std::string& s) { s.replace(9, 8, dfb::Real(std::numeric_limits<double>::infinity())); }, "record.value"},
        {"wrap cut short", wrapImpl, [](std::string& s) { s.pop_back(); }, "record.unreadable"},
        {"contour type 6", contour, [](std::string& s) { dfb::SetU32(s, 0, 6); }, "record.value"},
        {"a contour byte of 300", contour, [](std::string& s) { dfb::SetU32(s, 12, 300); }, "record.value"},
        {"a path index of -2", contour, [](std::string& s) { dfb::SetU32(s, 17, 0xFFFFFFFE); }, "record.value"},
        {"contour grown", contour, [](std::string& s) { s.push_back('\0'); }, "record.left-over"},
    };
    std::vector<DamageCase> table;
    for (const Damage& d : cases) {
        // Turns a change to one record into a change to the whole file. The row is captured by
        // copy, so the stored function does not depend on the loop variable.
        table.push_back({d.what,
                         [&, d](dfb::File& f) {
                             dfb::Object* o = f.Find(f_.imageFrame.Get());
                             ASSERT_NE(o, nullptr);
                             // The record has to be there already, since the lookup by index below
                             // would otherwise add an empty one and the damage would test nothing.
                             ASSERT_EQ(o->images.count(d.impl), 1u);
                             d.change(o->images[d.impl]);
                         },
                         {d.check, f_.imageFrame, ImplementationID(d.impl)}});
    }
    // The parsed file is const, so each case has to damage a copy and no damage carries over into
    // the next.
    ExpectEachDamageRefused(*parsed, table);
}

}  // namespace
