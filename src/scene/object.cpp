#include "scene/object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

#include "render/render_engine.h"
#include "scene/scene.h"
#include "scene/track.h"
#include "core/fatal.h"
#include "core/float_math.h"

namespace tarlo {

object::object(const char* name, scene* owner)
    : name_(name),
      scene_(owner),
      clip_vertices_(&owner->clip_vertex_arena()),
      clip_lists_(&owner->clip_list_arena()),
      clip_faces_(&owner->clip_face_arena())
{
}

object::~object() = default;

void object::set_vertex_count(int n)
{
    if (n <= 0) return;
    // Faces keep vertex pointers: carry them over to the new array by index.
    std::vector<std::ptrdiff_t> used(face_vertex_store_.size(), -1);
    for (std::size_t i = 0; i < face_vertex_store_.size(); ++i)
        if (face_vertex_store_[i]) used[i] = face_vertex_store_[i] - vertices_.data();
    vertices_.assign(static_cast<std::size_t>(n), vertex{});
    vertex_table_.resize(vertices_.size());
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        vertex_table_[i] = &vertices_[i];
        vertices_[i].ring_next = &vertices_[i];
    }
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i] < 0) continue;
        if (used[i] >= n) fatal("Face %zu uses a vertex beyond the %d of object \"%s\"", i / 3, n, name_);
        face_vertex_store_[i] = &vertices_[static_cast<std::size_t>(used[i])];
    }
}

void object::set_vertex(float x, float y, float z, int i)
{
    if (i < 0 || i >= vertex_count()) fatal("Point not created");
    vertices_[static_cast<std::size_t>(i)].position = {x, y, z};
}

void object::set_face_count(int n)
{
    if (n <= 0) return;
    const std::size_t count = static_cast<std::size_t>(n);
    faces_.assign(count, face{});
    face_table_.resize(count);
    face_vertex_store_.assign(3 * count, nullptr);
    neighbour_store_.assign(3 * count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        face& f = faces_[i];
        face_table_[i] = &f;
        f.vertices = &face_vertex_store_[3 * i];
        f.neighbours = &neighbour_store_[3 * i];
        f.object = this;
        f.vertex_count = 0;
    }
    // Groups listed faces of the old array by index; keep only valid ones.
    for (material_group& g : groups_)
        std::erase_if(g.faces, [&](int fi) { return fi >= n; });
}

void object::require_vertices_before_faces() const
{
    if (vertices_.empty()) fatal("Vertices must be defined before faces");
}

void object::set_face(int i0, int i1, int i2, std::uint32_t edge_bits, int i)
{
    if (i < 0 || i >= face_count()) fatal("Face not created");
    require_vertices_before_faces();
    const int n = vertex_count();
    // An index past the vertex array would make every later pass read
    // outside it; refuse it here rather than trust the caller.
    if (i0 < 0 || i0 >= n || i1 < 0 || i1 >= n || i2 < 0 || i2 >= n)
        fatal("Face %d uses a vertex beyond the %d of object \"%s\"", i, n, name_);
    face& f = faces_[static_cast<std::size_t>(i)];
    f.vertex_count = 3;
    f.vertices[0] = &vertices_[static_cast<std::size_t>(i0)];
    f.vertices[1] = &vertices_[static_cast<std::size_t>(i1)];
    f.vertices[2] = &vertices_[static_cast<std::size_t>(i2)];
    f.edge_bits = edge_bits;
    f.object = this;
}

void object::set_texture_coordinates(std::span<const texture_pair> pairs)
{
    if (pairs.size() < vertices_.size())
        fatal("%zu texture coordinates for the %zu vertices of object \"%s\"", pairs.size(), vertices_.size(),
              name_);
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        vertices_[i].u = pairs[i].u;
        vertices_[i].v = 1.0f - pairs[i].v;
    }
}

void object::shrink_to(int vertices, int faces)
{
    if (vertices < 0 || vertices > vertex_count() || faces < 0 || faces > face_count())
        fatal("Cannot grow object \"%s\" by shrinking it", name_);
    for (int i = 0; i < faces; ++i) {
        const face& f = faces_[static_cast<std::size_t>(i)];
        for (int k = 0; k < f.vertex_count; ++k)
            if (f.vertices[k] - vertices_.data() >= vertices)
                fatal("Face %d uses a vertex beyond the %d of object \"%s\"", i, vertices, name_);
    }
    vertices_.resize(static_cast<std::size_t>(vertices));
    vertex_table_.resize(vertices_.size());
    // Rings may have reached dropped records; prepare builds them anew.
    for (vertex& v : vertices_) v.ring_next = &v;
    faces_.resize(static_cast<std::size_t>(faces));
    face_table_.resize(faces_.size());
    for (material_group& g : groups_) std::erase_if(g.faces, [&](int fi) { return fi >= faces; });
}

void object::flip_faces()
{
    for (face& f : faces_) std::swap(f.vertices[1], f.vertices[2]);
}

void object::set_material(tarlo::material* m)
{
    groups_.clear();
    material_group g;
    if (m && m->name) g.name = m->name;
    g.material = m;
    g.faces.resize(faces_.size());
    for (std::size_t i = 0; i < faces_.size(); ++i) g.faces[i] = static_cast<int>(i);
    groups_.push_back(std::move(g));
    rebind();
}

void object::add_material_group(material_group group)
{
    for (int fi : group.faces)
        if (fi < 0 || fi >= face_count())
            fatal("Material group \"%s\" lists face %d of the %d of object \"%s\"", group.name.c_str(), fi,
                  face_count(), name_);
    groups_.push_back(std::move(group));
    rebind();
}

void object::set_filter_mode(int mode)
{
    filter_mode_ = mode;
    rebind();
}

void object::set_blending_mode(int mode)
{
    blending_mode_ = mode;
    rebind();
}

void object::prepare()
{
    // 1. The node that animates this object.
    track_ = nullptr;
    for (track_kind k : {track_kind::object, track_kind::camera, track_kind::light, track_kind::spotlight}) {
        if ((track_ = scene_->find_track(name_, k))) break;
    }
    if (track_) pivot_ = track_->pivot();

    // 2. World-space mesh into node-local space, once. Dividing by the squared
    // row lengths undoes scaled axes exactly where transpose3 alone would not.
    if (needs_local_conversion_) {
        const matrix r = rotation_part(mesh_matrix_);
        const matrix rrt = r * transpose3(r);
        const matrix x = translation(-center_) * transpose3(r) *
                         scale(1.0f / rrt.m[0][0], 1.0f / rrt.m[1][1], 1.0f / rrt.m[2][2]) * translation(-pivot_);
        for (vertex& v : vertices_) v.position = tarlo::transform(v.position, x);
        local_conversion_ = x;
        needs_local_conversion_ = false;
    }

    // 3. Face planes.
    for (face& f : faces_) {
        if (f.vertex_count < 3) continue;
        const _3dvect p0 = f.vertices[0]->position;
        _3dvect n = cross(f.vertices[1]->position - p0, f.vertices[2]->position - p0);
        const float len = length(n);
        if (len != 0.0f) n = n * (1.0f / len);
        f.plane[0] = n.x;
        f.plane[1] = n.y;
        f.plane[2] = n.z;
        f.plane[3] = dot(n, p0);
    }

    // 4. Rings of coincident vertices (tolerance 0: exactly equal positions,
    // -0 and +0 alike). Each vertex joins the ring of the first earlier one.
    struct position_key {
        float x, y, z;
        bool operator==(const position_key& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct position_hash {
        std::size_t operator()(const position_key& k) const
        {
            auto bits = [](float f) {
                std::uint32_t u;
                if (f == 0.0f) f = 0.0f;
                std::memcpy(&u, &f, sizeof u);
                return static_cast<std::size_t>(u);
            };
            return bits(k.x) * 73856093u ^ bits(k.y) * 19349663u ^ bits(k.z) * 83492791u;
        }
    };
    const std::size_t nv = vertices_.size();
    std::vector<std::size_t> root(nv);
    {
        std::unordered_map<position_key, std::size_t, position_hash> first;
        first.reserve(nv);
        for (std::size_t i = 0; i < nv; ++i) {
            vertex& v = vertices_[i];
            v.ring_next = &v;
            const position_key key{v.position.x, v.position.y, v.position.z};
            auto [it, inserted] = first.try_emplace(key, i);
            root[i] = it->second;
            if (!inserted) {
                vertex& j = vertices_[it->second];
                v.ring_next = j.ring_next;
                j.ring_next = &v;
            }
        }
    }

    // 5. Adjacency: one face list per ring, shared by its vertices.
    auto index_of = [&](const vertex* v) { return static_cast<std::size_t>(v - vertices_.data()); };
    std::vector<std::size_t> start(nv + 1, 0);
    std::vector<const face*> last(nv, nullptr);
    for (const face& f : faces_)
        for (int k = 0; k < std::min(f.vertex_count, 3); ++k) {
            const std::size_t r = root[index_of(f.vertices[k])];
            if (last[r] != &f) ++start[r + 1], last[r] = &f;
        }
    for (std::size_t i = 0; i < nv; ++i) start[i + 1] += start[i];
    vertex_face_store_.assign(start[nv], nullptr);
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    std::fill(last.begin(), last.end(), nullptr);
    for (face& f : faces_)
        for (int k = 0; k < std::min(f.vertex_count, 3); ++k) {
            const std::size_t r = root[index_of(f.vertices[k])];
            if (last[r] != &f) vertex_face_store_[fill[r]++] = &f, last[r] = &f;
        }
    for (std::size_t i = 0; i < nv; ++i) {
        const std::size_t r = root[i];
        vertices_[i].face_list = vertex_face_store_.data() + start[r];
        vertices_[i].face_count = static_cast<int>(start[r + 1] - start[r]);
    }
    // An edge's neighbour is the last face, other than itself, that touches
    // the rings of both its ends. Faces come in index order, so "last" is the
    // highest index: keep the top two per pair of rings instead of searching
    // the face lists, which would be quadratic on a fan or a mesh whose
    // points all coincide.
    struct top_two {
        face* first = nullptr;   // highest index
        face* second = nullptr;  // next highest
        void add(face* f)
        {
            if (f == first) return;
            second = first;
            first = f;
        }
        face* other_than(const face* f) const { return first != f ? first : second; }
    };
    auto pair_key = [](std::size_t a, std::size_t b) {
        if (a > b) std::swap(a, b);
        return static_cast<std::uint64_t>(a) << 32 | b;
    };
    std::unordered_map<std::uint64_t, top_two> touching;
    touching.reserve(faces_.size() * 3);
    for (face& f : faces_) {
        if (f.vertex_count < 3) continue;
        const std::size_t r[3] = {root[index_of(f.vertices[0])], root[index_of(f.vertices[1])],
                                  root[index_of(f.vertices[2])]};
        // Every pair of the face's rings, itself included: an edge whose two
        // ends share one ring looks for any other face of that ring.
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j) touching[pair_key(r[i], r[j])].add(&f);
    }
    for (face& f : faces_) {
        for (int e = 0; e < 3; ++e) {
            f.neighbours[e] = nullptr;
            if (f.vertex_count < 3) continue;
            const std::size_t a = root[index_of(f.vertices[e])], b = root[index_of(f.vertices[(e + 1) % 3])];
            f.neighbours[e] = touching[pair_key(a, b)].other_than(&f);
        }
    }

    // 6, 7.
    compute_normals(3);
    for (face& f : faces_) f.sort_link = nullptr;
}

namespace {

_3dvect face_normal(const face& f)
{
    const _3dvect p0 = f.vertices[0]->position;
    return cross(f.vertices[2]->position - p0, f.vertices[1]->position - p0);
}

_3dvect unit_or_zero(_3dvect n)
{
    const float len = length(n);
    return len != 0.0f ? n * (1.0f / len) : n;
}

// The shade index of unit normal `normal` (object space) under light l,
// `rotation` taking the normal into the light's space.
int flat_shade(_3dvect normal, const matrix& rotation, _3dvect l)
{
    constexpr float half_pi = std::numbers::pi_v<float> / 2;
    const _3dvect fn = tarlo::transform(normal, rotation);
    // A degenerate normal or a non-finite light gives NaN, which clamp
    // passes through and the int conversion below must never see.
    const float d = dot(fn, l);
    const float k = std::isfinite(d) ? std::clamp(d, -1.0f, 1.0f) : 0.0f;
    return static_cast<int>(128.0f - 126.0f * (2.0f / std::numbers::pi_v<float>) * (half_pi - acos_float(k)));
}

}  // namespace

void object::compute_normals(int flags)
{
    for (face& f : faces_)
        if (f.vertex_count >= 3) f.normal = face_normal(f);
    if (flags & 2) {
        // Every vertex of a ring receives the same sum: add each face normal
        // once per ring, in face order, and hand the sum to the members (a
        // walk of the ring per face would be quadratic in the ring's size).
        const std::size_t nv = vertices_.size();
        constexpr std::size_t unset = ~std::size_t{0};
        std::vector<std::size_t> ring_of(nv, unset);
        for (std::size_t i = 0; i < nv; ++i) {
            if (ring_of[i] != unset) continue;
            vertex* v = &vertices_[i];
            do {
                ring_of[static_cast<std::size_t>(v - vertices_.data())] = i;
                v = v->ring_next;
            } while (v != &vertices_[i]);
        }
        std::vector<_3dvect> sum(nv);
        for (const face& f : faces_)
            for (int k = 0; k < std::min(f.vertex_count, 3); ++k) {
                const std::size_t r = ring_of[static_cast<std::size_t>(f.vertices[k] - vertices_.data())];
                sum[r] = sum[r] + f.normal;
            }
        for (std::size_t i = 0; i < nv; ++i) vertices_[i].normal = unit_or_zero(sum[ring_of[i]]);
    }
    if (flags & 1)
        for (face& f : faces_) f.normal = unit_or_zero(f.normal);
}

void object::set_edge_visibility(float crease_angle)
{
    for (face& f : faces_) {
        std::uint32_t bits = 0;
        for (int e = 0; e < 3; ++e) {
            const face* g = f.neighbours ? f.neighbours[e] : nullptr;
            if (!g) {
                bits |= 1u << e;
                continue;
            }
            // Each shared edge is decided once, from the later face.
            if (g < &f) continue;
            const _3dvect a{f.plane[0], f.plane[1], f.plane[2]};
            const _3dvect b{g->plane[0], g->plane[1], g->plane[2]};
            float k = dot(a, b) / (length(a) * length(b));
            k = std::clamp(k, -1.0f, 1.0f);
            if (acos_float(k) > crease_angle) bits |= 1u << e;
        }
        f.edge_bits = bits;
    }
}

void object::update_transform(double time)
{
    const float t = static_cast<float>(time);
    matrix m;
    if (track_) {
        animated_position_ = track_->evaluate_position(t);
        matrix local;
        if (!vertices_.empty())
            local = scale(track_->evaluate_scale(t)) * track_->evaluate_rotation(t) * translation(animated_position_);
        else
            local = translation(animated_position_);
        animated_local_ = local;
        m = pre_enabled_ ? pre_matrix_ * local : local;
    } else {
        m = pre_enabled_ ? pre_matrix_ : matrix::identity();
    }
    if (post_enabled_) m = m * post_matrix_;
    object_to_camera_ = m * scene_->view_matrix();
    object_to_clip_ = m * scene_->clip_matrix();
}

void object::flat_shades(_3dvect l, double t)
{
    drawn_shading_.pending = false;
    update_transform(t);
    const matrix n = rotation_part(normalize_columns(animated_local_));
    for (face& f : faces_) f.shade_index = flat_shade(f.normal, n, l);
}

void object::shade_drawn_faces(_3dvect l, double t)
{
    update_transform(t);
    drawn_shading_ = {rotation_part(normalize_columns(animated_local_)), l, true};
}

void object::shade_if_asked(face& f) const
{
    if (!drawn_shading_.pending) return;
    f.normal = unit_or_zero(face_normal(f));
    f.shade_index = flat_shade(f.normal, drawn_shading_.rotation, drawn_shading_.light);
}

}  // namespace tarlo

namespace tarlo {

void object::set_render_style(int id)
{
    style_id_ = id;
    render_engine* e = scene_->engine();
    if (!e) fatal("No render_engine specified!");
    style_ = e->find_style(id);
    if (!style_) fatal("Unknown RNDSTYLE: %i", id);
    rebind();
}

void object::rebind()
{
    const render_engine* e = scene_->engine();
    if (!e) fatal("No render_engine specified!");
    if (style_) style_flags_ = style_->flags;
    if (style_id_ == style_from_material) {
        style_flags_ = 0;
        for (const material_group& g : groups_)
            if (g.material)
                if (const render_style* s = e->find_style(g.material->kind->default_style)) style_flags_ |= s->flags;
    }
    auto bind = [&](const material_kind* kind, tarlo::material* m, auto&& each_face) {
        const int style = style_id_ != style_from_material ? style_id_ : kind->default_style;
        draw_function draw = nullptr;
        const span_cell* cell = nullptr;
        // Before the first render there is no output kind to pick a renderer
        // for; that render rebinds every object.
        if (const output_kind* out = scene_->current_output_kind())
            e->find_renderer(style, out, kind)->get_draw_function(filter_mode_, blending_mode_, draw, cell);
        each_face([&](face& f) {
            f.draw = draw;
            f.cell = cell;
            f.material = m;
        });
    };
    // Faces no group lists are drawn as faces without material, so that
    // every face carries a draw function of the current output.
    bind(&no_material_kind, nullptr, [&](auto&& apply) {
        for (face& f : faces_) apply(f);
    });
    for (const material_group& g : groups_) {
        const material_kind* kind = g.material ? g.material->kind : &no_material_kind;
        bind(kind, g.material, [&](auto&& apply) {
            for (int fi : g.faces) apply(faces_[static_cast<std::size_t>(fi)]);
        });
    }
}

}  // namespace tarlo
