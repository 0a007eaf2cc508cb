// The hook MoveTo and LineTo call: while a polygon is open on the port the
// point becomes a vertex, and nothing is drawn.
#pragma once

#include "platform/QDOffscreen.h"

bool PolyRecordPoint(CGrafPtr port, SInt16 h, SInt16 v);
void ForgetOpenPoly(CGrafPtr port);
