// The stored options of column items and the commands that set them and a frame's columns.
#include "host/compose/text_frame_options.h"

#include <cmath>
#include <functional>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/core/command.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/pm_stream.h"
#include "host/layout/layout_records.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/text/object_styles.h"
#include "host/text/text_records.h"

namespace {

// Keeps the text options of a frame's column item and changes them through commands or an applied
// object style. PersistTextColumnOptions stores the set on the column item and takes only sets
// that pass Valid(). The commands share ColumnItemCmd, which checks the value and every item
// before it changes the first; a subclass supplies the check and the change, and the one-option
// commands only name a field and its range. Column count and gutter live in ITextColumns and
// insets on the parent frame, so the style function writes to three places.
bool FiniteWithin(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }
bool Within(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// Upper limit for every length here, used by Valid() and the commands alike, so that a length a
// command accepts is also one the store accepts.
constexpr double kMax = kMaxLayoutSize;

}  // namespace

// Judges the set as a whole: one field out of range makes all six unacceptable, both when options
// are set and when they are read back.
bool TextColumnOptions::Valid() const {
    return Within(firstBaselineKind, 0, 5) && FiniteWithin(firstBaselineMinimum, 0, kMax) &&
           Within(verticalJustification, 0, 3) && FiniteWithin(verticalJustificationLimit, 0, kMax) &&
           Within(frameSetting24, 0, 4) && FiniteWithin(fixedColumnWidth, 0, kMax);
}

namespace {

// Serves reading and writing alike, so the order and types of these calls are the stored layout;
// moving or inserting a field changes how existing data is read.
void XferOptions(IPMStream* s, TextColumnOptions& o) {
    s->XferInt32(o.firstBaselineKind);
    s->XferRealNumber(o.firstBaselineMinimum);
    s->XferInt32(o.verticalJustification);
    s->XferRealNumber(o.verticalJustificationLimit);
    s->XferInt32(o.frameSetting24);
    s->XferRealNumber(o.fixedColumnWidth);
}

class PersistTextColumnOptions final : public CPMUnknown<ITextColumnOptions> {
public:
    explicit PersistTextColumnOptions(IPMUnknown* boss) : CPMUnknown(boss) {}
    TextColumnOptions GetOptions() const override { return options_; }
    void SetOptions(const TextColumnOptions& options) override {
        // An invalid set is dropped without an error, so callers that must report a bad value have
        // to check it first, as the commands do in ValueValid. An equal set returns before
        // PreDirty and does not mark the object as changed.
        if (!options.Valid() || options == options_) return;
        // Called while options_ still holds the old value.
        PreDirty();
        options_ = options;
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        XferOptions(stream, options_);
        // A failed or out-of-range read falls back to the defaults for all fields, never to a mix
        // of read and default values. Writing skips the check.
        if (stream->IsReading() && (!text_records::Good(stream) || !options_.Valid())) options_ = TextColumnOptions{};
    }

private:
    TextColumnOptions options_;
};

// The arguments of SetTextColumnsCmd. All three start as "keep", so a command whose data was never
// set passes the check and changes nothing.
class TextColumnsData final : public CPMUnknown<ITextColumnsData> {
public:
    explicit TextColumnsData(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Takes the values unchecked; SetTextColumnsCmd::ValueValid judges them when the command runs.
    void Set(int32_t count, double gutter, double fixedWidth) override {
        count_ = count;
        gutter_ = gutter;
        width_ = fixedWidth;
    }
    int32_t GetCount() const override { return count_; }
    double GetGutter() const override { return gutter_; }
    double GetFixedWidth() const override { return width_; }

private:
    int32_t count_ = kKeepCount;
    double gutter_ = kKeep, width_ = kKeep;
};

// The column item of a text frame, or the column item itself; kInvalidUID for anything else.
UID ColumnItemOf(IDataBase* db, UID uid) {
    if (db == nullptr || !db->IsValidUID(uid)) return kInvalidUID;
    if (layout_records::IsA(db, uid, kMultiColumnItemBoss)) return uid;
    InterfacePtr<IFrameData> frame(db, uid);
    return frame ? frame->GetTextContentUID() : kInvalidUID;
}

// A command on the column items of its frames: refused unless every item is a changeable text
// frame (or its column item) and the value is in range; then each item's change is made.
class ColumnItemCmd : public Command {
public:
    explicit ColumnItemCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(kAutoUndo); }

protected:
    virtual bool ValueValid() const = 0;
    // Called only after every item has passed the checks in Do, so an implementation may count on
    // the item having ITextColumnOptions and a changeable frame.
    virtual void Change(IDataBase* db, UID columnItem) const = 0;

    // Works in two passes so that a refusal leaves nothing half done: if the third of three frames
    // is not changeable, the first two are untouched. A list naming both a frame and its column
    // item yields the same item twice, which is harmless because the second change finds the value
    // already set.
    void Do() override {
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        // An empty list is a failure, not a silent success.
        if (items->empty() || !ValueValid()) return Fail();
        std::vector<UID> columnItems;
        for (UID uid : *items) {
            const UID item = ColumnItemOf(db, uid);
            // The frame is looked up again from the column item, because the list may have named
            // either one and it is the frame that must be changeable.
            const UID frame = item == kInvalidUID ? kInvalidUID : layout_records::ParentFrameOf(db, item);
            InterfacePtr<ITextColumnOptions> options(db, item);
            if (!options || frame == kInvalidUID || !layout_records::IsChangeableItem(db, frame)) return Fail();
            columnItems.push_back(item);
        }
        for (UID item : columnItems) Change(db, item);
    }

    // Only sets the error code; the caller has to leave Do itself, hence "return Fail()".
    static void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }
    // Returns a copy of the whole set. Changes edit one field of it and hand it all back through
    // SetOptionsOf, which keeps the other fields as they were. Both helpers rely on Do having
    // found the interface.
    static TextColumnOptions OptionsOf(IDataBase* db, UID item) {
        InterfacePtr<ITextColumnOptions> options(db, item);
        return options->GetOptions();
    }
    static void SetOptionsOf(IDataBase* db, UID item, const TextColumnOptions& next) {
        InterfacePtr<ITextColumnOptions> options(db, item);
        options->SetOptions(next);
    }
};

// Splits its data over two interfaces: count and gutter go to ITextColumns, the fixed width to the
// stored options.
class SetTextColumnsCmd final : public ColumnItemCmd {
public:
    using ColumnItemCmd::ColumnItemCmd;

protected:
    bool ValueValid() const override {
        InterfacePtr<ITextColumnsData> data(this, ITextColumnsData::kIID);
        if (!data) return false;
        const int32_t count = data->GetCount();
        const double gutter = data->GetGutter(), width = data->GetFixedWidth();
        // Each value is either "keep" or in range, judged separately. The count starts at 1, while
        // a gutter or width of 0 is accepted.
        return (count == ITextColumnsData::kKeepCount || Within(count, 1, layout_records::ColumnsRecord::kMaxColumns)) &&
               (gutter == ITextColumnsData::kKeep || FiniteWithin(gutter, 0, kMax)) &&
               (width == ITextColumnsData::kKeep || FiniteWithin(width, 0, kMax));
    }
    void Change(IDataBase* db, UID item) const override {
        InterfacePtr<ITextColumnsData> data(this, ITextColumnsData::kIID);
        InterfacePtr<ITextColumns> columns(db, item);
        // "Keep" is replaced by the current value, since SetColumns takes both at once: on 2
        // columns with gutter 12, a count of 3 with the gutter kept gives SetColumns(3, 12).
        const int32_t count = data->GetCount() == ITextColumnsData::kKeepCount ? columns->GetColumnCount() : data->GetCount();
        const double gutter = data->GetGutter() == ITextColumnsData::kKeep ? columns->GetGutter() : data->GetGutter();
        if (count != columns->GetColumnCount() || gutter != columns->GetGutter()) columns->SetColumns(count, gutter);
        if (data->GetFixedWidth() != ITextColumnsData::kKeep) {
            TextColumnOptions options = OptionsOf(db, item);
            options.fixedColumnWidth = data->GetFixedWidth();
            SetOptionsOf(db, item, options);
        }
    }
    PMString* CreateName() override { return new PMString("Set Text Columns"); }
};

// The commands that set one option from their integer or real data.
template <class Data, class Value>
class SetOptionCmd : public ColumnItemCmd {
public:
    using ColumnItemCmd::ColumnItemCmd;

protected:
    // Names the option as a pointer to member, so that one Change serves every subclass. Value has
    // to match both the field's type and what Data::Get returns.
    virtual Value TextColumnOptions::*Field() const = 0;
    virtual bool Accepts(Value v) const = 0;
    bool ValueValid() const override {
        InterfacePtr<Data> data(this, Data::kIID);
        // A command without its data interface is refused here, before Change uses the data
        // unchecked.
        return data && Accepts(data->Get());
    }
    void Change(IDataBase* db, UID item) const override {
        InterfacePtr<Data> data(this, Data::kIID);
        TextColumnOptions options = OptionsOf(db, item);
        // The call binds before the member access: Field() gives the pointer, which then selects
        // the field in the copy.
        options.*Field() = data->Get();
        SetOptionsOf(db, item, options);
    }
};

class SetFirstBaselineKindCmd final : public SetOptionCmd<IIntData, int32_t> {
public:
    using SetOptionCmd::SetOptionCmd;

protected:
    int32_t TextColumnOptions::*Field() const override { return &TextColumnOptions::firstBaselineKind; }
    // The same range as in Valid(), and the two must move together: a value accepted only here
    // would be dropped by SetOptions while the command reported no failure.
    bool Accepts(int32_t v) const override { return Within(v, 0, 5); }
    PMString* CreateName() override { return new PMString("Set First Baseline Offset"); }
};

class SetVerticalJustificationCmd final : public SetOptionCmd<IIntData, int32_t> {
public:
    using SetOptionCmd::SetOptionCmd;

protected:
    int32_t TextColumnOptions::*Field() const override { return &TextColumnOptions::verticalJustification; }
    bool Accepts(int32_t v) const override { return Within(v, 0, 3); }
    PMString* CreateName() override { return new PMString("Set Vertical Justification"); }
};

class SetVerticalJustificationLimitCmd final : public SetOptionCmd<IRealNumberData, double> {
public:
    using SetOptionCmd::SetOptionCmd;

protected:
    double TextColumnOptions::*Field() const override { return &TextColumnOptions::verticalJustificationLimit; }
    // Both ends count as in range; negative, infinite and NaN values make the command fail.
    bool Accepts(double v) const override { return FiniteWithin(v, 0, kMax); }
    PMString* CreateName() override { return new PMString("Set Vertical Justification Limit"); }
};

class SetFirstBaselineMinimumCmd final : public SetOptionCmd<IRealNumberData, double> {
public:
    using SetOptionCmd::SetOptionCmd;

protected:
    double TextColumnOptions::*Field() const override { return &TextColumnOptions::firstBaselineMinimum; }
    bool Accepts(double v) const override { return FiniteWithin(v, 0, kMax); }
    PMString* CreateName() override { return new PMString("Set Minimum First Baseline Offset"); }
};

class SetFrameSetting24Cmd final : public SetOptionCmd<IIntData, int32_t> {
public:
    using SetOptionCmd::SetOptionCmd;

protected:
    int32_t TextColumnOptions::*Field() const override { return &TextColumnOptions::frameSetting24; }
    bool Accepts(int32_t v) const override { return Within(v, 0, 4); }
    PMString* CreateName() override { return new PMString("Set Text Frame Setting"); }
};

// Pairs each command with the data interface its class reads: IIntData for the integer options,
// IRealNumberData for the lengths. With a mismatch the command would not find its data and would
// refuse every call.
const HostClassLink gClasses[] = {
    HostClassLink{COMMAND_CLASS(kSetTextColumnsCmdBoss, kSetTextColumnsCmdImpl,
                                {ITextColumnsData::kIID, kTextColumnsDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetFirstBaselineKindCmdBoss, kSetFirstBaselineKindCmdImpl,
                                {IIntData::kIID, kIntDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetVerticalJustificationCmdBoss, kSetVerticalJustificationCmdImpl,
                                {IIntData::kIID, kIntDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetVerticalJustificationLimitCmdBoss, kSetVerticalJustificationLimitCmdImpl,
                                {IRealNumberData::kIID, kRealNumberDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetFirstBaselineMinimumCmdBoss, kSetFirstBaselineMinimumCmdImpl,
                                {IRealNumberData::kIID, kRealNumberDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetFrameSetting24CmdBoss, kSetFrameSetting24CmdImpl, {IIntData::kIID, kIntDataImpl})},
};

struct OptionRegistrations {
    OptionRegistrations() {
        // Adds the options to the column item's class. Without this no column item would have
        // ITextColumnOptions, so the commands would fail and styles would be ignored.
        HostAddInDefinitions().push_back(
            AddInDefinition{kMultiColumnItemBoss, {{ITextColumnOptions::kIID, kPersistTextColumnOptionsImpl}}});
        // Object styles reach this code through the registered function pointer.
        ObjectStyles::SetTextFrameOptionsApplier(&ApplyStyleTextFrameOptions);
    }
};
// Exists for its constructor, which does the registering during static initialization.
const OptionRegistrations gRegistrations;

}  // namespace

// Applies what a style defines to a frame, given as the frame or its column item; anything else is
// left alone without an error. Fields the style does not define keep their current values.
void ApplyStyleTextFrameOptions(IDataBase* db, UID frame, const TextFrameOptions& style) {
    const UID item = ColumnItemOf(db, frame);
    InterfacePtr<ITextColumns> columns(db, item);
    InterfacePtr<ITextColumnOptions> stored(db, item);
    if (!columns || !stored) return;
    // Each field has its own bit in the style's mask, so a defined zero differs from a field left
    // undefined.
    const auto defines = [&style](int32_t field) { return (style.defined & field) != 0; };
    using F = TextFrameOptions;
    const int32_t count = defines(F::kColumnCount) ? style.columnCount : columns->GetColumnCount();
    const double gutter = defines(F::kGutter) ? style.gutter : columns->GetGutter();
    if (count != columns->GetColumnCount() || gutter != columns->GetGutter()) columns->SetColumns(count, gutter);
    TextColumnOptions options = stored->GetOptions();
    if (defines(F::kVerticalJustification)) options.verticalJustification = style.verticalJustification;
    if (defines(F::kVerticalJustificationLimit)) options.verticalJustificationLimit = style.verticalJustificationLimit;
    if (defines(F::kFirstBaselineKind)) options.firstBaselineKind = style.firstBaselineKind;
    if (defines(F::kFirstBaselineMinimum)) options.firstBaselineMinimum = style.firstBaselineMinimum;
    if (defines(F::kFrameSetting24)) options.frameSetting24 = style.frameSetting24;
    // Stored all or nothing: a style with justification 2 and a first baseline kind of 9 changes
    // neither, as the set fails Valid(). Columns set above stay set.
    stored->SetOptions(options);
    // Insets belong to the frame, not to its column item.
    InterfacePtr<ITextInset> inset(db, layout_records::ParentFrameOf(db, item));
    if (!inset) return;
    TextInsets in = inset->GetInsets();
    // A negative inset counts as not given. With all insets at 3, a style defining left 6 and top
    // -1 gives left 6 and leaves top at 3.
    const auto side = [&](int32_t field, double value, double* to) {
        if (defines(field) && value >= 0) *to = value;
    };
    side(F::kInsetLeft, style.insets.Left(), &in.left);
    side(F::kInsetTop, style.insets.Top(), &in.top);
    side(F::kInsetRight, style.insets.Right(), &in.right);
    side(F::kInsetBottom, style.insets.Bottom(), &in.bottom);
    inset->SetInsets(in);
}

// Registered as persistent because it has a ReadWrite; the data and command classes below have
// none.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTextColumnOptions, kPersistTextColumnOptionsImpl)
REGISTER_HOST_IMPLEMENTATION(TextColumnsData, kTextColumnsDataImpl)
REGISTER_HOST_IMPLEMENTATION(SetTextColumnsCmd, kSetTextColumnsCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetFirstBaselineKindCmd, kSetFirstBaselineKindCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetVerticalJustificationCmd, kSetVerticalJustificationCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetVerticalJustificationLimitCmd, kSetVerticalJustificationLimitCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetFirstBaselineMinimumCmd, kSetFirstBaselineMinimumCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetFrameSetting24Cmd, kSetFrameSetting24CmdImpl)
