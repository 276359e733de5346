// A test program with zapusk's fault handler that faults on purpose. Its
// command line names the fault: access (the default), divide, stack,
// privileged, terminate (an exception that nobody takes), length (a byte
// string asked to grow past its largest size, taken as exhausted memory).
#include <windows.h>

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "fatal.h"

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

}  // namespace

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
    if (std::strstr(line, "privileged") != nullptr) {
        __asm__ volatile("hlt");
        return 1;
    }
    *reinterpret_cast<volatile int*>(g_zero) = 1;
    return 1;
}
