// The generated module, played by libopenmpt as the show plays it.
#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "music.h"

namespace tarlo::datagen {
namespace {

// Composes the module once per suite into a shared byte buffer, then checks it as libopenmpt sees
// it. Tests that need a player call open() for a module of their own, so the play position of one
// does not reach another. They inspect the order list and tempo, play the song to its end, and
// compare a second composition with the buffer.
class generated_module : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bytes_ = new std::vector<std::uint8_t>(write_xm(compose_music()));
    }
    static void TearDownTestSuite()
    {
        delete bytes_;
        bytes_ = nullptr;
    }
    static std::unique_ptr<openmpt::module> open()
    {
        return std::make_unique<openmpt::module>(*bytes_);
    }
    static std::vector<std::uint8_t>* bytes_;
};
std::vector<std::uint8_t>* generated_module::bytes_ = nullptr;

TEST_F(generated_module, HasTheShapeTheShowListNeeds)
{
    auto mod = open();
    EXPECT_EQ(mod->get_metadata("type"), "xm");
    // The high byte 0x32 is order 50, and orders count from 0, so 51 are needed.
    EXPECT_GE(mod->get_num_orders(), 51);  // position 0x3200 must be reached
    EXPECT_EQ(mod->get_current_speed(), 6);
    EXPECT_EQ(mod->get_current_tempo(), 125);
    for (std::int32_t o = 0; o < mod->get_num_orders(); ++o) {
        std::int32_t p = mod->get_order_pattern(o);
        ASSERT_GE(p, 0) << "order " << o;
        EXPECT_EQ(mod->get_pattern_num_rows(p), 64) << "order " << o;
    }
    double seconds = mod->get_duration_seconds();
    EXPECT_GT(seconds, 6 * 60.0);
    EXPECT_LT(seconds, 8 * 60.0);
}

// Plays the whole module and counts how often each order is entered at row 0;
// pattern loops re-enter it.
TEST_F(generated_module, RepeatsTheOrdersThePartsCount)
{
    auto mod = open();
    std::map<int, int> entries;
    int last_order = -1, last_row = -1;
    std::vector<float> buffer(480);
    float peak = 0;
    double loud = 0;
    std::size_t frames = 0;
    for (;;) {
        // 480 mono samples at 8000 Hz are 60 ms. At speed 6 and tempo 125 a row lasts 6 × 20 = 120
        // ms, so the position is sampled often enough not to miss a row 0.
        std::size_t n = mod->read(8000, buffer.size(), buffer.data());
        if (n == 0) break;
        for (std::size_t i = 0; i < n; ++i) {
            peak = std::max(peak, std::abs(buffer[i]));
            loud += buffer[i] * buffer[i];
        }
        frames += n;
        int order = mod->get_current_order(), row = mod->get_current_row();
        // Consecutive blocks within the same row 0 count once. A jump back from a later row of the
        // same order counts as a new entry.
        if (row == 0 && (order != last_order || last_row != 0)) ++entries[order];
        last_order = order;
        last_row = row;
    }
    const struct {
        int order;
        int passes;
    } cases[] = {{0x21, 1}, {0x22, 2}, {0x23, 3}, {0x24, 3}, {0x25, 1}, {0x32, 1}};
    for (const auto& c : cases) EXPECT_EQ(entries[c.order], c.passes) << "order " << c.order;
    // Audible, and mixed below clipping.
    double rms = std::sqrt(loud / static_cast<double>(frames));
    EXPECT_GT(rms, 0.03);
    EXPECT_LT(peak, 1.0f);
}

TEST_F(generated_module, TwoCompositionsGiveTheSameBytes)
{
    EXPECT_EQ(write_xm(compose_music()), *bytes_);
}

}  // namespace
}  // namespace tarlo::datagen
