// Every byte string gets its storage here, from the process heap.
//
// When the heap has no more to give, the request does not come back empty:
// std::bad_alloc unwinds to the entry, releasing the byte strings alive on the
// way, and the entry ends the process with runtime error 203. The address
// that the box names is the return address of the call into operator new,
// that is the instruction right after the call in the code that asked for the
// memory (for a byte string, the string's own code that makes its storage).
//
// Every form of the global allocation functions is replaced, so that memory
// asked for in any form, by the program or by a library linked with it, goes
// back to the heap it came from:
//   new, new[]                         throw std::bad_alloc on failure
//   new(nothrow), new[](nothrow)       give a null pointer on failure
//   each of those with an alignment    the same, aligned as asked
//   delete and delete[] in every form  give back what the new of that
//                                      form, aligned or not, took
// An aligned block keeps, just below the address given out, the address
// that the heap gave, for its delete to hand back.
//
// The forms are names for six functions, one for each kind of request (GCC's
// alias attribute): the linker keeps every function of the program, used or
// not, and twenty functions of their own would cost the program a kilobyte.
// A form's further argument (a size, std::nothrow) is passed and ignored: the
// caller removes the arguments it pushed, on every calling convention that
// the program is built for (32-bit cdecl, the 64-bit Windows and System V
// ones).
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "memory.h"

// Plain new gives memory aligned to __STDCPP_DEFAULT_NEW_ALIGNMENT__: the
// compiler asks the aligned forms only for types aligned beyond that. The
// heap gives MEMORY_ALLOCATION_ALIGNMENT, 8 bytes on 32-bit Windows and 16
// on 64-bit, and GCC's default is 16 on both: the 32-bit build lowers it to
// 8 (-faligned-new=8, in CMakeLists.txt).
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ <= MEMORY_ALLOCATION_ALIGNMENT,
              "plain new would give memory less aligned than the compiler takes it to be");

namespace {

std::uintptr_t g_failedAllocationAddress = 0;

}  // namespace

std::uintptr_t FailedAllocationAddress() { return g_failedAllocationAddress; }

void ThrowOutOfMemory(void* caller)
{
    g_failedAllocationAddress = reinterpret_cast<std::uintptr_t>(caller);
    throw std::bad_alloc();
}

extern "C" {

// Null when the heap has no more to give.
void* ZapuskTryAllocate(std::size_t bytes) noexcept
{
    return HeapAlloc(GetProcessHeap(), 0, bytes == 0 ? 1 : bytes);
}

void* ZapuskAllocate(std::size_t bytes)
{
    void* memory = ZapuskTryAllocate(bytes);
    if (memory == nullptr) ThrowOutOfMemory(__builtin_return_address(0));
    return memory;
}

void ZapuskRelease(void* memory) noexcept
{
    if (memory != nullptr) HeapFree(GetProcessHeap(), 0, memory);
}

// `bytes` at an address that is a multiple of `alignment` (a power of two),
// with the heap's own address kept in the pointer below it; null when that
// cannot be had.
void* ZapuskTryAllocateAligned(std::size_t bytes, std::align_val_t alignment) noexcept
{
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t extra = align + sizeof(void*);
    if (bytes > SIZE_MAX - extra) return nullptr;
    void* raw = ZapuskTryAllocate(bytes + extra);
    if (raw == nullptr) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    void** aligned = reinterpret_cast<void**>((start + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1));
    aligned[-1] = raw;
    return aligned;
}

void* ZapuskAllocateAligned(std::size_t bytes, std::align_val_t alignment)
{
    void* memory = ZapuskTryAllocateAligned(bytes, alignment);
    if (memory == nullptr) ThrowOutOfMemory(__builtin_return_address(0));
    return memory;
}

void ZapuskReleaseAligned(void* memory) noexcept
{
    if (memory != nullptr) ZapuskRelease(static_cast<void**>(memory)[-1]);
}

}  // extern "C"

#define ZAPUSK_NAME_FOR(function) __attribute__((alias(#function)))
#pragma GCC diagnostic ignored "-Wattribute-alias"

void* operator new(std::size_t) ZAPUSK_NAME_FOR(ZapuskAllocate);
void* operator new[](std::size_t) ZAPUSK_NAME_FOR(ZapuskAllocate);
void* operator new(std::size_t, const std::nothrow_t&) noexcept ZAPUSK_NAME_FOR(ZapuskTryAllocate);
void* operator new[](std::size_t, const std::nothrow_t&) noexcept ZAPUSK_NAME_FOR(ZapuskTryAllocate);
void* operator new(std::size_t, std::align_val_t) ZAPUSK_NAME_FOR(ZapuskAllocateAligned);
void* operator new[](std::size_t, std::align_val_t) ZAPUSK_NAME_FOR(ZapuskAllocateAligned);
void* operator new(std::size_t, std::align_val_t, const std::nothrow_t&) noexcept
    ZAPUSK_NAME_FOR(ZapuskTryAllocateAligned);
void* operator new[](std::size_t, std::align_val_t, const std::nothrow_t&) noexcept
    ZAPUSK_NAME_FOR(ZapuskTryAllocateAligned);

void operator delete(void*) noexcept ZAPUSK_NAME_FOR(ZapuskRelease);
void operator delete[](void*) noexcept ZAPUSK_NAME_FOR(ZapuskRelease);
void operator delete(void*, std::size_t) noexcept ZAPUSK_NAME_FOR(ZapuskRelease);
void operator delete[](void*, std::size_t) noexcept ZAPUSK_NAME_FOR(ZapuskRelease);
void operator delete(void*, const std::nothrow_t&) noexcept ZAPUSK_NAME_FOR(ZapuskRelease);
void operator delete[](void*, const std::nothrow_t&) noexcept ZAPUSK_NAME_FOR(ZapuskRelease);
void operator delete(void*, std::align_val_t) noexcept ZAPUSK_NAME_FOR(ZapuskReleaseAligned);
void operator delete[](void*, std::align_val_t) noexcept ZAPUSK_NAME_FOR(ZapuskReleaseAligned);
void operator delete(void*, std::size_t, std::align_val_t) noexcept ZAPUSK_NAME_FOR(ZapuskReleaseAligned);
void operator delete[](void*, std::size_t, std::align_val_t) noexcept ZAPUSK_NAME_FOR(ZapuskReleaseAligned);
void operator delete(void*, std::align_val_t, const std::nothrow_t&) noexcept ZAPUSK_NAME_FOR(ZapuskReleaseAligned);
void operator delete[](void*, std::align_val_t, const std::nothrow_t&) noexcept ZAPUSK_NAME_FOR(ZapuskReleaseAligned);
