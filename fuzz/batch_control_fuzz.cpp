// Fuzz target: bytes as a control file in the batch folder, run by the batch task over a tiny
// snapshot. The first byte says whether a front document is open (bit 0); the rest is the
// control file. Whatever the bytes, the run ends, the control file is gone afterwards, and the
// snapshot is left as it was. Any breach aborts. Seeds: fuzz/corpus/batch_control.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "datalink/engine/batch/batch_control_task.h"
#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/host.h"
#include "host/core/idle_task.h"
#include "host/core/object_model.h"
#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/win/win_system.h"
#include "tests/support/descriptor_set.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

constexpr char kSnapshot[] = "SKU,Name\r\nA1,Anchor\r\nB2,Bolt\r\n";

[[noreturn]] void Breach(const char* what) {
    std::fprintf(stderr, "batch_control_fuzz: %s\n", what);
    std::abort();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Start {
    Start() {
        if (host->Plugins().LoadLinked(GetPlugIn()).state != PluginState::kLoaded) Breach("the plug-in");
        const WinSandbox& sandbox = set->Sandbox();
        SetProcessModuleFileName(sandbox.Win(u"app\\vhost.exe"));
        batch = sandbox.Posix("app/Vellacord/Batch");
        std::filesystem::create_directories(batch);
        snapshot = sandbox.Posix("data.txt");
        std::ofstream(snapshot, std::ios::binary) << kSnapshot;
        set->WriteDD("cat.txt", u"\tSKU[*]\tName");
        DataDescriptor* dd = nullptr;
        if (!set->Read(dd, u"cat.txt")) Breach("the descriptor");
        SetCurrentDD(dd, nullptr);
        task = static_cast<IIdleTask*>(CreateObject(kBatchControlTaskBoss, IIdleTask::kIID));
        if (task == nullptr) Breach("the task");
        task->InstallTask(kBatchControlInterval);
    }
    Host* host = new Host();
    DescriptorSet* set = new DescriptorSet();
    std::string batch;
    std::string snapshot;
    IIdleTask* task = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Start* start = new Start();
    if (size == 0) return 0;
    const bool withDocument = (data[0] & 1) != 0;
    const std::string control = start->batch + "/job.xbc";
    std::ofstream(control, std::ios::binary).write(reinterpret_cast<const char*>(data + 1),
                                                   static_cast<std::streamsize>(size - 1));
    IDataBase* db = withDocument ? start->host->GetSession().NewDocument(PMString("fuzz")) : nullptr;
    if (start->task->RunTask(0, nullptr) != kBatchControlInterval) Breach("the delay");
    if (std::filesystem::exists(control)) Breach("the control file was kept");
    if (ReadAll(start->snapshot) != kSnapshot) Breach("the snapshot changed");
    if (db != nullptr && start->host->GetSession().CloseDocument(db) != kSuccess) Breach("closing the document");
    return 0;
}
