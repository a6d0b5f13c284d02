// ScriptRequest's parameter lookup.
#include "host/script/script_request.h"

#include "host/core/host_ids.h"

ErrorCode ScriptRequest::ExtractRequestData(ScriptID id, ScriptData* value) const {
    const auto it = parameters_.find(id);
    if (it == parameters_.end()) {
        // Clearing keeps a caller that reuses one ScriptData from taking an earlier parameter's
        // value for this one.
        value->Clear();
        return kScriptMissingValueError;
    }
    *value = it->second;
    return kSuccess;
}
