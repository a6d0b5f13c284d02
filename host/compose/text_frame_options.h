// The stored options of a text frame's column item and the commands that set them and its
// columns.
//
// A column item keeps, beside its columns and gutter (ITextColumns), the first-baseline offset
// code and minimum, the vertical justification code and its spacing limit, the setting of
// ITextFrameColumn op 24 and a fixed column width (ITextColumnOptions; ITextFrameColumn ops 14
// to 24 read them). Composition uses none of them: they are stored, saved, checked on open
// and shown in the outline, nothing more.
//
// The commands are not undoable (their changes join the caller's step). Each takes frames or
// their column items in its item list and refuses (kFailure, nothing changed) an empty list,
// an item that is no text frame, a locked frame or one on a locked layer, and a value out of
// range:
// - kSetTextColumnsCmdBoss 615 (ITextColumnsData 752): column count 1 to 40, gutter and fixed
//   width finite and from 0 to kMaxLayoutSize (width 0: columns share the frame's width);
//   a setting left at its keep value is left as it is;
// - kSetFirstBaselineKindCmdBoss 655 (IIntData): 0 to 5;
// - kSetVerticalJustificationCmdBoss 665 (IIntData): 0 top, 1 centre, 2 bottom, 3 justify;
// - kSetVerticalJustificationLimitCmdBoss 667 (IRealNumberData): finite, 0 to kMaxLayoutSize;
// - kSetFirstBaselineMinimumCmdBoss 700 (IRealNumberData): finite, 0 to kMaxLayoutSize;
// - kSetFrameSetting24CmdBoss 51817 (IIntData): 0 to 4.
#pragma once

#include <cstdint>
#include <limits>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"

struct TextFrameOptions;

// Stream of ITextColumnOptions: first baseline kind (32), first baseline minimum (real),
// vertical justification (32), its limit (real), setting 24 (32), fixed column width (real).
struct TextColumnOptions {
    int32_t firstBaselineKind = 0;
    double firstBaselineMinimum = 0;
    int32_t verticalJustification = 0;
    double verticalJustificationLimit = 0;
    int32_t frameSetting24 = 0;
    double fixedColumnWidth = 0;  // 0: none
    // Every value in the range its command accepts.
    bool Valid() const;
    friend bool operator==(const TextColumnOptions&, const TextColumnOptions&) = default;
};

// On a column item.
class ITextColumnOptions : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTCOLUMNOPTIONS;
    virtual TextColumnOptions GetOptions() const = 0;
    // Refuses options that are not valid; changes persistent data (inside commands).
    virtual void SetOptions(const TextColumnOptions& options) = 0;
};

// The data of the column command 615. Each setting starts at its keep value.
class ITextColumnsData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTCOLUMNSDATA;
    static constexpr int32_t kKeepCount = std::numeric_limits<int32_t>::min();
    static constexpr double kKeep = std::numeric_limits<double>::lowest();
    // op 3: column count, gutter and fixed column width.
    virtual void Set(int32_t count, double gutter, double fixedWidth) = 0;
    virtual int32_t GetCount() const = 0;
    virtual double GetGutter() const = 0;
    virtual double GetFixedWidth() const = 0;
};

// Gives a text frame (or its column item) the fields an object style's text frame options
// define: columns and gutter, the stored options, and each inset side the style defines (a
// side below 0 is left as it is). Changes persistent data directly (the caller's command);
// nothing for anything but a text frame.
void ApplyStyleTextFrameOptions(IDataBase* db, UID frame, const TextFrameOptions& options);
