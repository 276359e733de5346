/*
 * Counts checks and cases in file-wide variables and turns them into a printed verdict and an exit
 * status, beside helpers for paths, files, text and child processes. A test names a case, makes
 * its checks, and asks for the verdict last, because a case is only judged when the next one
 * starts or the verdict is given. The counters have no lock, so checks belong on one thread. The
 * UTF-8 path functions convert their path and hand it to wide calls, and a process from Start goes
 * to Finish, which closes its handles.
 */
#include "harness.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

int g_passed = 0;
int g_failed = 0;
int g_cases = 0;
// The case being run, and how many checks it has made.
std::string g_case;
int g_caseChecks = 0;
// Cases that ended without a check.
std::string g_idle;

// Runs when the next case starts or the verdict is asked for. Before the first case the name is
// empty, so nothing is listed.
void EndCase()
{
    if (!g_case.empty() && g_caseChecks == 0) g_idle += " [" + g_case + "]";
}

}  // namespace

void LinesEndInLf() { _setmode(_fileno(stdout), _O_BINARY); }

void Case(const std::string& name)
{
    EndCase();
    g_case = name;
    g_caseChecks = 0;
    ++g_cases;
}

void Check(bool ok, const std::string& what)
{
    ++g_caseChecks;
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAIL: %s\n", what.c_str());
        // Flushed at once, so that the failure is still seen if the program dies later.
        std::fflush(stdout);
    }
}

void CheckRows(const std::string& table, std::size_t rows)
{
    // This counts as a check of the current case; made before the first Case, it still counts in
    // the totals, but Case then resets the per-case count.
    Check(rows > 0, "the table of " + table + " has no rows");
}

int Verdict(const std::string& name)
{
    // No further case will close the last one, so it is done here, before the idle list is read.
    EndCase();
    g_case.clear();
    if (g_cases == 0) {
        std::printf("FAIL: %s ran no case\n", name.c_str());
        ++g_failed;
    }
    if (!g_idle.empty()) {
        std::printf("FAIL: cases that did not run:%s\n", g_idle.c_str());
        ++g_failed;
    }
    std::printf("%s: %d passed, %d failed\n", name.c_str(), g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}

std::vector<std::string> Arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(ToUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::string WindowsPath(const std::string& path)
{
    // For example, "/tmp/a" becomes "Z:\tmp\a", while "C:\a" and an empty path come back
    // unchanged.
    if (path.empty() || path[0] != '/') return path;
    std::string windows = "Z:";
    for (char c : path) windows.push_back(c == '/' ? '\\' : c);
    return windows;
}

std::string ReadAll(const std::string& path) { return ReadAll(Wide(path)); }

std::string ReadAll(const std::wstring& path)
{
    std::string bytes;
    // Shared every way: a writer may still hold the file, even one that is
    // renaming it into place (which holds it with delete access).
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

bool Exists(const std::string& path) { return Exists(Wide(path)); }
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {

bool WriteAll(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                       written == bytes.size();
    // CloseHandle stands first so that it runs even when the write failed; the other way round, &&
    // would skip it and leak the handle.
    return CloseHandle(file) && wrote;
}

}  // namespace

bool WriteAll(const std::string& path, const std::string& bytes) { return WriteAll(Wide(path), bytes); }

bool Publish(const std::wstring& path, const std::string& bytes, unsigned long bound)
{
    // Beside the target, so the move stays a rename within one folder.
    const std::wstring partial = path + L".partial";
    if (!WriteAll(partial, bytes)) return false;
    const DWORD started = GetTickCount();
    while (!MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. The move is tried before the time is looked at, so even a bound of 0 gets one
        // attempt. On giving up, the partial file stays.
        if (GetTickCount() - started >= bound) return false;
        Sleep(20);
    }
    return true;
}

// A path that a call writes into a buffer of the size given, returning the
// length written, or the size it needs when the buffer is too small (with
// `needsMore`), or one that fills the buffer when it has cut the path short
// (without), or 0 when it fails.
template <typename Call>
std::string GrownPath(Call call, bool needsMore)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return "";
        // Only a length below the buffer's size means the whole path fitted. A 300-character path
        // in the first 260 makes GetFullPathNameW ask for 301, its end mark included, and the next
        // round returns 300. GetModuleFileNameW returns just 260, so the buffer doubles to 520.
        if (length < buffer.size()) return ToUtf8(std::wstring(buffer.data(), length));
        buffer.resize(needsMore ? length : 2 * buffer.size());
    }
}

std::string FullPath(const std::string& path)
{
    const std::wstring wide = Wide(path);
    const std::string full = GrownPath(
        [&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(wide.c_str(), size, buffer, nullptr); }, true);
    return full.empty() ? path : full;
}

std::string OwnPath()
{
    return GrownPath([](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); }, false);
}

void MakeFolder(const std::string& path)
{
    // The folders above it first, where they are missing.
    const std::size_t above = path.find_last_of('\\');
    // An index of 2 is the backslash of "C:\", so the recursion stops below a drive's root.
    if (above != std::string::npos && above > 2 && !Exists(path.substr(0, above))) MakeFolder(path.substr(0, above));
    // The result is ignored, since the call also fails when the folder is already there; a caller
    // that must know can ask Exists.
    CreateDirectoryW(Wide(path).c_str(), nullptr);
}

std::wstring ToWide(const std::string& bytes, unsigned codePage)
{
    // One unit for each byte is room enough for UTF-8, whose four-byte characters take two units.
    // Empty input converts to length 0 and stays empty.
    std::wstring wide(bytes.size(), L'\0');
    wide.resize(MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}

std::string ToUtf8(const std::wstring& wide)
{
    // A single unit needs at most three bytes and a surrogate pair four, so four per unit always
    // suffices; the resize then cuts the string to what was written.
    std::string bytes(wide.size() * 4, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                                     static_cast<int>(bytes.size()), nullptr, nullptr));
    return bytes;
}

std::wstring Wide(const std::string& utf8) { return ToWide(utf8, CP_UTF8); }

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find(separator, begin);
        if (end == std::string::npos) end = text.size();
        if (end > begin) pieces.push_back(text.substr(begin, end - begin));
        // Steps past the separator. "a,,b," split at commas gives "a" and "b"; after a last piece
        // without a separator, begin passes the end and the loop stops.
        begin = end + 1;
    }
    return pieces;
}

std::string Environment(const wchar_t* name)
{
    wchar_t value[4096];
    const DWORD length = GetEnvironmentVariableW(name, value, 4096);
    // A value that does not fit returns the size it needs, at least 4096, and is given as empty
    // too.
    return length > 0 && length < 4096 ? ToUtf8(std::wstring(value, length)) : "";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

PROCESS_INFORMATION Start(const std::string& program, const std::wstring& line, const std::string& folder, HANDLE job)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets a copy rather than the caller's
    // constant string.
    std::wstring writable = line;
    const std::wstring where = Wide(folder);
    if (!CreateProcessW(Wide(program).c_str(), writable.data(), nullptr, nullptr, FALSE,
                        job == nullptr ? 0 : CREATE_SUSPENDED, nullptr, folder.empty() ? nullptr : where.c_str(),
                        &startup, &process)) {
        std::printf("could not start %s with [%s], error %lu\n", program.c_str(), ToUtf8(line).c_str(), GetLastError());
        std::fflush(stdout);
        return PROCESS_INFORMATION{};
    }
    if (job != nullptr) {
        // The program is still suspended here, so it cannot run or start children before it joins
        // the job. If joining fails, that is only noted and the program is resumed all the same.
        if (!AssignProcessToJobObject(job, process.hProcess)) {
            std::printf("note: %s runs outside the job object, error %lu\n", program.c_str(), GetLastError());
            std::fflush(stdout);
        }
        ResumeThread(process.hThread);
    }
    return process;
}

PROCESS_INFORMATION Start(const std::string& program, const std::string& line, const std::string& folder, HANDLE job)
{
    return Start(program, Wide(line), folder, job);
}

long Finish(PROCESS_INFORMATION& process, DWORD timeout)
{
    if (process.hProcess == nullptr) return -2;
    long status = -1;
    if (WaitForSingleObject(process.hProcess, timeout) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        status = static_cast<long>(code);
    } else {
        TerminateProcess(process.hProcess, 99);
        // TerminateProcess only begins the ending, so this waits up to five seconds for it. The 99
        // is not passed on: status remains -1.
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // With the handles cleared, a second Finish on the same process returns -2 instead of using
    // closed handles.
    process = PROCESS_INFORMATION{};
    return status;
}

bool Runs64BitPrograms()
{
    SYSTEM_INFO system{};
    // GetSystemInfo would describe the emulated 32-bit processor to a program under WoW64; the
    // native call gives the real one.
    GetNativeSystemInfo(&system);
    return system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
           system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64;
}

bool Is64BitProgram(const std::string& path)
{
    DWORD binaryType = SCS_32BIT_BINARY;
    // GetBinaryTypeW fails for a file that is missing or not executable, which gives false here,
    // so HowItRuns then names a 32-bit product.
    return GetBinaryTypeW(Wide(path).c_str(), &binaryType) && binaryType == SCS_64BIT_BINARY;
}

std::string HowItRuns(const std::string& path)
{
    if (Is64BitProgram(path)) return "the 64-bit edition";
    return Runs64BitPrograms() ? "the 32-bit product under WoW64" : "the 32-bit product on a 32-bit system";
}

