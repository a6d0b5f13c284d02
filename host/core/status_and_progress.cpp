// The application's status area, recorded.
#include "host/core/status_and_progress.h"

#include "host/core/host.h"

// Forwards the application's status calls to the running host's recorder. The interface object
// keeps no state: each call looks up Host::Current() again, so with no host running, writes are
// dropped and reads give 0. Both kinds of text share one list in the order sent, and TextsOf picks
// out one kind by its operation number.
std::vector<std::string> StatusRecorder::TextsOf(int32_t operation) const {
    std::vector<std::string> out;
    for (const StatusTextRecord& record : texts_)
        if (record.operation == operation) out.push_back(record.text);
    return out;
}

void StatusRecorder::Add(int32_t operation, const PMString& text) {
    // Translate works in place, so it runs on a copy and the caller's string stays untranslated.
    PMString shown = text;
    shown.Translate();
    texts_.push_back(StatusTextRecord{operation, shown.GetUTF8String()});
}

namespace {

class StatusAndProgress final : public CPMUnknown<IStatusAndProgress> {
public:
    explicit StatusAndProgress(IPMUnknown* boss) : CPMUnknown(boss) {}

    // The level and index are ignored, so they leave no trace in the record.
    void SetStatusText(const PMString& text, int32_t, int32_t) override {
        if (Host* host = Host::Current()) host->Status().Add(8, text);
    }
    int32_t CountActiveProgressBars() const override {
        Host* host = Host::Current();
        return host != nullptr ? host->Status().ActiveProgressBars() : 0;
    }
    void SetApplicationSetting(int16_t value) override {
        if (Host* host = Host::Current()) host->Status().SetApplicationSetting(value);
    }
    int16_t GetApplicationSetting() const override {
        Host* host = Host::Current();
        return host != nullptr ? host->Status().ApplicationSetting() : 0;
    }
    void SetSecondStatusText(const PMString& text, int32_t, int32_t) override {
        // Tagged 18, this text is skipped by TextsOf(8).
        if (Host* host = Host::Current()) host->Status().Add(18, text);
    }
};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(StatusAndProgress, kStatusAndProgressImpl)
