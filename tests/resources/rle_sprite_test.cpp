/*
 * Checks how rle_sprite packs image rows into runs, and how draw() clips those runs and passes
 * them to the routines in row_ops. In a packed row a positive count skips that many empty pixels,
 * and a negative count is followed by that many pixel values. Encoding is read straight from
 * row(), clipping and opacity are observed through spy routines, and the last tests compare real
 * pixels. row_ops and opacity are globals that outlive a test, so the spies are taken out again
 * when their scope ends.
 */
#include "resources/rle_sprite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support/guarded.h"
#include "resources/blend.h"

namespace tarlo {
namespace {

using testing::guarded_image;

constexpr std::uint32_t E = empty_pixel;
// The top byte is transparency, not opacity: 0 is opaque, as in these two colours, and 0x80 lets
// half of the background through.
constexpr std::uint32_t R = 0x00FF0000u;
constexpr std::uint32_t G = 0x0000FF00u;

// Lets signed counts and pixel values share one list. 64 bits hold both -2 and 0x80102030, which
// an int list would reject as narrowing; the casts then give the stored word, 0xFFFFFFFE for -2.
std::vector<std::uint32_t> words(std::initializer_list<std::int64_t> list)
{
    std::vector<std::uint32_t> v;
    for (std::int64_t w : list)
        v.push_back(std::uint32_t(std::int32_t(w)));
    return v;
}

rle_sprite sprite_of(int w, int h, std::vector<std::uint32_t> px)
{
    const image32 view(w, h, px.data());
    return rle_sprite(view);
}

// The gap at the end of a row is stored too, so the absolute counts add up to the width: 1, -2 and
// 2 make 5.
TEST(RleSprite, EncodesRowsAsRuns)
{
    const std::uint32_t half = 0x80102030u;   // partly transparent: visible
    const std::uint32_t clear = 0xFE000000u;  // transparent but not the empty marker
    const struct {
        const char* name;
        std::vector<std::uint32_t> row;
        std::vector<std::uint32_t> want;
    } cases[] = {
        {"empty row", {E, E, E, E, E}, words({5})},
        {"empty, red, red, empty, empty", {E, R, R, E, E}, words({1, -2, R, R, 2})},
        {"all visible", {R, G, R, G, half}, words({-5, R, G, R, G, half})},
        {"alternating", {R, E, G, E, R}, words({-1, R, 1, -1, G, 1, -1, R})},
        {"other transparent values are visible", {E, clear, half, E, E}, words({1, -2, clear, half, 2})},
    };
    for (const auto& c : cases) {
        const rle_sprite s = sprite_of(5, 1, c.row);
        const auto row = s.row(0);
        EXPECT_EQ(std::vector<std::uint32_t>(row.begin(), row.end()), c.want) << c.name;
        EXPECT_EQ(s.width, 5);
        EXPECT_EQ(s.height, 1);
    }
}

TEST(RleSprite, CopiesWhatItNeedsFromTheSource)
{
    std::vector<std::uint32_t> px = {E, R, G, E};
    std::unique_ptr<rle_sprite> s;
    {
        image32 view(2, 2, px.data());
        s = std::make_unique<rle_sprite>(view);
    }
    // The new value is a visible pixel, so a sprite still reading the source would give a
    // different run list.
    px.assign(4, 0x12345678u);
    EXPECT_EQ(std::vector<std::uint32_t>(s->row(0).begin(), s->row(0).end()), words({1, -1, R}));
    EXPECT_EQ(std::vector<std::uint32_t>(s->row(1).begin(), s->row(1).end()), words({-1, G, 1}));
}

// Records the calls the sprite makes to the row operations.
struct call {
    int op;  // 0 row_over, 1 row_over_alpha
    int count;
    std::uint32_t first;
};
// Global because the row operations are plain function pointers, which leave a spy no other place
// to record to.
std::vector<call> calls;
// The spies draw nothing. The first source pixel is kept because it shows where a clipped run
// begins.
void spy_over(std::uint32_t*, const std::uint32_t* src, int count) { calls.push_back({0, count, src[0]}); }
void spy_over_alpha(std::uint32_t*, const std::uint32_t* src, int count) { calls.push_back({1, count, src[0]}); }

struct spy_ops {
    // Initialised before the constructor body runs, so it holds the real table. The destructor
    // puts that back even when an ASSERT leaves the test early.
    row_op_table saved = row_ops;
    spy_ops()
    {
        calls.clear();
        row_ops.row_over = spy_over;
        row_ops.row_over_alpha = spy_over_alpha;
    }
    ~spy_ops() { row_ops = saved; }
};

// The pixel values differ, so first tells which pixel a call starts at. With x = -1 the run a, b,
// c loses a, leaving a call of 2 from b. With x = 1 and width 5 the run fills columns 1 to 3, and
// d would land on column 5, just outside, so it gets no call.
TEST(RleSprite, HandsEachClippedRunToOneRowCall)
{
    const std::uint32_t a = 0x00000001, b = 0x00000002, c = 0x00000003, d = 0x00000004;
    const rle_sprite s = sprite_of(6, 1, {a, b, c, E, d, E});
    const struct {
        const char* name;
        int x;
        int target_width;
        std::vector<call> want;
    } cases[] = {
        {"unclipped", 0, 10, {{0, 3, a}, {0, 1, d}}},
        {"left by one: 2 of the first run", -1, 10, {{0, 2, b}, {0, 1, d}}},
        {"left into the gap", -4, 10, {{0, 1, d}}},
        {"right edge inside the first run", 0, 2, {{0, 2, a}}},
        {"right edge on the gap", 2, 6, {{0, 3, a}}},
        {"right edge cuts the second run off", 1, 5, {{0, 3, a}}},
        {"both sides", -1, 1, {{0, 1, b}}},
    };
    for (const auto& cs : cases) {
        spy_ops spy;
        guarded_image target(cs.target_width, 1);
        s.draw(target.view, cs.x, 0, 1.0f);
        ASSERT_EQ(calls.size(), cs.want.size()) << cs.name;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].op, cs.want[i].op) << cs.name;
            EXPECT_EQ(calls[i].count, cs.want[i].count) << cs.name << " call " << i;
            EXPECT_EQ(calls[i].first, cs.want[i].first) << cs.name << " call " << i;
        }
    }
}

TEST(RleSprite, OpacityChoosesTheOperation)
{
    // The expected a is the opacity times 256, so 0.5 gives 128; -1 means it is not checked.
    // Values above 1 draw like 1. NaN compares false with everything, so a plain test for opacity
    // <= 0 would let it through.
    const rle_sprite s = sprite_of(2, 1, {R, G});
    const struct {
        float opacity;
        int op;  // -1: nothing drawn
        int a;
    } cases[] = {{1.0f, 0, -1}, {3.0f, 0, -1}, {0.5f, 1, 128}, {0.25f, 1, 64}, {0.0f, -1, -1}, {-2.0f, -1, -1}, {NAN, -1, -1}};
    for (const auto& c : cases) {
        spy_ops spy;
        // Reset so that a value left by an earlier draw cannot satisfy the check below.
        opacity.a = -1;
        guarded_image target(4, 2);
        s.draw(target.view, 0, 0, c.opacity);
        if (c.op < 0) {
            EXPECT_TRUE(calls.empty()) << c.opacity;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.opacity;
        EXPECT_EQ(calls[0].op, c.op) << c.opacity;
        if (c.a >= 0) {
            EXPECT_EQ(opacity.a, c.a) << c.opacity;
        }
    }
}

// The sprite's channels are added as they are to the dimmed background: red is 0x10 + 127 = 0x8F
// and green 0x20 + 127 = 0x9F. Blue is 0x30 plus 127.5, which the two sets of routines round
// differently.
TEST(RleSprite, HalfTransparentPixelOverWhite)
{
    const rle_sprite s = sprite_of(1, 1, {0x80102030u});
    for (bool simd : {false, true}) {
        init_blend_tables(simd);
        guarded_image target(1, 1);
        target.fill(0x00FFFFFFu);
        s.draw(target.view, 0, 0, 1.0f);
        // 127 = floor(255 * 128 / 256) on each channel; plain rounds blue's
        // exact half up to even.
        EXPECT_EQ(target.at(0, 0) & 0x00FFFF00u, 0x008F9F00u) << simd;
        // A build without SIMD has the plain routines only.
        EXPECT_EQ(target.at(0, 0) & 0xFFu, simd && TARLO_HAVE_SSE2 ? 0xAFu : 0xB0u) << simd;
    }
    // Later tests draw through the same tables, so the plain routines are put back.
    init_blend_tables(false);
}

// Random sprites at random places, against drawing every visible pixel one
// by one with the same row operation; nothing outside the target changes.
TEST(RleSprite, DrawsLikePixelByPixelOverAtAnyPlacement)
{
    // A fixed seed makes the case number in a failure message enough to reproduce it.
    std::mt19937 gen(2024);
    for (int n = 0; n < 400; ++n) {
        const int w = 1 + int(gen() % 12), h = 1 + int(gen() % 6);
        std::vector<std::uint32_t> px(std::size_t(w) * h);
        // About a third of the pixels are empty. The mask keeps every byte at 127 or less, so at
        // full opacity a channel plus the background let through cannot pass 255.
        for (auto& p : px)
            p = gen() % 3 == 0 ? E : (gen() & 0x7F7F7F7Fu);
        const rle_sprite s = sprite_of(w, h, px);
        // x runs from -14 to 15 and y from -7 to 8, so the sprite may lie inside, across an edge
        // or wholly outside the 13 by 7 target.
        const int x = int(gen() % 30) - 14, y = int(gen() % 16) - 7;
        const float op = (gen() % 2) ? 1.0f : 0.7f;
        guarded_image target(13, 7), want(13, 7);
        target.fill_random(gen);
        // Both images must start from the same random background, since blending depends on it.
        for (int j = 0; j < 7; ++j)
            for (int i = 0; i < 13; ++i)
                want.at(i, j) = target.at(i, j);
        s.draw(target.view, x, y, op);
        // row_over_alpha has no opacity parameter, so the direct calls below depend on this shared
        // setting.
        if (op < 1.0f)
            set_opacity(op);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int tx = x + i, ty = y + j;
                const std::uint32_t p = px[std::size_t(j) * w + i];
                if (p == E || tx < 0 || ty < 0 || tx >= 13 || ty >= 7)
                    continue;
                (op < 1.0f ? row_ops.row_over_alpha : row_ops.row_over)(&want.at(tx, ty), &p, 1);
            }
        for (int j = 0; j < 7; ++j)
            for (int i = 0; i < 13; ++i)
                ASSERT_EQ(target.at(i, j), want.at(i, j)) << "case " << n << " at " << i << "," << j;
        ASSERT_TRUE(target.guards_intact()) << "case " << n;
    }
}

}  // namespace
}  // namespace tarlo
