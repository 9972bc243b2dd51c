// Our sound library: module playback with row events, over libopenmpt for
// decoding and SDL2 audio for output.
//
// Calls and their meaning:
//   get_version            0x00060000
//   init(device, freq)     opens output: SDL audio on the default device
//                          (rendering at whatever rate the device grants;
//                          each of SDL's drivers is tried before giving up),
//                          or, when no device opens, a null output thread
//                          that consumes audio at real-time pace. The offline
//                          form opens nothing: the caller drives `advance`.
//   music_load(name)       loads a module file from the working directory;
//                          returns a handle, 0 on failure (see error_code)
//   start / music_play     output running / module playing
//   channel_set_sync       type 0, parameter 0xFFFFFFFF: the procedure runs on
//                          the audio thread each time playback reaches a new
//                          row (every row of every order, jumps included)
//   channel_get_position   order in the low 16 bits, row in the high 16 bits
//   slide_volume / is_sliding   fades the music to a target volume
//   channel_stop, stop, free, error_code
//
// On a device the module is rendered ahead on a thread of its own into a
// ring (`sound_buffering::ahead_ms`), so that the device callback only
// copies and applies the volume: no decoding, allocation or lock there. A
// callback that finds the ring short plays silence and counts an underrun.
//
// Position and row events follow what is heard: a row fires when the frame
// it begins at has passed the ring, the device buffer and the server's
// latency, reckoned from the times of the device callbacks. The null output
// and the offline form have no latency: the offline form fires each row
// event at the sample where the row begins, and its clock follows the
// rendered samples.
//
// Threads: configuration calls come from one thread (the main thread); the
// sync procedure runs on the render thread (device), the null output's
// thread, or offline inside `advance` on the caller's thread.
// channel_get_position, time_ms, finished and underruns may be called from
// any of them. A build that cannot start threads (the browser's, without
// thread support) opens only the offline form (init fails otherwise, with
// `driver`) and finds the row map on its first use.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/module_renderer.h"

namespace tarlo::platform {

enum class sound_error : int {
    ok = 0,
    memory = 1,       // out of memory
    file_open = 2,    // the file could not be opened or read
    driver = 3,       // no output could be opened at all
    handle = 5,       // not a handle this library gave out
    format = 6,       // the file is not a module this library plays
    init = 8,         // init has not been called
    start = 9,        // start has not been called
    already = 14,     // init called twice
    no_channel = 18,  // no free sync or music slot
    unknown = -1,
};

enum class sound_output {
    device,   // SDL audio, falling back to the null output
    null,     // the null output thread only
    offline,  // nothing runs by itself; `advance` renders
};

// How far ahead of the device the module is rendered, and the buffers asked
// of the device and the sound server. Read by `init`.
struct sound_buffering {
    std::uint32_t ahead_ms = 100;       // the render-ahead ring
    std::uint32_t device_frames = 512;  // SDL's buffer (a power of two)
    std::uint32_t server_ms = 80;       // the PulseAudio/PipeWire latency asked,
                                        // unless PULSE_LATENCY_MSEC says otherwise
};

// The defaults, changed by TARLO_SOUND_AHEAD_MS, TARLO_SOUND_FRAMES and
// TARLO_SOUND_SERVER_MS where they hold sensible numbers.
sound_buffering buffering_from_environment();

// Sync procedure: sync handle, channel, data (unused, 0).
using sync_procedure = void (*)(std::uint32_t sync, std::uint32_t channel, std::uint32_t data);

class sound_library {
public:
    explicit sound_library(sound_output output = sound_output::device);
    virtual ~sound_library();
    sound_library(const sound_library&) = delete;
    sound_library& operator=(const sound_library&) = delete;

    virtual std::uint32_t get_version();
    virtual bool init(int device, std::uint32_t frequency, std::uint32_t flags);
    virtual std::uint32_t music_load(const char* file_name);
    virtual bool start();
    virtual bool music_play(std::uint32_t handle);
    virtual std::uint32_t channel_set_sync(std::uint32_t handle, std::uint32_t type,
                                           std::uint32_t parameter, sync_procedure procedure);
    virtual std::uint32_t channel_get_position(std::uint32_t handle);
    // Slides the music volume to `music` percent (0 to 100) over a short
    // time; `sample` and `stream` volumes are accepted and ignored (this
    // library plays no samples or streams).
    virtual bool slide_volume(int music, int sample, int stream);
    virtual bool is_sliding();
    virtual bool channel_stop(std::uint32_t handle);
    virtual bool stop();
    virtual void free();
    virtual int error_code();

    // Milliseconds on this library's clock: monotonic wall time, or offline
    // the rendered samples. Wraps at 2^32.
    virtual std::uint32_t time_ms();

    // Before init: the buffers the device output uses.
    void set_buffering(const sound_buffering& buffering);

    // What actually runs after init (device falls back to null).
    sound_output output() const;
    // After init on a device: SDL's driver, its buffer in frames and the
    // latency from handing a frame to the device until it is heard, as
    // reckoned from the buffers asked for. Empty and 0 otherwise.
    const char* driver() const;
    std::uint32_t device_frames() const;
    std::uint32_t device_latency_frames() const;
    // Device callbacks that found the render-ahead ring short while music
    // played.
    std::uint32_t underruns() const;
    // Seconds of output (since init) before the first of them.
    double first_underrun_seconds() const;
    // Output rate after init, in frames per second.
    std::uint32_t rate() const;
    // True once the playing module's end has been heard (offline and on the
    // null output: rendered).
    bool finished() const;

    // Offline only: renders `frames` stereo frames, interleaved 16-bit, into
    // `out` (which must hold 2 x frames values, or be empty to discard), and
    // fires the row events met on the way. Silence when nothing plays.
    void advance(std::size_t frames, std::span<std::int16_t> out = {});

    // Every row start of the loaded module played from its beginning, in
    // frames at `rate()` (found by a silent pass on its own thread, begun by
    // `music_load`; the first call waits for it; rows met inside a coarse
    // read are placed as `advance` places them). Main thread.
    const std::vector<row_start>& row_map();
    // Plays on from the start of `row_map()[index]`: pending rows are
    // dropped and that row is the next event. Offline, the clock moves to the
    // row's frame too. False for an index outside the map.
    bool seek(std::size_t index);
    // Holds the music where it is (silence, no row events, the offline clock
    // stands still) or lets it go on.
    void pause(bool paused);

    struct state;

private:
    std::unique_ptr<state> state_;
};

}  // namespace tarlo::platform
