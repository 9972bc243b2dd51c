// The generated scenes through the show's own 3DS reader and renderer.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "datagen.h"
#include "members.h"
#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/filesystem.h"
#include "resources/image.h"
#include "scene/load_3ds.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "support/fatal_trap.h"

namespace tarlo::datagen {
namespace {

// Loads the staged scenes with load_3ds() and tests them from the loader to the picture. The
// fixture generates the files, enters the staging directory and sets up the disk filesystem and
// render engine that the loads and renders use. The tests compare the objects with the in-memory
// models, check that materials are bound, and render scenes through their cameras to count covered
// pixels. catch_fatal turns a fatal error in the show's code into a test failure.
class staged_scenes : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarlo_scenes_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_TRUE(generate_all(root_, TARLO_FONT_DIR));
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "staging");
        current_filesystem = &disk_filesystem;
        set_default_engine(get_render_engine());
    }
    void TearDown() override
    {
        // Go back first, so that the process is not left in a deleted directory.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path root_, previous_;
};

TEST_F(staged_scenes, ReaderFindsEveryObjectWithItsMesh)
{
    for (const auto& [name, model] : scene_models()) {
        SCOPED_TRACE(name);
        std::optional<std::string> failure = testing::catch_fatal([&] {
            std::unique_ptr<scene> s = load_3ds(name.c_str());
            // The in-memory model is the reference: a mesh found under the right name must also
            // have its vertex and face counts.
            for (const mesh_object& m : model.objects) {
                object* o = s->find_object(m.name.c_str());
                EXPECT_EQ(o->vertex_count(), static_cast<int>(m.points.size())) << m.name;
                EXPECT_EQ(o->face_count(), static_cast<int>(m.faces.size())) << m.name;
            }
            for (const camera_object& c : model.cameras) s->find_camera(c.name.c_str());
            ASSERT_NE(s->active_camera(), nullptr);
        });
        EXPECT_EQ(failure, std::nullopt);
    }
}

TEST_F(staged_scenes, TexturedScenesBindTheirMaterials)
{
    for (const char* name : {"volum.3ds", "te2rb.3ds"}) {
        SCOPED_TRACE(name);
        std::optional<std::string> failure = testing::catch_fatal([&] {
            std::unique_ptr<scene> s = load_3ds(name);
            s->bind_material_infos();
            for (const auto& info : s->material_infos()) EXPECT_NE(info->material, nullptr) << info->name;
        });
        EXPECT_EQ(failure, std::nullopt);
    }
}

// Rendered through each part's camera at the start, middle and end of the
// part's time on screen, the scene covers a good share of the frame.
TEST_F(staged_scenes, AnimatedCamerasKeepTheContentInView)
{
    const struct {
        const char* scene;
        const char* camera;
        // Each pair has the 2:1 ratio of the 512 × 256 frame.
        float view_w, view_h;
        float frames;  // the part's length in keyframes
        int min_share;  // percent of the frame the bare mesh must cover
    } cases[] = {
        {"ringe.3ds", "Camera01", 3.3333333f, 1.6666666f, 25 * 23.3f, 5},
        // The cigar is small on purpose: a flare on each of its points
        // makes it several times larger on screen.
        {"cigar.3ds", "Camera01", 3.3333333f, 1.6666666f, 45 * 23.0f, 2},
        {"volum.3ds", "camera03", 1.8181818f, 0.9090909f, 35 * 51.8f, 5},
        {"lysobj.3ds", "camera01", 3.3333333f, 1.6666666f, 35 * 38.4f, 5},
        {"lysobj.3ds", "camera02", 3.3333333f, 1.6666666f, 35 * 38.4f, 5},
        {"lysobj.3ds", "camera03", 3.3333333f, 1.6666666f, 35 * 38.4f, 5},
        {"te2rb.3ds", "camera02", 8.0f, 4.0f, 35 * 52.7f, 5},
    };
    std::uint32_t white[256];
    // With all 256 entries white, a covered pixel is non-zero whatever entry the shading picks.
    std::fill(std::begin(white), std::end(white), 0x00FFFFFFu);
    // Declared outside the loop so that it outlives the scenes that are given its address.
    gradient32_material paint(white, "paint");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + c.camera);
        std::optional<std::string> failure = testing::catch_fatal([&] {
            std::unique_ptr<scene> s = load_3ds(c.scene);
            s->set_render_style(3);
            s->set_material(&paint);
            // Faces turned away from the camera count too, so the share does not depend on
            // winding.
            s->set_two_sided(1);
            s->set_view_window(c.view_w, c.view_h);
            s->set_far(20000.0f);
            s->set_active_camera(c.camera);
            s->flat_shades({1, 0, 0}, 0);
            image32 frame(512, 256);
            image32_output out(&frame);
            // For ringe.3ds, 25 * 23.3 gives 582.5 keyframes, so it is rendered at 0, 291.25 and
            // 582.5.
            for (float t : {0.0f, 0.5f * c.frames, c.frames}) {
                frame.clear(0);
                s->render(&out, t);
                // The top byte is masked out in the count, so only colour counts as coverage.
                int lit = 0;
                for (int y = 0; y < 256; ++y)
                    for (int x = 0; x < 512; ++x) lit += (frame.row32(y)[x] & 0x00FFFFFF) != 0;
                // The frame has 131072 pixels, so 5 percent asks for more than 6553 lit ones and
                // the cigar's 2 percent for more than 2621.
                EXPECT_GT(lit, 512 * 256 * c.min_share / 100) << "frame " << t;
            }
        });
        EXPECT_EQ(failure, std::nullopt);
    }
}

}  // namespace
}  // namespace tarlo::datagen
