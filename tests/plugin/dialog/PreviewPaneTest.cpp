// The dialog's preview pane as its user sees it: the host's image fitted at
// one of six scales, zoomed with the dialog's buttons, panned by dragging,
// and its pixels against a render of the same values by the host's own
// render request.
#include "SettingsDialogFixture.h"

#include <algorithm>

#include "StretchArea.h"

using namespace dialogtest;

namespace {

struct Placement {
    int x, y, width, height;  // where the preview image's visible part is drawn in the pane
    int sx, sy;               // and which of its pixels is at that place
};

class PreviewPane : public SettingsDialogTest {
protected:
    // The last DrawToPort of the pane: destination in the pane, source in
    // the preview image.
    Placement LastDraw() const
    {
        Placement p = {-1, -1, -1, -1, -1, -1};
        for (const DialogCall& call : session.DialogCalls())
            if (call.proc == Proc::DrawToPort)
                p = {call.dst[0], call.dst[1], call.dst[2], call.dst[3], call.src[0], call.src[1]};
        return p;
    }

    void OpenWith(Offscreen& image)
    {
        host.SetCompositeImage(&image);
        Open();
    }

    void Drag(Point from, int dx, int dy, int steps = 10)
    {
        headless::MouseDown(window, from);
        for (int i = 1; i <= steps; ++i)
            headless::MouseMove(window, {SInt16(from.v + dy * i / steps), SInt16(from.h + dx * i / steps)});
        headless::MouseUp(window, {SInt16(from.v + dy), SInt16(from.h + dx)});
        Turn();
    }

    // The host's image as the pane keeps it: converted to 32 bits at full
    // size, then scaled to the preview size, by the host's own scaling.
    Offscreen& Scaled(const Offscreen& composite, int width, int height)
    {
        Offscreen& full = session.CreateOffscreen(composite.Width(), composite.Height(), 32);
        StretchArea(full, 0, 0, full.Width(), full.Height(), composite, 0, 0, composite.Width(), composite.Height());
        Offscreen& scaled = session.CreateOffscreen(width, height, 32);
        StretchArea(scaled, 0, 0, width, height, full, 0, 0, full.Width(), full.Height());
        return scaled;
    }

    // A pixel laid over white, as it shows in the window.
    static UInt32 OverWhite(const epihost::Pixel& p)
    {
        auto mat = [&](uint16_t c) { return p.a == 0 ? 255u : 255u - (255u - c) * p.a / 255u; };
        return 0xFF000000u | mat(p.r) << 16 | mat(p.g) << 8 | mat(p.b);
    }
};

}  // namespace

TEST_F(PreviewPane, TheFirstImageIsFittedAndCentred)
{
    struct Case {
        int w, h;
        Placement expected;
    };
    // The first scale strictly below what would fit the pane (480 x 360):
    //   480 x 360 fits at exactly 100 %, so 66.6 %: 319.68 -> 320, 239.76 -> 240, centred at (80, 60);
    //   320 x 240 would fit at 150 %: 100 %, centred;
    //   800 x 600 at 60 %: 50 %, 400 x 300 at (40, 30);
    //   100 x 1000 at 36 %: 33.3 %, 33 x 333 at (223, 13), each half truncated;
    //   4800 x 3600 would need 10 %: 12.5 %, 600 x 450, centred by scrolling to (-60, -45),
    //   the visible part drawn from preview pixel (60, 45).
    const Case cases[] = {
        {480, 360, {80, 60, 320, 240, 0, 0}},
        {320, 240, {80, 60, 320, 240, 0, 0}},
        {800, 600, {40, 30, 400, 300, 0, 0}},
        {100, 1000, {223, 13, 33, 333, 0, 0}},
        {4800, 3600, {0, 0, 480, 360, 60, 45}},
    };
    for (const Case& c : cases) {
        headless::ClearCursorHistory();
        OpenWith(MakeComposite(c.w, c.h));
        // The watch while the image is taken in, then the arrow again.
        const std::vector<std::string>& cursors = headless::CursorHistory();
        const auto watch = std::find(cursors.begin(), cursors.end(), "watch");
        EXPECT_NE(watch, cursors.end());
        EXPECT_NE(std::find(watch, cursors.end(), "arrow"), cursors.end());
        const Placement p = LastDraw();
        EXPECT_EQ(p.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(p.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_EQ(p.height, c.expected.height) << c.w << "x" << c.h;
        EXPECT_EQ(p.sx, c.expected.sx) << c.w << "x" << c.h;
        EXPECT_EQ(p.sy, c.expected.sy) << c.w << "x" << c.h;
        // Grey around a centred image, the frame over everything.
        if (c.expected.x > 1) {
            EXPECT_EQ(PanePixel(1, kPaneHeight / 2), 0xFFA0A0A0u);
        }
        EXPECT_EQ(PanePixel(0, kPaneHeight / 2), 0xFF000000u);
        host.Close();
        ClearCalls();
    }
}

TEST_F(PreviewPane, ZoomStepsThroughTheSixScalesAndStopsAtTheEnds)
{
    OpenWith(MakeComposite(266, 200));  // shown at 100 %
    ClearCalls();
    Click(kZoomIn);
    EXPECT_EQ(Count(Proc::DrawToPort), 0u) << "zoomed in past 100 %";

    struct Step {
        int width, height;
    };
    // 266 x 200 at 66.6, 50, 33.3, 25 and 12.5 %, rounded as the plug-in
    // rounds (a fraction of exactly one half goes toward zero: 66.5 -> 66).
    const Step steps[] = {{177, 133}, {133, 100}, {89, 67}, {66, 50}, {33, 25}};
    for (const Step& s : steps) {
        ClearCalls();
        Click(kZoomOut);
        const Placement p = LastDraw();
        EXPECT_EQ(p.width, s.width);
        EXPECT_EQ(p.height, s.height);
        EXPECT_EQ(p.x, kPaneWidth / 2 - s.width / 2);
        EXPECT_EQ(p.y, kPaneHeight / 2 - s.height / 2);
    }
    ClearCalls();
    Click(kZoomOut);
    EXPECT_EQ(Count(Proc::DrawToPort), 0u) << "zoomed out past 12.5 %";
    Click(kZoomIn);
    EXPECT_EQ(LastDraw().width, 66);
}

TEST_F(PreviewPane, ZoomKeepsThePointAtThePanesCentre)
{
    OpenWith(MakeComposite(4000, 3000));  // 12.5 %, 500 x 375, scrolled to (-10, -7)
    ClearCalls();
    Click(kZoomIn);
    // Centre (10 + 240, 7 + 180) = (250, 187) at 12.5 % is (2000, 1496) in
    // the image; at 25 % that is (500, 374) of a 1000 x 750 preview, so the
    // scroll becomes (240 - 500, 180 - 374) = (-260, -194).
    const Placement p = LastDraw();
    EXPECT_EQ(p.sx, 260);
    EXPECT_EQ(p.sy, 194);
    EXPECT_EQ(p.width, kPaneWidth);
    EXPECT_EQ(p.height, kPaneHeight);
}

TEST_F(PreviewPane, DraggingPansWithinTheImage)
{
    OpenWith(MakeComposite(4800, 3600));  // 600 x 450: scroll range x -120..0, y -90..0, now (-60, -45)
    struct Case {
        int dx, dy;
        int sx, sy;  // the visible part then starts at this preview pixel
    };
    const Case cases[] = {
        {30, 10, 30, 35},          // the image follows the mouse
        {500, 500, 0, 0},          // held at the top-left edge
        {-1000, -1000, 120, 90},   // and at the bottom-right one
        {-20, 0, 120, 90},         // beyond the edge nothing moves
    };
    for (const Case& c : cases) {
        ClearCalls();
        Drag(Centre(kPane), c.dx, c.dy);
        const Placement p = LastDraw();
        EXPECT_EQ(p.sx, c.sx) << c.dx << "," << c.dy;
        EXPECT_EQ(p.sy, c.sy) << c.dx << "," << c.dy;
    }
    // The last drag changed nothing while moving: the only drawing is the
    // render after the release.
    EXPECT_EQ(Count(Proc::DrawToPort), 1u);
}

TEST_F(PreviewPane, AnAxisThatFitsDoesNotPan)
{
    struct Case {
        int w, h, dx, dy;
        Placement before, after;
    };
    // 4800 x 360 at 12.5 % is 600 x 45 (centred at y (360 - 45) / 2 = 157):
    // wider than the pane, not taller, so only x follows. 266 x 200 fits
    // both ways: dragging does nothing.
    const Case cases[] = {
        {4800, 360, 20, 40, {0, 157, 480, 45, 60, 0}, {0, 157, 480, 45, 40, 0}},
        {266, 200, 20, 40, {107, 80, 266, 200, 0, 0}, {107, 80, 266, 200, 0, 0}},
    };
    for (const Case& c : cases) {
        OpenWith(MakeComposite(c.w, c.h));
        const Placement before = LastDraw();
        EXPECT_EQ(before.y, c.before.y);
        EXPECT_EQ(before.sx, c.before.sx);
        ClearCalls();
        Drag(Centre(kPane), c.dx, c.dy);
        const Placement after = LastDraw();
        if (c.after.sx == c.before.sx) {
            EXPECT_EQ(Count(Proc::DrawToPort), 0u) << c.w;
        } else {
            EXPECT_EQ(after.sx, c.after.sx) << c.w;
            EXPECT_EQ(after.y, c.after.y) << c.w;
            EXPECT_EQ(after.sy, 0) << c.w;
        }
        host.Close();
        ClearCalls();
    }
}

TEST_F(PreviewPane, TheImageShowsPlainWhileDraggedAndTheHandCursorsShow)
{
    FRACTAL_SETTINGS s = Settings();
    s.uColor = 0x000000FF;  // red noise, opaque, over a greyish ramp: easy to tell apart
    SetSettings(s);
    Offscreen& composite = MakeComposite(4800, 3600);
    OpenWith(composite);
    const Point centre = Centre(kPane);
    headless::MouseMove(window, centre);
    Turn();
    EXPECT_EQ(headless::CursorName(), "CursorPreviewHand");

    Offscreen& plain = Scaled(composite, 600, 450);
    struct Seen {
        std::string cursor;
        UInt32 pixel = 0;
        size_t draws = 0;
    } seen;
    // The drag moves by (+10, +5): scroll (-50, -40); the pane's centre
    // (240, 180) shows preview pixel (290, 220).
    headless::MouseDown(window, centre);
    headless::MouseMove(window, {SInt16(centre.v + 5), SInt16(centre.h + 10)});
    headless::OnInputExhausted([&] {
        headless::OnInputExhausted(nullptr);
        seen = {headless::CursorName(), PanePixel(kPaneWidth / 2, kPaneHeight / 2), Count(Proc::DrawToPort)};
        headless::MouseUp(window, {SInt16(centre.v + 5), SInt16(centre.h + 10)});
    });
    ClearCalls();
    Turn();
    EXPECT_EQ(seen.cursor, "CursorPreviewDrag");
    EXPECT_EQ(seen.draws, 1u);
    EXPECT_EQ(seen.pixel, OverWhite(plain.Get(290, 220)));
    // Released: the noise is back, and so is the hand.
    EXPECT_NE(PanePixel(kPaneWidth / 2, kPaneHeight / 2), seen.pixel);
    EXPECT_EQ(headless::CursorName(), "CursorPreviewHand");

    // The cursor of whatever else is under the mouse.
    headless::MouseMove(window, Centre(kRotate));
    Turn();
    EXPECT_EQ(headless::CursorName(), "iBeam");
    headless::MouseMove(window, {2, 2});
    Turn();
    EXPECT_EQ(headless::CursorName(), "arrow");
}

TEST_F(PreviewPane, PixelsAreTheHostsRenderOverTheScaledImageOnWhite)
{
    FRACTAL_SETTINGS s = Settings();
    s.nFractalType = 2;
    s.nComposite = 11;  // multiply: the image under the noise shows
    s.nOpacity = 80;
    s.dMeshWidth = 37.5;
    s.dRotate = 20;
    s.uColor = 0x0040C0FF;
    SetSettings(s);
    const double values[5] = {12.5, 150, -10, 33.0, -71.5};
    for (int i = 0; i < 5; ++i)
        session.SetParamValue(i, values[i]);

    struct Case {
        int w, h;
        double scale;
        int pw, ph;
        Placement at;
    };
    const Case cases[] = {
        {800, 600, 0.5, 400, 300, {40, 30, 400, 300, 0, 0}},       // whole image, centred
        {4800, 3600, 0.125, 600, 450, {0, 0, 480, 360, 60, 45}},   // the visible part only
    };
    for (const Case& c : cases) {
        Offscreen& composite = MakeComposite(c.w, c.h);
        OpenWith(composite);
        ASSERT_EQ(LastDraw().sx, c.at.sx);

        // The host's render request with the same values at the preview's
        // scale, over the same scaled image, rectangle by rectangle.
        Offscreen& expected = Scaled(composite, c.pw, c.ph);
        EPIRECORD& record = session.Record();
        record.hDstOffscreen = expected.Obj();
        record.rcRender = {c.at.sx, c.at.sy, c.at.sx + c.at.width, c.at.sy + c.at.height};
        record.dScale = c.scale;
        record.nOriginX = record.nOriginY = 0;
        ASSERT_EQ(session.Call(bundle, EPISEL_DO_FILTER), 0);

        int mismatches = 0;
        for (int y = 0; y < c.at.height; ++y)
            for (int x = 0; x < c.at.width; ++x) {
                const int px = c.at.x + x, py = c.at.y + y;
                if (px == 0 || py == 0 || px == kPaneWidth - 1 || py == kPaneHeight - 1)
                    continue;  // the frame
                const UInt32 want = OverWhite(expected.Get(c.at.sx + x, c.at.sy + y));
                if (PanePixel(px, py) != want && ++mismatches <= 5)
                    ADD_FAILURE() << c.w << "x" << c.h << " at " << x << "," << y << ": " << std::hex
                                  << PanePixel(px, py) << " != " << want;
            }
        EXPECT_EQ(mismatches, 0) << c.w << "x" << c.h;
        SavePNG("dialog_preview_" + std::to_string(c.w) + ".png");
        host.Close();
        ClearCalls();
    }
}

TEST_F(PreviewPane, AnOlderHostsImageIsScaledByNearestPixel)
{
    // Without the host's scaling (interface 183), the delivered 32-bit image
    // is taken byte for byte and scaled by nearest pixel: 800 x 600 at 50 %
    // takes every second column and row.
    session.SetOffscreenVersion(kOffscreenVersionLegacy);
    FRACTAL_SETTINGS s = Settings();
    s.nComposite = 11;
    s.nOpacity = 60;
    SetSettings(s);
    Offscreen& composite = MakeComposite(800, 600);
    OpenWith(composite);
    EXPECT_EQ(session.Calls().Count(Proc::StretchArea), 0u);

    Offscreen& expected = session.CreateOffscreen(400, 300, 32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            expected.Set(x, y, composite.Get(2 * x, 2 * y));
    EPIRECORD& record = session.Record();
    record.hDstOffscreen = expected.Obj();
    record.rcRender = {0, 0, 400, 300};
    record.dScale = 0.5;
    record.nOriginX = record.nOriginY = 0;
    ASSERT_EQ(session.Call(bundle, EPISEL_DO_FILTER), 0);
    int mismatches = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (PanePixel(40 + x, 30 + y) != OverWhite(expected.Get(x, y)) && ++mismatches <= 5)
                ADD_FAILURE() << "at " << x << "," << y;
    EXPECT_EQ(mismatches, 0);
}

TEST_F(PreviewPane, ALaterImageKeepsTheScaleAndStaysInsideThePane)
{
    struct Step {
        int w, h;
        Placement expected;
        int dragX, dragY;  // then dragged by this much
    };
    // 266 x 200 is shown at 100 %, centred at (107, 80). The scale stays for
    // later images. 1000 x 800 at 100 % is wider and taller than the pane, so
    // it starts at its top-left edge (the centring position would leave grey
    // beside it), and is dragged to (-100, -50); 900 x 700 keeps that
    // position; 500 x 400 can scroll only to (-20, -40) and is raised to it;
    // 200 x 100 is centred again.
    const Step steps[] = {
        {266, 200, {107, 80, 266, 200, 0, 0}, 0, 0},
        {1000, 800, {0, 0, 480, 360, 0, 0}, -100, -50},
        {900, 700, {0, 0, 480, 360, 100, 50}, 0, 0},
        {500, 400, {0, 0, 480, 360, 20, 40}, 0, 0},
        {200, 100, {140, 130, 200, 100, 0, 0}, 0, 0},
    };
    for (const Step& step : steps) {
        Offscreen& image = MakeComposite(step.w, step.h);
        ClearCalls();
        if (!host.IsOpen()) {
            OpenWith(image);
        } else {
            host.SetCompositeImage(&image);
            Click(kRefresh);
        }
        const Placement p = LastDraw();
        EXPECT_EQ(p.x, step.expected.x) << step.w;
        EXPECT_EQ(p.y, step.expected.y) << step.w;
        EXPECT_EQ(p.width, step.expected.width) << step.w;
        EXPECT_EQ(p.height, step.expected.height) << step.w;
        EXPECT_EQ(p.sx, step.expected.sx) << step.w;
        EXPECT_EQ(p.sy, step.expected.sy) << step.w;
        if (step.dragX || step.dragY)
            Drag(Centre(kPane), step.dragX, step.dragY);
    }
}
