// Faces for rasterizer tests: screen-space vertices with their texture and
// perspective values, and a face over them with a chosen span cell.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "render/render_engine.h"
#include "scene/mesh.h"

namespace tarlo::testing {

struct screen_point {
    float x, y;
    float u = 0, v = 0;  // texture units
    float w = 1;         // near / z
};

class test_face {
public:
    test_face(std::initializer_list<screen_point> points, bool back_facing = false)
        : vertices_(points.size()), pointers_(points.size())
    {
        size_t i = 0;
        for (const screen_point& p : points) {
            vertex& v = vertices_[i];
            v.screen_x = p.x;
            v.screen_y = p.y;
            v.u = p.u;
            v.v = p.v;
            v.w = p.w;
            v.uw = p.u * p.w;
            v.vw = p.v * p.w;
            pointers_[i] = &v;
            ++i;
        }
        f = face{};
        f.vertex_count = int(points.size());
        f.vertices = pointers_.data();
        f.back_facing = back_facing ? 1 : 0;
        f.edge_bits = 0xFFFFFFFF;
    }
    test_face(const test_face&) = delete;

    face f;

private:
    std::vector<vertex> vertices_;
    std::vector<vertex*> pointers_;
};

}  // namespace tarlo::testing
