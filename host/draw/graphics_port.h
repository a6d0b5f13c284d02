// IGraphicsPort: the drawing operations a draw pass offers the adornments it calls, and
// GraphicsData, what it hands them with each call.
//
// Points go through the port's current matrix (set by the pass for each object it draws: the
// object's inner coordinates to the page's at the pass's scale), so an adornment draws in the
// inner coordinates of what it adorns. Save and restore keep the whole state: colour, opacity,
// line width, cap, join and the matrix.
#pragma once

#include <cstdint>

#include "host/layout/geometry.h"

class IGraphicsPort {
public:
    virtual ~IGraphicsPort() = default;

    virtual void Save() = 0;
    virtual void Restore() = 0;
    // Components 0-1.
    virtual void SetRGBColor(double red, double green, double blue) = 0;
    virtual void SetOpacity(double opacity) = 0;
    virtual void SetLineWidth(double width) = 0;
    // Cap 0 butt, 1 round, 2 projecting square; join 0 mitre, 1 round, 2 bevel.
    virtual void SetLineCap(int32_t cap) = 0;
    virtual void SetLineJoin(int32_t join) = 0;
    virtual void NewPath() = 0;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void Stroke() = 0;

    // The pass's own: the matrix points go through from now on.
    virtual void SetMatrix(const PMMatrix& matrix) = 0;
    virtual PMMatrix GetMatrix() const = 0;
};

// What an adornment is handed: the port and the matrix it draws through (inner to the page at
// the pass's scale), the port's current one.
struct GraphicsData {
    IGraphicsPort* port = nullptr;
    PMMatrix matrix;
};
