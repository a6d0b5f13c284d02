// Services: providers found by ServiceID, start-up and shut-down services, and responders to
// signals (new, opened, saved-as and closed document).
//
// A service is a boss class with IK2ServiceProvider; the registry finds every such class of
// the object model, in registration order, and keeps one object of each. A provider offers
// its GetServiceID and, when HasMultipleIDs, every ID of GetServiceIDs. A start-up service's
// class puts kStartupShutdownProviderImpl under IK2ServiceProvider::kIID and its own
// IStartupShutdownService beside it. A responder's class has a provider that lists the
// signals it wants (its own, or kSaveAsDocResponderProviderImpl for the saved-as signal) and
// an IResponder; for each signal the host makes a fresh object of the class, calls Respond
// with the signal's manager and releases it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

class IK2ServiceProvider : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IK2SERVICEPROVIDER;
    virtual void GetName(PMString* name) = 0;
    virtual ServiceID GetServiceID() = 0;
    virtual bool HasMultipleIDs() const = 0;
    // Appends the IDs the provider serves (asked only when HasMultipleIDs).
    virtual void GetServiceIDs(std::vector<ServiceID>& serviceIDs) = 0;
};

class IK2ServiceRegistry : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IK2SERVICEREGISTRY;
    // The provider of a service made by a class, with one reference; null when none.
    virtual IK2ServiceProvider* QueryServiceProviderByClassID(ServiceID service, ClassID cls) = 0;
    virtual int32_t GetServiceProviderCount(ServiceID service) = 0;
    // The n-th provider of a service (from 0), with one reference; null past the end.
    virtual IK2ServiceProvider* QueryNthServiceProvider(ServiceID service, int32_t n) = 0;
};

class IStartupShutdownService : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTARTUPSHUTDOWN;
    virtual void Startup() = 0;
    virtual void Shutdown() = 0;
};

// The manager of one signal: which signal is sent. A document signal's boss also carries
// IDocumentSignalData.
class ISignalMgr : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISIGNALMGR;
    virtual ServiceID GetSignal() const = 0;
    virtual void SetSignal(ServiceID signal) = 0;
};

class IDocumentSignalData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IDOCUMENTSIGNALDATA;
    virtual void Set(const UIDRef& document, const std::filesystem::path& file) = 0;
    // The document's file (the new one after a save-as); empty when it has none.
    virtual const std::filesystem::path& GetFile() const = 0;
    // The document: its database and root UID.
    virtual UIDRef GetDocument() const = 0;
};

class IResponder : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IRESPONDER;
    virtual void Respond(ISignalMgr* signalMgr) = 0;
};

// Base of responder implementations.
class CResponder : public CPMUnknown<IResponder> {
public:
    explicit CResponder(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Respond(ISignalMgr*) override {}
};

// The host side: providers by service, start-up, shut-down and signals.
class ServiceRegistry {
public:
    explicit ServiceRegistry(ObjectModel& model) : model_(model) {}
    ~ServiceRegistry() { Clear(); }
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    // The classes that provide a service, in registration order.
    std::vector<ClassID> ProviderClasses(ServiceID service);
    // The registry's object of a provider class, with one reference; null when none.
    IK2ServiceProvider* QueryProvider(ServiceID service, ClassID cls);

    // Startup of every start-up service in order; Shutdown, in reverse order, of those that
    // were started. Each runs once.
    void StartupAll();
    void ShutdownAll();
    // Sends a signal to every responder that wants it.
    void Signal(ServiceID signal, ISignalMgr* signalMgr);
    // Releases the provider objects (at quit).
    void Clear();

private:
    void Refresh();
    static bool Provides(IK2ServiceProvider* provider, ServiceID service);

    ObjectModel& model_;
    uint64_t generation_ = ~uint64_t{0};
    std::vector<std::pair<ClassID, IK2ServiceProvider*>> providers_;  // one reference each
    std::vector<ClassID> started_;
    bool startedUp_ = false;
    bool shutDown_ = false;
};
