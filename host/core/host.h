// Host: the running host application: object model, the host's own registrations, the utils
// boss, the plug-ins, the session with its documents, commands, services, idle tasks, the
// clock, string tables and the recorders of alerts and progress bars; start-up, the idle
// pump and quit.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/alert.h"
#include "host/core/cmd_utils.h"
#include "host/core/host_ids.h"
#include "host/core/idle_task.h"
#include "host/core/object_model.h"
#include "host/core/plugin.h"
#include "host/core/plugin_manager.h"
#include "host/core/progress_bar.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/core/status_and_progress.h"
#include "host/core/string_table.h"

// Registration lists of the host's own implementations and classes, filled by static
// initialisers of the host libraries and registered first when a Host starts.
ImplementationRecord*& HostRegistrationList();
std::vector<ClassDefinition>& HostClassDefinitions();
std::vector<AddInDefinition>& HostAddInDefinitions();

struct HostRegistrationLink {
    explicit HostRegistrationLink(ImplementationRecord& record) {
        record.next = HostRegistrationList();
        HostRegistrationList() = &record;
    }
};
struct HostClassLink {
    explicit HostClassLink(ClassDefinition def) { HostClassDefinitions().push_back(std::move(def)); }
};

#define REGISTER_HOST_IMPLEMENTATION(Class, implID)                                                    \
    namespace {                                                                                        \
    ImplementationRecord gHostRecord_##Class{ImplementationID(implID),                                 \
                                             &ImplementationFunctions<Class>::Create,                 \
                                             &ImplementationFunctions<Class>::Destroy,                \
                                             &ImplementationFunctions<Class>::Size, nullptr, #Class};  \
    const HostRegistrationLink gHostLink_##Class{gHostRecord_##Class};                                 \
    }

#define REGISTER_HOST_PERSIST_IMPLEMENTATION(Class, implID)                                            \
    namespace {                                                                                        \
    ImplementationRecord gHostRecord_##Class{ImplementationID(implID),                                 \
                                             &ImplementationFunctions<Class>::Create,                 \
                                             &ImplementationFunctions<Class>::Destroy,                \
                                             &ImplementationFunctions<Class>::Size,                   \
                                             &ImplementationFunctions<Class>::ReadWrite, #Class,       \
                                             nullptr, &ImplementationFunctions<Class>::Reconstruct};  \
    const HostRegistrationLink gHostLink_##Class{gHostRecord_##Class};                                 \
    }

// The host's own error-string table.
const ErrorStringTable& HostErrorStrings();
// Adds entries to it (host libraries, while they load). An entry of a code whose prefix no
// plug-in owns answers for that code too (PMGetErrorString asks the host's table last).
void AddHostErrorStrings(const std::vector<ErrorStringEntry>& entries);

// A step of host start that a host library adds while it loads (the font catalogue, the
// session's built-in swatches ...). Steps run in the order added, once the session and its
// workspace exist and before any plug-in loads; a step that fails says why in problem, and
// the steps after it do not run.
using HostStartStep = bool (*)(std::string* problem);
void AddHostStartStep(HostStartStep step);

class Host {
public:
    // Starts a host: the object model, the host's own classes, the utils boss, the
    // application, the session with its workspace, the services and a real clock.
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The running host, or null.
    static Host* Current();

    ObjectModel& Model() { return model_; }
    PluginManager& Plugins() { return plugins_; }
    const PluginManager& Plugins() const { return plugins_; }
    CommandProcessor& Commands() { return *commands_; }
    ServiceRegistry& Services() { return *services_; }
    IdleTaskScheduler& Idle() { return *idle_; }
    Session& GetSession() { return *session_; }
    StringTables& Strings() { return strings_; }
    AlertRecorder& Alerts() { return alerts_; }
    ProgressRecorder& Progress() { return progress_; }
    StatusRecorder& Status() { return status_; }

    // The application's version text (operation 10 of IApplication); "21.0" at start.
    const PMString& ApplicationVersion() const { return version_; }
    void SetApplicationVersion(std::string_view text);
    // The application's minor version number (operation 4 of IApplication); 2 at start.
    int32_t ApplicationMinorVersion() const { return minorVersion_; }
    void SetApplicationMinorVersion(int32_t minor) { minorVersion_ = minor; }

    const Clock& GetClock() const { return *clock_; }
    // Sets the clock the host reckons with; null goes back to the real clock. The clock
    // must outlive the host or be replaced first.
    void SetClock(const Clock* clock);

    // An interface of the utils boss with one reference, or null.
    IPMUnknown* QueryUtils(PMIID iid) const;
    // For tests: QueryUtils of this IID asks the object given (its QueryInterface) in place of
    // the utils boss; null ends that. The object is not counted and must outlive its use.
    void SetUtilsStandIn(PMIID iid, IPMUnknown* object);

    // What stopped host start (a start step that failed); empty when the host started. A
    // host that did not start is there only to be quit: Start does nothing.
    const std::vector<std::string>& StartProblems() const { return startProblems_; }

    // Ends start-up once the plug-ins are loaded: the start-up services, then the scheduled
    // commands. Runs once.
    void Start();
    bool HasStarted() const { return started_; }

    // One idle pump at a time on the clock's counter: clears the global error code, runs the
    // scheduled commands, the idle tasks due at that time and the commands they scheduled.
    void RunIdle(uint64_t now);
    void RunIdle() { RunIdle(clock_->GetTicks()); }

    // Quits: documents closed, shut-down services, Unload of every plug-in in reverse order,
    // release of the host's objects, the check that no plug-in object is left, and the
    // closing of the modules. Returns the problems found; an empty list is a clean quit.
    // Runs once.
    std::vector<std::string> Quit();
    bool HasQuit() const { return quit_; }

private:
    ObjectModel model_;
    PluginManager plugins_;
    RealClock realClock_;
    const Clock* clock_ = &realClock_;
    std::unique_ptr<CommandProcessor> commands_;
    std::unique_ptr<ServiceRegistry> services_;
    std::unique_ptr<IdleTaskScheduler> idle_;
    std::unique_ptr<Session> session_;
    StringTables strings_;
    AlertRecorder alerts_;
    ProgressRecorder progress_;
    StatusRecorder status_;
    PMString version_;
    int32_t minorVersion_ = 2;
    IPMUnknown* utilsBoss_ = nullptr;
    std::map<PMIID, IPMUnknown*> utilsStandIns_;
    bool started_ = false;
    bool quit_ = false;
    std::vector<std::string> startProblems_;
    std::vector<std::string> quitProblems_;
};

// Utility interfaces on the utils boss.
class UtilsBoss {
public:
    static IPMUnknown* QueryUtils(PMIID iid);
    template <class T>
    static T* QueryUtils() {
        return static_cast<T*>(QueryUtils(T::kIID));
    }
};
