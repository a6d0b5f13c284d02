// The autoflow preferences: one record on the session's workspace (what a new document starts
// with) and one on every document's workspace (what autoflow obeys), changed only through
// SetAutoFlowPrefsCmd.
//
// Stream of the persistent record, in field order: newDocumentFrames (bool), autoFlowMode
// (int16, 0-3), option3 (int16), followChanges, option5, option6 (bools).
#pragma once

#include <cstdint>

#include "host/core/object_model.h"
#include "textflow/plugin/ombrex_ids.h"

// Where autoflow adds pages.
enum AutoFlowMode : int16_t {
    kAutoFlowOff = 0,
    kAutoFlowAfterPage = 1,       // after the page of the story's last frame
    kAutoFlowEndOfSection = 2,    // at the end of that page's section
    kAutoFlowEndOfDocument = 3,
};

// Operation numbers ("op N") count the slots after IPMUnknown's three.
class IAutoFlowPrefsData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kAutoFlowPrefsIID;
    // op 1: all six fields from another record's getters, so fields 4 and 5 become true.
    virtual void CopyFrom(const IAutoFlowPrefsData* other) = 0;
    virtual void SetNewDocumentFrames(int16_t value) = 0;   // op 2
    virtual uint16_t GetNewDocumentFrames() const = 0;      // op 3
    virtual void SetAutoFlowMode(int16_t mode) = 0;         // op 4
    virtual int16_t GetAutoFlowMode() const = 0;            // op 5
    virtual void SetOption3(int16_t value) = 0;             // op 6
    virtual int16_t GetOption3() const = 0;                 // op 7
    virtual void SetFollowChanges(int16_t value) = 0;       // op 8
    // op 9: true whatever the field holds.
    virtual uint16_t GetFollowChanges() const = 0;
    virtual void SetOption5(int16_t value) = 0;             // op 10
    // op 11: true whatever the field holds.
    virtual uint16_t GetOption5() const = 0;
    virtual void SetOption6(int16_t value) = 0;             // op 12
    virtual uint16_t GetOption6() const = 0;                // op 13
};
