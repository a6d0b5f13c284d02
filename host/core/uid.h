// UIDRef and UIDList: objects named by their database and UID.
#pragma once

#include <cstddef>
#include <vector>

#include "host/core/ids.h"
#include "host/core/pm_unknown.h"

// Names objects by database and UID instead of by pointer, singly or as a list whose UIDs share
// one database. The InterfacePtr constructors at the end turn such a name into an interface by
// passing its two parts on.
struct UIDRef {
    UIDRef() = default;
    UIDRef(IDataBase* db, UID uid) : database(db), uid(uid) {}

    IDataBase* GetDataBase() const { return database; }
    UID GetUID() const { return uid; }
    bool IsValid() const { return database != nullptr && uid != kInvalidUID; }
    friend bool operator==(const UIDRef&, const UIDRef&) = default;

    static const UIDRef gNull;

    IDataBase* database = nullptr;
    UID uid = kInvalidUID;
};

// Defined here because UIDRef is still incomplete inside its own body; inline lets every source
// file that includes the header share one object.
inline const UIDRef UIDRef::gNull{};

// A list of UIDs of one database.
class UIDList {
public:
    UIDList() = default;
    explicit UIDList(IDataBase* db) : database_(db) {}
    explicit UIDList(const UIDRef& ref) : database_(ref.GetDataBase()) {
        // A reference with an invalid UID gives an empty list that still keeps the database.
        if (ref.GetUID() != kInvalidUID) uids_.push_back(ref.GetUID());
    }

    IDataBase* GetDataBase() const { return database_; }
    std::size_t size() const { return uids_.size(); }
    bool empty() const { return uids_.empty(); }
    UID operator[](std::size_t i) const { return uids_[i]; }
    UIDRef GetRef(std::size_t i) const { return UIDRef(database_, uids_[i]); }
    // Takes the UID unchecked, so duplicates and kInvalidUID are stored as well.
    void push_back(UID uid) { uids_.push_back(uid); }
    void Append(UID uid) { uids_.push_back(uid); }
    // i must be below size(). Later entries move down one, so a loop that removes by index must
    // not advance after a removal.
    void Remove(std::size_t i) { uids_.erase(uids_.begin() + static_cast<std::ptrdiff_t>(i)); }
    void clear() { uids_.clear(); }
    bool Contains(UID uid) const {
        for (UID u : uids_)
            if (u == uid) return true;
        return false;
    }
    auto begin() const { return uids_.begin(); }
    auto end() const { return uids_.end(); }
    // Equal lists have the same database and the same UIDs in the same order.
    friend bool operator==(const UIDList&, const UIDList&) = default;

private:
    IDataBase* database_ = nullptr;
    std::vector<UID> uids_;
};

template <class T>
InterfacePtr<T>::InterfacePtr(const UIDRef& ref, PMIID iid) : InterfacePtr(ref.GetDataBase(), ref.GetUID(), iid) {}

template <class T>
InterfacePtr<T>::InterfacePtr(const UIDRef& ref) : InterfacePtr(ref.GetDataBase(), ref.GetUID(), T::kIID) {}
