// The document outline's lines of hyperlinks (document_dump.h):
//
//   hyperlink UID name="..." source=UID destination=UID visible=0|1 border=0|1 width=N
//       highlight=N style=N colour=UID colourindex=N
//   anchor UID name="..." hidden=0|1 marker=UID hyperlink=UID
//   pagedestination UID name="..." hidden=0|1 page=UID view=N setting=N hyperlink=UID
//   urldestination UID name="..." hidden=0|1 url="..." hyperlink=UID
//   textsource UID story=UID start=N length=N style=UID crossref=0|1 format=UID hyperlink=UID
//   itemsource UID item=UID crossref=0|1 format=UID hyperlink=UID
//   xrefformat UID name="..." anchor=0|1
//   marker UID anchor=UID story=UID at=N
//
// The document's list of hyperlinks is the hyperlink lines (in UID order, the order they were
// made in); the border-colour index it keeps for a swatch shows on the lines of the
// hyperlinks whose border has that colour.
#include <string>

#include "host/core/database.h"
#include "host/layout/document_dump.h"
#include "host/links/hyperlinks.h"
#include "host/text/text_utils.h"

namespace {

HyperlinkRecord RecordOf(IDataBase* db, UID uid) {
    InterfacePtr<IHyperlinkData> data(db, uid);
    return data ? data->Get() : HyperlinkRecord{};
}

void WriteHyperlink(IDataBase* db, UID uid, DumpLine& line) {
    const HyperlinkRecord r = RecordOf(db, uid);
    line.Text("name", r.name);
    line.Uid("source", r.source);
    line.Uid("destination", r.destination);
    line.Flag("visible", (r.flags & kHyperlinkVisible) != 0);
    line.Flag("border", (r.flags & kHyperlinkBorderShown) != 0);
    line.Integer("width", r.borderWidth);
    line.Integer("highlight", r.highlight);
    line.Integer("style", r.borderStyle);
    line.Uid("colour", r.colour);
    InterfacePtr<IHyperlinkList> list(db, db->GetRootUID());
    line.Integer("colourindex", list ? list->GetBorderColorIndex(r.colour) : 8);
}

void WriteDestinationStart(const HyperlinkRecord& r, DumpLine& line) {
    line.Text("name", r.name);
    line.Flag("hidden", (r.flags & kHyperlinkHidden) != 0);
}

void WriteAnchor(IDataBase* db, UID uid, DumpLine& line) {
    const HyperlinkRecord r = RecordOf(db, uid);
    WriteDestinationStart(r, line);
    line.Uid("marker", r.target);
    line.Uid("hyperlink", r.owner);
}

void WritePageDestination(IDataBase* db, UID uid, DumpLine& line) {
    const HyperlinkRecord r = RecordOf(db, uid);
    WriteDestinationStart(r, line);
    line.Uid("page", r.target);
    line.Number("view", r.viewValue);
    line.Integer("setting", r.viewSetting);
    line.Uid("hyperlink", r.owner);
}

void WriteURLDestination(IDataBase* db, UID uid, DumpLine& line) {
    const HyperlinkRecord r = RecordOf(db, uid);
    WriteDestinationStart(r, line);
    line.Text("url", r.url);
    line.Uid("hyperlink", r.owner);
}

void WriteSourceEnd(const HyperlinkRecord& r, DumpLine& line) {
    line.Flag("crossref", (r.flags & kHyperlinkCrossReference) != 0);
    line.Uid("format", r.format);
    line.Uid("hyperlink", r.owner);
}

void WriteTextSource(IDataBase* db, UID uid, DumpLine& line) {
    const HyperlinkRecord r = RecordOf(db, uid);
    line.Uid("story", r.target);
    InterfacePtr<IPMUnknown> range(SBOSRefInstantiate::Instantiate(UIDRef(db, uid), kHyperlinkTextRangeBoss));
    InterfacePtr<IOwnedTextSpan> span(range, IOwnedTextSpan::kIID);
    line.Integer("start", span ? span->GetStart() : -1);
    line.Integer("length", span ? span->GetLength() : -1);
    line.Uid("style", r.style);
    WriteSourceEnd(r, line);
}

void WriteItemSource(IDataBase* db, UID uid, DumpLine& line) {
    const HyperlinkRecord r = RecordOf(db, uid);
    line.Uid("item", r.target);
    WriteSourceEnd(r, line);
}

void WriteFormat(IDataBase* db, UID uid, DumpLine& line) {
    const HyperlinkRecord r = RecordOf(db, uid);
    line.Text("name", r.name);
    line.Flag("anchor", (r.flags & kFormatPointsAtAnchor) != 0);
}

void WriteMarker(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<IHyperlinkMarker> marker(db, uid);
    if (!marker) return;
    line.Uid("anchor", marker->GetAnchorUID());
    line.Uid("story", marker->GetStoryUID());
    line.Integer("at", marker->GetTextIndex());
}

struct HyperlinkWriters {
    HyperlinkWriters() {
        const std::vector<ImplementationID> data{kPersistHyperlinkDataImpl};
        RegisterDumpWriter(kHyperlinkBoss, DumpWriter{"hyperlink", &WriteHyperlink, data});
        RegisterDumpWriter(kTextAnchorDestinationBoss, DumpWriter{"anchor", &WriteAnchor, data});
        RegisterDumpWriter(kPageDestinationBoss, DumpWriter{"pagedestination", &WritePageDestination, data});
        RegisterDumpWriter(kURLDestinationBoss, DumpWriter{"urldestination", &WriteURLDestination, data});
        RegisterDumpWriter(kTextSourceBoss, DumpWriter{"textsource", &WriteTextSource, data});
        RegisterDumpWriter(kPageItemSourceBoss, DumpWriter{"itemsource", &WriteItemSource, data});
        RegisterDumpWriter(kCrossReferenceFormatBoss, DumpWriter{"xrefformat", &WriteFormat, data});
        RegisterDumpWriter(kHyperlinkTextMarkerBoss, DumpWriter{"marker", &WriteMarker, data});
        AddDumpShownElsewhere(kDocBoss, kPersistHyperlinkListImpl);
    }
};
const HyperlinkWriters gWriters;

}  // namespace
