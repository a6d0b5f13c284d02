// Page items of documents: kPageItemBoss, the base class of every page item, and its kinds.
//
// A page item is an object of a document's database with a subject, a persistent list of
// adornments (page_item_adornments.h), a hierarchy (hierarchy.h), a geometry and a matrix
// (item_geometry.h), a name, labels, a lock and a referenced item (page_item_data.h).
// Interfaces that plug-ins add to kPageItemBoss reach every kind of page item:
// - kSplineItemBoss: frames, rectangles, ovals, polygons and lines: a path and frame data;
// - kGroupItemBoss: a group of the items below it;
// - kImageItemBoss: a placed image (pixel size, format, colour code), a frame's content;
// - kOtherGraphicItemBoss: a placed graphic that is no image, with bounds of its own;
// - kMultiColumnItemBoss: the column item that makes a frame a text frame (1 column and a
//   gutter of 12 pt when made); its labels are its frame's (ILabelOwner).
#pragma once

#include "host/core/host_ids.h"
#include "host/core/ids.h"
#include "host/core/uid.h"

class IDataBase;

// A new frame in a document's database, outside any command and outside any spread (for
// building test documents); the null UIDRef when db is null.
UIDRef CreateSplineItem(IDataBase* db);
