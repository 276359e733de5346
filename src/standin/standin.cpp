// The Win32 stand-in: the calls that zapusk makes, written from what the
// program expects of them, recording each call for the host tests.
#include "standin.h"

#include <execinfo.h>
#include <iconv.h>

#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "windows.h"

namespace {

std::string g_commandLine(1, '\0');
// The UTF-16 line, its NUL included; made from the bytes when first asked
// for, unless a test gave it.
std::u16string g_wideLine;
bool g_wideLineMade = false;
std::string g_modulePath;
int g_codePage = 1251;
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

bool IsLeadByte(unsigned char byte)
{
    return g_codePage == 932 && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
}

const char* CodePageName()
{
    switch (g_codePage) {
    case 932: return "CP932";
    case 1252: return "CP1252";
    default: return "CP1251";
    }
}

// `count` bytes in the encoding `from`, appended to `units` as UTF-16; a
// character that cannot be read becomes U+FFFD. Whether all could be read.
bool Convert(const char* from, const char* bytes, std::size_t count, std::u16string* units)
{
    iconv_t converter = iconv_open("UTF-16LE", from);
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::logic_error(std::string("no iconv for ") + from);
    bool exact = true;
    char* in = const_cast<char*>(bytes);
    std::size_t left = count;
    while (left > 0) {
        char buffer[4096];
        char* out = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t done = iconv(converter, &in, &left, &out, &room);
        for (char* p = buffer; p < out; p += 2)
            units->push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // Skip the character that cannot be read, a lead byte with its trail.
            const std::size_t width = IsLeadByte(static_cast<unsigned char>(*in)) && left > 1 ? 2 : 1;
            units->push_back(u'\uFFFD');
            in += width;
            left -= width;
            exact = false;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(converter);
    return exact;
}

// The UTF-16 `units` in the encoding `to`, into `bytes`; whether every one
// could be written.
bool FromUtf16(const char* to, const std::u16string& units, std::string& bytes)
{
    iconv_t converter = iconv_open(to, "UTF-16LE");
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::logic_error(std::string("no iconv to ") + to);
    std::string in;
    for (char16_t unit : units) in += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    char* from = in.data();
    std::size_t left = in.size();
    std::string out(in.size() * 2 + 16, '\0');
    char* to_ = out.data();
    std::size_t room = out.size();
    const bool ok = iconv(converter, &from, &left, &to_, &room) != static_cast<std::size_t>(-1) && left == 0;
    iconv_close(converter);
    bytes.assign(out.data(), to_);
    return ok;
}

// What Windows writes for a character that the code page lacks: a
// look-alike for a few (its best-fit table holds many more), else '?'.
char LookAlike(char16_t unit)
{
    switch (unit) {
    case u'\uFF02': return '"';  // fullwidth quotation mark
    case u'\uFF0F': return '/';  // fullwidth solidus
    case u'\u0141': return 'L';  // Ł
    case u'\u00D3': return 'O';  // Ó
    case u'\u00F3': return 'o';  // ó
    case u'\u017A': return 'z';  // ź
    case u'\u00E9': return 'e';  // é
    default: return '?';
    }
}

// The ANSI line that Windows makes from the UTF-16 one, a code unit at a
// time (a surrogate, which no code page holds, is a question mark).
std::string BestFit(const std::u16string& units)
{
    iconv_t converter = iconv_open(CodePageName(), "UTF-16LE");
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::logic_error("no iconv for the code page");
    std::string bytes;
    for (char16_t unit : units) {
        char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        char out[8];
        char* from = in;
        char* to = out;
        std::size_t left = sizeof in, room = sizeof out;
        if (iconv(converter, &from, &left, &to, &room) != static_cast<std::size_t>(-1) && left == 0) {
            bytes.append(out, to);
        } else {
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            bytes.push_back(LookAlike(unit));
        }
    }
    iconv_close(converter);
    return bytes;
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
    g_wideLine.clear();
    g_wideLineMade = false;
    g_modulePath.clear();
    g_codePage = 1251;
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
    g_wideLineMade = false;
    g_busy = false;
}

void SetWideCommandLine(const std::u16string& units)
{
    g_busy = true;
    g_wideLine = units;
    g_wideLine.push_back(u'\0');
    g_wideLineMade = true;
    g_commandLine = BestFit(units);
    g_commandLine.push_back('\0');
    g_busy = false;
}

std::u16string Utf16(const std::string& utf8)
{
    std::u16string units;
    Convert("UTF-8", utf8.data(), utf8.size(), &units);
    return units;
}

std::string Utf8(const std::u16string& utf16)
{
    // A lone surrogate has no UTF-8: the text is then written as far as it
    // goes, and a question mark.
    std::string bytes;
    return FromUtf16("UTF-8", utf16, bytes) ? bytes : bytes + "?";
}

void SetModulePath(const std::string& path)
{
    g_busy = true;
    g_modulePath = path;
    g_busy = false;
}

void UseCodePage(int codePage)
{
    g_codePage = codePage;
    g_wideLineMade = false;
}

void UseCodePage932() { UseCodePage(932); }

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

LPWSTR WINAPI GetCommandLineW()
{
    Begin();
    if (!g_wideLineMade) {
        g_wideLine.clear();
        Convert(CodePageName(), g_commandLine.data(), g_commandLine.size(), &g_wideLine);
        g_wideLineMade = true;
    }
    Record("GetCommandLineW", {});
    return g_wideLine.data();
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR units, int unitCount)
{
    if (codePage != CP_ACP) return 0;
    const std::size_t count = byteCount < 0 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(byteCount);
    g_busy = true;
    std::u16string converted;
    const bool exact = Convert(CodePageName(), bytes, count, &converted);
    g_busy = false;
    if (!exact && (flags & MB_ERR_INVALID_CHARS) != 0) return 0;
    if (unitCount == 0) return static_cast<int>(converted.size());
    if (converted.size() > static_cast<std::size_t>(unitCount)) return 0;
    std::memcpy(units, converted.data(), converted.size() * sizeof(char16_t));
    return static_cast<int>(converted.size());
}

LPSTR WINAPI CharNextA(LPCSTR current)
{
    ++g_charNextCount;
    const unsigned char byte = static_cast<unsigned char>(*current);
    if (byte == 0) return const_cast<LPSTR>(current);
    const bool lead = IsLeadByte(byte);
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

namespace {

std::string WidePointer(LPCWSTR text)
{
    if (text == nullptr) return standin::Null();
    return standin::Text(standin::Utf8(std::u16string(text)));
}

HINSTANCE WINAPI ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                               int show)
{
    Begin();
    Record("ShellExecuteW", {owner == nullptr ? standin::Null() : "window", WidePointer(verb), WidePointer(file),
                             WidePointer(parameters), WidePointer(directory), standin::Number(show)});
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(42));
}

}  // namespace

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

// Recorded with the room asked for; the room kept before is given back, as
// Windows does.
BOOL WINAPI SetThreadStackGuarantee(PULONG room)
{
    Begin();
    Record("SetThreadStackGuarantee", {standin::Number(*room)});
    *room = 0;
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
    if (module == reinterpret_cast<HMODULE>(&g_kernel32) && std::strcmp(name, "SetThreadStackGuarantee") == 0)
        return Exported(&SetThreadStackGuarantee);
    if (module == reinterpret_cast<HMODULE>(&g_shell32) && std::strcmp(name, "ShellExecuteA") == 0)
        return Exported(&ShellExecuteA);
    if (module == reinterpret_cast<HMODULE>(&g_shell32) && std::strcmp(name, "ShellExecuteW") == 0)
        return Exported(&ShellExecuteW);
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
