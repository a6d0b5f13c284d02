// SelectionObserverRecorder and its observer class.
#include "host/testing/selection_observer_recorder.h"

#include <algorithm>

#include "host/core/host.h"
#include "host/core/subject.h"

namespace {

// Records the rounds that the active selection manager's subject broadcasts. The observer is a
// boss made from a registered host class; once it is attached, the subject calls Update, which
// copies each round into a vector that Rounds and Clear reach through the same boss. The recorder
// holds a reference to the boss and, after attaching, one to the manager, and it detaches before
// releasing either.
class SelectionRecordingObserver final : public CObserver {
public:
    explicit SelectionRecordingObserver(IPMUnknown* boss) : CObserver(boss) {}
    void Update(ClassID theChange, ISubject*, PMIID, void* changedBy) override {
        // The pointer comes untyped, so the cast relies on the observer being attached for
        // kSelectionRoundProtocol alone. A broadcast without a round is not recorded.
        const auto* round = static_cast<const SelectionRound*>(changedBy);
        if (round == nullptr) return;
        HeardSelectionRound heard{theChange, round->protocol, round->changedData, {}};
        if (round->changes != nullptr) heard.entries = round->changes->Entries();
        rounds.push_back(std::move(heard));
    }

    std::vector<HeardSelectionRound> rounds;
};

const HostClassLink gClass{ClassDefinition{kSelectionRecordingObserverBoss,
                                           kInvalidClass,
                                           {{IObserver::kIID, kSelectionRecordingObserverImpl}},
                                           "kSelectionRecordingObserverBoss"}};

// The cast holds because the boss class above binds IObserver to this implementation. The
// reference taken here ends on return, so the result is good only while the recorder keeps
// observer_.
SelectionRecordingObserver* ObserverOf(IPMUnknown* boss) {
    InterfacePtr<IObserver> observer(boss, IObserver::kIID);
    return static_cast<SelectionRecordingObserver*>(observer.get());
}

}  // namespace

REGISTER_HOST_IMPLEMENTATION(SelectionRecordingObserver, kSelectionRecordingObserverImpl)

bool HeardSelectionRound::Has(PMIID iid) const {
    return std::any_of(entries.begin(), entries.end(), [iid](const SuiteChangeList::Entry& e) { return e.iid == iid; });
}

SelectionObserverRecorder::SelectionObserverRecorder()
    : observer_(CreateObject(kSelectionRecordingObserverBoss, kIID_IUNKNOWN)) {
    (void)Attach();
}

SelectionObserverRecorder::~SelectionObserverRecorder() {
    if (manager_ != nullptr) {
        InterfacePtr<IObserver> observer(observer_, IObserver::kIID);
        InterfacePtr<ISubject> subject(manager_, ISubject::kIID);
        if (subject && observer) subject->DetachObserver(observer, kSelectionRoundProtocol, IObserver::kIID);
        manager_->Release();
    }
    if (observer_ != nullptr) observer_->Release();
}

bool SelectionObserverRecorder::Attach() {
    // A second call changes nothing: the observer is not attached twice, and it stays with its
    // first manager even if another has become active.
    if (manager_ != nullptr) return true;
    InterfacePtr<IActiveSelectionUtils> utils(UtilsBoss::QueryUtils<IActiveSelectionUtils>());
    InterfacePtr<ISelectionManager> manager(utils ? utils->QueryActiveSelection() : nullptr);
    InterfacePtr<ISubject> subject(manager, ISubject::kIID);
    InterfacePtr<IObserver> observer(observer_, IObserver::kIID);
    if (!subject || !observer) return false;
    subject->AttachObserver(observer, kSelectionRoundProtocol, IObserver::kIID);
    // Set only after attaching, since a non-null manager_ is what tells the destructor to detach
    // and release.
    manager_ = manager->QueryInterface(kIID_IUNKNOWN);
    return true;
}

const std::vector<HeardSelectionRound>& SelectionObserverRecorder::Rounds() const {
    static const std::vector<HeardSelectionRound> kNone;
    SelectionRecordingObserver* observer = ObserverOf(observer_);
    return observer != nullptr ? observer->rounds : kNone;
}

void SelectionObserverRecorder::Clear() {
    if (SelectionRecordingObserver* observer = ObserverOf(observer_)) observer->rounds.clear();
}
