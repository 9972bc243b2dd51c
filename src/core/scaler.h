// Enlarging a mode's picture to a screen or a capture size, its shape kept.
//
// `place_picture` gives the largest rectangle of the source's shape that fits
// the target, centred (any leftover odd pixel goes right and below). Its
// `whole_factor` is the largest whole enlargement that fits in both
// directions, at least 1 (also when the picture has to shrink).
//
// `scale_picture` fills the whole target: the placement with the scaled
// source, the rest black. Filters:
//   sharp   - enlarged by the whole factor with nearest sampling, the remaining
//             fraction smoothed linearly: pixels stay square and crisp, only a
//             seam of at most two pixels between neighbours is blended;
//   smooth  - linear over the whole enlargement;
//   nearest - nearest sampling only.
// Every output channel lies between the channels of the source pixels it was
// made from, so no colour outside the source's range appears. Pixels are
// 32-bit words; all four bytes are filtered alike, so XRGB and ARGB both work.
// Pitches are in bytes and may be negative (bottom-up pictures).
//
// A `picture_scaler` keeps its per-column and per-row tables between calls
// and rebuilds them only when the sizes or the filter change: after the first
// frame it allocates nothing. The free `scale_picture` uses one such object
// per thread. Any thread; one `picture_scaler` per thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarlo {

enum class scale_filter { sharp, smooth, nearest };

struct picture_placement {
    int x, y, width, height;
    int whole_factor;
};

// All zero when any size is not positive.
picture_placement place_picture(int source_w, int source_h, int target_w, int target_h);

// The whole factor of a window showing a mode on a desktop whose usable area
// is usable_w x usable_h: the largest that covers at most 80 % of the area and
// leaves 5 % of each side for the window's frame; at least 1.
int window_whole_factor(int mode_w, int mode_h, int usable_w, int usable_h);

class picture_scaler {
public:
    void scale(const std::uint32_t* src, int src_w, int src_h, std::ptrdiff_t src_pitch_bytes, std::uint32_t* dst,
               int dst_w, int dst_h, std::ptrdiff_t dst_pitch_bytes, scale_filter filter);

    // One output column's or row's sample: source indices `first` and
    // `second` mixed as (256 - weight) : weight; weight 0 means `first` alone.
    struct tap {
        int first;
        int second;
        std::uint32_t weight;
    };

    // The taps along one axis of `dst_n` pixels made from `src_n` source
    // pixels, enlarged first by the whole `factor` (sharp; 1 for smooth).
    static void make_taps(std::vector<tap>& out, int src_n, int dst_n, int factor, scale_filter filter);

private:
    void prepare(int src_w, int src_h, const picture_placement& place, scale_filter filter);
    // Source row `row` scaled across, kept in one of two slots (never the
    // one holding `keep`): neighbouring output rows share source rows.
    const std::uint32_t* across(const std::uint32_t* src, std::ptrdiff_t pitch, int row, int keep);

    int src_w_ = 0, src_h_ = 0, width_ = 0, height_ = 0;
    scale_filter filter_ = scale_filter::sharp;
    std::vector<tap> columns_;
    std::vector<tap> rows_;
    std::vector<std::uint32_t> slots_[2];
    int slot_row_[2] = {-1, -1};
};

void scale_picture(const std::uint32_t* src, int src_w, int src_h, std::ptrdiff_t src_pitch_bytes, std::uint32_t* dst,
                   int dst_w, int dst_h, std::ptrdiff_t dst_pitch_bytes, scale_filter filter);

}  // namespace tarlo
