/*
 * Serves requests by advancing a cursor through the newest block and adds a malloc block when one
 * does not fit. The vector owns the memory, while the current pointer, cursor and size describe
 * only the last block, so they must change together.
 */
#include "render/dyn_buffer.h"

#include <cstddef>
#include <cstdlib>
#include <algorithm>

#include "core/fatal.h"

namespace tarlo {

// Blocks start 16-aligned: malloc's alignment on x86-64; wasm's malloc only
// promises 8, so there the blocks are asked for aligned.
#if !defined(__EMSCRIPTEN__)
static_assert(alignof(std::max_align_t) >= 16);
#endif

void dyn_buffer::block_deleter::operator()(std::byte* p) const
{
    std::free(p);
}

dyn_buffer::dyn_buffer(int minimum_block_size)
    : minimum_block_size_(minimum_block_size > 0 ? size_t(minimum_block_size) : 1)
{
}

dyn_buffer::~dyn_buffer() = default;

void dyn_buffer::reserve(size_t n)
{
    // The pointer test matters for n = 0 on an empty buffer, where 0 + 0 <= 0 would pass without
    // any block.
    if (current_ && cursor_ + n <= size_) return;
    new_block(n);
}

void dyn_buffer::new_block(size_t n)
{
    size_t size = std::max(n, minimum_block_size_);
    // 16-byte alignment suits every record type.
#if defined(__EMSCRIPTEN__)
    void* aligned = nullptr;
    // A failed call need not set the pointer, so it is nulled for check_alloc.
    if (posix_memalign(&aligned, 16, size) != 0)
        aligned = nullptr;
    std::byte* block = blocks_.emplace_back(static_cast<std::byte*>(aligned)).get();
#else
    std::byte* block = blocks_.emplace_back(static_cast<std::byte*>(std::malloc(size))).get();
#endif
    check_alloc(block);
    current_ = block;
    cursor_ = 0;
    size_ = size;
}

void* dyn_buffer::allocate(size_t n)
{
    reserve(n);
    void* p = current_ + cursor_;
    cursor_ += n;
    return p;
}

void* dyn_buffer::allocate_in_new_block(size_t n)
{
    new_block(n);
    cursor_ = n;
    return current_;
}

void dyn_buffer::reset()
{
    blocks_.clear();
    current_ = nullptr;
    cursor_ = 0;
    size_ = 0;
}

}  // namespace tarlo
