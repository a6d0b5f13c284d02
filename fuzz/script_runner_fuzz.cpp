// Fuzz target: the script runner. Any bytes go as a request file through the runner against a
// small document (a spread of one page with two named and labelled frames and a group of them)
// with the script test plug-in linked in. Bytes that are no request file must be refused with
// an offset inside the input and run nothing; a request file must give one line per request
// run, stop at its first failure, leave the global error clear, and every change it made must
// undo: undoing every step restores the document's outline. Seeds: fuzz/corpus/script_runner.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/plugin.h"
#include "host/layout/document_dump.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_item_data.h"
#include "host/script/script_runner.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

UID NewItem(IDataBase* db, ClassID cls, UID parent) {
    const UID uid = db->NewUID(cls);
    if (!AttachChild(UIDRef(db, parent), uid)) __builtin_trap();
    return uid;
}

UID Frame(IDataBase* db, UID parent, const PMRect& bounds, const char* name, const char* label) {
    const UID uid = NewItem(db, kSplineItemBoss, parent);
    InterfacePtr<IPathGeometry> path(db, uid);
    InterfacePtr<IPageItemName> itemName(db, uid);
    InterfacePtr<ILabelData> itemLabel(db, uid);
    if (!path || !itemName || !itemLabel) __builtin_trap();
    path->SetPaths(RectanglePath(bounds));
    itemName->SetName(PMString(name));
    itemLabel->SetLabel(PMString(label));
    return uid;
}

// The document, made directly (outside commands, so nothing of it is on the undo list).
DataBase* MakeDocument(Host& host) {
    DataBase* db = host.GetSession().NewDocument(PMString("Fuzz"));
    InterfacePtr<ILayerList> layers(db, db->GetRootUID());
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
    const UID layer = db->NewUID(kDocumentLayerBoss);
    const UID spread = db->NewUID(kSpreadBoss);
    const UID pageLayer = db->NewUID(kSpreadLayerBoss);
    const UID itemLayer = db->NewUID(kSpreadLayerBoss);
    const UID page = db->NewUID(kPageBoss);
    InterfacePtr<ISpreadLayer> part(db, itemLayer);
    InterfacePtr<IGeometry> pageBounds(db, page);
    if (!layers || !spreads || !part || !pageBounds || !pageBounds->SetStoredBounds(PMRect(0, 0, 612, 792)))
        __builtin_trap();
    layers->InsertLayer(layer, -1);
    part->SetDocLayerUID(layer);
    AttachChild(UIDRef(db, spread), pageLayer);
    AttachChild(UIDRef(db, spread), itemLayer);
    AttachChild(UIDRef(db, pageLayer), page);
    spreads->InsertSpread(spread, -1);
    ArrangeSpreads(db);
    Frame(db, itemLayer, PMRect(10, 10, 110, 110), "Alpha", "first");
    const UID group = NewItem(db, kGroupItemBoss, itemLayer);
    Frame(db, group, PMRect(10, 200, 50, 240), "Beta", "second");
    Frame(db, group, PMRect(60, 200, 100, 240), "", "third");
    return db;
}

Host& TheHost() {
    static Host* host = [] {
        auto* h = new Host();
        if (h->Plugins().LoadLinked(GetPlugIn()).state != PluginState::kLoaded) __builtin_trap();
        h->Start();
        return h;
    }();
    return *host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Host& host = TheHost();
    DataBase* db = MakeDocument(host);
    const std::string before = DumpDocument(db);
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    ScriptRunner runner;
    ScriptInputError error;
    if (!runner.Parse(json, &error)) {
        if (error.offset > size || error.reason.empty()) __builtin_trap();
    } else {
        int saves = 0;
        const ScriptRunOutcome outcome = runner.Run(db, [&](IDataBase*) {
            ++saves;
            return kSuccess;
        });
        // One line per request run; only a failure stops early, and it is the last line.
        if (outcome.lines.size() > runner.RequestCount()) __builtin_trap();
        if (outcome.status == 0 && outcome.lines.size() != runner.RequestCount()) __builtin_trap();
        if (outcome.status == 1 && outcome.lines.back().find("] error ") == std::string::npos) __builtin_trap();
        if (ErrorUtils::PMGetGlobalErrorCode() != kSuccess) __builtin_trap();
        while (host.Commands().Undo(db) == kSuccess) {
        }
        if (DumpDocument(db) != before) __builtin_trap();
    }
    if (host.GetSession().CloseDocument(db) != kSuccess) __builtin_trap();
    return 0;
}
