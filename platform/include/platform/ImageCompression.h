// The graphics importer: a component that reads picture or image data from a
// handle and draws it into a port. Importers exist for type 'grip' with the
// subtypes 'PICT' (the picture file layout: 512 header bytes, then picture
// data, Pictures.h) and 'PNGf' (a PNG file).
#pragma once

#include "platform/MacMemory.h"
#include "platform/QDOffscreen.h"

struct ComponentInstanceRecord;
typedef ComponentInstanceRecord* ComponentInstance;
typedef ComponentInstance GraphicsImportComponent;
typedef SInt32 ComponentResult;

inline constexpr OSType GraphicsImporterComponentType = FOUR_CHAR_CODE("grip");
inline constexpr OSType kQTFileTypePicture = FOUR_CHAR_CODE("PICT");
inline constexpr OSType kQTFileTypePNG = FOUR_CHAR_CODE("PNGf");

enum : OSErr {
    invalidComponentID = -3000,
    badComponentType = -2005,
    noDataErr = -2012,      // no data given yet
    badImageDataErr = -2013, // the data is not an image of the importer's kind
};

OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci);
OSErr CloseComponent(ComponentInstance aComponentInstance);

// The importer reads the handle when it draws; the caller keeps it.
ComponentResult GraphicsImportSetDataHandle(GraphicsImportComponent ci, Handle h);
// The image's own rectangle: the picture frame, or (0, 0, height, width).
ComponentResult GraphicsImportGetNaturalBounds(GraphicsImportComponent ci, Rect* naturalBounds);
// The part of the image to draw; all of it unless set.
ComponentResult GraphicsImportGetSourceRect(GraphicsImportComponent ci, Rect* sourceRect);
ComponentResult GraphicsImportSetSourceRect(GraphicsImportComponent ci, const Rect* sourceRect);
// Where to draw: the port (null: the current one when drawing) and the
// rectangle in it (the natural bounds unless set).
ComponentResult GraphicsImportSetGWorld(GraphicsImportComponent ci, CGrafPtr port, GDHandle gd);
ComponentResult GraphicsImportSetBoundsRect(GraphicsImportComponent ci, const Rect* bounds);
ComponentResult GraphicsImportDraw(GraphicsImportComponent ci);
