/*
 * Turns images into flat lists of 24-bit colours, so that a frame can still be compared after its
 * image has been drawn over. The comparing helpers work on these lists, pixel by pixel at the same
 * index, and recover a column and row from the index and the width. Other helpers make input for
 * tests: a known pattern for a frame, and plain sprites encoded from an ordinary image.
 */
#include "frame_checks.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "parts/frame_objects.h"

namespace tarlo::testing {

::testing::AssertionResult near(_3dvect got, _3dvect want, double tolerance)
{
    // A NaN coordinate fails, because a comparison with NaN is false.
    const auto close = [&](float a, float b) { return std::fabs(double(a) - double(b)) <= tolerance; };
    if (close(got.x, want.x) && close(got.y, want.y) && close(got.z, want.z))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not within "
                                         << tolerance << " of (" << want.x << ", " << want.y << ", " << want.z << ")";
}

std::vector<std::uint32_t> snapshot(const image32& image)
{
    std::vector<std::uint32_t> out;
    out.reserve(std::size_t(image.width) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            out.push_back(image.row32(y)[x] & 0x00FFFFFF);
    return out;
}

std::vector<std::uint32_t> picture_snapshot(const image8& picture)
{
    image32 plain(frame_width, frame_height);
    plain.clear(0);
    plain.blit(picture, 0, 0);
    return snapshot(plain);
}

void paint_previous_frame(image32& frame)
{
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            frame.row32(y)[x] = make_colour(std::uint32_t(x * 7) & 0xFF, 0x5A, std::uint32_t(y * 3) & 0xFF);
}

int count_differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    int n = 0;
    // Lists of unequal length are compared over the shorter one; the extra pixels don't count.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

int distinct_colours(const std::vector<std::uint32_t>& pixels)
{
    return int(std::unordered_set<std::uint32_t>(pixels.begin(), pixels.end()).size());
}

box difference_box(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width)
{
    // Starts inside out, so the first differing pixel sets all four sides.
    box r{width, 1 << 30, 0, 0};
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i])
            continue;
        // With width 512, index 1030 is x = 6, y = 2; alone it gives the box 6, 2, 7, 3.
        const int x = int(i) % width, y = int(i) / width;
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x + 1);
        r.y1 = std::max(r.y1, y + 1);
    }
    if (r.x1 <= r.x0)
        return {};
    return r;
}

rle_sprite solid_sprite(int w, int h, std::uint32_t colour, std::uint32_t first_column)
{
    image32 picture(w, h);
    picture.clear(colour);
    // The all-ones value means no separate column, so a white one is passed as 0x00FFFFFF.
    if (first_column != 0xFFFFFFFF)
        for (int y = 0; y < h; ++y)
            picture.row32(y)[0] = first_column;
    return rle_sprite(picture);
}

}  // namespace tarlo::testing
