/*
 * Builds materials over hand-made image views and checks what their constructors accept, reject
 * and derive. A refused image ends in a fatal error, which catch_fatal turns into an optional
 * string, so a message means rejection and nullopt means success. The other tests read back shade
 * tables, copied gradient colours and the attribute list of a material_info.
 */
#include "render/material.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "resources/image.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using testing::catch_fatal;

// An image32 view with the given size and pitch over zeroed memory.
struct texture_buffer {
    // The extra row and the 4096 spare bytes keep the last row inside the vector even when a row
    // is wider than the pitch: 512 pixels take 2048 bytes, against a pitch of 1024.
    texture_buffer(int w, int h, int pitch)
        : bytes(size_t(h + 1) * size_t(pitch) + 4096), view(w, h, bytes.data(), pitch)
    {
    }
    // Must stay declared before view, because members are built in declaration order and view
    // takes bytes.data().
    std::vector<uint8_t> bytes;
    image32 view;
};

TEST(TextureMaterial, SizeChecksGiveMaskAndLog2OrTheirMessage)
{
    // For an accepted size n the mask is n - 1 and size_log2 its exponent, so 128 gives 127 and 7,
    // and 1 gives 0 and 0. 512 is a power of two but still gets the power-of-two message, so the
    // limit lies below it.
    const struct {
        int w, h;
        const char* message;  // null: accepted
        int mask, size_log2;
    } cases[] = {
        {256, 512, "image must be square", 0, 0},
        {64, 32, "image must be square", 0, 0},
        {100, 100, "image height/width must a power of two", 0, 0},
        {3, 3, "image height/width must a power of two", 0, 0},
        {512, 512, "image height/width must a power of two", 0, 0},
        {128, 128, nullptr, 127, 7},
        {256, 256, nullptr, 255, 8},
        {1, 1, nullptr, 0, 0},
        {2, 2, nullptr, 1, 1},
    };
    for (const auto& c : cases) {
        // Every case has the right pitch, so only the size can fail (the
        // 512-wide view overlaps its rows, which nothing reads).
        texture_buffer t(c.w, c.h, 1024);
        // Filled inside the lambda because the material lives only there; they stay empty when the
        // constructor ends in a fatal error.
        std::optional<int> mask, size_log2;
        auto fatal_message = catch_fatal([&] {
            image32_material m(&t.view, "wall");
            mask = m.mask;
            size_log2 = m.size_log2;
            EXPECT_EQ(m.kind, &image32_material_kind);
            EXPECT_STREQ(m.name, "wall");
        });
        if (c.message) {
            EXPECT_EQ(fatal_message, c.message) << c.w << "x" << c.h;
        } else {
            EXPECT_EQ(fatal_message, std::nullopt) << c.w << "x" << c.h;
            EXPECT_EQ(mask, c.mask);
            EXPECT_EQ(size_log2, c.size_log2);
        }
    }
}

TEST(TextureMaterial, PitchIsCheckedBeforeTheSize)
{
    // 256 dwords are 1024 bytes, and no case has that pitch. 100x100 and 64x32 would fail the size
    // checks too, so getting the pitch message for them proves the order.
    const struct {
        int w, h, pitch;
    } cases[] = {{64, 64, 256}, {100, 100, 400}, {256, 256, 2048}, {64, 32, 1028}};
    for (const auto& c : cases) {
        texture_buffer t(c.w, c.h, c.pitch);
        EXPECT_EQ(catch_fatal([&] { image32_material m(&t.view); }), "image pitch must be 256 dwords!")
            << c.w << " pitch " << c.pitch;
    }
}

TEST(TextureMaterial, EightBitTexturesNeedA256BytePitch)
{
    std::vector<uint8_t> bytes(257 * 256);
    image8 wrong(64, 64, bytes.data(), 64);
    EXPECT_EQ(catch_fatal([&] { image8_material m(&wrong); }), "image pitch must be 256 bytes!");
    image8 not_square(64, 32, bytes.data(), 256);
    EXPECT_EQ(catch_fatal([&] { image8_material m(&not_square); }), "image must be square");
    image8 right(64, 64, bytes.data(), 256);
    image8_material m(&right);
    EXPECT_EQ(m.mask, 63);
    EXPECT_EQ(m.kind, &image8_material_kind);
    EXPECT_EQ(m.shade_table, nullptr);
}

TEST(TextureMaterial, ShadeTablesRunFromTheBaseColourToThePalette)
{
    std::vector<uint8_t> bytes(257 * 256);
    image8 tex(16, 16, bytes.data(), 256);
    // Red rises, green falls and blue stays fixed, so each entry is distinct and a mixed-up index
    // or channel shows.
    for (int i = 0; i < 256; ++i) tex.palette[i] = make_colour(uint32_t(i), uint32_t(255 - i), 0x40);

    image8_material none(&tex, 0, 10, 20, 30);
    EXPECT_EQ(none.shade_table, nullptr);

    image8_material one(&tex, 1, 10, 20, 30);
    ASSERT_NE(one.shade_table, nullptr);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(one.shade_table[size_t(i)], 0x000A141Eu) << i;

    // Levels lie one after another, 256 entries each: entry i of level n is at n * 256 + i.
    image8_material two(&tex, 2, 10, 20, 30);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(two.shade_table[size_t(i)], 0x000A141Eu);
        EXPECT_EQ(two.shade_table[size_t(256 + i)], tex.palette[i]);
    }

    // Three levels: the middle one is the truncated halfway colour.
    image8_material three(&tex, 3, 0, 0, 0);
    // Halfway from 0 to red 255 is 127.5, cut to 127; blue 0x40 halves to 32.
    EXPECT_EQ(three.shade_table[256 + 255], make_colour(127, 0, 32));
    EXPECT_EQ(three.shade_table[256 + 0], make_colour(0, 127, 32));
}

TEST(GradientMaterial, CopiesItsColours)
{
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = uint32_t(i) * 0x010203;
    gradient32_material m(colours, "ramp");
    // Changing the source after construction shows whether the material still reads the caller's
    // array.
    colours[5] = 0;
    EXPECT_EQ(m.colour[5], 5u * 0x010203);
    EXPECT_EQ(m.colour[255], 255u * 0x010203);
    EXPECT_EQ(m.kind, &gradient_material_kind);
    EXPECT_STREQ(m.name, "ramp");
}

TEST(MaterialInfo, AttributesKeepTheirOrderAndTheFirstOfASlotIsFound)
{
    material_info info("brick");
    EXPECT_EQ(info.find_attribute(0), nullptr);
    // Slot 1 goes in before slot 0, so a lookup by position instead of by slot would return the
    // wrong file.
    info.append_attribute(1).set_file_name("bump.png");
    info.append_attribute(0).set_file_name("first.png");
    info.append_attribute(0).set_file_name("second.png");
    EXPECT_EQ(info.attribute_count(), 3);
    ASSERT_NE(info.find_attribute(0), nullptr);
    EXPECT_STREQ(info.find_attribute(0)->file_name.get(), "first.png");
    EXPECT_STREQ(info.find_attribute(1)->file_name.get(), "bump.png");
    EXPECT_EQ(info.find_attribute(2), nullptr);
    EXPECT_STREQ(info.name.get(), "brick");
    EXPECT_EQ(info.material, nullptr);
    EXPECT_FALSE(info.has_material);
}

}  // namespace
}  // namespace tarlo
