#include "RenderPath.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

RenderPaths PathsFromEnvironment()
{
    const char* loop = std::getenv("FN_RENDER_PATH");
    return {loop != nullptr && std::strcmp(loop, "reference") == 0, CNoiseKernel::DefaultPath()};
}

// Atomics, so that a setter in a test never races a render on another thread.
const RenderPaths s_initial = PathsFromEnvironment();
std::atomic<bool> s_fReference{s_initial.reference};
std::atomic<int> s_nKernel{int(s_initial.kernel)};

}  // namespace

RenderPaths CurrentRenderPaths()
{
    return {s_fReference.load(std::memory_order_relaxed),
            CNoiseKernel::EPath(s_nKernel.load(std::memory_order_relaxed))};
}

void SetRenderPaths(const RenderPaths& paths)
{
    s_fReference.store(paths.reference, std::memory_order_relaxed);
    s_nKernel.store(int(paths.kernel), std::memory_order_relaxed);
}
