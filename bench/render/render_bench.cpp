// Fill rates are reported as bytes per second of target pixels (4 per pixel)
// and pixels per second; the mesh benchmarks add triangles per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "render/material.h"
#include "render/output.h"
#include "render/raster.h"
#include "render/render_engine.h"
#include "render/sbuffer.h"
#include "render/span_routines.h"
#include "resources/image.h"
#include "scene/mesh.h"

#include "../bench_main.h"

namespace tarlo {
namespace {

constexpr int frame_w = 512, frame_h = 256;

struct texture_256 {
    // The buffer has 257 rows but the view covers 256, so a read up to one row past the view's end
    // stays inside the buffer. The pitch is 256 * 4 = 1024 bytes.
    texture_256() : texels(257 * 256), view(256, 256, texels.data(), 1024), material(&view)
    {
        std::mt19937 rng(3);
        for (uint32_t& t : texels) t = rng() & 0x00FFFFFF;
    }
    // Members are initialised in this order, and each constructor argument needs the member before
    // it: view takes the texels' address and material takes the view's. Reordering them would hand
    // out addresses of objects not yet built.
    std::vector<uint32_t> texels;
    image32 view;
    image32_material material;
};

// Built on the first call and then shared, so every textured benchmark reads the same texels.
// Callers fetch it before their timed loop.
texture_256& shared_texture()
{
    static texture_256 t;
    return t;
}

// Only target pixels count, at 4 bytes each: a 512-pixel span is 2048 bytes per iteration.
// Texture, depth and light reads are left out.
void set_rates(benchmark::State& state, int64_t pixels_per_iteration)
{
    state.SetBytesProcessed(state.iterations() * pixels_per_iteration * 4);
    state.counters["pixels_per_second"] =
        benchmark::Counter(double(state.iterations() * pixels_per_iteration), benchmark::Counter::kIsRate);
}

// --- Span routines ---------------------------------------------------------

void BM_memset(benchmark::State& state)
{
    std::vector<uint32_t> row(size_t(state.range(0)));
    for (auto _ : state) {
        std::memset(row.data(), 0x40, row.size() * 4);
        benchmark::ClobberMemory();
    }
    set_rates(state, state.range(0));
}

void BM_memcpy(benchmark::State& state)
{
    std::vector<uint32_t> row(size_t(state.range(0))), source(size_t(state.range(0)), 7);
    for (auto _ : state) {
        std::memcpy(row.data(), source.data(), row.size() * 4);
        benchmark::ClobberMemory();
    }
    set_rates(state, state.range(0));
}

// The routine is a template argument, so each one becomes a benchmark of its own, with its name in
// the output.
template <flat_span_routine routine>
void BM_flat_span(benchmark::State& state)
{
    // The row isn't reset between iterations, so a blending routine works on what its last pass
    // left.
    std::vector<uint32_t> row(size_t(state.range(0)), 0x00406080);
    for (auto _ : state) {
        routine(row.data(), 0x00102030, int(row.size()));
        benchmark::ClobberMemory();
    }
    set_rates(state, state.range(0));
}

// Shared by the benchmarks that fix the routine at compile time and the one that picks it at run
// time, so both time the same walk through a run-time pointer.
void run_texture_span(benchmark::State& state, texture_span_routine routine)
{
    texture_256& t = shared_texture();
    std::vector<uint32_t> row(size_t(state.range(0)), 0x00406080);
    for (auto _ : state) {
        // A slightly rotated walk through the texture, as a typical span is.
        routine(row.data(), t.texels.data(), int(row.size()), 0x12345, 0x54321, 0xF000, 0x1800, 0xFF0000);
        benchmark::ClobberMemory();
    }
    set_rates(state, state.range(0));
}

template <texture_span_routine routine>
void BM_texture_span(benchmark::State& state)
{
    run_texture_span(state, routine);
}

// The copy the SIMD mode table holds: the AVX2 form where this processor has it.
void BM_texture_copy_widest(benchmark::State& state)
{
    const texture_span_routine routine = select_texture_copy(true);
    run_texture_span(state, routine);
    // Any routine other than the SSE2 one is labelled avx2, so a third form in select_texture_copy
    // would need its own label here.
    state.SetLabel(routine == &simd::span_texture_copy ? "sse2" : "avx2");
}

void BM_texture_copy_depth(benchmark::State& state)
{
    texture_256& t = shared_texture();
    std::vector<uint32_t> row(size_t(state.range(0)));
    std::vector<uint16_t> depth(size_t(state.range(0)));
    for (auto _ : state) {
        // Resetting the depths makes each pass meet the same values, whatever the last one stored.
        // The fill is inside the timed loop, so its 2 bytes per pixel are part of the result.
        std::fill(depth.begin(), depth.end(), uint16_t(0));
        span_texture_copy_depth(row.data(), t.texels.data(), int(row.size()), 0x12345, 0x54321, 0xF000, 0x1800,
                                0xFF0000, depth.data(), 0x40000000, 0x100);
        benchmark::ClobberMemory();
    }
    set_rates(state, state.range(0));
}

template <lite_apply_routine routine>
void BM_lite_apply(benchmark::State& state)
{
    uint32_t table[256];
    // A grey ramp: entry 200 is 0xC8C8C8.
    for (int i = 0; i < 256; ++i) table[i] = uint32_t(i) * 0x010101;
    std::vector<uint32_t> row(size_t(state.range(0)), 0x00203040);
    std::vector<int16_t> lite(size_t(state.range(0)));
    for (auto _ : state) {
        // Refilled before each pass so the routine gets the same input every time; the refill is
        // timed too. Values start at -50 and rise by 3, passing 255 at entry 102, so long spans
        // hold values on both sides of the table's range, while the 16-entry span has only
        // negatives (-50 to -5). From entry 10,940 on they wrap to 16 bits.
        for (size_t i = 0; i < lite.size(); ++i) lite[i] = int16_t(i * 3 - 50);
        routine(row.data(), lite.data(), table, int(row.size()));
        benchmark::ClobberMemory();
    }
    set_rates(state, state.range(0));
}

// Lengths for a short span, one frame row and the whole frame of 131,072 pixels. The macro starts
// with an arrow because it continues the BENCHMARK expression before it.
#define SPAN_ARGS ->Arg(16)->Arg(512)->Arg(frame_w* frame_h)
BENCHMARK(BM_memset) SPAN_ARGS;
BENCHMARK(BM_memcpy) SPAN_ARGS;
BENCHMARK(BM_flat_span<span_fill>) SPAN_ARGS;
// From here a plain form is registered just before its SIMD form, so the two rates come out next
// to each other.
BENCHMARK(BM_flat_span<plain::span_add>) SPAN_ARGS;
BENCHMARK(BM_flat_span<simd::span_add>) SPAN_ARGS;
BENCHMARK(BM_flat_span<plain::span_sub>) SPAN_ARGS;
BENCHMARK(BM_flat_span<simd::span_sub>) SPAN_ARGS;
BENCHMARK(BM_flat_span<plain::span_average>) SPAN_ARGS;
BENCHMARK(BM_flat_span<simd::span_average>) SPAN_ARGS;
BENCHMARK(BM_flat_span<plain::span_half_add>) SPAN_ARGS;
BENCHMARK(BM_flat_span<simd::span_half_add>) SPAN_ARGS;
BENCHMARK(BM_texture_span<span_texture_copy>) SPAN_ARGS;
BENCHMARK(BM_texture_span<simd::span_texture_copy>) SPAN_ARGS;
BENCHMARK(BM_texture_copy_widest) SPAN_ARGS;
BENCHMARK(BM_texture_span<plain::span_texture_add>) SPAN_ARGS;
BENCHMARK(BM_texture_span<simd::span_texture_add>) SPAN_ARGS;
BENCHMARK(BM_texture_span<plain::span_texture_sub>) SPAN_ARGS;
BENCHMARK(BM_texture_span<simd::span_texture_sub>) SPAN_ARGS;
BENCHMARK(BM_texture_span<plain::span_bilinear_copy>) SPAN_ARGS;
BENCHMARK(BM_texture_span<simd::span_bilinear_copy>) SPAN_ARGS;
BENCHMARK(BM_texture_span<plain::span_bilinear_add>) SPAN_ARGS;
BENCHMARK(BM_texture_span<simd::span_bilinear_add>) SPAN_ARGS;
BENCHMARK(BM_texture_span<plain::span_bilinear_sub>) SPAN_ARGS;
BENCHMARK(BM_texture_span<simd::span_bilinear_sub>) SPAN_ARGS;
BENCHMARK(BM_texture_copy_depth) SPAN_ARGS;
BENCHMARK(BM_lite_apply<plain::lite_apply>) SPAN_ARGS;
BENCHMARK(BM_lite_apply<simd::lite_apply>) SPAN_ARGS;

// --- Mesh of 2,000 triangles over the frame ----------------------------------

// A 50 x 20 grid of jittered cells, two triangles each, with w falling from
// the bottom of the frame to the top (a floor seen in perspective).
struct bench_mesh {
    // 50 * 20 cells of two triangles make the 2,000 faces, on 51 * 21 = 1,071 shared vertices.
    static constexpr int cols = 50, rows = 20;

    bench_mesh()
    {
        // The fixed seed makes every bench_mesh the same, so the rasterizers are compared on
        // identical triangles.
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
        const float cw = float(frame_w - 1) / cols, ch = float(frame_h - 1) / rows;
        vertices.resize(size_t((cols + 1) * (rows + 1)));
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i <= cols; ++i) {
                vertex& v = vertices[size_t(j * (cols + 1) + i)];
                // Border vertices stay in place, so the mesh keeps an exact rectangular outline
                // and the pixel count in set_mesh_rates holds.
                bool inner = i > 0 && i < cols && j > 0 && j < rows;
                // x runs from -0.5 to 510.5. A cell is 511 / 50 = 10.22 pixels wide, so the jitter
                // moves an inner vertex by about 3 pixels at most.
                v.screen_x = -0.5f + float(i) * cw + (inner ? jitter(rng) * cw : 0);
                v.screen_y = -0.5f + float(j) * ch + (inner ? jitter(rng) * ch : 0);
                // Row 0 at the top gets 0.2, row 10 gets 0.6 and row 20 gets 1.0.
                v.w = 0.2f + 0.8f * float(j) / rows;
                v.u = float(i) / 8;
                v.v = float(j) / 8;
                // u * w and w change linearly across the screen where u doesn't, so a perspective
                // rasterizer can step both and recover u as uw / w. With u = 1 and w = 0.6, uw is
                // 0.6.
                v.uw = v.u * v.w;
                v.vw = v.v * v.w;
            }
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                // a, b, c and d are the top left, top right, bottom right and bottom left corners.
                // Both triangles use the diagonal from a to c, so they meet without a gap.
                vertex* a = at(i, j);
                vertex* b = at(i + 1, j);
                vertex* c = at(i + 1, j + 1);
                vertex* d = at(i, j + 1);
                // Front faces run down the left side first.
                triangles.push_back({a, d, c});
                triangles.push_back({a, c, b});
            }
        faces.resize(triangles.size());
        // Done in a second pass because each face points into an element of triangles, and
        // push_back may move those elements while the vector grows.
        for (size_t k = 0; k < triangles.size(); ++k) {
            faces[k] = face{};
            faces[k].vertex_count = 3;
            faces[k].vertices = triangles[k].data();
        }
    }
    vertex* at(int i, int j) { return &vertices[size_t(j * (cols + 1) + i)]; }

    // Faces store these pointers without owning what they point to, so the material and cell must
    // outlive the drawing. The cast is needed because a face holds a non-const material pointer.
    // Call it before handing the faces to a rasterizer.
    void bind(const material* m, const span_cell* cell)
    {
        for (face& f : faces) {
            f.material = const_cast<material*>(m);
            f.cell = cell;
            f.shade_index = 128;
        }
    }

    // triangles points into this vector and faces points into both the material and triangles, so
    // resizing either vector, or copying the mesh, leaves pointers to the old storage.
    std::vector<vertex> vertices;
    std::vector<std::array<vertex*, 3>> triangles;
    std::vector<face> faces;
};

void set_mesh_rates(benchmark::State& state, const bench_mesh& mesh)
{
    // The mesh covers 511 * 255 = 130,305 pixels. The figure comes from the outline, not from
    // counting what was drawn.
    set_rates(state, int64_t(frame_w - 1) * (frame_h - 1));
    state.counters["triangles_per_second"] =
        benchmark::Counter(double(state.iterations() * int64_t(mesh.faces.size())), benchmark::Counter::kIsRate);
}

void BM_rasterize_flat(benchmark::State& state)
{
    bench_mesh mesh;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = uint32_t(i) * 0x010101;
    gradient32_material m(colours, "grey");
    // The cell's slots are for flat, textured and textured-with-depth spans, in that order. Each
    // rasterizer benchmark fills just the slot its spans need.
    const span_cell cell{&span_fill, nullptr, nullptr};
    mesh.bind(&m, &cell);
    image32 frame(frame_w, frame_h);
    for (auto _ : state) {
        for (const face& f : mesh.faces) rasterize_flat(f, frame);
        benchmark::ClobberMemory();
    }
    set_mesh_rates(state, mesh);
}

void BM_rasterize_affine(benchmark::State& state)
{
    bench_mesh mesh;
    const span_cell cell{nullptr, &span_texture_copy, nullptr};
    mesh.bind(&shared_texture().material, &cell);
    image32 frame(frame_w, frame_h);
    for (auto _ : state) {
        for (const face& f : mesh.faces) rasterize_tex(f, frame);
        benchmark::ClobberMemory();
    }
    set_mesh_rates(state, mesh);
}

void BM_rasterize_perspective(benchmark::State& state)
{
    bench_mesh mesh;
    const span_cell cell{nullptr, &span_texture_copy, nullptr};
    mesh.bind(&shared_texture().material, &cell);
    image32 frame(frame_w, frame_h);
    for (auto _ : state) {
        // The null depth buffer selects drawing without depth, so this differs from
        // BM_rasterize_affine in the rasterizer alone.
        for (const face& f : mesh.faces) rasterize_tex_persp(f, frame, nullptr);
        benchmark::ClobberMemory();
    }
    set_mesh_rates(state, mesh);
}

void BM_rasterize_perspective_depth(benchmark::State& state)
{
    bench_mesh mesh;
    const span_cell cell{nullptr, nullptr, &span_texture_copy_depth};
    mesh.bind(&shared_texture().material, &cell);
    image32 frame(frame_w, frame_h);
    image32_z_output out(&frame);
    for (auto _ : state) {
        // The per-frame start of the depth output is part of the measured cost.
        out.begin_frame();
        for (const face& f : mesh.faces) rasterize_tex_persp(f, frame, out.depth_buffer());
        benchmark::ClobberMemory();
    }
    set_mesh_rates(state, mesh);
}

// Insert the mesh, a light box over half the frame, resolve and add the light.
void BM_sbuffer_frame(benchmark::State& state)
{
    bench_mesh mesh;
    mesh.bind(&shared_texture().material, nullptr);
    bench_mesh lights;
    lights.bind(&shared_texture().material, nullptr);
    // The lights share the opaque mesh's screen positions, and the larger w puts them in front of
    // it: 0.2 becomes 0.3 at the top and 1.0 becomes 1.5 at the bottom.
    for (vertex& v : lights.vertices) v.w *= 1.5f;
    image32 frame(frame_w, frame_h);
    sbuffer sb(frame_w, frame_h, true);
    // The argument changes only how apply_lights works; inserting and resolving are the same in
    // both runs.
    const bool simd = state.range(0) != 0;
    for (auto _ : state) {
        // The order matters: a frame is begun, all faces are inserted, render resolves them into
        // the image, and only then is light added to those pixels.
        sb.begin_frame();
        for (const face& f : mesh.faces) sb.insert_opaque(f);
        for (face& f : lights.faces) {
            // Set before each insertion so every frame submits the lights as front faces, whatever
            // state the face was left in.
            f.back_facing = 0;
            sb.insert_light(f);
        }
        sb.render(frame, 0);
        sb.apply_lights(frame, 0.1f, simd);
        benchmark::ClobberMemory();
    }
    set_mesh_rates(state, mesh);
    state.SetLabel(simd ? "simd lights" : "plain lights");
}

BENCHMARK(BM_rasterize_flat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_rasterize_affine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_rasterize_perspective)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_rasterize_perspective_depth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sbuffer_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarlo

TARLO_BENCHMARK_MAIN()
