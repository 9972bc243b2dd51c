#include "render/dyn_buffer.h"

#include <cstddef>
#include <cstdlib>
#include <algorithm>

#include "shell/fatal.h"

namespace tarlo {

static_assert(alignof(std::max_align_t) >= 16);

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
    if (current_ && cursor_ + n <= size_) return;
    new_block(n);
}

void dyn_buffer::new_block(size_t n)
{
    size_t size = std::max(n, minimum_block_size_);
    // malloc's alignment (16 on this platform) suits every record type.
    std::byte* block = blocks_.emplace_back(static_cast<std::byte*>(std::malloc(size))).get();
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

void* dyn_buffer::allocate_aligned(size_t n, size_t align)
{
    size_t padding = current_ ? (align - cursor_ % align) % align : 0;
    if (!current_ || cursor_ + padding + n > size_) {
        new_block(n);
        padding = 0;
    }
    cursor_ += padding;
    return allocate(n);
}

void dyn_buffer::reset()
{
    blocks_.clear();
    current_ = nullptr;
    cursor_ = 0;
    size_ = 0;
}

}  // namespace tarlo
