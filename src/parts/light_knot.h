// Light knot and ring grid: a looping 3D curve (a big circle with a fast
// small wobble and an up-and-down wave) turns and recedes; 1024 points along
// it are projected, each marked with an additive flare scaled by nearness,
// and joined by a glowing closed spline whose brightness follows nearness
// too. On the right a hexagonal grid of rings flickers: every music row
// toggles one random cell.
//
// The pure pieces (the grid, the camera, the curve and its projection) are
// free so that tests can drive them without assets. Times are part seconds
// (show time minus start time); screen positions are frame pixels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "parts/glow_curve.h"
#include "scene/math3d.h"
#include "core/demo_part.h"

namespace tarlo {

class image8;
class rle_sprite;

inline constexpr int knot_point_count = 1024;
inline constexpr int knot_grid_rows = 9;
inline constexpr int knot_grid_columns = 8;

// One flag per ring cell; cell (row r, column k) is byte r + 9 k.
struct knot_cells {
    std::array<std::uint8_t, knot_grid_rows * knot_grid_columns> flags{};

    bool at(int r, int k) const { return flags[std::size_t(r + knot_grid_rows * k)] != 0; }
    // Each flag set when the shared generator returns more than 16383; drawn
    // row by row, columns 0..7 within a row.
    void fill_random();
    // Column first, then row (two draws, in this order); inverts that cell.
    void toggle_random();
};

// Top-left corner of ring cell (r, k): odd rows shifted right by half a cell.
constexpr int knot_ring_x(int r, int k) { return 280 + 15 * (r % 2) + 30 * k; }
constexpr int knot_ring_y(int r) { return 10 + 27 * r; }

// Camera matrix K at part time s: a slow nod about x and sway about y, then
// the knot pushed 117 + 2 s units away.
matrix knot_camera(double s);
// The curve at part time s: point i (0..1023), before the camera, is
//   (60 cos(2 pi u + 0.32323 s) + 10 cos(256 pi u + 0.12323 s),
//    60 sin(2 pi u + 0.32323 s) + 10 sin(256 pi u + 0.12323 s),
//    60 cos(20 pi u + 0.293242 s))   with u = i / 1024.
// All three angles are whole multiples of 2 pi / 1024 plus a phase, so the
// sines and cosines come from one table by the angle-addition rule; only the
// phases cost trigonometry, once per frame.
class knot_curve {
public:
    explicit knot_curve(double s);
    _3dvect point(int i) const;

private:
    double circle_cos_, circle_sin_, wobble_cos_, wobble_sin_, wave_cos_, wave_sin_;
};
// Index into glow_log_table for camera depth z: trunc(71475712 / z^3), held
// to 0..255 (points nearer than about 65.4 units all get 255; points at or
// behind the eye get 0).
int knot_level_index(float z);
// Screen point and glow level of a camera-space point with z > 0.
glow_point knot_project(_3dvect q);

class light_knot final : public demo_part {
public:
    light_knot();
    ~light_knot() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;
    void sync(music_position position, double t) override;

    double start_time = 0;
    knot_cells cells;

private:
    std::unique_ptr<image8> background_;
    std::unique_ptr<image32> flare_;
    std::unique_ptr<rle_sprite> ring_;
    std::array<glow_point, knot_point_count> points_{};
};

// The show's object of this part (static; in the show list).
demo_part& light_knot_part();

}  // namespace tarlo
