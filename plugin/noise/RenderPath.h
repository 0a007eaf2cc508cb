// Which loop renders and on which vector path: the block loop through the
// noise kernel, or the one-pixel loop through the one-point sum that the
// block loop must match to the bit (kept for tests and for debugging). The
// kernel's path is the whole block loop's: its plane mapping, value pipeline
// and pixel output run on the same vector units.
#pragma once

#include "fast/NoiseKernel.h"

struct RenderPaths {
    bool reference = false;
    CNoiseKernel::EPath kernel = CNoiseKernel::kPathScalar;
};

// Chosen once, when the plug-in is loaded: FN_RENDER_PATH=reference picks the
// one-pixel loop, FN_NOISE_PATH the vector path (CNoiseKernel::DefaultPath).
RenderPaths CurrentRenderPaths();

// For tests that compare the paths in one process. A kernel path this
// processor lacks falls back to the best one it has when a render starts.
void SetRenderPaths(const RenderPaths& paths);
