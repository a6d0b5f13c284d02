// Subjects and observers: ISubject, on the objects whose changes others want to hear
// (application, session, workspaces, documents, and any plug-in boss that lists kSubjectImpl
// under ISubject::kIID), IObserver and its base CObserver.
//
// An observer is attached by (observer, protocol, attach IID): the subject keeps the
// observer's boss and the IID under which it queries the observer when it tells it, and
// holds no reference, so an observer's boss that goes away simply leaves every subject.
// Change tells the observers attached for its protocol at once. ModelChange does the same and
// also queues a lazy notification: each observer attached lazily for the protocol hears it
// once, through LazyUpdate, when the outermost command or sequence ends (at once when none is
// in progress), with every change and changed object of that subject and protocol gathered.
// Delivery runs over a copy of the attachments and skips those detached meanwhile, so an
// observer may detach itself, or others, while being told.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"

class ISubject;

// What a lazy notification gathered for one subject and protocol.
class LazyNotificationData {
public:
    const std::vector<ClassID>& Changes() const { return changes_; }
    // The changed objects named by the model changes, each once.
    const std::vector<UIDRef>& ChangedObjects() const { return objects_; }

    void Add(ClassID change, const UIDRef& object);

private:
    std::vector<ClassID> changes_;
    std::vector<UIDRef> objects_;
};

class IObserver : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IOBSERVER;
    // changedBy is the command (an ICommand*) or other object that made the change, or null.
    virtual void Update(ClassID theChange, ISubject* theSubject, PMIID protocol, void* changedBy) = 0;
    virtual void AutoAttach() = 0;
    virtual void AutoDetach() = 0;
    virtual void SetAttachIID(PMIID iid) = 0;
    virtual PMIID GetAttachIID() const = 0;
    // A disabled observer hears nothing.
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void LazyUpdate(ISubject* theSubject, PMIID protocol, const LazyNotificationData* data) = 0;
};

// Base of observer implementations. attachIID is the IID under which the observer sits on its
// boss and attaches itself.
class CObserver : public CPMUnknown<IObserver> {
public:
    explicit CObserver(IPMUnknown* boss, PMIID attachIID = IObserver::kIID)
        : CPMUnknown(boss), attachIID_(attachIID) {}

    void Update(ClassID, ISubject*, PMIID, void*) override {}
    void AutoAttach() override {}
    void AutoDetach() override {}
    void SetAttachIID(PMIID iid) override { attachIID_ = iid; }
    PMIID GetAttachIID() const override { return attachIID_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool IsEnabled() const override { return enabled_; }
    void LazyUpdate(ISubject*, PMIID, const LazyNotificationData*) override {}

private:
    PMIID attachIID_;
    bool enabled_ = true;
};

class ISubject : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISUBJECT;
    enum AttachmentType : int32_t { kRegularAttachment = 1, kLazyAttachment = 2, kBothAttachments = 3 };

    // Attaching twice for the same protocol and IID is attaching once.
    virtual void AttachObserver(IObserver* observer, PMIID protocol, PMIID observerIID) = 0;
    virtual void AttachObserver(AttachmentType type, IObserver* observer, PMIID protocol, PMIID observerIID) = 0;
    virtual void DetachObserver(IObserver* observer, PMIID protocol, PMIID observerIID) = 0;
    virtual void DetachObserver(AttachmentType type, IObserver* observer, PMIID protocol, PMIID observerIID) = 0;
    virtual bool IsAttached(IObserver* observer, PMIID protocol, PMIID observerIID) const = 0;
    virtual bool IsAttached(AttachmentType type, IObserver* observer, PMIID protocol, PMIID observerIID) const = 0;

    virtual void Change(ClassID theChange, PMIID protocol, void* changedBy = nullptr) = 0;
    virtual void ModelChange(ClassID theChange, PMIID protocol, void* changedBy = nullptr,
                             ISubject* changedObject = nullptr) = 0;
};

// Delivers the lazy notifications queued so far; the command processor calls it when the
// outermost command or sequence ends.
void DeliverLazyNotifications();
// Drops queued lazy notifications unheard (at quit).
void DropLazyNotifications();
// Called by a boss that goes away: it leaves every subject it was attached to.
void ForgetObserverBoss(const IPMUnknown* boss);
