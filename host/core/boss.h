// Boss: one host object of a class, with one reference count for all its interfaces.
//
// A boss made by a database carries its database and UID; its persistent implementations
// read their stored state when they are made.
#pragma once

#include <vector>

#include "host/core/ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_unknown.h"

class DataBase;

class Boss final : public IPMUnknown {
public:
    struct Instance {
        PMIID iid;
        ImplementationID impl;
        IPMUnknown* object;
        PluginID owner;
        DestroyImplFn destroy;
    };

    Boss(ObjectModel* model, ClassID cls, DataBase* db = nullptr, UID uid = kInvalidUID);
    Boss(const Boss&) = delete;
    Boss& operator=(const Boss&) = delete;

    IPMUnknown* QueryInterface(PMIID iid) const override;
    void AddRef() const override;
    void Release() const override;

    ClassID GetClass() const { return class_; }
    int RefCount() const { return refs_; }
    DataBase* GetDataBase() const { return database_; }
    UID GetUID() const { return uid_; }
    // The database forgets the object (deleted, or the database closed).
    void DetachFromDataBase() {
        database_ = nullptr;
        uid_ = kInvalidUID;
    }

    // The implementation answering iid, made on first use; null when the class has no such
    // interface or its create function failed. Adds no reference.
    IPMUnknown* InstanceFor(PMIID iid) const;
    const std::vector<Instance>& Instances() const { return instances_; }
    // The instance of an implementation object, or of an implementation ID; null when none.
    const Instance* FindInstance(const IPMUnknown* object) const;
    const Instance* FindInstance(ImplementationID impl) const;

    // The boss behind any interface, or null.
    static const Boss* From(const IPMUnknown* obj);

private:
    ~Boss();

    ObjectModel* model_;
    ClassID class_;
    DataBase* database_;
    UID uid_;
    mutable int refs_ = 0;
    mutable bool dying_ = false;
    mutable std::vector<Instance> instances_;
};
