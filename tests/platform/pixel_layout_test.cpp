/*
 * Checks how pixel layouts are compared and how a channel's bit mask is built from its size and
 * shift. Both tests run small tables through plain functions and share no state.
 */
#include "platform/pixel_layout.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

TEST(pixel_layout, layouts_compare_by_value_and_never_equal_null)
{
    const pixel_layout copy_of_rgb565 = rgb565_layout;
    pixel_layout one_byte_off = rgb565_layout;
    // A copy with a single field changed, so a comparison that skips this field would be caught.
    one_byte_off.blue_shift = 1;
    struct case_t {
        const char* what;
        const pixel_layout* a;
        const pixel_layout* b;
        bool equal;
    };
    // Null equals nothing, not even another null, so two absent layouts do not count as a match.
    const case_t cases[] = {
        {"the same record", &xrgb32_layout, &xrgb32_layout, true},
        {"a copy", &rgb565_layout, &copy_of_rgb565, true},
        {"one byte differs", &rgb565_layout, &one_byte_off, false},
        {"the same masks, other bits per pixel", &xrgb32_layout, &rgb24_layout, false},
        {"b null", &xrgb32_layout, nullptr, false},
        {"a null", nullptr, &xrgb32_layout, false},
        {"both null", nullptr, nullptr, false},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(layouts_equal(c.a, c.b), c.equal) << c.what;
}

TEST(pixel_layout, channel_masks_of_the_display_layouts)
{
    struct case_t {
        std::uint8_t size, shift;
        std::uint32_t mask;
    };
    // Five bits at 11 give 31 << 11 = 0xF800. The ends are covered too: no bits give 0 whatever
    // the shift, and 32 bits give a full mask, where shifting a 32-bit one by 32 would be
    // undefined.
    const case_t cases[] = {
        {0, 7, 0},           {8, 16, 0xFF0000},      {8, 24, 0xFF000000},
        {5, 11, 0xF800},     {6, 5, 0x07E0},         {5, 10, 0x7C00},
        {1, 31, 0x80000000}, {32, 0, 0xFFFFFFFF},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(channel_mask(c.size, c.shift), c.mask) << int(c.size) << " bits at " << int(c.shift);
}

}  // namespace
}  // namespace tarlo
