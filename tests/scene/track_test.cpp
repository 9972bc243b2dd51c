/*
 * Builds keyframe tracks in code and compares what they evaluate to with expected values. Tracks
 * that are evaluated go through a fixed order: allocate_keys sizes a list, get_key hands out the
 * keys to fill in, prepare derives tangents and absolute rotations from them, and only then do the
 * evaluate functions give results. The ease function, which remaps the parameter within a segment,
 * is also tested alone. One test takes its tracks from the scenes in the data archive instead and
 * asks only for finite values. The last one pins the fatal messages for missing keys.
 */
#include "scene/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>

#include "render/render_engine.h"
#include "resources/filesystem.h"
#include "resources/library.h"
#include "scene/load_3ds.h"
#include "scene/scene.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using testing::catch_fatal;
constexpr float pi = std::numbers::pi_v<float>;

// Only frame and value are set, so tension and ease keep their defaults, which the expected
// numbers take to be zero. Pass the keys in rising frame order.
track make_position_track(std::initializer_list<std::pair<float, _3dvect>> keys)
{
    track t(track_kind::object);
    t.allocate_keys(key_list::position, static_cast<int>(keys.size()));
    int i = 0;
    for (const auto& [frame, v] : keys) {
        key& k = t.get_key(key_list::position, i++);
        k.set_frame(frame);
        k.set_value(v.x, v.y, v.z);
    }
    // The tangents depend on neighbouring keys, so this has to come after the last key is filled
    // in.
    t.prepare();
    return t;
}

void expect_vec(_3dvect got, _3dvect want, float tol = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(Track, OneKeyHoldsItsValueEverywhere)
{
    const track t = make_position_track({{10, {1, 2, 3}}});
    // A tolerance of 0 asks for exact equality: a lone key's value must come back untouched
    // before, on and after its frame.
    for (float time : {-100.0f, 0.0f, 10.0f, 11.5f, 1e6f}) expect_vec(t.evaluate_position(time), {1, 2, 3}, 0);
}

TEST(Track, TwoKeysWithZeroParametersAreAStraightLine)
{
    const track t = make_position_track({{0, {0, 0, 0}}, {10, {10, -20, 4}}});
    const key& k0 = t.keys(key_list::position)[0];
    const key& k1 = t.keys(key_list::position)[1];
    // With two keys and zero parameters both tangents equal the difference of the values, here 10
    // in x and -20 in y, and this makes the curve a straight line.
    EXPECT_FLOAT_EQ(k0.outgoing_tangent.x, 10);
    EXPECT_FLOAT_EQ(k1.incoming_tangent.y, -20);
    struct Case {
        float t;
        _3dvect want;
    };
    // Frame 5 is u = 0.5 and gives half of each value. Frames -3 and 1000 lie outside the keys,
    // where the first and last values hold instead of the line running on.
    const Case cases[] = {
        {5, {5, -10, 2}}, {2.5f, {2.5f, -5, 1}}, {-3, {0, 0, 0}}, {1000, {10, -20, 4}}, {10, {10, -20, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        expect_vec(t.evaluate_position(c.t), c.want);
    }
}

TEST(Track, TensionOneFlattensTheTangents)
{
    track t(track_kind::object);
    t.allocate_keys(key_list::position, 2);
    for (int i = 0; i < 2; ++i) {
        key& k = t.get_key(key_list::position, i);
        k.set_frame(i * 10.0f);
        k.set_value(i * 10.0f, 0, 0);
        // Left at zero tension, the same keys would give 2.5 at frame 2.5, so the expected 1.5625
        // shows that the tangents really vanish.
        k.set_tension(1);
    }
    t.prepare();
    // Zero tangents give the smoothstep curve: at u = 0.25, h2 = 0.15625.
    EXPECT_NEAR(t.evaluate_position(2.5f).x, 1.5625f, 1e-5);
}

TEST(Track, ThreeKeysPassThroughEveryKey)
{
    const track t = make_position_track({{0, {0, 0, 0}}, {10, {5, 5, 0}}, {30, {0, 10, 2}}});
    expect_vec(t.evaluate_position(10), {5, 5, 0});
    expect_vec(t.evaluate_position(30), {0, 10, 2});
    // Interior tangents by the frame-weighted formula with zero parameters:
    // incoming = (10/30)·(g1 + g2), outgoing = (20/30)·(g1 + g2).
    const key& k1 = t.keys(key_list::position)[1];
    // In y both steps are 5, so g1 + g2 is 10 and the tangents are 3.33 and 6.67. In x the steps 5
    // and -5 cancel, so x could not tell the two weights apart.
    EXPECT_NEAR(k1.incoming_tangent.y, (10.0f / 30) * 10, 1e-5);
    EXPECT_NEAR(k1.outgoing_tangent.y, (20.0f / 30) * 10, 1e-5);
    // End tangents: d = 10, r = 10/60; 10·(0.25 − r) + 1.5·(5 − 5) + 5.
    const key& k0 = t.keys(key_list::position)[0];
    // This comes to 10 · 0.0833 + 5 = 5.833; a plain difference of the two values would give 5.
    EXPECT_NEAR(k0.outgoing_tangent.y, 10 * (0.25f - 10.0f / 60) + 5, 1e-5);
}

TEST(Ease, CurveCases)
{
    struct Case {
        float u, a, b, want;
    };
    // A curve has a quadratic start over a, a straight middle and a quadratic end over b. With a =
    // 0.2 and b = 0 the divisor is 2 - 0.2 = 1.8: u = 0.1 is still in the start and gives 0.01 /
    // 0.36 = 0.028, while u = 0.5 is on the straight part and gives 0.8 / 1.8 = 0.444.
    const Case cases[] = {
        {0.25f, 0.5f, 0.5f, 0.125f},   // s = 1: quadratic start
        {0.5f, 0.5f, 0.5f, 0.5f},
        {0.75f, 0.5f, 0.5f, 0.875f},
        {0.3f, 0, 0, 0.3f},            // no easing
        {0.25f, 1, 1, 0.125f},         // sum 2 rescaled to 0.5 each
        {0.1f, 0.2f, 0, 0.1f * 0.1f / (0.2f * 1.8f)},  // sum below 1 used as is
        {0.5f, 0.2f, 0, (2 * 0.5f - 0.2f) / 1.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.u << " " << c.a << " " << c.b);
        EXPECT_NEAR(ease(c.u, c.a, c.b), c.want, 1e-6);
    }
}

TEST(Ease, EndsOnTheEndValueWhateverTheEase)
{
    // u = 1 is a time exactly on the segment's second key; a zero ease on
    // either side must not be divided by.
    const struct {
        float a, b;
    } eases[] = {{0.5f, 0}, {0, 0.5f}, {1, 0}, {0, 1}, {0.4f, 0}, {0.5f, 0.5f}, {1, 1}, {0, 0}, {0.3f, 0.2f}};
    for (const auto& e : eases) {
        SCOPED_TRACE(::testing::Message() << e.a << " " << e.b);
        // Exact equality is meant here: any remainder at either end would make a track miss its
        // key's value.
        EXPECT_EQ(ease(1, e.a, e.b), 1.0f);
        EXPECT_EQ(ease(0, e.a, e.b), 0.0f);
        // A step of 1/64 is exact in binary, so u does not drift and the loop really includes u =
        // 1.
        for (float u = 0; u <= 1; u += 1.0f / 64)
            EXPECT_TRUE(std::isfinite(ease(u, e.a, e.b))) << u;
    }
}

TEST(Track, AnInteriorKeyWithEaseFromAndNoEaseToOnTheNextIsReachedExactly)
{
    // The orbit cameras' pattern: ease from 0.5 on the first key, none on the
    // next, evaluated exactly on the middle key.
    track t(track_kind::camera);
    t.allocate_keys(key_list::position, 3);
    t.allocate_keys(key_list::rotation, 3);
    const float frames[] = {0, 20, 40};
    for (int i = 0; i < 3; ++i) {
        key& p = t.get_key(key_list::position, i);
        p.set_frame(frames[i]);
        p.set_value(float(i * 10), 0, float(i));
        p.set_ease_from(0.5f);
        key& r = t.get_key(key_list::rotation, i);
        r.set_frame(frames[i]);
        // Each key turns a further 0.5 radians about y, so the middle key stands at 1 radian in
        // total. That is why the result is compared with absolute_rotation and not with the key's
        // own angle.
        r.set_rotation(0.5f, 0, 1, 0);
        r.set_ease_from(0.4f);
    }
    t.prepare();
    const _3dvect p = t.evaluate_position(20);
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.z, 1);
    const quaternion q = t.evaluate_rotation_quaternion(20);
    const quaternion want = t.keys(key_list::rotation)[1].absolute_rotation;
    EXPECT_NEAR(q.w, want.w, 1e-5);
    EXPECT_NEAR(q.y, want.y, 1e-5);
}

// Every track of every scene the show's data holds, at every whole and half
// frame of its range and at every key time: nothing may come out non-finite.
TEST(Track, EveryTrackOfTheShowsScenesIsFiniteEverywhere)
{
    const std::string archive = std::string(TARLO_DATA_DIR) + "/tarlo.dat";
    if (!std::filesystem::exists(archive))
        GTEST_SKIP() << archive << " is absent (the build generates it)";
    set_default_engine(get_render_engine());
    libsystem lib(archive.c_str());
    filesystem* previous = current_filesystem;
    // The names come from the archive's own entries, so the archive has to be the current
    // filesystem while load_3ds opens them.
    current_filesystem = &lib;
    int scenes = 0;
    for (const library_entry& e : lib.entries()) {
        const std::string name = e.name;
        // The length is tested first; for a shorter name the pointer would lie before the start of
        // the string.
        if (name.size() < 4 || !names_equal(name.c_str() + name.size() - 4, ".3ds"))
            continue;
        SCOPED_TRACE(name);
        ++scenes;
        std::unique_ptr<scene> s;
        ASSERT_EQ(catch_fatal([&] { s = load_3ds(name.c_str()); }), std::nullopt);
        for (const auto& tr : s->tracks()) {
            SCOPED_TRACE(tr->name());
            // The set merges key times that fall on a whole or half frame, so no time is evaluated
            // twice.
            std::set<float> times;
            float last = 0;
            for (key_list l : {key_list::position, key_list::roll, key_list::rotation, key_list::scale})
                for (const key& k : tr->keys(l)) {
                    times.insert(k.frame);
                    last = std::max(last, k.frame);
                }
            // Starting at -1 and ending at last + 1 also covers the times before the first key and
            // after the last one. For a last key at 20 this gives 45 times, from -1 to 21.
            for (float t = -1; t <= last + 1; t += 0.5f)
                times.insert(t);
            for (float t : times) {
                // Evaluating a list without keys is a fatal error, so each kind is evaluated only
                // where the track has keys for it.
                if (!tr->keys(key_list::position).empty()) {
                    const _3dvect p = tr->evaluate_position(t);
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "position at " << t;
                }
                if (!tr->keys(key_list::scale).empty()) {
                    const _3dvect v = tr->evaluate_scale(t);
                    ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << "scale at " << t;
                }
                if (!tr->keys(key_list::roll).empty()) {
                    ASSERT_TRUE(std::isfinite(tr->evaluate_roll(t))) << "roll at " << t;
                }
                if (!tr->keys(key_list::rotation).empty()) {
                    const matrix m = tr->evaluate_rotation(t);
                    for (const auto& row : m.m)
                        for (float f : row)
                            ASSERT_TRUE(std::isfinite(f)) << "rotation at " << t;
                }
            }
        }
    }
    current_filesystem = previous;
    // An archive without scenes would otherwise pass without a single evaluation.
    EXPECT_GT(scenes, 0) << "no scene in " << archive;
}

// A segment takes its start ease from the first key's ease_from and its end ease from the second
// key's ease_to. Without them frame 2.5 would give 2.5.
TEST(Track, EaseRemapsTheSegmentParameter)
{
    track t(track_kind::object);
    t.allocate_keys(key_list::position, 2);
    key& a = t.get_key(key_list::position, 0);
    a.set_frame(0);
    a.set_ease_from(0.5f);
    key& b = t.get_key(key_list::position, 1);
    b.set_frame(10);
    b.set_value(10, 0, 0);
    b.set_ease_to(0.5f);
    t.prepare();
    // Straight line in u, u = 0.25 eased to 0.125.
    EXPECT_NEAR(t.evaluate_position(2.5f).x, 1.25f, 1e-5);
}

TEST(Track, RotationKeysAccumulate)
{
    track t(track_kind::object);
    t.allocate_keys(key_list::rotation, 2);
    for (int i = 0; i < 2; ++i) {
        key& k = t.get_key(key_list::rotation, i);
        k.set_frame(i * 10.0f);
        // Each rotation key is relative to the one before it, so two quarter turns about z stand
        // at 90 and 180 degrees.
        k.set_rotation(pi / 2, 0, 0, 1);
    }
    t.prepare();
    const struct {
        float t;
        _3dvect want;  // image of (1, 0, 0)
    } cases[] = {
        {0, {0, 1, 0}}, {-5, {0, 1, 0}}, {10, {-1, 0, 0}}, {50, {-1, 0, 0}},
        {5, {-std::sin(pi / 4), std::cos(pi / 4), 0}},  // halfway: 135 degrees
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const _3dvect p = transform({1, 0, 0}, t.evaluate_rotation(c.t));
        expect_vec(p, c.want);
    }
}

TEST(Track, RollAndScaleListsEvaluateIndependently)
{
    track t(track_kind::camera);
    t.allocate_keys(key_list::roll, 2);
    t.allocate_keys(key_list::scale, 1);
    t.get_key(key_list::roll, 0).set_value(10);
    key& r1 = t.get_key(key_list::roll, 1);
    r1.set_frame(4);
    r1.set_value(30);
    t.get_key(key_list::scale, 0).set_value(2, 3, 4);
    t.prepare();
    // The first roll key keeps its default frame 0, so frame 2 is halfway between 10 and 30. The
    // scale list has a single key, which holds regardless of the two roll keys.
    EXPECT_NEAR(t.evaluate_roll(2), 20, 1e-5);
    expect_vec(t.evaluate_scale(2), {2, 3, 4}, 0);
}

TEST(Track, Errors)
{
    track t(track_kind::object);
    struct Case {
        key_list list;
        const char* message;
    };
    const Case cases[] = {
        {key_list::position, "Position key not created"},
        {key_list::roll, "Camera roll key not created"},
        {key_list::rotation, "Rotation key not created"},
        {key_list::scale, "Scale key not created"},
    };
    for (const Case& c : cases) {
        // With one key allocated, index 0 is the last valid one and 1 the first that must fail,
        // each list with its own message.
        t.allocate_keys(c.list, 1);
        EXPECT_EQ(catch_fatal([&] { t.get_key(c.list, 0); }), std::nullopt);
        EXPECT_EQ(catch_fatal([&] { t.get_key(c.list, 1); }), c.message);
    }
    track empty(track_kind::object);
    EXPECT_EQ(catch_fatal([&] { empty.evaluate_position(0); }), "No keys in track");
    EXPECT_EQ(catch_fatal([&] { empty.evaluate_rotation(0); }), "No keys in track");
    EXPECT_EQ(catch_fatal([&] { empty.evaluate_roll(0); }), "No keys in track");
    EXPECT_EQ(catch_fatal([&] { empty.evaluate_scale(0); }), "No keys in track");
    // A negative count must be fatal, but the wording of that message is left open.
    EXPECT_NE(catch_fatal([&] { empty.allocate_keys(key_list::position, -1); }), std::nullopt);
    // A track that was never named gives an empty string and not null, so callers can print the
    // name directly.
    EXPECT_STREQ(empty.name(), "");
}

}  // namespace
}  // namespace tarlo
