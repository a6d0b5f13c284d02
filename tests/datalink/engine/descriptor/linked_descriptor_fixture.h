// LinkedDescriptorFixture: the linked core plug-in with a descriptor set in a sandbox, made
// after the plug-in loads, and a log whose entries the test reads (LoggedEntries). At the end
// the log, the current descriptor and the set go before the plug-in unloads.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"
#include "tests/support/descriptor_set.h"
#include "tests/support/linked_vellacord_fixture.h"

class LinkedDescriptorFixture : public LinkedVellacordFixture<> {
protected:
    void SetUp() override {
        LinkedVellacordFixture::SetUp();
        if (HasFatalFailure()) return;
        set_ = std::make_unique<DescriptorSet>();
        ASSERT_EQ(set_->FolderStatus(), kMacNoError);
        LoggedEntries().clear();
        log_ = set_->StartLog(&KeepEntry);
    }
    void TearDown() override {
        if (set_) set_->DisposeLog();
        ClearCurrentDD();
        set_.reset();
        LinkedVellacordFixture::TearDown();
    }

    std::unique_ptr<DescriptorSet> set_;
    ZuMessageLog* log_ = nullptr;
};
