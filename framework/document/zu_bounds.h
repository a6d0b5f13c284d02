// ZuBounds: a rectangle of the layout in points, as the framework's geometry passes it.
#pragma once

// Left, top, right, bottom. The same record carries the two end points of a line (first x,
// first y, second x, second y).
struct ZuBounds {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    friend bool operator==(const ZuBounds&, const ZuBounds&) = default;
};
