// A frame's place in the memory the parent shares with its workers: its
// image, and its compressed segments on the way to the file.
#pragma once

#include <cstdint>

#include "Offscreen.h"
#include "PngSegments.h"
#include "SharedMapping.h"

namespace epihost::cli {

struct FrameSlot {
    Offscreen* image = nullptr;
    SharedMapping buffers;   // bufferCount buffers of bufferBytes
    SharedMapping segments;  // a SegmentInfo per segment
    int bufferCount = 1;
    size_t bufferBytes = 0;

    SegmentInfo* Infos() const { return reinterpret_cast<SegmentInfo*>(segments.Data()); }
    // A segment's buffer is free again once the one bufferCount before it is
    // written.
    uint8_t* Buffer(int segment) const { return buffers.Data() + size_t(segment % bufferCount) * bufferBytes; }
};

}  // namespace epihost::cli
