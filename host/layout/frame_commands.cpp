// The new-text-frame and convert-shape commands with their data.
#include "host/layout/frame_commands.h"

#include <cmath>

#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_records.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"

using namespace layout_records;

namespace {

// Only records kFailure as the global error code. It returns void, so the Do methods can write
// return Fail(); to report and leave in one statement.
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// The values are stored unchecked; NewFrameCmd::Do tests them when it runs. The database is held
// as a plain pointer that this class does not own, so it must stay alive until the command has
// run. Until Set is called it is null, which makes the command fail.
class NewPageItemData final : public CPMUnknown<INewPageItemData> {
public:
    explicit NewPageItemData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(IDataBase* db, ClassID cls, int32_t value, UID parent, const PMPoint& first,
             const PMPoint& second) override {
        db_ = db;
        cls_ = cls;
        value_ = value;
        parent_ = parent;
        first_ = first;
        second_ = second;
    }
    IDataBase* GetDataBase() const override { return db_; }
    ClassID GetClass() const override { return cls_; }
    int32_t GetValue() const override { return value_; }
    UID GetParent() const override { return parent_; }
    PMPoint GetFirstPoint() const override { return first_; }
    PMPoint GetSecondPoint() const override { return second_; }

private:
    IDataBase* db_ = nullptr;
    ClassID cls_;
    int32_t value_ = 0;
    UID parent_;
    PMPoint first_, second_;
};

class NewFrameDocumentData final : public CPMUnknown<INewFrameDocumentData> {
public:
    explicit NewFrameDocumentData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void SetDocument(IDocument* document) override { document_ = InterfacePtr<IDocument>(document, IDocument::kIID); }
    // The pointer is borrowed: document_ keeps its own reference, so a caller must not release it.
    IDocument* GetDocument() const override { return document_.get(); }

private:
    InterfacePtr<IDocument> document_;
};

class NewTextFrameData final : public CPMUnknown<INewTextFrameData> {
public:
    explicit NewTextFrameData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void SetFromPreferences(const IPMUnknown*) override {}
    void SetColumns(int32_t count, double gutter) override {
        count_ = count;
        gutter_ = gutter;
    }
    int32_t GetColumnCount() const override { return count_; }
    double GetGutter() const override { return gutter_; }

private:
    // These starting values already pass the column check in NewFrameCmd, so a command whose
    // SetColumns was never called can still make its frame.
    int32_t count_ = 1;
    double gutter_ = 12;
};

class ConvertShapeData final : public CPMUnknown<IConvertShapeData> {
public:
    explicit ConvertShapeData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void SetFirstOption(int32_t) override {}
    void SetShape(int32_t shape) override { shape_ = shape; }
    void SetSecondOption(int32_t) override {}
    int32_t GetShape() const override { return shape_; }

private:
    // 0 is neither of the two shapes the command accepts, so a command whose shape was never set
    // is refused.
    int32_t shape_ = 0;
};

// The command's own path, which IPathUtils op 11 fills.
class PathGeometryData final : public CPMUnknown<IPathGeometry> {
public:
    explicit PathGeometryData(IPMUnknown* boss) : CPMUnknown(boss) {}
    // An index out of range gives a default PMPathPoint, not an error. Callers that must tell it
    // from a real point have to check GetNumPaths and GetNumPoints first.
    PMPathPoint GetPathPoint(int32_t path, int32_t point) const override {
        if (path < 0 || point < 0 || static_cast<std::size_t>(path) >= paths_.size()) return PMPathPoint();
        const auto& points = paths_[static_cast<std::size_t>(path)].points;
        return static_cast<std::size_t>(point) < points.size() ? points[static_cast<std::size_t>(point)] : PMPathPoint();
    }
    PMPathList GetPaths() const override { return paths_; }
    int32_t GetNumPaths() const override { return static_cast<int32_t>(paths_.size()); }
    int32_t GetNumPoints(int32_t path) const override {
        return path >= 0 && static_cast<std::size_t>(path) < paths_.size()
                   ? static_cast<int32_t>(paths_[static_cast<std::size_t>(path)].points.size())
                   : 0;
    }
    bool IsPathClosed(int32_t path) const override {
        return path >= 0 && static_cast<std::size_t>(path) < paths_.size() && paths_[static_cast<std::size_t>(path)].closed;
    }
    // Replaces the whole path list without checking it; ConvertShapeCmd::Do does the checking.
    void SetPaths(const PMPathList& paths) override { paths_ = paths; }

private:
    PMPathList paths_;
};

// One hook serves all commands. It is read when a command runs, not when it is created, so a hook
// set in between takes effect.
NewTextFrameHook gNewTextFrameHook = nullptr;

// Checks its data first, then builds from the outside in: the spline frame, the column item inside
// it, the columns, and last the hook. Each step uses the object the one before it made.
class NewFrameCmd final : public Command {
public:
    explicit NewFrameCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<INewPageItemData> data(this, INewPageItemData::kIID);
        InterfacePtr<INewTextFrameData> text(this, INewTextFrameData::kIID);
        if (!data || !text || data->GetDataBase() == nullptr || data->GetClass() != kTextFrameClass) return Fail();
        IDataBase* db = data->GetDataBase();
        const PMPoint a = data->GetFirstPoint(), b = data->GetSecondPoint();
        // The two points may be any pair of opposite corners. For example (100, 20) and (40, 90)
        // give left 40, top 20, right 100 and bottom 90, a rectangle 60 wide and 70 high.
        const PMRect bounds(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        const ColumnsRecord columns{text->GetColumnCount(), text->GetGutter()};
        // The points themselves are tested for being finite, because std::min and std::max can
        // drop a NaN depending on argument order, so the bounds alone might look valid.
        if (!Finite(a) || !Finite(b) || !(bounds.Width() > 0) || !(bounds.Height() > 0) || !columns.Valid())
            return Fail();
        InterfacePtr<IPathUtils> paths(static_cast<IPathUtils*>(UtilsBoss::QueryUtils(IPathUtils::kIID)));
        const UID frame = paths ? paths->CreateRectangleSpline(UIDRef(db, data->GetParent()), bounds, PMMatrix(),
                                                               kUnassignedFrameType, 1)
                                : kInvalidUID;
        // A missing path utility and a refused parent both arrive here as kInvalidUID. An error
        // code that is already set is kept, so the caller sees the more specific reason; kFailure
        // is only the fallback.
        if (frame == kInvalidUID) {
            if (ErrorUtils::PMGetGlobalErrorCode() == kSuccess) Fail();
            return;
        }
        // The column item is made in the same database as the frame and becomes its child, which
        // is what makes the spline a text frame.
        const UID item = db->NewUID(kMultiColumnItemBoss);
        InterfacePtr<ITextColumns> cols(db, item);
        if (!cols || !AttachChild(UIDRef(db, frame), item)) return Fail();
        cols->SetColumns(columns.count, columns.gutter);
        // Runs after the item is attached and its columns are set, so the hook sees a finished
        // column item. With no hook the step is skipped and the command still succeeds.
        if (gNewTextFrameHook != nullptr && !gNewTextFrameHook(db, item)) return Fail();
        // Reached only on success. The list names the outer frame, not the column item, and is how
        // the caller learns the new UID.
        SetItemList(UIDList(UIDRef(db, frame)));
    }
};

// Works in two passes, first checking every item and then changing them, so one unsuitable item
// leaves all the others as they were.
class ConvertShapeCmd final : public Command {
public:
    explicit ConvertShapeCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(kAutoUndo); }

protected:
    void Do() override {
        InterfacePtr<IConvertShapeData> data(this, IConvertShapeData::kIID);
        InterfacePtr<IPathGeometry> own(this, IPathGeometry::kIID);
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        if (!data || !own || db == nullptr || items->empty()) return Fail();
        // The box comes from the command's own path, not from the items. Every item in the list
        // therefore gets the same path: with an own path 100 by 50, each becomes a 100 by 50
        // rectangle or oval.
        const PMRect box = PathBounds(own->GetPaths());
        // The comparisons are negated so that a NaN size is refused too. A straight horizontal
        // line has no height and fails here.
        if (!PathRecord{own->GetPaths()}.Valid() || !(box.Width() > 1e-8) || !(box.Height() > 1e-8)) return Fail();
        PMPathList next;
        if (data->GetShape() == kRectanglePathKind) next = RectanglePath(box);
        else if (data->GetShape() == kOvalPathKind) next = OvalPath(box);
        else return Fail();
        for (UID uid : *items) {
            if (!IsChangeableItem(db, uid) || !IsA(db, uid, kSplineItemBoss)) return Fail();
        }
        for (UID uid : *items) {
            // Used without a null test because the loop above has established that each UID is a
            // spline item.
            InterfacePtr<IPathGeometry> path(db, uid);
            path->SetPaths(next);
        }
    }
    void DoNotify() override { AnnounceItemChange(this, *GetItemList()); }
};

// The constructor adds both command classes to the host's list while static objects are being
// initialised. The interfaces named for each class are the ones its Do queries from the command
// itself; if one that Do needs were left out, the query would give null and the command would
// fail.
struct Registrations {
    Registrations() {
        HostClassDefinitions().push_back(COMMAND_CLASS(kNewFrameCmdBoss, kNewFrameCmdImpl,
                                                       {INewPageItemData::kIID, kNewPageItemDataImpl},
                                                       {INewFrameDocumentData::kIID, kNewFrameDocumentDataImpl},
                                                       {INewTextFrameData::kIID, kNewTextFrameDataImpl}));
        HostClassDefinitions().push_back(COMMAND_CLASS(kConvertShapeCmdBoss, kConvertShapeCmdImpl,
                                                       {IPathGeometry::kIID, kPathGeometryDataImpl},
                                                       {IConvertShapeData::kIID, kConvertShapeDataImpl}));
    }
};
const Registrations gRegistrations;

}  // namespace

// Ties each class to the implementation ID that Registrations uses, so the two lists have to
// agree.
REGISTER_HOST_IMPLEMENTATION(NewPageItemData, kNewPageItemDataImpl)
REGISTER_HOST_IMPLEMENTATION(NewFrameDocumentData, kNewFrameDocumentDataImpl)
REGISTER_HOST_IMPLEMENTATION(NewTextFrameData, kNewTextFrameDataImpl)
REGISTER_HOST_IMPLEMENTATION(ConvertShapeData, kConvertShapeDataImpl)
REGISTER_HOST_IMPLEMENTATION(PathGeometryData, kPathGeometryDataImpl)
REGISTER_HOST_IMPLEMENTATION(NewFrameCmd, kNewFrameCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ConvertShapeCmd, kConvertShapeCmdImpl)

void SetNewTextFrameHook(NewTextFrameHook hook) { gNewTextFrameHook = hook; }
// Null while no hook is set. A caller can use it to keep the current hook and put it back later.
NewTextFrameHook GetNewTextFrameHook() { return gNewTextFrameHook; }
