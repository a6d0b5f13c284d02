// Page-item snapshots: gathering a frame's settings, resetting them and applying them.
#include "framework/document/page_item_info.h"

#include <cmath>

#include "framework/document/swatch_refs.h"
#include "framework/document/zu_process_command.h"
#include "host/compose/text_frame_options.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/layout/frame_fitting.h"
#include "host/layout/graphic_attributes.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/layout/text_wrap.h"
#include "host/text/object_styles.h"
#include "host/text/text_styles.h"

namespace {

// Absolute, not relative, and compared strictly: 12.0 and 12.000000001 count as the same, 12.0 and
// 12.0000001 do not. Same and AnglesEqual share it, so changing it alters both which values are
// recorded and which are written back.
constexpr double kTolerance = 1e-8;
// Marks a double field as not recorded. Gathering leaves it where the style already gives the
// value or nothing could be read, and the apply steps skip such a field or hand the marker on
// unchanged.
constexpr double kUnset = kZuUnset;

// Wraps the queried utility interface so that its reference is released with the pointer. The
// result may be empty, so callers test it before use.
template <class T>
InterfacePtr<T> Utils() {
    return InterfacePtr<T>(static_cast<T*>(UtilsBoss::QueryUtils(T::kIID)));
}

// The comparison is exact, so the marker has to be stored untouched. Arithmetic on it could
// produce an ordinary-looking value, which is why scaled fields such as cornerSize or the tints
// are tested with IsSet before they are halved or multiplied.
bool IsSet(double v) { return v != kUnset; }
bool Same(double a, double b) { return std::fabs(a - b) < kTolerance; }

// Keeps the first failure of a run of steps.
struct FirstFailure {
    int32_t code = 0;
    // Later failures do not replace the first: results 0, 5, 7 leave 5. Noting does not stop
    // anything by itself; a caller that must not go on tests code, as ApplyWrapSettings does.
    void Note(int32_t result) {
        if (code == 0 && result != 0) code = result;
    }
    void Note(ErrorCode result) { Note(static_cast<int32_t>(result.Get())); }
};

// A host error a step left behind is reported through the result only.
ErrorCode Cleared(ErrorCode result) {
    if (result != kSuccess) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return result;
}

// Brings an angle into the range from -179 up to but not including 181. fmod first leaves a value
// between -360 and 360, so one turn either way is enough: 270 becomes -90, -180 becomes 180, 180
// stays 180 and 181 becomes -179.
double FoldAngle(double degrees) {
    // fmod of an infinity would give NaN, so a value that is not finite goes back as it came.
    if (!std::isfinite(degrees)) return degrees;
    double r = std::fmod(degrees, 360.0);
    if (r < -179) r += 360;
    if (r >= 181) r -= 360;
    return r;
}

// The caller owns the returned reference and wraps it in an InterfacePtr.
IStyleTree* QueryObjectStyleTree(IDataBase* db) { return TextStyles::QueryTree(db, kObjectStyleKind); }

// The arrowhead provider whose name is exactly the given one, searched from the last
// provider; kInvalidClass when none.
ClassID ArrowHeadByName(std::u16string_view name) {
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    if (!registry) return kInvalidClass;
    // Counting down means that of two providers with the same name the one with the higher index
    // wins.
    for (int32_t n = registry->GetServiceProviderCount(kArrowHeadService) - 1; n >= 0; --n) {
        InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(kArrowHeadService, n));
        InterfacePtr<IArrowHeadData> data(provider, IArrowHeadData::kIID);
        if (data && data->GetName().View() == name) return GetClass(provider);
    }
    return kInvalidClass;
}

// The name of an arrowhead provider class; false for none.
bool ArrowHeadName(ClassID cls, ZuSpecName* name) {
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    if (!registry || cls == kInvalidClass) return false;
    InterfacePtr<IK2ServiceProvider> provider(registry->QueryServiceProviderByClassID(kArrowHeadService, cls));
    InterfacePtr<IArrowHeadData> data(provider, IArrowHeadData::kIID);
    if (!data) return false;
    const PMString text = data->GetName();
    name->Set(text.View().data(), text.View().size());
    return true;
}

// The host's wrap mode and contour type as a snapshot's wrap kind.
int32_t WrapKindOf(int32_t mode, int32_t contourType) {
    switch (mode) {
        case 1: return 2;
        case 2: return 3;
        case 3: return 1;
        case 6: {
            static constexpr int32_t kByType[] = {4, 7, 8, 9, 5, 6};
            return contourType >= 0 && contourType <= 5 ? kByType[contourType] : 0;
        }
        default: return 0;
    }
}

// The text frame (column item) a frame holds; kInvalidUID for a frame without text.
UID TextFrameOf(const ZuPageItem& item) {
    InterfacePtr<IFrameData> frame(item.GetDataBase(), item.GetUID());
    return frame ? frame->GetTextContentUID() : kInvalidUID;
}

// The text frame settings: columns and gutter of the text frame's columns, its stored options
// and the frame's insets, each recorded unless the applied object style controls text frame
// options and defines the same value.
void GatherTextFrameSettings(const ZuPageItem& item, ZuTextItemInfo& info) {
    IDataBase* db = item.GetDataBase();
    const UID textFrame = TextFrameOf(item);
    InterfacePtr<ITextFrameColumn> column(db, textFrame);
    // Without a column item nothing is recorded, the frame's insets included; every field keeps
    // the unset value that GatherText gave it just before.
    if (!column) return;
    InterfacePtr<IPMUnknown> object(db, item.GetUID(), kIID_IUNKNOWN);
    InterfacePtr<IObjectStyle> style(GetAppliedObjectStyle(object));
    InterfacePtr<IObjectStyleCategories> categories(style, IObjectStyleCategories::kIID);
    InterfacePtr<ITextFrameOptionsData> defined(style, ITextFrameOptionsData::kIID);
    // Controlling the category is not enough on its own: fromStyle also asks whether the single
    // field is defined. When styled is false, the default options in their are never compared,
    // because fromStyle fails first.
    const bool styled = categories && defined && categories->IsControlled(kTextFrameOptionsCategory);
    const TextFrameOptions their = styled ? defined->GetOptions() : TextFrameOptions{};
    const auto fromStyle = [&](int32_t field) { return styled && defined->GetState(field) == ITextFrameOptionsData::kDefined; };
    // A value is left out only when the style defines the field and both agree. With two columns
    // on the frame, a style that defines two leaves columnCount unset, while a style that defines
    // three, or leaves the field undefined, gets 2 recorded.
    const auto keepInt = [&](int32_t field, int32_t mine, int32_t theirs) { return !(fromStyle(field) && mine == theirs); };
    const auto keepReal = [&](int32_t field, double mine, double theirs) {
        return !(fromStyle(field) && Same(mine, theirs));
    };
    using F = TextFrameOptions;

    // 1. The text frame's own options; first-baseline codes above 5 are recorded as 1.
    const int32_t vj = column->GetVerticalJustification();
    if (keepInt(F::kVerticalJustification, vj, their.verticalJustification)) info.verticalJustification = vj;
    const double limit = column->GetVerticalJustificationLimit();
    if (keepReal(F::kVerticalJustificationLimit, limit, their.verticalJustificationLimit))
        info.verticalJustificationLimit = limit;
    int32_t baseline = column->GetFirstBaselineKind();
    // 6 is the unset marker of firstBaselineKind, so a higher host code kept as it is could be
    // mistaken for a setting that was not recorded and be skipped on applying. The change comes
    // before the comparison with the style, which therefore sees 1.
    if (baseline > 5) baseline = 1;
    if (keepInt(F::kFirstBaselineKind, baseline, their.firstBaselineKind)) info.firstBaselineKind = baseline;
    const double minimum = column->GetFirstBaselineMinimum();
    if (keepReal(F::kFirstBaselineMinimum, minimum, their.firstBaselineMinimum)) info.firstBaselineMinimum = minimum;
    const int32_t setting = column->GetFrameSetting24();
    if (keepInt(F::kFrameSetting24, setting, their.frameSetting24)) info.frameSetting24 = setting;

    // 2. Columns.
    InterfacePtr<ITextColumns> columns(db, textFrame);
    if (columns) {
        if (keepInt(F::kColumnCount, columns->GetColumnCount(), their.columnCount))
            info.columnCount = columns->GetColumnCount();
        if (keepReal(F::kGutter, columns->GetGutter(), their.gutter)) info.columnGutter = columns->GetGutter();
    }

    // 3. Insets: all four, unless the style defines a side with the same value.
    InterfacePtr<ITextInset> inset(db, item.GetUID());
    // The insets are read from the frame, not from its column item, and stay unset when the frame
    // offers none.
    if (!inset) return;
    const TextInsets in = inset->GetInsets();
    const PMRect& theirs = their.insets;
    if (keepReal(F::kInsetLeft, in.left, theirs.left)) info.leftInset = in.left;
    if (keepReal(F::kInsetTop, in.top, theirs.top)) info.topInset = in.top;
    if (keepReal(F::kInsetRight, in.right, theirs.right)) info.rightInset = in.right;
    if (keepReal(F::kInsetBottom, in.bottom, theirs.bottom)) info.bottomInset = in.bottom;
}

// Processes a command of the class on one item with its data set by `fill`; the host's error
// is cleared and returned. kFailure when the command cannot be made.
template <class Fill>
ErrorCode ProcessOn(ClassID cls, const UIDRef& item, Fill fill) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    if (!cmd || !fill(cmd.get())) return kFailure;
    cmd->SetItemList(UIDList(item));
    return ZuProcessCommand(cmd);
}

ErrorCode ProcessInt(ClassID cls, const UIDRef& item, int32_t value) {
    return ProcessOn(cls, item, [value](ICommand* cmd) {
        InterfacePtr<IIntData> data(cmd, IIntData::kIID);
        if (data) data->Set(value);
        // A command without the data interface must not run with its default value, so a missing
        // interface is reported back to ProcessOn.
        return bool(data);
    });
}

ErrorCode ProcessReal(ClassID cls, const UIDRef& item, double value) {
    return ProcessOn(cls, item, [value](ICommand* cmd) {
        InterfacePtr<IRealNumberData> data(cmd, IRealNumberData::kIID);
        if (data) data->Set(value);
        return bool(data);
    });
}

// Every set text frame setting through its command (none undoable on its own); the first
// failure, or 0.
int32_t ApplyTextFrameSettings(const ZuPageItem& item, const ZuTextItemInfo& info) {
    FirstFailure result;
    const UIDRef frame = item.GetUIDRef();
    // 1. Columns and gutter; the third setting (a fixed column width) 0.
    if (info.columnCount != INT32_MIN || IsSet(info.columnGutter)) {
        result.Note(ProcessOn(kSetTextColumnsCmdBoss, frame, [&info](ICommand* cmd) {
            InterfacePtr<ITextColumnsData> data(cmd, ITextColumnsData::kIID);
            if (!data) return false;
            // One command sets both values, so an unset one is replaced by the host's keep value.
            // With only a gutter of 12 recorded, the count passed is kKeepCount and the frame
            // keeps its number of columns.
            data->Set(info.columnCount != INT32_MIN ? info.columnCount : ITextColumnsData::kKeepCount,
                      IsSet(info.columnGutter) ? info.columnGutter : ITextColumnsData::kKeep, 0);
            return true;
        }));
    }
    // 2. The text frame's options (the frame itself stands for a frame without text, which the
    // commands refuse).
    const UID textFrame = TextFrameOf(item);
    const UIDRef text(item.GetDataBase(), textFrame != kInvalidUID ? textFrame : item.GetUID());
    // 4, and below it 6 and 5, are the markers that ResetText stores for settings that were not
    // recorded.
    if (info.verticalJustification != 4)
        result.Note(ProcessInt(kSetVerticalJustificationCmdBoss, text, info.verticalJustification));
    if (IsSet(info.verticalJustificationLimit))
        result.Note(ProcessReal(kSetVerticalJustificationLimitCmdBoss, text, info.verticalJustificationLimit));
    if (info.firstBaselineKind != 6) result.Note(ProcessInt(kSetFirstBaselineKindCmdBoss, text, info.firstBaselineKind));
    if (IsSet(info.firstBaselineMinimum))
        result.Note(ProcessReal(kSetFirstBaselineMinimumCmdBoss, text, info.firstBaselineMinimum));
    if (info.frameSetting24 != 5) result.Note(ProcessInt(kSetFrameSetting24CmdBoss, text, info.frameSetting24));
    // 3. Insets, from the frame's current ones.
    if (info.HasInsets()) {
        InterfacePtr<ITextInset> inset(frame, ITextInset::kIID);
        // The inset command takes four sides at once, so the present ones are needed to fill in
        // those that were not recorded. A frame without the interface counts as having insets of
        // zero.
        const TextInsets current = inset ? inset->GetInsets() : TextInsets{};
        const ZuBounds to = info.InsetsToApply(ZuBounds{current.left, current.top, current.right, current.bottom});
        result.Note(ProcessOn(kSetTextInsetCmdBoss, frame, [&to](ICommand* cmd) {
            InterfacePtr<ITextInset> data(cmd, ITextInset::kIID);
            if (!data) return false;
            data->SetInsets(TextInsets{to.left, to.top, to.right, to.bottom});
            return true;
        }));
    }
    return result.code;
}

}  // namespace

// Compares directly, then once more with the larger angle turned back by 360. 350 and -10 are
// equal because 350 becomes -10; 730 and 10 are not, since only one turn is taken off. Callers
// must therefore pass angles no more than about one turn apart.
bool AnglesEqual(double a, double b) {
    if (std::fabs(a - b) < kTolerance) return true;
    if (a - b > kTolerance) a -= 360;
    else b -= 360;
    return std::fabs(a - b) < kTolerance;
}

// The caller owns the returned style and has to release it, usually through an InterfacePtr. The
// result is null when the item has no applied-style interface, or when neither its style nor the
// default style can be opened.
IObjectStyle* GetAppliedObjectStyle(const IPMUnknown* item) {
    InterfacePtr<IAppliedObjectStyle> applied(item, IAppliedObjectStyle::kIID);
    if (!applied) return nullptr;
    IDataBase* db = ::GetDataBase(item);
    // A stored UID that does not open as an object style falls through to the document's default
    // style. forget() gives up the local pointer's reference, which would otherwise be released on
    // return.
    if (InterfacePtr<IObjectStyle> style(db, applied->GetStyle()); style) return style.forget();
    InterfacePtr<IStyleTree> tree(QueryObjectStyleTree(db));
    return tree ? InterfacePtr<IObjectStyle>(db, tree->GetDefaultStyleUID()).forget() : nullptr;
}

// Follows the path from the root group, making each group that is missing. For groups A and B and
// the style name C, with only A present, it finds A, makes B inside it, sets group to B and
// shortens fullName to C. Without a separator, group is the root and the name stays whole. On
// failure fullName is unchanged, but group may have moved on and groups already made remain.
bool EnsureStyleGroupPath(PMString& fullName, UID& group, IDataBase* db, IStyleTree* tree) {
    if (tree == nullptr || tree->GetRootGroupUID() == kInvalidUID) return false;
    group = tree->GetRootGroupUID();
    std::u16string_view rest = fullName.View();
    std::u16string own;
    while (true) {
        const std::size_t cut = rest.find(kStylePathSeparator);
        if (cut == std::u16string_view::npos) {
            // rest is a view into fullName, so the last part is copied out before fullName is
            // assigned below.
            own = std::u16string(rest);
            break;
        }
        const PMString part(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
        UID found = kInvalidUID;
        InterfacePtr<IStyleGroup> at(db, group);
        for (int32_t i = 0; at && i < at->GetNodeCount() && found == kInvalidUID; ++i) {
            // Only group nodes are compared, so a style that bears the same name as the wanted
            // group is passed over. The search ends at the first match.
            InterfacePtr<IStyleInfo> info(db, at->GetNodeUID(i));
            if (info && info->GetNodeKind() == kStyleGroupNode && info->GetName().Compare(false, part) == 0)
                found = at->GetNodeUID(i);
        }
        if (found == kInvalidUID) {
            InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewStyleGroupCmdBoss));
            InterfacePtr<IStyleGroupNameData> name(cmd, IStyleGroupNameData::kIID);
            InterfacePtr<IStyleGroupParentData> parent(cmd, IStyleGroupParentData::kIID);
            if (!cmd || !name || !parent) return false;
            // The list starts empty, with just the database; after the command has run it holds
            // the new group, which is read from it below. The test for an empty list protects that
            // read.
            cmd->SetItemList(UIDList(db));
            name->Set(part);
            parent->Set(group);
            if (ZuProcessCommand(cmd) != kSuccess || cmd->GetItemList()->empty()) return false;
            found = (*cmd->GetItemList())[0];
        }
        // The next part of the path is looked up inside this group, so the order of the parts
        // decides the nesting.
        group = found;
    }
    fullName = PMString(own);
    return true;
}

// Decides whether a graphic attribute is worth recording beside the style's name. The tests run in
// a fixed order: with no style attributes to compare, the answer is true even for an attribute the
// item lacks, and the caller's own read then settles it; after that, an attribute the item lacks
// is never a difference.
bool AttributeDiffersFromStyle(ClassID attribute, const IGraphicAttributes* item, const IObjectStyle* style) {
    InterfacePtr<IGraphicAttributes> styleAttrs(style, IGraphicAttributes::kIID);
    if (!styleAttrs) return true;
    if (item == nullptr || !item->HasAttribute(attribute)) return false;
    InterfacePtr<IObjectStyleCategories> categories(style, IObjectStyleCategories::kIID);
    // A style that does not control the attribute does not supply it on applying, so the item's
    // value counts as its own even if both happen to match.
    if (!categories || !categories->IsControlled(attribute)) return true;
    InterfacePtr<IGraphicAttrComparison> mine(
        static_cast<IGraphicAttrComparison*>(item->QueryAttribute(attribute, IGraphicAttrComparison::kIID)));
    InterfacePtr<IPMUnknown> theirs(styleAttrs->QueryAttribute(attribute, kIID_IUNKNOWN));
    // When either side cannot be compared, the attribute counts as different: recording a value
    // twice does no harm, while leaving it out would lose it.
    return !mine || !theirs || !mine->IsEqual(theirs);
}

// ---- ZuBasePageItemInfo ----

void ZuBasePageItemInfo::Reset() {
    // The derived Reset methods call this one first and then set their own frameKind; in the
    // reverse order each snapshot would end as a plain frame.
    frameKind = kFrameInfo;
    shape = kFrameShape;
    bounds = ZuBounds{};
}

void ZuBasePageItemInfo::Gather(const ZuPageItem& item) {
    shape = kFrameShape;
    // Starts with the spread bounds and the plain frame shape, which stand when the item has no
    // path. A line replaces the bounds with its endpoints, so the meaning of the four numbers
    // depends on shape.
    bounds = item.GetSpreadBounds();
    InterfacePtr<IPathGeometry> path(item.GetDataBase(), item.GetUID());
    InterfacePtr<IPathUtils> pathUtils = Utils<IPathUtils>();
    if (path && pathUtils) {
        const int32_t kind = pathUtils->GetPathKind(path);
        if (kind == kLinePathKind) {
            shape = kLineShape;
            bounds = item.GetLineEndpoints();
        } else if (kind == kOvalPathKind || kind == kPolygonPathKind) {
            shape = kOtherPathShape;
        }
    }
    InterfacePtr<IGraphicAttributes> attrs(item.GetDataBase(), item.GetUID());
    InterfacePtr<IGraphicAttributeUtils> attrUtils = Utils<IGraphicAttributeUtils>();
    ClassID effect;
    // Runs after the path test and overrides its shape: an oval with one of the three effects ends
    // with the corner shape. Other effects leave the shape found from the path.
    if (attrUtils && attrUtils->GetCornerEffect(attrs, &effect) == kSuccess) {
        if (effect == kCornerEffectABoss) shape = kCornerShapeA;
        else if (effect == kCornerEffectBBoss) shape = kCornerShapeB;
        else if (effect == kCornerEffectCBoss) shape = kCornerShapeC;
    }
}

// ---- ZuPageItemInfo ----

void ZuPageItemInfo::ResetFrame() {
    // Every field gets a value that the apply step reads as not recorded: 3 for the stroke
    // alignment, -1 for the end cap, 0 for the Set flags and the unset marker for the numbers. A
    // new field needs such a value here and the matching test in ApplyFrame.
    rotation = skew = kUnset;
    flippedHorizontally = flippedVertically = locked = wrapFromStyle = 0;
    objectStyleName.clear();
    cornerSize = strokeWeight = strokeTint = gapTint = fillTint = kUnset;
    strokeColor.Clear();
    gapColor.Clear();
    fillColor.Clear();
    strokeType = ZuStrokeSpec{};
    strokeAlignment = 3;
    lineStartSet = lineEndSet = 0;
    lineStart.Clear();
    lineEnd.Clear();
    endCap = -1;
    textWrap.Reset();
    flag28280Set = 0;
}

void ZuPageItemInfo::Reset() {
    ZuBasePageItemInfo::Reset();
    ResetFrame();
}

void ZuPageItemInfo::Gather(const ZuPageItem& item) {
    // The base part has to come first, because GatherFrame reads line ends only when shape already
    // says the item is a line.
    ZuBasePageItemInfo::Gather(item);
    GatherFrame(item);
}

void ZuPageItemInfo::GatherFrame(const ZuPageItem& item) {
    // Clears first, so an item that cannot be opened yields an empty frame part and not the
    // settings of the item gathered before.
    ResetFrame();
    IDataBase* db = item.GetDataBase();
    ZuDocument* document = item.GetDocument();
    InterfacePtr<IPMUnknown> object(db, item.GetUID(), kIID_IUNKNOWN);
    if (!object || document == nullptr) return;
    InterfacePtr<IObjectStyle> style(GetAppliedObjectStyle(object));
    if (InterfacePtr<IStyleInfo> info(style, IStyleInfo::kIID); info)
        objectStyleName = std::u16string(info->GetFullPath().View());

    InterfacePtr<IGraphicAttributes> attrs(db, item.GetUID());
    InterfacePtr<IGraphicAttributeUtils> u = Utils<IGraphicAttributeUtils>();
    // With a named style only the differences from it are kept, since applying the style brings
    // back the rest. Without a name there would be nothing to bring them back, so every readable
    // attribute is wanted.
    const auto wanted = [&](ClassID id) { return objectStyleName.empty() || AttributeDiffersFromStyle(id, attrs, style); };
    // Percent to fraction: 50 becomes 0.5. The host's -1 is taken as the full 100 percent and
    // becomes 1, so applying the snapshot writes 100, not -1.
    const auto tint = [](double percent) { return (percent == -1 ? 100 : percent) / 100; };
    if (u) {
        ClassID effect;
        double radius = 0;
        // The radius is read only when a corner effect is present, and twice its value is kept: a
        // radius of 6 is recorded as 12 and halved again by ApplyFrame.
        if (u->GetCornerEffect(attrs, &effect) == kSuccess && effect != kInvalidClass && wanted(kCornerRadiusAttr) &&
            u->GetCornerRadius(attrs, &radius) == kSuccess)
            cornerSize = 2 * radius;
        GraphicStrokeType type{};
        // A stroke type of no table leaves the spec unset.
        if (wanted(kStrokeTypeAttr) && u->GetStrokeType(attrs, &type) == kSuccess)
            (void)document->GetStrokeSpec(ZuStrokeStyleRef{type.styleClass, type.style}, strokeType);
        // This variable, like code and swatch, is reused by several reads. Each use follows its
        // own successful read in the same condition, so a failed read cannot record the previous
        // attribute's value.
        double value = 0;
        if (wanted(kStrokeWeightAttr) && u->GetStrokeWeight(attrs, &value) == kSuccess) strokeWeight = value;
        int32_t code = 0;
        if (wanted(kStrokeAlignmentAttr) && u->GetStrokeAlignment(attrs, &code) == kSuccess) strokeAlignment = code;
        UID swatch;
        // A UID that is no swatch still gets a colour record (index 2); so below.
        if (wanted(kStrokeColorAttr) && u->GetStrokeColor(attrs, &swatch) == kSuccess)
            (void)document->GetColorSpec(swatch, strokeColor);
        if (wanted(kStrokeTintAttr) && u->GetStrokeTint(attrs, &value) == kSuccess) strokeTint = tint(value);
        if (wanted(kGapColorAttr) && u->GetGapColor(attrs, &swatch) == kSuccess) (void)document->GetColorSpec(swatch, gapColor);
        if (wanted(kGapTintAttr) && u->GetGapTint(attrs, &value) == kSuccess) gapTint = tint(value);
        if (wanted(kEndCapAttr) && u->GetEndCap(attrs, &code) == kSuccess) endCap = code;
        if (shape == kLineShape) {
            ClassID head;
            if (wanted(kLineStartAttr) && u->GetLineStart(attrs, &head) == kSuccess) {
                // The flag records that the end was read, apart from whether it has an arrowhead.
                // Set with an empty name means explicitly none, which ApplyFrame writes; a flag of
                // 0 leaves the target's line end alone.
                lineStartSet = 1;
                if (!ArrowHeadName(head, &lineStart)) lineStart.Clear();
            }
            if (wanted(kLineEndAttr) && u->GetLineEnd(attrs, &head) == kSuccess) {
                lineEndSet = 1;
                if (!ArrowHeadName(head, &lineEnd)) lineEnd.Clear();
            }
        }
        // A UID that is no swatch still gets a colour record (index 2).
        if (wanted(kFillColorAttr) && u->GetFillColor(attrs, &swatch) == kSuccess) (void)document->GetColorSpec(swatch, fillColor);
        if (wanted(kFillTintAttr) && u->GetFillTint(attrs, &value) == kSuccess) fillTint = tint(value);
    }

    if (InterfacePtr<ITransform> transform(db, item.GetUID()); transform) {
        const PMMatrix m = transform->GetInnerToParentMatrix();
        // The host's angle changes sign on the way into the snapshot: 90 is recorded as -90, and
        // 180 as 180, because folding turns -180 round. Rotation, skew and flips are recorded
        // without comparing them with the style.
        rotation = FoldAngle(-m.GetRotationAngle());
        skew = -m.GetSkewAngle();
        flippedHorizontally = transform->GetXScale() < 0 ? 1 : 0;
        flippedVertically = transform->GetYScale() < 0 ? 1 : 0;
    }

    // Text wrap: an empty graphic frame's single child stands for it when the frame wraps not.
    UID wrapItem = item.GetUID();
    InterfacePtr<ITextWrap> wrap(db, wrapItem);
    if (wrap && wrap->GetMode() == 0) {
        InterfacePtr<IFrameData> frame(db, item.GetUID());
        InterfacePtr<IHierarchy> hierarchy(db, item.GetUID());
        if (frame && frame->IsGraphicFrame() && hierarchy && hierarchy->GetChildCount() == 1) {
            InterfacePtr<ITextWrap> childWrap(db, hierarchy->GetChildUID(0));
            if (childWrap) {
                // The item has to change together with the wrap, because the contour below is read
                // from wrapItem; otherwise the child's mode would be paired with the frame's
                // contour.
                wrapItem = hierarchy->GetChildUID(0);
                wrap = std::move(childWrap);
            }
        }
    }
    if (wrap) {
        InterfacePtr<IContourWrap> contour(db, wrapItem);
        InterfacePtr<IObjectStyleCategories> categories(style, IObjectStyleCategories::kIID);
        InterfacePtr<ITextWrap> styleWrap;
        InterfacePtr<IContourWrap> styleContour;
        if (categories && categories->IsControlled(kTextWrapCategory)) {
            styleWrap = InterfacePtr<ITextWrap>(style, ITextWrap::kIID);
            if (!objectStyleName.empty()) wrapFromStyle = 1;
            // The style's contour counts only when the style controls text wrap as well, so
            // styleContour is never set in a case where the style does not control wrap.
            if (categories->IsControlled(kContourCategory)) styleContour = InterfacePtr<IContourWrap>(style, IContourWrap::kIID);
        }
        const int32_t type = contour ? contour->GetType() : 0;
        // Contour details are comparable only between contours of the same type. When the types
        // differ, the details the item's kind uses are all recorded, even where a number happens
        // to match.
        const bool compareContour = styleContour && styleContour->GetType() == type;
        const int32_t kind = WrapKindOf(wrap->GetMode(), type);
        // -1 equals no wrap kind, so without a style that controls wrap the item's kind is
        // recorded, 0 for no wrap included.
        const int32_t styleKind = styleWrap ? WrapKindOf(styleWrap->GetMode(), styleContour ? styleContour->GetType() : 0) : -1;
        if (kind != styleKind) textWrap.wrapKind = kind;
        if (contour) {
            // The snapshot holds ten times the host value and the byte as a fraction of 255: 2.5
            // becomes 25, and a byte of 51 becomes 0.2. ApplyPictureSettings reverses both.
            const double value = contour->GetValue() * 10, byte = contour->GetByte() / 255.0;
            const bool inside = contour->GetIncludeInsideEdges();
            const auto keepInside = [&] {
                if (!compareContour || styleContour->GetIncludeInsideEdges() != inside) textWrap.contourOptions[1] = inside ? 1 : 0;
            };
            const auto keepValues = [&] {
                if (!compareContour || styleContour->GetByte() != contour->GetByte()) textWrap.contourValues[2] = byte;
                if (!compareContour || !Same(styleContour->GetValue(), contour->GetValue())) textWrap.contourValues[1] = value;
            };
            const auto keepPath = [&] {
                if (!compareContour || styleContour->GetPathIndex() != contour->GetPathIndex())
                    textWrap.contourPathIndex = contour->GetPathIndex();
            };
            // Only contour types 1 to 3 have details to keep: type 1 the values and the
            // inside-edges option, type 2 those and a path index, type 3 the path index alone.
            if (kind >= 4) {
                if (type == 1) {
                    keepInside();
                    keepValues();
                } else if (type == 2) {
                    keepPath();
                    keepInside();
                    keepValues();
                } else if (type == 3) {
                    keepPath();
                }
            }
        }
        // Side and invert are kept for kind 1 and the contour kinds; kinds 2 and 3 leave them
        // unset, so applying those does not touch the target's.
        if (kind == 1 || (kind >= 4 && kind <= 9)) {
            if (!styleWrap || styleWrap->GetSide() != wrap->GetSide()) textWrap.wrapSide = wrap->GetSide();
            if (!styleWrap || styleWrap->GetInvert() != wrap->GetInvert()) textWrap.contourOptions[0] = wrap->GetInvert() == 1 ? 1 : 0;
        }
        if (kind != 0) {
            // The host numbers the offsets top, left, bottom, right; the pointer table ties those
            // indices to the named fields. ApplyWrapSettings builds its array in the same order.
            double* out[4] = {&textWrap.offsets.top, &textWrap.offsets.left, &textWrap.offsets.bottom, &textWrap.offsets.right};
            for (int32_t i = 0; i < 4; ++i)
                if (!styleWrap || !Same(styleWrap->GetOffset(i), wrap->GetOffset(i))) *out[i] = wrap->GetOffset(i);
        }
    }

    bool flag = false;
    if (u && u->GetGraphicFlag(attrs, &flag) == kSuccess) {
        flag28280 = flag ? 1 : 0;
        // Shows that the flag could be read, so that a flag28280 of 0 can be told from one never
        // gathered.
        flag28280Set = 1;
    }
    if (InterfacePtr<IItemLockData> lock(db, item.GetUID()); lock) locked = lock->IsLocked() != 0 ? 1 : 0;
}

int32_t ZuPageItemInfo::Apply(const ZuPageItem& item) const { return ApplyFrame(item, frameKind == kTextFrameInfo); }

// Works in the order style, own attributes, transform, text wrap, so that the item's own settings
// are written over what the style brought. A failed step does not stop the next, and the first
// failure is returned. textFrame selects the style categories applied, while frameKind selects the
// base of a newly made style.
int32_t ZuPageItemInfo::ApplyFrame(const ZuPageItem& item, bool textFrame) const {
    IDataBase* db = item.GetDataBase();
    ZuDocument* document = item.GetDocument();
    if (db == nullptr || document == nullptr || item.GetUID() == kInvalidUID) return static_cast<int32_t>(kFailure.Get());
    FirstFailure result;
    const UIDList items(item.GetUIDRef());

    // 1. The object style, made with its groups when the document lacks it.
    if (!objectStyleName.empty()) {
        InterfacePtr<IStyleTree> tree(QueryObjectStyleTree(db));
        InterfacePtr<IObjectStyleUtils> styleUtils = Utils<IObjectStyleUtils>();
        const PMString fullName{std::u16string_view(objectStyleName)};
        UID style = tree ? tree->FindByFullPath(fullName) : kInvalidUID;
        // A UID found under the path that does not open as an object style is treated as no style
        // at all, and one is made.
        if (style != kInvalidUID && !InterfacePtr<IObjectStyle>(db, style)) style = kInvalidUID;
        if (style == kInvalidUID && tree && styleUtils) {
            // A separate copy, because EnsureStyleGroupPath cuts it down to the style's own name.
            PMString own = fullName;
            UID group;
            if (!EnsureStyleGroupPath(own, group, db, tree)) {
                result.Note(kFailure);
            } else {
                // The text-frame and none styles are available only through this interface. If the
                // tree lacks it, base stays invalid and the default style is used below.
                auto* objectTree = dynamic_cast<IObjectStyleTree*>(tree.get());
                UID base = frameKind == kPictureFrameInfo ? tree->GetDefaultStyleUID()
                           : frameKind == kTextFrameInfo  ? (objectTree ? objectTree->GetTextFrameStyleUID() : kInvalidUID)
                                                          : (objectTree ? objectTree->GetNoneStyleUID() : kInvalidUID);
                if (base == kInvalidUID) base = tree->GetDefaultStyleUID();
                result.Note(Cleared(styleUtils->CreateObjectStyle(db, base, group, own)));
                // The create call reports only a result, so the new style is looked up by name
                // among the direct nodes of its group; groups of that name are passed over.
                InterfacePtr<IStyleGroup> in(db, group);
                for (int32_t i = 0; in && i < in->GetNodeCount() && style == kInvalidUID; ++i) {
                    InterfacePtr<IStyleInfo> info(db, in->GetNodeUID(i));
                    if (info && info->GetNodeKind() == kStyleNode && info->GetName().Compare(false, own) == 0)
                        style = in->GetNodeUID(i);
                }
            }
        }
        InterfacePtr<IObjectStyleCategoryUtils> categories = Utils<IObjectStyleCategoryUtils>();
        if (style != kInvalidUID && styleUtils && categories)
            result.Note(Cleared(styleUtils->ApplyObjectStyle(
                items, style, textFrame ? categories->GetTextFrameCategories() : categories->GetGraphicCategories())));
    }

    // 2. Graphic attributes, in one command.
    InterfacePtr<IGraphicAttributeUtils> u = Utils<IGraphicAttributeUtils>();
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kApplyGraphicAttrCmdBoss));
    InterfacePtr<IGraphicAttrList> list(cmd, IGraphicAttrList::kIID);
    if (u && cmd && list) {
        const auto add = [&list](IPMUnknown* attribute) {
            // Takes over the reference returned by the create call and releases it once the list
            // has been given the attribute.
            InterfacePtr<IPMUnknown> held(attribute);
            list->AddAttribute(held);
        };
        if (shape == kCornerShapeA || shape == kCornerShapeB || shape == kCornerShapeC) {
            const ClassID effect = shape == kCornerShapeA ? kCornerEffectABoss
                                   : shape == kCornerShapeB ? kCornerEffectBBoss
                                                            : kCornerEffectCBoss;
            // Corners are numbered from 1, and each gets the effect through an attribute of its
            // own.
            for (int32_t corner = 1; corner <= 4; ++corner) {
                add(u->CreateCornerEffectAttr(corner, effect));
                if (IsSet(cornerSize)) add(u->CreateCornerRadiusAttr(cornerSize / 2));
            }
        }
        if (IsSet(strokeWeight)) add(u->CreateStrokeWeightAttr(strokeWeight));
        // With a recorded weight of 0 there is no stroke to describe, so only the weight is
        // written and the target's other stroke attributes stay as they are.
        if (strokeWeight != 0) {
            if (strokeAlignment != 3) add(u->CreateStrokeAlignmentAttr(strokeAlignment));
            if (strokeColor.kind != ZuColorSpec::kNone)
                if (const UID swatch = ZuColorRef(document, strokeColor).GetSwatchUID(); swatch != kInvalidUID)
                    add(u->CreateStrokeColorAttr(swatch));
            if (IsSet(strokeTint)) add(u->CreateStrokeTintAttr(strokeTint * 100));
            if (gapColor.kind != ZuColorSpec::kNone)
                if (const UID swatch = ZuColorRef(document, gapColor).GetSwatchUID(); swatch != kInvalidUID)
                    add(u->CreateGapColorAttr(swatch));
            if (IsSet(gapTint)) add(u->CreateGapTintAttr(gapTint * 100));
            if (strokeType.kind != ZuStrokeSpec::kNone) {
                const ZuStrokeStyleRef ref = ZuStrokeRef(document, strokeType).GetStrokeStyle();
                if (ref.typeClass != kInvalidClass) add(u->CreateStrokeTypeAttr(GraphicStrokeType{ref.typeClass, ref.style}));
            }
        }
        if (endCap != -1) add(u->CreateEndCapAttr(endCap));
        if (shape == kLineShape) {
            const auto head = [&](int32_t set, const ZuSpecName& name, bool start) {
                if (set == 0) return;
                ClassID cls = kInvalidClass;
                // A recorded end with an empty name goes through with kInvalidClass and so takes
                // the arrowhead off. A name that no provider has returns instead, leaving the
                // target's present line end.
                if (!(set == 1 && name.View().empty())) {
                    cls = ArrowHeadByName(name.View());
                    if (cls == kInvalidClass) return;
                }
                add(start ? u->CreateLineStartAttr(cls) : u->CreateLineEndAttr(cls));
            };
            head(lineStartSet, lineStart, true);
            head(lineEndSet, lineEnd, false);
        }
        if (fillColor.kind != ZuColorSpec::kNone)
            if (const UID swatch = ZuColorRef(document, fillColor).GetSwatchUID(); swatch != kInvalidUID)
                add(u->CreateFillColorAttr(swatch));
        if (IsSet(fillTint)) add(u->CreateFillTintAttr(fillTint * 100));
        if (flag28280Set != 0 && flag28280 != 0) add(u->CreateGraphicFlagAttr(true));
        // A snapshot without graphic attributes runs no command.
        if (list->GetAttributeCount() > 0) {
            cmd->SetItemList(items);
            result.Note(ZuProcessCommand(cmd));
        }
    }

    // 3. The transform; nothing to change is no failure.
    const int32_t transformed = item.SetTransform(flippedHorizontally ? -1 : 1, flippedVertically ? -1 : 1, skew, rotation);
    if (transformed != 1) result.Note(transformed);

    // 4. Text wrap.
    if (!textWrap.IsUnset()) result.Note(ApplyWrapSettings(item, true, false));
    return result.code;
}

// Each setting is read first and written only if it differs. After the first noted failure the
// later settings are left alone. ApplyFrame calls this for the frame with the mode;
// ApplyPictureSettings calls it for the picture without the mode, after setting the contour
// itself.
int32_t ZuPageItemInfo::ApplyWrapSettings(const ZuPageItem& item, bool withMode, bool uniformTopOnly) const {
    InterfacePtr<ITextWrapUtils> w = Utils<ITextWrapUtils>();
    if (!w) return static_cast<int32_t>(kFailure.Get());
    const UIDRef ref = item.GetUIDRef();
    FirstFailure result;
    const auto note = [&result](ErrorCode code) { result.Note(Cleared(code)); };
    if (withMode && textWrap.wrapKind != 11) {
        // Reverses WrapKindOf for kinds 1 to 3. The contour kinds give mode 0 here, so the frame
        // itself does not wrap and the picture inside carries the contour. 11 marks a kind that
        // was not recorded.
        const int32_t mode = textWrap.wrapKind == 1 ? 3 : textWrap.wrapKind == 2 ? 1 : textWrap.wrapKind == 3 ? 2 : 0;
        int32_t current = 0;
        const ErrorCode read = w->GetMode(ref, &current);
        if (read != kSuccess) note(read);
        else if (current != mode) note(w->SetMode(ref, mode));
    }
    int32_t side = 0;
    if (textWrap.wrapSide != 6 && result.code == 0 && w->GetSide(ref, &side) == kSuccess && side != textWrap.wrapSide)
        note(w->SetSide(ref, textWrap.wrapSide));
    bool invert = false;
    // Values from 128 up mean not recorded, while gathering stores 0 or 1; the same convention
    // holds for contourOptions[1] and autoFit.
    if (textWrap.contourOptions[0] < 128 && result.code == 0 && w->GetInvert(ref, &invert) == kSuccess &&
        invert != (textWrap.contourOptions[0] != 0))
        note(w->SetInvert(ref, textWrap.contourOptions[0] != 0));
    const ZuWrapOffsets& o = textWrap.offsets;
    if (!o.IsUnset() && result.code == 0) {
        std::array<double, 4> current{};
        bool uniform = false;
        const ErrorCode read = w->GetOffsets(ref, &current, &uniform);
        if (read != kSuccess) return note(read), result.code;
        // Host order: top, left, bottom, right.
        const double wanted[4] = {o.top, o.left, o.bottom, o.right};
        bool differs = false;
        // When the host reports uniform offsets only the top one is compared, as it stands for all
        // four.
        for (int32_t i = 0; i < (uniform ? 1 : 4); ++i)
            if (IsSet(wanted[i]) && !Same(wanted[i], current[static_cast<std::size_t>(i)])) differs = true;
        if (differs) {
            std::array<double, 4> next{};
            for (std::size_t i = 0; i < 4; ++i)
                next[i] = IsSet(wanted[i]) && !(uniformTopOnly && uniform && i > 0) ? wanted[i] : kLeaveWrapOffset;
            note(w->SetOffsets(ref, next));
        }
    }
    return result.code;
}

// ---- ZuTextItemInfo ----

void ZuTextItemInfo::ResetText() {
    columnGutter = leftInset = topInset = rightInset = bottomInset = kUnset;
    // No column count uses this value, so it can mark the setting as not recorded. 6 for the first
    // baseline lies just above 5, the highest code that gathering records.
    columnCount = INT32_MIN;
    verticalJustificationLimit = firstBaselineMinimum = kUnset;
    firstBaselineKind = 6;
    verticalJustification = 4;
    frameSetting24 = 5;
}

void ZuTextItemInfo::Reset() {
    ZuPageItemInfo::Reset();
    ResetText();
    // Has to follow the base Reset, which sets the plain frame kind.
    frameKind = kTextFrameInfo;
}

void ZuTextItemInfo::Gather(const ZuPageItem& item) {
    ZuPageItemInfo::Gather(item);
    GatherText(item);
}

void ZuTextItemInfo::GatherText(const ZuPageItem& item) {
    // GatherTextFrameSettings writes only what differs from the style, so without this reset old
    // values would stay in the fields it skips.
    ResetText();
    GatherTextFrameSettings(item, *this);
}

int32_t ZuTextItemInfo::Apply(const ZuPageItem& item) const {
    const int32_t frame = ApplyFrame(item, true);
    // The text settings are applied only when every frame step succeeded; otherwise the frame's
    // first failure is returned and columns and insets stay untouched.
    return frame != 0 ? frame : ApplyText(item);
}

int32_t ZuTextItemInfo::ApplyText(const ZuPageItem& item) const { return ApplyTextFrameSettings(item, *this); }

bool ZuTextItemInfo::HasInsets() const {
    return IsSet(leftInset) || IsSet(topInset) || IsSet(rightInset) || IsSet(bottomInset);
}

bool ZuTextItemInfo::HasUnequalInsets() const {
    // An unset side takes part in the comparison through its marker: a left inset of 5 with the
    // others unset is unequal, four insets of 5 are not.
    return HasInsets() && (leftInset != rightInset || leftInset != topInset || leftInset != bottomInset);
}

// Returns all four sides, ready for the inset command. Given current insets of 2 all round and
// only a top of 6 recorded, a plain frame gets 6 at the top and keeps 2 elsewhere, whereas any
// other shape gets 6 on every side.
ZuBounds ZuTextItemInfo::InsetsToApply(const ZuBounds& current) const {
    if (!HasInsets()) return current;
    ZuBounds out = current;
    if (shape == kFrameShape && HasUnequalInsets()) {
        if (IsSet(leftInset)) out.left = leftInset;
        if (IsSet(topInset)) out.top = topInset;
        if (IsSet(rightInset)) out.right = rightInset;
        if (IsSet(bottomInset)) out.bottom = bottomInset;
        return out;
    }
    // One value for every side: the first one set, so an unset left inset never spreads.
    double v = leftInset;
    // The order of preference is left, top, right, bottom. HasInsets has already held, so one of
    // them is set and v never stays at the marker.
    for (double candidate : {leftInset, topInset, rightInset, bottomInset})
        if (IsSet(candidate)) {
            v = candidate;
            break;
        }
    return ZuBounds{v, v, v, v};
}

// ---- ZuImageItemInfo ----

void ZuImageItemInfo::ResetPicture() {
    pictureXScale = pictureYScale = pictureXOffset = pictureYOffset = pictureRotation = pictureSkew = kUnset;
    // 255 here and for autoFit, 4 for the fitting and 9 for the reference point mean not recorded;
    // HasFittingSettings tests the fitting fields against these same values.
    pictureOption = 255;
    fitting = 4;
    referencePoint = 9;
    cropLeft = cropTop = cropRight = cropBottom = kUnset;
    autoFit = 255;
}

void ZuImageItemInfo::Reset() {
    ZuPageItemInfo::Reset();
    ResetPicture();
    // Set last for the same reason as in the text snapshot: the base Reset writes its own kind.
    frameKind = kPictureFrameInfo;
}

void ZuImageItemInfo::Gather(const ZuPageItem& item) {
    ZuPageItemInfo::Gather(item);
    GatherPicture(item);
}

bool ZuImageItemInfo::HasFittingSettings() const {
    return fitting != 4 || referencePoint != 9 || IsSet(cropLeft) || IsSet(cropTop) || IsSet(cropRight) ||
           IsSet(cropBottom) || autoFit < 128;
}

void ZuImageItemInfo::GatherPicture(const ZuPageItem& item) {
    // Nothing below reads this option from the item, so the value already in the snapshot is
    // carried over the reset.
    const uint8_t option = pictureOption;
    ResetPicture();
    pictureOption = option;
    IDataBase* db = item.GetDataBase();
    InterfacePtr<IFrameData> frame(db, item.GetUID());
    if (!frame || !frame->IsGraphicFrame() || frame->GetTextContentUID() != kInvalidUID) return;
    InterfacePtr<IPMUnknown> object(db, item.GetUID(), kIID_IUNKNOWN);
    InterfacePtr<IObjectStyle> style(GetAppliedObjectStyle(object));
    InterfacePtr<IGraphicAttributes> attrs(db, item.GetUID());
    InterfacePtr<IFrameFittingUtils> fit = Utils<IFrameFittingUtils>();
    PMRect crops;
    int32_t point = 0, code = 0;
    bool auto_ = false;
    if (fit && fit->GetFittingOptions(UIDList(item.GetUIDRef()), &crops, &point, &code, &auto_)) {
        // Unlike GatherFrame, this does not ask for a style name; an item without a style still
        // has everything recorded, because AttributeDiffersFromStyle answers true when it has
        // nothing to compare.
        const auto wanted = [&](ClassID id) { return AttributeDiffersFromStyle(id, attrs, style); };
        if (wanted(kFittingAttr)) fitting = code;
        if (wanted(kFittingReferencePointAttr)) referencePoint = point;
        if (wanted(kCropLeftAttr)) cropLeft = crops.left;
        if (wanted(kCropTopAttr)) cropTop = crops.top;
        if (wanted(kCropRightAttr)) cropRight = crops.right;
        if (wanted(kCropBottomAttr)) cropBottom = crops.bottom;
        if (wanted(kAutoFitAttr)) autoFit = auto_ ? 1 : 0;
    }
    // Fitting options belong to the frame and are kept even when it is empty; the scales, offsets
    // and angles below need a picture.
    if (!frame->HasContent()) return;
    InterfacePtr<IHierarchy> hierarchy(db, item.GetUID());
    const UID picture = hierarchy ? hierarchy->GetChildUID(0) : kInvalidUID;
    InterfacePtr<ITransform> transform(db, picture);
    InterfacePtr<IGeometry> pictureGeometry(db, picture);
    InterfacePtr<IGeometry> frameGeometry(db, item.GetUID());
    if (!transform) return;
    const PMMatrix m = transform->GetInnerToParentMatrix();
    pictureXScale = transform->GetXScale();
    pictureYScale = transform->GetYScale();
    double angle = m.GetRotationAngle();
    // Only angles above 180 are folded before the sign changes: 270 becomes -90 and is recorded as
    // 90, while 180 is recorded as -180.
    if (angle > 180) angle -= 360;
    pictureRotation = -angle;
    pictureSkew = -m.GetSkewAngle();
    if (!pictureGeometry || !frameGeometry) return;
    const PMRect p = pictureGeometry->GetInnerBounds();
    const PMRect f = frameGeometry->GetInnerBounds();
    const PMPoint c = p.GetCenter();
    // Rebuilds the picture's scaling, skew and rotation about its own centre; the translation left
    // over is its position before turning. For a picture 100 wide starting at 0, unscaled and
    // unturned, the shifts of -50 and +50 cancel; a matrix TX of 30 and a frame left of 10 then
    // give an X offset of 20.
    const PMMatrix about = PMMatrix::Translation(-c.x, -c.y) * PMMatrix::Scaling(pictureXScale, pictureYScale) *
                           PMMatrix::Skewing(m.GetSkewAngle()) * PMMatrix::Rotation(m.GetRotationAngle()) *
                           PMMatrix::Translation(pictureXScale * p.Width() / 2, pictureYScale * p.Height() / 2);
    pictureXOffset = m.TX() - about.TX() - f.left;
    pictureYOffset = m.TY() - about.TY() - f.top;
}

int32_t ZuImageItemInfo::Apply(const ZuPageItem& item) const {
    const int32_t frame = ApplyFrame(item, false);
    // The picture settings follow only when the frame's were applied without failure.
    return frame != 0 ? frame : ApplyPictureSettings(item);
}

int32_t ZuImageItemInfo::ApplyPictureSettings(const ZuPageItem& item) const {
    FirstFailure result;
    if (HasFittingSettings()) {
        InterfacePtr<IFrameFittingUtils> fit = Utils<IFrameFittingUtils>();
        const UIDList items(item.GetUIDRef());
        PMRect crops;
        int32_t point = 0, code = 0;
        bool auto_ = false;
        // The host takes the fitting options as a whole, so the present ones are read, the
        // recorded ones laid over them and the complete set written back. If they cannot be read,
        // none are written.
        if (fit && fit->GetFittingOptions(items, &crops, &point, &code, &auto_)) {
            if (fitting != 4) code = fitting;
            if (referencePoint != 9) point = referencePoint;
            if (IsSet(cropLeft)) crops.left = cropLeft;
            if (IsSet(cropTop)) crops.top = cropTop;
            if (IsSet(cropRight)) crops.right = cropRight;
            if (IsSet(cropBottom)) crops.bottom = cropBottom;
            if (autoFit < 128) auto_ = autoFit != 0;
            result.Note(Cleared(fit->SetFittingOptions(items, crops, point, code, auto_, 1)));
        }
    }
    const ZuImageItem image(item);
    // An empty frame ends here: its fitting options are set, and there is no picture to move,
    // transform or wrap around.
    if (image.GetUID() == kInvalidUID) return result.code;
    const ZuPageItem picture(item.GetDocument(), image.GetUID());
    if (IsSet(pictureXOffset) || IsSet(pictureYOffset)) result.Note(item.MoveContent(pictureXOffset, pictureYOffset));
    if (IsSet(pictureXScale) || IsSet(pictureYScale) || IsSet(pictureRotation) || IsSet(pictureSkew)) {
        const int32_t transformed = picture.SetTransform(pictureXScale, pictureYScale, pictureSkew, pictureRotation);
        // 1 means there was nothing to change, as in ApplyFrame, and is not noted as a failure.
        if (transformed != 1) result.Note(transformed);
    }
    const int32_t kind = textWrap.wrapKind;
    if (kind >= 4 && kind <= 10) {
        InterfacePtr<ITextWrapUtils> w = Utils<ITextWrapUtils>();
        if (!w) return result.code;
        const UIDRef ref = picture.GetUIDRef();
        // The units are turned back from GatherFrame's: a recorded 25 becomes 2.5. A value that
        // was not recorded becomes 0.
        const double value = IsSet(textWrap.contourValues[1]) ? textWrap.contourValues[1] / 10 : 0;
        // A byte out of range (or not finite) goes to the host as -1, which it refuses.
        const double scaled = IsSet(textWrap.contourValues[2]) ? textWrap.contourValues[2] * 255 : 0;
        // The range is tested before the cast, because converting a double that int32_t cannot
        // hold is undefined. The cast cuts off the fraction: 0.5 gives 127.5 and so 127, 1 gives
        // 255, and 1.01 gives 257.55 and so -1.
        const int32_t byte = std::isfinite(scaled) && scaled > -1 && scaled < 256 ? static_cast<int32_t>(scaled) : -1;
        const bool inside = textWrap.contourOptions[1] < 128 && textWrap.contourOptions[1] > 0;
        const int32_t path = textWrap.contourPathIndex;
        ErrorCode set = kSuccess;
        // The second argument is the contour type, the reverse of the table in WrapKindOf. Kinds 7
        // and 10 both take the default branch as type 1. The path index goes in the fourth
        // argument for type 2 but in the third for type 3.
        switch (kind) {
            case 4: set = w->SetContour(ref, 0, 0, 0, 0, 0, false); break;
            case 5: set = w->SetContour(ref, 4, 0, 0, 0, 0, false); break;
            case 6: set = w->SetContour(ref, 5, 0, 0, 0, 0, false); break;
            case 8: set = w->SetContour(ref, 2, 0, path, value, byte, inside); break;
            case 9: set = w->SetContour(ref, 3, path, 0, 0, 0, false); break;
            default: set = w->SetContour(ref, 1, 0, 0, value, byte, inside); break;
        }
        result.Note(Cleared(set));
        // The mode is left out because ApplyWrapSettings would turn a contour kind into mode 0,
        // which reads back as no wrap, and undo the contour just set. Only side, invert and
        // offsets follow.
        result.Note(ApplyWrapSettings(picture, false, true));
    }
    return result.code;
}
