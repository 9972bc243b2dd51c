/*
 * Checks how a SIMD level is chosen and turned into one routine per family, then runs the routines
 * of each family on seeded random input and compares checksums. The selection tests change
 * process-wide state, the cap and the installed routines, which restore_show_level puts back at
 * the end of the scope. The checksum runners take their routines from the variant tables for the
 * level they are given, so they don't depend on what is installed. Each runner has its own
 * generator with a fixed seed, which makes the order and number of its draws part of the expected
 * value: adding, dropping or swapping a draw changes the checksum.
 */
#include "shell/routines.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/image_converter.h"
#include "parts/flare_sphere.h"
#include "render/render_engine.h"
#include "render/scan_convert.h"
#include "render/span_routines.h"
#include "resources/blend.h"
#include "resources/image.h"

namespace tarlo {
namespace {

using platform::simd_level;

// The levels this processor runs, plain first.
std::vector<simd_level> runnable_levels()
{
    std::vector<simd_level> levels;
    // Counts through the enumerators as integers, which needs plain to be 0 and the levels to
    // follow without gaps. It stops at the processor's level because a wider routine would execute
    // instructions the processor lacks.
    for (int l = 0; l <= int(platform::processor_simd_level()); ++l)
        levels.push_back(simd_level(l));
    return levels;
}

// Works through its destructor, so the state is also restored when a failed ASSERT leaves the test
// early.
struct restore_show_level {
    ~restore_show_level()
    {
        // The cap goes back to the highest level before the show's level is asked for, so that a
        // cap set by a test doesn't carry over into the routines installed next.
        set_simd_cap(simd_level::avx2);
        resolve_routines(show_simd_level(true));
    }
};

TEST(Routines, PlainIsPlainInEveryFamily)
{
    restore_show_level restore;
    const auto families = resolve_routines(simd_level::plain);
    int plain = 0;
    for (const family_resolution& f : families) {
        EXPECT_EQ(f.level, simd_level::plain) << f.family;
        plain += f.level == simd_level::plain ? 1 : 0;
    }
    // The loop alone would pass on a list that is too short; the count makes sure that every
    // family reported.
    EXPECT_EQ(plain, int(routine_family_count));
    // What the families hand out, not only what they report.
    EXPECT_EQ(row_ops.row_over, row_op_rows[0].cells[0]);
    EXPECT_EQ(scaled_rows.add, scaled_row_rows[1].cells[0]);
    EXPECT_EQ(current_texture_copy, texture_copy_variants.cells[0]);
    EXPECT_EQ(current_lite_apply, lite_apply_variants.cells[0]);
    EXPECT_EQ(current_light_rays, light_ray_variants.cells[0]);
    EXPECT_EQ(current_enlarge, enlarge_variants.cells[0]);
    EXPECT_EQ(find_converter(&xrgb32_layout, &rgb24_layout)->routine, rgb24_routine(rgb24_variant::plain));
}

TEST(Routines, NoFamilyGoesAboveTheLevelAskedFor)
{
    restore_show_level restore;
    for (simd_level level : runnable_levels()) {
        int at_most = 0, wider_than_plain = 0;
        for (const family_resolution& f : resolve_routines(level)) {
            // At most, not equal: a family without a routine at the level asked for reports the
            // lower level it fell back to.
            at_most += int(f.level) <= int(level) ? 1 : 0;
            wider_than_plain += f.level != simd_level::plain ? 1 : 0;
        }
        EXPECT_EQ(at_most, int(routine_family_count)) << platform::name_of(level);
        // Every family has a form at SSE2 on a build that has SSE2.
        if (TARLO_HAVE_SSE2 && level != simd_level::plain) {
            EXPECT_EQ(wider_than_plain, int(routine_family_count)) << platform::name_of(level);
        }
    }
}

TEST(Routines, ACellMissingFallsBackToTheLevelBelow)
{
    using routine = int (*)();
    // The three bodies return different values, so they are distinct functions and a pointer
    // comparison tells which cell was picked.
    constexpr routine p = [] { return 0; }, s = [] { return 1; }, a = [] { return 3; };
    struct fallback_case {
        platform::variant_row<routine> row;
        // asked is the level requested, column the level whose cell should be returned.
        simd_level asked, column;
    };
    const fallback_case cases[] = {
        {{p, s, nullptr, a}, simd_level::avx2, simd_level::avx2},
        {{p, s, nullptr, a}, simd_level::ssse3, simd_level::sse2},
        {{p, s, nullptr, a}, simd_level::plain, simd_level::plain},
        {{p, nullptr, nullptr, nullptr}, simd_level::avx2, simd_level::plain},
        {{nullptr, s, nullptr, nullptr}, simd_level::plain, simd_level::plain},  // empty: not offered
    };
    for (const fallback_case& c : cases) {
        // For {p, s, nullptr, a} asked at SSSE3, cell 2 is empty, so the search goes down to cell
        // 1 and reports SSE2; it doesn't go up to the AVX2 routine.
        const auto cell = platform::resolve(c.row, c.asked);
        EXPECT_EQ(cell.level, c.column) << platform::name_of(c.asked);
        // In the last case the expected routine is itself null, so a caller has to check for null
        // where a row may lack a plain form.
        EXPECT_EQ(cell.routine, c.row[std::size_t(c.column)]);
    }
}

TEST(Routines, SimdOptionSetsTheCapAndLeavesTheRest)
{
    restore_show_level restore;
    struct option_case {
        std::vector<std::string> words;
        bool ok;
        simd_level cap;  // before lowering to the processor's
        std::vector<std::string> left;
    };
    const option_case cases[] = {
        {{"prog", "--fps", "4"}, true, simd_level::avx2, {"prog", "--fps", "4"}},
        {{"prog", "--simd=plain", "--fps", "4"}, true, simd_level::plain, {"prog", "--fps", "4"}},
        {{"prog", "--simd=sse2", "x", "--simd=ssse3"}, true, simd_level::ssse3, {"prog", "x"}},
        {{"prog", "--simd=mmx"}, false, simd_level::avx2, {}},
        {{"prog", "--simd="}, false, simd_level::avx2, {}},
    };
    for (const option_case& c : cases) {
        // Each case starts from the highest cap, since the cap outlives a case and the first one
        // expects it untouched.
        set_simd_cap(simd_level::avx2);
        std::vector<std::string> words = c.words;
        // The pointers lead into the strings of words, which therefore must not be resized or
        // destroyed while argv is in use.
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        // argc is passed on as a variable because the option's words are taken out and the count
        // shrinks: from 4 to 2 for the case with two --simd words.
        int argc = int(words.size());
        std::string error;
        ASSERT_EQ(take_simd_option(argc, argv.data(), error), c.ok) << c.words[1];
        if (!c.ok) {
            EXPECT_NE(error.find("--simd"), std::string::npos);
            continue;
        }
        // The expectation is lowered in the same way as the cap: on a processor that ends at SSE2,
        // the --simd=ssse3 case expects SSE2.
        EXPECT_EQ(simd_cap(), platform::capped_simd_level(c.cap));
        ASSERT_EQ(argc, int(c.left.size()));
        for (int i = 0; i < argc; ++i)
            EXPECT_EQ(argv[std::size_t(i)], c.left[std::size_t(i)]);
        // The closing null pointer has to move down with the remaining words.
        EXPECT_EQ(argv[std::size_t(argc)], nullptr);
        // With false the answer is plain whatever the cap, here even with a cap of SSSE3 or AVX2.
        EXPECT_EQ(show_simd_level(false), simd_level::plain);
    }
}

// --- Twins: every row of every family at every level, one checksum each ---
// Inputs come from a fixed seed, so a changed pixel in any routine shows as
// a changed checksum of its family and level.

struct checksum {
    // The running hash: each byte is XORed in, then the sum is multiplied, so the order of the
    // bytes counts as well as their values. This start value is built into every expected checksum
    // below.
    std::uint64_t h = 1469598103934665603ull;
    void add(std::uint32_t v)
    {
        // Takes the low byte first by shifting, so the result doesn't depend on the machine's byte
        // order: 0x00112233 goes in as 33, 22, 11, 00.
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void add_bytes(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
};

// Only the colour bytes of 32-bit pixels carry meaning.
constexpr std::uint32_t colour = 0x00FFFFFFu;

struct family_case {
    const char* family;
    std::uint64_t (*run)(simd_level level);
    // Checksum per level: plain, SSE2, SSSE3, AVX2.
    std::array<std::uint64_t, platform::simd_level_count> expected;
};

std::vector<std::uint32_t> random_words(std::mt19937& rng, std::size_t n)
{
    // The standard fixes the output sequence of mt19937, so the same seed gives the same words
    // with every library. A call advances rng by n draws.
    std::vector<std::uint32_t> v(n);
    for (auto& w : v)
        w = std::uint32_t(rng());
    return v;
}

// Lengths below, at and above multiples of 4, 8 and 16 pixels, so that vector loops run zero, one
// and several times and leave tails of different sizes.
constexpr int counts[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100};

std::uint64_t run_row_ops(simd_level level)
{
    checksum sum;
    std::mt19937 rng(11);
    const row_op_table t = row_ops_at(level);
    const row_op ops[] = {t.row_over, t.row_over_alpha, t.row_add, t.row_sub};
    const row_lut_op lut_ops[] = {t.row_add_lut, t.row_sub_lut, t.row_copy_lut};
    const auto table = random_words(rng, 256);
    for (int n : counts)
        for (int offset = 0; offset < 4; ++offset) {
            // The remainder is 0 to 256, so the opacity covers 0.0 to 1.0 with both ends included.
            // It is set before the operations run, and drawn anew for each length and offset.
            set_opacity(float(rng() % 257) / 256.0f);
            for (row_op op : ops) {
                // Declarators are initialised from left to right, so dst draws its words before
                // src. The four extra words leave room for the largest offset, 3, and at least one
                // word behind the run.
                auto dst = random_words(rng, std::size_t(n + 4)), src = random_words(rng, std::size_t(n + 4));
                // The offset moves the start by 0 to 3 pixels, which gives four alignments within
                // 16 bytes. The whole buffer is hashed afterwards, so a colour written before or
                // behind the n pixels shows too.
                op(dst.data() + offset, src.data() + offset, n);
                for (std::uint32_t p : dst)
                    sum.add(p & colour);
            }
            for (row_lut_op op : lut_ops) {
                auto dst = random_words(rng, std::size_t(n + 4));
                // An index is one byte, so it can't leave the table of 256 colours.
                std::vector<std::uint8_t> idx(std::size_t(n + 4));
                for (auto& i : idx)
                    i = std::uint8_t(rng());
                op(dst.data() + offset, idx.data() + offset, table.data(), n);
                for (std::uint32_t p : dst)
                    sum.add(p & colour);
            }
        }
    return sum.h;
}

std::uint64_t run_scaled_rows(simd_level level)
{
    checksum sum;
    std::mt19937 rng(12);
    const scaled_row_table t = scaled_rows_at(level);
    const auto src = random_words(rng, 400);
    for (int n : counts)
        for (scaled_row row : {t.copy, t.add, t.sub}) {
            // Steps in 16.16 fixed point, 8000 to 127999, or about 0.12 to 1.95 source pixels per
            // target pixel: both enlarging and shrinking occur.
            const std::uint32_t du = 8000 + rng() % 120000;
            const std::uint32_t u = rng() % 65536;
            // Keeps the reads inside the source row. For 100 pixels the furthest position is
            // (65535 + 127999 * 100) >> 16 = 196, well below 400; longer runs or larger steps
            // would need this test.
            if ((std::uint64_t(u) + std::uint64_t(du) * std::uint64_t(n)) >> 16 >= src.size())
                continue;
            auto dst = random_words(rng, std::size_t(n));
            row(dst.data(), src.data(), u, du, n);
            for (std::uint32_t p : dst)
                sum.add(p & colour);
        }
    return sum.h;
}

std::uint64_t run_converters(simd_level level)
{
    checksum sum;
    std::mt19937 rng(13);
    for (const image_converter& c : converter_table(level))
        for (int n : counts) {
            const auto src = random_words(rng, std::size_t(n));
            // Room for four bytes per pixel and eight more, prefilled with a fixed byte. All of it
            // is hashed, so a converter that writes beyond its output changes the checksum, while
            // narrower formats leave the fill in place.
            std::vector<std::uint8_t> dst(std::size_t(n) * 4 + 8, 0xA5);
            c.routine(dst.data(), src.data(), std::size_t(n));
            sum.add_bytes(dst.data(), dst.size());
        }
    return sum.h;
}

// A 64 x 64 texture in the 1024-byte pitch layout with its spare row.
constexpr std::uint32_t texture_mask = 63u << 16;

// Spans of every length in `counts` from random places, steps within
// +-reach; the colour bytes go into the checksum.
void texture_spans(checksum& sum, std::mt19937& rng, texture_span_routine r, const std::vector<std::uint32_t>& texels,
                   int reach)
{
    for (int n : counts) {
        auto dst = random_words(rng, std::size_t(n));
        // Starts are taken from the full integer range and rely on the mask to wrap them into the
        // texture. Steps run from -reach to reach - 1; a reach of 100000 is about 1.5 texels in
        // 16.16 fixed point.
        const int u = int(rng()), v = int(rng()), du = int(rng() % std::uint32_t(2 * reach)) - reach,
                  dv = int(rng() % std::uint32_t(2 * reach)) - reach;
        r(dst.data(), texels.data(), n, u, v, du, dv, texture_mask);
        for (std::uint32_t p : dst)
            sum.add(p & colour);
    }
}

std::uint64_t run_span_routines(simd_level level)
{
    checksum sum;
    std::mt19937 rng(14);
    // The pitch of 1024 bytes is 256 words, times 64 rows and the spare one.
    const auto texels = random_words(rng, 256 * 65);
    for (const auto& row : flat_mode_rows) {
        // There is no null check here, so every flat mode needs a plain routine.
        const flat_span_routine r = platform::resolve(row.routines.cells, level).routine;
        for (int n : counts) {
            auto dst = random_words(rng, std::size_t(n));
            r(dst.data(), std::uint32_t(rng()) & colour, n);
            for (std::uint32_t p : dst)
                sum.add(p & colour);
        }
    }
    for (const auto& row : texture_mode_rows) {
        // A skipped row draws nothing from rng, so the rows after it get other input at plain than
        // at the wider levels. The two checksums of this family can therefore differ even where
        // the routines agree.
        const texture_span_routine r = platform::resolve(row.routines.cells, level).routine;
        if (!r)
            continue;  // bilinear has no plain form
        texture_spans(sum, rng, r, texels, 100000);
    }
    return sum.h;
}

std::uint64_t run_texture_copy(simd_level level)
{
    checksum sum;
    std::mt19937 rng(15);
    const auto texels = random_words(rng, 256 * 65);
    const texture_span_routine r = platform::resolve(texture_copy_variants.cells, level).routine;
    texture_spans(sum, rng, r, texels, 200000);
    return sum.h;
}

std::uint64_t run_lite_apply(simd_level level)
{
    checksum sum;
    std::mt19937 rng(16);
    const auto table = random_words(rng, 256);
    const lite_apply_routine r = platform::resolve(lite_apply_variants.cells, level).routine;
    for (int n : counts) {
        auto dst = random_words(rng, std::size_t(n));
        std::vector<std::int16_t> lite(static_cast<std::size_t>(n));
        // Entries run from -200 to 499, on both sides of the table's index range of 0 to 255.
        for (auto& e : lite)
            e = std::int16_t(int(rng() % 700) - 200);
        r(dst.data(), lite.data(), table.data(), n);
        for (std::uint32_t p : dst)
            sum.add(p & colour);
        // The light values are hashed after the call, so a change the routine makes to them counts
        // as well. The cast to 16 bits stops sign extension: -1 goes in as 0xFFFF.
        for (std::int16_t e : lite)
            sum.add(std::uint32_t(std::uint16_t(e)));
    }
    return sum.h;
}

std::uint64_t run_piece_values(simd_level level)
{
    checksum sum;
    std::mt19937 rng(17);
    const raster::piece_value_routine r = platform::resolve(raster::piece_value_variants.cells, level).routine;
    // Gives -1.0 to 1.0 in steps of 0.0001 and draws from the same rng as the rest of the trial.
    auto unit = [&rng] { return double(rng() % 20001) / 10000.0 - 1.0; };
    for (int trial = 0; trial < 40; ++trial) {
        // w stays in (0, 1), where the depth variant's 1.31 values are defined.
        const raster::plane w{0.5 + unit() * 0.2, unit() * 1e-4, unit() * 1e-4};
        // Braced initialisers are evaluated from left to right, which fixes the order of the
        // unit() draws.
        const raster::plane uw{unit() * 64, unit() * 2, unit() * 2};
        const raster::plane vw{unit() * 64, unit() * 2, unit() * 2};
        alignas(16) int xs[8], ys[8], ms[8];
        const int n = 1 + trial % 8;
        // All eight inputs are filled even when n is smaller, so a routine that works on four
        // lanes at once reads defined values.
        for (int i = 0; i < 8; ++i) {
            xs[i] = int(rng() % 500);
            ys[i] = int(rng() % 250);
            ms[i] = 1 + int(rng() % 16);
        }
        raster::piece_quad out[2]{};
        r(w, uw, vw, xs, ys, ms, n, trial % 2 == 1, out);
        // Lanes past n are the routine's own business.
        for (int i = 0; i < n; ++i) {
            // Results come in groups of four: piece 5 is lane 1 of out[1].
            const raster::piece_quad& q = out[i / 4];
            const int k = i % 4;
            for (std::int32_t v : {q.u[k], q.v[k], q.du[k], q.dv[k], q.w[k], q.dw[k]})
                sum.add(std::uint32_t(v));
        }
    }
    return sum.h;
}

std::uint64_t run_light_rays(simd_level level)
{
    checksum sum;
    std::mt19937 rng(18);
    const light_ray_pass r = platform::resolve(light_ray_variants.cells, level).routine;
    const ray_weights weights = make_ray_weights();
    for (float swell : {0.0f, 1.0f, 2.5f}) {
        // The image is 256 x 128 but the storage 260 x 130, which leaves four words behind each
        // row and two rows at the end. They are hashed too, so a write outside the image shows.
        auto words = random_words(rng, std::size_t(260) * 130);
        for (auto& p : words)
            p &= colour;
        // The image works on the storage of words, which is why the result can be read from there.
        image32 buffer(256, 128, words.data(), 260 * 4);
        r(buffer, swell, weights);
        for (std::uint32_t p : words)
            sum.add(p & colour);
    }
    return sum.h;
}

std::uint64_t run_enlargement(simd_level level)
{
    checksum sum;
    std::mt19937 rng(19);
    const enlarge_pass r = platform::resolve(enlarge_variants.cells, level).routine;
    auto words = random_words(rng, std::size_t(256) * 128);
    for (auto& p : words)
        p &= colour;
    const image32 source(256, 128, words.data());
    image32 target(512, 256);
    r(source, target);
    // Reads the target row by row, so only its 512 x 256 pixels count, not any padding a row may
    // have.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            sum.add(target.row32(y)[x] & colour);
    return sum.h;
}

TEST(Routines, EveryFamilyGivesItsCheckedInChecksumAtEveryLevel)
{
    // Where the first value differs from the other three, plain has a result of its own; the span
    // routines also cover fewer modes there.
    const family_case cases[] = {
        {"row operations", run_row_ops, {0xdce397a1f993cb7eull, 0x56daa4ce1e242ad0ull, 0x56daa4ce1e242ad0ull, 0x56daa4ce1e242ad0ull}},
        {"scaled rows", run_scaled_rows, {0xd30d9e9313ac3a31ull, 0xd30d9e9313ac3a31ull, 0xd30d9e9313ac3a31ull, 0xd30d9e9313ac3a31ull}},
        {"converters", run_converters, {0x1de56dc15d0f24b6ull, 0x1de56dc15d0f24b6ull, 0x1de56dc15d0f24b6ull, 0x1de56dc15d0f24b6ull}},
        {"span routines", run_span_routines, {0x58e7cc2a8fdf0bc3ull, 0xb7983c4fd49b4737ull, 0xb7983c4fd49b4737ull, 0xb7983c4fd49b4737ull}},
        {"texture copy", run_texture_copy, {0x70503f5d22d280b3ull, 0x70503f5d22d280b3ull, 0x70503f5d22d280b3ull, 0x70503f5d22d280b3ull}},
        {"lite apply", run_lite_apply, {0xfe6de274fcaeab30ull, 0xfe6de274fcaeab30ull, 0xfe6de274fcaeab30ull, 0xfe6de274fcaeab30ull}},
        {"piece values", run_piece_values, {0xcd90c1ad7c2c48a1ull, 0xcd90c1ad7c2c48a1ull, 0xcd90c1ad7c2c48a1ull, 0xcd90c1ad7c2c48a1ull}},
        {"light rays", run_light_rays, {0x6f607a1b2a263b7dull, 0x6f607a1b2a263b7dull, 0x6f607a1b2a263b7dull, 0x6f607a1b2a263b7dull}},
        {"enlargement", run_enlargement, {0x26da517293c90d4bull, 0x26da517293c90d4bull, 0x26da517293c90d4bull, 0x26da517293c90d4bull}},
    };
    // The run in the message happens only on failure and repeats the same value, because a runner
    // seeds its generator afresh.
    for (const family_case& c : cases)
        for (simd_level level : runnable_levels())
            EXPECT_EQ(c.run(level), c.expected[std::size_t(level)])
                << c.family << " at " << platform::name_of(level) << ": 0x" << std::hex << c.run(level);
}

}  // namespace
}  // namespace tarlo
