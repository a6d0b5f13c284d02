// SelectionExt<Suite>: the selection extension of a concrete selection suite. It sits on the
// suite's concrete selection boss and forwards the host's notifications to the suite's
// extension operations (IVellacordSuite slots 24 to 29), found on the same boss.
#pragma once

#include <vector>

#include "datalink/plugin/vellacord_suite.h"
#include "host/core/object_model.h"
#include "host/select/selection.h"

template <class Suite>
class SelectionExt final : public CPMUnknown<ISelectionExtension> {
public:
    explicit SelectionExt(IPMUnknown* boss) : CPMUnknown(boss) {}

    void Startup() override {
        if (InterfacePtr<IVellacordSuite> suite = TheSuite()) suite->ExtensionStartup();
    }
    void Shutdown() override {
        if (InterfacePtr<IVellacordSuite> suite = TheSuite()) suite->ExtensionShutdown();
    }
    void SelectionChanged(SuiteChangeList* changes) override {
        if (InterfacePtr<IVellacordSuite> suite = TheSuite()) suite->SelectionChanged(changes);
    }
    void SelectionAttributeChanged(SuiteChangeList* changes, PMIID protocol, PMIID changedData) override {
        if (InterfacePtr<IVellacordSuite> suite = TheSuite())
            suite->SelectionAttributeChanged(changes, protocol, changedData);
    }
    void HandleSuiteMessage(PMIID message, SelectionSuiteData* data) override {
        if (InterfacePtr<IVellacordSuite> suite = TheSuite()) suite->HandleSuiteMessage(ClassID(message.Get()), data);
    }
    std::vector<PMIID> GetProtocols() override {
        InterfacePtr<IVellacordSuite> suite = TheSuite();
        return suite ? suite->GetObserverProtocols() : std::vector<PMIID>();
    }

private:
    // The suite of this boss (Suite is the implementation it stands for).
    InterfacePtr<IVellacordSuite> TheSuite() const { return InterfacePtr<IVellacordSuite>(this, IVellacordSuite::kIID); }
};
