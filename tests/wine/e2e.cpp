// End-to-end tests of the real zapusk.exe, on Windows or under Wine, run by
// the test kit (run-tests). Each case starts zapusk with an exact command
// line (CreateProcessW, so no layer re-quotes it, and no name is lost to the
// ANSI code page) and looks at what came of it: the probe program it opened
// and what the probe recorded, the box it showed, its exit status. Every
// check observes through calls that Windows and Wine both have.
//
// Usage: e2e GROUP ZAPUSK_EXE KIT_DIR WORK_DIR SHOTS_DIR; KIT_DIR holds
// fixtures\ and the test programs of each edition, win32\ and win64\.
// `e2e --groups` prints the groups, one line each: the name and the ANSI
// code page the group is tied to (0 for none); a group tied to a code page
// is skipped, with exit status 3, under another. Paths, lines and messages
// are UTF-8 here; the folders may be named in any letters.
//
// The table of groups and the entry are here; each group's code is in a
// file under e2e/, its own or one it shares with groups of its family
// (faults.cpp, wide.cpp), with what the groups share in e2e/e2e.h.
#include "e2e/e2e.h"

namespace {

// The groups, in the order they run: the one list that the kit's runner,
// the test command and the documents read (e2e --groups). A group tied to
// a code page runs only under it: wide checks names that code page 1251
// lacks, wide932 and wide1252 the same under those code pages.
const struct {
    const char* name;
    unsigned codePage;
} kGroups[] = {{"launch", 0},   {"batch", 0},    {"association", 0}, {"planting", 0},
               {"wide", 1251},  {"wide932", 932}, {"wide1252", 1252}, {"switches", 0},
               {"faults", 0},   {"memory", 0},   {"locks", 0},       {"resources", 0},
               {"install", 0}};

}  // namespace

int main()
{
    LinesEndInLf();
    const std::vector<std::string> arguments = Arguments();
    if (arguments.size() == 2 && arguments[1] == "--groups") {
        for (const auto& group : kGroups) std::printf("%s %u\n", group.name, group.codePage);
        return 0;
    }
    if (arguments.size() < 6) {
        std::printf("usage: e2e GROUP ZAPUSK_EXE KIT_DIR WORK_DIR SHOTS_DIR\n       e2e --groups\n");
        return 2;
    }
    const std::string group = arguments[1];
    g_zapusk = WindowsPath(arguments[2]);
    const std::string kit = WindowsPath(arguments[3]);
    // The test programs that carry zapusk's code are of its own edition.
    g_programs = kit + (Is64BitProgram(g_zapusk) ? "\\win64" : "\\win32");
    g_fixtures = kit + "\\fixtures";
    g_shots = WindowsPath(arguments[5]);
    MakeFolder(g_shots);
    // The work folder's full path, as the programs started in it see theirs;
    // it is the current folder, in which every program is started.
    const std::string workRoot = WindowsPath(arguments[4]);
    MakeFolder(workRoot);
    g_work = FullPath(workRoot + "\\" + group + "-" + std::to_string(GetCurrentProcessId()));
    MakeFolder(g_work);
    SetCurrentDirectoryW(Wide(g_work).c_str());
    unsigned codePage = 0;
    bool known = false;
    for (const auto& row : kGroups) {
        if (group != row.name) continue;
        known = true;
        codePage = row.codePage;
    }
    if (!known) {
        std::printf("FAIL: no group %s\n", group.c_str());
        return 1;
    }
    // Not a case: a group of another code page is skipped, neither passed
    // nor failed.
    if (codePage != 0 && GetACP() != codePage) {
        std::printf("skipped: needs code page %u (this system's is %u)\n", codePage, GetACP());
        return kSkipped;
    }

    if (group == "launch") LaunchGroup();
    else if (group == "batch") BatchGroup();
    else if (group == "association") AssociationGroup();
    else if (group == "planting") PlantingGroup();
    else if (codePage != 0) WideGroup(codePage);
    else if (group == "switches") SwitchesGroup();
    else if (group == "faults") FaultsGroup();
    else if (group == "memory") MemoryGroup();
    else if (group == "locks") LocksGroup();
    else if (group == "resources") return ResourcesGroup(kit);
    else if (group == "install") return InstallGroup();
    else Check(false, "group " + group + " is in the table but has no code to run it");

    return Verdict(group);
}
