// Pictures: a handle holding our picture data, which is also what a .pct
// file holds after its 512-byte header (docs/picture-format.md). The data
// starts with the Picture record below (little-endian, the byte order of the
// machines we run on), then a payload: PNG data for pictures made from image
// files, or the list of drawing operations recorded between OpenPicture and
// ClosePicture.
#pragma once

#include "platform/Drawing.h"
#include "platform/MacMemory.h"

struct Picture {
    SInt16 picSize;  // low 16 bits of the data's size; informational
    Rect picFrame;
};
typedef Picture* PicPtr;
typedef PicPtr* PicHandle;

// Header bytes in a picture file before the picture data.
inline constexpr Size kPictureFileHeaderSize = 512;

// Starts recording on the current port: until ClosePicture, drawing there is
// recorded instead of shown. Null without a current port, or while the port
// already records. Drawing records as the frame and the port's clip region
// would clip it (the port's visible region does not apply).
PicHandle OpenPicture(const Rect* picFrame);
// Ends the recording on the current port and writes the picture's data.
void ClosePicture();
// Draws the picture into dstRect of the current port, scaled from its frame.
// Data that is not a picture draws nothing.
void DrawPicture(PicHandle myPicture, const Rect* dstRect);
// The picture's frame; an empty rectangle for data that is not a picture.
Rect* QDGetPictureBounds(PicHandle picH, Rect* outRect);
void KillPicture(PicHandle myPicture);

// Our own calls for making pictures from PNG images.
// A picture whose payload is the PNG data, framed (0, 0, height, width).
// Null when the bytes are not a PNG image libpng can read.
PicHandle QDCreatePictureFromPNG(const void* pngData, Size pngSize);
// Writes a picture file: the 512-byte header, then the picture data.
OSErr QDWritePictureFile(PicHandle picture, const char* path);
