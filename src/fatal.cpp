// The runtime error box and the handler for processor faults.
#include "fatal.h"

#include "system_dlls.h"

namespace {

const char kErrorCaption[] = "Error";
const char kSetThreadStackGuarantee[] = "SetThreadStackGuarantee";
const char kRuntimeError[] = "Runtime error";
const char kAt[] = " at ";
const char kHexDigits[] = "0123456789ABCDEF";
// The number stands right-aligned in four places, so that one blank of the
// five between "error" and "at" always remains before "at".
constexpr int kNumberWidth = 4;
constexpr int kAddressWidth = 8;

std::size_t Append(char* out, std::size_t length, const char* text)
{
    while (*text != '\0') out[length++] = *text++;
    return length;
}

}  // namespace

std::size_t FormatRuntimeError(char* out, unsigned number, std::uintptr_t address)
{
    char digits[16];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);

    char hex[2 * sizeof address];
    int hexCount = 0;
    do {
        hex[hexCount++] = kHexDigits[address % 16];
        address /= 16;
    } while (address != 0);

    std::size_t length = Append(out, 0, kRuntimeError);
    for (int pad = kNumberWidth - count; pad > 0; --pad) out[length++] = ' ';
    while (count > 0) out[length++] = digits[--count];
    length = Append(out, length, kAt);
    // Leading zeros stay.
    for (int pad = kAddressWidth - hexCount; pad > 0; --pad) out[length++] = '0';
    while (hexCount > 0) out[length++] = hex[--hexCount];
    out[length] = '\0';
    return length;
}

unsigned ShowRuntimeError(unsigned number, std::uintptr_t address)
{
    char text[kRuntimeErrorTextSize];
    FormatRuntimeError(text, number, address);
    MessageBoxA(nullptr, text, kErrorCaption, MB_OK);
    return number;
}

unsigned RuntimeErrorForException(DWORD code)
{
    switch (code) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        return 200;
    case EXCEPTION_STACK_OVERFLOW:
        return 202;
    case EXCEPTION_FLT_OVERFLOW:
        return 205;
    case EXCEPTION_FLT_UNDERFLOW:
        return 206;
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_STACK_CHECK:
        return 207;
    case EXCEPTION_INT_OVERFLOW:
        return 215;
    case EXCEPTION_ACCESS_VIOLATION:
        return 216;
    case EXCEPTION_PRIV_INSTRUCTION:
        return 218;
    default:
        return kRuntimeErrorUnhandled;
    }
}

namespace {

// How long the box's thread may take to put the box up. The fault may have
// struck while the faulting thread held a lock that a new thread or a box
// needs (the process heap's, the loader's); then the box never comes, and
// the process ends without it rather than hang whoever waits for it.
constexpr DWORD kBoxTimeout = 10000;

// Taken by the first fault; a later one finds it taken.
volatile LONG g_faultTaken = 0;
// The first fault, handed to the thread that shows its box; the threads that
// work for it (the faulting one and the box's); the event set once the box
// is up.
unsigned g_faultNumber = 0;
std::uintptr_t g_faultAddress = 0;
DWORD g_faultingThread = 0;
volatile DWORD g_boxThread = 0;
HANDLE g_boxIsUp = nullptr;

LRESULT CALLBACK WatchForBox(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) SetEvent(g_boxIsUp);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Shows the box and, once the user has closed it, ends the process at once.
// Not by an orderly end, nor by letting this thread end: either may need a
// lock that the faulting thread still holds (a thread's end frees its data
// on the process heap and tells the DLLs under the loader's lock).
DWORD WINAPI ShowFaultBox(LPVOID)
{
    g_boxThread = GetCurrentThreadId();
    SetWindowsHookExA(WH_CBT, WatchForBox, nullptr, GetCurrentThreadId());
    ShowRuntimeError(g_faultNumber, g_faultAddress);
    TerminateProcess(GetCurrentProcess(), g_faultNumber);
    return 0;
}

}  // namespace

LONG WINAPI FatalFaultFilter(EXCEPTION_POINTERS* info)
{
    if (InterlockedExchange(&g_faultTaken, 1) != 0) {
        // A later fault. In a thread that works for the first one's box,
        // that box cannot come: the process ends with the first one's
        // number. Any other thread waits while the first fault ends the
        // process.
        const DWORD self = GetCurrentThreadId();
        if (self == g_faultingThread || self == g_boxThread) TerminateProcess(GetCurrentProcess(), g_faultNumber);
        Sleep(INFINITE);
    }
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    g_faultNumber = RuntimeErrorForException(record->ExceptionCode);
    g_faultAddress = reinterpret_cast<std::uintptr_t>(record->ExceptionAddress);
    g_faultingThread = GetCurrentThreadId();
    // The box is shown from a thread of its own: what is left of the
    // faulting thread's stack may be too little for it (a stack overflow).
    g_boxIsUp = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = g_boxIsUp == nullptr ? nullptr : CreateThread(nullptr, 0, ShowFaultBox, nullptr, 0, nullptr);
    if (thread == nullptr) {
        // Shown here, with no bound, and still no hang: the locks this thread
        // holds are its own to take again, and a fault while it shows the
        // box (its stack used up) ends the process above.
        ShowFaultBox(nullptr);
    }
    const HANDLE ends[] = {thread, g_boxIsUp};
    // Once the box is up, it stays until the user closes it, and its thread
    // ends the process then. If it does not come up in time, its thread is
    // stuck on a lock this thread holds, and the process ends without it.
    if (WaitForMultipleObjects(2, ends, FALSE, kBoxTimeout) == WAIT_OBJECT_0 + 1) WaitForSingleObject(thread, INFINITE);
    TerminateProcess(GetCurrentProcess(), g_faultNumber);
    return EXCEPTION_EXECUTE_HANDLER;
}

void InstallFaultHandler()
{
    SetUnhandledExceptionFilter(FatalFaultFilter);
    // Looked up, not imported: a system older than Vista lacks it, and goes
    // on without.
    using GuaranteeCall = BOOL(WINAPI*)(PULONG);
    const FARPROC guarantee = GetProcAddress(GetModuleHandleA(kKernel32), kSetThreadStackGuarantee);
    if (guarantee == nullptr) return;
    ULONG room = kStackOverflowRoom;
    reinterpret_cast<GuaranteeCall>(reinterpret_cast<void*>(guarantee))(&room);
}
