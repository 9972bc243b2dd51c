// Shared steps of the effects' render tests on the generated show data.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "frame_checks.h"
#include "show_data.h"
#include "resources/image.h"
#include "core/demo_part.h"
#include "parts/frame_objects.h"

namespace tarlo::testing {

// Fixture of a part's render tests on its own part object: skips when the
// show data is missing, else loads `part`.
template <class Part>
class loaded_part_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!open_show_data())
            GTEST_SKIP() << "generated show data missing: " << show_archive_path();
        part.load();
    }
    Part part;
};

// Fixture of a show-list part's render tests: the part the show list runs
// (through its accessor), loaded and started at `start` seconds.
template <class Part, demo_part& (*part_of)(), double Start>
class started_part_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!open_show_data())
            GTEST_SKIP() << "generated show data missing: " << show_archive_path();
        part.load();
        part.start(start);
    }
    Part& part = static_cast<Part&>(part_of());
    const double start = Start;
};

// Renders `part` (loaded and started at `start`) at start + each part time,
// each frame over the previous one, and checks that every frame is the
// frame image, differs from what was there before and is not uniform.
// Returns the snapshots.
inline std::vector<std::vector<std::uint32_t>> render_frames(demo_part& part, double start,
                                                             std::initializer_list<double> part_times)
{
    std::vector<std::vector<std::uint32_t>> frames;
    paint_previous_frame(*frame_image);
    std::vector<std::uint32_t> before = snapshot(*frame_image);
    for (double L : part_times) {
        SCOPED_TRACE(::testing::Message() << "part time " << L);
        image32* out = part.render(start + L);
        EXPECT_EQ(out, frame_image);
        std::vector<std::uint32_t> now = snapshot(*out);
        EXPECT_GT(count_differences(now, before), frame_width * frame_height / 20);
        EXPECT_GT(distinct_colours(now), 16);
        before = now;
        frames.push_back(std::move(now));
    }
    return frames;
}

// Checks that every opaque pixel of `picture` shows unchanged in `pixels` with
// the picture's top-left corner at (x, y); returns how many were checked.
inline int expect_opaque_pixels_at(const std::vector<std::uint32_t>& pixels, const image32& picture, int x, int y)
{
    int opaque = 0;
    for (int py = 0; py < picture.height; ++py)
        for (int px = 0; px < picture.width; ++px) {
            const std::uint32_t p = picture.row32(py)[px];
            const int fx = x + px, fy = y + py;
            if (p >> 24 != 0 || fx < 0 || fy < 0 || fx >= frame_width || fy >= frame_height)
                continue;
            ++opaque;
            EXPECT_EQ(pixels[std::size_t(fy) * frame_width + fx], p) << "at " << fx << "," << fy;
            if (::testing::Test::HasFailure())
                return opaque;
        }
    return opaque;
}

}  // namespace tarlo::testing
