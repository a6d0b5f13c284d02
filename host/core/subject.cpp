// The host's subject implementation, the lazy notification queue and the index that lets a
// dying observer boss leave its subjects.
#include "host/core/subject.h"

#include <algorithm>
#include <unordered_map>

#include "host/core/database.h"
#include "host/core/host.h"

namespace {

// Keeps each subject's attachments, tells regular observers at once and gathers changes for lazy
// ones. ModelChange first runs Change, then merges the change into one queue entry per subject and
// protocol, which DeliverLazyNotifications later hands back to DeliverLazy. Two function-local
// statics are shared by all subjects: that queue, and an index from observer boss to subjects that
// must mirror the attachment lists. The index lets ForgetObserverBoss find the subjects of a dying
// boss without visiting the others.
class Subject;

// Which subjects each observer boss is attached to.
std::unordered_multimap<const IPMUnknown*, Subject*>& ObserverIndex() {
    static std::unordered_multimap<const IPMUnknown*, Subject*> index;
    return index;
}

// A pair is stored once however many attachments the boss has on this subject; IndexRemove relies
// on this, as it erases a single entry.
void IndexAdd(const IPMUnknown* boss, Subject* subject) {
    auto [first, last] = ObserverIndex().equal_range(boss);
    for (auto it = first; it != last; ++it)
        if (it->second == subject) return;
    ObserverIndex().emplace(boss, subject);
}

void IndexRemove(const IPMUnknown* boss, Subject* subject) {
    auto [first, last] = ObserverIndex().equal_range(boss);
    for (auto it = first; it != last; ++it)
        if (it->second == subject) {
            ObserverIndex().erase(it);
            return;
        }
}

struct PendingLazy {
    ISubject* subject;  // one reference held until delivered
    PMIID protocol;
    LazyNotificationData data;
};

std::vector<PendingLazy>& LazyQueue() {
    static std::vector<PendingLazy> queue;
    return queue;
}

// Having no host counts as no command in progress, so ModelChange then delivers at once.
bool CommandInProgress() {
    Host* host = Host::Current();
    return host != nullptr && host->Commands().InProgress();
}

// Attachments are compared by the pointer that the kIID_IUNKNOWN query gives, so an observer is
// recognised by its boss and not by the interface passed in. The pointer comes back without a
// reference and serves as a key.
const IPMUnknown* IdentityOf(const IPMUnknown* obj) {
    if (obj == nullptr) return nullptr;
    IPMUnknown* unk = obj->QueryInterface(kIID_IUNKNOWN);
    if (unk != nullptr) unk->Release();  // the caller holds obj
    return unk;
}

class Subject final : public CPMUnknown<ISubject> {
public:
    explicit Subject(IPMUnknown* boss) : CPMUnknown(boss) {}
    ~Subject() override {
        // Without this the index would keep a pointer to a dead subject, and ForgetObserverBoss
        // would call it. A boss with several attachments is removed on the first one; the later
        // calls find nothing.
        for (const Attachment& a : attachments_) IndexRemove(a.boss, this);
    }

    void AttachObserver(IObserver* observer, PMIID protocol, PMIID observerIID) override {
        AttachObserver(kRegularAttachment, observer, protocol, observerIID);
    }
    void AttachObserver(AttachmentType type, IObserver* observer, PMIID protocol, PMIID observerIID) override {
        const IPMUnknown* boss = IdentityOf(observer);
        if (boss == nullptr) return;
        if (Attachment* a = Find(boss, protocol, observerIID)) {
            // Kinds add up on one attachment: regular (1) then lazy (2) gives 3, and the observer
            // is told both ways.
            a->type |= type;
            return;
        }
        attachments_.push_back(Attachment{boss, protocol, observerIID, type});
        IndexAdd(boss, this);
    }
    void DetachObserver(IObserver* observer, PMIID protocol, PMIID observerIID) override {
        DetachObserver(kBothAttachments, observer, protocol, observerIID);
    }
    void DetachObserver(AttachmentType type, IObserver* observer, PMIID protocol, PMIID observerIID) override {
        const IPMUnknown* boss = IdentityOf(observer);
        Attachment* a = Find(boss, protocol, observerIID);
        if (a == nullptr) return;
        // Detaching regular (1) from an attachment of type 3 leaves 2, so it stays for lazy
        // delivery; it is erased only when no kind is left.
        a->type &= ~static_cast<int32_t>(type);
        if (a->type == 0) Erase(a);
    }
    bool IsAttached(IObserver* observer, PMIID protocol, PMIID observerIID) const override {
        return IsAttached(kRegularAttachment, observer, protocol, observerIID);
    }
    bool IsAttached(AttachmentType type, IObserver* observer, PMIID protocol, PMIID observerIID) const override {
        const Attachment* a = const_cast<Subject*>(this)->Find(IdentityOf(observer), protocol, observerIID);
        return a != nullptr && (a->type & type) != 0;
    }

    void Change(ClassID theChange, PMIID protocol, void* changedBy) override {
        for (const Attachment& a : Snapshot(protocol, kRegularAttachment)) {
            // An earlier observer may have detached this one or destroyed its boss. This test must
            // come before a.boss is used, since the copy holds no reference.
            if (!StillAttached(a, kRegularAttachment)) continue;
            InterfacePtr<IObserver> observer(a.boss, a.iid);
            if (observer && observer->IsEnabled()) observer->Update(theChange, this, protocol, changedBy);
        }
    }

    void ModelChange(ClassID theChange, PMIID protocol, void* changedBy, ISubject* changedObject) override {
        Change(theChange, protocol, changedBy);
        // Nothing is queued when no lazy observer is attached for the protocol at this point,
        // after the regular ones have been told.
        if (Snapshot(protocol, kLazyAttachment).empty()) return;
        const UIDRef object = changedObject ? GetUIDRef(changedObject) : UIDRef();
        auto& queue = LazyQueue();
        auto it = std::find_if(queue.begin(), queue.end(),
                               [&](const PendingLazy& p) { return p.subject == this && p.protocol == protocol; });
        if (it == queue.end()) {
            AddRef();
            queue.push_back(PendingLazy{this, protocol, {}});
            // push_back may move the elements, so the iterator is taken anew.
            it = queue.end() - 1;
        }
        it->data.Add(theChange, object);
        if (!CommandInProgress()) DeliverLazyNotifications();
    }

    // The attachments are read at delivery, not when the change was queued: an observer that
    // attached lazily in between hears the whole gathered data, and one that detached hears
    // nothing.
    void DeliverLazy(PMIID protocol, const LazyNotificationData& data) {
        for (const Attachment& a : Snapshot(protocol, kLazyAttachment)) {
            if (!StillAttached(a, kLazyAttachment)) continue;
            InterfacePtr<IObserver> observer(a.boss, a.iid);
            if (observer && observer->IsEnabled()) observer->LazyUpdate(this, protocol, &data);
        }
    }

    // Leaves the index alone, because ForgetObserverBoss is walking it during this call and erases
    // the boss's entries afterwards.
    void DropObserverBoss(const IPMUnknown* boss) {
        std::erase_if(attachments_, [boss](const Attachment& a) { return a.boss == boss; });
    }

private:
    struct Attachment {
        const IPMUnknown* boss;
        PMIID protocol;
        PMIID iid;
        int32_t type;
    };

    Attachment* Find(const IPMUnknown* boss, PMIID protocol, PMIID iid) {
        for (Attachment& a : attachments_)
            if (a.boss == boss && a.protocol == protocol && a.iid == iid) return &a;
        return nullptr;
    }
    void Erase(Attachment* a) {
        // Read before the erase, after which a points at the next element or past the end. The
        // index entry goes only with the boss's last attachment here: one attached for two
        // protocols keeps it after the first detach.
        const IPMUnknown* boss = a->boss;
        attachments_.erase(attachments_.begin() + (a - attachments_.data()));
        if (std::none_of(attachments_.begin(), attachments_.end(),
                         [boss](const Attachment& other) { return other.boss == boss; }))
            IndexRemove(boss, this);
    }
    std::vector<Attachment> Snapshot(PMIID protocol, int32_t type) const {
        std::vector<Attachment> out;
        for (const Attachment& a : attachments_)
            if (a.protocol == protocol && (a.type & type) != 0) out.push_back(a);
        return out;
    }
    bool StillAttached(const Attachment& a, int32_t type) {
        const Attachment* now = Find(a.boss, a.protocol, a.iid);
        return now != nullptr && (now->type & type) != 0;
    }

    std::vector<Attachment> attachments_;
};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(Subject, kSubjectImpl)

void LazyNotificationData::Add(ClassID change, const UIDRef& object) {
    // Changes are kept in order with repeats, objects once: two changes of the same object give
    // two changes and one object. A change without a valid object is still recorded.
    changes_.push_back(change);
    if (object.IsValid() && std::find(objects_.begin(), objects_.end(), object) == objects_.end())
        objects_.push_back(object);
}

void DeliverLazyNotifications() {
    // Observers told now may make further lazy changes; they are delivered in turn.
    while (!LazyQueue().empty()) {
        // The batch is moved out so that a ModelChange made by an observer appends to the live
        // queue and not to the vector being looped over.
        std::vector<PendingLazy> pending = std::move(LazyQueue());
        LazyQueue().clear();
        for (PendingLazy& p : pending) {
            // The cast holds because ModelChange alone fills the queue, with its own Subject. The
            // Release that follows pays back the reference taken there and may destroy the
            // subject, so it comes last.
            static_cast<Subject*>(p.subject)->DeliverLazy(p.protocol, p.data);
            p.subject->Release();
        }
    }
}

void DropLazyNotifications() {
    std::vector<PendingLazy> pending = std::move(LazyQueue());
    LazyQueue().clear();
    for (PendingLazy& p : pending) p.subject->Release();
}

// boss must be the pointer IdentityOf gives, as the index is keyed by it; with another one nothing
// is found and the attachments remain.
void ForgetObserverBoss(const IPMUnknown* boss) {
    auto [first, last] = ObserverIndex().equal_range(boss);
    for (auto it = first; it != last; ++it) it->second->DropObserverBoss(boss);
    ObserverIndex().erase(boss);
}
