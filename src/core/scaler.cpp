/*
 * Scales a picture of 32-bit pixels into a target of another size, centred and with black around
 * it. A call places the picture, turns both axes into tables of taps, then builds the target row
 * by row: source rows are scaled across into two slots, and the slots are mixed down the other
 * axis. The tables outlive a call, but the rows in the slots count only within one.
 */
#include "core/scaler.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace tarlo {

namespace {

// (256 - w) : w of each byte, rounded down: two bytes per multiply, and the
// result never leaves the range of the two inputs.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t w)
{
    // Each byte gets a 16-bit lane, and as the weights add up to 256 a lane reaches at most 255 *
    // 256 = 65280, so nothing carries into its neighbour. The high pair is shifted down before the
    // multiply, which leaves its results in place.
    const std::uint32_t v = 256 - w;
    const std::uint32_t low = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const std::uint32_t high = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return low | high;
}

inline std::uint32_t sample(const std::uint32_t* row, const picture_scaler::tap& c)
{
    return c.weight == 0 ? row[c.first] : mix(row[c.first], row[c.second], c.weight);
}

template <typename T>
T* step_bytes(T* p, std::ptrdiff_t bytes)
{
    using byte = std::conditional_t<std::is_const_v<T>, const std::uint8_t, std::uint8_t>;
    return reinterpret_cast<T*>(reinterpret_cast<byte*>(p) + bytes);
}

void fill_black(std::uint32_t* row, int n)
{
    if (n > 0)
        std::memset(row, 0, std::size_t(n) * sizeof(std::uint32_t));
}

}  // namespace

picture_placement place_picture(int source_w, int source_h, int target_w, int target_h)
{
    if (source_w <= 0 || source_h <= 0 || target_w <= 0 || target_h <= 0)
        return {0, 0, 0, 0, 0};
    // The cross products tell which side limits the size. For 640x480 in 1920x1080, 921600 >
    // 691200, so the full height is used and the width becomes 1440, with a whole factor of 2 and
    // x = 240. The lower clamp keeps a very flat picture at least one pixel high.
    const std::int64_t sw = source_w, sh = source_h, tw = target_w, th = target_h;
    int width = target_w, height = target_h;
    // Rounded to the nearest pixel, never past the target.
    if (tw * sh <= th * sw)
        height = int(std::clamp<std::int64_t>((sh * tw * 2 + sw) / (sw * 2), 1, th));
    else
        width = int(std::clamp<std::int64_t>((sw * th * 2 + sh) / (sh * 2), 1, tw));
    const int factor = std::max(1, std::min(width / source_w, height / source_h));
    return {(target_w - width) / 2, (target_h - height) / 2, width, height, factor};
}

int window_whole_factor(int mode_w, int mode_h, int usable_w, int usable_h)
{
    if (mode_w <= 0 || mode_h <= 0)
        return 1;
    const std::int64_t area = std::int64_t(usable_w) * usable_h;
    int k = 1;
    // Tries k + 1 in integers and stops at the first size that fails. A 640x480 mode in 1920x1040
    // passes at 2, but at 3 its width gives 38400 > 36480, so the result is 2.
    for (;; ++k) {
        const std::int64_t w = std::int64_t(mode_w) * (k + 1), h = std::int64_t(mode_h) * (k + 1);
        if (w * 20 > std::int64_t(usable_w) * 19 || h * 20 > std::int64_t(usable_h) * 19 || w * h * 5 > area * 4)
            return k;
    }
}

void picture_scaler::make_taps(std::vector<tap>& out, int src_n, int dst_n, int factor, scale_filter filter)
{
    out.resize(std::size_t(std::max(dst_n, 0)));
    if (filter == scale_filter::nearest) {
        for (int x = 0; x < dst_n; ++x) {
            const int i = int((std::int64_t(2 * x + 1) * src_n) / (std::int64_t(2) * dst_n));
            out[std::size_t(x)] = {i, i, 0};
        }
        return;
    }
    if (filter == scale_filter::smooth || factor < 1)
        factor = 1;
    // Linear over the source enlarged `factor` times by repetition: a pixel
    // blends only where both neighbours come from different source pixels.
    const std::int64_t wide = std::int64_t(src_n) * factor;
    // With 2 source pixels, 5 target pixels and factor 2, x = 2 gives u = 384: enlarged pixels 1
    // and 2 come from source pixels 0 and 1, so they mix with weight 128. The other four taps copy
    // one source pixel.
    for (int x = 0; x < dst_n; ++x) {
        // Sample centre in the enlarged source, in 1/256 pixel.
        const std::int64_t u = (std::int64_t(2 * x + 1) * wide * 256 - std::int64_t(256) * dst_n) / (2 * std::int64_t(dst_n));
        tap t{0, 0, 0};
        if (u > 0) {
            const std::int64_t i = std::min<std::int64_t>(u >> 8, wide - 1);
            const std::int64_t j = std::min<std::int64_t>(i + 1, wide - 1);
            t.first = int(i / factor);
            t.second = int(j / factor);
            t.weight = t.first == t.second ? 0 : std::uint32_t(u & 255);
        }
        out[std::size_t(x)] = t;
    }
}

void picture_scaler::prepare(int src_w, int src_h, const picture_placement& place, scale_filter filter)
{
    // The whole factor needs no comparison, because it follows from the source and placed sizes.
    if (src_w == src_w_ && src_h == src_h_ && place.width == width_ && place.height == height_ && filter == filter_)
        return;
    make_taps(columns_, src_w, place.width, place.whole_factor, filter);
    make_taps(rows_, src_h, place.height, place.whole_factor, filter);
    for (auto& slot : slots_)
        slot.resize(std::size_t(place.width));
    src_w_ = src_w;
    src_h_ = src_h;
    width_ = place.width;
    height_ = place.height;
    filter_ = filter;
}

const std::uint32_t* picture_scaler::across(const std::uint32_t* src, std::ptrdiff_t pitch, int row, int keep)
{
    for (int i = 0; i < 2; ++i)
        if (slot_row_[i] == row)
            return slots_[i].data();
    // The caller may still be reading row `keep`, or need it next, so its slot is spared. Going
    // from rows 3 and 4 to rows 4 and 5, row 4 is found and row 5 replaces row 3.
    const int i = slot_row_[0] == keep ? 1 : 0;
    const std::uint32_t* in = step_bytes(src, std::ptrdiff_t(row) * pitch);
    std::uint32_t* out = slots_[i].data();
    for (int x = 0; x < width_; ++x)
        out[x] = sample(in, columns_[std::size_t(x)]);
    slot_row_[i] = row;
    return out;
}

void picture_scaler::scale(const std::uint32_t* src, int src_w, int src_h, std::ptrdiff_t src_pitch_bytes,
                           std::uint32_t* dst, int dst_w, int dst_h, std::ptrdiff_t dst_pitch_bytes,
                           scale_filter filter)
{
    if (dst == nullptr || dst_w <= 0 || dst_h <= 0)
        return;
    const picture_placement place =
        src == nullptr ? picture_placement{0, 0, 0, 0, 0} : place_picture(src_w, src_h, dst_w, dst_h);
    prepare(src_w, src_h, place, filter);
    // Slots are matched by row number alone, so rows left from the previous call would pass for
    // this picture's.
    slot_row_[0] = slot_row_[1] = -1;  // a new picture each call
    for (int y = 0; y < dst_h; ++y) {
        std::uint32_t* out = step_bytes(dst, std::ptrdiff_t(y) * dst_pitch_bytes);
        const int row = y - place.y;
        if (row < 0 || row >= place.height) {
            fill_black(out, dst_w);
            continue;
        }
        fill_black(out, place.x);
        fill_black(out + place.x + place.width, dst_w - place.x - place.width);
        out += place.x;
        const tap& r = rows_[std::size_t(row)];
        const std::uint32_t* a = across(src, src_pitch_bytes, r.first, r.second);
        if (r.weight == 0) {
            std::memcpy(out, a, std::size_t(place.width) * sizeof(std::uint32_t));
        } else {
            // Passing r.first as the row to keep is what leaves `a` valid during this call.
            const std::uint32_t* b = across(src, src_pitch_bytes, r.second, r.first);
            for (int x = 0; x < place.width; ++x)
                out[x] = mix(a[x], b[x], r.weight);
        }
    }
}

void scale_picture(const std::uint32_t* src, int src_w, int src_h, std::ptrdiff_t src_pitch_bytes, std::uint32_t* dst,
                   int dst_w, int dst_h, std::ptrdiff_t dst_pitch_bytes, scale_filter filter)
{
    // Callers on one thread share these tables, so alternating between sizes rebuilds them on each
    // change.
    thread_local picture_scaler scaler;
    scaler.scale(src, src_w, src_h, src_pitch_bytes, dst, dst_w, dst_h, dst_pitch_bytes, filter);
}

}  // namespace tarlo
