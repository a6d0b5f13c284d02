// Object styles: the third style tree of a document workspace (IObjectStyleTree under
// kIID_IOBJECTSTYLETREE), its styles (kObjectStyleBoss, derived from kStyleBoss, so groups,
// names, full paths and lookups are the paragraph and character trees'), the style applied to
// a page item, and the utilities and commands that make styles and groups and apply styles.
//
// An object style carries graphic attributes (IGraphicAttributes), text wrap and contour
// (ITextWrap, IContourWrap), text frame options (ITextFrameOptionsData) and the categories it
// controls (IObjectStyle; IObjectStyleCategories op 7 asks). A new document holds "[None]"
// (op 4 of the tree), "[Graphics Frame]" (op 6, the default and the fallback) and
// "[Text Frame]" (op 14), each in the root group, controlling no category.
//
// Categories: kTextWrapCategory 14280, kContourCategory 14281, kTextFrameOptionsCategory
// 112958, kAnchoredOptionsCategory 51759 (no data yet), and the stand-in's kFillCategory
// (fill colour and tint, attribute 28280), kStrokeCategory (stroke weight, colour, tint, type,
// alignment, end cap, gap, arrowheads), kCornersCategory (corner radius and effects),
// kFittingCategory (fitting options 28284 to 28291).
//
// Applying a style (kApplyObjectStyleCmdBoss, undoable) records it on each item
// (IAppliedObjectStyle) and copies onto the item the style's attributes of the categories
// applied and, for the wrap and contour categories, the style's wrap and contour; for the text
// frame options category, a text frame gets the fields the style's options define (columns,
// gutter, stored options, inset sides; ApplyStyleTextFrameOptions of
// host/compose/text_frame_options.h, which host/compose sets as the applier). A new item
// applies no style.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2); members without a number are the stand-in's own and come after them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"

class DumpLine;
class IDataBase;

// Text frame options of an object style. A value counts only when its bit of `defined` is
// set; insets count side by side by their flags (0x10 left, 0x20 top, 0x40 right, 0x80
// bottom).
struct TextFrameOptions {
    enum Field : int32_t {
        kColumnCount = 0x1,
        kGutter = 0x2,
        kVerticalJustification = 0x4,
        kVerticalJustificationLimit = 0x8,
        kInsetLeft = 0x10,
        kInsetTop = 0x20,
        kInsetRight = 0x40,
        kInsetBottom = 0x80,
        kFirstBaselineKind = 0x100,
        kFirstBaselineMinimum = 0x200,
        kFrameSetting24 = 0x400,
        kAllFields = 0x7FF,
    };
    int32_t defined = 0;
    int32_t columnCount = 1;
    double gutter = 12;
    int32_t verticalJustification = 0;
    double verticalJustificationLimit = 0;
    PMRect insets;  // left, top, right, bottom
    int32_t firstBaselineKind = 0;
    double firstBaselineMinimum = 0;
    int32_t frameSetting24 = 0;
};
// Finite values in range: columns 1 to 40, gutter and limit 0 to kMaxLayoutSize, insets within
// kMaxLayoutSize of 0, codes vertical justification 0-3, first baseline 0-5, setting 0-4, no
// unknown bit.
bool IsValidTextFrameOptions(const TextFrameOptions& options);

// The categories the stand-in knows, in ascending order.
const std::vector<ClassID>& ObjectStyleCategories();
bool IsObjectStyleCategory(ClassID category);
// The category of a graphic attribute ID; kInvalidClass for one no category holds.
ClassID ObjectStyleCategoryOf(ClassID attribute);

// On object styles. Stream: the categories (count, then each), then the text frame options.
class IObjectStyle : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IOBJECTSTYLE;
    virtual std::vector<ClassID> GetCategories() const = 0;
    virtual TextFrameOptions GetTextFrameOptions() const = 0;
    // Change persistent data; taken as they are (callers check).
    virtual void SetCategories(const std::vector<ClassID>& categories) = 0;
    virtual void SetTextFrameOptions(const TextFrameOptions& options) = 0;
};

class IObjectStyleCategories : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IOBJECTSTYLECATEGORIES;
    // op 7: the style controls the category; a graphic attribute ID stands for its category.
    virtual bool IsControlled(ClassID categoryOrAttribute) const = 0;
};

class ITextFrameOptionsData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTFRAMEOPTIONSDATA;
    enum State : int32_t { kUndefined = 0, kDefined = 3 };
    // The state of a field (TextFrameOptions::Field): kDefined when the style defines it.
    virtual int32_t GetState(int32_t field) const = 0;
    // The defined inset sides (0x10 left, 0x20 top, 0x40 right, 0x80 bottom).
    virtual int32_t GetInsetFlags() const = 0;
    virtual TextFrameOptions GetOptions() const = 0;
};

// On page items. Stream: the style's UID.
class IAppliedObjectStyle : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IAPPLIEDOBJECTSTYLE;
    // op 4: the applied style; kInvalidUID for none.
    virtual UID GetStyle() const = 0;
    virtual void SetStyle(UID style) = 0;
};

// On the utils boss.
class IObjectStyleUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IOBJECTSTYLEUTILS;
    // op 3: processes kNewObjectStyleCmdBoss: a style named `name` in `group` (kInvalidUID: the
    // root group), based on `basedOn` (whose data it starts with; kInvalidUID: none). Refused
    // (kFailure, nothing made) for a bad or taken name, a group that is no object style group,
    // a based-on UID that is no object style.
    virtual ErrorCode CreateObjectStyle(IDataBase* db, UID basedOn, UID group, const PMString& name) const = 0;
    // op 4: processes kApplyObjectStyleCmdBoss on the items with the categories to apply.
    virtual ErrorCode ApplyObjectStyle(const UIDList& items, UID style, const std::vector<ClassID>& categories) const = 0;
};

// On the utils boss.
class IObjectStyleCategoryUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IOBJECTSTYLECATEGORYUTILS;
    // op 34: every category (for text frames).
    virtual std::vector<ClassID> GetTextFrameCategories() const = 0;
    // op 35: every category but the text frame options.
    virtual std::vector<ClassID> GetGraphicCategories() const = 0;
};

// The data of kNewObjectStyleCmdBoss and kApplyObjectStyleCmdBoss.
class IObjectStyleCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IOBJECTSTYLECMDDATA;
    virtual void Set(UID style, UID group, const PMString& name, const std::vector<ClassID>& categories) = 0;
    virtual UID GetStyle() const = 0;
    virtual UID GetGroup() const = 0;
    virtual PMString GetName() const = 0;
    virtual std::vector<ClassID> GetCategories() const = 0;
};

// The data of kNewStyleGroupCmdBoss (not undoable): the new group's name (51726, op 3) and its
// parent group (51727, op 3; kInvalidUID: the object tree's root group). The command's target
// is the database (its item list's); after it, the item list holds the new group. Refused
// (kFailure) for a bad or taken name or a parent that is no style group.
class IStyleGroupNameData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTYLEGROUPNAMEDATA;
    virtual void Set(const PMString& name) = 0;  // op 3
    virtual PMString Get() const = 0;
};
class IStyleGroupParentData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTYLEGROUPPARENTDATA;
    virtual void Set(UID parent) = 0;  // op 3
    virtual UID Get() const = 0;
};

namespace ObjectStyles {

// The style a database names by a full path; kInvalidUID when none.
UID FindByPath(IDataBase* db, const PMString& path);
// Direct changes, outside commands (builder, new documents); false when refused as the
// commands refuse.
bool SetAttribute(IDataBase* db, UID style, ClassID id, double real, int32_t first = 0, int32_t second = 0);
bool SetCategories(IDataBase* db, UID style, const std::vector<ClassID>& categories);
bool SetTextFrameOptions(IDataBase* db, UID style, const TextFrameOptions& options);

// What applying the text frame options category does to an item: host/compose, which keeps
// text frames, sets it while it loads (host/text sees no frames). Unset, the category gives no
// item anything.
using TextFrameOptionsApplier = void (*)(IDataBase* db, UID frame, const TextFrameOptions& options);
void SetTextFrameOptionsApplier(TextFrameOptionsApplier applier);

}  // namespace ObjectStyles

// The outline: an object style's line ends with its stored attributes, wrap and contour (as a
// page item's), `categories=[...]` and, when it defines any, `frameopts=(...)`; a page item
// that applies a style gets `ostyle=UID`.
void WriteObjectStyleFields(IDataBase* db, UID uid, DumpLine& line);
std::vector<ImplementationID> ObjectStyleDumpShown();

// Gives a new document its three object styles (called by TextStyles::AddDefaultStyles).
void AddDefaultObjectStyles(IDataBase* db);
