#include "platform/sound_library.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <string>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "platform/module_renderer.h"
#include "platform/sample_ring.h"

namespace tarlo::platform {

namespace {

constexpr std::uint32_t library_version = 0x00060000;
// How long a volume slide takes.
constexpr double slide_seconds = 0.5;
// Frames per null-output render step.
constexpr int buffer_frames = 1024;
// Most frames the render thread decodes under the lock at once.
constexpr std::size_t render_step_frames = 1024;
// How often the render thread looks for rows heard and room in the ring.
constexpr auto render_poll = std::chrono::milliseconds(2);
// Device callbacks whose timing decides where the heard position lies.
constexpr std::size_t timing_window = 64;

// A browser build without thread support cannot start a thread (a try
// aborts the page, or hangs where exceptions are on): there the row map is
// found on first use, on the caller's thread, and only the offline output,
// which runs no thread, opens.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool threads_available = false;
#else
constexpr bool threads_available = true;
#endif

std::int64_t wall_ns()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint32_t wall_ms()
{
    return static_cast<std::uint32_t>(wall_ns() / 1000000);
}

std::uint32_t environment_number(const char* name, std::uint32_t fallback, std::uint32_t low, std::uint32_t high)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value < low || value > high)
        return fallback;
    return static_cast<std::uint32_t>(value);
}

// Asks real-time scheduling for the calling thread, else a higher priority;
// either needs the right to it (root, RLIMIT_RTPRIO or RLIMIT_NICE). Without
// it nothing changes.
void raise_thread_priority()
{
    sched_param param{};
    param.sched_priority = std::min(10, sched_get_priority_max(SCHED_RR));
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -11);
}

bool is_server_driver(const char* driver)
{
    return driver && (std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pipewire") == 0);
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
    // show prepares (without threads: by the first use); the first use waits
    // for it.
    std::future<std::vector<row_start>> mapping;
    std::shared_ptr<std::atomic<bool>> mapping_cancel;
    std::vector<row_start> rows;
    bool paused = false;
    std::uint32_t module_handle = 0;
    std::uint32_t next_handle = 1;
    bool playing = false;
    sync_procedure sync = nullptr;
    std::uint32_t sync_handle = 0;
    std::uint64_t rendered = 0;   // frames rendered since init
    bool rendered_end = false;    // the module's end has been rendered,
    std::uint64_t end_frame = 0;  // at this frame

    // Rows rendered but not yet heard, oldest first.
    struct pending_row {
        std::uint64_t frame;
        std::uint32_t position;
    };
    std::array<pending_row, 256> pending{};
    std::size_t pending_first = 0, pending_count = 0;

    // Volume slide: whoever hands frames to the output (the device callback,
    // else the renderer) ramps `gain` towards `slide_target`. A slide is
    // asked by bumping `slide_asked` after setting target and step, and is
    // over when the ramp has stored the same number in `slide_done`, so a
    // ramp ending never cancels a newer slide.
    std::atomic<float> gain{1.0f};
    std::atomic<float> slide_target{1.0f};
    std::atomic<float> slide_step{0.0f};
    std::atomic<std::uint32_t> slide_asked{0};
    std::atomic<std::uint32_t> slide_done{0};
    std::uint32_t slide_started_ms = 0;

    std::atomic<std::uint32_t> heard_position{0};
    std::atomic<std::uint64_t> clock_frames{0};  // offline clock
    std::atomic<bool> finished{false};

    SDL_AudioDeviceID device = 0;
    bool audio_subsystem = false;
    std::thread null_thread;
    std::atomic<bool> null_running{false};

    // Device output: the render thread fills `ring`, the callback empties it.
    sound_buffering buffering = buffering_from_environment();
    const char* driver_name = "";
    std::uint32_t device_frames = 0;
    // Frames from the end of a callback's buffer until heard, at most.
    std::uint64_t latency = 0;
    sample_ring ring;
    std::thread render_thread;
    std::atomic<bool> render_running{false};
    // Paused: the callback hands out silence and leaves the ring as it is,
    // so what was rendered is heard after the pause, none of it lost.
    std::atomic<bool> output_paused{false};
    // The ring's write count at the last seek's discard: until the callback
    // has taken frames past it the ring is refilling, which is no underrun.
    std::atomic<std::uint64_t> refill_from{0};
    std::atomic<bool> playing_now{false};  // `playing` for the callback
    std::atomic<std::uint32_t> underrun_count{0};
    std::atomic<std::uint64_t> first_underrun{0};  // frames handed out before it
    // Callback side: the last callbacks' estimates of the time at which frame
    // 0 was heard. A late callback only makes its estimate later, so the
    // earliest of the window is the best.
    std::array<std::int64_t, timing_window> origins{};
    std::size_t origin_count = 0;
    bool callback_priority_raised = false;
    std::atomic<std::int64_t> heard_origin_ns{std::numeric_limits<std::int64_t>::max()};

    std::vector<std::int16_t> scratch;

    // Stops a row map still being found and forgets the map.
    void end_mapping()
    {
        if (mapping_cancel)
            mapping_cancel->store(true);
        // A deferred search not yet begun is dropped, never run.
        if (threads_available && mapping.valid())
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

    // Fires the rows heard by `heard` and notes the end once it is heard.
    // Lock held.
    void hear(std::uint64_t heard)
    {
        fire_heard(heard);
        if (rendered_end && heard >= end_frame)
            finished.store(true);
    }

    // Renders `frames` frames into `out` (2 values per frame) and queues the
    // rows met. Without latency (null, offline) it also applies the volume
    // and fires the rows at once, each at its own frame. Lock held.
    void render(std::int16_t* out, std::size_t frames)
    {
        if (paused) {
            std::fill(out, out + frames * 2, std::int16_t{0});
            return;
        }
        std::size_t done = 0;
        if (playing && module && !rendered_end) {
            const std::uint64_t base = rendered;
            done = module->render(std::span<std::int16_t>(out, frames * 2),
                                  [&](std::uint64_t offset, std::uint32_t order, std::uint32_t row) {
                                      queue_row(base + offset, order | (row << 16));
                                      if (actual != sound_output::device)
                                          fire_heard(base + offset);
                                  });
            if (done < frames) {
                rendered_end = true;
                end_frame = base + done;
            }
        }
        std::fill(out + done * 2, out + frames * 2, std::int16_t{0});
        rendered += frames;
        if (actual != sound_output::device) {
            apply_gain(out, frames);
            hear(rendered);
        }
        if (actual == sound_output::offline)
            clock_frames.store(rendered, std::memory_order_release);
    }

    bool sliding() const
    {
        return slide_asked.load(std::memory_order_acquire) != slide_done.load(std::memory_order_acquire);
    }

    // The ramp runs over every frame handed out, silence included, so that a
    // slide ends in its time whether music plays or not.
    void apply_gain(std::int16_t* out, std::size_t frames)
    {
        const std::uint32_t asked = slide_asked.load(std::memory_order_acquire);
        bool ramping = asked != slide_done.load(std::memory_order_relaxed);
        float g = gain.load(std::memory_order_relaxed);
        if (!ramping && g == 1.0f)
            return;
        const float target = slide_target.load(std::memory_order_relaxed);
        const float step = slide_step.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < frames; ++i) {
            if (ramping) {
                g += step;
                if ((step <= 0 && g <= target) || (step > 0 && g >= target)) {
                    g = target;
                    ramping = false;
                }
            }
            out[2 * i] = static_cast<std::int16_t>(std::lround(out[2 * i] * g));
            out[2 * i + 1] = static_cast<std::int16_t>(std::lround(out[2 * i + 1] * g));
        }
        gain.store(g, std::memory_order_relaxed);
        if (!ramping)
            slide_done.store(asked, std::memory_order_release);
    }

    // The device callback: copies from the ring, applies the volume, and
    // notes when its buffer will have been heard. Never locks or allocates.
    static void sdl_callback(void* user, Uint8* stream, int length)
    {
        auto* self = static_cast<state*>(user);
        if (!self->callback_priority_raised) {
            // SDL's own request for its audio thread goes through a desktop
            // service that may be absent.
            raise_thread_priority();
            self->callback_priority_raised = true;
        }
        auto* out = reinterpret_cast<std::int16_t*>(stream);
        const std::size_t frames = static_cast<std::size_t>(length) / (2 * sizeof(std::int16_t));
        const bool paused = self->output_paused.load(std::memory_order_acquire);
        const std::size_t got = paused ? 0 : self->ring.pop(std::span<std::int16_t>(out, frames * 2));
        if (got < frames) {
            std::fill(out + got * 2, out + frames * 2, std::int16_t{0});
            if (!paused && self->playing_now.load(std::memory_order_relaxed) &&
                self->ring.taken() > self->refill_from.load(std::memory_order_relaxed) &&
                self->underrun_count.fetch_add(1, std::memory_order_relaxed) == 0)
                self->first_underrun.store(self->ring.taken(), std::memory_order_relaxed);
        }
        self->apply_gain(out, frames);
        if (got < frames)
            self->delay_heard(frames - got);
        self->note_callback_time(wall_ns(), self->ring.taken());
    }

    // Silence handed out in place of missing frames is heard before them:
    // everything not yet heard comes that much later.
    void delay_heard(std::size_t silent_frames)
    {
        const auto shift = static_cast<std::int64_t>(static_cast<double>(silent_frames) * 1e9 / frequency);
        const std::size_t n = std::min(origin_count, timing_window);
        for (std::size_t i = 0; i < n; ++i)
            origins[i] += shift;
    }

    // `taken` frames have been handed to the device by time `now`; the last
    // of them is heard `latency` frames later.
    void note_callback_time(std::int64_t now, std::uint64_t taken)
    {
        const double heard_by_now = static_cast<double>(taken) - static_cast<double>(latency);
        origins[origin_count % timing_window] =
            now - static_cast<std::int64_t>(heard_by_now * 1e9 / static_cast<double>(frequency));
        ++origin_count;
        const std::size_t n = std::min(origin_count, timing_window);
        heard_origin_ns.store(*std::min_element(origins.begin(), origins.begin() + std::ptrdiff_t(n)),
                              std::memory_order_release);
    }

    // The frame beginning to be heard now on the device; nothing before the
    // first frame is heard.
    std::optional<std::uint64_t> heard_now() const
    {
        const std::int64_t origin = heard_origin_ns.load(std::memory_order_acquire);
        const std::int64_t now = wall_ns();
        if (now < origin)
            return std::nullopt;
        const auto heard = static_cast<std::uint64_t>(static_cast<double>(now - origin) * frequency / 1e9);
        return std::min<std::uint64_t>(heard, ring.taken());
    }

    // Keeps the ring full ahead of the callback and fires the rows as they
    // are heard.
    void render_loop()
    {
        while (render_running.load()) {
            bool rendered_some = false;
            {
                std::lock_guard guard(lock);
                const std::size_t n = std::min(ring.free_frames(), render_step_frames);
                if (n > 0) {
                    render(scratch.data(), n);
                    ring.push(std::span<const std::int16_t>(scratch.data(), n * 2));
                    rendered_some = n == render_step_frames;
                }
                if (const std::optional<std::uint64_t> heard = heard_now())
                    hear(*heard);
            }
            if (!rendered_some)
                std::this_thread::sleep_for(render_poll);
        }
    }

    // Drops what is rendered and not yet handed to the device, with its rows
    // (a seek). Lock held.
    void discard_queued()
    {
        refill_from.store(ring.written(), std::memory_order_relaxed);
        ring.discard();
        pending_count = 0;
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

    // The dummy and disk drivers have no sound card behind them: the null
    // output keeps the right pace instead.
    static bool plays_sound(const char* driver)
    {
        return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
    }

    bool open_on_current_driver(std::uint32_t server_ms)
    {
        const char* driver = SDL_GetCurrentAudioDriver();
        if (!plays_sound(driver))
            return false;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(frequency);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(buffering.device_frames);
        want.callback = &state::sdl_callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // Any rate the device prefers: we render at it, so the pitch is right.
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device == 0)
            return false;
        frequency = static_cast<std::uint32_t>(have.freq);
        driver_name = driver;
        device_frames = have.samples;
        // SDL does not say how much the device holds. A sound server keeps
        // the latency asked of it (its sink's share included) right after a
        // write, a plain device driver two buffers (the one playing and the
        // one filled). A callback is never early, only late, so with this as
        // the most the device holds the earliest callbacks place what is
        // heard.
        latency = is_server_driver(driver) ? std::uint64_t{server_ms} * frequency / 1000
                                           : std::uint64_t{2} * have.samples;
        return true;
    }

    bool open_device()
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "tarlo");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "show music");
        // SDL's audio thread asks for time-critical priority; where the system
        // grants real-time scheduling (rtkit, or the right to it), a busy
        // machine then cannot make it miss the server's deadline.
        SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
        // The server's buffer is asked through libpulse's own variable (which
        // PipeWire's PulseAudio service honours too); a user's value wins.
        std::uint32_t server_ms = buffering.server_ms;
        if (const char* asked = std::getenv("PULSE_LATENCY_MSEC"); asked && *asked)
            server_ms = environment_number("PULSE_LATENCY_MSEC", server_ms, 1, 10000);
        else
            setenv("PULSE_LATENCY_MSEC", std::to_string(server_ms).c_str(), 0);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        audio_subsystem = true;
        if (open_on_current_driver(server_ms))
            return true;
        // The first driver that starts need not be one that opens a device
        // (a server library without its server): try the others in turn,
        // unless the user named one.
        if (std::getenv("SDL_AUDIODRIVER"))
            return false;
        const std::string first = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
        for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
            const char* name = SDL_GetAudioDriver(i);
            if (!plays_sound(name) || first == name)
                continue;
            SDL_AudioQuit();
            if (SDL_AudioInit(name) == 0 && open_on_current_driver(server_ms))
                return true;
        }
        return false;
    }

    void start_render_thread()
    {
        scratch.resize(render_step_frames * 2);
        render_running = true;
        render_thread = std::thread([this] { render_loop(); });
        // The device starts on a ring that holds something.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (ring.queued() < std::min<std::size_t>(ring.capacity(), 2 * buffering.device_frames) &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void stop_render_thread()
    {
        if (render_running.exchange(false) && render_thread.joinable())
            render_thread.join();
    }

    void close_output()
    {
        if (null_running.exchange(false) && null_thread.joinable())
            null_thread.join();
        if (device != 0) {
            SDL_CloseAudioDevice(device);
            device = 0;
        }
        stop_render_thread();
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
    if (!threads_available && s.requested != sound_output::offline) {
        // Both the device's renderer and the null output run on threads.
        s.error = sound_error::driver;
        return false;
    }
    s.frequency = frequency ? frequency : 44100;
    s.rendered = 0;
    s.rendered_end = false;
    s.latency = 0;
    s.driver_name = "";
    s.device_frames = 0;
    s.underrun_count = 0;
    s.refill_from = 0;
    s.first_underrun = 0;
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
    s.mapping = std::async(threads_available ? std::launch::async : std::launch::deferred,
                           [file = std::move(bytes), rate = s.frequency, cancel = s.mapping_cancel] {
                               return module_renderer::map_rows(file, rate, std::uint64_t(rate) * 3600, *cancel);
                           });
    s.module_handle = s.next_handle++;
    s.playing = false;
    s.playing_now = false;
    s.rendered_end = false;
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
            s.ring.resize(std::max<std::size_t>(std::size_t{s.buffering.ahead_ms} * s.frequency / 1000,
                                                render_step_frames));
            s.origin_count = 0;
            s.heard_origin_ns = std::numeric_limits<std::int64_t>::max();
            s.start_render_thread();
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
    s.playing_now = true;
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
    const float target = static_cast<float>(std::clamp(music, 0, 100)) / 100.0f;
    const double frames = slide_seconds * s.frequency;
    const float step = static_cast<float>((target - s.gain.load()) / frames);
    s.slide_started_ms = wall_ms();
    s.slide_target.store(target);
    s.slide_step.store(step);
    const std::uint32_t asked = s.slide_asked.load() + 1;
    // Offline nobody renders while the caller waits, and a channel stopped
    // or played to its end has nothing left to fade: finish at once then.
    if (s.actual == sound_output::offline || !s.output_started || !s.playing || s.finished.load() ||
        step == 0.0f) {
        s.gain.store(target);
        s.slide_done.store(asked);
    }
    s.slide_asked.store(asked, std::memory_order_release);
    s.error = sound_error::ok;
    return true;
}

bool sound_library::is_sliding()
{
    state& s = *state_;
    if (!s.sliding())
        return false;
    // A stalled device must not hold the program forever.
    const std::uint32_t limit = static_cast<std::uint32_t>(slide_seconds * 4000) + 1000;
    if (wall_ms() - s.slide_started_ms > limit) {
        s.gain.store(s.slide_target.load());
        s.slide_done.store(s.slide_asked.load(), std::memory_order_release);
    }
    return s.sliding();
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
    s.playing_now = false;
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
        if (s.actual == sound_output::device) {
            SDL_PauseAudioDevice(s.device, 1);
            s.stop_render_thread();
        } else if (s.actual == sound_output::null && s.null_running.exchange(false))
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
    s.playing_now = false;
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

sound_buffering buffering_from_environment()
{
    sound_buffering b;
    b.ahead_ms = environment_number("TARLO_SOUND_AHEAD_MS", b.ahead_ms, 10, 2000);
    b.server_ms = environment_number("TARLO_SOUND_SERVER_MS", b.server_ms, 1, 2000);
    const std::uint32_t frames = environment_number("TARLO_SOUND_FRAMES", b.device_frames, 64, 8192);
    if ((frames & (frames - 1)) == 0)
        b.device_frames = frames;
    return b;
}

void sound_library::set_buffering(const sound_buffering& buffering) { state_->buffering = buffering; }

sound_output sound_library::output() const { return state_->actual; }
const char* sound_library::driver() const { return state_->driver_name; }
std::uint32_t sound_library::device_frames() const { return state_->device_frames; }
std::uint32_t sound_library::device_latency_frames() const
{
    return static_cast<std::uint32_t>(state_->latency);
}
std::uint32_t sound_library::underruns() const { return state_->underrun_count.load(); }
double sound_library::first_underrun_seconds() const
{
    return static_cast<double>(state_->first_underrun.load()) / state_->frequency;
}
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
    s.rendered_end = false;
    s.finished = false;
    if (s.actual == sound_output::device) {
        // The ring's frame count goes on across the seek: its rows and the
        // heard position stay in one numbering.
        s.discard_queued();
    } else {
        s.pending_count = 0;
        if (s.actual == sound_output::offline) {
            s.rendered = r.frame;
            s.clock_frames.store(r.frame, std::memory_order_release);
        }
    }
    return true;
}

void sound_library::pause(bool paused)
{
    state& s = *state_;
    if (s.actual == sound_output::device) {
        s.output_paused.store(paused, std::memory_order_release);
        return;
    }
    std::lock_guard guard(s.lock);
    s.paused = paused;
}

}  // namespace tarlo::platform
