/*
 * Checks the flared wire part: which music positions set off its flashes, ring and dots, how those
 * fade or move, and where they land in the frame. start sets the base time, sync stores a strength
 * or rate with the cue time, and the curve functions work out the value for a given moment from
 * these. The flare renderable is tried separately in a small scene whose object is hidden, so its
 * output stands alone. The last test compares frames of a loaded part rendered at one time with
 * and without a cue.
 */
#include "parts/flared_wire.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/output.h"
#include "render/render_engine.h"
#include "render_checks.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "show_data.h"

namespace tarlo {
namespace {

TEST(FlaredWireSync, FlashesRingsAndTheThirdPassStartsTheDots)
{
    struct Case {
        music_position position;
        bool flash, ring;
    };
    // The flash comes at rows 00, 10, 20 and 30 of the pattern and the ring at rows 09, 19, 29 and
    // 39; the last three positions are near misses.
    const Case cases[] = {{0x2400, true, false}, {0x2410, true, false}, {0x2420, true, false},
                          {0x2430, true, false}, {0x2409, false, true}, {0x2419, false, true},
                          {0x2429, false, true}, {0x2439, false, true}, {0x2408, false, false},
                          {0x2440, false, false}, {0x2500, false, false}};
    for (const Case& c : cases) {
        flared_wire p;
        p.start(300.0);
        p.sync(c.position, 301.5);
        SCOPED_TRACE(::testing::Message() << "position 0x" << std::hex << c.position);
        EXPECT_EQ(p.flash_strength, c.flash ? 1.0f : 0.0f);
        // Where no flash cue came, the time is still the 300 that start stored; the ring time
        // works alike.
        EXPECT_EQ(p.flash_time, c.flash ? 301.5f : 300.0f);
        EXPECT_EQ(p.ring_rate, c.ring ? 1.0f : 0.0f);
        EXPECT_EQ(p.ring_time, c.ring ? 301.5f : 300.0f);
        EXPECT_EQ(p.pos2400_count, c.position == 0x2400 ? 1.0 : 0.0);
        EXPECT_EQ(p.dot_speed, 0.0);
    }

    flared_wire p;
    p.start(300.0);
    p.sync(0x2400, 300.0);  // the event that started the part
    p.sync(0x2400, 306.0);
    EXPECT_EQ(p.dot_speed, 0.0);
    p.sync(0x2400, 312.0);
    EXPECT_EQ(p.dot_speed, 70.0);
    EXPECT_EQ(p.dot_time, 312.0);
    // The dots rise from y = 200 at 70 pixels a second, so two seconds later they are at 200 - 140
    // = 60.
    EXPECT_EQ(p.dots_y(312.0), 200);
    EXPECT_EQ(p.dots_y(314.0), 60);
    p.sync(0x2400, 318.0);
    EXPECT_EQ(p.dot_time, 312.0) << "only the third pass starts them";
}

TEST(FlaredWireCues, RingFadesWithinASecondAndRestarts)
{
    flared_wire p;
    p.start(300.0);
    // Until the first cue the rate is 0, and so is the opacity, even though ring_time already
    // holds the start time.
    EXPECT_EQ(p.ring_opacity(300.5), 0.0f);
    p.sync(0x2409, 302.0);
    struct Case {
        double t;
        float opacity;
    };
    // Opacity is 0.7 * (1 - s), s seconds after the cue, and stops at 0: half a second gives 0.35.
    // It must not turn negative later on.
    for (const Case& c : {Case{302.0, 0.7f}, Case{302.5, 0.35f}, Case{302.75, 0.175f}, Case{303.0, 0.0f},
                          Case{304.0, 0.0f}})
        EXPECT_NEAR(p.ring_opacity(c.t), c.opacity, 1e-4f) << c.t;
    p.sync(0x2419, 304.0);
    EXPECT_NEAR(p.ring_opacity(304.25), 0.525f, 1e-4f);
}

TEST(FlaredWireCues, FlashBaseFallsFrom13ToNothingInOneSecond)
{
    flared_wire p;
    p.start(300.0);
    p.sync(0x2410, 301.0);
    struct Case {
        double t, base;
    };
    // The base is 1.3 * (1 - s) and is held at 0 after one second, so 301.5 gives 0.65.
    for (const Case& c : {Case{301.0, 1.3}, Case{301.5, 0.65}, Case{302.0, 0.0}, Case{310.0, 0.0}})
        EXPECT_NEAR(p.flash_base(c.t), c.base, 1e-6) << c.t;
}

TEST(FlaredWireCues, StripSwingsBetweenTwoAndEightTenthsCaptionWaitsThenSlides)
{
    const double period = 2 * 3.14159265358979 / 0.4;
    struct Case {
        double s;
        float opacity;
    };
    // The values fit 0.5 - 0.3 * cos(0.4 * s): lowest at 0, 0.5 a quarter period on, and 0.8 at
    // half of the roughly 15.7 s period.
    for (const Case& c : {Case{0, 0.2f}, Case{period / 2, 0.8f}, Case{period, 0.2f}, Case{period / 4, 0.5f}})
        EXPECT_NEAR(flared_wire::strip_opacity(c.s), c.opacity, 1e-5f) << c.s;

    struct Slide {
        double s;
        int x;
    };
    // The caption waits at 40 for five seconds, then moves 30 pixels a second until 15 s: at 10.5
    // s it is at 40 + 5.5 * 30 = 205.
    for (const Slide& c : {Slide{0, 40}, Slide{5, 40}, Slide{6, 70}, Slide{10.5, 205}, Slide{15, 340},
                           Slide{40, 340}})
        EXPECT_EQ(flared_wire::caption_x(c.s), c.x) << c.s;
}

// A flare at three coincident vertices `depth` units in front of the camera.
struct flare_case {
    float depth;
    // Expected size over depth, 100 / depth. It is recorded for the undrawn flares as well, so
    // depth 5 still gives 20.
    float scale;
    bool drawn;
};

TEST(FlareRenderable, ScaleIsSizeOverDepthAndNothingWithinTenUnits)
{
    const flare_case cases[] = {{100.0f, 1.0f, true}, {10.5f, 100.0f / 10.5f, true}, {10.0f, 10.0f, false},
                                {5.0f, 20.0f, false}};
    image32 flare(8, 8);
    // Dark enough that three flares on top of each other add up to 120 without reaching the limit
    // of a channel.
    flare.clear(make_colour(40, 40, 40));
    image32 target(frame_width, frame_height);
    image32_output out(&target);
    for (const flare_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "depth " << c.depth);
        scene s("flares", get_render_engine());
        object* o = s.new_object("box01");
        o->set_vertex_count(3);
        for (int i = 0; i < 3; ++i)
            o->set_vertex(0, 0, c.depth, i);
        o->set_face_count(1);
        // The face joins three vertices at one point and has no area; the flares go by the
        // vertices.
        o->set_face(0, 1, 2, 7, 0);
        s.prepare();
        o->set_render_style(2);
        o->set_visible(false);  // only the flares draw
        s.set_view_window(3.3333333f, 1.6666666f);
        s.set_clip_flags(0);
        s.set_sorting_method(0);
        s.set_far(20000.0f);
        flare_renderable flares(o, &flare, 100.0f);
        s.add_renderable(&flares);
        target.clear(0);
        s.render(&out, matrix::identity(), 0);

        // One record per vertex, drawn or not.
        ASSERT_EQ(flares.records().size(), 3u);
        EXPECT_EQ(flares.target(), &target);
        for (const flare_record& r : flares.records()) {
            EXPECT_NEAR(r.scale, c.scale, 1e-4f);
            // A vertex straight ahead of the identity camera lands in the middle of the 512 x 256
            // frame, at (511 / 2, 255 / 2).
            EXPECT_NEAR(r.x, 255.5f, 1e-3f);
            EXPECT_NEAR(r.y, 127.5f, 1e-3f);
        }
        // The target was cleared to 0, so comparing it with a zero-filled frame boxes in exactly
        // what the flares drew.
        const testing::box b = testing::difference_box(testing::snapshot(target),
                                                       std::vector<std::uint32_t>(std::size_t(frame_width) * frame_height),
                                                       frame_width);
        if (!c.drawn) {
            EXPECT_EQ(b.x1, 0) << "no flare this near";
            continue;
        }
        // The picture's 8 pixels grow to 8 × scale around the vertex.
        const float side = 8 * c.scale;
        // At depth 10.5 the side is 8 * 9.52, about 76 pixels; two pixels are allowed for rounding
        // at the edges.
        EXPECT_NEAR(b.x1 - b.x0, side, 2.0f);
        EXPECT_NEAR(b.y1 - b.y0, side, 2.0f);
        EXPECT_NEAR((b.x0 + b.x1) / 2.0, 256, 1.5);
        // Three coincident flares add up: 3 × 40.
        EXPECT_EQ(target.row32(128)[256] & 0xFFFFFF, make_colour(120, 120, 120));
    }
}

using FlaredWireRender = testing::loaded_part_test<flared_wire>;

TEST_F(FlaredWireRender, SceneOverThePictureChangesAndCuesLandInPlace)
{
    part.start(300.0);
    testing::render_frames(part, 300.0, {0.0, 2.0, 7.0, 16.0});

    // Dots: five columns from x = 60, 29 apart, the first row at y = 200 at
    // their cue and 140 higher two seconds later. Earlier flashes have faded
    // (their bands stay in both frames).
    const double t = 309.0;
    // The cues are given past times, so a single render time t sees them at any age wanted. Two
    // passes of 0x2400 start no dots yet, which makes plain the frame to compare with.
    part.sync(0x2400, t - 40);
    part.sync(0x2400, t - 20);
    const auto plain = testing::snapshot(*part.render(t));
    part.sync(0x2400, t - 2);
    const auto dotted = testing::snapshot(*part.render(t));
    const testing::box d = testing::difference_box(plain, dotted, frame_width);
    ASSERT_LT(d.x0, d.x1);
    EXPECT_GE(d.x0, 60);
    // The fifth column starts at 60 + 4 * 29 = 176, and 40 more pixels are allowed for the width
    // of a dot.
    EXPECT_LE(d.x1, 60 + 29 * 4 + 40);
    EXPECT_GE(d.y0, 60);
    EXPECT_LT(d.y0, 70);

    // The ring at its cue lies within its picture placed at (0, 0).
    const auto ring = load_png32("sortcirk.png");
    part.start(300.0);
    // Taken after the new start, so that both ring frames come from the same state and the ring is
    // all that differs.
    const auto before = testing::snapshot(*part.render(t));
    part.sync(0x2409, t);
    const auto ringed = testing::snapshot(*part.render(t));
    const testing::box r = testing::difference_box(before, ringed, frame_width);
    ASSERT_LT(r.x0, r.x1);
    EXPECT_LE(r.x1, ring->width);
    EXPECT_LE(r.y1, ring->height);
    // At an age of exactly one second the opacity is 0.7 * (1 - 1) = 0, so the frame must match
    // pixel for pixel.
    part.sync(0x2409, t - 1.0);  // faded out a second later: nothing of it left
    EXPECT_EQ(testing::count_differences(before, testing::snapshot(*part.render(t))), 0);
}

}  // namespace
}  // namespace tarlo
