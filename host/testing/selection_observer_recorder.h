// SelectionObserverRecorder: a selection observer for tests that records the selection's rounds
// (host/select/selection.h): each round's kind, protocol, changed data and list of changed
// suites.
//
// Its observer is a boss of kSelectionRecordingObserverBoss (0xF0000F02, a host class of
// host/testing with the implementation 0xF0000F03), attached to the active selection manager's
// subject for kSelectionRoundProtocol. It holds the manager and detaches when destroyed, which
// must happen before the host quits.
#pragma once

#include <memory>
#include <vector>

#include "host/core/ids.h"
#include "host/core/pm_unknown.h"
#include "host/select/selection.h"

inline constexpr ClassID kSelectionRecordingObserverBoss{0xF0000F02};
inline constexpr ImplementationID kSelectionRecordingObserverImpl{0xF0000F03};

struct HeardSelectionRound {
    ClassID change;                   // kSelectionChangedMessage or kSelectionAttributeChangedMessage
    PMIID protocol;                   // of an attribute round; kInvalidInterfaceID otherwise
    PMIID changedData;                // of an attribute round; kInvalidInterfaceID otherwise
    std::vector<SuiteChangeList::Entry> entries;  // the round's list as broadcast (data shared)
    bool Has(PMIID iid) const;
};

class SelectionObserverRecorder {
public:
    // Attached to the active selection manager when a document is open (else see Attach).
    SelectionObserverRecorder();
    ~SelectionObserverRecorder();
    SelectionObserverRecorder(const SelectionObserverRecorder&) = delete;
    SelectionObserverRecorder& operator=(const SelectionObserverRecorder&) = delete;

    // Attaches to the active selection manager; false while no document is open.
    bool Attach();
    const std::vector<HeardSelectionRound>& Rounds() const;
    void Clear();

private:
    IPMUnknown* observer_ = nullptr;  // one reference held
    IPMUnknown* manager_ = nullptr;   // one reference held once attached
};
