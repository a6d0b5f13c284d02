// The host's data interfaces for command bosses.
#include "host/core/command_data.h"

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/pm_stream.h"

namespace {

// Supplies the values that travel on a boss, such as a command's parameters, and one kind of UID
// data that is stored with its object. The plain classes keep the last value set in a member and
// tell no database of it. PersistUIDData differs: it works through CPersistUIDRefData, whose Set
// announces the change before making it and whose ReadWrite carries the UID to and from a stream.
class BoolData final : public CPMUnknown<IBoolData> {
public:
    explicit BoolData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(bool value) override { value_ = value; }
    bool GetBool() const override { return value_; }

private:
    bool value_ = false;
};

class IntData final : public CPMUnknown<IIntData> {
public:
    explicit IntData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(int32_t value) override { value_ = value; }
    int32_t Get() const override { return value_; }

private:
    int32_t value_ = 0;
};

class RealNumberData final : public CPMUnknown<IRealNumberData> {
public:
    explicit RealNumberData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(double value) override { value_ = value; }
    double Get() const override { return value_; }

private:
    double value_ = 0;
};

class UIDData final : public CPMUnknown<IUIDData> {
public:
    explicit UIDData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(const UIDRef& ref) override { ref_ = ref; }
    void Set(IDataBase* db, UID uid) override { ref_ = UIDRef(db, uid); }
    UIDRef GetRef() const override { return ref_; }
    UID GetUID() const override { return ref_.GetUID(); }
    IDataBase* GetItemDataBase() const override { return ref_.GetDataBase(); }

private:
    UIDRef ref_;
};

class StringData final : public CPMUnknown<IStringData> {
public:
    explicit StringData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(const PMString& text) override { text_ = text; }
    const PMString& GetString() const override { return text_; }

private:
    PMString text_;
};

class UIDListData final : public CPMUnknown<IUIDListData> {
public:
    explicit UIDListData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(const UIDList& list) override { list_ = list; }
    // Points at the member itself, so the pointer is good only while this object lives, and a
    // later Set changes the list seen through it.
    const UIDList* GetRef() const override { return &list_; }

private:
    UIDList list_;
};

class ClassIDData final : public CPMUnknown<IClassIDData> {
public:
    explicit ClassIDData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(ClassID value) override { value_ = value; }
    ClassID GetClassID() const override { return value_; }

private:
    ClassID value_;
};

class PersistUIDData final : public CPersistUIDRefData {
public:
    using CPersistUIDRefData::CPersistUIDRefData;
};

}  // namespace

// Ties each class to the ImplementationID that class definitions name. PersistUIDData takes the
// persistent form because it has a ReadWrite.
REGISTER_HOST_IMPLEMENTATION(BoolData, kBoolDataImpl)
REGISTER_HOST_IMPLEMENTATION(IntData, kIntDataImpl)
REGISTER_HOST_IMPLEMENTATION(RealNumberData, kRealNumberDataImpl)
REGISTER_HOST_IMPLEMENTATION(UIDData, kUIDDataImpl)
REGISTER_HOST_IMPLEMENTATION(StringData, kStringDataImpl)
REGISTER_HOST_IMPLEMENTATION(UIDListData, kUIDListDataImpl)
REGISTER_HOST_IMPLEMENTATION(ClassIDData, kClassIDDataImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistUIDData, kPersistUIDDataImpl)

void CPersistUIDRefData::Set(IDataBase*, UID uid) {
    // An equal UID ends here, so the database is not marked modified and nothing is recorded. The
    // database argument is ignored: the UID is taken as one of the object's own database.
    if (uid == uid_) return;
    // Must precede the assignment: a pre-image is written from the live object, which afterwards
    // would already hold the new UID.
    PreDirty();
    uid_ = uid;
}

UIDRef CPersistUIDRefData::GetRef() const { return UIDRef(GetItemDataBase(), uid_); }

IDataBase* CPersistUIDRefData::GetItemDataBase() const { return ::GetDataBase(this); }

// One call serves both directions; the stream decides whether uid_ is read or written.
void CPersistUIDRefData::ReadWrite(IPMStream* stream, ImplementationID) { stream->XferReference(uid_); }
