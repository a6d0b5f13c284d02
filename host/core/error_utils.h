// The global error code (ErrorUtils) and error-string services.
//
// The global error code is what a command sets to fail (see cmd_utils.h for what the
// command machinery does with it). The host clears it at every idle pump, as it would
// between two user events.
//
// The text of an error code comes from the error-string service of the plug-in that owns the
// code's prefix: the code with its low byte cleared equals the plug-in ID with its low byte
// cleared (plug-in 0x43A01 owns the codes 0x43A00 to 0x43AFF). A service is a class with
// kErrorStringProviderImpl under IK2ServiceProvider::kIID and an IErrorStringService,
// usually a CErrorStringService over one of the plug-in's error-string tables.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"

class ErrorUtils {
public:
    static void PMSetGlobalErrorCode(ErrorCode code);
    static ErrorCode PMGetGlobalErrorCode();
    // The text of a code from its owner's error-string service; empty when no service owns
    // the code or the service has no text for it.
    static PMString PMGetErrorString(ErrorCode code);
};

class IErrorStringService : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IERRORSTRINGSERVICE;
    // The plug-in whose codes the service answers.
    virtual PluginID GetPluginID() const = 0;
    virtual bool HasUserErrorString(ErrorCode code) = 0;
    virtual PMString GetUserErrorString(ErrorCode code, int32_t context = 0) = 0;
};

// An error-string service over one error-string table of a plug-in's resources. The entry
// of a code is translated through the string tables (an entry may be a string key) and
// returned not translatable; a code without an entry gives an empty string.
class CErrorStringService : public CPMUnknown<IErrorStringService> {
public:
    CErrorStringService(IPMUnknown* boss, PluginID plugin, int32_t tableID)
        : CPMUnknown(boss), plugin_(plugin), tableID_(tableID) {}

    PluginID GetPluginID() const override { return plugin_; }
    bool HasUserErrorString(ErrorCode code) override;
    PMString GetUserErrorString(ErrorCode code, int32_t context = 0) override;

private:
    PluginID plugin_;
    int32_t tableID_;
};
