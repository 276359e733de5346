/* A DLL that must never be loaded. The planting tests place it beside
   zapusk.exe under the names of system DLLs; once loaded, it leaves the file
   "<its own path>.loaded". Its path is taken and the marker written through
   the wide calls, so that a folder named in letters that the ANSI code page
   lacks is no blind spot. A marker that cannot be written fails the load
   itself, so that the program that loaded it cannot go on as if it had
   not. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        static const WCHAR suffix[] = L".loaded";
        static WCHAR path[32768 + sizeof suffix / sizeof suffix[0]];
        const DWORD length = GetModuleFileNameW(self, path, 32768);
        if (length == 0 || length >= 32768) return FALSE;
        lstrcpyW(path + length, suffix);
        HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        if (marker == INVALID_HANDLE_VALUE) return FALSE;
        CloseHandle(marker);
    }
    return TRUE;
}
