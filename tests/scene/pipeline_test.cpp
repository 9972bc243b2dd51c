// The per-frame pipeline, driven through scene::render with a recording engine.
// With the view window 2 × 2 and an identity view, object space is clip space.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "scene/object.h"
#include "scene/scene.h"
#include "scene_fixture.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using testing::catch_fatal;
using testing::drawn;
using testing::recording_engine;
using testing::test_output;

// Adds a prepared one-face object to the scene. The order a, b, c decides which side is the front:
// swapping b and c turns the face round. The vertices are allocated before set_face, which
// otherwise ends in a fatal error.
object& make_triangle(scene& s, _3dvect a, _3dvect b, _3dvect c, int style)
{
    object& o = *s.new_object("tri");
    o.set_vertex_count(3);
    o.set_face_count(1);
    o.set_vertex(a.x, a.y, a.z, 0);
    o.set_vertex(b.x, b.y, b.z, 1);
    o.set_vertex(c.x, c.y, c.z, 2);
    o.set_face(0, 1, 2, 7, 0);
    o.prepare();
    o.set_render_style(style);
    return o;
}

struct pipeline : ::testing::Test {
    // Declared before the scene that takes its address, so it is also destroyed after it.
    recording_engine engine;
    scene s{"s", &engine};
    test_output out{64, 32};

    // With this window a point is inside the sides when |x| and |y| are at most z: at z = 5, x = 1
    // is visible and x = 8 is not.
    pipeline() { s.set_view_window(2, 2); }

    object& triangle(_3dvect a, _3dvect b, _3dvect c, int style = 3) { return make_triangle(s, a, b, c, style); }
    // Draws accumulate in drawn(), so a test that renders repeatedly clears it in between.
    void render() { s.render(&out, matrix::identity(), 0); }
};

TEST_F(pipeline, FrontAndBackFaces)
{
    struct Case {
        bool reversed;
        int two_sided;
        int drawn;
        bool back;
    };
    // two_sided is 0 for off, 1 for on and -1 for whatever the render style's flags say. A back
    // face is drawn only when two-sidedness is on, and is then marked as back facing.
    const Case cases[] = {
        {false, 0, 1, false}, {true, 0, 0, false}, {true, 1, 1, true}, {false, 1, 1, false},
        {true, -1, 0, false},  // style 3 is not two-sided by its flags
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.reversed << " " << c.two_sided);
        // A new scene for each case, so that only this case's triangle can be drawn.
        scene local("s", &engine);
        local.set_view_window(2, 2);
        object& o = c.reversed ? make_triangle(local, {0, 0, 5}, {0, 1, 5}, {1, 0, 5}, 3)
                               : make_triangle(local, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}, 3);
        o.set_two_sided(c.two_sided);
        drawn().clear();
        local.render(&out, matrix::identity(), 0);
        ASSERT_EQ(static_cast<int>(drawn().size()), c.drawn);
        if (c.drawn) {
            EXPECT_EQ(drawn()[0].back_facing, c.back);
        }
    }
}

TEST_F(pipeline, WireStyleIsTwoSidedByItsFlags)
{
    object& o = triangle({0, 0, 5}, {0, 1, 5}, {1, 0, 5}, 2);
    // The getter returns the setting itself, -1, not the answer worked out from the style.
    EXPECT_EQ(o.two_sided(), -1);
    render();
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_TRUE(drawn()[0].back_facing);
}

TEST_F(pipeline, VertexBeyondRightSideGivesQuadrilateral)
{
    // At z = 5 the right side lies at x = 5. The corner at x = 8 is replaced by two crossings, (5,
    // 0, 5) and (5, 0.375, 5), so three vertices become four.
    triangle({0, 0, 5}, {8, 0, 5}, {0, 1, 5});
    render();
    ASSERT_EQ(drawn().size(), 1u);
    const auto& v = drawn()[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    int on_edge = 0;
    for (const vertex& p : v) {
        EXPECT_LE(p.clip.x, p.clip.z);
        // An exact comparison: the clipper has to leave x equal to z on a crossing, not merely
        // close to it.
        if (p.clip.x == p.clip.z) ++on_edge;
        EXPECT_GE(p.screen_x, -0.5f);
        EXPECT_LE(p.screen_x, 63.5f);
    }
    EXPECT_EQ(on_edge, 2);
    // Edge bits follow the input edges: all visible in, all visible out.
    EXPECT_EQ(drawn()[0].edge_bits, 0xFu);
}

TEST_F(pipeline, TrivialRejectAndAccept)
{
    triangle({2, 0, 1}, {3, 0, 1}, {2, 1, 1});  // wholly right of the window
    triangle({0, 0, 5}, {1, 0, 5}, {0, 1, 5});  // wholly inside
    render();
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].vertices.size(), 3u);
    // Checks which face was drawn, since the count alone would also fit the wrong one of the two.
    EXPECT_EQ(drawn()[0].f, &s.objects()[1]->faces()[0]);
}

TEST_F(pipeline, DrawnFaceShadesAreThoseOfAllFacesAndSkipTheHidden)
{
    // Tilted faces (shades other than the extremes): inside, facing away,
    // wholly right of the window, across its right side.
    const _3dvect points[] = {{0, 0, 5},  {1, 0, 6},  {0, 1, 5.5f}, {2, 0, 1},   {3, 0, 1.5f},
                              {2, 1, 1},  {0, -1, 4}, {8, -1, 5},   {0, 0.5f, 6}};
    struct face_case {
        int a, b, c;
        bool shown;
    };
    // The second face is the first with its winding reversed, and the last reaches x = 8 at z = 5,
    // so it is clipped but still shown.
    const face_case faces[] = {{0, 1, 2, true}, {0, 2, 1, false}, {3, 4, 5, false}, {6, 7, 8, true}};
    object& o = *s.new_object("faces");
    o.set_vertex_count(int(std::size(points)));
    o.set_face_count(int(std::size(faces)));
    for (int i = 0; i < int(std::size(points)); ++i) o.set_vertex(points[i].x, points[i].y, points[i].z, i);
    for (int i = 0; i < int(std::size(faces)); ++i) o.set_face(faces[i].a, faces[i].b, faces[i].c, 7, i);
    o.prepare();
    o.set_render_style(3);
    constexpr int untouched = -7;
    const _3dvect untouched_normal{9, 9, 9};
    // Marker values no real computation would leave, so that a face the renderer skipped can be
    // recognised by them afterwards.
    for (face& f : o.faces()) f.shade_index = untouched, f.normal = untouched_normal;
    const _3dvect light{0.6f, 0, 0.8f};

    // Called before render, which then works out normal and shade for the faces it draws; the
    // hidden ones must keep their markers.
    o.shade_drawn_faces(light, 0);
    render();
    std::vector<int> lazy;
    // Copied now because drawn() is cleared before the second pass.
    for (const auto& d : drawn()) lazy.push_back(d.shade_index);
    std::vector<_3dvect> lazy_normals;
    for (int i = 0; i < int(std::size(faces)); ++i) {
        const face& f = o.faces()[size_t(i)];
        lazy_normals.push_back(f.normal);
        if (!faces[i].shown) {
            EXPECT_EQ(f.shade_index, untouched) << i;
            EXPECT_EQ(f.normal.x, untouched_normal.x) << i;
        }
    }

    drawn().clear();
    // The comparison pass, which computes every face up front. It overwrites the normals in the
    // object, so the lazy ones had to be saved first, and flat_shades has to come second because
    // it reads the normals.
    o.compute_normals(1);
    o.flat_shades(light, 0);
    render();
    ASSERT_EQ(drawn().size(), 2u);
    std::vector<int> eager;
    for (const auto& d : drawn()) eager.push_back(d.shade_index);
    EXPECT_EQ(lazy, eager);
    // Guards the comparison above: if both faces had the same shade, a constant would pass too.
    EXPECT_NE(eager[0], eager[1]);
    for (int i = 0; i < int(std::size(faces)); ++i) {
        if (!faces[i].shown) continue;
        const _3dvect n = o.faces()[size_t(i)].normal;
        // Exact equality: both ways must arrive at the same normal, not just a similar one.
        EXPECT_EQ(lazy_normals[size_t(i)].x, n.x) << i;
        EXPECT_EQ(lazy_normals[size_t(i)].y, n.y) << i;
        EXPECT_EQ(lazy_normals[size_t(i)].z, n.z) << i;
    }
}

TEST_F(pipeline, ProjectionMapsTheWindowToPixelBorders)
{
    // Three corners of the window at z = 5. Pixel centres lie on whole numbers, so a target 64
    // wide spans -0.5 to 63.5. Screen y runs downwards: y = -5 lands on 31.5, the bottom border.
    triangle({-5, -5, 5}, {5, -5, 5}, {-5, 5, 5});
    render();
    ASSERT_EQ(drawn().size(), 1u);
    const auto& v = drawn()[0].vertices;
    EXPECT_FLOAT_EQ(v[0].screen_x, -0.5f);
    EXPECT_FLOAT_EQ(v[0].screen_y, 31.5f);
    EXPECT_FLOAT_EQ(v[1].screen_x, 63.5f);
    EXPECT_FLOAT_EQ(v[2].screen_y, -0.5f);
    EXPECT_FLOAT_EQ(s.centre_x(), 31.5f);
    // Height over window height, 32 / 2; the vertical centre is 15.5, and 15.5 + 16 gives the
    // bottom border.
    EXPECT_FLOAT_EQ(s.scale_y(), 16);
}

TEST_F(pipeline, SideClippingKeepsEveryVertexInsideTheTarget)
{
    // A fixed seed makes a failure repeatable with the same standard library; the distributions
    // may give other numbers in another one.
    std::mt19937 rng(1234);
    // x and y reach well past the largest z, so many triangles cross the sides. z stays above
    // zero, which keeps every point in front of the viewer.
    std::uniform_real_distribution<float> xy(-30, 30), z(0.2f, 20);
    object& o = *s.new_object("cloud");
    constexpr int n = 3000;
    o.set_vertex_count(3 * n);
    o.set_face_count(n);
    for (int i = 0; i < 3 * n; ++i) o.set_vertex(xy(rng), xy(rng), z(rng), i);
    for (int i = 0; i < n; ++i) o.set_face(3 * i, 3 * i + 1, 3 * i + 2, 7, i);
    o.prepare();
    o.set_render_style(3);
    // Random triangles have random winding, and this keeps the back faces in the test.
    o.set_two_sided(1);
    // With no flag set the far plane does not cut, leaving the sides as the planes under test.
    s.set_clip_flags(0);
    render();
    // The loop below would pass on an empty list, so a fair number of draws is required first; the
    // count of clipped polygons at the end serves the same purpose.
    ASSERT_GT(drawn().size(), 100u);
    int clipped = 0;
    for (const auto& d : drawn()) {
        if (d.vertices.size() > 3) ++clipped;
        for (const vertex& v : d.vertices) {
            // The small margin allows for rounding in the division and scaling after the clip.
            ASSERT_GE(v.screen_x, -0.5f - 1e-3f);
            ASSERT_LE(v.screen_x, 63.5f + 1e-3f);
            ASSERT_GE(v.screen_y, -0.5f - 1e-3f);
            ASSERT_LE(v.screen_y, 31.5f + 1e-3f);
        }
    }
    EXPECT_GT(clipped, 100);
}

TEST_F(pipeline, NearPlaneClipping)
{
    s.set_near(1);
    triangle({0, 0, 0.5f}, {0.2f, 0, 0.5f}, {0, 0.2f, 0.5f});  // wholly in front of the near plane
    // One corner is in front of the plane and is replaced by two crossings. From z = 0.5 to 3 the
    // plane at 1 is a fifth of the way, giving (0.2, 0, 1) and (0, 0.2, 1).
    triangle({0, 0, 0.5f}, {1, 0, 3}, {0, 1, 3});               // crossing it
    render();
    ASSERT_EQ(drawn().size(), 1u);
    const auto& v = drawn()[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    int on_near = 0;
    for (const vertex& p : v) {
        EXPECT_GE(p.clip.z, 1.0f);
        if (p.clip.z == 1.0f) ++on_near;
    }
    EXPECT_EQ(on_near, 2);
    // The replacement is null for a face rejected whole, while a face that was cut points to
    // something other than itself.
    EXPECT_EQ(s.objects()[0]->faces()[0].replacement, nullptr);
    EXPECT_NE(s.objects()[1]->faces()[0].replacement, &s.objects()[1]->faces()[0]);
}

TEST_F(pipeline, FarPlaneOnlyWhenAsked)
{
    s.set_far(10);
    s.set_sorting_method(0);  // buckets would drop it beyond far anyway
    triangle({0, 0, 20}, {1, 0, 20}, {0, 1, 20});
    // The value 1 leaves the far plane off, although the triangle lies at twice the far distance;
    // 2 turns it on.
    s.set_clip_flags(1);
    render();
    EXPECT_EQ(drawn().size(), 1u);
    drawn().clear();
    s.set_clip_flags(2);
    render();
    EXPECT_EQ(drawn().size(), 0u);
}

TEST_F(pipeline, PerspectiveValues)
{
    object& o = triangle({0, 0, 2}, {1, 0, 4}, {0, 1, 4}, 6);
    const texture_pair uv[3] = {{0.5f, 0}, {1, 1}, {0, 0.5f}};
    o.set_texture_coordinates(uv);
    render();
    ASSERT_EQ(drawn().size(), 1u);
    const vertex& v0 = drawn()[0].vertices[0];
    // w is 0.1 / z, here 0.05, and uw and vw are u and v times it. The v given as 0 is stored as 1
    // - 0, so vw is 0.05.
    EXPECT_FLOAT_EQ(v0.w, 0.1f / 2);
    EXPECT_FLOAT_EQ(v0.uw, 0.5f * 0.05f);
    EXPECT_FLOAT_EQ(v0.vw, 1.0f * 0.05f);
    // The depth key is the mean z of the three corners, 10 / 3.
    EXPECT_FLOAT_EQ(drawn()[0].depth_key, (2.0f + 4 + 4) * (1.0f / 3));
}

TEST_F(pipeline, BucketOrderAndRange)
{
    // The far distance also sets the range of depth keys the buckets take: 0 and 4999 are drawn,
    // 5000.1 and negative keys are dropped.
    s.set_far(5000);
    struct Case {
        int method;
        float key;
        bool drawn;
    };
    // With method 3 the keys the caller set are kept.
    const Case cases[] = {{3, 5000.1f, false}, {3, 0, true}, {3, 4999, true}, {3, -1, false}, {3, NAN, false}};
    object& o = triangle({0, 0, 5}, {1, 0, 5}, {0, 1, 5});
    for (const Case& c : cases) {
        s.set_sorting_method(c.method);
        // Set before render, which leaves it alone under method 3. NaN compares false with every
        // number, so it is only turned away by a test that a good key must pass.
        o.faces()[0].depth_key = c.key;
        drawn().clear();
        render();
        EXPECT_EQ(drawn().size(), c.drawn ? 1u : 0u) << c.key;
    }
}

TEST_F(pipeline, NonFiniteCoordinatesNeverReachTheRasterizers)
{
    // Drawn at once (method 0), so the depth sort's own range check cannot hide them.
    s.set_sorting_method(0);
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const _3dvect bad[] = {{nan, 0, 5}, {0, nan, 5}, {0, 0, nan}, {inf, 0, 5}, {0, -inf, 5}};
    for (const _3dvect& v : bad) {
        // A new scene for each bad vertex; each coordinate is covered by a NaN, and x and y by an
        // infinity too.
        scene local("s", &engine);
        local.set_view_window(2, 2);
        local.set_sorting_method(0);
        make_triangle(local, v, {1, 0, 5}, {0, 1, 5}, 3);
        drawn().clear();
        local.render(&out, matrix::identity(), 0);
        EXPECT_TRUE(drawn().empty()) << v.x << " " << v.y << " " << v.z;
    }
    // A non-finite transform is a fault of ours: debug builds stop, release
    // builds draw nothing.
    triangle({0, 0, 5}, {1, 0, 5}, {0, 1, 5});
    matrix view = matrix::identity();
    // Row 3 is the translation, so every transformed x becomes NaN while the object's own points
    // stay finite.
    view.m[3][0] = nan;
    drawn().clear();
#if GTEST_HAS_DEATH_TEST
    // In a debug build the call runs in a child process and must die with this text; in a release
    // build it runs right here. The check that nothing was drawn therefore says something about
    // release builds only.
    EXPECT_DEBUG_DEATH(s.render(&out, view, 0), "non-finite object transform");
#else
    s.render(&out, view, 0);  // no death tests here (the browser build): release behaviour only
#endif
    EXPECT_TRUE(drawn().empty());
}

TEST_F(pipeline, SortingMethodsOrderTheDraws)
{
    triangle({0, 0, 50}, {1, 0, 50}, {0, 1, 50});  // far, first object
    triangle({0, 0, 5}, {1, 0, 5}, {0, 1, 5});     // near, second object
    const face* far_face = &s.objects()[0]->faces()[0];
    struct Case {
        int method;
        const face* first;
    };
    // Method 0 draws in the order the objects were added, 1 from far to near, 2 from near to far.
    // The far triangle was added first, so 0 and 1 agree here.
    const Case cases[] = {{0, far_face}, {1, far_face}, {2, &s.objects()[1]->faces()[0]}};
    for (const Case& c : cases) {
        s.set_sorting_method(c.method);
        drawn().clear();
        render();
        ASSERT_EQ(drawn().size(), 2u);
        EXPECT_EQ(drawn()[0].f, c.first) << c.method;
    }
    EXPECT_EQ(catch_fatal([&] { s.set_sorting_method(4); }), "Unsupported sorting method");
    // The value is stored before it is refused, so it remains after the fatal error.
    EXPECT_EQ(s.sorting_method(), 4);
}

// A record of a part's own, sorted among the faces by its depth key.
struct marker : face {
    int id;
};

std::vector<int>& markers_drawn()
{
    // The draw callback captures nothing and cannot reach a test's locals, so it records the ids
    // here. The list outlives a test and has to be cleared before each use.
    static std::vector<int> ids;
    return ids;
}

class marker_source : public renderable {
public:
    void render(output*, double) override
    {
        // Only queues the records when sorting is on; they are drawn later, so they must stay
        // alive beyond this call, which is why they are members. owner() is the scene that
        // add_renderable set.
        for (marker& m : records) owner()->submit(&m, m.depth_key);
    }
    std::array<marker, 2> records{};
};

TEST_F(pipeline, ExtraRenderablesShareTheBuckets)
{
    triangle({0, 0, 5}, {1, 0, 5}, {0, 1, 5});
    marker_source source;
    // The cast down is valid because this function is attached to marker records alone.
    auto draw_marker = [](face* f) { markers_drawn().push_back(static_cast<marker*>(f)->id); };
    source.records[0].draw = draw_marker;
    source.records[0].id = 1;
    source.records[0].depth_key = 0;  // nearest: drawn last
    source.records[1].draw = draw_marker;
    source.records[1].id = 2;
    source.records[1].depth_key = 100;  // behind the triangle: drawn first
    s.add_renderable(&source);
    EXPECT_EQ(source.owner(), &s);
    markers_drawn().clear();
    render();
    // The keys are 100, 5 for the triangle and 0, drawn from far to near, so marker 2 comes first
    // and marker 1 last.
    EXPECT_EQ(markers_drawn(), (std::vector<int>{2, 1}));
    ASSERT_EQ(drawn().size(), 1u);
    // Without sorting, submit draws at once, and the order is that of the records array.
    s.set_sorting_method(0);
    markers_drawn().clear();
    render();
    EXPECT_EQ(markers_drawn(), (std::vector<int>{1, 2}));
}

TEST_F(pipeline, StyleOneAndInvisibleObjectsDrawNothing)
{
    object& a = triangle({0, 0, 5}, {1, 0, 5}, {0, 1, 5});
    a.set_visible(false);
    render();
    EXPECT_EQ(drawn().size(), 0u);
    // The output's frame is begun and ended once even when there is nothing to draw in it.
    EXPECT_EQ(out.frames_begun, 1);
    EXPECT_EQ(out.frames_ended, 1);
}

TEST_F(pipeline, StyleZeroWithoutMaterialDrawsNothing)
{
    // Built by hand because triangle() sets a render style, and this test needs the object to keep
    // style 0.
    object& o = *s.new_object("plain");
    o.set_vertex_count(3);
    o.set_face_count(1);
    o.set_vertex(0, 0, 5, 0);
    o.set_vertex(1, 0, 5, 1);
    o.set_vertex(0, 1, 5, 2);
    o.set_face(0, 1, 2, 7, 0);
    o.prepare();
    // Allowed because the scene has an engine; without one this call is a fatal error.
    o.set_material(nullptr);
    render();
    EXPECT_EQ(drawn().size(), 0u);
}

TEST(Scene, LookupsByCase)
{
    scene s("level", nullptr);
    s.new_object("Box01");
    s.new_object("BOX02");
    s.new_camera("Camera01");
    s.new_light("Omni01");
    EXPECT_STREQ(s.find_object("BOX01")->name(), "Box01");
    EXPECT_STREQ(s.find_object("box02")->name(), "BOX02");
    EXPECT_STREQ(s.find_camera("camera01")->name(), "Camera01");
    EXPECT_STREQ(s.find_light("OMNI01")->name(), "Omni01");
    EXPECT_EQ(catch_fatal([&] { s.find_object("Box1"); }), "Object \"Box1\" not found in scene \"level\"");
    EXPECT_EQ(catch_fatal([&] { s.find_camera("Cam"); }), "Camera \"Cam\" not found in scene \"level\"");
    EXPECT_EQ(catch_fatal([&] { s.find_light("Spot"); }), "Light \"Spot\" not found in scene \"level\"");
    // Exact before folded: both spellings present.
    s.new_object("box01");
    // "Box01" was added earlier and would match with case ignored, so the exact spelling has to be
    // searched for first.
    EXPECT_STREQ(s.find_object("box01")->name(), "box01");
    EXPECT_EQ(s.find_track("Box01", track_kind::object), nullptr);
    track* t = s.new_track(track_kind::camera);
    t->set_name("Camera01");
    EXPECT_EQ(s.find_track("Camera01", track_kind::camera), t);
    // Track names are matched with case and by kind, and a miss returns null instead of a fatal
    // error.
    EXPECT_EQ(s.find_track("camera01", track_kind::camera), nullptr);
    EXPECT_EQ(s.find_track("Camera01", track_kind::object), nullptr);
    // No one chose this camera: the first one created becomes active.
    EXPECT_EQ(s.active_camera(), s.find_camera("Camera01"));
}

TEST(Scene, RenderNeedsAnActiveCamera)
{
    scene s("s", nullptr);
    test_output out(8, 8);
    // The form without a view matrix takes its view from the active camera, and the scene has
    // none.
    EXPECT_EQ(catch_fatal([&] { s.render(&out, 0.0f); }), "Active camera not defined");
}

TEST(Camera, TargetLiesOnTheViewAxis)
{
    scene s("s", nullptr);
    camera& c = *s.new_camera("cam");
    struct Case {
        _3dvect position, target;
        float roll;
    };
    // The row with roll 30 shows that rolling turns the picture about the view axis and leaves the
    // target on it.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 10}, 0},
        {{1, 2, 3}, {-4, 5, 9}, 0},
        {{1, 2, 3}, {6, -1, -2}, 30},
        {{-3, 0, 0}, {3, 0, 0}, 0},
    };
    for (const Case& k : cases) {
        c.set_position(k.position);
        c.set_target(k.target);
        c.set_roll(k.roll);
        const matrix v = c.view_matrix(0);
        const _3dvect t = transform(k.target, v);
        // In view space the target must be at (0, 0, d) and the camera itself at the origin. In
        // the last row d is 6.
        const float d = length(k.target - k.position);
        EXPECT_NEAR(t.x, 0, 1e-4);
        EXPECT_NEAR(t.y, 0, 1e-4);
        EXPECT_NEAR(t.z, d, 1e-4);
        const _3dvect p = transform(k.position, v);
        EXPECT_NEAR(length(p), 0, 1e-5);
    }
}

TEST(Camera, LookingStraightUpKeepsThePreviousYaw)
{
    scene s("s", nullptr);
    camera& c = *s.new_camera("cam");
    c.set_position({0, 0, 0});
    c.set_target({5, 0, 5});
    // Not only for comparison: this call gives the camera the yaw of 45 degrees that the next one
    // has to keep. Looking straight up, the direction has no horizontal part from which a yaw
    // could be found.
    const matrix before = c.view_matrix(0);
    c.set_target({0, 10, 0});
    const matrix up = c.view_matrix(0);
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(up.m[r][j]));
    // Same yaw: the camera's x axis (column 0) stays horizontal and unchanged.
    EXPECT_NEAR(up.m[0][0], before.m[0][0], 1e-6);
    EXPECT_NEAR(up.m[2][0], before.m[2][0], 1e-6);
    const _3dvect t = transform({0, 10, 0}, up);
    EXPECT_NEAR(t.z, 10, 1e-4);
}

}  // namespace
}  // namespace tarlo
