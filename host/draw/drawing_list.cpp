// DrawingList: the recording graphics port.
#include "host/draw/drawing_list.h"

#include <cmath>

// Records port calls as a flat list and can replay that list into finished strokes. Points and
// line widths go through the current matrix as they arrive, so the matrix itself is not recorded
// and must be set before the calls it applies to. Strokes rebuilds colour, width and the rest from
// the records alone, with a save stack of its own.
double MatrixScale(const PMMatrix& matrix) {
    // Subtracting the image of the origin removes any translation. Rotation doesn't matter either:
    // a matrix that doubles and turns still gives 2.
    const PMPoint o = matrix.Transform(PMPoint(0, 0));
    const PMPoint x = matrix.Transform(PMPoint(1, 0));
    return std::hypot(x.x - o.x, x.y - o.y);
}

void DrawingList::Save() {
    // state_ holds just the matrix; colour, opacity and line settings live in the records and are
    // restored when Strokes replays them.
    saved_.push_back(state_);
    records_.push_back({DrawOp::kSave});
}

void DrawingList::Restore() {
    // A restore without a save is recorded and changes nothing, as a port of a printer does.
    if (!saved_.empty()) {
        state_ = saved_.back();
        saved_.pop_back();
    }
    records_.push_back({DrawOp::kRestore});
}

void DrawingList::SetRGBColor(double red, double green, double blue) {
    records_.push_back({DrawOp::kSetColor, red, green, blue});
}

void DrawingList::SetOpacity(double opacity) { records_.push_back({DrawOp::kSetOpacity, opacity}); }

void DrawingList::SetLineWidth(double width) {
    // The scaled width is fixed by the matrix in force now, and a later SetMatrix doesn't change
    // it. Width 2 under a scale of 1.5 is recorded as 2 and 3.
    records_.push_back({DrawOp::kSetLineWidth, width, width * MatrixScale(state_.matrix)});
}

void DrawingList::SetLineCap(int32_t cap) { records_.push_back({DrawOp::kSetLineCap, static_cast<double>(cap)}); }

void DrawingList::SetLineJoin(int32_t join) { records_.push_back({DrawOp::kSetLineJoin, static_cast<double>(join)}); }

void DrawingList::NewPath() { records_.push_back({DrawOp::kNewPath}); }

void DrawingList::MoveTo(double x, double y) {
    // Since each point is transformed on arrival, one path may hold points given under different
    // matrices.
    const PMPoint p = state_.matrix.Transform(PMPoint(x, y));
    records_.push_back({DrawOp::kMoveTo, p.x, p.y});
}

void DrawingList::LineTo(double x, double y) {
    const PMPoint p = state_.matrix.Transform(PMPoint(x, y));
    records_.push_back({DrawOp::kLineTo, p.x, p.y});
}

void DrawingList::Stroke() { records_.push_back({DrawOp::kStroke}); }

void DrawingList::Clear() {
    records_.clear();
    saved_.clear();
    // The matrix also goes back to its default.
    state_ = State{};
}

std::vector<StrokedPath> DrawingList::Strokes() const {
    // The graphics state as the records set it, saved and restored as they say.
    std::vector<StrokedPath> out;
    StrokedPath state;
    std::vector<StrokedPath> saved;
    // Kept apart from the saved state, so a save or restore in the middle of a path leaves its
    // points alone.
    std::vector<std::vector<PMPoint>> path;
    for (const DrawRecord& r : records_) {
        switch (r.op) {
            case DrawOp::kSave: saved.push_back(state); break;
            case DrawOp::kRestore:
                if (!saved.empty()) {
                    state = saved.back();
                    saved.pop_back();
                }
                break;
            case DrawOp::kSetColor:
                state.red = r.a;
                state.green = r.b;
                state.blue = r.c;
                break;
            case DrawOp::kSetOpacity: state.opacity = r.a; break;
            case DrawOp::kSetLineWidth:
                state.width = r.a;
                state.scaledWidth = r.b;
                break;
            case DrawOp::kSetLineCap: state.cap = static_cast<int32_t>(r.a); break;
            case DrawOp::kSetLineJoin: state.join = static_cast<int32_t>(r.a); break;
            case DrawOp::kNewPath: path.clear(); break;
            // Each move opens a new subpath; one with no line after it stays as a single point.
            case DrawOp::kMoveTo: path.push_back({PMPoint(r.a, r.b)}); break;
            case DrawOp::kLineTo:
                // A line without a current point starts at its own end.
                if (path.empty()) path.push_back({});
                path.back().push_back(PMPoint(r.a, r.b));
                break;
            case DrawOp::kStroke: {
                // The stroke takes a copy, so later colour or width changes don't reach it. The
                // path is then used up: a second stroke straight after gives an entry without
                // subpaths.
                StrokedPath stroked = state;
                stroked.subpaths = path;
                out.push_back(std::move(stroked));
                path.clear();
                break;
            }
        }
    }
    return out;
}
