// The kerning methods: two providers of kKerningMethodService, named "Metrics" and "Optical"
// (IK2ServiceProvider::GetName, op 3), in that order. The stand-in's composer does not kern.
#include "host/core/host.h"
#include "host/core/service.h"

namespace {

// One template serves both providers: the name is a compile-time argument, so the two instances
// differ only in the text that GetName hands out, and neither holds state of its own. Both report
// the same service ID, which is how they end up as alternatives within one service. The class
// table ties each instance to a boss, and the registrations at the end bind the implementation IDs
// used there to the template instances.
template <const char* kName>
class KerningMethodProvider final : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit KerningMethodProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    void GetName(PMString* name) override {
        if (name == nullptr) return;
        *name = PMString(kName);
        name->SetTranslatable(false);
    }
    ServiceID GetServiceID() override { return kKerningMethodService; }
    bool HasMultipleIDs() const override { return false; }
    void GetServiceIDs(std::vector<ServiceID>& ids) override { ids.push_back(kKerningMethodService); }
};

// Named arrays are needed because a string literal cannot be a template argument; a pointer to an
// object with static storage can.
constexpr char kMetrics[] = "Metrics";
constexpr char kOptical[] = "Optical";
using MetricsKerningProvider = KerningMethodProvider<kMetrics>;
using OpticalKerningProvider = KerningMethodProvider<kOptical>;

const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kMetricsKerningBoss,
                                  kInvalidClass,
                                  {{IK2ServiceProvider::kIID, kMetricsKerningProviderImpl}},
                                  "kMetricsKerningBoss"}},
    HostClassLink{ClassDefinition{kOpticalKerningBoss,
                                  kInvalidClass,
                                  {{IK2ServiceProvider::kIID, kOpticalKerningProviderImpl}},
                                  "kOpticalKerningBoss"}},
};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(MetricsKerningProvider, kMetricsKerningProviderImpl)
REGISTER_HOST_IMPLEMENTATION(OpticalKerningProvider, kOpticalKerningProviderImpl)
