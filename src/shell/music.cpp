/*
 * Wraps one sound library and derives the show clock from it. Running, the clock is the library's
 * time less `clock_base`; paused, it is the frozen `paused_clock`. Pausing, resuming and seeking
 * rewrite these values so that the clock continues from the intended time. Row events arrive on
 * the library's sound thread, which is why the clock state and the callback are atomics. The calls
 * go in the order `music_init`, `music_load`, `music_start`, with `music_set_sync` after the load
 * because it uses the module's handle, and `music_free` last.
 */
#include "shell/music.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/module_renderer.h"
#include "platform/sound_library.h"
#include "core/fatal.h"
#include "core/timeline.h"

namespace tarlo {

namespace {

// Not owning: it points to the caller's library or to the one held by `own_library`.
platform::sound_library* library = nullptr;
std::unique_ptr<platform::sound_library> own_library;
std::uint32_t music_handle = 0;
std::atomic<std::uint32_t> clock_base{0};
std::atomic<bool> paused{false};
// Meaningful only while `paused` is true.
std::atomic<std::uint32_t> paused_clock{0};
std::atomic<void (*)(music_position, std::uint32_t)> sync_target{nullptr};
bool verbose = false;

// Verbose: the first row of each order as heard, kept by the sound thread
// and printed by music_free (no output on the sound thread).
struct heard_order {
    std::uint32_t position;
    std::uint32_t time_ms;
};
// The sound thread fills this without locks or allocation; once 256 entries are stored, later ones
// are dropped.
std::array<heard_order, 256> heard_orders{};
std::atomic<std::size_t> heard_order_count{0};

void sync_trampoline(std::uint32_t, std::uint32_t, std::uint32_t)
{
    if (verbose) {
        const std::uint32_t position = library->channel_get_position(music_handle);
        const std::size_t n = heard_order_count.load(std::memory_order_relaxed);
        // The row sits in the high 16 bits, so only row 0 passes: 0x00000005 is the start of order
        // 5, 0x00010005 its row 1. An order entered at a later row is not listed.
        if ((position >> 16) == 0 && n < heard_orders.size()) {
            heard_orders[n] = {position, clock_ms()};
            // Stored after the entry is filled; the release pairs with the acquire in
            // `music_free`, which thus reads complete entries.
            heard_order_count.store(n + 1, std::memory_order_release);
        }
    }
    if (auto target = sync_target.load(std::memory_order_acquire)) {
        const music_position position = current_music_position();
        target(position, clock_ms());
    }
}

// Makes a library on the default device at first use if none was chosen, so `music_use_library`
// has to come before anything that lands here.
platform::sound_library& sound()
{
    if (!library) {
        own_library = std::make_unique<platform::sound_library>(platform::sound_output::device);
        library = own_library.get();
    }
    return *library;
}

// The timeline's view of the music: the row map with positions as the
// show counts them.
class show_music final : public timeline_music {
public:
    std::size_t row_count() override { return music_rows().size(); }
    music_row row(std::size_t index) override
    {
        const platform::row_start& r = music_rows()[index];
        // Packs order and row the way the library reports positions, so one conversion serves
        // both: order 2, row 5 becomes 0x00050002 and then 2 x 256 + 5 = 517.
        return {r.frame, music_position_from_library(r.order | r.row << 16)};
    }
    std::uint32_t rate() override { return music_rate(); }
    void seek(std::size_t index) override { music_seek(index); }
    void hold(bool held) override { music_hold(held); }
    bool paused() override { return music_paused(); }
};

// Static, because the timeline is handed its address in `music_init`.
show_music the_show_music;

}  // namespace

void music_use_library(platform::sound_library* l)
{
    library = l;
}

platform::sound_library* music_library() { return library; }

void music_init()
{
    platform::sound_library& s = sound();
    if (s.get_version() != 0x00060000)
        fatal("BASS version 0.6 was not loaded!\n");
    if (!s.init(-1, 44100, 0))
        fatal("Can't initialize sound device!");
    paused = false;
    // Taken after the device is set up, so the show clock starts near 0 and does not count the
    // set-up time.
    clock_base = s.time_ms();
    timeline_use_music(&the_show_music);
}

void music_load(const char* file_name)
{
    platform::sound_library& s = sound();
    music_handle = s.music_load(file_name);
    if (music_handle == 0)
        fatal("%s (code %i)", "Error loading module file!", s.error_code());
}

void music_start()
{
    platform::sound_library& s = sound();
    if (!s.start())
        fatal("%s (code %i)", "Error starting music output!", s.error_code());
    if (!s.music_play(music_handle))
        fatal("%s (code %i)", "Error playing module!", s.error_code());
    if (verbose) {
        using namespace std::chrono;
        // Current monotonic time less the show clock: at 1000.250 s with the clock at 250 ms, the
        // origin is 1000.000 s.
        const double origin =
            duration<double>(steady_clock::now().time_since_epoch()).count() - clock_ms() * 0.001;
        if (s.output() == platform::sound_output::device)
            std::fprintf(stderr, "sound: %s, %u Hz, device buffer %u frames, latency %.1f ms\n", s.driver(),
                         s.rate(), s.device_frames(), s.device_latency_frames() * 1000.0 / s.rate());
        else
            std::fprintf(stderr, "sound: no device, %u Hz\n", s.rate());
        // Where clock_ms() 0 lies on the monotonic clock, to place the show's
        // times against other programs' (see scripts/live-sound.sh).
        std::fprintf(stderr, "sound: clock origin %.6f s\n", origin);
    }
}

bool music_set_sync(void (*callback)(music_position, std::uint32_t))
{
    // Stored before the library is told, so the first row event already finds its target.
    sync_target.store(callback, std::memory_order_release);
    return sound().channel_set_sync(music_handle, 0, 0xFFFFFFFF, &sync_trampoline) != 0;
}

music_position current_music_position()
{
    return music_position_from_library(sound().channel_get_position(music_handle));
}

void music_fade_stop()
{
    platform::sound_library& s = sound();
    // Paused, nothing is heard and nothing would move the fade on.
    if (!paused.load()) {
        s.slide_volume(0, 1, 1);
        // Blocks the caller until the slide is over; stopping the channel earlier would cut the
        // fade short.
        while (s.is_sliding())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s.channel_stop(music_handle);
    s.stop();
}

bool music_ended() { return sound().finished(); }

std::uint32_t music_underruns() { return sound().underruns(); }

void music_set_verbose(bool v) { verbose = v; }

void music_free()
{
    // Printed before the release below, since the underrun figures come from the library.
    if (verbose) {
        platform::sound_library& s = sound();
        const std::size_t n = heard_order_count.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < n; ++i)
            std::fprintf(stderr, "sound: order %u heard at %.3f s\n", heard_orders[i].position & 0xFFFF,
                         heard_orders[i].time_ms * 0.001);
        if (s.underruns() > 0)
            std::fprintf(stderr, "sound: %u underruns, the first after %.3f s of output\n", s.underruns(),
                         s.first_underrun_seconds());
        else
            std::fprintf(stderr, "sound: 0 underruns\n");
    }
    sound().free();
    music_handle = 0;
}

std::uint32_t clock_ms()
{
    // The acquire pairs with the release in `music_pause`: a thread that sees the flag set also
    // sees the frozen time stored before it.
    if (paused.load(std::memory_order_acquire))
        return paused_clock.load(std::memory_order_relaxed);
    return sound().time_ms() - clock_base.load(std::memory_order_relaxed);
}

std::span<const platform::row_start> music_rows() { return sound().row_map(); }

std::uint32_t music_rate() { return sound().rate(); }

bool music_seek(std::size_t index)
{
    platform::sound_library& s = sound();
    if (!s.seek(index))
        return false;
    const auto target = static_cast<std::uint32_t>(s.row_map()[index].frame * 1000 / s.rate());
    // The clock moves only after a successful seek. Paused, the frozen time is replaced; running,
    // the base is chosen so the clock reads the target: library time 60000 and target 5000 give
    // base 55000.
    if (paused.load())
        paused_clock.store(target);
    else
        clock_base.store(s.time_ms() - target);
    return true;
}

void music_pause(bool pause)
{
    // A resume while already running must not go on: it would rebase the clock on an old
    // `paused_clock` and make it jump.
    if (pause == paused.load())
        return;
    platform::sound_library& s = sound();
    if (pause) {
        // The time is frozen before the flag is set, because `clock_ms` returns `paused_clock` as
        // soon as it sees the flag.
        paused_clock.store(clock_ms());
        paused.store(true, std::memory_order_release);
    } else {
        // Takes the pause out of the clock: paused at 12000 and resumed at library time 20000, the
        // base becomes 8000 and the clock goes on from 12000. The flag is cleared afterwards, so
        // no reader uses the old base.
        clock_base.store(s.time_ms() - paused_clock.load());
        paused.store(false, std::memory_order_release);
    }
    s.pause(pause);
}

bool music_paused() { return paused.load(); }

void music_skip(std::uint64_t frames)
{
    platform::sound_library& s = sound();
    while (frames > 0) {
        // Advances in blocks of at most 4096 frames: 10000 becomes 4096, 4096 and 1808. The
        // minimum is taken in 64 bits, before narrowing to `size_t`.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, 4096));
        s.advance(n);
        frames -= n;
    }
}

void music_hold(bool held) { sound().pause(held); }

}  // namespace tarlo
