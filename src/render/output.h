// Render targets.
//
// An `output` knows its size, its identity-compared `output_kind` (which
// selects the renderers) and what to do when a frame starts and ends. The
// image outputs wrap an image they do not own unless `owns_image` is set.
// `image32_z_output` adds a 16-bit depth buffer (width * height entries, no
// row gaps) holding the low 16 bits of (w * 2^31) >> 15 per pixel, where
// w = near / z (larger is nearer); `begin_frame` clears it to 0, farther than
// everything. The s-buffer target is in sbuffer.h.
#pragma once

#include <cstdint>
#include <memory>

namespace tarlo {

class image32;
class image8;

class output_kind {
public:
    constexpr explicit output_kind(const char* name) : name(name) {}
    virtual ~output_kind() = default;
    virtual bool is_same(const output_kind& other) const { return this == &other; }

    const char* name;
};

extern const output_kind sbuffer_output_kind;    // "s-buffer"
extern const output_kind image32_output_kind;    // "32bpp frame buffer"
extern const output_kind image32_z_output_kind;  // "32bpp frame buffer (z-buffer)"
extern const output_kind image8_output_kind;     // "8bpp frame buffer"

class output {
public:
    output(const output&) = delete;
    output& operator=(const output&) = delete;
    virtual ~output() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Called by the scene before it draws a frame's objects and after.
    virtual void begin_frame() {}
    virtual void end_frame() {}

    const output_kind* kind;

protected:
    explicit output(const output_kind* kind) : kind(kind) {}
};

class image32_output : public output {
public:
    explicit image32_output(image32* target);
    ~image32_output() override;
    int width() const override;
    int height() const override;

    bool owns_image = false;
    image32* target;

protected:
    image32_output(const output_kind* kind, image32* target);
};

class image32_z_output : public image32_output {
public:
    explicit image32_z_output(image32* target);
    void begin_frame() override;

    // Row y starts at depth_buffer() + y * width().
    uint16_t* depth_buffer() const { return depth_.get(); }

private:
    std::unique_ptr<uint16_t[]> depth_;
};

class image8_output : public output {
public:
    explicit image8_output(image8* target);
    ~image8_output() override;
    int width() const override;
    int height() const override;

    bool owns_image = false;
    image8* target;
};

}  // namespace tarlo
