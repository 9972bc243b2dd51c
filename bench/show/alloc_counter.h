// Counting allocator hook for the benchmarks.
//
// Linking alloc_counter.cpp into a program replaces the global operator new
// (every form) with one that counts each call and then takes the memory from
// malloc. The render arenas (dyn_buffer) take their blocks straight from
// malloc, so the count is exactly the heap allocations made besides the
// arenas' blocks. Single figure for the whole process; read it before and
// after the code under watch.
#pragma once

#include <cstdint>

namespace tarlo::bench {

std::uint64_t allocation_count();

}  // namespace tarlo::bench
