// Page setup of a document: pages per spread, sections, spread bindings, page margins and
// columns, the data of the page commands, master-item links and the master-page utilities.
//
// Pages per spread (IPagesPerSpread on the document workspace) is 1 unless a new document was
// made with more. With 2 the document has facing pages: a spread whose binding is automatic
// (-1) puts its pages beside a spine at x = 0, a first page whose position number is odd
// (0-based: page 2, 4 ...) to its left, the others to its right, so the first page stands alone
// as a right page. A binding of 0 or more puts that many pages left of the spine. Otherwise a
// spread with an automatic binding has its pages centred on x = 0, as ever.
//
// Sections (ISectionList on the document) number the pages: each starts at a document page with
// a start number; a section runs to the next one. Pages before the first section (or all pages
// when there is none) form an implicit section that starts at 1. A page's position number is
// its section's start number - 1 plus its offset in the section: 0 for the page numbered 1.
//
// The page commands (each undoable unless made otherwise; their document changes notify the
// document's subject on kIID_ISPREADLIST with the command's class, the command as changedBy):
// - kNewSpreadCmdBoss (INewSpreadCmdData, ISpreadBinding): makes spreads at a position of the
//   spread list, each with a page layer, one spread layer per document layer and the pages the
//   data ask for (0: none); each new spread takes the command's binding. Its item list then
//   holds the new spreads.
// - kNewPageCmdBoss (INewPageCmdData, IApplyMasterCmdData, IBoolData allow-shift): adds pages to
//   a spread at a position (-1 or past the end: at its end), applying the master spread given
//   (kInvalidUID: the master of the neighbouring page). With shifting allowed, each spread from
//   the target on keeps at most the pages a spread takes (pages per spread; 1 for a facing
//   document's spread that starts with a right page) and passes the rest on to the start of the
//   next spread, a new one at the end when there is none. A document holds at most
//   kMaxDocumentPages pages; a command that would pass that fails. Its item list then holds the
//   new pages.
// - kDeletePageCmdBoss (items: pages): deletes the pages with the items on them; a spread left
//   without pages goes too. Deleting every page of the document fails.
// - kMovePageCmdBoss (items: pages; IPageMoveData): moves the pages, in order, to a spread at a
//   position (-1: its end); a spread left without pages goes. kMovePagesCmdBoss takes the same
//   data and processes a kMovePageCmdBoss inside itself.
// - kSetSpreadBindingCmdBoss (items: spreads; IIntData): sets each spread's binding (-1:
//   automatic).
// - kSetSectionCmdBoss (items: a document page; IIntData): starts a section at the page with the
//   start number (1 or more), or with 0 ends the section that starts there.
// - kSetDeleteEmptyPagesPrefCmdBoss (items: the document; IBoolData): sets the document's
//   preference "delete empty pages" (smart text reflow, host/compose/smart_reflow.h).
// kDeletePageCmdBoss with its IBoolData set (smart reflow sets it) passes over pages that are no
// document pages any more and keeps the document's last page; with nothing left it does nothing.
// Pages keep the items on them: an item whose centre lies on a page moves (and changes spread)
// with it; pasteboard items go with their spread's first page.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"

class ICommand;

// At most this many pages in a document.
inline constexpr int32_t kMaxDocumentPages = 9999;

// On a document workspace. Stream: the count (32).
class IPagesPerSpread : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPAGESPERSPREAD;
    // op 3: 1 to kMaxPagesPerSpread.
    virtual int32_t GetPagesPerSpread() const = 0;
    virtual void SetPagesPerSpread(int32_t count) = 0;
    static constexpr int32_t kMaxPagesPerSpread = 10;
};

// On a document. Stream: count (32), per section the first page's UID and the start number (32).
class ISectionList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISECTIONLIST;
    // The sections in page order, the implicit first one included.
    virtual int32_t GetSectionCount() const = 0;
    // A section's first page; kInvalidUID out of range.
    virtual UID GetSectionFirstPage(int32_t section) const = 0;
    virtual int32_t GetSectionStart(int32_t section) const = 0;
    // The pages of a section; 0 out of range. options is reserved (0).
    virtual int32_t GetSectionPageCount(int32_t section, int32_t options) const = 0;
    // The section of a document page; -1 for anything else.
    virtual int32_t GetSectionIndex(UID page) const = 0;
    // The page's position number (above); -1 for anything but a document page. options is
    // reserved (1).
    virtual int32_t GetPositionNumber(UID page, int32_t options) const = 0;
    // op 15: the page's index among the document pages; -1 for anything else. options is
    // reserved (the framework passes 1).
    virtual int32_t GetDocumentPageIndex(UID page, int32_t options) const = 0;

    // Starts a section at a document page (replacing one there), or with start 0 removes it.
    virtual void SetSection(UID firstPage, int32_t start) = 0;
    // Sections whose first page is gone, or no document page any more, are dropped.
    virtual void DropDeadSections() = 0;
    static constexpr int32_t kMaxStart = 999999;
};

// On a spread; also on the new-spread command. Stream: the binding (32).
class ISpreadBinding : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISPREADBINDING;
    // op 3: -1 automatic, else the pages left of the spine.
    virtual int32_t GetBinding() const = 0;
    virtual void SetBinding(int32_t binding) = 0;
};

// On a page. Stream: left, top, right, bottom (reals).
class IMargins : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IMARGINS;
    // op 3: the margins; true (a page always has them, 0 unless set).
    virtual bool GetMargins(double* left, double* top, double* right, double* bottom) const = 0;
    virtual void SetMargins(double left, double top, double right, double bottom) = 0;
};

// On a page. Stream: the column count (32), the gutter (real).
class IColumns : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICOLUMNS;
    // op 3 and op 4: which is reserved (1).
    virtual int32_t GetColumnCount(int32_t which) const = 0;
    virtual double GetGutter(int32_t which) const = 0;
    virtual void SetColumns(int32_t count, double gutter) = 0;
};

class INewSpreadCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_INEWSPREADCMDDATA;
    // op 3: the document, how many spreads, where in the spread list (-1: at the end), the pages
    // of each (0: none), four reserved values and the page size (width and height; 0 x 0: the
    // size of the document's first page, else 612 x 792).
    virtual void Set(const UIDRef& document, int32_t spreadCount, int32_t position, int32_t pagesPerSpread,
                     int32_t reserved1, int32_t reserved2, int32_t reserved3, int32_t reserved4,
                     const PMPoint& pageSize) = 0;
    virtual UIDRef GetDocument() const = 0;
    virtual int32_t GetSpreadCount() const = 0;
    virtual int32_t GetPosition() const = 0;
    virtual int32_t GetPagesPerSpread() const = 0;
    virtual PMPoint GetPageSize() const = 0;
};

class INewPageCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_INEWPAGECMDDATA;
    // op 3: the spread, how many pages, the position in the spread (-1: the end), two reserved
    // values and the page size (0 x 0: the size of the neighbouring page).
    virtual void Set(const UIDRef& spread, int32_t pageCount, int32_t position, int32_t reserved1, int32_t reserved2,
                     const PMPoint& pageSize) = 0;
    virtual UIDRef GetSpread() const = 0;
    virtual int32_t GetPageCount() const = 0;
    virtual int32_t GetPosition() const = 0;
    virtual PMPoint GetPageSize() const = 0;
};

class IApplyMasterCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IAPPLYMASTERCMDDATA;
    // op 3: options is reserved (0).
    virtual void SetMaster(const UIDRef& masterSpread, int32_t options) = 0;
    virtual UIDRef GetMaster() const = 0;
};

class IPageMoveData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPAGEMOVEDATA;
    // op 3: the target spread and the position in it (negative: the end).
    virtual void Set(const UIDRef& spread, int32_t position) = 0;
    virtual UIDRef GetSpread() const = 0;
    virtual int32_t GetPosition() const = 0;
};

// Short ways to run the page commands; each returns the command's result and, when asked,
// the command's item list afterwards.
namespace PageCmds {
[[nodiscard]] ErrorCode NewSpread(IDataBase* db, int32_t position, int32_t pages, int32_t binding = -1,
                                  UIDList* made = nullptr);
[[nodiscard]] ErrorCode NewPages(const UIDRef& spread, int32_t count, int32_t position, UID master, bool allowShift,
                                 UIDList* made = nullptr);
[[nodiscard]] ErrorCode DeletePages(const UIDList& pages, bool undoable = true);
[[nodiscard]] ErrorCode MovePages(const UIDList& pages, const UIDRef& spread, int32_t position, bool wrapped);
[[nodiscard]] ErrorCode SetBinding(const UIDList& spreads, int32_t binding);
[[nodiscard]] ErrorCode SetSection(const UIDRef& page, int32_t start);
[[nodiscard]] ErrorCode SetDeleteEmptyPages(IDataBase* db, bool on);
}  // namespace PageCmds

// Private to host/layout: lays out the pages of every spread and master spread again (the
// bindings and pages per spread as above) and keeps the items on each page with it.
// Reparenting and moves change persistent data, so this runs inside commands.
class PageItemKeeper {
public:
    // fromSpread: the index of the first spread the command may change; the spreads before it
    // keep their places and items, and are neither noted nor laid out again.
    explicit PageItemKeeper(IDataBase* db, int32_t fromSpread = 0);
    // Places every page and puts each item noted at the start back on its page.
    void Restore();

private:
    struct Kept {
        UID item;
        UID page;
        UID docLayer;
        PMMatrix itemMatrix;
        PMMatrix pageMatrix;
    };
    IDataBase* db_;
    int32_t from_;
    std::vector<Kept> kept_;
};

// Reading a setting never makes its record (a document without one has the default): true
// when the object has the implementation's record, made or stored.
bool HasLayoutRecord(IDataBase* db, UID uid, ImplementationID impl);
// The spread's effective binding: -1 for a centred row, else the pages left of the spine.
int32_t EffectiveBinding(IDataBase* db, UID spread);
// A document page's position number without making the section list's record; -1 for
// anything else.
int32_t PositionNumberOf(IDataBase* db, UID page);
// The document's preference "delete empty pages" (off without a workspace record).
bool DeleteEmptyPagesOf(IDataBase* db);
// The document's pages per spread (1 without a workspace record).
int32_t PagesPerSpreadOf(IDataBase* db);
// The spread layer of a spread for a document layer (kInvalidUID: its page layer).
UID SpreadLayerFor(IDataBase* db, UID spread, UID documentLayer);
