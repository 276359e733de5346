// The resources group: the version information and the manifest.
#include "e2e/e2e.h"

// The version information and the manifest, read back by a program of
// their own; its verdict is the group's.
int ResourcesGroup(const std::string& kit)
{
    std::string line = "resources ";
    line.append(ZAPUSK_VERSION).append(" ").append(Quoted(kit + "\\fixtures")).append(" ").append(Quoted(g_zapusk));
    PROCESS_INFORMATION process = Start(TestProgram("resources.exe"), line);
    const long status = Finish(process, 10 * kExitTimeout);
    return status == 0 ? 0 : 1;
}
