// The settings dialog has 18 numeric fields with labels and 17 pairs of
// arrows in group boxes: how long one full redraw of such a window takes,
// and one typed key from raw input until the field has drawn itself.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/Carbon.h"
#include "platform/Headless.h"

namespace {

CFStringRef Text(const std::string& s)
{
    // The caller owns the returned string and must release it, as the constructor does once the
    // control has been created.
    return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8);
}

// A fresh window for one benchmark run. It owns the window; fields holds bare references in
// creation order, valid only until the window is disposed.
struct FieldsWindow {
    WindowRef window = nullptr;
    std::vector<ControlRef> fields;

    FieldsWindow()
    {
        headless::Reset();
        // Rect runs top, left, bottom, right, so this is 660 wide and 460 high: the third group,
        // from 440 to 645, still fits.
        Rect bounds = {40, 40, 500, 700};
        CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window);
        ShowWindow(window);
        for (int g = 0; g < 3; ++g) {
            const SInt16 left = SInt16(10 + g * 215);
            Rect box = {10, left, 440, SInt16(left + 205)};
            CFStringRef title = Text("Group " + std::to_string(g + 1));
            ControlRef group = nullptr;
            CreateGroupBoxControl(window, &box, title, true, &group);
            CFRelease(title);
            for (int row = 0; row < 6; ++row) {
                const SInt16 top = SInt16(36 + row * 30);
                // Numbers the fields 0 to 17 across the groups: g = 2, row = 5 gives 2 * 6 + 5 =
                // 17.
                const int n = g * 6 + row;
                Rect labelRect = {SInt16(top + 3), SInt16(left + 8), SInt16(top + 19), SInt16(left + 90)};
                CFStringRef label = Text("Parameter " + std::to_string(n + 1));
                ControlRef labelControl = nullptr;
                CreateStaticTextControl(window, &labelRect, label, nullptr, &labelControl);
                CFRelease(label);
                Rect fieldRect = {top, SInt16(left + 96), SInt16(top + 22), SInt16(left + 176)};
                // The product is a double, which to_string prints with six decimals: field 3
                // starts as 37.500000.
                CFStringRef value = Text(std::to_string(n * 12.5));
                ControlRef field = nullptr;
                CreateEditUnicodeTextControl(window, &fieldRect, value, false, nullptr, &field);
                CFRelease(value);
                fields.push_back(field);
                // Leaves out only the last field, n = 17, which gives 17 pairs for 18 fields.
                if (n < 17) {
                    Rect arrowsRect = {SInt16(top + 1), SInt16(left + 177), SInt16(top + 21), SInt16(left + 190)};
                    ControlRef arrows = nullptr;
                    CreateLittleArrowsControl(window, &arrowsRect, 0, 0, 100, 1, &arrows);
                }
            }
        }
        SetUserFocusWindow(window);
        RunCurrentEventLoop(0);
    }
    ~FieldsWindow() { DisposeWindow(window); }
};

void BM_DrawAllControls(benchmark::State& state)
{
    FieldsWindow w;
    for (auto _ : state) {
        DrawControls(w.window);
        // Reads back a pixel inside the first field, which spans 106 to 186 across and 36 to 58
        // down, so the drawing has a consumed result.
        benchmark::DoNotOptimize(headless::PixelAt(w.window, 120, 50));
    }
}
BENCHMARK(BM_DrawAllControls)->Unit(benchmark::kMicrosecond);

void BM_TypeOneKey(benchmark::State& state)
{
    FieldsWindow w;
    SetKeyboardFocus(w.window, w.fields[0], kControlEditTextPart);
    // Even rounds type 7 and odd rounds erase it, so the figure averages an insertion and a
    // deletion.
    int i = 0;
    for (auto _ : state) {
        // A digit, then Backspace, so the text stays the same length.
        headless::KeyDown(w.window, (i++ & 1) ? UInt8(kBackspaceCharCode) : UInt8('7'));
        RunCurrentEventLoop(0);
    }
}
BENCHMARK(BM_TypeOneKey)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
