// Object styles: their data, the style applied to page items, the utilities and the commands
// that make styles and groups and apply styles.
#include "host/text/object_styles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/layout/document_dump.h"
#include "host/layout/graphic_attributes.h"
#include "host/layout/layout_records.h"
#include "host/layout/layout_utils.h"
#include "host/layout/text_wrap.h"
#include "host/text/text_records.h"
#include "host/text/text_styles.h"

using namespace text_records;

namespace {

// Keeps object styles in a document and puts them on page items. A style's record holds the
// categories it controls and its text frame options, while its graphic attributes, wrap and
// contour sit in other interfaces of the same boss. Changes arrive either through the utilities,
// which fill a command's data and process it, or through the direct setters in ObjectStyles, which
// check their input first. Applying a style records its UID on the item and copies over the parts
// whose categories were asked for. Static objects register the classes, the dump fields and the
// check run on open.
bool FiniteWithin(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// One function serves both reading and writing, so the order of these calls is the stored layout:
// moving, adding or dropping one changes how existing records are read.
void XferOptions(IPMStream* s, TextFrameOptions& o) {
    s->XferInt32(o.defined);
    s->XferInt32(o.columnCount);
    s->XferRealNumber(o.gutter);
    s->XferInt32(o.verticalJustification);
    s->XferRealNumber(o.verticalJustificationLimit);
    // The rectangle's sides are moved through locals because the stream needs variables it can
    // write into. When writing, the locals come back unchanged and the rectangle is rebuilt with
    // the same values.
    double left = o.insets.Left(), top = o.insets.Top(), right = o.insets.Right(), bottom = o.insets.Bottom();
    s->XferRealNumber(left);
    s->XferRealNumber(top);
    s->XferRealNumber(right);
    s->XferRealNumber(bottom);
    o.insets = PMRect(left, top, right, bottom);
    s->XferInt32(o.firstBaselineKind);
    s->XferRealNumber(o.firstBaselineMinimum);
    s->XferInt32(o.frameSetting24);
}

}  // namespace

// Each field has to be in range even when its bit in defined is clear, so an option the style
// leaves open still needs a sensible value. A column count of 40 passes and 41 fails; insets may
// be negative, but the gutter may not. NaN and infinity fail in FiniteWithin. Any bit outside
// kAllFields refuses the whole set.
bool IsValidTextFrameOptions(const TextFrameOptions& o) {
    const double max = kMaxLayoutSize;
    const PMRect& r = o.insets;
    return (o.defined & ~TextFrameOptions::kAllFields) == 0 && o.columnCount >= 1 && o.columnCount <= 40 &&
           FiniteWithin(o.gutter, 0, max) && o.verticalJustification >= 0 && o.verticalJustification <= 3 &&
           FiniteWithin(o.verticalJustificationLimit, 0, max) && FiniteWithin(r.Left(), -max, max) &&
           FiniteWithin(r.Top(), -max, max) && FiniteWithin(r.Right(), -max, max) &&
           FiniteWithin(r.Bottom(), -max, max) && o.firstBaselineKind >= 0 && o.firstBaselineKind <= 5 &&
           FiniteWithin(o.firstBaselineMinimum, 0, max) && o.frameSetting24 >= 0 && o.frameSetting24 <= 4;
}

// Built once, on first use, and sorted by the number of the ID, the same order that
// ObjectStyleRecord demands of its own list. The reference stays good for the life of the program.
const std::vector<ClassID>& ObjectStyleCategories() {
    static const std::vector<ClassID> all = [] {
        std::vector<ClassID> v{kTextWrapCategory, kContourCategory,  kTextFrameOptionsCategory,
                               kAnchoredOptionsCategory, kFillCategory, kStrokeCategory,
                               kCornersCategory,  kFittingCategory};
        std::sort(v.begin(), v.end(), [](ClassID a, ClassID b) { return a.Get() < b.Get(); });
        return v;
    }();
    return all;
}

bool IsObjectStyleCategory(ClassID category) {
    const auto& all = ObjectStyleCategories();
    return std::find(all.begin(), all.end(), category) != all.end();
}

// Maps a graphic attribute to the category that governs it. A category's own ID is not an
// attribute and gives kInvalidClass, which IsControlled uses to tell the two apart. An attribute
// missing here is never copied by ApplyObjectStyleCmd.
ClassID ObjectStyleCategoryOf(ClassID a) {
    if (a == kFillColorAttr || a == kFillTintAttr || a == kGraphicFlagAttr) return kFillCategory;
    if (a == kStrokeColorAttr || a == kStrokeWeightAttr || a == kStrokeTintAttr || a == kEndCapAttr ||
        a == kStrokeTypeAttr || a == kLineStartAttr || a == kLineEndAttr || a == kGapColorAttr || a == kGapTintAttr ||
        a == kStrokeAlignmentAttr)
        return kStrokeCategory;
    if (a == kCornerRadiusAttr || a == kCornerEffect1Attr || a == kCornerEffect2Attr || a == kCornerEffect3Attr ||
        a == kCornerEffect4Attr)
        return kCornersCategory;
    // The fitting attributes are taken as one run of IDs, both ends included, so any ID that falls
    // between the two counts as fitting.
    if (a.Get() >= kFittingAttr.Get() && a.Get() <= kAutoFitAttr.Get()) return kFittingCategory;
    return kInvalidClass;
}

namespace object_style_records {

// Categories ascending, each known once; options valid.
struct ObjectStyleRecord {
    std::vector<ClassID> categories;
    TextFrameOptions options;
    void Xfer(IPMStream* s) {
        // A ClassID goes through the stream as a signed 32-bit number. The value is assigned back
        // in both directions: after a read it is the new ID, after a write the same one.
        XferList(s, categories, [s](ClassID& c) {
            int32_t v = static_cast<int32_t>(c.Get());
            s->XferInt32(v);
            c = ClassID(static_cast<uint32_t>(v));
        });
        XferOptions(s, options);
    }
    // Comparing each category with the one before it refuses both wrong order and repeats: 3, 7
    // passes, while 7, 3 and 3, 3 fail. An empty list is valid and means that the style controls
    // nothing.
    bool Valid() const {
        for (std::size_t i = 0; i < categories.size(); ++i)
            if (!IsObjectStyleCategory(categories[i]) || (i > 0 && categories[i - 1].Get() >= categories[i].Get()))
                return false;
        return IsValidTextFrameOptions(options);
    }
};

// An applied style's record.
struct UIDRecord {
    UID uid;
    // Has to move the same data as PersistAppliedObjectStyle::ReadWrite, since the check on open
    // decodes that implementation's stored images with this record.
    void Xfer(IPMStream* s) { s->XferReference(uid); }
};

}  // namespace object_style_records

using object_style_records::ObjectStyleRecord;
using object_style_records::UIDRecord;

namespace {

// Constant-initialised, so an applier set by another static initialiser is not overwritten when
// this file's own initialisers run. While it is null, ApplyObjectStyleCmd leaves text frame
// options alone.
constinit ObjectStyles::TextFrameOptionsApplier gTextFrameOptionsApplier = nullptr;

// The sort has to come first, because unique drops only neighbours that are equal: 7, 3, 7 becomes
// 3, 7, 7 and then 3, 7.
std::vector<ClassID> SortedCategories(std::vector<ClassID> v) {
    std::sort(v.begin(), v.end(), [](ClassID a, ClassID b) { return a.Get() < b.Get(); });
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

class PersistObjectStyle final : public CPMUnknown<IObjectStyle> {
public:
    explicit PersistObjectStyle(IPMUnknown* boss) : CPMUnknown(boss) {}
    std::vector<ClassID> GetCategories() const override { return record_.categories; }
    TextFrameOptions GetTextFrameOptions() const override { return record_.options; }
    // The list is sorted and freed of repeats here, so callers may pass it in any order and the
    // stored record still meets Valid. Whether the categories are known is for the caller to
    // check, as ObjectStyles::SetCategories does. PreDirty comes while the record still has its
    // old value; keep that order in every setter.
    void SetCategories(const std::vector<ClassID>& categories) override {
        PreDirty();
        record_.categories = SortedCategories(categories);
    }
    // Stores the options as given. ObjectStyles::SetTextFrameOptions checks the ranges beforehand;
    // a record stored out of range would be reset to defaults at its next read.
    void SetTextFrameOptions(const TextFrameOptions& options) override {
        PreDirty();
        record_.options = options;
    }
    // A record that reads short or fails Valid is replaced as a whole by an empty one, so no
    // half-read mixture of categories and options stays in memory. Writing never resets anything.
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.Xfer(stream);
        if (stream->IsReading() && (!Good(stream) || !record_.Valid())) record_ = ObjectStyleRecord{};
    }

private:
    ObjectStyleRecord record_;
};

class ObjectStyleCategoriesImpl final : public CPMUnknown<IObjectStyleCategories> {
public:
    explicit ObjectStyleCategoriesImpl(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Accepts an attribute or a category. kStrokeWeightAttr is looked up as kStrokeCategory, while
    // kTextWrapCategory maps to nothing and is looked up as itself. The answer is whether the
    // style on this same boss lists the resulting category.
    bool IsControlled(ClassID id) const override {
        InterfacePtr<IObjectStyle> style(this, IObjectStyle::kIID);
        if (!style) return false;
        const ClassID attrCategory = ObjectStyleCategoryOf(id);
        const ClassID category = attrCategory != kInvalidClass ? attrCategory : id;
        const auto all = style->GetCategories();
        return std::find(all.begin(), all.end(), category) != all.end();
    }
};

class TextFrameOptionsDataImpl final : public CPMUnknown<ITextFrameOptionsData> {
public:
    explicit TextFrameOptionsDataImpl(IPMUnknown* boss) : CPMUnknown(boss) {}
    // A field may be a mask of several bits, and all of them have to be defined: with defined at
    // 0x1, field 0x1 is kDefined but 0x3 is kUndefined. Zero is excluded by name because the mask
    // comparison would hold for it.
    int32_t GetState(int32_t field) const override {
        return field != 0 && (GetOptions().defined & field) == field ? kDefined : kUndefined;
    }
    int32_t GetInsetFlags() const override {
        return GetOptions().defined & (TextFrameOptions::kInsetLeft | TextFrameOptions::kInsetTop |
                                       TextFrameOptions::kInsetRight | TextFrameOptions::kInsetBottom);
    }
    // Fetched from the style record on each call, so the answers follow later changes to the
    // style. Without a style record these are the default options.
    TextFrameOptions GetOptions() const override {
        InterfacePtr<IObjectStyle> style(this, IObjectStyle::kIID);
        return style ? style->GetTextFrameOptions() : TextFrameOptions{};
    }
};

class PersistAppliedObjectStyle final : public CPMUnknown<IAppliedObjectStyle> {
public:
    explicit PersistAppliedObjectStyle(IPMUnknown* boss) : CPMUnknown(boss) {}
    UID GetStyle() const override { return style_; }
    void SetStyle(UID style) override {
        PreDirty();
        style_ = style;
    }
    // A failed read falls back to kInvalidUID, which stands for no applied style. Whether the UID
    // really names an object style is not tested here but in CheckObjectStyles.
    void ReadWrite(IPMStream* stream, ImplementationID) {
        stream->XferReference(style_);
        if (stream->IsReading() && !Good(stream)) style_ = kInvalidUID;
    }

private:
    UID style_;
};

bool IsObjectStyle(IDataBase* db, UID uid) { return TextStyles::IsStyle(db, uid, kObjectStyleKind); }

// Both interfaces are needed: IStyleGroup shows that the object is a group, and the kind in
// IStyleInfo keeps out groups of other style kinds. The UID is tested before any interface is
// asked of it.
bool IsObjectGroup(IDataBase* db, UID uid) {
    if (db == nullptr || uid == kInvalidUID || !db->IsValidUID(uid)) return false;
    InterfacePtr<IStyleGroup> group(db, uid);
    InterfacePtr<IStyleInfo> info(db, uid);
    return group && info && info->GetStyleKind() == kObjectStyleKind;
}

// Gives kInvalidUID when the document has no object style tree, which IsObjectGroup then refuses.
UID RootGroupOf(IDataBase* db) {
    InterfacePtr<IStyleTree> tree(TextStyles::QueryTree(db, kObjectStyleKind));
    return tree ? tree->GetRootGroupUID() : kInvalidUID;
}

// Copies a style's object data (attributes, wrap, contour, categories, options) onto another.
void CopyStyleData(IDataBase* db, UID from, UID to) {
    InterfacePtr<IGraphicAttributes> fromAttrs(db, from), toAttrs(db, to);
    // Only attributes present on the source are written. One that the target has and the source
    // lacks keeps its value, so the result equals the source only for a target that starts out
    // empty.
    if (fromAttrs && toAttrs)
        for (ClassID id : fromAttrs->GetAttributeIDs()) {
            GraphicAttrValue v;
            if (fromAttrs->GetAttribute(id, &v)) toAttrs->SetAttribute(id, v);
        }
    InterfacePtr<ITextWrap> fromWrap(db, from), toWrap(db, to);
    if (fromWrap && toWrap) toWrap->SetSettings(fromWrap->GetSettings());
    InterfacePtr<IContourWrap> fromContour(db, from), toContour(db, to);
    if (fromContour && toContour) toContour->SetSettings(fromContour->GetSettings());
    InterfacePtr<IObjectStyle> fromStyle(db, from), toStyle(db, to);
    if (fromStyle && toStyle) {
        toStyle->SetCategories(fromStyle->GetCategories());
        toStyle->SetTextFrameOptions(fromStyle->GetTextFrameOptions());
    }
}

// Do returns nothing, so a command reports a refusal through the global error code. Callers write
// it as a return statement to leave at once.
void FailCommand() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// Shared by two commands that read it differently. For NewObjectStyleCmd the style is the one to
// base on and the group is the parent; ApplyObjectStyleCmd takes the style to apply and the
// categories, and ignores the group and the name.
class ObjectStyleCmdData final : public CPMUnknown<IObjectStyleCmdData> {
public:
    explicit ObjectStyleCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(UID style, UID group, const PMString& name, const std::vector<ClassID>& categories) override {
        style_ = style;
        group_ = group;
        name_ = name;
        categories_ = categories;
    }
    UID GetStyle() const override { return style_; }
    UID GetGroup() const override { return group_; }
    PMString GetName() const override { return name_; }
    std::vector<ClassID> GetCategories() const override { return categories_; }

private:
    UID style_;
    UID group_;
    PMString name_;
    std::vector<ClassID> categories_;
};

// The item list names the database; after Do it holds the new style.
class NewObjectStyleCmd final : public Command {
public:
    explicit NewObjectStyleCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<IObjectStyleCmdData> data(this, IObjectStyleCmdData::kIID);
        IDataBase* db = GetItemList()->GetDataBase();
        if (!data || db == nullptr) return FailCommand();
        // An unset group means the root group. If there is no root either, the group stays
        // kInvalidUID and the next test refuses the command.
        const UID group = data->GetGroup() != kInvalidUID ? data->GetGroup() : RootGroupOf(db);
        const UID base = data->GetStyle();
        // Both UIDs are checked before anything is made. A base is optional, but one that is given
        // has to be an object style.
        if (!IsObjectGroup(db, group) || (base != kInvalidUID && !IsObjectStyle(db, base))) return FailCommand();
        const UID made = TextStyles::NewStyle(db, group, data->GetName(), base, AttributeBossList());
        if (made == kInvalidUID) return FailCommand();
        // NewStyle is given an empty attribute list, so the base's object data has to be copied in
        // afterwards, interface by interface.
        if (base != kInvalidUID) CopyStyleData(db, base, made);
        // Replaces the incoming list, which served only to name the database, so that the caller
        // can read the new UID from the command.
        SetItemList(UIDList(UIDRef(db, made)));
    }
};

// Applies the data's style to every item; refuses, changing nothing, a UID that is no object
// style, an unknown category, and items that are no changeable page items.
class ApplyObjectStyleCmd final : public Command {
public:
    explicit ApplyObjectStyleCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<IObjectStyleCmdData> data(this, IObjectStyleCmdData::kIID);
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        if (!data || db == nullptr || items->empty() || !IsObjectStyle(db, data->GetStyle())) return FailCommand();
        const UID style = data->GetStyle();
        const std::vector<ClassID> categories = data->GetCategories();
        // An empty list passes this loop. The command then records the style on each item but
        // copies none of its settings.
        for (ClassID c : categories)
            if (!IsObjectStyleCategory(c)) return FailCommand();
        // Every item is checked in a loop of its own before the first is changed. Merging this
        // with the loop below would leave earlier items altered when a later one is refused.
        for (UID uid : *items) {
            InterfacePtr<IAppliedObjectStyle> applied(db, uid);
            if (!layout_records::IsPageItem(db, uid) || !layout_records::IsChangeableItem(db, uid) || !applied)
                return FailCommand();
        }
        const auto applies = [&categories](ClassID c) {
            return std::find(categories.begin(), categories.end(), c) != categories.end();
        };
        InterfacePtr<IGraphicAttributes> styleAttrs(db, style);
        InterfacePtr<ITextWrap> styleWrap(db, style);
        InterfacePtr<IContourWrap> styleContour(db, style);
        for (UID uid : *items) {
            InterfacePtr<IAppliedObjectStyle> applied(db, uid);
            // The style is recorded whichever categories were asked for; they limit only the
            // copying that follows.
            applied->SetStyle(style);
            InterfacePtr<IGraphicAttributes> attrs(db, uid);
            if (attrs && styleAttrs)
                for (ClassID id : styleAttrs->GetAttributeIDs()) {
                    GraphicAttrValue v;
                    // An attribute without a category yields kInvalidClass, which cannot be in the
                    // list after the check above, so it is skipped. As in CopyStyleData, an
                    // attribute that the style does not have leaves the item's own value in place.
                    if (applies(ObjectStyleCategoryOf(id)) && styleAttrs->GetAttribute(id, &v)) attrs->SetAttribute(id, v);
                }
            InterfacePtr<ITextWrap> wrap(db, uid);
            // Wrap settings are replaced as a whole, as are the contour settings below. An item
            // without the interface is passed over without failing the command.
            if (wrap && styleWrap && applies(kTextWrapCategory)) wrap->SetSettings(styleWrap->GetSettings());
            InterfacePtr<IContourWrap> contour(db, uid);
            if (contour && styleContour && applies(kContourCategory)) contour->SetSettings(styleContour->GetSettings());
            InterfacePtr<IObjectStyle> styleRecord(db, style);
            // The applier gets the full options with their defined bits, so it is the one to
            // decide which fields to take over.
            if (styleRecord && applies(kTextFrameOptionsCategory) && gTextFrameOptionsApplier != nullptr)
                gTextFrameOptionsApplier(db, uid, styleRecord->GetTextFrameOptions());
        }
    }
    // Do leaves the item list as it was, so the items announced here are exactly those the style
    // was applied to.
    void DoNotify() override { layout_records::AnnounceItemChange(this, *GetItemList()); }
};

class StyleGroupNameData final : public CPMUnknown<IStyleGroupNameData> {
public:
    explicit StyleGroupNameData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(const PMString& name) override { name_ = name; }
    PMString Get() const override { return name_; }

private:
    PMString name_;
};

class StyleGroupParentData final : public CPMUnknown<IStyleGroupParentData> {
public:
    explicit StyleGroupParentData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(UID parent) override { parent_ = parent; }
    UID Get() const override { return parent_; }

private:
    UID parent_;
};

// Makes a style group below a given parent. The parent only has to be a group, of whatever style
// kind; the object style root is used just when no parent is named. Afterwards the item list holds
// the new group in place of the list that named the database.
class NewStyleGroupCmd final : public Command {
public:
    explicit NewStyleGroupCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(kAutoUndo); }

protected:
    void Do() override {
        InterfacePtr<IStyleGroupNameData> name(this, IStyleGroupNameData::kIID);
        InterfacePtr<IStyleGroupParentData> parent(this, IStyleGroupParentData::kIID);
        IDataBase* db = GetItemList()->GetDataBase();
        if (!name || !parent || db == nullptr) return FailCommand();
        const UID at = parent->Get() != kInvalidUID ? parent->Get() : RootGroupOf(db);
        InterfacePtr<IStyleGroup> group(db, at);
        if (at == kInvalidUID || !db->IsValidUID(at) || !group) return FailCommand();
        const UID made = TextStyles::NewGroup(db, at, name->Get());
        if (made == kInvalidUID) return FailCommand();
        SetItemList(UIDList(UIDRef(db, made)));
    }
};

// Creates the command, fills its item list and data, and processes it. The database travels only
// in the item list, so the list has to carry one even when it has no items. The result is what
// processing returns, or kFailure if the command or its data cannot be made.
ErrorCode RunStyleCmd(ClassID cls, const UIDList& items, UID style, UID group, const PMString& name,
                      const std::vector<ClassID>& categories) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    InterfacePtr<IObjectStyleCmdData> data(cmd, IObjectStyleCmdData::kIID);
    if (!cmd || !data) return kFailure;
    cmd->SetItemList(items);
    data->Set(style, group, name, categories);
    return CmdUtils::ProcessCommand(cmd);
}

class ObjectStyleUtils final : public CPMUnknown<IObjectStyleUtils> {
public:
    explicit ObjectStyleUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    ErrorCode CreateObjectStyle(IDataBase* db, UID basedOn, UID group, const PMString& name) const override {
        if (db == nullptr) return kFailure;
        // UIDList(db) has no items and exists to name the database, which NewObjectStyleCmd reads
        // from it. For that reason a null database is turned away first.
        return RunStyleCmd(kNewObjectStyleCmdBoss, UIDList(db), basedOn, group, name, {});
    }
    ErrorCode ApplyObjectStyle(const UIDList& items, UID style, const std::vector<ClassID>& categories) const override {
        return RunStyleCmd(kApplyObjectStyleCmdBoss, items, style, kInvalidUID, PMString(), categories);
    }
};

class ObjectStyleCategoryUtils final : public CPMUnknown<IObjectStyleCategoryUtils> {
public:
    explicit ObjectStyleCategoryUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    std::vector<ClassID> GetTextFrameCategories() const override { return ObjectStyleCategories(); }
    // A graphic frame can take every category except the text frame options. remove keeps the
    // order of the rest, so the list is still ascending.
    std::vector<ClassID> GetGraphicCategories() const override {
        std::vector<ClassID> v = ObjectStyleCategories();
        v.erase(std::remove(v.begin(), v.end(), kTextFrameOptionsCategory), v.end());
        return v;
    }
};

// The object style boss builds on kStyleBoss and adds the attribute, wrap and contour interfaces
// that ApplyObjectStyleCmd also looks for on page items; that shared set is what lets it copy
// settings straight across. Each command class is joined here to the data interfaces its Do
// queries; leave one out and the command fails at its first test.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kObjectStyleBoss,
                                  kStyleBoss,
                                  {{IObjectStyle::kIID, kPersistObjectStyleImpl},
                                   {IObjectStyleCategories::kIID, kObjectStyleCategoriesImpl},
                                   {ITextFrameOptionsData::kIID, kTextFrameOptionsDataImpl},
                                   {IGraphicAttributes::kIID, kPersistGraphicAttributesImpl},
                                   {ITextWrap::kIID, kPersistTextWrapImpl},
                                   {IContourWrap::kIID, kPersistContourWrapImpl}},
                                  "kObjectStyleBoss"}},
    HostClassLink{COMMAND_CLASS(kNewObjectStyleCmdBoss, kNewObjectStyleCmdImpl,
                                {IObjectStyleCmdData::kIID, kObjectStyleCmdDataImpl})},
    HostClassLink{COMMAND_CLASS(kApplyObjectStyleCmdBoss, kApplyObjectStyleCmdImpl,
                                {IObjectStyleCmdData::kIID, kObjectStyleCmdDataImpl})},
    HostClassLink{COMMAND_CLASS(kNewStyleGroupCmdBoss, kNewStyleGroupCmdImpl,
                                {IStyleGroupNameData::kIID, kStyleGroupNameDataImpl},
                                {IStyleGroupParentData::kIID, kStyleGroupParentDataImpl})},
};

// Extends bosses that are defined elsewhere, from a constructor that runs during static
// initialisation. Without the page item add-in ApplyObjectStyleCmd would refuse every item, since
// it requires IAppliedObjectStyle on each.
struct AddIns {
    AddIns() {
        HostAddInDefinitions().push_back(
            AddInDefinition{kPageItemBoss, {{IAppliedObjectStyle::kIID, kPersistAppliedObjectStyleImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss,
                                                         {{IObjectStyleUtils::kIID, kObjectStyleUtilsImpl},
                                                          {IObjectStyleCategoryUtils::kIID, kObjectStyleCategoryUtilsImpl}}});
    }
};
const AddIns gAddIns;

}  // namespace

// The two classes with a ReadWrite use the persistent form of the macro, as their data is stored
// with the document. The others keep nothing beyond the life of the object.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistObjectStyle, kPersistObjectStyleImpl)
REGISTER_HOST_IMPLEMENTATION(ObjectStyleCategoriesImpl, kObjectStyleCategoriesImpl)
REGISTER_HOST_IMPLEMENTATION(TextFrameOptionsDataImpl, kTextFrameOptionsDataImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistAppliedObjectStyle, kPersistAppliedObjectStyleImpl)
REGISTER_HOST_IMPLEMENTATION(ObjectStyleUtils, kObjectStyleUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(ObjectStyleCategoryUtils, kObjectStyleCategoryUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(ObjectStyleCmdData, kObjectStyleCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(NewObjectStyleCmd, kNewObjectStyleCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ApplyObjectStyleCmd, kApplyObjectStyleCmdImpl)
REGISTER_HOST_IMPLEMENTATION(StyleGroupNameData, kStyleGroupNameDataImpl)
REGISTER_HOST_IMPLEMENTATION(StyleGroupParentData, kStyleGroupParentDataImpl)
REGISTER_HOST_IMPLEMENTATION(NewStyleGroupCmd, kNewStyleGroupCmdImpl)

namespace ObjectStyles {

UID FindByPath(IDataBase* db, const PMString& path) {
    InterfacePtr<IStyleTree> tree(TextStyles::QueryTree(db, kObjectStyleKind));
    const UID found = tree ? tree->FindByFullPath(path) : kInvalidUID;
    // The UID found is tested again, so a path that leads to something other than an object style,
    // such as a group, counts as not found.
    return IsObjectStyle(db, found) ? found : kInvalidUID;
}

// Checks the style and the value against the attribute before storing, and on false leaves the
// style unchanged. Writes directly, without a command.
bool SetAttribute(IDataBase* db, UID style, ClassID id, double real, int32_t first, int32_t second) {
    const GraphicAttrValue v{real, first, second};
    InterfacePtr<IGraphicAttributes> attrs(db, style);
    if (!IsObjectStyle(db, style) || !attrs || !IsUsableGraphicAttrValue(db, id, v)) return false;
    attrs->SetAttribute(id, v);
    return true;
}

bool SetCategories(IDataBase* db, UID style, const std::vector<ClassID>& categories) {
    InterfacePtr<IObjectStyle> s(db, style);
    if (!IsObjectStyle(db, style) || !s) return false;
    // All categories are checked before the record is touched, so one unknown entry refuses the
    // whole list. An empty list is accepted and clears the style's categories.
    for (ClassID c : categories)
        if (!IsObjectStyleCategory(c)) return false;
    s->SetCategories(categories);
    return true;
}

bool SetTextFrameOptions(IDataBase* db, UID style, const TextFrameOptions& options) {
    InterfacePtr<IObjectStyle> s(db, style);
    if (!IsObjectStyle(db, style) || !s || !IsValidTextFrameOptions(options)) return false;
    s->SetTextFrameOptions(options);
    return true;
}

// Replaces any applier set before; null switches the step off.
void SetTextFrameOptionsApplier(TextFrameOptionsApplier applier) { gTextFrameOptionsApplier = applier; }

}  // namespace ObjectStyles

namespace {

// The longest result is "0x" with eight digits and the closing zero, 11 bytes, so the buffer of 16
// cannot cut it short. 255 gives "0xFF".
std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// The stored image is looked for first, so an item that keeps no applied style record adds nothing
// to its line. That lookup is on DataBase rather than IDataBase, hence the cast; a database of
// another type writes nothing.
void WriteAppliedStyle(IDataBase* db, UID uid, DumpLine& line) {
    auto* full = dynamic_cast<DataBase*>(db);
    if (full == nullptr || !full->CaptureImage(uid, kPersistAppliedObjectStyleImpl).has_value()) return;
    InterfacePtr<IAppliedObjectStyle> applied(db, uid);
    if (applied && applied->GetStyle() != kInvalidUID) line.Uid("ostyle", applied->GetStyle());
}

// The check on open: object style records read whole with known categories and options in
// range (record.*), only object styles carry them (style.object-class), and a page item's
// applied style is an object style (style.applied).
ErrorCode CheckObjectStyles(const ObjectModel&, DataBase& db, DocumentDamage& damage) {
    // Styles can be visited after the items that use them, so the walk only collects classes and
    // references. The references are judged once every UID's class is known.
    std::map<UID, ClassID> classes;
    std::vector<std::pair<UID, UID>> applied;  // item -> its style
    db.VisitStoredImages([&](UID uid, ClassID cls, const ImageMap& images) {
        classes[uid] = cls;
        for (const auto& [impl, image] : images) {
            // Once damage is noted the remaining images are skipped, so the first finding is the
            // one reported.
            if (damage.Found()) return;
            // Images of other implementations leave this value as it is. It has to test as good by
            // default, or each of them would be noted as damage below.
            stream_records::RecordRead read;
            if (impl == kPersistObjectStyleImpl) {
                ObjectStyleRecord record;
                read = DecodeImage(image, &record);
                if (read && cls != kObjectStyleBoss) NoteDamage(damage, "style.object-class", uid, impl);
            } else if (impl == kPersistAppliedObjectStyleImpl) {
                UIDRecord record;
                read = DecodeImage(image, &record);
                // kInvalidUID means that no style is applied, so there is nothing to look up
                // later.
                if (record.uid != kInvalidUID) applied.emplace_back(uid, record.uid);
            }
            if (!read) NoteDamage(damage, read.Check(), uid, impl);
        }
    });
    if (damage.Found()) return kDamagedFileError;
    for (const auto& [item, style] : applied) {
        auto it = classes.find(style);
        // Fails both when the document has no object with the style's UID and when that object is
        // of another class, such as a group. The damage is noted against the item, which holds the
        // bad reference.
        if (it == classes.end() || it->second != kObjectStyleBoss)
            return Damaged(damage, "style.applied", item, kPersistAppliedObjectStyleImpl);
    }
    return kSuccess;
}

// Hooks the dump field and the check on open into their lists at static initialisation; nothing
// else in this file calls those two functions.
struct DumpRegistration {
    DumpRegistration() {
        RegisterDumpItemFields(&WriteAppliedStyle, {kPersistAppliedObjectStyleImpl});
        AddDocumentCheck(&CheckObjectStyles);
    }
};
const DumpRegistration gDumpRegistration;

}  // namespace

void WriteObjectStyleFields(IDataBase* db, UID uid, DumpLine& line) {
    WriteGraphicDumpFields(db, uid, line);
    InterfacePtr<IObjectStyle> style(db, uid);
    if (!style) return;
    std::string text;
    // The comma goes before each entry but the first, so two categories give a form like
    // "[0x1F,0x2A]" and none give "[]". The record's ascending order makes the text the same
    // however the categories were set.
    for (ClassID c : style->GetCategories()) text += (text.empty() ? "" : ",") + Hex(c.Get());
    line.Raw("categories", "[" + text + "]");
    const TextFrameOptions o = style->GetTextFrameOptions();
    // A style that defines no option writes no frameopts at all, even if the stored values differ
    // from the defaults.
    if (o.defined == 0) return;
    // Twelve values in a fixed order, beginning with the defined bits in hex. Fields whose bit is
    // clear are written too, so read the values together with the first one.
    line.Raw("frameopts", "(" + Hex(static_cast<uint32_t>(o.defined)) + "," + std::to_string(o.columnCount) + "," +
                              FormatDumpNumber(o.gutter) + "," + std::to_string(o.verticalJustification) + "," +
                              FormatDumpNumber(o.verticalJustificationLimit) + "," + FormatDumpNumber(o.insets.Left()) +
                              "," + FormatDumpNumber(o.insets.Top()) + "," + FormatDumpNumber(o.insets.Right()) + "," +
                              FormatDumpNumber(o.insets.Bottom()) + "," + std::to_string(o.firstBaselineKind) + "," +
                              FormatDumpNumber(o.firstBaselineMinimum) + "," + std::to_string(o.frameSetting24) + ")");
}

std::vector<ImplementationID> ObjectStyleDumpShown() {
    return {kPersistStyleImpl, kPersistObjectStyleImpl, kPersistGraphicAttributesImpl, kPersistTextWrapImpl,
            kPersistContourWrapImpl};
}

// Makes three styles in the root group and names them to the tree for its special roles. It does
// not look for styles made earlier, so call it once for a new document. Without an object style
// tree or a root group it does nothing.
void AddDefaultObjectStyles(IDataBase* db) {
    InterfacePtr<IStyleTree> base(TextStyles::QueryTree(db, kObjectStyleKind));
    // The cast gives a plain pointer with no reference; base keeps the tree alive until the
    // function ends.
    auto* tree = dynamic_cast<IObjectStyleTree*>(base.get());
    if (tree == nullptr || tree->GetRootGroupUID() == kInvalidUID) return;
    const UID root = tree->GetRootGroupUID();
    const UID none = TextStyles::NewStyle(db, root, PMString("[None]"), kInvalidUID, AttributeBossList());
    const UID graphics = TextStyles::NewStyle(db, root, PMString("[Graphics Frame]"), kInvalidUID, AttributeBossList());
    const UID text = TextStyles::NewStyle(db, root, PMString("[Text Frame]"), kInvalidUID, AttributeBossList());
    // The styles were just made in this very tree, so they are taken.
    (void)tree->SetNoneStyleUID(none);
    (void)tree->SetDefaultStyleUID(graphics);
    (void)tree->SetTextFrameStyleUID(text);
}
