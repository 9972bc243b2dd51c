// The object pipeline on a 5,000-face sphere: transform, side and near
// clipping, projection, flat shading and bucket submission, in faces per
// second. Drawing is a no-op so only the scene's own work is timed.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numbers>

#include "render/output.h"
#include "render/render_engine.h"
#include "scene/scene.h"

namespace {

using namespace tarlo;

void count_draw(face* f) { benchmark::DoNotOptimize(f->vertex_count); }

class submit_renderer : public renderer {
public:
    submit_renderer() : renderer(0, nullptr, nullptr) {}
    void get_draw_function(int, int, draw_function& draw, const span_cell*&) const override { draw = &count_draw; }
};

class submit_engine : public render_engine {
public:
    static constexpr std::array<render_style, 1> styles{{{3, "render_flat", 0x201}}};
    submit_engine() : render_engine({}, styles, nullptr) {}
    const renderer* find_renderer(int, const output_kind*, const material_kind*) const override { return &r_; }

private:
    submit_renderer r_;
};

const output_kind bench_kind{"bench"};

class bench_output : public output {
public:
    bench_output() : output(&bench_kind) {}
    int width() const override { return 512; }
    int height() const override { return 256; }
};

// A latitude/longitude sphere of 2·50·50 = 5,000 triangles.
void build_sphere(object& o, int rings, int segments)
{
    const int nv = (rings + 1) * (segments + 1);
    o.set_vertex_count(nv);
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const float th = std::numbers::pi_v<float> * r / rings, ph = 2 * std::numbers::pi_v<float> * s / segments;
            o.set_vertex(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph), r * (segments + 1) + s);
        }
    o.set_face_count(2 * rings * segments);
    int f = 0;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const int a = r * (segments + 1) + s, b = a + segments + 1;
            o.set_face(a, b, a + 1, 7, f++);
            o.set_face(a + 1, b, b + 1, 7, f++);
        }
}

void BM_ObjectPipeline(benchmark::State& state)
{
    submit_engine engine;
    scene s("bench", &engine);
    object& o = *s.new_object("sphere");
    build_sphere(o, 50, 50);
    o.prepare();
    o.set_render_style(3);
    o.set_two_sided(1);  // every face goes through the whole pipeline
    bench_output out;
    // Close enough that the sphere crosses the window's sides and the near plane.
    const matrix view = translation(0.3f, 0, 0.9f);
    double t = 0;
    for (auto _ : state) {
        o.flat_shades({0, 0, 1}, t);
        s.render(&out, view, static_cast<float>(t));
        t += 1;
    }
    state.SetItemsProcessed(state.iterations() * o.face_count());
    state.counters["faces_per_second"] =
        benchmark::Counter(static_cast<double>(o.face_count()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ObjectPipeline);

}  // namespace
