// Host start-up and quit.
#include "host/core/host.h"

#include <cassert>

#include "host/core/error_utils.h"
#include "host/core/subject.h"

namespace {

// Builds the running application, pumps it and takes it down. Host libraries first fill static
// lists of implementations, classes, add-ins and start steps; the constructor registers the first
// three as a plug-in of the host's own, creates the services and session, then runs the steps.
// Commands stay held until Start, RunIdle then alternates commands and idle tasks, and Quit undoes
// everything in a fixed order. Code without a Host reference, such as UtilsBoss::QueryUtils,
// reaches the host through gHost.
Host* gHost = nullptr;

// The host's own plug-in object: its registrations are the host libraries' lists.
class HostPlugIn final : public IPlugIn {
public:
    bool Load() override { return true; }
    bool Unload() override { return true; }
    const PluginResources& GetResources() const override { return resources_; }
    bool RegisterImplementations(ObjectModel& model) override {
        for (ImplementationRecord* r = HostRegistrationList(); r != nullptr; r = r->next)
            if (!model.RegisterImplementation(kHostPluginID, *r)) return false;
        return true;
    }
    void SetPluginID(PluginID) override {}
    PluginID GetPluginID() const override { return kHostPluginID; }

    HostPlugIn() {
        resources_.id = kHostPluginID;
        resources_.name = "host";
        resources_.version = "1.0";
        resources_.classes.push_back(ClassDefinition{kUtilsBoss, kInvalidClass, {}, "kUtilsBoss"});
        for (const ClassDefinition& def : HostClassDefinitions()) resources_.classes.push_back(def);
        resources_.addIns = HostAddInDefinitions();
        resources_.errorStringTables.push_back(HostErrorStrings());
    }

private:
    PluginResources resources_;
};

HostPlugIn& TheHostPlugIn() {
    static HostPlugIn plugin;
    return plugin;
}

}  // namespace

// The static lives inside the function so that it exists at the first call, whichever file's
// static initialisers run first. The reference lets HostRegistrationLink replace the head, so the
// record linked last is registered first.
ImplementationRecord*& HostRegistrationList() {
    static ImplementationRecord* head = nullptr;
    return head;
}

std::vector<ClassDefinition>& HostClassDefinitions() {
    static std::vector<ClassDefinition> defs;
    return defs;
}

std::vector<AddInDefinition>& HostAddInDefinitions() {
    static std::vector<AddInDefinition> defs;
    return defs;
}

namespace {

std::vector<HostStartStep>& HostStartSteps() {
    static std::vector<HostStartStep> steps;
    return steps;
}

}  // namespace

void AddHostStartStep(HostStartStep step) {
    if (step != nullptr) HostStartSteps().push_back(step);
}

Host::Host() : plugins_(model_) {
    assert(gHost == nullptr && "one host per process at a time");
    // Set before the parts are built, so that code run by a start step already finds this host
    // through Current.
    gHost = this;
    SetApplicationVersion("21.0");
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    const PluginRecord& rec = plugins_.LoadLinked(&TheHostPlugIn());
    assert(rec.state == PluginState::kLoaded && "the host's own registrations conflict");
    (void)rec;
    commands_ = std::make_unique<CommandProcessor>();
    // Commands scheduled from here on wait in the queue until Start lifts the hold.
    commands_->HoldQueue(true);
    services_ = std::make_unique<ServiceRegistry>(model_);
    idle_ = std::make_unique<IdleTaskScheduler>();
    utilsBoss_ = model_.CreateObject(kUtilsBoss);
    session_ = std::make_unique<Session>(model_, *commands_, *services_);
    for (HostStartStep step : HostStartSteps()) {
        std::string problem;
        if (step(&problem)) continue;
        startProblems_.push_back(problem.empty() ? "a start step failed" : problem);
        break;
    }
}

Host::~Host() {
    Quit();
    // With asserts compiled out a second host may have replaced this one, and its pointer must
    // stay.
    if (gHost == this) gHost = nullptr;
}

Host* Host::Current() { return gHost; }

void Host::SetClock(const Clock* clock) { clock_ = clock != nullptr ? clock : &realClock_; }

void Host::SetApplicationVersion(std::string_view text) {
    version_ = PMString(text);
    version_.SetTranslatable(false);
}

void Host::SetUtilsStandIn(PMIID iid, IPMUnknown* object) {
    if (object != nullptr)
        utilsStandIns_[iid] = object;
    else
        utilsStandIns_.erase(iid);
}

IPMUnknown* Host::QueryUtils(PMIID iid) const {
    if (const auto it = utilsStandIns_.find(iid); it != utilsStandIns_.end()) return it->second->QueryInterface(iid);
    return utilsBoss_ != nullptr ? utilsBoss_->QueryInterface(iid) : nullptr;
}

void Host::Start() {
    if (started_ || quit_ || !startProblems_.empty()) return;
    // Set before the services run, so a nested call to Start returns at once.
    started_ = true;
    services_->StartupAll();
    commands_->HoldQueue(false);
    commands_->ProcessScheduled(ICommand::kLowestPriority);
}

void Host::RunIdle(uint64_t now) {
    if (quit_) return;
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    commands_->ProcessScheduled(ICommand::kLowestPriority);
    idle_->RunDue(now, *clock_);
    commands_->ProcessScheduled(ICommand::kLowestPriority);
}

std::vector<std::string> Host::Quit() {
    if (quit_) return quitProblems_;
    // Set first, so a Quit called again during shutdown returns the list gathered so far instead
    // of starting over, and RunIdle does nothing from here on.
    quit_ = true;
    session_->CloseAllDocuments();
    services_->ShutdownAll();
    plugins_.UnloadAll();
    // Dropped after the plug-ins' Unload, so commands and idle tasks added while unloading go too.
    commands_->DropScheduled();
    idle_->UninstallAll();
    DropLazyNotifications();
    services_->Clear();
    session_->Release();
    if (utilsBoss_ != nullptr) {
        utilsBoss_->Release();
        utilsBoss_ = nullptr;
    }
    // Must stay last: the releases above may still run code in plug-in modules, which this call
    // closes.
    quitProblems_ = plugins_.CloseAll();
    return quitProblems_;
}

IPMUnknown* UtilsBoss::QueryUtils(PMIID iid) {
    Host* host = Host::Current();
    return host != nullptr ? host->QueryUtils(iid) : nullptr;
}
