/*
 * Projects a closed 3D curve, stamps flares on its points and draws a glowing line through them,
 * then lays a grid of flickering rings on top. render needs both load and start to have run, since
 * start fills the glow tables outside this object and the random ring flags. Each frame makes one
 * camera and one knot_curve, whose points pass through transform and knot_project into points_,
 * from which the line is drawn. sync changes only the ring flags.
 */
#include "parts/light_knot.h"

#include <cmath>
#include <numbers>

#include "resources/blend.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"
#include "core/random.h"

namespace tarlo {

void knot_cells::fill_random()
{
    for (int r = 0; r < knot_grid_rows; ++r)
        for (int k = 0; k < knot_grid_columns; ++k)
            flags[std::size_t(r + knot_grid_rows * k)] = tarlo::rand() > 16383 ? 1 : 0;
}

void knot_cells::toggle_random()
{
    // Two separate statements: the column must be drawn before the row.
    const int k = tarlo::rand() % knot_grid_columns;
    const int r = tarlo::rand() % knot_grid_rows;
    std::uint8_t& cell = flags[std::size_t(r + knot_grid_rows * k)];
    cell = cell ? 0 : 1;
}

// The push follows the turn, so the knot swings about its own centre and not around the eye. Its
// points lie within about 92 units of that centre (70 across, 60 deep), so the starting push of
// 117 keeps them in front.
matrix knot_camera(double s)
{
    const matrix turn = multiply(rotation_x(float(0.2 * std::sin(-0.192 * s))),
                                 rotation_y(float(0.5 * std::sin(-0.132 * s))));
    return multiply(turn, translation(0, 0, float(117 + 2 * s)));
}

namespace {

struct unit_circle {
    std::array<double, knot_point_count> cos, sin;
};

// cos and sin of 2 pi j / 1024.
const unit_circle& circle_table()
{
    // Built once, on the first call, and shared by later frames.
    static const unit_circle table = [] {
        unit_circle t;
        for (int j = 0; j < knot_point_count; ++j) {
            const double a = 2 * std::numbers::pi * j / knot_point_count;
            t.cos[std::size_t(j)] = std::cos(a);
            t.sin[std::size_t(j)] = std::sin(a);
        }
        return t;
    }();
    return table;
}

}  // namespace

knot_curve::knot_curve(double s)
    : circle_cos_(std::cos(0.32323 * s)), circle_sin_(std::sin(0.32323 * s)),
      wobble_cos_(std::cos(0.12323 * s)), wobble_sin_(std::sin(0.12323 * s)),
      wave_cos_(std::cos(0.293242 * s)), wave_sin_(std::sin(0.293242 * s))
{
}

// Wrapping with the mask works because the point count is a power of two and a whole turn changes
// no sine. For i = 9 the table places are a = 9, b = 1152 & 1023 = 128 and c = 90; the frame's
// phases p then enter by cos(a + p) = cos a cos p - sin a sin p.
_3dvect knot_curve::point(int i) const
{
    const unit_circle& t = circle_table();
    constexpr int mask = knot_point_count - 1;
    // 256 pi u = 2 pi (128 i) / 1024 and 20 pi u = 2 pi (10 i) / 1024.
    const std::size_t a = std::size_t(i & mask), b = std::size_t((128 * i) & mask),
                      c = std::size_t((10 * i) & mask);
    const double big_cos = t.cos[a] * circle_cos_ - t.sin[a] * circle_sin_;
    const double big_sin = t.sin[a] * circle_cos_ + t.cos[a] * circle_sin_;
    const double wobble_cos = t.cos[b] * wobble_cos_ - t.sin[b] * wobble_sin_;
    const double wobble_sin = t.sin[b] * wobble_cos_ + t.cos[b] * wobble_sin_;
    const double wave_cos = t.cos[c] * wave_cos_ - t.sin[c] * wave_sin_;
    return {float(60 * big_cos + 10 * wobble_cos), float(60 * big_sin + 10 * wobble_sin),
            float(60 * wave_cos)};
}

int knot_level_index(float z)
{
    // 71475712 = 255 * 65.4^3: full brightness up to 65.4 units, then
    // falling with the cube of the distance. Guarding z <= 0 keeps a point
    // at or behind the eye from indexing outside the table.
    if (!(z > 0))
        return 0;
    const double index = 71475712.0 / (double(z) * z * z);
    // At z = 100 the quotient is 71.5 and the level 71. The comparison comes before the
    // conversion, as a tiny z yields a value too large for an int.
    return index >= 255 ? 255 : int(index);
}

// Projects with a focal length of 178 about (156, 138); y is negated because screen rows count
// downwards. A point at (60, 0, 117) lands near x = 247 with table index 44.
glow_point knot_project(_3dvect q)
{
    return {156 + 178 * q.x / q.z, 138 - 178 * q.y / q.z,
            glow_log_table[std::size_t(knot_level_index(q.z))]};
}

light_knot::light_knot() = default;
light_knot::~light_knot() = default;

void light_knot::load()
{
    demo_part::load();
    background_ = load_png8("handfun2.png");
    flare_ = load_png32("flare1.png");
    ring_ = load_sprite("ring23.png");
}

void light_knot::unload()
{
    demo_part::unload();
    background_.reset();
    flare_.reset();
    ring_.reset();
}

void light_knot::start(double t)
{
    start_time = t;
    palette colours;
    colours.gradient(0, 0, 0, 130, 110, 80, 0, 256);
    for (int i = 0; i < 256; ++i)  // free bits for the saturating add's carries
        glow_colour_table[std::size_t(i)] = colours[i] & 0x00FEFEFEu;
    init_glow(2.0f);
    cells.fill_random();
}

void light_knot::sync(music_position, double)
{
    cells.toggle_random();
}

image32* light_knot::render(double t)
{
    const double s = t - start_time;
    image32& frame = *frame_image;
    frame.blit(*background_, 0, 0);

    const matrix camera = knot_camera(s);
    const knot_curve curve(s);
    for (int i = 0; i < knot_point_count; ++i) {
        const _3dvect q = transform(curve.point(i), camera);
        glow_point& p = points_[std::size_t(i)];
        if (q.z > 0) {
            p = knot_project(q);
            // Flare size falls with distance: full size at depth 20, a tenth at 200.
            const float scale = 20 / q.z;
            blit_scaled_add(frame, *flare_, p.x, p.y, scale, scale);
        } else {
            // Behind the eye: no flare, and a dark point far off screen so
            // the curve's dots there are dropped.
            p = {-1.0e6f, -1.0e6f, 0};
        }
    }
    // All entries have been rewritten by now, so no point of the last frame is left.
    draw_glow_curve_closed(frame, points_);

    for (int r = 0; r < knot_grid_rows; ++r)
        for (int k = 0; k < knot_grid_columns; ++k)
            if (cells.at(r, k))
                ring_->draw(frame, knot_ring_x(r, k), knot_ring_y(r), 1.0f);
    return &frame;
}

demo_part& light_knot_part()
{
    static light_knot part;
    return part;
}

}  // namespace tarlo
