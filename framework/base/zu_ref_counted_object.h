// ZuRefCountedObject: a framework object shared by counted holders, and ZuRefPtr, a holder
// that keeps one count for its life.
//
// Counting is not virtual and not thread-safe: a holder adds one when it takes the object and
// drops one when it lets it go; whoever drops the count from 1 to 0 destroys the object
// through its virtual destructor. A new object starts at 1, owned by its creator.
#pragma once

#include <cstdint>
#include <utility>

#include "framework/base/zu_object.h"

class ZuRefCountedObject : public ZuObject {
public:
    ZuRefCountedObject() = default;
    ZuRefCountedObject(const ZuRefCountedObject&) = delete;
    ZuRefCountedObject& operator=(const ZuRefCountedObject&) = delete;

    int32_t GetRefCount() const { return refCount_; }
    void AddRef() { ++refCount_; }
    // Drops one reference; the last one destroys the object.
    void Release() {
        if (--refCount_ == 0) delete this;
    }

protected:
    // Only Release destroys a counted object.
    ~ZuRefCountedObject() override = default;

private:
    int32_t refCount_ = 1;
};

// Holds one reference of a counted object: adopts the one a creator hands over, adds one when
// copied, drops its own when destroyed or reset.
template <class T>
class ZuRefPtr {
public:
    ZuRefPtr() = default;
    // Adopts a reference the caller owns (a new object's first one).
    explicit ZuRefPtr(T* adopted) : p_(adopted) {}
    ZuRefPtr(const ZuRefPtr& other) : p_(other.p_) {
        if (p_ != nullptr) p_->AddRef();
    }
    ZuRefPtr(ZuRefPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ZuRefPtr& operator=(ZuRefPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ZuRefPtr() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Drops the reference held (if any) and adopts another.
    void reset(T* adopted = nullptr) {
        T* old = std::exchange(p_, adopted);
        if (old != nullptr) old->Release();
    }

private:
    T* p_ = nullptr;
};
