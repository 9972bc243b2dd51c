/*
 * Checks the finned sphere from its building blocks up to whole frames. Fin building runs on a
 * geosphere made here in code, so the expected counts follow from its geometry; ripple, swing and
 * camera are free functions compared with formulas or table values. Cue handling runs on a bare
 * finned_sphere, where start comes first and sync then sets the fields and times that later calls
 * read. The rendered checks use a loaded part and compare frames taken at the same time before and
 * after a cue.
 */
#include "parts/finned_sphere.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/render_engine.h"
#include "render_checks.h"
#include "resources/load_png.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "show_data.h"

namespace tarlo {
namespace {

TEST(FinnedGreetings, ElevenLinesOfAtMost37GlyphsTheFontHas)
{
    // The length counts the ten line breaks between the eleven lines too, which leaves 359 glyphs.
    EXPECT_EQ(std::strlen(finned_greetings), 369u);
    std::vector<std::string> lines(1);
    // A line break opens a new empty string, so a doubled or trailing break would leave an empty
    // line and fail the check below.
    for (const char* c = finned_greetings; *c; ++c) {
        if (*c == '\n')
            lines.emplace_back();
        else
            lines.back() += *c;
    }
    EXPECT_EQ(lines.size(), 11u);
    const char* charset = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!/,. ";
    for (const std::string& l : lines) {
        EXPECT_LE(l.size(), 37u) << l;
        EXPECT_FALSE(l.empty());
        for (char c : l)
            EXPECT_NE(std::strchr(charset, c), nullptr) << "'" << c << "' in " << l;
    }
}

// An icosahedron with every triangle cut into four, pushed out to radius
// 100: 80 triangles, three vertices each (coincident corners are found by
// position), `skip` faces left out to open edges.
void build_geosphere(object& o, int skip)
{
    // With g the golden ratio, these twelve corners all lie equally far from the origin, at sqrt(1
    // + g * g), about 1.902, and onto() then scales them to 100.
    const float g = 1.6180340f;
    const _3dvect ico[12] = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                             {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
    const int tri[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                            {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                            {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    auto onto = [](_3dvect p) { return p * (100.0f / length(p)); };
    // Two faces that share an edge name its ends in opposite order. The sum is the same either way
    // round, so both get the identical midpoint, which matching by position depends on.
    auto mid = [&](int a, int b) { return onto((ico[a] + ico[b]) * 0.5f); };
    std::vector<std::array<_3dvect, 3>> faces;
    for (const auto& t : tri) {
        const _3dvect a = onto(ico[t[0]]), b = onto(ico[t[1]]), c = onto(ico[t[2]]);
        const _3dvect ab = mid(t[0], t[1]), bc = mid(t[1], t[2]), ca = mid(t[2], t[0]);
        // The three corner triangles and the middle one keep the winding a, b, c of their parent.
        faces.push_back({a, ab, ca});
        faces.push_back({ab, b, bc});
        faces.push_back({ca, bc, c});
        faces.push_back({ab, bc, ca});
    }
    // Faces go from the end of the list: first the middle triangle of the last parent, then its
    // corner triangle at c. They share the edge from ca to bc, so skipping two opens 3 + 2 - 1 = 4
    // edges and loses 5 shared ones. skip must not exceed 80.
    faces.resize(faces.size() - std::size_t(skip));
    const int n = int(faces.size());
    o.set_vertex_count(3 * n);
    o.set_face_count(n);
    for (int f = 0; f < n; ++f) {
        for (int k = 0; k < 3; ++k) {
            const _3dvect p = faces[std::size_t(f)][std::size_t(k)];
            o.set_vertex(p.x, p.y, p.z, 3 * f + k);
            vertex& v = o.vertices()[std::size_t(3 * f + k)];
            // u tells the faces apart and v the corners. Two ends taken from one face have the
            // same u, so it is v that would show them swapped.
            v.u = 0.25f + 0.001f * float(f);
            v.v = 0.5f + 0.1f * float(k);
        }
        o.set_face(3 * f, 3 * f + 1, 3 * f + 2, 7, f);
    }
}

TEST(FinBuilding, OneFinPerSharedEdgeNoneOnOpenEdges)
{
    // With all 80 faces there are 80 * 3 / 2 = 120 shared edges. A fin takes two faces and four
    // vertices, hence 240 and 480; with one face gone 120 - 3 = 117 fins are left.
    struct Case {
        int skip;
        fin_counts counts;
    };
    // Leaving out one face opens its three edges; a second one adjacent to
    // it (same parent triangle) opens two more and closes one.
    const Case cases[] = {{0, {120, 240, 480}}, {1, {117, 234, 468}}, {2, {115, 230, 460}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "faces left out: " << c.skip);
        scene s("fins", get_render_engine());
        object* sphere = s.new_object("geosphere0");
        build_geosphere(*sphere, c.skip);
        // Left empty here: build_fins gives it its vertices and faces, and the returned counts
        // must agree with what it then holds.
        object* fins = s.new_object("generated");
        s.prepare();
        const fin_counts got = build_fins(*sphere, *fins);
        EXPECT_EQ(got.fins, c.counts.fins);
        EXPECT_EQ(got.faces, c.counts.faces);
        EXPECT_EQ(got.vertices, c.counts.vertices);
        EXPECT_EQ(fins->face_count(), c.counts.faces);
        EXPECT_EQ(fins->vertex_count(), c.counts.vertices);
    }
}

// A fin is four consecutive vertices going round the quad: two on the sphere, then the outer ones
// in reverse order, so q + 2 stands over q + 1 and q + 3 over q.
TEST(FinBuilding, QuadsReachOutToOneAndAHalfWithTheirEndsTextures)
{
    scene s("fins", get_render_engine());
    object* sphere = s.new_object("geosphere0");
    build_geosphere(*sphere, 0);
    object* fins = s.new_object("generated");
    s.prepare();
    build_fins(*sphere, *fins);
    std::span<const vertex> v = std::as_const(*fins).vertices();
    std::span<const face> f = std::as_const(*fins).faces();
    for (std::size_t q = 0; q < v.size(); q += 4) {
        SCOPED_TRACE(::testing::Message() << "fin " << q / 4);
        EXPECT_NEAR(length(v[q].position), 100.0f, 1e-3f);
        EXPECT_NEAR(length(v[q + 1].position), 100.0f, 1e-3f);
        // The outer points are compared without a tolerance: they must be exactly the inner ones
        // times 1.5, while the radius above may be off by rounding.
        EXPECT_EQ(v[q + 2].position, v[q + 1].position * 1.5f);
        EXPECT_EQ(v[q + 3].position, v[q].position * 1.5f);
        EXPECT_EQ(v[q].u, v[q + 3].u);
        EXPECT_EQ(v[q].v, v[q + 3].v);
        EXPECT_EQ(v[q + 1].u, v[q + 2].u);
        EXPECT_EQ(v[q + 1].v, v[q + 2].v);
        // Four vertices go with two faces, so the fin starting at vertex q has its faces at q / 2
        // and the one after: fin 3 has vertices 12 to 15 and faces 6 and 7.
        const face& a = f[q / 2];
        const face& b = f[q / 2 + 1];
        // Faces hold pointers into the fin object's own vertex array. Both triangles use the
        // diagonal from q to q + 2.
        EXPECT_EQ(a.vertices[0], &v[q]);
        EXPECT_EQ(a.vertices[1], &v[q + 1]);
        EXPECT_EQ(a.vertices[2], &v[q + 2]);
        EXPECT_EQ(b.vertices[0], &v[q]);
        EXPECT_EQ(b.vertices[1], &v[q + 2]);
        EXPECT_EQ(b.vertices[2], &v[q + 3]);
        EXPECT_EQ(a.object, fins);
    }
}

TEST(FinRipple, PointsAtRadius100StayTheOuterEdgeSways)
{
    struct Case {
        _3dvect p;
        float g;
    };
    // The points have length 100, 100, 150 and 150. At 100 the factor (len - 100) makes k exactly
    // 1; at 150 k stays within 1 ± 0.5 * (0.1 + 0.3), a sway of at most a fifth.
    const Case cases[] = {{{100, 0, 0}, 0}, {{0, 60, 80}, 37.5f}, {{150, 0, 0}, 10}, {{0, 90, 120}, 99}};
    for (const Case& c : cases) {
        const float len = length(c.p);
        // The rest position carries its length and the reciprocal along with the coordinates, so
        // the three must be given consistently.
        const rest_position rest{c.p.x, c.p.y, c.p.z, len, 1 / len};
        const float s1 = 0.1f * std::sin(0.042343f * c.p.x - 0.02343f * c.p.y - 0.014f * c.g);
        const float s2 = std::sin(0.06343f * c.p.y + 0.054f * c.g);
        const float k = 1 + 0.01f * (len - 100) * (s1 + 0.3f * s2);
        const _3dvect got = fin_ripple(rest, c.g);
        EXPECT_TRUE(testing::near(got, {k * c.p.x, k * c.p.y, k * c.p.z}, 1e-3f));
        if (len == 100.0f) {
            EXPECT_EQ(got, c.p);
        }
    }
    // The waves travel: the same outer point moves with time.
    const rest_position outer{150, 0, 0, 150, 1 / 150.0f};
    EXPECT_NE(fin_ripple(outer, 0).x, fin_ripple(outer, 30).x);
}

TEST(FinnedSwing, StartsWithZeroSpeedAndCompletesAfter1613ms)
{
    struct Case {
        bool on;
        double elapsed;
        float e;
    };
    // Progress is 1 - cos(pi / 2 * 0.62 * elapsed), held at 1 from 1 / 0.62 s on, and 0 while off
    // or before the start. Halfway it is 1 - cos(pi / 4), about 0.293.
    const Case cases[] = {{false, 5.0, 0.0f}, {true, 0.0, 0.0f}, {true, -1.0, 0.0f},
                          {true, 0.5 / 0.62, float(1 - std::cos(3.14159265 / 4))},
                          {true, 1 / 0.62, 1.0f}, {true, 10.0, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(swing_progress(c.on, c.elapsed), c.e, 1e-6f) << c.on << " " << c.elapsed;
    EXPECT_LT(swing_progress(true, 0.05), 0.002f) << "slow start";

    // Full swing: a turn of -3 about z and the shift (200, 0, -150).
    const double d = 12.0;
    // Time and progress are equal in these two, so the shift is all that is left when their
    // translation rows are subtracted.
    const matrix still = finned_camera(d, 1.0f, false);
    const matrix swung = finned_camera(d, 1.0f, true);
    EXPECT_NEAR(swung.m[3][0] - still.m[3][0], 200.0f, 1e-3f);
    EXPECT_NEAR(swung.m[3][1] - still.m[3][1], 0.0f, 1e-3f);
    EXPECT_NEAR(swung.m[3][2] - still.m[3][2], -150.0f, 1e-3f);
    // With the flag off in both matrices, the difference from still comes from the progress
    // argument alone.
    const matrix unturned = finned_camera(d, 0.0f, false);
    EXPECT_NE(still, unturned);
}

TEST(FinnedSync, SpriteStepsTextRisesAndSwingEndsIt)
{
    finned_sphere p;
    p.start(320.0);
    EXPECT_EQ(p.sprite_position[0], 15.0f);
    EXPECT_EQ(p.sprite_position[1], 150.0f);
    struct Step {
        music_position position;
        float x;
    };
    // One part takes these steps in order, so x may carry over from one to the next: it goes 15,
    // 175, 95 and back to 15 while y stays at 150.
    for (const Step& s : {Step{0x2510, 175}, Step{0x2514, 175}, Step{0x2518, 95}, Step{0x2520, 95},
                          Step{0x2600, 15}}) {
        p.sync(s.position, 321.0);
        EXPECT_EQ(p.sprite_position[0], s.x) << std::hex << s.position;
        EXPECT_EQ(p.sprite_position[1], 150.0f);
    }
    EXPECT_EQ(p.scroll_on, 0);
    p.sync(0x2700, 330.0);
    EXPECT_EQ(p.scroll_on, 1);
    // The text keeps its x and climbs 85 pixels a second from y = 256, so two seconds after the
    // cue it is at 256 - 170 = 86.
    EXPECT_EQ(p.scroll_x(330.0), 136);
    EXPECT_EQ(p.scroll_y(330.0), 256);
    EXPECT_EQ(p.scroll_y(332.0), 86);
    EXPECT_EQ(p.swing_on, 0);
    p.sync(0x2900, 350.0);
    EXPECT_EQ(p.scroll_on, 0);
    EXPECT_EQ(p.swing_on, 1);
    EXPECT_EQ(p.swing_start, 350.0);
}

using FinnedRender = testing::loaded_part_test<finned_sphere>;

TEST_F(FinnedRender, FinsOnEveryEdgeOfTheLoadedSphere)
{
    // In a closed mesh the 3 * n face sides pair up into 3 * n / 2 edges.
    const int n = part.sphere()->face_count();
    EXPECT_EQ(part.fins()->face_count(), 2 * (3 * n / 2)) << "a closed sphere: one fin per edge";
    EXPECT_EQ(part.fins()->vertex_count(), 4 * (3 * n / 2));
}

TEST_F(FinnedRender, SphereOverThePhotoWithTheSpriteAndTheTextInPlace)
{
    part.start(320.0);
    const auto frames = testing::render_frames(part, 320.0, {0.0, 1.5, 5.0, 12.0});
    const auto sprite = load_png32("hulstrim.png");
    EXPECT_GT(testing::expect_opaque_pixels_at(frames.back(), *sprite, 15, 150), 0);

    const double t = 335.0;
    // Both frames are rendered at the same t, so nothing but the text should differ between them.
    const auto plain = testing::snapshot(*part.render(t));
    part.sync(0x2700, t - 1.0);  // the first line is at y = 171 now
    const auto text = testing::snapshot(*part.render(t));
    const testing::box b = testing::difference_box(plain, text, frame_width);
    // Without this, two equal frames would leave no box for the position checks to judge.
    ASSERT_LT(b.x0, b.x1);
    EXPECT_GE(b.x0, 136);
    EXPECT_GE(b.y0, 171);
    part.sync(0x2900, t);
    EXPECT_EQ(testing::count_differences(plain, testing::snapshot(*part.render(t))), 0)
        << "the text is gone and the swing has not moved yet";
}

}  // namespace
}  // namespace tarlo
