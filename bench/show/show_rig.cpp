/*
 * Prepares the show once per process and then drives single parts through it. The first open_show
 * call fills two file-wide lists, the recorded music events and the part slots, which the
 * accessors hand out by reference and which stay empty if preparation fails. A caller turns a
 * slot's positions into times with time_of, picks a moment between them, and has replay feed the
 * recorded events through the real timeline up to it.
 */
#include "show_rig.h"

#include "alloc_counter.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "display/image_converter.h"
#include "platform/sound_library.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/bitmap_font.h"
#include "resources/blend.h"
#include "resources/filesystem.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "scene/load_3ds.h"
#include "parts/frame_objects.h"
#include "shell/music.h"
#include "core/random.h"
#include "shell/routines.h"

namespace tarlo {
demo_part& greetings_scroller_part();
}

namespace tarlo::bench {

namespace {

constexpr music_position show_end = 0x3200;

std::vector<sync_event> music_events;
std::vector<show_slot> slots;

// These own the objects that the shared raw pointers (frame_image, work_image, frame_output,
// info_font) refer to, so they have to live as long as parts may draw.
std::unique_ptr<image32> frame_storage;
std::unique_ptr<image32> work_storage;
std::unique_ptr<image32_output> output_storage;
std::unique_ptr<bitmap_font> font_storage;

void select_variant(bool simd)
{
    has_mmx = simd ? 1 : 0;
    set_default_engine(get_render_engine());
    resolve_routines(show_simd_level(simd));
}

void create_frame_objects()
{
    frame_storage = std::make_unique<image32>(frame_width, frame_height);
    work_storage = std::make_unique<image32>(frame_width, frame_height);
    output_storage = std::make_unique<image32_output>(frame_storage.get());
    frame_image = frame_storage.get();
    work_image = work_storage.get();
    frame_output = output_storage.get();
    std::unique_ptr<image32> picture = load_png32("infofont.png");
    font_storage = std::make_unique<bitmap_font>(*picture, info_font_charset);
    font_storage->set_space_width(5);
    font_storage->set_spacing(2);
    info_font = font_storage.get();
}

// Plays the module through the offline form at 10 ms steps and keeps the
// events the position callback queued, until the show's end position.
void collect_events()
{
    // Static, so the pointer given to music_use_library stays valid after this function returns.
    static platform::sound_library sound(platform::sound_output::offline);
    music_use_library(&sound);
    music_init();
    music_load("7davora2.xm");
    music_start();
    music_set_sync(sync_callback);
    const std::size_t step = sound.rate() / 100;
    // Far past the show's length: a module that never reaches the end
    // position must not hang the benchmark.
    const std::uint32_t limit_ms = 30 * 60 * 1000;
    for (;;) {
        sound.advance(step);
        sync_event e{};
        bool ended = false;
        // Drains the whole queue even once the end is seen, so later events of the same step are
        // kept as well.
        while (show_sync_queue.take(e)) {
            music_events.push_back(e);
            ended = ended || e.position >= show_end;
        }
        if (ended || sound.finished() || clock_ms() > limit_ms)
            break;
    }
    music_free();
}

void collect_slots()
{
    // Slot numbers start at 1, so entry i of the list gets number i + 1. The part pointer may be
    // null and is copied as it is.
    for (int i = 0; i < show_list_length; ++i)
        slots.push_back({i + 1, show_list[i]->part, show_list[i]->start, show_list[i]->end});
    slots.push_back({unscheduled_part_number, &greetings_scroller_part(), 0x0000, 0x0B00});
}

}  // namespace

bool open_show(bool simd, std::string& why)
{
    static std::string failure;
    // The lambda runs on the first call only. Later calls get that first result, failure included,
    // and their simd argument has no effect.
    static const bool ready = [simd] {
        const std::filesystem::path data = TARLO_DATA_DIR;
        if (!std::filesystem::exists(data / "tarlo.dat") || !std::filesystem::exists(data / "7davora2.xm")) {
            failure = "generated show data missing in " + data.string() + " (build the data first)";
            return false;
        }
        // Changes the folder of the whole process; the relative file names used from here on
        // depend on it.
        if (::chdir(data.c_str()) != 0) {
            failure = "cannot enter " + data.string();
            return false;
        }
        use_library("tarlo.dat");
        // Has to come before the parts load, because faces keep the span routines bound at that
        // time.
        select_variant(simd);
        srand(0x7A69);
        create_frame_objects();
        collect_events();
        collect_slots();
        // Show order, as the preload prepares them.
        for (const show_slot& s : slots) {
            if (!s.part)
                continue;
            // The flags are checked separately, so a part that is already initialised or loaded
            // does not repeat that step.
            if (!s.part->initialised)
                s.part->init();
            if (!s.part->loaded)
                s.part->load();
        }
        return true;
    }();
    why = failure;
    return ready;
}

const std::vector<show_slot>& show_slots() { return slots; }

const std::vector<sync_event>& show_events() { return music_events; }

// Scans from the front, so the events must be in playing order. With events at 0x0101 (100 ms) and
// 0x0200 (200 ms), position 0x0102 gives 0.2.
std::optional<double> time_of(music_position position, std::span<const sync_event> events)
{
    for (const sync_event& e : events)
        if (e.position >= position)
            return e.time_ms * 0.001;
    return std::nullopt;
}

// For a slot from 0x0200 and show_time 0.3, with events at 100, 200, 300 and 400 ms and the 200 ms
// one at 0x0200: the first is skipped, the second starts the part, the third is counted, and the
// fourth ends the loop. later_events is then 1.
replay_result replay(const show_slot& slot, double show_time, std::span<const sync_event> events)
{
    replay_result result;
    timeline_entry entry{slot.part, slot.start, slot.end};
    timeline_entry* const list[] = {&entry, nullptr};
    timeline_entry* const* current = list;
    // Shared between calls, so the reset is needed to drop what an earlier replay left behind.
    static sync_queue queue;
    queue.reset();
    bool reached = false;
    for (const sync_event& e : events) {
        // Stays true once set, so a later event with a lower position is still fed.
        reached = reached || e.position >= slot.start;
        if (!reached)
            continue;
        if (e.time_ms * 0.001 > show_time)
            break;
        queue.record(e.position, e.time_ms);
        // Read before the step, because timeline_step itself may make the entry active.
        const bool started = entry.active != 0;
        const std::uint64_t before = allocation_count();
        timeline_step(queue, current);
        // The step that starts the part may load it; only later ones count.
        if (started) {
            result.allocations += allocation_count() - before;
            ++result.later_events;
        }
    }
    return result;
}

}  // namespace tarlo::bench
