// Object styles: a new document's three, groups made by command, styles made under a base and
// applied by category, what the commands refuse, undo, the outline, and save and open.
#include "host/text/object_styles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "host/core/error_utils.h"
#include "host/layout/graphic_attributes.h"
#include "host/layout/text_wrap.h"
#include "host/testing/document_builder.h"
#include "host/testing/document_file_bytes.h"
#include "tests/host/text/text_fixture.h"

namespace {

namespace dfb = document_file_bytes;

// Exercises object styles through commands, the style utility and direct setters, on a document
// with one layer, one spread and the rectangles frame_ and other_. The helpers that make a group,
// make a style or apply one return the command's result and then reset the global error code, so
// that an expected refusal does not spill into the next step. Results are read back from the
// interfaces of the style or the item, and dumps of the whole document show that undo and refusals
// change nothing. made_ holds only the latest group, so a test copies it before it makes another.
class ObjectStylesTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        DocumentBuilder d(db_);
        d.AddLayer("Layer 1");
        const UID layer = d.SpreadLayer(d.AddSpread(1));
        frame_ = d.AddRectangle(layer, PMRect(10, 10, 110, 60));
        other_ = d.AddRectangle(layer, PMRect(200, 10, 300, 60));
    }
    InterfacePtr<IObjectStyleTree> Tree() const {
        return InterfacePtr<IObjectStyleTree>(static_cast<IObjectStyleTree*>(TextStyles::QueryTree(db_, kObjectStyleKind)));
    }
    // The path joins group names and the style's name with U+E00B, so a style Child in a group G
    // is found as G, U+E00B, Child. A style outside any group is found by its name alone.
    UID Find(std::u16string_view path) const { return ObjectStyles::FindByPath(db_, PMString(path)); }
    // Without a parent the group lands at the top level. The command gets an item list that is
    // empty but tied to db_, because there is no object to name yet; once it succeeds, the first
    // item of that list is the new group.
    ErrorCode NewGroup(const PMString& name, UID parent = kInvalidUID) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewStyleGroupCmdBoss));
        InterfacePtr<IStyleGroupNameData> n(cmd, IStyleGroupNameData::kIID);
        InterfacePtr<IStyleGroupParentData> p(cmd, IStyleGroupParentData::kIID);
        cmd->SetItemList(UIDList(db_));
        n->Set(name);
        p->Set(parent);
        // Cleared before the command runs, so that a refusal cannot leave an earlier group's UID
        // here to be taken for a new one.
        made_ = kInvalidUID;
        const ErrorCode result = ProcessCommand(cmd);
        if (result == kSuccess && !cmd->GetItemList()->empty()) made_ = (*cmd->GetItemList())[0];
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return result;
    }
    // Returns only the error code; a test that needs the new style looks it up by path afterwards.
    ErrorCode Create(UID base, UID group, const PMString& name) {
        const ErrorCode result = Utils<IObjectStyleUtils>()->CreateObjectStyle(db_, base, group, name);
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return result;
    }
    ErrorCode Apply(const UIDList& items, UID style, const std::vector<ClassID>& categories) {
        const ErrorCode result = Utils<IObjectStyleUtils>()->ApplyObjectStyle(items, style, categories);
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return result;
    }
    // False means either that the object has no graphic attributes at all or that this one is not
    // set on it. The tests use the second meaning, so an absent attribute is told apart from one
    // that holds a default value.
    bool Attr(UID uid, ClassID id, GraphicAttrValue* v) const {
        InterfacePtr<IGraphicAttributes> a(db_, uid);
        return a && a->GetAttribute(id, v);
    }
    // Gives kInvalidUID for an item with no style. The interface is used without a null test, so
    // the item must be one that carries IAppliedObjectStyle, as the rectangles here do.
    UID Applied(UID item) const { return Get<IAppliedObjectStyle>(item)->GetStyle(); }

    UID frame_, other_, made_;
};

TEST_F(ObjectStylesTest, ANewDocumentHoldsNoneGraphicsFrameAndTextFrame) {
    InterfacePtr<IObjectStyleTree> tree = Tree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(Name(tree->GetNoneStyleUID()), "[None]");
    EXPECT_EQ(Name(tree->GetDefaultStyleUID()), "[Graphics Frame]");
    EXPECT_EQ(Name(tree->GetTextFrameStyleUID()), "[Text Frame]");
    EXPECT_EQ(Find(u"[graphics frame]"), tree->GetDefaultStyleUID()) << "names match without regard to case";
    InterfacePtr<IObjectStyleCategories> cats(db_, tree->GetDefaultStyleUID(), IObjectStyleCategories::kIID);
    // The default style of a new document controls no category, although it exists and has a name.
    for (ClassID c : ObjectStyleCategories()) EXPECT_FALSE(cats->IsControlled(c));
    EXPECT_EQ(Applied(frame_), kInvalidUID) << "a new item applies no style";
    GraphicAttrValue v;
    EXPECT_FALSE(Attr(frame_, kFillColorAttr, &v));
}

TEST_F(ObjectStylesTest, CategoryListsAndAttributeCategories) {
    InterfacePtr<IObjectStyleCategoryUtils> u = Utils<IObjectStyleCategoryUtils>();
    const auto all = u->GetTextFrameCategories();
    const auto graphic = u->GetGraphicCategories();
    EXPECT_EQ(all, ObjectStyleCategories());
    // The two checks belong together: the graphic list is one entry shorter, and the entry it
    // lacks is the text frame options.
    EXPECT_EQ(graphic.size() + 1, all.size());
    EXPECT_EQ(std::find(graphic.begin(), graphic.end(), kTextFrameOptionsCategory), graphic.end());
    struct Case {
        ClassID attr, category;
    };
    // Several attributes share one category, so each category here is reached from at least two
    // attributes. The last case is an id that is no graphic attribute, for which the lookup gives
    // kInvalidClass and does not fall back to some category.
    for (const Case& c : {Case{kFillColorAttr, kFillCategory}, Case{kGraphicFlagAttr, kFillCategory},
                          Case{kStrokeWeightAttr, kStrokeCategory}, Case{kLineEndAttr, kStrokeCategory},
                          Case{kStrokeAlignmentAttr, kStrokeCategory}, Case{kCornerRadiusAttr, kCornersCategory},
                          Case{kCornerEffect4Attr, kCornersCategory}, Case{kAutoFitAttr, kFittingCategory},
                          Case{kFittingAttr, kFittingCategory}, Case{ClassID(12345), kInvalidClass}})
        EXPECT_EQ(ObjectStyleCategoryOf(c.attr), c.category) << c.attr.Get();
}

TEST_F(ObjectStylesTest, GroupsAreMadeByCommandAndRefuseBadNames) {
    ASSERT_EQ(NewGroup(PMString("Boxes")), kSuccess);
    const UID boxes = made_;
    ASSERT_EQ(NewGroup(PMString("Inner"), boxes), kSuccess);
    InterfacePtr<IStyleInfo> info(db_, made_);
    // The path shows that the parent was taken: the two names are joined by U+E00B. That is why a
    // name that contains this character is refused below, as it would read as two levels.
    EXPECT_EQ(info->GetFullPath(), PMString(u"Boxes\uE00BInner"));
    EXPECT_EQ(info->GetStyleKind(), kObjectStyleKind);
    struct Case {
        const char* what;
        PMString name;
        UID parent;
    };
    // Each case breaks one rule. The taken name is "boxes" against the existing "Boxes", so names
    // that differ only in case count as equal. The two bad parents are a UID that exists but is a
    // style, and a UID that does not exist.
    for (const Case& c : {Case{"taken", PMString("boxes"), kInvalidUID}, Case{"empty", PMString(), kInvalidUID},
                          Case{"separator", PMString(u"a\uE00Bb"), kInvalidUID},
                          Case{"parent is a style", PMString("X"), Tree()->GetDefaultStyleUID()},
                          Case{"parent absent", PMString("X"), UID(99999)}})
        EXPECT_EQ(NewGroup(c.name, c.parent), kFailure) << c.what;
}

TEST_F(ObjectStylesTest, AStyleMadeUnderABaseStartsWithItsDataAndIsFoundByPath) {
    TextBuilder b(db_);
    // The base controls two categories and sets one attribute in the first of them, which lets the
    // test tell the copied categories from the copied values.
    const UID base = b.ObjectStyle("Base", kInvalidUID, {kFillCategory, kTextWrapCategory});
    b.SetObjectStyleAttribute(base, kFillTintAttr, 40);
    ASSERT_EQ(NewGroup(PMString("G")), kSuccess);
    const UID group = made_;
    ASSERT_EQ(Create(base, group, PMString("Child")), kSuccess);
    const UID child = Find(u"G\uE00BChild");
    ASSERT_NE(child, kInvalidUID);
    EXPECT_EQ(Get<ITextStyle>(child)->GetBasedOn(), base);
    GraphicAttrValue v;
    ASSERT_TRUE(Attr(child, kFillTintAttr, &v));
    // The value is read from the child itself, not from the base, and must already be 40 right
    // after creation.
    EXPECT_EQ(v.real, 40);
    InterfacePtr<IObjectStyleCategories> cats(db_, child, IObjectStyleCategories::kIID);
    EXPECT_TRUE(cats->IsControlled(kFillCategory));
    EXPECT_TRUE(cats->IsControlled(kFillTintAttr)) << "an attribute stands for its category";
    // The stroke weight belongs to the stroke category, which the base does not control, so the
    // child does not control it either.
    EXPECT_FALSE(cats->IsControlled(kStrokeWeightAttr));
    // Refusals.
    EXPECT_EQ(Create(base, group, PMString("child")), kFailure) << "a taken name";
    EXPECT_EQ(Create(b.RootParagraphStyle(), group, PMString("P")), kFailure) << "a paragraph style as base";
    EXPECT_EQ(Create(base, b.RootGroup(kParagraphStyleKind), PMString("P")), kFailure) << "a paragraph group";
    EXPECT_EQ(Create(base, group, PMString(u"x\uE00By")), kFailure);
}

TEST_F(ObjectStylesTest, ApplyingCopiesTheCategoriesAppliedAndUndoes) {
    TextBuilder b(db_);
    // The style controls three categories but only two are applied below. Stroke is the one left
    // out, and its weight is set so that a leak would show on the frame.
    const UID style = b.ObjectStyle("Look", kInvalidUID, {kFillCategory, kStrokeCategory, kTextWrapCategory});
    b.SetObjectStyleAttribute(style, kFillTintAttr, 30);
    b.SetObjectStyleAttribute(style, kStrokeWeightAttr, 2);
    InterfacePtr<ITextWrap> styleWrap(db_, style);
    TextWrapSettings wrap;
    wrap.mode = 1;
    // Four different offsets, so that reading index 3 as 4 also proves that their order is kept.
    wrap.offsets = {1, 2, 3, 4};
    styleWrap->SetSettings(wrap);
    // Taken when the style is complete but not yet applied, so one undo must lead back to exactly
    // this state. The refused calls are compared with it as well.
    const std::string before = DumpDocument(db_);

    ASSERT_EQ(Apply(UIDList(UIDRef(db_, frame_)), style, {kFillCategory, kTextWrapCategory}), kSuccess);
    EXPECT_EQ(Applied(frame_), style);
    GraphicAttrValue v;
    ASSERT_TRUE(Attr(frame_, kFillTintAttr, &v));
    EXPECT_EQ(v.real, 30);
    EXPECT_FALSE(Attr(frame_, kStrokeWeightAttr, &v)) << "stroke was not applied";
    EXPECT_EQ(Get<ITextWrap>(frame_)->GetMode(), 1);
    EXPECT_EQ(Get<ITextWrap>(frame_)->GetOffset(3), 4);
    // The dump names the applied style by its UID, so comparing dumps also covers which style an
    // item has.
    EXPECT_NE(DumpDocument(db_).find("ostyle=" + std::to_string(style.Get())), std::string::npos);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(DumpDocument(db_), before);

    struct Case {
        const char* what;
        UIDList items;
        UID style;
        std::vector<ClassID> categories;
    };
    // Each entry has one thing wrong and is otherwise valid: a paragraph style in place of an
    // object style, an id that is no category, a style in place of a page item, and an empty list.
    const std::vector<Case> refused{
        {"no object style", UIDList(UIDRef(db_, frame_)), b.RootParagraphStyle(), {kFillCategory}},
        {"unknown category", UIDList(UIDRef(db_, frame_)), style, {ClassID(777)}},
        {"no page item", UIDList(UIDRef(db_, style)), style, {kFillCategory}},
        {"no items", UIDList(db_), style, {kFillCategory}},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Apply(c.items, c.style, c.categories), kFailure) << c.what;
        EXPECT_EQ(DumpDocument(db_), before) << c.what;
    }
    // The lock comes after the loop because the loop compares with a dump taken while other_ was
    // still unlocked.
    DocumentBuilder(db_).SetLocked(other_, true);
    UIDList both(UIDRef(db_, frame_));
    both.push_back(other_);
    EXPECT_EQ(Apply(both, style, {kFillCategory}), kFailure) << "a locked item refuses the whole list";
    // frame_ is first in the list and could take the style on its own. That it has none shows that
    // one locked item keeps the others from being changed too.
    EXPECT_EQ(Applied(frame_), kInvalidUID);
}

TEST_F(ObjectStylesTest, DirectSettersRefuseValuesThatDoNotFit) {
    TextBuilder b(db_);
    const UID style = b.ObjectStyle("S");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(ObjectStyles::SetAttribute(db_, style, kStrokeWeightAttr, nan));
    // The value under test is the last argument, 9, which is no end cap the setter accepts; the
    // real value before it is 0.
    EXPECT_FALSE(ObjectStyles::SetAttribute(db_, style, kEndCapAttr, 0, 9));
    EXPECT_TRUE(ObjectStyles::SetAttribute(db_, style, kStrokeWeightAttr, 3));
    EXPECT_FALSE(ObjectStyles::SetCategories(db_, style, {ClassID(5)}));
    TextFrameOptions o;
    // The mask says which fields count. Only the top inset is defined here, and it is the second
    // number of the rectangle, where the infinity stands.
    o.defined = TextFrameOptions::kInsetTop;
    o.insets = PMRect(0, std::numeric_limits<double>::infinity(), 0, 0);
    EXPECT_FALSE(ObjectStyles::SetTextFrameOptions(db_, style, o));
    // The same options with a finite top inset pass, so it was the infinity that was refused.
    o.insets = PMRect(0, 6, 0, 0);
    EXPECT_TRUE(ObjectStyles::SetTextFrameOptions(db_, style, o));
    InterfacePtr<ITextFrameOptionsData> data(db_, style, ITextFrameOptionsData::kIID);
    EXPECT_EQ(data->GetState(TextFrameOptions::kInsetTop), ITextFrameOptionsData::kDefined);
    // The left inset has a value of 0 in the rectangle but stays undefined, because the state
    // follows the mask and not the number.
    EXPECT_EQ(data->GetState(TextFrameOptions::kInsetLeft), ITextFrameOptionsData::kUndefined);
    // Only the top inset is defined, so its bit is the only one in the flags.
    EXPECT_EQ(data->GetInsetFlags(), 0x20);
    EXPECT_FALSE(ObjectStyles::SetAttribute(db_, b.RootParagraphStyle(), kStrokeWeightAttr, 3)) << "no object style";
}

TEST_F(ObjectStylesTest, StylesAndAppliedStylesSurviveSaveAndOpenAndDamageIsRefused) {
    TextBuilder b(db_);
    const UID style = b.ObjectStyle("Kept", kInvalidUID, {kFillCategory, kTextFrameOptionsCategory});
    b.SetObjectStyleAttribute(style, kFillTintAttr, 55);
    TextFrameOptions o;
    // Two fields are defined, the column count and the left inset, which is the first number of
    // the rectangle. The other insets are 0 and remain undefined.
    o.defined = TextFrameOptions::kColumnCount | TextFrameOptions::kInsetLeft;
    o.columnCount = 3;
    o.insets = PMRect(4, 0, 0, 0);
    b.SetObjectStyleTextFrameOptions(style, o);
    ASSERT_EQ(Apply(UIDList(UIDRef(db_, frame_)), style, {kFillCategory}), kSuccess);
    const std::string dump = DumpDocument(db_);
    EXPECT_NE(dump.find("categories=[0x1B93E,0xF0000718]"), std::string::npos) << dump;
    // 0x11 is the mask with its two defined fields, followed by the column count 3.
    EXPECT_NE(dump.find("frameopts=(0x11,3,"), std::string::npos) << dump;
    const auto file = Sandbox() / "styles.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    // Equal dumps also mean equal UIDs, since the frame's applied style is written as a UID. The
    // damage cases below rely on this when they look up records by the UIDs from before the save.
    EXPECT_EQ(DumpDocument(db_), dump);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    // The document is closed, so the pointer is dropped before the file is handled as plain bytes.
    db_ = nullptr;

    std::ifstream in(file, std::ios::binary);
    const std::optional<dfb::File> good = dfb::Parse(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(good);
    struct Case {
        const char* what;
        ImplementationID impl;
        UID uid;
        std::size_t at;
        uint32_t value;
        std::string_view check;  // the check that refuses it, on that object's record
    };
    // The offsets follow from the saved style, which has two categories. Its record starts with
    // the count at 0, the categories stand at 4 and 8, and the column count is at 16, so 0 written
    // there replaces the 3. In the last case other_ is a real object but a rectangle, so the
    // reference resolves and is still refused.
    const std::vector<Case> cases{
        {"an unknown category", kPersistObjectStyleImpl, style, 4, 777, "record.value"},
        {"a category count past the end", kPersistObjectStyleImpl, style, 0, 1000000, "record.unreadable"},
        {"columns out of range", kPersistObjectStyleImpl, style, 16, 0, "record.value"},
        {"an applied style that is no style", kPersistAppliedObjectStyleImpl, frame_, 0, other_.Get(), "style.applied"},
    };
    std::vector<DamageCase> table;
    for (const Case& c : cases) {
        // Checked here because the damage function uses the found record without a test of its
        // own.
        ASSERT_NE(good->Find(c.uid.Get()), nullptr);
        // The lambda copies c, so each entry of the table carries its own offset and value and
        // does not depend on the loop.
        table.push_back({c.what, [c](dfb::File& f) { dfb::SetU32(f.Find(c.uid.Get())->images[c.impl.Get()], c.at, c.value); },
                         {c.check, c.uid, c.impl}});
    }
    ExpectEachDamageRefused(*good, table);
}

}  // namespace
