// Code the effects share.
//
// - Band rows: the soft light/dark bands several effects lay over the frame
//   are one row (or column) of levels from a sum of five waves, later spread
//   over the whole frame by an image view whose rows all read that one row.
//   `band_levels` computes the levels; the effect turns each into its pixel.
// - Tiling: `for_each_tile` gives the x positions at which a scrolling strip
//   of equal tiles covers a view.
// - Viewing direction: the world-space direction a view matrix looks along,
//   the light direction of the "glow where it faces you" shading.
// - Small helpers: centring a picture in the frame, a gradient material from
//   a palette, the active camera's view matrix.
// - Rest positions: copies of the vertex positions of one object (or of
//   every object of a scene) taken after loading, from which effects that
//   deform a mesh rebuild every vertex each frame, so the shape never drifts.
//
// Nothing here allocates per frame: the per-frame helpers work on
// caller-owned memory; the material and rest-position helpers allocate once,
// at load.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/material.h"
#include "resources/image.h"
#include "scene/math3d.h"
#include "scene/object.h"
#include "scene/scene.h"

namespace tarlo {

// The five waves of a band row, summed in the fixed pattern
//   sin(f0·i + p0) + cos(f1·i + p1) + cos(f2·i + p2) + sin(f3·i + p3) + sin(f4·i + p4).
// Phases carry their sign: a term written sin(f·i − p) has phase −p.
struct band_waves {
    std::array<double, 5> frequency;
    std::array<double, 5> phase;
};

// The wave sum at index i (column or row number); lies in [−5, 5].
double band_wave_sum(const band_waves& waves, int i);

// Band level of index i: trunc(255 × (base + amplitude × wave sum)), clamped
// to 0 … 255.
int band_level(const band_waves& waves, double base, double amplitude, int i);

// Fills levels[i] with band_level(waves, base, amplitude, i) for every i.
void band_levels(const band_waves& waves, double base, double amplitude,
                 std::span<std::uint8_t> levels);

// Fills row[i] with pixel(band_level(..., i)) for every i.
template <class Pixel>
void fill_band_row(const band_waves& waves, double base, double amplitude,
                   std::span<std::uint32_t> row, Pixel pixel)
{
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = pixel(band_level(waves, base, amplitude, static_cast<int>(i)));
}

// First tile position of a strip scrolled by `offset` pixels: offset modulo
// the width (remainder with the sign of the offset), then moved left by whole
// widths while x + width > 0. The first tile therefore lies wholly left of
// the view (clipped away); the second one reaches column 0. Widths of 1 or
// less count as 1, so a degenerate strip cannot stall the caller.
int first_tile_x(int offset, int tile_width);

// Calls draw(x) for every tile position from first_tile_x on, stepping by the
// tile width, while x is left of view_width.
template <class Draw>
void for_each_tile(int offset, int tile_width, int view_width, Draw draw)
{
    const int w = tile_width <= 1 ? 1 : tile_width;
    for (int x = first_tile_x(offset, w); x < view_width; x += w)
        draw(x);
}

// Left or top coordinate that centres `inner` pixels in `outer` (halves
// truncated toward zero).
constexpr int centred(int outer, int inner)
{
    return (outer - inner) / 2;
}

// A gradient material over the 256 colours of `colours`, checked with
// check_alloc. The name is not copied and must outlive the material.
std::unique_ptr<gradient32_material> make_gradient_material(const palette& colours, const char* name);

// View matrix of the scene's active camera at time t (frames); a scene
// without one is fatal "Active camera not defined", as when rendering it.
matrix active_view(tarlo::scene& s, float t);

// Viewing direction of a world-to-camera matrix: (0, 0, 1) times the
// transposed rotation of M with normalised columns, i.e. camera +z in world
// space. Flat shades from it light the faces that look at the viewer.
_3dvect viewing_direction(const matrix& view);

// One vertex at rest. Length and its inverse are kept with the position
// (the inverse is 0 for a vertex at the origin).
struct rest_position {
    float x, y, z, length, inverse_length;
};

// Rest shape of one mesh object: one record per vertex of o, in vertex
// order. An effect that deforms the mesh rebuilds every vertex from it each
// frame, so the shape never drifts.
std::vector<rest_position> capture_rest_positions(const object& o);

// Rewrites every vertex position of o as deform(rest record), a _3dvect;
// `rest` must have been captured from o.
template <class Deform>
void deform_object_from_rest(object& o, std::span<const rest_position> rest, Deform&& deform)
{
    std::span<vertex> vertices = o.vertices();
    for (std::size_t v = 0; v < vertices.size(); ++v)
        vertices[v].position = deform(rest[v]);
}

// Per object of a scene, in the scene's object order, one record per vertex.
using rest_positions = std::vector<std::vector<rest_position>>;

// Copies the current vertex positions of every object.
rest_positions capture_rest_positions(const scene& s);

// Rewrites every vertex position of the scene's objects as deform(rest),
// which returns the new position as a _3dvect. `rest` must have been
// captured from the same scene.
template <class Deform>
void deform_from_rest(scene& s, const rest_positions& rest, Deform deform)
{
    const auto& objects = s.objects();
    for (std::size_t i = 0; i < objects.size(); ++i)
        deform_object_from_rest(*objects[i], rest[i], deform);
}

}  // namespace tarlo
