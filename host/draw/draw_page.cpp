// DrawPage: a draw pass over a page's items, their adornments and the text they show.
#include "host/draw/draw_page.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <vector>

#include "host/compose/line_breaks.h"
#include "host/compose/inlines.h"
#include "host/compose/table_composition.h"
#include "host/compose/text_frames.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/pm_string.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/draw/adornments.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_records.h"
#include "host/layout/page_item_adornments.h"
#include "host/layout/page_item_data.h"
#include "host/layout/transform_utils.h"
#include "host/tables/tables.h"
#include "host/text/text_attributes.h"
#include "host/text/text_model.h"

namespace {

// Draws one page into a port by walking its items and then the text they hold. DrawPage checks its
// input, builds the pasteboard-to-list matrix and hands it to a Pass, which keeps the port, the
// flags and the adornment objects for that one call. DrawItem recurses through the hierarchy, runs
// shape adornments at once and notes each text column in textFrames_; DrawText then works through
// that list, so it has to come after the last DrawItem. From there control goes frame, parcel,
// line, character run, with table cells fed through the same DrawParcel as ordinary parcels.
bool gGlyphTransforms = false;

// The provider beside a plug-in's IGlobalTextAdornment.
class GlobalTextAdornmentProvider final : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit GlobalTextAdornmentProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    void GetName(PMString* name) override {
        // The name is that of the class this provider is aggregated on; a class the object model
        // does not find gives an empty name.
        const ClassDefinition* def = GetObjectModelInstance()->FindClass(::GetClass(this));
        if (name != nullptr) *name = PMString(def ? std::string_view(def->name) : std::string_view());
    }
    ServiceID GetServiceID() override { return kGlobalTextAdornmentService; }
    bool HasMultipleIDs() const override { return false; }
    void GetServiceIDs(std::vector<ServiceID>& ids) override { ids.push_back(kGlobalTextAdornmentService); }
};

using layout_records::InnerBoundsOf;
using layout_records::ParentFrameOf;

// One pass: the port, the page's matrix and the adornment objects made for it.
class Pass {
public:
    // Without a registry the count is 0 and the pass simply has no global adornments.
    Pass(IDataBase* db, int32_t flags, IGraphicsPort* port, const PMMatrix& pasteboardToList)
        : db_(db), flags_(flags), port_(port), toList_(pasteboardToList) {
        ISession* session = GetExecutionContextSession();
        InterfacePtr<IK2ServiceRegistry> registry(session, IK2ServiceRegistry::kIID);
        const int32_t n = registry ? registry->GetServiceProviderCount(kGlobalTextAdornmentService) : 0;
        for (int32_t i = 0; i < n; ++i) {
            InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(kGlobalTextAdornmentService, i));
            if (!provider) continue;
            // The adornment is created from the provider's class, so the class that registers the
            // service must also carry IGlobalTextAdornment. A null result is left out, which lets
            // the later loops call through global_ without a check.
            InterfacePtr<IGlobalTextAdornment> adornment(
                static_cast<IGlobalTextAdornment*>(CreateObject(::GetClass(provider.get()), IGlobalTextAdornment::kIID)));
            if (adornment) global_.push_back(std::move(adornment));
        }
    }

    // Parents come before their children, so a child's adornments land on top of its parent's. An
    // item without IHierarchy ends its branch before anything is drawn.
    void DrawItem(UID item) {
        InterfacePtr<IHierarchy> hierarchy(db_, item);
        if (!hierarchy) return;
        DrawAdornments(item);
        InterfacePtr<ITextFrameColumn> column(db_, item);
        // Columns are only noted here; drawing them later puts text adornments after the shape
        // adornments of every item.
        if (column) textFrames_.push_back(item);
        for (int32_t i = 0; i < hierarchy->GetChildCount(); ++i) DrawItem(hierarchy->GetChildUID(i));
    }

    void DrawText() {
        for (UID columnItem : textFrames_) DrawTextFrame(columnItem);
    }

private:
    PMMatrix ItemMatrix(UID item) const {
        InterfacePtr<IGeometry> geometry(db_, item);
        // In these products the left matrix is applied first: inner to pasteboard, then pasteboard
        // to list.
        return InnerToPasteboardMatrix(geometry.get()) * toList_;
    }

    void DrawAdornments(UID item) {
        InterfacePtr<IPageItemAdornmentList> list(db_, item);
        if (!list || list->GetAdornmentCount() == 0) return;
        // Two sweeps over the list split it and keep list order within each half. With A and C
        // after the shape and B and D before it, the list A, B, C, D is drawn as B, D, A, C.
        std::vector<ClassID> order;
        for (int32_t i = 0; i < list->GetAdornmentCount(); ++i) {
            const ClassID cls = list->GetNthAdornment(i);
            if (list->HasAdornment(cls, kAdornmentBeforeShape)) order.push_back(cls);
        }
        for (int32_t i = 0; i < list->GetAdornmentCount(); ++i) {
            const ClassID cls = list->GetNthAdornment(i);
            if (!list->HasAdornment(cls, kAdornmentBeforeShape)) order.push_back(cls);
        }
        InterfacePtr<IPMUnknown> object(db_, item, kIID_IUNKNOWN);
        GraphicsData gd{port_, ItemMatrix(item)};
        for (ClassID cls : order) {
            IAdornmentShape* shape = Shape(cls);
            if (shape == nullptr) continue;
            // Save comes before SetMatrix so that Restore brings back the earlier matrix too,
            // along with any colour or line state the adornment changed.
            port_->Save();
            port_->SetMatrix(gd.matrix);
            shape->Draw(object.get(), &gd, flags_);
            port_->Restore();
        }
    }

    // Creates one object per class and reuses it for every item in the pass. A failed creation is
    // stored as null, so it is not tried again. The pointer returned is borrowed from shapes_.
    IAdornmentShape* Shape(ClassID cls) {
        auto found = shapes_.find(cls);
        if (found == shapes_.end()) {
            found = shapes_
                        .emplace(cls, InterfacePtr<IAdornmentShape>(
                                          static_cast<IAdornmentShape*>(CreateObject(cls, IAdornmentShape::kIID))))
                        .first;
        }
        return found->second.get();
    }

    void DrawTextFrame(UID columnItem) {
        InterfacePtr<ITextFrameColumn> frameColumn(db_, columnItem);
        InterfacePtr<ITextColumns> columns(db_, columnItem);
        if (!frameColumn || !columns) return;
        const UID story = frameColumn->GetTextModelUID();
        // The insets belong to the frame above the column, not to the column itself; a parent
        // without ITextInset gives default insets.
        InterfacePtr<ITextInset> inset(db_, ParentFrameOf(db_, columnItem));
        const TextInsets in = inset ? inset->GetInsets() : TextInsets{};
        const PMRect bounds = InnerBoundsOf(db_, columnItem);
        const PMMatrix matrix = ItemMatrix(columnItem);
        const std::vector<ComposedParcel> parcels = TextFrames::ComposedParcels(db_, story);
        // p counts over all parcels of the story, including those of other frames, because
        // DrawCells compares it with the parcel number of each placed table frame.
        for (std::size_t p = 0; p < parcels.size(); ++p) {
            const ComposedParcel& parcel = parcels[p];
            if (parcel.frame != columnItem) continue;
            // Columns step by width plus gutter. With bounds.left 0, inset 6, width 100 and gutter
            // 12, column 1 starts at 0 + 6 + 1 x 112 = 118.
            const double left = bounds.left + in.left + parcel.column * (parcel.width + columns->GetGutter());
            const double top = bounds.top + in.top;
            const PMRect box(left, top, left + parcel.width, top + parcel.height);
            DrawParcel(story, frameColumn->TextStart(), frameColumn->TextSpan(), parcel.start, box, parcel.lines,
                       matrix);
            DrawCells(story, static_cast<int32_t>(p), box, matrix);
        }
    }

    // The cells of the tables placed in a parcel: each text cell whose anchor row a frame there
    // shows, in row-major order.
    void DrawCells(UID story, int32_t parcelNumber, const PMRect& box, const PMMatrix& matrix) {
        for (UID model : Tables::TablesOf(db_, story)) {
            InterfacePtr<ITableModel> table(db_, model);
            const TextIndex anchor = Tables::AnchorIndex(db_, model);
            if (!table || anchor < 0) continue;
            // A table may be placed in several frames, each showing its own range of rows; those
            // in other parcels are passed over here.
            for (const TableComposition::PlacedFrame& placed : TableComposition::Placed(db_, story, anchor)) {
                if (placed.parcel != parcelNumber) continue;
                const GridArea rows = table->GetFrameArea(placed.frame);
                for (const GridAddress& at : table->GetCellAnchors()) {
                    // The row range is half open. A cell spanning past rows.bottom is still drawn
                    // from the frame that holds its anchor row, at its full height.
                    if (at.row < rows.top || at.row >= rows.bottom || !table->IsTextCell(at)) continue;
                    const GridArea area = table->GetCellArea(at);
                    // With columns of 50, 70 and 40, a cell over columns 1 and 2 gets x = box.left
                    // + 50 and w = 110. Rows are summed from the frame's first row, not the
                    // table's, so a continued table starts again at placed.top.
                    double x = box.left, y = box.top + placed.top, w = 0, h = 0;
                    for (int32_t c = 0; c < area.left; ++c) x += table->GetColumnWidth(c);
                    for (int32_t c = area.left; c < area.right; ++c) w += table->GetColumnWidth(c);
                    for (int32_t r = rows.top; r < area.top; ++r) y += table->GetRowHeight(r);
                    for (int32_t r = area.top; r < area.bottom; ++r) h += table->GetRowHeight(r);
                    TextIndex start = 0;
                    int32_t length = 0;
                    std::vector<ComposedLine> lines;
                    bool overset = false;
                    if (!Tables::CellThread(db_, model, at, &start, &length) ||
                        !Tables::CellLines(db_, model, at, &lines, &overset))
                        continue;
                    // Cell lines stand from the cell's top; parcel lines from the column's.
                    for (ComposedLine& line : lines) line.top += y - box.top;
                    // The line tops were shifted to count from box.top, so box.top is passed as
                    // linesTop. With box.top 100 and y 160, a line at 5 in the cell becomes 65 and
                    // is drawn at 165, which is y + 5. The span handed on leaves out the last unit
                    // of the cell's thread.
                    DrawParcel(story, start, length - 1, start, PMRect(x, y, x + w, y + h), lines, matrix,
                               box.top);
                }
            }
        }
    }

    // Calls BeginParcel on each willing adornment, then DrawLine and the run adornments line by
    // line, then EndParcel. The NaN default of linesTop means that line tops count from box.top;
    // any real number, 0 included, overrides it.
    void DrawParcel(UID story, TextIndex textStart, int32_t textSpan, TextIndex parcelStart, const PMRect& box,
                    const std::vector<ComposedLine>& lines, const PMMatrix& matrix, double linesTop = NAN) {
        InterfacePtr<ITextModel> model(db_, story);
        if (!model) return;
        InterfacePtr<ITextParcel> handle(model->QueryParcel(parcelStart));
        InterfacePtr<IAttributeStrand> strand(
            static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kIID)));
        const double top = std::isnan(linesTop) ? box.top : linesTop;
        // WillDraw is asked once per parcel and the answer kept, so an adornment that gets
        // BeginParcel also gets its lines and the matching EndParcel.
        std::vector<IGlobalTextAdornment*> drawing;
        for (const InterfacePtr<IGlobalTextAdornment>& adornment : global_)
            if (adornment->WillDraw(flags_)) drawing.push_back(adornment.get());
        GraphicsData parcelData{port_, matrix};
        const DrawnParcel parcel{handle.get(), textStart, textSpan, box};
        for (IGlobalTextAdornment* adornment : drawing) {
            // Set again before each call, since the adornment before may have left another matrix
            // in the port.
            port_->SetMatrix(parcelData.matrix);
            adornment->BeginParcel(parcel, &parcelData);
        }
        for (const ComposedLine& composed : lines) {
            DrawnLine line;
            line.start = composed.start;
            line.span = composed.length;
            line.originX = box.left;
            line.segmentStart = PMPoint(line.originX, 0);
            // In line coordinates y = 0 is the bottom of the line and negative y goes up, so the
            // segment runs along the left edge from bottom to top.
            line.segmentEnd = PMPoint(line.originX, -composed.height);
            line.positions = Positions(story, composed.start, composed.length);
            if (gGlyphTransforms) {
                // A glyph starts where the unit before it ends: positions 6, 12, 18 give
                // translations of 0, 6 and 12 from originX.
                for (std::size_t k = 0; k < line.positions.size(); ++k)
                    line.glyphTransforms.push_back(
                        PMMatrix::Translation(line.originX + (k > 0 ? line.positions[k - 1] : 0), 0));
            }
            // The shift to the line's bottom is applied before the item matrix, so it is in inner
            // units. With top 100, composed.top 12 and height 14 the line's y = 0 falls at 126.
            GraphicsData lineData{port_, PMMatrix::Translation(0, top + composed.top + composed.height) * matrix};
            for (IGlobalTextAdornment* adornment : drawing) {
                port_->SetMatrix(lineData.matrix);
                adornment->DrawLine(line, &lineData);
            }
            if (strand) DrawRuns(strand.get(), line, &lineData);
        }
        for (IGlobalTextAdornment* adornment : drawing) {
            port_->SetMatrix(parcelData.matrix);
            adornment->EndParcel(&parcelData);
        }
    }

    // The text adornments of the attributes of each character run on a line.
    void DrawRuns(IAttributeStrand* strand, const DrawnLine& line, GraphicsData* gd) {
        TextIndex at = line.start;
        const TextIndex end = line.start + line.span;
        while (at < end) {
            TextIndex runStart = -1;
            int32_t length = 0;
            const AttributeBossListRef overrides = strand->GetOverrides(at, &runStart, &length);
            // A run without length would leave at unchanged and the loop would not end.
            if (length <= 0) break;
            // A run can go on past the line: with at 25, end 30 and a reported length of 20, the
            // span is 5.
            const int32_t span = std::min(length, end - at);
            for (int32_t n = 0; overrides && n < overrides->CountBosses(); ++n) {
                InterfacePtr<ITextAdornment> adornment(
                    static_cast<ITextAdornment*>(overrides->QueryBossN(n, ITextAdornment::kIID)));
                // An attribute class without ITextAdornment has nothing to draw.
                if (!adornment) continue;
                port_->SetMatrix(gd->matrix);
                adornment->Draw(DrawnRun{::GetClass(adornment.get()), at, span, &line}, gd);
            }
            at += span;
        }
    }

    // Where each unit of [start, start + length) ends, as composition measures the units.
    std::vector<double> Positions(UID story, TextIndex start, int32_t length) const {
        std::vector<double> out;
        InterfacePtr<ITextModel> model(db_, story);
        InterfacePtr<ITextStrand> text(
            model ? static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)) : nullptr);
        InterfacePtr<IParagraphAccess> access(db_, story);
        // An empty result leaves the line without positions; the line itself is still drawn.
        if (!text || !access || length <= 0) return out;
        const std::u16string units = text->ReadText(start, length);
        double x = 0, size = 12;
        // Starting at start, not beyond it, makes the first measured unit look up its size.
        TextIndex sizeEnd = start;
        for (std::size_t i = 0; i < units.size(); ++i) {
            const TextIndex at = start + static_cast<TextIndex>(i);
            const char16_t c = units[i];
            if (c == kTextChar_ObjectReplacementCharacter) {
                x += TextInlines::WidthAt(db_, story, at);
            } else if (c != kTextChar_CR && c != u'\n' &&
                       text_composer::KindOf(c) != text_composer::UnitKind::kZeroWidth) {
                // The size is asked for once per run: a run of 5 found at 10 serves units 10 to
                // 14, and 15 asks again.
                if (at >= sizeEnd) {
                    int32_t run = 0;
                    InterfacePtr<ITextAttrRealNumber> value(static_cast<ITextAttrRealNumber*>(access->QueryAttributeRun(
                        kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID, at, start + length, &run)));
                    size = value ? value->Get() : 12;
                    // At least one unit is covered even if the query leaves run at 0.
                    sizeEnd = at + std::max(run, 1);
                }
                x += 0.5 * size;
            }
            // Units without width also get an entry, so index i stays matched to start + i. At 12
            // points, two letters and a CR give 6, 12, 12.
            out.push_back(x);
        }
        return out;
    }

    IDataBase* db_;
    int32_t flags_;
    // Borrowed, like db_; both must outlive the pass.
    IGraphicsPort* port_;
    PMMatrix toList_;
    std::vector<InterfacePtr<IGlobalTextAdornment>> global_;
    // Holds null for classes that could not give an IAdornmentShape.
    std::map<ClassID, InterfacePtr<IAdornmentShape>> shapes_;
    // Text columns in the order DrawItem met them, which is also the order their text is drawn.
    std::vector<UID> textFrames_;
};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(GlobalTextAdornmentProvider, kGlobalTextAdornmentProviderImpl)

namespace DrawPasses {

// The switch is shared by all passes and stays as set until the next call.
void SetGlyphTransforms(bool on) { gGlyphTransforms = on; }

bool DrawPage(IDataBase* document, int32_t pageIndex, int32_t flags, double scale, IGraphicsPort* port) {
    // The isfinite test also stops NaN, which would pass the comparison with 0. Every check that
    // returns false comes before the port is touched.
    if (document == nullptr || port == nullptr || !std::isfinite(scale) || scale <= 0) return false;
    InterfacePtr<IPageList> pages(document, document->GetRootUID());
    if (!pages || pageIndex < 0 || pageIndex >= pages->GetPageCount()) return false;
    const UID page = pages->GetNthPageUID(pageIndex);
    InterfacePtr<IHierarchy> pageHierarchy(document, page);
    InterfacePtr<IGeometry> pageGeometry(document, page);
    InterfacePtr<ISpreadPageList> spread(document, pageHierarchy ? pageHierarchy->GetSpreadUID() : kInvalidUID);
    if (!pageGeometry || !spread) return false;
    // GetItemsOnPage counts pages within the spread, so the document's page index can't be used:
    // page 4 of the document may be page 1 of its spread.
    int32_t inSpread = 0;
    while (inSpread < spread->GetNumPages() && spread->GetNthPageUID(inSpread) != page) ++inSpread;
    PMMatrix fromPasteboard;
    // A page matrix that can't be inverted, such as one that scales to zero, ends the call here.
    if (!InnerToPasteboardMatrix(pageGeometry.get()).Invert(&fromPasteboard)) return false;
    UIDList items(document);
    spread->GetItemsOnPage(inSpread, &items, 0, 0, 0);
    // The text calls set the matrix without Save and Restore, so the caller's matrix is kept here
    // and put back at the end.
    const PMMatrix saved = port->GetMatrix();
    // The move to page coordinates comes first, then the scale: a point 50 right of an unrotated,
    // unscaled page's origin lands at 100 for scale 2.
    Pass pass(document, flags, port, fromPasteboard * PMMatrix::Scaling(scale, scale));
    for (std::size_t i = 0; i < items.size(); ++i) pass.DrawItem(items[i]);
    pass.DrawText();
    port->SetMatrix(saved);
    return true;
}

}  // namespace DrawPasses
