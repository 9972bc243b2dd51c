// A scene: everything one scene file describes — mesh objects, cameras,
// lights, keyframe tracks and material_infos — rendered into an `output`
// for a time in keyframe frames.
//
// Rendering places the active camera (or a given view matrix), sets the
// screen mapping for the output's size, runs every visible object's pipeline
// and orders the faces with the sorting method before they are drawn. The
// scene owns its objects, cameras, lights, tracks and material_infos; extra
// renderables are the caller's. Per-frame clip records come from the scene's
// three arenas, emptied after every frame. Name lookups try an exact match,
// then an ASCII case-insensitive one; a miss is fatal. Errors are fatal.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "render/dyn_buffer.h"
#include "scene/math3d.h"
#include "scene/object.h"
#include "scene/track.h"

namespace tarlo {

class render_engine;
class output;
class output_kind;
class material_info;
// The settings an effect gives a loaded scene, each left alone when absent;
// `scene::apply` sets them in this order, the first three on every object.
struct scene_settings {
    std::optional<int> render_style{};
    tarlo::material* material = nullptr;  // null: the loaded materials stay
    std::optional<int> blending_mode{};
    std::optional<int> two_sided{};
    std::optional<float> near_distance{}, far_distance{};
    std::optional<float> view_width{}, view_height{};
    std::optional<int> clip_flags{};
    std::optional<int> sorting_method{};
};

class scene;

class camera {
public:
    camera(const char* name, scene* owner) : name_(name), scene_(owner) {}

    const char* name() const { return name_; }
    void set_position(_3dvect p) { position_ = p; }
    void set_target(_3dvect t) { target_ = t; }
    void set_roll(float degrees) { roll_ = degrees; }
    _3dvect position() const { return position_; }
    _3dvect target() const { return target_; }
    float roll() const { return roll_; }
    // Position track: the camera's kind-2 node; target track: its kind-3 node.
    void bind_tracks();
    const track* position_track() const { return position_track_; }
    const track* target_track() const { return target_track_; }
    // Evaluates the tracks at t, then translation(-position)·yaw·pitch·roll.
    // Looking straight up or down has no yaw; the previous one is kept.
    matrix view_matrix(float t);

private:
    const char* name_;
    scene* scene_;
    const track* position_track_ = nullptr;
    const track* target_track_ = nullptr;
    _3dvect position_;
    _3dvect target_;
    float roll_ = 0;
    float yaw_ = 0;
};

class light {
public:
    light(const char* name, scene* owner) : name_(name), scene_(owner) {}

    const char* name() const { return name_; }
    void set_colour(float r, float g, float b) { r_ = r, g_ = g, b_ = b; }
    float red() const { return r_; }
    float green() const { return g_; }
    float blue() const { return b_; }
    // Binds the object of the light's own name (fatal if missing).
    void bind_object();
    const object* bound_object() const { return object_; }
    _3dvect position() const;
    _3dvect camera_position() const;

private:
    float r_ = 1, g_ = 1, b_ = 1;
    const char* name_;
    const object* object_ = nullptr;
    scene* scene_;
};

// Something a demo part draws inside the scene's frame, after the objects.
class renderable {
public:
    virtual ~renderable() = default;
    virtual void render(output* out, double t) = 0;
    scene* owner() const { return scene_; }

private:
    friend class scene;
    scene* scene_ = nullptr;
};

class scene {
public:
    static constexpr int bucket_count = 4096;
    static constexpr int arena_block_size = 32768;

    scene(const char* name, render_engine* engine);
    scene(const scene&) = delete;
    scene& operator=(const scene&) = delete;
    virtual ~scene();

    const char* name() const { return name_; }

    object* new_object(const char* name);
    camera* new_camera(const char* name);
    light* new_light(const char* name);
    track* new_track(track_kind kind);
    material_info* new_material_info(const char* name);

    object* find_object(const char* name);
    camera* find_camera(const char* name);
    light* find_light(const char* name);
    // First track with exactly this name and kind, or null.
    track* find_track(const char* name, track_kind kind);
    // First material_info with exactly this name, or null.
    material_info* find_material_info(const char* name);

    const std::vector<std::unique_ptr<object>>& objects() const { return objects_; }
    const std::vector<std::unique_ptr<camera>>& cameras() const { return cameras_; }
    const std::vector<std::unique_ptr<light>>& lights() const { return lights_; }
    const std::vector<std::unique_ptr<track>>& tracks() const { return tracks_; }
    const std::vector<std::unique_ptr<material_info>>& material_infos() const { return material_infos_; }

    void add_renderable(renderable* r);

    void set_engine(render_engine* e) { engine_ = e; }
    render_engine* engine() const { return engine_; }
    const output_kind* current_output_kind() const { return output_kind_; }
    void set_active_camera(const char* name) { active_camera_ = find_camera(name); }
    void set_active_camera(camera* c) { active_camera_ = c; }
    camera* active_camera() const { return active_camera_; }

    void set_view_window(float width, float height) { view_width_ = width, view_height_ = height; }
    void set_near(float d) { near_ = d; }
    float near_distance() const { return near_; }
    void set_far(float d) { far_ = d; }
    float far_distance() const { return far_; }
    // Bit 0: clip against the near plane; bit 1: against the far plane.
    void set_clip_flags(int flags) { clip_flags_ = flags; }
    int clip_flags() const { return clip_flags_; }
    void set_sorting_method(int m);
    int sorting_method() const { return sorting_method_; }

    void apply(const scene_settings& settings);

    // Applied to every object.
    void set_visible(bool v);
    void set_render_style(int id);
    void set_material(tarlo::material* m);
    void set_filter_mode(int mode);
    void set_blending_mode(int mode);
    void set_two_sided(int v);
    void flip_faces();
    void compute_normals(int flags);
    void set_edge_visibility(float crease_angle);
    void flat_shades(_3dvect l, double t);
    void shade_drawn_faces(_3dvect l, double t);

    // Gives every material group with faces the material of its
    // material_info, creating each material once.
    void bind_material_infos();
    // Objects, camera tracks, light objects, then the tracks' tangents.
    void prepare();

    void render(output* out, float t);
    void render(output* out, const matrix& view, float t);

    // Per-frame state the object pipeline reads.
    const matrix& view_matrix() const { return view_; }
    const matrix& clip_matrix() const { return clip_; }
    float centre_x() const { return centre_x_; }
    float centre_y() const { return centre_y_; }
    float scale_x() const { return scale_x_; }
    float scale_y() const { return scale_y_; }
    float bucket_scale() const { return bucket_scale_; }
    // Hands a finished polygon to the sorting method with its depth key.
    // Anything drawn this way starts like a face: draw function, span cell,
    // sort link (a part's own records may derive from face).
    void submit(face* f, float depth_key) { (this->*sort_)(f, depth_key); }
    // Draws every bucket from 0 to 4095, each from its head, then empties it.
    void flush_buckets();
    dyn_buffer& clip_vertex_arena() { return clip_vertices_; }
    dyn_buffer& clip_list_arena() { return clip_lists_; }
    dyn_buffer& clip_face_arena() { return clip_faces_; }

private:
    void draw_now(face* f, float key);
    void insert_far_first(face* f, float key);
    void insert_near_first(face* f, float key);
    void insert(face* f, float position);

    const char* name_;
    render_engine* engine_;
    const output_kind* output_kind_ = nullptr;
    float centre_x_ = 0, centre_y_ = 0, scale_x_ = 0, scale_y_ = 0;
    int sorting_method_ = 1;
    std::vector<face*> buckets_;
    float view_width_ = 0.8f, view_height_ = 0.6f;
    int clip_flags_ = 3;
    float near_ = 0.1f;
    float far_ = 5000.0f;
    float bucket_scale_ = 4096.0f / 5000.0f;

    std::vector<std::unique_ptr<object>> objects_;
    std::vector<renderable*> renderables_;
    std::vector<std::unique_ptr<camera>> cameras_;
    camera* active_camera_ = nullptr;
    std::vector<std::unique_ptr<light>> lights_;
    std::vector<std::unique_ptr<track>> tracks_;
    std::vector<std::unique_ptr<material_info>> material_infos_;

    matrix view_ = matrix::identity();
    matrix clip_ = matrix::identity();
    void (scene::*sort_)(face*, float) = &scene::insert_far_first;

    dyn_buffer clip_vertices_{arena_block_size};
    dyn_buffer clip_lists_{arena_block_size};
    dyn_buffer clip_faces_{arena_block_size};
};

}  // namespace tarlo
