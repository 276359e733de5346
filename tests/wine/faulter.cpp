// A test program with zapusk's fault handler that faults on purpose. Its
// command line names the fault: access (the default), divide, stack (a
// stack overflow that leaves the handler the whole stack), smallframes (a
// stack overflow reached by small frames, as real code reaches one, which
// leaves the handler only the room kept for it), stackroom (an access
// violation after which the stack that its handling took is measured, and
// written to stackroom.txt in the current folder), privileged, terminate (an exception that nobody takes), length (a byte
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

// A frame larger than the whole stack (the main thread's reserve is 2 MB),
// taken first thing: the compiler's stack probe touches its pages from the
// top down until the guard page at the end of the stack raises the
// overflow, while the stack pointer still stands near the top. The handler
// then has the whole stack, wherever the pages fall.
int OverflowAtOnce(int index);
int (*volatile g_overflowAtOnce)(int) = OverflowAtOnce;

int OverflowAtOnce(int index)
{
    volatile char frame[8 * 1024 * 1024];
    frame[index] = 1;
    return frame[index / 2];
}

// Small frames, one after the other, called through a volatile pointer so
// that no optimiser can see the recursion and do away with it. The stack
// ends between two calls, wherever that falls, and the handler has what
// is left: the room kept for it.
int Recurse(int depth);
int (*volatile g_recurse)(int) = Recurse;

int Recurse(int depth)
{
    volatile char room[64];
    room[depth % sizeof room] = 1;
    return g_recurse(depth + 1) + room[0];
}

// The stack below the faulting frame, painted before the fault, and the
// frame's own place; a watching thread finds, once the box is up, the
// deepest byte that the fault's handling wrote.
const unsigned char kPaint = 0xA5;
const std::size_t kPainted = 512 * 1024;
volatile unsigned char* g_faultingFrame = nullptr;
volatile unsigned char* g_paintedTop = nullptr;
volatile unsigned char* g_paintedBottom = nullptr;

DWORD WINAPI MeasureStackRoom(LPVOID)
{
    // The box is up once the handling has reached its wait; a moment more,
    // so that the faulting thread has settled there.
    while (FindWindowA("#32770", "Error") == nullptr) Sleep(20);
    Sleep(500);
    volatile unsigned char* deepest = g_paintedTop;
    for (volatile unsigned char* at = g_paintedBottom; at < g_paintedTop; ++at) {
        if (*at != kPaint) {
            deepest = at;
            break;
        }
    }
    const std::size_t used = static_cast<std::size_t>(g_faultingFrame - deepest);
    const std::string record = "used=" + std::to_string(used) + "\nroom=" + std::to_string(kStackOverflowRoom) +
                               "\npainted=" + std::to_string(kPainted) + "\nend\n";
    HANDLE file = CreateFileA("stackroom.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    Sleep(INFINITE);
    return 0;
}

// Paints the stack below this frame, page by page from the top down (each
// page is committed as its guard page is touched), then faults here.
__attribute__((noinline)) void FaultOnPaintedStack()
{
    g_faultingFrame = static_cast<volatile unsigned char*>(__builtin_frame_address(0));
    volatile unsigned char* top = g_faultingFrame - 1024;
    volatile unsigned char* bottom = top - kPainted;
    for (volatile unsigned char* at = top; at > bottom;) *--at = kPaint;
    g_paintedTop = top;
    g_paintedBottom = bottom;
    CreateThread(nullptr, 0, MeasureStackRoom, nullptr, 0, nullptr);
    *reinterpret_cast<volatile int*>(g_zero) = 1;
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
    if (std::strstr(line, "smallframes") != nullptr) return Recurse(0);
    if (std::strstr(line, "stackroom") != nullptr) FaultOnPaintedStack();
    if (std::strstr(line, "stack") != nullptr) return g_overflowAtOnce(4096);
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
