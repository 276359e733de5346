// For tools/run.sh: waits up to a minute for one of zapusk's boxes, prints
// its caption and text, saves a screenshot of it as box.bmp and presses OK.
// With --hide, for run.sh's test, hides the box instead, which leaves zapusk
// running with no box on the display, and prints its caption.
//
// Usage: boxwatch SHOTS_DIR, a Unix or a Windows path; boxwatch --hide
#include <windows.h>

#include <cstdio>
#include <string>

#include "boxes.h"
#include "harness.h"

int main()
{
    const std::vector<std::string> arguments = Arguments();
    if (arguments.size() < 2) {
        std::printf("usage: boxwatch SHOTS_DIR | --hide\n");
        return 2;
    }
    const bool hide = arguments[1] == "--hide";
    const std::string shots = hide ? "" : WindowsPath(arguments[1]);
    if (!hide) MakeFolder(shots);
    for (int waited = 0; waited < 600; ++waited) {
        for (const char* caption : {"Copyright", "ZAPUSK /?", "Error"}) {
            HWND box = FindWindowA("#32770", caption);
            if (box == nullptr || !IsWindowVisible(box)) continue;
            if (hide) {
                ShowWindow(box, SW_HIDE);
                std::printf("[%s] hidden\n", caption);
                std::fflush(stdout);
                return IsWindowVisible(box) ? 1 : 0;
            }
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
