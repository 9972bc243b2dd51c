#include "render/sbuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "core/simd_target.h"
#include "render/material.h"
#include "render/raster.h"
#include "render/render_engine.h"
#include "render/scan_convert.h"
#include "render/span_routines.h"
#include "resources/image.h"
#include "core/fatal.h"

namespace tarlo {

using raster::ceil_int;

namespace {

constexpr int arena_block = 65536;
constexpr int run_length = 16;

// Entry n = 1/n with entry 0 = 0: a one-pixel light run has no step.
constexpr std::array<float, 17> reciprocal = [] {
    std::array<float, 17> r{};
    for (int n = 1; n < 17; ++n) r[size_t(n)] = 1.0f / float(n);
    return r;
}();

// Resolving and the light passes round to nearest (the default mode, which
// nothing here changes); values wrap modulo 2^32 like the fixed-point they are.
// The converting instruction rounds in the current mode as nearbyint does,
// without the library call.
int32_t round_fixed(double x)
{
#if TARLO_HAVE_SSE2
    return static_cast<int32_t>(static_cast<uint32_t>(_mm_cvtsd_si64(_mm_set_sd(x))));
#else
    return static_cast<int32_t>(static_cast<uint32_t>(std::llrint(x)));
#endif
}

void link_at(span** pos, span* s)
{
    s->next = *pos;
    s->back = pos;
    if (s->next) s->next->back = &s->next;
    *pos = s;
}

// The span before s in the list that starts at *head, or null for its first.
const span* previous(const span* s, const span* const* head)
{
    if (s->back == head) return nullptr;
    // back points at the previous span's next member.
    return reinterpret_cast<const span*>(reinterpret_cast<const char*>(s->back) - offsetof(span, next));
}

void unlink(span* s)
{
    *s->back = s->next;
    if (s->next) s->next->back = s->back;
}

void advance_to(span& s, int x0)
{
    float dx = float(x0 - s.x0);
    s.uw += dx * s.duw;
    s.vw += dx * s.dvw;
    s.w += dx * s.dw;
    s.x0 = x0;
}

// Where two spans' depth lines cross, truncated and kept inside [a, b].
int crossing(const span& o, const span& n, int a, int b)
{
    double zero_o = double(o.w) - double(o.x0) * o.dw;
    double zero_n = double(n.w) - double(n.x0) * n.dw;
    double xc = std::trunc((zero_o - zero_n) / (double(n.dw) - double(o.dw)));
    if (!(xc >= a)) return a;  // also catches NaN from parallel lines
    if (xc > b) return b;
    return int(xc);
}

}  // namespace

sbuffer::sbuffer(int width, int height, bool with_lite_buffer)
    : output(&sbuffer_output_kind),
      width_(width),
      height_(height),
      opaque_(new span*[size_t(height)]),
      front_(new span*[size_t(height)]),
      back_(new span*[size_t(height)]),
      opaque_finger_(new span*[size_t(height)]),
      light_finger_(new const span*[size_t(height)]),
      arena_(arena_block)
{
    if (with_lite_buffer) lite_.reset(new int16_t[size_t(width) * size_t(height)]);
    palette grey;
    grey.gradient(0, 0, 0, 255, 255, 255, 0, 256);
    std::copy_n(grey.entry, 256, light_table_);
    begin_frame();
}

sbuffer::~sbuffer() = default;

void sbuffer::begin_frame()
{
    if (!clear_on_begin_frame_) return;
    std::fill_n(opaque_.get(), height_, nullptr);
    std::fill_n(front_.get(), height_, nullptr);
    std::fill_n(back_.get(), height_, nullptr);
    std::fill_n(opaque_finger_.get(), height_, nullptr);
    std::fill_n(light_finger_.get(), height_, nullptr);
    if (lite_) std::fill_n(lite_.get(), size_t(width_) * size_t(height_), int16_t(0));
    arena_.reset();
}

void sbuffer::set_light_table(const uint32_t* table)
{
    std::copy_n(table, 256, light_table_);
}

span* sbuffer::copy_advanced(const span& s, int x0)
{
    span* copy = arena_.allocate_record<span>();
    *copy = s;
    advance_to(*copy, x0);
    return copy;
}

template <class Insert>
void sbuffer::cut_into_spans(const face& f, Insert insert)
{
    const vertex* const* v = f.vertices;
    const vertex &p = *v[0], &q = *v[1], &r = *v[2];
    double d = raster::area2(p, q, r);
    if (d == 0) return;
    double yqr = double(q.screen_y) - r.screen_y, ypr = double(p.screen_y) - r.screen_y;
    auto gradient = [&](double kp, double kq, double kr) {
        return float((yqr * (kp - kr) - (kq - kr) * ypr) / d);
    };
    const float duw = gradient(p.uw, q.uw, r.uw);
    const float dvw = gradient(p.vw, q.vw, r.vw);
    const float dw = gradient(p.w, q.w, r.w);
    const auto* m = static_cast<const image32_material*>(f.material);

    raster::scan_polygon<3>(
        v, f.vertex_count, f.back_facing,
        [](const vertex& vx, std::array<float, 3>& out) { out = {vx.uw, vx.vw, vx.w}; },
        [&](int y, int lines, const auto& a, const auto& b) {
            for (int i = 0; i < lines; ++i, ++y) {
                // The pipeline clips to the target; the clamps only keep a
                // stray polygon from writing outside the lists and rows.
                float xl = a.x(i);
                int x0 = std::max(ceil_int(xl), 0), x1 = std::min(ceil_int(b.x(i)), width_);
                if (x1 > x0 && y >= 0 && y < height_) {
                    float prestep = float(x0) - xl;
                    span* s = arena_.allocate_record<span>();
                    *s = span{x0,
                              x1,
                              a.value(0, i) + prestep * duw,
                              a.value(1, i) + prestep * dvw,
                              duw,
                              dvw,
                              a.value(2, i) + prestep * dw,
                              dw,
                              m,
                              nullptr,
                              nullptr};
                    insert(y, s);
                }
            }
        });
}

void sbuffer::insert_opaque(const face& f)
{
    cut_into_spans(f, [this](int y, span* s) {
        // The opaque list changes under the light finger of this line.
        light_finger_[size_t(y)] = nullptr;
        insert_opaque_span(&opaque_[size_t(y)], s, opaque_finger_[size_t(y)]);
    });
}

void sbuffer::insert_light(const face& f)
{
    span** lists = f.back_facing ? back_.get() : front_.get();
    cut_into_spans(f, [&](int y, span* s) {
        insert_light_span(&opaque_[size_t(y)], &lists[y], s, light_finger_[size_t(y)]);
    });
}

void sbuffer::insert_opaque_span(span** head, span* n, span*& finger)
{
    span** pos = head;  // the link that points at o
    span* o = *head;
    // Every span before the finger ends at or before its x0 (the list is
    // sorted and disjoint), so when the finger starts left of N the walk from
    // the head would skip all of them.
    if (finger && finger->x0 < n->x0) {
        o = finger;
        pos = finger->back;
    }
    auto link = [&](span** at, span* s) {
        link_at(at, s);
        finger = s;
    };
    while (o) {
        if (o->x1 < n->x0) {
            pos = &o->next;
            o = o->next;
            continue;
        }
        if (n->x1 <= o->x0) {
            link(pos, n);
            return;
        }
        int a = std::max(n->x0, o->x0), b = std::min(n->x1, o->x1);
        if (a == b) {
            if (o->x1 <= o->x0) {
                span* next = o->next;
                if (finger == o) finger = nullptr;
                unlink(o);
                o = next;
                continue;
            }
            if (n->x1 > o->x1) {  // they only touch
                pos = &o->next;
                o = o->next;
                continue;
            }
            link(pos, n);
            return;
        }

        // Ties go to the span already in the list.
        bool n_left = o->w_at(a) < n->w_at(a);
        bool n_right = n->w_at(b) > o->w_at(b);
        int s = n_left == n_right ? b : crossing(*o, *n, a, b);

        // Ownership of the union, left to right: the part before the
        // overlap, [a, s), [s, b), the part after. Runs of one owner merge.
        struct piece {
            bool is_n;
            int x0, x1;
        };
        std::array<piece, 4> pieces;
        int count = 0;
        auto add = [&](bool is_n, int x0, int x1) {
            if (x1 <= x0) return;
            if (count > 0 && pieces[size_t(count - 1)].is_n == is_n)
                pieces[size_t(count - 1)].x1 = x1;
            else
                pieces[size_t(count++)] = {is_n, x0, x1};
        };
        if (o->x0 < n->x0) add(false, o->x0, a);
        if (n->x0 < o->x0) add(true, n->x0, a);
        add(n_left, a, s);
        add(n_right, s, b);
        if (o->x1 > n->x1) add(false, b, o->x1);
        const bool n_continues = n->x1 > o->x1;
        if (n_continues) add(true, b, n->x1);

        const span old_o = *o, old_n = *n;
        bool o_used = false, n_used = false;
        pos = o->back;
        if (finger == o) finger = nullptr;  // relinked below if O keeps pixels
        unlink(o);
        for (int i = 0; i < count; ++i) {
            const piece& pc = pieces[size_t(i)];
            span* rec;
            if (pc.is_n) {
                rec = n_used ? copy_advanced(old_n, pc.x0) : n;
                if (!n_used) advance_to(*rec, pc.x0);
                n_used = true;
            } else {
                rec = o_used ? copy_advanced(old_o, pc.x0) : o;
                if (!o_used) advance_to(*rec, pc.x0);
                o_used = true;
            }
            rec->x1 = pc.x1;
            if (i == count - 1 && pc.is_n && n_continues) {
                // N's part right of O goes on against the following spans.
                n = rec;
                break;
            }
            link(pos, rec);
            pos = &rec->next;
        }
        if (!n_continues) return;
        o = *pos;
    }
    link(pos, n);
}

void sbuffer::insert_light_span(const span* const* opaque, span** list, span* n, const span*& finger)
{
    // The walk from the head skips every span ending at or before N's x0 and
    // every empty one. The list is sorted and disjoint, so the walk may start
    // after any non-empty span that ends there: at the finger when it starts
    // at or before N, else back from the finger to the first such span.
    const span* start = finger ? finger : *opaque;
    if (start && start->x0 > n->x0)
        for (const span* p = previous(start, opaque); p && !(p->x1 <= n->x0 && p->x1 > p->x0);
             p = previous(p, opaque))
            start = p;
    for (const span* o = start; o; o = o->next) {
        finger = o;
        if (o->x1 <= n->x0 || o->x1 <= o->x0) continue;
        if (o->x0 >= n->x1) break;
        int a = std::max(n->x0, o->x0), b = std::min(n->x1, o->x1);
        // Ties count as the opaque span being nearer.
        bool light_left = n->w_at(a) > o->w_at(a);
        bool light_right = n->w_at(b) > o->w_at(b);
        int r0, r1;  // the part of the light span the opaque one hides
        if (light_left == light_right) {
            if (light_left) continue;
            r0 = a;
            r1 = b;
        } else {
            int s = crossing(*o, *n, a, b);
            r0 = light_left ? s : a;
            r1 = light_left ? b : s;
        }
        if (r1 <= r0) continue;
        bool keeps_left = n->x0 < r0, keeps_right = r1 < n->x1;
        if (keeps_left && keeps_right) {
            span* right = copy_advanced(*n, r1);
            n->x1 = r0;
            link_at(list, n);
            n = right;
        } else if (keeps_left) {
            n->x1 = r0;
            break;
        } else if (keeps_right) {
            advance_to(*n, r1);
        } else {
            return;
        }
    }
    link_at(list, n);
}

void sbuffer::render(image32& target, uint32_t background) const
{
    if (target.width != width_ || target.height != height_)
        fatal("image must be same resolution as s-buffer");
    for (int y = 0; y < height_; ++y) {
        uint32_t* row = target.row32(y);
        int x = 0;
        for (const span* s = opaque_[size_t(y)]; s; s = s->next) {
            if (s->x0 > x) fill_row32(row + x, background, s->x0 - x);
            int n = s->x1 - s->x0;
            if (n > 0) {
                const image32_material& m = *s->material;
                const double T = double(m.size()) * 65536.0;
                const uint32_t mask = uint32_t(m.mask) << 16;
                const uint32_t* texels = m.texture->row32(0);
                // Exact division every 16 pixels, linear in between.
                float uw = s->uw, vw = s->vw, w = s->w;
                int px = s->x0;
                double us = T * uw / w, vs = T * vw / w;
                while (n > 0) {
                    int k = std::min(run_length, n);
                    uw += float(k) * s->duw;
                    vw += float(k) * s->dvw;
                    w += float(k) * s->dw;
                    double ue = T * uw / w, ve = T * vw / w;
                    double r = reciprocal[size_t(k)];
                    current_texture_copy(row + px, texels, k, round_fixed(us), round_fixed(vs),
                                      round_fixed((ue - us) * r), round_fixed((ve - vs) * r), mask);
                    us = ue;
                    vs = ve;
                    px += k;
                    n -= k;
                }
            }
            x = std::max(x, s->x1);
        }
        if (x < width_) fill_row32(row + x, background, width_ - x);
    }
}

void sbuffer::apply_lights(image32& target, float near_distance, bool use_simd)
{
    apply_lights_with(target, near_distance, select_lite_apply(use_simd));
}

void sbuffer::apply_lights(image32& target, float near_distance)
{
    apply_lights_with(target, near_distance, current_lite_apply);
}

void sbuffer::apply_lights_with(image32& target, float near_distance, lite_apply_routine apply)
{
    if (target.width != width_ || target.height != height_)
        fatal("image must be same resolution as s-buffer");
    if (!lite_) fatal("lite-buffer not enabled!");
    const double K = double(near_distance) * double(light_scale_) * 65536.0;

    // Thickness: back faces add their depth, front faces subtract theirs.
    auto accumulate = [&](span* const* lists, bool add) {
        for (int y = 0; y < height_; ++y) {
            int16_t* lite_row = lite_.get() + size_t(y) * size_t(width_);
            for (const span* s = lists[y]; s; s = s->next) {
                int r = s->x1 - s->x0;
                int x = s->x0;
                double w = s->w;
                double d_start = K / w;
                while (r > 0) {
                    int k = std::min(r, run_length), m = std::min(r - 1, run_length);
                    double w_end = w + double(m) * s->dw;
                    double d_end = K / w_end;
                    uint32_t acc = uint32_t(round_fixed(d_start));
                    uint32_t step = uint32_t(round_fixed((d_end - d_start) * reciprocal[size_t(m)]));
                    for (int i = 0; i < k; ++i, acc += step) {
                        int value = int32_t(acc) >> 16;
                        int16_t& e = lite_row[x + i];
                        e = int16_t(uint16_t(add ? e + value : e - value));
                    }
                    x += k;
                    r -= k;
                    w = w_end;
                    d_start = d_end;
                }
            }
        }
    };
    accumulate(front_.get(), false);
    accumulate(back_.get(), true);

    for (int y = 0; y < height_; ++y) {
        uint32_t* row = target.row32(y);
        int16_t* lite_row = lite_.get() + size_t(y) * size_t(width_);
        for (const span* s = back_[size_t(y)]; s; s = s->next)
            if (s->x1 > s->x0) apply(row + s->x0, lite_row + s->x0, light_table_, s->x1 - s->x0);
    }
}

void sbuffer_insert_opaque(face* f)
{
    static_cast<sbuffer&>(face_output(*f)).insert_opaque(*f);
}

void sbuffer_insert_light(face* f)
{
    static_cast<sbuffer&>(face_output(*f)).insert_light(*f);
}

}  // namespace tarlo
