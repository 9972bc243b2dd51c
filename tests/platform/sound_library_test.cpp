/*
 * Plays tracker modules through the renderer and the sound library and checks rows, times, errors,
 * fades and the end of a song, then tests the sample ring on its own. An exact row trace serves as
 * the reference for real modules; the renderer is compared with it directly, the library through a
 * sync callback. That callback is a plain function, so it works through two globals that a test
 * sets before playback. The library needs init() first, then a loaded module, start() and
 * music_play(). Offline output moves only when advance() is called, while null output runs by
 * itself in real time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <numeric>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/module_renderer.h"
#include "platform/sample_ring.h"
#include "platform/sound_library.h"
#include "support/short_module.h"

namespace tarlo::platform {
namespace {

namespace fs = std::filesystem;

// TARLO_TESTDATA comes from the build. Tests that need this folder skip themselves when it is
// absent.
const fs::path xm_folder = fs::path(TARLO_TESTDATA) / "xm";

// Every module of the shared test data, also the one whose packed pattern
// stops early and the old-version one.
const char* const modules[] = {
    "pattern_jump_ft2_break.xm", "pattern_loop_mpt.xm", "ft2_delay_envelope_sustain.xm",
    "format_xm_pattrunc.xm",     "test.xm",             "dontyou.xm",
    "roadblas.xm",               "milky.xm",            "theday.xm",
    "frozen-mainzik-1p.xm",
};

// A file that cannot be opened yields an empty vector, not an error, so callers have to check for
// that.
std::vector<std::uint8_t> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Enough to pass several jumps and loops without making the exact trace slow.
constexpr std::uint64_t traced_frames = 44100 * 40;

// Gives each test the module's bytes and its exact row trace over the first 40 s, which is
// 1,764,000 frames at 44100 Hz.
class RealModule : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // A missing folder skips the test, but a module missing from an existing folder fails it
        // below.
        if (!fs::exists(xm_folder))
            GTEST_SKIP() << "shared test data not found at " << xm_folder;
        path = xm_folder / GetParam();
        bytes = read_file(path);
        ASSERT_FALSE(bytes.empty()) << path;
        exact = module_renderer::trace_rows_exactly(bytes, 44100, traced_frames);
        ASSERT_FALSE(exact.empty());
    }
    fs::path path;
    std::vector<std::uint8_t> bytes;
    std::vector<row_start> exact;
};

// The fast renderer reports the rows the decoder plays, in its order, each
// once, and places each start within one coarse read of the exact frame.
TEST_P(RealModule, RendererReportsEveryRowOfTheExactTrace)
{
    module_load_error error;
    auto renderer = module_renderer::create(bytes, 44100, error);
    ASSERT_TRUE(renderer);
    std::vector<row_start> seen;
    // Two samples per frame, so this holds 4096 stereo frames.
    std::vector<std::int16_t> buffer(2 * 4096);
    std::uint64_t base = 0;
    while (base < traced_frames) {
        // Offsets count from the start of this call; adding base turns them into positions in the
        // whole song.
        const std::size_t got = renderer->render(buffer, [&](std::uint64_t offset, std::uint32_t o, std::uint32_t r) {
            // The last buffer runs past the traced range: 431 buffers make 1,765,376 frames, 1,376
            // too many. Rows that start there are not in the trace and are dropped.
            if (base + offset < traced_frames)
                seen.push_back({base + offset, o, r});
        });
        base += got;
        // Fewer frames than asked for means that the module has ended.
        if (got < buffer.size() / 2)
            break;
    }
    // Has to come first, since the loop below indexes both lists with the same i.
    ASSERT_EQ(seen.size(), exact.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        ASSERT_EQ(seen[i].order, exact[i].order) << "row event " << i;
        ASSERT_EQ(seen[i].row, exact[i].row) << "row event " << i;
        // A row may be reported early but not late: the renderer gives the start of the coarse
        // read in which the row began.
        ASSERT_LE(seen[i].frame, exact[i].frame) << "row event " << i;
        ASSERT_LT(exact[i].frame - seen[i].frame, module_renderer::coarse_frames) << "row event " << i;
    }
    // Consecutive events differ: a row is reported once.
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_FALSE(seen[i].order == seen[i - 1].order && seen[i].row == seen[i - 1].row) << i;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> sync_calls;  // position, time_ms
// Must point at the library under test before the first sync runs, because record_sync uses it
// unchecked.
sound_library* sync_library = nullptr;

// Ignores its arguments and asks the library instead, since what the library answers during the
// callback is the thing under test. Channel 1 is fixed here because these tests load one module,
// which gets handle 1.
void record_sync(std::uint32_t, std::uint32_t, std::uint32_t)
{
    sync_calls.emplace_back(sync_library->channel_get_position(1), sync_library->time_ms());
}

// Offline, each row sync runs with the position of the new row and the clock
// at the row's first sample.
TEST_P(RealModule, OfflineSyncSeesTheRowAndItsTime)
{
    sound_library library(sound_output::offline);
    sync_library = &library;
    sync_calls.clear();
    ASSERT_TRUE(library.init(-1, 44100, 0));
    const std::uint32_t handle = library.music_load(path.c_str());
    // record_sync relies on this handle being 1.
    ASSERT_EQ(handle, 1u) << library.error_code();
    ASSERT_TRUE(library.start());
    ASSERT_TRUE(library.music_play(handle));
    // Setting the sync after music_play() loses no row here: offline, nothing is rendered before
    // the first advance().
    ASSERT_NE(library.channel_set_sync(handle, 0, 0xFFFFFFFF, &record_sync), 0u);
    // Odd chunk sizes so that rows begin anywhere inside a chunk.
    std::vector<std::int16_t> audio(2 * 1237);
    std::uint64_t frames = 0;
    // Stops at the end of the module or after the traced time, because a looping module might not
    // end.
    while (frames < traced_frames && !library.finished()) {
        library.advance(1237, audio);
        frames += 1237;
    }
    // The clock comes from the total frame count in whole milliseconds, so rounding does not build
    // up: one chunk of 1237 frames reads as 28 ms.
    EXPECT_EQ(library.time_ms(), frames * 1000 / 44100);
    std::size_t checked = 0;
    // Covers the shorter list only. The last chunk goes beyond the traced range, 1427 chunks being
    // 1,765,199 frames, so extra syncs are possible; too few are caught by the size check after
    // the loop.
    for (std::size_t i = 0; i < sync_calls.size() && i < exact.size(); ++i, ++checked) {
        const auto [position, time] = sync_calls[i];
        // The order sits in the low 16 bits and the row above them: order 2, row 5 is 0x00050002.
        ASSERT_EQ(position, exact[i].order | (exact[i].row << 16)) << "sync " << i;
        const std::uint32_t exact_ms = static_cast<std::uint32_t>(exact[i].frame * 1000 / 44100);
        ASSERT_LE(time, exact_ms) << "sync " << i;
        ASSERT_LE(exact_ms - time, 2u) << "sync " << i;  // within one coarse read
    }
    EXPECT_GE(sync_calls.size(), exact.size());
    library.free();
}

// Test names may hold only letters, digits and underscores, so "test.xm" becomes "test_xm".
INSTANTIATE_TEST_SUITE_P(Xm, RealModule, ::testing::ValuesIn(modules), [](const auto& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// The jump test module really jumps: the played sequence is not the plain
// order of rows, so the trace above covers jumps and breaks.
TEST(RealModuleFacts, JumpModuleLeavesRowsOut)
{
    const fs::path path = xm_folder / "pattern_jump_ft2_break.xm";
    if (!fs::exists(path))
        GTEST_SKIP() << "shared test data not found at " << xm_folder;
    const auto rows = module_renderer::trace_rows_exactly(read_file(path), 44100, traced_frames);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.front(), (row_start{0, 0, 0}));
    bool jumped = false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Two steps count as ordinary: one row down, or row 0 of the next order. From order 0, row
        // 5, going to order 1, row 0 is ordinary even if rows were left out, while order 1, row 3
        // or order 2, row 0 is a jump.
        const bool next_row = rows[i].order == rows[i - 1].order && rows[i].row == rows[i - 1].row + 1;
        const bool next_order = rows[i].order == rows[i - 1].order + 1 && rows[i].row == 0;
        jumped = jumped || !(next_row || next_order);
    }
    EXPECT_TRUE(jumped);
}

struct load_case {
    const char* what;
    std::string content;  // written to a file; empty name means no file at all
    // Decides alone whether the file is written. The missing and the empty file have the same
    // empty content but different expected errors.
    bool create_file;
    sound_error expected;
};

// GoogleTest finds this by its name and prints the description instead of the raw bytes of the
// struct.
void PrintTo(const load_case& c, std::ostream* os) { *os << c.what; }

class ModuleLoadFailure : public ::testing::TestWithParam<load_case> {};

TEST_P(ModuleLoadFailure, GivesNoHandleAndItsErrorCode)
{
    const load_case& c = GetParam();
    // The process id keeps test programs running side by side from sharing a file.
    const fs::path file = fs::temp_directory_path() / ("tarlo_load_" + std::to_string(::getpid()) + ".xm");
    // A file left by an earlier run would otherwise make the missing-file case find one.
    fs::remove(file);
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the library opens it.
    if (c.create_file)
        std::ofstream(file, std::ios::binary) << c.content;
    sound_library library(sound_output::offline);
    ASSERT_TRUE(library.init(-1, 44100, 0));
    EXPECT_EQ(library.music_load(file.c_str()), 0u);
    EXPECT_EQ(library.error_code(), static_cast<int>(c.expected));
    fs::remove(file);
}

// The cases go from no file to one that looks right at first: the last has the 17 characters that
// open an XM file and then only 20 more bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleLoadFailure,
    ::testing::Values(load_case{"missing file", "", false, sound_error::file_open},
                      load_case{"empty file", "", true, sound_error::format},
                      load_case{"text, not a module", "This is not a tracker module at all.\n", true,
                                sound_error::format},
                      load_case{"truncated module header", std::string("Extended Module: ") + std::string(20, 'x'),
                                true, sound_error::format}));

TEST(SoundLibrary, CallsBeforeInitAndWrongHandlesFail)
{
    sound_library library(sound_output::offline);
    EXPECT_EQ(library.get_version(), 0x00060000u);
    // The error is init and not file_open, so the missing init() is noticed before the file is
    // looked for.
    EXPECT_EQ(library.music_load("whatever.xm"), 0u);
    EXPECT_EQ(library.error_code(), static_cast<int>(sound_error::init));
    EXPECT_FALSE(library.start());
    ASSERT_TRUE(library.init(-1, 44100, 0));
    // A second init() is refused, and the library stays usable for the calls below.
    EXPECT_FALSE(library.init(-1, 44100, 0));
    EXPECT_EQ(library.error_code(), static_cast<int>(sound_error::already));
    // Nothing has been loaded, so 7 is no valid handle.
    EXPECT_FALSE(library.music_play(7));
    EXPECT_EQ(library.error_code(), static_cast<int>(sound_error::handle));
    EXPECT_EQ(library.channel_set_sync(7, 0, 0xFFFFFFFF, &record_sync), 0u);
}

TEST(SoundLibrary, OfflineClockFollowsRenderedSamplesOnly)
{
    sound_library library(sound_output::offline);
    ASSERT_TRUE(library.init(-1, 44100, 0));
    EXPECT_EQ(library.time_ms(), 0u);
    // 44100 frames are one second at this rate and the next 441 add 10 ms. No buffer is passed,
    // yet the clock still moves.
    library.advance(44100);
    EXPECT_EQ(library.time_ms(), 1000u);
    library.advance(441);
    EXPECT_EQ(library.time_ms(), 1010u);
}

// The fade really lowers the music and ends silent; offline it completes
// at once, since nobody renders while the caller waits for it.
TEST(SoundLibrary, OfflineFadeSilencesTheMusic)
{
    const fs::path path = xm_folder / "milky.xm";
    if (!fs::exists(path))
        GTEST_SKIP() << "shared test data not found at " << xm_folder;
    sound_library library(sound_output::offline);
    ASSERT_TRUE(library.init(-1, 44100, 0));
    const std::uint32_t handle = library.music_load(path.c_str());
    ASSERT_TRUE(library.start());
    ASSERT_TRUE(library.music_play(handle));
    // One second of stereo sound.
    std::vector<std::int16_t> audio(2 * 44100);
    library.advance(44100, audio);
    // Samples are widened to int before abs, since -32768 has no positive counterpart in 16 bits.
    int loudest = 0;
    for (std::int16_t v : audio)
        loudest = std::max(loudest, std::abs(int{v}));
    // Proves that there was something to hear; without it the silence below would prove nothing
    // about the fade.
    EXPECT_GT(loudest, 200);
    ASSERT_TRUE(library.slide_volume(0, 1, 1));
    EXPECT_FALSE(library.is_sliding());
    // Refills the same buffer, so the loud samples from before are overwritten.
    library.advance(44100, audio);
    for (std::int16_t v : audio)
        ASSERT_EQ(v, 0);
}

// Without a sound card the null output consumes audio at real-time pace:
// rows arrive and the fade ends by itself, so nothing waits forever.
TEST(SoundLibrary, NullOutputPlaysAndFades)
{
    const fs::path path = xm_folder / "pattern_loop_mpt.xm";
    if (!fs::exists(path))
        GTEST_SKIP() << "shared test data not found at " << xm_folder;
    sound_library library(sound_output::null);
    sync_library = &library;
    sync_calls.clear();
    ASSERT_TRUE(library.init(-1, 44100, 0));
    EXPECT_EQ(library.output(), sound_output::null);
    const std::uint32_t handle = library.music_load(path.c_str());
    ASSERT_NE(handle, 0u);
    // Set before playback starts, because this output moves on by itself and could pass the first
    // row otherwise.
    ASSERT_NE(library.channel_set_sync(handle, 0, 0xFFFFFFFF, &record_sync), 0u);
    ASSERT_TRUE(library.start());
    ASSERT_TRUE(library.music_play(handle));
    const std::uint32_t begin = library.time_ms();
    // Position 0 is order 0, row 0, so this waits for a later row, for at most 5 s of library
    // time.
    while (library.channel_get_position(handle) == 0 && library.time_ms() - begin < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(library.channel_get_position(handle), 0u);
    ASSERT_TRUE(library.slide_volume(0, 1, 1));
    // Unlike offline, the fade is still running here because it needs audio to be consumed.
    EXPECT_TRUE(library.is_sliding());
    // The deadline turns a fade that does not end into a failure instead of a hang.
    while (library.is_sliding())
        ASSERT_LT(library.time_ms() - begin, 10000u);
    EXPECT_TRUE(library.channel_stop(handle));
    EXPECT_TRUE(library.stop());
    library.free();
    // At least the first row and the later one that the wait above saw.
    EXPECT_GE(sync_calls.size(), 2u);
}

// The ring between the render thread and the device: every frame comes out
// once, in order, across the wrap, and a discard skips exactly what was
// written before it.
TEST(SampleRing, FramesComeOutOnceInOrderAcrossTheWrap)
{
    struct step {
        const char* what;
        std::size_t push, pop;  // frames offered, frames asked
        std::size_t pushed, popped;
        bool discard_first = false;
    };
    // With room for 8 frames: 5 go in, then 3 of 6 fit. Taking 4 leaves 4, so the next 4 written
    // run over the end and fill the ring again. The refill leaves 5 frames queued for the discard
    // to drop.
    const step steps[] = {
        {"fill part", 5, 0, 5, 0},
        {"fill to the brim, the rest refused", 6, 0, 3, 0},
        {"take some", 0, 4, 0, 4},
        {"write across the end", 4, 0, 4, 0},
        {"take across the end", 0, 8, 0, 8},
        {"empty gives nothing", 0, 3, 0, 0},
        {"refill", 7, 2, 7, 2},
        {"discard what is written", 0, 8, 0, 0, true},
        {"after a discard new frames come", 3, 8, 3, 3},
    };
    sample_ring ring;
    ring.resize(8);
    std::int16_t next_in = 0;
    std::int16_t next_out = 0;
    for (const step& s : steps) {
        std::vector<std::int16_t> in(s.push * 2);
        for (std::size_t i = 0; i < s.push; ++i) {
            // Frame n is the pair n and -n, so swapped channels or a read that starts in mid-frame
            // would show.
            in[2 * i] = static_cast<std::int16_t>(next_in + i);
            in[2 * i + 1] = static_cast<std::int16_t>(-(next_in + i));
        }
        if (s.discard_first)
            ring.discard();
        EXPECT_EQ(ring.push(in), s.pushed) << s.what;
        // Moves on by the frames accepted, so refused ones are offered again: the second step
        // offers 5 to 10, gets 5 to 7 in, and the next push starts at 8.
        next_in = static_cast<std::int16_t>(next_in + s.pushed);
        // The reader's next frame is now the first one written after the discard: 14 had been
        // taken, 19 written, so it goes on at 19.
        if (s.discard_first)
            next_out = static_cast<std::int16_t>(next_in);
        // 999 marks untouched samples; the frames of this test stay far below it.
        std::vector<std::int16_t> out(s.pop * 2, 999);
        ASSERT_EQ(ring.pop(out), s.popped) << s.what;
        for (std::size_t i = 0; i < s.popped; ++i) {
            ASSERT_EQ(out[2 * i], next_out) << s.what << " frame " << i;
            ASSERT_EQ(out[2 * i + 1], -next_out) << s.what << " frame " << i;
            ++next_out;
        }
        for (std::size_t i = s.popped * 2; i < out.size(); ++i)
            ASSERT_EQ(out[i], 999) << s.what << ": wrote past what it had";
        // All 8 frames count as usable, with no slot held back to tell full from empty.
        EXPECT_EQ(ring.queued() + ring.free_frames(), 8u) << s.what;
    }
}

// One thread writes a counting sequence in odd pieces, another reads it in
// other pieces: nothing lost, repeated or torn.
TEST(SampleRing, ProducerAndConsumerThreadsAgree)
{
    sample_ring ring;
    // Larger than the biggest single piece but far smaller than the total, so the ring wraps many
    // times.
    ring.resize(300);
    constexpr int total = 200000;
    std::thread producer([&] {
        std::vector<std::int16_t> piece;
        int value = 0;
        while (value < total) {
            // Pieces have 37 to 127 frames, and the last is cut so that the sequence ends exactly
            // at the total.
            const int n = std::min(37 + value % 91, total - value);
            piece.resize(std::size_t(n) * 2);
            for (int i = 0; i < n; ++i)
                piece[std::size_t(2 * i)] = piece[std::size_t(2 * i + 1)] = static_cast<std::int16_t>(value + i);
            // A full ring takes only part of a piece. done counts frames, hence the factor of two
            // for the sample offset, and the loop repeats until the rest has gone in.
            std::size_t done = 0;
            while (done < std::size_t(n))
                done += ring.push(std::span<const std::int16_t>(piece).subspan(done * 2));
            value += n;
        }
    });
    std::vector<std::int16_t> out(2 * 64);
    int expected = 0;
    while (expected < total) {
        // Asks for 1 to 64 frames, a rhythm unlike the producer's, so the two meet at many
        // different fill levels.
        const std::size_t got = ring.pop(std::span<std::int16_t>(out).first(2 * (1 + expected % 64)));
        for (std::size_t i = 0; i < got; ++i) {
            // The count goes beyond 16 bits, so both sides narrow it in the same way: 32768
            // appears as -32768 in both.
            ASSERT_EQ(out[2 * i], static_cast<std::int16_t>(expected));
            // The second channel carries the same value; a frame read when half written would
            // differ here.
            ASSERT_EQ(out[2 * i + 1], static_cast<std::int16_t>(expected));
            ++expected;
        }
    }
    producer.join();
}

// Runs with offline and null output alike, so both have to report the end and handle fades of a
// silent channel in the same way.
class ShortModule : public ::testing::TestWithParam<sound_output> {
protected:
    void SetUp() override
    {
        path = fs::temp_directory_path() / ("tarlo_short_" + std::to_string(::getpid()) + ".xm");
        // The helper returns the length of the module, which the tests compare with the playing
        // time.
        seconds = tarlo::testing::write_short_module(path.string());
    }
    void TearDown() override { fs::remove(path); }

    // Plays the module on `library` until it reports its end or a limit.
    void play_to_end(sound_library& library)
    {
        // A failed ASSERT in a helper leaves only the helper, so the calling test checks
        // finished() itself.
        ASSERT_TRUE(library.init(-1, 44100, 0));
        handle = library.music_load(path.c_str());
        ASSERT_NE(handle, 0u) << library.error_code();
        // Both globals are prepared before the sync is set and playback begins.
        sync_library = &library;
        sync_calls.clear();
        ASSERT_NE(library.channel_set_sync(handle, 0, 0xFFFFFFFF, &record_sync), 0u);
        ASSERT_TRUE(library.start());
        ASSERT_TRUE(library.music_play(handle));
        // Wall-clock time, so the 10 s limit holds even if the library's own clock stands still.
        const auto begin = std::chrono::steady_clock::now();
        while (!library.finished() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(10)) {
            // Offline time moves only through advance(), here 10 ms a step; the other output needs
            // nothing but waiting.
            if (library.output() == sound_output::offline)
                library.advance(441);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }

    fs::path path;
    double seconds = 0;
    // Wall-clock seconds spent in the playing loop; compared with the length only when the output
    // runs in real time.
    double elapsed = 0;
    std::uint32_t handle = 0;
};

// The end is reported once the module has played through, every row on the
// way; nothing is left to fade, so stopping never waits.
TEST_P(ShortModule, EndIsReportedAfterEveryRowAndStoppingDoesNotWait)
{
    sound_library library(GetParam());
    play_to_end(library);
    ASSERT_TRUE(library.finished()) << "no end after " << elapsed << " s";
    // Exactly one sync for each of the 64 rows: none is lost at the end, and the song does not
    // start over.
    ASSERT_EQ(sync_calls.size(), 64u);
    // Order 0 with row 63 in the upper half, which is 0x003F0000.
    EXPECT_EQ(sync_calls.back().first, 63u << 16);
    if (GetParam() == sound_output::offline) {
        // Two steps of 10 ms are allowed, as the end is noticed only between calls to advance().
        EXPECT_NEAR(library.time_ms(), seconds * 1000, 20);
    } else {
        // Played in real time, not rushed, not held up.
        EXPECT_GT(elapsed, seconds * 0.9);
        EXPECT_LT(elapsed, seconds + 1.0);
    }
    // The slide is accepted but already over, so code that waits for is_sliding() to clear goes on
    // at once.
    ASSERT_TRUE(library.slide_volume(0, 1, 1));
    EXPECT_FALSE(library.is_sliding()) << "a fade of an ended module waits";
    library.free();
}

// A stopped channel has nothing to fade either.
TEST_P(ShortModule, FadeOfAStoppedChannelEndsAtOnce)
{
    sound_library library(GetParam());
    ASSERT_TRUE(library.init(-1, 44100, 0));
    handle = library.music_load(path.c_str());
    ASSERT_TRUE(library.start());
    ASSERT_TRUE(library.music_play(handle));
    // Stopped before the fade, in contrast to the test above, where the module ran out by itself.
    ASSERT_TRUE(library.channel_stop(handle));
    ASSERT_TRUE(library.slide_volume(0, 1, 1));
    EXPECT_FALSE(library.is_sliding());
    // finished() means that the module played to its end; stopping it by hand does not count.
    EXPECT_FALSE(library.finished());
    library.free();
}

// Names the two runs by their output, so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(Outputs, ShortModule, ::testing::Values(sound_output::offline, sound_output::null),
                         [](const auto& info) { return info.param == sound_output::offline ? "offline" : "null"; });

}  // namespace
}  // namespace tarlo::platform
