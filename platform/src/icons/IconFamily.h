// Reading and rendering icon family data (the bytes of an .icns file).
#pragma once

#include <vector>

#include "platform/Icons.h"

struct FamilyElement {
    OSType type;
    const UInt8* data;
    size_t size;
};

// The elements of well-formed family data; false when it is not a family.
bool ParseFamily(const UInt8* bytes, size_t size, std::vector<FamilyElement>* elements);
// Family bytes with the element set (replaced or added).
std::vector<UInt8> FamilyWith(const std::vector<FamilyElement>& elements, OSType type, const UInt8* data,
                              size_t size);

// Pixels (0xAARRGGBB) of a drawable element ('PNGf' or 'PICT') rendered at
// width x height; false when the element is not drawable.
bool RenderElement(OSType type, const UInt8* data, size_t size, SInt16 width, SInt16 height,
                   std::vector<UInt32>* pixels);
// Applies the transform and lays the pixels over rect of the current port.
void PlotPixels(const Rect& rect, IconTransformType transform, std::vector<UInt32>& pixels);
