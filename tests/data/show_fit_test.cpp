// How the generated data meets the effects' fixed cameras, formulas and cues:
// each check runs the effect (or the music) as the show does and measures
// what a viewer would see.
#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "music.h"
#include "parts/morphing_sphere.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "show_data.h"

namespace tarlo {
namespace {

using position_times = std::map<std::uint32_t, double>;

struct played_module {
    position_times starts;          // first start of every position, seconds
    std::vector<float> level;       // peak of every 10 ms block, both channels
    static constexpr double block = 0.01;
};

// Plays the generated module as the show does (once through) and notes when
// every position starts and how loud every 10 ms are.
const played_module& generated_music()
{
    static const played_module played = [] {
        played_module m;
        const std::vector<std::uint8_t> bytes = datagen::write_xm(datagen::compose_music());
        openmpt::module mod(bytes);
        constexpr std::int32_t rate = 8000;
        constexpr std::size_t frames = rate / 100;
        std::vector<float> left(frames), right(frames);
        std::size_t done = 0;
        for (;;) {
            const std::uint32_t position =
                std::uint32_t(mod.get_current_order()) << 8 | std::uint32_t(mod.get_current_row());
            m.starts.emplace(position, double(done) / rate);
            const std::size_t n = mod.read(rate, frames, left.data(), right.data());
            if (n == 0)
                break;
            float peak = 0;
            for (std::size_t i = 0; i < n; ++i)
                peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            m.level.push_back(peak);
            done += n;
        }
        return m;
    }();
    return played;
}

// The first start of `position`; fails the test when it never plays.
double time_of(std::uint32_t position)
{
    const position_times& starts = generated_music().starts;
    auto it = starts.find(position);
    EXPECT_NE(it, starts.end()) << std::hex << "position 0x" << position << " never plays";
    return it == starts.end() ? 0.0 : it->second;
}

// ---- morphing sphere ------------------------------------------------------

// Distance from the camera to the surface of every object of the scene just
// rendered, measured against the object's bounding sphere about its origin
// (the models are star-shaped about it): negative when the camera is inside.
double clearance(tarlo::scene& sc)
{
    double nearest = 1e9;
    for (const auto& o : sc.objects()) {
        if (o->vertices().empty())
            continue;  // cameras and lights
        const _3dvect centre = transform({0, 0, 0}, o->object_to_camera());
        double radius = 0;
        for (const vertex& v : o->vertices())
            radius = std::max(radius, double(length(transform(v.position, o->object_to_camera()) - centre)));
        nearest = std::min(nearest, double(length(centre)) - radius);
    }
    return nearest;
}

TEST(MorphingSphereFit, CameraStaysOutsideEveryModelThroughEveryKick)
{
    if (!testing::open_show_data())
        GTEST_SKIP() << "generated show data missing: " << testing::show_archive_path();
    morphing_sphere part;
    part.load();
    const double start = time_of(0x1E00), end = time_of(0x2010);
    part.start(start);
    // The kicks come every 16 rows from the entry's first row on; between
    // two kicks the camera drifts along the kick's direction.
    std::vector<std::uint32_t> kicks;
    for (std::uint32_t p = 0x1E00; p < 0x2010; p = (p & 0xFF) == 0x30 ? (p & 0xFF00) + 0x100 : p + 0x10)
        kicks.push_back(p);
    constexpr double margin = 10;
    for (std::size_t k = 0; k < kicks.size(); ++k) {
        const double from = time_of(kicks[k]);
        const double to = k + 1 < kicks.size() ? time_of(kicks[k + 1]) : end;
        part.sync(kicks[k], from);
        double worst = 1e9, worst_time = from;
        for (double t = from; t < to; t += 0.02) {
            part.render(t);
            const double c = clearance(*part.current_scene());
            if (c < worst)
                worst = c, worst_time = t;
        }
        EXPECT_GE(worst, margin) << "kick " << k << std::hex << " at 0x" << kicks[k] << std::dec
                                 << ": camera " << worst << " units from the model's surface at " << worst_time
                                 << " s";
    }
    part.unload();
}

// ---- the finale -----------------------------------------------------------

TEST(FinaleFit, MusicDecaysToSilenceAsThePictureFades)
{
    const double fade_start = time_of(0x2E00), show_end = time_of(0x3200);
    // The picture is black 18 s after the fade starts; the show ends soon
    // after, not long after.
    EXPECT_GE(show_end - fade_start, 18.0);
    EXPECT_LE(show_end - fade_start, 20.0);

    // The sound's last audible block (above -50 dB) before the show's end
    // falls within a second of the picture's.
    const played_module& m = generated_music();
    const std::size_t end_block = std::size_t(show_end / played_module::block);
    ASSERT_LE(end_block, m.level.size());
    std::size_t last_heard = 0;
    for (std::size_t i = 0; i < end_block; ++i)
        if (m.level[i] > 0.00316f)
            last_heard = i;
    const double sound_ends = double(last_heard + 1) * played_module::block - fade_start;
    EXPECT_GE(sound_ends, 17.0);
    EXPECT_LE(sound_ends, 19.0);
    // Until then it is heard: no gap of a second inside the last phrase.
    std::size_t quiet = 0;
    for (std::size_t i = std::size_t(fade_start / played_module::block); i < last_heard; ++i) {
        quiet = m.level[i] > 0.00316f ? 0 : quiet + 1;
        EXPECT_LT(double(quiet) * played_module::block, 1.0) << "silent at " << double(i) * played_module::block;
        if (double(quiet) * played_module::block >= 1.0)
            break;
    }
}

}  // namespace
}  // namespace tarlo
