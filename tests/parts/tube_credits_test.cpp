/*
 * Feeds event codes to the credits' state and renders the credits to compare pictures and
 * matrices. The state tests need no display: they call start(), pass events through sync() and
 * compare the flags, the caption and the camera index. The render tests share a fixture that
 * supplies the part and its start time; they write flags straight into part.state, or send events,
 * and then render at a chosen time. Most compare two snapshots taken at the same time, so that
 * only the flag or camera under test can explain a difference.
 */
#include "parts/tube_credits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "resources/load_png.h"
#include "render_checks.h"
#include "resources/rle_sprite.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "show_data.h"

namespace tarlo {
namespace {

// Filled by position in the case tables, so the field order matters: {0, 0, 1, 0, 0, 1, 1} reads
// as left circle on, caption 1, camera 1. A caption of -1 stands for none.
struct expected_state {
    int stripes, stripes_alt, left, middle, right, caption, camera;
};

// Uses EXPECT rather than ASSERT, so one wrong case shows all its differing fields together.
void expect_state(const credits_state& s, const expected_state& e)
{
    EXPECT_EQ(s.stripes_on, e.stripes);
    EXPECT_EQ(s.stripes_alt_on, e.stripes_alt);
    EXPECT_EQ(s.circle_left, e.left);
    EXPECT_EQ(s.circle_middle, e.middle);
    EXPECT_EQ(s.circle_right, e.right);
    EXPECT_EQ(s.caption, e.caption);
    EXPECT_EQ(s.camera_index(), e.camera);
}

TEST(CreditsSync, EventSequences)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> events;
        expected_state after;
    };
    // The order of events matters as much as their set. 0x1A20 sets caption 1 the first time, but
    // in {0x1A20, 0x1920, 0x1A20} the later 0x1920 puts caption 0 up and the second 0x1A20 leaves
    // it there. The last case holds codes close to the real ones, such as 0x1A1F and 0x1A21 around
    // 0x1A20, so sync() has to match exact values and not ranges.
    const Case cases[] = {
        {"nothing yet: stripes, no caption, first camera", {}, {1, 0, 0, 0, 0, -1, 0}},
        {"first caption", {0x1920}, {1, 0, 0, 0, 0, 0, 0}},
        {"0x1A20 does four things at once", {0x1920, 0x1A20}, {0, 0, 1, 0, 0, 1, 1}},
        {"a repeated 0x1A20 brings neither caption nor camera back",
         {0x1A20, 0x1920, 0x1A20}, {0, 0, 1, 0, 0, 0, 1}},
        {"third caption and camera", {0x1A20, 0x1B20}, {0, 1, 1, 0, 0, 2, 2}},
        {"caption 2 stays until 0x1920", {0x1A20, 0x1B20, 0x1A20, 0x1B20}, {0, 1, 1, 0, 0, 2, 2}},
        {"0x1920 alone brings caption 0 back", {0x1A20, 0x1B20, 0x1920}, {0, 1, 1, 0, 0, 0, 2}},
        {"third camera wins even when the second comes later", {0x1B20, 0x1A20}, {0, 1, 1, 0, 0, 1, 2}},
        {"circles one by one", {0x1A20, 0x1A2A, 0x1A2F}, {0, 0, 1, 1, 1, 1, 1}},
        {"0x1B10 clears every circle", {0x1A20, 0x1A2A, 0x1A2F, 0x1B10}, {0, 0, 0, 0, 0, 1, 1}},
        {"a circle can come back after 0x1B10", {0x1A2F, 0x1B10, 0x1A2A}, {1, 0, 0, 1, 0, -1, 0}},
        {"neighbouring rows change nothing",
         {0x191F, 0x1921, 0x1A1F, 0x1A21, 0x1A2B, 0x1B11, 0x1B21, 0x1800, 0x0020}, {1, 0, 0, 0, 0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state for each case, because flags and used-up captions carry over from one
        // event to the next.
        credits_state s;
        s.start();
        for (std::uint32_t p : c.events)
            s.sync(p);
        expect_state(s, c.after);
    }
}

TEST(CreditsSync, StartTurnsStripesOnAndOverlaysOff)
{
    credits_state s;
    s.start();
    // These events put all three circles on, bring in the alternate stripes and reach the third
    // camera, so the second start() has something to undo.
    for (std::uint32_t p : {0x1920u, 0x1A20u, 0x1A2Au, 0x1A2Fu, 0x1B20u})
        s.sync(p);
    s.start();
    // The third camera's flag and the caption are not among those start sets.
    expect_state(s, {1, 0, 0, 0, 0, 2, 2});
    // Camera index 2 therefore comes from the third camera's own flag and does not need the second
    // one.
    EXPECT_EQ(s.camera2_on, 0);
}

TEST(CreditsSpin, AnglesInSecondsFromEachPhase)
{
    struct Case {
        int i;
        double s, angle;
    };
    // The angle is a phase plus a rate times the seconds. Spinner 0 gains 4.41 in 10 s, which is
    // 0.441 per second from 12.3; spinner 1 turns the other way, losing 1.29 in 2 s from 43.2. The
    // cases at 0 s give the bare phase.
    const Case cases[] = {
        {0, 0, 12.3}, {6, 0, 34.4}, {0, 10, 12.3 + 4.41}, {1, 2, 43.2 - 1.29}, {5, 100, 23.4 + 76.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(credits_spin_angle(c.i, c.s), c.angle, 1e-9) << "spinner " << c.i << " at " << c.s;
}

using CreditsRender = testing::started_part_test<tube_credits, tube_credits_part, 70.0>;

TEST_F(CreditsRender, FramesChangeOverTime)
{
    testing::render_frames(part, start, {0.0, 1.0, 3.5, 8.0});
}

TEST_F(CreditsRender, CirclesSitLeftMiddleAndRightOfCentre)
{
    const rle_sprite& circle = *part.circle();
    // Top left corner of a circle centred in the frame. The outer two are shifted by 160 pixels
    // from it and keep the same height.
    const int cx = (frame_width - circle.width) / 2, cy = (frame_height - circle.height) / 2;
    const double t = start + 2.0;
    // With the stripes off, and both pictures taken at the same t, the circle is all that differs
    // from the plain frame.
    part.state.stripes_on = 0;
    const auto plain = testing::snapshot(*part.render(t));
    struct Case {
        std::uint8_t credits_state::*flag;
        int x;
    };
    for (const Case c : {Case{&credits_state::circle_left, cx - 160}, Case{&credits_state::circle_middle, cx},
                         Case{&credits_state::circle_right, cx + 160}}) {
        part.state.*c.flag = 1;
        const auto with = testing::snapshot(*part.render(t));
        // Switched off again before the next circle, or the next difference box would span two of
        // them.
        part.state.*c.flag = 0;
        const testing::box b = testing::difference_box(with, plain, frame_width);
        SCOPED_TRACE(::testing::Message() << "circle at " << c.x);
        EXPECT_GE(b.x0, c.x);
        EXPECT_LE(b.x1, c.x + circle.width);
        EXPECT_GE(b.y0, cy);
        EXPECT_LE(b.y1, cy + circle.height);
        // The bounds above would also accept a tiny speck, so more than half of the circle's width
        // has to have changed.
        EXPECT_GT(b.x1 - b.x0, circle.width / 2);
    }
}

TEST_F(CreditsRender, CameraSwitchesChangeTheView)
{
    const double t = start + 3.0;
    const auto first = testing::snapshot(*part.render(t));
    EXPECT_STREQ(part.scene()->active_camera()->name(), "camera01");
    // This event also turns the stripes off, the left circle on and caption 1 on, which is why
    // those three are put back by hand before the snapshot.
    part.sync(0x1A20, t);
    part.state.stripes_on = 1;  // keep the overlays equal; only the camera differs
    part.state.circle_left = 0;
    part.state.caption = -1;
    const auto second = testing::snapshot(*part.render(t));
    EXPECT_STREQ(part.scene()->active_camera()->name(), "camera02");
    // More than a tenth of the pixels must differ, far more than a small moving detail would give.
    EXPECT_GT(testing::count_differences(first, second), frame_width * frame_height / 10);
    part.sync(0x1B20, t);
    // 0x1B20 brings the alternate stripes and caption 2 along with the camera; both are removed so
    // that the second and third pictures carry the same overlays.
    part.state.stripes_alt_on = 0;
    part.state.caption = -1;
    const auto third = testing::snapshot(*part.render(t));
    EXPECT_STREQ(part.scene()->active_camera()->name(), "camera03");
    EXPECT_GT(testing::count_differences(second, third), frame_width * frame_height / 10);
}

TEST_F(CreditsRender, CaptionsAreDifferentPictures)
{
    const double t = start + 1.0;
    std::vector<std::vector<std::uint32_t>> shots;
    // Caption -1 is included so that each caption is also compared with a frame that has none.
    for (int caption : {-1, 0, 1, 2}) {
        part.state.caption = caption;
        shots.push_back(testing::snapshot(*part.render(t)));
    }
    // Compares the six pairs of the four shots. Index 0 holds caption -1, so the message subtracts
    // one: shots 0 and 3 are captions -1 and 2.
    for (std::size_t a = 0; a < shots.size(); ++a)
        for (std::size_t b = a + 1; b < shots.size(); ++b)
            EXPECT_GT(testing::count_differences(shots[a], shots[b]), 100) << "captions " << int(a) - 1 << " and "
                                                                          << int(b) - 1;
}

TEST_F(CreditsRender, SpinTurnsEachSpinnerBeforeItsOwnAnimation)
{
    struct Case {
        int i;
        double s;
    };
    for (const Case c : {Case{0, 0.0}, Case{3, 2.0}, Case{6, 5.5}}) {
        SCOPED_TRACE(::testing::Message() << credits_spinners[std::size_t(c.i)].name << " at " << c.s);
        part.render(start + c.s);
        object& spinner = *part.scene()->find_object(credits_spinners[std::size_t(c.i)].name);
        // Copied before the spinner is updated again below, because that update replaces the
        // matrix.
        const matrix spun = spinner.object_to_camera();
        // The same frame without the spin: the scene's view is still set.
        spinner.clear_pre_matrix();
        spinner.update_transform(c.s * credits_frames_per_second);
        // The rotation goes on the left of the product. Swapping the operands would turn the
        // spinner after its own animation instead of before it.
        const matrix expected =
            multiply(rotation_y(float(credits_spin_angle(c.i, c.s))), spinner.object_to_camera());
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(spun.m[r][k], expected.m[r][k], 1e-3f * (1 + std::fabs(expected.m[r][k])))
                    << "element " << r << "," << k;
    }
}

TEST_F(CreditsRender, CaptionLiesOverEverythingAtTheTopLeft)
{
    // Indexed by caption number, so the order here has to follow the captions.
    const char* const names[] = {"tz.png", "mulvo.png", "prenk.png"};
    // Stripes and the middle circle are on to give the caption something to cover; its opaque
    // pixels must still come through unchanged.
    part.state.stripes_on = 1;
    part.state.circle_middle = 1;
    for (int caption = 0; caption < 3; ++caption) {
        SCOPED_TRACE(names[caption]);
        part.state.caption = caption;
        const auto frame = testing::snapshot(*part.render(start + 2.0 + caption));
        const auto picture = load_png32(names[caption]);
        // The helper returns how many pixels it compared; zero would mean that nothing had been
        // checked.
        EXPECT_GT(testing::expect_opaque_pixels_at(frame, *picture, 0, 0), 0);
    }
}

}  // namespace
}  // namespace tarlo
