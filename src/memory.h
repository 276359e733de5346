// Storage for byte strings, and what is known when there is no more of it.
#pragma once

#include <cstdint>

// Where the request for memory that could not be had was made: the address
// that the runtime error box names.
std::uintptr_t FailedAllocationAddress();

// Records `caller` as that place and throws std::bad_alloc.
[[noreturn]] void ThrowOutOfMemory(void* caller);
