// Text wrap and contour of page items, the wrap utility and its command.
#include "host/layout/text_wrap.h"

#include <cmath>

#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/layout/graphic_records.h"

using namespace layout_records;

// Checks, stores and changes how text wraps round page items. A setter of TextWrapUtils fills one
// part of a fresh settings value, and Run passes it with a mask of parts to a TextWrapCmd, which
// merges the masked parts into what each item already has. The command tests the merged values of
// all items before it writes the first one, then stores them through PersistTextWrap and
// PersistContourWrap. The getters of the utility skip the command and read the stored wrap
// directly. The setters of the storing classes test nothing themselves, so a new caller has to go
// through the command.
bool IsValidTextWrap(const TextWrapSettings& w) {
    // The modes have a gap: 4 and 5 are refused although 6 is accepted, so a plain range test
    // would not do here.
    const bool mode = w.mode == 0 || w.mode == 1 || w.mode == 2 || w.mode == 3 || w.mode == 6;
    if (!mode || w.side < 0 || w.side > 5) return false;
    for (double v : w.offsets)
        if (!ValidWrapOffset(v)) return false;
    return true;
}

// The limits on byte and path index match the narrow types the getters of PersistContourWrap
// return. Without them a path index of 40000 would come back from the cast to int16_t as -25536,
// and a byte of 256 as 0.
bool IsValidContour(const ContourSettings& c) {
    return c.type >= 0 && c.type <= 5 && ValidWrapOffset(c.value) && c.byte >= 0 && c.byte <= 255 &&
           c.pathIndex >= -1 && c.pathIndex <= 32767;
}

namespace {

class PersistTextWrap final : public PersistRecord<ITextWrap, TextWrapRecord> {
public:
    explicit PersistTextWrap(IPMUnknown* boss) : PersistRecord(boss) {}
    int32_t GetMode() const override { return record_.wrap.mode; }
    int32_t GetInvert() const override { return record_.wrap.invert ? 1 : 0; }
    double GetOffset(int32_t index) const override {
        // The range is tested before the cast, since a negative index would turn into a huge
        // std::size_t.
        return index >= 0 && index < 4 ? record_.wrap.offsets[static_cast<std::size_t>(index)] : 0;
    }
    int32_t GetSide() const override { return record_.wrap.side; }
    TextWrapSettings GetSettings() const override { return record_.wrap; }
    // Replaces the whole wrap, so a caller that wants to change one field has to start from
    // GetSettings. Change() comes before the record is touched; keep that order.
    void SetSettings(const TextWrapSettings& wrap) override {
        Change();
        record_.wrap = wrap;
    }
};

class PersistContourWrap final : public PersistRecord<IContourWrap, ContourRecord> {
public:
    explicit PersistContourWrap(IPMUnknown* boss) : PersistRecord(boss) {}
    int32_t GetType() const override { return record_.contour.type; }
    double GetValue() const override { return record_.contour.value; }
    uint8_t GetByte() const override { return static_cast<uint8_t>(record_.contour.byte); }
    bool GetIncludeInsideEdges() const override { return record_.contour.includeInsideEdges; }
    int16_t GetPathIndex() const override { return static_cast<int16_t>(record_.contour.pathIndex); }
    ContourSettings GetSettings() const override { return record_.contour; }
    void SetSettings(const ContourSettings& contour) override {
        Change();
        record_.contour = contour;
    }
};

// Carries one request to the command. Both settings values are complete, but only the parts named
// in the mask count; the other fields hold defaults and must not be read as wishes. With the
// initial mask of 0 the command writes each item's own values back.
class TextWrapCmdData final : public CPMUnknown<ITextWrapCmdData> {
public:
    explicit TextWrapCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(int32_t parts, const TextWrapSettings& wrap, const ContourSettings& contour) override {
        parts_ = parts;
        wrap_ = wrap;
        contour_ = contour;
    }
    int32_t GetParts() const override { return parts_; }
    TextWrapSettings GetWrap() const override { return wrap_; }
    ContourSettings GetContour() const override { return contour_; }

private:
    int32_t parts_ = 0;
    TextWrapSettings wrap_;
    ContourSettings contour_;
};

// Sets the parts of the data on each item; refuses, changing nothing, values that do not fit,
// items without wrap, and locked items.
class TextWrapCmd final : public Command {
public:
    explicit TextWrapCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // Works in two passes: the first computes and tests the new wrap of each item, the second
    // writes. A failure at the third of five items therefore leaves the first two as they were.
    void Do() override {
        InterfacePtr<ITextWrapCmdData> data(this, ITextWrapCmdData::kIID);
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        if (!data || db == nullptr || items->empty()) return Fail();
        const int32_t parts = data->GetParts();
        const TextWrapSettings in = data->GetWrap();
        std::vector<TextWrapSettings> wraps;
        for (UID uid : *items) {
            if (!IsChangeableItem(db, uid)) return Fail();
            InterfacePtr<ITextWrap> wrap(db, uid);
            InterfacePtr<IContourWrap> contour(db, uid);
            if (!wrap || !contour) return Fail();
            // Starting from the item's own settings is what keeps the parts outside the mask, and
            // lets items with different wraps share one command.
            TextWrapSettings next = wrap->GetSettings();
            if (parts & ITextWrapCmdData::kModePart) next.mode = in.mode;
            if (parts & ITextWrapCmdData::kSidePart) next.side = in.side;
            if (parts & ITextWrapCmdData::kInvertPart) next.invert = in.invert;
            // The uniform flag is merged before the offsets because the loop below reads
            // next.uniform. When both parts are in the mask, the new flag decides how the new
            // offsets are spread.
            if (parts & ITextWrapCmdData::kUniformPart) next.uniform = in.uniform;
            if (parts & ITextWrapCmdData::kOffsetsPart) {
                // With the flag clear, {65535, 4, 65535, 6} changes only left and right. With it
                // set, {5, 1, 2, 3} gives 5 on all four sides, and {65535, 1, 2, 3} changes
                // nothing, because only the first value is looked at.
                for (std::size_t i = 0; i < 4; ++i) {
                    // A uniform wrap takes the first value on every side.
                    const double v = next.uniform ? in.offsets[0] : in.offsets[i];
                    if (v != kLeaveWrapOffset) next.offsets[i] = v;
                }
            }
            // The merged result is tested, not the input, since unmasked input fields are mere
            // defaults and a kLeaveWrapOffset in the input is no offset to store.
            if (!IsValidTextWrap(next)) return Fail();
            wraps.push_back(next);
        }
        // The contour is the same for all items and is not merged, so one test is enough. It has
        // to stay ahead of the writing loop.
        if ((parts & ITextWrapCmdData::kContourPart) && !IsValidContour(data->GetContour())) return Fail();
        // The first pass added exactly one entry per item or returned, so wraps[i] belongs to
        // (*items)[i]. It also found both interfaces on each item, which is why they are used here
        // without another test.
        for (std::size_t i = 0; i < items->size(); ++i) {
            InterfacePtr<ITextWrap> wrap(db, (*items)[i]);
            wrap->SetSettings(wraps[i]);
            if (parts & ITextWrapCmdData::kContourPart) {
                InterfacePtr<IContourWrap> contour(db, (*items)[i]);
                contour->SetSettings(data->GetContour());
            }
        }
    }
    void DoNotify() override { AnnounceItemChange(this, *GetItemList()); }

private:
    // Do returns nothing, so the global error code is how a refusal is reported. Returning void
    // lets the callers write "return Fail();" and leave in one statement.
    static void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }
};

class TextWrapUtils final : public CPMUnknown<ITextWrapUtils> {
public:
    explicit TextWrapUtils(IPMUnknown* boss) : CPMUnknown(boss) {}

    ErrorCode GetMode(const UIDRef& item, int32_t* mode) const override {
        return Read(item, [&](const TextWrapSettings& w) { Put(mode, w.mode); });
    }
    // Only mode is meant; side, invert and offsets in w are defaults that the mask keeps away from
    // the item. The other single-part setters work the same way.
    ErrorCode SetMode(const UIDRef& item, int32_t mode) const override {
        TextWrapSettings w;
        w.mode = mode;
        return Run(item, ITextWrapCmdData::kModePart, w);
    }
    ErrorCode SetContour(const UIDRef& item, int32_t type, int32_t index1, int32_t index2, double value, int32_t byte,
                         bool includeInsideEdges) const override {
        ContourSettings c;
        c.type = type;
        // With index1 2 and index2 5, type 3 stores 2, type 2 stores 5 and type 1 stores -1. The
        // index that the type does not use is dropped without a test.
        c.pathIndex = type == 3 ? index1 : type == 2 ? index2 : -1;
        c.value = value;
        c.byte = byte;
        c.includeInsideEdges = includeInsideEdges;
        // A contour is replaced as a whole: unlike the wrap, its fields are not merged with the
        // stored ones, so the caller passes all of them.
        return Run(item, ITextWrapCmdData::kContourPart, TextWrapSettings{}, c);
    }
    ErrorCode SetInvert(const UIDRef& item, bool invert) const override {
        TextWrapSettings w;
        w.invert = invert;
        return Run(item, ITextWrapCmdData::kInvertPart, w);
    }
    ErrorCode GetInvert(const UIDRef& item, bool* invert) const override {
        return Read(item, [&](const TextWrapSettings& w) { Put(invert, w.invert); });
    }
    // The offsets go on unspread, because whether the first one counts for all sides depends on
    // the item's own flag, which the command reads.
    ErrorCode SetOffsets(const UIDRef& item, const std::array<double, 4>& offsets) const override {
        TextWrapSettings w;
        w.offsets = offsets;
        return Run(item, ITextWrapCmdData::kOffsetsPart, w);
    }
    ErrorCode GetOffsets(const UIDRef& item, std::array<double, 4>* offsets, bool* uniform) const override {
        return Read(item, [&](const TextWrapSettings& w) {
            Put(offsets, w.offsets);
            Put(uniform, w.uniform);
        });
    }
    ErrorCode SetSide(const UIDRef& item, int32_t side) const override {
        TextWrapSettings w;
        w.side = side;
        return Run(item, ITextWrapCmdData::kSidePart, w);
    }
    ErrorCode GetSide(const UIDRef& item, int32_t* side) const override {
        return Read(item, [&](const TextWrapSettings& w) { Put(side, w.side); });
    }
    // Sets the flag alone. An item with offsets 1, 2, 3, 4 keeps them when it becomes uniform;
    // they are made equal by the next SetOffsets whose first value is not kLeaveWrapOffset.
    ErrorCode SetUniformOffsets(const UIDRef& item, bool uniform) const override {
        TextWrapSettings w;
        w.uniform = uniform;
        return Run(item, ITextWrapCmdData::kUniformPart, w);
    }

private:
    // Lets a caller pass null for a result it does not want, such as the uniform flag of
    // GetOffsets.
    template <class T>
    static void Put(T* out, const T& value) {
        if (out != nullptr) *out = value;
    }
    // Tests the database and the UID before it asks the item for its wrap. On failure fn is not
    // called, so the caller's outputs keep their old values.
    template <class Fn>
    static ErrorCode Read(const UIDRef& item, Fn fn) {
        IDataBase* db = item.GetDataBase();
        if (db == nullptr || !db->IsValidUID(item.GetUID())) return kFailure;
        InterfacePtr<ITextWrap> wrap(item, ITextWrap::kIID);
        if (!wrap) return kFailure;
        fn(wrap->GetSettings());
        return kSuccess;
    }
    // The single way from the setters to the command. The contour defaults to an empty one, which
    // is ignored unless kContourPart is in the mask. Item list and data must both be set before
    // the command is processed, as Do reads them.
    static ErrorCode Run(const UIDRef& item, int32_t parts, const TextWrapSettings& w,
                         const ContourSettings& c = ContourSettings{}) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kTextWrapCmdBoss));
        InterfacePtr<ITextWrapCmdData> data(cmd, ITextWrapCmdData::kIID);
        if (!cmd || !data) return kFailure;
        cmd->SetItemList(UIDList(item));
        data->Set(parts, w, c);
        return CmdUtils::ProcessCommand(cmd);
    }
};

// Adds the command class, then hangs the wrap interfaces on the page item class and the utility on
// the utils class. The constructor runs while globals are initialised, so the lists are filled
// without an explicit call.
struct Registrations {
    Registrations() {
        HostClassDefinitions().push_back(COMMAND_CLASS(kTextWrapCmdBoss, kTextWrapCmdImpl,
                                                       {ITextWrapCmdData::kIID, kTextWrapCmdDataImpl}));
        HostAddInDefinitions().push_back(AddInDefinition{kPageItemBoss,
                                                         {{ITextWrap::kIID, kPersistTextWrapImpl},
                                                          {IContourWrap::kIID, kPersistContourWrapImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss, {{ITextWrapUtils::kIID, kTextWrapUtilsImpl}}});
    }
};
const Registrations gRegistrations;

}  // namespace

REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTextWrap, kPersistTextWrapImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistContourWrap, kPersistContourWrapImpl)
REGISTER_HOST_IMPLEMENTATION(TextWrapCmdData, kTextWrapCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(TextWrapCmd, kTextWrapCmdImpl)
REGISTER_HOST_IMPLEMENTATION(TextWrapUtils, kTextWrapUtilsImpl)
