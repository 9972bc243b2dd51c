// Mesh objects: one triangle mesh of a `scene` with its vertices, faces,
// material groups, render style and modes, animation track and placement
// matrices.
//
// Building: set the counts first (they allocate the arrays), then vertices,
// faces and texture coordinates. Materials and styles are bound to the faces
// through the scene's `render_engine`; every change rebinds. `prepare` runs
// once after loading (local space, planes, coincident-vertex rings,
// adjacency, normals). `render` is the per-frame pipeline (object_pipeline.cpp).
//
// Ownership: the object owns its vertex and face arrays, pointer tables and
// material groups. Its name is not owned. Per-frame clip records come from
// the scene's arenas and live for one frame. Errors are fatal.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "scene/math3d.h"
#include "scene/mesh.h"

namespace tarlo {

class scene;
class track;
class output;
class dyn_buffer;
struct render_style;

struct material_group {
    std::string name;  // material name; empty for a group without material
    tarlo::material* material = nullptr;
    std::vector<int> faces;  // indices into the object's face array
};

struct texture_pair {
    float u, v;
};

// Style flag bits (see render_style flags).
enum : std::uint32_t {
    style_project = 0x001,
    style_two_sided = 0x002,
    style_w = 0x010,
    style_uvw = 0x020,
    style_face_normals = 0x080,
    style_vertex_normals = 0x100,
};

class object {
public:
    object(const char* name, scene* owner);
    object(const object&) = delete;
    object& operator=(const object&) = delete;
    virtual ~object();
    // Draws the object at time t (frames) into out; the scene calls it.
    virtual void render(output* out, double t);

    const char* name() const { return name_; }
    scene* owner() const { return scene_; }

    // Mesh building.
    void set_vertex_count(int n);
    void set_vertex(float x, float y, float z, int i);
    void set_face_count(int n);
    void set_face(int i0, int i1, int i2, std::uint32_t edge_bits, int i);
    // One pair per vertex: u = pair.u, v = 1 - pair.v.
    void set_texture_coordinates(std::span<const texture_pair> pairs);
    void flip_faces();
    // Keeps only the first vertices and faces (for meshes filled record by
    // record after allocating room for the most they could need). The arrays
    // are not moved, so pointers into the kept records stay valid.
    void shrink_to(int vertices, int faces);

    int vertex_count() const { return static_cast<int>(vertices_.size()); }
    int face_count() const { return static_cast<int>(faces_.size()); }
    std::span<vertex> vertices() { return vertices_; }
    std::span<face> faces() { return faces_; }
    std::span<const vertex> vertices() const { return vertices_; }
    std::span<const face> faces() const { return faces_; }

    // Placement.
    void set_mesh_matrix(const matrix& m) { mesh_matrix_ = m; }
    const matrix& mesh_matrix() const { return mesh_matrix_; }
    void set_center(float x, float y, float z) { center_ = {x, y, z}; }
    _3dvect center() const { return center_; }
    _3dvect pivot() const { return pivot_; }
    void set_pre_matrix(const matrix& m) { pre_matrix_ = m, pre_enabled_ = true; }
    void clear_pre_matrix() { pre_enabled_ = false; }
    void set_post_matrix(const matrix& m) { post_matrix_ = m, post_enabled_ = true; }
    void clear_post_matrix() { post_enabled_ = false; }
    const matrix& local_conversion() const { return local_conversion_; }
    const matrix& animated_local() const { return animated_local_; }
    const matrix& object_to_camera() const { return object_to_camera_; }
    const matrix& object_to_clip() const { return object_to_clip_; }
    _3dvect animated_position() const { return animated_position_; }
    _3dvect camera_position() const { return camera_position_; }
    const track* animation() const { return track_; }

    void set_visible(bool v) { visible_ = v; }
    bool visible() const { return visible_; }
    void set_two_sided(int v) { two_sided_ = v; }
    int two_sided() const { return two_sided_; }

    // Materials and style; each ends by rebinding the faces.
    void set_render_style(int id);
    int render_style_id() const { return style_id_; }
    const tarlo::render_style* style() const { return style_; }
    std::uint32_t style_flags() const { return style_flags_; }
    void set_material(tarlo::material* m);
    void add_material_group(material_group group);
    std::span<material_group> material_groups() { return groups_; }
    std::span<const material_group> material_groups() const { return groups_; }
    void set_filter_mode(int mode);
    void set_blending_mode(int mode);
    int filter_mode() const { return filter_mode_; }
    int blending_mode() const { return blending_mode_; }
    // Binds draw functions, span cells and materials through the engine.
    void rebind();

    // Preparation and geometry.
    void prepare();
    // Always face normals; flag 2 vertex normals; flag 1 normalizes face normals.
    void compute_normals(int flags);
    void set_edge_visibility(float crease_angle);

    // Per frame: the steps of render, public so that a part can run some of
    // them on their own.
    void update_transform(double t);
    // All vertices and all faces in index order.
    void build_active_chains();
    // Camera-space position; clip positions and camera normals as the style asks.
    void transform();
    // Outcodes, back faces, trivial rejects and clipping to |x|, |y| <= z.
    void clip_frustum_sides();
    // Far plane, then near plane, as the scene's clip flags ask.
    void clip_depth_planes();
    // Screen position of every active vertex.
    void project();
    vertex* active_vertices() const { return active_vertices_; }
    face* active_faces() const { return active_faces_; }
    // Flat shade index of every face from light direction l (scene space).
    void flat_shades(_3dvect l, double t);
    // compute_normals(1) and flat_shades(l, t) for only the faces that later
    // renders draw, each computed as they pass the culling: a part that
    // moves its vertices every frame spends nothing on hidden faces. The
    // other faces' normals and shades are left as they were. Holds until
    // flat_shades is called.
    void shade_drawn_faces(_3dvect l, double t);
    output* current_output() const { return output_; }

private:
    void require_vertices_before_faces() const;
    void clip_depth_plane(float nz, float d);
    // The normal and shade of a face that passed the culling, if asked for.
    void shade_if_asked(face& f) const;
    face* replace_face(face* original, int count, vertex* const* list, const std::uint32_t* bits);
    vertex* interpolated_vertex(const vertex* k, const vertex* l, float tau);
    void append_vertex(vertex* v);
    void push_vertex(vertex* v);
    void unlink_vertex(vertex* v);

    const char* name_;
    int style_id_ = 0;
    const tarlo::render_style* style_ = nullptr;
    std::uint32_t style_flags_ = 0;
    bool visible_ = true;
    std::vector<material_group> groups_;
    int filter_mode_ = 1;
    int blending_mode_ = 1;
    int two_sided_ = -1;

    std::vector<vertex> vertices_;
    std::vector<vertex*> vertex_table_;
    vertex* active_vertices_ = nullptr;
    vertex** vertex_tail_ = &active_vertices_;

    std::vector<face> faces_;
    std::vector<face*> face_table_;
    std::vector<vertex*> face_vertex_store_;   // three per face
    std::vector<face*> neighbour_store_;       // three per face
    std::vector<face*> vertex_face_store_;     // per-ring face lists
    face* active_faces_ = nullptr;

    scene* scene_;
    output* output_ = nullptr;
    bool needs_local_conversion_ = true;

    matrix mesh_matrix_ = matrix::identity();
    matrix local_conversion_ = matrix::identity();
    matrix animated_local_ = matrix::identity();
    // What shade_drawn_faces asked for: normals into shades through `rotation`.
    struct drawn_face_shading {
        matrix rotation;
        _3dvect light;
        bool pending = false;
    } drawn_shading_;
    matrix object_to_camera_ = matrix::identity();
    matrix object_to_clip_ = matrix::identity();
    matrix pre_matrix_ = matrix::identity();
    matrix post_matrix_ = matrix::identity();
    bool pre_enabled_ = false;
    bool post_enabled_ = false;

    _3dvect center_;
    _3dvect pivot_;
    const track* track_ = nullptr;
    _3dvect animated_position_;
    _3dvect camera_position_;

    dyn_buffer* clip_vertices_;
    dyn_buffer* clip_lists_;
    dyn_buffer* clip_faces_;
};

}  // namespace tarlo
