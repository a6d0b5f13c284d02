// Recording hyperlink facades, one per layout (21.0, 21.1, 21.2): each method records its host
// position and its arguments and answers a set result (its position unless set); the object
// counts QueryInterface, AddRef and Release. Install one in place of the utils boss's facade
// with Install (Host::SetUtilsStandIn); it stays installed while it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/object_model.h"

class IPMUnknown;

// One call: the host position and the arguments written out ("uid 5", "[3,4]", "(0,0,0,0)",
// numbers as they are, pointers as hex).
struct RecordedFacadeCall {
    int32_t position = 0;
    std::string arguments;
};

class HyperlinkFacadeRecorder {
public:
    virtual ~HyperlinkFacadeRecorder();

    // A recorder of a layout (0, 1 or 2).
    static std::unique_ptr<HyperlinkFacadeRecorder> Make(int32_t layout);

    // Puts this recorder on the running host's utils boss for the facade's IID.
    void Install();

    const std::vector<RecordedFacadeCall>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    // The answer of every method from now on; -1 goes back to answering the position.
    void SetResult(int32_t result) { result_ = result; }

    int32_t Queries() const { return queries_; }
    int32_t AddRefs() const { return addRefs_; }
    int32_t Releases() const { return releases_; }
    // References handed out and not yet given back.
    int32_t Held() const { return queries_ + addRefs_ - releases_; }

    // The recorder as the layout's interface.
    virtual IPMUnknown* AsUnknown() = 0;

protected:
    int32_t Record(int32_t position, std::string arguments);
    void CountQuery() const { ++queries_; }
    void CountAddRef() const { ++addRefs_; }
    void CountRelease() const { ++releases_; }

private:
    std::vector<RecordedFacadeCall> calls_;
    int32_t result_ = -1;
    mutable int32_t queries_ = 0;
    mutable int32_t addRefs_ = 0;
    mutable int32_t releases_ = 0;
    bool installed_ = false;
};
