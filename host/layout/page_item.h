// Page items of documents: kPageItemBoss, the base class of every page item, and
// kSplineItemBoss, a frame.
//
// A page item is an object of a document's database with a subject and a persistent list of
// adornments (page_item_adornments.h). Interfaces that plug-ins add to kPageItemBoss reach
// every kind of page item.
#pragma once

#include "host/core/host_ids.h"
#include "host/core/ids.h"
#include "host/core/uid.h"

class IDataBase;

// A new frame in a document's database, outside any command (for building test documents);
// the null UIDRef when db is null.
UIDRef CreateSplineItem(IDataBase* db);
