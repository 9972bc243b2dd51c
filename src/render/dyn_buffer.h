// dyn_buffer: a block arena for per-frame records (spans, clip records).
//
// Memory comes in blocks of at least the minimum block size; nothing is freed
// singly. `reset` returns every block to the heap, so the next `allocate`
// starts a fresh block. Pointers handed out stay valid until `reset` or
// destruction. Allocation failure is the common out-of-memory fatal error.
// Blocks start 16-byte aligned; `allocate` hands out exactly n bytes after the
// previous ones (so runs of equal-sized records stay aligned and contiguous),
// `allocate_record` first pads to the record's alignment.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace tarlo {

class dyn_buffer {
public:
    explicit dyn_buffer(int minimum_block_size);
    dyn_buffer(const dyn_buffer&) = delete;
    dyn_buffer& operator=(const dyn_buffer&) = delete;
    ~dyn_buffer();

    // Makes sure the current block has n more bytes, starting a new block of
    // max(n, minimum) bytes if not; the rest of the old block is abandoned.
    void reserve(size_t n);
    // n bytes right after the previous allocation of the same block.
    void* allocate(size_t n);
    // A value-initialised record of a trivially destructible type.
    template <class T>
    T* allocate_record()
    {
        static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= 16);
        return new (allocate_aligned(sizeof(T), alignof(T))) T{};
    }
    void reset();

    size_t block_count() const { return blocks_.size(); }

private:
    // Inline: the s-buffer and the clipper take a record per span or vertex.
    void* allocate_aligned(size_t n, size_t alignment)
    {
        // Alignments are powers of two and blocks start 16-aligned.
        const size_t start = (cursor_ + alignment - 1) & ~(alignment - 1);
        if (current_ && start + n <= size_) {
            cursor_ = start + n;
            return current_ + start;
        }
        return allocate_in_new_block(n);
    }
    void* allocate_in_new_block(size_t n);
    void new_block(size_t n);

    struct block_deleter {
        void operator()(std::byte* p) const;
    };

    size_t minimum_block_size_;
    std::vector<std::unique_ptr<std::byte, block_deleter>> blocks_;
    std::byte* current_ = nullptr;
    size_t cursor_ = 0;
    size_t size_ = 0;
};

}  // namespace tarlo
