// The hooks drawing calls go through: while a picture records on the port,
// what would be drawn is added to the picture instead, and the caller draws
// nothing.
#pragma once

#include "platform/Pictures.h"

bool PictureRecording(CGrafPtr port);
// The recording stops; its picture keeps what it had when it was opened.
void ForgetPictureRecording(CGrafPtr port);
bool PictureRecordFill(CGrafPtr port, const Rect& area, UInt32 pixel);
bool PictureRecordInvert(CGrafPtr port, const Rect& area);

// How image pixels meet what is under them.
enum class PixelBlend : UInt8 {
    Copy,  // replace, alpha included
    Over,  // lay over by the pixel's alpha
};
bool PictureRecordImage(CGrafPtr port, const Rect& dst, SInt16 width, SInt16 height, const UInt32* pixels,
                        long rowWords, PixelBlend blend);
