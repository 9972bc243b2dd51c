/*
 * Checks the render targets and the arena allocator. The output tests wrap images owned by the
 * test and look at kind, size and what begin_frame touches. The arena tests follow block_count and
 * returned addresses to show when an allocation continues a block and when it opens a new one.
 */
#include "render/output.h"

#include <gtest/gtest.h>

#include "render/dyn_buffer.h"
#include "resources/image.h"

namespace tarlo {
namespace {

TEST(Outputs, KindsSizesAndNames)
{
    image32 frame(40, 20);
    image8 small(8, 4);
    image32_output plain(&frame);
    image32_z_output depth(&frame);
    image8_output eight(&small);
    EXPECT_EQ(plain.kind, &image32_output_kind);
    EXPECT_EQ(depth.kind, &image32_z_output_kind);
    EXPECT_EQ(eight.kind, &image8_output_kind);
    EXPECT_STREQ(image32_z_output_kind.name, "32bpp frame buffer (z-buffer)");
    EXPECT_STREQ(sbuffer_output_kind.name, "s-buffer");
    EXPECT_FALSE(image32_z_output_kind.is_same(image32_output_kind));
    EXPECT_EQ(depth.width(), 40);
    EXPECT_EQ(depth.height(), 20);
    EXPECT_EQ(eight.width(), 8);
    EXPECT_EQ(eight.height(), 4);
    EXPECT_FALSE(plain.owns_image);
}

TEST(Outputs, BeginFrameClearsOnlyTheDepthBuffer)
{
    image32 frame(7, 5);
    frame.clear(0x00123456);
    image32_z_output depth(&frame);
    // A non-zero pattern over all 7 * 5 = 35 entries, so an entry that begin_frame misses keeps
    // 0xBEEF and fails.
    std::fill_n(depth.depth_buffer(), 35, uint16_t(0xBEEF));
    depth.begin_frame();
    for (int i = 0; i < 35; ++i) EXPECT_EQ(depth.depth_buffer()[i], 0) << i;
    image32_output plain(&frame);
    plain.begin_frame();
    plain.end_frame();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(frame.row32(y)[x], 0x00123456u);
}

TEST(DynBuffer, AllocationsFollowEachOtherAndLargeOnesGetTheirOwnBlock)
{
    // Two requests of 24 fill 48 of the 64 bytes, so the third cannot fit and 16 bytes stay
    // unused.
    dyn_buffer arena(64);
    auto* a = static_cast<char*>(arena.allocate(24));
    auto* b = static_cast<char*>(arena.allocate(24));
    EXPECT_EQ(b, a + 24);
    EXPECT_EQ(arena.block_count(), 1u);
    auto* c = static_cast<char*>(arena.allocate(24));  // 72 > 64: a new block
    EXPECT_EQ(arena.block_count(), 2u);
    EXPECT_NE(c, b + 24);
    auto* big = static_cast<char*>(arena.allocate(1000));
    EXPECT_EQ(arena.block_count(), 3u);
    std::fill_n(big, 1000, 'x');  // the whole block is usable
    // Even 8 bytes open a fourth block after the large one, although the second block had 40 bytes
    // left: the arena does not go back to earlier blocks.
    auto* after_big = static_cast<char*>(arena.allocate(8));
    EXPECT_EQ(arena.block_count(), 4u);
    after_big[0] = 1;
    // Ends the life of a, b, c, big and after_big; none of them may be used past this point.
    arena.reset();
    EXPECT_EQ(arena.block_count(), 0u);
    auto* fresh = static_cast<char*>(arena.allocate(16));
    EXPECT_EQ(arena.block_count(), 1u);
    fresh[15] = 0;
}

TEST(DynBuffer, RecordsAreAlignedAndValueInitialised)
{
    struct record {
        double d;
        int i;
        void* p;
    };
    dyn_buffer arena(256);
    // Three bytes leave the fill position odd, so the record that follows is aligned only if the
    // arena pads.
    arena.allocate(3);
    record* r = arena.allocate_record<record>();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % alignof(record), 0u);
    EXPECT_EQ(r->i, 0);
    EXPECT_EQ(r->p, nullptr);
    // A hundred records overflow the 256-byte block many times, which checks alignment at the
    // start of new blocks as well.
    for (int i = 0; i < 100; ++i) {
        record* next = arena.allocate_record<record>();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % alignof(record), 0u);
    }
}

}  // namespace
}  // namespace tarlo
