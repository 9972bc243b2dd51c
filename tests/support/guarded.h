// Images framed by guard pixels, so that reads and writes outside an image
// show up: guards hold a marker value that no test pixel uses.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "resources/image.h"

namespace tarlo::testing {

inline constexpr std::uint32_t guard_value = 0x5A17C0DEu;

// A w x h image32 view inside a buffer with `margin` guard pixels on every
// side (and between rows).
struct guarded_image {
    int w, h, margin, stride;
    std::vector<std::uint32_t> memory;
    image32 view;

    guarded_image(int w_, int h_, int margin_ = 4)
        : w(w_), h(h_), margin(margin_), stride(w_ + 2 * margin_),
          memory(std::size_t(h_ + 2 * margin_) * std::size_t(w_ + 2 * margin_), guard_value),
          view(w_, h_, memory.data() + std::size_t(margin_) * (w_ + 2 * margin_) + margin_, (w_ + 2 * margin_) * 4)
    {
    }
    std::uint32_t& at(int x, int y) { return view.row32(y)[x]; }
    std::uint32_t at(int x, int y) const { return view.row32(y)[x]; }
    void fill(std::uint32_t v)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = v;
    }
    template <class Gen>
    void fill_random(Gen& gen)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = std::uint32_t(gen());
    }
    // True when no guard pixel changed.
    bool guards_intact() const
    {
        for (int y = -margin; y < h + margin; ++y)
            for (int x = -margin; x < w + margin; ++x) {
                const bool inside = x >= 0 && x < w && y >= 0 && y < h;
                if (!inside && memory[std::size_t(y + margin) * stride + std::size_t(x + margin)] != guard_value)
                    return false;
            }
        return true;
    }
};

}  // namespace tarlo::testing
