// The program that the Wine tests ask zapusk to open. It writes how it was
// started to "<its own path>.record": the show command it was given (-1 when
// none), its process id, its ANSI code page, its path as the ANSI calls give
// it and as UTF-8 (from the wide calls: a name the code page lacks is only
// right there), its command line likewise, and last a line "end", by which a
// reader knows that it has the whole record. While a file "<its own path>.hold"
// exists it stays running. Its own path is taken through the wide calls, so
// that a probe under any name finds its files.
#include <windows.h>

#include <string>

#include "harness.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char path[1024];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    wchar_t widePath[1024];
    const DWORD wideLength = GetModuleFileNameW(nullptr, widePath, 1024);
    const std::wstring self(widePath, wideLength);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : -1;

    const std::string record = "show=" + std::to_string(show) + "\n" +
                               "pid=" + std::to_string(GetCurrentProcessId()) + "\n" +
                               "acp=" + std::to_string(GetACP()) + "\n" +
                               "path=" + std::string(path, length) + "\n" + "wpath=" + ToUtf8(self) + "\n" +
                               "line=" + GetCommandLineA() + "\n" + "wline=" + ToUtf8(GetCommandLineW()) + "\n" +
                               "end\n";
    if (!Publish(self + L".record", record)) return 2;

    const std::wstring hold = self + L".hold";
    for (int i = 0; i < 600 && GetFileAttributesW(hold.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
    return 0;
}
