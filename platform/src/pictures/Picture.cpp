// Picture data (docs/picture-format.md): the Picture record, a four-byte
// payload tag, then PNG data or a list of recorded operations. Numbers are
// little-endian; they are written byte by byte so the data reads the same on
// any machine.
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "drawing/Port.h"
#include "drawing/Region.h"
#include "pictures/ImageBlit.h"
#include "pictures/PngCodec.h"
#include "pictures/Recording.h"
#include "platform/Files.h"

namespace {

constexpr UInt32 kPngPayload = FOUR_CHAR_CODE("PNGf");
constexpr UInt32 kOpsPayload = FOUR_CHAR_CODE("QDop");
// Fourteen bytes in all, so the PNG data or the operation list starts at offset 14 of the handle.
constexpr size_t kHeaderBytes = 2 + 8 + 4;  // picSize, picFrame, payload tag

// These values are stored in the picture data as the first byte of each operation. Renumbering
// them would make existing pictures replay wrongly.
enum OpKind : UInt8 { kOpFill = 1, kOpInvert = 2, kOpImageCopy = 3, kOpImageOver = 4 };

// Appends values low byte first: U16(0x1234) adds 0x34, then 0x12. Reader undoes exactly this
// layout, so the two must change together.
class Writer {
public:
    void U8(UInt8 v) { m_bytes.push_back(v); }
    void U16(UInt16 v)
    {
        U8(UInt8(v));
        U8(UInt8(v >> 8));
    }
    void U32(UInt32 v)
    {
        U16(UInt16(v));
        U16(UInt16(v >> 16));
    }
    void RectValue(const Rect& r)
    {
        U16(UInt16(r.top));
        U16(UInt16(r.left));
        U16(UInt16(r.bottom));
        U16(UInt16(r.right));
    }
    std::vector<UInt8>& Bytes() { return m_bytes; }

private:
    std::vector<UInt8> m_bytes;
};

// A cursor over borrowed bytes, which must stay in place while it is in use. Failure sticks: once
// a read runs past the end, Left() is 0 and later reads give 0 without moving. Callers can
// therefore read several values and test Ok() once, before acting on them.
class Reader {
public:
    Reader(const UInt8* data, size_t size) : m_data(data), m_size(size) {}
    bool Ok() const { return m_ok; }
    size_t Left() const { return m_ok ? m_size - m_at : 0; }
    const UInt8* Here() const { return m_data + m_at; }
    bool Skip(size_t n)
    {
        if (n > Left())
            return m_ok = false;
        m_at += n;
        return true;
    }
    UInt8 U8() { return Skip(1) ? m_data[m_at - 1] : 0; }
    UInt16 U16()
    {
        // The low byte needs its own statement, because C++ does not fix the order in which the
        // two sides of | are evaluated.
        const UInt16 lo = U8();
        return UInt16(lo | (U8() << 8));
    }
    UInt32 U32()
    {
        const UInt32 lo = U16();
        return lo | (UInt32(U16()) << 16);
    }
    Rect RectValue()
    {
        Rect r;
        r.top = SInt16(U16());
        r.left = SInt16(U16());
        r.bottom = SInt16(U16());
        r.right = SInt16(U16());
        return r;
    }

private:
    const UInt8* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

// A recording in progress on one port. The handle is only noted here: erasing a Recorder does not
// dispose the picture, which stays with whoever opened it.
struct Recorder {
    PicHandle picture = nullptr;
    Rect frame{};
    UInt32 count = 0;
    Writer ops;
};

std::unordered_map<CGrafPtr, Recorder>& Recorders()
{
    // Allocated once and not freed, so the map can still be used while static objects are being
    // destroyed.
    static auto* recorders = new std::unordered_map<CGrafPtr, Recorder>;
    return *recorders;
}

// The result points into the map and is good only until that port's entry is erased.
Recorder* RecorderOf(CGrafPtr port)
{
    if (!port || Recorders().empty())
        return nullptr;
    auto it = Recorders().find(port);
    return it == Recorders().end() ? nullptr : &it->second;
}

CGrafPtr Current()
{
    GrafPtr port = nullptr;
    GetPort(&port);
    return port;
}

// Recorded drawing is what the port's clip region and the frame let through.
template <class Fn>
void ForEachRecordedPart(CGrafPtr port, const Recorder& rec, const Rect& area, Fn fn)
{
    // Calls fn once for each rectangle of area, frame and clip intersected, and not at all when
    // nothing is left. With area {0,0,10,10}, frame {0,0,8,20} and a wide clip, fn gets
    // {0,0,8,10}.
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, &area);
    RgnHandle limit = NewRgn();
    RectRgn(limit, &rec.frame);
    SectRgn(rgn, limit, rgn);
    SectRgn(rgn, port->clip, rgn);
    for (const Rect& part : rgn->rects)
        fn(part);
    DisposeRgn(limit);
    DisposeRgn(rgn);
}

// Checks the handle, its length and the payload tag, then sets body to the bytes after the header.
// With an unknown tag it returns false after frame and payload have been written, so callers must
// not use them then.
bool Header(PicHandle picture, Rect* frame, UInt32* payload, Reader* body)
{
    Handle h = reinterpret_cast<Handle>(picture);
    if (!IsHandleValid(h))
        return false;
    const Size size = GetHandleSize(h);
    if (size < Size(kHeaderBytes))
        return false;
    Reader r(reinterpret_cast<const UInt8*>(*h), size_t(size));
    // The stored size is read only to step over it. It has 16 bits, so the real length comes from
    // the handle.
    r.U16();
    *frame = r.RectValue();
    *payload = r.U32();
    if (*payload != kPngPayload && *payload != kOpsPayload)
        return false;
    *body = Reader(reinterpret_cast<const UInt8*>(*h) + kHeaderBytes, size_t(size) - kHeaderBytes);
    return true;
}

std::vector<UInt8> PictureData(const Rect& frame, UInt32 payload, const std::vector<UInt8>& body)
{
    Writer w;
    // Only the low 16 bits of the size are kept: a body of 70000 bytes makes 70014, stored as
    // 4478.
    w.U16(UInt16(kHeaderBytes + body.size()));
    w.RectValue(frame);
    w.U32(payload);
    std::vector<UInt8>& bytes = w.Bytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Copies the finished data into a new handle that the caller owns, or returns null if that fails.
PicHandle MakePicture(const Rect& frame, UInt32 payload, const std::vector<UInt8>& body)
{
    const std::vector<UInt8> bytes = PictureData(frame, payload, body);
    Handle h = nullptr;
    if (PtrToHand(bytes.data(), &h, long(bytes.size())) != noErr)
        return nullptr;
    return reinterpret_cast<PicHandle>(h);
}

// One edge of a frame rectangle mapped into the destination, rounded down.
SInt16 MapEdge(SInt16 v, SInt16 from, long fromSize, SInt16 to, long toSize)
{
    // Negative distances need their own branch because C++ division rounds toward zero. Scaling 3
    // units to 10, an edge at 1 gives 10 / 3 = 3, and one at -1 gives -((10 + 2) / 3) = -4, not
    // -3. fromSize must not be zero; DrawPicture turns empty frames away first.
    const long d = long(v - from) * toSize;
    return SInt16(to + (d >= 0 ? d / fromSize : -((-d + fromSize - 1) / fromSize)));
}

// Maps edges rather than sizes, so rectangles that touch in the frame still touch after scaling.
// Small ones can become empty: going from 100 wide to 10, edges 1 and 5 both land on 0.
Rect MapRect(const Rect& r, const Rect& frame, const Rect& dst)
{
    const long fw = frame.right - frame.left, fh = frame.bottom - frame.top;
    const long dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    return Rect{MapEdge(r.top, frame.top, fh, dst.top, dh), MapEdge(r.left, frame.left, fw, dst.left, dw),
                MapEdge(r.bottom, frame.top, fh, dst.top, dh), MapEdge(r.right, frame.left, fw, dst.left, dw)};
}

// Paints through the current port's fore colour and puts the old one back. Multiplying by 257
// widens a byte to 16 bits, 0x80 to 0x8080; the pixel's alpha is not used.
void FillRectWith(const Rect& r, UInt32 pixel)
{
    RGBColor saved;
    GetForeColor(&saved);
    const RGBColor color{UInt16(((pixel >> 16) & 0xFF) * 257), UInt16(((pixel >> 8) & 0xFF) * 257),
                         UInt16((pixel & 0xFF) * 257)};
    RGBForeColor(&color);
    PaintRect(&r);
    RGBForeColor(&saved);
}

// Reads the operation count, then a kind, a rectangle and the kind's own data for each operation,
// drawing into the current port. The field order must match what the PictureRecord functions
// write.
void ReplayOps(Reader& r, const Rect& frame, const Rect& dst)
{
    const UInt32 count = r.U32();
    std::vector<UInt32> pixels;
    for (UInt32 i = 0; i < count && r.Ok(); ++i) {
        const UInt8 kind = r.U8();
        // Truncated data reads as zeros here, which MapRect can take; each case tests Ok() before
        // it draws.
        const Rect mapped = MapRect(r.RectValue(), frame, dst);
        switch (kind) {
        case kOpFill: {
            const UInt32 pixel = r.U32();
            if (r.Ok())
                FillRectWith(mapped, pixel);
            break;
        }
        case kOpInvert:
            if (r.Ok())
                InvertRect(&mapped);
            break;
        case kOpImageCopy:
        case kOpImageOver: {
            const auto width = SInt16(r.U16()), height = SInt16(r.U16());
            const size_t n = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0);
            // The pixel count is checked against the bytes left before the buffer is sized, so a
            // false width or height cannot cause a huge allocation. Dividing Left() avoids
            // overflow in n * 4. Negative sizes have become 0 and end the replay too.
            if (!r.Ok() || n == 0 || r.Left() / 4 < n)
                return;
            pixels.resize(n);
            for (UInt32& p : pixels)
                p = r.U32();
            DrawPixels(Current(), mapped, width, height, pixels.data(), width,
                       kind == kOpImageCopy ? PixelBlend::Copy : PixelBlend::Over);
            break;
        }
        default:
            return;  // not ours: stop rather than misread the rest
        }
    }
}

}  // namespace

bool PictureRecording(CGrafPtr port)
{
    return RecorderOf(port) != nullptr;
}

void ForgetPictureRecording(CGrafPtr port)
{
    Recorders().erase(port);
}

// True means the port is recording, even if clipping left nothing to store, so the caller must not
// draw. One call can add several operations, one for each visible part.
bool PictureRecordFill(CGrafPtr port, const Rect& area, UInt32 pixel)
{
    Recorder* rec = RecorderOf(port);
    if (!rec)
        return false;
    ForEachRecordedPart(port, *rec, area, [&](const Rect& part) {
        rec->ops.U8(kOpFill);
        rec->ops.RectValue(part);
        rec->ops.U32(pixel);
        ++rec->count;
    });
    return true;
}

bool PictureRecordInvert(CGrafPtr port, const Rect& area)
{
    Recorder* rec = RecorderOf(port);
    if (!rec)
        return false;
    ForEachRecordedPart(port, *rec, area, [&](const Rect& part) {
        rec->ops.U8(kOpInvert);
        rec->ops.RectValue(part);
        ++rec->count;
    });
    return true;
}

// Unlike fills and inverts, this stores the destination as given, without applying the clip
// region.
bool PictureRecordImage(CGrafPtr port, const Rect& dst, SInt16 width, SInt16 height, const UInt32* pixels,
                        long rowWords, PixelBlend blend)
{
    Recorder* rec = RecorderOf(port);
    if (!rec)
        return false;
    // Images are kept whole; the frame clips them when they are drawn back.
    rec->ops.U8(blend == PixelBlend::Copy ? kOpImageCopy : kOpImageOver);
    rec->ops.RectValue(dst);
    rec->ops.U16(UInt16(width));
    rec->ops.U16(UInt16(height));
    // Rows are packed as they are stored, dropping any padding between width and rowWords. That is
    // why ReplayOps passes width as the stride.
    for (SInt16 y = 0; y < height; ++y)
        for (SInt16 x = 0; x < width; ++x)
            rec->ops.U32(pixels[y * rowWords + x]);
    ++rec->count;
    return true;
}

PicHandle OpenPicture(const Rect* picFrame)
{
    CGrafPtr port = Current();
    if (!port || !picFrame || RecorderOf(port))
        return nullptr;
    // The four zero bytes are an operation count of 0, so the handle is already a valid, empty
    // picture while recording goes on.
    PicHandle picture = MakePicture(*picFrame, kOpsPayload, {0, 0, 0, 0});
    if (!picture)
        return nullptr;
    Recorder& rec = Recorders()[port];
    rec.picture = picture;
    rec.frame = *picFrame;
    return picture;
}

// Ends the recording of the current port, so the port that was current at OpenPicture must be
// current again.
void ClosePicture()
{
    auto it = Recorders().find(Current());
    if (it == Recorders().end())
        return;
    // Taken out of the map before the handle is checked, so the port stops recording on every path
    // below.
    Recorder rec = std::move(it->second);
    Recorders().erase(it);
    Handle h = reinterpret_cast<Handle>(rec.picture);
    if (!IsHandleValid(h))
        return;  // disposed while it recorded
    Writer body;
    body.U32(rec.count);
    std::vector<UInt8>& bytes = body.Bytes();
    bytes.insert(bytes.end(), rec.ops.Bytes().begin(), rec.ops.Bytes().end());
    const std::vector<UInt8> data = PictureData(rec.frame, kOpsPayload, bytes);
    // The same handle is resized, which keeps the caller's PicHandle good. Its block may move, so
    // *h is read only afterwards. If resizing fails, the picture stays empty.
    SetHandleSize(h, Size(data.size()));
    if (MemError() == noErr)
        std::memcpy(*h, data.data(), data.size());
}

void DrawPicture(PicHandle myPicture, const Rect* dstRect)
{
    Rect frame;
    UInt32 payload = 0;
    Reader body(nullptr, 0);
    CGrafPtr port = Current();
    // The frame test must come last, since Header fills the frame in. It also protects MapEdge
    // from dividing by zero.
    if (!port || !dstRect || EmptyRect(dstRect) || !Header(myPicture, &frame, &payload, &body) || EmptyRect(&frame))
        return;
    if (payload == kOpsPayload) {
        ReplayOps(body, frame, *dstRect);
        return;
    }
    DecodedImage image;
    if (DecodePng(body.Here(), body.Left(), &image))
        DrawPixels(port, *dstRect, image.width, image.height, image.pixels.data(), image.width, PixelBlend::Over);
}

Rect* QDGetPictureBounds(PicHandle picH, Rect* outRect)
{
    Rect frame{0, 0, 0, 0};
    UInt32 payload = 0;
    Reader body(nullptr, 0);
    // Header can fail after it has set frame, so the rectangle is cleared again.
    if (!Header(picH, &frame, &payload, &body))
        frame = Rect{0, 0, 0, 0};
    if (outRect)
        *outRect = frame;
    return outRect;
}

void KillPicture(PicHandle myPicture)
{
    // The map is keyed by port, so the picture has to be searched for. Dropping its recorder first
    // keeps a later ClosePicture from using the disposed handle.
    for (auto it = Recorders().begin(); it != Recorders().end(); ++it)
        if (it->second.picture == myPicture) {
            Recorders().erase(it);
            break;
        }
    DisposeHandle(reinterpret_cast<Handle>(myPicture));
}

PicHandle QDCreatePictureFromPNG(const void* pngData, Size pngSize)
{
    // Decoded here only to reject bad data and learn the size. The picture keeps the PNG bytes,
    // and DrawPicture decodes them each time.
    DecodedImage image;
    if (pngSize <= 0 || !DecodePng(pngData, size_t(pngSize), &image))
        return nullptr;
    const auto* bytes = static_cast<const UInt8*>(pngData);
    return MakePicture(Rect{0, 0, image.height, image.width}, kPngPayload,
                       std::vector<UInt8>(bytes, bytes + pngSize));
}

OSErr QDWritePictureFile(PicHandle picture, const char* path)
{
    Handle h = reinterpret_cast<Handle>(picture);
    if (!IsHandleValid(h) || !path)
        return paramErr;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), std::fclose);
    if (!file)
        return fnfErr;
    const std::vector<char> header(size_t(kPictureFileHeaderSize), 0);
    const size_t size = size_t(GetHandleSize(h));
    if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size() ||
        std::fwrite(*h, 1, size, file.get()) != size)
        return ioErr;
    // Closed by hand because buffered bytes may fail to be written only now. release() keeps the
    // unique_ptr from closing the file a second time.
    return std::fclose(file.release()) == 0 ? OSErr(noErr) : OSErr(ioErr);
}
