// ScriptRequest: one get, set or call as a provider sees it.
//
// A request carries what it is (a property get or set, or a method call, and the property's or
// method's ID), its parameters by ScriptID (the direct parameter is "----"; the value of a set
// is the parameter under the property's own ID), the return data the providers append, and the
// error code and text of its outcome. A request whose stop-at-first-error switch is on asks a
// provider that works through several objects to stop at the first that fails.
#pragma once

#include <map>
#include <vector>

#include "host/core/ids.h"
#include "host/core/pm_string.h"
#include "host/script/script_data.h"

enum class ScriptAccess : int32_t { kGet, kSet, kCall };

// Flags of a request's context (ScriptRequest::GetContext), which the script utilities
// (IScriptUtils ops 11 and 14) answer from.
inline constexpr int32_t kScriptContextKeepExisting = 1;
inline constexpr int32_t kScriptContextLeaveEmpty = 2;

struct ScriptReturnData {
    ScriptObject target;
    ScriptID id;
    ScriptData value;
};

class ScriptRequest {
public:
    ScriptRequest(ScriptAccess access, ScriptID id) : access_(access), id_(id) {}

    ScriptAccess GetAccess() const { return access_; }
    ScriptID GetID() const { return id_; }
    bool IsPropertyGet() const { return access_ == ScriptAccess::kGet; }
    bool IsPropertyPut() const { return access_ == ScriptAccess::kSet; }

    void SetParameter(ScriptID id, const ScriptData& value) { parameters_[id] = value; }
    bool HasParameter(ScriptID id) const { return parameters_.count(id) != 0; }
    // The value of a parameter; kScriptMissingValueError (value cleared) when there is none.
    [[nodiscard]] ErrorCode ExtractRequestData(ScriptID id, ScriptData* value) const;
    const std::map<ScriptID, ScriptData>& Parameters() const { return parameters_; }

    void AppendReturnData(const ScriptObject& target, ScriptID id, const ScriptData& value) {
        returns_.push_back(ScriptReturnData{target, id, value});
    }
    const std::vector<ScriptReturnData>& GetReturnData() const { return returns_; }

    // The outcome: an error code and, when the code's own text is not enough, a text of the
    // request's own (empty: the code's text).
    void SetError(ErrorCode code, const PMString& text = PMString()) {
        error_ = code;
        errorText_ = text;
    }
    ErrorCode GetErrorCode() const { return error_; }
    const PMString& GetErrorText() const { return errorText_; }

    // Slot 25 of the host's request: 1 when a provider working through several objects stops
    // at the first that fails.
    bool StopAtFirstError() const { return stopAtFirstError_; }
    int32_t GetContext() const { return context_; }
    void SetContext(int32_t flags) { context_ = flags; }
    void SetStopAtFirstError(bool stop) { stopAtFirstError_ = stop; }

private:
    ScriptAccess access_;
    ScriptID id_;
    std::map<ScriptID, ScriptData> parameters_;
    std::vector<ScriptReturnData> returns_;
    ErrorCode error_ = kSuccess;
    PMString errorText_;
    bool stopAtFirstError_ = false;
    int32_t context_ = 0;
};
