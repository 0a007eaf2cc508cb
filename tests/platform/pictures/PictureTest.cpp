/*
 * Checks pictures made by recording drawing calls and pictures made from PNG data: their bounds,
 * how they scale when drawn, what a recording takes in, how it ends and how a picture is written
 * to a file. While a picture is open, drawing on its port goes into the record and not into the
 * pixels; DrawPicture later maps the picture's frame onto a rectangle. The fixture's 8 x 8 world
 * is the current port for both steps. The last test compares recorded scaling with a reference
 * drawing, in a window.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PngBytes.h"
#include "platform/Carbon.h"
#include "platform/Headless.h"

namespace {

// Laid out as the port stores them: alpha, red, green, blue from the top byte down, so they
// compare directly with port pixels.
constexpr UInt32 kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;

// Sets the fore colour of the current port. Multiplying by 257 repeats the byte, so 0xFF becomes
// 0xFFFF and 0x30 becomes 0x3030. The alpha byte is ignored.
void SetFore(UInt32 pixel)
{
    const RGBColor c{UInt16(((pixel >> 16) & 0xFF) * 257), UInt16(((pixel >> 8) & 0xFF) * 257),
                     UInt16((pixel & 0xFF) * 257)};
    RGBForeColor(&c);
}

// Keeps one world current for the whole test. A test that makes another port current has to set
// m_world back before it draws there again.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Rect bounds{0, 0, 8, 8};
        ASSERT_EQ(noErr, NewGWorld(&m_world, 32, &bounds, nullptr, nullptr, 0));
        SetGWorld(m_world, nullptr);
    }
    void TearDown() override { DisposeGWorld(m_world); }

    // The world is 8 pixels wide with no padding, so a row is 8 entries and the whole of it 64.
    UInt32 At(int h, int v) const { return GetPortPixels(m_world)[v * 8 + h]; }
    void Fill(UInt32 pixel) { std::fill(GetPortPixels(m_world), GetPortPixels(m_world) + 64, pixel); }

    // Frame (0, 0)-(4, 4): red top-left quarter, blue bottom-right quarter.
    PicHandle TwoQuarters()
    {
        const Rect frame{0, 0, 4, 4};
        // Recording happens on the current port, and the colours set after this call belong to the
        // picture too. The caller must release it with KillPicture.
        PicHandle picture = OpenPicture(&frame);
        EXPECT_NE(nullptr, picture);
        const Rect topLeft{0, 0, 2, 2}, bottomRight{2, 2, 4, 4};
        SetFore(kRed);
        PaintRect(&topLeft);
        SetFore(kBlue);
        PaintRect(&bottomRight);
        ClosePicture();
        return picture;
    }

    GWorldPtr m_world = nullptr;
};

// The pixels run row by row from the top left, width * height of them, with straight alpha in the
// top byte. The caller owns the picture.
PicHandle PngPicture(int width, int height, const std::vector<UInt32>& pixels)
{
    const std::vector<UInt8> png = PngBytes(width, height, pixels);
    return QDCreatePictureFromPNG(png.data(), Size(png.size()));
}

TEST_F(PictureTest, BoundsComeFromTheFrameOrTheImage)
{
    // Deliberately away from the origin: a recorded picture reports its frame as given, whereas an
    // image picture starts at (0, 0) and takes its size from the pixels, 3 x 2 giving {0, 0, 2,
    // 3}.
    const Rect recordedFrame{10, 20, 30, 60};
    PicHandle recorded = OpenPicture(&recordedFrame);
    ClosePicture();
    PicHandle png = PngPicture(3, 2, std::vector<UInt32>(6, kRed));
    Handle notAPicture = nullptr;
    // 25 is the length of the text without its closing zero.
    PtrToHand("hello, this is no picture", &notAPicture, 25);
    Handle tooShort = NewHandleClear(6);

    struct Case {
        const char* name;
        PicHandle picture;
        Rect bounds;
    } cases[] = {
        {"recorded", recorded, recordedFrame},
        {"PNG image", png, {0, 0, 2, 3}},
        {"other data", reinterpret_cast<PicHandle>(notAPicture), {0, 0, 0, 0}},
        {"shorter than the record", reinterpret_cast<PicHandle>(tooShort), {0, 0, 0, 0}},
        {"null", nullptr, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-zero, so that the empty bounds expected for invalid pictures must really have
        // been written.
        Rect got{1, 1, 1, 1};
        // The result is the very pointer passed in, which lets calls be nested, as in EqualRect
        // further down.
        EXPECT_EQ(&got, QDGetPictureBounds(c.picture, &got));
        EXPECT_TRUE(EqualRect(&c.bounds, &got));
    }
    KillPicture(recorded);
    KillPicture(png);
    DisposeHandle(notAPicture);
    DisposeHandle(tooShort);
}

TEST_F(PictureTest, RecordingDrawsNothing)
{
    Fill(0);
    PicHandle picture = TwoQuarters();
    for (int v = 0; v < 8; ++v)
        for (int h = 0; h < 8; ++h)
            ASSERT_EQ(0u, At(h, v));
    // The record's frame reads back as it was given, as code reading the handle expects.
    EXPECT_EQ(4, (**picture).picFrame.right);
    KillPicture(picture);
}

// Edges map from the 4 x 4 frame into the destination: x' = left + x * width / 4.
TEST_F(PictureTest, DrawPictureScalesIntoTheRectangle)
{
    // "odd size" shows the rounding: the middle edge falls at 1 + 2 * 5 / 4 = 3.5 and is cut to 3.
    // Both quarters share that edge, so the red is 2 wide and the blue 3, with no gap or overlap
    // between them.
    struct Case {
        const char* name;
        Rect dst;
        Rect red;   // where the red quarter lands
        Rect blue;  // where the blue one does
    } cases[] = {
        {"same size", {0, 0, 4, 4}, {0, 0, 2, 2}, {2, 2, 4, 4}},
        {"doubled", {0, 0, 8, 8}, {0, 0, 4, 4}, {4, 4, 8, 8}},
        {"halved", {0, 0, 2, 2}, {0, 0, 1, 1}, {1, 1, 2, 2}},
        {"moved", {3, 2, 7, 6}, {3, 2, 5, 4}, {5, 4, 7, 6}},
        {"wide", {0, 0, 2, 8}, {0, 0, 1, 4}, {1, 4, 2, 8}},
        {"odd size", {1, 1, 6, 6}, {1, 1, 3, 3}, {3, 3, 6, 6}},
    };
    PicHandle picture = TwoQuarters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(0);
        DrawPicture(picture, &c.dst);
        for (SInt16 v = 0; v < 8; ++v)
            for (SInt16 h = 0; h < 8; ++h) {
                const Point p{v, h};
                // Every pixel outside both quarters must still be 0, so drawing past the
                // destination fails as well.
                const UInt32 expected = PtInRect(p, &c.red) ? kRed : PtInRect(p, &c.blue) ? kBlue : 0u;
                ASSERT_EQ(expected, At(h, v)) << h << "," << v;
            }
    }
    KillPicture(picture);
}

TEST_F(PictureTest, RecordingKeepsToTheClipAndTheFrame)
{
    const Rect clip{0, 0, 8, 3};
    ClipRect(&clip);
    const Rect frame{0, 0, 4, 4};
    PicHandle picture = OpenPicture(&frame);
    // Reaches past the frame on all sides, so only the clip and the frame can limit what is
    // recorded.
    const Rect everything{-2, -2, 10, 10};
    SetFore(kGreen);
    PaintRect(&everything);
    ClosePicture();
    const Rect all{-32000, -32000, 32000, 32000};
    // The clip is opened before playback; any limit seen afterwards must come from the picture
    // itself.
    ClipRect(&all);
    Fill(0);
    const Rect dst{0, 0, 8, 8};
    DrawPicture(picture, &dst);
    // Green where frame (0..4) and clip (h < 3) overlap, doubled: h < 6, all rows.
    for (int v = 0; v < 8; ++v)
        for (int h = 0; h < 8; ++h)
            ASSERT_EQ(h < 6 ? kGreen : 0u, At(h, v)) << h << "," << v;
    KillPicture(picture);
}

// Straight alpha laid over opaque black: each channel becomes c * a / 255.
TEST_F(PictureTest, PngPicturesScaleAndLieOverWhatIsThere)
{
    PicHandle picture = PngPicture(2, 2, {kRed, kGreen, kBlue, 0x80FFFFFFu});
    // An opaque ground is needed for the blend: the last pixel has alpha 0x80, so each channel
    // becomes 255 * 128 / 255 = 128, that is 0x80.
    Fill(kBlack);
    const Rect dst{0, 0, 4, 4};
    DrawPicture(picture, &dst);
    // Each image pixel covers a 2 x 2 block. One pixel is read from each block, then one just
    // outside the rectangle.
    EXPECT_EQ(kRed, At(1, 1));
    EXPECT_EQ(kGreen, At(2, 0));
    EXPECT_EQ(kBlue, At(0, 3));
    EXPECT_EQ(0xFF808080u, At(3, 3));
    EXPECT_EQ(kBlack, At(4, 4));
    KillPicture(picture);
}

TEST_F(PictureTest, APictureDrawnWhileRecordingIsPartOfTheNewOne)
{
    PicHandle inner = PngPicture(2, 1, {kRed, kBlue});
    const Rect frame{0, 0, 2, 2};
    PicHandle outer = OpenPicture(&frame);
    const Rect top{0, 0, 1, 2}, bottom{1, 0, 2, 2};
    DrawPicture(inner, &top);
    SetFore(kGreen);
    PaintRect(&bottom);
    ClosePicture();
    // The inner picture goes before the outer one is drawn, so the outer must not depend on its
    // handle.
    KillPicture(inner);

    Fill(0);
    const Rect dst{0, 0, 4, 4};
    DrawPicture(outer, &dst);
    // The 2 x 2 frame is doubled: the image fills rows 0 and 1, red in columns 0 and 1 and blue in
    // 2 and 3, with green below.
    EXPECT_EQ(kRed, At(0, 0));
    EXPECT_EQ(kRed, At(1, 1));
    EXPECT_EQ(kBlue, At(3, 1));
    EXPECT_EQ(kGreen, At(2, 3));
    KillPicture(outer);
}

TEST_F(PictureTest, CopyBitsIntoARecordingPortIsPartOfThePicture)
{
    const Rect sourceBounds{0, 0, 1, 2};
    GWorldPtr source = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&source, 32, &sourceBounds, nullptr, nullptr, 0));
    GetPortPixels(source)[0] = kRed;
    GetPortPixels(source)[1] = kBlue;
    const Rect frame{0, 0, 2, 2};
    PicHandle picture = OpenPicture(&frame);
    // Reaches one column beyond the source: only the existing part is kept.
    const Rect src{0, 0, 1, 3}, dst{0, 0, 1, 3};
    // The copy is recorded because its destination is the port with the open picture.
    CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(m_world), &src, &dst, srcCopy, nullptr);
    ClosePicture();
    // Playback comes after the source is gone, so the picture has to hold the pixels itself.
    DisposeGWorld(source);
    EXPECT_EQ(0u, At(0, 0));  // recorded, not drawn

    Fill(0);
    const Rect twice{0, 0, 4, 4};
    DrawPicture(picture, &twice);
    // Doubled, the two copied pixels cover columns 0 to 3 of rows 0 and 1. Row 2 was never drawn
    // in the recording and stays 0.
    EXPECT_EQ(kRed, At(1, 1));
    EXPECT_EQ(kBlue, At(2, 0));
    EXPECT_EQ(kBlue, At(3, 1));
    EXPECT_EQ(0u, At(0, 2));
    KillPicture(picture);
}

TEST_F(PictureTest, OtherDataDrawsNothing)
{
    Handle h = nullptr;
    PtrToHand("\x0e\x00\x00\x00\x00\x00\x04\x00\x04\x00XXXX", &h, 14);
    Fill(0);
    const Rect dst{0, 0, 8, 8};
    DrawPicture(reinterpret_cast<PicHandle>(h), &dst);
    // A null picture must be ignored just like data that is not a picture.
    DrawPicture(nullptr, &dst);
    for (int v = 0; v < 8; ++v)
        for (int h2 = 0; h2 < 8; ++h2)
            ASSERT_EQ(0u, At(h2, v));
    DisposeHandle(h);
}

TEST_F(PictureTest, KillingARecordingPictureEndsTheRecording)
{
    const Rect frame{0, 0, 4, 4};
    PicHandle picture = OpenPicture(&frame);
    KillPicture(picture);
    // Nothing is being recorded any more, so this call must have no effect. The paint that follows
    // shows the port draws directly again, and the second OpenPicture that it can start a new
    // recording.
    ClosePicture();
    Fill(0);
    const Rect r{0, 0, 1, 1};
    SetFore(kRed);
    PaintRect(&r);
    EXPECT_EQ(kRed, At(0, 0));
    PicHandle next = OpenPicture(&frame);
    EXPECT_NE(nullptr, next);
    ClosePicture();
    KillPicture(next);
}

// The port goes away in the middle: the picture is left empty, and a port
// made afterwards (often at the same address) draws as usual.
TEST_F(PictureTest, DisposingTheRecordingPortEndsTheRecording)
{
    const Rect frame{0, 0, 4, 4};
    GWorldPtr doomed = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&doomed, 32, &frame, nullptr, nullptr, 0));
    SetGWorld(doomed, nullptr);
    PicHandle picture = OpenPicture(&frame);
    // Disposed while it is both the current port and the recording one. The picture handle
    // outlives it and still has to be killed.
    DisposeGWorld(doomed);
    GWorldPtr next = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&next, 32, &frame, nullptr, nullptr, 0));
    SetGWorld(next, nullptr);
    SetFore(kRed);
    PaintRect(&frame);
    // Index 5 is pixel (1, 1) in a world 4 pixels wide.
    EXPECT_EQ(kRed, GetPortPixels(next)[5]);
    DisposeGWorld(next);

    // Disposing next left no current port, so m_world must be set before drawing again.
    SetGWorld(m_world, nullptr);
    Fill(0);
    DrawPicture(picture, &frame);
    EXPECT_EQ(0u, At(1, 1));
    Rect bounds;
    // The picture lost its contents but keeps the frame given to OpenPicture.
    EXPECT_TRUE(EqualRect(&frame, QDGetPictureBounds(picture, &bounds)));
    KillPicture(picture);
}

TEST_F(PictureTest, PictureFileIsTheHeaderThenTheData)
{
    PicHandle picture = PngPicture(2, 2, std::vector<UInt32>(4, kRed));
    // FN_BINARY_DIR has to be defined as a string by the build; the file is written there and
    // removed at the end.
    const std::string path = std::string(FN_BINARY_DIR) + "/platform_picture_file.pct";
    ASSERT_EQ(noErr, QDWritePictureFile(picture, path.c_str()));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is 512 zero bytes followed by the handle's bytes unchanged. The size is asserted
    // first because the substr calls below rely on it.
    ASSERT_EQ(size_t(512 + GetHandleSize(reinterpret_cast<Handle>(picture))), bytes.size());
    EXPECT_EQ(std::string(512, '\0'), bytes.substr(0, 512));
    EXPECT_EQ(std::string(*reinterpret_cast<Handle>(picture), bytes.size() - 512), bytes.substr(512));
    EXPECT_EQ(fnfErr, QDWritePictureFile(picture, "/nonexistent-folder/x.pct"));
    KillPicture(picture);
    std::remove(path.c_str());
}

}  // namespace

namespace {

// Scaling a recorded picture by a whole factor gives what scaling its 1:1
// drawing by nearest pixel gives: two routes to the same pixels. The window
// is written as a PNG for people to look at.
TEST(PictureLookTest, WholeScalesOfARecordingMatchTheScaledDrawing)
{
    constexpr SInt16 kSize = 16;
    // Room for the drawings side by side: widths 16 + 32 + 48 with gaps of 4 end at 108 of 120,
    // and the tallest ends at 4 + 48 = 52 of 56.
    const Rect bounds{60, 60, 60 + 3 * kSize + 8, 60 + 6 * kSize + 24};
    WindowRef window = nullptr;
    ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, 0, &bounds, &window));
    CGrafPtr port = GetWindowPort(window);
    SetPort(port);
    // Read before anything is drawn; it stands in for pixels the picture leaves untouched.
    const UInt32 background = headless::PixelAt(window, 0, 0);

    const Rect frame{0, 0, kSize, kSize};
    PicHandle picture = OpenPicture(&frame);
    SetFore(0xFF3060C0u);
    const Rect swatch{2, 2, 6, 14};
    PaintRect(&swatch);
    SetFore(kBlack);
    // The polygon is built inside the recording, where its lines draw nothing and only PaintPoly
    // leaves a mark. It is killed before ClosePicture, so the picture must not need the handle
    // later.
    PolyHandle arrow = OpenPoly();
    MoveTo(4, 8);
    LineTo(8, 12);
    LineTo(12, 8);
    ClosePoly();
    PaintPoly(arrow);
    KillPoly(arrow);
    FrameRect(&frame);
    MoveTo(2, 14);
    LineTo(13, 14);
    ClosePicture();

    // The 1:1 drawing, in a world of its own, as the reference.
    GWorldPtr reference = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&reference, 32, &frame, nullptr, nullptr, 0));
    SetGWorld(reference, nullptr);
    DrawPicture(picture, &frame);
    // The reference world was current for its own drawing; the scaled drawings have to go to the
    // window again.
    SetPort(port);

    SInt16 left = 4;
    for (SInt16 scale = 1; scale <= 3; ++scale) {
        SCOPED_TRACE(scale);
        const Rect dst{4, left, SInt16(4 + kSize * scale), SInt16(left + kSize * scale)};
        DrawPicture(picture, &dst);
        for (SInt16 v = 0; v < kSize * scale; ++v)
            for (SInt16 h = 0; h < kSize * scale; ++h) {
                // Whole division finds the nearest source pixel: at scale 3, columns 6, 7 and 8
                // all read reference column 2.
                const UInt32 expected = GetPortPixels(reference)[(v / scale) * kSize + h / scale];
                // A reference pixel of 0 was never painted, so the window shows its background
                // there. Painted black is 0xFF000000 and does not fall into this case.
                ASSERT_EQ(expected ? expected : background,
                          headless::PixelAt(window, SInt16(left + h), SInt16(4 + v)))
                    << h << "," << v;
            }
        // Moves past the drawing just made plus a gap of 4, so the left edges are 4, 24 and 60.
        left = SInt16(left + kSize * scale + 4);
    }
    EXPECT_TRUE(headless::WritePNG(window, std::string(FN_BINARY_DIR) + "/platform_pictures_scaled.png"));
    DisposeGWorld(reference);
    KillPicture(picture);
    DisposeWindow(window);
}

}  // namespace
