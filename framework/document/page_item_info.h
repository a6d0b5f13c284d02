// Page-item snapshots: a frame's look and geometry read into a value (Gather), cleared to
// unset (Reset) and put onto another frame (Apply). ZuBasePageItemInfo holds the kind, shape
// and bounds; ZuPageItemInfo the object style, stroke, fill, corners, arrowheads, text wrap and
// transform; ZuTextItemInfo and ZuImageItemInfo add text frame and picture settings.
//
// Every numeric field has an unset value (doubles kZuUnset, bytes 255, the others as noted),
// so a snapshot filled from outside text names only what it sets and Apply leaves the rest of
// the frame alone. Snapshots hold no host objects. Fields may hold anything: Apply hands what
// it sets to host commands, which refuse values that do not fit, and reports that.
//
// Angles are degrees in the snapshot's sense: the host's angles negated (a host rotation of 90
// is recorded as -90).
#pragma once

#include <cstdint>
#include <string>

#include "framework/document/value_records.h"
#include "framework/document/zu_bounds.h"
#include "framework/document/zu_page_item.h"
#include "host/core/ids.h"
#include "host/core/pm_string.h"

class IDataBase;
class IGraphicAttributes;
class IObjectStyle;
class IPMUnknown;
class IStyleTree;

// Two angles in degrees are equal: within 1e-8, or within 1e-8 after 360 is taken from the
// larger (the first when it exceeds the second by more than 1e-8, else the second).
bool AnglesEqual(double a, double b);

// The object style an item applies (its IAppliedObjectStyle), else the document's default
// object style; null when the item has no applied-style interface. One reference.
IObjectStyle* GetAppliedObjectStyle(const IPMUnknown* item);

// Makes the groups of a full style name that are missing (one new-group command each, errors
// cleared), leaves the style's own name in fullName and its group's UID in group. False when
// the tree has no root group or a group could not be made.
bool EnsureStyleGroupPath(PMString& fullName, UID& group, IDataBase* db, IStyleTree* tree);

// True when the style has no attributes, or the item has the attribute and the style does not
// control its category, or the two values differ; false when the item lacks it or both agree.
bool AttributeDiffersFromStyle(ClassID attribute, const IGraphicAttributes* itemAttributes, const IObjectStyle* style);

class ZuBasePageItemInfo {
public:
    enum FrameKind : int32_t { kFrameInfo = 1, kTextFrameInfo = 2, kPictureFrameInfo = 3 };
    enum Shape : int32_t {
        kLineShape = 0,
        kFrameShape = 1,
        kCornerShapeA = 2,
        kCornerShapeB = 3,
        kCornerShapeC = 4,
        kOtherPathShape = 5
    };

    ZuBasePageItemInfo() { ZuBasePageItemInfo::Reset(); }
    virtual ~ZuBasePageItemInfo() = default;
    ZuBasePageItemInfo(const ZuBasePageItemInfo&) = default;
    ZuBasePageItemInfo& operator=(const ZuBasePageItemInfo&) = default;

    virtual void Gather(const ZuPageItem& item);
    virtual void Reset();

    static ZuBasePageItemInfo CreateFromItem(const ZuPageItem& item) {
        ZuBasePageItemInfo info;
        info.Gather(item);
        return info;
    }
    static ZuBasePageItemInfo CreateEmpty() { return ZuBasePageItemInfo(); }

    int32_t frameKind = kFrameInfo;
    int32_t shape = kFrameShape;
    ZuBounds bounds;
};

class ZuPageItemInfo : public ZuBasePageItemInfo {
public:
    ZuPageItemInfo() { ZuPageItemInfo::Reset(); }

    void Gather(const ZuPageItem& item) override;
    void Reset() override;
    // 0, or the first host error of its steps (style, attributes, transform, wrap).
    [[nodiscard]] virtual int32_t Apply(const ZuPageItem& item) const;

    void GatherFrame(const ZuPageItem& item);
    void ResetFrame();

    double rotation;
    double skew;
    uint8_t flippedHorizontally;
    uint8_t flippedVertically;
    uint8_t locked;
    uint8_t wrapFromStyle;
    std::u16string objectStyleName;  // groups joined by U+E00B; empty for none
    double cornerSize;               // twice the corner radius
    double strokeWeight;
    ZuColorSpec strokeColor;
    double strokeTint;  // 0-1
    ZuColorSpec gapColor;
    double gapTint;
    ZuStrokeSpec strokeType;
    int32_t strokeAlignment;  // 0 centre, 1 inside, 2 outside; 3 unset
    int32_t lineStartSet;
    ZuSpecName lineStart;  // empty with the flag set: none
    int32_t lineEndSet;
    ZuSpecName lineEnd;
    int32_t endCap;  // -1 unset
    ZuTextWrapSettings textWrap;
    ZuColorSpec fillColor;
    double fillTint;
    uint8_t flag28280 = 0;  // not changed by Reset
    uint8_t flag28280Set;

protected:
    // The frame part of Apply: every step runs; the first failure is the result.
    int32_t ApplyFrame(const ZuPageItem& item, bool textFrame) const;
    // The contour, side, invert and offsets of the wrap fields, through the wrap utility, on
    // an item (the frame, or a picture); the first failure, or 0.
    int32_t ApplyWrapSettings(const ZuPageItem& item, bool withMode, bool uniformTopOnly) const;
};

class ZuTextItemInfo : public ZuPageItemInfo {
public:
    ZuTextItemInfo() { ZuTextItemInfo::Reset(); }

    void Gather(const ZuPageItem& item) override;
    void Reset() override;
    [[nodiscard]] int32_t Apply(const ZuPageItem& item) const override;

    void GatherText(const ZuPageItem& item);
    void ResetText();
    [[nodiscard]] int32_t ApplyText(const ZuPageItem& item) const;

    bool HasInsets() const;
    // HasInsets, and the left inset differs from the right, top or bottom one (unset counts).
    bool HasUnequalInsets() const;
    // The insets a frame gets from current ones (left, top, right, bottom): on an ordinary
    // frame with unequal insets each set one replaces its side; otherwise every side takes the
    // first set inset in the order left, top, right, bottom. Unchanged without insets.
    ZuBounds InsetsToApply(const ZuBounds& current) const;

    double columnGutter;
    double leftInset;
    double topInset;
    double rightInset;
    double bottomInset;
    int32_t columnCount;  // unset: the lowest 32-bit integer
    double verticalJustificationLimit;
    double firstBaselineMinimum;
    int32_t firstBaselineKind;      // 0-5; 6 unset
    int32_t verticalJustification;  // 0-3; 4 unset
    int32_t frameSetting24;         // 0-4; 5 unset
};

class ZuImageItemInfo : public ZuPageItemInfo {
public:
    ZuImageItemInfo() { ZuImageItemInfo::Reset(); }

    void Gather(const ZuPageItem& item) override;
    void Reset() override;
    [[nodiscard]] int32_t Apply(const ZuPageItem& item) const override;

    void GatherPicture(const ZuPageItem& item);
    void ResetPicture();
    // The picture part of Apply; the first failure of its steps, or 0.
    [[nodiscard]] int32_t ApplyPictureSettings(const ZuPageItem& item) const;

    bool HasFittingSettings() const;

    double pictureXScale;
    double pictureYScale;
    double pictureXOffset;
    double pictureYOffset;
    double pictureRotation;
    double pictureSkew;
    uint8_t pictureOption;  // kept for the translators; Gather and Apply leave it
    int32_t fitting;         // 4 unset
    int32_t referencePoint;  // 0-8; 9 unset
    double cropLeft;
    double cropTop;
    double cropRight;
    double cropBottom;
    uint8_t autoFit;  // 255 unset
};
