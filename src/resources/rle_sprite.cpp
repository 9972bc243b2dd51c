/*
 * Encodes an image once into runs per row, then replays those runs onto a target, so an empty
 * stretch costs one word instead of a test per pixel. The constructor scans the rows and records
 * where the words of each begin. Drawing clips the rectangle, finds its first row through those
 * starts and passes visible runs to one blend routine.
 */
#include "resources/rle_sprite.h"

#include <algorithm>

#include "resources/blend.h"

namespace tarlo {

rle_sprite::rle_sprite(const image32& source) : width(source.width), height(source.height)
{
    const int w = std::max(0, width);
    const int h = std::max(0, height);
    // One start more than there are rows: row y ends where row y + 1 begins, the last row
    // included.
    row_start_.reserve(std::size_t(h) + 1);
    row_start_.push_back(0);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* px = source.row32(y);
        int x = 0;
        while (x < w) {
            int k = 0;
            while (x + k < w && px[x + k] == empty_pixel)
                ++k;
            if (k > 0) {
                words_.push_back(std::uint32_t(k));
                x += k;
                continue;
            }
            while (x + k < w && px[x + k] != empty_pixel)
                ++k;
            // Two empty pixels followed by three visible ones become 2, -3 and the three pixel
            // values.
            words_.push_back(std::uint32_t(-k));
            words_.insert(words_.end(), px + x, px + x + k);
            x += k;
        }
        row_start_.push_back(words_.size());
    }
    words_.shrink_to_fit();
}

void rle_sprite::draw(image32& target, int x, int y, float opacity) const
{
    if (!(opacity > 0.0f))
        return;
    row_op op = row_ops.row_over;
    if (opacity < 1.0f) {
        set_opacity(opacity);
        op = row_ops.row_over_alpha;
    }
    const clip_rect r = clip(width, height, x, y, target.width, target.height);
    if (r.empty())
        return;
    for (int j = 0; j < r.h; ++j) {
        const std::uint32_t* word = words_.data() + row_start_[std::size_t(r.src_y + j)];
        std::uint32_t* out = target.row32(r.dst_y + j) + r.dst_x;
        // Columns cut off at the left are eaten run by run: with skip 3, an empty run of 2 leaves
        // skip 1, and a visible run of 4 then starts at its second pixel.
        int skip = r.src_x;
        int available = r.w;
        int covered = 0;  // source columns walked so far; stops a row at its width
        while (available > 0 && covered < width) {
            const std::int32_t run = std::int32_t(*word++);
            if (run > 0) {
                covered += run;
                const int used = std::min(skip, run);
                skip -= used;
                out += run - used;
                available -= run - used;
                continue;
            }
            const int k = -run;
            covered += k;
            const std::uint32_t* px = word;
            word += k;
            const int used = std::min(skip, k);
            skip -= used;
            const int rest = k - used;
            if (rest > 0)
                op(out, px + used, std::min(rest, available));
            out += rest;
            available -= rest;
        }
    }
}

}  // namespace tarlo
