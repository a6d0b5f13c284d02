// The service registry, the host's providers and the document-signal objects.
#include "host/core/service.h"

#include <algorithm>

#include "host/core/host.h"

namespace {

// Finds service providers among the object model's classes and drives start-up, shut-down and
// signals through them. The registry caches one provider object per class and rebuilds the cache
// when the model's generation number changes, so the lookups begin with Refresh. The boss-side
// registry interface forwards to the current host's registry and answers null or 0 without a host.
// Signals use the cached providers to choose classes, but create a new responder object for each
// delivery.
ServiceRegistry* Registry() {
    Host* host = Host::Current();
    return host != nullptr ? &host->Services() : nullptr;
}

// The host's provider of one fixed service; its name is the class's.
template <uint32_t kService>
class FixedServiceProvider : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit FixedServiceProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    void GetName(PMString* name) override {
        // The class is looked up from the boss at call time, so one implementation serves
        // differently named classes; an unknown class gives an empty name.
        const ClassDefinition* def = GetObjectModelInstance()->FindClass(::GetClass(this));
        if (name != nullptr) *name = PMString(def ? std::string_view(def->name) : std::string_view());
    }
    ServiceID GetServiceID() override { return ServiceID(kService); }
    bool HasMultipleIDs() const override { return false; }
    void GetServiceIDs(std::vector<ServiceID>& ids) override { ids.push_back(ServiceID(kService)); }
};

// Gives the template instance a plain class name for the registration below.
class StartupShutdownProvider final : public FixedServiceProvider<kStartupShutdownService.Get()> {
public:
    using FixedServiceProvider::FixedServiceProvider;
};

class ErrorStringProvider final : public FixedServiceProvider<kErrorStringService.Get()> {
public:
    using FixedServiceProvider::FixedServiceProvider;
};

// The provider of a responder class that answers the saved-as document signal.
class SaveAsDocResponderProvider final : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit SaveAsDocResponderProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    void GetName(PMString* name) override {
        if (name != nullptr) *name = PMString("Save As Document Responder");
    }
    ServiceID GetServiceID() override { return kDocSignalResponderService; }
    bool HasMultipleIDs() const override { return true; }
    // Together with GetServiceID this puts the class under two IDs: the general document-signal
    // service and the saved-as signal. Provides reads this list only because HasMultipleIDs
    // answers true.
    void GetServiceIDs(std::vector<ServiceID>& ids) override { ids.push_back(kAfterSaveAsDocSignal); }
};

class ServiceRegistryImpl final : public CPMUnknown<IK2ServiceRegistry> {
public:
    explicit ServiceRegistryImpl(IPMUnknown* boss) : CPMUnknown(boss) {}
    IK2ServiceProvider* QueryServiceProviderByClassID(ServiceID service, ClassID cls) override {
        ServiceRegistry* r = Registry();
        return r ? r->QueryProvider(service, cls) : nullptr;
    }
    int32_t GetServiceProviderCount(ServiceID service) override {
        ServiceRegistry* r = Registry();
        return r ? static_cast<int32_t>(r->ProviderClasses(service).size()) : 0;
    }
    IK2ServiceProvider* QueryNthServiceProvider(ServiceID service, int32_t n) override {
        ServiceRegistry* r = Registry();
        if (r == nullptr || n < 0) return nullptr;
        const std::vector<ClassID> classes = r->ProviderClasses(service);
        // With two providers, n = 1 gives the last and n = 2 gives null. The class list is built
        // again on each call, so an index holds only while the model stays unchanged.
        return static_cast<std::size_t>(n) < classes.size() ? r->QueryProvider(service, classes[n]) : nullptr;
    }
};

class SignalMgr final : public CPMUnknown<ISignalMgr> {
public:
    explicit SignalMgr(IPMUnknown* boss) : CPMUnknown(boss) {}
    ServiceID GetSignal() const override { return signal_; }
    void SetSignal(ServiceID signal) override { signal_ = signal; }

private:
    ServiceID signal_;
};

class DocumentSignalData final : public CPMUnknown<IDocumentSignalData> {
public:
    explicit DocumentSignalData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(const UIDRef& document, const std::filesystem::path& file) override {
        // The path is copied, so responders see the file as it was when the signal was prepared.
        document_ = document;
        file_ = file;
    }
    const std::filesystem::path& GetFile() const override { return file_; }
    UIDRef GetDocument() const override { return document_; }

private:
    UIDRef document_;
    std::filesystem::path file_;
};

// Both interfaces sit on one boss, which lets a responder that receives the ISignalMgr query it
// for the document data.
const HostClassLink gSignalBoss{ClassDefinition{
    kDocumentSignalBoss,
    kInvalidClass,
    {{ISignalMgr::kIID, kSignalMgrImpl}, {IDocumentSignalData::kIID, kDocumentSignalDataImpl}},
    "kDocumentSignalBoss"}};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(StartupShutdownProvider, kStartupShutdownProviderImpl)
REGISTER_HOST_IMPLEMENTATION(ErrorStringProvider, kErrorStringProviderImpl)
REGISTER_HOST_IMPLEMENTATION(SaveAsDocResponderProvider, kSaveAsDocResponderProviderImpl)
REGISTER_HOST_IMPLEMENTATION(ServiceRegistryImpl, kServiceRegistryImpl)
REGISTER_HOST_IMPLEMENTATION(SignalMgr, kSignalMgrImpl)
REGISTER_HOST_IMPLEMENTATION(DocumentSignalData, kDocumentSignalDataImpl)

bool ServiceRegistry::Provides(IK2ServiceProvider* provider, ServiceID service) {
    if (provider->GetServiceID() == service) return true;
    if (!provider->HasMultipleIDs()) return false;
    std::vector<ServiceID> ids;
    provider->GetServiceIDs(ids);
    return std::find(ids.begin(), ids.end(), service) != ids.end();
}

void ServiceRegistry::Refresh() {
    if (generation_ == model_.Generation()) return;
    Clear();
    // Must follow Clear, which resets the generation to its "never built" value. It is stored
    // before the loop, so a model change made while providers are being created causes another
    // rebuild at the next lookup.
    generation_ = model_.Generation();
    for (ClassID cls : model_.AllClasses()) {
        if (!model_.ResolveInterface(cls, IK2ServiceProvider::kIID)) continue;
        // The reference that comes with the new object is kept in providers_ until Clear releases
        // it.
        auto* provider = static_cast<IK2ServiceProvider*>(model_.CreateObject(cls, IK2ServiceProvider::kIID));
        if (provider != nullptr) providers_.emplace_back(cls, provider);
    }
}

void ServiceRegistry::Clear() {
    // The list is emptied before the first Release, so code run by a provider's destruction cannot
    // meet a half-released entry. A lookup after Clear fills the registry again.
    std::vector<std::pair<ClassID, IK2ServiceProvider*>> providers = std::move(providers_);
    providers_.clear();
    generation_ = ~uint64_t{0};
    for (auto& [cls, provider] : providers) provider->Release();
}

std::vector<ClassID> ServiceRegistry::ProviderClasses(ServiceID service) {
    Refresh();
    std::vector<ClassID> out;
    for (auto& [cls, provider] : providers_)
        if (Provides(provider, service)) out.push_back(cls);
    return out;
}

IK2ServiceProvider* ServiceRegistry::QueryProvider(ServiceID service, ClassID cls) {
    Refresh();
    for (auto& [c, provider] : providers_)
        if (c == cls && Provides(provider, service)) {
            // This reference is the caller's to release; the registry keeps its own.
            provider->AddRef();
            return provider;
        }
    return nullptr;
}

void ServiceRegistry::StartupAll() {
    if (startedUp_) return;
    // Set before the loop, so a Startup that leads back here does not start the services twice.
    startedUp_ = true;
    // The loop runs over a returned copy of the class list, so a Startup that causes a rebuild
    // does not disturb it; classes that appear meanwhile are not started.
    for (ClassID cls : ProviderClasses(kStartupShutdownService)) {
        InterfacePtr<IK2ServiceProvider> provider(QueryProvider(kStartupShutdownService, cls));
        InterfacePtr<IStartupShutdownService> service(provider, IStartupShutdownService::kIID);
        if (!service) continue;
        started_.push_back(cls);
        service->Startup();
    }
}

void ServiceRegistry::ShutdownAll() {
    if (!startedUp_ || shutDown_) return;
    shutDown_ = true;
    // Services started as A, B, C are shut down as C, B, A, so a later one can still use those
    // started before it. A class the registry no longer offers is skipped.
    for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
        InterfacePtr<IK2ServiceProvider> provider(QueryProvider(kStartupShutdownService, *it));
        InterfacePtr<IStartupShutdownService> service(provider, IStartupShutdownService::kIID);
        if (service) service->Shutdown();
    }
}

void ServiceRegistry::Signal(ServiceID signal, ISignalMgr* signalMgr) {
    for (ClassID cls : ProviderClasses(signal)) {
        // The responder lives for this one delivery, so it can keep no state in its object from
        // one signal to the next.
        InterfacePtr<IResponder> responder(static_cast<IResponder*>(model_.CreateObject(cls, IResponder::kIID)));
        if (responder) responder->Respond(signalMgr);
    }
}
