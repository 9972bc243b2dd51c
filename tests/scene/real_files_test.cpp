// The reader against real scene files from the shared test data, checked
// against an independent reader where one is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "scene/load_3ds.h"
#include "scene/scene.h"
#include "scene_fixture.h"
#include "support/fatal_trap.h"

#ifdef TARLO_HAVE_LIB3DS
#include <lib3ds/file.h>
#include <lib3ds/camera.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#endif

namespace tarlo {
namespace {

namespace fs = std::filesystem;
using testing::catch_fatal;
using testing::recording_engine;

const fs::path folder = fs::path(TARLO_TESTDATA) / "3ds";

// Files the data's README marks as corrupt, truncated or fuzzed.
std::set<std::string> refused_files()
{
    // An unreadable README makes getline fail at once and leaves the set empty, so every scene
    // file is then expected to load.
    std::set<std::string> names;
    std::ifstream readme(fs::path(TARLO_TESTDATA) / "README.md");
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| 3ds/", 0) != 0) continue;
        // "| 3ds/" is six characters long, so the name starts at index 6 and runs to the next
        // space: the row "| 3ds/a.3ds | truncated |" gives "a.3ds". The tests look up the bare
        // file name in this set, so case and extension must match the directory entry exactly.
        const std::string name = line.substr(6, line.find(' ', 6) - 6);
        // The words are looked for in the whole row and in lower case only. A row that holds two
        // of them still adds its name once, because names is a set.
        for (const char* word : {"corrupt", "truncated", "fuzzed"})
            if (line.find(word) != std::string::npos) names.insert(name);
    }
    return names;
}

std::vector<fs::path> scene_files()
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string ext = e.path().extension().string();
        // Lowering the extension lets "A.3DS" count as a scene file too. The cast to unsigned char
        // is needed because std::tolower is undefined for negative char values.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".3ds") files.push_back(e.path());
    }
    // A directory iterator gives entries in no specified order; sorting makes each run visit the
    // files, and report failures, in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(RealFiles, ValidFilesLoadAndCorruptOnesAreRefused)
{
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared test data at " << folder;
    const std::set<std::string> refused = refused_files();
    recording_engine engine;
    set_default_engine(&engine);
    int loaded = 0;
    for (const fs::path& p : scene_files()) {
        SCOPED_TRACE(p.filename().string());
        const std::string name = p.string();
        std::unique_ptr<scene> s;
        // The lambda fills s from outside the trap, so a successful load outlives the call. The
        // result is the fatal message, or nullopt if the load ran through.
        const auto message = catch_fatal([&] { s = load_3ds(name.c_str()); });
        if (refused.count(p.filename().string())) {
            // A file the README marks as bad must end in a fatal error that names the path given
            // to the loader. The continue then skips the checks below, which need a loaded scene
            // in s.
            ASSERT_TRUE(message.has_value());
            EXPECT_NE(message->find(name), std::string::npos) << *message;
            continue;
        }
        ASSERT_EQ(message, std::nullopt);
        ++loaded;
        // Neighbours by their definition: the last other face found in both
        // end vertices' face lists.
        for (const auto& o : s->objects())
            for (const face& f : o->faces())
                for (int e = 0; e < 3; ++e) {
                    // Edge e runs from corner e to the next one, and the modulo closes the
                    // triangle: edge 2 joins corners 2 and 0.
                    const vertex* a = f.vertices[e];
                    const vertex* b = f.vertices[(e + 1) % 3];
                    const face* want = nullptr;
                    for (int i = 0; i < a->face_count; ++i) {
                        const face* g = a->face_list[i];
                        // The face itself is in both lists and has to be left out. There is no
                        // break after a hit, so a later shared face replaces an earlier one: if
                        // both lists hold f, g1 and g2 in that order, g2 is wanted. An edge no
                        // other face shares keeps null.
                        if (g != &f && std::find(b->face_list, b->face_list + b->face_count, g) !=
                                           b->face_list + b->face_count)
                            want = g;
                    }
                    ASSERT_EQ(f.neighbours[e], want) << o->name() << " face " << (&f - o->faces().data());
                }
        for (const auto& o : s->objects())
            for (const face& f : o->faces()) {
                ASSERT_EQ(f.vertex_count, 3);
                for (int k = 0; k < 3; ++k) {
                    // Each corner must point into the vertex array of its own object, from its
                    // start up to but not including its end.
                    ASSERT_GE(f.vertices[k], o->vertices().data());
                    ASSERT_LT(f.vertices[k], o->vertices().data() + o->vertex_count());
                }
            }
    }
    set_default_engine(nullptr);
    // Without this, a folder that is empty or holds only refused files would pass with nothing
    // checked.
    EXPECT_GT(loaded, 0);
}

#ifdef TARLO_HAVE_LIB3DS

// Walks siblings with the loop and children by recursion, so the depth of the recursion follows
// the depth of the tree. Both counts are added to, never reset, so the caller has to start them at
// zero. Children are visited under nodes of every type, but only object nodes and their position
// keys are counted.
void count_nodes(Lib3dsNode* n, int& objects, int& position_keys)
{
    for (; n; n = n->next) {
        if (n->type == LIB3DS_OBJECT_NODE) {
            ++objects;
            for (Lib3dsLin3Key* k = n->data.object.pos_track.keyL; k; k = k->next) ++position_keys;
        }
        count_nodes(n->childs, objects, position_keys);
    }
}

TEST(RealFiles, MeshesMatchAnIndependentReader)
{
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared test data at " << folder;
    const std::set<std::string> refused = refused_files();
    recording_engine engine;
    set_default_engine(&engine);
    for (const fs::path& p : scene_files()) {
        if (refused.count(p.filename().string())) continue;
        SCOPED_TRACE(p.filename().string());
        const std::string name = p.string();
        Lib3dsFile* ref = lib3ds_file_load(name.c_str());
        ASSERT_NE(ref, nullptr);
        std::unique_ptr<scene> s = read_3ds(name.c_str());

        // Our objects by name, in file order (names may repeat).
        std::multimap<std::string, const object*> ours;
        // Objects with points are counted apart because the two readers may disagree about empty
        // ones, which the mesh loop lets pass.
        int ours_with_points = 0;
        for (const auto& o : s->objects()) {
            ours.emplace(o->name(), o.get());
            if (o->vertex_count() > 0) ++ours_with_points;
        }
        int theirs_with_points = 0;
        std::set<const object*> used;
        for (Lib3dsMesh* m = ref->meshes; m; m = m->next) {
            SCOPED_TRACE(m->name);
            if (m->points > 0) ++theirs_with_points;
            // The first unused object of that name and size: names repeat
            // and the other reader may list meshes in another order.
            const object* match = nullptr;
            // Equal names keep their insertion order in a multimap, so candidates come in file
            // order. With two objects called "Box" of 8 and 4 points, a mesh of 4 points passes
            // over the first and takes the second.
            auto range = ours.equal_range(m->name);
            for (auto it = range.first; it != range.second && !match; ++it)
                if (it->second->vertex_count() == static_cast<int>(m->points) &&
                    it->second->face_count() == static_cast<int>(m->faces) && !used.count(it->second))
                    match = it->second;
            if (match) used.insert(match);
            if (!match && m->points == 0) continue;
            ASSERT_NE(match, nullptr);
            ASSERT_EQ(match->face_count(), static_cast<int>(m->faces));
            for (unsigned i = 0; i < m->points; ++i) {
                // The scene swaps the second and third axes: a point the other reader gives as (1,
                // 2, 3) must be (1, 3, 2) here. Swapping involves no rounding, so the comparison
                // is exact.
                const _3dvect v = match->vertices()[i].position;
                ASSERT_EQ(v.x, m->pointL[i].pos[0]) << i;
                ASSERT_EQ(v.y, m->pointL[i].pos[2]) << i;
                ASSERT_EQ(v.z, m->pointL[i].pos[1]) << i;
            }
            for (unsigned i = 0; i < m->faces; ++i) {
                const face& f = match->faces()[i];
                // Subtracting the start of the vertex array turns the corner pointer back into an
                // index. The corners must keep the file's order, although swapping two axes
                // mirrors the shape.
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(f.vertices[k] - match->vertices().data(), m->faceL[i].points[k]) << i;
            }
        }
        // The loop above proves that each mesh with points has its own partner here; equal counts
        // then rule out surplus objects on our side.
        EXPECT_EQ(ours_with_points, theirs_with_points);

        int cameras = 0;
        for (Lib3dsCamera* c = ref->cameras; c; c = c->next, ++cameras) {
            const camera* mine = s->find_camera(c->name);
            EXPECT_EQ(mine->position(), (_3dvect{c->position[0], c->position[2], c->position[1]}));
            EXPECT_EQ(mine->target(), (_3dvect{c->target[0], c->target[2], c->target[1]}));
            EXPECT_EQ(mine->roll(), c->roll);
        }
        // The loop goes through the other reader's cameras only, so an extra camera of ours shows
        // up just in this count.
        EXPECT_EQ(static_cast<int>(s->cameras().size()), cameras);

        int their_nodes = 0, their_keys = 0;
        count_nodes(ref->nodes, their_nodes, their_keys);
        int our_nodes = 0, our_keys = 0;
        for (const auto& t : s->tracks())
            if (t->kind() == track_kind::object) {
                ++our_nodes;
                our_keys += static_cast<int>(t->keys(key_list::position).size());
            }
        EXPECT_EQ(our_nodes, their_nodes);
        EXPECT_EQ(our_keys, their_keys);
        // The meshes, cameras and nodes read above belong to ref, so it can be freed only after
        // the last comparison.
        lib3ds_file_free(ref);
    }
    set_default_engine(nullptr);
}

#endif

}  // namespace
}  // namespace tarlo
