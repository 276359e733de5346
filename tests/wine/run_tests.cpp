// The test kit's runner (run-tests.cmd starts it): runs every group of the
// end-to-end tests on a zapusk.exe, each group as a program of its own with
// a bound on its time, and says how each went, then the sum.
//
// Usage: run-tests [--install] [ZAPUSK.EXE]; run-tests --bound prints the bound on each
// group, in minutes. Without an argument, the zapusk.exe of the
// release unpacked beside the kit, zapusk-<version>-win32 and then, where
// Windows runs 64-bit programs, zapusk-<version>-win64: each archive
// unpacked side by side with the kit's, or each into a folder of its own
// name, as Explorer's "Extract All" does. ZAPUSK_TEST_GROUPS, when set,
// names the groups to run, separated by blanks; the groups are e2e's own
// (e2e --groups).
//
// The kit's folder holds this program in win32\ and win64\, with the other
// test programs of that edition, and fixtures\. The work folders and the
// screenshots go into work\ and screenshots\ beside them. Each group runs in
// a job object of its own, which ends whatever the group started and left
// running once the group has ended, or has been stopped at its bound. The
// last line is the sum, and says what ran: the 32-bit product under WoW64
// (on a 64-bit Windows), or on a 32-bit system, and the 64-bit edition. Ends
// with 0 when no group failed and at least one passed: a run in which every
// group was skipped has proved nothing. With --install, the install group
// skipped counts as failed: what was asked for was not tested.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

#ifndef ZAPUSK_VERSION
#error "the release's version is compiled in"
#endif
const char kVersion[] = ZAPUSK_VERSION;
// A group that takes longer has hung. The CI workflow's bound on its Windows
// job is more than two editions with every group at this bound, so that a
// hang ends in the summary line (the test command checks that).
const DWORD kGroupMinutes = 5;

// The folder that holds `path`, without its last backslash.
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

// The zapusk.exe of the release archive `name` (zapusk-<version>-win32, say)
// unpacked beside the kit: side by side, the archive's folder in the folder
// that holds the kit's, or each archive into a folder of its own name, where
// the kit's folder too lies one level down. The first one there is taken;
// where none is, the first place looked at, to be named as missing.
std::string ReleaseProgram(const std::string& kit, const std::string& name)
{
    std::vector<std::string> bases = {FolderOf(kit)};
    // The kit unpacked into a folder of its own name: zapusk-<v>-tests\zapusk-<v>-tests.
    if (NameOf(FolderOf(kit)) == NameOf(kit)) bases.push_back(FolderOf(FolderOf(kit)));
    std::vector<std::string> places;
    for (const std::string& base : bases) {
        places.push_back(base + "\\" + name + "\\zapusk.exe");
        places.push_back(base + "\\" + name + "\\" + name + "\\zapusk.exe");
    }
    for (const std::string& place : places)
        if (Exists(place)) return place;
    return places.front();
}

// What `program` writes to its standard output when run with `line`.
std::string Output(const std::string& program, const std::string& line)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reading = nullptr, writing = nullptr;
    if (!CreatePipe(&reading, &writing, &inherited, 0)) return "";
    SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writing;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring writable = Wide(line);
    const bool started = CreateProcessW(Wide(program).c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(writing);
    std::string output;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(reading, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
        Finish(process, 60000);
    } else {
        std::printf("could not start %s, error %lu\n", program.c_str(), GetLastError());
    }
    CloseHandle(reading);
    return output;
}

// The groups that e2e has, by name, in their order.
std::vector<std::string> Groups(const std::string& e2e)
{
    std::vector<std::string> groups;
    for (const std::string& row : Split(Output(e2e, "e2e --groups"), '\n')) {
        const std::vector<std::string> fields = Split(row, ' ');
        if (!fields.empty()) groups.push_back(fields[0]);
    }
    return groups;
}

// Runs one group in a job object of its own, and gives e2e's exit status;
// -1 when it was stopped at the bound, -2 when it could not be started.
long RunGroup(const std::string& e2e, const std::string& line)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    PROCESS_INFORMATION process = Start(e2e, line, "", job);
    const long status = Finish(process, kGroupMinutes * 60 * 1000);
    if (status == -1) std::printf("stopped after %lu minutes: it has hung\n", kGroupMinutes);
    // Whatever the group left running ends with the job.
    if (job != nullptr) CloseHandle(job);
    return status;
}

}  // namespace

int main()
{
    LinesEndInLf();
    const std::vector<std::string> arguments = Arguments();
    if (arguments.size() == 2 && arguments[1] == "--bound") {
        std::printf("%lu\n", kGroupMinutes);
        return 0;
    }
    const std::string kit = FolderOf(FolderOf(OwnPath()));
    // --install: the install group may install the release's package for
    // this machine, and remove it again.
    std::size_t first = 1;
    const bool install = arguments.size() > 1 && arguments[1] == "--install";
    if (install) {
        SetEnvironmentVariableW(L"ZAPUSK_TEST_INSTALL", L"asked");
        first = 2;
    }
    std::vector<std::string> editions;
    if (arguments.size() > first) {
        editions.push_back(FullPath(WindowsPath(arguments[first])));
    } else {
        const std::string release = std::string("zapusk-") + kVersion;
        editions.push_back(ReleaseProgram(kit, release + "-win32"));
        if (Runs64BitPrograms()) editions.push_back(ReleaseProgram(kit, release + "-win64"));
    }
    const std::vector<std::string> chosen = Split(Environment(L"ZAPUSK_TEST_GROUPS"), ' ');

    int passed = 0, failed = 0, skipped = 0;
    // What was run, for the summary: "the 32-bit product under WoW64, then
    // the 64-bit edition", say.
    std::string runs;
    for (const std::string& zapusk : editions) {
        const bool found = Exists(zapusk);
        const std::string edition = Is64BitProgram(zapusk) ? "win64" : "win32";
        const std::string e2e = kit + "\\" + edition + "\\e2e.exe";
        const std::string work = kit + "\\work\\" + edition;
        const std::string shots = kit + "\\screenshots\\" + edition;
        if (found) runs += (runs.empty() ? "" : ", then ") + HowItRuns(zapusk);
        std::printf("== %s, %s, code page %u, with the %s test programs\n", zapusk.c_str(),
                    found ? HowItRuns(zapusk).c_str() : "not found", GetACP(), edition.c_str());
        std::fflush(stdout);
        const std::vector<std::string> known = Groups(e2e);
        if (known.empty()) {
            std::printf("FAIL: %s named no groups (e2e --groups)\n", e2e.c_str());
            ++failed;
        }
        std::vector<std::string> groups = chosen.empty() ? known : chosen;
        for (const std::string& group : groups) {
            bool ours = false;
            for (const std::string& name : known) ours = ours || name == group;
            long status = -2;
            const ULONGLONG began = GetTickCount64();
            if (!found)
                std::printf("no program at %s\n", zapusk.c_str());
            else if (!ours)
                std::printf("no group %s: the groups are those of e2e --groups\n", group.c_str());
            else
                status = RunGroup(e2e, "e2e " + group + " " + Quoted(zapusk) + " " + Quoted(kit) + " " + Quoted(work) +
                                           " " + Quoted(shots));
            if (status == kSkipped && install && group == "install") {
                std::printf("asked for with --install, and skipped\n");
                status = 1;
            }
            const char* verdict = status == 0 ? "passed" : status == kSkipped ? "skipped" : "FAILED";
            status == 0 ? ++passed : status == kSkipped ? ++skipped : ++failed;
            std::printf("-- %s %s: %s (%lu s)\n", edition.c_str(), group.c_str(), verdict,
                        static_cast<unsigned long>((GetTickCount64() - began + 500) / 1000));
            std::fflush(stdout);
        }
        std::printf("screenshots of the boxes: %s\n", shots.c_str());
    }
    std::printf("%d passed, %d failed, %d skipped: %s\n", passed, failed, skipped,
                runs.empty() ? "no zapusk.exe found" : runs.c_str());
    return failed == 0 && passed > 0 ? 0 : 1;
}
