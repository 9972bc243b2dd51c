/*
 * Checks the pulsing pipe: which music positions start a pulse or the forward travel, how the
 * pulse decays into the swell value, how the swell and a wrapping scroll deform the model, and how
 * the frames look. sync stores an amount, a rate and a time, and swell and camera_distance work
 * out their values from these for any later moment. The tests therefore start a pulse object, feed
 * it positions and then read it at chosen times.
 */
#include "parts/pipe.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render_checks.h"
#include "resources/load_png.h"
#include "show_data.h"

namespace tarlo {
namespace {

TEST(PipeSync, PulseTable)
{
    struct Case {
        std::uint32_t position;
        float amount, rate;
        bool falls;
    };
    // Amount and rate vary independently: 0x1300 and 0x1304 share the amount 1.0 but decay at 8
    // and 6. Of these positions 0x1500 alone also starts the fall.
    const Case cases[] = {
        {0x1300, 1.0f, 8.0f, false}, {0x1304, 1.0f, 6.0f, false}, {0x1310, 1.0f, 6.0f, false},
        {0x1400, 1.0f, 2.0f, false}, {0x1500, 1.0f, 2.0f, true},  {0x1510, 0.7f, 2.0f, false},
        {0x1520, 0.7f, 2.0f, false}, {0x1514, 0.87f, 2.0f, false},
    };
    for (const Case& c : cases) {
        pipe_pulse p;
        p.start(50.0);
        p.sync(c.position, 57.5);
        SCOPED_TRACE(::testing::Message() << "position 0x" << std::hex << c.position);
        EXPECT_EQ(p.pulse_amount, c.amount);
        EXPECT_EQ(p.pulse_rate, c.rate);
        EXPECT_EQ(p.pulse_time, 57.5f);
        EXPECT_EQ(p.falling, c.falls);
        if (c.falls) {
            EXPECT_EQ(p.fall_time, 57.5f);
        }
    }
}

TEST(PipeSync, OtherPositionsChangeNothing)
{
    for (std::uint32_t position : {0x1202u, 0x1301u, 0x1302u, 0x1311u, 0x1501u, 0x1515u, 0x1600u, 0x0013u}) {
        pipe_pulse p;
        p.start(50.0);
        // A pulse with known values comes first, so a position that wrongly started another would
        // change at least pulse_time.
        p.sync(0x1304, 51.0);
        p.sync(position, 52.0);
        SCOPED_TRACE(::testing::Message() << "position 0x" << std::hex << position);
        EXPECT_EQ(p.pulse_amount, 1.0f);
        EXPECT_EQ(p.pulse_rate, 6.0f);
        EXPECT_EQ(p.pulse_time, 51.0f);
        EXPECT_FALSE(p.falling);
    }
}

TEST(PipeSwell, BeforeTheFirstPulseItIsTheSlowSineOnly)
{
    pipe_pulse p;
    p.start(20.0);
    for (double L : {0.0, 0.5, 1.5707963, 3.0, 4.712, 9.0})
        EXPECT_NEAR(p.swell(20.0 + L), 0.5 + 0.2 * std::sin(L), 1e-9) << "L = " << L;
}

TEST(PipeSwell, PulseRisesByItsAmountAndHalvesEveryPeriod)
{
    struct Case {
        std::uint32_t position;
        double rise, rate;
    };
    const Case cases[] = {{0x1300, 0.3, 8.0}, {0x1400, 0.3, 2.0}, {0x1514, 0.3 * 0.87, 2.0}};
    for (const Case& c : cases) {
        pipe_pulse p;
        p.start(20.0);
        const double T = 26.0;
        p.sync(c.position, T);
        const double base = 0.5 + 0.2 * std::sin(T - 20.0);
        EXPECT_NEAR(p.swell(T) - base, c.rise, 1e-6) << std::hex << c.position;
        // The rise is 0.3 * amount and halves every 1 / rate seconds: for 0x1300 it drops from 0.3
        // to 0.15 in 0.125 seconds. The slow sine moves on meanwhile, so the base is computed
        // again for the later time.
        const double later = T + 1.0 / c.rate;
        EXPECT_NEAR(p.swell(later) - (0.5 + 0.2 * std::sin(later - 20.0)), c.rise / 2, 1e-6);
    }
}

TEST(PipeCamera, TravelsForwardFrom0x1500)
{
    pipe_pulse p;
    p.start(60.0);
    EXPECT_EQ(p.camera_distance(61.0), 97.0);
    p.sync(0x1400, 62.0);
    EXPECT_EQ(p.camera_distance(63.0), 97.0);
    p.sync(0x1500, 64.0);
    EXPECT_NEAR(p.camera_distance(64.0), 97.0, 1e-9);
    // Over 2.5 seconds the distance shrinks by 20, from 97 to 77.
    EXPECT_NEAR(p.camera_distance(66.5), 77.0, 1e-4);
    // The same event set a pulse of 1.0 at rate 2.0.
    EXPECT_EQ(p.pulse_amount, 1.0f);
    EXPECT_EQ(p.pulse_rate, 2.0f);
}

TEST(PipeDeform, ScrollWrapsWithinFourteenUnits)
{
    const double cases[][2] = {{0, 0}, {0.1, 3.4}, {14.0 / 34.0, 0}, {1.0, 6.0}, {10.0, 4.0}};
    for (const auto& c : cases) {
        const double r = pipe_scroll(c[0]);
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 14.0);
        // The scroll is 34 L modulo 14, so L = 1 gives 34 - 28 = 6. For L = 14 / 34 rounding may
        // give a value just below 14 instead of 0; shifting by 7 around fmod measures the
        // difference across the wrap, so both pass.
        EXPECT_NEAR(std::fmod(r - c[1] + 7.0, 14.0) - 7.0, 0.0, 1e-9) << "L = " << c[0];
    }
}

TEST(PipeDeform, AxisPointsOnlyScrollOthersScaleEvenly)
{
    for (double L : {0.0, 2.5, 31.0}) {
        for (double S : {0.3, 0.5, 1.0}) {
            const double r = pipe_scroll(L);
            const pipe_shape shape(S, r, L);
            const _3dvect on_axis = shape.at({0, 0, 12.5f});
            EXPECT_EQ(on_axis.x, 0.0f);
            EXPECT_EQ(on_axis.y, 0.0f);
            EXPECT_FLOAT_EQ(on_axis.z, 12.5f - float(r));

            // Cross-sections scale x and y by one factor and never move z
            // beyond the scroll.
            const _3dvect off = shape.at({3, 4, -7});
            EXPECT_FLOAT_EQ(off.z, -7.0f - float(r));
            EXPECT_NEAR(off.x / 3.0f, off.y / 4.0f, 1e-6);
            const float k = off.x / 3.0f;
            // For the S values used here the second factor is 1, so the bound is 0.8 + 0.5 * S,
            // for example 1.05 at S = 0.5.
            EXPECT_LE(std::fabs(k), (0.8 + 0.5 * S) * (0.5 + 0.5 * std::fabs(1 - S) + 0.5 * S) + 1e-5);
        }
    }
}

using PipeRender = testing::loaded_part_test<pulsing_pipe>;

TEST_F(PipeRender, FramesChangeAndTheOverlaySitsInTheMiddle)
{
    part.start(70.0);
    const auto frames = testing::render_frames(part, 70.0, {0.0, 1.7, 6.0});
    const auto overlay = load_png32("takeaway.png");
    const int x = frame_width / 2 - overlay->width / 2, y = frame_height / 2 - overlay->height / 2;
    for (const auto& pixels : frames)
        EXPECT_GT(testing::expect_opaque_pixels_at(pixels, *overlay, x, y), 0);

    // A pulse swells the model: the frame changes, the background around it does not move.
    const double t = 75.0;
    const auto calm = testing::snapshot(*part.render(t));
    // The pulse starts at exactly the rendered time, when its rise is at its full 0.3, and the
    // clock is the same for both frames, so the difference is due to the pulse.
    part.sync(0x1300, t);
    const auto kicked = testing::snapshot(*part.render(t));
    EXPECT_GT(testing::count_differences(calm, kicked), 0);
}

}  // namespace
}  // namespace tarlo
