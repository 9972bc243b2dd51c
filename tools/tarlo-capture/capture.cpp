/*
 * Runs the show without a screen and records it as numbered PNG frames, a WAV file, a video or a
 * contact sheet. Time comes from counted sound samples and not from a clock: on_pump advances the
 * sound by one frame step per loop turn, and on_present stamps each picture with the time reached
 * so far. Both callbacks, and the functions they use, share one session through `current`, which
 * run fills before it hands control to the show. Frames pass through frame_pool to encoder
 * threads, while video frames go down a pipe to ffmpeg. At the end finish drains the pool, closes
 * the sound, joins it to the video and only then removes the temporary folder.
 */
#include "capture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "media_files.h"
#include "stop_signals.h"
#include "platform/display_headless.h"
#include "platform/message_box.h"
#include "platform/module_renderer.h"
#include "resources/bitmap_font.h"
#include "resources/image.h"
#include "shell/main_loop.h"
#include "shell/switches.h"
#include "platform/sound_library.h"
#include "platform/window.h"
#include "core/fatal.h"
#include "parts/frame_objects.h"
#include "shell/music.h"
#include "shell/process_entry.h"
#include "shell/startup.h"
#include "core/timeline.h"
#include "shell/message_pump.h"

// Handed to posix_spawnp so that ffmpeg gets this process's environment.
extern char** environ;

namespace tarlo::capture {

namespace fs = std::filesystem;

namespace {

// Stereo frames per second. Show times, frame steps and the WAV file all count in this unit.
constexpr std::uint32_t sample_rate = 44100;

// Frames waiting for an encoder and the encoders: the show thread hands a
// copy over and draws on; each frame's file is the same whichever thread
// writes it.
class frame_pool {
public:
    // The queue holds two frames per worker, so 4 jobs allow 8 waiting frames and memory stays
    // bounded when encoding is slower than drawing. The threads start in the body, when the
    // members they use are already initialised.
    frame_pool(int jobs, int width, int height, scale_filter filter)
        : width_(width), height_(height), filter_(filter), limit_(std::size_t(2 * jobs))
    {
        for (int i = 0; i < jobs; ++i)
            workers_.emplace_back([this] { work(); });
    }
    // Does nothing more after an explicit finish(), which leaves workers_ empty. Destroying a
    // thread that is still joinable would end the process.
    ~frame_pool() { finish(); }

    // Queues `source` (w x h, `pitch` bytes a row) to be written to `path`;
    // waits while every slot is taken.
    void submit(const std::uint8_t* source, int w, int h, std::int32_t pitch, std::string path)
    {
        // The lock is dropped while the pixels are copied, so workers can go on taking tasks. The
        // free slot found here is not reserved meanwhile; the limit is exact because a single
        // thread submits.
        std::unique_lock guard(lock_);
        room_.wait(guard, [&] { return queue_.size() < limit_; });
        task t;
        // Buffers come back from the workers through spare_, which avoids a frame-sized allocation
        // for each picture once the pool has warmed up.
        if (!spare_.empty()) {
            t.pixels = std::move(spare_.back());
            spare_.pop_back();
        }
        guard.unlock();
        t.pixels.resize(std::size_t(w) * std::size_t(h));
        // Copies row by row because `pitch` may be larger than the visible row. The copy has no
        // gaps, which is what lets work() use w * 4 as its row size.
        for (int y = 0; y < h; ++y)
            std::memcpy(t.pixels.data() + std::size_t(y) * std::size_t(w), source + std::ptrdiff_t(y) * pitch,
                        std::size_t(w) * 4);
        t.width = w;
        t.height = h;
        t.path = std::move(path);
        guard.lock();
        queue_.push_back(std::move(t));
        ready_.notify_one();
    }

    // Waits until every queued frame is written and stops the threads.
    void finish()
    {
        {
            // Set under the lock: otherwise a worker that has just tested the condition but is not
            // yet asleep could miss the notification and wait forever.
            std::lock_guard guard(lock_);
            closing_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : workers_)
            if (t.joinable())
                t.join();
        workers_.clear();
    }

    // The first failure, empty while none.
    std::string error()
    {
        // Returns a copy made under the lock, since workers may set the text while the show is
        // still running.
        std::lock_guard guard(lock_);
        return error_;
    }

private:
    struct task {
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        std::string path;
    };

    void work()
    {
        // Kept outside the loop so that each worker reuses its own scaling buffer.
        std::vector<std::uint32_t> scaled;
        for (;;) {
            task t;
            {
                std::unique_lock guard(lock_);
                // A worker leaves only when the queue is empty, not as soon as closing_ is set, so
                // frames queued before finish() are still written.
                ready_.wait(guard, [&] { return closing_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                t = std::move(queue_.front());
                queue_.pop_front();
            }
            // The slot is free once the task is off the queue. Scaling and encoding then run
            // without the lock, which is where the threads gain their speed.
            room_.notify_one();
            const std::uint32_t* pixels = t.pixels.data();
            int w = t.width, h = t.height;
            // A width of 0 means no scaling; the picture is written at the size it was submitted.
            if (width_ > 0) {
                scaled.resize(std::size_t(width_) * std::size_t(height_));
                scale_picture(pixels, w, h, std::ptrdiff_t(w) * 4, scaled.data(), width_, height_,
                              std::ptrdiff_t(width_) * 4, filter_);
                pixels = scaled.data();
                w = width_;
                h = height_;
            }
            std::string why;
            const bool ok = write_png_xrgb(t.path, reinterpret_cast<const std::uint8_t*>(pixels), w, h, w * 4, why);
            // After a failed write the worker carries on with the next task, so submit() cannot
            // stay blocked on a full queue. Only the first reason is kept.
            std::lock_guard guard(lock_);
            if (!ok && error_.empty())
                error_ = why;
            spare_.push_back(std::move(t.pixels));
        }
    }

    const int width_, height_;
    const scale_filter filter_;
    const std::size_t limit_;
    // Guards queue_, spare_, closing_ and error_. workers_ is not covered: only the owning thread
    // touches it.
    std::mutex lock_;
    std::condition_variable ready_, room_;
    std::deque<task> queue_;
    std::vector<std::vector<std::uint32_t>> spare_;
    std::vector<std::thread> workers_;
    bool closing_ = false;
    std::string error_;
};

// One frame of the contact sheet, taken at the first frame at or past `time`.
struct sheet_cell {
    double time;
    int entry;   // index into the show list
    int column;
    // Stays false for a cell outside the captured span; write_sheet then draws its name but no
    // picture.
    bool taken = false;
    double shown_time = 0;
    music_position position = 0;
    std::vector<std::uint32_t> pixels;  // frame_width x frame_height
};

// All state of one capture. `opts` is a working copy: run makes its paths absolute and fills in
// defaults, and a start with --from replaces opts.from by the exact time of the first frame.
struct session {
    options opts;
    offline_sound sound;
    // Frame steps done so far. The sample position is computed from this count and not summed up,
    // so rounding errors don't add up over a long show.
    std::uint64_t turn = 0;
    std::uint64_t delivered = 0;  // stereo frames rendered since the music started
    // Scratch buffer for one step, left and right interleaved, so it holds two values per stereo
    // frame.
    std::vector<std::int16_t> samples;
    wav_writer wav;
    std::uint64_t frames_written = 0;
    bool failed = false;
    bool to_reached = false;
    bool seeked = false;                   // started with --from: entries before are not reported
    std::vector<std::uint8_t> entry_state;  // per entry: 0 waiting, 1 running, 2 done
    std::chrono::steady_clock::time_point began{}, last_progress{};
    double first_time = 0;  // show time where the span begins
    double first_frame_time = 0;
    double end_time = 0;    // of the span, known once the music is loaded
    bool span_known = false;
    // Set only for --video; finish relies on it being empty to know that no folder has to be
    // removed.
    std::string temp_dir;
    music_position last_stop_position = 0;
    std::unique_ptr<frame_pool> pool;
    // Video: raw frames into ffmpeg, the sound added beside them at the end.
    pid_t encoder = -1;
    // -1 while no video is being made; on_present tests this to decide whether to send a frame.
    int encoder_input = -1;
    std::string video_only_path;
    std::vector<std::uint32_t> video_frame;
    picture_scaler video_scaler;
    std::vector<sheet_cell> sheet;
    // Index of the next cell to fill. The sheet is sorted by time, so it only moves forward.
    std::size_t next_cell = 0;
    // Filled in by finish and printed at exit; while it is empty nothing is printed.
    std::string summary;
};

// The hooks are plain functions without a context argument, so they find their session here. It
// must be set before any hook is registered.
session* current = nullptr;

double seconds(std::uint64_t stereo_frames)
{
    return static_cast<double>(stereo_frames) / sample_rate;
}

void fail(const std::string& message)
{
    // Only reports and records the failure. on_pump reacts by asking the show to close, and finish
    // turns it into exit status 1.
    std::fprintf(stderr, "tarlo-capture: %s\n", message.c_str());
    current->failed = true;
}

// "clip.mp4" -> "clip.partial.mp4"
std::string partial_name(const std::string& path)
{
    // A name without an extension just gets the suffix: "clip" becomes "clip.partial".
    fs::path p(path);
    return (p.parent_path() / (p.stem().string() + ".partial" + p.extension().string())).string();
}

void report_entries()
{
    // Compares each entry's state with the one seen at the last call and prints only the changes,
    // so calling it more often never repeats a line.
    session& s = *current;
    for (int i = 0; i < show_list_length; ++i) {
        const timeline_entry& e = *show_list[i];
        const std::uint8_t now = e.done ? 2 : e.active ? 1 : 0;
        std::uint8_t& before = s.entry_state[std::size_t(i)];
        if (s.seeked) {
            // What happened before the start point is not this capture's.
            if (now == 1)
                std::printf("start %d %.3f\n", i + 1, e.start_time);
            before = now;
            continue;
        }
        // The two tests are separate so that an entry that went from waiting to done between two
        // calls (0 to 2) still prints its start and then its stop.
        if (before < 1 && now >= 1)
            std::printf("start %d %.3f\n", i + 1, e.start_time);
        if (before < 2 && now == 2) {
            std::printf("stop %d %.3f\n", i + 1, seconds(s.delivered));
            s.last_stop_position = current_music_position();
        }
        before = now;
    }
    // Only the first pass after a start with --from takes the states over silently; later changes
    // are reported as usual.
    s.seeked = false;
    // Output to a pipe is buffered, and a reader following the capture should see each line as it
    // happens.
    std::fflush(stdout);
}

// Row positions count frames at the music's own rate, so they are divided by that and not by
// sample_rate.
double music_seconds(std::uint64_t frame) { return static_cast<double>(frame) / music_rate(); }

// Once the music is loaded: the span's end, and the sheet's cells.
void learn_span()
{
    session& s = *current;
    s.span_known = true;
    const double length = show_length_ms() / 1000.0;
    // Used for the progress line only; on_pump decides where to stop from opts.to.
    s.end_time = std::min(length, s.opts.to);
    if (s.opts.sheet_path.empty())
        return;
    const std::span<const platform::row_start> rows = music_rows();
    auto time_of = [&](music_position p) {
        const std::size_t row = row_at_position(p);
        // A position past the last row has no start frame and counts as the end of the show.
        return row < rows.size() ? music_seconds(rows[row].frame) : length;
    };
    for (int i = 0; i < show_list_length; ++i) {
        const double begin = time_of(show_list[i]->start), end = std::min(time_of(show_list[i]->end), length);
        for (int k = 0; k < s.opts.per_entry; ++k) {
            sheet_cell cell;
            // The middle of each of per_entry equal slices. An entry from 10 to 16 s with three
            // cells gives 11, 13 and 15 s, which keeps clear of the cuts at both ends.
            cell.time = begin + (k + 0.5) * (end - begin) / s.opts.per_entry;
            cell.entry = i;
            cell.column = k;
            s.sheet.push_back(std::move(cell));
        }
    }
    // Cells are made entry by entry, but entries may overlap in time, and take_sheet_cells walks
    // the list only once. Equal times keep the order of the show list.
    std::stable_sort(s.sheet.begin(), s.sheet.end(),
                     [](const sheet_cell& a, const sheet_cell& b) { return a.time < b.time; });
    while (s.next_cell < s.sheet.size() && s.sheet[s.next_cell].time < s.opts.from)
        ++s.next_cell;
}

void show_progress(bool last)
{
    session& s = *current;
    const auto now = std::chrono::steady_clock::now();
    // At most four updates a second; `last` gets past the limit so that the final state is shown.
    if (!last && now - s.last_progress < std::chrono::milliseconds(250))
        return;
    s.last_progress = now;
    const double t = seconds(s.delivered);
    const double done = std::max(0.0, t - s.first_time);
    // The lower bound keeps the divisor positive even for an empty span. An endless span gives 0,
    // which leaves the bar empty.
    const double total = std::isfinite(s.end_time) ? std::max(1e-9, s.end_time - s.first_time) : 0;
    const double wall = std::chrono::duration<double>(now - s.began).count();
    // Show seconds per real second. With 30 of 60 s done in 12 s the speed is 2.5, and the
    // remaining 30 s are estimated at 12 s.
    const double speed = wall > 0 ? done / wall : 0;
    const double fraction = total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0;
    char bar[31];
    const int filled = static_cast<int>(fraction * 30);
    for (int i = 0; i < 30; ++i)
        bar[i] = i < filled ? '#' : '-';
    bar[30] = '\0';
    const double left = speed > 0 ? (total - done) / speed : 0;
    int entry = 0;
    // current_entry points into show_list, so the pointer difference is the index. Without a
    // current entry 0 is shown.
    if (current_entry && *current_entry)
        entry = static_cast<int>(current_entry - show_list) + 1;
    const auto frames_total = static_cast<unsigned long long>(total * s.opts.fps + 0.5);
    // The carriage return overwrites the previous progress line; finish adds the newline after the
    // last one.
    std::fprintf(stderr, "\r[%s] %llu/%llu frames  %s / %s  entry %2d  %5.1fx real time  %s left ", bar,
                 static_cast<unsigned long long>(s.frames_written), frames_total, format_show_time(t).c_str(),
                 format_show_time(s.end_time).c_str(), entry, speed, format_show_time(left).c_str());
    std::fflush(stderr);
}

// One loop turn: advance the music by exactly one frame step.
void on_pump()
{
    session& s = *current;
    // Turns before the music starts don't count, so show time 0 is the start of the sound.
    if (!s.sound.started)
        return;
    if (!s.span_known)
        learn_span();
    report_entries();
    // The close request takes effect later, so more turns may follow. They still report entries
    // but no longer move the sound.
    if (s.to_reached)
        return;
    ++s.turn;
    // The whole-number division spreads the remainder over the steps. At 24 fps a step is 1837.5
    // samples: turn 1 ends at 1837 and turn 2 at 3675, so the counts are 1837 and 1838.
    const std::uint64_t target = s.turn * sample_rate / std::uint64_t(s.opts.fps);
    const std::size_t count = static_cast<std::size_t>(target - s.delivered);
    s.samples.resize(count * 2);
    s.sound.advance(count, s.samples);
    if (s.wav.is_open()) {
        // Keep the samples whose time lies in [from, to).
        std::size_t first = 0, last = count;
        // The first sample at or after `from` is kept and the one at exactly `to` is not, so two
        // captures that meet at a time neither share nor lose a sample there. From 0.5 s the first
        // sample kept is number 22050.
        while (first < count && seconds(s.delivered + first) < s.opts.from)
            ++first;
        while (last > first && seconds(s.delivered + last - 1) >= s.opts.to)
            --last;
        if (last > first &&
            !s.wav.write(std::span<const std::int16_t>(s.samples).subspan(first * 2, (last - first) * 2)))
            fail("could not write " + s.opts.audio_path);
    }
    // Moved only after the trimming above, which needs the position where this block starts.
    s.delivered = target;
    // Workers fail on their own threads, so their error is picked up here once a turn to end the
    // capture early.
    if (s.pool) {
        if (std::string why = s.pool->error(); !why.empty())
            fail(why);
    }
    if (s.opts.progress)
        show_progress(false);
    // Asks the show to close instead of exiting here, so that it ends by its ordinary path and the
    // pre-exit functions can complete the files.
    if (seconds(s.delivered) >= s.opts.to || s.failed) {
        s.to_reached = true;
        platform::inject_event({platform::event_kind::close_request});
    }
}

bool write_all(int fd, const void* data, std::size_t size)
{
    // A pipe may accept only part of a frame, and a signal may interrupt the call, so it loops
    // until all bytes are gone. Zero counts as failure, or the loop could spin forever.
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

void send_video_frame(const std::uint8_t* mode, int mode_w, int mode_h, std::int32_t pitch,
                      const std::uint8_t* picture)
{
    session& s = *current;
    // Must give the same size as start_video: the raw stream carries no frame headers, so a
    // different byte count would shift each later picture.
    const int w = s.opts.width > 0 ? s.opts.width : frame_width;
    const int h = s.opts.width > 0 ? s.opts.height : frame_height;
    s.video_frame.resize(std::size_t(w) * std::size_t(h));
    if (s.opts.width > 0) {
        s.video_scaler.scale(reinterpret_cast<const std::uint32_t*>(mode), mode_w, mode_h, pitch, s.video_frame.data(),
                             w, h, std::ptrdiff_t(w) * 4, s.opts.filter);
    } else {
        // Without --size only the centred picture is sent, with its rows packed, as raw video has
        // no padding between rows.
        for (int y = 0; y < h; ++y)
            std::memcpy(s.video_frame.data() + std::size_t(y) * std::size_t(w), picture + std::ptrdiff_t(y) * pitch,
                        std::size_t(w) * 4);
    }
    // The write blocks while the pipe is full, so a slow encoder holds the show back and no frames
    // are dropped.
    if (!write_all(s.encoder_input, s.video_frame.data(), s.video_frame.size() * 4))
        fail("ffmpeg stopped taking frames for " + s.opts.video_path);
}

void take_sheet_cells(double t, const std::uint8_t* picture, std::int32_t pitch)
{
    session& s = *current;
    // A loop, since several cells can fall due at one frame; each gets its own copy. The small
    // tolerance keeps rounding in the times from pushing a cell to the next frame.
    while (s.next_cell < s.sheet.size() && s.sheet[s.next_cell].time <= t + 1e-9) {
        sheet_cell& cell = s.sheet[s.next_cell++];
        cell.taken = true;
        cell.shown_time = t;
        cell.position = current_music_position();
        cell.pixels.resize(std::size_t(frame_width) * frame_height);
        for (int y = 0; y < frame_height; ++y)
            std::memcpy(cell.pixels.data() + std::size_t(y) * frame_width, picture + std::ptrdiff_t(y) * pitch,
                        std::size_t(frame_width) * 4);
    }
}

void on_present(const platform::presented_buffer& buffer)
{
    session& s = *current;
    if (!s.sound.started)
        return;
    const double t = seconds(s.delivered);
    // The same half-open span as the sound: a frame at exactly `to` is left out.
    if (t < s.opts.from || t >= s.opts.to || s.failed)
        return;
    // The frame sits centred in the mode, as the screen presents it.
    const int x = (buffer.width - frame_width) / 2;
    const int y = (buffer.height - frame_height) / 2;
    const std::uint8_t* picture = buffer.pixels + std::ptrdiff_t(y) * buffer.pitch + std::ptrdiff_t(x) * 4;
    // Numbers start at 1 and also count when no frame files are written, since the summary and the
    // progress line use them.
    if (++s.frames_written == 1)
        s.first_frame_time = t;
    if (s.pool) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%06llu.png", static_cast<unsigned long long>(s.frames_written));
        const std::string path = (fs::path(s.opts.frames_dir) / name).string();
        // With --size the whole mode is scaled, borders included; otherwise only the centred
        // picture is stored.
        if (s.opts.width > 0)
            s.pool->submit(buffer.pixels, buffer.width, buffer.height, buffer.pitch, path);
        else
            s.pool->submit(picture, frame_width, frame_height, buffer.pitch, path);
    }
    if (s.encoder_input >= 0)
        send_video_frame(buffer.pixels, buffer.width, buffer.height, buffer.pitch, picture);
    if (!s.sheet.empty())
        take_sheet_cells(t, picture, buffer.pitch);
}

bool find_program(const char* name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string dirs = path;
    std::size_t start = 0;
    // `<=` also visits an empty last part. An empty part yields the bare name, which is looked up
    // in the current folder as PATH conventionally means. For "/usr/bin:/bin" the parts start at 0
    // and 9, and 14 ends the loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Starts ffmpeg; with `input` it reads standard input from a new pipe whose
// writing end is returned there. Arguments go straight to the program,
// never through a shell.
pid_t spawn_ffmpeg(std::vector<std::string> args, int* input)
{
    // argv only points into `args`, so `args` must stay unchanged until the program has been
    // started. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_ends[2] = {-1, -1};
    if (input) {
        // Close-on-exec keeps both pipe ends out of child processes, while the duplicate on
        // descriptor 0 stays open. A child holding the writing end would keep ffmpeg from ever
        // seeing the end of its input.
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
            return -1;
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
    }
    pid_t pid = -1;
    // Returns an error number and not -1, hence the comparison with 0.
    if (posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The reading end now belongs to the child alone. If this process kept it, writing after
    // ffmpeg had died would block instead of failing.
    if (input) {
        ::close(pipe_ends[0]);
        if (pid < 0)
            ::close(pipe_ends[1]);
        else
            *input = pipe_ends[1];
    }
    return pid;
}

bool wait_ok(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // Ending by a signal counts as failure, just like a nonzero exit status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool start_video()
{
    session& s = *current;
    const int w = s.opts.width > 0 ? s.opts.width : frame_width;
    const int h = s.opts.width > 0 ? s.opts.height : frame_height;
    // Holds the pictures alone: the sound is complete only at the end, when finish_video joins the
    // two.
    s.video_only_path = s.temp_dir + "/video.mkv";
    std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr0",
                                     "-s", std::to_string(w) + "x" + std::to_string(h), "-framerate",
                                     std::to_string(s.opts.fps), "-i", "-", "-c:v", "libx264", "-preset",
                                     s.opts.preset, "-tune", "animation"};
    // yuv420p stores colour at half the width and height, which is why parse_options refuses an
    // odd --size together with --video.
    if (s.opts.lossless)
        args.insert(args.end(), {"-qp", "0", "-pix_fmt", "yuv444p"});
    else
        args.insert(args.end(), {"-crf", std::to_string(s.opts.crf), "-pix_fmt", "yuv420p"});
    args.push_back(s.video_only_path);
    s.encoder = spawn_ffmpeg(std::move(args), &s.encoder_input);
    if (s.encoder < 0) {
        std::fprintf(stderr, "tarlo-capture: could not run ffmpeg\n");
        return false;
    }
    return true;
}

// Ends the encoder's input and puts the sound beside the pictures in `path`.
bool finish_video(const std::string& path)
{
    // Closing the pipe is what tells ffmpeg that the pictures are over. It has to come before the
    // wait, or both processes would wait for each other.
    session& s = *current;
    ::close(s.encoder_input);
    s.encoder_input = -1;
    const bool encoded = wait_ok(s.encoder);
    s.encoder = -1;
    if (!encoded) {
        fail("ffmpeg could not encode the pictures of " + path);
        return false;
    }
    // The pictures are copied as they are and only the sound is encoded. The WAV file is read
    // here, so finish closes it first.
    const pid_t mux = spawn_ffmpeg({"ffmpeg", "-loglevel", "error", "-y", "-i", s.video_only_path, "-i",
                                    s.opts.audio_path, "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac",
                                    "-b:a", "192k", "-shortest", path},
                                   nullptr);
    if (mux < 0 || !wait_ok(mux)) {
        fail("ffmpeg could not make " + path);
        return false;
    }
    return true;
}

// Two by two pixels averaged: the sheet's cells are half the frame's size.
void halve_into(image32& sheet, int x0, int y0, const std::vector<std::uint32_t>& pixels)
{
    for (int y = 0; y < frame_height / 2; ++y) {
        std::uint32_t* out = sheet.row32(y0 + y) + x0;
        const std::uint32_t* a = pixels.data() + std::size_t(2 * y) * frame_width;
        const std::uint32_t* b = a + frame_width;
        for (int x = 0; x < frame_width / 2; ++x) {
            std::uint32_t value = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                // Sums one colour channel of the four pixels; adding 2 before the division rounds
                // to nearest. 10, 10, 11 and 11 give 42, then 44 / 4 = 11.
                const std::uint32_t sum = ((a[2 * x] >> shift) & 0xFF) + ((a[2 * x + 1] >> shift) & 0xFF) +
                                          ((b[2 * x] >> shift) & 0xFF) + ((b[2 * x + 1] >> shift) & 0xFF);
                value |= ((sum + 2) / 4) << shift;
            }
            out[x] = value;
        }
    }
}

bool write_sheet(const std::string& path)
{
    session& s = *current;
    constexpr int gap = 8;
    // Without a font the lines keep a default height, so the layout stays the same in form and
    // only the captions are left out.
    const int line = overlay_font ? overlay_font->line_height() + 2 : 12;
    const int cell_w = frame_width / 2, cell_h = frame_height / 2 + 2 * line + gap;
    const int columns = s.opts.per_entry;
    // One row per show entry and one column per sample. The extra gap gives the left and top edges
    // the same margin as between cells.
    image32 sheet(gap + columns * (cell_w + gap), gap + show_list_length * cell_h);
    sheet.clear(0x202020);
    for (const sheet_cell& cell : s.sheet) {
        const int x = gap + cell.column * (cell_w + gap), y = gap + cell.entry * cell_h;
        if (cell.taken)
            halve_into(sheet, x, y, cell.pixels);
        if (!overlay_font)
            continue;
        char text[96];
        std::snprintf(text, sizeof text, "%d %s", cell.entry + 1, show_list[cell.entry]->name);
        overlay_font->draw(sheet, text, x, y + frame_height / 2 + 2);
        if (cell.taken) {
            // The position is shown as high and low byte in hexadecimal: 0x0512 appears as 05/12.
            std::snprintf(text, sizeof text, "%.2f s   %02x/%02x", cell.shown_time, unsigned(cell.position / 256),
                          unsigned(cell.position % 256));
            overlay_font->draw(sheet, text, x, y + frame_height / 2 + 2 + line);
        }
    }
    std::string why;
    // The row size is measured as the distance between two rows, so it doesn't rely on the image
    // being packed.
    if (!write_png_xrgb(path, reinterpret_cast<const std::uint8_t*>(sheet.row32(0)), sheet.width, sheet.height,
                        static_cast<std::int32_t>(reinterpret_cast<const std::uint8_t*>(sheet.row32(1)) -
                                                  reinterpret_cast<const std::uint8_t*>(sheet.row32(0))),
                        why)) {
        fail(why);
        return false;
    }
    return true;
}

// Renames every frame this capture wrote to say it is partial.
void mark_frames_partial()
{
    // Call it only after the pool has finished, or a worker could still write a file under its old
    // name. The name pattern must match the one in on_present.
    session& s = *current;
    for (std::uint64_t i = 1; i <= s.frames_written; ++i) {
        char name[32], partial[40];
        std::snprintf(name, sizeof name, "frame%06llu.png", static_cast<unsigned long long>(i));
        std::snprintf(partial, sizeof partial, "frame%06llu.partial.png", static_cast<unsigned long long>(i));
        std::error_code ignored;
        fs::rename(fs::path(s.opts.frames_dir) / name, fs::path(s.opts.frames_dir) / partial, ignored);
    }
}

void print_summary()
{
    if (current && !current->summary.empty()) {
        std::fputs(current->summary.c_str(), stdout);
        std::fflush(stdout);
    }
}

// A fatal error says only why: no summary of a capture that did not happen.
[[noreturn]] void fatal_alone(const char* message)
{
    // _Exit runs no exit functions, so print_summary stays silent, but buffered entry lines might
    // be lost without this flush.
    std::fflush(stdout);
    platform::show_message_box("Error!", message);
    std::_Exit(255);
}

// Runs last of the pre-exit functions, however the show ends.
void finish()
{
    session& s = *current;
    // Read once, so that a signal arriving later cannot make the steps below disagree about
    // whether the capture was cut short.
    const int sig = tools::stop_signal.load();
    // Catches entries that changed state after the last loop turn.
    report_entries();
    if (s.opts.progress && s.sound.started) {
        show_progress(true);
        std::fprintf(stderr, "\n");
    }
    if (s.pool) {
        // The error is read only after the last frame has been written, so a late failure is not
        // overlooked.
        s.pool->finish();
        if (std::string why = s.pool->error(); !why.empty())
            fail(why);
    }
    std::string error;
    if (!s.wav.close(error))
        fail(error);
    std::string kept;
    if (s.encoder >= 0) {
        const std::string target = sig != 0 ? partial_name(s.opts.video_path) : s.opts.video_path;
        if (!s.failed && finish_video(target) && sig != 0)
            kept += " the video so far is " + target + ";";
    }
    if (!s.opts.sheet_path.empty() && !s.failed && s.sound.started) {
        const std::string target = sig != 0 ? partial_name(s.opts.sheet_path) : s.opts.sheet_path;
        if (write_sheet(target) && sig != 0)
            kept += " the contact sheet so far is " + target + ";";
    }
    if (sig != 0) {
        if (!s.opts.frames_dir.empty() && s.frames_written > 0) {
            mark_frames_partial();
            kept += " the frames are " + s.opts.frames_dir + "/frame*.partial.png;";
        }
        // A sound file inside the temporary folder served the video only and is not kept. The
        // folder is tested for being empty first, as an empty prefix would match any path. The
        // rename comes after finish_video, which reads the file under its old name.
        if (!s.opts.audio_path.empty() && (s.temp_dir.empty() || s.opts.audio_path.rfind(s.temp_dir, 0) != 0)) {
            const std::string target = partial_name(s.opts.audio_path);
            std::error_code ignored;
            fs::rename(s.opts.audio_path, target, ignored);
            kept += " the sound is " + target + ";";
        }
    }
    if (!s.temp_dir.empty()) {
        std::error_code ignored;
        fs::remove_all(s.temp_dir, ignored);
    }
    if (sig != 0) {
        // Each kept item ends in a semicolon; the last one becomes the full stop of the message.
        if (!kept.empty())
            kept.back() = '.';
        std::fflush(stdout);
        std::fprintf(stderr, "tarlo-capture: interrupted by %s at show time %.3f s after %llu frames;%s\n",
                     sig == SIGINT ? "SIGINT" : "SIGTERM", seconds(s.delivered),
                     static_cast<unsigned long long>(s.frames_written),
                     kept.empty() ? " nothing was kept." : kept.c_str());
        // The shell's convention for ending by a signal: 130 for SIGINT and 143 for SIGTERM.
        std::_Exit(128 + sig);
    }
    char text[128];
    std::snprintf(text, sizeof text, "frames %llu\nfirst frame at %.3f\nlast stop at %04x\n",
                  static_cast<unsigned long long>(s.frames_written), s.first_frame_time, s.last_stop_position);
    s.summary = text;
    // _Exit skips the function registered with atexit, so the summary has to be printed here.
    if (s.failed) {
        print_summary();
        std::_Exit(1);
    }
}

bool parse_size(const std::string& text, int& w, int& h)
{
    // Exactly three conversions must succeed: "640x480" gives 3, "640x" gives 2, and "640x480p"
    // gives 4 because `rest` catches the extra character.
    unsigned a = 0, b = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%u%c%u%c", &a, &x, &b, &rest) != 3 || x != 'x')
        return false;
    if (a < 16 || b < 16 || a > 16384 || b > 16384)
        return false;
    w = int(a);
    h = int(b);
    return true;
}

}  // namespace

std::optional<options> parse_options(int argc, char** argv, std::string& error)
{
    options o;
    // The whole text must be a number, so "30fps" is refused, and so are infinity and NaN.
    auto number = [&](const char* text, double& out) {
        char* end = nullptr;
        out = std::strtod(text, &end);
        return end != text && *end == '\0' && std::isfinite(out);
    };
    // The range is checked before the conversion to int, so the value always fits. Forms such as
    // "1e2" count as whole numbers too.
    auto whole = [&](const char* text, double low, double high, int& out) {
        double value = 0;
        if (!number(text, value) || value < low || value > high || value != std::floor(value))
            return false;
        out = static_cast<int>(value);
        return true;
    };
    static constexpr const char* presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                              "medium",    "slow",      "slower",   "veryslow"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quiet") {
            o.progress = false;
            continue;
        }
        if (arg == "--lossless") {
            o.lossless = true;
            continue;
        }
        // From here on each option takes the next word as its value, whatever it looks like, so
        // the switches without a value must be handled above.
        if (i + 1 >= argc) {
            error = "missing value after " + arg;
            return std::nullopt;
        }
        const char* value_text = argv[i + 1];
        double value = 0;
        bool ok = true;
        if (arg == "--data") {
            o.data_dir = value_text;
        } else if (arg == "--frames") {
            o.frames_dir = value_text;
        } else if (arg == "--audio") {
            o.audio_path = value_text;
        } else if (arg == "--video") {
            o.video_path = value_text;
        } else if (arg == "--sheet") {
            o.sheet_path = value_text;
        } else if (arg == "--fps") {
            ok = whole(value_text, 1, 1000, o.fps);
        } else if (arg == "--from") {
            const std::optional<show_point> point = parse_show_point(value_text);
            ok = point.has_value();
            if (ok) {
                o.from_text = value_text;
                // A music position has no time until the music is loaded, so 0 stands in and the
                // start alignment set in run supplies the real time. The text itself is passed on
                // to the show.
                o.from = point->is_position ? 0 : point->seconds;
            }
        } else if (arg == "--to") {
            ok = number(value_text, value) && value >= 0;
            o.to = value;
        } else if (arg == "--seed") {
            ok = number(value_text, value) && value >= 0 && value <= 4294967295.0 && value == std::floor(value);
            o.seed = static_cast<std::uint32_t>(value);
        } else if (arg == "--size") {
            ok = parse_size(value_text, o.width, o.height);
        } else if (arg == "--filter") {
            const std::string f = value_text;
            ok = f == "sharp" || f == "smooth" || f == "nearest";
            o.filter = f == "smooth" ? scale_filter::smooth : f == "nearest" ? scale_filter::nearest : scale_filter::sharp;
        } else if (arg == "--jobs") {
            ok = whole(value_text, 1, 1024, o.jobs);
        } else if (arg == "--per-entry") {
            ok = whole(value_text, 1, 64, o.per_entry);
        } else if (arg == "--crf") {
            ok = whole(value_text, 0, 51, o.crf);
        } else if (arg == "--preset") {
            o.preset = value_text;
            ok = std::find(std::begin(presets), std::end(presets), o.preset) != std::end(presets);
        } else {
            error = "unknown argument: " + arg;
            return std::nullopt;
        }
        if (!ok) {
            error = "bad value for " + arg + ": " + value_text;
            return std::nullopt;
        }
        ++i;
    }
    if (o.to <= o.from) {
        error = "--to must be later than --from";
        return std::nullopt;
    }
    if (!o.video_path.empty() && o.width > 0 && (o.width % 2 != 0 || o.height % 2 != 0)) {
        error = "--video needs an even --size";
        return std::nullopt;
    }
    return o;
}

int run(const options& opts)
{
    // Static because finish and print_summary use it while the process is exiting. It is
    // constructed before atexit is called below, so print_summary runs before it is destroyed.
    static session s;
    current = &s;
    s.opts = opts;
    s.entry_state.assign(std::size_t(show_list_length), 0);
    // hardware_concurrency may return 0 when the number is unknown, hence the minimum of one.
    if (s.opts.jobs <= 0)
        s.opts.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (s.opts.progress && !::isatty(STDERR_FILENO))
        s.opts.progress = false;  // the entry lines on standard output say how far it is

    if (!s.opts.video_path.empty() && !find_program("ffmpeg")) {
        std::fprintf(stderr, "tarlo-capture: --video needs ffmpeg, which is not installed "
                             "(apt-get install ffmpeg); frames and sound can still be captured.\n");
        return 1;
    }
    // Paths are the caller's; the show itself runs in its data folder.
    std::error_code ec;
    // Has to happen before the chdir below, or relative output paths would end up in the data
    // folder.
    auto absolute = [&](std::string& p) {
        if (!p.empty())
            p = fs::absolute(p, ec).string();
    };
    absolute(s.opts.frames_dir);
    absolute(s.opts.audio_path);
    absolute(s.opts.video_path);
    absolute(s.opts.sheet_path);
    if (!s.opts.video_path.empty()) {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/tarlo-capture-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::fprintf(stderr, "tarlo-capture: cannot make a temporary folder\n");
            return 1;
        }
        s.temp_dir = pattern;
        // The video needs a sound file to join even when --audio was not given.
        if (s.opts.audio_path.empty())
            s.opts.audio_path = s.temp_dir + "/sound.wav";
    }
    if (!s.opts.frames_dir.empty()) {
        fs::create_directories(s.opts.frames_dir, ec);
        if (ec) {
            std::fprintf(stderr, "tarlo-capture: %s: %s\n", s.opts.frames_dir.c_str(), ec.message().c_str());
            return 1;
        }
        s.pool = std::make_unique<frame_pool>(s.opts.jobs, s.opts.width, s.opts.height, s.opts.filter);
    }
    std::string error;
    if (!s.opts.audio_path.empty() && !s.wav.open(s.opts.audio_path, sample_rate, error)) {
        std::fprintf(stderr, "tarlo-capture: %s\n", error.c_str());
        return 1;
    }
    // A dead encoder shows as a failed write, not as the end of this process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!s.opts.video_path.empty() && !start_video())
        return 1;
    if (::chdir(s.opts.data_dir.c_str()) != 0) {
        std::fprintf(stderr, "tarlo-capture: %s: %s\n", s.opts.data_dir.c_str(), std::strerror(errno));
        return 1;
    }

    set_show_platform({
        .display =
            [] {
                tools::watch_stop_signals();
                // One display mode: the smallest of the show's sizes, 32-bit.
                auto display = std::make_unique<platform::headless_screen_manager>(
                    std::vector<platform::headless_mode>{{512, 384, xrgb32_layout}});
                display->set_observer(on_present);
                return std::unique_ptr<screen_manager>(std::move(display));
            },
        .sound = &s.sound,
        .seed = s.opts.seed,
    });
    // A start with --from: the first frame on this capture's frame steps,
    // with the events an uninterrupted capture has taken by then.
    set_start_alignment([](std::uint64_t frame) {
        session& c = *current;
        const std::uint64_t fps = std::uint64_t(c.opts.fps);
        // Finds the first step at or after `frame`; the division rounds down, so the loop corrects
        // upwards. At 24 fps, frame 3000 gives n = 1 (sample 1837), then n = 2 (sample 3675), and
        // the pair returned is 1837 and 3675.
        std::uint64_t n = frame * fps / sample_rate;
        while (n * sample_rate / fps < frame)
            ++n;
        // Step 0 has no step before it, and n - 1 would wrap round in unsigned arithmetic.
        n = std::max<std::uint64_t>(n, 1);
        // Uses the same formula as on_pump, so the following steps fall on the same samples as in
        // a capture from the beginning.
        c.turn = n;
        c.delivered = n * sample_rate / fps;
        c.opts.from = seconds(c.delivered);
        c.first_time = c.opts.from;
        c.seeked = true;
        return start_frames{(n - 1) * sample_rate / fps, c.delivered};
    });
    set_pump_hook(on_pump);
    set_fatal_handler(fatal_alone);
    std::atexit(print_summary);
    atpreexit(finish);
    s.began = std::chrono::steady_clock::now();

    char program[] = "tarlo-capture";
    char from_switch_word[] = "--from";
    std::vector<char*> argv = {program};
    // The show parses the start point itself, so it gets the caller's original text. The string
    // lives in the static session and outlasts the argument list.
    if (!s.opts.from_text.empty()) {
        argv.push_back(from_switch_word);
        argv.push_back(s.opts.from_text.data());
    }
    argv.push_back(nullptr);
    // The count leaves out the closing null pointer.
    const int code = run_process(int(argv.size()) - 1, argv.data(), show_main, platform::window_backend::headless);
    return s.failed ? 1 : code;
}

}  // namespace tarlo::capture
