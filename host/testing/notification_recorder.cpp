// NotificationRecorder and its observer class.
#include "host/testing/notification_recorder.h"

#include "host/core/command.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/subject.h"

namespace {

class RecordingObserver final : public CObserver {
public:
    explicit RecordingObserver(IPMUnknown* boss) : CObserver(boss) {}
    // Expects changedBy to be null or an ICommand. The command's class is read now, while the
    // command exists; the stored pointer serves afterwards to tell commands apart, not to call
    // them.
    void Update(ClassID theChange, ISubject* theSubject, PMIID protocol, void* changedBy) override {
        const auto* cmd = static_cast<const ICommand*>(changedBy);
        heard.push_back(HeardChange{theChange, protocol, ::GetUIDRef(theSubject), changedBy,
                                    cmd != nullptr ? ::GetClass(cmd) : kInvalidClass});
        if (probe) {
            // The probe gets a copy because it may cause further notices or call Clear, either of
            // which could invalidate a reference into heard.
            const HeardChange last = heard.back();
            probe(last);
        }
    }

    std::vector<HeardChange> heard;
    std::function<void(const HeardChange&)> probe;
};

// Defines the boss that the constructor creates, with the recording observer as its IObserver.
const HostClassLink gClass{
    ClassDefinition{kRecordingObserverBoss, kInvalidClass, {{IObserver::kIID, kRecordingObserverImpl}},
                    "kRecordingObserverBoss"}};

// The returned pointer outlives the local InterfacePtr because the recorder holds its own
// reference to the boss. The cast holds because that boss is defined above with this observer
// class.
RecordingObserver* ObserverOf(IPMUnknown* boss) {
    InterfacePtr<IObserver> observer(boss, IObserver::kIID);
    return static_cast<RecordingObserver*>(observer.get());
}

}  // namespace

REGISTER_HOST_IMPLEMENTATION(RecordingObserver, kRecordingObserverImpl)

NotificationRecorder::NotificationRecorder() : observer_(CreateObject(kRecordingObserverBoss, kIID_IUNKNOWN)) {}

// Detaches with the same protocol and IID used to attach, before the observer is released, so that
// no subject is left pointing to a destroyed observer.
NotificationRecorder::~NotificationRecorder() {
    InterfacePtr<IObserver> observer(observer_, IObserver::kIID);
    for (const Attachment& a : attachments_) {
        InterfacePtr<ISubject> subject(a.subjectBoss, ISubject::kIID);
        if (subject && observer) subject->DetachObserver(observer, a.protocol, IObserver::kIID);
        a.subjectBoss->Release();
    }
    if (observer_ != nullptr) observer_->Release();
}

bool NotificationRecorder::Attach(ISubject* subject, PMIID protocol) {
    InterfacePtr<IObserver> observer(observer_, IObserver::kIID);
    if (subject == nullptr || !observer) return false;
    subject->AttachObserver(observer, protocol, IObserver::kIID);
    // The reference from this query is kept in attachments_, which keeps the subject's boss alive
    // until the destructor has detached from it and released it.
    IPMUnknown* boss = subject->QueryInterface(kIID_IUNKNOWN);
    attachments_.push_back(Attachment{boss, protocol});
    return true;
}

bool NotificationRecorder::Attach(const UIDRef& object, PMIID protocol) {
    InterfacePtr<ISubject> subject(object, ISubject::kIID);
    // An object without ISubject arrives as a null subject, and the other overload answers false.
    return Attach(subject, protocol);
}

// Returns the live list, not a copy: later notices add to it and Clear empties it. The static
// empty list keeps the reference valid when there is no observer.
const std::vector<HeardChange>& NotificationRecorder::Heard() const {
    static const std::vector<HeardChange> kNone;
    RecordingObserver* observer = ObserverOf(observer_);
    return observer != nullptr ? observer->heard : kNone;
}

void NotificationRecorder::OnHeard(std::function<void(const HeardChange&)> probe) {
    if (RecordingObserver* observer = ObserverOf(observer_)) observer->probe = std::move(probe);
}

// Drops what was heard but leaves the attachments and the probe in place, so recording goes on.
void NotificationRecorder::Clear() {
    if (RecordingObserver* observer = ObserverOf(observer_)) observer->heard.clear();
}
