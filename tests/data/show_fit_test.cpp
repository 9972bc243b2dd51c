// How the generated data meets the effects' fixed cameras, formulas and cues:
// each check runs the effect (or the music) as the show does and measures
// what a viewer would see.
#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <memory>
#include <vector>

#include "music.h"
#include "parts/morphing_sphere.h"
#include "parts/finned_sphere.h"
#include "parts/pipe.h"
#include "parts/title.h"
#include "resources/bitmap_font.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "parts/frame_objects.h"
#include "scene/mesh.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "show_data.h"
#include "parts/load_sprite.h"
#include "resources/rle_sprite.h"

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

// ---- pulsing pipe -----------------------------------------------------------

_3dvect unit(_3dvect v) { return v * (1 / length(v)); }

// Nearest front-facing wall (as the pipeline culls: P0 · ((P1 − P0) × (P2 −
// P0)) ≥ 0 in camera space) hit by the ray from the camera along `d`, over
// the object's faces as last rendered; infinity when none.
double nearest_front_wall(const object& o, _3dvect d)
{
    const matrix& m = o.object_to_camera();
    double nearest = INFINITY;
    for (const face& f : o.faces()) {
        const _3dvect p0 = transform(f.vertices[0]->position, m);
        const _3dvect e1 = transform(f.vertices[1]->position, m) - p0;
        const _3dvect e2 = transform(f.vertices[2]->position, m) - p0;
        if (dot(p0, cross(e1, e2)) < 0)
            continue;  // seen from behind: the one-sided pipe drops it
        // Möller–Trumbore from the camera at the origin.
        const _3dvect h = cross(d, e2);
        const double det = dot(e1, h);
        if (std::fabs(det) < 1e-9)
            continue;
        const _3dvect from = -p0;
        const double u = dot(from, h) / det;
        if (u < 0 || u > 1)
            continue;
        const _3dvect q = cross(from, e1);
        const double v = dot(d, q) / det;
        if (v < 0 || u + v > 1)
            continue;
        const double t = dot(e2, q) / det;
        if (t > 0)
            nearest = std::min(nearest, t);
    }
    return nearest;
}

// Distance from `p` into the convex hull of `points` (negative outside).
double depth_in_hull(std::vector<std::pair<double, double>> points, std::pair<double, double> p)
{
    std::sort(points.begin(), points.end());
    auto turn = [](auto o, auto a, auto b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<double, double>> hull(2 * points.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {  // lower chain, then upper: counter-clockwise
        while (n >= 2 && turn(hull[n - 2], hull[n - 1], points[i]) <= 0) --n;
        hull[n++] = points[i];
    }
    for (std::size_t i = points.size() - 1, lower = n + 1; i-- > 0;) {
        while (n >= lower && turn(hull[n - 2], hull[n - 1], points[i]) <= 0) --n;
        hull[n++] = points[i];
    }
    double depth = INFINITY;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const auto a = hull[i], b = hull[i + 1];
        depth = std::min(depth, turn(a, b, p) / std::hypot(b.first - a.first, b.second - a.second));
    }
    return n < 4 ? -INFINITY : depth;
}

// The part run as the show runs it, frame by frame, with every cue sent as
// it falls due.
template <class Each>
void run_pipe_part(pulsing_pipe& part, double step, Each&& each)
{
    const double start = time_of(0x1202), end = time_of(0x1600);
    part.start(start);
    const std::uint32_t cues[] = {0x1300, 0x1304, 0x1310, 0x1400, 0x1500, 0x1510, 0x1514, 0x1520};
    std::size_t next_cue = 0;
    for (double t = start; t < end; t += step) {
        while (next_cue < std::size(cues) && time_of(cues[next_cue]) <= t) {
            part.sync(cues[next_cue], time_of(cues[next_cue]));
            ++next_cue;
        }
        each(t, *part.render(t));
    }
}

double grey(std::uint32_t p) { return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0; }

TEST(PipeFit, CameraIsInsideThePipeForTheWholePart)
{
    if (!testing::open_show_data())
        GTEST_SKIP() << "generated show data missing: " << testing::show_archive_path();
    pulsing_pipe part;
    part.load();
    const object& pipe = *part.scene()->objects().front();
    ASSERT_GT(pipe.face_count(), 0);
    constexpr int rays = 24;
    constexpr double margin = 20;
    double shallowest = INFINITY, shallowest_time = 0;
    int casts = 0, open_sides = 0;
    run_pipe_part(part, 0.1, [&](double t, const image32&) {
        const matrix& m = pipe.object_to_camera();
        // The camera in the pipe's own space, and the cross-section there:
        // every deformed vertex within one scroll period of it.
        const _3dvect camera = transform(-transform({0, 0, 0}, m), transpose3(m));
        std::vector<std::pair<double, double>> section;
        for (const vertex& v : pipe.vertices())
            if (std::fabs(v.position.z - camera.z) <= 14)
                section.emplace_back(v.position.x, v.position.y);
        const double depth = depth_in_hull(section, {camera.x, camera.y});
        if (depth < shallowest)
            shallowest = depth, shallowest_time = t;

        // Rays across the axis, all round: each should meet a wall the
        // camera sees (the pipe is one-sided).
        const _3dvect axis = transform({0, 0, 1}, m) - transform({0, 0, 0}, m);
        const _3dvect side = unit(cross(axis, std::fabs(axis.x) < 0.9f ? _3dvect{1, 0, 0} : _3dvect{0, 1, 0}));
        const _3dvect up = unit(cross(axis, side));
        for (int k = 0; k < rays; ++k, ++casts) {
            const double a = 2 * std::numbers::pi * k / rays;
            open_sides += std::isinf(nearest_front_wall(pipe, side * float(std::cos(a)) + up * float(std::sin(a))));
        }
    });
    EXPECT_GE(shallowest, margin) << "the camera is " << shallowest << " units inside the pipe's hull at "
                                  << shallowest_time << " s";
    // A wall pinched in by the swelling may let a ray slip out for a moment.
    EXPECT_LE(open_sides, casts / 20) << open_sides << " of " << casts << " rays across the pipe meet no wall";
    ::testing::Test::RecordProperty("hull_depth", std::to_string(shallowest));
    ::testing::Test::RecordProperty("open_rays", std::to_string(open_sides) + "/" + std::to_string(casts));
    part.unload();
}

TEST(PipeFit, TheFarEndShowsASmallBrightOpening)
{
    if (!testing::open_show_data())
        GTEST_SKIP() << "generated show data missing: " << testing::show_archive_path();
    pulsing_pipe part;
    part.load();
    const object& pipe = *part.scene()->objects().front();
    // The caption is drawn last; where it covers the frame nothing else shows.
    const auto caption = load_sprite("takeaway.png");
    image32 covered(frame_width, frame_height);
    covered.clear(0);
    caption->draw(covered, frame_width / 2 - caption->width / 2, frame_height / 2 - caption->height / 2, 1.0f);
    // The picture as it lies under the pipe: a pixel still equal to it has
    // nothing drawn over it, so the viewer looks out through the pipe there.
    const auto background = load_png8("havn2.png");
    image32 picture(frame_width, frame_height);
    picture.clear(0);
    picture.blit(*background, 0, 0);
    auto seen_through = [&](const image32& frame, int x, int y) {
        return covered.row32(y)[x] == 0 && (frame.row32(y)[x] & 0xFFFFFF) == (picture.row32(y)[x] & 0xFFFFFF);
    };
    constexpr double bright = 150;
    const float far = part.scene()->far_distance();
    const float scale_x = frame_width / 1.8181818f, scale_y = frame_height / 0.9090909f;  // the part's view window
    int in_view = 0, bright_ends = 0;
    double widest = 0, widest_time = 0;
    int frames = 0, walled_in = 0;
    run_pipe_part(part, 0.1, [&](double t, const image32& frame) {
        // A wall pinched in right before the camera covers the whole view.
        ++frames;
        walled_in += nearest_front_wall(pipe, {0, 0, 1}) < 40;
        // The far end: where the pipe's axis meets the depth the part draws
        // to, on the side it turns toward the camera.
        const matrix& m = pipe.object_to_camera();
        const _3dvect origin = transform({0, 0, 0}, m);
        _3dvect axis = transform({0, 0, 1}, m) - origin;
        if (axis.z < 0)
            axis = -axis;
        if (axis.z < 1e-3f)
            return;
        const _3dvect end = origin + axis * ((far - origin.z) / axis.z);
        const int cx = int(std::lround(frame_width / 2 - 0.5 + scale_x * end.x / end.z));
        const int cy = int(std::lround(frame_height / 2 - 0.5 - scale_y * end.y / end.z));
        constexpr int r = 8;
        if (cx < r + 1 || cx >= frame_width - r - 1 || cy < r + 1 || cy >= frame_height - r - 1)
            return;
        int visible = 0, through = 0;
        double sum = 0;
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x) {
                if (covered.row32(y)[x] != 0)
                    continue;
                ++visible;
                if (seen_through(frame, x, y))
                    ++through, sum += grey(frame.row32(y)[x]);
            }
        if (visible * 2 < (2 * r + 1) * (2 * r + 1))
            return;  // under the caption
        ++in_view;
        bright_ends += through * 2 >= visible && sum / through >= bright;
        // Small: the bright view out is a spot, not the frame.
        int wide = 0;
        for (int y = 1; y < frame_height - 1; ++y)
            for (int x = 1; x < frame_width - 1; ++x)
                wide += seen_through(frame, x, y) && grey(frame.row32(y)[x]) >= bright;
        const double share = double(wide) / ((frame_width - 2) * (frame_height - 2));
        if (share > widest)
            widest = share, widest_time = t;
    });
    // The pipe turns its far end into view twice (about 4.5 s each time);
    // the swelling's pinched walls cross it for part of that.
    EXPECT_LE(walled_in * 4, frames) << "a wall stands within 40 units before the camera in " << walled_in << " of "
                                     << frames << " frames";
    ASSERT_GT(in_view, 50);
    EXPECT_GE(bright_ends * 3, in_view) << "the far end opens bright in " << bright_ends << " of " << in_view
                                        << " frames that show it";
    EXPECT_LE(widest, 0.05) << "at " << widest_time << " s " << 100 * widest << " % of the frame looks out bright";
    ::testing::Test::RecordProperty("walled_in", std::to_string(walled_in) + "/" + std::to_string(frames));
    ::testing::Test::RecordProperty("bright_far_end", std::to_string(bright_ends) + "/" + std::to_string(in_view));
    ::testing::Test::RecordProperty("widest_bright_share", std::to_string(widest));
    part.unload();
}

// ---- opening title ----------------------------------------------------------

// Mean grey ((r + g + b) / 3) of rows 96 to 255, below the title box.
double lower_grey(const image32& frame)
{
    double sum = 0;
    for (int y = 96; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint32_t p = frame.row32(y)[x];
            sum += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
        }
    return sum / (double(frame.height - 96) * frame.width);
}

TEST(TitleFit, ThePictureShowsThroughTheBandsAsBrightlyAsTheyAllow)
{
    if (!testing::open_show_data())
        GTEST_SKIP() << "generated show data missing: " << testing::show_archive_path();
    // The picture itself: bright, with seams and grain that stand out.
    const auto picture = load_png8("graybg.png");
    image32 colours(picture->width, picture->height);
    colours.blit(*picture, 0, 0);
    double sum = 0, squares = 0;
    const double count = double(colours.height - 96) * colours.width;
    for (int y = 96; y < colours.height; ++y)
        for (int x = 0; x < colours.width; ++x) {
            const std::uint32_t p = colours.row32(y)[x];
            const double g = ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
            sum += g, squares += g * g;
        }
    const double mean = sum / count, spread = std::sqrt(squares / count - mean * mean);
    EXPECT_GE(mean, 150) << "the title's picture is dim";
    EXPECT_GE(spread, 30) << "the title's picture is flat";

    // In the frame, at 15 s and near the part's end: the lower rows are at
    // least 80 % as bright as a white picture under the same bands would be.
    opening_title part;
    part.load();
    part.start(0);
    for (double s : {15.0, 31.0}) {
        std::vector<std::uint32_t> bands(frame_width);
        title_band_row(s, bands);
        double ceiling = 0;
        for (std::uint32_t b : bands)
            ceiling += 255.0 * (b >> 24) / 256;
        ceiling /= frame_width;
        const double grey = lower_grey(*part.render(s));
        EXPECT_GE(grey, 0.8 * ceiling) << "at " << s << " s: mean grey " << grey << " under bands that let "
                                       << ceiling << " through";
        ::testing::Test::RecordProperty("grey_at_" + std::to_string(int(s)), std::to_string(grey));
    }
    part.unload();
}

// ---- finned sphere greetings -------------------------------------------------

TEST(GreetingsFit, EveryLineEndsInsideTheFrame)
{
    if (!testing::open_show_data())
        GTEST_SKIP() << "generated show data missing: " << testing::show_archive_path();
    // The font as the part sets it up; the text rises from x = 136.
    const auto picture = load_png32("drugpush.png");
    bitmap_font font(*picture, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!/,.");
    font.set_space_width(8);
    font.set_spacing(2);
    constexpr int left = 136;
    int line = 0, pen = 0, right = 0;
    for (const char* p = finned_greetings;; ++p) {
        if (*p == '\n' || *p == '\0') {
            EXPECT_LE(left + right, frame_width) << "line " << line << " runs past the right edge";
            if (*p == '\0')
                break;
            ++line, pen = 0, right = 0;
        } else if (*p == ' ') {
            pen += font.space_width();
        } else if (const char* c = std::strchr(font.charset(), *p)) {
            const int w = font.glyph(int(c - font.charset())).width;
            right = pen + w;
            pen += w + font.spacing();
        }
    }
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
