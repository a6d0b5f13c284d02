// The ScriptManager (IScriptManager on the utils boss): the script dictionary of the loaded
// plug-ins and the routing of gets, sets and calls to their providers.
//
// The dictionary is the host's own entries (HostScriptDictionary) followed by every loaded
// plug-in's PluginResources::scriptDictionary, built anew whenever the set of loaded plug-ins
// has changed since (a plug-in that loads or unloads). A request goes to the provider class of the first entry for its property or method
// on the target's object class or on one of that class's parents. The provider object is made
// for the request and released after it, so nothing of a plug-in is held between requests.
//
// After a request the host's global error is clear again: a failed command's code is the
// request's outcome, not a state that refuses the next command.
#pragma once

#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/script_dictionary.h"
#include "host/script/script_data.h"
#include "host/script/script_request.h"

class IScriptManager : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISCRIPTMANAGER;

    // The host's entries, then the merged dictionary of the loaded plug-ins, in load order.
    virtual const ScriptDictionary& GetDictionary() = 0;
    // The parents of an object class, nearest first, ending at a host class (the class itself
    // not included); empty for a host class or an unknown one.
    virtual std::vector<ScriptID> GetParents(ScriptID objectClass) = 0;

    // Runs a get or set (one target) or a call (one or more targets): checks that each target
    // exists (kScriptObjectNotFoundError), finds the entry (kScriptPropertyNotFoundError,
    // kScriptMethodNotFoundError), refuses a set of a read-only property
    // (kScriptReadOnlyError), a set without a value or a call without a required parameter
    // (kScriptMissingValueError), then asks the provider. The outcome is returned and set on
    // the request, with a text of its own when the provider gave none.
    [[nodiscard]] virtual ErrorCode Run(ScriptRequest* request, const std::vector<ScriptObject>& targets) = 0;
};

// The host's own dictionary entries (text's "contents"), listed before the plug-ins'.
ScriptDictionary HostScriptDictionary();

// The script manager of the running host; null when none runs. No reference added.
IScriptManager* GetScriptManager();

// Whether the object a ScriptObject names exists: an open document, a page item, spread or
// page of it, a story with the range inside it, a table with the area inside its grid, a
// preferences object of a class the dictionary knows. kSuccess or kScriptObjectNotFoundError.
[[nodiscard]] ErrorCode CheckScriptObject(const ScriptObject& object);

// The first page item of a document (spreads in order, each item before its members) whose
// name, or whose label, is the text given; kScriptObjectNotFoundError when none is.
[[nodiscard]] ErrorCode FindPageItemByName(IDataBase* db, const PMString& name, ScriptObject* object);
[[nodiscard]] ErrorCode FindPageItemByLabel(IDataBase* db, const PMString& label, ScriptObject* object);
