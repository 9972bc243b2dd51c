// Proportional bitmap fonts cut from a picture.
//
// The font picture (an image32) holds every glyph side by side in one row,
// each followed by at least one empty column (every pixel 0xFF000000). The
// character set lists, in order, the character of each glyph; the font keeps
// a pointer to it, so it must outlive the font (callers pass literals). The
// glyphs become run-length sprites owned by the font; the picture may be
// deleted right after construction.
//
// A picture with too few glyphs for the character set is fatal
// ("Font bitmap has too few characters!").
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "resources/image.h"
#include "resources/rle_sprite.h"

namespace tarlo {

class bitmap_font {
public:
    bitmap_font(const image32& picture, const char* charset);

    void set_space_width(int width) { space_width_ = width; }
    void set_spacing(int spacing) { spacing_ = spacing; }

    // Draws a NUL-terminated text with its first glyph's left edge at x and
    // its top at y, at full opacity. A blank advances by the space width, a
    // line feed returns to x one line height lower; characters outside the
    // set are skipped. Once the pen passes the target's right edge the rest
    // of the line is skipped.
    void draw(image32& target, const char* text, int x, int y) const;

    const char* charset() const { return charset_; }
    // The glyph of the i-th character of the set.
    const rle_sprite& glyph(int i) const { return *glyphs_[std::size_t(i)]; }
    int spacing() const { return spacing_; }
    int space_width() const { return space_width_; }
    int line_height() const { return line_height_; }

private:
    const char* charset_;
    std::vector<std::unique_ptr<rle_sprite>> glyphs_;
    std::int32_t spacing_ = 2;
    std::int32_t space_width_ = 4;
    std::int32_t line_height_;
};

}  // namespace tarlo
