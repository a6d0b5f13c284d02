// RecordingIOAgent: an IVellacordIOAgent for tests that records what the facade asks of it
// and opens a source, when asked to, through a step the test gives.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "datalink/plugin/vellacord_facade.h"

class RecordingIOAgent final : public IVellacordIOAgent {
public:
    // "open <kind> <purpose>" and "hook <phase>", in the order asked.
    std::vector<std::string> calls;
    std::vector<UIDRef> hookedDocuments;
    // Runs for each open request (none: the agent opens nothing, as when the user cancels).
    std::function<void(int32_t kind, int32_t purpose, IVellacordFacade* facade)> open;

    void OpenDataSource(int32_t kind, int32_t purpose, IVellacordFacade* facade) override {
        calls.push_back("open " + std::to_string(kind) + " " + std::to_string(purpose));
        if (open) open(kind, purpose, facade);
    }
    void DocumentUpdateHook(const UIDRef& document, int32_t phase) override {
        calls.push_back("hook " + std::to_string(phase));
        hookedDocuments.push_back(document);
    }
};
