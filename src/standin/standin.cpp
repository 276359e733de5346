// The Win32 stand-in: the calls that zapusk makes, written from what the
// program expects of them, recording each call for the host tests.
#include "standin.h"

#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "windows.h"

namespace {

std::string g_commandLine(1, '\0');
std::string g_modulePath;
std::string g_leadBytes;
std::vector<std::string> g_missing;
std::vector<standin::Call> g_calls;
int g_charNextCount = 0;
int g_failAt = 0;
int g_allocations = 0;
std::vector<void*> g_failedStack;
LPTOP_LEVEL_EXCEPTION_FILTER g_filter = nullptr;
// Set while the stand-in itself allocates, so that its bookkeeping is
// neither counted nor failed as the program's.
bool g_busy = false;

std::string Pointer(const char* text)
{
    return text == nullptr ? standin::Null() : standin::Text(text);
}

// Each recording call begins with Begin(), so that the texts made for its
// arguments are the stand-in's own allocations, and ends with Record().
void Begin() { g_busy = true; }

void Record(const char* name, std::vector<std::string> args)
{
    g_calls.push_back({name, std::move(args)});
    g_busy = false;
}

}  // namespace

namespace standin {

std::string Null() { return "null"; }
std::string Text(const std::string& bytes) { return "\"" + bytes + "\""; }
std::string Number(long long n) { return std::to_string(n); }

void Reset()
{
    g_busy = true;
    g_commandLine.assign(1, '\0');
    g_modulePath.clear();
    g_leadBytes.clear();
    g_missing.clear();
    g_calls.clear();
    g_calls.shrink_to_fit();
    g_failedStack.clear();
    g_busy = false;
    g_charNextCount = 0;
    g_failAt = 0;
    g_allocations = 0;
    g_filter = nullptr;
}

void SetCommandLine(const std::string& bytes)
{
    g_busy = true;
    g_commandLine = bytes;
    g_commandLine.push_back('\0');
    g_busy = false;
}

void SetModulePath(const std::string& path)
{
    g_busy = true;
    g_modulePath = path;
    g_busy = false;
}

void SetLeadBytes(const std::string& leads)
{
    g_busy = true;
    g_leadBytes = leads;
    g_busy = false;
}

void UseCodePage932()
{
    std::string leads;
    for (int b = 0x81; b <= 0x9F; ++b) leads.push_back(static_cast<char>(b));
    for (int b = 0xE0; b <= 0xFC; ++b) leads.push_back(static_cast<char>(b));
    SetLeadBytes(leads);
}

void SetMissing(const std::string& name)
{
    g_busy = true;
    g_missing.push_back(name);
    g_busy = false;
}

void FailAllocation(int k)
{
    g_failAt = k;
    g_allocations = 0;
}

int AllocationCount() { return g_allocations; }

const std::vector<void*>& FailedAllocationStack() { return g_failedStack; }

const std::vector<Call>& Calls() { return g_calls; }

std::vector<Call> CallsNamed(const std::string& name)
{
    std::vector<Call> found;
    for (const Call& call : g_calls)
        if (call.name == name) found.push_back(call);
    return found;
}

int CharNextCount() { return g_charNextCount; }

LPTOP_LEVEL_EXCEPTION_FILTER InstalledFilter() { return g_filter; }

}  // namespace standin

LPSTR WINAPI GetCommandLineA()
{
    Begin();
    Record("GetCommandLineA", {});
    return g_commandLine.data();
}

LPSTR WINAPI CharNextA(LPCSTR current)
{
    ++g_charNextCount;
    const unsigned char byte = static_cast<unsigned char>(*current);
    if (byte == 0) return const_cast<LPSTR>(current);
    const bool lead = g_leadBytes.find(static_cast<char>(byte)) != std::string::npos;
    // A lead byte takes its trail byte along, but never steps past the NUL.
    if (lead && current[1] != '\0') return const_cast<LPSTR>(current + 2);
    return const_cast<LPSTR>(current + 1);
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
    Begin();
    Record("GetModuleFileNameA",
           {module == nullptr ? standin::Null() : "module", standin::Number(size)});
    if (size == 0) return 0;
    // As Windows does it: a path that does not fit is cut to size - 1 bytes
    // and its NUL, and the whole size is reported.
    if (g_modulePath.size() >= size) {
        std::memcpy(buffer, g_modulePath.data(), size - 1);
        buffer[size - 1] = '\0';
        return size;
    }
    std::memcpy(buffer, g_modulePath.data(), g_modulePath.size());
    buffer[g_modulePath.size()] = '\0';
    return static_cast<DWORD>(g_modulePath.size());
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    Begin();
    Record("MessageBoxA", {owner == nullptr ? standin::Null() : "window", Pointer(text),
                           Pointer(caption), standin::Number(style)});
    return 1;
}

HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, int show)
{
    Begin();
    Record("ShellExecuteA", {owner == nullptr ? standin::Null() : "window", Pointer(verb),
                             Pointer(file), Pointer(parameters), Pointer(directory),
                             standin::Number(show)});
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(42));
}

void WINAPI ExitProcess(UINT status)
{
    Begin();
    Record("ExitProcess", {standin::Number(status)});
    throw standin::ProcessExit{status};
}

HANDLE WINAPI GetProcessHeap() { return &g_allocations; }

LPVOID WINAPI HeapAlloc(HANDLE, DWORD, SIZE_T bytes)
{
    if (!g_busy && ++g_allocations == g_failAt) {
        // The return addresses of the calls that led to the failed request.
        void* frames[64];
        const int depth = backtrace(frames, 64);
        g_busy = true;
        g_failedStack.assign(frames, frames + depth);
        g_busy = false;
        return nullptr;
    }
    return std::malloc(bytes == 0 ? 1 : bytes);
}

BOOL WINAPI HeapFree(HANDLE, DWORD, LPVOID memory)
{
    std::free(memory);
    return 1;
}

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    Begin();
    Record("SetUnhandledExceptionFilter", {filter == nullptr ? standin::Null() : "filter"});
    LPTOP_LEVEL_EXCEPTION_FILTER previous = g_filter;
    g_filter = filter;
    return previous;
}

HANDLE WINAPI CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD, DWORD* id)
{
    start(parameter);
    if (id != nullptr) *id = 1;
    return &g_calls;
}

DWORD WINAPI GetCurrentThreadId() { return 1; }

// Events, threads and waits: the thread has always run to its end already.
HANDLE WINAPI CreateEventA(void*, BOOL, BOOL, LPCSTR) { return &g_failAt; }
BOOL WINAPI SetEvent(HANDLE) { return 1; }
DWORD WINAPI WaitForSingleObject(HANDLE, DWORD) { return WAIT_OBJECT_0; }
DWORD WINAPI WaitForMultipleObjects(DWORD, const HANDLE*, BOOL, DWORD) { return WAIT_OBJECT_0; }
BOOL WINAPI CloseHandle(HANDLE) { return 1; }

HANDLE WINAPI GetCurrentProcess() { return &g_commandLine; }

BOOL WINAPI TerminateProcess(HANDLE, UINT status)
{
    Begin();
    Record("TerminateProcess", {standin::Number(status)});
    throw standin::ProcessExit{status};
}

LONG WINAPI InterlockedExchange(volatile LONG* target, LONG value)
{
    const LONG previous = *target;
    *target = value;
    return previous;
}

void WINAPI Sleep(DWORD milliseconds)
{
    if (milliseconds == INFINITE) throw std::logic_error("Sleep(INFINITE) never returns");
}

// The modules the stand-in knows, as handles.
namespace {

int g_kernel32 = 0;
int g_shell32 = 0;

// No byte string is made here: the program's heap requests are counted.
bool IsMissing(const char* name)
{
    for (const std::string& missing : g_missing)
        if (missing == name) return true;
    return false;
}

BOOL WINAPI SetDefaultDllDirectories(DWORD flags)
{
    Begin();
    Record("SetDefaultDllDirectories", {standin::Number(flags)});
    return 1;
}

template <typename Function>
FARPROC Exported(Function* function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function));
}

}  // namespace

HMODULE WINAPI GetModuleHandleA(LPCSTR name)
{
    return std::strcmp(name, "kernel32.dll") == 0 ? reinterpret_cast<HMODULE>(&g_kernel32) : nullptr;
}

HMODULE WINAPI LoadLibraryA(LPCSTR path)
{
    Begin();
    Record("LoadLibraryA", {Pointer(path)});
    const std::string& folder = standin::kSystemFolder;
    const bool shell32 = std::strncmp(path, folder.c_str(), folder.size()) == 0 &&
                         std::strcmp(path + folder.size(), "\\shell32.dll") == 0;
    if (!shell32 || IsMissing("shell32.dll")) return nullptr;
    return reinterpret_cast<HMODULE>(&g_shell32);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name)
{
    if (IsMissing(name)) return nullptr;
    if (module == reinterpret_cast<HMODULE>(&g_kernel32) && std::strcmp(name, "SetDefaultDllDirectories") == 0)
        return Exported(&SetDefaultDllDirectories);
    if (module == reinterpret_cast<HMODULE>(&g_shell32) && std::strcmp(name, "ShellExecuteA") == 0)
        return Exported(&ShellExecuteA);
    return nullptr;
}

BOOL WINAPI SetDllDirectoryA(LPCSTR path)
{
    Begin();
    Record("SetDllDirectoryA", {Pointer(path)});
    return 1;
}

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    const std::string& folder = standin::kSystemFolder;
    // As Windows does it: the length without its NUL, or, when the buffer is
    // too small, the size it needs.
    if (folder.size() + 1 > size) return static_cast<UINT>(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<UINT>(folder.size());
}

HHOOK WINAPI SetWindowsHookExA(int, HOOKPROC, HINSTANCE, DWORD) { return reinterpret_cast<HHOOK>(&g_charNextCount); }
LRESULT WINAPI CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }
