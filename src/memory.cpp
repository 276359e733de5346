// Every byte string gets its storage here, from the process heap.
//
// When the heap has no more to give, the request does not come back empty:
// std::bad_alloc unwinds to the entry, releasing the byte strings alive on the
// way, and the entry ends the process with runtime error 203. The address
// that the box names is the return address of the call into operator new,
// that is the instruction right after the call in the code that asked for the
// memory (for a byte string, the string's own code that makes its storage).
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "memory.h"

namespace {

std::uintptr_t g_failedAllocationAddress = 0;

void* Allocate(std::size_t bytes, void* caller)
{
    void* memory = HeapAlloc(GetProcessHeap(), 0, bytes == 0 ? 1 : bytes);
    if (memory == nullptr) ThrowOutOfMemory(caller);
    return memory;
}

void Release(void* memory)
{
    if (memory != nullptr) HeapFree(GetProcessHeap(), 0, memory);
}

}  // namespace

std::uintptr_t FailedAllocationAddress() { return g_failedAllocationAddress; }

void ThrowOutOfMemory(void* caller)
{
    g_failedAllocationAddress = reinterpret_cast<std::uintptr_t>(caller);
    throw std::bad_alloc();
}

void* operator new(std::size_t bytes) { return Allocate(bytes, __builtin_return_address(0)); }
void* operator new[](std::size_t bytes) { return Allocate(bytes, __builtin_return_address(0)); }
void operator delete(void* memory) noexcept { Release(memory); }
void operator delete[](void* memory) noexcept { Release(memory); }
void operator delete(void* memory, std::size_t) noexcept { Release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { Release(memory); }
