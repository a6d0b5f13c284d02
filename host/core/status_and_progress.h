// IStatusAndProgress: the application's status area and its progress bookkeeping (interface
// 381 on the application), and the recorder that stands in for the status area.
//
// The host shows nothing: each text sent to the status area is recorded, translated, with the
// operation that sent it (8 for the status text, 18 for the second text). The count of
// progress bars the host has active is what a test set (0 at start), and the 16-bit setting
// is kept as written (0 at start).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/pm_unknown.h"
#include "host/core/pm_string.h"

class IStatusAndProgress : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTATUSANDPROGRESS;

    // Operation 8: the status text (level, and an index that -1 leaves to the host).
    virtual void SetStatusText(const PMString& text, int32_t level, int32_t index) = 0;
    // Operation 11: how many progress bars the host has active.
    virtual int32_t CountActiveProgressBars() const = 0;
    // Operation 15 writes and operation 16 reads a 16-bit setting of the application.
    virtual void SetApplicationSetting(int16_t value) = 0;
    virtual int16_t GetApplicationSetting() const = 0;
    // Operation 18: the second text of the status area.
    virtual void SetSecondStatusText(const PMString& text, int32_t level, int32_t index) = 0;

protected:
    ~IStatusAndProgress() = default;
};

struct StatusTextRecord {
    int32_t operation;  // 8 or 18
    std::string text;   // UTF-8, translated
};

class StatusRecorder {
public:
    const std::vector<StatusTextRecord>& Texts() const { return texts_; }
    // The texts one operation sent, in order.
    std::vector<std::string> TextsOf(int32_t operation) const;
    void Clear() { texts_.clear(); }
    void Add(int32_t operation, const PMString& text);

    int32_t ActiveProgressBars() const { return activeBars_; }
    void SetActiveProgressBars(int32_t count) { activeBars_ = count; }
    int16_t ApplicationSetting() const { return setting_; }
    void SetApplicationSetting(int16_t value) { setting_ = value; }

private:
    std::vector<StatusTextRecord> texts_;
    int32_t activeBars_ = 0;
    int16_t setting_ = 0;
};
