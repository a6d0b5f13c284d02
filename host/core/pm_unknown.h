// IPMUnknown, the base of every host interface, and InterfacePtr, its owning holder.
//
// A boss is one object with one reference count. Every interface on it forwards the three
// operations to the boss, so holding any interface keeps the whole boss alive.
#pragma once

#include <utility>

#include "host/core/ids.h"

class IDataBase;
struct UIDRef;

class IPMUnknown {
public:
    // Returns the interface registered under iid on the same boss with one reference added,
    // or null when the boss has none.
    virtual IPMUnknown* QueryInterface(PMIID iid) const = 0;
    virtual void AddRef() const = 0;
    virtual void Release() const = 0;

protected:
    ~IPMUnknown() = default;
};

// Instantiates the object stored under uid in a database and queries it; defined by the
// database layer. Returns null when the database, the UID or the interface is missing.
IPMUnknown* InstantiateInterface(IDataBase* db, UID uid, PMIID iid);

template <class T>
class InterfacePtr {
public:
    InterfacePtr() = default;
    InterfacePtr(std::nullptr_t) {}

    // Adopts a pointer that already carries a reference (the result of a Query... call).
    explicit InterfacePtr(T* adopted) : p_(adopted) {}

    // Queries another interface of the boss behind obj; T::kIID unless given.
    InterfacePtr(const IPMUnknown* obj, PMIID iid)
        : p_(obj ? static_cast<T*>(obj->QueryInterface(iid)) : nullptr) {}
    explicit InterfacePtr(const IPMUnknown* obj) : InterfacePtr(obj, T::kIID) {}

    template <class U>
    InterfacePtr(const InterfacePtr<U>& other, PMIID iid) : InterfacePtr(other.get(), iid) {}
    template <class U>
    explicit InterfacePtr(const InterfacePtr<U>& other) : InterfacePtr(other.get(), T::kIID) {}

    InterfacePtr(IDataBase* db, UID uid, PMIID iid)
        : p_(static_cast<T*>(InstantiateInterface(db, uid, iid))) {}
    InterfacePtr(IDataBase* db, UID uid) : InterfacePtr(db, uid, T::kIID) {}
    InterfacePtr(const UIDRef& ref, PMIID iid);
    explicit InterfacePtr(const UIDRef& ref);

    InterfacePtr(const InterfacePtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    InterfacePtr(InterfacePtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    InterfacePtr& operator=(InterfacePtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~InterfacePtr() {
        if (p_) p_->Release();
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    operator T*() const { return p_; }

    // Hands the reference to the caller.
    [[nodiscard]] T* forget() { return std::exchange(p_, nullptr); }
    void reset(T* adopted = nullptr) {
        T* old = std::exchange(p_, adopted);
        if (old) old->Release();
    }

private:
    T* p_ = nullptr;
};
