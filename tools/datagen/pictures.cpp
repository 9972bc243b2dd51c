// Every picture of the show. One palette runs through all of them: deep
// navy and teal grounds, pale cyan light, amber and warm white accents, so
// the orange glows and blue ramps of the effects sit on them naturally.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "canvas.h"
#include "image_files.h"
#include "members.h"

namespace tarlo::datagen {
namespace {

// Computes the show's pictures from formulas and returns them encoded. Two routes lead there:
// field_picture samples a brightness function and stores indices into a 256-entry table built by
// ramp, while the canvas makers shade, fill distance shapes and draw text in full colour.
// make_pictures, the one function visible outside, runs the makers, picks an encoder for each
// result and appends it to a list. The makers share constants and helpers but no changing state,
// so moving a call there alters just the list order. Inside a maker the order of calls is the
// layering: later shapes cover earlier ones.
constexpr float pi = std::numbers::pi_v<float>;

// These constants are mixed, scaled and added throughout, as in amber * 0.6f for a dimmed glow, so
// changing one shifts the tint of many pictures at once.
const colour navy = rgb(10, 22, 44);
const colour deep = rgb(4, 8, 18);
const colour teal = rgb(40, 120, 150);
const colour cyan = rgb(190, 230, 240);
const colour amber = rgb(255, 160, 48);
const colour warm = rgb(255, 236, 210);
const colour ember = rgb(200, 70, 20);

using palette = std::array<colour, 256>;

// Expands a few colour stops into 256 entries by linear interpolation. Stops must be in ascending
// order and there must be at least two, because the loop reads s[k + 1] without a check.
palette ramp(std::initializer_list<std::pair<float, colour>> stops)
{
    palette p{};
    std::vector<std::pair<float, colour>> s(stops);
    for (int i = 0; i < 256; ++i) {
        float t = static_cast<float>(i) / 255.0f;
        // k + 2 stops the search at the last pair, so k + 1 stays in range even for t = 1. With
        // stops at 0, 0.35, 0.7 and 1, entry 128 has t = 0.502, which settles on k = 1 and mixes
        // 43 per cent of the way from the second stop to the third.
        std::size_t k = 0;
        while (k + 2 < s.size() && t > s[k + 1].first) ++k;
        // The floor keeps the division finite when two stops share a position, which gives a hard
        // colour edge.
        float span = std::max(1e-6f, s[k + 1].first - s[k].first);
        p[static_cast<std::size_t>(i)] = mix(s[k].second, s[k + 1].second, std::clamp((t - s[k].first) / span, 0.0f, 1.0f));
    }
    return p;
}

// A picture whose pixels pick palette entries by a brightness field in
// [0, 1]; a 4×4 ordered dither hides the steps between entries.
indexed_picture field_picture(int w, int h, const std::function<float(float, float)>& f, const palette& pal)
{
    // Threshold order of the dither cell: every value from 0 to 15 appears once, so each threshold
    // covers a sixteenth of the area.
    static constexpr int bayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    indexed_picture p;
    p.width = w;
    p.height = h;
    p.palette = pal;
    // Indices are row-major, one byte per pixel with no row padding, matching y * w + x below.
    p.indices.resize(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The function is sampled at pixel centres, hence the 0.5, and clamped here, so a
            // field may overshoot [0, 1] without wrapping round in the byte.
            float v = std::clamp(f(x + 0.5f, y + 0.5f), 0.0f, 1.0f) * 255.0f;
            // The cell value becomes an offset between -0.47 and +0.47, which decides which way
            // the rounding goes. A level of 100.3 rounds up to 101 where the threshold is 11 or
            // more, 5 pixels of 16, so the area averages close to 100.3.
            v += (static_cast<float>(bayer[(y % 4) * 4 + x % 4]) + 0.5f) / 16.0f - 0.5f;
            p.indices[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
    return p;
}

// Returns a darkening factor that is 1 in the middle and falls with the square of the distance,
// faster vertically than sideways. With strength 0.25 the side edges get 0.85, the top and bottom
// 0.75 and the corners 0.6. Larger strengths are clamped at 0, and biku2 uses one minus this as an
// edge mask.
float vignette(float x, float y, float w, float h, float strength)
{
    float dx = (x / w - 0.5f) * 2, dy = (y / h - 0.5f) * 2;
    return std::clamp(1.0f - strength * (dx * dx * 0.6f + dy * dy), 0.0f, 1.0f);
}

// Eased step from 0 at e0 to 1 at e1, flat at both ends. The edges may be given in falling order
// to reverse it: smooth(512, 472, x) is 1 up to x = 472, 0.5 at 492 and 0 at 512. Equal edges
// would divide by zero.
float smooth(float e0, float e1, float x)
{
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

std::function<colour(float, float)> solid(colour c)
{
    return [c](float, float) { return c; };
}
// Gradient fill between two rows, holding the end colours outside them. It captures by value
// because the returned function outlives this call's arguments, and the floor of 1 avoids a
// division by zero when y0 equals y1.
std::function<colour(float, float)> vertical(colour top, colour bottom, float y0, float y1)
{
    return [=](float, float y) { return mix(top, bottom, std::clamp((y - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f)); };
}

// Joins the font directory with a file name; the makers that draw text take it as a parameter, so
// no path is held globally.
struct fonts {
    std::filesystem::path dir;
    std::string path(const char* file) const { return (dir / file).string(); }
};

// Text centred on cx with its baseline at y, with a soft glow behind it.
void glowing_text(canvas& c, const text_face& face, const std::string& text, float cx, float y, colour fill_top,
                  colour fill_bottom, colour glow, float glow_strength, float tracking = 0)
{
    // The width must be measured with the same tracking that the draws below use, or the text
    // drifts off centre.
    float x = cx - static_cast<float>(face.advance(text, tracking)) / 2;
    if (glow_strength > 0) {
        // The glow is built on its own canvas because blur works on a whole canvas and would
        // soften what c already holds. It has the size of c and the same text position, so drawing
        // it at 0, 0 lines it up, and it goes down before the sharp text so that the letters stay
        // crisp.
        canvas halo(c.width(), c.height());
        face.draw(halo, x, y, text, solid(glow), 1.0f, tracking);
        halo.blur(3);
        halo.fade(glow_strength);
        c.draw(halo, 0, 0);
    }
    // The gradient runs from the ascent line to the baseline, so strokes below the baseline take
    // the bottom colour.
    float top = y - static_cast<float>(face.ascent()), bottom = y;
    face.draw(c, x, y, text, vertical(fill_top, fill_bottom, top, bottom), 1.0f, tracking);
}

// ---- palette pictures ----------------------------------------------------

indexed_picture graybg()
{
    // Brushed steel panels in a strong light from the upper left, dark seams
    // between them: the title's ground. The bands over it let only a few
    // per cent of it through at first, so it is bright and its seams and
    // grain are bold enough to read through them.
    return field_picture(512, 256, [](float x, float y) {
        // Noise is stretched about thirty times further along x than along y, which turns it into
        // horizontal streaks. Taking off 0.5 lets the grain darken as well as brighten.
        float grain = (fbm(x * 0.02f, y * 0.6f, 11, 4) - 0.5f) * 0.5f;  // brushed across the bands
        float light = 1.05f - 0.45f * std::hypot(x / 512 - 0.3f, y / 256 - 0.25f);
        float sheen = 0.18f * std::exp(-std::pow((x - 0.9f * y - 120) / 60, 2.0f));  // a diagonal highlight
        // The test is true next to x = 96, 224, 352 and 480, giving seams two pixels wide between
        // 128-pixel panels; the 32 shifts them away from the picture's edges. The dark factor
        // multiplies light and grain together, so seams stay dark even under the highlight.
        float seam_x = std::fabs(std::fmod(x + 32, 128.0f) - 64) > 62.5f ? 0.25f : 1.0f;
        float seam_y = std::fabs(y - 128) < 1.5f ? 0.25f : 1.0f;
        return (light + grain + sheen) * seam_x * seam_y * vignette(x, y, 512, 256, 0.25f);
    }, ramp({{0, rgb(14, 15, 18)}, {0.5f, rgb(130, 134, 142)}, {1, rgb(246, 248, 252)}}));
}

// The table starts at pure black, which adds nothing in an additive blend, so the space between
// the rings leaves the scene untouched.
indexed_picture offrun()
{
    // Concentric radar rings and a sweeping wedge, added over the tube scene.
    return field_picture(256, 128, [](float x, float y) {
        // Scaling y by 1.6 before measuring distance flattens the circles into ellipses. The rings
        // and the sweep share this space, so they stay in step.
        float dx = x - 128, dy = (y - 64) * 1.6f;
        float r = std::hypot(dx, dy), a = std::atan2(dy, dx);
        // fmod repeats the distance every 22 units and the bell curve peaks at 11, putting rings
        // at r = 11, 33, 55, 77 and 99; the cut at 100 stops the pattern there.
        float rings = std::exp(-std::pow(std::fmod(r, 22.0f) - 11.0f, 2.0f) / 2.5f) * (r < 100 ? 1.0f : 0.0f);
        // The angle is shifted into 0 to 2 pi before the decay, so there is a single sharp edge,
        // pointing left. The light then fades clockwise on screen, down to about 11 per cent after
        // a quarter turn.
        float sweep = std::exp(-std::fmod(a + pi + 2 * pi, 2 * pi) * 1.4f) * std::clamp(1 - r / 104, 0.0f, 1.0f);
        float cross = (std::abs(dx) < 0.8f || std::abs(dy) < 1.2f) && r < 104 ? 0.35f : 0.0f;
        return std::clamp(0.55f * rings + 0.8f * sweep + cross, 0.0f, 1.0f);
    }, ramp({{0, rgb(0, 0, 0)}, {0.5f, rgb(150, 70, 10)}, {0.8f, amber}, {1, warm}}));
}

indexed_picture yfiles()
{
    // A night nebula: teal clouds on navy, sprinkled with faint stars.
    return field_picture(512, 256, [](float x, float y) {
        float cloud = fbm(x / 90, y / 60, 21, 6);
        // The bright band follows a sine, its centre wandering between rows 100 and 180. Outside
        // it the clouds keep a weaker, unbanded share of 0.25.
        float band = std::exp(-std::pow((y - 140 + 40 * std::sin(x / 130)) / 70, 2.0f));
        float star = noise(x * 0.9f, y * 0.9f, 77) > 0.985f ? 0.5f : 0.0f;
        return std::clamp(0.15f + 0.7f * cloud * band + 0.25f * cloud + star, 0.0f, 1.0f) * vignette(x, y, 512, 256, 0.4f);
    }, ramp({{0, deep}, {0.35f, navy}, {0.7f, teal}, {1, cyan}}));
}

indexed_picture havn2()
{
    // A harbour at dusk: sky glowing amber, dark water with rippling
    // reflections, a row of distant lights, and a small low sun with its
    // narrow path on the water. The sun and the path stand in the column
    // where the pipe's far end crosses the frame (x 114, sweeping up the
    // height as the pipe turns), so the opening at its end shows them.
    constexpr float sun_x = 114, sun_y = 138, horizon = 150;
    return field_picture(512, 256, [](float x, float y) {
        // A fourth power gives the disc a flat middle and a quick edge: 0.94 at 9 pixels from the
        // centre, 0.37 at 18 and practically nothing at 36. A plain square would look like a soft
        // glow instead of a sun.
        const float sun = std::exp(-std::pow(std::hypot(x - sun_x, y - sun_y) / 18, 4.0f));
        if (y < horizon) {
            float t = y / horizon;
            float glow = std::exp(-std::pow((x - 330) / 160, 2.0f)) * t * t;
            float cloud = fbm(x / 120, y / 22, 5, 5) * 0.12f;
            float light = std::fmod(x, 23.0f) < 2 && y > horizon - 6 && noise(x / 23, 1, 9) > 0.4f ? 0.5f : 0.0f;
            return std::clamp(0.18f + 0.45f * t + 0.4f * glow + 0.8f * sun + cloud + light, 0.0f, 1.0f);
        }
        // Depth into the water, just above 0 at the horizon and near 1 at the bottom. Since the
        // sky branch has already returned, d is not negative and the square root below is valid.
        // That root packs the ripples close together near the horizon and spreads them toward the
        // viewer.
        float d = (y - horizon) / (256 - horizon);
        float ripple = 0.5f + 0.5f * std::sin(x / 6 + 30 * std::sqrt(d) + 3 * fbm(x / 40, y / 6, 13, 3));
        float reflect = std::exp(-std::pow((x - 330) / (110 + 80 * d), 2.0f)) * (1 - d) * ripple;
        // The half-width of the path grows from 8 pixels at the horizon to 16 at the bottom, again
        // with the steep fourth-power edge. The ripple modulates it by a fifth at most, so the
        // path stays unbroken.
        float path = std::exp(-std::pow((x - sun_x) / (8 + 8 * d), 4.0f)) * (0.8f + 0.2f * ripple);
        return std::clamp(0.12f + 0.1f * (1 - d) + 0.55f * reflect + 0.9f * path, 0.0f, 1.0f);
    }, ramp({{0, deep}, {0.3f, navy}, {0.55f, rgb(70, 50, 90)}, {0.8f, rgb(220, 110, 50)}, {1, rgb(255, 210, 140)}}));
}

indexed_picture handfun2()
{
    // Dark ground for the light knot, with a faint hexagonal weave under the
    // ring grid on the right.
    return field_picture(512, 256, [](float x, float y) {
        float base = 0.22f + 0.3f * std::exp(-std::pow((x - 156) / 160, 2.0f) - std::pow((y - 138) / 110, 2.0f));
        float hx = x / 15, hy = y / 13;
        float weave = 0.5f + 0.5f * std::sin(hx * pi) * std::sin((hy + 0.5f * hx) * pi);
        // The weave fades in between x = 240 and 330, which leaves the ground on the left smooth.
        float right = smooth(240, 330, x);
        return std::clamp(base + 0.2f * weave * right + 0.05f * fbm(x / 50, y / 50, 31, 4), 0.0f, 1.0f);
    }, ramp({{0, deep}, {0.5f, navy}, {1, teal}}));
}

indexed_picture bluebg()
{
    // Blue studio ground with a perspective floor grid for the wire tubes.
    return field_picture(512, 256, [](float x, float y) {
        float v = 0.25f + 0.35f * (1 - y / 256) * vignette(x, y, 512, 256, 0.6f);
        if (y > 150) {
            // The vanishing line sits at row 140 but the floor starts below row 150, so d stays at
            // about 0.09 or more and 1 / d stays bounded.
            float d = (y - 140) / 116;
            // Distance to the nearest vertical grid line, 0 on the line and 0.5 midway. Columns
            // are 40 pixels apart at the bottom and close up with d, as perspective asks. Adding
            // 100.5 keeps the argument of fmod positive left of centre, where a negative remainder
            // would break the pattern.
            float gx = std::abs(std::fmod((x - 256) / (d * 0.9f + 0.1f) / 40 + 100.5f, 1.0f) - 0.5f);
            float gy = std::abs(std::fmod(1.0f / d * 2 + 100.5f, 1.0f) - 0.5f);
            float line = std::max(std::exp(-gx * gx * 900), std::exp(-gy * gy * 400 / (d + 0.2f)));
            // Multiplying by d fades the grid toward the horizon, where the lines crowd together
            // and would otherwise merge into a bright band.
            v += 0.3f * line * d;
        }
        return std::clamp(v, 0.0f, 1.0f);
    }, ramp({{0, deep}, {0.4f, rgb(16, 40, 90)}, {0.75f, rgb(50, 110, 180)}, {1, cyan}}));
}

indexed_picture magnet()
{
    // Field lines between two poles, added over the photograph as it sinks.
    return field_picture(512, 160, [](float x, float y) {
        float ax = 170, bx = 342, cy = 96;
        // The difference of the two angles is constant along circular arcs through both poles, so
        // contours of that difference serve as field lines. A line appears wherever it is a
        // multiple of 20 degrees. The factor 9 must be a whole number: atan2 jumps by a full turn
        // on the left, and a whole multiple of that leaves the sine unchanged.
        float pa = std::atan2(y - cy, x - ax), pb = std::atan2(y - cy, x - bx);
        float field = std::sin((pa - pb) * 9);
        float line = std::exp(-field * field * 30);
        // The arcs fade with height and over the outer 40 columns on both sides, so the overlay
        // has no visible left or right border.
        float fall = std::exp(-std::pow((y - cy) / 70, 2.0f)) * smooth(0, 40, x) * smooth(512, 472, x);
        float poles = std::exp(-std::pow(std::hypot(x - ax, y - cy) / 10, 2.0f)) + std::exp(-std::pow(std::hypot(x - bx, y - cy) / 10, 2.0f));
        return std::clamp(0.55f * line * fall + poles, 0.0f, 1.0f);
    }, ramp({{0, rgb(0, 0, 0)}, {0.5f, rgb(20, 80, 110)}, {0.85f, rgb(120, 200, 230)}, {1, rgb(240, 250, 255)}}));
}

indexed_picture vly4()
{
    // Violet-blue depth with a warm halo where the sphere glows.
    return field_picture(512, 256, [](float x, float y) {
        // Both axes are scaled to half the picture size, so r is 1 at the middle of every edge and
        // 1.41 in the corners. The factor 1 - 0.6 r below is therefore still positive in the
        // corners, about 0.15.
        float r = std::hypot((x - 256) / 256, (y - 128) / 128);
        float swirl = fbm(x / 70 + std::sin(y / 40), y / 70, 41, 5);
        return std::clamp(0.45f * std::exp(-r * r * 2) + 0.25f * swirl * (1 - r * 0.6f), 0.0f, 1.0f);
    }, ramp({{0, rgb(6, 6, 20)}, {0.45f, rgb(40, 30, 80)}, {0.8f, rgb(120, 70, 110)}, {1, rgb(240, 160, 110)}}));
}

indexed_picture orange()
{
    // Added on top of the flare sphere: a warm dawn low on the right and the
    // black sky above it, so the flares keep their own colour.
    return field_picture(512, 256, [](float x, float y) {
        // The centre of the glow lies at row 280, below the last row, so just its upper part is
        // seen. The haze starts from row 120 and is mostly multiplied by the glow, which keeps the
        // sky near black.
        float dawn = std::exp(-std::pow((x - 400) / 180, 2.0f) - std::pow((y - 280) / 120, 2.0f));
        float haze = fbm(x / 80, y / 30, 51, 4) * smooth(120, 256, y);
        return std::clamp(0.75f * dawn + 0.2f * haze * dawn + 0.06f * haze, 0.0f, 1.0f);
    }, ramp({{0, rgb(0, 0, 0)}, {0.4f, rgb(90, 30, 8)}, {0.75f, rgb(220, 110, 30)}, {1, rgb(255, 200, 120)}}));
}

// ---- true-colour pictures ------------------------------------------------

canvas biku2()
{
    // Added over the hive: light falling from above and thin honeycomb
    // outlines near the edges; black elsewhere so the hive shows through.
    canvas c(512, 256);
    c.shade([](float x, float y) {
        float top = 0.35f * std::exp(-y / 60) * (0.6f + 0.4f * std::sin(x / 80));
        float hx = x / 26, hy = y / 30;
        float row = std::floor(hy);
        // Odd rows shift by half a cell, which makes the pattern a honeycomb instead of a square
        // grid. Cells are 26 by 30 pixels, and fx and fy measure the distance from the cell's
        // centre in cell units.
        float ox = std::fmod(row, 2.0f) * 0.5f;
        float fx = std::abs(std::fmod(hx + ox, 1.0f) - 0.5f), fy = std::abs(std::fmod(hy, 1.0f) - 0.5f);
        float edge = std::exp(-std::pow(std::max(fx * 1.15f + fy * 0.55f, fy) - 0.46f, 2.0f) * 900);
        // The inverted vignette is 0 in the centre, 0.6 at the sides and 1 at the top and bottom,
        // so the outlines vanish in the middle.
        float frame = 1 - vignette(x, y, 512, 256, 1.0f);
        float v = top + 0.5f * edge * frame;
        return colour{0.35f * v, 0.6f * v, 0.9f * v};
    });
    return c;
}

canvas scrollbg()
{
    // Shown four times enlarged and tiled downward: soft warm waves that
    // repeat exactly every 64 rows.
    canvas c(128, 64);
    c.shade([](float x, float y) {
        // 64 rows span 64 / 16 = 4 noise units, the same 4 that is passed as the last argument,
        // and the sine below advances by two whole turns. Changing the height or a divisor on its
        // own would open a seam between tiles.
        float v = fbm(x / 16, y / 16, 61, 4, 4);
        float waves = 0.5f + 0.5f * std::sin((x / 128 + y / 64) * 2 * pi * 2 + v * 4);
        float k = 0.15f + 0.35f * waves * v;
        return mix(rgb(20, 8, 10), rgb(140, 50, 20), k) * (0.6f + 0.4f * v);
    });
    return c;
}

canvas flare(colour core, colour rim, bool star)
{
    // Additive flare on black: a hot core, a wide halo and, optionally, a
    // four-pointed star.
    const int s = 64;
    canvas c(s, s);
    c.shade([=](float x, float y) {
        float dx = (x - s / 2.0f) / (s / 2.0f), dy = (y - s / 2.0f) / (s / 2.0f);
        float r = std::hypot(dx, dy);
        // At the centre k is 1.35. The mix clamps it to choose the colour, but the brightness uses
        // the full value, so the core is driven past its nominal colour.
        float k = std::exp(-r * r * 40) + 0.35f * std::exp(-r * r * 5);
        float rays = star ? 0.5f * (std::exp(-std::abs(dx) * 40) + std::exp(-std::abs(dy) * 40)) * std::max(0.0f, 1 - r) : 0.0f;
        // The light is forced to 0 by r = 1, the inscribed circle, so the square's corners are
        // black and its outline does not show when it is added to the frame.
        float edge = smooth(1.0f, 0.8f, r);
        return (mix(rim, core, std::min(1.0f, k)) * (k + rays)) * edge;
    });
    return c;
}

// ---- sprites ---------------------------------------------------------------

canvas title_box(const fonts& f)
{
    canvas c(232, 84);
    c.fill([](float x, float y) { return sd_box(x, y, 112, 40, 104, 32, 6); }, rgb(6, 12, 26), 0.78f);
    c.fill([](float x, float y) { return std::abs(sd_box(x, y, 112, 40, 104, 32, 6)) - 0.7f; }, amber, 0.9f);
    c.fill([](float x, float y) { return sd_box(x, y, 30, 40, 2, 22); }, amber, 0.9f);
    text_face big(f.path("DejaVuSans-Bold.ttf"), 34);
    text_face small(f.path("DejaVuSans.ttf"), 11);
    big.draw(c, 44, 50, "tarlo", vertical(warm, amber, 22, 50), 1.0f, 2);
    small.draw(c, 46, 66, "a Tolvarine production", solid(cyan), 0.9f, 0.5f);
    return c;
}

// Everything except the line widths scales with the one radius. The rays reach 1.25 times scale
// from the centre, so the canvas needs at least that much room on each side: 80 pixels for logo2,
// 42.5 for paldemir.
canvas emblem(int w, int h, float scale)
{
    // The group's lantern emblem: nested rings with a flame-shaped core.
    canvas c(w, h);
    float cx = w / 2.0f, cy = h / 2.0f, r = scale;
    c.glow([=](float x, float y) { return sd_circle(x, y, cx, cy, r * 0.3f); }, amber * 0.6f, 0.8f, r * 0.18f);
    for (int k = 0; k < 3; ++k) {
        // Rings at 0.55, 0.75 and 0.95 of the radius become thinner and fainter outward: widths of
        // 2.8, 2.0 and 1.2 with opacities of 0.85, 0.65 and 0.45.
        float rr = r * (0.55f + 0.2f * k);
        c.fill([=](float x, float y) { return sd_ring(x, y, cx, cy, rr, 1.2f + 0.8f * (2 - k)); }, k == 0 ? warm : cyan, 0.85f - 0.2f * k);
    }
    c.fill([=](float x, float y) {
        float dy = (y - cy) / r;
        // Half-width of the flame at this height. It reaches 0 at about 0.63 r above and below the
        // centre, and the max keeps the square root valid beyond that. The factor 1 + dy makes it
        // bottom-heavy: 0.25 at dy = 0.3 but 0.14 at -0.3, so the tip points up. Multiplying by r
        // below brings the result back to pixels for the edge smoothing.
        float width = 0.22f * std::sqrt(std::max(0.0f, 1 - dy * dy * 2.5f)) * (1 + dy);
        return (std::abs(x - cx) / r - width) * r;
    }, warm, 0.95f);
    for (int k = 0; k < 8; ++k) {
        float a = k * pi / 4;
        float ax = cx + std::cos(a) * r * 1.05f, ay = cy + std::sin(a) * r * 1.05f;
        float bx = cx + std::cos(a) * r * 1.25f, by = cy + std::sin(a) * r * 1.25f;
        c.fill([=](float x, float y) { return sd_segment(x, y, ax, ay, bx, by, 1.5f); }, amber, 0.8f);
    }
    return c;
}

canvas logo2(const fonts& f)
{
    canvas c = emblem(300, 220, 64);
    text_face face(f.path("DejaVuSans-Bold.ttf"), 30);
    // The baseline leaves six rows beneath it, which suits capitals; letters with descenders would
    // need a taller canvas.
    glowing_text(c, face, "TOLVARINE", 150, 214, warm, amber, amber, 0.7f, 6);
    return c;
}

canvas kasser(const fonts& f)
{
    // Letterbox frame over the tube scene: dark bars, amber rules and small
    // corner boxes; the middle stays clear.
    canvas c(512, 256);
    // The smaller of two distances is the union of the shapes, here the rows above 18 and below
    // 238. The larger one, used for the rules below, is the intersection, which trims them to x =
    // 16 to 496.
    c.fill([](float, float y) { return std::min(y - 18, 238 - y); }, rgb(3, 6, 14), 0.86f);
    for (float ry : {18.5f, 237.5f})
        c.fill([=](float x, float y) { return std::max(std::abs(y - ry) - 0.6f, std::abs(x - 256) - 240); }, amber, 0.8f);
    for (int k = 0; k < 4; ++k) {
        float bx = k % 2 == 0 ? 24.0f : 488.0f, by = k < 2 ? 30.0f : 226.0f;
        c.fill([=](float x, float y) { return std::abs(sd_box(x, y, bx, by, 6, 6)) - 0.6f; }, cyan, 0.8f);
    }
    text_face small(f.path("DejaVuSansMono.ttf"), 10);
    small.draw(c, 40, 12, "TRL / SIGNAL 04", solid(cyan), 0.8f);
    small.draw(c, 392, 252, "DEPTH 0088000", solid(cyan), 0.8f);
    return c;
}

canvas dna()
{
    // Double helix, one period per 64-pixel tile so the strip tiles without a
    // seam.
    canvas c(64, 22);
    for (int strand = 0; strand < 2; ++strand) {
        float phase = strand * pi;
        // Steps of a quarter pixel let the translucent dots overlap many times and build up a
        // continuous strand.
        for (int i = 0; i < 256; ++i) {
            float x = i / 4.0f;
            float y = 11 + 7 * std::sin(x / 64 * 2 * pi + phase);
            // The cosine serves as depth: where a strand swings to the front it is brighter and
            // more opaque. The second strand is half a turn behind, so one is near while the other
            // is far.
            float depth = 0.5f + 0.5f * std::cos(x / 64 * 2 * pi + phase);
            // The last four arguments limit the fill to a small box around the dot, which avoids
            // visiting the whole canvas 512 times. It must contain the radius of 1.6 plus the soft
            // edge.
            c.fill([=](float px, float py) { return sd_circle(px, py, x, y, 1.6f); }, mix(teal, cyan, depth), 0.35f + 0.3f * depth,
                   static_cast<int>(x) - 3, static_cast<int>(y) - 3, static_cast<int>(x) + 4, static_cast<int>(y) + 4);
        }
    }
    for (int k = 0; k < 8; ++k) {
        // Rungs stand at 4, 12 and so on to 60; the next tile's first one falls at 68, so the
        // spacing of 8 carries across the join. At x = 4 the rung spans rows 8.3 to 13.7.
        float x = 4 + k * 8.0f;
        float y1 = 11 + 7 * std::sin(x / 64 * 2 * pi), y2 = 11 + 7 * std::sin(x / 64 * 2 * pi + pi);
        c.fill([=](float px, float py) { return sd_segment(px, py, x, y1, x, y2, 0.7f); }, amber, 0.6f);
    }
    return c;
}

canvas hexagon()
{
    canvas c(220, 192);
    c.fill([](float x, float y) { return sd_hexagon(x, y, 110, 96, 100); }, navy, 0.35f);
    c.glow([](float x, float y) { return std::abs(sd_hexagon(x, y, 110, 96, 96)); }, teal * 0.8f, 0.5f, 3.0f);
    c.fill([](float x, float y) { return std::abs(sd_hexagon(x, y, 110, 96, 96)) - 1.3f; }, cyan, 0.9f);
    c.fill([](float x, float y) { return std::abs(sd_hexagon(x, y, 110, 96, 84)) - 0.6f; }, amber, 0.7f);
    return c;
}

canvas circle_tile()
{
    canvas c(64, 64);
    c.fill([](float x, float y) { return sd_ring(x, y, 32, 32, 22, 2.2f); }, cyan, 0.8f);
    c.fill([](float x, float y) { return sd_circle(x, y, 32, 32, 5); }, amber, 0.8f);
    return c;
}

// k must be 0 to 3, since it indexes the tints unchecked. The label printed is k + 1, which agrees
// with the numbering of the file names.
canvas button(const fonts& f, int k)
{
    // Four transport buttons, each with its own symbol and tint.
    const colour tints[4] = {amber, cyan, rgb(150, 220, 140), rgb(240, 120, 110)};
    canvas c(84, 44);
    c.fill([](float x, float y) { return sd_box(x, y, 42, 22, 38, 18, 8); }, rgb(8, 16, 32), 0.85f);
    c.fill([](float x, float y) { return std::abs(sd_box(x, y, 42, 22, 38, 18, 8)) - 1.0f; }, tints[k], 0.9f);
    colour t = tints[k];
    switch (k) {
    case 0:  // play
        // A triangle as an intersection: right of x = 36 and between two slopes that meet at x =
        // 52. At its left side it is about 9 pixels tall in each direction from row 22.
        c.fill([](float x, float y) { return std::max(36 - x, std::abs(y - 22) - (52 - x) * 0.56f); }, t);
        break;
    case 1:  // pause
        c.fill([](float x, float y) { return std::min(sd_box(x, y, 37, 22, 3, 9), sd_box(x, y, 47, 22, 3, 9)); }, t);
        break;
    case 2:  // loop
        c.fill([](float x, float y) { return sd_ring(x, y, 42, 22, 9, 1.8f); }, t);
        c.fill([](float x, float y) { return sd_circle(x, y, 51, 22, 3.2f); }, t);
        break;
    default: {  // record
        c.fill([](float x, float y) { return sd_circle(x, y, 42, 22, 9); }, t);
        break;
    }
    }
    text_face small(f.path("DejaVuSansMono.ttf"), 8);
    small.draw(c, 8, 14, std::string(1, static_cast<char>('1' + k)), solid(t), 0.8f);
    return c;
}

canvas caption_text(const fonts& f, const char* text, int size, int w, int h)
{
    canvas c(w, h);
    text_face face(f.path("DejaVuSans-Bold.ttf"), size);
    // Capitals are roughly three quarters of the font size tall, so lowering the baseline by 0.38
    // of the size centres them. At size 40 on 70 rows the baseline is at 50.2.
    glowing_text(c, face, text, w / 2.0f, h / 2.0f + size * 0.38f, warm, amber, ember, 0.8f, 2);
    return c;
}

canvas ring23()
{
    canvas c(28, 26);
    c.glow([](float x, float y) { return sd_ring(x, y, 14, 13, 9, 1); }, teal * 0.6f, 0.5f, 1.5f);
    c.fill([](float x, float y) { return sd_ring(x, y, 14, 13, 9, 1.4f); }, cyan, 0.9f);
    c.fill([](float x, float y) { return sd_circle(x, y, 14, 13, 2); }, amber, 0.9f);
    return c;
}

canvas stripes(bool alternate)
{
    // Full-frame overlays: diagonal hatching in the corners, or thin rules
    // along the top and bottom.
    canvas c(512, 256);
    if (!alternate) {
        c.fill([](float x, float y) {
            // Stripes 5 units wide in every 14, measured along x + y, so they run diagonally. The
            // next line keeps those where x + y is under 120 or over 648, the top left and bottom
            // right corners.
            float band = std::abs(std::fmod(x + y + 1000, 14.0f) - 7) - 2.5f;
            float corner = std::min(x + y - 120, (512 - x) + (256 - y) - 120);
            return std::max(band, corner);
        }, amber, 0.45f);
    } else {
        for (int k = 0; k < 6; ++k) {
            // The top set moves down and the bottom set moves up in steps of 5 rows, while lengths
            // shrink from 200 to 50 pixels. The top rules start at the left edge and the bottom
            // ones end at the right, so the two sets balance diagonally.
            float y0 = 6 + k * 5.0f, y1 = 250 - k * 5.0f;
            float len = 200 - k * 30.0f;
            c.fill([=](float x, float y) { return std::max(std::abs(y - y0) - 0.8f, x - len); }, cyan, 0.6f - k * 0.08f);
            c.fill([=](float x, float y) { return std::max(std::abs(y - y1) - 0.8f, (512 - len) - x); }, cyan, 0.6f - k * 0.08f);
        }
    }
    return c;
}

canvas circlex()
{
    canvas c(140, 140);
    c.fill([](float x, float y) { return sd_ring(x, y, 70, 70, 60, 1.5f); }, cyan, 0.85f);
    c.fill([](float x, float y) { return sd_ring(x, y, 70, 70, 48, 0.7f); }, amber, 0.7f);
    c.fill([](float x, float y) {
        // d describes a full cross through the centre; the intersection below keeps radii 46 to
        // 70, leaving four short ticks that cut through both rings.
        float d = std::min(std::abs(x - 70), std::abs(y - 70)) - 0.8f;
        return std::max(d, std::abs(std::hypot(x - 70, y - 70) - 58) - 12);
    }, warm, 0.8f);
    return c;
}

// Text starts at a fixed x = 46 and is neither measured nor wrapped, so a name has to fit into the
// 466 pixels to its right.
canvas credit(const fonts& f, const char* role, const char* name)
{
    // Full-frame caption: the role small above, the name large, lower left.
    canvas c(512, 256);
    text_face small(f.path("DejaVuSans.ttf"), 13);
    text_face big(f.path("DejaVuSans-Bold.ttf"), 30);
    c.fill([](float x, float y) { return sd_box(x, y, 34, 198, 2, 22); }, amber, 0.9f);
    small.draw(c, 46, 186, role, solid(cyan), 0.95f, 1);
    canvas halo(512, 256);
    big.draw(halo, 46, 218, name, solid(ember));
    halo.blur(3);
    halo.fade(0.8f);
    c.draw(halo, 0, 0);
    big.draw(c, 46, 218, name, vertical(warm, amber, 196, 218), 1.0f, 1);
    return c;
}

canvas patt()
{
    canvas c(15, 32);
    c.fill([](float x, float y) { return sd_box(x, y, 7.5f, 8, 5, 5, 1.5f); }, teal, 0.8f);
    c.fill([](float x, float y) { return sd_circle(x, y, 7.5f, 24, 3); }, amber, 0.8f);
    return c;
}

// A stylised figure built from rounded shapes; `stride` swings the limbs.
canvas figure(float stride, bool lit)
{
    canvas c(84, 128);
    colour body = lit ? rgb(120, 84, 60) : rgb(70, 96, 132);
    colour edge = lit ? amber : cyan;
    auto limb = [&](float ax, float ay, float bx, float by, float w) {
        c.fill([=](float x, float y) { return sd_segment(x, y, ax, ay, bx, by, w); }, body, 0.95f);
    };
    // Swing in pixels: a stride of 0.6 moves the knees 8.4 pixels to either side, while 0 puts
    // both legs on top of each other for a standing figure. Arms and legs take the same offset
    // with opposite signs.
    float sw = stride * 14;
    limb(42, 60, 42 - sw, 96, 5);        // thigh
    limb(42 - sw, 96, 40 - sw * 1.3f, 122, 4.5f);
    limb(42, 60, 42 + sw, 96, 5);
    limb(42 + sw, 96, 44 + sw * 0.6f, 122, 4.5f);
    limb(42, 30, 42, 62, 9);             // torso
    limb(42, 32, 42 + sw, 56, 3.5f);     // arms
    limb(42 + sw, 56, 44 + sw * 1.2f, 76, 3);
    limb(42, 32, 42 - sw, 56, 3.5f);
    limb(42 - sw, 56, 40 - sw * 1.2f, 76, 3);
    c.fill([](float x, float y) { return sd_circle(x, y, 42, 17, 9); }, body, 0.95f);
    // Rim light down the right side of every shape.
    canvas rim(84, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 1; x < 84; ++x) {
            float here = c.at(x, y).a, left = c.at(x - 1, y).a;
            // Going left to right, a change from opaque to clear marks a right-hand edge, and the
            // last opaque pixel gets the light. Gaps between limbs count as well, which is why
            // inner edges are also lit. x starts at 1 since the pixel to the left is read.
            if (here < 0.5f && left > 0.5f) rim.blend(x - 1, y, edge, 0.9f);
        }
    c.draw(rim, 0, 0);
    return c;
}

canvas valser()
{
    // Rollers: a column of lit cylinders; the top and bottom 12 rows fade so
    // that overlapping tiles blend into one strip.
    canvas c(40, 88);
    for (int y = 0; y < 88; ++y)
        for (int x = 0; x < 40; ++x) {
            // Opacity rises from 0 in the first row through 0.5 in row 6 to full in row 12, and
            // mirrors this at the bottom.
            float fade = std::min(1.0f, std::min(y, 87 - y) / 12.0f);
            float u = (x - 20) / 16.0f;
            if (std::abs(u) > 1) continue;
            // Height of a cylinder's surface across its width, 1 on the axis and 0 at the sides.
            // It sets the body shading, and its sixth power confines the warm highlight to a
            // narrow strip near the axis.
            float shade = std::sqrt(1 - u * u);
            float seam = std::abs(std::fmod(y, 22.0f) - 11) < 1 ? 0.4f : 1.0f;
            colour col = mix(navy, mix(teal, warm, std::pow(shade, 6.0f)), shade) * seam;
            // The last factor softens the sides: it is full up to 14 pixels from the axis and
            // drops to 0 at 16.
            c.blend(x, y, col, 0.9f * fade * std::min(1.0f, (1 - std::abs(u)) * 8));
        }
    return c;
}

canvas scroller_band(const fonts& f)
{
    canvas c(512, 40);
    c.fill([](float x, float y) { return sd_box(x, y, 256, 20, 256, 14); }, rgb(6, 14, 30), 0.7f);
    c.fill([](float, float y) { return std::abs(y - 6.5f) - 0.6f; }, amber, 0.8f);
    c.fill([](float, float y) { return std::abs(y - 33.5f) - 0.6f; }, amber, 0.8f);
    text_face face(f.path("DejaVuSans-Bold.ttf"), 17);
    face.draw(c, 14, 27, "TOLVARINE  /  LIGHT IN MOTION  /  tarlo", vertical(warm, amber, 12, 27), 1.0f, 2);
    return c;
}

// The four pictures are full frames that differ in position and core size: centres at x = 96, 202,
// 308 and 414 with cores of 8, 11, 14 and 17 pixels. They can share one origin and still sit side
// by side.
canvas cirkel(int k)
{
    canvas c(512, 256);
    float cx = 96 + k * 106.0f, cy = 214;
    c.glow([=](float x, float y) { return std::abs(sd_circle(x, y, cx, cy, 30)); }, teal * 0.7f, 0.7f, 3.0f);
    c.fill([=](float x, float y) { return sd_ring(x, y, cx, cy, 30, 2.5f); }, cyan, 0.95f);
    c.fill([=](float x, float y) { return sd_circle(x, y, cx, cy, 8 + 3 * k); }, amber, 0.85f);
    return c;
}

canvas paldemir(const fonts& f)
{
    canvas c(360, 150);
    canvas e = emblem(120, 120, 34);
    // The 120-pixel emblem placed at row 15 has its centre at row 75, half the height of this
    // canvas.
    c.draw(e, 0, 15);
    text_face face(f.path("DejaVuSans-Bold.ttf"), 34);
    text_face small(f.path("DejaVuSans.ttf"), 13);
    glowing_text(c, face, "TOLVARINE", 238, 84, warm, amber, ember, 0.8f, 2);
    small.draw(c, 128, 106, "makes light out of numbers", solid(cyan), 0.95f, 1);
    return c;
}

canvas skriver(const fonts& f)
{
    // Typed line scrolling along the top; visible from its row 28 down.
    canvas c(192, 64);
    text_face face(f.path("DejaVuSansMono-Bold.ttf"), 16);
    face.draw(c, 4, 52, "tarlo:// run", vertical(cyan, teal, 38, 52), 1.0f, 1);
    c.fill([](float x, float y) { return sd_box(x, y, 150, 46, 5, 7); }, amber, 0.8f);
    c.fill([](float, float y) { return std::abs(y - 60.5f) - 0.5f; }, teal, 0.6f);
    return c;
}

canvas bluedot()
{
    canvas c(26, 26);
    c.glow([](float x, float y) { return sd_circle(x, y, 13, 13, 4); }, teal, 0.7f, 1.5f);
    c.fill([](float x, float y) { return sd_circle(x, y, 13, 13, 5); }, mix(teal, cyan, 0.6f), 0.95f);
    c.fill([](float x, float y) { return sd_circle(x, y, 11.5f, 11.5f, 1.8f); }, rgb(240, 250, 255), 0.9f);
    return c;
}

canvas sortcirk()
{
    // A dark ring laid over the whole frame, darkest at its edge.
    canvas c(512, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) {
            // Stretching y by 1.4 makes the ring an ellipse 150 pixels wide and 107 high from its
            // centre. Straight up, r reaches just 179, so the outer darkening from 230 on acts
            // toward the sides and corners.
            float r = std::hypot(x - 256.0f, (y - 128.0f) * 1.4f);
            float k = std::exp(-std::pow((r - 150) / 40, 2.0f)) + smooth(230, 330, r);
            // The two terms can add up to more than 1, and the cap of 0.9 lets a tenth of the
            // frame show even at the darkest point.
            c.blend(x, y, rgb(0, 0, 0), std::min(0.9f, k));
        }
    // The amber line applies the same stretch about row 128; it has to match the loop above to lie
    // in the middle of the dark ring.
    c.fill([](float x, float y) { return sd_ring(x, (y - 128) * 1.4f + 128, 256, 128, 150, 1.2f); }, amber, 0.6f);
    return c;
}

canvas hulstrim()
{
    // A piece of perforated film with a warm frame in it.
    canvas c(72, 96);
    c.fill([](float x, float y) { return sd_box(x, y, 36, 48, 34, 46, 3); }, rgb(10, 14, 24), 0.9f);
    for (int k = 0; k < 6; ++k) {
        float y0 = 10 + k * 15.0f;
        // Six pairs of holes, 15 rows apart, joined by min into one fill. They are painted black
        // over the film, so they are opaque and do not cut through it.
        c.fill([=](float x, float y) { return std::min(sd_box(x, y, 8, y0, 3, 4, 1), sd_box(x, y, 64, y0, 3, 4, 1)); }, rgb(0, 0, 0), 1.0f);
    }
    c.fill([](float x, float y) { return sd_box(x, y, 36, 48, 20, 36, 2); }, amber, 0.35f);
    c.fill([](float x, float y) { return std::abs(sd_box(x, y, 36, 48, 20, 36, 2)) - 0.8f; }, warm, 0.8f);
    return c;
}

canvas ioright(const fonts& f)
{
    canvas c(56, 56);
    c.fill([](float x, float y) { return sd_box(x, y, 28, 28, 24, 24, 5); }, rgb(6, 14, 30), 0.75f);
    c.fill([](float x, float y) { return std::abs(sd_box(x, y, 28, 28, 24, 24, 5)) - 1.0f; }, teal, 0.9f);
    text_face face(f.path("DejaVuSans-Bold.ttf"), 22);
    face.draw(c, 14, 37, "io", vertical(warm, amber, 20, 37), 1.0f, 1);
    return c;
}

canvas snowflake(int size, int variant)
{
    canvas c(size, size);
    // The margin of 1.5 pixels leaves room for the line width and its soft edge at the arm tips.
    // The canvas is square, so cx stands for both coordinates.
    float cx = size / 2.0f, r = size / 2.0f - 1.5f;
    for (int k = 0; k < 6; ++k) {
        // Arms stand 60 degrees apart, and the variant turns the whole flake by 0.2 radians per
        // step so that the four sizes do not look like copies.
        float a = k * pi / 3 + variant * 0.2f;
        float ex = cx + std::cos(a) * r, ey = cx + std::sin(a) * r;
        c.fill([=](float x, float y) { return sd_segment(x, y, cx, cx, ex, ey, 0.7f); }, rgb(230, 245, 255), 0.9f);
        for (int b = 1; b <= 2; ++b) {
            // Side branches start at 0.6 and 0.85 of the arm for variant 0 and move outward by
            // 0.05 per variant. At variant 3 the outer pair starts exactly at the tip, which makes
            // that the last useful value.
            float t = 0.35f + 0.25f * b + 0.05f * variant;
            float bx = cx + std::cos(a) * r * t, by = cx + std::sin(a) * r * t;
            for (float side : {-1.0f, 1.0f}) {
                float ba = a + side * 0.7f;
                float l = r * (0.35f - 0.1f * b);
                c.fill([=](float x, float y) { return sd_segment(x, y, bx, by, bx + std::cos(ba) * l, by + std::sin(ba) * l, 0.55f); },
                       cyan, 0.8f);
            }
        }
    }
    return c;
}

canvas tlogo1(const fonts& f)
{
    canvas c(380, 130);
    text_face face(f.path("DejaVuSans-Bold.ttf"), 64);
    text_face small(f.path("DejaVuSans.ttf"), 14);
    glowing_text(c, face, "tarlo", 190, 78, warm, amber, ember, 0.9f, 4);
    // This line is centred by hand, as it has no glow. The tracking of 1 must be the same in the
    // measurement and in the draw.
    float w = static_cast<float>(small.advance("thank you for watching", 1));
    small.draw(c, 190 - w / 2, 108, "thank you for watching", solid(cyan), 0.95f, 1);
    return c;
}

canvas checkers()
{
    canvas c(24, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 24; ++x)
            if (((x / 12) + (y / 12)) % 2 == 0) c.blend(x, y, mix(teal, cyan, 0.4f), 1.0f);
            else c.blend(x, y, amber, 0.5f);
    return c;
}

canvas fin_texture()
{
    // Fins are added onto the frame: glowing stripes along their length that
    // fade toward the outer edge.
    canvas c(128, 128);
    c.shade([](float x, float y) {
        float stripe = 0.5f + 0.5f * std::sin(x / 128 * 2 * pi * 6);
        float along = 1 - y / 128;
        float k = (0.3f + 0.7f * stripe * stripe) * (0.25f + 0.75f * along) * (0.8f + 0.2f * fbm(x / 16, y / 16, 71, 3, 8));
        // k picks the colour and then scales it too, so dim places fall off faster than linearly
        // and come close to black, where an added fin leaves the frame unchanged.
        return mix(rgb(60, 20, 4), rgb(255, 190, 110), k) * k;
    });
    return c;
}

canvas metal_texture()
{
    canvas c(128, 128);
    c.shade([](float x, float y) {
        float brushed = fbm(x / 64, y * 0.8f, 81, 4, 2);
        // Darkens the last four columns and rows of every 32, which draws a grid of grooves that
        // also continues across tile borders.
        float rivet = std::fmod(x, 32.0f) > 28 || std::fmod(y, 32.0f) > 28 ? 0.6f : 1.0f;
        return mix(rgb(30, 44, 60), rgb(120, 150, 170), brushed) * rivet;
    });
    return c;
}

canvas panel_texture()
{
    canvas c(256, 256);
    c.shade([](float x, float y) {
        float cells = (std::fmod(x, 64.0f) < 2 || std::fmod(y, 64.0f) < 2) ? 1.0f : 0.0f;
        float lit = fbm(x / 40, y / 40, 91, 4, 6);
        return mix(navy, teal, lit * 0.7f) + amber * (0.8f * cells);
    });
    return c;
}

canvas stone_texture()
{
    canvas c(128, 128);
    c.shade([](float x, float y) {
        float v = fbm(x / 20, y / 20, 101, 5, 6);
        return mix(rgb(40, 30, 40), rgb(150, 120, 110), v);
    });
    return c;
}

canvas glass_texture()
{
    canvas c(64, 64);
    c.shade([](float x, float y) {
        // A step of 64 pixels along either axis is two full waves, so the diagonal bands meet at
        // the tile borders.
        float v = 0.5f + 0.5f * std::sin((x + y) / 64 * 2 * pi * 2);
        return mix(rgb(20, 60, 90), rgb(170, 220, 240), v * 0.8f);
    });
    return c;
}

// ---- photographs ------------------------------------------------------------

// Out-of-focus lights: discs of light scattered over a dark gradient.
canvas bokeh(std::uint32_t seed, colour ground_top, colour ground_bottom, colour light_a, colour light_b, int count)
{
    canvas c(512, 256);
    c.shade([&](float x, float y) {
        return mix(ground_top, ground_bottom, y / 256) * (0.7f + 0.3f * fbm(x / 100, y / 100, seed, 4));
    });
    for (int i = 0; i < count; ++i) {
        // Different seeds for position, size, colour and strength keep these properties
        // independent for the same light, yet identical on every run. One picture uses seed to
        // seed + 5, so callers should keep their seeds at least 6 apart, as 121 and 131 are.
        float px = hash01(i, seed + 1) * 560 - 24;
        float py = 20 + hash01(i, seed + 2) * 200 + 30 * std::sin(px / 90);
        // Squaring the random number favours small discs: a value of 0.5 gives a radius of 12.5,
        // not 19.
        float r = 6 + 26 * std::pow(hash01(i, seed + 3), 2.0f);
        colour col = mix(light_a, light_b, hash01(i, seed + 4));
        float a = 0.12f + 0.3f * hash01(i, seed + 5);
        // The loops cover just the disc's bounding box, clipped to the canvas, because centres can
        // lie outside the frame.
        for (int y = std::max(0, static_cast<int>(py - r - 2)); y < std::min(256, static_cast<int>(py + r + 2)); ++y)
            for (int x = std::max(0, static_cast<int>(px - r - 2)); x < std::min(512, static_cast<int>(px + r + 2)); ++x) {
                float d = std::hypot(x + 0.5f - px, y + 0.5f - py);
                // The clamp gives a one-pixel soft edge, and the second factor brightens the disc
                // toward its rim, as out-of-focus highlights do in a real lens.
                float cover = std::clamp(r - d, 0.0f, 1.0f) * (0.7f + 0.3f * d / r);
                if (cover > 0) {
                    pixel& p = c.at(x, y);
                    // Light is added and capped at 1, so overlapping discs grow brighter instead
                    // of covering one another.
                    p.r = std::min(1.0f, p.r + col.r * cover * a);
                    p.g = std::min(1.0f, p.g + col.g * cover * a);
                    p.b = std::min(1.0f, p.b + col.b * cover * a);
                }
            }
    }
    return c;
}

canvas industrial()
{
    // Chimneys and gantries against a hazy amber sky.
    canvas c(512, 256);
    c.shade([](float x, float y) {
        float sky = y / 256;
        float haze = fbm(x / 90, y / 30, 111, 5);
        return mix(mix(rgb(30, 40, 70), rgb(230, 140, 60), sky * sky), rgb(250, 200, 150), 0.25f * haze * sky);
    });
    auto silhouette = [&](const std::function<float(float, float)>& d, float alpha) { c.fill(d, rgb(12, 10, 16), alpha); };
    silhouette([](float x, float y) { return 200 + 10 * std::sin(x / 37) + 6 * std::sin(x / 11) - y; }, 1.0f);
    struct chimney {
        float x, top;
    };
    std::vector<chimney> chimneys;
    // Chimneys stand about 73 pixels apart, and the sines shift them by up to 10 pixels and vary
    // their tops between rows 45 and 95. Fixed formulas keep the skyline the same on every run.
    for (int k = 0; k < 7; ++k) chimneys.push_back({30 + k * 73.0f + 10 * std::sin(k * 3.0f), 70 + 25 * std::sin(k * 1.7f)});
    for (int k = 0; k < 7; ++k) {
        float cx = chimneys[static_cast<std::size_t>(k)].x, top = chimneys[static_cast<std::size_t>(k)].top;
        float w = 6 + (k % 3) * 2.0f;
        // Box centre and half-height are derived from the top so that the chimney ends at row 256.
        // The first one has its top at 70, hence centre 163 and half-height 93.
        silhouette([=](float x, float y) { return sd_box(x, y, cx, (top + 256) / 2, w, (256 - top) / 2); }, 1.0f);
        c.fill([=](float x, float y) { return sd_circle(x, y, cx, top + 6, 1.6f); }, rgb(255, 80, 40), 0.9f);
    }
    for (int k = 0; k < 3; ++k) {
        float y0 = 150 + k * 12.0f;
        silhouette([=](float x, float y) { return std::max(std::abs(y - y0) - 1.2f, std::abs(x - 300) - 170); }, 0.9f);
    }
    // Smoke collects on a separate canvas so that the blur leaves the chimneys sharp, and one blur
    // serves all the plumes. It is drawn last and veils whatever stands behind it.
    canvas smoke(512, 256);
    for (const auto& chimney : chimneys) {
        // Plain copies: older clang cannot capture structured bindings.
        const float cx = chimney.x, top = chimney.top;
        smoke.fill([=](float x, float y) {
            // t runs from 0 at the chimney's mouth to 1 at 90 pixels above it. The plume drifts
            // right by 40 t squared and widens from 4 to 22 pixels on either side; 99 means far
            // outside, so nothing is painted beyond that range.
            float t = (top - y) / 90;
            return t < 0 || t > 1 ? 99.0f : std::abs(x - cx - 40 * t * t) - (4 + 18 * t);
        }, rgb(200, 170, 150), 0.25f);
    }
    smoke.blur(4);
    c.draw(smoke, 0, 0);
    return c;
}

}  // namespace

// font_dir must hold the regular and bold DejaVu Sans and DejaVu Sans Mono files that the makers
// name. Entries come back in the order of the calls below, and their names are literals repeated
// here, so a renamed picture has to be renamed wherever it is looked up.
std::vector<member> make_pictures(const std::filesystem::path& font_dir)
{
    fonts f{font_dir};
    std::vector<member> out;
    // Each helper ties a member kind to an encoder: indexed PNG for palette pictures, RGB PNG for
    // alpha pictures, RGBA PNG for sprites and JPEG at quality 90 for photographs. Choosing the
    // helper therefore decides whether transparency survives.
    auto png8 = [&](const char* name, const indexed_picture& p) { out.push_back({name, member_kind::palette_picture, encode_png_indexed(p)}); };
    auto png32 = [&](const char* name, const canvas& c) { out.push_back({name, member_kind::alpha_picture, encode_png_rgb(c)}); };
    auto sprite = [&](const char* name, const canvas& c) { out.push_back({name, member_kind::sprite, encode_png_rgba(c)}); };
    auto photo = [&](const char* name, const canvas& c) { out.push_back({name, member_kind::photo, encode_jpeg(c, 90)}); };
    // Textures come in both formats. The flag is passed by hand and has to agree with the
    // extension in the name, as with panel.jpg and true.
    auto texture = [&](const char* name, const canvas& c, bool jpeg) {
        out.push_back({name, member_kind::texture, jpeg ? encode_jpeg(c, 90) : encode_png_rgb(c)});
    };

    // Opening title.
    png8("graybg.png", graybg());
    sprite("trlbox.png", title_box(f));
    sprite("logo2.png", logo2(f));
    // Strip tube scene.
    sprite("kasser.png", kasser(f));
    sprite("dna.png", dna());
    png8("offrun.png", offrun());
    texture("metal.png", metal_texture(), false);
    texture("panel.jpg", panel_texture(), true);
    // Hive flight.
    png32("biku2.png", biku2());
    sprite("sekskant.png", hexagon());
    sprite("cirkmat.png", circle_tile());
    // The loop index starts at 0 for the tint and symbol, while the file names count from 1:
    // knap1.png to knap4.png. The cirkel pictures further down follow the same rule.
    for (int k = 0; k < 4; ++k) sprite(("knap" + std::to_string(k + 1) + ".png").c_str(), button(f, k));
    // Rings, pipe, knot.
    png8("y-files.png", yfiles());
    png8("havn2.png", havn2());
    sprite("takeaway.png", caption_text(f, "TOLVARINE", 40, 340, 70));
    png8("handfun2.png", handfun2());
    png32("flare1.png", flare(warm, amber, false));
    sprite("ring23.png", ring23());
    // Wire tubes with credits.
    png8("bluebg.png", bluebg());
    sprite("streger.png", stripes(false));
    sprite("stregerl.png", stripes(true));
    sprite("circlex.png", circlex());
    sprite("tz.png", credit(f, "code", "Mirel Hask"));
    sprite("mulvo.png", credit(f, "music", "Quillon Drae"));
    sprite("prenk.png", credit(f, "pictures and scenes", "Brannoch Vey"));
    // Spheres with figures.
    photo("kage.jpg", bokeh(121, rgb(30, 18, 24), rgb(12, 8, 14), amber, warm, 70));
    png8("magnet.png", magnet());
    sprite("patt.png", patt());
    // The same figure is drawn twice: standing in cool blue with stride 0, and in mid-step with
    // warm colours.
    sprite("manboy.png", figure(0.0f, false));
    sprite("walking.png", figure(0.6f, true));
    // Morphing sphere.
    png8("vly4.png", vly4());
    sprite("valser.png", valser());
    // Light beam.
    sprite("tivs2b.png", scroller_band(f));
    for (int k = 0; k < 4; ++k) sprite(("cirkel" + std::to_string(k + 1) + ".png").c_str(), cirkel(k));
    sprite("paldemir.png", paldemir(f));
    sprite("vostra.png", caption_text(f, "light in motion", 30, 320, 56));
    texture("stone.jpg", stone_texture(), true);
    texture("glass.png", glass_texture(), false);
    // Flared wire frame.
    photo("industr1.jpg", industrial());
    sprite("skriver1.png", skriver(f));
    sprite("bluedot.png", bluedot());
    sprite("sortcirk.png", sortcirk());
    png32("flarec.png", flare(rgb(255, 250, 240), rgb(120, 170, 255), true));
    // Finned sphere.
    photo("inout.jpg", bokeh(131, rgb(8, 20, 40), rgb(20, 10, 24), teal, amber, 90));
    sprite("hulstrim.png", hulstrim());
    sprite("ioright.png", ioright(f));
    texture("fobrin2.png", fin_texture(), false);
    // Flare sphere.
    png8("orange.png", orange());
    // Size and variant rise together, so the larger flakes are also turned further and carry their
    // branches nearer the tips.
    sprite("snefnug1.png", snowflake(13, 0));
    sprite("snefnug2.png", snowflake(17, 1));
    sprite("snefnug3.png", snowflake(21, 2));
    sprite("snefnug4.png", snowflake(27, 3));
    // Finale.
    png32("scrollbg.png", scrollbg());
    sprite("tlogo1.png", tlogo1(f));
    sprite("checkers.png", checkers());
    return out;
}

}  // namespace tarlo::datagen
