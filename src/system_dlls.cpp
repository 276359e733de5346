// Where DLLs come from. The loader looks in the program's own folder first,
// and a folder that zapusk.exe is unpacked into may hold anybody's files. So
// shell32, which brings a train of DLLs loaded by bare name, is not imported
// but loaded once the search has been restricted to System32, and the shell
// call is looked up in it.
#include "system_dlls.h"

#include <cstring>

namespace {

const char kSetDefaultDllDirectories[] = "SetDefaultDllDirectories";
const char kShell32[] = "\\shell32.dll";
// LOAD_LIBRARY_SEARCH_SYSTEM32, for SetDefaultDllDirectories.
constexpr DWORD kSearchSystem32 = 0x00000800;

using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);

}  // namespace

void RestrictDllSearch()
{
    // Windows 8 and later, and 7 with its update: System32 alone.
    const FARPROC setDefault = GetProcAddress(GetModuleHandleA(kKernel32), kSetDefaultDllDirectories);
    if (setDefault != nullptr) {
        reinterpret_cast<SetDefaultDllDirectoriesCall>(reinterpret_cast<void*>(setDefault))(kSearchSystem32);
        return;
    }
    // Elsewhere the program's folder stays first for a bare name; what can be
    // done is to take the current folder out, and to load shell32 by its
    // full path.
    SetDllDirectoryA("");
}

FARPROC ShellFunction(const char* name)
{
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + sizeof kShell32 > MAX_PATH) return nullptr;
    std::memcpy(path + length, kShell32, sizeof kShell32);
    const HMODULE shell32 = LoadLibraryA(path);
    return shell32 == nullptr ? nullptr : GetProcAddress(shell32, name);
}
