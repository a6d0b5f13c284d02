// The plug-in's error-string service and the per-thread log text it hands out.
//
// An operation that ran a log session returns kLogTopMessageError when the log has something
// to report and leaves the log text here, for the calling thread only. The text stays until
// the thread stores another one, stores an empty one, or asks for the text of another code.
#pragma once

#include <cstddef>

#include "host/core/error_utils.h"

// Stores the calling thread's log text: kSuccess (and the text cleared) for an empty text,
// else kLogTopMessageError, also when the text could not be kept.
ErrorCode SetLogErrorText(const char16_t* text, std::size_t length);

class ErrorStringService final : public CErrorStringService {
public:
    explicit ErrorStringService(IPMUnknown* boss);

    // kLogTopMessageError: the thread's log text. Any other code first clears it; then the
    // framework's text of a framework error code, else the plug-in's table's.
    PMString GetUserErrorString(ErrorCode code, int32_t context = 0) override;
};
