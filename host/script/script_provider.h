// Script providers: IScriptProvider, the interface a plug-in's provider class carries, its base
// CScriptProvider, and PrefsScriptProvider, the base of providers that define a preferences
// object.
//
// The ScriptManager (script_manager.h) makes the provider object that the dictionary names for a
// property or method, hands it the request and releases it again, so a provider keeps no state
// between calls. A provider returns kSuccess, a code of its own, or the code that the host's
// script error utility (IScriptErrorUtils) set on the request.
#pragma once

#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/script/script_data.h"
#include "host/script/script_request.h"

class IScriptProvider : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISCRIPTPROVIDER;
    // A get or set (request->GetAccess()) of a property of one object.
    [[nodiscard]] virtual ErrorCode AccessProperty(ScriptID property, ScriptRequest* request,
                                                   const ScriptObject& target) = 0;
    // A method called on one or more objects at once.
    [[nodiscard]] virtual ErrorCode HandleMethodOnObjects(ScriptID method, ScriptRequest* request,
                                                          const std::vector<ScriptObject>& targets) = 0;
};

// The base: every property and method not handled is unknown to the provider.
class CScriptProvider : public CPMUnknown<IScriptProvider> {
public:
    explicit CScriptProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    ErrorCode AccessProperty(ScriptID property, ScriptRequest* request, const ScriptObject& target) override;
    ErrorCode HandleMethodOnObjects(ScriptID method, ScriptRequest* request,
                                    const std::vector<ScriptObject>& targets) override;
};

// The base of a provider that defines preferences objects: DefinePreference (in the provider's
// constructor) names the object, the property of the application and of documents that yields
// it, and the host's preferences element (kScriptPreferencesElement). A get of that property
// answers the preferences object of the addressed application or document; it cannot be set.
class PrefsScriptProvider : public CScriptProvider {
public:
    explicit PrefsScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}
    ErrorCode AccessProperty(ScriptID property, ScriptRequest* request, const ScriptObject& target) override;

    // The preferences a preferences object addresses, under an interface: the session
    // workspace's for the application's object, the document workspace's for a document's
    // (IScriptUtils op 18). Null when the workspace lacks the interface. Reference added.
    static IPMUnknown* QueryPreferences(ScriptRequest* request, const ScriptObject& prefs, PMIID iid);

protected:
    void DefinePreference(ScriptID object, ScriptID property, int32_t element);

private:
    struct Preference {
        ScriptID object;
        ScriptID property;
        int32_t element;
    };
    std::vector<Preference> preferences_;
};
