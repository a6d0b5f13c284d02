// Link markers: frame, text and cell brackets drawn from the link-marker preferences.
#include "datalink/plugin/link_markers.h"

#include <algorithm>
#include <cmath>

#include "datalink/shared/vellacord_ids.h"
#include "framework/document/page_item_info.h"
#include "host/compose/text_frames.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/session.h"
#include "host/layout/item_geometry.h"
#include "host/resources/color_utils.h"
#include "host/tables/cell_rotation.h"
#include "host/tables/tables.h"

namespace {

constexpr double kMarkerOpacity = 0.8;
constexpr int32_t kMarkerCap = 2;
constexpr int32_t kMarkerJoin = 0;

// The session's link-marker preferences, with a reference; null without them.
ILinkMarkerPrefs* QuerySessionMarkerPrefs() {
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IWorkspace> workspace(session ? session->QueryWorkspace() : nullptr);
    if (!workspace) return nullptr;
    return static_cast<ILinkMarkerPrefs*>(workspace->QueryInterface(ILinkMarkerPrefs::kIID));
}

// Changes the port without restoring it; DrawLineMarkers and DrawCellMarker call it between Save
// and Restore.
void SetMarkerState(IGraphicsPort* port, double weight) {
    port->SetOpacity(kMarkerOpacity);
    port->SetLineWidth(weight);
    port->SetLineCap(kMarkerCap);
    port->SetLineJoin(kMarkerJoin);
}

// A stroke lies half on each side of its path. Moving the path in by half the weight keeps the
// stroke within the bounds: weight 2 puts the path 1 inside and the outer edge on the bounds.
PMRect Inset(const PMRect& r, double by) { return PMRect(r.left + by, r.top + by, r.right - by, r.bottom - by); }

}  // namespace


// --- TagFrameAdornment ---------------------------------------------------------------------

void TagFrameAdornment::DrawFrameMarker(IPMUnknown* item, GraphicsData* gd, int32_t flags) {
    // Of the three bits tested, 0x800 must be set and 0x200 and 0x1000 must be clear: 0x801 draws,
    // 0xA00 does not.
    if ((flags & 0x1A00) != 0x800 || item == nullptr || gd == nullptr || gd->port == nullptr) return;
    InterfacePtr<ILinkMarkerPrefs> prefs(QuerySessionMarkerPrefs());
    if (!prefs || prefs->GetShown() == 0) return;
    InterfacePtr<IGeometry> geometry(item, IGeometry::kIID);
    if (!geometry) return;
    PMRect r = geometry->GetInnerBounds();

    // One unit of the item measured on the drawing: the stroke is never thinner than that.
    const PMPoint o = gd->matrix.Transform(PMPoint(0, 0));
    const PMPoint x = gd->matrix.Transform(PMPoint(1, 0));
    const double dx = x.x - o.x, dy = x.y - o.y;
    // Length of the transformed unit vector; when one part is 0 the other is the length, without a
    // root.
    const double s = dx == 0 ? std::fabs(dy) : dy == 0 ? std::fabs(dx) : std::sqrt(dx * dx + dy * dy);
    double w = prefs->GetStrokeWeight();
    if (w < s - 1e-8) w = s;
    r = Inset(r, w / 2);

    const double h = prefs->GetHeightRatio();
    const bool full = h == 1.0;
    double v = r.Height() * h;
    // A leg is at least 4 long, or as long as the frame is high if that is less: height 20 at
    // ratio 0.1 gives 2, raised to 4, while height 3 gives 3.
    if (v < 3.99999999) v = r.Height() - 1e-8 > 4 ? 4 : r.Height();
    double a = v * prefs->GetWidthRatio();
    // The arms of the two brackets may meet in the middle but not pass each other: an arm of 25 in
    // a frame 30 wide is cut to 15.
    if (a > r.Width() / 2 + 1e-8) a = r.Width() / 2;

    InterfacePtr<ITagData> tag(item, ITagData::kIID);
    // An item without a tag, or with one that is not set, takes the normal marker colour.
    const bool inactive = tag && tag->IsSet() && tag->IsInactive();
    double red = 0, green = 0, blue = 0;
    InterfacePtr<IColorUtils> utils(static_cast<IColorUtils*>(UtilsBoss::QueryUtils(IColorUtils::kIID)));
    if (utils) utils->GetRGBComponents(inactive ? prefs->GetInactiveColor() : prefs->GetColor(), &red, &green, &blue);

    IGraphicsPort* port = gd->port;
    port->SetRGBColor(red, green, blue);
    SetMarkerState(port, prefs->GetStrokeWeight());
    // First bracket, from the top left corner: arm, leg down and, at full height, the second arm.
    // There v equals the height, so the leg ends at r.bottom, where that arm starts.
    port->NewPath();
    port->MoveTo(r.left + a, r.top);
    port->LineTo(r.left, r.top);
    port->LineTo(r.left, r.top + v);
    if (full) port->LineTo(r.left + a, r.bottom);
    port->Stroke();
    // Second bracket, the first one turned by half a circle: it starts at the bottom right corner
    // and its leg goes up.
    port->NewPath();
    port->MoveTo(r.right - a, r.bottom);
    port->LineTo(r.right, r.bottom);
    port->LineTo(r.right, r.bottom - v);
    if (full) port->LineTo(r.right - a, r.top);
    port->Stroke();
}

// --- DataLinkGlobalTextAdornment -----------------------------------------------------------

DataLinkGlobalTextAdornment::DataLinkGlobalTextAdornment(IPMUnknown* boss)
    : CPMUnknown(boss), prefs_(QuerySessionMarkerPrefs()) {
    // Resolved once, because the inactive colour is a constant of the preferences. The normal
    // colour can be edited, so PrepareParcel resolves it again for each parcel with something to
    // mark.
    if (prefs_) inactiveColor_ = ColorOf(prefs_->GetInactiveColor());
}

DataLinkGlobalTextAdornment::Rgb DataLinkGlobalTextAdornment::ColorOf(int32_t color) {
    Rgb rgb;
    InterfacePtr<IColorUtils> utils(static_cast<IColorUtils*>(UtilsBoss::QueryUtils(IColorUtils::kIID)));
    if (utils) utils->GetRGBComponents(color, &rgb.red, &rgb.green, &rgb.blue);
    return rgb;
}

// Either of the bits 0x200 and 0x1000 rules drawing out, as for frames, but 0x800 is not required
// here.
bool DataLinkGlobalTextAdornment::WillDraw(int32_t flags) const {
    if ((flags & 0x1200) != 0) return false;
    return prefs_ && prefs_->GetShown() != 0;
}

// Sets up what CollectLineMarkers and FinishParcel work from, so it has to run before them for
// each parcel. A tagged cell is marked as a whole: strand_ then stays empty and its text gets no
// markers. Otherwise the strand is fetched for the lines.
void DataLinkGlobalTextAdornment::PrepareParcel(const DrawnParcel& parcel, GraphicsData*) {
    cellTagged_ = false;
    strand_.reset();
    InterfacePtr<ITableParcel> cell(parcel.handle, ITableParcel::kIID);
    if (cell && prefs_) {
        const UIDRef model = cell->GetTableModel();
        InterfacePtr<ITableModel> table(model, ITableModel::kIID);
        InterfacePtr<ICellAttributes> attributes(model, ICellAttributes::kIID);
        const GridAddress at = table ? table->GetGridAddress(cell->GetGridID()) : kBadGridAddress;
        InterfacePtr<ITagData> tag(
            attributes ? static_cast<ITagData*>(attributes->QueryCellAttribute(kLinkTagCellAttrBoss, at, ITagData::kIID))
                       : nullptr);
        if (tag && tag->IsSet()) {
            cellTagged_ = true;
            cellInactive_ = tag->IsInactive();
            cellRect_ = parcel.bounds;
            cellUpright_ = true;
            // No test of attributes is needed, since the tag can only have come from it. A cell
            // without the rotation attribute counts as not rotated.
            InterfacePtr<ICellAttrRealNumber> rotation(static_cast<ICellAttrRealNumber*>(
                attributes->QueryCellAttribute(kCellAttrTextRotationBoss, at, ICellAttrRealNumber::kIID)));
            const double angle = rotation ? rotation->Get() : 0;
            if (AnglesEqual(angle, 90) || AnglesEqual(angle, 270)) {
                // Width and height change places around the same top left corner: bounds of 100 by
                // 20 become 20 by 100.
                cellRect_ = PMRect(cellRect_.left, cellRect_.top, cellRect_.left + cellRect_.Height(),
                                   cellRect_.top + cellRect_.Width());
                cellUpright_ = false;
            }
            cellRect_ = Inset(cellRect_, prefs_->GetStrokeWeight() / 2);
        }
    }
    InterfacePtr<ITextParcel> text(parcel.handle, ITextParcel::kIID);
    if (!cellTagged_ && text) {
        textStart_ = parcel.textStart;
        // The parcel's last position is left out of the marking. Start 100 and span 11 give 10, so
        // markers end before position 110; a span of 1 leaves nothing to mark, and no strand is
        // fetched.
        textLast_ = parcel.textSpan - 1;
        if (parcel.textSpan >= 2) {
            InterfacePtr<ITextModel> model(text->QueryTextModel());
            if (model)
                strand_.reset(
                    static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kIID)));
        }
    }
    if ((cellTagged_ || strand_) && prefs_) markerColor_ = ColorOf(prefs_->GetColor());
    // The cached run may belong to another text. With an end of -1 the next lookup has to go to
    // the strand, and without a previous tag the first run does not count as a continuation.
    currentTag_.reset();
    previousTag_.reset();
    currentStart_ = -1;
    currentEnd_ = -1;
}

// Gives the link tag of the run at a position, null for a run without link, and the length from
// that position on. Only the end of the cached run is compared, so positions must not go backwards
// within a parcel. The tag is borrowed from the cache: a caller that keeps it needs its own
// reference. For a cached run from 10 to 29, position 25 gives start 10 and length 5.
ITagData* DataLinkGlobalTextAdornment::GetRunLinkTag(TextIndex at, int32_t* runLength, TextIndex* runStart) {
    if (at < currentEnd_) {
        *runStart = currentStart_;
        *runLength = currentEnd_ - at;
        return currentTag_.get();
    }
    // Kept so that CollectLineMarkers can tell whether a run at a line's start carries on the link
    // before it.
    previousTag_ = std::move(currentTag_);
    TextIndex start = -1;
    int32_t length = 0;
    const AttributeBossListRef list = strand_->GetOverrides(at, &start, &length);
    InterfacePtr<ITagData> tag(list ? static_cast<ITagData*>(list->QueryByClassID(kLinkTagTextAttrBoss, ITagData::kIID))
                                    : nullptr);
    // A tag that is not set counts as no link.
    if (tag && !tag->IsSet()) tag.reset();
    currentTag_ = std::move(tag);
    currentStart_ = start;
    currentEnd_ = at + length;
    *runStart = start;
    *runLength = length;
    return currentTag_.get();
}

// Walks the runs of one line and notes where links open and close, as offsets from the line's
// first character. A link that goes on over several lines gets its opening marker on the first and
// its closing marker on the last; within each parcel the part it holds is bracketed by itself.
void DataLinkGlobalTextAdornment::CollectLineMarkers(const DrawnLine& line, GraphicsData* gd) {
    if (!strand_ || line.span <= 0 || gd == nullptr || gd->port == nullptr) return;
    const TextIndex d = line.start;
    const TextIndex c = textStart_;
    // End of the markable text, exclusive, and l is the line's end cut to it. With h at 150, a
    // line from 140 with span 11 gets l = 150, not 151.
    const TextIndex h = c + textLast_;
    const TextIndex l = std::min(d + line.span, h);
    std::vector<Marker> markers;
    auto opening = [&](int32_t k, const ITagData* tag) { markers.push_back({k, false, tag->IsInactive()}); };
    auto closing = [&](int32_t k, const ITagData* tag) { markers.push_back({k, true, tag->IsInactive()}); };
    // The link that is open at this point of the line. It holds its own reference, because the
    // next lookups replace the cached tag.
    InterfacePtr<ITagData> openTag;
    TextIndex g = d;
    do {
        int32_t rl = 0;
        TextIndex rs = 0;
        ITagData* u = GetRunLinkTag(g, &rl, &rs);
        // A run of no length is the text's end: nothing follows.
        if (rl <= 0) break;
        if (u != nullptr && openTag) {
            // Two different links side by side: the old one closes on the character before the
            // run, the new one opens on its first. On a line from 120, a run starting at 135 gives
            // offsets 14 and 15. A run that starts at l belongs to the next line, so it only
            // closes the old link here.
            if (!u->Equals(openTag.get())) {
                closing(rs - d - 1, openTag.get());
                if (g < l) {
                    opening(rs - d, u);
                    if (g + rl >= h) closing(h - d - 1, u);
                }
                openTag = InterfacePtr<ITagData>(u, ITagData::kIID);
            } else if (g < l && g + rl >= h) {
                // Equal tags are one link split into several runs, so nothing is drawn between
                // them; only the end of the parcel closes it.
                closing(h - d - 1, u);
            }
        } else if (u != nullptr) {
            // At the start of the parcel the link opens even if its run began in earlier text.
            if (g <= c) {
                opening(0, u);
            } else if (g > d) {
                // This run starts behind the line; the next line opens it.
                if (g >= l) break;
                // At a later line's start the link opens only if its run begins here and the run
                // before it was not the same link. Otherwise it is already open from an earlier
                // line.
                opening(rs - d, u);
            } else if (rs >= d && !(previousTag_ && u->Equals(previousTag_.get()))) {
                opening(0, u);
            }
            if (g + rl >= h) {
                // The link lasts to the end of the parcel, so only the line that reaches that end
                // closes it.
                if (l >= h) closing(h - d - 1, u);
                break;
            }
            openTag = InterfacePtr<ITagData>(u, ITagData::kIID);
        } else if (openTag) {
            closing(rs - d - 1, openTag.get());
            openTag.reset();
        }
        // Position l itself is looked at too, because a link that ends with the line is closed by
        // the run after it: for a line from 120 with l = 140, that run gives closing offset 19,
        // the last character. A length of 0 has left the loop above, so g grows each time.
        g += rl;
    } while (g <= l);
    if (!markers.empty()) DrawLineMarkers(line, gd, markers);
}

void DataLinkGlobalTextAdornment::DrawLineMarkers(const DrawnLine& line, GraphicsData* gd,
                                                  const std::vector<Marker>& markers) {
    const bool vertical = line.segmentStart.x == line.segmentEnd.x;
    const double t =
        vertical ? std::min(line.segmentStart.y, line.segmentEnd.y) : std::max(line.segmentStart.x, line.segmentEnd.x);
    const double weight = prefs_->GetStrokeWeight();
    const double b = weight / 2;
    // Distance from y 0 up to the top of the path, with half the stroke and a small gap taken off.
    // For t = -10 and weight 1.5, b is 0.75 and a is 9.125.
    const double a = std::fabs(t) - (b + 0.125);
    const double ratio = prefs_->GetHeightRatio();
    double c = ratio * a;
    if (c < 2.99999999) c = 3;
    const double e = c * prefs_->GetWidthRatio();
    double f = 0;
    // At full height the leg also covers the b below y 0, so that both brackets reach from -a to
    // b: 9.125 + 0.75 = 9.875. The arm length e is taken before this addition. At other ratios f
    // stays 0 and the second arm has no length.
    if (ratio == 1.0) {
        c += b;
        f = e;
    }
    const double x0 = line.originX;
    const auto count = static_cast<int32_t>(line.positions.size());
    // The glyph transforms are used only when there is one for each character; otherwise the
    // points are just shifted along the line.
    const bool glyphs = line.glyphTransforms.size() == line.positions.size() && !line.glyphTransforms.empty();
    IGraphicsPort* port = gd->port;
    port->Save();
    SetMarkerState(port, weight);
    port->NewPath();
    const Rgb* last = nullptr;
    for (const Marker& m : markers) {
        // A marker that names no character of the line (a closing one for the frame's end
        // while the run goes on past this line) is drawn by the line that holds it.
        if (m.offset < 0 || m.offset >= count) continue;
        // Both colours are members, so comparing their addresses is enough to set the port's
        // colour only when it changes.
        const Rgb* color = m.inactive ? &inactiveColor_ : &markerColor_;
        if (last != color) {
            port->SetRGBColor(color->red, color->green, color->blue);
            last = color;
        }
        const auto k = static_cast<std::size_t>(m.offset);
        // A position is the end of its character, so the character starts where the one before
        // ends: with 5, 11, 18, offset 1 starts at 5 and is 6 wide.
        const double before = k > 0 ? line.positions[k - 1] : 0;
        const double after = line.positions[k];
        PMPoint points[4];
        if (!m.closing) {
            points[0] = PMPoint(e, -a);
            points[1] = PMPoint(0, -a);
            points[2] = PMPoint(0, -a + c);
            points[3] = PMPoint(f, -a + c);
        } else {
            // Closing markers stand at the character's end: its width from its own start.
            const double o = after - before;
            points[0] = PMPoint(o - e, b);
            points[1] = PMPoint(o, b);
            points[2] = PMPoint(o, b - c);
            points[3] = PMPoint(o - f, b - c);
        }
        // The points are relative to the character's start. Its transform places them on the
        // drawing, or else the line's origin and that start are added.
        for (PMPoint& p : points) p = glyphs ? line.glyphTransforms[k].Transform(p) : PMPoint(p.x + x0 + before, p.y);
        port->MoveTo(points[0].x, points[0].y);
        for (int i = 1; i < 4; ++i) port->LineTo(points[i].x, points[i].y);
        port->Stroke();
    }
    port->Restore();
}

// Draws the cell's marker after the lines and then drops the parcel's state, so no strand or tag
// stays referenced between parcels. The preferences are kept.
void DataLinkGlobalTextAdornment::FinishParcel(GraphicsData* gd) {
    if (cellTagged_ && gd != nullptr && gd->port != nullptr && prefs_) DrawCellMarker(gd);
    cellTagged_ = false;
    strand_.reset();
    currentTag_.reset();
    previousTag_.reset();
}

void DataLinkGlobalTextAdornment::DrawCellMarker(GraphicsData* gd) {
    const PMRect& r = cellRect_;
    const double w = prefs_->GetStrokeWeight();
    const double h = prefs_->GetHeightRatio();
    double v = h * (cellUpright_ ? r.Height() : r.Width());
    if (v < 2.99999999) v = 3;
    // Unlike in frames and text, the arm does not follow the leg's length: ratios 1.0 and 0.25
    // give 3.6 in a cell of any height.
    double a = h * prefs_->GetWidthRatio() * 14.4;
    const double across = cellUpright_ ? r.Width() : r.Height();
    // Both arms and their strokes have to fit side by side. At weight 1.5 an arm of 3.6 needs 10.2
    // in all; an upright cell 8 wide cuts it to 4 - 1.5 = 2.5.
    if ((a + w) * 2 - 1e-8 > across) a = across / 2 - w;
    // Without full height the last point of each bracket falls on the end of its leg and adds no
    // arm.
    const double m = h == 1.0 ? a : 0;
    const Rgb& color = cellInactive_ ? inactiveColor_ : markerColor_;
    IGraphicsPort* port = gd->port;
    port->Save();
    port->SetRGBColor(color.red, color.green, color.blue);
    SetMarkerState(port, w);
    port->NewPath();
    port->MoveTo(r.left + a, r.top);
    port->LineTo(r.left, r.top);
    port->LineTo(r.left, r.top + v);
    port->LineTo(r.left + m, r.top + v);
    // Starts the second bracket in the same path; one stroke draws both.
    port->MoveTo(r.right - a, r.bottom);
    port->LineTo(r.right, r.bottom);
    port->LineTo(r.right, r.bottom - v);
    port->LineTo(r.right - m, r.bottom - v);
    port->Stroke();
    port->Restore();
}

REGISTER_IMPLEMENTATION(TagFrameAdornment, kTagFrameAdornmentImpl)
REGISTER_IMPLEMENTATION(DataLinkGlobalTextAdornment, kDataLinkGlobalTextAdornmentImpl)
REGISTER_IMPLEMENTATION(TagTextAdornment, kTagTextAdornmentImpl)
