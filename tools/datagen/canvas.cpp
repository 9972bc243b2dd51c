/*
 * The drawing half keeps one float pixel array that each canvas method reads or changes in place,
 * so the order of calls is the order of the layers. Shapes arrive as distance functions, usually
 * built from the sd_ helpers, and fill() or glow() turns each distance into an opacity or an
 * amount of light. The noise functions hash integer grid points, so they hold no state and depend
 * only on their arguments. The text half loads a FreeType face once, copies out one coverage
 * bitmap per character and sends it through canvas::blend().
 */
#include "canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace tarlo::datagen {

colour rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }
colour mix(colour a, colour b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
colour operator*(colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }
colour operator+(colour a, colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

// The pixels start value-initialised, all four channels 0, so a new canvas is fully transparent
// until something is drawn.
canvas::canvas(int width, int height) : w_(width), h_(height), px_(static_cast<std::size_t>(width * height)) {}

void canvas::shade(const std::function<colour(float, float)>& f)
{
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            colour c = f(x + 0.5f, y + 0.5f);
            at(x, y) = {c.r, c.g, c.b, 1.0f};
        }
}

void canvas::blend(int x, int y, colour c, float alpha)
{
    // Clipping happens here, so callers such as text drawing may pass positions outside the
    // canvas.
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || alpha <= 0) return;
    alpha = std::min(alpha, 1.0f);
    pixel& p = at(x, y);
    float k = 1 - alpha;
    // c is a straight colour and is premultiplied here by alpha. At alpha 0.25 over an opaque
    // pixel, k is 0.75 and coverage stays 0.25 + 0.75 = 1.
    p = {c.r * alpha + p.r * k, c.g * alpha + p.g * k, c.b * alpha + p.b * k, alpha + p.a * k};
}

void canvas::add(int x, int y, colour c, float amount)
{
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || amount <= 0) return;
    pixel& p = at(x, y);
    p.r += c.r * amount;
    p.g += c.g * amount;
    p.b += c.b * amount;
    // Coverage rises to the brightest channel so that light on a transparent canvas is visible.
    // The channels themselves may pass 1, and are only limited when converted to bytes.
    p.a = std::min(1.0f, std::max({p.a, p.r, p.g, p.b}));
}

void canvas::fill(const std::function<float(float, float)>& d, colour c, float alpha, int x0, int y0, int x1, int y1)
{
    // A negative end means the full canvas size, which is what the default of -1 selects. This
    // must come before the clamping, which would otherwise leave an empty box.
    if (x1 < 0) x1 = w_;
    if (y1 < 0) y1 = h_;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w_);
    y1 = std::min(y1, h_);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // The distance is taken at the pixel centre, so an edge through the centre (d = 0)
            // covers half the pixel. Full cover is reached at d = -0.5 and none is left at d =
            // 0.5.
            float cover = std::clamp(0.5f - d(x + 0.5f, y + 0.5f), 0.0f, 1.0f);
            if (cover > 0) blend(x, y, c, cover * alpha);
        }
}

void canvas::glow(const std::function<float(float, float)>& d, colour c, float strength, float reach)
{
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            // Inside the shape the distance counts as 0, so the interior glows at full strength
            // instead of growing exponentially.
            float dist = std::max(0.0f, d(x + 0.5f, y + 0.5f));
            float k = strength * std::exp(-dist / reach);
            // Cutting off tiny amounts skips distant pixels. With strength 1 and reach 10 the glow
            // ends about 62 pixels from the edge.
            if (k > 0.002f) add(x, y, c, k);
        }
}

void canvas::blur(int radius)
{
    if (radius <= 0) return;
    std::vector<pixel> tmp(px_.size());
    // One pass keeps a running sum over a window of 2 * radius + 1 pixels, so its cost per pixel
    // does not grow with the radius. It reads only px_ and writes only tmp, because the sum still
    // needs unblurred values behind the current position.
    auto pass = [&](bool horizontal) {
        int n = horizontal ? w_ : h_, lines = horizontal ? h_ : w_;
        for (int l = 0; l < lines; ++l) {
            auto idx = [&](int i) {
                // Positions beyond either end repeat the border pixel, so edges do not darken
                // toward transparent black.
                i = std::clamp(i, 0, n - 1);
                return static_cast<std::size_t>(horizontal ? l * w_ + i : i * w_ + l);
            };
            pixel sum{};
            for (int i = -radius; i <= radius; ++i) {
                const pixel& p = px_[idx(i)];
                sum.r += p.r; sum.g += p.g; sum.b += p.b; sum.a += p.a;
            }
            float inv = 1.0f / static_cast<float>(2 * radius + 1);
            for (int i = 0; i < n; ++i) {
                tmp[idx(i)] = {sum.r * inv, sum.g * inv, sum.b * inv, sum.a * inv};
                // The window moves from i to i + 1. With radius 2 at i = 5 it covers 3 to 7, so
                // pixel 3 leaves and pixel 8 enters.
                const pixel& out = px_[idx(i - radius)];
                const pixel& in = px_[idx(i + radius + 1)];
                sum.r += in.r - out.r; sum.g += in.g - out.g; sum.b += in.b - out.b; sum.a += in.a - out.a;
            }
        }
        px_.swap(tmp);
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

void canvas::fade(float k)
{
    for (pixel& p : px_) p = {p.r * k, p.g * k, p.b * k, p.a * k};
}

void canvas::draw(const canvas& src, int x, int y, float alpha)
{
    for (int sy = 0; sy < src.h_; ++sy)
        for (int sx = 0; sx < src.w_; ++sx) {
            int tx = x + sx, ty = y + sy;
            if (tx < 0 || ty < 0 || tx >= w_ || ty >= h_) continue;
            const pixel& s = src.at(sx, sy);
            pixel& p = at(tx, ty);
            float k = 1 - s.a * alpha;
            // The source is already premultiplied, so its colour is scaled by alpha alone.
            // Multiplying by s.a as well would darken soft edges.
            p = {s.r * alpha + p.r * k, s.g * alpha + p.g * k, s.b * alpha + p.b * k, s.a * alpha + p.a * k};
        }
}

float sd_circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }
float sd_ring(float x, float y, float cx, float cy, float r, float hw) { return std::abs(std::hypot(x - cx, y - cy) - r) - hw; }
float sd_box(float x, float y, float cx, float cy, float hw, float hh, float corner)
{
    // The box is shrunk by the corner radius and the result grown back by it. With hw = hh = 10
    // and corner 3, a point 10 to the right of the centre gives dx = 3, dy = -7 and a distance of
    // 3 + 0 - 3 = 0.
    float dx = std::abs(x - cx) - hw + corner, dy = std::abs(y - cy) - hh + corner;
    float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
    return outside + std::min(std::max(dx, dy), 0.0f) - corner;
}
float sd_segment(float x, float y, float ax, float ay, float bx, float by, float hw)
{
    float px = x - ax, py = y - ay, ex = bx - ax, ey = by - ay;
    // t is the nearest point along the segment, and clamping it gives round ends. The lower bound
    // on the divisor turns a zero-length segment into a disc instead of dividing by zero.
    float t = std::clamp((px * ex + py * ey) / std::max(1e-6f, ex * ex + ey * ey), 0.0f, 1.0f);
    return std::hypot(px - ex * t, py - ey * t) - hw;
}
float sd_hexagon(float x, float y, float cx, float cy, float r)
{
    // Flat top and bottom, corners left and right.
    float px = std::abs(x - cx), py = std::abs(y - cy);
    const float k = 0.8660254f;
    // r reaches from the centre to a corner, and the flat sides lie at r * k. Beyond a corner this
    // is less than the true distance: one pixel past it gives about 0.87.
    return std::max(py - r * k, (px * k + py * 0.5f) - r * k);
}

namespace {
float lattice(int x, int y, std::uint32_t seed)
{
    // Unsigned arithmetic makes overflow wrap in a defined way, so negative coordinates hash the
    // same everywhere.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}
}  // namespace

float hash01(int i, std::uint32_t seed) { return lattice(i, 0x5bd1e995, seed); }

float noise(float x, float y, std::uint32_t seed, int period)
{
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    float fx = x - ix, fy = y - iy;
    // The second modulo step handles negative cells: with period 4, cell -1 becomes 3. Cell 4
    // becomes 0, which joins the last cell to the first without a seam.
    auto wrap = [&](int v) { return period > 0 ? ((v % period) + period) % period : v; };
    float a = lattice(wrap(ix), wrap(iy), seed), b = lattice(wrap(ix + 1), wrap(iy), seed);
    float c = lattice(wrap(ix), wrap(iy + 1), seed), d = lattice(wrap(ix + 1), wrap(iy + 1), seed);
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

float fbm(float x, float y, std::uint32_t seed, int octaves, int period)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * noise(x, y, seed + static_cast<std::uint32_t>(o) * 101u, period);
        norm += amp;
        x *= 2;
        y *= 2;
        // The frequency doubles per octave, so the period in noise units must double too for every
        // octave to repeat over the same original distance.
        if (period > 0) period *= 2;
        amp *= 0.5f;
    }
    // Dividing by the summed amplitudes keeps the result in the range of noise(); three octaves
    // add up to 0.875. At least one octave is needed.
    return sum / norm;
}

struct text_face::impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

text_face::text_face(const std::string& path, int pixel_size) : impl_(std::make_unique<impl>())
{
    if (FT_Init_FreeType(&impl_->library) != 0) return;
    if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0) {
        // ok() tests only this pointer. The library stays open and is released by the destructor.
        impl_->face = nullptr;
        return;
    }
    FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixel_size));
}

text_face::~text_face()
{
    // The face goes first, because closing the library also frees the faces that belong to it.
    if (impl_->face) FT_Done_Face(impl_->face);
    if (impl_->library) FT_Done_FreeType(impl_->library);
}

bool text_face::ok() const { return impl_->face != nullptr; }
int text_face::ascent() const { return ok() ? static_cast<int>(impl_->face->size->metrics.ascender >> 6) : 0; }
// FreeType counts in 1/64 pixel and gives the descender as negative. Shifting before negating
// rounds away from the baseline: -150 becomes -3, then 3.
int text_face::descent() const { return ok() ? static_cast<int>(-(impl_->face->size->metrics.descender >> 6)) : 0; }

text_face::glyph text_face::render(char32_t ch) const
{
    glyph g;
    if (!ok() || FT_Load_Char(impl_->face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return g;
    // The slot belongs to the face and is reused by the next load, so everything needed is copied
    // into g.
    FT_GlyphSlot s = impl_->face->glyph;
    g.width = static_cast<int>(s->bitmap.width);
    g.height = static_cast<int>(s->bitmap.rows);
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    g.advance = static_cast<int>(s->advance.x >> 6);
    g.coverage.resize(static_cast<std::size_t>(g.width * g.height));
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            g.coverage[static_cast<std::size_t>(y * g.width + x)] = s->bitmap.buffer[y * s->bitmap.pitch + x];
    return g;
}

int text_face::advance(const std::string& text, float tracking) const
{
    float pen = 0;
    for (unsigned char ch : text) pen += static_cast<float>(render(ch).advance) + tracking;
    // Tracking counts only between characters: three advances of 6 with tracking 2 give 22.
    return static_cast<int>(std::lround(pen - tracking));
}

float text_face::draw(canvas& c, float x, float y, const std::string& text,
                      const std::function<colour(float, float)>& colour_at, float alpha, float tracking) const
{
    float pen = x;
    // Each byte is one character code, and unsigned keeps codes above 127 positive.
    for (unsigned char ch : text) {
        glyph g = render(ch);
        // Only the drawing position is rounded. The pen keeps its fraction, so fractional tracking
        // adds up correctly along the line.
        int ox = static_cast<int>(std::lround(pen)) + g.left, oy = static_cast<int>(std::lround(y)) - g.top;
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx) {
                float cover = g.coverage[static_cast<std::size_t>(gy * g.width + gx)] / 255.0f;
                if (cover > 0) c.blend(ox + gx, oy + gy, colour_at(static_cast<float>(ox + gx), static_cast<float>(oy + gy)), cover * alpha);
            }
        pen += static_cast<float>(g.advance) + tracking;
    }
    // Unlike advance(), the returned position includes the tracking after the last character.
    return pen;
}

}  // namespace tarlo::datagen
