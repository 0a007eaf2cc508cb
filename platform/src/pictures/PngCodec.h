// PNG data in memory to and from 32-bit pixels (0xAARRGGBB words).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/MacTypes.h"

struct DecodedImage {
    SInt16 width = 0;
    SInt16 height = 0;
    std::vector<UInt32> pixels;
};

// False for data libpng cannot read, or images larger than 32767 pixels a side.
bool DecodePng(const void* data, size_t size, DecodedImage* image);
