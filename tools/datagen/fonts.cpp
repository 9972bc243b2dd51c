#include <algorithm>
#include <cmath>
#include <cstring>

#include "canvas.h"
#include "image_files.h"
#include "members.h"

namespace tarlo::datagen {
namespace {

struct font_style {
    const char* file;
    int size;
    colour top, bottom;  // vertical gradient of the letters
    float outline;       // opacity of a one-pixel dark rim (0 = none)
    // How fast the rim reaches full strength as the neighbouring ink grows
    // (1: as the ink), and how many pixels more it reaches downward as a
    // shadow (downward only, so that lines keep their width).
    float rim_gain = 1;
    int shadow = 0;
};

// One row of glyphs, each cut to its ink and followed by two empty columns.
// A glyph column without ink (inside an "!" or between the strokes of a
// quote) gets one nearly invisible pixel so the cutter keeps the glyph whole.
canvas font_picture(const text_face& face, const char* charset, const font_style& st)
{
    const int pad = st.outline > 0 ? 1 : 0;
    const int pad_below = st.outline > 0 ? 1 + st.shadow : 0;
    const int height = face.ascent() + face.descent() + pad + pad_below;
    const int baseline = face.ascent() + pad;
    std::vector<text_face::glyph> glyphs;
    int total = 2;
    for (const char* p = charset; *p; ++p) {
        glyphs.push_back(face.render(static_cast<unsigned char>(*p)));
        total += std::max(glyphs.back().width, 1) + 2 * pad + 2;
    }
    canvas c(total, height);
    int x = 2;
    for (const text_face::glyph& g : glyphs) {
        int w = std::max(g.width, 1) + 2 * pad;
        auto cover = [&](int gx, int gy) -> float {
            gx -= pad;
            gy -= baseline - g.top;
            if (gx < 0 || gy < 0 || gx >= g.width || gy >= g.height) return 0.0f;
            return g.coverage[static_cast<std::size_t>(gy * g.width + gx)] / 255.0f;
        };
        for (int yy = 0; yy < height; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                float t = static_cast<float>(yy) / static_cast<float>(std::max(height - 1, 1));
                float k = cover(xx, yy);
                if (st.outline > 0) {
                    float rim = 0;
                    for (int dy = -1; dy <= 1 + st.shadow; ++dy)  // the ring, and the shadow below it
                        for (int dx = -1; dx <= 1; ++dx) rim = std::max(rim, cover(xx + dx, yy - dy));
                    c.blend(x + xx, yy, rgb(8, 10, 20), std::min(1.0f, rim * st.rim_gain) * st.outline);
                }
                c.blend(x + xx, yy, mix(st.top, st.bottom, t), k);
            }
        for (int xx = 0; xx < w; ++xx) {
            bool ink = false;
            for (int yy = 0; yy < height && !ink; ++yy) ink = stored_rgba(c.at(x + xx, yy))[3] != 0;
            if (!ink) c.at(x + xx, height - 1) = {0, 0, 0, 1.0f / 255.0f};
        }
        x += w + 2;
    }
    return c;
}

}  // namespace

std::vector<member> make_fonts(const std::filesystem::path& font_dir)
{
    struct spec {
        const char* name;
        const char* charset;
        member_kind kind;
        font_style style;
    };
    const spec specs[] = {
        // Small overlay text: crisp and bright.
        {"infofont.png", info_charset, member_kind::font71,
         {"DejaVuSans-Bold.ttf", 11, rgb(255, 250, 235), rgb(255, 196, 120), 0.7f}},
        // The large scroller over the ring picture.
        {"mirtova.png", scroller_charset, member_kind::font56,
         {"DejaVuSans-BoldOblique.ttf", 38, rgb(255, 236, 170), rgb(255, 120, 20), 0.85f}},
        // Greetings lines of up to 37 characters from x = 136, rising over
        // the fins' bright flare: a solid dark rim and a shadow keep them
        // readable on any ground.
        {"drugpush.png", scroller_charset, member_kind::font56,
         {"DejaVuSansCondensed-Bold.ttf", 12, rgb(250, 245, 235), rgb(150, 210, 240), 1.0f, 3.0f, 1}},
    };
    std::vector<member> out;
    for (const spec& s : specs) {
        text_face face((font_dir / s.style.file).string(), s.style.size);
        if (!face.ok()) return {};
        out.push_back({s.name, s.kind, encode_png_rgba(font_picture(face, s.charset, s.style))});
    }
    return out;
}

}  // namespace tarlo::datagen
