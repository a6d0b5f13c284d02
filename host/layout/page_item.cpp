// The page-item classes.
#include "host/layout/page_item.h"

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/layout/page_item_adornments.h"

namespace {

const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kPageItemBoss,
                                  kInvalidClass,
                                  {{ISubject::kIID, kSubjectImpl},
                                   {IPageItemAdornmentList::kIID, kPersistAdornmentListImpl}},
                                  "kPageItemBoss"}},
    HostClassLink{ClassDefinition{kSplineItemBoss, kPageItemBoss, {}, "kSplineItemBoss"}},
};

}  // namespace

UIDRef CreateSplineItem(IDataBase* db) {
    if (db == nullptr) return UIDRef();
    return UIDRef(db, db->NewUID(kSplineItemBoss));
}
