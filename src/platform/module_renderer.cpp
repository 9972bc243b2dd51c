#include "platform/module_renderer.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <array>

namespace tarlo::platform {

struct module_renderer::impl {
    openmpt_module* module = nullptr;
    std::uint32_t rate = 44100;
    std::uint64_t frames = 0;         // rendered since the start
    std::int64_t last_order = -1;
    std::int64_t last_row = -1;
    std::uint64_t last_start = 0;
    // Lengths of the last rows, newest first, 0 = unknown. Songs with a
    // groove repeat a few lengths, so the next row most likely starts one
    // of these after the last.
    std::array<std::uint64_t, 8> lengths{};
    // Length of the current row from its speed and tempo (classic tempo:
    // 2.5 / tempo seconds per tick); right after the first row or a tempo
    // change, before any measured length fits.
    std::uint64_t tempo_length = 0;
    bool ended = false;

    ~impl()
    {
        if (module)
            openmpt_module_destroy(module);
    }

    // Margin before the predicted start from which we read single frames.
    // It covers a start placed up to one coarse read early.
    static constexpr std::uint64_t margin = 2 * coarse_frames;

    std::size_t read(std::int16_t* out, std::size_t count)
    {
        return openmpt_module_read_interleaved_stereo(module, static_cast<std::int32_t>(rate), count, out);
    }

    // Checks for a new row after a read that began at frame `first`.
    bool new_row(std::uint64_t first, row_start& found)
    {
        const std::int64_t order = openmpt_module_get_current_order(module);
        const std::int64_t row = openmpt_module_get_current_row(module);
        if (order == last_order && row == last_row)
            return false;
        const std::uint64_t start = first;
        if (last_order >= 0 && start > last_start) {
            std::copy_backward(lengths.begin(), lengths.end() - 1, lengths.end());
            lengths[0] = start - last_start;
        } else {
            lengths.fill(0);
        }
        last_start = start;
        const std::int32_t speed = openmpt_module_get_current_speed(module);
        const std::int32_t tempo = openmpt_module_get_current_tempo(module);
        tempo_length = speed > 0 && tempo > 0
                           ? static_cast<std::uint64_t>(speed * (rate * 2.5 / tempo) + 0.5)
                           : 0;
        last_order = order;
        last_row = row;
        found = {start, static_cast<std::uint32_t>(order), static_cast<std::uint32_t>(row)};
        return true;
    }

    bool near(std::uint64_t expected) const
    {
        return frames + margin >= expected && frames <= expected + margin;
    }

    std::size_t next_read_length(std::size_t wanted) const
    {
        if (last_order < 0)
            return 1;  // the first row begins at frame 0
        // Reads stay shorter than the shortest possible row, so that one read
        // never passes two row starts.
        for (std::uint64_t length : lengths)
            if (length != 0 && near(last_start + length))
                return 1;
        if (tempo_length != 0 && near(last_start + tempo_length))
            return 1;
        return std::min<std::size_t>(wanted, coarse_frames);
    }
};

module_renderer::module_renderer(std::unique_ptr<impl> p) : impl_(std::move(p)) {}
module_renderer::~module_renderer() = default;

std::unique_ptr<module_renderer> module_renderer::create(std::span<const std::uint8_t> file,
                                                         std::uint32_t rate, module_load_error& error)
{
    int code = OPENMPT_ERROR_OK;
    openmpt_module* module = openmpt_module_create_from_memory2(
        file.data(), file.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
        nullptr, &code, nullptr, nullptr);
    if (!module) {
        error = code == OPENMPT_ERROR_OUT_OF_MEMORY ? module_load_error::memory : module_load_error::format;
        return nullptr;
    }
    auto p = std::make_unique<impl>();
    p->module = module;
    p->rate = rate;
    // Play the song once, as ordered, and end there.
    openmpt_module_set_repeat_count(module, 0);
    openmpt_module_ctl_set_text(module, "play.at_end", "stop");
    // After a seek, notes struck before the new position keep sounding.
    openmpt_module_ctl_set_boolean(module, "seek.sync_samples", 1);
    error = module_load_error::none;
    return std::unique_ptr<module_renderer>(new module_renderer(std::move(p)));
}

std::size_t module_renderer::render(std::span<std::int16_t> out, const row_callback& on_row)
{
    impl& m = *impl_;
    const std::size_t total = out.size() / 2;
    std::size_t done = 0;
    while (done < total && !m.ended) {
        const std::size_t want = m.next_read_length(total - done);
        const std::size_t got = m.read(out.data() + 2 * done, want);
        if (got == 0) {
            m.ended = true;
            break;
        }
        const std::uint64_t first = m.frames;
        m.frames += got;
        if (got < want) {
            // The song ended inside this read; what the decoder shows now is
            // its state after the end, not a row that plays.
            m.ended = true;
            done += got;
            break;
        }
        row_start found{};
        if (m.new_row(first, found))
            on_row(done + (found.frame - first), found.order, found.row);
        done += got;
    }
    return done;
}

void module_renderer::seek(std::uint32_t order, std::uint32_t row, std::uint64_t frame)
{
    impl& m = *impl_;
    openmpt_module_set_position_order_row(m.module, static_cast<std::int32_t>(order), static_cast<std::int32_t>(row));
    m.frames = frame;
    m.last_order = -1;
    m.last_row = -1;
    m.lengths.fill(0);
    m.tempo_length = 0;
    m.ended = false;
}

std::vector<row_start> module_renderer::map_rows(std::span<const std::uint8_t> file, std::uint32_t rate,
                                                 std::uint64_t max_frames, const std::atomic<bool>& cancel)
{
    std::vector<row_start> rows;
    module_load_error error;
    std::unique_ptr<module_renderer> r = create(file, rate, error);
    if (!r)
        return rows;
    // Nobody hears this pass: the cheapest resampler will do.
    openmpt_module_set_render_param(r->impl_->module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    std::vector<std::int16_t> scratch(2 * 4096);
    std::uint64_t base = 0;
    while (base < max_frames && !cancel.load(std::memory_order_relaxed)) {
        const std::size_t got = r->render(scratch, [&](std::uint64_t offset, std::uint32_t order, std::uint32_t row) {
            rows.push_back({base + offset, order, row});
        });
        base += got;
        if (got < scratch.size() / 2)
            break;
    }
    return rows;
}

std::vector<row_start> module_renderer::trace_rows_exactly(std::span<const std::uint8_t> file,
                                                           std::uint32_t rate, std::uint64_t max_frames)
{
    std::vector<row_start> rows;
    module_load_error error;
    std::unique_ptr<module_renderer> r = create(file, rate, error);
    if (!r)
        return rows;
    impl& m = *r->impl_;
    std::int16_t frame[2];
    while (m.frames < max_frames && m.read(frame, 1) == 1) {
        row_start found{};
        if (m.new_row(m.frames, found))
            rows.push_back(found);
        ++m.frames;
    }
    return rows;
}

}  // namespace tarlo::platform
