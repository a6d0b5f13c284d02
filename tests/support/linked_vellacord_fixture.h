// LinkedVellacordFixture: a host fixture (HostFixture, or one derived from it) with the core
// plug-in's code linked into the test program and loaded as a linked plug-in, so that tests
// reach its code and state directly. The test program links Vellacord_objects and
// host_testing.
#pragma once

#include <gtest/gtest.h>

#include "host/core/plugin.h"
#include "host/testing/host_fixture.h"

extern "C" IPlugIn* GetPlugIn();

template <class Base = HostFixture>
class LinkedVellacordFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        const PluginRecord& rec = this->LoadLinkedPlugin(GetPlugIn());
        ASSERT_EQ(rec.state, PluginState::kLoaded) << rec.error;
    }
};
