// A scene drawn through the real engine into a frame buffer: binding by
// output kind, projection and the flat rasterizer meet here.
#include <gtest/gtest.h>

#include <array>

#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/image.h"
#include "scene/scene.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

struct flat_scene : ::testing::Test {
    std::array<std::uint32_t, 256> colours{};
    gradient32_material* glow = nullptr;
    scene s{"flat", get_render_engine()};
    image32 frame{64, 32};
    image32_output out{&frame};
    std::unique_ptr<gradient32_material> owned;

    flat_scene()
    {
        for (int i = 0; i < 256; ++i) colours[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i) << 8;
        owned = std::make_unique<gradient32_material>(colours.data(), "glow");
        glow = owned.get();
        frame.clear(0x00FF0000);
        s.set_view_window(2, 2);
        object& o = *s.new_object("quad");
        o.set_vertex_count(4);
        o.set_face_count(2);
        // A square facing the camera at z = 4, half the window wide.
        o.set_vertex(-1, -1, 4, 0);
        o.set_vertex(1, -1, 4, 1);
        o.set_vertex(1, 1, 4, 2);
        o.set_vertex(-1, 1, 4, 3);
        o.set_face(0, 1, 2, 7, 0);
        o.set_face(0, 2, 3, 7, 1);
        o.prepare();
        o.set_render_style(3);
        o.set_material(glow);
        o.flat_shades({0, 0, 1}, 0);
    }
};

TEST_F(flat_scene, DrawsTheFacesInTheirShadeColour)
{
    s.render(&out, matrix::identity(), 0);
    const int shade = s.objects()[0]->faces()[0].shade_index;
    EXPECT_EQ(shade, 254);  // facing the light
    // The square covers x, y in [-0.25, 0.25] of the window: pixels 24..39, 12..19.
    EXPECT_EQ(frame.row32(16)[32] & 0xFFFFFF, static_cast<std::uint32_t>(shade) << 8);
    EXPECT_EQ(frame.row32(13)[25] & 0xFFFFFF, static_cast<std::uint32_t>(shade) << 8);
    EXPECT_EQ(frame.row32(2)[2], 0x00FF0000u);
    EXPECT_EQ(frame.row32(16)[10], 0x00FF0000u);
    EXPECT_EQ(frame.row32(25)[32], 0x00FF0000u);
}

TEST_F(flat_scene, UnregisteredStyleFailsOnlyWhenDrawn)
{
    s.set_render_style(4);  // gouraud binds, but no renderer draws it
    EXPECT_EQ(testing::catch_fatal([&] { s.render(&out, matrix::identity(), 0); }), "Unimplemented renderer!");
}

}  // namespace
}  // namespace tarlo
