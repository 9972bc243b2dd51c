// Mesh building for the generated scenes, in the show's y-up space.
//
// `mesh_builder` collects points and faces; the *_facing operations orient a
// face so that its front (counter-clockwise side) points along a hint
// direction, and quads are split into two triangles whose shared diagonal
// is marked invisible, so wire-frames show the quads. The shape functions
// append closed or open surfaces; `finish` makes a `mesh_object` with one
// material group covering every face.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "max3ds_writer.h"

namespace tarlo::datagen {

float dot(vec3 a, vec3 b);
vec3 cross(vec3 a, vec3 b);
float length(vec3 a);
vec3 normalized(vec3 a);
vec3 rotate_y(vec3 p, float a);
vec3 rotate_x(vec3 p, float a);
vec3 rotate_z(vec3 p, float a);

class mesh_builder {
public:
    std::uint16_t point(vec3 p, float u = 0, float v = 0);
    void tri_facing(std::uint16_t a, std::uint16_t b, std::uint16_t c, vec3 hint, std::uint16_t edges = 7);
    void quad_facing(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d, vec3 hint);
    std::size_t point_count() const { return points_.size(); }
    vec3& at(std::size_t i) { return points_[i]; }
    // Texture coordinates from x and z (a floor's map), `scale` units per repeat.
    void planar_uv(float scale);

    // Surface of revolution about the y axis through `centre`: the profile
    // (radius, height) is swept through `segments` steps; the profile's outside
    // lies to its right when it is walked with radius growing to the right and
    // height growing upward (walk a closed cross-section counter-clockwise).
    // Texture coordinates run 0 … u_repeat around and 0 … v_repeat along the
    // profile (textures wrap).
    void lathe(vec3 centre, const std::vector<std::pair<float, float>>& profile, int segments, bool closed_profile,
               float u_repeat = 1, float v_repeat = 1);
    // Geodesic sphere: an icosahedron subdivided `levels` times, on radius r,
    // with spherical texture coordinates. `shape` may scale each point's radius.
    void geosphere(vec3 centre, float r, int levels, const std::function<float(vec3)>& shape = {});
    // Axis-aligned box.
    void box(vec3 centre, vec3 half);
    // Hexagonal prism standing on y = base, corners at ±x.
    void hex_prism(vec3 base_centre, float r, float height);
    // Flat closed polygon extruded along y (thickness t), points in x/z.
    void extrude(vec3 centre, const std::vector<std::pair<float, float>>& outline, float t);

    mesh_object finish(const std::string& name, vec3 origin, const std::string& material) const;

private:
    std::vector<vec3> points_;
    std::vector<std::pair<float, float>> uv_;
    std::vector<face3> faces_;
};

}  // namespace tarlo::datagen
