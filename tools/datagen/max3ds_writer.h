// 3D Studio (.3ds) scene writer.
//
// Offers a scene model in the show's own y-up space and `write_3ds`, which
// serialises it into the chunk tree 3D Studio files use: named objects with
// point lists, face lists with edge flags, material groups, texture
// coordinates and local axes; cameras and lights; materials with texture
// maps; keyframer nodes with pivots and position, rotation, scale and roll
// tracks whose keys may carry tension, continuity, bias and ease.
// The file is z-up: the writer swaps y and z of every vector and reverses
// each face's winding so that faces stay counter-clockwise seen from their
// front, as in files made by 3D Studio. Angles: rotation keys in radians,
// camera bank and roll in degrees. Frames are keyframe numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarlo::datagen {

struct vec3 {
    float x = 0, y = 0, z = 0;
};
inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator*(vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }

struct spline {
    float tension = 0, continuity = 0, bias = 0, ease_to = 0, ease_from = 0;
};

struct vector_key {
    int frame = 0;
    vec3 value;
    spline tcb;
};
struct rotation_key {
    int frame = 0;
    float angle = 0;  // radians, relative to the previous key
    vec3 axis{0, 1, 0};
    spline tcb;
};
struct scalar_key {
    int frame = 0;
    float value = 0;
    spline tcb;
};

struct face3 {
    std::uint16_t a = 0, b = 0, c = 0;
    std::uint16_t edges = 7;  // bit 0: edge a-b visible, bit 1: b-c, bit 2: c-a
};

struct material_group {
    std::string material;
    std::vector<std::uint16_t> faces;
};

struct mesh_object {
    std::string name;
    std::vector<vec3> points;                 // scene space, y up
    std::vector<face3> faces;                 // counter-clockwise from the front (y-up space)
    std::vector<std::pair<float, float>> uv;  // empty or one pair per point
    std::vector<material_group> groups;
    vec3 origin;                              // local axes origin (axes are the identity)
    // Keyframer track; empty position keys mean one key at the origin.
    vec3 pivot;
    std::vector<vector_key> position;
    std::vector<rotation_key> rotation;
    std::vector<vector_key> scale;
};

struct camera_object {
    std::string name;
    vec3 position, target;
    float bank = 0;  // degrees
    float lens = 35;
    std::vector<vector_key> position_keys;  // empty: one key at `position`
    std::vector<vector_key> target_keys;    // empty: one key at `target`
    std::vector<scalar_key> roll_keys;      // empty: one key at `bank`
};

struct light_object {
    std::string name;
    vec3 position;
};

struct material_def {
    std::string name;
    std::string texture;  // file name of the first texture map; empty = none
    std::string mask;     // optional texture mask
};

struct scene3ds {
    std::vector<material_def> materials;
    std::vector<mesh_object> objects;
    std::vector<camera_object> cameras;
    std::vector<light_object> lights;
    int frames = 100;  // animation length written into the keyframer header
};

std::vector<std::uint8_t> write_3ds(const scene3ds& scene);

}  // namespace tarlo::datagen
