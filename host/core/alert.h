// Alerts: CAlert, as plug-ins call it, and the recorder that stands in for the screen.
//
// The host shows nothing: each alert shown is recorded with its texts translated. An alert
// with one button answers 1 at once. A modal alert takes its answer (the number of the
// button, from 1) from the queue a test fills; with the queue empty it answers its default
// button and is counted as unanswered, which HostFixture reports as a test failure. While
// alerts are switched off (SetShowAlerts(false)) nothing is recorded and every alert
// answers its default button.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/core/pm_string.h"

class CAlert {
public:
    static int16_t ErrorAlert(const PMString& message);
    static int16_t WarningAlert(const PMString& message);
    static int16_t InformationAlert(const PMString& message);
    // Up to three buttons (empty ones are left out); answers the button chosen, from 1.
    static int16_t ModalAlert(const PMString& message, const PMString& button1, const PMString& button2,
                              const PMString& button3, int16_t defaultButton, int16_t iconID);
    static void SetShowAlerts(bool show);
    static bool GetShowAlerts();
    // An alert is being shown (never, in the headless host, outside the recording of one).
    static bool GetIsAlertShown();
};

struct AlertRecord {
    enum class Kind { kError, kWarning, kInformation, kModal };
    Kind kind;
    std::string message;               // UTF-8, translated
    std::vector<std::string> buttons;  // modal alerts only
    int16_t answer;
    bool answered;                     // false: no queued answer was there
};

class AlertRecorder {
public:
    const std::vector<AlertRecord>& Alerts() const { return alerts_; }
    void Clear() { alerts_.clear(); }
    void QueueAnswer(int16_t button) { answers_.push_back(button); }
    std::size_t UnansweredCount() const;
    bool ShowAlerts() const { return show_; }
    void SetShowAlerts(bool show) { show_ = show; }

    int16_t Show(AlertRecord::Kind kind, const PMString& message, const std::vector<PMString>& buttons,
                 int16_t defaultButton);

private:
    std::vector<AlertRecord> alerts_;
    std::deque<int16_t> answers_;
    bool show_ = true;
};
