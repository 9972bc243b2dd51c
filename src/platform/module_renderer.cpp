#include "platform/module_renderer.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>

namespace tarlo::platform {

struct module_renderer::impl {
    openmpt_module* module = nullptr;
    std::uint32_t rate = 44100;
    std::uint64_t frames = 0;         // rendered since the start
    std::int64_t last_order = -1;
    std::int64_t last_row = -1;
    std::uint64_t last_start = 0;
    bool last_exact = false;
    std::uint64_t predicted = 0;      // expected start of the next row; 0 = unknown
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

    // Checks for a new row after a read of `got` frames that began at `first`.
    bool new_row(std::uint64_t first, std::size_t got, row_start& found)
    {
        const std::int64_t order = openmpt_module_get_current_order(module);
        const std::int64_t row = openmpt_module_get_current_row(module);
        if (order == last_order && row == last_row)
            return false;
        const bool exact = got == 1;
        const std::uint64_t start = first;
        if (last_order >= 0 && start > last_start)
            predicted = start + (start - last_start);
        else
            predicted = 0;
        last_exact = exact;
        last_start = start;
        last_order = order;
        last_row = row;
        found = {start, static_cast<std::uint32_t>(order), static_cast<std::uint32_t>(row)};
        return true;
    }

    std::size_t next_read_length(std::size_t wanted) const
    {
        if (last_order < 0)
            return 1;  // the first row begins at frame 0
        if (predicted == 0 || frames > predicted + margin)
            return std::min<std::size_t>(wanted, coarse_frames);
        if (frames + margin >= predicted)
            return 1;
        return std::min<std::size_t>(wanted, predicted - margin - frames);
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
        row_start found{};
        if (m.new_row(first, got, found))
            on_row(done + (found.frame - first), found.order, found.row);
        done += got;
    }
    return done;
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
        if (m.new_row(m.frames, 1, found))
            rows.push_back(found);
        ++m.frames;
    }
    return rows;
}

}  // namespace tarlo::platform
