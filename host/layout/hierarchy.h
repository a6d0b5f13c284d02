// IHierarchy: the tree of a document's layout. Every spread, spread layer, page and page item
// has one.
//
// A spread's children are its page layer (a spread layer that holds its pages) and then one
// spread layer per document layer, in the document's layer order. A spread layer's children
// are its page items (or, for the page layer, the pages); a page item's children are the
// items it holds: a frame's content or column item, a group's members. A spread has no
// parent (kInvalidUID); neither has a page item that was made outside any spread.
//
// Stream of the persistent hierarchy: parent UID, child count (32), the child UIDs.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"

// The most parents an object of an opened document may have (a spread has none, its layers
// one, their items two, and each group nests one more): deeper nesting is refused as damage,
// since walks of the tree and group bounds grow with it.
inline constexpr int32_t kMaxHierarchyDepth = 1000;

class IHierarchy : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHIERARCHY;

    // op 4: the child at an index; kInvalidUID out of range.
    virtual UID GetChildUID(int32_t index) const = 0;
    // op 6.
    virtual int32_t GetChildCount() const = 0;
    // op 8: kInvalidUID at the top.
    virtual UID GetParentUID() const = 0;
    // op 11: the anchored (inline) object the item belongs to: its parent when that is an
    // inline (kInlineBoss), else kInvalidUID.
    virtual UID GetAnchoredObjectUID() const = 0;
    // op 18: appends to items (a list of this object's database) this object when it carries
    // the interface iid, else, recursively, what each child yields; never anything below an
    // object that carries it. options is reserved (0).
    virtual void GetDescendents(UIDList* items, PMIID iid, int32_t options) const = 0;
    // op 20: the spread layer the object lies in (itself for a spread layer); kInvalidUID for
    // spreads and for items outside any spread.
    virtual UID GetLayerUID() const = 0;
    // op 21: the spread the object lies on (itself for a spread); kInvalidUID outside any.
    virtual UID GetSpreadUID() const = 0;

    // The position of a child; -1 when it is none.
    virtual int32_t GetChildIndex(UID child) const = 0;
    // These change persistent data (PreDirty) on this object only; AttachChild and
    // DetachChild keep both sides in step.
    virtual void SetParentUID(UID parent) = 0;
    // At a position (-1 or past the end: last).
    virtual void InsertChild(UID child, int32_t position) = 0;
    virtual void RemoveChild(UID child) = 0;
    // The order test: true when this object is drawn before (behind) other, as
    // Arranger::IsBehind finds it.
    virtual bool IsBehind(const IHierarchy* other) const;
};

// Makes child the child of parent at a position (-1: last) and parent its parent; the child
// leaves its former parent first. False when either has no hierarchy or child is parent.
bool AttachChild(const UIDRef& parent, UID child, int32_t position = -1);
// Takes an object out of its parent's children; its parent becomes kInvalidUID.
void DetachChild(const UIDRef& child);
