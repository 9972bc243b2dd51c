/*
 * Decides how a face gets drawn: a style, an output kind and a material kind pick a renderer, and
 * that renderer turns a filter and blending mode into a draw function and, for table-driven
 * renderers, a span cell. Table renderers hold the address of a current-table pointer, not a
 * table, so resolving a SIMD level fills that level's tables and then redirects their later
 * lookups at once. Cells handed out earlier still point into the storage of the level they came
 * from. The plain level is filled during static initialisation, so lookups work before any
 * resolve.
 */
#include "render/render_engine.h"

#include <array>

#include "render/raster.h"
#include "render/sbuffer.h"
#include "resources/blend.h"
#include "core/fatal.h"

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

// rasterize_flat hands over whole batches when flat_pieces is set and otherwise calls flat once
// per piece, so both must come from the same routine.
span_cell flat_cell(flat_span_routine r)
{
    return {.flat = r, .flat_pieces = pieces_form(r)};
}

span_cell texture_cell(texture_span_routine r)
{
    return {.texture = r, .texture_pieces = pieces_form(r), .stepped_pieces = stepped_pieces_form(r)};
}

}  // namespace

// Flat colour accepts any filter (field 0); average and half-add exist only
// here. Bilinear filtering (filter 2) has no plain cell: it is offered only
// with SIMD. Columns: plain, SSE2, SSSE3, AVX2.
constexpr std::array<mode_row<flat_span_routine>, 5> flat_mode_rows{{
    {0, blend_copy, {"span_fill", {&span_fill, nullptr, nullptr, nullptr}}},
    {0, blend_add, {"span_add", {&plain::span_add, TARLO_SSE2_CELL(&simd::span_add), nullptr, nullptr}}},
    {0, blend_sub, {"span_sub", {&plain::span_sub, TARLO_SSE2_CELL(&simd::span_sub), nullptr, nullptr}}},
    {0, blend_average, {"span_average", {&plain::span_average, TARLO_SSE2_CELL(&simd::span_average), nullptr, nullptr}}},
    {0, blend_half_add, {"span_half_add", {&plain::span_half_add, TARLO_SSE2_CELL(&simd::span_half_add), nullptr, nullptr}}},
}};

constexpr std::array<mode_row<texture_span_routine>, 6> texture_mode_rows{{
    {filter_nearest, blend_copy,
     {"span_texture_copy",
      {&span_texture_copy, TARLO_SSE2_CELL(&simd::span_texture_copy), nullptr,
       TARLO_AVX2_CELL(&simd::span_texture_copy_avx2)}}},
    {filter_nearest, blend_add,
     {"span_texture_add",
      {&plain::span_texture_add, TARLO_SSE2_CELL(&simd::span_texture_add), nullptr,
       TARLO_AVX2_CELL(&simd::span_texture_add_avx2)}}},
    {filter_nearest, blend_sub, {"span_texture_sub", {&plain::span_texture_sub, TARLO_SSE2_CELL(&simd::span_texture_sub), nullptr, nullptr}}},
    {filter_bilinear, blend_copy, {"span_bilinear_copy", {nullptr, TARLO_SSE2_CELL(&simd::span_bilinear_copy), nullptr, nullptr}}},
    {filter_bilinear, blend_add, {"span_bilinear_add", {nullptr, TARLO_SSE2_CELL(&simd::span_bilinear_add), nullptr, nullptr}}},
    {filter_bilinear, blend_sub, {"span_bilinear_sub", {nullptr, TARLO_SSE2_CELL(&simd::span_bilinear_sub), nullptr, nullptr}}},
}};

namespace {

// This cell sets only its third routine and leaves the first two null, so it suits draw functions
// that take the depth routine. The table is constant and does not follow the resolved level.
constexpr std::array<mode_entry, 1> depth_entries{{
    {filter_nearest, blend_copy, {nullptr, nullptr, &span_texture_copy_depth}},
}};
constexpr mode_table depth_table{depth_entries};

// The mode tables of each level, filled when that level is resolved; faces
// keep pointers to their cells, so each level has storage of its own.
struct level_tables {
    // Sized for every row, though a level may offer fewer modes; the tables below cover only the
    // entries filled.
    std::array<mode_entry, flat_mode_rows.size()> flat{};
    std::array<mode_entry, texture_mode_rows.size()> texture{};
    mode_table flat_table, texture_table;
};
// Indexed by level value, with plain at 0. Keep it defined above plain_filled, whose initialiser
// writes into it.
std::array<level_tables, platform::simd_level_count> tables_by_level{};

// Packs the offered rows to the front of out in their original order, which matters because lookup
// takes the first match. widest is both input and output: it accumulates over successive calls, so
// the caller must set it first.
template <class Routine, std::size_t N, std::size_t M>
mode_table fill_modes(const std::array<mode_row<Routine>, N>& rows, std::array<mode_entry, M>& out,
                      platform::simd_level level, platform::simd_level& widest, span_cell (*cell_of)(Routine))
{
    std::size_t n = 0;
    for (const mode_row<Routine>& r : rows) {
        // A row may resolve below the level asked for: span_texture_sub has null SSSE3 and AVX2
        // columns, so at AVX2 it can get nothing wider than its SSE2 routine.
        const auto cell = platform::resolve(r.routines.cells, level);
        if (!cell.routine)
            continue;  // no routine at or below this level: the mode is not offered
        widest = platform::wider(widest, cell.level);
        out[n++] = {r.filter, r.blending, cell_of(cell.routine)};
    }
    return mode_table(out.data(), n);
}


// Fills the tables of `level` (one the processor runs); returns the widest
// column any mode came from.
platform::simd_level fill_level(platform::simd_level level)
{
    // Filling a level a second time reuses the same storage, so cell pointers that faces already
    // hold keep a valid address.
    level_tables& t = tables_by_level[std::size_t(level)];
    platform::simd_level widest = platform::simd_level::plain;
    t.flat_table = fill_modes(flat_mode_rows, t.flat, level, widest, flat_cell);
    t.texture_table = fill_modes(texture_mode_rows, t.texture, level, widest, texture_cell);
    return widest;
}

// The plain tables are there before any resolve: renderers bound by tools
// that never resolve find them.
[[maybe_unused]] const platform::simd_level plain_filled = fill_level(platform::simd_level::plain);

// Current-table references: rows 2-3 share the flat one, rows 4-5 the
// texture one; renderers read them at every lookup. Plain until resolved.
const mode_table* current_flat_table = &tables_by_level[0].flat_table;
const mode_table* current_texture_table = &tables_by_level[0].texture_table;
// The depth table never changes, but table_renderer expects the address of a table pointer, so it
// needs this extra variable.
const mode_table* const current_depth_table = &depth_table;
platform::simd_level current_span_level = platform::simd_level::plain;

// These two have null output and material kinds, which find_renderer would dereference on a style
// match. They must stay out of renderer_list and are returned by name instead.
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
// Shares its style and material kind with tex_persp_renderer and sbuffer_tex_renderer; only the
// output kind tells the three apart.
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

// The cell argument is left untouched, so a caller that reads it afterwards must have initialised
// it.
void null_renderer::get_draw_function(int, int, draw_function& draw, const span_cell*&) const
{
    draw = &draw_nothing;
}

// Lookup itself succeeds; the fatal error comes only when a face is drawn. The cell is left
// untouched here too.
void unimplemented_renderer::get_draw_function(int, int, draw_function& draw, const span_cell*&) const
{
    draw = &draw_unimplemented;
}

void table_renderer::get_draw_function(int filter, int blending, draw_function& out_draw,
                                       const span_cell*& cell) const
{
    // Without a table the mode is ignored and any filter or blending is accepted, as for wire,
    // whose drawing reads no span cell.
    if (!table) {
        out_draw = draw;
        cell = nullptr;
        return;
    }
    for (const mode_entry& entry : **table) {
        // A 0 in the entry matches any request, but a 0 in the request is no wildcard. For
        // example, filter 2 with blend_add finds the flat span_add row, whose filter field is 0.
        if ((entry.filter == filter || entry.filter == 0) &&
            (entry.blending == blending || entry.blending == 0)) {
            out_draw = draw;
            // Points into the level's own storage, not at a copy, so it outlives a later switch to
            // another level.
            cell = &entry.cell;
            return;
        }
    }
    out_draw = &draw_unsupported_mode;
    cell = nullptr;
}

// The mode is expressed by the choice of insert function alone; the cell keeps whatever the caller
// put there.
void sbuffer_renderer::get_draw_function(int filter, int blending, draw_function& draw,
                                         const span_cell*&) const
{
    if (filter == filter_nearest && blending == blend_copy)
        draw = &sbuffer_insert_opaque;
    else if (filter == filter_nearest && blending == blend_add)
        draw = &sbuffer_insert_light;
    else
        draw = &draw_unsupported_mode;
}

// Returns null when attribute 0 is absent or has no file name, so callers must check. Otherwise
// the material is newly allocated and no pointer to it is kept here.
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
    // Answered before output and material are touched, so both may be null for this style. Other
    // styles need them non-null.
    if (style_id == style_nothing) return &the_null_renderer;
    for (const renderer* r : renderers) {
        if (r->style_id == style_id && r->output->is_same(*output) && r->material->is_same(*material))
            return r;
    }
    // Never null: an unmatched combination yields a renderer whose draw function is fatal.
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

platform::simd_level resolve_span_tables(platform::simd_level level)
{
    // Capped first, because the level both selects the routines and indexes the storage.
    level = platform::capped_simd_level(level);
    const platform::simd_level widest = fill_level(level);
    // Redirected only after fill_level has finished, so a lookup never meets a half-filled table.
    // These are plain variables, so switch levels while no other thread is looking up modes.
    current_flat_table = &tables_by_level[std::size_t(level)].flat_table;
    current_texture_table = &tables_by_level[std::size_t(level)].texture_table;
    // Records the capped level, not widest, which can be lower when the rows fall back to narrower
    // routines.
    current_span_level = level;
    return widest;
}

// Moves the span tables and the texture copy together, so both are resolved from the same
// requested level.
void select_span_tables(bool has_simd)
{
    const platform::simd_level level = platform::simd_or_plain(has_simd);
    resolve_span_tables(level);
    resolve_texture_copy(level);
}

bool span_tables_are_simd()
{
    return current_span_level != platform::simd_level::plain;
}

render_engine* get_render_engine()
{
    return &the_engine;
}

}  // namespace tarlo
