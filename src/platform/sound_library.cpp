#include "platform/sound_library.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/module_renderer.h"

namespace tarlo::platform {

namespace {

constexpr std::uint32_t library_version = 0x00060000;
// How long a volume slide takes.
constexpr double slide_seconds = 0.5;
// Frames per output buffer and per null-output render step.
constexpr int buffer_frames = 1024;

std::uint32_t wall_ms()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

struct sound_library::state {
    explicit state(sound_output requested) : requested(requested) {}

    const sound_output requested;
    sound_output actual = sound_output::null;
    bool initialised = false;
    bool output_started = false;
    std::uint32_t frequency = 44100;
    sound_error error = sound_error::ok;

    // Everything the audio side touches is guarded by `lock`, except the
    // atomics, which the main thread reads without it.
    std::mutex lock;
    std::unique_ptr<module_renderer> module;
    // The row map, found on its own thread from the module's bytes while the
    // show prepares; the first use waits for it.
    std::future<std::vector<row_start>> mapping;
    std::shared_ptr<std::atomic<bool>> mapping_cancel;
    std::vector<row_start> rows;
    bool paused = false;
    std::uint32_t module_handle = 0;
    std::uint32_t next_handle = 1;
    bool playing = false;
    sync_procedure sync = nullptr;
    std::uint32_t sync_handle = 0;
    std::uint64_t delivered = 0;  // frames handed to the output since init
    std::uint64_t latency = 0;    // frames between handing over and hearing

    // Rows rendered but not yet heard, oldest first.
    struct pending_row {
        std::uint64_t frame;
        std::uint32_t position;
    };
    std::array<pending_row, 256> pending{};
    std::size_t pending_first = 0, pending_count = 0;

    // Volume slide: the audio side ramps `gain` towards `slide_target`.
    float gain = 1.0f;
    float slide_target = 1.0f;
    float slide_step = 0.0f;
    std::atomic<bool> sliding{false};
    std::uint32_t slide_started_ms = 0;

    std::atomic<std::uint32_t> heard_position{0};
    std::atomic<std::uint64_t> clock_frames{0};  // offline clock
    std::atomic<bool> finished{false};

    SDL_AudioDeviceID device = 0;
    bool audio_subsystem = false;
    std::thread null_thread;
    std::atomic<bool> null_running{false};

    std::vector<std::int16_t> scratch;

    // Stops a row map still being found and forgets the map.
    void end_mapping()
    {
        if (mapping_cancel)
            mapping_cancel->store(true);
        if (mapping.valid())
            mapping.wait();
        mapping = {};
        rows.clear();
    }

    // Fires every pending row heard by frame `heard`. Audio side, lock held.
    void fire_heard(std::uint64_t heard)
    {
        while (pending_count > 0 && pending[pending_first].frame <= heard) {
            const pending_row row = pending[pending_first];
            pending_first = (pending_first + 1) % pending.size();
            --pending_count;
            fire(row);
        }
    }

    void fire(const pending_row& row)
    {
        heard_position.store(row.position, std::memory_order_release);
        if (actual == sound_output::offline)
            clock_frames.store(row.frame, std::memory_order_release);
        if (sync)
            sync(sync_handle, module_handle, 0);
    }

    void queue_row(std::uint64_t frame, std::uint32_t position)
    {
        if (pending_count == pending.size()) {
            // Never drop a row: hand the oldest over early instead.
            const pending_row oldest = pending[pending_first];
            pending_first = (pending_first + 1) % pending.size();
            --pending_count;
            fire(oldest);
        }
        pending[(pending_first + pending_count) % pending.size()] = {frame, position};
        ++pending_count;
    }

    // Renders `frames` frames into `out` (2 values per frame), queues the
    // rows met, applies the volume, and fires what is heard. Lock held.
    void render(std::int16_t* out, std::size_t frames)
    {
        if (paused) {
            std::fill(out, out + frames * 2, std::int16_t{0});
            return;
        }
        std::size_t done = 0;
        if (playing && module) {
            const std::uint64_t base = delivered;
            done = module->render(std::span<std::int16_t>(out, frames * 2),
                                  [&](std::uint64_t offset, std::uint32_t order, std::uint32_t row) {
                                      queue_row(base + offset, order | (row << 16));
                                      if (actual != sound_output::device)
                                          fire_heard(base + offset);
                                  });
            if (done < frames)
                finished.store(true);
        }
        std::fill(out + done * 2, out + frames * 2, std::int16_t{0});
        apply_gain(out, done);
        delivered += frames;
        fire_heard(delivered > latency ? delivered - latency : 0);
        if (actual == sound_output::offline)
            clock_frames.store(delivered, std::memory_order_release);
    }

    void apply_gain(std::int16_t* out, std::size_t frames)
    {
        bool ramping = sliding.load(std::memory_order_relaxed);
        if (!ramping && gain == 1.0f)
            return;
        for (std::size_t i = 0; i < frames; ++i) {
            if (ramping) {
                gain += slide_step;
                if ((slide_step <= 0 && gain <= slide_target) || (slide_step > 0 && gain >= slide_target)) {
                    gain = slide_target;
                    ramping = false;
                }
            }
            out[2 * i] = static_cast<std::int16_t>(std::lround(out[2 * i] * gain));
            out[2 * i + 1] = static_cast<std::int16_t>(std::lround(out[2 * i + 1] * gain));
        }
        if (!ramping)
            sliding.store(false);
    }

    static void sdl_callback(void* user, Uint8* stream, int length)
    {
        auto* self = static_cast<state*>(user);
        std::lock_guard guard(self->lock);
        self->render(reinterpret_cast<std::int16_t*>(stream),
                     static_cast<std::size_t>(length) / (2 * sizeof(std::int16_t)));
    }

    void null_loop()
    {
        std::vector<std::int16_t> buffer(buffer_frames * 2);
        const auto begin = std::chrono::steady_clock::now();
        std::uint64_t produced = 0;
        while (null_running.load()) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            const auto target = static_cast<std::uint64_t>(elapsed * frequency);
            while (produced < target && null_running.load()) {
                const std::size_t n = std::min<std::uint64_t>(buffer_frames, target - produced);
                {
                    std::lock_guard guard(lock);
                    render(buffer.data(), n);
                }
                produced += n;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool open_device()
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        audio_subsystem = true;
        // The dummy driver has no sound card behind it: the null output keeps
        // the right pace instead.
        const char* driver = SDL_GetCurrentAudioDriver();
        if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0))
            return false;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(frequency);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = buffer_frames;
        want.callback = &state::sdl_callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // Any rate the device prefers: we render at it, so the pitch is right.
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device == 0)
            return false;
        frequency = static_cast<std::uint32_t>(have.freq);
        latency = have.samples;
        return true;
    }

    void close_output()
    {
        if (null_running.exchange(false) && null_thread.joinable())
            null_thread.join();
        if (device != 0) {
            SDL_CloseAudioDevice(device);
            device = 0;
        }
        if (audio_subsystem) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            audio_subsystem = false;
        }
    }
};

sound_library::sound_library(sound_output output) : state_(std::make_unique<state>(output)) {}

sound_library::~sound_library()
{
    free();
}

std::uint32_t sound_library::get_version() { return library_version; }

bool sound_library::init(int device, std::uint32_t frequency, std::uint32_t flags)
{
    state& s = *state_;
    if (s.initialised) {
        s.error = sound_error::already;
        return false;
    }
    s.frequency = frequency ? frequency : 44100;
    s.delivered = 0;
    s.latency = 0;
    s.clock_frames = 0;
    s.actual = s.requested;
    if (s.requested == sound_output::device) {
        if (s.open_device()) {
            s.actual = sound_output::device;
        } else {
            s.close_output();
            s.actual = sound_output::null;
        }
    }
    s.initialised = true;
    s.slide_started_ms = 0;
    s.error = sound_error::ok;
    return true;
}

std::uint32_t sound_library::music_load(const char* file_name)
{
    state& s = *state_;
    if (!s.initialised) {
        s.error = sound_error::init;
        return 0;
    }
    std::FILE* file = std::fopen(file_name, "rb");
    if (!file) {
        s.error = sound_error::file_open;
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> chunk;
    bool read_failed = false;
    for (;;) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
        if (n < chunk.size()) {
            read_failed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    if (read_failed) {
        s.error = sound_error::file_open;
        return 0;
    }
    module_load_error why = module_load_error::none;
    std::unique_ptr<module_renderer> module = module_renderer::create(bytes, s.frequency, why);
    if (!module) {
        s.error = why == module_load_error::memory ? sound_error::memory : sound_error::format;
        return 0;
    }
    std::lock_guard guard(s.lock);
    s.module = std::move(module);
    s.end_mapping();
    s.mapping_cancel = std::make_shared<std::atomic<bool>>(false);
    // An hour bounds a song that never ends; a show is minutes long.
    s.mapping = std::async(std::launch::async, [file = std::move(bytes), rate = s.frequency,
                                                cancel = s.mapping_cancel] {
        return module_renderer::map_rows(file, rate, std::uint64_t(rate) * 3600, *cancel);
    });
    s.module_handle = s.next_handle++;
    s.playing = false;
    s.finished = false;
    s.pending_count = 0;
    s.heard_position = 0;
    s.error = sound_error::ok;
    return s.module_handle;
}

bool sound_library::start()
{
    state& s = *state_;
    if (!s.initialised) {
        s.error = sound_error::init;
        return false;
    }
    if (!s.output_started) {
        if (s.actual == sound_output::device) {
            SDL_PauseAudioDevice(s.device, 0);
        } else if (s.actual == sound_output::null) {
            s.null_running = true;
            s.null_thread = std::thread([&s] { s.null_loop(); });
        }
        s.output_started = true;
    }
    s.error = sound_error::ok;
    return true;
}

bool sound_library::music_play(std::uint32_t handle)
{
    state& s = *state_;
    std::lock_guard guard(s.lock);
    if (handle == 0 || handle != s.module_handle) {
        s.error = sound_error::handle;
        return false;
    }
    if (!s.output_started) {
        s.error = sound_error::start;
        return false;
    }
    s.playing = true;
    s.error = sound_error::ok;
    return true;
}

std::uint32_t sound_library::channel_set_sync(std::uint32_t handle, std::uint32_t type,
                                              std::uint32_t parameter, sync_procedure procedure)
{
    state& s = *state_;
    std::lock_guard guard(s.lock);
    if (handle == 0 || handle != s.module_handle) {
        s.error = sound_error::handle;
        return 0;
    }
    // Only the row sync on every row exists here.
    if (type != 0 || parameter != 0xFFFFFFFF || procedure == nullptr) {
        s.error = sound_error::no_channel;
        return 0;
    }
    s.sync = procedure;
    s.sync_handle = 1;
    s.error = sound_error::ok;
    return s.sync_handle;
}

std::uint32_t sound_library::channel_get_position(std::uint32_t handle)
{
    state& s = *state_;
    if (handle == 0 || handle != s.module_handle)
        return 0xFFFFFFFF;
    return s.heard_position.load(std::memory_order_acquire);
}

bool sound_library::slide_volume(int music, int sample, int stream)
{
    state& s = *state_;
    if (!s.initialised) {
        s.error = sound_error::init;
        return false;
    }
    std::lock_guard guard(s.lock);
    if (music < 0) {
        s.error = sound_error::ok;
        return true;
    }
    s.slide_target = static_cast<float>(std::clamp(music, 0, 100)) / 100.0f;
    const double frames = slide_seconds * s.frequency;
    s.slide_step = static_cast<float>((s.slide_target - s.gain) / frames);
    s.slide_started_ms = wall_ms();
    // Nothing consumes audio unless the output runs and something plays, and
    // offline nobody renders while the caller waits: finish at once then.
    if (s.actual == sound_output::offline || !s.output_started || !s.playing || s.slide_step == 0.0f) {
        s.gain = s.slide_target;
        s.sliding = false;
    } else {
        s.sliding = true;
    }
    s.error = sound_error::ok;
    return true;
}

bool sound_library::is_sliding()
{
    state& s = *state_;
    if (!s.sliding.load())
        return false;
    // A stalled device must not hold the program forever.
    const std::uint32_t limit = static_cast<std::uint32_t>(slide_seconds * 4000) + 1000;
    if (wall_ms() - s.slide_started_ms > limit) {
        std::lock_guard guard(s.lock);
        s.gain = s.slide_target;
        s.sliding = false;
    }
    return s.sliding.load();
}

bool sound_library::channel_stop(std::uint32_t handle)
{
    state& s = *state_;
    std::lock_guard guard(s.lock);
    if (handle == 0 || handle != s.module_handle) {
        s.error = sound_error::handle;
        return false;
    }
    s.playing = false;
    s.pending_count = 0;
    s.error = sound_error::ok;
    return true;
}

bool sound_library::stop()
{
    state& s = *state_;
    if (!s.initialised) {
        s.error = sound_error::init;
        return false;
    }
    if (s.output_started) {
        if (s.actual == sound_output::device)
            SDL_PauseAudioDevice(s.device, 1);
        else if (s.actual == sound_output::null && s.null_running.exchange(false))
            s.null_thread.join();
        s.output_started = false;
    }
    s.error = sound_error::ok;
    return true;
}

void sound_library::free()
{
    state& s = *state_;
    if (!s.initialised)
        return;
    s.close_output();
    s.output_started = false;
    std::lock_guard guard(s.lock);
    s.module.reset();
    s.end_mapping();
    s.paused = false;
    s.module_handle = 0;
    s.playing = false;
    s.sync = nullptr;
    s.pending_count = 0;
    s.initialised = false;
}

int sound_library::error_code() { return static_cast<int>(state_->error); }

std::uint32_t sound_library::time_ms()
{
    state& s = *state_;
    if (s.actual == sound_output::offline && s.initialised)
        return static_cast<std::uint32_t>(s.clock_frames.load(std::memory_order_acquire) * 1000 / s.frequency);
    return wall_ms();
}

sound_output sound_library::output() const { return state_->actual; }
std::uint32_t sound_library::rate() const { return state_->frequency; }
bool sound_library::finished() const { return state_->finished.load(); }

void sound_library::advance(std::size_t frames, std::span<std::int16_t> out)
{
    state& s = *state_;
    if (s.actual != sound_output::offline || !s.initialised)
        return;
    std::int16_t* target = out.data();
    if (out.size() < frames * 2) {
        s.scratch.resize(frames * 2);
        target = s.scratch.data();
    }
    std::lock_guard guard(s.lock);
    s.render(target, frames);
}

const std::vector<row_start>& sound_library::row_map()
{
    state& s = *state_;
    if (s.mapping.valid())
        s.rows = s.mapping.get();
    return s.rows;
}

bool sound_library::seek(std::size_t index)
{
    state& s = *state_;
    const std::vector<row_start>& rows = row_map();
    if (index >= rows.size())
        return false;
    const row_start& r = rows[index];
    std::lock_guard guard(s.lock);
    if (!s.module)
        return false;
    s.module->seek(r.order, r.row, r.frame);
    s.pending_count = 0;
    s.finished = false;
    if (s.actual == sound_output::offline) {
        s.delivered = r.frame;
        s.clock_frames.store(r.frame, std::memory_order_release);
    }
    return true;
}

void sound_library::pause(bool paused)
{
    state& s = *state_;
    std::lock_guard guard(s.lock);
    s.paused = paused;
}

}  // namespace tarlo::platform
