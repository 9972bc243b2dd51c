/*
 * Builds small 3DS files in memory as nested chunks, writes them to temporary files, and checks
 * the scene that read_3ds or load_3ds makes of them. Nested calls of the chunk helper mirror the
 * nesting in the file, and the order of the parts is the order on disk. File coordinates have z
 * up, so expected positions have y and z exchanged. Tests whose files hold face groups install a
 * default render_engine before reading and clear it afterwards, because that pointer is shared by
 * the whole process. Broken input is expected to end in a fatal error, whose text catch_fatal
 * returns.
 */
#include "scene/load_3ds.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "render/material.h"
#include "scene/scene.h"
#include "chunk_builder.h"
#include "scene_fixture.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using namespace tarlo::testing;

// One object with a triangle, inside the given top-level chunk id.
bytes triangle_file(std::uint16_t top)
{
    // The points come before the faces because face records refer to vertices that must already
    // exist. Each face is three vertex indices and its edge flags.
    const bytes obj = named("Tri", {chunk(0x4100, {points({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), faces({{0, 1, 2, 7}})})});
    if (top == 0x3D3D) return chunk(0x3D3D, {obj});
    return chunk(0x4D4D, {chunk(0x3D3D, {obj})});
}

// Goes through read_3ds, not load_3ds; the tests that look at cameras driven by nodes call
// load_3ds themselves. The temporary path lives until the call returns.
std::unique_ptr<scene> read(const std::string& name, const bytes& b) { return read_3ds(write_temp(name, b).c_str()); }

TEST(Load3ds, MainOrEditorChunkFirst)
{
    for (std::uint16_t top : {std::uint16_t(0x4D4D), std::uint16_t(0x3D3D)}) {
        // Printed in decimal, as is the file name below: 0x4D4D shows as 19789 and 0x3D3D as
        // 15677, so each case also gets a file of its own.
        SCOPED_TRACE(top);
        auto s = read("top" + std::to_string(top) + ".3ds", triangle_file(top));
        ASSERT_EQ(s->objects().size(), 1u);
        const object& o = *s->objects()[0];
        EXPECT_STREQ(o.name(), "Tri");
        ASSERT_EQ(o.vertex_count(), 3);
        // y and z swapped.
        EXPECT_EQ(o.vertices()[0].position, (_3dvect{1, 3, 2}));
        EXPECT_EQ(o.vertices()[2].position, (_3dvect{7, 9, 8}));
        ASSERT_EQ(o.face_count(), 1);
        // Faces hold pointers into the object's own vertex array, so index 1 of the file must have
        // become the address of vertex 1.
        EXPECT_EQ(o.faces()[0].vertices[1], &o.vertices()[1]);
        EXPECT_EQ(o.faces()[0].edge_bits, 7u);
    }
}

TEST(Load3ds, LightAndCameraMakeEmptyObjects)
{
    bytes light, cam;
    for (float f : {1.0f, 2.0f, 3.0f}) putf(light, f);
    // Position (1, 2, 3), target (10, 20, 30), roll 45; the eighth value is not checked here.
    for (float f : {1.0f, 2.0f, 3.0f, 10.0f, 20.0f, 30.0f, 45.0f, 35.0f}) putf(cam, f);
    // Two cameras with equal contents: the last check compares addresses, so it proves that the
    // first one in the file becomes active.
    const bytes file = chunk(0x4D4D, {chunk(0x3D3D, {named("Omni01", {chunk(0x4600, light)}),
                                                     named("Camera01", {chunk(0x4700, cam)}),
                                                     named("Camera02", {chunk(0x4700, cam)})})});
    auto s = load_3ds(write_temp("lightcam.3ds", file).c_str());
    ASSERT_EQ(s->objects().size(), 3u);
    // find_object ends in a fatal error on an unknown name instead of returning null, so the
    // result can be dereferenced directly.
    const object& lo = *s->find_object("Omni01");
    EXPECT_EQ(lo.vertex_count(), 0);
    EXPECT_EQ(lo.center(), (_3dvect{1, 3, 2}));
    // at() throws if no light was made, which makes the plain index on the next line valid.
    EXPECT_STREQ(s->lights().at(0)->name(), "Omni01");
    EXPECT_EQ(s->lights()[0]->bound_object(), &lo);
    const camera& c = *s->find_camera("Camera01");
    EXPECT_EQ(c.position(), (_3dvect{1, 3, 2}));
    EXPECT_EQ(c.target(), (_3dvect{10, 30, 20}));
    EXPECT_EQ(c.roll(), 45.0f);
    EXPECT_EQ(s->find_object("Camera01")->center(), (_3dvect{1, 3, 2}));
    EXPECT_EQ(s->active_camera(), &c);
}

TEST(Load3ds, MapChunksRecordTheirSlots)
{
    // A map chunk holds its file name, zero-terminated, in a chunk of its own inside.
    auto map = [](std::uint16_t id, const std::string& file) {
        bytes name;
        puts0(name, file);
        return chunk(id, {chunk(0xA300, name)});
    };
    bytes mname;
    puts0(mname, "Wood");
    // The material name must come first: a map before it is refused, as RefusesMalformedFiles
    // checks. The maps are listed in the order in which the attributes are expected.
    const bytes file = chunk(0x4D4D, {chunk(0x3D3D, {chunk(0xAFFF, {chunk(0xA000, mname), map(0xA200, "WOOD.JPG"),
                                                                      map(0xA33A, "GRAIN.PNG"), map(0xA230, "BUMP.PNG"),
                                                                      map(0xA34C, "REFL.GIF")})})});
    auto s = read("maps.3ds", file);
    material_info* info = s->find_material_info("Wood");
    ASSERT_NE(info, nullptr);
    struct Want {
        int slot;
        const char* file;
    };
    // 0xA200 and 0xA33A both give slot 0, so a second map for a slot is added as another attribute
    // and does not replace the first.
    const Want want[] = {{0, "WOOD.JPG"}, {0, "GRAIN.PNG"}, {3, "BUMP.PNG"}, {7, "REFL.GIF"}};
    ASSERT_EQ(info->attribute_count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(info->attributes[i]->slot, want[i].slot);
        EXPECT_STREQ(info->attributes[i]->file_name.get(), want[i].file);
    }
    // Material names are matched with case, unlike object names, which fall back to a match that
    // ignores it.
    EXPECT_EQ(s->find_material_info("wood"), nullptr);
}

// A position key list of one key with the given spline flags and floats.
bytes position_keys(std::uint16_t flags, std::initializer_list<float> spline, std::array<float, 3> value)
{
    // Parentheses matter: this is ten zero bytes, while braces would give the two bytes 10 and 0.
    // The key count follows these ten, then for each key its frame, flags, spline floats and
    // value.
    bytes b(10, 0);
    put32(b, 1);
    put32(b, 0x00050000u | 12u);  // frame 12; the high half is not part of it
    put16(b, flags);
    for (float f : spline) putf(b, f);
    for (float f : value) putf(b, f);
    return chunk(0xB020, b);
}

TEST(Load3ds, SplineFlagsSelectTheFloatsRead)
{
    struct Case {
        std::uint16_t flags;
        // The list only refers to its numbers. They live as long as the cases array, so a Case
        // must not be copied out of this test.
        std::initializer_list<float> floats;
        float tension, continuity, bias, ease_to, ease_from;
    };
    // Bits 0 to 4 stand for tension, continuity, bias, ease_to and ease_from, and each set bit
    // adds one float in that order. So 0x0005 reads 0.25 as tension and 0.75 as bias. Bit 7 also
    // adds a float, which is read and dropped: in 0x0098 the 4 and 5 are the eases and the 6 goes
    // nowhere.
    const Case cases[] = {
        {0x0005, {0.25f, 0.75f}, 0.25f, 0, 0.75f, 0, 0},
        {0x0080, {9.0f}, 0, 0, 0, 0, 0},
        {0x001F, {1, 2, 3, 4, 5}, 1, 2, 3, 4, 5},
        {0x0098, {4, 5, 6}, 0, 0, 0, 4, 5},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        bytes header;
        puts0(header, "Box");
        put32(header, 0);  // flags, parent: not read
        const bytes file = chunk(0x4D4D, {chunk(0xB000, {chunk(0xB002, {chunk(0xB010, header),
                                                                        position_keys(c.flags, c.floats, {1, 2, 3})})})});
        auto s = read("keys" + std::to_string(n++) + ".3ds", file);
        const track* t = s->find_track("Box", track_kind::object);
        ASSERT_NE(t, nullptr);
        const auto keys = t->keys(key_list::position);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].frame, 12.0f);
        EXPECT_EQ(keys[0].tension, c.tension);
        EXPECT_EQ(keys[0].continuity, c.continuity);
        EXPECT_EQ(keys[0].bias, c.bias);
        EXPECT_EQ(keys[0].ease_to, c.ease_to);
        EXPECT_EQ(keys[0].ease_from, c.ease_from);
        // The value follows the spline floats directly, so these three lines also prove that
        // exactly the right number was consumed. With 0x0080, leaving the 9 unread would make x
        // come out as 9.
        EXPECT_EQ(keys[0].value.x, 1);
        EXPECT_EQ(keys[0].value.y, 3);
        EXPECT_EQ(keys[0].value.z, 2);
    }
}

// Each node chunk makes a track, in file order, even when it is empty; the indices 0 to 3 below
// rely on that.
TEST(Load3ds, NodesOfEveryKind)
{
    bytes header;
    puts0(header, "Cam");
    put32(header, 0);
    bytes pivot;
    for (float f : {1.0f, 2.0f, 3.0f}) putf(pivot, f);
    bytes roll(10, 0);
    put32(roll, 2);
    // Two keys at frames 0 and 10 with rolls 0 and 5. With no spline flags a roll key carries a
    // single float, which lands in value.x.
    for (int i = 0; i < 2; ++i) {
        put32(roll, i * 10);
        put16(roll, 0);
        putf(roll, 5.0f * i);
    }
    bytes rot(10, 0);
    put32(rot, 1);
    put32(rot, 0);
    put16(rot, 0);
    // The angle comes first, then the axis, here the file's z axis.
    for (float f : {1.5f, 0.0f, 0.0f, 1.0f}) putf(rot, f);
    // The second and fourth nodes share the name "Cam" and differ only in kind. The third has no
    // name chunk, and its pivot and rotation are read all the same.
    const bytes file = chunk(
        0x4D4D, {chunk(0xB000, {chunk(0xB007, bytes{}), chunk(0xB003, {chunk(0xB010, header), chunk(0xB024, roll)}),
                                chunk(0xB002, {chunk(0xB013, pivot), chunk(0xB021, rot)}),
                                chunk(0xB004, {chunk(0xB010, header), chunk(0xB024, roll)})})});
    auto s = read("nodes.3ds", file);
    ASSERT_EQ(s->tracks().size(), 4u);
    const track& spot = *s->tracks()[0];
    EXPECT_EQ(spot.kind(), track_kind::spotlight);
    // Without a name chunk the name is an empty string, not null; EXPECT_STREQ would tell the two
    // apart.
    EXPECT_STREQ(spot.name(), "");
    for (key_list k : {key_list::position, key_list::roll, key_list::rotation, key_list::scale})
        EXPECT_TRUE(spot.keys(k).empty());
    const track& cam = *s->tracks()[1];
    EXPECT_EQ(cam.kind(), track_kind::camera);
    ASSERT_EQ(cam.keys(key_list::roll).size(), 2u);
    EXPECT_EQ(cam.keys(key_list::roll)[1].value.x, 5.0f);
    EXPECT_EQ(cam.keys(key_list::roll)[1].frame, 10.0f);
    const track& obj = *s->tracks()[2];
    EXPECT_EQ(obj.pivot(), (_3dvect{1, 3, 2}));
    const key& r = obj.keys(key_list::rotation)[0];
    EXPECT_EQ(r.angle, 1.5f);
    EXPECT_EQ(r.axis_y, 1.0f);  // file z becomes y
    EXPECT_EQ(r.axis_z, 0.0f);
    // The target node (kind 3) does not accept roll keys: the chunk is skipped.
    EXPECT_TRUE(s->tracks()[3]->keys(key_list::roll).empty());
}

TEST(Load3ds, LocalAxesSwapRowsAndComponents)
{
    bytes axes;
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f}) putf(axes, f);
    const bytes file = chunk(0x3D3D, {named("M", {chunk(0x4100, {chunk(0x4160, axes)})})});
    auto s = read("axes.3ds", file);
    const matrix& m = s->objects()[0]->mesh_matrix();
    // The file holds three axes and an origin. Each triple has its last two components exchanged,
    // and the second and third axes change places too: (4, 5, 6) ends up in row 2 as (4, 6, 5).
    // The last column is filled in as 0, 0, 0, 1.
    const float want[4][4] = {{1, 3, 2, 0}, {7, 9, 8, 0}, {4, 6, 5, 0}, {10, 12, 11, 1}};
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[r][j], want[r][j]) << r << "," << j;
    // The centre comes from the origin row, even though this mesh has no points.
    EXPECT_EQ(s->objects()[0]->center(), (_3dvect{10, 12, 11}));
}

TEST(Load3ds, TextureCoordinatesAndGroups)
{
    recording_engine engine;
    // Must be set before reading, since a face group cannot be made without an engine.
    set_default_engine(&engine);
    bytes uv;
    put16(uv, 3);
    // Pairs of u and v. The loader turns v over, so the first pair (0, 0.25) gives v = 1 - 0.25 =
    // 0.75.
    for (float f : {0.0f, 0.25f, 1.0f, 0.0f, 0.5f, 1.0f}) putf(uv, f);
    // Name, number of faces, then the face indices: the group "Red" holds face 0 alone.
    bytes group;
    puts0(group, "Red");
    put16(group, 1);
    put16(group, 0);
    // The group chunk sits inside the faces chunk, whose faces it refers to; the texture
    // coordinates are a sibling that follows the points.
    const bytes file = chunk(
        0x3D3D, {named("T", {chunk(0x4100, {points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                             faces({{0, 1, 2, 7}}, chunk(0x4130, group)), chunk(0x4140, uv)})})});
    auto s = read("uvgroup.3ds", file);
    // The engine is a local, so the default pointer must not outlive it. GroupNeedsAnEngine also
    // depends on finding no default.
    set_default_engine(nullptr);
    const object& o = *s->objects()[0];
    EXPECT_EQ(o.vertices()[0].v, 0.75f);
    EXPECT_EQ(o.vertices()[1].u, 1.0f);
    ASSERT_EQ(o.material_groups().size(), 1u);
    EXPECT_EQ(o.material_groups()[0].name, "Red");
    EXPECT_EQ(o.material_groups()[0].faces, std::vector<int>{0});
    // Reading keeps a group whose material the file never defines; the name is only looked up when
    // binding.
    EXPECT_EQ(catch_fatal([&] { s->bind_material_infos(); }), "material_info not found for material \"Red\"");
}

TEST(Load3ds, RefusesMalformedFiles)
{
    const bytes tri_points = points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    auto mesh = [](std::initializer_list<bytes> parts) { return chunk(0x3D3D, {named("X", {chunk(0x4100, parts)})}); };
    bytes short_uv;
    // Complete in itself, two pairs and four floats, but the mesh that uses it has three points.
    put16(short_uv, 2);
    for (int i = 0; i < 4; ++i) putf(short_uv, 0);
    bytes bad_count;
    // Announces 100 records and holds none; serves for both points and faces.
    put16(bad_count, 100);
    bytes bad_group;
    puts0(bad_group, "G");
    // Claims 50 faces but one index follows.
    put16(bad_group, 50);
    put16(bad_group, 0);
    bytes group_beyond;
    puts0(group_beyond, "G");
    put16(group_beyond, 1);
    // Names face 3 where the mesh has only face 0.
    put16(group_beyond, 3);
    bytes negative_keys(10, 0);
    // As a signed 16-bit number this is -1, as a 32-bit one 65535. Either way no key data follows,
    // so the chunk cannot be accepted.
    put32(negative_keys, 0xFFFF);
    bytes many_keys(10, 0);
    put32(many_keys, 1000);
    bytes short_header = chunk(0x4D4D, bytes{});
    // A chunk header is six bytes, a 16-bit id and a 32-bit length, so this cuts the length in
    // half.
    short_header.resize(4);
    struct Case {
        const char* name;
        bytes file;
    };
    // The optional third argument of chunk makes the stored length disagree with the real
    // contents.
    const Case cases[] = {
        {"empty", {}},
        {"short header", short_header},
        {"not a scene", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"main past the file", chunk(0x4D4D, bytes(20, 0), 100)},
        {"child past its parent", chunk(0x4D4D, {chunk(0x3D3D, chunk(0x4000, bytes{'A', 0}, 30))})},
        {"unknown child past its parent", chunk(0x4D4D, {chunk(0x3D3D, chunk(0x1234, bytes{}, 30))})},
        {"length below the header", chunk(0x4D4D, {chunk(0x3D3D, bytes{}, -3)})},
        {"face index beyond vertices", mesh({tri_points, faces({{0, 1, 3, 0}})})},
        {"faces before points", mesh({faces({{0, 1, 2, 0}}), tri_points})},
        {"point list after faces", mesh({tri_points, faces({{0, 1, 2, 0}}), tri_points})},
        {"fewer uv pairs", mesh({tri_points, chunk(0x4140, short_uv)})},
        {"point count beyond chunk", mesh({chunk(0x4110, bad_count)})},
        {"face count beyond chunk", mesh({tri_points, chunk(0x4120, bad_count)})},
        {"group count beyond chunk", mesh({tri_points, faces({{0, 1, 2, 0}}, chunk(0x4130, bad_group))})},
        {"group face beyond faces", mesh({tri_points, faces({{0, 1, 2, 0}}, chunk(0x4130, group_beyond))})},
        {"negative key count", chunk(0x4D4D, {chunk(0xB000, {chunk(0xB002, {chunk(0xB020, negative_keys)})})})},
        {"key count beyond chunk", chunk(0x4D4D, {chunk(0xB000, {chunk(0xB002, {chunk(0xB022, many_keys)})})})},
        {"truncated local axes", mesh({chunk(0x4160, bytes(20, 0))})},
        {"map before material name", chunk(0x3D3D, {chunk(0xAFFF, {chunk(0xA200, bytes{})})})},
    };
    // Without an engine, the group cases would stop at the missing engine and never reach the
    // check they are meant for.
    recording_engine engine;
    set_default_engine(&engine);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write_temp("bad" + std::to_string(n++) + ".3ds", c.file);
        const auto message = catch_fatal([&] { load_3ds(path.c_str()); });
        ASSERT_TRUE(message.has_value());
        // This message comes from object::set_face, which knows nothing of the file. The others
        // must begin with the path; rfind with position 0 matches only at the start.
        if (std::string(c.name) == "faces before points")
            EXPECT_EQ(*message, "Vertices must be defined before faces");
        else
            EXPECT_EQ(message->rfind("Invalid 3DS file " + path + ": ", 0), 0u) << *message;
    }
    set_default_engine(nullptr);
}

TEST(Load3ds, GroupNeedsAnEngine)
{
    bytes group;
    puts0(group, "G");
    // No faces at all: the group itself demands the engine, not its contents.
    put16(group, 0);
    const bytes file = chunk(0x3D3D, {named("X", {chunk(0x4100, {points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                                  faces({{0, 1, 2, 0}}, chunk(0x4130, group))})})});
    const std::string path = write_temp("noengine.3ds", file);
    EXPECT_EQ(catch_fatal([&] { read_3ds(path.c_str()); }), "No render_engine specified!");
}

TEST(Load3ds, SkipsUnknownChunksAndExtraBytes)
{
    bytes obj_contents;
    puts0(obj_contents, "Tri");
    // Chunks with unknown ids stand before and after the points, so the reader has to step over
    // each by its length to find what follows.
    append(obj_contents, chunk(0x4100, {chunk(0x4150, bytes(8, 0xAB)), points({{1, 2, 3}}), chunk(0x4111, bytes(3, 1))}));
    append(obj_contents, bytes{1, 2, 3});  // trailing bytes shorter than a header
    const bytes file = chunk(0x4D4D, {chunk(0x0002, bytes{3, 0, 0, 0}), chunk(0x3D3D, {chunk(0x4000, obj_contents)}),
                                      chunk(0x7777, bytes(5, 0))});
    auto s = read("unknown.3ds", file);
    ASSERT_EQ(s->objects().size(), 1u);
    EXPECT_EQ(s->objects()[0]->vertex_count(), 1);
    // The scene is named after the full path passed in, not the bare file name.
    EXPECT_STREQ(s->name(), std::string(std::filesystem::temp_directory_path() / "tarlo_scene_unknown.3ds").c_str());
}

}  // namespace
}  // namespace tarlo

namespace tarlo {
namespace {

using namespace tarlo::testing;

// Like position_keys but with several keys and no spline flags, so each key is 4 + 2 + 12 = 18
// bytes. The id chooses the list.
bytes vector_keys(std::uint16_t id, std::initializer_list<std::pair<int, std::array<float, 3>>> keys)
{
    bytes b(10, 0);
    put32(b, static_cast<std::uint32_t>(keys.size()));
    for (const auto& [frame, v] : keys) {
        put32(b, static_cast<std::uint32_t>(frame));
        put16(b, 0);
        for (float f : v) putf(b, f);
    }
    return chunk(id, b);
}

TEST(Load3ds, CameraFollowsItsNodes)
{
    bytes cam;
    // The target here, (0, 1, 0), differs from the target node's first key, so the checks below
    // can only pass on values from the nodes.
    for (float f : {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 45.0f}) putf(cam, f);
    bytes header;
    // Both nodes carry this name; it has to equal the camera's name for them to be attached, and
    // their kinds tell position from target.
    puts0(header, "Cam");
    put32(header, 0);
    bytes roll(10, 0);
    put32(roll, 1);
    put32(roll, 0);
    put16(roll, 0);
    putf(roll, 0);
    // File coordinates (z up): the camera moves along x, the target sits
    // 10 units ahead along the file's y axis (our z).
    const bytes file = chunk(
        0x4D4D, {chunk(0x3D3D, {named("Cam", {chunk(0x4700, cam)})}),
                 chunk(0xB000, {chunk(0xB003, {chunk(0xB010, header), vector_keys(0xB020, {{0, {0, 0, 0}}, {10, {10, 0, 0}}}),
                                               chunk(0xB024, roll)}),
                                chunk(0xB004, {chunk(0xB010, header),
                                               vector_keys(0xB020, {{0, {0, 10, 0}}, {10, {10, 10, 0}}})})})});
    auto s = load_3ds(write_temp("camnodes.3ds", file).c_str());
    camera& c = *s->find_camera("Cam");
    ASSERT_NE(c.position_track(), nullptr);
    ASSERT_NE(c.target_track(), nullptr);
    // This call evaluates the tracks and stores the result in the camera, so it must precede the
    // position and target checks. Frame 5 is halfway between the keys: the position is (5, 0, 0)
    // and the target (5, 0, 10), 10 units straight ahead.
    const matrix v = c.view_matrix(5);
    EXPECT_NEAR(c.position().x, 5, 1e-5);
    EXPECT_NEAR(c.target().z, 10, 1e-5);
    const _3dvect t = transform(c.target(), v);
    EXPECT_NEAR(t.x, 0, 1e-4);
    EXPECT_NEAR(t.z, 10, 1e-4);
    // The object the camera chunk made follows the camera node.
    EXPECT_EQ(s->find_object("Cam")->animation(), c.position_track());
}

}  // namespace
}  // namespace tarlo
