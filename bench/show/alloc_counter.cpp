/*
 * Replaces the program's global allocation operators so that heap requests can be counted. The new
 * forms share one function that raises an atomic counter and takes memory from the C heap; the
 * throwing forms add a null check. The delete forms free the block and leave the counter alone, so
 * callers compare two readings.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Relaxed is enough: the figure is read on the thread that rendered.
std::atomic<std::uint64_t> allocations{0};

// Alignment 0 means no special request and leads to malloc. Null on failure, which the nothrow
// forms pass on.
void* counted(std::size_t size, std::size_t alignment)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing forms would take for a failure.
    if (size == 0)
        size = 1;
    // aligned_alloc gets a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 * 64
    // = 128.
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    return p;
}

void* counted_or_throw(std::size_t size, std::size_t alignment)
{
    void* p = counted(size, alignment);
    if (!p)
        throw std::bad_alloc();
    return p;
}

}  // namespace

namespace tarlo::bench {

std::uint64_t allocation_count()
{
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace tarlo::bench

void* operator new(std::size_t size) { return counted_or_throw(size, 0); }
void* operator new[](std::size_t size) { return counted_or_throw(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return counted_or_throw(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return counted_or_throw(size, std::size_t(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size, 0); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return counted(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return counted(size, std::size_t(a));
}

// Blocks from malloc and aligned_alloc both go back through free, so the size and alignment
// arguments are ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
