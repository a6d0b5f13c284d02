// NotificationRecorder: an observer for tests that records what the subjects it is attached
// to broadcast.
//
// Its observer is a boss of the class kRecordingObserverBoss (0xF0000F00, a host class of
// host/testing with the implementation 0xF0000F01), so it attaches like any observer: by
// subject, protocol and IObserver::kIID. It detaches from every subject when destroyed, which
// must happen before the host quits (the host counts its observer as an object left over).
#pragma once

#include <functional>
#include <vector>

#include "host/core/ids.h"
#include "host/core/pm_unknown.h"
#include "host/core/uid.h"

class ISubject;

inline constexpr ClassID kRecordingObserverBoss{0xF0000F00};
inline constexpr ImplementationID kRecordingObserverImpl{0xF0000F01};

struct HeardChange {
    ClassID change;
    PMIID protocol;
    UIDRef subject;           // the subject's object (null for subjects outside databases)
    const void* changedBy;    // as broadcast: the command (an ICommand*) or null
    ClassID changerClass;     // the class of that command; kInvalidClass for none
    friend bool operator==(const HeardChange&, const HeardChange&) = default;
};

class NotificationRecorder {
public:
    NotificationRecorder();
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    // Attaches to a subject for a protocol (regular attachment); false without a subject.
    bool Attach(ISubject* subject, PMIID protocol);
    bool Attach(const UIDRef& object, PMIID protocol);

    const std::vector<HeardChange>& Heard() const;
    void Clear();
    // Called with each change as it is heard, while the subject broadcasts it (for what only
    // holds meanwhile); none stops it.
    void OnHeard(std::function<void(const HeardChange&)> probe);

private:
    struct Attachment {
        IPMUnknown* subjectBoss;  // one reference held
        PMIID protocol;
    };
    IPMUnknown* observer_ = nullptr;  // one reference held
    std::vector<Attachment> attachments_;
};
