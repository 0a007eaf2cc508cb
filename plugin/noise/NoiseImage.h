// What the renderer knows of its target: a plain view of the pixels, a
// rectangle of them, and whom to tell as rows are finished.
#pragma once

#include <cstddef>

#include "NoiseTypes.h"

struct NoiseImage {
    unsigned char* base = nullptr;  // first byte of row 0
    ptrdiff_t rowBytes = 0;
    SInt32 depth = 32;  // bits per pixel: 32 (8-bit channels) or 64 (16-bit channels)
    // Where alpha, red, green and blue sit in a pixel, in channels: bytes at
    // 32 bits, 16-bit words at 64; each 0..3.
    SInt32 ia = 0, ir = 1, ig = 2, ib = 3;
    SInt32 width = 0, height = 0;
};

// Pixels left <= x < right, top <= y < bottom; empty or inverted draws nothing.
struct PixelRect {
    SInt32 left = 0, top = 0, right = 0, bottom = 0;
};

// Told after every kRowsPerProgressStep rows of a render.
class RowProgress {
public:
    virtual ~RowProgress() = default;
    // False stops the render; the rows drawn so far stay drawn.
    virtual bool RowsDone() = 0;
};

inline constexpr SInt32 kRowsPerProgressStep = 20;
