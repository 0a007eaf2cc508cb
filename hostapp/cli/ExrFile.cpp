/*
 * Writes rendered frames as four-channel OpenEXR files and reads OpenEXR backgrounds into 16-bit
 * RGBA. Writing converts the image in chunks of rows inside a temporary file, which is committed
 * after the last chunk if nobody asked to stop. Reading loads the whole data window as float, then
 * clamps it to 0..1 and scales it to integers. Both describe their interleaved buffer to the
 * library through a base pointer moved back by the origin of the rows it holds.
 */
#include "ExrFile.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfStandardAttributes.h>
#include <ImfStringAttribute.h>
#include <half.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "TempFile.h"

namespace fs = std::filesystem;

namespace epihost::cli {

namespace {

constexpr const char* kChannels[4] = {"R", "G", "B", "A"};
constexpr int kRowsPerChunk = 64;  // rows converted and handed to the library at a time

Imf::Compression LibraryCompression(ExrOptions::Compression c)
{
    switch (c) {
    case ExrOptions::Compression::None: return Imf::NO_COMPRESSION;
    case ExrOptions::Compression::Zip: return Imf::ZIP_COMPRESSION;
    case ExrOptions::Compression::Piz: return Imf::PIZ_COMPRESSION;
    case ExrOptions::Compression::Dwaa: return Imf::DWAA_COMPRESSION;
    }
    // Reached just for a value outside the enumeration.
    return Imf::ZIP_COMPRESSION;
}

// One chunk of rows as interleaved RGBA of the file's type.
template <class T>
bool WriteRows(Imf::OutputFile& file, const Offscreen& image, const ImageWriteControl& control)
{
    const int width = image.Width();
    const double max = image.ChannelMax();
    std::vector<T> rows(size_t(width) * kRowsPerChunk * 4);
    // With half values and a width of 100, a pixel takes 8 bytes and a row 800. For the chunk at
    // top 64 the base then lies 51200 bytes before the buffer, and row 64 falls on its first byte.
    const size_t xStride = 4 * sizeof(T), yStride = size_t(width) * xStride;
    for (int top = 0; top < image.Height(); top += kRowsPerChunk) {
        if (control.keepGoing && !control.keepGoing())
            return false;
        const int count = std::min(kRowsPerChunk, image.Height() - top);
        for (int y = 0; y < count; ++y) {
            T* out = rows.data() + size_t(y) * width * 4;
            for (int x = 0; x < width; ++x) {
                const Pixel p = image.Get(x, top + y);
                // value / max first, in double, then to the file's type once.
                out[4 * x + 0] = T(float(p.r / max));
                out[4 * x + 1] = T(float(p.g / max));
                out[4 * x + 2] = T(float(p.b / max));
                out[4 * x + 3] = T(float(p.a / max));
            }
        }
        // The slices' base is where row 0 would be, so this chunk lands at rows top...
        char* base = reinterpret_cast<char*>(rows.data()) - ptrdiff_t(top) * ptrdiff_t(yStride);
        Imf::FrameBuffer frame;
        const Imf::PixelType type = sizeof(T) == 2 ? Imf::HALF : Imf::FLOAT;
        for (int c = 0; c < 4; ++c)
            frame.insert(kChannels[c], Imf::Slice(type, base + c * sizeof(T), xStride, yStride));
        // Set again for each chunk because the base moves; writePixels carries on from the row
        // where the last call ended, so chunks must go from top to bottom.
        file.setFrameBuffer(frame);
        file.writePixels(count);
    }
    return true;
}

}  // namespace

bool WriteExr(const fs::path& path, const Offscreen& image, const ExrOptions& options,
              const ImageWriteControl& control)
{
    TempFile temp(path);
    if (control.tempCreated)
        control.tempCreated(temp.Path());
    bool complete = false;
    try {
        Imf::Header header(image.Width(), image.Height());
        header.compression() = LibraryCompression(options.compression);
        const Imf::PixelType type = options.type == ExrOptions::Type::Half ? Imf::HALF : Imf::FLOAT;
        for (const char* c : kChannels)
            header.channels().insert(c, Imf::Channel(type));
        // EXR readers assume premultiplied colour; these values are not.
        header.insert("alphaAssociation", Imf::StringAttribute("unassociated: RGB is not multiplied by A"));
        header.insert("software", Imf::StringAttribute("epihost"));
        // This object ends with the try block, so the library has finished the file before Commit
        // puts it in place.
        Imf::OutputFile file(temp.Path().c_str(), header);
        complete = type == Imf::HALF ? WriteRows<half>(file, image, control) : WriteRows<float>(file, image, control);
    } catch (const std::exception& e) {
        throw std::runtime_error(path.string() + ": cannot write OpenEXR: " + e.what());
    }
    // Asked once more after the last chunk, so a late stop still leaves the target alone.
    if (!complete || (control.keepGoing && !control.keepGoing()))
        return false;
    temp.Commit();
    return true;
}

PngImage ReadExr(const fs::path& path)
{
    // The size check throws inside this block too, so its message also gains the path.
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        // Both corners of the data window are inclusive and need not start at 0: x from -10 to 9
        // is 20 pixels wide. The wider type keeps extreme corners from overflowing.
        const long long width = (long long)window.max.x - window.min.x + 1;
        const long long height = (long long)window.max.y - window.min.y + 1;
        if (width < 1 || height < 1 || width > 32768 || height > 32768)
            throw std::runtime_error("the image is " + std::to_string(width) + "x" + std::to_string(height) +
                                     "; backgrounds are 1 to 32768 pixels a side");
        std::vector<float> rgba(size_t(width) * size_t(height) * 4);
        const size_t xStride = 4 * sizeof(float), yStride = size_t(width) * xStride;
        char* base = reinterpret_cast<char*>(rgba.data()) - ptrdiff_t(window.min.x) * ptrdiff_t(xStride) -
                     ptrdiff_t(window.min.y) * ptrdiff_t(yStride);
        Imf::FrameBuffer frame;
        for (int c = 0; c < 4; ++c)  // a missing channel reads as its fill value
            frame.insert(kChannels[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), xStride, yStride, 1, 1,
                                                  c == 3 ? 1.0 : 0.0));
        file.setFrameBuffer(frame);
        // Both row numbers are inclusive and in the file's coordinates, which the shifted base
        // expects.
        file.readPixels(window.min.y, window.max.y);

        PngImage image;
        image.width = int(width);
        image.height = int(height);
        image.bitDepth = 16;
        image.rgba.resize(rgba.size());
        for (size_t i = 0; i < rgba.size(); ++i) {
            // A NaN would pass through clamp unchanged, so it is made 0 first; infinities end at 0
            // or 1.
            const float v = std::isnan(rgba[i]) ? 0.0f : std::clamp(rgba[i], 0.0f, 1.0f);
            // Rounds to nearest, halves away from zero: 0.5 gives 32767.5 and is stored as 32768.
            image.rgba[i] = uint16_t(std::lround(double(v) * 65535.0));
        }
        return image;
    } catch (const std::exception& e) {
        throw std::runtime_error(path.string() + ": not a readable OpenEXR image: " + e.what());
    }
}

}  // namespace epihost::cli
