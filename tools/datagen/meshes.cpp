/*
 * Builds triangle meshes by appending to three shared arrays: points, texture coordinates and
 * faces. Each shape stores its corners through point, keeps the returned indices and then emits
 * faces through tri_facing, directly or by way of quad_facing. The winding is computed from the
 * stored positions, so points must exist before their faces, and moving one through at() later
 * does not reorient anything. Several shapes may be appended before finish copies the arrays into
 * an object.
 */
#include "meshes.h"

#include <array>
#include <cmath>
#include <map>
#include <numbers>

namespace tarlo::datagen {

constexpr float pi = std::numbers::pi_v<float>;

float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(vec3 a) { return std::sqrt(dot(a, a)); }
// A zero vector comes back unchanged, which avoids dividing by zero.
vec3 normalized(vec3 a)
{
    float l = length(a);
    return l > 0 ? a * (1 / l) : a;
}
// Right-handed turns in radians: a quarter turn takes +z to +x here, +y to +z in rotate_x and +x
// to +y in rotate_z.
vec3 rotate_y(vec3 p, float a) { return {p.x * std::cos(a) + p.z * std::sin(a), p.y, -p.x * std::sin(a) + p.z * std::cos(a)}; }
vec3 rotate_x(vec3 p, float a) { return {p.x, p.y * std::cos(a) - p.z * std::sin(a), p.y * std::sin(a) + p.z * std::cos(a)}; }
vec3 rotate_z(vec3 p, float a) { return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z}; }

// Position and texture coordinates are pushed together, so points_ and uv_ stay the same length.
// Indices are 16 bits wide, which limits a builder to 65536 points.
std::uint16_t mesh_builder::point(vec3 p, float u, float v)
{
    points_.push_back(p);
    uv_.push_back({u, v});
    return static_cast<std::uint16_t>(points_.size() - 1);
}

// Overwrites the coordinates of every point added so far; points added afterwards keep their own.
void mesh_builder::planar_uv(float scale)
{
    for (std::size_t i = 0; i < points_.size(); ++i) uv_[i] = {points_[i].x / scale, points_[i].z / scale};
}

void mesh_builder::tri_facing(std::uint16_t a, std::uint16_t b, std::uint16_t c, vec3 hint, std::uint16_t edges)
{
    // The cross product points to the side from which a, b, c run counter-clockwise. A degenerate
    // triangle gives zero and keeps the order it was passed in.
    vec3 n = cross(points_[b] - points_[a], points_[c] - points_[a]);
    if (dot(n, hint) >= 0) {
        faces_.push_back({a, b, c, edges});
    } else {
        // (a, c, b): edges a-c, c-b, b-a.
        std::uint16_t e = static_cast<std::uint16_t>(((edges & 4u) >> 2) | (edges & 2u) | ((edges & 1u) << 2));
        faces_.push_back({a, c, b, e});
    }
}

// The corners must follow the perimeter, in either direction; each half is then oriented on its
// own.
void mesh_builder::quad_facing(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d, vec3 hint)
{
    tri_facing(a, b, c, hint, 0b011);  // c-a is the hidden diagonal
    tri_facing(a, c, d, hint, 0b110);  // a-c likewise
}

// Points are indexed by step * n + profile position. An open profile needs at least two points. A
// radius must be exactly 0 to count as an apex.
void mesh_builder::lathe(vec3 centre, const std::vector<std::pair<float, float>>& profile, int segments, bool closed_profile,
                         float u_repeat, float v_repeat)
{
    const std::size_t n = profile.size();
    std::vector<std::uint16_t> idx(n * static_cast<std::size_t>(segments));
    for (int i = 0; i < segments; ++i) {
        float th = 2 * pi * static_cast<float>(i) / static_cast<float>(segments);
        for (std::size_t j = 0; j < n; ++j) {
            auto [r, y] = profile[j];
            if (r == 0 && i > 0) {  // an apex on the axis is one point, not one per step
                idx[static_cast<std::size_t>(i) * n + j] = idx[j];
                continue;
            }
            // An open profile of 5 points divides v by 4, so its last point reaches v_repeat; a
            // closed one divides by 5, because the span back to the first point counts too.
            idx[static_cast<std::size_t>(i) * n + j] =
                point(centre + vec3{r * std::cos(th), y, r * std::sin(th)}, u_repeat * static_cast<float>(i) / static_cast<float>(segments),
                      v_repeat * static_cast<float>(j) / static_cast<float>(n - 1 + (closed_profile ? 1 : 0)));
        }
    }
    std::size_t spans = closed_profile ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        int i2 = (i + 1) % segments;
        float th = 2 * pi * (static_cast<float>(i) + 0.5f) / static_cast<float>(segments);
        for (std::size_t j = 0; j < spans; ++j) {
            std::size_t j2 = (j + 1) % n;
            float dr = profile[j2].first - profile[j].first, dy = profile[j2].second - profile[j].second;
            // The profile direction (dr, dy) turned to its right is (dy, -dr), spun to the middle
            // angle of the strip. A wall walked upward has dr = 0 and dy > 0, so its hint points
            // away from the axis.
            vec3 hint{dy * std::cos(th), -dr, dy * std::sin(th)};
            std::uint16_t a = idx[static_cast<std::size_t>(i) * n + j], b = idx[static_cast<std::size_t>(i2) * n + j];
            std::uint16_t c = idx[static_cast<std::size_t>(i2) * n + j2], d = idx[static_cast<std::size_t>(i) * n + j2];
            // At an apex two quad corners are the same point, so one triangle is enough, and with
            // no diagonal all its edges are visible.
            if (profile[j].first == 0) tri_facing(a, c, d, hint, 0b111);        // apex at the start
            else if (profile[j2].first == 0) tri_facing(a, b, c, hint, 0b111);  // apex at the end
            else quad_facing(a, b, c, d, hint);
        }
    }
}

// Each level splits a face into four: 2 levels give 20 * 16 = 320 faces on 162 points. Subdivision
// works on unit directions; centre, radius and shape are applied only afterwards.
void mesh_builder::geosphere(vec3 centre, float r, int levels, const std::function<float(vec3)>& shape)
{
    const float t = (1 + std::sqrt(5.0f)) / 2;
    std::vector<vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (vec3& p : v) p = normalized(p);
    std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                         {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                                         {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (int l = 0; l < levels; ++l) {
        std::map<std::pair<int, int>, int> mid;
        auto middle = [&](int a, int b) {
            // The ordered pair makes both faces along an edge find the same midpoint, so no
            // duplicate points or cracks arise.
            auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            v.push_back(normalized((v[static_cast<std::size_t>(a)] + v[static_cast<std::size_t>(b)]) * 0.5f));
            int id = static_cast<int>(v.size() - 1);
            mid[key] = id;
            return id;
        };
        std::vector<std::array<int, 3>> next;
        for (auto [a, b, c] : f) {
            int ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            next.push_back({a, ab, ca});
            next.push_back({b, bc, ab});
            next.push_back({c, ca, bc});
            next.push_back({ab, bc, ca});
        }
        f = std::move(next);
    }
    // Face indices count from the start of v, so they are shifted past the points already in the
    // builder; this must be read before the loop appends more.
    std::uint16_t base = static_cast<std::uint16_t>(points_.size());
    for (const vec3& d : v) {
        float k = shape ? shape(d) : 1.0f;
        // The clamp keeps acos in its domain when rounding pushes y slightly beyond 1. v runs from
        // 0 at the top to 1 at the bottom.
        float u = 0.5f + std::atan2(d.z, d.x) / (2 * pi), vv = std::acos(std::fmax(-1.0f, std::fmin(1.0f, d.y))) / pi;
        point(centre + d * (r * k), u, vv);
    }
    for (auto [a, b, c] : f) {
        vec3 hint = v[static_cast<std::size_t>(a)] + v[static_cast<std::size_t>(b)] + v[static_cast<std::size_t>(c)];
        tri_facing(static_cast<std::uint16_t>(base + a), static_cast<std::uint16_t>(base + b), static_cast<std::uint16_t>(base + c), hint);
    }
}

void mesh_builder::box(vec3 c, vec3 h)
{
    // Bits 0, 1 and 2 of the index choose the positive x, y and z side: p[5] lies at +x, -y, +z.
    // Hence the quads list 0, 1, 3, 2 to walk around a face rather than across it.
    std::uint16_t p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = point(c + vec3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z}, (i & 1) ? 1.0f : 0.0f,
                     (i & 2) ? 1.0f : 0.0f);
    quad_facing(p[0], p[1], p[3], p[2], {0, 0, -1});
    quad_facing(p[4], p[5], p[7], p[6], {0, 0, 1});
    quad_facing(p[0], p[1], p[5], p[4], {0, -1, 0});
    quad_facing(p[2], p[3], p[7], p[6], {0, 1, 0});
    quad_facing(p[0], p[2], p[6], p[4], {-1, 0, 0});
    quad_facing(p[1], p[3], p[7], p[5], {1, 0, 0});
}

// Makes the six sides and the top; the underside gets no faces.
void mesh_builder::hex_prism(vec3 b, float r, float height)
{
    std::uint16_t lo[6], hi[6];
    for (int k = 0; k < 6; ++k) {
        float a = static_cast<float>(k) * pi / 3;
        vec3 off{r * std::cos(a), 0, r * std::sin(a)};
        lo[k] = point(b + off, static_cast<float>(k) / 6, 0);
        hi[k] = point(b + off + vec3{0, height, 0}, static_cast<float>(k) / 6, 1);
    }
    for (int k = 0; k < 6; ++k) {
        int k2 = (k + 1) % 6;
        float a = (static_cast<float>(k) + 0.5f) * pi / 3;
        quad_facing(lo[k], lo[k2], hi[k2], hi[k], {std::cos(a), 0, std::sin(a)});
    }
    // The two halves of the top meet along corners 0 and 3, and that edge stays visible in
    // wire-frames.
    quad_facing(hi[0], hi[1], hi[2], hi[3], {0, 1, 0});
    quad_facing(hi[0], hi[3], hi[4], hi[5], {0, 1, 0});
}

void mesh_builder::extrude(vec3 c, const std::vector<std::pair<float, float>>& outline, float t)
{
    const std::size_t n = outline.size();
    std::vector<std::uint16_t> lo(n), hi(n);
    for (std::size_t i = 0; i < n; ++i) {
        lo[i] = point(c + vec3{outline[i].first, 0, outline[i].second});
        hi[i] = point(c + vec3{outline[i].first, t, outline[i].second});
    }
    vec3 mid{};
    for (const auto& [x, z] : outline) mid = mid + vec3{x, 0, z} * (1.0f / static_cast<float>(n));
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = (i + 1) % n;
        vec3 e = vec3{outline[j].first - outline[i].first, 0, outline[j].second - outline[i].second};
        vec3 out = cross(e, {0, 1, 0});
        vec3 centre_to_edge = vec3{outline[i].first, 0, outline[i].second} - mid;
        // The perpendicular may point inward, depending on the outline's direction; comparing it
        // with the way from the average point lets outlines run either way round.
        if (dot(out, centre_to_edge) < 0) out = out * -1;
        quad_facing(lo[i], lo[j], hi[j], hi[i], out);
    }
    // Caps as fans from the first point (the outlines used are convex).
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Only outline edges are visible: i to i + 1 in each triangle, the first edge at the start
        // of the fan and the closing edge at its end. Four points give masks 3 and 6, a triangle
        // gives 7.
        std::uint16_t e = (i == 1 ? 1 : 0) | 2 | (i + 2 == n ? 4 : 0);
        tri_facing(hi[0], hi[i], hi[i + 1], {0, 1, 0}, e);
        tri_facing(lo[0], lo[i], lo[i + 1], {0, -1, 0}, e);
    }
}

// The origin is only recorded; points are not moved by it. The builder is left intact, so it can
// be extended or finished again under another name.
mesh_object mesh_builder::finish(const std::string& name, vec3 origin, const std::string& material) const
{
    mesh_object m;
    m.name = name;
    m.points = points_;
    m.uv = uv_;
    m.faces = faces_;
    m.origin = origin;
    material_group g{material, {}};
    for (std::size_t i = 0; i < faces_.size(); ++i) g.faces.push_back(static_cast<std::uint16_t>(i));
    m.groups.push_back(std::move(g));
    return m;
}

}  // namespace tarlo::datagen
