// Run-length sprites: cut-out pictures stored row by row as runs, drawn over
// image32 targets with `row_over` (or `row_over_alpha` below full opacity).
//
// A row is a sequence of 32-bit words covering exactly `width` pixels: a
// positive word k skips k empty pixels, a negative word -k is followed by k
// visible pixels (0xTTRRGGBB, pre-multiplied). A source pixel is empty when it
// equals 0xFF000000 exactly; every other pixel, partly transparent ones
// included, is kept with its transparency byte.
//
// The sprite copies what it needs from the source image and owns all its
// memory; the image may be deleted right after construction.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "resources/image.h"

namespace tarlo {

// The pixel value that marks an empty (fully transparent black) pixel.
inline constexpr std::uint32_t empty_pixel = 0xFF000000u;

class rle_sprite {
public:
    std::int32_t width;
    std::int32_t height;

    explicit rle_sprite(const image32& source);

    // Draws with the top-left pixel at (x, y), clipped to the target.
    // opacity <= 0 (or NaN) draws nothing; >= 1 uses row_over; between, the
    // opacity a = trunc(opacity * 256) goes through set_opacity and
    // row_over_alpha.
    void draw(image32& target, int x, int y, float opacity) const;

    // The encoded words of row y (0 <= y < height).
    std::span<const std::uint32_t> row(int y) const
    {
        return {words_.data() + row_start_[std::size_t(y)], words_.data() + row_start_[std::size_t(y) + 1]};
    }

private:
    // All rows back to back; row y is words_[row_start_[y] .. row_start_[y + 1]).
    std::vector<std::uint32_t> words_;
    std::vector<std::size_t> row_start_;
};

}  // namespace tarlo
