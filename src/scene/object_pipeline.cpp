// The per-frame object pipeline: transform, cull, clip, project and submit.
#include <cassert>
#include <cmath>

#include "render/dyn_buffer.h"
#include "render/render_engine.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "core/fatal.h"

namespace tarlo {

namespace {

// chain_back holds the address of the pointer that leads to this face, either active_faces_ or the
// previous face's chain_next, so the head needs no special case. f keeps its own chain_next.
void unlink_face(face* f)
{
    *f->chain_back = f->chain_next;
    if (f->chain_next) f->chain_next->chain_back = f->chain_back;
}

// Puts r where f was in the active face chain.
void substitute_face(face* f, face* r)
{
    r->chain_back = f->chain_back;
    r->chain_next = f->chain_next;
    *r->chain_back = r;
    if (r->chain_next) r->chain_next->chain_back = &r->chain_next;
}

// The comparisons are strict, so a point exactly on a plane counts as inside. Behind the camera
// opposite bits can be set together: x = 0, z = -1 gives both left and right.
int side_outcode(const _3dvect& c)
{
    int code = 0;
    if (c.x < -c.z) code |= outcode_left;
    if (c.x > c.z) code |= outcode_right;
    if (c.y < -c.z) code |= outcode_bottom;
    if (c.y > c.z) code |= outcode_top;
    return code;
}

// Signed distance to side plane `bit`, >= 0 inside.
float side_distance(const _3dvect& c, int bit)
{
    // Expects exactly one outcode bit; the default case is outcode_top.
    switch (bit) {
    case outcode_left: return c.x + c.z;
    case outcode_right: return c.z - c.x;
    case outcode_bottom: return c.y + c.z;
    default: return c.z - c.y;
    }
}

// Puts a new vertex exactly on the side plane it was made on, so the
// projection lands exactly on the window's pixel border.
void snap_to_side(_3dvect& c, int bit)
{
    switch (bit) {
    case outcode_left: c.x = -c.z; break;
    case outcode_right: c.x = c.z; break;
    case outcode_bottom: c.y = -c.z; break;
    default: c.y = c.z; break;
    }
}

// Faces reach at most 3 + 4 side + 2 depth-plane vertices; room to spare.
constexpr int max_clip_vertices = 32;

bool finite(const matrix& m)
{
    for (const auto& row : m.m)
        for (float f : row)
            if (!std::isfinite(f)) return false;
    return true;
}

// The rasterizers turn screen coordinates into integers; a NaN or a value
// past the int range there is undefined. Side clipping bounds finite ones.
bool drawable(const face* f)
{
    // The comparison is negated so that a NaN, for which every `<` is false, is rejected along
    // with values that are too large.
    constexpr float limit = 1e9f;
    for (int i = 0; i < f->vertex_count; ++i) {
        const vertex* v = f->vertices[i];
        if (!(std::fabs(v->screen_x) < limit && std::fabs(v->screen_y) < limit)) return false;
    }
    return true;
}

}  // namespace

// Unlike the face chain, this one keeps a tail pointer, which must step back when the last vertex
// goes, or the next append_vertex would write into a record that has left the chain.
void object::unlink_vertex(vertex* v)
{
    *v->chain_back = v->chain_next;
    if (v->chain_next)
        v->chain_next->chain_back = v->chain_back;
    else
        vertex_tail_ = v->chain_back;
}

void object::append_vertex(vertex* v)
{
    v->chain_back = vertex_tail_;
    v->chain_next = nullptr;
    *vertex_tail_ = v;
    vertex_tail_ = &v->chain_next;
}

// Inserts at the head. In an empty chain the new vertex is also the last one, so the tail has to
// move to it.
void object::push_vertex(vertex* v)
{
    v->chain_back = &active_vertices_;
    v->chain_next = active_vertices_;
    if (active_vertices_)
        active_vertices_->chain_back = &v->chain_next;
    else
        vertex_tail_ = &v->chain_next;
    active_vertices_ = v;
}

// tau = 0 gives k and tau = 1 gives l. Interpolation happens before the perspective divide, where
// texture coordinates are still linear. The caller must set outcode and link the vertex into the
// active chain; w, uw and vw are filled in by render after clipping.
vertex* object::interpolated_vertex(const vertex* k, const vertex* l, float tau)
{
    vertex* n = clip_vertices_->allocate_record<vertex>();
    auto lerp = [tau](float a, float b) { return a + tau * (b - a); };
    auto lerp3 = [&](const _3dvect& a, const _3dvect& b) {
        return _3dvect{lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z)};
    };
    n->position = lerp3(k->position, l->position);
    n->clip = lerp3(k->clip, l->clip);
    n->u = lerp(k->u, l->u);
    n->v = lerp(k->v, l->v);
    n->normal = lerp3(k->normal, l->normal);
    n->camera_normal = lerp3(k->camera_normal, l->camera_normal);
    n->shade = lerp(k->shade, l->shade);
    n->ring_next = n;
    return n;
}

// Builds the clipped polygon in the per-frame arenas and puts it in the original's place in the
// chain, leaving the original's vertex list untouched. A face cut several times forms a trail:
// each replacement points to the next, and the last one points to itself, or is null if that piece
// was dropped.
face* object::replace_face(face* original, int count, vertex* const* list, const std::uint32_t* bits)
{
    face* r = clip_faces_->allocate_record<face>();
    vertex** vs = static_cast<vertex**>(clip_lists_->allocate(sizeof(vertex*) * static_cast<std::size_t>(count)));
    std::uint32_t edges = 0;
    for (int i = 0; i < count; ++i) {
        vs[i] = list[i];
        // Bit i stands for the edge from vertex i to the next one. At most 32 vertices fit these
        // bits, which max_clip_vertices respects.
        if (bits[i]) edges |= 1u << i;
    }
    r->vertex_count = count;
    r->vertices = vs;
    r->edge_bits = edges;
    r->draw = original->draw;
    r->cell = original->cell;
    r->material = original->material;
    r->shade_index = original->shade_index;
    r->back_facing = original->back_facing;
    r->object = original->object;
    r->depth_key = original->depth_key < 0 ? 0.0f : original->depth_key;
    r->sort_link = nullptr;
    r->replacement = r;
    original->replacement = r;
    substitute_face(original, r);
    return r;
}

// Relinks everything from the object's own arrays each frame, which also drops the previous
// frame's clip records from both chains. With no drawable face, tail still addresses
// active_faces_, so the final store empties the chain.
void object::build_active_chains()
{
    active_vertices_ = nullptr;
    vertex_tail_ = &active_vertices_;
    for (vertex& v : vertices_) append_vertex(&v);
    face** tail = &active_faces_;
    for (face& f : faces_) {
        if (f.vertex_count < 3) continue;  // never set: nothing to draw
        f.chain_back = tail;
        *tail = &f;
        tail = &f.chain_next;
        f.replacement = &f;
    }
    *tail = nullptr;
}

void object::transform()
{
    // Computed before the early return, so objects without vertices get a camera position too.
    camera_position_ = tarlo::transform(animated_position_, scene_->view_matrix());
    if (vertices_.empty()) return;
    const matrix n = normalize_columns(rotation_part(object_to_camera_));
    if (style_flags_ & style_project)
        for (vertex& v : vertices_) transform_into(v.position, v.clip, object_to_clip_);
    if (style_flags_ & style_vertex_normals)
        for (vertex& v : vertices_) transform_into(v.normal, v.camera_normal, n);
    if (style_flags_ & style_face_normals)
        for (face& f : faces_) transform_into(f.normal, f.camera_normal, n);
}

void object::clip_frustum_sides()
{
    // Vertices outside leave the chain but keep their outcode and clip position, because faces
    // still point to them and the cuts below interpolate from them.
    for (vertex* v = active_vertices_; v;) {
        vertex* next = v->chain_next;
        v->outcode = side_outcode(v->clip);
        if (v->outcode) unlink_vertex(v);
        v = next;
    }
    // 1 forces two-sided drawing, -1 leaves it to the style, and any other value turns it off.
    const bool two = two_sided_ == 1 || (two_sided_ == -1 && (style_flags_ & style_two_sided));

    vertex* a[max_clip_vertices];
    vertex* b[max_clip_vertices];
    std::uint32_t abits[max_clip_vertices], bbits[max_clip_vertices];
    for (face* f = active_faces_; f;) {
        face* next = f->chain_next;
        // Outside one side plane first: the cheaper test, and either drops the face.
        int and_code = ~0, or_code = 0;
        for (int i = 0; i < f->vertex_count; ++i) {
            and_code &= f->vertices[i]->outcode;
            or_code |= f->vertices[i]->outcode;
        }
        const _3dvect p0 = f->vertices[0]->clip;
        // The sign tells which side of the face's plane the eye, at the origin, lies on. Clip
        // points (0,0,1), (1,0,1), (0,1,1) give +1, a front face; swapping the last two gives -1.
        // A face seen edge-on gives 0 and counts as front.
        const bool back = !and_code && dot(p0, cross(f->vertices[1]->clip - p0, f->vertices[2]->clip - p0)) < 0;
        if (and_code || (back && !two)) {
            f->replacement = nullptr;
            unlink_face(f);
            f = next;
            continue;
        }
        // Both this flag and the shade must be set before replace_face, which copies them into the
        // clipped face.
        f->back_facing = back;
        shade_if_asked(*f);
        if (or_code) {
            int n = f->vertex_count;
            vertex** in = a;
            vertex** out = b;
            std::uint32_t* inbits = abits;
            std::uint32_t* outbits = bbits;
            for (int i = 0; i < n; ++i) {
                in[i] = f->vertices[i];
                inbits[i] = (f->edge_bits >> i) & 1u;
            }
            for (int bit : {outcode_left, outcode_right, outcode_bottom, outcode_top}) {
                if (!(or_code & bit)) continue;  // the pass would emit the list unchanged
                int m = 0;
                // One step can emit two vertices, hence the room check for m + 2. A triangle A, B,
                // C with only C outside becomes A, B, a cut on BC and a cut on CA.
                for (int i = 0; i < n && m + 2 <= max_clip_vertices; ++i) {
                    vertex* k = in[i];
                    vertex* l = in[(i + 1) % n];
                    const bool k_in = !(k->outcode & bit);
                    const bool l_in = !(l->outcode & bit);
                    if (k_in) out[m] = k, outbits[m++] = inbits[i];
                    if (k_in != l_in) {
                        const float dk = side_distance(k->clip, bit), dl = side_distance(l->clip, bit);
                        // The distances have opposite signs, so the divisor is not zero. For the
                        // left plane, k at x = 0, z = 1 has distance 1 and l at x = -4, z = 1 has
                        // -3, so tau is 0.25 and x becomes -1, which is -z.
                        vertex* nv = interpolated_vertex(k, l, dk / (dk - dl));
                        snap_to_side(nv->clip, bit);
                        nv->outcode = side_outcode(nv->clip) & ~bit;
                        or_code |= nv->outcode;  // later planes must see it too
                        // Joining the chain lets the depth planes and project reach the new
                        // vertex. After this pass every vertex of a surviving face is in the
                        // chain.
                        append_vertex(nv);
                        out[m] = nv, outbits[m++] = inbits[i];
                    }
                }
                // After the swap `in` holds the latest polygon, which is why replace_face below
                // reads from it.
                std::swap(in, out);
                std::swap(inbits, outbits);
                n = m;
                if (n < 3) break;
            }
            if (n < 3) {
                f->replacement = nullptr;
                unlink_face(f);
            } else {
                replace_face(f, n, in, inbits);
            }
        }
        f = next;
    }
}

// A vertex is outside when nz * z - d is positive. The near plane passes -1 and -near: with near =
// 10, z = 4 gives 6 (outside) and z = 16 gives -6 (inside), so the cut falls at tau = 0.5, z = 10.
void object::clip_depth_plane(float nz, float d)
{
    for (vertex* v = active_vertices_; v; v = v->chain_next) {
        v->plane_distance = nz * v->clip.z - d;
        v->outcode = v->plane_distance > 0 ? 1 : 0;
    }
    vertex* a[max_clip_vertices];
    vertex* b[max_clip_vertices];
    std::uint32_t abits[max_clip_vertices], bbits[max_clip_vertices];
    for (face* f = active_faces_; f;) {
        face* next = f->chain_next;
        const int n = f->vertex_count;
        int outside = 0;
        // Outcodes are 0 or 1 here, the side bits having been overwritten above, so their sum
        // counts the outside vertices.
        for (int i = 0; i < n; ++i) outside += f->vertices[i]->outcode;
        if (outside == n) {
            f->replacement = nullptr;
            unlink_face(f);
        } else if (outside) {
            for (int i = 0; i < n; ++i) {
                a[i] = f->vertices[i];
                abits[i] = (f->edge_bits >> i) & 1u;
            }
            int m = 0;
            for (int i = 0; i < n && m + 2 <= max_clip_vertices; ++i) {
                vertex* k = a[i];
                vertex* l = a[(i + 1) % n];
                const bool k_in = !k->outcode, l_in = !l->outcode;
                if (k_in) b[m] = k, bbits[m++] = abits[i];
                if (k_in != l_in) {
                    const float dk = k->plane_distance, dl = l->plane_distance;
                    vertex* nv = interpolated_vertex(k, l, dk / (dk - dl));
                    nv->clip.z = d / nz;  // exactly on the plane
                    // The classifying loop has already run, so the new vertex needs its distance
                    // and outcode set by hand.
                    nv->plane_distance = 0;
                    nv->outcode = 0;
                    push_vertex(nv);
                    b[m] = nv, bbits[m++] = abits[i];
                }
            }
            if (m < 3) {
                f->replacement = nullptr;
                unlink_face(f);
            } else {
                replace_face(f, m, b, bbits);
            }
        }
        f = next;
    }
}

void object::clip_depth_planes()
{
    const int flags = scene_->clip_flags();
    if (flags & 2) clip_depth_plane(1.0f, scene_->far_distance());
    if (flags & 1) clip_depth_plane(-1.0f, -scene_->near_distance());
}

// A point with x = z lands at centre_x + scale_x, the window's border. y is subtracted because
// clip y points up while screen y grows downwards.
void object::project()
{
    const float cx = scene_->centre_x(), cy = scene_->centre_y();
    const float sx = scene_->scale_x(), sy = scene_->scale_y();
    for (vertex* v = active_vertices_; v; v = v->chain_next) {
        const float iz = 1.0f / v->clip.z;
        v->screen_x = cx + sx * v->clip.x * iz;
        v->screen_y = cy - sy * v->clip.y * iz;
    }
}

void object::render(output* out, double t)
{
    // Style 1 draws nothing. Style 0 may go on without a style record.
    if (style_id_ == 1) return;
    if (!style_ && style_id_ != 0) fatal("Undefined RNDSTYLE: %i", style_id_);
    output_ = out;
    update_transform(t);
    // Tracks and cameras give finite matrices for every time; a scene file's
    // own non-finite numbers still must not reach the rasterizers.
    assert(finite(object_to_clip_) || !"non-finite object transform");
    if (!finite(object_to_clip_)) return;
    build_active_chains();
    transform();
    clip_frustum_sides();
    clip_depth_planes();
    if (style_flags_ & style_project) project();
    // Runs after clipping so that cut vertices are covered too. w is 1 on the near plane and falls
    // with distance: near = 10 and z = 40 give 0.25. Multiplying u and v by w makes them linear
    // across the screen.
    if (style_flags_ & style_w) {
        const float near = scene_->near_distance();
        const bool uvw = style_flags_ & style_uvw;
        for (vertex* v = active_vertices_; v; v = v->chain_next) {
            v->w = near / v->clip.z;
            if (uvw) v->uw = v->u * v->w, v->vw = v->v * v->w;
        }
    }
    const int method = scene_->sorting_method();
    // The key is the mean depth of the first three vertices, so 10, 20 and 30 give 20. For clipped
    // faces it overwrites the key copied by replace_face; other sorting methods submit the stored
    // key.
    if (method == 1 || method == 2)
        for (face* f = active_faces_; f; f = f->chain_next)
            f->depth_key = (f->vertices[0]->clip.z + f->vertices[1]->clip.z + f->vertices[2]->clip.z) * (1.0f / 3);
    // Screen coordinates exist only if project ran, so drawable is consulted only then.
    const bool projected = style_flags_ & style_project;
    for (face* f = active_faces_; f; f = f->chain_next)
        if (!projected || drawable(f)) scene_->submit(f, f->depth_key);
}

}  // namespace tarlo
