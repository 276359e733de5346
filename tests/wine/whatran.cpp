// For tools/run.sh: runs zapusk.exe with the command line that this program
// was given, then follows what zapusk opened until it has all ended, and
// says what it saw: each program that zapusk started, and the programs
// those started in turn (a batch file's cmd.exe, say), by name, with their
// exit status. What the shell hands to a program already running is not
// seen. The whole run is bounded, zapusk's own part included: what still
// runs at the bound is named, and left to the caller.
//
// Usage: whatran [ARGUMENTS...], with ZAPUSK_RUN_EXE the Unix path of
// zapusk.exe, ZAPUSK_RUN_WAIT the most seconds the run may take, and
// ZAPUSK_RUN_FOLLOW=0 to stop once zapusk has ended, naming what it opened
// that still runs, instead of waiting for that too. zapusk.exe is given this
// program's command line less its first word.
// Prints "zapusk.exe ended with exit status N" and ends with N; prints
// "zapusk.exe still running after N s" and ends with 124 when zapusk itself
// reached the bound; ends with 125 when zapusk.exe could not be started.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// A program that zapusk started, or one that those started. A snapshot
// taken as it starts may show it without its name yet.
struct Opened {
    DWORD pid;
    std::string name;
    HANDLE process;
    bool ended;
    bool told;
};

// The command line after its first word, the program as started: a quoted
// first word runs to the next quote, another one to the first blank or tab.
std::wstring AfterFirstWord(const wchar_t* line)
{
    const wchar_t* at = line;
    if (*at == L'"') {
        for (++at; *at != L'\0' && *at != L'"'; ++at) {}
        if (*at == L'"') ++at;
    } else {
        for (; *at != L'\0' && *at != L' ' && *at != L'\t'; ++at) {}
    }
    return at;
}

Opened* Find(std::vector<Opened>& opened, DWORD pid)
{
    for (Opened& program : opened)
        if (program.pid == pid) return &program;
    return nullptr;
}

const char* Name(const Opened& program)
{
    return program.name.empty() ? "(a program whose name Wine did not show)" : program.name.c_str();
}

// Says that a program was opened, once, when its name is known or it has
// ended.
void Tell(Opened& program)
{
    if (program.told || (program.name.empty() && !program.ended)) return;
    program.told = true;
    std::printf("opened: %s\n", Name(program));
}

// Takes in the processes whose parent is zapusk or one taken in already,
// until no more are found, and the names of those taken in without one.
void TakeNew(DWORD zapusk, std::vector<Opened>& opened)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    for (bool found = true; found;) {
        found = false;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            Opened* known = Find(opened, entry.th32ProcessID);
            if (known != nullptr) {
                if (known->name.empty()) known->name = ToUtf8(entry.szExeFile);
                Tell(*known);
                continue;
            }
            const DWORD parent = entry.th32ParentProcessID;
            if (parent != zapusk && Find(opened, parent) == nullptr) continue;
            HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
            opened.push_back({entry.th32ProcessID, ToUtf8(entry.szExeFile), process, process == nullptr, false});
            Tell(opened.back());
            found = true;
        }
    }
    CloseHandle(snapshot);
}

}  // namespace

int main()
{
    LinesEndInLf();
    // Under Wine the first program that needs the desktop starts Wine's own
    // desktop process (explorer.exe) as its child: this one, rather than a
    // zapusk.exe that puts up a box, which would then seem to have opened
    // it.
    GetDesktopWindow();
    const std::string exe = Environment(L"ZAPUSK_RUN_EXE");
    const DWORD seconds = static_cast<DWORD>(std::atoi(Environment(L"ZAPUSK_RUN_WAIT").c_str()));
    const bool follow = Environment(L"ZAPUSK_RUN_FOLLOW") != "0";
    std::wstring line = L"\"" + Wide(WindowsPath(exe)) + L"\"" + AfterFirstWord(GetCommandLineW());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION zapusk{};
    if (exe.empty() || !CreateProcessW(Wide(WindowsPath(exe)).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                       nullptr, &startup, &zapusk)) {
        std::printf("could not start zapusk.exe [%s], error %lu\n", exe.c_str(), GetLastError());
        return 125;
    }
    CloseHandle(zapusk.hThread);
    std::vector<Opened> opened;
    // Until zapusk has ended and, when following, what it opened has ended
    // too; the bound counts from zapusk's start.
    DWORD status = STILL_ACTIVE;
    const DWORD started = GetTickCount();
    for (;;) {
        TakeNew(zapusk.dwProcessId, opened);
        if (status == STILL_ACTIVE && WaitForSingleObject(zapusk.hProcess, 0) == WAIT_OBJECT_0) {
            GetExitCodeProcess(zapusk.hProcess, &status);
            TakeNew(zapusk.dwProcessId, opened);
            std::printf("zapusk.exe ended with exit status %lu\n", status);
        }
        bool running = status == STILL_ACTIVE;
        for (Opened& program : opened) {
            if (!program.ended && WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(program.process, &code);
                program.ended = true;
                Tell(program);
                std::printf("ended: %s, exit status %lu\n", Name(program), code);
            }
            running = running || (follow && !program.ended);
        }
        std::fflush(stdout);
        if (!running) break;
        if (GetTickCount() - started >= seconds * 1000) {
            if (status == STILL_ACTIVE) std::printf("zapusk.exe still running after %lu s\n", seconds);
            break;
        }
        Sleep(50);
    }
    // What still runs, zapusk's own programs, named.
    for (Opened& program : opened) {
        if (program.ended) continue;
        program.ended = true;
        Tell(program);
        if (follow)
            std::printf("still running after %lu s: %s\n", seconds, Name(program));
        else
            std::printf("still running: %s\n", Name(program));
    }
    for (Opened& program : opened)
        if (program.process != nullptr) CloseHandle(program.process);
    CloseHandle(zapusk.hProcess);
    std::fflush(stdout);
    return status == STILL_ACTIVE ? 124 : static_cast<int>(status);
}
