// Boss: lazy instantiation of implementations and the shared reference count.
#include "host/core/boss.h"

#include <cassert>

#include "host/core/database.h"
#include "host/core/subject.h"

// Makes the implementations of one object when their interfaces are first asked for, and keeps
// them under a single reference count. Queries look in the list of instances first and add to it
// on a miss; stored state is read into a persistent implementation right after it is listed. A new
// boss starts at zero references, and the Release that returns it to zero deletes it with its
// instances.
Boss::Boss(ObjectModel* model, ClassID cls, DataBase* db, UID uid)
    : model_(model), class_(cls), database_(db), uid_(uid) {
    model_->NoteBossCreated(cls);
}

Boss::~Boss() {
    // Set first, so that references taken and dropped by implementations being destroyed cannot
    // delete the boss again, and no new implementation is made.
    dying_ = true;
    ForgetObserverBoss(this);
    // Later implementations may rely on earlier ones, so they go first.
    while (!instances_.empty()) {
        // The entry leaves the list before its object is destroyed, so a lookup made from the
        // destructor finds earlier implementations but not this one.
        Instance inst = instances_.back();
        instances_.pop_back();
        inst.destroy(inst.object);
        model_->NoteImplementationDestroyed(inst.owner);
    }
    model_->NoteBossDestroyed(class_);
}

const Boss* Boss::From(const IPMUnknown* obj) {
    if (obj == nullptr) return nullptr;
    // The cast below holds only for interfaces that answer kIID_IUNKNOWN with their Boss.
    IPMUnknown* unk = obj->QueryInterface(kIID_IUNKNOWN);
    if (unk == nullptr) return nullptr;
    unk->Release();  // the caller holds obj, which keeps the boss alive
    return static_cast<const Boss*>(unk);
}

IPMUnknown* Boss::InstanceFor(PMIID iid) const {
    for (const Instance& inst : instances_)
        if (inst.iid == iid) return inst.object;
    if (dying_) return nullptr;
    auto impl = model_->ResolveInterface(class_, iid);
    if (!impl) return nullptr;
    const ImplementationRecord* rec = model_->FindImplementation(*impl);
    auto owner = model_->OwnerOfImplementation(*impl);
    if (rec == nullptr || !owner) return nullptr;
    IPMUnknown* object = rec->create(const_cast<Boss*>(this));
    if (object == nullptr) return nullptr;
    // Listed before its stored image is loaded, so a query for the same IID during loading finds
    // this object instead of making a second.
    instances_.push_back(Instance{iid, *impl, object, *owner, rec->destroy});
    model_->NoteImplementationCreated(*owner);
    if (database_ != nullptr && rec->readWrite != nullptr) database_->LoadStoredImage(uid_, *impl, object, rec->readWrite);
    return object;
}

IPMUnknown* Boss::QueryInterface(PMIID iid) const {
    if (iid == kIID_IUNKNOWN) {
        AddRef();
        return const_cast<Boss*>(this);
    }
    IPMUnknown* object = InstanceFor(iid);
    // The reference is the boss's, whichever interface was asked for.
    if (object != nullptr) AddRef();
    return object;
}

void Boss::AddRef() const {
    if (!dying_) ++refs_;
}

void Boss::Release() const {
    if (dying_) return;
    assert(refs_ > 0);
    if (--refs_ == 0) delete this;
}

const Boss::Instance* Boss::FindInstance(const IPMUnknown* object) const {
    for (const Instance& inst : instances_)
        if (inst.object == object) return &inst;
    return nullptr;
}

const Boss::Instance* Boss::FindInstance(ImplementationID impl) const {
    for (const Instance& inst : instances_)
        if (inst.impl == impl) return &inst;
    return nullptr;
}
