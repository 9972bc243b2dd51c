// The per-vertex and per-face records of a mesh `object`, shared by the scene
// pipeline (which fills them) and the rasterizers (which read them).
//
// An object owns its vertex and face arrays; every pointer in a record points
// into the same object's arrays, or (for faces made by clipping) into the
// scene's per-frame arenas, which live until the end of the frame. Screen
// coordinates are pixels with pixel centres at integer coordinates, y down.
#pragma once

#include <cstdint>

#include "scene/math3d.h"

namespace tarlo {

class material;
class object;
struct span_cell;
struct face;

// Rasterizer entry bound to a face; draws it into its object's current output.
using draw_function = void (*)(face* f);

// Outcode bits in clip space (x, y within ±z).
enum : int {
    outcode_left = 1,    // x < -z
    outcode_right = 2,   // x > z
    outcode_bottom = 4,  // y < -z
    outcode_top = 8,     // y > z
};

struct vertex {
    _3dvect position;  // object space (local space after preparation)
    _3dvect clip;      // clip space: visible window |x| <= z, |y| <= z
    float screen_x, screen_y;
    _3dvect normal;         // unit vertex normal, object space
    _3dvect camera_normal;  // vertex normal in camera space
    float u = 0, v = 0;     // texture coordinates, 1.0 = full texture width
    float uw, vw;           // u·w and v·w for perspective-correct mapping
    float shade;            // carried through clipping only
    float plane_distance;   // scratch of the depth-plane clipper
    float w;                // near distance / clip z
    int outcode;            // frustum side bits or the depth-plane outside flag
    vertex** chain_back;    // link cell pointing at this vertex in the active chain
    vertex* chain_next;
    int face_count;     // faces touching this vertex or a coincident one
    face** face_list;
    vertex* ring_next;  // next vertex at the same position; a lone vertex points to itself
};

struct face {
    draw_function draw;
    const span_cell* cell;  // span routine chosen when the face was bound
    face* sort_link;        // next polygon in a sort bucket
    int vertex_count;       // 3 for mesh faces, 3 or more after clipping
    vertex** vertices;
    _3dvect normal;         // object space
    _3dvect camera_normal;  // camera space
    std::uint8_t back_facing;  // 1 when drawn from behind (two-sided objects)
    float depth_key;
    tarlo::material* material;  // engine material, or null
    face** chain_back;
    face* chain_next;
    face* replacement;  // clipped face standing for this one, itself, or null
    float plane[4];     // unit normal and distance
    int shade_index;    // 0..255, colour index for the flat styles
    std::uint32_t edge_bits;  // bit i: edge from vertex i to vertex i+1 is visible
    face** neighbours;        // per edge, the adjacent face or null
    tarlo::object* object;    // owner
};

}  // namespace tarlo
