// Times launchers under Wine (or Windows): each is started many times with
// CreateProcess, asked to open the same small program hidden, in one
// interleaved run, and the driver reports for each the median time from
// CreateProcess to its exit and the median CPU time of its own process
// (GetProcessTimes, user and kernel), with their ratios to the floor.
//
// Usage: launchers ROUNDS ZAPUSK FLOOR OPENED WORK, paths as Unix paths.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kOpenedEvent[] = "zapusk-bench-opened";
const DWORD kTimeout = 30000;

// Wine's GetProcessTimes gives the caller's own CPU time for any process;
// where it does, the CPU columns say n/a rather than show the driver's.
bool g_cpuIsCallers = false;

struct Launcher {
    std::string name;
    std::string line;
    std::vector<double> wall = {};  // milliseconds
    std::vector<double> cpu = {};   // milliseconds
    int failed = 0;
};

std::string FromUnix(const std::string& path)
{
    std::string windows = "Z:";
    for (char c : path) windows.push_back(c == '/' ? '\\' : c);
    return windows;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

double Milliseconds(const FILETIME& time)
{
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 10000.0;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Starts the launcher once and waits for it to end and for the program it
// opened to report in. Returns false when either did not happen.
bool RunOnce(Launcher& launcher, HANDLE opened, bool keep)
{
    ResetEvent(opened);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string line = launcher.line;
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    const bool ended = WaitForSingleObject(process.hProcess, kTimeout) == WAIT_OBJECT_0;
    QueryPerformanceCounter(&end);
    FILETIME created, exited, kernel, user, ownKernel, ownUser;
    const bool timed = GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user);
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &ownKernel, &ownUser);
    if (Milliseconds(kernel) + Milliseconds(user) == Milliseconds(ownKernel) + Milliseconds(ownUser))
        g_cpuIsCallers = true;
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const bool reported = WaitForSingleObject(opened, kTimeout) == WAIT_OBJECT_0;
    if (!ended || !timed || !reported) return false;
    if (keep) {
        launcher.wall.push_back(static_cast<double>(end.QuadPart - begin.QuadPart) * 1000.0 /
                                static_cast<double>(frequency.QuadPart));
        launcher.cpu.push_back(Milliseconds(kernel) + Milliseconds(user));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::printf("usage: launchers ROUNDS ZAPUSK FLOOR OPENED WORK\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    const std::string zapusk = FromUnix(argv[2]), floor = FromUnix(argv[3]), opened = FromUnix(argv[4]);
    const std::string work = FromUnix(argv[5]);

    char system[MAX_PATH];
    const std::string systemDir(system, GetSystemDirectoryA(system, sizeof system));
    // wscript runs a one-line VBScript: Run with window style 0, not waiting.
    const std::string script = work + "\\open-hidden.vbs";
    if (FILE* file = std::fopen(script.c_str(), "wb")) {
        std::fprintf(file, "CreateObject(\"WScript.Shell\").Run \"\"\"%s\"\"\", 0, False\r\n", opened.c_str());
        std::fclose(file);
    }

    std::vector<Launcher> launchers = {
        {"zapusk.exe", Quoted(zapusk) + " " + Quoted(opened) + " hide"},
        {"floor (ShellExecuteA only)", Quoted(floor) + " " + Quoted(opened)},
        {"cmd /c start \"\" /min", Quoted(systemDir + "\\cmd.exe") + " /c start \"\" /min " + Quoted(opened)},
        {"wscript, VBScript Run", Quoted(systemDir + "\\wscript.exe") + " //B //Nologo " + Quoted(script)},
    };

    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, kOpenedEvent);
    // One round to warm every launcher up, not counted; then the rounds, the
    // order turned by one each round so that no launcher always goes first.
    for (Launcher& launcher : launchers) RunOnce(launcher, event, false);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < launchers.size(); ++i) {
            Launcher& launcher = launchers[(i + round) % launchers.size()];
            if (!RunOnce(launcher, event, true)) ++launcher.failed;
        }
    }

    const double floorWall = Median(launchers[1].wall), floorCpu = Median(launchers[1].cpu);
    std::printf("%d rounds; medians; ratios are to the floor\n\n", rounds);
    std::printf("| launcher | start to exit, ms | x floor | CPU, ms | x floor | failed |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const Launcher& launcher : launchers) {
        const double wall = Median(launcher.wall), cpu = Median(launcher.cpu);
        char cpuText[64] = "n/a | n/a";
        if (!g_cpuIsCallers) std::snprintf(cpuText, sizeof cpuText, "%.1f | %.2f", cpu, floorCpu > 0 ? cpu / floorCpu : 0.0);
        std::printf("| %s | %.1f | %.2f | %s | %d |\n", launcher.name.c_str(), wall,
                    floorWall > 0 ? wall / floorWall : 0.0, cpuText, launcher.failed);
    }
    if (g_cpuIsCallers) std::printf("\nCPU: GetProcessTimes here reports the caller's own times for any process.\n");
    CloseHandle(event);
    return 0;
}
