/*
 * Finds DejaVu font files, opens them with FreeType and hands out rendered glyphs and line
 * metrics. A request goes through one shared FontLibrary, which loads a face on first use, sets
 * its pixel size and caches each glyph. Files come from the FN_FONT_DIR directory if that is set,
 * otherwise from the Debian font directory and then fontconfig. If no font can be loaded, glyph
 * and metrics calls report failure and FontError keeps the first message.
 */
#include "text/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

namespace text {

namespace {

constexpr const char* kDebianFontDir = "/usr/share/fonts/truetype/dejavu/";

// Outline and shadow have no faces of their own and draw plain; extend
// likewise. Condensed has its own files.
Style FileFace(Style face)
{
    // The masked value is also the cache key, so an outlined style shares its face and glyphs with
    // the plain one.
    return Style(face & (bold | italic | condense));
}

const char* FileName(Style face)
{
    switch (FileFace(face)) {
    case normal: return "DejaVuSans.ttf";
    case bold: return "DejaVuSans-Bold.ttf";
    case italic: return "DejaVuSans-Oblique.ttf";
    case bold | italic: return "DejaVuSans-BoldOblique.ttf";
    case condense: return "DejaVuSansCondensed.ttf";
    case condense | bold: return "DejaVuSansCondensed-Bold.ttf";
    case condense | italic: return "DejaVuSansCondensed-Oblique.ttf";
    // Only condensed, bold and italic together is left to reach this case.
    default: return "DejaVuSansCondensed-BoldOblique.ttf";
    }
}

// An empty path gives false, which LocateFontFile relies on when fontconfig finds nothing.
bool IsFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FromFontconfig(Style face)
{
    const Style f = FileFace(face);
    std::string pattern = (f & condense) ? "DejaVu Sans Condensed" : "DejaVu Sans";
    pattern += (f & bold) && (f & italic) ? ":style=Bold Oblique"
               : (f & bold)               ? ":style=Bold"
               : (f & italic)             ? ":style=Oblique"
                                          : ":style=Book";
    std::string found;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!pat)
        return found;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        // Fontconfig always answers with something; only DejaVu will do,
        // since pixels must not depend on what else is installed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
            std::string(reinterpret_cast<const char*>(family)).rfind("DejaVu Sans", 0) == 0 &&
            std::string(reinterpret_cast<const char*>(file)).find(FileName(face)) != std::string::npos)
            found = reinterpret_cast<const char*>(file);
        // The file and family strings belong to match, so the path must be copied before this
        // call.
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return found;
}

// Orders cached glyphs by all three fields. The face must already have gone through FileFace, or
// equal glyphs would be cached twice.
struct GlyphKey {
    Style face;
    SInt16 size;
    char32_t ch;
    bool operator<(const GlyphKey& o) const { return std::tie(face, size, ch) < std::tie(o.face, o.size, o.ch); }
};

// Owns the FreeType library, one face per font file and the rendered glyphs. Glyphs are not
// evicted, and std::map does not move its entries, so glyph pointers stay valid as long as the
// library object.
class FontLibrary {
public:
    FontLibrary()
    {
        if (FT_Init_FreeType(&m_library) != 0) {
            m_library = nullptr;
            m_error = "text: FreeType could not be initialised";
        }
    }
    ~FontLibrary()
    {
        // Faces go before the library, because FT_Done_FreeType would free them too and leave
        // these pointers dangling.
        for (auto& [face, ftFace] : m_faces)
            if (ftFace)
                FT_Done_Face(ftFace);
        if (m_library)
            FT_Done_FreeType(m_library);
    }

    // All sizes of a style share one FT_Face, and its pixel size is switched on demand. The result
    // is set for the requested size only until the next call, so use it at once. A failed open is
    // stored as null and not tried again.
    FT_Face Face(Style face, SInt16 size)
    {
        if (!m_library)
            return nullptr;
        const Style f = FileFace(face);
        auto it = m_faces.find(f);
        if (it == m_faces.end())
            it = m_faces.emplace(f, Open(f)).first;
        FT_Face ft = it->second;
        if (ft && m_sizes[f] != size) {
            FT_Set_Pixel_Sizes(ft, 0, FT_UInt(size));
            m_sizes[f] = size;
        }
        return ft;
    }

    // Returns null only when there is no face. If loading or rendering fails, the glyph keeps its
    // initial values and is cached that way, so it is not tried again.
    const Glyph* GetGlyph(const TextStyle& style, char32_t ch)
    {
        const GlyphKey key{FileFace(style.face), style.size, ch};
        auto it = m_glyphs.find(key);
        if (it != m_glyphs.end())
            return &it->second;
        FT_Face ft = Face(style.face, style.size);
        if (!ft)
            return nullptr;
        Glyph glyph;
        FT_UInt index = FT_Get_Char_Index(ft, FT_ULong(ch));
        // Light hinting keeps stems crisp vertically without distorting
        // widths; grey anti-aliasing as the theme draws it.
        if (FT_Load_Glyph(ft, index, FT_LOAD_TARGET_LIGHT) == 0 &&
            FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_LIGHT) == 0) {
            const FT_GlyphSlot slot = ft->glyph;
            // FreeType counts in 64ths of a pixel, so adding 32 rounds to the nearest: 620 gives
            // 652 >> 6 = 10.
            glyph.advance = SInt16((slot->advance.x + 32) >> 6);
            glyph.left = SInt16(slot->bitmap_left);
            glyph.top = SInt16(slot->bitmap_top);
            glyph.width = SInt16(slot->bitmap.width);
            glyph.rows = SInt16(slot->bitmap.rows);
            glyph.coverage.resize(size_t(glyph.width) * size_t(glyph.rows));
            // Rows in FreeType's bitmap are pitch bytes apart, which can be more than the width;
            // the copy is packed.
            for (int y = 0; y < glyph.rows; ++y)
                for (int x = 0; x < glyph.width; ++x)
                    glyph.coverage[size_t(y) * glyph.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
        }
        return &m_glyphs.emplace(key, std::move(glyph)).first->second;
    }

    bool Metrics(const TextStyle& style, LineMetrics* out)
    {
        FT_Face ft = Face(style.face, style.size);
        if (!ft)
            return false;
        const FT_Size_Metrics& m = ft->size->metrics;
        // Ascent and descent round up so that no part of a letter is lost: 712 / 64 is 11.125 and
        // gives 12. FreeType's descender is negative below the baseline, hence the sign change.
        out->ascent = SInt16((m.ascender + 63) >> 6);
        out->descent = SInt16((-m.descender + 63) >> 6);
        // What the rounded line height leaves after ascent and descent, held at 0 when their
        // rounding has used it up.
        out->leading = SInt16(std::max<long>(0, ((m.height + 32) >> 6) - out->ascent - out->descent));
        out->widMax = SInt16((m.max_advance + 63) >> 6);
        const double scale = double(style.size) / double(ft->units_per_EM);
        // Turns font units into pixels below the baseline, at least 1. At size 12 with 2048 units
        // per em, -200 gives 1.17 + 0.5, cut to 1.
        out->underlinePosition = SInt16(std::max(1.0, -double(ft->underline_position) * scale + 0.5));
        out->underlineThickness = SInt16(std::max(1.0, double(ft->underline_thickness) * scale + 0.5));
        return true;
    }

    const std::string& Error() const { return m_error; }

private:
    FT_Face Open(Style face)
    {
        const std::string path = LocateFontFile(face);
        FT_Face ft = nullptr;
        if (path.empty() || FT_New_Face(m_library, path.c_str(), 0, &ft) != 0) {
            ft = nullptr;
            // Only the first failure is kept and printed, so one missing font does not flood the
            // error output.
            if (m_error.empty()) {
                m_error = std::string("text: cannot load the font ") + FileName(face) +
                          (path.empty() ? " (not in FN_FONT_DIR, " + std::string(kDebianFontDir) +
                                              " or fontconfig; install the package fonts-dejavu-core)"
                                        : " from " + path);
                std::fprintf(stderr, "%s; text is not drawn\n", m_error.c_str());
            }
        }
        return ft;
    }

    FT_Library m_library = nullptr;
    std::map<Style, FT_Face> m_faces;
    std::map<Style, SInt16> m_sizes;
    std::map<GlyphKey, Glyph> m_glyphs;
    std::string m_error;
};

FontLibrary& Library()
{
    // Never destroyed: text may be drawn from static destructors of tests.
    static auto* library = new FontLibrary;
    return *library;
}

}  // namespace

TextStyle MakeStyle(SInt16 size, Style face)
{
    TextStyle style;
    // Zero and negative sizes take the default; large ones stop at 512, which bounds the size of
    // glyph bitmaps.
    style.size = size > 0 ? std::min<SInt16>(size, 512) : kDefaultTextSize;
    style.face = face;
    return style;
}

std::string LocateFontFile(Style face)
{
    // When the variable is set it is the only place searched: a missing file there gives an empty
    // path, with no fallback to the system fonts.
    if (const char* dir = std::getenv("FN_FONT_DIR")) {
        std::string path = std::string(dir) + "/" + FileName(face);
        return IsFile(path) ? path : std::string();
    }
    std::string path = std::string(kDebianFontDir) + FileName(face);
    if (IsFile(path))
        return path;
    path = FromFontconfig(face);
    return IsFile(path) ? path : std::string();
}

// The glyph belongs to the cache, so callers must not free it.
const Glyph* GetGlyph(const TextStyle& style, char32_t ch)
{
    return Library().GetGlyph(style, ch);
}

bool GetLineMetrics(const TextStyle& style, LineMetrics* out)
{
    return out && Library().Metrics(style, out);
}

// Fonts load on demand, so a missing font file shows here only after a glyph or metrics have been
// asked for.
const std::string& FontError()
{
    return Library().Error();
}

}  // namespace text
