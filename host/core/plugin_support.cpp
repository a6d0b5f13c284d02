// The registration list and the PlugIn base, compiled into every plug-in module.
#include "host/core/plugin_base.h"

ImplementationRecord*& PluginRegistrationList() {
    static ImplementationRecord* head = nullptr;
    return head;
}

bool PlugIn::RegisterImplementations(ObjectModel& model) {
    for (ImplementationRecord* r = PluginRegistrationList(); r != nullptr; r = r->next)
        if (!model.RegisterImplementation(id_, *r)) return false;
    return true;
}
