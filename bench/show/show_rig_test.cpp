// The benchmarks' own machinery: the allocation count they report and the
// replay that puts a part into its show state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "render/dyn_buffer.h"
#include "show_rig.h"

namespace {

using tarlo::bench::allocation_count;

// Pointers stored here escape, so the compiler cannot pair a new with its
// delete and drop both.
void* volatile sink = nullptr;

template <class T>
T* kept(T* p)
{
    sink = p;
    return p;
}

// Every form of operator new counts once; what is freed does not uncount.
TEST(allocation_counter, counts_each_operator_new_form)
{
    struct alignas(64) wide {
        char bytes[64];
    };
    struct step {
        const char* what;
        void (*run)();
        std::uint64_t expected;
    };
    const step steps[] = {
        {"new int", [] { delete kept(new int(3)); }, 1},
        {"new[]", [] { delete[] kept(new char[100]); }, 1},
        {"aligned new", [] { delete kept(new wide{}); }, 1},
        {"nothrow new", [] { delete kept(new (std::nothrow) int(1)); }, 1},
        {"make_unique of an array", [] { kept(std::make_unique<int[]>(1000).get()); }, 1},
        {"vector reserve then fill", [] {
             std::vector<int> v;
             v.reserve(64);
             for (int i = 0; i < 64; ++i) v.push_back(i);
             kept(v.data());
         }, 1},
        {"malloc", [] { std::free(kept(std::malloc(32))); }, 0},
    };
    for (const step& s : steps) {
        const std::uint64_t before = allocation_count();
        s.run();
        EXPECT_EQ(allocation_count() - before, s.expected) << s.what;
    }
}

// The per-frame figure leaves the arenas out because their blocks come from
// malloc; if that changed, every frame would seem to allocate.
TEST(allocation_counter, arena_blocks_are_not_counted)
{
    tarlo::dyn_buffer arena(4096);
    const std::uint64_t before = allocation_count();
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < 100; ++i)
            ASSERT_NE(arena.allocate(256), nullptr);
        arena.reset();
    }
    // The block list itself may grow once; blocks must not show up at all.
    EXPECT_LE(allocation_count() - before, 8u);
    const std::uint64_t settled = allocation_count();
    for (int i = 0; i < 100; ++i)
        arena.allocate(256);
    arena.reset();
    EXPECT_EQ(allocation_count(), settled);
}

// Records what the timeline asked of it.
class recording_part final : public tarlo::demo_part {
public:
    void load() override
    {
        demo_part::load();
        calls.push_back("load");
    }
    void start(double t) override { calls.push_back("start " + std::to_string(int(t * 1000))); }
    void stop() override { calls.push_back("stop"); }
    tarlo::image32* render(double) override { return nullptr; }
    void sync(tarlo::music_position p, double t) override
    {
        if (p == allocating_position)
            kept(new int(1));
        calls.push_back("sync " + std::to_string(p) + " " + std::to_string(int(t * 1000)));
    }
    std::vector<std::string> calls;
    tarlo::music_position allocating_position = 0;
};

const std::vector<tarlo::sync_event> music = {
    {0x0100, 0}, {0x0101, 100}, {0x0200, 200}, {0x0201, 300}, {0x0300, 400}, {0x0301, 500},
};

TEST(replay, feeds_the_entry_from_its_start_up_to_the_time)
{
    struct row {
        double show_time;
        std::vector<std::string> calls;
    };
    const row rows[] = {
        // The events before the entry's start never reach it.
        {0.2, {"load", "start 200", "sync 512 200"}},
        // Inclusive: the event at exactly the time is applied.
        {0.3, {"load", "start 200", "sync 512 200", "sync 513 300"}},
        // The end position is never reached before the entry's end time.
        {0.399, {"load", "start 200", "sync 512 200", "sync 513 300"}},
    };
    for (const row& r : rows) {
        recording_part part;
        const tarlo::bench::show_slot slot{1, &part, 0x0200, 0x0300};
        tarlo::bench::replay(slot, r.show_time, music);
        EXPECT_EQ(part.calls, r.calls) << "at " << r.show_time;
    }
}

// The figure is what sync does between frames, not what loading and the
// first step did.
TEST(replay, counts_the_allocations_of_the_steps_after_the_start)
{
    struct row {
        tarlo::music_position allocating;
        std::uint64_t expected;
    };
    // The starting event's sync is not counted, the next one's is. (The
    // recorded call texts fit the strings' own buffers; the list is reserved.)
    const row rows[] = {{0x0200, 0}, {0x0201, 1}};
    for (const row& r : rows) {
        recording_part part;
        part.calls.reserve(16);
        part.allocating_position = r.allocating;
        const tarlo::bench::show_slot slot{1, &part, 0x0200, 0x0300};
        const tarlo::bench::replay_result result = tarlo::bench::replay(slot, 0.3, music);
        EXPECT_EQ(result.later_events, 1);
        EXPECT_EQ(result.allocations, r.expected) << std::hex << r.allocating;
    }
}

TEST(replay, a_loaded_part_is_restarted_without_loading_again)
{
    recording_part part;
    const tarlo::bench::show_slot slot{1, &part, 0x0201, 0x0300};
    tarlo::bench::replay(slot, 0.35, music);
    part.calls.clear();
    tarlo::bench::replay(slot, 0.35, music);
    EXPECT_EQ(part.calls, (std::vector<std::string>{"start 300", "sync 513 300"}));
}

TEST(replay, time_of_a_position_is_the_first_event_at_or_past_it)
{
    struct row {
        tarlo::music_position position;
        std::optional<double> seconds;
    };
    const row rows[] = {{0x0100, 0.0}, {0x0102, 0.2}, {0x0301, 0.5}, {0x0302, std::nullopt}};
    for (const row& r : rows)
        EXPECT_EQ(tarlo::bench::time_of(r.position, music), r.seconds) << std::hex << r.position;
}

}  // namespace
