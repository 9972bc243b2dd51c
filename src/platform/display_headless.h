// A display back-end in memory, for tests and for capturing the show.
//
// It offers a configurable list of modes (by default every size of the
// shell's two size lists in all seven candidate layouts), keeps the buffers of
// the active mode in memory and hands every flipped buffer to an observer.
// Test hooks make chains longer than a limit fail to be created and make the
// next locks fail, and every `open` is recorded, so mode choice and frame
// dropping can be checked. Follows redraw requests like the real display.
//
// The manager owns the buffers of the mode it activated; a mode that outlives
// its manager drops every frame. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/screen_manager.h"

namespace tarlo::platform {

struct headless_mode {
    int width;
    int height;
    pixel_layout layout;
};

// One flipped buffer, valid during the observer call.
struct presented_buffer {
    int width;
    int height;
    const pixel_layout& layout;
    const std::uint8_t* pixels;
    std::int32_t pitch;
    int index;  // which buffer of the chain
};

class headless_screen_manager final : public screen_manager {
public:
    headless_screen_manager();  // every shell size in every candidate layout
    explicit headless_screen_manager(std::vector<headless_mode> modes);
    ~headless_screen_manager() override;

    std::unique_ptr<display_mode> open(int width, int height, pixel_layout layout) override;
    void activate(display_mode& mode) override;
    void close() override;

    void set_observer(std::function<void(const presented_buffer&)> observer) { observer_ = std::move(observer); }
    // Chains of more than n buffers fail to be created (0: none can be).
    void set_chain_limit(int n) { chain_limit_ = n; }
    // The next n `begin` calls fail as a lost, unrestorable buffer would.
    void fail_next_locks(int n) { failing_locks_ = n; }
    // Extra bytes at the end of every buffer row (pitch beyond the width).
    void set_row_padding(int bytes) { row_padding_ = bytes; }

    // Every open asked for, in order.
    const std::vector<headless_mode>& open_requests() const { return open_requests_; }
    int created_buffers() const { return int(chain_.size()); }
    int clears() const { return clears_; }
    int flips() const { return flips_; }
    bool closed() const { return closed_; }
    bool active() const { return active_ != nullptr; }
    // The bytes of buffer i of the active chain and its pitch.
    const std::vector<std::uint8_t>& buffer(int i) const { return chain_.at(std::size_t(i)); }
    std::int32_t buffer_pitch() const { return pitch_; }

private:
    class mode;
    friend class mode;

    std::vector<headless_mode> modes_;
    std::function<void(const presented_buffer&)> observer_;
    int chain_limit_ = max_buffers;
    int failing_locks_ = 0;
    int row_padding_ = 0;
    std::vector<headless_mode> open_requests_;

    std::vector<mode*> live_modes_;  // modes keep a link back; cut when either goes
    mode* active_ = nullptr;
    std::vector<std::vector<std::uint8_t>> chain_;
    std::int32_t pitch_ = 0;
    int next_ = 0;  // the buffer `begin` hands out
    int clears_ = 0;
    int flips_ = 0;
    bool closed_ = false;
};

}  // namespace tarlo::platform
