// Small checks on rendered frames (and the points behind them) for the
// effects' tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "resources/image.h"
#include "resources/rle_sprite.h"
#include "scene/math3d.h"

namespace tarlo::testing {

// Success when every coordinate of got is within tolerance of want's; the
// failure names both points.
::testing::AssertionResult near(_3dvect got, _3dvect want, double tolerance);

// Colour of every pixel (top byte dropped), row after row.
std::vector<std::uint32_t> snapshot(const image32& image);

// Snapshot of a frame-sized image holding `picture` at the top left over
// black: what an effect's background looks like before anything is drawn.
std::vector<std::uint32_t> picture_snapshot(const image8& picture);

// Fills the frame with a pattern no effect draws, standing in for the
// previous part's last frame.
void paint_previous_frame(image32& frame);

// Number of pixels whose colour differs between two snapshots.
int count_differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

// Number of distinct colours in a snapshot.
int distinct_colours(const std::vector<std::uint32_t>& pixels);

// Bounding box of the pixels that differ between two snapshots of a
// width-pixel-wide frame; empty (x1 <= x0) when none differ.
struct box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
box difference_box(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width);

// An opaque w × h sprite of one colour; with `first_column` set, column 0
// has that colour instead, so a tile's position shows.
rle_sprite solid_sprite(int w, int h, std::uint32_t colour, std::uint32_t first_column = 0xFFFFFFFF);

}  // namespace tarlo::testing
