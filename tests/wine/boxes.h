// Message boxes of another process, as a person sees them: found by caption,
// their text, icon and buttons read back, a picture of the box saved, its
// one button pressed.
#pragma once

#include <windows.h>

#include <string>

// The controls of a message box that are read: its text, and its icon
// (0x14 on Windows, stc1 (0x440) in Wine).
const int kBoxTextId = 0xFFFF;
const int kBoxIconIds[] = {0x14, 0x440};

// The visible box with this caption, waiting up to `timeout` ms; null if none.
HWND WaitForBox(const char* caption, DWORD timeout);

// The box's message text, as the bytes of the ANSI code page.
std::string BoxText(HWND box);

// Whether the box shows an icon at all, and whether it shows the system
// icon `which` (IDI_INFORMATION, IDI_ERROR, ...).
bool BoxShowsAnyIcon(HWND box);
bool BoxShowsIcon(HWND box, LPCSTR which);

// Saves the box, as it draws itself, as a 24-bit BMP, `folder`\`name`.bmp.
void SaveScreenshot(HWND box, const std::string& folder, const std::string& name);

// What is wrong with the box's buttons for an OK-only box: "" when it has
// exactly one push button, whatever its id (IDOK under Wine, IDCANCEL on
// Windows); else how many it has, and their ids.
std::string ButtonProblem(HWND box);

// Presses the box's one push button as a person does (BM_CLICK, so that the
// button sends its own id); false when the box has not exactly one.
bool PressOk(HWND box);

// The id of the box's one push button; -1 when it has not exactly one.
int ButtonId(HWND box);
