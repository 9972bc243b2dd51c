/*
 * Renders the ring scene over its background picture and judges the frames pixel by pixel against
 * that picture. The fixture loads a fresh part for each test but does not start it, so each test
 * calls start before render.
 */
#include "parts/rings.h"

#include <gtest/gtest.h>

#include "render_checks.h"
#include "resources/load_png.h"
#include "show_data.h"

namespace tarlo {
namespace {

using RingRender = testing::loaded_part_test<ring_scene>;

TEST_F(RingRender, TubeGlowsOverThePictureAndTheRestDarkens)
{
    part.start(60.0);
    const auto frames = testing::render_frames(part, 60.0, {0.0, 2.0, 6.0, 11.0});

    const auto picture = load_png8("y-files.png");
    const auto bg = testing::picture_snapshot(*picture);

    int unchanged = 0, brighter = 0, darker = 0;
    for (const auto& pixels : frames) {
        for (std::size_t i = 0; i < bg.size(); ++i) {
            bool up = false, down = false;
            for (int shift : {0, 8, 16}) {
                // The casts make the difference signed; on the unsigned pixels a darker channel
                // would wrap round to a huge positive value.
                const int d = int(pixels[i] >> shift & 0xFF) - int(bg[i] >> shift & 0xFF);
                up |= d > 0;
                down |= d < 0;
            }
            // A pixel with one channel up and another down, such as +3 in red and -2 in blue,
            // enters none of the three counts.
            unchanged += !up && !down;
            brighter += up && !down;
            darker += down && !up;
        }
    }
    EXPECT_GT(unchanged, 0) << "the picture shows where no object is";
    EXPECT_GT(brighter, 0) << "the tube glows where it faces the viewer";
    EXPECT_GT(darker, 0) << "the other objects darken the picture";
}

TEST_F(RingRender, StartShowsKeyframeZero)
{
    part.start(10.0);
    const auto a = testing::snapshot(*part.render(10.0));
    part.start(200.0);
    const auto b = testing::snapshot(*part.render(200.0));
    EXPECT_EQ(testing::count_differences(a, b), 0) << "frames depend on part time only";
    const auto c = testing::snapshot(*part.render(201.0));
    EXPECT_GT(testing::count_differences(a, c), 0);
}

}  // namespace
}  // namespace tarlo
