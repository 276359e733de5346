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

namespace {

ProcessMaker g_makeProcess = CreateProcessW;

// Whether this program runs under Wine: Wine's ntdll says its version.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

}  // namespace

void UseProcessMaker(ProcessMaker maker) { g_makeProcess = maker == nullptr ? CreateProcessW : maker; }

PROCESS_INFORMATION Start(const std::string& program, const std::wstring& line, const std::string& folder, HANDLE job)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const std::wstring path = Wide(program);
    const std::wstring where = Wide(folder);
    const auto make = [&] {
        std::wstring writable = line;
        process = PROCESS_INFORMATION{};
        return g_makeProcess(path.c_str(), writable.data(), nullptr, nullptr, FALSE,
                             job == nullptr ? 0 : CREATE_SUSPENDED, nullptr,
                             folder.empty() ? nullptr : where.c_str(), &startup, &process) != FALSE;
    };
    bool started = make();
    DWORD error = started ? 0 : GetLastError();
    // Under Wine, CreateProcessW fails with ERROR_INTERNAL_ERROR when the
    // new process ended inside Wine's own start-up, before it told the Wine
    // server that it had started (NtCreateUserProcess: a process that ended
    // there with exit code 0), whatever ended its Unix process. Not one
    // instruction of the program has run by then, nor of a DLL it loads:
    // Wine runs the first of them, TLS callbacks and DllMain, only after
    // CreateProcessW has returned. So no fault of the program gives this
    // error, and a second start hides none: it is made once, and said; a
    // second loss fails as any start that fails.
    if (!started && error == ERROR_INTERNAL_ERROR && UnderWine()) {
        std::printf("note: Wine lost the start of %s with [%s] in its own start-up (error %lu: the new process "
                    "ended before Wine had started it, before any code of the program ran), a fault of Wine, "
                    "not of the program: started once more\n",
                    program.c_str(), ToUtf8(line).c_str(), error);
        std::fflush(stdout);
        started = make();
        error = started ? 0 : GetLastError();
    }
    if (!started) {
        std::printf("could not start %s with [%s], error %lu\n", program.c_str(), ToUtf8(line).c_str(), error);
        std::fflush(stdout);
        return PROCESS_INFORMATION{};
    }
    if (job != nullptr) {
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

