#include "harness.h"

#include <windows.h>

#include <cstdio>

namespace {

int g_passed = 0;
int g_failed = 0;

}  // namespace

void Check(bool ok, const std::string& what)
{
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAIL: %s\n", what.c_str());
        std::fflush(stdout);
    }
}

int Verdict(const std::string& name)
{
    std::printf("%s: %d passed, %d failed\n", name.c_str(), g_passed, g_failed);
    return g_failed == 0 && g_passed > 0 ? 0 : 1;
}

std::string FromUnix(const std::string& path)
{
    std::string windows = "Z:";
    for (char c : path) windows.push_back(c == '/' ? '\\' : c);
    return windows;
}

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}
