/*
 * Tests the placement arithmetic and the pixel output of the picture scaler. Small seeded pictures
 * go through scaled(), which calls scale_picture on a tightly packed target, and place_picture
 * tells the checks where the picture lies and where the black border begins. The properties
 * checked are blocks of one colour at whole factors, narrow seams at fractional ones, no colour
 * outside the source's range, and byte pitches of either sign. The last test runs one
 * picture_scaler through changing sizes and filters and compares it with a new object at each
 * step.
 */
#include "core/scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tarlo {
namespace {

// Pixels are stored row after row without padding, blue in the low byte and the top byte zero in
// the generated sources. at() does no range check of its own.
struct picture {
    int width, height;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

picture scaled(const picture& src, int w, int h, scale_filter filter)
{
    // The fill is neither black nor a colour with a zero top byte, so a pixel the scaler fails to
    // write shows up both in the border and in the picture.
    picture out{w, h, std::vector<std::uint32_t>(std::size_t(w) * std::size_t(h), 0xDEADBEEFu)};
    scale_picture(src.pixels.data(), src.width, src.height, std::ptrdiff_t(src.width) * 4, out.pixels.data(), w, h,
                  std::ptrdiff_t(w) * 4, filter);
    return out;
}

// Each channel drawn from [low, high], so any escape from the range shows.
picture random_picture(int w, int h, unsigned seed, int low = 0, int high = 255)
{
    std::mt19937 rng(seed);
    // The order of the three draws within one pixel is up to the compiler, so the same seed may
    // give other pictures elsewhere. The tests therefore compare with the source picture and not
    // with fixed colours.
    std::uniform_int_distribution<int> channel(low, high);
    picture p{w, h, {}};
    for (int i = 0; i < w * h; ++i)
        p.pixels.push_back(std::uint32_t(channel(rng)) << 16 | std::uint32_t(channel(rng)) << 8 |
                           std::uint32_t(channel(rng)));
    return p;
}

// Counts channels from the low byte: 0 is blue, 1 green, 2 red and 3 the top byte. For 0x00C86428,
// channel 1 is 0x64, or 100.
int channel(std::uint32_t c, int n) { return int(c >> (8 * n) & 255); }

std::string name(scale_filter f)
{
    return f == scale_filter::sharp ? "sharp" : f == scale_filter::smooth ? "smooth" : "nearest";
}

TEST(place_picture, largest_fit_centred_with_whole_factor)
{
    struct row {
        int sw, sh, tw, th;
        picture_placement want;
    };
    // In the first row the height limits the size: 1080 * 512 / 384 = 1440 wide, (1920 - 1440) / 2
    // = 240 to the left, and 1080 / 384 = 2.8 gives the whole factor 2. An odd remainder puts the
    // smaller half first: 700 - 667 = 33 gives x = 16. A zero or negative size gives an all-zero
    // placement.
    const row rows[] = {
        {512, 384, 1920, 1080, {240, 0, 1440, 1080, 2}},
        {512, 384, 3840, 2160, {480, 0, 2880, 2160, 5}},
        {512, 384, 1024, 768, {0, 0, 1024, 768, 2}},
        {512, 384, 700, 500, {16, 0, 667, 500, 1}},  // 666.67 rounds up
        {512, 384, 2560, 1440, {320, 0, 1920, 1440, 3}},
        {512, 384, 1280, 1024, {0, 32, 1280, 960, 2}},
        {512, 384, 512, 384, {0, 0, 512, 384, 1}},
        {640, 480, 1536, 1152, {0, 0, 1536, 1152, 2}},  // 2.4 times: the fraction is smoothed
        {512, 384, 256, 100, {61, 0, 133, 100, 1}},     // shrinking still reports 1
        {512, 256, 1, 1000, {0, 499, 1, 1, 1}},         // never thinner than a pixel
        {0, 384, 1920, 1080, {0, 0, 0, 0, 0}},
        {512, 384, 1920, -1, {0, 0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        const picture_placement p = place_picture(r.sw, r.sh, r.tw, r.th);
        SCOPED_TRACE(std::to_string(r.sw) + "x" + std::to_string(r.sh) + " on " + std::to_string(r.tw) + "x" +
                     std::to_string(r.th));
        EXPECT_EQ(p.x, r.want.x);
        EXPECT_EQ(p.y, r.want.y);
        EXPECT_EQ(p.width, r.want.width);
        EXPECT_EQ(p.height, r.want.height);
        EXPECT_EQ(p.whole_factor, r.want.whole_factor);
    }
}

TEST(window_whole_factor, largest_multiple_that_leaves_room_on_the_desktop)
{
    struct row {
        int mw, mh, uw, uh, want;
    };
    // Fitting is not enough: twice 640x480 is 1280x960, which a 1280x1024 desktop could hold, yet
    // 1 is expected. An empty mode also gives 1, so the result can be used as a factor without a
    // test for zero.
    const row rows[] = {
        {640, 480, 1920, 1080, 2},  // 1280x960: 59 % of the area
        {640, 480, 1920, 1040, 2},  // a panel still leaves room for the title bar
        {640, 480, 2560, 1440, 2},  // three times is taller than the screen
        {640, 480, 3840, 2160, 4},  // 2560x1920: 59 % of the area
        {640, 480, 1280, 1024, 1},
        {512, 384, 1024, 768, 1},   // twice would cover the whole desktop
        {640, 480, 640, 480, 1},    // never below the mode itself
        {640, 480, 300, 200, 1},
        {0, 480, 1920, 1080, 1},
    };
    for (const row& r : rows)
        EXPECT_EQ(window_whole_factor(r.mw, r.mh, r.uw, r.uh), r.want)
            << r.mw << "x" << r.mh << " on " << r.uw << "x" << r.uh;
}

// At an exact whole factor sharp and nearest give k x k blocks of the source
// pixel's own colour, and the border is black.
TEST(scale_picture, whole_factor_gives_blocks_of_one_colour)
{
    struct row {
        int sw, sh, tw, th;
        scale_filter filter;
    };
    // The second and fourth rows have a border: 16x12 on 60x36 becomes 48x36 with 6 columns on
    // each side, and 7x5 on 35x40 becomes 35x25 with 7 rows above and 8 below.
    const row rows[] = {
        {512, 384, 1024, 768, scale_filter::sharp},  {16, 12, 60, 36, scale_filter::sharp},
        {16, 12, 48, 36, scale_filter::nearest},     {7, 5, 35, 40, scale_filter::sharp},
        {7, 5, 7, 5, scale_filter::sharp},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.tw) + "x" + std::to_string(r.th) + " " + name(r.filter));
        const picture src = random_picture(r.sw, r.sh, 7);
        const picture out = scaled(src, r.tw, r.th, r.filter);
        const picture_placement p = place_picture(r.sw, r.sh, r.tw, r.th);
        // The block formula below holds only if the factor is whole, so a row with a fraction
        // stops the test here instead of reporting wrong pixels.
        ASSERT_EQ(p.width, p.whole_factor * r.sw);
        int wrong = 0;
        for (int y = 0; y < r.th; ++y)
            for (int x = 0; x < r.tw; ++x) {
                const bool inside = x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
                // With 16x12 on 60x36, output pixel (13, 4) is source pixel ((13 - 6) / 3, 4 / 3)
                // = (2, 1).
                const std::uint32_t want =
                    inside ? src.at((x - p.x) / p.whole_factor, (y - p.y) / p.whole_factor) : 0u;
                // Mismatches are counted and reported once, since a check per pixel could print
                // hundreds of thousands of failures.
                wrong += out.at(x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// One line of the output along an axis, from a source whose colour changes
// only along that axis: pure runs of each source pixel and the blended seams.
struct line_check {
    // Starts above any real run so that the first one replaces it. If no pure pixel is found it
    // stays there, and the order check at the end of check_line reports the line instead.
    int shortest_pure_run = 1 << 30;
    int longest_seam = 0;
    int out_of_range = 0;  // seam channels outside their two neighbours
    int order_errors = 0;  // pure runs not in source order
};

// Walks the line once, sorting each pixel into a run of a source colour or a seam. Seam pixels
// wait in `pending` until the next source colour is known, because only then are both neighbours
// there to compare with. The colours must be distinct: a repeated one is found at its first place
// and counts as an order error.
line_check check_line(const std::vector<std::uint32_t>& colours, const std::vector<std::uint32_t>& line)
{
    line_check r;
    auto index_of = [&](std::uint32_t c) {
        const auto it = std::find(colours.begin(), colours.end(), c);
        return it == colours.end() ? -1 : int(it - colours.begin());
    };
    // With -1 for no colour yet, the test against last + 1 also demands that the line begins with
    // source pixel 0.
    int last = -1, run = 0, seam = 0;
    std::vector<std::uint32_t> pending;
    auto finish_run = [&] {
        if (last >= 0)
            r.shortest_pure_run = std::min(r.shortest_pure_run, run);
    };
    for (std::uint32_t c : line) {
        const int i = index_of(c);
        // Seam pixels already pending are kept here, so a run that is interrupted and resumed adds
        // the interruption to the length of the next seam.
        if (i >= 0 && i == last) {
            ++run;
            continue;
        }
        if (i < 0) {
            ++seam;
            pending.push_back(c);
            continue;
        }
        finish_run();
        if (i != last + 1)
            ++r.order_errors;
        // Blended pixels ahead of the first pure run have no left neighbour, so their range is not
        // tested, but they still count towards the longest seam.
        if (last >= 0)
            for (std::uint32_t s : pending)
                for (int n = 0; n < 4; ++n) {
                    const int lo = std::min(channel(colours[std::size_t(last)], n), channel(colours[std::size_t(i)], n));
                    const int hi = std::max(channel(colours[std::size_t(last)], n), channel(colours[std::size_t(i)], n));
                    r.out_of_range += channel(s, n) < lo || channel(s, n) > hi;
                }
        r.longest_seam = std::max(r.longest_seam, seam);
        pending.clear();
        seam = 0;
        last = i;
        run = 1;
    }
    // No further colour follows to close the last run, so it is measured here. The line must also
    // have reached the last source colour, with no blended pixels trailing after it.
    finish_run();
    if (last != int(colours.size()) - 1 || seam != 0)
        ++r.order_errors;
    return r;
}

// Sharp with a fraction left: each source pixel keeps at least k - 1 output
// pixels of its own colour in each direction (k the whole factor), and only
// seams of at most two pixels are blended, between the two neighbours.
TEST(scale_picture, sharp_keeps_pixels_crisp_and_blends_only_seams)
{
    struct row {
        int sw, sh, tw, th;
        int min_run;
    };
    // min_run is the whole factor less one: 2880 / 512 = 5.625 has the whole factor 5 and so 4,
    // and 500 / 48 = 10.4 has 10 and so 9.
    const row rows[] = {
        {512, 384, 1920, 1080, 1},
        {512, 384, 3840, 2160, 4},
        {512, 384, 1280, 1024, 1},
        {64, 48, 700, 500, 9},  // factor 10 and a little
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.tw) + "x" + std::to_string(r.th));
        const picture_placement p = place_picture(r.sw, r.sh, r.tw, r.th);
        // The picture changes along one axis only, so blending along the other mixes equal colours
        // and cannot disturb the line being measured.
        for (const bool across : {true, false}) {
            const int n = across ? r.sw : r.sh;
            const picture line_colours = random_picture(n, 1, 11 + unsigned(n));
            picture src{r.sw, r.sh, {}};
            for (int y = 0; y < r.sh; ++y)
                for (int x = 0; x < r.sw; ++x)
                    src.pixels.push_back(line_colours.pixels[std::size_t(across ? x : y)]);
            const picture out = scaled(src, r.tw, r.th, scale_filter::sharp);
            std::vector<std::uint32_t> line;
            // The line runs through the middle of the placed picture and starts at its edge, since
            // border pixels would be taken for seam pixels.
            if (across)
                for (int x = 0; x < p.width; ++x)
                    line.push_back(out.at(p.x + x, p.y + p.height / 2));
            else
                for (int y = 0; y < p.height; ++y)
                    line.push_back(out.at(p.x + p.width / 2, p.y + y));
            const line_check c = check_line(line_colours.pixels, line);
            EXPECT_GE(c.shortest_pure_run, r.min_run) << (across ? "across" : "down");
            EXPECT_LE(c.longest_seam, 2) << (across ? "across" : "down");
            EXPECT_EQ(c.out_of_range, 0);
            EXPECT_EQ(c.order_errors, 0);
        }
    }
}

// Two pixels, black and white, eight times wider: what each filter draws.
TEST(scale_picture, filters_differ_as_named)
{
    // The factor is exactly 8 and 16x8 is filled whole, so there is no border and the edge falls
    // between columns 7 and 8.
    const picture src{2, 1, {0x000000u, 0xFFFFFFu}};
    const picture sharp = scaled(src, 16, 8, scale_filter::sharp);
    const picture nearest = scaled(src, 16, 8, scale_filter::nearest);
    const picture smooth = scaled(src, 16, 8, scale_filter::smooth);
    for (int x = 0; x < 16; ++x) {
        const std::uint32_t hard = x < 8 ? 0x000000u : 0xFFFFFFu;
        EXPECT_EQ(sharp.at(x, 3), hard) << x;
        EXPECT_EQ(nearest.at(x, 3), hard) << x;
    }
    // Linear: flat at both ends, rising strictly through the middle.
    EXPECT_EQ(smooth.at(0, 3), 0x000000u);
    EXPECT_EQ(smooth.at(15, 3), 0xFFFFFFu);
    // A hard edge rises once. Six or more rises show that the change is spread over several
    // columns.
    int rising = 0;
    for (int x = 1; x < 16; ++x) {
        EXPECT_GE(channel(smooth.at(x, 3), 1), channel(smooth.at(x - 1, 3), 1)) << x;
        rising += channel(smooth.at(x, 3), 1) > channel(smooth.at(x - 1, 3), 1);
    }
    EXPECT_GE(rising, 6);
}

TEST(scale_picture, no_colour_outside_the_source_range_and_black_around)
{
    const scale_filter filters[] = {scale_filter::sharp, scale_filter::smooth, scale_filter::nearest};
    const int sizes[][2] = {{1920, 1080}, {700, 500}, {333, 777}, {200, 150}, {513, 385}};
    // The range leaves room on both sides, so an overshoot shows as 39 or 201 instead of being
    // hidden by a limit at 0 or 255, and no picture pixel can be mistaken for the black border.
    const picture src = random_picture(64, 48, 3, 40, 200);
    for (scale_filter f : filters)
        for (const auto& s : sizes) {
            SCOPED_TRACE(name(f) + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
            const picture out = scaled(src, s[0], s[1], f);
            const picture_placement p = place_picture(64, 48, s[0], s[1]);
            int escapes = 0, border = 0;
            for (int y = 0; y < s[1]; ++y)
                for (int x = 0; x < s[0]; ++x) {
                    const std::uint32_t c = out.at(x, y);
                    if (x < p.x || x >= p.x + p.width || y < p.y || y >= p.y + p.height) {
                        border += c != 0;
                        continue;
                    }
                    for (int n = 0; n < 3; ++n)
                        escapes += channel(c, n) < 40 || channel(c, n) > 200;
                    escapes += channel(c, 3) != 0;
                }
            EXPECT_EQ(escapes, 0);
            EXPECT_EQ(border, 0);
        }
}

// Padded and bottom-up pictures give the same pixels, and the padding of the
// target is left alone.
TEST(scale_picture, pitches_in_bytes_either_way)
{
    const picture src = random_picture(20, 10, 5);
    const picture want = scaled(src, 50, 40, scale_filter::sharp);

    // Both strides are in pixels and wider than the pictures, 20 and 50. The white source padding
    // would show as wrong colours if it were read as part of a row.
    const int src_stride = 27, dst_stride = 56;
    std::vector<std::uint32_t> padded(std::size_t(src_stride) * 10, 0xFFFFFFFFu);
    for (int y = 0; y < 10; ++y)
        std::copy_n(&src.pixels[std::size_t(y) * 20], 20, &padded[std::size_t(y) * src_stride]);
    std::vector<std::uint32_t> dst(std::size_t(dst_stride) * 40, 0x12345678u);
    scale_picture(padded.data(), 20, 10, src_stride * 4, dst.data(), 50, 40, dst_stride * 4, scale_filter::sharp);

    // The same picture stored last row first.
    std::vector<std::uint32_t> upside(padded.size());
    for (int y = 0; y < 10; ++y)
        std::copy_n(&padded[std::size_t(y) * src_stride], src_stride, &upside[std::size_t(9 - y) * src_stride]);
    std::vector<std::uint32_t> flipped(std::size_t(dst_stride) * 40, 0x12345678u);
    // Each pointer is to the picture's first row, which lies last in memory, and the negative
    // pitch steps back from there. Source row 0 is at element 9 * 27 = 243 and row 1 at 216.
    scale_picture(&upside[std::size_t(9) * src_stride], 20, 10, -src_stride * 4, &flipped[std::size_t(39) * dst_stride],
                  50, 40, -dst_stride * 4, scale_filter::sharp);
    int wrong = 0, pad = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 50; ++x) {
            wrong += dst[std::size_t(y) * dst_stride + x] != want.at(x, y);
            wrong += flipped[std::size_t(39 - y) * dst_stride + x] != want.at(x, y);
        }
        // Padding follows the pixels of every stored row in both buffers, so the row order does
        // not matter here.
        for (int x = 50; x < dst_stride; ++x)
            pad += (dst[std::size_t(y) * dst_stride + x] != 0x12345678u) +
                   (flipped[std::size_t(y) * dst_stride + x] != 0x12345678u);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(pad, 0);
}

// The kept tables follow every change of size or filter.
TEST(picture_scaler, reused_object_matches_fresh_results)
{
    const picture a = random_picture(16, 12, 1), b = random_picture(20, 12, 2);
    struct step {
        const picture* src;
        int w, h;
        scale_filter f;
    };
    // The steps change the filter, the target width, the source width, then height and filter
    // together. The last one returns to the first setting after all the others, so anything left
    // over from them would show.
    const step steps[] = {
        {&a, 100, 70, scale_filter::sharp},  {&a, 100, 70, scale_filter::smooth}, {&a, 90, 70, scale_filter::smooth},
        {&b, 90, 70, scale_filter::smooth},  {&b, 90, 71, scale_filter::nearest}, {&a, 100, 70, scale_filter::sharp},
    };
    // Lives through all the steps, while `fresh` is made anew in each and has no earlier state to
    // carry over.
    picture_scaler kept;
    for (const step& s : steps) {
        SCOPED_TRACE(std::to_string(s.src->width) + " to " + std::to_string(s.w) + "x" + std::to_string(s.h) + " " +
                     name(s.f));
        std::vector<std::uint32_t> got(std::size_t(s.w) * std::size_t(s.h));
        kept.scale(s.src->pixels.data(), s.src->width, s.src->height, s.src->width * 4, got.data(), s.w, s.h, s.w * 4,
                   s.f);
        picture_scaler fresh;
        std::vector<std::uint32_t> want(got.size());
        fresh.scale(s.src->pixels.data(), s.src->width, s.src->height, s.src->width * 4, want.data(), s.w, s.h,
                    s.w * 4, s.f);
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace tarlo
