// Master pages: applying master spreads to pages, overriding master items on pages and
// reverting overrides, the master link of an override, and the master-page utilities.
//
// Commands (undoable unless made otherwise):
// - kApplyMasterSpreadCmdBoss (items: pages; IApplyMasterCmdData): each page applies the master
//   spread (kInvalidUID: none); the pages' overrides stay. A page of a master spread may not
//   apply its own spread or a master based on it. The document's subject hears the class on
//   kIID_ISPREADLIST.
// - kOverrideMasterPageItemCmdBoss (IOverrideMasterPageItemData; item list: the document):
//   for each entry copies the master item (a group whole, with everything below it) onto the
//   entry's page, in the spread layer of the master item's document layer on the page's spread,
//   through the entry's transform (master page to page; the master-page utilities give it);
//   the copy's master link names the master item and the page's override list gains the pair.
//   The copy of each text frame shows a new story holding a copy of the master story's text
//   (through the hook host/compose sets). The entry's new item is the copy. An entry whose
//   master item is no item of a master spread, whose page does not show that master (directly
//   or through the masters its master is based on) or on which the item is already overridden
//   fails the command. The document's subject hears the class on
//   kIID_IOVERRIDEMASTERPAGEITEMDATA.
// - kRevertOverrideCmdBoss (IUIDData: a spread; IUIDListData under kIID_IREVERTITEMSDATA: the
//   overrides): deletes each override (null entries are skipped) with everything below it; its
//   entry leaves the override list of its page. An item that is no override of a page of the
//   spread fails the command. The document's subject hears the class on
//   kIID_IOVERRIDEMASTERPAGEITEMDATA.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"

// On page items. Stream: the master item's UID (0: the item is no override).
class IMasterItemLink : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IMASTERITEMLINK;
    // op 3: the master item the item overrides; the null UIDRef for any other item.
    virtual UIDRef GetMasterItem() const = 0;
    // op 4: the list query: appends the items overridden from this one (on any page of the
    // document); for an override of a master page's item on a master page these are the
    // overrides made of it on the pages based on that master.
    virtual void GetOverrides(UIDList* items) const = 0;
    virtual void SetMasterItem(UID masterItem) = 0;
};

// The data of the override command: parallel lists of master items, pages and transforms, and
// the new items the command fills.
class IOverrideMasterPageItemData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IOVERRIDEMASTERPAGEITEMDATA;
    // op 3: the entries (the three lists of one length).
    virtual void Set(const UIDList& masterItems, const UIDList& pages, const std::vector<PMMatrix>& transforms) = 0;
    virtual const UIDList& GetMasterItems() const = 0;
    virtual const UIDList& GetPages() const = 0;
    virtual const std::vector<PMMatrix>& GetTransforms() const = 0;
    // One per entry after the command; kInvalidUID where none was made.
    virtual const std::vector<UID>& GetNewItems() const = 0;
    virtual void SetNewItem(std::size_t entry, UID item) = 0;
};

// On the utils boss.
class IMasterPageUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IMASTERPAGEUTILS;
    // op 3: appends the pages (of spreads and master spreads) that apply any of the master
    // spreads, in document order (spreads, then master spreads).
    virtual void GetPagesUsingMasters(const UIDList& masterSpreads, UIDList* pages) const = 0;
    // op 4: the matrix that takes the page's master page (and its items, in spread
    // coordinates) to the page; identity for a page without a master.
    virtual PMMatrix GetMasterToPageTransform(const UIDRef& page) const = 0;
    // op 5: the master item is overridden on the page.
    virtual bool IsOverridden(const UIDRef& masterItem, const UIDRef& page) const = 0;
    // The master page a page shows (kInvalidUID without one).
    virtual UID GetMasterPage(const UIDRef& page) const = 0;
};

// How an override gives the copy of a text frame's column item its own story: host/compose
// sets it. Called inside the command with the master's column item and its copy.
using OverrideColumnHook = bool (*)(IDataBase* db, UID masterColumn, UID copyColumn);
void SetOverrideColumnHook(OverrideColumnHook hook);

// Short ways to run the commands; each returns the command's result.
namespace MasterCmds {
[[nodiscard]] ErrorCode ApplyMaster(const UIDList& pages, UID masterSpread, bool undoable = true);
// Overrides each master item on the page through the utilities' transform; the new items (one
// per master item) when asked.
[[nodiscard]] ErrorCode Override(const UIDList& masterItems, const UIDRef& page, std::vector<UID>* newItems = nullptr);
[[nodiscard]] ErrorCode Revert(const UIDRef& spread, const UIDList& overrides);
}  // namespace MasterCmds
