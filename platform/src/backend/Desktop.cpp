// The desktop backend on SDL2. A platform window becomes an SDL window the
// first time it is shown; what the platform flushes is copied from the port
// into the window's surface and only that part is put on the screen. Plain
// windows (open popup menus) are borderless popup windows of their own, so
// a menu looks and tracks as it does headless.
//
// The clock is the wall clock; waiting for input waits on SDL's event queue
// until the deadline, so timers and auto-repeat keep their true speed inside
// tracking loops as well.
#include "platform/Desktop.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <vector>

#include "backend/DesktopKeys.h"
#include "drawing/Port.h"
#include "platform/CFString.h"
#include "platform/Cursors.h"
#include "windows/Window.h"

namespace {

// Gives the window's title as UTF-8, or an empty string when it has none or the conversion fails.
std::string TitleOf(WindowRef window)
{
    CFStringRef title = nullptr;
    if (CopyWindowTitleAsCFString(window, &title) != noErr || !title)
        return {};
    // Length counts UTF-16 units, and none needs more than four bytes of UTF-8; the extra byte
    // holds the terminating zero, so a title of 10 units gets 41 bytes.
    std::vector<char> utf8(size_t(CFStringGetLength(title)) * 4 + 1);
    const bool ok = CFStringGetCString(title, utf8.data(), CFIndex(utf8.size()), kCFStringEncodingUTF8);
    CFRelease(title);
    return ok ? std::string(utf8.data()) : std::string();
}

// Translates SDL's modifier state into the platform's bits; left and right keys count alike
// because the KMOD masks cover both.
UInt32 Modifiers(SDL_Keymod mod)
{
    UInt32 m = 0;
    if (mod & KMOD_SHIFT)
        m |= shiftKey;
    if (mod & KMOD_CAPS)
        m |= alphaLock;
    if (mod & KMOD_ALT)
        m |= optionKey;
    // Ctrl is this desktop's command key: the platform's shortcuts (cut,
    // copy, paste, select all) and anything else bound to the command key.
    if (mod & KMOD_CTRL)
        m |= cmdKey | controlKey;
    return m;
}

// Finds the SDL cursor for a platform cursor name. An unknown name clears *found and returns the
// arrow only as a filler, so callers must test *found before using the result.
SDL_SystemCursor SystemCursorFor(const std::string& name, bool* found)
{
    static const std::map<std::string, SDL_SystemCursor> kCursors = {
        {"arrow", SDL_SYSTEM_CURSOR_ARROW}, {"iBeam", SDL_SYSTEM_CURSOR_IBEAM},
        {"cross", SDL_SYSTEM_CURSOR_CROSSHAIR}, {"plus", SDL_SYSTEM_CURSOR_CROSSHAIR},
        {"watch", SDL_SYSTEM_CURSOR_WAIT}, {"pointingHand", SDL_SYSTEM_CURSOR_HAND},
    };
    const auto it = kCursors.find(name);
    *found = it != kCursors.end();
    return *found ? it->second : SDL_SYSTEM_CURSOR_ARROW;
}

// Events flow from SDL through Take into m_pending, and WaitForInput hands them out one at a time.
// Pixels flow the other way, from a window's port through Present and Copy into the SDL surface.
// Port coordinates are unscaled; multiplying by m_scale gives SDL's.
class DesktopBackend : public PlatformBackend {
public:
    bool Start(std::string* whyNot);

    EventTime Now() override;
    bool WaitForInput(EventTime deadline, RawInput* out) override;
    // A person can always act on a window.
    bool InputExhausted() override { return false; }
    void WindowDisposed(WindowRef window) override;
    void WindowVisibilityChanged(WindowRef window) override;
    void Present(WindowRef window, const Rect& area) override;
    void Beep() override;
    void ShowCursor(const PlatformCursorImage& cursor) override;
    void SetClipboardText(const std::string& utf8) override;
    std::string ClipboardText() override;

    void Idle(double seconds);
    int Scale() const { return m_scale; }

private:
    // The SDL side of one platform window. The title is the one last given to SDL, kept so that
    // Present calls SDL only when it has changed.
    struct Screen {
        SDL_Window* sdl = nullptr;
        std::string title;
    };

    // Looks up without creating, and returns null for a window that was never opened; Open creates
    // the SDL window on demand.
    Screen* ScreenOf(WindowRef window);
    Screen* Open(WindowRef window);
    WindowRef WindowOf(Uint32 sdlId);
    // The platform window under a point on the screen, front first.
    WindowRef WindowAt(int x, int y);
    void Copy(WindowRef window, Screen& screen, const Rect& area);
    // Turns one SDL event into input (queued in m_pending) or handles it.
    void Take(const SDL_Event& e, bool keepInput);
    void QueueMouse(RawInput::Kind kind, Uint32 sdlWindow, int x, int y);
    void QueueKey(RawInput::Kind kind, UInt8 charCode, UInt32 keyCode, UInt32 modifiers, WindowRef window);

    // Performance counter reading at Start; Now counts from here, so event times and deadlines
    // share this zero.
    Uint64 m_start = 0;
    int m_scale = 1;
    // Holds windows from their first Open until WindowDisposed. Map entries keep their address
    // while others are added, so a Screen pointer stays valid until its own window is erased.
    std::map<WindowRef, Screen> m_screens;
    std::deque<RawInput> m_pending;
    // System cursors are made once and reused, so ShowCursor must not free them; only
    // m_customCursor is freed when it is replaced.
    std::map<SDL_SystemCursor, SDL_Cursor*> m_systemCursors;
    SDL_Cursor* m_customCursor = nullptr;
};

DesktopBackend* s_desktop = nullptr;

bool DesktopBackend::Start(std::string* whyNot)
{
    // The host answers Ctrl-C itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without this SDL adds a quit event when its last window closes; here closing is left to the
    // window's handlers.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SDL turns the screen saver off by default.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The click that activates a window is delivered as well, so a control reacts to the first
    // click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        if (whyNot)
            *whyNot = std::string("the video system did not start: ") + SDL_GetError();
        return false;
    }
    m_start = SDL_GetPerformanceCounter();
    // A positive whole number in the environment sets the scale outright; zero, negative or
    // non-numeric text falls through to the display's density.
    if (const char* forced = std::getenv("FN_DISPLAY_SCALE"); forced && std::atoi(forced) > 0) {
        m_scale = std::atoi(forced);
    } else {
        // 96 dpi is scale 1, and the result is a whole number of at least 1. The added 0.05 lets a
        // display just short of a multiple reach it: 188 dpi gives 1.96 + 0.05 and so 2, while 144
        // dpi gives 1.55 and so 1.
        float dpi = 0;
        if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) == 0 && dpi > 0)
            m_scale = std::max(1, int(std::floor(dpi / 96.0f + 0.05f)));
    }
    // Take gets typed characters from SDL_TEXTINPUT events, which arrive only while text input is
    // on.
    SDL_StartTextInput();
    return true;
}

EventTime DesktopBackend::Now()
{
    // The counters are subtracted as integers before the conversion to double, so a large counter
    // value costs no precision. The result is in seconds.
    return double(SDL_GetPerformanceCounter() - m_start) / double(SDL_GetPerformanceFrequency());
}

DesktopBackend::Screen* DesktopBackend::ScreenOf(WindowRef window)
{
    const auto it = m_screens.find(window);
    return it == m_screens.end() ? nullptr : &it->second;
}

DesktopBackend::Screen* DesktopBackend::Open(WindowRef window)
{
    if (Screen* screen = ScreenOf(window))
        return screen;
    // The window is created hidden at its scaled bounds; WindowVisibilityChanged shows it. Sizes
    // are kept at 1 or more, so empty bounds still ask SDL for a usable size.
    const Rect& b = window->bounds;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (window->windowClass == kPlainWindowClass)
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
    Screen screen;
    screen.title = TitleOf(window);
    screen.sdl = SDL_CreateWindow(screen.title.c_str(), b.left * m_scale, b.top * m_scale,
                                  std::max(1, (b.right - b.left) * m_scale), std::max(1, (b.bottom - b.top) * m_scale),
                                  flags);
    if (!screen.sdl)
        return nullptr;
    // The back pointer that WindowOf reads to get from an SDL event to the platform window.
    SDL_SetWindowData(screen.sdl, "platform", window);
    return &(m_screens[window] = screen);
}

WindowRef DesktopBackend::WindowOf(Uint32 sdlId)
{
    // An event may name an SDL window that is already gone, or carry no window at all; both give
    // null, as does a pointer that is no longer a valid platform window.
    SDL_Window* sdl = SDL_GetWindowFromID(sdlId);
    if (!sdl)
        return nullptr;
    auto* window = static_cast<WindowRef>(SDL_GetWindowData(sdl, "platform"));
    return IsValidWindowPtr(window) ? window : nullptr;
}

WindowRef DesktopBackend::WindowAt(int x, int y)
{
    // Walking the list from its end meets the front window first, so where windows overlap the
    // upper one wins.
    const auto& list = WindowList();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Screen* screen = ScreenOf(*it);
        if (!screen || !IsValidWindowPtr(*it) || !(*it)->visible)
            continue;
        // Compared in SDL's screen coordinates, with right and bottom edges excluded: a window at
        // 100 with width 50 contains 149 but not 150.
        int left = 0, top = 0, w = 0, h = 0;
        SDL_GetWindowPosition(screen->sdl, &left, &top);
        SDL_GetWindowSize(screen->sdl, &w, &h);
        if (x >= left && y >= top && x < left + w && y < top + h)
            return *it;
    }
    return nullptr;
}

void DesktopBackend::WindowDisposed(WindowRef window)
{
    if (Screen* screen = ScreenOf(window)) {
        SDL_DestroyWindow(screen->sdl);
        m_screens.erase(window);
    }
    // Queued input may still name this window; dropping it keeps WaitForInput from handing out a
    // disposed window.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [&](const RawInput& in) { return in.window == window; }),
                    m_pending.end());
}

void DesktopBackend::WindowVisibilityChanged(WindowRef window)
{
    // Hiding keeps the SDL window and its entry, so showing it again reuses them. A window that
    // was never opened has nothing to hide.
    if (!window->visible) {
        if (Screen* screen = ScreenOf(window))
            SDL_HideWindow(screen->sdl);
        return;
    }
    Screen* screen = Open(window);
    if (!screen)
        return;
    // A window shown again may have moved meanwhile.
    SDL_SetWindowPosition(screen->sdl, window->bounds.left * m_scale, window->bounds.top * m_scale);
    SDL_ShowWindow(screen->sdl);
    // Raising also asks for the input focus, so popup menus are shown without it and the window
    // behind them keeps the keyboard.
    if (window->windowClass != kPlainWindowClass)
        SDL_RaiseWindow(screen->sdl);
    // The whole port is copied, since the SDL window may show nothing of it yet; the Rect's order
    // is top, left, bottom, right.
    Present(window, Rect{0, 0, window->port->height, window->port->width});
}

void DesktopBackend::Copy(WindowRef window, Screen& screen, const Rect& area)
{
    // Asked for on every copy, because SDL invalidates a window's surface when the window is
    // resized.
    SDL_Surface* surface = SDL_GetWindowSurface(screen.sdl);
    CGrafPtr port = window->port;
    if (!surface || !port)
        return;
    const int s = m_scale;
    // The area is cut to what both the port and the surface contain, so the loops stay inside both
    // buffers. The surface counts in whole port pixels: 641 wide at scale 2 allows 320 columns.
    const int left = std::max<int>(0, area.left), top = std::max<int>(0, area.top);
    const int right = std::min<int>({area.right, port->width, surface->w / s});
    const int bottom = std::min<int>({area.bottom, port->height, surface->h / s});
    if (right <= left || bottom <= top)
        return;
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    const SDL_PixelFormat* f = surface->format;
    // When the surface keeps red, green and blue where the port does, a pixel needs only its alpha
    // bits set; other formats go through SDL_MapRGB.
    const bool direct = f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000 && f->Gmask == 0x0000FF00 &&
                        f->Bmask == 0x000000FF;
    for (int y = top; y < bottom; ++y) {
        const UInt32* from = &port->pixels[size_t(y) * size_t(port->width)];
        // Each port pixel becomes a block of s by s surface pixels. Rows are found by the
        // surface's pitch, which is in bytes and may exceed the visible width.
        for (int dy = 0; dy < s; ++dy) {
            auto* row = reinterpret_cast<Uint8*>(surface->pixels) + size_t(y * s + dy) * size_t(surface->pitch);
            for (int x = left; x < right; ++x) {
                const UInt32 argb = from[x];
                // The port is opaque on screen whatever its alpha says.
                const Uint32 word = direct ? (argb | f->Amask)
                                           : SDL_MapRGB(f, Uint8(argb >> 16), Uint8(argb >> 8), Uint8(argb));
                for (int dx = 0; dx < s; ++dx) {
                    Uint8* p = row + size_t(x * s + dx) * f->BytesPerPixel;
                    switch (f->BytesPerPixel) {
                    case 4: *reinterpret_cast<Uint32*>(p) = word; break;
                    case 3: p[0] = Uint8(word); p[1] = Uint8(word >> 8); p[2] = Uint8(word >> 16); break;
                    case 2: *reinterpret_cast<Uint16*>(p) = Uint16(word); break;
                    default: *p = Uint8(word); break;
                    }
                }
            }
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    // The same area in surface pixels: columns 10 to 20 at scale 2 become x 20 with width 20.
    const SDL_Rect changed = {left * s, top * s, (right - left) * s, (bottom - top) * s};
    SDL_UpdateWindowSurfaceRects(screen.sdl, &changed, 1);
}

void DesktopBackend::Present(WindowRef window, const Rect& area)
{
    // A hidden window's drawing stays in its port; WindowVisibilityChanged presents all of it when
    // the window is shown.
    if (!IsValidWindowPtr(window) || !window->visible)
        return;
    Screen* screen = Open(window);
    if (!screen)
        return;
    // Title changes are not announced to this class, so they are noticed here, at the next
    // present.
    if (std::string title = TitleOf(window); title != screen->title) {
        screen->title = title;
        SDL_SetWindowTitle(screen->sdl, title.c_str());
    }
    Copy(window, *screen, area);
}

void DesktopBackend::Beep()
{
    // SDL has no sound of its own for this; the window asks for attention.
    if (WindowRef focus = GetUserFocusWindow())
        if (Screen* screen = ScreenOf(focus))
            SDL_FlashWindow(screen->sdl, SDL_FLASH_BRIEFLY);
}

void DesktopBackend::ShowCursor(const PlatformCursorImage& cursor)
{
    bool system = false;
    const SDL_SystemCursor id = SystemCursorFor(cursor.name ? cursor.name : "", &system);
    SDL_Cursor* shown = nullptr;
    if (system) {
        // A reference into the cache, so a cursor created on the first request is stored for later
        // ones.
        SDL_Cursor*& c = m_systemCursors[id];
        if (!c)
            c = SDL_CreateSystemCursor(id);
        shown = c;
    } else if (cursor.pixels && cursor.width > 0 && cursor.height > 0) {
        // SDL copies the pixels, so they need live only for this call.
        SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<UInt32*>(cursor.pixels), cursor.width,
                                                                cursor.height, 32, cursor.width * 4,
                                                                SDL_PIXELFORMAT_ARGB8888);
        if (image) {
            shown = SDL_CreateColorCursor(image, cursor.hotSpot.h, cursor.hotSpot.v);
            SDL_FreeSurface(image);
        }
    }
    if (!shown)
        return;
    // The new cursor is set before the old custom one is freed, so the cursor in use is never the
    // one being freed. When no cursor could be made, the return above leaves the old one showing.
    SDL_SetCursor(shown);
    if (m_customCursor && m_customCursor != shown)
        SDL_FreeCursor(m_customCursor);
    m_customCursor = system ? nullptr : shown;
}

void DesktopBackend::SetClipboardText(const std::string& utf8)
{
    SDL_SetClipboardText(utf8.c_str());
}

std::string DesktopBackend::ClipboardText()
{
    char* text = SDL_GetClipboardText();
    std::string result = text ? text : "";
    // The text belongs to the caller and was allocated by SDL, so it is copied first and then
    // released with SDL_free.
    SDL_free(text);
    return result;
}

void DesktopBackend::QueueMouse(RawInput::Kind kind, Uint32 sdlWindow, int x, int y)
{
    // Events come relative to the window that has the mouse (or grabbed it
    // while a button is held); the input goes to the window under it.
    WindowRef from = WindowOf(sdlWindow);
    Screen* screen = from ? ScreenOf(from) : nullptr;
    if (!screen)
        return;
    int left = 0, top = 0;
    SDL_GetWindowPosition(screen->sdl, &left, &top);
    // The sum is a screen position, which can be compared with every window, not just the one that
    // reported the event.
    const int gx = left + x, gy = top + y;
    WindowRef to = WindowAt(gx, gy);
    if (!to)
        to = from;
    // The position is read again because the target may be another window. ScreenOf cannot be null
    // here: WindowAt returns only windows that have a screen, and the fallback was checked above.
    SDL_GetWindowPosition(ScreenOf(to)->sdl, &left, &top);
    // Floor keeps points left of or above the window negative: one pixel outside at scale 2 is
    // -0.5 and becomes -1, where truncation would give 0, a point inside. Clamping keeps the
    // result within SInt16.
    auto local = [&](int g, int origin) {
        return SInt16(std::clamp(int(std::floor(double(g - origin) / m_scale)), -32768, 32767));
    };
    RawInput in;
    in.kind = kind;
    in.time = Now();
    in.window = to;
    in.where = Point{local(gy, top), local(gx, left)};
    in.modifiers = Modifiers(SDL_GetModState());
    m_pending.push_back(in);
}

void DesktopBackend::QueueKey(RawInput::Kind kind, UInt8 charCode, UInt32 keyCode, UInt32 modifiers, WindowRef window)
{
    RawInput in;
    in.kind = kind;
    in.time = Now();
    // Keys go to the platform's focus window; the window SDL reported is used only when there is
    // none.
    in.window = GetUserFocusWindow() ? GetUserFocusWindow() : window;
    in.modifiers = modifiers;
    in.charCode = charCode;
    in.keyCode = keyCode;
    m_pending.push_back(in);
}

// Window events are handled at once whatever keepInput says, except that a close request is
// dropped when it is false. Mouse and keyboard events are then queued or, during Idle, discarded.
void DesktopBackend::Take(const SDL_Event& e, bool keepInput)
{
    switch (e.type) {
    case SDL_WINDOWEVENT: {
        WindowRef window = WindowOf(e.window.windowID);
        if (!window)
            return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // SDL's surface may have lost its contents or been replaced, so the whole port is
            // copied again.
            Present(window, Rect{0, 0, window->port->height, window->port->width});
            return;
        case SDL_WINDOWEVENT_MOVED: {
            // A window manager placed it: the platform's screen coordinates
            // follow, so menus open beside their buttons.
            const Rect& b = window->bounds;
            // SDL reports the position in its own pixels, so it is divided by the scale: 300 at
            // scale 2 becomes 150. The size is kept, and the port's origin must move along with
            // the bounds.
            const SInt16 left = SInt16(e.window.data1 / m_scale), top = SInt16(e.window.data2 / m_scale);
            window->bounds = Rect{top, left, SInt16(top + (b.bottom - b.top)), SInt16(left + (b.right - b.left))};
            window->port->origin = Point{top, left};
            return;
        }
        case SDL_WINDOWEVENT_CLOSE: {
            // The close box asks the window to close; its handlers decide.
            EventRef event = nullptr;
            if (keepInput && CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, Now(), kEventAttributeUserEvent,
                                         &event) == noErr) {
                SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof(window), &window);
                // Handlers run here, inside the wait for input, and may dispose the window, so
                // nothing after this call uses it.
                SendEventToEventTarget(event, GetWindowEventTarget(window));
                ReleaseEvent(event);
            }
            return;
        }
        default: return;
        }
    }
    default: break;
    }
    if (!keepInput)
        return;
    switch (e.type) {
    case SDL_MOUSEMOTION: QueueMouse(RawInput::Kind::MouseMove, e.motion.windowID, e.motion.x, e.motion.y); return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // One button, as the platform knows it.
        if (e.button.button == SDL_BUTTON_LEFT)
            QueueMouse(e.type == SDL_MOUSEBUTTONDOWN ? RawInput::Kind::MouseDown : RawInput::Kind::MouseUp,
                       e.button.windowID, e.button.x, e.button.y);
        return;
    case SDL_MOUSEWHEEL: {
        // The wheel event's own x and y are scroll amounts, so the pointer position is asked for
        // separately.
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        QueueMouse(RawInput::Kind::MouseWheel, e.wheel.windowID, x, y);
        if (!m_pending.empty())
            m_pending.back().wheelDelta = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const UInt32 modifiers = Modifiers(SDL_Keymod(e.key.keysym.mod));
        const desktop::KeyMapping key = desktop::MapKey(e.key.keysym.sym, modifiers);
        // A key that maps to neither code queues nothing here; text it types arrives through
        // SDL_TEXTINPUT.
        if (key.charCode || key.keyCode)
            QueueKey(e.type == SDL_KEYDOWN ? RawInput::Kind::KeyDown : RawInput::Kind::KeyUp, key.charCode,
                     key.keyCode, modifiers, WindowOf(e.key.windowID));
        return;
    }
    case SDL_TEXTINPUT: {
        // Characters come as typed with the user's layout; shortcuts came
        // with their key above.
        const UInt32 modifiers = Modifiers(SDL_GetModState());
        if (modifiers & cmdKey)
            return;
        // One text event can hold several characters; each Mac Roman byte becomes its own key
        // press, with key code 0.
        for (UInt8 c : desktop::MacRomanOfUTF8(e.text.text))
            QueueKey(RawInput::Kind::KeyDown, c, 0, modifiers, WindowOf(e.text.windowID));
        return;
    }
    default: return;
    }
}

// Returns true with the oldest queued input, or false once the deadline has passed. A negative
// deadline waits without limit.
bool DesktopBackend::WaitForInput(EventTime deadline, RawInput* out)
{
    // One SDL event can give no input, one or several, so the queue is looked at again after each.
    // It is also checked before the clock, so input already queued is delivered even when the
    // deadline is over.
    for (;;) {
        if (!m_pending.empty()) {
            *out = m_pending.front();
            m_pending.pop_front();
            return true;
        }
        const EventTime now = Now();
        if (deadline >= 0 && now >= deadline)
            return false;
        // The wait is rounded up to whole milliseconds: 0.4 ms left waits 1 ms, where rounding
        // down would wait 0 and spin until the deadline.
        SDL_Event e;
        const bool got = deadline < 0 ? SDL_WaitEvent(&e) != 0
                                      : SDL_WaitEventTimeout(&e, int(std::ceil((deadline - now) * 1000.0))) != 0;
        if (got)
            Take(e, true);
    }
}

// Keeps windows repainted and their positions current for the given time while throwing away what
// the user types or clicks.
void DesktopBackend::Idle(double seconds)
{
    const EventTime until = Now() + seconds;
    do {
        SDL_Event e;
        // An event can use up the remaining time, so a negative rest is raised to 0, which only
        // polls.
        const EventTime left = until - Now();
        if (SDL_WaitEventTimeout(&e, std::max(0, int(std::ceil(left * 1000.0)))))
            Take(e, false);
    } while (Now() < until);
}

// A variable that is set but empty counts as missing.
bool DisplayNamed(std::string* whyNot)
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 && *x11) || (wayland && *wayland))
        return true;
    if (whyNot)
        *whyNot = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
}

}  // namespace

namespace desktop {

// Asking is not free of effects: on success the backend has been started and stays ready for the
// next call of Backend.
bool DisplayAvailable(std::string* whyNot)
{
    return Backend(whyNot) != nullptr;
}

PlatformBackend* Backend(std::string* whyNot)
{
    if (s_desktop)
        return s_desktop;
    if (!DisplayNamed(whyNot))
        return nullptr;
    // The pointer is stored only after Start succeeds, so a failed attempt leaves nothing behind
    // and a later call tries again.
    auto* backend = new DesktopBackend;
    if (!backend->Start(whyNot)) {
        delete backend;
        return nullptr;
    }
    s_desktop = backend;
    return s_desktop;
}

int DisplayScale()
{
    // Before the backend has started the scale is reported as 1.
    return s_desktop ? s_desktop->Scale() : 1;
}

void Idle(double seconds)
{
    // Returns at once, without waiting, when no desktop backend runs or the time is not positive.
    if (s_desktop && seconds > 0)
        s_desktop->Idle(seconds);
}

}  // namespace desktop
