/*
 * Evaluates keyframe curves for position, scale, roll and rotation. Keys are allocated, filled in
 * through get_key, and then prepare derives the tangents and rotation controls that evaluation
 * reads, so editing a key calls for another prepare. Evaluation picks the segment around the time,
 * eases its parameter, and blends with a cubic Hermite curve for vectors or nested slerps for
 * rotations. Times outside the keys hold the first or last value. Keys must stand in ascending
 * frame order, since nothing here sorts them.
 */
#include "scene/track.h"

#include <cmath>

#include "core/fatal.h"

namespace tarlo {

namespace {

struct vec3 {
    float x, y, z;
};
vec3 get(const key_value& v) { return {v.x, v.y, v.z}; }
void put(key_value& v, vec3 a) { v.x = a.x, v.y = a.y, v.z = a.z; }
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator*(float s, vec3 a) { return {s * a.x, s * a.y, s * a.z}; }

// Tension/continuity/bias tangents; the first key's incoming and the last
// key's outgoing tangent are never used and stay 0.
void prepare_vector_list(std::vector<key>& k)
{
    const std::size_t n = k.size();
    if (n < 2) return;
    // With zero tension and no easing, both tangents equal the difference and the Hermite curve
    // reduces to a straight line: from 0 to 10, u = 0.25 gives 2.5.
    if (n == 2) {
        const vec3 g = get(k[1].value) - get(k[0].value);
        put(k[0].outgoing_tangent, (1 - k[0].tension) * g);
        put(k[1].incoming_tangent, (1 - k[1].tension) * g);
        return;
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const key& p = k[i - 1];
        key& c = k[i];
        const key& nx = k[i + 1];
        const vec3 g1 = get(c.value) - get(p.value);
        const vec3 g2 = get(nx.value) - get(c.value);
        const float t = c.tension, cont = c.continuity, b = c.bias;
        // Tangents are weighted by segment length, so frames 0, 10, 40 give 0.25 and 0.75; this
        // keeps the speed per frame equal on both sides of the key when continuity is 0. The two
        // neighbours must lie on different frames, or span is 0.
        const float span = nx.frame - p.frame;
        const float in_w = (c.frame - p.frame) / span;
        const float out_w = (nx.frame - c.frame) / span;
        put(c.incoming_tangent, in_w * ((1 - t) * (1 - cont) * (1 + b) * g1 + (1 - t) * (1 + cont) * (1 - b) * g2));
        put(c.outgoing_tangent, out_w * ((1 - t) * (1 + cont) * (1 + b) * g1 + (1 - t) * (1 - cont) * (1 - b) * g2));
    }
    {
        const vec3 d = get(k[2].value) - get(k[0].value);
        const float r = (k[1].frame - k[0].frame) / (2 * (k[2].frame - k[0].frame));
        // This sums to 1.5 * (first difference) - r * d. Values 0, 10, 20 on frames 0, 10, 20 give
        // r = 0.25 and e = 15 - 5 = 10, the plain difference across the segment.
        const vec3 e = (0.25f - r) * d + 1.5f * ((get(k[1].value) - get(k[0].value)) - 0.5f * d) + 0.5f * d;
        put(k[0].outgoing_tangent, (1 - k[0].tension) * e);
    }
    {
        const key& l = k[n - 1];
        const key& m = k[n - 2];
        const key& e3 = k[n - 3];
        const vec3 d = get(l.value) - get(e3.value);
        const float r = (l.frame - m.frame) / (2 * (l.frame - e3.frame));
        const vec3 e = (0.25f - r) * d + 1.5f * ((get(l.value) - get(m.value)) - 0.5f * d) + 0.5f * d;
        put(k[n - 1].incoming_tangent, (1 - l.tension) * e);
    }
}

void prepare_rotation_list(std::vector<key>& k)
{
    const std::size_t n = k.size();
    // Each key turns relative to the one before it, so absolute rotations must be built in index
    // order, and changing one key alters all later ones.
    for (std::size_t i = 0; i < n; ++i)
        k[i].absolute_rotation = i == 0 ? k[0].relative_rotation : k[i].relative_rotation * k[i - 1].absolute_rotation;
    if (n < 2) return;
    {
        const key& f = k[0];
        k[0].outgoing_control =
            slerp(f.absolute_rotation, k[1].absolute_rotation, (1 - f.tension) * (1 + f.continuity * f.bias) / 3);
        const key& l = k[n - 1];
        k[n - 1].incoming_control =
            slerp(l.absolute_rotation, k[n - 2].absolute_rotation, (1 - l.tension) * (1 - l.continuity * l.bias) / 3);
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        key& c = k[i];
        const quaternion q = c.absolute_rotation;
        // The negative amount carries g1 past the key, away from the previous one, so that g1 and
        // g2 both point forward. The incoming control is then thrown back to the other side by
        // tension - 1, which is -1 at zero tension.
        const quaternion g1 = slerp(q, k[i - 1].absolute_rotation, -(1 + c.bias) / 3);
        const quaternion g2 = slerp(q, k[i + 1].absolute_rotation, (1 - c.bias) / 3);
        c.incoming_control = slerp(q, slerp(g1, g2, 0.5f + 0.5f * c.continuity), c.tension - 1);
        c.outgoing_control = slerp(q, slerp(g1, g2, 0.5f - 0.5f * c.continuity), 1 - c.tension);
    }
}

// Segment index and eased parameter for t strictly inside the key range.
// A t exactly on an interior key ends the earlier segment with u = 1.
std::size_t find_segment(const std::vector<key>& k, float t, float& u)
{
    // Needs at least two keys, as size() - 2 would wrap around otherwise. For frames 0, 10, 20, t
    // = 15 gives i = 1 and, before easing, u = 0.5.
    std::size_t i = 0;
    while (i < k.size() - 2 && k[i + 1].frame < t) ++i;
    // Two keys on one frame make an empty segment: t is at its end.
    const float span = k[i + 1].frame - k[i].frame;
    u = span > 0 ? (t - k[i].frame) / span : 1;
    u = ease(u, k[i].ease_from, k[i + 1].ease_to);
    return i;
}

const std::vector<key>& nonempty(const std::vector<key>& k)
{
    if (k.empty()) fatal("No keys in track");
    return k;
}

key_value evaluate_vector(const std::vector<key>& keys, float t)
{
    const std::vector<key>& k = nonempty(keys);
    if (k.size() == 1 || t < k.front().frame) return k.front().value;
    if (t >= k.back().frame) return k.back().value;
    float u;
    const std::size_t i = find_segment(k, t, u);
    const float u2 = u * u, u3 = u2 * u;
    // At u = 0 only h1 is nonzero and at u = 1 only h2 is, so the curve passes through its keys
    // whatever the tangents.
    const float h1 = 2 * u3 - 3 * u2 + 1, h2 = -2 * u3 + 3 * u2, h3 = u3 - 2 * u2 + u, h4 = u3 - u2;
    const vec3 r = h1 * get(k[i].value) + h2 * get(k[i + 1].value) + h3 * get(k[i].outgoing_tangent) +
                   h4 * get(k[i + 1].incoming_tangent);
    key_value out;
    put(out, r);
    return out;
}

}  // namespace

void key::set_rotation(float a, float ax, float ay, float az)
{
    angle = a;
    axis_x = ax;
    axis_y = ay;
    axis_z = az;
    // The angle is in radians, and the axis must have unit length for the result to be a unit
    // quaternion.
    const float s = std::sin(a / 2);
    relative_rotation = {std::cos(a / 2), ax * s, ay * s, az * s};
}

float ease(float u, float a, float b)
{
    // The ends are exact: on a key the segment reaches its end value, and a
    // zero ease on the side reached is never divided by (0 * inf at u = 1).
    if (!(u < 1)) return 1;
    if (!(u > 0)) return 0;
    const float s = a + b;
    if (s == 0.0f) return u;
    // Ramps that would overlap are shrunk to fill the segment exactly: 1 and 1 become 0.5 and 0.5.
    if (s > 1) {
        a /= s;
        b /= s;
    }
    // k makes the pieces meet and end at 1. For a = b = 0.25 it is 2/3, and at u = 0.25 the ramp
    // and the straight part both give 1/6.
    const float k = 1 / (2 - a - b);
    if (a > 0 && u < a) return (k / a) * u * u;
    if (b <= 0 || u < 1 - b) return k * (2 * u - a);
    return 1 - (k / b) * (1 - u) * (1 - u);
}

std::vector<key>& track::list(key_list l)
{
    switch (l) {
    case key_list::position: return position_;
    case key_list::roll: return roll_;
    case key_list::rotation: return rotation_;
    case key_list::scale: break;
    }
    return scale_;
}

const std::vector<key>& track::list(key_list l) const { return const_cast<track*>(this)->list(l); }

void track::allocate_keys(key_list l, int n)
{
    if (n < 0) check_alloc(nullptr);
    // Old keys are discarded, and references or spans taken from this list become invalid.
    list(l).assign(static_cast<std::size_t>(n), key{});
}

key& track::get_key(key_list l, int i)
{
    std::vector<key>& k = list(l);
    if (i < 0 || static_cast<std::size_t>(i) >= k.size()) {
        switch (l) {
        case key_list::position: fatal("Position key not created");
        case key_list::roll: fatal("Camera roll key not created");
        case key_list::rotation: fatal("Rotation key not created");
        case key_list::scale: fatal("Scale key not created");
        }
    }
    return k[static_cast<std::size_t>(i)];
}

std::span<const key> track::keys(key_list l) const { return list(l); }

void track::prepare()
{
    // Lists left empty pass through untouched; only evaluating one is fatal.
    prepare_vector_list(position_);
    prepare_rotation_list(rotation_);
    prepare_vector_list(scale_);
    prepare_vector_list(roll_);
}

_3dvect track::evaluate_position(float t) const
{
    const key_value v = evaluate_vector(position_, t);
    return {v.x, v.y, v.z};
}

_3dvect track::evaluate_scale(float t) const
{
    const key_value v = evaluate_vector(scale_, t);
    return {v.x, v.y, v.z};
}

float track::evaluate_roll(float t) const { return evaluate_vector(roll_, t).x; }

quaternion track::evaluate_rotation_quaternion(float t) const
{
    const std::vector<key>& k = nonempty(rotation_);
    // Even a single key needs prepare first, because absolute_rotation is filled in there.
    if (k.size() == 1 || t < k.front().frame) return k.front().absolute_rotation;
    if (t >= k.back().frame) return k.back().absolute_rotation;
    float u;
    const std::size_t i = find_segment(k, t, u);
    const quaternion p0 = k[i].absolute_rotation, p1 = k[i].outgoing_control;
    const quaternion p2 = k[i + 1].incoming_control, p3 = k[i + 1].absolute_rotation;
    // Three, two and then one slerp reduce the four controls to one rotation, as de Casteljau's
    // construction does for a Bezier curve; u = 0 gives p0 and u = 1 gives p3.
    const quaternion s1 = slerp(p0, p1, u), s2 = slerp(p1, p2, u), s3 = slerp(p2, p3, u);
    const quaternion s4 = slerp(s1, s2, u), s5 = slerp(s2, s3, u);
    return slerp(s4, s5, u);
}

matrix track::evaluate_rotation(float t) const { return to_matrix(evaluate_rotation_quaternion(t)); }

}  // namespace tarlo
