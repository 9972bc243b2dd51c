// The render engine registry: binds (render style, output kind, material
// kind) to a draw function, and (filter, blending) modes to a span routine.
//
// The scene asks `find_renderer` for the renderer of a face group, then the
// renderer's `get_draw_function` for the draw function and span cell every
// face of the group stores. Lookups walk static tables in order, first match
// wins; a mode field of 0 in a table entry matches any requested value. A
// combination without a renderer or mode entry binds fine and fails only when
// a face is drawn ("Unimplemented renderer!", "Unsupported filter/blending
// mode!").
//
// Everything here is static and lives for the whole run. The one piece of
// mutable state is which level's flat-colour and texture mode tables are
// current: `resolve_span_tables` switches it at start-up; it starts plain. Faces already bound keep what they were given.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "render/material.h"
#include "render/output.h"
#include "render/span_routines.h"
#include "scene/mesh.h"

namespace tarlo {

struct render_style {
    int id;
    const char* name;
    uint32_t flags;
};

// Style ids with a fixed meaning in the engine.
enum : int {
    style_from_material = 0,  // resolved by the object side before asking
    style_nothing = 1,
    render_wire = 2,
    render_flat = 3,
    render_gouraud = 4,
    render_tex = 5,
    render_tex_persp = 6,
    render_wireflat = 9,
};

// Filter and blending modes of the mode tables (0 in a table matches any).
enum : int {
    filter_nearest = 1,
    filter_bilinear = 2,  // only where a SIMD level offers it
};
enum : int {
    blend_copy = 1,
    blend_add = 3,       // saturating add
    blend_sub = 4,       // saturating subtract
    blend_average = 6,   // (destination + source) / 2
    blend_half_add = 7,  // destination / 2 + source, saturating
};

// The span routine a face calls through; exactly one of the first three
// members is set, matching the draw function the face was bound with. The
// mode tables also give its batch form, which the affine and flat
// rasterizers call instead where there is one.
struct span_cell {
    flat_span_routine flat = nullptr;
    texture_span_routine texture = nullptr;
    depth_span_routine depth = nullptr;
    flat_pieces_routine flat_pieces = nullptr;
    texture_pieces_routine texture_pieces = nullptr;
    stepped_pieces_routine stepped_pieces = nullptr;  // the perspective mapper's
};

struct mode_entry {
    int filter;    // 0 matches any filter
    int blending;  // 0 matches any blending
    span_cell cell;
};

using mode_table = std::span<const mode_entry>;

// One mode of a span-routine family: the routine per level for a filter and
// blending pair. A row without a routine up to a level is left out of that
// level's table.
template <class Routine>
struct mode_row {
    int filter;
    int blending;
    platform::variant_entry<Routine> routines;
};
extern const std::array<mode_row<flat_span_routine>, 5> flat_mode_rows;
extern const std::array<mode_row<texture_span_routine>, 6> texture_mode_rows;

class renderer {
public:
    constexpr renderer(int style_id, const output_kind* output, const material_kind* material)
        : style_id(style_id), output(output), material(material)
    {
    }
    virtual ~renderer() = default;
    // Gives the draw function and span cell for a face group with these
    // modes; `cell` is left alone by renderers whose draw functions use none.
    virtual void get_draw_function(int filter, int blending, draw_function& draw,
                                   const span_cell*& cell) const = 0;

    int style_id;
    const output_kind* output;
    const material_kind* material;
};

// Draws nothing whatever the modes (style 1).
class null_renderer : public renderer {
public:
    using renderer::renderer;
    void get_draw_function(int, int, draw_function& draw, const span_cell*& cell) const override;
};

// Draws by failing with "Unimplemented renderer!".
class unimplemented_renderer : public renderer {
public:
    using renderer::renderer;
    void get_draw_function(int, int, draw_function& draw, const span_cell*& cell) const override;
};

class table_renderer : public renderer {
public:
    // `table` points at the current-table reference (so a variant switch is
    // seen at the next lookup), or is null when any mode is accepted.
    constexpr table_renderer(int style_id, const output_kind* output, const material_kind* material,
                             draw_function draw, const mode_table* const* table)
        : renderer(style_id, output, material), draw(draw), table(table)
    {
    }
    void get_draw_function(int filter, int blending, draw_function& draw,
                           const span_cell*& cell) const override;

    draw_function draw;
    const mode_table* const* table;
};

// Filter 1 with blending 1 inserts opaque spans, with blending 3 light spans.
class sbuffer_renderer : public renderer {
public:
    using renderer::renderer;
    void get_draw_function(int filter, int blending, draw_function& draw,
                           const span_cell*& cell) const override;
};

class material_manager {
public:
    virtual ~material_manager() = default;
    virtual material* create_material(material_info* info) = 0;
};

class soft_material_manager : public material_manager {
public:
    // Null when the info has no slot-0 attribute with a file name; otherwise
    // an image32_material (named after the info) over the loaded texture.
    material* create_material(material_info* info) override;

    const char* name = "soft_material_manager";
};

class render_engine {
public:
    render_engine(std::span<const renderer* const> renderers, std::span<const render_style> styles,
                  material_manager* manager)
        : renderers(renderers), styles(styles), manager(manager)
    {
    }
    virtual ~render_engine() = default;
    // Never null: style 1 gives the null renderer, no match the unimplemented one.
    virtual const renderer* find_renderer(int style_id, const output_kind* output,
                                          const material_kind* material) const;
    virtual const render_style* find_style(int id) const;
    virtual material* create_material(material_info* info) const;

    std::span<const renderer* const> renderers;
    std::span<const render_style> styles;
    material_manager* manager;
};

// The one engine. Its span tables are those of the last resolve.
render_engine* get_render_engine();

// Makes the flat-colour and texture tables of `level` current; returns the
// widest column any mode came from. The depth table has one variant.
platform::simd_level resolve_span_tables(platform::simd_level level);
// The same at the processor's level (true) or plain (false), with the
// texture copy the s-buffer uses.
void select_span_tables(bool has_simd);
// Whether the SIMD tables are the current ones.
bool span_tables_are_simd();

}  // namespace tarlo
