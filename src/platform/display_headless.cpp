/*
 * Simulates a display with plain memory buffers: open hands out a mode from a fixed list, activate
 * builds its buffer chain, and each begin and end pair passes one buffer to the caller and then to
 * the observer. Modes and manager point at each other. A mode removes itself from live_modes_ when
 * destroyed, and the manager's destructor detaches the modes still alive, so either may go first.
 */
#include "platform/display_headless.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/fatal.h"

namespace tarlo::platform {

class headless_screen_manager::mode final : public display_mode {
public:
    mode(headless_screen_manager& owner, int width, int height, const pixel_layout& layout)
        : display_mode(width, height, layout), owner_(&owner), requested_(owner.buffers())
    {
        owner.live_modes_.push_back(this);
    }
    ~mode() override
    {
        if (!owner_)
            return;
        // Forgetting the active mode keeps the manager from holding a dangling pointer. The chain
        // itself stays until the next activate or close.
        if (owner_->active_ == this)
            owner_->active_ = nullptr;
        std::erase(owner_->live_modes_, this);
    }

    // A mode whose manager is gone drops every frame.
    int begin() override
    {
        if (!owner_)
            return 1;
        headless_screen_manager& o = *owner_;
        if (o.active_ != this || o.failing_locks_ > 0) {
            // Each refused call uses up one failure, even for an inactive mode: after
            // fail_next_locks(2) the active mode fails twice and succeeds on the third begin.
            if (o.failing_locks_ > 0)
                --o.failing_locks_;
            return 1;
        }
        if (o.redraw_requested() && clear())
            o.redraw_done();
        return 0;
    }
    std::uint8_t* address() override { return owner_->chain_[std::size_t(owner_->next_)].data(); }
    std::int32_t pitch() override { return owner_->pitch_; }
    void end() override
    {
        if (!owner_ || owner_->active_ != this)
            return;
        headless_screen_manager& o = *owner_;
        // The index is saved before next_ moves on, as the observer must see the buffer just
        // drawn. A chain of three shows 0, 1, 2, then 0 again.
        const int shown = o.next_;
        o.next_ = (o.next_ + 1) % int(o.chain_.size());
        ++o.flips_;
        if (o.observer_)
            o.observer_({width(), height(), layout(), o.chain_[std::size_t(shown)].data(), o.pitch_, shown});
    }
    bool clear() override
    {
        if (!owner_ || owner_->active_ != this)
            return false;
        // All buffers are wiped, or old pictures would come back as the chain rotates.
        for (auto& b : owner_->chain_)
            std::fill(b.begin(), b.end(), std::uint8_t(0));
        ++owner_->clears_;
        return true;
    }

    // The manager's buffer count when the mode was opened.
    int requested() const { return requested_; }

    void detach() { owner_ = nullptr; }

private:
    headless_screen_manager* owner_;
    int requested_;
};

namespace {

std::vector<headless_mode> every_shell_mode()
{
    std::vector<headless_mode> modes;
    for (std::span<const mode_size> list : {std::span<const mode_size>(fullscreen_size_list),
                                            std::span<const mode_size>(window_size_list)})
        for (const mode_size& s : list)
            for (const mode_candidate& c : mode_candidates) {
                // A size found in both lists is added once for each layout.
                const bool known = std::any_of(modes.begin(), modes.end(), [&](const headless_mode& m) {
                    return m.width == s.width && m.height == s.height && layouts_equal(&m.layout, c.layout);
                });
                if (!known)
                    modes.push_back({s.width, s.height, *c.layout});
            }
    return modes;
}

}  // namespace

headless_screen_manager::headless_screen_manager() : modes_(every_shell_mode()) {}

headless_screen_manager::headless_screen_manager(std::vector<headless_mode> modes) : modes_(std::move(modes)) {}

headless_screen_manager::~headless_screen_manager()
{
    for (mode* m : live_modes_)
        m->detach();
}

std::unique_ptr<display_mode> headless_screen_manager::open(int width, int height, pixel_layout layout)
{
    // Recorded before the search, so refused requests are listed too.
    open_requests_.push_back({width, height, layout});
    for (const headless_mode& m : modes_)
        if (m.width == width && m.height == height && layouts_equal(&m.layout, &layout))
            return std::make_unique<mode>(*this, width, height, layout);
    return nullptr;
}

void headless_screen_manager::activate(display_mode& chosen)
{
    auto& m = static_cast<mode&>(chosen);
    chain_.clear();
    active_ = nullptr;
    // Row length in bytes: a width of 320 at 24 bits with 8 bytes of padding gives 320 * 3 + 8 =
    // 968.
    const std::int32_t row = m.width() * (m.layout().bits_per_pixel / 8) + row_padding_;
    const int made = create_buffer_chain(m.requested(), [&](int n) {
        if (n > chain_limit_)
            return false;
        chain_.assign(std::size_t(n), std::vector<std::uint8_t>(std::size_t(row) * std::size_t(m.height()), 0xCD));
        return true;
    });
    if (made == 0)
        fatal("failed to initialize mode!");
    pitch_ = row;
    next_ = 0;
    active_ = &m;
    closed_ = false;
    // New buffers hold 0xCD bytes, and clear acts only on the active mode, so this must follow the
    // assignment of active_.
    m.clear();
}

void headless_screen_manager::close()
{
    if (closed_)
        return;
    closed_ = true;
    // With no active mode, begin on any mode still alive returns 1. A later activate opens the
    // manager again.
    active_ = nullptr;
    chain_.clear();
}

}  // namespace tarlo::platform
