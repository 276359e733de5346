// For tools/run.sh: waits up to a minute for one of zapusk's boxes, prints
// its caption and text, saves a screenshot of it as box.bmp and presses OK.
//
// Usage: boxwatch SHOTS_DIR, a Unix or a Windows path.
#include <windows.h>

#include <cstdio>
#include <string>

#include "boxes.h"
#include "harness.h"

int main()
{
    const std::vector<std::string> arguments = Arguments();
    if (arguments.size() < 2) {
        std::printf("usage: boxwatch SHOTS_DIR\n");
        return 2;
    }
    const std::string shots = WindowsPath(arguments[1]);
    MakeFolder(shots);
    for (int waited = 0; waited < 600; ++waited) {
        for (const char* caption : {"Copyright", "ZAPUSK /?", "Error"}) {
            HWND box = FindWindowA("#32770", caption);
            if (box == nullptr || !IsWindowVisible(box)) continue;
            Sleep(300);
            SaveScreenshot(box, shots, "box");
            std::printf("[%s]\n%s\n", caption, BoxText(box).c_str());
            std::fflush(stdout);
            PressOk(box);
            return 0;
        }
        Sleep(100);
    }
    return 1;
}
