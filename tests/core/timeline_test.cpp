/*
 * Tests how music positions drive the list of show parts. Events go into a sync_queue, and
 * timeline_step drains it, stopping, starting and syncing entries while it moves a pointer along a
 * null-terminated list. Recording parts write their calls into one shared log, which the tests
 * compare with the expected order. Further tests seek in the real show list over a fake music,
 * with its parts taken out for the time, and the last ones check the queue alone, including with
 * two threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/timeline.h"

namespace tarlo {
namespace {

// Shared by all recording parts of all tests, so that calls to different parts keep their relative
// order. Nothing empties it automatically: a test that compares it has to clear it first.
std::vector<std::string> calls;

// Logs every operation as "<name>.<op> args".
class recording_part : public demo_part {
public:
    explicit recording_part(std::string name) : name_(std::move(name)) {}
    // The base version runs first, so the part goes through its normal loading and the log entry
    // is only an addition.
    void load() override
    {
        demo_part::load();
        log("load");
    }
    void start(double t) override { log("start " + seconds(t)); }
    void stop() override { log("stop"); }
    image32* render(double) override { return nullptr; }
    // Position 0x0409 at 4 seconds on part B is logged as "B.sync 0409 4.000": four hex digits,
    // then seconds with three decimals.
    void sync(music_position p, double t) override
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "sync %04X ", p);
        log(buffer + seconds(t));
    }

private:
    void log(const std::string& what) { calls.push_back(name_ + "." + what); }
    static std::string seconds(double t)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.3f", t);
        return buffer;
    }
    std::string name_;
};

struct timeline_case {
    const char* what;
    std::vector<sync_event> events;
    bool preloaded;
    std::vector<std::string> expected;
};

// GoogleTest finds this overload through the type's namespace and prints the description of a
// failing case instead of its raw bytes.
void PrintTo(const timeline_case& c, std::ostream* os) { *os << c.what; }

// Three contiguous parts: A 0x0000-0x0409, B 0x0409-0x1202, C 0x1202-0x1600.
struct three_part_show {
    // Marking the parts as loaded keeps load calls out of the log. Without it each part is loaded
    // when its turn comes.
    explicit three_part_show(bool preloaded)
    {
        if (preloaded)
            a.loaded = b.loaded = c.loaded = 1;
    }
    // Queues `events` and runs one step over them.
    void step(const std::vector<sync_event>& events)
    {
        for (const sync_event& e : events)
            queue.record(e.position, e.time_ms);
        // `current` is passed on by reference and keeps its place, so a second step() continues
        // where the first one ended.
        timeline_step(queue, current);
    }
    recording_part a{"A"}, b{"B"}, c{"C"};
    // Each end is the next start and does not belong to the entry: position 0x0409 stops A and
    // starts B.
    timeline_entry ea{&a, 0x0000, 0x0409}, eb{&b, 0x0409, 0x1202}, ec{&c, 0x1202, 0x1600};
    timeline_entry* const list[4] = {&ea, &eb, &ec, nullptr};
    // Points into this object's own list, so a copy of the show would go on using the list of the
    // original.
    timeline_entry* const* current = list;
    sync_queue queue;
};

class TimelineStep : public ::testing::TestWithParam<timeline_case> {};

// The music's end ends the list wherever it stands: the running entry is
// stopped like at its end position, nothing later starts.
TEST(TimelineEnd, StopsTheRunningEntryAndEndsTheList)
{
    struct end_case {
        const char* what;
        std::vector<sync_event> events;
        std::vector<std::string> expected;  // calls made by the end alone
        int done;                           // entries marked done afterwards
    };
    const end_case cases[] = {
        {"before the first start", {}, {}, 0},
        {"while the first runs", {{0x0000, 0}, {0x0103, 500}}, {"A.stop"}, 1},
        {"while the second runs", {{0x0000, 0}, {0x0409, 900}}, {"B.stop"}, 2},
        {"after the last stop", {{0x0000, 0}, {0x0409, 900}, {0x1202, 1500}, {0x1600, 2000}}, {}, 3},
    };
    for (const end_case& c : cases) {
        // Each case gets a new show, because active, done and the current pointer carry over from
        // step to step.
        three_part_show show(true);
        show.step(c.events);
        // Drops the calls made on the way to this point, leaving only those of the end itself.
        calls.clear();
        timeline_end(show.current);
        EXPECT_EQ(calls, c.expected) << c.what;
        EXPECT_EQ(*show.current, nullptr) << c.what;
        EXPECT_EQ(show.ea.done + show.eb.done + show.ec.done, c.done) << c.what;
        // Later events change nothing.
        show.step({{0x1500, 3000}});
        EXPECT_EQ(calls, c.expected) << c.what;
    }
}

TEST_P(TimelineStep, CallsPartsInOrder)
{
    const timeline_case& c = GetParam();
    calls.clear();
    three_part_show show(c.preloaded);
    show.step(c.events);
    EXPECT_EQ(calls, c.expected);
    // Whatever came before, the queue is drained.
    sync_event left;
    // An event left in the queue would be played late, in the next step, so the queue must be
    // empty even when the list has ended.
    EXPECT_FALSE(show.queue.take(left));
}

// One event moves the list by one entry at most. Position 0x1210 is past B's end at 0x1202, yet B
// is started and synced with it, and its stop waits for the next event. The event that starts an
// entry is not held against that entry's end either: 0x0409 as the first event still starts A. The
// cases are named by number because test names cannot hold the spaces and punctuation of the
// descriptions.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimelineStep,
    ::testing::Values(
        timeline_case{"first event starts the first part and syncs it",
                      {{0x0000, 1500}},
                      true,
                      {"A.start 1.500", "A.sync 0000 1.500"}},
        timeline_case{"a repeated position gives one event",
                      {{0x0000, 1000}, {0x0000, 1100}, {0x0001, 1200}},
                      true,
                      {"A.start 1.000", "A.sync 0000 1.000", "A.sync 0001 1.200"}},
        timeline_case{"one event stops a part and starts the next, which is synced",
                      {{0x0000, 0}, {0x0409, 4000}},
                      true,
                      {"A.start 0.000", "A.sync 0000 0.000", "A.stop", "B.start 4.000", "B.sync 0409 4.000"}},
        timeline_case{"a jump past two ends stops both and starts the third",
                      {{0x0000, 0}, {0x0409, 10}, {0x1300, 20}},
                      true,
                      {"A.start 0.000", "A.sync 0000 0.000", "A.stop", "B.start 0.010",
                       "B.sync 0409 0.010", "B.stop", "C.start 0.020", "C.sync 1300 0.020"}},
        timeline_case{"a jump from before the first end straight into the third part",
                      {{0x0000, 0}, {0x1210, 20}},
                      true,
                      {"A.start 0.000", "A.sync 0000 0.000", "A.stop", "B.start 0.020", "B.sync 1210 0.020"}},
        timeline_case{"under lowmem the part is loaded inside the step, before start",
                      {{0x0000, 0}, {0x0409, 5}},
                      false,
                      {"A.load", "A.start 0.000", "A.sync 0000 0.000", "A.stop", "B.load", "B.start 0.005",
                       "B.sync 0409 0.005"}},
        timeline_case{"0x1202 is past 0x11FF: unsigned order-major comparison",
                      {{0x0409, 0}, {0x11FF, 1}, {0x1202, 2}},
                      true,
                      {"A.start 0.000", "A.sync 0409 0.000", "A.stop", "B.start 0.001", "B.sync 11FF 0.001",
                       "B.stop", "C.start 0.002", "C.sync 1202 0.002"}},
        timeline_case{"events after the end are drained with no part call",
                      {{0x0000, 0}, {0x0409, 1}, {0x1202, 2}, {0x1600, 3}, {0x1601, 4}, {0x3200, 5}},
                      true,
                      {"A.start 0.000", "A.sync 0000 0.000", "A.stop", "B.start 0.001", "B.sync 0409 0.001",
                       "B.stop", "C.start 0.002", "C.sync 1202 0.002", "C.stop"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Timeline, WaitingEntryBeforeItsStartGetsSyncButNoStart)
{
    calls.clear();
    recording_part a("A");
    a.loaded = 1;
    timeline_entry ea{&a, 0x0100, 0x0200};
    timeline_entry* const list[] = {&ea, nullptr};
    timeline_entry* const* current = list;
    sync_queue queue;
    // 0x0010 is before the entry's start at 0x0100, so the part hears of the position but does not
    // start, and the list does not move.
    queue.record(0x0010, 7);
    timeline_step(queue, current);
    EXPECT_EQ(calls, std::vector<std::string>{"A.sync 0010 0.007"});
    EXPECT_EQ(ea.active, 0);
    EXPECT_EQ(current, list);
}

TEST(Timeline, EntryStateAndStartTimeAreKept)
{
    calls.clear();
    recording_part a("A"), b("B");
    timeline_entry ea{&a, 0x0000, 0x0100}, eb{&b, 0x0100, 0x0200};
    timeline_entry* const list[] = {&ea, &eb, nullptr};
    timeline_entry* const* current = list;
    sync_queue queue;
    queue.record(0x0000, 250);
    queue.record(0x0100, 1250);
    // One step handles both events: the first starts A at 250 ms, the second stops it and starts B
    // at 1250 ms. A's start time stays readable after it is done.
    timeline_step(queue, current);
    EXPECT_EQ(ea.done, 1);
    EXPECT_DOUBLE_EQ(ea.start_time, 0.25);
    EXPECT_EQ(eb.active, 1);
    EXPECT_EQ(eb.done, 0);
    EXPECT_DOUBLE_EQ(eb.start_time, 1.25);
    EXPECT_EQ(current, list + 1);
    queue.record(0x0200, 2000);
    timeline_step(queue, current);
    EXPECT_EQ(eb.done, 1);
    EXPECT_EQ(*current, nullptr);
}

TEST(Timeline, EntryWithoutPartKeepsTheSchedule)
{
    calls.clear();
    recording_part b("B");
    b.loaded = 1;
    // An entry without a part still becomes active and done by position, so the entries after it
    // start on time. All events here have time 0, which shows that positions alone drive the
    // schedule.
    timeline_entry ea{nullptr, 0x0000, 0x0100}, eb{&b, 0x0100, 0x0200};
    timeline_entry* const list[] = {&ea, &eb, nullptr};
    timeline_entry* const* current = list;
    sync_queue queue;
    queue.record(0x0000, 0);
    queue.record(0x0050, 0);
    timeline_step(queue, current);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ea.active, 1);
    queue.record(0x0100, 0);
    timeline_step(queue, current);
    EXPECT_EQ(ea.done, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"B.start 0.000", "B.sync 0100 0.000"}));
}

TEST(Timeline, RunningEntryIsTheStartedCurrentEntryWithAPart)
{
    recording_part b("B");
    b.loaded = 1;
    timeline_entry ea{nullptr, 0x0000, 0x0100}, eb{&b, 0x0100, 0x0200};
    timeline_entry* const list[] = {&ea, &eb, nullptr};
    // running_entry() reads the global current_entry, so this test moves the global itself and
    // puts it back at the end. The checks are EXPECT and not ASSERT, so a failure cannot skip that
    // last line.
    timeline_entry* const* saved = current_entry;
    current_entry = nullptr;
    EXPECT_EQ(running_entry(), nullptr);  // music not started
    current_entry = list;
    sync_queue queue;
    queue.record(0x0000, 0);
    timeline_step(queue, current_entry);
    EXPECT_EQ(running_entry(), nullptr);  // started, but no part object
    queue.record(0x0100, 0);
    timeline_step(queue, current_entry);
    EXPECT_EQ(running_entry(), &eb);
    queue.record(0x0200, 0);
    timeline_step(queue, current_entry);
    EXPECT_EQ(running_entry(), nullptr);  // the show is over
    current_entry = saved;
}

TEST(ShowList, FourteenContiguousEntriesFromZeroToOrderFifty)
{
    // The loop below reads 14 entries, so a shorter list has to stop the test here. The length
    // does not count the closing null.
    ASSERT_EQ(show_list_length, 14);
    EXPECT_EQ(show_list[14], nullptr);
    const music_position starts[] = {0x0000, 0x0409, 0x0B00, 0x0F00, 0x1202, 0x1600, 0x1800,
                                     0x1D00, 0x1E00, 0x2010, 0x2400, 0x2500, 0x2910, 0x2C00};
    // Each end must equal the next start, as a gap or an overlap would shift a change of parts.
    // The last end, 0x3200, is order 0x32 = 50, row 0.
    for (int i = 0; i < 14; ++i) {
        ASSERT_NE(show_list[i], nullptr) << i;
        EXPECT_EQ(show_list[i]->start, starts[i]) << i;
        EXPECT_EQ(show_list[i]->end, i + 1 < 14 ? starts[i + 1] : 0x3200u) << i;
        EXPECT_EQ(show_list[i]->active, 0) << i;
        EXPECT_EQ(show_list[i]->done, 0) << i;
    }
}

// A music of the caller's making: its row map, and a log of what a seek
// does to it.
class fake_music final : public timeline_music {
public:
    // Each row holds its first frame and its position. The tests may replace the rows after the
    // music is in use.
    std::vector<music_row> rows;
    std::uint32_t frames_per_second = 1000;
    bool is_paused = false;
    std::vector<std::string> log;

    std::size_t row_count() override { return rows.size(); }
    // at() throws on an index past the end, so a lookup that runs off the map fails the test
    // instead of reading stray memory.
    music_row row(std::size_t index) override { return rows.at(index); }
    std::uint32_t rate() override { return frames_per_second; }
    void seek(std::size_t index) override { log.push_back("seek " + std::to_string(index)); }
    void hold(bool held) override { log.push_back(held ? "hold" : "go on"); }
    bool paused() override { return is_paused; }
};

// Orders 0 to 15 of 64 rows each, 10 ms a row at 1000 frames a second.
std::vector<music_row> sixteen_orders()
{
    // Row 265 starts at frame 2650 and has position 265 / 64 * 256 + 265 % 64 = 0x0409, the start
    // of the second show entry.
    std::vector<music_row> rows;
    for (std::uint32_t i = 0; i < 16 * 64; ++i)
        rows.push_back({std::uint64_t(i) * 10, (i / 64) * 256 + i % 64});
    return rows;
}

// The show list on the fake music, its entries without part objects so that
// a replay calls no effect; everything is put back afterwards.
struct seekable_show {
    seekable_show()
    {
        for (int i = 0; i < show_list_length; ++i) {
            parts.push_back(show_list[i]->part);
            show_list[i]->part = nullptr;
        }
        music.rows = sixteen_orders();
        timeline_use_music(&music);
    }
    ~seekable_show()
    {
        // Rewinding comes first, while the entries still have no part, so it cannot reach a real
        // effect. The music is taken out of use before this object and its fake_music are gone,
        // and the queue is reset so that no event or remembered position reaches the next test.
        timeline_rewind(current_entry);
        current_entry = saved_current;
        for (int i = 0; i < show_list_length; ++i)
            show_list[i]->part = parts[std::size_t(i)];
        timeline_use_music(nullptr);
        show_sync_queue.reset();
    }
    fake_music music;
    std::vector<demo_part*> parts;
    // Read before the constructor body runs, so it holds the value from before this object changed
    // anything.
    timeline_entry* const* saved_current = current_entry;
};

TEST(TimelineRows, LookupsFollowTheRowMap)
{
    seekable_show show;
    struct frame_case {
        std::uint64_t frame;
        std::size_t row;
    };
    // The result is the last row that starts at or before the frame: frame 9 is in row 0, frame 10
    // starts row 1. A frame past the end gives the last row, 1023.
    for (const frame_case& c : {frame_case{0, 0}, {9, 0}, {10, 1}, {9999, 999}, {10000, 1000}, {10230, 1023},
                                {~std::uint64_t(0), 1023}})
        EXPECT_EQ(row_at_frame(c.frame), c.row) << "frame " << c.frame;
    struct position_case {
        music_position position;
        std::size_t row;
    };
    // This lookup goes the other way, to the first row at or after the position. Order 4 has no
    // row 64, so 0x0440 gives row 320, the first of order 5. Past the last row the result is the
    // row count, 1024, which is not a valid index.
    for (const position_case& c : {position_case{0x0000, 0}, {0x0408, 264}, {0x0409, 265}, {0x0440, 320},
                                   {0x0F00, 960}, {0x0F3F, 1023}, {0x0F40, 1024}, {0x3200, 1024}})
        EXPECT_EQ(row_at_position(c.position), c.row) << std::hex << "position " << c.position;
    // The last entry ends at 0x3200, past this music's end: its last row.
    EXPECT_EQ(show_length_ms(), 10230u);
    // The show ends where position 0x3200 starts, 44100 * 3 frames at 44100 a second, or 3000 ms.
    // The later row at 4 seconds does not count.
    show.music.rows = {{0, 0x0000}, {44100 * 3, 0x3200}, {44100 * 4, 0x3201}};
    show.music.frames_per_second = 44100;
    EXPECT_EQ(show_length_ms(), 3000u);
    EXPECT_EQ(row_at_frame(44100 * 3 - 1), 0u);

    timeline_use_music(nullptr);  // no music: an empty map
    EXPECT_EQ(row_at_frame(1000), 0u);
    EXPECT_EQ(row_at_position(0x0409), 0u);
    EXPECT_EQ(show_length_ms(), 0u);
    EXPECT_FALSE(show_seek_row(0));
}

// A seek replays every earlier row with its time, more rows than the queue
// holds, then plays on from the row, held again when the music was paused.
TEST(TimelineRows, SeekPutsTheShowWhereAPlayThroughStands)
{
    struct seek_case {
        std::size_t row;
        bool paused;
        int current;           // the list entry current afterwards
        bool active;           // and whether it runs
        double start_time;     // since when
        std::vector<std::string> log;
    };
    // Only rows before the target are replayed. Row 265 is 0x0409, so seeking to 266 is the first
    // seek that finds entry 1 started, at 2.65 s. Row 1000 is past 0x0F00, which is row 960, so
    // entry 3 has been running since 9.6 s. Row 0 replays nothing and leaves the first entry
    // waiting.
    const seek_case cases[] = {
        {0, false, 0, false, 0.0, {"hold", "seek 0", "go on"}},
        {1, false, 0, true, 0.0, {"hold", "seek 1", "go on"}},
        {266, true, 1, true, 2.65, {"hold", "seek 266", "hold"}},
        {1000, false, 3, true, 9.6, {"hold", "seek 1000", "go on"}},
    };
    for (const seek_case& c : cases) {
        // Made anew for each case. Its destructor restores the global show list even when an
        // ASSERT leaves the test early.
        seekable_show show;
        show.music.is_paused = c.paused;
        ASSERT_TRUE(show_seek_row(c.row)) << c.row;
        EXPECT_EQ(show.music.log, c.log) << c.row;
        ASSERT_EQ(current_entry, show_list + c.current) << c.row;
        EXPECT_EQ(bool((*current_entry)->active), c.active) << c.row;
        EXPECT_DOUBLE_EQ((*current_entry)->start_time, c.start_time) << c.row;
        for (int i = 0; i < c.current; ++i)
            EXPECT_EQ(show_list[i]->done, 1) << c.row << ", entry " << i;
        // The next event is the music's own, the row sought.
        sync_event next;
        EXPECT_FALSE(show_sync_queue.take(next)) << c.row;
    }
    seekable_show show;
    // The row count itself is one past the last row. The seek is refused before the music is held
    // or moved, so the log stays empty.
    EXPECT_FALSE(show_seek_row(show.music.rows.size()));
    EXPECT_TRUE(show.music.log.empty());
}

TEST(SyncQueue, FullRingDropsNewEventsAndKeepsOldOnesIntact)
{
    sync_queue queue;
    // The ring holds 256 events, so 300 - 256 = 44 are refused. Position 0 comes first and must be
    // accepted, so a new queue may not take it for a repeat.
    for (music_position p = 0; p < 300; ++p)
        queue.record(p, p * 10);
    EXPECT_EQ(queue.dropped(), 44u);
    sync_event e;
    for (music_position p = 0; p < 256; ++p) {
        ASSERT_TRUE(queue.take(e));
        EXPECT_EQ(e.position, p);
        EXPECT_EQ(e.time_ms, p * 10);
    }
    EXPECT_FALSE(queue.take(e));
    // The last dropped position was never remembered, so it is queued again.
    EXPECT_TRUE(queue.record(299, 1));
    ASSERT_TRUE(queue.take(e));
    EXPECT_EQ(e.position, 299u);
}

TEST(SyncQueue, CountersWrapAroundFreely)
{
    // Run the free-running counters through many laps of the ring.
    sync_queue queue;
    sync_event e;
    // 5000 events make over 19 laps of the 256 places. Three go in and three come out at a time,
    // and as 3 does not divide 256, the groups cross the end of the ring at different points.
    for (std::uint32_t i = 0; i < 5000; ++i) {
        ASSERT_TRUE(queue.record(i, ~i));
        if (i % 3 == 2) {
            for (std::uint32_t j = i - 2; j <= i; ++j) {
                ASSERT_TRUE(queue.take(e));
                ASSERT_EQ(e.position, j);
                ASSERT_EQ(e.time_ms, ~j);
            }
        }
    }
}

// A producer thread and the consumer hammer the queue; every event comes
// through once, in order, never torn (time is derived from the position).
// Built with TARLO_TSAN this also checks the memory ordering.
TEST(SyncQueue, ProducerAndConsumerThreadsLoseAndTearNothing)
{
    sync_queue queue;
    constexpr std::uint32_t total = 200000;
    std::atomic<bool> done{false};
    // Without this flag a consumer that stops early would leave the ring full, the producer would
    // retry for ever, and join() would never return.
    std::atomic<bool> stop{false};  // the consumer gave up: do not wait for room
    std::thread producer([&] {
        for (std::uint32_t p = 1; p <= total && !stop.load();) {
            // A refused event is tried again with the same p, so a full ring delays the producer
            // but leaves no gap in the sequence.
            if (queue.record(p, p * 2654435761u))
                ++p;
            else
                std::this_thread::yield();  // full: the consumer is behind
        }
        // Set only after the last event is recorded, which lets the consumer take an empty queue
        // together with this flag as the end.
        done = true;
    });
    std::uint32_t expected = 1;
    bool torn = false;
    sync_event e;
    for (;;) {
        // Read the flag before trying: whatever was recorded before it was set
        // is then still seen by this take or a later one.
        const bool finished = done.load();
        if (queue.take(e)) {
            // The time is the position times an odd constant, wrapping at 32 bits, so a position
            // paired with another event's time does not match.
            if (e.position != expected || e.time_ms != expected * 2654435761u) {
                torn = true;
                break;
            }
            ++expected;
        } else if (finished) {
            // If the flag were read after the failed take, the producer could record its last
            // event and set the flag in between, and the loop would leave with that event still
            // queued.
            break;
        } else {
            std::this_thread::yield();
        }
    }
    // Has to come before join(), since the producer may still be waiting for room. After a full
    // run it changes nothing.
    stop = true;
    producer.join();
    EXPECT_FALSE(torn) << "event " << expected << " came as position " << e.position << ", time " << e.time_ms;
    EXPECT_EQ(expected, total + 1);
}

}  // namespace
}  // namespace tarlo
