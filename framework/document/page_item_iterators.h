// Iterators over page items: the interface family (IZuObjectIterator, IZuIterator,
// IZuPageItemIterator), the walk over an item's children (K2ChildItemIterator), the walk over
// a list of items (K2PageItemListIterator, which ZuDocument::CreateSpreadItemIterator makes
// for a spread), the walk over anchored items (K2InlineItemIterator), and the master items a
// page shows.
//
// First restarts and yields the first element, Next the following one; both yield null at
// the end. The element is one object that the iterator owns and overwrites on every step (so
// a walk allocates nothing per element): it is valid until the next call or the iterator's
// end, and a caller that keeps it copies it.
//
// Host main thread only; one iterator serves one walk at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/zu_object.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "host/core/pm_unknown.h"
#include "host/core/uid.h"
#include "host/layout/hierarchy.h"

class IZuObjectIterator {
public:
    virtual ~IZuObjectIterator() = default;
    virtual ZuObject* First() = 0;
    virtual ZuObject* Next() = 0;
};

template <class T>
class IZuIterator : public IZuObjectIterator {
public:
    T* First() override = 0;
    T* Next() override = 0;
};

class IZuPageItemIterator : public IZuIterator<ZuPageItem> {
public:
    // The document wrapper of the walk (no reference added).
    virtual ZuDocument* GetDocument() const = 0;
};

// Walks nothing itself; holds the walk's position, its current item and a reference to its
// document wrapper (the current item holds a second one).
class K2BasePageItemIterator : public IZuPageItemIterator {
public:
    // Over a new wrapper of the database (none for a null database), which lives as long as
    // the iterator.
    explicit K2BasePageItemIterator(IDataBase* db);
    explicit K2BasePageItemIterator(ZuDocument* document);
    ~K2BasePageItemIterator() override;
    K2BasePageItemIterator(const K2BasePageItemIterator&) = delete;
    K2BasePageItemIterator& operator=(const K2BasePageItemIterator&) = delete;

    ZuPageItem* First() override;
    ZuPageItem* Next() override { return nullptr; }
    ZuDocument* GetDocument() const override { return current_.GetDocument(); }

protected:
    // The current item with the UID given, its position counted.
    ZuPageItem* Yield(UID uid);

    int32_t position_ = 0;  // elements yielded since First

private:
    ZuDocument* document_;  // one reference held
    ZuPageItem current_;
};

// The children of an item, in the hierarchy's order.
class K2ChildItemIterator : public K2BasePageItemIterator {
public:
    // The hierarchy is held (with a reference) for the iterator's life.
    K2ChildItemIterator(ZuDocument* document, IHierarchy* parent);

    ZuPageItem* Next() override;

private:
    InterfacePtr<IHierarchy> parent_;
};

// The items of a list, in order.
class K2PageItemListIterator : public K2BasePageItemIterator {
public:
    // Over a new wrapper of the list's database, with a copy of the list.
    explicit K2PageItemListIterator(const UIDList& items);

    ZuPageItem* Next() override;

private:
    UIDList items_;
};

// The anchored items of a story, over the UIDs its story gathered (stories make it).
class K2InlineItemIterator : public IZuIterator<ZuInlineItem> {
public:
    K2InlineItemIterator(ZuDocument* document, std::vector<UID> items);

    ZuInlineItem* First() override;
    ZuInlineItem* Next() override;

private:
    int32_t position_ = 0;
    ZuInlineItem current_;
    std::vector<UID> items_;
};

// For each UID of source that has a hierarchy, in order, the items at or below it that carry
// frame data (and nothing below those), appended to target.
void AppendPageItemsOf(UIDList& target, const UIDList& source);

// The master items that show on a page, nearest master first: the items of the master page
// it applies (the last first) that the page does not override, then those of the master page
// that master page applies, and so on. The walk stops at a master spread it met before (or
// the page's own spread), so masters based on each other in a circle end it.
UIDList GetShownMasterPageItems(IDataBase* db, UID page);
