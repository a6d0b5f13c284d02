// Fuzz target: page-item snapshots filled from arbitrary bytes (snapshot_bytes.h), as the
// tagged-text reader fills them from outside text. Each input picks a snapshot class and one
// of the fixture frames (a rectangle, a line, an oval, a picture frame, a text frame), applies
// the snapshot inside an abortable sequence, gathers the frame, and checks that every stored
// value the frame then holds fits the host's ranges; aborting must give the outline the
// document had before. Any breach aborts. Seeds: fuzz/corpus/snapshot_apply (snapshots
// gathered from the fixtures, written by framework_document_test with VC_UPDATE_GOLDEN=1).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/page_item_info.h"
#include "fuzz/snapshot_bytes.h"
#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/layout/document_dump.h"
#include "host/layout/graphic_attributes.h"
#include "host/layout/item_geometry.h"
#include "host/layout/text_wrap.h"
#include "host/testing/document_builder.h"

namespace {

[[noreturn]] void Breach(const char* what, const std::string& detail) {
    std::fprintf(stderr, "snapshot_apply_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// What the frame holds after Apply must be what the host allows.
void CheckFrame(IDataBase* db, UID uid) {
    InterfacePtr<IGraphicAttributes> attrs(db, uid);
    for (ClassID id : attrs ? attrs->GetAttributeIDs() : std::vector<ClassID>{}) {
        GraphicAttrValue v;
        if (!attrs->GetAttribute(id, &v) || !IsUsableGraphicAttrValue(db, id, v))
            Breach("an attribute out of range", std::to_string(id.Get()));
    }
    InterfacePtr<ITextWrap> wrap(db, uid);
    if (wrap && !IsValidTextWrap(wrap->GetSettings())) Breach("a wrap out of range", std::to_string(uid.Get()));
    InterfacePtr<IContourWrap> contour(db, uid);
    if (contour && !IsValidContour(contour->GetSettings())) Breach("a contour out of range", std::to_string(uid.Get()));
    InterfacePtr<ITransform> transform(db, uid);
    if (transform) {
        const PMMatrix m = transform->GetInnerToParentMatrix();
        for (double v : {m.A(), m.B(), m.C(), m.D(), m.TX(), m.TY()})
            if (!std::isfinite(v)) Breach("a matrix that is not finite", std::to_string(uid.Get()));
    }
}

template <class Info>
void ApplyAndGather(snapshot_bytes::Reader& reader, const ZuPageItem& item) {
    Info info;
    snapshot_bytes::Fields(reader, info);
    // Values the host refuses are allowed to fail; what is gathered next is checked.
    (void)info.Apply(item);
    info.Gather(item);
}

}  // namespace

struct Start {
    Host* host = new Host();
    IDataBase* db = host->GetSession().NewDocument(PMString("fuzz"));
    ZuDocument* doc = nullptr;
    std::vector<UID> frames;
    std::string outline;
    Start() {
        DocumentBuilder b(db);
        b.AddLayer("Layer 1");
        const UID layer = b.SpreadLayer(b.AddSpread(1));
        frames.push_back(b.AddRectangle(layer, PMRect(10, 10, 110, 60)));
        frames.push_back(b.AddLine(layer, PMPoint(0, 100), PMPoint(200, 150)));
        frames.push_back(b.AddOval(layer, PMRect(20, 200, 120, 260)));
        const UID picture = b.AddFrame(layer, PMRect(200, 10, 300, 110), DocumentBuilder::FrameKind::kGraphic);
        b.AddImage(picture, 40, 30);
        frames.push_back(picture);
        frames.push_back(b.AddTextFrame(layer, PMRect(300, 300, 400, 400)));
        doc = CreateZuDocument(db);
        outline = DumpDocument(db);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Start* start = new Start();
    if (size < 2) return 0;
    IDataBase* db = start->db;
    const uint8_t which = data[0];
    const UID uid = start->frames[data[1] % start->frames.size()];
    const ZuPageItem item(start->doc, uid);
    snapshot_bytes::Reader reader(data + 2, size - 2);

    IAbortableCmdSeq* seq = CmdUtils::BeginAbortableCmdSeq();
    switch (which % 3) {
        case 0: ApplyAndGather<ZuPageItemInfo>(reader, item); break;
        case 1: ApplyAndGather<ZuTextItemInfo>(reader, item); break;
        default: ApplyAndGather<ZuImageItemInfo>(reader, item); break;
    }
    if (ErrorUtils::PMGetGlobalErrorCode() != kSuccess) Breach("an error was left set", "");
    for (UID frame : start->frames) CheckFrame(db, frame);
    CmdUtils::AbortCommandSequence(seq);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    const std::string after = DumpDocument(db);
    if (after != start->outline) Breach("aborting did not restore the document", after);
    return 0;
}
