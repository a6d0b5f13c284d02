// The layout commands and their data.
#include "host/layout/layout_commands.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/layout/deleting_items_hook.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_records.h"
#include "host/layout/layout_utils.h"
#include "host/layout/master_pages.h"
#include "host/layout/page_item_data.h"

using namespace layout_records;

namespace {

// Implements the layout edits on page items (transform, resize, move, set bounds, lock, rename,
// create, delete) as commands that read their parameters from a data object on the same boss. A
// wrapper in LayoutCmds creates the command, fills its item list and data, and has it processed.
// Do then checks the input and changes the database, and DoNotify announces the change. Matrix and
// path commands share base classes that compute every new value before setting one, so a refused
// value leaves the items as they were. Refusals are reported by setting the global error code,
// since Do returns nothing.
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// One entry per item, or one for all of them.
template <class T>
const T* EntryFor(const std::vector<T>& entries, std::size_t item, std::size_t items) {
    // With three items, three entries are matched by position, a single entry serves all three,
    // and two entries give null, which the callers turn into a failed command. The pointer refers
    // into the caller's vector, so it holds only while that vector is unchanged.
    if (entries.size() == items) return &entries[item];
    if (entries.size() == 1) return &entries[0];
    return nullptr;
}

// Maps a path so that its box `from` becomes `to`, axis by axis. Refused when `from` has no
// extent on an axis on which `to` has one.
bool MapPath(PMPathList& paths, const PMRect& from, const PMRect& to) {
    // Yields the factor for one axis. From 0..10 to 20..40 the factor is 2, so x = 5 lands on 20 +
    // 5 * 2 = 30.
    auto axis = [](double lo, double hi, double newLo, double newHi, double* scale) {
        const double span = hi - lo, newSpan = newHi - newLo;
        // A flat axis cannot be divided by. With factor 0 every point lands on the new low edge,
        // which is right only if the target is flat too, as for a horizontal line that stays
        // horizontal.
        if (GeometryEqual(span, 0)) {
            *scale = 0;
            return GeometryEqual(newSpan, 0);
        }
        *scale = newSpan / span;
        return true;
    };
    double sx = 0, sy = 0;
    // Both factors are settled before a point is touched, so a refusal leaves the paths unchanged.
    if (!axis(from.left, from.right, to.left, to.right, &sx) || !axis(from.top, from.bottom, to.top, to.bottom, &sy))
        return false;
    auto map = [&](PMPoint& p) { p = {to.left + (p.x - from.left) * sx, to.top + (p.y - from.top) * sy}; };
    for (PMPath& path : paths)
        for (PMPathPoint& p : path.points) {
            // The two direction points move by the same mapping as the anchor, otherwise curves
            // would change shape instead of stretching with the box.
            map(p.anchor);
            map(p.left);
            map(p.right);
        }
    return true;
}

// Neither rotates nor skews: the axes stay upright, at most one of them flipped (both flipped
// is a half turn). GetMatrixContent cannot tell, as it reads a flipped x axis as a half turn.
bool Upright(const PMMatrix& m) {
    return GeometryEqual(m.B(), 0) && GeometryEqual(m.C(), 0) && !(m.A() < 0 && m.D() < 0);
}

// Base of the layout commands: the checks of the item list and the announcements.
class LayoutCmd : public Command {
public:
    // Pass true for commands that must also work on locked items, such as the one that unlocks
    // them.
    explicit LayoutCmd(IPMUnknown* boss, bool lockedItemsAllowed = false)
        : Command(boss), lockedItemsAllowed_(lockedItemsAllowed) {}

protected:
    IDataBase* Items() const { return GetItemList()->GetDataBase(); }

    // Every item exists and is a page item; unless allowed, none is locked or on a locked
    // layer. Fails the command otherwise.
    bool CheckItems() {
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        // An empty list passes, since there is nothing to refuse. Commands that need at least one
        // item have to test for that themselves.
        for (UID uid : *items) {
            if (db == nullptr || !db->IsValidUID(uid) || !IsPageItem(db, uid)) return Failed();
            if (lockedItemsAllowed_) continue;
            InterfacePtr<IItemLockData> lock(db, uid);
            // An item without lock data counts as unlocked, but its layer is still checked.
            if ((lock && lock->IsLocked()) || IsOnLockedLayer(db, uid)) return Failed();
        }
        return true;
    }
    // Sets the error and gives the false to return, so that a check can fail the command in a
    // single statement.
    static bool Failed() {
        Fail();
        return false;
    }

    // Tells each surviving item first and the document afterwards, using the command's own class
    // as the kind of change, so observers can tell a move from a rename. The command itself goes
    // along as the argument, through which they can reach its item list and data.
    void DoNotify() override {
        const ClassID change = ::GetClass(this);
        ICommand* self = this;
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        for (UID uid : *items) {
            // After a deletion the list still names the items that are gone, so those are passed
            // over and only the document hears of them.
            if (db == nullptr || !db->IsValidUID(uid)) continue;
            InterfacePtr<ISubject> subject(db, uid);
            if (subject) subject->Change(change, kIID_IPAGEITEMADORNMENTLIST, self);
        }
        if (db != nullptr) {
            // The root object stands for the whole document and is told once per command, however
            // many items were changed.
            InterfacePtr<ISubject> document(db, db->GetRootUID());
            if (document) document->Change(change, kDocPageItemProtocol, self);
        }
    }

private:
    bool lockedItemsAllowed_;
};

// Commands that give each item a new inner-to-parent matrix, all computed before any is set.
class MatrixCmd : public LayoutCmd {
public:
    using LayoutCmd::LayoutCmd;

protected:
    // The new matrix of one item; false fails the command.
    virtual bool NewMatrix(IDataBase* db, UID uid, std::size_t index, PMMatrix* matrix) = 0;

    // Because no matrix is set until all are known, each is computed from the state before the
    // command. The result therefore does not depend on the order of the list, and an item listed
    // twice under a plain transform is changed once, not twice.
    void Do() override {
        if (!CheckItems()) return;
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        std::vector<PMMatrix> next(items->size());
        // A subclass may refuse an item or deliver a matrix that is not usable. Either ends the
        // command here, with no item changed yet.
        for (std::size_t i = 0; i < items->size(); ++i)
            if (!NewMatrix(db, (*items)[i], i, &next[i]) || !Usable(next[i])) return Fail();
        for (std::size_t i = 0; i < items->size(); ++i) {
            InterfacePtr<ITransform> t(db, (*items)[i]);
            if (!t) return Fail();
            t->SetInnerToParentMatrix(next[i]);
        }
    }
};

// The item's matrix after `change` applied in a space (change acts on that space's points).
PMMatrix ChangedIn(IDataBase* db, UID uid, PMCoordinateSpace space, const PMMatrix& change) {
    // Matrices compose left to right: the left factor acts on the points first. Say the item is
    // shifted by 5 in its parent and the parent by 100 in the space. Then toSpace shifts by 105
    // and spaceToParent by -105 + 5 = -100. A change of 3 gives 105 + 3 - 100 = 8, which is the
    // old 5 plus 3.
    InterfacePtr<ITransform> t(db, uid);
    const PMMatrix own = t ? t->GetInnerToParentMatrix() : PMMatrix();
    // This matrix is inverted below, so the item must not be collapsed to a line or point in that
    // space.
    const PMMatrix toSpace = InnerToSpaceMatrix(t, space);
    // inner-to-parent = inner-to-space * space-to-parent, where space-to-parent does not change.
    const PMMatrix spaceToParent = toSpace.Inverse() * own;
    return toSpace * change * spaceToParent;
}

// Applies m with p as the fixed point: p is moved to the origin, m acts, and p is moved back.
// Doubling about x = 10 takes 15 to 5, then 10, then 20.
PMMatrix About(const PMMatrix& m, const PMPoint& p) {
    return PMMatrix::Translation(-p.x, -p.y) * m * PMMatrix::Translation(p.x, p.y);
}

// Applies one matrix to every item, either relative to the present state or, when an absolute flag
// is set, as a scale the item should end up with. In the absolute case only the scales of the
// given matrix are read; its rotation and translation have no effect.
class TransformItemsCmd final : public MatrixCmd {
public:
    explicit TransformItemsCmd(IPMUnknown* boss) : MatrixCmd(boss) {}

protected:
    bool NewMatrix(IDataBase* db, UID uid, std::size_t, PMMatrix* matrix) override {
        InterfacePtr<ITransformCmdData> data(this, ITransformCmdData::kIID);
        InterfacePtr<ITransform> t(db, uid);
        // Both branches below invert this matrix, so an item that has none is refused before
        // either is taken.
        if (!data || !t || !InnerToSpaceMatrix(t, data->GetSpace()).IsInvertible()) return false;
        const PMMatrix own = t->GetInnerToParentMatrix();
        // A relative change happens in the chosen space, about a reference point given in that
        // same space.
        if (!data->IsAbsoluteXScale() && !data->IsAbsoluteYScale()) {
            *matrix = ChangedIn(db, uid, data->GetSpace(), About(data->GetMatrix(), data->GetReferencePoint()));
            return true;
        }
        // Absolute scaling, in the item's own axes about the reference point.
        const double sx = own.GetXScale(), sy = own.GetYScale();
        // The present scale is the divisor below, so a collapsed axis cannot be brought to a given
        // scale. Both axes are tested even if only one is absolute.
        if (GeometryEqual(sx, 0) || GeometryEqual(sy, 0)) return false;
        // The factor is the wanted scale over the present one: an item at 0.5 that should be at 2
        // is scaled by 4. An axis that is not absolute keeps its scale with factor 1. Only the
        // item's own matrix counts here, not the scales of its ancestors.
        const double rx = data->IsAbsoluteXScale() ? data->GetMatrix().GetXScale() / sx : 1;
        const double ry = data->IsAbsoluteYScale() ? data->GetMatrix().GetYScale() / sy : 1;
        PMPoint reference = data->GetReferencePoint();
        // The scaling is put in front of the item's own matrix and so acts on inner coordinates.
        // The reference point is given in the chosen space and has to be brought there first.
        ApplyInverseOf(InnerToSpaceMatrix(t, data->GetSpace()), &reference);
        *matrix = About(PMMatrix::Scaling(rx, ry), reference) * own;
        return true;
    }

private:
    // Overwrites the point with its image under the inverse, so m must be invertible; NewMatrix
    // has tested that.
    static void ApplyInverseOf(const PMMatrix& m, PMPoint* p) { *p = m.Inverse().Transform(*p); }
};

// Moves items by a pure translation in pasteboard coordinates, so their scale, rotation and path
// stay as they are. The targets may be one per item, or a single one to which every item is sent.
class MoveToCmd final : public MatrixCmd {
public:
    explicit MoveToCmd(IPMUnknown* boss) : MatrixCmd(boss) {}

protected:
    bool NewMatrix(IDataBase* db, UID uid, std::size_t index, PMMatrix* matrix) override {
        InterfacePtr<IPointListData> data(this, IPointListData::kIID);
        InterfacePtr<IGeometry> g(db, uid);
        const PMPoint* target = data ? EntryFor(data->GetPoints(), index, GetItemList()->size()) : nullptr;
        if (target == nullptr || !g) return false;
        // The point that is brought to the target is number 4 of the inner bounds, converted to
        // the pasteboard. If it lies at (10, 20) and the target is (15, 18), the item shifts by
        // (5, -2).
        PMPoint corner = g->GetInnerBounds().GetPoint(4);
        TransformInnerPointToPasteboard(g, &corner);
        *matrix = ChangedIn(db, uid, kPasteboardCoordinates,
                            PMMatrix::Translation(target->x - corner.x, target->y - corner.y));
        return true;
    }
};

// Replaces the inner-to-parent matrix outright; the old one plays no part. The base class still
// refuses a matrix that is not usable.
class SetMatrixCmd final : public MatrixCmd {
public:
    explicit SetMatrixCmd(IPMUnknown* boss) : MatrixCmd(boss) {}

protected:
    bool NewMatrix(IDataBase*, UID, std::size_t index, PMMatrix* matrix) override {
        InterfacePtr<ISetMatrixCmdData> data(this, ISetMatrixCmdData::kIID);
        const PMMatrix* m = data ? EntryFor(data->GetMatrices(), index, GetItemList()->size()) : nullptr;
        if (m == nullptr) return false;
        *matrix = *m;
        return true;
    }
};

// Centres an item in the frame that holds it. The list names the contents, not the frames, and an
// item without a parent frame fails the command.
class CenterContentCmd final : public MatrixCmd {
public:
    explicit CenterContentCmd(IPMUnknown* boss) : MatrixCmd(boss) {}

protected:
    bool NewMatrix(IDataBase* db, UID uid, std::size_t, PMMatrix* matrix) override {
        // The shift is the difference of the two box centres: from (10, 10) to (50, 40) it is (40,
        // 30). It is appended after the item's own matrix, so it acts in the frame's coordinates
        // and leaves scale and rotation alone.
        const UID frame = ParentFrameOf(db, uid);
        InterfacePtr<ITransform> t(db, uid);
        if (frame == kInvalidUID || !t) return false;
        // In the frame's coordinates, which are the content's parent coordinates.
        const PMPoint have = t->GetInnerToParentMatrix().TransformBounds(InnerBoundsOf(db, uid)).GetCenter();
        const PMPoint want = InnerBoundsOf(db, frame).GetCenter();
        *matrix = t->GetInnerToParentMatrix() * PMMatrix::Translation(want.x - have.x, want.y - have.y);
        return true;
    }
};

// Commands that give each item a new path, all computed before any is set.
class PathCmd : public LayoutCmd {
public:
    using LayoutCmd::LayoutCmd;

protected:
    // Receives the item's current paths and changes them in place; false fails the command. The
    // index picks the item's entry where the data holds one per item.
    virtual bool NewPath(IDataBase* db, UID uid, std::size_t index, PMPathList* paths) = 0;

    void Do() override {
        if (!CheckItems()) return;
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        std::vector<PMPathList> next(items->size());
        // Works like the matrix pass: each path is computed and validated on a copy, and an item
        // without a path or with an invalid result stops the command before anything is written.
        for (std::size_t i = 0; i < items->size(); ++i) {
            InterfacePtr<IPathGeometry> path(db, (*items)[i]);
            if (!path) return Fail();
            next[i] = path->GetPaths();
            if (!NewPath(db, (*items)[i], i, &next[i]) || !PathRecord{next[i]}.Valid()) return Fail();
        }
        for (std::size_t i = 0; i < items->size(); ++i) {
            InterfacePtr<IPathGeometry> path(db, (*items)[i]);
            path->SetPaths(next[i]);
        }
    }
};

// Fits each path into a given box by rewriting the path's points. The item's matrix is not
// touched, so a box given in an outer space has to be carried back to inner coordinates.
class SetBoundsCmd final : public PathCmd {
public:
    explicit SetBoundsCmd(IPMUnknown* boss) : PathCmd(boss) {}

protected:
    bool NewPath(IDataBase* db, UID uid, std::size_t index, PMPathList* paths) override {
        InterfacePtr<ISetBoundsCmdData> data(this, ISetBoundsCmdData::kIID);
        InterfacePtr<ITransform> t(db, uid);
        // Only factor 1 and flag 1 are supported. Other values are refused instead of being
        // ignored.
        if (!data || !t || data->GetFactor() != 1.0 || data->GetFlag() != 1) return false;
        const PMRect* target = EntryFor(data->GetBounds(), index, GetItemList()->size());
        const PMMatrix toSpace = InnerToSpaceMatrix(t, data->GetSpace());
        // A box of zero width or height is accepted here, but MapPath can stretch a flat path only
        // to an equally flat box. A rotated or skewed item is refused, as its path has no upright
        // box in the target space. For an item shown at double size, a target 100 wide becomes an
        // inner box 50 wide.
        if (target == nullptr || !Finite(*target) || target->Width() < 0 || target->Height() < 0 ||
            !Upright(toSpace) || !toSpace.IsInvertible())
            return false;
        // An upright matrix maps boxes to boxes, so the wanted inner box is the target's image.
        return MapPath(*paths, PathBounds(*paths), toSpace.Inverse().TransformBounds(*target));
    }
};

// Stretches the path to a given width and height while the reference point stays in place. The
// sizes are in inner coordinates, so scaling in the item's matrix or its ancestors is not included
// in them.
class ResizeItemsCmd final : public PathCmd {
public:
    explicit ResizeItemsCmd(IPMUnknown* boss) : PathCmd(boss) {}

protected:
    bool NewPath(IDataBase* db, UID uid, std::size_t, PMPathList* paths) override {
        InterfacePtr<IResizeCmdData> data(this, IResizeCmdData::kIID);
        InterfacePtr<ITransform> t(db, uid);
        if (!data || !t || data->GetSizeSpace() != kInnerCoordinates) return false;
        PMPoint r = data->GetReferencePoint();
        // The reference arrives in pasteboard coordinates, while the path and the sizes are inner,
        // so it is converted once for both axes.
        TransformPasteboardPointToInner(t, &r);
        const PMRect from = PathBounds(*paths);
        // An axis keeps its extent when the size is that extent; any other size must be
        // positive, and the path must have an extent on that axis to stretch.
        auto stretch = [](double lo, double hi, double ref, double size, double* newLo, double* newHi) {
            // Distances from the reference grow by size / span. An extent of 0..10 brought to size
            // 25 becomes 0..25 about reference 0, but -15..10 about reference 10.
            const double span = hi - lo;
            // This comes before the size test so that a flat path can keep its size 0 on one axis
            // while the other axis is stretched.
            if (GeometryEqual(span, size)) {
                *newLo = lo;
                *newHi = hi;
                return true;
            }
            if (!std::isfinite(size) || size <= 0 || GeometryEqual(span, 0)) return false;
            *newLo = ref + (lo - ref) * size / span;
            *newHi = ref + (hi - ref) * size / span;
            return true;
        };
        PMRect to;
        return Finite(r) && stretch(from.left, from.right, r.x, data->GetWidth(), &to.left, &to.right) &&
               stretch(from.top, from.bottom, r.y, data->GetHeight(), &to.top, &to.bottom) &&
               MapPath(*paths, from, to);
    }
};

// Runs other commands in the order they were appended and stops at the first that does not
// succeed. An empty compound does nothing and sets no error. Its own item list is not checked, as
// each inner command checks its own.
class CompoundCmd final : public LayoutCmd {
public:
    explicit CompoundCmd(IPMUnknown* boss) : LayoutCmd(boss) {}

protected:
    void Do() override {
        InterfacePtr<ICompoundCmdData> data(this, ICompoundCmdData::kIID);
        if (!data) return Fail();
        for (int32_t i = 0; i < data->GetCommandCount(); ++i)
            if (CmdUtils::ProcessCommand(data->GetNthCommand(i)) != kSuccess) return;
    }
    // The inner commands are processed as commands in their own right, so the compound adds no
    // announcement of its own.
    void DoNotify() override {}
};

class SetLockCmd final : public LayoutCmd {
public:
    // Locked items must be allowed here, or nothing could ever be unlocked through this command.
    explicit SetLockCmd(IPMUnknown* boss) : LayoutCmd(boss, true) { SetUndoability(kAutoUndo); }

protected:
    void Do() override {
        InterfacePtr<IIntData> flag(this, IIntData::kIID);
        if (!flag || !CheckItems()) return Fail();
        // One flag serves the whole list: zero unlocks, any other value locks.
        for (UID uid : *GetItemList()) {
            InterfacePtr<IItemLockData> lock(Items(), uid);
            if (!lock) return Fail();
            lock->SetLocked(flag->Get() != 0);
        }
    }
};

// Gives every listed item the same name. Locked items and items on locked layers may be renamed
// too.
class SetPageItemNameCmd final : public LayoutCmd {
public:
    explicit SetPageItemNameCmd(IPMUnknown* boss) : LayoutCmd(boss, true) {}

protected:
    void Do() override {
        InterfacePtr<IStringData> name(this, IStringData::kIID);
        if (!name || !CheckItems()) return Fail();
        for (UID uid : *GetItemList()) {
            InterfacePtr<IPageItemName> item(Items(), uid);
            if (!item) return Fail();
            item->SetName(name->GetString());
        }
    }
};

// A function-local static is initialised on first use, and returning a reference lets the setter
// and the delete command share one variable. A null hook means that nobody is told.
DeletingItemsHook& DeletingItemsHookSlot() {
    static DeletingItemsHook hook = nullptr;
    return hook;
}

// Unlike the hook, this one is needed as soon as an item held by an inline is to be deleted: while
// it is null, such a deletion fails.
HeldItemDeleter& HeldItemDeleterSlot() {
    static HeldItemDeleter deleter = nullptr;
    return deleter;
}

// Deletes items with everything below them. The order matters: held items go first through their
// deleter, the rest is collected while the hierarchy is still intact, then detached, then
// references to it are cleared, and only then are the objects deleted.
class DeletePageItemCmd final : public LayoutCmd {
public:
    explicit DeletePageItemCmd(IPMUnknown* boss) : LayoutCmd(boss) {}

protected:
    void Do() override {
        if (!CheckItems()) return;
        auto* db = static_cast<DataBase*>(Items());
        // Items held by inlines go with their characters; the rest here.
        UIDList items(db);
        for (UID item : *GetItemList()) {
            InterfacePtr<IHierarchy> h(db, item);
            // CheckItems found every item valid, but deleting a held item earlier in this loop may
            // have taken a later one with it. Such an item is skipped.
            if (!h || !db->IsValidUID(item) || h->GetAnchoredObjectUID() == kInvalidUID) {
                if (db->IsValidUID(item)) items.push_back(item);
                continue;
            }
            if (HeldItemDeleterSlot() == nullptr || !HeldItemDeleterSlot()(db, item)) return Fail();
        }
        // The items and everything below them, each once.
        std::vector<UID> doomed;
        std::set<UID> seen;
        // A parent is recorded before its children are pushed. Frame 10 with children 11 and 12 is
        // recorded as 10, 12, 11 and, read backwards, deleted as 11, 12, 10.
        for (UID item : items) {
            std::vector<UID> stack{item};
            while (!stack.empty()) {
                const UID uid = stack.back();
                stack.pop_back();
                // An item may be listed along with its own ancestor and is then met twice.
                // Recording it once keeps it from being deleted twice.
                if (!seen.insert(uid).second) continue;
                doomed.push_back(uid);
                InterfacePtr<IHierarchy> h(db, uid);
                for (int32_t i = 0; h && i < h->GetChildCount(); ++i) stack.push_back(h->GetChildUID(i));
            }
        }
        // Only the listed items are cut from their parents. What lies below them stays attached,
        // since it is deleted along with them.
        for (UID item : items) DetachChild(UIDRef(db, item));
        ForgetReferences(db, seen);
        // The hook runs while the doomed objects still exist and can be read, though the listed
        // ones are already detached and references to them are cleared.
        if (DeletingItemsHookSlot() != nullptr) DeletingItemsHookSlot()(db, doomed);
        // Children before their parents, so no object outlives what it names.
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
            if (!db->DeleteUID(*it)) return Fail();
    }
private:
    // Overrides that name a deleted item go; references and master links to one become
    // kInvalidUID.
    static void ForgetReferences(DataBase* db, const std::set<UID>& deleted) {
        // Goes through the whole database, because a reference can come from any page or item.
        // Items that are about to be deleted are left as they are.
        for (UID uid : db->UIDs()) {
            const ClassID cls = db->GetClass(uid);
            if (cls == kPageBoss) {
                InterfacePtr<IMasterOverrideList> overrides(db, uid);
                for (UID gone : deleted)
                    if (overrides) overrides->RemoveEntriesNaming(gone);
            } else if (deleted.count(uid) == 0 && IsPageItem(db, uid) &&
                       db->CaptureImage(uid, kPersistReferencedItemImpl)) {
                InterfacePtr<IReferencedItem> ref(db, uid);
                if (ref && deleted.count(ref->GetReferencedUID()) != 0) ref->SetReferencedUID(kInvalidUID);
            }
            // A separate test and not another else, because one item can both refer to an item and
            // be linked to a master item.
            if (deleted.count(uid) == 0 && IsPageItem(db, uid) && db->CaptureImage(uid, kPersistMasterItemLinkImpl)) {
                InterfacePtr<IMasterItemLink> link(db, uid);
                if (link && deleted.count(link->GetMasterItem().GetUID()) != 0) link->SetMasterItem(kInvalidUID);
            }
        }
    }
};

// Creates one spline item below a page item or a spread layer. Unlike the other commands it takes
// no item list: its input is the data object, and the list is its result.
class NewPageItemCmd final : public LayoutCmd {
public:
    explicit NewPageItemCmd(IPMUnknown* boss) : LayoutCmd(boss) {}

protected:
    void Do() override {
        InterfacePtr<INewPageItemCmdData> data(this, INewPageItemCmdData::kIID);
        if (!data) return Fail();
        IDataBase* db = data->GetParent().GetDataBase();
        const UID parent = ResolveParent(db, data->GetParent().GetUID());
        const int32_t type = data->GetFrameType();
        // A spread layer must belong to a document layer; the page layer, which has none, cannot
        // take items.
        const bool parentFits = IsA(db, parent, kPageItemBoss) ||
                                (IsA(db, parent, kSpreadLayerBoss) && !IsPageLayer(db, parent));
        // Parent, lock state, frame type, path and matrix are all tested before NewUID, so refused
        // input leaves no new object behind.
        if (parent == kInvalidUID || !parentFits || IsOnLockedLayer(db, parent) ||
            (type != kUnassignedFrameType && type != kGraphicFrameType) || !PathRecord{data->GetPaths()}.Valid() ||
            !Usable(data->GetMatrix()))
            return Fail();
        const UID uid = db->NewUID(kSplineItemBoss);
        InterfacePtr<IPathGeometry> path(db, uid);
        InterfacePtr<ITransform> transform(db, uid);
        InterfacePtr<IFrameData> frame(db, uid);
        if (!path || !transform || !frame || !AttachChild(UIDRef(db, parent), uid)) return Fail();
        path->SetPaths(data->GetPaths());
        transform->SetInnerToParentMatrix(data->GetMatrix());
        frame->SetGraphicMark(type == kGraphicFrameType);
        // Puts the new item in the list, where the caller finds its UID and DoNotify finds the
        // item to announce.
        SetItemList(UIDList(UIDRef(db, uid)));
    }

private:
    static bool IsPageLayer(IDataBase* db, UID layer) {
        InterfacePtr<ISpreadLayer> l(db, layer);
        return l && l->GetDocLayerUID() == kInvalidUID;
    }
    // UID 0: the first document layer's part of the first spread.
    static UID ResolveParent(IDataBase* db, UID parent) {
        // A parent that was given is returned unchanged and judged by the caller; only a missing
        // one is looked up.
        if (db == nullptr || parent != kInvalidUID) return parent;
        InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
        InterfacePtr<ILayerList> layers(db, db->GetRootUID());
        InterfacePtr<IHierarchy> spread(db, spreads ? spreads->GetNthSpreadUID(0) : kInvalidUID);
        if (!spread || !layers) return kInvalidUID;
        for (int32_t i = 0; i < spread->GetChildCount(); ++i) {
            InterfacePtr<ISpreadLayer> l(db, spread->GetChildUID(i));
            // The test against kInvalidUID keeps a page layer, whose document layer is invalid,
            // from matching should the layer list have no valid first layer either.
            if (l && l->GetDocLayerUID() != kInvalidUID && l->GetDocLayerUID() == layers->GetNthLayerUID(0))
                return spread->GetChildUID(i);
        }
        return kInvalidUID;
    }
};

// Until data is set, this describes a relative change in pasteboard space.
class TransformCmdData final : public CPMUnknown<ITransformCmdData> {
public:
    explicit TransformCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void SetTransformData(PMCoordinateSpace space, const PMPoint& reference, const PMMatrix& matrix, bool absoluteX,
                          bool absoluteY) override {
        space_ = space;
        reference_ = reference;
        matrix_ = matrix;
        absoluteX_ = absoluteX;
        absoluteY_ = absoluteY;
    }
    PMCoordinateSpace GetSpace() const override { return space_; }
    PMPoint GetReferencePoint() const override { return reference_; }
    PMMatrix GetMatrix() const override { return matrix_; }
    bool IsAbsoluteXScale() const override { return absoluteX_; }
    bool IsAbsoluteYScale() const override { return absoluteY_; }

private:
    PMCoordinateSpace space_ = kPasteboardCoordinates;
    PMPoint reference_;
    PMMatrix matrix_;
    bool absoluteX_ = false;
    bool absoluteY_ = false;
};

class SetBoundsCmdData final : public CPMUnknown<ISetBoundsCmdData> {
public:
    explicit SetBoundsCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void SetBoundsData(const std::vector<PMRect>& bounds, PMCoordinateSpace space, double factor,
                       int32_t flag) override {
        bounds_ = bounds;
        space_ = space;
        factor_ = factor;
        flag_ = flag;
    }
    const std::vector<PMRect>& GetBounds() const override { return bounds_; }
    PMCoordinateSpace GetSpace() const override { return space_; }
    double GetFactor() const override { return factor_; }
    int32_t GetFlag() const override { return flag_; }

private:
    // Starts empty, so a command whose bounds were never set finds no entry for its items and
    // fails.
    std::vector<PMRect> bounds_;
    PMCoordinateSpace space_ = kParentCoordinates;
    // Factor and flag start at the only values SetBoundsCmd accepts.
    double factor_ = 1.0;
    int32_t flag_ = 1;
};

class ResizeCmdData final : public CPMUnknown<IResizeCmdData> {
public:
    explicit ResizeCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void SetResizeData(double width, double height, PMCoordinateSpace sizeSpace, const PMPoint& reference) override {
        width_ = width;
        height_ = height;
        sizeSpace_ = sizeSpace;
        reference_ = reference;
    }
    double GetWidth() const override { return width_; }
    double GetHeight() const override { return height_; }
    PMCoordinateSpace GetSizeSpace() const override { return sizeSpace_; }
    PMPoint GetReferencePoint() const override { return reference_; }

private:
    // Sizes of 0 are refused for a path that has an extent, so a resize without data fails instead
    // of collapsing the item.
    double width_ = 0;
    double height_ = 0;
    PMCoordinateSpace sizeSpace_ = kInnerCoordinates;
    PMPoint reference_;
};

class PointListData final : public CPMUnknown<IPointListData> {
public:
    explicit PointListData(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Keeps its own copy, so the caller's vector need not outlive the call. The command's pointer
    // from EntryFor refers into this copy.
    void SetPoints(const std::vector<PMPoint>& points) override { points_ = points; }
    const std::vector<PMPoint>& GetPoints() const override { return points_; }

private:
    std::vector<PMPoint> points_;
};

class SetMatrixCmdData final : public CPMUnknown<ISetMatrixCmdData> {
public:
    explicit SetMatrixCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void SetMatrices(const std::vector<PMMatrix>& matrices) override { matrices_ = matrices; }
    const std::vector<PMMatrix>& GetMatrices() const override { return matrices_; }

private:
    std::vector<PMMatrix> matrices_;
};

// Holds a counted reference to each appended command, taken in AppendCommand and given back in the
// destructor, so the commands live at least as long as the compound.
class CompoundCmdData final : public CPMUnknown<ICompoundCmdData> {
public:
    explicit CompoundCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    ~CompoundCmdData() override {
        for (ICommand* cmd : commands_) cmd->Release();
    }
    void AppendCommand(ICommand* cmd) override {
        // Null is ignored and does not count, so the commands keep consecutive indexes.
        if (cmd == nullptr) return;
        cmd->AddRef();
        commands_.push_back(cmd);
        // The compound works on the document of its first command.
        InterfacePtr<ICommand> self(this, ICommand::kIID);
        // Applies only while the compound has no items and still has the default target, so a list
        // or target set on it beforehand is kept.
        if (self && self->GetItemList()->empty() && self->GetTarget() == ICommand::kItemListTarget)
            self->SetTarget(commands_.front()->GetTargetRef());
    }
    int32_t GetCommandCount() const override { return static_cast<int32_t>(commands_.size()); }
    // Gives null for an index out of range. The pointer carries no extra reference: a caller that
    // keeps it must add its own.
    ICommand* GetNthCommand(int32_t index) const override {
        return index >= 0 && static_cast<std::size_t>(index) < commands_.size() ? commands_[index] : nullptr;
    }

private:
    std::vector<ICommand*> commands_;
};

class NewPageItemCmdData final : public CPMUnknown<INewPageItemCmdData> {
public:
    explicit NewPageItemCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(const UIDRef& parent, const PMPathList& paths, const PMMatrix& matrix, int32_t frameType) override {
        parent_ = parent;
        paths_ = paths;
        matrix_ = matrix;
        frameType_ = frameType;
    }
    UIDRef GetParent() const override { return parent_; }
    const PMPathList& GetPaths() const override { return paths_; }
    PMMatrix GetMatrix() const override { return matrix_; }
    int32_t GetFrameType() const override { return frameType_; }

private:
    UIDRef parent_;
    PMPathList paths_;
    PMMatrix matrix_;
    int32_t frameType_ = kUnassignedFrameType;
};

// Ties each command class to its implementation and, where it takes parameters, to the data
// interface on the same boss. That is why a command finds its data by asking itself for the
// interface. A new command needs an entry here and a registration below for each implementation ID
// it introduces.
const HostClassLink gClasses[] = {
    HostClassLink{COMMAND_CLASS(kTransformItemsCmdBoss, kTransformItemsCmdImpl,
                                {ITransformCmdData::kIID, kTransformCmdDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetBoundsCmdBoss, kSetBoundsCmdImpl,
                                {ISetBoundsCmdData::kIID, kSetBoundsCmdDataImpl})},
    HostClassLink{COMMAND_CLASS(kResizeItemsCmdBoss, kResizeItemsCmdImpl, {IResizeCmdData::kIID, kResizeCmdDataImpl})},
    HostClassLink{COMMAND_CLASS(kMoveToCmdBoss, kMoveToCmdImpl, {IPointListData::kIID, kPointListDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetMatrixCmdBoss, kSetMatrixCmdImpl,
                                {ISetMatrixCmdData::kIID, kSetMatrixCmdDataImpl})},
    HostClassLink{COMMAND_CLASS(kCenterContentCmdBoss, kCenterContentCmdImpl)},
    HostClassLink{COMMAND_CLASS(kCompoundCmdBoss, kCompoundCmdImpl, {ICompoundCmdData::kIID, kCompoundCmdDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetLockCmdBoss, kSetLockCmdImpl, {IIntData::kIID, kIntDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetPageItemNameCmdBoss, kSetPageItemNameCmdImpl,
                                {IStringData::kIID, kStringDataImpl})},
    HostClassLink{COMMAND_CLASS(kDeletePageItemCmdBoss, kDeletePageItemCmdImpl)},
    HostClassLink{COMMAND_CLASS(kNewPageItemCmdBoss, kNewPageItemCmdImpl,
                                {INewPageItemCmdData::kIID, kNewPageItemCmdDataImpl})},
};

// Gives a null command if the class cannot be created; Run turns that into kFailure.
InterfacePtr<ICommand> MakeCmd(ClassID cls, const UIDList& items) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    if (cmd) cmd->SetItemList(items);
    return cmd;
}

// Also fetches the parameter object of the new command. The callers test that pointer before
// filling it in, since it is null when the class does not offer the interface.
template <class Data>
InterfacePtr<ICommand> MakeCmd(ClassID cls, const UIDList& items, InterfacePtr<Data>* data) {
    InterfacePtr<ICommand> cmd = MakeCmd(cls, items);
    *data = InterfacePtr<Data>(cmd, Data::kIID);
    return cmd;
}

// Lets the wrappers pass on a command without testing it: null counts as a failure.
ErrorCode Run(const InterfacePtr<ICommand>& cmd) { return cmd ? CmdUtils::ProcessCommand(cmd) : kFailure; }

}  // namespace

// Connects the implementation IDs used in gClasses with the C++ classes above, commands first and
// then their data.
REGISTER_HOST_IMPLEMENTATION(TransformItemsCmd, kTransformItemsCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetBoundsCmd, kSetBoundsCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ResizeItemsCmd, kResizeItemsCmdImpl)
REGISTER_HOST_IMPLEMENTATION(MoveToCmd, kMoveToCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetMatrixCmd, kSetMatrixCmdImpl)
REGISTER_HOST_IMPLEMENTATION(CenterContentCmd, kCenterContentCmdImpl)
REGISTER_HOST_IMPLEMENTATION(CompoundCmd, kCompoundCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetLockCmd, kSetLockCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetPageItemNameCmd, kSetPageItemNameCmdImpl)
REGISTER_HOST_IMPLEMENTATION(DeletePageItemCmd, kDeletePageItemCmdImpl)
REGISTER_HOST_IMPLEMENTATION(NewPageItemCmd, kNewPageItemCmdImpl)
REGISTER_HOST_IMPLEMENTATION(TransformCmdData, kTransformCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(SetBoundsCmdData, kSetBoundsCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(ResizeCmdData, kResizeCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(PointListData, kPointListDataImpl)
REGISTER_HOST_IMPLEMENTATION(SetMatrixCmdData, kSetMatrixCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(CompoundCmdData, kCompoundCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(NewPageItemCmdData, kNewPageItemCmdDataImpl)

void SetHeldItemDeleter(HeldItemDeleter deleter) { HeldItemDeleterSlot() = deleter; }

// There is one slot, so a new hook replaces the previous one, and null switches the call off.
void SetDeletingItemsHook(DeletingItemsHook hook) { DeletingItemsHookSlot() = hook; }

namespace LayoutCmds {

// The reference point is read in the given space. With an absolute flag set, that axis is brought
// to the matrix's scale and the rest of the matrix is ignored.
ErrorCode Transform(const UIDList& items, const PMMatrix& matrix, const PMPoint& referencePoint,
                    PMCoordinateSpace space, bool absoluteX, bool absoluteY) {
    InterfacePtr<ITransformCmdData> data;
    InterfacePtr<ICommand> cmd = MakeCmd(kTransformItemsCmdBoss, items, &data);
    if (!data) return kFailure;
    data->SetTransformData(space, referencePoint, matrix, absoluteX, absoluteY);
    return Run(cmd);
}

// Takes one rectangle per item, or a single one for all; any other number fails.
ErrorCode SetBounds(const UIDList& items, const std::vector<PMRect>& bounds, PMCoordinateSpace space) {
    InterfacePtr<ISetBoundsCmdData> data;
    InterfacePtr<ICommand> cmd = MakeCmd(kSetBoundsCmdBoss, items, &data);
    if (!data) return kFailure;
    data->SetBoundsData(bounds, space, 1.0, 1);
    return Run(cmd);
}

// Width and height are inner sizes but the reference is a pasteboard point. An item that its
// matrix doubles appears 100 wide when resized to 50.
ErrorCode Resize(const UIDList& items, double width, double height, const PMPoint& referencePoint) {
    InterfacePtr<IResizeCmdData> data;
    InterfacePtr<ICommand> cmd = MakeCmd(kResizeItemsCmdBoss, items, &data);
    if (!data) return kFailure;
    data->SetResizeData(width, height, kInnerCoordinates, referencePoint);
    return Run(cmd);
}

ErrorCode MoveTo(const UIDList& items, const std::vector<PMPoint>& points) {
    InterfacePtr<IPointListData> data;
    InterfacePtr<ICommand> cmd = MakeCmd(kMoveToCmdBoss, items, &data);
    if (!data) return kFailure;
    data->SetPoints(points);
    return Run(cmd);
}

// The matrices are inner-to-parent and replace the present ones, one per item or one for all.
ErrorCode SetMatrix(const UIDList& items, const std::vector<PMMatrix>& matrices) {
    InterfacePtr<ISetMatrixCmdData> data;
    InterfacePtr<ICommand> cmd = MakeCmd(kSetMatrixCmdBoss, items, &data);
    if (!data) return kFailure;
    data->SetMatrices(matrices);
    return Run(cmd);
}

ErrorCode CenterContent(const UIDList& items) { return Run(MakeCmd(kCenterContentCmdBoss, items)); }

ErrorCode SetLock(const UIDList& items, bool locked) {
    InterfacePtr<IIntData> data;
    InterfacePtr<ICommand> cmd = MakeCmd(kSetLockCmdBoss, items, &data);
    if (!data) return kFailure;
    data->Set(locked ? 1 : 0);
    return Run(cmd);
}

ErrorCode SetName(const UIDList& items, const PMString& name) {
    InterfacePtr<IStringData> data;
    InterfacePtr<ICommand> cmd = MakeCmd(kSetPageItemNameCmdBoss, items, &data);
    if (!data) return kFailure;
    data->Set(name);
    return Run(cmd);
}

// Lets the item itself supply the command through its deletion interface, so different kinds of
// item can be deleted in different ways. An item without that interface gives kFailure.
ErrorCode Delete(const UIDRef& item) {
    InterfacePtr<IPageItemDeletion> deletion(item);
    InterfacePtr<ICommand> cmd(deletion ? deletion->CreateDeleteCmd(1) : nullptr);
    return Run(cmd);
}

}  // namespace LayoutCmds
