// A host session with the built bundle loaded (or a plug-in linked into the
// test, through its EntryPoint), default settings and the default animatable
// values, and helpers to make and compare images.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "FractalSettings.h"
#include "HostSession.h"
#include "PluginBundle.h"

// Sets up a host session for one image format and drives a plug-in through it, either the built
// bundle or an entry point passed in. Construction creates the session, sends the init selector
// and then sets the animatable values; a test next makes an image, renders into it and compares
// the bytes. The session's record carries the state between these steps, so a change made through
// it is seen by the next call.
struct IMAGE_FORMAT {
    int depth;
    epihost::ChannelOrder order;
    SInt32 version;
    const char* name;
};

// The first entry is also the format a CRenderHost takes when none is given.
inline const IMAGE_FORMAT kImageFormats[] = {
    {32, {3, 2, 1, 0}, 184, "argb32_v184"},  {32, {0, 1, 2, 3}, 184, "bgra32_v184"},
    {64, {3, 2, 1, 0}, 184, "argb64_v184"},  {64, {0, 1, 2, 3}, 184, "bgra64_v184"},
    // Hosts of version 183 have no channel query; their layout is fixed.
    {32, {3, 2, 1, 0}, 183, "argb32_v183"},  {64, {3, 2, 1, 0}, 183, "argb64_v183"},
};

// GoogleTest finds this by argument lookup and shows the format's name in messages instead of a
// dump of its bytes.
inline void PrintTo(const IMAGE_FORMAT& format, std::ostream* os)
{
    *os << format.name;
}

// Equal images, or where the first difference lies.
inline ::testing::AssertionResult SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // The sizes must agree first, because the loop indexes b by the length of a.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return ::testing::AssertionFailure() << "first difference at byte " << i << ": " << int(a[i]) << " and "
                                                 << int(b[i]);
    return ::testing::AssertionSuccess();
}

class CRenderHost {
public:
    explicit CRenderHost(const IMAGE_FORMAT& format = kImageFormats[0], EPIENTRYPOINT entryPoint = nullptr)
        : m_format(format), m_entryPoint(entryPoint)
    {
        epihost::SessionOptions options;
        options.offscreenVersion = format.version;
        options.offscreenFormat.order = format.order;
        m_session = std::make_unique<epihost::HostSession>(options);
        EXPECT_EQ(Call(EPISEL_INIT_FIXED_PARAM), 0);
        // The position is the parameter index: parameter 1 starts at 100, the other four at 0.
        const double defaults[] = {0, 100, 0, 0, 0};
        for (int i = 0; i < 5; ++i)
            m_session->SetParamValue(i, defaults[i]);
    }

    static const epihost::PluginBundle& Bundle()
    {
        // Built on first use and shared by all hosts in the process. A host with its own entry
        // point does not get here through Call.
        static const epihost::PluginBundle bundle(FN_BUNDLE_DIR);
        return bundle;
    }

    SInt32 Call(UInt32 selector)
    {
        return m_entryPoint ? m_entryPoint(selector, &Record()) : m_session->Call(Bundle(), selector);
    }

    epihost::HostSession& Session() { return *m_session; }
    EPIRECORD& Record() { return m_session->Record(); }
    // A view into the session's own settings data, not a copy: writes here change what the plug-in
    // is given.
    FRACTAL_SETTINGS& Settings() { return *reinterpret_cast<FRACTAL_SETTINGS*>(m_session->Settings().Data()); }
    int Max() const { return m_format.depth == 64 ? 65535 : 255; }

    epihost::Offscreen& Image(int width, int height, const epihost::Pixel& fill)
    {
        epihost::OffscreenFormat format;
        format.order = m_format.order;
        return Image(width, height, m_format.depth, format, fill);
    }
    // Takes a depth and format that may differ from the host's own; Max and Opaque still follow
    // the host's format.
    epihost::Offscreen& Image(int width, int height, int depth, const epihost::OffscreenFormat& format,
                              const epihost::Pixel& fill)
    {
        epihost::Offscreen& image = m_session->CreateOffscreen(width, height, depth, format);
        image.Fill(fill);
        return image;
    }
    // Channels are in the range of the host's depth: full alpha is 255 at depth 32 and 65535 at
    // depth 64.
    epihost::Pixel Opaque(int r, int g, int b) const { return {uint16_t(r), uint16_t(g), uint16_t(b), uint16_t(Max())}; }

    SInt32 Render(epihost::Offscreen& image, const tagRECT& rect)
    {
        // Target and rectangle stay in the record after the call, so a later direct Call sees them
        // again.
        Record().hDstOffscreen = image.Obj();
        Record().rcRender = rect;
        return Call(EPISEL_DO_FILTER);
    }
    SInt32 Render(epihost::Offscreen& image) { return Render(image, {0, 0, image.Width(), image.Height()}); }

    static std::vector<uint8_t> Bytes(const epihost::Offscreen& image)
    {
        // Takes whole rows as stored, so bytes beyond the last pixel of a row, if there are any,
        // take part in a comparison.
        return std::vector<uint8_t>(image.Data(), image.Data() + size_t(image.RowBytes()) * size_t(image.Height()));
    }

private:
    IMAGE_FORMAT m_format;
    EPIENTRYPOINT m_entryPoint;
    std::unique_ptr<epihost::HostSession> m_session;
};
