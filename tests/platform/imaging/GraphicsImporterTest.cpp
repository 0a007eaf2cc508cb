/*
 * Runs picture data through a graphics importer and checks the pixels that land in a GWorld. A
 * small PNG becomes a picture, a 512-byte header is put in front of it, and the importer gets that
 * handle, a target world and a bounds rectangle before it draws. The tests cover scaling to the
 * bounds, drawing only a part of the source, and the errors for unknown component kinds and for
 * absent or unreadable data.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PngBytes.h"
#include "platform/Carbon.h"

namespace {

constexpr UInt32 kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;

// 3 x 2: a red column, then two green ones.
PicHandle Picture()
{
    const std::vector<UInt8> png = PngBytes(3, 2, {kRed, kGreen, kGreen, kRed, kGreen, kGreen});
    return QDCreatePictureFromPNG(png.data(), Size(png.size()));
}

// The picture file layout: 512 zero bytes, then the picture.
Handle FileLayout(PicHandle picture)
{
    // HandAndHand appends its first argument to its second, so the header has to be the
    // destination to end up in front. The picture is copied, not used up: the caller still
    // releases both handles.
    Handle data = NewHandleClear(512);
    EXPECT_EQ(noErr, HandAndHand(reinterpret_cast<Handle>(picture), data));
    return data;
}

// The way a picture becomes an offscreen: importer, natural bounds at the
// origin, a world of that size, draw.
TEST(GraphicsImporterTest, DrawsAPictureIntoAWorldOfItsSize)
{
    PicHandle picture = Picture();
    Handle data = FileLayout(picture);
    ComponentInstance importer = nullptr;
    ASSERT_EQ(noErr, OpenADefaultComponent(GraphicsImporterComponentType, kQTFileTypePicture, &importer));
    ASSERT_EQ(noErr, GraphicsImportSetDataHandle(importer, data));
    Rect bounds;
    ASSERT_EQ(noErr, GraphicsImportGetSourceRect(importer, &bounds));
    EXPECT_EQ(3, bounds.right);
    EXPECT_EQ(2, bounds.bottom);
    // Subtracting the rectangle's own corner moves it to the origin, so that right and bottom
    // equal the width and height used below.
    OffsetRect(&bounds, SInt16(-bounds.left), SInt16(-bounds.top));
    // Scaled to twice the size, to see that the bounds rectangle is used.
    const Rect doubled{0, 0, SInt16(bounds.bottom * 2), SInt16(bounds.right * 2)};
    GWorldPtr world = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&world, 32, &doubled, nullptr, nullptr, 0));
    ASSERT_EQ(noErr, GraphicsImportSetGWorld(importer, world, nullptr));
    ASSERT_EQ(noErr, GraphicsImportSetBoundsRect(importer, &doubled));
    ASSERT_EQ(noErr, GraphicsImportDraw(importer));
    const UInt32* pixels = GetPortPixels(world);
    // The world is 6 wide and 4 high. Source column 0 covers h 0 and 1, columns 1 and 2 cover h 2
    // to 5, so red ends at h = 2 in each row.
    for (int v = 0; v < 4; ++v)
        for (int h = 0; h < 6; ++h)
            EXPECT_EQ(h < 2 ? kRed : kGreen, pixels[v * 6 + h]) << h << "," << v;
    EXPECT_EQ(noErr, CloseComponent(importer));
    // Closing an importer that is already closed is reported as an error.
    EXPECT_EQ(invalidComponentID, CloseComponent(importer));
    DisposeGWorld(world);
    DisposeHandle(data);
    KillPicture(picture);
}

TEST(GraphicsImporterTest, SourceRectangleChoosesThePartDrawn)
{
    PicHandle picture = Picture();
    Handle data = FileLayout(picture);
    ComponentInstance importer = nullptr;
    ASSERT_EQ(noErr, OpenADefaultComponent(GraphicsImporterComponentType, kQTFileTypePicture, &importer));
    GraphicsImportSetDataHandle(importer, data);
    // Rect lists top, left, bottom, right, so redColumn is one pixel wide and two high. Stretched
    // over 2 x 2 it gives four red pixels; with the whole picture drawn instead, green would show
    // on the right.
    const Rect redColumn{0, 0, 2, 1}, dst{0, 0, 2, 2};
    GWorldPtr world = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&world, 32, &dst, nullptr, nullptr, 0));
    GraphicsImportSetSourceRect(importer, &redColumn);
    GraphicsImportSetGWorld(importer, world, nullptr);
    GraphicsImportSetBoundsRect(importer, &dst);
    ASSERT_EQ(noErr, GraphicsImportDraw(importer));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kRed, GetPortPixels(world)[i]) << i;
    // The importer goes first, so that it does not outlive the world and the data handle it was
    // given.
    CloseComponent(importer);
    DisposeGWorld(world);
    DisposeHandle(data);
    KillPicture(picture);
}

TEST(GraphicsImporterTest, UnknownKindsAndUnreadableDataAreErrors)
{
    // A pointer that is not null to begin with shows that a failed open writes null to it.
    ComponentInstance importer = reinterpret_cast<ComponentInstance>(1);
    EXPECT_EQ(badComponentType,
              OpenADefaultComponent(GraphicsImporterComponentType, FOUR_CHAR_CODE("JPEG"), &importer));
    EXPECT_EQ(nullptr, importer);
    // The subtype is a known one here, so this error comes from the component type alone.
    EXPECT_EQ(badComponentType, OpenADefaultComponent(FOUR_CHAR_CODE("imdc"), kQTFileTypePicture, &importer));

    ASSERT_EQ(noErr, OpenADefaultComponent(GraphicsImporterComponentType, kQTFileTypePicture, &importer));
    Rect bounds;
    // No data handle has been set yet, which is a different error from data that cannot be read.
    EXPECT_EQ(noDataErr, GraphicsImportGetNaturalBounds(importer, &bounds));
    PicHandle picture = Picture();
    // Picture data without the file header in front is not the file layout.
    GraphicsImportSetDataHandle(importer, reinterpret_cast<Handle>(picture));
    EXPECT_EQ(badImageDataErr, GraphicsImportGetNaturalBounds(importer, &bounds));
    EXPECT_EQ(badImageDataErr, GraphicsImportDraw(importer));
    CloseComponent(importer);
    KillPicture(picture);
}

}  // namespace
