// Selects the render paths of the plug-in linked into a test until the end
// of scope: the one-pixel reference loop is what the block loop must match
// to the bit.
#pragma once

#include "RenderPath.h"

class CRenderPathScope {
public:
    CRenderPathScope() : m_saved(CurrentRenderPaths()) {}
    ~CRenderPathScope() { SetRenderPaths(m_saved); }
    CRenderPathScope(const CRenderPathScope&) = delete;
    CRenderPathScope& operator=(const CRenderPathScope&) = delete;

    void Set(bool reference, CNoiseKernel::EPath kernel) { SetRenderPaths({reference, kernel}); }
    void Reference() { Set(true, CNoiseKernel::kPathScalar); }
    void Restore() { SetRenderPaths(m_saved); }

private:
    RenderPaths m_saved;
};
