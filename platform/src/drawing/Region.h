// A region is a list of disjoint, non-empty rectangles.
#pragma once

#include <vector>

#include "platform/Regions.h"

struct OpaqueRgnHandle {
    std::vector<Rect> rects;
};

// The rectangles of `a` with `b` cut out of them.
std::vector<Rect> SubtractRect(const Rect& a, const Rect& b);
