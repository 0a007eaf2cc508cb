// The render loop: the noise of one parameter record drawn into a rectangle
// of an image, row by row, through the plane mapping, the fractal sum, the
// value pipeline and the pixel output.
#pragma once

#include "FractalParam.h"
#include "NoiseImage.h"

// Draws into the part of rect inside the image; the image's channel
// indices must each be 0..3. Unless the mode is COMPOSITE_OVERWRITE, pixels
// whose alpha is 0 are left as they are. progress, when given, is told after
// every kRowsPerProgressStep rows. False when progress stopped the render.
bool RenderNoise(const NoiseImage& image, const FRACTAL_PARAM& param, const PixelRect& rect, RowProgress* progress);
