// The test kit's runner (run-tests.cmd starts it): runs every group of the
// end-to-end tests on a zapusk.exe, each group as a program of its own with
// a bound on its time, and says how each went, then the sum.
//
// Usage: run-tests [ZAPUSK.EXE]. Without an argument, the zapusk.exe of the
// release unpacked beside the kit, zapusk-<version>-win32\ and then, where
// Windows runs 64-bit programs, zapusk-<version>-win64\. ZAPUSK_TEST_GROUPS,
// when set, names the groups to run, separated by blanks.
//
// The kit's folder holds this program in win32\ and win64\, with the other
// test programs of that edition, and fixtures\. The work folders and the
// screenshots go into work\ and screenshots\ beside them. Ends with 0 when
// no group failed and at least one passed: a run in which every group was
// skipped has proved nothing.
#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "harness.h"

namespace {

#ifndef ZAPUSK_VERSION
#error "the release's version is compiled in"
#endif
const char kVersion[] = ZAPUSK_VERSION;
const char* const kGroups[] = {"launch", "batch",    "association", "planting", "wide",  "wide932", "wide1252",
                               "switches", "faults", "memory",     "locks",    "resources"};
// A group that takes longer has hung.
const DWORD kGroupBound = 15 * 60 * 1000;
// The exit status of a group that does not apply here (another code page).
const DWORD kSkipped = 3;

// The folder that holds `path`, without its last backslash.
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

bool Runs64BitPrograms()
{
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    return system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
           system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64;
}

// Runs `program` with `line` and gives its exit status; STILL_ACTIVE when it
// could not be started, or was stopped at the bound.
DWORD Run(const std::string& program, const std::string& line)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring writable = Wide(line);
    if (!CreateProcessW(Wide(program).c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("could not start %s, error %lu\n", program.c_str(), GetLastError());
        return STILL_ACTIVE;
    }
    DWORD status = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, kGroupBound) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
    } else {
        std::printf("stopped after %lu minutes: it has hung\n", kGroupBound / 60000);
        TerminateProcess(process.hProcess, STILL_ACTIVE);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A command line: the words with a blank between each two.
std::string Joined(std::initializer_list<std::string> words)
{
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

}  // namespace

int main()
{
    LinesEndInLf();
    const std::vector<std::string> arguments = Arguments();
    const std::string kit = FolderOf(FolderOf(OwnPath()));
    std::vector<std::string> editions;
    if (arguments.size() > 1) {
        editions.push_back(FullPath(WindowsPath(arguments[1])));
    } else {
        const std::string release = FolderOf(kit) + "\\zapusk-" + kVersion;
        editions.push_back(release + "-win32\\zapusk.exe");
        if (Runs64BitPrograms()) editions.push_back(release + "-win64\\zapusk.exe");
    }
    std::vector<std::string> groups = Split(Environment(L"ZAPUSK_TEST_GROUPS"), ' ');
    if (groups.empty()) groups.assign(std::begin(kGroups), std::end(kGroups));

    int passed = 0, failed = 0, skipped = 0;
    for (const std::string& zapusk : editions) {
        DWORD binaryType = 0;
        const bool found = GetBinaryTypeW(Wide(zapusk).c_str(), &binaryType) != 0;
        const std::string edition = binaryType == SCS_64BIT_BINARY ? "win64" : "win32";
        const std::string programs = kit + "\\" + edition;
        const std::string work = kit + "\\work\\" + edition;
        const std::string shots = kit + "\\screenshots\\" + edition;
        std::printf("== %s, code page %u, with the %s test programs\n", zapusk.c_str(), GetACP(), edition.c_str());
        std::fflush(stdout);
        for (const std::string& group : groups) {
            DWORD status = STILL_ACTIVE;
            if (!found)
                std::printf("no program at %s\n", zapusk.c_str());
            else if (group == "resources")
                status = Run(programs + "\\resources.exe",
                             Joined({"resources", kVersion, Quoted(kit + "\\fixtures"), Quoted(zapusk)}));
            else
                status = Run(programs + "\\e2e.exe",
                             Joined({"e2e", group, Quoted(zapusk), Quoted(kit), Quoted(work), Quoted(shots)}));
            const char* verdict = status == 0 ? "passed" : status == kSkipped ? "skipped" : "FAILED";
            status == 0 ? ++passed : status == kSkipped ? ++skipped : ++failed;
            std::printf("-- %s %s: %s\n", edition.c_str(), group.c_str(), verdict);
            std::fflush(stdout);
        }
        std::printf("screenshots of the boxes: %s\n", shots.c_str());
    }
    std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    return failed == 0 && passed > 0 ? 0 : 1;
}
