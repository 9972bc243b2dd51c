/*
 * Turns a scene's named parts into drawn frames. The new_* calls fill owned lists, prepare
 * resolves names into pointers between them, and render can then run for a given time. During a
 * frame, a finished face handed to submit goes through the sort_ member pointer, either straight
 * to its draw function or into one of 4096 depth buckets that are flushed near the end. Materials
 * are bound in a separate pass that needs the engine set beforehand.
 */
#include "scene/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "render/material.h"
#include "render/output.h"
#include "render/raster.h"
#include "render/render_engine.h"
#include "resources/filesystem.h"
#include "core/fatal.h"
#include "core/float_math.h"

namespace tarlo {

namespace {

output* output_of(const object* o) { return o->current_output(); }

// Exact match first, then ASCII case-insensitive.
template <class T>
T* find_named(const std::vector<std::unique_ptr<T>>& list, const char* name)
{
    // The whole list is tried for an exact match before case is ignored, so with "Box" stored
    // ahead of "BOX", a request for "BOX" still gets the second.
    for (const auto& p : list)
        if (std::strcmp(p->name(), name) == 0) return p.get();
    for (const auto& p : list)
        if (names_equal(p->name(), name)) return p.get();
    return nullptr;
}

}  // namespace

void camera::bind_tracks()
{
    position_track_ = scene_->find_track(name_, track_kind::camera);
    target_track_ = scene_->find_track(name_, track_kind::camera_target);
}

matrix camera::view_matrix(float t)
{
    // Tracked values overwrite the stored ones, so set_position or set_roll on a tracked camera
    // lasts only until the next call. The position track also needs at least one roll key, since
    // evaluating an empty list is fatal.
    if (position_track_) {
        position_ = position_track_->evaluate_position(t);
        roll_ = position_track_->evaluate_roll(t);
    }
    if (target_track_) target_ = target_track_->evaluate_position(t);
    const _3dvect d = target_ - position_;
    const float len = length(d);
    const float pitch = len > 0 ? asin_float(std::clamp(d.y / len, -1.0f, 1.0f)) : 0.0f;
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    // Straight up or down (or onto itself) has no yaw: keep the last one.
    if (horizontal > 0) {
        // acos yields only 0 to pi, so the side comes from comparing x: a target straight along +x
        // gives acos(0) = pi/2, then -pi/2.
        yaw_ = acos_float(std::clamp(d.z / horizontal, -1.0f, 1.0f));
        if (target_.x > position_.x) yaw_ = -yaw_;
    }
    const float roll = roll_ * 2 * std::numbers::pi_v<float> / 360;
    return translation(-position_) * rotation_y(yaw_) * rotation_x(pitch) * rotation_z(roll);
}

void light::bind_object() { object_ = scene_->find_object(name_); }

_3dvect light::position() const { return object_ ? object_->animated_position() : _3dvect{}; }

_3dvect light::camera_position() const { return object_ ? object_->camera_position() : _3dvect{}; }

scene::scene(const char* name, render_engine* engine) : name_(name), engine_(engine), buckets_(bucket_count, nullptr)
{
    set_object_output_lookup(&output_of);
}

// Defined here because destroying the unique_ptr members needs the complete material_info type,
// which the header only forward-declares.
scene::~scene() = default;

object* scene::new_object(const char* name)
{
    objects_.push_back(std::make_unique<object>(name, this));
    return objects_.back().get();
}

camera* scene::new_camera(const char* name)
{
    cameras_.push_back(std::make_unique<camera>(name, this));
    if (!active_camera_) active_camera_ = cameras_.back().get();
    return cameras_.back().get();
}

light* scene::new_light(const char* name)
{
    lights_.push_back(std::make_unique<light>(name, this));
    return lights_.back().get();
}

track* scene::new_track(track_kind kind)
{
    tracks_.push_back(std::make_unique<track>(kind));
    return tracks_.back().get();
}

material_info* scene::new_material_info(const char* name)
{
    material_infos_.push_back(std::make_unique<material_info>(name));
    return material_infos_.back().get();
}

object* scene::find_object(const char* name)
{
    if (object* o = find_named(objects_, name)) return o;
    fatal("Object \"%s\" not found in scene \"%s\"", name, name_);
}

camera* scene::find_camera(const char* name)
{
    if (camera* c = find_named(cameras_, name)) return c;
    fatal("Camera \"%s\" not found in scene \"%s\"", name, name_);
}

light* scene::find_light(const char* name)
{
    if (light* l = find_named(lights_, name)) return l;
    fatal("Light \"%s\" not found in scene \"%s\"", name, name_);
}

track* scene::find_track(const char* name, track_kind kind)
{
    for (const auto& t : tracks_)
        if (t->kind() == kind && std::strcmp(t->name(), name) == 0) return t.get();
    return nullptr;
}

material_info* scene::find_material_info(const char* name)
{
    for (const auto& m : material_infos_)
        if (std::strcmp(m->name.get(), name) == 0) return m.get();
    return nullptr;
}

void scene::add_renderable(renderable* r)
{
    // The scene keeps a bare pointer and has no way to remove it, so the renderable must outlive
    // the scene's last render call.
    r->scene_ = this;
    renderables_.push_back(r);
}

void scene::set_sorting_method(int m)
{
    sorting_method_ = m;
    // Methods 1 and 3 behave alike here. Method 0 bypasses the buckets and render then skips the
    // flush, so a switch to 0 belongs between frames, when the buckets are empty.
    switch (m) {
    case 0: sort_ = &scene::draw_now; break;
    case 1:
    case 3: sort_ = &scene::insert_far_first; break;
    case 2: sort_ = &scene::insert_near_first; break;
    default: fatal("Unsupported sorting method");
    }
}

void scene::set_visible(bool v)
{
    for (auto& o : objects_) o->set_visible(v);
}
void scene::apply(const scene_settings& settings)
{
    // Per-object settings reach only the objects that exist now, so apply comes after they have
    // been created.
    if (settings.render_style) set_render_style(*settings.render_style);
    if (settings.material) set_material(settings.material);
    if (settings.blending_mode) set_blending_mode(*settings.blending_mode);
    if (settings.two_sided) set_two_sided(*settings.two_sided);
    if (settings.near_distance) set_near(*settings.near_distance);
    if (settings.far_distance) set_far(*settings.far_distance);
    if (settings.view_width) view_width_ = *settings.view_width;
    if (settings.view_height) view_height_ = *settings.view_height;
    if (settings.clip_flags) set_clip_flags(*settings.clip_flags);
    if (settings.sorting_method) set_sorting_method(*settings.sorting_method);
}

void scene::set_render_style(int id)
{
    for (auto& o : objects_) o->set_render_style(id);
}
void scene::set_material(tarlo::material* m)
{
    for (auto& o : objects_) o->set_material(m);
}
void scene::set_filter_mode(int mode)
{
    for (auto& o : objects_) o->set_filter_mode(mode);
}
void scene::set_blending_mode(int mode)
{
    for (auto& o : objects_) o->set_blending_mode(mode);
}
void scene::set_two_sided(int v)
{
    for (auto& o : objects_) o->set_two_sided(v);
}
void scene::flip_faces()
{
    for (auto& o : objects_) o->flip_faces();
}
void scene::compute_normals(int flags)
{
    for (auto& o : objects_) o->compute_normals(flags);
}
void scene::set_edge_visibility(float crease_angle)
{
    for (auto& o : objects_) o->set_edge_visibility(crease_angle);
}
void scene::flat_shades(_3dvect l, double t)
{
    for (auto& o : objects_) o->flat_shades(l, t);
}
void scene::shade_drawn_faces(_3dvect l, double t)
{
    for (auto& o : objects_) o->shade_drawn_faces(l, t);
}

void scene::bind_material_infos()
{
    for (auto& o : objects_)
        for (material_group& g : o->material_groups()) {
            if (g.faces.empty()) continue;
            material_info* info = find_material_info(g.name.c_str());
            if (!info) fatal("material_info not found for material \"%s\"", g.name.c_str());
            // The flag, not the pointer, records that creation was tried, so a null result is kept
            // too. Without an engine the info is marked done with null, and an engine set later
            // does not change that.
            if (!info->has_material) {
                info->material = engine_ ? engine_->create_material(info) : nullptr;
                info->has_material = true;
            }
            g.material = info->material;
        }
}

void scene::prepare()
{
    for (auto& o : objects_) o->prepare();
    for (auto& c : cameras_) c->bind_tracks();
    for (auto& l : lights_) l->bind_object();
    for (auto& t : tracks_) t->prepare();
}

void scene::render(output* out, float t)
{
    if (!active_camera_) fatal("Active camera not defined");
    render(out, active_camera_->view_matrix(t), t);
}

void scene::render(output* out, const matrix& view, float t)
{
    // Objects are rebound only when the output kind changes. The new kind is stored first so that
    // current_output_kind already returns it during rebind.
    if (out->kind != output_kind_) {
        output_kind_ = out->kind;
        for (auto& o : objects_) o->rebind();
    }
    const float w = static_cast<float>(out->width()), h = static_cast<float>(out->height());
    // For a width of 640 the centre is 319.5 and the scale 320, so -1 to 1 spans -0.5 to 639.5,
    // the outer edges of pixels whose centres are whole numbers.
    centre_x_ = 0.5f * w - 0.5f;
    centre_y_ = 0.5f * h - 0.5f;
    scale_x_ = 0.5f * w;
    scale_y_ = 0.5f * h;
    // The view window becomes the range -1 to 1: at width 0.8 the factor is 2.5, taking x = 0.4 to
    // 1. Depth is unchanged.
    clip_ = view * scale(2 / view_width_, 2 / view_height_, 1);
    view_ = view;
    out->begin_frame();
    bucket_scale_ = 4096 / far_;
    for (auto& o : objects_)
        if (o->visible()) o->render(out, static_cast<double>(t));
    for (renderable* r : renderables_) r->render(out, t);
    // Flushing comes before the arenas are reset, because queued faces may be clipped polygons
    // stored in them.
    if (sorting_method_ != 0) flush_buckets();
    out->end_frame();
    clip_vertices_.reset();
    clip_lists_.reset();
    clip_faces_.reset();
}

// A face built after the last binding has no draw function yet.
void scene::draw_now(face* f, float)
{
    if (f->draw) f->draw(f);
}

// With far at 5000, a key of 2500 lands at 4095 - 2048 = 2047, while a key of 0 gets bucket 4095
// and is drawn last.
void scene::insert_far_first(face* f, float key) { insert(f, 4095 - bucket_scale_ * key); }

void scene::insert_near_first(face* f, float key) { insert(f, bucket_scale_ * key); }

void scene::insert(face* f, float position)
{
    // Out of range (or not a number): the polygon is not drawn.
    if (!(position > -1.0f && position < bucket_count)) return;
    // Rounding can still leave the range: 4095.6 becomes 4096 and -0.6 becomes -1, hence the
    // second test.
    const long index = std::lround(position);
    if (index < 0 || index >= bucket_count) return;
    face*& head = buckets_[static_cast<std::size_t>(index)];
    // Pushing at the head makes the last face submitted to a bucket the first one drawn. A face
    // has a single link, so queueing it twice in a frame would break the chain.
    f->sort_link = head;
    head = f;
}

void scene::flush_buckets()
{
    for (face*& head : buckets_) {
        for (face* f = head; f;) {
            // The link is read before drawing, so the walk does not depend on what the draw
            // function does to the face.
            face* next = f->sort_link;
            if (f->draw) f->draw(f);
            f = next;
        }
        head = nullptr;
    }
}

}  // namespace tarlo
