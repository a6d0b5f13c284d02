// A HostFixture with the pages-and-masters document built, and short ways to ask it.
#pragma once

#include <string>

#include "host/core/host.h"
#include "host/layout/document_dump.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/layout/page_setup.h"
#include "host/layout/transform_utils.h"
#include "host/testing/document_builder.h"
#include "host/testing/host_fixture.h"

class LayoutFixture : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        db_ = NewDocument("Pages and masters");
        f_ = BuildPagesAndMasters(db_);
    }

    UIDRef Ref(UID uid) const { return UIDRef(db_, uid); }
    UIDList List(std::initializer_list<UID> uids) const {
        UIDList list(db_);
        for (UID u : uids) list.push_back(u);
        return list;
    }
    UID Root() const { return db_->GetRootUID(); }

    template <class T>
    InterfacePtr<T> Get(UID uid) const {
        return InterfacePtr<T>(db_, uid);
    }
    template <class T>
    static InterfacePtr<T> Utils() {
        return InterfacePtr<T>(static_cast<T*>(UtilsBoss::QueryUtils(T::kIID)));
    }

    PMRect Bounds(UID uid, PMCoordinateSpace space) const {
        InterfacePtr<IGeometry> g(db_, uid);
        return InnerBoundsIn(g, space);
    }
    std::string Dump() const { return DumpDocument(db_); }

    IDataBase* db_ = nullptr;
    PagesAndMasters f_;
};

inline std::ostream& operator<<(std::ostream& out, const PMRect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

inline std::ostream& operator<<(std::ostream& out, const PMPoint& p) { return out << "(" << p.x << ", " << p.y << ")"; }

inline std::ostream& operator<<(std::ostream& out, UID uid) { return out << "UID " << uid.Get(); }
