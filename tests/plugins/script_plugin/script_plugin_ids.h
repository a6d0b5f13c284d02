// IDs and the preferences interface of the script test plug-in.
#pragma once

#include <cstdint>

#include "host/core/ids.h"
#include "host/core/object_model.h"

inline constexpr PluginID kScriptTestPluginID{0x7E701};

inline constexpr ClassID kTestItemScriptProviderBoss{0x7E700};
inline constexpr ClassID kTestPrefsScriptProviderBoss{0x7E701};
inline constexpr ClassID kSetTestScriptPrefsCmdBoss{0x7E702};

inline constexpr PMIID kIID_ITESTSCRIPTPREFS{0x7E700};  // on the session workspace only

// Script IDs.
inline constexpr ScriptID kTestPrefsObject = "Tspf"_4cc;    // the preferences object
inline constexpr ScriptID kTestPrefsProperty = "tspf"_4cc;  // of the application and documents
inline constexpr ScriptID kTestValueProperty = "tsvl"_4cc;  // int16 of the preferences
inline constexpr ScriptID kTestModeProperty = "tsmd"_4cc;   // enumeration of the preferences
inline constexpr ScriptID kTestModeFirst = "tsaa"_4cc;
inline constexpr ScriptID kTestModeSecond = "tsbb"_4cc;
inline constexpr ScriptID kTestNameProperty = "tsnm"_4cc;    // a page item's name
inline constexpr ScriptID kTestLengthProperty = "tsln"_4cc;  // a text object's length, read only
inline constexpr ScriptID kTestCellsProperty = "tscl"_4cc;   // the number of cells of a cells object
inline constexpr ScriptID kTestRenameMethod = "tsrn"_4cc;    // names the items of its targets
inline constexpr ScriptID kTestPrefixParameter = "tspx"_4cc; // the names' prefix, required
inline constexpr ScriptID kTestFailParameter = "tsfa"_4cc;   // optional: the index of a target that fails

// Stream: value (16), mode (16).
class ITestScriptPrefs : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITESTSCRIPTPREFS;
    virtual int16_t GetValue() const = 0;
    virtual int16_t GetMode() const = 0;
    virtual void Set(int16_t value, int16_t mode) = 0;
};
