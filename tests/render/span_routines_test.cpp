/*
 * Runs the span routines on small buffers and compares the pixels with worked values, with a
 * simple per-channel model, or with the other variant of the same routine. Tests of fixed values
 * loop over the variants list, while tests that need both twins skip themselves on a build without
 * SSE2. The two pair tables serve twice: the twin comparisons walk them, and the batch test
 * collects its routines from them, then looks up each batch form by the routine's pointer and
 * expects an identical canvas. Random input comes from seeded generators, so a failure repeats on
 * the next run.
 */
#include "render/span_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "render/render_engine.h"

namespace tarlo {
namespace {

// Blends are compared on the three colour channels alone: model() leaves the top byte zero, so a
// pixel has to be masked before it can equal a modelled value.
constexpr uint32_t colour_mask = 0x00FFFFFF;

// The variants a build has: without SSE2 only the plain routines exist, and
// the comparisons of twins are skipped.
const std::vector<bool> variants = TARLO_HAVE_SSE2 ? std::vector<bool>{false, true} : std::vector<bool>{false};
// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// ahead of any use of the simd pointers.
#define SKIP_WITHOUT_TWINS() \
    if (!TARLO_HAVE_SSE2)    \
    GTEST_SKIP() << "this build has no SIMD twins"

// The simd pointer comes from TARLO_SSE2_CELL, and the batch test drops null pointers, so check it
// or skip before calling through it.
struct flat_pair {
    const char* name;
    flat_span_routine plain;
    flat_span_routine simd;
};

// Position matters: flat_case::pair and the switch in model() both use the index here. Reordering
// the rows would test one blend against the values of another.
const flat_pair flat_pairs[] = {
    {"add", &plain::span_add, TARLO_SSE2_CELL(&simd::span_add)},
    {"sub", &plain::span_sub, TARLO_SSE2_CELL(&simd::span_sub)},
    {"average", &plain::span_average, TARLO_SSE2_CELL(&simd::span_average)},
    {"half_add", &plain::span_half_add, TARLO_SSE2_CELL(&simd::span_half_add)},
};

struct flat_case {
    int pair;  // index into flat_pairs
    uint32_t target, colour, expected;
};

TEST(FlatSpans, ValuesOfEachBlendInBothVariants)
{
    // Subtracting 0x104020 from 0x803010 gives 0x80 - 0x10 = 0x70 in the top channel, while 0x30 -
    // 0x40 and 0x10 - 0x20 fall below zero and stop at 0. Average halves both sides before adding,
    // so white with white loses its low bits: 0x7F + 0x7F = 0xFE. Half_add halves the target
    // alone.
    const flat_case cases[] = {
        {0, 0x00123456, 0x00FFFFFF, 0x00FFFFFF},  // add white: white
        {0, 0x00102030, 0x00F0F0F0, 0x00FFFFFF},  // saturates per channel
        {0, 0x00010203, 0x00101010, 0x00111213},
        {1, 0x00123456, 0x00FFFFFF, 0x00000000},  // subtract white: black
        {1, 0x00803010, 0x00104020, 0x00700000},  // clamps per channel
        {2, 0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE},  // each half 0x7F
        {2, 0x00000000, 0x00FE0002, 0x007F0001},
        {3, 0x00FFFFFF, 0x00808080, 0x00FFFFFF},  // 0x7F + 0x80
        {3, 0x00000000, 0x00808080, 0x00808080},
        {3, 0x00FF0000, 0x00900000, 0x00FF0000},  // 0x7F + 0x90 saturates
    };
    for (const flat_case& c : cases) {
        for (bool use_simd : variants) {
            const flat_pair& p = flat_pairs[c.pair];
            // Nine pixels fill two SSE2 registers of four and leave one over, so a SIMD routine's
            // remainder is checked as well as its main loop.
            std::vector<uint32_t> row(9, c.target);
            (use_simd ? p.simd : p.plain)(row.data(), c.colour, 9);
            for (uint32_t px : row)
                EXPECT_EQ(px & colour_mask, c.expected)
                    << p.name << (use_simd ? " simd" : " plain") << " onto " << std::hex << c.target;
        }
    }
}

TEST(FlatSpans, FillStoresTheColourAndOnlyCountPixels)
{
    std::vector<uint32_t> row(10, 0xDEADBEEF);
    // The run starts at index 1 and covers eight pixels, which leaves row[0] and row[9] as guards.
    // No mask is applied, so the fill has to store all 32 bits of the colour.
    span_fill(row.data() + 1, 0x00ABCDEF, 8);
    EXPECT_EQ(row[0], 0xDEADBEEFu);
    EXPECT_EQ(row[9], 0xDEADBEEFu);
    for (int i = 1; i < 9; ++i) EXPECT_EQ(row[size_t(i)], 0x00ABCDEFu);
}

// Independent per-channel model of each blend.
uint32_t model(int pair, uint32_t d, uint32_t s)
{
    uint32_t out = 0;
    // Stops below bit 24, so the top byte of the result stays zero whatever the inputs hold there.
    for (int shift = 0; shift < 24; shift += 8) {
        int dc = int((d >> shift) & 0xFF), sc = int((s >> shift) & 0xFF), r = 0;
        switch (pair) {
        case 0: r = std::min(255, dc + sc); break;
        case 1: r = std::max(0, dc - sc); break;
        // Halving before the sum keeps this within a byte: 255 and 255 give 127 + 127 = 254, so no
        // clamp is needed.
        case 2: r = (dc >> 1) + (sc >> 1); break;
        // The target is halved but the source is not, so the sum can pass 255: 255 and 200 give
        // 127 + 200 = 327, clamped to 255.
        default: r = std::min(255, (dc >> 1) + sc); break;
        }
        out |= uint32_t(r) << shift;
    }
    return out;
}

// Guard words around the run catch writes outside it; offsets move the start
// through every 16-byte alignment.
TEST(FlatSpans, VariantsMatchTheModelOverLengthsAndAlignments)
{
    SKIP_WITHOUT_TWINS();
    std::mt19937 rng(1234);
    for (int pair = 0; pair < 4; ++pair) {
        for (int length = 1; length <= 40; ++length) {
            for (int offset = 0; offset < 4; ++offset) {
                // The run starts at index 7 at most and is 40 long at most, so it ends by index 46
                // and the rest of the 72 words serve as guards.
                alignas(16) uint32_t base[64 + 8];
                for (uint32_t& px : base) px = rng();
                uint32_t colour = rng();
                uint32_t plain_row[72], simd_row[72];
                std::copy(std::begin(base), std::end(base), plain_row);
                std::copy(std::begin(base), std::end(base), simd_row);
                // The SIMD routine works on this array because its 16-byte alignment is known:
                // starting at 4 + offset puts the run 0, 4, 8 or 12 bytes past a boundary.
                alignas(16) uint32_t aligned[72];
                std::copy(std::begin(simd_row), std::end(simd_row), aligned);
                flat_pairs[pair].plain(plain_row + 4 + offset, colour, length);
                flat_pairs[pair].simd(aligned + 4 + offset, colour, length);
                for (int i = 0; i < 72; ++i) {
                    bool inside = i >= 4 + offset && i < 4 + offset + length;
                    // base keeps the pixels from before the call, so it supplies both the blend
                    // input for the model and the exact value that a guard word must still have.
                    uint32_t expected = inside ? model(pair, base[i], colour) : base[i];
                    SCOPED_TRACE(std::string(flat_pairs[pair].name) + " length " + std::to_string(length) +
                                 " offset " + std::to_string(offset) + " index " + std::to_string(i));
                    if (inside) {
                        ASSERT_EQ(plain_row[i] & colour_mask, expected);
                        ASSERT_EQ(aligned[i] & colour_mask, expected);
                    } else {
                        // Guards are compared unmasked, since a stray write could change the top
                        // byte alone.
                        ASSERT_EQ(plain_row[i], expected);
                        ASSERT_EQ(aligned[i], expected);
                    }
                }
            }
        }
    }
}

// A texture in the engine layout: 1024-byte rows, one spare row.
struct test_texture {
    // A row is 256 texels whatever the size, so size 8 allocates 9 * 256 = 2304. The unused
    // columns get random values too, which makes a read beyond the last column show up as a wrong
    // pixel.
    explicit test_texture(int size, uint32_t seed) : size(size), texels(size_t(size + 1) * 256)
    {
        std::mt19937 rng(seed);
        for (uint32_t& t : texels) t = rng();
    }
    uint32_t at(int x, int y) const { return texels[size_t(y) * 256 + size_t(x)]; }
    // The mask sits on the whole-number part of a 16.16 coordinate: size 8 gives 7 << 16 =
    // 0x70000. It works for powers of two, where size - 1 has all its low bits set.
    uint32_t mask() const { return uint32_t(size - 1) << 16; }

    int size;
    std::vector<uint32_t> texels;
};

TEST(TextureSpans, CopyWalksOneRowAndWrapsAtTheLastColumn)
{
    test_texture tex(8, 7);
    const struct {
        // Start 7 with 4 pixels reads columns 7, 0, 1, 2. Start 5 with 11 pixels reads 5 to 7 and
        // then 0 to 7, on the last row.
        int u_start_column, row, count;
    } cases[] = {{0, 0, 8}, {7, 3, 4}, {5, 7, 11}};
    for (const auto& c : cases) {
        std::vector<uint32_t> row(size_t(c.count));
        span_texture_copy(row.data(), tex.texels.data(), c.count, c.u_start_column << 16, c.row << 16,
                          0x10000, 0, tex.mask());
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(row[size_t(i)], tex.at((c.u_start_column + i) % 8, c.row))
                << "start " << c.u_start_column << " pixel " << i;
    }
}

TEST(TextureSpans, CoordinatesRepeatInBothDirectionsAndWrapModulo32Bits)
{
    test_texture tex(16, 9);
    uint32_t px = 0;
    // u = -1.0 and v = 17.0 address column 15, row 1.
    span_texture_copy(&px, tex.texels.data(), 1, -0x10000, 17 << 16, 0, 0, tex.mask());
    EXPECT_EQ(px, tex.at(15, 1));
    // Stepping past 2^31 keeps wrapping instead of saturating.
    uint32_t two[2];
    // The second pixel's u is 0x7FFF0000 + 0x10000 = 0x80000000. The columns are 0x7FFF & 15 = 15
    // and then 0x8000 & 15 = 0, so the sum has to wrap as an unsigned one does.
    span_texture_copy(two, tex.texels.data(), 2, 0x7FFF0000, 0, 0x10000, 0, tex.mask());
    EXPECT_EQ(two[0], tex.at(15, 0));
    EXPECT_EQ(two[1], tex.at(0, 0));
}

// The texture routine of a mode at the widest level this processor runs.
texture_span_routine widest_mode(int filter, int blending)
{
    // The first row that matches both keys decides, and resolve picks among its cells by the
    // processor's level. A pair absent from the table yields null.
    for (const auto& row : texture_mode_rows)
        if (row.filter == filter && row.blending == blending)
            return platform::resolve(row.routines.cells, platform::processor_simd_level()).routine;
    return nullptr;
}

struct texture_pair {
    const char* name;
    texture_span_routine plain;
    texture_span_routine simd;
    uint32_t compare_mask;  // the top byte differs by design for add/sub
};

// Copies and bilinear blends must agree in all 32 bits. The widest entries are picked by calls as
// the table is initialised, so they can repeat the pointer of a neighbouring row.
const texture_pair texture_pairs[] = {
    {"texture copy", &span_texture_copy, TARLO_SSE2_CELL(&simd::span_texture_copy), 0xFFFFFFFF},
    // The AVX2 form where this processor has it, else the SSE2 one again.
    {"widest texture copy", &span_texture_copy, select_texture_copy(true), 0xFFFFFFFF},
    {"texture add", &plain::span_texture_add, TARLO_SSE2_CELL(&simd::span_texture_add), colour_mask},
    // The AVX2 form where this processor has it, else the SSE2 one again.
    {"widest texture add", &plain::span_texture_add, TARLO_SSE2_CELL(widest_mode(filter_nearest, blend_add)),
     colour_mask},
    {"texture sub", &plain::span_texture_sub, TARLO_SSE2_CELL(&simd::span_texture_sub), colour_mask},
    {"bilinear copy", &plain::span_bilinear_copy, TARLO_SSE2_CELL(&simd::span_bilinear_copy), 0xFFFFFFFF},
    {"bilinear add", &plain::span_bilinear_add, TARLO_SSE2_CELL(&simd::span_bilinear_add), 0xFFFFFFFF},
    {"bilinear sub", &plain::span_bilinear_sub, TARLO_SSE2_CELL(&simd::span_bilinear_sub), 0xFFFFFFFF},
};

TEST(TextureSpans, VariantsGiveTheSamePixelsOnRandomSpans)
{
    SKIP_WITHOUT_TWINS();
    std::mt19937 rng(42);
    for (const texture_pair& p : texture_pairs) {
        // Size 1 makes the mask zero, so each coordinate lands on texel (0, 0); size 256 uses the
        // full width of a row.
        for (int size : {1, 8, 64, 256}) {
            test_texture tex(size, rng());
            for (int trial = 0; trial < 60; ++trial) {
                // The largest run is 45 pixels from index 5, so the word after it is index 50 and
                // still inside the 56-word arrays.
                int length = 1 + int(rng() % 45), offset = int(rng() % 4);
                // The start takes any 32-bit value, so negative coordinates and wrapping sums are
                // part of the ordinary input.
                int u = int(rng()), v = int(rng());
                // Steps run from -2 texels per pixel to just under 2, which covers walking
                // backwards, repeating texels and skipping them.
                int du = int(rng() % 0x40000) - 0x20000, dv = int(rng() % 0x40000) - 0x20000;
                uint32_t a[56], b[56];
                for (int i = 0; i < 56; ++i) a[i] = b[i] = rng();
                const uint32_t before_first = a[2 + offset - 1];
                const uint32_t after_last = a[2 + offset + length];
                p.plain(a + 2 + offset, tex.texels.data(), length, u, v, du, dv, tex.mask());
                p.simd(b + 2 + offset, tex.texels.data(), length, u, v, du, dv, tex.mask());
                // The whole array is compared, not just the run, so a twin that writes outside its
                // span differs here too.
                for (int i = 0; i < 56; ++i)
                    ASSERT_EQ(a[i] & p.compare_mask, b[i] & p.compare_mask)
                        << p.name << " size " << size << " trial " << trial << " index " << i;
                EXPECT_EQ(a[2 + offset - 1], before_first);
                EXPECT_EQ(a[2 + offset + length], after_last);
            }
        }
    }
}

// Random pieces on a small canvas, some on the same row and overlapping, so
// that a batch form out of order or skipping one shows.
std::vector<span_piece> random_pieces(std::mt19937& rng, std::vector<uint32_t>& canvas, int n)
{
    // The pieces hold pointers into canvas, so the caller must keep that vector's storage in place
    // while it uses them. Equal generators give equal pixels and equal pieces, which lets two
    // canvases be drawn separately and then compared.
    constexpr int width = 64, rows = 6;
    canvas.assign(size_t(width * rows), 0);
    for (uint32_t& px : canvas) px = rng();
    std::vector<span_piece> pieces;
    for (int i = 0; i < n; ++i) {
        // x is drawn after count so that the piece stays within its row: 40 pixels leave 0 to 24
        // as starts, and 24 + 40 = 64.
        const int count = 1 + int(rng() % 40), x = int(rng() % uint32_t(width - count + 1));
        pieces.push_back({canvas.data() + size_t(int(rng() % rows) * width + x), count, int(rng()), int(rng())});
    }
    return pieces;
}

TEST(BatchForms, EachRoutineOfTheModeTablesHasOneGivingItsPixelsPieceAfterPiece)
{
    // span_fill has no twin and so is missing from flat_pairs; it is added by hand to have its
    // batch form tested.
    std::vector<flat_span_routine> flats{&span_fill};
    for (const flat_pair& p : flat_pairs)
        for (flat_span_routine r : {p.plain, p.simd})
            if (r) flats.push_back(r);
    std::vector<texture_span_routine> textures;
    for (const texture_pair& p : texture_pairs)
        for (texture_span_routine r : {p.plain, p.simd})
            if (r) textures.push_back(r);
#if TARLO_HAVE_AVX2
    // Being compiled in is not enough: an AVX2 routine may run only where the processor reports
    // that level, or the test would die on an illegal instruction.
    if (platform::processor_simd_level() >= platform::simd_level::avx2)
        textures.insert(textures.end(), {&simd::span_texture_copy_avx2, &simd::span_texture_add_avx2});
#endif

    std::mt19937 rng(77);
    test_texture tex(64, 5);
    for (int n : {1, 3, 17}) {
        for (flat_span_routine r : flats) {
            const flat_pieces_routine batch = pieces_form(r);
            ASSERT_NE(batch, nullptr);
            const uint32_t colour = rng();
            std::vector<uint32_t> one, all;
            const uint32_t seed = rng();
            // Two generators from one seed: the first canvas is drawn piece by piece, the second
            // by the batch form, from the same starting pixels.
            std::mt19937 a(seed), b(seed);
            for (const span_piece& p : random_pieces(a, one, n)) r(p.target, colour, p.count);
            const std::vector<span_piece> pieces = random_pieces(b, all, n);
            batch(pieces.data(), n, colour);
            EXPECT_EQ(one, all) << n << " pieces";
        }
        for (texture_span_routine r : textures) {
            const texture_pieces_routine batch = pieces_form(r);
            ASSERT_NE(batch, nullptr);
            const int du = int(rng() % 0x40000) - 0x20000, dv = int(rng() % 0x40000) - 0x20000;
            std::vector<uint32_t> one, all;
            const uint32_t seed = rng();
            std::mt19937 a(seed), b(seed);
            for (const span_piece& p : random_pieces(a, one, n))
                r(p.target, tex.texels.data(), p.count, p.u, p.v, du, dv, tex.mask());
            const std::vector<span_piece> pieces = random_pieces(b, all, n);
            batch(pieces.data(), n, tex.texels.data(), du, dv, tex.mask());
            EXPECT_EQ(one, all) << n << " pieces";

            // The stepped form: steps of each piece's own.
            const stepped_pieces_routine stepped = stepped_pieces_form(r);
            ASSERT_NE(stepped, nullptr);
            // The targets from the plain batch are used again, so these pieces still point into
            // all and go on from the pixels it now holds.
            std::vector<stepped_piece> with_steps;
            for (const span_piece& p : pieces)
                with_steps.push_back({p.target, p.count, p.u, p.v, int(rng() % 0x40000) - 0x20000,
                                      int(rng() % 0x40000) - 0x20000});
            std::vector<uint32_t> before = all;
            for (const stepped_piece& p : with_steps)
                r(p.target, tex.texels.data(), p.count, p.u, p.v, p.du, p.dv, tex.mask());
            std::vector<uint32_t> expected = all;
            // The old pixels are copied back into the same vector because the pieces point at its
            // storage. Swapping in another buffer would leave them drawing on the wrong canvas.
            all = before;
            stepped(with_steps.data(), n, tex.texels.data(), tex.mask());
            EXPECT_EQ(expected, all) << n << " stepped pieces";
        }
    }
    // A routine of no table has none: callers go piece by piece.
    EXPECT_EQ(pieces_form(flat_span_routine([](uint32_t*, uint32_t, int) {})), nullptr);
    EXPECT_EQ(stepped_pieces_form(texture_span_routine([](uint32_t*, const uint32_t*, int, int, int, int, int,
                                                          uint32_t) {})),
              nullptr);
}

TEST(TextureSpans, AddAndSubtractApplyTheTexelPerChannel)
{
    test_texture tex(4, 3);
    std::mt19937 rng(5);
    for (int trial = 0; trial < 20; ++trial) {
        uint32_t d = rng();
        int column = int(rng() % 4), row_index = int(rng() % 4);
        // Whole coordinates and zero steps read exactly this texel, so a texture blend has to
        // equal the flat blend of the texel's colour. The model's indices 0 and 1 are add and
        // subtract.
        uint32_t t = tex.at(column, row_index);
        for (bool use_simd : variants) {
            uint32_t add = d, sub = d;
            (use_simd ? TARLO_SSE2_CELL(simd::span_texture_add) : plain::span_texture_add)(
                &add, tex.texels.data(), 1, column << 16, row_index << 16, 0, 0, tex.mask());
            (use_simd ? TARLO_SSE2_CELL(simd::span_texture_sub) : plain::span_texture_sub)(
                &sub, tex.texels.data(), 1, column << 16, row_index << 16, 0, 0, tex.mask());
            EXPECT_EQ(add & colour_mask, model(0, d, t));
            EXPECT_EQ(sub & colour_mask, model(1, d, t));
        }
    }
}

TEST(BilinearSpans, ZeroFractionGivesTheTexelTimes255Over256)
{
    test_texture tex(4, 11);
    // Only these two texels are set. The neighbours below stay random, so the exact results also
    // show that they have weight zero.
    tex.texels[0] = 0x00FFFFFF;
    tex.texels[1] = 0x00123456;
    for (bool use_simd : variants) {
        uint32_t px[2] = {0, 0};
        (use_simd ? TARLO_SSE2_CELL(simd::span_bilinear_copy) : plain::span_bilinear_copy)(px, tex.texels.data(), 2, 0, 0,
                                                                          0x10000, 0, tex.mask());
        EXPECT_EQ(px[0], 0x00FEFEFEu) << use_simd;  // (0xFF * 255) >> 8, one step darker
        // A channel c above zero comes out as c - 1: 18 * 255 = 4590, shifted by 8 gives 17. The
        // pixel is therefore 0x00113355.
        EXPECT_EQ(px[1], (((0x12 * 255) >> 8) << 16 | ((0x34 * 255) >> 8) << 8 | ((0x56 * 255) >> 8)));
    }
}

TEST(BilinearSpans, HalfwayMixesTheFourNeighboursWithoutWrapping)
{
    // Size 2: the right neighbour of column 1 is column 2 of the buffer and
    // the lower one of row 1 is the spare row.
    test_texture tex(2, 1);
    std::fill(tex.texels.begin(), tex.texels.end(), 0);
    tex.texels[1] = 0x00000064;        // (1, 0)
    tex.texels[2] = 0x000000C8;        // (2, 0): beyond the texture
    tex.texels[256 + 1] = 0x00000000;  // (1, 1)
    tex.texels[256 + 2] = 0x00000064;  // (2, 1)
    // u = 1.5, v = 0.5: fu = fv = 2048 gives w00 = w10 = w01 = 63, w11 = 64.
    uint32_t expected = (100 * 63 + 200 * 63 + 0 * 63 + 100 * 64) >> 8;
#if TARLO_HAVE_SSE2
    uint32_t px = 0;
    simd::span_bilinear_copy(&px, tex.texels.data(), 1, 0x18000, 0x8000, 0, 0, tex.mask());
    EXPECT_EQ(px, expected);
#endif
    uint32_t scalar = 0;
    plain::span_bilinear_copy(&scalar, tex.texels.data(), 1, 0x18000, 0x8000, 0, 0, tex.mask());
    EXPECT_EQ(scalar, expected);
}

TEST(DepthSpan, TiesPassAndNearerWinsAndStepsContinueOnFailure)
{
    test_texture tex(4, 2);
    // Depth is W >> 15 and a larger value is nearer. 0x7FFF0000 >> 15 is 0xFFFE, which loses to a
    // stored 0xFFFF.
    const struct {
        uint16_t stored;
        int W;
        bool written;
    } cases[] = {
        {0x8000, 0x8000 << 15, true},   // tie: the later polygon wins
        {0x8000, 0x7FFF << 15, false},  // farther
        {0x0000, 1 << 15, true},        // anything beats a cleared buffer
        {0xFFFF, int(0x7FFF0000), false},  // 0xFFFE under the largest depth
    };
    for (const auto& c : cases) {
        uint32_t px = 0xAAAAAAAA;
        uint16_t depth = c.stored;
        span_texture_copy_depth(&px, tex.texels.data(), 1, 0, 0, 0, 0, tex.mask(), &depth, c.W, 0);
        uint16_t z = uint16_t(uint32_t(c.W) >> 15);
        EXPECT_EQ(px, c.written ? tex.at(0, 0) : 0xAAAAAAAAu) << std::hex << c.stored;
        // A failed test must leave the stored depth alone as well as the pixel.
        EXPECT_EQ(depth, c.written ? z : c.stored);
    }
    // Pixel 0 fails, pixel 1 passes: u and W advanced through the failure.
    uint32_t px[2] = {1, 1};
    // Pixel 0 compares 0x8000 with 0x9000 and fails; pixel 1 compares 0x8100 with 0x8000 and
    // passes. An unstepped W would still pass as a tie, so it is the stored 0x8100 that proves the
    // step, and the texel of column 1 proves the step of u.
    uint16_t depth[2] = {0x9000, 0x8000};
    span_texture_copy_depth(px, tex.texels.data(), 2, 0, 0, 0x10000, 0, tex.mask(), depth, 0x8000 << 15,
                            0x0100 << 15);
    EXPECT_EQ(px[0], 1u);
    EXPECT_EQ(px[1], tex.at(1, 0));
    EXPECT_EQ(depth[1], 0x8100);
}

TEST(LiteApply, ClampsEntriesAddsTheTableColourAndClears)
{
    uint32_t table[256];
    // A grey ramp makes the level readable in the result: entry 17 adds 0x111111 to 0x102030 and
    // gives 0x213141.
    for (int i = 0; i < 256; ++i) table[i] = uint32_t(i) * 0x010101;
    for (bool use_simd : variants) {
        // Nine 16-bit entries are one SSE2 register of eight and one left over. The values include
        // both ends of int16_t and both sides of the 0 to 255 range.
        const int16_t entries[] = {-5, 300, 0, 255, 17, -32768, 32767, 128, 1};
        constexpr int n = 9;
        int16_t lite[n];
        std::copy(std::begin(entries), std::end(entries), lite);
        uint32_t target[n];
        std::fill(std::begin(target), std::end(target), 0x00102030);
        select_lite_apply(use_simd)(target, lite, table, n);
        for (int i = 0; i < n; ++i) {
            // The level comes from entries, because the routine has already zeroed its working
            // copy in lite.
            int level = std::clamp<int>(entries[i], 0, 255);
            EXPECT_EQ(target[i] & colour_mask, model(0, 0x00102030, table[level]))
                << "entry " << entries[i] << (use_simd ? " simd" : " plain");
            EXPECT_EQ(lite[i], 0);
        }
    }
}

TEST(LiteApply, VariantsMatchOnRandomRuns)
{
    SKIP_WITHOUT_TWINS();
#if TARLO_HAVE_SSE2
    std::mt19937 rng(77);
    uint32_t table[256];
    for (uint32_t& t : table) t = rng() & colour_mask;
    for (int length = 1; length < 40; ++length) {
        int16_t lite_a[48], lite_b[48];
        uint32_t a[48], b[48], original[48];
        for (int i = 0; i < 48; ++i) {
            // Values run from -200 to 499, so both clamps occur often. The longest run ends at
            // index 41, leaving guards after it as well as before index 3.
            lite_a[i] = lite_b[i] = int16_t(int(rng() % 700) - 200);
            a[i] = b[i] = original[i] = rng();
        }
        const int16_t lite_after = lite_a[3 + length];
        plain::lite_apply(a + 3, lite_a + 3, table, length);
        simd::lite_apply(b + 3, lite_b + 3, table, length);
        for (int i = 0; i < 48; ++i) {
            ASSERT_EQ(a[i] & colour_mask, b[i] & colour_mask) << "length " << length << " index " << i;
            ASSERT_EQ(lite_a[i], lite_b[i]);
        }
        EXPECT_EQ(lite_b[3 + length], lite_after);
        EXPECT_EQ(b[3 + length], original[3 + length]);
        EXPECT_EQ(b[2], original[2]);
    }
#endif
}

}  // namespace
}  // namespace tarlo
