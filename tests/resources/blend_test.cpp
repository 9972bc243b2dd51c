/*
 * Checks the blending code from its tables up to whole blits, comparing fast loops with slow
 * per-channel models and with each other. all_variants collects the plain and SIMD operation sets,
 * and the row tests run the same pixels through each. Most blit tests draw sources coloured by
 * coordinate into guarded images, so a wrong sample or a write outside the target shows up.
 * Opacity, the active row operations and the active scaled loops are global state that must be set
 * before the calls that read it, and tests that switch loops end by selecting the plain ones.
 */
#include "resources/blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "support/guarded.h"

namespace tarlo {
namespace {

using testing::guard_value;
using testing::guarded_image;

// Leaves out the top byte, where the plain and SIMD forms of add and sub may differ.
constexpr std::uint32_t kColour = 0x00FFFFFFu;

// k counts from the low byte: 0 is blue, 1 green, 2 red. The byte above them holds the
// transparency T.
std::uint32_t channel(std::uint32_t p, int k) { return (p >> (8 * k)) & 0xFF; }

// Straightforward per-channel models of the row operations.
std::uint32_t model_add(std::uint32_t d, std::uint32_t s)
{
    // The top byte of the result stays 0, so callers mask the tested pixel before comparing. 0x80
    // + 0xFF = 0x17F becomes 0xFF without touching the next channel.
    std::uint32_t r = 0;
    for (int k = 0; k < 3; ++k)
        r |= std::min<std::uint32_t>(255, channel(d, k) + channel(s, k)) << (8 * k);
    return r;
}

std::uint32_t model_sub(std::uint32_t d, std::uint32_t s)
{
    std::uint32_t r = 0;
    for (int k = 0; k < 3; ++k)
        r |= (channel(d, k) > channel(s, k) ? channel(d, k) - channel(s, k) : 0) << (8 * k);
    return r;
}

// Truncating over, channels kept apart (the SIMD form).
std::uint32_t model_over_truncating(std::uint32_t d, std::uint32_t s)
{
    // T is the share of the target that stays, in 256ths. The mask matters for sources that are
    // not pre-multiplied: 200 + 255 * 128 / 256 = 327 keeps just 71 and does not carry into the
    // next channel.
    const std::uint32_t t = s >> 24;
    std::uint32_t r = 0;
    for (int k = 0; k < 3; ++k)
        r |= ((channel(s, k) + channel(d, k) * t / 256) & 0xFF) << (8 * k);
    return r;
}

// Blue rounded to nearest with ties to even, one 24-bit sum (the plain form).
std::uint32_t model_over_rounding(std::uint32_t d, std::uint32_t s)
{
    const std::uint32_t t = s >> 24;
    const std::uint32_t bt = channel(d, 0) * t;
    std::uint32_t blue = bt >> 8;
    const std::uint32_t rest = bt & 255;
    // With blue 255 and T 128, bt is 32640: 127 with a rest of exactly 128, and as 127 is odd it
    // becomes 128. The largest bt, 255 * 255, gives 254, so rounding up cannot overflow the byte.
    if (rest > 128 || (rest == 128 && (blue & 1)))
        ++blue;
    const std::uint32_t products = blue | ((channel(d, 1) * t / 256) << 8) | ((channel(d, 2) * t / 256) << 16);
    // One addition over all 24 bits: a blue sum above 255 carries into green, unlike in the
    // truncating model. Just the carry out of red is masked off.
    return (products + (s & kColour)) & kColour;
}

std::uint32_t model_over_alpha(std::uint32_t d, std::uint32_t s, int a)
{
    // Opacity acts on both sides: the source colour is scaled down by mul_table, and tt moves from
    // T towards 255 as a falls, so a weaker source hides less of the target. At a = 0 the source
    // adds nothing and a target channel of 255 becomes 254.
    const std::uint32_t tt = fade_table[a][s >> 24];
    std::uint32_t r = 0;
    for (int k = 0; k < 3; ++k)
        r |= ((channel(d, k) * tt / 256 + mul_table[a][channel(s, k)]) & 0xFF) << (8 * k);
    return r;
}

// A pre-multiplied pixel: each colour channel at most 255 - T.
std::uint32_t premultiplied(std::mt19937& gen)
{
    // The bound keeps over from overflowing a channel: at most 255 - T from the source plus at
    // most T from the target, rounding included. T = 255 leaves black as the only colour.
    const std::uint32_t t = gen() & 0xFF;
    std::uint32_t p = t << 24;
    for (int k = 0; k < 3; ++k)
        p |= (t == 255 ? 0 : gen() % (256 - t)) << (8 * k);
    return p;
}

// Every row operation set this build and processor offer.
struct variant {
    const char* name;
    const row_op_table* ops;
    bool simd;
};
std::vector<variant> all_variants()
{
    // The plain set comes first and is always present. simd_row_ops gives null for a width that
    // cannot be used, and that width is then left out, so the tests run with fewer variants
    // instead of failing.
    std::vector<variant> v = {{"plain", &select_row_ops(false), false}};
    if (const row_op_table* t = simd_row_ops(simd_width::sse2))
        v.push_back({"sse2", t, true});
    if (const row_op_table* t = simd_row_ops(simd_width::avx2))
        v.push_back({"avx2", t, true});
    return v;
}

TEST(BlendTables, KnownEntries)
{
    // Entries are a * v / 256, not / 255, so full opacity still loses a little: 255 * 255 / 256 is
    // just over 254 and is stored as 254.
    EXPECT_EQ(mul_table[255][255], 254);
    EXPECT_EQ(mul_table[128][200], 100);
    EXPECT_EQ(mul_table[0][255], 0);
    for (int t = 0; t < 256; ++t)
        EXPECT_EQ(fade_table[0][t], 255) << "t=" << t;
    EXPECT_EQ(fade_table[255][0], 0);  // trunc(255/256)
    EXPECT_EQ(fade_table[255][255], 255);
    EXPECT_EQ(fade_table[128][0], 127);
}

TEST(BlendTables, MatchTheirFloatingPointDefinitions)
{
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            // a / 256 and the products and sums below are exact in a float, since none needs more
            // than 16 bits, so rounding cannot push a value across an integer before it is
            // truncated.
            const float f = float(a) / 256.0f;
            ASSERT_EQ(fade_table[a][v], int(std::trunc(float(v) * f + (1.0f - f) * 255.0f))) << a << "," << v;
            ASSERT_EQ(mul_table[a][v], int(std::floor(double(a) * v / 256.0))) << a << "," << v;
        }
}

TEST(SetOpacity, ScalesClampsAndCopiesTableRows)
{
    // a is opacity * 256 cut to an integer and held to 0..255: 0.999 gives 255.7, so 255, while
    // 0.003 gives 0.77, so 0. NaN must end as 0; converting it straight to an integer would be
    // undefined.
    const struct {
        float opacity;
        int a;
    } cases[] = {{0.5f, 128}, {1.0f, 255}, {2.0f, 255}, {0.999f, 255}, {0.25f, 64},
                 {0.0f, 0},   {-1.0f, 0},  {NAN, 0},    {0.003f, 0},   {0.004f, 1}};
    for (const auto& c : cases) {
        set_opacity(c.opacity);
        EXPECT_EQ(opacity.a, c.a) << c.opacity;
        EXPECT_EQ(opacity.mul_row, mul_table[c.a]) << c.opacity;
        EXPECT_EQ(opacity.fade_row, fade_table[c.a]) << c.opacity;
        for (std::uint16_t w : opacity.a_words)
            EXPECT_EQ(w, c.a) << c.opacity;
    }
}

// Single pixels through both variants: the values the routines are known by.
TEST(RowOps, KnownPixels)
{
    struct op_case {
        const char* name;
        int op;  // 0 over, 2 add, 3 sub
        std::uint32_t dst, src, plain, simd;
    };
    const op_case cases[] = {
        {"add saturates red and green", 2, 0x00808080, 0x00FF8000, 0x00FFFF80, 0x00FFFF80},
        {"sub clamps to black", 3, 0x00080808, 0x00101010, 0x00000000, 0x00000000},
        {"add of black keeps", 2, 0x00123456, 0x00000000, 0x00123456, 0x00123456},
        {"sub per channel", 3, 0x00FF1080, 0x00012080, 0x00FE0000, 0x00FE0000},
        {"over opaque copies", 0, 0x00FFFFFF, 0x00123456, 0x00123456, 0x00123456},
        {"over transparent black", 0, 0x00FF8000, 0xFF000000, 0x00FE7F00, 0x00FE7F00},
        // 255 * 128 / 256 = 127.5: plain rounds blue to even (128), SIMD truncates.
        {"over half transparent on white", 0, 0x00FFFFFF, 0x80102030, 0x008F9FB0, 0x008F9FAF},
        {"over rounds blue up past a half", 0, 0x00000001, 0xC0000000, 0x00000001, 0x00000000},
    };
    for (const variant& v : all_variants()) {
        const row_op_table& ops = *v.ops;
        const bool simd = v.simd;
        for (const auto& c : cases) {
            std::uint32_t d = c.dst;
            const std::uint32_t s = c.src;
            (c.op == 0 ? ops.row_over : c.op == 2 ? ops.row_add : ops.row_sub)(&d, &s, 1);
            EXPECT_EQ(d & kColour, simd ? c.simd : c.plain) << c.name << " " << v.name;
            // Over clears the top byte in both forms, unlike add and sub, whose top bytes the next
            // test covers.
            if (c.op == 0) {
                EXPECT_EQ(d >> 24, 0u) << c.name << " " << v.name;
            }
        }
    }
}

TEST(RowOps, TopBytesFollowEachVariantsRule)
{
    // Top bytes 0x81 and 0x90 tell the four rules apart: OR gives 0x91, AND gives 0x80, the sum
    // 0x111 saturates to 0xFF and the difference stops at 0x00.
    const std::uint32_t d = 0x81000000u | 0x00101010u, s = 0x90000000u | 0x00010101u;
    const struct {
        bool simd;
        int op;
        std::uint32_t top;
    } cases[] = {
        {false, 2, 0x91}, {false, 3, 0x80},  // OR / AND
        {true, 2, 0xFF},  {true, 3, 0x00},   // saturating sum / difference
    };
    for (const variant& v : all_variants())
        for (const auto& c : cases) {
            if (c.simd != v.simd)
                continue;
            std::uint32_t out = d;
            (c.op == 2 ? v.ops->row_add : v.ops->row_sub)(&out, &s, 1);
            EXPECT_EQ(out >> 24, c.top) << v.name << " op " << c.op;
        }
}

// Every operation against its per-channel model on random pixels, including
// sources that are not pre-multiplied.
TEST(RowOps, MatchPerChannelModels)
{
    std::mt19937 gen(1234);
    // 4096 + 3, so loops working on 2, 4 or 8 pixels at a time also have leftovers to finish.
    constexpr int n = 4099;
    std::vector<std::uint32_t> dst(n), src(n), table(256);
    std::vector<std::uint8_t> idx(n);
    for (auto& v : dst) v = gen();
    for (auto& v : src) v = gen();
    for (auto& v : table) v = gen();
    for (auto& v : idx) v = std::uint8_t(gen());
    for (const variant& v : all_variants()) {
        const row_op_table& ops = *v.ops;
        const bool simd = v.simd;
        auto check = [&](const char* name, auto run, auto model) {
            // Each run starts from a fresh copy because the operations work in place, while the
            // models read the untouched dst.
            std::vector<std::uint32_t> out = dst;
            run(out.data());
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(out[i] & kColour, model(i)) << name << " " << v.name << " pixel " << i;
        };
        check("add", [&](std::uint32_t* o) { ops.row_add(o, src.data(), n); },
              [&](int i) { return model_add(dst[i], src[i]); });
        check("sub", [&](std::uint32_t* o) { ops.row_sub(o, src.data(), n); },
              [&](int i) { return model_sub(dst[i], src[i]); });
        check("add_lut", [&](std::uint32_t* o) { ops.row_add_lut(o, idx.data(), table.data(), n); },
              [&](int i) { return model_add(dst[i], table[idx[i]]); });
        check("sub_lut", [&](std::uint32_t* o) { ops.row_sub_lut(o, idx.data(), table.data(), n); },
              [&](int i) { return model_sub(dst[i], table[idx[i]]); });
        check("copy_lut", [&](std::uint32_t* o) { ops.row_copy_lut(o, idx.data(), table.data(), n); },
              [&](int i) { return table[idx[i]] & kColour; });
        // Random sources overflow channels here, so this also pins down where the excess goes:
        // dropped per channel in SIMD, carried upwards in plain.
        check("over", [&](std::uint32_t* o) { ops.row_over(o, src.data(), n); },
              [&](int i) { return simd ? model_over_truncating(dst[i], src[i]) : model_over_rounding(dst[i], src[i]); });
        for (float op : {0.0f, 0.3f, 0.5f, 0.99f}) {
            // Set before both the run and the model: the row loop reads the global opacity and the
            // model needs the same a. The values give a = 0, 76, 128 and 253.
            set_opacity(op);
            const int a = opacity.a;
            check("over_alpha", [&](std::uint32_t* o) { ops.row_over_alpha(o, src.data(), n); },
                  [&](int i) { return model_over_alpha(dst[i], src[i], a); });
        }
    }
}

// Every pair of byte values in every channel, in both pixels of a plain
// 64-bit pair and the odd last pixel, with the other channels set so that
// carries and borrows would spill into them if they were not contained.
TEST(RowOps, EveryByteValuePairInEveryChannel)
{
    for (const variant& v : all_variants()) {
        std::vector<std::uint32_t> dst(256), src(256);
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 256; ++a) {
                const int shift = 8 * k;
                // The other target channels hold 0xFF and the other source channels 0x80. In a
                // subtraction they must end at 0x7F; a borrow out of the tested channel would make
                // the one above it 0x7E.
                const std::uint32_t others_d = 0x00FFFFFFu & ~(0xFFu << shift);
                const std::uint32_t others_s = 0x00808080u & ~(0xFFu << shift);
                for (int b = 0; b < 256; ++b) {
                    dst[std::size_t(b)] = others_d | (std::uint32_t(a) << shift);
                    src[std::size_t(b)] = others_s | (std::uint32_t(b) << shift);
                }
                for (int op = 0; op < 2; ++op) {
                    std::vector<std::uint32_t> out = dst;
                    (op ? v.ops->row_sub : v.ops->row_add)(out.data(), src.data(), 255);  // odd count: a lone last pixel
                    for (int b = 0; b < 255; ++b) {
                        const std::uint32_t want = op ? model_sub(dst[std::size_t(b)], src[std::size_t(b)])
                                                      : model_add(dst[std::size_t(b)], src[std::size_t(b)]);
                        ASSERT_EQ(out[std::size_t(b)] & kColour, want)
                            << v.name << (op ? " sub" : " add") << " channel " << k << " " << a << " and " << b;
                    }
                    // Pixel 255 lies just past the 255 pixels passed in, so it has to keep its
                    // whole word.
                    ASSERT_EQ(out[255], dst[255]) << v.name << " wrote past the count";
                }
            }
    }
}

// Rows of every length 0..67 at every destination alignment (within 32
// bytes) and source alignment, framed by guards: the SIMD head, body and
// tail must match the plain pixels and stay inside the row.
void compare_with_plain(const variant& simd_set)
{
    std::mt19937 gen(99);
    const row_op_table& plain = select_row_ops(false);
    const row_op_table& simd = *simd_set.ops;
    // Eight words are 32 bytes, so the guard itself does not shift the alignment and dalign alone
    // sets it. The furthest row ends at word 8 + 7 + 67 = 82 of 91, which leaves nine guard words
    // behind it.
    constexpr int guard = 8;
    constexpr int span_words = 67 + 2 * guard + 8;
    std::vector<std::uint32_t> table(256);
    for (auto& w : table) w = gen();
    set_opacity(0.62f);
    for (int len = 0; len <= 67; ++len)
        for (int dalign = 0; dalign < 8; ++dalign)
            for (int salign = 0; salign < 4; ++salign) {
                alignas(32) std::uint32_t base_plain[span_words], base_simd[span_words];
                // Four spare entries let the source start at offsets 0 to 3 and still hold len
                // pixels. At len 0 the whole target must remain guards.
                std::vector<std::uint32_t> src(len + 4), srcpm(len + 4), dst0(len);
                std::vector<std::uint8_t> idx(len + 4);
                for (auto& w : src) w = gen();
                for (auto& w : srcpm) w = premultiplied(gen);
                for (auto& w : idx) w = std::uint8_t(gen());
                for (auto& w : dst0) w = gen();
                const std::uint32_t* s = src.data() + salign;
                const std::uint32_t* spm = srcpm.data() + salign;
                const std::uint8_t* si = idx.data() + salign;

                auto run = [&](const char* name, auto call, std::uint32_t mask, bool blue_may_differ) {
                    std::fill(std::begin(base_plain), std::end(base_plain), guard_value);
                    std::fill(std::begin(base_simd), std::end(base_simd), guard_value);
                    std::uint32_t* dp = base_plain + guard + dalign;
                    std::uint32_t* ds = base_simd + guard + dalign;
                    std::copy(dst0.begin(), dst0.end(), dp);
                    std::copy(dst0.begin(), dst0.end(), ds);
                    call(plain, dp);
                    call(simd, ds);
                    const std::string where = std::string(simd_set.name) + " " + name + " len " +
                                              std::to_string(len) + " dst align " + std::to_string(dalign) +
                                              " src align " + std::to_string(salign);
                    for (int i = 0; i < len; ++i) {
                        if (blue_may_differ) {
                            // Plain rounds blue to nearest, SIMD truncates.
                            ASSERT_EQ(dp[i] & 0x00FFFF00u, ds[i] & 0x00FFFF00u) << where << " pixel " << i;
                            // Plain may be one higher but not lower: rounding to nearest gives the
                            // truncated value or one more. The pre-multiplied source keeps that
                            // extra one from carrying into green.
                            const int diff = int(dp[i] & 0xFF) - int(ds[i] & 0xFF);
                            ASSERT_TRUE(diff == 0 || diff == 1) << where << " pixel " << i;
                        } else {
                            ASSERT_EQ(dp[i] & mask, ds[i] & mask) << where << " pixel " << i;
                        }
                    }
                    for (std::uint32_t* p = base_simd; p < ds; ++p)
                        ASSERT_EQ(*p, guard_value) << where << " before the row";
                    for (std::uint32_t* p = ds + len; p < base_simd + span_words; ++p)
                        ASSERT_EQ(*p, guard_value) << where << " after the row";
                };
                // Masked to colour because the two sets treat the top byte differently; copy_lut
                // and over_alpha below must match in the whole word.
                run("add", [&](const row_op_table& o, std::uint32_t* d) { o.row_add(d, s, len); }, kColour, false);
                run("sub", [&](const row_op_table& o, std::uint32_t* d) { o.row_sub(d, s, len); }, kColour, false);
                run("add_lut", [&](const row_op_table& o, std::uint32_t* d) { o.row_add_lut(d, si, table.data(), len); },
                    kColour, false);
                run("sub_lut", [&](const row_op_table& o, std::uint32_t* d) { o.row_sub_lut(d, si, table.data(), len); },
                    kColour, false);
                run("copy_lut",
                    [&](const row_op_table& o, std::uint32_t* d) { o.row_copy_lut(d, si, table.data(), len); },
                    0xFFFFFFFFu, false);
                run("over_alpha", [&](const row_op_table& o, std::uint32_t* d) { o.row_over_alpha(d, s, len); },
                    0xFFFFFFFFu, false);
                // The one call that needs the pre-multiplied source: an overflowing blue would
                // carry into green in the plain form and not in SIMD.
                run("over", [&](const row_op_table& o, std::uint32_t* d) { o.row_over(d, spm, len); }, kColour, true);
            }
}

TEST(RowOps, SimdMatchesPlainAtEveryLengthAndAlignment)
{
    // On a machine without SIMD the loop compares nothing and the test passes.
    for (const variant& v : all_variants())
        if (v.simd)
            compare_with_plain(v);
}

TEST(RowOps, InitChoosesTheVariantTable)
{
    // Entries are compared, not pixels: the global row_ops has to hold the functions of the chosen
    // set. The plain choice comes last and so stays in force for later tests.
    init_blend_tables(true);
    EXPECT_EQ(row_ops.row_add, select_row_ops(true).row_add);
    EXPECT_EQ(row_ops.row_sub_lut, select_row_ops(true).row_sub_lut);
    EXPECT_EQ(row_ops.row_copy_lut, select_row_ops(true).row_copy_lut);
    init_blend_tables(false);
    EXPECT_EQ(row_ops.row_over, select_row_ops(false).row_over);
    EXPECT_EQ(row_ops.row_over_alpha, select_row_ops(false).row_over_alpha);
}

// Source pixel (x, y) = 0x00010000 * y + x + 1: never the guard, never black.
void fill_coordinates(guarded_image& g)
{
    // Pixel (2, 1) is 0x00010003. The top byte is 0, fully opaque, so over copies it unchanged and
    // a target pixel names the source pixel it came from.
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            g.at(x, y) = 0x00010000u * std::uint32_t(y) + std::uint32_t(x) + 1;
}

TEST(Blits, ClipEveryEdge)
{
    const struct {
        int x, y;
        int dx0, dy0, w, h;  // expected destination rectangle
        int sx0, sy0;        // its source origin
    } cases[] = {
        {-5, -5, 0, 0, 5, 5, 5, 5},    // the lower-right quarter at the top-left corner
        {0, 0, 0, 0, 10, 10, 0, 0},
        {15, 3, 15, 3, 5, 10, 0, 0},   // cut by the right edge
        {2, 9, 2, 9, 10, 3, 0, 0},     // cut by the bottom
        {-9, 0, 0, 0, 1, 10, 9, 0},
        {20, 0, 0, 0, 0, 0, 0, 0},     // fully outside: nothing
        {-10, 0, 0, 0, 0, 0, 0, 0},
        {0, 12, 0, 0, 0, 0, 0, 0},
    };
    // Kind 0 is add, 1 plain over, 2 over with SIMD requested. On a black target all three leave
    // exactly the source colour, so one table of expectations serves them.
    for (int kind = 0; kind < 3; ++kind)
        for (const auto& c : cases) {
            guarded_image dst(20, 12), src(10, 10);
            dst.fill(0);
            fill_coordinates(src);
            init_blend_tables(kind == 2);
            (kind == 0 ? blit_add : blit_over)(dst.view, src.view, c.x, c.y);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 20; ++x) {
                    // A target pixel maps back by its distance from the rectangle's origin: for
                    // the blit at (-5, -5), target (0, 0) shows source (5, 5).
                    const bool inside = x >= c.dx0 && x < c.dx0 + c.w && y >= c.dy0 && y < c.dy0 + c.h;
                    const std::uint32_t want = inside ? src.at(x - c.dx0 + c.sx0, y - c.dy0 + c.sy0) : 0;
                    ASSERT_EQ(dst.at(x, y) & kColour, want) << "kind " << kind << " at " << c.x << "," << c.y
                                                            << " pixel " << x << "," << y;
                }
            EXPECT_TRUE(dst.guards_intact());
        }
    init_blend_tables(false);
}

TEST(Blits, SubAndPaletteForms)
{
    for (bool simd : {false, true}) {
        init_blend_tables(simd);
        guarded_image dst(6, 4);
        dst.fill(0x00808080);
        guarded_image src(3, 2);
        src.fill(0x00102030);
        blit_sub(dst.view, src.view, 4, 3);  // only (4,3) and (5,3)
        std::vector<std::uint8_t> idx = {0, 1, 2, 1, 0, 2};
        image8 pal(3, 2, idx.data());
        pal.palette[0] = 0x00000000;
        pal.palette[1] = 0x00900000;
        pal.palette[2] = 0x00000001;
        // With column 0 cut off, the top row adds colours 1 and 2: red 0x80 + 0x90 saturates to
        // 0xFF, and in the next pixel blue becomes 0x81.
        blit_add_palette(dst.view, pal, -1, 0);  // columns 1, 2 of the source
        // Meets the first blit at (4, 3), where 0x00706050 less colour 2 gives 0x0070604F. At (3,
        // 2) red 0x80 - 0x90 stops at 0.
        blit_sub_palette(dst.view, pal, 2, 2);
        const std::uint32_t want[4][6] = {
            {0x00FF8080, 0x00808081, 0x00808080, 0x00808080, 0x00808080, 0x00808080},
            {0x00808080, 0x00808081, 0x00808080, 0x00808080, 0x00808080, 0x00808080},
            {0x00808080, 0x00808080, 0x00808080, 0x00008080, 0x0080807F, 0x00808080},
            {0x00808080, 0x00808080, 0x00008080, 0x00808080, 0x0070604F, 0x00706050},
        };
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(dst.at(x, y) & kColour, want[y][x]) << (simd ? "simd" : "plain") << " " << x << "," << y;
        EXPECT_TRUE(dst.guards_intact());
    }
    init_blend_tables(false);
}

TEST(Blits, ContiguousImagesGoThroughInOneCallWithTheSamePixels)
{
    std::mt19937 gen(5);
    std::vector<std::uint32_t> a(8 * 5), b(8 * 5), s(8 * 5);
    for (auto& v : a) v = gen();
    for (auto& v : s) v = gen();
    b = a;
    image32 packed_dst(8, 5, a.data()), packed_src(8, 5, s.data());
    blit_add(packed_dst, packed_src, 0, 0);
    // The same pixels through per-row calls: a one-row source each time.
    image32 rows_dst(8, 5, b.data());
    for (int y = 0; y < 5; ++y) {
        image32 row(8, 1, s.data() + 8 * y);
        blit_add(rows_dst, row, 0, y);
    }
    EXPECT_EQ(a, b);
}

TEST(ScaledBlits, UnitScaleShowsThePreviousColumnAndRow)
{
    guarded_image dst(16, 8), src(16, 8);
    fill_coordinates(src);
    dst.fill(0);
    // The expected shift comes from a 16.16 step one below a whole pixel, 65535: x = 1 reads 65535
    // >> 16 = 0 and x = 2 reads 131070 >> 16 = 1.
    blit_scaled_copy(dst.view, src.view, 8.0f, 4.0f, 1.0f, 1.0f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(dst.at(x, y), src.at(std::max(0, x - 1), std::max(0, y - 1))) << x << "," << y;
    EXPECT_TRUE(dst.guards_intact());
}

TEST(ScaledBlits, CoverAndSampleTheScaledRectangle)
{
    // A 4x2 source doubled about (10, 5): columns 6..13, rows 3..6, each
    // source pixel over about two destination pixels.
    guarded_image dst(20, 10), src(4, 2);
    fill_coordinates(src);
    dst.fill(0);
    blit_scaled_copy(dst.view, src.view, 10.0f, 5.0f, 2.0f, 2.0f);
    // du = 32767: u = 0, 32767, 65534, 98301, ... -> columns 0,0,0,1,1,2,2,3
    const int col[8] = {0, 0, 0, 1, 1, 2, 2, 3};
    const int row[4] = {0, 0, 0, 1};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 6 && x < 14 && y >= 3 && y < 7;
            ASSERT_EQ(dst.at(x, y), inside ? src.at(col[x - 6], row[y - 3]) : 0u) << x << "," << y;
        }
    EXPECT_TRUE(dst.guards_intact());
}

TEST(ScaledBlits, OutsideOrDegenerateDrawsNothing)
{
    // The first four cases miss the target, one on each side; the others have a zero, negative or
    // infinite scale or a NaN centre.
    const struct {
        float cx, cy, sx, sy;
    } cases[] = {
        {-100, 5, 1, 1}, {200, 5, 1, 1}, {10, -50, 2, 2}, {10, 90, 2, 2},
        {10, 5, 0, 1},   {10, 5, -1, 1}, {NAN, 5, 1, 1},  {10, 5, INFINITY, 1},
    };
    for (const auto& c : cases) {
        guarded_image dst(20, 10), src(8, 8);
        fill_coordinates(src);
        dst.fill(0x00121212);
        // Both blits go over the same background. Source pixels are neither black nor equal to it,
        // so a single drawn pixel would show.
        blit_scaled_add(dst.view, src.view, c.cx, c.cy, c.sx, c.sy);
        blit_scaled_copy(dst.view, src.view, c.cx, c.cy, c.sx, c.sy);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(dst.at(x, y), 0x00121212u) << c.cx << "," << c.cy << " " << c.sx;
    }
}

// Random centres and scales: every sample must come from inside the source
// (its guards never show up) and no write may leave the destination.
TEST(ScaledBlits, NeverSampleOrWriteOutside)
{
    std::mt19937 gen(77);
    std::uniform_real_distribution<float> pos(-40.0f, 80.0f), scale(0.05f, 9.0f);
    for (int n = 0; n < 3000; ++n) {
        const int sw = 1 + int(gen() % 13), sh = 1 + int(gen() % 9);
        guarded_image dst(37, 23), src(sw, sh);
        fill_coordinates(src);
        dst.fill(0);
        const float cx = pos(gen), cy = pos(gen), sx = scale(gen), sy = scale(gen);
        blit_scaled_copy(dst.view, src.view, cx, cy, sx, sy);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_NE(dst.at(x, y), guard_value) << cx << "," << cy << " scale " << sx << "," << sy;
        ASSERT_TRUE(dst.guards_intact()) << cx << "," << cy << " scale " << sx << "," << sy;
    }
}

struct scaled_case {
    int sw, sh, dw, dh;
    float cx, cy, sx, sy;
};

std::ostream& operator<<(std::ostream& o, const scaled_case& c)
{
    // Nine significant digits identify a float exactly, so a failing case can be typed back in,
    // even one a single step from another.
    return o << std::setprecision(9) << c.sw << "x" << c.sh << " at " << c.cx << "," << c.cy << " scale " << c.sx
             << "," << c.sy;
}

// Copy and add, plain and SIMD: no guard pixel of the source may show, no
// write may leave the destination, and both loops give the same pixels.
void expect_samples_inside(const scaled_case& c)
{
    using blit = void (*)(image32&, const image32&, float, float, float, float);
    for (const blit b : {blit(&blit_scaled_copy), blit(&blit_scaled_add)}) {
        std::vector<std::uint32_t> first;
        for (const bool simd : {false, true}) {
            // Selects the global scaled loops, so it must come before the blit. Plain runs first
            // and leaves its pixels in first for the SIMD pass to match.
            select_scaled_rows(simd);
            guarded_image dst(c.dw, c.dh), src(c.sw, c.sh);
            fill_coordinates(src);
            dst.fill(0);
            b(dst.view, src.view, c.cx, c.cy, c.sx, c.sy);
            std::vector<std::uint32_t> pixels;
            for (int y = 0; y < c.dh; ++y)
                for (int x = 0; x < c.dw; ++x) {
                    // Works for add as well as copy because the target starts at 0, so the sum is
                    // the source colour itself. The mask drops the top byte, on which the add
                    // loops need not agree.
                    ASSERT_NE(dst.at(x, y) & kColour, guard_value & kColour)
                        << c << " at " << x << "," << y << (simd ? " simd" : " plain");
                    pixels.push_back(dst.at(x, y) & kColour);
                }
            ASSERT_TRUE(dst.guards_intact()) << c;
            if (simd) {
                ASSERT_EQ(pixels, first) << c;
            }
            first = pixels;
        }
    }
    select_scaled_rows(false);
}

TEST(ScaledBlits, NeverSampleOutsideNearHalfPixelCentresAndScalesJustUnderOne)
{
    // Rounding the start up used to land exactly on the source's width or
    // height when the span is one pixel or 65536 / scale lies just above an
    // integer.
    const scaled_case found[] = {
        {1, 1, 24, 24, 10.500001f, 10, 1, 1},
        {64, 64, 64, 256, 11.0000057f, 227.657242f, 0.99999994f, 0.99999994f},
    };
    for (const scaled_case& c : found)
        expect_samples_inside(c);

    std::mt19937 gen(19);
    for (int n = 0; n < 4000; ++n) {
        scaled_case c{1 + int(gen() % 64), 1 + int(gen() % 64), 1 + int(gen() % 80), 1 + int(gen() % 80), 0, 0, 1, 1};
        // Centres a few float steps from a half or whole pixel, scales a few
        // steps under (or at) 1 or another simple value.
        auto near = [&](float base) {
            // Each of up to 199 steps goes either way, so v wanders around base and can end on
            // either side of it or on it.
            float v = base;
            for (int k = int(gen() % 200); k > 0; --k)
                v = std::nextafter(v, gen() % 2 ? INFINITY : -INFINITY);
            return v;
        };
        const float bases[] = {1.0f, 0.5f, 2.0f, 0.25f, 1.0f / 3};
        c.cx = near(float(int(gen() % 90) - 5) + (gen() % 2 ? 0.5f : 0.0f));
        c.cy = near(float(int(gen() % 90) - 5) + (gen() % 2 ? 0.5f : 0.0f));
        c.sx = near(bases[gen() % 5]);
        c.sy = gen() % 2 ? c.sx : near(bases[gen() % 5]);
        expect_samples_inside(c);
        // A failed assertion in the helper returns just from the helper, so this check is what
        // ends the loop at the first bad case.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(ScaledRows, SimdMatchesPlainAtEveryLengthAndAlignment)
{
    std::mt19937 gen(3);
    const scaled_row_table& plain = scaled_rows_variant(false);
    const scaled_row_table& simd = scaled_rows_variant(true);
    const scaled_row ops_plain[] = {plain.add, plain.sub, plain.copy};
    const scaled_row ops_simd[] = {simd.add, simd.sub, simd.copy};
    // Source pixels past the last sample hold the guard value, so a lane
    // taken from beyond the samples shows in the output.
    std::vector<std::uint32_t> src(400, guard_value);
    for (int len = 0; len <= 67; ++len)
        for (int dalign = 0; dalign < 4; ++dalign)
            for (std::uint32_t du : {65535u, 30000u, 131071u, 0u, 65536u, 65537u, 43690u, 8192u}) {
                // The start lies within source pixel 0. A step of 0 repeats one pixel, 65536 moves
                // by exactly one, and 65535 and 65537 drift slowly away from that.
                const std::uint32_t u0 = gen() % 65536;
                // Index of the last pixel sampled, in 16.16 fixed point. The largest is (65535 +
                // 66 * 131071) >> 16 = 132, well within the 400 entries; an empty row gives -1, so
                // nothing is filled.
                const int last = len > 0 ? int((u0 + std::uint64_t(len - 1) * du) >> 16) : -1;
                std::fill(src.begin(), src.end(), guard_value);
                for (int k = 0; k <= last; ++k)
                    src[std::size_t(k)] = gen() & 0x00FFFFFFu;
                alignas(16) std::uint32_t bp[80], bs[80];
                std::fill(std::begin(bp), std::end(bp), guard_value);
                std::fill(std::begin(bs), std::end(bs), guard_value);
                for (int i = 0; i < len; ++i)
                    bp[4 + dalign + i] = bs[4 + dalign + i] = gen();
                for (int op = 0; op < 3; ++op) {
                    std::uint32_t cp[80], cs[80];
                    std::copy(std::begin(bp), std::end(bp), cp);
                    std::copy(std::begin(bs), std::end(bs), cs);
                    ops_plain[op](cp + 4 + dalign, src.data(), u0, du, len);
                    ops_simd[op](cs + 4 + dalign, src.data(), u0, du, len);
                    // The copy keeps whole words; add and sub agree on colour.
                    const std::uint32_t mask = op == 2 ? 0xFFFFFFFFu : kColour;
                    for (int i = 0; i < 80; ++i) {
                        const bool in_row = i >= 4 + dalign && i < 4 + dalign + len;
                        if (in_row)
                            ASSERT_EQ(cp[i] & mask, cs[i] & mask)
                                << "op " << op << " len " << len << " align " << dalign << " du " << du << " i " << i;
                        else
                            ASSERT_EQ(cs[i], guard_value) << "op " << op << " len " << len << " align " << dalign;
                    }
                    // Checks the last pixel against the model, not the plain loop, so a mistake
                    // common to both loops shows too. It reads the old target from bp, as cs is
                    // already overwritten.
                    if (len > 0) {
                        const std::uint32_t u = u0 + std::uint32_t(len - 1) * du;
                        const std::uint32_t d = bp[4 + dalign + len - 1];
                        const std::uint32_t s = src[u >> 16];
                        const std::uint32_t want = op == 2 ? s : op == 1 ? model_sub(d, s) : model_add(d, s);
                        ASSERT_EQ(cs[4 + dalign + len - 1] & mask, want) << "op " << op << " len " << len;
                    }
                }
            }
}

TEST(ScaledRows, CopyWithWrappingStepMatchesPlain)
{
    // u passes 2^32 inside the row: the SIMD copy must wrap exactly as the
    // plain loop does rather than read past its source.
    std::vector<std::uint32_t> src(65536);
    // 65536 pixels cover each index that u >> 16 can give. The odd multiplier makes their values
    // all different, so a pixel taken from the wrong place cannot match by chance.
    for (std::size_t k = 0; k < src.size(); ++k)
        src[k] = std::uint32_t(k * 2654435761u);
    // After 20 steps u is 0xFFFF0000, source pixel 65535. Step 21 adds 40000 and stays there; step
    // 22 passes 2^32 and u becomes 14464, back at pixel 0.
    const std::uint32_t u0 = 0xFFFF0000u - 20u * 40000u;
    std::vector<std::uint32_t> a(64, 0), b(64, 0);
    scaled_rows_variant(false).copy(a.data(), src.data(), u0, 40000u, 64);
    scaled_rows_variant(true).copy(b.data(), src.data(), u0, 40000u, 64);
    EXPECT_EQ(a, b);
}

TEST(ScaledRows, SelectionSwitchesEveryLoop)
{
    // The table entries themselves are compared, which needs no drawing. Ending on false leaves
    // the plain loops active for later tests.
    select_scaled_rows(true);
    EXPECT_EQ(scaled_rows.add, scaled_rows_variant(true).add);
    EXPECT_EQ(scaled_rows.sub, scaled_rows_variant(true).sub);
    EXPECT_EQ(scaled_rows.copy, scaled_rows_variant(true).copy);
    select_scaled_rows(false);
    EXPECT_EQ(scaled_rows.add, scaled_rows_variant(false).add);
    EXPECT_EQ(scaled_rows.copy, scaled_rows_variant(false).copy);
}

}  // namespace
}  // namespace tarlo
