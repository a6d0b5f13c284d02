// The kerning methods: two providers of their service, "Metrics" and "Optical", in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/service.h"
#include "host/core/session.h"
#include "host/testing/host_fixture.h"

namespace {

// Looks up the kerning method service in the session's registry, by index and by class, and checks
// how many providers it has and what they are called.
class KerningMethodsTest : public HostFixture {};

TEST_F(KerningMethodsTest, TwoProvidersNamedMetricsAndOptical) {
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    ASSERT_TRUE(registry);
    // ASSERT, because the loop below asks for exactly these two indexes.
    ASSERT_EQ(registry->GetServiceProviderCount(kKerningMethodService), 2);
    std::vector<std::string> names;
    for (int32_t i = 0; i < 2; ++i) {
        InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(kKerningMethodService, i));
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->GetServiceID(), kKerningMethodService);
        PMString name;
        provider->GetName(&name);
        names.push_back(name.GetUTF8String());
    }
    // The order of registration is checked too, as callers can pick a provider by its index.
    EXPECT_EQ(names, (std::vector<std::string>{"Metrics", "Optical"}));
    InterfacePtr<IK2ServiceProvider> optical(registry->QueryServiceProviderByClassID(kKerningMethodService, kOpticalKerningBoss));
    ASSERT_TRUE(optical);
    // A null output is allowed and must not crash.
    optical->GetName(nullptr);
}

}  // namespace
