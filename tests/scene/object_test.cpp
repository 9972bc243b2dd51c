#include "scene/object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "scene/scene.h"
#include "scene_fixture.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using testing::catch_fatal;
using testing::kind_material;
using testing::recording_engine;
constexpr float pi = std::numbers::pi_v<float>;

void expect_vec(_3dvect got, _3dvect want, float tol = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Two triangles of a unit square in the z = 0 plane, split along the
// diagonal, with the diagonal's ends duplicated as a texture seam would be.
object& seam_square(scene& s)
{
    object& o = *s.new_object("square");
    o.set_vertex_count(6);
    const _3dvect p[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 6; ++i) o.set_vertex(p[i].x, p[i].y, p[i].z, i);
    o.set_face_count(2);
    o.set_face(0, 1, 2, 7, 0);
    o.set_face(3, 4, 5, 7, 1);
    return o;
}

TEST(Object, TextureSeamSharesRingAndSmoothNormal)
{
    scene s("s", nullptr);
    object& o = seam_square(s);
    // Tilt the second triangle so the two face normals differ.
    o.set_vertex(0, 1, 0.5f, 5);
    o.prepare();
    const auto v = o.vertices();
    EXPECT_EQ(v[0].ring_next, &v[3]);
    EXPECT_EQ(v[3].ring_next, &v[0]);
    EXPECT_EQ(v[2].ring_next, &v[4]);
    EXPECT_EQ(v[1].ring_next, &v[1]);
    expect_vec(v[0].normal, v[3].normal, 0);
    expect_vec(v[2].normal, v[4].normal, 0);
    // The seam vertices average both faces; the lone corners keep their own.
    EXPECT_GT(std::abs(dot(v[0].normal, v[1].normal) - 1), 1e-4);
    EXPECT_NEAR(length(v[0].normal), 1, 1e-6);
    // Both faces touch the seam ring, and the diagonal makes them neighbours.
    EXPECT_EQ(v[0].face_count, 2);
    EXPECT_EQ(o.faces()[0].neighbours[2], &o.faces()[1]);
    EXPECT_EQ(o.faces()[1].neighbours[0], &o.faces()[0]);
    EXPECT_EQ(o.faces()[0].neighbours[0], nullptr);
}

TEST(Object, NormalsOrientationAndPlanes)
{
    scene s("s", nullptr);
    object& o = seam_square(s);
    o.prepare();
    const face& f = o.faces()[0];
    // Normals use (P2 − P0) × (P1 − P0), the plane the opposite product.
    expect_vec(f.normal, {0, 0, -1});
    EXPECT_FLOAT_EQ(f.plane[2], 1);
    EXPECT_FLOAT_EQ(f.plane[3], 0);
    o.compute_normals(0);  // face normals only, not normalized
    expect_vec(o.faces()[0].normal, {0, 0, -1});
    o.set_vertex(2, 2, 0, 2);
    o.compute_normals(0);
    expect_vec(o.faces()[0].normal, {0, 0, -2});
}

TEST(Object, LocalSpaceUndoesScaledMeshAxes)
{
    scene s("s", nullptr);
    object& o = *s.new_object("box");
    const _3dvect local[3] = {{1, 2, 3}, {-4, 0.5f, 2}, {0, 0, -7}};
    // Rows of length 2, rotated, and a translation to the centre.
    const matrix mesh = scale(2) * rotation_y(0.6f) * rotation_x(-0.3f) * translation(10, 20, 30);
    o.set_mesh_matrix(mesh);
    o.set_center(10, 20, 30);
    o.set_vertex_count(3);
    for (int i = 0; i < 3; ++i) {
        const _3dvect w = transform(local[i], mesh);
        o.set_vertex(w.x, w.y, w.z, i);
    }
    o.set_face_count(1);
    o.set_face(0, 1, 2, 7, 0);
    o.prepare();
    for (int i = 0; i < 3; ++i) expect_vec(o.vertices()[i].position, local[i], 1e-4f);
    // Only once: a second prepare keeps local space.
    o.prepare();
    expect_vec(o.vertices()[0].position, local[0], 1e-4f);
}

TEST(Object, StyleZeroOrsTheFlagsOfTheMaterialsDefaults)
{
    recording_engine engine;
    scene s("s", &engine);
    object& o = seam_square(s);
    kind_material gradient(&gradient_material_kind, "glow");
    kind_material texture(&image32_material_kind, "wood");
    o.add_material_group({"glow", &gradient, {0}});
    o.add_material_group({"wood", &texture, {1}});
    EXPECT_EQ(o.style_flags(), 0x201u | 0x031u);
    EXPECT_EQ(o.faces()[0].material, &gradient);
    EXPECT_EQ(o.faces()[1].material, &texture);
    o.set_render_style(9);
    EXPECT_EQ(o.style_flags(), 0x201u);
    o.set_material(&texture);
    ASSERT_EQ(o.material_groups().size(), 1u);
    EXPECT_EQ(o.material_groups()[0].name, "wood");
    EXPECT_EQ(o.material_groups()[0].faces, (std::vector<int>{0, 1}));
    EXPECT_EQ(o.faces()[0].material, &texture);
}

TEST(Object, CreaseAngleZeroShowsEveryFoldOnce)
{
    scene s("s", nullptr);
    object& o = *s.new_object("fold");
    // Three triangles in a strip: 0 and 1 coplanar, 2 folded up.
    const _3dvect p[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 1}};
    o.set_vertex_count(5);
    for (int i = 0; i < 5; ++i) o.set_vertex(p[i].x, p[i].y, p[i].z, i);
    o.set_face_count(3);
    o.set_face(0, 1, 2, 0, 0);  // edge 1: 1-2 shared with face 1
    o.set_face(2, 1, 3, 0, 1);  // edge 0: 2-1; edge 1: 1-3 shared with face 2
    o.set_face(3, 1, 4, 0, 2);  // edge 0: 3-1
    o.prepare();
    o.set_edge_visibility(0);
    const auto f = o.faces();
    EXPECT_EQ(f[0].edge_bits, 0b101u);  // coplanar shared edge hidden, open edges shown
    EXPECT_EQ(f[1].edge_bits, 0b110u);  // the fold is decided from face 1 (lower address)
    EXPECT_EQ(f[2].edge_bits, 0b110u);  // ... and stays clear on face 2
    o.set_edge_visibility(pi);          // no fold exceeds a half-turn
    EXPECT_EQ(o.faces()[1].edge_bits, 0b100u);
}

TEST(Object, LaterNeighbourMatchWins)
{
    scene s("s", nullptr);
    object& o = *s.new_object("fan");
    o.set_vertex_count(5);
    const _3dvect p[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
    for (int i = 0; i < 5; ++i) o.set_vertex(p[i].x, p[i].y, p[i].z, i);
    o.set_face_count(3);
    o.set_face(0, 1, 2, 7, 0);
    o.set_face(1, 0, 3, 7, 1);
    o.set_face(0, 1, 4, 7, 2);
    o.prepare();
    EXPECT_EQ(o.faces()[0].neighbours[0], &o.faces()[2]);
    EXPECT_EQ(o.faces()[2].neighbours[0], &o.faces()[1]);
}

TEST(Object, CoincidentPointsFormOneRing)
{
    // A degenerate mesh whose points all coincide: one ring that every face
    // touches, so every edge's neighbour is the last other face.
    scene s("s", nullptr);
    object& o = *s.new_object("collapsed");
    constexpr int n = 3000;
    o.set_vertex_count(3 * n);
    o.set_face_count(n);
    for (int i = 0; i < 3 * n; ++i) o.set_vertex(0, 0, 0, i);
    for (int i = 0; i < n; ++i) o.set_face(3 * i, 3 * i + 1, 3 * i + 2, 7, i);
    o.prepare();
    const auto f = o.faces();
    EXPECT_EQ(o.vertices()[0].face_count, n);
    EXPECT_EQ(f[0].neighbours[0], &f[n - 1]);
    EXPECT_EQ(f[n - 1].neighbours[2], &f[n - 2]);
    int ring = 0;
    const vertex* v = &o.vertices()[0];
    do {
        ++ring;
        v = v->ring_next;
    } while (v != &o.vertices()[0] && ring <= 3 * n);
    EXPECT_EQ(ring, 3 * n);
}

TEST(Object, BuildingCases)
{
    scene s("s", nullptr);
    object& o = *s.new_object("o");
    o.set_vertex_count(0);
    EXPECT_EQ(o.vertex_count(), 0);
    o.set_face_count(1);
    EXPECT_EQ(catch_fatal([&] { o.set_face(0, 0, 0, 0, 0); }), "Vertices must be defined before faces");
    o.set_vertex_count(3);
    EXPECT_EQ(catch_fatal([&] { o.set_vertex(0, 0, 0, 3); }), "Point not created");
    EXPECT_EQ(catch_fatal([&] { o.set_face(0, 1, 2, 0, 1); }), "Face not created");
    EXPECT_NE(catch_fatal([&] { o.set_face(0, 1, 3, 0, 0); }), std::nullopt);
    o.set_face(0, 1, 2, 5, 0);
    o.flip_faces();
    EXPECT_EQ(o.faces()[0].vertices[1], &o.vertices()[2]);
    EXPECT_EQ(o.faces()[0].vertices[2], &o.vertices()[1]);
    const texture_pair uv[3] = {{0.25f, 0.25f}, {1, 0}, {0, 1}};
    o.set_texture_coordinates(uv);
    EXPECT_FLOAT_EQ(o.vertices()[0].v, 0.75f);
    EXPECT_FLOAT_EQ(o.vertices()[1].v, 1.0f);
    EXPECT_NE(catch_fatal([&] { o.set_texture_coordinates(std::span(uv, 2)); }), std::nullopt);
}

TEST(Object, ShrinkKeepsTheFilledRecordsInPlace)
{
    scene s("s", nullptr);
    object& o = *s.new_object("fins");
    o.set_vertex_count(12);
    o.set_face_count(3);
    const vertex* first = o.vertices().data();
    o.set_vertex(0, 0, 0, 0);
    o.set_vertex(1, 0, 0, 1);
    o.set_vertex(0, 1, 0, 2);
    o.set_face(0, 1, 2, 7, 0);
    o.set_face(0, 1, 5, 7, 2);
    EXPECT_NE(catch_fatal([&] { o.shrink_to(3, 3); }), std::nullopt);  // face 2 uses vertex 5
    EXPECT_NE(catch_fatal([&] { o.shrink_to(13, 1); }), std::nullopt);
    o.shrink_to(3, 1);
    EXPECT_EQ(o.vertex_count(), 3);
    EXPECT_EQ(o.face_count(), 1);
    EXPECT_EQ(o.vertices().data(), first);
    EXPECT_EQ(o.faces()[0].vertices[2], &o.vertices()[2]);
    o.prepare();
    EXPECT_EQ(o.vertices()[0].face_count, 1);
}

TEST(Object, StyleErrors)
{
    scene without("bare", nullptr);
    object& o = *without.new_object("o");
    EXPECT_EQ(catch_fatal([&] { o.set_render_style(3); }), "No render_engine specified!");
    EXPECT_EQ(catch_fatal([&] { o.set_material(nullptr); }), "No render_engine specified!");
    recording_engine engine;
    scene s("s", &engine);
    object& p = *s.new_object("p");
    for (int id : {0, 1, 7})
        EXPECT_EQ(catch_fatal([&] { p.set_render_style(id); }), "Unknown RNDSTYLE: " + std::to_string(id));
}

TEST(FlatShades, IndexFollowsTheAngleToTheLight)
{
    scene s("s", nullptr);
    object& o = *s.new_object("tri");
    o.set_vertex_count(3);
    o.set_face_count(1);
    o.set_vertex(0, 0, 0, 0);
    o.set_vertex(1, 0, 0, 1);
    o.set_vertex(0, 1, 0, 2);
    o.set_face(0, 1, 2, 7, 0);
    struct Case {
        _3dvect normal;
        int want;
    };
    const Case cases[] = {
        {{0, 0, -1}, 254}, {{1, 0, 0}, 128}, {{0, 0, 1}, 2},
        {{0, 0, 1.0001f}, 2},     // k clamped to 1
        {{0, 0, -1.0001f}, 254},  // k clamped to -1
        {{std::nanf(""), 0, 0}, 128},  // a NaN normal shades as edge-on, never reaches the int conversion
    };
    for (const Case& c : cases) {
        o.faces()[0].normal = c.normal;
        o.flat_shades({0, 0, 1}, 0);
        EXPECT_EQ(o.faces()[0].shade_index, c.want) << c.normal.x << " " << c.normal.z;
    }
}

}  // namespace
}  // namespace tarlo
