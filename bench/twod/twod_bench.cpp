// Row operations, sprite drawing and the scaled add on 512x256 frames, plain
// and SIMD, each also reported as ratios against pixman doing the nearest
// operation and against memcpy of the same bytes.
//
// Arguments: variant (row operations: 0 plain, 1 SSE2, 2 AVX2; sprite and
// scaled add: 0 plain, 1 the processor's widest SIMD set), cache (0: one
// frame pair used over and over, 1: a ring of frames larger than the
// last-level cache).
// Counters: pixels per second (items_per_second), vs_memcpy and vs_pixman
// (our throughput / theirs; above 1 means faster), per_byte_loop for the
// plain variants (our throughput / a per-byte branching loop's).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "parts/flare_sphere.h"
#include "resources/blend.h"
#include "resources/image.h"
#include "resources/rle_sprite.h"

namespace {

using namespace tarlo;

constexpr int W = 512, H = 256, N = W * H;
constexpr std::size_t ring_bytes = 96u << 20;  // well past a 32 MiB last-level cache

// A ring of destination and source frames; in-cache runs use only the first.
struct frames {
    int count;
    std::vector<std::vector<std::uint32_t>> dst, src;
    int next = 0;

    explicit frames(bool out_of_cache, bool premultiplied_src = false)
        : count(out_of_cache ? int(ring_bytes / (2u * N * 4u)) : 1)
    {
        std::mt19937 gen(42);
        for (int i = 0; i < count; ++i) {
            dst.emplace_back(N);
            src.emplace_back(N);
            for (auto& p : dst.back()) p = gen() & 0x00FFFFFF;
            for (auto& p : src.back()) {
                if (premultiplied_src) {
                    const std::uint32_t t = gen() & 0xFF;
                    const std::uint32_t c = t == 255 ? 0 : gen() % (256 - t);
                    p = (t << 24) | (c * 0x010101u);
                } else {
                    p = gen();
                }
            }
        }
    }
    int advance()
    {
        const int i = next;
        next = (next + 1) % count;
        return i;
    }
};

// Seconds per call of fn, the best of a few timed batches.
double seconds_per_call(const std::function<void()>& fn, int calls = 20)
{
    double best = 1e30;
    for (int batch = 0; batch < 5; ++batch) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            fn();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count() / calls);
    }
    return best;
}

pixman_image_t* wrap(std::vector<std::uint32_t>& px, pixman_format_code_t format)
{
    return pixman_image_create_bits(format, W, H, px.data(), W * 4);
}

// The nearest pixman operation for each of ours.
enum class reference { add, over, over_mask, scaled_add, scaled_src };

void run_pixman(reference r, frames& f, int i, pixman_image_t* mask)
{
    pixman_image_t* d = wrap(f.dst[std::size_t(i)], PIXMAN_x8r8g8b8);
    const bool scaled = r == reference::scaled_add || r == reference::scaled_src;
    pixman_image_t* s =
        wrap(f.src[std::size_t(i)], r == reference::add || scaled ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8);
    if (scaled) {
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(1 / 1.5), pixman_double_to_fixed(1 / 1.5));
        pixman_image_set_transform(s, &t);
        pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    const pixman_op_t op = r == reference::scaled_src                           ? PIXMAN_OP_SRC
                           : (r == reference::add || r == reference::scaled_add) ? PIXMAN_OP_ADD
                                                                                 : PIXMAN_OP_OVER;
    pixman_image_composite32(op, s, r == reference::over_mask ? mask : nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
    pixman_image_unref(s);
    pixman_image_unref(d);
}

// The per-byte loop the plain variants are held against.
__attribute__((noinline, optimize("no-tree-vectorize"))) void per_byte_add(std::uint32_t* dst, const std::uint32_t* src, int n)
{
    auto* d = reinterpret_cast<std::uint8_t*>(dst);
    auto* s = reinterpret_cast<const std::uint8_t*>(src);
    for (int i = 0; i < n * 4; ++i) {
        const int v = d[i] + s[i];
        d[i] = v > 255 ? 255 : std::uint8_t(v);
    }
}

void report(benchmark::State& state, frames& f, const std::function<void(int)>& ours, reference ref, bool simd)
{
    state.SetItemsProcessed(std::int64_t(state.iterations()) * N);
    const double t_ours = seconds_per_call([&] { ours(f.advance()); });
    const double t_memcpy = seconds_per_call([&] {
        const int i = f.advance();
        std::memcpy(f.dst[std::size_t(i)].data(), f.src[std::size_t(i)].data(), std::size_t(N) * 4);
    });
    pixman_color_t half = {0x8000, 0x8000, 0x8000, 0x8000};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    const double t_pixman = seconds_per_call([&] { run_pixman(ref, f, f.advance(), mask); });
    pixman_image_unref(mask);
    state.counters["vs_memcpy"] = t_memcpy / t_ours;
    state.counters["vs_pixman"] = t_pixman / t_ours;
    if (!simd) {
        const double t_bytes = seconds_per_call([&] {
            const int i = f.advance();
            per_byte_add(f.dst[std::size_t(i)].data(), f.src[std::size_t(i)].data(), N);
        });
        state.counters["per_byte_loop"] = t_bytes / t_ours;
    }
}

// The set named by the first argument: 0 plain, 1 SSE2, 2 AVX2; null (and
// the benchmark skipped) where the processor lacks it.
const row_op_table* row_set(benchmark::State& state)
{
    const row_op_table* set = state.range(0) == 0   ? &select_row_ops(false)
                              : state.range(0) == 1 ? simd_row_ops(simd_width::sse2)
                                                    : simd_row_ops(simd_width::avx2);
    if (set == nullptr)
        state.SkipWithError("this processor lacks the set");
    return set;
}

// Row operations take the set as their first argument: 0 plain, 1 SSE2,
// 2 AVX2 (skipped where the processor lacks it).
void bench_row(benchmark::State& state, row_op row_op_table::*which, reference ref, bool premultiplied)
{
    const bool simd = state.range(0) != 0;
    const row_op_table* set = row_set(state);
    if (set == nullptr)
        return;
    frames f(state.range(1) != 0, premultiplied);
    const row_op op = set->*which;
    set_opacity(0.6f);
    auto ours = [&](int i) { op(f.dst[std::size_t(i)].data(), f.src[std::size_t(i)].data(), N); };
    for (auto _ : state) {
        ours(f.advance());
        benchmark::ClobberMemory();
    }
    report(state, f, ours, ref, simd);
}

void BM_row_add(benchmark::State& s) { bench_row(s, &row_op_table::row_add, reference::add, false); }
void BM_row_sub(benchmark::State& s) { bench_row(s, &row_op_table::row_sub, reference::add, false); }
void BM_row_over(benchmark::State& s) { bench_row(s, &row_op_table::row_over, reference::over, true); }
void BM_row_over_alpha(benchmark::State& s) { bench_row(s, &row_op_table::row_over_alpha, reference::over_mask, true); }

// Paletted rows: random 8-bit indices through a 256-word colour table, as
// the paletted blits do. Same set argument as the row operations.
void bench_lut_row(benchmark::State& state, row_lut_op row_op_table::*which, reference ref)
{
    const bool simd = state.range(0) != 0;
    const row_op_table* set = row_set(state);
    if (set == nullptr)
        return;
    frames f(state.range(1) != 0);
    std::mt19937 gen(7);
    std::vector<std::uint8_t> indices(N);
    for (auto& v : indices) v = std::uint8_t(gen());
    std::vector<std::uint32_t> table(256);
    for (auto& v : table) v = gen() & 0x00FFFFFF;
    const row_lut_op op = set->*which;
    auto ours = [&](int i) { op(f.dst[std::size_t(i)].data(), indices.data(), table.data(), N); };
    for (auto _ : state) {
        ours(f.advance());
        benchmark::ClobberMemory();
    }
    report(state, f, ours, ref, simd);
}

void BM_row_add_lut(benchmark::State& s) { bench_lut_row(s, &row_op_table::row_add_lut, reference::add); }
void BM_row_sub_lut(benchmark::State& s) { bench_lut_row(s, &row_op_table::row_sub_lut, reference::add); }
void BM_row_copy_lut(benchmark::State& s) { bench_lut_row(s, &row_op_table::row_copy_lut, reference::scaled_src); }

// A full-frame sprite with a transparent quarter in every 8x8 block:
// runs of 6 visible and 2 empty pixels on six rows of eight.
void BM_sprite_draw(benchmark::State& state)
{
    const bool simd = state.range(0) != 0;
    frames f(state.range(1) != 0, true);
    std::vector<std::uint32_t> px = f.src[0];
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if ((x & 7) >= 6 || (y & 7) >= 6)
                px[std::size_t(y) * W + x] = empty_pixel;
    const image32 picture(W, H, px.data());
    const rle_sprite sprite(picture);
    init_blend_tables(simd);
    auto ours = [&](int i) {
        image32 target(W, H, f.dst[std::size_t(i)].data());
        sprite.draw(target, 0, 0, 1.0f);
    };
    for (auto _ : state) {
        ours(f.advance());
        benchmark::ClobberMemory();
    }
    report(state, f, ours, reference::over, simd);
    init_blend_tables(false);
}

// A 512x256 source scaled by 1.5 about the frame centre: covers the frame.
void bench_scaled(benchmark::State& state, void (*blit)(image32&, const image32&, float, float, float, float),
                  reference ref)
{
    const bool simd = state.range(0) != 0;
    frames f(state.range(1) != 0);
    select_scaled_rows(simd);
    auto ours = [&](int i) {
        image32 target(W, H, f.dst[std::size_t(i)].data());
        const image32 source(W, H, f.src[std::size_t(i)].data());
        blit(target, source, W / 2.0f, H / 2.0f, 1.5f, 1.5f);
    };
    for (auto _ : state) {
        ours(f.advance());
        benchmark::ClobberMemory();
    }
    report(state, f, ours, ref, simd);
    select_scaled_rows(false);
}

void BM_blit_scaled_add(benchmark::State& s) { bench_scaled(s, blit_scaled_add, reference::scaled_add); }
// The SIMD copy is the AVX2 permute form where the processor has AVX2.
void BM_blit_scaled_copy(benchmark::State& s) { bench_scaled(s, blit_scaled_copy, reference::scaled_src); }

// The flare sphere's 256x128 to 512x256 enlargement.
void BM_enlarge_2x(benchmark::State& state)
{
    const enlarge_pass pass = select_enlarge(state.range(0) != 0);
    std::mt19937 gen(11);
    image32 source(flare_buffer_width, flare_buffer_height);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            source.row32(y)[x] = gen();
    image32 target(2 * flare_buffer_width, 2 * flare_buffer_height);
    for (auto _ : state) {
        pass(source, target);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * target.width * target.height);
}

#define TARLO_TWOD_ARGS ->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"simd", "out_of_cache"})->Iterations(200)

#define TARLO_TWOD_ROW_ARGS ->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"set", "out_of_cache"})->Iterations(200)

BENCHMARK(BM_row_add) TARLO_TWOD_ROW_ARGS;
BENCHMARK(BM_row_sub) TARLO_TWOD_ROW_ARGS;
BENCHMARK(BM_row_over) TARLO_TWOD_ROW_ARGS;
BENCHMARK(BM_row_over_alpha) TARLO_TWOD_ROW_ARGS;
BENCHMARK(BM_row_add_lut) TARLO_TWOD_ROW_ARGS;
BENCHMARK(BM_row_sub_lut) TARLO_TWOD_ROW_ARGS;
BENCHMARK(BM_row_copy_lut) TARLO_TWOD_ROW_ARGS;
BENCHMARK(BM_sprite_draw) TARLO_TWOD_ARGS;
BENCHMARK(BM_enlarge_2x)->Arg(0)->Arg(1)->ArgName("simd");
BENCHMARK(BM_blit_scaled_add) TARLO_TWOD_ARGS;
BENCHMARK(BM_blit_scaled_copy) TARLO_TWOD_ARGS;

}  // namespace

BENCHMARK_MAIN();
