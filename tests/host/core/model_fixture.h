// A HostFixture with the model test plug-in and short ways to drive it.
#pragma once

#include <string>
#include <vector>

#include "host/core/command_data.h"
#include "host/testing/host_fixture.h"
#include "tests/plugins/model_plugin/model_plugin_interfaces.h"

// Builds commands for test items, runs the one that makes an item, and reads items and the log
// back through their interfaces. A test usually loads the plug-in first, makes an item, processes
// a command that changes it and then compares what the readers return. The readers give a marker
// value when an interface is missing, so the test's own comparison fails.
class ModelFixture : public HostFixture {
protected:
    static std::filesystem::path ModelPluginPath() {
        // The suffix joins the folder's name, which gives a sibling of the test plug-in folder,
        // not a folder inside it.
        return std::filesystem::path(std::string(VC_TEST_PLUGIN_DIR "-model")) / "ModelTestPlugin.so";
    }

    void LoadModel() {
        const PluginRecord& rec = LoadPlugin(ModelPluginPath());
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_EQ(rec.state, PluginState::kLoaded) << rec.error;
    }

    // A command that sets value and text of the items (or appends the value to their lists).
    static InterfacePtr<ICommand> SetDataCmd(const UIDList& items, int32_t value, const char* text = "",
                                             bool append = false) {
        // The command comes back unprocessed. The data interfaces belong to the same command
        // object, so the values travel with it.
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTestDataCmdBoss));
        InterfacePtr<ITestData> data(cmd, ITestData::kIID);
        InterfacePtr<IBoolData> appendData(cmd, IBoolData::kIID);
        data->SetValue(value);
        data->SetText(PMString(text));
        appendData->Set(append);
        cmd->SetItemList(items);
        return cmd;
    }
    static InterfacePtr<ICommand> SetDataCmd(const UIDRef& item, int32_t value, const char* text = "") {
        return SetDataCmd(UIDList(item), value, text);
    }
    static InterfacePtr<ICommand> AppendCmd(const UIDRef& item, int32_t value) {
        return SetDataCmd(UIDList(item), value, "", true);
    }

    // Makes a test item in the document through the command; the null ref when it fails.
    UIDRef NewItem(IDataBase* doc) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewTestItemCmdBoss));
        cmd->SetItemList(UIDList(UIDRef(doc, doc->GetRootUID())));
        if (ProcessCommand(cmd) != kSuccess) return UIDRef();
        // The item list serves both ways: the document's root goes in, and after a successful run
        // its first entry is taken as the new item.
        return cmd->GetItemList()->GetRef(0);
    }

    static int32_t ValueOf(const UIDRef& item) {
        InterfacePtr<ITestData> data(item, ITestData::kIID);
        // Tests should not use -999 as a real value, since it means the item has no such
        // interface.
        return data ? data->GetValue() : -999;
    }
    static std::string TextOf(const UIDRef& item) {
        InterfacePtr<ITestData> data(item, ITestData::kIID);
        return data ? data->GetText().GetUTF8String() : "(none)";
    }
    static std::vector<int32_t> ListOf(const UIDRef& item) {
        InterfacePtr<ITestData> data(item, ITestData::kIID);
        // One marker entry tells a missing interface from a list that is empty.
        return data ? data->GetList() : std::vector<int32_t>{-999};
    }

    static InterfacePtr<ITestObserverControl> NewObserver() {
        return InterfacePtr<ITestObserverControl>(
            static_cast<ITestObserverControl*>(CreateObject(kTestObserverBoss, ITestObserverControl::kIID)));
    }

    static std::vector<std::string> Log() {
        InterfacePtr<ITestLog> log(static_cast<ITestLog*>(UtilsBoss::QueryUtils(ITestLog::kIID)));
        // Not an empty list, so a test that expects silence fails when there is no log at all.
        return log ? log->Entries() : std::vector<std::string>{"(no log)"};
    }
    static void ClearLog() {
        InterfacePtr<ITestLog> log(static_cast<ITestLog*>(UtilsBoss::QueryUtils(ITestLog::kIID)));
        if (log) log->Clear();
    }
};
