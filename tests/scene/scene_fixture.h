// Test doubles for scene tests: an engine whose every renderer records the
// faces it is asked to draw, and an output of a chosen size.
#pragma once

#include <array>
#include <vector>

#include "render/output.h"
#include "render/render_engine.h"
#include "scene/scene.h"

namespace tarlo::testing {

// What a recorded draw saw: the polygon as handed to the rasterizer.
struct drawn_face {
    const face* f;
    std::vector<vertex> vertices;
    std::uint32_t edge_bits;
    int shade_index;
    bool back_facing;
    float depth_key;
};

inline std::vector<drawn_face>& drawn()
{
    static std::vector<drawn_face> faces;
    return faces;
}

inline void record_draw(face* f)
{
    drawn_face d{f, {}, f->edge_bits, f->shade_index, f->back_facing != 0, f->depth_key};
    for (int i = 0; i < f->vertex_count; ++i) d.vertices.push_back(*f->vertices[i]);
    drawn().push_back(std::move(d));
}

class recording_renderer : public renderer {
public:
    recording_renderer() : renderer(0, nullptr, nullptr) {}
    void get_draw_function(int, int, draw_function& draw, const span_cell*&) const override { draw = &record_draw; }
};

class nothing_renderer : public renderer {
public:
    nothing_renderer() : renderer(1, nullptr, nullptr) {}
    void get_draw_function(int, int, draw_function& draw, const span_cell*&) const override
    {
        draw = [](face*) {};
    }
};

// The real style table, but every lookup draws by recording (style 1 draws nothing).
class recording_engine : public render_engine {
public:
    static constexpr std::array<render_style, 6> style_table{{
        {2, "render_wire", 0x003},
        {3, "render_flat", 0x201},
        {4, "render_gouraud", 0x401},
        {5, "render_tex", 0x005},
        {6, "render_tex_persp", 0x031},
        {9, "render_wireflat", 0x201},
    }};

    recording_engine() : render_engine({}, style_table, nullptr) { drawn().clear(); }
    const renderer* find_renderer(int style_id, const output_kind*, const material_kind*) const override
    {
        if (style_id == 1) return &nothing_;
        return &recorder_;
    }
    material* create_material(material_info*) const override { return nullptr; }

private:
    recording_renderer recorder_;
    nothing_renderer nothing_;
};

inline const output_kind test_output_kind{"test output"};

class test_output : public output {
public:
    test_output(int w, int h) : output(&test_output_kind), w_(w), h_(h) {}
    int width() const override { return w_; }
    int height() const override { return h_; }
    void begin_frame() override { ++frames_begun; }
    void end_frame() override { ++frames_ended; }
    int frames_begun = 0, frames_ended = 0;

private:
    int w_, h_;
};

// A material of any kind, for binding tests.
class kind_material : public material {
public:
    kind_material(const material_kind* kind, const char* name) : material(kind, name) {}
};

}  // namespace tarlo::testing
