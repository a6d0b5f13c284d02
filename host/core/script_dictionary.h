// The script dictionary entries a plug-in lists in its resources (PluginResources::scriptDictionary):
// object classes with their parents, properties, methods with typed parameters and
// enumerations, each property and method with the provider class that serves it.
//
// The host's own object classes (application, document, page item, text, cells and the
// preferences objects' class) are the kScript...Class IDs below; a plug-in's object class names
// one of them or another plug-in class as its parent, and its properties and methods reach the
// objects of every class derived from it. host/script's ScriptManager builds the dictionary of
// every loaded plug-in and routes gets, sets and calls to the providers named here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/ids.h"

// The type of a script value. The codes are the host's: 2 is the empty value that a script
// passes for "nothing" (not the absence of a value, which is kNoData).
enum class ScriptDataType : int32_t {
    kNoData = 0,
    kBoolean = 1,
    kEmpty = 2,
    kInt16 = 3,
    kInt32 = 4,
    kDouble = 5,
    kString = 6,
    kEnumeration = 7,
    kFile = 8,
    kList = 9,
    kObject = 10,
};

// The host's object classes.
inline constexpr ScriptID kScriptApplicationClass = "capp"_4cc;
inline constexpr ScriptID kScriptDocumentClass = "docu"_4cc;
inline constexpr ScriptID kScriptPageItemClass = "pitm"_4cc;
inline constexpr ScriptID kScriptTextClass = "ctxt"_4cc;
inline constexpr ScriptID kScriptCellsClass = "ccel"_4cc;
// The class every preferences object derives from (the host's script element 30474).
inline constexpr ScriptID kScriptPreferencesClass = "Pref"_4cc;
inline constexpr int32_t kScriptPreferencesElement = 30474;
// The host's own property of text: its contents (host/script/text_contents_script.cpp).
inline constexpr ScriptID kScriptContentsProperty = "pcnt"_4cc;
// The direct parameter of a method.
inline constexpr ScriptID kScriptDirectParameter = "----"_4cc;
// The host's enumeration of nothing.
inline constexpr ScriptID kScriptNothingEnum = "nada"_4cc;

struct ScriptObjectClassEntry {
    ScriptID id;
    std::string name;
    ScriptID parent;  // a host class or another plug-in class
};

struct ScriptPropertyEntry {
    ScriptID objectClass;
    ScriptID id;
    std::string name;
    ScriptDataType type = ScriptDataType::kNoData;
    bool readOnly = false;
    ClassID provider;  // a class with IScriptProvider
};

struct ScriptParameterEntry {
    ScriptID id;
    std::string name;
    ScriptDataType type = ScriptDataType::kNoData;
    bool optional = true;
};

struct ScriptMethodEntry {
    ScriptID objectClass;
    ScriptID id;
    std::string name;
    std::vector<ScriptParameterEntry> parameters;
    ClassID provider;
};

struct ScriptEnumeratorEntry {
    ScriptID id;
    std::string name;
};
struct ScriptEnumerationEntry {
    ScriptID id;
    std::string name;
    std::vector<ScriptEnumeratorEntry> values;
};

struct ScriptDictionary {
    std::vector<ScriptObjectClassEntry> objectClasses;
    std::vector<ScriptPropertyEntry> properties;
    std::vector<ScriptMethodEntry> methods;
    std::vector<ScriptEnumerationEntry> enumerations;
};
