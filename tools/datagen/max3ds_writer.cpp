/*
 * Serialises a scene into a 3DS file held in memory, as a tree of chunks that each carry an id, a
 * length and their contents. The first half of the tree holds materials, meshes, cameras and
 * lights, and the second half holds their animation tracks, tied to the objects by name. All
 * output goes through one chunk_sink, whose byte vector only grows, apart from lengths filled in
 * afterwards. Every begin() needs its matching end(), inner chunks before outer ones, because an
 * offset is all that marks an open chunk.
 */
#include "max3ds_writer.h"

#include <cstring>

namespace tarlo::datagen {
namespace {

// Appends little-endian values and keeps no list of open chunks: begin() hands the caller an
// offset, and end() takes it back. An offset stays valid when the vector reallocates, which a
// pointer would not.
class chunk_sink {
public:
    std::vector<std::uint8_t> bytes;

    std::size_t begin(std::uint16_t id)
    {
        std::size_t at = bytes.size();
        u16(id);
        u32(0);  // length, patched by end()
        return at;
    }
    void end(std::size_t at)
    {
        // The length counts the six header bytes too, so a chunk holding one u32 is 10 bytes long
        // and stores 0A 00 00 00. The length field starts two bytes in, after the id.
        std::uint32_t length = static_cast<std::uint32_t>(bytes.size() - at);
        for (int i = 0; i < 4; ++i) bytes[at + 2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    void u8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    // Only the low 16 bits are kept, so counts and indices written this way must not exceed 65535.
    void u16(unsigned v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    void f32(float f)
    {
        std::uint32_t v;
        // Copies the bit pattern without converting the value: 1.0f is 0x3F800000 and is stored as
        // 00 00 80 3F.
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    // File space is z-up: y and z trade places.
    void vec(vec3 v)
    {
        f32(v.x);
        f32(v.z);
        f32(v.y);
    }
    void str(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        // The zero byte marks the end, so a name must not contain one itself.
        u8(0);
    }
};

void spline_fields(chunk_sink& s, int frame, const spline& t)
{
    s.u32(static_cast<std::uint32_t>(frame));
    unsigned flags = 0;
    const float values[5] = {t.tension, t.continuity, t.bias, t.ease_to, t.ease_from};
    // Only non-zero values are written, and the flag bits tell the reader which ones follow.
    // Tension 0.5 and bias -1 set bits 0 and 2, so the flags are 5 and two floats come after them.
    // The order must match in both loops.
    for (unsigned i = 0; i < 5; ++i)
        if (values[i] != 0) flags |= 1u << i;
    s.u16(flags);
    for (unsigned i = 0; i < 5; ++i)
        if (flags & (1u << i)) s.f32(values[i]);
}

void track_header(chunk_sink& s, std::size_t keys)
{
    s.u16(0);  // flags
    s.u32(0);  // two reserved words
    s.u32(0);
    // The reader has only this count to tell how many keys follow, as keys vary in size with their
    // spline flags.
    s.u32(static_cast<std::uint32_t>(keys));
}

void vector_track(chunk_sink& s, std::uint16_t id, const std::vector<vector_key>& keys)
{
    std::size_t c = s.begin(id);
    track_header(s, keys.size());
    for (const vector_key& k : keys) {
        spline_fields(s, k.frame, k.tcb);
        s.vec(k.value);
    }
    s.end(c);
}

void rotation_track(chunk_sink& s, const std::vector<rotation_key>& keys)
{
    std::size_t c = s.begin(0xB021);
    track_header(s, keys.size());
    for (const rotation_key& k : keys) {
        spline_fields(s, k.frame, k.tcb);
        // The angle precedes the axis and is written unchanged, while the axis gets the same y/z
        // swap as positions.
        s.f32(k.angle);
        s.vec(k.axis);
    }
    s.end(c);
}

void scalar_track(chunk_sink& s, std::uint16_t id, const std::vector<scalar_key>& keys)
{
    std::size_t c = s.begin(id);
    track_header(s, keys.size());
    for (const scalar_key& k : keys) {
        spline_fields(s, k.frame, k.tcb);
        s.f32(k.value);
    }
    s.end(c);
}

void node_header(chunk_sink& s, const std::string& name)
{
    std::size_t c = s.begin(0xB010);
    // The name is the link to the object in the mesh section, so both places must write the same
    // string.
    s.str(name);
    s.u16(0x4000);  // flags
    s.u16(0);
    s.u16(0xFFFF);  // no parent: every node hangs from the root
    s.end(c);
}

void write_mesh(chunk_sink& s, const mesh_object& m)
{
    std::size_t named = s.begin(0x4000);
    s.str(m.name);
    std::size_t tri = s.begin(0x4100);

    std::size_t pts = s.begin(0x4110);
    s.u16(static_cast<unsigned>(m.points.size()));
    for (const vec3& p : m.points) s.vec(p);
    s.end(pts);

    // A mesh without texture coordinates gets no chunk at all, rather than one with a count of 0.
    if (!m.uv.empty()) {
        std::size_t uv = s.begin(0x4140);
        s.u16(static_cast<unsigned>(m.uv.size()));
        for (const auto& [u, v] : m.uv) {
            s.f32(u);
            s.f32(1.0f - v);  // the reader turns v back: v = 1 − stored
        }
        s.end(uv);
    }

    // Local axes: identity rotation, origin at the object's origin.
    std::size_t axes = s.begin(0x4160);
    // These nine floats bypass vec(), which is harmless because an identity matrix stays the same
    // when y and z trade places.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) s.f32(r == k ? 1.0f : 0.0f);
    s.vec(m.origin);
    s.end(axes);

    std::size_t faces = s.begin(0x4120);
    s.u16(static_cast<unsigned>(m.faces.size()));
    for (const face3& f : m.faces) {
        // The y/z swap mirrors the mesh; reversing the order keeps the front.
        // The edges become a-c, c-b, b-a: bits 0 and 2 trade places.
        s.u16(f.a);
        s.u16(f.c);
        s.u16(f.b);
        // With edges = 6 (bits 1 and 2) the result is 3 (bits 0 and 1). Bits above the lowest
        // three are dropped.
        unsigned e = ((f.edges & 4u) >> 2) | (f.edges & 2u) | ((f.edges & 1u) << 2);
        s.u16(e);
    }
    // Material groups are nested inside the face chunk, which is why it is closed only after this
    // loop. Their entries are positions in the face list just written, so that list must keep the
    // order of m.faces.
    for (const material_group& g : m.groups) {
        std::size_t grp = s.begin(0x4130);
        s.str(g.material);
        s.u16(static_cast<unsigned>(g.faces.size()));
        for (std::uint16_t i : g.faces) s.u16(i);
        s.end(grp);
    }
    s.end(faces);

    s.end(tri);
    s.end(named);
}

}  // namespace

std::vector<std::uint8_t> write_3ds(const scene3ds& sc)
{
    chunk_sink s;
    std::size_t main = s.begin(0x4D4D);
    std::size_t version = s.begin(0x0002);
    s.u32(3);
    s.end(version);

    std::size_t editor = s.begin(0x3D3D);
    std::size_t mesh_version = s.begin(0x3D3E);
    s.u32(3);
    s.end(mesh_version);
    for (const material_def& m : sc.materials) {
        std::size_t mat = s.begin(0xAFFF);
        std::size_t name = s.begin(0xA000);
        s.str(m.name);
        s.end(name);
        // A map chunk contains nothing but a nested chunk with the file name. Texture and mask
        // differ only in the outer id, and each is left out when its name is empty.
        auto map = [&](std::uint16_t id, const std::string& file) {
            std::size_t c = s.begin(id);
            std::size_t f = s.begin(0xA300);
            s.str(file);
            s.end(f);
            s.end(c);
        };
        if (!m.texture.empty()) map(0xA200, m.texture);
        if (!m.mask.empty()) map(0xA33E, m.mask);
        s.end(mat);
    }
    for (const mesh_object& m : sc.objects) write_mesh(s, m);
    for (const camera_object& c : sc.cameras) {
        // Cameras and lights use the same named wrapper as meshes; the chunk inside it tells the
        // kinds apart.
        std::size_t named = s.begin(0x4000);
        s.str(c.name);
        std::size_t cam = s.begin(0x4700);
        s.vec(c.position);
        s.vec(c.target);
        s.f32(c.bank);
        s.f32(c.lens);
        s.end(cam);
        s.end(named);
    }
    for (const light_object& l : sc.lights) {
        std::size_t named = s.begin(0x4000);
        s.str(l.name);
        std::size_t light = s.begin(0x4600);
        s.vec(l.position);
        s.end(light);
        s.end(named);
    }
    s.end(editor);

    std::size_t kf = s.begin(0xB000);
    std::size_t header = s.begin(0xB00A);
    s.u16(5);
    s.str("tarlo");
    s.u32(static_cast<std::uint32_t>(sc.frames));
    s.end(header);
    std::size_t segment = s.begin(0xB008);
    // The segment runs from frame 0 to the same frame count that the header gives.
    s.u32(0);
    s.u32(static_cast<std::uint32_t>(sc.frames));
    s.end(segment);

    for (const mesh_object& m : sc.objects) {
        std::size_t node = s.begin(0xB002);
        node_header(s, m.name);
        std::size_t pivot = s.begin(0xB013);
        s.vec(m.pivot);
        s.end(pivot);
        // A mesh without keys still gets all three tracks, each with one key at frame 0: its
        // origin, a rotation of 0 and a scale of 1. A still object therefore needs no special case
        // in the scene description.
        vector_track(s, 0xB020, m.position.empty() ? std::vector<vector_key>{{0, m.origin, {}}} : m.position);
        rotation_track(s, m.rotation.empty() ? std::vector<rotation_key>{{0, 0.0f, {0, 1, 0}, {}}} : m.rotation);
        vector_track(s, 0xB022, m.scale.empty() ? std::vector<vector_key>{{0, {1, 1, 1}, {}}} : m.scale);
        s.end(node);
    }
    for (const camera_object& c : sc.cameras) {
        std::size_t node = s.begin(0xB003);
        node_header(s, c.name);
        vector_track(s, 0xB020, c.position_keys.empty() ? std::vector<vector_key>{{0, c.position, {}}} : c.position_keys);
        // The roll track falls back to the fixed bank angle, just as the position track falls back
        // to the camera's fixed position.
        scalar_track(s, 0xB024, c.roll_keys.empty() ? std::vector<scalar_key>{{0, c.bank, {}}} : c.roll_keys);
        s.end(node);
        // A camera takes two nodes, one for its position and roll and one for the point it looks
        // at. Both carry the same name and differ only in the chunk id.
        std::size_t target = s.begin(0xB004);
        node_header(s, c.name);
        vector_track(s, 0xB020, c.target_keys.empty() ? std::vector<vector_key>{{0, c.target, {}}} : c.target_keys);
        s.end(target);
    }
    for (const light_object& l : sc.lights) {
        std::size_t node = s.begin(0xB005);
        node_header(s, l.name);
        // Lights do not move: their only track has a single key at frame 0.
        vector_track(s, 0xB020, {{0, l.position, {}}});
        s.end(node);
    }
    s.end(kf);
    s.end(main);
    // A member of a local object is not moved implicitly on return, so std::move avoids copying
    // the whole file.
    return std::move(s.bytes);
}

}  // namespace tarlo::datagen
