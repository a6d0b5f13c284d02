// The host's small data interfaces that command bosses (and other bosses) carry: a boolean,
// an integer, a real number, a UIDRef, a string, a UIDList and a ClassID. A plug-in's class
// definition puts them on its bosses with the host implementations listed in host_ids.h (kBoolDataImpl ...).
// CPersistUIDRefData is the persistent UIDRef data: its UID is stored, its database is the
// one of the object it sits on.
#pragma once

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

class IPMStream;

class IBoolData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IBOOLDATA;
    virtual void Set(bool value) = 0;
    virtual bool GetBool() const = 0;
};

class IIntData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IINTDATA;
    virtual void Set(int32_t value) = 0;
    virtual int32_t Get() const = 0;
};

class IRealNumberData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IREALNUMBERDATA;
    virtual void Set(double value) = 0;
    virtual double Get() const = 0;
};

class IUIDData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IUIDDATA;
    virtual void Set(const UIDRef& ref) = 0;
    virtual void Set(IDataBase* db, UID uid) = 0;
    virtual UIDRef GetRef() const = 0;
    virtual UID GetUID() const = 0;
    virtual IDataBase* GetItemDataBase() const = 0;
};

class IStringData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTRINGDATA;
    virtual void Set(const PMString& text) = 0;
    virtual const PMString& GetString() const = 0;
};

class IUIDListData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IUIDLISTDATA;
    virtual void Set(const UIDList& list) = 0;
    virtual const UIDList* GetRef() const = 0;
};

class IClassIDData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICLASSIDDATA;
    virtual void Set(ClassID value) = 0;
    virtual ClassID GetClassID() const = 0;
};

// Persistent UIDRef data. Set calls PreDirty (with the implementation found by the object)
// before it changes anything; the stream holds the UID as a UID reference.
class CPersistUIDRefData : public CPMUnknown<IUIDData> {
public:
    explicit CPersistUIDRefData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(const UIDRef& ref) override { Set(ref.GetDataBase(), ref.GetUID()); }
    void Set(IDataBase* db, UID uid) override;
    UIDRef GetRef() const override;
    UID GetUID() const override { return uid_; }
    IDataBase* GetItemDataBase() const override;
    void ReadWrite(IPMStream* stream, ImplementationID impl);

private:
    UID uid_;
};
