#include "render/render_engine.h"

#include <array>

#include "render/raster.h"
#include "platform/cpu_features.h"
#include "render/sbuffer.h"
#include "resources/blend.h"
#include "shell/fatal.h"

namespace tarlo {

namespace {

constexpr std::array<render_style, 6> styles{{
    {render_wire, "render_wire", 0x003},
    {render_flat, "render_flat", 0x201},
    {render_gouraud, "render_gouraud", 0x401},
    {render_tex, "render_tex", 0x005},
    {render_tex_persp, "render_tex_persp", 0x031},
    {render_wireflat, "render_wireflat", 0x201},
}};

constexpr span_cell flat_cell(flat_span_routine r)
{
    return {r, nullptr, nullptr};
}

constexpr span_cell texture_cell(texture_span_routine r)
{
    return {nullptr, r, nullptr};
}

// Flat colour accepts any filter (field 0); average and half-add exist only here.
constexpr std::array<mode_entry, 5> plain_flat_entries{{
    {0, 1, flat_cell(&span_fill)},
    {0, 3, flat_cell(&plain::span_add)},
    {0, 4, flat_cell(&plain::span_sub)},
    {0, 6, flat_cell(&plain::span_average)},
    {0, 7, flat_cell(&plain::span_half_add)},
}};

constexpr std::array<mode_entry, 5> simd_flat_entries{{
    {0, 1, flat_cell(&span_fill)},
    {0, 3, flat_cell(&simd::span_add)},
    {0, 4, flat_cell(&simd::span_sub)},
    {0, 6, flat_cell(&simd::span_average)},
    {0, 7, flat_cell(&simd::span_half_add)},
}};

constexpr std::array<mode_entry, 3> plain_texture_entries{{
    {1, 1, texture_cell(&span_texture_copy)},
    {1, 3, texture_cell(&plain::span_texture_add)},
    {1, 4, texture_cell(&plain::span_texture_sub)},
}};

// Bilinear filtering (filter 2) is offered only with SIMD. The copy is the
// widest form the processor runs, so this table is filled at start-up.
const std::array<mode_entry, 6> simd_texture_entries{{
    {1, 1, texture_cell(select_texture_copy(true))},
    {1, 3, texture_cell(&simd::span_texture_add)},
    {1, 4, texture_cell(&simd::span_texture_sub)},
    {2, 1, texture_cell(&simd::span_bilinear_copy)},
    {2, 3, texture_cell(&simd::span_bilinear_add)},
    {2, 4, texture_cell(&simd::span_bilinear_sub)},
}};

constexpr std::array<mode_entry, 1> depth_entries{{
    {1, 1, {nullptr, nullptr, &span_texture_copy_depth}},
}};

constexpr mode_table plain_flat_table{plain_flat_entries};
constexpr mode_table simd_flat_table{simd_flat_entries};
constexpr mode_table plain_texture_table{plain_texture_entries};
const mode_table simd_texture_table{simd_texture_entries};
constexpr mode_table depth_table{depth_entries};

// Current-table references: rows 2-3 share the flat one, rows 4-5 the
// texture one; renderers read them at every lookup.
const mode_table* current_flat_table = &plain_flat_table;
const mode_table* current_texture_table = &plain_texture_table;
const mode_table* const current_depth_table = &depth_table;

const null_renderer the_null_renderer{style_nothing, nullptr, nullptr};
const unimplemented_renderer the_unimplemented_renderer{0, nullptr, nullptr};

const table_renderer wire_renderer{render_wire, &image32_output_kind, &no_material_kind, &draw_wire, nullptr};
const table_renderer flat_renderer{render_flat, &image32_output_kind, &gradient_material_kind, &draw_flat,
                                   &current_flat_table};
const table_renderer wireflat_renderer{render_wireflat, &image32_output_kind, &gradient_material_kind,
                                       &draw_wireflat, &current_flat_table};
const table_renderer tex_renderer{render_tex, &image32_output_kind, &image32_material_kind, &draw_tex,
                                  &current_texture_table};
const table_renderer tex_persp_renderer{render_tex_persp, &image32_output_kind, &image32_material_kind,
                                        &draw_tex_persp, &current_texture_table};
const table_renderer tex_persp_depth_renderer{render_tex_persp, &image32_z_output_kind,
                                              &image32_material_kind, &draw_tex_persp_depth,
                                              &current_depth_table};
const sbuffer_renderer sbuffer_tex_renderer{render_tex_persp, &sbuffer_output_kind, &image32_material_kind};

const std::array<const renderer*, 7> renderer_list{
    &wire_renderer,      &flat_renderer,           &wireflat_renderer,    &tex_renderer,
    &tex_persp_renderer, &tex_persp_depth_renderer, &sbuffer_tex_renderer,
};

soft_material_manager the_manager;
render_engine the_engine{renderer_list, styles, &the_manager};

}  // namespace

void null_renderer::get_draw_function(int, int, draw_function& draw, const span_cell*&) const
{
    draw = &draw_nothing;
}

void unimplemented_renderer::get_draw_function(int, int, draw_function& draw, const span_cell*&) const
{
    draw = &draw_unimplemented;
}

void table_renderer::get_draw_function(int filter, int blending, draw_function& out_draw,
                                       const span_cell*& cell) const
{
    if (!table) {
        out_draw = draw;
        cell = nullptr;
        return;
    }
    for (const mode_entry& entry : **table) {
        if ((entry.filter == filter || entry.filter == 0) &&
            (entry.blending == blending || entry.blending == 0)) {
            out_draw = draw;
            cell = &entry.cell;
            return;
        }
    }
    out_draw = &draw_unsupported_mode;
    cell = nullptr;
}

void sbuffer_renderer::get_draw_function(int filter, int blending, draw_function& draw,
                                         const span_cell*&) const
{
    if (filter == 1 && blending == 1)
        draw = &sbuffer_insert_opaque;
    else if (filter == 1 && blending == 3)
        draw = &sbuffer_insert_light;
    else
        draw = &draw_unsupported_mode;
}

material* soft_material_manager::create_material(material_info* info)
{
    material_info::attribute* texture = info->find_attribute(0);
    if (!texture || !texture->file_name) return nullptr;
    auto* m = new image32_material(load_texture_image(texture->file_name.get()), info->name.get());
    return m;
}

const renderer* render_engine::find_renderer(int style_id, const output_kind* output,
                                             const material_kind* material) const
{
    if (style_id == style_nothing) return &the_null_renderer;
    for (const renderer* r : renderers) {
        if (r->style_id == style_id && r->output->is_same(*output) && r->material->is_same(*material))
            return r;
    }
    return &the_unimplemented_renderer;
}

const render_style* render_engine::find_style(int id) const
{
    for (const render_style& s : styles)
        if (s.id == id) return &s;
    return nullptr;
}

material* render_engine::create_material(material_info* info) const
{
    return manager->create_material(info);
}

void select_span_tables(bool has_simd)
{
    current_flat_table = has_simd ? &simd_flat_table : &plain_flat_table;
    current_texture_table = has_simd ? &simd_texture_table : &plain_texture_table;
}

bool span_tables_are_simd()
{
    return current_texture_table == &simd_texture_table;
}

render_engine* get_render_engine()
{
    // The SSE2 routines stand in for the MMX ones; every x86-64 processor with
    // the MMX bit has SSE2 as well.
    bool simd = platform::cpu_has_mmx();
    select_span_tables(simd);
    select_scaled_rows(simd);
    return &the_engine;
}

}  // namespace tarlo
