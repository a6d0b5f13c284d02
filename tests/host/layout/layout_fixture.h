// Fixtures of the layout tests: OutlineFixture, a HostFixture with one document and its undo,
// redo, save and reopen checked against outlines; LayoutFixture, with the pages-and-masters
// document built, and short ways to ask it.
#pragma once

#include <filesystem>
#include <string>

#include "host/core/error_utils.h"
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

// The result of a call expected to fail, with the global error it set taken back.
inline ErrorCode Taken(ErrorCode result) {
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return result;
}

class OutlineFixture : public HostFixture {
protected:
    // Undo gives the outline before, redo the one after, and so does the saved and reopened
    // file (which db_ is then).
    void ExpectUndoRedoSaveReopen(const std::string& before, const std::string& after, const char* file) {
        ASSERT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(DumpDocument(db_), before);
        ASSERT_EQ(Redo(db_), kSuccess);
        EXPECT_EQ(DumpDocument(db_), after);
        const std::filesystem::path path = Sandbox() / file;
        ASSERT_EQ(SaveDocumentAs(db_, path), kSuccess);
        ASSERT_EQ(CloseDocument(db_), kSuccess);
        ErrorCode error = kFailure;
        db_ = OpenDocument(path, &error);
        ASSERT_EQ(error, kSuccess);
        ASSERT_NE(db_, nullptr);
        EXPECT_EQ(DumpDocument(db_), after);
    }

    IDataBase* db_ = nullptr;
};

class LayoutFixture : public OutlineFixture {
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

    PagesAndMasters f_;
};

inline std::ostream& operator<<(std::ostream& out, const PMRect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

inline std::ostream& operator<<(std::ostream& out, const PMPoint& p) { return out << "(" << p.x << ", " << p.y << ")"; }

inline std::ostream& operator<<(std::ostream& out, UID uid) { return out << "UID " << uid.Get(); }
