/*
 * Turns the bytes of a 3DS file into scene contents by walking nested chunks recursively. The
 * whole file is read into memory first; then each chunk header is matched against the handler
 * table, and handlers of chunks with nested content walk their own children in turn. Handlers
 * cooperate through the loader's current object, material, map and track: one chunk sets them and
 * later chunks fill them in, so the order of chunks in the file matters. Reads are checked against
 * the end of the enclosing chunk, and the walk resumes at that end however much the handler
 * consumed.
 */
#include "scene/load_3ds.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "render/dyn_buffer.h"
#include "render/material.h"
#include "resources/filesystem.h"
#include "scene/scene.h"
#include "core/fatal.h"

namespace tarlo {

namespace {

// Passed to the scene of each later load; null until set_default_engine is called.
render_engine* engine_for_loads = nullptr;

// Names live for the whole run: objects, tracks and cameras point at them.
dyn_buffer& string_arena()
{
    // Built on first use, so it does not depend on the initialization order of statics in other
    // translation units.
    static dyn_buffer arena(4096);
    return arena;
}

struct loader;
struct chunk_handler;
using handler_fn = void (*)(loader& l, const chunk_handler& h, std::size_t end);

// One row of the dispatch table. A child id missing from the parent's list is skipped even when
// the table has a handler for it, so the lists decide where a chunk may appear.
struct chunk_handler {
    std::uint16_t id;
    handler_fn run;
    std::span<const std::uint16_t> children;
    int slot;  // map chunks: the attribute slot they record
};

// Declared ahead of the table because loader::children needs the lookup, while the table needs
// handlers that in turn need loader.
const chunk_handler* find_handler(std::uint16_t id);

// State of one load. Everything is reset per file, so no pointer into an
// earlier (possibly destroyed) scene survives.
struct loader {
    const char* file;
    // A view of the buffer owned by read_3ds, valid only while that call runs.
    std::span<const std::uint8_t> data;
    // Offset from the start of the file. The end values passed around are absolute too, so the two
    // compare directly at every nesting depth.
    std::size_t pos = 0;
    scene* target = nullptr;
    object* current_object = nullptr;
    const char* current_name = "";
    material_info* current_material = nullptr;
    material_info::attribute* current_attribute = nullptr;
    track* current_track = nullptr;

    [[noreturn]] void invalid(const char* why) const { fatal("Invalid 3DS file %s: %s", file, why); }

    void need(std::size_t n, std::size_t end, const char* what) const
    {
        // The subtraction is unsigned, so end < pos must be ruled out first. Comparing the
        // remainder with n also avoids an overflow in pos + n: at pos 10 with end 13, three bytes
        // remain and a request for 4 is refused.
        if (end < pos || end - pos < n) invalid(what);
    }
    std::uint16_t u16(std::size_t end)
    {
        need(2, end, "value past the end of its chunk");
        // Assembled byte by byte, low byte first, so neither the host's byte order nor alignment
        // matters: bytes 00 B0 give 0xB000.
        const std::uint16_t v = static_cast<std::uint16_t>(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return v;
    }
    std::uint32_t u32(std::size_t end)
    {
        need(4, end, "value past the end of its chunk");
        // Each byte is widened to unsigned before its shift; a plain int could not hold a top byte
        // of 0x80 or more shifted by 24.
        const std::uint32_t v = static_cast<std::uint32_t>(data[pos]) | static_cast<std::uint32_t>(data[pos + 1]) << 8 |
                                static_cast<std::uint32_t>(data[pos + 2]) << 16 |
                                static_cast<std::uint32_t>(data[pos + 3]) << 24;
        pos += 4;
        return v;
    }
    float f32(std::size_t end)
    {
        const std::uint32_t bits = u32(end);
        float f;
        // Copies the bit pattern into a float without breaking the aliasing rules.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    void skip(std::size_t n, std::size_t end)
    {
        need(n, end, "field past the end of its chunk");
        pos += n;
    }
    // Bytes up to a 0 or the end of the chunk, copied into the string arena.
    const char* string(std::size_t end)
    {
        const std::size_t start = pos;
        while (pos < end && data[pos] != 0) ++pos;
        const std::size_t n = pos - start;
        if (pos < end) ++pos;  // the terminator
        // One extra byte for the terminator, which the file may lack when the string runs up to
        // the chunk's end.
        char* s = static_cast<char*>(string_arena().allocate(n + 1));
        std::memcpy(s, data.data() + start, n);
        s[n] = 0;
        return s;
    }

    // Reads the chunks from pos to end, running the handlers of the listed
    // ids. A header that does not fit ends the level; a chunk that claims
    // more than its parent holds is refused.
    void children(std::span<const std::uint16_t> ids, std::size_t end)
    {
        while (pos < end) {
            if (end - pos < 6) break;
            const std::size_t header = pos;
            const std::uint16_t id = u16(end);
            const std::uint32_t len = u32(end);
            // The stored length includes the 6 header bytes. A length of 0 would otherwise set pos
            // back to the same header and loop forever.
            if (len < 6) invalid("chunk shorter than its header");
            // Measured from the header, since len counts from there. This keeps child_end within
            // the parent, which the bounds checks of the handlers rely on.
            if (len > end - header) invalid("chunk runs past the end of its parent");
            const std::size_t child_end = header + len;
            if (std::find(ids.begin(), ids.end(), id) != ids.end())
                if (const chunk_handler* h = find_handler(id)) h->run(*this, *h, child_end);
            // Moves on from the chunk's declared end, so skipped chunks and trailing bytes a
            // handler left unread do not disturb the next sibling.
            pos = child_end;
        }
    }

    object& mesh_object() const
    {
        if (!current_object) invalid("mesh data outside a named object");
        return *current_object;
    }
    track& node() const
    {
        if (!current_track) invalid("track data outside a node");
        return *current_track;
    }
};

// For chunks without data of their own: pos already stands just after the header, where the first
// child begins.
void container(loader& l, const chunk_handler& h, std::size_t end) { l.children(h.children, end); }

// The name comes before the nested chunks, so reading it leaves pos at the first child. The object
// must exist before the children run, because mesh, light and camera handlers fill it; the name is
// kept because a light or camera is created under the same one.
void named_object(loader& l, const chunk_handler& h, std::size_t end)
{
    const char* name = l.string(end);
    l.current_object = l.target->new_object(name);
    l.current_name = name;
    l.children(h.children, end);
}

void point_list(loader& l, const chunk_handler&, std::size_t end)
{
    object& o = l.mesh_object();
    const int n = l.u16(end);
    // Checked before the vertex array is sized: a count of 100 needs 1200 bytes, three floats per
    // point.
    l.need(std::size_t(n) * 12, end, "point count exceeds its chunk");
    // Face indices are validated against the vertex count at the time they are read; a later,
    // shorter point list would leave them out of range.
    if (o.face_count() > 0) l.invalid("point list after the face list");
    o.set_vertex_count(n);
    for (int i = 0; i < n; ++i) {
        // Separate declarators are read in order. As function arguments the three reads could
        // happen in any order and mix up the coordinates.
        const float x = l.f32(end), y = l.f32(end), z = l.f32(end);
        o.set_vertex(x, z, y, i);
    }
}

void face_list(loader& l, const chunk_handler& h, std::size_t end)
{
    object& o = l.mesh_object();
    const int n = l.u16(end);
    l.need(std::size_t(n) * 8, end, "face count exceeds its chunk");
    // An empty face list is accepted even without vertices, as it has no index to check.
    if (o.vertex_count() == 0 && n > 0) fatal("Vertices must be defined before faces");
    o.set_face_count(n);
    for (int i = 0; i < n; ++i) {
        const int a = l.u16(end), b = l.u16(end), c = l.u16(end);
        const std::uint32_t flags = l.u16(end);
        if (a >= o.vertex_count() || b >= o.vertex_count() || c >= o.vertex_count())
            l.invalid("face index beyond the vertex count");
        o.set_face(a, b, c, flags, i);
    }
    // Nested chunks follow the face records directly. They run after the faces are set, so
    // material groups can be checked against the final face count.
    l.children(h.children, end);
}

void material_group_chunk(loader& l, const chunk_handler&, std::size_t end)
{
    object& o = l.mesh_object();
    // Filled locally and handed over only once every face index has passed its check.
    material_group g;
    g.name = l.string(end);
    const int n = l.u16(end);
    l.need(std::size_t(n) * 2, end, "material group count exceeds its chunk");
    g.faces.resize(static_cast<std::size_t>(n));
    for (int& f : g.faces) {
        f = l.u16(end);
        if (f >= o.face_count()) l.invalid("material group lists a face beyond the face count");
    }
    o.add_material_group(std::move(g));
}

void texture_coordinates(loader& l, const chunk_handler&, std::size_t end)
{
    object& o = l.mesh_object();
    const int n = l.u16(end);
    l.need(std::size_t(n) * 8, end, "texture coordinate count exceeds its chunk");
    // Surplus coordinates are accepted and passed on; too few would leave some vertices without a
    // pair.
    if (n < o.vertex_count()) l.invalid("fewer texture coordinates than vertices");
    std::vector<texture_pair> pairs(static_cast<std::size_t>(n));
    for (texture_pair& p : pairs) {
        p.u = l.f32(end);
        p.v = l.f32(end);
    }
    o.set_texture_coordinates(pairs);
}

void local_axes(loader& l, const chunk_handler&, std::size_t end)
{
    object& o = l.mesh_object();
    l.need(48, end, "local axes past the end of their chunk");
    // File rows x axis, y axis, z axis, origin; y and z trade places both as
    // rows and as components.
    constexpr int map[4] = {0, 2, 1, 3};
    matrix m = matrix::identity();
    // The file's second row (r = 1) goes to row 2, and its third component (k = 2) to column 1.
    // Column 3 keeps its identity values because only three columns are filled; row 3 ends up
    // holding the origin, which also becomes the object's centre.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) m.m[map[r]][map[k]] = l.f32(end);
    o.set_mesh_matrix(m);
    o.set_center(m.m[3][0], m.m[3][1], m.m[3][2]);
}

void light_chunk(loader& l, const chunk_handler&, std::size_t end)
{
    object& o = l.mesh_object();
    const float x = l.f32(end), y = l.f32(end), z = l.f32(end);
    // The light is created from its name alone; its position is stored as the centre of the object
    // with that name.
    l.target->new_light(l.current_name);
    o.set_center(x, z, y);
}

void camera_chunk(loader& l, const chunk_handler&, std::size_t end)
{
    object& o = l.mesh_object();
    // Position, target and roll, in file order: three, three and one.
    float v[7];
    for (float& f : v) f = l.f32(end);
    camera* c = l.target->new_camera(l.current_name);
    o.set_center(v[0], v[2], v[1]);
    c->set_position({v[0], v[2], v[1]});
    c->set_target({v[3], v[5], v[4]});
    c->set_roll(v[6]);
}

void material_name(loader& l, const chunk_handler&, std::size_t end)
{
    l.current_material = l.target->new_material_info(l.string(end));
    // Forgets the map of the previous material, so a file name cannot end up on it.
    l.current_attribute = nullptr;
}

void map_chunk(loader& l, const chunk_handler& h, std::size_t end)
{
    if (!l.current_material) l.invalid("map before the material name");
    // The slot comes from the table row, which lets one function serve every kind of map.
    l.current_attribute = &l.current_material->append_attribute(h.slot);
    l.children(h.children, end);
}

void map_file_name(loader& l, const chunk_handler&, std::size_t end)
{
    if (!l.current_attribute) l.invalid("map file name outside a map");
    l.current_attribute->set_file_name(l.string(end));
}

// The kind is a template argument because the table holds plain function pointers. The track
// becomes current before the children run, since name, pivot and key chunks all write to it.
template <track_kind Kind>
void node_chunk(loader& l, const chunk_handler& h, std::size_t end)
{
    l.current_track = l.target->new_track(Kind);
    l.children(h.children, end);
}

// Takes only the name; the remaining bytes of the chunk are passed over by the caller.
void node_header(loader& l, const chunk_handler&, std::size_t end) { l.node().set_name(l.string(end)); }

void pivot_chunk(loader& l, const chunk_handler&, std::size_t end)
{
    track& t = l.node();
    const float x = l.f32(end), y = l.f32(end), z = l.f32(end);
    t.set_pivot({x, z, y});
}

// Reads a count and then that many keys of varying length: a frame, a flag word, one float per set
// flag and finally the value, whose size depends on the list.
template <key_list List>
void key_chunk(loader& l, const chunk_handler&, std::size_t end)
{
    track& t = l.node();
    l.skip(10, end);
    // Only the low 16 bits count, taken as signed: 0x00010003 gives 3, while 0x0000FFFF gives -1
    // and is refused.
    const int n = static_cast<std::int16_t>(l.u32(end) & 0xFFFF);
    if (n < 0) l.invalid("negative key count");
    constexpr int value_floats = List == key_list::rotation ? 4 : List == key_list::roll ? 1 : 3;
    // Each key holds at least its frame, its flags and its value.
    l.need(std::size_t(n) * (6 + 4 * value_floats), end, "key count exceeds its chunk");
    t.allocate_keys(List, n);
    for (int i = 0; i < n; ++i) {
        key& k = t.get_key(List, i);
        k.set_frame(static_cast<float>(static_cast<std::int16_t>(l.u32(end) & 0xFFFF)));
        const unsigned flags = l.u16(end);
        // Floats are stored in bit order, so flags 0x0005 mean a tension followed by a bias.
        // Floats of bits without a use must still be consumed, or the value after them would be
        // read from the wrong place.
        for (int bit = 0; bit < 16; ++bit) {
            if (!(flags & (1u << bit))) continue;
            const float f = l.f32(end);
            switch (bit) {
            case 0: k.set_tension(f); break;
            case 1: k.set_continuity(f); break;
            case 2: k.set_bias(f); break;
            case 3: k.set_ease_to(f); break;
            case 4: k.set_ease_from(f); break;
            default: break;  // read and dropped
            }
        }
        if constexpr (List == key_list::rotation) {
            // The angle comes before the axis; only the axis components trade places.
            const float a = l.f32(end), x = l.f32(end), y = l.f32(end), z = l.f32(end);
            k.set_rotation(a, x, z, y);
        } else if constexpr (List == key_list::roll) {
            k.set_value(l.f32(end));
        } else {
            const float x = l.f32(end), y = l.f32(end), z = l.f32(end);
            k.set_value(x, z, y);
        }
    }
}

// An editor chunk may stand at the top level by itself or inside a main chunk, so its id is in
// both lists.
constexpr std::uint16_t file_children[] = {0x4D4D, 0x3D3D};
constexpr std::uint16_t main_children[] = {0x3D3D, 0xB000};
constexpr std::uint16_t editor_children[] = {0x4000, 0xAFFF};
constexpr std::uint16_t named_object_children[] = {0x4100, 0x4600, 0x4700};
constexpr std::uint16_t mesh_children[] = {0x4110, 0x4120, 0x4140, 0x4160};
constexpr std::uint16_t face_children[] = {0x4130};
constexpr std::uint16_t material_children[] = {0xA000, 0xA200, 0xA33A, 0xA210, 0xA230, 0xA33C, 0xA204,
                                               0xA33D, 0xA220, 0xA33E, 0xA340, 0xA342, 0xA344, 0xA346,
                                               0xA348, 0xA34A, 0xA34C};
constexpr std::uint16_t map_children[] = {0xA300};
constexpr std::uint16_t keyframer_children[] = {0xB002, 0xB003, 0xB004, 0xB005, 0xB006, 0xB007};
constexpr std::uint16_t object_node_children[] = {0xB010, 0xB013, 0xB020, 0xB021, 0xB022};
constexpr std::uint16_t camera_node_children[] = {0xB010, 0xB020, 0xB024};
constexpr std::uint16_t plain_node_children[] = {0xB010, 0xB020};

// Several ids may share a slot: 0xA200, 0xA33A, 0xA33E and 0xA340 all record slot 0. 0xB007 has no
// children listed, so its track is created but gets neither name nor keys here. An id added to a
// child list also needs a row here, or its chunks are skipped silently.
constexpr chunk_handler handlers[] = {
    {0x4D4D, container, main_children, 0},
    {0x3D3D, container, editor_children, 0},
    {0x4000, named_object, named_object_children, 0},
    {0x4100, container, mesh_children, 0},
    {0x4110, point_list, {}, 0},
    {0x4120, face_list, face_children, 0},
    {0x4130, material_group_chunk, {}, 0},
    {0x4140, texture_coordinates, {}, 0},
    {0x4160, local_axes, {}, 0},
    {0x4600, light_chunk, {}, 0},
    {0x4700, camera_chunk, {}, 0},
    {0xAFFF, container, material_children, 0},
    {0xA000, material_name, {}, 0},
    {0xA200, map_chunk, map_children, 0},
    {0xA33A, map_chunk, map_children, 0},
    {0xA210, map_chunk, map_children, 2},
    {0xA230, map_chunk, map_children, 3},
    {0xA33C, map_chunk, map_children, 4},
    {0xA204, map_chunk, map_children, 5},
    {0xA33D, map_chunk, map_children, 6},
    {0xA220, map_chunk, map_children, 7},
    {0xA33E, map_chunk, map_children, 0},
    {0xA340, map_chunk, map_children, 0},
    {0xA342, map_chunk, map_children, 2},
    {0xA344, map_chunk, map_children, 3},
    {0xA346, map_chunk, map_children, 4},
    {0xA348, map_chunk, map_children, 5},
    {0xA34A, map_chunk, map_children, 6},
    {0xA34C, map_chunk, map_children, 7},
    {0xA300, map_file_name, {}, 0},
    {0xB000, container, keyframer_children, 0},
    {0xB002, node_chunk<track_kind::object>, object_node_children, 0},
    {0xB003, node_chunk<track_kind::camera>, camera_node_children, 0},
    {0xB004, node_chunk<track_kind::camera_target>, plain_node_children, 0},
    {0xB005, node_chunk<track_kind::light>, plain_node_children, 0},
    {0xB006, node_chunk<track_kind::light_target>, plain_node_children, 0},
    {0xB007, node_chunk<track_kind::spotlight>, {}, 0},
    {0xB010, node_header, {}, 0},
    {0xB013, pivot_chunk, {}, 0},
    {0xB020, key_chunk<key_list::position>, {}, 0},
    {0xB021, key_chunk<key_list::rotation>, {}, 0},
    {0xB022, key_chunk<key_list::scale>, {}, 0},
    {0xB024, key_chunk<key_list::roll>, {}, 0},
};

// A linear search; ids are unique in the table, so the order of its rows does not matter.
const chunk_handler* find_handler(std::uint16_t id)
{
    for (const chunk_handler& h : handlers)
        if (h.id == id) return &h;
    return nullptr;
}

}  // namespace

void set_default_engine(render_engine* engine) { engine_for_loads = engine; }

render_engine* default_engine() { return engine_for_loads; }

std::unique_ptr<scene> load_3ds(const char* file_name)
{
    std::unique_ptr<scene> s = read_3ds(file_name);
    s->prepare();
    return s;
}

std::unique_ptr<scene> read_3ds(const char* file_name)
{
    filesystem& fs = *current_filesystem;
    file_handle* file = fs.open(file_name, "rb");
    const std::int32_t size = fs.size(file);
    std::vector<std::uint8_t> data(size > 0 ? static_cast<std::size_t>(size) : 0);
    const std::size_t got = data.empty() ? 0 : fs.read(data.data(), 1, data.size(), file);
    fs.close(file);
    // Cuts the buffer to the bytes actually read, so a short read does not leave zeros to be
    // parsed as chunks. This must happen before the loader takes its view, since resizing may
    // invalidate it.
    data.resize(got);

    // Copied into the arena so that the name outlives the caller's buffer.
    const char* name = [&] {
        const std::size_t n = std::strlen(file_name);
        char* s = static_cast<char*>(string_arena().allocate(n + 1));
        std::memcpy(s, file_name, n + 1);
        return s;
    }();
    auto result = std::make_unique<scene>(name, engine_for_loads);
    loader l{name, data};
    l.target = result.get();
    // Also catches an empty file, before the first two bytes are looked at.
    if (data.size() < 6) l.invalid("no chunk in the file");
    const std::uint16_t first = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    // The walk skips unknown ids silently, so without this test a file of another format could
    // come back as an empty scene.
    if (first != 0x4D4D && first != 0x3D3D) l.invalid("not a 3DS main or editor chunk");
    l.children(file_children, data.size());
    return result;
}

}  // namespace tarlo
