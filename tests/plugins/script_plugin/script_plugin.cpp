// The script test plug-in: a script dictionary with a preferences object (an int16 and an
// enumeration on the session workspace's preferences, which documents lack), a page-item
// property (the item's name), a method on page items (names the page items each target stands
// for, with a required prefix), a read-only property of text objects (the range's length) and
// of cells objects (the number of cells), served by two providers.
#include <string>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/host_ids.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_stream.h"
#include "host/layout/page_item_data.h"
#include "host/script/script_provider.h"
#include "host/script/script_utils.h"
#include "tests/plugins/script_plugin/script_plugin_ids.h"

namespace {

class TestScriptPrefs : public CPMUnknown<ITestScriptPrefs> {
public:
    explicit TestScriptPrefs(IPMUnknown* boss) : CPMUnknown(boss) {}
    int16_t GetValue() const override { return value_; }
    int16_t GetMode() const override { return mode_; }
    void Set(int16_t value, int16_t mode) override {
        value_ = value;
        mode_ = mode;
    }

protected:
    int16_t value_ = 0;
    int16_t mode_ = 0;
};

class PersistTestScriptPrefs final : public TestScriptPrefs {
public:
    explicit PersistTestScriptPrefs(IPMUnknown* boss) : TestScriptPrefs(boss) {}
    void Set(int16_t value, int16_t mode) override {
        PreDirty(ImplementationID(0x7E700));
        TestScriptPrefs::Set(value, mode);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        stream->XferInt16(value_);
        stream->XferInt16(mode_);
    }
};

// Sets the preferences of its first item from its own.
class SetTestScriptPrefsCmd final : public Command {
public:
    explicit SetTestScriptPrefsCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<ITestScriptPrefs> data(this, ITestScriptPrefs::kIID);
        const UIDList* items = GetItemList();
        InterfacePtr<ITestScriptPrefs> target(items->empty() ? nullptr : items->GetDataBase(),
                                              items->empty() ? kInvalidUID : (*items)[0], ITestScriptPrefs::kIID);
        if (!data || !target) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        target->Set(data->GetValue(), data->GetMode());
    }
    PMString* CreateName() override { return new PMString("Set Test Preferences"); }
};

InterfacePtr<IScriptErrorUtils> ErrorUtilities() { return InterfacePtr<IScriptErrorUtils>(UtilsBoss::QueryUtils<IScriptErrorUtils>()); }

class TestPrefsScriptProvider final : public PrefsScriptProvider {
public:
    explicit TestPrefsScriptProvider(IPMUnknown* boss) : PrefsScriptProvider(boss) {
        DefinePreference(kTestPrefsObject, kTestPrefsProperty, kScriptPreferencesElement);
    }

    ErrorCode AccessProperty(ScriptID property, ScriptRequest* request, const ScriptObject& target) override {
        if (property != kTestValueProperty && property != kTestModeProperty)
            return PrefsScriptProvider::AccessProperty(property, request, target);
        InterfacePtr<ITestScriptPrefs> prefs(
            static_cast<ITestScriptPrefs*>(QueryPreferences(request, target, ITestScriptPrefs::kIID)));
        if (!prefs) return kFailure;
        if (request->IsPropertyGet()) {
            ScriptData value;
            if (property == kTestValueProperty) value.SetInt16(prefs->GetValue());
            else value.SetEnumeration(prefs->GetMode() == 0 ? kTestModeFirst : kTestModeSecond);
            request->AppendReturnData(target, property, value);
            return kSuccess;
        }
        ScriptData value;
        if (request->ExtractRequestData(property, &value) != kSuccess)
            return ErrorUtilities()->SetMissingValueError(request, property);
        int16_t number = prefs->GetValue();
        int16_t mode = prefs->GetMode();
        if (property == kTestValueProperty) {
            const ErrorCode got = value.GetInt16(&number);
            if (got == kScriptInvalidValueError) return ErrorUtilities()->SetInvalidValueError(request, property, -1);
            if (got != kSuccess) return ErrorUtilities()->SetWrongTypeError(request, property, kScriptWrongTypeError);
        } else {
            ScriptID code;
            if (value.GetEnumeration(&code) != kSuccess)
                return ErrorUtilities()->SetWrongTypeError(request, property, kScriptWrongTypeError);
            if (code != kTestModeFirst && code != kTestModeSecond)
                return ErrorUtilities()->SetInvalidValueError(request, property, -1);
            mode = code == kTestModeFirst ? 0 : 1;
        }
        if (number == prefs->GetValue() && mode == prefs->GetMode()) return kSuccess;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTestScriptPrefsCmdBoss));
        InterfacePtr<ITestScriptPrefs> data(cmd, ITestScriptPrefs::kIID);
        if (!cmd || !data) return kFailure;
        data->Set(number, mode);
        cmd->SetItemList(UIDList(GetUIDRef(prefs)));
        return CmdUtils::ProcessCommand(cmd);
    }
};

ErrorCode RenameItems(const UIDList& items, const PMString& prefix) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPageItemNameCmdBoss));
        InterfacePtr<IStringData> name(cmd, IStringData::kIID);
        if (!cmd || !name) return kFailure;
        PMString text = prefix;
        text.Append(PMString(std::string_view(std::to_string(i + 1))).View());
        name->Set(text);
        cmd->SetItemList(UIDList(items.GetRef(i)));
        const ErrorCode result = CmdUtils::ProcessCommand(cmd);
        if (result != kSuccess) return result;
    }
    return kSuccess;
}

class TestItemScriptProvider final : public CScriptProvider {
public:
    explicit TestItemScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}

    ErrorCode AccessProperty(ScriptID property, ScriptRequest* request, const ScriptObject& target) override {
        ScriptData value;
        if (property == kTestLengthProperty) {
            value.SetInt32(target.end - target.start);
        } else if (property == kTestCellsProperty) {
            value.SetInt32((target.area.bottom - target.area.top) * (target.area.right - target.area.left));
        } else if (property == kTestNameProperty) {
            const UIDRef item(target.db, target.uid);
            InterfacePtr<IPageItemName> name(item, IPageItemName::kIID);
            if (!name) return kFailure;
            if (request->IsPropertyPut()) {
                if (request->ExtractRequestData(property, &value) != kSuccess)
                    return ErrorUtilities()->SetMissingValueError(request, property);
                PMString text;
                if (value.GetPMString(&text) != kSuccess)
                    return ErrorUtilities()->SetWrongTypeError(request, property, kScriptWrongTypeError);
                InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPageItemNameCmdBoss));
                InterfacePtr<IStringData> data(cmd, IStringData::kIID);
                if (!cmd || !data) return kFailure;
                data->Set(text);
                cmd->SetItemList(UIDList(item));
                return CmdUtils::ProcessCommand(cmd);
            }
            value.SetPMString(name->GetName());
        } else {
            return CScriptProvider::AccessProperty(property, request, target);
        }
        request->AppendReturnData(target, property, value);
        return kSuccess;
    }

    // "tsrn": names the page items each target stands for "<prefix>1", "<prefix>2" ... and
    // returns how many it named. "tsfa" n makes target n fail with the invalid-value error; the
    // others are named unless the request stops at the first error.
    ErrorCode HandleMethodOnObjects(ScriptID method, ScriptRequest* request,
                                    const std::vector<ScriptObject>& targets) override {
        if (method != kTestRenameMethod) return CScriptProvider::HandleMethodOnObjects(method, request, targets);
        ScriptData value;
        PMString prefix;
        if (request->ExtractRequestData(kTestPrefixParameter, &value) != kSuccess)
            return ErrorUtilities()->SetMissingValueError(request, kTestPrefixParameter);
        if (value.GetPMString(&prefix) != kSuccess)
            return ErrorUtilities()->SetWrongTypeError(request, kTestPrefixParameter, kScriptWrongTypeError);
        int32_t failing = -1;
        if (request->ExtractRequestData(kTestFailParameter, &value) == kSuccess && value.GetInt32(&failing) != kSuccess)
            return ErrorUtilities()->SetWrongTypeError(request, kTestFailParameter, kScriptWrongTypeError);
        InterfacePtr<IPageItemScriptUtils> collect(UtilsBoss::QueryUtils<IPageItemScriptUtils>());
        int32_t named = 0;
        ErrorCode outcome = kSuccess;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (static_cast<int32_t>(i) == failing) {
                outcome = ErrorUtilities()->SetInvalidValueError(request, kTestFailParameter, -1);
                if (request->StopAtFirstError()) break;
                continue;
            }
            UIDList items(targets[i].db);
            ErrorCode result = collect->CollectPageItems(targets[i], &items);
            if (result == kSuccess) result = RenameItems(items, prefix);
            if (result != kSuccess) return result;
            named += static_cast<int32_t>(items.size());
        }
        value.SetInt32(named);
        request->AppendReturnData(targets.front(), method, value);
        return outcome;
    }
};

const PluginResources& Resources() {
    static const PluginResources resources = [] {
        PluginResources r;
        r.id = kScriptTestPluginID;
        r.name = "ScriptTestPlugin";
        r.version = "1.0.0";
        r.classes = {
            ClassDefinition{kTestItemScriptProviderBoss, kInvalidClass,
                            {{IScriptProvider::kIID, ImplementationID(0x7E702)}}, "kTestItemScriptProviderBoss"},
            ClassDefinition{kTestPrefsScriptProviderBoss, kInvalidClass,
                            {{IScriptProvider::kIID, ImplementationID(0x7E703)}}, "kTestPrefsScriptProviderBoss"},
            COMMAND_CLASS(kSetTestScriptPrefsCmdBoss, ImplementationID(0x7E704),
                          {ITestScriptPrefs::kIID, ImplementationID(0x7E701)}),
        };
        r.addIns = {AddInDefinition{kWorkspaceBoss, {{ITestScriptPrefs::kIID, ImplementationID(0x7E700)}}}};
        ScriptDictionary& d = r.scriptDictionary;
        d.objectClasses = {{kTestPrefsObject, "test preferences", kScriptPreferencesClass}};
        d.properties = {
            {kScriptApplicationClass, kTestPrefsProperty, "test preferences", ScriptDataType::kObject, true,
             kTestPrefsScriptProviderBoss},
            {kScriptDocumentClass, kTestPrefsProperty, "test preferences", ScriptDataType::kObject, true,
             kTestPrefsScriptProviderBoss},
            {kTestPrefsObject, kTestValueProperty, "test value", ScriptDataType::kInt16, false, kTestPrefsScriptProviderBoss},
            {kTestPrefsObject, kTestModeProperty, "test mode", ScriptDataType::kEnumeration, false,
             kTestPrefsScriptProviderBoss},
            {kScriptPageItemClass, kTestNameProperty, "test name", ScriptDataType::kString, false,
             kTestItemScriptProviderBoss},
            {kScriptTextClass, kTestLengthProperty, "test length", ScriptDataType::kInt32, true, kTestItemScriptProviderBoss},
            {kScriptCellsClass, kTestCellsProperty, "test cells", ScriptDataType::kInt32, true, kTestItemScriptProviderBoss},
        };
        d.methods = {{kScriptPageItemClass,
                      kTestRenameMethod,
                      "test rename",
                      {{kTestPrefixParameter, "prefix", ScriptDataType::kString, false},
                       {kTestFailParameter, "failing target", ScriptDataType::kInt32, true}},
                      kTestItemScriptProviderBoss}};
        d.enumerations = {{"tsmd"_4cc, "test mode", {{kTestModeFirst, "first"}, {kTestModeSecond, "second"}}}};
        return r;
    }();
    return resources;
}

PlugIn gPlugIn(&Resources);

}  // namespace

REGISTER_PERSIST_IMPLEMENTATION(PersistTestScriptPrefs, 0x7E700)
REGISTER_IMPLEMENTATION(TestScriptPrefs, 0x7E701)
REGISTER_IMPLEMENTATION(TestItemScriptProvider, 0x7E702)
REGISTER_IMPLEMENTATION(TestPrefsScriptProvider, 0x7E703)
REGISTER_IMPLEMENTATION(SetTestScriptPrefsCmd, 0x7E704)

PLUGIN_EXPORT IPlugIn* GetPlugIn() { return &gPlugIn; }
