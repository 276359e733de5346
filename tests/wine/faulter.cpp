// A test program with zapusk's fault handler that faults on purpose. Its
// command line names the fault: access (the default), divide, stack,
// privileged, terminate (an exception that nobody takes), length (a byte
// string asked to grow past its largest size, taken as exhausted memory),
// heaplock and loaderlock (an access violation while this thread holds the
// process heap's lock or the loader's lock, which a new thread or a box needs),
// exitlock (an access violation while this thread holds a lock that every
// other thread's end needs, as a runtime's clean-up for a thread may),
// twice (an access violation, then a division by zero in another thread
// three seconds later).
#include <windows.h>

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "fatal.h"
#include "memory.h"

namespace {

volatile int g_zero = 0;

// Called through a volatile pointer, so that no optimiser can see the
// recursion and do away with it.
int Recurse(int depth);
int (*volatile g_recurse)(int) = Recurse;

int Recurse(int depth)
{
    volatile char room[4096];
    room[depth % sizeof room] = 1;
    return g_recurse(depth + 1) + room[0];
}

// Takes the loader's lock, as ntdll's LdrLockLoaderLock does for the loader.
void HoldLoaderLock()
{
    using LockCall = LONG(WINAPI*)(ULONG, ULONG*, ULONG_PTR*);
    FARPROC lock = GetProcAddress(GetModuleHandleA("ntdll.dll"), "LdrLockLoaderLock");
    ULONG_PTR cookie = 0;
    if (lock != nullptr) reinterpret_cast<LockCall>(reinterpret_cast<void*>(lock))(0, nullptr, &cookie);
}

// The lock that a thread's end takes once `g_lockThreadEnds` is set: the
// program's TLS callback, which the loader calls as each thread ends.
CRITICAL_SECTION g_threadEnds;
volatile bool g_lockThreadEnds = false;

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_DETACH && g_lockThreadEnds) {
        EnterCriticalSection(&g_threadEnds);
        LeaveCriticalSection(&g_threadEnds);
    }
}

DWORD WINAPI DivideLater(LPVOID)
{
    Sleep(3000);
    return 100 / g_zero;
}

}  // namespace

// Listed among the program's TLS callbacks (between the runtime's .CRT$XLA
// and .CRT$XLZ), and kept by the linker.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK g_onThreadEvent = OnThreadEvent;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    InstallFaultHandler();
    const char* line = GetCommandLineA();
    if (std::strstr(line, "divide") != nullptr) return 100 / g_zero;
    if (std::strstr(line, "stack") != nullptr) return Recurse(0);
    if (std::strstr(line, "terminate") != nullptr) std::terminate();
    if (std::strstr(line, "length") != nullptr) {
        try {
            std::string grown;
            grown.reserve(static_cast<std::size_t>(-1));
        } catch (const std::bad_alloc&) {
            ExitProcess(ShowRuntimeError(kRuntimeErrorOutOfMemory, FailedAllocationAddress()));
        }
        return 1;
    }
    if (std::strstr(line, "twice") != nullptr) {
        // A second fault, in another thread, while the first one's box is up.
        CreateThread(nullptr, 0, DivideLater, nullptr, 0, nullptr);
    }
    if (std::strstr(line, "heaplock") != nullptr) HeapLock(GetProcessHeap());
    if (std::strstr(line, "loaderlock") != nullptr) HoldLoaderLock();
    if (std::strstr(line, "exitlock") != nullptr) {
        InitializeCriticalSection(&g_threadEnds);
        EnterCriticalSection(&g_threadEnds);
        g_lockThreadEnds = true;
    }
    if (std::strstr(line, "privileged") != nullptr) {
        __asm__ volatile("hlt");
        return 1;
    }
    *reinterpret_cast<volatile int*>(g_zero) = 1;
    return 1;
}
