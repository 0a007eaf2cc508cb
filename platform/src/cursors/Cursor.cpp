// The cursor shown now, the standard cursors drawn as 16 x 16 bit pictures,
// and the registry of named pixel-map cursors. Every cursor is kept as
// pixels, so a backend can show any of them the same way.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "offscreen/PixMaps.h"
#include "platform/Backend.h"
#include "platform/Cursors.h"

namespace {

// Pixels run row by row from the top left, width * height of them, with alpha in the high byte.
struct CursorImage {
    std::string name;
    SInt16 width = 0;
    SInt16 height = 0;
    std::vector<UInt32> pixels;
    Point hotSpot{0, 0};
};

// 'X' black, '.' white, ' ' transparent; rows of 16.
struct CursorArt {
    const char* name;
    Point hotSpot;  // v, h
    const char* rows[16];
};

// Hot spots give v first: {7, 4} for the iBeam is row 7, column 4, the middle of its crossbar.
const CursorArt kArt[] = {
    {"arrow", {0, 0},
     {"X               ", "XX              ", "X.X             ", "X..X            ", "X...X           ",
      "X....X          ", "X.....X         ", "X......X        ", "X.......X       ", "X........X      ",
      "X.....XXXXX     ", "X..X..X         ", "X.X X..X        ", "XX  X..X        ", "X    X..X       ",
      "     XXXX       "}},
    {"iBeam", {7, 4},
     {" XXX XXX        ", "    X           ", "    X           ", "    X           ", "    X           ",
      "    X           ", "    X           ", "  XXXXX         ", "    X           ", "    X           ",
      "    X           ", "    X           ", "    X           ", "    X           ", " XXX XXX        ",
      "                "}},
    {"cross", {7, 7},
     {"       X        ", "       X        ", "       X        ", "       X        ", "       X        ",
      "       X        ", "       X        ", "XXXXXXXXXXXXXXX ", "       X        ", "       X        ",
      "       X        ", "       X        ", "       X        ", "       X        ", "       X        ",
      "                "}},
    {"plus", {7, 7},
     {"                ", "     .....      ", "     .XXX.      ", "     .XXX.      ", "     .XXX.      ",
      " ....XXXXX....  ", " .XXXXXXXXXXX.  ", " .XXXXXXXXXXX.  ", " .XXXXXXXXXXX.  ", " ....XXXXX....  ",
      "     .XXX.      ", "     .XXX.      ", "     .XXX.      ", "     .....      ", "                ",
      "                "}},
    {"watch", {7, 7},
     {"    XXXXXXX     ", "    XXXXXXX     ", "   XX.....XX    ", "  X.........X   ", " X.....X.....X  ",
      " X.....X.....X  ", "X......X......X ", "X......XXXX...XX", "X.............X ", " X...........X  ",
      " X...........X  ", "  X.........X   ", "   XX.....XX    ", "    XXXXXXX     ", "    XXXXXXX     ",
      "                "}},
    {"pointingHand", {0, 5},
     {"     XX         ", "    X..X        ", "    X..X        ", "    X..X        ", "    X..XXX      ",
      "    X..X..XXX   ", " XX X..X..X..XX ", "X..XX........X.X", "X...X..........X", " X.............X",
      "  X............X", "  X...........X ", "   X..........X ", "    X........X  ", "     X.......X  ",
      "     XXXXXXXXX  "}},
};

// Positions in kArt. The order must match the table, because these values index both kArt and the
// arrays in Standard.
enum ArtIndex { kArrow, kIBeam, kCross, kPlus, kWatch, kPointingHand };

constexpr UInt32 kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

// Widens a one-bit cursor to pixels. A set data bit gives black whatever the mask says, a mask bit
// alone gives white, and neither leaves the pixel at 0, which is transparent.
CursorImage FromBits(const std::string& name, const Cursor& c)
{
    CursorImage image{name, 16, 16, std::vector<UInt32>(256, 0u), c.hotSpot};
    for (int v = 0; v < 16; ++v)
        for (int h = 0; h < 16; ++h) {
            // The high bit is the leftmost pixel: column 0 is 0x8000 and column 15 is 0x0001.
            const UInt16 bit = UInt16(0x8000u >> h);
            if (c.data[v] & bit)
                image.pixels[size_t(v * 16 + h)] = kBlack;
            else if (c.mask[v] & bit)
                image.pixels[size_t(v * 16 + h)] = kWhite;
        }
    return image;
}

// Packs a picture into data and mask bits, which FromBits can turn back into the same picture. The
// arrow's third row, "X.X", gives data 0xA000 and mask 0xE000.
Cursor BitsOf(const CursorArt& art)
{
    // Cleared first, since the loop only ever sets bits.
    Cursor c{};
    // The test for the terminator lets a row be shorter than 16 characters; the rest of it stays
    // transparent.
    for (int v = 0; v < 16; ++v)
        for (int h = 0; h < 16 && art.rows[v][h]; ++h) {
            const UInt16 bit = UInt16(0x8000u >> h);
            if (art.rows[v][h] == 'X')
                c.data[v] = UInt16(c.data[v] | bit);
            if (art.rows[v][h] != ' ')
                c.mask[v] = UInt16(c.mask[v] | bit);
        }
    c.hotSpot = art.hotSpot;
    return c;
}

// The standard cursors as bits, with a master pointer to each, so that the address of a master can
// serve as a CursHandle. The masters point into the object itself, so it must not be copied or
// moved.
struct Standard {
    Cursor bits[std::size(kArt)];
    CursPtr masters[std::size(kArt)];
    Standard()
    {
        for (size_t i = 0; i < std::size(kArt); ++i) {
            bits[i] = BitsOf(kArt[i]);
            masters[i] = &bits[i];
        }
    }
};

Standard& Standards()
{
    // Built on first use and never deleted, which keeps the handles from GetCursor valid for the
    // life of the process.
    static auto* standard = new Standard;
    return *standard;
}

std::map<std::string, CursorImage>& Named()
{
    static auto* named = new std::map<std::string, CursorImage>;
    return *named;
}

CursorImage& Shown()
{
    // Starts out as the arrow, so there is an image to report before any cursor has been set. The
    // backend hears of a cursor only through Show.
    static auto* shown = new CursorImage(FromBits(kArt[kArrow].name, Standards().bits[kArrow]));
    return *shown;
}

void Show(const CursorImage& image)
{
    // The copy is made before the backend is called because the image it gets holds bare pointers.
    // They must point into Shown(), not into the caller's image, which is often a temporary.
    Shown() = image;
    const CursorImage& now = Shown();
    GetPlatformBackend()->ShowCursor(
        PlatformCursorImage{now.name.c_str(), now.width, now.height, now.pixels.data(), now.hotSpot});
}

void ShowStandard(ArtIndex index)
{
    Show(FromBits(kArt[index].name, Standards().bits[index]));
}

}  // namespace

// The handle leads to the shared bits, not to a copy, so writing through it would change the
// standard cursor for everyone, and the caller must not free it.
CursHandle GetCursor(SInt16 cursorID)
{
    switch (cursorID) {
    case iBeamCursor:
        return &Standards().masters[kIBeam];
    case crossCursor:
        return &Standards().masters[kCross];
    case plusCursor:
        return &Standards().masters[kPlus];
    case watchCursor:
        return &Standards().masters[kWatch];
    // The arrow and the pointing hand have no ID here; they are reached through InitCursor and
    // SetThemeCursor.
    default:
        return nullptr;
    }
}

void SetCursor(const Cursor* crsr)
{
    if (!crsr)
        return;
    // Cursors are matched by content, not address, so a caller's own copy of a standard cursor is
    // still shown under its standard name. The hot spot is part of the comparison: an arrow with a
    // different one is shown as "custom".
    for (size_t i = 0; i < std::size(kArt); ++i)
        if (std::memcmp(crsr, &Standards().bits[i], sizeof(Cursor)) == 0) {
            ShowStandard(ArtIndex(i));
            return;
        }
    Show(FromBits("custom", *crsr));
}

void InitCursor()
{
    ShowStandard(kArrow);
}

OSStatus SetThemeCursor(ThemeCursor inCursor)
{
    switch (inCursor) {
    case kThemeArrowCursor:
        ShowStandard(kArrow);
        return noErr;
    case kThemeIBeamCursor:
        ShowStandard(kIBeam);
        return noErr;
    case kThemeCrossCursor:
        ShowStandard(kCross);
        return noErr;
    case kThemePlusCursor:
        ShowStandard(kPlus);
        return noErr;
    case kThemeWatchCursor:
        ShowStandard(kWatch);
        return noErr;
    case kThemePointingHandCursor:
        ShowStandard(kPointingHand);
        return noErr;
    // An unknown theme cursor leaves the shown one in place.
    default:
        return themeBadCursorIndexErr;
    }
}

// Copies the pixels into the registry, so neither pixel map is needed after the call. The mask is
// optional, but one that is given and can't be viewed is an error.
OSStatus QDRegisterNamedPixMapCursor(PixMapHandle crsr, PixMapHandle mask, Point hotSpot, const char* name)
{
    PixelView view, maskView;
    if (!name || !*name || !ViewOfPixMap(crsr, &view))
        return paramErr;
    const bool masked = mask != nullptr;
    if (masked && !ViewOfPixMap(mask, &maskView))
        return paramErr;
    // A name in use is refused, not replaced; it has to be unregistered first.
    if (Named().count(name))
        return kQDCursorAlreadyRegistered;
    CursorImage image;
    image.name = name;
    image.width = SInt16(view.bounds.right - view.bounds.left);
    image.height = SInt16(view.bounds.bottom - view.bounds.top);
    image.pixels.reserve(size_t(image.width) * size_t(image.height));
    // Rows go in the outer loop so that the pixels land in the row order CursorImage needs.
    for (SInt16 v = view.bounds.top; v < view.bounds.bottom; ++v)
        for (SInt16 h = view.bounds.left; h < view.bounds.right; ++h) {
            UInt32 pixel = *view.At(h, v);
            if (masked) {
                // The two maps are lined up by their top left corners, as their bounds may start
                // at different places: with the image's left at 10 and the mask's at 0, column 12
                // reads mask column 2.
                const SInt16 mh = SInt16(h - view.bounds.left + maskView.bounds.left);
                const SInt16 mv = SInt16(v - view.bounds.top + maskView.bounds.top);
                const bool inside = mh < maskView.bounds.right && mv < maskView.bounds.bottom;
                // Only the mask's alpha byte is used, and it replaces the pixel's own alpha.
                // Pixels beyond a smaller mask become transparent. Without a mask the alpha from
                // the pixel map stays.
                pixel = (pixel & 0x00FFFFFFu) | (inside ? (*maskView.At(mh, mv) & 0xFF000000u) : 0u);
            }
            image.pixels.push_back(pixel);
        }
    // The hot spot is forced inside the image: an h of 20 in an image 16 wide becomes 15.
    image.hotSpot.h = std::clamp<SInt16>(hotSpot.h, 0, SInt16(image.width - 1));
    image.hotSpot.v = std::clamp<SInt16>(hotSpot.v, 0, SInt16(image.height - 1));
    Named()[name] = std::move(image);
    return noErr;
}

// Removes a name from the registry. An unknown name is an error and leaves the shown cursor alone.
OSStatus QDUnregisterNamedPixMapCursur(const char* name)
{
    if (!name)
        return paramErr;
    auto it = Named().find(name);
    if (it == Named().end())
        return kQDCursorNotRegistered;
    Named().erase(it);
    // The shown cursor is a copy; without its registration it must not stay.
    if (Shown().name == name)
        InitCursor();
    return noErr;
}

Boolean QDIsNamedPixMapCursorRegistered(const char* name)
{
    return name && Named().count(name) != 0;
}

OSStatus QDSetNamedPixMapCursor(const char* name)
{
    if (!name)
        return paramErr;
    auto it = Named().find(name);
    if (it == Named().end())
        return kQDCursorNotRegistered;
    // Show stores its own copy, so what is on screen does not depend on the registry entry.
    Show(it->second);
    return noErr;
}

// The name and pixel pointers lead into Shown(), so they hold only until the next cursor change; a
// caller that needs them longer must copy the data.
PlatformCursorImage GetCurrentCursorImage()
{
    const CursorImage& now = Shown();
    return PlatformCursorImage{now.name.c_str(), now.width, now.height, now.pixels.data(), now.hotSpot};
}
