// DrawingList: a graphics port that records what is drawn, record by record, for tests and for
// turning a page's drawing into another form later.
//
// Each record keeps everything its operation means, in the list's coordinates (the page's at
// the pass's scale): a point after the current matrix, a line width as given and as it measures
// after the matrix. Nothing is merged or dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "host/draw/graphics_port.h"

enum class DrawOp : int32_t {
    kSave,
    kRestore,
    kSetColor,      // a, b, c: red, green, blue (0-1)
    kSetOpacity,    // a: the opacity
    kSetLineWidth,  // a: the width as given; b: the width after the matrix
    kSetLineCap,    // a: the cap
    kSetLineJoin,   // a: the join
    kNewPath,
    kMoveTo,        // a, b: the point after the matrix
    kLineTo,        // a, b: the point after the matrix
    kStroke,
};

struct DrawRecord {
    DrawOp op = DrawOp::kSave;
    double a = 0, b = 0, c = 0;
};

// A stroked path with the state it was stroked in, read out of the records.
struct StrokedPath {
    double red = 0, green = 0, blue = 0;
    double opacity = 1;
    double width = 1;        // as given
    double scaledWidth = 1;  // after the matrix
    int32_t cap = 0, join = 0;
    // Each subpath: its move-to point and the line-to points after it.
    std::vector<std::vector<PMPoint>> subpaths;
};

class DrawingList final : public IGraphicsPort {
public:
    DrawingList() = default;

    void Save() override;
    void Restore() override;
    void SetRGBColor(double red, double green, double blue) override;
    void SetOpacity(double opacity) override;
    void SetLineWidth(double width) override;
    void SetLineCap(int32_t cap) override;
    void SetLineJoin(int32_t join) override;
    void NewPath() override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void Stroke() override;
    void SetMatrix(const PMMatrix& matrix) override { state_.matrix = matrix; }
    PMMatrix GetMatrix() const override { return state_.matrix; }

    const std::vector<DrawRecord>& Records() const { return records_; }
    // Every stroke, in order.
    std::vector<StrokedPath> Strokes() const;
    // Saves not yet restored (0 after a balanced pass).
    int32_t Depth() const { return static_cast<int32_t>(saved_.size()); }
    void Clear();

private:
    struct State {
        PMMatrix matrix;
    };
    State state_;
    std::vector<State> saved_;
    std::vector<DrawRecord> records_;
};

// The scale of a matrix along x: the length (0, 0)-(1, 0) takes after it.
double MatrixScale(const PMMatrix& matrix);
