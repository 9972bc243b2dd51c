/*
 * Checks how a style id, an output kind, a material kind and a filter/blending pair are resolved
 * to a draw function and a span cell, and how those draw functions behave when called. Lookups
 * mostly go through bind(), which asks the shared engine for a renderer and lets it fill a
 * binding; draw_fatal() then runs the bound function on a small face to catch its fatal message.
 * The selected span tables are process-wide state, so a test has to call select_span_tables()
 * before the lookup that should see them. The closing tests cover the style list, the default
 * styles and material creation.
 */
#include "render/render_engine.h"

#include <gtest/gtest.h>

#include "face_builder.h"
#include "render/raster.h"
#include "render/sbuffer.h"
#include "shell/routines.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using testing::catch_fatal;

// Both members start out null, so a renderer that supplies no cell leaves a null one behind, which
// the wire and rejected-mode checks look for.
struct binding {
    draw_function draw = nullptr;
    const span_cell* cell = nullptr;
};

// Obtained once: every get_render_engine call selects the processor's variant.
render_engine* const engine = get_render_engine();

// Passes on the addresses of the caller's kinds, not copies, because renderers are matched by
// object identity. The renderer is used straight away, so find_renderer has to return one even for
// a combination that has no real renderer.
binding bind(int style, const output_kind& out, const material_kind& kind, int filter, int blending)
{
    binding b;
    engine->find_renderer(style, &out, &kind)->get_draw_function(filter, blending, b.draw, b.cell);
    return b;
}

// Returns the fatal message, or nullopt when the draw function comes back normally. No material or
// cell is set on the face here, so pass only functions that return or stop before they need them.
std::optional<std::string> draw_fatal(draw_function draw)
{
    testing::test_face tf({{0, 0}, {4, 0}, {0, 4}});
    return catch_fatal([&] { draw(&tf.f); });
}

class Registry : public ::testing::Test {
protected:
    // The selected tables outlive a test, and teardown also runs after a failed ASSERT has left
    // the body early, so a SIMD choice cannot leak into the next test.
    void TearDown() override { select_span_tables(false); }
};

// Filter 9 and blending 9 appear in no accepted row of the mode table below; getting draw_nothing
// for them shows that this style ignores its modes.
TEST_F(Registry, StyleOneDrawsNothingForEveryKind)
{
    const output_kind* outputs[] = {&sbuffer_output_kind, &image32_output_kind, &image32_z_output_kind,
                                    &image8_output_kind};
    const material_kind* kinds[] = {&no_material_kind, &gradient_material_kind, &image32_material_kind,
                                    &image8_material_kind};
    for (const output_kind* out : outputs)
        for (const material_kind* kind : kinds) {
            binding b = bind(style_nothing, *out, *kind, 9, 9);
            EXPECT_EQ(b.draw, &draw_nothing) << out->name << " / " << kind->name;
            EXPECT_EQ(draw_fatal(b.draw), std::nullopt);
        }
}

// Works in two steps: the lookup must succeed, and only calling the resulting function may be
// fatal. The modes 1, 1 are accepted by the flat and texture renderers elsewhere, so the failure
// comes from the combination of style, output and material.
TEST_F(Registry, MissingRenderersBindAndFailOnlyWhenDrawn)
{
    const struct {
        int style;
        const output_kind* out;
        const material_kind* kind;
    } cases[] = {
        {render_gouraud, &image32_output_kind, &gradient_material_kind},
        {render_wire, &image32_output_kind, &gradient_material_kind},  // wire only without material
        {render_tex_persp, &image8_output_kind, &image32_material_kind},
        {render_tex, &image32_output_kind, &image8_material_kind},
        {render_flat, &image32_z_output_kind, &gradient_material_kind},
    };
    for (const auto& c : cases) {
        // Declared outside the lambda so that the draw pointer is still there for the second step.
        binding b;
        auto bound = catch_fatal([&] { b = bind(c.style, *c.out, *c.kind, 1, 1); });
        EXPECT_EQ(bound, std::nullopt);
        EXPECT_EQ(draw_fatal(b.draw), "Unimplemented renderer!") << c.style << " " << c.out->name;
    }
}

TEST_F(Registry, KindsMatchByIdentityNotByName)
{
    // A separate object has a different address from image32_output_kind, so flat finds no
    // renderer for it, while the same call with the real kind below gives draw_flat.
    const output_kind lookalike{"32bpp frame buffer"};
    binding b = bind(render_flat, lookalike, gradient_material_kind, 1, 1);
    EXPECT_EQ(draw_fatal(b.draw), "Unimplemented renderer!");
    EXPECT_EQ(bind(render_flat, image32_output_kind, gradient_material_kind, 1, 1).draw, &draw_flat);
}

// One lookup with the table variant to select first and the result to expect. At most one of the
// three routine pointers is set in a row, matching the flat, texture or depth kind of drawing; a
// rejected row leaves them null and they are not compared.
struct mode_case {
    int style;
    const output_kind* out;
    const material_kind* kind;
    int filter, blending;
    bool simd;
    draw_function draw;  // expected draw function; draw_unsupported_mode when rejected
    flat_span_routine flat;
    texture_span_routine texture;
    depth_span_routine depth;
};

// The variant decides both which routine is found and whether a mode exists. Texture modes 2, 1,
// for example, are rejected with the plain tables but give draw_tex with span_bilinear_copy with
// the SIMD ones.
TEST_F(Registry, ModesPickTheSpanRoutineOfTheCurrentVariant)
{
    const mode_case cases[] = {
        // Flat colour: any filter, five blendings.
        {render_flat, &image32_output_kind, &gradient_material_kind, 2, 6, false, &draw_flat,
         &plain::span_average, nullptr, nullptr},
        {render_flat, &image32_output_kind, &gradient_material_kind, 2, 6, true, &draw_flat,
         TARLO_SSE2_CELL(&simd::span_average), nullptr, nullptr},
        {render_flat, &image32_output_kind, &gradient_material_kind, 0, 1, false, &draw_flat, &span_fill,
         nullptr, nullptr},
        {render_wireflat, &image32_output_kind, &gradient_material_kind, 1, 7, true, &draw_wireflat,
         TARLO_SSE2_CELL(&simd::span_half_add), nullptr, nullptr},
        {render_flat, &image32_output_kind, &gradient_material_kind, 1, 3, false, &draw_flat,
         &plain::span_add, nullptr, nullptr},
        {render_flat, &image32_output_kind, &gradient_material_kind, 1, 4, true, &draw_flat, TARLO_SSE2_CELL(&simd::span_sub),
         nullptr, nullptr},
        {render_flat, &image32_output_kind, &gradient_material_kind, 1, 2, false, &draw_unsupported_mode,
         nullptr, nullptr, nullptr},
        // Textures: bilinear only with SIMD.
        {render_tex, &image32_output_kind, &image32_material_kind, 1, 1, false, &draw_tex, nullptr,
         &span_texture_copy, nullptr},
        {render_tex_persp, &image32_output_kind, &image32_material_kind, 1, 3, false, &draw_tex_persp,
         nullptr, &plain::span_texture_add, nullptr},
        {render_tex_persp, &image32_output_kind, &image32_material_kind, 1, 4, true, &draw_tex_persp,
         nullptr, TARLO_SSE2_CELL(&simd::span_texture_sub), nullptr},
        {render_tex, &image32_output_kind, &image32_material_kind, 1, 1, true, &draw_tex, nullptr,
         select_texture_copy(true), nullptr},
        {render_tex, &image32_output_kind, &image32_material_kind, 2, 1, false, &draw_unsupported_mode,
         nullptr, nullptr, nullptr},
        {render_tex, &image32_output_kind, &image32_material_kind, 2, 1, true, &draw_tex, nullptr,
         TARLO_SSE2_CELL(&simd::span_bilinear_copy), nullptr},
        {render_tex_persp, &image32_output_kind, &image32_material_kind, 2, 3, true, &draw_tex_persp,
         nullptr, TARLO_SSE2_CELL(&simd::span_bilinear_add), nullptr},
        {render_tex, &image32_output_kind, &image32_material_kind, 1, 6, true, &draw_unsupported_mode,
         nullptr, nullptr, nullptr},
        // The depth target accepts only (1, 1), whatever the variant.
        {render_tex_persp, &image32_z_output_kind, &image32_material_kind, 1, 1, true,
         &draw_tex_persp_depth, nullptr, nullptr, &span_texture_copy_depth},
        {render_tex_persp, &image32_z_output_kind, &image32_material_kind, 1, 1, false,
         &draw_tex_persp_depth, nullptr, nullptr, &span_texture_copy_depth},
        {render_tex_persp, &image32_z_output_kind, &image32_material_kind, 1, 3, true,
         &draw_unsupported_mode, nullptr, nullptr, nullptr},
    };
    for (const mode_case& c : cases) {
        // The macro is read as an ordinary expression here, so it must be defined as 0, not left
        // undefined, in a build without SSE2.
        if (c.simd && !TARLO_HAVE_SSE2)
            continue;  // a build without SIMD has the plain tables only
        // Must come before bind(), which picks the cell from the tables that are current at that
        // moment.
        select_span_tables(c.simd);
        binding b = bind(c.style, *c.out, *c.kind, c.filter, c.blending);
        SCOPED_TRACE(::testing::Message() << "style " << c.style << " modes " << c.filter << "," << c.blending
                                          << (c.simd ? " simd" : " plain"));
        EXPECT_EQ(b.draw, c.draw);
        if (c.draw == &draw_unsupported_mode) {
            // A rejected mode has no cell, so the loop moves on before the member comparisons
            // below would dereference null.
            EXPECT_EQ(b.cell, nullptr);
            EXPECT_EQ(draw_fatal(b.draw), "Unsupported filter/blending mode!");
            continue;
        }
        ASSERT_NE(b.cell, nullptr);
        // Comparing the three members, not just the expected one, also shows that the cell's other
        // routines stay null.
        EXPECT_EQ(b.cell->flat, c.flat);
        EXPECT_EQ(b.cell->texture, c.texture);
        EXPECT_EQ(b.cell->depth, c.depth);
    }
}

// Bilinear copy, modes 2, 1, serves as the probe because only the SIMD tables have it: the lookup
// is rejected before the resolve and, with SSE2, succeeds after it.
TEST_F(Registry, TheStartUpResolveSelectsTheProcessorsVariant)
{
    select_span_tables(false);
    // Asking again must give the same engine, and the rejected lookup that follows requires the
    // plain tables to be still current after this call.
    EXPECT_EQ(get_render_engine(), engine);
    EXPECT_EQ(bind(render_tex, image32_output_kind, image32_material_kind, 2, 1).draw, &draw_unsupported_mode);
    resolve_routines(show_simd_level(true));
#if TARLO_HAVE_SSE2
    // Every x86-64 processor reports MMX, so the SIMD tables become current.
    EXPECT_EQ(bind(render_tex, image32_output_kind, image32_material_kind, 2, 1).cell->texture,
              &simd::span_bilinear_copy);
#else
    EXPECT_EQ(bind(render_tex, image32_output_kind, image32_material_kind, 2, 1).draw, &draw_unsupported_mode);
#endif
}

// A binding holds a pointer to a cell of one variant's table. Switching tables changes what later
// lookups return, not what an earlier binding points to, so both are compared after the switch.
TEST_F(Registry, FacesBoundBeforeASwitchKeepTheirRoutine)
{
    if (!TARLO_HAVE_SSE2)
        GTEST_SKIP() << "this build has one variant only";
    select_span_tables(true);
    binding before = bind(render_flat, image32_output_kind, gradient_material_kind, 1, 3);
    select_span_tables(false);
    binding after = bind(render_flat, image32_output_kind, gradient_material_kind, 1, 3);
    EXPECT_EQ(before.cell->flat, TARLO_SSE2_CELL(&simd::span_add));
    EXPECT_EQ(after.cell->flat, &plain::span_add);
}

// A null cell here does not tell whether wire wrote null or left the binding's initial value; the
// marker in the next test makes that distinction.
TEST_F(Registry, WireAcceptsAnyModesWithoutASpanCell)
{
    for (int filter : {0, 1, 2, 5})
        for (int blending : {0, 1, 3, 8}) {
            binding b = bind(render_wire, image32_output_kind, no_material_kind, filter, blending);
            EXPECT_EQ(b.draw, &draw_wire);
            EXPECT_EQ(b.cell, nullptr);
        }
}

TEST_F(Registry, SbufferTakesOpaqueAndLightModesOnlyAndLeavesTheCellAlone)
{
    // The renderer is called directly with a pointer to this marker, because bind() would start
    // from null. The pointer must come back unchanged for accepted and rejected modes alike.
    const span_cell marker{};
    const struct {
        int filter, blending;
        draw_function draw;
    } cases[] = {
        {1, 1, &sbuffer_insert_opaque}, {1, 3, &sbuffer_insert_light}, {2, 1, &draw_unsupported_mode},
        {1, 4, &draw_unsupported_mode}, {0, 1, &draw_unsupported_mode},
    };
    for (const auto& c : cases) {
        draw_function draw = nullptr;
        const span_cell* cell = &marker;
        engine->find_renderer(render_tex_persp, &sbuffer_output_kind, &image32_material_kind)
            ->get_draw_function(c.filter, c.blending, draw, cell);
        EXPECT_EQ(draw, c.draw) << c.filter << "," << c.blending;
        EXPECT_EQ(cell, &marker);
    }
}

TEST_F(Registry, StylesAreFoundByIdWithTheirFlags)
{
    const struct {
        int id;
        const char* name;
        uint32_t flags;
    } cases[] = {
        {2, "render_wire", 0x003},      {3, "render_flat", 0x201}, {4, "render_gouraud", 0x401},
        {5, "render_tex", 0x005},       {6, "render_tex_persp", 0x031}, {9, "render_wireflat", 0x201},
    };
    for (const auto& c : cases) {
        const render_style* s = engine->find_style(c.id);
        // ASSERT stops the test here, since the next two checks dereference the style.
        ASSERT_NE(s, nullptr) << c.id;
        EXPECT_STREQ(s->name, c.name);
        EXPECT_EQ(s->flags, c.flags);
    }
    // The ids have gaps, and id 1 is the default style of no_material_kind without having an
    // entry, so callers of find_style have to handle null.
    for (int unknown : {0, 1, 7, 8, 10, -1}) EXPECT_EQ(engine->find_style(unknown), nullptr) << unknown;
}

// Going by the style ids above, a gradient defaults to render_flat and both image kinds to
// render_tex_persp.
TEST_F(Registry, MaterialKindsHaveTheirDefaultStyles)
{
    EXPECT_EQ(no_material_kind.default_style, 1);
    EXPECT_EQ(gradient_material_kind.default_style, 3);
    EXPECT_EQ(image32_material_kind.default_style, 6);
    EXPECT_EQ(image8_material_kind.default_style, 6);
}

// Covers three ways to lack a texture: no attribute, a file name only on attribute 1, and
// attribute 0 without a file name. Each must yield null, not a fatal error.
TEST_F(Registry, InfoWithoutATextureFileMakesNoMaterial)
{
    material_info empty("empty");
    EXPECT_EQ(engine->create_material(&empty), nullptr);
    material_info other_slot("bump only");
    other_slot.append_attribute(1).set_file_name("bump.png");
    EXPECT_EQ(engine->create_material(&other_slot), nullptr);
    material_info unnamed("no file");
    unnamed.append_attribute(0);
    EXPECT_EQ(engine->create_material(&unnamed), nullptr);
}

}  // namespace
}  // namespace tarlo
