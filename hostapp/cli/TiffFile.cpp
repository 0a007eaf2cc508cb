/*
 * Writes frames as four-channel TIFF and reads TIFF images into a PngImage through libtiff.
 * Writing goes row by row into a TempFile, which replaces the target only at the final Commit, so
 * that stopping or throwing before it leaves the old file in place. Reading keeps 8 and 16 bit
 * contiguous RGB(A) samples as they are and sends other layouts through libtiff's own conversion.
 * Both directions install the same handlers first, because the exceptions quote the message these
 * keep.
 */
#include "TiffFile.h"

#include <tiffio.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "TempFile.h"

namespace fs = std::filesystem;

namespace epihost::cli {

namespace {

// The unique_ptr calls this only for a non-null handle, so a failed open closes nothing.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// libtiff reports through global handlers; keep its last message for ours.
thread_local std::string t_lastError;
// May be called with a null module. A message longer than 511 characters is cut to fit the buffer.
void KeepError(const char* module, const char* format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    t_lastError = std::string(module ? module : "libtiff") + ": " + text;
}
// Takes the place of libtiff's default warning handler, which prints to stderr.
void Quiet(const char*, const char*, va_list) {}

void InstallHandlers()
{
    TIFFSetErrorHandler(KeepError);
    TIFFSetWarningHandler(Quiet);
}

}  // namespace

bool WriteTiff(const fs::path& path, const Offscreen& image, int bitDepth, const ImageWriteControl& control)
{
    InstallHandlers();
    TempFile temp(path);
    // The caller learns the temporary name before any pixel is written, so it can know of the file
    // even if this process ends midway.
    if (control.tempCreated)
        control.tempCreated(temp.Path());
    // Declared after temp, so on every early exit the TIFF is closed before the temporary file is
    // removed. libtiff opens the existing file by name, and the sync in Commit therefore covers
    // what it wrote.
    TiffHandle tiff(TIFFOpen(temp.Path().c_str(), "w"));
    if (!tiff)
        throw std::runtime_error(path.string() + ": cannot write TIFF: " + t_lastError);
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, uint32_t(image.Width()));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, uint32_t(image.Height()));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, uint16_t(bitDepth));
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
    // The fourth sample is declared as alpha that is not multiplied into the colours; RGB by
    // itself accounts for only three.
    TIFFSetField(tiff.get(), TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
    // The predictor tag belongs to the compression codec, so it can only be set once the
    // compression is.
    TIFFSetField(tiff.get(), TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
    // Zero asks libtiff for its default strip height. That depends on the size of a row, so the
    // width, depth and sample tags must be set before.
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff.get(), 0));
    TIFFSetField(tiff.get(), TIFFTAG_SOFTWARE, "epihost");

    const int outMax = bitDepth == 16 ? 65535 : 255;
    // One packed row: 100 pixels take 400 bytes at 8 bits and 800 at 16.
    std::vector<uint8_t> row(size_t(image.Width()) * 4 * (bitDepth / 8));
    for (int y = 0; y < image.Height(); ++y) {
        // A stop returns without Commit, and the TempFile destructor then removes the partial
        // file.
        if (control.keepGoing && !control.keepGoing())
            return false;
        for (int x = 0; x < image.Width(); ++x) {
            const Pixel p = ConvertPixel(image.Get(x, y), image.ChannelMax(), outMax);
            const uint16_t v[4] = {p.r, p.g, p.b, p.a};
            for (int c = 0; c < 4; ++c) {
                // 16-bit samples are stored in the machine's own byte order, which is also the
                // order libtiff gives a newly created file.
                if (bitDepth == 16)
                    reinterpret_cast<uint16_t*>(row.data())[4 * x + c] = v[c];
                else
                    row[4 * x + c] = uint8_t(v[c]);
            }
        }
        if (TIFFWriteScanline(tiff.get(), row.data(), uint32_t(y), 0) < 0)
            throw std::runtime_error(path.string() + ": cannot write TIFF: " + t_lastError);
    }
    // TIFFClose returns no result, so the flush is the last point where a failed write can be
    // reported.
    if (!TIFFFlush(tiff.get()))
        throw std::runtime_error(path.string() + ": cannot write TIFF: " + t_lastError);
    // Closed before the rename, so that libtiff is done with the file when it gets its final name.
    tiff.reset();
    // The last chance to stop; after Commit the old target is gone.
    if (control.keepGoing && !control.keepGoing())
        return false;
    temp.Commit();
    return true;
}

PngImage ReadTiff(const fs::path& path)
{
    InstallHandlers();
    TiffHandle tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff)
        throw std::runtime_error(path.string() + ": not a readable TIFF image: " + t_lastError);
    // TIFFGetField writes through untyped pointers, so these widths must match the tags' types. A
    // size tag that is absent leaves 0, which the range check below refuses.
    uint32_t width = 0, height = 0;
    uint16_t bits = 8, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    // Checked before the buffers are allocated from these numbers. The largest accepted image
    // still needs 32768 x 32768 x 4 samples, or 2^32, hence the size_t arithmetic below.
    if (width < 1 || height < 1 || width > 32768 || height > 32768)
        throw std::runtime_error(path.string() + ": the image is " + std::to_string(width) + "x" +
                                 std::to_string(height) + "; backgrounds are 1 to 32768 pixels a side");
    PngImage image;
    image.width = int(width);
    image.height = int(height);
    image.rgba.resize(size_t(width) * height * 4);

    if (photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG && (samples == 3 || samples == 4) &&
        (bits == 8 || bits == 16)) {
        // Straight RGB(A) at full precision, as epihost writes it.
        image.bitDepth = bits;
        std::vector<uint8_t> row(TIFFScanlineSize(tiff.get()));
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tiff.get(), row.data(), y, 0) < 0)
                throw std::runtime_error(path.string() + ": truncated or damaged TIFF: " + t_lastError);
            for (uint32_t x = 0; x < width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    // Starts at full scale, so that a three-sample pixel comes out opaque.
                    uint16_t v = uint16_t(bits == 16 ? 65535 : 255);
                    if (c < samples)
                        v = bits == 16 ? reinterpret_cast<const uint16_t*>(row.data())[size_t(x) * samples + c]
                                       : row[size_t(x) * samples + c];
                    // The output has four samples per pixel whatever the input had: in a 10 pixel
                    // wide image, x 2, y 1, channel 3 goes to (10 + 2) * 4 + 3 = 51.
                    image.rgba[(size_t(y) * width + x) * 4 + c] = v;
                }
            }
        }
        return image;
    }
    // Anything else (grey, palette, tiles, other depths) through libtiff's
    // 8-bit RGBA conversion.
    image.bitDepth = 8;
    std::vector<uint32_t> raster(size_t(width) * height);
    // The top-left orientation is asked for because libtiff's plain RGBA call puts the bottom row
    // first, while rgba starts at the top.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
        throw std::runtime_error(path.string() + ": unsupported or damaged TIFF: " + t_lastError);
    // Each raster element packs four 8-bit channels; the libtiff macros take them apart
    // independently of byte order.
    for (size_t i = 0; i < raster.size(); ++i) {
        image.rgba[4 * i + 0] = TIFFGetR(raster[i]);
        image.rgba[4 * i + 1] = TIFFGetG(raster[i]);
        image.rgba[4 * i + 2] = TIFFGetB(raster[i]);
        image.rgba[4 * i + 3] = TIFFGetA(raster[i]);
    }
    return image;
}

}  // namespace epihost::cli
