// The document outline, its writer registry and the writers of the layout's classes.
#include "host/layout/document_dump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_records.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_adornments.h"
#include "host/layout/page_item_data.h"
#include "host/layout/page_setup.h"
#include "host/layout/transform_utils.h"

using namespace layout_records;

namespace {

// Writes a document as an indented text outline, at most one headed line per object. DumpDocument
// drives an Outline through the root, layers, spreads, masters and then whatever is left, while
// the set of shown UIDs keeps an object from appearing twice. Each line comes from the writer
// registered for the object's class or its nearest base class, which adds name=value fields to a
// DumpLine. Stored data that neither the writer nor the shown-elsewhere table claims is listed by
// its size, so it does not go unnoticed. The registries must be filled before a dump; the layout's
// own writers enter at static initialisation.
std::map<ClassID, DumpWriter>& Writers() {
    static std::map<ClassID, DumpWriter> writers;
    return writers;
}

// Extra fields that WriteItemCommon adds to every page item line it writes, in the order they were
// registered.
std::vector<DumpWriterFn>& ExtraItemFields() {
    static std::vector<DumpWriterFn> writers;
    return writers;
}

// By class, the stored implementations whose content is visible on another line or in extra
// fields, and so must not be reported as leftovers.
std::map<ClassID, std::vector<ImplementationID>>& ShownElsewhere() {
    static std::map<ClassID, std::vector<ImplementationID>> shown;
    return shown;
}

// Looks through the class and its base classes, so an entry made for a base class holds for the
// classes derived from it. The limit of 64 steps ends the walk even if the chain of bases were
// circular.
bool IsShownElsewhere(ClassID cls, ImplementationID impl) {
    ObjectModel* model = GetObjectModelInstance();
    for (int depth = 0; depth < 64 && cls; ++depth) {
        auto it = ShownElsewhere().find(cls);
        if (it != ShownElsewhere().end() && std::find(it->second.begin(), it->second.end(), impl) != it->second.end())
            return true;
        auto base = model != nullptr ? model->BaseClass(cls) : std::nullopt;
        if (!base) break;
        cls = *base;
    }
    return false;
}

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

std::string Point(const PMPoint& p) { return FormatDumpNumber(p.x) + "," + FormatDumpNumber(p.y); }

// The writer of a class or of its nearest base class that has one.
const DumpWriter* WriterFor(ClassID cls) {
    ObjectModel* model = GetObjectModelInstance();
    for (int depth = 0; depth < 64 && cls; ++depth) {
        auto it = Writers().find(cls);
        // The pointer leads into the map and stays good while other classes are registered, but
        // not after this class is unregistered.
        if (it != Writers().end()) return &it->second;
        auto base = model != nullptr ? model->BaseClass(cls) : std::nullopt;
        if (!base) break;
        cls = *base;
    }
    return nullptr;
}

// Builds a line from the kind, the UID, the writer's fields and then the leftovers. An object
// without a writer is still shown, as `object` with its class number, so unknown classes can be
// found in the outline.
std::string LineOf(IDataBase* db, UID uid) {
    const ClassID cls = db->GetClass(uid);
    const DumpWriter* writer = WriterFor(cls);
    std::string line = writer != nullptr ? writer->kind : "object";
    line += " " + std::to_string(uid.Get());
    DumpLine fields;
    if (writer == nullptr) fields.Raw("class", Hex(cls.Get()));
    else if (writer->write != nullptr) writer->write(db, uid, fields);
    line += fields.Fields();
    // The stored images can be read only through DataBase; for another kind of IDataBase the line
    // ends with the writer's fields.
    if (auto* full = dynamic_cast<DataBase*>(db)) {
        for (const auto& [impl, bytes] : full->CaptureAllImages(uid)) {
            // The writer's own list is checked first, then the table that covers base classes.
            // What passes both is written as, for example, ` [0x1A: 18 bytes]`.
            if (writer != nullptr && std::find(writer->shown.begin(), writer->shown.end(), impl) != writer->shown.end())
                continue;
            if (IsShownElsewhere(cls, impl)) continue;
            line += " [" + Hex(impl.Get()) + ": " + std::to_string(bytes.size()) + " bytes]";
        }
    }
    return line;
}

// Collects the text and remembers which objects it has dealt with. Line, Tree and Cover all add to
// the same set, so the order of the calls decides where an object that could appear in several
// places is shown.
class Outline {
public:
    explicit Outline(IDataBase* db) : db_(db) {}

    void Line(UID uid, int depth) {
        // The insertion doubles as the test: an object already shown or covered adds nothing, not
        // even an indentation.
        if (!shown_.insert(uid).second) return;
        Indent(depth);
        out_ += LineOf(db_, uid);
        out_ += '\n';
        const DumpWriter* writer = WriterFor(db_->GetClass(uid));
        if (writer == nullptr || writer->detail == nullptr) return;
        std::vector<std::string> lines;
        // Detail lines belong to the object just written and stand one level below it, before any
        // children that Tree adds.
        writer->detail(db_, uid, lines);
        for (const std::string& line : lines) {
            Indent(depth + 1);
            out_ += line;
            out_ += '\n';
        }
    }
    // Two blanks a level; past kIndentLevels the indentation stays and the level is written as
    // a number ("[12] "), so that deep nesting does not make the outline grow with its square.
    void Indent(int depth) {
        // Depth 3 gives 6 blanks; depth 14 gives 24 blanks and then `[14] `.
        out_.append(static_cast<std::size_t>(std::min(depth, kIndentLevels)) * 2, ' ');
        if (depth > kIndentLevels) out_ += "[" + std::to_string(depth) + "] ";
    }
    static constexpr int kIndentLevels = 12;
    // Objects that another object's lines show get none of their own.
    void Cover(UID uid) { shown_.insert(uid); }
    // The object and everything below it, depth first, without recursion.
    void Tree(UID top, int depth) {
        std::vector<std::pair<UID, int>> stack{{top, depth}};
        while (!stack.empty()) {
            const auto [uid, d] = stack.back();
            stack.pop_back();
            // Line would skip the object anyway, but its children must not be walked again either.
            // This also ends the walk if the hierarchy loops back on itself. A covered object
            // stops the descent here, so its children are not reached through it.
            if (shown_.count(uid) != 0) continue;
            Line(uid, d);
            InterfacePtr<IHierarchy> h(db_, uid);
            // Children are pushed last to first because the stack hands back the newest entry: of
            // three, the pushes are 2, 1, 0 and child 0 is written first, with its whole subtree
            // before child 1.
            for (int32_t i = h ? h->GetChildCount() : 0; i-- > 0;) stack.emplace_back(h->GetChildUID(i), d + 1);
        }
    }
    bool Shown(UID uid) const { return shown_.count(uid) != 0; }
    // Moves the text out, so it is called once, when the outline is complete.
    std::string Take() { return std::move(out_); }

private:
    IDataBase* db_;
    std::set<UID> shown_;
    std::string out_;
};

// A missing interface gives an empty name or a count of 0, which keeps these fields on the line in
// every case. The last two fields are different: they appear only when the setting is not one page
// per spread, or when empty pages are deleted.
void WriteDocument(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<IDocument> doc(db, uid);
    InterfacePtr<ISpreadList> spreads(db, uid);
    InterfacePtr<IMasterSpreadList> masters(db, uid);
    InterfacePtr<IPageList> pages(db, uid);
    InterfacePtr<ILayerList> layers(db, uid);
    line.Text("name", doc ? doc->GetName() : PMString());
    line.Integer("spreads", spreads ? spreads->GetSpreadCount() : 0);
    line.Integer("masters", masters ? masters->GetMasterSpreadCount() : 0);
    line.Integer("pages", pages ? pages->GetPageCount() : 0);
    line.Integer("layers", layers ? layers->GetLayerCount() : 0);
    if (const int32_t perSpread = PagesPerSpreadOf(db); perSpread != 1) line.Integer("perspread", perSpread);
    if (DeleteEmptyPagesOf(db)) line.Flag("deleteemptypages", true);
}

void WriteLayer(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<IDocumentLayer> layer(db, uid);
    if (!layer) return;
    line.Text("name", layer->GetName());
    line.Flag("visible", layer->IsVisible());
    line.Flag("locked", layer->IsLocked());
}

// Serves both spreads and master spreads; the presence of IMasterSpread decides which list the
// index is taken from and which fields follow. An index of -1 stands for a missing list.
void WriteSpread(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
    InterfacePtr<IMasterSpreadList> masters(db, db->GetRootUID());
    InterfacePtr<IMasterSpread> master(db, uid);
    InterfacePtr<IGeometry> geometry(db, uid);
    if (master) {
        line.Integer("index", masters ? masters->GetMasterSpreadIndex(uid) : -1);
        line.Text("name", master->GetName());
        line.Text("base", master->GetBaseName());
        line.Text("prefix", master->GetPrefix());
    } else {
        line.Integer("index", spreads ? spreads->GetSpreadIndex(uid) : -1);
        // The database is passed on only when the spread has a stored binding record, and -1 is
        // left out as well, so the field marks spreads with a binding of their own.
        InterfacePtr<ISpreadBinding> binding(HasLayoutRecord(db, uid, kPersistSpreadBindingImpl) ? db : nullptr, uid);
        if (binding && binding->GetBinding() != -1) line.Integer("binding", binding->GetBinding());
    }
    if (geometry) line.Rect("bounds", geometry->GetInnerBounds());
}

void WriteSpreadLayer(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<ISpreadLayer> layer(db, uid);
    if (!layer) return;
    line.Uid("layer", layer->GetDocLayerUID());
    line.Flag("visible", layer->IsVisible());
    line.Flag("locked", layer->IsLocked());
}

void WritePage(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<IPageList> pages(db, db->GetRootUID());
    InterfacePtr<IAppliedMaster> master(db, uid);
    InterfacePtr<IMasterOverrideList> overrides(db, uid);
    InterfacePtr<IGeometry> geometry(db, uid);
    PMString name, number;
    if (pages) {
        pages->GetPageName(uid, &name, 0, 0, 0, 0, 1);
        pages->GetPageNumberText(uid, &number);
    }
    static const char* const kSides[] = {"left", "single", "right"};
    // Without a page list the side is -1, which the range test below turns into `none` before the
    // array is indexed.
    const int32_t side = pages ? pages->GetPagePosition(uid) : -1;
    line.Text("name", name);
    line.Text("number", number);
    line.Raw("side", side >= 0 && side <= 2 ? kSides[side] : "none");
    line.Uid("master", master ? master->GetMasterSpreadUID() : kInvalidUID);
    line.Integer("masterpage", master ? master->GetMasterPageIndex(0) : -1);
    if (geometry) {
        line.Raw("size", FormatDumpNumber(geometry->GetInnerBounds().Width()) + "x" +
                             FormatDumpNumber(geometry->GetInnerBounds().Height()));
        line.Rect("pasteboard", geometry->GetPasteboardBounds());
    }
    InterfacePtr<IMargins> margins(HasLayoutRecord(db, uid, kPersistMarginsImpl) ? db : nullptr, uid);
    double l = 0, t = 0, r = 0, b = 0;
    // Margins are written only from a stored record and only when at least one side is not zero.
    if (margins && margins->GetMargins(&l, &t, &r, &b) && (l != 0 || t != 0 || r != 0 || b != 0))
        line.Rect("margins", PMRect(l, t, r, b));
    InterfacePtr<IColumns> columns(HasLayoutRecord(db, uid, kPersistColumnsImpl) ? db : nullptr, uid);
    // One column with a gutter of 12 is left out. Two columns with that gutter are written as
    // `columns=2/12.000`.
    if (columns && (columns->GetColumnCount(1) != 1 || columns->GetGutter(1) != 12))
        line.Raw("columns", std::to_string(columns->GetColumnCount(1)) + "/" + FormatDumpNumber(columns->GetGutter(1)));
    std::string entries;
    // Each pair is the master item and the item that overrides it, so `{120>305,121>306}` says
    // that 305 replaces 120 and 306 replaces 121. A page without overrides shows `{}`.
    for (int32_t i = 0; overrides && i < overrides->GetOverrideCount(); ++i) {
        if (i > 0) entries += ",";
        entries += std::to_string(overrides->GetNthMasterItem(i).Get()) + ">" +
                   std::to_string(overrides->GetNthOverrideItem(i).Get());
    }
    line.Raw("overrides", "{" + entries + "}");
}

const char* ShapeName(int32_t kind) {
    switch (kind) {
        case kLinePathKind: return "line";
        case kRectanglePathKind: return "rectangle";
        case kOvalPathKind: return "oval";
        case kPolygonPathKind: return "polygon";
        default: return "other";
    }
}

// A straight open path from the origin to (10, 5) becomes `[open(0.000,0.000 10.000,5.000)]`. A
// point that is not a corner adds its two direction points as `<left|right>`, and several paths
// are separated by semicolons.
std::string PathText(const PMPathList& paths) {
    std::string text;
    for (const PMPath& path : paths) {
        if (!text.empty()) text += ";";
        text += path.closed ? "closed(" : "open(";
        for (std::size_t i = 0; i < path.points.size(); ++i) {
            const PMPathPoint& p = path.points[i];
            if (i > 0) text += " ";
            text += Point(p.anchor);
            if (!p.IsCorner()) text += "<" + Point(p.left) + "|" + Point(p.right) + ">";
        }
        text += ")";
    }
    return "[" + text + "]";
}

// What every page item shows after its own fields.
void WriteItemCommon(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<IGeometry> geometry(db, uid);
    InterfacePtr<ITransform> transform(db, uid);
    InterfacePtr<IPageItemName> name(db, uid);
    InterfacePtr<ILabelData> labels(db, uid);
    InterfacePtr<IItemLockData> lock(db, uid);
    InterfacePtr<IReferencedItem> ref(db, uid);
    InterfacePtr<IPageItemAdornmentList> adornments(db, uid);
    if (geometry) {
        line.Rect("bounds", geometry->GetInnerBounds());
        line.Rect("pasteboard", geometry->GetPasteboardBounds());
    }
    // Unlike the fields after it, which fall back to empty values or 0, the bounds, pasteboard and
    // matrix are left out when their interface is missing.
    if (transform) line.Matrix("matrix", transform->GetInnerToParentMatrix());
    line.Text("name", name ? name->GetName() : PMString());
    line.Text("label", labels ? labels->GetLabel() : PMString());
    std::string keyed;
    // Keys and values are both quoted, so a comma, equals sign or brace inside a label cannot be
    // taken for the list's own punctuation.
    if (labels)
        for (const auto& [key, value] : labels->GetKeyedLabels())
            keyed += (keyed.empty() ? "" : ",") + QuoteDumpText(key) + "=" + QuoteDumpText(value);
    line.Raw("keyed", "{" + keyed + "}");
    line.Flag("locked", lock && lock->IsLocked());
    line.Uid("ref", ref ? ref->GetReferencedUID() : kInvalidUID);
    std::string classes;
    for (int32_t i = 0; adornments && i < adornments->GetAdornmentCount(); ++i)
        classes += (classes.empty() ? "" : ",") + Hex(adornments->GetNthAdornment(i).Get());
    line.Raw("adornments", "{" + classes + "}");
    // Registered fields are written directly to the same line, after the common ones; a writer
    // that calls this function may still add more behind them, as WriteSpline does with the path.
    for (DumpWriterFn write : ExtraItemFields()) write(db, uid, line);
}

void WriteSpline(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<IFrameData> frame(db, uid);
    InterfacePtr<IPathGeometry> path(db, uid);
    InterfacePtr<IPathUtils> utils(static_cast<IPathUtils*>(UtilsBoss::QueryUtils(IPathUtils::kIID)));
    line.Raw("shape", ShapeName(utils && path ? utils->GetPathKind(path) : kOtherPathKind));
    const char* content = "unassigned";
    // Text content is tested first, so a frame that has a text content UID is called `text`
    // whatever IsGraphicFrame says. A spline without frame data stays `unassigned`.
    if (frame && frame->GetTextContentUID() != kInvalidUID) content = "text";
    else if (frame && frame->IsGraphicFrame()) content = "graphic";
    line.Raw("frame", content);
    line.Flag("mark", frame && frame->HasGraphicMark());
    line.Flag("flag", frame && frame->GetFrameFlag());
    WriteItemCommon(db, uid, line);
    line.Raw("path", path ? PathText(path->GetPaths()) : "[]");
}

// The pixel size is left out when there is no image geometry, while format and colour code fall
// back to 0.
void WriteImage(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<IImageGeometry> image(db, uid);
    InterfacePtr<IImageAttributes> attributes(db, uid);
    if (image) line.Raw("pixels", std::to_string(image->GetPixelWidth()) + "x" + std::to_string(image->GetPixelHeight()));
    line.Integer("format", attributes ? attributes->GetFormat() : 0);
    line.Integer("colour", attributes ? attributes->GetColorCode() : 0);
    WriteItemCommon(db, uid, line);
}

void WriteColumns(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<ITextColumns> columns(db, uid);
    line.Integer("count", columns ? columns->GetColumnCount() : 0);
    line.Number("gutter", columns ? columns->GetGutter() : 0);
    WriteItemCommon(db, uid, line);
}

// Adds to a writer's own list the stored implementations that page items have in common: those
// whose values WriteItemCommon writes, and the hierarchy, which the nesting of the outline shows.
// If WriteItemCommon starts to write another stored implementation, it belongs in this list too,
// or its byte count would be printed beside the field.
std::vector<ImplementationID> ItemData(std::vector<ImplementationID> own) {
    for (ImplementationID impl : {kPersistAdornmentListImpl, kPersistHierarchyImpl, kPersistTransformImpl,
                                  kPersistItemNameImpl, kPersistLabelDataImpl, kPersistItemLockImpl,
                                  kPersistReferencedItemImpl})
        own.push_back(impl);
    return own;
}

// Registers the layout's writers from its constructor. The list given with each writer has to
// match what that writer puts on the line: an implementation missing from it is reported as
// leftover bytes, and one listed without being written disappears from the outline.
struct LayoutWriters {
    LayoutWriters() {
        RegisterDumpWriter(kDocBoss, DumpWriter{"document", &WriteDocument,
                                                {kDocumentImpl, kPersistSpreadListImpl, kPersistMasterSpreadListImpl,
                                                 kPersistLayerListImpl}});
        // With no write function the line holds just the kind and the UID, followed by stored data
        // that is not claimed elsewhere.
        RegisterDumpWriter(kDocWorkspaceBoss, DumpWriter{"workspace", nullptr, {}});
        // Page setup shows on the document, spread and page lines (and in page numbers).
        AddDumpShownElsewhere(kDocWorkspaceBoss, kPersistPagesPerSpreadImpl);
        AddDumpShownElsewhere(kDocWorkspaceBoss, kPersistDeleteEmptyPagesPrefImpl);
        AddDumpShownElsewhere(kDocBoss, kPersistSectionListImpl);
        AddDumpShownElsewhere(kSpreadBoss, kPersistSpreadBindingImpl);
        AddDumpShownElsewhere(kPageBoss, kPersistMarginsImpl);
        AddDumpShownElsewhere(kPageBoss, kPersistColumnsImpl);
        RegisterDumpWriter(kDocumentLayerBoss, DumpWriter{"layer", &WriteLayer, {kPersistDocumentLayerImpl}});
        RegisterDumpWriter(kSpreadBoss, DumpWriter{"spread", &WriteSpread, {kPersistHierarchyImpl}});
        // Shares WriteSpread with ordinary spreads but claims the master spread record as well,
        // since its name, base and prefix are written only for masters.
        RegisterDumpWriter(kMasterSpreadBoss,
                           DumpWriter{"master", &WriteSpread, {kPersistHierarchyImpl, kPersistMasterSpreadImpl}});
        RegisterDumpWriter(kSpreadLayerBoss,
                           DumpWriter{"spreadlayer", &WriteSpreadLayer, {kPersistHierarchyImpl, kPersistSpreadLayerImpl}});
        RegisterDumpWriter(kPageBoss, DumpWriter{"page", &WritePage,
                                                 {kPersistHierarchyImpl, kPersistPageGeometryImpl, kPersistTransformImpl,
                                                  kPersistAppliedMasterImpl, kPersistOverrideListImpl,
                                                  kPersistPageNameImpl}});
        RegisterDumpWriter(kPageItemBoss, DumpWriter{"item", &WriteItemCommon, ItemData({})});
        RegisterDumpWriter(kSplineItemBoss, DumpWriter{"spline", &WriteSpline,
                                                       ItemData({kPersistFrameDataImpl, kPersistPathGeometryImpl})});
        RegisterDumpWriter(kGroupItemBoss, DumpWriter{"group", &WriteItemCommon, ItemData({})});
        RegisterDumpWriter(kImageItemBoss, DumpWriter{"image", &WriteImage,
                                                      ItemData({kPersistImageGeometryImpl,
                                                                kPersistImageAttributesImpl})});
        RegisterDumpWriter(kOtherGraphicItemBoss,
                           DumpWriter{"graphic", &WriteItemCommon, ItemData({kPersistGraphicBoundsImpl})});
        RegisterDumpWriter(kMultiColumnItemBoss,
                           DumpWriter{"columns", &WriteColumns, ItemData({kPersistTextColumnsImpl})});
    }
};
// Constructed during static initialisation. The registries are function-local statics made on
// first use, so registration works whichever source file is initialised first.
const LayoutWriters gWriters;

}  // namespace

// This and the following helpers format a value and pass it to Raw, the one place where a field is
// put on the line.
void DumpLine::Text(const char* name, const PMString& value) { Raw(name, QuoteDumpText(value)); }
void DumpLine::Number(const char* name, double value) { Raw(name, FormatDumpNumber(value)); }
void DumpLine::Integer(const char* name, int64_t value) { Raw(name, std::to_string(value)); }
void DumpLine::Flag(const char* name, bool value) { Raw(name, value ? "1" : "0"); }
void DumpLine::Uid(const char* name, UID value) { Raw(name, std::to_string(value.Get())); }

void DumpLine::Rect(const char* name, const PMRect& r) {
    Raw(name, "(" + FormatDumpNumber(r.left) + "," + FormatDumpNumber(r.top) + "," + FormatDumpNumber(r.right) + "," +
                  FormatDumpNumber(r.bottom) + ")");
}

// Writes the six coefficients in the order A, B, C, D and then the translation TX, TY, separated
// by blanks and not by commas as in Rect.
void DumpLine::Matrix(const char* name, const PMMatrix& m) {
    Raw(name, "[" + FormatDumpNumber(m.A()) + " " + FormatDumpNumber(m.B()) + " " + FormatDumpNumber(m.C()) + " " +
                  FormatDumpNumber(m.D()) + " " + FormatDumpNumber(m.TX()) + " " + FormatDumpNumber(m.TY()) + "]");
}

// The leading blank lets the fields be appended straight after the UID. The value is taken as it
// is, so text that may hold blanks or quotes has to go through Text, which quotes it.
void DumpLine::Raw(const char* name, std::string_view value) {
    fields_ += ' ';
    fields_ += name;
    fields_ += '=';
    fields_ += value;
}

std::string FormatDumpNumber(double value) {
    // Written out by hand because the C library's text for these values may differ between
    // platforms, which would make equal documents give different outlines.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    std::string text = buf;
    // A small negative value such as -0.0004 rounds to `-0.000`; dropping the sign makes it equal
    // to a true zero in the text.
    if (text == "-0.000") text = "0.000";
    return text;
}

std::string QuoteDumpText(const PMString& text) {
    std::string out = "\"";
    for (char c : text.GetUTF8String()) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test
        // for control characters below; as unsigned values they are 0x80 or more and are copied
        // unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char buf[8];
            // A line feed becomes `\x0A`, so text from the document cannot break the rule of one
            // line per object.
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Replaces a writer already registered for the class.
void RegisterDumpWriter(ClassID cls, const DumpWriter& writer) { Writers()[cls] = writer; }

// Afterwards the class falls back to the writer of its nearest base class, or to a plain `object`
// line.
void UnregisterDumpWriter(ClassID cls) { Writers().erase(cls); }

// The implementations are entered under kPageItemBoss, and the walk in IsShownElsewhere carries
// them to the classes derived from it. There is no call that takes the fields out again.
void RegisterDumpItemFields(DumpWriterFn write, const std::vector<ImplementationID>& shown) {
    ExtraItemFields().push_back(write);
    for (ImplementationID impl : shown) AddDumpShownElsewhere(kPageItemBoss, impl);
}

// Looks at this exact class and not at its bases, and returns a copy, so a caller can keep a
// writer and register it again after replacing it.
std::optional<DumpWriter> RegisteredDumpWriter(ClassID cls) {
    auto it = Writers().find(cls);
    return it != Writers().end() ? std::optional<DumpWriter>(it->second) : std::nullopt;
}

void AddDumpShownElsewhere(ClassID cls, ImplementationID impl) { ShownElsewhere()[cls].push_back(impl); }

std::string DumpDocument(IDataBase* db) {
    if (db == nullptr) return std::string();
    Outline outline(db);
    std::vector<UID> uids;
    // The full list of objects comes only from DataBase. For another IDataBase it stays empty, and
    // the outline is limited to the root and what the layer, spread and master lists reach.
    if (auto* full = dynamic_cast<DataBase*>(db)) uids = full->UIDs();
    // Covered objects are collected before the first line is written, because a line already in
    // the text is not taken back when its object is covered later.
    for (UID uid : uids) {
        const DumpWriter* writer = WriterFor(db->GetClass(uid));
        if (writer == nullptr || writer->covers == nullptr) continue;
        std::vector<UID> covered;
        writer->covers(db, uid, covered);
        // An object that names itself is passed over, since covering it would suppress the very
        // line that shows the others.
        for (UID c : covered)
            if (c != uid) outline.Cover(c);
    }
    const UID root = db->GetRootUID();
    // The root is written with Line and not Tree; its layers and spreads are then placed one level
    // below it from their lists.
    outline.Line(root, 0);
    InterfacePtr<ILayerList> layers(db, root);
    for (int32_t i = 0; layers && i < layers->GetLayerCount(); ++i) outline.Line(layers->GetNthLayerUID(i), 1);
    InterfacePtr<ISpreadList> spreads(db, root);
    for (int32_t i = 0; spreads && i < spreads->GetSpreadCount(); ++i) outline.Tree(spreads->GetNthSpreadUID(i), 1);
    InterfacePtr<IMasterSpreadList> masters(db, root);
    for (int32_t i = 0; masters && i < masters->GetMasterSpreadCount(); ++i)
        outline.Tree(masters->GetNthMasterSpreadUID(i), 1);
    // The rest, in UID order; items outside any spread with what is below them.
    for (UID uid : uids) {
        if (outline.Shown(uid)) continue;
        InterfacePtr<IHierarchy> h(db, uid);
        // An object with a hierarchy but no parent is the top of a detached tree and is written
        // with its descendants. One that has a parent, or no hierarchy at all, gets a single line.
        if (h && h->GetParentUID() == kInvalidUID) outline.Tree(uid, 1);
        else outline.Line(uid, 1);
    }
    return outline.Take();
}
