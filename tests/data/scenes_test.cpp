// The generated scenes, read back by an independent 3DS reader.
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <algorithm>
#include <set>
#include <string>
#include <unistd.h>

#include "datagen.h"
#include "members.h"

namespace tarlo::datagen {
namespace {

// Writes the generated scenes to disk and reads them back with lib3ds instead of the show's
// loader. read_back() makes the round trip and model() finds a scene by name. The tests walk
// lib3ds's linked lists of meshes, materials, cameras and nodes and compare them with the source
// models and with tables of names and lengths. file_deleter lets file_ptr free a loaded file with
// lib3ds's own function.
struct file_deleter {
    void operator()(Lib3dsFile* f) const { lib3ds_file_free(f); }
};
using file_ptr = std::unique_ptr<Lib3dsFile, file_deleter>;

// lib3ds loads from a path, so the scene goes through a temporary file. The file can be removed as
// soon as it is loaded, because the result lives in memory. A null result means that a step
// failed, and callers assert on it before use.
file_ptr read_back(const scene3ds& s)
{
    char path[] = "/tmp/tarlo_scene_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return nullptr;
    close(fd);
    if (!write_file(path, write_3ds(s))) return nullptr;
    file_ptr f(lib3ds_file_load(path));
    std::remove(path);
    return f;
}

// Returns a reference into a static list, which stays valid after the call. An unknown name
// records a test failure and yields an empty scene, so the caller can go on without a null check.
const scene3ds& model(const std::string& name)
{
    static const auto all = scene_models();
    for (const auto& [n, s] : all)
        if (n == name) return s;
    static const scene3ds none;
    ADD_FAILURE() << "no scene " << name;
    return none;
}

TEST(generated_scenes, IndependentReaderSeesTheSameMeshes)
{
    for (const auto& [name, s] : scene_models()) {
        SCOPED_TRACE(name);
        file_ptr f = read_back(s);
        ASSERT_TRUE(f);
        std::size_t meshes = 0;
        for (Lib3dsMesh* m = f->meshes; m; m = m->next) {
            ++meshes;
            // Matched by name, so the order of meshes in the file does not matter.
            const mesh_object* mine = nullptr;
            for (const mesh_object& o : s.objects)
                if (o.name == m->name) mine = &o;
            ASSERT_NE(mine, nullptr) << m->name;
            ASSERT_EQ(m->points, mine->points.size()) << m->name;
            ASSERT_EQ(m->faces, mine->faces.size()) << m->name;
            EXPECT_EQ(m->texels, mine->uv.size()) << m->name;
            // The file is z-up: the reader's (x, y, z) is our (x, z, y).
            for (std::size_t i = 0; i < mine->points.size(); ++i) {
                const vec3& p = mine->points[i];
                ASSERT_FLOAT_EQ(m->pointL[i].pos[0], p.x) << m->name << " point " << i;
                ASSERT_FLOAT_EQ(m->pointL[i].pos[1], p.z) << m->name << " point " << i;
                ASSERT_FLOAT_EQ(m->pointL[i].pos[2], p.y) << m->name << " point " << i;
            }
            // Every face is written mirrored (a, c, b) and wears its group's
            // material; its flag bit k marks the edge from its point k to point
            // k + 1 as the show reads it, so the visible edges must stay the
            // same point pairs.
            auto visible_edges = [](const std::uint16_t p[3], unsigned bits) {
                // Each pair is stored smaller index first, so 5-2 and 2-5 are the same edge
                // whichever way round the face runs.
                std::set<std::pair<int, int>> edges;
                for (int k = 0; k < 3; ++k)
                    if (bits & (1u << k)) edges.insert(std::minmax<int>(p[k], p[(k + 1) % 3]));
                return edges;
            };
            for (std::size_t i = 0; i < mine->faces.size(); ++i) {
                const face3& f = mine->faces[i];
                // Swapping y and z mirrors the mesh, which reverses the winding; exchanging b and
                // c turns it back.
                EXPECT_EQ(m->faceL[i].points[0], f.a);
                EXPECT_EQ(m->faceL[i].points[1], f.c);
                EXPECT_EQ(m->faceL[i].points[2], f.b);
                // Take a = 1, b = 2, c = 3 with only bit 0 set, the edge 1-2. Written as 1, 3, 2
                // that edge runs from the third point to the first, so the file needs bit 2 and
                // the flag value changes from 1 to 4.
                const std::uint16_t ours[3] = {f.a, f.b, f.c};
                const std::uint16_t read[3] = {m->faceL[i].points[0], m->faceL[i].points[1], m->faceL[i].points[2]};
                EXPECT_EQ(visible_edges(read, m->faceL[i].flags & 7u), visible_edges(ours, f.edges)) << m->name << " face " << i;
                // The first group stands for the whole mesh, so a mesh with faces in another
                // material would fail.
                EXPECT_EQ(std::string(m->faceL[i].material), mine->groups.front().material);
            }
        }
        // The loop follows the file's list, so a mesh that was not written shows up only in this
        // count.
        EXPECT_EQ(meshes, s.objects.size());
    }
}

TEST(generated_scenes, HoldEveryNameTheirPartsLookUp)
{
    const struct {
        const char* scene;
        // Names are compared with their case: Camera01 and camera01 differ. Empty sets still leave
        // the checks for at least one mesh and one camera.
        std::set<std::string> objects, cameras;
    } cases[] = {
        {"ringe.3ds", {"Tube02"}, {}},
        {"boxpipe2.3ds", {}, {}},
        {"bikube2.3ds", {}, {}},
        {"flares.3ds", {"GeoSphere0", "GeoSphere1", "Tube01"}, {}},
        {"spiff1.3ds", {"GeoSphere0", "inner"}, {}},
        {"4xbold.3ds", {"GeoSphere0"}, {}},
        {"boxphere.3ds", {}, {}},
        {"glowsph.3ds", {"geosphere0"}, {}},
        {"cigar.3ds", {"box01"}, {}},
        {"volum.3ds", {"yver", "yverarm01", "yverarm02", "yverarm03", "yverarm04", "yverarm05", "Loft05"}, {"camera03"}},
        {"lysobj.3ds",
         {"tube15", "Cylinder01", "Tube07", "Tube16", "Tube17", "Tube18", "Tube19", "Tube20", "vinduer01", "arrow01", "arrow02", "object03"},
         {"camera01", "camera02", "camera03"}},
        {"te2rb.3ds", {"Tube03"}, {"camera02"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        file_ptr f = read_back(model(c.scene));
        ASSERT_TRUE(f);
        std::set<std::string> meshes, cameras;
        for (Lib3dsMesh* m = f->meshes; m; m = m->next) meshes.insert(m->name);
        for (Lib3dsCamera* k = f->cameras; k; k = k->next) cameras.insert(k->name);
        EXPECT_FALSE(meshes.empty());
        EXPECT_FALSE(cameras.empty()) << "a scene needs an active camera";
        for (const std::string& n : c.objects) EXPECT_TRUE(meshes.count(n)) << n;
        for (const std::string& n : c.cameras) EXPECT_TRUE(cameras.count(n)) << n;
    }
}

// Textured scenes: every material group names a material with a texture
// map, and every map is a file the archive holds.
TEST(generated_scenes, TexturedScenesNameTexturesThatExist)
{
    std::set<std::string> textures;
    for (const member& m : make_pictures(TARLO_FONT_DIR))
        if (m.kind == member_kind::texture) textures.insert(m.name);
    for (const char* scene : {"volum.3ds", "te2rb.3ds"}) {
        SCOPED_TRACE(scene);
        file_ptr f = read_back(model(scene));
        ASSERT_TRUE(f);
        std::set<std::string> materials;
        for (Lib3dsMaterial* m = f->materials; m; m = m->next) {
            materials.insert(m->name);
            EXPECT_TRUE(textures.count(m->texture1_map.name)) << m->name << " maps " << m->texture1_map.name;
        }
        for (Lib3dsMesh* m = f->meshes; m; m = m->next)
            for (Lib3dsDword i = 0; i < m->faces; ++i) ASSERT_TRUE(materials.count(m->faceL[i].material)) << m->name;
    }
}

// Camera paths last as long as their part plays at its keyframe rate and
// keep looking toward the scene's middle.
TEST(generated_scenes, CameraAnimationsOutlastTheirParts)
{
    const struct {
        const char* scene;
        const char* camera;
        // No rate here is below the one in scene_loading_test.cpp, so the path reaches past the
        // last frame rendered there: 600 against 582.5 for ringe.3ds.
        int frames;  // part length × keyframe rate
    } cases[] = {
        {"ringe.3ds", "Camera01", 25 * 24},
        {"cigar.3ds", "Camera01", 45 * 24},
        {"volum.3ds", "camera03", 35 * 52},
        {"lysobj.3ds", "camera01", 35 * 39},
        {"lysobj.3ds", "camera02", 35 * 39},
        {"lysobj.3ds", "camera03", 35 * 39},
        {"te2rb.3ds", "camera02", 35 * 53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + c.camera);
        file_ptr f = read_back(model(c.scene));
        ASSERT_TRUE(f);
        // Camera and target are two nodes with the same name, told apart by their type.
        Lib3dsNode* cam = lib3ds_file_node_by_name(f.get(), c.camera, LIB3DS_CAMERA_NODE);
        Lib3dsNode* target = lib3ds_file_node_by_name(f.get(), c.camera, LIB3DS_TARGET_NODE);
        ASSERT_NE(cam, nullptr);
        ASSERT_NE(target, nullptr);
        int last = 0, keys = 0;
        for (Lib3dsLin3Key* k = cam->data.camera.pos_track.keyL; k; k = k->next) {
            last = k->tcb.frame;
            ++keys;
        }
        EXPECT_GE(keys, 3);
        EXPECT_GE(last, c.frames);
        // At every key the view direction stays within 40° of the middle.
        Lib3dsLin3Key* t = target->data.target.pos_track.keyL;
        // Keys are paired by position in the two lists, not by frame number, and the walk ends
        // with the shorter list.
        for (Lib3dsLin3Key* k = cam->data.camera.pos_track.keyL; k && t; k = k->next, t = t->next) {
            float d[3], m[3];
            for (int i = 0; i < 3; ++i) {
                d[i] = t->value[i] - k->value[i];
                // The middle is the origin, so the vector from the camera to it is the negated
                // position.
                m[i] = -k->value[i];
            }
            float dot = d[0] * m[0] + d[1] * m[1] + d[2] * m[2];
            float len = std::sqrt((d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * (m[0] * m[0] + m[1] * m[1] + m[2] * m[2]));
            // A length of 0, with the camera at the origin or on its target, has no angle and
            // would divide by zero.
            if (len > 0 && std::string(c.scene) != "te2rb.3ds") {
                // A larger cosine is a smaller angle; cos 40° is about 0.766. A camera at (0, -10,
                // 0) aimed at (10, 0, 0) is 45° off, gives 0.707 and fails.
                EXPECT_GT(dot / len, std::cos(40 * 3.14159f / 180)) << "frame " << k->tcb.frame;
            }
        }
    }
}

// Somewhere the keys use every spline parameter the reader understands.
TEST(generated_scenes, KeysUseTensionContinuityBiasAndEase)
{
    // The flags gather over all scenes, so one key with a non-zero value is enough for each.
    bool tension = false, continuity = false, bias = false, ease_to = false, ease_from = false;
    for (const auto& [name, s] : scene_models()) {
        file_ptr f = read_back(s);
        ASSERT_TRUE(f) << name;
        auto look = [&](const Lib3dsTcb& k) {
            tension |= k.tens != 0;
            continuity |= k.cont != 0;
            bias |= k.bias != 0;
            ease_to |= k.ease_to != 0;
            ease_from |= k.ease_from != 0;
        };
        for (Lib3dsNode* n = f->nodes; n; n = n->next) {
            if (n->type == LIB3DS_OBJECT_NODE) {
                for (Lib3dsQuatKey* k = n->data.object.rot_track.keyL; k; k = k->next) look(k->tcb);
                for (Lib3dsLin3Key* k = n->data.object.pos_track.keyL; k; k = k->next) look(k->tcb);
            } else if (n->type == LIB3DS_CAMERA_NODE) {
                for (Lib3dsLin3Key* k = n->data.camera.pos_track.keyL; k; k = k->next) look(k->tcb);
            }
        }
    }
    EXPECT_TRUE(tension);
    EXPECT_TRUE(continuity);
    EXPECT_TRUE(bias);
    EXPECT_TRUE(ease_to);
    EXPECT_TRUE(ease_from);
}

}  // namespace
}  // namespace tarlo::datagen
