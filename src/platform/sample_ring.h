// A single-producer single-consumer ring of interleaved 16-bit stereo frames.
//
// The producer (the render thread) writes frames, then publishes `written`
// (release); the consumer (the device callback) reads `written` (acquire),
// copies, then publishes `read` (release). Counters run free; neither side
// ever waits or allocates. The storage is sized once, before either side
// runs.
//
// `discard` drops everything written so far: the consumer skips it at its
// next `pop`, so the read counter stays the consumer's own. Call it where
// the producer is not pushing (its owner serialises the two).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tarlo::platform {

class sample_ring {
public:
    // Capacity in frames; only while neither side runs.
    void resize(std::size_t frames)
    {
        storage_.assign(frames * 2, 0);
        written_.store(0);
        read_.store(0);
        discard_to_.store(0);
    }
    std::size_t capacity() const { return storage_.size() / 2; }

    // Producer side.
    std::size_t free_frames() const
    {
        return capacity() - static_cast<std::size_t>(written_.load(std::memory_order_relaxed) -
                                                     read_.load(std::memory_order_acquire));
    }
    // Copies as many frames of `frames` (interleaved) as fit; returns them.
    std::size_t push(std::span<const std::int16_t> frames)
    {
        const std::uint64_t w = written_.load(std::memory_order_relaxed);
        const std::size_t n = std::min(frames.size() / 2, free_frames());
        copy(frames.data(), n, w, [this](std::size_t at, const std::int16_t* from, std::size_t count) {
            std::memcpy(storage_.data() + 2 * at, from, count * 2 * sizeof(std::int16_t));
        });
        written_.store(w + n, std::memory_order_release);
        return n;
    }

    // Consumer side. Copies up to out.size() / 2 frames into `out`; returns them.
    std::size_t pop(std::span<std::int16_t> out)
    {
        std::uint64_t r = read_.load(std::memory_order_relaxed);
        const std::uint64_t w = written_.load(std::memory_order_acquire);
        if (const std::uint64_t skip_to = discard_to_.exchange(0, std::memory_order_acq_rel); skip_to > r) {
            r = std::min(skip_to, w);
            read_.store(r, std::memory_order_release);
        }
        const std::size_t n = std::min(out.size() / 2, static_cast<std::size_t>(w - r));
        copy(out.data(), n, r, [this](std::size_t at, std::int16_t* to, std::size_t count) {
            std::memcpy(to, storage_.data() + 2 * at, count * 2 * sizeof(std::int16_t));
        });
        read_.store(r + n, std::memory_order_release);
        return n;
    }
    // Frames written and not yet taken (either side, a snapshot).
    std::size_t queued() const
    {
        return static_cast<std::size_t>(written_.load(std::memory_order_acquire) -
                                        read_.load(std::memory_order_acquire));
    }
    // Frames the consumer has taken since `resize`.
    std::uint64_t taken() const { return read_.load(std::memory_order_acquire); }
    // Frames the producer has written since `resize`.
    std::uint64_t written() const { return written_.load(std::memory_order_acquire); }

    void discard() { discard_to_.store(written_.load(std::memory_order_relaxed), std::memory_order_release); }

private:
    // Calls `part(ring index, pointer, frames)` for the one or two pieces of
    // `n` frames starting at counter `at`.
    template <typename Pointer, typename Part>
    void copy(Pointer data, std::size_t n, std::uint64_t at, Part part)
    {
        const std::size_t cap = capacity();
        if (n == 0 || cap == 0)
            return;
        const std::size_t first = static_cast<std::size_t>(at % cap);
        const std::size_t head = std::min(n, cap - first);
        part(first, data, head);
        if (head < n)
            part(0, data + 2 * head, n - head);
    }

    std::vector<std::int16_t> storage_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint64_t> discard_to_{0};  // 0: nothing to skip
};

}  // namespace tarlo::platform
