// zapusk.exe as a test build: the program's own objects and entry, with the
// heap's allocation call redirected, when the program is linked, to one that
// fails at the k-th request; k comes from the environment variable
// ZAPUSK_FAIL_AT (none or 0: no request fails). Every other call, and every
// other request, goes to Windows as in zapusk.exe.
#include <windows.h>

#include <cstdlib>

#include "zapusk.h"

namespace {

using HeapAllocCall = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);

long g_requests = 0;
long g_failAt = -1;

LPVOID WINAPI FailingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    if (g_failAt < 0) {
        char value[32];
        const DWORD length = GetEnvironmentVariableA("ZAPUSK_FAIL_AT", value, sizeof value);
        g_failAt = length > 0 && length < sizeof value ? std::atol(value) : 0;
    }
    if (++g_requests == g_failAt) return nullptr;
    static const HeapAllocCall windows = reinterpret_cast<HeapAllocCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "HeapAlloc")));
    return windows(heap, flags, bytes);
}

}  // namespace

// The import slot through which the program's objects call HeapAlloc. Defined
// here, it takes the place of the one that kernel32's import library brings.
#if defined(__i386__)
extern "C" HeapAllocCall g_heapAllocImport asm("__imp__HeapAlloc@12");
#else
extern "C" HeapAllocCall g_heapAllocImport asm("__imp_HeapAlloc");
#endif
HeapAllocCall g_heapAllocImport = FailingHeapAlloc;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { ZapuskEntry(); }
