// The document outline's lines of placed pictures, link resources and text frames' content
// names (document_dump.h):
//
//   picture UID pixels=WxH format=N colour=N ...item fields... resource=UID linked=TICKS state=STATE
//   resource UID uri="..." id="file" format="PNG" embedded=0|1 web=0|1 bytes=N
//   columns UID ...the layout's fields... content="..." (when the content has a name)
//
// STATE is none, missing, normal or changed. The picture and columns lines take the layout's
// image and columns writers' fields first.
#include <optional>
#include <string>

#include "host/core/database.h"
#include "host/layout/document_dump.h"
#include "host/links/links.h"
#include "host/links/place.h"

namespace {

std::optional<DumpWriter> gImageWriter;
std::optional<DumpWriter> gColumnsWriter;

const char* StateName(int32_t state) {
    switch (state) {
        case kLinkMissing: return "missing";
        case kLinkNormal: return "normal";
        case kLinkOutOfDate: return "changed";
        default: return "none";
    }
}

void WritePicture(IDataBase* db, UID uid, DumpLine& line) {
    if (gImageWriter && gImageWriter->write != nullptr) gImageWriter->write(db, uid, line);
    InterfacePtr<ILink> link(db, uid);
    if (!link) return;
    line.Uid("resource", link->GetResource());
    line.Integer("linked", static_cast<int64_t>(link->GetLinkedTime()));
    line.Raw("state", StateName(link->GetState()));
}

void WriteResource(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<ILinkResource> r(db, uid);
    if (!r) return;
    PMString uri(std::string_view(r->GetURI().GetURI()));
    line.Text("uri", uri);
    line.Text("id", r->GetId());
    line.Text("format", r->GetFormatName());
    line.Flag("embedded", r->IsEmbedded());
    line.Flag("web", r->IsWebLocation());
    line.Integer("bytes", static_cast<int64_t>(r->GetEmbeddedBytes().size()));
}

void WriteColumns(IDataBase* db, UID uid, DumpLine& line) {
    if (gColumnsWriter && gColumnsWriter->write != nullptr) gColumnsWriter->write(db, uid, line);
    InterfacePtr<IContentName> name(db, uid);
    // Only a named content shows, so outlines of documents without names stay as they were.
    if (name && !name->GetName().empty()) line.Text("content", name->GetName());
}

std::vector<ImplementationID> With(const std::optional<DumpWriter>& base, ImplementationID impl) {
    std::vector<ImplementationID> shown = base ? base->shown : std::vector<ImplementationID>{};
    shown.push_back(impl);
    return shown;
}

// host_layout registers its writers first (host_links is loaded after the library it uses).
struct LinksWriters {
    LinksWriters() {
        gImageWriter = RegisteredDumpWriter(kImageItemBoss);
        gColumnsWriter = RegisteredDumpWriter(kMultiColumnItemBoss);
        RegisterDumpWriter(kPictureItemBoss, DumpWriter{"picture", &WritePicture, With(gImageWriter, kPersistLinkImpl)});
        RegisterDumpWriter(kLinkResourceBoss, DumpWriter{"resource", &WriteResource, {kPersistLinkResourceImpl}});
        RegisterDumpWriter(kMultiColumnItemBoss,
                           DumpWriter{gColumnsWriter ? gColumnsWriter->kind : "columns", &WriteColumns,
                                      With(gColumnsWriter, kPersistContentNameImpl)});
    }
};
const LinksWriters gWriters;

}  // namespace
