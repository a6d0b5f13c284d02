// Alerts, recorded instead of shown.
#include "host/core/alert.h"

#include <algorithm>

#include "host/core/host.h"

namespace {

// Turns alert calls into records and answers, with no screen involved. The CAlert functions go
// through one helper to the current host's recorder, which translates the texts, settles the
// answer and keeps the record. Texts are translated on copies, so the caller's strings stay as
// they were.
std::string Translated(PMString text) {
    text.Translate();
    return text.GetUTF8String();
}

int16_t ShowOnHost(AlertRecord::Kind kind, const PMString& message, const std::vector<PMString>& buttons,
                   int16_t defaultButton) {
    // Without a host nothing is recorded, and the default button is the answer.
    Host* host = Host::Current();
    return host != nullptr ? host->Alerts().Show(kind, message, buttons, defaultButton) : defaultButton;
}

}  // namespace

int16_t AlertRecorder::Show(AlertRecord::Kind kind, const PMString& message, const std::vector<PMString>& buttons,
                            int16_t defaultButton) {
    // Returning before the queue is touched leaves queued answers for the next modal alert that is
    // recorded.
    if (!show_) return defaultButton;
    AlertRecord rec{kind, Translated(message), {}, defaultButton, true};
    // ModalAlert passes three buttons in every case, so "OK" followed by two empty strings records
    // one text.
    for (const PMString& b : buttons)
        if (!b.empty()) rec.buttons.push_back(Translated(b));
    if (kind == AlertRecord::Kind::kModal) {
        // With 2 and 1 queued, three modal alerts answer 2, then 1, then their default button.
        // Only the third is marked unanswered.
        if (answers_.empty()) {
            rec.answered = false;
        } else {
            rec.answer = answers_.front();
            answers_.pop_front();
        }
    }
    alerts_.push_back(rec);
    return rec.answer;
}

std::size_t AlertRecorder::UnansweredCount() const {
    return static_cast<std::size_t>(
        std::count_if(alerts_.begin(), alerts_.end(), [](const AlertRecord& a) { return !a.answered; }));
}

int16_t CAlert::ErrorAlert(const PMString& message) { return ShowOnHost(AlertRecord::Kind::kError, message, {}, 1); }

int16_t CAlert::WarningAlert(const PMString& message) {
    return ShowOnHost(AlertRecord::Kind::kWarning, message, {}, 1);
}

int16_t CAlert::InformationAlert(const PMString& message) {
    return ShowOnHost(AlertRecord::Kind::kInformation, message, {}, 1);
}

int16_t CAlert::ModalAlert(const PMString& message, const PMString& button1, const PMString& button2,
                           const PMString& button3, int16_t defaultButton, int16_t) {
    return ShowOnHost(AlertRecord::Kind::kModal, message, {button1, button2, button3}, defaultButton);
}

void CAlert::SetShowAlerts(bool show) {
    if (Host* host = Host::Current()) host->Alerts().SetShowAlerts(show);
}

bool CAlert::GetShowAlerts() {
    Host* host = Host::Current();
    return host != nullptr && host->Alerts().ShowAlerts();
}

bool CAlert::GetIsAlertShown() { return false; }
