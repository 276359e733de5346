// The program that the Wine tests ask zapusk to open. It writes how it was
// started to "<its own path>.record": the show command it was given (-1 when
// none), its process id, its path and its command line. While a file
// "<its own path>.hold" exists it stays running.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char path[1024];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    const std::string self(path, length);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : -1;

    const std::string record = "show=" + std::to_string(show) + "\n" +
                               "pid=" + std::to_string(GetCurrentProcessId()) + "\n" +
                               "path=" + self + "\n" + "line=" + GetCommandLineA() + "\n";
    // Written aside, then renamed, so that a reader never sees half of it.
    const std::string partial = self + ".partial";
    HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    MoveFileExA(partial.c_str(), (self + ".record").c_str(), MOVEFILE_REPLACE_EXISTING);

    const std::string hold = self + ".hold";
    for (int i = 0; i < 600 && GetFileAttributesA(hold.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
    return 0;
}
