// A tracker module rendered to 16-bit stereo, with the exact frame at which
// each row begins.
//
// The decoder only tells which row plays after a read, and a row begins at
// the first frame of its first tick. Reading one frame at a time would find
// every start exactly but costs a decoder call per frame. Instead reads are
// `coarse_frames` long (shorter than any row, so one read never passes two
// row starts) and single frames close to where the next row should begin:
// one row length after the last start, by the current speed and tempo or by
// one of the last measured row lengths (grooves repeat a few lengths). A row
// met inside a coarse read (a pattern delay, say) is placed at that read's
// first frame, up to `coarse_frames` - 1 early.
//
// Not thread-safe; the owner serialises calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tarlo::platform {

enum class module_load_error { none, memory, format };

struct row_start {
    std::uint64_t frame;  // frames since the module started playing
    std::uint32_t order;
    std::uint32_t row;
    bool operator==(const row_start&) const = default;
};

class module_renderer {
public:
    // Longest read.
    static constexpr std::uint32_t coarse_frames = 64;

    static std::unique_ptr<module_renderer> create(std::span<const std::uint8_t> file,
                                                   std::uint32_t rate, module_load_error& error);
    ~module_renderer();
    module_renderer(const module_renderer&) = delete;
    module_renderer& operator=(const module_renderer&) = delete;

    // Called for each row met: offset of its first frame within this call's
    // output, order, row.
    using row_callback = std::function<void(std::uint64_t offset, std::uint32_t order, std::uint32_t row)>;

    // Renders up to out.size() / 2 frames; returns the frames rendered, fewer
    // only when the song ended.
    std::size_t render(std::span<std::int16_t> out, const row_callback& on_row);

    // Continues from the start of `row` of `order`, which an uninterrupted
    // play reaches at `frame`: the next render reports that row at `frame`.
    // Speed, tempo and the notes already sounding are restored as the song
    // had them there.
    void seek(std::uint32_t order, std::uint32_t row, std::uint64_t frame);

    // Every row start of the song played from its beginning, as `render`
    // reports them, up to the end or `max_frames`; cut short (what was found
    // so far) once `cancel` is set.
    static std::vector<row_start> map_rows(std::span<const std::uint8_t> file, std::uint32_t rate,
                                           std::uint64_t max_frames, const std::atomic<bool>& cancel);

    // Every row start, found by reading one frame at a time: slow, exact,
    // for checking `render`. Stops at the song's end or after `max_frames`.
    static std::vector<row_start> trace_rows_exactly(std::span<const std::uint8_t> file,
                                                     std::uint32_t rate, std::uint64_t max_frames);

private:
    struct impl;
    explicit module_renderer(std::unique_ptr<impl> p);
    std::unique_ptr<impl> impl_;
};

}  // namespace tarlo::platform
