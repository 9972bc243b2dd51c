// Keyframe tracks: the animation of one scene node (mesh object, camera,
// camera target, light) as four key lists — position, roll, rotation, scale.
//
// Time is a float in keyframe frames (the frame numbers of the scene file).
// Position, roll and scale are tension/continuity/bias Hermite splines;
// rotation is a quaternion Bezier curve evaluated by repeated slerp. Each
// segment's parameter may be remapped by the ease curve. A track owns its
// keys; `prepare` computes tangents and control rotations once after the keys
// are filled, evaluation never changes the track. Errors are fatal.
#pragma once

#include <span>
#include <vector>

#include "scene/math3d.h"

namespace tarlo {

enum class track_kind : int {
    object = 1,
    camera = 2,
    camera_target = 3,
    light = 4,
    light_target = 5,
    spotlight = 6,
};

// Four floats w, x, y, z; position and scale keys use x, y, z, roll keys x.
struct key_value {
    float w = 0, x = 0, y = 0, z = 0;
};

struct key {
    float frame = 0;
    key_value value;
    key_value incoming_tangent;
    key_value outgoing_tangent;
    float angle = 0, axis_x = 0, axis_y = 0, axis_z = 0;  // as read, angle in radians
    quaternion relative_rotation;
    quaternion absolute_rotation;
    quaternion incoming_control;
    quaternion outgoing_control;
    float tension = 0, continuity = 0, bias = 0;
    float ease_to = 0, ease_from = 0;

    void set_frame(float f) { frame = f; }
    void set_value(float x, float y, float z) { value.x = x, value.y = y, value.z = z; }
    void set_value(float x) { value.x = x; }
    // Stores the raw values and the relative rotation; the axis is used as
    // given (not normalized).
    void set_rotation(float a, float ax, float ay, float az);
    void set_tension(float v) { tension = v; }
    void set_continuity(float v) { continuity = v; }
    void set_bias(float v) { bias = v; }
    void set_ease_to(float v) { ease_to = v; }
    void set_ease_from(float v) { ease_from = v; }
};

enum class key_list { position, roll, rotation, scale };

// The 3DS ease curve: u remapped with ease-from a of the segment's first key
// and ease-to b of its second. u at or past 1 gives 1, at or below 0 gives 0.
float ease(float u, float a, float b);

class track {
public:
    explicit track(track_kind kind) : kind_(kind) {}

    track_kind kind() const { return kind_; }
    // Not owned: names point into the loader's string arena or a literal.
    const char* name() const { return name_; }
    void set_name(const char* name) { name_ = name; }

    // Replaces the list by n default keys; a negative count cannot be
    // allocated and ends in the out-of-memory fatal error.
    void allocate_keys(key_list list, int n);
    // Key i of a list; an index at or beyond the count is fatal.
    key& get_key(key_list list, int i);
    std::span<const key> keys(key_list list) const;

    void set_pivot(_3dvect p) { pivot_ = p; }
    _3dvect pivot() const { return pivot_; }

    // Tangents of position, rotation controls, scale then roll tangents.
    void prepare();

    _3dvect evaluate_position(float t) const;
    _3dvect evaluate_scale(float t) const;
    float evaluate_roll(float t) const;
    matrix evaluate_rotation(float t) const;
    quaternion evaluate_rotation_quaternion(float t) const;

private:
    std::vector<key>& list(key_list l);
    const std::vector<key>& list(key_list l) const;

    const char* name_ = "";
    track_kind kind_;
    std::vector<key> position_, roll_, rotation_, scale_;
    _3dvect pivot_;
};

}  // namespace tarlo
