// A test program with zapusk's fault handler that faults on purpose. Its
// command line names the fault: access (the default), divide, stack,
// privileged.
#include <windows.h>

#include <cstring>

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
    if (std::strstr(line, "privileged") != nullptr) {
        __asm__ volatile("hlt");
        return 1;
    }
    *reinterpret_cast<volatile int*>(g_zero) = 1;
    return 1;
}
