// The layout structure of a document: its spreads, master spreads, pages and layers.
//
// The document (its root, kDocBoss) carries the spread list, the master spread list, the
// layer list (all stored) and the page list (the pages of the spreads, in spread order, so
// it is never stored). A spread (kSpreadBoss; kMasterSpreadBoss for a master spread) holds
// its page layer, which holds its pages, and one spread layer per document layer
// (hierarchy.h). Pages apply a master spread (IAppliedMaster) and may override master items
// (IMasterOverrideList); the pages of a master spread may apply another master spread, on
// which it is then based.
//
// Placement: spreads have the identity matrix, so spread and pasteboard coordinates are one.
// The spreads, then the master spreads, stand one below another 36 pt apart (bounds to
// bounds); each spread's pages form a row, top-aligned, centred on x = 0 or, with a binding,
// with its spine on x = 0 (page_setup.h); the first row's
// top is at y = 0. ArrangeSpreads puts every spread in its place.
//
// Page side (IPageList::GetPagePosition): 0 left, 1 single, 2 right, by the page's centre
// against the centre of its spread's page row (a page whose centre lies within 1e-8 of it is
// single), or against the spine of a spread with a binding (page_setup.h). A left or single
// page shows its master's first page, a right page its last.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2); members without a number are the stand-in's own and come after them.
// Setters change persistent data (PreDirty).
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

class IDataBase;

// On a document. Stream: count (32) and the spread UIDs.
class ISpreadList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISPREADLIST;
    // op 8: kInvalidUID out of range.
    virtual UID GetNthSpreadUID(int32_t index) const = 0;
    // op 10.
    virtual int32_t GetSpreadCount() const = 0;
    // op 11: -1 when the spread is not in the list.
    virtual int32_t GetSpreadIndex(UID spread) const = 0;

    // At a position (-1 or past the end: last).
    virtual void InsertSpread(UID spread, int32_t position) = 0;
    virtual void RemoveSpread(UID spread) = 0;
};

// On a document. Stream: count (32) and the master spread UIDs.
class IMasterSpreadList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IMASTERSPREADLIST;
    // op 5: kInvalidUID out of range.
    virtual UID GetNthMasterSpreadUID(int32_t index) const = 0;
    // op 7.
    virtual int32_t GetMasterSpreadCount() const = 0;
    // op 8: -1 when the master spread is not in the list.
    virtual int32_t GetMasterSpreadIndex(UID masterSpread) const = 0;

    virtual void InsertMasterSpread(UID masterSpread, int32_t position) = 0;
};

// On a document: the pages of its spreads (not of its master spreads), in order.
class IPageList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPAGELIST;
    // op 3.
    virtual int32_t GetPageCount() const = 0;
    // op 4: kInvalidUID out of range.
    virtual UID GetNthPageUID(int32_t index) const = 0;
    // op 5: the page's index among the document pages; -1 for any other UID. options is
    // reserved (the framework passes 1).
    virtual int32_t GetPageIndex(UID page, int32_t options) const = 0;
    // op 9: the page's name: the one it was given, else its number (its index + 1) in
    // decimal; for a master page the master spread's prefix and the page's number within it
    // ("A1"). Empty for anything else. The five options change nothing.
    virtual void GetPageName(UID page, PMString* name, int32_t option1, int32_t option2, int32_t option3,
                             int32_t option4, int32_t option5) const = 0;
    // op 14: the page's number text: the one it was given, else its position number + 1 in
    // decimal (page_setup.h); empty for anything but a document page.
    virtual void GetPageNumberText(UID page, PMString* text) const = 0;

    // The page's side in its spread: 0 left, 1 single, 2 right; -1 for anything but a page
    // (of a spread or master spread).
    virtual int32_t GetPagePosition(UID page) const = 0;
    // The section of a document page (ISectionList); -1 for anything else. options is
    // reserved (0).
    virtual int32_t GetSectionIndex(UID page, int32_t options) const = 0;
};

// On a document. Stream: count (32) and the document layer UIDs.
class ILayerList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILAYERLIST;
    // op 13: kInvalidUID out of range.
    virtual UID GetNthLayerUID(int32_t index) const = 0;

    virtual int32_t GetLayerCount() const = 0;
    virtual int32_t GetLayerIndex(UID layer) const = 0;
    virtual void InsertLayer(UID layer, int32_t position) = 0;
};

// A document layer (kDocumentLayerBoss). Stream: name, visible (bool), locked (bool).
class IDocumentLayer : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IDOCUMENTLAYER;
    // op 3.
    virtual PMString GetName() const = 0;

    virtual bool IsVisible() const = 0;
    virtual bool IsLocked() const = 0;
    virtual void SetName(const PMString& name) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetLocked(bool locked) = 0;
};

// A spread layer (kSpreadLayerBoss): a spread's part of a document layer, or the spread's
// page layer (no document layer). Stream: the document layer UID (0 for the page layer).
class ISpreadLayer : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISPREADLAYER;
    // op 5: kInvalidUID for the page layer.
    virtual UID GetDocLayerUID() const = 0;
    // op 10 and op 11: the document layer's lock and visibility (the page layer is unlocked
    // and visible).
    virtual bool IsLocked() const = 0;
    virtual bool IsVisible() const = 0;

    virtual void SetDocLayerUID(UID layer) = 0;
};

// A master spread. Stream: prefix, base name.
class IMasterSpread : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IMASTERSPREAD;
    // op 3: the prefix, a hyphen and the base name ("A-Master"; the base name alone without
    // a prefix).
    virtual PMString GetName() const = 0;
    // op 5: the base name ("Master").
    virtual PMString GetBaseName() const = 0;

    virtual PMString GetPrefix() const = 0;
    virtual void SetNames(const PMString& prefix, const PMString& baseName) = 0;
};

// On spreads and master spreads: the pages of the page layer, in order.
class ISpreadPageList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISPREADPAGELIST;
    // op 5: appends the spread's page items (the children of its spread layers) whose centre
    // lies on the page at an index, in hierarchy order. The three options change nothing.
    virtual void GetItemsOnPage(int32_t pageIndex, UIDList* items, int32_t option1, int32_t option2,
                                int32_t option3) const = 0;
    // op 8.
    virtual int32_t GetNumPages() const = 0;
    // op 9: the page at an index; kInvalidUID out of range.
    virtual UID GetNthPageUID(int32_t index) const = 0;
    // op 10: the same as a UIDRef; the null UIDRef out of range.
    virtual UIDRef GetNthPageRef(int32_t index) const = 0;
};

// On pages. Stream: the master spread UID (0 for none).
class IAppliedMaster : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IAPPLIEDMASTER;
    // op 3: kInvalidUID when the page applies none.
    virtual UID GetMasterSpreadUID() const = 0;
    // op 5: the master page the page shows: the first page of the master spread for a left or
    // single page, its last for a right page; -1 without a master. options is reserved (0).
    virtual int32_t GetMasterPageIndex(int32_t options) const = 0;
    // op 6: the page applies a master spread.
    virtual bool HasMaster() const = 0;

    virtual void SetMasterSpreadUID(UID masterSpread) = 0;
};

// On pages: the master items overridden on the page, each with the page's own item that
// replaces it. Stream: count (32), per entry the master item UID and the override's UID.
class IMasterOverrideList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IMASTEROVERRIDELIST;
    // op 8: the entry of a master item; -1 when it is not overridden. options is reserved (0).
    virtual int32_t FindOverride(UID masterItem, int32_t options) const = 0;

    virtual int32_t GetOverrideCount() const = 0;
    virtual UID GetNthMasterItem(int32_t index) const = 0;
    virtual UID GetNthOverrideItem(int32_t index) const = 0;
    virtual void AddOverride(UID masterItem, UID overrideItem) = 0;
    // Removes every entry that names the item (as master item or override); true when any.
    virtual bool RemoveEntriesNaming(UID item) = 0;
};

// On pages (the stand-in's own). Stream: name, number text.
class IPageNameData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPAGENAMEDATA;
    // Empty unless given.
    virtual PMString GetName() const = 0;
    virtual PMString GetNumberText() const = 0;
    virtual void SetName(const PMString& name) = 0;
    virtual void SetNumberText(const PMString& text) = 0;
};

// Puts every spread and master spread of a document in its place (see above): each one
// whose page row is elsewhere moves, pages and page items together. Outside any command, for
// building documents; does nothing for a document without spreads. fromSpread: the index of
// the first document spread that may have changed; those before it are taken as placed (the
// rows after them and the master spreads are placed again).
void ArrangeSpreads(IDataBase* db, int32_t fromSpread = 0);

// The document's pages in the page list's order (spread by spread).
std::vector<UID> DocumentPageList(IDataBase* db);

// True when the object is a page (kPageBoss) of a master spread.
bool IsMasterPage(IDataBase* db, UID page);
