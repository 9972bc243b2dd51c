// Drawing surface for the generated pictures.
//
// A `canvas` holds premultiplied RGBA in floats (0 … 1), so blurs and
// compositing need no special cases for transparent pixels. Shapes are given
// as signed distances in pixels (negative inside) and drawn with one pixel of
// anti-aliasing. `noise` is deterministic value noise, periodic when asked.
// `text_face` renders text with FreeType from a TrueType file; a face that
// cannot be read leaves `ok()` false and draws nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarlo::datagen {

struct colour {
    float r = 0, g = 0, b = 0;
};
colour rgb(int r, int g, int b);
colour mix(colour a, colour b, float t);
colour operator*(colour c, float k);
colour operator+(colour a, colour b);

// Premultiplied pixel.
struct pixel {
    float r = 0, g = 0, b = 0, a = 0;
};

class canvas {
public:
    canvas(int width, int height);
    int width() const { return w_; }
    int height() const { return h_; }
    pixel& at(int x, int y) { return px_[static_cast<std::size_t>(y * w_ + x)]; }
    const pixel& at(int x, int y) const { return px_[static_cast<std::size_t>(y * w_ + x)]; }

    // Sets every pixel to an opaque colour from f(x, y) (pixel centres).
    void shade(const std::function<colour(float, float)>& f);
    // Composites `c` at opacity `alpha` over one pixel.
    void blend(int x, int y, colour c, float alpha);
    // Adds light: the colour is added, coverage grows toward opaque.
    void add(int x, int y, colour c, float amount);
    // Draws the shape whose signed distance (pixels, negative inside) is d,
    // within the box [x0, x1) × [y0, y1), in colour c at opacity alpha.
    void fill(const std::function<float(float, float)>& d, colour c, float alpha = 1.0f,
              int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1);
    // Adds a soft glow around the shape: intensity falls off as exp(-d / reach).
    void glow(const std::function<float(float, float)>& d, colour c, float strength, float reach);
    // Box blur repeated three times (close to Gaussian), radius in pixels.
    void blur(int radius);
    // Multiplies every pixel (colour and coverage) by k.
    void fade(float k);
    // Draws src over this canvas with its top-left at (x, y).
    void draw(const canvas& src, int x, int y, float alpha = 1.0f);

private:
    int w_, h_;
    std::vector<pixel> px_;
};

// Signed distance helpers (pixels).
float sd_circle(float x, float y, float cx, float cy, float r);
float sd_ring(float x, float y, float cx, float cy, float r, float half_width);
float sd_box(float x, float y, float cx, float cy, float hw, float hh, float corner = 0);
float sd_segment(float x, float y, float ax, float ay, float bx, float by, float half_width);
float sd_hexagon(float x, float y, float cx, float cy, float r);  // pointy sides left and right

// Value noise in [0, 1]; with period > 0 it repeats every `period` units in
// both directions.
float noise(float x, float y, std::uint32_t seed, int period = 0);
float fbm(float x, float y, std::uint32_t seed, int octaves, int period = 0);
// Uncorrelated pseudo-random value in [0, 1] for integer i.
float hash01(int i, std::uint32_t seed);

class text_face {
public:
    text_face(const std::string& ttf_path, int pixel_size);
    ~text_face();
    text_face(const text_face&) = delete;
    text_face& operator=(const text_face&) = delete;
    bool ok() const;
    int ascent() const;   // pixels above the baseline
    int descent() const;  // pixels below the baseline (positive)
    int advance(const std::string& text, float tracking = 0) const;
    // Coverage bitmap of one character: width × height bytes, left/top
    // relative to the pen on the baseline.
    struct glyph {
        int width = 0, height = 0, left = 0, top = 0, advance = 0;
        std::vector<std::uint8_t> coverage;
    };
    glyph render(char32_t ch) const;
    // Draws text with its baseline at y, starting at x; colour_at gives the
    // colour per pixel (for gradients). Returns the pen position after it.
    float draw(canvas& c, float x, float y, const std::string& text, const std::function<colour(float, float)>& colour_at,
               float alpha = 1.0f, float tracking = 0) const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace tarlo::datagen
