// The span buffer ("s-buffer"): a render target that collects one span per
// polygon and scanline, cutting away what nearer spans hide, and resolves the
// visible spans into an image once per frame, perspective-correct, each pixel
// drawn once. It also keeps light volumes: additive polygons whose thickness
// along the view ray, measured in a 16-bit lite-buffer, picks a colour from a
// 256-entry light table that `apply_lights` adds to the image.
//
// Frame: `begin_frame` (clears spans, light lists and lite-buffer unless the
// clear flag is off, so several scene renders can share one frame); insert
// opaque polygons, then light polygons (opaque spans inserted later do not
// cut light spans); `render` into an image of the same size; `apply_lights`.
// Spans live in the s-buffer's arena until the next clearing `begin_frame`.
//
// Depth is w = near / z (larger is nearer), linear in screen x within a span.
#pragma once

#include <cstdint>
#include <memory>

#include "render/dyn_buffer.h"
#include "render/output.h"
#include "render/span_routines.h"
#include "scene/mesh.h"

namespace tarlo {

class image32;
class image32_material;

// One visible piece of one polygon on one scanline; values linear in x:
// value(x) = value(x0) + (x - x0) * gradient.
struct span {
    int x0, x1;       // [x0, x1); a length <= 0 draws nothing
    float uw, vw;     // u*w and v*w at x0 (texture units times w)
    float duw, dvw;   // per pixel
    float w, dw;      // near / z at x0, per pixel
    const image32_material* material;
    span** back;      // the pointer that points at this span
    span* next;

    float w_at(int x) const { return w + float(x - x0) * dw; }
};

class sbuffer : public output {
public:
    sbuffer(int width, int height, bool with_lite_buffer);
    ~sbuffer() override;

    int width() const override { return width_; }
    int height() const override { return height_; }
    void begin_frame() override;

    void set_clear_on_begin_frame(bool clear) { clear_on_begin_frame_ = clear; }
    void set_light_table(const uint32_t* table);  // 256 colours, copied
    void set_light_scale(float scale) { light_scale_ = scale; }

    // Cut the face into spans and insert them (opaque surfaces, or light
    // volume faces into the front or back light list by the back-facing flag).
    void insert_opaque(const face& f);
    void insert_light(const face& f);
    // Draws every line: visible spans, background colour in the gaps, the
    // spans through the texture copy in use (`current_texture_copy`).
    // Fatal "image must be same resolution as s-buffer" on a size mismatch.
    void render(image32& target, uint32_t background) const;
    // Adds the light volumes' glow to a rendered image; `near_distance` is the
    // scene's near plane. Fatal on a size mismatch or without a lite-buffer.
    void apply_lights(image32& target, float near_distance, bool use_simd);
    // The same with the lite apply routine in use.
    void apply_lights(image32& target, float near_distance);

    // First opaque / front / back light span of line y (for inspection).
    const span* opaque_spans(int y) const { return opaque_[size_t(y)]; }
    const span* front_light_spans(int y) const { return front_[size_t(y)]; }
    const span* back_light_spans(int y) const { return back_[size_t(y)]; }
    const int16_t* lite_buffer() const { return lite_.get(); }

private:
    void apply_lights_with(image32& target, float near_distance, lite_apply_routine apply);
    template <class Insert>
    void cut_into_spans(const face& f, Insert insert);
    // `finger` is a span of the opaque list near the last insertion on the
    // line (or null); walks start there when that skips only spans the walk
    // from the head would have passed over anyway.
    void insert_opaque_span(span** head, span* n, span*& finger);
    void insert_light_span(const span* const* opaque, span** list, span* n, const span*& finger);
    span* copy_advanced(const span& s, int x0);

    int width_, height_;
    std::unique_ptr<span*[]> opaque_, front_, back_;
    // Per line: where the last opaque / light insertion ended in the opaque
    // list. Meshes arrive polygon after polygon, neighbours next to each
    // other, so this turns most walks into a few steps.
    std::unique_ptr<span*[]> opaque_finger_;
    std::unique_ptr<const span*[]> light_finger_;
    dyn_buffer arena_;
    std::unique_ptr<int16_t[]> lite_;
    uint32_t light_table_[256];
    float light_scale_ = 1.0f;
    bool clear_on_begin_frame_ = true;
};

// Draw functions bound to faces on an s-buffer target.
void sbuffer_insert_opaque(face* f);
void sbuffer_insert_light(face* f);

}  // namespace tarlo
